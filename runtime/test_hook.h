// Lets a test stand in for the person at the screen: it answers message boxes, the folder
// browser and the file dialog, and receives the command lines that would be run. The real
// program never sets it. Calls may come from any thread.
#pragma once

#include "runtime/text.h"

namespace runtime {

class TestHook {
public:
    virtual ~TestHook() = default;
    virtual void messageBox(const Text& text, int style, const Text& title) = 0;
    virtual Text folderBrowser(const Text& title) = 0;
    // Called with the dialog's file name as it stands; changes it when a file is chosen.
    virtual void fileDialog(Text& fileName) = 0;
    virtual void commandLine(const Text& line) = 0;
};

void setTestHook(TestHook* hook);
TestHook* testHook();

}  // namespace runtime
