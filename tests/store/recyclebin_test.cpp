// The recycle bin on the store side: deleting and clearing move articles into
// it in the same transaction, restoring puts them back where they were, and
// deleting for good, emptying and expiry remove only what they should.

#include "store/RecycleBin.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "store/ArticleStore.h"
#include "store/Articles.h"
#include "store/Backup.h"
#include "store/Maintenance.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/Helpers.h"
#include "tests/support/TempDb.h"

namespace {

using testsupport::articleRows;
using testsupport::L;
using testsupport::libraryFingerprint;
using testsupport::seqNos;
using testsupport::titles;

// The explicit size keeps the NUL and the bytes after it, so comparing bodies checks that every
// byte survives, not just the text before the first NUL.
const QByteArray kRtf(
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}"
    "\\f0\\fs24 \\'d6\\'d0\\'ce\\'c4 \\b bold\\b0\\par\r\n}\0tail",
    109);

// Ids in listing order, which the tests show is newest first.
QList<qint64> binIds(store::Connection& c) {
    QList<qint64> ids;
    for (const store::BinListing& l : store::binListing(c)) ids << l.id;
    return ids;
}

// Titles in the same newest-first listing order as binIds.
QStringList binTitles(store::Connection& c) {
    QStringList out;
    for (const store::BinListing& l : store::binListing(c)) out << l.title;
    return out;
}

// Each test starts with t1..t5 in datum, seqnos 1..5, and u1, u2 in datum1; datum2 and datum3 are
// created empty.
class RecycleBinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        // t1..t5 in two categories; t3 has an RTF body, t4 a plain one.
        db.addArticle("datum", "读书", "t1", 1);
        db.addArticle("datum", "随笔", "t2", 2);
        db.addArticle("datum", "读书", "t3", 3, true, kRtf);
        db.addArticle("datum", "随笔", "t4", 4, false, "第一行\r\n第二行");
        db.addArticle("datum", "读书", "t5", 5);
        db.addArticles("datum1", "其他", "u", 2);
    }
    // Sets the current table before loading its query into the main record set, which
    // mainArticleAt and deleteArticle then work on.
    void openWorkbook(const QString& table) {
        s.setCurrentTable(table);
        s.OpenDb(store::workbookOpenSql(table));
    }
    // Looks only in datum and matches the whole title; a missing title gives an invalid variant,
    // which converts to 0.
    qint64 idOf(const char* title) {
        return db.scalar("select id from datum where theme=:t", {{"t", QString::fromUtf8(title)}})
            .toLongLong();
    }

    testsupport::TempDb db;
    store::ArticleStore s;
};

TEST_F(RecycleBinTest, DeletedArticleWaitsInTheBinAndComesBackInItsPlace) {
    const QStringList before = articleRows(db.conn(), "datum", true);
    const qint64 id = idOf("t3");
    openWorkbook("datum");
    // Row index 2 is zero-based: with t1..t5 loaded, it picks t3.
    store::deleteArticle(s, store::mainArticleAt(s, 2));
    EXPECT_EQ(titles(db.conn(), "datum"), L({"t1", "t2", "t4", "t5"}));
    // Deleting leaves a gap in the numbers; nothing renumbers the remaining rows here.
    EXPECT_EQ(seqNos(db.conn(), "datum"), L({"1", "2", "4", "5"}));

    const QList<store::BinListing> list = store::binListing(db.conn());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].table, "datum");
    EXPECT_EQ(list[0].group, "读书");
    EXPECT_EQ(list[0].title, "t3");
    EXPECT_TRUE(list[0].isFormat);
    // The size is the body's byte count, including the bytes after the NUL.
    EXPECT_EQ(list[0].size, kRtf.size());
    EXPECT_LE(qAbs(list[0].deletedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    const std::optional<store::BinEntry> e = store::binEntry(db.conn(), list[0].id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->body, kRtf);
    EXPECT_EQ(e->articleId, id);
    EXPECT_EQ(e->seqNo, 3);
    // The next id has no entry, so binEntry returns an empty optional.
    EXPECT_FALSE(store::binEntry(db.conn(), list[0].id + 1));

    const QList<store::RestoredArticle> back = store::restoreFromBin(db.conn(), {list[0].id});
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].table, "datum");
    EXPECT_EQ(back[0].articleId, id);  // its old id was free
    // Same place, category, flag and body bytes; numbers 1..5 again.
    EXPECT_EQ(articleRows(db.conn(), "datum", true), before);
    EXPECT_EQ(db.scalar("select content from datum where theme='t3'").toByteArray(), kRtf);
    EXPECT_EQ(store::binCount(db.conn()), 0);
}

// Each case moves one article to the bin, renumbers, removes more, then restores it, checking
// whether it lands at its old number or at the end.
TEST_F(RecycleBinTest, RestoreGoesLastWhenTheOldPlaceIsGone) {
    struct Case {
        const char* name;
        const char* restored;
        std::vector<const char*> deleteAfter;  // deleted after it, before the restore
        const char* expected;
    } cases[] = {
        // t5 was fifth; three articles are left, so its place does not exist.
        {"beyond the end", "t5", {"t1", "t2"}, "t3 t4 t5"},
        // t2 was second; that place still exists among t1 t4 t5.
        {"still there", "t2", {"t3"}, "t1 t2 t4 t5"},
        // The first place always exists.
        {"first", "t1", {"t5"}, "t1 t2 t3 t4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over: datum is emptied and refilled with t1..t5, and the bin is
        // emptied.
        db.exec("delete * from datum");
        for (int i = 1; i <= 5; ++i) db.addArticle("datum", "g", QStringLiteral("t%1").arg(i), i);
        store::emptyBin(db.conn());
        openWorkbook("datum");
        store::moveToBin(db.conn(), "datum", idOf(c.restored));
        // Renumbering after each move closes the gap. For "still there": moving t2 leaves t1 t3 t4
        // t5 as 1..4, moving t3 leaves t1 t4 t5 as 1..3, and t2's old number 2 still exists, so it
        // goes second.
        s.RenumberSeqNo("datum", true);
        // Taken while it is the only entry, before later moves put newer entries ahead of it.
        const qint64 entry = binIds(db.conn()).first();
        for (const char* t : c.deleteAfter) {
            store::moveToBin(db.conn(), "datum", idOf(t));
            s.RenumberSeqNo("datum", true);
        }
        store::restoreFromBin(db.conn(), {entry});
        EXPECT_EQ(titles(db.conn(), "datum"), QString::fromUtf8(c.expected).split(u' '));
        // The restored workbook must be numbered 1..n with no gap, n being the expected title
        // count.
        const int n = int(QString::fromUtf8(c.expected).split(u' ').size());
        QStringList numbers;
        for (int i = 1; i <= n; ++i) numbers << QString::number(i);
        EXPECT_EQ(seqNos(db.conn(), "datum"), numbers);
    }
}

TEST_F(RecycleBinTest, ClearedWorkbookComesBackWhole) {
    const QStringList before = libraryFingerprint(db.conn());
    const QStringList rows = articleRows(db.conn(), "datum", true);
    const QStringList ids = db.column("select id from datum order by seqno", "id");
    // Reads SQLite's secure_delete setting through the store's own connection; the first field is
    // taken, whatever its name.
    const auto secureDelete = [&] {
        store::RecordSet rs(s.connection());
        rs.setSql(QStringLiteral("PRAGMA secure_delete"));
        rs.open();
        return rs.value(rs.fieldNames().value(0)).toInt();
    };
    s.connection().open();
    const int overwrite = secureDelete();
    // Moves all five datum rows to the bin in one call; datum1 is left alone.
    store::clearWorkbook(s, "datum");
    EXPECT_EQ(db.scalar("select count(*) from datum").toInt(), 0);
    EXPECT_EQ(titles(db.conn(), "datum1"), L({"u1", "u2"}));
    // Freed pages are overwritten again as before the clearing; the
    // workbook keeps its indexes and triggers.
    EXPECT_EQ(secureDelete(), overwrite);
    // datum and datum1 were created the same way, so equal counts of schema entries mean clearing
    // dropped no index or trigger of datum.
    EXPECT_EQ(db.scalar("select count(*) from sqlite_master where tbl_name='datum'").toInt(),
              db.scalar("select count(*) from sqlite_master where tbl_name='datum1'").toInt());
    // Newest first; entries of one clearing in reverse custom order.
    EXPECT_EQ(binTitles(db.conn()), L({"t5", "t4", "t3", "t2", "t1"}));

    // The selection's order does not matter: each goes back to its place.
    store::restoreFromBin(db.conn(), binIds(db.conn()));
    EXPECT_EQ(articleRows(db.conn(), "datum", true), rows);
    // Restore brings back the old ids as well as the rows and numbers.
    EXPECT_EQ(db.column("select id from datum order by seqno", "id"), ids);
    EXPECT_EQ(libraryFingerprint(db.conn()), before);
    EXPECT_EQ(store::binCount(db.conn()), 0);
}

TEST_F(RecycleBinTest, DeleteForGoodEmptyAndExpiry) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Aged {
        const char* title;
        qint64 ageSeconds;
    } aged[] = {{"new", 0},
                {"29 days", 29 * 86400},
                {"30 days", 30 * 86400 - 60},
                {"31 days", 31 * 86400},
                {"a year", 365 * 86400}};
    // Each entry gets an explicit deletion time in the past; none carries an article id.
    for (const Aged& a : aged) {
        store::BinEntry e;
        e.table = "datum1";
        e.title = QString::fromUtf8(a.title);
        e.body = "草稿";
        e.deletedAt = now.addSecs(-a.ageSeconds);
        store::putInBin(db.conn(), e);
    }
    const QStringList live = libraryFingerprint(db.conn());
    EXPECT_EQ(store::expireBin(db.conn(), 0, now), 0);  // 0: keep everything
    // With 30 days, the entries aged 31 days and a year are removed (2), while 30 days minus 60
    // seconds is still inside the limit and stays.
    EXPECT_EQ(store::expireBin(db.conn(), 30, now), 2);
    EXPECT_EQ(binTitles(db.conn()), L({"new", "29 days", "30 days"}));

    // Index 1 of the newest-first listing is "29 days"; the unknown id 999999 is skipped without
    // an error.
    store::deleteFromBin(db.conn(), {binIds(db.conn())[1], 999999});
    EXPECT_EQ(binTitles(db.conn()), L({"new", "30 days"}));
    // Bin operations leave the live library unchanged.
    EXPECT_EQ(libraryFingerprint(db.conn()), live);

    store::emptyBin(db.conn());
    EXPECT_EQ(store::binCount(db.conn()), 0);
    EXPECT_TRUE(store::binListing(db.conn()).isEmpty());
    EXPECT_EQ(libraryFingerprint(db.conn()), live);
    // Restoring what is gone does nothing.
    EXPECT_TRUE(store::restoreFromBin(db.conn(), {1, 2}).isEmpty());
}

// Clearing and restoring free pages without overwriting them (their text
// lives on elsewhere in the library); the next deletion for good overwrites
// every free page, and the file does not grow for it.
TEST_F(RecycleBinTest, DeletionForGoodOverwritesPagesFreedByMoves) {
    // A schema entry with this name is present while pages freed by a move still wait to be
    // overwritten, and absent once a deletion for good has overwritten them.
    const auto noted = [&] {
        return db.scalar("select count(*) from sqlite_master where name='yunjan$scrub'").toInt();
    };
    // Twenty bodies of 20000 bytes each give clearing many pages to free.
    const QByteArray big(20000, 'x');
    for (int i = 0; i < 20; ++i)
        db.addArticle("datum2", "g", QStringLiteral("大%1").arg(i), i + 1, true, big);
    EXPECT_EQ(noted(), 0);
    store::clearWorkbook(s, "datum2");
    EXPECT_EQ(noted(), 1);
    // The bin's own tables do not appear among the table names.
    EXPECT_FALSE(db.conn().tableNames().join(u',').contains("yunjan$"));
    const qint64 size = QFileInfo(db.dbPath()).size();
    store::deleteFromBin(db.conn(), {binIds(db.conn()).first()});
    EXPECT_EQ(noted(), 0);
    // Overwriting the freed pages may add at most a small slack to the file size.
    EXPECT_LE(QFileInfo(db.dbPath()).size(), size + 8 * 4096);
    store::restoreFromBin(db.conn(), {binIds(db.conn()).first()});
    EXPECT_EQ(noted(), 1);
    store::emptyBin(db.conn());
    EXPECT_EQ(noted(), 0);
    // Emptying the bin removes the other entries for good; only the one restored article remains
    // in datum2.
    EXPECT_EQ(titles(db.conn(), "datum2").size(), 1);
}

// An entry with no article id is restored by appending a new row to its table.
TEST_F(RecycleBinTest, DraftWithoutAnArticleGoesBackAsANewPlainArticle) {
    store::BinEntry e;
    e.table = "datum1";
    e.group = "草稿";
    e.title = "未完";
    e.body = QStringLiteral("正文一半").toUtf8();
    const qint64 bin = store::putInBin(db.conn(), e);
    const QList<store::RestoredArticle> back = store::restoreFromBin(db.conn(), {bin});
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].table, "datum1");
    EXPECT_EQ(titles(db.conn(), "datum1"), L({"u1", "u2", "未完"}));
    // Plain text is stored as text, as the editor stores it.
    const QVariant body = db.scalar("select content from datum1 where theme='未完'");
    EXPECT_EQ(body.typeId(), QMetaType::QString);
    EXPECT_EQ(body.toString(), "正文一半");
}

TEST_F(RecycleBinTest, AFailedMoveLeavesTheArticleInPlace) {
    const QStringList before = libraryFingerprint(db.conn());
    // Create the bin so a trigger can refuse writes into it.
    store::emptyBin(db.conn());
    store::BinEntry probe;
    probe.table = "datum";
    // A probe entry put in and deleted for good leaves the bin existing but empty, so the trigger
    // below has a table to attach to.
    store::deleteFromBin(db.conn(), {store::putInBin(db.conn(), probe)});
    // One trigger blocks the insert into the bin and the other blocks the delete from datum;
    // either way the move must fail as a whole.
    const char* triggers[] = {
        "CREATE TRIGGER f BEFORE INSERT ON \"yunjan$bin\" BEGIN SELECT RAISE(ABORT, 'no'); END",
        "CREATE TRIGGER f BEFORE DELETE ON datum BEGIN SELECT RAISE(ABORT, 'no'); END",
    };
    for (const char* t : triggers) {
        SCOPED_TRACE(t);
        db.exec(QString::fromUtf8(t));
        openWorkbook("datum");
        EXPECT_THROW(store::deleteArticle(s, store::mainArticleAt(s, 0)), store::StoreError);
        // The main record set again holds every row.
        EXPECT_EQ(s.ADOQuery1().recordCount(), 5);
        EXPECT_THROW(store::clearWorkbook(s, "datum"), store::StoreError);
        db.exec("DROP TRIGGER f");
        // No transaction is left open after the failure.
        EXPECT_EQ(s.connection().transactionDepth(), 0);
        EXPECT_EQ(libraryFingerprint(db.conn()), before);
        EXPECT_EQ(store::binCount(db.conn()), 0);
    }
    // Neither an unknown article nor a table that is no workbook.
    EXPECT_THROW(store::moveToBin(db.conn(), "datum", 999999), store::StoreError);
    // UsersData is not a workbook, so moving from it throws even though the id may exist.
    EXPECT_THROW(store::moveToBin(db.conn(), "UsersData", 1), store::StoreError);
    EXPECT_EQ(store::binCount(db.conn()), 0);
}

TEST_F(RecycleBinTest, RestoreFailureKeepsTheEntry) {
    openWorkbook("datum");
    store::deleteArticle(s, store::mainArticleAt(s, 0));
    const QStringList rows = articleRows(db.conn(), "datum", true);
    // The trigger makes putting the article back fail, so the restore must keep both the bin entry
    // and the workbook unchanged.
    db.exec("CREATE TRIGGER f BEFORE INSERT ON datum BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(store::restoreFromBin(db.conn(), binIds(db.conn())), store::StoreError);
    db.exec("DROP TRIGGER f");
    EXPECT_EQ(binTitles(db.conn()), L({"t1"}));
    EXPECT_EQ(articleRows(db.conn(), "datum", true), rows);
}

TEST_F(RecycleBinTest, CompactionAndBackupsKeepTheBinAndTheWorkbookListHidesIt) {
    openWorkbook("datum");
    store::deleteArticle(s, store::mainArticleAt(s, 0));
    store::deleteArticle(s, store::mainArticleAt(s, 0));
    const QStringList bin = binTitles(db.conn());
    EXPECT_FALSE(db.conn().tableNames().join(u',').contains("yunjan$"));
    const QString folder = store::backupFolderOf(s.connection());
    // The backup is written before compaction, so it already holds the two bin entries.
    const QString copy = store::writeBackup(s.connection(), folder, 10);
    db.closeConnection();
    // Compaction goes through the store's own connection, using the program's path and password
    // constant.
    store::CompactDB(s, "data/YunjanDB.mdb", QString::fromLatin1(store::kDatabasePassword));
    EXPECT_EQ(binTitles(s.connection()), bin);
    EXPECT_EQ(s.countRows("datum"), 3);  // the status counts live articles only

    store::emptyBin(s.connection());
    // Emptying first shows that the bin listing comes back from the backup.
    store::restoreBackup(s, copy, folder, 10);
    EXPECT_EQ(binTitles(s.connection()), bin);
}

TEST_F(RecycleBinTest, BinSearchFindsDeletedArticlesOnly) {
    db.addArticle("datum", "g", "活的", 6, false, "藏在正文里的字");
    db.addArticle("datum", "g", "删的", 7, false, "也藏在正文里的字");
    store::moveToBin(db.conn(), "datum", idOf("删的"));
    store::moveToBin(db.conn(), "datum", idOf("t3"));  // RTF body: its text counts
    struct Case {
        const char* query;
        const char* titles;
    } cases[] = {{"正文里", "删的"}, {"中文", "t3"}, {"删", "删的"}, {"bold", "t3"},
                 {"ansicpg", ""},    {"活的", ""},   {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const store::BinSearchResult r = store::searchBin(db.conn(), QString::fromUtf8(c.query));
        QStringList found;
        for (const store::BinHit& h : r.hits) found << h.title;
        EXPECT_EQ(found.join(u' '), QString::fromUtf8(c.titles));
        // Here the total equals the number of hits returned.
        EXPECT_EQ(r.total, found.size());
    }
    const store::BinHit h = store::searchBin(db.conn(), "正文里").hits.value(0);
    // hitStart and hitLength mark the match inside the snippet.
    EXPECT_EQ(h.snippet.mid(h.hitStart, h.hitLength), "正文里");
}

}  // namespace
