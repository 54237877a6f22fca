// The main window over Qt Widgets: controls at fixed pixel places, and the hand-over of
// control operations from worker threads to the UI thread.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/dialog_start.h"
#include "runtime/event_pump.h"
#include "runtime/posix/busy_qt.h"
#include "runtime/posix/dialogs_qt.h"
#include "runtime/posix/qt_text.h"
#include "runtime/posix/tab_order_qt.h"
#include "runtime/posix/title_bar_qt.h"
#include "runtime/posix/toolkit_qt.h"
#include "runtime/posix/ui_queue.h"
#include "runtime/system/memory_tuning.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/window.h"
#include "runtime/window_platform.h"

namespace runtime {
namespace {

class MainWidget : public QWidget {
public:
    using QWidget::QWidget;

    // Set before the window is first shown where the system places it (Wayland): the height
    // it takes once its first frame, at the tallest layout's height, is on the screen.
    int heightAfterFirstFrame = 0;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

struct ControlState : ControlBase {
    QWidget* widget = nullptr;  // none for list controls and the file dialog
    void (*clicked)() = nullptr;
};

struct WindowState {
    MainWidget* window = nullptr;
    WindowDef def;
    std::vector<ControlState> controls;  // index 0 is the window itself
    QButtonGroup* radios = nullptr;
    std::vector<QPointer<QMessageBox>> workerBoxes;
    std::unique_ptr<BusyTitle> busy;
    bool closing = false;
    QMargins frame;  // the program's own title bar and frame around the client area (Wayland)
};

WindowState* gWin = nullptr;
QApplication* gApp = nullptr;

ControlState* stateOf(int id) {
    if (!gWin || id < 0 || id >= static_cast<int>(gWin->controls.size())) return nullptr;
    return &gWin->controls[static_cast<std::size_t>(id)];
}

QWidget* widgetOf(int id) {
    ControlState* s = stateOf(id);
    return s ? s->widget : nullptr;
}

// Keyboard focus follows the controls' places on the screen, whichever layout is shown.
void orderTabs() {
    if (!gWin) return;
    std::vector<QWidget*> widgets;
    for (std::size_t i = 1; i < gWin->controls.size(); ++i)
        widgets.push_back(gWin->controls[i].widget);
    followScreenOrder(std::move(widgets));
}

void applyBackColor(QWidget* w, int rgb) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(rgb)));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QFont kaiFont(int pixels) {
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(pixels);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

// A handler does its own failing; memory that runs out past that never reaches Qt's event loop,
// which cannot take an exception.
void click(const ControlState& c) {
    if (c.clicked) withMemory(c.clicked);
}

QWidget* makeWidget(ControlState& c, QWidget* parent) {
    const ControlDef& s = c.def;
    const QString caption = toQString(s.caption);
    QWidget* w = nullptr;
    switch (s.kind) {
        case ControlKind::Label: {
            auto* l = new QLabel(caption, parent);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            w = l;
            break;
        }
        case ControlKind::Button: {
            auto* b = new QPushButton(caption, parent);
            // Enter presses the focused button, as Space does.
            b->setAutoDefault(true);
            b->setFocusPolicy(Qt::TabFocus);
            QObject::connect(b, &QPushButton::clicked, b, [&c] { click(c); });
            w = b;
            break;
        }
        case ControlKind::Edit: {
            auto* e = new QLineEdit(caption, parent);
            // The whole text: a path cut at Qt's default of 32,767 would name another folder.
            e->setMaxLength(std::numeric_limits<int>::max());
            w = e;
            break;
        }
        case ControlKind::Radio: {
            auto* r = new QRadioButton(caption, parent);
            r->setChecked(s.checked);
            QObject::connect(r, &QRadioButton::clicked, r, [&c] { click(c); });
            w = r;
            break;
        }
        case ControlKind::Check: {
            auto* k = new QCheckBox(caption, parent);
            k->setChecked(s.checked);
            w = k;
            break;
        }
        case ControlKind::List:
        case ControlKind::FileDialog:
            return nullptr;
    }
    w->setObjectName(QString::fromUtf8(s.name));
    const QMargins frame = gWin ? gWin->frame : QMargins();
    w->setGeometry(s.left + frame.left(), s.top + frame.top(), s.width, s.height);
    if (s.fontPixels > 0) w->setFont(kaiFont(s.fontPixels));
    if (s.handPointer) w->setCursor(Qt::PointingHandCursor);
    return w;
}

// Once a box or dialog has gone, the window is active again with the focus on the control
// that had it, whether or not a window manager hands it back.
void giveFocusBack() {
    if (gWin && gWin->window && gWin->window->isVisible() && !gWin->closing &&
        !QApplication::activeModalWidget())
        gWin->window->activateWindow();
}

// A box shown for a worker is modal to the main window, as the UI thread's are: it stays in
// front of it and the window takes no input until it is answered. A close from outside still
// ends it (closeWindowOnSignals). The worker's call completes when the box closes, with no
// event loop nested inside the hand-over.
void showWorkerBox(UiCall& call, const Text& text, const Text& title) {
    if (stopRequested()) return;
    QMessageBox* box = makeMessageBox(text, title, gWin ? gWin->window : nullptr);
    box->setWindowModality(Qt::WindowModal);
    // A window-modal box is a sheet to the toolkit, which on Wayland gives it no frame at
    // all: it stays a dialog of the window, with its own title bar there.
    keepBoxAsDialog(box);
    call.deferred = true;
    // Should the box go with its window first, the worker must not wait for it forever.
    auto gone = std::make_shared<QMetaObject::Connection>();
    *gone = QObject::connect(box, &QObject::destroyed, box, [&call] { call.complete(); });
    // Once only: the call has gone with its worker by the time the close ends a box that was
    // answered but not yet deleted.
    QObject::connect(
        box, &QMessageBox::finished, box,
        [&call, box, gone] {
            // The worker goes on (and its call with it) as soon as this completes.
            QObject::disconnect(*gone);
            call.complete();
            box->deleteLater();
            giveFocusBack();
        },
        Qt::SingleShotConnection);
    if (gWin) gWin->workerBoxes.push_back(box);
    box->show();
    box->raise();
    box->activateWindow();
}

void closeWorkerBoxes() {
    if (!gWin) return;
    for (auto& box : gWin->workerBoxes)
        if (box) box->done(QMessageBox::Ok);
    gWin->workerBoxes.clear();
}

void MainWidget::closeEvent(QCloseEvent* e) {
    if (gWin && !gWin->closing) {
        gWin->closing = true;
        // The job stops at its next step; pending calls from it return at once.
        requestStop();
        gWin->busy->end();
        closeWorkerBoxes();
        waitForWorkers(kCloseWaitMs);
    }
    e->accept();
}

// Esc cancels the running job; the controls pass it on, and with no job it does nothing.
void MainWidget::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        cancelJob();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The window keeps its one size: a maximized or full-screen state asked from outside (a
// desktop's key, a pager) is left at once. A click on the window while a job's box is up makes
// the window active behind its box: the box takes the activation back, as an owned box does on
// Windows, so that Enter answers it.
void MainWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        return;
    }
    if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this && modal->isVisible())
        QTimer::singleShot(0, modal, [modal] { modal->activateWindow(); });
}

// The first frame has gone to the compositor at the tallest height, which placed the window
// for it; from the next frame on the window has its layout's height.
void MainWidget::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (heightAfterFirstFrame <= 0) return;
    const int height = std::exchange(heightAfterFirstFrame, 0);
    QTimer::singleShot(0, this, [this, height] { setFixedSize(width(), height); });
}

int frameHeight() {
    return gWin ? gWin->frame.top() + gWin->frame.bottom() : 0;
}

}  // namespace

ControlBase* controlOf(int id) {
    return stateOf(id);
}

void runOnUi(const std::function<void()>& f) {
    if (onUiThread()) {
        f();
        return;
    }
    if (stopRequested()) return;
    UiCall call;
    call.run = [&](UiCall&) {
        if (!stopRequested()) f();
    };
    callOnUi(call);
}

void initApplication(const char* programName) {
    if (QCoreApplication::instance()) return;
    tuneAllocator();
    gApp = startToolkit(programName);
    installUiQueue();
    useProgramFonts();
}

bool loadWindow(const WindowDef& def) {
    if (gWin) return false;
    forgetChosenFolder();
    gWin = new WindowState;
    gWin->def = def;
    auto* w = new MainWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    gWin->window = w;
    gWin->busy = std::make_unique<BusyTitle>(w);
    gWin->frame = ownFrameMargins();
    w->setObjectName(QStringLiteral("mainWindow"));
    w->setWindowTitle(toQString(def.title));
    const QMargins& frame = gWin->frame;
    w->setFixedSize(def.width + frame.left() + frame.right(), def.height + frameHeight());
    addOwnTitleBar(w, TitleBarButtons::MinimizeAndClose);
    if (ownTitleBars() && def.tallestHeight > def.height) {
        w->heightAfterFirstFrame = w->height();
        w->setFixedSize(w->width(), def.tallestHeight + frameHeight());
    }
    if (def.icon && def.iconSize) {
        QPixmap pm;
        pm.loadFromData(def.icon, static_cast<uint>(def.iconSize));
        w->setWindowIcon(QIcon(pm));
    }
    gWin->controls.resize(def.controls.size() + 1);
    gWin->controls[0].widget = w;
    gWin->radios = new QButtonGroup(w);
    gWin->radios->setExclusive(true);
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        ControlState& c = gWin->controls[i + 1];
        c.def = def.controls[i];
        c.clicked = c.def.clicked;
        c.widget = makeWidget(c, w);
        if (c.def.kind == ControlKind::Radio)
            gWin->radios->addButton(static_cast<QAbstractButton*>(c.widget));
    }
    orderTabs();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(def.width / 2, def.height / 2));
    } else {
        w->move(def.left, def.top);
    }
    if (def.onCreated) def.onCreated();
    if (gWin) {
        w->show();
        // The focus frame is drawn from the start, not only once Tab has been pressed.
        w->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    return true;
}

Control mainWindow() {
    return Control(0);
}

void runMessages() {
    gApp->setQuitOnLastWindowClosed(true);
    setInsideMessageLoop(true);
    QApplication::exec();
    setInsideMessageLoop(false);
}

void closeMainWindow() {
    if (gWin && gWin->window) gWin->window->close();
}

void destroyMainWindow() {
    if (!gWin) return;
    if (!gWin->closing) {
        gWin->closing = true;
        requestStop();
        gWin->busy->end();
        closeWorkerBoxes();
        waitForWorkers(kCloseWaitMs);
    }
    if (gWin->def.onAboutToDestroy) gWin->def.onAboutToDestroy();
    delete gWin->window;
    delete gWin;
    gWin = nullptr;
}

int Control::top() const {
    return onUi([id = id_]() -> int {
        QWidget* w = widgetOf(id);
        return w ? w->y() - (id == 0 ? 0 : gWin->frame.top()) : 0;
    });
}

void Control::setTop(int top) const {
    onUi([id = id_, top] {
        QWidget* w = widgetOf(id);
        if (!w) return;
        w->move(w->x(), top + (id == 0 ? 0 : gWin->frame.top()));
        orderTabs();
    });
}

int Control::height() const {
    return onUi([id = id_]() -> int {
        QWidget* w = widgetOf(id);
        if (!w) return 0;
        if (id != 0) return w->height();
        const auto* main = static_cast<MainWidget*>(w);
        return (main->heightAfterFirstFrame > 0 ? main->heightAfterFirstFrame : w->height()) -
               frameHeight();
    });
}

void Control::setHeight(int height) const {
    onUi([id = id_, height] {
        QWidget* w = widgetOf(id);
        if (!w) return;
        if (id == 0) {
            auto* main = static_cast<MainWidget*>(w);
            if (main->heightAfterFirstFrame > 0)
                main->heightAfterFirstFrame = height + frameHeight();
            else
                w->setFixedSize(w->width(), height + frameHeight());
        } else
            w->resize(w->width(), height);
        orderTabs();
    });
}

bool Control::shown() const {
    return onUi([id = id_]() -> bool {
        QWidget* w = widgetOf(id);
        return w && (id == 0 ? w->isVisible() : !w->isHidden());
    });
}

void Control::setShown(bool shown) const {
    onUi([id = id_, shown] {
        if (QWidget* w = widgetOf(id)) w->setVisible(shown);
    });
}

bool Control::enabled() const {
    return onUi([id = id_]() -> bool {
        QWidget* w = widgetOf(id);
        return w ? w->isEnabled() : stateOf(id) != nullptr;
    });
}

void Control::setEnabled(bool enabled) const {
    onUi([id = id_, enabled] {
        if (QWidget* w = widgetOf(id)) w->setEnabled(enabled);
    });
}

Text Control::text() const {
    return onUi([id = id_]() -> Text {
        QWidget* w = widgetOf(id);
        if (!w) return Text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return fromQString(e->text());
        if (auto* l = qobject_cast<QLabel*>(w)) return fromQString(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return fromQString(b->text());
        return fromQString(w->windowTitle());
    });
}

void Control::setText(const Text& text) const {
    onUi([id = id_, &text] {
        QWidget* w = widgetOf(id);
        if (!w) return;
        const QString s = toQString(text);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(s);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(s);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(s);
        else
            w->setWindowTitle(s);
    });
}

int Control::checkState() const {
    return onUi([id = id_]() -> int {
        auto* b = qobject_cast<QAbstractButton*>(widgetOf(id));
        return b && b->isChecked() ? 1 : 0;
    });
}

void Control::setCheckState(int state) const {
    onUi([id = id_, state] {
        if (auto* b = qobject_cast<QAbstractButton*>(widgetOf(id))) b->setChecked(state == 1);
    });
}

void Control::setBackColor(int rgb) const {
    onUi([id = id_, rgb] {
        ControlState* s = stateOf(id);
        if (!s || !s->widget) return;
        s->backColor = rgb;
        applyBackColor(s->widget, rgb);
    });
}

void beginBusy(const std::atomic<std::uint64_t>& counter, Text (*title)(std::uint64_t)) {
    onUi([&counter, title] {
        if (gWin && !gWin->closing) gWin->busy->begin(counter, title);
    });
}

void endBusy() {
    onUi([] {
        if (gWin) gWin->busy->end();
    });
}

void busyRefresh() {
    if (onUiThread() && gWin && !gWin->closing) gWin->busy->refresh();
}

bool busyPointerShown() {
    return onUi([]() -> bool {
        return gWin && gWin->window->testAttribute(Qt::WA_SetCursor) &&
               gWin->window->cursor().shape() == Qt::WaitCursor;
    });
}

void Control::focus() const {
    onUi([id = id_] {
        QWidget* w = widgetOf(id);
        if (!w || !gWin) return;
        // The way Tab goes from it, to the first that can take the focus.
        for (QWidget* next = w; next;) {
            if (next->isVisibleTo(gWin->window) && next->isEnabled() &&
                next->focusPolicy() != Qt::NoFocus) {
                next->setFocus(Qt::OtherFocusReason);
                return;
            }
            next = next->nextInFocusChain();
            if (next == w || next == gWin->window) break;
        }
    });
}

bool Control::focused() const {
    return onUi([id = id_]() -> bool {
        QWidget* w = widgetOf(id);
        return w && gWin && gWin->window->focusWidget() == w;
    });
}

void pressEscape() {
    onUi([] {
        if (!gWin) return;
        QWidget* to = gWin->window->focusWidget() ? gWin->window->focusWidget() : gWin->window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QApplication::sendEvent(to, &release);
    });
}

void Control::click() const {
    onUi([id = id_] {
        if (auto* b = qobject_cast<QAbstractButton*>(widgetOf(id))) b->click();
    });
}

// A worker's box is an OK box: the program asks its question on the UI thread alone.
int showMessageBox(const Text& text, int style, const Text& title) {
    if (onUiThread()) {
        std::unique_ptr<QMessageBox> box(
            makeMessageBox(text, title, gWin ? gWin->window : nullptr, style));
        const int button = box->exec();
        box.reset();
        giveFocusBack();
        if (style != kYesNoDefaultNo) return kAnswerOk;
        return button == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    }
    if (stopRequested()) return kAnswerOk;
    UiCall call;
    call.run = [&](UiCall& c) { showWorkerBox(c, text, title); };
    callOnUi(call);
    return kAnswerOk;
}

Text runFolderBrowser(const Text& title, const Text& startFolder) {
    return onUi([&]() -> Text {
        std::unique_ptr<QFileDialog> dlg =
            makeFolderBrowser(title, startFolder, gWin ? gWin->window : nullptr);
        const bool accepted = dlg->exec() == QDialog::Accepted;
        keepDialogState(*dlg);
        giveFocusBack();
        if (!accepted || dlg->selectedFiles().isEmpty()) return Text();
        return fromQString(QDir::toNativeSeparators(dlg->selectedFiles().front()));
    });
}

bool runFileDialog(const ControlDef& def, const DialogStart& start, Text& chosen) {
    return onUi([&]() -> bool {
        std::unique_ptr<QFileDialog> dlg =
            makeResultFileDialog(def.filter, def.extension, start, gWin ? gWin->window : nullptr);
        const bool accepted = dlg->exec() == QDialog::Accepted && !dlg->selectedFiles().isEmpty();
        keepDialogState(*dlg);
        giveFocusBack();
        if (accepted) chosen = fromQString(QDir::toNativeSeparators(dlg->selectedFiles().front()));
        return accepted;
    });
}

}  // namespace runtime
