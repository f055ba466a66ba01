// The main window's widgets: menus, tool bars and popups (from the command
// table in MainUnit_CommandTable.cpp), the left pane (sort header,
// category list, title list, workbook tabs), the viewer and the status bar.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "mainwindow/CategoryCombo.h"
#include "mainwindow/ColorCombo.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/SortHeader.h"
#include "mainwindow/TitleList.h"
#include "mainwindow/VersionsUnit.h"
#include "platform/ErrorReport.h"
#include "platform/core/AppSettings.h"
#include "richtext/RichEditCtrl.h"
#include "store/ArticleStore.h"
#include "widgets/CommandTable.h"

// Searches all descendants for a QAction with this object name and returns null when there is
// none; press() in the command table relies on this to find a tool button's action.
QAction* TMainForm::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// Builds the central splitter: a left pane with the sort header, category list, title list and
// workbook tabs, beside the read-only viewer. It also builds the hidden copy buffer and the
// five-panel status bar.
void TMainForm::buildLayout() {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    // Neither side can be dragged down to zero width.
    splitter->setChildrenCollapsible(false);

    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("Panel1"));
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);

    // Sort header and category list, 6 pixels narrower than their panel.
    auto* panel4 = new QWidget(left);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto* pv = new QVBoxLayout(panel4);
    // Three pixels of margin on each side give the six pixels mentioned above.
    pv->setContentsMargins(3, 2, 3, 2);
    pv->setSpacing(2);
    cxHeader1 = new SortHeader(panel4);
    cxHeader1->setObjectName(QStringLiteral("cxHeader1"));
    CBXgroup = new CategoryCombo(panel4);
    CBXgroup->setObjectName(QStringLiteral("CBXgroup"));
    pv->addWidget(cxHeader1);
    pv->addWidget(CBXgroup);
    lv->addWidget(panel4);

    ListBox1 = new TitleList(left);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Stretch 1 gives the title list all spare height, leaving the header, category list and tabs
    // at their natural heights.
    lv->addWidget(ListBox1, 1);

    cxTabControl1 = new QTabBar(left);
    cxTabControl1->setObjectName(QStringLiteral("cxTabControl1"));
    cxTabControl1->setShape(QTabBar::RoundedSouth);
    cxTabControl1->setExpanding(false);
    cxTabControl1->setDrawBase(true);
    // When the tabs are wider than the pane, scroll buttons appear rather than the pane growing.
    cxTabControl1->setUsesScrollButtons(true);
    // Four compact tabs fit the 238-pixel pane.
    cxTabControl1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid #9a9a9a; border-top: none; padding: 2px 6px 3px 6px;"
        " margin-right: -1px; background: #e4e4e4; }"
        "QTabBar::tab:selected { background: #ffffff; padding-bottom: 4px; }"
        "QTabBar::tab:!selected { margin-bottom: 2px; }"));
    // The tabs start with the default names; the namesChanged connection in wireSignals later
    // replaces them with the library's names.
    for (int k = 0; k < 4; ++k) cxTabControl1->addTab(store::defaultWorkbookName(k));
    lv->addWidget(cxTabControl1);

    RichEdit1 = new richtext::RichEditCtrl(splitter);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    // The viewer is read-only but still allows selection by mouse and keyboard and clickable
    // links; urlClicked is wired in wireSignals.
    RichEdit1->setReadOnly(true);
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                       Qt::LinksAccessibleByMouse);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setAutoUrlDetect(true);
    // With a custom context menu policy the viewer emits customContextMenuRequested, which
    // wireSignals answers with ViewerPopup.
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    viewerFontValue_ = QFont(QStringLiteral("宋体"));
    viewerFontValue_.setPixelSize(12);
    viewerFontValue_.setWeight(QFont::Normal);
    viewerFontValue_.setItalic(false);
    RichEdit1->setFont(viewerFontValue_);
    // viewerFont points at the member viewerFontValue_, so it stays valid as long as the form
    // does.
    viewerFont = &viewerFontValue_;

    // The copy buffer: never shown.
    copyBuffer = new richtext::RichEditCtrl(this);
    copyBuffer->setObjectName(QStringLiteral("copyBuffer"));
    copyBuffer->hide();

    splitter->addWidget(left);
    splitter->addWidget(RichEdit1);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The pane starts at 238 pixels and the viewer at 562 (800 minus 238). With stretch factors 0
    // and 1, only the viewer grows when the window is resized.
    splitter->setSizes({238, 800 - 238});
    left->setMinimumWidth(120);
    setCentralWidget(splitter);

    // Status bar: five panels.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    const int widths[5] = {250, 100, 100, 100, 50};
    const QString texts[5] = {QStringLiteral(" 砚溪舟系列软件"), QStringLiteral("当前工作簿："),
                              QString(), QString(), QString()};
    for (int k = 0; k < 5; ++k) {
        auto* l = new QLabel(texts[k], StatusBar1);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(k));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // The first two panels (250 and 100 pixels) keep a fixed width; the other three only have
        // minimum widths.
        if (k < 2)
            l->setFixedWidth(widths[k]);
        else
            l->setMinimumWidth(widths[k]);
        // Only the last panel gets stretch 1, so it takes the status bar's spare width.
        StatusBar1->addWidget(l, k == 4 ? 1 : 0);
        // statusPanels keeps the labels by position so later code can set their texts.
        statusPanels[k] = l;
    }
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
}

namespace {

// The second tool bar shares the first one's row while both fit the window's
// width and takes a row of its own otherwise, so no control ever lands in a
// tool bar's overflow menu (where a drop-down list cannot be used).
class ToolBarRows : public QObject {
  public:
    // Parented to the window, so it is deleted with it; it watches the window through an event
    // filter.
    ToolBarRows(QMainWindow* window, QToolBar* first, QToolBar* second)
        : QObject(window), window_(window), first_(first), second_(second) {
        window->installEventFilter(this);
    }

    // Returning false lets the window handle every event as usual; the filter only watches.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show ||
                             e->type() == QEvent::LayoutRequest))
            fit();
        return false;
    }

  private:
    // Compares the two bars' size hints with the window width. For example, bars of 500 and 300
    // pixels in a 760-pixel window do not fit, so a break is inserted and the second bar moves to
    // its own row.
    void fit() {
        const bool fits =
            first_->sizeHint().width() + second_->sizeHint().width() <= window_->width();
        // Returns early when the break already matches the result, so the LayoutRequest caused by
        // changing the break does not change it again.
        if (fits == !window_->toolBarBreak(second_)) return;
        if (fits)
            window_->removeToolBarBreak(second_);
        else
            window_->insertToolBarBreak(second_);
    }

    QMainWindow* window_;
    QToolBar* first_;
    QToolBar* second_;
};

}  // namespace

// Needs commands_, which buildMenus creates, so buildMenus must run first.
void TMainForm::buildToolBars() {
    auto* bar1 = addToolBar(QStringLiteral("ToolBar1"));
    bar1->setObjectName(QStringLiteral("ToolBar1"));
    bar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar1->setIconSize(QSize(16, 16));
    bar1->setMovable(false);
    // Adds the tool buttons from the rows whose place is "ToolBar1"; the menu entries made with
    // press() trigger these actions.
    commands_->fill(QStringLiteral("ToolBar1"), bar1);
    bar1->addSeparator();

    CBXscale = new QComboBox(bar1);
    CBXscale->setObjectName(QStringLiteral("CBXscale"));
    CBXscale->setToolTip(QStringLiteral("文章视图比例"));
    CBXscale->setEditable(false);
    // Adds 16 entries, from 50% to 200% in steps of 10; index 5 is "100%".
    for (int z = 50; z <= 200; z += 10) CBXscale->addItem(QStringLiteral("%1%").arg(z));
    CBXscale->setCurrentIndex(5);
    bar1->addWidget(CBXscale);

    auto* colors = new ColorComboBox(bar1);
    colors->setObjectName(QStringLiteral("cxColorComboBox1"));
    colors->setToolTip(QStringLiteral("改变文章背景"));
    colors->setColorCode(platform::kSystemWindowColor);
    colors->setFixedWidth(104);
    cxColorComboBox1 = colors;
    bar1->addWidget(colors);

    auto* bar2 = addToolBar(QStringLiteral("ToolBar2"));
    bar2->setObjectName(QStringLiteral("ToolBar2"));
    bar2->setMovable(false);
    CBXNo = new QComboBox(bar2);
    CBXNo->setObjectName(QStringLiteral("CBXNo"));
    CBXNo->setToolTip(QStringLiteral("标题序号显示"));
    CBXNo->addItems(
        {QStringLiteral("标题号"), QStringLiteral("标题符"), QStringLiteral("标题图标")});
    // Index 2 selects "标题图标".
    CBXNo->setCurrentIndex(2);
    bar2->addWidget(CBXNo);
    CBXheighview = new QComboBox(bar2);
    CBXheighview->setObjectName(QStringLiteral("CBXheighview"));
    CBXheighview->setToolTip(QStringLiteral("标题显示模式"));
    CBXheighview->addItems({QStringLiteral("高亮显示"), QStringLiteral("普通显示")});
    CBXheighview->setCurrentIndex(0);
    bar2->addWidget(CBXheighview);
    // Not stored anywhere: its parent, the window, owns it.
    new ToolBarRows(this, bar1, bar2);
}

// Creates commands_, which buildToolBars and buildPopups both use, so it must run before them.
void TMainForm::buildMenus() {
    // Every command comes from the window's table; the tool bars and the
    // popups take theirs as they are made.
    commands_ = new commands::CommandTable(mainWindowCommands(*this), this);
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The menu bar's object name "MainMenu1" matches the place column of the top-level menu rows.
    commands_->fill(bar->objectName(), bar);
}

void TMainForm::buildPopups() {
    // Popup of the title list.
    ListPopup = new QMenu(this);
    ListPopup->setObjectName(QStringLiteral("PopupMenu1"));
    commands_->fill(ListPopup->objectName(), ListPopup);
    const char* moveNames[4] = {"N22", "N55", "N23", "N31"};
    // The names match the table's "转移文章至" rows for positions 0 to 3, so moveItems[k] is the entry
    // that moves an article to workbook k.
    for (int k = 0; k < 4; ++k) moveItems[k] = commands_->action(QString::fromLatin1(moveNames[k]));
    // updatePopupStates runs each time, just before the title popup opens.
    connect(ListPopup, &QMenu::aboutToShow, this, &TMainForm::updatePopupStates);

    // Popup of the viewer.
    ViewerPopup = new QMenu(this);
    ViewerPopup->setObjectName(QStringLiteral("PopupMenu2"));
    commands_->fill(ViewerPopup->objectName(), ViewerPopup);
}

void TMainForm::wireSignals() {
    connect(cxTabControl1, &QTabBar::currentChanged, this, [this](int) { cxTabControl1Change(); });
    // activated is emitted only on a user's choice, not on setCurrentIndex, so code that changes
    // the filter itself does not reread the titles here.
    connect(CBXgroup, &QComboBox::activated, this, [this](int) { CBXgroupChange(); });
    // A change stands but its list could not be read again: the library
    // lists nothing, so no title may stand for an article.
    connect(&library_, &session::Library::listFailed, this,
            [this](const QString& text, const QString& detail) {
                // The title list is emptied before the error is reported.
                ListBox1->setTitles({});
                platform::reportError(this, text, detail);
            });
    // The tabs bear the workbooks' names as the library holds them.
    connect(&library_, &session::Library::namesChanged, this, [this] {
        for (int k = 0; k < cxTabControl1->count(); ++k)
            cxTabControl1->setTabText(k, library_.workbookName(k));
    });
    connect(ListBox1, &TitleList::userSelected, this, &TMainForm::ListBox1Click);
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, [this] { ListBox1DblClick(); });
    connect(ListBox1, &TitleList::titleDropped, this, &TMainForm::ListBox1DragDrop);
    // Titles can be dragged only while the main list is in custom order.
    ListBox1->setDragCondition([this] { return session_.store().mainInCustomOrder(); });
    connect(ListBox1, &TitleList::popupRequested, this, &TMainForm::ListBox1Popup);
    connect(cxHeader1, &SortHeader::sectionClicked, this, &TMainForm::cxHeader1SectionClick);
    connect(CBXNo, &QComboBox::activated, this, [this](int) { CBXNoChange(); });
    connect(CBXheighview, &QComboBox::activated, this, [this](int) { CBXheighviewChange(); });
    connect(CBXscale, &QComboBox::activated, this, [this](int) { CBXscaleChange(); });
    // The cast is needed to connect to colorCodeChanged, which only ColorComboBox declares.
    connect(static_cast<ColorComboBox*>(cxColorComboBox1), &ColorComboBox::colorCodeChanged, this,
            [this] { cxColorComboBox1PropertiesChange(); });
    connect(RichEdit1, &richtext::RichEditCtrl::urlClicked, this, &TMainForm::RichEdit1URLClick);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ViewerPopup->exec(RichEdit1->viewport()->mapToGlobal(p)); });
}
