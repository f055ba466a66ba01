#pragma once
// Engine internals shared by the connection and record-set code: a statement
// wrapper that throws StoreError, savepoints, the program's collation and the
// physical layout of article tables.
//
// Layout: an article table keeps its narrow fields (id, group, theme,
// isformat, SeqNo) in the table itself and each body in a side table
// "<table>$body" (rid = the article's rowid, content). Changing order numbers
// then never rewrites bodies, which keeps a drop or a renumbering fast. The
// engine presents both as one table with a `content` field; a table that
// holds `content` itself (made by another tool) works the same way, only
// slower.

#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "store/Engine.h"

namespace store::detail {

// A plain file descriptor closed on every path.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

[[noreturn]] void fail(sqlite3* db, const QString& what);

class Stmt {
  public:
    Stmt() = default;
    Stmt(sqlite3* db, const QString& sql);
    Stmt(sqlite3* db, sqlite3_stmt* st, const QString& sql) : db_(db), st_(st), sql_(sql) {}
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt(Stmt&& o) noexcept;
    Stmt& operator=(Stmt&& o) noexcept;

    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }
    void bind(int index, const QVariant& v);
    // Binds ":name" parameters from the list (names case-insensitive).
    void bindParams(const Params& params);
    bool step();  // true while a row is available; throws on error
    void reset();
    int columnCount() const { return sqlite3_column_count(st_); }
    QVariant value(int col) const;
    qint64 int64(int col) const { return sqlite3_column_int64(st_, col); }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    QString sql_;
};

// Runs SQL text (one or more statements, no parameters).
void exec(sqlite3* db, const QString& sql);
// Runs SQL text in SQLite's dialect (one or more statements) with parameters.
void runPlain(sqlite3* db, const QString& sql, const Params& params);
// Runs one statement of the program's dialect: rewrites it and carries out
// the forms SQLite lacks (SELECT ... INTO, INSERT ... SELECT on article tables).
void runStatement(sqlite3* db, const QString& sql, const Params& params);

// A savepoint that rolls back when not released.
class Savepoint {
  public:
    explicit Savepoint(sqlite3* db);
    ~Savepoint();
    void release();

  private:
    sqlite3* db_;
    QString name_;
    bool done_ = false;
};

// The collation of text columns: Latin letters without regard to case,
// Chinese in pinyin order.
void registerCollation(sqlite3* db);
int compareText(const char* a, int na, const char* b, int nb);

// Physical layout helpers.
QString bodyTable(const QString& table);
bool tableExists(sqlite3* db, const QString& table);
bool hasBody(sqlite3* db, const QString& table);
QStringList tableColumns(sqlite3* db, const QString& table);  // physical, throws if unknown
bool isWideField(const QString& name);                        // "content"
// Creates the side table, its delete trigger and the title index of `table`.
void createBodyFor(sqlite3* db, const QString& table);

// Keys. A key is given as text wherever a password goes: the fixed key
// (kDatabasePassword) of a library without a start-up password, a raw key
// "x'<key><salt>'" derived from the user's password (store/Keys.h), or
// kEarlierFormatKey for a library written by SQLCipher 3 under the fixed key.
extern const char* const kEarlierFormatKey;
// Iterations of the key derivation for the fixed key: it is public, so a
// slow derivation would protect nothing.
constexpr int kFixedKeyIterations = 1;
bool isRawKey(const QString& key);
// Keys the schema ("main" or an attached one) of a handle before its first read.
void applyKey(sqlite3* db, const QString& key, const QString& schema);
// The settings that go with a key (format, derivation), after the key itself.
void keySettings(sqlite3* db, const QString& key, const QString& schema);
// Attaches the file at path as schema under key (created empty when missing).
void attachKeyed(sqlite3* db, const QString& path, const QString& schema, const QString& key);
// Keys a freshly opened handle and reads the schema; a library of the earlier
// format under the fixed key is reopened (db replaced) with that format's
// settings. Throws StoreError (WrongKey for a key that does not fit).
void openKeyed(sqlite3*& db, const QByteArray& nativePath, const QString& key, int flags);
// The engine's quick check of every table and index (the full-text index's
// own consistency check left out). Needs the collation registered.
bool quickCheck(sqlite3* db);
// Whether the handle's main file has the earlier format (SQLCipher 3).
bool isEarlierFormat(sqlite3* db);

// An engine handle on one file, outside any Connection, with the library's
// key settings (compaction, backups); closed on every path.
class KeyedDb {
  public:
    KeyedDb(const QString& path, const QString& password, int flags);
    ~KeyedDb();
    KeyedDb(const KeyedDb&) = delete;
    KeyedDb& operator=(const KeyedDb&) = delete;
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace store::detail
