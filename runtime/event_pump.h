// Inside the runtime: what the portable thread services need of the platform's message loop.
#pragma once

namespace runtime {

// True on the thread that runs the window's message loop.
bool onUiThread();
// Delivers the window's pending events for up to this many milliseconds (a worker may be
// waiting for one of them).
void pumpEvents(int milliseconds);

}  // namespace runtime
