#include "deploy.h"

#include "bounded_text.h"
#include "helper.h"

Registration ClassifyRegistration(const ExactText& runOnce, const ExactText& setupCopy,
                                  wchar_t (&installer)[kPathCapacity]) {
    installer[0] = 0;
    if (runOnce.state == TextValue::kMissing) return Registration::kNone;
    if (runOnce.state != TextValue::kExact || setupCopy.state != TextValue::kExact) return Registration::kOther;
    // The helper registers <its copy>\Setup.exe, composed as it composes
    // every path of the setup folder; the value must be that command.
    wchar_t exe[kPathCapacity];
    if (!ComposeMediumPath(exe, setupCopy.text, kSetupExeName, false)) return Registration::kOther;
    const int modes[] = {1, 0};
    for (int silent : modes) {
        wchar_t command[kPathCapacity];
        if (ComposeRunOnceCommand(command, exe, silent) && TextEquals(command, runOnce.text)) {
            static_cast<void>(CopyText(installer, exe));  // the same capacity
            return silent ? Registration::kSilent : Registration::kNormal;
        }
    }
    return Registration::kOther;
}
