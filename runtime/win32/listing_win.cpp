// Folder listings on Windows: FindFirstFileExW with basic information and large fetches, on
// the \\?\ form of long paths. The times come with the listing. Names stay in the order the
// file system gives them (NTFS keeps its own case-insensitive order), not re-sorted.
#include <windows.h>

#include <bit>
#include <thread>

#include "runtime/file_io.h"
#include "runtime/finder.h"
#include "runtime/listing.h"
#include "runtime/threads.h"
#include "runtime/win32/file_time.h"
#include "runtime/win32/long_path.h"
#include "runtime/win32/wide_text.h"

namespace runtime {

unsigned usableCores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// A folder's identity: the volume and the file's index on it, whatever path names it.
struct FolderId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FolderId&) const = default;
};

bool folderIdOf(const std::wstring& path, FolderId& id) {
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (ok) id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

// Failures of the machine, not of the folder: the listing then misses names, and the pass must
// not take it for whole. A folder that is missing, went away, is no folder or may not be read
// (not found, access denied, a bad name, a share gone) just has no more names.
bool isRealFailure(DWORD error) {
    switch (error) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_NONPAGED_SYSTEM_RESOURCES:
        case ERROR_PAGED_SYSTEM_RESOURCES:
        case ERROR_WORKING_SET_QUOTA:
        case ERROR_COMMITMENT_LIMIT:
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct ListingBounds {
    bool ownKnown = false;
    FolderId folder;
    std::vector<std::wstring> ownNames;

    // Letter case as the file system compares it.
    bool isOwnName(std::wstring_view name) const {
        // Ours all begin so; no other letter folds to these.
        if (name.empty() || (name[0] != L'.' && name[0] != L'q' && name[0] != L'Q')) return false;
        const Text text = fromWide(name);
        for (const std::wstring& own : ownNames) {
            if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), own.data(),
                                     static_cast<int>(own.size()), TRUE) == CSTR_EQUAL ||
                isTempNameOf(text, fromWide(own)))
                return true;
        }
        return false;
    }
};

std::shared_ptr<const ListingBounds> makeListingBounds(const Text&, const Text& ownFolder,
                                                       const std::vector<Text>& ownNames) {
    // No kernel file systems are mounted into a Windows drive: only the own files are left out.
    auto bounds = std::make_shared<ListingBounds>();
    if (!ownNames.empty() &&
        folderIdOf(systemPath(ownFolder.empty() ? Text("\\") : ownFolder), bounds->folder)) {
        bounds->ownKnown = true;
        for (const Text& name : ownNames)
            bounds->ownNames.push_back(toWide(name));
    }
    return bounds;
}

void readListing(const Text& dir, bool withTimes, const ListingBounds* bounds, Listing& out) {
    const std::wstring folder = systemPath(dir);
    const std::wstring pattern = folder + toWide(kAllEntries);
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        out.failed = isRealFailure(GetLastError());
        return;
    }
    // The folder's identity is asked only of a folder that holds a name of ours.
    const bool mayHoldOwn = bounds && bounds->ownKnown;
    bool ownChecked = false, ownFolder = false;
    Text name;
    std::size_t count = 0;
    for (;;) {
        // A close must not wait for a folder of a million names; a listing cut short counts
        // as failed, so nothing takes it for the folder's contents.
        if (++count % 1024 == 0 && stopRequested()) {
            out.failed = true;
            break;
        }
        const bool folderEntry = isPlainFolder(data.dwFileAttributes);
        bool own = false;
        if (mayHoldOwn && !folderEntry && bounds->isOwnName(data.cFileName)) {
            if (!ownChecked) {
                ownChecked = true;
                FolderId id;
                ownFolder = folderIdOf(folder.empty() ? std::wstring(L".") : folder, id) &&
                            id == bounds->folder;
            }
            own = ownFolder;
        }
        if (!own) {
            name = fromWide(data.cFileName);
            out.bytes += name;
            out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
            out.folder.push_back(folderEntry);
            if (withTimes)
                out.times.push_back(folderEntry ? DateTime{} : dateTimeOf(data.ftLastWriteTime));
        }
        if (!FindNextFileW(h, &data)) {
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES && isRealFailure(error)) out.failed = true;
            break;
        }
    }
    FindClose(h);
}

}  // namespace runtime
