/*
 * Builds the main window's command table: one row for each tool button, menu, submenu and popup
 * entry, giving the object name of the place it goes in, its own object name, text, icon,
 * shortcut, handler, flags and tips. Rows that open a submenu give a place name that later rows
 * use as their place. Small helper lambdas build the handlers. Menu entries that mirror a tool
 * button trigger that button's action instead of calling the handler themselves. The workbook and
 * move entries take a fixed position from 0 to 3. Each handler holds a pointer to the window, so
 * the window must outlive the returned commands.
 */
#include <QAction>
#include <QTabBar>

#include "mainwindow/BackupUnit.h"
#include "mainwindow/CherryTreeUnit.h"
#include "mainwindow/ExportUnit.h"
#include "mainwindow/FullTextUnit.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/RecycleBinUnit.h"
#include "store/ArticleStore.h"

using commands::call;
using commands::SeparatorBefore;
using commands::Submenu;

// The returned vector is handed to commands::CommandTable in TMainForm::buildMenus, which fills
// each place by its object name.
std::vector<commands::Command> mainWindowCommands(TMainForm& w) {
    // Every closure below captures this raw pointer rather than the reference, so they stay
    // copyable and cheap.
    TMainForm* f = &w;
    // Binds a parameterless TMainForm member function to the window; for example,
    // on(&TMainForm::BtnAddClick) calls f->BtnAddClick() when the entry is chosen.
    auto on = [f](void (TMainForm::*handler)()) { return call(f, handler); };
    // A menu entry that presses its tool button (and does nothing while the
    // button is disabled).
    auto press = [f](const char* button) {
        // The action is looked up by object name when the entry fires, not when the table is
        // built, so it finds the tool button's action created later from the "ToolBar1" rows.
        return call([f, button] { f->action(QString::fromLatin1(button))->trigger(); });
    };
    // Selects tab k; the tab bar's currentChanged connection in wireSignals then runs
    // cxTabControl1Change. Choosing the tab that is already current emits no signal and does
    // nothing.
    auto showWorkbook = [f](int k) {
        return call([f, k] { f->cxTabControl1->setCurrentIndex(k); });
    };
    // moveArticleTo(k) checks the selection and the target table itself, so these entries need no
    // guard here.
    auto moveTo = [f](int k) { return call([f, k] { f->moveArticleTo(k); }); };
    // One handler object, shared by the data menu's "mmVersions" entry and the title popup's
    // "NVersions" entry.
    auto versions = call([f] { f->showVersionsOfSelected(); });
    // The default name for position k, read once when the table is built; the menu texts use it as
    // they stand.
    auto book = [](int k) { return store::defaultWorkbookName(k); };
    // Reads the names at call time, so export and import see the library's current workbook names,
    // copied into a QStringList.
    auto workbookNames = [f] {
        const auto names = f->library().workbookNames();
        return QStringList(names.begin(), names.end());
    };
    // Builds a fresh host on each call, so the workbook names and the current workbook are the
    // ones in force when the CherryTree import starts.
    auto cherryTreeHost = [f, workbookNames] {
        cherrytreeui::Host h;
        h.workbookNames = workbookNames();
        h.currentWorkbook = f->library().workbook();
        // The category list is read from the whole workbook, then the titles follow it.
        h.shownWorkbookChanged = [f] {
            // Reopens the list for the workbook now on the tab before the category change reads
            // its titles.
            f->cxTabControl1Change();
            // Skipped once quitRequested is set, so no title list is read while the program is
            // closing.
            if (!f->quitRequested) f->CBXgroupChange();
        };
        return h;
    };

    // clang-format off
    return {
        // place, name, text, picture, shortcut, handler, flags, status tip, tool tip
        {"ToolBar1", "BtnAdd", " 添加", icons::Add, {}, on(&TMainForm::BtnAddClick), 0, "添加文章", "添加文章"},
        {"ToolBar1", "BtnModify", " 修改", icons::Modify, {}, on(&TMainForm::BtnModifyClick), 0, "修改文章", "修改文章"},
        {"ToolBar1", "BtnDel", " 删除", icons::Delete, {}, on(&TMainForm::BtnDelClick), 0, "删除文章", "删除文章"},
        {"ToolBar1", "BtnSearch", " 搜索主题", icons::Search, {}, on(&TMainForm::BtnSearchClick), SeparatorBefore, "搜索主题", "搜索主题"},
        {"ToolBar1", "BtnFullText", " 全文检索", icons::Search, {}, call([f] { TFullTextForm::showFor(f, f->fullTextSource()); }), 0, "全文检索", "全文检索"},
        {"ToolBar1", "BtnFindText", " 查找文字", icons::FindText, {}, on(&TMainForm::BtnFindTextClick), 0, "查找文字", "查找文字"},
        {"ToolBar1", "BtnPrint", " 打印", icons::Print, {}, on(&TMainForm::mmPrintClick), 0, "打印文章", "打印文章"},

        {"MainMenu1", "mmFile", "文件(&F)", {}, {}, {}, Submenu},
        {"mmFile", "mmOpen", "导入文件(&O)", icons::Import, "Ctrl+Shift+O", on(&TMainForm::mmImportClick)},
        {"mmFile", "mmSave", "导出文件(&S)", icons::Export, "Ctrl+Shift+S", on(&TMainForm::mmExportClick)},
        {"mmFile", "mmExportAll", "导出全部文章(&E)…", icons::Export, {}, call([f, workbookNames] { exportui::exportAllArticles(f, workbookNames(), f->db().connection()); })},
        {"mmFile", "mmImportCherryTree", "导入 CherryTree 文库(&C)…", icons::Import, {}, call([f, cherryTreeHost] { cherrytreeui::importCherryTree(f, cherryTreeHost(), f->db()); })},
        {"mmFile", "mmPrint", "打印文章(&P)", icons::Print, "Ctrl+P", press("BtnPrint"), SeparatorBefore},
        {"mmFile", "mmPrintSetup", "打印设置(&R)", icons::PrintSetup, "Ctrl+Shift+P", on(&TMainForm::mmPrintSetupClick)},
        {"mmFile", "mmClose", "退出(&X)", icons::Exit, "Ctrl+Q", on(&TMainForm::mmCloseClick), SeparatorBefore},

        {"MainMenu1", "mmData", "数据(&D)", {}, {}, {}, Submenu},
        {"mmData", "mmAdd", "添加文章(&A)", icons::Add, "Ctrl+A", press("BtnAdd")},
        {"mmData", "mmModify", "编辑文章(&E)", icons::Modify, "Ctrl+E", press("BtnModify")},
        {"mmData", "mmDel", "删除文章(&D)", icons::Delete, "Ctrl+D", press("BtnDel")},
        {"mmData", "mmVersions", "历史版本(&H)…", {}, {}, versions},
        {"mmData", "mmRestore", "恢复备份(&R)…", icons::Maintain, {}, call([f] { backupui::showRestoreDialog(f->backupHost(), f); }), SeparatorBefore},
        {"mmData", "mmRecycleBin", "回收站(&B)…", icons::Delete, {}, call([f] { recyclebin::showDialog(f->recycleBinHost(), f); })},

        {"MainMenu1", "mmView", "视图(&V)", {}, {}, {}, Submenu},
        {"mmView", "N24", "工作簿", icons::Workbook, {}, {}, Submenu},
        {"N24", "N25", book(0), {}, {}, showWorkbook(0)},
        {"N24", "N110", book(1), {}, {}, showWorkbook(1)},
        {"N24", "N26", book(2), {}, {}, showWorkbook(2)},
        {"N24", "N32", book(3), {}, {}, showWorkbook(3)},
        {"mmView", "N2", "排序(&S)", {}, {}, {}, Submenu},
        {"N2", "N3", "升序(&A)", icons::SortAscending, {}, on(&TMainForm::N3Click)},
        {"N2", "N4", "降序(&D)", icons::SortDescending, {}, on(&TMainForm::N4Click)},
        {"N2", "N5", "自定义(&C)", icons::CustomOrder, {}, on(&TMainForm::N5Click)},
        {"mmView", "N11", "标题行距", icons::LineSpacing, {}, {}, Submenu},
        {"N11", "N12", "大(&L)", {}, {}, on(&TMainForm::N12Click)},
        {"N11", "N13", "中(&M)", {}, {}, on(&TMainForm::N13Click)},
        {"N11", "N14", "小(&S)", {}, {}, on(&TMainForm::N14Click)},
        {"mmView", "mmZoomI", "字体+(&+)", icons::ZoomIn, "Ctrl+Ins", on(&TMainForm::mmZoomIClick), SeparatorBefore},
        {"mmView", "mmZoomR", "字体－(&-)", icons::ZoomOut, "Ins", on(&TMainForm::mmZoomRClick)},

        {"MainMenu1", "mmTools", "工具(&T)", {}, {}, {}, Submenu},
        {"mmTools", "mmSearch", "搜索主题(&S)", icons::Search, "Ctrl+Alt+F", press("BtnSearch")},
        {"mmTools", "mmFullText", "全文检索(&Q)", icons::Search, "Ctrl+Shift+F", press("BtnFullText")},
        {"mmTools", "mmFindText", "查找文字(&F)", icons::FindText, "Ctrl+F", press("BtnFindText")},
        {"mmTools", "mmMaintain", "数据维护(&C)", icons::Maintain, {}, on(&TMainForm::mmMaintainClick), SeparatorBefore},
        {"mmTools", "mmAddDB", "数据库记录追加", icons::AppendDb, {}, on(&TMainForm::mmAddDBClick)},
        {"mmTools", "mmOption", "程序设置", icons::Options, {}, on(&TMainForm::mmOptionClick), SeparatorBefore},

        {"MainMenu1", "mmAbout", "关于(&A)", {}, {}, {}, Submenu},
        {"mmAbout", "MMabout", "关于(&A)", icons::About, {}, on(&TMainForm::MMaboutClick)},
        {"mmAbout", "mmHomePage", "砚溪舟网络科技(&B)", icons::HomePage, {}, on(&TMainForm::mmHomePageClick)},
        {"mmAbout", "mmMail", "与作者联系(&M)", icons::Mail, {}, on(&TMainForm::mmMailClick)},

        {"MainMenu1", "mmHelp", "帮助(&H)", {}, {}, {}, Submenu},
        {"mmHelp", "MMhelp", "帮助(&H)", icons::Help, {}, on(&TMainForm::MMhelpClick)},
        {"mmHelp", "mmUpdate", "在线智能更新(&E)", icons::Update, {}, on(&TMainForm::mmUpdateClick)},

        {"PopupMenu1", "N6", "添加文章(&A)", icons::Add, {}, on(&TMainForm::BtnAddClick)},
        {"PopupMenu1", "N7", "编辑文章(&E)", icons::Modify, {}, on(&TMainForm::BtnModifyClick)},
        {"PopupMenu1", "N9", "删除文章(&D)", icons::Delete, {}, on(&TMainForm::BtnDelClick)},
        {"PopupMenu1", "NVersions", "历史版本(&V)…", {}, {}, versions},
        {"PopupMenu1", "N8", "更改分类(&G)", {}, {}, on(&TMainForm::N8Click), SeparatorBefore},
        {"PopupMenu1", "N10", "重新命名(&R)", {}, {}, on(&TMainForm::ListBox1DblClick)},
        {"PopupMenu1", "N20", "复制标题", icons::Copy, {}, on(&TMainForm::N20Click)},
        {"PopupMenu1", "N15", "标题行距(&H)", {}, {}, {}, Submenu | SeparatorBefore},
        {"N15", "N16", "大(&L)", {}, {}, on(&TMainForm::N12Click)},
        {"N15", "N17", "中(&M)", {}, {}, on(&TMainForm::N13Click)},
        {"N15", "N18", "小(&S)", {}, {}, on(&TMainForm::N14Click)},
        {"PopupMenu1", "N21", "转移文章至", icons::Move, {}, {}, Submenu | SeparatorBefore},
        {"N21", "N22", book(0), {}, {}, moveTo(0)},
        {"N21", "N55", book(1), {}, {}, moveTo(1)},
        {"N21", "N23", book(2), {}, {}, moveTo(2)},
        {"N21", "N31", book(3), {}, {}, moveTo(3)},

        {"PopupMenu2", "N1", "复制(&C)", icons::Copy, {}, on(&TMainForm::N1Click)},
        {"PopupMenu2", "N19", "查找文字(&T)", icons::FindText, {}, on(&TMainForm::BtnFindTextClick)},
    };
    // clang-format on
}
