// Running a command line on Windows: the line is started as it stands (for the viewer,
// "NOTEPAD " and the path), not waited for. The system looks for the program in the
// executable's folder first, then the current folder, the system folders and PATH.
#include <windows.h>

#include <string>

#include "runtime/command.h"
#include "runtime/system/win32/wide_text.h"
#include "runtime/test_hook.h"

namespace runtime {

void runCommandLine(const Text& line) {
    if (TestHook* hook = testHook()) {
        hook->commandLine(line);
        return;
    }
    if (line.find('\0') != Text::npos) return;  // the system would run only its first part
    std::wstring cmd = toWide(line);            // CreateProcessW may write into it
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace runtime
