// Imports a document as a second copy of the program would:
//
//     yunjan_officechild <document>
//
// Starts its own server and opens the document, writing "P <profile folder>"
// once the server is started and "O <bytes of RTF>" (or "F <reason>") for
// each import; then reads commands, one a line, from its input: "open"
// imports the document again, "quit" quits its server ("Q") and ends.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/OfficeServer.h"

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void importOnce(const QString& path) {
    const auto opened = platform::OfficeServer::open(path);
    if (opened)
        say(QStringLiteral("O %1").arg(opened.value().selectAllAndCopy().size()));
    else
        say(QStringLiteral("F ") + opened.error());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!platform::OfficeServer::connect()) return 3;
    say(QStringLiteral("P ") + platform::OfficeServer::profileFolder());
    importOnce(path);
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "open") {
            importOnce(path);
        } else if (command == "quit") {
            platform::OfficeServer::quit();
            say(QStringLiteral("Q"));
            return 0;
        }
    }
    platform::OfficeServer::quit();
    return 0;
}
