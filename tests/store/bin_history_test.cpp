// An article's history (its versions and its creation and change times)
// through the recycle bin: it waits there with the article, comes back with
// it under its old id or a new one, and goes when the article goes for good.

#include <gtest/gtest.h>

#include "store/Articles.h"
#include "store/Maintenance.h"
#include "store/RecycleBin.h"
#include "store/Versions.h"
#include "tests/support/TempDb.h"

namespace {

const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000LL, Qt::UTC);
const QDateTime kChanged = QDateTime::fromMSecsSinceEpoch(1'600'000'500'000LL, Qt::UTC);

// A small library: in `datum` the articles 甲 (which goes into the bin) and
// 乙 (which stays), each changed once, so each has one version and a stamp
// with known times.
struct Library {
    Library() {
        store::installArticleHistory(db.conn());
        db.addArticle("datum", "g", "甲", 1);
        db.addArticle("datum", "g", "乙", 2);
        s.setCurrentTable("datum");
        s.OpenDb(store::workbookOpenSql("datum"));
        store::modifyArticle(s, store::mainArticleAt(s, 0), "g", "甲", false, QByteArray("甲二稿"));
        store::modifyArticle(s, store::mainArticleAt(s, 1), "g", "乙", false, QByteArray("乙二稿"));
        a = idOf("甲");
        b = idOf("乙");
        store::ArticleHistory h(s.connection());
        for (qint64 id : {a, b}) h.setStamp("datum", id, store::ArticleStamp{kCreated, kChanged});
    }
    qint64 idOf(const char* title) {
        return db.scalar("select id from datum where theme=:t", {{"t", QString::fromUtf8(title)}})
            .toLongLong();
    }
    qsizetype versions(qint64 id) {
        return store::articleVersions(s.connection(), "datum", id).size();
    }
    std::optional<store::ArticleStamp> stamp(qint64 id) {
        return store::articleStamp(s.connection(), "datum", id);
    }
    QList<qint64> bin() {
        QList<qint64> ids;
        for (const store::BinListing& l : store::binListing(s.connection())) ids << l.id;
        return ids;
    }

    testsupport::TempDb db;
    store::ArticleStore s;
    qint64 a = 0;
    qint64 b = 0;
};

enum class Path { RestoreSameId, RestoreNewId, DeleteForGood, DeleteWhileIdTaken, Empty, Expire };

struct Case {
    const char* name;
    Path path;
};

}  // namespace

TEST(BinHistory, FollowsTheArticleOnEveryWayOutOfTheBin) {
    const Case cases[] = {
        {"restore under the old id", Path::RestoreSameId},
        {"restore under a new id", Path::RestoreNewId},
        {"delete for good", Path::DeleteForGood},
        {"delete for good while another article has the old id", Path::DeleteWhileIdTaken},
        {"empty the bin", Path::Empty},
        {"expire", Path::Expire},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        const qint64 a = lib.a;
        store::deleteArticle(lib.s, store::mainArticleAt(lib.s, 0));
        // In the bin the article keeps its history under its old identity.
        ASSERT_EQ(lib.versions(a), 1);
        ASSERT_TRUE(lib.stamp(a));
        const QList<qint64> bin = lib.bin();
        ASSERT_EQ(bin.size(), 1);
        store::Connection& conn = lib.s.connection();

        switch (c.path) {
            case Path::RestoreSameId: {
                const auto back = store::restoreFromBin(conn, bin);
                ASSERT_EQ(back.size(), 1);
                ASSERT_EQ(back[0].articleId, a);
                EXPECT_EQ(lib.versions(a), 1);
                // Coming back is no creation: the times are the ones it had.
                const auto st = lib.stamp(a);
                ASSERT_TRUE(st);
                EXPECT_EQ(st->created, kCreated);
                EXPECT_EQ(st->modified, kChanged);
                break;
            }
            case Path::RestoreNewId: {
                // Another article holds the old id meanwhile (a library from
                // elsewhere may give ids out again); it was changed once too.
                lib.db.exec(QStringLiteral("insert into datum(id, [group], theme, isformat) "
                                           "values(%1, 'g', '丙', 0)")
                                .arg(a));
                const auto newcomer = lib.stamp(a);
                ASSERT_TRUE(newcomer);
                const auto back = store::restoreFromBin(conn, bin);
                ASSERT_EQ(back.size(), 1);
                const qint64 restored = back[0].articleId;
                ASSERT_NE(restored, a);
                const auto v = store::articleVersions(conn, "datum", restored);
                ASSERT_EQ(v.size(), 1);
                EXPECT_EQ(store::versionText(conn, v[0].id).body, QByteArray("正文"));
                // The newcomer keeps its own stamp and gets none of the history.
                EXPECT_EQ(lib.versions(a), 0);
                const auto kept = lib.stamp(a);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->created, newcomer->created);
                // The restored article's own stamp went when the id was taken:
                // its times are not known, and not made up.
                EXPECT_FALSE(lib.stamp(restored));
                break;
            }
            case Path::DeleteForGood:
                store::deleteFromBin(conn, bin);
                break;
            case Path::DeleteWhileIdTaken: {
                lib.db.exec(QStringLiteral("insert into datum(id, [group], theme, isformat) "
                                           "values(%1, 'g', '丙', 0)")
                                .arg(a));
                const auto newcomer = lib.stamp(a);
                ASSERT_TRUE(newcomer);
                store::deleteFromBin(conn, bin);
                // The deleted article's versions go; the newcomer keeps its stamp.
                EXPECT_EQ(lib.versions(a), 0);
                const auto kept = lib.stamp(a);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->created, newcomer->created);
                break;
            }
            case Path::Empty:
                store::emptyBin(conn);
                break;
            case Path::Expire:
                EXPECT_EQ(store::expireBin(conn, 30, QDateTime::currentDateTimeUtc().addDays(31)),
                          1);
                break;
        }
        if (c.path == Path::DeleteForGood || c.path == Path::Empty || c.path == Path::Expire) {
            EXPECT_EQ(lib.versions(a), 0);
            EXPECT_FALSE(lib.stamp(a));
        }
        EXPECT_TRUE(lib.bin().isEmpty());
        // The article that stayed keeps everything.
        EXPECT_EQ(lib.versions(lib.b), 1);
        const auto other = lib.stamp(lib.b);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->created, kCreated);
    }
}

TEST(BinHistory, AnArticleOfAnUnknownWorkbookBringsItsHistoryToTheMainOne) {
    Library lib;
    store::Connection& conn = lib.s.connection();
    // Its versions, kept under a workbook that is gone.
    store::carryArticleHistory(conn, "datum", lib.a, "gone", 7);
    store::putInBin(conn, store::BinEntry{0, "gone", 7, "g", "丁", false, "丁", 0, {}});
    const auto back = store::restoreFromBin(conn, lib.bin());
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].table, "datum");
    EXPECT_EQ(lib.versions(back[0].articleId), 1);
    const auto st = lib.stamp(back[0].articleId);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->created, kCreated);
}

TEST(BinHistory, AClearedWorkbookComesBackWithEveryArticlesHistory) {
    Library lib;
    store::clearWorkbook(lib.s, "datum");
    ASSERT_EQ(lib.db.scalar("select count(*) from datum").toInt(), 0);
    const auto back = store::restoreFromBin(lib.s.connection(), lib.bin());
    ASSERT_EQ(back.size(), 2);
    for (const char* title : {"甲", "乙"}) {
        SCOPED_TRACE(title);
        const qint64 id = lib.idOf(title);
        EXPECT_EQ(id, QString::fromUtf8(title) == "甲" ? lib.a : lib.b);
        EXPECT_EQ(lib.versions(id), 1);
        const auto st = lib.stamp(id);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->created, kCreated);
        EXPECT_EQ(st->modified, kChanged);
    }
}
