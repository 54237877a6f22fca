// The window and its controls, as handles that engine and ui code use without seeing the
// toolkit. Every operation may be called from any thread: from a worker it is carried to the
// UI thread and waits there; on the UI thread it runs directly. Once the window is closing,
// operations from workers do nothing and reads give "" or 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/text/text.h"

namespace runtime {

enum class ControlKind { Label, Button, Edit, Radio, Check, List, FileDialog };

struct ControlDef {
    const char* name;  // design name, for tests and diagnostics
    ControlKind kind;
    Text caption;  // program code page
    int left, top, width, height;
    int fontPixels;  // 0: the default control font; otherwise the Kai face at that height
    bool handPointer;
    bool checked;       // radio selected / check box ticked at start
    Text filter;        // file dialog: "description|pattern"
    Text extension;     // file dialog: the default extension (".ini"), see dialog_start.h
    void (*clicked)();  // click event, run on the UI thread
};

struct WindowDef {
    Text title;
    int width, height, left, top;
    const unsigned char* icon;  // PNG bytes
    std::size_t iconSize;
    std::vector<ControlDef> controls;
    void (*onCreated)();
    void (*onAboutToDestroy)();
    // The client-area height of the window's tallest layout. Where the system, not the
    // program, places a new window (Wayland), it first shows at that height, so that the
    // place it gets keeps every layout on the screen.
    int tallestHeight = 0;
};

// A control of the main window: the window itself (id 0) or an entry of its table (1..n).
class Control {
public:
    constexpr Control() = default;
    constexpr explicit Control(int id) : id_(id) {}
    int id() const { return id_; }

    int top() const;
    void setTop(int top) const;
    int height() const;
    void setHeight(int height) const;  // the window: client-area height
    bool shown() const;
    void setShown(bool shown) const;
    bool enabled() const;
    void setEnabled(bool enabled) const;
    Text text() const;  // caption or content
    void setText(const Text& text) const;
    int checkState() const;  // check box: 1 ticked, 0 not; radio: 1 selected
    void setCheckState(int state) const;
    int backColor() const;  // 0xRRGGBB
    void setBackColor(int rgb) const;
    Text fileName() const;  // file dialog
    void setFileName(const Text& name) const;

    // Takes the keyboard focus: this control when it is shown and enabled, else the next one
    // that is, the way Tab goes. While a box is up, the control the focus goes back to.
    void focus() const;
    // Whether the control has the keyboard focus (or gets it back when a box goes).
    bool focused() const;

    // Acts as the user's click would (tests and e2e helpers).
    void click() const;

private:
    int id_ = -1;
};

// Creates the toolkit's application object; call once at program start. The toolkit is given
// the program's name alone: the program has no command-line options, and the toolkit's own
// (-style, -platform, ...) are not taken either. Without a display it prints one line to
// standard error and ends the process with a non-zero code.
void initApplication(const char* programName);

// Builds and shows the main window from its table; runs onCreated before any user event.
bool loadWindow(const WindowDef& def);
Control mainWindow();

// Runs until the main window is gone; then its about-to-be-destroyed event has run.
int messageLoop();

// Closes the main window as the user's close would (tests).
void closeMainWindow();
// Esc pressed in the main window, delivered as the key would be, to the control that has the
// focus (tests).
void pressEscape();

// From now on a request from outside to end the program (on Linux SIGTERM, SIGINT and SIGHUP)
// closes the main window the way the user's close does, so the snapshot files are deleted and
// the program ends with code 0, instead of ending the process where it stands. Boxes and
// dialogs that are up are closed with it. A signal that was ignored when the program started
// (nohup) stays ignored. Called once, at the program's start.
void closeWindowOnSignals();

// Destroys the window after a test: runs the about-to-be-destroyed event.
void destroyMainWindow();

// Long work. From beginBusy until endBusy the window shows the busy pointer (over its disabled
// controls too), on Windows its taskbar button shows progress without an end, and a few times
// a second, when the counter has moved, its title becomes title(counter). endBusy gives it back
// its own title and pointer at once, and so does the window's close. A second beginBusy or
// endBusy does nothing.
void beginBusy(const std::atomic<std::uint64_t>& counter, Text (*title)(std::uint64_t));
void endBusy();
// Inside a long step on the UI thread, where the window's timer cannot run: shows the count now
// when it has moved and the title is a quarter of a second old. On other threads nothing (the
// timer shows it).
void busyRefresh();
// Whether the window shows the busy pointer now (tests).
bool busyPointerShown();

// The message box styles of the Windows API that the program uses, and the answers they give.
// kOkNoIcon, MB_OK: one OK button and no icon, for every message. kYesNoDefaultNo,
// MB_YESNO | MB_DEFBUTTON2: 是 and 否, no icon, 否 the default (Enter answers it, and so does
// a box ended from outside), for the one question the program asks, on the UI thread. Both
// runtimes draw exactly these boxes.
inline constexpr int kOkNoIcon = 0;
inline constexpr int kYesNoDefaultNo = 0x104;
inline constexpr int kAnswerOk = 1;   // IDOK
inline constexpr int kAnswerYes = 6;  // IDYES
inline constexpr int kAnswerNo = 7;   // IDNO

// Message box in one of those styles; modal; returns the answer when it is closed (kAnswerOk
// for an OK box, also one that a closing window ended; kAnswerNo for a question so ended).
int messageBox(const Text& text, int style, const Text& title);
// The chosen folder's path, or "" on cancel. It opens at the folder that `field` names (the
// nearest existing folder above it when that is gone), else at the last folder chosen in this
// run (dialog_start.h).
Text folderBrowser(const Text& title, const Text& field);
// Shows the file dialog control at the folder of its file name, that name offered (else at the
// last folder chosen). A chosen file becomes its file name, with the filter's extension when
// the name has none; a cancel leaves the file name as it stands. True for a choice (the dialog
// has then asked before a file that stands there is replaced), false for a cancel.
bool showFileDialog(Control dialog);

}  // namespace runtime
