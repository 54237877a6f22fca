// Where the snapshot files live on Windows: beside the executable for a portable copy, else
// (an installed copy in a folder the user may not write) a folder of the user's own in the
// local application data, as on Linux the runtime or cache folder.
#include <windows.h>

#include <shlobj.h>

#include <atomic>

#include "runtime/files.h"
#include "runtime/snapshot_folder.h"
#include "runtime/win32/long_path.h"
#include "runtime/win32/wide_text.h"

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

Text snapshotFolder() {
    const Text exeFolder = runDirectory();
    if (writable(exeFolder)) return exeFolder;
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
    return dir.empty() ? exeFolder : dir;
}

}  // namespace runtime
