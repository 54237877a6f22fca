// Windows, inside the runtime: which thread runs the window's message loop.
#pragma once

namespace runtime {

// Called once by initApplication on the thread that will run the message loop.
void setUiThread();

}  // namespace runtime
