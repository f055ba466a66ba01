#pragma once
// The library's key at start-up, before anything of it is read.

#include <QString>
#include <functional>

class QWidget;

struct UnlockedLibrary {
    bool ok = false;        // false: the user cancelled the login (the program ends)
    QString key;            // the key that opens the library (the fixed key when unguarded)
    QString password;       // the start-up password typed at the login ("" when none)
    bool loggedIn = false;  // the login dialog was shown and answered
    // The first look found the file damaged under key (the full check
    // decides, see DamagedStartup.h).
    bool damaged = false;
};

// Converts a library of the earlier format (SQLCipher 3) to the current one;
// asks for the start-up password of a library encrypted under one (the login
// dialog, before the main window appears) and derives its key once. A
// missing library is left to the usual open, which reports it; one whose
// pages do not pass under the key that fits it is flagged damaged. A wrong
// password is no damage: the login asks again.
// hideSplash runs before the dialog shows.
UnlockedLibrary unlockLibrary(QWidget* owner, const QString& dbPath,
                              const std::function<void()>& hideSplash);

// After the login to a library whose start-up password an earlier version
// kept as text in the users table: encrypts the library under that password
// and clears the text. The connection is reopened with the new key (its
// record sets closed). False, the library left as it was, when that fails.
namespace store {
class ArticleStore;
}
bool moveStoredPasswordIntoKey(store::ArticleStore& s, const QString& password);
