// Writing the whole library out as folders, article files and an index:
// names made safe from whatever a title holds, duplicates numbered, bodies
// as stored (plain text in GBK), private modes, links never followed, and a
// stop half-way.

#include "store/Export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/core/TextCodec.h"
#include "tests/support/Helpers.h"
#include "tests/support/TempDb.h"

namespace {

using testsupport::readAll;

// Uses lstat, so a symlink reports its own mode, not its target's. -1 means the path could not be
// examined. The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file
// type.
int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// Separators, reserved characters, NUL, control characters and a lone surrogate each become '_'.
// Leading dots, surrounding blanks and trailing dots are dropped, an empty result becomes 无标题, and
// device names get a '_' prefix. For example, "../../etc/passwd" becomes ".._.._etc_passwd", and
// losing the leading dots leaves "_.._etc_passwd".
TEST(ExportFileStem, MakesAnyTitleOneSafeName) {
    // The NUL is appended as a QChar because a string literal would end at it.
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    // 0xD800 is a high surrogate with no low surrogate after it, so this title is not valid
    // UTF-16.
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    struct Case {
        QString title, stem;
    } cases[] = {
        {QStringLiteral("读书笔记"), QStringLiteral("读书笔记")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
        {nul, QStringLiteral("a_b")},
        {QStringLiteral("行一\n行二\r\x1b"), QStringLiteral("行一_行二__")},
        {lone, QStringLiteral("x_y")},
        {QStringLiteral(".."), QStringLiteral("无标题")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("  标题.  "), QStringLiteral("标题")},
        {QString(), QStringLiteral("无标题")},
        {QStringLiteral("   "), QStringLiteral("无标题")},
        {QStringLiteral("con"), QStringLiteral("_con")},
        {QStringLiteral("LPT1.txt"), QStringLiteral("_LPT1.txt")},
        {QStringLiteral("𠀀 emoji 😀"), QStringLiteral("𠀀 emoji 😀")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(store::exportFileStem(c.title).toStdString(), c.stem.toStdString());
    }
}

// Stems are cut to 196–200 UTF-8 bytes on a character boundary. For example, 300 字 at 3 bytes each
// keep 66 characters (198 bytes), 100 emoji at 4 bytes keep 50 (200 bytes), and "a" plus 99 字
// keeps 1 + 66×3 = 199 bytes.
TEST(ExportFileStem, LongTitlesFitAFileNameWithoutSplittingACharacter) {
    for (const QString& title : {QString(300, QChar(u'字')), QString(300, QLatin1Char('a')),
                                 QString(QStringLiteral("😀")).repeated(100),
                                 QStringLiteral("a") + QString(99, QChar(u'字'))}) {
        const QString stem = store::exportFileStem(title);
        const QByteArray bytes = stem.toUtf8();
        EXPECT_LE(bytes.size(), 200);
        EXPECT_GE(bytes.size(), 196);
        // Decoding and re-encoding gives back the same string only if no multi-byte character or
        // surrogate pair was cut.
        EXPECT_EQ(QString::fromUtf8(bytes), stem);  // whole characters only
        EXPECT_FALSE(stem.contains(QChar(0xFFFD)));
        // With a number and an extension it is still a legal name.
        EXPECT_LE((stem + QStringLiteral(" (99999).rtf")).toUtf8().size(), 255);
    }
}

// Each test gets a fresh TempDb with an extra workbook table datum1, plus an empty temporary
// target. The export goes into 导出 inside the target, which does not exist yet.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override { db.conn().createArticleTable(QStringLiteral("datum1")); }

    QString out() const { return target.path() + QStringLiteral("/导出"); }

    // The first workbook is given an empty name, which the results show exported as 主工作簿. The
    // second name contains '/' and becomes 读书_笔记. Plain text bodies are encoded by
    // platform::encodeTextFile.
    base::Result<store::ExportResult> run(const store::ExportProgress& progress = {}) {
        store::ExportOptions o;
        o.workbookNames = {QString(), QStringLiteral("读书/笔记")};
        o.encodeText = [](const QString& t) { return platform::encodeTextFile(t); };
        return store::exportLibrary(db.conn(), out(), o, progress);
    }

    // Every file and folder below the export, relative, sorted.
    QStringList tree() const {
        QStringList all;
        // Hidden and System are included so that dot files, links and leftover temporary files
        // would also be listed.
        QDirIterator it(out(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) all << QDir(out()).relativeFilePath(it.next());
        all.sort();
        return all;
    }

    testsupport::TempDb db;
    QTemporaryDir target;
};

TEST_F(ExportTest, WorkbooksCategoriesAndArticlesBecomeFoldersAndFiles) {
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936 {\\b \\'d6\\'d0}\\par}";
    db.addArticle("datum", "读书", "标题", 1, false, QByteArray("中文正文"));
    db.addArticle("datum", "读书", "标题", 2, true, rtf);
    db.addArticle("datum", "读书", "标题", 3, false, QByteArray("第二篇"));
    db.addArticle("datum", "读书", "Abc", 4);
    db.addArticle("datum", "读书", "abc", 5);
    db.addArticle("datum", "读书", "a/b", 6);
    db.addArticle("datum", "读书", "a:b", 7);
    db.addArticle("datum", "", "无类别", 8);
    db.addArticle("datum", "未分类", "有类别", 9);
    db.addArticle("datum", "../..", "..", 10);
    db.addArticle("datum1", "杂", "😀 表情", 1, false, QByteArray("含 😀 的正文"));

    // 11 articles in 5 categories: 读书, the empty one, 未分类, "../.." and 杂. The first workbook holds
    // 10 of the articles.
    const auto r = run();
    ASSERT_TRUE(r) << r.error().toStdString();
    EXPECT_FALSE(r.value().cancelled);
    EXPECT_EQ(r.value().articles, 11);
    EXPECT_EQ(r.value().categories, 5);
    ASSERT_EQ(r.value().workbooks.size(), 2);
    EXPECT_EQ(r.value().workbooks[0].name, QStringLiteral("主工作簿"));
    EXPECT_EQ(r.value().workbooks[0].articles, 10);
    EXPECT_EQ(r.value().workbooks[1].name, QStringLiteral("读书_笔记"));

    // Names that collide once made safe get " (2)". Abc and abc collide regardless of case, a/b
    // and a:b both become a_b, and the empty category takes the folder 未分类 before the real 未分类.
    // "../.." loses its leading and trailing dots and becomes "_".
    QStringList expected = testsupport::L({
        "index.html",
        "主工作簿",
        "主工作簿/_",
        "主工作簿/_/无标题.txt",
        "主工作簿/未分类",
        "主工作簿/未分类 (2)",
        "主工作簿/未分类 (2)/有类别.txt",
        "主工作簿/未分类/无类别.txt",
        "主工作簿/读书",
        "主工作簿/读书/Abc.txt",
        "主工作簿/读书/a_b (2).txt",
        "主工作簿/读书/a_b.txt",
        "主工作簿/读书/abc (2).txt",
        "主工作簿/读书/标题 (2).txt",
        "主工作簿/读书/标题.rtf",
        "主工作簿/读书/标题.txt",
        "读书_笔记",
        "读书_笔记/杂",
        "读书_笔记/杂/😀 表情.txt",
    });
    expected.sort();
    EXPECT_EQ(tree(), expected);

    // Bodies: RTF byte for byte, plain text in GBK, and UTF-8 with its mark
    // where GBK cannot hold the text.
    const QString book = out() + QStringLiteral("/主工作簿/读书/");
    // The RTF body is written with the .rtf extension and byte for byte, so it shares the stem 标题
    // without a number.
    EXPECT_EQ(readAll(book + QStringLiteral("标题.rtf")), rtf);
    EXPECT_EQ(readAll(book + QStringLiteral("标题.txt")),
              platform::toGbk(QStringLiteral("中文正文")));
    EXPECT_EQ(readAll(book + QStringLiteral("标题 (2).txt")),
              platform::toGbk(QStringLiteral("第二篇")));
    EXPECT_EQ(readAll(out() + QStringLiteral("/读书_笔记/杂/😀 表情.txt")),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("含 😀 的正文").toUtf8());

    // Private modes for everything the export made.
    EXPECT_EQ(modeOf(out()), 0700);
    for (const QString& rel : tree()) {
        SCOPED_TRACE(rel.toStdString());
        const QString path = out() + u'/' + rel;
        // This covers index.html and every nested folder as well as the article files.
        EXPECT_EQ(modeOf(path), QFileInfo(path).isDir() ? 0700 : 0600);
    }
}

TEST_F(ExportTest, IndexListsEveryArticleEscapedWithWorkingLinks) {
    db.addArticle("datum", "<分类>", "<b>粗</b> & \"引号\" 'x'", 1);
    db.addArticle("datum", "<分类>", "百分号 %20 #井号?", 2, true, QByteArray("{\\rtf1 x}"));
    db.addArticle("datum1", "杂", "第二本", 1);
    ASSERT_TRUE(run());

    const QByteArray html = readAll(out() + QStringLiteral("/index.html"));
    const QString text = QString::fromUtf8(html);
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("&lt;b&gt;粗&lt;/b&gt; &amp; &quot;引号&quot; &#39;x&#39;")));
    EXPECT_TRUE(text.contains(QStringLiteral("<h3>&lt;分类&gt;</h3>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<h2>读书_笔记</h2>")));
    EXPECT_FALSE(text.contains(QStringLiteral("<b>粗")));

    // Every link is relative and names a file the export wrote.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    // links counts every href found. Three articles must give exactly three links, so the index
    // holds no other link.
    for (auto m = href.globalMatch(text); m.hasNext(); ++links) {
        const QString link = m.next().captured(1);
        SCOPED_TRACE(link.toStdString());
        EXPECT_TRUE(QUrl(link).isRelative());
        // Links are percent-encoded, so decoding gives the relative path on disk. A title holding
        // "%20", '#' or '?' only reaches its file if the link escaped it.
        const QString path = QUrl::fromPercentEncoding(link.toUtf8());
        EXPECT_TRUE(QFileInfo(out() + u'/' + path).isFile());
    }
    EXPECT_EQ(links, 3);
}

TEST_F(ExportTest, LinksInTheTargetAreNeverFollowed) {
    db.addArticle("datum", "读书", "标题", 1, false, QByteArray("新的"));
    db.addArticle("datum1", "杂", "文章", 1, false, QByteArray("新的"));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    // A link where the first workbook's folder goes, and one where an article goes.
    ASSERT_TRUE(QDir().mkpath(out() + QStringLiteral("/读书_笔记/杂")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), out() + QStringLiteral("/主工作簿")));
    ASSERT_TRUE(QFile::link(victim, out() + QStringLiteral("/读书_笔记/杂/文章.txt")));

    const auto r = run();
    ASSERT_TRUE(r) << r.error().toStdString();
    // Nothing outside the export changes. The workbook is written to 主工作簿 (2) instead of through
    // the link, and the article's link is replaced by a regular file holding the new body.
    EXPECT_EQ(readAll(victim), QByteArray("keep"));
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("victim.txt")});
    EXPECT_EQ(r.value().workbooks[0].name, QStringLiteral("主工作簿 (2)"));
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("/主工作簿 (2)/读书/标题.txt")).isFile());
    const QFileInfo replaced(out() + QStringLiteral("/读书_笔记/杂/文章.txt"));
    EXPECT_FALSE(replaced.isSymLink());
    EXPECT_EQ(readAll(replaced.filePath()), platform::toGbk(QStringLiteral("新的")));
}

TEST_F(ExportTest, ExportingAgainReplacesTheSameFiles) {
    db.addArticle("datum", "读书", "标题", 1, false, QByteArray("一"));
    ASSERT_TRUE(run());
    const QStringList first = tree();
    db.exec(QStringLiteral("delete from datum"));
    db.addArticle("datum", "读书", "标题", 1, false, QByteArray("二"));
    ASSERT_TRUE(run());
    // The tree is identical, so the second export overwrites 标题.txt instead of adding 标题 (2).txt
    // beside it.
    EXPECT_EQ(tree(), first);
    EXPECT_EQ(readAll(out() + QStringLiteral("/主工作簿/读书/标题.txt")),
              platform::toGbk(QStringLiteral("二")));
}

TEST_F(ExportTest, StoppingHalfWayLeavesNoIndexAndNoTemporaryFiles) {
    db.addArticles("datum", "读书", "文章", 5);
    QList<int> seen;
    // The callback is called after each article with (done, total). It returns true for done 1 and
    // false for done 2, which stops the export with two files written.
    const auto r = run([&](int done, int total) {
        EXPECT_EQ(total, 5);
        seen << done;
        return done < 2;
    });
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.value().cancelled);
    // The callback is not called again once it has returned false.
    EXPECT_EQ(seen, (QList<int>{1, 2}));
    // There is no index.html after a stop, and only the two finished articles are on disk.
    EXPECT_EQ(tree(), testsupport::L({"主工作簿", "主工作簿/读书", "主工作簿/读书/文章1.txt",
                                      "主工作簿/读书/文章2.txt"}));
}

TEST_F(ExportTest, ATargetThatIsNoFolderIsReported) {
    db.addArticle("datum", "读书", "标题", 1);
    QFile f(out());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const auto r = run();
    // A plain file at the target path makes the export fail with an error naming that path. The
    // file's content is left as it was.
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().contains(out())) << r.error().toStdString();
    EXPECT_EQ(readAll(out()), QByteArray("x"));
}

}  // namespace
