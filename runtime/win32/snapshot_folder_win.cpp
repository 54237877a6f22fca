// Where the snapshot files live on Windows: beside the executable when its folder may be
// written (a portable copy, and the per-user installer's copy), else a folder of the user's own
// in the local application data, as on Linux the cache folder. Which copy the installer made.
#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/snapshot_folder.h"
#include "runtime/system/file_io.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/wide_text.h"

namespace runtime {
namespace {

std::atomic<unsigned> gProbe{0};

// Whether this user may make files in the folder: a probe that is created new (never through
// a link or over a name), holds nothing and is gone when closed.
bool writable(const Text& folder) {
    wchar_t name[64];
    swprintf(name, 64, L"\\.tobrik-probe-%lu-%u", GetCurrentProcessId(), gProbe.fetch_add(1));
    const std::wstring p = systemPath(folder) + name;
    HANDLE h = CreateFileW(
        p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The entry the installer makes in the user's list of installed programs
// (packaging/windows/tobrik-compare.nsi), removed again by its uninstaller.
constexpr const wchar_t* kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tobrik-compare";

// The folder the entry names as the program's, as written there; "" when there is none.
std::wstring installLocation() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                     nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return std::wstring();
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                     value.data(), &size) != ERROR_SUCCESS)
        return std::wstring();
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

// A folder's volume and number on it, which name it whatever the spelling of its path (letter
// case, short names, a separator at the end). False when it cannot be opened.
bool folderIdentity(std::wstring path, BY_HANDLE_FILE_INFORMATION& info) {
    if (path.size() == 2 && path[1] == L':') path += L'\\';  // "C:" alone is a current folder
    // Only a full path: a relative one would name a folder below the current one.
    const bool full =
        (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
        path.starts_with(L"\\\\");
    if (!full) return false;
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok =
        GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    return ok;
}

}  // namespace

bool installedCopy() {
    const std::wstring location = installLocation();
    BY_HANDLE_FILE_INFORMATION installed, own;
    return !location.empty() && folderIdentity(location, installed) &&
           folderIdentity(systemPath(runDirectory()), own) &&
           installed.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
           installed.nFileIndexHigh == own.nFileIndexHigh &&
           installed.nFileIndexLow == own.nFileIndexLow;
}

Text userSnapshotFolder() {
    PWSTR base = nullptr;
    Text dir;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base))) {
        std::wstring d = std::wstring(base) + L"\\" + toWide(kUserFolderName);
        if (CreateDirectoryW(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
            const DWORD a = GetFileAttributesW(d.c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
                !(a & FILE_ATTRIBUTE_REPARSE_POINT))
                dir = fromWide(d);
        }
    }
    CoTaskMemFree(base);
    return dir;
}

Text snapshotFolder(FolderProblem* why) {
    const Text exeFolder = runDirectory();
    if (why) *why = FolderProblem::None;
    if (writable(exeFolder)) return exeFolder;
    const Text dir = userSnapshotFolder();
    if (!dir.empty()) return dir;
    // The folder that was tried, to be named in the message.
    if (why) *why = FolderProblem::Other;
    PWSTR base = nullptr;
    Text tried;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)))
        tried = fromWide(std::wstring(base) + L"\\" + toWide(kUserFolderName));
    else if (why)
        *why = FolderProblem::NoCacheFolder;
    CoTaskMemFree(base);
    return tried;
}

void removeLeftovers(const OwnFiles& own) {
    const std::wstring folder = systemPath(own.folder);
    const DWORD fa = GetFileAttributesW(folder.c_str());
    if (fa == INVALID_FILE_ATTRIBUTES || !(fa & FILE_ATTRIBUTE_DIRECTORY) ||
        (fa & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    std::vector<std::wstring> doomed;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        // Plain files only: a link or a folder of the name is left as it stands.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const Text name = fromWide(found.cFileName);
        bool mine = false;
        for (const Text& f : own.files)
            mine = mine || name == f || isTempNameOf(name, f);
        for (const Text& f : own.written)
            mine = mine || isTempNameOf(name, f);
        if (mine) doomed.push_back(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    for (const std::wstring& path : doomed)
        DeleteFileW(path.c_str());
}

// Nothing ends a Windows copy from inside its message loop: its window has no display to lose.
void removeOnLostDisplay(const OwnFiles&) {}

}  // namespace runtime
