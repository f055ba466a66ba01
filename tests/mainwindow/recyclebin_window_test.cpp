// The recycle bin in the real main window: an article deleted in the main
// window is listed in the bin's window (menu 数据(&D)), shown there
// read-only and restored into the title list; a cleared workbook comes back
// whole; deleting for good and emptying ask first.

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "mainwindow/CompUnit.h"
#include "mainwindow/RecycleBinUnit.h"
#include "store/RecycleBin.h"
#include "tests/mainwindow/CommandsFixture.h"

using namespace cmdtest;
using platform::Answer;

namespace {

// RTF body for t3. Its byte size appears in the bin's size column, and the checks expect its plain
// text to contain "中文".
const QByteArray kRtf(
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
    "\\f0\\fs24 \\'d6\\'d0\\'ce\\'c4\\b bold\\b0\\par\r\n}");

// Each test starts with four datum articles numbered 1 to 4: t1, t2 and t4 in 随笔, and t3 in 读书
// stored as RTF.
class RecycleBinWindowTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        db.addArticle("datum", "随笔", "t1", 1);
        db.addArticle("datum", "随笔", "t2", 2);
        db.addArticle("datum", "读书", "t3", 3, true, kRtf);
        db.addArticle("datum", "随笔", "t4", 4);
    }
    // Reads row r of the bin list from column 1 on. Column 0 is skipped, so no check depends on
    // it.
    static QStringList row(TRecycleBinForm* d, int r) {
        QStringList out;
        for (int c = 1; c < d->List->model()->columnCount(); ++c)
            out << d->List->model()->index(r, c).data().toString();
        return out;
    }
    // The category combo's items in order, used to see a restored article's category return.
    QStringList categoryList() const {
        QStringList out;
        for (int i = 0; i < w->CBXgroup->count(); ++i) out << w->CBXgroup->itemText(i);
        return out;
    }
};

}  // namespace

TEST_F(RecycleBinWindowTest, DeletedArticleComesBackIntoTheTitleList) {
    open();
    click(2);
    ASSERT_EQ(w->session().shown.title, "t3");
    // t3 goes into the bin. The list renumbers the remaining titles 1 to 3.
    w->action("BtnDel")->trigger();  // answered OK
    EXPECT_EQ(stored(), L({"t1", "t2", "t4"}));
    EXPECT_EQ(items(), L({"1. t1", "2. t2", "3. t4"}));
    // The status counts the live articles, not those in the bin.
    w->UpdateStatusCounts();
    EXPECT_EQ(w->statusPanels[4]->text(), "3 条记录");

    bool seen = false;
    onModal([&](QWidget* m) {
        auto* d = qobject_cast<TRecycleBinForm*>(m);
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->windowTitle(), "回收站");
        // Only t3 is in the bin. Its row holds the workbook, category, title and size in bytes of
        // the stored body.
        ASSERT_EQ(d->List->model()->rowCount(), 1);
        EXPECT_EQ(row(d, 0),
                  (QStringList{"主工作簿", "读书", "t3", QString::number(kRtf.size()) + " 字节"}));
        // The selected entry is shown read-only.
        EXPECT_TRUE(d->Viewer->plainText().contains("中文"));
        EXPECT_TRUE(d->Viewer->isReadOnly());
        EXPECT_TRUE(d->BtnRestore->isEnabled());
        // a picture for looking at it, when asked for
        const QString shots = qEnvironmentVariable("YUNJAN_SCREENSHOT_DIR");
        if (!shots.isEmpty()) d->grab().save(shots + QStringLiteral("/recyclebin_window.png"));
        // Restoring empties the list, and with nothing left both Restore and Empty are disabled.
        d->BtnRestore->click();
        EXPECT_EQ(d->List->model()->rowCount(), 0);
        EXPECT_FALSE(d->BtnRestore->isEnabled());
        EXPECT_FALSE(d->BtnEmpty->isEnabled());
        d->BtnClose->click();
    });
    // The bin window opens modally, so the handler above runs within trigger(). seen proves that
    // it did.
    w->action("mmRecycleBin")->trigger();
    EXPECT_TRUE(seen);

    EXPECT_EQ(stored(), L({"t1", "t2", "t3", "t4"}));
    EXPECT_EQ(items(), L({"1. t1", "2. t2", "3. t3", "4. t4"}));
    // t3 returns to its place as row 2 with number 3, selected and shown. Its category is back in
    // the combo and the count is back to 4.
    EXPECT_EQ(w->selectedIndex(), 2);
    EXPECT_EQ(w->session().shown.title, "t3");
    EXPECT_EQ(w->session().shown.group, "读书");
    EXPECT_TRUE(w->RichEdit1->plainText().contains("中文"));
    EXPECT_TRUE(categoryList().contains("读书"));
    EXPECT_EQ(w->statusPanels[4]->text(), "4 条记录");
    // The bin is empty again, so restoring took the entry out of the bin rather than copying it.
    EXPECT_EQ(store::binCount(db.conn()), 0);
}

TEST_F(RecycleBinWindowTest, ClearedWorkbookComesBackWhole) {
    open();
    const QStringList before = fingerprint();
    {
        // Scoped so the maintenance form is destroyed before the bin is read.
        TCompForm comp(w->maintenanceHost(), w.get());
        comp.FormShow();
        comp.Button2->click();  // answered OK; a copy of the library is written first
    }
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(w->ListBox1->count(), 0);

    TRecycleBinForm d(w->recycleBinHost(), w.get());
    d.fillList();
    // Clearing the workbook left one bin entry per article, four in all.
    ASSERT_EQ(d.List->model()->rowCount(), 4);
    d.List->selectAll();
    EXPECT_EQ(d.selectedIds().size(), 4);
    // The whole selection is restored in one call. The fingerprint and the sequence numbers 1 to 4
    // must match the state before the clear.
    d.BtnRestoreClick();
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(testsupport::seqNos(db.conn(), "datum"), L({"1", "2", "3", "4"}));
    EXPECT_EQ(items(), L({"1. t1", "2. t2", "3. t3", "4. t4"}));
}

TEST_F(RecycleBinWindowTest, DeleteForGoodAndEmptyAskFirst) {
    // t1 to t3 go into the bin directly through the store, leaving t4 live.
    for (int k = 0; k < 3; ++k) store::moveToBin(db.conn(), "datum", k + 1);
    open();
    TRecycleBinForm d(w->recycleBinHost(), w.get());
    d.fillList();
    ASSERT_EQ(d.List->model()->rowCount(), 3);
    const QStringList live = fingerprint();

    // The cases run in order on one window and share its state, so each count left follows from
    // the case before. Cancel changes nothing, delete removes only the selected row 0, and empty
    // removes every row.
    struct Case {
        const char* name;
        QPushButton* button;
        Answer answer;
        int left;
    } cases[] = {
        {"delete, cancelled", d.BtnDelete, Answer::Cancel, 3},
        {"delete", d.BtnDelete, Answer::Ok, 2},
        {"empty, cancelled", d.BtnEmpty, Answer::Cancel, 2},
        {"empty", d.BtnEmpty, Answer::Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        // Exactly one answer is queued per click, matching the single OK/Cancel warning expected
        // whatever the answer.
        prompt.answers.enqueue(c.answer);
        d.List->selectRow(0);
        c.button->click();
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages[0].caption, "警告");
        EXPECT_EQ(prompt.messages[0].buttons, platform::Buttons::OkCancel);
        EXPECT_EQ(d.List->model()->rowCount(), c.left);
        EXPECT_EQ(store::binCount(db.conn()), c.left);
        // The live articles never change, whatever happens to the bin.
        EXPECT_EQ(fingerprint(), live);
    }
    // The status must begin with "回收站是空的"; left(6) ignores whatever follows.
    EXPECT_EQ(d.LblStatus->text().left(6), "回收站是空的");
}

TEST_F(RecycleBinWindowTest, OldEntriesLeaveAtStartAfterTheSetting) {
    struct Case {
        const char* setting;  // nullptr: not in the settings file
        int left;
    } cases[] = {{nullptr, 2}, {"10", 1}, {"0", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        // The database persists across cases while the window is rebuilt, so each case starts from
        // an empty bin.
        store::emptyBin(db.conn());
        for (int days : {1, 20, 40}) {
            store::BinEntry e;
            e.table = "datum";
            e.title = QStringLiteral("%1 天").arg(days);
            // Ages are counted back from the current UTC time.
            e.deletedAt = QDateTime::currentDateTimeUtc().addDays(-days);
            store::putInBin(db.conn(), e);
        }
        if (c.setting)
            setIni(QStringLiteral("RecycleBin"), QStringLiteral("KeepDays"),
                   QString::fromUtf8(c.setting));
        open();
        recyclebin::expireAtStart(w->recycleBinHost());
        EXPECT_EQ(store::binCount(db.conn()), c.left);
        // The window and editor are destroyed so the next case's open() starts afresh with that
        // case's setting.
        w.reset();
        editor.reset();
    }
}
