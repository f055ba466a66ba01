// Commands on single articles: add, modify, delete, move, recategorise and
// rename. Each runs in one transaction; on failure the tables are as before
// and the main record set is reopened so the title list still matches it.
#include "store/Articles.h"

#include <QHash>
#include <QSet>
#include <functional>

#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/RecycleBin.h"
#include "store/SqlText.h"
#include "store/Versions.h"

namespace store {

namespace {

// The record set positioned on the article: the main one when it lists it
// (so its row changes with the table and the list needs no new query),
// otherwise the auxiliary one on that single row. Refuses ids that name no
// article: editing there would start a new row instead of changing one.
RecordSet& positionOn(ArticleStore& s, const ArticleRef& a) {
    if (a.id < 0 || workbookPosition(a.table) < 0) throw StoreError("no such article");
    RecordSet& main = s.ADOQuery1();
    if (main.isActive() && main.tableName().compare(a.table, Qt::CaseInsensitive) == 0) {
        // Usually the list has just been positioned on it: no search needed.
        if (!main.eof() && main.recNo() >= 0 && !main.isNull(store::kFieldId) &&
            main.value(store::kFieldId).toLongLong() == a.id)
            return main;
        if (main.locate(store::kFieldId, QVariant(a.id))) return main;
    }
    RecordSet& q = s.ADOQuery2();
    q.close();
    q.setSql(QStringLiteral("select * from ") + a.table + QStringLiteral(" where id=:id"));
    q.setParam(QStringLiteral("id"), QVariant(a.id));
    q.open();
    if (q.eof()) throw StoreError("no such article");
    return q;
}

// Runs body in one transaction. On failure the transaction is rolled back and
// the main record set reopened with its unchanged text, so its rows are those
// of the unchanged tables again; then the error goes on to the caller.
void guarded(ArticleStore& s, const std::function<void()>& body) {
    try {
        Transaction t(s.connection());
        body();
        t.commit();
    } catch (const StoreError&) {
        try {
            s.reopenMain();
        } catch (const StoreError&) {
            // The caller reports the original error.
        }
        throw;
    }
}

// Reopens the main record set after a committed change.
void reopenAfterCommit(ArticleStore& s) {
    try {
        s.reopenMain();
    } catch (const StoreError& e) {
        throw ListReopenError(e.message(), e.code(), e.engineCode());
    }
}

// The workbook table the main record set reads, empty when none.
QString mainTable(ArticleStore& s) {
    RecordSet& q = s.ADOQuery1();
    if (workbookPosition(q.tableName()) >= 0) return q.tableName();
    sqltext::SimpleSelect ss;
    if (sqltext::parseSimpleSelect(sqltext::tokenize(q.sql()), &ss) &&
        workbookPosition(ss.table) >= 0)
        return ss.table;
    return QString();
}

void setContent(RecordSet& q, bool isFormat, const QByteArray& body) {
    if (isFormat)
        q.writeBlob(store::kFieldContent, body);
    else
        q.setValue(store::kFieldContent, QString::fromUtf8(body));
}

}  // namespace

QString mainListTable(ArticleStore& s) {
    return mainTable(s);
}

std::vector<TitleRow> mainTitleRows(ArticleStore& s) {
    std::vector<TitleRow> rows;
    RecordSet& q = s.ADOQuery1();
    if (!q.isActive()) return rows;
    rows.reserve(size_t(q.recordCount()));
    QStringList fields{store::kFieldId};
    const bool hasSeqNo = q.hasField(store::kFieldSeqNo);
    if (hasSeqNo) fields << store::kFieldSeqNo;
    q.forEachRow(fields, [&](const QVariant* v) {
        TitleRow r;
        r.id = v[0].isValid() && !v[0].isNull() ? v[0].toLongLong() : -1;
        bool ok = false;
        const int seqNo = hasSeqNo ? v[1].toInt(&ok) : 0;
        if (ok && v[1].isValid() && !v[1].isNull()) r.seqNo = seqNo;
        rows.push_back(std::move(r));
    });
    q.first();
    return rows;
}

QStringList mainCategories(ArticleStore& s) {
    QStringList categories;
    RecordSet& q = s.ADOQuery1();
    if (!q.isActive()) return categories;
    // Most rows repeat a category met before: recognised by its text alone.
    QSet<QString> met;
    q.forEachRow({store::kFieldGroup}, [&](const QVariant* v) {
        const QString g = textOf(*v);
        if (met.contains(g)) return;
        met.insert(g);
        categories << g;
    });
    return categories;
}

QString mainTitleAt(ArticleStore& s, int row, const ArticleRef& a) {
    RecordSet& q = s.ADOQuery1();
    const QVariant listed = q.loadedValue(row, store::kFieldId);
    if (listed.isValid() && !listed.isNull() && listed.toLongLong() == a.id &&
        mainTable(s).compare(a.table, Qt::CaseInsensitive) == 0)
        return textOf(q.loadedValue(row, store::kFieldTheme));
    // Drawing asks for it: a failing read shows no title rather than an error.
    try {
        if (a.id < 0 || workbookPosition(a.table) < 0 || !s.connection().isOpen()) return QString();
        detail::Stmt st(
            s.connection().handle(),
            QStringLiteral("SELECT theme FROM %1 WHERE id=?").arg(sqltext::bracket(a.table)));
        st.bind(1, QVariant(a.id));
        return st.step() ? textOf(st.value(0)) : QString();
    } catch (const std::exception&) {
        return QString();
    }
}

ArticleRef mainArticleAt(ArticleStore& s, int row) {
    RecordSet& q = s.ADOQuery1();
    ArticleRef r{mainTable(s), -1};
    if (r.table.isEmpty() || !q.isActive() || row < 0 || row >= q.recordCount()) return r;
    s.moveMainTo(row);
    if (q.eof() || q.isNull(store::kFieldId)) return r;
    r.id = q.value(store::kFieldId).toLongLong();
    return r;
}

qint64 addArticle(ArticleStore& s, const QString& group, const QString& theme, bool isFormat,
                  const QByteArray& body) {
    qint64 id = -1;
    guarded(s, [&] {
        const QString table = s.currentTable();
        s.RenumberSeqNo(table, true, false);
        const int n = s.countRows(table);
        RecordSet& q = s.ADOQuery2();
        q.close();
        q.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"));
        q.open();
        q.append();
        q.setValue(store::kFieldGroup, storedCategory(group));
        q.setValue(store::kFieldTheme, theme);
        q.setValue(store::kFieldIsFormat, isFormat);
        setContent(q, isFormat, body);
        q.setValue(QStringLiteral("seqno"), n + 1);
        q.post();
        id = q.rowId();
        q.close();
    });
    return id;
}

void modifyArticle(ArticleStore& s, const ArticleRef& a, const QString& group, const QString& theme,
                   bool isFormat, const QByteArray& body) {
    guarded(s, [&] {
        RecordSet& q = positionOn(s, a);
        keepReplacedVersion(s.connection(), q, {storedCategory(group), theme, isFormat, body},
                            QDateTime::currentDateTimeUtc());
        q.edit();
        q.setValue(store::kFieldGroup, storedCategory(group));
        q.setValue(store::kFieldTheme, theme);
        q.setValue(store::kFieldIsFormat, isFormat);
        setContent(q, isFormat, body);
        q.post();
    });
}

void deleteArticle(ArticleStore& s, const ArticleRef& a) {
    guarded(s, [&] {
        RecordSet& q = positionOn(s, a);
        // The article goes into the recycle bin, in the same transaction.
        copyToBin(s.connection(), a.table, a.id);
        // Deleting through the main record set drops its row as well: the
        // list needs no new query. The others keep their numbers (the gap
        // changes no order), so a delete stays quick in a large workbook and
        // the article goes back to its number when restored.
        q.deleteRow();
    });
}

void moveArticle(ArticleStore& s, const ArticleRef& a, const QString& targetTable) {
    if (workbookPosition(targetTable) < 0) throw StoreError("unknown workbook");
    guarded(s, [&] {
        const RecordSet& src = positionOn(s, a);
        const qint64 srcRow = src.rowId();
        const bool isFormat = src.asBoolean(store::kFieldIsFormat);
        const QVariant group = src.value(store::kFieldGroup);
        const QVariant theme = src.value(store::kFieldTheme);
        const QVariant flag = src.value(store::kFieldIsFormat);
        const QVariant content = isFormat ? QVariant(src.readBlob(store::kFieldContent))
                                          : src.value(store::kFieldContent);
        RecordSet& dst = s.ADOQuery2();
        dst.close();
        dst.setSql(QStringLiteral("select * from ") + targetTable + QStringLiteral(" where 1=0"));
        dst.open();
        dst.first();
        dst.append();
        dst.setValue(store::kFieldGroup, group);
        dst.setValue(store::kFieldTheme, theme);
        dst.setValue(store::kFieldIsFormat, flag);
        if (isFormat)
            dst.writeBlob(store::kFieldContent, content.toByteArray());
        else
            dst.setValue(store::kFieldContent, content);
        dst.setValue(QStringLiteral("seqno"), kSeqNoLast);
        dst.post();
        carryArticleHistory(s.connection(), a.table, srcRow, targetTable, dst.rowId());
        dst.close();
        // The copy may have taken the record set the article was found on.
        positionOn(s, a).deleteRow();
        s.RenumberSeqNo(a.table, true);
        s.RenumberSeqNo(targetTable, true);
    });
    reopenAfterCommit(s);
}

void changeCategoryAndTitle(ArticleStore& s, const ArticleRef& a, const QString& group,
                            const QString& theme) {
    guarded(s, [&] {
        RecordSet& q = positionOn(s, a);
        q.edit();
        q.setValue(store::kFieldGroup, storedCategory(group));
        q.setValue(store::kFieldTheme, theme);
        q.post();
    });
}

void renameTitle(ArticleStore& s, const ArticleRef& a, const QString& theme) {
    guarded(s, [&] {
        RecordSet& q = positionOn(s, a);
        q.edit();
        q.setValue(store::kFieldTheme, theme);
        q.post();
    });
}

std::optional<ArticleText> readArticle(Connection& c, const ArticleRef& a) {
    if (workbookPosition(a.table) < 0) throw StoreError("unknown workbook");
    sqlite3* db = c.handle();
    if (!detail::tableExists(db, a.table)) throw StoreError("no such workbook table");
    const QString sql =
        detail::hasBody(db, a.table)
            ? QStringLiteral(
                  "SELECT t.[group], t.theme, t.isformat, b.content FROM %1 t "
                  "LEFT JOIN %2 b ON b.rid=t.rowid WHERE t.id=?")
                  .arg(sqltext::bracket(a.table), sqltext::bracket(detail::bodyTable(a.table)))
            : QStringLiteral("SELECT [group], theme, isformat, content FROM %1 WHERE id=?")
                  .arg(sqltext::bracket(a.table));
    detail::Stmt st(db, sql);
    st.bind(1, QVariant(qlonglong(a.id)));
    if (!st.step()) return std::nullopt;
    ArticleText r;
    r.id = a.id;
    r.category = textOf(st.value(0));
    r.title = textOf(st.value(1));
    r.isFormat = flagOf(st.value(2));
    const QVariant body = st.value(3);
    if (!body.isNull())
        r.body =
            body.typeId() == QMetaType::QByteArray ? body.toByteArray() : body.toString().toUtf8();
    return r;
}

}  // namespace store
