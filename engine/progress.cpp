#include "engine/progress.h"

#include <atomic>
#include <string>

#include "runtime/event_pump.h"
#include "runtime/profile/profile.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/window.h"
#include "ui/texts.h"

namespace engine {

using runtime::Text;
using ui::Texts;
using ui::texts;

namespace {

// Relaxed: the title needs a recent count, not an order with anything else.
std::atomic<std::uint64_t> gFilesRead{0};
std::atomic<void (*)(std::uint64_t)> gHook{nullptr};

}  // namespace

Text groupedCount(std::uint64_t n) {
    Text digits = std::to_string(n);
    Text out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

Text progressTitle(std::uint64_t n) {
    const Texts& t = texts();
    return t.titleReading + groupedCount(n) + t.titleFiles + t.titleCancel + t.titleSeparator +
           t.windowTitle;
}

Text snapshotsReadTitle(std::uint64_t n) {
    const Texts& t = texts();
    return t.titleSnapshots + groupedCount(n) + t.titleFiles + t.titleSeparator + t.windowTitle;
}

void addFilesRead(std::uint64_t n) {
    const std::uint64_t now = gFilesRead.fetch_add(n, std::memory_order_relaxed) + n;
    if (auto* hook = gHook.load(std::memory_order_relaxed)) hook(now);
}

std::uint64_t filesRead() {
    return gFilesRead.load(std::memory_order_relaxed);
}

JobProgress::JobProgress() {
    gFilesRead.store(0, std::memory_order_relaxed);
    runtime::beginBusy(gFilesRead, progressTitle);
}

JobProgress::~JobProgress() {
    endJobProgress();
}

// Also from a destructor while a failure unwinds: a window that cannot be told keeps its title.
void endJobProgress() {
    runtime::withMemory(runtime::endBusy);
}

namespace {

bool gReading = false;  // the window shows the comparison's count (UI thread only)

// Memory that runs out while the title is made leaves the title as it was.
void entriesParsed(std::uint64_t n) {
    const std::uint64_t now = gFilesRead.fetch_add(n, std::memory_order_relaxed) + n;
    // The comparison reads on the UI thread; a read elsewhere has the window's timer.
    if (!runtime::onUiThread()) return;
    runtime::withMemory([] {
        if (!gReading) {
            gReading = true;
            runtime::beginBusy(gFilesRead, snapshotsReadTitle);
        }
        runtime::busyRefresh();
    });
    if (auto* hook = gHook.load(std::memory_order_relaxed)) hook(now);
}

}  // namespace

ReadingProgress::ReadingProgress() {
    gFilesRead.store(0, std::memory_order_relaxed);
    runtime::setParseWatcher(entriesParsed);
}

ReadingProgress::~ReadingProgress() {
    runtime::setParseWatcher(nullptr);
    if (gReading) endJobProgress();
    gReading = false;
}

void setFilesReadHook(void (*hook)(std::uint64_t)) {
    gHook.store(hook);
}

}  // namespace engine
