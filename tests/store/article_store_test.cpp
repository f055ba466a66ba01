// The start-up schema check, renumbering, the drop in the title list and the
// comparison rules of the article store.

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "store/ArticleStore.h"
#include "store/Search.h"
#include "tests/store/QtPrinters.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/Helpers.h"
#include "tests/support/TempDb.h"

using store::ArticleStore;
using testsupport::TempDb;

namespace {

// Collects the theme of every row, starting from the first record. The cursor is left past the
// last row, so a caller that needs a particular position must move the record set again.
QStringList titles(store::RecordSet& rs) {
    QStringList out;
    for (rs.first(); !rs.eof(); rs.next()) out << rs.asString("theme");
    return out;
}

// "title=number" for every row in stored order.
QStringList numbers(TempDb& db, const QString& table = "datum") {
    // Runs the same unordered select twice, once for titles and once for numbers, and pairs the
    // two lists by index. This relies on both reads returning rows in the same stored order. A
    // null number comes back from the helper as "<null>", as later expectations show.
    QStringList out;
    const QStringList t = db.column("select * from " + table, "theme");
    const QStringList n = db.column("select * from " + table, "SeqNo");
    for (int i = 0; i < t.size(); ++i) out << t[i] + "=" + n[i];
    return out;
}

using testsupport::L;

}  // namespace

// ------------------------------------------------------------ schema check

TEST(CheckDatabase, UpgradesAnOldDatabase) {
    TempDb db;
    // Recreates datum in an older layout that has no SeqNo column, so the check has a column to
    // add and existing rows to number.
    db.exec("drop table datum");
    db.exec(
        "create table datum(id integer primary key autoincrement, [group] text, theme text, "
        "isformat boolean, content text)");
    // The rows are inserted as c, a, b, out of title order. The expected c=1, a=2, b=3 then shows
    // that the check numbers by stored order, not by title.
    for (const char* t : {"c", "a", "b"})
        db.exec("insert into datum([group],theme,isformat,content) values('g',:t,0,'x')",
                {{"t", QString::fromUtf8(t)}});
    db.closeConnection();

    // The store is built only after the helper's connection is closed, and the check runs on the
    // file as it was left.
    ArticleStore s;
    s.CheckDatabase();

    // SeqNo numbered 1..N in stored order.
    EXPECT_EQ(numbers(db), L({"c=1", "a=2", "b=3"}));
    // UsersData with the single row "Admin" and no password.
    EXPECT_EQ(db.column("select * from UsersData", "userID"), L({"Admin"}));
    // The seeded user row has no password. The column reader reports its null value as "<null>".
    EXPECT_EQ(db.column("select * from UsersData", "Passwords"), L({"<null>"}));
    EXPECT_EQ(db.column("select * from UsersData", "Grade"), L({"1"}));
    // Empty datum1..3 with the fields of datum.
    for (const char* t : {"datum1", "datum2", "datum3"}) {
        SCOPED_TRACE(t);
        // For each workbook, the whole field list is compared in order against datum's list, so a
        // missing, extra or reordered column fails.
        EXPECT_EQ(db.conn().fieldNames(t), db.conn().fieldNames("datum"));
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ") + t).toInt(), 0);
    }
    // A second check changes nothing.
    db.exec("update UsersData set Passwords='pw'");
    // A password is written just before the rerun. If the rerun re-seeded UsersData, the password
    // would be null again, and any renumbering would have to give the same c=1, a=2, b=3.
    s.CheckDatabase();
    EXPECT_EQ(db.column("select * from UsersData", "Passwords"), L({"pw"}));
    EXPECT_EQ(numbers(db), L({"c=1", "a=2", "b=3"}));
}

TEST(CheckDatabase, ProgramLayoutGetsTheSameWorkbooks) {
    // An installation-kind database starts from the program's own layout instead of the old one
    // built by hand above.
    TempDb db(TempDb::Kind::Installation);
    ArticleStore s;
    s.CheckDatabase();
    const QStringList fields = db.conn().fieldNames("datum");
    // Field names are matched without regard to case, so only the presence of each of the six
    // columns is checked, not its spelling.
    for (const char* f : {"id", "group", "theme", "isformat", "content", "SeqNo"})
        EXPECT_TRUE(fields.contains(QString::fromLatin1(f), Qt::CaseInsensitive)) << f;
    // The table list must match exactly and in this order. Any extra table created by the check
    // makes this fail.
    EXPECT_EQ(db.conn().tableNames(), L({"datum", "UsersData", "datum1", "datum2", "datum3"}));
    // An article stored in a new workbook keeps an RTF body byte for byte.
    const QByteArray rtf("{\\rtf1 \\'c4\\'e3}\x01\x80", 18);
    db.addArticle("datum3", "g", "t", 1, true, rtf);
    store::RecordSet rs(db.conn());
    rs.setSql("select * from datum3");
    rs.open();
    // The body is read back as a blob and compared as raw bytes.
    EXPECT_EQ(rs.readBlob("content"), rtf);
}

TEST(CheckDatabase, AFailingStepLeavesTheFileAsItWas) {
    TempDb db;
    db.exec("drop table datum");
    db.exec(
        "create table datum(id integer primary key autoincrement, [group] text, theme text, "
        "isformat boolean, content text)");
    // One row exists, so the check would have a row to number before it reaches the failing copy.
    db.exec("insert into datum([group],theme,isformat,content) values('g','t',0,'x')");
    // Something named datum2 that is not a table: the copy of datum fails.
    db.exec("create view datum2 as select 1 as x");
    db.closeConnection();
    ArticleStore s;
    // The check must report the failure as a StoreError rather than finish quietly.
    EXPECT_THROW(s.CheckDatabase(), store::StoreError);
    // The SeqNo column, which the check adds before the copies, must be gone again. All steps of
    // the check therefore succeed or fail as one.
    EXPECT_FALSE(db.conn().fieldNames("datum").contains("SeqNo", Qt::CaseInsensitive));
    // Only datum remains in the table list: neither UsersData nor datum1 survives. The view is not
    // listed among the tables.
    EXPECT_EQ(db.conn().tableNames(), L({"datum"}));
}

// ------------------------------------------------------------ renumbering

TEST(Renumber, OrderedPutsNullsFirstAndKeepsTiesInStoredOrder) {
    TempDb db;
    // The stored numbers are a=3, b=null, c=1, d=3, e=null. This covers both nulls and a tie.
    db.addArticle("datum", "g", "a", 3);
    db.addArticle("datum", "g", "b", std::nullopt);
    db.addArticle("datum", "g", "c", 1);
    db.addArticle("datum", "g", "d", 3);
    db.addArticle("datum", "g", "e", std::nullopt);
    ArticleStore s;
    // An ordered renumbering puts nulls first in stored order (b=1, e=2), then c with 1 becomes 3.
    // The tie at 3 keeps stored order, so a=4 and d=5.
    s.RenumberSeqNo("datum", true);
    EXPECT_EQ(numbers(db), L({"a=4", "b=1", "c=3", "d=5", "e=2"}));
    // The auxiliary record set holds the renumbered rows.
    EXPECT_EQ(s.ADOQuery2().recordCount(), 5);
    EXPECT_EQ(s.countRows("datum"), 5);

    // Without ordering, numbers follow stored order alone, giving 1 to 5 for a to e.
    s.RenumberSeqNo("datum", false);
    EXPECT_EQ(numbers(db), L({"a=1", "b=2", "c=3", "d=4", "e=5"}));
}

TEST(Renumber, EmptyTableAndOtherTablesUntouched) {
    TempDb db(TempDb::Kind::Installation);
    ArticleStore s;
    s.CheckDatabase();
    // Number 7 is used on purpose, because any renumbering of datum1 would change it to 1.
    db.addArticle("datum1", "g", "x", 7);
    // Renumbering an empty table must succeed and leave it empty. Renumbering touches only the
    // named table, so x keeps 7.
    s.RenumberSeqNo("datum2", true);
    EXPECT_EQ(s.countRows("datum2"), 0);
    EXPECT_EQ(numbers(db, "datum1"), L({"x=7"}));
}

// ------------------------------------------------------------ drop

namespace {

struct DropCase {
    const char* name;
    // s is the zero-based row of the dragged item and t the row it is dropped on, both counted in
    // the main record set. -1 stands for no row.
    int s, t;
    bool changed;
    QStringList order;    // titles of the main record set afterwards
    QStringList numbers;  // stored order
};

}  // namespace

TEST(Drop, ReordersTheWholeTable) {
    // With t1 to t5 numbered 1 to 5, "5 onto 1" gives t5 the number 1 and shifts t1 to t4 up by
    // one. "2 onto 4" gives t2 the number 4 and moves t3 and t4 down to 2 and 3. A drop on itself
    // or a -1 on either side reports no change.
    const std::vector<DropCase> cases = {
        {"5 onto 1", 4, 0, true, L({"t5", "t1", "t2", "t3", "t4"}),
         L({"t1=2", "t2=3", "t3=4", "t4=5", "t5=1"})},
        {"1 onto 5", 0, 4, true, L({"t2", "t3", "t4", "t5", "t1"}),
         L({"t1=5", "t2=1", "t3=2", "t4=3", "t5=4"})},
        {"2 onto 4", 1, 3, true, L({"t1", "t3", "t4", "t2", "t5"}),
         L({"t1=1", "t2=4", "t3=2", "t4=3", "t5=5"})},
        {"on itself", 2, 2, false, L({"t1", "t2", "t3", "t4", "t5"}),
         L({"t1=1", "t2=2", "t3=3", "t4=4", "t5=5"})},
        {"below the last item", 2, -1, false, L({"t1", "t2", "t3", "t4", "t5"}),
         L({"t1=1", "t2=2", "t3=3", "t4=4", "t5=5"})},
        {"nothing selected", -1, 2, false, L({"t1", "t2", "t3", "t4", "t5"}),
         L({"t1=1", "t2=2", "t3=3", "t4=4", "t5=5"})},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh database because a drop writes to the table.
        TempDb db;
        db.addArticles("datum", "g", "t", 5);
        ArticleStore s;
        s.OpenDb(store::CBXAllItem(store::SortMode::Custom, "datum"));
        EXPECT_EQ(s.dropReorder(c.s, c.t), c.changed);
        // The main record set must already show the new order without being reopened.
        EXPECT_EQ(titles(s.ADOQuery1()), c.order);
        EXPECT_EQ(numbers(db), c.numbers);
    }
}

TEST(Drop, FilteredListKeepsEveryCategorysOrder) {
    TempDb db;
    // Categories alternate, with A holding numbers 1, 3 and 5 and B holding 2 and 4.
    db.addArticle("datum", "A", "A1", 1);
    db.addArticle("datum", "B", "B1", 2);
    db.addArticle("datum", "A", "A2", 3);
    db.addArticle("datum", "B", "B2", 4);
    db.addArticle("datum", "A", "A3", 5);
    ArticleStore s;
    s.OpenDb(store::CBXNoAllItem(store::SortMode::Custom, "datum"), true, "A");
    ASSERT_EQ(titles(s.ADOQuery1()), L({"A1", "A2", "A3"}));
    // A3 (number 5) is dropped onto A1 (number 1). Every number from 1 up to but not including 5
    // rises by one, across both categories, giving A3=1, A1=2, B1=3, A2=4, B2=5.
    EXPECT_TRUE(s.dropReorder(2, 0));
    EXPECT_EQ(titles(s.ADOQuery1()), L({"A3", "A1", "A2"}));
    s.OpenDb(store::CBXAllItem(store::SortMode::Custom, "datum"));
    // The full list shows that the B rows between the A rows keep their relative places.
    EXPECT_EQ(titles(s.ADOQuery1()), L({"A3", "A1", "B1", "A2", "B2"}));
    // Moving down inside the filter: the dragged article ends after the target.
    s.OpenDb(store::CBXNoAllItem(store::SortMode::Custom, "datum"), true, "A");
    // A3 (now 1) is dropped onto A1 (now 2). Rows above 1 and up to 2 fall by one, so A1 becomes 1
    // and A3 becomes 2, while B1 keeps 3.
    EXPECT_TRUE(s.dropReorder(0, 1));
    s.OpenDb(store::CBXAllItem(store::SortMode::Custom, "datum"));
    EXPECT_EQ(titles(s.ADOQuery1()), L({"A1", "A3", "B1", "A2", "B2"}));
}

// Only a list of the current workbook in custom order can be reordered: on
// search results, title order or another table's rows item i is not the row
// whose number a drop would take.
TEST(Drop, OnlyTheCurrentWorkbookInCustomOrderIsReordered) {
    // Each case names the query that fills the main list and whether a drop from row 2 onto row 0
    // must reorder.
    struct Case {
        const char* name;
        QString sql;
        bool reorders;
    } cases[] = {
        {"workbook opened", store::workbookOpenSql("datum"), true},
        {"all, custom order", store::CBXAllItem(store::SortMode::Custom, "datum"), true},
        {"one category, custom order", store::CBXNoAllItem(store::SortMode::Custom, "datum"), true},
        {"title ascending", store::CBXAllItem(store::SortMode::Ascending, "datum"), false},
        {"title descending", store::CBXNoAllItem(store::SortMode::Descending, "datum"), false},
        {"title search", store::searchSql(store::SearchMode::Title), false},
        {"stored order after a compaction", "select * from datum ", false},
        {"another workbook", store::CBXAllItem(store::SortMode::Custom, "datum1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDb db;
        db.conn().createArticleTable("datum1");
        // The titles b, a and c are out of alphabetical order against their numbers 1 to 3. In a
        // title-sorted list, row i therefore names a different article than in custom order.
        db.addArticle("datum", "g", "b", 1);
        db.addArticle("datum", "g", "a", 2);
        db.addArticle("datum", "g", "c", 3);
        db.addArticle("datum1", "g", "x", 1);
        db.addArticle("datum1", "g", "y", 2);
        db.addArticle("datum1", "g", "z", 3);
        ArticleStore s;
        // The title search is opened through the search helper, because its statement takes the
        // keyword as a parameter.
        if (c.sql == store::searchSql(store::SearchMode::Title))
            store::openSearch(s, store::SearchMode::Title, "");
        else
            s.OpenDb(c.sql, true, "g");
        // All cases list exactly three rows, so rows 2 and 0 exist and only the kind of query
        // decides the outcome.
        ASSERT_EQ(s.ADOQuery1().recordCount(), 3);
        const QStringList before = numbers(db);
        const QStringList other = testsupport::seqNos(db.conn(), "datum1");
        EXPECT_EQ(s.dropReorder(2, 0), c.reorders);
        // When the drop is refused, neither datum nor the other workbook may change.
        if (!c.reorders) {
            EXPECT_EQ(numbers(db), before);
            EXPECT_EQ(testsupport::seqNos(db.conn(), "datum1"), other);
        }
    }
}

TEST(Drop, ANullNumberOnEitherSideDoesNothing) {
    // Each pass builds n with a null number, then a=1 and b=2. The drop must report no change and
    // leave all three numbers as stored.
    for (int nullRow : {0, 2}) {
        TempDb db;
        db.addArticle("datum", "g", "n", std::nullopt);
        db.addArticle("datum", "g", "a", 1);
        db.addArticle("datum", "g", "b", 2);
        ArticleStore s;
        // Custom order lists the null-numbered row first.
        s.OpenDb(store::CBXAllItem(store::SortMode::Custom, "datum"));  // n, a, b
        const int other = nullRow == 0 ? 2 : 0;
        EXPECT_FALSE(s.dropReorder(nullRow == 0 ? 0 : other, nullRow == 0 ? other : 0));
        EXPECT_EQ(numbers(db), L({"n=<null>", "a=1", "b=2"}));
    }
}

// After a drop the list is rebuilt from the loaded rows; it must be exactly
// what reading the table again gives, also with ties, gaps and null numbers
// in the stored order and with a category filter.
TEST(Drop, TheListAfterADropIsWhatANewQueryGives) {
    TempDb db;
    const char* groups[] = {"A", "B", "C"};
    for (int i = 0; i < 36; ++i) {
        // Rows with i%11==5 (5, 16 and 27) get no number. The others get i/2*3, so pairs share a
        // number (i=0 and 1 give 0, i=2 and 3 give 3) and consecutive pairs differ by 3.
        std::optional<int> seq = i % 11 == 5 ? std::nullopt : std::optional<int>(i / 2 * 3);
        db.addArticle("datum", groups[i % 3], QStringLiteral("t%1").arg(i), seq);
    }
    // Reads title and number of each row, then rewinds, so comparing the lists does not leave the
    // cursor at the end.
    auto rows = [](store::RecordSet& q) {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.asString(QStringLiteral("theme")) + u'=' + q.asString(QStringLiteral("SeqNo"));
        q.first();
        return out;
    };
    ArticleStore s;
    // The fixed seed makes the 60 rounds the same on every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        // Groups cycle through A, B and C, and every fourth round uses all categories instead.
        const char* group = round % 4 == 3 ? nullptr : groups[round % 3];
        const QString sql = group ? store::CBXNoAllItem(store::SortMode::Custom, "datum")
                                  : store::CBXAllItem(store::SortMode::Custom, "datum");
        s.OpenDb(sql, group != nullptr, group ? QString::fromLatin1(group) : QString());
        const int n = s.ADOQuery1().recordCount();
        ASSERT_GT(n, 1);
        // from and to are drawn independently and may be equal, which exercises the no-change path
        // too.
        const int from = int(rng() % n), to = int(rng() % n);
        SCOPED_TRACE(QStringLiteral("round %1: %2 onto %3 in %4")
                         .arg(round)
                         .arg(from)
                         .arg(to)
                         .arg(group ? group : "all")
                         .toStdString());
        // The result is not checked here. Only the agreement between the list after the drop and a
        // fresh read of the same query is checked.
        s.dropReorder(from, to);
        const QStringList after = rows(s.ADOQuery1());
        ArticleStore fresh;
        fresh.OpenDb(sql, group != nullptr, group ? QString::fromLatin1(group) : QString());
        EXPECT_EQ(after, rows(fresh.ADOQuery1()));
        EXPECT_EQ(s.ADOQuery1().recNo(), 0);
    }
}

// The drop picks its own way through the table (a pass over the whole table
// for a wide range, the index for a narrow one) and moves the loaded row into
// place; the stored numbers must be exactly those of the drop's two
// statements run as written, here on an identical copy in `datum1`.
TEST(Drop, NumbersAreThoseOfTheDropStatements) {
    const std::vector<std::optional<int>> plain = [] {
        std::vector<std::optional<int>> v;
        // The plain rows are numbered 1 to 20 with no gaps, ties or nulls.
        for (int i = 1; i <= 20; ++i) v.push_back(i);
        return v;
    }();
    // Gaps, ties (also with the dragged and the target number), nulls.
    const std::vector<std::optional<int>> uneven = {
        4, 2, std::nullopt, 9, 9, 10, 15, 2, 30, std::nullopt, 31, 31, 31, 40, 7, 8, 50, 9, 60, 1};
    struct Case {
        const char* name;
        const std::vector<std::optional<int>>* rows;
        const char* group;  // null: all categories
        int s, t;
    } cases[] = {
        {"first onto last", &plain, nullptr, 0, 19},
        {"last onto first", &plain, nullptr, 19, 0},
        {"middle up", &plain, nullptr, 14, 3},
        {"middle down", &plain, nullptr, 3, 14},
        {"one up", &plain, nullptr, 10, 9},
        {"one down", &plain, nullptr, 9, 10},
        {"onto itself", &plain, nullptr, 7, 7},
        {"filtered, last onto first", &plain, "A", 9, 0},
        {"filtered, one down", &plain, "B", 4, 5},
        {"uneven, last onto first", &uneven, nullptr, 19, 2},
        {"uneven, up across ties", &uneven, nullptr, 12, 4},
        {"uneven, down across ties", &uneven, nullptr, 4, 12},
        {"uneven, onto an equal number", &uneven, nullptr, 10, 8},
        {"uneven, one down", &uneven, nullptr, 15, 16},
        {"uneven, from a null", &uneven, nullptr, 0, 10},
        {"uneven, filtered", &uneven, "A", 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDb db;
        db.conn().createArticleTable("datum1");
        // Every row goes into both tables with the same category, title and number. Even indexes
        // are in A and odd ones in B, so datum1 starts as an exact copy of datum.
        for (size_t i = 0; i < c.rows->size(); ++i)
            for (const char* table : {"datum", "datum1"})
                db.addArticle(table, i % 2 ? "B" : "A", QStringLiteral("t%1").arg(i), (*c.rows)[i]);
        const QString sql = c.group ? store::CBXNoAllItem(store::SortMode::Custom, "datum")
                                    : store::CBXAllItem(store::SortMode::Custom, "datum");
        ArticleStore s;
        s.OpenDb(sql, c.group != nullptr, c.group ? QString::fromLatin1(c.group) : QString());
        store::RecordSet& q = s.ADOQuery1();
        // The dragged row's number f and title are read first, then the target's number e. A null
        // number becomes an invalid QVariant.
        s.moveMainTo(c.s);
        const QVariant f = q.isNull("SeqNo") ? QVariant() : QVariant(q.asInteger("SeqNo"));
        const QString dragged = q.asString("theme");
        s.moveMainTo(c.t);
        const QVariant e = q.isNull("SeqNo") ? QVariant() : QVariant(q.asInteger("SeqNo"));
        // A change is expected only for two distinct rows that both carry a number.
        const bool expected = c.s != c.t && f.isValid() && e.isValid();
        // Moving up (e<f) raises every number from e up to but not including f. Moving down lowers
        // every number above f up to and including e. In "middle up", 15 is dropped onto 4, so 4
        // to 14 become 5 to 15. When e equals f, no shift runs.
        if (expected && e.toInt() != f.toInt())
            db.exec(e.toInt() < f.toInt()
                        ? "update datum1 set SeqNo=SeqNo+1 where (([SeqNo]>=:SeqNoEndValue)and "
                          "([SeqNo]<:SeqNoFirValue))  "
                        : "update datum1 set SeqNo=SeqNo-1 where (([SeqNo]<=:SeqNoEndValue)and "
                          "([SeqNo]>:SeqNoFirValue))  ",
                    {{"SeqNoFirValue", f}, {"SeqNoEndValue", e}});
        if (expected)
            db.exec("update datum1 set SeqNo=:e where theme=:t", {{"e", e}, {"t", dragged}});

        EXPECT_EQ(s.dropReorder(c.s, c.t), expected);
        // The whole stored state of datum must equal the copy on which the plain statements ran.
        EXPECT_EQ(numbers(db, "datum"), numbers(db, "datum1"));
        ArticleStore fresh;
        fresh.OpenDb(sql, c.group != nullptr, c.group ? QString::fromLatin1(c.group) : QString());
        EXPECT_EQ(titles(s.ADOQuery1()), titles(fresh.ADOQuery1()));
        // Without ties the dragged article is where it was dropped.
        if (expected && c.rows == &plain) {
            s.moveMainTo(c.t);
            EXPECT_EQ(q.asString("theme"), dragged);
        }
    }
}

// ------------------------------------------------------------ comparisons

TEST(TextComparison, TitlesSortInPinyinOrderIgnoringLatinCase) {
    TempDb db;
    int n = 0;
    for (const char* t : {"中国", "北京", "banana", "阿里", "Apple", "上海", "apple pie", "重庆"})
        db.addArticle("datum", "g", QString::fromUtf8(t), ++n);
    ArticleStore s;
    s.OpenDb(store::CBXAllItem(store::SortMode::Ascending, "datum"));
    const QStringList asc = titles(s.ADOQuery1());
    // Chinese titles come first in pinyin order and Latin titles after them. Apple and apple pie
    // sort together regardless of case.
    EXPECT_EQ(asc, L({"阿里", "北京", "重庆", "上海", "中国", "Apple", "apple pie", "banana"}));
    s.OpenDb(store::CBXAllItem(store::SortMode::Descending, "datum"));
    QStringList desc = asc;
    std::reverse(desc.begin(), desc.end());
    // The descending list must be the exact reverse, so no tie is broken differently.
    EXPECT_EQ(titles(s.ADOQuery1()), desc);
}

TEST(TextComparison, CategoriesAndUsersIgnoreLatinCase) {
    TempDb db(TempDb::Kind::Installation);
    ArticleStore s;
    s.CheckDatabase();
    db.addArticle("datum1", "Notes", "one", 1);
    db.addArticle("datum1", "NOTES", "two", 2);
    db.addArticle("datum1", "Nötes", "three", 3);
    // The current table is set before opening the list, so the filter applies to datum1.
    s.setCurrentTable("datum1");
    // The filter "notes" matches Notes and NOTES. Nötes differs by a letter and stays out.
    s.OpenDb(store::CBXNoAllItem(store::SortMode::Custom, "datum1"), true, "notes");
    EXPECT_EQ(titles(s.ADOQuery1()), L({"one", "two"}));
    // The user row is found under any Latin case.
    EXPECT_EQ(db.column("select * from UsersData where userID=:u", "userID", {{"u", "ADMIN"}}),
              L({"Admin"}));
}

TEST(TextComparison, LikeWithPercentAloneListsEveryTitledRow) {
    TempDb db;
    db.addArticle("datum", "g", "a", 1);
    db.addArticle("datum", "g", "", 2);
    // The empty title is turned into null, so the second row has no title at all.
    db.exec("update datum set theme=null where SeqNo=2");
    db.addArticle("datum", "g", "B", 3);
    // A pattern of only percent signs matches every non-null title. The null row is left out, and
    // the order puts a before B.
    EXPECT_EQ(db.column("SELECT * FROM datum WHERE [theme] LIKE :theme ORDER  By theme", "theme",
                        {{"theme", "%%%"}}),
              L({"a", "B"}));
    // LIKE ignores Latin case, so %b% finds B.
    EXPECT_EQ(db.column("SELECT * FROM datum WHERE [theme] LIKE :theme ORDER  By theme", "theme",
                        {{"theme", "%b%"}}),
              L({"B"}));
}
