#include "runtime/system/win32/long_path.h"

#include <windows.h>

#include "runtime/system/win32/wide_text.h"

namespace runtime {
namespace {

// Below this the classic calls take the path as it is (MAX_PATH counts the terminator, and
// folder creation stops 12 characters earlier).
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

bool isDriveAbsolute(std::wstring_view p) {
    return p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
           p[1] == L':' && p[2] == L'\\';
}

}  // namespace

std::wstring extendedForm(std::wstring_view p) {
    if (p.substr(0, 4) == L"\\\\?\\" || p.substr(0, 4) == L"\\\\.\\") return std::wstring(p);
    if (isDriveAbsolute(p)) return L"\\\\?\\" + std::wstring(p);
    if (p.size() > 2 && p[0] == L'\\' && p[1] == L'\\')
        return L"\\\\?\\UNC\\" + std::wstring(p.substr(2));
    return std::wstring(p);
}

std::wstring systemPath(const Text& path) {
    // A NUL would end the path early for the system: the text names no file at all, and the
    // name given instead holds a character no file name may hold.
    if (path.find('\0') != Text::npos) return L"\\\\?\\|";
    std::wstring wide = toWide(path);
    if (wide.size() < kClassicLimit) return wide;
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return wide;
    full.resize(n);
    // A folder prefix keeps its separator: the finder appends its pattern to it.
    if (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/') && full.back() != L'\\')
        full += L'\\';
    return extendedForm(full);
}

}  // namespace runtime
