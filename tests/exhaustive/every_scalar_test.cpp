// Every Unicode scalar value through every conversion of the runtime: as a file name (UTF-8 to
// the program's text and back), as a control text (Qt's strings, which the fields, dialogs
// and message boxes use, both ways) and through a real field of the window, read on the UI
// thread and from a worker. All of them, each once, in one text per conversion.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>

#include "runtime/posix/qt_text.h"
#include "runtime/text/text.h"
#include "runtime/text/text_codec_internal.h"
#include "tests/window/window_helpers.h"

using namespace engine;
using namespace ui;

namespace {

using runtime::Text;

bool isScalar(char32_t cp) {
    return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF);
}

// Every scalar value in UTF-8, in order.
const std::string& everyName() {
    static const std::string name = [] {
        std::string s;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
            if (isScalar(cp)) runtime::appendUtf8(s, cp);
        return s;
    }();
    return name;
}

// The name comes back byte for byte, and its text holds exactly those characters in order
// (U+10FF00..U+10FFFF: their bytes, escaped).
TEST(EveryScalar, RoundTripsThroughAName) {
    std::u32string want;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (!isScalar(cp)) continue;
        if (cp < runtime::kEscapeBase) {
            want += cp;
            continue;
        }
        std::string bytes;
        runtime::appendUtf8(bytes, cp);
        for (unsigned char b : bytes)
            want += runtime::kEscapeBase + b;
    }
    const Text text = runtime::fromUtf8(everyName());
    EXPECT_TRUE(runtime::toUtf8(text) == everyName());
    const std::u32string got = runtime::codePointsOfGb(text);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(static_cast<unsigned>(got[i]), static_cast<unsigned>(want[i])) << "at " << i;
}

// A control's text is that of the file name with the same characters, and shows as those
// characters again.
TEST(EveryScalar, IsInAControlWhatItIsInAName) {
    QString typed;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (!isScalar(cp)) continue;
        if (QChar::requiresSurrogates(cp)) {
            typed += QChar(QChar::highSurrogate(cp));
            typed += QChar(QChar::lowSurrogate(cp));
        } else {
            typed += QChar(static_cast<char16_t>(cp));
        }
    }
    const Text text = runtime::fromQString(typed);
    EXPECT_TRUE(text == runtime::fromUtf8(everyName()));
    const QString shown = runtime::toQString(text);
    ASSERT_EQ(shown.size(), typed.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i].unicode(), typed[i].unicode()) << "at " << i;
}

Text gReadByWorker;
void readFolderField() {
    gReadByWorker = 目标编辑框.text();
}

using EveryScalarWindow = testing_support::WindowTest;

// The field is hidden and shows no text meanwhile (a million glyphs take seconds to lay out
// and draw); what it holds is the same either way.
TEST_F(EveryScalarWindow, ComesBackFromAField) {
    const Text all = runtime::fromUtf8(everyName());
    QLineEdit* edit = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("目标编辑框")) edit = qobject_cast<QLineEdit*>(w);
    ASSERT_NE(edit, nullptr);
    目标编辑框.setShown(false);
    edit->setEchoMode(QLineEdit::NoEcho);
    目标编辑框.setText(all);
    EXPECT_TRUE(目标编辑框.text() == all);
    gReadByWorker.clear();
    ASSERT_TRUE(runtime::startThread(readFolderField));
    ASSERT_TRUE(waitJob());
    EXPECT_TRUE(gReadByWorker == all);
    目标编辑框.setText("");
    edit->setEchoMode(QLineEdit::Normal);
    目标编辑框.setShown(true);
}

}  // namespace
