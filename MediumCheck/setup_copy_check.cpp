#include "setup_copy_check.h"

#include "setup_copy.h"

namespace {

// A system drive often has no more than a few GB free (tablets and thin
// clients with 32 GB, PCs short of space before the upgrade), and the
// installer still needs room to install once the copy is there.
const ULONGLONG kLargeCopyBytes = 1ull << 30;

std::wstring Size(ULONGLONG bytes) {
    if (bytes < 1024 * 1024) return std::to_wstring(bytes) + L" bytes";
    const ULONGLONG tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" MB";
}

std::wstring Count(unsigned n, const wchar_t* one, const wchar_t* many) {
    return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

const wchar_t kWhatIsCopied[] =
    L"everything in the setup folder but UpgradeMOXI.exe, UpgradeMOXI.log and Upgrade\\, into a new folder under "
    L"%SystemRoot%\\Temp that only administrators and SYSTEM can change; the next logon runs Setup.exe from "
    L"there, so the medium need not be there then";

}  // namespace

void CheckSetupCopy(const MediumFacts& facts, Report& report) {
    SetupCopyPlan plan;
    const Result planned = PlanSetupCopy(facts.folder.c_str(), &plan);
    const ErrorCode code = planned.code;
    const std::wstring where = plan.stoppedAt[0] ? std::wstring(plan.stoppedAt) : std::wstring(L"the setup folder");
    const std::wstring shows = L": the helper shows " + CodeText(code) + L" before anything is removed";
    switch (plan.stop) {
    case CopyStop::kNone: break;
    case CopyStop::kLink:
        report.Error("setup-copy-link", where +
                                            L": a link (symbolic link, junction or other reparse point, or a file "
                                            L"with more than one hard link), which the copy does not follow" +
                                            shows + L"; put the file or folder itself there");
        return;
    case CopyStop::kNotCopied:
        report.Error("setup-copy-unreadable", where + L": cannot be opened or listed here" + shows);
        return;
    default:
        report.Error("setup-copy-bounds", where + L": beyond what the copy takes (a name with \\ / or :, more than " +
                                              std::to_wstring(kMaxCopyDepth) + L" folder levels, more than " +
                                              std::to_wstring(kMaxCopyEntries) + L" files and folders, a path of " +
                                              std::to_wstring(kCopyPathCapacity - 1) + L" characters or more)" + shows);
        return;
    }
    if (!planned.ok()) return;
    report.Ok("setup-copy", L"the helper copies " + Count(plan.files, L"file", L"files") + L" in " +
                                Count(plan.folders, L"folder", L"folders") + L" (" + Size(plan.bytes) + L"): " +
                                kWhatIsCopied);
    if (plan.bytes > kLargeCopyBytes)
        report.Warning("setup-copy-size", L"the copy takes " + Size(plan.bytes) +
                                              L" on the PC's system drive, more than " + Size(kLargeCopyBytes) +
                                              L": PCs with less free space there show " +
                                              CodeText(kErrSetupCopyNoSpace) +
                                              L" and remove "
                                              L"nothing; keep the setup folder to what the installer needs");
}
