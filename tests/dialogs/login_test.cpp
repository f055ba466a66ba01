// The login dialog on its own, and the login at start-up of the main window.

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include "dialogs/LoginUnit.h"
#include "mainwindow/FlashUnit.h"
#include "tests/dialogs/SettingsFixture.h"

using settingstest::pressKey;
using settingstest::pump;
using settingstest::typeText;
using settingstest::whenModal;
using testsupport::RecordedMessage;

namespace {

// The tests compare these whole, including the full-width punctuation, against what the scripted
// prompt recorded.
const QString kWrong = QStringLiteral("密码错误，请重试！");
const QString kEmpty = QStringLiteral("密码不能为空！");

// The dialog is built expecting the password "Secret 密码" and is shown before each test. prompt is
// declared before dlg, so it is constructed before the dialog and destroyed after it.
class LoginDialog : public ::testing::Test {
  protected:
    LoginDialog() : dlg(QStringLiteral("Secret 密码")) {
        dlg.show();
        pump();
    }
    // Clearing first makes each call start from an empty field; typeText alone would append to
    // what is already there.
    void type(const QString& text) {
        dlg.Edtpass->clear();
        typeText(dlg.Edtpass, text);
    }
    // Asserts that exactly one message appeared (on a mismatch, every recorded text is printed),
    // checks its text, caption and error icon, then clears the record so the next check counts
    // from zero.
    void expectOnly(const QString& text) {
        ASSERT_EQ(prompt.messages.size(), 1) << prompt.texts().join('|').toStdString();
        EXPECT_EQ(prompt.messages[0].text, text);
        EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
        prompt.clear();
    }
    testsupport::ScriptedPrompt prompt;
    TLoginForm dlg;
};

}  // namespace

TEST_F(LoginDialog, LooksAsDescribed) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("    登陆窗口"));
    EXPECT_EQ(dlg.Edtpass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.Edtpass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                              dlg.Edtpass),
              '*');
    EXPECT_EQ(dlg.BtnOk->text(), QStringLiteral("确认"));
    EXPECT_EQ(dlg.BtnCancel->text(), QStringLiteral("取消"));
    // Neither button is a default button, so Return typed in the field cannot reach a button that
    // way; EnterInTheField checks what Return does in the field itself.
    EXPECT_FALSE(dlg.BtnOk->isDefault() || dlg.BtnOk->autoDefault());
    EXPECT_FALSE(dlg.BtnCancel->isDefault() || dlg.BtnCancel->autoDefault());
}

TEST_F(LoginDialog, WrongPasswordThenRightOne) {
    type(QStringLiteral("secret 密码"));  // letter case counts
    dlg.BtnOk->click();
    expectOnly(kWrong);
    EXPECT_TRUE(dlg.isVisible());
    // After a wrong password the field's whole text is selected, so the next typing replaces it.
    EXPECT_EQ(dlg.Edtpass->selectedText(), QStringLiteral("secret 密码"));  // ready to retype
    // Clicking again without retyping sends the same wrong text, and each click must produce
    // exactly one message.
    for (int i = 0; i < 5; ++i) {                                           // no limit on retries
        dlg.BtnOk->click();
        expectOnly(kWrong);
    }
    type(QStringLiteral("Secret 密码"));
    dlg.BtnOk->click();
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(LoginDialog, TextIsComparedExactlyAsTyped) {
    for (const QString& typed : {QStringLiteral("Secret 密码 "), QStringLiteral(" Secret 密码"),
                                 QStringLiteral("Secret密码")}) {
        type(typed);
        dlg.BtnOk->click();
        expectOnly(kWrong);
        EXPECT_TRUE(dlg.isVisible());
    }
}

// The cases run in order on the same dialog. The accepted case comes last, because acceptance
// hides the dialog and ends further input.
TEST_F(LoginDialog, EnterInTheField) {
    const struct {
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"", "密码不能为空！"},
        {"nope", "密码错误，请重试！"},
        {"Secret 密码", nullptr},
    };
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.typed));
        pressKey(dlg.Edtpass, Qt::Key_Return);
        if (c.message) {
            expectOnly(QString::fromUtf8(c.message));
            EXPECT_TRUE(dlg.isVisible()) << c.typed;
        } else {
            EXPECT_TRUE(prompt.messages.isEmpty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_FALSE(dlg.isVisible());
        }
    }
}

// Unlike Return on an empty field, which reports 密码不能为空！, clicking 确认 on an empty field reports a
// wrong password.
TEST_F(LoginDialog, ConfirmWithAnEmptyFieldIsAWrongPassword) {
    dlg.BtnOk->click();
    expectOnly(kWrong);
}

// Esc is sent to both the dialog and the field. The pump lets any queued close happen before
// visibility is checked.
TEST_F(LoginDialog, EscDoesNothingCancelAndCloseBoxReject) {
    pressKey(&dlg, Qt::Key_Escape);
    pressKey(dlg.Edtpass, Qt::Key_Escape);
    pump();
    EXPECT_TRUE(dlg.isVisible());
    dlg.BtnCancel->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());

    // A second dialog is needed because the first has already been rejected and hidden.
    TLoginForm other(QStringLiteral("x"));
    other.show();
    pump();
    other.close();  // the frame's close box
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// ------------------------------------------------------------ at start-up

using LoginAtStart = settingstest::MainFixture;

// The fresh temporary database has no stored password, so no login is asked for and no modal
// widget is active.
TEST_F(LoginAtStart, NoPasswordNoLogin) {
    TMainForm& m = open();
    EXPECT_FALSE(m.session().loginNeeded);
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(m.quitRequested);
}

// The handler is armed before show() because the login appears during showing. It types "pw" (one
// kWrong), then "pw1", which is accepted. The locals captured by reference are read only after
// pump(), so they outlive the handler.
TEST_F(LoginAtStart, SplashGoesAwayLoginAsksUntilRight) {
    storePassword(QStringLiteral("  pw1  "));  // stored blanks are not part of it
    TFlashForm splash;
    splash.show();
    w = std::make_unique<TMainForm>(&splash);
    w->settingsFile = iniPath();
    ASSERT_TRUE(w->session().loginNeeded);
    EXPECT_EQ(w->session().currentPassword, QStringLiteral("pw1"));
    bool splashVisible = true;
    bool mainVisible = true;
    whenModal([&](QWidget* m) {
        auto* login = qobject_cast<TLoginForm*>(m);
        ASSERT_NE(login, nullptr);
        splashVisible = splash.isVisible();
        // Qt marks the widget visible before its show handler runs; what
        // matters is whether its window is on the screen yet.
        mainVisible = w->windowHandle() && w->windowHandle()->isVisible();
        typeText(login->Edtpass, QStringLiteral("pw"));
        login->BtnOk->click();
        login->Edtpass->clear();
        typeText(login->Edtpass, QStringLiteral("pw1"));
        login->BtnOk->click();
    });
    w->show();
    pump();
    EXPECT_FALSE(splashVisible);
    EXPECT_FALSE(mainVisible);  // the login comes before the window appears
    EXPECT_EQ(prompt.texts(), QStringList{kWrong});
    EXPECT_FALSE(w->session().loginNeeded);
    EXPECT_FALSE(w->quitRequested);
    EXPECT_TRUE(w->isVisible());
}

// Each pass builds a fresh window through create(), first cancelling with the button, then with
// the close box. Both must leave no ini file and keep the stored password untouched.
TEST_F(LoginAtStart, CancelOrCloseBoxEndsTheProgramAndWritesNothing) {
    storePassword(QStringLiteral("pw"));
    for (bool closeBox : {false, true}) {
        create();
        whenModal([closeBox](QWidget* m) {
            auto* login = qobject_cast<TLoginForm*>(m);
            ASSERT_NE(login, nullptr);
            if (closeBox)
                login->close();
            else
                login->BtnCancel->click();
        });
        w->show();
        pump();
        EXPECT_TRUE(w->quitRequested) << closeBox;
        EXPECT_TRUE(w->session().loginNeeded);
        w.reset();  // the program ends without closing its window
        EXPECT_FALSE(QFileInfo::exists(iniPath()));
        EXPECT_EQ(db.scalar(QStringLiteral("select Passwords from UsersData")).toString(),
                  QStringLiteral("pw"));
    }
}

// ------------------------------------------------ a library encrypted under the password

namespace {

// This is expected as the first message when the library file is not a database at all.
const QString kConnectFailed = QStringLiteral("数据库连接失败，请重新下载安装该软件！");

// Cancels every login dialog that shows up while it lives, counting them.
class LoginWatch {
  public:
    // Every 10 ms, whenever the event loop runs, the timer looks for an active TLoginForm and
    // cancels it. It therefore catches logins shown during create(), show() or pump() while the
    // watch exists.
    LoginWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* login = qobject_cast<TLoginForm*>(QApplication::activeModalWidget())) {
                ++seen;
                login->BtnCancel->click();
            }
        });
        timer_.start();
    }
    // The number of login dialogs cancelled so far.
    int seen = 0;

  private:
    QTimer timer_;
};

}  // namespace

// open() lets the program set up the library holding the article; w.reset() closes it before
// guardLibrary rekeys the file. The answer is armed before create() because a guarded library asks
// during construction. The three wrong tries differ in case, in a trailing blank, and entirely,
// giving three kWrong.
TEST_F(LoginAtStart, GuardedLibraryAsksBeforeAnythingIsReadThreeWrongThenRight) {
    db.addArticle("datum", "读书", "秋夜读书记", 1);
    open();
    w.reset();
    guardLibrary(QStringLiteral("青山 Zx"));
    prompt.clear();
    answerLogin(QStringLiteral("青山 Zx"),
                {QStringLiteral("青山 zx"), QStringLiteral("青山 Zx "), QStringLiteral("qzmvtke")});
    create();
    EXPECT_EQ(prompt.texts(), QStringList({kWrong, kWrong, kWrong}));
    EXPECT_FALSE(w->quitRequested);
    EXPECT_FALSE(w->session().loginNeeded);
    EXPECT_EQ(w->session().currentPassword, QStringLiteral("青山 Zx"));
    EXPECT_GT(w->ListBox1->count(), 0) << "the articles are read with the password's key";
    // No second login when the window appears.
    LoginWatch watch;
    w->show();
    pump(50);
    EXPECT_EQ(watch.seen, 0);
}

// Exactly one login is cancelled, no message is shown, no article is loaded, and afterwards the
// file still opens only with the password's key.
TEST_F(LoginAtStart, GuardedLibraryCancelledEndsTheProgramUnread) {
    open();
    w.reset();
    guardLibrary(QStringLiteral("pw"));
    prompt.clear();
    LoginWatch watch;
    create();
    EXPECT_EQ(watch.seen, 1);
    EXPECT_TRUE(w->quitRequested);
    EXPECT_EQ(w->ListBox1->count(), 0);
    EXPECT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join('|').toStdString();
    w.reset();
    EXPECT_TRUE(guardedBy(QStringLiteral("pw")));
}

// The file is overwritten with 1000 repeats of plain text. It must be treated as damaged rather
// than guarded, so no login is counted.
TEST_F(LoginAtStart, DamagedLibraryGoesTheDamagedWayWithoutAskingForAPassword) {
    db.closeConnection();
    QFile f(db.dbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("这不是文库。").repeated(1000));
    f.close();
    LoginWatch watch;
    create();
    EXPECT_EQ(watch.seen, 0);
    EXPECT_TRUE(w->quitRequested);
    // The message, then that no copy can take its place.
    ASSERT_EQ(prompt.texts().size(), 2) << prompt.texts().join('|').toStdString();
    EXPECT_EQ(prompt.texts()[0], kConnectFailed);
    EXPECT_TRUE(prompt.texts()[1].contains(QStringLiteral("没有可以用来恢复的备份")));
}

// Here the password is stored in UsersData while the file still uses the fixed key. The answer is
// armed after create(), so it answers the login shown during show(). Afterwards the file must open
// only under pw1's key, and the stored text must be gone.
TEST_F(LoginAtStart, PasswordKeptAsTextByAnEarlierVersionBecomesTheKey) {
    db.addArticle("datum", "读书", "秋夜读书记", 1);
    storePassword(QStringLiteral("pw1"));
    db.closeConnection();
    create();
    answerLogin(QStringLiteral("pw1"));
    w->show();
    pump();
    EXPECT_FALSE(w->quitRequested);
    EXPECT_GT(w->ListBox1->count(), 0);
    w.reset();
    EXPECT_TRUE(guardedBy(QStringLiteral("pw1")));
    // The connection is opened directly with the key derived from pw1, so reading Passwords proves
    // both that the key works and that the column was emptied.
    store::Connection c;
    c.setConnectionString(store::makeConnectionString(
        db.dbPath(), store::keyForFile(db.dbPath(), QStringLiteral("pw1"))));
    store::RecordSet rs(c);
    rs.setSql(QStringLiteral("select Passwords from UsersData"));
    rs.open();
    EXPECT_EQ(rs.asString(QStringLiteral("Passwords")), QString());
}
