// How the program meets its surroundings before the window opens: the toolkit takes neither
// options from the command line nor look-changing settings from the environment, and without
// a display the program says so in one line and fails instead of aborting. Each case runs in
// a fresh process, since the toolkit starts once per process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/posix/toolkit_qt.h"
#include "runtime/window.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;  // exit code, 128 + signal, or -1 when it did not end in time
    std::string err;
};

// Runs body (or execs argv) in a child with the environment changed as given ("" unsets),
// collecting standard error; a child that does not end within 20 s is killed.
Outcome runChild(const std::vector<std::pair<std::string, std::string>>& env,
                 const std::function<int()>& body, const std::vector<std::string>& argv = {},
                 const fs::path& cwd = {}) {
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        dup2(pipeFd[1], 2);
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(97);
        if (!argv.empty()) {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(98);
        }
        _exit(body());
    }
    close(pipeFd[1]);
    Outcome out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{pipeFd[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) break;
        out.err.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFd[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return out;
        }
        usleep(10000);
    }
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

TEST(ToolkitStart, IgnoresLookChangingSettingsAndSpeaksChineseInAnyLocale) {
    const Outcome o = runChild(
        {{"QT_QPA_PLATFORM", "offscreen"},
         {"QT_STYLE_OVERRIDE", "windows"},
         {"QT_QPA_PLATFORMTHEME", "gtk3"},
         {"QT_FATAL_WARNINGS", "1"},
         {"LANG", "en_US.UTF-8"},
         {"LANGUAGE", "en_US"},
         {"LC_ALL", ""}},
        [] {
            runtime::initApplication("tobrik_compare");
            if (QApplication::style()->name() != QStringLiteral("fusion")) return 10;
            if (QCoreApplication::arguments() != QStringList{QStringLiteral("tobrik_compare")})
                return 11;
            if (std::getenv("QT_STYLE_OVERRIDE") || std::getenv("QT_FATAL_WARNINGS")) return 12;
            if (QCoreApplication::translate("QPlatformTheme", "Cancel") != QStringLiteral("取消"))
                return 13;
            if (QLocale().language() != QLocale::Chinese) return 14;
            qWarning("a warning must not end the program");
            return 0;
        });
    EXPECT_EQ(o.code, 0) << o.err;
}

class NoDisplay : public ::testing::Test {
protected:
    // The real executable, with the given display variables and arguments.
    Outcome start(const std::string& display, const std::vector<std::string>& args,
                  const std::string& wayland = "", const std::string& session = "") {
        std::vector<std::string> argv{TOBRIK_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return runChild({{"DISPLAY", display},
                         {"WAYLAND_DISPLAY", wayland},
                         {"XDG_SESSION_TYPE", session},
                         {"QT_QPA_PLATFORM", ""}},
                        nullptr, argv, cwd.path());
    }
    testing_support::TempDir cwd;
};

TEST_F(NoDisplay, OneLineAndAFailureCode) {
    struct Case {
        const char* what;
        std::string display;
        std::vector<std::string> args;
        std::string says;
        std::string wayland = "";
        std::string session = "";
    };
    // Debian's Qt reaches a Wayland compositor only through qt6-wayland's plugin: without it,
    // a named Wayland display fails for want of the plugin, with it for want of a compositor
    // (this name serves none).
    const bool waylandPlugin =
        !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
             .entryList({QStringLiteral("libqwayland*")}, QDir::Files)
             .isEmpty();
    const std::string noCompositor = "tobrik-no-compositor-here";
    const std::string waylandSays =
        waylandPlugin ? "cannot connect to WAYLAND_DISPLAY=" + noCompositor
                      : "install qt6-wayland to use WAYLAND_DISPLAY=" + noCompositor;
    const Case cases[] = {
        {"no display set", "", {}, "DISPLAY is not set"},
        {"a display nobody serves", ":987", {}, "cannot connect to DISPLAY=:987"},
        // Were the toolkit to read its options, this would start without any display.
        {"toolkit options are not read",
         "",
         {"-platform", "offscreen", "-style", "windows"},
         "DISPLAY is not set"},
        {"a Wayland display alone", "", {}, waylandSays, noCompositor},
        {"a Wayland session", "", {}, waylandSays, noCompositor, "wayland"},
        // An X server named too that does not answer: still the plugin is what is missing.
        {"a Wayland display and a dead X one", ":987", {}, waylandSays, noCompositor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = start(c.display, c.args, c.wayland, c.session);
        EXPECT_EQ(o.code, 1) << o.err;
        ASSERT_FALSE(o.err.empty());
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(o.err.rfind("tobrik_compare: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("无法打开窗口"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // It ended before start-up: nothing was written.
        EXPECT_TRUE(fs::is_empty(cwd.path()));
    }
}

// The lost display's clean-up, slow enough that a second thread saying the connection ended
// would end the process before it is done unless it waits.
std::atomic<int> gCleanUps{0};
std::atomic<bool> gCleanedUp{false};
void slowCleanUp() {
    ++gCleanUps;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gCleanedUp = true;
}

TEST(DisplayLost, EveryWayTheConnectionEndsRunsTheCleanUpOnceBeforeAnyThreadGoesOn) {
    struct Case {
        const char* what;
        const char* says;  // the toolkit's line, just before it ends the process
        int cleanUps;
    };
    const Case cases[] = {
        {"X11's broken connection", "The X11 connection broke (error 1). Did the X11 server die?",
         1},
        {"Wayland's broken connection",
         "The Wayland connection broke. Did the Wayland compositor die?", 1},
        {"Wayland's protocol error",
         "The Wayland connection experienced a fatal error: Protocol error", 1},
        {"any other warning", "QWidget::setGeometry: Unable to set geometry", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two threads at once, as the Wayland plugin's event thread and the UI thread both find
        // the broken connection: each would end the process once its warning returns.
        const Outcome o = runChild({{"QT_QPA_PLATFORM", "offscreen"}}, [&c] {
            runtime::initApplication("tobrik_compare");
            runtime::onDisplayLost(slowCleanUp);
            std::atomic<int> goneOnTooEarly{0};
            const auto say = [&] {
                qWarning("%s", c.says);
                if (c.cleanUps > 0 && !gCleanedUp) ++goneOnTooEarly;
            };
            std::thread first(say), second(say);
            first.join();
            second.join();
            if (gCleanUps != c.cleanUps) return 20 + gCleanUps;
            return goneOnTooEarly == 0 ? 0 : 30;
        });
        EXPECT_EQ(o.code, 0) << o.err;
    }
}

}  // namespace
