#pragma once
// 文件 → 导出全部文章: asks for a folder, writes the whole library into it
// with a progress dialog and closes with what was written.

class QWidget;

namespace session {
class MainView;
}
namespace store {
class Connection;
}

namespace exportui {

// The workbook folders take the tab captions.
void exportAllArticles(QWidget* owner, session::MainView& view, store::Connection& c);

}  // namespace exportui
