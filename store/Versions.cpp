// Article stamps (creation and change times, written by triggers) and the
// versions a Modify keeps.
#include "store/Versions.h"

#include <QHash>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <limits>

#include "store/Articles.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/SqlText.h"

namespace store {

namespace {

// The side tables and the trigger names; each trigger name is the workbook table's name followed
// by one of these suffixes.
const QString kStamps = QStringLiteral("yunjan$stamps");
const QString kVersions = QStringLiteral("yunjan$versions");
const QString kStampInsert = QStringLiteral("$stampins");
const QString kBodyStamp = QStringLiteral("$stampbodyset");
// Libraries from earlier versions also stamped an article's first body.
const QString kOldBodyStamp = QStringLiteral("$stampbody");

// Milliseconds since the epoch, as the triggers take the time.
const QString kNowSql = QStringLiteral("CAST(unixepoch('subsec')*1000 AS INTEGER)");

// The most that deflate can expand its input by.
constexpr qint64 kMaxInflation = 1032;

// Versions younger than seven days are all kept; from 7 up to 37 days old, one per day; beyond
// that, one per month.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kAllFor = 7 * kDayMs;               // every version
constexpr qint64 kDailyFor = kAllFor + 30 * kDayMs;  // then the newest of each day

QString q(const QString& name) {
    return sqltext::bracket(name);
}

// The key of a workbook table in the side tables.
QString book(const QString& table) {
    // Lower-casing makes "Datum" and "datum" the same key in the stamp and version tables.
    return table.toLower();
}

// A null or missing time gives an invalid QDateTime, which callers read as unknown.
QDateTime fromMs(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    return QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

// Stamps hold one row per article under (book, aid), and their created time may be null. Versions
// hold one row per kept text, with the compressed body and its uncompressed size. The index serves
// every lookup and prune by article.
void createTables(sqlite3* db) {
    detail::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(book TEXT NOT NULL, aid INTEGER "
                                    "NOT NULL, created INTEGER, modified INTEGER NOT NULL, "
                                    "PRIMARY KEY(book, aid)) WITHOUT ROWID")
                         .arg(q(kStamps)));
    detail::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY, book "
                                    "TEXT NOT NULL, aid INTEGER NOT NULL, replaced INTEGER NOT "
                                    "NULL, saved INTEGER, grp TEXT, theme TEXT, isformat INTEGER "
                                    "NOT NULL DEFAULT 0, size INTEGER NOT NULL, body BLOB)")
                         .arg(q(kVersions)));
    detail::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(book, aid, replaced)")
                         .arg(q(kVersions + QStringLiteral("$article")), q(kVersions)));
}

// The step that notes a change of article `rowid` (an expression).
QString touch(const QString& table, const QString& rowid) {
    // An upsert. An existing stamp only gets a new change time, while an article without a stamp
    // gets one with a null creation time, since that time is unknown.
    return QStringLiteral(
               "INSERT INTO %1(book,aid,created,modified) VALUES('%2',%3,NULL,%4) ON "
               "CONFLICT(book,aid) DO UPDATE SET modified=excluded.modified;")
        .arg(q(kStamps), book(table), rowid, kNowSql);
}

// Compares the raw bytes, so a change the column's collation would call equal still counts. IS
// treats a change to or from null as a change.
QString differs(const QString& column) {
    return QStringLiteral("CAST(old.%1 AS BLOB) IS NOT CAST(new.%1 AS BLOB)").arg(column);
}

// The insert trigger stamps a new row with equal creation and change times, replacing any stamp
// left under a reused rowid. The update trigger fires only when a watched column really changed.
// For tables that keep their bodies in a side table, the body is watched there instead.
void createTriggers(sqlite3* db, const QString& table) {
    const QString t = q(table);
    auto trigger = [&](const QString& suffix, const QString& when, const QString& steps) {
        detail::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 BEGIN %3 END")
                             .arg(q(table + suffix), when, steps));
    };
    trigger(kStampInsert, QStringLiteral("AFTER INSERT ON ") + t,
            QStringLiteral("INSERT OR REPLACE INTO %1(book,aid,created,modified) "
                           "VALUES('%2',new.rowid,%3,%3);")
                .arg(q(kStamps), book(table), kNowSql));
    const bool body = detail::hasBody(db, table);
    QStringList columns{QStringLiteral("[group]"), QStringLiteral("theme"),
                        QStringLiteral("isformat")};
    if (!body) columns << QStringLiteral("content");
    QStringList changed;
    for (const QString& c : columns) changed << differs(c);
    trigger(QStringLiteral("$stampupd"),
            QStringLiteral("AFTER UPDATE OF %1 ON %2 WHEN %3")
                .arg(columns.join(u','), t, changed.join(QStringLiteral(" OR "))),
            touch(table, QStringLiteral("new.rowid")));
    if (!body) return;
    // Bodies are written with INSERT OR REPLACE: a change is a new row whose
    // text differs from the one it replaces. The first body of an article
    // that was never changed is written with the article itself (a statement
    // later, so possibly a millisecond later): it is not a change.
    const QString bt = q(detail::bodyTable(table));
    detail::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(q(table + kOldBodyStamp)));
    // Skipped when the same content is already stored for the rid. Otherwise it fires when a body
    // already exists (a replacement), or when the article's stamp is missing or has a change time
    // different from its creation time. For a new article, stamped with created = modified = t,
    // the first body finds no row and an equal stamp, so nothing is touched.
    trigger(kBodyStamp,
            QStringLiteral("BEFORE INSERT ON %1 WHEN NOT EXISTS(SELECT 1 FROM %1 WHERE "
                           "rid=new.rid AND CAST(content AS BLOB) IS CAST(new.content AS BLOB)) "
                           "AND (EXISTS(SELECT 1 FROM %1 WHERE rid=new.rid) OR NOT EXISTS("
                           "SELECT 1 FROM %2 WHERE book='%3' AND aid=new.rid AND created IS "
                           "modified))")
                .arg(bt, q(kStamps), book(table)),
            touch(table, QStringLiteral("new.rid")));
    trigger(QStringLiteral("$stampbodyupd"),
            QStringLiteral("AFTER UPDATE OF content ON %1 WHEN %2").arg(bt, differs("content")),
            touch(table, QStringLiteral("new.rid")));
}

// Whether the tables and every workbook's triggers are in place.
bool installed(sqlite3* db, int* tables) {
    // Counts the workbook tables present, so every one of them must have its insert trigger.
    int present = 0;
    for (int k = 0; k < 4; ++k)
        if (detail::tableExists(db, workbookTable(k))) ++present;
    *tables = present;
    // Triggers without their table would make every new article fail.
    if (!detail::tableExists(db, kVersions) || !detail::tableExists(db, kStamps)) return false;
    detail::Stmt st(db,
                    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='trigger' AND "
                                   "name LIKE '%$stampins'"));
    st.step();
    // LIKE ignores case, so the trigger count matches the lower-cased spellings too.
    if (st.int64(0) < present) return false;
    detail::Stmt old(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='trigger' AND "
                                        "name LIKE '%$stampbody'"));
    // A trigger of the earlier body kind still present means the install must run again, which
    // drops it.
    return !old.step();
}

// Loads every version of the article, asks versionsToKeep which to keep, and deletes the rest one
// by one.
void prune(sqlite3* db, const QString& table, qint64 id, const QDateTime& now) {
    QList<qint64> ids;
    QList<QDateTime> times;
    {
        detail::Stmt st(
            db,
            QStringLiteral("SELECT id, replaced FROM %1 WHERE book=? AND aid=?").arg(q(kVersions)));
        st.bind(1, book(table));
        st.bind(2, id);
        while (st.step()) {
            ids << st.int64(0);
            times << fromMs(st.value(1));
        }
    }
    const QList<bool> keep = versionsToKeep(times, now);
    detail::Stmt del(db, QStringLiteral("DELETE FROM %1 WHERE id=?").arg(q(kVersions)));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (keep[i]) continue;
        del.bind(1, ids[i]);
        del.step();
        del.reset();
    }
}

// A null isformat counts as plain text. A plain body is re-encoded as UTF-8 so that it compares
// byte for byte with a VersionText built the same way.
VersionText currentFields(const RecordSet& rs) {
    VersionText v;
    v.group = rs.asString(kFieldGroup);
    v.title = rs.asString(kFieldTheme);
    v.isFormat = !rs.isNull(kFieldIsFormat) && rs.asBoolean(kFieldIsFormat);
    v.body = v.isFormat ? rs.readBlob(kFieldContent) : rs.asString(kFieldContent).toUtf8();
    return v;
}

bool sameText(const VersionText& a, const VersionText& b) {
    return a.group == b.group && a.title == b.title && a.isFormat == b.isFormat && a.body == b.body;
}

}  // namespace

// The quick check avoids any write when everything is in place. The IF NOT EXISTS clauses let a
// partly done install run again and only add what is missing.
void installArticleHistory(Connection& c) {
    sqlite3* db = c.handle();
    int tables = 0;
    if (installed(db, &tables)) return;
    detail::Savepoint sp(db);
    createTables(db);
    for (int k = 0; k < 4; ++k) {
        const QString t = workbookTable(k);
        if (detail::tableExists(db, t)) createTriggers(db, t);
    }
    sp.release();
}

std::optional<ArticleStamp> articleStamp(Connection& c, const QString& table, qint64 id) {
    sqlite3* db = c.handle();
    if (!detail::tableExists(db, kStamps)) return std::nullopt;
    detail::Stmt st(
        db,
        QStringLiteral("SELECT created, modified FROM %1 WHERE book=? AND aid=?").arg(q(kStamps)));
    st.bind(1, book(table));
    st.bind(2, id);
    if (!st.step()) return std::nullopt;
    return ArticleStamp{fromMs(st.value(0)), fromMs(st.value(1))};
}

void carryArticleHistory(Connection& c, const QString& fromTable, qint64 fromId,
                         const QString& toTable, qint64 toId) {
    carryArticlesHistory(c, fromTable, toTable, {{fromId, toId}});
}

// For each pair, the stamp the insert trigger gave the new row is deleted first. Without that,
// renaming the old stamp onto (to, toId) would collide with the stamps table's primary key. Then
// the old stamp and every version are renamed to the new key.
void carryArticlesHistory(Connection& c, const QString& fromTable, const QString& toTable,
                          const QList<QPair<qint64, qint64>>& moved) {
    installArticleHistory(c);
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    // The stamp the new row got on its insertion goes: the article is not new.
    detail::Stmt drop(db, QStringLiteral("DELETE FROM %1 WHERE book=? AND aid=?").arg(q(kStamps)));
    detail::Stmt stamp(
        db, QStringLiteral("UPDATE %1 SET book=?, aid=? WHERE book=? AND aid=?").arg(q(kStamps)));
    detail::Stmt versions(
        db, QStringLiteral("UPDATE %1 SET book=?, aid=? WHERE book=? AND aid=?").arg(q(kVersions)));
    const QString from = book(fromTable);
    const QString to = book(toTable);
    for (const auto& [fromId, toId] : moved) {
        drop.bind(1, to);
        drop.bind(2, toId);
        drop.step();
        drop.reset();
        for (detail::Stmt* st : {&stamp, &versions}) {
            st->bind(1, to);
            st->bind(2, toId);
            st->bind(3, from);
            st->bind(4, fromId);
            st->step();
            st->reset();
        }
    }
    sp.release();
}

// Each side table is skipped when it does not exist, so this works before any history has been
// installed.
void forgetArticleHistory(Connection& c, const QString& table, qint64 id) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    for (const QString& t : {kStamps, kVersions}) {
        if (!detail::tableExists(db, t)) continue;
        detail::Stmt st(db, QStringLiteral("DELETE FROM %1 WHERE book=? AND aid=?").arg(q(t)));
        st.bind(1, book(table));
        st.bind(2, id);
        st.step();
    }
    sp.release();
}

// Prepared once per ArticleHistory and reset after each use.
struct ArticleHistory::Statements {
    explicit Statements(sqlite3* db)
        : stampOf(db, QStringLiteral("SELECT created, modified FROM %1 WHERE book=? AND aid=?")
                          .arg(q(kStamps))),
          putStamp(db, QStringLiteral("INSERT OR REPLACE INTO %1(book, aid, created, modified) "
                                      "VALUES(?,?,?,?)")
                           .arg(q(kStamps))),
          dropStamp(db, QStringLiteral("DELETE FROM %1 WHERE book=? AND aid=?").arg(q(kStamps))),
          moveStamp(
              db,
              QStringLiteral("UPDATE %1 SET book=?, aid=? WHERE book=? AND aid=?").arg(q(kStamps))),
          moveVersions(db, QStringLiteral("UPDATE %1 SET book=?, aid=? WHERE book=? AND aid=? AND "
                                          "replaced<?")
                               .arg(q(kVersions))),
          dropVersions(db, QStringLiteral("DELETE FROM %1 WHERE book=? AND aid=? AND replaced<?")
                               .arg(q(kVersions))) {}

    detail::Stmt stampOf, putStamp, dropStamp, moveStamp, moveVersions, dropVersions;
};

namespace {

// Binds the values to parameters 1..n in order, runs the statement once and resets it for the next
// call.
void run(detail::Stmt& st, const QVariantList& values) {
    for (qsizetype i = 0; i < values.size(); ++i) st.bind(int(i) + 1, values[i]);
    st.step();
    st.reset();
}

// The bound on `replaced` of the versions that are the article's own.
qint64 ownBefore(const QDateTime& versionsBefore) {
    // An invalid bound means every version counts as the article's own. For example, a bound of
    // 1,000 ms takes only versions replaced before that.
    return versionsBefore.isValid() ? versionsBefore.toMSecsSinceEpoch()
                                    : std::numeric_limits<qint64>::max();
}

}  // namespace

// Without both side tables st_ stays empty, and every method then does nothing or returns nullopt.
ArticleHistory::ArticleHistory(Connection& c) {
    sqlite3* db = c.handle();
    if (detail::tableExists(db, kStamps) && detail::tableExists(db, kVersions))
        st_ = std::make_unique<Statements>(db);
}

ArticleHistory::~ArticleHistory() = default;

std::optional<ArticleStamp> ArticleHistory::stamp(const QString& table, qint64 id) {
    if (!st_) return std::nullopt;
    detail::Stmt& st = st_->stampOf;
    st.bind(1, book(table));
    st.bind(2, id);
    std::optional<ArticleStamp> out;
    if (st.step()) out = ArticleStamp{fromMs(st.value(0)), fromMs(st.value(1))};
    st.reset();
    return out;
}

// The modified column is NOT NULL, so a missing change time falls back to the creation time. A
// stamp with neither time is deleted rather than written.
void ArticleHistory::setStamp(const QString& table, qint64 id,
                              const std::optional<ArticleStamp>& stamp) {
    if (!st_) return;
    if (!stamp) {
        run(st_->dropStamp, {book(table), id});
        return;
    }
    auto ms = [](const QDateTime& t) {
        return t.isValid() ? QVariant(t.toMSecsSinceEpoch()) : QVariant();
    };
    // The change time is never unknown in the table.
    const QVariant modified = stamp->modified.isValid() ? ms(stamp->modified) : ms(stamp->created);
    if (modified.isNull()) {
        run(st_->dropStamp, {book(table), id});
        return;
    }
    run(st_->putStamp, {book(table), id, ms(stamp->created), modified});
}

// Carrying an article onto itself returns early; otherwise the first step would delete its own
// stamp. With a bound, only the versions replaced before it move and the stamp stays where it is.
void ArticleHistory::carry(const QString& fromTable, qint64 fromId, const QString& toTable,
                           qint64 toId, const QDateTime& versionsBefore) {
    if (!st_) return;
    const QString from = book(fromTable);
    const QString to = book(toTable);
    if (from == to && fromId == toId) return;
    // The stamp the new row got on its insertion goes: the article is not new.
    run(st_->dropStamp, {to, toId});
    if (!versionsBefore.isValid()) run(st_->moveStamp, {to, toId, from, fromId});
    run(st_->moveVersions, {to, toId, from, fromId, ownBefore(versionsBefore)});
}

// As in carry: with a bound, the stamp survives and only the older versions go.
void ArticleHistory::forget(const QString& table, qint64 id, const QDateTime& versionsBefore) {
    if (!st_) return;
    if (!versionsBefore.isValid()) run(st_->dropStamp, {book(table), id});
    run(st_->dropVersions, {book(table), id, ownBefore(versionsBefore)});
}

// `saved` is the stamp's change time, the time the text now being replaced was written. `replaced`
// is `now`. qCompress stores the body with its length prefixed, which versionText checks. Pruning
// runs inside the same savepoint.
void keepVersion(Connection& c, const QString& table, qint64 id, const VersionText& old,
                 const QDateTime& now) {
    installArticleHistory(c);
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    const std::optional<ArticleStamp> stamp = articleStamp(c, table, id);
    detail::Stmt st(db, QStringLiteral("INSERT INTO %1(book, aid, replaced, saved, grp, theme, "
                                       "isformat, size, body) VALUES(?,?,?,?,?,?,?,?,?)")
                            .arg(q(kVersions)));
    st.bind(1, book(table));
    st.bind(2, id);
    st.bind(3, now.toMSecsSinceEpoch());
    st.bind(4, stamp && stamp->modified.isValid() ? QVariant(stamp->modified.toMSecsSinceEpoch())
                                                  : QVariant());
    st.bind(5, old.group);
    st.bind(6, old.title);
    st.bind(7, old.isFormat ? 1 : 0);
    st.bind(8, qint64(old.body.size()));
    st.bind(9, qCompress(old.body));
    st.step();
    prune(db, table, id, now);
    sp.release();
}

// An article whose fields equal the coming ones keeps no version, so saving unchanged text adds
// nothing to the history.
void keepReplacedVersion(Connection& c, const RecordSet& rs, const VersionText& next,
                         const QDateTime& now) {
    const qint64 id = rs.rowId();
    const QString table = rs.tableName();
    if (id < 0 || workbookPosition(table) < 0)
        throw StoreError("the article to change has no identity");
    const VersionText old = currentFields(rs);
    if (sameText(old, next)) return;
    keepVersion(c, table, id, old, now);
}

// Newest first; versions replaced in the same millisecond are ordered by id, newest insert first.
QList<VersionInfo> articleVersions(Connection& c, const QString& table, qint64 id) {
    QList<VersionInfo> out;
    sqlite3* db = c.handle();
    if (!detail::tableExists(db, kVersions)) return out;
    detail::Stmt st(db,
                    QStringLiteral("SELECT id, replaced, saved, grp, theme, isformat, size FROM "
                                   "%1 WHERE book=? AND aid=? ORDER BY replaced DESC, id DESC")
                        .arg(q(kVersions)));
    st.bind(1, book(table));
    st.bind(2, id);
    while (st.step()) {
        VersionInfo v;
        v.id = st.int64(0);
        v.replaced = fromMs(st.value(1));
        v.saved = fromMs(st.value(2));
        v.group = st.value(3).toString();
        v.title = st.value(4).toString();
        v.isFormat = st.int64(5) != 0;
        v.size = st.int64(6);
        out << v;
    }
    return out;
}

// The size check bounds what qUncompress is asked for. A 104-byte blob can declare at most 100 ×
// 1032 = 103,200 bytes, and a larger or mismatched declaration is rejected before anything is
// decompressed.
VersionText versionText(Connection& c, qint64 versionId) {
    sqlite3* db = c.handle();
    if (!detail::tableExists(db, kVersions)) throw StoreError("no such version");
    detail::Stmt st(db, QStringLiteral("SELECT grp, theme, isformat, size, body FROM %1 WHERE id=?")
                            .arg(q(kVersions)));
    st.bind(1, versionId);
    if (!st.step()) throw StoreError("no such version");
    VersionText v;
    v.group = st.value(0).toString();
    v.title = st.value(1).toString();
    v.isFormat = st.int64(2) != 0;
    const qint64 size = st.int64(3);
    const QByteArray z = st.value(4).toByteArray();
    // The stored length goes first; it must agree with the size noted beside
    // it and with what the compressed data can hold at all, so a damaged row
    // never makes the reader reserve more than its data allows.
    const qint64 declared = z.size() < 4 ? -1 : qint64(qFromBigEndian<quint32>(z.constData()));
    if (declared != size || size > (z.size() - 4) * kMaxInflation)
        throw StoreError("a kept version is damaged");
    v.body = qUncompress(z);
    if (v.body.size() != size) throw StoreError("a kept version is damaged");
    return v;
}

// The ownership check runs before the transaction. The current text is kept as a version before
// being overwritten, so a restore can itself be undone. A failure in reopening the list comes
// after the commit, so the restored text stays saved and the error is thrown as ListReopenError.
void restoreVersion(ArticleStore& s, const QString& table, qint64 id, qint64 versionId) {
    if (workbookPosition(table) < 0) throw StoreError("unknown workbook");
    Connection& c = s.connection();
    RecordSet& rs = s.ADOQuery2();
    try {
        const VersionText v = versionText(c, versionId);
        {
            detail::Stmt own(c.handle(),
                             QStringLiteral("SELECT 1 FROM %1 WHERE id=? AND book=? AND "
                                            "aid=?")
                                 .arg(q(kVersions)));
            own.bind(1, versionId);
            own.bind(2, book(table));
            own.bind(3, id);
            if (!own.step()) throw StoreError("the version belongs to another article");
        }
        Transaction t(c);
        rs.close();
        rs.setSql(QStringLiteral("select * from %1 where id=%2").arg(table).arg(id));
        rs.open();
        if (rs.eof()) throw StoreError("no article with this id");
        keepReplacedVersion(c, rs, v, QDateTime::currentDateTimeUtc());
        rs.edit();
        rs.setValue(kFieldGroup, storedCategory(v.group));
        rs.setValue(kFieldTheme, v.title);
        rs.setValue(kFieldIsFormat, v.isFormat);
        if (v.isFormat)
            rs.writeBlob(kFieldContent, v.body);
        else
            rs.setValue(kFieldContent, QString::fromUtf8(v.body));
        rs.post();
        rs.close();
        t.commit();
    } catch (const StoreError&) {
        rs.close();
        throw;
    }
    try {
        s.reopenMain();
    } catch (const StoreError& e) {
        throw ListReopenError(e.message(), e.code(), e.engineCode());
    }
}

// Indices are sorted newest first; the stable sort keeps equal times in input order, so the first
// of them is the one kept. Days and months are taken in local time. For example, versions 40 and
// 45 days old in the same month leave only the 40-day one, and two 10-day-old versions on the same
// day leave only the newer.
QList<bool> versionsToKeep(const QList<QDateTime>& times, const QDateTime& now) {
    QList<qsizetype> order(times.size());
    for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return times[a] > times[b]; });
    QList<bool> keep(times.size(), false);
    QSet<qint64> days;
    QSet<int> months;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (const qsizetype i : order) {
        const qint64 age = nowMs - times[i].toMSecsSinceEpoch();
        const QDate day = times[i].toLocalTime().date();
        if (age < kAllFor) {
            keep[i] = true;
        } else if (age < kDailyFor) {
            keep[i] = !days.contains(day.toJulianDay());
            days.insert(day.toJulianDay());
        } else {
            const int month = day.year() * 12 + day.month();
            keep[i] = !months.contains(month);
            months.insert(month);
        }
    }
    return keep;
}

}  // namespace store
