// The user, as the tests of the window and the jobs stand in for them.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/dialog_start.h"
#include "runtime/test_hook.h"
#include "runtime/text/text.h"

namespace testing_support {

// Stands in for the user: records every message box and command line, answers folder
// browsers and file dialogs from queues ("" when empty).
class RecordingHook : public runtime::TestHook {
public:
    struct Message {
        runtime::Text text;
        int style;
        runtime::Text title;
    };
    RecordingHook();
    ~RecordingHook() override;

    // Answers a question from the queue of answers, else with its default, 否; an OK box
    // with OK.
    int messageBox(const runtime::Text& text, int style, const runtime::Text& title) override;
    runtime::Text folderBrowser(const runtime::Text& title,
                                const runtime::Text& startFolder) override;
    bool fileDialog(const runtime::DialogStart& start, runtime::Text& chosen) override;
    void commandLine(const runtime::Text& line) override;

    // The boxes with an OK button, in order; the questions (是/否) apart.
    std::vector<Message> messages() const;
    std::vector<Message> questions() const;
    std::vector<runtime::Text> commandLines() const;
    std::vector<runtime::Text> browserTitles() const;
    // Where each folder browser opened, in order.
    std::vector<runtime::Text> browserStarts() const;
    // Where each file dialog opened (folder, offered name), in order.
    std::vector<runtime::DialogStart> fileDialogStarts() const;
    void answerFolder(const runtime::Text& folder);
    // A file chosen in the next file dialog; without one the dialog is cancelled.
    void answerFile(const runtime::Text& file);
    // The answer to the next question (kAnswerYes or kAnswerNo).
    void answerQuestion(int answer);
    // Called inside every OK box (on the caller's thread), e.g. to look at the controls.
    void onMessage(std::function<void(const Message&)> f);
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::vector<Message> questions_;
    std::vector<runtime::Text> commands_;
    std::vector<runtime::Text> browserTitles_;
    std::vector<runtime::Text> browserStarts_;
    std::vector<runtime::DialogStart> fileStarts_;
    std::deque<runtime::Text> folders_;
    std::deque<runtime::Text> files_;
    std::deque<int> answers_;
    std::function<void(const Message&)> onMessage_;
};

}  // namespace testing_support
