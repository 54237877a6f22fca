// The real Windows folder browser and save dialog under Wine, worked from a thread of the
// test as a user would: where they open, the typed path, and the extension of a typed name.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "runtime/system/win32/wide_text.h"
#include "runtime/test_hook.h"
#include "tests/support/window_fixture.h"
#include "tests/windows/win32_window_probe.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;
using namespace win32_probe;

namespace {

namespace fs = std::filesystem;
using testing_support::textOf;

// The first shown dialog of this process other than `skip`; nullptr when none comes up.
HWND waitForDialog(HWND skip = nullptr) {
    for (int tries = 0; tries < 600; ++tries) {  // a guard against a hang, not a measurement
        if (HWND d = shownDialog(skip)) {
            Sleep(300);  // lets the dialog finish its own start (selection, listing)
            return d;
        }
        Sleep(50);
    }
    return nullptr;
}

// Clicks `button` on the UI thread while `work` drives the dialog it opens from another.
void withDialog(Control button, const std::function<void(HWND)>& work) {
    std::thread driver([&] {
        HWND d = waitForDialog();
        EXPECT_NE(d, nullptr) << "no dialog came up";
        if (d) work(d);
    });
    button.click();
    driver.join();
}

HWND childOfClass(HWND parent, const wchar_t* cls) {
    return FindWindowExW(parent, nullptr, cls, nullptr);
}

BOOL CALLBACK findTree(HWND h, LPARAM lp) {
    wchar_t cls[32];
    if (GetClassNameW(h, cls, 32) && lstrcmpW(cls, WC_TREEVIEWW) == 0) {
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }
    return TRUE;
}

// The text of the browser's selected folder, as its tree shows it.
std::wstring selectedFolder(HWND dialog) {
    HWND tree = nullptr;
    EnumChildWindows(dialog, findTree, reinterpret_cast<LPARAM>(&tree));
    if (!tree) return std::wstring();
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return std::wstring();
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

// The browser fills its tree and moves to its start folder after it shows, in its own time
// (long on a busy machine): the test waits for the selection before it answers.
bool waitForSelection(HWND dialog, const std::wstring& leaf) {
    for (int tries = 0; tries < 400; ++tries) {  // a guard against a hang, not a measurement
        if (selectedFolder(dialog) == leaf) return true;
        Sleep(50);
    }
    return false;
}

// Wine's browser shows the box for a typed path but takes the tree's selection on OK and never
// validates what was typed; those two tests are for Windows itself.
bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Types into an edit box as the keyboard does.
void typeInto(HWND edit, const std::wstring& text) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    for (wchar_t c : text)
        SendMessageW(edit, WM_CHAR, c, 0);
}

class Win32DialogsTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        runtime::setTestHook(nullptr);
        base = dirs.path() / "data";
        fs::create_directories(base / "sub");
    }
    testing_support::TempDir dirs;
    fs::path base;
};

TEST_F(Win32DialogsTest, FolderBrowserOpensAtTheFieldsFolderWithABoxToTypeAPath) {
    目标编辑框.setText(textOf(base / "gone" / "deeper"));
    bool box = false, reached = false;
    std::string selected;
    withDialog(目标选择按钮, [&](HWND d) {
        box = childOfClass(d, L"Edit") != nullptr;
        reached = waitForSelection(d, L"data");
        selected = runtime::fromWide(selectedFolder(d));
        PostMessageW(d, WM_COMMAND, reached || !underWine() ? IDOK : IDCANCEL, 0);
    });
    EXPECT_TRUE(box) << "the browser has no box to type a path";
    // Wine's tree now and then stays at the profile folder whatever selection it is sent (seen
    // on a fresh prefix on two cores); where the browser is asked to open is tested through
    // the hook as well. On Windows it must get there.
    if (!reached && underWine())
        GTEST_SKIP() << "Wine's tree stayed at " << selected << " instead of the start folder";
    EXPECT_TRUE(reached) << "selected: " << selected;
    EXPECT_EQ(目标编辑框.text(), textOf(base));

    // Folder B's field is empty: the browser opens at the folder chosen before.
    单选框2.click();
    withDialog(结果存放按钮1, [](HWND d) {
        EXPECT_TRUE(waitForSelection(d, L"data"));
        PostMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(目标编辑框1.text(), textOf(base));
}

TEST_F(Win32DialogsTest, FolderBrowserTakesATypedPath) {
    if (underWine()) GTEST_SKIP() << "Wine's browser ignores the typed path";
    const std::wstring typed = runtime::toWide(textOf(base / "sub"));
    withDialog(目标选择按钮, [&](HWND d) {
        HWND edit = childOfClass(d, L"Edit");
        ASSERT_NE(edit, nullptr);
        typeInto(edit, typed);
        PostMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(目标编辑框.text(), textOf(base / "sub"));
}

TEST_F(Win32DialogsTest, FolderBrowserSaysATypedFolderIsMissingAndStaysOpen) {
    if (underWine()) GTEST_SKIP() << "Wine's browser never checks a typed path";
    目标编辑框.setText(textOf(base));
    const std::wstring typed = runtime::toWide(textOf(base / "missing"));
    bool told = false;
    withDialog(目标选择按钮, [&](HWND d) {
        HWND edit = childOfClass(d, L"Edit");
        ASSERT_NE(edit, nullptr);
        typeInto(edit, typed);
        PostMessageW(d, WM_COMMAND, IDOK, 0);
        if (HWND box = waitForDialog(d)) {
            told = true;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        Sleep(300);
        EXPECT_TRUE(IsWindowVisible(d)) << "the browser closed on a missing folder";
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(told);
    EXPECT_EQ(目标编辑框.text(), "");  // cancelled
}

TEST_F(Win32DialogsTest, SaveDialogOffersTheFieldsNameAndEndsATypedNameInTxt) {
    结果存放框.setText(textOf(base / "gone" / "out.txt"));
    std::wstring folder(MAX_PATH, L'\0'), name(MAX_PATH, L'\0');
    withDialog(结果存放按钮, [&](HWND d) {
        SendMessageW(d, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder.data()));
        SendMessageW(d, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(name.data()));
        SendMessageW(d, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L"结果"));
        SendMessageW(d, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(L"结果"));
        PostMessageW(d, WM_COMMAND, IDOK, 0);
    });
    folder.resize(wcslen(folder.c_str()));
    name.resize(wcslen(name.c_str()));
    EXPECT_EQ(runtime::fromWide(folder), textOf(base));
    EXPECT_EQ(runtime::fromWide(name), "out.txt");
    EXPECT_EQ(结果存放框.text(), textOf(base / testing_support::u8path("结果.txt")));

    // A cancel leaves the field as it stands.
    withDialog(结果存放按钮, [](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(结果存放框.text(), textOf(base / testing_support::u8path("结果.txt")));
}

// A name typed without an extension is the filter's .txt file: when that file is there, the
// dialog asks before it is replaced (否 keeps the dialog open), as it does for a typed
// "结果.txt".
TEST_F(Win32DialogsTest, SaveDialogAsksBeforeATypedNameReplacesItsTxtFile) {
    testing_support::writeFile(base / testing_support::u8path("结果.txt"), "an older result");
    结果存放框.setText(textOf(base / "out.txt"));
    struct Case {
        const char* what;
        int answer;  // to the question
        bool chosen;
    } cases[] = {{"是", IDYES, true}, {"否", IDNO, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false, stayed = false;
        withDialog(结果存放按钮, [&](HWND d) {
            SendMessageW(d, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L"结果"));
            SendMessageW(d, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(L"结果"));
            PostMessageW(d, WM_COMMAND, IDOK, 0);
            if (HWND question = waitForDialog(d)) {
                asked = GetDlgItem(question, IDYES) && GetDlgItem(question, IDNO);
                PostMessageW(question, WM_COMMAND, MAKEWPARAM(c.answer, BN_CLICKED), 0);
            }
            if (c.chosen) return;
            Sleep(300);
            stayed = IsWindowVisible(d);
            PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_TRUE(asked) << "no question before the file was replaced";
        EXPECT_EQ(stayed, !c.chosen);
        EXPECT_EQ(结果存放框.text(),
                  textOf(c.chosen ? base / testing_support::u8path("结果.txt") : base / "out.txt"));
        结果存放框.setText(textOf(base / "out.txt"));
    }
}

}  // namespace
