#pragma once
// Files and folders of the user's own. Everything the program creates in its
// data, settings and temporary folders is readable by the user alone: folders
// 0700, files 0600. A folder the program finds already there is used only
// when it is a real folder (not a link) owned by this user; one that others
// can read is narrowed to 0700. Where files could have been planted (the
// word processor's profile), a folder others can write is refused as well.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "base/Result.h"

namespace base {

namespace privatefiles_detail {

inline QString reasonOf(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace privatefiles_detail

enum class OthersMayWrite { Narrow, Refuse };

// Creates the folder (and any missing parents) with mode 0700, or checks an
// existing one as above. The reason in Chinese when it cannot be used.
inline Result<void> makePrivateFolder(const QString& path,
                                      OthersMayWrite others = OthersMayWrite::Narrow) {
    using privatefiles_detail::reasonOf;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString sofar;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(sofar).constData(), 0700) != 0 && errno != EEXIST)
            return failure(QStringLiteral("无法创建文件夹 %1：%2").arg(sofar, reasonOf(errno)));
    }
    const QByteArray name = QFile::encodeName(clean);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return failure(QStringLiteral("无法使用文件夹 %1：%2").arg(clean, reasonOf(errno)));
    if (!S_ISDIR(st.st_mode))
        return failure(QStringLiteral("%1 不是文件夹，不能使用。").arg(clean));
    if (st.st_uid != ::geteuid())
        return failure(QStringLiteral("文件夹 %1 属于其他用户，不能使用。").arg(clean));
    if (others == OthersMayWrite::Refuse && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return failure(QStringLiteral("文件夹 %1 可被其他用户写入，不能使用。").arg(clean));
    if ((st.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return failure(QStringLiteral("无法设置文件夹 %1 的权限：%2").arg(clean, reasonOf(errno)));
    return {};
}

// Sets a file the program created to 0600 (owner read and write).
inline bool makeFilePrivate(const QString& path) {
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

// Gives `replacement` the permission bits of `replaced` when that exists, and
// 0600 otherwise: a file written over another keeps the mode the user gave it.
inline bool keepFileMode(const QString& replaced, const QString& replacement) {
    struct stat st {};
    const mode_t mode =
        ::stat(QFile::encodeName(replaced).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    return ::chmod(QFile::encodeName(replacement).constData(), mode) == 0;
}

}  // namespace base
