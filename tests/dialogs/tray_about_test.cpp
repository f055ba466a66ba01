// Tray icon and minimising, the main menu's owner-drawn look, the about box
// with its links, and the shell requests of the About and Help menus.

#include <QEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "dialogs/AboutUnit.h"
#include "mainwindow/DrawXpMenu.h"
#include "mainwindow/TrayFilter.h"
#include "platform/Shell.h"
#include "tests/dialogs/SettingsFixture.h"

using settingstest::pump;
using settingstest::whenModal;

namespace {

// Records every shell request instead of starting anything.
struct ShellRecorder {
    // The hook records each request and returns true, so the caller treats every request as
    // opened. The captured this ties the hook's lifetime to the recorder.
    ShellRecorder() {
        platform::setShellHook([this](const platform::ShellRequest& r) {
            requests << r;
            return true;
        });
    }
    // The destructor installs an empty hook. Scoping one recorder to each case keeps its request
    // count to that case alone.
    ~ShellRecorder() { platform::setShellHook({}); }
    QList<platform::ShellRequest> requests;
};

class TrayAndMenus : public settingstest::MainFixture {
  protected:
    // Override 1 makes the filter act as if a tray exists, whatever the test machine offers.
    void SetUp() override {
        MinimiseToTrayFilter::setTrayAvailableOverride(1);
        open();
    }
    void TearDown() override {
        // The override is reset to -1 before the window is torn down, so no later test inherits
        // the forced value.
        MinimiseToTrayFilter::setTrayAvailableOverride(-1);
        MainFixture::TearDown();
    }
    void minimise() {
        // The minimised flag is added to the current state rather than replacing it. The short
        // pump lets the filter react.
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
        pump(20);
    }
    // Null-safe. True only when the menu's style is an XpMenuStyle.
    bool isXp(QMenu* m) const { return m && qobject_cast<XpMenuStyle*>(m->style()); }
};

}  // namespace

TEST_F(TrayAndMenus, TrayIconWithTooltipAndCloseEntry) {
    ASSERT_NE(w->TrayIcon1, nullptr);
    EXPECT_EQ(w->TrayIcon1->toolTip(), QStringLiteral("云笺集 V2.6"));
    EXPECT_FALSE(w->TrayIcon1->icon().isNull());
    ASSERT_NE(w->TrayIcon1->contextMenu(), nullptr);
    QStringList entries;
    for (QAction* a : w->TrayIcon1->contextMenu()->actions()) entries << a->text();
    // The tray menu holds a single entry and nothing else.
    EXPECT_EQ(entries, QStringList{"关闭"});
}

TEST_F(TrayAndMenus, MinimiseHidesAndIconClicksToggle) {
    // With a tray available, minimising hides the window and clears the minimised flag, so a later
    // show restores it at normal size.
    minimise();
    EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);

    // Trigger toggles visibility each time. Context only opens the tray menu and leaves the window
    // as it is.
    emit w->TrayIcon1->activated(QSystemTrayIcon::Trigger);
    pump();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized());

    emit w->TrayIcon1->activated(QSystemTrayIcon::Context);  // the menu, no toggle
    pump();
    EXPECT_TRUE(w->isVisible());

    emit w->TrayIcon1->activated(QSystemTrayIcon::Trigger);
    pump();
    EXPECT_TRUE(w->isHidden());
    // The click handler, called directly, shows the hidden window just as the Trigger activation
    // does.
    w->TrayIcon1Click();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TrayAndMenus, OtherWindowCommandsBehaveAsUsual) {
    w->setWindowState(Qt::WindowMaximized);
    pump(20);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->setWindowState(Qt::WindowNoState);
    pump(20);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TrayAndMenus, WithoutATrayMinimiseMinimises) {
    // With the tray reported missing, the filter leaves minimising to the window as usual.
    MinimiseToTrayFilter::setTrayAvailableOverride(0);
    minimise();
    EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
}

TEST_F(TrayAndMenus, CloseFromTheTrayWhileHiddenAndExitWriteTheSettings) {
    for (const char* name : {"pmclose", "mmClose"}) {
        SCOPED_TRACE(name);
        // The file is removed first, so any width found below was written by this action.
        QFile::remove(iniPath());
        // The first pass resets the window at its end, so the second pass opens a new one.
        if (!w) open();
        minimise();
        ASSERT_TRUE(w->isHidden());
        ASSERT_NE(w->action(name), nullptr);
        w->action(name)->trigger();
        pump();
        platform::ProfileFile ini(iniPath());
        // The width is read before reset, and compared with what the closing action wrote.
        EXPECT_EQ(ini.readInteger("WindowSize", "WindowWidth", -1), w->width());
        w.reset();
    }
}

TEST_F(TrayAndMenus, MainMenuDropDownsAreOwnerDrawnExceptTwoSubmenus) {
    QStringList drawn;
    for (QAction* a : w->menuBar()->actions()) {
        QMenu* m = a->menu();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(isXp(m)) << a->text().toStdString();
        drawn << QString(a->text()).remove('&');
    }
    EXPECT_GE(drawn.size(), 6);
    // These two submenus keep the default look, unlike the top-level drop-downs.
    for (const char* name : {"N11", "N24"}) {  // "标题行距" and "工作簿"
        QAction* a = w->action(name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_NE(a->menu(), nullptr) << name;
        EXPECT_FALSE(isXp(a->menu())) << name;
    }
    // The sort submenu of the View menu keeps the drawn look.
    bool sortFound = false;
    // Sort menus are found by title prefix. ListPopup is skipped, and only a sort menu placed
    // directly in a top-level drop-down is checked.
    for (QMenu* m : w->findChildren<QMenu*>())
        if (m->title().startsWith(QStringLiteral("排序")) && m != w->ListPopup) {
            bool inMainMenu = false;
            for (QAction* a : w->menuBar()->actions())
                if (a->menu() && a->menu()->actions().contains(m->menuAction())) inMainMenu = true;
            if (!inMainMenu) continue;
            sortFound = true;
            EXPECT_TRUE(isXp(m));
        }
    EXPECT_TRUE(sortFound);
    EXPECT_FALSE(isXp(w->ListPopup));
    EXPECT_FALSE(isXp(w->ViewerPopup));
    EXPECT_FALSE(isXp(w->TrayIcon1->contextMenu()));
}

// The help file and the updater come from the program's own folder, whatever
// the working folder; the addresses go to the desktop's handler.
TEST_F(TrayAndMenus, AboutAndHelpEntriesGoToTheShell) {
    // Expected targets are built from the executable's folder, not the working folder.
    const QString own = QCoreApplication::applicationDirPath();
    using K = platform::ShellKind;
    const struct {
        const char* action;
        QString target;
        QStringList args;
        K kind;
    } cases[] = {
        {"MMhelp", own + "/help.chm", {}, K::Document},
        {"mmUpdate", own + "/update.exe", {"-s"}, K::Program},
        {"mmHomePage", QString::fromUtf8(about::kHomePage), {}, K::Url},
        {"mmMail", "mailto:" + QString::fromUtf8(about::kMailAddress), {}, K::Url},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so exactly one request must come from each trigger.
        ShellRecorder shell;
        ASSERT_NE(w->action(c.action), nullptr) << c.action;
        w->action(c.action)->trigger();
        ASSERT_EQ(shell.requests.size(), 1) << c.action;
        EXPECT_EQ(shell.requests[0].target, c.target);
        EXPECT_EQ(shell.requests[0].args, c.args);
        EXPECT_EQ(shell.requests[0].kind, c.kind) << c.action;
        // An empty workDir means the request names no working folder of its own.
        EXPECT_TRUE(shell.requests[0].workDir.isEmpty()) << "the working folder";
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// Where nothing can open them (no help file beside the program, no handler
// for an address), each entry says so instead of nothing.
TEST_F(TrayAndMenus, AboutAndHelpEntriesSayWhenNothingOpens) {
    const struct {
        const char* action;
        const char* says;
    } cases[] = {
        {"MMhelp", "找不到文件"},
        {"mmUpdate", "找不到文件"},
        {"mmHomePage", "没有能打开它的程序"},
        {"mmMail", "没有能打开它的程序"},
    };
    for (const auto& c : cases) {
        // A hook returning false reports that nothing opened. It is removed right after the
        // trigger, so later steps run without it.
        platform::setShellHook([](const platform::ShellRequest&) { return false; });
        prompt.clear();
        w->action(c.action)->trigger();
        platform::setShellHook({});
        // Each failed entry raises exactly one message, and its text names the reason.
        ASSERT_EQ(prompt.messages.size(), 1) << c.action;
        EXPECT_TRUE(prompt.messages[0].text.contains(QString::fromUtf8(c.says)))
            << c.action << ": " << prompt.messages[0].text.toStdString();
    }
}

TEST_F(TrayAndMenus, AboutEntryShowsTheAboutBox) {
    QString caption;
    // The callback runs once the about box is shown as a modal. It captures the title and closes
    // the box with OK, which lets the trigger below return.
    whenModal([&](QWidget* m) {
        auto* box = qobject_cast<TAboutForm*>(m);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        box->OKButton->click();
    });
    w->action("MMabout")->trigger();
    EXPECT_EQ(caption, QStringLiteral("About"));
    // No modal is left open after OK.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ------------------------------------------------------------ about box

TEST(AboutBox, LayoutAndPictures) {
    TAboutForm box;
    box.show();
    pump();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.size(), QSize(434, 336));
    EXPECT_TRUE(box.OKButton->isDefault());
    EXPECT_EQ(box.OKButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.Banner->pixmap().size(), QSize(288, 33));
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
    EXPECT_TRUE(box.Memo1->isReadOnly());
    // The four comparisons fix the layout order: icon left of the banner, then banner, memo,
    // contact line and blog link from top to bottom.
    EXPECT_LT(box.ProgramIcon->geometry().right(), box.Banner->geometry().left());
    EXPECT_LT(box.Banner->geometry().bottom(), box.Memo1->geometry().top());
    EXPECT_LT(box.Memo1->geometry().bottom(), box.ContactLine->geometry().top());
    EXPECT_LT(box.ContactLine->geometry().bottom(), box.BlogLink->geometry().top());
    box.OKButton->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(AboutBox, LinksUnderlineAndTurnBlueOnlyUnderThePointer) {
    TAboutForm box;
    box.show();
    pump();
    const QColor blue(0, 0, 255);
    const QColor black(Qt::black);
    const struct {
        TLinkLabel* link;
        QString target;
    } links[] = {
        {box.BlogLink, QString::fromUtf8(about::kBlog)},
        {box.MailLink, "mailto:" + QString::fromUtf8(about::kMailAddress)},
        {box.HomeLink, QString::fromUtf8(about::kHomePage)},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.target.toStdString());
        const auto color = [&] { return l.link->palette().color(QPalette::WindowText); };
        EXPECT_FALSE(l.link->font().underline());
        EXPECT_EQ(color(), black);
        const QPointF inside(3, 3);
        // Enter and leave are sent as events, not by moving the pointer, so the hover look is
        // checked without a real cursor.
        QEnterEvent enter(inside, l.link->mapTo(&box, inside), l.link->mapToGlobal(inside));
        QApplication::sendEvent(l.link, &enter);
        EXPECT_TRUE(l.link->font().underline());
        EXPECT_EQ(color(), blue);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l.link, &leave);
        EXPECT_FALSE(l.link->font().underline());
        EXPECT_EQ(color(), black);

        ShellRecorder shell;
        // A press followed by a release at the link's centre counts as one click and gives exactly
        // one request.
        const QPointF c = QRectF(l.link->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, c, l.link->mapToGlobal(c), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(l.link, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, c, l.link->mapToGlobal(c), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(l.link, &release);
        ASSERT_EQ(shell.requests.size(), 1);
        EXPECT_EQ(shell.requests[0].target, l.target);
        EXPECT_TRUE(shell.requests[0].args.isEmpty());
    }
    EXPECT_TRUE(box.isVisible());
    // A link that nothing can open is reported, not dropped in silence.
    testsupport::ScriptedPrompt prompt;
    platform::setShellHook([](const platform::ShellRequest&) { return false; });
    box.HomeLink->LinkClick();
    platform::setShellHook({});
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].text.contains(QString::fromUtf8(about::kHomePage)));
    EXPECT_TRUE(box.isVisible());
}
