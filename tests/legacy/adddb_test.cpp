// AddDB: appending a workbook of another library (Jet or this program's own
// format) into a workbook of the target database.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "adddb/AddDBForm.h"
#include "dialogs/LoginUnit.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/ProgramPaths.h"
#include "store/Keys.h"
#include "store/LegacyImport.h"
#include "store/Maintenance.h"
#include "tests/legacy/LegacyFixture.h"
#include "tests/support/ArticleRows.h"
#include "tests/support/Helpers.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDb.h"

namespace {

using legacytest::dataPath;
using platform::Answer;

using testsupport::L;

// Each test gets three empty article tables, and datum1 holds two articles of group 旧 with
// sequence numbers 2 and 1. The destructor clears the import tool path so it does not carry over
// into other tests.
class AddDBTest : public ::testing::Test {
  protected:
    AddDBTest() {
        store::setImportToolPath(legacytest::toolPath());
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        // With numbers 2 and 1, custom order puts 短 RTF before 乙, and every expected title list
        // starts that way.
        db.addArticle("datum1", QStringLiteral("旧"), QStringLiteral("乙"), 2);
        db.addArticle("datum1", QStringLiteral("旧"), QStringLiteral("短 RTF"), 1);
        answerLogins();
    }
    ~AddDBTest() override { store::setImportToolPath(QString()); }

    // The reference library's main workbook converted into this program's
    // format (a source of the other kind).
    QString convertedSource() {
        const QString p = tmp.filePath(QStringLiteral("converted.mdb"));
        const store::ImportRun r =
            store::runImportTool(dataPath(QStringLiteral("YunjanDB.mdb")), p, 30000);
        // A failed conversion is reported, but the path is still returned, so the later loadSource
        // fails where it can be seen.
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return p;
    }

    // findData matches an item's data, not its shown text. A value that is not found gives -1,
    // which leaves the combo box with no selection.
    void choose(TAddDBForm& f, const QString& sourceTable, const QString& targetTable, bool skip) {
        f.CBXsource->setCurrentIndex(f.CBXsource->findData(sourceTable));
        f.CBXtarget->setCurrentIndex(f.CBXtarget->findData(targetTable));
        f.ChkSkip->setChecked(skip);
    }

    QTemporaryDir tmp;
    testsupport::TempDb db;
    testsupport::ScriptedPrompt prompt;
    // The reference library's start-up password is "123456": converted, it
    // is the key of the copy, which the login dialog asks for.
    int loginsAnswered = 0;
    bool cancelTargetLogin = false;
    QTimer loginAnswer;
    // The login dialog runs its own modal loop inside loadSource or the append, so a 10 ms timer
    // polls for it. A title ending in YunjanDB.mdb gets 目标口令, or Cancel when cancelTargetLogin is
    // set. Any other title gets 123456. Each dialog that is handled counts in loginsAnswered.
    void answerLogins() {
        loginAnswer.setInterval(10);
        QObject::connect(&loginAnswer, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
            // Another modal widget, or a dialog that is not yet visible, is left alone until a
            // later tick.
            if (!dlg || !dlg->isVisible()) return;
            ++loginsAnswered;
            if (dlg->windowTitle().endsWith(QLatin1String("YunjanDB.mdb"))) {
                // The target, when a test guards it.
                if (cancelTargetLogin) {
                    dlg->BtnCancelClick();
                    return;
                }
                dlg->Edtpass->setText(QStringLiteral("目标口令"));
            } else {
                dlg->Edtpass->setText(QStringLiteral("123456"));
            }
            dlg->BtnOkClick();
        });
        loginAnswer.start();
    }
};

// Source datum in custom order: 短 RTF (no number), 第二篇, 第一篇, 纯文本, 空内容.
TEST_F(AddDBTest, AppendsAfterTheTargetsArticles) {
    struct Case {
        const char* name;
        bool jetSource;
        bool skip;
        QStringList titles;  // of datum1 afterwards, in custom order
        const char* message;
    } cases[] = {
        {"Jet source, all", true, false,
         L({"短 RTF", "乙", "短 RTF", "第二篇：长 RTF（跨多页）", "第一篇：中等长度 RTF",
            "纯文本（OLE 字段里的 GBK 字节）", "空内容"}),
         "已追加 5 篇"},
        {"own-format source, existing titles skipped", false, true,
         L({"短 RTF", "乙", "第二篇：长 RTF（跨多页）", "第一篇：中等长度 RTF",
            "纯文本（OLE 字段里的 GBK 字节）", "空内容"}),
         "跳过了 1 篇"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing everything outside group 旧 returns datum1 to the fixture's two articles before
        // each case.
        db.exec("delete * from datum1 where [group]<>'旧'");
        prompt.clear();
        TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
        EXPECT_EQ(f.EdtTarget->text(), db.dbPath());
        EXPECT_FALSE(f.BtnTarget->isVisibleTo(&f));  // "-s": the target is given
        const QString src =
            c.jetSource ? dataPath(QStringLiteral("YunjanDB.mdb")) : convertedSource();
        // The hash is taken before loading so the check at the end proves the source file was
        // never written.
        const QByteArray srcBefore = legacytest::fileHash(src);
        loginsAnswered = 0;
        ASSERT_TRUE(f.loadSource(src)) << prompt.texts().join(u'\n').toStdString();
        EXPECT_EQ(loginsAnswered, 1) << "a guarded source is not read without its password";
        EXPECT_EQ(f.CBXsource->count(), 4);
        choose(f, QStringLiteral("datum"), QStringLiteral("datum1"), c.skip);
        f.BtnAppend->click();  // the target's own connection stays open meanwhile
        ASSERT_FALSE(prompt.messages.isEmpty());
        EXPECT_TRUE(prompt.lastText().contains(QString::fromUtf8(c.message)))
            << prompt.lastText().toStdString();
        EXPECT_EQ(testsupport::titles(db.conn(), QStringLiteral("datum1")), c.titles);
        // After appending, the numbers run 1..n without gaps; for example, seven titles give "1"
        // to "7".
        QStringList numbers;
        for (int i = 1; i <= c.titles.size(); ++i) numbers << QString::number(i);
        EXPECT_EQ(testsupport::seqNos(db.conn(), QStringLiteral("datum1")), numbers);
        EXPECT_EQ(legacytest::fileHash(src), srcBefore);
        // Bodies byte for byte: the long RTF and the null body.
        EXPECT_EQ(db.scalar("select content from datum1 where theme=:t",
                            {{QStringLiteral("t"), QStringLiteral("第二篇：长 RTF（跨多页）")}})
                      .toByteArray(),
                  legacytest::readAll(dataPath(QStringLiteral("expected/datum.2.content.bin"))));
        // A null body has to stay null rather than become an empty value.
        EXPECT_TRUE(db.scalar("select content from datum1 where theme=:t",
                              {{QStringLiteral("t"), QStringLiteral("空内容")}})
                        .isNull());
    }
}

TEST_F(AddDBTest, GuardedTargetIsNotAppendedToWithoutItsPassword) {
    // The fixture's connection is closed before rekeyFile rewrites the file from the fixed key to
    // the key of 目标口令. From then on, only that password opens the target.
    db.closeConnection();
    const QString key = store::keyForPassword(QStringLiteral("目标口令"));
    store::rekeyFile(db.dbPath(), store::fixedKey(), key);
    // Opens a separate connection with the target's key, so the count does not depend on the
    // form's connection.
    auto rows = [&] {
        store::Connection c;
        c.setConnectionString(store::makeConnectionString(db.dbPath(), key));
        store::RecordSet rs(c);
        rs.setSql(QStringLiteral("select count(*) as n from datum1"));
        rs.open();
        return rs.asInteger(QStringLiteral("n"));
    };
    TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
    ASSERT_TRUE(f.loadSource(convertedSource())) << prompt.texts().join(u'\n').toStdString();
    choose(f, QStringLiteral("datum"), QStringLiteral("datum1"), false);
    cancelTargetLogin = true;
    loginsAnswered = 0;
    f.BtnAppend->click();
    // The one dialog answered is the target's, and it was cancelled, so the target still holds its
    // 2 articles.
    EXPECT_EQ(loginsAnswered, 1);
    EXPECT_EQ(rows(), 2);
    cancelTargetLogin = false;
    prompt.clear();
    f.BtnAppend->click();
    EXPECT_TRUE(prompt.lastText().contains(QStringLiteral("已追加 5 篇")))
        << prompt.lastText().toStdString();
    // The 2 fixture articles plus 5 appended give 7.
    EXPECT_EQ(rows(), 7);
}

TEST_F(AddDBTest, FailureInTheMiddleLeavesTheTargetUnchanged) {
    const QStringList before = testsupport::libraryFingerprint(db.conn());
    TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
    ASSERT_TRUE(f.loadSource(dataPath(QStringLiteral("YunjanDB.mdb"))));
    choose(f, QStringLiteral("datum"), QStringLiteral("datum1"), false);
    // The callback throws after the third row, in the middle of the append. The message "没有改动" and
    // an unchanged fingerprint show that none of the rows before the failure were kept.
    f.onRow = [](int done, int) {
        if (done == 3) throw store::StoreError("disk full");
    };
    f.BtnAppend->click();
    EXPECT_TRUE(prompt.lastText().contains(QStringLiteral("没有改动")))
        << prompt.lastText().toStdString();
    EXPECT_EQ(testsupport::libraryFingerprint(db.conn()), before);
}

TEST_F(AddDBTest, SourcesThatCannotBeRead) {
    const QString text = tmp.filePath(QStringLiteral("notes.mdb"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text");
    }
    const QString damaged = tmp.filePath(QStringLiteral("damaged.mdb"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Keeps the first 40960 bytes, that is, ten pages of 4096 bytes, of the reference library,
        // so the file starts like a library but is cut short.
        f.write(legacytest::readAll(dataPath(QStringLiteral("YunjanDB.mdb"))).left(40960));
    }
    for (const QString& src : {text, damaged}) {
        SCOPED_TRACE(src.toStdString());
        prompt.clear();
        TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
        // Each unreadable source is refused with a message starting "无法", and the append button
        // stays disabled.
        EXPECT_FALSE(f.loadSource(src));
        EXPECT_TRUE(prompt.lastText().startsWith(QStringLiteral("无法")))
            << prompt.lastText().toStdString();
        EXPECT_FALSE(f.BtnAppend->isEnabled());
    }
}

// A Jet source with a page of the long RTF body zeroed: the user is shown
// what could not be read and decides; Yes appends the rest, the article
// without its body. The source file is never changed.
TEST_F(AddDBTest, DamagedJetSourceShowsItsLossesAndAsks) {
    const QString damaged = tmp.filePath(QStringLiteral("damaged.mdb"));
    QByteArray bytes = legacytest::readAll(dataPath(QStringLiteral("YunjanDB.mdb")));
    // Page 30 is zeroed, which covers bytes 122880 to 126975.
    bytes.replace(30 * 4096, 4096, QByteArray(4096, '\0'));  // a middle piece of that body
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // No is answered first and Yes second. Each round queues its answer for the single Yes/No
    // question, and the return value and the append button both follow that answer.
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
        prompt.clear();
        prompt.answers.enqueue(answer);
        TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
        EXPECT_EQ(f.loadSource(damaged), answer == Answer::Yes);
        ASSERT_EQ(prompt.messages.size(), 1);
        const QString q = prompt.messages[0].text;
        EXPECT_EQ(prompt.messages[0].buttons, platform::Buttons::YesNo);
        EXPECT_TRUE(q.contains(QStringLiteral("第二篇：长 RTF（跨多页）"))) << q.toStdString();
        EXPECT_EQ(f.BtnAppend->isEnabled(), answer == Answer::Yes);
        if (answer == Answer::Yes) {
            choose(f, QStringLiteral("datum"), QStringLiteral("datum1"), false);
            f.BtnAppend->click();
            EXPECT_TRUE(prompt.lastText().contains(QStringLiteral("已追加 5 篇")))
                << prompt.lastText().toStdString();
            // The damaged article is still among the 5 appended, but with a null body.
            EXPECT_TRUE(
                db.scalar("select content from datum1 where theme=:t",
                          {{QStringLiteral("t"), QStringLiteral("第二篇：长 RTF（跨多页）")}})
                    .isNull());
        }
    }
    // After both rounds, the damaged file is byte for byte what was written.
    EXPECT_EQ(legacytest::readAll(damaged), bytes);
}

// A picture of the window for looking at it (kept when YUNJAN_SCREENSHOT_DIR names a folder).
// The target list names the workbooks as the main program's settings file
// does (GBK), in workbook order.
TEST_F(AddDBTest, TargetWorkbooksCarryTheNamesOfTheSettingsFile) {
    const QString ini = platform::mainProgramPaths().settingsFile;
    // The settings file must not exist yet, so the test writes a fresh one and never edits a real
    // one.
    ASSERT_FALSE(QFile::exists(ini)) << ini.toStdString();
    platform::ProfileFile file(ini);
    ASSERT_TRUE(file.writeString(QStringLiteral("cxTabControl1TabsName"),
                                 QStringLiteral("cxTabControl1TabsName2"),
                                 QStringLiteral("读书笔记")));
    // From here on, the file is removed when the scope ends, even if a later assertion returns
    // early.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{ini};
    TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
    QStringList names;
    for (int i = 0; i < f.CBXtarget->count(); ++i) names << f.CBXtarget->itemText(i);
    // Only the name of index 2 was written, and it appears third; the other workbooks keep their
    // default names.
    EXPECT_EQ(names, L({"主工作簿", "工作簿1", "读书笔记", "工作簿3"}));
}

TEST_F(AddDBTest, Screenshot) {
    const QString dir = testsupport::screenshotDir();
    TAddDBForm f(QStringLiteral("data/YunjanDB.mdb"));
    // The form is shown and events are processed so the layout is finished before it is grabbed.
    f.show();
    ASSERT_TRUE(f.loadSource(dataPath(QStringLiteral("YunjanDB.mdb"))));
    QApplication::processEvents();
    EXPECT_TRUE(f.grab().save(QDir(dir).filePath(QStringLiteral("adddb.png"))));
}

}  // namespace
