// Inside the runtime: the title bar the program draws itself on Wayland.
//
// There the toolkit draws each window's frame itself, and its frame offers a maximize button
// that a fixed-size window cannot honour (the compositor ends a client whose window does not
// take the maximized size), centres a long title so that both of its ends are cut, and repaints
// a new title only when the window's content repaints. The program's fixed-size windows (the
// main window, the message boxes) are frameless there and carry this bar: the window's icon,
// its title from the left (cut at its end, so a count put first stays readable), minimize for
// the main window, close; a drag moves the window. Elsewhere (X11) nothing changes.
#pragma once

#include <QMargins>

#include <functional>

class QWidget;

namespace runtime {

// True when windows get the program's own title bar (the Wayland platform).
bool ownTitleBars();

// Where a window's content starts inside its frame: the bar on top and a line on the other
// sides; no margins when ownTitleBars() is false.
QMargins ownFrameMargins();

enum class TitleBarButtons { Close, MinimizeAndClose };

// Makes the top-level window frameless and gives it the bar, before it is first shown. The
// caller keeps the content inside ownFrameMargins(). onClose runs for the bar's close button
// (by default the window's own close, as a window manager's close would). Nothing happens when
// ownTitleBars() is false.
void addOwnTitleBar(QWidget* window, TitleBarButtons buttons,
                    std::function<void()> onClose = nullptr);

}  // namespace runtime
