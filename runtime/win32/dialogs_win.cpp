// Message boxes, the folder browser and the file dialog on Windows.
#include <windows.h>

#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>

#include <mutex>
#include <set>

#include "runtime/dialog_start.h"
#include "runtime/event_pump.h"
#include "runtime/system/threads.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/wide_text.h"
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

// MB_OK without an icon flag: one OK button, no icon; the question's MB_YESNO | MB_DEFBUTTON2
// has 否 answer Enter. Every box is owned by the main window and modal to it: it stays in
// front of it, has no taskbar button of its own, and the window takes no input until it is
// answered. A worker shows its box on its own thread, so that the window's close (a WM_CLOSE
// from outside, the session's end) can still end it; that box only ever tells, with OK, since
// the program asks its question on the UI thread alone.
int showMessageBox(const Text& text, int style, const Text& title) {
    const std::wstring t = toWide(text), caption = toWide(title);
    if (onUiThread())
        return MessageBoxW(ownerWindow(), t.c_str(), caption.c_str(), static_cast<UINT>(style));
    if (stopRequested()) return kAnswerOk;
    noteWorkerBox(true);
    const UINT told = static_cast<UINT>(style) & ~(MB_TYPEMASK | MB_DEFMASK);
    if (!stopRequested())
        MessageBoxW(mainHandle(), t.c_str(), caption.c_str(), told | MB_SETFOREGROUND);
    noteWorkerBox(false);
    return kAnswerOk;
}

namespace {

struct BrowseState {
    std::wstring start;
    std::wstring title;
};

int CALLBACK browseEvents(HWND h, UINT msg, LPARAM lp, LPARAM data) {
    const auto* st = reinterpret_cast<const BrowseState*>(data);
    if (msg == BFFM_INITIALIZED && !st->start.empty())
        SendMessageW(h, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(st->start.c_str()));
    if (msg == BFFM_VALIDATEFAILEDW) {
        // A typed folder that is not there: said, and the browser stays open to correct it,
        // as the Linux browser does.
        const std::wstring text = std::wstring(reinterpret_cast<const wchar_t*>(lp)) +
                                  L"\n找不到这个文件夹。\n请确认文件夹的名称是否正确。";
        MessageBoxW(h, text.c_str(), st->title.c_str(), MB_OK);
        return 1;
    }
    return 0;
}

}  // namespace

Text runFolderBrowser(const Text& title, const Text& startFolder) {
    Text chosen;
    runOnUi([&] {
        // The browser's new style needs OLE on the UI thread; taken when first needed, as it
        // starts the system's RPC service (seconds under a fresh Wine).
        static const bool ole = SUCCEEDED(OleInitialize(nullptr));
        (void)ole;
        BrowseState st{toWide(startFolder), toWide(title)};
        BROWSEINFOW bi{};
        bi.hwndOwner = gWin ? gWin->window : nullptr;
        bi.lpszTitle = st.title.c_str();
        // The edit box takes a typed or pasted path; the browser checks that it is a folder.
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE;
        bi.lpfn = browseEvents;
        bi.lParam = reinterpret_cast<LPARAM>(&st);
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

bool runFileDialog(const ControlDef& def, const DialogStart& start, Text& chosen) {
    bool accepted = false;
    runOnUi([&] {
        if (!gWin) return;
        // "description|pattern" becomes the dialog's pairs, each ended by a NUL.
        std::wstring filter = toWide(def.filter);
        for (wchar_t& c : filter)
            if (c == L'|') c = L'\0';
        filter.append(2, L'\0');
        // A name with its folder makes the dialog open in that folder; the initial folder
        // alone may give way to the system's memory of the last one.
        const std::wstring folder = toWide(start.folder);
        std::wstring initial = toWide(start.name);
        if (!initial.empty() && !folder.empty())
            initial = folder + (folder.back() == L'\\' ? L"" : L"\\") + initial;
        std::wstring file(32768, L'\0');
        if (initial.size() < file.size()) file.replace(0, initial.size(), initial);
        // With a default extension the dialog appends the filter's (".txt") to a name typed
        // without one, and asks about overwriting under that name.
        const std::wstring ext = toWide(appendedExtension(def.filter, def.extension));
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = gWin->window;
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        if (!folder.empty()) ofn.lpstrInitialDir = folder.c_str();
        if (!ext.empty()) ofn.lpstrDefExt = ext.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                    OFN_HIDEREADONLY;
        if (GetSaveFileNameW(&ofn)) {
            file.resize(wcslen(file.c_str()));
            chosen = fromWide(file);
            accepted = true;
        }
    });
    return accepted;
}

}  // namespace runtime
