// The text-only pass the full-text index uses, against the document the
// reader builds: over the fuzz corpus and its regressions both give the same
// letters and digits, except what the reader keeps but nobody sees (hidden
// text) and what it generates (list numbers).

#include <gtest/gtest.h>

#include <QFile>

#include "richtext/Rtf.h"
#include "richtext/core/RtfPlainText.h"

namespace {

QString lettersOf(const QString& s) {
    QString out;
    for (QChar c : s)
        if (c.isLetterOrNumber()) out += c;
    return out;
}

QByteArray sourceFile(const char* path) {
    QFile f(QStringLiteral(YUNJAN_SOURCE_DIR "/") + QString::fromLatin1(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

}  // namespace

TEST(RtfPlainText, GivesTheLettersOfTheReadersDocument) {
    struct Case {
        const char* file;
        const char* onlyInDocument;  // removed from the document's letters
    };
    const Case cases[] = {
        {"fuzz/corpus/lists_later_writers.rtf", "1"},  // a generated list number
        {"fuzz/corpus/pictures.rtf", ""},
        {"fuzz/corpus/richedit_cn.rtf", "hidden"},  // \v text
        {"fuzz/corpus/unicode_uc2.rtf", ""},        // \ucN, surrogates, Big5, \upr
        {"fuzz/corpus/word_fields.rtf", ""},        // fonts by \dbch, fields, tables
        {"fuzz/regressions/rtf/bad_hex_and_codepage.rtf", ""},
        {"fuzz/regressions/rtf/bin_past_end.rtf", ""},
        {"fuzz/regressions/rtf/deep_nesting.rtf", ""},
        {"fuzz/regressions/rtf/unbalanced.rtf", ""},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = sourceFile(c.file);
        QString expected = lettersOf(richtext::rtfToPlainText(rtf));
        expected.remove(QString::fromUtf8(c.onlyInDocument));
        EXPECT_EQ(lettersOf(richtext::rtfPlainText(rtf)).toStdString(), expected.toStdString())
            << c.file;
    }
}

// Bytes in a font's character set read as the same letters in both passes,
// whatever the document's code page (search finds what the viewer shows).
TEST(RtfPlainText, ReadsFontCharsetsAsTheReaderDoes) {
    const char* const docs[] = {
        // A Chinese document whose font claims the ANSI set: its bytes are GBK.
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'c4\\'e3\\'ba\\'c3}",
        // The OEM set (code page 850).
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset255 Terminal;}}\\f0 caf\\'82}",
        // Central European beside GBK.
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset238 Arial CE;}{\\f1\\fcharset134 "
        "SimSun;}}\\f0 \\'b9\\f1 \\'d6\\'d0}",
    };
    for (const char* doc : docs) {
        const QByteArray rtf(doc);
        EXPECT_EQ(lettersOf(richtext::rtfPlainText(rtf)).toStdString(),
                  lettersOf(richtext::rtfToPlainText(rtf)).toStdString())
            << doc;
    }
}

TEST(RtfPlainText, BreaksParagraphsCellsAndTabs) {
    const QByteArray rtf(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 a\\par b\\tab c\\line d"
        "\\trowd\\cellx100\\cellx200\\intbl e\\cell f\\cell\\row g\\{\\}\\\\}");
    EXPECT_EQ(richtext::rtfPlainText(rtf), "a\nb\tc\nd\ne\tf\t\ng{}\\");
}
