// The RTF writer: header, text encoding, and round trips of every format
// through writer and reader.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <functional>
#include <vector>

#include "RtfTestUtil.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "richtext/core/RtfPlainText.h"

using namespace richtext;
using rtftest::find;
using rtftest::formatAt;
using rtftest::read;

namespace {

QByteArray writeText(const QString& text) {
    QTextDocument doc;
    QTextCursor(&doc).insertText(text);
    return writeRtf(&doc);
}

// The document's default font becomes font 0 and the face used by the one run becomes font 1, and
// both are declared with charset 134. A face name outside ASCII is written as escaped code page
// 936 bytes, the same way body text is. With no coloured run, the colour table is left out
// entirely.
TEST(RtfWriter, RichEditStyleHeaderWithChineseFontNames) {
    QTextDocument doc;
    // The 9-point default sets font 0; its name is not ASCII, so its font-table entry must carry
    // escaped bytes rather than raw characters.
    doc.setDefaultFont(QFont(QStringLiteral("宋体"), 9));
    QTextCursor c(&doc);
    QTextCharFormat arial;
    arial.setFontFamilies(QStringList{QStringLiteral("Arial")});
    c.insertText(QStringLiteral("x"), arial);
    const QByteArray rtf = writeRtf(&doc);
    // The header is expected to declare code page 936 and font 0 as the default before any table
    // or text.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"));
    EXPECT_TRUE(rtf.contains("{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("{\\f1\\fnil\\fcharset134 Arial;}"));
    EXPECT_FALSE(rtf.contains("\\colortbl")) << "no colours used";
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
}

// One encoding case: the text typed into a one-block document and a fragment that must appear
// verbatim in the writer's output; name only labels failure messages.
struct EncodeCase {
    const char* name;
    QString text;
    QByteArray expected;  // must appear in the output
};

class WriterEncoding : public ::testing::TestWithParam<EncodeCase> {};

// Each case is checked four ways: the fragment appears, every byte is 7-bit, rtfToPlainText gives
// the typed text back, and the index pass gives the adjusted text.
TEST_P(WriterEncoding, WritesAndReadsBack) {
    const EncodeCase& c = GetParam();
    // writeText builds a one-block document with the default character format, so only the
    // encoding of the characters varies between cases.
    const QByteArray rtf = writeText(c.text);
    EXPECT_TRUE(rtf.contains(c.expected)) << c.name << "\n" << rtf.constData();
    for (char ch : rtf) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "RTF is 7-bit";
    EXPECT_EQ(rtfToPlainText(rtf), c.text) << c.name;
    // the index's text pass reads the same characters (it drops optional
    // hyphens and indexes a non-breaking one as '-')
    QString indexed = c.text;
    indexed.remove(QChar(0x00AD)).replace(QChar(0x2011), QLatin1Char('-'));
    // chopped(1) drops the one character the index pass gives beyond the text, so the rest must
    // equal the adjusted text exactly.
    EXPECT_EQ(rtfPlainText(rtf).chopped(1), indexed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterEncoding,
    ::testing::Values(EncodeCase{"ascii_as_is", QStringLiteral("Hello, world"), "Hello, world"},
                      EncodeCase{"escapes", QStringLiteral("a\\b{c}d"), "a\\\\b\\{c\\}d"},
                      // characters of code page 936 as its bytes only, no \\uN before them
                      EncodeCase{"gbk_as_bytes_only", QStringLiteral("中文"),
                                 " \\'d6\\'d0\\'ce\\'c4}"},
                      EncodeCase{"single_byte_gbk", QStringLiteral("中€"), " \\'d6\\'d0\\'80}"},
                      EncodeCase{"not_in_gbk", QStringLiteral("ก"), "\\u3585?"},
                      EncodeCase{"emoji_as_surrogate_pair",
                                 QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                   "b"),
                                 "\\u-10179?\\u-8704?"},
                      EncodeCase{"mixed", QString::fromUtf8("中\xF0\x9F\x98\x80文ก"),
                                 "\\'d6\\'d0\\u-10179?\\u-8704?\\'ce\\'c4\\u3585?}"},
                      EncodeCase{"tab_and_specials", QStringLiteral("a\tb\u00A0c\u00ADd\u2011e"),
                                 "a\\tab b\\~c\\-d\\_e"},
                      EncodeCase{"paragraphs", QStringLiteral("一\n二\n\n三"), "\\par"}));

// Character formats survive writer and reader.
struct CharCase {
    // Label of the case; it is also written into the document as "[name]" so the read-back copy
    // can be found by its text.
    const char* name;
    // Applies the one property under test to an empty format.
    std::function<void(QTextCharFormat&)> set;
    // True when a format read back carries that property; it must be false for unformatted text as
    // well.
    std::function<bool(const QTextCharFormat&)> check;
};

// Every property is set on its own bracketed run, separated by unformatted spaces, after a leading
// "plain " run. The document is then written and read back. Each run is found by its label and
// checked, together with a check that the property did not spread into the leading text.
TEST(RtfWriter, CharacterFormatsRoundTrip) {
    const std::vector<CharCase> cases = {
        {"bold", [](auto& f) { f.setFontWeight(QFont::Bold); },
         [](auto& f) { return f.fontWeight() == QFont::Bold; }},
        {"italic", [](auto& f) { f.setFontItalic(true); }, [](auto& f) { return f.fontItalic(); }},
        {"underline", [](auto& f) { f.setFontUnderline(true); },
         [](auto& f) { return f.fontUnderline(); }},
        {"strike", [](auto& f) { f.setFontStrikeOut(true); },
         [](auto& f) { return f.fontStrikeOut(); }},
        {"sub", [](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); },
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {"super", [](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); },
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {"size", [](auto& f) { f.setFontPointSize(21.5); },
         [](auto& f) { return f.fontPointSize() == 21.5; }},
        {"face", [](auto& f) { f.setFontFamilies(QStringList{QStringLiteral("黑体")}); },
         [](auto& f) {
             // fontFamilies() returns a QVariant, so the first family is taken from its string
             // list; value(0) gives an empty string when no family is set, and the case fails
             // without indexing past the end.
             return f.fontFamilies().toStringList().value(0) == QStringLiteral("黑体");
         }},
        {"colour", [](auto& f) { f.setForeground(QColor(10, 20, 30)); },
         [](auto& f) { return trueTextColor(f) == QColor(10, 20, 30); }},
        {"background", [](auto& f) { f.setBackground(QColor(255, 255, 0)); },
         [](auto& f) { return f.background().color() == QColor(255, 255, 0); }},
        {"protected", [](auto& f) { f.setProperty(PropProtected, true); },
         [](auto& f) { return f.boolProperty(PropProtected); }},
        {"hidden_keeps_colour",
         [](auto& f) {
             // The colour is set before the hidden flag, so the case shows that hiding keeps the
             // colour: the check wants green from trueTextColor while the visible foreground has
             // alpha 0.
             f.setForeground(QColor(0, 128, 0));
             setDisplayFlag(f, PropHidden, true);
         },
         [](auto& f) {
             return f.boolProperty(PropHidden) && trueTextColor(f) == QColor(0, 128, 0) &&
                    f.foreground().color().alpha() == 0;
         }},
        {"disabled", [](auto& f) { setDisplayFlag(f, PropDisabled, true); },
         [](auto& f) { return f.boolProperty(PropDisabled) && !trueTextColor(f).isValid(); }},
        {"link",
         [](auto& f) {
             f.setAnchor(true);
             // The href holds a quote, an ampersand and a backslash, all of which must come back
             // unchanged through the writer's quoting and the reader's unescaping.
             f.setAnchorHref(QStringLiteral("https://example.com/?q=\"x\"&y=\\z"));
         },
         [](auto& f) {
             return f.isAnchor() &&
                    f.anchorHref() == QStringLiteral("https://example.com/?q=\"x\"&y=\\z");
         }},
        {"other_field", [](auto& f) { f.setProperty(PropFieldInst, QStringLiteral("PAGE")); },
         [](auto& f) { return f.stringProperty(PropFieldInst) == QStringLiteral("PAGE"); }},
    };
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("plain "));
    for (const CharCase& cc : cases) {
        QTextCharFormat f;
        cc.set(f);
        // The label is inserted with the case's format; arg fills %1 with the name, so "bold"
        // becomes "[bold]".
        c.insertText(QStringLiteral("[%1]").arg(QLatin1String(cc.name)), f);
        // An explicitly empty format closes the run, so the next label does not inherit this
        // case's property and the separating space carries none.
        c.insertText(QStringLiteral(" "), QTextCharFormat());
    }
    const QByteArray rtf = writeRtf(&doc);
    auto back = read(rtf);
    // The plain text must match first; if any characters changed, the position lookups below would
    // point at the wrong runs.
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
    for (const CharCase& cc : cases) {
        // find gives the label's position, or a negative value when it is absent; the ASSERT then
        // stops this case.
        const int at = find(back.get(), QStringLiteral("[%1]").arg(QLatin1String(cc.name)));
        ASSERT_GE(at, 0) << cc.name;
        // at + 1 points inside the bracketed label, clear of the boundary with the unformatted
        // space before it.
        EXPECT_TRUE(cc.check(formatAt(back.get(), at + 1))) << cc.name << "\n" << rtf.constData();
        // Position 0 lies in "plain ", which was inserted with no format, so any property seen
        // there has leaked.
        EXPECT_FALSE(cc.check(formatAt(back.get(), 0))) << cc.name << " leaked into plain text";
    }
    // the writer is stable: a second trip writes the same bytes
    EXPECT_EQ(writeRtf(back.get()), rtf);
}

// One document holds a centred paragraph, a justified paragraph with indents, spacing and a
// minimum line height, two bullet items of one list and a plain closing paragraph. It goes through
// one write and read, and the lengths are compared in twips after conversion.
TEST(RtfWriter, ParagraphFormatsAndBulletsRoundTrip) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centre);
    c.insertText(QStringLiteral("居中"));
    QTextBlockFormat indents;
    // ParaTwips{720, 360, -360} is read back below as li 720, ri 360 and fi -360: a first line
    // starting 360 twips left of the 720-twip left indent.
    setParaIndents(indents, ParaTwips{720, 360, -360}, false);
    indents.setTopMargin(twipsToPx(240));
    indents.setBottomMargin(twipsToPx(120));
    // MinimumHeight with 400 twips; the type and the value are both checked after the read.
    indents.setLineHeight(twipsToPx(400), QTextBlockFormat::MinimumHeight);
    indents.setAlignment(Qt::AlignJustify);
    c.insertBlock(indents);
    c.insertText(QStringLiteral("缩进"));
    QTextBlockFormat bullet;
    // The bullet paragraph's format is set before the list is created, so the items start with its
    // indents; block 2 is expected to keep li 400 and fi -200.
    setParaIndents(bullet, ParaTwips{400, 0, -200}, true);
    c.insertBlock(bullet);
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    lf.setIndent(0);
    c.createList(lf);
    c.insertText(QStringLiteral("甲"));
    // A plain insertBlock stays in the list, so "乙" becomes the second item; block 3 is checked to
    // share block 2's list.
    c.insertBlock();
    c.insertText(QStringLiteral("乙"));
    // An empty block format drops the bullet indents for "end".
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("end"));
    // The new block can still belong to the list; removing it keeps "end" out of the list, which
    // block 4's null textList checks.
    if (c.block().textList()) c.block().textList()->remove(c.block());

    const QByteArray rtf = writeRtf(&doc);
    auto back = read(rtf);
    // Five blocks: 居中, 缩进, 甲, 乙 and end; an extra empty paragraph written at the end would make
    // six and stop the checks here.
    ASSERT_EQ(back->blockCount(), 5) << rtf.constData();
    EXPECT_EQ(back->toPlainText(), QStringLiteral("居中\n缩进\n甲\n乙\nend"));
    auto bf = [&](int n) { return back->findBlockByNumber(n).blockFormat(); };
    // Alignment is masked to its horizontal bits, since a read-back format may carry vertical
    // flags as well.
    EXPECT_EQ(bf(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(bf(1).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    const ParaTwips t = paraIndents(bf(1));
    EXPECT_EQ(t.li, 720);
    EXPECT_EQ(t.ri, 360);
    EXPECT_EQ(t.fi, -360);
    // Margins are stored in pixels, so comparing in twips checks that twipsToPx and pxToTwips give
    // back 240 and 120 exactly.
    EXPECT_EQ(pxToTwips(bf(1).topMargin()), 240);
    EXPECT_EQ(pxToTwips(bf(1).bottomMargin()), 120);
    EXPECT_EQ(bf(1).lineHeightType(), QTextBlockFormat::MinimumHeight);
    EXPECT_EQ(pxToTwips(bf(1).lineHeight()), 400);
    ASSERT_NE(back->findBlockByNumber(2).textList(), nullptr);
    EXPECT_EQ(back->findBlockByNumber(2).textList(), back->findBlockByNumber(3).textList());
    EXPECT_EQ(back->findBlockByNumber(4).textList(), nullptr);
    EXPECT_EQ(paraIndents(bf(2)).fi, -200);
    EXPECT_EQ(paraIndents(bf(2)).li, 400);
    // Writing the read document again must give the same bytes.
    EXPECT_EQ(writeRtf(back.get()), rtf);
}

// What a paragraph carries, for comparing documents block by block.
QString paragraphSummary(const QTextBlock& b) {
    // Every property the last-paragraph test varies goes into one string, so whole documents
    // compare as lists and a mismatch shows the block and field. Line height is printed in pixels
    // with two decimals; the list style and table membership are printed as numbers.
    const QTextBlockFormat bf = b.blockFormat();
    const ParaTwips t = paraIndents(bf);
    // Each chained arg replaces the lowest-numbered remaining placeholder, so %10 and %11 are
    // filled by the last two calls.
    return QStringLiteral("%1|align %2 li %3 ri %4 fi %5 sb %6 sa %7 line %8/%9 list %10 cell %11")
        .arg(b.text())
        .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
        .arg(t.li)
        .arg(t.ri)
        .arg(t.fi)
        .arg(pxToTwips(bf.topMargin()))
        .arg(pxToTwips(bf.bottomMargin()))
        .arg(bf.lineHeightType())
        .arg(bf.lineHeight(), 0, 'f', 2)
        .arg(b.textList() ? int(b.textList()->format().style()) : 0)
        .arg(QTextCursor(b).currentTable() ? 1 : 0);
}

QStringList paragraphs(const QTextDocument* doc) {
    QStringList out;
    // begin() and next() walk every block, those inside table cells included, in document order.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out << paragraphSummary(b);
    return out;
}

// The last paragraph of a document keeps every paragraph property through
// write, read and write again.
TEST(RtfWriter, LastParagraphFormatRoundTrips) {
    using Make = std::function<void(QTextCursor&)>;
    // Turns a block-format setter into a case step: one more paragraph with that format and fixed
    // text after the first paragraph.
    auto para = [](const std::function<void(QTextBlockFormat&)>& set) -> Make {
        return [set](QTextCursor& c) {
            QTextBlockFormat bf;
            set(bf);
            c.insertBlock(bf);
            c.insertText(QStringLiteral("最后一段"));
        };
    };
    // Every case starts with a centred paragraph that has 60 twips before it, so the last
    // paragraph's own values, not the first's, must come back; "left after centred" needs left
    // written even though it is the default.
    const struct {
        const char* name;
        Make last;
    } cases[] = {
        {"left after centred", para([](auto& bf) { bf.setAlignment(Qt::AlignLeft); })},
        {"right", para([](auto& bf) { bf.setAlignment(Qt::AlignRight); })},
        {"centred", para([](auto& bf) { bf.setAlignment(Qt::AlignHCenter); })},
        {"justified", para([](auto& bf) { bf.setAlignment(Qt::AlignJustify); })},
        {"left indent", para([](auto& bf) {
             setParaIndents(bf, ParaTwips{720, 0, 0}, false);
         })},
        {"right indent", para([](auto& bf) {
             setParaIndents(bf, ParaTwips{0, 360, 0}, false);
         })},
        {"first line in", para([](auto& bf) {
             setParaIndents(bf, ParaTwips{0, 0, 480}, false);
         })},
        {"hanging", para([](auto& bf) {
             setParaIndents(bf, ParaTwips{720, 0, -360}, false);
         })},
        {"space before", para([](auto& bf) { bf.setTopMargin(twipsToPx(240)); })},
        {"space after", para([](auto& bf) { bf.setBottomMargin(twipsToPx(120)); })},
        {"at least",
         para([](auto& bf) { bf.setLineHeight(twipsToPx(400), QTextBlockFormat::MinimumHeight); })},
        {"exactly",
         para([](auto& bf) { bf.setLineHeight(twipsToPx(300), QTextBlockFormat::FixedHeight); })},
        {"proportional",
         para([](auto& bf) { bf.setLineHeight(115, QTextBlockFormat::ProportionalHeight); })},
        {"bullet",
         [](QTextCursor& c) {
             QTextBlockFormat bf;
             setParaIndents(bf, ParaTwips{400, 0, -200}, true);
             c.insertBlock(bf);
             QTextListFormat lf;
             lf.setStyle(QTextListFormat::ListDisc);
             lf.setIndent(0);
             c.createList(lf);
             c.insertText(QStringLiteral("项目"));
         }},
        {"numbered item",  // as read from another writer: the number is text
         [](QTextCursor& c) {
             QTextBlockFormat bf;
             // An ordinary hanging-indent paragraph whose number and tab are plain text; it must
             // come back as text and not as a list.
             setParaIndents(bf, ParaTwips{720, 0, -360}, false);
             c.insertBlock(bf);
             c.insertText(QStringLiteral("1.\t第一项"));
         }},
        {"table row",
         [](QTextCursor& c) {
             // A new block keeps the table apart from the first paragraph; the centred alignment
             // and 120 twips before are set only in the second cell, so they are compared per
             // block inside the table.
             c.insertBlock();
             QTextTableFormat tf;
             QTextTable* t = c.insertTable(1, 2, tf);
             QTextCursor cell = t->cellAt(0, 1).firstCursorPosition();
             QTextBlockFormat bf;
             bf.setAlignment(Qt::AlignHCenter);
             bf.setTopMargin(twipsToPx(120));
             cell.setBlockFormat(bf);
             cell.insertText(QStringLiteral("格"));
             t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("甲"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        QTextCursor cur(&doc);
        QTextBlockFormat first;
        first.setAlignment(Qt::AlignHCenter);
        first.setTopMargin(twipsToPx(60));
        cur.setBlockFormat(first);
        cur.insertText(QStringLiteral("第一段"));
        c.last(cur);
        const QByteArray rtf = writeRtf(&doc);
        auto back = read(rtf);
        // Block summaries of the read document must equal those of the source, and the RTF is
        // printed on failure.
        EXPECT_EQ(paragraphs(back.get()), paragraphs(&doc)) << rtf.constData();
        EXPECT_EQ(writeRtf(back.get()), rtf);
    }
}

// The document ends with a final paragraph mark, and its default font is a
// real face, never Qt's generic family.
TEST(RtfWriter, EndsWithAParagraphMarkAndNamesARealDefaultFace) {
    QTextDocument doc;
    // "Sans Serif" is a generic family name; the checks expect Arial as font 0 and no trace of the
    // generic name.
    doc.setDefaultFont(QFont(QStringLiteral("Sans Serif"), 9));
    QTextCursor(&doc).insertText(QStringLiteral("x"));
    const QByteArray rtf = writeRtf(&doc);
    // The final paragraph mark comes just before the closing brace; trimmed removes any trailing
    // whitespace.
    EXPECT_TRUE(rtf.trimmed().endsWith("\\par\n}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("{\\f0\\fnil\\fcharset134 Arial;}")) << rtf.constData();
    EXPECT_FALSE(rtf.contains("Sans Serif"));
    // The closing \par must not make an extra empty paragraph when read.
    EXPECT_EQ(read(rtf)->blockCount(), 1);
}

// Encodes img as PNG into the returned array through a QBuffer opened for writing.
QByteArray pngBytes(const QImage& img) {
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

TEST(RtfWriter, PicturesKeepTheirOriginalBytes) {
    // 7 by 5 pixels with partial alpha; the same image is encoded as PNG and as JPEG.
    QImage img(7, 5, QImage::Format_ARGB32);
    img.fill(QColor(1, 2, 3, 200));
    QByteArray jpeg;
    {
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        // JPEG at quality 50 is lossy, so writing these bytes back unchanged cannot come from
        // re-encoding; the block scope closes the buffer before jpeg is used.
        img.save(&buf, "JPEG", 50);
    }
    const QByteArray png = pngBytes(img);
    // Goal sizes are in twips: 210 by 150 and 105 by 75 at 15 twips a pixel give 14 by 10 and 7 by
    // 5 pixels. The PNG group also states its 7 by 5 native size.
    const QByteArray rtf0 = "{\\rtf1{\\pict\\pngblip\\picw7\\pich5\\picwgoal210\\pichgoal150 " +
                            png.toHex() + "}{\\pict\\jpegblip\\picwgoal105\\pichgoal75 " +
                            jpeg.toHex() + "}}";
    // The reader keeps each picture's source bytes in PropPicBytes, which the writer is expected
    // to reuse.
    auto doc = read(rtf0);
    const QByteArray rtf = writeRtf(doc.get());
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    EXPECT_TRUE(rtf.contains("\\jpegblip"));
    auto back = read(rtf);
    const QTextImageFormat a = formatAt(back.get(), 0).toImageFormat();
    const QTextImageFormat b = formatAt(back.get(), 1).toImageFormat();
    // Byte equality with the original arrays shows the pictures were written from their stored
    // bytes.
    EXPECT_EQ(a.property(PropPicBytes).toByteArray(), png);
    EXPECT_EQ(b.property(PropPicBytes).toByteArray(), jpeg);
    // 210 twips / 15 = 14 pixels, not the native 7: the goal size wins.
    EXPECT_DOUBLE_EQ(a.width(), 14.0);
    // 75 twips / 15 = 5 pixels.
    EXPECT_DOUBLE_EQ(b.height(), 5.0);
}

TEST(RtfWriter, PictureWithoutOriginalBytesIsWrittenAsPng) {
    // The image exists only as a document resource, with no stored bytes or type, so the writer
    // has to encode it itself.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QTextDocument doc;
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:1")), img);
    QTextImageFormat f;
    f.setName(QStringLiteral("mem:1"));
    QTextCursor(&doc).insertImage(f);
    auto back = read(writeRtf(&doc));
    const QTextImageFormat g = formatAt(back.get(), 0).toImageFormat();
    ASSERT_TRUE(g.isValid());
    // The reader records the type the writer chose.
    EXPECT_EQ(g.stringProperty(PropPicType), QStringLiteral("png"));
    const QImage decoded = QImage::fromData(g.property(PropPicBytes).toByteArray(), "PNG");
    EXPECT_EQ(decoded.size(), QSize(3, 2));
    // An RGB32 fill survives PNG without loss, so the first pixel compares exactly.
    EXPECT_EQ(QColor(decoded.pixel(0, 0)), QColor(Qt::blue));
}

TEST(RtfWriter, TablesRoundTripWithoutGrowing) {
    // Two rows of two cells with the same 1000 and 2000-twip boundaries, and paragraphs before and
    // after; the first cell's text is a hex escape, so escapes inside cells go through the reader
    // too.
    auto doc = read(
        "{\\rtf1 before\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl \\'41\\cell B\\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl C\\cell D\\cell\\row\\pard after}");
    const QByteArray rtf = writeRtf(doc.get());
    auto back = read(rtf);
    EXPECT_EQ(back->toPlainText(), doc->toPlainText()) << rtf.constData();
    // An equal block count shows the round trip added no paragraphs around or inside the table.
    EXPECT_EQ(back->blockCount(), doc->blockCount());
    EXPECT_EQ(writeRtf(back.get()), rtf);
}

// Column widths come from the cell boundaries (15 twips a pixel) and are
// written back as the same boundaries.
TEST(RtfWriter, TableColumnWidthsRoundTrip) {
    // Width in pixels is (boundary minus the previous one, starting at the row's left indent) /
    // 15. Two columns give 1440/15 = 96 and (4320-1440)/15 = 192. With trleft300 the column is
    // (1800-300)/15 = 100 and comes back as a 1500 boundary from zero. A boundary equal to the one
    // before gives a free column; the expected output writes it 3000 twips wide (1500 to 4500),
    // then 1500 for the last column.
    const struct {
        const char* name;
        const char* row;             // the row definition
        std::vector<double> widths;  // pixels; 0: a free column
        const char* written;         // boundaries written back
    } cases[] = {
        {"two columns", "\\trowd\\cellx1440\\cellx4320", {96, 192}, "\\cellx1440\\cellx4320"},
        {"left indent", "\\trowd\\trleft300\\cellx1800", {100}, "\\cellx1500"},
        {"boundary not moving right",
         "\\trowd\\cellx1500\\cellx1500\\cellx3000",
         {100, 0, 100},
         "\\cellx1500\\cellx4500\\cellx6000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray cells;
        // One cell of text per expected column, each closed by \cell, so the row has as many cells
        // as boundaries.
        for (size_t i = 0; i < c.widths.size(); ++i) cells += "x\\cell ";
        auto doc = read(QByteArray("{\\rtf1 ") + c.row + "\\pard\\intbl " + cells + "\\row\\pard}");
        QTextTable* table = nullptr;
        // The table is the first child frame that casts to QTextTable; table stays null if none
        // does, which the ASSERT reports.
        for (QTextFrame* f : doc->rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable*>(f))) break;
        ASSERT_NE(table, nullptr);
        const QList<QTextLength> got = table->format().columnWidthConstraints();
        // One width constraint per boundary.
        ASSERT_EQ(got.size(), qsizetype(c.widths.size()));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            if (c.widths[i] == 0) {
                // A free column only has to be something other than fixed; its exact type is left
                // open.
                EXPECT_NE(got[qsizetype(i)].type(), QTextLength::FixedLength) << i;
            } else {
                EXPECT_EQ(got[qsizetype(i)].type(), QTextLength::FixedLength) << i;
                EXPECT_DOUBLE_EQ(got[qsizetype(i)].rawValue(), c.widths[i]) << i;
            }
        }
        const QByteArray rtf = writeRtf(doc.get());
        EXPECT_TRUE(rtf.contains(c.written)) << rtf.constData();
    }
}

TEST(RtfWriter, PageBreaksRoundTrip) {
    // \page inside a paragraph also starts a new one, so "a", "b" and "c" become three blocks, and
    // each of the later two is marked to break before.
    auto doc = read("{\\rtf1 a\\page b\\par\\page c}");
    ASSERT_EQ(doc->blockCount(), 3);
    EXPECT_TRUE(doc->findBlockByNumber(1).blockFormat().pageBreakPolicy() &
                QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_TRUE(doc->findBlockByNumber(2).blockFormat().pageBreakPolicy() &
                QTextFormat::PageBreak_AlwaysBefore);
    const QByteArray rtf = writeRtf(doc.get());
    // Exactly two \page marks come back, one per break; the paragraph mark between b and c adds
    // none.
    EXPECT_EQ(rtf.count("\\page"), 2);
    EXPECT_EQ(writeRtf(read(rtf).get()), rtf);
}

TEST(RtfWriter, EmptyDocument) {
    QTextDocument doc;
    // An empty document writes RTF that reads back as no text at all.
    EXPECT_EQ(rtfToPlainText(writeRtf(&doc)), QString());
}

}  // namespace
