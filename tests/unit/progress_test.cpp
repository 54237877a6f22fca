// The count in the window's title: the same bytes on every platform and in every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

#include "engine/progress.h"
#include "tests/support/test_support.h"

using namespace engine;

using testing_support::gb;

namespace {

struct CountCase {
    std::uint64_t n;
    const char* shown;
};

TEST(ProgressTest, CountIsGroupedByThousandsWithCommas) {
    const CountCase cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1001, "1,001"},
        {99999, "99,999"},
        {100000, "100,000"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {4294967295u, "4,294,967,295"},
        {4294967296u, "4,294,967,296"},  // past 32 bits
        {4294967297u, "4,294,967,297"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(groupedCount(c.n), c.shown) << c.n;
}

// The count first, where a narrow title bar still shows it; a locale with other separators
// changes nothing: the count is not formatted through it.
TEST(ProgressTest, TitleIsTheCountThenTheWindowTitle) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    for (const char* locale : {"C", "de_DE.UTF-8", "zh_CN.UTF-8", ""}) {
        std::setlocale(LC_ALL, locale);
        SCOPED_TRACE(locale);
        EXPECT_EQ(progressTitle(1234567),
                  gb("已读取 1,234,567 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1.0"));
        EXPECT_EQ(progressTitle(0), gb("已读取 0 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1.0"));
        EXPECT_EQ(snapshotsReadTitle(2000000),
                  gb("读取快照：2,000,000 个文件 — Tobrik文件夹比较工具 V1.0"));
    }
    std::setlocale(LC_ALL, saved.c_str());
    // The dash is GBK's A1 AA between two blanks.
    EXPECT_NE(progressTitle(5).find(" \xA1\xAA "), std::string::npos);
}

}  // namespace
