// The settings dialog and the start-up login.
#include "dialogs/LoginUnit.h"
#include "dialogs/OptionUnit.h"
#include "mainwindow/FlashUnit.h"
#include "mainwindow/LibraryKey.h"
#include "mainwindow/MainUnit.h"

OptionsHost TMainForm::optionsHost() {
    OptionsHost h;
    h.settingsPath = [this] { return settingsPath(); };
    h.setTitleListColor = [this](platform::ColorCode code) { setTitleListColor(code); };
    h.showListAgain = [this] { CBXgroupChange(); };
    return h;
}

void TMainForm::mmOptionClick() {
    TOptionForm dlg(session_, library_, optionsHost(), this);
    dlg.exec();
}

bool TMainForm::runLogin() {
    if (!session_.loginNeeded) return true;
    // The splash must not cover the login dialog.
    if (splash_) splash_->hide();
    TLoginForm dlg(session_.currentPassword, this);
    if (dlg.exec() != QDialog::Accepted) return false;
    session_.loginNeeded = false;
    // The password an earlier version kept as text becomes the library's key.
    if (moveStoredPasswordIntoKey(session_.store(), session_.currentPassword)) {
        if (!library_.refresh()) {
            connectionFailed();
            return true;
        }
        (void)library_.select(-1);
        showTitles();
    }
    return true;
}
