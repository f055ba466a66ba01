#pragma once
// Copies of the whole library kept in data/backup/, and restoring one.
//
// A copy is the library file taken while the open connection holds the
// engine's shared lock (no writer can change it meanwhile), so it is
// encrypted with the library's own key; the engine's online backup is used
// when the journal mode would leave pages outside the file. It is written
// in steps that report progress, into a ".part" file that is synced and renamed to its final name
// only when complete: a copy under a final name is always whole. Names carry the date and time
// ("YunjanDB-20261210-143005.mdb", a "_2" suffix when two fall in one
// second).
//
// A copy counts only once it passed the engine's full check: a copy that
// fails it is renamed "YunjanDB-20261210-143005.damaged.mdb", which neither
// the list of copies nor their rotation takes for a copy, and the writer is
// told (BackupCheckFailedError). Copies are kept by age (see
// BackupRetention); the rotation only ever deletes checked copies and never
// the newest one.

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>

#include "store/ArticleStore.h"

namespace store {

// The folder of the copies, relative to the working directory.
extern const char* const kBackupFolder;  // "data/backup"
// The backup folder of a connection's library: "backup" beside the file.
QString backupFolderOf(const Connection& conn);
// How many copies that failed their check are kept aside (the newest ones).
constexpr int kDamagedBackupsKept = 3;

// Which copies the rotation keeps: every copy of today, the newest copy of
// each of the last `days` days, of each calendar week for `weeks` weeks
// beyond them, and of each calendar month going back `months` months; a copy
// already kept for its day also stands for its week and month. maxCopies > 0
// bounds the total (the newest are kept). The newest copy is always kept.
struct BackupRetention {
    int days = 7;
    int weeks = 5;
    int months = 12;
    int maxCopies = 0;  // 0: no bound
};

// For copies dated newestFirst (newest first), whether each is kept at now.
QList<bool> copiesKept(const QList<QDateTime>& newestFirst, const QDateTime& now,
                       const BackupRetention& rule);

// A copy that does not open with the password, fails the engine's check or
// holds no main workbook.
class BackupDamagedError : public StoreError {
  public:
    using StoreError::StoreError;
};

// A copy just written failed its check: it was kept aside under
// damagedPath() and no checked copy was removed for it.
class BackupCheckFailedError : public StoreError {
  public:
    BackupCheckFailedError(const QString& damagedPath, const QString& why)
        : StoreError(why), damagedPath_(damagedPath) {}
    const QString& damagedPath() const { return damagedPath_; }

  private:
    QString damagedPath_;
};

struct BackupInfo {
    QString path;    // absolute
    QDateTime when;  // from the name (local time)
    qint64 sizeBytes = 0;
    bool readable = false;        // opened with the password
    std::array<int, 4> counts{};  // articles per workbook (-1: no such table)
    // A copy written under another start-up password: restoring it asks for
    // that password (readable is false).
    bool needsPassword = false;
    // The key that opened the copy: the password's, or the fixed key of a
    // copy written while the library had no start-up password.
    QString key;
};

// Progress of a copy: pages done out of total. Called on the caller's thread
// between steps (a window processes its events there).
using BackupProgress = std::function<void(int done, int total)>;

// Writes a copy of the connection's database into folder (created when
// missing), checks it and rotates the copies. Returns the copy's path. The
// connection stays open and usable; throws BackupCheckFailedError when the
// copy fails its check, StoreError, leaving no partial copy behind, when
// anything else fails. Progress is also reported (done == total) while the
// copy is checked.
QString writeBackup(Connection& conn, const QString& folder, const BackupRetention& keep,
                    const BackupProgress& progress = {});
// The same with the default rule bounded to `keep` copies (keep < 1: no bound).
QString writeBackup(Connection& conn, const QString& folder, int keep,
                    const BackupProgress& progress = {});

// The copies in folder, newest first, with their sizes and, when readable
// with the password, their workbook counts. Copies kept aside as damaged are
// not listed.
QList<BackupInfo> listBackups(const QString& folder, const QString& password);

// Whether folder holds a checked copy of the day (local date).
bool hasBackupOfDay(const QString& folder, const QDate& day);

// Removes the copies the rule no longer keeps (dated by their names, at
// now), all but the newest kDamagedBackupsKept damaged ones and any leftover
// ".part" file.
void pruneBackups(const QString& folder, const BackupRetention& keep,
                  const QDateTime& now = QDateTime::currentDateTime());

// Checks a copy as restore does; throws BackupDamagedError.
void checkBackup(const QString& path, const QString& password);

// Replaces the session's library by the copy at backupPath: the copy is
// checked (BackupDamagedError when damaged, nothing changed), put next to the
// library as a temporary file and checked again, the current library is
// itself written as a new copy into folder, the connection is closed and the
// library file replaced by one rename; then the connection is reopened.
// Throws StoreError when another process has the library open or anything
// fails before the rename (the library is then unchanged and the connection
// reopened). Returns the path of the copy of the replaced library.
// copyKey: the key of the copy when it differs from the library's (a copy
// written under another start-up password, or none); the library then has
// that key, and so has the connection. When the copy of the current library
// fails its check (the library itself is damaged) it is kept aside as
// damaged and the restore goes on; its path is returned.
QString restoreBackup(ArticleStore& s, const QString& backupPath, const QString& folder,
                      const BackupRetention& keep, const BackupProgress& progress = {},
                      const QString& copyKey = {});
QString restoreBackup(ArticleStore& s, const QString& backupPath, const QString& folder, int keep,
                      const BackupProgress& progress = {}, const QString& copyKey = {});

}  // namespace store
