// CherryTree libraries in: the same small tree as a .ctd (XML) and a .ctb
// (SQLite) file, written here in the layout CherryTree 0.99 writes, gives the
// same articles; hostile files (deep nesting, document type definitions,
// loops, views, links to files) are refused or read as plain data; the
// import is all or nothing.

#include "store/CherryTree.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include "richtext/core/RtfPlainText.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/TempDb.h"

namespace {

// A rich node 读书 (heading, bold, red, a web link, a file link, a code box
// and a table anchored in the text) with a code child and a plain grandchild,
// and a second top node. The table's header row 甲 乙 comes last, as
// CherryTree writes it.
const char* const kCtd = R"(<?xml version="1.0" encoding="UTF-8"?>
<cherrytree>
  <bookmarks list=""/>
  <node name="读书" unique_id="1" prog_lang="custom-colors" tags="" readonly="0" custom_icon_id="0" is_bold="0" foreground="" ts_creation="1700000000" ts_lastsave="1700000000">
    <rich_text scale="h1" justification="center">第一章</rich_text>
    <rich_text>
正文 </rich_text>
    <rich_text weight="heavy">粗体</rich_text>
    <rich_text foreground="#ffff00000000"> 红色 {a}\b</rich_text>
    <rich_text link="webs https://example.org/">网址</rich_text>
    <rich_text link="file L2V0Yy9wYXNzd2Q=">文件</rich_text>
    <rich_text>
前</rich_text>
    <codebox char_offset="24" justification="left" frame_width="500" frame_height="100" width_in_pixels="1" syntax_highlighting="python" highlight_brackets="1" show_line_numbers="0">x = 1</codebox>
    <table char_offset="25" justification="left" col_min="40" col_max="400"><row><cell>1</cell><cell>2</cell></row><row><cell>甲</cell><cell>乙</cell></row></table>
    <rich_text>后</rich_text>
    <node name="代码" unique_id="2" prog_lang="python" tags="" readonly="0" custom_icon_id="0" is_bold="0" foreground="" ts_creation="0" ts_lastsave="0">
      <rich_text>print("你好")
</rich_text>
      <node name="纯文本" unique_id="3" prog_lang="plain-text" tags="" readonly="0" custom_icon_id="0" is_bold="0" foreground="" ts_creation="0" ts_lastsave="0">
        <rich_text>一行
两行</rich_text>
      </node>
    </node>
  </node>
  <node name="" unique_id="4" prog_lang="custom-colors" tags="" readonly="0" custom_icon_id="0" is_bold="0" foreground="" ts_creation="0" ts_lastsave="0">
    <rich_text>无名</rich_text>
  </node>
</cherrytree>
)";

// Schema for the .ctb fixtures. node holds each node's name, text and syntax. children holds the
// parent link and sibling order. codebox and grid hold objects anchored in a node's text by
// character offset. Inserts fill only the columns a test needs, so the rest stay NULL.
const char* const kCtbSchema = R"(
CREATE TABLE node (node_id INTEGER UNIQUE, name TEXT, txt TEXT, syntax TEXT, tags TEXT, is_ro INTEGER, is_richtxt INTEGER, has_codebox INTEGER, has_table INTEGER, has_image INTEGER, level INTEGER, ts_creation INTEGER, ts_lastsave INTEGER);
CREATE TABLE codebox (node_id INTEGER, offset INTEGER, justification TEXT, txt TEXT, syntax TEXT, width INTEGER, height INTEGER, is_width_pix INTEGER, do_highl_bra INTEGER, do_show_linenum INTEGER);
CREATE TABLE grid (node_id INTEGER, offset INTEGER, justification TEXT, txt TEXT, col_min INTEGER, col_max INTEGER);
CREATE TABLE image (node_id INTEGER, offset INTEGER, justification TEXT, anchor TEXT, png BLOB, filename TEXT, link TEXT, time INTEGER);
CREATE TABLE children (node_id INTEGER UNIQUE, father_id INTEGER, sequence INTEGER, master_id INTEGER);
CREATE TABLE bookmark (node_id INTEGER UNIQUE, sequence INTEGER);
)";

// The rich node's txt as the .ctb stores it. It has the same rich_text runs as node 读书 in kCtd,
// but no codebox or table: the .ctb keeps those in their own tables at offsets 24 and 25. Both
// formats must still give the same RTF.
const char* const kRich1 = R"(<?xml version="1.0" encoding="UTF-8"?>
<node><rich_text scale="h1" justification="center">第一章</rich_text><rich_text>
正文 </rich_text><rich_text weight="heavy">粗体</rich_text><rich_text foreground="#ffff00000000"> 红色 {a}\b</rich_text><rich_text link="webs https://example.org/">网址</rich_text><rich_text link="file L2V0Yy9wYXNzd2Q=">文件</rich_text><rich_text>
前</rich_text><rich_text>后</rich_text></node>)";

// Small wrapper over a raw SQLite handle for building .ctb files. Every failing call is reported
// through EXPECT, so a broken fixture shows in the test output instead of quietly producing a
// different database.
class Sqlite {
  public:
    explicit Sqlite(const QString& path) {
        // Opening creates the file if it is absent. The path goes through QFile::encodeName so the
        // Chinese file names reach SQLite in the file-system encoding.
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
    }
    // Tests put each Sqlite object in its own block so the handle is closed before readCherryTree
    // opens the same file.
    ~Sqlite() { sqlite3_close(db_); }
    void exec(const QString& sql) {
        char* err = nullptr;
        // sqlite3_exec runs every statement in the string, which is how the multi-statement schema
        // is created in one call. On failure the message is printed together with the SQL that
        // failed.
        EXPECT_EQ(sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "") << " in " << sql.toStdString();
        // SQLite allocates err and it must be released with sqlite3_free. err stays null on
        // success, and sqlite3_free accepts null.
        sqlite3_free(err);
    }
    // Inserts one node row and its children row. father 0 marks a top-level node and seq orders
    // siblings. is_richtxt follows from syntax: it is 1 only for "custom-colors", so "python" and
    // "plain-text" nodes are stored as plain text.
    void node(int id, const QString& name, const QString& txt, const char* syntax, int father,
              int seq) {
        sqlite3_stmt* s = nullptr;
        // Bound parameters let names and texts hold quotes and newlines, such as the print("你好")
        // line, without any escaping.
        sqlite3_prepare_v2(db_,
                           "insert into node (node_id, name, txt, syntax, is_richtxt, level) "
                           "values (?, ?, ?, ?, ?, 0)",
                           -1, &s, nullptr);
        sqlite3_bind_int(s, 1, id);
        const QByteArray n = name.toUtf8(), t = txt.toUtf8();
        // Lengths are byte counts of the UTF-8 arrays, not QString lengths, because each Chinese
        // character here takes three bytes. SQLITE_TRANSIENT makes SQLite copy the bytes.
        sqlite3_bind_text(s, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        // syntax is a string literal at every call, so SQLITE_STATIC, which makes no copy, is
        // enough.
        sqlite3_bind_text(s, 4, syntax, -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 5, qstrcmp(syntax, "custom-colors") == 0 ? 1 : 0);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        // The fourth children column, master_id, is always 0 in these fixtures.
        exec(QStringLiteral("insert into children values (%1, %2, %3, 0)")
                 .arg(id)
                 .arg(father)
                 .arg(seq));
    }

  private:
    sqlite3* db_ = nullptr;
};

class CherryTreeTest : public ::testing::Test {
  protected:
    // Writes raw bytes into the per-test temporary directory and returns the path. The file closes
    // when f leaves scope, before the caller reads it. Reusing a name overwrites the file, because
    // WriteOnly truncates.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString ctd() { return write(QStringLiteral("笔记.ctd"), kCtd); }
    // Builds the .ctb twin of kCtd. It has the same four nodes and parent links. Node 4 is the
    // second top node (seq 2). The code box sits at offset 24 and the table at offset 25 of node
    // 1.
    QString ctb() {
        const QString path = dir.filePath(QStringLiteral("笔记.ctb"));
        Sqlite db(path);
        db.exec(QString::fromUtf8(kCtbSchema));
        db.node(1, QStringLiteral("读书"), QString::fromUtf8(kRich1), "custom-colors", 0, 1);
        db.node(2, QStringLiteral("代码"), QStringLiteral("print(\"你好\")\n"), "python", 1, 1);
        db.node(3, QStringLiteral("纯文本"), QStringLiteral("一行\n两行"), "plain-text", 2, 1);
        // An empty name, as in the .ctd; the reader must turn it into the title 无标题.
        db.node(4, QString(),
                QStringLiteral("<?xml version=\"1.0\"?><node><rich_text>无名</rich_text></node>"),
                "custom-colors", 0, 2);
        db.exec(
            QStringLiteral("insert into codebox (node_id, offset, txt) values (1, 24, 'x = 1')"));
        // The grid row stores the table as XML text, with the header row 甲 乙 last, as the .ctd has
        // it.
        db.exec(QStringLiteral(
            "insert into grid (node_id, offset, txt) values (1, 25, '<table col_min=\"40\" "
            "col_max=\"400\"><row><cell>1</cell><cell>2</cell></row><row><cell>甲</cell>"
            "<cell>乙</cell></row></table>')"));
        return path;
    }

    // Temporary directory removed with the fixture, so every test starts with no files.
    QTemporaryDir dir;
};

// Both formats must give the same flattened list in pre-order. Each node's category is the path of
// its ancestors' names: 纯文本 under 代码 under 读书 gets 读书/代码. Top-level nodes get 未分类.
TEST_F(CherryTreeTest, BothFormatsGiveTheSameArticles) {
    for (const QString& path : {ctd(), ctb()}) {
        SCOPED_TRACE(path.toStdString());
        const auto r = store::readCherryTree(path);
        ASSERT_TRUE(r) << r.error().toStdString();
        const QList<store::CherryNode>& n = r.value().nodes;
        // All four nodes survive flattening, the nested ones included.
        ASSERT_EQ(n.size(), 4);
        struct Want {
            const char *title, *category;
            // rich is expected only for custom-colors nodes. The code and plain-text nodes keep
            // their text verbatim in text.
            bool rich;
        } want[] = {{"读书", "未分类", true},
                    {"代码", "读书", false},
                    {"纯文本", "读书/代码", false},
                    {"无标题", "未分类", true}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(n[i].title, QString::fromUtf8(want[i].title));
            EXPECT_EQ(n[i].category, QString::fromUtf8(want[i].category));
            EXPECT_EQ(n[i].rich, want[i].rich);
        }
        EXPECT_EQ(n[1].text, QStringLiteral("print(\"你好\")\n"));
        EXPECT_EQ(n[2].text, QStringLiteral("一行\n两行"));

        // The rich node: its text with the code box and the table at their
        // places, and its formatting.
        const QByteArray rtf = n[0].rtf;
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        // simplified() collapses whitespace, so paragraph breaks don't matter. The expected order
        // puts the code box text right after 前. The table comes next, with its header row 甲 乙
        // moved first and cells separated by tabs. {a}\b shows that RTF control characters come
        // through as text.
        EXPECT_EQ(richtext::rtfPlainText(rtf).simplified(),
                  QStringLiteral("第一章 正文 粗体 红色 {a}\\b网址文件 前x = 1 甲\t乙 1\t2 后")
                      .simplified())
            << rtf.toStdString();
        // The h1 heading is expected centred (\qc), bold and at \fs40, which is in half-points, so
        // 20 pt.
        EXPECT_TRUE(rtf.contains("\\pard\\qc {\\b\\fs40 ")) << rtf.toStdString();
        EXPECT_TRUE(rtf.contains("{\\b \\u31895?\\u20307?}"));
        EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
        // A web link must become an RTF HYPERLINK field.
        EXPECT_TRUE(rtf.contains("HYPERLINK \"https://example.org/\""));
        // A link to a file stays text: nothing in the article can open it.
        EXPECT_FALSE(rtf.contains("L2V0Yy9wYXNzd2Q"));
        EXPECT_FALSE(rtf.contains("file:"));
        // The nameless second top node still keeps its body.
        EXPECT_EQ(richtext::rtfPlainText(n[3].rtf).trimmed(), QStringLiteral("无名"));
    }
}

TEST_F(CherryTreeTest, HostileOrBrokenXmlIsRefused) {
    // 300 nested nodes, more than kCherryMaxDepth, which must give the 层次超过 error. The cases after
    // it expect DTDs to be refused as incomplete files rather than expanded or loaded. That holds
    // for internal entities that multiply text and for an external DTD. An XML file whose root is
    // not cherrytree gets a different message.
    QByteArray deep = "<?xml version=\"1.0\"?><cherrytree>";
    for (int i = 0; i < 300; ++i) deep += "<node name=\"n\" prog_lang=\"plain-text\">";
    for (int i = 0; i < 300; ++i) deep += "</node>";
    deep += "</cherrytree>";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"deep", deep, "层次超过"},
        {"entities",
         "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><cherrytree><node name=\"&b;\"/></cherrytree>",
         "不是完整"},
        {"external", "<?xml version=\"1.0\"?><!DOCTYPE c SYSTEM \"/etc/passwd\"><cherrytree/>",
         "不是完整"},
        {"cut off", QByteArray(kCtd).left(600), "不是完整"},
        {"other xml", "<?xml version=\"1.0\"?><html><node name=\"x\"/></html>", "不是 CherryTree"},
        {"not xml", "hello", "不是完整"},
        {"empty", "", "不是完整"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes to x.ctd; write truncates it first, so no bytes from an earlier case
        // remain.
        const auto r = store::readCherryTree(write(QStringLiteral("x.ctd"), c.bytes));
        ASSERT_FALSE(r);
        // The check is by substring, so the message may carry more text around the expected
        // phrase.
        EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.says))) << r.error().toStdString();
    }
    // Up to the limit is fine.
    QByteArray ok = "<?xml version=\"1.0\"?><cherrytree>";
    // Exactly kCherryMaxDepth levels must still be read, one node per level, so the limit is
    // inclusive.
    for (int i = 0; i < store::kCherryMaxDepth; ++i)
        ok += "<node name=\"n\" prog_lang=\"plain-text\">";
    for (int i = 0; i < store::kCherryMaxDepth; ++i) ok += "</node>";
    ok += "</cherrytree>";
    const auto r = store::readCherryTree(write(QStringLiteral("ok.ctd"), ok));
    ASSERT_TRUE(r) << r.error().toStdString();
    EXPECT_EQ(r.value().nodes.size(), store::kCherryMaxDepth);
}

// Malformed trees in a .ctb must still be read, each node once. Nodes 1 and 2 are each other's
// parent, so no top node reaches them. Node 9 has no children row at all.
TEST_F(CherryTreeTest, HostileDatabasesAreReadAsDataOnly) {
    // A loop in the tree, a node nobody points to, a child listed twice.
    const QString loops = dir.filePath(QStringLiteral("loop.ctb"));
    {
        Sqlite db(loops);
        db.exec(QString::fromUtf8(kCtbSchema));
        db.node(1, QStringLiteral("甲"), QStringLiteral("a"), "plain-text", 2, 1);
        db.node(2, QStringLiteral("乙"), QStringLiteral("b"), "plain-text", 1, 1);
        db.node(3, QStringLiteral("丙"), QStringLiteral("c"), "plain-text", 0, 1);
        db.exec(QStringLiteral(
            "insert into node (node_id, name, txt, syntax) values (9, '孤', 'd', 'sh')"));
    }
    const auto r = store::readCherryTree(loops);
    ASSERT_TRUE(r) << r.error().toStdString();
    QStringList got;
    for (const store::CherryNode& n : r.value().nodes) got << n.category + u'|' + n.title;
    // 丙, the only real top node, comes first. The unreachable nodes follow, each filed as top
    // level under 未分类. 甲 and 乙 appear once each despite the loop.
    EXPECT_EQ(got, (QStringList{QStringLiteral("未分类|丙"), QStringLiteral("未分类|甲"),
                                QStringLiteral("未分类|乙"), QStringLiteral("未分类|孤")}));

    // A "node" that is a view (it could compute anything) is not read.
    const QString view = dir.filePath(QStringLiteral("view.ctb"));
    {
        Sqlite db(view);
        // node is a view here: an endless recursive query over a children table. The test expects
        // the file to be refused, not queried.
        db.exec(QStringLiteral(
            "create table children (node_id INTEGER, father_id INTEGER, sequence INTEGER);"
            "create view node as with recursive r(x) as (select 1 union all select x+1 from r) "
            "select x as node_id, 'n' as name, '' as txt, 'plain-text' as syntax from r"));
    }
    EXPECT_FALSE(store::readCherryTree(view));

    // Not a CherryTree database at all.
    const QString other = dir.filePath(QStringLiteral("other.ctb"));
    { Sqlite(other).exec(QStringLiteral("create table t (x)")); }
    // A database without the CherryTree tables must fail with the 不是 CherryTree message.
    const auto o = store::readCherryTree(other);
    ASSERT_FALSE(o);
    EXPECT_TRUE(o.error().contains(QStringLiteral("不是 CherryTree"))) << o.error().toStdString();
}

class CherryImportTest : public CherryTreeTest {
  protected:
    // An article database whose connection the import tests use to check what was written.
    testsupport::TempDb db;
};

// Imports the .ctd into workbook datum, which already has two articles. The four nodes must be
// appended with order numbers 3 to 6. The progress callback must run once per node, with done
// going 1 to 4 of 4. The code node must be stored with isformat 0.
TEST_F(CherryImportTest, NodesComeAfterTheWorkbooksOwnArticles) {
    db.addArticles("datum", "旧", "旧文", 2);
    store::ArticleStore s;
    s.connection().open();
    QList<int> seen;
    const auto r =
        store::importCherryTree(s, ctd(), QStringLiteral("datum"), [&](int done, int total) {
            EXPECT_EQ(total, 4);
            seen << done;
            // Returning true lets the import go on.
            return true;
        });
    ASSERT_TRUE(r) << r.error().toStdString();
    EXPECT_EQ(r.value().imported, 4);
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(
        testsupport::titles(db.conn(), QStringLiteral("datum")),
        (QStringList{QStringLiteral("旧文1"), QStringLiteral("旧文2"), QStringLiteral("读书"),
                     QStringLiteral("代码"), QStringLiteral("纯文本"), QStringLiteral("无标题")}));
    EXPECT_EQ(testsupport::seqNos(db.conn(), QStringLiteral("datum")),
              (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(db.scalar(QStringLiteral("select isformat from datum where theme = '代码'")).toInt(),
              0);
}

// The import is all or nothing. When the callback stops it, the call still succeeds, with
// cancelled set. A .ctd cut at 900 bytes makes it fail. In both cases the workbook must keep
// exactly its two old articles.
TEST_F(CherryImportTest, StoppingOrAFileThatCannotBeReadKeepsNothing) {
    db.addArticles("datum", "旧", "旧文", 2);
    const QStringList before = testsupport::titles(db.conn(), QStringLiteral("datum"));
    store::ArticleStore s;
    s.connection().open();
    const auto stopped = store::importCherryTree(s, ctb(), QStringLiteral("datum"),
                                                 [](int done, int) { return done < 3; });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped.value().cancelled);
    EXPECT_EQ(testsupport::titles(db.conn(), QStringLiteral("datum")), before);

    const auto broken = store::importCherryTree(
        s, write(QStringLiteral("b.ctd"), QByteArray(kCtd).left(900)), QStringLiteral("datum"));
    EXPECT_FALSE(broken);
    EXPECT_EQ(testsupport::titles(db.conn(), QStringLiteral("datum")), before);
}

}  // namespace
