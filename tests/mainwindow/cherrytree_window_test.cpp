// 文件 → 导入 CherryTree 文库 in the real main window: the file comes from the
// prompt, the workbook from the dialog that follows, the lists show the new
// articles and the closing message gives the count.

#include <QComboBox>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/mainwindow/MainFixture.h"

using namespace mwtest;

namespace {

const char* const kCtd = R"(<?xml version="1.0" encoding="UTF-8"?>
<cherrytree>
  <node name="读书" unique_id="1" prog_lang="custom-colors">
    <rich_text weight="heavy">粗体</rich_text>
    <node name="子" unique_id="2" prog_lang="plain-text"><rich_text>纯文本</rich_text></node>
  </node>
</cherrytree>
)";

class CherryTreeWindowTest : public EmptyDbTest {
  protected:
    void SetUp() override {
        db.addArticle("datum", "旧", "旧文", 1);
        open();
        // The file is written afresh in a temporary folder before each test, and its .ctd suffix
        // is one of the two patterns the file request is expected to offer in its filter.
        path = dir.filePath(QStringLiteral("笔记.ctd"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kCtd);
    }
    // Imports the file, answering the workbook dialog with position (-1: cancel).
    void importInto(int position) {
        // The scripted prompt answers the file request with the library written in SetUp, so the
        // only interaction left is the workbook dialog.
        prompt.fileAnswers.enqueue(testsupport::pick(path));
        bool answered = false;
        // The timer fires inside the event loop of the modal dialog that the trigger below opens,
        // so the lambda can find and answer it; if no dialog with that object name exists,
        // answered stays false and the expectation after the trigger fails.
        QTimer::singleShot(0, [&] {
            auto* dlg = w->findChild<QDialog*>(QStringLiteral("CherryTreeWorkbook"));
            if (!dlg) return;
            answered = true;
            // Both widths are taken before the dialog is accepted or rejected, while it is still
            // open and laid out.
            dialogWidth = dlg->width();
            titleWidth = dlg->fontMetrics().horizontalAdvance(dlg->windowTitle());
            if (position < 0) return dlg->reject();
            // The combo box index is the workbook position, 0 for the main workbook and 2 for
            // 工作簿2, matching the workbook named in the closing message.
            dlg->findChild<QComboBox*>(QStringLiteral("CBXworkbook"))->setCurrentIndex(position);
            dlg->accept();
        });
        w->action(QStringLiteral("mmImportCherryTree"))->trigger();
        EXPECT_TRUE(answered);
    }
    QTemporaryDir dir;
    QString path;
    int dialogWidth = 0;
    int titleWidth = 0;
};

// The title bar holds the window's icon and three buttons beside the title.
TEST_F(CherryTreeWindowTest, TheWorkbookDialogShowsItsWholeTitle) {
    importInto(-1);
    EXPECT_GE(dialogWidth, titleWidth + 160) << dialogWidth << " " << titleWidth;
}

TEST_F(CherryTreeWindowTest, IntoTheShownWorkbookTheListsShowTheNodes) {
    importInto(0);
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_TRUE(prompt.fileRequests[0].filter.contains(QStringLiteral("*.ctb *.ctd")));
    // The count is two because the library holds two nodes, the parent 读书 and its child 子, and
    // each becomes one article.
    EXPECT_EQ(prompt.lastText(), QStringLiteral("已导入 2 篇文章到工作簿“主工作簿”。"));
    EXPECT_TRUE(categories().contains(QStringLiteral("读书")))
        << categories().join(u'|').toStdString();
    // Three items are the one article added in SetUp plus the two imported ones, all in the shown
    // main workbook.
    EXPECT_EQ(items().size(), 3);
    EXPECT_TRUE(items().join(u'|').contains(QStringLiteral("读书")))
        << items().join(u'|').toStdString();
}

TEST_F(CherryTreeWindowTest, IntoAnotherWorkbookOrCancelled) {
    importInto(-1);
    EXPECT_TRUE(prompt.messages.isEmpty());
    // Cancelling the workbook dialog shows no message at all and leaves the datum1 table empty.
    EXPECT_EQ(testsupport::titles(db.conn(), QStringLiteral("datum1")), QStringList());

    importInto(2);
    EXPECT_EQ(prompt.lastText(), QStringLiteral("已导入 2 篇文章到工作簿“工作簿2”。"));
    EXPECT_EQ(testsupport::titles(db.conn(), QStringLiteral("datum2")),
              (QStringList{QStringLiteral("读书"), QStringLiteral("子")}));
    // The import went into datum2, so the shown workbook still lists only the article added in
    // SetUp.
    EXPECT_EQ(items().size(), 1);  // the shown workbook is unchanged
}

TEST_F(CherryTreeWindowTest, AFileThatIsNoLibraryIsReported) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is truncated and replaced with markup that is no CherryTree document, and the
    // import must then fail with a warning.
    f.write("<html/>");
    f.close();
    importInto(0);
    EXPECT_EQ(prompt.messages.back().icon, platform::Icon::Warning);
    EXPECT_TRUE(prompt.lastText().startsWith(QStringLiteral("导入没有完成：")))
        << prompt.lastText().toStdString();
    EXPECT_EQ(items().size(), 1);
}

}  // namespace
