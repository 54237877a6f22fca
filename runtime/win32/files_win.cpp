// File services on Windows: attributes without following links, the first bytes of a file
// about to be replaced, the run directory from the module's path, and one copy per executable
// folder through a named mutex. The result file's open is in output_file_win.cpp.
#include <windows.h>

#include <aclapi.h>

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

namespace {

// The names a copy may hold for one folder: the first, and the next ones for when another user
// took the first ones. Global first: a copy in another session uses the same snapshot files.
constexpr int kNames = 8;

std::wstring mutexName(bool global, std::uint64_t key, int n) {
    wchar_t name[80];
    swprintf(name, 80, n == 0 ? L"%ls\\TobrikCompare-%016llx" : L"%ls\\TobrikCompare-%016llx-%d",
             global ? L"Global" : L"Local", static_cast<unsigned long long>(key), n);
    return name;
}

// True when this user made the object: a mutex that another user made first and left open to
// anybody is no copy of this user's. Where the system cannot tell, it counts as this user's,
// as before owners were asked.
bool madeByThisUser(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return true;
    if (!owner) {  // no owner given (Wine gives none): nothing to tell it by
        LocalFree(sd);
        return true;
    }
    bool mine = true;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The user, or the owner the token gives what it makes (an administrators' group).
        mine = false;
        for (const TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
            DWORD len = 0;
            GetTokenInformation(token, what, nullptr, 0, &len);
            std::string info(len, '\0');
            if (len == 0 || !GetTokenInformation(token, what, info.data(), len, &len)) continue;
            const PSID sid = what == TokenUser
                                 ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
            if (EqualSid(sid, owner)) mine = true;
        }
        CloseHandle(token);
    }
    LocalFree(sd);
    return mine;
}

}  // namespace

// A named mutex per folder (its key: its full path as the file system compares names); the
// system drops it when the process ends, however it ends. No file is written for it. Only this
// user's copies count: a name another user took first is passed over.
bool claimFolder(const Text& folder) {
    const std::uint64_t h = folderKey(folder);
    // A copy of this user's on any of the names holds the folder, whichever name is free now.
    for (int n = 0; n < kNames; ++n) {
        for (const bool global : {true, false}) {
            HANDLE m =
                OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, mutexName(global, h, n).c_str());
            if (!m) continue;
            const bool mine = madeByThisUser(m);
            CloseHandle(m);
            if (mine) return false;
        }
    }
    for (int n = 0; n < kNames; ++n) {
        for (const bool global : {true, false}) {
            HANDLE m = CreateMutexW(nullptr, TRUE, mutexName(global, h, n).c_str());
            if (!m) continue;  // another user's, closed to this one, or no such namespace
            if (GetLastError() == ERROR_ALREADY_EXISTS) {
                const bool mine = madeByThisUser(m);
                CloseHandle(m);
                if (mine) return false;
                break;  // another user's: the next name
            }
            holdFolderKey(h);
            return true;  // held for the process's life
        }
    }
    return true;  // nothing to share it with
}

}  // namespace runtime
