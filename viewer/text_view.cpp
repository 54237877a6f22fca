/*
 * Shows the rows of a ShownLines, decoding and laying out a line each time it is painted, measured
 * or clicked. Mouse and keys become a TextPos through positionAt() and atX(), and most go on to
 * moveCursor(), which updates anchor and caret, scrolls, repaints and calls onCursorMoved. The
 * vertical scroll bar's value is the index of the top line, so it is the only record of the place
 * in the text. Columns count in the whole decoded line, while a very long line is laid out only in
 * part; shownColumn() maps between the two. Width must be measured before the scroll bars are set.
 */
#include "viewer/text_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>

#include "runtime/text/gb18030.h"
#include "runtime/text/text.h"

namespace viewer {
namespace {

constexpr int kMargin = 6;  // pixels left of the text
// The text's pixel sizes, one per zoom step; step 0 is kBaseStep.
constexpr std::array<int, 20> kPixelSizes = {7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                             18, 20, 22, 24, 28, 32, 36, 42, 48, 56};
constexpr int kBaseStep = 8;    // 15 pixels
// Large enough that no usual line reaches it, and as a cap it keeps the widths within what an int
// holds.
constexpr qreal kNoWrap = 1e7;  // also the widest a line may be counted

// A column of the whole line where the shown part has it: past the "…" for one it cut off.
int shownColumn(int column, int cutAt, int shownSize) {
    // With the "…" at column 40000 and 40001 columns shown, column 40000 stays before the "…",
    // while 55000 becomes 40001, just after it.
    if (cutAt >= 0 && column > cutAt) return shownSize;
    return std::min(column, shownSize);
}

// The substitutes are tried in this order when the named family is not installed; the style hint
// matters when none of them is found either.
QFont textFace() {
    // Fixed pitch where the faces allow it: paths read more easily in columns.
    QFont::insertSubstitutions(
        QStringLiteral("WenQuanYi Micro Hei Mono"),
        {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")});
    QFont f(QStringLiteral("WenQuanYi Micro Hei Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(kPixelSizes[kBaseStep]);
    return f;
}

}  // namespace

QString decodeLine(std::string_view bytes) {
    // The runtime's converter gives a byte it cannot decode back as that byte, which is never
    // valid UTF-8 where it stands, so the UTF-8 reader turns exactly those into U+FFFD.
    QString text = QString::fromUtf8(runtime::toUtf8(bytes));
    // Each replacement is one UTF-16 unit for one, so columns do not shift: byte 0x1B becomes
    // U+241B, 0x7F becomes U+2421. A tab stays a tab for the layout to space out.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != '\t')
            c = QChar(static_cast<char16_t>(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(static_cast<char16_t>(0x2421));
    }
    return text;
}

QString shownPart(std::string_view bytes, int* cutAt) {
    if (cutAt) *cutAt = -1;
    if (bytes.size() <= kShownBytes) return decodeLine(bytes);
    // The cut falls between characters, so the columns before it are the same here as in
    // decodeLine() of the whole line. Selection and caret rely on that.
    std::size_t end = 0;
    while (end < kShownBytes) {  // a character's bytes stay together
        char32_t cp = 0;
        const std::size_t n = runtime::gbDecode(bytes.substr(end), cp);
        end += n == 0 ? 1 : n;
    }
    QString text = decodeLine(bytes.substr(0, end));
    // Counted in UTF-16 units, not bytes: 65536 bytes of two-byte characters that decode to one
    // unit each put the "…" at column 32768.
    if (cutAt) *cutAt = static_cast<int>(text.size());
    text += QChar(u'\u2026');
    return text;
}

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent), textFont_(textFace()) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent() fills the background itself.
    viewport()->setAutoFillBackground(false);
    // setZoomStep() must repeat this sum whenever the font size changes, as rows, clicks and
    // painting all divide or multiply by it.
    lineHeight_ = QFontMetrics(textFont_).lineSpacing() + 1;
}

TextView::~TextView() = default;

void TextView::setDocument(const ShownLines* document) {
    document_ = document;
    // The old positions may lie beyond the new rows, and keyPressEvent() reads the caret's line
    // without checking it, so both go back to the start. A null document is allowed and counts as
    // no lines.
    anchor_ = cursor_ = TextPos();
    wantedX_ = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    measureWidth();
    updateScrollBars();
    viewport()->update();
    notifyMoved();
}

void TextView::layOut(QTextLayout& layout, const QString& text) const {
    layout.setText(text);
    layout.setFont(textFont_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Keeps the shaped text after endLayout(), as the callers go on to draw or measure with it.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(kNoWrap);
    layout.endLayout();
}

// The widest of the lines with the most bytes: a good guess of the widest line at no more cost
// than laying out a few; lines found wider when painted widen it.
void TextView::measureWidth() {
    // Starts from nothing, so the width can also shrink after a smaller zoom or other rows.
    contentWidth_ = 0;
    if (!document_) return;
    for (std::size_t i : document_->longestLines(32)) {
        QTextLayout layout;
        layOut(layout, shownLine(i));
        if (layout.lineCount() > 0)
            contentWidth_ = std::max(contentWidth_, layout.lineAt(0).naturalTextWidth());
    }
    contentWidth_ = std::min(contentWidth_, kNoWrap);
}

// Whole rows only, and at least one, so that paging moves and the scroll range stays sensible in a
// very low viewport.
int TextView::visibleRows() const {
    return std::max(1, viewport()->height() / lineHeight_);
}

std::size_t TextView::firstVisibleLine() const {
    return static_cast<std::size_t>(verticalScrollBar()->value());
}

QRect TextView::lineRect(std::size_t i) const {
    const std::size_t first = firstVisibleLine();
    if (i < first || i >= lineCount()) return QRect();
    const std::size_t row = i - first;
    // Row number visibleRows() still counts, as it may be partly in sight: 100 pixels at 18 a line
    // hold 5 whole rows and a piece of a sixth.
    if (row > static_cast<std::size_t>(visibleRows())) return QRect();
    return QRect(0, static_cast<int>(row) * lineHeight_, viewport()->width(), lineHeight_);
}

void TextView::updateScrollBars() {
    const int rows = visibleRows();
    const std::size_t count = lineCount();
    // The last position puts the last line in the bottom whole row: 1000 lines with 30 rows give
    // 970. When everything fits, the range is empty.
    const int maxFirst =
        count > static_cast<std::size_t>(rows) ? static_cast<int>(count) - rows : 0;
    verticalScrollBar()->setRange(0, maxFirst);
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    const int width = static_cast<int>(contentWidth_) + 2 * kMargin + lineHeight_;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, lineHeight_));
}

void TextView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    if (!document_) return;
    p.setPen(pal.text().color());
    const std::size_t first = firstVisibleLine();
    // One row more than fits whole, for the line cut by the lower edge.
    const std::size_t last = std::min(lineCount(), first + visibleRows() + 1);
    const TextPos from = selectionStart(), to = selectionEnd();
    // positionAt() undoes this same shift, so both must change together.
    const qreal x0 = kMargin - horizontalScrollBar()->value();
    QTextCharFormat selected;
    selected.setBackground(pal.highlight());
    selected.setForeground(pal.highlightedText());
    // Section headers stand out from the paths under them (by colour alone: a bolder face
    // would lay the line out otherwise than a click on it is measured).
    QTextCharFormat header;
    header.setForeground(QColor(0x1F, 0x4E, 0x8C));
    const qreal lineEndWidth = QFontMetricsF(textFont_).horizontalAdvance(QLatin1Char(' '));
    bool wider = false;
    for (std::size_t i = first; i < last; ++i) {
        const qreal y = static_cast<qreal>(i - first) * lineHeight_;
        int cutAt = -1;
        const QString text = shownLine(i, &cutAt);
        const int size = static_cast<int>(text.size());
        QTextLayout layout;
        layOut(layout, text);
        const qreal natural =
            std::min(layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0, kNoWrap);
        // Only noted in the loop; the scroll range is set once, after the last line is drawn.
        if (natural > contentWidth_) {
            contentWidth_ = natural;
            wider = true;
        }
        QList<QTextLayout::FormatRange> ranges;
        if (ResultDocument::isHeader(document_->line(i)))
            ranges.append({0, static_cast<int>(text.size()), header});
        // An empty line inside the selection gets no range, and only the strip after it shows that
        // it is selected. Columns in the hidden part of a cut line all end up behind the "…".
        if (hasSelection() && from.line <= i && i <= to.line) {
            const int start = i == from.line ? shownColumn(from.column, cutAt, size) : 0;
            const int end = i == to.line ? shownColumn(to.column, cutAt, size) : size;
            if (end > start) ranges.append({start, end - start, selected});
            // The line end is part of the selection too: a strip after the text shows it.
            if (i < to.line)
                p.fillRect(QRectF(x0 + natural, y, lineEndWidth, lineHeight_), pal.highlight());
        }
        layout.draw(&p, QPointF(x0, y), ranges);
        if (i == cursor_.line && hasFocus())
            layout.drawCursor(&p, QPointF(x0, y), shownColumn(cursor_.column, cutAt, size));
    }
    if (wider) updateScrollBars();
}

TextPos TextView::positionAt(QPoint pt) const {
    if (lineCount() == 0) return TextPos();
    // Division rounds towards zero, so a point 5 pixels above the viewport would count as row 0;
    // as -1 it lets a drag upwards reach the line above, which ensureVisible() then scrolls in.
    const long row = pt.y() < 0 ? -1 : pt.y() / lineHeight_;
    long line = static_cast<long>(firstVisibleLine()) + row;
    line = std::clamp(line, 0L, static_cast<long>(lineCount()) - 1);
    return atX(static_cast<std::size_t>(line), pt.x() - kMargin + horizontalScrollBar()->value());
}

TextPos TextView::atX(std::size_t line, qreal x) const {
    int cutAt = -1;
    QTextLayout layout;
    layOut(layout, shownLine(line, &cutAt));
    if (layout.lineCount() == 0) return TextPos{line, 0};
    const int column = layout.lineAt(0).xToCursor(std::max<qreal>(0, x));
    // A click on or past the "…" lands just before it, since the next shown column does not stand
    // for the same place in the whole line.
    return TextPos{line, cutAt >= 0 ? std::min(column, cutAt) : column};
}

// The inverse of atX(), in pixels from the start of the text, without margin or scrolling. A line
// that is not there gives 0.
qreal TextView::xOf(TextPos pos) const {
    if (pos.line >= lineCount()) return 0;
    int cutAt = -1;
    const QString text = shownLine(pos.line, &cutAt);
    QTextLayout layout;
    layOut(layout, text);
    if (layout.lineCount() == 0) return 0;
    return layout.lineAt(0).cursorToX(
        shownColumn(pos.column, cutAt, static_cast<int>(text.size())));
}

void TextView::select(TextPos anchor, TextPos cursor) {
    anchor_ = anchor;
    cursor_ = cursor;
    wantedX_ = -1;
    // A line found off the screen comes into sight a third of the way down, with the lines
    // around it, not at the very edge.
    const std::size_t first = firstVisibleLine();
    const auto rows = static_cast<std::size_t>(visibleRows());
    if (cursor_.line < first || cursor_.line >= first + rows)
        verticalScrollBar()->setValue(
            static_cast<int>(cursor_.line - std::min(cursor_.line, rows / 3)));
    ensureVisible(cursor_);
    viewport()->update();
    notifyMoved();
}

void TextView::selectAll() {
    if (lineCount() == 0) return;
    const std::size_t last = lineCount() - 1;
    anchor_ = TextPos();
    // The column comes from the whole text, not the shown part, so the end of a cut line is
    // included. The view does not scroll to the new caret.
    cursor_ = TextPos{last, static_cast<int>(lineText(last).size())};
    viewport()->update();
    notifyMoved();
}

QString TextView::selectedText() const {
    if (!hasSelection()) return QString();
    const TextPos from = selectionStart(), to = selectionEnd();
    QString out;
    for (std::size_t i = from.line; i <= to.line; ++i) {
        // Taken from the whole line, so a cut line is copied in full and without the "…". Control
        // characters come out as the pictures decodeLine() puts in.
        const QString text = lineText(i);
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : static_cast<int>(text.size());
        out += QStringView(text).mid(start, std::max(0, end - start));
        if (i < to.line) out += QLatin1Char('\n');
    }
    return out;
}

// Scrolls no further up or down than needed to bring the line in. Sideways it leaves room around
// the caret: with a width of 800 and x at 2000, the left edge goes to 1400 and the caret stands at
// 600.
void TextView::ensureVisible(TextPos pos) {
    const int rows = visibleRows();
    const auto first = static_cast<long>(firstVisibleLine());
    const auto line = static_cast<long>(pos.line);
    if (line < first)
        verticalScrollBar()->setValue(static_cast<int>(line));
    else if (line >= first + rows)
        verticalScrollBar()->setValue(static_cast<int>(line - rows + 1));
    const qreal x = xOf(pos);
    const int left = horizontalScrollBar()->value();
    const int width = viewport()->width() - 2 * kMargin;
    if (x < left)
        horizontalScrollBar()->setValue(static_cast<int>(x) - width / 4);
    else if (x > left + width)
        horizontalScrollBar()->setValue(static_cast<int>(x) - width * 3 / 4);
}

void TextView::moveCursor(TextPos to, bool extend, bool keepX) {
    // Shift leaves the anchor behind, which makes the selection; otherwise anchor and caret meet
    // and there is none. Any move that is not vertical forgets the wanted x.
    cursor_ = to;
    if (!extend) anchor_ = to;
    if (!keepX) wantedX_ = -1;
    ensureVisible(cursor_);
    viewport()->update();
    notifyMoved();
}

void TextView::notifyMoved() {
    // Calling an empty std::function would throw, and setting a callback is optional.
    if (onCursorMoved) onCursorMoved();
}

void TextView::keyPressEvent(QKeyEvent* e) {
    const std::size_t count = lineCount();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const std::size_t last = count - 1;
    const QString text = lineText(cursor_.line);
    const int length = static_cast<int>(text.size());
    // The x is taken at the first vertical step and kept for the next ones, so a caret that passes
    // a short line returns to its old place on a longer one. Steps past either end stop at the
    // first or last line.
    auto vertical = [&](long delta) {
        if (wantedX_ < 0) wantedX_ = xOf(cursor_);
        const long line =
            std::clamp(static_cast<long>(cursor_.line) + delta, 0L, static_cast<long>(last));
        moveCursor(atX(static_cast<std::size_t>(line), wantedX_), extend, true);
    };
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool right = e->key() == Qt::Key_Right;
            // Without Shift, a selection collapses to the end the arrow points to.
            if (!extend && hasSelection()) {
                moveCursor(right ? selectionEnd() : selectionStart(), false);
                break;
            }
            TextPos to = cursor_;
            // At a line's end the arrow goes to the start of the next line, and at column 0 to the
            // end of the one before; at the ends of the text the caret stays.
            if (right && cursor_.column >= length) {
                if (cursor_.line < last) to = TextPos{cursor_.line + 1, 0};
            } else if (!right && cursor_.column == 0) {
                if (cursor_.line > 0)
                    to = TextPos{cursor_.line - 1,
                                 static_cast<int>(lineText(cursor_.line - 1).size())};
            } else {
                // In a cut line the part after the "…" is one step.
                int cutAt = -1;
                QTextLayout layout;
                layOut(layout, shownLine(cursor_.line, &cutAt));
                // The layout's steps keep the two halves of a surrogate pair together. With the
                // "…" at 40000 in a line of 90000 columns, Right from 40000 goes to 90000, Left
                // comes back to 40000, and the next Left steps within the shown text.
                if (cutAt < 0 || cursor_.column < cutAt)
                    to.column = right ? layout.nextCursorPosition(cursor_.column)
                                      : layout.previousCursorPosition(cursor_.column);
                else if (right)
                    to.column = length;
                else
                    to.column =
                        cursor_.column > cutAt ? cutAt : layout.previousCursorPosition(cutAt);
            }
            moveCursor(to, extend);
            break;
        }
        case Qt::Key_Up:
            vertical(-1);
            break;
        case Qt::Key_Down:
            vertical(1);
            break;
        case Qt::Key_PageUp:
            vertical(-visibleRows());
            break;
        case Qt::Key_PageDown:
            vertical(visibleRows());
            break;
        case Qt::Key_Home:
            moveCursor(ctrl ? TextPos() : TextPos{cursor_.line, 0}, extend);
            break;
        case Qt::Key_End:
            moveCursor(ctrl ? TextPos{last, static_cast<int>(lineText(last).size())}
                            : TextPos{cursor_.line, length},
                       extend);
            break;
        default:
            // Keys not handled here go to the base class, and the event is not accepted on its
            // behalf.
            QAbstractScrollArea::keyPressEvent(e);
            return;
    }
    e->accept();
}

void TextView::mousePressEvent(QMouseEvent* e) {
    // Other buttons leave the selection alone, so a right click opens the menu with it unchanged.
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    dragging_ = true;
    moveCursor(positionAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseMoveEvent(QMouseEvent* e) {
    // dragging_ is false after a double click, so moving with the button still down does not undo
    // the selected line.
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    moveCursor(positionAt(e->position().toPoint()), true);
}

void TextView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) dragging_ = false;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || lineCount() == 0) return;
    const TextPos at = positionAt(e->position().toPoint());
    select(TextPos{at.line, 0}, TextPos{at.line, static_cast<int>(lineText(at.line).size())});
    dragging_ = false;
    // The argument is a row of the view, not a line of the file; ShownLines::fileLine() converts
    // it.
    if (onLineActivated) onLineActivated(at.line);
}

void TextView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        // One zoom step per event, however far the wheel turned. A purely sideways turn changes
        // nothing but is still accepted.
        const int dy = e->angleDelta().y();
        if (dy > 0) zoomIn();
        if (dy < 0) zoomOut();
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void TextView::contextMenuEvent(QContextMenuEvent* e) {
    if (contextActions_.isEmpty()) return;
    QMenu menu(this);
    // A null entry stands for a separator. The menu lives only for this call and does not take
    // over the actions.
    for (QAction* a : contextActions_) {
        if (a)
            menu.addAction(a);
        else
            menu.addSeparator();
    }
    menu.exec(e->globalPos());
}

void TextView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // The caret is drawn only with focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

int TextView::zoomPercent() const {
    // Rounded down: 16 pixels give 106, and the ends of the table, 7 and 56 pixels, give 46 and
    // 373.
    return textFont_.pixelSize() * 100 / kPixelSizes[kBaseStep];
}

void TextView::setZoomStep(int step) {
    // Steps run from -8 to 11. At either end the clamped step equals the current one, and the
    // return below spares a new measurement.
    step = std::clamp(step, -kBaseStep, static_cast<int>(kPixelSizes.size()) - 1 - kBaseStep);
    if (step == zoomStep_) return;
    // Keep the line at the top where it is.
    const std::size_t top = firstVisibleLine();
    // The top line was read before this because the new row count changes the scroll range, which
    // may move the bar's value. It is put back after updateScrollBars(), within the new range.
    zoomStep_ = step;
    const int index = kBaseStep + step;  // within the table: clamped above
    textFont_.setPixelSize(kPixelSizes[static_cast<std::size_t>(index)]);
    lineHeight_ = QFontMetrics(textFont_).lineSpacing() + 1;
    measureWidth();
    updateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(top));
    viewport()->update();
    notifyMoved();
}

}  // namespace viewer
