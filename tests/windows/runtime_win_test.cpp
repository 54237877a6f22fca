// The Win32 runtime on real files under Wine: long paths, the result file's share mode and
// bytes, devices refused, what stands at a result's path, the named-mutex claim, reparse
// points, what a listing's errors make of a folder and of the root, drive roots, the file
// system's own order, files written through a new file and a rename, the program's own folder
// held while it runs, which copy the installer made.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/folder_walk.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/files.h"
#include "runtime/snapshot_folder.h"
#include "runtime/system/file_io.h"
#include "runtime/system/win32/long_path.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/walk/finder.h"
#include "runtime/walk/win32/file_time.h"
#include "runtime/walk/win32/listing_fault.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;

using namespace testing_support;
using runtime::Text;

namespace {

std::vector<std::string> items(const runtime::ListControl& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i)
        out.push_back(l.item(i));
    return out;
}

std::vector<Text> listAll(runtime::Finder& f, const Text& dir, int attribute) {
    std::vector<Text> names;
    for (Text n = f.first(dir + runtime::kAllEntries, attribute); !n.empty(); n = f.next(attribute))
        if (n != "." && n != "..") names.push_back(n);
    return names;
}

std::vector<Text> listAll(const Text& dir, int attribute) {
    runtime::Finder f;
    return listAll(f, dir, attribute);
}

Text gRoot;
Text rootText() {
    return gRoot;
}

// The pass's draft, never committed here, has its file in a folder of its own.
void passFilesAside() {
    static TempDir run;
    workState.runDir = run.text();
    workState.snapshotFile = snapshot2Path();
}

void deepWalk(const Text& root, EntryForm form) {
    runtime::Finder finder;
    passFilesAside();
    gRoot = root;
    formRootPrefix(root);
    列表框1.clear();
    列表框2.clear();
    SnapshotStream stream(finder, form, false);
    walkDirectories(finder, rootText, &stream);
    collectFilesDeep(stream);
}

// The folder where the suite's set-up made trees outside Wine (links cannot be made from
// inside it), as a Windows path; "" when the test runs on its own.
Text preparedTrees() {
    const char* v = std::getenv("TOBRIK_PREPARED_TREES");
    return v ? Text(v) : Text();
}

TEST(LongPath, ExtendedFormOfFullPaths) {
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } table[] = {
        {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {L"z:\\", L"\\\\?\\z:\\"},
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\?\\C:\\already", L"\\\\?\\C:\\already"},
        {L"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
        {L"relative\\x", L"relative\\x"},
        {L"C:relative", L"C:relative"},
    };
    for (const auto& row : table)
        EXPECT_EQ(runtime::extendedForm(row.in), row.out);
}

// Wine takes long paths without the prefix too, so the rule is checked on what goes to the
// system: short paths as typed, long ones full, normal and prefixed.
TEST(LongPath, OnlyLongPathsGoInExtendedFormAndStayFolders) {
    EXPECT_EQ(runtime::systemPath("C:/short/x"), L"C:/short/x");
    const Text deep = "C:\\" + std::string(300, 'd') + "/./sub/../x\\";
    const std::wstring sys = runtime::systemPath(deep);
    EXPECT_EQ(sys, L"\\\\?\\C:\\" + std::wstring(300, L'd') + L"\\x\\");
}

TEST(LongPath, TreeDeeperThanMaxPathIsWalkedWhole) {
    TempDir dir;
    std::wstring p = runtime::extendedForm(dir.path().wstring());
    Text expected = dir.text();
    for (int i = 0; i < 12; ++i) {  // 12 levels of 40 characters: well past MAX_PATH
        const std::wstring level(40, static_cast<wchar_t>(L'a' + i));
        p += L"\\" + level;
        expected += "\\" + std::string(40, static_cast<char>('a' + i));
        ASSERT_TRUE(CreateDirectoryW(p.c_str(), nullptr));
    }
    HANDLE h = CreateFileW((p + L"\\leaf.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_GT(expected.size(), 500u);
    workState = WorkState{};
    deepWalk(dir.text(), EntryForm::FullPath);
    EXPECT_EQ(items(列表框1), std::vector<std::string>{expected + "\\leaf.txt"});
    EXPECT_TRUE(runtime::fileExists(expected + "\\leaf.txt"));
    EXPECT_TRUE(runtime::modificationTime(expected + "\\leaf.txt").valid);
    EXPECT_TRUE(runtime::deleteFile(expected + "\\leaf.txt"));
    EXPECT_FALSE(runtime::fileExists(expected + "\\leaf.txt"));
}

TEST(ResultFile, OthersMayReadButNotWriteWhileItIsOpen) {
    TempDir dir;
    const Text path = dir.text() + "\\r.txt";
    const int no = runtime::openForWriting(path, runtime::kOpenForOutput, runtime::kShareDenyWrite);
    ASSERT_GT(no, 0);
    const std::wstring w = runtime::toWide(path);
    HANDLE writer = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE reader = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_TRUE(runtime::writeLine(no, "a"));
    EXPECT_TRUE(runtime::writeLine(no, gb("中文 名")));
    EXPECT_TRUE(runtime::closeFile(no));
    // Bytes as written: CR LF stays CR LF (text mode would give CR CR LF).
    EXPECT_EQ(readFile(dir.path() / "r.txt"), "a\r\n" + gb("中文 名") + "\r\n");
}

TEST(ResultFile, DevicesAndFoldersAreNoResultFile) {
    TempDir dir;
    fs::create_directory(dir.path() / "d");
    for (const Text& p : {Text("NUL"), Text("CON"), Text("\\\\.\\NUL"), dir.text() + "\\d"})
        EXPECT_EQ(runtime::openForWriting(p, runtime::kOpenForOutput, runtime::kShareDenyWrite), 0)
            << p;
}

// What stands at a result's path before it is replaced: a plain file, with its first bytes
// (through a link too; none when another program holds it shut); nothing, a folder or a device
// is no file there, and a device is never read.
TEST(ResultFile, WhatStandsAtThePathBeforeItIsReplaced) {
    TempDir dir;
    writeFile(dir.path() / "r.txt", "first line\r\nmore");
    writeFile(dir.path() / "short.txt", "ab");
    writeFile(dir.path() / "empty.txt", "");
    writeFile(dir.path() / "held.txt", "held");
    fs::create_directory(dir.path() / "d");
    // Another program's handle that shares nothing: the file is there but cannot be read.
    HANDLE holder = CreateFileW((dir.path() / "held.txt").wstring().c_str(), GENERIC_READ, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Row {
        const char* what;
        Text path;
        bool there;
        Text head;
    };
    std::vector<Row> rows = {
        {"a file", dir.text() + "\\r.txt", true, "first line"},
        {"a file shorter than asked", dir.text() + "\\short.txt", true, "ab"},
        {"an empty file", dir.text() + "\\empty.txt", true, ""},
        {"a file held shut", dir.text() + "\\held.txt", true, ""},
        {"nothing", dir.text() + "\\missing.txt", false, ""},
        {"in a missing folder", dir.text() + "\\missing\\r.txt", false, ""},
        {"a folder", dir.text() + "\\d", false, ""},
        {"a folder with its separator", dir.text() + "\\d\\", false, ""},
        {"the NUL device", "NUL", false, ""},
        {"the console", "CON", false, ""},
        {"NUL by its device path", "\\\\.\\NUL", false, ""},
    };
    if (!preparedTrees().empty()) {
        rows.push_back({"a link to a file", preparedTrees() + "\\links\\tofile", true, "linked"});
        rows.push_back({"a link to a folder", preparedTrees() + "\\links\\loop", false, ""});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Text head = "left from before";
        EXPECT_EQ(runtime::fileStart(r.path, 10, head), r.there);
        EXPECT_EQ(head, r.head);
    }
    CloseHandle(holder);
}

// The program's own files are never a result: the same file under another spelling (letter
// case, "..", the short form of the folder) or a name not made yet is refused, and nothing is
// made or emptied.
TEST(ResultFile, NeverOneOfTheProgramsOwnFiles) {
    TempDir dir;
    fs::create_directory(dir.path() / "run");
    const Text own1 = dir.text() + "\\run\\quorvel1.ini", own2 = dir.text() + "\\run\\quorvel2.ini";
    writeFile(dir.path() / "run" / "quorvel1.ini", "snapshot");
    const Text keep[] = {own1, own2};
    for (const Text& p : {own1, dir.text() + "\\RUN\\QUORVEL1.INI",
                          dir.text() + "\\run\\..\\run\\quorvel1.ini", own2}) {
        EXPECT_EQ(
            runtime::openForWriting(p, runtime::kOpenForOutput, runtime::kShareDenyWrite, keep), 0)
            << p;
    }
    EXPECT_EQ(readFile(dir.path() / "run" / "quorvel1.ini"), "snapshot");
    EXPECT_FALSE(fs::exists(dir.path() / "run" / "quorvel2.ini")) << "the refused open made it";
    const int no = runtime::openForWriting(dir.text() + "\\r.txt", runtime::kOpenForOutput,
                                           runtime::kShareDenyWrite, keep);
    EXPECT_GT(no, 0);
    EXPECT_TRUE(runtime::closeFile(no));
}

TEST(ResultFile, ADiscardedResultIsRemoved) {
    TempDir dir;
    const Text p = dir.text() + "\\r.txt";
    int no = runtime::openForWriting(p, runtime::kOpenForOutput, runtime::kShareDenyWrite);
    ASSERT_GT(no, 0);
    EXPECT_TRUE(runtime::writeLine(no, "half"));
    EXPECT_FALSE(runtime::closeOrDiscard(no, false));
    EXPECT_FALSE(fs::exists(dir.path() / "r.txt"));
    no = runtime::openForWriting(p, runtime::kOpenForOutput, runtime::kShareDenyWrite);
    EXPECT_TRUE(runtime::writeLine(no, "whole"));
    EXPECT_TRUE(runtime::closeOrDiscard(no, true));
    EXPECT_EQ(readFile(dir.path() / "r.txt"), "whole\r\n");
}

// A NUL would end the path early for the system, which then names another file.
TEST(Texts, ATextWithANulNamesNoFile) {
    TempDir dir;
    writeFile(dir.path() / "a");
    const Text nul = dir.text() + "\\a" + std::string(1, '\0') + "b";
    EXPECT_FALSE(runtime::fileExists(nul));
    EXPECT_FALSE(runtime::ownFileExists(nul));
    EXPECT_FALSE(runtime::modificationTime(nul).valid);
    EXPECT_FALSE(runtime::writeBytes(nul, "x", 1));
    EXPECT_EQ(runtime::openForWriting(nul, runtime::kOpenForOutput, runtime::kShareDenyWrite), 0);
    runtime::Finder f;
    EXPECT_EQ(f.first(dir.text() + std::string(1, '\0') + "\\*.*", runtime::kFileAttribute), "");
    EXPECT_EQ(readFile(dir.path() / "a"), "x");
}

TEST(OwnedFiles, PresentOnlyAsAPlainFile) {
    TempDir dir;
    writeFile(dir.path() / "f");
    fs::create_directory(dir.path() / "d");
    EXPECT_TRUE(runtime::ownFileExists(dir.text() + "\\f"));
    EXPECT_FALSE(runtime::ownFileExists(dir.text() + "\\d"));
    EXPECT_FALSE(runtime::ownFileExists(dir.text() + "\\missing"));
    EXPECT_FALSE(runtime::ownFileExists("NUL"));
}

TEST(OwnedFiles, WrittenWholeThroughANewFileThatDoesNotStay) {
    TempDir dir;
    const Text p = dir.text() + "\\pf.skn";
    ASSERT_TRUE(runtime::writeBytes(p, "old", 3));
    ASSERT_TRUE(runtime::writeBytes(p, "new!", 4));
    EXPECT_EQ(readFile(dir.path() / "pf.skn"), "new!");
    fs::create_directory(dir.path() / "folder");
    EXPECT_FALSE(runtime::writeBytes(dir.text() + "\\folder", "x", 1));
    // Only the two names remain: no new file left behind by either write.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "pf.skn"}));
}

TEST(ClaimFolder, OneClaimPerFolderWhateverTheLetterCase) {
    TempDir dir;
    fs::create_directory(dir.path() / "Run");
    fs::create_directory(dir.path() / "other");
    EXPECT_TRUE(runtime::claimFolder(dir.text() + "\\Run"));
    EXPECT_FALSE(runtime::claimFolder(dir.text() + "\\Run"));
    EXPECT_FALSE(runtime::claimFolder(dir.text() + "\\RUN\\"));
    EXPECT_TRUE(runtime::claimFolder(dir.text() + "\\other"));
}

TEST(Finder, NamesComeInTheFileSystemsOrderNotByteOrder) {
    TempDir dir;
    for (const char* n : {"b.txt", "C.txt", "a.txt", "B2.txt"})
        writeFile(dir.path() / n);
    // Byte order would put the capitals first; the file system's order ignores case.
    EXPECT_EQ(listAll(dir.text() + "\\", runtime::kFileAttribute),
              (std::vector<Text>{"a.txt", "b.txt", "B2.txt", "C.txt"}));
}

TEST(Finder, ChineseAndAstralNamesRoundTrip) {
    TempDir dir;
    const fs::path p = dir.path() / u8path("文件 😀 𠀀.txt");
    writeFile(p);
    const std::vector<Text> names = listAll(dir.text() + "\\", runtime::kFileAttribute);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], gb("文件 😀 𠀀.txt"));
    const Text full = dir.text() + "\\" + names[0];
    EXPECT_TRUE(runtime::fileExists(full));
    EXPECT_EQ(runtime::toWide(full), p.wstring());
}

// Links to folders (symbolic links, junctions) are reparse points: files with their own time,
// never walked into, so a link to a parent cannot make a cycle.
TEST(Links, FolderLinksAreFilesAndNeverDescended) {
    if (preparedTrees().empty()) GTEST_SKIP() << "run through CTest, which prepares the tree";
    const Text tree = preparedTrees() + "\\links";
    workState = WorkState{};
    deepWalk(tree, EntryForm::RelativePath);
    std::vector<std::string> got = items(列表框1);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"loop", "sub\\f.txt", "sub\\up", "tofile"}));
    EXPECT_EQ(items(列表框2), (std::vector<std::string>{tree + "\\sub", tree}));
}

namespace {

// Whether a link opened as itself shows as one on its handle: Wine 8 opens the link's target.
bool linkShowsOnItsHandle(const Text& link) {
    HANDLE h =
        CreateFileW(runtime::toWide(link).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_ATTRIBUTE_TAG_INFO info{};
    const bool shows = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info) &&
                       (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    CloseHandle(h);
    return shows;
}

}  // namespace

// A folder that has become a link since its parent was listed is opened as what it now is:
// below the walk's root it has no names and is no failure. The root itself may be a link; the
// user named it. (Wine cannot swap a folder for a link, so the walk asks for the link.)
TEST(Links, FolderThatIsALinkWhenItIsOpenedIsNotFollowed) {
    if (preparedTrees().empty()) GTEST_SKIP() << "run through CTest, which prepares the tree";
    const Text tree = preparedTrees() + "\\links\\";
    const bool shows = linkShowsOnItsHandle(tree + "loop");
    TempDir run;
    struct Row {
        const char* what;
        Text root;
        bool listed;
    } rows[] = {
        {"the root itself", tree + "loop\\", true},
        {"below the root", tree, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.listed && !shows)
            GTEST_SKIP() << "this system opens a link's target even when asked for the link";
        runtime::Finder f;
        f.setBounds(r.root, run.text(), {});
        std::vector<Text> names = listAll(f, tree + "loop\\", runtime::kFileAttribute);
        std::sort(names.begin(), names.end());
        EXPECT_FALSE(f.failed());
        EXPECT_EQ(names, (r.listed ? std::vector<Text>{"loop", "tofile"} : std::vector<Text>{}));
    }
}

// Only reparse points that stand for another name are links; other tags on a folder keep the
// user's files in place (Wine cannot make such folders, so the decision is asked directly).
TEST(Links, OnlyNameSurrogateReparsePointsAreLinks) {
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    const DWORD reparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    struct Row {
        const char* what;
        DWORD attributes;
        DWORD tag;
        bool entered;
    } rows[] = {
        {"plain folder", folder, 0, true},
        {"plain folder, stale tag field", folder, IO_REPARSE_TAG_SYMLINK, true},
        {"symbolic link", reparse, IO_REPARSE_TAG_SYMLINK, false},
        {"junction", reparse, IO_REPARSE_TAG_MOUNT_POINT, false},
        {"Linux subsystem link", reparse, 0xA000001D, false},
        {"container link", reparse, 0xA0000027, false},
        {"any name surrogate", reparse, 0x20000000, false},
        {"no tag given", reparse, 0, false},
        {"cloud placeholder", reparse, 0x9000001A, true},
        {"cloud placeholder 1", reparse, 0x9000101A, true},
        {"cloud placeholder F", reparse, 0x9000F01A, true},
        {"OneDrive", reparse, 0x80000021, true},
        {"projected file system", reparse, 0x9000001C, true},
        {"deduplicated", reparse, 0x80000013, true},
        {"compressed (WOF)", reparse, 0x80000017, true},
        {"storage tiering (HSM)", reparse, 0xC0000004, true},
        {"single instance", reparse, 0x80000007, true},
        {"app execution alias", reparse, 0x8000001B, true},
        {"file, no folder", FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {"file link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, false},
        {"compressed file", FILE_ATTRIBUTE_REPARSE_POINT, 0x80000017, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(runtime::isPlainFolder(r.attributes, r.tag), r.entered) << r.what;
}

namespace {

Text gFaultFolder;  // the prefix, as the finder names it
int gFaultCall = 0;
std::uint32_t gFaultError = 0;

std::uint32_t feedError(const Text& folder, int call) {
    return folder == gFaultFolder && call == gFaultCall ? gFaultError : 0;
}

struct FaultFed {
    FaultFed() { runtime::setListingFault(feedError); }
    ~FaultFed() { runtime::setListingFault(nullptr); }
};

}  // namespace

// What each error tells of a folder, whether at FindFirstFileExW or part way. Gone (it went
// away, it is no folder now): what was read is kept. Unread (it may not be read, a disk
// error): no names, and the finder names it among the unread folders. Failed (no handle or
// memory left, a path too long, a share or drive gone): no names, and the pass fails, naming
// the folder and why. The root of a bounded walk fails on any error but the listing's end.
TEST(Listing, ErrorsThatEndAFolderLeaveItUnreadOrFailIt) {
    TempDir dir;
    const int count = 40;
    for (int i = 0; i < count; ++i)
        writeFile(dir.path() / "big" / ("f" + std::to_string(100 + i)));
    const Text folder = dir.text() + "\\big\\";
    // Every entry in the order the system gives them, "." and ".." among them: one per call.
    std::vector<Text> order;
    {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(runtime::toWide(folder + "*").c_str(), &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        do
            order.push_back(runtime::fromWide(data.cFileName));
        while (FindNextFileW(h, &data));
        FindClose(h);
    }
    ASSERT_GE(order.size(), static_cast<std::size_t>(count));
    enum class Outcome { End, Gone, Unread, Failed };
    using runtime::FolderError;
    struct Row {
        DWORD error;
        Outcome outcome;
        FolderError reason;  // also what the root fails with
    } rows[] = {
        {ERROR_NO_MORE_FILES, Outcome::End, FolderError::None},
        {ERROR_FILE_NOT_FOUND, Outcome::Gone, FolderError::Missing},
        {ERROR_PATH_NOT_FOUND, Outcome::Gone, FolderError::Missing},
        {ERROR_DELETE_PENDING, Outcome::Gone, FolderError::Missing},
        {ERROR_INVALID_NAME, Outcome::Gone, FolderError::Missing},
        {ERROR_DIRECTORY, Outcome::Gone, FolderError::NotFolder},
        {ERROR_CANT_RESOLVE_FILENAME, Outcome::Gone, FolderError::NotFolder},
        {ERROR_ACCESS_DENIED, Outcome::Unread, FolderError::Denied},
        {ERROR_SHARING_VIOLATION, Outcome::Unread, FolderError::Denied},
        {ERROR_IO_DEVICE, Outcome::Unread, FolderError::Device},
        {ERROR_CRC, Outcome::Unread, FolderError::Device},
        {ERROR_FILE_CORRUPT, Outcome::Unread, FolderError::Device},
        {ERROR_GEN_FAILURE, Outcome::Unread, FolderError::Device},
        {ERROR_CANT_ACCESS_FILE, Outcome::Unread, FolderError::Device},
        {ERROR_TOO_MANY_OPEN_FILES, Outcome::Failed, FolderError::TooManyOpen},
        {ERROR_NOT_ENOUGH_MEMORY, Outcome::Failed, FolderError::NoMemory},
        {ERROR_OUTOFMEMORY, Outcome::Failed, FolderError::NoMemory},
        {ERROR_NO_SYSTEM_RESOURCES, Outcome::Failed, FolderError::NoMemory},
        {ERROR_FILENAME_EXCED_RANGE, Outcome::Failed, FolderError::PathTooLong},
        {ERROR_NETNAME_DELETED, Outcome::Failed, FolderError::Network},
        {ERROR_BAD_NETPATH, Outcome::Failed, FolderError::Network},
        {ERROR_BAD_NET_NAME, Outcome::Failed, FolderError::Network},
        {ERROR_NETWORK_UNREACHABLE, Outcome::Failed, FolderError::Network},
        {ERROR_UNEXP_NET_ERR, Outcome::Failed, FolderError::Network},
        {ERROR_SEM_TIMEOUT, Outcome::Failed, FolderError::Network},
        {ERROR_NOT_READY, Outcome::Failed, FolderError::Device},
    };
    gFaultFolder = folder;
    FaultFed fed;
    for (const Row& r : rows) {
        for (const bool root : {false, true}) {
            for (int call : {0, 1, 20}) {
                SCOPED_TRACE("error " + std::to_string(r.error) + " at call " +
                             std::to_string(call) + (root ? " of the root" : ""));
                gFaultError = r.error;
                gFaultCall = call;
                runtime::Finder f;
                f.setBounds(root ? folder : dir.text() + "\\", dir.text(), {});
                const std::vector<Text> names = listAll(f, folder, runtime::kFileAttribute);
                // An open that finds no entry at all in a folder that is there is what an
                // empty drive root gives (no "." or ".."): the folder is empty, the root too.
                const Outcome outcome =
                    r.error == ERROR_FILE_NOT_FOUND && call == 0 ? Outcome::End : r.outcome;
                const bool fails = outcome == Outcome::Failed || (root && outcome != Outcome::End);
                EXPECT_EQ(f.failed(), fails);
                EXPECT_EQ(f.failure().folder, fails ? folder : Text());
                EXPECT_EQ(f.failure().reason, fails ? r.reason : FolderError::None);
                const bool unread = !root && outcome == Outcome::Unread;
                EXPECT_EQ(f.unread(), unread ? std::vector<Text>{folder} : std::vector<Text>{});
                std::vector<Text> kept;
                if (!fails && !unread)
                    for (int i = 0; i < call; ++i)
                        if (order[i] != "." && order[i] != "..") kept.push_back(order[i]);
                EXPECT_EQ(names, kept);
            }
        }
    }
    gFaultError = 0;
    runtime::Finder f;
    f.setBounds(folder, dir.text(), {});
    EXPECT_EQ(listAll(f, folder, runtime::kFileAttribute).size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(f.failed());
    EXPECT_TRUE(f.unread().empty());
}

// The root as the system finds it: missing or a file fails the pass and says which; an empty
// folder is a root with nothing in it. Below the root a folder that is not there is gone.
TEST(Listing, TheRootFailsWithWhatStandsThere) {
    TempDir dir;
    fs::create_directory(dir.path() / "empty");
    writeFile(dir.path() / "file.txt");
    using runtime::FolderError;
    struct Row {
        const char* what;
        Text folder;  // as listed, below the bounds' root or the root itself
        bool root;
        bool fails;
        FolderError reason;
    } rows[] = {
        {"a missing root", dir.text() + "\\gone\\", true, true, FolderError::Missing},
        {"a root below a missing folder", dir.text() + "\\gone\\deeper\\", true, true,
         FolderError::Missing},
        {"a file as the root", dir.text() + "\\file.txt\\", true, true, FolderError::NotFolder},
        {"an empty root", dir.text() + "\\empty\\", true, false, FolderError::None},
        {"a missing folder below", dir.text() + "\\gone\\", false, false, FolderError::None},
        {"a file below", dir.text() + "\\file.txt\\", false, false, FolderError::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        runtime::Finder f;
        f.setBounds(r.root ? r.folder : dir.text() + "\\", dir.text(), {});
        EXPECT_EQ(listAll(f, r.folder, runtime::kFileAttribute), std::vector<Text>{});
        EXPECT_EQ(f.failed(), r.fails);
        EXPECT_EQ(f.failure().folder, r.fails ? r.folder : Text());
        EXPECT_EQ(f.failure().reason, r.reason);
        EXPECT_TRUE(f.unread().empty());
    }
}

// A subfolder whose share drops part way fails the whole walk; one that went away does not.
TEST(Listing, AFailedSubfolderFailsTheWalk) {
    TempDir dir;
    writeFile(dir.path() / "a.txt");
    for (int i = 0; i < 5; ++i)
        writeFile(dir.path() / "sub" / ("s" + std::to_string(i)));
    gFaultFolder = dir.text() + "\\sub\\";
    gFaultCall = 3;
    FaultFed fed;
    for (const DWORD error : {DWORD{ERROR_PATH_NOT_FOUND}, DWORD{ERROR_NETNAME_DELETED}}) {
        SCOPED_TRACE(error);
        gFaultError = error;
        workState = WorkState{};
        passFilesAside();
        runtime::Finder finder;
        gRoot = dir.text();
        formRootPrefix(dir.text());
        列表框1.clear();
        列表框2.clear();
        SnapshotStream stream(finder, EntryForm::RelativePath, false);
        walkDirectories(finder, rootText, &stream);
        collectFilesDeep(stream);
        EXPECT_EQ(finder.failed() || stream.failed(), error == ERROR_NETNAME_DELETED);
    }
    gFaultError = 0;
}

TEST(DriveRoot, RootIsItsOwnPrefixAndEntriesHaveOneSeparator) {
    if (preparedTrees().empty()) GTEST_SKIP() << "run through CTest, which maps the drive";
    const Text drive = "Y:\\";  // mapped to drive_y of the prepared trees
    workState = WorkState{};
    deepWalk(drive, EntryForm::FullPath);
    EXPECT_EQ(workState.dirPrefix.substr(0, 3), drive);
    std::vector<std::string> got = items(列表框1);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{drive + "a.txt", drive + "sub\\b.txt"}));
    EXPECT_EQ(items(列表框2).back(), drive.substr(0, 2));  // the root entry: 'Y:'
}

// An empty drive has no entries at all, not even "." and "..": as a walk's root it is a folder
// with nothing in it, not one that could not be read. A letter with no drive fails as missing.
TEST(DriveRoot, AnEmptyDriveIsEmptyAndAMissingOneFails) {
    if (preparedTrees().empty()) GTEST_SKIP() << "run through CTest, which maps the drives";
    using runtime::FolderError;
    TempDir run;
    struct Row {
        const char* what;
        Text root;
        std::vector<Text> names;
        bool fails;
        FolderError reason;
    } rows[] = {
        {"an empty drive", "V:\\", {}, false, FolderError::None},
        {"a drive with a file", "Y:\\", {"a.txt"}, false, FolderError::None},
        {"no such drive", "Q:\\", {}, true, FolderError::Missing},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        runtime::Finder f;
        f.setBounds(r.root, run.text(), {});
        EXPECT_EQ(listAll(f, r.root, runtime::kFileAttribute), r.names);
        EXPECT_EQ(f.failed(), r.fails);
        EXPECT_EQ(f.failure().reason, r.reason);
        EXPECT_TRUE(f.unread().empty());
    }
}

TEST(RunDirectory, TheModulesFolderWithoutSeparator) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const Text d = runtime::runDirectory();
    EXPECT_EQ(runtime::toWide(d), fs::path(exe).parent_path().wstring());
    EXPECT_NE(d.back(), '\\');
}

namespace {

std::wstring wideOf(const fs::path& p) {
    return fs::path(p).make_preferred().wstring();
}

// What another program gets when it opens the folder to rename or remove it: the error.
DWORD openForDeleting(const fs::path& folder) {
    HANDLE h = CreateFileW(wideOf(folder).c_str(), DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return ERROR_SUCCESS;
}

bool renamed(const fs::path& from, const fs::path& to) {
    return MoveFileExW(wideOf(from).c_str(), wideOf(to).c_str(), 0) != 0;
}

// The process holds one folder at most: a hold that is refused leaves none, so each test
// gives its folder back before its temporary folders go.
struct HoldNothingAfter {
    ~HoldNothingAfter() { runtime::holdOwnFolder("C:\\no such folder\\tobrik-held"); }
};

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A junction made with the system's own call; false where the system cannot make one (Wine).
bool makeJunction(const fs::path& at, const fs::path& target) {
    if (!CreateDirectoryW(wideOf(at).c_str(), nullptr)) return false;
    HANDLE h = CreateFileW(wideOf(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + wideOf(fs::absolute(target));
    const WORD bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER of a mount point: tag, length, reserved, then the substitute and
    // print names (the print name empty), each with its terminating NUL.
    std::vector<char> buffer(20 + bytes + 2 * sizeof(wchar_t), 0);
    auto put = [&](std::size_t offset, WORD v) { std::memcpy(&buffer[offset], &v, sizeof v); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, sizeof tag);
    put(4, static_cast<WORD>(buffer.size() - 8));
    put(8, 0);                         // substitute name offset
    put(10, bytes);                    // and length
    put(12, bytes + sizeof(wchar_t));  // print name offset
    put(14, 0);                        // and length
    std::memcpy(&buffer[16], substitute.data(), bytes);
    DWORD got = 0;
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr, 0, &got, nullptr);
    CloseHandle(h);
    if (!made) RemoveDirectoryW(wideOf(at).c_str());
    return made;
}

}  // namespace

// While the program holds its folder nobody can rename or remove it (so nothing can be put in
// its place), and the program's files inside it are made, replaced and removed as before.
TEST(HeldFolder, StaysInPlaceWhileItsFilesComeAndGo) {
    TempDir dir;
    const fs::path own = dir / "own", moved = dir / "moved";
    fs::create_directory(own);
    const HoldNothingAfter release;
    ASSERT_TRUE(runtime::holdOwnFolder(dir.text() + "\\own"));

    EXPECT_FALSE(renamed(own, moved));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(RemoveDirectoryW(wideOf(own).c_str())) << "an empty folder, held";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(openForDeleting(own), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Others may still look into it and write there.
    writeFile(own / "theirs.txt", "theirs");

    const Text skin = dir.text() + "\\own\\pf.skn";
    ASSERT_TRUE(runtime::writeBytes(skin, "old", 3));
    ASSERT_TRUE(runtime::writeBytes(skin, "new!", 4)) << "replaced by a rename inside it";
    EXPECT_EQ(readFile(own / "pf.skn"), "new!");
    EXPECT_TRUE(renamed(own / "theirs.txt", own / "renamed.txt"));
    EXPECT_EQ(namesIn(own), (std::vector<std::string>{"pf.skn", "renamed.txt"}));
    EXPECT_TRUE(runtime::removeOwnedFile(skin));
    EXPECT_TRUE(DeleteFileW(wideOf(own / "renamed.txt").c_str()));
    EXPECT_TRUE(namesIn(own).empty());
    EXPECT_TRUE(fs::is_directory(own)) << "still where it was, and still held";
    EXPECT_FALSE(renamed(own, moved));

    // Holding another folder gives this one back.
    fs::create_directory(dir / "next");
    ASSERT_TRUE(runtime::holdOwnFolder(dir.text() + "\\next"));
    EXPECT_TRUE(renamed(own, moved));
    EXPECT_FALSE(renamed(dir / "next", dir / "next2"));
}

// Only a plain folder is held: not a file, a link to a folder or a junction (whose folder could
// be changed under the program by changing the link), nor what is missing. A hold refused
// gives back the folder held before.
TEST(HeldFolder, OnlyAPlainFolderIsHeld) {
    TempDir dir;
    fs::create_directory(dir / "before");
    fs::create_directory(dir / "target");
    writeFile(dir / "file.txt");
    const bool junction = makeJunction(dir / "junction", dir / "target");
    const HoldNothingAfter release;
    struct Row {
        const char* what;
        Text folder;
    } rows[] = {
        {"a file", dir.text() + "\\file.txt"},
        {"a missing folder", dir.text() + "\\missing"},
        {"a junction", junction ? dir.text() + "\\junction" : Text()},
        // A link to a folder (made outside Wine, which shows it as a reparse point).
        {"a link to a folder",
         preparedTrees().empty() ? Text() : preparedTrees() + "\\links\\loop"},
        {"a text with a NUL", dir.text() + std::string(1, '\0') + "\\before"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.folder.empty()) continue;  // this system cannot make it
        ASSERT_TRUE(runtime::holdOwnFolder(dir.text() + "\\before"));
        EXPECT_FALSE(runtime::holdOwnFolder(r.folder));
        EXPECT_TRUE(renamed(dir / "before", dir / "after")) << "the folder before is given back";
        ASSERT_TRUE(renamed(dir / "after", dir / "before"));
    }
    EXPECT_TRUE(fs::is_directory(dir / "target")) << "nothing was done to a link's target";
}

// A copy at a drive's root names its folder "C:" (runDirectory), which alone would be the
// drive's current folder: the root is what is held.
TEST(HeldFolder, ADriveRootIsTheRootNotTheCurrentFolder) {
    TempDir dir;
    fs::create_directory(dir / "current");
    const fs::path before = fs::current_path();
    const HoldNothingAfter release;
    const std::string drive = dir.path().string().substr(0, 2);
    fs::current_path(dir / "current");
    EXPECT_TRUE(runtime::holdOwnFolder(drive));
    // The process's own current folder cannot be renamed either: it moves away first.
    fs::current_path(before);
    EXPECT_TRUE(renamed(dir / "current", dir / "moved")) << "the current folder was held";
}

namespace {

// HKEY_CURRENT_USER of this process alone, a scratch key while it lives: the installer's
// entry written here is seen by no other program, the suite's other tests included.
class ScratchUserKey {
public:
    ScratchUserKey() {
        wchar_t name[64];
        swprintf(name, 64, L"Software\\tobrik-tests\\user-%lu", GetCurrentProcessId());
        name_ = name;
        RegCreateKeyExW(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
        ok_ = key_ && RegOverridePredefKey(HKEY_CURRENT_USER, key_) == ERROR_SUCCESS;
    }
    ~ScratchUserKey() {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (key_) RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\tobrik-tests");
    }
    bool ok() const { return ok_; }

private:
    std::wstring name_;
    HKEY key_ = nullptr;
    bool ok_ = false;
};

constexpr const wchar_t* kEntry =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tobrik-compare";

}  // namespace

// The installed copy is the one in the folder that the installer's entry names, however the
// entry spells it; anywhere else (the zip's copy, a copy taken out) it is portable.
TEST(InstalledCopy, TheFolderThatTheInstallersEntryNames) {
    const ScratchUserKey user;
    ASSERT_TRUE(user.ok());
    TempDir other;
    const std::wstring own = runtime::toWide(runtime::runDirectory());
    std::wstring upper = own;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    wchar_t shortName[MAX_PATH] = {};
    GetShortPathNameW(own.c_str(), shortName, MAX_PATH);
    const std::wstring parent = fs::path(own).parent_path().wstring();
    struct Row {
        const char* what;
        DWORD type;  // REG_NONE: no entry
        std::wstring location;
        bool installed;
    } rows[] = {
        {"no entry", REG_NONE, L"", false},
        {"this folder", REG_SZ, own, true},
        {"in capitals", REG_SZ, upper, true},
        {"with a separator at its end", REG_SZ, own + L"\\", true},
        {"as its short name", REG_SZ, shortName, true},
        {"its parent", REG_SZ, parent, false},
        {"another folder", REG_SZ, wideOf(other.path()), false},
        {"a folder that is gone", REG_SZ, own + L"\\gone", false},
        {"relative, even naming this folder", REG_SZ, L".", false},
        {"empty", REG_SZ, L"", false},
        {"not a text", REG_DWORD, L"", false},
    };
    const DWORD one = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, kEntry);
        LSTATUS set = ERROR_SUCCESS;
        if (r.type == REG_SZ)
            set = RegSetKeyValueW(HKEY_CURRENT_USER, kEntry, L"InstallLocation", REG_SZ,
                                  r.location.c_str(),
                                  static_cast<DWORD>((r.location.size() + 1) * sizeof(wchar_t)));
        if (r.type == REG_DWORD)
            set = RegSetKeyValueW(HKEY_CURRENT_USER, kEntry, L"InstallLocation", REG_DWORD, &one,
                                  sizeof one);
        ASSERT_EQ(set, ERROR_SUCCESS);
        EXPECT_EQ(runtime::installedCopy(), r.installed);
    }
}

}  // namespace
