// The viewer's text: a scroll area that lays out and paints only the lines on the screen, with
// a selection and a caret of its own, so a result of a million lines opens and scrolls at once.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <string_view>

#include "viewer/result_document.h"
#include "viewer/shown_lines.h"

class QAction;
class QTextLayout;

namespace viewer {

// A line's bytes as text, read in the program's code page; a byte that begins no character
// shows as U+FFFD, and a control character as its picture (U+2400 ...).
QString decodeLine(std::string_view bytes);

// What the view lays out of a line: all of it, or for a line of more than kShownBytes bytes its
// first kShownBytes (to the end of a character) and "…", since a text that long cannot be laid
// out in one piece. `cutAt` gets the column of the "…", or -1.
inline constexpr std::size_t kShownBytes = 1 << 16;
QString shownPart(std::string_view bytes, int* cutAt = nullptr);

// A place in the text: a line and a column, the column counting UTF-16 units of the line's
// decoded text.
struct TextPos {
    std::size_t line = 0;
    int column = 0;
    friend bool operator==(const TextPos&, const TextPos&) = default;
    friend bool operator<(const TextPos& a, const TextPos& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }
};

class TextView : public QAbstractScrollArea {
public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // The lines stay the caller's; the view shows them from the top. Called again whenever the
    // rows change (sorted, hidden), as they are then other lines.
    void setDocument(const ShownLines* document);

    // Selects from `anchor` to `cursor`, the caret at `cursor`, and scrolls it into sight.
    void select(TextPos anchor, TextPos cursor);
    void selectAll();
    bool hasSelection() const { return !(anchor_ == cursor_); }
    TextPos selectionStart() const { return anchor_ < cursor_ ? anchor_ : cursor_; }
    TextPos selectionEnd() const { return anchor_ < cursor_ ? cursor_ : anchor_; }
    TextPos cursor() const { return cursor_; }
    // The selected text, lines joined by "\n".
    QString selectedText() const;

    void zoomIn() { setZoomStep(zoomStep_ + 1); }
    void zoomOut() { setZoomStep(zoomStep_ - 1); }
    void resetZoom() { setZoomStep(0); }
    int zoomPercent() const;
    int textPixelSize() const { return textFont_.pixelSize(); }

    std::size_t firstVisibleLine() const;
    // Where line i stands in the viewport (empty when it is not on the screen).
    QRect lineRect(std::size_t i) const;

    // Shown by a right click on the text.
    void setContextActions(QList<QAction*> actions) { contextActions_ = std::move(actions); }
    // Called on a double click on a line, after it has been selected.
    std::function<void(std::size_t line)> onLineActivated;
    // Called whenever the caret or the zoom changes.
    std::function<void()> onCursorMoved;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    std::size_t lineCount() const { return document_ ? document_->lineCount() : 0; }
    QString lineText(std::size_t i) const { return decodeLine(document_->line(i)); }
    QString shownLine(std::size_t i, int* cutAt = nullptr) const {
        return shownPart(document_->line(i), cutAt);
    }
    void layOut(QTextLayout& layout, const QString& text) const;
    int visibleRows() const;
    int lineHeight() const { return lineHeight_; }
    TextPos positionAt(QPoint p) const;
    qreal xOf(TextPos pos) const;
    TextPos atX(std::size_t line, qreal x) const;
    void moveCursor(TextPos to, bool extend, bool keepX = false);
    void ensureVisible(TextPos pos);
    void setZoomStep(int step);
    void measureWidth();
    void updateScrollBars();
    void notifyMoved();

    const ShownLines* document_ = nullptr;
    QFont textFont_;
    int zoomStep_ = 0;
    int lineHeight_ = 16;
    qreal contentWidth_ = 0;  // the widest line seen or measured
    TextPos anchor_, cursor_;
    qreal wantedX_ = -1;  // where Up and Down keep the caret
    bool dragging_ = false;
    QList<QAction*> contextActions_;
};

}  // namespace viewer
