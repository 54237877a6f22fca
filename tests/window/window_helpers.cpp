/*
 * Turns window controls into readable names in one fixed order, and builds the text that a
 * comparison's result file should hold. The list from allInputs() is the shared base:
 * enabledInputs() and only() both walk it, so their results can be compared directly. The two
 * result builders pass every entry through resultLine() and hand the finished lines to crlf().
 */
#include "tests/window/window_helpers.h"

#include <algorithm>
#include <cstdio>

namespace window_tests {

using namespace engine;
using namespace ui;

// Id 0 is the window itself; control ids start at 1, so id 3 reads controls[2]. An id past the
// table, or a negative one, which wraps to a huge index, gives "?".
std::string nameOf(Control c) {
    if (c.id() == 0) return "mainWindow";
    static const runtime::WindowDef table = mainWindowDef();
    const auto i = static_cast<std::size_t>(c.id() - 1);
    return i < table.controls.size() ? table.controls[i].name : "?";
}

const std::vector<Control>& allInputs() {
    static const std::vector<Control> all = [] {
        std::vector<Control> v(lockSet.begin(), lockSet.end());
        v.push_back(按钮2);
        return v;
    }();
    return all;
}

std::vector<std::string> enabledInputs() {
    std::vector<std::string> out;
    for (Control c : allInputs())
        if (c.enabled()) out.push_back(nameOf(c));
    return out;
}

// Walks allInputs() and not the argument, so the caller's order and duplicates make no difference;
// a control outside that list adds no name.
std::vector<std::string> only(const std::vector<Control>& enabled) {
    std::vector<std::string> out;
    for (Control c : allInputs()) {
        const bool wanted = std::any_of(enabled.begin(), enabled.end(),
                                        [&](Control e) { return e.id() == c.id(); });
        if (wanted) out.push_back(nameOf(c));
    }
    return out;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    // The unsigned type matters: a signed byte such as 0xD6 would be sign-extended and print as
    // ffffffd6.
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

Text resultLine(const Text& entry) {
    Text line;
    // Going byte by byte cannot split a GBK character wrongly, as its second byte is never as low
    // as CR or LF.
    for (char c : entry) {
        if (c == '\r')
            line += gb("␍");
        else if (c == '\n')
            line += gb("␊");
        else
            line += c;
    }
    return line;
}

namespace {

void addEntries(std::vector<std::string>& lines, const std::vector<Text>& entries) {
    for (const Text& e : entries)
        lines.push_back(resultLine(e));
}

}  // namespace

std::string snapshotResult(const std::vector<Text>& added, const std::vector<Text>& deleted,
                           const std::vector<Text>& modified) {
    // The three headings stand even when their lists are empty.
    std::vector<std::string> lines{gb("*********新增的文件*********")};
    addEntries(lines, added);
    lines.push_back(gb("*********被删除的文件*********"));
    addEntries(lines, deleted);
    lines.push_back(gb("*********被修改过的文件*********"));
    addEntries(lines, modified);
    return crlf(lines);
}

std::string twoFolderResult(const std::vector<Text>& onlyInB, const std::vector<Text>& onlyInA) {
    std::vector<std::string> lines{gb("**B文件夹有A文件夹无的文件**")};
    addEntries(lines, onlyInB);
    lines.push_back(gb("**A文件夹有B文件夹无的文件**"));
    addEntries(lines, onlyInA);
    return crlf(lines);
}

}  // namespace window_tests
