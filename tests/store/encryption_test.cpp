// The library's encryption: a start-up password re-encrypts the library under
// a key derived from it (and nothing of it or of the articles is readable
// without it), clearing it returns to the fixed key, and libraries of the
// earlier format (SQLCipher 3) are converted.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "platform/core/TextCodec.h"
#include "store/ArticleStore.h"
#include "store/Backup.h"
#include "store/FullText.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/TempDb.h"

namespace {

const QString kDbFile = QStringLiteral("data/YunjanDB.mdb");
const QString kTitle = QStringLiteral("秋夜读书记");
const QString kBody = QStringLiteral("窗外细雨灯下读东坡志林");
const QString kPassword = QStringLiteral("青山常在Zx9");

// A connection to path with key; throws StoreError when the key does not fit.
std::unique_ptr<store::Connection> openWith(const QString& path, const QString& key) {
    auto c = std::make_unique<store::Connection>();
    c->setConnectionString(store::makeConnectionString(path, key));
    c->open();
    return c;
}

// The error code of a failed open. The connection is discarded at once; Other is also returned
// when the open succeeds, so an expectation of WrongKey fails in that case.
store::ErrorCode openError(const QString& path, const QString& key) {
    try {
        openWith(path, key);
    } catch (const store::StoreError& e) {
        return e.code();
    }
    return store::ErrorCode::Other;
}

class EncryptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        // All 60 articles go in one transaction. The first article's plain UTF-8 body holds the
        // search word.
        store::Transaction tx(db.conn());
        db.addArticle("datum", "读书", kTitle, 1, false, kBody.toUtf8());
        // Odd i goes to datum and even i to datum2. That gives 29 in datum plus the first article,
        // 30 in all, which is the count the shell must report, and 30 in datum2.
        for (int i = 2; i <= 60; ++i)
            db.addArticle(i % 2 ? "datum" : "datum2", "随笔", QStringLiteral("随笔%1").arg(i), i,
                          true, "{\\rtf1 text " + QByteArray::number(i) + "}");
        tx.commit();
        // The full-text index is built in steps of 1000 until finished, so expectIntact can
        // require the Ready state.
        while (!store::buildFullTextStep(db.conn(), 1000).finished) {
        }
        before = testsupport::libraryFingerprint(db.conn());
        db.closeConnection();
    }

    // Every article, order number and the full-text index, read with key.
    void expectIntact(const QString& key) {
        auto c = openWith(db.dbPath(), key);
        EXPECT_EQ(testsupport::libraryFingerprint(*c), before);
        EXPECT_EQ(store::fullTextState(*c), store::FullTextState::Ready);
        const store::FullTextResult r = store::searchFullText(*c, QStringLiteral("东坡"));
        // Only kBody contains the searched word; the other bodies are "text N", so exactly one hit
        // is expected.
        ASSERT_EQ(r.total, 1);
        EXPECT_EQ(r.hits[0].title, kTitle);
    }

    testsupport::TempDb db;
    QStringList before;
};

TEST_F(EncryptionTest, SetChangeAndClearKeepEveryArticleAndOpenOnlyWithTheRightKey) {
    store::ArticleStore s;
    s.connection().open();

    const QString first = store::keyForPassword(kPassword);
    store::rekeyDatabase(s, kDbFile, first);
    // The rekey leaves no ".rekey" file behind. The open connection now carries the new key and
    // stays open.
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + QStringLiteral(".rekey")));
    EXPECT_EQ(store::ConnectionInfo::parse(s.connection().connectionString()).password, first);
    EXPECT_TRUE(s.connection().isOpen());
    s.connection().close();
    expectIntact(first);
    // The key comes from the password and the file's own salt.
    EXPECT_EQ(store::keyForFile(db.dbPath(), kPassword), first);
    EXPECT_EQ(store::probeLibrary(db.dbPath(), store::fixedKey()), store::LibraryAccess::NeedsKey);
    EXPECT_EQ(store::probeLibrary(db.dbPath(), first), store::LibraryAccess::Opens);
    // The engine's own derivation from the password gives the same key.
    EXPECT_NO_THROW(openWith(db.dbPath(), kPassword));
    // The fixed key, the password with one letter's case changed, and the password with a trailing
    // space must each be refused as WrongKey.
    for (const QString& wrong : {store::fixedKey(), store::keyForFile(db.dbPath(), "青山常在zx9"),
                                 store::keyForFile(db.dbPath(), kPassword + u' ')})
        EXPECT_EQ(openError(db.dbPath(), wrong), store::ErrorCode::WrongKey) << wrong.toStdString();

    // Change: a new salt, the old key no longer opens it.
    const QString second = store::keyForPassword(QStringLiteral("another"));
    s.connection().open();
    store::rekeyDatabase(s, kDbFile, second);
    s.connection().close();
    expectIntact(second);
    // The 32 hex characters from offset 66 of the first key, decoded to 16 bytes, must differ from
    // the file's salt after the change.
    EXPECT_NE(store::fileSalt(db.dbPath()), QByteArray::fromHex(first.mid(66, 32).toLatin1()));
    EXPECT_EQ(openError(db.dbPath(), first), store::ErrorCode::WrongKey);

    // Clear: back to the fixed key.
    s.connection().open();
    store::rekeyDatabase(s, kDbFile, store::fixedKey());
    s.connection().close();
    expectIntact(store::fixedKey());
    EXPECT_EQ(openError(db.dbPath(), second), store::ErrorCode::WrongKey);
}

TEST_F(EncryptionTest, GuardedFileHoldsNeitherThePasswordNorAnyText) {
    // Re-encrypts the closed file directly, without a store.
    store::rekeyFile(db.dbPath(), store::fixedKey(), store::keyForPassword(kPassword));
    QFile f(db.dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const QString& text : {kPassword, kTitle, kBody, QStringLiteral("读书"),
                                QStringLiteral("随笔"), QStringLiteral("text 9")}) {
        // Bytes in the host's UTF-16 order. Swapping each pair gives the other order, so both
        // orders are searched on any host.
        const QByteArray utf16le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QByteArray utf16be = utf16le;
        for (qsizetype i = 0; i + 1 < utf16be.size(); i += 2) std::swap(utf16be[i], utf16be[i + 1]);
        // Each text is searched as UTF-8, as both UTF-16 orders and as GBK.
        for (const QByteArray& form : {text.toUtf8(), utf16le, utf16be, platform::toGbk(text)})
            EXPECT_FALSE(bytes.contains(form)) << text.toStdString();
    }
}

#ifdef YUNJAN_SQLCIPHER_SHELL
// What a user's standard tool (a SQLCipher 4 shell) sees with the PRAGMAs the
// README gives.
QString shellCount(const QString& path, const QString& pragmas) {
    QProcess p;
    p.start(QStringLiteral(YUNJAN_SQLCIPHER_SHELL), {path});
    p.write((pragmas + QStringLiteral("\nSELECT count(*) FROM datum;\n")).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Returns the last output line. When the key fails, that line is not the count.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n').last();
}

TEST_F(EncryptionTest, ShellFromTheEngineSourcesOpensALibraryOnlyWithItsKey) {
    // The fixed key with a single key-derivation iteration.
    const QString fixed = QStringLiteral("PRAGMA key = 'qzmvtke'; PRAGMA kdf_iter = 1;");
    EXPECT_EQ(shellCount(db.dbPath(), fixed), QStringLiteral("30"));
    store::rekeyFile(db.dbPath(), store::fixedKey(), store::keyForPassword(kPassword));
    // The bare password with the shell's default derivation opens the guarded library.
    EXPECT_EQ(shellCount(db.dbPath(), QStringLiteral("PRAGMA key = '%1';").arg(kPassword)),
              QStringLiteral("30"));
    EXPECT_NE(shellCount(db.dbPath(), fixed), QStringLiteral("30"));
    EXPECT_NE(shellCount(db.dbPath(), QStringLiteral("PRAGMA key = 'wrong';")),
              QStringLiteral("30"));
}
#endif

TEST_F(EncryptionTest, DamagedFileIsNotTakenForAGuardedOne) {
    const QString path = db.dbPath();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // At least three pages are needed so that the flipped pages lie after an intact first page.
    ASSERT_GE(good.size(), 3 * 4096);
    struct Case {
        const char* name;
        QByteArray bytes;
        store::LibraryAccess expected;
    };
    QByteArray laterPage = good;
    // One byte at offset 100 is flipped in each page from page 2 on; in a 3-page file that is
    // offsets 4196 and 8292.
    for (qsizetype i = 1; i < laterPage.size() / 4096; ++i) laterPage[i * 4096 + 100] ^= 0x5a;
    const Case cases[] = {
        {"intact", good, store::LibraryAccess::Opens},
        {"empty", QByteArray(), store::LibraryAccess::Damaged},
        {"text", QByteArray("这不是文库。").repeated(2000).left(8192),
         store::LibraryAccess::Damaged},
        {"zeros", QByteArray(8192, '\0'), store::LibraryAccess::Damaged},
        {"cut short", good.left(3000), store::LibraryAccess::Damaged},
        {"plain database header", "SQLite format 3" + good.mid(15), store::LibraryAccess::Damaged},
        {"later pages fail their check", laterPage, store::LibraryAccess::Damaged},
    };
    for (const Case& c : cases) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(store::probeLibrary(path, store::fixedKey()), c.expected) << c.name;
    }
    QFile::remove(path);
    // A removed file reports Missing, not Damaged.
    EXPECT_EQ(store::probeLibrary(path, store::fixedKey()), store::LibraryAccess::Missing);
}

// ---------------------------------------------------------------- earlier format

QString earlierFixture() {
    return QStringLiteral(YUNJAN_SOURCE_DIR "/tests/data/sqlcipher3/YunjanDB.mdb");
}

// Titles of datum, datum1 and datum2, in that order.
QStringList earlierTitles(store::Connection& c) {
    return testsupport::titles(c, QStringLiteral("datum")) +
           testsupport::titles(c, QStringLiteral("datum1")) +
           testsupport::titles(c, QStringLiteral("datum2"));
}

TEST(EarlierFormatTest, LibraryOfSqlCipher3IsConvertedAndKeepsEveryArticle) {
    testsupport::TempDb db(testsupport::TempDb::Kind::NoFile);
    ASSERT_TRUE(QFile::copy(earlierFixture(), db.dbPath()));
    // The owner gets read and write access, so the conversion can rewrite the copied fixture.
    QFile::setPermissions(db.dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(store::probeLibrary(db.dbPath(), store::fixedKey()),
              store::LibraryAccess::EarlierFormat);
    QStringList rows;
    {
        // Before conversion, the earlier format still opens with the fixed key; its 5 rows are the
        // reference.
        auto c = openWith(db.dbPath(), store::fixedKey());  // still readable as it is
        rows = testsupport::libraryFingerprint(*c);
    }
    ASSERT_EQ(rows.size(), 5);

    EXPECT_TRUE(store::convertEarlierFormat(db.dbPath()));
    EXPECT_EQ(store::probeLibrary(db.dbPath(), store::fixedKey()), store::LibraryAccess::Opens);
    EXPECT_FALSE(QFileInfo::exists(db.dbPath() + QStringLiteral(".rekey")));
    EXPECT_FALSE(store::convertEarlierFormat(db.dbPath()));  // nothing left to do

    store::ArticleStore s;
    // A default store opened by CheckDatabase must read the converted library with the same rows.
    s.CheckDatabase();
    EXPECT_EQ(testsupport::libraryFingerprint(s.connection()), rows);
    EXPECT_EQ(earlierTitles(s.connection()),
              (QStringList{"02 秋夜读书记", "01 欢迎使用云笺录", "03 春游西湖", "01 论语一则",
                           "01 东坡志林"}));
    // The index is built in steps of 100; two converted articles contain the searched word.
    while (!store::buildFullTextStep(s.connection(), 100).finished) {
    }
    EXPECT_EQ(store::searchFullText(s.connection(), QStringLiteral("窗外")).total, 2);
}

TEST(EarlierFormatTest, BackupOfSqlCipher3IsRestoredInTheCurrentFormat) {
    testsupport::TempDb db;
    db.addArticle("datum", "新", "今天的文章", 1);
    db.closeConnection();
    const QString folder = QDir(db.dir()).absoluteFilePath(QStringLiteral("data/backup"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Named in the backup pattern, so the earlier-format fixture is listed as a copy.
    const QString copy = folder + QStringLiteral("/YunjanDB-20200101-120000.mdb");
    ASSERT_TRUE(QFile::copy(earlierFixture(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    store::ArticleStore s;
    s.connection().open();
    const auto list = store::listBackups(folder, store::fixedKey());
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].readable);
    // The fixture holds 3 articles in datum, the same three titles checked after the restore.
    EXPECT_EQ(list[0].counts[0], 3);
    store::restoreBackup(s, copy, folder, 10, {});
    // After the restore, the library probes as Opens in the current format, not EarlierFormat.
    EXPECT_EQ(store::probeLibrary(db.dbPath(), store::fixedKey()), store::LibraryAccess::Opens);
    EXPECT_EQ(testsupport::titles(s.connection(), QStringLiteral("datum")),
              (QStringList{"02 秋夜读书记", "01 欢迎使用云笺录", "03 春游西湖"}));
}

}  // namespace

namespace {

TEST_F(EncryptionTest, BackupsBeforeAndAfterAPasswordChangeEachRestoreWithTheirOwnKey) {
    const QString folder = QDir(db.dir()).absoluteFilePath(QStringLiteral("data/backup"));
    store::ArticleStore s;
    s.connection().open();
    // This copy is taken under the fixed key, before any password.
    const QString unguardedCopy = store::writeBackup(s.connection(), folder, 10);
    const QString first = store::keyForPassword(QStringLiteral("一"));
    store::rekeyDatabase(s, kDbFile, first);
    // datum2 is emptied before the first password's copy, so restoring that copy must give an
    // empty datum2.
    s.connection().execute(QStringLiteral("delete * from datum2"));
    QThread::sleep(1);  // copies are named by the second
    const QString firstCopy = store::writeBackup(s.connection(), folder, 10);
    const QString second = store::keyForPassword(QStringLiteral("二"));
    store::rekeyDatabase(s, kDbFile, second);

    // Listed with the current key: the copy under the fixed key opens, the
    // one under the first password asks for it.
    const auto list = store::listBackups(folder, second);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].path, unguardedCopy);
    EXPECT_TRUE(list[1].readable);
    EXPECT_EQ(list[1].key, store::fixedKey());
    EXPECT_EQ(list[0].path, firstCopy);
    EXPECT_FALSE(list[0].readable);
    EXPECT_TRUE(list[0].needsPassword);
    // A copy is encrypted as the library was.
    QFile f(firstCopy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(kTitle.toUtf8()));

    // The key is derived from the copy's own salt and the first password. The second password's
    // key fails the check with BackupDamagedError.
    const QString firstAgain = store::keyForFile(firstCopy, QStringLiteral("一"));
    EXPECT_THROW(store::checkBackup(firstCopy, store::keyForFile(firstCopy, "二")),
                 store::BackupDamagedError);
    store::restoreBackup(s, firstCopy, folder, 10, {}, firstAgain);
    // After the restore, the connection carries the restored copy's key.
    EXPECT_EQ(store::ConnectionInfo::parse(s.connection().connectionString()).password, firstAgain);
    EXPECT_EQ(testsupport::titles(s.connection(), QStringLiteral("datum2")), QStringList{});
    s.connection().close();
    EXPECT_EQ(store::probeLibrary(db.dbPath(), store::keyForFile(db.dbPath(), "一")),
              store::LibraryAccess::Opens);

    s.connection().open();
    // Restoring the copy under the fixed key brings back every article, including datum2, and the
    // full-text index.
    store::restoreBackup(s, unguardedCopy, folder, 10, {}, store::fixedKey());
    s.connection().close();
    expectIntact(store::fixedKey());
}

}  // namespace
