// Copies of the library in data/backup and restoring one: every row and body
// comes back, the copies are encrypted like the library, only the newest N
// are kept and a damaged copy is refused without touching the library.

#include "store/Backup.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "store/ArticleStore.h"
#include "store/Maintenance.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/TempDb.h"

namespace {

using testsupport::articleRows;
using testsupport::libraryFingerprint;

// Key the library is encrypted with; a copy opens only with this same key, so the tests that read
// copies back use it.
const QString kPassword = QString::fromLatin1(store::kDatabasePassword);

// Every test starts from one library whose rows differ in body kind and size, in order number
// (none included) and in category (empty included). The database's own connection is closed before
// the store opens the file, and each test writes its copies under data/backup in the temporary
// directory.
class BackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the three further workbooks are created here; rows are added to datum without
        // creating it, so the temporary database already has that table.
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        db.addArticle("datum", "读书", "甲", 1, true, "{\\rtf1\\ansi \\'c4\\'e3\\par}");
        db.addArticle("datum", "随笔", "乙", 2, false, QByteArray("正文乙"));
        db.addArticle("datum", "随笔", "丙", std::nullopt);
        // The 200000-byte body makes a copy larger than that many bytes, which the listing test
        // checks.
        db.addArticle("datum1", "旧", "丁", 1, true, QByteArray(200000, 'x'));
        db.addArticle("datum3", "", "戊", 7);
        // The helper's connection is closed before the store opens the file, so the store holds
        // the only handle; a second open connection makes restore throw, as the refusal test below
        // shows.
        db.closeConnection();
        s.connection().open();
    }

    QString folder() const { return QDir(db.dir()).filePath(QStringLiteral("data/backup")); }

    // Every row of every workbook with its order number and body digest.
    QStringList state() {
        QStringList all;
        // Four workbooks, the same four that SetUp fills, so any row a restore loses or adds
        // changes the list.
        for (int p = 0; p < 4; ++p)
            all << articleRows(s.connection(), store::workbookTable(p), true);
        return all;
    }

    // Bare file names sorted by name; every file in the folder counts, so a leftover partial or
    // damaged file would appear here too.
    QStringList copies() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    // Declared before the store, so the store, and its connection, is destroyed first and the file
    // is closed before the temporary files go away.
    testsupport::TempDb db;
    store::ArticleStore s;
};

TEST_F(BackupTest, RestoreBringsBackEveryRowAndBody) {
    const QStringList before = state();
    // Keeps up to 10 copies; the returned path is the new copy's full path.
    const QString copy = store::writeBackup(s.connection(), folder(), 10);
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("YunjanDB-")));

    // Two kinds of change: one workbook emptied and another's titles rewritten, so a restore must
    // bring back both removed and altered rows.
    store::clearWorkbook(s, QStringLiteral("datum"));
    s.connection().execute(QStringLiteral("update datum1 set theme='改'"));
    const QStringList changed = state();
    // Without this check, equal states after the restore would prove nothing.
    ASSERT_NE(changed, before);

    // The returned path is a copy of the library as it was just before the restore, that is, the
    // changed state.
    const QString kept = store::restoreBackup(s, copy, folder(), 10);
    EXPECT_TRUE(s.connection().isOpen());
    EXPECT_EQ(state(), before);
    // No working file is left beside the library once the restore has finished.
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + QStringLiteral(".restore")));

    // The replaced library was kept as a copy of its own.
    store::ArticleStore other;
    // A separate store opens the kept copy with the library key, which also shows the kept copy is
    // encrypted the same way.
    other.connection().setConnectionString(store::makeConnectionString(kept, kPassword));
    other.connection().open();
    QStringList keptState;
    for (int p = 0; p < 4; ++p)
        keptState << articleRows(other.connection(), store::workbookTable(p), true);
    EXPECT_EQ(keptState, changed);
}

TEST_F(BackupTest, CopyIsEncryptedWithTheLibraryKey) {
    const QString copy = store::writeBackup(s.connection(), folder(), 10);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A plain SQLite file begins with this header text, so its absence shows the first page is not
    // stored plainly.
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    // One row's plain body must not appear anywhere among the bytes.
    EXPECT_FALSE(bytes.contains(QStringLiteral("正文乙").toUtf8()));

    // With no key and with a wrong key alike, opening the copy must throw.
    for (const QString& pw : {QString(), QStringLiteral("other")}) {
        store::Connection c;
        c.setConnectionString(store::makeConnectionString(copy, pw));
        EXPECT_THROW(c.open(), store::StoreError) << pw.toStdString();
    }
    store::Connection c;
    c.setConnectionString(store::makeConnectionString(copy, kPassword));
    c.open();
    // With the right key, the copy's contents match the live library's.
    EXPECT_EQ(libraryFingerprint(c), libraryFingerprint(s.connection()));
}

TEST_F(BackupTest, CopyOfALibraryInWalModeHoldsItsLatestRows) {
    // Committed rows of a write-ahead log are not in the file yet.
    ASSERT_EQ(
        sqlite3_exec(s.connection().handle(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // This change is committed into the log, not yet into the main file.
    s.connection().execute(QStringLiteral("update datum set theme='新题' where SeqNo=1"));
    const QStringList now = state();
    // The copy is taken while the change may still be only in the log, so restoring it shows
    // whether the copy read the log too.
    const QString copy = store::writeBackup(s.connection(), folder(), 10);
    // Emptying the workbook makes the restore have something to put back.
    store::clearWorkbook(s, QStringLiteral("datum"));
    store::restoreBackup(s, copy, folder(), 10);
    EXPECT_EQ(state(), now);
}

TEST_F(BackupTest, NoCopyInsideATransaction) {
    s.connection().beginTransaction();
    // A copy asked for inside an open transaction throws and leaves no file behind, not even a
    // partial one.
    EXPECT_THROW(store::writeBackup(s.connection(), folder(), 10), store::StoreError);
    s.connection().rollback();
    EXPECT_TRUE(copies().isEmpty());
}

TEST_F(BackupTest, KeepsTheNewestCopiesOnly) {
    QStringList written;
    // Five copies, each keeping at most 3, so older ones are removed as newer ones arrive.
    for (int i = 0; i < 5; ++i) written << store::writeBackup(s.connection(), folder(), 3);
    // A copy interrupted by a crash is cleared away by the next one.
    QFile part(QDir(folder()).filePath(QStringLiteral("YunjanDB-20200101-000000.mdb.part")));
    // An empty partial file named like an interrupted copy.
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    // The sixth copy both clears the partial file and rotates down to three.
    written << store::writeBackup(s.connection(), folder(), 3);

    QStringList expected;
    // With six paths written, i runs over 3, 4 and 5, the three newest.
    for (qsizetype i = written.size() - 3; i < written.size(); ++i)
        expected << QFileInfo(written[i]).fileName();
    // Sorted because copies() returns names in name order.
    expected.sort();
    EXPECT_EQ(copies(), expected);

    const QList<store::BackupInfo> list = store::listBackups(folder(), kPassword);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.front().path, written.back());  // newest first
    // The oldest survivor comes last in the newest-first list.
    EXPECT_EQ(list.back().path, written[written.size() - 3]);
}

TEST_F(BackupTest, ListShowsCountsSizeAndUnreadableCopies) {
    store::writeBackup(s.connection(), folder(), 10);
    // A file with a copy's name but 8192 bytes of filler: listed, yet not readable.
    QFile junk(QDir(folder()).filePath(QStringLiteral("YunjanDB-20200101-000000.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'j'));
    junk.close();
    // Files of other names are no copies.
    QFile other(QDir(folder()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const QList<store::BackupInfo> list = store::listBackups(folder(), kPassword);
    // The real copy and the filler file; the text file is left out.
    ASSERT_EQ(list.size(), 2);
    // Newest first: the real copy's stamp is later than the one in the filler file's name.
    EXPECT_TRUE(list[0].readable);
    // Row counts per workbook as SetUp left them: three rows in datum, one in datum1, none in
    // datum2 and one in datum3.
    EXPECT_EQ(list[0].counts, (std::array<int, 4>{3, 1, 0, 1}));
    EXPECT_EQ(list[0].sizeBytes, QFileInfo(list[0].path).size());
    EXPECT_GT(list[0].sizeBytes, 200000);
    EXPECT_FALSE(list[1].readable);
    // The time comes from the file name, so even an unreadable copy has one.
    EXPECT_EQ(list[1].when, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));

    EXPECT_TRUE(store::hasBackupOfDay(folder(), QDate::currentDate()));
    // The filler file still counts for the day in its name, though it cannot be read; the day
    // after has no copy.
    EXPECT_TRUE(store::hasBackupOfDay(folder(), QDate(2020, 1, 1)));
    EXPECT_FALSE(store::hasBackupOfDay(folder(), QDate(2020, 1, 2)));
}

TEST_F(BackupTest, RestoresTheOldestCopyWhenTheKeptCopyRotatesItAway) {
    const QStringList before = state();
    const QString oldest = store::writeBackup(s.connection(), folder(), 2);
    s.connection().execute(QStringLiteral("delete * from datum1"));
    // With at most two kept, this second copy still leaves the first one in place.
    store::writeBackup(s.connection(), folder(), 2);

    // The restore first keeps a copy of the current library; with at most two kept, that rotates
    // away the very copy being restored, and the restore must still bring its rows back.
    store::restoreBackup(s, oldest, folder(), 2);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(QFileInfo::exists(oldest));
    // The two copies left after rotation, the first one not among them.
    EXPECT_EQ(copies().size(), 2);
}

// How a copy can be damaged.
struct Damage {
    // Becomes the suffix of each parameterised test's name.
    const char* name;
    // Changes the copy at the path in place; an ASSERT failing inside it ends only the helper, not
    // the calling test.
    void (*apply)(const QString& path);
};

void truncateHalf(const QString& p) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cuts the file to half its length.
    f.resize(f.size() / 2);
}
void flipBytes(const QString& p) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The 200000-byte body keeps the file far longer than 3000 bytes, so the seek stays inside the
    // file.
    f.seek(f.size() - 3000);  // inside the last page
    f.write(QByteArray(16, '\x5a'));
}
void plainText(const QString& p) {
    // Removed first so that none of the copy's old bytes remain past the text.
    QFile::remove(p);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database\n");
}
void otherKey(const QString& p) {
    QFile::remove(p);
    // A database that is valid in itself but encrypted with a different key.
    store::Connection::createDatabaseFile(p, QStringLiteral("another"));
}
void removed(const QString& p) {
    QFile::remove(p);
}

// The same fixture, run once for each kind of damage listed below.
class DamagedBackupTest : public BackupTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedBackupTest, IsRefusedAndTheLibraryStays) {
    const QString copy = store::writeBackup(s.connection(), folder(), 10);
    GetParam().apply(copy);
    // Changed after the copy was taken, so any part of the copy that got in would show in the
    // state.
    s.connection().execute(QStringLiteral("delete * from datum3"));
    const QStringList before = state();
    // Includes the damaged copy itself, except where that copy was removed.
    const QStringList copiesBefore = copies();

    // Each kind of damage, even a missing file, throws the damaged-copy error rather than a
    // general store error.
    EXPECT_THROW(store::restoreBackup(s, copy, folder(), 10), store::BackupDamagedError);
    EXPECT_TRUE(s.connection().isOpen());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(copies(), copiesBefore);  // no copy of the library was written either
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + QStringLiteral(".restore")));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedBackupTest,
                         ::testing::Values(Damage{"truncated", truncateHalf},
                                           Damage{"flipped", flipBytes}, Damage{"text", plainText},
                                           Damage{"otherkey", otherKey},
                                           Damage{"missing", removed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, RestoreIsRefusedWhileAnotherProgramHasTheLibraryOpen) {
    const QString copy = store::writeBackup(s.connection(), folder(), 10);
    // The change makes a successful restore visible, so an unchanged state shows nothing was
    // restored.
    s.connection().execute(QStringLiteral("delete * from datum"));
    const QStringList before = state();

    store::Connection other;  // holds its shared lock like another process
    other.open();
    // The open second connection makes the restore throw a store error, and the library stays as
    // it was.
    EXPECT_THROW(store::restoreBackup(s, copy, folder(), 10), store::StoreError);
    // Closed before the checks, so only the store's own connection reads the state.
    other.close();
    EXPECT_TRUE(s.connection().isOpen());
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + QStringLiteral(".restore")));
}

}  // namespace

namespace {

// Copies dated by their names, some kept aside as damaged, rotated at a fixed
// time: which files are left.
struct Rotation {
    // Becomes the suffix of the test's name.
    const char* name;
    // Most cases leave this default-constructed, so they test the default retention; the helpers
    // below change single fields.
    store::BackupRetention rule;
    std::vector<const char*> files;      // stamps; "!" in front: damaged
    std::vector<const char*> survivors;  // the same notation
};

class RotationTest : public ::testing::TestWithParam<Rotation> {};

QString fileOf(const char* stamp) {
    // A leading mark turns the stamp into a damaged-copy name; otherwise the plain copy name, with
    // the same prefix either way.
    const QString s = QString::fromLatin1(stamp);
    if (s.startsWith(u'!')) return QStringLiteral("YunjanDB-") + s.mid(1) + ".damaged.mdb";
    return QStringLiteral("YunjanDB-") + s + ".mdb";
}

TEST_P(RotationTest, KeepsTheRightCopies) {
    testsupport::TempDb db;
    // A folder of its own, not the data/backup folder the fixture above uses.
    const QString folder = QDir(db.dir()).filePath(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* f : GetParam().files) {
        QFile file(QDir(folder).filePath(fileOf(f)));
        // Each file stays empty, so which files survive depends only on their names and the fixed
        // time.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Sunday 2026-12-13, in the afternoon.
    store::pruneBackups(folder, GetParam().rule, QDateTime(QDate(2026, 12, 13), QTime(15, 0)));
    QStringList expected;
    for (const char* f : GetParam().survivors) expected << fileOf(f);
    // Sorted to match entryList's order by name.
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

// Sets only the upper bound; the day, week and month counts keep their defaults.
store::BackupRetention bounded(int n) {
    store::BackupRetention r;
    r.maxCopies = n;
    return r;
}
// Sets the day, week and month counts; the upper bound keeps its default.
store::BackupRetention ages(int days, int weeks, int months) {
    store::BackupRetention r;
    r.days = days;
    r.weeks = weeks;
    r.months = months;
    return r;
}

// For example, in the damaged case the bound of two keeps both checked copies although four
// damaged ones are newer, and of those four only the three newest stay aside.
INSTANTIATE_TEST_SUITE_P(
    Rotations, RotationTest,
    ::testing::Values(
        Rotation{"everyCopyOfToday",
                 {},
                 {"20261213-090000", "20261213-100000", "20261213-100000_2", "20261213-140000"},
                 {"20261213-090000", "20261213-100000", "20261213-100000_2", "20261213-140000"}},
        Rotation{"newestOfEachOfTheLastDays",
                 {},
                 {"20261212-080000", "20261212-200000", "20261207-100000", "20261207-110000",
                  "20261206-100000"},
                 {"20261212-200000", "20261207-110000", "20261206-100000"}},
        // Beyond the 7 days, one a calendar week (Monday to Sunday) for 5
        // weeks, then one a calendar month; a week or month already held by
        // a newer copy needs no other.
        Rotation{"newestOfEachWeekThenMonth",
                 {},
                 {"20261206-090000", "20261205-090000", "20261129-090000", "20261125-090000",
                  "20261122-090000", "20261101-090000", "20261031-090000", "20261015-090000"},
                 {"20261206-090000", "20261129-090000", "20261122-090000", "20261101-090000",
                  "20261031-090000"}},
        Rotation{"newestOfEachMonthForAYear",
                 {},
                 {"20261001-090000", "20260915-090000", "20260901-090000", "20251231-090000",
                  "20251130-090000"},
                 {"20261001-090000", "20260915-090000", "20251231-090000"}},
        Rotation{"theNewestCopyStaysWhateverItsAge",
                 {},
                 {"20200101-000000", "20190101-000000"},
                 {"20200101-000000"}},
        Rotation{"anUpperBoundKeepsTheNewest",
                 bounded(2),
                 {"20261213-090000", "20261213-100000", "20261212-100000"},
                 {"20261213-090000", "20261213-100000"}},
        Rotation{"countsOfZeroKeepOnlyToday",
                 ages(0, 0, 0),
                 {"20261213-090000", "20261212-100000", "20261201-100000"},
                 {"20261213-090000"}},
        // A damaged copy is no copy: it neither counts nor takes a day's
        // place, and only the newest damaged ones stay aside.
        Rotation{"damagedCopiesPushNoCheckedOneOut",
                 bounded(2),
                 {"20261213-090000", "20261212-090000", "!20261213-100000", "!20261213-110000",
                  "!20261213-120000", "!20261213-130000"},
                 {"20261213-090000", "20261212-090000", "!20261213-110000", "!20261213-120000",
                  "!20261213-130000"}},
        Rotation{"onlyDamagedCopiesOfADayKeepTheOlderCheckedOne",
                 {},
                 {"20261201-090000", "20261130-090000", "!20261212-090000", "!20261211-090000"},
                 {"20261201-090000", "!20261212-090000", "!20261211-090000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Overwrites one page in the middle of the library file: the library still
// opens, but that page no longer passes its authentication.
void damageLibraryPage(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Taking 4096 bytes as one page, this picks the middle page: a 400000-byte file gives 400000 /
    // 4096 = 97 pages, and half of that is page 48.
    const qint64 page = f.size() / 4096 / 2;
    // Starts 100 bytes into that page, away from its very start.
    f.seek(page * 4096 + 100);
    f.write(QByteArray(64, '\x33'));
}

TEST_F(BackupTest, ACopyThatFailsItsCheckIsKeptAsideAndPushesNoCopyOut) {
    const QString good = store::writeBackup(s.connection(), folder(), 1);
    // Closed so that the file is written while no connection has it open, then opened again over
    // the damaged file.
    s.connection().close();
    damageLibraryPage(db.dbPath());
    s.connection().open();

    QString damaged;
    try {
        // The check run after writing finds the damaged page and throws, carrying the path where
        // the failed copy was kept aside.
        store::writeBackup(s.connection(), folder(), 1);
        ADD_FAILURE() << "the damaged copy was taken for a good one";
    } catch (const store::BackupCheckFailedError& e) {
        damaged = e.damagedPath();
    }
    EXPECT_TRUE(damaged.endsWith(QStringLiteral(".damaged.mdb")));
    EXPECT_TRUE(QFileInfo::exists(damaged));
    EXPECT_TRUE(QFileInfo::exists(good));
    // Both files remain although only one copy is kept: the damaged copy neither counts towards
    // the bound nor pushes the good one out.
    EXPECT_EQ(copies(), QStringList({QFileInfo(good).fileName(), QFileInfo(damaged).fileName()}));
    // Neither listed for restore nor counted as the day's copy.
    const QList<store::BackupInfo> list = store::listBackups(folder(), kPassword);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].path, good);

    // Restoring the good copy over the damaged library keeps the damaged
    // library aside as well.
    const QString kept = store::restoreBackup(s, good, folder(), 1);
    EXPECT_TRUE(kept.endsWith(QStringLiteral(".damaged.mdb")));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo::exists(good));
    // The restored library file now passes the same check a copy goes through.
    EXPECT_NO_THROW(store::checkBackup(db.dbPath(), kPassword));
    // And a new copy of it is taken without error.
    EXPECT_NO_THROW(store::writeBackup(s.connection(), folder(), 1));
}

}  // namespace
