// The result file on Windows: opened so that others may read it but not write it, emptied only
// once the checks have passed, written with WriteFile, and on a failure removed by what was
// opened (its volume and file index), never by a name that may now stand for another file.
#include <windows.h>

#include <memory>
#include <span>
#include <string>

#include "runtime/files.h"
#include "runtime/output_file.h"
#include "runtime/system/file_steps.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/plain_file.h"

namespace runtime {
namespace {

struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileId&) const = default;
};

bool idOf(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// The file at the path, a link followed (as the result's open follows it).
bool idOfPath(const Text& path, FileId& id) {
    HANDLE h = CreateFileW(systemPath(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = idOf(h, id);
    CloseHandle(h);
    return ok;
}

class WinOutputFile : public OutputFile {
public:
    WinOutputFile(HANDLE h, const Text& path) : handle_(h), path_(path) {}
    ~WinOutputFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    bool write(const char* data, std::size_t size) override {
        return writeAll(handle_, data, size);
    }
    // A result is whole only once it is on the disk: a full disk or a network drive that
    // drops may show only at the flush or the close.
    bool close() override {
        const HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        bool ok = fileStep(FileStep::Sync, path_) && FlushFileBuffers(h);
        if (!fileStep(FileStep::Close, path_)) ok = false;
        return CloseHandle(h) != 0 && ok;
    }
    // With the handle closed: removes the file that was written if it still stands where it
    // was opened, a link's target when the user named a link (the link stays). The writing
    // handle holds no delete right (readers that do not share deletion could not open the
    // file then), so the file is opened again and checked to be the same. A file that cannot
    // be removed is at least emptied: a result with lines missing would pass for a whole one.
    void discard() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
        fileStep(FileStep::Discard, path_);
        if (finalPath_.empty()) return;
        for (const DWORD access : {static_cast<DWORD>(DELETE), static_cast<DWORD>(GENERIC_WRITE)}) {
            HANDLE d = CreateFileW(finalPath_.c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (d == INVALID_HANDLE_VALUE) continue;
            FileId now;
            FILE_DISPOSITION_INFO del{TRUE};
            LARGE_INTEGER zero{};
            bool done = idOf(d, now) && now == id_;
            if (done && access == DELETE)
                done = SetFileInformationByHandle(d, FileDispositionInfo, &del, sizeof del);
            else if (done)
                done = SetFilePointerEx(d, zero, nullptr, FILE_BEGIN) && SetEndOfFile(d);
            CloseHandle(d);
            if (done) return;
        }
    }

    // What was opened: false for no disk file, or one whose identity cannot be read.
    bool identify() {
        if (GetFileType(handle_) != FILE_TYPE_DISK || !idOf(handle_, id_)) return false;
        std::wstring final(32768, L'\0');
        const DWORD n =
            GetFinalPathNameByHandleW(handle_, final.data(), static_cast<DWORD>(final.size()), 0);
        if (n > 0 && n < final.size()) finalPath_.assign(final.data(), n);
        return true;
    }
    bool is(const FileId& other) const { return other == id_; }

private:
    HANDLE handle_;
    Text path_;  // as the user named it
    FileId id_;
    std::wstring finalPath_;  // the file written: a link's target when the path was a link
};

}  // namespace

// The one output mode (kOpenForOutput): the file is created or emptied, and emptied only once
// the checks below have passed. kShareDenyWrite: other programs may read the file while it is
// written, never write it. Handles write bytes as they are, so CR LF stays CR LF (the C
// library's text mode would make it CR CR LF). Windows has no FIFOs in the file system; a
// device name (NUL, CON, a pipe) opens as no disk file and is turned away.
std::unique_ptr<OutputFile> openOutputFile(const Text& path, int mode, int share,
                                           std::span<const Text> keepOff) {
    if (mode != kOpenForOutput) return nullptr;
    const DWORD shareMode = share == kShareDenyWrite ? FILE_SHARE_READ : 0;
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, shareMode, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    auto file = std::make_unique<WinOutputFile>(h, path);
    bool refused = !file->identify();
    // After the open, so that a name that did not exist yet is compared too: it now names the
    // file just made, and an own file of that name is this very file.
    for (const Text& p : keepOff) {
        FileId other;
        refused = refused || (idOfPath(p, other) && file->is(other));
    }
    LARGE_INTEGER zero{};
    if (refused || !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        if (made) file->discard();  // made by this open
        return nullptr;             // closed with the file
    }
    return file;
}

}  // namespace runtime
