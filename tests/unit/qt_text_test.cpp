// Texts of the toolkit's controls: what is typed or picked in a field is the text that a file
// name of the same characters has (every scalar value: tests/exhaustive); names that are not
// UTF-8 survive a field too.
#include <gtest/gtest.h>

#include <QString>

#include "runtime/posix/qt_text.h"
#include "runtime/text/text.h"
#include "runtime/text/text_codec_internal.h"

namespace {

using runtime::fromQString;
using runtime::fromUtf8;
using runtime::toQString;
using runtime::toUtf8;

QString qstringOf(char32_t cp) {
    if (!QChar::requiresSurrogates(cp)) return QString(QChar(static_cast<char16_t>(cp)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}

// A character of the escape range typed in a field names that character, never the byte its
// escape stands for.
TEST(QtText, EscapeRangeTypedInAFieldIsEscapedAsInNames) {
    const char32_t cps[] = {0x10FF00, 0x10FF2F, 0x10FF41, 0x10FFFF};
    for (char32_t cp : cps) {
        std::string name;
        runtime::appendUtf8(name, cp);
        EXPECT_EQ(toUtf8(fromQString(qstringOf(cp))), name)
            << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(QtText, NamesThatAreNotUtf8SurviveAField) {
    const std::string names[] = {
        "\xFF\xFE invalid",
        "half \xE4\xB8",
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x8F\xBC\x80 escape range",
        "mixed \xB0\xA1 中 \x80",
        "\xE4\xB8\xAD\xFF",
    };
    for (const std::string& name : names) {
        const runtime::Text text = fromUtf8(name);
        EXPECT_EQ(fromQString(toQString(text)), text) << name;
    }
    // Unpaired surrogates are no name's characters; a field that holds one still gives a
    // text that comes back as the same text.
    const QString odd[] = {QString(QChar(0xD800)), QString(QChar(0xDC41)) + QStringLiteral("a"),
                           QString(QChar(0xDBFF)) + QString(QChar(0xD800))};
    for (const QString& s : odd) {
        const runtime::Text text = fromQString(s);
        EXPECT_EQ(fromQString(toQString(text)), text);
    }
}

}  // namespace
