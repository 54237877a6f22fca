#include <gtest/gtest.h>

#include "runtime/system/threads.h"
#include "runtime/walk/finder.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {
std::vector<std::string> listAll(const runtime::Text& pattern, int attribute) {
    runtime::Finder f;
    std::vector<std::string> out;
    for (runtime::Text n = f.first(pattern, attribute); !n.empty(); n = f.next(attribute))
        out.push_back(n);
    f.close();
    return out;
}
}  // namespace

TEST(Finder, FoldersAndFilesApartInByteOrder) {
    POSIX_ONLY();  // links, and the order Linux gives
    TempDir dir;
    for (const char* n : {"b.txt", "A.txt", "a.txt", "中.txt", "z"})
        writeFile(dir / n);
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "Sub2");
    fs::create_symlink("sub", dir / "linkdir");
    fs::create_symlink("nowhere", dir / "dangling");
    runtime::Text pattern = dir.text() + nat("/*.*");

    EXPECT_EQ(listAll(pattern, runtime::kFolderAttribute),
              (std::vector<std::string>{".", "..", "Sub2", "sub"}));
    // Links are entries of their own, never folders; GBK "中" (D6 D0) sorts after ASCII.
    EXPECT_EQ(listAll(pattern, runtime::kFileAttribute),
              (std::vector<std::string>{"A.txt", "a.txt", "b.txt", "dangling", "linkdir", "z",
                                        gb("中.txt")}));
}

TEST(Finder, UnlistableFolderGivesEmpty) {
    TempDir dir;
    writeFile(dir / "file");
    runtime::Finder f;
    EXPECT_EQ(f.first(dir.text() + nat("/missing/*.*"), runtime::kFileAttribute), "");
    EXPECT_EQ(f.first(dir.text() + nat("/file/*.*"), runtime::kFileAttribute), "");
    EXPECT_EQ(f.next(runtime::kFileAttribute), "");
}

TEST(Finder, NewFirstReplacesTheOpenListing) {
    TempDir dir;
    writeFile(dir / "one/a");
    writeFile(dir / "one/b");
    writeFile(dir / "two/c");
    runtime::Finder f;
    EXPECT_EQ(f.first(dir.text() + nat("/one/*.*"), runtime::kFileAttribute), "a");
    EXPECT_EQ(f.first(dir.text() + nat("/two/*.*"), runtime::kFileAttribute), "c");
    EXPECT_EQ(f.next(runtime::kFileAttribute), "");
}

TEST(Finder, NameThatIsNotUtf8IsListedAndReachable) {
    POSIX_ONLY();
    TempDir dir;
    const std::string raw = "bad\xFF\xFEname";
    writeFile(dir / raw, "content");
    auto names = listAll(dir.text() + nat("/*.*"), runtime::kFileAttribute);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(runtime::toUtf8(names[0]), raw);
    EXPECT_EQ(readFile(dir.path() / runtime::toUtf8(names[0])), "content");
}

// A close during the listing of a huge folder must not wait for the whole of it: the listing
// stops part way and counts as failed, so no pass takes the part for the folder's contents.
TEST(Finder, StopCutsABigListingShortAndMarksItFailed) {
    TempDir dir;
    constexpr std::size_t kFiles = 6000;  // several reads of entries from the system
    for (std::size_t i = 0; i < kFiles; ++i)
        writeFile(dir / "big" / ("file" + std::to_string(i)));
    const runtime::Text pattern = dir.text() + nat("/big/*.*");
    auto count = [&](runtime::Finder& f) {
        std::size_t n = 0;
        for (runtime::Text name = f.first(pattern, runtime::kFileAttribute); !name.empty();
             name = f.next(runtime::kFileAttribute))
            ++n;
        return n;
    };
    runtime::requestStop();
    runtime::Finder stopped;
    const std::size_t listedWhileStopped = count(stopped);
    runtime::clearStop();
    EXPECT_TRUE(stopped.failed());
    EXPECT_LT(listedWhileStopped, kFiles);

    runtime::Finder whole;
    EXPECT_EQ(count(whole), kFiles);
    EXPECT_FALSE(whole.failed());
}
