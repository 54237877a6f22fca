// Windows: the copy that holds a snapshot folder marks its main window with the folder's key,
// so that a second copy started on the same folder finds that window (and not one of a copy
// on another folder) and asks it to come to the front before it says why it ends.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "runtime/files.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/win32/window_state.h"

namespace runtime {
namespace {

constexpr wchar_t kFolderProperty[] = L"TobrikCompare.Folder";
constexpr wchar_t kClassName[] = L"TobrikCompareMainWindow";
constexpr UINT kRaiseWaitMs = 2000;

std::atomic<std::uint64_t> gHeldKey{0};

struct Search {
    std::uint64_t key;
    HWND found;
};

BOOL CALLBACK findHolder(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    wchar_t cls[64];
    if (GetClassNameW(h, cls, 64) && lstrcmpW(cls, kClassName) == 0 &&
        reinterpret_cast<std::uintptr_t>(GetPropW(h, kFolderProperty)) == s->key) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// The folder's full path, case folded as the file system compares names, hashed (FNV-1a).
std::uint64_t folderKey(const Text& folder) {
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
    return h == 0 ? 1 : h;  // 0 marks no window
}

void holdFolderKey(std::uint64_t key) {
    gHeldKey.store(key);
    if (HWND w = mainHandle()) markFolderHolder(w);
}

void markFolderHolder(HWND window) {
    if (const std::uint64_t key = gHeldKey.load())
        SetPropW(window, kFolderProperty,
                 reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(key)));
}

void unmarkFolderHolder(HWND window) {
    RemovePropW(window, kFolderProperty);
}

UINT raiseRequestMessage() {
    static const UINT message = RegisterWindowMessageW(L"TobrikCompare.RaiseWindow");
    return message;
}

// Restored if minimised, then in front; a box it waits on comes with it, above it.
bool raiseSelf(HWND window) {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    HWND front = GetLastActivePopup(window);
    return SetForegroundWindow(front ? front : window) != 0;
}

RaiseAnswer raiseFolderHolder(const Text& folder) {
    Search s{folderKey(folder), nullptr};
    EnumWindows(findHolder, reinterpret_cast<LPARAM>(&s));
    if (!s.found) return RaiseAnswer::NoAnswer;
    // This copy was just started by the user and may set the foreground: it lends that right
    // to the first copy, which raises itself; should that copy not answer, this one does it.
    DWORD pid = 0;
    GetWindowThreadProcessId(s.found, &pid);
    AllowSetForegroundWindow(pid);
    DWORD_PTR done = 0;
    if (SendMessageTimeoutW(s.found, raiseRequestMessage(), 0, 0, SMTO_ABORTIFHUNG, kRaiseWaitMs,
                            &done))
        return done == kRaisedAnswer ? RaiseAnswer::Raised : RaiseAnswer::NoAnswer;
    return raiseSelf(s.found) ? RaiseAnswer::Raised : RaiseAnswer::NoAnswer;
}

}  // namespace runtime
