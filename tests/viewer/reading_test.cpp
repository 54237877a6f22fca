// Reading a result in the viewer without changing it: each section sorted by path, lines hidden
// by text or folder with the counts that follow, find, copy and double click on the lines shown,
// and the lines shown saved as UTF-8 (a new file, then a rename; the result itself refused).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/text/text.h"
#include "tests/support/test_support.h"
#include "viewer/find_text.h"
#include "viewer/result_document.h"
#include "viewer/shown_lines.h"
#include "viewer/text_view.h"
#include "viewer/viewer_window.h"

// Failures print the text, not its UTF-16 units.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

using runtime::Text;
using testing_support::gb;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using viewer::TextPos;
namespace fs = std::filesystem;

QString q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string crlf(const std::vector<Text>& lines) {
    std::string out;
    for (const Text& l : lines)
        out += l + "\r\n";
    return out;
}

const char* const kAdded = "*********新增的文件*********";
const char* const kDeleted = "*********被删除的文件*********";
const char* const kModified = "*********被修改过的文件*********";
const char* const kUnread = "*********无法读取的文件夹*********";

// A snapshot result in walk order: names that sort by their folders' names ("a/…" before "a b/…"
// before "a.txt"), Chinese in the code page's order, "€" (the one byte 0x80), a character of four
// bytes, "␊", "丄" (whose second byte is "A"), a line of bytes that begin no character, and a
// section of unread folders.
class ReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture's order rests on these bytes.
        ASSERT_EQ(gb("€"), "\x80");
        ASSERT_EQ(gb("𠀀"), "\x95\x32\x82\x36");
        ASSERT_EQ(gb("丄"), "\x81\x41");
        ASSERT_LT(gb("换")[0] & 0xFF, gb("价")[0] & 0xFF);
        ASSERT_LT(gb("报")[0] & 0xFF, gb("照")[0] & 0xFF);
        utf8Lines = {
            kAdded,
            "/d/b/x.txt",
            "/d/a.txt",
            "/d/a b/y.txt",
            "/d/a/z.txt",
            "/tmp/t1",
            "/d/a/b/c.txt",
            "/d/价格€.txt",
            "/d/𠀀/四.txt",
            "/d/换行␊名.txt",
            kDeleted,
            "/tmp/gone.txt",
            "/var/cache/apt/p.deb",
            "/d/B.txt",
            "/d/丄.txt",
            kModified,
            "/d/报告.txt",
            "/d/照片.txt",
            "/d/A丄.txt",
            kUnread,
            "/var/cache/锁",
        };
        std::vector<Text> lines;
        for (const std::string& l : utf8Lines)
            lines.push_back(gb(l));
        lines.insert(lines.begin() + 8, "/d/bad \xff\xff line");
        utf8Lines.insert(utf8Lines.begin() + 8, "/d/bad \uFFFD\uFFFD line");
        result = out.path() / "result.txt";
        writeFile(result, crlf(lines));
    }

    std::unique_ptr<viewer::ViewerWindow> openWindow() {
        auto w = std::make_unique<viewer::ViewerWindow>();
        QString error;
        EXPECT_TRUE(w->open(testing_support::textOf(result), error)) << error.toStdString();
        w->opener = [this](const Text& path) {
            opened.push_back(path);
            return [] { return runtime::OpenerStatus{runtime::OpenerState::opened, 0}; };
        };
        w->resize(900, 500);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // What the window shows, every row, as Ctrl+A and Ctrl+C copy it.
    static std::vector<std::string> screenLines(viewer::ViewerWindow& w) {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(w.view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.view(), Qt::Key_C, Qt::ControlModifier);
        std::vector<std::string> lines;
        const QString text = QGuiApplication::clipboard()->text();
        if (w.shownLines().lineCount() == 0) return lines;
        for (const QString& l : text.split(QLatin1Char('\n')))
            lines.push_back(l.toStdString());
        return lines;
    }
    static QString label(viewer::ViewerWindow& w, const char* name) {
        return w.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static QLineEdit* hideField(viewer::ViewerWindow& w) {
        return w.findChild<QLineEdit*>(QStringLiteral("hideField"));
    }

    TempDir out;
    std::vector<std::string> utf8Lines;
    fs::path result;
    std::vector<Text> opened;
};

const std::vector<std::string> kSorted = {
    kAdded,
    "/d/a/b/c.txt",
    "/d/a/z.txt",
    "/d/a b/y.txt",
    "/d/a.txt",
    "/d/b/x.txt",
    "/d/bad \uFFFD\uFFFD line",
    "/d/𠀀/四.txt",
    "/d/换行␊名.txt",
    "/d/价格€.txt",
    "/tmp/t1",
    kDeleted,
    "/d/B.txt",
    "/d/丄.txt",
    "/tmp/gone.txt",
    "/var/cache/apt/p.deb",
    kModified,
    "/d/A丄.txt",
    "/d/报告.txt",
    "/d/照片.txt",
    kUnread,
    "/var/cache/锁",
};

TEST(PathOrder, AFoldersLinesStandTogetherBeforeLongerNames) {
    const struct {
        const char* a;
        const char* b;
    } lessThan[] = {
        {"/a/z", "/a b/c"},   // the folder "a" before the folder "a b"
        {"/a/z", "/a.txt"},   // and before the file "a.txt"
        {"/a/z", "/a-1/b"},   // and before "a-1", though '-' is a lower byte than '/'
        {"/a", "/a/b"},       // a folder's own line before what is under it
        {"/a/b", "/a/b/"},    //
        {"/B", "/a"},         // byte order: capitals first
        {"/z", "/报告"},      // ASCII before Chinese
        {"/报告", "/照片"},   // the code page's order, pinyin for the common characters
        {"/a/b/c", "/a/bc"},  //
        {"", "/"},
    };
    for (const auto& c : lessThan) {
        const Text a = gb(c.a), b = gb(c.b);
        EXPECT_TRUE(viewer::pathLess(a, b)) << c.a << " < " << c.b;
        EXPECT_FALSE(viewer::pathLess(b, a)) << c.b << " !< " << c.a;
        EXPECT_FALSE(viewer::pathLess(a, a)) << c.a;
    }
}

TEST(HideRule, TextsAreSeparatedBySemicolonsAndFoldersBeginWithASlash) {
    const struct {
        const char* typed;
        std::vector<std::string> folders;
        std::vector<std::string> texts;
    } cases[] = {
        {"/tmp; /var/cache/", {"/tmp", "/var/cache"}, {}},
        {"新 文件夹；.git/ ;node_modules", {}, {"新 文件夹", ".git/", "node_modules"}},
        {"　/tmp　;  ", {"/tmp"}, {}},  // ideographic spaces around it
        {" ; ；;", {}, {}},
        {"/", {""}, {}},
        {"/a b/c d;e f", {"/a b/c d"}, {"e f"}},
    };
    for (const auto& c : cases) {
        const viewer::HideRule rule = viewer::hideRuleOf(c.typed);
        std::vector<std::string> folders, texts;
        for (const Text& f : rule.folders)
            folders.push_back(runtime::toUtf8(f));
        for (const Text& t : rule.texts)
            texts.push_back(runtime::toUtf8(t));
        EXPECT_EQ(folders, c.folders) << c.typed;
        EXPECT_EQ(texts, c.texts) << c.typed;
    }
}

TEST(HideRule, AFolderHidesWhatIsUnderItAndATextOnlyWholeCharacters) {
    ASSERT_EQ(gb("丄"), "\x81\x41");  // "A" is its second byte
    const struct {
        const char* typed;
        const char* line;
        bool hidden;
    } cases[] = {
        {"/tmp", "/tmp", true},
        {"/tmp", "/tmp/a.txt", true},
        {"/tmp/", "/tmp/a/b.txt", true},
        {"/tmp", "/tmpx/a.txt", false},
        {"/tmp", "/home/u/tmp/a.txt", false},
        {"/", "/x", true},
        {"/", "sub/x.txt", false},
        {"/", "", false},
        {"cache", "/var/cache/x", true},
        {"cache", "/home/u/.cache/y", true},
        {"A", "/d/丄.txt", false},  // the byte, not the letter
        {"A", "/d/丄A.txt", true},
        {"2", "/d/𠀀.txt", false},  // the four-byte form's second byte
        {"a b", "/x/a b/c", true},
        {"a b", "/x/a/b", false},
        {"Cache", "/var/cache/x", false},  // letter case counts, as in Linux paths
        {"x;/tmp", "/tmp/q", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewer::hides(viewer::hideRuleOf(c.typed), gb(c.line)), c.hidden)
            << c.typed << " / " << c.line;
}

TEST_F(ReadingTest, CtrlRSortsEachSectionAndUntickedTheFileOrderComesBack) {
    auto w = openWindow();
    const std::vector<std::string>& asInFile = utf8Lines;
    EXPECT_EQ(screenLines(*w), asInFile);
    QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(w->shownLines().sorted());
    EXPECT_EQ(screenLines(*w), kSorted);
    // The same lines: the same counts.
    EXPECT_EQ(label(*w, "counts"), q("新增 10 · 被删除 4 · 被修改 3 · 无法读取 1"));
    w->view()->select(TextPos{2, 0}, TextPos{2, 0});
    EXPECT_EQ(label(*w, "position"), q("第 3 行，共 22 行（文件第 5 行）  100%"));
    QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(w->shownLines().sorted());
    EXPECT_EQ(screenLines(*w), asInFile);
}

TEST_F(ReadingTest, TheCaretStaysOnItsLine) {
    auto w = openWindow();
    viewer::TextView* v = w->view();
    v->select(TextPos{4, 0}, TextPos{4, 0});  // "/d/a/z.txt"
    w->setSorted(true);
    EXPECT_EQ(v->cursor().line, 2u);
    EXPECT_EQ(viewer::decodeLine(w->shownLines().line(v->cursor().line)), q("/d/a/z.txt"));
    // Its line hidden, the caret keeps its row.
    w->setHideText(QStringLiteral("/d/a"));
    EXPECT_EQ(v->cursor().line, 2u);
    EXPECT_EQ(viewer::decodeLine(w->shownLines().line(2)), q("/d/a.txt"));
    w->setHideText(QString());
    w->setSorted(false);
    EXPECT_EQ(viewer::decodeLine(w->shownLines().line(v->cursor().line)), q("/d/a.txt"));
}

TEST_F(ReadingTest, HiddenLinesLeaveTheHeadersAndTheCountsFollow) {
    const struct {
        std::string typed;
        bool sorted;
        std::vector<std::string> shown;
        const char* counts;
    } cases[] = {
        {"/tmp; /var/cache",
         false,
         {kAdded, "/d/b/x.txt", "/d/a.txt", "/d/a b/y.txt", "/d/a/z.txt", "/d/a/b/c.txt",
          "/d/价格€.txt", "/d/bad \uFFFD\uFFFD line", "/d/𠀀/四.txt", "/d/换行␊名.txt", kDeleted,
          "/d/B.txt", "/d/丄.txt", kModified, "/d/报告.txt", "/d/照片.txt", "/d/A丄.txt", kUnread},
         "新增 9 · 被删除 2 · 被修改 3 · 无法读取 0 · 已隐藏 4 行"},
        {"A;txt",
         true,
         {kAdded, "/d/bad \uFFFD\uFFFD line", "/tmp/t1", kDeleted, "/var/cache/apt/p.deb",
          kModified, kUnread, "/var/cache/锁"},
         "新增 2 · 被删除 1 · 被修改 0 · 无法读取 1 · 已隐藏 14 行"},
        // "2" is in no line's characters, only in the four-byte form's bytes.
        {"2", true, kSorted, "新增 10 · 被删除 4 · 被修改 3 · 无法读取 1"},
        {"", false, utf8Lines, "新增 10 · 被删除 4 · 被修改 3 · 无法读取 1"},
    };
    for (const auto& c : cases) {
        auto w = openWindow();
        if (c.sorted) QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
        QLineEdit* field = hideField(*w);
        QTest::keyClick(w.get(), Qt::Key_H, Qt::ControlModifier);
        ASSERT_TRUE(field->hasFocus());
        field->setText(q(c.typed));  // QTest types ASCII only
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(screenLines(*w), c.shown) << c.typed;
        EXPECT_EQ(label(*w, "counts"), q(c.counts)) << c.typed;
        EXPECT_EQ(w->lineCount(), utf8Lines.size());  // the file's lines, all still there
    }
}

TEST_F(ReadingTest, FindCopyAndDoubleClickWorkOnTheLinesShown) {
    // Paths under a real folder, for the double click.
    TempDir tree;
    const Text base = tree.text();
    for (const char* folder : {"a", "a b", "b"})
        fs::create_directories(tree.path() / folder);
    writeFile(result, crlf({gb(kAdded), base + "/b/x.txt", base + "/a b/y.txt", base + "/a/z.txt",
                            base + gb("/a/被隐藏.txt"), base + "/a b/w.txt"}));
    auto w = openWindow();
    QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
    w->setHideText(QStringLiteral("被隐藏"));
    // Find goes through the rows as shown: the first ".txt" is the first sorted line's.
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    auto* find = w->findChild<QLineEdit*>(QStringLiteral("findField"));
    QTest::keyClicks(find, QStringLiteral(".txt"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(w->view()->selectionStart().line, 1u);
    EXPECT_EQ(label(*w, "position"), q("第 2 行，共 5 行（文件第 4 行）  100%"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(w->view()->selectionStart().line, 2u);
    // A hidden line is not found.
    find->setText(q("被隐藏"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(w->note(), q("找不到“被隐藏”"));
    QTest::keyClick(find, Qt::Key_Escape);

    // Copy gives the rows selected as they stand on the screen.
    const std::string b8 = runtime::toUtf8(base);
    w->view()->select(TextPos{1, 0}, TextPos{3, 0});
    QTest::keyClick(w->view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q(b8 + "/a/z.txt\n" + b8 + "/a b/w.txt\n"));

    // A double click opens the folder of the row clicked, not of the file's line there.
    const QRect r = w->view()->lineRect(2);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseDClick(w->view()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(opened, std::vector<Text>{base + "/a b"});
}

TEST_F(ReadingTest, WhenEveryLineIsHiddenNothingBreaks) {
    writeFile(result, crlf({"/a/x", "/a/y", "/b/z"}));
    auto w = openWindow();
    w->setHideText(QStringLiteral("/"));
    EXPECT_EQ(w->shownLines().lineCount(), 0u);
    EXPECT_EQ(label(*w, "counts"), q("0 行 · 已隐藏 3 行"));
    EXPECT_EQ(label(*w, "position"), q("第 0 行，共 0 行  100%"));
    for (const auto& key :
         {std::pair{Qt::Key_End, Qt::ControlModifier}, std::pair{Qt::Key_Down, Qt::NoModifier},
          std::pair{Qt::Key_A, Qt::ControlModifier}, std::pair{Qt::Key_C, Qt::ControlModifier},
          std::pair{Qt::Key_R, Qt::ControlModifier}, std::pair{Qt::Key_F3, Qt::NoModifier}})
        QTest::keyClick(w->view(), key.first, key.second);
    QTest::mouseDClick(w->view()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(opened.empty());
    w->setHideText(QString());
    EXPECT_EQ(screenLines(*w), (std::vector<std::string>{"/a/x", "/a/y", "/b/z"}));
    EXPECT_EQ(label(*w, "counts"), q("3 行"));
}

TEST_F(ReadingTest, TheKeysReachTheirActions) {
    auto w = openWindow();
    QLineEdit* field = hideField(*w);
    // Ctrl+H: into the hide box; Esc: back to the text, the window stays.
    QTest::keyClick(w->view(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("txt"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(label(*w, "counts"), q("新增 2 · 被删除 1 · 被修改 0 · 无法读取 1 · 已隐藏 14 行"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(w->view()->hasFocus());
    EXPECT_TRUE(w->isVisible());
    // Ctrl+R from the hide box too: it takes no such key itself.
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(w->shownLines().sorted());
    // Ctrl+Shift+S asks where, offering "result.utf8.txt" beside the result; cancelled, nothing
    // is written.
    std::vector<Text> offered;
    w->chooseSavePath = [&offered](Text& path) {
        offered.push_back(path);
        return false;
    };
    QTest::keyClick(w->view(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(offered, std::vector<Text>{testing_support::textOf(out.path() / "result.utf8.txt")});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"result.txt"});
}

// Answers the next message box with its button, keeping its text.
class BoxAnswer {
public:
    BoxAnswer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text_ = box->text();
                timer_.stop();
                box->buttons().constFirst()->click();
            }
        });
        timer_.start();
    }
    const QString& text() const { return text_; }

private:
    QTimer timer_;
    QString text_;
};

TEST_F(ReadingTest, SaveWritesTheLinesShownAsUtf8ByteForByte) {
    const std::string result8 = runtime::toUtf8(testing_support::textOf(result));
    std::string expected;
    for (const std::string& l : kSorted)
        if (l.find("tmp") == std::string::npos) expected += l + "\n";
    // The bytes the fixture rests on: "€", the four-byte character, "␊", U+FFFD.
    ASSERT_NE(expected.find("\xE2\x82\xAC"), std::string::npos);
    ASSERT_NE(expected.find("\xF0\xA0\x80\x80"), std::string::npos);
    ASSERT_NE(expected.find("\xE2\x90\x8A"), std::string::npos);
    ASSERT_NE(expected.find("\xEF\xBF\xBD"), std::string::npos);
    const std::string bytes = readFile(result);
    struct stat before;
    ASSERT_EQ(::lstat(result.c_str(), &before), 0);

    const fs::path dir = out.path() / "saved";
    const fs::path elsewhere = out.path() / "elsewhere";
    fs::create_directories(dir);
    fs::create_directories(elsewhere);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct stat old;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        const char* name;
        std::function<fs::path()> target;  // made ready, then named in the dialog
        const char* refusal;               // the box's first line; nullptr when written
        std::function<void(const fs::path&)> after;
        bool full = false;  // the disk is full after a few bytes
    } cases[] = {
        {"a new file", [&] { return dir / "新 文件.txt"; }, nullptr,
         [&](const fs::path& p) {
             struct stat st;
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
         }},
        {"a file there, replaced by a new one keeping its mode",
         [&] {
             writeFile(dir / "old.txt", "old");
             ::chmod((dir / "old.txt").c_str(), 0640);
             EXPECT_EQ(::stat((dir / "old.txt").c_str(), &old), 0);
             return dir / "old.txt";
         },
         nullptr,
         [&](const fs::path& p) {
             struct stat st;
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0640u);
             EXPECT_NE(st.st_ino, old.st_ino);
         }},
        {"a link: its file is replaced and the link stays",
         [&] {
             writeFile(elsewhere / "real.txt", "old");
             fs::create_symlink(elsewhere / "real.txt", dir / "link.txt");
             return dir / "link.txt";
         },
         nullptr,
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             EXPECT_EQ(fs::read_symlink(p), elsewhere / "real.txt");
         }},
        {"a link to no file yet: the file is made",
         [&] {
             fs::create_symlink("../elsewhere/new.txt", dir / "dangling.txt");
             return dir / "dangling.txt";
         },
         nullptr,
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             EXPECT_EQ(readFile(elsewhere / "new.txt"), expected);
         }},
        {"the result itself", [&] { return result; }, "这是正在显示的结果文件", nullptr},
        {"a link to the result",
         [&] {
             fs::create_symlink(result, dir / "to-result.txt");
             return dir / "to-result.txt";
         },
         "这是正在显示的结果文件", nullptr},
        {"another name of the result",
         [&] {
             fs::create_hard_link(result, dir / "hard.txt");
             return dir / "hard.txt";
         },
         "这是正在显示的结果文件", nullptr},
        {"a folder",
         [&] {
             fs::create_directories(dir / "folder.txt");
             return dir / "folder.txt";
         },
         "这个名字上的不是普通文件", nullptr},
        {"a FIFO", [&] { return fifo; }, "这个名字上的不是普通文件", nullptr},
        {"a folder that is not there", [&] { return dir / "no" / "x.txt"; }, "文件夹不存在",
         nullptr},
        {"a kernel's file", [] { return fs::path("/proc/version"); }, "没有在这里写入的权限",
         nullptr},
        {"a disk that fills up",
         [&] {
             writeFile(dir / "full.txt", "old");
             return dir / "full.txt";
         },
         "写入文件失败", nullptr, true},
    };
    for (const auto& c : cases) {
        const fs::path target = c.target();
        const std::string had = fs::is_regular_file(target) ? readFile(target) : "";
        auto w = openWindow();
        QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
        w->setHideText(QStringLiteral("tmp"));
        w->chooseSavePath = [&target](Text& path) {
            path = testing_support::textOf(target);
            return true;
        };
        std::unique_ptr<BoxAnswer> box = std::make_unique<BoxAnswer>();
        {
            std::unique_ptr<testing_support::FileSizeLimit> limit;
            if (c.full) limit = std::make_unique<testing_support::FileSizeLimit>(64);
            QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        }
        if (c.refusal) {
            const QString name = q(runtime::toUtf8(testing_support::textOf(target)));
            EXPECT_TRUE(box->text().startsWith(q(c.refusal)))
                << c.name << ": " << box->text().toStdString();
            EXPECT_TRUE(box->text().contains(QLatin1Char('\n') + name + QLatin1Char('\n')))
                << c.name;
            EXPECT_TRUE(box->text().endsWith(q("没有写入任何文件。"))) << c.name;
            if (fs::is_regular_file(target)) {
                EXPECT_EQ(readFile(target), had) << c.name;
            }
        } else {
            EXPECT_TRUE(box->text().isEmpty()) << c.name << ": " << box->text().toStdString();
            EXPECT_EQ(readFile(target), expected) << c.name;
            EXPECT_EQ(w->note(), q("已将显示的 20 行存为 UTF-8 文本：") +
                                     q(runtime::toUtf8(testing_support::textOf(target))))
                << c.name;
            c.after(target);
        }
        // No file of the write is left beside the target.
        for (const fs::path& folder : {dir, elsewhere})
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_NE(e.path().filename().string().front(), '.') << c.name << ": " << e.path();
    }
    // The result is as it was, byte for byte and the same file.
    EXPECT_EQ(readFile(result), bytes);
    struct stat after;
    ASSERT_EQ(::lstat(result.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// Many paths from a small alphabet that holds what trips a byte-wise look at the code page
// ("丄" ends in the byte "A", "𠀀" holds the byte "2"): sorted, each section is ordered by the
// names of the folders one by one and holds the same lines; hidden, exactly the lines whose
// decoded text holds the text (or starts with the folder) go. The first section is long enough
// to be sorted in parts on several cores and merged.
TEST(ShownLinesAtScale, SortedAndHiddenAgreeWithTheDecodedText) {
    const std::vector<std::string> parts = {"a",  "A", "b",  "a b", "a.b", "丄",
                                            "𠀀", "2", "报", "a-1", "€",   "x"};
    std::mt19937 rng(7);
    std::vector<std::string> utf8;
    const std::pair<const char*, int> sections[] = {
        {kAdded, 70000}, {kDeleted, 20000}, {kModified, 20000}};
    std::vector<std::size_t> headerAt;  // and where the next section would begin
    for (const auto& [head, size] : sections) {
        headerAt.push_back(utf8.size());
        utf8.emplace_back(head);
        for (int i = 0; i < size; ++i) {
            std::string path;
            const int depth = 1 + static_cast<int>(rng() % 4);
            for (int d = 0; d < depth; ++d)
                path += "/" + parts[rng() % parts.size()] + parts[rng() % parts.size()];
            utf8.push_back(path);
        }
    }
    headerAt.push_back(utf8.size());
    const auto sectionOf = [&headerAt](std::size_t line) {
        return std::upper_bound(headerAt.begin(), headerAt.end(), line) - headerAt.begin();
    };
    std::string bytes;
    for (const std::string& l : utf8)
        bytes += gb(l) + "\r\n";
    viewer::ResultDocument doc;
    doc.setBytes(bytes);
    viewer::ShownLines shown(doc);

    // Sorted: by the names between the slashes, one after another, each in byte order.
    const auto names = [](const std::string& line) {
        std::vector<std::string> out;
        std::size_t at = 0;
        for (std::size_t slash; (slash = line.find('/', at)) != std::string::npos; at = slash + 1)
            out.push_back(line.substr(at, slash - at));
        out.push_back(line.substr(at));
        return out;
    };
    shown.show(true, {});
    ASSERT_EQ(shown.lineCount(), utf8.size());
    std::vector<std::size_t> seen;
    for (std::size_t row = 0; row < shown.lineCount(); ++row) {
        const std::size_t line = shown.fileLine(row);
        seen.push_back(line);
        const bool header = std::find(headerAt.begin(), headerAt.end(), row) != headerAt.end();
        if (header) {
            EXPECT_EQ(line, row) << "a header moved";
            continue;
        }
        EXPECT_EQ(sectionOf(line), sectionOf(row)) << "a line left its section";
        if (!std::binary_search(headerAt.begin(), headerAt.end(), row - 1)) {
            const Text a = runtime::fromUtf8(utf8[shown.fileLine(row - 1)]);
            const Text b = runtime::fromUtf8(utf8[line]);
            std::vector<std::string> na = names(a), nb = names(b);
            ASSERT_FALSE(nb < na) << utf8[shown.fileLine(row - 1)] << " before " << utf8[line];
        }
    }
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], i);

    const struct {
        const char* typed;
        std::string folder, text;  // UTF-8
    } rules[] = {{"A", "", "A"}, {"2", "", "2"}, {"/丄a", "/丄a", ""}, {"a b", "", "a b"}};
    for (const auto& r : rules)
        for (const bool sorted : {false, true}) {
            shown.show(sorted, viewer::hideRuleOf(r.typed));
            std::size_t expected = 0;
            for (const std::string& l : utf8) {
                const bool hidden =
                    l[0] == '/' && ((!r.text.empty() && l.find(r.text) != std::string::npos) ||
                                    (!r.folder.empty() && l.starts_with(r.folder) &&
                                     (l.size() == r.folder.size() || l[r.folder.size()] == '/')));
                if (!hidden) ++expected;
            }
            EXPECT_EQ(shown.lineCount(), expected) << r.typed;
            for (std::size_t row = 0; row < shown.lineCount(); ++row) {
                const std::string l = runtime::toUtf8(shown.line(row));
                if (!r.text.empty()) {
                    ASSERT_EQ(l.find(r.text), std::string::npos) << l;
                }
            }
            const viewer::SectionCounts& c = shown.counts();
            EXPECT_EQ(c.added + c.deleted + c.modified + 3, shown.lineCount()) << r.typed;
        }
}

}  // namespace
