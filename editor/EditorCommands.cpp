// Construction of the editor's commands: the table of its commands, the
// menus, the edit buttons of the file/edit bar, the format bar and the
// context menus built from it.
#include "editor/EditorCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QToolButton>

#include "editor/FindReplace.h"
#include "platform/Shell.h"
#include "widgets/CommandTable.h"

EditorCommands::EditorCommands(QMainWindow* window, richtext::RichEditCtrl* pane,
                               QStatusBar* status)
    : QObject(window), window_(window), pane_(pane), status_(status) {
    // The find/replace part must exist before commandRows runs: its find lambda copies find_.get()
    // when the table is built, so creating find_ later would bind every find command to a null
    // object.
    find_ = std::make_unique<EditorFindReplace>(window, pane);
    table_ = new commands::CommandTable(commandRows(), this);
    // buildGroups looks up actions by name, so it has to follow the table's construction; install
    // later relies on the colour menus built here for the format bar's two colour buttons.
    buildGroups();
    buildColorMenus();
    buildContextMenus();

    // Script, background colour, greyed and hidden text need a second
    // generation control.
    const bool v2 = richtext::RichEditCtrl::kVersion >= 2;
    // With a control whose kVersion is below 2, these five actions stay disabled wherever they
    // appear (menu, format bar), since the table gives each name one shared action.
    for (const char* name : {"FormatSuperscript", "FormatSubscript", "FormatBackColor",
                             "FormatDisabled", "FormatHidden"})
        action(QString::fromLatin1(name))->setEnabled(v2);

    // Without a pane nothing is connected and the pane menu, though built, is never popped up.
    if (pane_) {
        connect(pane_, &richtext::RichEditCtrl::contentChanged, this,
                &EditorCommands::RichEditChange);
        connect(pane_, &richtext::RichEditCtrl::selectionChangedEx, this,
                &EditorCommands::SelectionChange);
        connect(pane_, &richtext::RichEditCtrl::urlClicked, this,
                [this](const QString& url, Qt::MouseButton button) {
                    // Only a left click opens the link; other buttons are ignored.
                    if (button == Qt::LeftButton) platform::openLink(window_, url);
                });
        pane_->installEventFilter(this);
        pane_->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the viewport's coordinates, so it is mapped from the viewport,
        // not from the pane, to the screen.
        connect(pane_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            paneMenu_->popup(pane_->viewport()->mapToGlobal(pos));
        });
    }
    if (window_) window_->installEventFilter(this);
    // The clipboard watcher lives as long as this object.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &EditorCommands::UpdatePasteCommands);
}

// Defined here rather than in the header so the unique_ptr member deletes EditorFindReplace as a
// complete type; the header only forward-declares it.
EditorCommands::~EditorCommands() = default;

// Every menu entry, bar button and popup item is reached through this lookup by the object name
// given in commandRows; the header documents a null result for names the table lacks.
QAction* EditorCommands::action(const QString& objectName) const {
    return table_->action(objectName);
}

// Rows are grouped by place: "MenuBar" rows marked Submenu become menus, and the other rows name
// the menu, bar or popup they go into. The same handler may appear under several names, each with
// its own action.
std::vector<commands::Command> EditorCommands::commandRows() {
    using commands::call;
    using commands::Checkable;
    using commands::SeparatorBefore;
    using commands::Submenu;
    // on wraps a parameterless member handler, while onDown wraps handlers that take the action's
    // checked state, so Bold receives true when the button ends up pressed.
    auto on = [this](void (EditorCommands::*handler)()) { return call(this, handler); };
    auto onDown = [this](void (EditorCommands::*handler)(bool)) { return call(this, handler); };
    EditorFindReplace* f = find_.get();
    auto find = [f](void (EditorFindReplace::*handler)()) { return call(f, handler); };
    // The hook is read at click time, so the window may assign onPasteWebFormat after
    // construction; while it is empty the command does nothing.
    auto pasteWeb = call([this] {
        if (onPasteWebFormat) onPasteWebFormat();
    });
    auto exportPicture = call([this] {
        if (onExportPicture) onExportPicture();
    });
    // The tag is passed through as the paragraph alignment value: left gives 0, right gives 1 and
    // centre gives 2, so the values do not follow the buttons' order on the bar.
    auto align = [this](int tag) { return call([this, tag] { AlignButtonClick(tag); }); };
    // The colour buttons open their colour menu; the menu's entries act.
    const auto opensItsMenu = call([] {});
    using Self = EditorCommands;

    // clang-format off
    return {
        // place, name, text, picture, shortcut, handler, flags, status tip, tool tip
        {"MenuBar", "EditMenu", "编辑(&E)", {}, {}, {}, Submenu},
        {"EditMenu", "EditUndo", "撤销(&U) ", "undo", "Ctrl+Z", on(&Self::EditUndoClick), 0, "Undo the last action"},
        {"EditMenu", "EditRedo", "重做(&R)", "redo", "Ctrl+Y", on(&Self::EditRedoClick), 0, "Redo the last action"},
        {"EditMenu", "EditCut", "剪切(&T)", "cut", "Ctrl+X", on(&Self::EditCutClick), SeparatorBefore, "Delete selected item"},
        {"EditMenu", "EditCopy", "复制(&C)", "copy", "Ctrl+C", on(&Self::EditCopyClick), 0, "Copy selected item to clipboard"},
        {"EditMenu", "EditPaste", "粘贴(&P)", "paste", "Ctrl+V", on(&Self::EditPasteClick), 0, "Paste contents of clipboard"},
        {"EditMenu", "EditPasteSpecial", "选择性粘贴(&S)", {}, {}, on(&Self::EditPasteSpecialClick), 0, "Inserts Clipboard contents with options"},
        // Ctrl+H is shown here but reaches "替换(&E)...", which carries it too.
        {"EditMenu", "EditPasteHtml", "粘贴网页格式(&H)\tCtrl+H", "pasteweb", {}, pasteWeb},
        {"EditMenu", "EditDelete", "删除(&D)", "delete", "Ctrl+Del", on(&Self::EditDeleteClick)},
        {"EditMenu", "EditSelectAll", "全选(&l)", "selectall", "Ctrl+A", on(&Self::EditSelectAllClick), 0, "Selects the entire document"},
        {"EditMenu", "EditFind", "查找(&F)...", "find", "Ctrl+F", find(&EditorFindReplace::EditFindClick), SeparatorBefore, "Finds the specified text"},
        {"EditMenu", "EditFindNext", "下一个(&N)", {}, "F3", find(&EditorFindReplace::EditFindNextItemClick)},
        {"EditMenu", "EditReplace", "替换(&E)...", "replace", "Ctrl+H", find(&EditorFindReplace::EditReplaceClick), 0, "Replaces specific text with different text"},
        {"EditMenu", "EditObjProps", "对象属性(&O)", {}, "Alt+Return", on(&Self::EditObjPropsClick), SeparatorBefore, "Change selected object's properties"},

        {"MenuBar", "InsertMenu", "插入(&I)", {}, {}, {}, Submenu},
        {"InsertMenu", "InsertObject", "对象(&O)", "object", {}, on(&Self::InsertObjectClick), 0, "Inserts new embedded object"},
        {"InsertMenu", "InsertPicture", "图片(&P)", "picture", {}, on(&Self::InsertPictureClick), 0, "Inserts picture"},

        {"MenuBar", "FormatMenu", "格式(&O)", {}, {}, {}, Submenu},
        {"FormatMenu", "FormatFont", "字体(&F)", "font", {}, on(&Self::FormatFontClick)},
        {"FormatMenu", "FormatParagraph", "段落(&P)", "paragraph", {}, on(&Self::FormatParagraphClick)},
        {"FormatMenu", "FormatProtected", "文本只读(&O)", {}, {}, on(&Self::ProtectedClick), Checkable | SeparatorBefore},
        {"FormatMenu", "FormatDisabled", "颜色减淡(&D)", {}, {}, on(&Self::DisabledClick), Checkable},
        {"FormatMenu", "FormatHidden", "隐藏文本(&H)", {}, {}, on(&Self::HiddenClick), Checkable},

        // The edit buttons of the file/edit bar: the caption is the tool tip.
        {"FileEditBar", "FindBtn", "查找", "find", {}, find(&EditorFindReplace::EditFindClick)},
        {"FileEditBar", "ReplaceBtn", "替换", "replace", {}, find(&EditorFindReplace::EditReplaceClick)},
        {"FileEditBar", "CutBtn", "剪切", "cut", {}, on(&Self::EditCutClick)},
        {"FileEditBar", "CopyBtn", "复制", "copy", {}, on(&Self::EditCopyClick)},
        {"FileEditBar", "PasteBtn", "粘贴", "paste", {}, on(&Self::EditPasteClick)},
        {"FileEditBar", "PasteHtmlBtn", "粘贴网页格式", "pasteweb", {}, pasteWeb},
        {"FileEditBar", "UndoBtn", "撤销", "undo", {}, on(&Self::EditUndoClick)},
        {"FileEditBar", "RedoBtn", "重做", "redo", {}, on(&Self::EditRedoClick)},
        {"FileEditBar", "SelectAllBtn", "全选", "selectall", {}, on(&Self::EditSelectAllClick)},
        {"FileEditBar", "DeleteBtn", "删除", "delete", {}, on(&Self::EditDeleteClick)},
        {"FileEditBar", "InsertPictureBtn", "插图", "picture", {}, on(&Self::InsertPictureClick), 0, {}, "插入图片"},
        {"FileEditBar", "InsertObjectBtn", "插入对象", "object", {}, on(&Self::InsertObjectClick)},

        // The format bar, after its font name and size boxes.
        {"FormatBar", "FormatBold", "加粗", "bold", {}, onDown(&Self::BoldButtonClick), Checkable | SeparatorBefore},
        {"FormatBar", "FormatItalic", "倾斜", "italic", {}, onDown(&Self::ItalicButtonClick), Checkable},
        {"FormatBar", "FormatUnderline", "下划线", "underline", {}, onDown(&Self::UnderlineButtonClick), Checkable},
        {"FormatBar", "FormatTextColor", "字体颜色", "textcolor", {}, opensItsMenu, SeparatorBefore},
        {"FormatBar", "FormatBackColor", "文字背景", "backcolor", {}, opensItsMenu},
        {"FormatBar", "AlignLeft", "左对齐", "left", {}, align(0), Checkable | SeparatorBefore},
        {"FormatBar", "AlignCenter", "中心对齐", "center", {}, align(2), Checkable},
        {"FormatBar", "AlignRight", "右对齐", "right", {}, align(1), Checkable},
        {"FormatBar", "FormatBullets", "项目符号", "bullets", {}, onDown(&Self::BulletsButtonClick), Checkable | SeparatorBefore},
        {"FormatBar", "FormatSuperscript", "上标", "superscript", {}, on(&Self::ScriptButtonClick), Checkable | SeparatorBefore},
        {"FormatBar", "FormatSubscript", "下标", "subscript", {}, on(&Self::ScriptButtonClick), Checkable},

        {"PanePopup", "PopupCut", "剪切(&C)", "cut", "Ctrl+X", on(&Self::EditCutClick)},
        {"PanePopup", "PopupCopy", "复制(&O)", "copy", "Ctrl+C", on(&Self::EditCopyClick)},
        {"PanePopup", "PopupPaste", "粘贴(&P)", "paste", "Ctrl+V", on(&Self::EditPasteClick)},
        {"PanePopup", "PopupPasteHtml", "粘贴网页格式\tCtrl+H", {}, {}, pasteWeb},
        {"PanePopup", "OutBmpItm", "导出图片\tCtrl+O", {}, {}, exportPicture},

        {"FieldPopup", "FieldCut", "剪切(&C)", {}, {}, on(&Self::EditCutClick)},
        {"FieldPopup", "FieldCopy", "复制(&O)", {}, {}, on(&Self::EditCopyClick)},
        {"FieldPopup", "FieldPaste", "粘贴(&P)", {}, {}, on(&Self::EditPasteClick)},
    };
    // clang-format on
}

// The alignment buttons are exclusive, so checking one unchecks the other two and clicking the
// checked one leaves it checked. The script pair is ExclusiveOptional: at most one is checked, and
// clicking the checked one clears both, which ScriptButtonClick reads as Script::None.
void EditorCommands::buildGroups() {
    alignGroup_ = new QActionGroup(this);
    alignGroup_->setExclusive(true);
    for (const char* name : {"AlignLeft", "AlignCenter", "AlignRight"})
        alignGroup_->addAction(action(name));
    // The group is parented to this object and needs no member, since nothing looks it up later.
    auto* scripts = new QActionGroup(this);
    scripts->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    scripts->addAction(action("FormatSuperscript"));
    scripts->addAction(action("FormatSubscript"));
}

namespace {

// Menus given this style have every item, except separators, kMenuItemHeight pixels high; all
// other sizes come from the base style.
class EditorMenuStyle : public QProxyStyle {
  public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // When the option is not a menu-item option the cast yields null and the base size is
            // kept.
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator)
                s.setHeight(EditorCommands::kMenuItemHeight);
        }
        return s;
    }
};

}  // namespace

void EditorCommands::useEditorMenuLook(QMenu* menu) {
    // One style for every editor menu, alive as long as the program: a menu
    // may outlive any window that could own it.
    static EditorMenuStyle* style = new EditorMenuStyle;
    if (menu) menu->setStyle(style);
}

// Each argument may be null to skip that part. It must be called after construction, since the
// format bar takes the colour menus built then. The three update calls then give the freshly added
// controls their initial checked, enabled and caption state.
void EditorCommands::install(QMenuBar* menuBar, QToolBar* fileEditBar, QToolBar* formatBar) {
    if (menuBar) buildMenus(menuBar);
    // The file/edit buttons are 22 pixels high, those of the format bar 23.
    if (fileEditBar) fillBar(QStringLiteral("FileEditBar"), fileEditBar, 22);
    if (formatBar) buildFormatBar(formatBar);
    SelectionChange();
    RichEditChange();
    UpdatePasteCommands();
}

void EditorCommands::buildMenus(QMenuBar* menuBar) {
    table_->fill(QStringLiteral("MenuBar"), menuBar);
    editMenu_ = table_->menu(QStringLiteral("EditMenu"));
    insertMenu_ = table_->menu(QStringLiteral("InsertMenu"));
    formatMenu_ = table_->menu(QStringLiteral("FormatMenu"));
    // Only these three menus get the fixed item height; the window's own menus keep their style.
    for (QMenu* m : {editMenu_, insertMenu_, formatMenu_}) useEditorMenuLook(m);
    // The menus' shortcuts work while focus is anywhere in the window.
    for (QMenu* m : {editMenu_, insertMenu_, formatMenu_})
        for (QAction* a : m->actions())
            if (!a->isSeparator()) window_->addAction(a);
}

// Buttons are only sized after table_->fill has placed the actions, since widgetForAction returns
// no widget before that.
void EditorCommands::fillBar(const QString& place, QToolBar* bar, int height) {
    bar->setIconSize(QSize(16, 16));
    table_->fill(place, bar);
    for (const commands::Command& row : table_->rows()) {
        // Rows of other places are skipped, so only this bar's buttons are resized.
        if (place != QLatin1String(row.place)) continue;
        QAction* a = action(QString::fromLatin1(row.name));
        // Actions that the bar does not show as tool buttons are left untouched.
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            // The button takes its action's object name, so it can be found by the same name.
            b->setObjectName(a->objectName());
            b->setAutoRaise(true);
            b->setFixedSize(24, height);
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
}

// The two boxes are added before fillBar so they come first on the bar, ahead of the bold button.
void EditorCommands::buildFormatBar(QToolBar* bar) {
    fontName_ = new QFontComboBox(bar);
    fontName_->setObjectName(QStringLiteral("FontName"));
    fontName_->setEditable(true);
    fontName_->setMinimumWidth(150);
    fontName_->setToolTip(QStringLiteral("字体"));
    bar->addWidget(fontName_);
    // textActivated is emitted for the user's choices only, so setting the box while following the
    // selection applies nothing.
    connect(fontName_, &QComboBox::textActivated, this, &EditorCommands::FontNameChange);

    fontSize_ = new QSpinBox(bar);
    fontSize_->setObjectName(QStringLiteral("FontSize"));
    // The box accepts any positive size; FontSizeChange caps it, so typing 5000 applies 1638
    // points.
    fontSize_->setRange(1, 2147483647);
    fontSize_->setValue(8);
    // Without keyboard tracking, valueChanged fires on Enter or focus loss, not per keystroke, so
    // typing 12 never applies 1 first.
    fontSize_->setKeyboardTracking(false);
    fontSize_->setFixedWidth(56);
    fontSize_->setToolTip(QStringLiteral("字号"));
    bar->addWidget(fontSize_);
    connect(fontSize_, &QSpinBox::valueChanged, this, &EditorCommands::FontSizeChange);
    // Enter applies the size even when the box already shows it: a selection
    // of several sizes shows the size of its first character.
    if (auto* edit = fontSize_->findChild<QLineEdit*>()) {
        // Example: a selection of 10- and 14-point text shows 10; typing 10 and pressing Enter
        // leaves the value unchanged so valueChanged stays silent, but this handler still applies
        // 10 to the whole selection.
        connect(edit, &QLineEdit::returnPressed, this,
                [this] { FontSizeChange(fontSize_->value()); });
    }

    fillBar(QStringLiteral("FormatBar"), bar, 23);
    // colorMenu_ and backMenu_ come from buildColorMenus, called in the constructor; the button
    // gets whichever pointer those members hold at this point.
    const std::pair<const char*, QMenu*> colours[] = {{"FormatTextColor", colorMenu_},
                                                      {"FormatBackColor", backMenu_}};
    for (const auto& [name, menu] : colours) {
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action(name)));
        if (!b) continue;
        b->setMenu(menu);
        // A click opens the menu at once; the action's own handler does nothing, and the style
        // sheet hides the arrow the menu would add.
        b->setPopupMode(QToolButton::InstantPopup);
        b->setStyleSheet(
            QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    }
}

void EditorCommands::buildContextMenus() {
    // Both popups are children of the window.
    paneMenu_ = new QMenu(window_);
    paneMenu_->setObjectName(QStringLiteral("PanePopup"));
    // The menu's object name doubles as the table place of its rows.
    table_->fill(paneMenu_->objectName(), paneMenu_);
    connect(paneMenu_, &QMenu::aboutToShow, this, [this] {
        // "导出图片" only while the selection is exactly one embedded object.
        action("OutBmpItm")->setVisible(pane_ && pane_->isSingleObjectSelected());
    });

    useEditorMenuLook(paneMenu_);

    fieldMenu_ = new QMenu(window_);
    fieldMenu_->setObjectName(QStringLiteral("FieldPopup"));
    useEditorMenuLook(fieldMenu_);
    table_->fill(fieldMenu_->objectName(), fieldMenu_);
    connect(fieldMenu_, &QMenu::aboutToShow, this, [this] {
        // Fields not passed to setFields are looked up by name on first use; since the pointers
        // are QPointer, a destroyed field reads as null and the lookup is tried again.
        if (!title_ && window_) title_ = window_->findChild<QLineEdit*>(QStringLiteral("EdtTheme"));
        if (!category_ && window_)
            category_ = window_->findChild<QComboBox*>(QStringLiteral("CBXgroup"));
        // Cut and copy are enabled when either field has selected text; paste is always enabled.
        bool selected = title_ && title_->hasSelectedText();
        if (category_ && category_->lineEdit() && category_->lineEdit()->hasSelectedText())
            selected = true;
        action("FieldCut")->setEnabled(selected);
        action("FieldCopy")->setEnabled(selected);
        action("FieldPaste")->setEnabled(true);
    });
}

QMenu* EditorCommands::fieldMenu() {
    return fieldMenu_;
}

void EditorCommands::setFields(QLineEdit* title, QComboBox* category) {
    // Fields set here take precedence over the by-name lookup in the field menu.
    title_ = title;
    category_ = category;
}

// Looks up the status bar's label named panel followed by the index, e.g. index 1 gives "panel1";
// null when there is no status bar or no such label.
QLabel* EditorCommands::panel(int index) const {
    if (!status_) return nullptr;
    return status_->findChild<QLabel*>(QStringLiteral("panel%1").arg(index));
}
