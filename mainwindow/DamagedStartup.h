#pragma once
// A library that cannot be read at start: after the message that it cannot
// be opened, the program offers its newest good copy (date and articles per
// workbook), lets the user choose another copy from a list, or ends. The
// damaged file is never deleted: the restore renames it aside.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "mainwindow/LibraryKey.h"
#include "store/Backup.h"

class QPushButton;
class QTableWidget;

enum class DamagedStart {
    NotDamaged,  // the full check found nothing: the usual failure stands
    Restored,    // a copy took the library's place; lib holds its key
    Ended,       // the user chose to end (or there was no copy): files as they were
};

// The library at dbPath could not be read with lib.key. Runs the full check
// (a busy dialog while it runs); when the file is damaged, shows the message
// that the library cannot be opened (unless messageShown) and offers the
// copies in its backup folder. After a restore lib has the restored
// library's key, and its password when the copy asked for one.
// workbookNames: the four names the counts are shown under; hideSplash runs
// before the first message.
DamagedStart settleDamagedLibrary(QWidget* owner, const QString& dbPath, UnlockedLibrary& lib,
                                  const QStringList& workbookNames, bool messageShown,
                                  const std::function<void()>& hideSplash = {});

// The list of copies a damaged library can come back from.
class TDamagedBackupForm : public QDialog {
    Q_OBJECT
  public:
    TDamagedBackupForm(const QList<store::BackupInfo>& copies, const QStringList& workbookNames,
                       QWidget* parent = nullptr);

    // The chosen row (after Accepted).
    int chosen() const;

    QTableWidget* List = nullptr;  // one row per copy, newest first
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnEnd = nullptr;  // ends the program
};
