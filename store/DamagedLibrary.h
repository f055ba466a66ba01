#pragma once
// A library file that cannot be read any more, and bringing it back from a
// copy in its backup folder.
//
// At start the program looks at the library cheaply (whole pages, the first
// page, the key, the schema and with it the page count the header declares
// against the file's size: a truncated file shows there); when that or the
// first reads of the start fail, the full check (every page's
// authentication and the engine's quick check of every table) tells a
// damaged file from anything else. A damaged library is never deleted: a
// restore renames it to "YunjanDB-<date>-<time>.damaged.mdb" beside the
// library (0600) and puts the copy in its place with one rename.

#include <QDateTime>
#include <QList>
#include <QString>

#include "store/Backup.h"
#include "store/Keys.h"

namespace store {

// The library's backup folder: "backup" beside the file.
QString backupFolderOfLibrary(const QString& dbPath);

// The first look at start: probeLibrary(), and where the key does not fit
// even the pages after the first, the salts of the copies in the backup
// folder (a copy keeps the library's salt): when one of them makes the
// library's later pages fit, only the file's first bytes are damaged.
LibraryAccess lookAtLibrary(const QString& dbPath, const QString& key);

// Whether the library file at dbPath is damaged: it exists and either does
// not open with key as a library, or fails the full check. A missing file
// is not damaged. Slow on a large library (it reads every page).
bool libraryDamaged(const QString& dbPath, const QString& key);

// The copies a damaged library can come back from, newest first: those that
// open with key or the fixed key (counts known) and those written under
// another start-up password (needsPassword). Copies kept aside as damaged
// and copies that open with no key are left out.
QList<BackupInfo> restorableBackups(const QString& folder, const QString& key);

// The name the damaged library at dbPath is kept under beside it, at now:
// "<base>-<yyyyMMdd-HHmmss>.damaged.mdb", with "_n" when that is taken.
QString damagedLibraryPath(const QString& dbPath,
                           const QDateTime& now = QDateTime::currentDateTime());

// Puts the copy at backupPath in the place of the damaged library at dbPath.
// The copy is written beside the library and checked fully there (opened
// with copyKey): one that fails is renamed "….damaged.mdb" in its folder, so
// it is never offered again, and BackupDamagedError is thrown with nothing
// else changed. Then the library (with its journal, if any) is kept under
// damagedLibraryPath(), made 0600, and the copy takes its place by one
// rename. Throws StoreError (the library left
// where it was) when another process has the library open or a step fails.
// Returns where the damaged library now is. No connection may be open on the
// library. Safe to call on a thread of its own.
QString restoreOverDamaged(const QString& dbPath, const QString& backupPath,
                           const QString& copyKey);

}  // namespace store
