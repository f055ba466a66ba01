/*
 * Reads Linux's /proc to tell whether a process still runs, which of this user's office pipes a
 * server and its direct children listen on, and to end them. listeningPipes takes the socket
 * inodes from the fd links of the process and its children, then looks those inodes up in
 * /proc/net/unix and keeps only paths under the user's pipe prefix. killServer needs that list
 * before its SIGKILL, because the fd links vanish with the processes; it then deletes the socket
 * files.
 */
#include "platform/OfficeProcesses.h"

#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <csignal>

namespace platform::office {
namespace {

// Where the office program makes its pipes, whatever TMPDIR says.
const QString kPipeFolder = QStringLiteral("/tmp");

QString pipePrefix() {
    // With uid 1000 the prefix is "/tmp/OSL_PIPE_1000_".
    return kPipeFolder + QStringLiteral("/OSL_PIPE_%1_").arg(::getuid());
}

// The processes whose parent is pid (the office process under its launcher).
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool number = false;
        const qint64 child = e.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray st = stat.readAll();
        // The command name in parentheses may itself hold spaces or ')', so fields are counted
        // after the last ')': field 0 is the state, field 1 the parent pid.
        const int close = st.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = st.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid) children << child;
    }
    return children;
}

// The socket inodes a process holds open.
QSet<QByteArray> socketInodes(qint64 pid) {
    QSet<QByteArray> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target =
            QFile::encodeName(QFile::symLinkTarget(fds + QLatin1Char('/') + fd));
        // symLinkTarget makes "socket:[123]" a path below the folder.
        const int open = target.lastIndexOf("socket:[");
        if (open >= 0 && target.endsWith(']'))
            inodes.insert(target.mid(open + 8, target.size() - open - 9));
    }
    return inodes;
}

}  // namespace

bool processAlive(qint64 pid) {
    if (pid <= 0) return false;
    // Signal 0 only checks the pid; a refusal, as for another user's process, also counts as not
    // running.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        // 'Z' is the state of a child that has ended but has not been reaped.
        if (close > 0 && close + 2 < s.size() && s.at(close + 2) == 'Z') return false;
    }
    return true;
}

QStringList listeningPipes(qint64 pid) {
    if (pid <= 0) return {};
    QSet<QByteArray> inodes = socketInodes(pid);
    for (qint64 child : childrenOf(pid)) inodes.unite(socketInodes(child));
    if (inodes.isEmpty()) return {};
    const QRegularExpression officePipe(QStringLiteral("^") +
                                        QRegularExpression::escape(pipePrefix()) +
                                        QStringLiteral("[A-Za-z0-9_]+$"));
    QStringList pipes;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    // "Num RefCount Protocol Flags Type St Inode Path", one socket a line
    // (a file of /proc has no size: read to its end).
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Field 6 is the inode and field 7 the path; sockets without a path have only seven fields
        // and are skipped.
        if (f.size() < 8 || !inodes.contains(f.at(6))) continue;
        const QString path = QFile::decodeName(f.at(7));
        if (officePipe.match(path).hasMatch() && !pipes.contains(path)) pipes << path;
    }
    return pipes;
}

void killServer(qint64 pid, const QString& pipe) {
    // Listed before the kill: once the processes are gone their fd links are gone too.
    QStringList pipes = listeningPipes(pid);
    for (qint64 child : childrenOf(pid)) ::kill(static_cast<pid_t>(child), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    static const QRegularExpression ownName(QStringLiteral("^yunjan_office_[0-9a-f]{32}$"));
    // Only a name of the form yunjan_office_ plus 32 hex digits becomes a path; any other given
    // name adds nothing.
    if (ownName.match(pipe).hasMatch()) pipes << pipePrefix() + pipe;
    for (const QString& path : pipes) QFile::remove(path);
}

}  // namespace platform::office
