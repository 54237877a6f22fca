// Ending the program while a worker is stuck in a system call: the exit routine releases what
// workers use, so it must not run then. A worker blocked opening a FIFO without a writer is as
// stuck as a worker can be; the exit routine itself would set it free.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/program.h"
#include "runtime/system/threads.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

std::string gFifo;
std::string gMarker;
std::string* gState = nullptr;

void stuckWorker() {
    int fd = ::open(gFifo.c_str(), O_RDONLY | O_CLOEXEC);  // blocks until a writer comes
    if (gState) gState->append(" and used");               // would be a use after release
    if (fd >= 0) ::close(fd);
}

// Releases the worker's state, then lets the worker go, as a late system call would return.
void releasingExitRoutine() {
    int m = ::open(gMarker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m >= 0) ::close(m);
    delete gState;
    gState = nullptr;
    int fd = ::open(gFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::usleep(50 * 1000);  // time for the worker to run into the released state
    if (fd >= 0) ::close(fd);
}

[[noreturn]] void endWith(bool stuckWorkerRunning) {
    gState = new std::string("held");
    runtime::registerExitRoutine(releasingExitRoutine);
    if (stuckWorkerRunning) runtime::startThread(stuckWorker);
    runtime::endProgram(0);
}

}  // namespace

struct EndCase {
    const char* name;
    bool stuckWorker;
    bool exitRoutineRuns;
};

class ProgramEndDeathTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEndDeathTest, ExitRoutineRunsOnlyWhenNoWorkerIsLeft) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this body again; it must use the parent's folder.
    TempDir dir;
    setenv("TOBRIK_PROGRAM_TEST_DIR", dir.path().c_str(), 0);
    const fs::path shared = getenv("TOBRIK_PROGRAM_TEST_DIR");
    gFifo = (shared / "fifo").string();
    gMarker = (shared / "exit-routine-ran").string();
    if (!fs::exists(gFifo)) {
        ASSERT_EQ(::mkfifo(gFifo.c_str(), 0600), 0);
    }
    EXPECT_EXIT(endWith(GetParam().stuckWorker), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::exists(gMarker), GetParam().exitRoutineRuns);
    unsetenv("TOBRIK_PROGRAM_TEST_DIR");
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramEndDeathTest,
                         ::testing::Values(EndCase{"NoWorker", false, true},
                                           EndCase{"StuckWorker", true, false}),
                         [](const auto& param) { return std::string(param.param.name); });
