// Qt's standard texts in the window's language, and message boxes that show their whole title.
#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#include "runtime/posix/dialogs_qt.h"
#include "tests/support/test_support.h"
#include "ui/texts.h"

namespace desktop_tests {

using namespace ui;

namespace {

using runtime::Text;

TEST(QtDialogs, StandardButtonsAreChineseWhateverTheLocale) {
    // The tests run with LANG unset or C; the texts come from Qt's own Chinese catalogue.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

// Window managers draw the title bold at 10 to 11 points (about 15 px), beside an icon and up
// to three buttons of about 24 px.
int titleBarNeeds(const QString& title) {
    QFont f = QApplication::font();
    f.setPixelSize(15);
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(title) + 4 * 24;
}

TEST(MessageBoxes, AtLeastAsWideAsTheirTitle) {
    const Texts& t = texts();
    struct Case {
        const char* what;
        Text text, title;
    };
    const Case cases[] = {
        {"snapshot done", t.doneDots, t.titleCompare},
        {"comparison done", t.done, t.titleFolder},
        {"empty field", t.emptyField, t.titleCompare},
        {"about", t.aboutText, t.aboutTitle},
        {"one letter", "x", t.windowTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QMessageBox> box(runtime::makeMessageBox(c.text, c.title, nullptr));
        box->show();
        QApplication::processEvents();
        const QString title = QString::fromStdString(runtime::toUtf8(c.title));
        EXPECT_EQ(box->windowTitle(), title);
        EXPECT_GE(box->width(), titleBarNeeds(title));
        // The strut widens the box without making it taller than its text needs.
        EXPECT_LT(box->height(), 400);
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    }
}

}  // namespace
}  // namespace desktop_tests
