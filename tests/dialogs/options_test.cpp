// The settings dialog's colour and names tabs, against a running main window.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "dialogs/OptionUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/core/TextCodec.h"
#include "tests/dialogs/SettingsFixture.h"

using platform::ColorCode;
using settingstest::pump;
using settingstest::typeText;

namespace {

// Each test starts with three extra article tables, a main window opened over them and the option
// dialog already shown. The recorded prompts are cleared last, so any message a test checks was
// raised by that test's own steps.
class OptionDialog : public settingstest::MainFixture {
  protected:
    void SetUp() override {
        // The tables are created before open(), so they already exist when the main window starts.
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        open();
        dlg = std::make_unique<TOptionForm>(w->session(), w->library(), w->optionsHost(), w.get());
        dlg->show();
        pump();
        // Messages raised while the window and the dialog start up are dropped here.
        prompt.clear();
    }
    // The dialog has the main window as its parent and works on that window's session and library,
    // so it is released before the base teardown runs.
    void TearDown() override {
        dlg.reset();
        MainFixture::TearDown();
    }
    // Picks an entry of colour list n (1..4) as the user does.
    void pick(int n, int index) {
        // Lists are numbered from 1 in the tests and from 0 in colorBoxes, so n must be 1 to 4;
        // nothing checks the range.
        TColorBox* box = dlg->colorBoxes[n - 1];
        // setCurrentIndex only moves the selection. The activated signal is emitted by hand so
        // that the handler behind a user's choice runs as well.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    int indexOf(int n, ColorCode code) { return dlg->colorBoxes[n - 1]->indexOfColor(code); }
    // The title list's colour is what the window actually shows, as opposed to what the session
    // stores.
    QColor listColor() const { return w->ListBox1->listColor(); }
    // Raw bytes, so that tests can check the on-disk encoding. A file that cannot be opened, such
    // as one not yet written, gives an empty array.
    QByteArray iniBytes() {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<TOptionForm> dlg;
};

// Colour codes keep red in the low byte. In FirstEntryOpensTheColourChooser, QColor(1, 2, 3) is
// stored as 0x030201, so 0x0000FF is the red entry.
constexpr ColorCode kRed = 0x0000FF;
constexpr ColorCode kTeal = 0x808000;

}  // namespace

TEST_F(OptionDialog, OpensOnTheNamesTabWithTheCurrentCaptions) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("    程序设置"));
    EXPECT_EQ(dlg->size(), QSize(411, 235));
    ASSERT_EQ(dlg->PageControl1->count(), 3);
    EXPECT_EQ(dlg->PageControl1->tabText(0), QStringLiteral("密码设置"));
    EXPECT_EQ(dlg->PageControl1->tabText(1), QStringLiteral("工作簿标题背景设置"));
    EXPECT_EQ(dlg->PageControl1->tabText(2), QStringLiteral("工作簿名称设置"));
    // The dialog opens on the third tab, the names page, not on the first.
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet3);

    // A rename through the library changes the tab caption at once. A dialog built afterwards
    // fills its name fields from the renamed state.
    w->library().setWorkbookName(1, QStringLiteral("资料"));
    EXPECT_EQ(w->cxTabControl1->tabText(1), QStringLiteral("资料"));
    TOptionForm again(w->session(), w->library(), w->optionsHost(), w.get());
    again.show();
    pump();
    QStringList shown;
    for (QLineEdit* e : again.nameEdits) shown << e->text();
    // A workbook with no name of its own shows its default caption: index 0 shows 主工作簿, and index
    // k shows 工作簿k, so index 2 gives 工作簿2.
    EXPECT_EQ(shown, QStringList({"主工作簿", "资料", "工作簿2", "工作簿3"}));
}

TEST_F(OptionDialog, ColourListsShowTheWorkbookColours) {
    // One colour per workbook: the first is not in any list, the second is a named entry, the
    // third is a system colour and the fourth is teal.
    w->session().workbookColors = {0xFFFFF4, kRed, platform::kSystemWindowColor, kTeal};
    TOptionForm d(w->session(), w->library(), w->optionsHost(), w.get());
    d.show();
    pump();
    // A colour the lists do not name is shown in the first entry.
    EXPECT_EQ(d.colorBoxes[0]->currentIndex(), 0);
    EXPECT_EQ(d.colorBoxes[0]->selectedColor(), 0xFFFFF4);
    EXPECT_EQ(d.colorBoxes[1]->currentText(), QStringLiteral("红色"));
    EXPECT_EQ(d.colorBoxes[2]->selectedColor(), platform::kSystemWindowColor);
    // Entry 0 opens the chooser and entries 1 to 20 are the fixed colours, so any system colour
    // sits at an index above 20.
    EXPECT_GT(d.colorBoxes[2]->currentIndex(), 20);  // among the system colours
    EXPECT_EQ(d.colorBoxes[3]->selectedColor(), kTeal);
    // Filling the lists changed nothing.
    EXPECT_EQ(listColor(), platform::colorFromCode(0xFFFFF4));
}

TEST_F(OptionDialog, TheListsOfferTheStandardExtendedAndSystemColours) {
    TColorBox* box = dlg->colorBoxes[0];
    const ColorCode expected[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
                                  0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x0000FF,
                                  0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
                                  0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};
    // The expected colours start at item 1, because item 0 is the entry that opens the colour
    // chooser.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(box->itemData(i + 1).toInt(), expected[i]) << box->itemText(i + 1).toStdString();
    for (int n : {platform::COLOR_WINDOW, platform::COLOR_BTNFACE, platform::COLOR_MENUBAR})
        EXPECT_GT(box->indexOfColor(platform::sysColorCode(n)), 20) << n;
}

// The first workbook is the one on screen, so a pick there reaches the session, the title list and
// the dialog at once. The settings file is still not written.
TEST_F(OptionDialog, ColourOfTheSelectedWorkbookShowsAtOnce) {
    pick(1, indexOf(1, kRed));
    EXPECT_EQ(w->session().workbookColors[0], kRed);
    EXPECT_EQ(listColor(), platform::colorFromCode(kRed));
    EXPECT_EQ(dlg->titleListColor(), kRed);
    EXPECT_FALSE(QFile::exists(iniPath())) << "colours are saved when the window closes";
}

// Workbook 3 is not current, so its colour goes only into session slot 2. The list changes when
// tab index 2 becomes current and reverts when tab 0 returns.
TEST_F(OptionDialog, ColourOfAnotherWorkbookShowsAfterSwitchingToIt) {
    const QColor before = listColor();
    pick(3, indexOf(3, kTeal));
    EXPECT_EQ(w->session().workbookColors[2], kTeal);
    EXPECT_EQ(listColor(), before);
    w->cxTabControl1->setCurrentIndex(2);
    pump();
    EXPECT_EQ(listColor(), platform::colorFromCode(kTeal));
    w->cxTabControl1->setCurrentIndex(0);
    pump();
    EXPECT_EQ(listColor(), before);
}

TEST_F(OptionDialog, FirstEntryOpensTheColourChooser) {
    // The queued answer is what the chooser returns for the pick of entry 0 that follows.
    prompt.colorAnswers.enqueue(QColor(1, 2, 3));
    pick(1, 0);
    // QColor(1, 2, 3) becomes 0x030201: red in the low byte, blue in the high byte.
    EXPECT_EQ(w->session().workbookColors[0], 0x030201);
    EXPECT_EQ(listColor(), QColor(1, 2, 3));

    // Cancelled: the list keeps what it showed and nothing changes.
    pick(2, indexOf(2, kRed));
    // The queue was emptied by the first pick, so this chooser call is cancelled. The list falls
    // back to the red entry it already showed.
    pick(2, 0);
    EXPECT_EQ(w->session().workbookColors[1], kRed);
    EXPECT_EQ(dlg->colorBoxes[1]->currentText(), QStringLiteral("红色"));
}

// Both windows are closed before the file is read, because colours are written only on close. List
// 4 is stored under ThemeColorSet3; list 1's key has no number and is expected to hold the
// untouched 0xFFFFF4.
TEST_F(OptionDialog, ColoursReachTheSettingsFileWhenTheWindowCloses) {
    pick(4, indexOf(4, kTeal));
    dlg->close();
    w->close();
    platform::ProfileFile ini(iniPath());
    EXPECT_EQ(ini.readInteger("ThemeColorSet", "ThemeColorSet3", 0), kTeal);
    EXPECT_EQ(ini.readInteger("ThemeColorSet", "ThemeColorSet", 0), 0xFFFFF4);
}

TEST_F(OptionDialog, SubmittedNamesGoToTheTabsAndTheFileAtOnce) {
    const QStringList names{"资料", "工作簿1", "", "Notes"};
    // An empty name is a valid entry and is saved as an empty value.
    for (int k = 0; k < 4; ++k) dlg->nameEdits[k]->setText(names[k]);
    // Button2 submits the names without closing the dialog. No message is expected, and the
    // current table stays datum.
    dlg->Button2->click();
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(w->tabCaptions(), names);
    EXPECT_EQ(w->currentTable(), QStringLiteral("datum")) << "only the names change";

    // GBK on disk, before the window is ever closed.
    const QByteArray bytes = iniBytes();
    EXPECT_TRUE(bytes.contains(QByteArray("[cxTabControl1TabsName]")));
    // The file holds GBK bytes, so the expected value is converted with toGbk before searching for
    // it.
    EXPECT_TRUE(bytes.contains(QByteArray("cxTabControl1TabsName0=") + platform::toGbk("资料")));
    // Either line ending counts. Only the empty value after the key matters.
    EXPECT_TRUE(bytes.contains("cxTabControl1TabsName2=\r\n") ||
                bytes.contains("cxTabControl1TabsName2=\n"));

    // A program ended without closing its window: the next start has the names.
    auto second = std::make_unique<TMainForm>();
    second->settingsFile = iniPath();
    second->show();
    pump();
    EXPECT_EQ(second->tabCaptions(), names);
}

TEST_F(OptionDialog, NamesThatCannotBeWrittenAreReported) {
    // The settings path lies below a plain file, so it can never be written.
    QFile blocker(db.dir() + "/blocker");
    // A plain file named blocker is created, and the settings path is then placed under it as if
    // blocker were a folder, so the write must fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w->settingsFile = db.dir() + "/blocker/yunjan.ini";
    dlg->nameEdits[0]->setText("资料");
    dlg->Button2->click();
    // A failed write gives exactly one message, but the tab caption has already changed by then.
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("工作簿名称未能写入设置文件！"));
    EXPECT_EQ(w->cxTabControl1->tabText(0), QStringLiteral("资料"));
}

TEST_F(OptionDialog, NameFieldsHoldEightGbkBytes) {
    // Each Chinese character takes 2 GBK bytes and each ASCII letter 1. "一二三四五" is 10 bytes and
    // keeps 4 characters (8 bytes). "ab一二三c" reaches 8 before the c. "a一二三四" stops at 7, because 四
    // would make 9. The emoji has no GBK form and is dropped, while y still fits.
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"一二三四五", "一二三四"}, {"abcdefghij", "abcdefgh"},   {"ab一二三c", "ab一二三"},
        {"a一二三四", "a一二三"},   {"x\xF0\x9F\x98\x80y", "xy"},  // no place for a character GBK
                                                                   // lacks
    };
    QLineEdit* e = dlg->nameEdits[0];
    for (const auto& c : cases) {
        e->clear();
        typeText(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.kept)) << c.typed;
    }
}

TEST_F(OptionDialog, RedNotesAreShown) {
    QStringList red;
    // Labels are picked out by their text colour alone. Both lists are sorted, so the labels'
    // order in the dialog does not matter.
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->palette().color(QPalette::WindowText) == QColor(Qt::red)) red << l->text();
    red.sort();
    QStringList expected{"注意：只有在文章题目栏『普通显示』时，背景颜色设置才生效",
                         "注意：请将名称设置在4个汉字内",
                         "注意：忘记密码，文库就再也打不开，谁也取不回其中的文章。"};
    expected.sort();
    EXPECT_EQ(red, expected);
}
