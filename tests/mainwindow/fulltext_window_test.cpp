// The full-text search window in the real main window: its entries in the
// Tools menu and the tool bar, the index built on first showing, results as
// the user types, the scope, and the jump to an article (workbook, category
// "全部", the title selected, the hit selected in the viewer).

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QTreeWidget>

#include "mainwindow/FullTextUnit.h"
#include "mainwindow/RecycleBinUnit.h"
#include "store/RecycleBin.h"
#include "tests/mainwindow/CommandsFixture.h"

using namespace cmdtest;

namespace {

// Fixture on top of MainWindowTest whose helpers drive the full-text window through its widgets.
// Building the index and searching only finish while events are processed, so every helper waits
// on the event loop rather than checking at once.
class FullTextWindowTest : public MainWindowTest {
  protected:
    // Four articles over two tables, which the results show as 主工作簿 (datum) and 工作簿1 (datum1). The
    // second datum article is passed with true and an RTF body. The last datum1 body has a CRLF
    // line break before its hit, so the snippet offsets are checked past a line end.
    void fill() {
        db.addArticle("datum", "读书", "读书笔记", 1, false, "今天读了一本书");
        db.addArticle("datum", "杂谈", "闲谈", 2, true,
                      "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce;}}\\f0 "
                      "\\'c7\\'b0\\'c3\\'e6 \\b Linux\\b0  \\'d6\\'d0\\'ce\\'c4\\par}");
        db.addArticle("datum1", "技术", "甲", 1, false, "无关");
        db.addArticle("datum1", "技术", "系统", 2, false, "第一行\r\n开头 LINUX 内核");
    }
    // Opens the window through its menu action and returns only after building() turns false, so
    // each caller starts with a finished index. EXPECT is used here, not ASSERT, because gtest's
    // ASSERT cannot return from a function that returns a pointer; a missing window therefore
    // comes back as nullptr.
    TFullTextForm* openWindow() {
        w->action("mmFullText")->trigger();
        auto* f = w->findChild<TFullTextForm*>();
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(waitFor([f] { return !f->building(); }));
        return f;
    }
    // Types the query and waits for the pause to run the search.
    void type(TFullTextForm* f, const QString& text) {
        f->EdtQuery->clear();
        // Clearing the status matters: otherwise the previous search's "找到" text would end the
        // wait at once, and rows would be read before the new search ran.
        f->LblStatus->clear();
        keyClicks(f->EdtQuery, text);
        // Either outcome ends the wait: a status starting with "找到" for hits, or exactly "没有找到"
        // for none. An empty label keeps the wait going for up to five seconds.
        EXPECT_TRUE(waitFor([f] {
            return f->LblStatus->text().startsWith(QStringLiteral("找到")) ||
                   f->LblStatus->text() == QStringLiteral("没有找到");
        }));
    }
    // Flattens each top-level result into "workbook|category|title" from columns 0 to 2. Column 3,
    // the snippet, is left out.
    QStringList rows(TFullTextForm* f) {
        QStringList out;
        for (int i = 0; i < f->ResultList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = f->ResultList->topLevelItem(i);
            out << it->text(0) + u'|' + it->text(1) + u'|' + it->text(2);
        }
        return out;
    }
    // Pumps events in 20 ms slices until cond holds or ms elapses, then tests cond once more, so a
    // condition met during the last slice still counts.
    static bool waitFor(const std::function<bool()>& cond, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return cond();
    }
};

}  // namespace

TEST_F(FullTextWindowTest, ToolsMenuAndToolBarOpenIt) {
    open();
    QAction* entry = w->action("mmFullText");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "全文检索(&Q)");
    EXPECT_EQ(entry->shortcut(), QKeySequence("Ctrl+Shift+F"));
    const QList<QAction*> tools = w->findChild<QMenu*>("mmTools")->actions();
    // The full-text entry must sit directly after mmSearch in the Tools menu, and BtnFullText
    // directly after BtnSearch in ToolBar1.
    EXPECT_EQ(tools.indexOf(entry), tools.indexOf(w->action("mmSearch")) + 1);
    const QList<QAction*> bar = w->findChild<QToolBar*>("ToolBar1")->actions();
    EXPECT_EQ(bar.indexOf(w->action("BtnFullText")), bar.indexOf(w->action("BtnSearch")) + 1);
    EXPECT_EQ(w->action("BtnFullText")->text(), " 全文检索");

    w->action("BtnFullText")->trigger();
    auto* f = w->findChild<TFullTextForm*>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    // The window is non-modal, so the later tests can drive the main window while it stays open.
    EXPECT_FALSE(f->isModal());
    EXPECT_EQ(f->windowTitle(), "全文检索");
    // a second press shows the same window
    entry->trigger();
    EXPECT_EQ(w->findChildren<TFullTextForm*>().size(), 1);
}

TEST_F(FullTextWindowTest, BuildsTheMissingIndexThenListsResultsAsTheUserTypes) {
    fill();
    open();
    // No index exists before the window is first shown. The build that showing it starts ends in
    // Ready, after which the progress bar is hidden.
    EXPECT_EQ(store::fullTextState(w->db().connection()), store::FullTextState::Missing);
    TFullTextForm* f = openWindow();
    EXPECT_EQ(store::fullTextState(w->db().connection()), store::FullTextState::Ready);
    EXPECT_FALSE(f->BuildBar->isVisible());

    type(f, "linux");
    // "linux" hits both the RTF article's "Linux" and the plain "LINUX", so matching ignores case.
    // The main workbook's hit is listed first.
    EXPECT_EQ(rows(f), L({"主工作簿|杂谈|闲谈", "工作簿1|技术|系统"}));
    EXPECT_EQ(f->LblStatus->text(), "找到 2 篇文章");
    // a picture for looking at it, when asked for
    const QString shots = qEnvironmentVariable("YUNJAN_SCREENSHOT_DIR");
    if (!shots.isEmpty()) f->grab().save(shots + QStringLiteral("/fulltext_window.png"));
    // the snippet holds the hit, marked
    const QTreeWidgetItem* second = f->ResultList->topLevelItem(1);
    // The marked hit is stored in two roles of column 3: UserRole+1 holds its start in the snippet
    // text and UserRole+2 its length. mid(start, length) must give the hit as written in the
    // article, "LINUX", not as typed.
    const int start = second->data(3, Qt::UserRole + 1).toInt();
    EXPECT_EQ(second->text(3).mid(start, second->data(3, Qt::UserRole + 2).toInt()), "LINUX");

    // Words separated by a space must all match; "读 书" only finds "读书笔记".
    type(f, "读 书");
    EXPECT_EQ(rows(f), L({"主工作簿|读书|读书笔记"}));
    type(f, "中文 前面");  // RTF text, both words
    EXPECT_EQ(rows(f), L({"主工作簿|杂谈|闲谈"}));
    type(f, "宋");  // the font name is markup
    EXPECT_EQ(rows(f), L({}));

    // the current workbook only
    w->cxTabControl1->setCurrentIndex(1);
    // Scope index 1 limits hits to the workbook of the main window's current tab. Here that is tab
    // 1 (datum1), so only "系统" remains.
    f->CBXscope->setCurrentIndex(1);
    type(f, "linux");
    EXPECT_EQ(rows(f), L({"工作簿1|技术|系统"}));
}

TEST_F(FullTextWindowTest, EnterOnAResultShowsTheArticleWithTheHitSelected) {
    fill();
    open();
    TFullTextForm* f = openWindow();
    type(f, "Linux 内核");
    ASSERT_EQ(f->ResultList->topLevelItemCount(), 1);
    f->ResultList->setFocus();
    f->ResultList->setCurrentItem(f->ResultList->topLevelItem(0));
    // Return on the focused current item opens the article. The checks below expect tab 1, the
    // category reset to "全部", and the viewer selection set to the hit as stored, "LINUX".
    keyClick(f->ResultList, Qt::Key_Return);

    EXPECT_EQ(w->selectedTab(), 1);
    EXPECT_EQ(w->CBXgroup->currentText(), "全部");
    EXPECT_EQ(w->statusPanels[2]->text(), "【工作簿1】");
    // With category "全部" in datum1, both "甲" and "系统" are listed.
    EXPECT_EQ(items().size(), 2);
    ASSERT_GE(w->selectedIndex(), 0);
    EXPECT_TRUE(items()[w->selectedIndex()].contains("系统"));
    EXPECT_EQ(w->session().shown.title, "系统");
    EXPECT_EQ(w->RichEdit1->selText(), "LINUX");

    // double-click in the same workbook on another category's article
    w->CBXgroup->setCurrentIndex(w->CBXgroup->findText("技术"));
    // CBXgroupChange is called so the title list is filtered to 技术 before the jump. The jump must
    // still switch to tab 0 and reset the category to "全部".
    w->CBXgroupChange();
    type(f, "一本");
    ASSERT_EQ(f->ResultList->topLevelItemCount(), 1);
    // Emitting itemActivated stands for a double-click on the single hit, which lies in datum
    // under 读书.
    emit f->ResultList->itemActivated(f->ResultList->topLevelItem(0), 0);
    EXPECT_EQ(w->selectedTab(), 0);
    EXPECT_EQ(w->CBXgroup->currentText(), "全部");
    EXPECT_EQ(w->session().shown.title, "读书笔记");
    EXPECT_EQ(w->RichEdit1->selText(), "一本");
}

TEST_F(FullTextWindowTest, ClosingStopsTheBuildWhichGoesOnAtTheNextShowing) {
    // 1200 articles make the build long enough to be stopped partway through after one processed
    // step.
    db.addArticles("datum", "读书", "篇", 1200);
    open();
    w->action("mmFullText")->trigger();
    auto* f = w->findChild<TFullTextForm*>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->building());
    QApplication::processEvents();  // one step
    f->close();
    // Closing stops the build without any further events. The progress stored in the database then
    // shows a partial index: more than none done, fewer than all.
    EXPECT_FALSE(f->building());
    const store::FullTextProgress p = store::fullTextProgress(w->db().connection());
    EXPECT_LT(p.done, p.total);
    EXPECT_GT(p.done, 0);
    // Showing the window again carries the build on to Ready. All 1200 articles are found, but the
    // status says only the first 100 are listed.
    f = openWindow();
    EXPECT_EQ(store::fullTextState(w->db().connection()), store::FullTextState::Ready);
    type(f, "篇");
    EXPECT_EQ(f->LblStatus->text(), "找到 1200 篇文章，列出前 100 篇");
}

TEST_F(FullTextWindowTest, TheRecycleBinIsSearchedOnlyOnRequest) {
    fill();
    // moveToBin returns the bin entry's id, which is kept to check that the bin window selects
    // exactly that entry.
    const qint64 bin = store::moveToBin(db.conn(), "datum1", 2);  // "系统"
    open();
    TFullTextForm* f = openWindow();
    EXPECT_FALSE(f->CHKbin->isChecked());
    type(f, "linux");
    EXPECT_EQ(rows(f), L({"主工作簿|杂谈|闲谈"}));

    f->CHKbin->setChecked(true);  // searches again
    EXPECT_EQ(rows(f), L({"主工作簿|杂谈|闲谈", "回收站·工作簿1|技术|系统"}));
    // Live hits and bin hits are counted apart in the status. The bin row's workbook column
    // carries the "回收站·" prefix.
    EXPECT_EQ(f->LblStatus->text(), "找到 1 篇文章；回收站中 1 篇");

    // An entry of the bin opens in the bin's window, selected.
    bool seen = false;
    // The handler checks the window that activating the bin row opens: only this entry selected,
    // and its body, with the hit, in the viewer. seen fails the test if the handler never ran.
    onModal([&](QWidget* m) {
        auto* d = qobject_cast<TRecycleBinForm*>(m);
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->selectedIds(), QList<qint64>{bin});
        EXPECT_TRUE(d->Viewer->plainText().contains("LINUX"));
    });
    emit f->ResultList->itemActivated(f->ResultList->topLevelItem(1), 0);
    EXPECT_TRUE(seen);
}
