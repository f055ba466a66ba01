#pragma once
// Link targets an article may carry, and what a click on each may open: web
// and mail addresses through the desktop, a local document after a question,
// nothing else. Header only.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "platform/Shell.h"
#include "tests/support/ScriptedPrompt.h"

namespace testsupport {

// Files links point to, in a private temporary folder. Every runnable one
// leaves a marker file when it runs, so a test sees whether anything ran.
struct LinkFiles {
    QTemporaryDir dir;
    QString marker, document, script, bareScript, program, launcher, disguised, folder;

    LinkFiles() {
        const QString d = dir.path();
        marker = d + "/ran";
        const QByteArray run = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
        document = write("notes.txt", "plain notes\n");
        script = write("pwn.sh", run);
        bareScript = write("readme", run);
        program = write("tool", "touch '" + marker.toUtf8() + "'\n",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        launcher = write("app.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=touch '" +
                                            marker.toUtf8() + "'\n");
        disguised = write("photo.png", QByteArray("\x7f"
                                                  "ELF\x02\x01\x01",
                                                  7) +
                                           QByteArray(64, 0));
        folder = d + "/folder";
        QDir().mkpath(folder);
    }
    QString write(const QString& name, const QByteArray& bytes,
                  QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner) {
        QFile f(dir.path() + '/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        f.setPermissions(perms);
        return f.fileName();
    }
    bool ran() const { return QFile::exists(marker); }
};

struct LinkCase {
    const char* what;
    QString link;
    // What the shell is asked to open ("" for nothing) and how.
    QString opened;
    platform::ShellKind kind = platform::ShellKind::Url;
    bool asks = false;  // a question showing the full path comes first
    QString warning;    // a part of the message shown instead ("" for none)
};

inline std::vector<LinkCase> linkCases(const LinkFiles& f) {
    using K = platform::ShellKind;
    const QString refused = QStringLiteral("不能打开这个链接");
    const QString runnable = QStringLiteral("程序、脚本或启动器");
    return {
        {"http", "http://example.com/page", "http://example.com/page", K::Url, false, ""},
        {"https", "https://example.com/a?b=1", "https://example.com/a?b=1", K::Url, false, ""},
        {"ftp", "ftp://ftp.example.com/f.txt", "ftp://ftp.example.com/f.txt", K::Url, false, ""},
        {"mailto", "mailto:someone@example.com", "mailto:someone@example.com", K::Url, false, ""},
        {"www", "www.example.com", "http://www.example.com", K::Url, false, ""},
        {"smb", "smb://server/share/x.doc", "", K::Url, false, refused},
        {"javascript", "javascript:alert(1)", "", K::Url, false, refused},
        {"remote file", "file://server/etc/hosts", "", K::Url, false, refused},
        {"bare word", "notes", "", K::Url, false, refused},
        {"windows path", "C:\\Windows\\notepad.exe", "", K::Url, false, refused},
        {"document url", "file://" + f.document, f.document, K::Document, true, ""},
        {"document path", f.document, f.document, K::Document, true, ""},
        {"script", f.script, "", K::Url, false, runnable},
        {"script url", "file://" + f.script, "", K::Url, false, runnable},
        {"script without suffix", f.bareScript, "", K::Url, false, runnable},
        {"executable", f.program, "", K::Url, false, runnable},
        {"desktop entry", f.launcher, "", K::Url, false, runnable},
        {"program named as picture", f.disguised, "", K::Url, false, runnable},
        {"missing file", f.dir.path() + "/gone.txt", "", K::Url, false,
         QStringLiteral("找不到链接指向的文件")},
        {"folder", f.folder, "", K::Url, false, QStringLiteral("找不到链接指向的文件")},
    };
}

// Records what the shell is asked to open while it lives.
struct ShellLog {
    explicit ShellLog(bool result = true) {
        platform::setShellHook([this, result](const platform::ShellRequest& r) {
            requests << r;
            return result;
        });
    }
    ~ShellLog() { platform::setShellHook({}); }
    QList<platform::ShellRequest> requests;
};

}  // namespace testsupport
