// Drives the real engine in-process on a generated tree and prints one line of figures for
// bench/run.sh:
//
//   tobrik_bench snapshot  ROOT      a deep snapshot pass with time items
//   tobrik_bench compare   A B       snapshot 1 of A and snapshot 2 of B, both taken through
//                                    the same root path, then the timed snapshotReport
//   tobrik_bench twofolder A B       the deep two-folder job (both passes and the report)
//   tobrik_bench idle      ROOT      a click on 快照[1] as the window runs it (its job on a
//                                    worker thread); idle_kb is the resident size the window
//                                    keeps after it, above what it held before the click
//   tobrik_bench second    A B       the compare cycle, then a second snapshotReport; seconds:
//                                    the second report, pass_seconds: snapshot 1's pass in the
//                                    same run (A and B the same folder: both passes of it)
//
// The current directory is the scratch folder: the skin, the snapshot files, the result file
// and the root link go there. Seconds count the job alone; peak memory is measured from just
// before the job (the whole cycle for compare), so the window and the toolkit are not in it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/peak_memory.h"
#include "engine/passes.h"
#include "engine/reports.h"
#include "engine/work_state.h"
#include "runtime/event_pump.h"
#include "runtime/test_hook.h"
#include "runtime/text/text.h"
#include "runtime/window.h"
#include "ui/control_table.h"
#include "ui/main_window.h"

using namespace engine;
using namespace ui;

namespace fs = std::filesystem;
using runtime::Text;

namespace {

using bench::startPeak;
using bench::statusKb;

// Answers nothing and opens nothing, but shows every message on stderr so that a failed job
// does not pass for a fast one.
class QuietHook : public runtime::TestHook {
public:
    int messageBox(const Text& text, int, const Text& title) override {
        std::fprintf(stderr, "message: %s (%s)\n", runtime::toUtf8(text).c_str(),
                     runtime::toUtf8(title).c_str());
        return runtime::kAnswerOk;
    }
    Text folderBrowser(const Text&, const Text&) override { return Text(); }
    bool fileDialog(const runtime::DialogStart&, Text&) override { return false; }
    void commandLine(const Text&) override {}
};

Text programPath(const fs::path& p) {
    return runtime::fromUtf8(p.string());
}

// The deep snapshot worker itself, run on this thread: the same steps, threads and files as
// a click on a snapshot button.
void snapshotPass(const Text& snapshotFile, const Text& root) {
    workState.snapshotFile = snapshotFile;
    目标编辑框.setText(root);
    snapshotWorkerDeep();
}

long countLines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    long n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tobrik_bench snapshot ROOT | compare A B | twofolder A B | idle ROOT | "
                 "second A B\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool oneTree = mode == "snapshot" || mode == "idle";
    if (oneTree != (argc == 3) || argc > 4) return usage();
    if (!oneTree && mode != "compare" && mode != "twofolder" && mode != "second") return usage();

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path scratch = fs::current_path();
    const fs::path a = fs::absolute(argv[2]);
    const fs::path b = argc > 3 ? fs::absolute(argv[3]) : fs::path();
    const fs::path result = scratch / "result.txt";

    QuietHook hook;
    runtime::setTestHook(&hook);
    runtime::initApplication(argv[0]);
    if (!runtime::loadWindow(mainWindowDef())) {
        std::fprintf(stderr, "the window could not be built\n");
        return 1;
    }
    // Start-up points runDir at the executable's folder; the bench keeps its files apart.
    workState.runDir = programPath(scratch);
    结果存放框.setText(programPath(result));

    using Clock = std::chrono::steady_clock;
    double seconds = 0, passSeconds = -1;
    long entries = -1, idleKb = -1;
    const long base = startPeak();
    if (mode == "snapshot") {
        const auto t0 = Clock::now();
        snapshotPass(snapshot1Path(), programPath(a));
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        entries = 列表框1.count();
    } else if (mode == "idle") {
        目标编辑框.setText(programPath(a));
        选择框1.setCheckState(1);
        const long before = statusKb("VmRSS");
        const auto t0 = Clock::now();
        快照1按钮.click();
        if (!runtime::waitForWorkers(3600 * 1000)) return 1;
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        runtime::pumpEvents(50);
        entries = 列表框1.count();
        idleKb = statusKb("VmRSS") - before;
    } else if (mode == "compare" || mode == "second") {
        // Snapshot entries are full paths, so both passes go through one link that points at
        // A and then at B, as if the folder itself had changed between the two moments. The
        // same folder twice (a whole drive, say) is taken as it is.
        const fs::path link = scratch / "root";
        const bool same = a == b;
        const auto rootAt = [&](const fs::path& target) {
            if (same) return programPath(a);
            fs::remove(link);
            fs::create_directory_symlink(target, link);
            return programPath(link);
        };
        const auto p0 = Clock::now();
        snapshotPass(snapshot1Path(), rootAt(a));
        passSeconds = std::chrono::duration<double>(Clock::now() - p0).count();
        entries = 列表框1.count();
        snapshotPass(snapshot2Path(), rootAt(b));
        if (mode == "second") snapshotReport();  // the first reads what the passes left
        const auto t0 = Clock::now();
        snapshotReport();
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!same) fs::remove(link);
    } else {
        workState.snapshotFile = snapshot1Path();
        workState.rootFolder = programPath(a);
        目标编辑框1.setText(programPath(b));
        const auto t0 = Clock::now();
        twoFolderWorkerDeep();
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const long peak = statusKb("VmHWM");
    // The address space the job reserved at its most, stacks and heaps included.
    const long vmPeak = statusKb("VmPeak");
    const long lines = oneTree ? -1 : countLines(result);
    std::printf("seconds=%.6f entries=%ld base_kb=%ld peak_kb=%ld vmpeak_kb=%ld result_lines=%ld",
                seconds, entries, base, peak, vmPeak, lines);
    if (idleKb >= 0) std::printf(" idle_kb=%ld", idleKb);
    if (passSeconds >= 0) std::printf(" pass_seconds=%.6f", passSeconds);
    std::printf("\n");
    std::fflush(stdout);

    runtime::destroyMainWindow();
    runtime::setTestHook(nullptr);
    return 0;
}
