/*
 * Builds the result viewer's window and carries out what the user does in it: search, sort, hide,
 * save a UTF-8 copy, and hand a file or folder to another program. open() fills document_; shown_
 * picks and orders its lines, view_ draws them, and sorting and hiding both go through reshow().
 * Two numberings run side by side, rows of shown_ and lines of the file, so a number has to pass
 * through fileLine() or rowOf() when it changes sides. The hide text waits in a timer before it
 * applies, and hidden_ keeps the text last applied. Programs started outside are polled by a
 * second timer while any is pending.
 */
#include "viewer/viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <new>

#include "runtime/command.h"
#include "runtime/files.h"
#include "runtime/posix/dialogs_qt.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/viewer_files.h"
#include "viewer/find_text.h"

namespace viewer {
namespace {

QString shown(const runtime::Text& text) {
    return decodeLine(text);
}

// The cut is made on the path's own bytes and only the last part is decoded: "/tmp/a.txt" gives
// "a.txt", and a path without a slash is taken whole.
QString fileNameOf(const runtime::Text& path) {
    const std::size_t slash = path.rfind('/');
    return shown(slash == runtime::Text::npos ? path : path.substr(slash + 1));
}

// The locale is fixed, so the grouping does not follow the user's settings: 1234567 gives
// "1,234,567".
QString withThousands(std::size_t n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qulonglong>(n));
}

// The tool writes a CR or LF of a name as these pictures, so that the name stays on its line.
void replaceAll(runtime::Text& s, const runtime::Text& from, const runtime::Text& to) {
    // Stepping on by the size of the new text keeps a replacement from being searched again. The
    // text looked for must not be empty, since an empty one is found at every place and the loop
    // would not end.
    for (std::size_t at = 0; (at = s.find(from, at)) != runtime::Text::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// The status line's note: it takes the width left beside the counts and shortens a long text
// in its middle, so a long path neither widens the window nor hides the note.
class NoteLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }
    // A plain label asks for at least the width of its text. A minimum of 0 is what lets the
    // layout make this one narrower than its note.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Draws the text itself in place of QLabel. The shortening happens at each paint for the width
    // of that moment, so text() keeps the whole note and a wider window shows more of it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(foregroundRole()));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

ViewerWindow::OpenerCheck startOpener(const runtime::Text& path) {
    // The returned check shares ownership of the run, so the run lives as long as some copy of the
    // check does; for the window that is until checkOpeners() erases its entry.
    auto run = std::make_shared<runtime::DesktopOpen>(path);
    return [run] { return run->status(); };
}

// The tool's own file dialog, in Chinese like the rest, which asks before it replaces a file.
bool askSavePath(QWidget* parent, runtime::Text& path) {
    const std::size_t slash = path.rfind('/');
    runtime::DialogStart start;
    // A file directly under the root keeps "/" as its folder, where cutting at the slash would
    // give an empty one. Without a slash the folder stays as DialogStart sets it.
    if (slash != runtime::Text::npos) start.folder = slash == 0 ? "/" : path.substr(0, slash);
    start.name = path.substr(slash == runtime::Text::npos ? 0 : slash + 1);
    std::unique_ptr<QFileDialog> dialog =
        runtime::makeResultFileDialog(runtime::fromUtf8("文本文件|*.txt"), ".txt", start, parent);
    dialog->setWindowTitle(QStringLiteral("另存为 UTF-8 文本"));
    // The test for an empty list guards constFirst() below.
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    // Done after a cancel as well, and while the dialog still exists.
    runtime::keepDialogState(*dialog);
    // The path is written only on acceptance, so after a cancel the caller still holds its own
    // proposal.
    if (chosen) path = runtime::fromUtf8(dialog->selectedFiles().constFirst().toStdString());
    return chosen;
}

// True for UTF-8 that holds no control character but the tab: such text shows as it is.
bool showsAsItIs(std::string_view s) {
    const auto at = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
            ++i;
            continue;
        }
        // The length of the character by its first byte, 0 where none can begin: 0x80 to 0xBF are
        // continuation bytes, 0xC0 and 0xC1 could only start a form longer than needed, and 0xF5
        // and up lie past the range. 0xE4 gives 3.
        const std::size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // A character cut off by the end of the text is refused here, which also keeps the reads
        // of the following bytes inside s.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((at(i + k) & 0xC0) != 0x80) return false;
        // No longer form than needed, no surrogate, nothing past U+10FFFF.
        const unsigned char d = at(i + 1);
        // The second byte settles these cases: ED A0 80 would be the surrogate U+D800, F4 90 80 80
        // would be U+110000, and E0 9F BF is U+07FF, which fits in two bytes.
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
            (c == 0xF4 && d >= 0x90))
            return false;
        i += n;
    }
    return true;
}

// A line as the screen shows it, in UTF-8: the converter's UTF-8 where that is the same (a byte
// it cannot read comes back as itself, never valid UTF-8), else through the screen's text.
void appendAsShown(std::string& out, std::string_view line) {
    std::string utf8 = runtime::toUtf8(line);
    if (showsAsItIs(utf8))
        out += utf8;
    else
        out += decodeLine(line).toUtf8().toStdString();
}

// "result.txt" → "result.utf8.txt", beside it.
runtime::Text utf8NameFor(const runtime::Text& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts only in the last part of the path and not right after the slash. "/a.b/result"
    // has its dot in the folder and becomes "/a.b/result.utf8.txt"; "/a/.cfg" becomes
    // "/a/.cfg.utf8.txt".
    const std::size_t stem =
        dot != runtime::Text::npos && (slash == runtime::Text::npos || dot > slash + 1)
            ? dot
            : path.size();
    return path.substr(0, stem) + ".utf8.txt";
}

// Each text ends in a colon because saveAsUtf8() puts the file's name on the line after it. The
// value none shares the general text, so each listed value gives a reason.
QString saveFailureReason(runtime::SaveFailure why) {
    using runtime::SaveFailure;
    QString reason;
    switch (why) {
        case SaveFailure::shownFile:
            reason = QStringLiteral(
                "这是正在显示的结果文件，不能用它的 UTF-8 副本替换它，"
                "请换一个文件名：");
            break;
        case SaveFailure::notAFile:
            reason = QStringLiteral("这个名字上的不是普通文件（是文件夹、设备等），不能替换它：");
            break;
        case SaveFailure::denied:
            reason = QStringLiteral("没有在这里写入的权限：");
            break;
        case SaveFailure::noFolder:
            reason = QStringLiteral("文件夹不存在：");
            break;
        case SaveFailure::readOnly:
            reason = QStringLiteral("这个位置只能读，不能写入：");
            break;
        case SaveFailure::noSpace:
            reason = QStringLiteral("磁盘空间不足：");
            break;
        case SaveFailure::ioError:
        case SaveFailure::none:
            reason = QStringLiteral("写入文件失败：");
            break;
    }
    return reason;
}

}  // namespace

// Takes the folder from a line that starts with an absolute path: "/tmp/a.txt" gives "/tmp". An
// empty result means the line names no folder, and both updatePosition() and activateLine() rely
// on that.
runtime::Text folderOfLine(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != '/' || ResultDocument::isHeader(bytes)) return {};
    // '/' is never the second byte of a character in the code page, so the last one ends the
    // folder.
    const std::size_t slash = bytes.rfind('/');
    // For "/a.txt" the slash itself is kept, since an empty text would read as no folder.
    return runtime::Text(slash == 0 ? bytes.substr(0, 1) : bytes.substr(0, slash));
}

ViewerWindow::ViewerWindow()
    : opener(startOpener),
      chooseSavePath([this](runtime::Text& path) { return askSavePath(this, path); }) {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new TextView(central);
    view_->setObjectName(QStringLiteral("text"));
    column->addWidget(view_, 1);
    buildFindBar(central);
    column->addWidget(findBar_);
    setCentralWidget(central);

    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("counts"));
    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("position"));
    openWith_ = new QPushButton(QStringLiteral("用其他程序打开"), this);
    openWith_->setObjectName(QStringLiteral("openWith"));
    // A click on the button leaves the keyboard with the text or the field that had it.
    openWith_->setFocusPolicy(Qt::NoFocus);
    openWith_->setFlat(true);
    // The counts and the note as widgets of their own: a permanent widget that stretches would
    // leave the status bar's own messages no room at all.
    noteLine_ = new NoteLabel(this);
    noteLine_->setObjectName(QStringLiteral("note"));
    noteLine_->setContentsMargins(16, 0, 0, 0);  // apart from the counts
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    // An empty note clears the line, so a note goes away by itself when its time is up.
    connect(noteTimer_, &QTimer::timeout, this, [this] { say(QString()); });
    openerTimer_ = new QTimer(this);
    // The interval at which pending openers are asked for their state. The timer is not started
    // here; checkOpeners() starts and stops it.
    openerTimer_->setInterval(100);
    connect(openerTimer_, &QTimer::timeout, this, &ViewerWindow::checkOpeners);
    statusBar()->addWidget(counts_);
    statusBar()->addWidget(noteLine_, 1);
    statusBar()->addPermanentWidget(position_);
    statusBar()->addPermanentWidget(openWith_);
    statusBar()->setSizeGripEnabled(true);
    connect(openWith_, &QPushButton::clicked, this, &ViewerWindow::openWithOther);

    // The order matters: the actions go into the context menu of view_, which must exist by now,
    // and buildViewBar() puts sortByPath_ on its bar.
    buildActions();
    buildViewBar();
    view_->onCursorMoved = [this] { updatePosition(); };
    // The view reports a row, while activateLine() takes a line of the file, so the number is
    // converted here.
    view_->onLineActivated = [this](std::size_t row) { activateLine(shown_.fileLine(row)); };

    // The tool's icon, where the package put it into the desktop's icon theme.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tobrik.FolderCompare")));
    QSize size(960, 640);
    // The size is held to nine tenths of the free screen: with 1000 by 600 available the window
    // opens at 900 by 540. Without a screen the pointer is null and the full size stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
    view_->setFocus();
}

ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::buildActions() {
    const auto action = [this](const QString& text, auto slot,
                               const QList<QKeySequence>& keys = {}) -> QAction* {
        auto* a = new QAction(text, this);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        // Adding the action to the window itself keeps its shortcut working apart from the menus
        // that list it.
        addAction(a);
        return a;
    };
    QAction* openWith = action(QStringLiteral("用其他程序打开(&O)"), &ViewerWindow::openWithOther);
    QAction* close =
        action(QStringLiteral("关闭(&C)"), &QWidget::close, {QKeySequence(Qt::CTRL | Qt::Key_W)});
    QAction* copy =
        action(QStringLiteral("复制(&C)"), &ViewerWindow::copySelection, {QKeySequence::Copy});
    QAction* all = action(QStringLiteral("全选(&A)"), [this] { view_->selectAll(); },
                          {QKeySequence::SelectAll});
    QAction* find = action(QStringLiteral("查找(&F)…"), &ViewerWindow::showFind,
                           {QKeySequence(Qt::CTRL | Qt::Key_F)});
    QAction* next = action(QStringLiteral("查找下一个(&N)"), &ViewerWindow::findNext,
                           {QKeySequence(Qt::Key_F3)});
    QAction* previous = action(QStringLiteral("查找上一个(&V)"), &ViewerWindow::findPrevious,
                               {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    // Works on the caret's line. updatePosition() disables it while that line names no folder.
    openFolder_ =
        action(QStringLiteral("打开所在文件夹(&D)"), [this] { activateLine(caretFileLine()); });
    QAction* saveUtf8 = action(QStringLiteral("另存为 UTF-8 文本(&S)…"), &ViewerWindow::saveAsUtf8,
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    // The slot gets the new check state from triggered, which setChecked() does not emit. So
    // open() and setSorted() can set the mark without starting another sort.
    sortByPath_ = action(QStringLiteral("按路径排序(&P)"), [this](bool on) { setSorted(on); },
                         {QKeySequence(Qt::CTRL | Qt::Key_R)});
    sortByPath_->setCheckable(true);
    // The toolbar button shows this text, without the access key that the menu entry carries.
    sortByPath_->setIconText(QStringLiteral("按路径排序"));
    sortByPath_->setToolTip(
        QStringLiteral("每一节中的行按路径排序，同一文件夹的文件排在一起 (Ctrl+R)"));
    QAction* hide = action(QStringLiteral("隐藏行(&H)…"),
                           [this] {
                               hideField_->selectAll();
                               hideField_->setFocus();
                           },
                           {QKeySequence(Qt::CTRL | Qt::Key_H)});
    QAction* in =
        action(QStringLiteral("放大(&I)"), [this] { view_->zoomIn(); },
               {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* out = action(QStringLiteral("缩小(&O)"), [this] { view_->zoomOut(); },
                          {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    QAction* reset = action(QStringLiteral("原始大小(&R)"), [this] { view_->resetZoom(); },
                            {QKeySequence(Qt::CTRL | Qt::Key_0)});

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(openWith);
    file->addAction(openFolder_);
    file->addAction(saveUtf8);
    file->addSeparator();
    file->addAction(close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(copy);
    edit->addAction(all);
    edit->addSeparator();
    edit->addAction(find);
    edit->addAction(next);
    edit->addAction(previous);
    QMenu* look = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    look->addAction(in);
    look->addAction(out);
    look->addAction(reset);
    look->addSeparator();
    look->addAction(sortByPath_);
    look->addAction(hide);
    view_->setContextActions({copy, all, nullptr, find, nullptr, openFolder_, openWith});
}

void ViewerWindow::buildFindBar(QWidget* parent) {
    findBar_ = new QWidget(parent);
    findBar_->setObjectName(QStringLiteral("findBar"));
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(new QLabel(QStringLiteral("查找："), findBar_));
    findField_ = new QLineEdit(findBar_);
    findField_->setObjectName(QStringLiteral("findField"));
    findField_->setMinimumWidth(240);
    // Lets eventFilter() see Enter and Esc before the field does.
    findField_->installEventFilter(this);
    row->addWidget(findField_);
    auto* next = new QPushButton(QStringLiteral("下一个"), findBar_);
    auto* previous = new QPushButton(QStringLiteral("上一个"), findBar_);
    // A click on either button does not take the focus, so typing can go on in the field; Tab
    // still reaches them.
    for (QPushButton* b : {next, previous})
        b->setFocusPolicy(Qt::TabFocus);
    row->addWidget(next);
    row->addWidget(previous);
    matchCase_ = new QCheckBox(QStringLiteral("区分大小写"), findBar_);
    row->addWidget(matchCase_);
    findNote_ = new QLabel(findBar_);
    findNote_->setObjectName(QStringLiteral("findNote"));
    row->addWidget(findNote_, 1);
    auto* close = new QToolButton(findBar_);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭查找栏 (Esc)"));
    close->setAutoRaise(true);
    row->addWidget(close);
    connect(next, &QPushButton::clicked, this, &ViewerWindow::findNext);
    connect(previous, &QPushButton::clicked, this, &ViewerWindow::findPrevious);
    connect(close, &QToolButton::clicked, this, &ViewerWindow::hideFind);
    // textEdited comes from the user's typing and not from setText(), so a note about the old text
    // goes as soon as that text is edited.
    connect(findField_, &QLineEdit::textEdited, this, [this] { findNote_->clear(); });
    findBar_->hide();
}

void ViewerWindow::buildViewBar() {
    auto* bar = new QToolBar(QStringLiteral("排序和隐藏"), this);
    bar->setObjectName(QStringLiteral("viewBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // The main window's own context menu would offer to hide the bar, and the hide box with it.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(sortByPath_);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" 隐藏："), bar));
    hideField_ = new QLineEdit(bar);
    hideField_->setObjectName(QStringLiteral("hideField"));
    // Paths hold spaces, hardly ever a semicolon: ";" separates the texts.
    hideField_->setPlaceholderText(QStringLiteral(
        "含有这些文字的行，多个用 ; 分开；以 / 开头的是文件夹，如 /tmp; /var/cache"));
    hideField_->setToolTip(QStringLiteral(
        "隐藏含有所填文字的行（区分大小写）；多个文字用 ; 或 ； 分开，两端的空格不算。\n"
        "以 / 开头的是文件夹：隐藏它和它下面的一切，如 /tmp 隐藏 /tmp/a.txt，但不隐藏 /tmpx。\n"
        "各节的标题总是显示；状态栏数的是显示的行，最后是隐藏了多少行。 (Ctrl+H)"));
    hideField_->setClearButtonEnabled(true);
    hideField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hideField_->installEventFilter(this);
    bar->addWidget(hideField_);
    addToolBar(Qt::TopToolBarArea, bar);
    // Typing hides as it goes, once the keys pause; Enter hides at once.
    hideTimer_ = new QTimer(this);
    hideTimer_->setSingleShot(true);
    hideTimer_->setInterval(300);
    connect(hideTimer_, &QTimer::timeout, this, &ViewerWindow::applyHide);
    // Each change starts the 300 ms anew. textChanged also comes from setText() and clear(), which
    // is why setHideText() and open() stop the timer after they change the field.
    connect(hideField_, &QLineEdit::textChanged, hideTimer_, qOverload<>(&QTimer::start));
}

// The caret's line as numbered in the file, or npos when no row is shown and the cursor stands on
// nothing.
std::size_t ViewerWindow::caretFileLine() const {
    if (shown_.lineCount() == 0) return ShownLines::npos;
    return shown_.fileLine(view_->cursor().line);
}

// The common way for a new order or a new hide rule. It returns false when memory runs out, and
// the callers then keep their record of the old state.
bool ViewerWindow::reshow(bool sorted, const HideRule& rule) {
    // The caret's row, its line in the file and its height on the screen are taken first, because
    // the row numbers mean something else once show() has run.
    const std::size_t row = view_->cursor().line;
    const std::size_t line = caretFileLine();
    // Rows between the top of the view and the caret: row 120 with row 100 on top gives 20. A
    // caret scrolled off above the top gives 0, where a plain unsigned subtraction would wrap.
    const std::size_t onScreen = row - std::min(row, view_->firstVisibleLine());
    try {
        // When this throws, the view is left alone and goes on using shown_, so show() has to
        // leave the old rows usable.
        shown_.show(sorted, rule);
    } catch (const std::bad_alloc&) {
        say(QStringLiteral("内存不足，无法排序或隐藏这些行。"));
        return false;
    }
    view_->setDocument(&shown_);
    const std::size_t count = shown_.lineCount();
    if (count > 0) {
        // The caret's line where it stood on the screen; a line now hidden leaves the caret on
        // the row it had, as near as the rows go.
        std::size_t to = line == ShownLines::npos ? ShownLines::npos : shown_.rowOf(line);
        // With the caret on row 50 and only 30 rows left, it goes to row 29.
        if (to == ShownLines::npos) to = std::min(row, count - 1);
        view_->select(TextPos{to, 0}, TextPos{to, 0});
        // Scrolls so that the caret keeps its distance from the top: row 50 with 20 rows above it
        // puts row 30 on top. With fewer than 20 rows before it the view starts at 0.
        view_->verticalScrollBar()->setValue(static_cast<int>(to - std::min(to, onScreen)));
    }
    counts_->setText(countsText());
    updatePosition();
    return true;
}

void ViewerWindow::setSorted(bool sorted) {
    const bool done =
        sorted == shown_.sorted() || reshow(sorted, hideRuleOf(hidden_.toStdString()));
    // A click has already switched the mark before this runs. After a failure it is set back to
    // the order really shown.
    sortByPath_->setChecked(done ? sorted : shown_.sorted());
}

// Applies a text given by code at once. setText() starts the timer through textChanged, so the
// timer is stopped again before applyHide() runs.
void ViewerWindow::setHideText(const QString& text) {
    hideTimer_->stop();
    if (hideField_->text() != text) {
        hideField_->setText(text);
        hideTimer_->stop();
    }
    applyHide();
}

void ViewerWindow::applyHide() {
    hideTimer_->stop();
    const QString text = hideField_->text();
    // The timer, Enter and setHideText() all end up here, and a text already applied costs no
    // second pass over the lines.
    if (text == hidden_) return;
    // The text is recorded only on success, so after a lack of memory the same text can be tried
    // again with Enter.
    if (reshow(shown_.sorted(), hideRuleOf(text.toStdString()))) hidden_ = text;
}

void ViewerWindow::saveAsUtf8() {
    // The proposed name beside the shown file; the dialog replaces it with the user's choice.
    runtime::Text path = utf8NameFor(path_);
    if (path_.empty() || !chooseSavePath(path)) return;
    const QString name = shown(path);
    runtime::SaveFailure why = runtime::SaveFailure::none;
    bool outOfMemory = false;
    // Override cursors are stacked, so this needs its restore below. Running out of memory is
    // caught in between and reaches the restore too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The shown file's path goes along so that a target which is that same file can be
        // refused. When no file comes back, why must hold the reason, as the test after the loop
        // looks only at why and outOfMemory.
        if (std::unique_ptr<runtime::SavedFile> file = runtime::createSavedFile(path, path_, why)) {
            // What the screen shows, as it shows it: a byte that begins no character is U+FFFD.
            constexpr std::size_t kPiece = 1 << 20;
            std::string piece;
            // Lines are gathered to about 1 MiB for each write. The extra 4096 bytes take the line
            // that crosses the limit without a new allocation, unless that line is longer.
            piece.reserve(kPiece + 4096);
            bool ok = true;
            for (std::size_t row = 0; ok && row < shown_.lineCount(); ++row) {
                appendAsShown(piece, shown_.line(row));
                piece += '\n';
                if (piece.size() >= kPiece) {
                    ok = file->write(piece);
                    piece.clear();
                }
            }
            if (ok) file->write(piece);
            // Called after a failed write as well, and its answer alone decides whether the save
            // counts as done, so it has to report an earlier write error too.
            why = file->commit();
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    QApplication::restoreOverrideCursor();
    if (outOfMemory || why != runtime::SaveFailure::none) {
        // Why, then where (a path may be long: it has its line to itself), then what became of
        // it, in the tool's own box: 确定, no icon, as wide as its title.
        const QString text = (outOfMemory ? QStringLiteral("内存不足：") : saveFailureReason(why)) +
                             QLatin1Char('\n') + name + QStringLiteral("\n\n没有写入任何文件。");
        const std::unique_ptr<QMessageBox> box(runtime::makeMessageBox(
            runtime::fromUtf8(text.toStdString()), runtime::fromUtf8("另存为 UTF-8 文本"), this));
        box->exec();
        return;
    }
    // The count is of the rows shown, since hidden lines are not in the copy. Both values go into
    // one arg() call, so a "%1" inside the file's name is not taken for a placeholder.
    say(QStringLiteral("已将显示的 %1 行存为 UTF-8 文本：%2")
            .arg(withThousands(shown_.lineCount()), name));
}

// Replaces the shown file, or returns false with the error text filled. Members change only after
// both the reading and the index have succeeded, so a failure leaves the earlier file on display.
bool ViewerWindow::open(const runtime::Text& path, QString& error) {
    std::string bytes;
    const QString name = shown(path);
    switch (runtime::readDocument(path, bytes)) {
        case runtime::ReadFailure::none:
            break;
        case runtime::ReadFailure::missing:
            error = QStringLiteral("找不到文件：%1").arg(name);
            return false;
        case runtime::ReadFailure::notAFile:
            error = QStringLiteral("这不是一个普通文件，无法显示：%1").arg(name);
            return false;
        case runtime::ReadFailure::denied:
            error = QStringLiteral("没有读取这个文件的权限：%1").arg(name);
            return false;
        case runtime::ReadFailure::ioError:
            error = QStringLiteral("读取文件失败：%1").arg(name);
            return false;
    }
    // A file of many short lines may need more memory for its index than for its bytes.
    ResultDocument read;
    if (!runtime::withMemory([&] { read.setBytes(std::move(bytes)); })) {
        error = QStringLiteral("读取文件失败：%1").arg(name);
        return false;
    }
    path_ = path;
    document_ = std::move(read);
    // A file opened shows all its lines in its own order.
    shown_.reset();
    sortByPath_->setChecked(false);
    // Clearing a filled field starts the hide timer through textChanged, hence the stop that
    // follows.
    hideField_->clear();
    hideTimer_->stop();
    // Must match the emptied field: if the old text stayed here, typing it again for the new file
    // would look already applied and hide nothing.
    hidden_.clear();
    view_->setDocument(&shown_);
    setWindowTitle(QStringLiteral("%1 - Tobrik结果查看器").arg(fileNameOf(path)));
    counts_->setText(countsText());
    updatePosition();
    return true;
}

QString ViewerWindow::countsText() const {
    // Of the lines shown; what the hide box took out is one count at the end, so that four
    // sections still fit beside the position.
    const SectionCounts& c = shown_.counts();
    const QString dot = QStringLiteral(" · ");
    QString text;
    switch (c.kind) {
        case SectionCounts::Kind::snapshot:
            text = QStringLiteral("新增 %1").arg(withThousands(c.added)) + dot +
                   QStringLiteral("被删除 %1").arg(withThousands(c.deleted)) + dot +
                   QStringLiteral("被修改 %1").arg(withThousands(c.modified));
            break;
        case SectionCounts::Kind::twoFolder:
            text = QStringLiteral("B有A无 %1").arg(withThousands(c.onlyInB)) + dot +
                   QStringLiteral("A有B无 %1").arg(withThousands(c.onlyInA));
            break;
        case SectionCounts::Kind::plain:
            text = QStringLiteral("%1 行").arg(withThousands(shown_.lineCount()));
            break;
    }
    // Only a result that names folders it could not read has the section; others show no count.
    if (c.hasUnread) text += dot + QStringLiteral("无法读取 %1").arg(withThousands(c.unread));
    // The shown lines are taken from the document's, so the difference is the number left out. The
    // part appears only when something is hidden.
    if (const std::size_t hidden = document_.lineCount() - shown_.lineCount(); hidden > 0)
        text += dot + QStringLiteral("已隐藏 %1 行").arg(withThousands(hidden));
    return text;
}

void ViewerWindow::updatePosition() {
    const std::size_t lines = shown_.lineCount();
    // The position counts from 1, and 0 stands for no rows. The uses of at - 1 below are therefore
    // guarded by a test of lines.
    const std::size_t at = lines == 0 ? 0 : view_->cursor().line + 1;
    // Rows count what is shown; sorted or hidden, the file's own line number is given too.
    const QString inFile =
        lines == 0 || shown_.asInFile()
            ? QString()
            : QStringLiteral("（文件第 %1 行）").arg(withThousands(shown_.fileLine(at - 1) + 1));
    // The first arg() call fills three places at once and the second the zoom; the last percent
    // sign is literal, so a zoom of 110 reads "110%".
    position_->setText(QStringLiteral("第 %1 行，共 %2 行%3  %4%")
                           .arg(withThousands(at), withThousands(lines), inFile)
                           .arg(view_->zoomPercent()));
    if (openFolder_)
        openFolder_->setEnabled(lines > 0 && !folderOfLine(shown_.line(at - 1)).empty());
}

// Shows a note in the status line for eight seconds. The tooltip holds the whole text, as the
// label may shorten it. A new note starts the time again, so it is not cut short by the one
// before.
void ViewerWindow::say(const QString& note) {
    note_ = note;
    noteLine_->setText(note);
    noteLine_->setToolTip(note);
    if (note.isEmpty())
        noteTimer_->stop();
    else
        noteTimer_->start(8000);
}

void ViewerWindow::copySelection() {
    // With nothing selected the clipboard keeps what it has.
    if (view_->hasSelection()) QGuiApplication::clipboard()->setText(view_->selectedText());
}

void ViewerWindow::openWithOther() {
    // path_ is empty until a file has been opened.
    if (!path_.empty()) handOver(path_, false);
}

void ViewerWindow::handOver(const runtime::Text& path, bool folder) {
    say(QString());  // the note of an earlier action is not this one's
    // Starts the program and keeps its check with the path and kind, which the later message
    // needs.
    handed_.push_back(Handed{opener(path), path, folder});
    checkOpeners();  // one that could not start says so at once
}

// Says how the openers that ended went; the window never waits for one.
void ViewerWindow::checkOpeners() {
    using runtime::OpenerState;
    // Only a running entry moves the iterator on; for an ended one erase() gives the next. If
    // several end in one pass, the last note set is the one that stays.
    for (auto h = handed_.begin(); h != handed_.end();) {
        const runtime::OpenerStatus s = h->check();
        if (s.state == OpenerState::running) {
            ++h;
            continue;
        }
        const QString what =
            h->folder ? QStringLiteral("无法打开文件夹") : QStringLiteral("无法用其他程序打开");
        const QString program =
            h->folder ? QStringLiteral("文件管理器") : QStringLiteral("文本编辑器");
        switch (s.state) {
            // Cannot occur here, as running entries were skipped above; it is listed so that the
            // switch names the state.
            case OpenerState::running:
                break;
            case OpenerState::opened:
                // Success is reported for a folder only; a file handed over gives no note.
                if (h->folder) say(QStringLiteral("已在文件管理器中打开：%1").arg(shown(h->path)));
                break;
            case OpenerState::notInstalled:
                say(QStringLiteral("%1：找不到 xdg-open，请安装 xdg-utils 和一个%2")
                        .arg(what, program));
                break;
            case OpenerState::noMethod:
                say(QStringLiteral("%1：没有可用的%2，请安装一个%2").arg(what, program));
                break;
            case OpenerState::failed:
                // A negative code stands for a run that gave no exit code to report.
                say(s.exitCode < 0 ? QStringLiteral("%1：xdg-open 未能正常运行").arg(what)
                                   : QStringLiteral("%1：xdg-open 出错（退出码 %2）")
                                         .arg(what)
                                         .arg(s.exitCode));
                break;
        }
        h = handed_.erase(h);
    }
    // The timer runs only while something is pending. An active timer is not started again, which
    // would push back its next tick.
    if (handed_.empty())
        openerTimer_->stop();
    else if (!openerTimer_->isActive())
        openerTimer_->start();
}

// Opens the folder of a line, given by its number in the file, so sorting and hiding make no
// difference here.
void ViewerWindow::activateLine(std::size_t line) {
    if (line >= document_.lineCount()) return;
    const std::string_view bytes = document_.line(line);
    // Empty lines and headings do nothing. Sorting them out first means that an empty folder below
    // comes from a line without an absolute path, which gets an explanation.
    if (bytes.empty() || ResultDocument::isHeader(bytes)) return;
    runtime::Text folder = folderOfLine(bytes);
    if (folder.empty()) {
        say(QStringLiteral("这一行是相对于所比较文件夹的路径，看不出它在哪个文件夹中。"));
        return;
    }
    // The name is tried as written first, since a folder's real name may contain these pictures.
    if (!runtime::folderExists(folder)) {
        // A folder whose name holds a line break was written with its picture.
        runtime::Text real = folder;
        replaceAll(real, runtime::fromUtf8("␍"), "\r");
        replaceAll(real, runtime::fromUtf8("␊"), "\n");
        // If nothing was replaced, the name is the one already tried, and no second look at the
        // disk is needed.
        if (real == folder || !runtime::folderExists(real)) {
            say(QStringLiteral("文件夹已不存在：%1").arg(shown(folder)));
            return;
        }
        folder = real;
    }
    handOver(folder, true);
}

void ViewerWindow::showFind() {
    findBar_->show();
    const TextPos from = view_->selectionStart(), to = view_->selectionEnd();
    // A selection within one line becomes the text to look for. One that spans lines is left out,
    // as the field holds a single line.
    if (view_->hasSelection() && from.line == to.line) findField_->setText(view_->selectedText());
    // Selected, so that typing replaces the old text.
    findField_->selectAll();
    findField_->setFocus();
}

void ViewerWindow::setFindText(const QString& text) {
    findBar_->show();
    findField_->setText(text);
}

void ViewerWindow::hideFind() {
    findBar_->hide();
    findNote_->clear();
    view_->setFocus();
}

void ViewerWindow::find(bool forward) {
    const QString needle = findField_->text();
    // With nothing to look for, F3 opens the bar instead. With a text in the field it searches
    // even while the bar is hidden.
    if (needle.isEmpty()) {
        showFind();
        return;
    }
    // Going on from the end of the selection, or back from its start, keeps the match selected
    // last from being found again.
    const TextPos from = forward ? view_->selectionEnd() : view_->selectionStart();
    const Qt::CaseSensitivity cs =
        matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search runs over the rows shown, so it follows their order and does not find hidden
    // lines.
    const std::optional<Match> m = findText(shown_, needle, from, forward, cs);
    if (!m) {
        // Set here and not through say(), because the message belongs in the find bar and has no
        // time limit. The selection stays where it was.
        note_ = QStringLiteral("找不到“%1”").arg(needle);
        findNote_->setText(note_);
        return;
    }
    note_ = !m->wrapped ? QString()
            : forward   ? QStringLiteral("已到文件末尾，从开头继续查找")
                        : QStringLiteral("已到文件开头，从末尾继续查找");
    findNote_->setText(note_);
    // A match lies within one row, so its end differs from its start only in the column.
    TextPos end = m->start;
    end.column += m->length;
    view_->select(m->start, end);
}

void ViewerWindow::keyPressEvent(QKeyEvent* e) {
    // Esc closes the window from the text. In the find and hide fields eventFilter() takes the key
    // first, so there it does not get this far.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

// Returning true keeps a key from the field and from the window behind it; other events take their
// usual way.
bool ViewerWindow::eventFilter(QObject* watched, QEvent* e) {
    // Esc leaves the hide box for the text (it would close the window); Enter hides at once.
    if (watched == hideField_ && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Escape) {
            // The text typed stays in the field, and a hide still waiting for its timer is applied
            // all the same.
            view_->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            applyHide();
            return true;
        }
    }
    if (watched == findField_ && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Escape) {
            hideFind();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter searches forward and Shift+Enter backward; Key_Enter is the one on the number
            // pad.
            find(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

}  // namespace viewer
