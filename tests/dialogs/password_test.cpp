// The password tab of the settings dialog ("确认更改") and its effect on the
// next start.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "dialogs/OptionUnit.h"
#include "tests/dialogs/SettingsFixture.h"

using settingstest::pump;

namespace {

class PasswordTab : public settingstest::MainFixture {
  protected:
    // The library holds no password text; its key is the password's.
    bool stored(const QString& pw) {
        // guardedBy is asked first; a library it rejects counts as not stored.
        if (!guardedBy(pw)) return false;
        auto c = std::make_unique<store::Connection>();
        // An empty password opens with the fixed key, and any other password with a key derived
        // from the file path and that password.
        c->setConnectionString(store::makeConnectionString(
            db.dbPath(), pw.isEmpty() ? store::fixedKey() : store::keyForFile(db.dbPath(), pw)));
        store::RecordSet rs(*c);
        rs.setSql(QStringLiteral("select Passwords from UsersData"));
        rs.open();
        // True only when the Passwords column is empty, meaning the password text itself is never
        // kept.
        return rs.asString(QStringLiteral("Passwords")).isEmpty();
    }
    // One press of "确认更改" in a freshly opened dialog; returns the messages.
    QStringList change(const QString& oldPw, const QString& newPw, const QString& confirm) {
        db.closeConnection();  // the library is encrypted again: no other user of it
        prompt.clear();
        // A fresh dialog for every call, so all three fields start empty.
        TOptionForm dlg(w->session(), w->library(), w->optionsHost(), w.get());
        dlg.show();
        pump();
        // The password tab is selected first, as a user would have to do.
        dlg.PageControl1->setCurrentWidget(dlg.TabSheet1);
        dlg.EdtOldPass->setText(oldPw);
        dlg.EdtNewPass->setText(newPw);
        dlg.EdtRNewPass->setText(confirm);
        dlg.Button1->click();
        // Even a refused change or an empty press closes the dialog with Accepted. Callers
        // therefore tell outcomes apart by the messages alone.
        EXPECT_FALSE(dlg.isVisible()) << "the dialog closes after every press";
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // This records whether the dialog cleared its three fields before closing;
        // FirstPasswordOnAFreshDatabase checks it.
        lastFieldsEmpty = dlg.EdtOldPass->text().isEmpty() && dlg.EdtNewPass->text().isEmpty() &&
                          dlg.EdtRNewPass->text().isEmpty();
        // Every message raised since the clear above, in order.
        return prompt.texts();
    }
    bool lastFieldsEmpty = false;
};

// The two success texts. WithAPasswordSet expects an error icon for every other message.
const char* const kSet = "密码修改成功！下次登陆将提示输入密码。";
const char* const kCleared = "密码已经被取消，下次将直接登陆。";

}  // namespace

TEST_F(PasswordTab, NoteAndFields) {
    open();
    TOptionForm dlg(w->session(), w->library(), w->optionsHost(), w.get());
    EXPECT_EQ(dlg.PageControl1->tabText(0), QStringLiteral("密码设置"));
    for (QLineEdit* e : {dlg.EdtOldPass, dlg.EdtNewPass, dlg.EdtRNewPass}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), '*');
    }
    EXPECT_TRUE(dlg.Memo1->isReadOnly());
    // The note is split on newlines, so each wrapped line of the memo is checked separately.
    EXPECT_EQ(
        dlg.Memo1->toPlainText().split('\n'),
        QStringList({"    当密码为空时，程序", "不显示登陆界面。", "    在你第一次修改密码",
                     "时，旧密码为空。", "    密码不要超过20个字", "符。", "    当你不需要登陆界面",
                     "时，请把新密码设置为", "空。", "    文库用密码加密。忘",
                     "记密码，文库就再也打", "不开，任何人都无法取", "回其中的文章。",
                     "    没有密码时，文库只", "用公开的固定密钥加", "密，挡不住他人查看。"}));
}

TEST_F(PasswordTab, FirstPasswordOnAFreshDatabase) {
    // An article is added so that the reloaded list has something to show under the new key.
    db.addArticle("datum", "读书", "秋夜读书记", 1);
    open();
    EXPECT_EQ(change("", "abc", "abc"), QStringList{kSet});
    EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Information);
    EXPECT_TRUE(lastFieldsEmpty);
    EXPECT_TRUE(stored("abc"));
    EXPECT_EQ(w->session().currentPassword, "abc");
    EXPECT_FALSE(w->session().loginNeeded) << "the running program is not locked";
    // The library is shown again, read under the new key.
    EXPECT_GT(w->ListBox1->count(), 0);

    // The next start asks for it before reading the library.
    w.reset();
    // The login answer is queued before create(), because the new window asks for the password
    // while it is starting.
    answerLogin("abc");
    create();
    EXPECT_FALSE(w->quitRequested);
    EXPECT_FALSE(w->session().loginNeeded) << "the login has been answered";
    EXPECT_EQ(w->session().currentPassword, "abc");
}

TEST_F(PasswordTab, WithAPasswordSet) {
    const struct {
        const char *oldPw, *newPw, *confirm;
        const char* message;  // nullptr: none
        const char* storedAfter;
    } cases[] = {
        {"", "x", "x", "请输入原设置的密码！", "pw"},
        {"   ", "x", "x", "请输入原设置的密码！", "pw"},
        {"bad", "x", "x", "密码不正确！", "pw"},
        {"PW", "x", "x", "密码不正确！", "pw"},
        {"pw", "a", "b", "确认密码不一致！", "pw"},
        {"", "", "", nullptr, "pw"},  // nothing typed: nothing happens
        {" pw ", "  new one ", "new one", kSet, "new one"},
        {"pw", "", "", kCleared, ""},
        {"pw", "   ", " ", kCleared, ""},
        {"pw", "say \"hi\"", "say \"hi\"", kSet, "say \"hi\""},
    };
    for (const auto& c : cases) {
        guardLibrary(QStringLiteral("pw"));
        answerLogin("pw");
        create();
        w->show();
        pump();
        const QStringList msgs = change(c.oldPw, c.newPw, c.confirm);
        EXPECT_EQ(msgs, c.message ? QStringList{c.message} : QStringList{})
            << c.oldPw << "|" << c.newPw;
        // Only messages other than the two success texts must carry the error icon.
        if (!prompt.messages.isEmpty() && c.message != kSet && c.message != kCleared) {
            EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
        }
        EXPECT_EQ(w->session().currentPassword, c.storedAfter);
        w.reset();
        EXPECT_TRUE(stored(c.storedAfter)) << c.oldPw << "|" << c.newPw;
        unguardLibrary(c.storedAfter);
    }
}

TEST_F(PasswordTab, OldPasswordMustBeEmptyWhenNoneIsSet) {
    open();
    EXPECT_EQ(change("x", "a", "a"), QStringList{"密码不正确！"});
    // With no password set, "  " trims to empty and is accepted as the old password.
    EXPECT_EQ(change("  ", "a", "a"), QStringList{kSet});
    EXPECT_TRUE(stored("a"));
}

TEST_F(PasswordTab, TwoChangesInOneRunAndClearingMeansNoLoginNextTime) {
    open();
    EXPECT_EQ(change("", "one", "one"), QStringList{kSet});
    // After the first change the session holds "one", so a second change in the same run must give
    // "one" as the old password.
    EXPECT_EQ(change("", "two", "two"), QStringList{"请输入原设置的密码！"});
    EXPECT_EQ(change("one", "two", "two"), QStringList{kSet});
    EXPECT_TRUE(stored("two"));
    EXPECT_EQ(change("two", "", ""), QStringList{kCleared});
    w.reset();
    EXPECT_TRUE(stored(""));
    // Once the password is cleared, the next start reads the library with the fixed key and opens
    // no login dialog.
    open();
    EXPECT_FALSE(w->session().loginNeeded);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PasswordTab, TooLongPasswordIsRefusedAndNothingChanges) {
    open();
    // A password is set first, so that "ok" is a valid old password for the two changes below.
    change("", "ok", "ok");
    const QString longPw(51, u'长');
    const QStringList msgs = change("ok", longPw, longPw);
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0], QStringLiteral("密码不能超过50个字符！"));
    EXPECT_TRUE(stored("ok"));
    EXPECT_EQ(w->session().currentPassword, "ok");
    const QString fifty(50, u'长');
    EXPECT_EQ(change("ok", fifty, fifty), QStringList{kSet});
    EXPECT_TRUE(stored(fifty));
}
