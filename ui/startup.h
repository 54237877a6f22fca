// Program start and shutdown.
#pragma once

namespace ui {

// The whole program: builds the window, runs the message loop, ends with exit code 0.
int programStart();

void startUp();              // the window's creation is complete
void deleteSnapshotFiles();  // the window is about to be destroyed
void exitCleanup();          // the program ends

}  // namespace ui
