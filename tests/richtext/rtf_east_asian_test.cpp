// Chinese text in RTF: the properties word processors give East Asian text
// apart from Latin text (\dbch\af1\afs32\ab ...), and the code page the
// writer writes Chinese characters in.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "RtfTestUtil.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "richtext/core/RtfPlainText.h"

using namespace richtext;
using rtftest::formatAt;
using rtftest::read;

namespace {

// f0 Times New Roman (Latin), f1 宋体, f2 黑体, f3 Arial (charset 0).
const QByteArray kFonts =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
    "{\\f1\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f2\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}"
    "{\\f3\\fswiss\\fcharset0 Arial;}}\n";

struct Look {
    const char* family;
    double pt;
    bool bold, italic;
};

struct ClassCase {
    const char* name;
    const char* body;  // after the font table; the text holds `zh` and `en`
    const char* zh;    // Chinese characters to look at
    Look zhLook;
    const char* en;  // Latin characters to look at ("" for none)
    Look enLook;
};

class EastAsianProps : public ::testing::TestWithParam<ClassCase> {};

TEST_P(EastAsianProps, ChineseAndLatinTextKeepTheirOwnLook) {
    const ClassCase& c = GetParam();
    auto doc = read(kFonts + c.body + "}");
    const QString text = doc->toPlainText();
    auto check = [&](const QString& what, const Look& want) {
        const int at = int(text.indexOf(what));
        ASSERT_GE(at, 0) << qPrintable(what) << " in " << qPrintable(text);
        for (int i = at; i < at + what.size(); ++i) {
            const QTextCharFormat f = formatAt(doc.get(), i);
            SCOPED_TRACE(qPrintable(QString(text[i])));
            EXPECT_EQ(f.fontFamilies().toStringList().value(0), QString::fromUtf8(want.family));
            EXPECT_EQ(f.fontPointSize(), want.pt);
            EXPECT_EQ(f.fontWeight() >= QFont::DemiBold, want.bold);
            EXPECT_EQ(f.fontItalic(), want.italic);
        }
    };
    check(QString::fromUtf8(c.zh), c.zhLook);
    if (*c.en) check(QString::fromUtf8(c.en), c.enLook);
}

// clang-format off
const ClassCase kClassCases[] = {
    // LibreOffice: a centred heading whose Latin size and bold are for Latin
    // text, the Chinese run its own (\dbch\af \afs \ab), the space between
    // its characters going with them
    {"LibreOfficeHeading",
     "\\pard\\plain \\rtlch\\afs44\\ab \\ltrch\\hich\\af0\\loch\\qc\\f0\\fs48\\b"
     "{\\dbch\\af2\\afs32\\ab\\dbch \\u31532\\'3f\\u19977\\'3f\\u31456\\'3f \\u30495\\'3f\\u23454\\'3f}"
     "{\\hich\\af0\\loch\\fs48\\b\\f0\\loch  Chapter}\\par",
     "第三章 真实", {"黑体", 16, true, false}, " Chapter", {"Times New Roman", 24, true, false}},
    // LibreOffice: bold and italic Chinese marked only with the associated words
    {"LibreOfficeBoldRun",
     "\\pard\\plain \\ltrch\\loch\\f0\\fs24"
     "{\\loch\\cf0\\dbch\\afs24\\ab\\af1\\dbch \\u32418\\'3f\\u33394\\'3f}"
     "{\\hich\\af0\\loch\\fs24\\f0\\loch  red}\\par",
     "红色", {"宋体", 12, true, false}, " red", {"Times New Roman", 12, false, false}},
    {"LibreOfficeItalicRun",
     "\\pard\\plain {\\dbch\\afs28\\ai\\af1\\dbch \\'d0\\'b1\\'cc\\'e5}{\\loch\\f3\\fs20 ital}\\par",
     "斜体", {"宋体", 14, false, true}, "ital", {"Arial", 10, false, false}},
    // Word: Latin and East Asian fonts named per class, bold and size for both;
    // the complex-script words (\rtlch ... \ab\afs40) belong to neither
    {"WordRunFonts",
     "\\pard\\plain {\\rtlch\\fcs1 \\af0\\afs40\\ai \\ltrch\\fcs0 \\b\\f0\\fs32"
     "\\hich\\af0\\dbch\\af2\\loch\\f0 Title \\loch\\af0\\hich\\af0\\dbch\\f2 \\'b1\\'ea\\'cc\\'e2}\\par",
     "标题", {"黑体", 16, true, false}, "Title", {"Times New Roman", 16, true, false}},
    // one run holding both scripts: each character takes its own class's look
    {"MixedRun",
     "\\pard\\plain \\f3\\fs20 {\\dbch\\af1\\afs32\\ab Word \\'d6\\'d0\\'ce\\'c4 text}\\par",
     "中文", {"宋体", 16, true, false}, "Word", {"Arial", 10, false, false}},
    // what follows \dbch is Chinese even where the run's font is a Latin one:
    // its bytes are read in the code page of the East Asian font
    {"DbchBytesInEastAsianFont",
     "\\pard\\plain \\f0\\fs24 {\\dbch\\af1 \\'d6\\'d0\\'ce\\'c4}\\par",
     "中文", {"宋体", 12, false, false}, "", {}},
    // \plain ends the associated properties with the others
    {"PlainEndsThem",
     "\\pard\\plain \\f0 {\\dbch\\af2\\afs40\\ab\\ai \\plain\\f1\\fs24 \\'d6\\'d0}\\par",
     "中", {"宋体", 12, false, false}, "", {}},
    // a rich-edit document names no classes: nothing changes
    {"NoClasses",
     "\\pard\\plain \\f1\\fs28\\b \\'d6\\'d0\\'ce\\'c4 abc\\par",
     "中文", {"宋体", 14, true, false}, "abc", {"宋体", 14, true, false}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RtfReader, EastAsianProps, ::testing::ValuesIn(kClassCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writing: characters of code page 936 as its bytes, the others as \uN.

struct TextRun {
    const char* family;
    QString text;
};

std::unique_ptr<QTextDocument> docOf(const std::vector<TextRun>& runs) {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    for (const TextRun& r : runs) {
        QTextCharFormat f;
        f.setFontFamilies(QStringList{QString::fromUtf8(r.family)});
        c.insertText(r.text, f);
    }
    return doc;
}

// Text and face of every character, for comparing two documents.
QString looks(const QTextDocument* doc) {
    QString out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out += QLatin1Char('[') +
                   it.fragment().charFormat().fontFamilies().toStringList().value(0) +
                   QLatin1String("]") + it.fragment().text();
        out += QLatin1Char('\n');
    }
    return out;
}

struct RoundCase {
    const char* name;
    std::vector<TextRun> runs;
    const char* written;  // must appear in what is written ("" for nothing)
};

class CodePageRoundTrip : public ::testing::TestWithParam<RoundCase> {};

TEST_P(CodePageRoundTrip, ReadsBackWhatWasWritten) {
    const RoundCase& c = GetParam();
    auto doc = docOf(c.runs);
    const QByteArray rtf = writeRtf(doc.get());
    EXPECT_TRUE(rtf.contains(c.written)) << rtf.constData();
    // one fallback unit after every \uN, and nothing else is ever said
    EXPECT_EQ(rtf.count("\\uc"), rtf.count("\\uc1 ")) << rtf.constData();
    auto back = read(rtf);
    EXPECT_EQ(looks(back.get()), looks(doc.get()));
    EXPECT_EQ(rtfPlainText(rtf).chopped(1), doc->toPlainText());
    // and what was read is written the same again
    EXPECT_EQ(writeRtf(back.get()), rtf);
}

// clang-format off
const RoundCase kRoundCases[] = {
    {"Gbk", {{"宋体", QStringLiteral("中文，标点。「引号」…—·①Ⅻ€")}},
     "\\'d6\\'d0\\'ce\\'c4\\'a3\\'ac"},
    {"OutsideGbk",
     {{"宋体", QString::fromUtf8("表情\xF0\x9F\x98\x80 扩展B\xF0\xA0\x80\x80 한글 ™ ♻ ก")}},
     "\\u-10179?\\u-8704?"},
    {"LatinAndSymbolFonts",
     {{"Arial", QStringLiteral("café naïve ")}, {"Symbol", QStringLiteral("αβγ ")},
      {"Wingdings", QString(QChar(0xF04A))}, {"黑体", QStringLiteral("黑体字")}},
     "\\'a6\\'c1\\'a6\\'c2\\'a6\\'c3"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RtfWriter, CodePageRoundTrip, ::testing::ValuesIn(kRoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fonts of other character sets as another program wrote them: a Latin face
// (\fcharset0) and the Symbol face (\fcharset2) keep their text through
// reading, writing and reading again.
TEST(RtfWriter, TextOfOtherCharacterSetsSurvivesWritingAgain) {
    auto doc = read(
        "{\\rtf1\\ansi\\ansicpg936\\deff1{\\fonttbl{\\f1\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}{\\f3\\fswiss\\fcharset0 Arial;}"
        "{\\f4\\fnil\\fcharset2 Symbol;}}\n"
        "\\pard\\plain {\\f3 caf\\u233\\'e9 na\\u239?ve}{\\f4 \\'61\\'62}{\\f1 \\'d6\\'d0}\\par}");
    const QString text = doc->toPlainText();
    ASSERT_TRUE(text.startsWith(QStringLiteral("café naïveαβ中"))) << qPrintable(text);
    auto back = read(writeRtf(doc.get()));
    EXPECT_EQ(looks(back.get()), looks(doc.get()));
}

// Bodies stored before (\uN in front of the bytes) and after read alike.
TEST(RtfReader, UnicodeFormAndCodePageFormReadAlike) {
    const QByteArray head =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}\\viewkind4\\uc1 \\pard {\\f0\\fs24 ";
    auto former = read(head +
                       "\\uc2 \\u20013\\'d6\\'d0\\u25991\\'ce\\'c4\\uc1 \\u8364\\'80"
                       "\\u3585?\\uc2 \\u23383\\'d7\\'d6}\\par}");
    auto now = read(head + "\\'d6\\'d0\\'ce\\'c4\\'80\\u3585?\\'d7\\'d6}\\par}");
    EXPECT_EQ(now->toPlainText(), QStringLiteral("中文€ก字"));
    EXPECT_EQ(looks(former.get()), looks(now.get()));
}

// A Chinese paragraph costs what its GBK bytes escaped cost (\'xx\'xx, 8
// bytes a character), not twice that with \uN in front.
TEST(RtfWriter, ChineseTextIsWrittenInItsCodePageBytes) {
    QString text;
    for (int i = 0; i < 1000; ++i) text += QChar(0x4E00 + (i * 37) % 0x5000);
    auto doc = docOf({{"宋体", text}});
    const QByteArray rtf = writeRtf(doc.get());
    EXPECT_LE(rtf.size(), 8 * text.size() + 200) << rtf.left(400).constData();
    EXPECT_EQ(rtf.count("\\u"), rtf.count("\\uc1 ")) << "every one of them is in GBK";
    EXPECT_EQ(read(rtf)->toPlainText(), text);
}

}  // namespace
