// 文件 → 导出全部文章 in the real main window: the folder comes from the
// prompt, the workbook folders take the workbooks' names, a folder with files in
// it is written only after a yes, and the closing message gives the counts.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/mainwindow/MainFixture.h"

using namespace mwtest;

namespace {

// The second title contains "/" and the article is stored as rich text, which exercises name
// replacement and the .rtf ending. Workbook 0 is renamed after opening, and its folder takes that
// name.
class ExportWindowTest : public EmptyDbTest {
  protected:
    void SetUp() override {
        db.addArticle("datum", "读书", "第一篇", 1);
        db.addArticle("datum", "随笔", "第/二篇", 2, true, QByteArray("{\\rtf1 x}"));
        open();
        w->library().setWorkbookName(0, QStringLiteral("我的书"));
    }
    // The folder is inside a temporary directory and does not exist until a test creates it.
    QString out() const { return target.filePath(QStringLiteral("导出")); }
    // One folder answer is queued per call. Triggering the action without a queued answer behaves
    // as a cancelled choice.
    void exportAll(const QString& dir) {
        prompt.fileAnswers.enqueue(testsupport::pick(dir));
        w->action(QStringLiteral("mmExportAll"))->trigger();
    }
    QTemporaryDir target;
};

TEST_F(ExportWindowTest, WritesEveryArticleAndReportsTheCounts) {
    ASSERT_TRUE(QDir().mkpath(out()));
    exportAll(out());
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_TRUE(prompt.fileRequests[0].folder);
    // Files are laid out as workbook/category/title. The plain article becomes .txt, the rich one
    // .rtf with "/" turned into "_", and index.html sits at the root.
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("/我的书/读书/第一篇.txt")).isFile());
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("/我的书/随笔/第_二篇.rtf")).isFile());
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("/index.html")).isFile());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].kind, testsupport::RecordedMessage::Information);
    EXPECT_TRUE(
        prompt.lastText().startsWith(QStringLiteral("导出完成：4 个工作簿，2 个分类，2 篇文章。")))
        << prompt.lastText().toStdString();
}

TEST_F(ExportWindowTest, AFolderWithFilesIsWrittenOnlyAfterYes) {
    ASSERT_TRUE(QDir().mkpath(out()));
    QFile mine(out() + QStringLiteral("/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();

    // Cancel on the confirmation writes nothing, so mine.txt is still the only entry.
    prompt.answers.enqueue(platform::Answer::Cancel);
    exportAll(out());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("确认"));
    EXPECT_EQ(QDir(out()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("mine.txt")});

    prompt.clear();
    prompt.answers.enqueue(platform::Answer::Ok);
    exportAll(out());
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("/index.html")).isFile());
    // After Ok the export is written next to the user's file, and mine.txt is kept.
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("/mine.txt")).isFile());
}

TEST_F(ExportWindowTest, CancellingTheFolderWritesNothingAndAFailureIsShown) {
    w->action(QStringLiteral("mmExportAll"))->trigger();  // no answer: cancelled
    EXPECT_TRUE(prompt.messages.isEmpty());

    // A plain file occupies the target path, so the export cannot create its folder and ends with
    // a warning.
    QFile file(out());  // a file where the folder should be
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    exportAll(out());
    ASSERT_FALSE(prompt.messages.isEmpty());
    EXPECT_EQ(prompt.messages.back().icon, platform::Icon::Warning);
    EXPECT_TRUE(prompt.lastText().startsWith(QStringLiteral("导出没有完成：")))
        << prompt.lastText().toStdString();
}

}  // namespace
