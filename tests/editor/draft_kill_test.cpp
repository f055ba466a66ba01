// The program killed (SIGKILL) while an article is being written: a child
// runs the real main window and editor on a library, types an article (a new
// one, or a change of an existing one), waits until the editor's draft holds
// it and keeps typing; it is killed at a random moment. The draft must be
// whole, and a new start must offer it and open it as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <memory>

#include "editor/Addunit.h"
#include "mainwindow/EndOfRun.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "richtext/RichEditCtrl.h"
#include "richtext/core/RtfPlainText.h"
#include "store/Drafts.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDb.h"

using platform::Answer;
using store::Draft;

namespace {

// Path of the helper program built beside the tests; the test stops at once if it is not there,
// since every run spawns it.
QString childPath() {
    return QStringLiteral(YUNJAN_BINARY_DIR) +
           QStringLiteral("/tests/draftchild/yunjan_draftchild");
}

// Pumps events in 10 ms slices until cond holds or ms have passed. It returns a final evaluation
// of cond, so a condition that turns true during the last slice still counts.
bool waitFor(const std::function<bool()>& cond, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

// mode is passed to the child as its second argument. modify selects the expectations: a Modify
// draft bound to the first article, or an Add draft with article id 0.
struct KillCase {
    const char* mode;
    bool modify;
};

class DraftKillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(DraftKillTest, ADraftSurvivesAKillAndIsOfferedAtTheNextStart) {
    ASSERT_TRUE(QFile::exists(childPath())) << childPath().toStdString();
    const KillCase& k = GetParam();
    // Two runs per mode, each with a fresh library, so the random kill lands at two different
    // moments of the typing.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        testsupport::TempDb db;
        const qint64 id = db.addArticle("datum", "读书", "原题", 1, false, "原来的正文");
        db.addArticle("datum", "读书", "另一篇", 2, false, "另一篇的正文");
        // The test's own connection is closed before the child opens the same library.
        db.closeConnection();

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Sets a 100 ms draft pause for the child through its environment, so the draft is written
        // often while the child keeps typing.
        env.insert(QStringLiteral("YUNJAN_AUTOSAVE_MS"), QStringLiteral("100"));
        p.setProcessEnvironment(env);
        p.start(childPath(), {db.dir(), QString::fromLatin1(k.mode)});
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        // Waits up to 60 s for the child's first byte. It leaves early if the child exits, and the
        // child's error output then explains the failed check below.
        while (p.bytesAvailable() == 0 && p.state() == QProcess::Running && t.elapsed() < 60000)
            p.waitForReadyRead(1000);
        // The child's "S" tells that its draft already holds the article. Killing before this byte
        // arrives would test nothing.
        ASSERT_EQ(p.read(1), QByteArray("S")) << p.readAllStandardError().toStdString();
        // Somewhere in the typing that goes on, perhaps in a write.
        QThread::msleep(QRandomGenerator::global()->bounded(600));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(10000));
        // CrashExit shows that the child was killed and did not finish on its own.
        ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);

        {
            // The draft left by the killed child must load as a whole record with the values the
            // child typed before its signal.
            const std::optional<Draft> d = store::loadDraft(db.conn());
            ASSERT_TRUE(d);
            EXPECT_EQ(d->mode, k.modify ? Draft::Mode::Modify : Draft::Mode::Add);
            EXPECT_EQ(d->table, "datum");
            EXPECT_EQ(d->articleId, k.modify ? id : 0);
            EXPECT_EQ(d->title, "杀前标题");
            EXPECT_EQ(d->group, k.modify ? "读书" : "草稿分类");
            const QString text = richtext::rtfPlainText(d->body);
            EXPECT_TRUE(text.contains(QStringLiteral("杀前正文"))) << text.toStdString();
            // In a modify the child appended to the article's text, so the draft body begins with
            // the original body.
            if (k.modify) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("原来的正文")));
            }
            db.closeConnection();
        }

        // The next start.
        testsupport::ScriptedPrompt prompt;
        // A fresh main window and editor stand for the next start. AddForm is wired so that the
        // recovery offer can reach the editor.
        auto main = std::make_unique<TMainForm>();
        auto ed = std::make_unique<TAddForm>(main->session(), main->library(), main->editorHost());
        main->AddForm = ed.get();
        main->show();
        prompt.answers.enqueue(Answer::Yes);
        bool checked = false;
        auto check = [&] {
            checked = true;
            ASSERT_TRUE(ed->isVisible());
            EXPECT_EQ(ed->BtnModify->isEnabled(), k.modify);
            EXPECT_EQ(ed->EdtTheme->text(), "杀前标题");
            EXPECT_TRUE(ed->Editor->plainText().contains(QStringLiteral("杀前正文")));
            EXPECT_TRUE(ed->Editor->modified());
            ed->Editor->setModified(false);
            ed->hide();
        };
        // The offer must ask exactly once, naming the draft's title. The queued Yes accepts it.
        endofrun::offerRecovery(main->endOfRunHost(ed.get()));
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral("杀前标题")));
        // In a modify the editor opens modally once the event loop runs. The check is queued on
        // the editor and waitFor pumps events until it has run. An add opens at once.
        if (k.modify) {
            QTimer::singleShot(0, ed.get(), check);
            EXPECT_TRUE(waitFor([&] { return checked; }));
            EXPECT_EQ(main->ListBox1->currentRow(), 0);
        } else {
            check();
        }
        // Detaches AddForm before the editor is destroyed, and destroys the editor before the main
        // window, so the main window holds no dangling pointer.
        main->AddForm = nullptr;
        ed.reset();
        main.reset();
    }
}

// The mode string names each instance, giving the test names add and modify.
INSTANTIATE_TEST_SUITE_P(Modes, DraftKillTest,
                         ::testing::Values(KillCase{"add", false}, KillCase{"modify", true}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
