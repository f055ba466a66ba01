// Category lists and renaming (merging) of a category inside one workbook.

#include "store/Categories.h"

#include <QSet>

#include "store/ArticleStore.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/SqlText.h"

namespace store {

namespace {

const QString kAll = QStringLiteral("全部");
const QString kUncategorised = QStringLiteral("未分类");

}  // namespace

QString storedCategory(const QString& category) {
    return category == kAll ? kUncategorised : category;
}

void repairStoredCategories(Connection& c, const QString& table) {
    // Such rows are rare and this runs at every start: an index of just
    // those rows makes the search a lookup. Compared bytewise, which for a
    // name without Latin letters is the text collation's equality too.
    sqlite3* db = c.handle();
    const QString t = sqltext::bracket(table);
    const QString pseudo = QStringLiteral("[group]='") + kAll + QStringLiteral("' COLLATE BINARY");
    detail::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2([group]) WHERE %3")
                         .arg(sqltext::bracket(table + QStringLiteral("$allcat")), t, pseudo));
    detail::runPlain(db, QStringLiteral("UPDATE %1 SET [group]=:stored WHERE %2").arg(t, pseudo),
                     {{QStringLiteral("stored"), kUncategorised}});
}

bool renameMerges(Connection& c, const QString& table, const QString& oldName,
                  const QString& newName) {
    // Rows of the new name, and those of them that are the old category
    // itself; any other row is a second category.
    const QString newRows = QStringLiteral("select count(*) as n from ") + table +
                            QStringLiteral(" where ") +
                            categoryCondition(QStringLiteral("newName"));
    auto count = [&](const QString& sql) {
        RecordSet rs(c);
        rs.setSql(sql);
        rs.setParam(QStringLiteral("newName"), storedCategory(newName));
        if (sql.contains(QLatin1String(":oldName")))
            rs.setParam(QStringLiteral("oldName"), oldName);
        rs.open();
        const qint64 n = rs.eof() ? 0 : rs.value(QStringLiteral("n")).toLongLong();
        rs.close();
        return n;
    };
    const qint64 named = count(newRows);
    return named > 0 && named > count(newRows + QStringLiteral(" and ") +
                                      categoryCondition(QStringLiteral("oldName")));
}

QStringList readCategories(Connection& c, const QString& table) {
    detail::Stmt st(c.handle(), QStringLiteral("SELECT [group] FROM [%1] ORDER BY rowid")
                                    .arg(QString(table).replace(u']', QStringLiteral("]]"))));
    QStringList list;
    QSet<QString> seen;  // case-folded entries of list
    while (st.step()) {
        const QString g = textOf(st.value(0));
        if (!seen.contains(g.toCaseFolded())) {
            seen.insert(g.toCaseFolded());
            list << g;
        }
    }
    return list;
}

void renameCategory(Connection& c, const QString& table, const QString& oldName,
                    const QString& newName) {
    // One statement: every article of the category changes, or none does.
    c.execute(QStringLiteral("update ") + table + QStringLiteral(" set [group]= :newName where ") +
                  categoryCondition(QStringLiteral("oldName")),
              {{QStringLiteral("newName"), storedCategory(newName)},
               {QStringLiteral("oldName"), oldName}});
}

}  // namespace store
