#pragma once
// 文件 → 导入 CherryTree 文库: asks for a .ctb or .ctd file and the workbook
// to put its nodes in, imports them with a progress dialog and closes with
// the count.

#include <QStringList>
#include <functional>

class QWidget;

namespace store {
class ArticleStore;
}

namespace cherrytreeui {

// What the import needs from the main window.
struct Host {
    QStringList workbookNames;
    // The shown workbook, offered first.
    int currentWorkbook = 0;
    // After articles went into the shown workbook: its categories and titles
    // are read again.
    std::function<void()> shownWorkbookChanged;
};

void importCherryTree(QWidget* owner, const Host& host, store::ArticleStore& s);

}  // namespace cherrytreeui
