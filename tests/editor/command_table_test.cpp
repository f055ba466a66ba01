// The article editor's menus, tool bars and popups: every command where it
// belongs, with its text, shortcut, picture and tips, and its handler
// connected.
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "editor/EditorCommands.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/MenuRows.h"
#include "widgets/CommandTable.h"
#include "widgets/Icons.h"

using editortest::EditorFixture;
using testsupport::ExpectedRow;

namespace {

QIcon I(int index) {
    return icons::icon(index);
}
QIcon C(const char* name) {
    return icons::commandIcon(QString::fromLatin1(name));
}

// Each row gives the container, the object name, the shown text, the shortcut and the icon,
// followed by three more columns compared as given. A "-" name stands for a separator. Rows are
// listed in the order the test gathers them: the menu bar first, then ToolBar1, ToolBar2,
// PanePopup and FieldPopup. The file icon is passed in because it comes from the editor's style at
// run time.
std::vector<ExpectedRow> editorRows(const QIcon& fileIcon) {
    return {
        {"MenuBar", "FileMenu", "文件(&F)", "", {}, "", "", ""},
        {"FileMenu", "FileNewItem", "新建(&N)", "Ctrl+N", fileIcon, "", "", ""},
        {"FileMenu", "FileOpenItem", "打开(&O)...", "Ctrl+O", I(icons::Import), "", "", ""},
        {"FileMenu", "FileSaveItem", "文件存盘(&S)", "Ctrl+S", I(icons::Export), "", "", ""},
        {"FileMenu", "FileSaveAsItem", "文件另存(&A)", "", {}, "", "", ""},
        {"FileMenu", "FileSaveDb", "存入数据库(&D)", "Ctrl+D", I(icons::AppendDb), "", "", ""},
        {"FileMenu", "-", "", "", {}, "", "", ""},
        {"FileMenu", "FileOopenWord", "导入外部文档(&G)", "", {}, "", "", ""},
        {"FileMenu", "-", "", "", {}, "", "", ""},
        {"FileMenu", "FilePrintItem", "打印(&p)", "Ctrl+P", I(icons::Print), "", "", ""},
        {"FileMenu", "-", "", "", {}, "", "", ""},
        {"FileMenu", "FileExitItem", "退出(&X)", "Alt+X", {}, "", "", ""},
        {"MenuBar", "EditMenu", "编辑(&E)", "", {}, "", "", ""},
        {"EditMenu", "EditUndo", "撤销(&U) ", "Ctrl+Z", C("undo"), "", "Undo the last action", "x"},
        {"EditMenu", "EditRedo", "重做(&R)", "Ctrl+Y", C("redo"), "", "Redo the last action", "x"},
        {"EditMenu", "-", "", "", {}, "", "", ""},
        {"EditMenu", "EditCut", "剪切(&T)", "Ctrl+X", C("cut"), "", "Delete selected item", "x"},
        {"EditMenu", "EditCopy", "复制(&C)", "Ctrl+C", C("copy"), "",
         "Copy selected item to clipboard", "x"},
        {"EditMenu", "EditPaste", "粘贴(&P)", "Ctrl+V", C("paste"), "",
         "Paste contents of clipboard", "x"},
        {"EditMenu",
         "EditPasteSpecial",
         "选择性粘贴(&S)",
         "",
         {},
         "",
         "Inserts Clipboard contents with options",
         "x"},
        {"EditMenu", "EditPasteHtml", "粘贴网页格式(&H)\tCtrl+H", "", C("pasteweb"), "", "", "x"},
        {"EditMenu", "EditDelete", "删除(&D)", "Ctrl+Del", C("delete"), "", "", "x"},
        {"EditMenu", "EditSelectAll", "全选(&l)", "Ctrl+A", C("selectall"), "",
         "Selects the entire document", ""},
        {"EditMenu", "-", "", "", {}, "", "", ""},
        {"EditMenu", "EditFind", "查找(&F)...", "Ctrl+F", C("find"), "", "Finds the specified text",
         ""},
        {"EditMenu", "EditFindNext", "下一个(&N)", "F3", {}, "", "", ""},
        {"EditMenu", "EditReplace", "替换(&E)...", "Ctrl+H", C("replace"), "",
         "Replaces specific text with different text", ""},
        {"EditMenu", "-", "", "", {}, "", "", ""},
        {"EditMenu",
         "EditObjProps",
         "对象属性(&O)",
         "Alt+Return",
         {},
         "",
         "Change selected object's properties",
         "x"},
        {"MenuBar", "InsertMenu", "插入(&I)", "", {}, "", "", ""},
        {"InsertMenu", "InsertObject", "对象(&O)", "", C("object"), "",
         "Inserts new embedded object", ""},
        {"InsertMenu", "InsertPicture", "图片(&P)", "", C("picture"), "", "Inserts picture", ""},
        {"MenuBar", "FormatMenu", "格式(&O)", "", {}, "", "", ""},
        {"FormatMenu", "FormatFont", "字体(&F)", "", C("font"), "", "", ""},
        {"FormatMenu", "FormatParagraph", "段落(&P)", "", C("paragraph"), "", "", ""},
        {"FormatMenu", "-", "", "", {}, "", "", ""},
        {"FormatMenu", "FormatProtected", "文本只读(&O)", "", {}, "", "", "c"},
        {"FormatMenu", "FormatDisabled", "颜色减淡(&D)", "", {}, "", "", "c"},
        {"FormatMenu", "FormatHidden", "隐藏文本(&H)", "", {}, "", "", "c"},
        {"ToolBar1", "NewBtn", "新建", "", fileIcon, "", "", ""},
        {"ToolBar1", "OpenBtn", "打开", "", I(icons::Import), "", "", ""},
        {"ToolBar1", "SaveBtn", "存为文件", "", I(icons::Export), "", "", ""},
        {"ToolBar1", "SaveDbBtn", "存入数据库", "", I(icons::AppendDb), "", "", ""},
        {"ToolBar1", "PrintBtn", "打印", "", I(icons::Print), "", "", ""},
        {"ToolBar1", "FindBtn", "查找", "", C("find"), "", "", ""},
        {"ToolBar1", "ReplaceBtn", "替换", "", C("replace"), "", "", ""},
        {"ToolBar1", "CutBtn", "剪切", "", C("cut"), "", "", "x"},
        {"ToolBar1", "CopyBtn", "复制", "", C("copy"), "", "", "x"},
        {"ToolBar1", "PasteBtn", "粘贴", "", C("paste"), "", "", "x"},
        {"ToolBar1", "PasteHtmlBtn", "粘贴网页格式", "", C("pasteweb"), "", "", "x"},
        {"ToolBar1", "UndoBtn", "撤销", "", C("undo"), "", "", "x"},
        {"ToolBar1", "RedoBtn", "重做", "", C("redo"), "", "", "x"},
        {"ToolBar1", "SelectAllBtn", "全选", "", C("selectall"), "", "", ""},
        {"ToolBar1", "DeleteBtn", "删除", "", C("delete"), "", "", "x"},
        {"ToolBar1", "InsertPictureBtn", "插图", "", C("picture"), "插入图片", "", ""},
        {"ToolBar1", "InsertObjectBtn", "插入对象", "", C("object"), "", "", ""},
        {"ToolBar2", "FontName", "", "", {}, "", "", ""},
        {"ToolBar2", "FontSize", "", "", {}, "", "", ""},
        {"ToolBar2", "-", "", "", {}, "", "", ""},
        {"ToolBar2", "FormatBold", "加粗", "", C("bold"), "", "", "c"},
        {"ToolBar2", "FormatItalic", "倾斜", "", C("italic"), "", "", "c"},
        {"ToolBar2", "FormatUnderline", "下划线", "", C("underline"), "", "", "c"},
        {"ToolBar2", "-", "", "", {}, "", "", ""},
        {"ToolBar2", "FormatTextColor", "字体颜色", "", C("textcolor"), "", "", ""},
        {"ToolBar2", "FormatBackColor", "文字背景", "", C("backcolor"), "", "", ""},
        {"ToolBar2", "-", "", "", {}, "", "", ""},
        {"ToolBar2", "AlignLeft", "左对齐", "", C("left"), "", "", "c"},
        {"ToolBar2", "AlignCenter", "中心对齐", "", C("center"), "", "", "c"},
        {"ToolBar2", "AlignRight", "右对齐", "", C("right"), "", "", "c"},
        {"ToolBar2", "-", "", "", {}, "", "", ""},
        {"ToolBar2", "FormatBullets", "项目符号", "", C("bullets"), "", "", "c"},
        {"ToolBar2", "-", "", "", {}, "", "", ""},
        {"ToolBar2", "FormatSuperscript", "上标", "", C("superscript"), "", "", "c"},
        {"ToolBar2", "FormatSubscript", "下标", "", C("subscript"), "", "", "c"},
        {"PanePopup", "PopupCut", "剪切(&C)", "Ctrl+X", C("cut"), "", "", "x"},
        {"PanePopup", "PopupCopy", "复制(&O)", "Ctrl+C", C("copy"), "", "", "x"},
        {"PanePopup", "PopupPaste", "粘贴(&P)", "Ctrl+V", C("paste"), "", "", "x"},
        {"PanePopup", "PopupPasteHtml", "粘贴网页格式\tCtrl+H", "", {}, "", "", ""},
        {"PanePopup", "OutBmpItm", "导出图片\tCtrl+O", "", {}, "", "", ""},
        {"FieldPopup", "FieldCut", "剪切(&C)", "", {}, "", "", ""},
        {"FieldPopup", "FieldCopy", "复制(&O)", "", {}, "", "", ""},
        {"FieldPopup", "FieldPaste", "粘贴(&P)", "", {}, "", "", ""},
    };
}

}  // namespace

TEST_F(EditorFixture, EditorMenusToolBarsAndPopupsHoldEveryCommandInItsPlace) {
    // The paste commands follow the clipboard: an empty one disables them.
    QApplication::clipboard()->clear();
    // Assigning the new editor destroys the one built in SetUp, so main->AddForm must point to the
    // new one. That editor is built after the clipboard is emptied, so its paste commands start
    // from an empty clipboard.
    ed = std::make_unique<TAddForm>(main->session(), main->library(), main->editorHost());
    main->AddForm = ed.get();
    // The menu bar's rows are collected under the name "MenuBar". Each other container is found
    // among the editor's children by object name, and a missing one stops the test.
    std::vector<testsupport::MenuRow> got = testsupport::menuRows(ed->menuBar(), "MenuBar");
    for (const char* name : {"ToolBar1", "ToolBar2", "PanePopup", "FieldPopup"}) {
        auto* container = ed->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(container, nullptr) << name;
        const auto rows = testsupport::menuRows(container);
        got.insert(got.end(), rows.begin(), rows.end());
    }
    testsupport::expectRows(got, editorRows(ed->style()->standardIcon(QStyle::SP_FileIcon)));
    // The window's table and the editor's: every row has its handler and
    // found its place.
    const auto tables = ed->findChildren<commands::CommandTable*>();
    // The editor must hold exactly two command tables. A non-empty problems() list from either one
    // fails the test and shows its entries.
    ASSERT_EQ(tables.size(), 2);
    for (const commands::CommandTable* t : tables) EXPECT_EQ(t->problems(), QStringList());
}

TEST_F(EditorFixture, TriggeringAnEditorCommandRunsItsHandler) {
    EditorCommands* c = ed->commands();
    richtext::RichEditCtrl* pane = ed->Editor;
    // Protected changes are allowed only while the pane is refilled with "abc", and the caret is
    // left at the start.
    auto reset = [&] {
        c->setAllowProtectedChange(true);
        pane->clearAll();
        pane->replaceSel(QStringLiteral("abc"));
        c->setAllowProtectedChange(false);
        pane->setSel(0, 0);
    };
    const struct {
        const char* name;
        bool selectFirst;
        std::function<bool()> done;
    } cases[] = {
        {"EditSelectAll", false, [&] { return pane->selLength() == 3; }},
        {"SelectAllBtn", false, [&] { return pane->selLength() == 3; }},
        {"FormatBold", true,
         [&] { return (pane->selAttributes().style & richtext::StyleBold) != 0; }},
        {"AlignCenter", true, [&] { return pane->paraAttributes().alignment == 2; }},
    };
    for (const auto& k : cases) {
        reset();
        // Commands that act on the selection get all three characters selected first.
        if (k.selectFirst) pane->setSel(0, 3);
        // SelectionChange is run by hand after the selection is set and before the trigger.
        c->SelectionChange();
        QAction* a = c->action(QString::fromLatin1(k.name));
        ASSERT_NE(a, nullptr) << k.name;
        a->trigger();
        EXPECT_TRUE(k.done()) << k.name;
    }
    // A file command of the window: a new, unmodified document is empty.
    reset();
    // With the modified flag cleared, FileNewItem has no unsaved text pending when it starts the
    // new document.
    pane->setModified(false);
    ed->FileNewItem->trigger();
    EXPECT_EQ(pane->document()->toPlainText(), QString());
}
