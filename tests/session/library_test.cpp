// The library controller without any window: every command by id, after a
// sort, a filter, a search, a drag and a change made by another caller; after
// each, the title rows are those a fresh query of the same list gives.

#include "session/Library.h"

#include <gtest/gtest.h>

#include <functional>

#include "store/Articles.h"
#include "store/Search.h"
#include "store/Transfer.h"
#include "tests/support/TempDb.h"

namespace {

using session::Library;
using session::TitleRow;

QString str(const char* s) {
    // Converts a UTF-8 literal; used for the Chinese category names and titles.
    return QString::fromUtf8(s);
}

QStringList words(const char* s) {
    // Splits on spaces and drops empty parts, so "" gives an empty list, the expectation of a case
    // that ends with no rows.
    return str(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList titlesOf(const Library& lib) {
    QStringList out;
    // One title per row, index by index, as the library gives it.
    for (int i = 0; i < int(lib.rows().size()); ++i) out << lib.title(i);
    return out;
}

// Rows as text, for a readable comparison; title(i) gives row i's title.
QStringList described(const std::vector<TitleRow>& rows, const std::function<QString(int)>& title) {
    // Each row becomes "id|title|seqNo", with "null" for a row without a sequence number, so the
    // library's rows and a fresh query's rows compare as text lists.
    QStringList out;
    for (int i = 0; i < int(rows.size()); ++i) {
        const TitleRow& r = rows[size_t(i)];
        // arg with two strings fills %2 and %3 in one call.
        out << QStringLiteral("%1|%2|%3")
                   .arg(r.id)
                   .arg(title(i), r.seqNo ? QString::number(*r.seqNo) : QStringLiteral("null"));
    }
    return out;
}

QStringList described(const Library& lib) {
    // The library's own rows with the titles the library gives.
    return described(lib.rows(), [&](int i) { return lib.title(i); });
}

// The workbook "datum" in custom order: d b e a c; categories 读书 and 随笔.
// "datum1": x y.
class LibraryTest : public ::testing::Test {
  public:
    // Only datum1 to datum3 are created here; datum is only emptied by reset.
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        reset();
    }

    // The sample rows afresh, and a library showing "datum".
    void reset() {
        // The library is built over *store_, so it is dropped first; both are rebuilt after the
        // tables are refilled.
        lib.reset();
        store_.reset();
        db.exec("delete * from datum");
        db.exec("delete * from datum1");
        // Five articles get sequence numbers 1 to 5 in this order, giving the custom order d b e a
        // c; d, e and c are 读书, and b and a are 随笔.
        const char* seed[][2] = {
            {"d", "读书"}, {"b", "随笔"}, {"e", "读书"}, {"a", "随笔"}, {"c", "读书"}};
        int n = 0;
        for (const auto& s : seed) db.addArticle("datum", str(s[1]), str(s[0]), ++n);
        // datum1 gets x and y in category 旧; datum2 and datum3 stay empty.
        db.addArticle("datum1", "旧", "x", 1);
        db.addArticle("datum1", "旧", "y", 2);
        store_ = std::make_unique<store::ArticleStore>();
        lib = std::make_unique<Library>(*store_);
        // The cases start from workbook 0 listing all five titles in custom order.
        ASSERT_TRUE(lib->openWorkbook(0));
    }

    qint64 id(const char* title, const char* table = "datum") {
        // Id of the article with that title in the given table; titles are unique in the sample
        // data, so one row matches.
        return db
            .scalar(QStringLiteral("select id from %1 where theme=:t").arg(str(table)),
                    {{QStringLiteral("t"), str(title)}})
            .toLongLong();
    }

    // Articles in the workbooks and the recycle bin together.
    int articleCount() {
        // The bin is made with the first delete.
        int n = db.conn().tableExists(QStringLiteral("yunjan$bin"))
                    ? db.scalar(QStringLiteral("select count(*) from [yunjan$bin]")).toInt()
                    : 0;
        // The bin count plus all four workbooks, so moving an article between workbooks or into
        // the bin leaves the total unchanged.
        for (const char* t : {"datum", "datum1", "datum2", "datum3"})
            n += db.scalar(QStringLiteral("select count(*) from ") + QLatin1String(t)).toInt();
        return n;
    }

    QString selectedTitle() const {
        const TitleRow* r = lib->selectedRow();
        // rowOf maps the selected id back to its row for the title; empty when nothing is
        // selected.
        return r ? lib->title(lib->rowOf(r->id)) : QString();
    }

    // The rows a fresh query of the library's list gives, on a connection of
    // its own, described.
    QStringList freshRows(const QString& searched) {
        // A separate store, so nothing the library's store has loaded enters the comparison.
        store::ArticleStore fresh;
        fresh.setCurrentTable(lib->table());
        // Mirrors the three ways the library can list: a title search with the case's text, all
        // categories, or one category, each in the library's table and sort mode.
        if (lib->searching())
            store::openSearch(fresh, store::SearchMode::Title, searched);
        else if (lib->category() == Library::allCategories())
            fresh.OpenDb(store::CBXAllItem(lib->sortMode(), lib->table()));
        else
            fresh.OpenDb(store::CBXNoAllItem(lib->sortMode(), lib->table()), true, lib->category());
        const std::vector<TitleRow> rows = store::mainTitleRows(fresh);
        const QString table = store::mainListTable(fresh);
        return described(rows, [&](int i) {
            // Each title is looked up by the row's id in the list's table.
            return store::mainTitleAt(fresh, i, {table, rows[size_t(i)].id});
        });
    }

    // Members are destroyed in reverse order, so lib goes before store_, and both before the
    // database.
    testsupport::TempDb db;
    std::unique_ptr<store::ArticleStore> store_;
    std::unique_ptr<Library> lib;
};

struct CommandCase {
    const char* name;
    // The list the command finds: a sort, a filter, a search, a drag ...
    std::function<void(LibraryTest&, Library&)> before;
    // The command under test, run after before; its Result must succeed.
    std::function<base::Result<void>(LibraryTest&, Library&)> command;
    const char* titles;    // the list afterwards
    const char* selected;  // the selected title afterwards ("" none)
    // The search text the library is left with, passed to freshRows; empty when not searching.
    const char* searched = "";
};

// Turns reorder's Result<bool> into Result<void>: an error passes through, and a drop that moved
// nothing fails with its own message, so a drag case cannot pass by doing nothing.
base::Result<void> done(base::Result<bool> r) {
    if (!r) return base::failure(r.error());
    if (!r.value()) return base::failure(QStringLiteral("nothing moved"));
    return {};
}

}  // namespace

TEST_F(LibraryTest, CommandsByIdKeepTheRowsEqualToTheDatabase) {
    using L = Library;
    using T = LibraryTest;
    // The selection after a removal is the title on the row above it: removing e from d b e a c
    // selects b, and removing the first title, d, selects none. Modifying an article or changing
    // its category lists its new category. An add lists the new article's category in the current
    // sort, "g e d c" for 读书 descending.
    const CommandCase cases[] = {
        {"remove in custom order", [](T&, L&) {}, [](T& t, L& l) { return l.remove(t.id("e")); },
         "d b a c", "b"},
        {"remove the first title", [](T&, L&) {}, [](T& t, L& l) { return l.remove(t.id("d")); },
         "b e a c", ""},
        {"remove after a sort", [](T&, L& l) { ASSERT_TRUE(l.sort(store::SortMode::Ascending)); },
         [](T& t, L& l) { return l.remove(t.id("c")); }, "a b d e", "b"},
        {"rename after a filter", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) { return l.rename(t.id("e"), "f"); }, "d f c", ""},
        {"modify a search hit",
         [](T&, L& l) { ASSERT_TRUE(l.search(store::SearchMode::Title, "e")); },
         [](T& t, L& l) {
             // e moves to 随笔 as e2, so the list becomes that category in custom order: b (2), e2
             // (3), a (4).
             return l.modify(t.id("e"), {str("随笔"), "e2", false, QByteArray("新")});
         },
         "b e2 a", ""},
        {"rename a search hit",
         [](T&, L& l) { ASSERT_TRUE(l.search(store::SearchMode::Title, "e")); },
         [](T& t, L& l) { return l.rename(t.id("e"), "e2"); }, "d b e2 a c", ""},
        {"remove a search hit",
         [](T&, L& l) { ASSERT_TRUE(l.search(store::SearchMode::Title, "a")); },
         [](T& t, L& l) { return l.remove(t.id("a")); }, "", "", "a"},
        {"remove after a drag",
         [](T& t, L& l) { ASSERT_TRUE(l.reorder(t.id("c"), t.id("d")).value()); },
         [](T& t, L& l) { return l.remove(t.id("b")); }, "c d e a", "d"},
        {"drag down", [](T&, L&) {},
         [](T& t, L& l) { return done(l.reorder(t.id("d"), t.id("a"))); }, "b e a d c", "d"},
        {"drag in a filtered list", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) { return done(l.reorder(t.id("c"), t.id("d"))); }, "c d e", "c"},
        {"move to another workbook", [](T&, L&) {},
         [](T& t, L& l) { return l.moveTo(t.id("b"), 1); }, "d e a c", "d"},
        {"change category after a filter", [](T&, L& l) { ASSERT_TRUE(l.filter(str("随笔"))); },
         [](T& t, L& l) { return l.changeCategory(t.id("a"), str("新类"), "a2"); }, "a2", ""},
        {"change category to 全部", [](T&, L&) {},
         [](T& t, L& l) { return l.changeCategory(t.id("a"), str("全部"), "a"); }, "a", ""},
        {"add under a sort", [](T&, L& l) { ASSERT_TRUE(l.sort(store::SortMode::Descending)); },
         [](T&, L& l) -> base::Result<void> {
             // add's Result carries a value; only its error matters here.
             const auto r = l.add({str("读书"), "g", false, QByteArray("正文")});
             if (!r) return base::failure(r.error());
             return {};
         },
         "g e d c", ""},
        {"another caller changed an unlisted article",
         [](T& t, L& l) {
             ASSERT_TRUE(l.filter(str("读书")));
             // a is renamed through the library's store without going through the library; a is
             // not in the 读书 list, which must stay d e c after the rename by id.
             store::renameTitle(l.store(), {QStringLiteral("datum"), t.id("a")}, "z");
         },
         [](T& t, L& l) { return l.rename(t.id("z"), "z2"); }, "d e c", ""},
        {"another caller deleted a listed article",
         [](T& t, L&) {
             store::ArticleStore other;
             // A second store deletes d; refresh rereads the list before the rename, giving b e2 a
             // c.
             store::deleteArticle(other, {QStringLiteral("datum"), t.id("d")});
         },
         [](T& t, L& l) {
             if (auto r = l.refresh(); !r) return r;
             return l.rename(t.id("e"), "e2");
         },
         "b e2 a c", ""},
        {"modify an unlisted article", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) {
             // b is not in the 读书 list; the modify moves the list to b's category, 随笔, so the
             // expected list is b2 a.
             return l.modify(t.id("b"), {str("随笔"), "b2", true, QByteArray("{\\rtf1 b}")});
         },
         "b2 a", ""},
        {"remove an unlisted article", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) { return l.remove(t.id("b")); }, "d e c", ""},
        {"move an unlisted article", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) { return l.moveTo(t.id("a"), 2); }, "d e c", ""},
        {"move while the list's own query fails after the change",
         [](T&, L& l) {
             // Reads the workbook while it has five articles, fails with fewer.
             l.store().OpenDb(
                 "select * from datum where abs(case when (select count(*) from datum) < 5 "
                 "then (-9223372036854775807 - 1) else 1 end) > 0 ORDER BY [seqno]");
             // The rows come from a query that reads datum only while it holds five articles, so
             // after the move the library must update its rows without reading that query again.
             l.reloadRows();
         },
         [](T& t, L& l) { return l.moveTo(t.id("b"), 1); }, "d e a c", "d"},
        {"workbook afresh after a transfer elsewhere",
         [](T&, L& l) {
             ASSERT_TRUE(l.filter(str("读书")));
             store::ArticleStore other;
             // All 读书 articles leave datum for datum1 through another store, so the library's
             // filter names a category that workbook 0 no longer has.
             store::transferArticles(other, "datum", "datum1", str("读书"),
                                     store::TransferMode::AllDelete);
         },
         [](T& t, L& l) {
             if (auto r = l.openWorkbook(0); !r) return r;
             // Reopening the workbook reads its categories again; only 全部 and 随笔 remain.
             EXPECT_EQ(l.categories(), QStringList({str("全部"), str("随笔")}));
             return l.rename(t.id("a"), "a2");
         },
         "b a2", ""},
        {"jump to another workbook", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) { return l.jumpTo(1, t.id("y", "datum1")); }, "x y", "y"},
        {"jump within the workbook", [](T&, L& l) { ASSERT_TRUE(l.filter(str("读书"))); },
         [](T& t, L& l) { return l.jumpTo(0, t.id("a")); }, "d b e a c", "a"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the seeded tables and a new library, so no case sees another's
        // changes.
        reset();
        // Counted before the case's setup, since some setups change the tables themselves.
        const int articles = articleCount();
        c.before(*this, *lib);
        const base::Result<void> r = c.command(*this, *lib);
        ASSERT_TRUE(r) << r.error().toStdString();
        EXPECT_EQ(titlesOf(*lib), words(c.titles));
        EXPECT_EQ(selectedTitle(), str(c.selected));
        // The library's ids, titles and sequence numbers must equal a fresh query for its current
        // table, category, sort and search.
        EXPECT_EQ(described(*lib), freshRows(str(c.searched)));
        // Depth 0 means every transaction the command opened was closed again, on success as well.
        EXPECT_EQ(lib->store().connection().transactionDepth(), 0);
        // Nothing is lost or doubled: what left the workbooks lies in the
        // recycle bin; only an add makes one more.
        EXPECT_EQ(articleCount(), articles + (QByteArray(c.name).startsWith("add") ? 1 : 0));
    }
}

TEST_F(LibraryTest, FailuresChangeNothingAndSayWhy) {
    // An id that no seeded article has.
    const qint64 gone = 99999;
    struct Case {
        const char* name;
        std::function<base::Result<void>()> command;
        const char* text;
    } cases[] = {
        {"remove", [&] { return lib->remove(gone); }, "删除数据失败，请检查操作！"},
        {"move", [&] { return lib->moveTo(gone, 1); }, "操作出错，请与作者联系！"},
        {"move nowhere", [&] { return lib->moveTo(id("d"), 7); }, "操作出错，请与作者联系！"},
        {"modify",
         [&] {
             return lib->modify(gone, {str("读书"), "t", false, QByteArray("b")});
         },
         "文章保存失败，数据库没有任何改动，请检查操作！"},
        {"empty title", [&] { return lib->rename(id("d"), ""); }, "文章题目不能为空！"},
        {"empty category", [&] { return lib->changeCategory(id("d"), "", "t"); },
         "题目或者分类不能为空！"},
        {"jump", [&] { return lib->jumpTo(0, gone); }, "文章已不存在"},
        {"select", [&] { return lib->select(gone); }, "文章已不存在"},
    };
    // datum's titles in id order before any command; every failure must leave them as they are.
    const QStringList before = db.column("select theme from datum order by id", "theme");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const base::Result<void> r = c.command();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), str(c.text));
        EXPECT_EQ(db.column("select theme from datum order by id", "theme"), before);
        EXPECT_EQ(lib->store().connection().transactionDepth(), 0);
    }
    // No failed move put anything into datum1.
    EXPECT_EQ(db.column("select theme from datum1 order by id", "theme"), words("x y"));
}

// The drop changes the rows as the store changes its loaded rows, without
// reading them again: after each drop they are those a fresh query gives, also
// where the numbers have gaps, ties and nulls (rows of other programs).
TEST_F(LibraryTest, RowsAfterADropAreThoseOfAFreshQuery) {
    // plain is 1 to 8 in order; uneven has gaps, a repeated 2 and 9 and one null.
    const std::optional<int> plain[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::optional<int> uneven[] = {4, 2, std::nullopt, 9, 9, 31, 2, 9};
    struct Case {
        const char* name;
        const std::optional<int>* numbers;
        const char* category;  // null: all categories
        int from, to;          // rows of the list
    } cases[] = {
        {"last onto first", plain, nullptr, 7, 0},
        {"first onto last", plain, nullptr, 0, 7},
        {"one up", plain, nullptr, 4, 3},
        {"one down", plain, nullptr, 3, 4},
        {"filtered, up", plain, "读书", 3, 1},
        {"filtered, down", plain, "随笔", 0, 2},
        {"uneven, last onto first", uneven, nullptr, 7, 1},
        {"uneven, up across ties", uneven, nullptr, 6, 2},
        {"uneven, down across ties", uneven, nullptr, 2, 6},
        {"uneven, onto an equal number", uneven, nullptr, 5, 4},
        {"uneven, filtered", uneven, "随笔", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib.reset();
        store_.reset();
        db.exec("delete * from datum");
        // Article i is t<i> with numbers[i]; even i are 读书 and odd i 随笔, so a filter leaves four
        // rows.
        for (int i = 0; i < 8; ++i)
            db.addArticle("datum", str(i % 2 ? "随笔" : "读书"), QStringLiteral("t%1").arg(i),
                          c.numbers[i]);
        store_ = std::make_unique<store::ArticleStore>();
        lib = std::make_unique<Library>(*store_);
        ASSERT_TRUE(lib->openWorkbook(0));
        if (c.category) {
            ASSERT_TRUE(lib->filter(str(c.category)));
        }
        // from and to are row indices of the list as shown, after the filter where there is one;
        // the dragged article is dropped onto the article at row to.
        const qint64 dragged = lib->rows()[size_t(c.from)].id;
        const auto moved = lib->reorder(dragged, lib->rows()[size_t(c.to)].id);
        ASSERT_TRUE(moved);
        ASSERT_TRUE(moved.value());
        // The rows after the drop must equal a fresh query although the library was not asked to
        // reload.
        EXPECT_EQ(described(*lib), freshRows({}));
        // The dragged article stays selected after the drop.
        EXPECT_EQ(lib->selectedId(), dragged);
    }
    // Restores the seeded data the fixture expects.
    reset();
}

TEST_F(LibraryTest, ADropOutsideTheCustomOrderChangesNothing) {
    // Sequence numbers in id order before any drop; both refused drops must leave them unchanged.
    const QStringList numbers = db.column("select seqno from datum order by id", "seqno");
    ASSERT_TRUE(lib->sort(store::SortMode::Ascending));
    // In a sorted list the drop succeeds as a call but reports false, meaning no move.
    const auto sorted = lib->reorder(id("e"), id("a"));
    ASSERT_TRUE(sorted);
    EXPECT_FALSE(sorted.value());
    // An empty title search still counts as a search, and a drop there is refused too.
    ASSERT_TRUE(lib->search(store::SearchMode::Title, ""));
    const auto searched = lib->reorder(id("e"), id("a"));
    ASSERT_TRUE(searched);
    EXPECT_FALSE(searched.value());
    EXPECT_EQ(db.column("select seqno from datum order by id", "seqno"), numbers);
}

TEST_F(LibraryTest, CategoriesAndSignals) {
    // 全部 heads the list, followed by the workbook's categories.
    EXPECT_EQ(lib->categories(), QStringList({str("全部"), str("读书"), str("随笔")}));
    int titles = 0, categories = 0, names = 0;
    qint64 selected = -1;
    QObject::connect(lib.get(), &Library::titlesChanged, [&] { ++titles; });
    QObject::connect(lib.get(), &Library::categoriesChanged, [&] { ++categories; });
    QObject::connect(lib.get(), &Library::namesChanged, [&] { ++names; });
    QObject::connect(lib.get(), &Library::selectionChanged, [&](qint64 id) { selected = id; });
    // An equal category in other letter case joins as the one listed.
    ASSERT_TRUE(lib->changeCategory(id("d"), "Java", "d"));
    ASSERT_TRUE(lib->changeCategory(id("b"), "JAVA", "b"));
    EXPECT_EQ(lib->categories().last(), "Java");
    EXPECT_EQ(lib->category(), "Java");
    EXPECT_EQ(categories, 1);
    // Each change updates the titles at least once.
    EXPECT_GE(titles, 2);
    ASSERT_TRUE(lib->select(id("b")));
    EXPECT_EQ(selected, id("b"));
    lib->setWorkbookName(2, str("诗词"));
    EXPECT_EQ(lib->workbookName(2), str("诗词"));
    EXPECT_EQ(names, 1);
    // A new workbook reads its categories again.
    ASSERT_TRUE(lib->openWorkbook(1));
    EXPECT_EQ(lib->categories(), QStringList({str("全部"), str("旧")}));
}

TEST_F(LibraryTest, ShowAndRowsOfAListOpenedElsewhere) {
    // One category in one order at once.
    ASSERT_TRUE(lib->show(str("读书"), store::SortMode::Descending));
    EXPECT_EQ(lib->category(), str("读书"));
    EXPECT_EQ(lib->sortMode(), store::SortMode::Descending);
    EXPECT_EQ(titlesOf(*lib), words("e d c"));
    EXPECT_EQ(described(*lib), freshRows({}));
    // A caller that reopens the main record set itself: the rows follow it
    // and no article stays selected.
    ASSERT_TRUE(lib->select(id("d")));
    // The main record set is reopened outside the library on 随笔 ascending; reloadRows takes its
    // rows, a b, and the selection is expected to be cleared to -1.
    store_->OpenDb(store::CBXNoAllItem(store::SortMode::Ascending, lib->table()), true,
                   str("随笔"));
    lib->reloadRows();
    EXPECT_EQ(titlesOf(*lib), words("a b"));
    EXPECT_EQ(lib->selectedId(), -1);
}

// The titles are read from the store's loaded rows when asked for: a list
// read again by another caller (another order, another workbook, or closed)
// still gives every row its own article's title.
TEST_F(LibraryTest, TitlesStayTheirArticlesWhenTheListIsReadElsewhere) {
    // Each case reopens or closes the store's query behind the library; the titles must still
    // follow the rows the library loaded.
    const struct Case {
        const char* name;
        std::function<void(store::ArticleStore&)> change;
    } cases[] = {
        {"another order",
         [](store::ArticleStore& s) {
             s.OpenDb(store::CBXAllItem(store::SortMode::Descending, QStringLiteral("datum")));
         }},
        {"another workbook",
         [](store::ArticleStore& s) {
             s.OpenDb(store::workbookOpenSql(QStringLiteral("datum1")));
         }},
        {"closed", [](store::ArticleStore& s) { s.ADOQuery1().close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The change goes straight to the store, and the library is not told.
        c.change(*store_);
        EXPECT_EQ(titlesOf(*lib), words("d b e a c"));
        // Row indices outside 0 to 4 give an empty title.
        EXPECT_EQ(lib->title(-1), QString());
        EXPECT_EQ(lib->title(5), QString());
    }
}
