/*
 * Shows the login form with a backup copy's caption and checks each typed password inside the
 * form's own acceptance callback. The key is kept only after store::keyForFile gives a non-empty
 * key that fits accepts.
 */
#include "mainwindow/BackupPassword.h"

#include <QLabel>
#include <QLineEdit>

#include "dialogs/LoginUnit.h"
#include "session/StoreCall.h"
#include "store/Engine.h"
#include "store/Keys.h"

namespace backupui {

QString askCopyPassword(QWidget* owner, const QString& path,
                        const std::function<bool(const QString& key)>& fits, QString* typed) {
    QString key;
    TLoginForm dlg(
        [&](const QString& text) {
            // A copy that cannot be read takes no password.
            const base::Result<bool> right = session::storeCall([&] {
                const QString k = store::keyForFile(path, text);
                if (k.isEmpty() || !fits(k)) return false;
                key = k;
                return true;
            });
            return right && right.value();
        },
        owner);
    dlg.setWindowTitle(QStringLiteral("    备份的密码"));
    dlg.Label1->setText(QStringLiteral("备份的密码："));
    // On cancel, *typed is left untouched.
    if (dlg.exec() != QDialog::Accepted) return {};
    if (typed) *typed = dlg.Edtpass->text();
    return key;
}

}  // namespace backupui
