/*
 * Shows article titles in a list view whose rows come from TitleModel: either its own string list
 * or a count plus a function that gives each row's text on demand. TitleDelegate draws each row
 * from the list's display settings, with stripes or one list colour, title pictures and the
 * selection. The mouse, key and drag handlers emit userSelected, popupRequested and titleDropped
 * instead of acting themselves. A drag starts only from a left press on a row while dragAllowed()
 * holds, carries a private MIME format, and is accepted only by this same list. TitleEditor is a
 * borderless line edit that reports Enter and context menus by signal and hides itself when the
 * focus moves elsewhere in the window.
 */
#include "mainwindow/TitleList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/core/AppSettings.h"
#include "platform/core/ColorCode.h"
#include "widgets/Icons.h"

namespace {

// A private format: together with the source check in the drag handlers, this means only drags
// started by startTitleDrag are accepted.
const char* const kTitleMime = "application/x-yunjan-title-row";

QColor sysColor(int n) {
    return platform::colorFromCode(platform::sysColorCode(n));
}

// Draws one title: stripes or plain rows, the title picture in picture mode,
// the highlight of the selected title and the focus rectangle.
class TitleDelegate : public QStyledItemDelegate {
  public:
    // The delegate keeps the list so that painting can read its display modes, height and colour
    // each time a row is drawn.
    explicit TitleDelegate(TitleList* list) : QStyledItemDelegate(list), list_(list) {}

    // Every row is the viewport's width and the list's current item height, whatever the index,
    // which is why the view can use uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(list_->viewport()->width(), list_->itemHeight());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const int i = index.row();
        const bool selected = option.state & QStyle::State_Selected;
        // Mode 2 is picture mode: the pixmap is drawn 3 px from the left and the text starts 24 px
        // in, so the two do not overlap.
        const bool pictures = list_->numberDisplayMode() == 2;
        const QString text = index.data(Qt::DisplayRole).toString();
        QRect textRect = r;
        if (pictures) textRect.setLeft(r.left() + 24);

        p->save();
        // The clip and save/restore keep the fill, pixmap and font from spilling into neighbouring
        // rows or leaking into later painting.
        p->setClipRect(r);
        p->setFont(option.font);
        QColor brush;
        QColor pen;
        if (selected) {
            brush = sysColor(platform::COLOR_HIGHLIGHT);
            pen = sysColor(platform::COLOR_HIGHLIGHTTEXT);
        } else {
            // Title mode 0 stripes the rows: even rows such as row 0 get the inactive-caption-text
            // colour and odd rows the window colour. Any other mode fills every row with
            // listColor().
            brush =
                list_->titleDisplayMode() == 0
                    ? sysColor(i % 2 ? platform::COLOR_WINDOW : platform::COLOR_INACTIVECAPTIONTEXT)
                    : list_->listColor();
            pen = sysColor(platform::COLOR_WINDOWTEXT);
        }
        p->fillRect(r, brush);
        if (pictures)
            p->drawPixmap(r.left() + 3, r.top(),
                          icons::pixmap(selected ? icons::TitleSelected : icons::Title));
        p->setPen(pen);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // The focus frame is drawn only while the list itself has the focus, so a list that has
        // lost it shows no dotted row.
        if ((option.state & QStyle::State_HasFocus) && list_->hasFocus()) {
            QStyleOptionFocusRect fo;
            fo.rect = r;
            fo.state = option.state;
            fo.backgroundColor = brush;
            list_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, p, list_);
        }
        p->restore();
    }

  private:
    TitleList* list_;
};

}  // namespace

QVariant TitleModel::data(const QModelIndex& index, int role) const {
    // Only the display role is answered, and an out-of-range row gives an empty value instead of
    // reaching text(), which does not check its row.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return text(index.row());
}

Qt::ItemFlags TitleModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The notice line can be shown but never selected, so clicks and keys cannot make it current
    // as a title.
    return notice_ ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// A full reset: the source function and its count are dropped, and rowCount falls back to the
// string list.
void TitleModel::setTitles(const QStringList& titles, bool notice) {
    beginResetModel();
    titles_ = titles;
    textAt_ = nullptr;
    count_ = 0;
    notice_ = notice;
    endResetModel();
}

void TitleModel::setSource(int count, TextAt textAt) {
    beginResetModel();
    titles_.clear();
    textAt_ = std::move(textAt);
    // A null function gives zero rows, and a negative count is clamped to 0.
    count_ = textAt_ ? qMax(0, count) : 0;
    notice_ = false;
    endResetModel();
}

void TitleModel::append(const QStringList& titles) {
    if (titles.isEmpty()) return;
    // Converting the source to strings keeps the row count and the texts as they were, so the view
    // needs no reset before the insert. For example, a source of 3 rows becomes 3 strings, and
    // appending 2 inserts rows 3 and 4.
    if (textAt_) {
        // The source cannot grow: its rows become strings of their own.
        QStringList own;
        own.reserve(count_);
        for (int i = 0; i < count_; ++i) own << textAt_(i);
        textAt_ = nullptr;
        count_ = 0;
        titles_ = std::move(own);
    }
    const int first = int(titles_.size());
    // The inserted range runs from the old end to the old end plus the new count minus one: with 5
    // titles and 2 added, this is rows 5 to 6.
    beginInsertRows(QModelIndex(), first, first + int(titles.size()) - 1);
    titles_ += titles;
    notice_ = false;
    endInsertRows();
}

void TitleModel::moveTitle(int from, int to) {
    const int n = rowCount();
    // Out-of-range rows and a move onto the same row are ignored; Qt would refuse the latter in
    // beginMoveRows anyway.
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    // beginMoveRows names the row the title goes in front of.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // With a source function only the view is told of the move; the texts come from the source,
    // which has already moved them.
    if (!textAt_) titles_.move(from, to);
    endMoveRows();
}

// The model is a child of the list, so it lives exactly as long as the view.
TitleList::TitleList(QWidget* parent) : QListView(parent), model_(new TitleModel(this)) {
    setModel(model_);
    setItemDelegate(new TitleDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own drag-and-drop is off, while drops are still accepted: dragging goes through
    // startTitleDrag and the overridden drag event handlers.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // A 9-point font is set on the list; the delegate draws with it through option.font.
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    // Rows start with the first default workbook colour until setListColor is called.
    setListColor(platform::colorFromCode(platform::AppSettings::kDefaultWorkbookColors[0]));
}

TitleList::~TitleList() = default;

void TitleList::setTitleDisplayMode(int m) {
    titleMode_ = m;
    // Only a repaint is needed: the mode changes colours, not sizes.
    viewport()->update();
}

void TitleList::setItemHeight(int h) {
    itemHeight_ = h;
    // Uniform item sizes are cached by the view: make it measure again.
    setUniformItemSizes(false);
    setUniformItemSizes(true);
    // Laying the items out again applies the new height to every row before the repaint.
    doItemsLayout();
    viewport()->update();
}

void TitleList::setListColor(const QColor& c) {
    listColor_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, c);
    // Setting the palette's Base colour as well makes the area below the last row match the rows'
    // fill.
    setPalette(pal);
    viewport()->update();
}

bool TitleList::wouldStartDrag(const QPoint& pos) const {
    // Both are needed: dragging must be allowed, and pos must lie on a row.
    return dragAllowed() && indexAt(pos).isValid();
}

void TitleList::markDropTarget(const QPoint& pos) {
    const QModelIndex idx = indexAt(pos);
    // Over empty space the previous target stays marked.
    if (!idx.isValid()) return;
    const QRect r = visualRect(idx);
    if (r == feedback_) return;
    // Both the old and the new rectangle are repainted with a one-pixel margin, so the whole
    // dotted frame is erased and redrawn.
    viewport()->update(feedback_.adjusted(-1, -1, 1, 1));
    feedback_ = r;
    viewport()->update(feedback_.adjusted(-1, -1, 1, 1));
}

void TitleList::eraseFeedback() {
    if (!feedback_.isEmpty()) viewport()->update(feedback_.adjusted(-1, -1, 1, 1));
    feedback_.setBottom(0);
    feedback_ = QRect();
}

void TitleList::selectQuietly(int row) {
    // Any row outside 0..count()-1, such as -1, clears both the current row and the selection.
    // Nothing here emits userSelected; only the input handlers do.
    if (row < 0 || row >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(row);
}

int TitleList::selectedRow() const {
    // Single selection means the first selected index is the only one.
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TitleList::setTitles(const QStringList& texts) {
    model_->setTitles(texts);
}

void TitleList::setTitleSource(int count, TitleModel::TextAt textAt) {
    model_->setSource(count, std::move(textAt));
}

void TitleList::showNotice(const QString& text) {
    model_->setTitles({text}, true);
}

void TitleList::addItems(const QStringList& texts) {
    model_->append(texts);
}

void TitleList::moveTitle(int from, int to) {
    model_->moveTitle(from, to);
}

void TitleList::setCurrentRow(int row) {
    // As a list of items does: in single selection the current row is the
    // selected one.
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

bool TitleList::isRowSelected(int row) const {
    return selectionModel()->isSelected(model_->index(row));
}

void TitleList::setRowSelected(int row, bool selected) {
    selectionModel()->select(
        model_->index(row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

QRect TitleList::rowRect(int row) const {
    return visualRect(model_->index(row));
}

void TitleList::scrollToRow(int row) {
    scrollTo(model_->index(row));
}

// Each path compares the selection before and after the press, so userSelected reports only a
// change, or a left click on a row.
void TitleList::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int before = selectedRow();
    if (e->button() == Qt::RightButton) {
        // The right button selects (and shows) the title under the pointer
        // before the popup menu is asked for.
        if (const QModelIndex it = indexAt(pos); it.isValid()) {
            setCurrentIndex(it);
            if (selectedRow() != before) emit userSelected();
        }
        // The right button never reaches QListView, so the base class neither selects nor clears
        // by itself; only the code above changes the selection.
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
    const bool onTitle = indexAt(pos).isValid();
    if (e->button() == Qt::LeftButton) {
        // The press is remembered for mouseMoveEvent: the position for the drag distance and the
        // row, which is -1 over empty space, so no drag can start there.
        pressed_ = true;
        pressPos_ = pos;
        pressRow_ = indexAt(pos).row();
    }
    // A click on the title already selected shows it again.
    if (selectedRow() >= 0 &&
        (selectedRow() != before || (e->button() == Qt::LeftButton && onTitle)))
        emit userSelected();
}

void TitleList::mouseMoveEvent(QMouseEvent* e) {
    // While a drag can start, the base class never sees the move, so holding the left button and
    // moving does not drag the selection along the rows.
    if (pressed_ && (e->buttons() & Qt::LeftButton) && pressRow_ >= 0 && dragAllowed()) {
        // For example, with a start distance of 10, moving 6 px right and 5 px down gives 11 and
        // starts the drag.
        if ((e->position().toPoint() - pressPos_).manhattanLength() >=
            QApplication::startDragDistance())
            startTitleDrag();
        return;
    }
    const int before = selectedRow();
    QListView::mouseMoveEvent(e);
    if (selectedRow() != before && selectedRow() >= 0) emit userSelected();
}

void TitleList::mouseReleaseEvent(QMouseEvent* e) {
    // Clearing this ends the drag check for later moves without a pressed button.
    pressed_ = false;
    QListView::mouseReleaseEvent(e);
}

void TitleList::startTitleDrag() {
    // Cleared first so that moves arriving while exec runs cannot start a second drag.
    pressed_ = false;
    auto* mime = new QMimeData;
    // The payload is the selected row as decimal text; dropEvent reads the row from selectedRow()
    // again instead of from the payload.
    mime->setData(QString::fromLatin1(kTitleMime), QByteArray::number(selectedRow()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec blocks in its own event loop until the drop or cancel, during which the drag handlers
    // below run.
    drag->exec(Qt::MoveAction);
    // Whatever the outcome, the feedback ends with the drag.
    eraseFeedback();
}

void TitleList::keyPressEvent(QKeyEvent* e) {
    const int before = selectedRow();
    QListView::keyPressEvent(e);
    // Keys that move the selection, such as the arrow keys, report the new row; a key that leaves
    // it unchanged reports nothing.
    if (selectedRow() != before && selectedRow() >= 0) emit userSelected();
}

void TitleList::contextMenuEvent(QContextMenuEvent* e) {
    // fromKeyboard lets the receiver place the menu by the selected row instead of at a pointer
    // position.
    emit popupRequested(e->pos(), e->reason() == QContextMenuEvent::Keyboard);
    e->accept();
}

void TitleList::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this && e->mimeData()->hasFormat(QString::fromLatin1(kTitleMime)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TitleList::dragMoveEvent(QDragMoveEvent* e) {
    if (e->source() != this || !e->mimeData()->hasFormat(QString::fromLatin1(kTitleMime))) {
        e->ignore();
        return;
    }
    markDropTarget(e->position().toPoint());
    e->acceptProposedAction();
}

void TitleList::dragLeaveEvent(QDragLeaveEvent* e) {
    // The feedback stays until startTitleDrag erases it after exec returns.
    e->accept();
}

void TitleList::dropEvent(QDropEvent* e) {
    if (e->source() != this) {
        e->ignore();
        return;
    }
    // t is -1 when the drop lands below the last row. The list moves nothing itself; the receiver
    // of titleDropped decides.
    const int t = indexAt(e->position().toPoint()).row();
    e->acceptProposedAction();
    emit titleDropped(selectedRow(), t);
}

void TitleList::paintEvent(QPaintEvent* e) {
    QListView::paintEvent(e);
    // The dotted frame is drawn after the rows so it lies on top; shrinking by one pixel keeps its
    // right and bottom edges inside the row.
    if (feedback_.isEmpty()) return;
    QPainter p(viewport());
    p.setPen(QPen(sysColor(platform::COLOR_WINDOWTEXT), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(feedback_.adjusted(0, 0, -1, -1));
}

void TitleList::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // Only the width follows the viewport; the editor keeps its own height.
    if (editor_) editor_->resize(viewport()->width(), editor_->height());
}

TitleEditor::TitleEditor(QWidget* parent) : QLineEdit(parent) {
    // The editor starts hidden; it is shown from outside when a rename begins.
    setFrame(false);
    hide();
}

void TitleEditor::keyPressEvent(QKeyEvent* e) {
    // Return and Enter stop here, so QLineEdit never handles them; the commit is left to whoever
    // handles commitRequested.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit commitRequested();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TitleEditor::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Only a move of the focus inside the window ends the rename: a popup
    // menu, or another window, takes it for a while and gives it back.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) hide();
}

void TitleEditor::contextMenuEvent(QContextMenuEvent* e) {
    // The global position is sent instead of opening QLineEdit's own menu.
    emit popupRequested(e->globalPos());
    e->accept();
}
