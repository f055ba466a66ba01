/*
 * Opens web and mail addresses, local documents and programs through Qt's desktop services and
 * QProcess, after checks that keep link content from starting anything. classifyLink turns link
 * text into a kind and a target. openLink asks the user or warns according to that kind and hands
 * allowed targets to shellOpen, which checks each request again before acting. isRunnableFile
 * combines the suffix of the name and of its resolved target, any execute bit, and the first 512
 * bytes of the file. When a hook is set, shellOpen hands it every request instead of acting, and
 * all messages go through prompt().
 */
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#include "platform/Prompt.h"

namespace platform {
namespace {

std::function<bool(const ShellRequest&)>& hook() {
    // A function-local static; while it is empty, shellOpen acts for real.
    static std::function<bool(const ShellRequest&)> h;
    return h;
}

bool isWebScheme(const QString& scheme) {
    // Expects a lowercase scheme; the callers lower it first.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto");
}

// A URL the desktop may open: one of the web and mail schemes, with a host
// (web) or an address (mail).
bool isOpenableUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (!isWebScheme(scheme)) return false;
    // A mail link needs an address in its path and a web link needs a host, so "http:page" is
    // refused.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return !url.host().isEmpty();
}

// Names a desktop runs or installs rather than shows.
bool hasLauncherSuffix(const QString& fileName) {
    static const QStringList kSuffixes{
        QStringLiteral("desktop"),  QStringLiteral("sh"),      QStringLiteral("bash"),
        QStringLiteral("zsh"),      QStringLiteral("csh"),     QStringLiteral("ksh"),
        QStringLiteral("fish"),     QStringLiteral("command"), QStringLiteral("py"),
        QStringLiteral("pyw"),      QStringLiteral("pl"),      QStringLiteral("rb"),
        QStringLiteral("php"),      QStringLiteral("lua"),     QStringLiteral("tcl"),
        QStringLiteral("jar"),      QStringLiteral("exe"),     QStringLiteral("com"),
        QStringLiteral("bat"),      QStringLiteral("cmd"),     QStringLiteral("msi"),
        QStringLiteral("ps1"),      QStringLiteral("vbs"),     QStringLiteral("wsf"),
        QStringLiteral("appimage"), QStringLiteral("run"),     QStringLiteral("bin"),
        QStringLiteral("deb"),      QStringLiteral("rpm"),     QStringLiteral("flatpakref"),
        QStringLiteral("flatpak"),  QStringLiteral("snap"),    QStringLiteral("service"),
        QStringLiteral("so"),       QStringLiteral("ko"),      QStringLiteral("apk"),
    };
    // The suffix is the text after the last dot, lowered: "Run.SH" matches "sh", while a name with
    // no dot gives an empty suffix, which never matches.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return !suffix.isEmpty() && kSuffixes.contains(suffix);
}

bool hasRunnableContent(const QString& path) {
    QFile f(path);
    // A file that cannot be read is not counted as runnable here.
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(512);
    if (head.startsWith("#!") ||
        head.startsWith("\x7f"
                        "ELF") ||
        head.startsWith("MZ"))
        return true;
    // The desktop-entry header counts wherever it appears in the head, not only at its start.
    if (head.contains("[Desktop Entry]")) return true;
    static const char* const kRunnableTypes[] = {
        "application/x-executable",
        "application/x-sharedlib",
        "application/x-shellscript",
        "application/x-desktop",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/x-msi",
        "application/java-archive",
        "application/x-java-archive",
        "text/x-python",
        "text/x-python3",
        "application/x-perl",
        "application/x-ruby",
        "application/x-php",
        "application/x-executable-script",
        "application/vnd.appimage",
        "application/x-iso9660-appimage",
        "application/vnd.debian.binary-package",
        "application/x-rpm",
        "application/vnd.flatpak.ref",
    };
    // The empty file name makes detection go by content alone; inherits() also matches types
    // derived from a listed one.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(QString(), head);
    for (const char* t : kRunnableTypes)
        if (type.inherits(QLatin1String(t))) return true;
    return false;
}

QString shown(const QString& text) {
    // A link from an article may be anything: long ones are cut for the box.
    constexpr int kMax = 1000;
    // A 1500-character link shows its first 1000 characters followed by "…".
    return text.size() > kMax ? text.left(kMax) + QStringLiteral("…") : text;
}

void warn(QWidget* owner, const QString& text) {
    prompt().messageBox(owner, text, QStringLiteral("提示"), Buttons::Ok, Icon::Warning);
}

void reportNoHandler(QWidget* owner, const QString& target) {
    warn(owner, QStringLiteral("系统中没有能打开它的程序：\n%1\n\n"
                               "请安装 xdg-utils，并在桌面的设置中选定默认的浏览器和邮件程序。")
                    .arg(shown(target)));
}

}  // namespace

void setShellHook(std::function<bool(const ShellRequest&)> h) {
    hook() = std::move(h);
}

bool shellOpen(const ShellRequest& req) {
    // An installed hook bypasses every check below.
    if (hook()) return hook()(req);
    switch (req.kind) {
        case ShellKind::Url: {
            const QUrl url(req.target);
            if (!isOpenableUrl(url)) return false;
            return QDesktopServices::openUrl(url);
        }
        case ShellKind::Document: {
            const QFileInfo fi(req.target);
            // Only an absolute path to a regular file that would start nothing is handed over, as
            // a file URL.
            if (!fi.isAbsolute() || !fi.isFile() || isRunnableFile(req.target)) return false;
            return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
        }
        case ShellKind::Program: {
            const QFileInfo fi(req.target);
            if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable()) return false;
            // startDetached does not wait; with no working folder given, the process's current
            // folder is used.
            const QString dir = req.workDir.isEmpty() ? QDir::currentPath() : req.workDir;
            return QProcess::startDetached(fi.absoluteFilePath(), req.args, dir);
        }
    }
    // Reached only for a kind outside the listed enumerators.
    return false;
}

bool isRunnableFile(const QString& path) {
    const QFileInfo fi(path);
    if (hasLauncherSuffix(fi.fileName())) return true;
    // A symlink with a harmless name may point to "x.sh", so the name of its resolved target is
    // checked too.
    const QFileInfo real(fi.canonicalFilePath());
    if (real.exists() && hasLauncherSuffix(real.fileName())) return true;
    const QFileDevice::Permissions exe = QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                         QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // An execute bit for any class of user is enough.
    if (fi.exists() && (QFile::permissions(path) & exe)) return true;
    // A path that does not exist, or is not a file, ends here as not runnable.
    return fi.isFile() && hasRunnableContent(path);
}

LinkTarget classifyLink(const QString& link) {
    const QString s = link.trimmed();
    if (s.isEmpty()) return {LinkKind::Unsupported, s};
    if (s.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        const QUrl url(QStringLiteral("http://") + s, QUrl::StrictMode);
        if (isOpenableUrl(url)) return {LinkKind::Web, url.toString()};
        return {LinkKind::Unsupported, s};
    }
    QString local;
    if (s.startsWith('/')) {
        local = s;
    } else {
        // A relative name such as "notes.txt" has no scheme and ends as Unsupported below.
        QUrl url(s);
        const QString scheme = url.scheme().toLower();
        if (isWebScheme(scheme))
            return {isOpenableUrl(url) ? LinkKind::Web : LinkKind::Unsupported, url.toString()};
        if (scheme != QLatin1String("file") || !url.isValid()) return {LinkKind::Unsupported, s};
        const QString host = url.host();
        // A file URL may name only the local machine, by omitting the host or by "localhost" in
        // any case.
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return {LinkKind::Unsupported, s};  // a file on another machine
        // The host is cleared so that toLocalFile yields a plain local path.
        url.setHost(QString());
        local = url.toLocalFile();
        if (!QFileInfo(local).isAbsolute()) return {LinkKind::Unsupported, s};
    }
    // Collapses "." and "..": "/tmp/a/../b" becomes "/tmp/b".
    local = QDir::cleanPath(local);
    const QFileInfo fi(local);
    // The canonical path is empty for a missing file; Missing reports the cleaned path, while the
    // other kinds report the resolved real path, so the question names the actual file.
    const QString real = fi.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile()) return {LinkKind::Missing, local};
    if (isRunnableFile(local)) return {LinkKind::Runnable, real};
    return {LinkKind::Document, real};
}

void openLink(QWidget* owner, const QString& link) {
    const LinkTarget t = classifyLink(link);
    switch (t.kind) {
        case LinkKind::Web:
            if (!shellOpen({t.target, {}, {}, ShellKind::Url})) reportNoHandler(owner, t.target);
            return;
        case LinkKind::Document: {
            // The full path is shown uncut so the user sees exactly which file opens; any answer
            // but Yes, including closing the box, stops here.
            const Answer a = prompt().messageBox(
                owner,
                QStringLiteral("这个链接指向本机的文件：\n%1\n\n要用系统中为它设定的程序打开吗？")
                    .arg(t.target),
                QStringLiteral("确认"), Buttons::YesNo, Icon::Question);
            if (a != Answer::Yes) return;
            if (!shellOpen({t.target, {}, {}, ShellKind::Document}))
                reportNoHandler(owner, t.target);
            return;
        }
        case LinkKind::Runnable:
            // Runnable targets are never passed to shellOpen, only reported.
            warn(owner, QStringLiteral("这个链接指向程序、脚本或启动器，为了安全不予打开：\n%1")
                            .arg(shown(t.target)));
            return;
        case LinkKind::Missing:
            warn(owner, QStringLiteral("找不到链接指向的文件：\n%1").arg(shown(t.target)));
            return;
        case LinkKind::Unsupported:
            // Shows the trimmed link as written, because an unsupported target may be only part of
            // it.
            warn(owner, QStringLiteral("不能打开这个链接：\n%1\n\n"
                                       "只能打开网页（http、https、ftp）、邮件（mailto）"
                                       "链接和本机的文档。")
                            .arg(shown(link.trimmed())));
            return;
    }
}

void openAddress(QWidget* owner, const QString& url) {
    // No classification here; shellOpen still refuses any scheme other than the web and mail ones.
    if (!shellOpen({url, {}, {}, ShellKind::Url})) reportNoHandler(owner, url);
}

QString programFolder() {
    return QCoreApplication::applicationDirPath();
}

bool openProgramFile(QWidget* owner, const QString& name, const QStringList& args, bool program) {
    // The name is resolved against the executable's folder; an absolute name is kept unchanged.
    const QString path = QDir(programFolder()).absoluteFilePath(name);
    ShellRequest req{path, args, QString(), program ? ShellKind::Program : ShellKind::Document};
    if (shellOpen(req)) return true;
    // A missing file is reported first; an existing one that failed is reported as a program that
    // did not start, or as a document with no handler, which also covers a document refused as
    // runnable.
    if (!QFileInfo::exists(path))
        warn(owner, QStringLiteral("找不到文件：\n%1").arg(path));
    else if (program)
        warn(owner, QStringLiteral("无法启动程序：\n%1").arg(path));
    else
        reportNoHandler(owner, path);
    return false;
}

}  // namespace platform
