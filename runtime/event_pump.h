// The platform's message loop as the portable services need it, and a wait for the workers that
// keeps it going.
#pragma once

namespace runtime {

// True on the thread that runs the window's message loop.
bool onUiThread();
// Delivers the window's pending events for up to this many milliseconds (a worker may be
// waiting for one of them).
void pumpEvents(int milliseconds);

// Waits until no worker runs or the time is up, delivering the window's events meanwhile when
// called on the UI thread (a worker may be waiting for it). True when no worker runs.
bool waitForWorkers(int milliseconds);

}  // namespace runtime
