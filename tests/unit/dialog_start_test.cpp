// Where the dialogs open and the extension a typed name gets, under the rules of both
// platforms, on a made-up set of folders.
#include <gtest/gtest.h>

#include <set>

#include "runtime/dialog_start.h"

namespace {

using runtime::DialogStart;
using runtime::kPosixRules;
using runtime::kWindowsRules;
using runtime::Text;

// The made-up disk, with the folders of both platforms in one set. Lookup is by exact text, so
// "/home/me/" would not be found: a separator at the end has to be gone before the question is
// asked, except in roots such as "/" and "C:\". "/last" is left out on purpose of the checks: it
// is expected back although isFolder denies it.
const std::set<Text> kFolders = {
    "/",        "/home",       "/home/me",       "/home/me/a.d",        "C:\\",
    "C:\\data", "C:\\data\\x", "\\\\srv\\share", "\\\\srv\\share\\docs"};
// Passed to the functions under test as their way to ask whether a folder exists, so the results
// don't depend on the machine.
bool isFolder(const Text& p) {
    return kFolders.count(p) != 0;
}

// One text in the field and what both dialogs must make of it. The windows flag picks the path
// rules, so both sets of rules run on either platform.
struct StartCase {
    const char* what;
    bool windows;
    const char* field;
    const char* folder;  // where the browser opens, with "/last" as the last choice
    const char* name;    // the name the file dialog offers
    const char* fileFolder;
};

// The expected folder is found by dropping parts from the end until one exists: for
// "/home/me/gone/deeper/r.txt", "r.txt" becomes the name, "deeper" and "gone" are not in the set,
// and "/home/me" is. When no part exists, as on drive Q:, the last choice is used but the name is
// kept. A text that isn't absolute under the rules in use, such as "C:r.txt", is offered whole as
// the name.
const StartCase kStarts[] = {
    {"empty field", false, "", "/last", "", "/last"},
    {"a folder", false, "/home/me", "/home/me", "", "/home/me"},
    {"a folder with a separator after it", false, "/home/me//", "/home/me", "", "/home/me"},
    {"a file in a folder", false, "/home/me/r.txt", "/home/me", "r.txt", "/home/me"},
    {"a file whose folder is gone", false, "/home/me/gone/deeper/r.txt", "/home/me", "r.txt",
     "/home/me"},
    {"a folder that is gone", false, "/home/me/gone/", "/home/me", "", "/home/me"},
    {"only the root is left", false, "/nothing/r.txt", "/", "r.txt", "/"},
    {"a dot in a folder's name", false, "/home/me/a.d/out", "/home/me/a.d", "out", "/home/me/a.d"},
    {"a relative name", false, "r.txt", "/last", "r.txt", "/last"},
    {"blanks", false, " ", "/last", " ", "/last"},
    {"a Windows path on Linux", false, "C:\\data\\r.txt", "/last", "C:\\data\\r.txt", "/last"},
    {"drive root", true, "C:\\", "C:\\", "", "C:\\"},
    {"Windows folder", true, "C:\\data\\x", "C:\\data\\x", "", "C:\\data\\x"},
    {"Windows file, folder gone", true, "C:\\data\\gone\\r.txt", "C:\\data", "r.txt", "C:\\data"},
    {"Windows, only the drive left", true, "C:\\gone\\r.txt", "C:\\", "r.txt", "C:\\"},
    {"a drive that is not there", true, "Q:\\data\\r.txt", "/last", "r.txt", "/last"},
    {"drive-relative", true, "C:r.txt", "/last", "C:r.txt", "/last"},
    {"share", true, "\\\\srv\\share\\docs\\r.txt", "\\\\srv\\share\\docs", "r.txt",
     "\\\\srv\\share\\docs"},
    {"share, folder gone", true, "\\\\srv\\share\\gone\\r.txt", "\\\\srv\\share", "r.txt",
     "\\\\srv\\share"},
    {"server without share", true, "\\\\srv", "/last", "srv", "/last"},
    {"a POSIX path on Windows", true, "/home/me/r.txt", "/last", "/home/me/r.txt", "/last"},
};

// In each row both dialogs open at the same folder. They differ in the name: the folder browser
// has none to offer, so it must stay empty even where the file dialog gives "r.txt".
TEST(DialogStart, OpensAtTheNearestExistingFolderElseTheLastChoice) {
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.what);
        const runtime::PathRules& rules = c.windows ? kWindowsRules : kPosixRules;
        const DialogStart browser = runtime::folderBrowserStart(rules, c.field, "/last", isFolder);
        EXPECT_EQ(browser.folder, c.folder);
        EXPECT_EQ(browser.name, "");
        const DialogStart file = runtime::fileDialogStart(rules, c.field, "/last", isFolder);
        EXPECT_EQ(file.folder, c.fileFolder);
        EXPECT_EQ(file.name, c.name);
    }
}

// Without a last choice there is nothing to fall back on, and the empty folder must come through
// as it is.
TEST(DialogStart, NothingKnownLeavesTheDialogItsDefault) {
    EXPECT_EQ(runtime::folderBrowserStart(kPosixRules, "", "", isFolder).folder, "");
    EXPECT_EQ(runtime::fileDialogStart(kPosixRules, "r.txt", "", isFolder).folder, "");
}

// A path as chosen, the filter as "label|patterns", and the whole path expected after the
// extension has been settled.
struct ExtensionCase {
    bool windows;
    const char* chosen;
    const char* filter;
    const char* ending;
};

// The first pattern decides, so "*.txt;*.log" adds ".txt"; "*.*" and an empty filter name no
// extension, and the default ".ini" is used. Any dot in the last part counts as an extension, even
// in ".hidden" or "r.", but a dot in a folder's name does not: "a.d/out" becomes "a.d/out.txt". A
// path ending in a separator has no name to extend and stays as it is.
const ExtensionCase kExtensions[] = {
    {false, "/home/me/结果", "文本文档|*.txt", "/home/me/结果.txt"},
    {false, "/home/me/r.csv", "文本文档|*.txt", "/home/me/r.csv"},
    {false, "/home/me/a.b.c", "文本文档|*.txt", "/home/me/a.b.c"},
    {false, "/home/me/.hidden", "文本文档|*.txt", "/home/me/.hidden"},
    {false, "/home/me/r.", "文本文档|*.txt", "/home/me/r."},
    {false, "/home/me/a.d/out", "文本文档|*.txt", "/home/me/a.d/out.txt"},
    {false, "/home/me/out", "文本文档|*.txt;*.log", "/home/me/out.txt"},
    {false, "/home/me/out", "所有文件|*.*", "/home/me/out.ini"},
    {false, "/home/me/out", "", "/home/me/out.ini"},
    {false, "/home/me/", "文本文档|*.txt", "/home/me/"},
    {true, "C:\\data\\out", "文本文档|*.txt", "C:\\data\\out.txt"},
    {true, "C:\\da.ta\\out", "文本文档|*.txt", "C:\\da.ta\\out.txt"},
    {true, "C:\\data\\out.TXT", "文本文档|*.txt", "C:\\data\\out.TXT"},
};

TEST(DialogStart, ANameWithoutExtensionEndsInTheFiltersExtension) {
    for (const ExtensionCase& c : kExtensions) {
        SCOPED_TRACE(c.chosen);
        const runtime::PathRules& rules = c.windows ? kWindowsRules : kPosixRules;
        EXPECT_EQ(runtime::withDefaultExtension(rules, c.chosen, c.filter, ".ini"), c.ending);
    }
    // The extension comes back without its dot, whether or not the default was given with one.
    EXPECT_EQ(runtime::appendedExtension("文本文档|*.txt", ".ini"), "txt");
    EXPECT_EQ(runtime::appendedExtension("", ".ini"), "ini");
    EXPECT_EQ(runtime::appendedExtension("", "ini"), "ini");
}

// The last choice is shared by the whole process, so the test forgets it at the start and again at
// the end. The steps in between build on each other and must keep their order.
TEST(DialogStart, TheLastChoiceIsTheFolderOfAChosenFile) {
    runtime::forgetChosenFolder();
    EXPECT_EQ(runtime::lastChosenFolder(), "");
    runtime::noteChosenFile(kPosixRules, "/home/me/r.txt");
    EXPECT_EQ(runtime::lastChosenFolder(), "/home/me");
    // A file right under a root keeps the root's separator: cutting it off would leave an empty
    // text here and the drive-relative "C:" below.
    runtime::noteChosenFile(kPosixRules, "/r.txt");
    EXPECT_EQ(runtime::lastChosenFolder(), "/");
    runtime::noteChosenFile(kWindowsRules, "C:\\r.txt");
    EXPECT_EQ(runtime::lastChosenFolder(), "C:\\");
    runtime::noteChosenFile(kWindowsRules, "r.txt");  // no folder: the last one stays
    EXPECT_EQ(runtime::lastChosenFolder(), "C:\\");
    runtime::noteChosenFolder("");  // a cancelled browser
    EXPECT_EQ(runtime::lastChosenFolder(), "C:\\");
    runtime::noteChosenFolder("/home");
    EXPECT_EQ(runtime::lastChosenFolder(), "/home");
    runtime::forgetChosenFolder();
}

}  // namespace
