/*
 * Takes the place of the dialogs for as long as a RecordingHook lives: each call is recorded, then
 * answered from what the test queued beforehand. One mutex guards the records, queues and
 * callback, so boxes may come from a worker thread while the test thread reads.
 */
#include "tests/support/recording_hook.h"

#include "runtime/window.h"

namespace testing_support {

RecordingHook::RecordingHook() {
    runtime::setTestHook(this);
}
// Sets null, not the hook that was there before, so the lifetimes of two hooks must not overlap.
RecordingHook::~RecordingHook() {
    runtime::setTestHook(nullptr);
}

int RecordingHook::messageBox(const runtime::Text& text, int style, const runtime::Text& title) {
    std::function<void(const Message&)> f;
    Message m{text, style, title};
    int answer = runtime::kAnswerOk;
    {
        std::lock_guard lock(mutex_);
        (style == runtime::kYesNoDefaultNo ? questions_ : messages_).push_back(m);
        // Copied under the lock but called after it is released: the function may itself call
        // messages() or clear(), which would deadlock on this non-recursive mutex.
        f = onMessage_;
        // Only this exact style uses up a queued answer. With one kAnswerYes queued, the first
        // question gets yes and the second no.
        if (style == runtime::kYesNoDefaultNo) {
            answer = runtime::kAnswerNo;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
        }
    }
    if (f && style != runtime::kYesNoDefaultNo) f(m);
    return answer;
}

void RecordingHook::answerQuestion(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

runtime::Text RecordingHook::folderBrowser(const runtime::Text& title,
                                           const runtime::Text& startFolder) {
    std::lock_guard lock(mutex_);
    browserTitles_.push_back(title);
    browserStarts_.push_back(startFolder);
    // The call is already recorded here, so a browser without a queued folder still shows up in
    // browserTitles().
    if (folders_.empty()) return runtime::Text();
    runtime::Text f = folders_.front();
    folders_.pop_front();
    return f;
}

bool RecordingHook::fileDialog(const runtime::DialogStart& start, runtime::Text& chosen) {
    std::lock_guard lock(mutex_);
    fileStarts_.push_back(start);
    // chosen keeps the caller's value when nothing is queued.
    if (files_.empty()) return false;
    chosen = files_.front();
    files_.pop_front();
    return true;
}

void RecordingHook::commandLine(const runtime::Text& line) {
    std::lock_guard lock(mutex_);
    commands_.push_back(line);
}

// Returns a copy made under the lock, so the caller can walk it while further boxes are recorded.
std::vector<RecordingHook::Message> RecordingHook::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}
std::vector<RecordingHook::Message> RecordingHook::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}
std::vector<runtime::Text> RecordingHook::commandLines() const {
    std::lock_guard lock(mutex_);
    return commands_;
}
std::vector<runtime::Text> RecordingHook::browserTitles() const {
    std::lock_guard lock(mutex_);
    return browserTitles_;
}
std::vector<runtime::Text> RecordingHook::browserStarts() const {
    std::lock_guard lock(mutex_);
    return browserStarts_;
}
std::vector<runtime::DialogStart> RecordingHook::fileDialogStarts() const {
    std::lock_guard lock(mutex_);
    return fileStarts_;
}
void RecordingHook::answerFolder(const runtime::Text& folder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(folder);
}
void RecordingHook::answerFile(const runtime::Text& file) {
    std::lock_guard lock(mutex_);
    files_.push_back(file);
}
// An empty function switches the callback off; a box that has already taken its copy still calls
// the old one.
void RecordingHook::onMessage(std::function<void(const Message&)> f) {
    std::lock_guard lock(mutex_);
    onMessage_ = std::move(f);
}
// Queued folders and files and the onMessage function survive this; unused answers to questions do
// not.
void RecordingHook::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    questions_.clear();
    commands_.clear();
    browserTitles_.clear();
    browserStarts_.clear();
    fileStarts_.clear();
    answers_.clear();
}

}  // namespace testing_support
