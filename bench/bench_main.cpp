// Drives the real engine in-process on a generated tree and prints one line of figures for
// bench/run.sh:
//
//   tobrik_bench snapshot  ROOT      a deep snapshot pass with time items (快照[1]), then the
//                                    memory it leaves held in the idle window
//   tobrik_bench compare   A B       snapshot 1 of A and snapshot 2 of B, both taken through
//                                    the same root path, then the timed snapshotReport
//   tobrik_bench recompare A B       the same, then a second snapshotReport, timed, which has
//                                    nothing of the passes left and reads both files from disk
//   tobrik_bench twofolder A B       the deep two-folder job (both passes and the report)
//   tobrik_bench idle      ROOT      a click on 快照[1] as the window runs it (its job on a
//                                    worker thread); held_kb is the resident size the window
//                                    keeps after it, above what it held before the click
//
// The current directory is the scratch folder: the skin, the snapshot files, the result file
// and the root link go there. Seconds count the job alone; peak memory is measured from just
// before the job (the whole cycle for compare), so the window and the toolkit are not in it.
// CPU seconds and page faults are the process's (all its threads) over the timed part.
#include <malloc.h>
#include <sys/resource.h>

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

// CPU seconds (user and system) and page faults of the whole process so far.
struct Usage {
    double cpu = 0;
    long faults = 0;
};
Usage usageNow() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {sec(r.ru_utime) + sec(r.ru_stime), r.ru_minflt + r.ru_majflt};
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
                 "usage: tobrik_bench snapshot ROOT | idle ROOT | compare A B | recompare A B | "
                 "twofolder A B\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool oneTree = mode == "snapshot" || mode == "idle";
    if (oneTree != (argc == 3) || argc > 4) return usage();
    if (!oneTree && mode != "compare" && mode != "recompare" && mode != "twofolder") return usage();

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
    const auto since = [](Clock::time_point t0) {
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double seconds = 0;
    double passSeconds = -1;
    long entries = -1;
    long heldKb = -1;
    long trimmedKb = -1;
    Usage u0;
    Usage u1;
    const long base = startPeak();
    if (mode == "snapshot") {
        u0 = usageNow();
        const auto t0 = Clock::now();
        snapshotPass(snapshot1Path(), programPath(a));
        seconds = since(t0);
        u1 = usageNow();
        entries = 列表框1.count();
        // What the idle window holds until the next click, as the program leaves it, and what
        // of it the allocator could still give back.
        heldKb = statusKb("VmRSS");
        malloc_trim(0);
        trimmedKb = statusKb("VmRSS");
    } else if (mode == "idle") {
        // 快照[1] clicked as the window runs it, its job on a worker thread: what the idle
        // window keeps after it, above what it held before the click.
        目标编辑框.setText(programPath(a));
        选择框1.setCheckState(1);
        const long before = statusKb("VmRSS");
        const auto t0 = Clock::now();
        快照1按钮.click();
        if (!runtime::waitForWorkers(3600 * 1000)) return 1;
        seconds = since(t0);
        runtime::pumpEvents(50);
        entries = 列表框1.count();
        heldKb = statusKb("VmRSS") - before;
    } else if (mode == "compare" || mode == "recompare") {
        // Snapshot entries are full paths, so both passes go through one link that points at
        // A and then at B, as if the folder itself had changed between the two moments.
        const fs::path link = scratch / "root";
        fs::remove(link);
        fs::create_directory_symlink(a, link);
        const auto p0 = Clock::now();
        snapshotPass(snapshot1Path(), programPath(link));
        passSeconds = since(p0);
        entries = 列表框1.count();
        fs::remove(link);
        fs::create_directory_symlink(b, link);
        snapshotPass(snapshot2Path(), programPath(link));
        if (mode == "recompare") snapshotReport();  // the first: it takes the passes' copies
        u0 = usageNow();
        const auto t0 = Clock::now();
        snapshotReport();
        seconds = since(t0);
        u1 = usageNow();
        fs::remove(link);
    } else {
        workState.snapshotFile = snapshot1Path();
        workState.rootFolder = programPath(a);
        目标编辑框1.setText(programPath(b));
        u0 = usageNow();
        const auto t0 = Clock::now();
        twoFolderWorkerDeep();
        seconds = since(t0);
        u1 = usageNow();
    }
    const long peak = statusKb("VmHWM");
    // The address space the job reserved at its most, stacks and heaps included.
    const long vmPeak = statusKb("VmPeak");
    const long lines = oneTree ? -1 : countLines(result);
    std::printf(
        "seconds=%.6f entries=%ld base_kb=%ld peak_kb=%ld vmpeak_kb=%ld result_lines=%ld "
        "cpu_s=%.6f faults=%ld held_kb=%ld trimmed_kb=%ld pass_seconds=%.6f\n",
        seconds, entries, base, peak, vmPeak, lines, u1.cpu - u0.cpu, u1.faults - u0.faults, heldKb,
        trimmedKb, passSeconds);
    std::fflush(stdout);

    runtime::destroyMainWindow();
    runtime::setTestHook(nullptr);
    return 0;
}
