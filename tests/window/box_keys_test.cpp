// Real message boxes (no test hook) answered from the keyboard, with key events delivered to
// the box's window as the X server delivers them. A key whose release went to a box that had
// already closed stays down and repeats into the next box: that box must not take the
// repeats for an answer. A box answers a key that went down and came up while it was shown.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "runtime/event_pump.h"
#include "runtime/system/threads.h"
#include "runtime/window.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

struct Key {
    int code;
    bool press;
    bool repeat;
};

QString textOf(int code) {
    switch (code) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        case Qt::Key_Space:
            return QStringLiteral(" ");
        case Qt::Key_Escape:
            return QString(QChar(0x1B));
        case Qt::Key_A:
            return QStringLiteral("a");
        case Qt::Key_Tab:
            return QStringLiteral("\t");
        default:
            return QString();
    }
}

QMessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

void send(QMessageBox* box, const std::vector<Key>& keys) {
    for (const Key& k : keys)
        QTest::simulateEvent(box->windowHandle(), k.press, k.code, Qt::NoModifier, textOf(k.code),
                             k.repeat);
}

struct KeyCase {
    const char* name;
    std::vector<Key> keys;
    bool answers;
};

const std::vector<KeyCase>& keyCases() {
    static const std::vector<KeyCase> cases = {
        {"repeats of a key held since before the box",
         {{Qt::Key_Return, false, true},
          {Qt::Key_Return, true, true},
          {Qt::Key_Return, false, true},
          {Qt::Key_Return, true, true}},
         false},
        {"the release of a key pressed before the box", {{Qt::Key_Return, false, false}}, false},
        {"a press whose release has not come", {{Qt::Key_Return, true, false}}, false},
        {"another key", {{Qt::Key_A, true, false}, {Qt::Key_A, false, false}}, false},
        {"Return", {{Qt::Key_Return, true, false}, {Qt::Key_Return, false, false}}, true},
        {"Enter", {{Qt::Key_Enter, true, false}, {Qt::Key_Enter, false, false}}, true},
        {"Space", {{Qt::Key_Space, true, false}, {Qt::Key_Space, false, false}}, true},
        {"Escape", {{Qt::Key_Escape, true, false}, {Qt::Key_Escape, false, false}}, true},
        {"Return held in the box, then released",
         {{Qt::Key_Return, true, false},
          {Qt::Key_Return, false, true},
          {Qt::Key_Return, true, true},
          {Qt::Key_Return, false, false}},
         true},
    };
    return cases;
}

class WindowBoxKeysTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        runtime::setTestHook(nullptr);  // real boxes
    }
    void TearDown() override {
        // Whatever a failed case left open goes, so that the worker ends.
        for (QMessageBox* b = shownBox(); b; b = shownBox())
            b->done(QMessageBox::Ok);
        WindowTest::TearDown();
    }
    // Delivers events until done holds (a worker's call reaches the UI thread when it comes).
    static bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            runtime::pumpEvents(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

std::atomic<int> gAnswered{0};

void twoBoxes() {
    runtime::messageBox(gb("一"), runtime::kOkNoIcon, gb("Tobrik文件对比工具"));
    gAnswered.fetch_add(1);
    runtime::messageBox(gb("二"), runtime::kOkNoIcon, gb("Tobrik文件对比工具"));
    gAnswered.fetch_add(1);
}

// A worker's first box is answered with Return; the key then stays down at the server, whose
// repeats reach the second box. It stays until a key goes down and up in it.
TEST_F(WindowBoxKeysTest, NextWorkerBoxIgnoresTheRepeatsOfAKeyThatAnsweredTheLastOne) {
    gAnswered = 0;
    ASSERT_TRUE(runtime::startThread(twoBoxes));
    ASSERT_TRUE(pumpUntil([] { return shownBox() != nullptr; }));
    send(shownBox(), {{Qt::Key_Return, true, false}, {Qt::Key_Return, false, false}});
    ASSERT_TRUE(pumpUntil([] { return gAnswered.load() == 1 && shownBox() != nullptr; }));
    QMessageBox* second = shownBox();
    ASSERT_EQ(second->text(), QStringLiteral("二"));
    send(second, keyCases()[0].keys);
    runtime::pumpEvents(50);
    EXPECT_EQ(gAnswered.load(), 1);
    EXPECT_EQ(shownBox(), second);
    send(second, {{Qt::Key_Return, true, false}, {Qt::Key_Return, false, false}});
    EXPECT_TRUE(waitJob());
    EXPECT_EQ(gAnswered.load(), 2);
}

std::atomic<int> gBoxReturned{0};
void oneBox() {
    runtime::messageBox(gb("框"), runtime::kOkNoIcon, gb("Tobrik文件对比工具"));
    gBoxReturned.fetch_add(1);
}

TEST_F(WindowBoxKeysTest, WorkerBoxAnswersOnlyAKeyPressedAndReleasedInIt) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        gBoxReturned = 0;
        ASSERT_TRUE(runtime::startThread(oneBox));
        ASSERT_TRUE(pumpUntil([] { return shownBox() != nullptr; }));
        send(shownBox(), c.keys);
        runtime::pumpEvents(20);
        EXPECT_EQ(shownBox() == nullptr, c.answers);
        if (QMessageBox* b = shownBox()) {
            EXPECT_EQ(gBoxReturned.load(), 0);  // the worker still waits for its answer
            b->done(QMessageBox::Ok);
        }
        ASSERT_TRUE(waitJob());
        EXPECT_EQ(gBoxReturned.load(), 1);
    }
}

// The boxes of the UI thread are modal: the keys are sent from inside their event loop.
TEST_F(WindowBoxKeysTest, ModalBoxAnswersOnlyAKeyPressedAndReleasedInIt) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = shownBox();
            if (!box) return;
            send(box, c.keys);
            QCoreApplication::processEvents();
            answered = !box->isVisible();
            if (!answered) box->done(QMessageBox::Ok);
        });
        runtime::messageBox(gb("框"), runtime::kOkNoIcon, gb("Tobrik文件对比工具"));
        EXPECT_EQ(answered, c.answers);
    }
}

// The question, from the keyboard: Return, Enter, Space and Esc answer 否, the default; Tab
// takes the focus to 是, which Return then answers; Tab once more goes back to 否.
TEST_F(WindowBoxKeysTest, QuestionAnswersNoUnlessTheFocusIsOnYes) {
    const Key tab{Qt::Key_Tab, true, false}, tabUp{Qt::Key_Tab, false, false};
    const Key ret{Qt::Key_Return, true, false}, retUp{Qt::Key_Return, false, false};
    const struct {
        const char* name;
        std::vector<Key> keys;
        int answer;
    } cases[] = {
        {"Return", {ret, retUp}, runtime::kAnswerNo},
        {"Enter",
         {{Qt::Key_Enter, true, false}, {Qt::Key_Enter, false, false}},
         runtime::kAnswerNo},
        {"Space",
         {{Qt::Key_Space, true, false}, {Qt::Key_Space, false, false}},
         runtime::kAnswerNo},
        {"Escape",
         {{Qt::Key_Escape, true, false}, {Qt::Key_Escape, false, false}},
         runtime::kAnswerNo},
        {"Tab, then Return", {tab, tabUp, ret, retUp}, runtime::kAnswerYes},
        {"Tab twice, then Return", {tab, tabUp, tab, tabUp, ret, retUp}, runtime::kAnswerNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = shownBox();
            if (!box) return;
            EXPECT_EQ(box->buttons().size(), 2);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                      box->button(QMessageBox::No));
            send(box, c.keys);
            QCoreApplication::processEvents();
            answered = !box->isVisible();
            if (!answered) box->done(QMessageBox::No);
        });
        const int answer =
            runtime::messageBox(gb("问题"), runtime::kYesNoDefaultNo, gb("Tobrik文件对比工具"));
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace
}  // namespace window_tests
