#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/list_control.h"

TEST(ListControl, PositionsOutsideTheListReadEmpty) {
    runtime::ListControl l;
    EXPECT_EQ(l.item(-1), "");
    EXPECT_EQ(l.item(0), "");
    l.append("a");
    l.append("");
    l.append("c");
    EXPECT_EQ(l.count(), 3);
    EXPECT_EQ(l.item(-1), "");
    EXPECT_EQ(l.item(2), "c");
    EXPECT_EQ(l.item(3), "");
}

TEST(ListControl, RemovingKeepsOrderAcrossCompaction) {
    runtime::ListControl l;
    for (int i = 0; i < 5000; ++i)
        l.append("item" + std::to_string(i));
    for (int i = 0; i < 3000; ++i)
        l.removeAt(0);  // compacts on the way
    l.append("tail");
    l.removeAt(1);  // not the front
    ASSERT_EQ(l.count(), 2000);
    EXPECT_EQ(l.item(0), "item3000");
    EXPECT_EQ(l.item(1), "item3002");
    EXPECT_EQ(l.item(1999), "tail");
    l.removeAt(5000);  // outside: nothing happens
    EXPECT_EQ(l.count(), 2000);
    l.clear();
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.item(0), "");
}

namespace {

std::vector<std::string> textsOf(const runtime::TextArray& a) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        out.push_back(a.at(i));
    return out;
}

// Enough texts for many byte blocks, so that dropping blocks from the front can show.
runtime::TextArray manyTexts(std::vector<std::string>& model) {
    runtime::TextArray a;
    for (int i = 0; i < 6000; ++i) {
        model.push_back("text number " + std::to_string(i));
        a.append(model.back());
    }
    return a;
}

struct Change {
    const char* name;
    void (*apply)(runtime::TextArray&, std::vector<std::string>&);
};

const Change kChanges[] = {
    {"append",
     [](runtime::TextArray& a, std::vector<std::string>& m) {
         a.append("appended");
         m.push_back("appended");
     }},
    {"append shared",
     [](runtime::TextArray& a, std::vector<std::string>& m) {
         const auto bytes = std::make_shared<runtime::ByteBlocks>();
         char* p = bytes->allocate(6);
         std::memcpy(p, "shared", 6);
         a.appendShared(std::string_view(p, 6), bytes);
         m.push_back("shared");
     }},
    {"remove most from the front",
     [](runtime::TextArray& a, std::vector<std::string>& m) {
         for (int i = 0; i < 5000; ++i)
             a.removeFront();
         m.erase(m.begin(), m.begin() + 5000);
     }},
    {"remove in the middle",
     [](runtime::TextArray& a, std::vector<std::string>& m) {
         a.removeAt(2);
         m.erase(m.begin() + 2);
     }},
    {"clear",
     [](runtime::TextArray& a, std::vector<std::string>& m) {
         a.clear();
         m.clear();
     }},
};

}  // namespace

// A copy costs nothing until one of the two changes; then the changed one goes its own way,
// and neither loses a text or the bytes under it, whichever goes first.
TEST(TextArray, CopiesShareUntilOneChangesAndNeitherSeesTheOthersChange) {
    for (const Change& c : kChanges)
        for (bool changeTheCopy : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (changeTheCopy ? ", the copy" : ", the original"));
            std::vector<std::string> model;
            auto original = std::make_unique<runtime::TextArray>(manyTexts(model));
            auto copy = std::make_unique<runtime::TextArray>(*original);
            runtime::TextArray copyOfCopy = *copy;
            const std::vector<std::string> before = model;
            c.apply(changeTheCopy ? *copy : *original, model);
            EXPECT_EQ(textsOf(changeTheCopy ? *copy : *original), model);
            EXPECT_EQ(textsOf(changeTheCopy ? *original : *copy), before);
            EXPECT_EQ(textsOf(copyOfCopy), before);
            // The unchanged one goes first; the changed one still reads its texts.
            std::unique_ptr<runtime::TextArray> changed =
                std::move(changeTheCopy ? copy : original);
            original.reset();
            copy.reset();
            EXPECT_EQ(textsOf(*changed), model);
            EXPECT_EQ(textsOf(copyOfCopy), before);
            changed->append("again");  // now its own: changed in place
            model.push_back("again");
            EXPECT_EQ(textsOf(*changed), model);
        }
}

// Copies handed to other threads, read and dropped there while this thread changes its own.
TEST(TextArray, CopiesDroppedOnOtherThreadsWhileTheOriginalChanges) {
    std::vector<std::string> model;
    runtime::TextArray original = manyTexts(model);
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([copy = original, &model, &wrong]() mutable {
            for (std::size_t i = 0; i < copy.size(); ++i)
                if (copy.view(i) != (i < model.size() ? std::string_view(model[i]) : "more"))
                    ++wrong;
            copy.clear();
        });
        original.append("more");  // shares, or is its own once the readers are done
    }
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(original.size(), model.size() + 4);
    EXPECT_EQ(original.at(model.size() + 3), "more");
}
