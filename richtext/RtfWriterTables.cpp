// RTF writer: tables, each row with its own cell boundaries, merges, shading and borders.

#include "richtext/RtfWriterImpl.h"

namespace richtext::writer_detail {

// The colours of the tables' cells: backgrounds and borders.
void Writer::collectCellColors(QTextFrame* frame) {
    // Recurses into every child frame, tables included, so the colours of tables nested in cells
    // enter the colour table too; this has to run before any cell is written, because cellFormat
    // only looks colours up with colorIndex.
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    // cellAt gives the spanning cell at every position it covers, so only the
                    // position where the cell starts is read, and a merged cell's colours are
                    // taken once.
                    if (cell.row() != r || cell.column() != c) continue;
                    const QTextCharFormat f = cell.format();
                    // A brush whose style is Qt::NoBrush carries no colour, so it adds nothing to
                    // the table.
                    for (auto p :
                         {QTextFormat::BackgroundBrush, QTextFormat::TableCellTopBorderBrush,
                          QTextFormat::TableCellLeftBorderBrush,
                          QTextFormat::TableCellBottomBorderBrush,
                          QTextFormat::TableCellRightBorderBrush})
                        if (f.hasProperty(p) && f.brushProperty(p).style() != Qt::NoBrush)
                            addColor(f.brushProperty(p).color());
                }
        }
        collectCellColors(child);
    }
}

// A cell's background and borders as RTF cell words.
void Writer::cellFormat(const QTextTableCellFormat& f) {
    // The order of the entries (top, left, bottom, right) is the order in which each cell's border
    // words come out.
    static const struct {
        const char* word;
        QTextFormat::Property style, width, brush;
    } kSides[] = {
        {"\\clbrdrt", QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorder,
         QTextFormat::TableCellTopBorderBrush},
        {"\\clbrdrl", QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorder,
         QTextFormat::TableCellLeftBorderBrush},
        {"\\clbrdrb", QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellBottomBorder,
         QTextFormat::TableCellBottomBorderBrush},
        {"\\clbrdrr", QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorder,
         QTextFormat::TableCellRightBorderBrush},
    };
    for (const auto& side : kSides) {
        // A side is written only when its style is set; a width or brush without a style produces
        // no border words.
        if (!f.hasProperty(side.style)) continue;
        out_ += side.word;
        switch (QTextFrameFormat::BorderStyle(f.intProperty(side.style))) {
            case QTextFrameFormat::BorderStyle_None:
                out_ += "\\brdrnone";
                break;
            case QTextFrameFormat::BorderStyle_Double:
                out_ += "\\brdrdb";
                break;
            case QTextFrameFormat::BorderStyle_Dotted:
                out_ += "\\brdrdot";
                break;
            case QTextFrameFormat::BorderStyle_Dashed:
                out_ += "\\brdrdash";
                break;
            case QTextFrameFormat::BorderStyle_DotDash:
                out_ += "\\brdrdashd";
                break;
            case QTextFrameFormat::BorderStyle_DotDotDash:
                out_ += "\\brdrdashdd";
                break;
            case QTextFrameFormat::BorderStyle_Inset:
                out_ += "\\brdrinset";
                break;
            case QTextFrameFormat::BorderStyle_Outset:
                out_ += "\\brdroutset";
                break;
            // The solid style and any style not listed fall back to a single line.
            default:
                out_ += "\\brdrs";
                break;
        }
        // The width is converted by pxToTwips and bounded to 0..255, so a negative or huge width
        // still gives a valid \brdrw.
        num("\\brdrw", qBound(0, pxToTwips(f.doubleProperty(side.width)), 255));
        const QBrush b = f.brushProperty(side.brush);
        // A colour index of 0 writes no \brdrcf; the same holds for a NoBrush side.
        if (const int cf = b.style() != Qt::NoBrush ? colorIndex(b.color()) : 0)
            num("\\brdrcf", cf);
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        if (const int cb = colorIndex(f.background().color())) num("\\clcbpat", cb);
}

void Writer::writeTable(QTextTable* table, bool goesOn) {
    const int rows = table->rows(), cols = table->columns();
    // Cell boundaries: fixed column widths as they are (15 twips a pixel),
    // other columns share what a 9000-twip row leaves.
    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    // Example: 4 columns give 9000 / 4 = 2250 twips each; 40 columns would give 225, which is
    // raised to 300.
    const int fallback = cols > 0 ? qMax(300, 9000 / cols) : 9000;
    std::vector<qint64> cellx;
    qint64 right = 0;
    for (int c = 0; c < cols; ++c) {
        const QTextLength w = constraints.value(c);
        // The boundaries are cumulative right edges. For example, a fixed 100-pixel column then a
        // percentage column in a 2-column table gives cellx 1500, then 1500 + 4500 = 6000.
        right += w.type() == QTextLength::FixedLength && w.rawValue() > 0
                     ? qMax<qint64>(1, qRound64(w.rawValue() * 15))
                     : fallback;
        cellx.push_back(right);
    }
    // Each row has its own cells: a cell merged across has the boundary of
    // its last column; under a cell merged down, the row has a \clvmrg cell
    // of the same columns.
    std::vector<QTextTableCell> line;
    // Marks a table that carries on an earlier part, where the row 0 cells flagged as merged up
    // continue a vertical merge begun there.
    const bool continues = table->format().boolProperty(PropTableContinues);
    for (int r = 0; r < rows; ++r) {
        // A paragraph already written before the row is closed with \par, since the row definition
        // must start on its own.
        if (!firstBlock_) out_ += "\\par\n";
        firstBlock_ = true;  // the row's first cell needs no \par
        out_ += "\\trowd\\trgaph108";
        line.clear();
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = table->cellAt(r, c);
            // The last column is bounded to c..cols-1, so c always advances by at least one column
            // and the loop ends even with a bad span.
            const int last = qBound(c, cell.column() + cell.columnSpan() - 1, cols - 1);
            // merged down, within this part of the table or across its joins
            const QTextCharFormat f = cell.format();
            const int end = cell.row() + cell.rowSpan();
            // A cell whose start row is above r is covered by a merge from above and gets \clvmrg.
            // A cell that starts a vertical merge gets \clvmgf: either it spans several rows, or
            // it reaches the last row while the table goes on and is flagged to merge down into
            // the next part.
            if (cell.row() < r || (r == 0 && continues && f.boolProperty(PropCellMergedUp)))
                out_ += "\\clvmrg";
            else if (cell.rowSpan() > 1 ||
                     (goesOn && end == rows && f.boolProperty(PropCellMergesDown)))
                out_ += "\\clvmgf";
            // The cell's border and shading words come before its \cellx, which closes each cell
            // definition.
            cellFormat(f.toTableCellFormat());
            num("\\cellx", cellx[size_t(last)]);
            line.push_back(cell);
            c = last + 1;
        }
        out_ += '\n';
        // Contents follow the definitions in the same order, one \cell for each cell defined, so
        // that the counts match.
        for (const QTextTableCell& cell : line) {
            if (cell.row() == r) {
                // Reset for each cell, so the cell's first paragraph writes no \par before it.
                firstBlock_ = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    // A frame inside a cell, such as a nested table, is written through writeFrame
                    // with intbl set.
                    if (QTextFrame* child = it.currentFrame())
                        writeFrame(child, true);
                    else
                        writeBlock(it.currentBlock(), true);
                }
            } else {
                // A cell covered by a merge from above still needs an empty in-table paragraph to
                // fill its place.
                out_ += "\\pard\\intbl ";
            }
            out_ += "\\cell\n";
        }
        out_ += "\\row\n";
        firstBlock_ = true;
    }
    // When the table goes on in a next part, paragraph properties are left as they are, not reset.
    if (!goesOn) out_ += "\\pard ";
    firstBlock_ = true;  // the block after the table follows \row directly
}

}  // namespace richtext::writer_detail
