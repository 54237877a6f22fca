// A draft must give the files that profileWrite of each item in turn and profileFlush give,
// even where its text cannot be made ahead (a section added twice, a key twice in the items),
// and must change nothing for the files until it is committed.
#include <gtest/gtest.h>

#include "runtime/profile/name_pool.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_draft.h"
#include "tests/support/test_support.h"

using namespace testing_support;
using runtime::DraftItem;
using runtime::ProfileDraft;
using runtime::Text;

namespace {

struct Added {
    std::string section;
    long long seconds;  // of the time given with it
};

class ProfileDraftTest : public ::testing::Test {
protected:
    void SetUp() override { runtime::profileForgetAll(); }
    void TearDown() override { runtime::profileForgetAll(); }

    Text path(const char* name) { return dir.text() + "/" + name; }
    std::string disk(const char* name) {
        fs::path p = dir / name;
        return fs::exists(p) ? readFile(p) : "<absent>";
    }
    static runtime::DateTime at(long long s) { return {s, 5, true}; }

    // What the plain writes make of the sections, then of the last sections (file 0, one item
    // each), as bytes of the two files. The draft writes each of its files whole, so one that
    // the writes leave without a section is the empty file.
    std::pair<std::string, std::string> plain(const std::vector<DraftItem>& items,
                                              const std::vector<Added>& added,
                                              const std::vector<DraftItem>& last = {}) {
        const Text files[] = {path("a.ini"), path("b.ini")};
        for (const Text& f : files)
            runtime::profileDelete(f);
        for (const Added& a : added)
            for (const DraftItem& item : items)
                runtime::profileWrite(
                    files[item.file], a.section, item.key,
                    item.timeText ? runtime::dateTimeText(at(a.seconds)) : item.value);
        for (const DraftItem& l : last)
            runtime::profileWrite(files[0], l.key, "last", l.value);
        EXPECT_TRUE(runtime::profileFlush(files[0], files[1]));
        const auto whole = [this](const char* name) {
            const std::string d = disk(name);
            return d == "<absent>" ? std::string() : d;
        };
        return {whole("a.ini"), whole("b.ini")};
    }
    // The last sections are named by their key, and hold "last" = their value.
    std::pair<std::string, std::string> drafted(const std::vector<DraftItem>& items,
                                                const std::vector<Added>& added,
                                                const std::vector<DraftItem>& last = {}) {
        ProfileDraft draft({path("a.ini"), path("b.ini")}, items);
        for (const Added& a : added)
            draft.add(a.section, at(a.seconds));
        for (const DraftItem& l : last)
            draft.addLast(0, l.key, "last", l.value);
        EXPECT_TRUE(draft.commit());
        return {disk("a.ini"), disk("b.ini")};
    }
    TempDir dir;
};

}  // namespace

TEST_F(ProfileDraftTest, SameFilesAsThePlainWrites) {
    const std::vector<DraftItem> snapshot{
        {0, "Tobrik", "quorvel1314"}, {0, gb("修改时间"), "", true}, {1, "", ""}};
    const std::vector<DraftItem> keyTwice{{0, "k", "1"}, {0, "k=", "2"}, {0, "k", "3"}};
    std::vector<Added> many;
    for (int i = 0; i < 5000; ++i)  // several batches and pieces
        many.push_back({"/r/" + std::to_string(i) + (i % 9 ? "" : "%\n]x"), 1600000000 + i});
    std::vector<Added> twice = many;
    // A section that comes again, late, with a new time: its time item changes in place.
    twice.insert(twice.begin() + 4000, Added{many[17].section, 42});
    // Sections after the others: new ones, and one that is an added section already.
    const std::vector<DraftItem> last{{0, "/r/u", "1"}, {0, "/r/%\n]v", "1"}, {0, "/r/3", "1"}};
    const struct {
        const char* name;
        const std::vector<DraftItem>& items;
        const std::vector<Added>& added;
        const std::vector<DraftItem> last;
    } cases[] = {
        {"snapshot layout", snapshot, many, {}},
        {"a section twice", snapshot, twice, {}},
        {"a key twice", keyTwice, many, {}},
        {"nothing added", snapshot, {}, {}},
        {"last sections", snapshot, many, {last[0], last[1]}},
        {"a last section that was added", snapshot, many, last},
        {"last sections alone", snapshot, {}, {last[0]}},
        {"last sections of a key twice", keyTwice, many, {last[1]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = plain(c.items, c.added, c.last);
        runtime::profileForgetAll();
        const auto got = drafted(c.items, c.added, c.last);
        EXPECT_TRUE(got.first == expected.first);
        EXPECT_TRUE(got.second == expected.second);
    }
}

// Batches made on other threads, as a pass's listers make them, in any mix of sizes: those the
// draft's threads are done with come back for the next ones, and nothing of what they held
// comes with them.
TEST_F(ProfileDraftTest, BatchesMadeAndReusedGiveTheSameFiles) {
    const std::vector<DraftItem> snapshot{
        {0, "Tobrik", "quorvel1314"}, {0, gb("修改时间"), "", true}, {1, "", ""}};
    const std::vector<DraftItem> plainItems{{0, "Tobrik", "quorvel1314"}, {1, "", ""}};
    // Full batches of long names, then a few short ones, then one section, over and over.
    std::vector<std::vector<Added>> batches;
    int n = 0;
    for (int round = 0; round < 12; ++round)
        for (std::size_t size : {runtime::DraftBatch::kFull, std::size_t{3}, std::size_t{1}}) {
            batches.emplace_back();
            for (std::size_t i = 0; i < size; ++i, ++n) {
                const std::string longName =
                    "/r/" + std::string(90, 'p') + std::to_string(n) + (n % 9 ? "" : "%\n");
                batches.back().push_back(
                    {size > 3 ? longName : "/s" + std::to_string(n), 1600000000 + n * 7});
            }
        }
    std::vector<Added> all;
    for (const auto& b : batches)
        all.insert(all.end(), b.begin(), b.end());
    for (const auto* items : {&snapshot, &plainItems}) {
        const auto expected = plain(*items, all);
        runtime::profileForgetAll();
        ProfileDraft draft({path("a.ini"), path("b.ini")}, *items);
        for (const auto& b : batches) {
            runtime::DraftBatch batch = draft.newBatch();
            for (const Added& a : b)
                batch.add("", a.section, at(a.seconds));
            draft.addBatch(std::move(batch));
        }
        EXPECT_EQ(draft.takeNames().size(), all.size());
        ASSERT_TRUE(draft.commit());
        EXPECT_TRUE(disk("a.ini") == expected.first);
        EXPECT_TRUE(disk("b.ini") == expected.second);
    }
}

// A folder's files carry its part of their hash on from it: each section's hash is the one its
// whole name has, which the pool looks it up by later, wherever the folder's part ends.
TEST(DraftBatch, SectionsOfAFolderHashAsTheirWholeNames) {
    std::string bytes;
    for (int i = 0; i < 41; ++i)
        bytes += static_cast<char>(i % 5 == 0 ? 0 : (i * 37) & 0xFF);
    const std::string texts[] = {"", "/", gb("文件夹/子/") + "a.txt", bytes};
    for (const std::string& text : texts)
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << text.size() << " bytes cut at " << cut);
            const std::string_view whole(text), prefix = whole.substr(0, cut);
            runtime::DraftBatch batch;
            const runtime::DraftPrefix folder(prefix);
            batch.add(folder, whole.substr(cut));
            batch.add(prefix, whole.substr(cut));
            ASSERT_EQ(batch.name(0), whole);
            EXPECT_EQ(batch.hashes[0], runtime::hashOf(whole));
            EXPECT_EQ(batch.hashes[1], runtime::hashOf(whole));
            // In three parts too.
            for (std::size_t second = cut; second <= text.size(); ++second) {
                runtime::TextHash h;
                h.add(prefix);
                h.add(whole.substr(cut, second - cut));
                h.add(whole.substr(second));
                ASSERT_EQ(h.value(), runtime::hashOf(whole)) << second;
            }
        }
    // Texts that differ only where a word ends, or in their length, hash apart.
    EXPECT_NE(runtime::hashOf("abcdefgh"), runtime::hashOf(std::string_view("abcdefgh\0", 9)));
    EXPECT_NE(runtime::hashOf("abcdefghi"), runtime::hashOf("abcdefghj"));
}

TEST_F(ProfileDraftTest, FilesChangeOnlyAtCommit) {
    runtime::profileWrite(path("a.ini"), "old", "k", "v");
    ASSERT_TRUE(runtime::profileFlush(path("a.ini")));
    const std::string before = disk("a.ini");
    {
        ProfileDraft draft({path("a.ini")}, {{0, "k", "new"}});
        for (int i = 0; i < 3000; ++i)
            draft.add("s" + std::to_string(i));
        EXPECT_EQ(runtime::profileRead(path("a.ini"), "old", "k"), "v");
        EXPECT_EQ(runtime::profileRead(path("a.ini"), "s1", "k"), "");
        ASSERT_TRUE(draft.commit());
    }
    EXPECT_EQ(runtime::profileRead(path("a.ini"), "old", "k"), "");
    EXPECT_EQ(runtime::profileRead(path("a.ini"), "s2999", "k"), "new");
    EXPECT_NE(disk("a.ini"), before);
    runtime::profileForget(path("a.ini"));  // from disk
    EXPECT_EQ(runtime::profileSections(path("a.ini")).size(), 3000u);
}

// An abandoned draft and one whose file cannot be written leave none of their files: a pass
// that did not end whole must leave nothing to compare.
TEST_F(ProfileDraftTest, AbandonedOrFailedDraftLeavesNoFile) {
    for (const char* blocked : {"", "b.ini"}) {
        SCOPED_TRACE(blocked);
        for (const char* f : {"a.ini", "b.ini"}) {
            fs::remove_all(dir / f);
            runtime::profileWrite(path(f), "old", "k", "v");
            ASSERT_TRUE(runtime::profileFlush(path(f)));
        }
        ProfileDraft draft({path("a.ini"), path("b.ini")}, {{0, "k", "1"}, {1, "", ""}});
        for (int i = 0; i < 3000; ++i)
            draft.add("s" + std::to_string(i));
        if (*blocked) {
            fs::remove(dir / blocked);
            fs::create_directory(dir / blocked);
            EXPECT_FALSE(draft.commit());
        } else {
            draft.abandon();
        }
        EXPECT_EQ(disk("a.ini"), "<absent>");
        EXPECT_FALSE(fs::is_regular_file(dir / "b.ini"));
        EXPECT_EQ(runtime::profileSections(path("a.ini")).size(), 0u);
        EXPECT_EQ(runtime::profileSections(path("b.ini")).size(), 0u);
        fs::remove_all(dir / "b.ini");
    }
}
