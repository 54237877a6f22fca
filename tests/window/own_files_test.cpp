// The program's own files never show in a result, also when its snapshot folder lies inside
// the folder it walks (a portable copy in the folder it compares; an installed copy whose
// cache is in the home folder): not the three snapshot files, not the temporary files that a
// pass writes beside them while the walk runs. They are known by the folder they are in, not
// by the text of its path; a file of the same name elsewhere is the user's and is listed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <thread>

#include "tests/window/window_helpers.h"
#ifndef _WIN32
#include "runtime/walk/posix/listing_fault.h"
#endif

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

constexpr long long kT0 = 1600000000;

#ifndef _WIN32
// While a pass lists the snapshot folder, a temporary file of its draft must stand there: the
// listing waits for one, so the case the test is about is certain to happen.
std::vector<std::string> gSnapFolders;  // UTF-8 as the walk opens it, ending in "/"
std::atomic<int> gTempsSeen{0};

bool holdsDraftTemp(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.starts_with(".quorvel") && n.ends_with(".tmp") && n.find("deadbeef") == n.npos)
            return true;
    }
    return false;
}

int waitForDraft(const std::string& folder, int read) {
    if (read != 1 ||
        std::find(gSnapFolders.begin(), gSnapFolders.end(), folder) == gSnapFolders.end())
        return 0;
    // A guard against a walk that would never write, not a measure of speed.
    for (int i = 0; i < 30000; ++i) {
        if (holdsDraftTemp(folder)) {
            ++gTempsSeen;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
#endif

// Stale temporary files of ours, as a copy that was killed leaves them.
const char* kStaleTemp =
#ifdef _WIN32
    ".quorvel2.ini.4242-7.tmp";
#else
    ".quorvel2.ini.00000000deadbeef.tmp";
#endif

class WindowOwnFilesTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // Enough entries before the snapshot folder (zz/snap, the last folder listed) for the
        // draft's first pieces to be written before the walk gets there.
        char name[32];
        for (int d = 0; d < 50; ++d)
            for (int f = 0; f < 200; ++f) {
                std::snprintf(name, sizeof name, "d%02d/file-%04d.txt", d, f);
                const fs::path p = tree / name;
                writeFile(p);
                setMtime(p, kT0);
            }
        // The user's files that only share our names.
        for (const char* rel : {"d00/quorvel1.ini", "d01/.quorvel3.ini.0123456789abcdef.tmp"}) {
            writeFile(tree / rel);
            setMtime(tree / rel, kT0);
        }
        for (const char* rel : {"top1.txt", "top2.txt"}) {
            writeFile(tree / rel);
            setMtime(tree / rel, kT0);
        }
        fs::create_directories(tree / "zz/snap");
    }
    void TearDown() override {
#ifndef _WIN32
        runtime::setListingFault(nullptr);
#endif
        JobTest::TearDown();
    }
    // The tree's folder by another path: a link to it, or on Windows the same letters in
    // upper case, as the file system takes them.
    fs::path otherSpelling() {
#ifdef _WIN32
        std::wstring w = tree.wstring();
        for (wchar_t& c : w)
            c = static_cast<wchar_t>(std::towupper(c));
        return fs::path(w);
#else
        const fs::path link = treeDir.path() / "link";
        if (!fs::exists(link)) fs::create_directory_symlink(tree, link);
        return link;
#endif
    }
    // The snapshot folder for a case, holding only a stale temporary file; the other place
    // used as one is emptied of what earlier cases left there.
    void useSnapshotFolder(const fs::path& dir) {
        for (const fs::path& place : {tree, tree / "zz/snap"})
            for (const auto& e : fs::directory_iterator(place))
                if (e.path().filename().string().find("quorvel") < 2) fs::remove(e.path());
        writeFile(dir / kStaleTemp);
        runtime::profileForgetAll();
        workState.runDir = textOf(dir);
    }
    fs::path resultFor(int n) {
        return outDir.path() / ("result" + std::to_string(n) + ".txt");
    }
};

struct OwnCase {
    const char* name;
    bool snapshotMode;
    bool subfolders;
    const char* snapshotFolder;  // below the tree
};

const OwnCase kCases[] = {
    {"snapshot mode, deep", true, true, "zz/snap"},
    {"snapshot mode, flat, the root is the snapshot folder", true, false, ""},
    {"two folders, deep", false, true, "zz/snap"},
    {"two folders, flat, the root is the snapshot folder", false, false, ""},
};

}  // namespace

TEST_F(WindowOwnFilesTest, OwnFilesNeverShowInAResult) {
    int n = 0;
    for (const OwnCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ++n;
        const fs::path snap = *c.snapshotFolder ? tree / c.snapshotFolder : tree;
        useSnapshotFolder(snap);
        // The walk reaches the snapshot folder by another path than runDir names it.
        const fs::path root = otherSpelling();
#ifndef _WIN32
        gTempsSeen = 0;
        gSnapFolders.clear();
        for (const fs::path& r : {root, tree})
            gSnapFolders.push_back(textOf(r / c.snapshotFolder) + (*c.snapshotFolder ? "/" : ""));
        if (c.subfolders) runtime::setListingFault(waitForDraft);
#endif
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        hook.clear();
        std::string expected;
        if (c.snapshotMode) {
            单选框1.click();
            fillFields(root, resultFor(n));
            runJob(快照1按钮);
            // A file of the user's that bears our name, in a folder of the user's.
            const char* added = c.subfolders ? "d03/quorvel3.ini" : "quorvel3.ini.txt";
            writeFile(tree / added);
            setMtime(tree / added, kT0);
            runJob(快照2按钮);
            对比按钮.click();
            expected = snapshotResult({textOf(root / added)}, {}, {});
            fs::remove(tree / added);
        } else {
            单选框2.click();
            fillFields(tree, resultFor(n));
            目标编辑框1.setText(textOf(root));
            runJob(按钮1);
            expected = twoFolderResult({}, {});
        }
#ifndef _WIN32
        runtime::setListingFault(nullptr);
        // Snapshot mode lists the folder in each of its two passes, the two-folder job in
        // each of its passes over A and B.
        if (c.subfolders) {
            EXPECT_GE(gTempsSeen.load(), 2) << "a draft's file stood there";
        }
#endif
        EXPECT_EQ(hex(readFile(resultFor(n))), hex(expected));
        EXPECT_TRUE(fs::exists(snap / "quorvel1.ini"));
        EXPECT_TRUE(fs::exists(snap / "quorvel3.ini"));
    }
}

}  // namespace window_tests
