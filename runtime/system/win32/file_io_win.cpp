// Files the program owns, on Windows. Reads open the entry itself (never through a link) and
// accept only a plain file on a disk. Writes go to a new file in the same folder, created
// exclusively, and are renamed over the name at commit: a file under its final name is
// always whole, and a link standing at the name is replaced, never followed. The program's own
// folder is held open for the process, so its path keeps naming the folder that was checked.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/system/file_io.h"
#include "runtime/system/file_steps.h"
#include "runtime/system/threads.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/plain_file.h"
#include "runtime/system/win32/wide_text.h"

namespace runtime {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WinFileWriter final : public FileWriter {
public:
    WinFileWriter(const Text& path, HANDLE h, std::wstring temp, std::wstring target)
        : path_(path), handle_(h), temp_(std::move(temp)), target_(std::move(target)) {}
    ~WinFileWriter() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (!committed_) DeleteFileW(temp_.c_str());
    }
    bool write(const void* data, std::size_t size) override {
        if (ok_ && !writeAll(handle_, data, size)) ok_ = false;
        return ok_;
    }
    bool commit() override {
        if (handle_ == INVALID_HANDLE_VALUE) return false;
        // On the disk before the rename: after a power loss the name holds the old file or
        // the new one, never a new one with its data missing.
        if (ok_ && !(fileStep(FileStep::Sync, path_) && FlushFileBuffers(handle_))) ok_ = false;
        if (!CloseHandle(handle_)) ok_ = false;
        handle_ = INVALID_HANDLE_VALUE;
        if (!ok_) return false;
        fileStep(FileStep::Rename, path_);
        {
            // A closing program deletes its files once it has passed this guard: none may
            // appear after that.
            const StopGuard guard;
            if (!guard.allowed()) return false;
            // Replaces a file or a link at the name, never what a link points to; a folder
            // there makes it fail (and Windows' file systems hold no FIFOs or devices).
            if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return false;
            committed_ = true;
        }
        fileStep(FileStep::Renamed, path_);
        return true;
    }

private:
    Text path_;
    HANDLE handle_;
    std::wstring temp_;
    std::wstring target_;
    bool ok_ = true;
    bool committed_ = false;
};

std::atomic<unsigned> gTempCounter{0};

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The handle holdOwnFolder keeps; never destroyed, as a worker may write while the program ends.
struct HeldFolder {
    std::mutex mutex;
    HANDLE handle = INVALID_HANDLE_VALUE;
};
HeldFolder& held() {
    static auto* h = new HeldFolder;
    return *h;
}

bool plainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool holdOwnFolder(const Text& folder) {
    // A drive's root comes as "C:", which alone names the drive's current folder.
    const Text path = folder.size() == 2 && folder[1] == ':' ? folder + "\\" : folder;
    const std::wstring wide = systemPath(path);
    // Listing access takes part in sharing, as bare attribute access would not: without
    // FILE_SHARE_DELETE nobody may open the folder to rename or remove it while it is held.
    // Files are still made, renamed and removed inside it.
    HANDLE h = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool plain = false;
    if (h != INVALID_HANDLE_VALUE) {
        FILE_ATTRIBUTE_TAG_INFO info{};
        // The entry itself was opened, so its handle shows a link, junction or mount point;
        // the path is asked too, as Wine opens a link's target even so.
        plain = GetFileType(h) == FILE_TYPE_DISK &&
                GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info) &&
                plainFolder(info.FileAttributes) && plainFolder(GetFileAttributesW(wide.c_str()));
        if (!plain) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
    }
    HeldFolder& hf = held();
    const std::lock_guard lock(hf.mutex);
    if (hf.handle != INVALID_HANDLE_VALUE) CloseHandle(hf.handle);
    hf.handle = h;
    return plain;
}

// "." + leaf + ".<process>-<counter>.tmp", as createFile names it.
bool isTempNameOf(std::string_view name, std::string_view leaf) {
    const std::wstring n = toWide(name), l = toWide(leaf);
    if (n.size() < l.size() + 9 || n[0] != L'.' ||
        !sameIgnoringCase(std::wstring_view(n).substr(1, l.size()), l) ||
        !sameIgnoringCase(std::wstring_view(n).substr(n.size() - 4), L".tmp"))
        return false;
    const std::wstring_view middle =
        std::wstring_view(n).substr(1 + l.size(), n.size() - 4 - 1 - l.size());
    // ".digits-digits"
    const std::size_t dash = middle.find(L'-');
    if (middle.size() < 4 || middle[0] != L'.' || dash == std::wstring_view::npos || dash < 2 ||
        dash + 1 == middle.size())
        return false;
    for (std::size_t i = 1; i < middle.size(); ++i)
        if (i != dash && (middle[i] < L'0' || middle[i] > L'9')) return false;
    return true;
}

bool readFileChunks(const Text& path, const std::function<void(std::string_view)>& chunk) {
    HANDLE h =
        CreateFileW(systemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (!isPlainDiskFile(h)) {
        CloseHandle(h);
        return false;
    }
    std::vector<char> block(1 << 18);
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, block.data(), static_cast<DWORD>(block.size()), &n, nullptr) || n == 0)
            break;
        chunk(std::string_view(block.data(), n));
    }
    CloseHandle(h);
    return true;
}

namespace {

class WinFileReader final : public FileReader {
public:
    WinFileReader(HANDLE h, std::uint64_t size) : handle_(h), size_(size) {}
    ~WinFileReader() override { CloseHandle(handle_); }
    WinFileReader(const WinFileReader&) = delete;
    WinFileReader& operator=(const WinFileReader&) = delete;
    std::uint64_t size() const override { return size_; }
    // The place goes with each read (OVERLAPPED on a handle opened for plain reads), so reads
    // from several threads do not share a file position.
    std::size_t readAt(std::uint64_t offset, char* to, std::size_t n) const override {
        if (offset >= size_) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        std::size_t done = 0;
        while (done < n) {
            const std::uint64_t at = offset + done;
            OVERLAPPED place{};
            place.Offset = static_cast<DWORD>(at);
            place.OffsetHigh = static_cast<DWORD>(at >> 32);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(handle_, to + done, want, &got, &place) || got == 0) break;
            done += got;
        }
        return done;
    }

private:
    HANDLE handle_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<FileReader> openFileReader(const Text& path) {
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    if (!isPlainDiskFile(h) || !GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        CloseHandle(h);
        return nullptr;
    }
    try {
        return std::make_unique<WinFileReader>(h, static_cast<std::uint64_t>(size.QuadPart));
    } catch (...) {
        CloseHandle(h);
        throw;
    }
}

std::unique_ptr<FileWriter> createFile(const Text& path) {
    const std::wstring target = systemPath(path);
    // The new file sits beside the final one, so the rename stays on one volume; its name is
    // the final one's with a dot in front (as on Linux) and a number behind.
    const std::size_t sep = target.find_last_of(L"\\/");
    const std::size_t leaf = sep == std::wstring::npos ? 0 : sep + 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[48];
        swprintf(suffix, 48, L".%lu-%u.tmp", GetCurrentProcessId(), gTempCounter.fetch_add(1));
        std::wstring temp = target.substr(0, leaf) + L"." + target.substr(leaf) + suffix;
        HANDLE h = INVALID_HANDLE_VALUE;
        DWORD error = ERROR_SUCCESS;
        {
            // Guarded as the rename is: a closing program's clean-up finds every temporary file.
            // It may delete one while a pass that it gave up waiting for still writes it (no
            // other sharing: nobody else reads or writes a file that is not whole).
            const StopGuard guard;
            if (!guard.allowed()) break;
            h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            error = GetLastError();
        }
        if (h != INVALID_HANDLE_VALUE) {
            auto out = std::make_unique<WinFileWriter>(path, h, std::move(temp), target);
            fileStep(FileStep::Created, path);
            return out;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return nullptr;
}

bool removeOwnedFile(const Text& path) {
    const std::wstring p = systemPath(path);
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The link itself goes; a link to a folder is removed as a folder entry.
        if (a & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(p.c_str()) != 0;
        return DeleteFileW(p.c_str()) != 0;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (DeleteFileW(p.c_str())) return true;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace runtime
