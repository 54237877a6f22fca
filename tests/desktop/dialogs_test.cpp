// Qt's own folder browser and file dialog in the window's language.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

#include "runtime/posix/dialogs_qt.h"
#include "tests/desktop/desktop_helpers.h"
#include "tests/support/test_support.h"
#include "ui/texts.h"

namespace desktop_tests {
namespace {

using runtime::Text;
using testing_support::gb;

std::vector<QString> buttonCaptions(QWidget* dialog) {
    std::vector<QString> out;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            out.push_back(b->text());
    return out;
}

bool contains(const std::vector<QString>& texts, const QString& part) {
    for (const QString& t : texts)
        if (t.contains(part)) return true;
    return false;
}

void expectAllChinese(QWidget* dialog) {
    dialog->show();
    QApplication::processEvents();
    const std::vector<QString> shown = visibleTexts(dialog);
    EXPECT_GT(shown.size(), 5u);
    for (const QString& s : shown)
        EXPECT_FALSE(hasLatinLetter(s)) << "untranslated: " << s.toStdString();
    dialog->hide();
}

TEST(QtDialogs, FolderBrowserSpeaksChinese) {
    testing_support::TempDir start;
    std::unique_ptr<QFileDialog> dlg =
        runtime::makeFolderBrowser(texts().browseFolderTitle, gb(start.path().string()), nullptr);
    const std::vector<QString> buttons = buttonCaptions(dlg.get());
    EXPECT_TRUE(contains(buttons, QStringLiteral("选择"))) << buttons.size();
    EXPECT_TRUE(contains(buttons, QStringLiteral("取消")));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("请选择要一个文件夹"));
    expectAllChinese(dlg.get());
}

TEST(QtDialogs, ResultFileDialogSpeaksChinese) {
    testing_support::TempDir start;
    std::unique_ptr<QFileDialog> dlg = runtime::makeResultFileDialog(
        texts().filter, gb(".ini"), {gb(start.path().string()), gb("result.txt")}, nullptr);
    const std::vector<QString> buttons = buttonCaptions(dlg.get());
    EXPECT_TRUE(contains(buttons, QStringLiteral("保存")));
    EXPECT_TRUE(contains(buttons, QStringLiteral("取消")));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("另存为"));
    expectAllChinese(dlg.get());
}

}  // namespace
}  // namespace desktop_tests
