// A profile file read in pieces on threads must be the file the parser reads line by line: the
// same sections in the same order with the same items, byte for byte, wherever the pieces fall
// (inside a section, between CR and LF, inside an escape or a long line), however many threads
// parse them, and whether the pool holds the names already or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/profile/name_pool.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_doc.h"
#include "runtime/profile/profile_read.h"
#include "runtime/profile/profile_text.h"
#include "runtime/system/file_io.h"
#include "runtime/system/out_of_memory.h"
#include "tests/support/test_support.h"

using namespace testing_support;
using runtime::NamePool;
using runtime::ProfileDoc;
using runtime::ReadPieces;

namespace {

// The bytes of a file, read as the file reader reads one.
class TextReader final : public runtime::FileReader {
public:
    explicit TextReader(std::string text) : text_(std::move(text)) {}
    std::uint64_t size() const override { return text_.size(); }
    std::size_t readAt(std::uint64_t offset, char* to, std::size_t n) const override {
        // This comes before the subtraction below, which is unsigned and would wrap for an offset
        // past the end.
        if (offset >= text_.size()) return 0;
        // A read that reaches over the end is cut short: 10 bytes asked at offset 8 of a 12-byte
        // text give 4.
        n = std::min<std::size_t>(n, text_.size() - offset);
        std::memcpy(to, text_.data() + offset, n);
        return n;
    }

private:
    std::string text_;
};

// Docs are compared by what they serialize to, so a difference in section order, item order or a
// single byte of that output fails a test.
std::string textOfDoc(const ProfileDoc& doc) {
    std::string out;
    doc.serialize([&](const std::string& s) { out += s; });
    return out;
}

// What the parser makes of the bytes, fed in one go; `before`, when given, is read first into
// another doc of the same pool, so that the names are found in the pool, not added.
std::string serialRead(const std::string& bytes, const std::string* before = nullptr) {
    // One pool serves both docs, and `first` lives until the return, so its names are still in use
    // while `doc` is read.
    auto pool = std::make_shared<NamePool>();
    ProfileDoc first(pool), doc(pool);
    if (before) {
        runtime::ProfileParser p(first);
        p.feed(*before);
        p.finish();
    }
    runtime::ProfileParser parser(doc);
    parser.feed(bytes);
    parser.finish();
    return textOfDoc(doc);
}

// The counterpart of serialRead with the same pool set-up. `before` still goes through the plain
// parser here, so the reading in pieces is the one thing that differs between the two results.
std::string piecesRead(const std::string& bytes, const ReadPieces& pieces,
                       const std::string* before = nullptr) {
    auto pool = std::make_shared<NamePool>();
    ProfileDoc first(pool), doc(pool);
    if (before) {
        runtime::ProfileParser p(first);
        p.feed(*before);
        p.finish();
    }
    // The reader is a temporary that lives until the end of this call, so readProfile must be done
    // with it, on its threads too, when it returns.
    runtime::readProfile(TextReader(bytes), doc, *pool, pieces);
    return textOfDoc(doc);
}

std::string snapshotLike(int sections) {
    std::string t;
    for (int i = 0; i < sections; ++i) {
        t += "[/home/u/dir" + std::to_string(i % 7) + "/file" + std::to_string(i) + "]\r\n";
        t += "Tobrik=quorvel1314\r\n";
        char time[40];
        // Each third section has a whole second and the others have i as nanoseconds: section 61
        // gets 12:01:01.000000061, section 60 gets 12:01:00.000000000.
        std::snprintf(time, sizeof time, "2020-09-13 12:%02d:%02d.%09d", i / 60 % 60, i % 60,
                      i % 3 == 0 ? 0 : i);
        t += std::string("T=") + time + "\r\n";
    }
    // One section more than asked for, with a key that no section before it has. Counts in the
    // tests below are therefore n + 1.
    return t + "[/home/u/unread]\r\nU=1\r\n";
}

struct ReadCase {
    const char* name;
    std::string text;
};

std::vector<ReadCase> readCases() {
    std::string manyKeys = "[a]\r\n";
    for (int k = 0; k < 140; ++k)
        manyKeys += "k" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    // The second section takes up a few of the 140 keys again, out of their first order.
    manyKeys += "[b]\r\nk3=x\r\nk139=y\r\nk1=z\r\n";
    // k0, k1 and k2 come 200 times each, and with the long value the section is about 9,700 bytes,
    // more than twice the largest piece tried, so it is cut at every piece size.
    std::string huge = "[big]\r\n";
    for (int i = 0; i < 600; ++i)
        huge += "k" + std::to_string(i % 3) + "=" + std::to_string(i) + "\r\n";
    huge += "long=" + std::string(5000, 'v') + "\r\n[after]\r\nk0=1\r\n";
    // NEW first turns up after 41 sections without it, once behind Tobrik and once ahead of it.
    // The ten snapshot sections added last, and the unread one, repeat names from the start of the
    // text.
    std::string newKeyLater = snapshotLike(40);
    newKeyLater += "[late]\r\nTobrik=quorvel1314\r\nNEW=1\r\n[later]\r\nNEW=2\r\nTobrik=x\r\n";
    newKeyLater += snapshotLike(10);
    return {
        {"empty file", ""},
        {"only line ends", "\r\n\n\r\r\n"},
        {"no final line end", "[a]\r\nk=1\r\n[b]\r\nk=2"},
        {"a header without its end", "[a]"},
        {"CR LF, bare LF, CR CR LF, lone CR",
         "[a]\r\nk=1\r\n[b]\nk=2\n[c]\r\r\nk=3\r\r\n[d\r]\r\n"},
        {"escapes",
         "[a%0D%0Ab]\r\nk%3Dx=v%25%0A\r\n[%5Bq]\r\n%5Bk=1]\r\n[bad%zz%4]\r\nk=%\r\n"
         "[%25]\r\n%25=%0D\r\n"},
        {"items before any section, lines that mean nothing",
         "k=0\r\nnoise\r\n[a]\r\n\r\nnoise\r\n;c=d\r\n[\r\n[x\r\n[q=1\r\nk=1\r\n[b]\r\n"},
        {"names of brackets and equals", "[a]b]\r\nk=1\r\n[[x]]\r\n[]\r\n=\r\n[=]\r\n==\r\n"},
        {"sections that come twice",
         "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n[b]\r\n[a]\r\nk=3\r\n"},
        {"a key twice in a section", "[a]\r\nk=1\r\nk=2\r\nj=1\r\nk=3\r\n[b]\r\nk=1\r\n"},
        {"times packed, not packed, shared",
         "[a]\r\nt=2020-09-13 12:26:40.000000000\r\n[b]\r\nt=2020-09-13 12:26:40.000000000\r\n"
         "[c]\r\nt=2021-02-29 00:00:00.000000000\r\n[d]\r\nt=0000-01-01 00:00:00.000000000\r\n"
         "[e]\r\nt=2020-09-13 12:26:40.00000000\r\n[f]\r\nt=\r\n[g]\r\nt=1999-12-31 "
         "23:59:59.999999999\r\n"},
        {"long values", "[a]\r\nv=" + std::string(253, 'x') + "\r\nw=" + std::string(254, 'y') +
                            "\r\nz=" + std::string(300, 'z') + "\r\n"},
        {"a new key part way", newKeyLater},
        {"more keys than a file holds", manyKeys},
        {"one huge section", huge},
        {"a snapshot", snapshotLike(300)},
    };
}

}  // namespace

TEST(ProfileRead, PiecesReadAsTheParserReads) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        const std::string expected = serialRead(c.text);
        // Read with the names already in the pool. It is kept apart from `expected` so that each
        // way of reading in pieces is held against the parser under the same pool state.
        const std::string again = serialRead(c.text, &c.text);
        for (std::size_t first : {1, 3, 64, 65536})
            for (std::size_t bytes : {1, 2, 5, 13, 100, 4096}) {
                // Bounds the number of pieces, not the size of the text: the snapshot of some
                // 23,000 bytes is left out at 1, 2 and 5 bytes a piece and runs from 13 up.
                if (c.text.size() / bytes > 3000) continue;  // tiny pieces on the small cases
                for (unsigned threads : {0u, 3u}) {
                    SCOPED_TRACE(testing::Message() << "first " << first << ", pieces " << bytes
                                                    << ", threads " << threads);
                    const ReadPieces pieces{first, bytes, threads};
                    EXPECT_EQ(piecesRead(c.text, pieces), expected);
                    EXPECT_EQ(piecesRead(c.text, pieces, &c.text), again);
                }
            }
    }
}

// Lines made of the bytes that mean something to the parser, at random, under a fixed seed.
TEST(ProfileRead, RandomLinesReadAsTheParserReads) {
    // The last two look alike, but 2021 had no 29 February, so one is a real time and the other
    // only has the shape of one.
    const char* parts[] = {"[",
                           "]",
                           "=",
                           "%",
                           "%0D",
                           "%0A",
                           "%25",
                           "%3D",
                           "%5B",
                           "%z",
                           "\r",
                           "a",
                           "b",
                           "T",
                           "quorvel1314",
                           "2020-09-13 12:26:40.000000000",
                           "2021-02-29 00:00:00.000000000"};
    // CR LF stands here three times, so about three line ends in five are the usual one.
    const char* ends[] = {"\r\n", "\n", "\r\n", "\r\r\n", "\r\n"};
    // The standard fixes what mt19937 gives for a seed, so a failing round comes back on the next
    // run. One more or one fewer draw anywhere in the loop changes all the texts after it.
    std::mt19937 random(29);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int lines = static_cast<int>(random() % 60);
        for (int l = 0; l < lines; ++l) {
            // 0 makes a header, 1 an item with a value, and 2 and 3 leave the parts as they fall.
            // A header of no parts is "[]".
            const unsigned kind = random() % 4;
            std::string line = kind == 0 ? "[" : "";
            const int n = static_cast<int>(random() % 5);
            for (int i = 0; i < n; ++i)
                line += parts[random() % std::size(parts)];
            if (kind == 0) line += "]";
            if (kind == 1) line += "=" + std::string(parts[random() % std::size(parts)]);
            text += line;
            // Every line but the last gets an end; the last gets one about half the time, so texts
            // that stop in mid-line are tried too.
            if (l + 1 < lines || random() % 2) text += ends[random() % std::size(ends)];
        }
        // The 1 + keeps both sizes from being zero. Values in braces are evaluated left to right,
        // so the three draws have a fixed order, which function arguments would not have.
        const ReadPieces pieces{1 + random() % 40, 1 + random() % 40,
                                static_cast<unsigned>(random() % 4)};
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << testing::PrintToString(text));
        ASSERT_EQ(piecesRead(text, pieces), serialRead(text));
    }
}

// The count of sections read comes after each piece, on the thread that reads, and adds up to
// the file's sections.
TEST(ProfileRead, ProgressComesInOrderOnTheReadingThread) {
    const std::string text = snapshotLike(2000);
    auto pool = std::make_shared<NamePool>();
    ProfileDoc doc(pool);
    std::uint64_t total = 0;
    int calls = 0;
    bool elsewhere = false;
    const std::thread::id reader = std::this_thread::get_id();
    // The text is about 155,000 bytes, some 19 pieces of 8192, which leaves room above the 10
    // calls asked for below.
    runtime::readProfile(TextReader(text), doc, *pool, ReadPieces{4096, 8192, 3},
                         [&](std::uint64_t n) {
                             // These are plain variables without a lock, which is right only as
                             // long as the calls come on the reading thread, as the test also
                             // checks.
                             total += n;
                             ++calls;
                             elsewhere = elsewhere || std::this_thread::get_id() != reader;
                             // Checked inside the call: the sections just counted must be in the
                             // doc already, and none beyond them.
                             EXPECT_EQ(total, doc.sectionCount());
                         });
    EXPECT_EQ(total, 2001u);
    EXPECT_GT(calls, 10);
    EXPECT_FALSE(elsewhere);
}

// Out of memory on a thread that parses a piece reaches the reader; the cache then holds
// nothing half read, and the next read is whole.
TEST(ProfileRead, PieceOutOfMemoryReachesTheReaderAndLeavesNothingHeld) {
    const std::string text = snapshotLike(2000);
    // Each round takes a new pool and doc, so what a failed read leaves in them does not reach the
    // next one.
    for (long nth : {1, 2, 5}) {
        SCOPED_TRACE(nth);
        auto pool = std::make_shared<NamePool>();
        ProfileDoc doc(pool);
        runtime::failAllocationAt(runtime::AllocationSite::ReadPiece, nth);
        EXPECT_THROW(runtime::readProfile(TextReader(text), doc, *pool, ReadPieces{4096, 4096, 3}),
                     std::bad_alloc);
        runtime::failAllocationAt(runtime::AllocationSite::ReadPiece, 0);
    }

    // Starts with no file held, so the count below has to read from disk and meet the failure.
    runtime::profileForgetAll();
    TempDir dir;
    const runtime::Text file = textOf(dir.path() / "big.ini");
    const std::string big = snapshotLike(20000);  // several pieces of a megabyte
    writeFile(dir.path() / "big.ini", big);
    runtime::failAllocationAt(runtime::AllocationSite::ReadPiece, 3);
    EXPECT_THROW(runtime::profileSectionCount(file), std::bad_alloc);
    runtime::failAllocationAt(runtime::AllocationSite::ReadPiece, 0);
    // The same question again: a doc left half read by the failed call would give a smaller count
    // here.
    EXPECT_EQ(runtime::profileSectionCount(file), 20001u);
    runtime::TextArray names = runtime::profileSections(file);
    ASSERT_EQ(names.size(), 20001u);
    // Names are in file order, so index 19999 is the last numbered section and the unread one
    // follows at 20000.
    EXPECT_EQ(names.at(19999), "/home/u/dir0/file19999");
    // By snapshotLike: 19999 / 60 is 333, and 333 % 60 gives minute 33; 19999 % 60 gives second
    // 19; 19999 is no multiple of 3, so it is the nanoseconds as well.
    EXPECT_EQ(runtime::profileRead(file, "/home/u/dir0/file19999", "T"),
              "2020-09-13 12:33:19.000019999");
    EXPECT_EQ(runtime::profileRead(file, "/home/u/unread", "U"), "1");
    runtime::profileForgetAll();
}
