// The main window while a job runs: busy pointer and a title that tells the count.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>

#include "runtime/text/text.h"

class QTimer;

namespace runtime {

class BusyTitle {
public:
    explicit BusyTitle(QWidget* window);
    // On the UI thread.
    void begin(const std::atomic<std::uint64_t>& counter, Text (*title)(std::uint64_t));
    void end();
    bool busy() const { return counter_ != nullptr; }
    // Inside a long step on the UI thread, where the timer cannot run.
    void refresh();

private:
    void show();

    QWidget* window_;
    QTimer* timer_;
    const std::atomic<std::uint64_t>* counter_ = nullptr;
    Text (*title_)(std::uint64_t) = nullptr;
    std::uint64_t shown_ = 0;
    QElapsedTimer sinceShown_;
    QString ownTitle_;
};

}  // namespace runtime
