#include "mainwindow/SessionEnd.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QSessionManager>

#include "editor/Addunit.h"
#include "mainwindow/MainUnit.h"
#include "platform/Prompt.h"
#include "platform/TerminationSignals.h"
#include "richtext/RichEditCtrl.h"
#include "store/Recovery.h"

namespace sessionend {

QString recoveryFilePath(TMainForm* main) {
    return QFileInfo(main->db().connection().databasePath())
        .absoluteDir()
        .filePath(QStringLiteral("recovery.rtf"));
}

bool writeRecovery(TMainForm* main, TAddForm* editor) {
    if (!editor || !editor->isVisible() || !editor->Editor->modified()) return false;
    try {
        // Inside the library, encrypted like the articles.
        const QByteArray rtf = editor->Editor->saveToBytes(false);
        store::saveRecoveryText(main->db().connection(), rtf);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void endSession(TMainForm* main, TAddForm* editor) {
    static bool ending = false;
    if (ending) return;
    ending = true;
    const bool unsaved = editor && editor->isVisible() && editor->Editor->modified();
    if (unsaved && !writeRecovery(main, editor)) {
        // The text could not be kept: ending now would throw it away. The
        // program stays open so that the user can still save it.
        ending = false;
        platform::prompt().messageBox(
            editor,
            QStringLiteral("编辑器中有未保存的文章，但无法把它保存到文库中（磁盘可能已满），"
                           "程序没有退出。请先保存这篇文章或把它另存为文件，再退出程序。"),
            QStringLiteral("警告"), platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    if (editor) {
        // Its text is safe in the library: it closes without asking.
        editor->Editor->setModified(false);
        editor->hide();
    }
    // As "退出(&X)": writes the settings file and ends the application.
    main->close();
    if (main->endsApplication) QCoreApplication::exit(0);  // also leaves open dialogs
    ending = false;
}

void offerRecovery(TMainForm* main, TAddForm* editor) {
    store::Connection& conn = main->db().connection();
    // An earlier version kept the text in a plain file beside the library:
    // it moves into the library.
    const QString path = recoveryFilePath(main);
    try {
        QFile plain(path);
        if (plain.open(QIODevice::ReadOnly)) {
            const QByteArray rtf = plain.readAll();
            plain.close();
            if (!store::recoveryText(conn)) store::saveRecoveryText(conn, rtf);
            QFile::remove(path);
        }
    } catch (const std::exception&) {
    }
    std::optional<QByteArray> kept;
    try {
        kept = store::recoveryText(conn);
    } catch (const std::exception&) {
        return;
    }
    if (!kept) return;
    const platform::Answer a = platform::prompt().messageBox(
        main, QStringLiteral("上次程序结束时编辑器中有未保存的文章，是否打开它继续编辑？"),
        QStringLiteral("确认"), platform::Buttons::YesNo, platform::Icon::Question);
    if (a == platform::Answer::Yes && editor) {
        main->session().editorMode = session::EditorMode::Add;
        editor->showRecovered(*kept);
        // Not read (the error was shown): the text stays for the next start.
        if (!editor->isVisible() || editor->Editor->plainText().isEmpty()) return;
        // The text is new: no title yet, and it still has to be saved.
        editor->EdtTheme->clear();
        editor->Editor->setModified(true);
        editor->updateModifiedIndicator();
    }
    try {
        store::clearRecoveryText(conn);
    } catch (const std::exception&) {
    }
}

Guard::Guard(TMainForm* main, TAddForm* editor, QObject* parent)
    : QObject(parent), main_(main), editor_(editor) {
    auto* signals_ = new platform::TerminationSignals(this);
    connect(signals_, &platform::TerminationSignals::terminationRequested, this,
            [this] { endSession(main_, editor_); });
#ifndef QT_NO_SESSIONMANAGER
    // The desktop ends the session: keep everything now, leave right after.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) {
        m.setRestartHint(QSessionManager::RestartNever);
        QMetaObject::invokeMethod(
            this, [this] { endSession(main_, editor_); }, Qt::QueuedConnection);
        writeRecovery(main_, editor_);
        main_->FormClose();
    });
#endif
}

}  // namespace sessionend
