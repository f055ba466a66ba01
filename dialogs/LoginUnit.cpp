/*
 * Asks for the password that opens a library, and decides whether to ask at all. TLoginForm checks
 * the typed text either by exact comparison with a stored password or through a check callback.
 * Enter in the field goes through eventFilter to EdtpassKeyPress, which refuses an empty entry,
 * and then to BtnOkClick, which accepts the dialog only on a match. askLibraryKey probes the file
 * with the fixed key. If the file needs a key, it shows the dialog with a callback that derives a
 * key and probes again. If the file opens with the fixed key, it asks only when the users table
 * holds a non-empty admin password.
 */
#include "dialogs/LoginUnit.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/SettingsCommon.h"
#include "platform/Prompt.h"
#include "platform/core/ColorCode.h"
#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/Keys.h"
#include "store/Users.h"

// Delegates with an empty password and then installs check_; because check_ is set, BtnOkClick
// uses it and never compares against password_.
TLoginForm::TLoginForm(std::function<bool(const QString&)> check, QWidget* owner)
    : TLoginForm(QString(), owner) {
    check_ = std::move(check);
}

TLoginForm::TLoginForm(const QString& password, QWidget* owner)
    : QDialog(owner), password_(password) {
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("    登陆窗口"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(259, 113);
    QPalette pal = palette();
    // The window background takes the system menu-bar colour, converted from its colour code.
    pal.setColor(QPalette::Window,
                 platform::colorFromCode(platform::sysColorCode(platform::COLOR_MENUBAR)));
    setPalette(pal);
    // Needed so the Window colour set above actually fills the dialog's background.
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("请输入密码："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 24, 80, 21);

    Edtpass = new QLineEdit(this);
    Edtpass->setObjectName(QStringLiteral("Edtpass"));
    settings::makePasswordField(Edtpass);
    Edtpass->setGeometry(104, 22, 129, 23);
    // The filter lets this form see the field's key presses before the field handles them.
    Edtpass->installEventFilter(this);
    Label1->setBuddy(Edtpass);

    BtnOk = new QPushButton(QStringLiteral("确认"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(48, 66, 75, 25);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(144, 66, 75, 25);
    // Neither button is the default: Enter belongs to the password field.
    for (QPushButton* b : {BtnOk, BtnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(BtnOk, &QPushButton::clicked, this, &TLoginForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TLoginForm::BtnCancelClick);

    Edtpass->setFocus();
}

void TLoginForm::BtnOkClick() {
    // Exactly as typed: no trimming, letter case counts.
    bool right = false;
    // A callback, when present, decides; password_ is used only without one.
    if (check_) {
        // Deriving the key takes a moment.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        right = check_(Edtpass->text());
        QApplication::restoreOverrideCursor();
    } else {
        right = Edtpass->text() == password_;
    }
    if (!right) {
        // On a wrong entry the dialog stays open and the text is selected, so the next typing
        // replaces it.
        platform::prompt().messageBox(this, QStringLiteral("密码错误，请重试！"),
                                      QStringLiteral("提示"), platform::Buttons::Ok,
                                      platform::Icon::Error);
        Edtpass->setFocus();
        Edtpass->selectAll();
        return;
    }
    accept();
}

void TLoginForm::BtnCancelClick() {
    reject();
}

void TLoginForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    settings::centreOn(this, parentWidget());
    Edtpass->setFocus();
}

void TLoginForm::EdtpassKeyPress() {
    // Only the Enter path refuses an empty field; clicking 确认 passes an empty entry straight to
    // BtnOkClick.
    if (Edtpass->text().isEmpty()) {
        platform::prompt().messageBox(this, QStringLiteral("密码不能为空！"),
                                      QStringLiteral("提示"), platform::Buttons::Ok,
                                      platform::Icon::Error);
        return;
    }
    BtnOkClick();
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edtpass && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Both the main Return key and the keypad Enter count.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            EdtpassKeyPress();
            // Returning true keeps the key from the field and from QDialog's default-button
            // handling.
            return true;  // swallowed
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginForm::keyPressEvent(QKeyEvent* e) {
    // Esc does nothing here; only "取消" and the close box cancel.
    if (e->key() == Qt::Key_Escape) {
        // QDialog would turn Esc into reject(); accepting the event here skips that.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool askLibraryKey(QWidget* owner, const QString& path, QString* key) {
    *key = store::fixedKey();
    const QString caption = QStringLiteral("    登陆窗口 - ") + QFileInfo(path).fileName();
    // The fixed key classifies the file: NeedsKey means it is encrypted under a password-derived
    // key.
    const store::LibraryAccess access = store::probeLibrary(path, *key);
    if (access == store::LibraryAccess::NeedsKey) {
        QString derived;
        // The callback captures path and derived by reference; both outlive dlg, which is local to
        // this block.
        TLoginForm dlg(
            [&](const QString& typed) {
                const QString k = store::keyForFile(path, typed);
                // An empty derived key, or one that still leaves the file needing a key, counts as
                // a wrong password; any other probe result is accepted.
                if (k.isEmpty() || store::probeLibrary(path, k) == store::LibraryAccess::NeedsKey)
                    return false;
                // derived is written only on a successful check, and the dialog then closes, so it
                // holds the key that passed.
                derived = k;
                return true;
            },
            owner);
        dlg.setWindowTitle(caption);
        if (dlg.exec() != QDialog::Accepted) return false;
        *key = derived;
        return true;
    }
    if (access != store::LibraryAccess::Opens && access != store::LibraryAccess::EarlierFormat)
        return true;  // opening it reports what is wrong
    // A users table that cannot be read asks for nothing: opening the library
    // reports what is wrong.
    const base::Result<QString> stored = session::storeCall([&] {
        store::ArticleStore s;
        s.connection().setConnectionString(store::makeConnectionString(path, *key));
        // A library without a UsersData table gives an empty password, so no dialog is shown.
        return s.connection().tableExists(QStringLiteral("UsersData"))
                   ? store::GetPassword(s, QStringLiteral("admin"))
                   : QString();
    });
    if (!stored || stored.value().isEmpty()) return true;
    TLoginForm dlg(stored.value(), owner);
    dlg.setWindowTitle(caption);
    // Here the key stays the fixed key; the dialog only checks the typed text against the stored
    // one.
    return dlg.exec() == QDialog::Accepted;
}
