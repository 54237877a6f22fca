#include "runtime/posix/busy_qt.h"

#include <QTimer>

#include "runtime/posix/qt_text.h"

namespace runtime {
namespace {

// A few times a second: the count moves visibly, and titles are not redrawn for nothing.
constexpr int kTitleIntervalMs = 250;

}  // namespace

BusyTitle::BusyTitle(QWidget* window) : window_(window), timer_(new QTimer(window)) {
    timer_->setInterval(kTitleIntervalMs);
    QObject::connect(timer_, &QTimer::timeout, window_, [this] {
        if (counter_ && counter_->load(std::memory_order_relaxed) != shown_) show();
    });
}

void BusyTitle::begin(const std::atomic<std::uint64_t>& counter, Text (*title)(std::uint64_t)) {
    if (busy()) return;
    counter_ = &counter;
    title_ = title;
    ownTitle_ = window_->windowTitle();
    // The window's own cursor: disabled controls show it, an enabled button keeps its hand.
    window_->setCursor(Qt::WaitCursor);
    show();
    timer_->start();
}

void BusyTitle::end() {
    if (!busy()) return;
    timer_->stop();
    counter_ = nullptr;
    window_->setWindowTitle(ownTitle_);
    window_->unsetCursor();
}

void BusyTitle::refresh() {
    if (counter_ && counter_->load(std::memory_order_relaxed) != shown_ &&
        sinceShown_.hasExpired(kTitleIntervalMs))
        show();
}

// The title goes to the display at once (Qt's X11 window sends it then), also while the UI
// thread is not back in its loop.
void BusyTitle::show() {
    shown_ = counter_->load(std::memory_order_relaxed);
    window_->setWindowTitle(toQString(title_(shown_)));
    sinceShown_.start();
}

}  // namespace runtime
