#pragma once
// The table of backup copies shared by the restore dialog and the list
// offered at a damaged start: time, articles per workbook, size.

#include <QString>
#include <QStringList>

#include "store/Backup.h"

class QTableWidget;
class QWidget;

namespace backupui {

// An empty table with the columns "备份时间", the workbooks' names and "大小".
QTableWidget* makeCopiesTable(const QStringList& workbookNames, QWidget* parent);
// Fills row r with copy c; an unreadable copy shows `unreadable` in its first
// count column.
void setCopyRow(QTableWidget* table, int r, const store::BackupInfo& c, const QString& unreadable,
                const QString& size);

}  // namespace backupui
