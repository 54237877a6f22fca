// Closing the window in every phase of every job and while every worker message is up: the
// worker ends at its next step, shows and writes nothing more, and leaves no snapshot and no
// half-written result behind.
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <memory>
#include <thread>

#include "runtime/event_pump.h"
#include "runtime/profile/profile.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

enum class Job { SnapshotDeep, SnapshotFlat, TwoFolderDeep, TwoFolderFlat };

// Where the close comes, each told by something the test can see without timing.
enum class When {
    AtOnce,         // right after the click
    WalkOfA,        // folder A has been opened by the walk
    WritingPass1,   // snapshot 1 holds its first entry
    BetweenPasses,  // pass A is on disk (its index file is written last)
    WalkOfB,        // folder B has been opened by the walk
    WritingPass2,   // snapshot 2 holds its first entry
    Comparison,     // the result file has been opened
    Message,        // the message is up
};

enum class Setup { None, BlockSnapshot1, BlockSnapshot2, ResultInMissingFolder, MissingFolderA };

struct CloseCase {
    const char* name;
    Job job;
    Setup setup;
    When when;
    const char* message;  // the message up at the close (When::Message); for a missing folder
                          // A, the start of it (the folder and the reason follow)
};

const CloseCase kCases[] = {
    {"SnapshotDeepWalk", Job::SnapshotDeep, Setup::None, When::WalkOfA, nullptr},
    {"SnapshotDeepWriting", Job::SnapshotDeep, Setup::None, When::WritingPass1, nullptr},
    {"SnapshotDeepDoneMessage", Job::SnapshotDeep, Setup::None, When::Message, "已完成..."},
    {"SnapshotDeepFailureMessage", Job::SnapshotDeep, Setup::BlockSnapshot1, When::Message,
     "写出快照文件失败！"},
    {"SnapshotFlatWalk", Job::SnapshotFlat, Setup::None, When::WalkOfA, nullptr},
    {"SnapshotFlatWriting", Job::SnapshotFlat, Setup::None, When::WritingPass1, nullptr},
    {"SnapshotFlatDoneMessage", Job::SnapshotFlat, Setup::None, When::Message, "已完成！"},
    {"SnapshotFlatFailureMessage", Job::SnapshotFlat, Setup::BlockSnapshot1, When::Message,
     "写出快照文件失败！"},
    {"TwoFolderDeepAtStart", Job::TwoFolderDeep, Setup::None, When::AtOnce, nullptr},
    {"TwoFolderDeepPassAWalk", Job::TwoFolderDeep, Setup::None, When::WalkOfA, nullptr},
    {"TwoFolderDeepPassAWriting", Job::TwoFolderDeep, Setup::None, When::WritingPass1, nullptr},
    {"TwoFolderDeepBetweenPasses", Job::TwoFolderDeep, Setup::None, When::BetweenPasses, nullptr},
    {"TwoFolderDeepPassBWalk", Job::TwoFolderDeep, Setup::None, When::WalkOfB, nullptr},
    {"TwoFolderDeepPassBWriting", Job::TwoFolderDeep, Setup::None, When::WritingPass2, nullptr},
    {"TwoFolderDeepComparison", Job::TwoFolderDeep, Setup::None, When::Comparison, nullptr},
    {"TwoFolderDeepDoneMessage", Job::TwoFolderDeep, Setup::None, When::Message, "已完成！"},
    {"TwoFolderDeepPassAFailure", Job::TwoFolderDeep, Setup::BlockSnapshot1, When::Message,
     "写出快照文件失败！"},
    {"TwoFolderDeepPassBFailure", Job::TwoFolderDeep, Setup::BlockSnapshot2, When::Message,
     "写出快照文件失败！"},
    {"TwoFolderDeepResultFailure", Job::TwoFolderDeep, Setup::ResultInMissingFolder, When::Message,
     "写出结果文件失败！"},
    {"TwoFolderDeepMissingFolder", Job::TwoFolderDeep, Setup::MissingFolderA, When::Message,
     "读取文件夹失败："},
    {"TwoFolderFlatAtStart", Job::TwoFolderFlat, Setup::None, When::AtOnce, nullptr},
    {"TwoFolderFlatPassAWalk", Job::TwoFolderFlat, Setup::None, When::WalkOfA, nullptr},
    {"TwoFolderFlatPassAWriting", Job::TwoFolderFlat, Setup::None, When::WritingPass1, nullptr},
    {"TwoFolderFlatBetweenPasses", Job::TwoFolderFlat, Setup::None, When::BetweenPasses, nullptr},
    {"TwoFolderFlatPassBWalk", Job::TwoFolderFlat, Setup::None, When::WalkOfB, nullptr},
    {"TwoFolderFlatPassBWriting", Job::TwoFolderFlat, Setup::None, When::WritingPass2, nullptr},
    {"TwoFolderFlatComparison", Job::TwoFolderFlat, Setup::None, When::Comparison, nullptr},
    {"TwoFolderFlatDoneMessage", Job::TwoFolderFlat, Setup::None, When::Message, "已完成！"},
    {"TwoFolderFlatPassAFailure", Job::TwoFolderFlat, Setup::BlockSnapshot1, When::Message,
     "写出快照文件失败！"},
    {"TwoFolderFlatPassBFailure", Job::TwoFolderFlat, Setup::BlockSnapshot2, When::Message,
     "写出快照文件失败！"},
    {"TwoFolderFlatResultFailure", Job::TwoFolderFlat, Setup::ResultInMissingFolder, When::Message,
     "写出结果文件失败！"},
    {"TwoFolderFlatMissingFolder", Job::TwoFolderFlat, Setup::MissingFolderA, When::Message,
     "读取文件夹失败："},
};

// Two trees of 20,000 files each, made once: big enough that every phase takes a while.
// A: a000..a099 with 100 files each and 10,000 files of its own; B the same with other names.
struct BigTrees {
    TempDir dir;
    fs::path a = dir / "A", b = dir / "B", missing = dir / "missing";
    std::vector<Text> deepA, deepB, flatA, flatB;  // entries of the two-folder passes

    BigTrees() {
        make(a, 'a', 'f', 'r', deepA, flatA);
        make(b, 'b', 'g', 's', deepB, flatB);
    }
    static void make(const fs::path& root, char folder, char file, char own,
                     std::vector<Text>& deep, std::vector<Text>& flat) {
        char name[32];
        for (int i = 0; i < 100; ++i) {
            std::snprintf(name, sizeof name, "%c%03d", folder, i);
            makeManyFiles(root / name, 100, std::string(1, file));
            for (int k = 0; k < 100; ++k) {
                char f[64];
                std::snprintf(f, sizeof f, "%s/%c%06d", name, file, k);
                deep.push_back(f);
            }
        }
        makeManyFiles(root, 10000, std::string(1, own));
        for (int k = 0; k < 10000; ++k) {
            std::snprintf(name, sizeof name, "%c%06d", own, k);
            flat.push_back(name);
            deep.push_back(name);
        }
    }
};

class FaultClose : public window_tests::JobTest, public ::testing::WithParamInterface<Job> {
protected:
    static void SetUpTestSuite() { big = std::make_unique<BigTrees>(); }
    static void TearDownTestSuite() { big.reset(); }
    void TearDown() override {
        hook.onMessage(nullptr);
        JobTest::TearDown();
    }
    static bool onUiThread() {
        return QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    // A box from a worker stays up until the window closes, as if the user had left it.
    void holdWorkerBoxes() {
        hook.onMessage([this](const testing_support::RecordingHook::Message&) {
            if (onUiThread()) return;
            inMessage = true;
            for (int i = 0; i < 20000 && !runtime::stopRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    void closeCase(const CloseCase& c);
    // Each case gets a window of its own; the trees stay.
    void freshWindow() {
        hook.onMessage(nullptr);
        ASSERT_TRUE(waitJob());
        runtime::destroyMainWindow();
        runtime::clearStop();
        for (int n : {1, 2, 3})
            fs::remove_all(snapshotFile(n));
        fs::remove_all(outDir / "missing");
        resultPath = outDir / "result.txt";
        fs::remove(resultPath);
        runtime::profileForgetAll();
        workState = WorkState{};
        列表框1.clear();
        列表框2.clear();
        inMessage = false;
        hook.clear();
        ASSERT_TRUE(runtime::loadWindow(mainWindowDef()));
        workState.runDir = runDir.text();
    }

    static std::unique_ptr<BigTrees> big;
    std::atomic<bool> inMessage{false};
};

std::unique_ptr<BigTrees> FaultClose::big;

void FaultClose::closeCase(const CloseCase& c) {
    const bool twoFolder = c.job == Job::TwoFolderDeep || c.job == Job::TwoFolderFlat;
    const bool deep = c.job == Job::SnapshotDeep || c.job == Job::TwoFolderDeep;
    const fs::path a = c.setup == Setup::MissingFolderA ? big->missing : big->a;
    if (c.setup == Setup::ResultInMissingFolder) resultPath = outDir / "missing" / "r.txt";
    if (c.setup == Setup::BlockSnapshot1) writeFile(snapshotFile(1) / "in the way");
    if (c.setup == Setup::BlockSnapshot2) writeFile(snapshotFile(2) / "in the way");
    if (twoFolder) 单选框2.click();
    选择框1.setCheckState(deep ? 1 : 0);
    fillFields(a, resultPath);
    目标编辑框1.setText(gb(big->b.string()));
    holdWorkerBoxes();
    // The first entry each pass writes: its presence shows that the writing has begun.
    const Text firstEntry[3] = {
        "",
        twoFolder ? (deep ? big->deepA.front() : big->flatA.front())
                  : textOf(big->a / (deep ? big->deepA.front() : big->flatA.front())),
        deep ? big->deepB.front() : big->flatB.front()};
    auto writing = [&](int n) {
        const Text file = textOf(snapshotFile(n));
        return [file, entry = firstEntry[n]] {
            return runtime::profileHas(file, entry, "Tobrik", "quorvel1314");
        };
    };
    OpenWatch openedA(big->a), openedB(big->b);  // folder A itself may be missing
    std::function<bool()> reachedPoint;
    switch (c.when) {
        case When::AtOnce:
            reachedPoint = [] { return true; };
            break;
        case When::WalkOfA:
            reachedPoint = [&] { return openedA.opened(); };
            break;
        case When::WritingPass1:
            reachedPoint = writing(1);
            break;
        case When::BetweenPasses:
            reachedPoint = [this] { return fs::exists(snapshotFile(3)); };
            break;
        case When::WalkOfB:
            reachedPoint = [&] { return openedB.opened(); };
            break;
        case When::WritingPass2:
            reachedPoint = writing(2);
            break;
        case When::Comparison:
            reachedPoint = [this] { return fs::exists(resultPath); };
            break;
        case When::Message:
            reachedPoint = [this] { return inMessage.load(); };
            break;
    }

    (twoFolder ? 按钮1 : 快照1按钮).click();
    const bool reached = pumpUntil(reachedPoint);
    const std::size_t messagesBeforeClose = hook.messages().size();
    runtime::destroyMainWindow();

    ASSERT_TRUE(reached) << "the job never got to the point of the close";
    // destroyMainWindow waits up to 1.5 s itself.
    EXPECT_TRUE(runtime::waitForWorkers(500)) << "the worker still runs after the close";
    EXPECT_TRUE(regularFilesIn(runDir.path()).empty()) << "a snapshot file is left";
    EXPECT_TRUE(hook.commandLines().empty());
    EXPECT_EQ(hook.messages().size(), messagesBeforeClose) << "a message after the close";
    if (c.message) {
        ASSERT_EQ(hook.messages().size(), 1u);
        const std::string shown = c.setup == Setup::MissingFolderA
                                      ? c.message + a.string() + "（文件夹不存在），快照未保存！"
                                      : c.message;
        EXPECT_EQ(hook.messages()[0].text, gb(shown));
    } else {
        // The close came while the job ran, before any message, unless it ran faster than the
        // test could look; then its completion box was up, which is the case above.
        EXPECT_LE(hook.messages().size(), 1u);
        if (!hook.messages().empty()) RecordProperty("phase_missed", c.name);
    }
    if (fs::exists(resultPath)) {
        // Only a whole result may stay: one that was closed before its completion message.
        ASSERT_TRUE(twoFolder) << "a snapshot pass wrote a result file";
        const std::string whole = deep ? twoFolderResult(big->deepB, big->deepA)
                                       : twoFolderResult(big->flatB, big->flatA);
        EXPECT_TRUE(readFile(resultPath) == whole) << "half-written result file";
    }
    if (c.message && std::string(c.message) == "已完成！" && twoFolder) {
        EXPECT_TRUE(fs::exists(resultPath)) << "the result written before the message stays";
    }
}

TEST_P(FaultClose, WorkerStopsAndLeavesNothingBehind) {
    for (const CloseCase& c : kCases) {
        if (c.job != GetParam()) continue;
        SCOPED_TRACE(c.name);
        closeCase(c);
        freshWindow();
        if (HasFatalFailure()) return;
    }
}

const char* jobName(Job j) {
    switch (j) {
        case Job::SnapshotDeep:
            return "SnapshotDeep";
        case Job::SnapshotFlat:
            return "SnapshotFlat";
        case Job::TwoFolderDeep:
            return "TwoFolderDeep";
        case Job::TwoFolderFlat:
            return "TwoFolderFlat";
    }
    return "?";
}
void PrintTo(Job j, std::ostream* os) {
    *os << jobName(j);
}

INSTANTIATE_TEST_SUITE_P(FaultEveryPhase, FaultClose,
                         ::testing::Values(Job::SnapshotDeep, Job::SnapshotFlat, Job::TwoFolderDeep,
                                           Job::TwoFolderFlat),
                         [](const ::testing::TestParamInfo<Job>& p) {
                             return std::string(jobName(p.param));
                         });

// The snapshot comparison runs on the UI thread, so the close can only come while its own
// box is up: the whole result stays and no viewer opens.
class FaultCloseComparison : public window_tests::JobTest {};

TEST_F(FaultCloseComparison, ClosingWhileTheComparisonMessageIsUpOpensNoViewer) {
    writeFile(tree / "x.txt");
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    writeFile(tree / "y.txt");
    runJob(快照2按钮);
    hook.onMessage([](const testing_support::RecordingHook::Message& m) {
        if (m.text == gb("已完成！")) runtime::closeMainWindow();
    });
    hook.clear();
    对比按钮.click();
    hook.onMessage(nullptr);

    EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
    EXPECT_TRUE(hook.commandLines().empty());
    EXPECT_EQ(hex(resultBytes()), hex(snapshotResult({entry("y.txt")}, {}, {})));
    runtime::destroyMainWindow();
    EXPECT_TRUE(regularFilesIn(runDir.path()).empty());
}

}  // namespace
}  // namespace faults
