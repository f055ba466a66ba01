#include "platform/core/PrivateFiles.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

QString reasonOf(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// What an existing folder may be: never a link or another user's; strict
// also refuses one that others could write (files may have been planted in
// it), otherwise such a folder of the user's own is narrowed to 0700.
base::Result<void> checkFolder(const QString& path, bool strict) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return base::failure(QStringLiteral("无法使用文件夹 %1：%2").arg(path, reasonOf(errno)));
    if (!S_ISDIR(st.st_mode))
        return base::failure(QStringLiteral("%1 不是文件夹，不能使用。").arg(path));
    if (st.st_uid != ::geteuid())
        return base::failure(QStringLiteral("文件夹 %1 属于其他用户，不能使用。").arg(path));
    if (strict && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return base::failure(QStringLiteral("文件夹 %1 可被其他用户写入，不能使用。").arg(path));
    if ((st.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return base::failure(
            QStringLiteral("无法设置文件夹 %1 的权限：%2").arg(path, reasonOf(errno)));
    return {};
}

// Creates every missing folder of the path with mode 0700.
base::Result<void> createFolders(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString sofar;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        sofar += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(sofar);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return base::failure(
                QStringLiteral("无法创建文件夹 %1：%2").arg(sofar, reasonOf(errno)));
    }
    return {};
}

base::Result<void> makeFolder(const QString& path, bool strict) {
    if (auto made = createFolders(path); !made) return made;
    return checkFolder(QDir::cleanPath(QDir(path).absolutePath()), strict);
}

// Whether a runtime folder is what the desktop promises: the user's own,
// closed to everyone else.
bool usableRuntimeFolder(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

base::Result<void> makePrivateFolder(const QString& path) {
    return makeFolder(path, false);
}

base::Result<QString> privateRuntimeFolder(const QProcessEnvironment& env) {
    QString base;
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (usableRuntimeFolder(runtime)) {
        base = QDir::cleanPath(runtime);
    } else {
        const QString cache = env.value(QStringLiteral("XDG_CACHE_HOME"));
        if (QDir::isAbsolutePath(cache)) {
            base = QDir::cleanPath(cache);
        } else {
            QString home = env.value(QStringLiteral("HOME"));
            if (!QDir::isAbsolutePath(home)) home = QDir::homePath();
            base = QDir::cleanPath(home) + QStringLiteral("/.cache");
        }
    }
    const QString folder = base + QStringLiteral("/yunjan");
    if (auto made = makeFolder(folder, true); !made) return base::failure(made.error());
    return folder;
}

bool makeFilePrivate(const QString& path) {
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

bool keepFileMode(const QString& replaced, const QString& replacement) {
    struct stat st {};
    const mode_t mode =
        ::stat(QFile::encodeName(replaced).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    return ::chmod(QFile::encodeName(replacement).constData(), mode) == 0;
}

}  // namespace platform
