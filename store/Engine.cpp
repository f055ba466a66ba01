#include "store/Engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include "base/Library.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/FullText.h"
#include "store/SqlText.h"

namespace store {

const char* const kConnectionString =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" YUNJAN_LIBRARY_FOLDER "\\" YUNJAN_LIBRARY_NAME
    ";Persist Security Info=False;Jet OLEDB:Database Password=qzmvtke";
const char* const kDatabasePassword = "qzmvtke";

using namespace sqltext;

StoreError::StoreError(const QString& message, ErrorCode code, int engineCode)
    : std::runtime_error(message.toStdString()),
      message_(message),
      code_(code),
      engineCode_(engineCode) {}

ErrorCode StoreError::codeFor(int engineCode) {
    // The mask reduces an extended result code to its primary code: 517 (0x205) becomes 5,
    // SQLITE_BUSY, and so maps to Busy.
    switch (engineCode & 0xff) {
        case SQLITE_CANTOPEN:
            return ErrorCode::MissingFile;
        // SQLCipher reports a wrong key as "file is not a database".
        case SQLITE_NOTADB:
            return ErrorCode::WrongKey;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorCode::Busy;
        case SQLITE_FULL:
            return ErrorCode::DiskFull;
        case SQLITE_CORRUPT:
            return ErrorCode::Corrupt;
        case SQLITE_CONSTRAINT:
            return ErrorCode::Constraint;
        default:
            break;
    }
    // Any code not listed becomes Other; the full engine code is still kept in engineCode_.
    return ErrorCode::Other;
}

StoreError StoreError::fromEngine(int engineCode, const QString& message) {
    return StoreError(message, codeFor(engineCode), engineCode);
}

using namespace detail;

// ---------------------------------------------------------------- ConnectionInfo

ConnectionInfo ConnectionInfo::parse(const QString& connectionString) {
    ConnectionInfo info;
    for (const QString& part : connectionString.split(u';', Qt::SkipEmptyParts)) {
        // Parts with no '=' are skipped. The split is at the first '=', so a value may itself
        // contain '='.
        const int eq = part.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = part.left(eq).trimmed();
        QString value = part.mid(eq + 1).trimmed();
        // Strips one pair of matching quotes: 'a b' becomes a b. A lone quote, or a value like "x'
        // with mismatched quotes, stays as it is.
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
            value.endsWith(value[0]))
            value = value.mid(1, value.size() - 2);
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            info.dataSource = value.replace(u'\\', u'/');
        else if (key.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) ==
                 0)
            info.password = value;
    }
    return info;
}

QString makeConnectionString(const QString& dataSource, const QString& password) {
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security "
               "Info=False;Jet OLEDB:Database Password=%2")
        .arg(dataSource, password);
}

// ---------------------------------------------------------------- Connection

struct Connection::Impl {
    // Until setConnectionString is called, the built-in library string is used.
    QString connectionString = QString::fromLatin1(kConnectionString);
    sqlite3* db = nullptr;
    // Descriptor that holds the shared flock while the connection is open; -1 when closed.
    int lockFd = -1;
    QList<RecordSet*> sets;
    // Number of open savepoints, tx1 up to tx<depth>.
    int depth = 0;
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
    }
}

void Connection::setConnectionString(const QString& cs) {
    d->connectionString = cs;
}
QString Connection::connectionString() const {
    return d->connectionString;
}

QString Connection::databasePath() const {
    const QString ds = ConnectionInfo::parse(d->connectionString).dataSource;
    // A relative data source is resolved against the working directory at the time of the call,
    // not at the time it was set.
    return QDir::current().absoluteFilePath(ds);
}

void Connection::open() {
    // Opening is idempotent, which is what lets execute, handle and the other methods call open()
    // before every use.
    if (d->db) return;
    const ConnectionInfo info = ConnectionInfo::parse(d->connectionString);
    if (info.dataSource.isEmpty()) throw StoreError("the connection string names no data source");
    const QString path = databasePath();
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile())
        throw StoreError(QStringLiteral("the database file does not exist: %1").arg(path),
                         ErrorCode::MissingFile);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(QStringLiteral("the database file cannot be read: %1").arg(path),
                         ErrorCode::MissingFile);
    // A shared lock lets many connections hold the file at once, but it fails while another
    // process holds an exclusive one, as restoreOverDamaged takes; that failure is reported as
    // Busy.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw StoreError(
            QStringLiteral("the database file is locked by another program: %1").arg(path),
            ErrorCode::Busy);
    }
    sqlite3* db = nullptr;
    // One thread uses a connection: no engine mutexes.
    const int rc = sqlite3_open_v2(native.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the catch below closes it
        // in every case.
        if (rc != SQLITE_OK) fail(db, QStringLiteral("opening %1").arg(path));
        openKeyed(db, native, info.password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        registerCollation(db);
        sqlite3_busy_timeout(db, 2000);
        // The pages a workbook of 100,000 articles reads at the start and on
        // a switch, a drop or a sort stay in the page cache (16 MiB: a larger
        // cache makes none of them faster, only grows with reading), and
        // sorts run in memory.
        exec(db, QStringLiteral("PRAGMA cache_size = -16384; PRAGMA temp_store = MEMORY"));
    } catch (...) {
        // On any failure the handle is closed and the lock released, leaving the connection closed
        // so that a later open can try again.
        sqlite3_close(db);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        throw;
    }
    d->db = db;
    d->lockFd = fd;
    d->depth = 0;
}

void Connection::close() {
    // Record sets are closed before the handle. The loop runs over a copy of the list.
    const QList<RecordSet*> sets = d->sets;
    for (RecordSet* rs : sets) rs->close();
    if (d->db) {
        // sqlite3_close_v2 defers the real close until any unfinalized statements are finalized.
        sqlite3_close_v2(d->db);
        d->db = nullptr;
    }
    if (d->lockFd >= 0) {
        ::flock(d->lockFd, LOCK_UN);
        ::close(d->lockFd);
        d->lockFd = -1;
    }
    d->depth = 0;
}

bool Connection::isOpen() const {
    return d->db != nullptr;
}

void Connection::execute(const QString& sql, const Params& params) {
    open();
    runStatement(d->db, sql, params);
}

QStringList Connection::tableNames() {
    open();
    QStringList names;
    Stmt st(d->db,
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"));
    while (st.step()) {
        const QString n = st.value(0).toString();
        // Hides internal tables: engine tables, the "$body" companion tables, full-text tables,
        // and the program's own "yunjan$" tables such as the draft.
        if (n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
            n.endsWith(QLatin1String("$body"), Qt::CaseInsensitive) ||
            n.startsWith(QLatin1String("fulltext$"), Qt::CaseInsensitive) ||
            n.startsWith(QLatin1String("yunjan$"), Qt::CaseInsensitive))
            continue;
        names << n;
    }
    return names;
}

QStringList Connection::fieldNames(const QString& table) {
    open();
    QStringList cols = tableColumns(d->db, table);
    // When the table has a body table, the content field is listed as one of its columns.
    if (hasBody(d->db, table)) cols << store::kFieldContent;
    return cols;
}

bool Connection::tableExists(const QString& table) {
    open();
    return detail::tableExists(d->db, table);
}

void Connection::createArticleTable(const QString& table) {
    open();
    Savepoint sp(d->db);
    // [group] is bracketed because GROUP is an SQL keyword. The text columns use the store's
    // collation, so sorting matches registerCollation.
    exec(d->db,
         QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY AUTOINCREMENT, [group] TEXT "
                        "COLLATE %2, theme TEXT COLLATE %2, isformat BOOLEAN, SeqNo INT NULL)")
             .arg(bracket(table), QLatin1String(kTextCollation)));
    createBodyFor(d->db, table);
    sp.release();
}

int Connection::transactionDepth() const {
    return d->depth;
}

void Connection::beginTransaction() {
    open();
    // The new savepoint is named after the new depth, so the first one is tx1. depth rises only
    // after exec succeeds.
    exec(d->db, QStringLiteral("SAVEPOINT tx%1").arg(d->depth + 1));
    ++d->depth;
}

void Connection::commit() {
    if (!d->db || d->depth == 0) throw StoreError("commit without a transaction");
    exec(d->db, QStringLiteral("RELEASE tx%1").arg(d->depth));
    --d->depth;
}

void Connection::rollback() {
    if (!d->db || d->depth == 0) return;
    // depth drops before the statement runs, so a level is popped even when the rollback throws.
    const int level = d->depth--;
    // Autocommit means no transaction is open any more, so every level is gone and depth is reset
    // to 0.
    if (sqlite3_get_autocommit(d->db)) {
        d->depth = 0;  // the engine already rolled everything back
        return;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint open, and RELEASE then removes it.
    // From depth 2 this runs "ROLLBACK TO tx2; RELEASE tx2" and leaves depth at 1.
    exec(d->db, QStringLiteral("ROLLBACK TO tx%1; RELEASE tx%1").arg(level));
}

sqlite3* Connection::handle() {
    open();
    return d->db;
}

void Connection::attach(RecordSet* rs) {
    if (!d->sets.contains(rs)) d->sets << rs;
}

void Connection::detach(RecordSet* rs) {
    d->sets.removeAll(rs);
}

void Connection::createDatabaseFile(const QString& path, const QString& password) {
    const QByteArray native = QFile::encodeName(path);
    // An existing file is never overwritten.
    if (QFileInfo::exists(path))
        throw StoreError(QStringLiteral("the file already exists: %1").arg(path).toStdString());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(native.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        if (rc != SQLITE_OK) fail(db, QStringLiteral("creating %1").arg(path));
        // The key is applied before anything is written, so even the first page is encrypted.
        applyKey(db, password, QStringLiteral("main"));
        // Writes the first page, so that a wrong key is detected later.
        exec(db, QStringLiteral("PRAGMA user_version = 1"));
    } catch (...) {
        sqlite3_close(db);
        // A half-created file is removed so that a retry does not hit the exists check.
        QFile::remove(path);
        throw;
    }
    sqlite3_close(db);
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& c) : c_(c) {
    c_.beginTransaction();
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        // An uncommitted transaction is rolled back, and errors are swallowed because a destructor
        // must not throw.
        c_.rollback();
    } catch (...) {
    }
}

void Transaction::commit() {
    c_.commit();
    // done_ is set only after commit returns, so a failed commit is still rolled back by the
    // destructor.
    done_ = true;
}

}  // namespace store
