/*
 * Picks the root for the program's short-lived files from the environment, then creates its
 * "yunjan" subfolder through makePrivateFolder and passes any failure on.
 */
#include "platform/core/PrivateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace platform {
namespace {

// Whether a runtime folder is what the desktop promises: the user's own,
// closed to everyone else.
bool usableRuntimeFolder(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    // stat follows a symlink, so the folder it points to is checked; another owner or any group or
    // other permission bit rejects it.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

base::Result<QString> privateRuntimeFolder(const QProcessEnvironment& env) {
    QString root;
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (usableRuntimeFolder(runtime)) {
        root = QDir::cleanPath(runtime);
    } else {
        const QString cache = env.value(QStringLiteral("XDG_CACHE_HOME"));
        // An unset or relative value is skipped, so the fallback ends at $HOME/.cache, or under
        // QDir::homePath when HOME is not absolute.
        if (QDir::isAbsolutePath(cache)) {
            root = QDir::cleanPath(cache);
        } else {
            QString home = env.value(QStringLiteral("HOME"));
            if (!QDir::isAbsolutePath(home)) home = QDir::homePath();
            root = QDir::cleanPath(home) + QStringLiteral("/.cache");
        }
    }
    const QString folder = root + QStringLiteral("/yunjan");
    if (auto made = makePrivateFolder(folder, base::OthersMayWrite::Refuse); !made)
        return base::failure(made.error());
    return folder;
}

}  // namespace platform
