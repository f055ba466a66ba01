// yunjan-export [--password-file FILE] LIBRARY DIR: writes every workbook of
// the library into DIR as folders (workbook / category), one .rtf or .txt
// file per article and an index.html. Prints one line per workbook. A
// library guarded by a start-up password takes it from the first line of
// FILE or of standard input, never from the command line. Exit status 0 on
// success, 1 on failure (message on stderr), 2 on wrong usage.

#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/core/CommandLine.h"
#include "platform/core/TextCodec.h"
#include "store/Engine.h"
#include "store/Export.h"
#include "store/Keys.h"

namespace {

// Returns 1, so `return fail(...)` in main gives exit status 1 with the message on stderr.
int fail(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return 1;
}

// Keeps the bytes before the first '\n' and drops one trailing '\r', so "芝麻开门\r\nmore" gives
// "芝麻开门". A buffer without '\n' is taken whole.
QString firstLine(QByteArray bytes) {
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0) bytes.truncate(end);
    if (bytes.endsWith('\r')) bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// The password from standard input; on a terminal without echo.
QString passwordFromStdin() {
    // Prompting only on a terminal keeps piped runs silent. The prompt goes to stderr, so stdout
    // holds nothing but the workbook lines.
    const bool tty = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (tty) {
        std::fputs("文库的启动密码：", stderr);
        std::fflush(stderr);
        // Echo is turned off only when the current settings could be read. TCSAFLUSH also drops
        // any input typed before the prompt.
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    std::getline(std::cin, line);
    // The settings are restored, and the prompt line is ended by hand, because the user's Enter
    // was not echoed.
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // getline has already removed '\n'; firstLine still drops a '\r'. Empty standard input yields
    // an empty password, which then fails to open the library.
    return firstLine(QByteArray::fromStdString(line));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::ToolUsage usage;
    usage.tool = "yunjan-export";
    usage.synopsis = QStringLiteral("[选项] 文库 文件夹");
    usage.description = QStringLiteral(
        "把文库的全部文章导出到文件夹：每个工作簿和分类一个文件夹，每篇文章一个\n"
        ".rtf 或 .txt 文件，另有目录 index.html。每个工作簿输出一行。\n"
        "有启动密码的文库从标准输入（或 --password-file 指定的文件）的第一行读取密码。\n"
        "\n"
        "选项：\n"
        "  --password-file 文件   从文件的第一行读取启动密码");
    usage.minOperands = 2;
    usage.maxOperands = 2;

    // --password-file takes a value, which the shared parser does not know.
    QStringList words;
    QString passwordFile;
    bool options = true;
    // This loop removes only the password option before the shared parser runs. A "--" still goes
    // into words, so the shared parser sees the end of options as well.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (options && a == QLatin1String("--")) options = false;
        if (options && a == QLatin1String("--password-file")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--password-file 需要一个文件名\n");
                // A missing value is wrong usage, hence status 2 rather than 1.
                return 2;
            }
            passwordFile = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (options && a.startsWith(QLatin1String("--password-file="))) {
            // sizeof counts the terminating NUL: it is 17 for the 16 characters of
            // "--password-file=", hence the -1.
            passwordFile = a.mid(int(sizeof("--password-file=")) - 1);
            continue;
        }
        words << a;
    }
    const platform::ToolArguments args = platform::parseToolArguments(words, usage);
    // A non-negative exitCode means the parser has already finished the run, for help or wrong
    // usage, and that status is returned as is.
    if (args.exitCode >= 0) return args.exitCode;
    const QString library = args.operands.at(0);
    const QString dir = args.operands.at(1);

    // Every library is probed first with the fixed key; only a NeedsKey answer leads to a
    // password.
    QString key = store::fixedKey();
    switch (store::probeLibrary(library, key)) {
        case store::LibraryAccess::Missing:
            return fail(QStringLiteral("找不到文库 %1，或者无法读取。").arg(library));
        case store::LibraryAccess::Damaged:
            return fail(QStringLiteral("%1 已损坏，或者不是本程序的文库。").arg(library));
        case store::LibraryAccess::Opens:
        case store::LibraryAccess::EarlierFormat:
            break;
        case store::LibraryAccess::NeedsKey: {
            QString password;
            // A password file takes precedence, and standard input is then never read.
            if (!passwordFile.isEmpty()) {
                QFile f(passwordFile);
                if (!f.open(QIODevice::ReadOnly))
                    return fail(QStringLiteral("无法读取密码文件 %1。").arg(passwordFile));
                // At most 4096 bytes are read, of which only the first line counts.
                password = firstLine(f.read(4096));
            } else {
                password = passwordFromStdin();
            }
            key = store::keyForFile(library, password);
            // A second probe with the derived key must answer Opens; anything else, or an empty
            // key, is reported as a wrong password before anything is written.
            if (key.isEmpty() || store::probeLibrary(library, key) != store::LibraryAccess::Opens)
                return fail(QStringLiteral("密码不对，文库没有打开。"));
            break;
        }
    }

    store::Connection c;
    // The connection string gets the absolute path of the library, whatever directory the tool is
    // run from.
    c.setConnectionString(store::makeConnectionString(QFileInfo(library).absoluteFilePath(), key));
    try {
        c.open();
    } catch (const store::StoreError& e) {
        return fail(QStringLiteral("无法打开文库 %1：%2").arg(library, e.message()));
    }
    store::ExportOptions exportOptions;
    exportOptions.encodeText = [](const QString& text) { return platform::encodeTextFile(text); };
    const auto exported =
        store::exportLibrary(c, dir, exportOptions, {}, [](const store::ExportedWorkbook& book) {
            std::printf("%s: %d 篇文章，%d 个分类\n", book.name.toUtf8().constData(), book.articles,
                        book.categories);
            // Each line is flushed as its workbook finishes, so a reader of the pipe sees progress
            // before the tool exits.
            std::fflush(stdout);
        });
    // Export errors go to stderr with exit status 1, like every other failure after parsing.
    if (!exported) return fail(exported.error());
    return 0;
}
