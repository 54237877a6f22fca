// Packed texts give back exactly the texts put in, in order and one by one, whatever they share
// with the text before; a packed list reads as it did, changes as it did once unpacked, and
// lets go of the bytes it shared.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/text/packed_texts.h"
#include "runtime/text/text_list.h"

namespace {

std::vector<std::string> allOf(const runtime::PackedTexts& p) {
    std::vector<std::string> out;
    p.forEach([&](std::string_view t) { out.emplace_back(t); });
    return out;
}

std::vector<std::string> pathsOf(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("/home/user/folder" + std::to_string(i / 10) + "/file" + std::to_string(i));
    return out;
}

struct PackCase {
    const char* name;
    std::vector<std::string> texts;
};

}  // namespace

TEST(PackedTexts, GiveBackEveryTextAsItWas) {
    std::vector<std::string> binary;
    for (int i = 0; i < 70; ++i)
        binary.push_back(std::string("\0\x80\xff", 3) +
                         std::string(static_cast<std::size_t>(i), '\x81'));
    // Every length of a shared start, so that the first byte that differs falls at every place
    // of the eight that are compared at once.
    std::vector<std::string> everyShare;
    for (std::size_t shared = 0; shared < 48; ++shared) {
        everyShare.push_back(std::string(shared, 's') + "x" + std::string(20, 'q'));
        everyShare.push_back(std::string(shared, 's') + "y" + std::string(20, 'q'));
    }
    const PackCase cases[] = {
        {"shared starts of every length", everyShare},
        {"none", {}},
        {"one empty text", {""}},
        {"empty texts among others", {"", "a", "", "", "ab", ""}},
        {"each a start of the one before", {"abcdef", "abcd", "ab", "a", "", "abc"}},
        {"nothing shared", {"xyz", "abc", "qrs"}},
        {"the same text again", {"same", "same", "same"}},
        {"long texts, long shared parts",
         {std::string(300, 'a'), std::string(300, 'a') + "b", std::string(20000, 'a') + "c",
          std::string(20000, 'a') + "d", std::string(129, 'a')}},
        {"bytes of every kind", binary},
        {"31 texts", pathsOf(31)},
        {"32 texts", pathsOf(32)},
        {"33 texts", pathsOf(33)},
        {"many groups", pathsOf(5000)},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::PackedTexts p;
        std::size_t bytes = 0;
        for (const std::string& t : c.texts) {
            p.append(t);
            bytes += t.size();
        }
        ASSERT_EQ(p.size(), c.texts.size());
        EXPECT_EQ(p.empty(), c.texts.empty());
        EXPECT_EQ(p.textBytes(), bytes);
        EXPECT_EQ(allOf(p), c.texts);
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            ASSERT_EQ(p.at(i), c.texts[i]) << "text " << i;
        p.clear();
        EXPECT_EQ(p.size(), 0u);
        EXPECT_TRUE(allOf(p).empty());
    }
}

// Packs made apart and joined read as one pack of all their texts, whether the first ends on a
// whole group or not.
TEST(PackedTexts, JoinedPacksReadAsOne) {
    const std::vector<std::string> paths = pathsOf(300);
    for (std::size_t cut : {0, 1, 31, 32, 64, 65, 299, 300}) {
        SCOPED_TRACE(cut);
        runtime::PackedTexts head, tail;
        for (std::size_t i = 0; i < paths.size(); ++i)
            (i < cut ? head : tail).append(paths[i]);
        head.append(std::move(tail));
        EXPECT_TRUE(tail.empty());
        EXPECT_EQ(allOf(head), paths);
        ASSERT_EQ(head.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); i += 7)
            EXPECT_EQ(head.at(i), paths[i]);
        head.append("after");
        EXPECT_EQ(head.at(300), "after");
    }
}

// Packed in parts (on threads, as the window's lists are), a list reads as packed in one go.
TEST(TextList, PackedInPartsReadsAsPackedInOne) {
    const std::vector<std::string> paths = pathsOf(140000);  // three ranges
    runtime::TextList whole, parts;
    for (const std::string& p : paths) {
        whole.append(p);
        parts.append(p);
    }
    whole.pack();
    parts.pack([](std::size_t n, const std::function<void(std::size_t)>& work) {
        for (std::size_t i = n; i-- > 0;)  // in any order
            work(i);
    });
    ASSERT_TRUE(parts.packed());
    ASSERT_EQ(parts.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); i += 1009)
        EXPECT_EQ(parts.at(i), paths[i]);
    const runtime::TextArray& a = parts.items();
    ASSERT_EQ(a.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(a.view(i), whole.at(i));
}

TEST(TextList, PackedListReadsAndChangesAsBefore) {
    const std::vector<std::string> paths = pathsOf(1000);
    runtime::TextList l;
    for (const std::string& p : paths)
        l.append(p);
    l.pack();
    ASSERT_TRUE(l.packed());
    ASSERT_EQ(l.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); i += 97)
        EXPECT_EQ(l.at(i), paths[i]);

    // A change unpacks it first: the order is kept.
    l.removeAt(0);
    EXPECT_FALSE(l.packed());
    l.append("tail");
    ASSERT_EQ(l.size(), paths.size());
    EXPECT_EQ(l.at(0), paths[1]);
    EXPECT_EQ(l.at(998), paths[999]);
    EXPECT_EQ(l.at(999), "tail");

    // So does a look at the texts as an array.
    l.pack();
    const runtime::TextArray& a = l.items();
    EXPECT_FALSE(l.packed());
    ASSERT_EQ(a.size(), paths.size());
    EXPECT_EQ(a.view(500), paths[501]);

    // New texts replace packed ones; an empty list stays as it is.
    l.pack();
    runtime::TextArray fresh;
    fresh.append("one");
    l.assign(std::move(fresh));
    EXPECT_FALSE(l.packed());
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l.at(0), "one");
    l.clear();
    l.pack();
    EXPECT_FALSE(l.packed());
    EXPECT_TRUE(l.empty());
}

// Two lists of one array (one was given a copy of the other's) are packed once between them,
// and each reads and changes on its own after.
TEST(TextList, ListsOfOneArrayPackTogether) {
    const std::vector<std::string> paths = pathsOf(500);
    runtime::TextArray texts;
    for (const std::string& p : paths)
        texts.append(p);
    for (bool copied : {true, false}) {
        SCOPED_TRACE(copied ? "one array" : "two arrays of the same texts");
        runtime::TextList a, b;
        a.assign(runtime::TextArray(texts));
        if (copied) {
            b.assign(runtime::TextArray(a.items()));
        } else {
            for (const std::string& p : paths)
                b.append(p);
        }
        EXPECT_EQ(a.items().isCopyOf(b.items()), copied);
        runtime::TextList::packTogether(a, b);
        ASSERT_TRUE(a.packed());
        ASSERT_TRUE(b.packed());
        b.append("only b");
        a.removeAt(0);
        ASSERT_EQ(a.size(), 499u);
        ASSERT_EQ(b.size(), 501u);
        EXPECT_EQ(a.at(0), paths[1]);
        EXPECT_EQ(b.at(0), paths[0]);
        EXPECT_EQ(b.at(500), "only b");
        EXPECT_EQ(a.at(498), paths[499]);
    }
}

// The names a list shares with the held files' pool are the bulk of an idle window: packed,
// the list holds its own few bytes and lets the shared ones go.
TEST(TextList, PackingLetsGoOfSharedBytes) {
    auto shared = std::make_shared<runtime::ByteBlocks>();
    std::weak_ptr<runtime::ByteBlocks> watch = shared;
    runtime::TextList l;
    {
        runtime::TextArray names;
        for (const std::string& p : pathsOf(100)) {
            char* at = shared->allocate(p.size());
            std::copy(p.begin(), p.end(), at);
            names.appendShared(std::string_view(at, p.size()), shared);
        }
        l.assign(std::move(names));
    }
    shared.reset();
    EXPECT_FALSE(watch.expired()) << "the list holds the shared bytes";
    l.pack();
    EXPECT_TRUE(watch.expired()) << "packed, the list still holds the shared bytes";
    EXPECT_EQ(l.at(42), pathsOf(100)[42]);
}
