// Inside the runtime: the toolkit's application object, started the same way for every run.
#pragma once

class QApplication;

namespace runtime {

// Toolkit settings from the environment that would change how the window looks or behaves;
// they are dropped before the toolkit starts.
inline constexpr const char* kIgnoredToolkitVariables[] = {
    "QT_STYLE_OVERRIDE",            // widget style: the fixed layout is drawn for Fusion
    "QT_QPA_PLATFORMTHEME",         // palette, fonts and the desktop's own (untranslated) dialogs
    "QT_PLUGIN_PATH",               // plugins from folders other than the system's
    "QT_QPA_PLATFORM_PLUGIN_PATH",  // the same for display plugins
    "QT_QPA_GENERIC_PLUGINS",       // extra input-device plugins
    "QT_FATAL_WARNINGS",            // would end the program on any toolkit warning
    "QT_FATAL_CRITICALS",           // the same for critical messages
};

// The application object, given the program's name as its only argument (the program takes
// no command-line options). Qt's own texts are Chinese whatever the locale. When no display
// can be opened, prints one line to standard error and ends the process with
// kNoDisplayExitCode.
QApplication* startToolkit(const char* programName);

inline constexpr int kNoDisplayExitCode = 1;

// When the connection to the display breaks, the toolkit ends the process at once (exit(1), or
// on Wayland _exit(1), from inside the message loop or from its event thread). The routine runs
// first, once: on the toolkit's message about the broken connection or, on Wayland, about a
// protocol error, on whichever thread says it, before the process starts to end (a second
// thread that says it too waits until the routine is done); failing that, from the process's
// exit while the message loop still runs, when other objects may be gone already. So it uses
// only system calls and memory of its own.
void onDisplayLost(void (*routine)());

// The message loop brackets its run with these, so that an exit from inside it is told from the
// program's own end.
void setInsideMessageLoop(bool inside);

// The program's faces: WenQuanYi Micro Hei (or a Noto CJK face) for every caption, AR PL UKai
// standing in for "楷体_GB2312". Called once the application object exists.
void useProgramFonts();

}  // namespace runtime
