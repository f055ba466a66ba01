// The recycle bin dialog and the expiry of old entries at start.

#include "mainwindow/RecycleBinUnit.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/core/ProfileFile.h"
#include "richtext/RichEditCtrl.h"
#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/Fields.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// Column order of the table. It must match the order of the header labels, and ColumnCount stays
// last because it is the column count.
enum Column { ColDeleted, ColWorkbook, ColCategory, ColTitle, ColSize, ColumnCount };

// Sizes from 1 MB up show one decimal (1,572,864 bytes gives "1.5 MB"). From 1 KB up the kilobytes
// round up: 1,536 bytes gives (1536 + 1023) / 1024 = 2 KB. Below that the bytes are shown as they
// are.
QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024) return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" 字节");
}

// The wait cursor while a long change runs (a whole workbook restored).
class BusyCursor {
  public:
    // The cursor is restored when the scope ends, also when the store call inside throws.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// The bin's entries as a table; a model, so a bin of a cleared workbook of
// 100,000 articles lists at once.
class BinListModel : public QAbstractTableModel {
  public:
    BinListModel(QStringList workbookNames, QObject* parent)
        : QAbstractTableModel(parent), names_(std::move(workbookNames)) {}

    // A full reset makes the view lose its selection and current row, which fillList sets again.
    void setEntries(QList<store::BinListing> entries) {
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
    }
    const QList<store::BinListing>& entries() const { return entries_; }

    // A flat table: no index has children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(entries_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= entries_.size()) return {};
        const store::BinListing& e = entries_[index.row()];
        if (role == Qt::TextAlignmentRole && index.column() == ColSize)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // The tooltip repeats the cell's text, so a title cut off by the column can be read in
        // full.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        switch (index.column()) {
            case ColDeleted:
                return e.deletedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            case ColWorkbook: {
                // A table with no workbook position is shown by its own name. A position past the
                // known captions gets the default workbook name.
                const int pos = store::workbookPosition(e.table);
                if (pos < 0) return e.table;
                return pos < names_.size() ? names_[pos] : store::defaultWorkbookName(pos);
            }
            case ColCategory:
                return e.group;
            case ColTitle:
                return e.title;
            case ColSize:
                return sizeText(e.size);
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // In Column order.
        static const char* const labels[] = {"删除时间", "工作簿", "分类", "标题", "大小"};
        return section >= 0 && section < ColumnCount ? QString::fromUtf8(labels[section])
                                                     : QVariant();
    }

  private:
    QStringList names_;
    QList<store::BinListing> entries_;
};

namespace recyclebin {

// A missing key gives the default, and so does a negative value. A value of 0 is kept and means no
// expiry.
int keepDays(const QString& settingsPath) {
    const platform::ProfileFile ini(settingsPath);
    const int n =
        ini.readInteger(QString::fromLatin1(kSection), QString::fromLatin1(kDaysKey), kDefaultDays);
    return n < 0 ? kDefaultDays : n;
}

// storeCall turns a thrown store error into a failed result; that result is only logged.
void expireAtStart(const Host& host) {
    const base::Result<void> expired = session::storeCall(
        [&] { store::expireBin(*host.connection, keepDays(host.settingsPath)); });
    // Nothing is lost: the entries stay until the next start.
    if (!expired)
        platform::logCause(QStringLiteral("回收站过期文章未能清除"), session::causeOf(expired));
}

// The list is filled before exec so the dialog opens with `select` chosen and shown.
void showDialog(const Host& host, QWidget* parent, qint64 select) {
    TRecycleBinForm dlg(host, parent);
    dlg.fillList(select);
    dlg.exec();
}

}  // namespace recyclebin

TRecycleBinForm::TRecycleBinForm(recyclebin::Host host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      host_(std::move(host)) {
    setObjectName(QStringLiteral("RecycleBinForm"));
    setWindowTitle(QStringLiteral("回收站"));
    setSizeGripEnabled(true);

    // The model is a child of the dialog and takes the workbook captions to name each entry's
    // workbook.
    model_ = new BinListModel(host_.workbookNames, this);
    List = new QTableView;
    List->setObjectName(QStringLiteral("List"));
    List->setModel(model_);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setWordWrap(false);
    List->setAlternatingRowColors(true);
    List->verticalHeader()->hide();
    // Rows are a little taller than the text: the font height plus 6 pixels.
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
    List->horizontalHeader()->setHighlightSections(false);
    List->setShowGrid(false);
    QHeaderView* header = List->horizontalHeader();
    header->resizeSection(ColDeleted, 130);
    header->resizeSection(ColWorkbook, 80);
    header->resizeSection(ColCategory, 90);
    header->resizeSection(ColSize, 80);
    // The other columns get fixed starting widths; the title column takes the rest.
    header->setSectionResizeMode(ColTitle, QHeaderView::Stretch);

    Viewer = new richtext::RichEditCtrl;
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setReadOnly(true);
    Viewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A deleted article's links are text only: nothing here opens them.
    Viewer->setAutoUrlDetect(false);
    // setMargin is optional: without it the viewer keeps its own margins.
    if (host_.setMargin) host_.setMargin(Viewer);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(List);
    split->addWidget(Viewer);
    // The viewer gets twice the list's share of extra height.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);

    LblStatus = new QLabel;
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    // A longer text (after a restore) wraps instead of widening the window.
    LblStatus->setWordWrap(true);

    BtnRestore = new QPushButton(QStringLiteral("恢复(&R)"));
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnRestore->setToolTip(QStringLiteral("把选定的文章放回原来的工作簿和分类"));
    BtnDelete = new QPushButton(QStringLiteral("彻底删除(&D)"));
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnEmpty = new QPushButton(QStringLiteral("清空回收站(&E)"));
    BtnEmpty->setObjectName(QStringLiteral("BtnEmpty"));
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"));
    BtnClose->setObjectName(QStringLiteral("BtnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LblStatus, 1);
    buttons->addWidget(BtnRestore);
    buttons->addWidget(BtnDelete);
    buttons->addWidget(BtnEmpty);
    buttons->addWidget(BtnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    connect(BtnRestore, &QPushButton::clicked, this, &TRecycleBinForm::BtnRestoreClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TRecycleBinForm::BtnDeleteClick);
    connect(BtnEmpty, &QPushButton::clicked, this, &TRecycleBinForm::BtnEmptyClick);
    // Closing only rejects: each change has already reached the store when its button ran.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The current row drives the viewer and the selection drives the buttons. Activation (Enter or
    // a double click) shows the current entry again.
    connect(List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showCurrent(); });
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    connect(List, &QTableView::activated, this, [this] { showCurrent(); });

    resize(760, 560);
    // The dialog is centred over the parent's frame after the size is set, so rect() is the final
    // one.
    if (parent) {
        const QRect pr = parent->frameGeometry();
        move(pr.center() - rect().center());
    }
}

TRecycleBinForm::~TRecycleBinForm() = default;

void TRecycleBinForm::fillList(qint64 select) {
    base::Result<QList<store::BinListing>> entries =
        session::storeCall([&] { return store::binListing(*host_.connection); });
    // A failed read is reported, and the list then shows empty rather than stale entries.
    if (!entries) platform::reportError(this, entries.error(), entries.detail());
    model_->setEntries(entries ? std::move(entries).value() : QList<store::BinListing>{});
    // The first row is the default. A positive `select` found in the list replaces it; an id not
    // found leaves the first row.
    int row = model_->rowCount() > 0 ? 0 : -1;
    for (int i = 0; select > 0 && i < model_->rowCount(); ++i)
        if (model_->entries()[i].id == select) row = i;
    if (row >= 0) {
        List->selectRow(row);
        List->scrollTo(model_->index(row, 0));
    }
    // These are called directly as well: an empty list selects nothing, so no signal would clear
    // the viewer or disable the buttons.
    showCurrent();
    updateButtons();
    // With 3 entries and 30 days the text is "回收站中有 3 篇文章。超过 30 天的文章会在程序启动时自动清除。"; with 0 days the
    // second sentence is left out.
    const int days = recyclebin::keepDays(host_.settingsPath);
    QString status = model_->rowCount() == 0
                         ? QStringLiteral("回收站是空的。")
                         : QStringLiteral("回收站中有 %1 篇文章。").arg(model_->rowCount());
    if (days > 0) status += QStringLiteral("超过 %1 天的文章会在程序启动时自动清除。").arg(days);
    LblStatus->setText(status);
}

// selectedRows comes in the order the rows were selected. Sorting gives list order, and rows past
// the model's end are dropped.
QList<qint64> TRecycleBinForm::selectedIds() const {
    QList<int> rows;
    for (const QModelIndex& i : List->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    QList<qint64> ids;
    for (int r : rows)
        if (r < model_->rowCount()) ids << model_->entries()[r].id;
    return ids;
}

void TRecycleBinForm::updateButtons() {
    const bool any = List->selectionModel()->hasSelection();
    BtnRestore->setEnabled(any);
    BtnDelete->setEnabled(any);
    // Emptying depends on the bin holding anything, not on the selection.
    BtnEmpty->setEnabled(model_->rowCount() > 0);
}

// The current entry's body is read from the store on each change of row; the model holds no
// bodies.
void TRecycleBinForm::showCurrent() {
    // The viewer is cleared first, so a failed read, or an entry no longer in the bin, leaves it
    // empty.
    Viewer->clearAll();
    const QModelIndex cur = List->currentIndex();
    if (!cur.isValid() || cur.row() >= model_->rowCount()) return;
    const base::Result<std::optional<store::BinEntry>> read = session::storeCall(
        [&] { return store::binEntry(*host_.connection, model_->entries()[cur.row()].id); });
    if (!read) platform::logCause(QStringLiteral("回收站文章无法读取"), session::causeOf(read));
    if (!read || !read.value()) return;
    const std::optional<store::BinEntry>& e = read.value();
    // Formatted bodies load as the viewer's own bytes. Plain bodies are UTF-8 text shown in the
    // host's viewer font.
    if (e->isFormat) {
        Viewer->loadFromBytes(e->body);
    } else {
        QString text = QString::fromUtf8(e->body);
        // CRLF is replaced before a lone CR, or each CRLF would become two line breaks:
        // "a\r\nb\rc" becomes "a\nb\nc".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Viewer->setDefaultAttributes(richtext::RichEditCtrl::attributesFromFont(host_.viewerFont),
                                     richtext::RichEditCtrl::MaskAll);
        Viewer->appendLine(text);
    }
}

void TRecycleBinForm::BtnRestoreClick() {
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty()) return;
    // The restore runs in one transaction under the busy cursor. The commit is only reached when
    // restoreFromBin returns, and a throw ends up as a failed result.
    const base::Result<QList<store::RestoredArticle>> restored = session::storeCall([&] {
        BusyCursor busy;
        store::Transaction tx(*host_.connection);
        QList<store::RestoredArticle> r = store::restoreFromBin(*host_.connection, ids);
        tx.commit();
        return r;
    });
    if (!restored) {
        platform::logCause(QStringLiteral("文章恢复失败"), session::causeOf(restored));
        platform::reportError(this, QStringLiteral("文章恢复失败！") + restored.error(),
                              restored.detail());
        return;
    }
    // The list is read again first because fillList rewrites the status label. The restored count
    // then goes in front of that new text, e.g. "已恢复 2 篇文章。回收站中有 5 篇文章。…".
    fillList();
    refreshMainWindow(restored.value());
    LblStatus->setText(QStringLiteral("已恢复 %1 篇文章。").arg(restored.value().size()) +
                       LblStatus->text());
}

void TRecycleBinForm::refreshMainWindow(const QList<store::RestoredArticle>& restored) {
    // Only the shown workbook's list can be out of date; it is read again and
    // the last article restored into it selected.
    if (!host_.currentTable || !host_.showRestored) return;
    const QString current = host_.currentTable();
    // The value 0 means no restored article went into the shown workbook. Table names compare
    // without case, and the last match wins.
    qint64 shown = 0;
    for (const store::RestoredArticle& r : restored)
        if (r.table.compare(current, Qt::CaseInsensitive) == 0) shown = r.articleId;
    if (shown != 0) host_.showRestored(shown);
}

void TRecycleBinForm::BtnDeleteClick() {
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty()) return;
    // Deleting for good asks first, naming how many selected entries go. Any answer but OK leaves
    // the bin as it is.
    if (platform::prompt().messageBox(
            this, QStringLiteral("确认彻底删除选定的 %1 篇文章？删除后不能恢复！").arg(ids.size()),
            QStringLiteral("警告"), Buttons::OkCancel, Icon::Warning) != Answer::Ok)
        return;
    const base::Result<void> deleted = session::storeCall([&] {
        BusyCursor busy;
        store::deleteFromBin(*host_.connection, ids);
    });
    // On failure the list is not read again, so it still shows what it showed before.
    if (!deleted) {
        platform::reportError(this, deleted.error(), deleted.detail());
        return;
    }
    fillList();
}

void TRecycleBinForm::BtnEmptyClick() {
    // The count in the question is the number of rows the dialog shows.
    const int n = model_->rowCount();
    if (n == 0) return;
    if (platform::prompt().messageBox(
            this, QStringLiteral("确认清空回收站？其中的 %1 篇文章将被彻底删除，不能恢复！").arg(n),
            QStringLiteral("警告"), Buttons::OkCancel, Icon::Warning) != Answer::Ok)
        return;
    const base::Result<void> emptied = session::storeCall([&] {
        BusyCursor busy;
        store::emptyBin(*host_.connection);
    });
    if (!emptied) {
        platform::reportError(this, emptied.error(), emptied.detail());
        return;
    }
    fillList();
}
