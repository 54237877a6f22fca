// The buttons' handlers: the tests of the path fields, the browse buttons, the file dialog and
// the About box.
#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

using WindowHandlersTest = JobTest;

// One row of the empty-field test. The three texts go into 目标编辑框, 结果存放框 and 目标编辑框1 in the order
// folder, result, folderB. The snapshot rows leave folderB empty as well.
struct EmptyFieldCase {
    const char* name;
    Control button;
    bool twoFolder;
    const char* folder;
    const char* result;
    const char* folderB;
};

// Only the first empty field is reported, so each case shows exactly one box.
const EmptyFieldCase kEmptyFields[] = {
    {"snapshot 1, folder empty", 快照1按钮, false, "", "/r.txt", ""},
    {"snapshot 1, result empty", 快照1按钮, false, "/tmp", "", ""},
    {"snapshot 1, both empty", 快照1按钮, false, "", "", ""},
    {"snapshot 2, folder empty", 快照2按钮, false, "", "/r.txt", ""},
    {"snapshot 2, result empty", 快照2按钮, false, "/tmp", "", ""},
    {"two folders, folder A empty", 按钮1, true, "", "/r.txt", "/tmp"},
    {"two folders, result empty", 按钮1, true, "/tmp", "", "/tmp"},
    {"two folders, folder B empty", 按钮1, true, "/tmp", "/r.txt", ""},
    {"two folders, all empty", 按钮1, true, "", "", ""},
};

// Besides the message box, the test proves that nothing started: it plants recognisable values in
// the work state and the list, clicks, and expects to find them unchanged.
TEST_F(WindowHandlersTest, EmptyPathFieldIsReportedAndStartsNothing) {
    for (const EmptyFieldCase& c : kEmptyFields) {
        SCOPED_TRACE(c.name);
        (c.twoFolder ? 单选框2 : 单选框1).click();
        目标编辑框.setText(gb(c.folder));
        结果存放框.setText(gb(c.result));
        目标编辑框1.setText(gb(c.folderB));
        // Markers rather than real paths: a started job records its own snapshot path here, so a
        // surviving "before" shows that the click stopped at the field check.
        workState.snapshotFile = "before";
        workState.rootFolder = "root before";
        列表框1.clear();
        列表框1.append("kept");
        // Taken after the mode click, so the later comparison covers only what the tested button
        // does to the inputs.
        const auto enabledBefore = enabledInputs();
        hook.clear();

        c.button.click();

        // Asked before waitJob, because a worker started by mistake could already have ended once
        // the wait is over.
        EXPECT_FALSE(runtime::workerRunning());
        ASSERT_TRUE(waitJob());
        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb("未选择待对比文件夹或结果过保存位置"));
        EXPECT_EQ(hook.messages()[0].title, gb("Tobrik文件对比工具"));
        EXPECT_EQ(hook.messages()[0].style, 0);
        EXPECT_EQ(workState.snapshotFile, "before");
        EXPECT_EQ(workState.rootFolder, "root before");
        EXPECT_EQ(enabledInputs(), enabledBefore);
        EXPECT_EQ(列表框1.count(), 1);
        EXPECT_EQ(目标编辑框.text(), gb(c.folder));
        EXPECT_EQ(结果存放框.text(), gb(c.result));
        EXPECT_TRUE(fs::is_empty(runDir.path()));
        EXPECT_TRUE(hook.commandLines().empty());
    }
}

// One row of the blank-field test. snapshotFile is a bare name; the test joins it to runDir before
// comparing it with the path the job recorded.
struct BlankCase {
    const char* name;
    Control button;
    bool twoFolder;
    bool subfolders;
    const char* message;
    const char* title;
    const char* snapshotFile;  // file of the last pass
};

// A field of blanks is filled: the job runs, on a folder that does not exist, and says so.
constexpr const char* kBlankMissing = "读取文件夹失败： （文件夹不存在），快照未保存！";
const BlankCase kBlanks[] = {
    {"snapshot 1, deep", 快照1按钮, false, true, kBlankMissing, "Tobrik文件对比工具",
     "quorvel1.ini"},
    {"snapshot 1, flat", 快照1按钮, false, false, kBlankMissing, "Tobrik文件对比工具",
     "quorvel1.ini"},
    {"snapshot 2, deep", 快照2按钮, false, true, kBlankMissing, "Tobrik文件对比工具",
     "quorvel2.ini"},
    {"snapshot 2, flat", 快照2按钮, false, false, kBlankMissing, "Tobrik文件对比工具",
     "quorvel2.ini"},
    // Folder A fails the job before folder B is read.
    {"two folders, deep", 按钮1, true, true, kBlankMissing, "Tobrik文件对比工具", "quorvel1.ini"},
    {"two folders, flat", 按钮1, true, false, kBlankMissing, "Tobrik文件对比工具", "quorvel1.ini"},
};

// Counterpart of the empty-field test: a single space in each field passes the check that ""
// fails, so the outcome is the job's own read failure and not the message about a missing
// selection.
TEST_F(WindowHandlersTest, FieldOfBlanksCountsAsFilled) {
    for (const BlankCase& c : kBlanks) {
        SCOPED_TRACE(c.name);
        enableSet(lockSet);  // as after a comparison, so the radio buttons take the click
        (c.twoFolder ? 单选框2 : 单选框1).click();
        选择框1.setCheckState(c.subfolders ? 1 : 0);
        目标编辑框.setText(" ");
        结果存放框.setText(" ");
        目标编辑框1.setText(" ");
        hook.clear();

        runJob(c.button);

        ASSERT_EQ(hook.messages().size(), 1u);
        EXPECT_EQ(hook.messages()[0].text, gb(c.message));
        EXPECT_EQ(hook.messages()[0].title, gb(c.title));
        // The job records the path of its snapshot before the folder proves unreadable, so the
        // state names a file that does not exist on disk, as the next check confirms.
        EXPECT_EQ(workState.snapshotFile, textOf(runDir / c.snapshotFile));
        EXPECT_FALSE(fs::exists(runDir / c.snapshotFile)) << "nothing to record";
        EXPECT_TRUE(hook.commandLines().empty());
    }
}

// One browse button, the mode it is pressed in, the field it must fill and the title its folder
// dialog must show.
struct BrowseCase {
    Control button;
    bool twoFolder;
    Control field;
    const char* title;
};

TEST_F(WindowHandlersTest, BrowseButtonsFillTheirFieldAndCancelEmptiesIt) {
    const BrowseCase cases[] = {
        {目标选择按钮, false, 目标编辑框, "请选择要一个文件夹"},
        {目标选择按钮, true, 目标编辑框, "请选择要一个文件夹"},
        {结果存放按钮1, true, 目标编辑框1, "请选择一个文件夹"},
    };
    for (const BrowseCase& c : cases) {
        SCOPED_TRACE(nameOf(c.button));
        (c.twoFolder ? 单选框2 : 单选框1).click();
        c.field.setText("typed");
        结果存放框.setText("result");
        hook.clear();

        // One answer serves one dialog: the first click uses it up, and the second finds none,
        // which counts as a cancel.
        hook.answerFolder(gb("/home/用户/照片 2024"));
        c.button.click();
        EXPECT_EQ(c.field.text(), gb("/home/用户/照片 2024"));

        c.button.click();  // cancelled
        // A cancelled folder dialog empties the field, whereas a cancelled file dialog leaves its
        // text standing.
        EXPECT_EQ(c.field.text(), "");

        // The hook is not cleared between the two clicks, so the title appears twice, once for the
        // accepted dialog and once for the cancelled one.
        EXPECT_EQ(hook.browserTitles(), (std::vector<Text>{gb(c.title), gb(c.title)}));
        EXPECT_EQ(结果存放框.text(), "result");
        EXPECT_TRUE(hook.messages().empty());
    }
}

TEST_F(WindowHandlersTest, FileDialogValueGoesIntoTheResultFieldEvenAfterCancel) {
    // The dialog starts from the field, so its value after a cancel is what the field held.
    结果存放框.setText("typed by hand");
    结果存放按钮.click();  // cancelled
    EXPECT_EQ(结果存放框.text(), "typed by hand");
    EXPECT_EQ(通用对话框1.fileName(), "typed by hand");

    const Text chosen = textOf(outDir.path() / u8path("比较 结果.txt"));
    hook.answerFile(chosen);
    结果存放按钮.click();
    EXPECT_EQ(结果存放框.text(), chosen);

    结果存放框.setText("typed again");
    结果存放按钮.click();  // cancelled
    EXPECT_EQ(结果存放框.text(), "typed again");
    // Three openings have been recorded since the test began: a cancel, a choice and another
    // cancel. Index 2 is the last, and its name shows that the dialog starts from the field's
    // present text, not from the file chosen before.
    ASSERT_EQ(hook.fileDialogStarts().size(), 3u);
    EXPECT_EQ(hook.fileDialogStarts()[2].name, "typed again");

    // Works in two-folder mode too, where the button has moved down.
    单选框2.click();
    hook.answerFile(textOf(outDir.path() / "r.txt"));
    结果存放按钮.click();
    EXPECT_EQ(结果存放框.text(), textOf(outDir.path() / "r.txt"));
    EXPECT_TRUE(hook.messages().empty());
    EXPECT_TRUE(hook.browserTitles().empty());
}

// What a field holds when its browse button is pressed, and what came before.
struct StartCase {
    const char* what;
    const char* previous;  // folder chosen in an earlier dialog ("" none; below base)
    bool previousByFile;   // chosen as a file of that folder in the file dialog
    const char* field;     // below base; "" empty; a leading '=' is taken as it stands
    const char* folder;    // where the dialog opens, below base; "-" for no folder
    const char* name;      // the name the file dialog offers
};

// Example: for "there/gone/deeper/r.txt" only "there" exists, so the dialog must open in that
// nearest existing folder and still offer "r.txt". A relative "r.txt" names no folder, so the last
// choice, "prev", is used.
const StartCase kStarts[] = {
    {"field empty, nothing chosen yet", "", false, "", "-", ""},
    {"field empty, after a choice", "prev", false, "", "prev", ""},
    {"field empty, after a file was chosen", "prev", true, "", "prev", ""},
    {"field a folder", "prev", false, "there", "there", ""},
    {"field a file path", "prev", false, "there/r.txt", "there", "r.txt"},
    {"field a path whose folder is missing", "prev", false, "there/gone/deeper/r.txt", "there",
     "r.txt"},
    {"field a relative name", "prev", false, "=r.txt", "prev", "r.txt"},
};

// Turns a table path into the text a field or dialog holds: "=r.txt" gives "r.txt", anything else
// is joined to base with the platform's own separators, so that texts compare equal. Callers deal
// with "" themselves, since joining it would yield base and not an empty text.
Text below(const fs::path& base, const char* rel) {
    if (*rel == '=') return gb(rel + 1);
    fs::path p = base / u8path(rel);
    return textOf(p.make_preferred());
}

TEST_F(WindowHandlersTest, DialogsOpenWhereTheFieldPointsElseAtTheLastChoice) {
    const fs::path base = outDir.path() / u8path("文件夹");
    fs::create_directories(base / "prev");
    fs::create_directories(base / "there");
    // The file must exist for the row with a file path, while "gone" is deliberately never
    // created.
    writeFile(base / "there" / "r.txt", "x");
    struct Browse {
        Control button;
        bool twoFolder;
        Control field;
    };
    const Browse browsers[] = {{目标选择按钮, false, 目标编辑框},
                               {结果存放按钮1, true, 目标编辑框1}};
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.what);
        // Brings about the row's history through a real dialog. The remembered folder is forgotten
        // first, so that no earlier row leaks in, and the hook is cleared again at the end, so
        // that only the opening under test is counted.
        auto prepare = [&] {
            runtime::forgetChosenFolder();
            hook.clear();
            if (!*c.previous) return;
            if (c.previousByFile) {
                hook.answerFile(below(base, (std::string(c.previous) + "/old.txt").c_str()));
                结果存放按钮.click();
            } else {
                hook.answerFolder(below(base, c.previous));
                目标选择按钮.click();
            }
            hook.clear();
        };
        // "-" becomes an empty text, meaning that the dialog is given no starting folder.
        const Text folder = std::string(c.folder) == "-" ? Text() : below(base, c.folder);
        for (const Browse& b : browsers) {
            SCOPED_TRACE(nameOf(b.button));
            (b.twoFolder ? 单选框2 : 单选框1).click();
            // Has to run before the field is set, because the earlier choice it makes writes into
            // a path field itself.
            prepare();
            b.field.setText(*c.field ? below(base, c.field) : Text());
            b.button.click();
            EXPECT_EQ(hook.browserStarts(), std::vector<Text>{folder});
        }
        单选框1.click();
        prepare();
        // Overwrites the "old.txt" path that prepare leaves in this field when the earlier choice
        // was a file.
        结果存放框.setText(*c.field ? below(base, c.field) : Text());
        结果存放按钮.click();
        ASSERT_EQ(hook.fileDialogStarts().size(), 1u);
        EXPECT_EQ(hook.fileDialogStarts()[0].folder, folder);
        EXPECT_EQ(hook.fileDialogStarts()[0].name, gb(c.name));
    }
}

TEST_F(WindowHandlersTest, ANameChosenWithoutExtensionEndsInTxt) {
    // The dot in this folder's name must not pass for an extension: "a.d/out" still becomes
    // "a.d/out.txt", while "a.b.c" already ends in an extension and stays as it is.
    const fs::path dotted = outDir.path() / "a.d";
    const struct {
        fs::path chosen;
        fs::path field;
    } cases[] = {
        {outDir.path() / u8path("结果"), outDir.path() / u8path("结果.txt")},
        {dotted / "out", dotted / "out.txt"},
        {outDir.path() / "r.csv", outDir.path() / "r.csv"},
        {outDir.path() / "a.b.c", outDir.path() / "a.b.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        hook.answerFile(textOf(c.chosen));
        结果存放按钮.click();
        EXPECT_EQ(结果存放框.text(), textOf(c.field));
    }
}

TEST_F(WindowHandlersTest, AboutBoxOpensInEveryState) {
    // Clears the hook before each click, so the single expected box belongs to the state named by
    // `when`.
    auto expectAbout = [&](const char* when) {
        SCOPED_TRACE(when);
        hook.clear();
        EXPECT_TRUE(按钮2.enabled());
        按钮2.click();
        ASSERT_EQ(hook.messages().size(), 1u);
        const auto m = hook.messages()[0];
        EXPECT_EQ(m.text, texts().aboutText);
        EXPECT_EQ(m.title, texts().aboutTitle);
        EXPECT_EQ(m.style, 0);
        // The comparisons above would also hold if both sides were empty, so text and title are
        // checked for content separately.
        EXPECT_FALSE(m.text.empty());
        EXPECT_FALSE(m.title.empty());
    };
    expectAbout("snapshot mode");
    disableInputs();
    expectAbout("inputs locked");
    applyTwoFolderLayout();
    expectAbout("two-folder mode");
}

}  // namespace
}  // namespace window_tests
