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
#include "session/MainView.h"
#include "session/Session.h"
#include "store/Articles.h"
#include "store/ErrorText.h"
#include "widgets/Icons.h"
#include "widgets/ViewerFindDialog.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::prompt;

namespace {

QAction* makeAction(QObject* owner, const char* name, const QString& text,
                    const QKeySequence& key = {}) {
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

}  // namespace

void TAddForm::buildLayout() {
    ToolBar1 = addToolBar(QStringLiteral("文件编辑"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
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
    hl->addWidget(EdtTheme, 1);
    hl->addSpacing(12);
    hl->addWidget(ChkIsformat);
    column->addWidget(header);

    // The document pane.
    Editor = new richtext::RichEditCtrl(central);
    Editor->setObjectName(QStringLiteral("Editor"));
    QFont paneFont(QStringLiteral("Arial"));
    paneFont.setPixelSize(12);
    Editor->setFont(paneFont);
    Editor->setTabChangesFocus(false);
    QPalette pal = Editor->palette();  // the selection stays visible without focus
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    Editor->setPalette(pal);
    column->addWidget(Editor, 1);

    // Bottom panel: the two database buttons and the note.
    auto* bottom = new QWidget(central);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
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
    NoteMemo->setReadOnly(true);
    NoteMemo->setFrameShape(QFrame::NoFrame);
    NoteMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NoteMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NoteMemo->setPlainText(
        QStringLiteral("友情提示：格式化存取大尺寸照片，能够导致数据库剧增，程序速度变慢，\n"
                       "请慎重使用！"));
    QPalette np = NoteMemo->palette();
    np.setColor(QPalette::Text, QColor(128, 0, 0));
    np.setColor(QPalette::Base, np.color(QPalette::Window));
    NoteMemo->setPalette(np);
    NoteMemo->setFixedHeight(NoteMemo->fontMetrics().lineSpacing() * 2 + 10);
    bl->addWidget(BtnAdd);
    bl->addWidget(BtnModify);
    bl->addSpacing(12);
    bl->addWidget(NoteMemo, 1);
    column->addWidget(bottom);

    setCentralWidget(central);

    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnModify, &QPushButton::clicked, this, [this] { BtnModifyClick(); });
}

void TAddForm::buildFileMenu() {
    FileMenu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    EditorCommands::useEditorMenuLook(FileMenu);
    FileNewItem = makeAction(this, "FileNewItem", QStringLiteral("新建(&N)"), QKeySequence::New);
    FileOpenItem =
        makeAction(this, "FileOpenItem", QStringLiteral("打开(&O)..."), QKeySequence::Open);
    FileSaveItem =
        makeAction(this, "FileSaveItem", QStringLiteral("文件存盘(&S)"), QKeySequence::Save);
    FileSaveAsItem = makeAction(this, "FileSaveAsItem", QStringLiteral("文件另存(&A)"));
    FileSaveDb = makeAction(this, "FileSaveDb", QStringLiteral("存入数据库(&D)"),
                            QKeySequence(Qt::CTRL | Qt::Key_D));
    FileOopenWord = makeAction(this, "FileOopenWord", QStringLiteral("导入外部文档(&G)"));
    FilePrintItem =
        makeAction(this, "FilePrintItem", QStringLiteral("打印(&p)"), QKeySequence::Print);
    FileExitItem = makeAction(this, "FileExitItem", QStringLiteral("退出(&X)"),
                              QKeySequence(Qt::ALT | Qt::Key_X));
    FileMenu->addAction(FileNewItem);
    FileMenu->addAction(FileOpenItem);
    FileMenu->addAction(FileSaveItem);
    FileMenu->addAction(FileSaveAsItem);
    FileMenu->addAction(FileSaveDb);
    FileMenu->addSeparator();
    FileMenu->addAction(FileOopenWord);
    FileMenu->addSeparator();
    FileMenu->addAction(FilePrintItem);
    FileMenu->addSeparator();
    FileMenu->addAction(FileExitItem);

    const QIcon newIcon = style()->standardIcon(QStyle::SP_FileIcon);
    NewBtn = makeAction(this, "NewBtn", QStringLiteral("新建"));
    NewBtn->setIcon(newIcon);
    OpenBtn = makeAction(this, "OpenBtn", QStringLiteral("打开"));
    OpenBtn->setIcon(icons::icon(icons::Import));
    SaveBtn = makeAction(this, "SaveBtn", QStringLiteral("存为文件"));
    SaveBtn->setIcon(icons::icon(icons::Export));
    SaveDbBtn = makeAction(this, "SaveDbBtn", QStringLiteral("存入数据库"));
    SaveDbBtn->setIcon(icons::icon(icons::AppendDb));
    PrintBtn = makeAction(this, "PrintBtn", QStringLiteral("打印"));
    PrintBtn->setIcon(icons::icon(icons::Print));
    FileNewItem->setIcon(newIcon);
    FileOpenItem->setIcon(OpenBtn->icon());
    FileSaveItem->setIcon(SaveBtn->icon());
    FileSaveDb->setIcon(SaveDbBtn->icon());
    FilePrintItem->setIcon(PrintBtn->icon());
    for (QAction* a : {NewBtn, OpenBtn, SaveBtn, SaveDbBtn, PrintBtn}) {
        a->setToolTip(a->text());
        ToolBar1->addAction(a);
        if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
            b->setAutoRaise(true);
            b->setFixedSize(24, 22);
        }
    }

    for (QAction* a : {FileNewItem, NewBtn})
        connect(a, &QAction::triggered, this, [this] { FileNew(); });
    for (QAction* a : {FileOpenItem, OpenBtn})
        connect(a, &QAction::triggered, this, [this] { FileOpen(); });
    for (QAction* a : {FileSaveItem, SaveBtn})
        connect(a, &QAction::triggered, this, [this] { FileSave(); });
    connect(FileSaveAsItem, &QAction::triggered, this, [this] { FileSaveAs(); });
    for (QAction* a : {FileSaveDb, SaveDbBtn})
        connect(a, &QAction::triggered, this, [this] { BtnAddClick(); });
    connect(FileOopenWord, &QAction::triggered, this, &TAddForm::FileOopenWordClick);
    for (QAction* a : {FilePrintItem, PrintBtn})
        connect(a, &QAction::triggered, this, [this] { FilePrint(); });
    connect(FileExitItem, &QAction::triggered, this, [this] { FileExit(); });
}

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
        statusPanels[i] = l;
    }
    statusPanels[3]->setText(QStringLiteral("当前工作簿："));
}

void TAddForm::attachFieldMenus() {
    auto attach = [this](QWidget* w) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) {
            if (QMenu* m = commands_->fieldMenu()) m->popup(w->mapToGlobal(p));
        });
    };
    attach(EdtTheme);
    attach(CBXgroup);
    if (CBXgroup->lineEdit()) attach(CBXgroup->lineEdit());
}
