// The result viewer on a result with every kind of line: what it shows and counts, find, copy,
// the folder a double click opens, zoom and closing keys, and that the file never changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "runtime/system/out_of_memory.h"
#include "runtime/text/text.h"
#include "tests/support/test_support.h"
#include "viewer/find_text.h"
#include "viewer/result_document.h"
#include "viewer/text_view.h"
#include "viewer/viewer_window.h"

namespace {

using runtime::Text;
using testing_support::gb;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using viewer::TextPos;
namespace fs = std::filesystem;

// The length goes in explicitly, so a view without a terminator is fine. The QString counts UTF-16
// units, the unit of the columns in these tests: "𠀀" has length 2 here.
QString q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The last line gets its CR LF too, and an empty list gives an empty file, not one blank line.
std::string crlf(const std::vector<Text>& lines) {
    std::string out;
    for (const Text& l : lines)
        out += l + "\r\n";
    return out;
}

// The status line's note as it is painted: empty unless its label is on the screen, inside the
// window, with room for text; a long note shortened in its middle as the label draws it.
QString shownNote(const viewer::ViewerWindow& w) {
    const auto* label = w.findChild<QLabel*>(QStringLiteral("note"));
    if (!label || !label->isVisible()) return QString();
    const QRect at(label->mapTo(&w, QPoint()), label->size());
    const int room = label->contentsRect().width();
    if (!w.rect().contains(at) || room <= 0) return QString();
    return label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle, room);
}

// How many colours a widget shows: 1 for a blank one.
std::size_t colours(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

// A snapshot result whose full paths name real folders of a temporary tree: one with a space,
// one whose name holds a CR (written as "␍"), one with a character of four bytes, one that is
// gone, a file at the root, a line with bytes that begin no character, and an empty section.
class ViewerTest : public ::testing::Test {
protected:
    // Creates the folders but none of the files the lines name, so a test that opens a folder
    // shows that the file itself need not exist.
    void SetUp() override {
        base = tree.text();
        fs::create_directories(tree.path() / "新 文件夹");
        fs::create_directories(tree.path() / "a\rb");
        fs::create_directories(tree.path() / "𠀀四字节");
        // The tests address these lines by index (0, 4 and 5 are headers, 6 the missing folder, 7
        // the bad bytes, 8 the root), so inserting or moving one shifts their expected lines and
        // counts. The bytes are GB 18030, as gb() gives them, not UTF-8.
        lines = {
            gb("*********新增的文件*********"),
            base + gb("/新 文件夹/报告 2024.txt"),
            base + gb("/a␍b/c␊d.txt"),
            base + gb("/𠀀四字节/x.txt"),
            gb("*********被删除的文件*********"),
            gb("*********被修改过的文件*********"),
            base + "/gone/old.txt",
            "bad \xff\xff line",
            "/top.txt",
        };
        // Runs parallel to lines: entry i is what line i must look like on the screen. The base is
        // converted from the result's encoding first, and each of the two 0xFF bytes becomes one
        // U+FFFD.
        shownLines = {
            q("*********新增的文件*********"),
            q(runtime::toUtf8(base)) + q("/新 文件夹/报告 2024.txt"),
            q(runtime::toUtf8(base)) + q("/a␍b/c␊d.txt"),
            q(runtime::toUtf8(base)) + q("/𠀀四字节/x.txt"),
            q("*********被删除的文件*********"),
            q("*********被修改过的文件*********"),
            q(runtime::toUtf8(base)) + q("/gone/old.txt"),
            q("bad \uFFFD\uFFFD line"),
            q("/top.txt"),
        };
        // The result lives in a tree of its own, apart from the folders it names, so that a
        // listing of its folder shows just what the viewer left there.
        result = out.path() / "result.txt";
        writeFile(result, crlf(lines));
        // A fixed time in the past with a nanosecond part: a rewrite would move it to the present,
        // and a restore to whole seconds would lose the fraction.
        testing_support::setMtime(result, 1577934245, 123456789);
    }

    // The window with the result open, shown and active, its opener recorded (or the real one,
    // xdg-open as PATH finds it).
    std::unique_ptr<viewer::ViewerWindow> openWindow(bool recorded = true) {
        auto w = std::make_unique<viewer::ViewerWindow>();
        QString error;
        EXPECT_TRUE(w->open(testing_support::textOf(result), error)) << error.toStdString();
        if (recorded) {
            w->opener = [this](const Text& path) {
                opened.push_back(path);
                return [] { return runtime::OpenerStatus{runtime::OpenerState::opened, 0}; };
            };
        }
        w->resize(900, 500);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // Clicks the middle of the line in viewport coordinates. An empty rectangle means the line is
    // scrolled out of sight, and the failed ASSERT then leaves this helper without clicking.
    void doubleClick(viewer::ViewerWindow& w, std::size_t line) {
        const QRect r = w.view()->lineRect(line);
        ASSERT_FALSE(r.isEmpty()) << "line " << line << " is not on the screen";
        QTest::mouseDClick(w.view()->viewport(), Qt::LeftButton, {}, r.center());
    }

    TempDir tree, out;
    Text base;
    std::vector<Text> lines;
    std::vector<QString> shownLines;
    fs::path result;
    std::vector<Text> opened;
};

TEST_F(ViewerTest, EveryLineShowsDecodedAndTheBadBytesHarmNoOtherLine) {
    // The fixture really holds a four-byte form.
    ASSERT_EQ(gb("𠀀"), std::string("\x95\x32\x82\x36"));
    viewer::ResultDocument doc;
    doc.setBytes(readFile(result));
    ASSERT_EQ(doc.lineCount(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The document hands out the raw bytes without the line end; decoding is a separate step,
        // checked on the next line.
        EXPECT_EQ(doc.line(i), lines[i]) << i;
        EXPECT_EQ(viewer::decodeLine(doc.line(i)), shownLines[i]) << i;
    }
}

TEST_F(ViewerTest, SectionCountsOfBothKindsAndOfAPlainFile) {
    const struct {
        std::vector<Text> lines;
        const char* counts;
    } cases[] = {
        {lines, "新增 3 · 被删除 0 · 被修改 3"},
        {{gb("**B文件夹有A文件夹无的文件**"), gb("sub/相对 路径.txt"), gb("b.txt"),
          gb("**A文件夹有B文件夹无的文件**"), gb("a.txt")},
         "B有A无 2 · A有B无 1"},
        {{gb("**B文件夹有A文件夹无的文件**"), gb("**A文件夹有B文件夹无的文件**")},
         "B有A无 0 · A有B无 0"},
        {{gb("一行"), gb("*两行*"), gb("三行")}, "3 行"},
        {{}, "0 行"},
        // The folders a pass could not read, last, counted after the others.
        {{gb("*********新增的文件*********"), "/d/n.txt", gb("*********被删除的文件*********"),
          gb("*********被修改过的文件*********"), "/d/m.txt", "/d/o.txt",
          gb("*********无法读取的文件夹*********"), gb("/d/锁住"), "/d/x/y", gb("/d/坏 盘")},
         "新增 1 · 被删除 0 · 被修改 2 · 无法读取 3"},
        {{gb("**B文件夹有A文件夹无的文件**"), "b.txt", gb("**A文件夹有B文件夹无的文件**"),
          gb("**无法读取的文件夹**"), gb("/a/锁住"), gb("/b/锁住")},
         "B有A无 1 · A有B无 0 · 无法读取 2"},
        // Each mode's header counts only in its own kind of result.
        {{gb("**B文件夹有A文件夹无的文件**"), gb("**A文件夹有B文件夹无的文件**"),
          gb("*********无法读取的文件夹*********"), "/a"},
         "4 行"},
        {{gb("*********新增的文件*********"), gb("*********被删除的文件*********"),
          gb("*********被修改过的文件*********"), gb("**无法读取的文件夹**"), "/a"},
         "5 行"},
        // Section headers of both kinds, in either order: not one kind's result.
        {{gb("*********新增的文件*********"), "/n.txt", gb("**B文件夹有A文件夹无的文件**"), "b.txt",
          gb("**A文件夹有B文件夹无的文件**"), gb("*********被删除的文件*********"),
          gb("*********被修改过的文件*********")},
         "7 行"},
        {{gb("**B文件夹有A文件夹无的文件**"), "b.txt", "c.txt", gb("**A文件夹有B文件夹无的文件**"),
          gb("*********新增的文件*********"), "/n.txt"},
         "6 行"},
        {{gb("**A文件夹有B文件夹无的文件**"), gb("*********被修改过的文件*********")}, "2 行"},
    };
    for (const auto& c : cases) {
        writeFile(result, crlf(c.lines));
        viewer::ViewerWindow w;
        QString error;
        ASSERT_TRUE(w.open(testing_support::textOf(result), error));
        EXPECT_EQ(w.countsText(), q(c.counts));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("counts"))->text(), q(c.counts));
    }
}

// In a two-folder result only the unread folders are full paths (folder A's or folder B's),
// so they alone open in the file manager; the new headers are headers like the others.
TEST_F(ViewerTest, UnreadFoldersOfATwoFolderResultOpenWhereTheyStand) {
    fs::create_directories(tree.path() / "A" / "锁住");
    fs::create_directories(tree.path() / "B" / "锁住");
    lines = {
        gb("**B文件夹有A文件夹无的文件**"),
        gb("sub/b.txt"),
        gb("**A文件夹有B文件夹无的文件**"),
        gb("**无法读取的文件夹**"),
        base + gb("/A/锁住"),
        base + gb("/B/锁住"),
    };
    writeFile(result, crlf(lines));
    EXPECT_TRUE(viewer::ResultDocument::isHeader(gb("**无法读取的文件夹**")));
    EXPECT_TRUE(viewer::ResultDocument::isHeader(gb("*********无法读取的文件夹*********")));
    const struct {
        std::size_t line;
        std::vector<Text> opened;
        std::string note;  // the start of the note in the status line; "" for none
    } cases[] = {
        {4, {base + "/A"}, "已在文件管理器中打开："},
        {5, {base + "/B"}, "已在文件管理器中打开："},
        {3, {}, ""},
        {1, {}, "这一行是相对于所比较文件夹的路径，看不出它在哪个文件夹中。"},
    };
    for (const auto& c : cases) {
        opened.clear();
        auto w = openWindow();
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("counts"))->text(),
                  q("B有A无 1 · A有B无 0 · 无法读取 2"));
        doubleClick(*w, c.line);
        EXPECT_EQ(opened, c.opened) << "line " << c.line;
        const QString note = shownNote(*w);
        EXPECT_TRUE(c.note.empty() ? note.isEmpty() : note.startsWith(q(c.note)))
            << "line " << c.line << ": " << note.toStdString();
    }
}

// A line end closes a line and does not start another: "a\r\nb\r\n" and "a\r\nb" both have two
// lines, while "x\r\n\r\n" has "x" and one empty line. A bare LF ends a line, a lone CR stays
// inside it.
TEST(ResultDocument, LineEnds) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\rb\r\n", {"a\rb"}},
        {"x\r\n\r\n", {"x", ""}},
    };
    for (const auto& c : cases) {
        viewer::ResultDocument doc;
        doc.setBytes(c.bytes);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < doc.lineCount(); ++i)
            got.emplace_back(doc.line(i));
        EXPECT_EQ(got, c.lines) << testing::PrintToString(c.bytes);
    }
    // A lone CR shows as its picture, so a line never breaks in two on the screen.
    EXPECT_EQ(viewer::decodeLine("a\rb"), q("a␍b"));
}

TEST_F(ViewerTest, FindForwardBackwardRoundTheEndAndNotFound) {
    viewer::ResultDocument doc;
    doc.setBytes(readFile(result));
    const int b = static_cast<int>(q(runtime::toUtf8(base)).size());
    const auto col = [](std::size_t, const char* before) {
        return static_cast<int>(q(before).size());
    };
    const struct {
        const char* needle;
        TextPos from;
        bool forward;
        Qt::CaseSensitivity cs;
        bool found;
        TextPos at;
        bool wrapped;
    } cases[] = {
        {"报告", {0, 0}, true, Qt::CaseInsensitive, true, {1, b + col(1, "/新 文件夹/")}, false},
        {"txt",
         {1, b + col(1, "/新 文件夹/报告 2024.t")},
         true,
         Qt::CaseInsensitive,
         true,
         {2, b + col(2, "/a␍b/c␊d.")},
         false},
        {"TXT",
         {0, 0},
         true,
         Qt::CaseInsensitive,
         true,
         {1, b + col(1, "/新 文件夹/报告 2024.")},
         false},
        {"TXT", {0, 0}, true, Qt::CaseSensitive, false, {}, false},
        {"四字节", {0, 0}, false, Qt::CaseInsensitive, true, {3, b + col(3, "/𠀀")}, true},
        {"/top", {8, 3}, true, Qt::CaseInsensitive, true, {8, 0}, true},
        {"bad", {7, 2}, false, Qt::CaseInsensitive, true, {7, 0}, false},
        {"line", {7, 0}, true, Qt::CaseInsensitive, true, {7, col(7, "bad \uFFFD\uFFFD ")}, false},
        {"被删除", {5, 0}, false, Qt::CaseInsensitive, true, {4, col(4, "*********")}, false},
        {"不存在的文字", {3, 1}, true, Qt::CaseInsensitive, false, {}, false},
        {"不存在的文字", {3, 1}, false, Qt::CaseInsensitive, false, {}, false},
    };
    for (const auto& c : cases) {
        const auto m =
            viewer::findText(viewer::ShownLines(doc), q(c.needle), c.from, c.forward, c.cs);
        ASSERT_EQ(m.has_value(), c.found) << c.needle;
        if (!m) continue;
        EXPECT_EQ(m->start.line, c.at.line) << c.needle;
        EXPECT_EQ(m->start.column, c.at.column) << c.needle;
        EXPECT_EQ(m->length, q(c.needle).size()) << c.needle;
        EXPECT_EQ(m->wrapped, c.wrapped) << c.needle;
    }
}

TEST_F(ViewerTest, FindBarByKeyboard) {
    auto w = openWindow();
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("findField"));
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("TXT"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w->view()->selectionStart().line, 1u);
    EXPECT_EQ(w->view()->selectedText(), QStringLiteral("txt"));
    QTest::keyClick(field, Qt::Key_F3);
    EXPECT_EQ(w->view()->selectionStart().line, 2u);
    QTest::keyClick(field, Qt::Key_F3);
    QTest::keyClick(field, Qt::Key_F3);  // line 6; then /top.txt
    QTest::keyClick(field, Qt::Key_F3);
    EXPECT_EQ(w->view()->selectionStart().line, 8u);
    EXPECT_TRUE(w->note().isEmpty());
    QTest::keyClick(field, Qt::Key_F3);
    EXPECT_EQ(w->view()->selectionStart().line, 1u);
    EXPECT_EQ(w->note(), q("已到文件末尾，从开头继续查找"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w->view()->selectionStart().line, 8u);
    EXPECT_EQ(w->note(), q("已到文件开头，从末尾继续查找"));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w->view()->selectionStart().line, 6u);

    field->setText(q("没有这个"));  // QTest types ASCII only
    const TextPos before = w->view()->selectionStart();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w->note(), q("找不到“没有这个”"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("findNote"))->text(), q("找不到“没有这个”"));
    EXPECT_EQ(w->view()->selectionStart(), before);  // the selection stays

    // Esc in the find bar closes the bar, not the window.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ViewerTest, CopyGivesTheSelectedText) {
    auto w = openWindow();
    QClipboard* clip = QGuiApplication::clipboard();
    const int b = static_cast<int>(q(runtime::toUtf8(base)).size());

    // Part of one line into part of another, across a header and a line with bad bytes.
    w->view()->select(TextPos{3, b + 3}, TextPos{7, 6});
    QTest::keyClick(w->view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(),
              q("四字节/x.txt\n*********被删除的文件*********\n*********被修改过的文件"
                "*********\n") +
                  q(runtime::toUtf8(base)) + q("/gone/old.txt\nbad \uFFFD\uFFFD"));

    // By keyboard: from the start of line 1, Shift+Down twice and Shift+End.
    clip->clear();
    w->view()->select(TextPos{1, 0}, TextPos{1, 0});
    QTest::keyClick(w->view(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w->view(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w->view(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(w->view(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(w->view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), shownLines[1] + "\n" + shownLines[2] + "\n" + shownLines[3].chopped(1));

    // By mouse: a drag from line 1 to line 2.
    const QRect r1 = w->view()->lineRect(1), r2 = w->view()->lineRect(2);
    // Pressing near the left edge starts the selection at column 0.
    QTest::mousePress(w->view()->viewport(), Qt::LeftButton, {}, QPoint(2, r1.center().y()));
    // Built by hand so that the left button counts as held during the move, which makes it a drag.
    // The x of 2000 is far beyond the 900 pixel window and must select to the end of the line.
    QMouseEvent move(QEvent::MouseMove, QPointF(2000, r2.center().y()),
                     w->view()->viewport()->mapToGlobal(QPointF(2000, r2.center().y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->view()->viewport(), &move);
    QTest::mouseRelease(w->view()->viewport(), Qt::LeftButton, {}, QPoint(2000, r2.center().y()));
    EXPECT_EQ(w->view()->selectedText(), shownLines[1] + "\n" + shownLines[2]);

    // Everything, the bad bytes' line included.
    QTest::keyClick(w->view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->view(), Qt::Key_C, Qt::ControlModifier);
    QStringList all;
    for (const QString& s : shownLines)
        all << s;
    EXPECT_EQ(clip->text(), all.join(QLatin1Char('\n')));
}

TEST_F(ViewerTest, DoubleClickOpensTheFolderOfAFullPath) {
    auto w = openWindow();
    const struct {
        std::size_t line;
        std::vector<Text> opened;  // by the file manager
        std::string note;          // in the status line; "" for none
    } cases[] = {
        {1, {base + gb("/新 文件夹")}, "已在文件管理器中打开："},
        {2, {base + "/a\rb"}, "已在文件管理器中打开："},  // the name's CR, not its picture
        {3, {base + gb("/𠀀四字节")}, "已在文件管理器中打开："},
        {8, {"/"}, "已在文件管理器中打开：/"},
        {0, {}, ""},  // a header
        {4, {}, ""},  // the header of an empty section
        {6, {}, "文件夹已不存在："},
        {7, {}, "这一行是相对于所比较文件夹的路径，看不出它在哪个文件夹中。"},
    };
    for (const auto& c : cases) {
        opened.clear();
        // A fresh window each time, so no note is left from the case before.
        w = openWindow();
        doubleClick(*w, c.line);
        EXPECT_EQ(opened, c.opened) << "line " << c.line;
        const QString note = shownNote(*w);
        if (c.note.empty()) {
            EXPECT_TRUE(note.isEmpty()) << "line " << c.line << ": " << note.toStdString();
        } else {
            EXPECT_TRUE(note.startsWith(q(c.note)))
                << "line " << c.line << ": " << note.toStdString();
        }
        EXPECT_EQ(w->view()->selectedText(), shownLines[c.line]) << "line " << c.line;
    }
}

// The result writes a CR or LF of a name as its picture; the folder opened is the real one.
TEST_F(ViewerTest, DoubleClickOpensAFolderWhoseNameHoldsALineBreak) {
    const struct {
        std::string name;     // on disk
        std::string written;  // in the result (UTF-8)
    } cases[] = {
        {"e\nf", "e␊f"},
        {"\n", "␊"},
        {"g\r\nh", "g␍␊h"},
        {"文\n\n件", "文␊␊件"},
    };
    for (const auto& c : cases) {
        fs::create_directories(tree.path() / c.name);
        lines = {gb("*********新增的文件*********"), base + "/" + gb(c.written) + "/n.txt",
                 gb("*********被删除的文件*********"), gb("*********被修改过的文件*********")};
        writeFile(result, crlf(lines));
        opened.clear();
        auto w = openWindow();
        doubleClick(*w, 1);
        EXPECT_EQ(opened, std::vector<Text>{base + "/" + gb(c.name)}) << c.written;
        EXPECT_EQ(shownNote(*w),
                  q("已在文件管理器中打开：") + q(runtime::toUtf8(base)) + "/" + q(c.written))
            << c.written;
    }
}

// The note has a place of its own in the status line, beside the counts: it is painted, a long
// one is shortened in its middle, and it never makes the window wider.
TEST_F(ViewerTest, NotesShowBesideTheCounts) {
    const Text far = base + "/gone/" + std::string(400, 'd');
    lines = {gb("*********新增的文件*********"), far + "/old.txt", gb("sub/相对.txt"),
             gb("*********被删除的文件*********"), gb("*********被修改过的文件*********")};
    writeFile(result, crlf(lines));
    auto w = openWindow();
    auto* note = w->findChild<QLabel*>(QStringLiteral("note"));
    auto* counts = w->findChild<QLabel*>(QStringLiteral("counts"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(shownNote(*w), QString());
    const std::size_t blank = colours(note);
    const int narrowest = w->minimumSizeHint().width();

    doubleClick(*w, 1);
    const QString shown = shownNote(*w);
    EXPECT_TRUE(shown.startsWith(q("文件夹已不存在：/"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(u'…'))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ddd"))) << shown.toStdString();
    EXPECT_EQ(note->toolTip(), q("文件夹已不存在：") + q(runtime::toUtf8(far)));
    EXPECT_GT(colours(note), blank);
    EXPECT_EQ(w->minimumSizeHint().width(), narrowest);
    EXPECT_TRUE(counts->isVisible());
    EXPECT_EQ(counts->text(), q("新增 2 · 被删除 0 · 被修改 0"));
    EXPECT_FALSE(counts->geometry().intersects(note->geometry()));

    doubleClick(*w, 2);
    EXPECT_EQ(shownNote(*w), q("这一行是相对于所比较文件夹的路径，看不出它在哪个文件夹中。"));
}

// The desktop's opener as the user has it: xdg-open on PATH that fails, none at all, or one
// that opens. The window says what became of it, naming what to install; the path is the one
// argument, with the real line feed of the folder's name.
TEST_F(ViewerTest, AnOpenerThatFailsSaysWhatToInstall) {
    fs::create_directories(tree.path() / "e\nf");
    lines = {gb("*********新增的文件*********"), base + gb("/e␊f/g.txt"),
             gb("*********被删除的文件*********"), gb("*********被修改过的文件*********")};
    writeFile(result, crlf(lines));
    TempDir bin;
    const fs::path log = bin.path() / "arguments";
    const std::string record = "printf '%s\\0' \"$#\" \"$@\" >'" + log.string() + "'";
    const char* const savedPath = std::getenv("PATH");
    const std::string path = savedPath ? savedPath : "";
    const struct {
        std::string script;  // xdg-open's body; "" for no xdg-open on PATH
        bool folder;         // a double click on the path, else 用其他程序打开
        const char* note;
        Text argument;  // what xdg-open got, when it ran to the end
    } cases[] = {
        {"exit 3", true, "无法打开文件夹：没有可用的文件管理器，请安装一个文件管理器", {}},
        {"exit 3", false, "无法用其他程序打开：没有可用的文本编辑器，请安装一个文本编辑器", {}},
        {"", true, "无法打开文件夹：找不到 xdg-open，请安装 xdg-utils 和一个文件管理器", {}},
        {"", false, "无法用其他程序打开：找不到 xdg-open，请安装 xdg-utils 和一个文本编辑器", {}},
        {"exit 4", true, "无法打开文件夹：xdg-open 出错（退出码 4）", {}},
        {"kill -9 $$", false, "无法用其他程序打开：xdg-open 未能正常运行", {}},
        {record, true, "已在文件管理器中打开：", base + "/e\nf"},
        {record, false, "", testing_support::textOf(result)},
    };
    for (const auto& c : cases) {
        fs::remove(bin.path() / "xdg-open");
        fs::remove(log);
        if (!c.script.empty()) {
            writeFile(bin.path() / "xdg-open", "#!/bin/sh\n" + c.script + "\n");
            fs::permissions(bin.path() / "xdg-open", fs::perms(0755));
        }
        // The folder alone: the system's own xdg-open, if any, is not found.
        setenv("PATH", bin.path().c_str(), 1);
        auto w = openWindow(false);
        if (c.folder)
            doubleClick(*w, 1);
        else
            QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("openWith")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->openerRunning(); }, 20000));
        setenv("PATH", path.c_str(), 1);
        QString want = q(c.note);
        if (c.folder && !c.argument.empty()) want += q(runtime::toUtf8(base)) + q("/e␊f");
        EXPECT_EQ(shownNote(*w), want) << c.script << (c.folder ? " folder" : " file");
        if (!c.argument.empty()) {
            EXPECT_EQ(readFile(log), "1" + std::string(1, '\0') + c.argument + '\0') << c.script;
        }
    }
}

// A file of many short lines needs more memory for its index than for its bytes: running out
// there is a failed read, as running out while reading is, and nothing is left half shown.
TEST_F(ViewerTest, RunningOutOfMemoryForTheLineIndexIsAFailedRead) {
    viewer::ViewerWindow w;
    QString error;
    runtime::failAllocationAt(runtime::AllocationSite::LineIndex, 1);
    EXPECT_FALSE(w.open(testing_support::textOf(result), error));
    runtime::failAllocationAt(runtime::AllocationSite::LineIndex, 0);
    EXPECT_EQ(error, q("读取文件失败：") + q(runtime::toUtf8(testing_support::textOf(result))));
    EXPECT_EQ(w.lineCount(), 0u);
    EXPECT_EQ(w.windowTitle(), QString());
    // With memory again, the same window shows it.
    EXPECT_TRUE(w.open(testing_support::textOf(result), error));
    EXPECT_EQ(w.lineCount(), lines.size());
}

// A line too long to lay out in one piece (20 MB) shows its first kShownBytes and "…": drawn
// as a line of 200 KB is, with a scroll bar that reaches its end.
TEST_F(ViewerTest, AVeryLongLineIsCutVisiblyAndScrollsToItsEnd) {
    // Characters of two bytes after one of one, so that the bound falls inside a character.
    const auto longLine = [](std::size_t bytes) {
        std::string line = "/";
        const std::string wen = gb("文");
        line.reserve(bytes + 2);
        while (line.size() < bytes)
            line += wen;
        return line;
    };
    int cut = 0;
    EXPECT_EQ(viewer::shownPart(std::string(viewer::kShownBytes, 'a'), &cut).size(),
              static_cast<qsizetype>(viewer::kShownBytes));
    EXPECT_EQ(cut, -1);
    const QString part = viewer::shownPart(longLine(20'000'000), &cut);
    EXPECT_EQ(part, QStringLiteral("/") + QString(viewer::kShownBytes / 2, QChar(u'文')) + u'…');
    EXPECT_EQ(cut, static_cast<int>(viewer::kShownBytes / 2 + 1));

    struct Seen {
        int maximum = 0;
        QImage start, end;
    };
    const auto look = [&](std::size_t bytes) {
        lines = {gb("*********新增的文件*********"), "/short/a.txt", longLine(bytes),
                 "/short/b.txt"};
        writeFile(result, crlf(lines));
        auto w = openWindow();
        viewer::TextView* v = w->view();
        QScrollBar* bar = v->horizontalScrollBar();
        Seen seen;
        seen.maximum = bar->maximum();
        const QRect row = v->lineRect(2);
        seen.start = v->viewport()->grab(row).toImage();
        // End on the line goes to its end: the caret past the "…", the scroll bar at its end.
        v->select(TextPos{2, 0}, TextPos{2, 0});
        QTest::keyClick(v, Qt::Key_End);
        EXPECT_EQ(v->cursor().column, static_cast<int>(viewer::decodeLine(lines[2]).size()));
        EXPECT_EQ(bar->value(), bar->maximum()) << bytes;
        seen.end = v->viewport()->grab(row).toImage();
        // The arrows step over what is not shown as over one character.
        const int length = v->cursor().column, at = static_cast<int>(viewer::kShownBytes / 2 + 1);
        for (const auto& [key, column] : {std::pair{Qt::Key_Left, at},
                                          {Qt::Key_Left, at - 1},
                                          {Qt::Key_Right, at},
                                          {Qt::Key_Right, length}}) {
            QTest::keyClick(v, key);
            EXPECT_EQ(v->cursor().column, column) << bytes;
        }
        return seen;
    };
    const Seen huge = look(20'000'000), big = look(200'000);
    EXPECT_GT(huge.maximum, 0);
    EXPECT_EQ(huge.maximum, big.maximum);
    EXPECT_TRUE(huge.start == big.start);
    EXPECT_TRUE(huge.end == big.end);
    std::set<QRgb> ink;
    for (int y = 0; y < huge.end.height(); ++y)
        for (int x = 0; x < huge.end.width(); ++x)
            ink.insert(huge.end.pixel(x, y));
    EXPECT_GT(ink.size(), 2u);  // text, not a blank row
}

// The same opener gets the result file itself here, where a double click gives it a folder.
TEST_F(ViewerTest, OpenWithAnotherProgramHandsOverTheFile) {
    auto w = openWindow();
    QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("openWith")), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<Text>{testing_support::textOf(result)});
}

TEST_F(ViewerTest, ZoomByKeyboardAndWheel) {
    auto w = openWindow();
    viewer::TextView* v = w->view();
    // The size at 100 percent, to which Ctrl+0 must return exactly.
    const int base0 = v->textPixelSize();
    QTest::keyClick(v, Qt::Key_Plus, Qt::ControlModifier);
    const int bigger = v->textPixelSize();
    EXPECT_GT(bigger, base0);
    QTest::keyClick(v, Qt::Key_Equal, Qt::ControlModifier);  // + without Shift
    EXPECT_GT(v->textPixelSize(), bigger);
    QTest::keyClick(v, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(v->textPixelSize(), base0);
    EXPECT_EQ(v->zoomPercent(), 100);
    QTest::keyClick(v, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(v->textPixelSize(), base0);
    QTest::keyClick(v, Qt::Key_0, Qt::ControlModifier);

    const QPointF at = v->viewport()->rect().center();
    // Angles are in eighths of a degree, so 120 is one notch of a common wheel. One notch up and
    // two down end one step below the starting size.
    const auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, v->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v->viewport(), &e);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_GT(v->textPixelSize(), base0);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_LT(v->textPixelSize(), base0);
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("position"))
                    ->text()
                    .endsWith(QStringLiteral("%1%").arg(v->zoomPercent())));
}

TEST_F(ViewerTest, EscAndCtrlWClose) {
    // The key goes to the text view, with the find bar closed; in the bar, Esc would close just
    // the bar.
    for (const auto& key :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        auto w = openWindow();
        QTest::keyClick(w->view(), key.first, key.second);
        EXPECT_FALSE(w->isVisible()) << key.first;
    }
}

TEST_F(ViewerTest, TheFileNeverChanges) {
    const std::string bytes = readFile(result);
    struct stat before;
    ASSERT_EQ(::stat(result.c_str(), &before), 0);
    {
        // The block destroys the window before the file is looked at again, so anything written on
        // closing or in a destructor would show as well.
        auto w = openWindow();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("result.txt - Tobrik结果查看器"));
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("findField")), "txt");
        QTest::keyClick(w->findChild<QLineEdit*>(QStringLiteral("findField")), Qt::Key_Return);
        QTest::keyClick(w->view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->view(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(w->view(), Qt::Key_Plus, Qt::ControlModifier);
        doubleClick(*w, 1);
        QTest::keyClick(w->view(), Qt::Key_Escape);
    }
    EXPECT_EQ(readFile(result), bytes);
    struct stat after;
    ASSERT_EQ(::stat(result.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // A file replaced by a copy under the same name could have equal bytes and times, but would
    // have another inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Nothing else appeared beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"result.txt"});
}

// Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so the
// viewer has to look at the kind of file before it reads. A folder gets the same message as the
// FIFO.
TEST_F(ViewerTest, WhatCannotBeShownIsSaidAndNeverBlocks) {
    const fs::path fifo = out.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        fs::path path;
        const char* says;
    } cases[] = {
        {out.path() / "missing.txt", "找不到文件："},
        {fifo, "这不是一个普通文件，无法显示："},
        {out.path(), "这不是一个普通文件，无法显示："},
    };
    for (const auto& c : cases) {
        viewer::ViewerWindow w;
        QString error;
        EXPECT_FALSE(w.open(testing_support::textOf(c.path), error)) << c.path;
        EXPECT_TRUE(error.startsWith(q(c.says))) << error.toStdString();
    }
}

TEST_F(ViewerTest, ALongResultReachesItsLastLine) {
    std::string bytes = gb("*********新增的文件*********") + "\r\n";
    const std::size_t n = 200000;
    for (std::size_t i = 0; i < n; ++i)
        bytes += "/data/" + std::to_string(i) + gb("/文件.txt") + "\r\n";
    bytes += gb("*********被删除的文件*********") + "\r\n" +
             gb("*********被修改过的文件*********") + "\r\n/last.txt\r\n";
    writeFile(result, bytes);
    auto w = openWindow();
    EXPECT_EQ(w->countsText(), q("新增 200,000 · 被删除 0 · 被修改 1"));
    QTest::keyClick(w->view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->view()->cursor().line, n + 3);
    // A rectangle that is not empty proves the line is on the screen: the view has scrolled along
    // with the cursor.
    EXPECT_FALSE(w->view()->lineRect(n + 3).isEmpty());
    EXPECT_EQ(w->view()->verticalScrollBar()->value(), w->view()->verticalScrollBar()->maximum());
    QTest::keyClick(w->view(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->view()->firstVisibleLine(), 0u);
}

}  // namespace
