// Folder listings on Windows: FindFirstFileExW with basic information and large fetches, on
// the \\?\ form of long paths. The times come with the listing. Names stay in the order the
// file system gives them (NTFS keeps its own case-insensitive order), not re-sorted.
#include <windows.h>

#include <bit>
#include <thread>

#include "runtime/finder.h"
#include "runtime/listing.h"
#include "runtime/threads.h"
#include "runtime/win32/file_time.h"
#include "runtime/win32/long_path.h"
#include "runtime/win32/wide_text.h"

namespace runtime {

unsigned usableCores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void readListing(const Text& dir, bool withTimes, Listing& out) {
    const std::wstring pattern = systemPath(dir) + toWide(kAllEntries);
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return;
    Text name;
    std::size_t count = 0;
    do {
        // A close must not wait for a folder of a million names; a listing cut short counts
        // as failed, so nothing takes it for the folder's contents.
        if (++count % 1024 == 0 && stopRequested()) {
            out.failed = true;
            break;
        }
        name = fromWide(data.cFileName);
        const bool folder = isPlainFolder(data.dwFileAttributes);
        out.bytes += name;
        out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.folder.push_back(folder);
        if (withTimes) out.times.push_back(folder ? DateTime{} : dateTimeOf(data.ftLastWriteTime));
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

}  // namespace runtime
