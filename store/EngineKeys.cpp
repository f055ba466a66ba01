// Opening the engine's files under a key: the fixed key, a password or a raw
// key, libraries of the earlier format, and the checks of a whole file.
#include <QFile>

#include "store/Engine.h"
#include "store/EngineDetail.h"
#include "store/SqlText.h"

namespace store {

namespace detail {

const char* const kEarlierFormatKey = "qzmvtke;SQLCipher 3";

bool isRawKey(const QString& key) {
    // x'<64 hex digits of key><32 hex digits of salt>'
    if (key.size() != 99 || !key.startsWith(QLatin1String("x'")) || !key.endsWith(u'\''))
        return false;
    for (qsizetype i = 2; i < 98; ++i) {
        const char16_t c = key[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

void applyKey(sqlite3* db, const QString& key, const QString& schema) {
    if (key.isEmpty()) return;
    const bool earlier = key == QLatin1String(kEarlierFormatKey);
    const QByteArray bytes = earlier ? QByteArray(kDatabasePassword) : key.toUtf8();
    const QByteArray name = schema.toUtf8();
    if (sqlite3_key_v2(db, name.constData(), bytes.constData(), int(bytes.size())) != SQLITE_OK)
        fail(db, QStringLiteral("applying the key"));
    keySettings(db, key, schema);
}

void keySettings(sqlite3* db, const QString& key, const QString& schema) {
    const QString s = sqltext::bracket(schema);
    if (key == QLatin1String(kEarlierFormatKey)) {
        // Written by SQLCipher 3 with the program's page size.
        exec(db, QStringLiteral("PRAGMA %1.cipher_compatibility = 3; "
                                "PRAGMA %1.cipher_page_size = 4096")
                     .arg(s));
    } else if (key == QLatin1String(kDatabasePassword)) {
        // The fixed key is public: deriving it slowly would protect nothing.
        exec(db, QStringLiteral("PRAGMA %1.kdf_iter = %2").arg(s).arg(kFixedKeyIterations));
    }
    // A raw key needs no derivation; any other passphrase gets the engine's
    // default one.
}

void attachKeyed(sqlite3* db, const QString& path, const QString& schema, const QString& key) {
    {
        Stmt attach(
            db,
            QStringLiteral("ATTACH DATABASE :path AS %1 KEY :key").arg(sqltext::bracket(schema)));
        const QString k =
            key == QLatin1String(kEarlierFormatKey) ? QString::fromLatin1(kDatabasePassword) : key;
        attach.bindParams({{QStringLiteral("path"), path}, {QStringLiteral("key"), k}});
        attach.step();
    }
    if (!key.isEmpty()) keySettings(db, key, schema);
}

void openKeyed(sqlite3*& db, const QByteArray& native, const QString& key, int flags) {
    // A key that does not fit is an answer, not an error for the engine to
    // write to the terminal.
    static const bool quiet = [db] {
        return sqlite3_exec(db, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
    }();
    Q_UNUSED(quiet);
    applyKey(db, key, QStringLiteral("main"));
    // A wrong key shows when the schema is read.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
        SQLITE_OK)
        return;
    const int rc = sqlite3_extended_errcode(db);
    if ((rc & 0xff) == SQLITE_NOTADB && key == QLatin1String(kDatabasePassword)) {
        // A library of the earlier format (SQLCipher 3) under the fixed key.
        sqlite3* earlier = nullptr;
        if (sqlite3_open_v2(native.constData(), &earlier, flags, nullptr) == SQLITE_OK) {
            try {
                applyKey(earlier, QString::fromLatin1(kEarlierFormatKey), QStringLiteral("main"));
                if (sqlite3_exec(earlier, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                 nullptr) == SQLITE_OK) {
                    sqlite3_close_v2(db);
                    db = earlier;
                    return;
                }
            } catch (const StoreError&) {
            }
        }
        sqlite3_close_v2(earlier);
    }
    fail(db, QStringLiteral("wrong password or not a database: %1").arg(QFile::decodeName(native)));
}

bool quickCheck(sqlite3* db) {
    // Table by table: a check of the whole file would also rebuild the
    // full-text index's word lists from the articles to compare them, which
    // is slow and, since the index keeps no copy of the texts, never agrees.
    QStringList tables;
    {
        Stmt st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                   "rootpage<>0"));
        while (st.step()) tables << st.value(0).toString();
    }
    for (const QString& t : tables) {
        Stmt st(db, QStringLiteral("PRAGMA quick_check(%1)").arg(sqltext::bracket(t)));
        if (!st.step() || st.value(0).toString() != QLatin1String("ok")) return false;
    }
    // Every page, free ones too, passes its authentication (no row: all do).
    Stmt pages(db, QStringLiteral("PRAGMA cipher_integrity_check"));
    return !pages.step();
}

bool isEarlierFormat(sqlite3* db) {
    // SQLCipher 3 authenticates pages with HMAC-SHA1, the current format with SHA512.
    Stmt st(db, QStringLiteral("PRAGMA cipher_hmac_algorithm"));
    return st.step() && st.value(0).toString() == QLatin1String("HMAC_SHA1");
}

KeyedDb::KeyedDb(const QString& path, const QString& password, int flags) {
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle is made even when opening fails; close it before leaving.
        struct Close {
            sqlite3* db;
            ~Close() { sqlite3_close_v2(db); }
        } close{db_};
        fail(db_, QStringLiteral("opening %1").arg(path));
    }
    try {
        openKeyed(db_, native, password, flags);
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

KeyedDb::~KeyedDb() {
    if (db_) sqlite3_close_v2(db_);
}

}  // namespace detail

}  // namespace store
