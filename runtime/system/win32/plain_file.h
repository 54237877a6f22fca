// Windows, inside the runtime: what counts as a plain file, for the reads of the program's own
// files and the test of their presence alike, and the one way they are written.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace runtime {

// A file on a disk, not a folder, not a link (reparse point), not a device such as NUL.
inline bool isPlainDiskFile(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    return !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Opens the entry at the path itself (a link is not followed) for the access, sharing all.
inline HANDLE openEntry(const std::wstring& path, DWORD access, DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Writes all of it: WriteFile takes at most a DWORD at a time and may write less.
inline bool writeAll(HANDLE h, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

}  // namespace runtime
