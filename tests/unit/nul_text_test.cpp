// A text that holds a NUL names no file. The system reads a path only up to its first NUL, so
// without care "dir/a<NUL>b" would act on "dir/a", a file the user never named.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/skin.h"
#include "runtime/walk/finder.h"
#include "tests/support/test_support.h"

using namespace testing_support;

TEST(NulInText, NamesNoFileForAnyFileOperation) {
    TempDir dir;
    const fs::path a = dir / "a";  // what the part before the NUL names
    const runtime::Text withNul = gb(a.string()) + std::string(1, '\0') + "b";
    const std::string profile = "[s]\r\nk=v\r\n";
    struct Case {
        const char* name;
        std::function<bool()> succeeds;  // the operation did something with the text
    };
    const Case cases[] = {
        {"exists", [&] { return runtime::fileExists(withNul); }},
        {"own file exists", [&] { return runtime::ownFileExists(withNul); }},
        {"delete", [&] { return runtime::deleteFile(withNul); }},
        {"modification time", [&] { return runtime::modificationTime(withNul).valid; }},
        {"open for writing",
         [&] {
             const int no = runtime::openForWriting(withNul, runtime::kOpenForOutput,
                                                    runtime::kShareDenyWrite);
             return no > 0 && runtime::closeFile(no);
         }},
        {"write bytes", [&] { return runtime::writeBytes(withNul, "new", 3); }},
        {"read a profile item", [&] { return !runtime::profileRead(withNul, "s", "k").empty(); }},
        {"write a profile",
         [&] {
             runtime::profileWrite(withNul, "t", "k", "v");
             return runtime::profileFlush(withNul);
         }},
        {"load a skin", [&] { return runtime::loadSkin(withNul); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::profileForgetAll();
        writeFile(a, profile);
        EXPECT_FALSE(c.succeeds());
        EXPECT_EQ(readFile(a), profile) << "the file before the NUL was used";
    }

    // Listing: a folder before the NUL holds files, the text lists nothing.
    fs::create_directory(dir / "folder");
    writeFile(dir / "folder/f.txt");
    runtime::Finder finder;
    const runtime::Text folder = gb((dir / "folder").string()) + std::string(1, '\0') + "x/";
    EXPECT_EQ(finder.first(folder + "*.*", runtime::kFileAttribute), "");
    finder.close();
    runtime::profileForgetAll();
}
