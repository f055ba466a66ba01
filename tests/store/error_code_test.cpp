// Engine failures carry the kind of failure, so callers (and the error report)
// can tell a missing file from a wrong key or a locked file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <functional>

#include "store/Engine.h"
#include "store/ErrorText.h"
#include "tests/support/TempDb.h"

using store::Connection;
using store::ErrorCode;
using store::StoreError;
using testsupport::TempDb;

namespace {

// Builds the connection string for the fixture's file. The password defaults to the store's own,
// so the wrong-key case only has to pass a different string.
QString connectionTo(const TempDb& db, const char* password = store::kDatabasePassword) {
    return store::makeConnectionString(db.dbPath(), QString::fromLatin1(password));
}

// Opens the fixture's file with its own connection and runs one statement.
void openAndRun(TempDb& db, const QString& sql) {
    Connection c;
    c.setConnectionString(connectionTo(db));
    // Opening comes before running the statement. A StoreError thrown by either call leaves
    // provoke and is checked by the test loop.
    c.open();
    c.execute(sql);
}

// One row of the table-driven test. provoke must throw a StoreError whose code() equals expected.
// When fromEngine is false the program raised the error itself, so engineCode() must be 0.
struct FailureCase {
    const char* name;
    std::function<void(TempDb&)> provoke;
    ErrorCode expected;
    bool fromEngine = true;  // the engine reported it (its result code is kept)
};

// Cases with fromEngine false are the ones whose errors are raised by the program rather than kept
// from the engine: the missing file, the flock, and committing on the fixture's connection with no
// transaction begun.
const FailureCase kFailures[] = {
    {"missing file",
     [](TempDb& db) {
         // The fixture's connection is closed before the file is removed, so only the fresh
         // connection in openAndRun meets the missing file.
         db.closeConnection();
         QFile::remove(db.dbPath());
         openAndRun(db, QStringLiteral("select 1"));
     },
     ErrorCode::MissingFile, false},
    {"wrong key",
     [](TempDb& db) {
         db.closeConnection();
         Connection c;
         c.setConnectionString(connectionTo(db, "not-the-password"));
         c.open();
     },
     ErrorCode::WrongKey},
    {"file held exclusively by another program",
     [](TempDb& db) {
         db.closeConnection();
         // A separate descriptor takes an exclusive, non-blocking flock on the database file. The
         // Unlock guard closes the descriptor, which releases the lock, when the lambda is left by
         // a return or a throw.
         const int fd = ::open(QFile::encodeName(db.dbPath()).constData(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         struct Unlock {
             int fd;
             ~Unlock() { ::close(fd); }
         } unlock{fd};
         openAndRun(db, QStringLiteral("select 1"));
     },
     ErrorCode::Busy, false},
    {"write while another connection writes",
     [](TempDb& db) {
         // The fixture's connection holds an open write transaction with a pending insert, so a
         // second connection's insert finds the database locked.
         db.conn().beginTransaction();
         db.exec(QStringLiteral("insert into datum([group], theme) values ('a', 'b')"));
         Connection c;
         c.setConnectionString(connectionTo(db));
         c.open();
         // A busy timeout of 0 makes the second insert fail at once instead of waiting for the
         // lock.
         sqlite3_busy_timeout(c.handle(), 0);
         // The fixture's transaction is rolled back on both the throwing and the normal path. The
         // error that reaches the test loop is therefore the second insert's, and the lock does
         // not outlive the case.
         try {
             c.execute(QStringLiteral("insert into datum([group], theme) values ('c', 'd')"));
         } catch (...) {
             db.conn().rollback();
             throw;
         }
         db.conn().rollback();
     },
     ErrorCode::Busy},
    {"damaged page",
     [](TempDb& db) {
         // 200 articles make the file larger than three 4096-byte blocks, which the ASSERT_GT
         // below requires before overwriting.
         db.addArticles(QStringLiteral("datum"), QStringLiteral("读书"), QStringLiteral("题"), 200);
         db.closeConnection();
         QFile f(db.dbPath());
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_GT(f.size(), 3 * 4096);
         // Every page but the first (which holds the key check).
         f.seek(4096);
         // Everything after offset 4096 is filled with one constant byte. The key check still
         // passes on open, and the count query then reads damaged pages.
         f.write(QByteArray(int(f.size()) - 4096, '\x5a'));
         f.close();
         openAndRun(db, QStringLiteral("select count(*) from datum"));
     },
     ErrorCode::Corrupt},
    {"duplicate key",
     [](TempDb& db) {
         // addArticle returns the new row's id. Inserting another row with that id explicitly
         // breaks the primary key.
         const qint64 id = db.addArticle(QStringLiteral("datum"), QStringLiteral("读书"),
                                         QStringLiteral("甲"), 1);
         db.exec(
             QStringLiteral("insert into datum(id, [group], theme) values (%1, 'a', 'b')").arg(id));
     },
     ErrorCode::Constraint},
    {"trigger refuses the change",
     [](TempDb& db) {
         // A trigger that raises abort is reported as a constraint failure, the same kind as the
         // duplicate key.
         db.exec(
             QStringLiteral("create trigger no_insert before insert on datum begin "
                            "select raise(abort, 'refused'); end"));
         db.addArticle(QStringLiteral("datum"), QStringLiteral("读书"), QStringLiteral("甲"), 1);
     },
     ErrorCode::Constraint},
    {"disk full",
     [](TempDb& db) {
         // max_page_count is capped one page above the current count. For example, with 10 pages
         // the cap becomes 11, and a 64 KiB body cannot fit in the single spare page.
         const qint64 pages = db.scalar(QStringLiteral("pragma page_count")).toLongLong();
         db.exec(QStringLiteral("pragma max_page_count = %1").arg(pages + 1));
         db.addArticle(QStringLiteral("datum"), QStringLiteral("读书"), QStringLiteral("大"), 1,
                       false, QByteArray(64 * 1024, 'x'));
     },
     ErrorCode::DiskFull},
    {"program's own rule", [](TempDb& db) { db.conn().commit(); }, ErrorCode::Other, false},
};

}  // namespace

TEST(EngineErrorCodes, EachFailureCarriesItsKind) {
    for (const FailureCase& fc : kFailures) {
        SCOPED_TRACE(fc.name);
        // Each case gets a fresh TempDb, so one case's damage, deleted file or lock never reaches
        // the next.
        TempDb db;
        try {
            fc.provoke(db);
            // Reached only when provoke returns without throwing. Exceptions that are not
            // StoreError are not caught here and end the test.
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.code(), fc.expected) << e.what();
            // The engine's own text stays in the error for the log.
            EXPECT_FALSE(e.message().isEmpty());
            if (fc.fromEngine) {
                // Mapping the kept engine code again must give the same kind, so code() agrees
                // with engineCode().
                EXPECT_EQ(StoreError::codeFor(e.engineCode()), fc.expected);
            } else {
                EXPECT_EQ(e.engineCode(), 0);
            }
        }
    }
}

// Extended result codes keep their primary code in the low byte. Each must map as its primary
// does: for example, SQLITE_CANTOPEN_ISDIR becomes MissingFile, while SQLITE_IOERR_READ falls to
// Other.
TEST(EngineErrorCodes, ExtendedCodesMapByTheirPrimaryCode) {
    EXPECT_EQ(StoreError::codeFor(SQLITE_CONSTRAINT_PRIMARYKEY), ErrorCode::Constraint);
    EXPECT_EQ(StoreError::codeFor(SQLITE_BUSY_SNAPSHOT), ErrorCode::Busy);
    EXPECT_EQ(StoreError::codeFor(SQLITE_LOCKED_SHAREDCACHE), ErrorCode::Busy);
    EXPECT_EQ(StoreError::codeFor(SQLITE_CANTOPEN_ISDIR), ErrorCode::MissingFile);
    EXPECT_EQ(StoreError::codeFor(SQLITE_IOERR_READ), ErrorCode::Other);
}

TEST(ErrorText, AStoreErrorShowsTheTextForItsCodeAndKeepsTheEngineTextAsDetail) {
    const StoreError e =
        StoreError::fromEngine(SQLITE_FULL, QStringLiteral("database or disk is full"));
    // errorText splits the error in two: text is the user-facing text chosen by the error's code,
    // and detail keeps the engine's own message.
    const store::ErrorText t = store::errorText(e);
    EXPECT_EQ(t.text, store::userText(ErrorCode::DiskFull));
    EXPECT_TRUE(t.text.startsWith(QStringLiteral("磁盘空间不足")));
    EXPECT_FALSE(t.text.contains(QStringLiteral("disk is full")));
    EXPECT_TRUE(t.detail.contains(QStringLiteral("database or disk is full")));
    // Other errors of the program keep their own text.
    const std::runtime_error other("Failed to Load Stream");
    // An exception that is not a StoreError keeps its what() text unchanged as the shown text.
    EXPECT_EQ(store::errorText(other).text, QStringLiteral("Failed to Load Stream"));
}
