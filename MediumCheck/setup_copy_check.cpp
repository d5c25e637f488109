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
    L"everything in the setup folder but UpgradeMOXI.exe, UpgradeMOXI.log and Upgrade\\ (at a drive root also what "
    L"the system keeps there), into a new folder under %SystemRoot%\\Temp that only administrators and SYSTEM can "
    L"change; the next logon runs Setup.exe from there, so the medium need not be there then";

// Why the copy refuses what its walk stopped at, in a few words.
std::wstring Beyond(CopyStop stop) {
    switch (stop) {
    case CopyStop::kName: return L"a name with \\ / or :, which no plain file has";
    case CopyStop::kTooDeep: return L"more than " + std::to_wstring(kMaxCopyDepth) + L" folder levels";
    case CopyStop::kTooMany:
        return L"more than " + std::to_wstring(kMaxCopyEntries) + L" files and folders in the setup folder";
    default:
        return L"too long: a path of " + std::to_wstring(kCopyPathCapacity) +
               L" characters or more below the setup folder";
    }
}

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
        report.Error("setup-copy-bounds", where + L": beyond what the copy takes (" + Beyond(plan.stop) + L")" + shows);
        return;
    }
    if (!planned.ok()) return;
    const std::wstring leftOut = plan.leftOut ? L"; left out at this drive root, as the system keeps them there: " +
                                                    std::wstring(plan.leftOutNames)
                                              : L"";
    report.Ok("setup-copy", L"the helper copies " + Count(plan.files, L"file", L"files") + L" in " +
                                Count(plan.folders, L"folder", L"folders") + L" (" + Size(plan.bytes) + L"): " +
                                kWhatIsCopied + leftOut);
    if (plan.sparseFiles)
        report.Warning("setup-copy-sparse",
                       Count(plan.sparseFiles, L"sparse or compressed file", L"sparse or compressed files") + L" (" +
                           Size(plan.sparseBytes) +
                           L" in all) take less room on the medium than their size: the copy writes all of it on "
                           L"the PC's system drive; a PC without that room (and a reserve of a tenth of the drive, at "
                           L"most 1 GB) shows " +
                           CodeText(kErrSetupCopyNoSpace) + L" and removes nothing");
    if (plan.bytes > kLargeCopyBytes)
        report.Warning("setup-copy-size", L"the copy takes " + Size(plan.bytes) +
                                              L" on the PC's system drive, more than " + Size(kLargeCopyBytes) +
                                              L": PCs with less free space there, besides a reserve of a tenth of "
                                              L"the drive (at most 1 GB), show " +
                                              CodeText(kErrSetupCopyNoSpace) +
                                              L" and remove "
                                              L"nothing; keep the setup folder to what the installer needs");
}
