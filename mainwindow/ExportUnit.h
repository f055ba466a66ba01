#pragma once
// 文件 → 导出全部文章: asks for a folder, writes the whole library into it
// with a progress dialog and closes with what was written.

#include <QStringList>

class QWidget;

namespace store {
class Connection;
}

namespace exportui {

// The workbook folders take the workbooks' names.
void exportAllArticles(QWidget* owner, const QStringList& workbookNames, store::Connection& c);

}  // namespace exportui
