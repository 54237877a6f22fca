/*
 * Looks up the live main window and its controls by object name and gathers the texts a dialog
 * shows. widgetOf goes through activeMainWindow, so a lookup also activates the window and may
 * wait for that. visibleTexts strips mnemonics from what it collects, so that the S of "(&S)" does
 * not count as Latin in hasLatinLetter.
 */
#include "tests/desktop/desktop_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "tests/window/window_helpers.h"

namespace desktop_tests {

using namespace engine;
using namespace ui;

QWidget* activeMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QStringLiteral("mainWindow")) continue;
        w->activateWindow();
        // A window that does not become active in time counts as none, so callers check for null.
        if (!QTest::qWaitForWindowActive(w)) return nullptr;
        return w;
    }
    return nullptr;
}

QWidget* widgetOf(Control c) {
    QWidget* main = activeMainWindow();
    return main ? main->findChild<QWidget*>(QString::fromStdString(window_tests::nameOf(c)))
                : nullptr;
}

std::string focusName() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : std::string();
}

namespace {

QString plain(QString s) {
    // The bracketed form is tried first and goes whole: "保存(&S)" gives "保存", where dropping the &
    // alone would leave "(S)". "&Save" gives "Save", and a trailing & stays.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&(?=.)"));
    return s.remove(mnemonic).trimmed();
}

}  // namespace

std::vector<QString> visibleTexts(QWidget* dialog) {
    std::vector<QString> out;
    auto add = [&out](const QString& s) {
        if (!plain(s).isEmpty()) out.push_back(plain(s));
    };
    add(dialog->windowTitle());
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(dialog)) continue;
        add(b->text());
        add(b->toolTip());
    }
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->isVisibleTo(dialog)) add(l->text());
    for (QHeaderView* h : dialog->findChildren<QHeaderView*>()) {
        if (!h->isVisibleTo(dialog) || !h->model()) continue;
        for (int i = 0; i < h->count(); ++i)
            if (!h->isSectionHidden(i)) add(h->model()->headerData(i, h->orientation()).toString());
    }
    return out;
}

bool hasLatinLetter(const QString& s) {
    for (QChar c : s)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return true;
    return false;
}

}  // namespace desktop_tests
