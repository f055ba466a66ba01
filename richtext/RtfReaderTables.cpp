// RTF reader: the tables of the document (rows, cells, nesting, the limits
// that keep a hostile file's tables bounded).

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTextTableFormat>
#include <algorithm>

#include "richtext/RtfFormat.h"
#include "richtext/RtfReaderImpl.h"

namespace richtext {

// Limits of one table: more columns than a word processor makes, or more
// cells than anyone reads, go on as text (cells separated by tabs, rows as
// paragraphs) rather than freezing the window.
constexpr int kMaxTableColumns = 63;
constexpr int kMaxTableCells = 40000;
// A long table is kept as consecutive tables of at most this many rows,
// which look and are written as one: the view lays out a document in steps,
// but one table in a single step, so a table of thousands of rows would hold
// up the first paint until all of it is laid out.
constexpr int kTablePartRows = 200;

// Width of a column made up for a cell past its row's definition, twips.
constexpr int kFreeCellTwips = 1440;

// Opens the next row of the table being read, or a new table at the cursor.
bool RtfReaderImpl::openRow() {
    if (table_ && qint64(use_.before + use_.rows + 1) * table_->columns() > kMaxTableCells) {
        closeTable();
        tableFull_ = true;
    }
    if (tableFull_) return false;
    if (!table_) {
        createTable();
    } else if (use_.rows >= kTablePartRows) {
        continueTable();
    } else if (use_.rows >= table_->rows()) {
        // rows in growing steps: each insertion costs the whole table
        table_->appendRows(qBound(1, table_->rows(), kTablePartRows - use_.rows));
    }
    tRow_ = use_.rows++;
    use_.spans.resize(size_t(use_.rows));
    rowOpen_ = true;
    pendingCol_ = false;
    layoutRow();
    cursor_.setPosition(table_->cellAt(tRow_, tCol_).firstPosition());
    return true;
}

// The open row's cells where its definition puts them, the columns its
// boundaries add to the grid.
void RtfReaderImpl::layoutRow() {
    std::vector<Span>& row = use_.spans[size_t(tRow_)];
    row.clear();
    // A boundary that does not move right leaves its cell a free column
    // right after the one before.
    std::vector<std::pair<int, bool>> edges;  // right edge, as defined
    int prev = use_.left;
    size_t fresh = 0;
    for (const CellDef& d : cellDefs_) {
        const bool moves = d.right > prev;
        prev = moves ? d.right : prev + 1;
        edges.emplace_back(prev, moves);
        if (!std::binary_search(use_.grid.begin(), use_.grid.end(), prev)) ++fresh;
    }
    if (!edges.empty() && use_.grid.size() + fresh <= size_t(kMaxTableColumns)) {
        prev = use_.left;
        for (size_t k = 0; k < edges.size(); ++k) {
            addBoundary(use_, edges[k].first, edges[k].second);
            row.push_back(Span{prev, edges[k].first, cellDefs_[k].merge});
            styleCell(columnAt(use_, prev), cellDefs_[k]);
            prev = edges[k].first;
        }
    } else {
        // no definition, or one past the column limit: cells one a
        // column, as they come
        Span first;
        freeSpan(use_.left, first);  // the first column always fits
        row.push_back(first);
    }
    tCell_ = 0;
    tCol_ = columnAt(use_, row.front().left);
}

bool RtfReaderImpl::freeSpan(int from, Span& span) {
    const auto next = std::upper_bound(use_.grid.begin(), use_.grid.end(), from);
    int right = next != use_.grid.end() ? *next : from + kFreeCellTwips;
    if (next == use_.grid.end() && !addBoundary(use_, right, false)) return false;
    span = Span{from, right, 0};
    return true;
}

bool RtfReaderImpl::addBoundary(TableUse& u, int x, bool fixed) {
    auto& g = u.grid;
    const auto it = std::lower_bound(g.begin(), g.end(), x);
    const int j = int(it - g.begin());
    if (it != g.end() && *it == x) {
        if (fixed) u.fixed[size_t(j)] = 1;
        return true;
    }
    if (g.size() >= size_t(kMaxTableColumns) || x <= u.left) return false;
    QTextTable* t = u.table;
    const int used = int(g.size());
    if (j == used) {  // past the last column: a spare one, or more in growing steps
        if (t->columns() <= used)
            t->appendColumns(qBound(1, t->columns(), kMaxTableColumns - t->columns()));
    } else {
        // splits column j: what it holds stays left of the new boundary
        t->insertColumns(j + 1, 1);
    }
    g.insert(it, x);
    u.fixed.insert(u.fixed.begin() + j, fixed ? 1 : 0);
    return true;
}

int RtfReaderImpl::columnAt(const TableUse& u, int leftEdge) {
    return int(std::upper_bound(u.grid.begin(), u.grid.end(), leftEdge) - u.grid.begin());
}

// The background and borders a row definition gives its cell.
void RtfReaderImpl::styleCell(int column, const CellDef& d) {
    auto colour = [this](int index) {
        return index > 0 && size_t(index) < colors_.size() ? colors_[size_t(index)] : QColor();
    };
    const QColor shade = colour(d.shade);
    bool any = shade.isValid();
    for (const CellBorder& b : d.border) any = any || b.style >= 0;
    if (!any) return;
    QTextTableCell cell = table_->cellAt(tRow_, column);
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    if (shade.isValid()) f.setBackground(shade);
    using S = QTextFrameFormat::BorderStyle;
    const CellBorder& top = d.border[0];
    if (top.style >= 0) {
        f.setTopBorderStyle(S(top.style));
        f.setTopBorder(twipsToPx(top.width));
        if (colour(top.color).isValid()) f.setTopBorderBrush(colour(top.color));
    }
    const CellBorder& left = d.border[1];
    if (left.style >= 0) {
        f.setLeftBorderStyle(S(left.style));
        f.setLeftBorder(twipsToPx(left.width));
        if (colour(left.color).isValid()) f.setLeftBorderBrush(colour(left.color));
    }
    const CellBorder& bottom = d.border[2];
    if (bottom.style >= 0) {
        f.setBottomBorderStyle(S(bottom.style));
        f.setBottomBorder(twipsToPx(bottom.width));
        if (colour(bottom.color).isValid()) f.setBottomBorderBrush(colour(bottom.color));
    }
    const CellBorder& right = d.border[3];
    if (right.style >= 0) {
        f.setRightBorderStyle(S(right.style));
        f.setRightBorder(twipsToPx(right.width));
        if (colour(right.color).isValid()) f.setRightBorderBrush(colour(right.color));
    }
    cell.setFormat(f);
}

void RtfReaderImpl::createTable() {
    // A table directly after a paragraph: insert it at that paragraph's
    // end, or Qt keeps the empty paragraph the \par opened before it.
    const int at = cursor_.position();
    const QTextBlock here = doc_->findBlock(at);
    const QTextBlock prev = here.previous();
    if (here.position() == at && here.length() == 1 && prev.isValid() &&
        prev.position() + prev.length() == at && !inLastTable(prev.position())) {
        cursor_.deletePreviousChar();
        if (cellStart_ >= at) cellStart_ = at - 1;
    }
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellSpacing(0);
    tf.setCellPadding(3);
    // as many columns as the row defines, taken as its boundaries come in
    const int columns = qBound(1, int(cellDefs_.size()), kMaxTableColumns);
    table_ = cursor_.insertTable(1, columns, tf);
    use_ = TableUse{table_, 0, 0, trleft_, {}, {}, {}};
}

// The next part of a long table, right after the last one and alike.
void RtfReaderImpl::continueTable() {
    TableUse last = std::move(use_);
    cursor_.setPosition(last.table->lastPosition() + 1);
    QTextTableFormat tf = last.table->format();
    tf.setProperty(PropTableContinues, true);
    // the parts overlap by the rules of their outer edges: their join looks
    // like the rule between two rows
    tf.setTopMargin(-2 * tf.border());
    table_ = cursor_.insertTable(1, qMax(1, int(last.grid.size())), tf);
    use_ = TableUse{table_, 0, last.before + last.rows, last.left, last.grid, last.fixed, {}};
    tables_.push_back(std::move(last));
}

// The row's last cell ended and content or another cell follows: a further
// column, or past the limits the last cell, after a tab.
void RtfReaderImpl::nextColumn() {
    pendingCol_ = false;
    std::vector<Span>& row = use_.spans[size_t(tRow_)];
    const int from = row.back().right;
    const bool more = std::upper_bound(use_.grid.begin(), use_.grid.end(), from) != use_.grid.end();
    const qint64 want = qint64(use_.grid.size()) + (more ? 0 : 1);
    Span next;
    if ((!more && use_.grid.size() >= size_t(kMaxTableColumns)) ||
        qint64(use_.before + use_.rows) * want > kMaxTableCells || !freeSpan(from, next)) {
        cursor_.setPosition(table_->cellAt(tRow_, tCol_).lastPosition());
        cursor_.insertText(QStringLiteral("\t"), formatFor(st().c));
        return;
    }
    row.push_back(next);
    ++tCell_;
    tCol_ = columnAt(use_, next.left);
    cursor_.setPosition(table_->cellAt(tRow_, tCol_).firstPosition());
}

// The table ends; its spare rows and columns go at the end of reading.
void RtfReaderImpl::closeTable() {
    if (!table_) return;
    rowOpen_ = pendingCol_ = false;
    tables_.push_back(std::move(use_));
    use_ = TableUse();
    cursor_.setPosition(table_->lastPosition() + 1);
    table_ = nullptr;
}

bool RtfReaderImpl::inLastTable(int position) const {
    const QTextTable* last = table_            ? table_.data()
                             : tables_.empty() ? nullptr
                                               : tables_.back().table.data();
    return last && position >= last->firstPosition() - 1 && position <= last->lastPosition();
}

void RtfReaderImpl::trimTables() {
    if (table_) tables_.push_back(std::move(use_));
    table_ = nullptr;
    // The parts of one long table share one grid: the union of theirs.
    for (size_t first = 0; first < tables_.size();) {
        size_t end = first + 1;
        while (end < tables_.size() && tables_[end].before > 0) ++end;
        // each boundary, and whether the rows of some part define it
        std::vector<std::pair<int, bool>> grid;
        for (size_t i = first; end > first + 1 && i < end; ++i)
            for (size_t j = 0; j < tables_[i].grid.size(); ++j)
                grid.emplace_back(tables_[i].grid[j], tables_[i].fixed[j] != 0);
        std::sort(grid.begin(), grid.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second > b.second);
        });
        grid.erase(std::unique(grid.begin(), grid.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   grid.end());
        const bool shared = end > first + 1 && grid.size() <= size_t(kMaxTableColumns);
        for (size_t i = first; i < end; ++i) {
            TableUse& u = tables_[i];
            QTextTable* t = u.table;
            if (!t) continue;
            if (t->rows() > u.rows) t->removeRows(u.rows, t->rows() - u.rows);
            if (shared)
                for (const auto& [x, fixed] : grid) addBoundary(u, x, fixed);
            const int used = qMax(1, int(u.grid.size()));
            if (t->columns() > used) t->removeColumns(used, t->columns() - used);
            mergeSpans(u);
        }
        first = end;
    }
    tables_.clear();
}

// Cells merged across (a cell over several columns of the grid, or cells
// joined by \clmrg) and down (\clvmrg under a cell of the same columns)
// become one; their column widths come from the grid.
void RtfReaderImpl::mergeSpans(TableUse& u) {
    QTextTable* t = u.table;
    const auto& g = u.grid;
    if (!t || g.empty()) return;
    // a column's width reaches from the last boundary a row defined
    QList<QTextLength> widths;
    int from = u.left;
    for (size_t j = 0; j < g.size(); ++j) {
        widths << (u.fixed[j] ? QTextLength(QTextLength::FixedLength, twipsToPx(g[j] - from))
                              : QTextLength());
        if (u.fixed[j]) from = g[j];
    }
    QTextTableFormat tf = t->format();
    tf.setColumnWidthConstraints(widths);
    t->setFormat(tf);

    struct Block {
        int row, first, last, rows;
        size_t head;  // its first cell in its row
    };
    std::vector<Block> blocks;
    // the block whose cells start in each column, to go on down
    std::vector<int> down(g.size() + 1, -1);
    const int rows = qMin(t->rows(), int(u.spans.size()));
    for (int r = 0; r < rows; ++r) {
        const std::vector<Span>& row = u.spans[size_t(r)];
        for (size_t k = 0; k < row.size();) {
            const size_t at = k;
            const Span& head = row[k];
            size_t e = k + 1;
            while (e < row.size() && (row[e].merge & MergeAcross)) ++e;
            const int first = columnAt(u, head.left);
            const int last = qMin(int(g.size()) - 1, columnAt(u, row[e - 1].right - 1));
            k = e;
            if (first > last) continue;
            const int above = down[size_t(first)];
            if ((head.merge & MergeDown) && above >= 0 && blocks[size_t(above)].last == last &&
                blocks[size_t(above)].row + blocks[size_t(above)].rows == r) {
                ++blocks[size_t(above)].rows;
                continue;
            }
            down[size_t(first)] = int(blocks.size());
            blocks.push_back(Block{r, first, last, 1, at});
        }
    }
    for (const Block& b : blocks)
        if (b.rows > 1 || b.last > b.first)
            t->mergeCells(b.row, b.first, b.rows, b.last - b.first + 1);
    // merged down across the join with the next part, or the part before
    const auto mark = [t](int row, int column, int property) {
        QTextTableCell cell = t->cellAt(row, column);
        QTextCharFormat f = cell.format();
        f.setProperty(property, true);
        cell.setFormat(f);
    };
    for (const Block& b : blocks) {
        const Span& head = u.spans[size_t(b.row)][size_t(b.head)];
        if (b.row == 0 && u.before > 0 && (head.merge & MergeDown))
            mark(0, b.first, PropCellMergedUp);
        if (b.row + b.rows == rows && (head.merge & (MergeDown | MergeDownFirst)))
            mark(b.row, b.first, PropCellMergesDown);
    }
}

void RtfReaderImpl::onCell(bool nested) {
    if (nested) {  // cells of inner tables: kept in order, separated by tabs
        emitChar('\t');
        return;
    }
    flushBytes();
    flushRun();
    const ParaProps p = st().p;
    if (!rowOpen_ && !tableFull_) {
        // The cell's text was read before the table was known: move it in.
        const int end = cursor_.position();
        if (cellStart_ > end) cellStart_ = end;
        QTextDocumentFragment frag;
        if (end > cellStart_) {
            QTextCursor c(doc_);
            c.setPosition(cellStart_);
            c.setPosition(end, QTextCursor::KeepAnchor);
            frag = c.selection();
            c.removeSelectedText();
            doc_->rootFrame();
        }
        cursor_.setPosition(cellStart_);
        // right after the table just read: its next row
        if (!table_ && !tables_.empty() && tables_.back().table &&
            tables_.back().table->lastPosition() + 1 == cellStart_) {
            use_ = std::move(tables_.back());
            table_ = use_.table;
            tables_.pop_back();
        }
        const bool opened = openRow();
        if (!frag.isEmpty()) cursor_.insertFragment(frag);
        if (!opened) {
            cursor_.insertText(QStringLiteral("\t"), formatFor(st().c));
            return;
        }
    } else if (pendingCol_) {
        nextColumn();  // an empty cell past the row's columns
    }
    if (tableFull_) {
        cursor_.insertText(QStringLiteral("\t"), formatFor(st().c));
        return;
    }
    applyBlockFormat(p, takeListText(p));
    const std::vector<Span>& row = use_.spans[size_t(tRow_)];
    if (size_t(tCell_) + 1 < row.size()) {
        ++tCell_;
        tCol_ = columnAt(use_, row[size_t(tCell_)].left);
        cursor_.setPosition(table_->cellAt(tRow_, tCol_).firstPosition());
    } else {
        pendingCol_ = true;
    }
    cellStart_ = cursor_.position();
}

void RtfReaderImpl::onRow() {
    flushBytes();
    flushRun();
    if (tableFull_) {  // a row of a table too large: one paragraph
        endParagraph();
        return;
    }
    if (!table_) return;
    rowOpen_ = pendingCol_ = false;
    cursor_.setPosition(table_->lastPosition() + 1);
    cellStart_ = cursor_.position();
}

}  // namespace richtext
