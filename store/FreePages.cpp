#include "store/FreePages.h"

#include "store/EngineDetail.h"

namespace store::detail {

namespace {

// The note: an (empty) table, created in the transaction that freed pages
// without overwriting them and dropped by the scrub.
const QString kScrubName = QStringLiteral("yunjan$scrub");
const QString kScrub = QStringLiteral("\"yunjan$scrub\"");

}  // namespace

qint64 pragmaValue(sqlite3* db, const char* pragma) {
    Stmt st(db, QStringLiteral("PRAGMA ") + QLatin1String(pragma));
    return st.step() ? st.int64(0) : 0;
}

SecureDeleteOff::SecureDeleteOff(sqlite3* db) : db_(db), before_(pragmaValue(db, "secure_delete")) {
    exec(db_, QStringLiteral("PRAGMA secure_delete=0"));
}

SecureDeleteOff::~SecureDeleteOff() {
    sqlite3_exec(db_, QStringLiteral("PRAGMA secure_delete=%1").arg(before_).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
}

void noteUnscrubbedPages(sqlite3* db) {
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(b BLOB)").arg(kScrub));
}

bool hasUnscrubbedPages(sqlite3* db) {
    return tableExists(db, kScrubName);
}

// A zero-filled value takes the free pages (the engine reuses them before it
// grows the file) and goes again with the note.
void scrubFreePages(sqlite3* db) {
    if (!hasUnscrubbedPages(db)) return;
    const qint64 pages = pragmaValue(db, "freelist_count");
    // A page of a long value holds the page less the encryption's reserve
    // and the link to the next page.
    int reserve = -1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK ||
        reserve < 0)
        reserve = 0;
    const qint64 perPage = qMax<qint64>(256, pragmaValue(db, "page_size") - reserve - 4);
    constexpr qint64 kChunk = 256 * 1024 * 1024;
    Stmt ins(db, QStringLiteral("INSERT INTO %1 VALUES(zeroblob(?))").arg(kScrub));
    for (qint64 left = pages * perPage; left > 0; left -= kChunk) {
        ins.bind(1, QVariant(qMin(left, kChunk)));
        ins.step();
        ins.reset();
    }
    SecureDeleteOff fast(db);  // the pages hold zeros already
    exec(db, QStringLiteral("DROP TABLE %1").arg(kScrub));
}

}  // namespace store::detail
