// The dialog "历史版本" in the real main window: opened from the title list's
// popup and from the menu, it lists the versions of the selected article,
// shows one read-only and restores it (and the main window shows the
// restored text).

#include <QPushButton>
#include <QTreeWidget>

#include "mainwindow/RecycleBinUnit.h"
#include "mainwindow/VersionsUnit.h"
#include "store/Articles.h"
#include "store/Versions.h"
#include "tests/mainwindow/CommandsFixture.h"

using namespace cmdtest;

namespace {

// Uses the commands fixture, which supplies db, open(), click(), onModal() and prompt.
class VersionsWindowTest : public MainWindowTest {};

}  // namespace

TEST_F(VersionsWindowTest, ListsShowsAndRestoresAVersion) {
    db.addArticle("datum", "读书", "初稿", 1, false, "第一稿的正文");
    db.addArticle("datum", "读书", "另一篇", 2, false, "别的正文");
    open();
    // Changing the stored first article through the store keeps its earlier title and body as a
    // version. The window is not told of the change, so it is refreshed by hand below.
    store::modifyArticle(w->db(), store::mainArticleAt(w->db(), 0), "随笔", "二稿", false,
                         QByteArray("第二稿的正文"));
    // The list filtered by the article's present category.
    w->cxTabControl1Change();  // the categories read again
    // Filtering to the new category leaves only the changed article, which is then selected.
    w->CBXgroup->setCurrentIndex(w->CBXgroup->findText("随笔"));
    w->CBXgroupChange();
    ASSERT_EQ(w->ListBox1->count(), 1);
    click(0);
    ASSERT_TRUE(w->RichEdit1->plainText().contains("第二稿"));

    bool seen = false;
    // The checks run inside the handler because trigger() returns only once the modal dialog has
    // closed.
    onModal([&](QWidget* m) {
        auto* dlg = qobject_cast<TVersionsForm*>(m);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "历史版本");
        ASSERT_EQ(dlg->List->topLevelItemCount(), 1);
        EXPECT_EQ(dlg->List->topLevelItem(0)->text(2), "初稿");
        // 18 bytes is the UTF-8 length of the six-character body, at three bytes per character.
        EXPECT_EQ(dlg->List->topLevelItem(0)->text(1), versionsui::sizeText(18));
        EXPECT_TRUE(dlg->Viewer->isReadOnly());
        EXPECT_TRUE(dlg->Viewer->plainText().contains("第一稿的正文"));
        if (const QString dir = qEnvironmentVariable("YUNJAN_SCREENSHOT_DIR"); !dir.isEmpty())
            dlg->grab().save(dir + QStringLiteral("/versions.png"));

        // Cancelled: nothing changes.
        prompt.answers.enqueue(platform::Answer::Cancel);
        // The queued Cancel answers the confirmation, so BtnRestoreClick returns false and the
        // stored titles stay as they were.
        EXPECT_FALSE(dlg->BtnRestoreClick());
        EXPECT_EQ(stored(), L({"二稿", "另一篇"}));

        // This time the restore goes through, and the old title returns to first place.
        dlg->BtnRestore->click();
        EXPECT_EQ(stored(), L({"初稿", "另一篇"}));
        // The replaced text is a version now, listed first.
        ASSERT_EQ(dlg->List->topLevelItemCount(), 2);
        EXPECT_EQ(dlg->List->topLevelItem(0)->text(2), "二稿");
        EXPECT_TRUE(dlg->Viewer->plainText().contains("第二稿的正文"));
        seen = true;
    });
    w->action("NVersions")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(prompt.lastText(), "文章已恢复为所选版本。");
    // The main window lists the restored article's category and shows it.
    EXPECT_EQ(w->CBXgroup->currentText(), "读书");
    EXPECT_EQ(w->ListBox1->count(), 2);
    EXPECT_GE(w->selectedIndex(), 0);
    EXPECT_TRUE(w->RichEdit1->plainText().contains("第一稿的正文"));
    EXPECT_EQ(db.scalar("select [group] from datum where theme='初稿'").toString(), "读书");
}

TEST_F(VersionsWindowTest, WithoutVersionsOrSelection) {
    db.addArticle("datum", "读书", "甲", 1, false, "正文");
    open();
    // No title selected: the user is told, no dialog opens.
    w->action("mmVersions")->trigger();
    EXPECT_EQ(prompt.lastText(), "请选择要查看历史版本的文章题目！");

    click(0);
    bool seen = false;
    onModal([&](QWidget* m) {
        auto* dlg = qobject_cast<TVersionsForm*>(m);
        ASSERT_NE(dlg, nullptr);
        // An article with no versions opens the dialog with the empty note showing and restore
        // disabled.
        EXPECT_EQ(dlg->List->topLevelItemCount(), 0);
        EXPECT_FALSE(dlg->EmptyNote->isHidden());
        EXPECT_FALSE(dlg->BtnRestore->isEnabled());
        seen = true;
    });
    w->action("mmVersions")->trigger();
    EXPECT_TRUE(seen);
}

TEST(VersionSizes, ReadAsTheListShowsThem) {
    EXPECT_EQ(versionsui::sizeText(0), "0 字节");
    EXPECT_EQ(versionsui::sizeText(1023), "1023 字节");
    // From 1024 bytes on, sizes are shown in KB to one decimal place. For example, 12800 / 1024
    // gives 12.5 KB, and 1.5 × 1024 × 1024 bytes gives 1.5 MB.
    EXPECT_EQ(versionsui::sizeText(1024), "1.0 KB");
    EXPECT_EQ(versionsui::sizeText(12800), "12.5 KB");
    EXPECT_EQ(versionsui::sizeText(3 * 1024 * 1024 / 2), "1.5 MB");
}

TEST_F(VersionsWindowTest, ADeletedArticleComesBackFromTheBinWithItsVersions) {
    db.addArticle("datum", "读书", "初稿", 1, false, "第一稿的正文");
    open();
    store::modifyArticle(w->db(), store::mainArticleAt(w->db(), 0), "读书", "二稿", false,
                         QByteArray("第二稿的正文"));
    // Refreshlistbox1 reads the list again after the direct change to the store.
    w->Refreshlistbox1();
    click(0);
    w->action("BtnDel")->trigger();  // answered OK
    ASSERT_EQ(w->ListBox1->count(), 0);

    // The bin dialog restores the deleted article and then closes.
    onModal([&](QWidget* m) {
        auto* d = qobject_cast<TRecycleBinForm*>(m);
        ASSERT_NE(d, nullptr);
        d->BtnRestore->click();
        d->BtnClose->click();
    });
    w->action("mmRecycleBin")->trigger();
    ASSERT_EQ(w->ListBox1->count(), 1);
    // The restored article comes back selected, so NVersions acts on it.
    ASSERT_EQ(w->selectedIndex(), 0);

    bool seen = false;
    onModal([&](QWidget* m) {
        auto* dlg = qobject_cast<TVersionsForm*>(m);
        ASSERT_NE(dlg, nullptr);
        // The version made before the deletion comes back through the bin.
        ASSERT_EQ(dlg->List->topLevelItemCount(), 1);
        EXPECT_EQ(dlg->List->topLevelItem(0)->text(2), "初稿");
        EXPECT_TRUE(dlg->Viewer->plainText().contains("第一稿的正文"));
        seen = true;
    });
    w->action("NVersions")->trigger();
    EXPECT_TRUE(seen);
}
