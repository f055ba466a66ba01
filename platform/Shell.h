#pragma once
// Opening links and documents with the desktop's programs, and starting the
// program's own sibling programs.
//
// Content from elsewhere never starts a program: a link in an article opens
// only web and mail addresses, or a local document after the user agreed;
// programs, scripts and launchers are refused. Nothing is looked up on PATH:
// the program's own files are taken from the folder of its executable.
//
// Tests install a hook that records what would be opened instead.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace platform {

enum class ShellKind {
    Url,       // a web or mail address (http, https, ftp, mailto)
    Document,  // a local file, by absolute path, opened with its desktop program
    Program,   // a program, by absolute path, started detached with args
};

struct ShellRequest {
    QString target;    // the URL or the absolute path
    QStringList args;  // arguments for a program
    QString workDir;   // a program's working folder; empty: the current one
    ShellKind kind = ShellKind::Url;
};

// Carries out one request: no waiting, no PATH lookup. A URL of another
// scheme, a relative path, a document that is a program or script and a
// program that is not an executable file are refused. Returns false when
// nothing was opened (also when the desktop has no program for it).
bool shellOpen(const ShellRequest& req);

// Replaces the real shell (tests); an empty function restores it.
void setShellHook(std::function<bool(const ShellRequest&)> hook);

// What a link in an article points to.
enum class LinkKind {
    Web,          // http, https, ftp, mailto; a bare "www." address as http
    Document,     // an existing local file that is no program
    Runnable,     // a local program, script or launcher: never opened
    Missing,      // a local path that does not exist or is no regular file
    Unsupported,  // any other scheme, a relative name, a remote file
};

struct LinkTarget {
    LinkKind kind = LinkKind::Unsupported;
    QString target;  // the URL to open, or the local file's absolute path
};

LinkTarget classifyLink(const QString& link);

// Whether a local file would start something when handed to the desktop:
// any execute bit, a launcher or script by name, or content that starts like
// a script ("#!"), a program (ELF, "MZ") or a desktop entry. Reads at most a
// few hundred bytes.
bool isRunnableFile(const QString& path);

// A link the user clicked in an article: a web or mail address opens with
// the desktop's handler; a local document after a question that shows its
// full path; anything else is refused with a message. A link that nothing
// can open is reported.
void openLink(QWidget* owner, const QString& link);

// An address the program itself supplies (home page, mail to the author);
// reported when nothing can open it.
void openAddress(QWidget* owner, const QString& url);

// The folder of the program's executable, where its own files lie.
QString programFolder();

// Opens a document (program = false) or starts a program with args
// (program = true) that lies in the program's own folder; what is missing
// or cannot be opened is reported. Returns whether it was opened.
bool openProgramFile(QWidget* owner, const QString& name, const QStringList& args, bool program);

}  // namespace platform
