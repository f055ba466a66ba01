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

}  // namespace
