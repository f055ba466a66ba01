// RTF reader: the tables of the document (rows, cells, nesting, the limits
// that keep a hostile file's tables bounded).

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTextTableFormat>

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
    tCol_ = 0;
    rowOpen_ = true;
    pendingCol_ = false;
    cursor_.setPosition(table_->cellAt(tRow_, 0).firstPosition());
    return true;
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
    // Column widths from the row's cell boundaries (15 twips a pixel);
    // a boundary that does not move right leaves its column free.
    const int columns = qBound(1, cellxCount_, kMaxTableColumns);
    QList<QTextLength> widths;
    int left = trleft_;
    for (int x : cellx_) {
        if (widths.size() >= columns) break;
        widths << (x > left ? QTextLength(QTextLength::FixedLength, (x - left) / 15.0)
                            : QTextLength());
        left = qMax(left, x);
    }
    if (!widths.isEmpty()) tf.setColumnWidthConstraints(widths);
    table_ = cursor_.insertTable(1, columns, tf);
    use_ = TableUse{table_, 0, columns};
}

// The next part of a long table, right after the last one and alike.
void RtfReaderImpl::continueTable() {
    const TableUse last = use_;
    tables_.push_back(last);
    cursor_.setPosition(last.table->lastPosition() + 1);
    QTextTableFormat tf = last.table->format();
    tf.setProperty(PropTableContinues, true);
    // the parts overlap by the rules of their outer edges: their join looks
    // like the rule between two rows
    tf.setTopMargin(-2 * tf.border());
    table_ = cursor_.insertTable(1, last.table->columns(), tf);
    use_ = TableUse{table_, 0, last.columns, last.before + last.rows};
}

// The row's last cell ended and content or another cell follows: a further
// column, or past the limits the last cell, after a tab.
void RtfReaderImpl::nextColumn() {
    pendingCol_ = false;
    const int want = tCol_ + 2;
    if (want > kMaxTableColumns || qint64(use_.before + use_.rows) * want > kMaxTableCells) {
        cursor_.setPosition(table_->cellAt(tRow_, tCol_).lastPosition());
        cursor_.insertText(QStringLiteral("\t"), formatFor(st().c));
        return;
    }
    if (want > table_->columns())
        table_->appendColumns(qMin(table_->columns(), kMaxTableColumns - table_->columns()));
    ++tCol_;
    use_.columns = qMax(use_.columns, tCol_ + 1);
    cursor_.setPosition(table_->cellAt(tRow_, tCol_).firstPosition());
}

// The table ends; its spare rows and columns go at the end of reading.
void RtfReaderImpl::closeTable() {
    if (!table_) return;
    rowOpen_ = pendingCol_ = false;
    tables_.push_back(use_);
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
    if (table_) tables_.push_back(use_);
    table_ = nullptr;
    // The parts of one long table keep the columns of the widest.
    for (size_t first = 0; first < tables_.size();) {
        size_t end = first + 1;
        int columns = tables_[first].columns;
        for (; end < tables_.size() && tables_[end].before > 0; ++end)
            columns = qMax(columns, tables_[end].columns);
        for (size_t i = first; i < end; ++i) {
            QTextTable* t = tables_[i].table;
            if (!t) continue;
            if (t->rows() > tables_[i].rows)
                t->removeRows(tables_[i].rows, t->rows() - tables_[i].rows);
            if (t->columns() > columns)
                t->removeColumns(columns, t->columns() - columns);
            else if (t->columns() < columns)
                t->appendColumns(columns - t->columns());
        }
        first = end;
    }
    tables_.clear();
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
            use_ = tables_.back();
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
    use_.columns = qMax(use_.columns, tCol_ + 1);  // the cell just ended
    if (tCol_ + 1 < table_->columns()) {
        ++tCol_;  // counts once something goes in or ends it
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
