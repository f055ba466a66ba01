#pragma once
// The open library as the windows browse it, without any widget: the shown
// workbook, its category filter and order, the title rows, the selected
// article, the workbooks' names and colours, and the commands on articles.
// Every command names its article by id; store errors end here and come back
// as the user's text in a base::Result. The windows show what it holds and
// follow its signals.

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "base/Library.h"
#include "base/Result.h"
#include "platform/core/ColorCode.h"
#include "store/ArticleStore.h"
#include "store/Articles.h"
#include "store/Search.h"

namespace platform {
class AppSettings;
}

namespace session {

using TitleRow = store::TitleRow;

// What the editor saves: the category as typed ("全部" is stored as
// "未分类"), the title, the format flag and the body (RTF bytes when
// isFormat, else UTF-8 text).
struct ArticleInput {
    QString category;
    QString title;
    bool isFormat = false;
    QByteArray body;
};

class Library : public QObject {
    Q_OBJECT
  public:
    // The first entry of the category list: no filter.
    static QString allCategories() { return QStringLiteral("全部"); }
    // The failure of a command, select or jump on an article that is gone:
    // the caller reports it; any other failure of a jump means the list
    // could not be read.
    static QString articleGone() { return QStringLiteral("文章已不存在"); }

    explicit Library(store::ArticleStore& store, QObject* parent = nullptr);

    store::ArticleStore& store() { return store_; }

    // ---- workbooks ----
    int workbook() const { return workbook_; }
    QString table() const { return store::workbookTable(workbook_); }
    QString workbookName(int position) const;
    std::array<QString, base::kWorkbookCount> workbookNames() const { return names_; }
    void setWorkbookName(int position, const QString& name);
    platform::ColorCode workbookColor(int position) const;
    void setWorkbookColor(int position, platform::ColorCode code);
    // Names and colours as the settings file holds them.
    void applySettings(const platform::AppSettings& settings);

    // ---- browse state ----
    // "全部" first, then the workbook's categories in order of first
    // appearance (Latin letters compared without case).
    const QStringList& categories() const { return categories_; }
    // The filter: "全部" or a category of the list.
    QString category() const { return category_; }
    store::SortMode sortMode() const { return sortMode_; }
    // Whether the rows are a search's hits rather than a workbook's list.
    bool searching() const { return searching_; }
    // Whether a drop may reorder the rows (the workbook's custom order).
    bool reorderable() const;
    const std::vector<TitleRow>& rows() const { return rows_; }
    // The title of the article at row i of rows() (empty when out of range):
    // read from the store's loaded rows when asked, so that a workbook's
    // titles are held once.
    QString title(int i) const;
    // Position of the article among the rows, -1 when not listed.
    int rowOf(qint64 id) const;
    qint64 selectedId() const { return selected_; }
    // The selected article's row, null when none.
    const TitleRow* selectedRow() const;
    // The article of a listed id: its workbook table is the list's (a
    // search lists the main workbook whatever workbook is shown).
    store::ArticleRef articleRef(qint64 id) const { return ref(id); }

    // ---- browsing ----
    // Shows a workbook in custom order, all categories; the category list is
    // read again.
    base::Result<void> openWorkbook(int position);
    // Shows one category ("全部": all) in the current order.
    base::Result<void> filter(const QString& category);
    // Sets the order and shows the current category in it.
    base::Result<void> sort(store::SortMode mode);
    // Shows one category in one order, with a single reading of the list.
    base::Result<void> show(const QString& category, store::SortMode mode);
    // Shows the hits of a title or content search of the main workbook.
    base::Result<void> search(store::SearchMode mode, const QString& keyword);
    // Reads the shown list again (after a change made elsewhere); the
    // selection stays when its article is still listed.
    base::Result<void> refresh();
    // Takes the rows of the main record set as a caller outside this class
    // opened it; the selection is cleared.
    void reloadRows();
    // Selects a listed article (-1: none).
    base::Result<void> select(qint64 id);
    // Shows the workbook with all categories and selects the article.
    base::Result<void> jumpTo(int workbook, qint64 id);
    // A category the workbook gained by other means (a restored version)
    // joins the list; returns the list's entry for it.
    QString addCategory(const QString& category) { return joinCategory(category); }

    // ---- commands ----
    // Appends an article to the current workbook; its category joins the
    // list and becomes the filter. Returns the new id.
    base::Result<qint64> add(const ArticleInput& in);
    // Rewrites an article of the shown list's workbook; its category joins
    // the list and becomes the filter.
    base::Result<void> modify(qint64 id, const ArticleInput& in);
    // Moves an article into the recycle bin; the title above it is selected.
    base::Result<void> remove(qint64 id);
    // Moves an article to another workbook (last in its order); the title
    // above its old place is selected.
    base::Result<void> moveTo(qint64 id, int workbook);
    // A new title; the shown category is listed again (a search ends).
    base::Result<void> rename(qint64 id, const QString& title);
    // New category and title; the category joins the list and becomes the filter.
    base::Result<void> changeCategory(qint64 id, const QString& category, const QString& title);
    // The drop: places `fromId` where `toId` stands (custom order only).
    // false when nothing changed.
    base::Result<bool> reorder(qint64 fromId, qint64 toId);

  signals:
    void titlesChanged();
    void categoriesChanged();
    void selectionChanged(qint64 id);
    void namesChanged();
    void colorsChanged();
    // A change was made, but the list could not be read again: it is empty
    // now. text is for the user, detail for the log.
    void listFailed(const QString& text, const QString& detail);

  private:
    store::ArticleRef ref(qint64 id) const;
    base::Result<void> openList();
    void loadRows();
    void moveRow(int s, int t);
    void readCategories();
    // The list's entry for a category (an equal one in other letter case
    // counts), added when missing.
    QString joinCategory(const QString& category);
    void setSelected(qint64 id);
    // Where the store's exceptions end for every command: runs step and gives
    // a failure with `failure` (empty: the text for the store error's kind),
    // its cause logged. A change committed before only the list's reading
    // failed is no failure: the list is read again (listFailed when that
    // fails too).
    base::Result<void> guarded(const QString& failure, const std::function<void()>& step);
    // After a committed change whose list reading failed.
    void reopenAfterChange(const std::exception& e);
    // Runs change, which takes the article at row i out of the list, and
    // selects the title before it; a failure gives the user's text.
    base::Result<void> takeOut(int i, const QString& failure, const std::function<void()>& change);

    store::ArticleStore& store_;
    int workbook_ = 0;
    QString category_ = allCategories();
    store::SortMode sortMode_ = store::SortMode::Custom;
    bool searching_ = false;
    QString rowsTable_;
    std::vector<TitleRow> rows_;
    qint64 selected_ = -1;
    QStringList categories_{allCategories()};
    std::array<QString, base::kWorkbookCount> names_;
    std::array<platform::ColorCode, base::kWorkbookCount> colors_{};
};

}  // namespace session
