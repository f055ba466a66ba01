#pragma once
// 文件 → 导入 CherryTree 文库: asks for a .ctb or .ctd file and the workbook
// to put its nodes in, imports them with a progress dialog and closes with
// the count.

class QWidget;

namespace session {
class MainView;
}
namespace store {
class ArticleStore;
}

namespace cherrytreeui {

void importCherryTree(QWidget* owner, session::MainView& view, store::ArticleStore& s);

}  // namespace cherrytreeui
