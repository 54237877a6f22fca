// Message boxes, the folder browser and the file dialog on Windows.
#include <windows.h>

#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>

#include <mutex>
#include <set>

#include "runtime/event_pump.h"
#include "runtime/test_hook.h"
#include "runtime/threads.h"
#include "runtime/win32/long_path.h"
#include "runtime/win32/wide_text.h"
#include "runtime/win32/window_state.h"
#include "runtime/window.h"

namespace runtime {
namespace {

std::mutex gBoxesMutex;
std::multiset<DWORD> gBoxThreads;  // worker threads that show a box now

BOOL CALLBACK closeBox(HWND h, LPARAM) {
    wchar_t cls[16];
    // The message box's dialog class.
    if (GetClassNameW(h, cls, 16) && lstrcmpW(cls, L"#32770") == 0)
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

HWND ownerWindow() {
    return gWin && onUiThread() ? gWin->window : nullptr;
}

}  // namespace

void noteWorkerBox(bool showing) {
    std::lock_guard lock(gBoxesMutex);
    if (showing)
        gBoxThreads.insert(GetCurrentThreadId());
    else if (auto it = gBoxThreads.find(GetCurrentThreadId()); it != gBoxThreads.end())
        gBoxThreads.erase(it);
}

void closeWorkerBoxes() {
    std::lock_guard lock(gBoxesMutex);
    for (DWORD t : gBoxThreads)
        EnumThreadWindows(t, closeBox, 0);
}

// MB_OK without an icon flag: one OK button, no icon. On the UI thread the box is modal to
// the window. A worker shows its box on its own thread without an owner, so the main window
// stays usable and can always be closed; the close then ends the box.
void messageBox(const Text& text, int style, const Text& title) {
    if (TestHook* hook = testHook()) {
        if (!stopRequested() || onUiThread()) hook->messageBox(text, style, title);
        return;
    }
    const std::wstring t = toWide(text), caption = toWide(title);
    if (onUiThread()) {
        MessageBoxW(ownerWindow(), t.c_str(), caption.c_str(), static_cast<UINT>(style));
        return;
    }
    if (stopRequested()) return;
    noteWorkerBox(true);
    if (!stopRequested())
        MessageBoxW(nullptr, t.c_str(), caption.c_str(),
                    static_cast<UINT>(style) | MB_SETFOREGROUND);
    noteWorkerBox(false);
}

Text folderBrowser(const Text& title) {
    if (TestHook* hook = testHook()) return hook->folderBrowser(title);
    Text chosen;
    runOnUi([&] {
        // The browser's new style needs OLE on the UI thread; taken when first needed, as it
        // starts the system's RPC service (seconds under a fresh Wine).
        static const bool ole = SUCCEEDED(OleInitialize(nullptr));
        (void)ole;
        const std::wstring t = toWide(title);
        BROWSEINFOW bi{};
        bi.hwndOwner = gWin ? gWin->window : nullptr;
        bi.lpszTitle = t.c_str();
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        if (!pidl) return;
        std::wstring path(32768, L'\0');
        if (SHGetPathFromIDListEx(pidl, path.data(), static_cast<DWORD>(path.size()),
                                  GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            chosen = fromWide(path);
        }
        CoTaskMemFree(pidl);
    });
    return chosen;
}

void showFileDialog(Control dialog) {
    if (TestHook* hook = testHook()) {
        Text name = dialog.fileName();
        hook->fileDialog(name);
        dialog.setFileName(name);
        return;
    }
    runOnUi([id = dialog.id()] {
        if (!gWin || id < 0 || id >= static_cast<int>(gWin->controls.size())) return;
        ControlState& s = gWin->controls[static_cast<std::size_t>(id)];
        // "description|pattern" becomes the dialog's pairs, each ended by a NUL.
        std::wstring filter = toWide(s.def.filter);
        for (wchar_t& c : filter)
            if (c == L'|') c = L'\0';
        filter.append(2, L'\0');
        std::wstring file(32768, L'\0');
        const std::wstring current = toWide(s.fileName);
        if (current.size() < file.size()) file.replace(0, current.size(), current);
        // As on Linux, the extension setting names the folder the dialog starts in when there
        // is one; it never renames what the user typed.
        const std::wstring start = toWide(s.def.extension);
        const DWORD a = GetFileAttributesW(start.c_str());
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = gWin->window;
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        if (!start.empty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            ofn.lpstrInitialDir = start.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                    OFN_HIDEREADONLY;
        if (GetSaveFileNameW(&ofn)) {
            file.resize(wcslen(file.c_str()));
            if (gWin) gWin->controls[static_cast<std::size_t>(id)].fileName = fromWide(file);
        }
    });
}

}  // namespace runtime
