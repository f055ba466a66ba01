// Crash safety of the maintenance operations: a child process runs one
// operation on a library of a few thousand articles and is killed (SIGKILL) at
// random moments. Afterwards the database must open with the password, hold
// every article exactly as before or exactly as after the operation, and give
// order numbers 1..N after the next renumbering. Operations that go through
// the recycle bin in many steps (tobin, frombin) may stop between two steps,
// but never lose or double an article: the workbooks and the bin together
// always hold the same articles.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <random>

#include "store/ArticleStore.h"
#include "store/Backup.h"
#include "store/Maintenance.h"
#include "store/RecycleBin.h"
#include "store/Versions.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/TempDb.h"

namespace {

const QString kPassword = QString::fromLatin1(store::kDatabasePassword);
constexpr int kKills = 20;

QString childPath() {
    return QStringLiteral(YUNJAN_BINARY_DIR) +
           QStringLiteral("/tests/crashchild/yunjan_crashchild");
}

// The library every run starts from: 3,000 articles in ten categories in the
// main workbook (a tenth of their titles also in workbook 1), 600 in workbook
// 1, and free pages left by deleted articles.
QString baseDatabase() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("base.mdb"));
    if (QFile::exists(path)) return path;
    testsupport::TempDb db;
    for (const char* t : {"datum1", "datum2", "datum3"})
        db.conn().createArticleTable(QString::fromLatin1(t));
    store::Transaction tx(db.conn());
    const QByteArray filler(700, 'x');
    for (int i = 1; i <= 3300; ++i) {
        const QByteArray rtf =
            "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3 " + filler + QByteArray::number(i) + "\\par}";
        db.addArticle("datum", QStringLiteral("分类%1").arg(i % 10),
                      QStringLiteral("文章%1").arg(i), i, i % 3 != 0,
                      i % 3 != 0 ? rtf : QStringLiteral("正文%1").arg(i).toUtf8());
    }
    for (int i = 1; i <= 600; ++i)
        db.addArticle("datum1", QStringLiteral("旧"), QStringLiteral("文章%1").arg(i * 5), i);
    tx.commit();
    db.exec("delete * from datum where SeqNo > 3000");
    db.closeConnection();
    QFile::copy(db.dbPath(), path);
    return path;
}

// A copy of the base library with workbook 1 emptied and a title changed,
// as data/backup holds it for the restore runs.
QString backupOfOtherState() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("YunjanDB-20200101-000000.mdb"));
    if (QFile::exists(path)) return path;
    QFile::copy(baseDatabase(), path);
    store::Connection c;
    c.setConnectionString(store::makeConnectionString(path, kPassword));
    c.open();
    c.execute(QStringLiteral("delete * from datum1"));
    c.execute(QStringLiteral("update datum set theme='改过' where SeqNo=7"));
    c.close();
    return path;
}

// The base library with workbook 1 cleared into the recycle bin, for the
// runs that restore from it.
QString baseWithBin() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bin.mdb"));
    if (QFile::exists(path)) return path;
    QFile::copy(baseDatabase(), path);
    store::Connection c;
    c.setConnectionString(store::makeConnectionString(path, kPassword));
    c.open();
    store::moveWorkbookToBin(c, QStringLiteral("datum1"));
    c.close();
    return path;
}

// Every article of the library, in its workbooks or in the recycle bin, as
// "group|theme|isformat|kind:md5" lines without their place, sorted: equal
// lists mean nothing was lost or doubled.
QStringList everyArticle(store::Connection& c) {
    QStringList out;
    for (int p = 0; p < 4; ++p) out << testsupport::articleRows(c, store::workbookTable(p));
    for (const store::BinListing& l : store::binListing(c)) {
        const std::optional<store::BinEntry> e = store::binEntry(c, l.id);
        EXPECT_TRUE(e);
        if (!e) continue;
        // The bin keeps plain text as text and RTF as bytes, as the workbooks do.
        const QByteArray md5 = QCryptographicHash::hash(e->body, QCryptographicHash::Md5).toHex();
        out << e->group + u'|' + e->title + u'|' + (e->isFormat ? u'1' : u'0') + u'|' +
                   (e->isFormat ? QStringLiteral("B:") : QStringLiteral("T:")) +
                   QString::fromLatin1(md5);
    }
    out.sort();
    return out;
}

class Folder {
  public:
    explicit Folder(const QString& base, bool withBackup = false) {
        QDir(dir_.path()).mkpath(QStringLiteral("data/backup"));
        QFile::copy(base, dbPath());
        // A copy of yesterday: older than every copy a run writes, and young
        // enough that the rotation keeps it.
        if (withBackup)
            QFile::copy(backupOfOtherState(),
                        dir_.filePath(QStringLiteral("data/backup/YunjanDB-%1-000000.mdb")
                                          .arg(QDate::currentDate().addDays(-1).toString(
                                              QStringLiteral("yyyyMMdd")))));
    }
    QString backupFolder() const { return dir_.filePath(QStringLiteral("data/backup")); }
    QString path() const { return dir_.path(); }
    QString dbPath() const { return dir_.filePath(QStringLiteral("data/YunjanDB.mdb")); }

  private:
    QTemporaryDir dir_;
};

// The key the child's "rekey" encrypts the library under.
const QString kRekeyed = QStringLiteral("x'%1%2'").arg(QString(64, u'1'), QString(32, u'2'));

// Opens with the password or, after a re-encryption, with its new key
// (*rekeyed tells which); one of the two always opens the library.
std::unique_ptr<store::ArticleStore> openStore(const QString& dbPath, bool* rekeyed = nullptr) {
    auto s = std::make_unique<store::ArticleStore>();
    s->connection().setConnectionString(store::makeConnectionString(dbPath, kPassword));
    if (rekeyed) *rekeyed = false;
    try {
        s->connection().open();
    } catch (const store::StoreError& e) {
        if (!rekeyed || e.code() != store::ErrorCode::WrongKey) throw;
        s->connection().setConnectionString(store::makeConnectionString(dbPath, kRekeyed));
        s->connection().open();
        *rekeyed = true;
    }
    return s;
}

// Runs the child; kill: milliseconds after it started the operation, or -1 to
// let it finish. Returns whether it finished the operation.
bool runChild(const Folder& f, const QString& op, double killAfterMs, qint64* elapsedMs = nullptr) {
    QProcess p;
    p.start(childPath(), {f.path(), op});
    EXPECT_TRUE(p.waitForStarted(10000));
    while (p.bytesAvailable() == 0 && p.state() == QProcess::Running) p.waitForReadyRead(10000);
    EXPECT_EQ(p.read(1), QByteArray("R"));
    QElapsedTimer t;
    t.start();
    if (killAfterMs >= 0) {
        QThread::usleep(static_cast<unsigned long>(killAfterMs * 1000));
        p.kill();  // SIGKILL
    }
    EXPECT_TRUE(p.waitForFinished(60000));
    if (elapsedMs) *elapsedMs = t.elapsed();
    const bool done = p.readAll().contains('D');
    if (killAfterMs < 0) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    return done;
}

class CrashSafetyTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CrashSafetyTest, KilledAtRandomMomentsLeavesBeforeOrAfter) {
    const QString op = QString::fromLatin1(GetParam());
    ASSERT_TRUE(QFile::exists(childPath())) << childPath().toStdString();
    const QString base = baseDatabase();

    const bool restore = op == QLatin1String("restore");
    const bool rekey = op == QLatin1String("rekey");
    const bool fromBin = op == QLatin1String("frombin");
    const bool stepwise = fromBin || op == QLatin1String("tobin");
    const bool viaBin = stepwise || op == QLatin1String("clear");
    const QString start = fromBin ? baseWithBin() : base;
    const bool changes = op != QLatin1String("compact") && op != QLatin1String("backup") && !rekey;
    QStringList before, after, articles;
    qint64 durationMs = 0;
    {
        Folder f(start, restore);
        before = testsupport::libraryFingerprint(openStore(f.dbPath())->connection());
        articles = everyArticle(openStore(f.dbPath())->connection());
        ASSERT_TRUE(runChild(f, op, -1, &durationMs));
        bool rekeyed = false;
        after = testsupport::libraryFingerprint(openStore(f.dbPath(), &rekeyed)->connection());
        if (viaBin) {
            EXPECT_EQ(everyArticle(openStore(f.dbPath())->connection()), articles);
        }
        EXPECT_EQ(rekeyed, rekey);
    }
    if (changes) {
        ASSERT_NE(before, after);
    }

    std::mt19937 rng(static_cast<unsigned>(qHash(op)));
    std::uniform_real_distribution<double> moment(0.0, double(durationMs) * 1.3 + 1.0);
    int interrupted = 0, seenBefore = 0, seenAfter = 0;
    // A restore opens several keyed files per run: fewer kills keep it quick.
    const int kills = restore ? kKills / 2 : kKills;
    for (int k = 0; k < kills; ++k) {
        const double at = moment(rng);
        SCOPED_TRACE(QStringLiteral("kill %1 at %2 ms").arg(k).arg(at).toStdString());
        Folder f(start, restore);
        if (!runChild(f, op, at)) ++interrupted;

        bool rekeyed = false;
        auto s = openStore(f.dbPath(), &rekeyed);  // opens with the password (or the new key)
        const QStringList now = testsupport::libraryFingerprint(s->connection());
        bool isBefore = now == before, isAfter = now == after;
        if (rekey) {
            // The same articles under the old key or the new one.
            EXPECT_EQ(now, before);
            isBefore = !rekeyed;
            isAfter = rekeyed;
            if (k % 4 == 0) {
                // What a kill left behind does not block the next change.
                EXPECT_NO_THROW(
                    store::rekeyDatabase(*s, f.dbPath(), rekeyed ? kPassword : kRekeyed));
                EXPECT_EQ(testsupport::libraryFingerprint(s->connection()), before);
            }
        }
        if (viaBin) {
            EXPECT_EQ(everyArticle(s->connection()), articles);
        }
        if (!stepwise) {
            EXPECT_TRUE(isBefore || isAfter);
        }
        seenBefore += isBefore;
        seenAfter += isAfter;
        for (int p = 0; p < 4; ++p) {
            const QString table = store::workbookTable(p);
            s->RenumberSeqNo(table, true);
            QStringList expected;
            for (int i = 1; i <= s->countRows(table); ++i) expected << QString::number(i);
            EXPECT_EQ(testsupport::seqNos(s->connection(), table), expected) << table.toStdString();
        }
        if (op == QLatin1String("backup") || restore) {
            // Every copy under its final name is whole: the library before
            // the operation or the copy that was restored.
            const QDir folder(f.backupFolder());
            const QStringList copies =
                folder.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
            for (const QString& name : copies) {
                store::Connection c;
                c.setConnectionString(
                    store::makeConnectionString(folder.filePath(name), kPassword));
                c.open();
                const QStringList copy = testsupport::libraryFingerprint(c);
                EXPECT_TRUE(copy == before || copy == after) << name.toStdString();
            }
            // What a kill left behind does not block the next run (checked on
            // a share of the kills: each run opens several keyed files).
            if (k % 4 == 0) {
                if (restore) {
                    EXPECT_NO_THROW(store::restoreBackup(*s, folder.filePath(copies.value(0)),
                                                         f.backupFolder(), 10));
                    EXPECT_EQ(testsupport::libraryFingerprint(s->connection()), after);
                } else {
                    EXPECT_NO_THROW(store::writeBackup(s->connection(), f.backupFolder(), 10));
                    const QStringList left = folder.entryList(QDir::Files);
                    EXPECT_TRUE(left.filter(QStringLiteral(".part")).isEmpty())
                        << left.join(u' ').toStdString();
                }
            }
        }
        if (op == QLatin1String("compact")) {
            // A leftover copy never blocks the next compaction for good: an
            // incomplete one is removed, a complete one (or an empty file the
            // kill left before it was noted as the program's) is reported.
            const QString cwd = QDir::currentPath();
            QDir::setCurrent(f.path());
            s->connection().setConnectionString(
                store::makeConnectionString(QStringLiteral("data/YunjanDB.mdb"), kPassword));
            try {
                store::CompactDB(*s, QStringLiteral("data/YunjanDB.mdb"), kPassword);
            } catch (const store::CompactLeftoverError&) {
                QFile::remove(QString::fromLatin1(store::kCompactTempFile));
                EXPECT_NO_THROW(
                    store::CompactDB(*s, QStringLiteral("data/YunjanDB.mdb"), kPassword));
            }
            EXPECT_EQ(testsupport::libraryFingerprint(s->connection()), before);
            s.reset();
            QDir::setCurrent(cwd);
        }
    }
    std::printf(
        "[ figures  ] %s: operation %lld ms, %d kills, %d during the operation, "
        "%d left the state before, %d the state after\n",
        qPrintable(op), durationMs, kills, interrupted, seenBefore, seenAfter);
    RecordProperty("interrupted", interrupted);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSafetyTest,
                         ::testing::Values("compact", "transfer0", "transfer1", "transfer2",
                                           "transfer3", "clear", "rename", "backup", "restore",
                                           "rekey", "tobin", "frombin"));

// Title and body of every article of the main workbook, by id.
QMap<qint64, QPair<QString, QByteArray>> mainArticles(store::Connection& c) {
    QMap<qint64, QPair<QString, QByteArray>> out;
    store::RecordSet rs(c);
    rs.setSql(QStringLiteral("select * from datum"));
    rs.open();
    for (rs.first(); !rs.eof(); rs.next())
        out.insert(rs.rowId(),
                   {rs.asString(QStringLiteral("theme")), rs.readBlob(QStringLiteral("content"))});
    return out;
}

// Saves of the editor one after another, killed at random moments: every
// article is still there, and each changed one has its earlier text kept as
// a version.
TEST(CrashSafetyModify, NeverAChangedArticleWithoutItsVersion) {
    ASSERT_TRUE(QFile::exists(childPath())) << childPath().toStdString();
    const QString base = baseDatabase();
    const auto before = mainArticles(openStore(base)->connection());
    qint64 durationMs = 0;
    {
        Folder f(base);
        ASSERT_TRUE(runChild(f, QStringLiteral("modify"), -1, &durationMs));
    }
    std::mt19937 rng(27);
    std::uniform_real_distribution<double> moment(0.0, double(durationMs) * 1.2 + 1.0);
    int partial = 0;
    for (int k = 0; k < kKills; ++k) {
        const double at = moment(rng);
        SCOPED_TRACE(QStringLiteral("kill %1 at %2 ms").arg(k).arg(at).toStdString());
        Folder f(base);
        runChild(f, QStringLiteral("modify"), at);
        auto s = openStore(f.dbPath());
        const auto now = mainArticles(s->connection());
        ASSERT_EQ(now.keys(), before.keys());  // no article lost
        int changed = 0;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const auto& old = before[it.key()];
            if (it.value() == old) continue;
            ++changed;
            EXPECT_EQ(it.value().first, QStringLiteral("改") + old.first);
            const auto versions = store::articleVersions(s->connection(), "datum", it.key());
            ASSERT_EQ(versions.size(), 1) << it.key();
            EXPECT_EQ(versions[0].title, old.first);
            EXPECT_EQ(store::versionText(s->connection(), versions[0].id).body, old.second);
        }
        if (changed > 0 && changed < 100) ++partial;
    }
    std::printf("[ figures  ] modify: 100 saves in %lld ms, %d of %d kills in between\n",
                durationMs, partial, kKills);
}

}  // namespace
