// Dialogs on their own, without a main window: they show what they are
// given, work through the store and hand their results to whoever opened them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "mainwindow/BackupUnit.h"
#include "mainwindow/CompUnit.h"
#include "mainwindow/EndOfRun.h"
#include "mainwindow/FindUnit.h"
#include "mainwindow/FullTextUnit.h"
#include "mainwindow/editclassUnit.h"
#include "session/Library.h"
#include "store/ArticleStore.h"
#include "store/Backup.h"
#include "store/Drafts.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDb.h"

// The dialog receives the category list, the current category and the title, plus a callback that
// returns the store's result. The callback records every category it is handed and forwards it to
// the library, so `told` shows exactly what reached the opener.
TEST(CategoryDialog, WritesTheArticleAndHandsTheStoredCategoryToItsOpener) {
    testsupport::TempDb db;
    db.addArticle("datum", "读书", "甲", 1);
    db.addArticle("datum", "随笔", "乙", 2);
    store::ArticleStore s;
    session::Library lib(s);
    ASSERT_TRUE(lib.openWorkbook(0));
    // The id is looked up by seqno, so the callback changes only the second article. The column
    // checks below expect the first article to keep "读书" and "甲".
    const qint64 id = db.scalar("select id from datum where seqno=2").toLongLong();
    testsupport::ScriptedPrompt prompt;
    QStringList told;
    // The first value lists all three categories with "全部" first, then the current category and
    // the current title. FormShow is expected to fill the combo box with all three and preselect
    // "随笔".
    Teditclassform dlg({{"全部", "读书", "随笔"}, "随笔", "乙"},
                       [&](const QString& category, const QString& title) {
                           told << category;
                           return lib.changeCategory(id, category, title);
                       });
    dlg.FormShow();
    EXPECT_EQ(dlg.ComboBox1->count(), 3);
    EXPECT_EQ(dlg.ComboBox1->currentText(), "随笔");
    EXPECT_EQ(dlg.Edit1->text(), "乙");

    // Refused: nothing written, nobody told.
    dlg.Edit1->clear();
    // An empty title stops the submit before the callback runs. The refusal text is shown, and
    // `told` staying empty proves the store was never reached.
    dlg.subbtnClick();
    EXPECT_EQ(prompt.lastText(), "题目或者分类不能为空！");
    EXPECT_TRUE(told.isEmpty());

    // "全部" is stored as uncategorised, and the opener learns it.
    dlg.Edit1->setText("乙二");
    // Choosing "全部" does not store "全部": the callback receives "未分类", so the dialog maps the
    // choice before calling its opener. The stored group follows the mapped value.
    dlg.ComboBox1->setCurrentText("全部");
    dlg.subbtnClick();
    EXPECT_EQ(told, QStringList{"未分类"});
    EXPECT_EQ(db.column("select * from datum order by seqno", "group"),
              (QStringList{"读书", "未分类"}));
    EXPECT_EQ(db.column("select * from datum order by seqno", "theme"),
              (QStringList{"甲", "乙二"}));
    // The success message is checked last because it is shown only after the callback has
    // returned.
    EXPECT_EQ(prompt.lastText(), "文章修改完成！");
}

// The dialog gets the library, workbook position 0 and a sink that is called with one list of
// lines per search. A search with no hits still calls the sink, with an empty list, so `shown`
// ends with two entries.
TEST(SearchDialog, HandsTheNumberedHitsToItsOpener) {
    testsupport::TempDb db;
    db.addArticle("datum", "g", "读书笔记", 1);
    db.addArticle("datum", "g", "闲谈", 2);
    db.addArticle("datum", "g", "笔记二", 3);
    store::ArticleStore s;
    session::Library lib(s);
    ASSERT_TRUE(lib.openWorkbook(0));
    testsupport::ScriptedPrompt prompt;
    QList<QStringList> shown;
    TFindForm dlg({&lib, 0, [&shown](const QStringList& lines) { shown << lines; }});
    dlg.Edit2->setText("笔记");
    dlg.Button2->click();
    dlg.Edit2->setText("没有的");
    dlg.Button2->click();
    // "闲谈" lacks the search text and is left out. The two hits are numbered from 1 in title order,
    // not in seqno order.
    EXPECT_EQ(shown, (QList<QStringList>{{"1. 笔记二", "2. 读书笔记"}, {}}));  // by title
    // The library stays in search mode after the second search and lists that search's result,
    // which has no rows.
    EXPECT_TRUE(lib.searching());  // the library lists the last search
    EXPECT_TRUE(lib.rows().empty());
    // A search without hits shows no message; the empty list is the only answer.
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST(FullTextWindow, SearchesTheGivenLibraryAndAsksItsOwnerToShowTheArticle) {
    testsupport::TempDb db;
    db.conn().createArticleTable("datum1");
    db.addArticle("datum", "g", "春天", 1, false, "燕子飞来");
    const qint64 id = db.addArticle("datum1", "读书", "秋天", 1, false, "燕子南飞的季节");
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    // The full-text index is built in steps of up to 100 articles until a step reports finished.
    // The empty body is enough, and runSearch below needs the finished index.
    while (!store::buildFullTextStep(s.connection(), 100).finished) {
    }
    QList<QPair<int, qint64>> asked;
    FullTextSource source;
    source.connection = &s.connection();
    // Workbook position 1 is reported as current, so the "current workbook" scope later narrows
    // the search to datum1.
    source.currentWorkbook = [] { return 1; };
    // Result rows are labelled by workbook position. A hit from datum1, position 1, shows the
    // second name, "乙".
    source.workbookNames = [] { return QStringList{"甲", "乙", "丙", "丁"}; };
    // Each request to show an article is recorded as a (workbook, article) pair and reported as
    // shown. The query argument is ignored.
    source.showArticle = [&asked](int workbook, qint64 article, const store::FullTextQuery&) {
        asked << qMakePair(workbook, article);
        return true;
    };
    TFullTextForm f(source, nullptr);
    f.EdtQuery->setText("南飞");
    // Only the datum1 article contains "南飞", so exactly one row is expected.
    f.runSearch();
    ASSERT_EQ(f.ResultList->topLevelItemCount(), 1);
    EXPECT_EQ(f.ResultList->topLevelItem(0)->text(0), "乙");
    // Opening row 0 passes that row's workbook position and article id to showArticle.
    f.openResult(0);
    EXPECT_EQ(asked, (QList<QPair<int, qint64>>{{1, id}}));

    // The scope "current workbook" asks the owner which one that is.
    f.EdtQuery->setText("燕子");
    // "燕子" occurs in both tables, so the default scope finds 2 rows. Scope index 1 limits the
    // search to position 1 and leaves the datum1 hit alone.
    f.runSearch();
    EXPECT_EQ(f.ResultList->topLevelItemCount(), 2);
    f.CBXscope->setCurrentIndex(1);
    f.runSearch();
    EXPECT_EQ(f.ResultList->topLevelItemCount(), 1);
}

// ------------------------------------------------- maintenance, given a library

namespace {

// A library whose main workbook holds three articles and whose second
// workbook is empty; the third has no table, so what reaches it fails.
class MaintenanceAlone : public ::testing::Test {
  protected:
    // datum1 is created empty as the transfer target. No datum2 table is made, so anything pointed
    // at the third workbook fails. The store opens the main workbook, datum.
    void SetUp() override {
        db.conn().createArticleTable("datum1");
        db.addArticle("datum", "读书", "甲", 1);
        db.addArticle("datum", "随笔", "乙", 2);
        db.addArticle("datum", "读书", "丙", 3);
        s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    }
    // Every callback only records an event. backupFirst answers with `backupAllowed`, so each test
    // decides whether the dialog may go on past the copy step.
    maintenance::Host host() {
        maintenance::Host h;
        h.store = &s;
        h.workbookNames = {"主工作簿", "工作簿二", "工作簿三", "工作簿四"};
        h.currentTable = "datum";
        h.categories = {"全部", "读书", "随笔"};
        h.backupFirst = [this](QWidget*) {
            events << "backup";
            return backupAllowed;
        };
        h.workbookCleared = [this] { events << "cleared"; };
        // The deferred step runs at once inside the callback, so a transfer completes within the
        // click that started it.
        h.refreshAfterTransfer = [this](const std::function<void()>& step) {
            events << "refreshed";
            step();
        };
        return h;
    }
    // Rows are counted through the TempDb connection, independently of the store the dialog uses.
    int count(const char* table) {
        return db.scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    testsupport::TempDb db;
    store::ArticleStore s;
    testsupport::ScriptedPrompt prompt;
    QStringList events;
    bool backupAllowed = true;
};

}  // namespace

TEST_F(MaintenanceAlone, ShowsWhatItIsGivenAndSaysWhenAWorkbookCannotBeRead) {
    TCompForm dlg(host());
    dlg.FormShow();
    // Position 0's name appears in brackets, and the target list starts on the next workbook.
    EXPECT_EQ(dlg.Label1->text(), "【 主工作簿 】");
    EXPECT_EQ(dlg.cbxTarget->currentText(), "工作簿二");
    EXPECT_EQ(dlg.cbxCondition->count(), 3);
    // Two entries come from the distinct groups stored in datum ("读书", "随笔"), not from the three
    // in `host().categories`.
    EXPECT_EQ(dlg.ComboBox2->count(), 2);  // the main workbook's categories
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Index 2 is the third workbook, which has no table. Selecting it yields exactly one error
    // report carrying detail text, and the dialog keeps running.
    dlg.ComboBox1->setCurrentIndex(2);  // no table behind it
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].kind, testsupport::RecordedMessage::ErrorReport);
    EXPECT_FALSE(prompt.messages[0].detail.isEmpty());
}

TEST_F(MaintenanceAlone, TransferWritesACopyFirstAndTellsItsOpener) {
    // In this order on one library: what fails leaves every article where it was.
    struct Case {
        const char* name;
        int target;
        bool allowed;
        int leftInMain;
        QStringList events;
        const char* lastText;
    };
    // The cases run in order against one dialog and one data set. A refused copy moves nothing and
    // shows no message. A missing target table fails after the copy and leaves all 3 articles in
    // datum. Only the last case moves all 3 into datum1 and triggers the refresh.
    const Case cases[] = {
        {"no copy, not allowed", 1, false, 3, {"backup"}, ""},
        {"target fails", 2, true, 3, {"backup"}, "文章在转移的过程中出错，请联系作者！"},
        {"moved", 1, true, 0, {"backup", "refreshed"}, "工作簿中数据已经追加完毕！"},
    };
    TCompForm dlg(host());
    dlg.FormShow();
    // Mode index 2 appends everything to the target and deletes the originals, which is why a
    // successful case leaves datum empty.
    dlg.cbxMode->setCurrentIndex(2);  // "全部添加，删除原文章"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        prompt.clear();
        backupAllowed = c.allowed;
        dlg.cbxTarget->setCurrentIndex(c.target);
        dlg.Button3->click();
        EXPECT_EQ(count("datum"), c.leftInMain);
        // Moved plus remaining always totals 3: for example, the "moved" case leaves 0 in datum
        // and 3 in datum1.
        EXPECT_EQ(count("datum1"), 3 - c.leftInMain);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(prompt.lastText(), QString::fromUtf8(c.lastText));
        // Because the refresh step runs synchronously, no transfer is still running once the click
        // returns.
        EXPECT_FALSE(dlg.transferRunning());
    }
    // After the last case, which is the successful one, the progress bar stands at its maximum.
    EXPECT_EQ(dlg.ProgressBar1->value(), dlg.ProgressBar1->maximum());
}

TEST_F(MaintenanceAlone, ClearingAndMergingAskForACopyFirst) {
    TCompForm dlg(host());
    dlg.FormShow();
    // A rename onto an existing category merges: a copy first, refused here.
    backupAllowed = false;
    // Renaming "随笔" to the existing "读书" is a merge. With the copy refused, only the backup event
    // is recorded and the groups stay as stored.
    dlg.ComboBox2->setCurrentIndex(dlg.ComboBox2->findText("随笔"));
    dlg.ComboBox3->setCurrentText("读书");
    dlg.btn1->click();
    EXPECT_EQ(events, QStringList{"backup"});
    EXPECT_EQ(db.column("select * from datum order by seqno", "group"),
              (QStringList{"读书", "随笔", "读书"}));

    backupAllowed = true;
    events.clear();
    // The same selections are submitted again with the copy allowed. Every article now carries
    // "读书".
    dlg.btn1->click();
    EXPECT_EQ(prompt.lastText(), "更改完成！");
    EXPECT_EQ(db.column("select * from datum order by seqno", "group"),
              (QStringList{"读书", "读书", "读书"}));

    events.clear();
    // Clearing asks for a copy first and then notifies the host through workbookCleared, in that
    // order. After that, datum holds no rows.
    dlg.Button2->click();
    EXPECT_EQ(events, (QStringList{"backup", "cleared"}));
    EXPECT_EQ(count("datum"), 0);
    EXPECT_EQ(prompt.lastText(), "当前『工作簿』清空完成！");
}

// ---------------------------------------------------- copies, given a library

TEST(RestoreDialogAlone, RestoresTheChosenCopyAndRefusesADamagedOne) {
    testsupport::TempDb db;
    db.addArticle("datum", "读书", "甲", 1);
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    testsupport::ScriptedPrompt prompt;
    QStringList events;
    backupui::Host h;
    h.store = &s;
    // The settings file lives in the TempDb folder, so the test's files stay together there.
    h.settingsPath = db.dir() + QStringLiteral("/yunjan.ini");
    h.workbookNames = {"主工作簿", "工作簿二", "工作簿三", "工作簿四"};
    h.passwordChanged = [&events](const QString& p) { events << "password:" + p; };
    h.restored = [&events] { events << "restored"; };
    // The copy is written while the library holds one article. The second article is added
    // afterwards, so a successful restore must drop it.
    ASSERT_TRUE(backupui::writeBackupWithProgress(h, nullptr));
    db.addArticle("datum", "随笔", "乙", 2);
    const QString theme = QStringLiteral("select * from datum order by seqno");

    TBackupForm f(h);
    ASSERT_EQ(f.List->rowCount(), 1);
    // With no current cell, the restore returns false and only asks for a selection.
    f.List->setCurrentCell(-1, -1);
    EXPECT_FALSE(f.BtnRestoreClick());
    EXPECT_EQ(prompt.lastText(), "请先选择要恢复的备份！");

    f.List->selectRow(0);
    // TempDb's own connection is closed before each restore attempt.
    db.closeConnection();
    ASSERT_TRUE(f.BtnRestoreClick());
    // A copy under the fixed key: the library opens without a start-up password.
    EXPECT_EQ(events, (QStringList{"password:", "restored"}));
    EXPECT_EQ(db.column(theme, "theme"), QStringList{"甲"});
    EXPECT_TRUE(prompt.lastText().startsWith("数据库已恢复为 "));

    // Both copies (the one restored, the library as it was before) made unreadable.
    const QList<store::BackupInfo> copies =
        store::listBackups(store::backupFolderOf(s.connection()), QString());
    ASSERT_EQ(copies.size(), 2);
    for (const store::BackupInfo& c : copies) {
        QFile copy(c.path);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        // Cutting 4096 bytes off the end of each copy must make it unreadable. The restore has to
        // detect that itself.
        ASSERT_TRUE(copy.resize(copy.size() - 4096));
    }
    // fillList reads the backup folder again, so both copies appear as rows.
    f.fillList();
    ASSERT_EQ(f.List->rowCount(), 2);
    events.clear();
    db.closeConnection();
    // The damaged copy is refused before any callback runs, and the library keeps its single
    // restored article.
    EXPECT_FALSE(f.BtnRestoreClick());
    EXPECT_EQ(prompt.lastText(), "所选备份已损坏，无法恢复！");
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(db.column(theme, "theme"), QStringList{"甲"});
}

// ------------------------------------------- the end of a session, given windows

TEST(EndOfRunAlone, ClosesOnlyOnceTheEditorsTextIsKept) {
    // editorUnsaved always answers true, so endSession first tries to write a draft. Only when the
    // draft is kept are the editor and then the main window closed. Otherwise the user gets one
    // warning and nothing closes.
    struct Case {
        const char* name;
        bool kept;
        QStringList events;
        int warnings;
    };
    const Case cases[] = {
        {"kept", true, {"draft", "editor closed", "main closed"}, 0},
        {"not kept", false, {"draft"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedPrompt prompt;
        QWidget editor;
        QStringList events;
        endofrun::Host h;
        h.editor = &editor;
        h.editorUnsaved = [] { return true; };
        h.writeDraft = [&] {
            events << "draft";
            return c.kept;
        };
        h.closeEditor = [&] { events << "editor closed"; };
        h.closeMain = [&] { events << "main closed"; };
        endofrun::endSession(h);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(prompt.messages.size(), c.warnings);
    }
}

// A Modify draft for article 7 in datum1 is saved first. On Yes the article is looked up in its
// table. If found, editing resumes in modify mode. If gone, the draft's workbook is opened and the
// draft resumes as a new article. On No nothing runs and the draft is removed.
TEST(EndOfRunAlone, OffersTheDraftAndOpensItWhereItWasWritten) {
    struct Case {
        const char* name;
        platform::Answer answer;
        bool articleThere;
        QStringList events;
        bool draftStays;
    };
    const Case cases[] = {
        {"its article is there", platform::Answer::Yes, true, {"show datum1", "modify"}, true},
        {"its article is gone",
         platform::Answer::Yes,
         false,
         {"show datum1", "open 1", "add"},
         true},
        {"not wanted", platform::Answer::No, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDb db;
        store::Draft d;
        d.mode = store::Draft::Mode::Modify;
        d.table = "datum1";
        d.articleId = 7;
        d.title = "题";
        d.body = "{\\rtf1 正文}";
        store::saveDraft(db.conn(), d);
        testsupport::ScriptedPrompt prompt;
        prompt.answers << c.answer;
        QWidget editor;
        QStringList events;
        endofrun::Host h;
        h.connection = &db.conn();
        // The two lists are parallel: datum1 sits at position 1, which gives both "open 1" and the
        // workbook name "工作簿二" quoted in the question.
        h.workbookTables = {"datum", "datum1", "datum2", "datum3"};
        h.workbookNames = {"主工作簿", "工作簿二", "工作簿三", "工作簿四"};
        h.editor = &editor;
        h.showArticle = [&](const QString& table, qint64 id) {
            events << "show " + table;
            EXPECT_EQ(id, 7);
            return c.articleThere;
        };
        h.openWorkbook = [&](int position) {
            events << "open " + QString::number(position);
            return true;
        };
        h.resumeDraft = [&](const store::Draft& draft, bool modify) {
            EXPECT_EQ(draft.title, "题");
            events << (modify ? "modify" : "add");
        };
        endofrun::offerRecovery(h);
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages[0].text.startsWith("上次在工作簿【工作簿二】中修改的文章“题”"));
        EXPECT_EQ(events, c.events);
        // The draft is kept whenever the user accepts it, including when its article has
        // disappeared.
        EXPECT_EQ(store::loadDraft(db.conn()).has_value(), c.draftStays);
    }
}
