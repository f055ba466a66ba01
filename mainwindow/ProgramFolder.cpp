/*
 * Readies an installed program's folders at start: the settings and work folders are made private,
 * the work folder becomes current, then the installation database is created in it. The first
 * failure is returned and stops the rest, and a program that is not installed succeeds at once.
 */
#include "mainwindow/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include "base/PrivateFiles.h"
#include "store/InitDb.h"

base::Result<void> enterProgramFolder(const platform::ProgramPaths& paths) {
    if (!paths.installed) return {};
    const QString settingsDir = QFileInfo(paths.settingsFile).absolutePath();
    // The settings and the library are the user's alone: their folders 0700.
    if (auto made = base::makePrivateFolder(settingsDir); !made) return made;
    if (auto made = base::makePrivateFolder(paths.workDir); !made) return made;
    if (!QDir::setCurrent(paths.workDir))
        return base::failure(QStringLiteral("无法进入文件夹：") + paths.workDir);
    return store::createInstallationDatabase(paths.workDir);
}
