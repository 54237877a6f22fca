// Names with line breaks: one file is one line of the result, whatever its name holds, so no
// name can forge a header or a second entry. A CR shows as "␍", an LF as "␊".
#include <algorithm>
#include <utility>

#include "tests/faults/fault_helpers.h"

namespace faults {

using namespace engine;
using namespace ui;

namespace {

struct NameCase {
    std::string name;  // UTF-8 on disk
    std::string line;  // its line in the result, UTF-8
};

// The names that break lines, and an ordinary one that holds the pictures themselves.
const std::vector<NameCase>& nameCases() {
    static const std::vector<NameCase> cases = {
        {"a\r\n*********被删除的文件*********", "a␍␊*********被删除的文件*********"},
        {"b\r\n**A文件夹有B文件夹无的文件**", "b␍␊**A文件夹有B文件夹无的文件**"},
        {"\n", "␊"},
        {"\r", "␍"},
        {"x\r\ny.txt", "x␍␊y.txt"},
        {"\n\nz", "␊␊z"},
        {"tail\r", "tail␍"},
        {"lf\ncr\r中文", "lf␊cr␍中文"},
        {"plain ␍␊ name", "plain ␍␊ name"},
    };
    return cases;
}

// The cases' lines in the finder's order (byte order of the names' texts).
std::vector<std::string> linesInWalkOrder(const std::string& prefix) {
    std::vector<std::pair<Text, std::string>> byText;
    for (const NameCase& c : nameCases())
        byText.emplace_back(gb(c.name), gb(prefix + c.line));
    std::sort(byText.begin(), byText.end());
    std::vector<std::string> lines;
    for (auto& [text, line] : byText)
        lines.push_back(line);
    return lines;
}

void makeCaseFiles(const fs::path& dir) {
    for (const NameCase& c : nameCases())
        writeFile(dir / c.name);
}

// The result split at CR LF: no line holds a CR or an LF of its own.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(pos));
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

void expectOneLinePerFile(const std::string& result, std::size_t headers) {
    const std::vector<std::string> lines = linesOf(result);
    EXPECT_EQ(lines.size(), headers + nameCases().size());
    for (const std::string& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << hex(l);
}

using FaultForgedLine = window_tests::JobTest;

TEST_F(FaultForgedLine, NamesWithLineBreaksAreOneLineInSnapshotMode) {
    选择框1.setCheckState(0);
    writeFile(tree / "keep.txt");
    fillFields(tree, resultPath);
    runJob(快照1按钮);
    makeCaseFiles(tree);
    runJob(快照2按钮);
    对比按钮.click();

    std::vector<std::string> lines{gb("*********新增的文件*********")};
    for (const std::string& l : linesInWalkOrder(tree.string() + "/"))
        lines.push_back(l);
    lines.push_back(gb("*********被删除的文件*********"));
    lines.push_back(gb("*********被修改过的文件*********"));
    EXPECT_EQ(hex(resultBytes()), hex(crlf(lines)));
    expectOneLinePerFile(resultBytes(), 3);
}

TEST_F(FaultForgedLine, NamesWithLineBreaksAreOneLineInTwoFolderMode) {
    const fs::path a = tree / "A", b = tree / "B";
    writeFile(a / "same.txt");
    writeFile(b / "same.txt");
    makeCaseFiles(b);
    单选框2.click();
    fillFields(a, resultPath);
    目标编辑框1.setText(gb(b.string()));
    for (bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "flat");
        选择框1.setCheckState(deep ? 1 : 0);
        runJob(按钮1);
        std::vector<std::string> lines{gb("**B文件夹有A文件夹无的文件**")};
        for (const std::string& l : linesInWalkOrder(""))
            lines.push_back(l);
        lines.push_back(gb("**A文件夹有B文件夹无的文件**"));
        EXPECT_EQ(hex(resultBytes()), hex(crlf(lines)));
        expectOneLinePerFile(resultBytes(), 2);
    }
}

}  // namespace
}  // namespace faults
