/*
 * Copies the articles of one workbook table, read over another connection, into a workbook table
 * of the target store, all in one transaction on the target's connection. Source rows are read in
 * order number and appended at the end; with skipExisting, titles already in the target are passed
 * over. Afterwards the stored categories are repaired and the target renumbered before the commit.
 */
#include "store/Append.h"

#include <QSet>

#include "store/Categories.h"
#include "store/Fields.h"

namespace store {

AppendResult appendArticles(Connection& source, const QString& sourceTable, ArticleStore& target,
                            const QString& targetTable, bool skipExisting,
                            const AppendProgress& progress) {
    if (workbookPosition(sourceTable) < 0 || workbookPosition(targetTable) < 0)
        throw StoreError("not a workbook table");
    if (!source.tableExists(sourceTable))
        throw StoreError(QStringLiteral("no such table: %1").arg(sourceTable).toStdString());
    AppendResult r;
    Connection& tc = target.connection();
    Transaction tx(tc);
    QSet<QString> titles;
    // The set starts with the target's titles and gains each appended title (see below), so a
    // title repeated in the source is also appended only once.
    if (skipExisting) {
        RecordSet t(tc);
        t.setSql(QStringLiteral("select theme from ") + targetTable);
        t.open();
        for (; !t.eof(); t.next()) titles.insert(t.asString(store::kFieldTheme));
    }
    RecordSet src(source);
    src.setSql(QStringLiteral("select * from ") + sourceTable +
               QStringLiteral(" ORDER  By [seqno]"));
    src.open();
    // Progress counts skipped rows too, so done reaches total at the end.
    const int total = src.recordCount();
    RecordSet dst(tc);
    // The condition matches no row: the record set is opened only to append.
    dst.setSql(QStringLiteral("select * from ") + targetTable + QStringLiteral(" where 1=2"));
    dst.open();
    int done = 0;
    for (src.first(); !src.eof(); src.next()) {
        const QString theme = src.asString(store::kFieldTheme);
        if (skipExisting && titles.contains(theme)) {
            ++r.skipped;
        } else {
            dst.append();
            dst.setValue(store::kFieldGroup, src.value(store::kFieldGroup));
            dst.setValue(store::kFieldTheme, src.value(store::kFieldTheme));
            const bool rtf = src.asBoolean(store::kFieldIsFormat);
            dst.setValue(store::kFieldIsFormat, rtf);
            // Null content stays unset; formatted content goes as a blob, plain content as text.
            if (!src.isNull(store::kFieldContent)) {
                if (rtf)
                    dst.writeBlob(store::kFieldContent, src.readBlob(store::kFieldContent));
                else
                    dst.setValue(store::kFieldContent, src.asString(store::kFieldContent));
            }
            // Every appended row gets this number; the ordered renumbering below sorts equal
            // numbers in stored order, so the rows land after the existing ones, in source order.
            dst.setValue(store::kFieldSeqNo, kSeqNoLast);
            dst.post();
            titles.insert(theme);
            ++r.appended;
        }
        ++done;
        if (progress) progress(done, total);
    }
    dst.close();
    src.close();
    repairStoredCategories(tc, targetTable);
    target.RenumberSeqNo(targetTable, true);
    tx.commit();
    return r;
}

}  // namespace store
