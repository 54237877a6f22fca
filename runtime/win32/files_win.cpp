// File services on Windows: attributes without following links, the first bytes of a file
// about to be replaced, the run directory from the module's path, and one copy per executable
// folder through a named mutex. The result file's open is in output_file_win.cpp.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "runtime/files.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/plain_file.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/win32/window_state.h"

namespace runtime {

bool folderExists(const Text& path) {
    // The attributes of a link's target: a link to a folder is a folder, a dangling one none.
    HANDLE h = CreateFileW(systemPath(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok =
        GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    return ok;
}

bool fileExists(const Text& path) {
    const std::wstring p = systemPath(path);
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return !(a & FILE_ATTRIBUTE_DIRECTORY);
    // A link: what it points to decides, as on Linux; a dangling one is no file.
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok =
        GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    return ok;
}

namespace {

// A file on a disk with a file's information, not a folder: a device or a pipe is none.
bool isDiskFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The same of the path, a link followed, without reading it.
bool diskFileThere(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool file = isDiskFile(h);
    CloseHandle(h);
    return file;
}

}  // namespace

bool fileStart(const Text& path, std::size_t limit, Text& head) {
    head.clear();
    const std::wstring p = systemPath(path);
    // Without backup semantics a folder is refused; a link is followed to what it names. A
    // device or a pipe does not wait here: its open answers at once, and it is never read.
    HANDLE h =
        CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that may not be read is still a file there.
    if (h == INVALID_HANDLE_VALUE) return diskFileThere(p);
    const bool file = isDiskFile(h);
    if (file) {
        head.resize(limit);
        std::size_t got = 0;
        while (got < limit) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(limit - got, 1u << 20));
            DWORD n = 0;
            if (!ReadFile(h, head.data() + got, want, &n, nullptr) || n == 0) break;
            got += n;
        }
        head.resize(got);
    }
    CloseHandle(h);
    return file;
}

bool ownFileExists(const Text& path) {
    HANDLE h = openEntry(systemPath(path), 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool plain = isPlainDiskFile(h);
    CloseHandle(h);
    return plain;
}

Text runDirectory() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return Text();
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        if (exe.size() >= 32768) return Text();
        exe.resize(exe.size() * 2);
    }
    const std::size_t sep = exe.rfind(L'\\');
    if (sep == std::wstring::npos) return Text();
    exe.resize(sep);
    if (exe.substr(0, 4) == L"\\\\?\\") exe.erase(0, 4);
    return fromWide(exe);
}

// A named mutex per folder (its key: its full path as the file system compares names); the
// system drops it when the process ends, however it ends. No file is written for it.
bool claimFolder(const Text& folder) {
    const std::uint64_t h = folderKey(folder);
    // Global: a copy in another session uses the same snapshot files.
    wchar_t name[64];
    swprintf(name, 64, L"Global\\TobrikCompare-%016llx", static_cast<unsigned long long>(h));
    HANDLE m = CreateMutexW(nullptr, TRUE, name);
    if (!m) {
        swprintf(name, 64, L"Local\\TobrikCompare-%016llx", static_cast<unsigned long long>(h));
        m = CreateMutexW(nullptr, TRUE, name);
    }
    if (!m) return true;  // nothing to share it with
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m);
        return false;
    }
    holdFolderKey(h);
    return true;  // held for the process's life
}

}  // namespace runtime
