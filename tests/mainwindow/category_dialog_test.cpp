// The category dialog on its own, without a main window: it shows what it is
// given, writes through the store and hands the stored category to whoever
// opened it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "mainwindow/editclassUnit.h"
#include "store/ArticleStore.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDb.h"

TEST(CategoryDialog, WritesTheArticleAndHandsTheStoredCategoryToItsOpener) {
    testsupport::TempDb db;
    db.addArticle("datum", "读书", "甲", 1);
    db.addArticle("datum", "随笔", "乙", 2);
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    testsupport::ScriptedPrompt prompt;
    QStringList told;
    Teditclassform dlg(s, 1, {{"全部", "读书", "随笔"}, "随笔", "乙"},
                       [&told](const QString& category) { told << category; });
    dlg.FormShow();
    EXPECT_EQ(dlg.ComboBox1->count(), 3);
    EXPECT_EQ(dlg.ComboBox1->currentText(), "随笔");
    EXPECT_EQ(dlg.Edit1->text(), "乙");

    // Refused: nothing written, nobody told.
    dlg.Edit1->clear();
    dlg.subbtnClick();
    EXPECT_EQ(prompt.lastText(), "题目或者分类不能为空！");
    EXPECT_TRUE(told.isEmpty());

    // "全部" is stored as uncategorised, and the opener learns it.
    dlg.Edit1->setText("乙二");
    dlg.ComboBox1->setCurrentText("全部");
    dlg.subbtnClick();
    EXPECT_EQ(told, QStringList{"未分类"});
    EXPECT_EQ(db.column("select * from datum order by seqno", "group"),
              (QStringList{"读书", "未分类"}));
    EXPECT_EQ(db.column("select * from datum order by seqno", "theme"),
              (QStringList{"甲", "乙二"}));
    EXPECT_EQ(prompt.lastText(), "文章修改完成！");
}
