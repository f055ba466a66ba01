// Tables through the RTF reader and writer: each row's own cell boundaries,
// merged cells (across and down), cell shading and borders, read -> write ->
// read, as Word and LibreOffice write them.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

#include "RtfTestUtil.h"
#include "richtext/Rtf.h"
#include "tests/support/WordProcessor.h"

using namespace richtext;

namespace {

// The RTF header put in front of every inline case. Colour table entry 0 is empty, so \clcbpat1, 2
// and 3 name yellow #ffff00, green #008000 and blue #0000ff, and \clcbpat0 must give no
// background. The trailing \pard starts the body's first paragraph.
const QByteArray kHead =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
    "{\\colortbl ;\\red255\\green255\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}"
    "\\pard ";

// One cell as the document shows it: where it starts, how far it reaches,
// its text and its background ("" none).
struct Cell {
    // row and col are the top-left grid position of the cell. A merged cell reports only that
    // position, with its spans.
    int row, col, rowSpan, colSpan;
    QString text;
    QString bg;
    // The defaulted comparison checks every field, so EXPECT_EQ on two vectors of Cell fails on
    // any difference in position, span, text or colour.
    bool operator==(const Cell&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages. For
// example, the merged cell of kMergedAcross prints as (1,0 1x2 "合并" ).
void PrintTo(const Cell& c, std::ostream* os) {
    *os << "(" << c.row << "," << c.col << " " << c.rowSpan << "x" << c.colSpan << " \""
        << c.text.toStdString() << "\" " << c.bg.toStdString() << ")";
}

// Only direct children of the root frame are searched, so a table nested inside a cell is never
// returned. Returns null when the document has no table, and the callers assert on that.
QTextTable* firstTable(QTextDocument* doc) {
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
    return nullptr;
}

QString cellText(const QTextTableCell& cell) {
    // Selects from the cell's first to its last position. A cell with several paragraphs yields
    // U+2029 between them, which is turned into '\n' so that "a\par a2" compares equal to "a\na2".
    QTextCursor k = cell.firstCursorPosition();
    k.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return k.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Every cell of the table, row by row, each once.
std::vector<Cell> cellsOf(QTextTable* t) {
    std::vector<Cell> out;
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            // For a grid position covered by a merged cell, cellAt returns the spanning cell,
            // whose row or column differs from (r, c). Skipping those lists each cell once: in
            // kMergedAcross, position (1,1) returns cell (1,0) and is dropped.
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            // The background is "" unless the format carries a BackgroundBrush property. When
            // present, name() gives lowercase #rrggbb, matching the literals in the cases.
            const QTextCharFormat f = cell.format();
            out.push_back({r, c, cell.rowSpan(), cell.columnSpan(), cellText(cell),
                           f.hasProperty(QTextFormat::BackgroundBrush)
                               ? f.background().color().name()
                               : QString()});
        }
    return out;
}

// The expected cells, written as UTF-8 literals.
struct Want {
    // Text and colour stay as raw UTF-8 literals here. Each test turns them into Cell with
    // QString::fromUtf8 before comparing.
    int row, col, rowSpan, colSpan;
    const char* text;
    const char* bg;
};

struct TableCase {
    const char* name;
    QByteArray body;  // after kHead, before the closing brace
    // The expected total of grid columns. It is the union of every row's distinct \cellx
    // positions, not the cell count of any single row.
    int columns;
    std::vector<Want> cells;
};

// "a|b|c" above "合并" (two columns) and "生宣": the second row's boundaries
// are its own, so "生宣" stays in the third column.
const std::vector<Want> kMergedAcross = {
    {0, 0, 1, 1, "a", ""},    {0, 1, 1, 1, "b", ""},    {0, 2, 1, 1, "c", ""},
    {1, 0, 1, 2, "合并", ""}, {1, 2, 1, 1, "生宣", ""},
};

// Each case is read, checked, written, read again and checked again. In "boundaries that fall
// between", rows at 1000/3000 and 2000/3000 give the grid 1000, 2000, 3000, so b and c each span
// two columns. In "merged across and down", X ends at 2000, which covers the grid columns ending
// at 1000 and 2000, so it is 2x2. Cells continuing a \clvmrg merge add no text. A row with more
// cells than boundaries still gets one column per cell, and the shorter row is padded with an
// empty cell.
const TableCase kTables[] = {
    {"cell boundaries of each row",
     "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell b\\cell c\\cell\\row"
     "\\trowd\\cellx2000\\cellx3000\\pard\\intbl \\u21512?\\u24182?\\cell \\u29983?\\u23459?"
     "\\cell\\row\\pard after",
     3, kMergedAcross},
    {"merge words across",
     "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell b\\cell c\\cell\\row"
     "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\pard\\intbl "
     "\\u21512?\\u24182?\\cell\\cell \\u29983?\\u23459?\\cell\\row\\pard after",
     3, kMergedAcross},
    {"a wide first row takes the later rows' boundaries",
     "\\trowd\\cellx3000\\pard\\intbl T\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell b\\cell c\\cell\\row"
     "\\pard after",
     3,
     {{0, 0, 1, 3, "T", ""}, {1, 0, 1, 1, "a", ""}, {1, 1, 1, 1, "b", ""}, {1, 2, 1, 1, "c", ""}}},
    {"boundaries that fall between the earlier ones",
     "\\trowd\\cellx1000\\cellx3000\\pard\\intbl a\\cell b\\cell\\row"
     "\\trowd\\cellx2000\\cellx3000\\pard\\intbl c\\cell d\\cell\\row\\pard after",
     3,
     {{0, 0, 1, 1, "a", ""}, {0, 1, 1, 2, "b", ""}, {1, 0, 1, 2, "c", ""}, {1, 2, 1, 1, "d", ""}}},
    {"merged down",
     "\\trowd\\clvmgf\\cellx1000\\cellx2000\\pard\\intbl V\\cell a\\cell\\row"
     "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl \\cell b\\cell\\row"
     "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl \\cell c\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\pard\\intbl d\\cell e\\cell\\row\\pard after",
     2,
     {{0, 0, 3, 1, "V", ""},
      {0, 1, 1, 1, "a", ""},
      {1, 1, 1, 1, "b", ""},
      {2, 1, 1, 1, "c", ""},
      {3, 0, 1, 1, "d", ""},
      {3, 1, 1, 1, "e", ""}}},
    {"merged across and down",
     "\\trowd\\clvmgf\\cellx2000\\cellx3000\\pard\\intbl X\\cell a\\cell\\row"
     "\\trowd\\clvmrg\\cellx2000\\cellx3000\\pard\\intbl \\cell b\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl c\\cell d\\cell e\\cell\\row"
     "\\pard after",
     3,
     {{0, 0, 2, 2, "X", ""},
      {0, 2, 1, 1, "a", ""},
      {1, 2, 1, 1, "b", ""},
      {2, 0, 1, 1, "c", ""},
      {2, 1, 1, 1, "d", ""},
      {2, 2, 1, 1, "e", ""}}},
    {"shading",
     "\\trowd\\clcbpat1\\cellx1000\\cellx2000\\clcbpat3\\cellx3000\\pard\\intbl a\\cell b\\cell "
     "c\\cell\\row\\trowd\\clcbpat2\\cellx2000\\clcbpat0\\cellx3000\\pard\\intbl d\\cell e\\cell"
     "\\row\\pard after",
     3,
     {{0, 0, 1, 1, "a", "#ffff00"},
      {0, 1, 1, 1, "b", ""},
      {0, 2, 1, 1, "c", "#0000ff"},
      {1, 0, 1, 2, "d", "#008000"},
      {1, 2, 1, 1, "e", ""}}},
    {"a paragraph of its own in the first cell",
     "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\par a2\\cell b\\cell\\row\\pard after",
     2,
     {{0, 0, 1, 1, "a\na2", ""}, {0, 1, 1, 1, "b", ""}}},
    {"more cells than boundaries",
     "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
     "\\trowd\\cellx1000\\pard\\intbl c\\cell d\\cell e\\cell\\row\\pard after",
     3,
     {{0, 0, 1, 1, "a", ""},
      {0, 1, 1, 1, "b", ""},
      {0, 2, 1, 1, "", ""},
      {1, 0, 1, 1, "c", ""},
      {1, 1, 1, 1, "d", ""},
      {1, 2, 1, 1, "e", ""}}},
    {"boundaries that do not move right",
     "\\trowd\\cellx2000\\cellx1000\\cellx1000\\pard\\intbl a\\cell b\\cell c\\cell\\row"
     "\\pard after",
     3,
     {{0, 0, 1, 1, "a", ""}, {0, 1, 1, 1, "b", ""}, {0, 2, 1, 1, "c", ""}}},
};

// Prints the case name in gtest failure output instead of the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class RtfTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(RtfTables, KeepTheirLayoutThroughWriteAndRead) {
    const TableCase& c = GetParam();
    // The "before" paragraph keeps the table off the document's start. The body ends with "\pard
    // after", and the added brace closes the group opened by kHead.
    auto doc = rtftest::read(kHead + "before\\par " + c.body + "}");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
        QTextTable* t = firstTable(doc.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->columns(), c.columns);
        std::vector<Cell> want;
        for (const Want& w : c.cells)
            want.push_back({w.row, w.col, w.rowSpan, w.colSpan, QString::fromUtf8(w.text),
                            QString::fromUtf8(w.bg)});
        EXPECT_EQ(cellsOf(t), want);
        // nothing added before, after or into the table
        EXPECT_EQ(doc->toPlainText().left(7), QStringLiteral("before\n"));
        EXPECT_TRUE(doc->toPlainText().endsWith(QStringLiteral("\nafter")));
        doc = rtftest::read(writeRtf(doc.get()));
    }
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'. For example, "merge words across" becomes merge_words_across. The cast to unsigned
// char keeps isalnum defined for UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, RtfTables, ::testing::ValuesIn(kTables), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace

namespace {

// A table made by LibreOffice from a web page: a cell merged across, one
// merged down and shaded cells.
const char kLibreOfficePage[] = R"(<html><head><meta charset="utf-8"></head><body>
<p>前文</p>
<table border="1" cellspacing="0" cellpadding="4">
<tr><td width="80">纸名</td><td width="80">产地</td><td width="80" bgcolor="#ffff00">类别</td></tr>
<tr><td colspan="2" bgcolor="#00ff00">合并</td><td>生宣</td></tr>
<tr><td rowspan="2">竖并</td><td>甲</td><td>乙</td></tr>
<tr><td>丙</td><td>丁</td></tr>
</table>
<p>后文</p>
</body></html>
)";

// In row 3 the first listed cell is at column 1, because column 0 there is covered by "竖并", which
// spans rows 2 and 3.
const Want kLibreOfficeCells[] = {
    {0, 0, 1, 1, "纸名", ""},        {0, 1, 1, 1, "产地", ""}, {0, 2, 1, 1, "类别", "#ffff00"},
    {1, 0, 1, 2, "合并", "#00ff00"}, {1, 2, 1, 1, "生宣", ""}, {2, 0, 2, 1, "竖并", ""},
    {2, 1, 1, 1, "甲", ""},          {2, 2, 1, 1, "乙", ""},   {3, 1, 1, 1, "丙", ""},
    {3, 2, 1, 1, "丁", ""},
};

// Converts `file` into `format` with LibreOffice; the converted file's path.
QString convertWithLibreOffice(const QTemporaryDir& dir, const QString& file, const QString& format,
                               const QString& ext) {
    // Looks up soffice on PATH and falls back to a fixed path when it is not found.
    QString exe = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (exe.isEmpty()) exe = QStringLiteral("/usr/bin/soffice");
    // The output directory is named after the extension, for example dir/rtf or dir/html, so the
    // two conversions in one test do not share a folder.
    const QString out = dir.filePath(ext);
    QProcess p;
    // -env:UserInstallation points LibreOffice at a profile inside the temporary directory, so
    // each run starts from its own profile. The format may carry a filter name after the colon, as
    // with "rtf:Rich Text Format".
    p.start(exe, {QStringLiteral("-env:UserInstallation=file://") +
                      dir.filePath(QStringLiteral("profile")),
                  QStringLiteral("--headless"), QStringLiteral("--norestore"),
                  QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out, file});
    // Waits up to 180000 ms, three minutes. On timeout the process is killed and reaped, and an
    // empty path is returned, so the caller's open fails and the ASSERT reports it.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    // The exit status is not checked. A failed conversion shows up as a missing file when the
    // caller opens it. For example, dir/table.html with ext "rtf" gives dir/rtf/table.rtf.
    return out + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + ext;
}

TEST(LibreOfficeTables, KeepTheirLayoutThroughReadWriteAndRead) {
    REQUIRE_WORD_PROCESSOR();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("table.html"));
    {
        // The file is closed at the end of this block, so the page is complete on disk before
        // LibreOffice reads it.
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kLibreOfficePage);
    }
    QFile made(convertWithLibreOffice(dir, page, QStringLiteral("rtf:Rich Text Format"),
                                      QStringLiteral("rtf")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << made.fileName().toStdString();
    // The first read comes from LibreOffice's own RTF. Later passes read this code's own output.
    auto doc = rtftest::read(made.readAll());
    std::vector<Cell> want;
    for (const Want& w : kLibreOfficeCells)
        want.push_back({w.row, w.col, w.rowSpan, w.colSpan, QString::fromUtf8(w.text),
                        QString::fromUtf8(w.bg)});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
        QTextTable* t = firstTable(doc.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->columns(), 3);
        EXPECT_EQ(cellsOf(t), want);
        // Three characters: the two Chinese characters and the newline that ends the paragraph
        // before the table.
        EXPECT_EQ(doc->toPlainText().left(3), QStringLiteral("前文\n"));
        EXPECT_TRUE(doc->toPlainText().endsWith(QStringLiteral("\n后文")));
        doc = rtftest::read(writeRtf(doc.get()));
    }

    // LibreOffice reads the merged and shaded cells we write.
    const QString ours = dir.filePath(QStringLiteral("ours.rtf"));
    {
        // Written through a block-scoped QFile so the data is flushed before the second conversion
        // reads it.
        QFile f(ours);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(writeRtf(doc.get()));
    }
    // Turns the written RTF back into HTML with LibreOffice. The merges and shading therefore have
    // to be ones LibreOffice understands, not only this reader.
    QFile html(convertWithLibreOffice(dir, ours, QStringLiteral("html"), QStringLiteral("html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly)) << html.fileName().toStdString();
    const QString text = QString::fromUtf8(html.readAll());
    // Each pattern needs a td tag carrying the attributes in the given order, followed by the cell
    // text before any </td>. The tempered (?:(?!</td>).)* keeps a match from running on into a
    // later cell.
    const struct {
        const char* pattern;
    } seen[] = {
        {R"(<td[^>]*colspan="2"[^>]*bgcolor="#00ff00"[^>]*>(?:(?!</td>).)*合并)"},
        {R"(<td[^>]*rowspan="2"[^>]*>(?:(?!</td>).)*竖并)"},
        {R"(<td[^>]*bgcolor="#ffff00"[^>]*>(?:(?!</td>).)*类别)"},
    };
    // DotMatchesEverything lets the cell content span lines. Case-insensitive matching accepts
    // upper-case tags or hex digits. A failure prints the pattern and the whole HTML.
    for (const auto& s : seen)
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(s.pattern),
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption)
                        .match(text)
                        .hasMatch())
            << s.pattern << "\n"
            << text.toStdString();
}

}  // namespace

namespace {

// A table as Word writes it: row properties before the row's cells and
// again in a group right before \row, table styles and row numbers.
TEST(RtfTables, WordStyleRowsKeepTheirCells) {
    // A row template: %1 becomes the row number and %2 the row's cell definitions. The row-level
    // \trbrdr borders are row properties, not cell borders.
    const QByteArray row =
        "\\trowd \\irow%1\\irowband%1\\ltrrow\\ts11\\trgaph108\\trleft-108"
        "\\trbrdrt\\brdrs\\brdrw10 \\trbrdrl\\brdrs\\brdrw10 %2";
    auto rowDef = [&](int n, const char* cells) {
        // QByteArray::replace works in place, so the template is copied first and stays reusable.
        return QByteArray(row).replace("%1", QByteArray::number(n)).replace("%2", cells);
    };
    // Row 0: boundaries at 2772, 5652 and 8532. The third cell is shaded with colour 1, and the
    // first cell has a solid top border 10 twips wide.
    const char* first =
        "\\clvertalt\\clbrdrt\\brdrs\\brdrw10 \\cltxlrtb\\clftsWidth3\\clwWidth2880 "
        "\\cellx2772\\clvertalt\\cltxlrtb\\cellx5652\\clcbpat1\\cellx8532";
    // Row 1 has only 2772 and 8532. V starts a vertical merge, and the second cell spans
    // 2772–8532, which is two grid columns, shaded with colour 2.
    const char* second = "\\clvmgf\\cellx2772\\clcbpat2\\cellx8532";
    // Row 2 continues V's merge, so V gets rowSpan 2 and x and y fill columns 1 and 2.
    const char* third = "\\clvmrg\\cellx2772\\cellx5652\\cellx8532";
    QByteArray body =
        "\\pard\\plain\\ltrpar\\ql\\widctlpar\\intbl {\\rtlch\\fcs1 \\af0 "
        "\\ltrch\\fcs0 a\\cell b\\cell c\\cell }\\pard\\plain\\intbl "
        "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 ";
    // Each row definition comes once before its cells and once more inside the group that ends
    // with \row, as Word writes it. The repeat must not add cells or rows.
    body = rowDef(0, first) + body + rowDef(0, first) + "\\row }";
    body += rowDef(1, second) +
            "\\pard\\plain\\intbl {V\\cell }{wide\\cell }\\pard\\plain\\intbl {" +
            rowDef(1, second) + "\\row }";
    body += rowDef(2, third) +
            "\\pard\\plain\\intbl {\\cell }{x\\cell y\\cell }\\pard\\plain\\intbl {" +
            rowDef(2, third) + "\\row }";
    auto doc = rtftest::read(kHead + "before\\par " + body + "\\pard\\plain after\\par}");
    const std::vector<Cell> want = {
        {0, 0, 1, 1, QStringLiteral("a"), QString()},
        {0, 1, 1, 1, QStringLiteral("b"), QString()},
        {0, 2, 1, 1, QStringLiteral("c"), QStringLiteral("#ffff00")},
        {1, 0, 2, 1, QStringLiteral("V"), QString()},
        {1, 1, 1, 2, QStringLiteral("wide"), QStringLiteral("#008000")},
        {2, 1, 1, 1, QStringLiteral("x"), QString()},
        {2, 2, 1, 1, QStringLiteral("y"), QString()},
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
        QTextTable* t = firstTable(doc.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(cellsOf(t), want);
        // Every cell becomes its own line of plain text, and no empty cells or paragraphs appear
        // from the repeated row definitions.
        EXPECT_EQ(doc->toPlainText(), QStringLiteral("before\na\nb\nc\nV\nwide\nx\ny\nafter"));
        const QTextTableCellFormat f = t->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_EQ(f.topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
        // Widths are expected in twips divided by 15, so \brdrw10 gives 10/15, and in the next
        // test \brdrw30 gives 2 and \brdrw15 gives 1.
        EXPECT_DOUBLE_EQ(f.topBorder(), 10 / 15.0);
        doc = rtftest::read(writeRtf(doc.get()));
    }
}

// Cell borders: each side's style, width and colour, and none where the
// row gives none (row and paragraph borders are not the cell's).
TEST(RtfTables, CellBordersSurviveWriteAndRead) {
    // Cell a: double top 30 in colour 3, dashed left 15, and bottom \brdrnone. Cell b: solid right
    // 20 in colour 1. The row's \trbrdrb and the paragraph's \brdrt must not reach either cell.
    auto doc = rtftest::read(
        kHead +
        "\\trowd\\trbrdrb\\brdrdot\\brdrw40\\clbrdrt\\brdrdb\\brdrw30\\brdrcf3\\clbrdrl\\brdrdash"
        "\\brdrw15\\clbrdrb\\brdrnone\\cellx1000\\clbrdrr\\brdrs\\brdrw20\\brdrcf1\\cellx2000"
        "\\pard\\intbl\\brdrt\\brdrdot\\brdrw60 a\\cell b\\cell\\row\\pard after}");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
        QTextTable* t = firstTable(doc.get());
        ASSERT_NE(t, nullptr);
        const QTextTableCellFormat a = t->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_EQ(a.topBorderStyle(), QTextFrameFormat::BorderStyle_Double);
        EXPECT_DOUBLE_EQ(a.topBorder(), 2);
        EXPECT_EQ(a.topBorderBrush().color(), QColor(0, 0, 255));
        EXPECT_EQ(a.leftBorderStyle(), QTextFrameFormat::BorderStyle_Dashed);
        EXPECT_DOUBLE_EQ(a.leftBorder(), 1);
        // An explicit \brdrnone is kept as BorderStyle_None, while a side with no border control
        // has no property at all, as the check on the right side shows.
        EXPECT_EQ(a.bottomBorderStyle(), QTextFrameFormat::BorderStyle_None);
        EXPECT_FALSE(a.hasProperty(QTextFormat::TableCellRightBorderStyle));
        const QTextTableCellFormat b = t->cellAt(0, 1).format().toTableCellFormat();
        EXPECT_EQ(b.rightBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
        EXPECT_EQ(b.rightBorderBrush().color(), QColor(255, 255, 0));
        // Cell b gave only a right border, so its other sides must stay unset rather than
        // inheriting from cell a or from the row.
        for (auto side :
             {QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellLeftBorderStyle,
              QTextFormat::TableCellBottomBorderStyle})
            EXPECT_FALSE(b.hasProperty(side)) << side;
        doc = rtftest::read(writeRtf(doc.get()));
    }
}

// A long table is kept in parts of a few hundred rows; a row past the
// first part with boundaries of its own still lines up with the rows above.
TEST(RtfTables, LongTablePartsShareOneGrid) {
    QByteArray body;
    // 450 rows with boundaries at 1000 and 2000, except row 300, which adds 500. The grid becomes
    // 500, 1000, 2000, so every other row's first cell spans the two columns up to 1000.
    for (int r = 0; r < 450; ++r) {
        const QByteArray n = QByteArray::number(r);
        body += r == 300
                    ? "\\trowd\\cellx500\\cellx1000\\cellx2000\\pard\\intbl s\\cell " + n +
                          "\\cell t\\cell\\row"
                    : "\\trowd\\cellx1000\\cellx2000\\pard\\intbl " + n + "\\cell x\\cell\\row";
    }
    auto doc = rtftest::read(kHead + "before\\par " + body + "\\pard after}");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
        int row = 0;
        // The rows may be split over several tables. Each child frame must be a table, and every
        // part, even one without row 300, must use the three-column grid. row counts across parts.
        for (QTextFrame* f : doc->rootFrame()->childFrames()) {
            auto* t = qobject_cast<QTextTable*>(f);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->columns(), 3);
            for (int r = 0; r < t->rows(); ++r, ++row) {
                SCOPED_TRACE(row);
                if (row == 300) {
                    EXPECT_EQ(cellText(t->cellAt(r, 0)), QStringLiteral("s"));
                    EXPECT_EQ(cellText(t->cellAt(r, 1)), QStringLiteral("300"));
                    EXPECT_EQ(t->cellAt(r, 1).columnSpan(), 1);
                } else {
                    EXPECT_EQ(cellText(t->cellAt(r, 0)), QString::number(row));
                    EXPECT_EQ(t->cellAt(r, 0).columnSpan(), 2);
                }
                EXPECT_EQ(cellText(t->cellAt(r, 2)),
                          row == 300 ? QStringLiteral("t") : QStringLiteral("x"));
            }
        }
        // All 450 rows must appear once across the parts, in order.
        EXPECT_EQ(row, 450);
        doc = rtftest::read(writeRtf(doc.get()));
    }
}

// A cell merged down across the join of two parts keeps its merge when
// written: each part shows its share, and the rows go on as one table.
TEST(RtfTables, MergedDownAcrossTheJoinOfTwoParts) {
    QByteArray body;
    for (int r = 0; r < 250; ++r) {
        // Row 195 starts the merge and rows 196–205 continue it, which makes eleven rows. The
        // continuing rows carry no text in the first cell.
        const char* merge = r == 195 ? "\\clvmgf" : r > 195 && r <= 205 ? "\\clvmrg" : "";
        body += "\\trowd" + QByteArray(merge) + "\\cellx1000\\cellx2000\\pard\\intbl " +
                (r > 195 && r <= 205 ? QByteArray() : QByteArray::number(r)) +
                "\\cell x\\cell\\row";
    }
    auto doc = rtftest::read(kHead + "before\\par " + body + "\\pard after}");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
        std::vector<std::pair<int, int>> spans;  // (first row, rows) of the first column's cells
        int row = 0;
        for (QTextFrame* f : doc->rootFrame()->childFrames()) {
            auto* t = qobject_cast<QTextTable*>(f);
            ASSERT_NE(t, nullptr);
            for (int r = 0; r < t->rows(); ++r) {
                const QTextTableCell cell = t->cellAt(r, 0);
                // Records only cells that start in this row, shifted by the rows of earlier parts
                // to a document-wide row number.
                if (cell.row() == r) spans.emplace_back(row + r, cell.rowSpan());
            }
            row += t->rows();
        }
        ASSERT_EQ(row, 250);
        // the merged cell: rows 195-199 in the first part, 200-205 in the second
        const auto at = std::find(spans.begin(), spans.end(), std::make_pair(195, 5));
        ASSERT_NE(at, spans.end());
        ASSERT_NE(at + 1, spans.end());
        EXPECT_EQ(*(at + 1), std::make_pair(200, 6));
        EXPECT_EQ(*(at + 2), std::make_pair(206, 1));
        doc = rtftest::read(writeRtf(doc.get()));
    }
}

}  // namespace
