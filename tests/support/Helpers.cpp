/*
 * Shared test helpers: file reads and SHA-256 hashes that turn a missing file into empty bytes, a
 * folder for screenshots, and a child process that holds a shared flock on a file. The child and
 * the parent sync over two pipes. The parent waits on "ready" until the child has taken the lock.
 * The child waits on "release" until the parent's OtherProcess is destroyed.
 */
#include "tests/support/Helpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

QStringList L(std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* s : items) l << QString::fromUtf8(s);
    return l;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString screenshotDir() {
    const QString named = qEnvironmentVariable("YUNJAN_SCREENSHOT_DIR");
    if (!named.isEmpty()) {
        QDir().mkpath(named);
        return named;
    }
    // Made on the first call that finds the variable empty, and kept until exit, so every later
    // call gets the same folder.
    static QTemporaryDir scratch;
    return scratch.path();
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

OtherProcess::OtherProcess(const QString& path) {
    int ready[2];
    // If a pipe can't be made, nothing is forked and pid_ stays -1, so the destructor waits for no
    // child.
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    const QByteArray native = QFile::encodeName(path);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(release_[1]);
        const int fd = ::open(native.constData(), O_RDONLY);
        ::flock(fd, LOCK_SH);
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release_[0], &c, 1);  // until the parent closes its end
        ::_exit(0);
    }
    // Returns only after the child has taken the lock, so the caller sees the file already held.
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(release_[0]);
}

// Closing the last write end gives the child end-of-file. The child then exits, which drops its
// lock, and waitpid reaps it.
OtherProcess::~OtherProcess() {
    ::close(release_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
