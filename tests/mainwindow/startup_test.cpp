// Start-up, first showing, the settings file and closing of the real main window.

#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "dialogs/LoginUnit.h"
#include "tests/mainwindow/MainFixture.h"

using namespace mwtest;

namespace {

// Suite names for the three shared fixtures. The missing-database suite also expects no database
// file and no settings file to exist once the window is gone.
class StartupTest : public EmptyDbTest {};
class InstalledStartupTest : public InstalledDbTest {};
class MissingDbTest : public NoFileTest {};

// The exact text of the one error message expected when the database cannot be opened. It is
// compared whole, so any change to the wording must be made here too.
const char* const kConnectFailed = "数据库连接失败，请重新下载安装该软件！";

}  // namespace

TEST_F(InstalledStartupTest, FreshDatabaseWithoutSettingsFileUsesTheDefaults) {
    // Precondition: the defaults are only tested if no settings file exists before open().
    ASSERT_FALSE(QFileInfo::exists(iniPath()));
    open();
    // The message texts are joined into the failure output, so an unexpected prompt shows what it
    // said.
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_FALSE(w->quitRequested);
    EXPECT_FALSE(w->session().loginNeeded);
    EXPECT_EQ(w->windowTitle(), "砚溪舟-云笺录 V2.8");
    EXPECT_EQ(w->size(), QSize(800, 616));
    EXPECT_EQ(w->ListBox1->listColor(), QColor(0xF4, 0xFF, 0xFF));  // 0xFFFFF4 as BGR
    EXPECT_EQ(w->CBXscale->currentText(), "100%");
    EXPECT_DOUBLE_EQ(w->RichEdit1->zoomFactor(), 1.0);
    EXPECT_EQ(w->CBXheighview->currentIndex(), 0);
    EXPECT_EQ(w->CBXNo->currentIndex(), 2);
    EXPECT_EQ(w->session().titleDisplayMode, 0);
    EXPECT_EQ(w->session().numberDisplayMode, 2);
    EXPECT_EQ(w->viewerBackgroundCode(), platform::kSystemWindowColor);
    // Four workbook tabs. The move-menu items carry the same captions; index 2 is checked against
    // the third tab.
    EXPECT_EQ(w->tabCaptions(), L({"主工作簿", "工作簿1", "工作簿2", "工作簿3"}));
    EXPECT_EQ(w->moveItems[2]->text(), "工作簿2");
    EXPECT_EQ(w->currentTable(), "datum");
    EXPECT_EQ(w->session().sortMode, store::SortMode::Custom);
    EXPECT_TRUE(w->ListBox1->titleDragEnabled());
    EXPECT_EQ(w->ListBox1->itemHeight(), TitleList::kHeightMedium);
    // Titles of the installation database in custom order, pictures mode.
    EXPECT_EQ(items(), testsupport::titles(db.conn(), "datum"));
    EXPECT_GT(w->ListBox1->count(), 0);
    EXPECT_EQ(w->selectedIndex(), -1);
    EXPECT_EQ(categories().first(), "全部");
    EXPECT_EQ(panel(0), " 砚溪舟系列软件");
    EXPECT_EQ(panel(1), "当前工作簿：");
    EXPECT_EQ(panel(2), "【主工作簿】");
    // The first entry of the category list is the all-categories item, so the panel counts one
    // less than the list size. For example, five entries show "4 个分类".
    EXPECT_EQ(panel(3), QString::number(categories().size() - 1) + " 个分类");
    EXPECT_EQ(panel(4), QString::number(w->ListBox1->count()) + " 条记录");
    // The welcome text and the splash bar advanced ten times.
    const QStringList lines = w->RichEdit1->plainText().split('\n');
    // The ASSERT guards the indexing below, so a short welcome text fails the test instead of
    // reading past the list.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "欢迎使用砚溪舟系列软件！");
    EXPECT_EQ(lines[1], "网址：");
    EXPECT_EQ(splash->position(), 100);
    // Schema check: the other workbooks and the users table exist.
    for (const char* t : {"datum1", "datum2", "datum3", "UsersData"})
        EXPECT_TRUE(db.conn().tableExists(t)) << t;
}

TEST_F(StartupTest, OldDatabaseWithoutOrderNumbersStartsNormally) {
    // Recreates datum with only these five columns and no order-number column.
    db.exec("drop table datum");
    db.exec(
        "create table datum (id integer primary key autoincrement, [group] text, "
        "theme text, isformat integer, content blob)");
    // Rows are inserted in an order that is not sorted by text, so the titles show whether
    // insertion order is kept.
    for (const char* t : {"乙", "甲", "丙"})
        db.exec("insert into datum ([group], theme, isformat, content) values ('g', :t, 0, 'x')",
                {{"t", QString::fromUtf8(t)}});
    open();
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_FALSE(w->quitRequested);
    // Sequence numbers 1 to 3 are expected even though the table has no order column, and the
    // titles keep insertion order.
    EXPECT_EQ(seqNos(), L({"1", "2", "3"}));
    EXPECT_EQ(items(), L({"乙", "甲", "丙"}));
    EXPECT_EQ(panel(4), "3 条记录");
}

TEST_F(MissingDbTest, MissingDatabaseShowsTheMessageOnceAndEndsCleanly) {
    // create() only constructs the window without showing it. The failure is already reported
    // during construction.
    create();
    // Exactly one message is expected, so a second report of the same failure fails here.
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, kConnectFailed);
    EXPECT_EQ(prompt.messages[0].caption, "提示");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
    // The window asks to quit instead of going on, and the list stays empty.
    EXPECT_TRUE(w->quitRequested);
    EXPECT_FALSE(w->session().loginNeeded);
    EXPECT_EQ(w->ListBox1->count(), 0);
    // Destroying the window must neither create the database file nor write a settings file on the
    // way out.
    w.reset();
    EXPECT_FALSE(QFileInfo::exists(db.dbPath()));
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

TEST_F(StartupTest, SettingsFileValuesAreApplied) {
    // Three articles let the numbered-title mode show up in items().
    db.addArticles("datum", "g", "t", 3);
    setIni("TextSet", "TextSet", "150%");
    setIni("ColorSet", "ColorSet", "0x00FF00");  // hexadecimal is read as such
    setIni("ThemeSet", "TextSet", "1");
    setIni("ThemeIcoSet", "TextSet", "0");
    setIni("ThemeColorSet", "ThemeColorSet", "255");         // red
    setIni("ThemeColorSet", "ThemeColorSet2", "-16777211");  // system window colour
    setIni("WindowSize", "WindowWidth", "900");
    setIni("WindowSize", "WindowHeight", "700");
    // Only tabs 0 and 3 are named, so tabs 1 and 2 keep their default captions.
    setIni("cxTabControl1TabsName", "cxTabControl1TabsName0", "资料");
    setIni("cxTabControl1TabsName", "cxTabControl1TabsName3", "书摘");
    open();
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(w->CBXscale->currentText(), "150%");
    EXPECT_DOUBLE_EQ(w->RichEdit1->zoomFactor(), 1.5);
    EXPECT_EQ(w->viewerBackgroundCode(), 0x00FF00);
    EXPECT_EQ(w->session().titleDisplayMode, 1);
    EXPECT_EQ(w->CBXheighview->currentText(), "普通显示");
    EXPECT_EQ(w->session().numberDisplayMode, 0);
    EXPECT_EQ(w->CBXNo->currentText(), "标题号");
    // Number mode 0 puts the 1-based position and a dot before each title.
    EXPECT_EQ(items(), L({"1. t1", "2. t2", "3. t3"}));
    EXPECT_EQ(w->session().workbookColors[0], 255);
    // Workbook 1 has no key, so it keeps its default code 0xFFF0FF.
    EXPECT_EQ(w->session().workbookColors[1], 0xFFF0FF);
    EXPECT_EQ(w->session().workbookColors[2], platform::kSystemWindowColor);
    // Code 255 is red in 0x00BBGGRR, so the list colour of workbook 0 becomes QColor(255, 0, 0).
    EXPECT_EQ(w->ListBox1->listColor(), QColor(255, 0, 0));
    EXPECT_EQ(w->size(), QSize(900, 700));
    EXPECT_EQ(w->tabCaptions(), L({"资料", "工作簿1", "工作簿2", "书摘"}));
    EXPECT_EQ(w->moveItems[0]->text(), "资料");
    EXPECT_EQ(w->moveItems[3]->text(), "书摘");
    EXPECT_EQ(w->selectedTab(), 0);
    EXPECT_EQ(w->currentTable(), "datum");
    // Focus ends on the viewer once start-up is complete.
    EXPECT_EQ(w->RichEdit1, QApplication::focusWidget());
}

TEST_F(StartupTest, BadSettingsValuesFallBackToDefaults) {
    setIni("TextSet", "TextSet", "75%");  // no such entry: stays 100%
    // A non-number here, and an index of 7 on the next line, both leave the display modes at their
    // defaults, 0 and 2.
    setIni("ThemeSet", "TextSet", "高亮");
    setIni("ThemeIcoSet", "TextSet", "7");
    // A colour name is not a code, so the viewer keeps the system window colour.
    setIni("ColorSet", "ColorSet", "red");
    // A malformed hexadecimal code leaves workbook 1 at 0xFFF0FF.
    setIni("ThemeColorSet", "ThemeColorSet1", "0xZZ");
    // A negative width and a non-numeric height both give the default size of 800 by 616.
    setIni("WindowSize", "WindowWidth", "-5");
    setIni("WindowSize", "WindowHeight", "abc");
    open();
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_FALSE(w->quitRequested);
    EXPECT_EQ(w->CBXscale->currentText(), "100%");
    EXPECT_DOUBLE_EQ(w->RichEdit1->zoomFactor(), 1.0);
    EXPECT_EQ(w->session().titleDisplayMode, 0);
    EXPECT_EQ(w->session().numberDisplayMode, 2);
    EXPECT_EQ(w->viewerBackgroundCode(), platform::kSystemWindowColor);
    EXPECT_EQ(w->session().workbookColors[1], 0xFFF0FF);
    EXPECT_EQ(w->size(), QSize(800, 616));
    // The steps after the zoom still ran.
    EXPECT_EQ(splash->position(), 100);
    EXPECT_EQ(w->RichEdit1, QApplication::focusWidget());
}

TEST_F(StartupTest, CloseWritesEveryKeyInGbkAndKeepsTheWorkbookNames) {
    setIni("cxTabControl1TabsName", "cxTabControl1TabsName1", "读书笔记");
    open();
    // Each handler is called straight after setCurrentIndex, so the session holds the new choice
    // before close() writes it.
    w->CBXscale->setCurrentIndex(w->CBXscale->findText("120%"));
    w->CBXscaleChange();
    w->CBXNo->setCurrentIndex(1);
    w->CBXNoChange();
    w->CBXheighview->setCurrentIndex(1);
    w->CBXheighviewChange();
    w->setViewerBackgroundCode(0x123456);
    // A system colour code is written as a negative number, as checked below.
    w->session().workbookColors[3] = platform::sysColorCode(15);
    w->resize(850, 640);
    // close() writes the settings file, and the checks below read it back.
    w->close();

    EXPECT_EQ(ini("TextSet", "TextSet"), "120%");
    EXPECT_EQ(ini("ColorSet", "ColorSet"), QString::number(0x123456));
    EXPECT_EQ(ini("ThemeSet", "TextSet"), "1");
    EXPECT_EQ(ini("ThemeIcoSet", "TextSet"), "1");
    // Workbook 0 was not changed, so its default 0xFFFFF4 is written in decimal as 16777204.
    EXPECT_EQ(ini("ThemeColorSet", "ThemeColorSet"), "16777204");
    // Workbook 1 keeps its default 0xFFF0FF, which is 16773375 in decimal.
    EXPECT_EQ(ini("ThemeColorSet", "ThemeColorSet1"), "16773375");
    EXPECT_EQ(ini("ThemeColorSet", "ThemeColorSet2"), "14680063");
    // The code from sysColorCode(15) is expected back as -16777201.
    EXPECT_EQ(ini("ThemeColorSet", "ThemeColorSet3"), "-16777201");
    EXPECT_EQ(ini("WindowSize", "WindowWidth"), "850");
    EXPECT_EQ(ini("WindowSize", "WindowHeight"), "640");
    EXPECT_EQ(ini("cxTabControl1TabsName", "cxTabControl1TabsName1"), "读书笔记");

    // The file is GBK text: the name's bytes are GBK, not UTF-8.
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The GBK bytes must be present and the UTF-8 bytes absent; this pair of checks tells the two
    // encodings apart for this name.
    EXPECT_TRUE(bytes.contains(platform::toGbk("读书笔记")));
    EXPECT_FALSE(bytes.contains(QString("读书笔记").toUtf8()));
    EXPECT_TRUE(bytes.contains("[WindowSize]"));
}

// Closing writes its own keys and nothing else: a workbook name in bytes that
// are no GBK, comments and other sections stay as they were; colour codes out
// of range are written as the defaults.
TEST_F(StartupTest, CloseLeavesEveryOtherLineOfTheFileAlone) {
    // The trailing 0xFF byte cannot start a GBK character, so this line can only survive if
    // close() leaves it byte for byte.
    const QByteArray name = QStringLiteral("读书").toUtf8() + "\xFF";
    // Mixed CRLF and LF line ends and a comment line are part of the prefix that must come back
    // unchanged.
    const QByteArray kept = "; kept\r\n[cxTabControl1TabsName]\r\ncxTabControl1TabsName0=" + name +
                            "\r\n[Other]\nx=1\n";
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The values -1 and -99999999 are out of range. On open they fall back to the defaults
        // checked below, and on close the defaults are written in their place.
        f.write(kept +
                "[ColorSet]\r\nColorSet=-1\r\n[ThemeColorSet]\r\nThemeColorSet=-99999999\r\n");
    }
    open();
    EXPECT_EQ(w->viewerBackgroundCode(), platform::kSystemWindowColor);
    EXPECT_EQ(w->session().workbookColors[0], 0xFFFFF4);
    w->close();
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // startsWith shows that the untouched lines stay first and in order. The raw bytes are printed
    // on failure.
    EXPECT_TRUE(bytes.startsWith(kept)) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\r\nColorSet=-16777211\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nThemeColorSet=16777204\r\n"));
    // close() adds no name key for a tab whose caption came from the defaults.
    EXPECT_FALSE(bytes.contains("cxTabControl1TabsName1"));
}

// At the default width of 800 pixels no tool-bar control lies in an overflow
// menu: every one is shown in its bar, and the lists work from the keyboard.
TEST_F(StartupTest, EveryToolBarControlIsReachableAtTheDefaultWidth) {
    open();
    ASSERT_EQ(w->width(), 800);
    const QList<QToolBar*> bars = w->findChildren<QToolBar*>();
    ASSERT_FALSE(bars.isEmpty());
    for (QToolBar* bar : bars) {
        // Hidden bars are skipped, since their widgets need not be laid out.
        if (!bar->isVisible()) continue;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            // widgetForAction returns the button or embedded widget that shows the action. Null
            // would mean the action has no place in the bar.
            QWidget* item = bar->widgetForAction(a);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isVisible())
                << bar->objectName().toStdString() << ": " << a->text().toStdString();
            // The item's rectangle, mapped to window coordinates, must lie wholly inside the
            // window and not be cut off at the right edge.
            EXPECT_TRUE(w->rect().contains(QRect(item->mapTo(w.get(), QPoint(0, 0)), item->size())))
                << a->text().toStdString();
        }
        // Qt gives the overflow button of a toolbar this object name, and shows that button only
        // when some actions do not fit.
        for (QToolButton* b :
             bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(b->isVisible()) << bar->objectName().toStdString() << " overflows";
    }
    // Choosing from the lists as the user does.
    w->CBXheighview->setFocus();
    // Down from title mode 0 selects index 1.
    key(w->CBXheighview, Qt::Key_Down);
    EXPECT_EQ(w->session().titleDisplayMode, 1);
    w->CBXNo->setFocus();
    // Up from number mode 2 selects index 1.
    key(w->CBXNo, Qt::Key_Up);
    EXPECT_EQ(w->session().numberDisplayMode, 1);
    w->CBXscale->setFocus();
    // Down from 100% moves to the next entry, 110%, and the zoom factor follows at 1.1.
    key(w->CBXscale, Qt::Key_Down);
    EXPECT_EQ(w->CBXscale->currentText(), "110%");
    EXPECT_DOUBLE_EQ(w->RichEdit1->zoomFactor(), 1.1);
    // A picture of the window at this width, for looking at it.
    const QString dir = qEnvironmentVariable("YUNJAN_SCREENSHOT_DIR");
    // The picture is saved only when the variable names a directory.
    if (!dir.isEmpty()) w->grab().save(dir + QStringLiteral("/main_window_800.png"));
}

// The login dialog shows over the main window where that window will appear.
TEST_F(StartupTest, LoginDialogIsCentredOnTheMainWindow) {
    // A size other than the default, so that centring on the window can be told apart from the
    // default geometry.
    setIni("WindowSize", "WindowWidth", "1000");
    setIni("WindowSize", "WindowHeight", "700");
    open();
    // The first open creates the users table. The window is destroyed so that the next create()
    // reads the stored password.
    w.reset();
    db.exec("update UsersData set Passwords='秘密' where userID='Admin'");
    create();
    QRect dialog;
    // The timer polls every 10 ms for the modal login form, since the dialog runs inside show().
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
        if (!dlg) return;
        answer.stop();
        // The frame geometry is captured before OK closes the dialog.
        dialog = dlg->frameGeometry();
        dlg->Edtpass->setText(QStringLiteral("秘密"));
        dlg->BtnOkClick();
    });
    answer.start();
    w->show();
    ASSERT_TRUE(waitFor([this] { return w->isVisible(); }));
    ASSERT_TRUE(dialog.isValid());
    // A centre offset of up to 2 pixels allows for rounding when sizes are halved.
    const QPoint off = dialog.center() - w->frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
}

TEST_F(StartupTest, StoredPasswordAsksForLoginAfterHidingTheSplash) {
    open();  // creates UsersData with the row "Admin"
    w.reset();
    db.exec("update UsersData set Passwords='秘密' where userID='Admin'");

    // The password to type, where null means Cancel, and whether start-up should go on.
    struct Case {
        const char* typed;
        bool accepted;
    };
    for (const Case& c : {Case{"秘密", true}, Case{nullptr, false}}) {
        bool splashHidden = false;
        bool dialogSeen = false;
        create();
        EXPECT_TRUE(w->session().loginNeeded);
        // The stored password is already in the session after construction, before the window is
        // shown.
        EXPECT_EQ(w->session().currentPassword, "秘密");
        // The splash is shown so the test can tell whether the login step hides it.
        splash->show();
        // Answers the login dialog as soon as it is up.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
            if (!dlg) return;
            answer.stop();
            dialogSeen = true;
            // Read while the dialog is up, so it shows whether the splash was hidden before the
            // login.
            splashHidden = !splash->isVisible();
            if (c.typed) {
                dlg->Edtpass->setText(QString::fromUtf8(c.typed));
                dlg->BtnOkClick();
            } else {
                dlg->BtnCancelClick();
            }
        });
        answer.start();
        // show() returns only after the modal dialog has closed, so both flags are set when the
        // checks below run.
        w->show();
        EXPECT_TRUE(dialogSeen);
        EXPECT_TRUE(splashHidden);
        // Cancel makes the window ask to quit and leaves the login still needed.
        EXPECT_EQ(w->quitRequested, !c.accepted) << (c.typed ? c.typed : "cancel");
        EXPECT_EQ(w->session().loginNeeded, !c.accepted);
        // The rest of the first showing ran before the login.
        EXPECT_EQ(splash->position(), 100);
        // The window is destroyed after each case so the next create() starts afresh.
        w.reset();
    }
}
