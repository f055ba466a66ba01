// A damaged library at start: the full check, the offer of its newest good
// copy, the list of copies and the restore.

#include "mainwindow/DamagedStartup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <future>

#include "mainwindow/BackupList.h"
#include "mainwindow/BackupPassword.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/StoreCall.h"
#include "store/DamagedLibrary.h"
#include "store/Keys.h"

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// Shown at the first damage message only when the caller has not already shown its own.
const char* const kConnectFailed = "数据库连接失败，请重新下载安装该软件！";

// Turns a path into one relative to the current directory, with native separators. For example,
// with the current directory C:\app, C:\app\data\lib.db is shown as data\lib.db.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(
        QDir::current().relativeFilePath(QFileInfo(path).absoluteFilePath()));
}

QString whenText(const store::BackupInfo& c) {
    return c.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// For example, 1572864 bytes gives "1.5 MB", 2048 gives "2 KB", and 500 gives "1 KB" because the
// whole-KB result is raised to at least 1.
QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(qMax<qint64>(1, bytes / 1024)) + QStringLiteral(" KB");
}

// "主工作簿：30 条，工作簿1：1 条，…" (workbooks the copy lacks left out).
QString countsText(const store::BackupInfo& c, const QStringList& names) {
    // A copy that cannot be read with the library's key has no counts, so the password note is
    // shown instead. Below that, a negative count marks a workbook the copy lacks.
    if (!c.readable) return QStringLiteral("（该备份设有另外的启动密码，恢复时需要输入该密码）");
    QStringList parts;
    for (int p = 0; p < 4; ++p)
        if (c.counts[size_t(p)] >= 0)
            parts << QStringLiteral("%1：%2 条").arg(names.value(p)).arg(c.counts[size_t(p)]);
    return parts.join(QStringLiteral("，"));
}

// Runs work on a thread of its own while the windows keep painting; a busy
// dialog shows when it takes longer than a moment.
template <class Work>
auto whileBusy(QWidget* owner, const QString& label, Work work) {
    // A zero-to-zero range gives a busy indicator with no cancel button. It starts hidden, and the
    // timer belongs to the dialog, so it never fires after the dialog is gone. The loop polls
    // every 30 ms and excludes user input, so windows repaint but clicks and keys wait. get()
    // returns the result or rethrows what the work threw.
    QProgressDialog busy(label, QString(), 0, 0, owner);
    busy.setWindowTitle(QString::fromUtf8(platform::kAppTitle));
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setCancelButton(nullptr);
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    busy.hide();
    QTimer::singleShot(400, &busy, [&busy] { busy.show(); });
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    busy.hide();
    return done.get();
}

// The key of a copy written under another start-up password, from the
// password the user types; empty when the user cancels.
QString askCopyKey(QWidget* owner, const store::BackupInfo& c, QString* typed) {
    // A typed password is accepted once probing the copy with its derived key no longer reports
    // NeedsKey.
    return backupui::askCopyPassword(
        owner, c.path,
        [&](const QString& k) {
            return store::probeLibrary(c.path, k) != store::LibraryAccess::NeedsKey;
        },
        typed);
}

// Whether the user takes the newest good copy.
bool takeNewest(QWidget* owner, const QString& dbPath, const store::BackupInfo& newest,
                const QStringList& names, qsizetype copies) {
    QString text = QStringLiteral(
                       "数据库文件 %1 已损坏，不能使用。\n\n"
                       "可以用最新的完好备份恢复：\n"
                       "    备份时间：%2\n"
                       "    %3\n\n"
                       "恢复时，损坏的数据库文件会改名保留在原文件夹中，不会删除。\n\n"
                       "用这个备份恢复数据库吗？")
                       .arg(shown(dbPath), whenText(newest), countsText(newest, names));
    // With a single copy, "No" ends the program; with more, it leads to the list of copies.
    text +=
        copies > 1
            ? QStringLiteral("\n\n选“否”可以从全部 %1 个备份中另选一个，或者退出程序。").arg(copies)
            : QStringLiteral("\n\n选“否”将退出程序，文件保持原样。");
    return platform::prompt().messageBox(owner, text, QStringLiteral("确认"), Buttons::YesNo,
                                         Icon::Question) == Answer::Yes;
}

void tellNoCopy(QWidget* owner, const QString& dbPath) {
    platform::prompt().messageBox(
        owner,
        QStringLiteral("数据库文件 %1 已损坏，备份文件夹 %2 中也没有可以用来恢复的备份。\n\n"
                       "损坏的文件保持原样。程序将退出。")
            .arg(shown(dbPath), shown(store::backupFolderOfLibrary(dbPath))),
        QStringLiteral("提示"), Buttons::Ok, Icon::Warning);
}

}  // namespace

// Each pass reads the backup folder again, so a copy renamed aside after failing its check drops
// out of the next offer. A pass either offers the newest copy or shows the list, gets a key,
// restores on a worker thread, and then either returns or loops.
DamagedStart settleDamagedLibrary(QWidget* owner, const QString& dbPath, UnlockedLibrary& lib,
                                  const QStringList& workbookNames, bool messageShown,
                                  const std::function<void()>& hideSplash) {
    // Copied so that the worker-thread lambda captures a value and not a reference into lib.
    const QString key = lib.key;
    const bool damaged = whileBusy(owner, QStringLiteral("正在检查数据库，请稍候……"),
                                   [dbPath, key] { return store::libraryDamaged(dbPath, key); });
    if (!damaged) return DamagedStart::NotDamaged;
    if (hideSplash) hideSplash();
    if (!messageShown)
        platform::prompt().messageBox(owner, QString::fromUtf8(kConnectFailed),
                                      QStringLiteral("提示"), Buttons::Ok, Icon::Error);

    const QString folder = store::backupFolderOfLibrary(dbPath);
    bool offerNewest = true;
    for (;;) {
        const QList<store::BackupInfo> copies = store::restorableBackups(folder, key);
        if (copies.isEmpty()) {
            tellNoCopy(owner, dbPath);
            return DamagedStart::Ended;
        }
        int row = -1;
        if (offerNewest) {
            // copies[0] is the one offered as the newest. Declining it with more than one copy
            // leaves row at -1, which opens the list.
            if (takeNewest(owner, dbPath, copies[0], workbookNames, copies.size()))
                row = 0;
            else if (copies.size() == 1)
                return DamagedStart::Ended;
        }
        if (row < 0) {
            TDamagedBackupForm list(copies, workbookNames, owner);
            if (list.exec() != QDialog::Accepted) return DamagedStart::Ended;
            row = list.chosen();
        }
        const store::BackupInfo& c = copies[row];
        QString copyKey = c.key;
        QString typed;
        if (!c.readable) {
            copyKey = askCopyKey(owner, c, &typed);
            // Cancelling the password goes back to the newest-copy offer, or to the list when
            // offerNewest was cleared by a damaged copy.
            if (copyKey.isEmpty()) continue;  // the offer again
        }

        struct Outcome {
            QString aside;
            bool damagedCopy = false;
            QString failure;
        };
        // The error handler marks a BackupDamagedError as a damaged copy and turns each error into
        // its user text. Only non-damaged failures keep that text as the failure, and only a
        // success sets aside.
        const Outcome r = whileBusy(
            owner, QStringLiteral("正在恢复数据库，请稍候……"), [dbPath, path = c.path, copyKey] {
                Outcome o;
                const base::Result<QString> aside = session::storeCall(
                    [&] { return store::restoreOverDamaged(dbPath, path, copyKey); },
                    [&](const store::StoreError& e) {
                        o.damagedCopy =
                            dynamic_cast<const store::BackupDamagedError*>(&e) != nullptr;
                        return store::userText(e.code());
                    });
                if (aside) {
                    o.aside = aside.value();
                } else if (o.damagedCopy) {
                    platform::logCause(QStringLiteral("the copy fails its check"),
                                       session::causeOf(aside));
                } else {
                    platform::logCause(QStringLiteral("the copy cannot be restored"),
                                       session::causeOf(aside));
                    o.failure = aside.error();
                }
                return o;
            });
        if (r.damagedCopy) {
            platform::prompt().messageBox(
                owner,
                QStringLiteral("%1 的备份未通过完整性检查，不能用来恢复，已改名保留在备份文件夹中。"
                               "\n\n请另选一个备份。")
                    .arg(whenText(c)),
                QStringLiteral("提示"), Buttons::Ok, Icon::Error);
            offerNewest = false;  // the list again
            continue;
        }
        if (!r.failure.isEmpty()) {
            platform::prompt().messageBox(
                owner,
                QStringLiteral("数据库未能恢复：%1\n\n损坏的数据库文件保持原样。").arg(r.failure),
                QStringLiteral("提示"), Buttons::Ok, Icon::Error);
            offerNewest = true;
            continue;
        }

        // The restored library's key replaces lib's key. A typed password becomes the login; a
        // copy under the fixed key has no password; otherwise the password is left as it was.
        lib.key = copyKey;
        if (!typed.isEmpty()) {
            lib.password = typed;
            lib.loggedIn = true;
        } else if (copyKey == store::fixedKey()) {
            lib.password.clear();
        }
        lib.damaged = false;
        platform::prompt().information(
            owner, QStringLiteral("数据库已用 %1 的备份恢复。\n\n损坏的数据库文件已改名保留为 %2。")
                       .arg(whenText(c), shown(r.aside)));
        return DamagedStart::Restored;
    }
}

// One row per copy in the given order, each with its size text, and "需要密码" for copies that need a
// password. Restore is enabled only when there are copies, and the first row starts selected.
TDamagedBackupForm::TDamagedBackupForm(const QList<store::BackupInfo>& copies,
                                       const QStringList& workbookNames, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DamagedBackupForm"));
    setWindowTitle(QStringLiteral("选择要恢复的备份"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("数据库文件已损坏。请选择用来恢复的备份，损坏的文件会改名保留；"
                                  "选“退出程序”则文件保持原样。")));
    List = backupui::makeCopiesTable(workbookNames, this);
    List->setRowCount(int(copies.size()));
    for (int r = 0; r < int(copies.size()); ++r)
        backupui::setCopyRow(List, r, copies[r], QStringLiteral("需要密码"),
                             sizeText(copies[r].sizeBytes));
    layout->addWidget(List);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnRestore = new QPushButton(QStringLiteral("恢复(&R)"));
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnRestore->setDefault(true);
    BtnEnd = new QPushButton(QStringLiteral("退出程序(&X)"));
    BtnEnd->setObjectName(QStringLiteral("BtnEnd"));
    buttons->addWidget(BtnRestore);
    buttons->addWidget(BtnEnd);
    layout->addLayout(buttons);
    // Restore accepts only with a row chosen; a double-click on a cell accepts at once.
    connect(BtnRestore, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0) accept();
    });
    connect(BtnEnd, &QPushButton::clicked, this, &QDialog::reject);
    connect(List, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    if (!copies.isEmpty()) List->selectRow(0);
    BtnRestore->setEnabled(!copies.isEmpty());
    resize(640, 360);
}

// Returns -1 when no row is current.
int TDamagedBackupForm::chosen() const {
    return List->currentRow();
}
