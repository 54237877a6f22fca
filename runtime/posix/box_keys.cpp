#include "runtime/posix/box_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace runtime {
namespace {

bool isAnswerKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
           key == Qt::Key_Select || key == Qt::Key_Escape;
}

class AnswerKeys : public QObject {
public:
    explicit AnswerKeys(QMessageBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, e);
        const auto* k = static_cast<QKeyEvent*>(e);
        if (!isAnswerKey(k->key())) return QObject::eventFilter(watched, e);
        // A repeat says the key was held, perhaps since before the box was there.
        if (k->isAutoRepeat()) return true;
        const auto it = std::find(down_.begin(), down_.end(), k->key());
        if (e->type() == QEvent::KeyPress) {
            if (it == down_.end()) down_.push_back(k->key());
            return true;
        }
        if (it == down_.end()) return true;  // it went down before the box was shown
        down_.erase(it);
        if (QAbstractButton* b = answerOf(k->key())) b->click();
        return true;
    }

    // An OK box answers OK to every key. A question answers 否 to Esc, and to the other keys
    // with the button that has the focus (Tab moves it), else the default one.
    QAbstractButton* answerOf(int key) const {
        if (QAbstractButton* ok = box_->button(QMessageBox::Ok)) return ok;
        if (key == Qt::Key_Escape) return box_->escapeButton();
        const QList<QAbstractButton*> buttons = box_->buttons();
        for (QAbstractButton* b : buttons)
            if (b->hasFocus()) return b;
        return box_->defaultButton();
    }

private:
    QMessageBox* box_;
    std::vector<int> down_;  // answer keys that went down while the box was shown
};

}  // namespace

void answerOnlyKeysPressedWhileShown(QMessageBox* box) {
    // Keys go to the box's focus widget first, then up to the box: each of them is watched.
    auto* keys = new AnswerKeys(box);
    box->installEventFilter(keys);
    for (QWidget* child : box->findChildren<QWidget*>())
        child->installEventFilter(keys);
}

}  // namespace runtime
