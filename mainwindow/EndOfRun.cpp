#include "mainwindow/EndOfRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>

#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/TerminationSignals.h"
#include "session/StoreCall.h"
#include "store/Drafts.h"

namespace endofrun {

QString recoveryFilePath(const Host& host) {
    return QFileInfo(host.connection->databasePath())
        .absoluteDir()
        .filePath(QStringLiteral("recovery.rtf"));
}

bool writeRecovery(const Host& host) {
    return host.editor && host.writeDraft && host.writeDraft();
}

void endSession(const Host& host) {
    static bool ending = false;
    if (ending) return;
    ending = true;
    const bool unsaved = host.editor && host.editorUnsaved && host.editorUnsaved();
    if (unsaved && !writeRecovery(host)) {
        // The text could not be kept: ending now would throw it away. The
        // program stays open so that the user can still save it.
        ending = false;
        platform::prompt().messageBox(
            host.editor,
            QStringLiteral("编辑器中有未保存的文章，但无法把它保存到文库中（磁盘可能已满），"
                           "程序没有退出。请先保存这篇文章或把它另存为文件，再退出程序。"),
            QStringLiteral("警告"), platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    // Its text is safe in the library: it closes without asking.
    if (host.editor && host.closeEditor) host.closeEditor();
    // As "退出(&X)": writes the settings file and ends the application.
    if (host.closeMain) host.closeMain();
    ending = false;
}

namespace {

// The position of a workbook table, -1 when no workbook shows it.
int workbookPosition(const Host& host, const QString& table) {
    for (int p = 0; p < host.workbookTables.size(); ++p)
        if (host.workbookTables[p].compare(table, Qt::CaseInsensitive) == 0) return p;
    return -1;
}

QString draftQuestion(const Host& host, const store::Draft& d) {
    const QString title = d.title.trimmed().isEmpty() ? QStringLiteral("（无题目）")
                                                      : QStringLiteral("“%1”").arg(d.title);
    const QString when = d.savedAt.toLocalTime().toString(QStringLiteral("yyyy年M月d日 HH:mm:ss"));
    const int position = workbookPosition(host, d.table);
    const QString book =
        position >= 0 ? QStringLiteral("在工作簿【%1】中").arg(host.workbookNames.value(position))
                      : QString();
    const QString what = d.mode == store::Draft::Mode::Modify ? QStringLiteral("修改的文章")
                                                              : QStringLiteral("新写的文章");
    return QStringLiteral(
               "上次%1%2%3还没有保存，草稿自动保存于 %4。\n\n"
               "是否打开它继续编辑？选“否”将把草稿移到回收站。")
        .arg(book, what, title, when);
}

// An earlier version's text: a plain file beside the library, or the table
// it kept at the end of a session. What cannot be taken over stays where it
// is for the next start.
void adoptEarlierText(const Host& host) {
    store::Connection& conn = *host.connection;
    const QString path = recoveryFilePath(host);
    (void)session::storeCall([&] {
        QFile plain(path);
        if (plain.open(QIODevice::ReadOnly)) {
            const QByteArray rtf = plain.readAll();
            plain.close();
            store::adoptRecoveryText(conn, rtf);
            QFile::remove(path);
        }
    });
    (void)session::storeCall([&] { store::adoptRecoveryText(conn); });
}

}  // namespace

void offerRecovery(const Host& host) {
    if (!host.editor || !host.resumeDraft) return;
    store::Connection& conn = *host.connection;
    adoptEarlierText(host);
    const base::Result<std::optional<store::Draft>> draft =
        session::storeCall([&] { return store::loadDraft(conn); });
    if (!draft || !draft.value()) return;
    const store::Draft& d = *draft.value();
    const platform::Answer a =
        platform::prompt().messageBox(host.window, draftQuestion(host, d), QStringLiteral("确认"),
                                      platform::Buttons::YesNo, platform::Icon::Question);
    if (a != platform::Answer::Yes) {
        const base::Result<void> moved = session::storeCall([&] { store::moveDraftToBin(conn); });
        if (!moved)
            platform::reportError(host.window,
                                  QStringLiteral("草稿未能移到回收站，下次启动时将再次询问。"),
                                  session::causeOf(moved));
        return;
    }
    if (d.mode == store::Draft::Mode::Modify && host.showArticle &&
        host.showArticle(d.table, d.articleId)) {
        host.resumeDraft(d, true);
        return;
    }
    // A new article, or one whose article is gone: it is added, into the
    // workbook it was written for.
    const int position = workbookPosition(host, d.table);
    if (position >= 0 && host.openWorkbook) host.openWorkbook(position);
    host.resumeDraft(d, false);
}

Guard::Guard(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    auto* signals_ = new platform::TerminationSignals(this);
    connect(signals_, &platform::TerminationSignals::terminationRequested, this,
            [this] { endSession(host_); });
    // The program ends from its menu while the editor is open without
    // blocking (an import): nobody is asked, the draft keeps its text.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { writeRecovery(host_); });
#ifndef QT_NO_SESSIONMANAGER
    // The desktop ends the session: keep everything now, leave right after.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) {
        m.setRestartHint(QSessionManager::RestartNever);
        QMetaObject::invokeMethod(
            this, [this] { endSession(host_); }, Qt::QueuedConnection);
        writeRecovery(host_);
        if (host_.saveSettings) host_.saveSettings();
    });
#endif
}

}  // namespace endofrun
