// The title list: filling it, display modes, line spacing, the sort header
// and sort menu, the drop of a dragged title, the popup menu, and the jump
// to an article from the full-text window.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>
#include <numeric>

#include "mainwindow/FullTextUnit.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/RecycleBinUnit.h"
#include "mainwindow/SortHeader.h"
#include "mainwindow/TitleList.h"
#include "mainwindow/VersionsUnit.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "richtext/RichEditCtrl.h"
#include "store/Articles.h"
#include "store/ErrorText.h"
#include "store/Fields.h"

int TMainForm::selectedIndex() const {
    return ListBox1->selectedRow();
}

QString TMainForm::titleLine(int i) const {
    switch (session_.numberDisplayMode) {
        case 0: {
            const int n = size_t(i) < shownNumbers_.size() ? shownNumbers_[size_t(i)] : i + 1;
            return QString::number(n) + QStringLiteral(". ") + library_.title(i);
        }
        case 1:
            return QStringLiteral(" ◎ ") + library_.title(i);
        default:
            return library_.title(i);
    }
}

void TMainForm::showTitles() {
    ListBox1->setNumberDisplayMode(session_.numberDisplayMode);
    ListBox1->setTitleDisplayMode(session_.titleDisplayMode);
    // Only the lines drawn are read: a workbook's titles are not copied.
    shownNumbers_.clear();
    ListBox1->setTitleSource(int(library_.rows().size()), [this](int i) { return titleLine(i); });
    ListBox1->selectQuietly(-1);
}

void TMainForm::Refreshlistbox1() {
    // The main record set may have been reopened by another caller.
    library_.reloadRows();
    showTitles();
}

void TMainForm::CBXNoChange() {
    session_.numberDisplayMode = qBound(0, CBXNo->currentIndex(), 2);
    showTitles();
    RichEdit1->setFocus();
}

void TMainForm::CBXheighviewChange() {
    session_.titleDisplayMode = qBound(0, CBXheighview->currentIndex(), 1);
    showTitles();
    RichEdit1->setFocus();
}

void TMainForm::N12Click() {
    ListBox1->setItemHeight(TitleList::kHeightLarge);
}
void TMainForm::N13Click() {
    ListBox1->setItemHeight(TitleList::kHeightMedium);
}
void TMainForm::N14Click() {
    ListBox1->setItemHeight(TitleList::kHeightSmall);
}

void TMainForm::cxHeader1SectionClick(int section) {
    if (section == 1) {
        cxHeader1->setArrowsOn(false);
        session_.sortMode = store::SortMode::Custom;
        session_.dragEnabled = true;
    } else if (section == 0) {
        cxHeader1->setArrowsOn(true);
        session_.sortMode = session_.sortMode == store::SortMode::Ascending
                                ? store::SortMode::Descending
                                : store::SortMode::Ascending;
        cxHeader1->setTitleArrow(
            session_.sortMode == store::SortMode::Ascending ? SortHeader::Up : SortHeader::Down);
        session_.dragEnabled = false;
    } else {
        return;
    }
    ListBox1->setTitleDragEnabled(session_.dragEnabled);
    CBXgroupChange();
}

void TMainForm::N3Click() {
    session_.sortMode = store::SortMode::Descending;
    cxHeader1->setTitleArrow(SortHeader::Up);
    cxHeader1SectionClick(0);
}

void TMainForm::N4Click() {
    session_.sortMode = store::SortMode::Ascending;
    cxHeader1->setTitleArrow(SortHeader::Down);
    cxHeader1SectionClick(0);
}

void TMainForm::N5Click() {
    session_.sortMode = store::SortMode::Custom;
    cxHeader1->setTitleArrow(SortHeader::NoArrow);
    cxHeader1SectionClick(1);
}

void TMainForm::ListBox1DragDrop(int s, int t) {
    if (s < 0 || t < 0 || s == t || s >= ListBox1->count() || t >= ListBox1->count()) {
        if (t < 0) ListBox1->eraseFeedback();
        return;
    }
    // Search results, title order: item i is no row a drop could place.
    if (!session_.store().mainInCustomOrder()) {
        ListBox1->eraseFeedback();
        return;
    }
    const auto& rows = library_.rows();
    if (size_t(s) >= rows.size() || size_t(t) >= rows.size()) return;
    const auto moved = library_.reorder(rows[size_t(s)].id, rows[size_t(t)].id);
    if (!moved) {
        platform::reportError(this, moved.error(), moved.detail());
        return;
    }
    // A row without an order number (added by another program) cannot be
    // placed: the drop then changes nothing.
    if (!moved.value()) return;
    // A moved line keeps the number it showed, as do the lines it passed.
    if (shownNumbers_.empty() && session_.numberDisplayMode == 0) {
        shownNumbers_.resize(rows.size());
        std::iota(shownNumbers_.begin(), shownNumbers_.end(), 1);
    }
    if (size_t(s) < shownNumbers_.size() && size_t(t) < shownNumbers_.size()) {
        const auto from = shownNumbers_.begin() + s, to = shownNumbers_.begin() + t;
        if (s < t)
            std::rotate(from, from + 1, to + 1);
        else
            std::rotate(to, from, from + 1);
    }
    ListBox1->moveTitle(s, t);
    ListBox1->selectQuietly(t);
    dragRect_ = QRect();
}

void TMainForm::updatePopupStates() {
    const QString t = cxTabControl1->tabText(selectedTab()).trimmed();
    for (QAction* a : moveItems)
        if (a) a->setEnabled(!a->text().contains(t));
    if (QAction* copy = action(QStringLiteral("N20")))
        copy->setEnabled(titleEditor && titleEditor->isVisible() && titleEditor->hasSelectedText());
}

void TMainForm::ListBox1Popup(const QPoint& pos, bool fromKeyboard) {
    // A click below the last title opens nothing.
    if (!fromKeyboard && pos.y() > ListBox1->count() * ListBox1->itemHeight()) return;
    QPoint global;
    if (fromKeyboard) {
        const int row = selectedIndex();
        const QRect r = row >= 0 ? ListBox1->rowRect(row) : QRect();
        global = ListBox1->viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(4, 4));
    } else {
        global = ListBox1->viewport()->mapToGlobal(pos);
    }
    ListPopup->popup(global);
}

FullTextSource TMainForm::fullTextSource() {
    FullTextSource s;
    s.connection = &db().connection();
    s.currentWorkbook = [this] { return library_.workbook(); };
    s.workbookNames = [this] { return workbookNames(); };
    s.showArticle = [this](int workbook, qint64 id, const store::FullTextQuery& q) {
        return showArticle(workbook, id, q);
    };
    s.showBinEntry = [this](qint64 binId) {
        recyclebin::showDialog(recycleBinHost(), this, binId);
    };
    return s;
}

recyclebin::Host TMainForm::recycleBinHost() {
    recyclebin::Host h;
    h.connection = &db().connection();
    h.settingsPath = settingsPath();
    h.workbookNames = workbookNames();
    h.viewerFont = viewerFont ? *viewerFont : RichEdit1->font();
    h.setMargin = [this](richtext::RichEditCtrl* ctrl) { SetMargin(ctrl); };
    h.currentTable = [this] { return currentTable(); };
    // The shown workbook is read again as when its tab is chosen.
    h.showRestored = [this](qint64 id) {
        cxTabControl1Change();
        const int i = library_.rowOf(id);
        if (i < 0 || i >= ListBox1->count()) return;
        if (!library_.select(id)) return;
        ListBox1->selectQuietly(i);
        ListBox1->scrollToRow(i);
        ListBox1Click();
    };
    return h;
}

void TMainForm::showVersionsOfSelected() {
    const session::TitleRow* title = selectedTitle();
    if (!title) {
        platform::prompt().messageBox(this, QStringLiteral("请选择要查看历史版本的文章题目！"),
                                      QStringLiteral("提示:"), platform::Buttons::Ok,
                                      platform::Icon::Error);
        return;
    }
    versionsui::Host h;
    h.store = &db();
    if (viewerFont) h.viewerFont = *viewerFont;
    h.setMargin = [this](richtext::RichEditCtrl* ctrl) { SetMargin(ctrl); };
    h.showRestored = [this](const QString& group, qint64 articleId) {
        showRestoredVersion(group, articleId);
    };
    h.reopenList = [this](const store::ErrorText& error) { reopenListAfterChange(error, false); };
    // The table of the listed rows: search hits come from the main workbook
    // whatever workbook is shown.
    TVersionsForm dlg(std::move(h), store::mainListTable(db()), title->id,
                      library_.title(library_.rowOf(title->id)), this);
    dlg.exec();
}

bool TMainForm::jumpTo(int workbook, qint64 id) {
    if (workbook < 0 || workbook >= cxTabControl1->count()) return false;
    const base::Result<void> r = library_.jumpTo(workbook, id);
    // The tab, the colour, the categories and the titles follow the library,
    // whether the article was still there or not.
    if (selectedTab() != library_.workbook()) {
        const QSignalBlocker block(cxTabControl1);
        cxTabControl1->setCurrentIndex(library_.workbook());
    }
    platform::ColorCode color = 0;
    if (GetWorkbook(library_.workbook(), nullptr, &color)) setTitleListColor(color);
    showCategories();
    showTitles();
    UpdateStatusCounts();
    if (!r) {
        // Only a list that could not be read ends the program; a missing
        // article is the caller's to report.
        if (r.error() != session::Library::articleGone()) connectionFailed();
        return false;
    }
    const int row = library_.rowOf(id);
    if (row < 0 || row >= ListBox1->count()) return false;
    ListBox1->setCurrentRow(row);
    ListBox1->scrollToRow(row);
    ListBox1Click();
    return true;
}

void TMainForm::showRestoredVersion(const QString& group, qint64 id) {
    QComboBox* cbx = CBXgroup;
    int k = cbx->findText(group, Qt::MatchFixedString);
    if (k < 0) {
        library_.addCategory(group);
        const QSignalBlocker block(cbx);
        const int current = cbx->currentIndex();
        cbx->addItem(group);
        k = cbx->count() - 1;
        cbx->setCurrentIndex(current);
    }
    if (cbx->currentIndex() > 0 && cbx->currentIndex() != k) {
        {
            const QSignalBlocker block(cbx);
            cbx->setCurrentIndex(k);
        }
        CBXgroupChange();
    } else {
        Refreshlistbox1();
    }
    const int row = library_.rowOf(id);
    if (row < 0 || row >= ListBox1->count()) return;
    if (!library_.select(id)) return;
    ListBox1->selectQuietly(row);
    ListBox1Click();
}

// A jump from the full-text window: workbook, category "全部", the title
// selected and shown, the first hit selected in the viewer.
bool TMainForm::showArticle(int workbook, qint64 id, const store::FullTextQuery& q) {
    if (!jumpTo(workbook, id)) return false;
    const QPair<int, int> hit = store::findFirstHit(RichEdit1->plainText(), q);
    if (hit.first >= 0) {
        RichEdit1->setSel(hit.first, hit.second);
        RichEdit1->ensureCursorVisible();
    }
    raise();
    activateWindow();
    return true;
}
