// Writing articles from the editor into the current workbook: add and modify
// through the main window, validation, the save-changes questions and
// failing database writes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

#include "EditorFixture.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using testsupport::RecordedMessage;

namespace editortest {
namespace {

// Validation message the editor shows with Icon::Error when the category, title or body is empty;
// the validation cases compare the first recorded message against it.
const QString kEmptyMessage = QStringLiteral("题目或者内容、分类不能为空！");
// Error report text for a refused database write; it says nothing changed, which the failing-write
// tests check against row counts and order numbers.
const QString kWriteFailed = QStringLiteral("文章保存失败，数据库没有任何改动，请检查操作！");

// Seeds three articles in table datum: 甲 and 乙 in 读书 and 丙 in 随笔, with SeqNo 1, 2, 3 and
// plain-text bodies, so every test starts from three rows.
class SaveTest : public EditorFixture {
  protected:
    // Rows are added in this order, so "order by id" lists 甲, 乙, 丙, and rows added by a test come
    // after them.
    void seed() override {
        db.addArticle("datum", "读书", "甲", 1, false, "甲的正文");
        db.addArticle("datum", "读书", "乙", 2, false, "乙的正文");
        db.addArticle("datum", "随笔", "丙", 3, false, "丙的正文");
    }
    // Returns the SeqNo column as strings in id order, so an expected list reads 甲, 乙, 丙, then any
    // added article.
    QStringList seqNos() {
        return db.column(QStringLiteral("select SeqNo from datum order by id"),
                         QStringLiteral("SeqNo"));
    }
};

TEST_F(SaveTest, AddStoresAllAsUncategorisedLastAfterRenumberingAndStaysOpenEmpty) {
    // A gap in the order numbers: the add renumbers first, so the new
    // article gets N + 1 = 4, not 41.
    db.exec(QStringLiteral("update datum set SeqNo = 40 where theme = '乙'"));
    bool visibleAfterSave = false;
    // The first callback opens the editor from the main window, and the checks in the second run
    // while that editor is up.
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
                   EXPECT_TRUE(ed->BtnAdd->isEnabled());
                   EXPECT_FALSE(ed->BtnModify->isEnabled());
                   EXPECT_TRUE(ed->FileSaveDb->isEnabled());
                   EXPECT_TRUE(ed->action("SaveDbBtn")->isEnabled());
                   // In add mode the editor's category list holds as many entries as the main
                   // window's list.
                   EXPECT_EQ(ed->CBXgroup->count(), main->CBXgroup->count());
                   // The category typed is 全部, yet the stored group is 未分类, as checked after the
                   // modal run.
                   typeArticle(QStringLiteral("全部"), QStringLiteral("新文章"),
                               QStringLiteral("新的正文"));
                   // No answer is queued, and the confirmation still lets the add go through: two
                   // messages are recorded, the question and the completion notice.
                   ed->BtnAdd->click();
                   // Visibility is read right after the save, inside the callback, because once
                   // the modal run ends the editor may be hidden for other reasons.
                   visibleAfterSave = ed->isVisible();
                   // After a successful add, the title, category and body are cleared and the
                   // document is back to Untitled and unmodified, ready for the next article.
                   EXPECT_TRUE(ed->EdtTheme->text().isEmpty());
                   EXPECT_TRUE(ed->CBXgroup->currentText().isEmpty());
                   EXPECT_TRUE(ed->Editor->plainText().isEmpty());
                   EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
                   EXPECT_FALSE(ed->Editor->modified());
                   // The editor's own list learned the new category too.
                   EXPECT_GE(ed->CBXgroup->findText(QStringLiteral("未分类")), 0);
               });
    EXPECT_TRUE(visibleAfterSave);
    // Exactly two messages: the OK/Cancel confirmation and the completion notice, in that order.
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("确认添加数据？"));
    EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompt.messages[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
    EXPECT_EQ(prompt.messages[1].text, QStringLiteral("文章添加完成！"));
    EXPECT_EQ(prompt.messages[1].icon, Icon::Information);

    EXPECT_EQ(field("新文章", "[group]").toString(), QStringLiteral("未分类"));
    // Worked numbers: the three rows are renumbered 1 to 3 first, so the new row gets 3 + 1 = 4
    // and not 40 + 1.
    EXPECT_EQ(field("新文章", "SeqNo").toInt(), 4);
    // Renumbered in order: 甲 1, 丙 2, 乙 (was 40) 3, the new one 4.
    EXPECT_EQ(seqNos(), (QStringList{"1", "3", "2", "4"}));
    // The main window shows the new category with the new article.
    EXPECT_EQ(main->CBXgroup->currentText(), QStringLiteral("未分类"));
    // 未分类 holds only the new article, so the list shows a single title.
    EXPECT_EQ(titlesInList().size(), 1);
    EXPECT_TRUE(titlesInList().value(0).contains(QStringLiteral("新文章")));
}

// A restored version can bring back a category the workbook no longer had:
// the editor offers it like every other one.
TEST_F(SaveTest, TheEditorOffersACategoryARestoredVersionBroughtBack) {
    // 丙 is moved into a category that the main window's list was loaded without.
    db.exec(QStringLiteral("update datum set [group] = '旧分类' where theme = '丙'"));
    const qint64 id =
        db.scalar(QStringLiteral("select id from datum where theme = '丙'")).toLongLong();
    // Showing the restored version must add 旧分类 to the main list, as the assertion checks, before
    // the editor is opened and copies that list.
    main->showRestoredVersion(QStringLiteral("旧分类"), id);
    ASSERT_GE(main->CBXgroup->findText(QStringLiteral("旧分类")), 0);
    whileModal([&] { main->BtnAddClick(); },
               [&] { EXPECT_GE(ed->CBXgroup->findText(QStringLiteral("旧分类")), 0); });
}

TEST_F(SaveTest, AddIntoExistingCategoryPutsTheArticleLastInCustomOrder) {
    // 读书 already holds 甲 and 乙, so 丁 should come third in the list.
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   typeArticle(QStringLiteral("读书"), QStringLiteral("丁"),
                               QStringLiteral("丁的正文"));
                   ed->BtnAdd->click();
               });
    // After the add, the main window switches to the category of the new article.
    EXPECT_EQ(main->CBXgroup->currentText(), QStringLiteral("读书"));
    const QStringList titles = titlesInList();
    ASSERT_EQ(titles.size(), 3);
    EXPECT_TRUE(titles[2].contains(QStringLiteral("丁")));
    // No duplicate category entries.
    EXPECT_EQ(main->CBXgroup->findText(QStringLiteral("读书")),
              main->CBXgroup->findText(QStringLiteral("读书"), Qt::MatchFixedString));
    // Counts the entries exactly equal to 读书; if the add appended the category a second time, the
    // count would be 2.
    int count = 0;
    for (int i = 0; i < main->CBXgroup->count(); ++i)
        count += main->CBXgroup->itemText(i) == QStringLiteral("读书");
    EXPECT_EQ(count, 1);
}

TEST_F(SaveTest, BodyIsRtfWhenFormatTickedAndPlainTextOtherwise) {
    // Runs once with the format box ticked and once without, each with its own title so field()
    // finds the right row.
    for (const bool isFormat : {true, false}) {
        SCOPED_TRACE(isFormat);
        const QString title = isFormat ? QStringLiteral("格式文章") : QStringLiteral("纯文本文章");
        whileModal([&] { main->BtnAddClick(); },
                   [&] {
                       typeArticle(QStringLiteral("读书"), title, QStringLiteral("粗体 正文"));
                       // Selects the first two characters and makes them bold, so the RTF check
                       // has a bold run to find.
                       QTextCursor c = ed->Editor->textCursor();
                       c.setPosition(0);
                       c.setPosition(2, QTextCursor::KeepAnchor);
                       QTextCharFormat bold;
                       bold.setFontWeight(QFont::Bold);
                       c.mergeCharFormat(bold);
                       ed->ChkIsformat->setChecked(isFormat);
                       ed->BtnAdd->click();
                   });
        // The isformat column records the state of the checkbox at save time.
        EXPECT_EQ(field(title, "isformat").toBool(), isFormat);
        const QVariant content = field(title, "content");
        if (isFormat) {
            const QByteArray rtf = content.toByteArray();
            // The RTF is stored as bytes; if the check fails, the first 40 bytes are printed.
            EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(40).constData();
            EXPECT_TRUE(rtf.contains("\\b")) << "bold lost";
        } else {
            // Without the flag only the characters are stored and the bold run is gone.
            EXPECT_EQ(content.toString(), QStringLiteral("粗体 正文"));
        }
    }
}

TEST_F(SaveTest, PlainBodyKeepsItsLinesAndDropsPictures) {
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   typeArticle(QStringLiteral("读书"), QStringLiteral("两行"),
                               QStringLiteral("第一行\n第二行"));
                   // An 8×8 picture is registered as the resource "p" and then inserted at the
                   // cursor.
                   QImage pic(8, 8, QImage::Format_RGB32);
                   pic.fill(Qt::red);
                   ed->Editor->document()->addResource(QTextDocument::ImageResource,
                                                       QUrl(QStringLiteral("p")), pic);
                   QTextImageFormat img;
                   img.setName(QStringLiteral("p"));
                   ed->Editor->textCursor().insertImage(img);
                   ed->ChkIsformat->setChecked(false);
                   ed->BtnAdd->click();
               });
    // The stored plain text keeps the line break as CRLF and holds nothing of the picture.
    EXPECT_EQ(field("两行", "content").toString(), QStringLiteral("第一行\r\n第二行"));
}

// The body check is the pane's plain text, in which a picture stands as a
// placeholder character: a body of pictures only is an article.
TEST_F(SaveTest, PicturesOnlyBodyIsAcceptedAndStoredAsRtf) {
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   // The title and category are typed with an empty body, so the only content is
                   // the picture inserted next.
                   typeArticle(QStringLiteral("读书"), QStringLiteral("图片"), QString());
                   QImage pic(8, 8, QImage::Format_RGB32);
                   pic.fill(Qt::blue);
                   ed->Editor->document()->addResource(QTextDocument::ImageResource,
                                                       QUrl(QStringLiteral("p")), pic);
                   QTextImageFormat img;
                   img.setName(QStringLiteral("p"));
                   ed->Editor->textCursor().insertImage(img);
                   ed->ChkIsformat->setChecked(true);
                   // BtnAddClick is called directly so its SaveResult can be checked.
                   EXPECT_EQ(ed->BtnAddClick(), TAddForm::SaveResult::Saved);
               });
    // The empty-field message is not shown: the picture's placeholder character counts as body
    // text.
    EXPECT_FALSE(prompt.texts().contains(kEmptyMessage));
    // The stored RTF holds a \pict group, so the picture itself was written.
    EXPECT_TRUE(field("图片", "content").toByteArray().contains("\\pict"));
}

TEST_F(SaveTest, FormatFlagKeepsItsStateBetweenAddShowings) {
    // The box is ticked in one add showing and is expected to be ticked again in the next.
    whileModal([&] { main->BtnAddClick(); }, [&] { ed->ChkIsformat->setChecked(true); });
    whileModal([&] { main->BtnAddClick(); }, [&] { EXPECT_TRUE(ed->ChkIsformat->isChecked()); });
}

// One validation case: a trace label and the UTF-8 category, title and body to type into the
// editor.
struct EmptyCase {
    const char* name;
    const char* category;
    const char* title;
    const char* body;
};

TEST_F(SaveTest, EachEmptyFieldGivesTheValidationMessageAndWritesNothing) {
    const EmptyCase cases[] = {
        {"no category (add starts without one)", "", "题目", "正文"},
        {"no title", "读书", "", "正文"},
        {"no body", "读书", "题目", ""},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so messages[0] is the first message of that case.
        prompt.clear();
        whileModal([&] { main->BtnAddClick(); },
                   [&] {
                       typeArticle(QString::fromUtf8(c.category), QString::fromUtf8(c.title),
                                   QString::fromUtf8(c.body));
                       // The empty-field message comes first, so validation runs before the
                       // confirmation question and no answer is consumed.
                       EXPECT_EQ(ed->BtnAddClick(), TAddForm::SaveResult::Refused);
                       // A refused add leaves the editor open with the typed title in place.
                       EXPECT_TRUE(ed->isVisible());
                       EXPECT_EQ(ed->EdtTheme->text(), QString::fromUtf8(c.title));
                   });
        ASSERT_FALSE(prompt.messages.isEmpty());
        EXPECT_EQ(prompt.messages[0].text, kEmptyMessage);
        EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
        // Still only the three seeded rows.
        EXPECT_EQ(rowCount(), 3);
    }
}

TEST_F(SaveTest, CancelledConfirmationWritesNothingAndKeepsTheText) {
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   typeArticle(QStringLiteral("读书"), QStringLiteral("丁"),
                               QStringLiteral("正文"));
                   // The queued Cancel is taken by the confirmation question.
                   prompt.answers.enqueue(Answer::Cancel);
                   EXPECT_EQ(ed->BtnAddClick(), TAddForm::SaveResult::Refused);
                   EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("正文"));
                   // The modified flag stays set, so closing the editor would still ask about
                   // saving.
                   EXPECT_TRUE(ed->Editor->modified());
               });
    EXPECT_EQ(rowCount(), 3);
    // Only the question was shown; no completion notice follows a cancel.
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("确认添加数据？")});
}

TEST_F(SaveTest, ModifyShowsTheArticleAndRewritesTheCurrentRow) {
    // Picks the second title in the main list, which belongs to the 读书 category.
    selectTitle(1);  // 乙
    const int id = field("乙", "id").toInt();
    bool hiddenAfterSave = false;
    whileModal([&] { main->BtnModifyClick(); },
               [&] {
                   // In modify mode, add and both save-to-database controls are disabled and only
                   // modify is enabled.
                   EXPECT_FALSE(ed->BtnAdd->isEnabled());
                   EXPECT_TRUE(ed->BtnModify->isEnabled());
                   EXPECT_FALSE(ed->FileSaveDb->isEnabled());
                   EXPECT_FALSE(ed->action("SaveDbBtn")->isEnabled());
                   // The box follows the article's stored isformat, which was seeded false.
                   EXPECT_FALSE(ed->ChkIsformat->isChecked());
                   EXPECT_EQ(ed->EdtTheme->text(), QStringLiteral("乙"));
                   EXPECT_EQ(ed->CBXgroup->currentText(), QStringLiteral("读书"));
                   EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("乙的正文"));
                   // The document name and the caption are taken from the article's title.
                   EXPECT_EQ(ed->documentName(), QStringLiteral("乙"));
                   EXPECT_EQ(ed->windowTitle(), QStringLiteral("乙 - 砚溪舟-云笺录"));
                   EXPECT_FALSE(ed->Editor->modified());
                   ed->EdtTheme->setText(QStringLiteral("乙改"));
                   // Typing 全部 as the category stores it as 未分类, as an add does.
                   ed->CBXgroup->setEditText(QStringLiteral("全部"));
                   ed->Editor->selectAll();
                   ed->Editor->insertPlainText(QStringLiteral("新正文"));
                   ed->BtnModify->click();
                   // Unlike an add, a successful modify hides the editor.
                   hiddenAfterSave = !ed->isVisible();
               });
    EXPECT_TRUE(hiddenAfterSave);
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("确认修改数据库中数据？"),
                                           QStringLiteral("文章修改完成！")}));
    EXPECT_EQ(rowCount(), 3);
    // The same id under the new title, with the row count unchanged, so the row was rewritten and
    // not inserted.
    EXPECT_EQ(field("乙改", "id").toInt(), id);
    EXPECT_EQ(field("乙改", "[group]").toString(), QStringLiteral("未分类"));
    EXPECT_EQ(field("乙改", "content").toString(), QStringLiteral("新正文"));
    // The order number is kept at 2; a modify does not renumber or move the article to the end.
    EXPECT_EQ(field("乙改", "SeqNo").toInt(), 2);
    // The main window follows the article into its new category, where it is the only title.
    EXPECT_EQ(main->CBXgroup->currentText(), QStringLiteral("未分类"));
    EXPECT_EQ(titlesInList().size(), 1);
}

// Another window walking the main list (the full-text window does) moves its
// cursor while the editor is open; the save still goes to the article the
// editor was opened for.
TEST_F(SaveTest, ModifySavesTheArticleItWasOpenedForAfterTheListCursorMoved) {
    selectTitle(1);  // 乙
    whileModal([&] { main->BtnModifyClick(); },
               [&] {
                   // Moves the main window's query cursor to the first row while the editor still
                   // holds 乙.
                   main->db().ADOQuery1().first();  // 甲
                   ed->EdtTheme->setText(QStringLiteral("乙改"));
                   ed->Editor->selectAll();
                   ed->Editor->insertPlainText(QStringLiteral("新正文"));
                   ed->BtnModify->click();
               });
    EXPECT_EQ(
        db.column(QStringLiteral("select theme from datum order by id"), QStringLiteral("theme")),
        (QStringList{QStringLiteral("甲"), QStringLiteral("乙改"), QStringLiteral("丙")}));
    // The row under the moved cursor keeps its body.
    EXPECT_EQ(field("甲", "content").toString(), QStringLiteral("甲的正文"));
}

// One formatted article whose RTF has a bold group "Bold" followed by plain " text", stored with
// isformat true.
class RichArticleTest : public EditorFixture {
  protected:
    void seed() override {
        db.addArticle("datum", "读书", "格式", 1, true,
                      QByteArray("{\\rtf1\\ansi\\ansicpg936 {\\b Bold} text}"));
    }
};

TEST_F(RichArticleTest, ModifyShowsARichTextArticleFormattedWithTheFlagTicked) {
    selectTitle(0);
    whileModal([&] { main->BtnModifyClick(); },
               [&] {
                   EXPECT_TRUE(ed->ChkIsformat->isChecked());
                   EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("Bold text"));
                   QTextCursor c(ed->Editor->document());
                   // A cursor's charFormat is the format of the character just before it: position
                   // 1 reads "B", which is bold, and position 7 reads "e" of "text", which is not.
                   c.setPosition(1);
                   EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
                   c.setPosition(7);
                   EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
               });
}

// ---------------------------------------------------------- failing writes

TEST_F(SaveTest, FailedAddKeepsTheEditorOpenWithItsTextAndChangesNothing) {
    // The gap makes renumbering change a row, so a rollback of the renumbering can be seen.
    db.exec(QStringLiteral("update datum set SeqNo = 40 where theme = '乙'"));
    // The trigger aborts every insert into datum; the renumbering updates are not blocked, so only
    // rolling back the whole save brings them back.
    db.exec(QStringLiteral(
        "create trigger refuse_add before insert on datum begin select raise(abort, 'x'); end"));
    // Captures 1, 40, 3 before the attempt.
    const QStringList before = seqNos();
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   typeArticle(QStringLiteral("读书"), QStringLiteral("丁"),
                               QStringLiteral("正文"));
                   // Failed, not Refused: the checks and the confirmation passed, and the write
                   // itself was rejected.
                   EXPECT_EQ(ed->BtnAddClick(), TAddForm::SaveResult::Failed);
                   EXPECT_TRUE(ed->isVisible());
                   EXPECT_EQ(ed->EdtTheme->text(), QStringLiteral("丁"));
                   EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("正文"));
                   EXPECT_TRUE(ed->Editor->modified());
                   // Closing asks, Yes tries again, fails again: the window stays.
                   prompt.clear();
                   ed->close();
                   EXPECT_TRUE(ed->isVisible());
                   ASSERT_FALSE(prompt.messages.isEmpty());
                   // The last message is an error report from the retry triggered by closing.
                   EXPECT_EQ(prompt.messages.back().kind, RecordedMessage::ErrorReport);
               });
    ASSERT_FALSE(prompt.messages.isEmpty());
    // Once the modal run is over, the last message is still the write-failure text.
    EXPECT_EQ(prompt.messages.back().text, kWriteFailed);
    EXPECT_EQ(rowCount(), 3);
    // The renumbering before the append was rolled back with it.
    EXPECT_EQ(seqNos(), before);
}

TEST_F(SaveTest, FailedModifyKeepsTheEditorOpenAndTheRowUnchanged) {
    // Selects 甲, the first title in the list.
    selectTitle(0);
    // Every update of datum is aborted, so the modify write fails.
    db.exec(QStringLiteral(
        "create trigger refuse_edit before update on datum begin select raise(abort, 'x'); end"));
    whileModal([&] { main->BtnModifyClick(); },
               [&] {
                   ed->EdtTheme->setText(QStringLiteral("甲改"));
                   // The write fails after the confirmation, and the editor keeps the changed
                   // title.
                   EXPECT_EQ(ed->BtnModifyClick(), TAddForm::SaveResult::Failed);
                   EXPECT_TRUE(ed->isVisible());
                   EXPECT_EQ(ed->EdtTheme->text(), QStringLiteral("甲改"));
               });
    EXPECT_EQ(prompt.messages.back().kind, RecordedMessage::ErrorReport);
    EXPECT_EQ(prompt.messages.back().text, kWriteFailed);
    // 甲 keeps its body and no row was added or lost.
    EXPECT_EQ(field("甲", "content").toString(), QStringLiteral("甲的正文"));
    EXPECT_EQ(rowCount(QStringLiteral("datum")), 3);
}

// ------------------------------------------------------ save-changes query

struct QueryCase {
    // Label passed to SCOPED_TRACE.
    const char* name;
    Answer answer;
    bool closes;  // the window is hidden afterwards
    bool stored;  // an article was added
};

TEST_F(SaveTest, CloseInAddModeAsksToAddTheArticle) {
    const QueryCase cases[] = {
        {"Yes adds and closes", Answer::Yes, true, true},
        {"No drops the changes and closes", Answer::No, true, false},
        {"Cancel keeps the window open", Answer::Cancel, false, false},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken for each case, because the Yes case adds a row.
        const int before = rowCount();
        prompt.clear();
        bool hidden = false;
        // Starts true, so a case where the callback never ran cannot pass its modified check.
        bool modifiedAfter = true;
        whileModal([&] { main->BtnAddClick(); },
                   [&] {
                       typeArticle(QStringLiteral("读书"), QStringLiteral("题目"),
                                   QStringLiteral("正文"));
                       // Only the save-changes answer is queued; after Yes, the confirmation goes
                       // through as an unanswered one does.
                       prompt.answers.enqueue(c.answer);
                       ed->close();
                       hidden = !ed->isVisible();
                       modifiedAfter = ed->Editor->modified();
                   });
        ASSERT_FALSE(prompt.messages.isEmpty());
        const RecordedMessage& q = prompt.messages[0];
        // The question names the article by the typed title.
        EXPECT_EQ(q.text, QStringLiteral("将文件 题目 添加到数据库?"));
        EXPECT_EQ(q.caption, QStringLiteral("确认"));
        EXPECT_EQ(q.buttons, Buttons::YesNoCancel);
        EXPECT_EQ(q.icon, Icon::Question);
        EXPECT_EQ(hidden, c.closes);
        EXPECT_EQ(rowCount() - before, c.stored ? 1 : 0);
        // No drops the changes; Cancel keeps them.
        EXPECT_EQ(modifiedAfter, c.answer == Answer::Cancel);
    }
}

// Yes to the save-changes question, then Cancel to the confirmation: the window still closes and
// nothing is stored.
TEST_F(SaveTest, YesThenCancelledConfirmationStillClosesWithoutStoring) {
    bool hidden = false;
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   typeArticle(QStringLiteral("读书"), QStringLiteral("题目"),
                               QStringLiteral("正文"));
                   prompt.answers.enqueue(Answer::Yes);
                   prompt.answers.enqueue(Answer::Cancel);
                   ed->close();
                   hidden = !ed->isVisible();
               });
    EXPECT_TRUE(hidden);
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("将文件 题目 添加到数据库?"),
                                           QStringLiteral("确认添加数据？")}));
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(SaveTest, CloseInModifyModeAsksToSaveIntoTheDatabase) {
    // Selects the third title in the list.
    selectTitle(2);  // 丙
    whileModal([&] { main->BtnModifyClick(); },
               [&] {
                   // Appends text at the end of the body, so the stored content must become the
                   // old body plus the addition.
                   ed->Editor->moveCursor(QTextCursor::End);
                   ed->Editor->insertPlainText(QStringLiteral("补充"));
                   // Only the save-changes answer is queued; the confirmation that follows goes
                   // through.
                   prompt.answers.enqueue(Answer::Yes);
                   ed->close();
                   EXPECT_FALSE(ed->isVisible());
               });
    // At least three messages: the save-changes question, the confirmation and the completion
    // notice.
    ASSERT_GE(prompt.messages.size(), 3);
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("数据库中文件 丙 已修改，保存?"));
    EXPECT_EQ(prompt.messages[1].text, QStringLiteral("确认修改数据库中数据？"));
    EXPECT_EQ(field("丙", "content").toString(), QStringLiteral("丙的正文补充"));
    // The completion notice appears once, so the save ran only once.
    EXPECT_EQ(prompt.texts().count(QStringLiteral("文章修改完成！")), 1);
}

TEST_F(SaveTest, NewAsksFirstAndCancelKeepsTheDocument) {
    // Shows the editor without a modal run, so FileNew can be called directly and its result
    // checked.
    showEditor();
    typeArticle(QStringLiteral("读书"), QStringLiteral("题目"), QStringLiteral("正文"));
    prompt.answers.enqueue(Answer::Cancel);
    // A cancelled question makes FileNew return false and leaves the document as typed.
    EXPECT_FALSE(ed->FileNew());
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("正文"));
    prompt.answers.enqueue(Answer::No);
    // No discards the text and starts an empty document without storing anything.
    EXPECT_TRUE(ed->FileNew());
    EXPECT_TRUE(ed->Editor->plainText().isEmpty());
    EXPECT_TRUE(ed->EdtTheme->text().isEmpty());
    EXPECT_EQ(rowCount(), 3);
    // Unmodified: no question at all.
    prompt.clear();
    // With nothing modified, FileNew clears at once and records no message.
    EXPECT_TRUE(ed->FileNew());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// ------------------------------------------------------------ status bar

TEST_F(SaveTest, StatusBarShowsWorkbookModifiedMarkAndHints) {
    showEditor();
    // Panels 3 and 4 show the workbook label and the workbook's name; panel 1 holds the modified
    // mark.
    EXPECT_EQ(ed->statusPanels[3]->text(), QStringLiteral("当前工作簿："));
    EXPECT_EQ(ed->statusPanels[4]->text(), QStringLiteral("【主工作簿】"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Untitled - 砚溪舟-云笺录"));
    EXPECT_TRUE(ed->statusPanels[1]->text().isEmpty());
    ed->Editor->insertPlainText(QStringLiteral("字"));
    // Typing sets the mark, and MarkUnmodified clears it.
    EXPECT_EQ(ed->statusPanels[1]->text(), QStringLiteral("Modified"));
    ed->MarkUnmodified();
    EXPECT_TRUE(ed->statusPanels[1]->text().isEmpty());

    // A status tip shows its hint as the status bar message and hides all panels; an empty tip
    // shows them again.
    QStatusTipEvent hint(QStringLiteral("存入数据库提交按钮"));
    QApplication::sendEvent(ed.get(), &hint);
    EXPECT_EQ(ed->statusBar()->currentMessage(), QStringLiteral("存入数据库提交按钮"));
    for (QLabel* p : ed->statusPanels) EXPECT_TRUE(p->isHidden());
    QStatusTipEvent noHint{QString()};
    QApplication::sendEvent(ed.get(), &noHint);
    for (QLabel* p : ed->statusPanels) EXPECT_FALSE(p->isHidden());
}

TEST_F(SaveTest, CaptionUsesTheFileNamePartOfTheDocumentName) {
    showEditor();
    // Only the last part of the path is used, both in the caption and in the document's title
    // metadata.
    ed->SetDocumentName(QStringLiteral("/tmp/目录/笔记.rtf"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("笔记.rtf - 砚溪舟-云笺录"));
    EXPECT_EQ(ed->Editor->document()->metaInformation(QTextDocument::DocumentTitle),
              QStringLiteral("笔记.rtf"));
}

}  // namespace
}  // namespace editortest
