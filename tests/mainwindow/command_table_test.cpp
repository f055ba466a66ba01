// The main window's menus, tool bars and popups: every command where it
// belongs, with its text, shortcut, picture and tips, and its handler
// connected.
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "mainwindow/SortHeader.h"
#include "tests/mainwindow/MainFixture.h"
#include "tests/support/MenuRows.h"
#include "widgets/CommandTable.h"
#include "widgets/Icons.h"
#include "widgets/ViewerFindDialog.h"

using namespace mwtest;
using testsupport::ExpectedRow;

namespace {

// Shorthand for the stock icon at an index, so that expected rows compare icons with exactly the
// icons the window uses.
QIcon I(int index) {
    return icons::icon(index);
}

// The rows are in the order the containers are read below, and within a menu a submenu's own row
// is followed by its entries (N24, then N25 to N32). A "-" row is a separator. Workbook names
// appear twice, in the View menu's 工作簿 submenu and in the popup's 转移文章至 submenu. ToolBar2 holds
// only the two combo boxes, which carry no text, shortcut or icon.
std::vector<ExpectedRow> mainWindowRows() {
    return {
        {"MainMenu1", "mmFile", "文件(&F)", "", {}, "", "", ""},
        {"mmFile", "mmOpen", "导入文件(&O)", "Ctrl+Shift+O", I(icons::Import), "", "", ""},
        {"mmFile", "mmSave", "导出文件(&S)", "Ctrl+Shift+S", I(icons::Export), "", "", ""},
        {"mmFile", "mmExportAll", "导出全部文章(&E)…", "", I(icons::Export), "", "", ""},
        {"mmFile", "mmImportCherryTree", "导入 CherryTree 文库(&C)…", "", I(icons::Import), "", "",
         ""},
        {"mmFile", "-", "", "", {}, "", "", ""},
        {"mmFile", "mmPrint", "打印文章(&P)", "Ctrl+P", I(icons::Print), "", "", ""},
        {"mmFile", "mmPrintSetup", "打印设置(&R)", "Ctrl+Shift+P", I(icons::PrintSetup), "", "",
         ""},
        {"mmFile", "-", "", "", {}, "", "", ""},
        {"mmFile", "mmClose", "退出(&X)", "Ctrl+Q", I(icons::Exit), "", "", ""},
        {"MainMenu1", "mmData", "数据(&D)", "", {}, "", "", ""},
        {"mmData", "mmAdd", "添加文章(&A)", "Ctrl+A", I(icons::Add), "", "", ""},
        {"mmData", "mmModify", "编辑文章(&E)", "Ctrl+E", I(icons::Modify), "", "", ""},
        {"mmData", "mmDel", "删除文章(&D)", "Ctrl+D", I(icons::Delete), "", "", ""},
        {"mmData", "mmVersions", "历史版本(&H)…", "", {}, "", "", ""},
        {"mmData", "-", "", "", {}, "", "", ""},
        {"mmData", "mmRestore", "恢复备份(&R)…", "", I(icons::Maintain), "", "", ""},
        {"mmData", "mmRecycleBin", "回收站(&B)…", "", I(icons::Delete), "", "", ""},
        {"MainMenu1", "mmView", "视图(&V)", "", {}, "", "", ""},
        {"mmView", "N24", "工作簿", "", I(icons::Workbook), "", "", ""},
        {"N24", "N25", "主工作簿", "", {}, "", "", ""},
        {"N24", "N110", "工作簿1", "", {}, "", "", ""},
        {"N24", "N26", "工作簿2", "", {}, "", "", ""},
        {"N24", "N32", "工作簿3", "", {}, "", "", ""},
        {"mmView", "N2", "排序(&S)", "", {}, "", "", ""},
        {"N2", "N3", "升序(&A)", "", I(icons::SortAscending), "", "", ""},
        {"N2", "N4", "降序(&D)", "", I(icons::SortDescending), "", "", ""},
        {"N2", "N5", "自定义(&C)", "", I(icons::CustomOrder), "", "", ""},
        {"mmView", "N11", "标题行距", "", I(icons::LineSpacing), "", "", ""},
        {"N11", "N12", "大(&L)", "", {}, "", "", ""},
        {"N11", "N13", "中(&M)", "", {}, "", "", ""},
        {"N11", "N14", "小(&S)", "", {}, "", "", ""},
        {"mmView", "-", "", "", {}, "", "", ""},
        {"mmView", "mmZoomI", "字体+(&+)", "Ctrl+Ins", I(icons::ZoomIn), "", "", ""},
        {"mmView", "mmZoomR", "字体－(&-)", "Ins", I(icons::ZoomOut), "", "", ""},
        {"MainMenu1", "mmTools", "工具(&T)", "", {}, "", "", ""},
        {"mmTools", "mmSearch", "搜索主题(&S)", "Ctrl+Alt+F", I(icons::Search), "", "", ""},
        {"mmTools", "mmFullText", "全文检索(&Q)", "Ctrl+Shift+F", I(icons::Search), "", "", ""},
        {"mmTools", "mmFindText", "查找文字(&F)", "Ctrl+F", I(icons::FindText), "", "", ""},
        {"mmTools", "-", "", "", {}, "", "", ""},
        {"mmTools", "mmMaintain", "数据维护(&C)", "", I(icons::Maintain), "", "", ""},
        {"mmTools", "mmAddDB", "数据库记录追加", "", I(icons::AppendDb), "", "", ""},
        {"mmTools", "-", "", "", {}, "", "", ""},
        {"mmTools", "mmOption", "程序设置", "", I(icons::Options), "", "", ""},
        {"MainMenu1", "mmAbout", "关于(&A)", "", {}, "", "", ""},
        {"mmAbout", "MMabout", "关于(&A)", "", I(icons::About), "", "", ""},
        {"mmAbout", "mmHomePage", "砚溪舟网络科技(&B)", "", I(icons::HomePage), "", "", ""},
        {"mmAbout", "mmMail", "与作者联系(&M)", "", I(icons::Mail), "", "", ""},
        {"MainMenu1", "mmHelp", "帮助(&H)", "", {}, "", "", ""},
        {"mmHelp", "MMhelp", "帮助(&H)", "", I(icons::Help), "", "", ""},
        {"mmHelp", "mmUpdate", "在线智能更新(&E)", "", I(icons::Update), "", "", ""},
        {"ToolBar1", "BtnAdd", " 添加", "", I(icons::Add), "添加文章", "添加文章", ""},
        {"ToolBar1", "BtnModify", " 修改", "", I(icons::Modify), "修改文章", "修改文章", ""},
        {"ToolBar1", "BtnDel", " 删除", "", I(icons::Delete), "删除文章", "删除文章", ""},
        {"ToolBar1", "-", "", "", {}, "", "", ""},
        {"ToolBar1", "BtnSearch", " 搜索主题", "", I(icons::Search), "", "搜索主题", ""},
        {"ToolBar1", "BtnFullText", " 全文检索", "", I(icons::Search), "", "全文检索", ""},
        {"ToolBar1", "BtnFindText", " 查找文字", "", I(icons::FindText), "", "查找文字", ""},
        {"ToolBar1", "BtnPrint", " 打印", "", I(icons::Print), "打印文章", "打印文章", ""},
        {"ToolBar1", "-", "", "", {}, "", "", ""},
        {"ToolBar1", "CBXscale", "", "", {}, "", "", ""},
        {"ToolBar1", "cxColorComboBox1", "", "", {}, "", "", ""},
        {"ToolBar2", "CBXNo", "", "", {}, "", "", ""},
        {"ToolBar2", "CBXheighview", "", "", {}, "", "", ""},
        {"PopupMenu1", "N6", "添加文章(&A)", "", I(icons::Add), "", "", ""},
        {"PopupMenu1", "N7", "编辑文章(&E)", "", I(icons::Modify), "", "", ""},
        {"PopupMenu1", "N9", "删除文章(&D)", "", I(icons::Delete), "", "", ""},
        {"PopupMenu1", "NVersions", "历史版本(&V)…", "", {}, "", "", ""},
        {"PopupMenu1", "-", "", "", {}, "", "", ""},
        {"PopupMenu1", "N8", "更改分类(&G)", "", {}, "", "", ""},
        {"PopupMenu1", "N10", "重新命名(&R)", "", {}, "", "", ""},
        {"PopupMenu1", "N20", "复制标题", "", I(icons::Copy), "", "", ""},
        {"PopupMenu1", "-", "", "", {}, "", "", ""},
        {"PopupMenu1", "N15", "标题行距(&H)", "", {}, "", "", ""},
        {"N15", "N16", "大(&L)", "", {}, "", "", ""},
        {"N15", "N17", "中(&M)", "", {}, "", "", ""},
        {"N15", "N18", "小(&S)", "", {}, "", "", ""},
        {"PopupMenu1", "-", "", "", {}, "", "", ""},
        {"PopupMenu1", "N21", "转移文章至", "", I(icons::Move), "", "", ""},
        {"N21", "N22", "主工作簿", "", {}, "", "", ""},
        {"N21", "N55", "工作簿1", "", {}, "", "", ""},
        {"N21", "N23", "工作簿2", "", {}, "", "", ""},
        {"N21", "N31", "工作簿3", "", {}, "", "", ""},
        {"PopupMenu2", "N1", "复制(&C)", "", I(icons::Copy), "", "", ""},
        {"PopupMenu2", "N19", "查找文字(&T)", "", I(icons::FindText), "", "", ""},
    };
}

}  // namespace

// create() builds the window. The five containers are found by object name and their rows are
// joined in this fixed order so that they line up with mainWindowRows.
TEST_F(EmptyDbTest, MenusToolBarsAndPopupsHoldEveryCommandInItsPlace) {
    create();
    std::vector<testsupport::MenuRow> got;
    // ASSERT_NE inside the loop stops the test at the first container that is missing, naming it
    // in the failure message.
    for (const char* name : {"MainMenu1", "ToolBar1", "ToolBar2", "PopupMenu1", "PopupMenu2"}) {
        auto* container = w->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(container, nullptr) << name;
        const auto rows = testsupport::menuRows(container);
        got.insert(got.end(), rows.begin(), rows.end());
    }
    testsupport::expectRows(got, mainWindowRows());
    // The menus of the menu bar are the window's own menus, in this order.
    QStringList bar;
    // Object names are compared, not texts, so a menu bar built from other menus that happen to
    // carry the same texts would still fail here.
    for (QAction* a : w->menuBar()->actions()) bar << a->menu()->objectName();
    EXPECT_EQ(bar, (QStringList{"mmFile", "mmData", "mmView", "mmTools", "mmAbout", "mmHelp"}));
    // The two popups are reached through the window's own members, which must be the same menus
    // that were filled from the table.
    EXPECT_EQ(w->ListPopup->objectName(), "PopupMenu1");
    EXPECT_EQ(w->ViewerPopup->objectName(), "PopupMenu2");
    // moveItems holds one move entry per workbook in tab order; index 2 is the popup's 工作簿2 entry,
    // N23.
    EXPECT_EQ(w->moveItems[2], w->action(QStringLiteral("N23")));
    // Every row has its handler and found its place.
    EXPECT_EQ(w->commandTable()->problems(), QStringList());
}

TEST_F(EmptyDbTest, TriggeringACommandRunsItsHandler) {
    create();
    // Each case pairs a command name with a check of the state its handler should leave. All cases
    // run in order on one window, so mmZoomR, which follows mmZoomI, expects a scale index one
    // below the one mmZoomI left.
    const struct {
        const char* name;
        std::function<bool(TMainForm&)> done;
    } cases[] = {
        {"N12", [](TMainForm& f) { return f.ListBox1->itemHeight() == TitleList::kHeightLarge; }},
        {"N14", [](TMainForm& f) { return f.ListBox1->itemHeight() == TitleList::kHeightSmall; }},
        {"N17", [](TMainForm& f) { return f.ListBox1->itemHeight() == TitleList::kHeightMedium; }},
        {"N26", [](TMainForm& f) { return f.cxTabControl1->currentIndex() == 2; }},
        {"N110", [](TMainForm& f) { return f.cxTabControl1->currentIndex() == 1; }},
        {"mmZoomI", [](TMainForm& f) { return f.CBXscale->currentIndex() == 6; }},
        {"mmZoomR", [](TMainForm& f) { return f.CBXscale->currentIndex() == 5; }},
        // A menu entry that presses its tool button.
        {"mmFindText", [](TMainForm& f) { return f.findDialog() && f.findDialog()->isVisible(); }},
    };
    // An action that cannot be found stops the test there instead of crashing on a null trigger.
    for (const auto& c : cases) {
        QAction* a = w->action(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr) << c.name;
        a->trigger();
        EXPECT_TRUE(c.done(*w)) << c.name;
    }
}

// ---- the table itself ---------------------------------------------------------------------

TEST(CommandTableTest, FillsEachPlaceInTheTablesOrderAndConnectsEveryHandler) {
    // ran collects handler calls in the order they fire, so the final comparison checks both which
    // handlers ran and their order.
    QStringList ran;
    // note turns a callable without arguments into a handler through commands::call, while
    // noteChecked takes the checked state directly, as the handler of a checkable entry receives
    // it.
    auto note = [&ran](const char* name) {
        return commands::call([&ran, name] { ran << QString::fromLatin1(name); });
    };
    auto noteChecked = [&ran](bool checked) { ran << QStringLiteral("Bold=%1").arg(checked); };
    // owner is given to the table below, and the test later checks that the actions end up as its
    // children.
    QWidget owner;
    QMenuBar bar;
    bar.setObjectName(QStringLiteral("Bar"));
    QToolBar tools;
    tools.setObjectName(QStringLiteral("Tools"));
    QMenu popup;
    popup.setObjectName(QStringLiteral("Popup"));
    using namespace commands;
    // Each entry names its place, its object name, text, icon (a stock index or a name), shortcut,
    // handler and flags, and Bold also has two tip strings. A Submenu entry has no handler; it
    // becomes a menu that later entries name as their place, as "File" and "More" do.
    auto* table = new CommandTable(
        {
            {"Bar", "File", "文件(&F)", {}, {}, {}, Submenu},
            {"File", "Open", "打开(&O)", icons::Import, "Ctrl+Shift+O", note("Open")},
            {"File", "Quit", "退出(&X)", {}, QKeySequence::Quit, note("Quit"), SeparatorBefore},
            {"Tools", "Bold", "加粗", "bold", {}, noteChecked, Checkable, "加粗文字", "粗体"},
            {"Popup", "Copy", "复制(&C)", icons::Copy, {}, note("Copy")},
            {"Popup", "More", "更多", icons::Move, {}, {}, Submenu | SeparatorBefore},
            {"More", "Deep", "深处", {}, {}, note("Deep")},
        },
        &owner);
    // Only the three top-level places are filled; the entries of File and More still appear below,
    // so filling a place also fills the submenus it contains.
    table->fill(QStringLiteral("Bar"), &bar);
    table->fill(QStringLiteral("Tools"), &tools);
    table->fill(QStringLiteral("Popup"), &popup);

    std::vector<testsupport::MenuRow> got = testsupport::menuRows(&bar);
    for (QWidget* c : std::initializer_list<QWidget*>{&tools, &popup}) {
        const auto rows = testsupport::menuRows(c);
        got.insert(got.end(), rows.begin(), rows.end());
    }
    // The standard Quit shortcut differs between platforms, so the expected text is computed the
    // same way instead of being written out.
    const QString quitKeys = QKeySequence(QKeySequence::Quit).toString(QKeySequence::PortableText);
    // SeparatorBefore shows as a "-" row just ahead of Quit and of More. The named icon "bold" is
    // looked up through commandIcon. The two tips come out in the reverse of the table's order.
    // The last field is "c" only for the checkable Bold.
    testsupport::expectRows(
        got, {
                 {"Bar", "File", "文件(&F)", "", {}, "", "", ""},
                 {"File", "Open", "打开(&O)", "Ctrl+Shift+O", I(icons::Import), "", "", ""},
                 {"File", "-", "", "", {}, "", "", ""},
                 {"File", "Quit", "退出(&X)", qPrintable(quitKeys), {}, "", "", ""},
                 {"Tools", "Bold", "加粗", "", icons::commandIcon(QStringLiteral("bold")), "粗体",
                  "加粗文字", "c"},
                 {"Popup", "Copy", "复制(&C)", "", I(icons::Copy), "", "", ""},
                 {"Popup", "-", "", "", {}, "", "", ""},
                 {"Popup", "More", "更多", "", I(icons::Move), "", "", ""},
                 {"More", "Deep", "深处", "", {}, "", "", ""},
             });
    // Menus are children of their place; actions of the owner.
    EXPECT_EQ(table->menu(QStringLiteral("More"))->parent(), &popup);
    // Even an action that sits in a submenu, here Deep inside More, is a child of the owner and
    // not of the menu that shows it.
    EXPECT_EQ(table->action(QStringLiteral("Deep"))->parent(), &owner);
    // A submenu's action is its menu's own menuAction, so action() finds submenu entries too.
    EXPECT_EQ(table->action(QStringLiteral("File")),
              table->menu(QStringLiteral("File"))->menuAction());
    // An unknown name gives a null pointer rather than an error.
    EXPECT_EQ(table->action(QStringLiteral("Nothing")), nullptr);

    // Bold is triggered twice. As a checkable action it toggles, so its handler first sees true
    // and then false.
    for (const char* name : {"Open", "Quit", "Bold", "Copy", "Deep", "Bold"})
        table->action(QString::fromLatin1(name))->trigger();
    EXPECT_EQ(ran, (QStringList{"Open", "Quit", "Bold=1", "Copy", "Deep", "Bold=0"}));
    // An empty problem list confirms that every entry had a handler and landed in one of the
    // filled places.
    EXPECT_EQ(table->problems(), QStringList());
}

// Each entry that breaks a rule gives one message, in table order. A name used twice is reported
// once, an entry without a handler is named as such, and an entry whose place is never filled is
// named too.
TEST(CommandTableTest, NamesTheMistakesOfATable) {
    QWidget owner;
    QMenu menu;
    // A handler that does nothing counts as a handler; only the empty {} of Idle is reported.
    const commands::Handler nothing = [](bool) {};
    commands::CommandTable table(
        {
            {"Menu", "Twice", "一", {}, {}, nothing},
            {"Menu", "Twice", "二", {}, {}, nothing},
            {"Menu", "Idle", "闲", {}, {}, {}},
            {"Elsewhere", "Lost", "失", {}, {}, nothing},
        },
        &owner);
    table.fill(QStringLiteral("Menu"), &menu);
    EXPECT_EQ(table.problems(), (QStringList{"Twice: named twice", "Idle: no handler",
                                             "Lost: not in any filled place"}));
}
