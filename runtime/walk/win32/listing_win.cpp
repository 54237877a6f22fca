// Folder listings on Windows: FindFirstFileExW with basic information and large fetches, on
// the \\?\ form of long paths. The times come with the listing. Names stay in the order the
// file system gives them (NTFS keeps its own case-insensitive order), not re-sorted. Below the
// root of a bounded walk a folder is first opened as itself and held while it is listed, so one
// that became a link after its parent was read is not followed.
#include <windows.h>

#include <atomic>
#include <bit>
#include <string_view>
#include <thread>

#include "runtime/system/file_io.h"
#include "runtime/system/threads.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/walk/finder.h"
#include "runtime/walk/listing.h"
#include "runtime/walk/win32/file_time.h"
#include "runtime/walk/win32/listing_fault.h"

namespace runtime {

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

// The errors of a listing, as the portable rules take them. Another program holding a folder
// shut leaves it unread; a disk or file system error, or a reparse point the system cannot
// follow, leaves it unknown. A share that is not found fails: a walk only lists folders it has
// just seen, so the server went away under it.
ListingVerdict verdictOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DELETE_PENDING:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return {ListingOutcome::Gone, FolderError::Missing};
        case ERROR_DIRECTORY:
        case ERROR_CANT_RESOLVE_FILENAME:
            return {ListingOutcome::Gone, FolderError::NotFolder};
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return {ListingOutcome::Unread, FolderError::Denied};
        case ERROR_TOO_MANY_OPEN_FILES:
            return {ListingOutcome::Failed, FolderError::TooManyOpen};
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_NONPAGED_SYSTEM_RESOURCES:
        case ERROR_PAGED_SYSTEM_RESOURCES:
        case ERROR_COMMITMENT_LIMIT:
            return {ListingOutcome::Failed, FolderError::NoMemory};
        case ERROR_FILENAME_EXCED_RANGE:
            return {ListingOutcome::Failed, FolderError::PathTooLong};
        case ERROR_NETNAME_DELETED:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETWORK_BUSY:
        case ERROR_REM_NOT_LIST:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_VC_DISCONNECTED:
        case ERROR_CONNECTION_ABORTED:
        case ERROR_NO_NETWORK:
        case ERROR_SEM_TIMEOUT:
            return {ListingOutcome::Failed, FolderError::Network};
        // The drive itself is gone (a stick pulled, no disc): nothing of it can be trusted.
        case ERROR_NOT_READY:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_NO_MEDIA_IN_DRIVE:
        case ERROR_MEDIA_CHANGED:
            return {ListingOutcome::Failed, FolderError::Device};
        default:  // ERROR_IO_DEVICE, ERROR_CRC, ERROR_FILE_CORRUPT, ERROR_CANT_ACCESS_FILE ...
            return {ListingOutcome::Unread, FolderError::Device};
    }
}

// Whether something stands at the folder's path (a link followed, as the listing follows the
// root), and whether it is a folder.
bool standsThere(const std::wstring& folder, bool& isFolder) {
    std::wstring path = folder.empty() ? std::wstring(L".") : folder;
    // "C:\" must keep its separator: "C:" is the drive's current folder.
    if (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    isFolder = known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return known;
}

// The open failed. At the root, what stands there says which: a drive root with no entries at
// all gives ERROR_FILE_NOT_FOUND (it has no "." or ".."), and a file at the name is no folder
// whichever error the system chose.
void endAtOpen(Listing& out, DWORD error, const std::wstring& folder, bool root) {
    if (error == ERROR_NO_MORE_FILES) return;  // nothing in it
    ListingVerdict v = verdictOf(error);
    if (root && v.outcome == ListingOutcome::Gone) {
        bool isFolder = false;
        if (standsThere(folder, isFolder)) {
            if (isFolder && error == ERROR_FILE_NOT_FOUND) return;
            if (!isFolder) v.reason = FolderError::NotFolder;
        }
    }
    endListingOn(out, v, root);
}

std::atomic<ListingFault> gFault{nullptr};

// The folder opened as itself, a link not followed, and held while it is listed: without
// leave to delete it cannot be renamed away or replaced meanwhile, nor can a folder above it.
// INVALID_HANDLE_VALUE with the error set when it cannot be opened; `link` when it is a link
// (or no folder) now, which then has no names.
HANDLE holdFolder(const std::wstring& folder, bool& link) {
    std::wstring path = folder;
    if (path.size() > 1 && path.back() == L'\\') path.pop_back();
    constexpr DWORD kFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, kFlags, nullptr);
    // Someone holds it with leave to delete: it is checked as it is, if not held.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
        h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, kFlags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    link = !isPlainFolder(info.FileAttributes, info.ReparseTag);
    return h;
}

HANDLE findFirst(const Text& dir, const std::wstring& pattern, WIN32_FIND_DATAW& data,
                 const std::wstring* hold, HANDLE& held, bool& link) {
    if (const ListingFault fault = gFault.load(std::memory_order_relaxed))
        if (const std::uint32_t error = fault(dir, 0)) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    if (hold) {
        held = holdFolder(*hold, link);
        if (held == INVALID_HANDLE_VALUE || link) return INVALID_HANDLE_VALUE;
    }
    return FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

bool findNext(const Text& dir, int call, HANDLE h, WIN32_FIND_DATAW& data) {
    if (const ListingFault fault = gFault.load(std::memory_order_relaxed))
        if (const std::uint32_t error = fault(dir, call)) {
            SetLastError(error);
            return false;
        }
    return FindNextFileW(h, &data) != 0;
}

}  // namespace

struct ListingBounds {
    Text rootPrefix;  // the folders below it are held as themselves while they are listed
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

std::shared_ptr<const ListingBounds> makeListingBounds(const Text& rootPrefix,
                                                       const Text& ownFolder,
                                                       const std::vector<Text>& ownNames) {
    // No kernel file systems are mounted into a Windows drive: only the own files are left out.
    auto bounds = std::make_shared<ListingBounds>();
    bounds->rootPrefix = rootPrefix;
    if (!ownNames.empty() &&
        folderIdOf(systemPath(ownFolder.empty() ? Text("\\") : ownFolder), bounds->folder)) {
        bounds->ownKnown = true;
        for (const Text& name : ownNames)
            bounds->ownNames.push_back(toWide(name));
    }
    return bounds;
}

void setListingFault(ListingFault fault) {
    gFault.store(fault);
}

void readListing(const Text& dir, bool withTimes, const ListingBounds* bounds, Listing& out) {
    const std::wstring folder = systemPath(dir);
    const std::wstring pattern = folder + toWide(kAllEntries);
    WIN32_FIND_DATAW data;
    // The root is the user's to name, a link or not.
    const bool root = bounds && dir == bounds->rootPrefix;
    const bool below = bounds && dir.size() > bounds->rootPrefix.size() &&
                       std::string_view(dir).starts_with(bounds->rootPrefix);
    HANDLE held = INVALID_HANDLE_VALUE;
    bool link = false;
    HANDLE h = findFirst(dir, pattern, data, below ? &folder : nullptr, held, link);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // A link now stands where the folder was: gone, like any other that is no folder.
        if (!link) endAtOpen(out, error, folder, root);
        return;
    }
    // The folder's identity is asked only of a folder that holds a name of ours.
    const bool mayHoldOwn = bounds && bounds->ownKnown;
    bool ownChecked = false, ownFolder = false;
    Text name;
    std::size_t count = 0;
    bool stopped = false;
    takeListingStorage(out);
    for (int call = 1;; ++call) {
        // A close must not wait for a folder of a million names; a listing cut short counts
        // as failed, so nothing takes it for the folder's contents.
        if (++count % 1024 == 0 && jobStopping()) {
            stopped = true;
            break;
        }
        const bool folderEntry = isPlainFolder(data.dwFileAttributes, data.dwReserved0);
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
        if (!findNext(dir, call, h, data)) {
            // Gone part way: what was read is what the folder had.
            if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
                endListingOn(out, verdictOf(error), root);
            break;
        }
    }
    FindClose(h);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (stopped) failListing(out, FolderError::None);
}

}  // namespace runtime
