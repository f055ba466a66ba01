// The article editor window's layout: fields, tool bars, the file menu, the
// status bar and the fields' popup menus.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/Addunit.h"
#include "editor/EditorCommands.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "richtext/RichEditCtrl.h"
#include "session/Session.h"
#include "store/Articles.h"
#include "store/ErrorText.h"
#include "widgets/CommandTable.h"
#include "widgets/Icons.h"
#include "widgets/ViewerFindDialog.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::prompt;

// Builds the window top to bottom: two tool bars, then a column holding the header fields, the
// document pane and the bottom panel. The tool bars carry object names, which
// QMainWindow::saveState and restoreState go by.
void TAddForm::buildLayout() {
    ToolBar1 = addToolBar(QStringLiteral("文件编辑"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    // The break puts the format bar on its own row below the file/edit bar.
    addToolBarBreak();
    ToolBar2 = addToolBar(QStringLiteral("格式"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(16, 16));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: category, title and the rich-text flag.
    auto* header = new QWidget(central);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 6, 8, 6);
    auto* lblGroup = new QLabel(QStringLiteral("文章分类："), header);
    CBXgroup = new QComboBox(header);
    CBXgroup->setObjectName(QStringLiteral("CBXgroup"));
    CBXgroup->setEditable(true);
    // The category box is editable but typed text is never added to its list. The category is read
    // from currentText.
    CBXgroup->setInsertPolicy(QComboBox::NoInsert);
    CBXgroup->setMinimumWidth(160);
    lblGroup->setBuddy(CBXgroup);
    auto* lblTheme = new QLabel(QStringLiteral("文章题目："), header);
    EdtTheme = new QLineEdit(header);
    EdtTheme->setObjectName(QStringLiteral("EdtTheme"));
    lblTheme->setBuddy(EdtTheme);
    ChkIsformat = new QCheckBox(QStringLiteral("是否保存文章格式"), header);
    ChkIsformat->setObjectName(QStringLiteral("ChkIsformat"));
    ChkIsformat->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
    hl->addWidget(lblGroup);
    hl->addWidget(CBXgroup);
    hl->addSpacing(12);
    hl->addWidget(lblTheme);
    // Stretch 1: the title field takes the header's spare width.
    hl->addWidget(EdtTheme, 1);
    hl->addSpacing(12);
    hl->addWidget(ChkIsformat);
    column->addWidget(header);

    // The document pane.
    Editor = new richtext::RichEditCtrl(central);
    Editor->setObjectName(QStringLiteral("Editor"));
    // FileNew derives the default character attributes from Editor->font(), so this font is the
    // one new text starts in.
    QFont paneFont(QStringLiteral("Arial"));
    paneFont.setPixelSize(12);
    Editor->setFont(paneFont);
    // Tab stays in the pane and inserts a tab character instead of moving the focus.
    Editor->setTabChangesFocus(false);
    QPalette pal = Editor->palette();  // the selection stays visible without focus
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    Editor->setPalette(pal);
    // Stretch 1: the pane takes all the height the header and the bottom panel leave.
    column->addWidget(Editor, 1);

    // Bottom panel: the two database buttons and the note.
    auto* bottom = new QWidget(central);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    // The panel's status tip shows in the status bar while the pointer is over it.
    bottom->setStatusTip(QStringLiteral("数据操作快捷栏"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 6, 8, 6);
    BtnAdd = new QPushButton(QStringLiteral("将文章存入数据库"), bottom);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnAdd->setStatusTip(QStringLiteral("存入数据库提交按钮"));
    BtnAdd->setToolTip(BtnAdd->statusTip());
    BtnModify = new QPushButton(QStringLiteral("修改数据库中文章"), bottom);
    BtnModify->setObjectName(QStringLiteral("BtnModify"));
    BtnModify->setStatusTip(QStringLiteral("文章修改提交按钮"));
    BtnModify->setToolTip(BtnModify->statusTip());
    NoteMemo = new QPlainTextEdit(bottom);
    NoteMemo->setObjectName(QStringLiteral("NoteMemo"));
    // A read-only note without frame or scroll bars, sized for its two lines of text.
    NoteMemo->setReadOnly(true);
    NoteMemo->setFrameShape(QFrame::NoFrame);
    NoteMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NoteMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NoteMemo->setPlainText(
        QStringLiteral("友情提示：格式化存取大尺寸照片，能够导致数据库剧增，程序速度变慢，\n"
                       "请慎重使用！"));
    QPalette np = NoteMemo->palette();
    np.setColor(QPalette::Text, QColor(128, 0, 0));
    // The base colour is set to the window colour so the note blends into the panel, and its dark
    // red text stands out.
    np.setColor(QPalette::Base, np.color(QPalette::Window));
    NoteMemo->setPalette(np);
    // Two line spacings plus 10 pixels. With a 16 pixel line spacing, that is 42 pixels.
    NoteMemo->setFixedHeight(NoteMemo->fontMetrics().lineSpacing() * 2 + 10);
    bl->addWidget(BtnAdd);
    bl->addWidget(BtnModify);
    bl->addSpacing(12);
    bl->addWidget(NoteMemo, 1);
    column->addWidget(bottom);

    setCentralWidget(central);

    // The menu's "存入数据库" entry and the SaveDbBtn button call BtnAddClick too, so all three run the
    // same handler.
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnModify, &QPushButton::clicked, this, [this] { BtnModifyClick(); });
}

// One command table describes the file menu and the file buttons of ToolBar1. A menu entry and its
// button share one handler object. The table fills ToolBar1, which buildLayout creates, so that
// method must have run first.
void TAddForm::buildFileMenu() {
    using commands::call;
    using commands::SeparatorBefore;
    using commands::Submenu;
    // The new-document icon comes from the style's standard file icon.
    const QIcon newIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const auto fileNew = call([this] { FileNew(); });
    const auto fileOpen = call([this] { FileOpen(); });
    const auto fileSave = call([this] { FileSave(); });
    const auto saveToDb = call([this] { BtnAddClick(); });
    const auto print = call([this] { FilePrint(); });

    // clang-format off
    auto* table = new commands::CommandTable({
        // place, name, text, picture, shortcut, handler, flags
        {"MenuBar", "FileMenu", "文件(&F)", {}, {}, {}, Submenu},
        {"FileMenu", "FileNewItem", "新建(&N)", newIcon, QKeySequence::New, fileNew},
        {"FileMenu", "FileOpenItem", "打开(&O)...", icons::Import, QKeySequence::Open, fileOpen},
        {"FileMenu", "FileSaveItem", "文件存盘(&S)", icons::Export, QKeySequence::Save, fileSave},
        {"FileMenu", "FileSaveAsItem", "文件另存(&A)", {}, {}, call([this] { FileSaveAs(); })},
        {"FileMenu", "FileSaveDb", "存入数据库(&D)", icons::AppendDb, "Ctrl+D", saveToDb},
        {"FileMenu", "FileOopenWord", "导入外部文档(&G)", {}, {}, call(this, &TAddForm::FileOopenWordClick), SeparatorBefore},
        {"FileMenu", "FilePrintItem", "打印(&p)", icons::Print, QKeySequence::Print, print, SeparatorBefore},
        {"FileMenu", "FileExitItem", "退出(&X)", {}, "Alt+X", call([this] { FileExit(); }), SeparatorBefore},
        // The file buttons open the file/edit bar; the editor's commands follow.
        {"ToolBar1", "NewBtn", "新建", newIcon, {}, fileNew},
        {"ToolBar1", "OpenBtn", "打开", icons::Import, {}, fileOpen},
        {"ToolBar1", "SaveBtn", "存为文件", icons::Export, {}, fileSave},
        {"ToolBar1", "SaveDbBtn", "存入数据库", icons::AppendDb, {}, saveToDb},
        {"ToolBar1", "PrintBtn", "打印", icons::Print, {}, print},
    }, this);
    // clang-format on

    table->fill(QStringLiteral("MenuBar"), menuBar());
    // The file menu exists only after the table has filled the menu bar, so it is fetched
    // afterwards.
    FileMenu = table->menu(QStringLiteral("FileMenu"));
    EditorCommands::useEditorMenuLook(FileMenu);
    table->fill(QStringLiteral("ToolBar1"), ToolBar1);
    // The flat 24×22 look applies to the buttons on ToolBar1 at this point, so it depends on the
    // fill just above.
    for (QAction* a : ToolBar1->actions()) {
        if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
            b->setAutoRaise(true);
            b->setFixedSize(24, 22);
        }
    }
    // Looks actions up by the names used in the table. Each name here must match a table entry
    // exactly.
    auto find = [table](const char* name) { return table->action(QString::fromLatin1(name)); };
    FileNewItem = find("FileNewItem");
    FileOpenItem = find("FileOpenItem");
    FileSaveItem = find("FileSaveItem");
    FileSaveAsItem = find("FileSaveAsItem");
    FileSaveDb = find("FileSaveDb");
    FileOopenWord = find("FileOopenWord");
    FilePrintItem = find("FilePrintItem");
    FileExitItem = find("FileExitItem");
    NewBtn = find("NewBtn");
    OpenBtn = find("OpenBtn");
    SaveBtn = find("SaveBtn");
    SaveDbBtn = find("SaveDbBtn");
    PrintBtn = find("PrintBtn");
}

// Six fixed-width panels, 630 pixels in all. Panel 1 is centred and panel 3 carries a fixed
// caption.
void TAddForm::buildStatusBar() {
    static constexpr int kWidths[6] = {160, 120, 50, 100, 150, 50};
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < 6; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("panel%1").arg(i));
        l->setFixedWidth(kWidths[i]);
        if (i == 1) l->setAlignment(Qt::AlignCenter);
        // Ordinary (not permanent) items: a hint replaces all six panels.
        bar->addWidget(l);
        // The panels are kept in statusPanels for later updates by index.
        statusPanels[i] = l;
    }
    statusPanels[3]->setText(QStringLiteral("当前工作簿："));
}

// Gives the title field and the category box a custom popup menu. The menu shows at the
// right-clicked point, and only when commands_ has a field menu.
void TAddForm::attachFieldMenus() {
    auto attach = [this](QWidget* w) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) {
            if (QMenu* m = commands_->fieldMenu()) m->popup(w->mapToGlobal(p));
        });
    };
    attach(EdtTheme);
    attach(CBXgroup);
    // The editable box's line edit receives its own right clicks, so it gets the menu too.
    if (CBXgroup->lineEdit()) attach(CBXgroup->lineEdit());
}
