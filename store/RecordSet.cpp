// Record sets: the rows of one query, addressed by position.
//
// A query on one table ("select <fields or *> from T [where ...] [order by
// ...]") keeps, per row, its rowid and the narrow fields in a compact record
// (RowStore); the body (`content`) is read only for the row that asks for it. Changes are
// written back by rowid. Any other query is read whole and is read-only.

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "store/Engine.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/RowStore.h"
#include "store/SqlText.h"

namespace store {

using namespace detail;
using namespace sqltext;

namespace {

// Null and invalid values match only each other. Two byte arrays compare byte by byte. If either
// side is text or bytes, both are compared as strings. Otherwise a double on either side makes the
// comparison numeric as double, and anything else compares as 64-bit integers.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool na = !a.isValid() || a.isNull();
    const bool nb = !b.isValid() || b.isNull();
    if (na || nb) return na && nb;
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString ||
        a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toString() == b.toString();
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a.toLongLong() == b.toLongLong();
}

}  // namespace

// Per-set state: the cached rows, the edit buffer, and a lazily prepared statement with a one-row
// cache for the single field left out of the cached records.
struct RecordSet::Impl {
    explicit Impl(Connection& c) : conn(c) {}

    Connection& conn;
    QString sql;
    Params params;
    bool active = false;

    // Only a set opened by openTable is writable, and then `table` is the one it writes back to by
    // rowid. `split` means the table's body lives in a separate body table keyed by `rid`.
    bool writable = false;
    QString table;
    bool split = false;
    QStringList fields;   // as presented
    // Stays empty for a materialized set, so fieldIndex then matches presented names only.
    QStringList columns;  // the table's field behind each one
    int wide = -1;        // field read on demand
    // Example: fields {id, title, content, kind} with content wide gives slot {0, 1, -1, 2}. The
    // narrow values are packed in field order, skipping the wide one.
    QList<int> slot;      // field -> value index in a record, -1 for the wide one

    RowStore rows;
    // Ranges from 0 to count(); count() itself is the end position, where eof() is true.
    int pos = 0;

    enum Mode { Browse, Editing, Inserting } mode = Browse;
    // Both are sized to `fields` by edit() or append(). Only entries flagged in `dirty` are
    // written by post().
    QList<QVariant> buf;
    QList<bool> dirty;

    Stmt fetch;
    // -1 means nothing cached. It is reset by close, post and deleteRow, because the body of the
    // cached row may have changed.
    qint64 cachedRowid = -1;
    QVariant cachedWide;

    sqlite3* db() { return conn.handle(); }
    int count() const { return rows.count(); }
    bool atRow() const { return active && pos >= 0 && pos < count(); }

    qint64 rowidAt(int r) const { return rows.rowid(r); }

    // The presented name (which may differ in case from the column) wins over the underlying
    // column name. It throws instead of returning -1, so callers never index with an unknown
    // field.
    int fieldIndex(const QString& name) const {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        if (!columns.isEmpty())
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        throw StoreError(QStringLiteral("no field named %1").arg(name).toStdString());
    }

    // Reads the wide value of one row at a time and keeps only the last one. A split row with no
    // body row yields a null QVariant, because step() finds nothing. The statement is reset after
    // each use so it can be rebound for the next rowid.
    QVariant wideAt(int r) {
        const qint64 rowid = rowidAt(r);
        if (rowid == cachedRowid) return cachedWide;
        if (!fetch) {
            fetch = split ? Stmt(db(), QStringLiteral("SELECT content FROM %1 WHERE rid=?")
                                           .arg(bracket(bodyTable(table))))
                          : Stmt(db(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                           .arg(bracket(columns[wide]), bracket(table)));
        }
        fetch.bind(1, QVariant(qlonglong(rowid)));
        QVariant v;
        if (fetch.step()) v = fetch.value(0);
        fetch.reset();
        cachedRowid = rowid;
        cachedWide = v;
        return v;
    }

    QVariant valueAt(int r, int f) {
        if (f == wide) return wideAt(r);
        return rows.field(r, slot[f]);
    }

    void requireWritable() const {
        if (!active) throw StoreError("the record set is closed");
        if (!writable) throw StoreError("the record set cannot be changed");
    }

    // Column 0 is always the rowid, followed by the non-wide columns in field order. This order is
    // exactly the slot numbering, so openTable and the read-back in post() build records with the
    // same layout.
    QString narrowList() const {
        QStringList l{bracket(table) + QStringLiteral(".rowid")};
        for (int i = 0; i < fields.size(); ++i)
            if (i != wide) l << bracket(columns[i]);
        return l.join(u',');
    }

    void openTable(const Tokens& t, const SimpleSelect& ss, bool* handled);
    void openMaterialized(const QString& text);
    void post();
};

// Leaving *handled false makes open() fall back to a read-only materialized set. Returning early
// before any member is assigned leaves the Impl as open() cleared it.
void RecordSet::Impl::openTable(const Tokens& t, const SimpleSelect& ss, bool* handled) {
    *handled = false;
    const QStringList phys = tableColumns(db(), ss.table);
    const bool body = hasBody(db(), ss.table);
    QStringList logical = phys;
    // The body table's field counts as a column of the table, so "*" and a named content field
    // both resolve to it.
    if (body) logical << store::kFieldContent;
    QStringList f, c;
    for (const QString& col : ss.columns) {
        if (col == QLatin1String("*")) {
            f << logical;
            c << logical;
            continue;
        }
        int found = -1;
        // There is no break, so if two logical names differ only in case, the last one matches.
        for (int i = 0; i < logical.size(); ++i)
            if (logical[i].compare(col, Qt::CaseInsensitive) == 0) found = i;
        if (found < 0) return;  // not a plain field: let the engine judge it
        f << col;
        c << logical[found];
    }
    table = ss.table;
    split = body;
    fields = f;
    columns = c;
    wide = -1;
    slot.clear();
    // Only the first wide field is read on demand; any later wide field gets an ordinary slot.
    int next = 0;
    for (int i = 0; i < columns.size(); ++i) {
        if (wide < 0 && isWideField(columns[i])) {
            wide = i;
            slot << -1;
        } else {
            slot << next++;
        }
    }
    // A where or order-by clause naming a wide field needs the body table joined in. The LEFT JOIN
    // keeps rows that have no body row yet.
    bool usesBody = false;
    for (int i = ss.restToken; i < t.size(); ++i)
        if (t[i].isName() && isWideField(t[i].name())) usesBody = true;
    QString from = join(t, ss.tableToken, ss.tableToken + 1);
    if (split && usesBody)
        from += QStringLiteral(" LEFT JOIN %1 ON %1.rid=%2.rowid")
                    .arg(bracket(bodyTable(table)), bracket(table));
    // The original column list is replaced by the narrow list. The table token and everything
    // after it are kept as given.
    const QString text = QStringLiteral("SELECT ") + narrowList() + QStringLiteral(" FROM ") +
                         from + join(t, ss.restToken, t.size());
    Stmt st(db(), text);
    st.bindParams(params);
    while (st.step()) rows.append(rows.read(st.get(), 1, next, st.int64(0)));
    writable = true;
    *handled = true;
}

// Every result column becomes a narrow field with slot i = i. No rowid is kept, and the set is
// read-only.
void RecordSet::Impl::openMaterialized(const QString& text) {
    Stmt st(db(), text);
    st.bindParams(params);
    const int n = st.columnCount();
    fields.clear();
    columns.clear();
    slot.clear();
    for (int i = 0; i < n; ++i) {
        fields << QString::fromUtf8(sqlite3_column_name(st.get(), i));
        slot << i;
    }
    wide = -1;
    writable = false;
    while (st.step()) rows.append(rows.read(st.get(), 0, n, 0));
}

// The row write, the body write and the read-back all happen inside one savepoint. The savepoint
// is released only after the row reads back, so an exception leaves it unreleased.
void RecordSet::Impl::post() {
    if (mode == Browse) return;
    requireWritable();
    sqlite3* h = db();
    QStringList names;
    QList<QVariant> values;
    bool wideDirty = false;
    QVariant wideValue;
    for (int i = 0; i < fields.size(); ++i) {
        if (!dirty[i]) continue;
        // On a table without a separate body table, a wide field is an ordinary column and goes
        // into the INSERT or UPDATE.
        if (i == wide && split) {
            wideDirty = true;
            wideValue = buf[i];
        } else {
            names << bracket(columns[i]);
            values << buf[i];
        }
    }
    Savepoint sp(h);
    qint64 rowid;
    if (mode == Inserting) {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
        // If an append was posted with no field set, the row is still inserted, with the table's
        // defaults.
        Stmt ins(h, names.isEmpty()
                        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(bracket(table))
                        : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                              .arg(bracket(table), names.join(u','), marks.join(u',')));
        for (int i = 0; i < values.size(); ++i) ins.bind(i + 1, values[i]);
        ins.step();
        rowid = sqlite3_last_insert_rowid(h);
    } else {
        rowid = rowidAt(pos);
        if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names) sets << n + QStringLiteral("=?");
            Stmt upd(h, QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                            .arg(bracket(table), sets.join(u',')));
            for (int i = 0; i < values.size(); ++i) upd.bind(i + 1, values[i]);
            // The rowid parameter follows the SET values: with two changed fields it is parameter
            // 3.
            upd.bind(int(values.size()) + 1, QVariant(qlonglong(rowid)));
            upd.step();
        }
    }
    if (wideDirty) {
        // Creates the body row when the row has none, and replaces it otherwise.
        Stmt b(h, QStringLiteral("INSERT OR REPLACE INTO %1(rid,content) VALUES(?,?)")
                      .arg(bracket(bodyTable(table))));
        b.bind(1, QVariant(qlonglong(rowid)));
        b.bind(2, wideValue);
        b.step();
    }
    // The cache takes the row as the database now holds it, not the buffer, so values the engine
    // filled in or converted are seen. Column 0 is the rowid, hence columnCount() - 1 narrow
    // values.
    Stmt back(h,
              QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(narrowList(), bracket(table)));
    back.bind(1, QVariant(qlonglong(rowid)));
    if (!back.step()) throw StoreError("the changed row cannot be read back");
    const char* rec = rows.read(back.get(), 1, back.columnCount() - 1, rowid);
    back.reset();
    sp.release();
    // A new row goes to the end of the cached rows whatever the query's order, and becomes the
    // current row.
    if (mode == Inserting) {
        rows.append(rec);
        pos = count() - 1;
    } else {
        rows.replace(pos, rec);
    }
    mode = Browse;
    cachedRowid = -1;
    cachedWide = QVariant();
}

// ---------------------------------------------------------------- RecordSet

RecordSet::RecordSet(Connection& c) : d(std::make_unique<Impl>(c)) {
    c.attach(this);
}

RecordSet::~RecordSet() {
    close();
    d->conn.detach(this);
}

Connection& RecordSet::connection() {
    return d->conn;
}

// Keeps the SQL text and parameters, so open() can run them again.
void RecordSet::close() {
    d->active = false;
    d->mode = Impl::Browse;
    d->rows.clear();
    d->fetch = Stmt();
    d->cachedRowid = -1;
    d->cachedWide = QVariant();
    d->pos = 0;
}

bool RecordSet::isActive() const {
    return d->active;
}

// New text drops the parameters bound for the old text.
void RecordSet::setSql(const QString& sql) {
    d->sql = sql;
    d->params.clear();
}

void RecordSet::setSql(const QStringList& lines) {
    setSql(lines.join(u'\n'));
}

void RecordSet::clearSql() {
    setSql(QString());
}

QString RecordSet::sql() const {
    return d->sql;
}

// Names match case-insensitively; a repeated name replaces the earlier value instead of adding a
// second one.
void RecordSet::setParam(const QString& name, const QVariant& value) {
    for (auto& p : d->params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    d->params.append({name, value});
}

void RecordSet::clearParams() {
    d->params.clear();
}

void RecordSet::open() {
    close();
    sqlite3* db = d->conn.handle();
    const Tokens t = toSqlite(tokenize(d->sql));
    const int first = nextSignificant(t, 0);
    if (first < 0) throw StoreError("the record set has no SQL text");
    d->fields.clear();
    d->columns.clear();
    d->slot.clear();
    d->wide = -1;
    d->writable = false;
    if (!t[first].is("select") && !t[first].is("pragma") && !t[first].is("with")) {
        runStatement(db, d->sql, d->params);
    } else {
        SimpleSelect ss;
        bool handled = false;
        if (parseSimpleSelect(t, &ss) && tableExists(db, ss.table)) d->openTable(t, ss, &handled);
        if (!handled) d->openMaterialized(join(t));
    }
    d->active = true;
    d->pos = 0;
}

void RecordSet::execSql() {
    d->conn.open();
    runStatement(d->conn.handle(), d->sql, d->params);
}

// Each move posts a pending edit or insert first. If the post throws, the position is unchanged.
void RecordSet::first() {
    d->post();
    d->pos = 0;
}

void RecordSet::next() {
    d->post();
    if (d->pos < d->count()) ++d->pos;
}

bool RecordSet::eof() const {
    return !d->atRow();
}

void RecordSet::moveBy(int n) {
    d->post();
    // The position is clamped to 0..count(). Example: with pos 3 and 5 rows, moveBy(10) gives 5
    // (eof), and moveBy(-10) gives 0.
    d->pos = qBound(0, d->pos + n, d->count());
}

int RecordSet::recNo() const {
    return d->atRow() ? d->pos : -1;
}

int RecordSet::recordCount() const {
    return d->active ? d->count() : 0;
}

// Names are resolved once, before any row is read. The values array is reused for every row, so fn
// must copy what it keeps. A wide field costs one query per row.
void RecordSet::forEachRow(const QStringList& names,
                           const std::function<void(const QVariant* values)>& fn) {
    d->post();
    if (!d->active) return;
    std::vector<int> f;
    f.reserve(size_t(names.size()));
    for (const QString& n : names) f.push_back(d->fieldIndex(n));
    std::vector<QVariant> values(f.size());
    const int n = d->count();
    for (int r = 0; r < n; ++r) {
        for (size_t i = 0; i < f.size(); ++i) values[i] = d->valueAt(r, f[i]);
        fn(values.data());
    }
}

// Never reads a body. It returns null for a wide field, an unknown name or a row out of range, and
// matches presented names only.
QVariant RecordSet::loadedValue(int row, const QString& name) const {
    if (!d->active || row < 0 || row >= d->count()) return {};
    for (int i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].compare(name, Qt::CaseInsensitive) != 0) continue;
        if (i == d->wide || d->slot[i] < 0) return {};
        return d->rows.field(row, d->slot[i]);
    }
    return {};
}

bool RecordSet::hasField(const QString& name) const {
    try {
        d->fieldIndex(name);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

QStringList RecordSet::fieldNames() const {
    return d->fields;
}

QVariant RecordSet::value(const QString& name) const {
    const int f = d->fieldIndex(name);
    // A field changed in the pending edit or insert reads its new value; unchanged fields of a row
    // being inserted read null.
    if (d->mode != Impl::Browse && d->dirty[f]) return d->buf[f];
    if (d->mode == Impl::Inserting) return QVariant();
    if (!d->atRow()) throw StoreError("no current row");
    return d->valueAt(d->pos, f);
}

bool RecordSet::isNull(const QString& name) const {
    const QVariant v = value(name);
    return !v.isValid() || v.isNull();
}

QString textOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Text counts as true when it reads "true" in any case, or a nonzero number after trimming. So " 2
// " is true and "yes" is false.
bool flagOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        bool ok = false;
        const double x = s.toDouble(&ok);
        return ok && x != 0;
    }
    return v.toDouble() != 0;
}

QString RecordSet::asString(const QString& name) const {
    return textOf(value(name));
}

// Converts through double and truncates: "3.7" gives 3. Null or non-numeric values throw instead
// of giving 0.
int RecordSet::asInteger(const QString& name) const {
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull())
        throw StoreError(QStringLiteral("field %1 is null").arg(name).toStdString());
    bool ok = false;
    const double x = v.toDouble(&ok);
    if (!ok) throw StoreError(QStringLiteral("field %1 is not a number").arg(name).toStdString());
    return int(x);
}

bool RecordSet::asBoolean(const QString& name) const {
    return flagOf(value(name));
}

QByteArray RecordSet::readBlob(const QString& name) const {
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull()) return QByteArray();
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

// Any pending edit is posted first. The position moves only when the new row is posted.
void RecordSet::append() {
    d->requireWritable();
    d->post();
    d->mode = Impl::Inserting;
    d->buf = QList<QVariant>(d->fields.size());
    d->dirty = QList<bool>(d->fields.size(), false);
}

void RecordSet::edit() {
    d->requireWritable();
    // Calling it again while editing or inserting keeps the buffer already filled.
    if (d->mode != Impl::Browse) return;
    if (!d->atRow()) throw StoreError("no current row to edit");
    d->mode = Impl::Editing;
    d->buf = QList<QVariant>(d->fields.size());
    d->dirty = QList<bool>(d->fields.size(), false);
}

void RecordSet::setValue(const QString& name, const QVariant& value) {
    const int f = d->fieldIndex(name);
    // The first change to a browsed row starts the edit implicitly, and it throws at eof. During
    // append, changes fill the insert buffer.
    if (d->mode == Impl::Browse) edit();
    d->buf[f] = value;
    d->dirty[f] = true;
}

void RecordSet::setNull(const QString& name) {
    setValue(name, QVariant());
}

void RecordSet::writeBlob(const QString& name, const QByteArray& bytes) {
    setValue(name, QVariant(bytes));
}

void RecordSet::post() {
    d->post();
}

void RecordSet::cancel() {
    // Dropping to Browse is enough: buf is ignored there, and edit() or append() start a fresh
    // buffer.
    d->mode = Impl::Browse;
}

void RecordSet::deleteRow() {
    d->requireWritable();
    d->mode = Impl::Browse;
    if (!d->atRow()) throw StoreError("no current row to delete");
    Stmt del(d->db(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(bracket(d->table)));
    del.bind(1, QVariant(qlonglong(d->rowidAt(d->pos))));
    del.step();
    // After the erase, pos addresses the row that followed, or eof if the last row was deleted.
    d->rows.erase(d->pos);
    d->cachedRowid = -1;
    d->cachedWide = QVariant();
}

bool RecordSet::locate(const QString& field, const QVariant& value) {
    if (!d->active) throw StoreError("the record set is closed");
    const int f = d->fieldIndex(field);
    d->post();
    // The search always starts at the first row. When nothing matches, the position is left where
    // it was.
    for (int r = 0; r < d->count(); ++r) {
        if (sameValue(d->valueAt(r, f), value)) {
            d->pos = r;
            return true;
        }
    }
    return false;
}

qint64 RecordSet::rowId() const {
    // -1 for a read-only set, whose rows carry no rowid.
    if (!d->atRow() || !d->writable) return -1;
    return d->rowidAt(d->pos);
}

QString RecordSet::tableName() const {
    return d->writable ? d->table : QString();
}

bool RecordSet::shiftLoadedIntegers(const QString& field, qint64 lo, qint64 hi, qint64 delta,
                                    qint64 except) {
    d->post();
    const int f = d->fieldIndex(field);
    // Changes only the cached values, not the database. It returns false, changing nothing, for a
    // wide field, a read-only set, or a slot holding anything other than integers.
    if (!d->active || !d->writable || f == d->wide) return false;
    if (!d->rows.integersOnly(d->slot[f])) return false;
    d->rows.shiftIntegers(d->slot[f], lo, hi, delta, except);
    return true;
}

void RecordSet::sortLoadedRows(const QString& field, int movedFrom, int movedTo) {
    d->post();
    const int f = d->fieldIndex(field);
    // Unlike shiftLoadedIntegers it also works on a read-only set. The position always returns to
    // the first row.
    if (!d->active || f == d->wide) return;
    d->rows.sortByInteger(d->slot[f], movedFrom, movedTo);
    d->pos = 0;
}

}  // namespace store
