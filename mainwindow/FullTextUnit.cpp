/*
 * Builds the full-text search window and drives both its search and its index build with two
 * single-shot timers. Typing restarts a pause timer whose timeout runs runSearch, while the scope
 * box, the bin check box and Enter run a search at once. The build runs in steps, each step
 * rescheduling a zero-interval timer; building_ is the flag that start, pause, step and search all
 * read. A search fills hits_ and then binHits_ in list order, which openResult uses to map a row
 * back to an article or a bin entry. HitDelegate paints the matched part of a cell from two item
 * data roles.
 */
#include "mainwindow/FullTextUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/Fields.h"
#include "store/RecycleBin.h"

namespace {

// Item data roles holding the hit's start and length within a cell's text; a cell without a start
// role is drawn plainly.
constexpr int kHitStartRole = Qt::UserRole + 1;
constexpr int kHitLengthRole = Qt::UserRole + 2;
constexpr int kTypingPauseMs = 300;
// Articles indexed by each buildStep call.
constexpr int kArticlesPerStep = 500;
// The most hits asked for from the index and, separately, from the recycle bin.
constexpr int kShownResults = 100;

// Column order matches the header labels set in the constructor.
enum Column { ColWorkbook, ColCategory, ColTitle, ColSnippet };

// Draws a cell's text with the part given by the hit roles in bold red.
class HitDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A missing start role reads as -1, so the cell takes the plain path below.
        const int start =
            index.data(kHitStartRole).isValid() ? index.data(kHitStartRole).toInt() : -1;
        const int length = index.data(kHitLengthRole).toInt();
        if (start < 0 || length <= 0) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // Draws background, selection and focus with the text emptied, then draws the text itself
        // in three parts: before the hit, the hit in bold, and after it.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QWidget* w = opt.widget ? const_cast<QWidget*>(opt.widget) : nullptr;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QRect r =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w).adjusted(2, 0, -2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor normal =
            opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // A selected row keeps the highlighted text colour for the hit; only unselected rows show
        // it dark red.
        const QColor marked = selected ? normal : QColor(0xC0, 0, 0);
        QFont bold = opt.font;
        bold.setBold(true);
        const QString parts[3] = {text.left(start), text.mid(start, length),
                                  text.mid(start + length)};
        int x = r.left();
        p->save();
        p->setClipRect(r);
        // Each part starts where the previous one ended, and the loop stops once x reaches the
        // right edge. Only the last part is elided; earlier ones are cut by the clip rectangle.
        // Example: text "abcdef" with start 2 and length 2 draws "ab", then "cd" in bold, then
        // "ef".
        for (int k = 0; k < 3 && x < r.right(); ++k) {
            const QFont& f = k == 1 ? bold : opt.font;
            p->setFont(f);
            p->setPen(k == 1 ? marked : normal);
            const QFontMetrics fm(f);
            const QString s =
                k == 2 ? fm.elidedText(parts[k], Qt::ElideRight, r.right() - x) : parts[k];
            p->drawText(QRect(x, r.top(), r.right() - x, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
            x += fm.horizontalAdvance(s);
        }
        p->restore();
    }
};

}  // namespace

TFullTextForm::TFullTextForm(FullTextSource source, QWidget* owner)
    : QWidget(owner, Qt::Window), source_(std::move(source)) {
    setObjectName(QStringLiteral("FullTextForm"));
    setWindowTitle(QStringLiteral("全文检索"));
    // Not deleted on close: showFor finds this child again, and the build state and results stay
    // for the next showing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(760, 480);

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("查找内容:"), this);
    EdtQuery = new QLineEdit(this);
    EdtQuery->setObjectName(QStringLiteral("EdtQuery"));
    EdtQuery->setPlaceholderText(QStringLiteral("输入标题或正文中的文字，多个词用空格分开"));
    EdtQuery->setClearButtonEnabled(true);
    label->setBuddy(EdtQuery);
    CBXscope = new QComboBox(this);
    CBXscope->setObjectName(QStringLiteral("CBXscope"));
    CBXscope->addItems({QStringLiteral("全部工作簿"), QStringLiteral("当前工作簿")});
    top->addWidget(label);
    top->addWidget(EdtQuery, 1);
    top->addWidget(CBXscope);
    CHKbin = new QCheckBox(QStringLiteral("包括回收站"), this);
    CHKbin->setObjectName(QStringLiteral("CHKbin"));
    top->addWidget(CHKbin);
    v->addLayout(top);

    auto* buildRow = new QHBoxLayout;
    BuildBar = new QProgressBar(this);
    BuildBar->setObjectName(QStringLiteral("BuildBar"));
    BuildBar->setFormat(QStringLiteral("正在建立全文索引 %p%"));
    BtnBuild = new QPushButton(QStringLiteral("暂停"), this);
    BtnBuild->setObjectName(QStringLiteral("BtnBuild"));
    buildRow->addWidget(BuildBar, 1);
    buildRow->addWidget(BtnBuild);
    v->addLayout(buildRow);
    // The build row stays hidden until startBuild shows it.
    BuildBar->hide();
    BtnBuild->hide();

    ResultList = new QTreeWidget(this);
    ResultList->setObjectName(QStringLiteral("ResultList"));
    ResultList->setRootIsDecorated(false);
    ResultList->setUniformRowHeights(true);
    ResultList->setAllColumnsShowFocus(true);
    ResultList->setHeaderLabels({QStringLiteral("工作簿"), QStringLiteral("分类"),
                                 QStringLiteral("标题"), QStringLiteral("内容")});
    ResultList->header()->resizeSection(ColWorkbook, 90);
    ResultList->header()->resizeSection(ColCategory, 90);
    ResultList->header()->resizeSection(ColTitle, 180);
    ResultList->header()->setStretchLastSection(true);
    ResultList->setItemDelegate(new HitDelegate(ResultList));
    v->addWidget(ResultList, 1);

    LblStatus = new QLabel(this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    v->addWidget(LblStatus);

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPauseMs);
    stepper_ = new QTimer(this);
    stepper_->setSingleShot(true);
    // Interval 0 queues each step behind pending events, so painting and input run between build
    // steps.
    stepper_->setInterval(0);

    connect(EdtQuery, &QLineEdit::textChanged, this, [this] { typing_->start(); });
    // With no typing timer pending, the list matches the field, so Enter opens the current row or
    // row 0; otherwise Enter runs the search first, and a second Enter opens a result.
    connect(EdtQuery, &QLineEdit::returnPressed, this, [this] {
        // Enter in the field: the first result when the list is current,
        // otherwise search now.
        if (!typing_->isActive() && ResultList->topLevelItemCount() > 0)
            openResult(ResultList->currentItem()
                           ? ResultList->indexOfTopLevelItem(ResultList->currentItem())
                           : 0);
        else
            runSearch();
    });
    connect(typing_, &QTimer::timeout, this, &TFullTextForm::runSearch);
    // Changing the scope or the bin check box searches again at once.
    connect(CBXscope, &QComboBox::currentIndexChanged, this, &TFullTextForm::runSearch);
    connect(CHKbin, &QCheckBox::toggled, this, &TFullTextForm::runSearch);
    connect(ResultList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { openResult(ResultList->indexOfTopLevelItem(item)); });
    connect(stepper_, &QTimer::timeout, this, &TFullTextForm::buildStep);
    connect(BtnBuild, &QPushButton::clicked, this, [this] {
        if (building_)
            pauseBuild();
        else
            startBuild();
    });
}

// Looks only among direct children named FullTextForm; when one already exists, the source passed
// now is ignored and the first one's stays.
TFullTextForm* TFullTextForm::showFor(QWidget* owner, const FullTextSource& source) {
    auto* f = owner->findChild<TFullTextForm*>(QStringLiteral("FullTextForm"),
                                               Qt::FindDirectChildrenOnly);
    if (!f) f = new TFullTextForm(source, owner);
    f->show();
    f->raise();
    f->activateWindow();
    f->EdtQuery->setFocus();
    f->EdtQuery->selectAll();
    return f;
}

void TFullTextForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Each showing checks the index state: any state but Ready starts or resumes the build, while
    // a read failure only shows a status.
    if (!source_.connection) return;
    const base::Result<store::FullTextState> state =
        session::storeCall([this] { return store::fullTextState(*source_.connection); });
    if (!state)
        LblStatus->setText(QStringLiteral("无法读取全文索引"));
    else if (state.value() != store::FullTextState::Ready)
        startBuild();
}

void TFullTextForm::closeEvent(QCloseEvent* e) {
    // What is built so far stays; the next showing goes on from there.
    pauseBuild();
    QWidget::closeEvent(e);
}

void TFullTextForm::startBuild() {
    building_ = true;
    BuildBar->show();
    BtnBuild->show();
    BtnBuild->setText(QStringLiteral("暂停"));
    stepper_->start();
}

void TFullTextForm::pauseBuild() {
    // A second pause changes nothing; a first one leaves the build row visible with "继续", ready to
    // resume.
    if (!building_) return;
    building_ = false;
    stepper_->stop();
    BtnBuild->setText(QStringLiteral("继续"));
    LblStatus->setText(QStringLiteral("全文索引尚未建完，检索结果可能不全"));
}

void TFullTextForm::updateBuildUi(const store::FullTextProgress& p) {
    // The range is at least 0..1, so a total of 0 still gives a valid range, and the value is
    // capped at total. Example: done 1200 of total 800 shows 800 of 800.
    BuildBar->setRange(0, int(qMax<qint64>(1, p.total)));
    BuildBar->setValue(int(qMin(p.done, p.total)));
}

void TFullTextForm::buildStep() {
    // Returns when paused or without a library, so a timeout arriving after pauseBuild does
    // nothing.
    if (!building_ || !source_.connection) return;
    const base::Result<store::FullTextProgress> step = session::storeCall(
        [this] { return store::buildFullTextStep(*source_.connection, kArticlesPerStep); });
    // A failing step pauses the build and then replaces pauseBuild's status with the failure
    // notice.
    if (!step) {
        pauseBuild();
        LblStatus->setText(QStringLiteral("建立全文索引失败"));
        return;
    }
    const store::FullTextProgress& p = step.value();
    updateBuildUi(p);
    // Not finished yet: the next step is queued, and the loop ends only when the store reports
    // finished.
    if (!p.finished) {
        stepper_->start();
        return;
    }
    building_ = false;
    BuildBar->hide();
    BtnBuild->hide();
    LblStatus->clear();
    // Once the index is complete, a query already in the field is searched again against the full
    // index.
    if (!EdtQuery->text().trimmed().isEmpty()) runSearch();
}

void TFullTextForm::runSearch() {
    // Stops a pending typing pause, so a search started by Enter or the scope box does not run a
    // second time.
    typing_->stop();
    // The list and both hit lists are cleared first, so each early return below leaves an empty
    // list and openResult finds nothing.
    ResultList->clear();
    hits_.clear();
    binHits_.clear();
    if (!source_.connection) return;
    query_ = store::parseFullTextQuery(EdtQuery->text());
    // A query with no terms clears the status, or keeps a build notice while building.
    if (query_.isEmpty()) {
        LblStatus->setText(building_ ? QStringLiteral("正在建立全文索引…") : QString());
        return;
    }
    // -1 asks for every workbook; the current one is used only with scope 1 and a callback given.
    const int workbook =
        CBXscope->currentIndex() == 1 && source_.currentWorkbook ? source_.currentWorkbook() : -1;
    const base::Result<store::FullTextResult> found = session::storeCall([&] {
        // The raw field text goes to the store; query_ serves to mark title hits and to pass on to
        // showArticle.
        return store::searchFullText(*source_.connection, EdtQuery->text(), workbook,
                                     kShownResults);
    });
    if (!found) {
        LblStatus->setText(QStringLiteral("检索失败"));
        return;
    }
    const store::FullTextResult& r = found.value();
    // hits_ holds the index rows in list order, so a row i below hits_.size() is hits_[i].
    hits_ = r.hits;
    store::BinSearchResult inBin;
    if (CHKbin->isChecked()) {
        const base::Result<store::BinSearchResult> binFound = session::storeCall(
            [&] { return store::searchBin(*source_.connection, EdtQuery->text(), kShownResults); });
        if (!binFound) {
            LblStatus->setText(QStringLiteral("检索失败"));
            return;
        }
        inBin = binFound.value();
    }
    const QStringList books = source_.workbookNames ? source_.workbookNames() : QStringList();
    QList<QTreeWidgetItem*> items;
    for (const store::FullTextHit& h : r.hits) {
        auto* item = new QTreeWidgetItem;
        // A workbook beyond the captions given falls back to the store's default name.
        item->setText(ColWorkbook, h.workbook < books.size()
                                       ? books[h.workbook]
                                       : store::defaultWorkbookName(h.workbook));
        item->setText(ColCategory, h.group);
        item->setText(ColTitle, h.title);
        // The title's mark is computed here from query_; the snippet's mark arrives with the hit.
        const QPair<int, int> inTitle = store::findFirstHit(h.title, query_);
        if (inTitle.first >= 0) {
            item->setData(ColTitle, kHitStartRole, inTitle.first);
            item->setData(ColTitle, kHitLengthRole, inTitle.second);
        }
        item->setText(ColSnippet, h.snippet);
        if (h.hitStart >= 0) {
            item->setData(ColSnippet, kHitStartRole, h.hitStart);
            item->setData(ColSnippet, kHitLengthRole, h.hitLength);
        }
        item->setToolTip(ColSnippet, h.snippet);
        items << item;
    }
    for (const store::BinHit& h : inBin.hits) {
        // A bin entry names its table: a known position shows that workbook's caption, otherwise
        // the table name, after the prefix 回收站·.
        const int pos = store::workbookPosition(h.table);
        auto* item = new QTreeWidgetItem;
        item->setText(ColWorkbook, QStringLiteral("回收站·") +
                                       (pos >= 0 && pos < books.size() ? books[pos] : h.table));
        item->setText(ColCategory, h.group);
        item->setText(ColTitle, h.title);
        const QPair<int, int> inTitle = store::findFirstHit(h.title, query_);
        if (inTitle.first >= 0) {
            item->setData(ColTitle, kHitStartRole, inTitle.first);
            item->setData(ColTitle, kHitLengthRole, inTitle.second);
        }
        item->setText(ColSnippet, h.snippet);
        if (h.hitStart >= 0) {
            item->setData(ColSnippet, kHitStartRole, h.hitStart);
            item->setData(ColSnippet, kHitLengthRole, h.hitLength);
        }
        item->setToolTip(ColSnippet, h.snippet);
        item->setForeground(ColWorkbook, QColor(0x80, 0x80, 0x80));
        items << item;
        // binHits_ grows in step with the bin rows, so row hits_.size()+k maps to binHits_[k].
        binHits_ << h.id;
    }
    ResultList->addTopLevelItems(items);
    if (!items.isEmpty()) ResultList->setCurrentItem(items.first());
    QString status;
    // Example: 250 found with 100 listed, plus 3 in the bin with the check box on, gives "找到 250
    // 篇文章，列出前 100 篇；回收站中 3 篇".
    if (r.total + inBin.total == 0)
        status = QStringLiteral("没有找到");
    else if (r.total > r.hits.size())
        status = QStringLiteral("找到 %1 篇文章，列出前 %2 篇").arg(r.total).arg(r.hits.size());
    else
        status = QStringLiteral("找到 %1 篇文章").arg(r.total);
    // With the check box off inBin stays empty, so neither bin branch adds anything.
    if (inBin.total > inBin.hits.size())
        status += QStringLiteral("；回收站中 %1 篇，列出前 %2 篇")
                      .arg(inBin.total)
                      .arg(inBin.hits.size());
    else if (CHKbin->isChecked())
        status += QStringLiteral("；回收站中 %1 篇").arg(inBin.total);
    if (building_) status += QStringLiteral("（全文索引尚未建完）");
    LblStatus->setText(status);
}

void TFullTextForm::openResult(int row) {
    if (!source_.showArticle || row < 0) return;
    // Rows past hits_ are bin rows: with 100 hits, row 105 sends binHits_[5] to showBinEntry.
    if (row >= hits_.size()) {
        // An entry of the recycle bin: the bin's window shows it.
        if (row - hits_.size() < binHits_.size() && source_.showBinEntry)
            source_.showBinEntry(binHits_[row - hits_.size()]);
        return;
    }
    const store::FullTextHit h = hits_[row];
    // false means the article is gone; only the status changes, and the list stays as it is.
    if (!source_.showArticle(h.workbook, h.id, query_))
        LblStatus->setText(QStringLiteral("文章已不存在"));
}
