// Dialogs on their own, without a main window: they show what they are
// given, work through the store and hand their results to whoever opened them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "mainwindow/FindUnit.h"
#include "mainwindow/FullTextUnit.h"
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

TEST(SearchDialog, HandsTheNumberedHitsToItsOpener) {
    testsupport::TempDb db;
    db.addArticle("datum", "g", "读书笔记", 1);
    db.addArticle("datum", "g", "闲谈", 2);
    db.addArticle("datum", "g", "笔记二", 3);
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    testsupport::ScriptedPrompt prompt;
    QList<QStringList> shown;
    TFindForm dlg({&s, 0, [&shown](const QStringList& lines) { shown << lines; }});
    dlg.Edit2->setText("笔记");
    dlg.Button2->click();
    dlg.Edit2->setText("没有的");
    dlg.Button2->click();
    EXPECT_EQ(shown, (QList<QStringList>{{"1. 笔记二", "2. 读书笔记"}, {}}));  // by title
    EXPECT_EQ(s.ADOQuery1().recordCount(), 0);  // the main record set holds the last search
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST(FullTextWindow, SearchesTheGivenLibraryAndAsksItsOwnerToShowTheArticle) {
    testsupport::TempDb db;
    db.conn().createArticleTable("datum1");
    db.addArticle("datum", "g", "春天", 1, false, "燕子飞来");
    const qint64 id = db.addArticle("datum1", "读书", "秋天", 1, false, "燕子南飞的季节");
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    while (!store::buildFullTextStep(s.connection(), 100).finished) {
    }
    QList<QPair<int, qint64>> asked;
    FullTextSource source;
    source.connection = &s.connection();
    source.currentWorkbook = [] { return 1; };
    source.workbookNames = [] { return QStringList{"甲", "乙", "丙", "丁"}; };
    source.showArticle = [&asked](int workbook, qint64 article, const store::FullTextQuery&) {
        asked << qMakePair(workbook, article);
        return true;
    };
    TFullTextForm f(source, nullptr);
    f.EdtQuery->setText("南飞");
    f.runSearch();
    ASSERT_EQ(f.ResultList->topLevelItemCount(), 1);
    EXPECT_EQ(f.ResultList->topLevelItem(0)->text(0), "乙");
    f.openResult(0);
    EXPECT_EQ(asked, (QList<QPair<int, qint64>>{{1, id}}));

    // The scope "current workbook" asks the owner which one that is.
    f.EdtQuery->setText("燕子");
    f.runSearch();
    EXPECT_EQ(f.ResultList->topLevelItemCount(), 2);
    f.CBXscope->setCurrentIndex(1);
    f.runSearch();
    EXPECT_EQ(f.ResultList->topLevelItemCount(), 1);
}
