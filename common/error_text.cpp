#include "error_box.h"

#include "bounded_text.h"

namespace {
const wchar_t kErrorTextFormat[] = L"Upgrade error. [0x%08x]";
// The format's "%08x" becomes eight digits: the text is 27 characters.
static_assert(sizeof(kErrorTextFormat) / sizeof(wchar_t) - 1 - 4 + 8 < kErrorTextCapacity,
              "the error text must fit its buffer");
}  // namespace

void FormatErrorText(wchar_t (&text)[kErrorTextCapacity], ErrorCode code) {
    // Always fits: see the static_assert above.
    static_cast<void>(FormatW(text, kErrorTextFormat, code));
}
