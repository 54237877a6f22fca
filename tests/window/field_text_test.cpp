// The path fields keep the whole text put into them, however long (every Unicode scalar value
// through a field: tests/exhaustive).
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "tests/window/window_helpers.h"

namespace window_tests {

using namespace engine;
using namespace ui;

namespace {

QLineEdit* lineEditOf(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QString::fromUtf8(name)) return qobject_cast<QLineEdit*>(w);
    return nullptr;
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

}  // namespace
}  // namespace window_tests
