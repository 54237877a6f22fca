// The Win32 runtime on real files under Wine: long paths, the result file's share mode and
// bytes, devices refused, the named-mutex claim, reparse points, drive roots, the file
// system's own order, files written through a new file and a rename.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/folder_walk.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/files.h"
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

// A folder that is gone, is no folder or may not be read keeps what was read; any other error
// (a share that dropped, no handle or memory left, a disk error) fails the listing, whether it
// comes at FindFirstFileExW or part way.
TEST(Listing, ErrorsThatEndAFolderAndErrorsThatFailIt) {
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
    struct Row {
        DWORD error;
        bool fails;
    } rows[] = {
        {ERROR_NO_MORE_FILES, false},
        {ERROR_FILE_NOT_FOUND, false},
        {ERROR_PATH_NOT_FOUND, false},
        {ERROR_DELETE_PENDING, false},
        {ERROR_DIRECTORY, false},
        {ERROR_ACCESS_DENIED, false},
        {ERROR_INVALID_NAME, false},
        {ERROR_FILENAME_EXCED_RANGE, false},
        {ERROR_CANT_RESOLVE_FILENAME, false},
        {ERROR_NETNAME_DELETED, true},
        {ERROR_UNEXP_NET_ERR, true},
        {ERROR_SEM_TIMEOUT, true},
        {ERROR_BAD_NETPATH, true},
        {ERROR_BAD_NET_NAME, true},
        {ERROR_NOT_READY, true},
        {ERROR_NOT_ENOUGH_MEMORY, true},
        {ERROR_OUTOFMEMORY, true},
        {ERROR_NO_SYSTEM_RESOURCES, true},
        {ERROR_TOO_MANY_OPEN_FILES, true},
        {ERROR_IO_DEVICE, true},
        {ERROR_CRC, true},
        {ERROR_GEN_FAILURE, true},
        {ERROR_CANT_ACCESS_FILE, true},
    };
    gFaultFolder = folder;
    FaultFed fed;
    for (const Row& r : rows) {
        for (int call : {0, 1, 20}) {
            SCOPED_TRACE("error " + std::to_string(r.error) + " at call " + std::to_string(call));
            gFaultError = r.error;
            gFaultCall = call;
            runtime::Finder f;
            const std::vector<Text> names = listAll(f, folder, runtime::kFileAttribute);
            EXPECT_EQ(f.failed(), r.fails);
            std::vector<Text> kept;
            if (!r.fails)
                for (int i = 0; i < call; ++i)
                    if (order[i] != "." && order[i] != "..") kept.push_back(order[i]);
            EXPECT_EQ(names, kept);
        }
    }
    gFaultError = 0;
    runtime::Finder f;
    EXPECT_EQ(listAll(f, folder, runtime::kFileAttribute).size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(f.failed());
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

TEST(RunDirectory, TheModulesFolderWithoutSeparator) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const Text d = runtime::runDirectory();
    EXPECT_EQ(runtime::toWide(d), fs::path(exe).parent_path().wstring());
    EXPECT_NE(d.back(), '\\');
}

}  // namespace
