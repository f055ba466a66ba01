// The recycle bin. Entries keep what an article is made of (workbook, its id
// there, category, title, format, body, order number) and when it was put
// in. Moving an article in and out is one copy statement and one delete
// inside one savepoint, so a crash or a failure leaves the article either in
// its workbook or in the bin, never in both and never in neither.
#include "store/RecycleBin.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "store/ArticleStore.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/FreePages.h"
#include "store/SqlText.h"
#include "store/Versions.h"

namespace store {

namespace {

using detail::hasUnscrubbedPages;
using detail::noteUnscrubbedPages;
using detail::pragmaValue;
using detail::scrubFreePages;
using detail::SecureDeleteOff;
using detail::Stmt;

const QString kBinName = QStringLiteral("yunjan$bin");
const QString kBin = QStringLiteral("\"yunjan$bin\"");

void ensureBinTable(sqlite3* db) {
    detail::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY, "
                                    "book TEXT NOT NULL, oid INTEGER, grp TEXT, theme TEXT, "
                                    "isformat INTEGER NOT NULL DEFAULT 0, content BLOB, "
                                    "seqno INTEGER, deleted INTEGER NOT NULL)")
                         .arg(kBin));
}

bool binExists(sqlite3* db) {
    return detail::tableExists(db, kBinName);
}

// The physical column of `table` named like `field` (case-insensitive), or
// an empty string when the table has none.
QString columnOf(const QStringList& cols, const QString& field) {
    for (const QString& c : cols)
        if (c.compare(field, Qt::CaseInsensitive) == 0) return c;
    return {};
}

// The parts of a SELECT over one article table that give, in this order,
// id, group, theme, isformat, content and SeqNo of its rows (alias t).
struct ArticleSource {
    QString columns;
    QString from;
    QString idColumn;  // "t.<id>"
};

ArticleSource articleSource(sqlite3* db, const QString& table) {
    if (workbookPosition(table) < 0) throw StoreError(QStringLiteral("unknown workbook"));
    const QStringList cols = detail::tableColumns(db, table);
    auto col = [&](const QString& field) {
        const QString c = columnOf(cols, field);
        return c.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("t.") + sqltext::bracket(c);
    };
    const QString id = columnOf(cols, QStringLiteral("id"));
    if (id.isEmpty()) throw StoreError(QStringLiteral("the workbook has no id field"));
    ArticleSource src;
    src.idColumn = QStringLiteral("t.") + sqltext::bracket(id);
    const bool body = detail::hasBody(db, table);
    const QString content = body ? QStringLiteral("b.content") : col(kFieldContent);
    src.columns = QStringList{src.idColumn,        col(kFieldGroup), col(kFieldTheme),
                              col(kFieldIsFormat), content,          col(kFieldSeqNo)}
                      .join(u',');
    src.from = sqltext::bracket(table) + QStringLiteral(" AS t");
    if (body)
        src.from += QStringLiteral(" LEFT JOIN %1 AS b ON b.rid=t.rowid")
                        .arg(sqltext::bracket(detail::bodyTable(table)));
    return src;
}

QString copyIntoBin(const ArticleSource& src) {
    return QStringLiteral(
               "INSERT INTO %1(book, oid, grp, theme, isformat, content, seqno, "
               "deleted) SELECT ?1, %2, ?2 FROM %3")
        .arg(kBin, src.columns, src.from);
}

QByteArray bodyBytes(const QVariant& v) {
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

QString idList(const QList<qint64>& ids) {
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids) parts << QString::number(id);
    return parts.join(u',');
}

// Deletes bin entries in slices, so no statement grows with the selection.
void deleteEntries(sqlite3* db, const QList<qint64>& ids) {
    constexpr int kSlice = 500;
    for (qsizetype i = 0; i < ids.size(); i += kSlice)
        detail::exec(db, QStringLiteral("DELETE FROM %1 WHERE id IN (%2)")
                             .arg(kBin, idList(ids.mid(i, kSlice))));
}

QDateTime fromSeconds(qint64 s) {
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
}

// Puts bin entries back into their tables. What it learns about a table
// (its fields, its statements) serves every entry going there.
class Restorer {
  public:
    Restorer(sqlite3* db, ArticleHistory& history) : db_(db), history_(history) {}

    // Returns the article's id in its table.
    qint64 restore(const BinEntry& e, const QVariant& content) {
        const QString table = workbookPosition(e.table) >= 0 ? e.table.toLower() : workbookTable(0);
        Target& t = target(table);
        // Its old place in custom order while the numbers reach it, else last.
        qint64 seq = 0;
        if (t.max) {
            t.max.step();
            const qint64 last = t.max.int64(0) + 1;
            t.max.reset();
            seq = e.seqNo > 0 && e.seqNo < last ? e.seqNo : last;
            if (seq < last) {
                t.taken.bind(1, QVariant(seq));
                const bool taken = t.taken.step();
                t.taken.reset();
                if (taken) {
                    t.shift.bind(1, QVariant(seq));
                    t.shift.step();
                    t.shift.reset();
                }
            }
        }
        // Its old id while no other article has taken it.
        bool keepId = false;
        if (e.articleId > 0 && t.used) {
            t.used.bind(1, QVariant(e.articleId));
            keepId = !t.used.step();
            t.used.reset();
        }
        // Under its old identity it keeps its stamp (which the insertion
        // renews).
        const bool sameTable = table == e.table.toLower();
        const bool sameIdentity = keepId && sameTable;
        std::optional<ArticleStamp> stamp;
        if (sameIdentity) stamp = history_.stamp(table, e.articleId);
        Stmt& ins = keepId ? t.insertWithId : t.insert;
        int k = 1;
        ins.bind(k++, e.group);
        ins.bind(k++, e.title);
        ins.bind(k++, e.isFormat ? 1 : 0);
        if (t.max) ins.bind(k++, seq > 0 ? QVariant(seq) : QVariant());
        if (!t.body) ins.bind(k++, content);
        if (keepId) ins.bind(k++, QVariant(e.articleId));
        ins.step();
        ins.reset();
        const qint64 rowid = sqlite3_last_insert_rowid(db_);
        if (t.body) {
            t.body.bind(1, QVariant(rowid));
            t.body.bind(2, content);
            t.body.step();
            t.body.reset();
        }
        qint64 id = rowid;
        if (t.idOf) {
            t.idOf.bind(1, QVariant(rowid));
            if (t.idOf.step()) id = t.idOf.int64(0);
            t.idOf.reset();
        }
        if (sameIdentity) {
            history_.setStamp(table, id, stamp);
        } else if (e.articleId > 0) {
            // Under a new identity its history follows. When another article
            // holds the old id, only the versions from before the deletion
            // are its own (the bin keeps whole seconds).
            const bool taken = !keepId && t.used && sameTable;
            history_.carry(e.table, e.articleId, table, id,
                           taken ? e.deletedAt.addSecs(1) : QDateTime());
        }
        return id;
    }

  private:
    struct Target {
        Stmt max, taken, shift;  // order numbers (none without the field)
        Stmt used;               // whether an id is taken (none without the field)
        Stmt insert, insertWithId;
        Stmt body;  // the side table of bodies (none when the table keeps them)
        Stmt idOf;  // the id of a rowid, when the id is not the rowid itself
    };

    Target& target(const QString& table) {
        const QString key = table.toLower();
        auto it = targets_.find(key);
        if (it != targets_.end()) return *it->second;
        auto t = std::make_unique<Target>();
        const QStringList cols = detail::tableColumns(db_, table);
        const QString tb = sqltext::bracket(table);
        const QString seqCol = columnOf(cols, kFieldSeqNo);
        const QString idCol = columnOf(cols, kFieldId);
        const bool body = detail::hasBody(db_, table);
        QStringList names{sqltext::bracket(columnOf(cols, kFieldGroup)),
                          sqltext::bracket(columnOf(cols, kFieldTheme)),
                          sqltext::bracket(columnOf(cols, kFieldIsFormat))};
        if (!seqCol.isEmpty()) {
            const QString sq = sqltext::bracket(seqCol);
            names << sq;
            t->max = Stmt(db_, QStringLiteral("SELECT coalesce(max(%1),0) FROM %2 WHERE %1<>%3")
                                   .arg(sq, tb)
                                   .arg(kSeqNoLast));
            t->taken = Stmt(db_, QStringLiteral("SELECT 1 FROM %1 WHERE %2=?").arg(tb, sq));
            t->shift = Stmt(db_, QStringLiteral("UPDATE %1 SET %2=%2+1 WHERE %2>=? AND %2<>%3")
                                     .arg(tb, sq)
                                     .arg(kSeqNoLast));
        }
        if (!body) names << sqltext::bracket(columnOf(cols, kFieldContent));
        auto insertOf = [&](const QStringList& n) {
            QStringList marks;
            for (qsizetype i = 0; i < n.size(); ++i) marks << QStringLiteral("?");
            return Stmt(db_, QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                 .arg(tb, n.join(u','), marks.join(u',')));
        };
        t->insert = insertOf(names);
        if (!idCol.isEmpty()) {
            const QString ib = sqltext::bracket(idCol);
            t->used = Stmt(db_, QStringLiteral("SELECT 1 FROM %1 WHERE %2=?").arg(tb, ib));
            t->insertWithId = insertOf(names + QStringList{ib});
            // An INTEGER PRIMARY KEY is the rowid itself.
            if (!isRowidAlias(table, idCol))
                t->idOf = Stmt(db_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(ib, tb));
        }
        if (body)
            t->body = Stmt(db_, QStringLiteral("INSERT INTO %1(rid, content) VALUES(?, ?)")
                                    .arg(sqltext::bracket(detail::bodyTable(table))));
        Target& ref = *t;
        targets_.emplace(key, std::move(t));
        return ref;
    }

    bool isRowidAlias(const QString& table, const QString& column) {
        Stmt st(db_, QStringLiteral("PRAGMA table_info(%1)").arg(sqltext::bracket(table)));
        while (st.step())
            if (st.value(1).toString() == column)
                return st.int64(5) == 1 && st.value(2).toString().compare(QLatin1String("INTEGER"),
                                                                          Qt::CaseInsensitive) == 0;
        return false;
    }

    sqlite3* db_;
    ArticleHistory& history_;
    std::map<QString, std::unique_ptr<Target>> targets_;
};

// The body as the table keeps it: plain text as text, RTF as bytes.
QVariant storedContent(const QVariant& v, bool isFormat) {
    if (v.isNull() || !v.isValid()) return QVariant();
    if (!isFormat && v.typeId() == QMetaType::QByteArray)
        return QVariant(QString::fromUtf8(v.toByteArray()));
    return v;
}

// Forgets the history of the bin's entries that `where` selects, before they
// go for good. An entry whose old id another article holds now (which ids
// given out once never are, but a library may come from elsewhere) takes
// only its own versions along and leaves that article its stamp.
void forgetHistoryOf(Connection& c, const QString& where, const QVariantList& binds = {}) {
    ArticleHistory history(c);
    if (!history.active()) return;
    sqlite3* db = c.handle();
    std::map<QString, std::unique_ptr<Stmt>> live;  // per workbook: is an id taken
    auto isLive = [&](const QString& table, qint64 id) {
        auto it = live.find(table);
        if (it == live.end()) {
            std::unique_ptr<Stmt> st;
            if (workbookPosition(table) >= 0 && detail::tableExists(db, table)) {
                const QString idCol = columnOf(detail::tableColumns(db, table), kFieldId);
                if (!idCol.isEmpty())
                    st = std::make_unique<Stmt>(
                        db, QStringLiteral("SELECT 1 FROM %1 WHERE %2=?")
                                .arg(sqltext::bracket(table), sqltext::bracket(idCol)));
            }
            it = live.emplace(table, std::move(st)).first;
        }
        if (!it->second) return false;
        Stmt& st = *it->second;
        st.bind(1, QVariant(id));
        const bool taken = st.step();
        st.reset();
        return taken;
    };
    Stmt st(db, QStringLiteral("SELECT lower(book), oid, deleted FROM %1 WHERE oid>0 AND (%2)")
                    .arg(kBin, where));
    for (qsizetype i = 0; i < binds.size(); ++i) st.bind(int(i) + 1, binds[i]);
    while (st.step()) {
        const QString table = st.value(0).toString();
        const qint64 id = st.int64(1);
        history.forget(table, id,
                       isLive(table, id) ? fromSeconds(st.int64(2)).addSecs(1) : QDateTime());
    }
}

}  // namespace

qint64 putInBin(Connection& c, const BinEntry& e) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    ensureBinTable(db);
    detail::Stmt st(db, QStringLiteral("INSERT INTO %1(book, oid, grp, theme, isformat, content, "
                                       "seqno, deleted) VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(kBin));
    st.bind(1, e.table);
    st.bind(2, e.articleId > 0 ? QVariant(e.articleId) : QVariant());
    st.bind(3, e.group);
    st.bind(4, e.title);
    st.bind(5, e.isFormat ? 1 : 0);
    st.bind(6, e.body);
    st.bind(7, e.seqNo > 0 ? QVariant(e.seqNo) : QVariant());
    const QDateTime at = e.deletedAt.isValid() ? e.deletedAt : QDateTime::currentDateTimeUtc();
    st.bind(8, at.toSecsSinceEpoch());
    st.step();
    const qint64 id = sqlite3_last_insert_rowid(db);
    sp.release();
    return id;
}

qint64 copyToBin(Connection& c, const QString& table, qint64 articleId, const QDateTime& at) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    ensureBinTable(db);
    const ArticleSource src = articleSource(db, table);
    Stmt copy(db, copyIntoBin(src) + QStringLiteral(" WHERE %1=?3").arg(src.idColumn));
    copy.bind(1, table.toLower());
    copy.bind(2, QVariant(at.toSecsSinceEpoch()));
    copy.bind(3, QVariant(articleId));
    copy.step();
    if (sqlite3_changes(db) != 1) throw StoreError(QStringLiteral("no such article"));
    const qint64 binId = sqlite3_last_insert_rowid(db);
    sp.release();
    return binId;
}

qint64 moveToBin(Connection& c, const QString& table, qint64 articleId, const QDateTime& at) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    const qint64 binId = copyToBin(c, table, articleId, at);
    const ArticleSource src = articleSource(db, table);
    Stmt del(db, QStringLiteral("DELETE FROM %1 WHERE %2=?")
                     .arg(sqltext::bracket(table), src.idColumn.mid(2)));
    del.bind(1, QVariant(articleId));
    del.step();
    if (sqlite3_changes(db) != 1) throw StoreError(QStringLiteral("no such article"));
    sp.release();
    return binId;
}

void withoutScrubbing(Connection& c, const std::function<void()>& work) {
    sqlite3* db = c.handle();
    Transaction tx(c);
    SecureDeleteOff fast(db);
    noteUnscrubbedPages(db);
    work();
    tx.commit();
}

qint64 moveWorkbookToBin(Connection& c, const QString& table, const QDateTime& at) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    ensureBinTable(db);
    const ArticleSource src = articleSource(db, table);
    // In custom order, so the entries' ids follow it as well.
    const QString seq = columnOf(detail::tableColumns(db, table), kFieldSeqNo);
    Stmt copy(db, copyIntoBin(src) + QStringLiteral(" ORDER BY %1t.rowid")
                                         .arg(seq.isEmpty()
                                                  ? QString()
                                                  : QStringLiteral("t.") + sqltext::bracket(seq) +
                                                        QStringLiteral(", ")));
    copy.bind(1, table.toLower());
    copy.bind(2, QVariant(at.toSecsSinceEpoch()));
    copy.step();
    const qint64 moved = sqlite3_changes(db);
    qint64 deleted = 0;
    {
        // Nothing is deleted here, the bodies are in the bin now: their old
        // pages are freed without overwriting them (which would write every
        // page twice, into the journal and over itself). Deleting entries
        // of the bin for good overwrites every free page instead.
        SecureDeleteOff fast(db);
        noteUnscrubbedPages(db);
        // The bodies first, all at once: without triggers on their table
        // the engine drops its pages wholesale instead of row by row.
        if (detail::hasBody(db, table))
            detail::exec(
                db,
                QStringLiteral("DELETE FROM %1").arg(sqltext::bracket(detail::bodyTable(table))));
        // The table's indexes and the trigger that deletes bodies (none are
        // left) are dropped while it is emptied and made again after:
        // keeping them up to date row by row costs far more.
        QStringList drops, creates;
        {
            Stmt st(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE "
                                       "tbl_name=?1 COLLATE NOCASE AND sql IS NOT NULL AND "
                                       "(type='index' OR (type='trigger' AND name=?2 "
                                       "COLLATE NOCASE))"));
            st.bind(1, table);
            st.bind(2, table + QStringLiteral("$bodydel"));
            while (st.step()) {
                drops << QStringLiteral("DROP %1 %2")
                             .arg(st.value(0).toString().toUpper(),
                                  sqltext::bracket(st.value(1).toString()));
                creates << st.value(2).toString();
            }
        }
        for (const QString& sql : drops) detail::exec(db, sql);
        detail::exec(db, QStringLiteral("DELETE FROM %1").arg(sqltext::bracket(table)));
        deleted = sqlite3_changes(db);
        for (const QString& sql : creates) detail::exec(db, sql);
    }
    if (deleted != moved)
        throw StoreError(QStringLiteral("the workbook changed while it was cleared"));
    sp.release();
    return moved;
}

QList<BinListing> binListing(Connection& c) {
    sqlite3* db = c.handle();
    QList<BinListing> out;
    if (!binExists(db)) return out;
    Stmt st(db, QStringLiteral("SELECT id, deleted, book, grp, theme, isformat, "
                               "CASE typeof(content) WHEN 'blob' THEN length(content) "
                               "WHEN 'null' THEN 0 ELSE length(CAST(content AS BLOB)) END "
                               "FROM %1 ORDER BY deleted DESC, id DESC")
                    .arg(kBin));
    while (st.step()) {
        BinListing l;
        l.id = st.int64(0);
        l.deletedAt = fromSeconds(st.int64(1));
        l.table = st.value(2).toString();
        l.group = st.value(3).toString();
        l.title = st.value(4).toString();
        l.isFormat = st.int64(5) != 0;
        l.size = st.int64(6);
        out << l;
    }
    return out;
}

int binCount(Connection& c) {
    sqlite3* db = c.handle();
    if (!binExists(db)) return 0;
    Stmt st(db, QStringLiteral("SELECT count(*) FROM %1").arg(kBin));
    st.step();
    return int(st.int64(0));
}

namespace {

const char* const kEntryColumns = "id, book, oid, grp, theme, isformat, content, seqno, deleted";

BinEntry entryFrom(const Stmt& st, QVariant* content) {
    BinEntry e;
    e.id = st.int64(0);
    e.table = st.value(1).toString();
    e.articleId = st.int64(2);
    e.group = st.value(3).toString();
    e.title = st.value(4).toString();
    e.isFormat = st.int64(5) != 0;
    const QVariant v = st.value(6);
    e.body = bodyBytes(v);
    e.seqNo = st.int64(7);
    e.deletedAt = fromSeconds(st.int64(8));
    if (content) *content = storedContent(v, e.isFormat);
    return e;
}

}  // namespace

std::optional<BinEntry> binEntry(Connection& c, qint64 binId) {
    sqlite3* db = c.handle();
    if (!binExists(db)) return std::nullopt;
    Stmt st(db, QStringLiteral("SELECT %1 FROM %2 WHERE id=?")
                    .arg(QString::fromLatin1(kEntryColumns), kBin));
    st.bind(1, QVariant(binId));
    if (!st.step()) return std::nullopt;
    return entryFrom(st, nullptr);
}

QList<RestoredArticle> restoreFromBin(Connection& c, const QList<qint64>& binIds) {
    sqlite3* db = c.handle();
    QList<RestoredArticle> out;
    if (binIds.isEmpty() || !binExists(db)) return out;
    detail::Savepoint sp(db);
    // Workbook by workbook, each in its old custom order (entries without a
    // number after those with one, in the order they were put in).
    struct Key {
        QString table;
        qint64 seqNo;
        qint64 id;
    };
    std::vector<Key> keys;
    {
        Stmt st(db, QStringLiteral("SELECT id, lower(book), seqno FROM %1 WHERE id=?").arg(kBin));
        for (qint64 id : binIds) {
            st.bind(1, QVariant(id));
            if (st.step()) {
                const qint64 seq = st.int64(2);
                keys.push_back(
                    {st.value(1).toString(), seq > 0 ? seq : kSeqNoLast + qint64(1), st.int64(0)});
            }
            st.reset();
        }
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.table, a.seqNo, a.id) < std::tie(b.table, b.seqNo, b.id);
    });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Key& a, const Key& b) { return a.id == b.id; }),
               keys.end());
    Stmt get(db, QStringLiteral("SELECT %1 FROM %2 WHERE id=?")
                     .arg(QString::fromLatin1(kEntryColumns), kBin));
    Stmt del(db, QStringLiteral("DELETE FROM %1 WHERE id=?").arg(kBin));
    ArticleHistory history(c);
    Restorer restorer(db, history);
    // The bodies are back in their workbooks: the bin's pages are freed
    // without overwriting them (until the next deletion for good).
    SecureDeleteOff fast(db);
    noteUnscrubbedPages(db);
    for (const Key& k : keys) {
        get.bind(1, QVariant(k.id));
        if (!get.step()) {
            get.reset();
            continue;
        }
        QVariant content;
        const BinEntry e = entryFrom(get, &content);
        get.reset();
        const qint64 articleId = restorer.restore(e, content);
        del.bind(1, QVariant(k.id));
        del.step();
        del.reset();
        out << RestoredArticle{
            k.id, workbookPosition(e.table) >= 0 ? e.table.toLower() : workbookTable(0), articleId};
    }
    sp.release();
    return out;
}

void deleteFromBin(Connection& c, const QList<qint64>& binIds) {
    sqlite3* db = c.handle();
    if (binIds.isEmpty() || !binExists(db)) return;
    detail::Savepoint sp(db);
    constexpr int kSlice = 500;
    for (qsizetype i = 0; i < binIds.size(); i += kSlice)
        forgetHistoryOf(c, QStringLiteral("id IN (%1)").arg(idList(binIds.mid(i, kSlice))));
    deleteEntries(db, binIds);
    scrubFreePages(db);
    sp.release();
}

void emptyBin(Connection& c) {
    sqlite3* db = c.handle();
    if (!binExists(db)) return;
    detail::Savepoint sp(db);
    forgetHistoryOf(c, QStringLiteral("1"));
    if (hasUnscrubbedPages(db)) {
        // Every free page is overwritten below, these with the others: once.
        SecureDeleteOff fast(db);
        detail::exec(db, QStringLiteral("DELETE FROM %1").arg(kBin));
    } else {
        detail::exec(db, QStringLiteral("DELETE FROM %1").arg(kBin));
    }
    scrubFreePages(db);
    sp.release();
}

int expireBin(Connection& c, int days, const QDateTime& now) {
    sqlite3* db = c.handle();
    if (days <= 0 || !binExists(db)) return 0;
    detail::Savepoint sp(db);
    const qint64 before = now.addDays(-days).toSecsSinceEpoch();
    forgetHistoryOf(c, QStringLiteral("deleted<?"), {QVariant(before)});
    Stmt st(db, QStringLiteral("DELETE FROM %1 WHERE deleted<?").arg(kBin));
    st.bind(1, QVariant(before));
    st.step();
    const int gone = sqlite3_changes(db);
    if (gone > 0) scrubFreePages(db);
    sp.release();
    return gone;
}

}  // namespace store
