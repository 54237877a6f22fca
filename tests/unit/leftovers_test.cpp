// What a copy that died leaves in the snapshot folder: its snapshot files and the temporary
// files of its writes are removed at the next start; nothing else is, not through a link, and
// not a link or a folder of such a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime/snapshot_folder.h"
#include "runtime/system/file_io.h"
#include "runtime/text/path_rules.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

runtime::OwnFiles own(const TempDir& dir) {
    runtime::OwnFiles o;
    o.folder = dir.text();
    o.files = {"quorvel1.ini", "quorvel2.ini", "quorvel3.ini"};
    o.written = {"pf.skn"};
    return o;
}

// The name a real write gives its temporary file, while it is being written.
std::string liveTempName(const TempDir& dir, const std::string& leaf) {
    const runtime::Text path = dir.text() + runtime::nativeRules().separator + leaf;
    std::unique_ptr<runtime::FileWriter> w = runtime::createFile(path);
    if (!w || !w->write("x", 1)) return std::string();
    const std::vector<std::string> names = namesIn(dir.path());
    return names.size() == 1 ? names[0] : std::string();
}

// A writer's own temporary names are what the clean-up takes, for every name it is given;
// they are never the final name, nor a temporary name of another file.
TEST(Leftovers, TemporaryNamesAreThoseAWriterMakes) {
    for (const std::string leaf : {"quorvel1.ini", "quorvel3.ini", "pf.skn"}) {
        SCOPED_TRACE(leaf);
        TempDir dir;
        const std::string temp = liveTempName(dir, leaf);
        ASSERT_FALSE(temp.empty());
        EXPECT_TRUE(runtime::isTempNameOf(temp, leaf)) << temp;
        EXPECT_FALSE(runtime::isTempNameOf(temp, "quorvel2.ini")) << temp;
        EXPECT_FALSE(runtime::isTempNameOf(leaf, leaf));
        EXPECT_TRUE(namesIn(dir.path()).empty()) << "a dropped writer leaves its file";
    }
}

TEST(Leftovers, OnlyOurOwnPlainFilesGo) {
    TempDir dir;
    // Temporary files as a copy that died leaves them, by the writer's own naming.
    std::vector<std::string> gone = {"quorvel1.ini", "quorvel2.ini", "quorvel3.ini"};
    for (const std::string leaf : {"quorvel1.ini", "quorvel2.ini", "pf.skn"}) {
        TempDir scratch;
        const std::string temp = liveTempName(scratch, leaf);
        ASSERT_FALSE(temp.empty());
        gone.push_back(temp);
    }
    const std::vector<std::string> kept = {
        "pf.skn",  // rewritten at every start; only its temporaries are ours to remove
        "quorvel1.ini.bak", ".quorvel1.ini.tmp", "quorvel4.ini",
        "Quorvel1.ini.txt", ".pf.skn.tmp",       "notes.txt",
    };
    for (const std::string& n : gone)
        writeFile(dir / n, "old");
    for (const std::string& n : kept)
        writeFile(dir / n, "keep");
    // A folder with one of the names, and a file inside it that has another.
    fs::create_directory(dir / ".quorvel2.ini.folder");
    writeFile(dir / "sub" / "quorvel1.ini", "keep");

    runtime::removeLeftovers(own(dir));

    std::vector<std::string> expected = kept;
    expected.push_back(".quorvel2.ini.folder");
    expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(readFile(dir / "sub" / "quorvel1.ini"), "keep");
}

#ifndef _WIN32
// A link is neither followed nor removed: its target may be anybody's file.
TEST(Leftovers, LinksStayAndTheirTargetsToo) {
    TempDir dir, elsewhere;
    writeFile(elsewhere / "quorvel1.ini", "theirs");
    fs::create_symlink(elsewhere / "quorvel1.ini", dir / "quorvel1.ini");
    TempDir scratch;
    const std::string temp = liveTempName(scratch, "quorvel3.ini");
    fs::create_symlink(elsewhere / "quorvel1.ini", dir / temp);
    runtime::removeLeftovers(own(dir));
    EXPECT_TRUE(fs::is_symlink(dir / "quorvel1.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / temp));
    EXPECT_EQ(readFile(elsewhere / "quorvel1.ini"), "theirs");

    // A snapshot folder that is itself a link is not entered.
    TempDir holder;
    writeFile(elsewhere / "quorvel2.ini", "theirs too");
    fs::create_directory_symlink(elsewhere.path(), holder / "linked");
    runtime::OwnFiles o = own(dir);
    o.folder = holder.text() + "/linked";
    runtime::removeLeftovers(o);
    EXPECT_EQ(readFile(elsewhere / "quorvel2.ini"), "theirs too");
}
#endif

}  // namespace
