// A job shows that it works: held part way, the window's title tells the files read so far and
// the pointer is busy; at the job's end, before its last message, the window is its own again.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/progress.h"
#include "runtime/event_pump.h"
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

// Holds every thread that tells the count once it has reached the mark, until the test moves
// the mark on (or the window closes): the count then stands still while the test looks.
class Hold {
public:
    static void at(std::uint64_t mark) {
        std::lock_guard lock(mutex_);
        mark_ = mark;
        reached_ = 0;
        cv_.notify_all();
    }
    static void off() { at(std::numeric_limits<std::uint64_t>::max()); }
    static std::uint64_t reached() {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    static void hook(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        while (count >= mark_ && !runtime::stopRequested()) {
            if (count > reached_) reached_ = count;
            cv_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

private:
    static inline std::mutex mutex_;
    static inline std::condition_variable cv_;
    static inline std::uint64_t mark_ = std::numeric_limits<std::uint64_t>::max();
    static inline std::uint64_t reached_ = 0;
};

// Delivers events until done holds; false when it does not within a long while.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        runtime::pumpEvents(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

const Text& ownTitle() {
    static const Text t = gb("Tobrik文件夹比较工具 V1.0");
    return t;
}

class WindowProgressTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // 1,000 files in the root (a flat pass), 234 more below it (a deep one).
        for (int i = 0; i < 1000; ++i)
            writeFile(tree / ("f" + std::to_string(i)), "");
        for (int i = 0; i < 234; ++i)
            writeFile(tree / "sub" / ("g" + std::to_string(i)), "");
        Hold::off();
        setFilesReadHook(Hold::hook);
        // What the window shows the moment the job's last message comes up.
        hook.onMessage([this](const auto&) {
            std::lock_guard lock(atMessageMutex_);
            titleAtMessage_ = mainWindowControl.text();
            busyAtMessage_ = runtime::busyPointerShown();
        });
    }
    void TearDown() override {
        Hold::off();
        JobTest::TearDown();
        setFilesReadHook(nullptr);
    }
    // Waits until the held job has counted `files` and the title shows `shown`.
    void expectHeldAt(std::uint64_t files, const char* shown) {
        ASSERT_TRUE(pumpUntil([] { return Hold::reached() > 0; })) << "the job never got there";
        EXPECT_EQ(filesRead(), files);
        const Text title =
            gb(std::string("已读取 ") + shown + " 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1.0");
        EXPECT_TRUE(pumpUntil([&] { return mainWindowControl.text() == title; }))
            << hex(mainWindowControl.text());
        EXPECT_TRUE(runtime::busyPointerShown());
        // The inputs stay locked under the busy pointer; About stays usable.
        EXPECT_EQ(enabledInputs(), only({按钮2}));
    }
    // The mode and its fields for the next job; the layouts enable what the last job left locked.
    void prepareJob(bool twoFolders, bool subfolders) {
        if (twoFolders)
            applyTwoFolderLayout();
        else
            applySnapshotLayout();
        结果存放框.setEnabled(true);
        选择框1.setCheckState(subfolders ? 1 : 0);
        fillFields(tree, resultPath);
        目标编辑框1.setText(textOf(tree));
    }
    void expectOwnWindowAtMessage() {
        std::lock_guard lock(atMessageMutex_);
        EXPECT_EQ(titleAtMessage_, ownTitle()) << "the title when the message came up";
        EXPECT_FALSE(busyAtMessage_) << "the pointer when the message came up";
    }
    void expectOwnWindow() {
        EXPECT_EQ(mainWindowControl.text(), ownTitle());
        EXPECT_FALSE(runtime::busyPointerShown());
    }

    std::mutex atMessageMutex_;
    Text titleAtMessage_;
    bool busyAtMessage_ = true;
};

struct HeldCase {
    const char* name;
    bool twoFolders, subfolders;
    std::uint64_t firstMark;
    const char* firstShown;
    std::uint64_t secondMark;  // pass B of a two-folder job: the count goes on from pass A
    const char* secondShown;
    const char* done;  // the job's last message
};

TEST_F(WindowProgressTest, TitleCountsTheFilesReadWhileTheJobRuns) {
    const HeldCase cases[] = {
        {"snapshot, deep", false, true, 1234, "1,234", 0, nullptr, "已完成..."},
        {"snapshot, flat", false, false, 1000, "1,000", 0, nullptr, "已完成！"},
        {"two folders, deep", true, true, 1234, "1,234", 2468, "2,468", "已完成！"},
        {"two folders, flat", true, false, 1000, "1,000", 2000, "2,000", "已完成！"},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        prepareJob(c.twoFolders, c.subfolders);
        expectOwnWindow();
        hook.clear();

        Hold::at(c.firstMark);
        (c.twoFolders ? 按钮1 : 快照1按钮).click();
        expectHeldAt(c.firstMark, c.firstShown);
        if (c.secondShown) {
            Hold::at(c.secondMark);
            expectHeldAt(c.secondMark, c.secondShown);
        }
        Hold::off();
        ASSERT_TRUE(waitJob());

        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb(c.done));
        expectOwnWindowAtMessage();
        expectOwnWindow();
    }
}

// A job that fails gives the window back before it says so.
TEST_F(WindowProgressTest, FailedJobGivesTheWindowBackBeforeItsMessage) {
    for (bool twoFolders : {false, true}) {
        SCOPED_TRACE(twoFolders ? "two folders" : "snapshot");
        if (twoFolders)
            applyTwoFolderLayout();
        else
            applySnapshotLayout();
        结果存放框.setEnabled(true);
        fillFields(tree, resultPath);
        目标编辑框1.setText(textOf(tree));
        fs::create_directory(snapshotFile(1));  // in the way of snapshot 1
        hook.clear();
        Hold::at(1);
        (twoFolders ? 按钮1 : 快照1按钮).click();
        ASSERT_TRUE(pumpUntil([] { return Hold::reached() > 0; }));
        EXPECT_TRUE(runtime::busyPointerShown());
        Hold::off();
        ASSERT_TRUE(waitJob());
        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb("写出快照文件失败！"));
        expectOwnWindowAtMessage();
        expectOwnWindow();
        fs::remove_all(snapshotFile(1));
    }
}

// Esc part way through a job stops it: the job's files go (and no result is written), the files
// of an earlier pass stay, nothing says "已完成", the inputs come back and the focus goes to
// the button that started the job. The next job runs whole.
struct CancelCase {
    const char* name;
    bool twoFolders, subfolders;
    std::uint64_t mark;  // where Esc comes: in pass A, or in pass B of a two-folder job
};

TEST_F(WindowProgressTest, EscCancelsTheRunningJob) {
    const CancelCase cases[] = {
        {"snapshot, deep", false, true, 1234},
        {"snapshot, flat", false, false, 1000},
        {"two folders, deep, pass A", true, true, 1234},
        {"two folders, deep, pass B", true, true, 2468},
        {"two folders, flat, pass B", true, false, 2000},
    };
    const std::string earlierResult = "written by the user\r\n";
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        prepareJob(c.twoFolders, c.subfolders);
        writeFile(resultPath, earlierResult);
        workState.resultAsked = 结果存放框.text();  // the user has allowed its replacement
        hook.clear();

        const Control button = c.twoFolders ? 按钮1 : 快照1按钮;
        Hold::at(c.mark);
        button.click();
        ASSERT_TRUE(pumpUntil([] { return Hold::reached() > 0; })) << "the job never got there";
        runtime::pressEscape();
        Hold::off();
        ASSERT_TRUE(waitJob());
        runtime::pumpEvents(50);

        EXPECT_TRUE(hook.messages().empty()) << "a cancelled job said something";
        for (int n : {1, 2, 3})
            EXPECT_FALSE(fs::exists(snapshotFile(n))) << "quorvel" << n << ".ini";
        EXPECT_EQ(readFile(resultPath), earlierResult) << "the result file was touched";
        EXPECT_TRUE(hook.commandLines().empty());
        expectOwnWindow();
        EXPECT_EQ(enabledInputs(),
                  c.twoFolders ? only({目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2,
                                       目标编辑框, 结果存放框, 目标编辑框1, 按钮1, 选择框1, 按钮2})
                               : only({目标选择按钮, 结果存放按钮, 快照1按钮, 快照2按钮, 对比按钮,
                                       单选框1, 单选框2, 目标编辑框, 选择框1, 结果存放框, 按钮2}));
        EXPECT_TRUE(button.focused()) << "the focus is not on the job's button";

        // Nothing of the cancel is left over: the same job again runs to its end.
        button.click();
        ASSERT_TRUE(waitJob());
        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text,
                  gb(c.twoFolders || !c.subfolders ? "已完成！" : "已完成..."));
        EXPECT_TRUE(fs::exists(snapshotFile(1)));
        EXPECT_TRUE(button.focused()) << "after the job's box";
        for (int n : {1, 2, 3})
            fs::remove(snapshotFile(n));
        workState.origin1 = workState.origin2 = SnapshotOrigin{};
    }
}

// Snapshot 2 cancelled: snapshot 1 and its index stay as the first pass wrote them, and the
// comparison, with no snapshot 2 to pair, says so instead of reporting.
TEST_F(WindowProgressTest, CancelledSecondSnapshotKeepsTheFirst) {
    fillFields(tree, resultPath);
    快照1按钮.click();
    ASSERT_TRUE(waitJob());
    const std::string q1 = readFile(snapshotFile(1)), q3 = readFile(snapshotFile(3));
    ASSERT_FALSE(q1.empty());
    hook.clear();

    Hold::at(1000);
    快照2按钮.click();
    ASSERT_TRUE(pumpUntil([] { return Hold::reached() > 0; }));
    runtime::pressEscape();
    Hold::off();
    ASSERT_TRUE(waitJob());
    runtime::pumpEvents(50);
    EXPECT_TRUE(hook.messages().empty());
    EXPECT_EQ(readFile(snapshotFile(1)), q1);
    EXPECT_EQ(readFile(snapshotFile(3)), q3);
    EXPECT_FALSE(fs::exists(snapshotFile(2)));
    EXPECT_TRUE(快照2按钮.focused());

    对比按钮.click();
    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("未获取完整文件信息！")});
    EXPECT_FALSE(fs::exists(resultPath));
}

// Esc with no job running changes nothing, and the snapshot comparison ends with the focus on
// its button, so Enter compares again.
TEST_F(WindowProgressTest, FocusGoesBackToTheButtonOfTheJob) {
    fillFields(tree, resultPath);
    runtime::pressEscape();
    runtime::pumpEvents(20);
    EXPECT_TRUE(hook.messages().empty());
    快照1按钮.click();
    ASSERT_TRUE(waitJob());
    EXPECT_TRUE(快照1按钮.focused());
    快照2按钮.click();
    ASSERT_TRUE(waitJob());
    EXPECT_TRUE(快照2按钮.focused());
    runtime::pressEscape();  // after the job: nothing to cancel, the snapshots stay
    runtime::pumpEvents(20);
    对比按钮.click();
    EXPECT_EQ(messageTexts(),
              (std::vector<Text>{gb("已完成..."), gb("已完成..."), gb("已完成！")}));
    EXPECT_TRUE(fs::exists(resultPath));
    EXPECT_TRUE(对比按钮.focused());
}

// A comparison reads the snapshot files from disk (a finished pass gives its parsed copies
// back, and so does a comparison) and counts their entries in the title while it reads, on the
// UI thread: the first comparison after the passes and a second one alike.
std::vector<Text> gTitlesWhileReading;
std::uint64_t sectionCount(const fs::path& file) {
    const std::string bytes = readFile(file);
    std::uint64_t n = bytes.starts_with("[") ? 1 : 0;
    for (std::size_t at = 0; (at = bytes.find("\n[", at)) != std::string::npos; ++at)
        ++n;
    return n;
}
std::vector<std::uint64_t> gCountsWhileReading;
void recordTitle(std::uint64_t n) {
    gTitlesWhileReading.push_back(mainWindowControl.text());
    gCountsWhileReading.push_back(n);
}

TEST_F(WindowProgressTest, EveryComparisonCountsTheSnapshotsItReads) {
    Hold::off();
    fillFields(tree, resultPath);
    快照1按钮.click();
    ASSERT_TRUE(waitJob());
    快照2按钮.click();
    ASSERT_TRUE(waitJob());
    setFilesReadHook(recordTitle);
    for (const char* round : {"first comparison", "second comparison"}) {
        SCOPED_TRACE(round);
        gTitlesWhileReading.clear();
        gCountsWhileReading.clear();
        对比按钮.click();
        ASSERT_GT(gCountsWhileReading.size(), 2u);
        // Shown from the first piece read, and counted on up to every entry of the three files.
        EXPECT_EQ(gTitlesWhileReading.front(),
                  gb("读取快照：" + std::string(groupedCount(gCountsWhileReading.front())) +
                     " 个文件 — Tobrik文件夹比较工具 V1.0"));
        EXPECT_GT(gCountsWhileReading.front(), 0u);
        EXPECT_TRUE(std::is_sorted(gCountsWhileReading.begin(), gCountsWhileReading.end()));
        EXPECT_EQ(gCountsWhileReading.back(), sectionCount(snapshotFile(1)) +
                                                  sectionCount(snapshotFile(2)) +
                                                  sectionCount(snapshotFile(3)));
        EXPECT_EQ(messageTexts().back(), gb("已完成！"));
        expectOwnWindow();
    }
    setFilesReadHook(Hold::hook);
}

// Closed part way, the window drops the count and the busy pointer at once, while the job is
// still stopping. (On Windows the closed window is gone: nothing is left to show a title.)
TEST_F(WindowProgressTest, ClosingDuringAJobGivesTheTitleBack) {
    fillFields(tree, resultPath);
    Hold::at(1234);
    快照1按钮.click();
    ASSERT_TRUE(pumpUntil([] { return Hold::reached() > 0; }));
    ASSERT_TRUE(runtime::busyPointerShown());
    runtime::closeMainWindow();
    const Text title = mainWindowControl.text();
    EXPECT_TRUE(title == ownTitle() || title.empty()) << hex(title);
    EXPECT_FALSE(runtime::busyPointerShown());
    EXPECT_TRUE(waitJob());
    EXPECT_TRUE(hook.messages().empty());
}

}  // namespace
}  // namespace window_tests
