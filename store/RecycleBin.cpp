#include "store/RecycleBin.h"

#include "store/EngineDetail.h"

namespace store {

namespace {

const QString kBin = QStringLiteral("\"yunjan$bin\"");

void ensureBinTable(sqlite3* db) {
    detail::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY, "
                                    "book TEXT NOT NULL, oid INTEGER, grp TEXT, theme TEXT, "
                                    "isformat INTEGER NOT NULL DEFAULT 0, content BLOB, "
                                    "seqno INTEGER, deleted INTEGER NOT NULL)")
                         .arg(kBin));
}

}  // namespace

qint64 putInBin(Connection& c, const BinEntry& e) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    ensureBinTable(db);
    detail::Stmt st(db, QStringLiteral("INSERT INTO %1(book, oid, grp, theme, isformat, content, "
                                       "seqno, deleted) VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(kBin));
    st.bind(1, e.table);
    st.bind(2, e.articleId > 0 ? QVariant(e.articleId) : QVariant());
    st.bind(3, e.group);
    st.bind(4, e.title);
    st.bind(5, e.isFormat ? 1 : 0);
    st.bind(6, e.body);
    st.bind(7, e.seqNo > 0 ? QVariant(e.seqNo) : QVariant());
    const QDateTime at = e.deletedAt.isValid() ? e.deletedAt : QDateTime::currentDateTimeUtc();
    st.bind(8, at.toSecsSinceEpoch());
    st.step();
    const qint64 id = sqlite3_last_insert_rowid(db);
    sp.release();
    return id;
}

}  // namespace store
