#pragma once
// Copies of the library from the windows' side: the copy written before a
// command that cannot be undone and once a day at the first start (with a
// progress dialog, so the window keeps painting), and the dialog
// "恢复备份" that lists the copies and restores one.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/Result.h"
#include "store/Backup.h"

class QPushButton;
class QTableWidget;

namespace backupui {

// What the copies take from the window that asks for them.
struct Host {
    store::ArticleStore* store = nullptr;  // the open library
    QString settingsPath;                  // the settings file (which copies are kept)
    QStringList workbookNames;             // the workbooks' captions
    // A restore changed the start-up password the library opens with.
    std::function<void(const QString& password)> passwordChanged;
    // A copy was restored: the main window starts again from the first workbook.
    std::function<void()> restored;
};

// Settings file: which copies are kept. The copies of the last KeepDays days
// (one a day), KeepWeeks weeks (one a week) and KeepMonths months (one a
// month); KeepCopies, when set, bounds their number.
inline const char* const kSection = "Backup";
inline const char* const kDaysKey = "KeepDays";
inline const char* const kWeeksKey = "KeepWeeks";
inline const char* const kMonthsKey = "KeepMonths";
inline const char* const kKeepKey = "KeepCopies";

// The rule of the settings file (7 days, 5 weeks, 12 months, no bound).
store::BackupRetention retention(const QString& settingsPath);

// Writes a copy of the library, showing a progress dialog over parent while
// it runs. A failure says why (its cause is logged); a copy that fails its
// check counts as a failure and is kept aside.
base::Result<void> writeBackupWithProgress(const Host& host, QWidget* parent);

// Call before a command that cannot be undone: writes a copy. When that
// fails (or the copy fails its check) the user is told why and asked, in one
// message, whether to go on without one; returns whether the command may run.
bool backupBeforeDestructiveCommand(const Host& host, QWidget* parent);

// Writes the day's copy when the backup folder has no checked one of today;
// a failure is shown once, over parent.
void dailyBackup(const Host& host, QWidget* parent);

// Opens the restore dialog (menu "恢复备份(&R)…").
void showRestoreDialog(const Host& host, QWidget* parent);

}  // namespace backupui

// The list of copies with the restore command.
class TBackupForm : public QDialog {
    Q_OBJECT
  public:
    explicit TBackupForm(backupui::Host host, QWidget* parent = nullptr);

    void fillList();
    // Restores the selected copy; true when the library was replaced.
    bool BtnRestoreClick();

    QTableWidget* List = nullptr;  // one row per copy, newest first
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;

  private:
    backupui::Host host_;
    QStringList paths_;
    QStringList keys_;           // the key that opened each copy ("" when none did)
    QList<bool> needsPassword_;  // copies written under another start-up password
};
