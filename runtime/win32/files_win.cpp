// File services on Windows: attributes and times without following links, the result file
// opened so that others may read but not write it, the run directory from the module's path,
// and one copy per executable folder through a named mutex.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "runtime/files.h"
#include "runtime/queued_times.h"
#include "runtime/win32/file_time.h"
#include "runtime/win32/long_path.h"
#include "runtime/win32/plain_file.h"
#include "runtime/win32/wide_text.h"

namespace runtime {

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

DateTime modificationTime(const Text& path) {
    DateTime t;
    if (takeQueuedTime(path, t)) return t;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The entry's own attributes: a link's time, not its target's.
    if (!GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)) return t;
    return dateTimeOf(data.ftLastWriteTime);
}

bool ownFileExists(const Text& path) {
    HANDLE h = openEntry(systemPath(path), 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool plain = isPlainDiskFile(h);
    CloseHandle(h);
    return plain;
}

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

struct TextFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string buffer;
    bool failed = false;
    FileId id;
    std::wstring finalPath;  // the file written: a link's target when the path was a link

    void flush() {
        const char* p = buffer.data();
        std::size_t left = buffer.size();
        while (left > 0 && !failed) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(handle, p, chunk, &written, nullptr) || written == 0) failed = true;
            p += written;
            left -= written;
        }
        buffer.clear();
    }
    // With the handle closed: removes the file that was written if it still stands where it
    // was opened, a link's target when the user named a link (the link stays). The writing
    // handle holds no delete right (readers that do not share deletion could not open the
    // file then), so the file is opened again and checked to be the same. A file that cannot
    // be removed is at least emptied: a result with lines missing would pass for a whole one.
    void discard() const {
        if (finalPath.empty()) return;
        for (const DWORD access : {static_cast<DWORD>(DELETE), static_cast<DWORD>(GENERIC_WRITE)}) {
            HANDLE d = CreateFileW(finalPath.c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (d == INVALID_HANDLE_VALUE) continue;
            FileId now;
            FILE_DISPOSITION_INFO del{TRUE};
            LARGE_INTEGER zero{};
            bool done = idOf(d, now) && now == id;
            if (done && access == DELETE)
                done = SetFileInformationByHandle(d, FileDispositionInfo, &del, sizeof del);
            else if (done)
                done = SetFilePointerEx(d, zero, nullptr, FILE_BEGIN) && SetEndOfFile(d);
            CloseHandle(d);
            if (done) return;
        }
    }
};

std::mutex gFilesMutex;
std::map<int, std::unique_ptr<TextFile>> gFiles;
int gNextFileNo = 1;

std::unique_ptr<TextFile> takeFile(int fileNo) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return nullptr;
    std::unique_ptr<TextFile> f = std::move(it->second);
    gFiles.erase(it);
    return f;
}

}  // namespace

// The one output mode (kOpenForOutput): the file is created or emptied, and emptied only once
// the checks below have passed. kShareDenyWrite: other programs may read the file while it is
// written, never write it. Handles write bytes as they are, so CR LF stays CR LF (the C
// library's text mode would make it CR CR LF). Windows has no FIFOs in the file system; a
// device name (NUL, CON, a pipe) opens as no disk file and is turned away.
int openForWriting(const Text& path, int mode, int share, std::span<const Text> keepOff) {
    if (mode != kOpenForOutput) return 0;
    const DWORD shareMode = share == kShareDenyWrite ? FILE_SHARE_READ : 0;
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, shareMode, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    auto file = std::make_unique<TextFile>();
    file->handle = h;
    FileId& id = file->id;
    bool refused = GetFileType(h) != FILE_TYPE_DISK || !idOf(h, id);
    std::wstring final(32768, L'\0');
    const DWORD n =
        refused ? 0
                : GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
    if (n > 0 && n < final.size()) file->finalPath.assign(final.data(), n);
    // After the open, so that a name that did not exist yet is compared too: it now names the
    // file just made, and an own file of that name is this very file.
    for (const Text& p : keepOff) {
        FileId other;
        refused = refused || (idOfPath(p, other) && other == id);
    }
    LARGE_INTEGER zero{};
    if (refused || !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        CloseHandle(h);
        if (made) file->discard();  // made by this open
        return 0;
    }
    std::lock_guard lock(gFilesMutex);
    const int no = gNextFileNo++;
    gFiles.emplace(no, std::move(file));
    return no;
}

bool writeLine(int fileNo, std::string_view text) {
    return writeLines(fileNo, std::span<const std::string_view>(&text, 1));
}

bool writeLines(int fileNo, std::span<const std::string_view> lines) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return false;
    TextFile& f = *it->second;
    for (const std::string_view text : lines) {
        f.buffer.append(text);
        f.buffer.append("\r\n");
        if (f.buffer.size() >= (1u << 16)) f.flush();
        if (f.failed) return false;
    }
    return !f.failed;
}

bool closeFile(int fileNo) {
    std::unique_ptr<TextFile> f = takeFile(fileNo);
    if (!f) return false;
    f->flush();
    bool ok = !f->failed;
    if (!CloseHandle(f->handle)) ok = false;
    return ok;
}

bool closeOrDiscard(int fileNo, bool keep) {
    std::unique_ptr<TextFile> f = takeFile(fileNo);
    if (!f) return false;
    bool whole = keep && !f->failed;
    if (whole) {
        f->flush();
        whole = !f->failed;
    }
    if (!CloseHandle(f->handle)) whole = false;
    if (!whole) f->discard();
    return whole;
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

// A named mutex per folder (its full path, case folded as the file system compares names);
// the system drops it when the process ends, however it ends. No file is written for it.
bool claimFolder(const Text& folder) {
    std::wstring path = toWide(folder);
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(path.empty() ? L"\\" : path.c_str(),
                                     static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > 0 && n < full.size())
        full.resize(n);
    else
        full = path;
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t h = 14695981039346656037ull;
    for (wchar_t c : full)
        h = (h ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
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
    return true;  // held for the process's life
}

}  // namespace runtime
