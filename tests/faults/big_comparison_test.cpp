// Comparisons of trees that span many chunks of the reads, which threads of their own read
// ahead of the writing: the lines are the changes, the result bytes and the work state are the
// same with any number of reading threads, and a disk that fills up while the reads run ahead
// fails the result and keeps none of it.
#include <algorithm>
#include <cstdio>

#include "runtime/profile/profile_scan.h"
#include "tests/faults/fault_helpers.h"
#include "ui/texts.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

constexpr int kFolders = 12;
constexpr int kPerFolder = 800;  // 9,600 files: three chunks of 4,096 and more

std::string folderName(int d) {
    char n[8];
    std::snprintf(n, sizeof n, "d%02d", d);
    return n;
}
std::string fileName(const std::string& prefix, int i) {
    char n[16];
    std::snprintf(n, sizeof n, "%06d", i);
    return prefix + n;
}
// The files makeManyFiles makes, below the root.
std::vector<std::string> manyFiles(const fs::path& root, const std::string& prefix, int step = 1) {
    std::vector<std::string> rels;
    for (int d = 0; d < kFolders; d += step) {
        makeManyFiles(root / folderName(d), kPerFolder, prefix);
        for (int i = 0; i < kPerFolder; ++i)
            rels.push_back(folderName(d) + "/" + fileName(prefix, i));
    }
    return rels;
}

// The lines under each header of a result, each section sorted.
std::vector<std::vector<Text>> sortedSections(const std::string& result,
                                              const std::vector<Text>& headers) {
    std::vector<std::vector<Text>> sections(headers.size());
    std::size_t at = 0, section = headers.size();
    while (at < result.size()) {
        const std::size_t end = result.find("\r\n", at);
        if (end == std::string::npos) break;
        const Text line = result.substr(at, end - at);
        at = end + 2;
        const auto h = std::find(headers.begin(), headers.end(), line);
        if (h != headers.end())
            section = static_cast<std::size_t>(h - headers.begin());
        else if (section < sections.size())
            sections[section].push_back(line);
    }
    for (auto& s : sections)
        std::sort(s.begin(), s.end());
    return sections;
}

std::vector<Text> sorted(std::vector<Text> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class FaultBigComparison : public window_tests::JobTest {
protected:
    void TearDown() override {
        runtime::ProfileScan::limitThreads(8);
        JobTest::TearDown();
    }
    std::vector<Text> entries(const std::vector<std::string>& rels) const {
        std::vector<Text> out;
        for (const std::string& r : rels)
            out.push_back(entry(r));
        return out;
    }
    static std::vector<Text> textsIn(const runtime::TextArray& a) {
        std::vector<Text> out;
        for (std::size_t i = 0; i < a.size(); ++i)
            out.push_back(a.at(i));
        return out;
    }
    // What a run leaves to compare with another.
    struct Run {
        std::string result;
        int itemIndex;
        int workList1;
    };
    Run ran() const { return {resultBytes(), workState.itemIndex, 列表框1.count()}; }
};

TEST_F(FaultBigComparison, SnapshotComparisonIsTheSameWithAnyNumberOfReadingThreads) {
    const std::vector<std::string> files = manyFiles(tree, "f");
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    std::vector<std::string> added, deleted, modified;
    for (std::size_t n = 0; n < files.size(); ++n) {
        if (n % 97 == 0) {
            fs::remove(tree / files[n]);
            deleted.push_back(files[n]);
        } else if (n % 89 == 0) {
            setMtime(tree / files[n], kT0 + static_cast<long long>(n));
            modified.push_back(files[n]);
        }
    }
    added = manyFiles(tree, "n", 5);
    runJob(快照2按钮);

    const Texts& t = texts();
    const std::vector<std::vector<Text>> expected = {
        sorted(entries(added)), sorted(entries(deleted)), sorted(entries(modified))};
    std::vector<Run> runs;
    for (unsigned threads : {0u, 1u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " reading threads");
        runtime::ProfileScan::limitThreads(threads);
        hook.clear();
        对比按钮.click();
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        runs.push_back(ran());
        EXPECT_EQ(
            sortedSections(runs.back().result, {t.headerNew, t.headerDeleted, t.headerModified}),
            expected);
        EXPECT_TRUE(runs.back().result == runs.front().result) << "other bytes than with none";
        EXPECT_EQ(runs.back().itemIndex, runs.back().workList1 + 1);
        EXPECT_EQ(runs.back().workList1, runs.front().workList1);
    }
}

TEST_F(FaultBigComparison, TwoFolderComparisonIsTheSameWithAnyNumberOfReadingThreads) {
    const fs::path a = tree / "A", b = tree / "B";
    const std::vector<std::string> inA = manyFiles(a, "f");
    manyFiles(b, "f");
    std::vector<std::string> onlyA, onlyB = manyFiles(b, "n", 4);
    for (std::size_t n = 0; n < inA.size(); n += 53) {
        fs::remove(b / inA[n]);
        onlyA.push_back(inA[n]);
    }
    单选框2.click();
    fillFields(a, resultPath);
    目标编辑框1.setText(textOf(b));

    const Texts& t = texts();
    const std::vector<std::vector<Text>> expected = {sorted(textsOf(onlyB)),
                                                     sorted(textsOf(onlyA))};
    std::vector<Run> runs;
    for (unsigned threads : {0u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " reading threads");
        runtime::ProfileScan::limitThreads(threads);
        hook.clear();
        runJob(按钮1);
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        runs.push_back(ran());
        EXPECT_EQ(sortedSections(runs.back().result, {t.headerOnlyInB, t.headerOnlyInA}), expected);
        EXPECT_TRUE(runs.back().result == runs.front().result) << "other bytes than with none";
        EXPECT_EQ(runs.back().itemIndex, runs.back().workList1 + 1);
        EXPECT_EQ(runs.back().workList1, static_cast<int>(inA.size()));
        EXPECT_EQ(textsIn(列表框1.items()), textsIn(workState.sectionNames.items()));
    }
}

struct FillingCase {
    const char* name;
    bool manyNew;  // else many deleted
};

// The disk fills up while the threads read the next chunks: the job says so, keeps no
// result, and its loops end where they end with the names read one chunk at a time.
TEST_F(FaultBigComparison, DiskThatFillsUpWhileTheReadsRunAheadKeepsNoResult) {
    const FillingCase cases[] = {{"many new files", true}, {"many deleted files", false}};
    for (const FillingCase& c : cases)
        for (unsigned threads : {0u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            removeTree(tree);
            writeFile(tree / "x.txt");
            if (!c.manyNew) manyFiles(tree, "f");
            fillFields(tree, resultPath);
            runJob(快照1按钮);
            if (c.manyNew)
                manyFiles(tree, "f");
            else
                for (int d = 0; d < kFolders; ++d)
                    removeTree(tree / folderName(d));
            runJob(快照2按钮);
            runtime::ProfileScan::limitThreads(threads);
            hook.clear();
            {
                testing_support::FileSizeLimit limit(8192);
                对比按钮.click();
            }
            EXPECT_EQ(messageTexts(), std::vector<Text>{gb("写出结果文件失败！")});
            EXPECT_FALSE(fs::exists(resultPath));
            EXPECT_TRUE(hook.commandLines().empty());
            // The loops after the failed one start and end at once.
            EXPECT_EQ(workState.itemIndex, 1);
            // Work list 1 holds the index file's names, those of snapshot 1.
            EXPECT_EQ(列表框1.count(), c.manyNew ? 1 : kFolders * kPerFolder + 1);
        }
}

}  // namespace
}  // namespace faults
