// The path fields keep what is put into them: the whole text however long, and every Unicode
// scalar value as the text a file name of it has, read on the UI thread or from a worker.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "runtime/text_codec_internal.h"
#include "tests/window/window_helpers.h"

namespace window_tests {
namespace {

QLineEdit* lineEditOf(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QString::fromUtf8(name)) return qobject_cast<QLineEdit*>(w);
    return nullptr;
}

Text gReadByWorker;
void readFolderField() {
    gReadByWorker = 目标编辑框.text();
}

using WindowFieldTest = testing_support::WindowTest;

TEST_F(WindowFieldTest, FieldKeepsItsWholeText) {
    const std::string longName(200, 'n');
    std::string deep = "/tmp";
    while (deep.size() < 40000)
        deep += "/" + longName;
    const Text cases[] = {
        gb(std::string(32767, 'a')),
        gb(std::string(32768, 'a')),
        gb(deep),
        gb(deep + "/中文目录/文件.txt"),
    };
    for (Control field : {目标编辑框, 目标编辑框1, 结果存放框}) {
        for (const Text& t : cases) {
            field.setText(t);
            EXPECT_EQ(field.text().size(), t.size());
            EXPECT_TRUE(field.text() == t);
        }
    }
    // Typed at the end of a field that holds 32,767 characters already.
    QLineEdit* edit = lineEditOf("目标编辑框");
    ASSERT_NE(edit, nullptr);
    目标编辑框.setText(gb(std::string(32767, 'a')));
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("/b"));
    EXPECT_TRUE(目标编辑框.text() == gb(std::string(32767, 'a') + "/b"));
}

// All scalar values at once. The field is hidden and shows no text meanwhile (a million glyphs
// take seconds to lay out and draw); what it holds is the same either way.
TEST_F(WindowFieldTest, EveryScalarValueComesBackFromAField) {
    std::string name;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) runtime::appendUtf8(name, cp);
    const Text all = runtime::fromUtf8(name);
    QLineEdit* edit = lineEditOf("目标编辑框");
    ASSERT_NE(edit, nullptr);
    目标编辑框.setShown(false);
    edit->setEchoMode(QLineEdit::NoEcho);
    目标编辑框.setText(all);
    EXPECT_TRUE(目标编辑框.text() == all);
    gReadByWorker.clear();
    ASSERT_TRUE(runtime::startThread(readFolderField));
    ASSERT_TRUE(waitJob());
    EXPECT_TRUE(gReadByWorker == all);
    EXPECT_TRUE(runtime::toUtf8(gReadByWorker) == name);
    目标编辑框.setText("");
    edit->setEchoMode(QLineEdit::Normal);
    目标编辑框.setShown(true);
}

}  // namespace
}  // namespace window_tests
