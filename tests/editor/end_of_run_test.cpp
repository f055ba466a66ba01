// The end of a run by SIGTERM (the desktop logging out, `kill`): no
// questions, the settings file written, the editor's unsaved work kept in
// the library as its draft, which the next start offers.

#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include "mainwindow/EndOfRun.h"
#include "platform/core/ProfileFile.h"
#include "richtext/core/RtfPlainText.h"
#include "store/Drafts.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/FileSizeLimit.h"

using platform::Answer;

namespace {

bool waitFor(const std::function<bool()>& cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

class EndOfRunTest : public editortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        main->settingsFile = iniPath();
    }
    QString iniPath() const { return db.dir() + QStringLiteral("/yunjan.ini"); }
    QString ini(const char* section, const char* key) const {
        return platform::ProfileFile(iniPath()).readString(
            QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<missing>"));
    }
    QString recoveryPath() const { return db.dir() + QStringLiteral("/data/recovery.rtf"); }
    // The draft kept in the library for the next start.
    std::optional<store::Draft> kept() { return store::loadDraft(main->db().connection()); }
    QString keptText() {
        const auto d = kept();
        return d ? richtext::rtfPlainText(d->body) : QString();
    }
    // Sends SIGTERM to this process and lets the event loop see it.
    void terminate() {
        endofrun::Guard guard(main->endOfRunHost(ed.get()));
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(waitFor([this] { return !main->isVisible(); }));
    }
    // Windows of a new run on the same folder.
    void restart() {
        ed.reset();
        main.reset();
        main = std::make_unique<TMainForm>();
        main->settingsFile = iniPath();
        ed = std::make_unique<TAddForm>(main->session(), main->library(), main->editorHost());
        main->AddForm = ed.get();
        prompt.clear();
    }
};

TEST_F(EndOfRunTest, SigtermWithTheMainWindowOpenWritesTheSettingsFile) {
    main->show();
    main->resize(912, 701);
    QApplication::processEvents();
    ASSERT_EQ(ini("WindowSize", "WindowWidth"), "<missing>");
    terminate();
    EXPECT_EQ(ini("WindowSize", "WindowWidth"), "912");
    EXPECT_EQ(ini("WindowSize", "WindowHeight"), "701");
    EXPECT_EQ(ini("TextSet", "TextSet"), "100%");
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_FALSE(kept());  // nothing was unsaved

    restart();
    endofrun::offerRecovery(main->endOfRunHost(ed.get()));
    EXPECT_TRUE(prompt.messages.isEmpty());
}

class RecoveryTest : public EndOfRunTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(RecoveryTest, UnsavedEditorTextIsOfferedAtTheNextStart) {
    main->show();
    showEditor("add");
    typeArticle(QStringLiteral("读书"), QStringLiteral("未存"), QStringLiteral("还没有保存的正文"));
    const int rows = rowCount();
    terminate();
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages[0].text.toStdString();
    EXPECT_FALSE(ed->isVisible());
    ASSERT_TRUE(kept());
    // Nothing of it lies unencrypted beside the library.
    EXPECT_FALSE(QFile::exists(recoveryPath()));
    QFile lib(db.dbPath());
    ASSERT_TRUE(lib.open(QIODevice::ReadOnly));
    EXPECT_FALSE(lib.readAll().contains(QStringLiteral("还没有保存的正文").toUtf8()));
    EXPECT_EQ(rowCount(), rows);

    restart();
    prompt.answers.enqueue(GetParam());
    endofrun::offerRecovery(main->endOfRunHost(ed.get()));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].caption, "确认");
    EXPECT_EQ(prompt.messages[0].buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral("未存")));
    EXPECT_EQ(rowCount(), rows);
    if (GetParam() == Answer::Yes) {
        ASSERT_TRUE(ed->isVisible());
        EXPECT_EQ(session::editorModeName(main->session().editorMode), "add");
        EXPECT_TRUE(ed->BtnAdd->isEnabled());
        EXPECT_FALSE(ed->BtnModify->isEnabled());
        EXPECT_EQ(ed->EdtTheme->text(), "未存");
        EXPECT_EQ(ed->CBXgroup->currentText(), "读书");
        EXPECT_TRUE(ed->Editor->plainText().contains(QStringLiteral("还没有保存的正文")));
        EXPECT_TRUE(ed->Editor->modified());  // closing asks before it goes
        EXPECT_TRUE(kept());                  // until it is saved or thrown away
    } else {
        // Not deleted: it waits in the recycle bin.
        EXPECT_FALSE(ed->isVisible());
        EXPECT_FALSE(kept());
        EXPECT_EQ(db.scalar(QStringLiteral("select theme from \"yunjan$bin\"")).toString(), "未存");
    }
}

// A modify comes back as the same modify: its article, its new title.
TEST_F(EndOfRunTest, AModifyIsKeptWithItsArticleAndTitle) {
    const qint64 id = db.addArticle("datum", "读书", "旧题", 1, false, "旧的正文");
    restart();
    main->show();
    main->ListBox1->selectQuietly(0);
    main->ListBox1Click();
    showEditor("modify");
    ed->EdtTheme->setText(QStringLiteral("新题"));
    ed->Editor->insertPlainText(QStringLiteral("改动"));
    terminate();
    const auto d = kept();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, store::Draft::Mode::Modify);
    EXPECT_EQ(d->table, "datum");
    EXPECT_EQ(d->articleId, id);
    EXPECT_EQ(d->title, "新题");
    EXPECT_EQ(d->group, "读书");
    EXPECT_TRUE(keptText().contains(QStringLiteral("改动")));
    EXPECT_EQ(field(QStringLiteral("旧题"), QStringLiteral("content")).toString(), "旧的正文");
}

// Earlier versions kept only the text: in a plain file beside the library,
// later in a table of its own. Either comes back as a new article.
TEST_F(EndOfRunTest, TextKeptByAnEarlierVersionIsOfferedAsANewArticle) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936 \\'c7\\'b0\\'b4\\'ce\\'ce\\'b4\\'b1\\'a3\\'b4\\'e6\\par}";
    const std::function<void()> keep[] = {
        [&] {
            QFile f(recoveryPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(rtf);
        },
        [&] {
            db.exec(
                QStringLiteral("create table \"yunjan$recovery\"(id integer primary key, "
                               "content blob not null)"));
            db.exec(QStringLiteral("insert into \"yunjan$recovery\" values(1, :c)"),
                    {{QStringLiteral("c"), QString::fromLatin1(rtf)}});
        },
    };
    for (const auto& k : keep) {
        k();
        restart();
        main->show();
        prompt.answers.enqueue(Answer::Yes);
        endofrun::offerRecovery(main->endOfRunHost(ed.get()));
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_FALSE(QFile::exists(recoveryPath()));
        EXPECT_FALSE(main->db().connection().tableExists(QStringLiteral("yunjan$recovery")));
        ASSERT_TRUE(ed->isVisible());
        EXPECT_EQ(session::editorModeName(main->session().editorMode), "add");
        EXPECT_TRUE(ed->EdtTheme->text().isEmpty());
        EXPECT_TRUE(ed->Editor->plainText().contains(QStringLiteral("前次未保存")));
        EXPECT_TRUE(ed->Editor->modified());
        // Thrown away by the user: gone.
        prompt.answers.enqueue(Answer::No);
        ed->close();
        EXPECT_FALSE(kept());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RecoveryTest, ::testing::Values(Answer::Yes, Answer::No),
                         [](const auto& info) {
                             return std::string(info.param == Answer::Yes ? "Yes" : "No");
                         });

}  // namespace

namespace {

// A full disk when the session ends: the draft of an earlier run is
// not replaced by half a file.
TEST_F(EndOfRunTest, ARecoveryTextThatDoesNotFitLeavesTheEarlierOneWhole) {
    main->show();
    showEditor("add");
    const QByteArray old = "{\\rtf1 earlier text\\par}";
    store::Draft earlier;
    earlier.body = old;
    store::saveDraft(main->db().connection(), earlier);
    typeArticle(QStringLiteral("读书"), QStringLiteral("未存"), QString(200000, QChar(0x4E2D)));
    {
        testsupport::FileSizeLimit full(QFileInfo(db.dbPath()).size() + 4096);
        EXPECT_FALSE(endofrun::writeRecovery(main->endOfRunHost(ed.get())));
    }
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->body, old);
    EXPECT_TRUE(endofrun::writeRecovery(main->endOfRunHost(ed.get())));
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->title, "未存");
    EXPECT_GT(keptText().size(), 200000);
    ed->Editor->setModified(false);
}

}  // namespace

namespace {

// The text cannot be kept (a full disk): the session's end must not throw it
// away. The program stays open with the editor and says why.
TEST_F(EndOfRunTest, AnEndThatCannotKeepTheTextLeavesTheEditorOpen) {
    main->show();
    showEditor("add");
    typeArticle(QStringLiteral("读书"), QStringLiteral("未存"), QString(200000, QChar(0x4E2D)));
    {
        testsupport::FileSizeLimit full(QFileInfo(db.dbPath()).size() + 4096);
        endofrun::endSession(main->endOfRunHost(ed.get()));
    }
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(ed->isVisible());
    EXPECT_TRUE(ed->Editor->modified());
    EXPECT_FALSE(kept());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral("未保存")));

    // Once it can be kept, the end goes through.
    prompt.clear();
    endofrun::endSession(main->endOfRunHost(ed.get()));
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(ed->isVisible());
    EXPECT_TRUE(kept());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

}  // namespace

namespace {

// "退出(&X)" while the editor is open without blocking (an import) ends the
// program without asking: what the editor holds is kept as its draft.
TEST_F(EndOfRunTest, QuittingWithTheEditorOpenKeepsItsDraft) {
    endofrun::Guard guard(main->endOfRunHost(ed.get()));
    main->show();
    showEditor("add");
    typeArticle(QStringLiteral("读书"), QStringLiteral("退出前"), QStringLiteral("退出前的正文"));
    ASSERT_FALSE(kept());
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    const auto d = kept();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "退出前");
    EXPECT_TRUE(keptText().contains(QStringLiteral("退出前的正文")));
}

}  // namespace
