// Copies of the library: progress dialog, the copy before a destructive
// command, the day's copy and the restore dialog.

#include "mainwindow/BackupUnit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "mainwindow/BackupList.h"
#include "mainwindow/BackupPassword.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/core/ProfileFile.h"
#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/Backup.h"
#include "store/Keys.h"

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// Reads the start-up password back out of the open connection's string; listings and restores
// compare copy keys with it.
QString passwordOf(const backupui::Host& host) {
    return store::ConnectionInfo::parse(host.store->connection().connectionString()).password;
}

// Derived from the open connection, so writing, listing and restoring all use the same folder.
QString folderOf(const backupui::Host& host) {
    return store::backupFolderOf(host.store->connection());
}

// A progress dialog that shows after half a second and keeps the windows
// painting while the copy runs (input stays blocked: the copy is not
// re-entered).
class Progress {
  public:
    // The range 0 to 100 holds only until the callback sets the real total. There is no cancel
    // button and no auto close or reset, so the dialog stays up until this object is destroyed.
    Progress(QWidget* parent, const QString& label) : dlg_(label, QString(), 0, 100, parent) {
        dlg_.setWindowTitle(QString::fromUtf8(platform::kAppTitle));
        dlg_.setWindowModality(Qt::WindowModal);
        dlg_.setCancelButton(nullptr);
        dlg_.setMinimumDuration(500);
        dlg_.setAutoClose(false);
        dlg_.setAutoReset(false);
        dlg_.setValue(0);
    }
    store::BackupProgress callback() {
        // Captures this, so the callback must not outlive the Progress. A total of 0 or less only
        // pumps events. done is capped, so 120 of 100 shows 100. User input is excluded so no
        // other command starts mid-copy.
        return [this](int done, int total) {
            if (total > 0) {
                dlg_.setMaximum(total);
                dlg_.setValue(qMin(done, total));
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }

  private:
    QProgressDialog dlg_;
};

// From 1048576 bytes up this gives megabytes with one decimal; below that, whole kilobytes rounded
// down. For example, 1572864 gives "1.5 MB" and 1500 gives "1 KB".
QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(bytes / 1024) + QStringLiteral(" KB");
}

// How writing a copy ended.
struct CopyOutcome {
    // Damaged means the copy was written but failed its check and was set aside; Failed covers any
    // other store error.
    enum Kind { Written, Damaged, Failed } kind = Written;
    QString text;  // why it failed, ready to show
};

CopyOutcome writeCopy(const backupui::Host& host, QWidget* parent) {
    Progress progress(parent, QStringLiteral("正在备份数据库，请稍候……"));
    // The error handler switches this to Damaged when the error is a failed check; every other
    // error keeps Failed.
    CopyOutcome::Kind failed = CopyOutcome::Failed;
    const base::Result<QString> r = session::storeCall(
        [&] {
            return store::writeBackup(host.store->connection(), folderOf(host),
                                      backupui::retention(host.settingsPath), progress.callback());
        },
        [&](const store::StoreError& e) {
            // A failed check gets a message naming the set-aside file; other errors get the
            // store's user text for their code.
            const auto* damaged = dynamic_cast<const store::BackupCheckFailedError*>(&e);
            if (!damaged) return store::userText(e.code());
            failed = CopyOutcome::Damaged;
            return QStringLiteral(
                       "数据库备份未通过完整性检查，数据库文件可能已损坏！该备份已另存为“") +
                   QFileInfo(damaged->damagedPath()).fileName() +
                   QStringLiteral("”，以前的备份都保留未动。");
        });
    // A default CopyOutcome is Written with empty text.
    if (r) return {};
    platform::logCause(r.error(), session::causeOf(r));
    return {failed, r.error()};
}

// A count from the settings file; missing or not a number gives fallback.
int settingOr(const platform::ProfileFile& ini, const char* key, int fallback) {
    const int n =
        ini.readInteger(QString::fromLatin1(backupui::kSection), QString::fromLatin1(key), -1);
    // A missing entry reads as -1, and any negative stored value also falls back, so 0 is the
    // smallest count that takes effect.
    return n < 0 ? fallback : n;
}

}  // namespace

namespace backupui {

store::BackupRetention retention(const QString& settingsPath) {
    const platform::ProfileFile ini(settingsPath);
    store::BackupRetention r;
    r.days = settingOr(ini, kDaysKey, r.days);
    r.weeks = settingOr(ini, kWeeksKey, r.weeks);
    r.months = settingOr(ini, kMonthsKey, r.months);
    // Unlike the other three, maxCopies falls back to 0 rather than to the BackupRetention
    // default.
    r.maxCopies = settingOr(ini, kKeepKey, 0);
    return r;
}

base::Result<void> writeBackupWithProgress(const Host& host, QWidget* parent) {
    const CopyOutcome r = writeCopy(host, parent);
    if (r.kind == CopyOutcome::Written) return {};
    return base::failure(r.text);
}

bool backupBeforeDestructiveCommand(const Host& host, QWidget* parent) {
    const CopyOutcome r = writeCopy(host, parent);
    if (r.kind == CopyOutcome::Written) return true;
    const QString question = QStringLiteral("该操作完成后将不能恢复！仍然继续？");
    // A damaged copy's text already explains itself, so the question follows on a new line. Other
    // failures get a short fixed lead-in, and the store's text goes only to the log.
    const QString text = r.kind == CopyOutcome::Damaged
                             ? r.text + u'\n' + question
                             : QStringLiteral("无法写入数据库备份，") + question;
    return platform::prompt().messageBox(parent, text, QStringLiteral("警告"), Buttons::OkCancel,
                                         Icon::Warning) == Answer::Ok;
}

void dailyBackup(const Host& host, QWidget* parent) {
    // Checked first, so a later start on the same day writes nothing and shows no progress.
    if (store::hasBackupOfDay(folderOf(host), QDate::currentDate())) return;
    const CopyOutcome r = writeCopy(host, parent);
    if (r.kind == CopyOutcome::Written) return;
    platform::prompt().messageBox(
        parent,
        r.kind == CopyOutcome::Damaged
            ? r.text
            : QStringLiteral("今天的数据库备份未能写入，请检查磁盘空间！"),
        QStringLiteral("警告"), Buttons::Ok, Icon::Warning);
}

void showRestoreDialog(const Host& host, QWidget* parent) {
    TBackupForm dlg(host, parent);
    dlg.exec();
}

}  // namespace backupui

// Host is moved in, so its callbacks live as long as the dialog.
TBackupForm::TBackupForm(backupui::Host host, QWidget* parent)
    : QDialog(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("BackupForm"));
    setWindowTitle(QStringLiteral("恢复备份"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("选择要恢复的备份（当前数据库会先另存为一个备份）：")));
    List = backupui::makeCopiesTable(host_.workbookNames, this);
    layout->addWidget(List);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnRestore = new QPushButton(QStringLiteral("恢复(&R)"));
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"));
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnRestore);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    // The button and a double-click share one path; the dialog closes only when the library was
    // replaced.
    connect(BtnRestore, &QPushButton::clicked, this, [this] {
        if (BtnRestoreClick()) accept();
    });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(List, &QTableWidget::cellDoubleClicked, this, [this] {
        if (BtnRestoreClick()) accept();
    });
    resize(640, 360);
    fillList();
}

void TBackupForm::fillList() {
    const QList<store::BackupInfo> copies = store::listBackups(folderOf(host_), passwordOf(host_));
    List->setRowCount(int(copies.size()));
    paths_.clear();
    keys_.clear();
    needsPassword_.clear();
    // paths_, keys_ and needsPassword_ are rebuilt in row order, so one List row index works for
    // all three.
    for (int r = 0; r < int(copies.size()); ++r) {
        const store::BackupInfo& c = copies[r];
        paths_ << c.path;
        keys_ << c.key;
        needsPassword_ << c.needsPassword;
        backupui::setCopyRow(
            List, r, c, c.needsPassword ? QStringLiteral("需要密码") : QStringLiteral("已损坏"),
            sizeText(c.sizeBytes));
    }
    // With no copies, nothing is selected and Restore stays disabled.
    if (!copies.isEmpty()) List->selectRow(0);
    BtnRestore->setEnabled(!copies.isEmpty());
}

bool TBackupForm::BtnRestoreClick() {
    const int row = List->currentRow();
    if (row < 0 || row >= int(paths_.size())) {
        platform::prompt().showMessage(this, QStringLiteral("请先选择要恢复的备份！"));
        return false;
    }
    // Read before the restore, so the question and the final message name the same copy's time.
    const QString when = List->item(row, 0)->text();
    if (platform::prompt().messageBox(
            this,
            QStringLiteral("当前数据库将被 ") + when +
                QStringLiteral(" 的备份替换（当前数据库会先另存为一个备份）。确认恢复？"),
            QStringLiteral("确认"), Buttons::OkCancel, Icon::Question) != Answer::Ok)
        return false;

    // A copy written under another start-up password opens only with it.
    QString copyKey = keys_[row];
    QString typed;
    // For such a copy the key comes from the typed password; fits accepts a key whenever
    // checkBackup does not throw.
    const bool askedPassword = needsPassword_[row];
    if (askedPassword) {
        const QString path = paths_[row];
        copyKey = backupui::askCopyPassword(
            this, path,
            [&](const QString& k) {
                store::checkBackup(path, k);
                return true;
            },
            &typed);
        // An empty key means the user cancelled; nothing has changed yet.
        if (copyKey.isEmpty()) return false;
    }
    const QString currentKey = passwordOf(host_);

    const QString busyText =
        QStringLiteral("数据库正在被其他应用程序使用，恢复未能完成，当前数据库未被更改！");
    const QString damagedText = QStringLiteral("所选备份已损坏，无法恢复！");
    const base::Result<QString> restored = session::storeCall(
        [&] {
            // Created inside the store call, so its dialog goes away when the restore returns or
            // throws.
            Progress progress(this, QStringLiteral("正在恢复数据库，请稍候……"));
            // An empty key is passed when the copy opens with the current key; otherwise the
            // copy's own key goes along.
            return store::restoreBackup(
                *host_.store, paths_[row], folderOf(host_), backupui::retention(host_.settingsPath),
                progress.callback(), copyKey == currentKey ? QString() : copyKey);
        },
        [&](const store::StoreError& e) {
            // Any store error other than a damaged copy is reported as the library being busy and
            // left unchanged.
            return dynamic_cast<const store::BackupDamagedError*>(&e) ? damagedText : busyText;
        });
    if (!restored) {
        platform::prompt().messageBox(this, restored.error(), QStringLiteral("提示"), Buttons::Ok,
                                      Icon::Error);
        // The list is read again so the rows show the folder as it now is.
        fillList();
        return false;
    }

    // The library now has the copy's start-up password (or none).
    if (host_.passwordChanged) {
        // A typed password is reported as the new one. A copy opened with the fixed key means no
        // password, reported as an empty string. In any other case nothing is reported.
        if (askedPassword)
            host_.passwordChanged(typed);
        else if (copyKey == store::fixedKey())
            host_.passwordChanged(QString());
    }
    // restored runs before the success message is shown.
    if (host_.restored) host_.restored();
    platform::prompt().information(
        this, QStringLiteral("数据库已恢复为 ") + when + QStringLiteral(" 的备份。"));
    return true;
}
