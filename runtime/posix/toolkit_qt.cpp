#include "runtime/posix/toolkit_qt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace runtime {
namespace {

// The desktop entry and the metainfo carry this name; on Wayland it picks the icon.
constexpr const char* kDesktopFileName = "org.tobrik.FolderCompare";

// The program's name as it introduces itself on standard error.
std::string* gName = nullptr;

// Standard error while the toolkit connects, held back in a file of memory: when the
// connection fails, one line of ours says why instead. Qt's messages and the display libraries
// below it (Wayland's client library, Xlib), which write to it directly, are held alike, in
// the order they came. This is the real one to put back; -1 when not held.
int gRealStderr = -1;

// Points standard error at an anonymous file until releaseStderr; the file's descriptor, or -1
// when nothing could be held (then the libraries' lines simply show).
int holdStderr() {
    const int held = ::memfd_create("tobrik-held-stderr", MFD_CLOEXEC);
    if (held < 0) return -1;
    std::fflush(stderr);
    gRealStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (gRealStderr < 0 || ::dup2(held, STDERR_FILENO) < 0) {
        if (gRealStderr >= 0) ::close(gRealStderr);
        gRealStderr = -1;
        ::close(held);
        return -1;
    }
    return held;
}

// Puts the real standard error back; what was held is dropped (the caller may copy it first).
void releaseStderr() {
    if (gRealStderr < 0) return;
    std::fflush(stderr);
    ::dup2(gRealStderr, STDERR_FILENO);
    ::close(gRealStderr);
    gRealStderr = -1;
}

// Writes what was held to the real standard error: the connection worked, so those lines
// were not about a missing display and the user may need them.
void replayStderr(int held) {
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(held, buffer, sizeof buffer, at);
        if (n <= 0) break;
        at += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(STDERR_FILENO, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) return;
            done += w;
        }
    }
}

std::string displayName() {
    for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return std::string(var) + "=" + v;
    }
    return std::string();
}

// Debian ships Qt's Wayland display plugin apart (qt6-wayland): on a desktop with no X server
// beside the compositor, a missing plugin is why no window opens, not a missing display.
bool waylandPluginMissing() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && !std::string(platform).starts_with("wayland")) return false;
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

[[noreturn]] void noDisplay() {
    releaseStderr();
    const char* name = gName ? gName->c_str() : "tobrik_compare";
    if (waylandPluginMissing()) {
        std::fprintf(stderr,
                     "%s: 无法打开窗口：缺少 Qt 的 Wayland 插件，请安装 qt6-wayland "
                     "(Qt's Wayland plugin is missing: install qt6-wayland to use "
                     "WAYLAND_DISPLAY=%s)\n",
                     name, std::getenv("WAYLAND_DISPLAY"));
    } else {
        const std::string shown = displayName();
        const std::string why = shown.empty() ? "DISPLAY is not set" : "cannot connect to " + shown;
        std::fprintf(stderr, "%s: 无法打开窗口：没有可用的图形显示 (no display: %s)\n", name,
                     why.c_str());
    }
    std::fflush(stderr);
    _exit(kNoDisplayExitCode);
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) noDisplay();
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toStdString().c_str());
}

// The program's texts are all Chinese, so Qt's own (dialog buttons, the file dialog's labels)
// are too, whatever the user's locale.
void speakChinese(QApplication* app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qtTexts = new QTranslator(app);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
}

void (*gDisplayLost)() = nullptr;
std::atomic<bool> gDisplayLostRan{false};
std::atomic<bool> gInsideLoop{false};
QtMessageHandler gPreviousHandler = nullptr;

// Held by whoever runs the routine: the Wayland plugin finds the broken connection on its
// event thread and on the UI thread alike, and each ends the process as soon as it returns
// here, so a second caller waits until the first one's clean-up is done.
std::mutex gDisplayLostLock;

void runDisplayLost() {
    if (!gDisplayLost) return;
    const std::lock_guard<std::mutex> hold(gDisplayLostLock);
    if (!gDisplayLostRan.exchange(true)) gDisplayLost();
}

// What the toolkit's display plugins say just before they end the process: X11's and
// Wayland's broken connection, and Wayland's protocol error (the compositor ended the client).
bool endsTheConnection(const QString& text) {
    return text.contains(QLatin1String("connection broke")) ||
           text.contains(QLatin1String("Wayland connection experienced a fatal error"));
}

void watchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().data());
    if (type == QtWarningMsg && endsTheConnection(text)) {
        std::fflush(stderr);
        runDisplayLost();
    }
}

extern "C" void exitInsideLoop() {
    if (gInsideLoop.load()) runDisplayLost();
}

}  // namespace

void onDisplayLost(void (*routine)()) {
    const bool first = gDisplayLost == nullptr;
    gDisplayLost = routine;
    if (!first) return;
    gPreviousHandler = qInstallMessageHandler(watchMessage);
    std::atexit(exitInsideLoop);
}

void setInsideMessageLoop(bool inside) {
    gInsideLoop.store(inside);
}

QApplication* startToolkit(const char* programName) {
    for (const char* var : kIgnoredToolkitVariables)
        unsetenv(var);
    // A file-size limit (ulimit -f) would kill the process in the middle of a write; ignored,
    // the write fails with EFBIG like any failed write, and the job says so and cleans up.
    ::signal(SIGXFSZ, SIG_IGN);
    // Qt keeps these for the life of the application object.
    static std::string name = programName && *programName ? programName : "tobrik_compare";
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    static std::string shownName = name.substr(name.rfind('/') + 1);
    gName = &shownName;

    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    const int heldStderr = holdStderr();
    auto* app = new QApplication(argc, argv);
    releaseStderr();
    if (heldStderr >= 0) {
        replayStderr(heldStderr);
        ::close(heldStderr);
    }
    qInstallMessageHandler(previous);

    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    // One look everywhere: the window's controls sit at fixed pixels, and a desktop's dark
    // palette would put light text on the skin's light colour.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }
    speakChinese(app);
    return app;
}

void useProgramFonts() {
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"),
                               {QStringLiteral("AR PL UKai CN"), QStringLiteral("KaiTi"),
                                QStringLiteral("STKaiti"), QStringLiteral("AR PL UKai TW")});
    QFont::insertSubstitutions(QStringLiteral("WenQuanYi Micro Hei"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont base(QStringLiteral("WenQuanYi Micro Hei"));
    base.setPixelSize(12);
    QApplication::setFont(base);
}

}  // namespace runtime
