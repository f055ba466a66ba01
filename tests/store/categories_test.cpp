// Category lists and rename/merge on the store side.

#include "store/Categories.h"

#include <gtest/gtest.h>

#include <functional>

#include "store/Append.h"
#include "store/ArticleStore.h"
#include "store/Transfer.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/TempDb.h"

namespace {

// The datum table comes from the temporary database; datum1 is added so the tests have a second
// workbook to compare against and to receive rows.
class CategoriesTest : public ::testing::Test {
  protected:
    void SetUp() override { db.conn().createArticleTable("datum1"); }

    QStringList groups(const QString& table) {
        // Rows are sorted by order number and then id, so the category list lines up with the
        // order of insertion whenever order numbers rise.
        return db.column(
            QStringLiteral("select * from ") + table + QStringLiteral(" ORDER BY [seqno], [id]"),
            "group");
    }

    testsupport::TempDb db;
    store::ArticleStore s;
};

TEST_F(CategoriesTest, ListInFirstOccurrenceOrderWithoutCaseDuplicates) {
    // Holds Latin letter-case variants, a repeat, a marker later turned into NULL and an empty
    // category.
    const char* const stored[] = {"随笔", "Java", "读书", "JAVA", "随笔", "<null>", "java", ""};
    int n = 0;
    for (const char* g : stored) {
        ++n;
        db.addArticle("datum", QString::fromUtf8(g), QStringLiteral("t%1").arg(n), n);
    }
    // The marker stands for a NULL category, which addArticle cannot store directly.
    db.exec("update datum set [group]=NULL where [group]='<null>'");
    // Each category keeps its first spelling and position; the later case variants and the repeat
    // are dropped, and the NULL row and the empty row give one empty entry where NULL first
    // appeared.
    EXPECT_EQ(store::readCategories(s.connection(), "datum"),
              (QStringList{"随笔", "Java", "读书", ""}));
    EXPECT_TRUE(store::readCategories(s.connection(), "datum1").isEmpty());
    // The fixture creates no datum3, so reading it throws.
    EXPECT_THROW(store::readCategories(s.connection(), "datum3"), store::StoreError);
}

struct RenameCase {
    const char* name;
    const char* oldName;
    const char* newName;
    // Categories row by row in insertion order; the marker turns into NULL, as in the listing
    // test.
    QStringList before;
    QStringList after;
};

TEST_F(CategoriesTest, RenameAndMerge) {
    const RenameCase cases[] = {
        {"to a new name", "读书", "随想", {"读书", "随笔", "读书"}, {"随想", "随笔", "随想"}},
        {"merge into an existing one",
         "读书",
         "随笔",
         {"读书", "随笔", "读书"},
         {"随笔", "随笔", "随笔"}},
        {"same name", "读书", "读书", {"读书", "随笔"}, {"读书", "随笔"}},
        {"quote in the old name", "It's", "新", {"It's", "x"}, {"新", "x"}},
        {"quote in the new name", "x", "O'Neil's", {"It's", "x"}, {"It's", "O'Neil's"}},
        {"the empty category, null rows included",
         "",
         "未分类",
         {"", "<null>", "x"},
         {"未分类", "未分类", "x"}},
        // The pseudo-category is never stored.
        {"to the pseudo-category", "读书", "全部", {"读书", "随笔"}, {"未分类", "随笔"}},
        {"to the pseudo-category, merging",
         "读书",
         "全部",
         {"读书", "未分类"},
         {"未分类", "未分类"}},
        {"letter case as the engine compares",
         "java",
         "Java",
         {"JAVA", "java", "c"},
         {"Java", "Java", "c"}},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so cases do not see each other's rows.
        db.exec("delete * from datum");
        db.exec("delete * from datum1");
        for (int i = 0; i < c.before.size(); ++i) {
            // datum gets format bodies; datum1 gets the same categories as a control that must
            // stay untouched.
            db.addArticle("datum", c.before[i], QStringLiteral("t%1").arg(i), i + 1, true,
                          QByteArray("{\\rtf1 ") + QByteArray::number(i) + "}");
            db.addArticle("datum1", c.before[i], QStringLiteral("t%1").arg(i), i + 1);
        }
        db.exec("update datum set [group]=NULL where [group]='<null>'");
        const QStringList other = testsupport::articleRows(db.conn(), "datum1", true);
        const QStringList ids = db.column("select id from datum order by id", "id");
        store::renameCategory(s.connection(), "datum", QString::fromUtf8(c.oldName),
                              QString::fromUtf8(c.newName));
        EXPECT_EQ(groups("datum"), c.after);
        // Titles, bodies, keys and order numbers stay; the other workbook too.
        QStringList rows = testsupport::articleRows(db.conn(), "datum", true);
        for (int i = 0; i < rows.size(); ++i) {
            // articleRows joins fields with '|': the front fixes the category, the title and the
            // start of the body field, and the end fixes the order number.
            EXPECT_TRUE(rows[i].startsWith(c.after[i] + QStringLiteral("|t%1|1|B:").arg(i)));
            EXPECT_TRUE(rows[i].endsWith(QStringLiteral("|%1").arg(i + 1)));
        }
        // The ids stay the same, so the rows are changed in place, not deleted and inserted again.
        EXPECT_EQ(db.column("select id from datum order by id", "id"), ids);
        EXPECT_EQ(testsupport::articleRows(db.conn(), "datum1", true), other);
    }
}

// Rows that carry "全部" (from an earlier version or another program) reach
// no workbook with it: every path that brings rows in stores "未分类".
TEST_F(CategoriesTest, PseudoCategoryNeverReachesAWorkbook) {
    // Created so that every target of the paths below exists.
    for (const char* t : {"datum2", "datum3"}) db.conn().createArticleTable(QString::fromLatin1(t));
    const struct Path {
        const char* name;
        // The table whose categories are checked after the path runs.
        const char* table;
        std::function<void(store::ArticleStore&, testsupport::TempDb&)> run;
    } paths[] = {
        {"transfer", "datum1",
         [](store::ArticleStore& st, testsupport::TempDb&) {
             store::transferArticles(st, "datum", "datum1", std::nullopt, store::TransferMode::All);
         }},
        {"transfer of one category", "datum1",
         [](store::ArticleStore& st, testsupport::TempDb&) {
             // Transfers only the rows stored under the pseudo-category itself, deleting them from
             // the source.
             store::transferArticles(st, "datum", "datum1", QStringLiteral("全部"),
                                     store::TransferMode::NoDuplicatesDelete);
         }},
        {"append from another library", "datum3",
         [](store::ArticleStore& st, testsupport::TempDb& d) {
             // Reads from the test database's own connection into datum3 of the store.
             store::appendArticles(d.conn(), "datum", st, "datum3", false, {});
         }},
        {"start-up check", "datum",
         [](store::ArticleStore& st, testsupport::TempDb&) { st.CheckDatabase(); }},
        {"start-up check of a file checked before", "datum",
         [](store::ArticleStore& st, testsupport::TempDb& d) {
             st.CheckDatabase();
             // A row added after a first check must still be rewritten by the next check.
             d.addArticle("datum", "全部", "c", 3);
             st.CheckDatabase();
         }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        for (const char* t : {"datum", "datum1", "datum2", "datum3"})
            db.exec(QStringLiteral("delete * from ") + QString::fromLatin1(t));
        // One row stores the pseudo-category and one a normal category, so each path brings both
        // kinds in.
        db.addArticle("datum", "全部", "a", 1);
        db.addArticle("datum", "读书", "b", 2);
        p.run(s, db);
        const QStringList g = groups(QString::fromLatin1(p.table));
        EXPECT_FALSE(g.contains("全部")) << g.join(',').toStdString();
        // The stored replacement must be present, so the pseudo-category's row was rewritten, not
        // dropped.
        EXPECT_TRUE(g.contains("未分类")) << g.join(',').toStdString();
    }
}

// A rename merges when another category of the workbook already has the new
// name, compared as the engine compares (Latin letter case ignored).
TEST_F(CategoriesTest, MergeIsDecidedFromTheStoredRows) {
    const struct Case {
        const char* oldName;
        const char* newName;
        bool merges;
    } cases[] = {
        {"读书", "随笔", true},    {"读书", "新", false},         {"读书", "读书", false},
        {"读书", "o'brien", true}, {"O'Brien", "O'BRIEN", false}, {"随笔", "", true},
        {"", "随笔", true},        {"读书", "全部", true},        {"随笔", "全部", true},
        {"读书", "未分类", true},  {"读书", "datum1", false},
    };
    // The stored categories are 读书, 随笔, O'Brien, NULL (from the marker) and 未分类; datum1 gets one
    // category of its own.
    for (const char* g : {"读书", "随笔", "O'Brien", "<null>", "未分类"})
        db.addArticle("datum", QString::fromUtf8(g), QStringLiteral("t"), 1);
    db.exec("update datum set [group]=NULL where [group]='<null>'");
    db.addArticle("datum1", "datum1", "t", 1);
    // For example, a case change of O'Brien matches only that category itself, so it is no merge;
    // the empty name matches the NULL row; the pseudo-category merges because it is stored as 未分类,
    // which exists; and datum1 exists as a category only in the other workbook.
    for (const Case& c : cases)
        EXPECT_EQ(store::renameMerges(s.connection(), "datum", QString::fromUtf8(c.oldName),
                                      QString::fromUtf8(c.newName)),
                  c.merges)
            << c.oldName << " -> " << c.newName;
}

}  // namespace
