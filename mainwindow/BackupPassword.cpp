#include "mainwindow/BackupPassword.h"

#include <QLabel>
#include <QLineEdit>

#include "settings/LoginUnit.h"
#include "store/Engine.h"
#include "store/Keys.h"

namespace backupui {

QString askCopyPassword(QWidget* owner, const QString& path,
                        const std::function<bool(const QString& key)>& fits, QString* typed) {
    QString key;
    TLoginForm dlg(
        [&](const QString& text) {
            try {
                const QString k = store::keyForFile(path, text);
                if (k.isEmpty() || !fits(k)) return false;
                key = k;
                return true;
            } catch (const store::StoreError&) {
                return false;
            }
        },
        owner);
    dlg.setWindowTitle(QStringLiteral("    备份的密码"));
    dlg.Label1->setText(QStringLiteral("备份的密码："));
    if (dlg.exec() != QDialog::Accepted) return {};
    if (typed) *typed = dlg.Edtpass->text();
    return key;
}

}  // namespace backupui
