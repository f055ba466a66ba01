/*
 * Settles the key that opens the library at start-up, before anything else reads it. The file is
 * first looked at under the fixed key: an earlier format is converted in place, and a guarded
 * library brings up the login dialog, whose typed password yields the key. Store work runs inside
 * session::storeCall, and a failure there is logged rather than raised, so start-up carries on.
 * moveStoredPasswordIntoKey later turns a password kept as text into the database key.
 */
#include "mainwindow/LibraryKey.h"

#include "dialogs/LoginUnit.h"
#include "platform/ErrorReport.h"
#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/DamagedLibrary.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "store/Users.h"

namespace {

const QString kAdmin = QStringLiteral("admin");

// Opens a store of its own under the new key; a library without a UsersData table is left alone,
// and admin's text is cleared only when one is stored.
void clearStoredPassword(const QString& dbPath, const QString& key) {
    store::ArticleStore s;
    s.connection().setConnectionString(store::makeConnectionString(dbPath, key));
    if (!s.connection().tableExists(QStringLiteral("UsersData"))) return;
    if (!store::GetPassword(s, kAdmin).isEmpty()) store::changePassword(s, kAdmin, QString());
}

}  // namespace

UnlockedLibrary unlockLibrary(QWidget* owner, const QString& dbPath,
                              const std::function<void()>& hideSplash) {
    UnlockedLibrary r;
    // ok stays true unless the login is cancelled; a library that needs no key keeps the fixed
    // key.
    r.ok = true;
    r.key = store::fixedKey();
    const base::Result<void> settled = session::storeCall([&] {
        const store::LibraryAccess access = store::lookAtLibrary(dbPath, r.key);
        r.damaged = access == store::LibraryAccess::Damaged;
        if (access == store::LibraryAccess::EarlierFormat) {
            // Still readable as it is when the conversion fails: carry on.
            const base::Result<void> converted =
                session::storeCall([&] { store::convertEarlierFormat(dbPath); });
            if (!converted)
                platform::logCause(QStringLiteral("the library stays in the earlier format"),
                                   session::causeOf(converted));
        } else if (access == store::LibraryAccess::NeedsKey) {
            QString key;
            store::LibraryAccess opened = store::LibraryAccess::Opens;
            if (hideSplash) hideSplash();
            TLoginForm dlg(
                [&](const QString& typed) {
                    const QString k = store::keyForFile(dbPath, typed);
                    if (k.isEmpty()) return false;
                    // Damaged: the key fits the pages after a damaged first one.
                    const store::LibraryAccess a = store::probeLibrary(dbPath, k);
                    if (a == store::LibraryAccess::NeedsKey) return false;
                    key = k;
                    opened = a;
                    return true;
                },
                owner);
            if (dlg.exec() != QDialog::Accepted) {
                // Cancel resets every field, so ok is false and key is empty.
                r = UnlockedLibrary{};
                return;
            }
            r.key = key;
            r.password = dlg.Edtpass->text();
            r.loggedIn = true;
            r.damaged = opened == store::LibraryAccess::Damaged;
            // A text an earlier version kept does not stay beside the key.
            if (!r.damaged) clearStoredPassword(dbPath, r.key);
        }
    });
    // The usual open reports what is wrong with the library.
    if (!settled)
        platform::logCause(QStringLiteral("the library's key could not be settled"),
                           session::causeOf(settled));
    return r;
}

bool moveStoredPasswordIntoKey(store::ArticleStore& s, const QString& password) {
    const base::Result<void> moved = session::storeCall([&] {
        // The rekey comes before the text is cleared, so if the rekey throws, the stored text is
        // kept.
        store::rekeyDatabase(s, s.connection().databasePath(), store::keyForPassword(password));
        store::changePassword(s, kAdmin, QString());
    });
    if (!moved)
        platform::logCause(QStringLiteral("the start-up password stays in the users table"),
                           session::causeOf(moved));
    return moved.ok();
}
