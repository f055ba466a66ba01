// The full-text index: which queries find which articles (RTF text yes,
// markup no, Chinese runs, Latin case and width), the index kept equal to a
// fresh build by every write command, and the resumable build.

#include "store/FullText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "store/Append.h"
#include "store/Articles.h"
#include "store/Categories.h"
#include "store/EngineDetail.h"
#include "store/Maintenance.h"
#include "store/Transfer.h"
#include "tests/support/TempDb.h"

namespace {

QStringList L(std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* s : items) l << QString::fromUtf8(s);
    l.sort();
    return l;
}

// 内容 and 宋体 in code page 936, "naïve" in its font's code page 1252 (an
// ANSI font without one reads in the document's code page, as the viewer
// shows it); the font name and the control words are markup, "RTF", "bold"
// and 内容 are text. The field shows its result only.
const QByteArray kRtf(
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
    "{\\f1\\fcharset0\\cpg1252 Arial;}}"
    "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator Msftedit;}"
    "\\viewkind4\\uc1\\pard\\f0\\fs24 \\'c4\\'da\\'c8\\'dd RTF \\b bold\\b0\\par\r\n"
    "{\\field{\\*\\fldinst HYPERLINK \"http://hidden.example\"}{\\fldrslt shown}}"
    " caf\\u233?\\par\r\n"
    "{\\v secret}{\\pict\\pngblip 89504e47deadbeef}{\\f1 na\\'efve}\\par}");

class FullTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
    }

    QStringList find(const QString& query, int workbook = -1) {
        QStringList out;
        for (const auto& h : store::searchFullText(db.conn(), query, workbook).hits) out << h.title;
        out.sort();
        return out;
    }

    void buildAll(store::Connection& c) {
        while (!store::buildFullTextStep(c, 1000).finished) {
        }
    }

    testsupport::TempDb db;
};

TEST_F(FullTextTest, QueriesFindTheArticlesWhoseTextHoldsEveryWord) {
    db.addArticle("datum", "史", "国史", 1, false,
                  "中华人民共和国成立于1949年。Hello World, e-mail");
    db.addArticle("datum", "技", "富文本", 2, true, kRtf);
    db.addArticle("datum", "技", "全角", 3, false, "ＱＴ框架，ＡＢＣ１２３");
    db.addArticle("datum", "技", "Qt入门", 4, false, "编程");
    db.addArticle("datum1", "史", "民国", 1, false, "中华 民国");
    buildAll(db.conn());

    struct Case {
        const char* query;
        QStringList titles;
    };
    const Case cases[] = {
        {"中华", L({"国史", "民国"})},
        {"华人", L({"国史"})},
        {"人民共和", L({"国史"})},
        {"人", L({"国史"})},  // one character
        {"中华民国", L({})},  // the text has a blank in between
        {"hello", L({"国史"})},
        {"HeLLo", L({"国史"})},
        {"ｈｅｌｌｏ", L({"国史"})},  // full-width query
        {"hel", L({"国史"})},         // a word is found by its start
        {"ello", L({})},              // but not from its middle
        {"1949", L({"国史"})},
        {"e-mail", L({"国史"})},
        {"内容", L({"富文本"})},  // RTF text in code page 936
        {"bold", L({"富文本"})},
        {"rtf", L({"富文本"})},
        {"shown", L({"富文本"})},  // a field's result
        {"café", L({"富文本"})},   // \u escape
        {"宋体", L({})},           // font name
        {"naïve", L({"富文本"})},  // the font's code page
        {"arial", L({})},
        {"secret", L({})},    // hidden text
        {"deadbeef", L({})},  // picture data
        {"fonttbl", L({})},
        {"ansicpg936", L({})},
        {"hidden", L({})},  // field instruction
        {"msftedit", L({})},
        {"qt框架", L({"全角"})},  // full-width text, half-width query
        {"abc123", L({"全角"})},
        {"ＱＴ", L({"Qt入门", "全角"})},  // title or body
        {"qt 编程", L({"Qt入门"})},       // title and body
        {"中华 hello", L({"国史"})},
        {"中华 编程", L({})},
        {"", L({})},
        {"，。", L({})},
        {"\"中华\" OR", L({})},  // query syntax is plain text
    };
    for (const Case& c : cases) EXPECT_EQ(find(QString::fromUtf8(c.query)), c.titles) << c.query;

    EXPECT_EQ(find("中华", 1), L({"民国"}));
    EXPECT_EQ(find("中华", 0), L({"国史"}));
    EXPECT_EQ(find("中华", 2), L({}));
}

TEST_F(FullTextTest, ResultsCarryWorkbookCategoryAndTheHitInTheSnippet) {
    db.addArticle("datum", "读书", "甲", 1, false, "开头的一段话。\r\n这里讲共和国的历史");
    db.addArticle("datum1", "随笔", "共和", 1, false, "无关的正文");
    buildAll(db.conn());
    const store::FullTextResult r = store::searchFullText(db.conn(), "共和");
    ASSERT_EQ(r.total, 2);
    ASSERT_EQ(r.hits.size(), 2);
    const store::FullTextHit& a = r.hits[0];
    EXPECT_EQ(a.workbook, 0);
    EXPECT_EQ(a.group, "读书");
    EXPECT_EQ(a.title, "甲");
    EXPECT_FALSE(a.snippet.contains(u'\n'));
    ASSERT_GE(a.hitStart, 0);
    EXPECT_EQ(a.snippet.mid(a.hitStart, a.hitLength), "共和");
    const store::FullTextHit& b = r.hits[1];
    EXPECT_EQ(b.workbook, 1);
    EXPECT_EQ(b.title, "共和");
    EXPECT_EQ(b.hitStart, -1);  // only the title holds it
    EXPECT_EQ(b.snippet, "无关的正文");

    // total counts every match, hits stop at the limit
    const store::FullTextResult limited = store::searchFullText(db.conn(), "共和", -1, 1);
    EXPECT_EQ(limited.total, 2);
    EXPECT_EQ(limited.hits.size(), 1);
}

TEST(FullTextFirstHit, FindsTheEarliestWordWithTheIndexRules) {
    struct Case {
        const char* text;
        const char* query;
        int start;
        int length;
    };
    const Case cases[] = {
        {"abc 中华人民", "人民 中华", 4, 2},
        {"Ｈｅｌｌｏ world", "hello", 0, 5},
        {"ahello hello", "hello", 7, 5},  // word start only
        {"中华", "民国", -1, 0},
        {"", "中", -1, 0},
    };
    for (const Case& c : cases) {
        const QPair<int, int> hit = store::findFirstHit(
            QString::fromUtf8(c.text), store::parseFullTextQuery(QString::fromUtf8(c.query)));
        EXPECT_EQ(hit.first, c.start) << c.text;
        EXPECT_EQ(hit.second, c.length) << c.text;
    }
}

// The index against what a fresh build of the articles gives, term by term:
// the articles each term occurs in and how often, in each column.
class FullTextConsistencyTest : public FullTextTest {
  protected:
    void SetUp() override {
        FullTextTest::SetUp();
        db.addArticle("datum", "读书", "甲文", 1, false, "第一篇正文");
        db.addArticle("datum", "读书", "乙文", 2, true, kRtf);
        db.addArticle("datum", "随笔", "丙文", 3, false, "第三篇");
        db.addArticle("datum1", "旧", "乙文", 1, false, "另一本里的");
        buildAll(db.conn());
        s.setCurrentTable("datum");
        s.OpenDb(store::workbookOpenSql("datum"));
    }

    static QStringList indexTerms(store::Connection& c) {
        using store::detail::Stmt;
        store::detail::exec(c.handle(),
                            "CREATE VIRTUAL TABLE IF NOT EXISTS temp.terms USING "
                            "fts4aux(main, 'fulltext$index')");
        QStringList rows;
        Stmt terms(c.handle(),
                   "SELECT term, col, documents, occurrences FROM temp.terms ORDER BY "
                   "term, col");
        Stmt docs(c.handle(),
                  "SELECT group_concat(docid) FROM (SELECT docid FROM "
                  "[fulltext$index] WHERE [fulltext$index] MATCH ? ORDER BY docid)");
        while (terms.step()) {
            QString row = QStringList{terms.value(0).toString(), terms.value(1).toString(),
                                      terms.value(2).toString(), terms.value(3).toString()}
                              .join(u'|');
            if (terms.value(1).toString() == u'*') {
                docs.bind(1, u'"' + terms.value(0).toString() + u'"');
                docs.step();
                row += u'|' + docs.value(0).toString();
                docs.reset();
            }
            rows << row;
        }
        return rows;
    }

    // A fresh build in a copy of the database.
    QStringList rebuiltTerms() {
        const QString copy = db.dbPath() + QStringLiteral(".rebuilt");
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(db.dbPath(), copy));
        QStringList terms;
        {
            store::Connection c;
            c.setConnectionString(store::makeConnectionString(copy, store::kDatabasePassword));
            c.open();
            store::resetFullTextIndex(c);
            buildAll(c);
            terms = indexTerms(c);
        }
        QFile::remove(copy);
        return terms;
    }

    void expectConsistent(const char* after) {
        SCOPED_TRACE(after);
        store::Connection& c = s.connection();
        EXPECT_EQ(store::fullTextState(c), store::FullTextState::Ready);
        const QStringList now = indexTerms(c);
        EXPECT_FALSE(now.isEmpty());
        EXPECT_EQ(now, rebuiltTerms());
        // the content table is empty but while a trigger takes an article out
        store::detail::Stmt left(c.handle(), "SELECT count(*) FROM [fulltext$removed]");
        left.step();
        EXPECT_EQ(left.int64(0), 0);
    }

    store::ArticleStore s;
};

TEST_F(FullTextConsistencyTest, EveryWriteCommandKeepsTheIndexCurrent) {
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"add plain", [&] { store::addArticle(s, "读书", "新加", false, "新加的正文 NewWord"); }},
        {"add rtf", [&] { store::addArticle(s, "读书", "新RTF", true, kRtf); }},
        {"modify",
         [&] {
             store::modifyArticle(s, store::mainArticleAt(s, 0), "读书", "改后", false,
                                  "改过的正文");
         }},
        {"modify to rtf",
         [&] { store::modifyArticle(s, store::mainArticleAt(s, 1), "读书", "乙文", true, kRtf); }},
        {"rename", [&] { store::renameTitle(s, store::mainArticleAt(s, 0), "又改名"); }},
        {"rename case", [&] { store::renameTitle(s, store::mainArticleAt(s, 3), "newrtf"); }},
        {"category and title",
         [&] { store::changeCategoryAndTitle(s, store::mainArticleAt(s, 2), "杂", "丙二"); }},
        {"delete", [&] { store::deleteArticle(s, store::mainArticleAt(s, 0)); }},
        {"move", [&] { store::moveArticle(s, store::mainArticleAt(s, 0), "datum2"); }},
        {"category rename",
         [&] { store::renameCategory(s.connection(), "datum", "读书", "阅读"); }},
        {"transfer all",
         [&] { store::transferArticles(s, "datum", "datum1", "", store::TransferMode::All); }},
        {"transfer no duplicates, delete",
         [&] {
             store::transferArticles(s, "datum1", "datum3", "",
                                     store::TransferMode::NoDuplicatesDelete);
         }},
        {"transfer one category, delete",
         [&] {
             store::transferArticles(s, "datum3", "datum", "阅读", store::TransferMode::AllDelete);
         }},
        {"another connection (AddDB)",
         [&] { db.addArticle("datum2", "外来", "另一进程", 5, true, kRtf); }},
        {"AddDB append", [&] { store::appendArticles(db.conn(), "datum2", s, "datum3", false); }},
        {"clear", [&] { store::clearWorkbook(s, "datum1"); }},
        // the body table written directly: a body taken away, one moved to
        // another article, one given back
        {"body deleted",
         [&] {
             db.addArticle("datum", "读书", "无正文", 7, false, "将被拿走的正文");
             db.addArticle("datum", "读书", "有正文", 8, false, "将被移走的正文");
             db.exec(
                 "delete from [datum$body] where rid = (select id from datum where theme = "
                 "'无正文')");
         }},
        {"body moved",
         [&] {
             db.exec(
                 "update [datum$body] set rid = (select id from datum where theme = '无正文') "
                 "where rid = (select id from datum where theme = '有正文')");
         }},
        {"body replaced",
         [&] {
             db.exec(
                 "insert or replace into [datum$body](rid, content) select id, '换上的正文' "
                 "from datum where theme = '无正文'");
         }},
    };
    for (const Step& step : steps) {
        step.run();
        s.reopenMain();
        expectConsistent(step.name);
    }
    // the words follow the articles: the other process's article and its AddDB copy, the
    // bodies written directly
    EXPECT_EQ(find("另一进程"), L({"另一进程", "另一进程"}));
    EXPECT_EQ(find("拿走"), L({}));
    EXPECT_EQ(find("移走"), L({}));
    EXPECT_EQ(find("换上"), L({"无正文"}));
}

// A library indexed by an earlier version: that index kept its own copy of
// the texts. It counts as missing, and the next build replaces it.
TEST_F(FullTextTest, AnIndexOfTheEarlierKindIsReplaced) {
    db.addArticle("datum", "读书", "旧索引", 1, false, "旧版本的正文");
    db.exec(
        "create virtual table [fulltext$index] using fts4(body, title, tokenize=yunjan, "
        "matchinfo=fts3, compress=yunjan_zip, uncompress=yunjan_unzip)");
    db.exec(
        "create table [fulltext$build](book integer primary key, done integer not null, "
        "finished integer not null)");
    db.exec(
        "insert into [fulltext$index](docid, body, title) select rowid, '过时的', theme "
        "from datum");
    EXPECT_EQ(store::fullTextState(db.conn()), store::FullTextState::Missing);
    buildAll(db.conn());
    EXPECT_EQ(store::fullTextState(db.conn()), store::FullTextState::Ready);
    EXPECT_FALSE(store::detail::tableExists(db.conn().handle(), "fulltext$index_content"));
    EXPECT_EQ(find("正文"), L({"旧索引"}));
    EXPECT_EQ(find("过时"), L({}));
    db.addArticle("datum", "读书", "新文", 2, false, "新版本的正文");
    EXPECT_EQ(find("版本"), L({"新文", "旧索引"}));
}

TEST_F(FullTextTest, BuildStopsAnywhereAndGoesOnLater) {
    db.addArticles("datum", "读书", "篇", 25);
    db.addArticles("datum2", "读书", "章", 10);
    EXPECT_EQ(store::fullTextState(db.conn()), store::FullTextState::Missing);

    store::FullTextProgress p = store::buildFullTextStep(db.conn(), 10);
    EXPECT_EQ(p.done, 10);
    EXPECT_EQ(p.total, 35);
    EXPECT_FALSE(p.finished);
    EXPECT_EQ(store::fullTextState(db.conn()), store::FullTextState::Partial);

    // writes between steps, from another connection, are indexed too
    db.addArticle("datum", "读书", "中途加的", 99, false, "中途");
    db.exec("delete from datum where theme = '篇3'");
    db.closeConnection();
    {
        store::Connection other;
        other.setConnectionString(
            store::makeConnectionString(db.dbPath(), store::kDatabasePassword));
        p = store::fullTextProgress(other);
        EXPECT_EQ(p.done, 9);
        EXPECT_EQ(p.total, 35);
        buildAll(other);
        EXPECT_EQ(store::fullTextProgress(other).done, 35);
    }
    EXPECT_EQ(store::fullTextState(db.conn()), store::FullTextState::Ready);
    EXPECT_EQ(find("中途"), L({"中途加的"}));
    EXPECT_EQ(find("篇3"), L({}));
    EXPECT_EQ(store::searchFullText(db.conn(), "篇").total, 24);
    EXPECT_EQ(store::searchFullText(db.conn(), "章").total, 10);
}

// Clearing a workbook that holds most of the library starts the index
// afresh instead of taking every article out word by word; a smaller one is
// taken out article by article and the index stays ready. Either way the
// cleared articles are not found and the others are.
TEST_F(FullTextTest, ClearingAWorkbookLeavesOnlyTheOthersInTheIndex) {
    struct Case {
        const char* name;
        int clearedArticles;
        int otherArticles;
        store::FullTextState afterClear;
    };
    const Case cases[] = {
        {"the larger workbook", 5, 2, store::FullTextState::Partial},
        {"the smaller workbook", 2, 5, store::FullTextState::Ready},
        {"as large as the others", 3, 3, store::FullTextState::Ready},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TempDb t;
        t.conn().createArticleTable("datum1");
        for (int i = 0; i < k.clearedArticles; ++i)
            t.addArticle("datum1", "杂", QStringLiteral("清%1").arg(i), i + 1, false,
                         "要清掉的正文");
        for (int i = 0; i < k.otherArticles; ++i)
            t.addArticle("datum", "杂", QStringLiteral("留%1").arg(i), i + 1, false,
                         "留下来的正文");
        store::createFullTextIndex(t.conn());
        buildAll(t.conn());
        store::ArticleStore s;
        s.connection().setConnectionString(
            store::makeConnectionString(t.dbPath(), store::kDatabasePassword));
        s.connection().open();
        store::clearWorkbook(s, "datum1");
        EXPECT_EQ(store::fullTextState(s.connection()), k.afterClear);
        buildAll(s.connection());
        EXPECT_EQ(store::searchFullText(s.connection(), "清掉").total, 0);
        EXPECT_EQ(store::searchFullText(s.connection(), "留下").total, k.otherArticles);
    }
}

TEST_F(FullTextTest, CompactionRebuildsTheIndex) {
    db.addArticle("datum", "读书", "甲", 1, false, "压缩前的正文");
    buildAll(db.conn());
    db.closeConnection();
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql("datum"));
    store::CompactDB(s, "data/YunjanDB.mdb", store::kDatabasePassword);
    store::Connection& c = s.connection();
    EXPECT_EQ(store::fullTextState(c), store::FullTextState::Partial);
    EXPECT_EQ(store::searchFullText(c, "压缩").total, 0);
    while (!store::buildFullTextStep(c, 100).finished) {
    }
    EXPECT_EQ(store::searchFullText(c, "压缩").total, 1);
    // the program still sees only its own tables
    EXPECT_FALSE(c.tableNames().join(u',').contains("fulltext"));
}

TEST_F(FullTextTest, AWorkbookMadeLaterGetsItsTriggers) {
    db.exec("drop table datum3");
    db.exec("drop table [datum3$body]");
    buildAll(db.conn());
    db.exec("select * into datum3 from datum where 1=2");
    db.addArticle("datum3", "读书", "后来的", 1, false, "后来的工作簿");
    EXPECT_EQ(find("工作簿", 3), L({"后来的"}));
    EXPECT_EQ(store::fullTextState(db.conn()), store::FullTextState::Ready);
}

}  // namespace
