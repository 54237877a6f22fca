/*
 * Gives a window a title bar drawn by the program itself when the toolkit runs on Wayland, and
 * leaves it untouched on other platforms. The bar is a child widget laid over the window's top
 * edge, and it filters the window's events to follow its width, title, icon and activation. The
 * window's layout has to keep clear of the bar and the frame line by using the margins given here.
 * Painting, hovering and clicking share one button geometry, so what is drawn is also what reacts.
 */
#include "runtime/posix/title_bar_qt.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace runtime {
namespace {

constexpr int kBarHeight = 28;
constexpr int kLine = 1;
constexpr int kButtonWidth = 34;
constexpr int kIconSize = 16;
constexpr int kPad = 7;
constexpr int kTitlePixels = 13;

const QColor kBarActive(0xdd, 0xe1, 0xe7);
const QColor kBarInactive(0xee, 0xef, 0xf1);
const QColor kTextActive(0x20, 0x24, 0x2a);
const QColor kTextInactive(0x80, 0x84, 0x8a);
const QColor kFrameLine(0x8a, 0x90, 0x99);
const QColor kHover(0xc4, 0xc9, 0xd1);
const QColor kCloseHover(0xd7, 0x26, 0x2e);

class TitleBar : public QWidget {
public:
    // The window must be a top-level one: the filter compares the watched object with window(), so
    // a nested widget would never match and the bar would not follow its width.
    TitleBar(QWidget* window, TitleBarButtons buttons, std::function<void()> onClose)
        : QWidget(window), buttons_(buttons), onClose_(std::move(onClose)) {
        setObjectName(QStringLiteral("ownTitleBar"));
        // Without tracking, moves arrive only while a mouse button is held, and nothing would
        // light up on hover.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, window->width(), kBarHeight);
        window->installEventFilter(this);
    }

protected:
    // Returns false throughout, so the window still handles every event itself.
    bool eventFilter(QObject* watched, QEvent* e) override {
        QWidget* w = window();
        if (watched != w) return false;
        switch (e->type()) {
            case QEvent::Resize:
                // The bar is placed by hand, not by a layout, so each resize must stretch it and
                // lift it above its siblings again.
                setGeometry(0, 0, w->width(), kBarHeight);
                raise();
                break;
            case QEvent::WindowTitleChange:
            case QEvent::WindowIconChange:
            case QEvent::ActivationChange:
                // Drawn now, not at the next paint of the content: a count in the title changes
                // while the rest of the window stays as it is.
                if (isVisible())
                    repaint();
                else
                    update();
                break;
            // Runs before the window's own paint handler. The bar covers the top of this frame and
            // therefore draws its own piece of it.
            case QEvent::Paint: {
                QPainter p(w);
                p.setPen(kFrameLine);
                p.drawRect(w->rect().adjusted(0, 0, -1, -1));
                break;
            }
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool active = window()->isActiveWindow();
        p.fillRect(rect(), active ? kBarActive : kBarInactive);
        p.setPen(kFrameLine);
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);

        int left = kPad;
        const QIcon icon = window()->windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, QRect(left, (kBarHeight - kIconSize) / 2, kIconSize, kIconSize));
            left += kIconSize + kPad;
        }
        // In a window 400 wide with two buttons and an icon, the title runs from 30 to 324.
        const int right = firstButtonLeft() - kPad;
        QFont font = p.font();
        font.setPixelSize(kTitlePixels);
        p.setFont(font);
        p.setPen(active ? kTextActive : kTextInactive);
        const QString title =
            QFontMetrics(font).elidedText(window()->windowTitle(), Qt::ElideRight, right - left);
        p.drawText(QRect(left, 0, right - left, kBarHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   title);

        const QColor ink = active ? kTextActive : kTextInactive;
        // Close: a cross.
        const QRect close = buttonRect(0);
        // Starts one pixel down so the frame line at the top stays visible.
        if (hovered_ == 0) p.fillRect(close.adjusted(0, 1, -1, 0), kCloseHover);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(hovered_ == 0 ? QColor(Qt::white) : ink, 1.6);
        p.setPen(pen);
        const QPointF c = QRectF(close).center();
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
        if (buttons_ == TitleBarButtons::MinimizeAndClose) {
            const QRect minimize = buttonRect(1);
            p.setRenderHint(QPainter::Antialiasing, false);
            if (hovered_ == 1) p.fillRect(minimize.adjusted(0, 1, 0, 0), kHover);
            p.setPen(QPen(ink, 1));
            const QPoint m = minimize.center();
            p.drawLine(m + QPoint(-5, 4), m + QPoint(5, 4));
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // A press outside the buttons gives -1 and hands the drag to the window system.
        pressed_ = buttonAt(e->position().toPoint());
        if (pressed_ < 0 && window()->windowHandle()) window()->windowHandle()->startSystemMove();
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const int at = buttonAt(e->position().toPoint());
        // Cleared before acting. A button fires only when press and release hit the same one, so
        // sliding off cancels.
        const int was = std::exchange(pressed_, -1);
        if (at < 0 || at != was) return;
        if (at == 0) {
            // A given callback replaces the window's close() entirely.
            if (onClose_)
                onClose_();
            else
                window()->close();
        } else {
            window()->showMinimized();
        }
    }

    // No maximize: a double click on the bar does nothing, as the window keeps its size.
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }

    void mouseMoveEvent(QMouseEvent* e) override { setHovered(buttonAt(e->position().toPoint())); }
    void leaveEvent(QEvent*) override { setHovered(-1); }

private:
    int buttonCount() const { return buttons_ == TitleBarButtons::MinimizeAndClose ? 2 : 1; }
    // Button 0 is close, at the right end; 1 is minimize, left of it.
    QRect buttonRect(int n) const {
        // At width 400, close covers x 365 to 398 and minimize 331 to 364; column 399 is left to
        // the frame line.
        return QRect(width() - kLine - kButtonWidth * (n + 1), 0, kButtonWidth, kBarHeight);
    }
    int firstButtonLeft() const { return buttonRect(buttonCount() - 1).left(); }
    // Counts only the buttons shown, so on a close-only bar the minimize place drags the window.
    int buttonAt(QPoint at) const {
        for (int n = 0; n < buttonCount(); ++n)
            if (buttonRect(n).contains(at)) return n;
        return -1;
    }
    void setHovered(int n) {
        // Moves within one button cause no repaint.
        if (n == hovered_) return;
        hovered_ = n;
        update();
    }

    TitleBarButtons buttons_;
    std::function<void()> onClose_;
    int hovered_ = -1;
    int pressed_ = -1;
};

}  // namespace

bool ownTitleBars() {
    // The prefix also matches variants such as "wayland-egl". The name is known only once the
    // application object exists.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QMargins ownFrameMargins() {
    return ownTitleBars() ? QMargins(kLine, kBarHeight, kLine, kLine) : QMargins();
}

void addOwnTitleBar(QWidget* window, TitleBarButtons buttons, std::function<void()> onClose) {
    if (!ownTitleBars() || !window) return;
    // Changing this flag hides a visible window, so call this before showing it.
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    auto* bar = new TitleBar(window, buttons, std::move(onClose));
    bar->raise();
}

}  // namespace runtime
