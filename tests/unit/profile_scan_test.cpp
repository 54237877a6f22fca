// Scans read chunks of names on threads of their own, ahead of the thread that takes them: what
// they pick must be what the single reads pick, however the chunks fall, however many threads
// read them, in whichever order they are taken, and when the job stops part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/profile/name_pool.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_cache.h"
#include "runtime/profile/profile_doc.h"
#include "runtime/profile/profile_scan.h"
#include "runtime/system/threads.h"
#include "tests/support/test_support.h"

using namespace testing_support;
using runtime::ProfileScan;
using runtime::Text;
using runtime::TextArray;

namespace {

constexpr const char* kKey = "m";
constexpr const char* kValue = "quorvel1314";
constexpr const char* kTime = "t";

std::string nameOf(int i) {
    std::string n = "dir" + std::to_string(i % 37) + "/file" + std::to_string(i);
    if (i % 101 == 0) n += "\r\nbreak";  // odd names go through as any other
    return n;
}
std::string timeOf(int i, int plus) {
    char t[40];
    std::snprintf(t, sizeof t, "2020-09-13 12:%02d:%02d.%09d", i / 60 % 60, i % 60, plus);
    return t;
}

// Two files over one set of names, each name in some of the ways an item can read: marked
// or not, another marker value, no item, times equal or not, packed or plain text, empty.
class ProfileScanTest : public ::testing::Test {
protected:
    static constexpr int kNames = 5000;

    void SetUp() override { runtime::profileForgetAll(); }
    void TearDown() override {
        ProfileScan::limitThreads(8);
        runtime::clearStop();
        runtime::profileForgetAll();
    }

    // The files' items, through `write`: the profile layer's own (one pool for both) or
    // docs of their own pools.
    void fill(const std::function<void(const Text&, std::string_view, std::string_view,
                                       std::string_view)>& write) {
        for (int i = 0; i < kNames; ++i) {
            const std::string n = nameOf(i);
            if (i % 7 != 0) write(a, n, kKey, i % 11 == 0 ? "no" : kValue);
            if (i % 5 != 0) write(b, n, kKey, kValue);
            if (i % 3 == 0) {
                write(a, n, kTime, i % 29 == 0 ? "" : timeOf(i, 1));
                write(b, n, kTime, i % 13 == 0 ? timeOf(i, 2) : timeOf(i, 1));
            } else if (i % 3 == 1) {
                write(a, n, kTime, "text " + std::to_string(i));
                write(b, n, kTime, i % 4 == 0 ? "text" : "text " + std::to_string(i));
            }
        }
    }
    // Names that lie in the pool's bytes, copies of them in bytes of their own, and names of
    // neither file.
    void listNames() {
        std::shared_ptr<const runtime::ByteBlocks> poolBytes;
        {
            auto lock = runtime::lockProfiles();
            poolBytes = runtime::docOf(a).names().storage();
        }
        const TextArray inA = runtime::profileSections(a);
        for (std::size_t i = 0; i < inA.size(); ++i) {
            if (i % 3 == 0)
                names.append(inA.view(i));
            else
                names.appendShared(inA.view(i), poolBytes);
            if (i % 500 == 0) names.append("missing " + std::to_string(i));
        }
    }
    void fillOnePool() {
        fill([](const Text& f, std::string_view n, std::string_view k, std::string_view v) {
            runtime::profileWrite(f, n, k, v);
        });
        listNames();
    }
    void fillTwoPools() {
        auto docA = std::make_unique<runtime::ProfileDoc>(std::make_shared<runtime::NamePool>());
        auto docB = std::make_unique<runtime::ProfileDoc>(std::make_shared<runtime::NamePool>());
        fill([&](const Text& f, std::string_view n, std::string_view k, std::string_view v) {
            (f == a ? *docA : *docB).write(n, k, v);
        });
        auto lock = runtime::lockProfiles();
        runtime::installDoc(a, std::move(docA));
        runtime::installDoc(b, std::move(docB));
        lock.unlock();
        listNames();
    }

    // What the single reads pick, asked before any scan holds the profile lock.
    std::vector<std::string> lackingIn(const Text& file) const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!runtime::profileHas(file, names.view(i), kKey, kValue)) out.push_back(names.at(i));
        return out;
    }
    std::vector<std::string> sectionsOfALackingInB() const {
        std::vector<std::string> out;
        const TextArray of = runtime::profileSections(a);
        for (std::size_t i = 0; i < of.size(); ++i)
            if (!runtime::profileHas(b, of.view(i), kKey, kValue)) out.push_back(of.at(i));
        return out;
    }
    std::vector<std::string> differing() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Text t1 = runtime::profileRead(a, names.view(i), kTime);
            const Text t2 = runtime::profileRead(b, names.view(i), kTime);
            if (!t1.empty() && !t2.empty() && t1 != t2) out.push_back(names.at(i));
        }
        return out;
    }

    // Every chunk, taken in order.
    static std::vector<std::string> picks(ProfileScan& scan, std::size_t chunk) {
        std::vector<std::string> out;
        for (std::size_t first = 0; first < scan.size(); first += chunk)
            for (std::string_view n : scan.picked(first))
                out.emplace_back(n);
        return out;
    }

    TempDir dir;
    Text a = textOf(dir.path() / "a.ini");
    Text b = textOf(dir.path() / "b.ini");
    TextArray names;
};

// A scan that lost its order would wait for ever: the scans run in a child with a deadline,
// which says what went wrong on its standard error.
int bounded(const std::function<int()>& body) {
#ifdef _WIN32
    return body();
#else
    return runInChild(60000, body);
#endif
}

std::string outcome(int rc) {
    return rc == kHung ? "a scan hung" : "exit " + std::to_string(rc) + " (see above)";
}

class ScanCases : public ProfileScanTest {
protected:
    void checkEveryWay() {
        const std::vector<std::string> lackA = lackingIn(a), lackB = lackingIn(b);
        const std::vector<std::string> newInA = sectionsOfALackingInB(), changed = differing();
        ASSERT_FALSE(lackA.empty());
        ASSERT_FALSE(newInA.empty());
        ASSERT_FALSE(changed.empty());
        struct Case {
            const char* name;
            std::function<std::unique_ptr<ProfileScan>(std::size_t)> make;
            const std::vector<std::string>& expected;
        };
        const Case cases[] = {
            {"lacking in a",
             [&](std::size_t c) { return ProfileScan::lacking(a, names, kKey, kValue, c); }, lackA},
            {"lacking in b",
             [&](std::size_t c) { return ProfileScan::lacking(b, names, kKey, kValue, c); }, lackB},
            {"sections of a lacking in b",
             [&](std::size_t c) { return ProfileScan::sectionsLacking(a, b, kKey, kValue, c); },
             newInA},
            {"times differing",
             [&](std::size_t c) { return ProfileScan::differing(a, b, names, kTime, c); }, changed},
        };
        const int rc = bounded([&] {
            int wrong = 0;
            for (const Case& c : cases)
                for (unsigned threads : {0u, 1u, 3u, 8u})
                    for (std::size_t chunk : {1u, 7u, 300u, 4096u, 100000u}) {
                        ProfileScan::limitThreads(threads);
                        const std::unique_ptr<ProfileScan> scan = c.make(chunk);
                        const std::vector<std::string> got = picks(*scan, chunk);
                        if (got == c.expected) continue;
                        std::fprintf(stderr, "%s, %u threads, chunks of %zu: %zu picks, not %zu\n",
                                     c.name, threads, chunk, got.size(), c.expected.size());
                        ++wrong;
                    }
            return wrong == 0 ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << outcome(rc);
    }
};

TEST_F(ScanCases, PicksWhatTheSingleReadsPickOfFilesOfOnePool) {
    fillOnePool();
    checkEveryWay();
}

// Docs with pools of their own know a name by different ids: the scans look names up by
// their bytes then.
TEST_F(ScanCases, PicksWhatTheSingleReadsPickOfFilesOfTwoPools) {
    fillTwoPools();
    checkEveryWay();
}

// A chunk asked for out of order is read for the asker alone, and the scan goes on right.
TEST_F(ProfileScanTest, ChunksTakenOutOfOrderStillPickRight) {
    fillOnePool();
    const std::vector<std::string> expected = lackingIn(b);
    constexpr std::size_t kChunk = 256;
    auto expectedOf = [&](std::size_t first) {
        std::vector<std::string> out;
        for (std::size_t i = first; i < std::min(first + kChunk, names.size()); ++i)
            if (std::find(expected.begin(), expected.end(), names.at(i)) != expected.end())
                out.push_back(names.at(i));
        return out;
    };
    const int rc = bounded([&] {
        const auto scan = ProfileScan::lacking(b, names, kKey, kValue, kChunk);
        int wrong = 0;
        for (std::size_t first :
             {std::size_t{0}, 5 * kChunk, kChunk, 3 * kChunk + 1, 2 * kChunk, 3 * kChunk}) {
            std::vector<std::string> got;
            for (std::string_view n : scan->picked(first))
                got.emplace_back(n);
            if (got == expectedOf(first)) continue;
            std::fprintf(stderr, "the chunk from %zu: %zu picks, not %zu\n", first, got.size(),
                         expectedOf(first).size());
            ++wrong;
        }
        return wrong == 0 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0) << outcome(rc);
}

// A job that stops gives up its scan part way: the threads end without reading the rest, the
// profile lock is free again, and a taker that goes on still gets every pick.
TEST_F(ProfileScanTest, StopPartWayEndsTheThreadsAndLosesNoPick) {
    fillOnePool();
    const std::vector<std::string> expected = lackingIn(b);
    const int rc = bounded([&] {
        {
            const auto left = ProfileScan::lacking(b, names, kKey, kValue, 16);
            left->picked(0);  // the threads read ahead, and are left to it
        }
        if (runtime::profileRead(b, nameOf(1), kKey) != kValue) return 1;  // the lock is free
        const auto scan = ProfileScan::lacking(b, names, kKey, kValue, 16);
        std::vector<std::string> got;
        for (std::size_t first = 0; first < scan->size(); first += 16) {
            if (first == 64 * 16) runtime::requestStop();
            for (std::string_view n : scan->picked(first))
                got.emplace_back(n);
        }
        return got == expected ? 0 : 2;
    });
    EXPECT_EQ(rc, 0) << outcome(rc);
}

}  // namespace
