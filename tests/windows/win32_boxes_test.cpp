// Message boxes, keyboard focus and a second copy on the real Win32 window under Wine: a box
// from a worker is owned by the main window and stays in front of it, the window takes no
// input meanwhile, the question answers 否 to Enter, the focus starts on the first control and
// comes back after every box, and the copy that holds the folder comes forward, restored, when
// another one asks.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/event_pump.h"
#include "runtime/files.h"
#include "runtime/system/threads.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/test_hook.h"
#include "tests/support/window_fixture.h"
#include "tests/windows/win32_window_probe.h"
#include "ui/main_window.h"
#include "ui/texts.h"

using namespace engine;
using namespace ui;
using namespace win32_probe;

namespace {

// The box that comes up, the window's events delivered meanwhile (a worker's box talks to its
// owner); nullptr when none comes.
HWND waitForBox() {
    for (int tries = 0; tries < 400; ++tries) {  // a guard against a hang, not a measurement
        if (HWND box = shownDialog()) {
            runtime::pumpEvents(200);  // lets it finish its own start
            return box;
        }
        runtime::pumpEvents(50);
    }
    return nullptr;
}

// Whether `upper` lies above `lower` in the screen's z-order.
bool above(HWND upper, HWND lower) {
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == upper) return true;
        if (h == lower) return false;
    }
    return false;
}

// A left click at a point of the window's client area, as the mouse gives it.
void clickAt(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    runtime::pumpEvents(300);
}

std::atomic<int> gWorkerAnswer{0};

void workerBox() {
    gWorkerAnswer = runtime::messageBox(texts().doneDots, runtime::kOkNoIcon, texts().titleCompare);
}

// The text of a box's button, "" when it has none of that id.
std::wstring buttonText(HWND box, int id) {
    HWND b = GetDlgItem(box, id);
    if (!b) return std::wstring();
    wchar_t text[64] = {};
    GetWindowTextW(b, text, 64);
    return text;
}

class Win32BoxesTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        runtime::setTestHook(nullptr);
        runtime::pumpEvents(200);
    }
};

TEST_F(Win32BoxesTest, FocusStartsOnTheFirstControlWithItsRectangleShown) {
    ASSERT_NE(mainHwnd(), nullptr);
    EXPECT_EQ(GetFocus(), controlHwnd(单选框1));
    EXPECT_EQ(GetFocus(), GetNextDlgTabItem(mainHwnd(), nullptr, FALSE));
    const LRESULT ui = SendMessageW(mainHwnd(), WM_QUERYUISTATE, 0, 0);
    EXPECT_EQ(ui & UISF_HIDEFOCUS, 0) << "the focus rectangle is hidden";
}

TEST_F(Win32BoxesTest, WorkerBoxIsOwnedStaysInFrontAndGivesTheFocusBack) {
    SetFocus(controlHwnd(目标编辑框));
    ASSERT_EQ(GetFocus(), controlHwnd(目标编辑框));
    ASSERT_TRUE(runtime::startThread(workerBox));
    HWND box = waitForBox();
    ASSERT_NE(box, nullptr) << "no box came up";
    EXPECT_EQ(GetWindow(box, GW_OWNER), mainHwnd());
    EXPECT_FALSE(IsWindowEnabled(mainHwnd())) << "the window takes input under its box";
    EXPECT_EQ(GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_TRUE(above(box, mainHwnd()));

    // A click on the window, clear of the box: the box stays in front, the click does nothing.
    RECT b;
    GetWindowRect(box, &b);
    RECT m;
    GetWindowRect(mainHwnd(), &m);
    const int y = b.top - m.top > 40 ? 5 : 230;
    clickAt(mainHwnd(), 100, y);  // 模式二 on the top row, or the lower part of the window
    EXPECT_TRUE(above(box, mainHwnd())) << "the box went behind the window";
    EXPECT_EQ(单选框1.checkState(), 1);
    EXPECT_TRUE(IsWindowVisible(box));

    gWorkerAnswer = 0;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(runtime::waitForWorkers(10000));
    runtime::pumpEvents(200);
    EXPECT_EQ(gWorkerAnswer, runtime::kAnswerOk);
    EXPECT_TRUE(IsWindowEnabled(mainHwnd()));
    EXPECT_EQ(GetFocus(), controlHwnd(目标编辑框)) << "the focus did not come back";
}

// A box of the UI thread and the file dialog give the focus back as well (shown directly: a
// click on a button would give that button the focus first).
TEST_F(Win32BoxesTest, FocusComesBackAfterTheUiThreadsBoxAndTheFileDialog) {
    for (bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "file dialog" : "box");
        SetFocus(controlHwnd(结果存放框));
        ASSERT_EQ(GetFocus(), controlHwnd(结果存放框));
        std::thread answer([] {
            HWND d = nullptr;
            for (int tries = 0; tries < 400 && !d; ++tries) {  // a guard against a hang
                d = shownDialog();
                Sleep(50);
            }
            EXPECT_NE(d, nullptr) << "no box or dialog came up";
            if (!d) return;
            EXPECT_EQ(GetWindow(d, GW_OWNER), mainHwnd());
            Sleep(300);
            PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
        if (dialog)
            runtime::showFileDialog(通用对话框1);
        else
            runtime::messageBox(texts().aboutText, runtime::kOkNoIcon, texts().aboutTitle);
        answer.join();
        runtime::pumpEvents(200);
        EXPECT_EQ(GetFocus(), controlHwnd(结果存放框));
    }
}

// The one question has 是 and 否 and nothing else, the focus and the default on 否: Enter
// answers 否. The answer is the button chosen.
TEST_F(Win32BoxesTest, QuestionOffersYesAndNoAndEnterAnswersNo) {
    struct Case {
        const char* what;
        int click;  // 0: Enter on the focused button
        int answer;
    } cases[] = {
        {"Enter", 0, runtime::kAnswerNo},
        {"是 clicked", IDYES, runtime::kAnswerYes},
        {"否 clicked", IDNO, runtime::kAnswerNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring yes, no, ok, cancel;
        int focused = 0, defaultId = 0;
        std::thread user([&] {
            HWND d = nullptr;
            for (int tries = 0; tries < 400 && !d; ++tries) {  // a guard against a hang
                d = shownDialog();
                Sleep(50);
            }
            EXPECT_NE(d, nullptr) << "no box came up";
            if (!d) return;
            Sleep(300);  // lets it finish its own start
            yes = buttonText(d, IDYES);
            no = buttonText(d, IDNO);
            ok = buttonText(d, IDOK);
            cancel = buttonText(d, IDCANCEL);
            GUITHREADINFO gui{};
            gui.cbSize = sizeof gui;
            HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(d, nullptr), &gui)
                             ? gui.hwndFocus
                             : nullptr;
            focused = focus ? GetDlgCtrlID(focus) : 0;
            // The default as it is drawn: the one button with the heavy border.
            for (const int id : {IDYES, IDNO})
                if (HWND b = GetDlgItem(d, id);
                    b && (GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    defaultId = defaultId ? -1 : id;
            if (c.click == 0) {
                // The key as the box's thread receives it at its focused control.
                HWND to = focus ? focus : d;
                PostMessageW(to, WM_KEYDOWN, VK_RETURN, 1);
                PostMessageW(to, WM_KEYUP, VK_RETURN, 1 | (3u << 30));
            } else {
                PostMessageW(d, WM_COMMAND, MAKEWPARAM(c.click, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(d, c.click)));
            }
        });
        const int answer =
            runtime::messageBox(texts().aboutText, runtime::kYesNoDefaultNo, texts().titleCompare);
        user.join();
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(yes.find(L'是'), std::wstring::npos) << "是: " << runtime::fromWide(yes);
        EXPECT_NE(no.find(L'否'), std::wstring::npos) << "否: " << runtime::fromWide(no);
        EXPECT_EQ(ok, L"");
        EXPECT_EQ(cancel, L"");
        EXPECT_EQ(focused, IDNO);
        EXPECT_EQ(defaultId, IDNO);
    }
}

// The focused control is disabled (a job locks the inputs): the focus goes on the way Tab does
// to the next control that takes it, as on Linux, and not to nowhere.
TEST_F(Win32BoxesTest, DisablingTheFocusedControlPassesTheFocusOn) {
    SetFocus(controlHwnd(快照1按钮));
    disableInputs();
    EXPECT_EQ(GetFocus(), controlHwnd(按钮2));
}

TEST_F(Win32BoxesTest, SecondCopyBringsTheFirstForwardRestored) {
    testing_support::TempDir folder;
    ASSERT_TRUE(runtime::claimFolder(folder.text()));
    ShowWindow(mainHwnd(), SW_MINIMIZE);
    runtime::pumpEvents(200);
    ASSERT_TRUE(IsIconic(mainHwnd()));
    // What a second copy does, from a thread of its own while this one runs the window.
    std::atomic<bool> done{false}, raised{false};
    std::thread second([&] {
        raised = runtime::raiseFolderHolder(folder.text()) == runtime::RaiseAnswer::Raised;
        done = true;
    });
    for (int tries = 0; tries < 200 && !done; ++tries)  // a guard against a hang
        runtime::pumpEvents(50);
    second.join();
    runtime::pumpEvents(200);
    EXPECT_TRUE(raised) << "the first copy did not say it came forward";
    EXPECT_FALSE(IsIconic(mainHwnd())) << "still minimised";
    EXPECT_EQ(GetForegroundWindow(), mainHwnd());

    // A copy on another folder is not this one's business.
    testing_support::TempDir other;
    ShowWindow(mainHwnd(), SW_MINIMIZE);
    runtime::pumpEvents(200);
    EXPECT_EQ(runtime::raiseFolderHolder(other.text()), runtime::RaiseAnswer::NoAnswer);
    runtime::pumpEvents(200);
    EXPECT_TRUE(IsIconic(mainHwnd()));
}

}  // namespace
