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

// Names alike in their first eight bytes, or shorter than eight, still come in byte order:
// shorter first, then by the first byte that differs, bytes above 0x7F after ASCII.
TEST(Finder, NamesAlikeInTheirFirstBytesComeInByteOrder) {
    POSIX_ONLY();  // the order Linux gives
    TempDir dir;
    const std::vector<std::string> sorted{
        "abcdefg",      "abcdefgh", "abcdefgh-a",      "abcdefgh-b", "abcdefghij",
        "abcdefgh\x7F", "abcdefgi", "abcdefg\xC3\xA9", "b",          "bb"};
    for (std::size_t i = sorted.size(); i-- > 0;)
        writeFile(dir / sorted[i]);
    std::vector<std::string> expected;
    for (const std::string& n : sorted)
        expected.push_back(runtime::fromUtf8(n));
    EXPECT_EQ(listAll(dir.text() + nat("/*.*"), runtime::kFileAttribute), expected);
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

// Listings let go hand their room to the next ones: what a listing gives is its own folder's,
// whatever was listed before it, with read-ahead times or without, longer or shorter.
TEST(Finder, ListingAfterOthersGivesOnlyItsOwnNamesAndTimes) {
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        writeFile(dir / "many" / (std::string(60, 'x') + std::to_string(i)));
    for (const char* n : {"a", "b"}) {
        writeFile(dir / "few" / n);
        writeFile(dir / "other" / n);
    }
    // In hundreds of nanoseconds, as Windows keeps them.
    setMtime(dir / "few" / "a", 1500000000, 1100);
    setMtime(dir / "few" / "b", 1500000001, 1200);
    setMtime(dir / "other" / "a", 1600000000, 2100);
    setMtime(dir / "other" / "b", 1600000001, 2200);
    auto listed = [&](const char* folder, bool readAhead) {
        runtime::Finder f;
        f.setReadAhead(readAhead, readAhead);
        std::vector<std::string> out;
        const runtime::Text pattern = dir.text() + nat("/") + folder + nat("/*.*");
        for (runtime::Text n = f.first(pattern, runtime::kFileAttribute); !n.empty();
             n = f.next(runtime::kFileAttribute))
            out.push_back(n + "@" + std::to_string(f.time().seconds) + "." +
                          std::to_string(f.time().nanoseconds));
        f.close();
        return out;
    };
    const std::vector<std::string> few{"a@1500000000.1100", "b@1500000001.1200"};
    const std::vector<std::string> other{"a@1600000000.2100", "b@1600000001.2200"};
    // Folders of as many names one after the other (so stale times would pass for theirs),
    // then after a longer one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(listed("few", true), few);
        EXPECT_EQ(listed("other", false), other);  // its times asked of the system
        EXPECT_EQ(listed("few", false), few);
        EXPECT_EQ(listed("other", true), other);
        EXPECT_EQ(listed("many", round != 1).size(), 300u);
    }
}
