// The result viewer on a generated result, in-process on the offscreen platform; prints one
// line of figures for bench/run.sh:
//
//   tobrik_viewer_bench viewer FILE    open FILE, paint the first screen, go to the end
//                                      (Ctrl+End) and paint it, then page up 100 screens
//
// It also gives find_seconds: a search for a text the file lacks, through every line (not in
// the job's seconds).
//
// Seconds count from the start of the read to the last paint: what a user waits for between
// the window being asked for and the end of the file on the screen.
#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/peak_memory.h"
#include "runtime/posix/toolkit_qt.h"
#include "runtime/text/text.h"
#include "viewer/viewer_window.h"

namespace {

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "viewer") != 0) {
        std::fprintf(stderr, "usage: tobrik_viewer_bench viewer FILE\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    runtime::startToolkit("tobrik_viewer_bench");
    runtime::useProgramFonts();
    viewer::ViewerWindow window;
    window.resize(1000, 700);
    window.show();
    const long base = bench::startPeak();

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    QString error;
    if (!window.open(runtime::fromUtf8(argv[2]), error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    viewer::TextView* view = window.view();
    view->viewport()->repaint();
    press(view, Qt::Key_End, Qt::ControlModifier);
    view->viewport()->repaint();
    for (int i = 0; i < 100; ++i) {
        press(view, Qt::Key_PageUp);
        view->viewport()->repaint();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const long peak = bench::statusKb("VmHWM");

    window.setFindText(QStringLiteral("没有这一行"));
    const auto f0 = Clock::now();
    window.findNext();
    const double findSeconds = std::chrono::duration<double>(Clock::now() - f0).count();
    if (window.note().isEmpty()) std::fprintf(stderr, "the search found what is not there\n");
    std::printf(
        "seconds=%.6f entries=-1 base_kb=%ld peak_kb=%ld result_lines=%zu find_seconds=%.6f\n",
        seconds, base, peak, window.lineCount(), findSeconds);
    return 0;
}
