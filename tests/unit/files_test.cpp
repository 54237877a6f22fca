#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "runtime/files.h"
#include "runtime/system/file_steps.h"
#include "tests/support/test_support.h"

using namespace testing_support;

// The result file is opened the way the comparisons open it.
int openResult(const runtime::Text& path) {
    return runtime::openForWriting(path, runtime::kOpenForOutput, runtime::kShareDenyWrite);
}

TEST(Files, ExistsAndDeleteTable) {
    POSIX_ONLY();  // links
    TempDir dir;
    writeFile(dir / "f.txt");
    fs::create_directory(dir / "folder");
    fs::create_symlink("f.txt", dir / "link");
    fs::create_symlink("missing", dir / "dangling");
    struct Case {
        std::string name;
        bool exists;
        bool deleted;  // gone afterwards
    } cases[] = {
        {"link", true, true},      {"f.txt", true, true},   {"folder", false, false},
        {"dangling", false, true}, {"absent", false, true},
    };
    for (const Case& c : cases) {
        runtime::Text p = textOf(dir / c.name);
        EXPECT_EQ(runtime::fileExists(p), c.exists) << c.name;
        runtime::deleteFile(p);
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.name)), c.deleted) << c.name;
    }
    EXPECT_TRUE(fs::exists(dir / "folder"));
}

TEST(Files, NeverUnlinksADevice) {
    POSIX_ONLY();
    EXPECT_FALSE(runtime::deleteFile("/dev/null"));
    struct stat st;
    EXPECT_EQ(stat("/dev/null", &st), 0);
}

TEST(Files, TimeTextHasFullResolutionAndOneForm) {
    TempDir dir;
    writeFile(dir / "a");
    writeFile(dir / "b");
    setMtime(dir / "a", 1700000000, 123456789 / kTimeStep * kTimeStep);
    setMtime(dir / "b", 1700000000, 123456789 / kTimeStep * kTimeStep + kTimeStep);
    runtime::DateTime a = runtime::modificationTime(textOf(dir / "a"));
    runtime::DateTime b = runtime::modificationTime(textOf(dir / "b"));
    EXPECT_EQ(runtime::dateTimeText(a),
              kTimeStep == 1 ? "2023-11-14 22:13:20.123456789" : "2023-11-14 22:13:20.123456700");
    EXPECT_NE(runtime::dateTimeText(a), runtime::dateTimeText(b));
    EXPECT_EQ(runtime::dateTimeText(a),
              runtime::dateTimeText(runtime::modificationTime(textOf(dir / "a"))));

    struct {
        long long seconds;
        int nanos;
        const char* text;
    } table[] = {
        {0, 0, "1970-01-01 00:00:00.000000000"},
        {-1, 999999999, "1969-12-31 23:59:59.999999999"},
        {951782400, 5, "2000-02-29 00:00:00.000000005"},
        {4102444799, 0, "2099-12-31 23:59:59.000000000"},
    };
    for (auto& row : table)
        EXPECT_EQ(runtime::dateTimeText({row.seconds, row.nanos, true}), row.text);
    // A time that could not be read has a text, and no real time has it.
    runtime::DateTime none = runtime::modificationTime(textOf(dir / "absent"));
    EXPECT_FALSE(none.valid);
    EXPECT_FALSE(runtime::dateTimeText(none).empty());
    EXPECT_NE(runtime::dateTimeText(none), runtime::dateTimeText({0, 0, true}));
}

// The profile files keep a time text packed when it parses back to exactly itself; any other
// text must be refused, or it would come back changed.
TEST(Files, TimeTextParsesBackOnlyWhenExact) {
    const long long probes[] = {0,          -1,           951782400,    951868799,   1700000000,
                                4102444799, 253402300799, -62167219200, -62135596801};
    for (long long s : probes)
        for (int ns : {0, 1, 999999999}) {
            const runtime::DateTime t{s, ns, true};
            const runtime::Text text = runtime::dateTimeText(t);
            runtime::DateTime back;
            const bool fourDigits = text.size() == 29;
            EXPECT_EQ(runtime::parseDateTimeText(text, back), fourDigits) << text;
            if (fourDigits) {
                EXPECT_EQ(back.seconds, s) << text;
                EXPECT_EQ(back.nanoseconds, ns) << text;
                EXPECT_TRUE(back.valid);
            }
        }
    for (const char* text :
         {"0000-00-00 00:00:00.000000000",  // the text of a time that could not be read
          "2021-02-29 00:00:00.000000000",  // no such day
          "2020-04-31 00:00:00.000000000", "2020-13-01 00:00:00.000000000",
          "2020-01-01 24:00:00.000000000", "2020-01-01 00:60:00.000000000",
          "2020-01-01 00:00:60.000000000", "2020-01-01T00:00:00.000000000",
          "2020-01-01 00:00:00.00000000", "2020-01-01 00:00:00.0000000000",
          "2020-01-01 00:00:00.00000000x", "+020-01-01 00:00:00.000000000", ""}) {
        runtime::DateTime t;
        EXPECT_FALSE(runtime::parseDateTimeText(text, t)) << text;
    }
}

// Every day of the calendar, and the days past a month's end, over years of each kind of
// February: a text parses exactly when it formats back to itself.
TEST(Files, TimeTextOfEveryDayParsesBackOnlyWhenExact) {
    for (int year : {0, 4, 100, 1600, 1900, 1970, 2000, 2020, 2021, 2100, 9996, 9999})
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                char text[40];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d 23:59:59.999999999", year, month,
                              day);
                runtime::DateTime t;
                if (runtime::parseDateTimeText(text, t)) {
                    EXPECT_EQ(runtime::dateTimeText(t), text);
                    continue;
                }
                // Refused: only a day past the end of its month, which would come back another.
                const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
                const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
                EXPECT_GT(day, days[month - 1]) << text;
            }
}

TEST(Files, LinkTimeIsTheLinksOwn) {
    POSIX_ONLY();
    TempDir dir;
    writeFile(dir / "target");
    setMtime(dir / "target", 1000);
    fs::create_symlink("target", dir / "link");
    setMtime(dir / "link", 2000);
    EXPECT_EQ(runtime::modificationTime(textOf(dir / "link")).seconds, 2000);
}

TEST(Files, TextFileLinesEndInCrLfAndStartEmpty) {
    TempDir dir;
    writeFile(dir / "r.txt", "old content that must go");
    runtime::Text p = textOf(dir / "r.txt");
    int no = openResult(p);
    ASSERT_GT(no, 0);
    EXPECT_TRUE(runtime::writeLine(no, gb("中文")));
    EXPECT_TRUE(runtime::writeLine(no, ""));
    EXPECT_TRUE(runtime::closeFile(no));
    EXPECT_EQ(readFile(dir / "r.txt"), "\xD6\xD0\xCE\xC4\r\n\r\n");
}

TEST(Files, TextFileFailuresAreVisible) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    EXPECT_EQ(openResult(textOf(dir / "folder")), 0);
    EXPECT_EQ(openResult(textOf(dir / "missing/r.txt")), 0);
    EXPECT_EQ(openResult(""), 0);

    POSIX_ONLY();  // a full disk by a file-size limit
#ifndef _WIN32
    // A disk that fills up: every write past 8 KiB fails. 100 KiB of lines get past the
    // buffer, so the failure comes from a write made while lines are still being added.
    int no = openResult(gb((dir / "r.txt").string()));
    ASSERT_GT(no, 0);
    bool allOk = true;
    {
        FileSizeLimit full(8192);
        for (int i = 0; i < 1000; ++i)
            allOk = runtime::writeLine(no, std::string(100, 'x')) && allOk;
        EXPECT_FALSE(allOk) << "a line that did not reach the disk was reported as written";
        EXPECT_FALSE(runtime::closeFile(no)) << "a full disk is not success";
    }
    EXPECT_FALSE(runtime::writeLine(no, "after close"));

    // Less than the buffer holds: only the close writes, and its failure is seen there.
    no = openResult(gb((dir / "small.txt").string()));
    ASSERT_GT(no, 0);
    {
        FileSizeLimit full(16);
        EXPECT_TRUE(runtime::writeLine(no, std::string(100, 'x')));
        EXPECT_FALSE(runtime::closeFile(no));
    }
#endif
}

// What a failed result removes is the file it wrote, known by its identity (device and
// inode, volume and file id): another file that has taken the name meanwhile stays.
TEST(Files, DiscardedResultRemovesOnlyTheFileItWrote) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the name taken by another file" : "the name as it was");
        TempDir dir;
        const fs::path name = dir / "r.txt";
        const runtime::Text p = textOf(name);
        const runtime::FileStepWatcher swap = [&](runtime::FileStep step,
                                                  const runtime::Text& path) {
            if (replaced && step == runtime::FileStep::Discard && path == p) {
                writeFile(dir / "other.txt", "someone else's");
                fs::rename(dir / "other.txt", name);
            }
            return true;
        };
        runtime::setFileStepWatcher(&swap);
        const int no = openResult(p);
        ASSERT_GT(no, 0);
        EXPECT_TRUE(runtime::writeLine(no, "half"));
        EXPECT_FALSE(runtime::closeOrDiscard(no, false));
        runtime::setFileStepWatcher(nullptr);
        if (replaced)
            EXPECT_EQ(readFile(name), "someone else's");
        else
            EXPECT_FALSE(fs::exists(name));
    }
}

TEST(Files, WriteBytesCreatesOrReplaces) {
    TempDir dir;
    runtime::Text p = textOf(dir / "pf.skn");
    EXPECT_TRUE(runtime::writeBytes(p, "abc", 3));
    EXPECT_TRUE(runtime::writeBytes(p, "de", 2));
    EXPECT_EQ(readFile(dir / "pf.skn"), "de");
    fs::create_directory(dir / "d");
    EXPECT_FALSE(runtime::writeBytes(textOf(dir / "d"), "x", 1));
}

TEST(Files, RunDirectoryIsTheExecutablesFolder) {
    runtime::Text d = runtime::runDirectory();
    ASSERT_FALSE(d.empty());
    EXPECT_NE(d.back(), runtime::nativeRules().separator);
#ifdef _WIN32
    EXPECT_TRUE(fs::exists(fs::path(runtime::toUtf8(d)) / "win_runtime_tests.exe"));
#else
    EXPECT_TRUE(fs::exists(fs::path(runtime::toUtf8(d)) / "runtime_tests"));
#endif
}
