// Program services: the exit routine and ending the program.
#pragma once

namespace runtime {

// The routine to run once when the program ends, after the window's about-to-be-destroyed
// event.
void registerExitRoutine(void (*routine)());

// Ends the process with the code, after the exit routine (once). When a worker is still
// running (stuck in a system call that did not return in time), the exit routine is skipped
// and the process ends without unwinding: nothing is released that the worker could touch.
[[noreturn]] void endProgram(int code);

}  // namespace runtime
