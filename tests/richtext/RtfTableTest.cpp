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

#include "RtfTestUtil.h"
#include "richtext/Rtf.h"
#include "tests/support/WordProcessor.h"

using namespace richtext;

namespace {

// A header with one SimSun font at charset 134 and a colour table whose entry 0 is empty, then
// yellow, green and blue as entries 1 to 3, so \clcbpat1 to \clcbpat3 name those and \clcbpat0
// none; the trailing \pard starts a plain paragraph.
const QByteArray kHead =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
    "{\\colortbl ;\\red255\\green255\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}"
    "\\pard ";

// One cell as the document shows it: where it starts, how far it reaches,
// its text and its background ("" none).
struct Cell {
    // row and col are the top-left grid position of the cell; the spans count the grid rows and
    // columns it covers.
    int row, col, rowSpan, colSpan;
    QString text;
    // The colour in "#rrggbb" form, empty when the cell format has no background brush.
    QString bg;
    // Defaulted equality lets whole vectors of cells be compared by EXPECT_EQ.
    bool operator==(const Cell&) const = default;
};

// Found by gtest through argument-dependent lookup to print cells in failures, e.g. (1,0 1x2 "合并"
// ).
void PrintTo(const Cell& c, std::ostream* os) {
    *os << "(" << c.row << "," << c.col << " " << c.rowSpan << "x" << c.colSpan << " \""
        << c.text.toStdString() << "\" " << c.bg.toStdString() << ")";
}

// Searches only the root frame's direct children; null when the document holds no table there.
QTextTable* firstTable(QTextDocument* doc) {
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
    return nullptr;
}

// Selects from the cell's first to its last position; selectedText puts U+2029 between paragraphs,
// turned into '\n' so expected texts such as "a\na2" stay plain.
QString cellText(const QTextTableCell& cell) {
    QTextCursor k = cell.firstCursorPosition();
    k.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return k.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Every cell of the table, row by row, each once.
std::vector<Cell> cellsOf(QTextTable* t) {
    std::vector<Cell> out;
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // cellAt gives the spanning cell for every grid position it covers, so positions that
            // are not its top-left corner are skipped and each merged cell is listed once.
            if (cell.row() != r || cell.column() != c) continue;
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
    // Mirrors Cell with C strings so expected tables can be written as literals; they are turned
    // into Cell through QString::fromUtf8.
    int row, col, rowSpan, colSpan;
    const char* text;
    const char* bg;
};

struct TableCase {
    const char* name;
    QByteArray body;  // after kHead, before the closing brace
    // The expected grid width once the boundaries of all rows are put together.
    int columns;
    std::vector<Want> cells;
};

// "a|b|c" above "合并" (two columns) and "生宣": the second row's boundaries
// are its own, so "生宣" stays in the third column.
const std::vector<Want> kMergedAcross = {
    {0, 0, 1, 1, "a", ""},    {0, 1, 1, 1, "b", ""},    {0, 2, 1, 1, "c", ""},
    {1, 0, 1, 2, "合并", ""}, {1, 2, 1, 1, "生宣", ""},
};

// In "boundaries that fall between the earlier ones", rows at 1000,3000 and 2000,3000 give the
// grid 1000,2000,3000: three columns, with b covering columns 1 and 2 and c covering 0 and 1; in
// "more cells than boundaries" the three cells of the second row widen the grid, and the first row
// gets an empty third cell.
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

// Lets gtest name a failing parameter by its case name.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class RtfTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(RtfTables, KeepTheirLayoutThroughWriteAndRead) {
    const TableCase& c = GetParam();
    // The body sits between a "before" paragraph and the closing brace, and each body ends with a
    // paragraph "after".
    auto doc = rtftest::read(kHead + "before\\par " + c.body + "}");
    // The first pass checks the document as read; doc is then replaced by what writeRtf produced,
    // read again, so the second pass checks the round trip.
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

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_', e.g. "merged down" becomes "merged_down".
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

// Row 3 has no entry at column 0 because 竖并 covers both (2,0) and (3,0).
const Want kLibreOfficeCells[] = {
    {0, 0, 1, 1, "纸名", ""},        {0, 1, 1, 1, "产地", ""}, {0, 2, 1, 1, "类别", "#ffff00"},
    {1, 0, 1, 2, "合并", "#00ff00"}, {1, 2, 1, 1, "生宣", ""}, {2, 0, 2, 1, "竖并", ""},
    {2, 1, 1, 1, "甲", ""},          {2, 2, 1, 1, "乙", ""},   {3, 1, 1, 1, "丙", ""},
    {3, 2, 1, 1, "丁", ""},
};

// Converts `file` into `format` with LibreOffice; the converted file's path.
QString convertWithLibreOffice(const QTemporaryDir& dir, const QString& file, const QString& format,
                               const QString& ext) {
    // Looks for soffice on PATH first, then falls back to the usual install path.
    QString exe = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (exe.isEmpty()) exe = QStringLiteral("/usr/bin/soffice");
    // A folder named after the extension inside dir, passed as --outdir.
    const QString out = dir.filePath(ext);
    QProcess p;
    // -env:UserInstallation gives LibreOffice a fresh profile inside the temporary folder instead
    // of the user's own.
    p.start(exe, {QStringLiteral("-env:UserInstallation=file://") +
                      dir.filePath(QStringLiteral("profile")),
                  QStringLiteral("--headless"), QStringLiteral("--norestore"),
                  QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out, file});
    // Waits up to 180000 ms; on timeout the process is killed and an empty path returned, so the
    // caller's open fails and its ASSERT reports it.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    // The path LibreOffice gives the converted file, e.g. table.html becomes <dir>/rtf/table.rtf;
    // the exit code is not checked, so a failed conversion shows up as a file that cannot be
    // opened.
    return out + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + ext;
}

TEST(LibreOfficeTables, KeepTheirLayoutThroughReadWriteAndRead) {
    REQUIRE_WORD_PROCESSOR();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("table.html"));
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The inner block closes the file so LibreOffice reads it complete.
        f.write(kLibreOfficePage);
    }
    // "rtf:Rich Text Format" names the output format together with the export filter to use.
    QFile made(convertWithLibreOffice(dir, page, QStringLiteral("rtf:Rich Text Format"),
                                      QStringLiteral("rtf")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << made.fileName().toStdString();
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
        // 前文 is two characters, so left(3) also takes the paragraph break.
        EXPECT_EQ(doc->toPlainText().left(3), QStringLiteral("前文\n"));
        EXPECT_TRUE(doc->toPlainText().endsWith(QStringLiteral("\n后文")));
        doc = rtftest::read(writeRtf(doc.get()));
    }

    // LibreOffice reads the merged and shaded cells we write.
    const QString ours = dir.filePath(QStringLiteral("ours.rtf"));
    {
        QFile f(ours);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // What is written is the document after both passes of reading and writing.
        f.write(writeRtf(doc.get()));
    }
    // Turning our RTF into HTML shows the spans and shading as LibreOffice understood them, as td
    // attributes.
    QFile html(convertWithLibreOffice(dir, ours, QStringLiteral("html"), QStringLiteral("html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly)) << html.fileName().toStdString();
    const QString text = QString::fromUtf8(html.readAll());
    const struct {
        const char* pattern;
    } seen[] = {
        {R"(<td[^>]*colspan="2"[^>]*bgcolor="#00ff00"[^>]*>(?:(?!</td>).)*合并)"},
        {R"(<td[^>]*rowspan="2"[^>]*>(?:(?!</td>).)*竖并)"},
        {R"(<td[^>]*bgcolor="#ffff00"[^>]*>(?:(?!</td>).)*类别)"},
    };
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
