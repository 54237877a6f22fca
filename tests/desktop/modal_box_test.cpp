// Message boxes, keyboard focus and a second copy on the real Qt window: a worker's box is
// modal to the main window (which takes no input meanwhile), the focus starts on the first
// control of the Tab order and comes back after every box and dialog, and the copy that holds
// the folder comes forward, restored, when another one asks.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <thread>
#include <vector>

#include "runtime/event_pump.h"
#include "runtime/files.h"
#include "runtime/system/threads.h"
#include "runtime/test_hook.h"
#include "tests/desktop/desktop_helpers.h"
#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace desktop_tests {

using namespace engine;
using namespace ui;

namespace {

void workerBox() {
    runtime::messageBox(texts().doneDots, runtime::kOkNoIcon, texts().titleCompare);
}

// The modal box or dialog that comes up, the window's events delivered meanwhile; nullptr
// when none comes.
QWidget* waitForModal() {
    for (int tries = 0; tries < 400; ++tries) {  // a guard against a hang, not a measurement
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) return w;
        QTest::qWait(20);
    }
    return nullptr;
}

class ModalBoxTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        runtime::setTestHook(nullptr);
    }
};

TEST_F(ModalBoxTest, FocusStartsOnTheFirstControlOfTheTabOrderWithItsFrameDrawn) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(focusName(), "单选框1");
    // The style draws the focus frame only once this is set (otherwise at the first Tab).
    EXPECT_TRUE(main->testAttribute(Qt::WA_KeyboardFocusChange));
}

TEST_F(ModalBoxTest, WorkerBoxIsModalToTheWindowAndGivesTheFocusBack) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    widgetOf(目标编辑框)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusName(), "目标编辑框");
    ASSERT_TRUE(runtime::startThread(workerBox));
    auto* box = qobject_cast<QMessageBox*>(waitForModal());
    ASSERT_NE(box, nullptr) << "no modal box came up";
    EXPECT_EQ(box->parentWidget(), main);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowHandle()->transientParent(), main->windowHandle());
    // A click on the window does nothing while the box is up (sent to the window as the
    // display sends it: a click given to the widget itself would pass by the toolkit's check).
    QWidget* mode2 = widgetOf(单选框2);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                      mode2->mapTo(main, mode2->rect().center()));
    runtime::pumpEvents(50);
    EXPECT_EQ(单选框1.checkState(), 1) << "the window took a click under its box";
    EXPECT_TRUE(box->isVisible());

    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(runtime::waitForWorkers(10000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(focusName(), "目标编辑框") << "the focus did not come back";
}

// The UI thread's own box gives the focus back as well (shown directly: a click on a button
// would give that button the focus first). The file dialog's case is with Qt's dialogs.
TEST_F(ModalBoxTest, FocusComesBackAfterTheUiThreadsBox) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    widgetOf(结果存放框)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusName(), "结果存放框");
    bool seen = false;
    QTimer::singleShot(0, main, [&seen] {
        auto* d = qobject_cast<QDialog*>(waitForModal());
        seen = d != nullptr;
        if (d) d->done(QDialog::Rejected);
    });
    runtime::messageBox(texts().aboutText, runtime::kOkNoIcon, texts().aboutTitle);
    EXPECT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(focusName(), "结果存放框");
}

TEST_F(ModalBoxTest, DisablingTheFocusedControlPassesTheFocusOn) {
    ASSERT_NE(activeMainWindow(), nullptr);
    widgetOf(快照1按钮)->setFocus(Qt::TabFocusReason);
    disableInputs();
    EXPECT_EQ(focusName(), "按钮2");
}

// What a second copy does, from a thread of its own while this one runs the window: the answer
// comes once the window has come forward.
bool raiseFromASecondCopy(const runtime::Text& folder) {
    std::atomic<bool> done{false}, raised{false};
    std::thread second([&] {
        raised = runtime::raiseFolderHolder(folder) == runtime::RaiseAnswer::Raised;
        done = true;
    });
    for (int tries = 0; tries < 400 && !done; ++tries)  // a guard against a hang
        QTest::qWait(10);
    second.join();
    return raised;
}

TEST_F(ModalBoxTest, SecondCopyBringsTheFirstForwardRestored) {
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    testing_support::TempDir folder, other;
    ASSERT_TRUE(runtime::claimFolder(folder.text()));
    // A copy on another folder is not this one's business.
    main->showMinimized();
    EXPECT_FALSE(raiseFromASecondCopy(other.text()));
    QTest::qWait(100);
    EXPECT_TRUE(main->isMinimized());

    EXPECT_TRUE(raiseFromASecondCopy(folder.text()));
    for (int tries = 0; tries < 200 && main->isMinimized(); ++tries)  // a guard against a hang
        QTest::qWait(20);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));

    // A copy whose window is not shown cannot be brought forward: the second one says so.
    main->hide();
    EXPECT_FALSE(raiseFromASecondCopy(folder.text()));
    main->show();
}

namespace {

namespace fs = std::filesystem;

// Another user who knows the folder: a child that has become nobody, takes the folder's lock
// names of this user (listening, so a connection gets through, or only bound), flocks the
// folder, and reports on the pipe every byte a connection brings it. Ends when `stop` closes.
struct Squatter {
    pid_t pid = -1;
    int bytes = -1;      // read end: what reached the squatter
    int stop = -1;       // write end: closed, the squatter ends
    int failedWith = 0;  // the squatter's exit code, when it could not take the names
    Squatter(const fs::path& folder, bool listens) {
        int report[2], hold[2], ready[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0 || ::pipe(ready) != 0) return;
        const uid_t uid = ::getuid();
        pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            ::close(ready[0]);
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(90);
            struct stat st;
            if (::stat(folder.c_str(), &st) != 0) _exit(91);
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (dir >= 0) (void)::flock(dir, LOCK_EX | LOCK_NB);
            std::vector<int> held;
            for (int n = 0; n < 2; ++n) {
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                const int len = std::snprintf(
                    a.sun_path + 1, sizeof a.sun_path - 1,
                    n == 0 ? "tobrik-compare.%u.%llx.%llx" : "tobrik-compare.%u.%llx.%llx.%d",
                    static_cast<unsigned>(uid), static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino), n);
                const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&a),
                           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len)) != 0)
                    _exit(92);
                if (listens && ::listen(fd, 8) != 0) _exit(93);
                held.push_back(fd);
            }
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                fd_set in;
                FD_ZERO(&in);
                FD_SET(hold[0], &in);
                for (int fd : held)
                    FD_SET(fd, &in);
                if (::select(FD_SETSIZE, &in, nullptr, nullptr, nullptr) < 0) _exit(94);
                if (FD_ISSET(hold[0], &in)) _exit(0);
                for (int fd : held) {
                    if (!FD_ISSET(fd, &in)) continue;
                    const int c = ::accept(fd, nullptr, nullptr);
                    char byte;
                    if (c >= 0 && ::recv(c, &byte, 1, 0) == 1) (void)!::write(report[1], "x", 1);
                    if (c >= 0) ::close(c);
                }
            }
        }
        ::close(report[1]);
        ::close(hold[0]);
        ::close(ready[1]);
        char r;
        ssize_t got;
        while ((got = ::read(ready[0], &r, 1)) < 0 && errno == EINTR) {
        }
        if (got != 1) {
            int st = 0;
            ::waitpid(pid, &st, 0);
            failedWith = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            pid = -1;
        }
        ::close(ready[0]);
        bytes = report[0];
        stop = hold[1];
        ::fcntl(bytes, F_SETFL, O_NONBLOCK);
    }
    ~Squatter() {
        ::close(stop);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        ::close(bytes);
    }
    bool received() const {
        char b;
        return ::read(bytes, &b, 1) == 1;
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;
};

}  // namespace

// Another user who took the lock's names first (and flocked the folder, which the lock once
// was) keeps nobody from starting and hears none of the requests: this user's copy takes a
// name of its own, a second copy of this user is still refused, and its request raises the
// first window, not the squatter.
TEST_F(ModalBoxTest, AnotherUserCanNeitherHoldTheLockNorHearTheRequest) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    QWidget* main = activeMainWindow();
    ASSERT_NE(main, nullptr);
    // Both folders live to the end: a claim lasts as long as the process, and a folder made
    // after one was removed may get its identity.
    testing_support::TempDir folders[2];
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "the squatter listens" : "the squatter only binds");
        const testing_support::TempDir& folder = folders[listens ? 0 : 1];
        fs::permissions(folder.path(), fs::perms(0755));
        Squatter squatter(folder.path(), listens);
        ASSERT_GT(squatter.pid, 0) << "the squatter ended with " << squatter.failedWith;
        ASSERT_TRUE(runtime::claimFolder(folder.text()));
        // A second copy of this user's: refused.
        const pid_t second = ::fork();
        if (second == 0) _exit(runtime::claimFolder(folder.text()) ? 1 : 0);
        int status = 0;
        ASSERT_EQ(::waitpid(second, &status, 0), second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second copy ran";

        main->showMinimized();
        EXPECT_TRUE(raiseFromASecondCopy(folder.text()));
        for (int tries = 0; tries < 200 && main->isMinimized(); ++tries)  // a guard, no measure
            QTest::qWait(20);
        EXPECT_FALSE(main->isMinimized());
        EXPECT_FALSE(squatter.received()) << "another user heard the request";
    }
}

}  // namespace
}  // namespace desktop_tests
