#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/profile/profile.h"
#include "tests/support/test_support.h"

using namespace testing_support;
using runtime::profileFlush;
using runtime::profileForget;
using runtime::profileRead;
using runtime::profileSections;
using runtime::profileWrite;

namespace {

std::vector<std::string> sections(const runtime::Text& file) {
    runtime::TextArray a = profileSections(file);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        out.push_back(a.at(i));
    return out;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { runtime::profileForgetAll(); }
    void TearDown() override { runtime::profileForgetAll(); }
    TempDir dir;
    runtime::Text file = textOf(dir.path() / "p.ini");
};

}  // namespace

// Names that a plain profile layout would cut, merge or lose.
TEST_F(ProfileTest, AwkwardNamesRoundTripThroughTheDisk) {
    const std::vector<std::string> names = {
        "plain",      "with]bracket",     "[starts", "a=b",  ";comment-like",
        "  blanks  ", "line\nbreak",      "cr\rret", "100%", "%0A",
        gb("中文名"), gb("😀 beyond GBK"), "]",       "=",    "",
        "tail]\r",
    };
    for (const auto& n : names)
        profileWrite(file, n, "Tobrik", "quorvel1314");
    profileWrite(file, "k=ey", "[odd=key", "va=lue]\n");
    // Each key escape on its own, so that neither hides the other's absence. A key that starts
    // with "[" needs its escape when the value ends in "]": the line would be a section's.
    profileWrite(file, "k=ey", "a=b", "1");
    profileWrite(file, "k=ey", "[k", "2]");
    ASSERT_TRUE(profileFlush(file));

    profileForget(file);  // read back from disk, not from memory
    std::vector<std::string> expected = names;
    expected.push_back("k=ey");
    EXPECT_EQ(sections(file), expected);
    for (const auto& n : names)
        EXPECT_EQ(profileRead(file, n, "Tobrik"), "quorvel1314") << n;
    EXPECT_EQ(profileRead(file, "k=ey", "[odd=key"), "va=lue]\n");
    EXPECT_EQ(profileRead(file, "k=ey", "a=b"), "1");
    EXPECT_EQ(profileRead(file, "k=ey", "[k"), "2]");
}

TEST_F(ProfileTest, OrderIsFirstWritingAndValuesAreReplaced) {
    profileWrite(file, "b", "k", "1");
    profileWrite(file, "a", "k", "1");
    profileWrite(file, "b", "k", "22");  // longer value on an older section
    profileWrite(file, "a", "k", "");
    profileWrite(file, "a", "", "");  // empty key and value is an item too
    EXPECT_EQ(sections(file), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(profileRead(file, "b", "k"), "22");
    EXPECT_EQ(profileRead(file, "a", "k"), "");
    ASSERT_TRUE(profileFlush(file));
    EXPECT_EQ(readFile(dir.path() / "p.ini"), "[b]\r\nk=22\r\n[a]\r\nk=\r\n=\r\n");
}

// Values that look like time texts are kept packed when they can be; every one reads back and
// goes to disk exactly as written.
TEST_F(ProfileTest, TimeLikeValuesComeBackExactly) {
    const std::vector<std::string> values = {
        "2020-09-13 12:26:40.000000002",
        "0000-00-00 00:00:00.000000000",
        "2021-02-29 00:00:00.000000000",
        "9999-12-31 23:59:59.999999999",
        "2020-09-13 12:26:40.00000000",
        std::string(300, 'v'),
        std::string(253, 'w'),
        std::string(254, 'x'),
        "",
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        profileWrite(file, "s" + std::to_string(i), "t", values[i]);
        profileWrite(file, "s" + std::to_string(i), "u", values[(i + 1) % values.size()]);
    }
    profileWrite(file, "s0", "t", values[1]);  // a packed value replaced by one that is not
    profileWrite(file, "s1", "t", values[0]);  // and the other way round
    auto expect = [&](std::size_t i, const char* key) {
        std::size_t v = key[0] == 't' ? i : (i + 1) % values.size();
        if (key[0] == 't' && i < 2) v = 1 - i;
        return values[v];
    };
    for (std::size_t i = 0; i < values.size(); ++i)
        for (const char* key : {"t", "u"})
            EXPECT_EQ(profileRead(file, "s" + std::to_string(i), key), expect(i, key)) << i << key;
    ASSERT_TRUE(profileFlush(file));
    const std::string disk = readFile(dir.path() / "p.ini");
    // A replaced item goes after the others of its section.
    EXPECT_NE(disk.find("[s0]\r\nu=0000-00-00 00:00:00.000000000\r\n"
                        "t=0000-00-00 00:00:00.000000000\r\n[s1]\r\n"),
              std::string::npos);
    profileForget(file);  // from disk
    for (std::size_t i = 0; i < values.size(); ++i)
        for (const char* key : {"t", "u"})
            EXPECT_EQ(profileRead(file, "s" + std::to_string(i), key), expect(i, key)) << i << key;
}

// The reads of many items at once answer as the single reads do, for every kind of item.
TEST_F(ProfileTest, ManyReadsAtOnceAnswerAsSingleReads) {
    const runtime::Text other = gb((dir.path() / "q.ini").string());
    const runtime::Text absent = gb((dir.path() / "none.ini").string());
    const std::vector<std::pair<std::string, std::string>> a = {
        {"same", "2020-09-13 12:26:40.000000002"},
        {"newer", "2020-09-13 12:26:40.000000002"},
        {"empty", ""},
        {"text", "x"},
        {"onlyA", "y"},
        {"bothPacked", "2021-01-01 00:00:00.000000001"},
        {"bothPackedSame", "2022-01-01 00:00:00.000000001"},
        {"packedVsText", "2020-09-13 12:26:40.000000002"}};
    const std::vector<std::pair<std::string, std::string>> b = {
        {"same", "2020-09-13 12:26:40.000000002"},
        {"newer", "2020-09-13 12:26:41.000000002"},
        {"empty", "z"},
        {"text", "x "},
        {"onlyB", "w"},
        {"bothPacked", "2021-01-01 00:00:00.000000002"},
        {"bothPackedSame", "2022-01-01 00:00:00.000000001"},
        {"packedVsText", "2020-09-13 12:26:40.00000000"}};
    for (const auto& [n, v] : a) {
        profileWrite(file, n, "t", v);
        profileWrite(file, n, "m", n == "text" ? "no" : "quorvel1314");
    }
    for (const auto& [n, v] : b)
        profileWrite(other, n, "t", v);
    // The first value under a key is kept as its shared value, later time texts packed.
    runtime::TextArray names;
    for (const char* n : {"same", "newer", "empty", "text", "onlyA", "onlyB", "packedVsText",
                          "missing", "same", "bothPacked", "bothPackedSame"})
        names.append(n);
    std::vector<std::uint8_t> flags;
    for (std::size_t first : {0u, 3u}) {
        for (const runtime::Text& f : {file, other, absent}) {
            runtime::profileHasEach(f, names, first, 100, "m", "quorvel1314", flags);
            ASSERT_EQ(flags.size(), names.size() - first);
            for (std::size_t k = 0; k < flags.size(); ++k)
                EXPECT_EQ(flags[k] != 0,
                          runtime::profileHas(f, names.view(first + k), "m", "quorvel1314"));
        }
        runtime::profileDifferEach(file, other, names, first, 100, "t", flags);
        ASSERT_EQ(flags.size(), names.size() - first);
        for (std::size_t k = 0; k < flags.size(); ++k) {
            const std::string t1 = profileRead(file, names.view(first + k), "t");
            const std::string t2 = profileRead(other, names.view(first + k), "t");
            EXPECT_EQ(flags[k] != 0, t1 != t2 && !t1.empty() && !t2.empty()) << names.at(first + k);
        }
    }
    runtime::profileDifferEach(file, other, names, 9, 2, "t", flags);
    EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 0}));
    runtime::profileHasEach(file, names, 20, 5, "m", "quorvel1314", flags);
    EXPECT_TRUE(flags.empty());
    const runtime::TextArray range = runtime::profileSectionRange(file, 5, 100);
    ASSERT_EQ(range.size(), 3u);
    EXPECT_EQ(range.at(0), "bothPacked");
    EXPECT_EQ(range.at(2), "packedVsText");
}

TEST_F(ProfileTest, MatchingIsByteExact) {
    profileWrite(file, "Name", "Key", "v");
    EXPECT_EQ(profileRead(file, "name", "Key"), "");
    EXPECT_EQ(profileRead(file, "Name ", "Key"), "");
    EXPECT_EQ(profileRead(file, "Name", "key"), "");
    EXPECT_EQ(profileRead(file, "Name", "Key"), "v");
}

TEST_F(ProfileTest, AbsentFileSectionOrItemReadsEmpty) {
    EXPECT_EQ(profileRead(textOf(dir.path() / "none.ini"), "s", "k"), "");
    EXPECT_TRUE(sections(textOf(dir.path() / "none.ini")).empty());
    profileWrite(file, "s", "k", "v");
    EXPECT_EQ(profileRead(file, "other", "k"), "");
    EXPECT_EQ(profileRead(file, "s", "other"), "");
    EXPECT_TRUE(runtime::profileHas(file, "other", "k", ""));
    EXPECT_FALSE(runtime::profileHas(file, "other", "k", "v"));
}

// A file left by an earlier run, with duplicate sections, junk and no final line break.
TEST_F(ProfileTest, LeftoverFileIsReadAsItStands) {
    writeFile(dir.path() / "p.ini",
              "junk before any section\n[one]\nTobrik=quorvel1314\r\nno equals sign\n"
              "[two]\n[one]\nextra=1\n[\n[]\nTobrik=last");
    EXPECT_EQ(sections(file), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(profileRead(file, "one", "Tobrik"), "quorvel1314");
    EXPECT_EQ(profileRead(file, "one", "extra"), "1");
    EXPECT_EQ(profileRead(file, "", "Tobrik"), "last");
}

TEST_F(ProfileTest, DeletingTheFileDropsWhatWasHeld) {
    profileWrite(file, "s", "k", "v");
    ASSERT_TRUE(profileFlush(file));
    ASSERT_TRUE(runtime::profileDelete(file));
    EXPECT_FALSE(fs::exists(dir.path() / "p.ini"));
    EXPECT_EQ(profileRead(file, "s", "k"), "");
    EXPECT_TRUE(sections(file).empty());
}

TEST_F(ProfileTest, FailedFlushIsReportedAndLeavesNothingToTrust) {
    POSIX_ONLY();  // a folder, a full disk and /dev/full at the name
#ifndef _WIN32
    fs::create_directory(dir.path() / "p.ini");  // a folder where the file must go
    profileWrite(file, "s", "k", "v");
    EXPECT_FALSE(profileFlush(file));
    EXPECT_EQ(profileRead(file, "s", "k"), "");
    EXPECT_TRUE(fs::is_directory(dir.path() / "p.ini"));  // no file took the folder's place
    fs::remove(dir.path() / "p.ini");

    // A full disk. A small file is written by the flush's last write alone, a large one fails
    // in an earlier write: both failures are seen.
    for (std::size_t size : {std::size_t{1}, std::size_t{3} << 20}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        profileWrite(file, "s", "k", std::string(size, 'x'));
        bool ok;
        {
            FileSizeLimit full(4);
            ok = profileFlush(file);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(profileRead(file, "s", "k"), "");
        EXPECT_TRUE(fs::is_empty(dir.path())) << "a file or a temporary file was left";
    }

    // A device at the name is never written, nor replaced by a plain file.
    runtime::Text full = "/dev/full";
    profileWrite(full, "s", "k", "v");
    EXPECT_FALSE(profileFlush(full));
    struct stat st;
    EXPECT_EQ(stat("/dev/full", &st), 0) << "the device must survive";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
#endif
}

TEST_F(ProfileTest, ManySectionsStayIndexed) {
    for (int i = 0; i < 20000; ++i)
        profileWrite(file, "s" + std::to_string(i), "k", std::to_string(i));
    ASSERT_TRUE(profileFlush(file));
    profileForget(file);
    auto names = sections(file);
    ASSERT_EQ(names.size(), 20000u);
    EXPECT_EQ(names[12345], "s12345");
    EXPECT_EQ(profileRead(file, "s19999", "k"), "19999");
}
