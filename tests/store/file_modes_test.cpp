// The library, its folder and its copies are the user's alone: what the
// program creates is 0600 (files) and 0700 (folders), and compaction and
// restore keep the mode of the library they replace.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/PrivateFiles.h"
#include "store/ArticleStore.h"
#include "store/Backup.h"
#include "store/InitDb.h"
#include "store/Maintenance.h"
#include "tests/support/TempDb.h"

namespace {

const QString kPassword = QString::fromLatin1(store::kDatabasePassword);

// Uses stat, so it follows links. 07777 is returned when the path cannot be examined, a value none
// of the checked modes equals.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

// ASSERT_EQ in a helper returns only from the helper, so the calling test goes on after recording
// the failure.
void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

TEST(FileModes, TheInstallationLibraryAndItsFolderAreTheUsersAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // After creation the data folder must be 0700 and the library 0600, and no YunjanDB.mdb.new
    // may be left beside the library.
    ASSERT_TRUE(store::createInstallationDatabase(dir.path()));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data/YunjanDB.mdb"))), 0600u);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/YunjanDB.mdb.new"))));
}

TEST(FileModes, AnExistingDataFolderOpenToOthersIsNarrowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
    // A data folder that already exists at 0755 must be narrowed to 0700, not left as found.
    setMode(dir.filePath(QStringLiteral("data")), 0755);
    ASSERT_TRUE(store::createInstallationDatabase(dir.path()));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data"))), 0700u);
}

class FileModesOfCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        db.addArticle("datum", "读书", "甲", 1, false, QByteArray("正文甲"));
        db.exec("delete * from datum");  // free pages for the compaction
        db.addArticle("datum", "读书", "乙", 1, false, QByteArray("正文乙"));
        db.closeConnection();
        // The fixture's connection is closed before the store opens its own connection to the same
        // file.
        s.connection().open();
    }
    QString folder() const { return QDir(db.dir()).filePath(QStringLiteral("data/backup")); }

    testsupport::TempDb db;
    store::ArticleStore s;
};

TEST_F(FileModesOfCopies, ABackupAndItsFolderAreTheUsersAlone) {
    const QString copy = store::writeBackup(s.connection(), folder(), 10);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(copy), 0600u);
}

// The library's mode, as the user set it, survives compaction and restore.
TEST_F(FileModesOfCopies, CompactionAndRestoreKeepTheLibrarysMode) {
    // Each mode is set on the library before compaction and again before restore, and both must
    // leave exactly that mode. For example, 0644 stays 0644 instead of becoming 0600.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        setMode(db.dbPath(), mode);
        store::CompactDB(s, QStringLiteral("data/YunjanDB.mdb"), kPassword);
        EXPECT_EQ(modeOf(db.dbPath()), mode) << "compaction";

        const QString copy = store::writeBackup(s.connection(), folder(), 10);
        setMode(db.dbPath(), mode);
        const QString kept = store::restoreBackup(s, copy, folder(), 10);
        EXPECT_EQ(modeOf(db.dbPath()), mode) << "restore";
        // Restore keeps the library it replaces as a copy, and that copy is 0600 whatever mode the
        // library had.
        EXPECT_EQ(modeOf(kept), 0600u) << "the replaced library kept as a copy";
    }
}

TEST(PrivateFolder, IsMadeOrCheckedForTheUser) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a/b"));
    struct Case {
        const char* name;
        mode_t mode;  // of an existing folder; 0: none there
        uid_t owner;
        base::OthersMayWrite others;
        // usable says whether makePrivateFolder must succeed. On success the folder ends at 0700;
        // on refusal it keeps its mode.
        bool usable;
    } cases[] = {
        {"made", 0, 0, base::OthersMayWrite::Narrow, true},
        {"own, readable by others", 0755, ::geteuid(), base::OthersMayWrite::Refuse, true},
        {"own, writable by others, narrowed", 0777, ::geteuid(), base::OthersMayWrite::Narrow,
         true},
        {"own, writable by others, refused", 0777, ::geteuid(), base::OthersMayWrite::Refuse,
         false},
        {"own, writable by the group, refused", 0770, ::geteuid(), base::OthersMayWrite::Refuse,
         false},
        {"another user's", 0700, 65534, base::OthersMayWrite::Narrow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a is removed before each case. A case with mode 0 therefore starts with neither a nor
        // a/b, and both must be created at 0700.
        QDir(dir.filePath(QStringLiteral("a"))).removeRecursively();
        if (c.mode != 0) {
            ASSERT_TRUE(QDir().mkpath(path));
            setMode(path, c.mode);
            // Sets both the owner and the group to c.owner. The own cases pass the effective uid.
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.owner, c.owner), 0);
        }
        const auto made = base::makePrivateFolder(path, c.others);
        EXPECT_EQ(made.ok(), c.usable) << made.error().toStdString();
        if (c.usable) {
            EXPECT_EQ(modeOf(path), 0700u);
            if (c.mode == 0) {
                EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a"))), 0700u);
            }
        } else {
            EXPECT_FALSE(made.error().isEmpty());
            EXPECT_EQ(modeOf(path), c.mode) << "a refused folder is left as it was";
        }
    }
    // A link to a folder of the user's own is not a folder of the user's own.
    QDir(dir.filePath(QStringLiteral("a"))).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
    // path becomes a symlink to a real folder the user owns. makePrivateFolder with its default
    // policy must still refuse it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), path));
    EXPECT_FALSE(base::makePrivateFolder(path).ok());
}

}  // namespace
