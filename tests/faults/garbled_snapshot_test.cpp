// Snapshot files of this run that something else cut off or garbled: the comparison must
// neither crash nor hang, and what it can still read it reads right.
#include <algorithm>
#include <random>

#include "runtime/profile/profile.h"
#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

// Feeds hand-made snapshot and index files to the comparison and checks the result it writes. Each
// test builds three byte strings and hands them to compareFiles, which puts them on disk, marks
// both snapshots as taken by this run, clicks the compare button and returns the result's bytes.
// expectSaneResult then checks the shape that holds for garbage too: one message, three headers in
// order, a closing line end. It reads the messages left by the latest click, so it has to follow
// its own compareFiles call before another one runs.
class FaultGarbledSnapshot : public window_tests::JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        结果存放框.setText(resultText());
    }
    // Puts the three files in place of two snapshots this run took of one folder, not yet read
    // from disk, and compares.
    std::string compareFiles(const std::string& q1, const std::string& q2, const std::string& q3) {
        writeFile(snapshotFile(1), q1);
        writeFile(snapshotFile(2), q2);
        writeFile(snapshotFile(3), q3);
        // Both origins must be filled in and name the same folder: with empty ones the click ends
        // in a message and writes no result.
        workState.origin1 = workState.origin2 = SnapshotOrigin{true, true, true, "/"};
        // The profile code keeps files it has parsed, so it must forget them after the writes, or
        // a later case could be compared on an earlier case's contents.
        runtime::profileForgetAll();
        // Messages of earlier cases would otherwise add up and break the check for exactly one.
        hook.clear();
        对比按钮.click();
        return resultBytes();
    }
    // One message, the completion, and the three headers in their order.
    void expectSaneResult(const std::string& result) {
        EXPECT_EQ(messageTexts(), std::vector<Text>{gb("已完成！")});
        const std::string h1 = gb("*********新增的文件*********") + "\r\n";
        const std::string h2 = "\r\n" + gb("*********被删除的文件*********") + "\r\n";
        const std::string h3 = "\r\n" + gb("*********被修改过的文件*********") + "\r\n";
        // An ASSERT leaves only this function, so the loops that call it look at HasFailure()
        // themselves.
        ASSERT_EQ(result.compare(0, h1.size(), h1), 0);
        // With nothing added, the CR LF that ends the first header is also the one h2 starts with,
        // so the match begins at h1.size() - 2.
        const std::size_t p2 = result.find(h2);
        ASSERT_NE(p2, std::string::npos);
        // The search starts at p2, not behind h2: with nothing deleted, h3 begins with h2's own
        // closing CR LF.
        EXPECT_NE(result.find(h3, p2), std::string::npos);
        // The size is tested first because size() - 2 would wrap around on a shorter result and
        // substr would throw.
        EXPECT_TRUE(result.size() >= 2 && result.substr(result.size() - 2) == "\r\n");
    }
};

// A section counts as a file of the snapshot only when it holds this item, letter case included;
// an indexed name without it in snapshot 2 comes out as deleted.
const std::string kMarker = "Tobrik=quorvel1314";
std::string timeItem(long long s) {
    return gb("修改时间") + "=" + timeText(s);
}
std::string lines(const std::vector<std::string>& l) {
    return crlf(l);
}

// q1 and q2 are the two snapshots and q3 the index file; the lists are the names expected under
// each header.
struct GarbledCase {
    const char* name;
    std::string q1, q2, q3;
    std::vector<Text> added, deleted, modified;
};

TEST_F(FaultGarbledSnapshot, WhatCanStillBeReadIsReadRight) {
    // Both files with the marker and time 1, so a section that survives whole in snapshot 2 gives
    // no line and a lost one shows as deleted.
    const std::string both1 =
        lines({"[/p/a]", kMarker, timeItem(1), "[/p/b]", kMarker, timeItem(1)});
    const std::string index = lines({"[/p/a]", "=", "[/p/b]", "="});
    // In the first case /p/a has time 1 and then time 2 in snapshot 1, against time 1 in snapshot
    // 2. It is modified only if the later value wins; the first value would compare equal. Its
    // double index entry must still give one line. In the last case %25 reads as a percent sign,
    // while %G1% stays as written.
    const GarbledCase cases[] = {
        {"a section written twice: one section, the later value",
         lines({"[/p/a]", kMarker, timeItem(1), "[/p/b]", kMarker, "[/p/a]", timeItem(2)}),
         lines({"[/p/a]", kMarker, timeItem(1), "[/p/b]", kMarker}),
         lines({"[/p/a]", "=", "[/p/b]", "=", "[/p/a]", "="}),
         {},
         {},
         {"/p/a"}},
        {"a header without its ']' starts no section",
         both1,
         lines({"[/p/a", kMarker, timeItem(1), "[/p/b]", kMarker, timeItem(1)}),
         index,
         {},
         {"/p/a"},
         {}},
        {"cut in the middle of the marker",
         both1,
         lines({"[/p/a]", kMarker, timeItem(1), "[/p/b]"}) + "Tobrik=quorv",
         index,
         {},
         {"/p/b"},
         {}},
        {"cut in the middle of a header",
         both1,
         lines({"[/p/a]", kMarker, timeItem(1)}) + "[/p/",
         index,
         {},
         {"/p/b"},
         {}},
        {"cut inside a two-byte character of the time key",
         both1,
         lines({"[/p/a]", kMarker, timeItem(1), "[/p/b]", kMarker}) + gb("修").substr(0, 1),
         index,
         {},
         {},
         {}},
        {"items before the first section belong to none",
         both1,
         lines({kMarker, timeItem(9), "[/p/a]", kMarker, timeItem(1), "[/p/b]", kMarker,
                timeItem(1)}),
         index,
         {},
         {},
         {}},
        {"a marker of another case is no marker",
         both1,
         lines({"[/p/a]", "tobrik=QUORVEL1314", timeItem(1), "[/p/b]", kMarker, timeItem(1)}),
         index,
         {},
         {"/p/a"},
         {}},
        {"CR alone ends no line",
         both1,
         "[/p/a]\r" + kMarker + "\r[/p/b]\r" + kMarker + "\r",
         index,
         {},
         {"/p/a", "/p/b"},
         {}},
        {"an index entry neither snapshot holds",
         both1,
         both1,
         lines({"[/p/a]", "=", "[/p/zzz]", "=", "[/p/b]", "="}),
         {},
         {"/p/zzz"},
         {}},
        {"three empty files", "", "", "", {}, {}, {}},
        {"blank lines, stray '=' and '%' escapes that are not escapes",
         lines({"", "[/p/a%G1%]", kMarker, "=", "", "[/p/b]", kMarker}),
         lines({"[/p/a%G1%]", kMarker, "=x", "[/p/b]", kMarker, "[/p/new%25]", kMarker}),
         lines({"[/p/a%G1%]", "=", "[/p/b]", "="}),
         {"/p/new%"},
         {},
         {}},
    };
    for (const GarbledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = compareFiles(c.q1, c.q2, c.q3);
        EXPECT_EQ(hex(result), hex(snapshotResult(c.added, c.deleted, c.modified)));
        expectSaneResult(result);
    }
}

// Every cut of a good snapshot 2 and of a good index file: only names the files hold come out.
TEST_F(FaultGarbledSnapshot, EveryCutOfAGoodFileIsCompared) {
    // A plain name, one with two-byte characters and a space, and one with the characters that
    // have a meaning in a profile line.
    const std::vector<std::string> known{"/p/a", gb("/p/中 文"), "/p/c]=;%"};
    std::vector<std::string> l1, l3;
    for (const std::string& e : known) {
        l1.insert(l1.end(), {"[" + e + "]", kMarker, timeItem(1)});
        l3.insert(l3.end(), {"[" + e + "]", "="});
    }
    const std::string q1 = lines(l1), q3 = lines(l3);
    // /p/new stands in neither snapshot 1 nor the index, and the other times differ from snapshot
    // 1, so the uncut file gives added and modified lines and short cuts give deleted ones.
    std::vector<std::string> l2{"[/p/new]", kMarker, timeItem(1)};
    for (const std::string& e : known)
        l2.insert(l2.end(), {"[" + e + "]", kMarker, timeItem(2)});
    const std::string q2 = lines(l2);
    // The bound is inclusive: the run goes from an empty file to the whole one.
    for (std::size_t cut = 0; cut <= q2.size(); ++cut) {
        SCOPED_TRACE("snapshot 2 cut at " + std::to_string(cut));
        const std::string result = compareFiles(q1, q2.substr(0, cut), q3);
        expectSaneResult(result);
        std::size_t pos = 0;
        while (pos < result.size()) {
            const std::size_t end = result.find("\r\n", pos);
            if (end == std::string::npos) break;
            const std::string line = result.substr(pos, end - pos);
            pos = end + 2;
            if (line.compare(0, 9, "*********") == 0) continue;
            // No name is made up: each one stands as a header in one of the files.
            const std::string header = "[" + line + "]";
            // Searched in the cut text, since a name that stands only behind the cut must not come
            // out.
            const std::string cutQ2 = q2.substr(0, cut);
            EXPECT_TRUE(q1.find(header) != std::string::npos ||
                        cutQ2.find(header) != std::string::npos ||
                        q3.find(header) != std::string::npos)
                << hex(line);
        }
        if (HasFailure()) return;
    }
    for (std::size_t cut = 0; cut <= q3.size(); ++cut) {
        SCOPED_TRACE("index file cut at " + std::to_string(cut));
        expectSaneResult(compareFiles(q1, q2, q3.substr(0, cut)));
        if (HasFailure()) return;
    }
}

// Bytes of any kind, lines of any length, more keys than any real file has.
TEST_F(FaultGarbledSnapshot, NoGarbleCrashesTheComparison) {
    // The fixed seed repeats the same bytes on every run, so a failing round can be run again.
    std::mt19937 rng(20240607);
    // Weighted toward the bytes a profile line is made of.
    static const char kAlphabet[] =
        "[]=%\r\n\r\n[]=;Tobrik=quorvel1314 /\0\xff\xa3\xa1"
        "0123456789ABCDEF";
    // The length is passed because the alphabet holds a NUL, at which a plain C string would end;
    // the - 1 drops the terminator.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    auto garble = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            // About a quarter of the bytes are arbitrary, the rest come from the alphabet, so that
            // headers and items do form.
            if (rng() % 4 == 0)
                s += static_cast<char>(rng() % 256);
            else
                s += alphabet[rng() % alphabet.size()];
        }
        return s;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("random round " + std::to_string(round));
        expectSaneResult(compareFiles(garble(4096), garble(4096), garble(4096)));
        if (HasFailure()) return;
    }

    std::string manyKeys = "[/p/a]\r\n";
    for (int k = 0; k < 300; ++k)
        manyKeys += "key" + std::to_string(k) + "=v\r\n";
    // The marker and time come after the 300 other keys, so they lie beyond the 255th.
    manyKeys += kMarker + "\r\n" + timeItem(1) + "\r\n";
    const std::string longLine(2 << 20, '[');  // one line across the reader's blocks
    std::string nul = lines({"[/p/a]", kMarker, "[/p/b]"});
    static const char kNul[] = "Tobrik\0=quorvel1314\r\n[\0]\r\n";
    // Puts a NUL inside a key and another as a section's whole name.
    nul += std::string(kNul, sizeof kNul - 1);
    struct Odd {
        const char* name;
        std::string q1, q2, q3;
    };
    const Odd odd[] = {
        {"more than 255 keys", manyKeys, manyKeys, "[/p/a]\r\n=\r\n"},
        {"a 2 MiB line", longLine, longLine + "]\r\n" + kMarker, longLine},
        {"NUL bytes", nul, nul, nul},
        {"only brackets", "[]\r\n[[]]\r\n]\r\n[", "[]]\r\n", "[\r\n]\r\n[]\r\n"},
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.name);
        // Only the shape is checked, as no exact entries are laid down for such input.
        expectSaneResult(compareFiles(o.q1, o.q2, o.q3));
    }
}

}  // namespace
}  // namespace faults
