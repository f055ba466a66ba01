/*
 * Keeps one unsaved editor draft in a single-row table inside the library, and moves it, or a
 * recovery text left by an older session, into the recycle bin. saveDraft writes row 1 and
 * loadDraft reads it back, falling to add mode when a modify draft has no usable article id.
 * moveDraftToBin and adoptRecoveryText chain these calls with the bin inside their own Savepoint,
 * released only after every step has run, so loading, binning and dropping land together.
 */
#include "store/Drafts.h"

#include "richtext/core/RtfPlainText.h"
#include "store/EngineDetail.h"
#include "store/RecycleBin.h"

namespace store {

namespace {

const QString kDraftName = QStringLiteral("yunjan$draft");
const QString kDraft = QStringLiteral("\"yunjan$draft\"");
const QString kRecoveryName = QStringLiteral("yunjan$recovery");
const QString kRecovery = QStringLiteral("\"yunjan$recovery\"");

// The CHECK(id = 1) allows only one row, which is what lets saveDraft replace the draft with
// INSERT OR REPLACE on id 1 instead of deleting first.
void ensureDraftTable(sqlite3* db) {
    detail::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY "
                                    "CHECK(id = 1), mode TEXT NOT NULL, book TEXT, oid INTEGER, "
                                    "grp TEXT, theme TEXT, isformat INTEGER NOT NULL DEFAULT 0, "
                                    "content BLOB, saved INTEGER NOT NULL)")
                         .arg(kDraft));
}

// The body as the editor would have stored it: plain text keeps no pictures
// and ends its lines as stored bodies do.
QByteArray storedBody(const Draft& d) {
    if (d.isFormat) return d.body;
    // A draft without the format flag is stored as plain text. The last newline is cut, object
    // replacement characters (where pictures stood) are removed, and line ends become CRLF:
    // "ab\ncd\n" becomes "ab\r\ncd".
    QString text = richtext::rtfPlainText(d.body);
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toUtf8();
}

void putDraftInBin(Connection& c, const Draft& d) {
    BinEntry e;
    // A draft whose table was unknown goes to the bin under "datum".
    e.table = d.table.isEmpty() ? QStringLiteral("datum") : d.table;
    // A draft never was an article of its own: restoring it adds one.
    e.group = d.group;
    // An empty title gets a fixed placeholder title, so the bin entry always has one.
    e.title = d.title.isEmpty() ? QStringLiteral("未命名草稿") : d.title;
    e.isFormat = d.isFormat;
    e.body = storedBody(d);
    putInBin(c, e);
}

// Gives nothing when the old table is missing or has no rows. When there are several rows, only
// the one with the lowest id is taken.
std::optional<QByteArray> recoveryText(sqlite3* db) {
    if (!detail::tableExists(db, kRecoveryName)) return std::nullopt;
    detail::Stmt st(db,
                    QStringLiteral("SELECT content FROM %1 ORDER BY id LIMIT 1").arg(kRecovery));
    if (!st.step()) return std::nullopt;
    return st.value(0).toByteArray();
}

}  // namespace

void saveDraft(Connection& c, const Draft& d) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    ensureDraftTable(db);
    detail::Stmt st(db,
                    QStringLiteral("INSERT OR REPLACE INTO %1(id, mode, book, oid, grp, theme, "
                                   "isformat, content, saved) VALUES(1, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(kDraft));
    const bool modify = d.mode == Draft::Mode::Modify;
    st.bind(1, modify ? QStringLiteral("modify") : QStringLiteral("add"));
    st.bind(2, d.table);
    // The article id is stored only for a modify draft with a positive id; every other case stores
    // NULL.
    st.bind(3, modify && d.articleId > 0 ? QVariant(d.articleId) : QVariant());
    st.bind(4, d.group);
    st.bind(5, d.title);
    st.bind(6, d.isFormat ? 1 : 0);
    st.bind(7, d.body);
    // A draft with no time is stamped with the current UTC time. It is kept as milliseconds since
    // the epoch, which loadDraft turns back into UTC.
    const QDateTime at = d.savedAt.isValid() ? d.savedAt : QDateTime::currentDateTimeUtc();
    st.bind(8, at.toMSecsSinceEpoch());
    st.step();
    sp.release();
}

std::optional<Draft> loadDraft(Connection& c) {
    sqlite3* db = c.handle();
    if (!detail::tableExists(db, kDraftName)) return std::nullopt;
    detail::Stmt st(db, QStringLiteral("SELECT mode, book, oid, grp, theme, isformat, content, "
                                       "saved FROM %1 WHERE id = 1")
                            .arg(kDraft));
    if (!st.step()) return std::nullopt;
    Draft d;
    d.mode =
        st.value(0).toString() == QLatin1String("modify") ? Draft::Mode::Modify : Draft::Mode::Add;
    d.table = st.value(1).toString();
    d.articleId = st.int64(2);
    // A modify draft without a positive article id could not point at an article, so it is offered
    // as a new one.
    if (d.mode == Draft::Mode::Modify && d.articleId <= 0) d.mode = Draft::Mode::Add;
    d.group = st.value(3).toString();
    d.title = st.value(4).toString();
    d.isFormat = st.int64(5) != 0;
    d.body = st.value(6).toByteArray();
    d.savedAt = QDateTime::fromMSecsSinceEpoch(st.int64(7), Qt::UTC);
    return d;
}

void dropDraft(Connection& c) {
    sqlite3* db = c.handle();
    if (detail::tableExists(db, kDraftName))
        detail::exec(db, QStringLiteral("DELETE FROM %1").arg(kDraft));
}

bool moveDraftToBin(Connection& c) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    const std::optional<Draft> d = loadDraft(c);
    if (!d) return false;
    putDraftInBin(c, *d);
    // The draft is dropped only after putInBin has returned, so a throw from the bin never loses
    // it.
    dropDraft(c);
    sp.release();
    return true;
}

void adoptRecoveryText(Connection& c, const QByteArray& rtf) {
    sqlite3* db = c.handle();
    detail::Savepoint sp(db);
    Draft d;
    d.isFormat = true;  // the text was kept as RTF: its formatting stays
    d.body = rtf;
    // An existing draft wins: the recovery text then goes to the bin instead of replacing the
    // draft.
    if (loadDraft(c))
        putDraftInBin(c, d);
    else
        saveDraft(c, d);
    sp.release();
}

bool adoptRecoveryText(Connection& c) {
    sqlite3* db = c.handle();
    // Checked before the savepoint opens, so a library without the old table is not written to at
    // all.
    if (!detail::tableExists(db, kRecoveryName)) return false;
    detail::Savepoint sp(db);
    const std::optional<QByteArray> rtf = recoveryText(db);
    if (rtf) adoptRecoveryText(c, *rtf);
    // The table is dropped even when it held no rows, so the next start does not look at it again.
    detail::exec(db, QStringLiteral("DROP TABLE %1").arg(kRecovery));
    sp.release();
    return rtf.has_value();
}

}  // namespace store
