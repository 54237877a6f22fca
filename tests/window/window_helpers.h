// Shared pieces of the window tests: the real window with a folder tree to work on, and
// readable views of the controls' states.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/work_state.h"
#include "runtime/system/threads.h"
#include "tests/support/test_support.h"
#include "tests/support/window_fixture.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace window_tests {

using runtime::Text;
using testing_support::crlf;
using testing_support::gb;
using testing_support::nat;
using testing_support::readFile;
using testing_support::setMtime;
using testing_support::TempDir;
using testing_support::textOf;
using testing_support::u8path;
using testing_support::writeFile;
using ui::Control;
using ui::目标编辑框;
using ui::结果存放框;
namespace fs = std::filesystem;

// The design name of a control (UTF-8), for failure messages.
std::string nameOf(Control c);

// Every control a user can work (lockSet and 按钮2), in lockSet order, 按钮2 last.
const std::vector<Control>& allInputs();

// Names of the inputs that are enabled now.
std::vector<std::string> enabledInputs();
// Names of the given controls, in the order of allInputs(): what enabledInputs() should be.
std::vector<std::string> only(const std::vector<Control>& enabled);

// Bytes as hex pairs, so that a mismatch of GBK bytes reads well.
std::string hex(const std::string& bytes);

// An entry as its result line shows it: a CR as "␍", an LF as "␊", everything else as it is.
Text resultLine(const Text& entry);
// Result file of a snapshot comparison.
std::string snapshotResult(const std::vector<Text>& added, const std::vector<Text>& deleted,
                           const std::vector<Text>& modified);
// Result file of a two-folder comparison.
std::string twoFolderResult(const std::vector<Text>& onlyInB, const std::vector<Text>& onlyInA);

// The real window with a folder to snapshot and a separate folder for the result file.
class JobTest : public testing_support::WindowTest {
protected:
    // Puts the folder and result path into the fields (in whichever mode is shown).
    void fillFields(const fs::path& folder, const fs::path& result) {
        目标编辑框.setText(textOf(folder));
        结果存放框.setText(textOf(result));
    }
    // Clicks a button that starts a worker and waits until the job has ended.
    void runJob(Control button) {
        button.click();
        ASSERT_TRUE(waitJob()) << "the job of " << nameOf(button) << " did not end";
    }
    // A full path of the snapshot-mode entry for a file below the tree.
    Text entry(const std::string& rel) const { return textOf(tree / rel); }
    Text resultText() const { return textOf(resultPath); }
    std::string resultBytes() const { return readFile(resultPath); }
    std::vector<Text> messageTexts() const {
        std::vector<Text> out;
        for (const auto& m : hook.messages())
            out.push_back(m.text);
        return out;
    }

    TempDir treeDir;
    TempDir outDir;
    fs::path tree = treeDir.path() / "tree";
    fs::path resultPath = outDir.path() / "result.txt";
};

}  // namespace window_tests
