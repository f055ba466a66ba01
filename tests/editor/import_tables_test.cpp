// A table imported from a word processor's document keeps its layout in
// the pane: merged cells, shaded cells, no paragraph added.

#include <QTextTable>

#include "tests/editor/ImportFixture.h"

using namespace importtest;

namespace {

// Three columns and four rows. The first row's third cell is shaded, the second row joins two
// columns, and the third row's first cell spans two rows, so the fourth row's two cells fall in
// columns 1 and 2.
const char kTablePage[] = R"(<html><head><meta charset="utf-8"></head><body>
<p>纸张表</p>
<table border="1" cellspacing="0">
<tr><td width="80">纸名</td><td width="80">产地</td><td width="80" bgcolor="#ffff00">类别</td></tr>
<tr><td colspan="2">合并</td><td>生宣</td></tr>
<tr><td rowspan="2">竖并</td><td>甲</td><td>乙</td></tr>
<tr><td>丙</td><td>丁</td></tr>
</table>
<p>表后</p>
</body></html>
)";

// Selects from the cell's first position to its last and returns the text in between.
QString textOf(const QTextTableCell& cell) {
    QTextCursor k = cell.firstCursorPosition();
    k.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return k.selectedText();
}

TEST_F(ImportTest, ATableKeepsItsMergedAndShadedCells) {
    REQUIRE_WORD_PROCESSOR();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString html = dir.filePath(QStringLiteral("表格.html"));
    {
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTablePage);
    }
    // The office server converts the page into a docx in the same folder, and both the page and
    // the docx are imported in turn.
    const auto docx =
        OfficeServer::convert(html, QStringLiteral("docx:MS Word 2007 XML"), dir.path());
    ASSERT_TRUE(docx) << docx.error().toStdString();
    for (const QString& path : {html, docx.value()}) {
        SCOPED_TRACE(path.toStdString());
        importFile(path);
        waitForWorkers();
        ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();
        QTextTable* t = nullptr;
        // Takes the first child frame of the root that is a table.
        for (QTextFrame* f : ed->Editor->document()->rootFrame()->childFrames())
            if ((t = qobject_cast<QTextTable*>(f))) break;
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->columns(), 3);
        ASSERT_EQ(t->rows(), 4);
        const struct {
            int row, col, rowSpan, colSpan;
            const char* text;
        } cells[] = {
            {0, 0, 1, 1, "纸名"}, {0, 2, 1, 1, "类别"}, {1, 0, 1, 2, "合并"}, {1, 2, 1, 1, "生宣"},
            {2, 0, 2, 1, "竖并"}, {3, 1, 1, 1, "丙"},   {3, 2, 1, 1, "丁"},
        };
        for (const auto& c : cells) {
            SCOPED_TRACE(c.text);
            const QTextTableCell cell = t->cellAt(c.row, c.col);
            EXPECT_EQ(cell.row(), c.row);
            EXPECT_EQ(cell.column(), c.col);
            EXPECT_EQ(cell.rowSpan(), c.rowSpan);
            EXPECT_EQ(cell.columnSpan(), c.colSpan);
            EXPECT_EQ(textOf(cell), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(t->cellAt(0, 2).format().background().color(), QColor(255, 255, 0));
        // The first cell's text follows the paragraph before the table directly, with no empty
        // paragraph between them.
        EXPECT_TRUE(paneText().startsWith(QStringLiteral("纸张表\n纸名")));
    }
}

}  // namespace
