// The full-text index's upkeep: its tables, the triggers that keep it
// current with every write, and the build that reads the articles in.
#include <QList>
#include <QPair>

#include "store/ArticleStore.h"
#include "store/EngineDetail.h"
#include "store/FullText.h"
#include "store/FullTextDetail.h"
#include "store/SqlText.h"

namespace store {

using detail::exec;
using detail::Stmt;
using namespace fulltext;

namespace fulltext {

// An index of the current kind (one that keeps no texts of its own).
bool indexExists(sqlite3* db) {
    return detail::tableExists(db, indexName()) &&
           !detail::tableExists(db, QString::fromLatin1(kOldContent));
}

QString b(const QString& name) {
    return sqltext::bracket(name);
}

}  // namespace fulltext

namespace {

// The build's last phase, after every workbook: the segments are merged level
// by level until no level holds more than one, so that the writes after a
// build do not pay for merging what the build wrote.
constexpr int kMergePhase = 100;
constexpr int kMergePagesPerStep = 2000;

// The index holds no copy of the texts (they would double its size). FTS4
// reads what it removes through its content table, kRemoved, which is empty
// but for the moment of a removal: the triggers put the article's texts
// there as the index has them, delete the article from the index, and take
// the row out again. So the index always agrees with the tables: every
// removal happens BEFORE a write (the texts still as indexed), every
// insertion AFTER it.
//
// An article counts as indexed when its workbook's build has got past it;
// the build reads in the others, so the triggers leave them alone.
QString indexedCondition(int book, const QString& rowid) {
    return QStringLiteral("NOT EXISTS(SELECT 1 FROM %1 WHERE book=%2 AND finished=0 AND done<%3)")
        .arg(b(QString::fromLatin1(kBuild)))
        .arg(book)
        .arg(rowid);
}

struct TableTexts {
    QString table;
    QString bodyTable;  // empty: the body is a column of the table
    int book = 0;

    // The texts of the article with that rowid, as the index takes them:
    // SELECT docid, body, title FROM ... (no row when it is not indexed).
    QString select(const QString& rowid) const {
        const QString body =
            bodyTable.isEmpty()
                ? QStringLiteral("x.content")
                : QStringLiteral("(SELECT content FROM %1 WHERE rid=x.rowid)").arg(b(bodyTable));
        return QStringLiteral(
                   "SELECT x.rowid+%1, yunjan_plaintext(x.isformat,%2), x.theme FROM %3 AS x "
                   "WHERE x.rowid=%4 AND %5")
            .arg(QString::number(docidOf(book, 0)), body, b(table), rowid,
                 indexedCondition(book, rowid));
    }
    QString index(const QString& rowid) const {
        return QStringLiteral("INSERT INTO %1(docid,body,title) %2;")
            .arg(b(indexName()), select(rowid));
    }
    QString unindex(const QString& rowid) const {
        const QString docid = QStringLiteral("%1+%2").arg(rowid, QString::number(docidOf(book, 0)));
        const QString removed = b(QString::fromLatin1(kRemoved));
        return QStringLiteral(
                   "INSERT INTO %1(rowid,body,title) %2; DELETE FROM %3 WHERE docid=%4; "
                   "DELETE FROM %1 WHERE rowid=%4;")
            .arg(removed, select(rowid), b(indexName()), docid);
    }
};

void createTriggers(sqlite3* db, const QString& table, int book) {
    const QString t = b(table);
    const bool body = detail::hasBody(db, table);
    const TableTexts x{table, body ? detail::bodyTable(table) : QString(), book};
    auto name = [&](const char* suffix) { return b(table + QLatin1String(suffix)); };
    auto trigger = [&](const char* suffix, const QString& when, const QString& on,
                       const QString& steps) {
        exec(db, QStringLiteral("CREATE TRIGGER %1 %2 ON %3 BEGIN %4 END")
                     .arg(name(suffix), when, on, steps));
    };
    QString changed = QStringLiteral(
        "old.rowid IS NOT new.rowid OR CAST(old.theme AS BLOB) IS NOT CAST(new.theme AS BLOB) "
        "OR old.isformat IS NOT new.isformat");
    QString columns = QStringLiteral("id, theme, isformat");
    if (!body) {
        changed += QStringLiteral(" OR CAST(old.content AS BLOB) IS NOT CAST(new.content AS BLOB)");
        columns += QStringLiteral(", content");
    }
    const QString update = QStringLiteral("UPDATE OF %1").arg(columns);
    trigger("$ftins", QStringLiteral("AFTER INSERT"), t, x.index(QStringLiteral("new.rowid")));
    trigger("$ftbupd", QStringLiteral("BEFORE %1").arg(update),
            t + QStringLiteral(" WHEN ") + changed, x.unindex(QStringLiteral("old.rowid")));
    trigger("$ftupd", QStringLiteral("AFTER %1").arg(update),
            t + QStringLiteral(" WHEN ") + changed, x.index(QStringLiteral("new.rowid")));
    trigger("$ftdel", QStringLiteral("BEFORE DELETE"), t, x.unindex(QStringLiteral("old.rowid")));
    if (!body) return;
    // The body table: an article's texts change with its body row. An
    // INSERT OR REPLACE removes the old body without delete triggers, so the
    // insert triggers take the article out and in again.
    const QString bt = b(detail::bodyTable(table));
    const QString moved = QStringLiteral(" WHEN old.rid IS NOT new.rid");
    trigger("$ftbodybins", QStringLiteral("BEFORE INSERT"), bt,
            x.unindex(QStringLiteral("new.rid")));
    trigger("$ftbodyins", QStringLiteral("AFTER INSERT"), bt, x.index(QStringLiteral("new.rid")));
    trigger("$ftbodybupd", QStringLiteral("BEFORE UPDATE OF rid, content"), bt,
            x.unindex(QStringLiteral("old.rid")));
    trigger("$ftbodyupd", QStringLiteral("AFTER UPDATE OF rid, content"), bt,
            x.index(QStringLiteral("new.rid")));
    // a body moved to another article: the other one changes as well
    trigger("$ftbodybmov", QStringLiteral("BEFORE UPDATE OF rid"), bt + moved,
            x.unindex(QStringLiteral("new.rid")));
    trigger("$ftbodymov", QStringLiteral("AFTER UPDATE OF rid"), bt + moved,
            x.index(QStringLiteral("old.rid")));
    trigger("$ftbodybdel", QStringLiteral("BEFORE DELETE"), bt,
            x.unindex(QStringLiteral("old.rid")));
    trigger("$ftbodydel", QStringLiteral("AFTER DELETE"), bt, x.index(QStringLiteral("old.rid")));
}

void dropTriggers(sqlite3* db) {
    QStringList names;
    {
        Stmt st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND (name "
                                   "LIKE '%$ftins' OR name LIKE '%$ftupd' OR name LIKE '%$ftdel' "
                                   "OR name LIKE '%$ftbupd' OR name LIKE '%$ftbody%')"));
        while (st.step()) names << st.value(0).toString();
    }
    for (const QString& n : names) exec(db, QStringLiteral("DROP TRIGGER ") + b(n));
}

qint64 scalar(sqlite3* db, const QString& sql, const Params& params = {}) {
    Stmt st(db, sql);
    st.bindParams(params);
    return st.step() ? st.int64(0) : 0;
}

// One step of the build's merge phase: all segments of the lowest level that
// has more than one go into one segment of the next level, at most
// kMergePagesPerStep pages at a time (the engine notes where it stopped).
// False when there was nothing left to merge.
bool mergeStep(sqlite3* db) {
    const qint64 segments =
        scalar(db, QStringLiteral("SELECT count(*) AS n FROM %1 GROUP BY level HAVING n>1 ORDER "
                                  "BY level LIMIT 1")
                       .arg(b(indexName() + QStringLiteral("_segdir"))));
    // id 1 of the statistics: where an unfinished merge stopped
    const qint64 unfinished = scalar(db, QStringLiteral("SELECT length(value) FROM %1 WHERE id=1")
                                             .arg(b(indexName() + QStringLiteral("_stat"))));
    if (segments < 2 && unfinished <= 0) return false;
    const int before = sqlite3_total_changes(db);
    exec(db, QStringLiteral("INSERT INTO %1(%1) VALUES('merge=%2,%3')")
                 .arg(b(indexName()))
                 .arg(kMergePagesPerStep)
                 .arg(qMax<qint64>(2, segments)));
    // the command alone counts one change: nothing was merged
    return sqlite3_total_changes(db) - before >= 2;
}

}  // namespace

FullTextState fullTextState(Connection& c) {
    sqlite3* db = c.handle();
    if (!indexExists(db)) return FullTextState::Missing;
    if (!detail::tableExists(db, QString::fromLatin1(kBuild))) return FullTextState::Partial;
    const qint64 open =
        scalar(db, QStringLiteral("SELECT count(*) FROM %1 WHERE finished=0").arg(b(kBuild)));
    return open > 0 ? FullTextState::Partial : FullTextState::Ready;
}

void createFullTextIndex(Connection& c) {
    sqlite3* db = c.handle();
    if (indexExists(db)) return;
    Transaction tx(c);
    // an index of the earlier kind, with its own copy of the texts, is
    // replaced: it is built again from the articles
    dropFullTextIndex(c);
    exec(db, QStringLiteral("CREATE TABLE %1(body TEXT, title TEXT)").arg(b(kRemoved)));
    // Body first: positions of the body then need no column marker, which
    // keeps the index small. matchinfo=fts3: no per-document sizes (nothing
    // ranks by them, and without them no token is checked by reading rows,
    // which the index no longer has).
    exec(db, QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts4(body, title, tokenize=yunjan, "
                            "matchinfo=fts3, content=\"%2\")")
                 .arg(b(indexName()), QString::fromLatin1(kRemoved)));
    // Segments are merged a little after every write instead of all at once
    // when a level fills up, so that a single write rarely pays for a big one.
    exec(db, QStringLiteral("INSERT INTO %1(%1) VALUES('automerge=8')").arg(b(indexName())));
    exec(db, QStringLiteral("CREATE TABLE %1(book INTEGER PRIMARY KEY, done INTEGER NOT NULL, "
                            "finished INTEGER NOT NULL)")
                 .arg(b(kBuild)));
    for (int k = 0; k < kWorkbooks; ++k) {
        const QString table = workbookTable(k);
        if (!detail::tableExists(db, table)) continue;
        createTriggers(db, table, k);
        exec(db, QStringLiteral("INSERT INTO %1(book,done,finished) VALUES(%2,0,0)")
                     .arg(b(kBuild))
                     .arg(k));
    }
    exec(db, QStringLiteral("INSERT INTO %1(book,done,finished) VALUES(%2,0,0)")
                 .arg(b(kBuild))
                 .arg(kMergePhase));
    tx.commit();
}

void dropFullTextIndex(Connection& c) {
    sqlite3* db = c.handle();
    Transaction tx(c);
    dropTriggers(db);
    for (const QString& t :
         {indexName(), QString::fromLatin1(kRemoved), QString::fromLatin1(kBuild)})
        if (detail::tableExists(db, t)) exec(db, QStringLiteral("DROP TABLE ") + b(t));
    tx.commit();
}

void resetFullTextIndex(Connection& c) {
    Transaction tx(c);
    dropFullTextIndex(c);
    createFullTextIndex(c);
    tx.commit();
}

void attachFullTextTable(sqlite3* db, const QString& table) {
    const int book = workbookPosition(table);
    if (book < 0 || !indexExists(db)) return;
    detail::Savepoint sp(db);
    createTriggers(db, table, book);
    if (detail::tableExists(db, QString::fromLatin1(kBuild))) {
        const bool empty = scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(b(table))) == 0;
        exec(db, QStringLiteral("INSERT OR REPLACE INTO %1(book,done,finished) VALUES(%2,0,%3)")
                     .arg(b(kBuild))
                     .arg(book)
                     .arg(empty ? 1 : 0));
    }
    sp.release();
}

FullTextProgress fullTextProgress(Connection& c) {
    sqlite3* db = c.handle();
    FullTextProgress p;
    const bool haveBuild = detail::tableExists(db, QString::fromLatin1(kBuild));
    const bool haveIndex = indexExists(db);
    p.finished = haveIndex;
    if (haveIndex && haveBuild &&
        scalar(db, QStringLiteral("SELECT count(*) FROM %1 WHERE book=%2 AND finished=0")
                       .arg(b(kBuild))
                       .arg(kMergePhase)) > 0)
        p.finished = false;
    for (int k = 0; k < kWorkbooks; ++k) {
        const QString table = workbookTable(k);
        if (!detail::tableExists(db, table)) continue;
        const qint64 n = scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(b(table)));
        p.total += n;
        if (!haveIndex) continue;
        qint64 done = 0;
        bool finished = true;
        if (haveBuild) {
            Stmt st(db, QStringLiteral("SELECT done, finished FROM %1 WHERE book=%2")
                            .arg(b(kBuild))
                            .arg(k));
            if (st.step()) {
                done = st.int64(0);
                finished = st.int64(1) != 0;
            }
        }
        if (finished) {
            p.done += n;
        } else {
            p.finished = false;
            p.done +=
                scalar(db, QStringLiteral("SELECT count(*) FROM %1 WHERE rowid<=:d").arg(b(table)),
                       {{QStringLiteral("d"), done}});
        }
    }
    return p;
}

FullTextProgress buildFullTextStep(Connection& c, int maxArticles) {
    sqlite3* db = c.handle();
    if (!indexExists(db)) createFullTextIndex(c);
    if (maxArticles < 1) maxArticles = 1;
    int budget = maxArticles;
    {
        Transaction tx(c);
        QList<QPair<int, qint64>> open;
        {
            Stmt st(db, QStringLiteral("SELECT book, done FROM %1 WHERE finished=0 ORDER BY book")
                            .arg(b(kBuild)));
            while (st.step()) open << qMakePair(int(st.int64(0)), st.int64(1));
        }
        bool booksLeft = false;
        for (const auto& [book, done] : open) {
            if (budget <= 0) break;
            if (book == kMergePhase) {
                if (booksLeft) break;
                if (!mergeStep(db))
                    exec(db, QStringLiteral("UPDATE %1 SET finished=1 WHERE book=%2")
                                 .arg(b(kBuild))
                                 .arg(kMergePhase));
                break;
            }
            const int asked = budget;
            const QString table = workbookTable(book);
            qint64 last = done;
            int n = 0;
            if (detail::tableExists(db, table)) {
                Stmt ids(db, QStringLiteral("SELECT rowid FROM %1 WHERE rowid>:d ORDER BY rowid "
                                            "LIMIT :n")
                                 .arg(b(table)));
                ids.bindParams({{QStringLiteral("d"), done}, {QStringLiteral("n"), budget}});
                while (ids.step()) {
                    last = ids.int64(0);
                    ++n;
                }
                const bool body = detail::hasBody(db, table);
                const QString from = body ? QStringLiteral("%1 LEFT JOIN %2 ON %2.rid=%1.rowid")
                                                .arg(b(table), b(detail::bodyTable(table)))
                                          : b(table);
                if (n > 0) {
                    // the triggers have left these articles to the build
                    Stmt ins(db, QStringLiteral("INSERT INTO %1(docid,body,title) "
                                                "SELECT %2.rowid+%3, yunjan_plaintext(isformat, "
                                                "content), theme FROM %4 WHERE %2.rowid>:d AND "
                                                "%2.rowid<=:l")
                                     .arg(b(indexName()), b(table),
                                          QString::number(docidOf(book, 0)), from));
                    ins.bindParams({{QStringLiteral("d"), done}, {QStringLiteral("l"), last}});
                    ins.step();
                }
            }
            budget -= n;
            const bool finished = n < asked;
            if (!finished) booksLeft = true;
            Stmt up(
                db,
                QStringLiteral("UPDATE %1 SET done=:l, finished=:f WHERE book=:b").arg(b(kBuild)));
            up.bindParams({{QStringLiteral("l"), last},
                           {QStringLiteral("f"), finished ? 1 : 0},
                           {QStringLiteral("b"), book}});
            up.step();
        }
        tx.commit();
    }
    return fullTextProgress(c);
}

}  // namespace store
