// Commands on single articles and the search, on the store side: positions,
// renumbering, bodies kept byte for byte, all-or-nothing on failure, and the
// refusal to write through a position that has no article.

#include "store/Articles.h"

#include <gtest/gtest.h>

#include "store/Search.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/Helpers.h"
#include "tests/support/TempDb.h"

namespace {

using testsupport::articleRows;
using testsupport::libraryFingerprint;
using testsupport::seqNos;
using testsupport::titles;

using testsupport::L;

// Collects the theme of every row in the record set from the first one. The cursor is left past
// the last row.
QStringList mainTitles(store::RecordSet& rs) {
    QStringList out;
    for (rs.first(); !rs.eof(); rs.next()) out << rs.asString("theme");
    return out;
}

class ArticlesTest : public ::testing::Test {
  protected:
    // A fresh datum1, datum2 and datum3 are created for every test, next to the datum the
    // temporary database brings.
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
    }
    void openWorkbook(const QString& table) {
        // The current table is set before the open, so later commands act on this workbook.
        s.setCurrentTable(table);
        s.OpenDb(store::workbookOpenSql(table));
    }

    testsupport::TempDb db;
    store::ArticleStore s;
};

// The length is given explicitly so the array runs past the embedded zero byte and keeps "tail".
// The body therefore holds a NUL byte that must survive byte for byte.
const QByteArray kRtf(
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}"
    "\\f0\\fs24 \\'d6\\'d0\\'ce\\'c4 \\b bold\\b0\\par\r\n}\0tail",
    109);

}  // namespace

TEST(StoredCategory, AllBecomesUncategorised) {
    // Only the exact string is replaced. With a trailing space, or for any other or empty
    // category, the value is stored as given.
    EXPECT_EQ(store::storedCategory("全部"), "未分类");
    EXPECT_EQ(store::storedCategory("全部 "), "全部 ");
    EXPECT_EQ(store::storedCategory("读书"), "读书");
    EXPECT_EQ(store::storedCategory(""), "");
}

TEST_F(ArticlesTest, DeleteKeepsTheOtherNumbersAndDropsTheRow) {
    struct Case {
        int row;
        const char* left;
        const char* numbers;  // the gap changes no order; the next renumbering closes it
    } cases[] = {{0, "t2 t3 t4 t5", "2 3 4 5"},
                 {2, "t1 t2 t4 t5", "1 2 4 5"},
                 {4, "t1 t2 t3 t4", "1 2 3 4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        db.exec("delete * from datum");
        // Each case starts again from t1 to t5 numbered 1 to 5.
        db.addArticles("datum", "g", "t", 5);
        openWorkbook("datum");
        store::deleteArticle(s, store::mainArticleAt(s, c.row));
        const QStringList left = QString::fromUtf8(c.left).split(' ');
        EXPECT_EQ(titles(db.conn(), "datum"), left);
        // The deleted row's number stays missing. For example, removing row 2 leaves 1, 2, 4, 5.
        EXPECT_EQ(seqNos(db.conn(), "datum"), QString::fromUtf8(c.numbers).split(' '));
        // The main record set holds the remaining rows, in the same order.
        EXPECT_EQ(mainTitles(s.ADOQuery1()), left);
        // Reopening the main query must give the same list the delete left in memory.
        s.reopenMain();
        EXPECT_EQ(mainTitles(s.ADOQuery1()), left);
        // An ordered renumbering closes the gap to 1 to 4.
        s.RenumberSeqNo("datum", true);
        EXPECT_EQ(seqNos(db.conn(), "datum"), L({"1", "2", "3", "4"}));
    }
}

// The gap a delete leaves changes nothing for a drop or an add.
TEST_F(ArticlesTest, DropAndAddAfterADeleteKeepTheOrder) {
    struct Case {
        int from, to;
        const char* order;
    } cases[] = {
        {3, 0, "t5 t1 t2 t4"}, {0, 3, "t2 t4 t5 t1"}, {1, 2, "t1 t4 t2 t5"}, {2, 1, "t1 t4 t2 t5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        db.exec("delete * from datum");
        db.addArticles("datum", "g", "t", 5);
        openWorkbook("datum");
        // After the delete, t1, t2, t4 and t5 are numbered 1, 2, 4 and 5.
        store::deleteArticle(s, store::mainArticleAt(s, 2));  // t3: numbers 1 2 4 5
        // For 1 onto 2, t2 (2) is dropped onto t4 (4): t4 falls to 3 and t2 takes 4. For 2 onto 1,
        // t4 takes 2 and t2 rises to 3. Both give the same order with different numbers.
        ASSERT_TRUE(s.dropReorder(c.from, c.to));
        const QStringList order = QString::fromUtf8(c.order).split(' ');
        EXPECT_EQ(titles(db.conn(), "datum"), order);
        EXPECT_EQ(mainTitles(s.ADOQuery1()), order);
        QStringList numbers = seqNos(db.conn(), "datum");
        numbers.removeDuplicates();
        // Four distinct numbers show that the drop created no tie.
        EXPECT_EQ(numbers.size(), 4);
        store::addArticle(s, "g", "new", false, "b");
        EXPECT_EQ(titles(db.conn(), "datum"), order + QStringList{"new"});
        // After the add, the numbers run 1 to 5 with new last, so the gap no longer remains.
        EXPECT_EQ(seqNos(db.conn(), "datum"), L({"1", "2", "3", "4", "5"}));
    }
}

TEST_F(ArticlesTest, NoArticleAtThePositionChangesNothing) {
    db.addArticles("datum", "g", "t", 2);
    openWorkbook("datum");
    const QStringList before = libraryFingerprint(db.conn());
    // Rows -1, 2 and 100 all lie outside the two-row list. Every writing command must refuse with
    // StoreError.
    for (int row : {-1, 2, 100}) {
        SCOPED_TRACE(row);
        EXPECT_THROW(store::deleteArticle(s, store::mainArticleAt(s, row)), store::StoreError);
        EXPECT_THROW(store::moveArticle(s, store::mainArticleAt(s, row), "datum1"),
                     store::StoreError);
        EXPECT_THROW(store::renameTitle(s, store::mainArticleAt(s, row), "x"), store::StoreError);
        EXPECT_THROW(store::changeCategoryAndTitle(s, store::mainArticleAt(s, row), "g", "x"),
                     store::StoreError);
        EXPECT_THROW(store::modifyArticle(s, store::mainArticleAt(s, row), "g", "x", false, "b"),
                     store::StoreError);
    }
    // An empty search result: the notice line of the list has no row behind it,
    // and writing there must not start a new article.
    store::openSearch(s, store::SearchMode::Title, "不存在");
    // A search for a title that does not exist leaves the main record set empty, so position 0 has
    // no row.
    ASSERT_EQ(s.ADOQuery1().recordCount(), 0);
    EXPECT_THROW(store::renameTitle(s, store::mainArticleAt(s, 0), "新"), store::StoreError);
    EXPECT_THROW(store::changeCategoryAndTitle(s, store::mainArticleAt(s, 0), "g", "新"),
                 store::StoreError);
    EXPECT_THROW(store::moveArticle(s, store::mainArticleAt(s, 0), "datum1"), store::StoreError);
    EXPECT_THROW(store::deleteArticle(s, store::mainArticleAt(s, 0)), store::StoreError);
    EXPECT_EQ(libraryFingerprint(db.conn()), before);
    // A transaction depth of 0 shows that none of the refused commands left a transaction open.
    EXPECT_EQ(s.connection().transactionDepth(), 0);
}

TEST_F(ArticlesTest, MoveAppendsLastInTheTargetAndKeepsTheBody) {
    db.addArticle("datum", "文", "甲", 1);
    // The rich-text body is the one with the embedded NUL. The plain body holds CRLF line breaks.
    db.addArticle("datum", "格式", "乙", 2, true, kRtf);
    db.addArticle("datum", "文", "丙", 3, false, "第一行\r\n第二行");
    db.addArticle("datum2", "x", "a", 5);
    db.addArticle("datum2", "x", "b", 9);
    const QStringList src = articleRows(db.conn(), "datum");
    openWorkbook("datum");

    // Position 1 is 乙. The datum2 rows start at 5 and 9, so the numbers seen afterwards come from
    // the move.
    store::moveArticle(s, store::mainArticleAt(s, 1), "datum2");
    EXPECT_EQ(titles(db.conn(), "datum"), L({"甲", "丙"}));
    EXPECT_EQ(seqNos(db.conn(), "datum"), L({"1", "2"}));
    EXPECT_EQ(titles(db.conn(), "datum2"), L({"a", "b", "乙"}));
    // The target is left numbered 1 to 3 with the moved article last. The source drops to 1 and 2,
    // unlike a delete, which leaves a gap.
    EXPECT_EQ(seqNos(db.conn(), "datum2"), L({"1", "2", "3"}));
    // Same fingerprint (category, title, flag, md5 of the body bytes).
    EXPECT_EQ(articleRows(db.conn(), "datum2").last(), src[1]);
    EXPECT_EQ(db.scalar("select content from datum2 where theme='乙'").toByteArray(), kRtf);
    EXPECT_EQ(mainTitles(s.ADOQuery1()), L({"甲", "丙"}));

    // A plain-text body moves as text.
    store::moveArticle(s, store::mainArticleAt(s, 1), "datum3");
    EXPECT_EQ(articleRows(db.conn(), "datum3"), QStringList{src[2]});
    EXPECT_EQ(s.connection().transactionDepth(), 0);
}

TEST_F(ArticlesTest, AFailedMoveLeavesBothWorkbooksAsTheyWere) {
    db.addArticles("datum", "g", "t", 3);
    db.addArticles("datum1", "h", "u", 2);
    const QStringList before = libraryFingerprint(db.conn());
    const QStringList src = articleRows(db.conn(), "datum", true);
    const QStringList dst = articleRows(db.conn(), "datum1", true);
    // Each trigger aborts a different step of the move: the insert into the target, the delete
    // from the source, and a number update in the target.
    const char* triggers[] = {
        "CREATE TRIGGER f BEFORE INSERT ON datum1 BEGIN SELECT RAISE(ABORT, 'no'); END",
        "CREATE TRIGGER f BEFORE DELETE ON datum BEGIN SELECT RAISE(ABORT, 'no'); END",
        "CREATE TRIGGER f BEFORE UPDATE OF SeqNo ON datum1 BEGIN SELECT RAISE(ABORT, 'no'); END",
    };
    openWorkbook("datum");
    for (const char* t : triggers) {
        SCOPED_TRACE(t);
        db.exec(QString::fromUtf8(t));
        EXPECT_THROW(store::moveArticle(s, store::mainArticleAt(s, 0), "datum1"),
                     store::StoreError);
        // The trigger is removed before the checks, so the next case can create f again and the
        // final move can succeed.
        db.exec("DROP TRIGGER f");
        EXPECT_EQ(s.connection().transactionDepth(), 0);
        EXPECT_EQ(libraryFingerprint(db.conn()), before);
        EXPECT_EQ(articleRows(db.conn(), "datum", true), src);
        EXPECT_EQ(articleRows(db.conn(), "datum1", true), dst);
        // The main record set again holds the unchanged rows.
        EXPECT_EQ(mainTitles(s.ADOQuery1()), L({"t1", "t2", "t3"}));
    }
    store::moveArticle(s, store::mainArticleAt(s, 0), "datum1");
    EXPECT_EQ(titles(db.conn(), "datum1"), L({"u1", "u2", "t1"}));
    // UsersData is not a workbook, so moving into it is refused.
    EXPECT_THROW(store::moveArticle(s, store::mainArticleAt(s, 0), "UsersData"), store::StoreError);
}

TEST_F(ArticlesTest, ChangeCategoryAndRenameKeepTheOrderNumber) {
    db.addArticle("datum", "读书", "甲", 1);
    db.addArticle("datum", "读书", "乙", 2);
    openWorkbook("datum");
    // The category 全部 is stored as 未分类, the same rule as storedCategory.
    store::changeCategoryAndTitle(s, store::mainArticleAt(s, 1), "全部", "新题");
    // The leading and trailing spaces of the new title are kept.
    store::renameTitle(s, store::mainArticleAt(s, 0), " 空格 ");
    const QStringList g = db.column("select * from datum order by seqno", "group");
    EXPECT_EQ(g, L({"读书", "未分类"}));
    EXPECT_EQ(titles(db.conn(), "datum"), L({" 空格 ", "新题"}));
    // Neither command changes the order numbers, so the rows keep 1 and 2.
    EXPECT_EQ(seqNos(db.conn(), "datum"), L({"1", "2"}));
}

TEST_F(ArticlesTest, AddAppendsToTheCurrentWorkbookWithTheNextNumber) {
    db.addArticle("datum1", "g", "a", 7);
    db.addArticle("datum1", "g", "b", std::nullopt);
    openWorkbook("datum1");
    store::addArticle(s, "全部", "新", true, kRtf);
    // Before the add, b (null) is listed ahead of a (7). The three rows end numbered 1 to 3 in
    // that order, with the new article last.
    EXPECT_EQ(titles(db.conn(), "datum1"), L({"b", "a", "新"}));
    EXPECT_EQ(seqNos(db.conn(), "datum1"), L({"1", "2", "3"}));
    EXPECT_EQ(db.scalar("select [group] from datum1 where theme='新'").toString(), "未分类");
    EXPECT_EQ(db.scalar("select content from datum1 where theme='新'").toByteArray(), kRtf);
    // Position 0 of the main list is overwritten with a plain-text body. The stored content then
    // reads back as that text.
    store::modifyArticle(s, store::mainArticleAt(s, 0), "g2", "改", false, QByteArray("正文"));
    EXPECT_EQ(db.scalar("select content from datum1 where theme='改'").toString(), "正文");
}

TEST_F(ArticlesTest, SearchReadsTheMainWorkbookOnly) {
    db.addArticle("datum", "g", "读笔记", 1);
    db.addArticle("datum", "g", "ABC", 2, true, kRtf);
    db.addArticle("datum", "g", "闲谈", 3, false, "读书之乐 100%");
    db.addArticle("datum", "g", "笔记二", 4);
    // 笔记本 sits in datum1, which is the current workbook, yet it must never appear in a hit list.
    db.addArticle("datum1", "g", "笔记本", 1);
    openWorkbook("datum1");
    struct Case {
        store::SearchMode mode;
        const char* keyword;
        const char* hits;  // in title order (pinyin)
    } cases[] = {
        {store::SearchMode::Title, "笔记", "笔记二 读笔记"},
        {store::SearchMode::Title, "abc", "ABC"},  // Latin letters ignore case
        {store::SearchMode::Title, "没有", ""},
        {store::SearchMode::Content, "读书", "闲谈"},
        // A rich-text body matches only its markup, literally.
        {store::SearchMode::Content, "\\b bold", "ABC"},
        {store::SearchMode::Content, "ansicpg936", "ABC"},
        {store::SearchMode::Content, "中文", ""},
        {store::SearchMode::Content, "100%", "闲谈"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        store::openSearch(s, c.mode, QString::fromUtf8(c.keyword));
        const QString hits = QString::fromUtf8(c.hits);
        EXPECT_EQ(mainTitles(s.ADOQuery1()), hits.isEmpty() ? QStringList() : hits.split(' '));
    }
    // "%" alone: every title of the main workbook that is not null.
    db.exec("update datum set theme=null where theme='读笔记'");
    store::openSearch(s, store::SearchMode::Title, "%");
    QStringList all = mainTitles(s.ADOQuery1());
    all.sort();
    QStringList expected = L({"ABC", "笔记二", "闲谈"});
    expected.sort();
    EXPECT_EQ(all, expected);
    // Searching does not switch the current workbook away from datum1.
    EXPECT_EQ(s.currentTable(), "datum1");
    // This is the same statement whose LIKE behaviour the article store test checks directly.
    EXPECT_EQ(store::searchSql(store::SearchMode::Title),
              "SELECT * FROM datum WHERE [theme] LIKE :theme ORDER  By theme");

    // Deleting a hit removes it from datum (into the recycle bin), and the
    // search stays the main record set's query.
    db.exec("update datum set theme='读笔记' where theme is null");
    store::openSearch(s, store::SearchMode::Title, "笔记");
    // Position 0 of the hits is 笔记二. Only that row leaves datum, and 读笔记 remains the single hit in
    // the list.
    store::deleteArticle(s, store::mainArticleAt(s, 0));
    EXPECT_EQ(titles(db.conn(), "datum"), L({"读笔记", "ABC", "闲谈"}));
    EXPECT_EQ(titles(db.conn(), "datum1"), L({"笔记本"}));
    EXPECT_EQ(mainTitles(s.ADOQuery1()), L({"读笔记"}));
}

// One article by workbook and id, as the viewer reads it: bodies byte for
// byte, missing articles none, tables that are no workbook's refused.
TEST_F(ArticlesTest, ReadsOneArticleById) {
    // The returned id is the key later looked up together with the table name.
    const qint64 rtf = db.addArticle("datum", "读书", "富文本", 1, true, kRtf);
    const qint64 plain = db.addArticle("datum", "随笔", "纯文本", 2, false, "第一行\r\n第二行");
    const qint64 nullGroup = db.addArticle("datum1", "x", "无分类", 1);
    // A null category is read back as an empty string.
    db.exec("update datum1 set [group]=null");
    // A workbook written by another tool keeps its bodies in the table itself.
    db.exec("drop table datum2");
    db.exec("drop table [datum2$body]");
    db.exec(
        "create table datum2 (id integer primary key, [group] text, theme text, "
        "isformat text, content text)");
    db.exec(
        "insert into datum2 (id, [group], theme, isformat, content) "
        "values (7, '旧', '外来', 'True', :body)",
        {{"body", QByteArray("{\\rtf1 x}")}});
    struct Case {
        const char* name;
        store::ArticleRef ref;
        const char* title;  // null: no article
        const char* category;
        bool isFormat;
        QByteArray body;
    } cases[] = {
        {"rtf", {"datum", rtf}, "富文本", "读书", true, kRtf},
        {"plain", {"DATUM", plain}, "纯文本", "随笔", false, QByteArray("第一行\r\n第二行")},
        {"null category", {"datum1", nullGroup}, "无分类", "", false, QByteArray("正文")},
        {"body in the table", {"datum2", 7}, "外来", "旧", true, QByteArray("{\\rtf1 x}")},
        {"missing id", {"datum", 99999}, nullptr, "", false, {}},
        {"no id", {"datum", -1}, nullptr, "", false, {}},
        {"id of another workbook", {"datum3", rtf}, nullptr, "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<store::ArticleText> a = store::readArticle(db.conn(), c.ref);
        ASSERT_EQ(a.has_value(), c.title != nullptr);
        if (!a) continue;
        EXPECT_EQ(a->id, c.ref.id);
        EXPECT_EQ(a->title, QString::fromUtf8(c.title));
        EXPECT_EQ(a->category, QString::fromUtf8(c.category));
        EXPECT_EQ(a->isFormat, c.isFormat);
        EXPECT_EQ(a->body, c.body);
    }
    db.exec("drop table datum3");
    // Four names must be refused with StoreError: the dropped datum3, UsersData, a name containing
    // brackets and statement text, and the empty name.
    for (const char* table : {"datum3", "UsersData", "datum]; drop table datum; --", ""}) {
        SCOPED_TRACE(table);
        EXPECT_THROW(store::readArticle(db.conn(), {QString::fromUtf8(table), rtf}),
                     store::StoreError);
    }
    // Two rows remain in datum, so none of the refused names changed the table.
    EXPECT_EQ(db.scalar("select count(*) from datum").toInt(), 2);
}
