// Article commands in the real main window: delete, rename in place, the
// category dialog, move to another workbook, the popup's enabled rules and
// the guards against acting without a selected article.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>

#include "mainwindow/FindUnit.h"
#include "mainwindow/editclassUnit.h"
#include "platform/Shell.h"
#include "store/ErrorText.h"
#include "tests/mainwindow/CommandsFixture.h"
#include "tests/support/Helpers.h"

using namespace cmdtest;
using testsupport::RecordedMessage;

namespace {

// RTF bytes stored as a formatted article, used to check that a move copies the content byte for
// byte.
const QByteArray kRtf(
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
    "\\f0\\fs24 \\'d6\\'d0\\b bold\\b0\\par\r\n}");

// An empty subclass gives these tests their own suite name while sharing the fixture's window,
// database and prompt.
class CommandsTest : public MainWindowTest {};

}  // namespace

// ------------------------------------------------------------------ delete

TEST_F(CommandsTest, DeleteSelectsTheTitleAboveAndShowsIt) {
    // Five articles t1 to t5 with sequence numbers 1 to 5. click(2) selects the third title, t3.
    db.addArticles("datum", "g", "t", 5);
    open();
    click(2);
    ASSERT_EQ(w->session().shown.title, "t3");
    // No answer is queued, and the delete goes ahead, so the scripted prompt's unqueued answer
    // confirms.
    w->action("BtnDel")->trigger();
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, "确认删除记录？");
    EXPECT_EQ(prompt.messages[0].caption, "警告:");
    EXPECT_EQ(prompt.messages[0].buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
    EXPECT_EQ(stored(), L({"t1", "t2", "t4", "t5"}));
    // The others keep their numbers: the gap changes no order.
    EXPECT_EQ(testsupport::seqNos(db.conn(), "datum"), L({"1", "2", "4", "5"}));
    // The list numbers titles by position and not by sequence number: t4, whose sequence number is
    // 4, is shown as "3.".
    EXPECT_EQ(items(), L({"1. t1", "2. t2", "3. t4", "4. t5"}));
    // The title above the deleted one, index 1 (t2), becomes selected and is shown in the viewer.
    EXPECT_EQ(w->selectedIndex(), 1);
    EXPECT_EQ(w->session().shown.title, "t2");
}

// With index 0 deleted there is no title above it, so nothing is selected and the viewer keeps the
// deleted article and its text.
TEST_F(CommandsTest, DeleteOfTheFirstTitleLeavesNoSelectionAndTheViewer) {
    db.addArticle("datum", "g", "t1", 1, false, "正文一");
    db.addArticle("datum", "g", "t2", 2, false, "正文二");
    open();
    click(0);
    w->BtnDelClick();
    EXPECT_EQ(stored(), L({"t2"}));
    EXPECT_EQ(w->selectedIndex(), -1);
    EXPECT_EQ(w->session().shown.title, "t1");
    EXPECT_TRUE(w->RichEdit1->plainText().contains("正文一"));
}

TEST_F(CommandsTest, DeleteCancelledOrWithoutSelectionChangesNothing) {
    db.addArticles("datum", "g", "t", 3);
    open();
    // fingerprint captures the stored data, so comparing it afterwards proves that nothing was
    // written.
    const QStringList before = fingerprint();
    // Without a selection the delete shows only its hint and asks no confirmation.
    w->BtnDelClick();
    EXPECT_EQ(prompt.lastText(), "请选择要删除的文章题目！");
    EXPECT_EQ(prompt.messages.back().caption, "提示:");
    click(1);
    // The queued Cancel answers the confirmation, so the article stays, and the list and selection
    // stay as they were.
    prompt.answers.enqueue(platform::Answer::Cancel);
    w->BtnDelClick();
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(w->selectedIndex(), 1);
}

// The main record set's text that reads the workbook while it has at least
// three articles and fails once it has fewer: the list cannot be reopened
// after a command took an article away.
const char* const kListFailsBelowThree =
    "select * from datum where abs(case when (select count(*) from datum) < 3 "
    "then (-9223372036854775807 - 1) else 1 end) > 0 ORDER BY [seqno]";

// The change of a delete or a move is committed before the list is reopened:
// a failure to reopen is no failed command, and the list is reopened afresh.
TEST_F(CommandsTest, AListThatCannotBeReopenedAfterDeleteOrMoveIsNoFailedCommand) {
    // Each case runs one command and gives the messages it should show and the titles datum1
    // should then hold; only the move puts t3 there.
    struct Case {
        const char* name;
        std::function<void(TMainForm&)> run;
        QStringList messages;
        QStringList datum1;
    } cases[] = {
        {"delete", [](TMainForm& m) { m.BtnDelClick(); }, L({"确认删除记录？"}), {}},
        {"move", [](TMainForm& m) { m.moveArticleTo(1); }, L({"文章移动成功！！"}), L({"t3"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new window and from emptied datum and datum1 tables refilled
        // with t1 to t3.
        w.reset();
        db.exec("delete * from datum");
        db.exec("delete * from datum1");
        db.addArticles("datum", "g", "t", 3);
        open();
        // The main record set now reads through kListFailsBelowThree. In SQLite, abs() of the
        // smallest 64-bit integer is an integer overflow error, so the query fails once fewer than
        // three rows remain; otherwise abs(1) > 0 keeps every row. The smallest value is written
        // as a subtraction because its magnitude does not fit a signed 64-bit literal.
        w->db().OpenDb(QString::fromLatin1(kListFailsBelowThree));
        // The list is rebuilt from the swapped query while three articles still make it readable.
        w->Refreshlistbox1();
        click(2);
        ASSERT_EQ(w->session().shown.title, "t3");
        c.run(*w);
        EXPECT_EQ(prompt.texts(), c.messages);
        // The command's change stands even though the list could not be reopened from the failing
        // query afterwards.
        EXPECT_EQ(stored("datum"), L({"t1", "t2"}));
        EXPECT_EQ(stored("datum1"), c.datum1);
        // The list was reopened and matches its record set again.
        EXPECT_EQ(items(), L({"1. t1", "2. t2"}));
        // As in an ordinary delete, the selection falls to index 1, and showing index 0 afterwards
        // proves that the list's rows match the record set again.
        EXPECT_EQ(w->selectedIndex(), 1);
        EXPECT_EQ(w->session().shown.title, "t2");
        click(0);
        EXPECT_EQ(w->session().shown.title, "t1");
    }
}

// ------------------------------------------------------------ rename in place

TEST_F(CommandsTest, RenameEditorIsPlacedAfterTheNumberOrAtTwentyThree) {
    // Twelve titles, so that index 10 carries the two-digit number "11." and the width of the
    // number matters.
    db.addArticles("datum", "g", "t", 12);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        open(mode);
        click(10);
        mouseDClick(w->ListBox1->viewport(), itemRect(10).center());
        QLineEdit* ed = w->titleEditor;
        ASSERT_TRUE(ed->isVisible());
        EXPECT_EQ(w->titleEditorIndex, 10);
        EXPECT_EQ(ed->text(), "t11");
        EXPECT_EQ(ed->selectedText(), "t11");
        EXPECT_TRUE(ed->hasFocus());
        EXPECT_FALSE(w->ListBox1->isRowSelected(10));
        const QRect r = itemRect(10);
        const QPoint at = ed->mapTo(w->ListBox1->viewport(), QPoint(0, 0));
        const int number = QFontMetrics(w->ListBox1->font()).horizontalAdvance("11.");
        // In mode 0 the editor starts 4 pixels past the width of "11." in the list's font; for
        // example, a 15-pixel number puts it at left + 19. In modes 1 and 2 it starts at a fixed
        // 23 pixels.
        EXPECT_EQ(at.x(), mode == 0 ? r.left() + number + 4 : r.left() + 23);
        EXPECT_EQ(at.y(), r.top() + 1);
        // The editor starts one pixel below the row's top and is one pixel taller than the row.
        EXPECT_EQ(ed->height(), r.height() + 1);
        w->ListBox1->setFocus();  // ends the rename without writing
        // TearDown closes the window, so the next mode opens a fresh one.
        TearDown();
    }
}

TEST_F(CommandsTest, RenameCommitsOnEnterExactlyAsTyped) {
    db.addArticles("datum", "读书", "t", 3);
    db.addArticle("datum", "随笔", "s", 4);
    open();
    w->CBXgroup->setCurrentIndex(w->CBXgroup->findText("读书"));
    // The handler is called directly, so the list holds only the three 读书 titles before one is
    // clicked.
    w->CBXgroupChange();
    click(1);
    w->ListBox1DblClick();
    // The text keeps its leading, inner and trailing spaces; the commit stores it untrimmed.
    w->titleEditor->setText(" 新 题目 ");
    keyClick(w->titleEditor, Qt::Key_Return);
    EXPECT_FALSE(w->titleEditor->isVisible());
    // stored lists every title of datum in sequence order, including the 随笔 article "s", which the
    // filtered list does not show.
    EXPECT_EQ(stored(), L({"t1", " 新 题目 ", "t3", "s"}));
    // Rebuilt for the current category, nothing selected.
    EXPECT_EQ(items(), L({"1. t1", "2.  新 题目 ", "3. t3"}));
    EXPECT_EQ(w->selectedIndex(), -1);
    EXPECT_TRUE(prompt.messages.isEmpty());

    // The same text again: written again, list rebuilt.
    click(0);
    w->ListBox1DblClick();
    // Enter on the keypad commits just like Return.
    keyClick(w->titleEditor, Qt::Key_Enter);
    EXPECT_EQ(stored(), L({"t1", " 新 题目 ", "t3", "s"}));
    EXPECT_FALSE(w->titleEditor->isVisible());
}

TEST_F(CommandsTest, RenameWithEmptyTextKeepsTheEditorOpen) {
    db.addArticles("datum", "g", "t", 2);
    open();
    const QStringList before = fingerprint();
    click(0);
    w->ListBox1DblClick();
    w->titleEditor->clear();
    // An empty title is refused with an error message, and the editor stays open with the focus so
    // that typing can go on.
    keyClick(w->titleEditor, Qt::Key_Return);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.lastText(), "文章题目不能为空！");
    EXPECT_EQ(prompt.messages[0].caption, "提示");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
    EXPECT_TRUE(w->titleEditor->isVisible());
    EXPECT_TRUE(w->titleEditor->hasFocus());
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(CommandsTest, FocusLossHidesTheRenameEditorWithoutWriting) {
    db.addArticles("datum", "g", "t", 3);
    open();
    const QStringList before = fingerprint();
    click(0);
    w->ListBox1DblClick();
    keyClicks(w->titleEditor, "改了");
    // The click takes the focus from the editor, which ends the rename without writing, and it
    // also selects and shows t3.
    click(2);  // another title takes the focus
    EXPECT_FALSE(w->titleEditor->isVisible());
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(w->session().shown.title, "t3");
    // Escape is an ordinary key: the editor stays open.
    w->ListBox1DblClick();
    // Escape has no special handling, so it neither cancels nor closes the editor.
    keyClick(w->titleEditor, Qt::Key_Escape);
    EXPECT_TRUE(w->titleEditor->isVisible());
}

TEST_F(CommandsTest, RenameWithoutSelectionDoesNothing) {
    db.addArticles("datum", "g", "t", 2);
    open();
    // N10 is the popup's 重新命名 entry. Without a selection it opens no editor, keeps the index at -1
    // and shows no message.
    w->action("N10")->trigger();
    EXPECT_FALSE(w->titleEditor->isVisible());
    EXPECT_EQ(w->titleEditorIndex, -1);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// ---------------------------------------------------------- category dialog

TEST_F(CommandsTest, CategoryDialogShowsTheArticleAndStoresAllAsUncategorised) {
    db.addArticle("datum", "读书", "甲", 1);
    db.addArticle("datum", "随笔", "乙", 2);
    open();
    click(1);
    // The callback is set up before N8Click, which returns only after the modal dialog has closed;
    // the callback inspects the dialog and presses its buttons while it is open.
    onModal([](QWidget* m) {
        auto* dlg = qobject_cast<Teditclassform*>(m);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "文档类别、题目修改");
        EXPECT_EQ(dlg->ComboBox1->currentText(), "随笔");
        EXPECT_EQ(dlg->Edit1->text(), "乙");
        // The count is three: 全部 first, then the workbook's two categories.
        EXPECT_EQ(dlg->ComboBox1->count(), 3);  // 全部, 读书, 随笔
        EXPECT_EQ(dlg->closebtn->text(), "关    闭");
        dlg->ComboBox1->setCurrentText("全部");
        dlg->Edit1->setText("乙二");
        dlg->subbtn->click();
        EXPECT_FALSE(dlg->isVisible());
    });
    w->N8Click();
    // Choosing 全部 stores the article as 未分类. Its title changes, but its sequence number does not.
    EXPECT_EQ(db.column("select * from datum order by seqno", "group"), L({"读书", "未分类"}));
    EXPECT_EQ(stored(), L({"甲", "乙二"}));
    EXPECT_EQ(testsupport::seqNos(db.conn(), "datum"), L({"1", "2"}));
    // The main window switches its category box to the stored category and lists only that
    // category's articles, here just the edited one.
    EXPECT_EQ(w->CBXgroup->currentText(), "未分类");
    EXPECT_EQ(items(), L({"1. 乙二"}));
    EXPECT_EQ(prompt.lastText(), "文章修改完成！");
    EXPECT_EQ(prompt.messages.back().icon, platform::Icon::Information);
}

TEST_F(CommandsTest, CategoryDialogAddsANewCategoryAndSelectsIt) {
    db.addArticle("datum", "读书", "甲", 1);
    db.addArticle("datum", "Abc", "乙", 2);
    open();
    click(0);
    onModal([](QWidget* m) {
        auto* dlg = static_cast<Teditclassform*>(m);
        dlg->ComboBox1->setCurrentText("新类");
        dlg->subbtn->click();
    });
    w->N8Click();
    // A category typed into the dialog that did not exist before is appended last to the window's
    // category box and made current.
    EXPECT_EQ(w->CBXgroup->findText("新类"), w->CBXgroup->count() - 1);
    EXPECT_EQ(w->CBXgroup->currentText(), "新类");
    EXPECT_EQ(items(), L({"1. 甲"}));

    // An existing category typed in another letter case is not added twice.
    // Back to the whole workbook.
    w->cxTabControl1Change();
    click(1);
    // The count is taken before the edit, to show that typing ABC for the existing Abc adds no
    // entry.
    const int count = w->CBXgroup->count();
    ASSERT_EQ(w->selectedIndex(), 1);
    ASSERT_EQ(w->session().shown.title, "乙");
    onModal([](QWidget* m) {
        auto* dlg = static_cast<Teditclassform*>(m);
        dlg->ComboBox1->setCurrentText("ABC");
        dlg->subbtn->click();
    });
    w->N8Click();
    EXPECT_EQ(w->CBXgroup->count(), count);
    // The test lowers the case before comparing, so it accepts either spelling for the selected
    // category.
    EXPECT_EQ(w->CBXgroup->currentText().toLower(), "abc");
}

TEST_F(CommandsTest, CategoryDialogRefusesEmptyFieldsAndCloseWritesNothing) {
    db.addArticle("datum", "读书", "甲", 1);
    open();
    click(0);
    const QStringList before = fingerprint();
    onModal([this](QWidget* m) {
        auto* dlg = static_cast<Teditclassform*>(m);
        dlg->Edit1->clear();
        // An empty title and an empty category are refused with the same message, and the dialog
        // stays open after each refusal.
        dlg->subbtn->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(prompt.lastText(), "题目或者分类不能为空！");
        dlg->Edit1->setText("x");
        dlg->ComboBox1->setCurrentText("");
        dlg->subbtn->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(prompt.messages.size(), 2);
        // The close button ends the dialog without writing, and no modal widget remains
        // afterwards.
        dlg->closebtn->click();
        EXPECT_FALSE(dlg->isVisible());
    });
    w->N8Click();
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An engine failure reaches the general error report as the Chinese text for
// its kind; the engine's own (English) text is only the detail.
TEST_F(CommandsTest, CategoryDialogFailureReportsTheKindInChineseWithTheEngineTextAsDetail) {
    db.addArticle("datum", "读书", "甲", 1);
    // The trigger aborts every update of datum with the text "edit refused", which the engine
    // reports as a constraint failure.
    db.exec(
        "create trigger refuse_edit before update on datum begin "
        "select raise(abort, 'edit refused'); end");
    open();
    click(0);
    const QStringList before = fingerprint();
    // Static, because qInstallMessageHandler needs a plain function pointer and so the lambda may
    // capture nothing.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            logged << QString::fromUtf8(ctx.category) + ": " + msg;
        });
    onModal([](QWidget* m) {
        auto* dlg = static_cast<Teditclassform*>(m);
        dlg->Edit1->setText("乙");
        dlg->subbtn->click();
        // The dialog is closed if the failure left it open, so that N8Click can return.
        if (dlg->isVisible()) dlg->closebtn->click();
    });
    w->N8Click();
    // The previous handler is restored before the checks, so later log output goes to the usual
    // place.
    qInstallMessageHandler(previous);
    // The technical cause is in the log.
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.back().startsWith("yunjan.ui: ")) << logged.back().toStdString();
    EXPECT_TRUE(logged.back().contains("edit refused")) << logged.back().toStdString();
    ASSERT_FALSE(prompt.messages.isEmpty());
    const RecordedMessage& report = prompt.messages.back();
    EXPECT_EQ(report.kind, RecordedMessage::ErrorReport);
    // The shown text is the fixed Chinese text for a constraint error, while the engine's own
    // message appears only in the detail.
    EXPECT_EQ(report.text, store::userText(store::ErrorCode::Constraint));
    EXPECT_FALSE(report.text.contains("refused"));
    EXPECT_TRUE(report.detail.contains("edit refused")) << report.detail.toStdString();
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(CommandsTest, ARefusedRenameOrDropReportsTheKindWithTheEngineTextAsDetail) {
    struct Case {
        const char* name;
        // Both cases update datum and so run into the refusing trigger; the drop drags the second
        // title to the top.
        std::function<void(TMainForm&)> run;  // on the second title selected
    } cases[] = {
        {"rename",
         [](TMainForm& m) {
             m.ListBox1DblClick();
             m.titleEditor->setText("新");
             keyClick(m.titleEditor, Qt::Key_Return);
             EXPECT_FALSE(m.titleEditor->isVisible());
         }},
        {"drop", [](TMainForm& m) { m.ListBox1DragDrop(2, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        prompt.messages.clear();
        // The trigger is dropped before the table is refilled and then created again, because
        // creating it a second time under the same name would fail.
        db.exec("drop trigger if exists refuse_edit");
        db.exec("delete * from datum");
        db.addArticles("datum", "g", "t", 3);
        db.exec(
            "create trigger refuse_edit before update on datum begin "
            "select raise(abort, 'edit refused'); end");
        open();
        const QStringList before = fingerprint();
        click(1);
        c.run(*w);
        ASSERT_FALSE(prompt.messages.isEmpty());
        const RecordedMessage& report = prompt.messages.back();
        EXPECT_EQ(report.kind, RecordedMessage::ErrorReport);
        EXPECT_EQ(report.text, store::userText(store::ErrorCode::Constraint));
        EXPECT_TRUE(report.detail.contains("edit refused")) << report.detail.toStdString();
        EXPECT_EQ(fingerprint(), before);
        // The list keeps the original order and names after the refused update, and clicking index
        // 2 still shows t3.
        EXPECT_EQ(items(), L({"1. t1", "2. t2", "3. t3"}));
        // The list still matches the record set: showing a title shows its row.
        click(2);
        EXPECT_EQ(w->session().shown.title, "t3");
    }
    // The trigger is removed after the last case.
    db.exec("drop trigger refuse_edit");
}

// ------------------------------------------------------------------- move

TEST_F(CommandsTest, MoveAppendsLastInTheTargetAndKeepsRtfBytes) {
    db.addArticle("datum", "g", "甲", 1);
    // The second article is marked as formatted and holds the RTF bytes.
    db.addArticle("datum", "格式", "乙", 2, true, kRtf);
    db.addArticle("datum", "g", "丙", 3);
    // datum2 starts with one article whose sequence number is 4. After the move, both tables are
    // numbered from 1, and the moved article comes last in datum2.
    db.addArticle("datum2", "x", "a", 4);
    open();
    click(1);
    // moveItems[2] moves the article into workbook 2, the datum2 table.
    w->moveItems[2]->trigger();
    EXPECT_EQ(prompt.lastText(), "文章移动成功！！");
    EXPECT_EQ(prompt.messages.back().kind, RecordedMessage::Plain);
    EXPECT_EQ(stored("datum"), L({"甲", "丙"}));
    EXPECT_EQ(stored("datum2"), L({"a", "乙"}));
    EXPECT_EQ(testsupport::seqNos(db.conn(), "datum"), L({"1", "2"}));
    EXPECT_EQ(testsupport::seqNos(db.conn(), "datum2"), L({"1", "2"}));
    EXPECT_EQ(db.scalar("select content from datum2 where theme='乙'").toByteArray(), kRtf);
    EXPECT_TRUE(db.scalar("select isformat from datum2 where theme='乙'").toBool());
    EXPECT_EQ(items(), L({"1. 甲", "2. 丙"}));
    // As after a delete, the title above the moved one (index 0, 甲) becomes selected and shown.
    EXPECT_EQ(w->selectedIndex(), 0);
    EXPECT_EQ(w->session().shown.title, "甲");
}

TEST_F(CommandsTest, AFailedMoveShowsTheErrorAndChangesNothing) {
    db.addArticles("datum", "g", "t", 3);
    open();
    // The trigger aborts any change of SeqNo in datum1.
    db.exec("CREATE TRIGGER f BEFORE UPDATE OF SeqNo ON datum1 BEGIN SELECT RAISE(ABORT,'x'); END");
    // An article with sequence number 5 in datum1 makes the renumbering after the move change a
    // SeqNo, so the move fails partway and all of its changes are undone.
    db.addArticle("datum1", "h", "u", 5);  // the renumbering of datum1 will have to change it
    const QStringList before = fingerprint();
    click(1);
    w->moveArticleTo(1);
    // A failed move shows this fixed text with the 提示: caption, not the error report that the
    // category dialog uses.
    EXPECT_EQ(prompt.lastText(), "操作出错，请与作者联系！");
    EXPECT_EQ(prompt.messages.back().caption, "提示:");
    EXPECT_EQ(fingerprint(), before);
    // The list still matches the record set: showing a title shows its row.
    click(2);
    EXPECT_EQ(w->session().shown.title, "t3");
}

TEST_F(CommandsTest, CommandsWithoutAnArticleShowTheNoSelectionMessage) {
    db.addArticles("datum", "g", "t", 2);
    open();
    const QStringList before = fingerprint();
    w->N8Click();
    // Together with N8 and modify this makes six commands; each shows the same no-selection
    // message with an error icon and opens no dialog.
    for (int k = 0; k < 4; ++k) w->moveArticleTo(k);
    w->BtnModifyClick();
    EXPECT_EQ(prompt.texts(), QStringList(6, "请选择要修改的文章题目！"));
    for (const RecordedMessage& m : prompt.messages) {
        EXPECT_EQ(m.caption, "提示:");
        EXPECT_EQ(m.icon, platform::Icon::Error);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(fingerprint(), before);
}

// ------------------------------------------------------------------ popup

TEST_F(CommandsTest, MoveItemsFollowTheTabCaptionAsASubstring) {
    // A move entry is disabled when its caption contains the current tab's caption. With tab 0
    // named X, both X and X2 are disabled; with tab 1 named X2, only X2 is disabled.
    struct Case {
        const char* names[4];
        int tab;
        bool enabled[4];
    } cases[] = {
        {{"主工作簿", "工作簿1", "工作簿2", "工作簿3"}, 0, {false, true, true, true}},
        {{"主工作簿", "工作簿1", "工作簿2", "工作簿3"}, 2, {true, true, false, true}},
        {{"X", "X2", "Y", "Z"}, 0, {false, false, true, true}},
        {{"X", "X2", "Y", "Z"}, 1, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        for (int k = 0; k < 4; ++k)
            setIni("cxTabControl1TabsName", QStringLiteral("cxTabControl1TabsName%1").arg(k),
                   QString::fromUtf8(c.names[k]));
        open();
        w->cxTabControl1->setCurrentIndex(c.tab);
        // Emitting aboutToShow runs the popup's enable rules without actually opening the menu.
        emit w->ListPopup->aboutToShow();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(w->moveItems[k]->text(), QString::fromUtf8(c.names[k]));
            EXPECT_EQ(w->moveItems[k]->isEnabled(), c.enabled[k]) << k;
        }
        // TearDown between cases, so the next open reads the new captions.
        TearDown();
    }
}

TEST_F(CommandsTest, PopupOpensOnTitlesButNotBelowTheLast) {
    db.addArticles("datum", "g", "t", 3);
    open();
    const int h = w->ListBox1->itemHeight();
    struct Case {
        int y;
        bool opens;
    } cases[] = {{h / 2, true}, {3 * h, true}, {3 * h + 1, false}, {3 * h + 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        QWidget* vp = w->ListBox1->viewport();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, c.y),
                            vp->mapToGlobal(QPoint(5, c.y)));
        QApplication::sendEvent(vp, &e);
        EXPECT_EQ(w->ListPopup->isVisible(), c.opens);
        w->ListPopup->hide();
    }
    // From the keyboard it always opens.
    QContextMenuEvent k(QContextMenuEvent::Keyboard, QPoint(5, 3 * h + 40),
                        w->ListBox1->mapToGlobal(QPoint(5, 3 * h + 40)));
    QApplication::sendEvent(w->ListBox1, &k);
    EXPECT_TRUE(w->ListPopup->isVisible());
    w->ListPopup->hide();
}

TEST_F(CommandsTest, CopyTitleOnlyWithTextSelectedInTheRenameEditor) {
    db.addArticles("datum", "g", "t", 2);
    open();
    QAction* copy = w->action("N20");
    ASSERT_NE(copy, nullptr);
    emit w->ListPopup->aboutToShow();
    EXPECT_FALSE(copy->isEnabled());
    click(0);
    // The double click opens the rename editor with the whole title selected, which enables N20.
    w->ListBox1DblClick();
    emit w->ListPopup->aboutToShow();
    EXPECT_TRUE(copy->isEnabled());
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "t1");
    // With the selection cleared, the copy entry is disabled again at the next showing.
    w->titleEditor->deselect();
    emit w->ListPopup->aboutToShow();
    EXPECT_FALSE(copy->isEnabled());
    // Every other entry stays enabled.
    EXPECT_TRUE(w->action("N8")->isEnabled());
}

// A right click as the window system delivers it: press and release reach
// the window, which passes them, and the context menu request, to the widget
// under the pointer.
namespace {
// The press and release are sent to the top window's QWindow, so Qt routes them to the widget
// under the point as it does for input from the window system, together with the context menu
// request that follows.
void rightClickThroughWindow(QWidget* target, const QPoint& pos) {
    QWidget* top = target->window();
    // The press is given in window coordinates, which is what the QWindow expects; the global
    // point is kept for the menu's position.
    const QPointF inWindow(target->mapTo(top, pos));
    const QPointF global(target->mapToGlobal(pos));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, inWindow, inWindow, global, Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(top->windowHandle(), &e);
    }
}
}  // namespace

TEST_F(CommandsTest, RightClickInTheRenameEditorOffersCopyTitle) {
    db.addArticles("datum", "g", "t", 2);
    open();
    click(0);
    w->ListBox1DblClick();
    ASSERT_TRUE(w->titleEditor->isVisible());
    QAction* copy = w->action("N20");
    struct Case {
        const char* name;
        bool selected;
    } cases[] = {{"title selected", true}, {"nothing selected", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selected)
            w->titleEditor->selectAll();
        else
            w->titleEditor->deselect();
        QWidget* popup = nullptr;
        bool enabled = false;
        // The timer runs once the popup's own event loop is going. It records the popup and the
        // copy entry's state at that moment, then closes the popup so that the test can go on.
        QTimer::singleShot(0, [&] {
            popup = QApplication::activePopupWidget();
            enabled = copy->isEnabled();
            if (popup) popup->close();
        });
        rightClickThroughWindow(w->titleEditor, w->titleEditor->rect().center());
        // Up to 100 rounds of 20 ms each give the popup time to appear.
        for (int k = 0; k < 100 && !popup; ++k)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_NE(popup, nullptr);
        // A right click in the rename editor opens the list's popup and not the line edit's own
        // menu.
        EXPECT_EQ(popup, w->ListPopup);
        EXPECT_EQ(enabled, c.selected);
        // The menu leaves the editor open, so the entry copies from it.
        EXPECT_TRUE(w->titleEditor->isVisible());
        if (c.selected) {
            QApplication::clipboard()->clear();
            copy->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), "t1");
        }
    }
}

// -------------------------------------------------------- tool entries

TEST_F(CommandsTest, AddDbStartsTheSiblingProgram) {
    open();
    QList<platform::ShellRequest> seen;
    // The hook records the request and reports success, so no program is actually started; it is
    // cleared right after the call.
    platform::setShellHook([&](const platform::ShellRequest& r) {
        seen << r;
        return true;
    });
    w->mmAddDBClick();
    platform::setShellHook({});
    ASSERT_EQ(seen.size(), 1);
    // The target is AddDB in the application's own folder, started with -s and with no working
    // folder given.
    EXPECT_EQ(seen[0].target, QCoreApplication::applicationDirPath() + QStringLiteral("/AddDB"));
    EXPECT_EQ(seen[0].args, QStringList{"-s"});
    EXPECT_TRUE(seen[0].workDir.isEmpty());
}

// ------------------------------------------------------------ screenshots

// Pictures of the popup menu, the category dialog, the search dialog with its
// results and the open rename editor (kept when YUNJAN_SCREENSHOT_DIR names a
// folder, for looking at them; nothing is compared).
TEST_F(CommandsTest, Screenshots) {
    const QString dir = testsupport::screenshotDir();
    db.addArticle("datum", "读书", "论语选读", 1, false, "学而时习之，不亦说乎？");
    db.addArticle("datum", "读书", "读书笔记：史记", 2);
    db.addArticle("datum", "随笔", "春日随笔", 3);
    db.addArticle("datum", "随笔", "笔记二", 4);
    open();
    w->resize(900, 600);
    click(1);

    // The popup is opened at the centre of the second title and captured before it is hidden.
    w->ListPopup->popup(w->ListBox1->viewport()->mapToGlobal(itemRect(1).center()));
    w->ListPopup->grab().save(dir + "/popup_menu.png");
    w->ListPopup->hide();

    onModal([&](QWidget* m) {
        // The dialog is sized to its contents so that the picture shows it whole.
        m->adjustSize();
        m->grab().save(dir + "/category_dialog.png");
    });
    w->N8Click();

    // The selected second title is opened for renaming, and the window is captured with the editor
    // visible.
    w->ListBox1DblClick();
    w->grab().save(dir + "/rename_editor.png");
    w->titleEditor->hide();

    // The find dialog works on the window's search target. 笔记 occurs in two of the four titles, so
    // the results are not empty.
    TFindForm dlg(w->searchTarget(), w.get());
    dlg.show();
    dlg.Edit2->setText("笔记");
    dlg.Button2->click();
    dlg.grab().save(dir + "/search_dialog.png");
    w->grab().save(dir + "/search_results.png");
}
