// Which of the system's icons a box shows, told by its pixels: icon handles
// are per process under Wine, so a handle from the box's process means
// nothing here. Internal to the bench.
#pragma once

#include "bench.h"

#include <map>
#include <utility>
#include <vector>

namespace bench {

struct IconMatch {
    Icon icon = Icon::Unknown;
    Icon closest = Icon::Unknown;  // even when the match is too poor to count
    double distance = 1e9;         // mean difference per colour channel, 0..255
};

class IconReferences {
public:
    // Compares the pixels of `control` (an icon static of `box`, width x
    // height) as they are on the screen with the system's icons drawn here.
    IconMatch Classify(HWND box, HWND control, int width, int height);

    // Above this mean difference a match counts as none.
    static constexpr double kMaxDistance = 12.0;

private:
    struct Reference {
        Icon icon;
        std::vector<DWORD> pixels;
        std::vector<bool> opaque;
    };
    const std::vector<Reference>& For(int width, int height);

    std::map<std::pair<int, int>, std::vector<Reference>> bySize_;
};

}  // namespace bench
