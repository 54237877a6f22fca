// Program services: the exit routine and ending the program.
#pragma once

namespace runtime {

// The routine to run once when the program ends, after the window's about-to-be-destroyed
// event.
void registerExitRoutine(void (*routine)());

// Runs the exit routine (once) and ends the process with the code. When a worker is still
// inside a system call that did not return in time, the process ends without unwinding, so
// nothing can touch released state afterwards.
[[noreturn]] void endProgram(int code);

}  // namespace runtime
