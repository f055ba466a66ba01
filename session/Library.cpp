/*
 * Keeps the browse state of the open library over an article store: the shown workbook table, its
 * category filter and sort mode, the loaded title rows with the table they came from, the
 * selection, and the workbooks' names and colours. Browsing calls set this state, have the store
 * open its record set, copy its rows through loadRows, and emit titlesChanged and
 * selectionChanged. Commands run their store call inside guarded, which turns exceptions into a
 * logged base::Failure with the user's text. A store::ListReopenError counts as success and only
 * rereads the list through reopenAfterChange. After most commands the article's category joins the
 * list through joinCategory and openList reads the list again.
 */
#include "session/Library.h"

#include <QSet>
#include <algorithm>

#include "platform/core/AppSettings.h"
#include "platform/core/Log.h"
#include "store/Categories.h"
#include "store/ErrorText.h"

namespace session {

namespace {

// The user texts handed to base::failure; kGone is the same text as articleGone(), so a caller can
// tell a vanished article from a list that could not be read.
const QString kConnectFailed = QStringLiteral("数据库连接失败，请重新下载安装该软件！");
const QString kWriteFailed = QStringLiteral("文章保存失败，数据库没有任何改动，请检查操作！");
const QString kDeleteFailed = QStringLiteral("删除数据失败，请检查操作！");
const QString kMoveFailed = QStringLiteral("操作出错，请与作者联系！");
const QString kGone = Library::articleGone();
const QString kNoSuchWorkbook = QStringLiteral("没有这个工作簿");
const QString kEmptyTitle = QStringLiteral("文章题目不能为空！");
const QString kEmptyTitleOrCategory = QStringLiteral("题目或者分类不能为空！");

// The engine's text comparison ignores the case of Latin letters only.
QString latinFolded(const QString& s) {
    QString r = s;
    // Only A to Z are lowered by adding 32 ('A', 65, becomes 'a', 97), so "Abc" and "aBC" both
    // give "abc" while any other character is left untouched.
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return r;
}

// Logs the cause of a failure and gives the text the user is shown.
base::Failure failed(const QString& shown, const std::exception& e) {
    // errorCause may be empty; then only the shown text is logged. The failure carries the shown
    // text with errorText's detail.
    const QString cause = store::errorCause(e);
    if (cause.isEmpty())
        qCWarning(platform::lcUi).noquote() << shown;
    else
        qCWarning(platform::lcUi).noquote() << shown << "--" << cause;
    return base::failure(shown, store::errorText(e).detail);
}

bool validPosition(int position) {
    // Positions run from 0 to kWorkbookCount - 1; accessors read an empty name or colour 0 outside
    // that range, and setters ignore it.
    return position >= 0 && position < base::kWorkbookCount;
}

}  // namespace

Library::Library(store::ArticleStore& store, QObject* parent) : QObject(parent), store_(store) {
    // Defaults until applySettings replaces them with the settings file's values.
    for (int k = 0; k < base::kWorkbookCount; ++k) {
        names_[size_t(k)] = base::defaultWorkbookName(k);
        colors_[size_t(k)] = platform::AppSettings::kDefaultWorkbookColors[size_t(k)];
    }
}

// ---------------------------------------------------------------- workbooks

QString Library::workbookName(int position) const {
    return validPosition(position) ? names_[size_t(position)] : QString();
}

void Library::setWorkbookName(int position, const QString& name) {
    // An equal value returns early, so namesChanged fires only on a real change; colours follow
    // the same rule.
    if (!validPosition(position) || names_[size_t(position)] == name) return;
    names_[size_t(position)] = name;
    emit namesChanged();
}

platform::ColorCode Library::workbookColor(int position) const {
    return validPosition(position) ? colors_[size_t(position)] : 0;
}

void Library::setWorkbookColor(int position, platform::ColorCode code) {
    if (!validPosition(position) || colors_[size_t(position)] == code) return;
    colors_[size_t(position)] = code;
    emit colorsChanged();
}

void Library::applySettings(const platform::AppSettings& settings) {
    // The whole array is compared, so one signal goes out however many workbooks changed.
    if (names_ != settings.workbookNames) {
        names_ = settings.workbookNames;
        emit namesChanged();
    }
    if (colors_ != settings.workbookColors) {
        colors_ = settings.workbookColors;
        emit colorsChanged();
    }
}

// ---------------------------------------------------------------- browse state

bool Library::reorderable() const {
    // A drop may reorder only a workbook list, never search hits, and only when the store reports
    // its custom order.
    return !searching_ && store_.mainInCustomOrder();
}

int Library::rowOf(qint64 id) const {
    // Negative ids, such as -1 for no selection, never match; the search is linear over the rows.
    if (id < 0) return -1;
    const auto it =
        std::find_if(rows_.begin(), rows_.end(), [id](const TitleRow& r) { return r.id == id; });
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

QString Library::title(int i) const {
    if (i < 0 || size_t(i) >= rows_.size()) return QString();
    // Rows do not hold titles; the title is read from the store's loaded row at the same index,
    // paired with its id and table.
    return store::mainTitleAt(store_, i, ref(rows_[size_t(i)].id));
}

const TitleRow* Library::selectedRow() const {
    const int i = rowOf(selected_);
    return i < 0 ? nullptr : &rows_[size_t(i)];
}

store::ArticleRef Library::ref(qint64 id) const {
    // rowsTable_ is empty until the first loadRows; until then the shown workbook's table is used.
    return {rowsTable_.isEmpty() ? table() : rowsTable_, id};
}

void Library::loadRows() {
    // Rows and table are taken together, so ref() pairs each id with the table it was read from.
    rows_ = store::mainTitleRows(store_);
    rowsTable_ = store::mainListTable(store_);
}

// The drop's change made to the rows as the store made it to its loaded
// rows: the numbers between the target's and the dragged article's shift by
// one, the dragged article takes the target's number and place, and the rows
// stay ordered by number (none first) and id. Reading 100,000 rows again
// would cost more than the drop itself.
void Library::moveRow(int s, int t) {
    // Both rows must carry a number. Example: numbers 1 to 5, dragging 4 onto 2 gives lo 2, hi 3,
    // delta +1, so 2 and 3 become 3 and 4 and the dragged row takes 2. Dragging 2 onto 4 gives lo
    // 3, hi 4, delta -1.
    const int f = *rows_[size_t(s)].seqNo;
    const int e = *rows_[size_t(t)].seqNo;
    const qint64 moved = rows_[size_t(s)].id;
    const int lo = e < f ? e : f + 1;
    const int hi = e < f ? f - 1 : e;
    const int delta = e < f ? 1 : -1;
    for (TitleRow& r : rows_)
        if (r.seqNo && r.id != moved && *r.seqNo >= lo && *r.seqNo <= hi) *r.seqNo += delta;
    rows_[size_t(s)].seqNo = e;
    const auto from = rows_.begin() + s, to = rows_.begin() + t;
    // For s < t the dragged row moves down to t and the rows between shift up by one; otherwise it
    // moves up to t and they shift down.
    if (s < t)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    // Rows without a number come first, then ascending number, then ascending id.
    auto less = [](const TitleRow& a, const TitleRow& b) {
        if (a.seqNo.has_value() != b.seqNo.has_value()) return !a.seqNo.has_value();
        if (a.seqNo && *a.seqNo != *b.seqNo) return *a.seqNo < *b.seqNo;
        return a.id < b.id;
    };
    // A full sort runs only when the rotation left the order broken, as with gaps or repeated
    // numbers.
    if (!std::is_sorted(rows_.begin(), rows_.end(), less))
        std::sort(rows_.begin(), rows_.end(), less);
}

void Library::readCategories() {
    // The "all" entry is seeded into seen, so a stored category equal to it, in any Latin case, is
    // not listed twice.
    categories_ = QStringList{allCategories()};
    QSet<QString> seen{latinFolded(allCategories())};
    try {
        // The rows' categories, read from the store's loaded rows which the
        // title rows were just taken from; Latin letters compare without case.
        for (const QString& g : store::mainCategories(store_)) {
            const QString key = latinFolded(g);
            if (seen.contains(key)) continue;
            seen.insert(key);
            categories_ << g;
        }
    } catch (const std::exception& e) {
        // A list without its categories still shows every title under "全部".
        qCWarning(platform::lcUi).noquote() << "reading the categories --" << store::errorCause(e);
    }
}

QString Library::joinCategory(const QString& category) {
    // Qt's case-insensitive comparison here is wider than latinFolded. Only a real append emits
    // categoriesChanged.
    for (const QString& c : categories_)
        if (c.compare(category, Qt::CaseInsensitive) == 0) return c;
    categories_ << category;
    emit categoriesChanged();
    return category;
}

void Library::setSelected(qint64 id) {
    if (selected_ == id) return;
    selected_ = id;
    emit selectionChanged(id);
}

// ---------------------------------------------------------------- browsing

base::Result<void> Library::openWorkbook(int position) {
    // An invalid position fails before the store is touched.
    if (!validPosition(position)) return base::failure(kNoSuchWorkbook);
    const QString t = store::workbookTable(position);
    if (auto r = guarded(kConnectFailed,
                         [&] {
                             store_.setCurrentTable(t);
                             workbook_ = position;
                             searching_ = false;
                             store_.OpenDb(store::workbookOpenSql(t));
                             loadRows();
                         });
        !r) {
        // On failure the rows are emptied, but categories, filter and selection are left as they
        // were.
        rows_.clear();
        emit titlesChanged();
        return r;
    }
    // The categories are read after loadRows because mainCategories reads the same loaded rows.
    readCategories();
    category_ = allCategories();
    selected_ = -1;
    emit categoriesChanged();
    emit titlesChanged();
    emit selectionChanged(-1);
    return {};
}

base::Result<void> Library::openList() {
    const base::Result<void> r = guarded(kConnectFailed, [&] {
        searching_ = false;
        // Same opening as reopenAfterChange: "all" opens unfiltered, any other category is passed
        // to OpenDb.
        if (category_ == allCategories())
            store_.OpenDb(store::CBXAllItem(sortMode_, table()));
        else
            store_.OpenDb(store::CBXNoAllItem(sortMode_, table()), true, category_);
        loadRows();
    });
    // Selection is cleared and both signals fire even on failure, so views redraw an empty list.
    if (!r) rows_.clear();
    selected_ = -1;
    emit titlesChanged();
    emit selectionChanged(-1);
    return r;
}

base::Result<void> Library::filter(const QString& category) {
    category_ = category;
    return openList();
}

base::Result<void> Library::sort(store::SortMode mode) {
    sortMode_ = mode;
    return openList();
}

base::Result<void> Library::show(const QString& category, store::SortMode mode) {
    category_ = category;
    sortMode_ = mode;
    return openList();
}

void Library::reloadRows() {
    loadRows();
    emit titlesChanged();
    // setSelected emits selectionChanged only when something was selected.
    setSelected(-1);
}

base::Result<void> Library::search(store::SearchMode mode, const QString& keyword) {
    // An empty failure text gives errorText's own text; searching_ is set only on success.
    const base::Result<void> r = guarded({}, [&] {
        store::openSearch(store_, mode, keyword);
        loadRows();
    });
    if (r)
        searching_ = true;
    else
        rows_.clear();
    selected_ = -1;
    emit titlesChanged();
    emit selectionChanged(-1);
    return r;
}

base::Result<void> Library::refresh() {
    // openList resets the selection to -1, so the id is kept here and restored only if it is still
    // listed.
    const qint64 keep = selected_;
    if (auto r = openList(); !r) return r;
    if (rowOf(keep) >= 0) setSelected(keep);
    return {};
}

base::Result<void> Library::select(qint64 id) {
    // -1 is accepted and clears the selection; any other unlisted id fails with kGone.
    if (id >= 0 && rowOf(id) < 0) return base::failure(kGone);
    setSelected(id);
    return {};
}

base::Result<void> Library::jumpTo(int workbook, qint64 id) {
    if (!validPosition(workbook)) return base::failure(kGone);
    auto opened =
        workbook != workbook_ || searching_ ? openWorkbook(workbook) : filter(allCategories());
    if (!opened) return opened;
    return select(id);
}

// ---------------------------------------------------------------- commands

base::Result<void> Library::guarded(const QString& failure, const std::function<void()>& step) {
    try {
        // The ListReopenError handler must precede std::exception, since the error binds to
        // std::exception too and would otherwise be reported as a failure.
        step();
    } catch (const store::ListReopenError& e) {
        // The change was committed; only the list is to be read again.
        reopenAfterChange(e);
    } catch (const std::exception& e) {
        return failed(failure.isEmpty() ? store::errorText(e).text : failure, e);
    }
    return {};
}

void Library::reopenAfterChange(const std::exception& e) {
    // The change stands; only the list has to be read again.
    try {
        if (category_ == allCategories())
            store_.OpenDb(store::CBXAllItem(sortMode_, table()));
        else
            store_.OpenDb(store::CBXNoAllItem(sortMode_, table()), true, category_);
        // Unlike openList, the selection is neither cleared nor signalled here.
        loadRows();
    } catch (const std::exception&) {
        // Nothing stays listed that the database may no longer hold.
        rows_.clear();
        store_.ADOQuery1().close();
        // listFailed carries the text of the error that caused the reopen, not the reopen's own
        // error.
        const store::ErrorText t = store::errorText(e);
        emit listFailed(t.text, t.detail);
    }
    emit titlesChanged();
}

base::Result<qint64> Library::add(const ArticleInput& in) {
    // Stays -1 unless addArticle returns.
    qint64 id = -1;
    if (auto r = guarded(kWriteFailed,
                         [&] {
                             store_.setCurrentTable(table());
                             id = store::addArticle(store_, in.category, in.title, in.isFormat,
                                                    in.body);
                         });
        !r)
        return base::failure(r.error(), r.detail());
    // The stored form of the typed category joins the list, and the list's own spelling becomes
    // the filter.
    category_ = joinCategory(store::storedCategory(in.category));
    if (auto r = openList(); !r) return base::failure(r.error());
    return id;
}

base::Result<void> Library::modify(qint64 id, const ArticleInput& in) {
    if (auto r = guarded(kWriteFailed,
                         [&] {
                             store::modifyArticle(store_, ref(id), in.category, in.title,
                                                  in.isFormat, in.body);
                         });
        !r)
        return r;
    category_ = joinCategory(store::storedCategory(in.category));
    return openList();
}

base::Result<void> Library::remove(qint64 id) {
    const int i = rowOf(id);
    return takeOut(i, kDeleteFailed, [&] {
        store::deleteArticle(store_, ref(id));
        // The record set dropped the row itself: so do the rows.
        if (i >= 0) rows_.erase(rows_.begin() + i);
    });
}

base::Result<void> Library::moveTo(qint64 id, int workbook) {
    const QString target = store::workbookTable(workbook);
    // workbookTable gives an empty name for a bad position, which fails before the store is
    // touched.
    if (target.isEmpty()) return base::failure(kMoveFailed);
    return takeOut(rowOf(id), kMoveFailed, [&] {
        store::moveArticle(store_, ref(id), target);
        loadRows();
    });
}

base::Result<void> Library::takeOut(int i, const QString& failure,
                                    const std::function<void()>& change) {
    if (auto r = guarded(failure,
                         [&] {
                             change();
                             emit titlesChanged();
                         });
        !r)
        return r;
    // Selects the row above the removed one: i = 3 selects rows_[2], while i = 0 or -1 selects
    // none. After moveTo's reread, i - 1 indexes the new rows, and the size check covers a shorter
    // list.
    setSelected(i > 0 && size_t(i - 1) < rows_.size() ? rows_[size_t(i - 1)].id : -1);
    return {};
}

base::Result<void> Library::rename(qint64 id, const QString& title) {
    // An empty title is rejected before the store is called.
    if (title.isEmpty()) return base::failure(kEmptyTitle);
    if (auto r = guarded({}, [&] { store::renameTitle(store_, ref(id), title); }); !r) return r;
    return openList();
}

base::Result<void> Library::changeCategory(qint64 id, const QString& category,
                                           const QString& title) {
    if (title.isEmpty() || category.isEmpty()) return base::failure(kEmptyTitleOrCategory);
    const QString group = store::storedCategory(category);
    if (auto r = guarded({}, [&] { store::changeCategoryAndTitle(store_, ref(id), group, title); });
        !r)
        return r;
    category_ = joinCategory(group);
    return openList();
}

base::Result<bool> Library::reorder(qint64 fromId, qint64 toId) {
    const int s = rowOf(fromId);
    const int t = rowOf(toId);
    // An unlisted id, the same row or a list that may not be reordered gives false, not a failure.
    if (s < 0 || t < 0 || s == t || !reorderable()) return false;
    bool moved = false;
    // dropReorder takes row positions, not ids.
    if (auto r = guarded({}, [&] { moved = store_.dropReorder(s, t); }); !r)
        return base::failure(r.error(), r.detail());
    if (!moved) return false;
    // If the store kept its loaded rows, the same change is mirrored here instead of reading every
    // row again.
    if (store_.dropKeptLoadedRows())
        moveRow(s, t);
    else
        loadRows();  // the record set was read again
    emit titlesChanged();
    // The selection follows the dragged article to its new place.
    setSelected(fromId);
    return true;
}

}  // namespace session
