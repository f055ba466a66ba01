// The engine's statements for the store: prepared statements, savepoints,
// article tables and their body tables, and the statements of the program's
// SQL dialect that need more than one engine statement.
#include <QDir>
#include <atomic>

#include "store/Engine.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/FullText.h"
#include "store/SqlText.h"

namespace store {

using namespace sqltext;

namespace detail {

// Turns the handle's latest error into a StoreError: the extended result code picks the ErrorCode
// through fromEngine, and the engine's message is appended to the caller's description of the
// step. A null handle has no error state to read, so it gives a plain error of code Other.
void fail(sqlite3* db, const QString& what) {
    if (!db) throw StoreError(what + QStringLiteral(": no database"));
    const int rc = sqlite3_extended_errcode(db);
    throw StoreError::fromEngine(
        rc, what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

// Prepares only the first statement of the text, since no tail pointer is asked for. On failure
// st_ is set back to null so the destructor finalizes nothing, and fail reads the error straight
// from the handle.
Stmt::Stmt(sqlite3* db, const QString& sql) : db_(db), sql_(sql) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st_, nullptr) != SQLITE_OK) {
        st_ = nullptr;
        fail(db, QStringLiteral("preparing \"%1\"").arg(sql));
    }
}

Stmt::~Stmt() {
    if (st_) sqlite3_finalize(st_);
}

// The source is left with a null statement so that only one owner finalizes it.
Stmt::Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_), sql_(std::move(o.sql_)) {
    o.st_ = nullptr;
}

// Finalizes the statement held before taking over the other one; the self-check keeps the incoming
// statement from being finalized.
Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        if (st_) sqlite3_finalize(st_);
        db_ = o.db_;
        st_ = o.st_;
        sql_ = std::move(o.sql_);
        o.st_ = nullptr;
    }
    return *this;
}

// A null or invalid QVariant binds SQL NULL, bools bind 0 or 1, every integer type widens to 64
// bits, bytes bind as a blob and all other types go through toString as UTF-8 text.
// SQLITE_TRANSIENT makes the engine copy the buffer, which is needed because b and s are destroyed
// at the end of their case.
void Stmt::bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st_, index);
    } else {
        switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(st_, index, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::Long:
                rc = sqlite3_bind_int64(st_, index, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(st_, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(st_, index, b.constData(), sqlite3_uint64(b.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text64(st_, index, s.constData(), sqlite3_uint64(s.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        }
    }
    if (rc != SQLITE_OK) fail(db_, QStringLiteral("binding a value"));
}

// Walks the statement's own parameters, not the list: each one must find a value, while list
// entries that match no parameter are ignored. The first character (the ':') is skipped before the
// case-insensitive match, so ":Theme" in the SQL takes the entry "theme"; with duplicate entries
// the first one wins.
void Stmt::bindParams(const Params& params) {
    const int n = sqlite3_bind_parameter_count(st_);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st_, i);
        // A nameless parameter is a bare "?", which a list of named values cannot address.
        if (!raw) throw StoreError("positional parameters are not supported");
        const QString name = QString::fromUtf8(raw + 1);
        bool found = false;
        for (const auto& p : params) {
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                bind(i, p.second);
                found = true;
                break;
            }
        }
        if (!found)
            throw StoreError(QStringLiteral("parameter :%1 has no value").arg(name).toStdString());
    }
}

// On an error the statement is reset before fail is called, so a later step starts over.
bool Stmt::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(st_);
    fail(db_, QStringLiteral("running \"%1\"").arg(sql_));
}

// Also clears the bindings, so a reused statement binds NULL for any parameter that is not bound
// again.
void Stmt::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// Follows the storage class of the value in the current row, not the declared type: integers come
// out as qlonglong and NULL as an invalid QVariant. Text is read with its byte count, so embedded
// zero bytes are kept.
QVariant Stmt::value(int col) const {
    switch (sqlite3_column_type(st_, col)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(st_, col)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st_, col));
        case SQLITE_TEXT:
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, col)),
                                  sqlite3_column_bytes(st_, col)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, col)),
                                       sqlite3_column_bytes(st_, col)));
        default:
            return QVariant();
    }
}

// sqlite3_exec runs the statements of the text in order and stops at the first failure; the
// earlier ones stay applied unless a surrounding savepoint rolls them back. The error text has to
// be released with sqlite3_free.
void exec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw StoreError::fromEngine(sqlite3_extended_errcode(db),
                                     QStringLiteral("running \"%1\": %2").arg(sql, msg));
    }
}

// Unlike exec, prepares the text one statement at a time so that each one can bind from the same
// Params list. Because bindParams demands a value for every parameter, the list has to cover the
// parameters of all the statements.
void runPlain(sqlite3* db, const QString& sql, const Params& params) {
    const QByteArray utf8 = sql.toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, p, int(end - p), &raw, &tail) != SQLITE_OK)
            fail(db, QStringLiteral("preparing \"%1\"").arg(sql));
        // A null statement means only whitespace or comments are left, for example after a
        // trailing ";".
        if (!raw) break;
        // Handing the raw statement to Stmt finalizes it even when binding or a step throws.
        Stmt st(db, raw, sql);
        st.bindParams(params);
        // Result rows are discarded; stepping to the end is what carries the statement out.
        while (st.step()) {
        }
        p = tail;
    }
}

// One counter for the whole process gives every savepoint a distinct name, so nested ones on a
// handle come out as sp1, sp2, and so on.
static std::atomic<int> savepointCounter{0};

Savepoint::Savepoint(sqlite3* db) : db_(db), name_(QStringLiteral("sp%1").arg(++savepointCounter)) {
    exec(db_, QStringLiteral("SAVEPOINT ") + name_);
}

// Autocommit means no transaction is open any more (an outer rollback already undid this one), so
// there is nothing to roll back to. ROLLBACK TO alone would leave the savepoint open, so RELEASE
// follows it. Errors are ignored because this can run while an exception unwinds.
Savepoint::~Savepoint() {
    if (done_ || sqlite3_get_autocommit(db_)) return;
    sqlite3_exec(db_, ("ROLLBACK TO " + name_ + "; RELEASE " + name_).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
}

// done_ is set only after RELEASE succeeds; when RELEASE throws, the destructor still rolls back.
void Savepoint::release() {
    exec(db_, QStringLiteral("RELEASE ") + name_);
    done_ = true;
}

// For example, "notes" gives "notes$body".
QString bodyTable(const QString& table) {
    return table + QStringLiteral("$body");
}

bool tableExists(sqlite3* db, const QString& table) {
    Stmt st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND "
                               "name=:n COLLATE NOCASE"));
    st.bindParams({{QStringLiteral("n"), table}});
    return st.step();
}

bool hasBody(sqlite3* db, const QString& table) {
    return tableExists(db, bodyTable(table));
}

// table_info returns one row per physical column with the name in column 1. An unknown table
// returns no rows, which is reported as an error instead of an empty list.
QStringList tableColumns(sqlite3* db, const QString& table) {
    QStringList cols;
    Stmt st(db, QStringLiteral("PRAGMA table_info(") + bracket(table) + u')');
    while (st.step()) cols << st.value(1).toString();
    if (cols.isEmpty())
        throw StoreError(QStringLiteral("no such table: %1").arg(table).toStdString());
    return cols;
}

bool isWideField(const QString& name) {
    return name.compare(store::kFieldContent, Qt::CaseInsensitive) == 0;
}

// The table must already exist with its narrow columns, because the indexes are chosen by reading
// them. The trigger removes an article's body (rid = old.rowid) whenever its row is deleted.
void createBodyFor(sqlite3* db, const QString& table) {
    const QString t = bracket(table);
    const QString b = bracket(bodyTable(table));
    exec(db, QStringLiteral("CREATE TABLE %1(rid INTEGER PRIMARY KEY, content TEXT COLLATE NOCASE)")
                 .arg(b));
    exec(db, QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE "
                            "rid=old.rowid; END")
                 .arg(bracket(table + QStringLiteral("$bodydel")), t, b));
    // Titles are sorted and order numbers ranged over all the time.
    for (const QString& c : tableColumns(db, table)) {
        // Each index is made only for a column the table actually has, so a table without theme or
        // SeqNo still gets its side table.
        if (c.compare(store::kFieldTheme, Qt::CaseInsensitive) == 0)
            exec(db, QStringLiteral("CREATE INDEX %1 ON %2(theme)")
                         .arg(bracket(table + QStringLiteral("$theme")), t));
        if (c.compare(store::kFieldSeqNo, Qt::CaseInsensitive) == 0)
            exec(db, QStringLiteral("CREATE INDEX %1 ON %2(SeqNo)")
                         .arg(bracket(table + QStringLiteral("$seqno")), t));
    }
    attachFullTextTable(db, table);
}

// "INSERT INTO T [(cols)] SELECT ..." where T or the source keeps bodies in a
// side table: copies row by row. Returns false when the statement is not of
// this form or needs nothing special.
static bool tryInsertSelect(sqlite3* db, const Tokens& t, const Params& params) {
    // Skips the verb; i lands on the token after it.
    int i = nextSignificant(t, 0);
    i = nextSignificant(t, i + 1);
    if (i < 0 || !t[i].is("into")) return false;
    const int tgt = nextSignificant(t, i + 1);
    if (tgt < 0 || !t[tgt].isName()) return false;
    const QString target = t[tgt].name();
    int k = nextSignificant(t, tgt + 1);
    QStringList cols;
    // Optional field list: only the name tokens between the parentheses are kept, so "(id, theme)"
    // gives {id, theme}.
    if (k >= 0 && t[k].isPunct(u'(')) {
        const int close = matchingParen(t, k);
        if (close < 0) return false;
        for (int j = k + 1; j < close; ++j)
            if (t[j].isName()) cols << t[j].name();
        k = nextSignificant(t, close + 1);
    }
    if (k < 0 || !t[k].is("select")) return false;
    // sel is the SELECT and every token after it, kept as written.
    Tokens sel = t.mid(k);
    SimpleSelect ss;
    // Only a select from one existing table counts as simple; only then can that table's side
    // table be joined.
    const bool simple = parseSimpleSelect(sel, &ss) && tableExists(db, ss.table);
    if (cols.isEmpty()) {
        // Without a field list the selected fields are matched by name.
        if (!simple || ss.columns.contains(QStringLiteral("*"))) return false;
        cols = ss.columns;
    }
    if (!tableExists(db, target)) return false;
    const bool tgtBody = hasBody(db, target);
    const bool srcBody = simple && hasBody(db, ss.table);
    QStringList bracketed;
    for (const QString& c : cols) bracketed << bracket(c);
    // Neither table has a side table: a single INSERT ... SELECT with the field list filled in
    // does the job.
    if (!tgtBody && !srcBody) {
        runPlain(db,
                 QStringLiteral("INSERT INTO %1(%2) ").arg(bracket(target), bracketed.join(u',')) +
                     join(sel),
                 params);
        return true;
    }
    // A source's bodies live in its side table, so when content is named, a LEFT JOIN on rid =
    // rowid goes right after the source table's token; LEFT keeps articles that have no body row,
    // which get NULL content. "*" would also pull in the joined columns, so it is refused.
    if (srcBody) {
        if (ss.columns.contains(QStringLiteral("*")))
            throw StoreError("INSERT ... SELECT * from an article table needs a field list");
        bool usesContent = false;
        for (const Token& tok : sel)
            if (tok.isName() && isWideField(tok.name())) usesContent = true;
        if (usesContent)
            sel.insert(
                ss.tableToken + 1,
                Token{Token::Word, QStringLiteral(" LEFT JOIN %1 ON %1.rid=%2.rowid")
                                       .arg(bracket(bodyTable(ss.table)), bracket(ss.table))});
    }
    // The target's content goes to its side table, so it stays out of the main insert and is
    // remembered by position: {id, content, theme} gives narrow {[id], [theme]} and wideIx 1.
    int wideIx = -1;
    QStringList narrow;
    for (int j = 0; j < cols.size(); ++j) {
        if (tgtBody && isWideField(cols[j]))
            wideIx = j;
        else
            narrow << bracket(cols[j]);
    }
    QStringList marks;
    for (int j = 0; j < narrow.size(); ++j) marks << QStringLiteral("?");
    // Makes the row-by-row copy all or nothing: a throw before release() rolls back every row
    // inserted so far.
    Savepoint sp(db);
    Stmt select(db, join(sel));
    select.bindParams(params);
    // Checked after preparing, which is when the column count is known; a mismatch would put
    // values under the wrong fields.
    if (select.columnCount() != cols.size())
        throw StoreError("INSERT ... SELECT: the field counts differ");
    // DEFAULT VALUES applies when only content is copied, so each row still gets a rowid for its
    // body to hang on.
    Stmt ins(db, narrow.isEmpty()
                     ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(bracket(target))
                     : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                           .arg(bracket(target), narrow.join(u','), marks.join(u',')));
    Stmt body;
    if (wideIx >= 0)
        body = Stmt(db, QStringLiteral("INSERT INTO %1(rid,content) VALUES(?,?)")
                            .arg(bracket(bodyTable(target))));
    // Reading and writing the same table: collect the rows first.
    const bool sameTable = simple && ss.table.compare(target, Qt::CaseInsensitive) == 0;
    QList<QList<QVariant>> rows;
    auto insertRow = [&](const QList<QVariant>& values) {
        int p = 1;
        for (int j = 0; j < values.size(); ++j)
            if (j != wideIx) ins.bind(p++, values[j]);
        ins.step();
        ins.reset();
        if (wideIx >= 0) {
            // The rowid ins has just given the main row is the body's rid, so it must be read
            // before any other insert on the handle.
            body.bind(1, QVariant(qlonglong(sqlite3_last_insert_rowid(db))));
            body.bind(2, values[wideIx]);
            body.step();
            body.reset();
        }
    };
    while (select.step()) {
        QList<QVariant> values;
        for (int j = 0; j < cols.size(); ++j) values << select.value(j);
        if (sameTable)
            rows << values;
        else
            insertRow(values);
    }
    // Resetting the select ends its read before the buffered rows are inserted.
    select.reset();
    // rows is empty unless source and target are the same table.
    for (const auto& r : rows) insertRow(r);
    sp.release();
    return true;
}

// "SELECT * INTO T FROM S [WHERE ...]": T gets the fields of S (declared
// types, collations, the id key) and the selected rows.
static bool trySelectInto(sqlite3* db, const Tokens& t, const Params& params) {
    // Only "SELECT * INTO target FROM source ..." is taken; any other SELECT returns false and
    // runs as written.
    int i = nextSignificant(t, 0);
    const int star = nextSignificant(t, i + 1);
    if (star < 0 || !t[star].isPunct(u'*')) return false;
    const int into = nextSignificant(t, star + 1);
    if (into < 0 || !t[into].is("into")) return false;
    const int tgt = nextSignificant(t, into + 1);
    const int from = tgt < 0 ? -1 : nextSignificant(t, tgt + 1);
    const int src = from < 0 ? -1 : nextSignificant(t, from + 1);
    if (tgt < 0 || !t[tgt].isName() || from < 0 || !t[from].is("from") || src < 0 ||
        !t[src].isName())
        return false;
    const QString target = t[tgt].name();
    const QString source = t[src].name();
    // The source's stored CREATE TABLE text is reused, so declared types, collations and keys
    // carry over; only the name token is replaced.
    Stmt q(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=:n "
                              "COLLATE NOCASE"));
    q.bindParams({{QStringLiteral("n"), source}});
    if (!q.step()) throw StoreError(QStringLiteral("no such table: %1").arg(source).toStdString());
    Tokens create = tokenize(q.value(0).toString());
    q.reset();
    // Moves to the token after TABLE, past IF NOT EXISTS when present: that token is the table
    // name, e.g. "[a]" in "CREATE TABLE [a](...)".
    int n = nextSignificant(create, 0);
    while (n >= 0 && !create[n].is("table")) n = nextSignificant(create, n + 1);
    n = nextSignificant(create, n + 1);
    if (n >= 0 && create[n].is("if")) {
        n = nextSignificant(create, n + 1);  // not
        n = nextSignificant(create, n + 1);  // exists
        n = nextSignificant(create, n + 1);
    }
    if (n < 0) throw StoreError("cannot read the structure of the source table");
    create[n] = Token{Token::Quoted, bracket(target)};

    Savepoint sp(db);
    exec(db, join(create));
    // The target gets its own side table, trigger and indexes when the source has them.
    if (hasBody(db, source)) createBodyFor(db, target);
    // Rows: nothing to copy for the usual "where 1=2".
    const Tokens rest = t.mid(src + 1);
    QStringList sig;
    for (const Token& tok : rest)
        if (tok.significant() && !tok.isPunct(u';')) sig << tok.text.toLower();
    // Compared as lowercase significant tokens with semicolons dropped, so "WHERE 1 = 2;" also
    // copies nothing.
    if (sig != QStringList{QStringLiteral("where"), QStringLiteral("1"), QStringLiteral("="),
                           QStringLiteral("2")}) {
        // The physical columns plus content when the source has a side table, so the copy goes
        // through tryInsertSelect's body handling; runPlain is the fallback when it declines.
        QStringList fields = tableColumns(db, source);
        if (hasBody(db, source)) fields << store::kFieldContent;
        QStringList b;
        for (const QString& f : fields) b << bracket(f);
        const QString copy = QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3")
                                 .arg(bracket(target), b.join(u','), bracket(source)) +
                             join(rest);
        const Tokens ct = tokenize(copy);
        if (!tryInsertSelect(db, ct, params)) runPlain(db, copy, params);
    }
    sp.release();
    return true;
}

void runStatement(sqlite3* db, const QString& sql, const Params& params) {
    // The text is rewritten to SQLite's dialect first; both special forms look at the rewritten
    // tokens and return false when the statement is not theirs, and anything else runs as plain
    // text.
    const Tokens t = toSqlite(tokenize(sql));
    const int f = nextSignificant(t, 0);
    if (f >= 0 && t[f].is("select") && trySelectInto(db, t, params)) return;
    if (f >= 0 && t[f].is("insert") && tryInsertSelect(db, t, params)) return;
    runPlain(db, join(t), params);
}

}  // namespace detail

}  // namespace store
