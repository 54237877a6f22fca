// The viewer's window: the text, a bar to sort it by path and hide lines, a find bar, a status
// line with the counts of the result's sections, and the actions on them. It reads the file
// once and never writes it; what it shows may be saved elsewhere as UTF-8.
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <vector>

#include "runtime/command.h"
#include "runtime/text/text.h"
#include "viewer/result_document.h"
#include "viewer/shown_lines.h"
#include "viewer/text_view.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace viewer {

class ViewerWindow : public QMainWindow {
public:
    ViewerWindow();
    ~ViewerWindow() override;

    // Reads the file; on failure says why in `error` and shows nothing.
    bool open(const runtime::Text& path, QString& error);

    TextView* view() const { return view_; }
    // The file's lines, shown or not.
    std::size_t lineCount() const { return document_.lineCount(); }
    const ShownLines& shownLines() const { return shown_; }
    // The counts in the status line, e.g. "新增 12 · 被删除 3 · 被修改 5", and " · 无法读取 2"
    // after them when the result names folders that could not be read. They count the lines
    // shown; " · 已隐藏 30 行" at the end tells how many the hide box took out.
    QString countsText() const;
    // The last note in the status line (its own label, "note") or the find bar (not found, a
    // folder that is gone ...).
    QString note() const { return note_; }

    // Opens the find bar with the selection (or what it held) as the text to find.
    void showFind();
    void setFindText(const QString& text);
    void findNext() { find(true); }
    void findPrevious() { find(false); }
    // Each section's lines sorted by path (pathLess), or in the file's order; the caret stays
    // on its line.
    void setSorted(bool sorted);
    // Hides the lines the text names (hideRuleOf) at once, as the hide box does when typed into.
    void setHideText(const QString& text);
    // Asks for a file and writes the lines shown there, as UTF-8 with LF line ends.
    void saveAsUtf8();
    // What a double click on the file's line i does: the folder of a full path opens in the file
    // manager.
    void activateLine(std::size_t line);
    void copySelection();
    // Hands the file to the desktop's opener, for those who prefer their own editor.
    void openWithOther();

    // Tells, without waiting, how a path handed to the desktop's opener is doing.
    using OpenerCheck = std::function<runtime::OpenerStatus()>;
    // Receives every path handed to the desktop's opener (a folder or the file); a test sets
    // it to record them instead of starting a file manager, and answers for the opener.
    std::function<OpenerCheck(const runtime::Text& path)> opener;
    // Whether a path handed to the opener has not been answered for yet.
    bool openerRunning() const { return !handed_.empty(); }
    // Asks where saveAsUtf8 writes, `path` holding the name offered; false when cancelled. A
    // test sets it in place of the file dialog.
    std::function<bool(runtime::Text& path)> chooseSavePath;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildActions();
    void buildFindBar(QWidget* parent);
    void buildViewBar();
    void applyHide();
    // Shows the rows again after a sort or hide, the caret on the line it was on.
    bool reshow(bool sorted, const HideRule& rule);
    std::size_t caretFileLine() const;
    void hideFind();
    void find(bool forward);
    void say(const QString& note);
    void updatePosition();
    void handOver(const runtime::Text& path, bool folder);
    void checkOpeners();

    ResultDocument document_;
    ShownLines shown_{document_};
    runtime::Text path_;
    TextView* view_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QLabel* findNote_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* position_ = nullptr;
    QPushButton* openWith_ = nullptr;
    QAction* openFolder_ = nullptr;
    QAction* sortByPath_ = nullptr;
    QLineEdit* hideField_ = nullptr;
    QTimer* hideTimer_ = nullptr;
    QString hidden_;  // the text whose lines are hidden now
    QString note_;
    QLabel* noteLine_ = nullptr;
    QTimer* noteTimer_ = nullptr;
    // The paths handed to the opener whose end is not known yet, looked at on a timer.
    struct Handed {
        OpenerCheck check;
        runtime::Text path;
        bool folder;
    };
    std::vector<Handed> handed_;
    QTimer* openerTimer_ = nullptr;
};

// The folder that line `bytes` of a result names the file of, as a path in the code page:
// empty for a header or a path that is not from the root.
runtime::Text folderOfLine(std::string_view bytes);

}  // namespace viewer
