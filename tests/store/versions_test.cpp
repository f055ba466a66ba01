// Article history on the store side: a Modify keeps the text it replaces
// (compressed, byte for byte), a restore is itself a Modify, versions are
// thinned by age and follow their article to another workbook, and the
// creation and change times the triggers keep.

#include "store/Versions.h"

#include <gtest/gtest.h>

#include <QThread>

#include "store/Articles.h"
#include "store/Search.h"
#include "store/Transfer.h"
#include "tests/support/TempDb.h"

namespace {

// Each test gets a fresh database with three extra workbook tables and the history installed, plus
// an ArticleStore whose main record set the helpers drive; the tests also write to datum, which is
// not created here.
class VersionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        // Installed after the three tables exist; the move and transfer tests then find stamps and
        // versions under datum2 and datum3.
        store::installArticleHistory(db.conn());
    }
    // The current table has to be set before OpenDb, whose query lists the workbook in its custom
    // SeqNo order.
    void openWorkbook(const QString& table) {
        s.setCurrentTable(table);
        s.OpenDb(store::workbookOpenSql(table));
    }
    // Moves the main record set to a row and returns that row's id; rows follow SeqNo, so with
    // SeqNo 1 and 2 row 0 is the first article added.
    qint64 idAt(int row) {
        s.moveMainTo(row);
        return s.ADOQuery1().rowId();
    }
    QString body(const QString& table, qint64 id) {
        return db.scalar(QStringLiteral("select content from %1 where id=%2").arg(table).arg(id))
            .toString();
    }

    testsupport::TempDb db;
    store::ArticleStore s;
};

// The explicit length of 109 keeps the embedded NUL and the text after it, so the version store
// must keep arbitrary bytes.
const QByteArray kRtf(
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}"
    "\\f0\\fs24 \\'d6\\'d0\\'ce\\'c4 \\b bold\\b0\\par\r\n}\0tail",
    109);

// An ISO string without an offset is read as local time; a malformed string gives an invalid
// QDateTime.
QDateTime at(const char* local) {
    return QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate);
}

}  // namespace

TEST_F(VersionsTest, ModifyKeepsWhatItReplacesAndRestoreIsAModify) {
    db.addArticle("datum", "读书", "初稿", 1, true, kRtf);
    openWorkbook("datum");
    const qint64 id = idAt(0);
    // The first modify keeps the original titled text with its RTF body and format flag; the
    // second keeps this one; the identical third save keeps nothing.
    store::modifyArticle(s, store::mainArticleAt(s, 0), "随笔", "二稿", false,
                         QByteArray("第二稿"));
    store::modifyArticle(s, store::mainArticleAt(s, 0), "随笔", "三稿", false,
                         QByteArray("第三稿"));
    // Saving the same text again keeps nothing new.
    store::modifyArticle(s, store::mainArticleAt(s, 0), "随笔", "三稿", false,
                         QByteArray("第三稿"));

    QList<store::VersionInfo> v = store::articleVersions(s.connection(), "datum", id);
    // Versions are listed newest first: v[0] is what the second modify replaced, v[1] the
    // original.
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0].title, "二稿");
    EXPECT_EQ(v[0].group, "随笔");
    EXPECT_FALSE(v[0].isFormat);
    // size is the byte length of the body as saved, not of its stored form.
    EXPECT_EQ(v[0].size, QByteArray("第二稿").size());
    EXPECT_EQ(v[1].title, "初稿");
    EXPECT_EQ(v[1].size, kRtf.size());
    // Greater or equal, because two saves can share the same timestamp.
    EXPECT_GE(v[0].replaced, v[1].replaced);
    const store::VersionText first = store::versionText(s.connection(), v[1].id);
    EXPECT_EQ(first.body, kRtf);  // RTF bytes, NUL and all
    EXPECT_TRUE(first.isFormat);
    EXPECT_EQ(first.group, "读书");

    // The restore writes title, category, format and body back through a modify, so the third text
    // it replaces becomes a third version.
    store::restoreVersion(s, "datum", id, v[1].id);
    EXPECT_EQ(db.scalar("select theme from datum").toString(), "初稿");
    EXPECT_EQ(db.scalar("select [group] from datum").toString(), "读书");
    EXPECT_EQ(db.scalar("select content from datum").toByteArray(), kRtf);
    // The main record set was reopened on the restored text.
    s.moveMainTo(0);
    EXPECT_EQ(s.ADOQuery1().asString("theme"), "初稿");
    // The text the restore replaced is now the newest version.
    v = store::articleVersions(s.connection(), "datum", id);
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[0].title, "三稿");
    EXPECT_EQ(store::versionText(s.connection(), v[0].id).body, QByteArray("第三稿"));
}

// The search lists the main workbook whatever workbook is shown: a save
// from its hits keeps the version under the table the article is in.
TEST_F(VersionsTest, ASaveFromSearchHitsKeysTheVersionByTheArticlesTable) {
    const qint64 id = db.addArticle("datum", "g", "主簿文章", 1);
    // Both tables start empty, so this article can share the first one's id; the last check looks
    // that id up under datum2.
    db.addArticle("datum2", "g", "别簿文章", 1);
    s.setCurrentTable("datum2");
    // datum2 is the current table, yet the title search lists the hit from datum.
    store::openSearch(s, store::SearchMode::Title, "主簿");
    ASSERT_EQ(s.ADOQuery1().recordCount(), 1);
    store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "主簿文章改", false, QByteArray("新"));
    const auto v = store::articleVersions(s.connection(), "datum", id);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].title, "主簿文章");
    EXPECT_TRUE(store::articleVersions(s.connection(), "datum2", id).isEmpty());
}

TEST_F(VersionsTest, RestoreRefusesAVersionOfAnotherArticle) {
    db.addArticle("datum", "g", "甲", 1);
    db.addArticle("datum", "g", "乙", 2);
    openWorkbook("datum");
    const qint64 a = idAt(0);
    const qint64 b = idAt(1);
    store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "甲改", false, QByteArray("x"));
    const qint64 version = store::articleVersions(s.connection(), "datum", a).first().id;
    // A version belonging to article a is refused for b, and an unknown version id is refused as
    // well.
    EXPECT_THROW(store::restoreVersion(s, "datum", b, version), store::StoreError);
    EXPECT_THROW(store::restoreVersion(s, "datum", a, version + 100), store::StoreError);
    // Neither refused restore changed an article or added a version.
    EXPECT_EQ(db.column("select theme from datum order by id", "theme"),
              QStringList({"甲改", "乙"}));
    EXPECT_EQ(store::articleVersions(s.connection(), "datum", a).size(), 1);
}

TEST_F(VersionsTest, BodiesAreStoredCompressed) {
    QByteArray big;
    while (big.size() < 200000) big += "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\n";
    db.addArticle("datum", "g", "长文", 1, false, big);
    openWorkbook("datum");
    store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "长文", false, QByteArray("短"));
    // The stored body is under a twentieth of the original, so it is kept compressed.
    const qint64 stored = db.scalar("select length(body) from [yunjan$versions]").toLongLong();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, big.size() / 20);
    const auto v = store::articleVersions(s.connection(), "datum", idAt(0));
    ASSERT_EQ(v.size(), 1);
    // size still reports the uncompressed length, and versionText returns the original bytes.
    EXPECT_EQ(v[0].size, big.size());
    EXPECT_EQ(store::versionText(s.connection(), v[0].id).body, big);
}

TEST_F(VersionsTest, EmptyAndDamagedBodies) {
    const qint64 id = db.addArticle("datum", "g", "甲", 1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A version can be kept directly with an empty body, and reading it gives an empty body back.
    store::keepVersion(s.connection(), "datum", id, {"g", "甲", false, QByteArray()}, now);
    const qint64 version = store::articleVersions(s.connection(), "datum", id).first().id;
    EXPECT_EQ(store::versionText(s.connection(), version).body, QByteArray());

    // A damaged library is refused, never believed: a stored body whose
    // header promises more than its size, or more than it can hold.
    const QByteArray real = qCompress(QByteArray(1000, 'a'));
    QByteArray huge = real;
    // With the top header byte set to 0x40 the header reads 0x400003E8, that is 1073742824 bytes.
    huge[0] = char(0x40);  // 1 GB
    const struct {
        const char* what;
        QByteArray body;
        int size;
    } cases[] = {
        {"header beyond the size", huge, 1000},
        {"size beyond what the data can hold", huge, 0x40000000 + 1000},
        {"cut short", real.left(3), 1000},
        {"not compressed", QByteArray(40, 'x'), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With no where clause this overwrites every version row, and only one exists here.
        db.exec("update [yunjan$versions] set body=:b, size=:n", {{"b", c.body}, {"n", c.size}});
        // Each damaged form makes versionText throw StoreError rather than return data: a header
        // that disagrees with size, a size too large for the data, a body shorter than the 4-byte
        // header, and bytes that are not qCompress output.
        EXPECT_THROW(store::versionText(s.connection(), version), store::StoreError);
    }
}

TEST(VersionRule, KeepsAllOfAWeekThenOneADayThenOneAMonth) {
    // Traced from this now: both entries on one day 7 to 37 days back leave only the later; the
    // entry 36 days back falls in that daily tier, so among older entries of its month only the
    // one 43 days back survives; a time after now is kept.
    const QDateTime now = at("2026-06-15T12:00:00");
    struct Case {
        const char* time;
        bool kept;
    } cases[] = {
        {"2026-06-15T11:00:00", true},   // the last 7 days: all
        {"2026-06-09T13:00:00", true},   //
        {"2026-06-09T12:30:00", true},   //
        {"2026-06-05T18:00:00", true},   // 7..37 days: the newest of each day
        {"2026-06-05T09:00:00", false},  //
        {"2026-06-04T10:00:00", true},   //
        {"2026-05-10T08:00:00", true},   //
        {"2026-05-03T10:00:00", true},   // older: the newest of each month
        {"2026-05-01T10:00:00", false},  //
        {"2026-04-20T10:00:00", true},   //
        {"2025-12-31T23:00:00", true},   //
        {"2025-12-01T00:10:00", false},  //
        {"2026-06-16T10:00:00", true},   // ahead of the clock: kept
    };
    QList<QDateTime> times;
    for (const Case& c : cases) times << at(c.time);
    // Any order: the rule sorts for itself.
    std::reverse(times.begin(), times.end());
    const QList<bool> keep = store::versionsToKeep(times, now);
    const qsizetype n = std::size(cases);
    for (qsizetype i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].time);
        // versionsToKeep returns one flag per input in input order, so index n-1-i maps each flag
        // back to its case after the reversal.
        EXPECT_EQ(keep[n - 1 - i], cases[i].kept);
    }
}

TEST_F(VersionsTest, EachWriteThinsOnlyItsArticle) {
    db.addArticle("datum", "g", "甲", 1);
    db.addArticle("datum", "g", "乙", 2);
    openWorkbook("datum");
    const qint64 a = idAt(0);
    const qint64 b = idAt(1);
    const QDateTime start = at("2026-01-01T00:00:00");
    // Article b: one old version that a's thinning must not touch.
    store::keepVersion(s.connection(), "datum", b, {"g", "乙", false, "old"}, start);
    // Article a: a version every 6 hours for 90 days.
    QList<QDateTime> times;
    // One transaction around the 360 writes; each keepVersion thins a's versions by the rule at
    // that write's time.
    store::Transaction tx(s.connection());
    for (int i = 0; i < 360; ++i) {
        // 360 steps of 6 hours cover 2160 hours, that is 90 days.
        const QDateTime t = start.addSecs(qint64(i) * 6 * 3600);
        times << t;
        store::keepVersion(s.connection(), "datum", a,
                           {"g", QString::number(i), false, QByteArray::number(i)}, t);
    }
    tx.commit();
    // The expected set is the rule applied once at the last write's time; the check asserts that
    // thinning on every write ends at the same set.
    const QDateTime now = times.last();
    const QList<bool> keep = store::versionsToKeep(times, now);
    QList<QDateTime> expected;
    // Walked backwards because articleVersions lists newest first.
    for (qsizetype i = times.size() - 1; i >= 0; --i)
        if (keep[i]) expected << times[i].toUTC();
    QList<QDateTime> kept;
    for (const auto& v : store::articleVersions(s.connection(), "datum", a)) kept << v.replaced;
    EXPECT_EQ(kept, expected);
    // 28 is 7 days at 4 a day, 30 is one a day for the next 30 days, and the older months add
    // fewer than 5.
    EXPECT_GT(kept.size(), 28 + 30);  // a week of 4 a day, a day each for 30 days, months
    EXPECT_LT(kept.size(), 28 + 30 + 5);
    EXPECT_EQ(store::articleVersions(s.connection(), "datum", b).size(), 1);
}

TEST_F(VersionsTest, VersionsAndTimesFollowAMoveAndOutliveADelete) {
    db.addArticle("datum", "g", "甲", 1);
    db.addArticle("datum", "g", "乙", 2);
    openWorkbook("datum");
    const qint64 a = idAt(0);
    const qint64 b = idAt(1);
    // The modify gives a one version and a stamp whose created and modified times the move must
    // carry.
    store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "甲2", false, QByteArray("二"));
    const auto stamp = store::articleStamp(s.connection(), "datum", a);
    ASSERT_TRUE(stamp && stamp->created.isValid());

    // The moved article gets a new id in datum2; its versions and stamp go with it and none remain
    // under datum.
    store::moveArticle(s, store::mainArticleAt(s, 0), "datum2");
    const qint64 moved = db.scalar("select id from datum2").toLongLong();
    EXPECT_TRUE(store::articleVersions(s.connection(), "datum", a).isEmpty());
    const auto v = store::articleVersions(s.connection(), "datum2", moved);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].title, "甲");
    const auto movedStamp = store::articleStamp(s.connection(), "datum2", moved);
    ASSERT_TRUE(movedStamp);
    EXPECT_EQ(movedStamp->created, stamp->created);
    EXPECT_EQ(movedStamp->modified, stamp->modified);
    EXPECT_FALSE(store::articleStamp(s.connection(), "datum", a));
    // A transfer that moves the articles carries them as well.
    store::transferArticles(s, "datum2", "datum3", std::nullopt, store::TransferMode::AllDelete, {},
                            {});
    const qint64 transferred = db.scalar("select id from datum3").toLongLong();
    EXPECT_EQ(store::articleVersions(s.connection(), "datum3", transferred).size(), 1);
    const auto transferredStamp = store::articleStamp(s.connection(), "datum3", transferred);
    ASSERT_TRUE(transferredStamp);
    EXPECT_EQ(transferredStamp->created, stamp->created);
    EXPECT_TRUE(store::articleVersions(s.connection(), "datum2", moved).isEmpty());

    // Deleted articles keep their versions under their old identity (ids
    // are never given out again), where a recycle bin can find them.
    openWorkbook("datum");
    store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "乙2", false, QByteArray("二"));
    // Deleting b keeps its one version under the old table and id until forgetArticleHistory
    // removes both versions and stamp.
    store::deleteArticle(s, store::mainArticleAt(s, 0));
    EXPECT_EQ(store::articleVersions(s.connection(), "datum", b).size(), 1);
    store::forgetArticleHistory(s.connection(), "datum", b);
    EXPECT_TRUE(store::articleVersions(s.connection(), "datum", b).isEmpty());
    EXPECT_FALSE(store::articleStamp(s.connection(), "datum", b));
}

TEST(ArticleStamps, AnArticleFromBeforeHasNoCreationTime) {
    testsupport::TempDb old;
    // Added before installArticleHistory, so no stamp is written for it.
    const qint64 before = old.addArticle("datum", "g", "旧文", 1);
    store::installArticleHistory(old.conn());
    EXPECT_FALSE(store::articleStamp(old.conn(), "datum", before));
    // The first update after installation gives a stamp with a modified time but an invalid
    // creation time.
    old.exec("update datum set theme='旧文改' where id=" + QString::number(before));
    const auto oldStamp = store::articleStamp(old.conn(), "datum", before);
    ASSERT_TRUE(oldStamp);
    EXPECT_FALSE(oldStamp->created.isValid());  // not made up
    EXPECT_TRUE(oldStamp->modified.isValid());
}

// The body is written a statement after the article's row; a new article's
// first body must not count as a change, whatever the clock did in between.
TEST(ArticleStamps, OnlyABodyThatReplacesAnotherOrFollowsAChangeCountsAsAChange) {
    struct Case {
        const char* what;
        bool changedBefore;
        QStringList bodies;
        bool changes;
    } cases[] = {
        {"first body of a new article", false, {"正文"}, false},
        {"first body after a change", true, {"正文"}, true},
        {"a different body", false, {"正文", "新"}, true},
        {"the same body again", false, {"正文", "正文"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDb db;
        store::installArticleHistory(db.conn());
        // The row is inserted without a body, as the program does before writing the body in a
        // later statement.
        db.exec("insert into datum([group],theme,isformat,SeqNo) values('g','甲',0,1)");
        const qint64 id = db.scalar("select max(id) from datum").toLongLong();
        if (c.changedBefore) {
            // The pause makes any later stamp differ from the one the insert wrote.
            QThread::msleep(3);
            db.exec("update datum set theme='乙' where id=" + QString::number(id));
        }
        // All bodies but the last are written before the first reading, so only the last write is
        // measured.
        for (qsizetype i = 0; i + 1 < c.bodies.size(); ++i)
            db.exec("insert or replace into [datum$body](rid,content) values(:r,:c)",
                    {{"r", id}, {"c", c.bodies[i]}});
        const auto before = store::articleStamp(db.conn(), "datum", id);
        ASSERT_TRUE(before);
        QThread::msleep(3);
        // created never changes; modified advances only when this body replaces a different one,
        // or when the article changed before its first body.
        db.exec("insert or replace into [datum$body](rid,content) values(:r,:c)",
                {{"r", id}, {"c", c.bodies.last()}});
        const auto after = store::articleStamp(db.conn(), "datum", id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->created, before->created);
        if (c.changes)
            EXPECT_GT(after->modified, before->modified);
        else
            EXPECT_EQ(after->modified, before->modified);
    }
}

TEST(ArticleStamps, ALibraryFromBeforeLosesTheTriggerThatStampedFirstBodies) {
    testsupport::TempDb db;
    store::installArticleHistory(db.conn());
    // A trigger under the name older libraries used; installing again must drop it and leave
    // datum$stampbodyset.
    db.exec("create trigger [datum$stampbody] before insert on [datum$body] begin select 1; end");
    // A second call is allowed, so installation can repeat on an existing library.
    store::installArticleHistory(db.conn());
    EXPECT_EQ(db.scalar("select count(*) from sqlite_master where name='datum$stampbody'").toInt(),
              0);
    EXPECT_EQ(
        db.scalar("select count(*) from sqlite_master where name='datum$stampbodyset'").toInt(), 1);
}

TEST_F(VersionsTest, CreationAndChangeTimes) {
    // One millisecond is subtracted so a creation stamped in the same millisecond still passes the
    // check below.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const qint64 id = db.addArticle("datum", "g", "甲", 1);
    const auto created = store::articleStamp(db.conn(), "datum", id);
    ASSERT_TRUE(created);
    EXPECT_GE(created->created, t0);
    // A new article starts with its modified time equal to its creation time.
    EXPECT_EQ(created->modified, created->created);
    openWorkbook("datum");

    struct Step {
        const char* what;
        std::function<void()> run;
        bool changes;
    } steps[] = {
        {"renumber", [&] { s.RenumberSeqNo("datum", true); }, false},
        {"same text",
         [&] {
             store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "甲", false,
                                  QByteArray("正文"));
         },
         false},
        {"body",
         [&] {
             store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "甲", false,
                                  QByteArray("新"));
         },
         true},
        {"title", [&] { store::renameTitle(s, store::mainArticleAt(s, 0), "乙"); }, true},
        {"category",
         [&] { store::changeCategoryAndTitle(s, store::mainArticleAt(s, 0), "h", "乙"); }, true},
        {"format",
         [&] {
             store::modifyArticle(s, store::mainArticleAt(s, 0), "h", "乙", true, QByteArray("新"));
         },
         true},
    };
    // Each step is measured against the stamp just before it; only a real change of body, title,
    // category or format moves modified, and created never moves.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = store::articleStamp(db.conn(), "datum", id);
        // The pause makes a change show up as a strictly later modified time.
        QThread::msleep(3);
        step.run();
        const auto after = store::articleStamp(db.conn(), "datum", id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->created, created->created);
        if (step.changes)
            EXPECT_GT(after->modified, before->modified);
        else
            EXPECT_EQ(after->modified, before->modified);
    }

    // Articles copied by a transfer are new articles.
    store::transferArticles(s, "datum", "datum3", std::nullopt, store::TransferMode::All, {}, {});
    const qint64 copy = db.scalar("select id from datum3").toLongLong();
    const auto copied = store::articleStamp(db.conn(), "datum3", copy);
    ASSERT_TRUE(copied);
    EXPECT_GT(copied->created, created->created);
}

TEST(ArticleStamps, AMissingStampTableIsMadeAgain) {
    testsupport::TempDb db;
    store::installArticleHistory(db.conn());
    // Dropping the stamp table and installing again recreates it, so new articles are stamped once
    // more.
    db.exec("drop table [yunjan$stamps]");
    store::installArticleHistory(db.conn());
    const qint64 id = db.addArticle("datum", "g", "甲", 1);
    EXPECT_TRUE(store::articleStamp(db.conn(), "datum", id));
}
