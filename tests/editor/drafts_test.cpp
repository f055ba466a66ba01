// The editor's draft: written into the library a while after the last
// change, dropped once the article is saved or its changes thrown away, and
// offered at the next start (Yes: the editor in the draft's mode on its
// article; No: the draft goes to the recycle bin).

#include "store/Drafts.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabBar>

#include "mainwindow/EndOfRun.h"
#include "richtext/core/RtfPlainText.h"
#include "tests/editor/EditorFixture.h"

using platform::Answer;
using store::Draft;

namespace editortest {
namespace {

bool waitFor(const std::function<bool()>& cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

// Lets the event loop run for ms.
void pause(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class DraftTest : public EditorFixture {
  protected:
    qint64 idYi = 0;    // 乙 in the main workbook
    qint64 idDing = 0;  // 丁 in the second workbook

    void seed() override {
        db.addArticle("datum", "读书", "甲", 1, false, "甲的正文");
        idYi = db.addArticle("datum", "读书", "乙", 2, false, "乙的正文");
        db.addArticle("datum", "随笔", "丙", 3, false, "丙的正文");
        db.conn().createArticleTable(QStringLiteral("datum1"));
        idDing = db.addArticle("datum1", "日记", "丁", 1, false, "丁的正文");
    }
    void SetUp() override {
        oldInterval_ = TAddForm::autosaveIntervalMs;
        TAddForm::autosaveIntervalMs = 50;
        EditorFixture::SetUp();
    }
    void TearDown() override {
        EditorFixture::TearDown();
        TAddForm::autosaveIntervalMs = oldInterval_;
    }

    std::optional<Draft> draft() { return store::loadDraft(main->db().connection()); }
    QString draftText() {
        const auto d = draft();
        return d ? richtext::rtfPlainText(d->body) : QString();
    }
    // Waits until the draft holds text.
    bool draftHolds(const QString& text) {
        return waitFor([&] { return draftText().contains(text); });
    }
    QStringList binTitles() {
        if (!main->db().connection().tableExists(QStringLiteral("yunjan$bin"))) return {};
        return db.column(QStringLiteral("select theme from \"yunjan$bin\" order by id"),
                         QStringLiteral("theme"));
    }
    void modifyTitle(int row) {
        selectTitle(row);
        showEditor("modify");
    }

  private:
    int oldInterval_ = 0;
};

// ------------------------------------------------------------- writing

TEST_F(DraftTest, AChangeIsWrittenAfterThePauseWithTheEditorsWholeState) {
    main->show();
    // An add: the workbook it goes to, no article.
    showEditor("add");
    pause(200);
    EXPECT_FALSE(draft()) << "nothing changed, nothing to keep";
    typeArticle(QStringLiteral("读书"), QStringLiteral("新题"), QStringLiteral("新的正文"));
    ed->ChkIsformat->setChecked(true);
    EXPECT_FALSE(draft()) << "written at once, not after a pause";
    ASSERT_TRUE(draftHolds(QStringLiteral("新的正文")));
    auto d = draft();
    EXPECT_EQ(d->mode, Draft::Mode::Add);
    EXPECT_EQ(d->table, "datum");
    EXPECT_EQ(d->articleId, 0);
    EXPECT_EQ(d->group, "读书");
    EXPECT_EQ(d->title, "新题");
    EXPECT_TRUE(d->isFormat);
    ed->Editor->setModified(false);
    ed->hide();

    // A modify: the article it changes, by its id in its workbook.
    modifyTitle(1);
    ed->EdtTheme->setText(QStringLiteral("乙改"));
    ed->Editor->moveCursor(QTextCursor::End);
    ed->Editor->insertPlainText(QStringLiteral("，又改"));
    ASSERT_TRUE(draftHolds(QStringLiteral("乙的正文，又改")));
    d = draft();
    EXPECT_EQ(d->mode, Draft::Mode::Modify);
    EXPECT_EQ(d->table, "datum");
    EXPECT_EQ(d->articleId, idYi);
    EXPECT_EQ(d->group, "读书");
    EXPECT_EQ(d->title, "乙改");
    EXPECT_FALSE(d->isFormat);
    // The article itself is unchanged until it is saved.
    EXPECT_EQ(field(QStringLiteral("乙"), QStringLiteral("content")).toString(), "乙的正文");
}

// Typing on: the draft waits for a pause.
TEST_F(DraftTest, EachChangeRestartsTheWait) {
    TAddForm::autosaveIntervalMs = 1000;
    main->show();
    showEditor("add");
    QElapsedTimer t;
    t.start();
    typeArticle(QStringLiteral("读书"), QStringLiteral("新题"), QStringLiteral("一"));
    pause(600);
    ed->Editor->insertPlainText(QStringLiteral("二"));
    const qint64 second = t.elapsed();
    // Past the first change's second, not yet the second's.
    while (t.elapsed() < std::max<qint64>(1300, second + 300))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (t.elapsed() < second + 1000) {
        EXPECT_FALSE(draft());
    }
    EXPECT_TRUE(draftHolds(QStringLiteral("一二")));
}

// A word-processor import shows only its busy text in the pane while the
// server works: the draft keeps the user's text meanwhile.
TEST_F(DraftTest, AnImportUnderWayLeavesTheDraftAlone) {
    main->show();
    showEditor("add");
    typeArticle(QStringLiteral("读书"), QStringLiteral("导入前"), QStringLiteral("自己写的"));
    ASSERT_TRUE(draftHolds(QStringLiteral("自己写的")));
    ed->Editor->clearAll();
    ed->Editor->insertPlainText(TAddForm::busyText());
    ASSERT_TRUE(ed->Editor->modified());
    pause(300);
    EXPECT_EQ(draftText().trimmed().toStdString(), "自己写的");
}

// An operation of the main window that runs the event loop inside its
// transaction (a transfer with its progress): the draft is not written into
// that transaction, it waits until the transaction is over.
TEST_F(DraftTest, TheDraftWaitsForATransactionInProgress) {
    main->show();
    showEditor("add");
    store::Connection& c = main->db().connection();
    c.beginTransaction();
    typeArticle(QStringLiteral("读书"), QStringLiteral("等待"), QStringLiteral("事务中写的"));
    pause(300);
    EXPECT_FALSE(draft());
    c.rollback();
    EXPECT_TRUE(draftHolds(QStringLiteral("事务中写的")));
}

// ---------------------------------------------------- when a draft goes

TEST_F(DraftTest, SavingOrThrowingTheChangesAwayDropsTheDraft) {
    struct Case {
        const char* name;
        const char* mode;
        std::function<void()> end;
    } cases[] = {
        {"add saved", "add", [&] { ed->BtnAdd->click(); }},
        {"modify saved", "modify", [&] { ed->BtnModify->click(); }},
        {"add closed with No", "add",
         [&] {
             prompt.answers.enqueue(Answer::No);
             ed->close();
         }},
        {"modify closed with No", "modify",
         [&] {
             prompt.answers.enqueue(Answer::No);
             ed->close();
         }},
        {"saved as a file", "add",
         [&] {
             prompt.fileAnswers.enqueue(testsupport::pick(db.dir() + QStringLiteral("/a.rtf")));
             ed->FileSaveAs();
         }},
    };
    main->show();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (QLatin1String(k.mode) == QLatin1String("modify"))
            modifyTitle(0);
        else
            showEditor("add");
        typeArticle(QStringLiteral("读书"), QStringLiteral("存题"), QStringLiteral("要存的正文"));
        ASSERT_TRUE(draftHolds(QStringLiteral("要存的正文")));
        k.end();
        EXPECT_FALSE(ed->Editor->modified());
        pause(150);
        EXPECT_FALSE(draft());
        EXPECT_TRUE(binTitles().isEmpty());
        ed->Editor->setModified(false);
        ed->hide();
    }
    EXPECT_EQ(rowCount(), 4);  // the add went in
}

// "是" to saving, then "取消" at the confirmation: the editor closes as it
// always did, but its text stays in the library; a later editing puts that
// draft into the recycle bin rather than over it.
TEST_F(DraftTest, TextThatClosesUnsavedStaysAsDraft) {
    main->show();
    showEditor("add");
    typeArticle(QStringLiteral("读书"), QStringLiteral("未存"), QStringLiteral("第一段"));
    ASSERT_TRUE(draftHolds(QStringLiteral("第一段")));
    TAddForm::autosaveIntervalMs = 600000;
    ed->Editor->insertPlainText(QStringLiteral("，第二段"));
    prompt.answers.enqueue(Answer::Yes);
    prompt.answers.enqueue(Answer::Cancel);
    ed->close();
    EXPECT_FALSE(ed->isVisible());
    EXPECT_EQ(rowCount(), 3);
    EXPECT_TRUE(draftText().contains(QStringLiteral("第一段，第二段")));

    TAddForm::autosaveIntervalMs = 50;
    showEditor("add");
    typeArticle(QStringLiteral("读书"), QStringLiteral("后来的"), QStringLiteral("另一篇"));
    ASSERT_TRUE(draftHolds(QStringLiteral("另一篇")));
    EXPECT_EQ(binTitles(), QStringList{QStringLiteral("未存")});
    // Thrown away: only this editing's own draft goes.
    prompt.answers.enqueue(Answer::No);
    ed->close();
    EXPECT_FALSE(draft());
    EXPECT_EQ(binTitles(), QStringList{QStringLiteral("未存")});
}

// ------------------------------------------------------ the next start

struct OfferCase {
    const char* name;
    Draft::Mode mode;
    const char* table;
    bool articleGone;
    // What the editor opens as.
    bool opensModify;
    int tab;
};

class DraftOfferTest : public DraftTest, public ::testing::WithParamInterface<OfferCase> {
  protected:
    Draft makeDraft() {
        Draft d;
        d.mode = GetParam().mode;
        d.table = QString::fromLatin1(GetParam().table);
        if (d.mode == Draft::Mode::Modify) d.articleId = d.table == "datum" ? idYi : idDing;
        d.group = QStringLiteral("草稿分类");
        d.title = QStringLiteral("草稿题目");
        d.isFormat = true;
        d.body =
            "{\\rtf1\\ansi\\ansicpg936 \\'b2\\'dd\\'b8\\'e5\\'d5\\'fd\\'ce\\'c4\\par}";  // 草稿正文
        d.savedAt = QDateTime(QDate(2026, 5, 4), QTime(9, 8, 7), Qt::LocalTime).toUTC();
        return d;
    }
};

TEST_P(DraftOfferTest, YesOpensTheEditorOnTheDraft) {
    const OfferCase& k = GetParam();
    store::saveDraft(main->db().connection(), makeDraft());
    if (k.articleGone)
        db.exec(QStringLiteral("delete from %1 where id = %2")
                    .arg(QLatin1String(k.table))
                    .arg(k.mode == Draft::Mode::Modify && QLatin1String(k.table) == "datum"
                             ? idYi
                             : idDing));
    main->show();
    prompt.answers.enqueue(Answer::Yes);

    auto check = [&] {
        ASSERT_TRUE(ed->isVisible());
        EXPECT_EQ(main->selectedTab(), k.tab);
        EXPECT_EQ(main->session().editorMode,
                  k.opensModify ? session::EditorMode::Modify : session::EditorMode::Add);
        EXPECT_EQ(ed->BtnModify->isEnabled(), k.opensModify);
        EXPECT_EQ(ed->EdtTheme->text(), "草稿题目");
        EXPECT_EQ(ed->CBXgroup->currentText(), "草稿分类");
        EXPECT_TRUE(ed->ChkIsformat->isChecked());
        EXPECT_EQ(ed->Editor->plainText(), "草稿正文");
        EXPECT_TRUE(ed->Editor->modified());  // still to be saved
        EXPECT_TRUE(draft());                 // until it is
    };
    if (k.opensModify) {
        // The modify shows the editor modally once the event loop runs.
        bool shown = false;
        endofrun::offerRecovery(main->endOfRunHost(ed.get()));
        EXPECT_FALSE(ed->isVisible());
        QTimer::singleShot(0, ed.get(), [&] {
            shown = true;
            check();
            EXPECT_EQ(titlesInList().value(main->selectedIndex()),
                      QString::fromUtf8(QLatin1String(k.table) == "datum" ? "乙" : "丁"));
            ed->BtnModify->click();
        });
        ASSERT_TRUE(waitFor([&] { return shown && !ed->isVisible(); }));
        // Saved over the article it was for; the draft is gone.
        EXPECT_EQ(db.scalar(QStringLiteral("select theme from %1 where id = %2")
                                .arg(QLatin1String(k.table))
                                .arg(QLatin1String(k.table) == "datum" ? idYi : idDing))
                      .toString(),
                  "草稿题目");
    } else {
        endofrun::offerRecovery(main->endOfRunHost(ed.get()));
        check();
        ed->BtnAdd->click();
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from %1 where theme = '草稿题目'")
                                .arg(QLatin1String(k.table)))
                      .toInt(),
                  1);
    }
    EXPECT_FALSE(draft());
    ASSERT_FALSE(prompt.messages.isEmpty());
    const QString q = prompt.messages[0].text;
    EXPECT_EQ(prompt.messages[0].caption, "确认");
    EXPECT_TRUE(q.contains(QStringLiteral("草稿题目"))) << q.toStdString();
    EXPECT_TRUE(q.contains(QStringLiteral("2026年5月4日 09:08:07"))) << q.toStdString();
}

TEST_P(DraftOfferTest, NoPutsTheDraftIntoTheRecycleBin) {
    store::saveDraft(main->db().connection(), makeDraft());
    main->show();
    prompt.answers.enqueue(Answer::No);
    endofrun::offerRecovery(main->endOfRunHost(ed.get()));
    pause(50);
    EXPECT_FALSE(ed->isVisible());
    EXPECT_FALSE(draft());
    EXPECT_EQ(binTitles(), QStringList{QStringLiteral("草稿题目")});
    EXPECT_EQ(prompt.messages.size(), 1);
    // Offered once.
    endofrun::offerRecovery(main->endOfRunHost(ed.get()));
    EXPECT_EQ(prompt.messages.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Drafts, DraftOfferTest,
    ::testing::Values(
        OfferCase{"AddInTheSecondWorkbook", Draft::Mode::Add, "datum1", false, false, 1},
        OfferCase{"Modify", Draft::Mode::Modify, "datum", false, true, 0},
        OfferCase{"ModifyInTheSecondWorkbook", Draft::Mode::Modify, "datum1", false, true, 1},
        OfferCase{"ModifyOfADeletedArticle", Draft::Mode::Modify, "datum", true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace editortest
