// A library damaged on disk: told from a sound one and from a wrong key, and
// put back from its newest good copy with the damaged file kept aside.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "store/ArticleStore.h"
#include "store/DamagedLibrary.h"
#include "store/EngineDetail.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/TempDb.h"

namespace {

using store::LibraryAccess;

// The fixed key built from the store's password constant; a library that has no start-up password
// opens with it.
const QString kFixed = QString::fromLatin1(store::kDatabasePassword);
const QString kDbFile = QStringLiteral("data/YunjanDB.mdb");

// An MD5 of the whole file, used only to tell whether bytes changed; an unreadable or missing file
// gives an empty array.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

int modeOf(const QString& path) {
    struct stat st {};
    // Keeps only the nine permission bits, so 0600 compares directly; -1 when stat fails, which no
    // expected mode equals.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Page p (from 1) of a library file.
constexpr qint64 kPage = 4096;

void truncateMidPage(const QString& p) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cuts the file to just over half its size. A 10-page file (40960 bytes) becomes 21480 bytes,
    // which ends 1000 bytes into page 6.
    f.resize(f.size() / 2 + 1000);
}
void truncateWholePages(const QString& p) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The integer divisions round down to whole pages. Both 10 and 11 pages become 5 pages (20480
    // bytes).
    f.resize((f.size() / kPage / 2) * kPage);
}
void overwrite(const QString& p, qint64 at, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    // ReadWrite creates the file if it is missing, so this also writes new files such as the
    // journal written later.
    f.write(bytes);
}
void zeroFirstPage(const QString& p) {
    overwrite(p, 0, QByteArray(kPage, '\0'));
}
void zeroMiddlePage(const QString& p) {
    // The same middle page the truncations aim at. For a 10-page file the offset is 20480, the
    // start of page 6.
    overwrite(p, (QFileInfo(p).size() / kPage / 2) * kPage, QByteArray(kPage, '\0'));
}
void zeroSecondPage(const QString& p) {
    overwrite(p, kPage, QByteArray(kPage, '\0'));
}
void flipHeaderBytes(const QString& p) {
    overwrite(p, 40, QByteArray(4, '\x5a'));  // after the salt, inside the first page
}
void flipSaltBytes(const QString& p) {
    overwrite(p, 5, QByteArray(3, '\x5a'));  // the key's salt: the first 16 bytes
}
void flipDataPageBytes(const QString& p) {
    // Eight bytes placed 700 bytes into the middle page, leaving the first page and its salt
    // untouched.
    overwrite(p, (QFileInfo(p).size() / kPage / 2) * kPage + 700, QByteArray(8, '\x33'));
}
void plainText(const QString& p) {
    // The old file is removed first, so only the 15 bytes of text remain and no tail of the
    // library.
    QFile::remove(p);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database\n");
}
void emptyFile(const QString& p) {
    QFile f(p);
    // Truncate leaves a zero-length file at the library's path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

// One kind of damage. Its name becomes the suffix of the test's name through the generator passed
// to INSTANTIATE_TEST_SUITE_P.
struct Damage {
    const char* name;
    void (*apply)(const QString& path);
};

// Each entry runs the whole DamageTable test once on a fresh library.
const Damage kDamages[] = {
    {"truncatedInsideAPage", truncateMidPage},
    {"truncatedAtAPageBoundary", truncateWholePages},
    {"firstPageZeroed", zeroFirstPage},
    {"secondPageZeroed", zeroSecondPage},
    {"dataPageZeroed", zeroMiddlePage},
    {"headerBytesFlipped", flipHeaderBytes},
    {"saltBytesFlipped", flipSaltBytes},
    {"dataPageBytesFlipped", flipDataPageBytes},
    {"notADatabase", plainText},
    {"emptyFile", emptyFile},
};

class DamagedLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Besides datum, the three other article tables exist. The counts checked later name four
        // tables: 30 in datum, 1 in datum1, none in datum2 and 1 in datum3.
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        // Bodies large enough for the file to have pages to damage in its middle.
        for (int i = 1; i <= 30; ++i)
            db.addArticle("datum", "读书", QStringLiteral("甲%1").arg(i), i, false,
                          QByteArray(3000, char('a' + i % 26)));
        // A single 200000-byte body, so datum1 spans many pages of the file.
        db.addArticle("datum1", "旧", "丁", 1, true, QByteArray(200000, 'x'));
        db.addArticle("datum3", "", "戊", 7);
        // Recorded while the library is sound, so every restore can be compared against it. The
        // connection is then closed so the tests can damage, copy and replace the file.
        goodRows = testsupport::libraryFingerprint(db.conn());
        db.closeConnection();
    }

    QString folder() const { return QDir(db.dir()).filePath(QStringLiteral("data/backup")); }
    QString dataDir() const { return QDir(db.dir()).filePath(QStringLiteral("data")); }

    // A checked copy of the library as it is now.
    QString backup(const QString& key = kFixed) {
        store::Connection c;
        c.setConnectionString(store::makeConnectionString(kDbFile, key));
        // A fresh connection with the given key writes the copy under the default retention. The
        // returned path of the new copy is what the tests restore from or damage.
        return store::writeBackup(c, folder(), store::BackupRetention{});
    }

    QStringList damagedBeside() const {
        // Only files directly in data are listed, so aside copies inside data/backup are not
        // counted.
        return QDir(dataDir()).entryList({QStringLiteral("*.damaged.mdb")}, QDir::Files);
    }

    QStringList rowsWith(const QString& key) {
        store::Connection c;
        c.setConnectionString(store::makeConnectionString(kDbFile, key));
        return testsupport::libraryFingerprint(c);
    }

    testsupport::TempDb db;
    QStringList goodRows;
};

class DamageTable : public DamagedLibraryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTable, IsToldFromAWrongKeyAndComesBackFromItsNewestGoodCopy) {
    // An older copy, so two good copies exist.
    backup();
    // A later copy the library made of itself after the damage, kept aside.
    QFile::copy(backup(), QDir(folder()).filePath("YunjanDB-29991231-235959.damaged.mdb"));
    // The first entry of the list is the newest; value(0) gives an empty path if the list is
    // empty.
    const QString newest = store::restorableBackups(folder(), kFixed).value(0).path;

    GetParam().apply(db.dbPath());
    // Taken before any restore, to prove the aside file is the damaged bytes unchanged.
    const QByteArray damagedBytes = digest(db.dbPath());

    // Damage, never a key that does not fit: no login is asked for it.
    EXPECT_NE(store::lookAtLibrary(db.dbPath(), kFixed), LibraryAccess::NeedsKey);
    EXPECT_TRUE(store::libraryDamaged(db.dbPath(), kFixed));

    // The newest good copy, with its counts; the one kept aside is not offered.
    const QList<store::BackupInfo> copies = store::restorableBackups(folder(), kFixed);
    // Both real copies are listed, and the damaged-named duplicate is not.
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].path, newest);
    EXPECT_TRUE(copies[0].readable);
    EXPECT_EQ(copies[0].counts, (std::array<int, 4>{30, 1, 0, 1}));

    const QString aside = store::restoreOverDamaged(db.dbPath(), copies[0].path, copies[0].key);
    EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(db.dbPath()).absolutePath());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith("YunjanDB-"));
    EXPECT_TRUE(aside.endsWith(".damaged.mdb"));
    EXPECT_EQ(digest(aside), damagedBytes);  // kept as it was found
    EXPECT_EQ(modeOf(aside), 0600);
    EXPECT_EQ(damagedBeside(), QStringList{QFileInfo(aside).fileName()});
    // No temporary ".restore" file is left beside the restored library.
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + ".restore"));

    EXPECT_FALSE(store::libraryDamaged(db.dbPath(), kFixed));
    EXPECT_EQ(rowsWith(kFixed), goodRows);
    // Restoring neither consumes nor renames the good copies.
    EXPECT_EQ(store::restorableBackups(folder(), kFixed).size(), 2);  // the copies stay
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageTable, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedLibraryTest, SoundMissingOrLockedWithAPasswordIsNotDamaged) {
    EXPECT_FALSE(store::libraryDamaged(db.dbPath(), kFixed));
    // Under a start-up password, the fixed key simply does not fit.
    {
        store::ArticleStore s;
        s.connection().open();
        // The scope closes the store after the rekey, releasing the file before it is probed.
        store::rekeyDatabase(s, kDbFile, store::keyForPassword(QStringLiteral("青山")));
    }
    EXPECT_EQ(store::probeLibrary(db.dbPath(), kFixed), LibraryAccess::NeedsKey);
    EXPECT_FALSE(store::libraryDamaged(db.dbPath(), kFixed));
    QFile::remove(db.dbPath());
    // A missing file is not reported as damaged either.
    EXPECT_FALSE(store::libraryDamaged(db.dbPath(), kFixed));
}

TEST_F(DamagedLibraryTest, AGuardedLibraryWithADamagedFirstPageOpensToItsPasswordOnly) {
    const QString key = store::keyForPassword(QStringLiteral("青山"));
    {
        store::ArticleStore s;
        s.connection().open();
        store::rekeyDatabase(s, kDbFile, key);
    }
    backup(key);
    // Offset 40 lies past the 16-byte salt, so keyForFile can still read the salt and derive the
    // right key from the password.
    flipHeaderBytes(db.dbPath());

    // A wrong password (or none) is still a wrong password: the login stays.
    EXPECT_EQ(store::probeLibrary(db.dbPath(), kFixed), LibraryAccess::NeedsKey);
    EXPECT_EQ(
        store::probeLibrary(db.dbPath(), store::keyForFile(db.dbPath(), QStringLiteral("绿水"))),
        LibraryAccess::NeedsKey);
    // The right one fits the pages after the first: the file is damaged.
    EXPECT_EQ(store::probeLibrary(db.dbPath(), store::keyForFile(db.dbPath(), "青山")),
              LibraryAccess::Damaged);
    EXPECT_TRUE(store::libraryDamaged(db.dbPath(), key));

    const QList<store::BackupInfo> copies = store::restorableBackups(folder(), key);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].readable);
    store::restoreOverDamaged(db.dbPath(), copies[0].path, copies[0].key);
    EXPECT_EQ(rowsWith(key), goodRows);
    // The restored library keeps its password, so the fixed key still does not fit.
    EXPECT_EQ(store::probeLibrary(db.dbPath(), kFixed), LibraryAccess::NeedsKey);
}

TEST_F(DamagedLibraryTest, ACopyThatFailsItsCheckIsRefusedKeptAsideAndNotOfferedAgain) {
    const QString older = backup();
    const QString newer = backup();
    // Two distinct files are needed; otherwise the older copy would be the one damaged below.
    ASSERT_NE(older, newer);
    // Zeroing a middle page leaves the copy openable, so it is still listed, but it fails the full
    // check.
    zeroMiddlePage(newer);  // still lists (it opens), fails the full check
    zeroFirstPage(db.dbPath());
    const QByteArray damagedBytes = digest(db.dbPath());

    QList<store::BackupInfo> copies = store::restorableBackups(folder(), kFixed);
    ASSERT_EQ(copies.size(), 2);
    ASSERT_EQ(copies[0].path, newer);
    EXPECT_THROW(store::restoreOverDamaged(db.dbPath(), newer, copies[0].key),
                 store::BackupDamagedError);
    // Nothing changed but the name of the bad copy.
    EXPECT_EQ(digest(db.dbPath()), damagedBytes);
    EXPECT_TRUE(damagedBeside().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(newer));
    // The refused copy is renamed in place with ".damaged.mdb", and so it drops out of the next
    // list.
    EXPECT_TRUE(QFileInfo::exists(QString(newer).replace(".mdb", ".damaged.mdb")));
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + ".restore"));

    copies = store::restorableBackups(folder(), kFixed);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].path, older);
    store::restoreOverDamaged(db.dbPath(), older, copies[0].key);
    EXPECT_EQ(rowsWith(kFixed), goodRows);
}

TEST_F(DamagedLibraryTest, RestoreIsRefusedWhileAnotherProgramHasTheLibraryOpen) {
    const QString copy = backup();
    flipDataPageBytes(db.dbPath());
    const QByteArray damagedBytes = digest(db.dbPath());
    store::Connection other;  // holds its shared lock on the file
    // While this connection is open, the restore must refuse and leave the damaged file, the data
    // folder and any temporary file as they were.
    other.open();
    EXPECT_THROW(store::restoreOverDamaged(db.dbPath(), copy, kFixed), store::StoreError);
    EXPECT_EQ(digest(db.dbPath()), damagedBytes);
    EXPECT_TRUE(damagedBeside().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + ".restore"));
}

TEST_F(DamagedLibraryTest, AJournalBesideTheDamagedLibraryGoesAsideWithIt) {
    const QString copy = backup();
    zeroFirstPage(db.dbPath());
    // Creates a journal of 512 'j' bytes beside the damaged library.
    overwrite(db.dbPath() + "-journal", 0, QByteArray(512, 'j'));
    const QString aside = store::restoreOverDamaged(db.dbPath(), copy, kFixed);
    // Never played back into the restored library.
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + "-journal"));
    EXPECT_EQ(digest(aside + "-journal"),
              QCryptographicHash::hash(QByteArray(512, 'j'), QCryptographicHash::Md5));
    EXPECT_EQ(modeOf(aside + "-journal"), 0600);
    EXPECT_EQ(rowsWith(kFixed), goodRows);
}

TEST_F(DamagedLibraryTest, AnInterruptedWriteIsNoDamage) {
    // The library and its journal as a crash in the middle of a write leaves
    // them: pages already changed in the file, the journal holding the old ones.
    QTemporaryDir crashed;
    QDir(crashed.path()).mkpath("data");
    // The same data/YunjanDB.mdb layout as the live library, inside a separate temporary folder.
    const QString path = crashed.filePath("data/YunjanDB.mdb");
    {
        store::detail::KeyedDb w(db.dbPath(), kFixed, SQLITE_OPEN_READWRITE);
        store::detail::exec(w.get(),
                            "PRAGMA cache_size = 2; BEGIN; "
                            "UPDATE \"datum$body\" SET content = randomblob(5000)");
        ASSERT_TRUE(QFileInfo::exists(db.dbPath() + "-journal"));
        ASSERT_TRUE(QFile::copy(db.dbPath(), path));
        ASSERT_TRUE(QFile::copy(db.dbPath() + "-journal", path + "-journal"));
        // Only the copies keep the half-done state; the live library is rolled back.
        store::detail::exec(w.get(), "ROLLBACK");
    }
    // The copied pair counts as sound, and opening it gives the rows as they were before the
    // update.
    EXPECT_FALSE(store::libraryDamaged(path, kFixed));
    store::Connection c;
    c.setConnectionString(store::makeConnectionString(path, kFixed));
    EXPECT_EQ(testsupport::libraryFingerprint(c), goodRows);
}

TEST_F(DamagedLibraryTest, NamesOfTheDamagedLibraryNeverTakeAnExistingFile) {
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 5, 7));
    // The name is the library's base name, a dash, the date and time digits of the given moment,
    // then ".damaged.mdb".
    const QString first = store::damagedLibraryPath(db.dbPath(), at);
    EXPECT_EQ(QFileInfo(first).fileName(), "YunjanDB-20261213-090507.damaged.mdb");
    QFile(first).open(QIODevice::WriteOnly);
    // When that name is taken, "_2" is appended before ".damaged.mdb".
    EXPECT_EQ(QFileInfo(store::damagedLibraryPath(db.dbPath(), at)).fileName(),
              "YunjanDB-20261213-090507_2.damaged.mdb");
}

}  // namespace
