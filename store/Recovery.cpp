/*
 * Keeps one text blob in a single-row table of the connection's database. Saving creates the table
 * if needed, empties it and inserts row 1, all inside one savepoint. Reading gives nothing when
 * the table or that row is missing, and clearing drops the whole table.
 */
#include "store/Recovery.h"

#include "store/EngineDetail.h"

namespace store {

namespace {

const QString kTable = QStringLiteral("\"yunjan$recovery\"");

}  // namespace

void saveRecoveryText(Connection& c, const QByteArray& rtf) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    detail::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY, "
                                    "content BLOB NOT NULL)")
                         .arg(kTable));
    // Emptying first leaves at most one row, id 1, which is the row recoveryText reads.
    detail::exec(db, QStringLiteral("DELETE FROM %1").arg(kTable));
    detail::Stmt st(db, QStringLiteral("INSERT INTO %1(id, content) VALUES(1, ?)").arg(kTable));
    st.bind(1, rtf);
    st.step();
    sp.release();
}

std::optional<QByteArray> recoveryText(Connection& c) {
    sqlite3* db = c.handle();
    // Checked first, so a library that never saved text gives nothing instead of preparing a query
    // on a missing table.
    if (!detail::tableExists(db, QStringLiteral("yunjan$recovery"))) return std::nullopt;
    detail::Stmt st(db, QStringLiteral("SELECT content FROM %1 WHERE id=1").arg(kTable));
    if (!st.step()) return std::nullopt;
    return st.value(0).toByteArray();
}

void clearRecoveryText(Connection& c) {
    sqlite3* db = c.handle();
    if (detail::tableExists(db, QStringLiteral("yunjan$recovery")))
        detail::exec(db, QStringLiteral("DROP TABLE %1").arg(kTable));
}

}  // namespace store
