#include "engine/reports.h"

#include <cstdint>
#include <vector>

#include "engine/snapshot_files.h"
#include "engine/work_state.h"
#include "runtime/command.h"
#include "runtime/files.h"
#include "runtime/profile.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "ui/main_window.h"
#include "ui/texts.h"

using runtime::Text;

namespace {

// Present as the profile layer reads them: plain files, not links.
bool allSnapshotFilesExist() {
    return runtime::ownFileExists(snapshot1Path()) && runtime::ownFileExists(snapshot2Path()) &&
           runtime::ownFileExists(indexPath());
}

// The result may not be one of the snapshot files it is made from: written over one, it would
// be read as the comparison goes on and compared against by the next one.
int openResult(const Text& path) {
    const Text own[] = {snapshot1Path(), snapshot2Path(), indexPath()};
    return runtime::openForWriting(path, runtime::kOpenForOutput, runtime::kShareDenyWrite, own);
}

// The loops read their items a chunk of entries at a time: one look at a file for many entries,
// each read as its own item read would give it. itemIndex steps by chunks and ends, as after a
// counted loop, one past the bound.
constexpr int kChunk = 4096;

// Result lines; the first failed write (a full disk) sticks, and nothing more is written.
struct ResultWriter {
    int fileNo;
    bool ok = true;
    Text shown{};  // reused for names that hold a line break
    void line(std::string_view text) {
        if (ok && !runtime::stopRequested()) ok = runtime::writeLine(fileNo, text);
    }
    // One file is one line: a CR or LF in a name is written as its control picture ("␍",
    // "␊"), so no name can start a line of its own. Other names go out byte for byte.
    void entry(std::string_view name) {
        if (name.find_first_of("\r\n") == std::string_view::npos) {
            line(name);
            return;
        }
        const Texts& t = texts();
        shown.clear();
        for (char c : name) {
            if (c == '\r')
                shown += t.pictureCr;
            else if (c == '\n')
                shown += t.pictureLf;
            else
                shown += c;
        }
        line(shown);
    }
};

// Writes, in order, those of names first .. first + kChunk - 1 that `file` lacks.
void writeAbsent(ResultWriter& out, const Text& file, const runtime::TextArray& names,
                 std::size_t first, std::vector<std::uint8_t>& present) {
    runtime::profileHasEach(file, names, first, kChunk, kMarkerKey, kMarkerValue, present);
    for (std::size_t k = 0; k < present.size() && out.ok; ++k)
        if (!present[k]) out.entry(names.view(first + k));
}

// Closes the result file and tells the user. A stopped job leaves no half-written result.
void finishResult(ResultWriter& out) {
    // Lines missing from a result would pass for a real one: a stopped job or a full disk
    // leaves no result file at all (through a link: no target; the link stays).
    const bool ok = runtime::closeOrDiscard(out.fileNo, out.ok && !runtime::stopRequested());
    if (runtime::stopRequested()) return;
    const Texts& t = texts();
    if (!ok) {
        runtime::messageBox(t.resultWriteFailed, runtime::kOkNoIcon, t.titleCompare);
        return;
    }
    runtime::messageBox(t.done, runtime::kOkNoIcon, t.titleFolder);
    if (runtime::stopRequested()) return;
    runtime::runCommandLine(runtime::kViewerPrefix + 结果存放框.text());
}

// Work list 1 gets the names in array order, as a counted loop appending them would leave it.
void fillWorkList1(runtime::TextArray names) {
    workState.itemIndex = static_cast<int>(names.size()) + 1;
    列表框1.assign(std::move(names));
}

// What the comparison read stays on disk; the parsed copies go, so a finished job gives its
// memory back.
void forgetSnapshots() {
    runtime::profileForget(snapshot1Path());
    runtime::profileForget(snapshot2Path());
    runtime::profileForget(indexPath());
}

void writeAbsentFrom(ResultWriter& out, const Text& file) {
    WorkState& ws = workState;
    const int bound = 列表框1.count();
    std::vector<std::uint8_t> present;
    for (ws.itemIndex = 1; ws.itemIndex <= bound && out.ok; ws.itemIndex += kChunk) {
        if (runtime::stopRequested()) return;
        writeAbsent(out, file, 列表框1.items(), static_cast<std::size_t>(ws.itemIndex - 1),
                    present);
    }
    if (ws.itemIndex > bound) ws.itemIndex = bound + 1;
}

}  // namespace

void snapshotReport() {
    WorkState& ws = workState;
    const Texts& t = texts();
    列表框2.clear();
    runtime::TextArray names;
    if (!allSnapshotFilesExist()) {
        runtime::messageBox(t.missingSnapshot, runtime::kOkNoIcon, t.titleCompare);
    } else {
        disableInputs();
        ResultWriter out{openResult(结果存放框.text())};
        if (out.fileNo == 0) {
            runtime::messageBox(t.resultWriteFailed, runtime::kOkNoIcon, t.titleCompare);
        } else {
            const Text q1 = snapshot1Path(), q2 = snapshot2Path();
            // New files: the entries of snapshot 2, in its order, that snapshot 1 lacks. Drawn
            // from snapshot 2 itself, so a retaken snapshot 1 or a second comparison still
            // lists them.
            out.line(t.headerNew);
            const int newBound = static_cast<int>(runtime::profileSectionCount(q2));
            std::vector<std::uint8_t> flags;
            for (ws.itemIndex = 1; ws.itemIndex <= newBound && out.ok; ws.itemIndex += kChunk) {
                if (runtime::stopRequested()) break;
                const runtime::TextArray newNames = runtime::profileSectionRange(
                    q2, static_cast<std::size_t>(ws.itemIndex - 1), kChunk);
                writeAbsent(out, q1, newNames, 0, flags);
            }
            if (ws.itemIndex > newBound) ws.itemIndex = newBound + 1;

            // The local array of names hands its texts to work list 1 and is empty after. Work
            // list 1 is emptied first, so the two lists never stand in memory together.
            列表框1.clear();
            names = runtime::profileSections(indexPath());
            fillWorkList1(std::move(names));

            out.line(t.headerDeleted);
            writeAbsentFrom(out, q2);

            // Modified files: both times recorded (t1 and t2 not empty) and different.
            out.line(t.headerModified);
            const int bound = 列表框1.count();
            const runtime::TextArray& entries = 列表框1.items();
            for (ws.itemIndex = 1; ws.itemIndex <= bound && out.ok; ws.itemIndex += kChunk) {
                if (runtime::stopRequested()) break;
                const auto first = static_cast<std::size_t>(ws.itemIndex - 1);
                runtime::profileDifferEach(q1, q2, entries, first, kChunk, t.keyModified, flags);
                for (std::size_t k = 0; k < flags.size() && out.ok; ++k)
                    if (flags[k]) out.entry(entries.view(first + k));
            }
            if (ws.itemIndex > bound) ws.itemIndex = bound + 1;
            finishResult(out);
        }
    }
    forgetSnapshots();
    if (runtime::stopRequested()) return;
    enableSet(snapshotModeInputs);
}

void twoFolderReport() {
    WorkState& ws = workState;
    const Texts& t = texts();
    列表框2.clear();
    if (!allSnapshotFilesExist()) {
        runtime::messageBox(t.missingSnapshot, runtime::kOkNoIcon, t.titleCompare);
    } else {
        disableInputs();
        ws.reportFileNo = openResult(结果存放框.text());
        if (ws.reportFileNo == 0) {
            runtime::messageBox(t.resultWriteFailed, runtime::kOkNoIcon, t.titleCompare);
        } else {
            ResultWriter out{ws.reportFileNo};
            out.line(t.headerOnlyInB);
            writeAbsentFrom(out, snapshot1Path());

            列表框1.clear();
            ws.sectionNames = runtime::profileSections(indexPath());
            fillWorkList1(ws.sectionNames);

            out.line(t.headerOnlyInA);
            writeAbsentFrom(out, snapshot2Path());
            finishResult(out);
        }
    }
    forgetSnapshots();
    if (runtime::stopRequested()) return;
    enableSet(twoFolderModeInputs);
}
