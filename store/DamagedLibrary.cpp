// Telling a damaged library from a sound one, and putting a copy in its place.
//
// Crash safety of the restore: the copy is written beside the library as
// "<library>.restore" and checked there; the damaged library gets its second
// name ("….damaged.mdb", a hard link) and its journal moves there, then the
// copy is renamed over the library. The library's name is never free: a
// crash leaves either the damaged library (and the checked copy beside it)
// or the restored one. Where the file system has no hard links the damaged
// library is renamed aside first.

#include "store/DamagedLibrary.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "base/PrivateFiles.h"
#include "store/EngineDetail.h"
#include "store/Keys.h"
#include "store/Maintenance.h"

namespace store {

namespace {

using detail::Fd;

const QString kDamagedSuffix = QStringLiteral(".damaged.mdb");
const QString kJournal = QStringLiteral("-journal");

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

void syncFile(const QString& path) {
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) throw StoreError("the copy cannot be written");
}

void syncDirectory(const QString& dir) {
    Fd fd(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

void removeWithJournal(const QString& path) {
    QFile::remove(path + kJournal);
    QFile::remove(path);
}

// Renames a file, and its journal with it when there is one, and makes both
// the user's alone.
// linked: give the file the second name and keep the first (false when the
// file system has no hard links).
bool moveAside(const QString& from, const QString& to, bool linked) {
    if (linked) {
        if (::link(native(from).constData(), native(to).constData()) != 0) return false;
    } else if (::rename(native(from).constData(), native(to).constData()) != 0) {
        throw StoreError("the damaged file cannot be renamed");
    }
    base::makeFilePrivate(to);
    if (QFileInfo::exists(from + kJournal) &&
        ::rename(native(from + kJournal).constData(), native(to + kJournal).constData()) == 0)
        base::makeFilePrivate(to + kJournal);
    return true;
}

// Copies src into a new file dest (0600).
void copyFile(const QString& src, const QString& dest) {
    Fd in(::open(native(src).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw StoreError("the copy cannot be read");
    Fd out(::open(native(dest).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) throw StoreError("the copy cannot be written");
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), size_t(buf.size()));
        if (n < 0) throw StoreError("the copy cannot be read");
        if (n == 0) break;
        if (::write(out.get(), buf.constData(), size_t(n)) != n)
            throw StoreError("the copy cannot be written");
    }
}

// A copy in the backup folder that failed its check is kept aside under the
// name the backups use for such copies, so it is not offered again.
void keepBackupAside(const QString& backupPath) {
    if (!QFileInfo(backupPath).isFile() || !backupPath.endsWith(QStringLiteral(".mdb")) ||
        backupPath.endsWith(kDamagedSuffix))
        return;
    const QString aside = backupPath.chopped(4) + kDamagedSuffix;
    if (QFileInfo::exists(aside)) return;
    if (::rename(native(backupPath).constData(), native(aside).constData()) == 0)
        syncDirectory(QFileInfo(aside).absolutePath());
}

}  // namespace

QString backupFolderOfLibrary(const QString& dbPath) {
    return QFileInfo(dbPath).absoluteDir().filePath(QStringLiteral("backup"));
}

LibraryAccess lookAtLibrary(const QString& dbPath, const QString& key) {
    const LibraryAccess access = probeLibrary(dbPath, key);
    if (access != LibraryAccess::NeedsKey || key != fixedKey()) return access;
    const QByteArray own = fileSalt(dbPath);
    QSet<QByteArray> tried{own};
    const QDir dir(backupFolderOfLibrary(dbPath));
    for (const QString& name : dir.entryList({QStringLiteral("*.mdb")}, QDir::Files)) {
        const QByteArray salt = fileSalt(dir.filePath(name));
        if (salt.isEmpty() || tried.contains(salt)) continue;
        tried.insert(salt);
        if (laterPagesFitKey(dbPath, key, salt)) return LibraryAccess::Damaged;
    }
    return access;
}

bool libraryDamaged(const QString& dbPath, const QString& key) {
    if (QFileInfo::exists(dbPath + kJournal)) {
        // An interrupted write: its journal is played back by an open that
        // may write, as the program's own open does, before anything is judged.
        try {
            detail::KeyedDb db(dbPath, key, SQLITE_OPEN_READWRITE);
        } catch (const StoreError&) {
        }
    }
    switch (lookAtLibrary(dbPath, key)) {
        case LibraryAccess::Missing:
            return false;
        case LibraryAccess::Damaged:
            return true;
        case LibraryAccess::NeedsKey:
            // The key opened it before (the login checked it): the first page
            // no longer fits it. A key that never fitted is no damage.
            return false;
        case LibraryAccess::Opens:
        case LibraryAccess::EarlierFormat:
            break;
    }
    try {
        detail::KeyedDb db(dbPath, key, SQLITE_OPEN_READONLY);
        detail::registerCollation(db.get());
        return !detail::quickCheck(db.get());
    } catch (const StoreError& e) {
        // Busy or unreadable is not damage; anything the engine found wrong is.
        return e.code() != ErrorCode::Busy && e.code() != ErrorCode::MissingFile;
    }
}

QList<BackupInfo> restorableBackups(const QString& folder, const QString& key) {
    QList<BackupInfo> r;
    for (const BackupInfo& info : listBackups(folder, key))
        if (info.readable || info.needsPassword) r << info;
    return r;
}

QString damagedLibraryPath(const QString& dbPath, const QDateTime& now) {
    const QFileInfo fi(dbPath);
    const QString base = fi.absoluteDir().filePath(fi.completeBaseName() + u'-' +
                                                   now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int serial = 1;; ++serial) {
        const QString path =
            base + (serial == 1 ? QString() : QStringLiteral("_%1").arg(serial)) + kDamagedSuffix;
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + kJournal)) return path;
    }
}

QString restoreOverDamaged(const QString& dbPath, const QString& backupPath,
                           const QString& copyKey) {
    if (!QFileInfo(backupPath).isFile()) throw BackupDamagedError("the copy does not exist");
    const QString tempPath = dbPath + QStringLiteral(".restore");
    removeWithJournal(tempPath);
    try {
        copyFile(backupPath, tempPath);
        base::keepFileMode(dbPath, tempPath);  // the library keeps its mode
        syncFile(tempPath);
        // The copy beside the library is byte for byte the chosen one: one
        // full check tells whether the chosen one is damaged.
        try {
            checkBackup(tempPath, copyKey);
        } catch (const BackupDamagedError&) {
            keepBackupAside(backupPath);
            throw;
        }
        // A copy written by SQLCipher 3 comes back in the current format.
        if (copyKey == fixedKey() && convertEarlierFormat(tempPath)) checkBackup(tempPath, copyKey);

        // No other process may have the library open: each holds a shared lock.
        Fd lock(::open(native(dbPath).constData(), O_RDONLY | O_CLOEXEC));
        if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            throw StoreError("the database is in use by another program", ErrorCode::Busy);
        const QString aside = damagedLibraryPath(dbPath);
        bool linked = false;
        if (QFileInfo::exists(dbPath)) {
            linked = moveAside(dbPath, aside, true);
            if (!linked) moveAside(dbPath, aside, false);
        }
        if (::rename(native(tempPath).constData(), native(dbPath).constData()) != 0) {
            // The damaged library goes back to its place as it was.
            if (linked)
                ::unlink(native(aside).constData());  // its first name still holds it
            else if (QFileInfo::exists(aside))
                ::rename(native(aside).constData(), native(dbPath).constData());
            if (QFileInfo::exists(aside + kJournal))
                ::rename(native(aside + kJournal).constData(),
                         native(dbPath + kJournal).constData());
            throw StoreError("the copy cannot replace the database");
        }
        syncDirectory(QFileInfo(dbPath).absolutePath());
        return aside;
    } catch (...) {
        removeWithJournal(tempPath);
        throw;
    }
}

}  // namespace store
