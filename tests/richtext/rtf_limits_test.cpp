// The reader's limits on untrusted documents: a table larger than any word
// processor makes goes on as text, a picture whose size is out of proportion
// to its bytes is not decoded, and large pictures are shown scaled down.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include "RtfTestUtil.h"
#include "richtext/RichEditCtrl.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"

using namespace richtext;

namespace {

QList<QTextTable*> tablesOf(QTextDocument* doc) {
    QList<QTextTable*> out;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) out << t;
    return out;
}

QString cellText(QTextTable* t, int r, int c) {
    QTextCursor k = t->cellAt(r, c).firstCursorPosition();
    k.setPosition(t->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
    return k.selectedText();
}

// The cells' texts of every table row in the document, in order.
QList<QStringList> rowsOf(QTextDocument* doc) {
    QList<QStringList> rows;
    for (QTextTable* t : tablesOf(doc))
        for (int r = 0; r < t->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columns(); ++c) cells << cellText(t, r, c);
            rows << cells;
        }
    return rows;
}

QByteArray rowOf(int cells, bool withBoundaries) {
    QByteArray row = "\\trowd";
    if (withBoundaries)
        for (int i = 0; i < cells; ++i) row += "\\cellx" + QByteArray::number((i + 1) * 100);
    row += "\\pard\\intbl ";
    for (int i = 0; i < cells; ++i) row += "c" + QByteArray::number(i) + "\\cell ";
    return row + "\\row\r\n";
}

}  // namespace

// Rows wider than 63 columns keep their further cells in the last one,
// separated by tabs; no cell's text is lost.
TEST(RtfLimits, CellsBeyondSixtyThreeColumnsStayInTheLastCell) {
    for (bool boundaries : {true, false}) {
        SCOPED_TRACE(boundaries ? "with \\cellx" : "without \\cellx");
        QTextDocument doc;
        readRtf(
            "{\\rtf1\\ansi " + rowOf(100, boundaries) + rowOf(2, boundaries) + "\\pard after\\par}",
            &doc);
        const QList<QTextTable*> tables = tablesOf(&doc);
        ASSERT_EQ(tables.size(), 1);
        QTextTable* t = tables[0];
        EXPECT_EQ(t->rows(), 2);
        EXPECT_EQ(t->columns(), 63);
        EXPECT_EQ(cellText(t, 0, 0), "c0");
        QStringList rest;
        for (int i = 62; i < 100; ++i) rest << QStringLiteral("c%1").arg(i);
        EXPECT_EQ(cellText(t, 0, 62), rest.join('\t'));
        EXPECT_EQ(cellText(t, 1, 1), "c1");
        EXPECT_EQ(cellText(t, 1, 2), "");
        EXPECT_TRUE(doc.toPlainText().endsWith("after"));
    }
}

// Blanks between a row's last cell and its end add no column; text there
// is kept in a further cell.
TEST(RtfLimits, TextAfterARowsLastCellIsKept) {
    QTextDocument doc;
    readRtf(
        "{\\rtf1\\ansi \\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell   \\row"
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl c\\cell d\\cell extra\\row\\pard after\\par}",
        &doc);
    const QList<QTextTable*> tables = tablesOf(&doc);
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->rows(), 2);
    EXPECT_EQ(tables[0]->columns(), 3);
    EXPECT_EQ(cellText(tables[0], 0, 2), "");
    EXPECT_EQ(cellText(tables[0], 1, 2), "extra");
}

// A table of more cells than the reader builds: the rows past the limit
// follow as paragraphs of tab-separated cells, then the document goes on.
TEST(RtfLimits, RowsPastTheTableLimitFollowAsText) {
    QByteArray rtf = "{\\rtf1\\ansi ";
    const int rows = 20005;  // two cells each: 40,010 cells
    for (int i = 0; i < rows; ++i)
        rtf += "\\trowd\\cellx1000\\cellx2000\\pard\\intbl r" + QByteArray::number(i) +
               "\\cell x\\cell\\row\r\n";
    rtf += "\\pard after\\par}";
    QTextDocument doc;
    readRtf(rtf, &doc);
    const QList<QStringList> inTable = rowsOf(&doc);
    ASSERT_EQ(inTable.size(), 20000);
    EXPECT_EQ(inTable.back(), QStringList({QStringLiteral("r19999"), QStringLiteral("x")}));
    const QString text = doc.toPlainText();
    for (qsizetype i = inTable.size(); i < rows; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("r%1\tx\t").arg(i))) << i;
    EXPECT_TRUE(text.endsWith("after"));
}

// A long table, read as a few shorter ones for a quick first paint, is
// written as the one table it was and reads back with the same rows; a row
// with a further cell widens every row, as in one table.
TEST(RtfLimits, ALongTableIsWrittenAsOneTable) {
    const int rows = 450;
    QByteArray rtf = "{\\rtf1\\ansi before\\par\r\n";
    QList<QStringList> expected;
    for (int i = 0; i < rows; ++i) {
        const QByteArray k = QByteArray::number(i);
        rtf += "\\trowd\\trgaph108\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl row " + k +
               "\\cell {\\b name} " + k + "\\cell value\\cell ";
        QStringList cells = {"row " + k, "name " + k, "value", ""};
        if (i == 250) {
            rtf += "extra\\cell ";
            cells.back() = "extra";
        }
        rtf += "\\row\r\n";
        expected << cells;
    }
    rtf += "\\pard after\\par}";
    QTextDocument doc;
    readRtf(rtf, &doc);
    ASSERT_EQ(rowsOf(&doc), expected);

    // The same cells in one table of the same format.
    QTextDocument one;
    QTextCursor at(&one);
    const auto paragraph = [&doc](QTextBlock b) {
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        return c.selection();
    };
    at.insertFragment(paragraph(doc.firstBlock()));
    const QList<QTextTable*> parts = tablesOf(&doc);
    ASSERT_GT(parts.size(), 1);
    QTextTable* whole = at.insertTable(rows, 4, parts[0]->format());
    int row = 0;
    for (QTextTable* part : parts)
        for (int r = 0; r < part->rows(); ++r, ++row)
            for (int c = 0; c < 4; ++c) {
                QTextCursor from = part->cellAt(r, c).firstCursorPosition();
                from.setPosition(part->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
                QTextCursor to = whole->cellAt(row, c).firstCursorPosition();
                to.setBlockFormat(from.blockFormat());
                to.insertFragment(from.selection());
            }
    at.movePosition(QTextCursor::End);
    at.insertFragment(paragraph(doc.lastBlock()));

    const QByteArray written = writeRtf(&doc);
    const QByteArray asOne = writeRtf(&one);
    qsizetype same = 0;
    while (same < written.size() && same < asOne.size() && written[same] == asOne[same]) ++same;
    EXPECT_EQ(written, asOne) << "differs after: "
                              << written.mid(qMax<qsizetype>(0, same - 200), 200).constData()
                              << "\n  read: " << written.mid(same, 120).constData()
                              << "\n  one:  " << asOne.mid(same, 120).constData();
    EXPECT_EQ(written.count("\\trowd"), rows);
    QTextDocument back;
    readRtf(written, &back);
    EXPECT_EQ(rowsOf(&back), expected);
    EXPECT_EQ(writeRtf(&back), written);
    EXPECT_TRUE(back.toPlainText().startsWith("before"));
    EXPECT_TRUE(back.toPlainText().endsWith("after"));
}

// A run-length coded bitmap of a few bytes that claims a gigapixel is shown
// as a placeholder instead of being decoded; its bytes are kept.
TEST(RtfLimits, ATinyBitmapClaimingAHugeSizeIsNotDecoded) {
    auto le = [](QByteArray& b, quint32 v, int n) {
        for (int i = 0; i < n; ++i) b += char(i < 4 ? (v >> (8 * i)) & 0xFF : 0);
    };
    QByteArray dib;
    le(dib, 40, 4);     // header size
    le(dib, 30000, 4);  // width
    le(dib, 30000, 4);  // height
    le(dib, 1, 2);      // planes
    le(dib, 8, 2);      // bits
    le(dib, 1, 4);      // RLE8
    le(dib, 4, 4);      // image size
    le(dib, 0, 8);      // resolution
    le(dib, 2, 4);      // colours used
    le(dib, 0, 4);
    le(dib, 0x00FF0000, 4);
    le(dib, 0x000000FF, 4);
    dib += QByteArray("\x00\x01", 2);  // end of bitmap
    EXPECT_TRUE(decodePicture(dib, QStringLiteral("dib")).isNull());

    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 16; ++i) rtf += "{\\pict\\dibitmap0 " + dib.toHex() + "}";
    rtf += "\\par}";
    RichEditCtrl ctrl;
    ctrl.loadFromBytes(rtf, false);
    EXPECT_EQ(knownPictureCount(ctrl.document()), 16);
    EXPECT_EQ(ctrl.saveToBytes().count("\\pict"), 16) << "the pictures stay in the document";
}

// Within the budget, a picture larger than the screen is decoded scaled down.
TEST(RtfLimits, APictureLargerThanTheLimitIsShownScaledDown) {
    QImage big(5000, 100, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buf, "PNG"));
    const QImage shown = decodePicture(png, QStringLiteral("png"));
    EXPECT_EQ(shown.size(),
              big.size().scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
    EXPECT_EQ(picturePixelBudget(0), 4'000'000);
    EXPECT_EQ(picturePixelBudget(1'000'000'000), 150'000'000);
}
