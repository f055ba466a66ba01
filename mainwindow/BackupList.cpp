/*
 * Builds the read-only backup-copy table and fills its rows. makeCopiesTable fixes the column
 * order: a time column, four count columns headed by the first four workbook names, then a size
 * column. setCopyRow writes cells in that same order by a running column index, so the two
 * functions must change together.
 */
#include "mainwindow/BackupList.h"

#include <QHeaderView>
#include <QTableWidget>

namespace backupui {

QTableWidget* makeCopiesTable(const QStringList& workbookNames, QWidget* parent) {
    auto* list = new QTableWidget(parent);
    list->setObjectName(QStringLiteral("List"));
    QStringList headers{QStringLiteral("备份时间")};
    // value(p) gives an empty header when fewer than four names are passed, so the table always
    // has six columns.
    for (int p = 0; p < 4; ++p) headers << workbookNames.value(p);
    headers << QStringLiteral("大小");
    list->setColumnCount(int(headers.size()));
    list->setHorizontalHeaderLabels(headers);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

void setCopyRow(QTableWidget* table, int r, const store::BackupInfo& c, const QString& unreadable,
                const QString& size) {
    int col = 0;
    table->setItem(r, col++,
                   new QTableWidgetItem(c.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    for (int p = 0; p < 4; ++p) {
        QString t;
        // An unreadable copy puts its text only in the first count column and leaves the other
        // three blank. For a readable copy, a negative count shows as "-".
        if (!c.readable)
            t = p == 0 ? unreadable : QString();
        else
            t = c.counts[size_t(p)] < 0 ? QStringLiteral("-")
                                        : QString::number(c.counts[size_t(p)]);
        auto* item = new QTableWidgetItem(t);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, col++, item);
    }
    auto* sizeItem = new QTableWidgetItem(size);
    sizeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(r, col++, sizeItem);
}

}  // namespace backupui
