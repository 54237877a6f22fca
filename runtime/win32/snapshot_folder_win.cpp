// Where the snapshot files live on Windows: beside the executable for a portable copy, else
// (an installed copy in a folder the user may not write) a folder of the user's own in the
// local application data, as on Linux the runtime or cache folder.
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

}  // namespace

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

Text snapshotFolder() {
    const Text exeFolder = runDirectory();
    if (writable(exeFolder)) return exeFolder;
    const Text dir = userSnapshotFolder();
    return dir.empty() ? exeFolder : dir;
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
