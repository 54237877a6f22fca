// Lets a test stand in for the person at the screen: it answers message boxes, the folder
// browser and the file dialog, and receives the command lines that would be run. The real
// program never sets it. Calls may come from any thread.
#pragma once

#include "runtime/dialog_start.h"
#include "runtime/text/text.h"

namespace runtime {

class TestHook {
public:
    virtual ~TestHook() = default;
    // The answer the user gives (window.h: kAnswerOk, kAnswerYes, kAnswerNo).
    virtual int messageBox(const Text& text, int style, const Text& title) = 0;
    // startFolder: where the browser opens ("" for its own default).
    virtual Text folderBrowser(const Text& title, const Text& startFolder) = 0;
    // The file dialog opens at start.folder offering start.name. True, with the path the user
    // chose in `chosen`, for a choice; false for a cancel.
    virtual bool fileDialog(const DialogStart& start, Text& chosen) = 0;
    virtual void commandLine(const Text& line) = 0;
};

void setTestHook(TestHook* hook);
TestHook* testHook();

}  // namespace runtime
