// The result viewer on a generated result, in-process on the offscreen platform; prints one
// line of figures for bench/run.sh:
//
//   tobrik_viewer_bench viewer FILE    open FILE, paint the first screen, go to the end
//                                      (Ctrl+End) and paint it, then page up 100 screens
//   tobrik_viewer_bench viewer-sort FILE       open FILE, then 按路径排序 and paint
//   tobrik_viewer_bench viewer-hide FILE TEXT  open FILE, then hide the lines TEXT names (the
//                                      hide box's rule) and paint
//   tobrik_viewer_bench viewer-save FILE OUT   open FILE, then save its lines as UTF-8 to OUT
//
// The first also gives find_seconds: a search for a text the file lacks, through every line
// (not in the job's seconds).
//
// Seconds of "viewer" count from the start of the read to the last paint: what a user waits
// for between the window being asked for and the end of the file on the screen. The others
// count from the step's start to the paint, or to the saved file's rename: what a user
// waits for once the file is open.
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

int usage() {
    std::fprintf(stderr,
                 "usage: tobrik_viewer_bench viewer FILE | viewer-sort FILE | viewer-hide FILE "
                 "TEXT | viewer-save FILE OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool open = mode == "viewer" && argc == 3;
    const bool sort = mode == "viewer-sort" && argc == 3;
    const bool hide = mode == "viewer-hide" && argc == 4;
    const bool save = mode == "viewer-save" && argc == 4;
    if (!open && !sort && !hide && !save) return usage();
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
    if (!open) {
        // Once the file is on the screen: the step alone.
        const auto s0 = Clock::now();
        std::size_t lines = 0;
        if (sort) {
            window.setSorted(true);
        } else if (hide) {
            window.setHideText(QString::fromUtf8(argv[3]));
        } else {
            const runtime::Text out = runtime::fromUtf8(argv[3]);
            window.chooseSavePath = [&out](runtime::Text& path) {
                path = out;
                return true;
            };
            window.saveAsUtf8();
        }
        view->viewport()->repaint();
        const double stepSeconds = std::chrono::duration<double>(Clock::now() - s0).count();
        lines = window.shownLines().lineCount();
        std::printf("seconds=%.6f entries=-1 base_kb=%ld peak_kb=%ld result_lines=%zu\n",
                    stepSeconds, base, bench::statusKb("VmHWM"), lines);
        return 0;
    }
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
