// Article commands: add, modify, delete, rename, category, copy title, move;
// the search and maintenance entries.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>

#include "editor/Addunit.h"  // showModal closes an editor left open by an import first
#include "mainwindow/CompUnit.h"
#include "mainwindow/FindUnit.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "mainwindow/editclassUnit.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "store/Articles.h"
#include "store/ErrorText.h"
#include "widgets/ViewerFindDialog.h"

using platform::Buttons;
using platform::Icon;

namespace {

void noSelectionForModify(QWidget* owner) {
    platform::prompt().messageBox(owner, QStringLiteral("请选择要修改的文章题目！"),
                                  QStringLiteral("提示:"), Buttons::Ok, Icon::Error);
}

// The selected title's article, or -1. A line that has no row behind it (the
// notice of an empty search) counts as no selection.
qint64 selectedArticle(TMainForm* w) {
    const int i = w->selectedIndex();
    const auto& rows = w->library().rows();
    if (i < 0 || size_t(i) >= rows.size()) return -1;
    return rows[size_t(i)].id;
}

// After a delete or a move: the title the library selected (the one above the
// old place) is selected and shown.
void showSelectedAfterChange(TMainForm* w) {
    w->ListBox1->selectQuietly(w->library().rowOf(w->library().selectedId()));
    if (w->selectedIndex() >= 0) w->ListBox1Click();
}

// Selects the category in the list, adding it when missing (found without
// regard to letter case), without reading the titles again.
void showFilter(QComboBox* list, const QString& category) {
    const QSignalBlocker block(list);
    int k = list->findText(category, Qt::MatchFixedString);
    if (k < 0) {
        list->addItem(category);
        k = list->count() - 1;
    }
    list->setCurrentIndex(k);
}

}  // namespace

void TMainForm::BtnAddClick() {
    session_.editorMode = session::EditorMode::Add;
    AddForm->showModal();
}

void TMainForm::BtnModifyClick() {
    if (selectedArticle(this) < 0) {
        noSelectionForModify(this);
        return;
    }
    session_.editorMode = session::EditorMode::Modify;
    AddForm->showModal();
}

void TMainForm::BtnDelClick() {
    const qint64 id = selectedArticle(this);
    if (id < 0) {
        platform::prompt().messageBox(this, QStringLiteral("请选择要删除的文章题目！"),
                                      QStringLiteral("提示:"), Buttons::Ok, Icon::Error);
        return;
    }
    if (platform::prompt().messageBox(this, QStringLiteral("确认删除记录？"),
                                      QStringLiteral("警告:"), Buttons::OkCancel,
                                      Icon::Warning) != platform::Answer::Ok)
        return;
    if (const auto r = library_.remove(id); !r) {
        // Nothing was deleted and the list still matches the record set.
        platform::prompt().errorReport(this, r.error());
        return;
    }
    showTitles();
    showSelectedAfterChange(this);
}

void TMainForm::N8Click() {
    const qint64 id = selectedArticle(this);
    if (id < 0) {
        noSelectionForModify(this);
        return;
    }
    {
        CategoryEditInput input;
        for (int k = 0; k < CBXgroup->count(); ++k) input.categories << CBXgroup->itemText(k);
        input.category = session_.shown.group;
        input.title = session_.shown.title;
        // The article's category joins the category list and becomes the filter.
        auto save = [this, id](const QString& group, const QString& title) -> base::Result<void> {
            if (auto r = library_.changeCategory(id, group, title); !r) {
                if (library_.rowOf(id) >= 0) return r;  // not written
                // Written, but the list could not be read again.
                connectionFailed();
            }
            showFilter(CBXgroup, library_.category());
            showTitles();
            return {};
        };
        Teditclassform dlg(std::move(input), save, this);
        dlg.exec();
    }
    activateWindow();
    setFocus();
}

void TMainForm::ListBox1DblClick() {
    const int i = selectedArticle(this) < 0 ? -1 : selectedIndex();
    titleEditorIndex = i;
    if (i < 0) return;
    const QString text = ListBox1->text(i);
    const int p = text.indexOf(QLatin1Char('.')) + 1;  // 1-based, 0 when none
    const int w = QFontMetrics(ListBox1->font()).horizontalAdvance(text.left(p));
    const QRect r = ListBox1->rowRect(i);  // viewport coordinates
    const int left = session_.numberDisplayMode == 0 ? r.left() + w + 4 : r.left() + 23;
    const int top = r.top() + 1;
    // The item's rectangle ends one pixel below its last row.
    const int height = r.height() + 1;
    QWidget* host = titleEditor->parentWidget();
    const QPoint at =
        host ? host->mapFromGlobal(ListBox1->viewport()->mapToGlobal(QPoint(left, top)))
             : QPoint(left, top);
    titleEditor->move(at);
    titleEditor->resize(titleEditor->width(), height);
    titleEditor->setText(session_.shown.title);
    ListBox1->setRowSelected(i, false);
    titleEditor->show();
    titleEditor->raise();
    titleEditor->selectAll();
    titleEditor->setFocus();
}

void TMainForm::titleEditorCommit() {
    if (!titleEditor->isVisible()) return;
    const QString text = titleEditor->text();
    if (text.isEmpty()) {
        platform::prompt().messageBox(this, QStringLiteral("文章题目不能为空！"),
                                      QStringLiteral("提示"), Buttons::Ok, Icon::Error);
        // The message box took the focus away; the editor stays open.
        titleEditor->show();
        titleEditor->setFocus();
        return;
    }
    const auto& rows = library_.rows();
    const qint64 id = titleEditorIndex >= 0 && size_t(titleEditorIndex) < rows.size()
                          ? rows[size_t(titleEditorIndex)].id
                          : -1;
    if (const auto r = library_.rename(id, text); !r) {
        if (library_.rowOf(id) >= 0) {
            // Not renamed: the list is as it was.
            titleEditor->hide();
            platform::reportError(this, r.error(), r.detail());
            return;
        }
        // Renamed, but the list could not be read again.
        connectionFailed();
    }
    showTitles();
    titleEditor->hide();
    titleEditorIndex = -1;
}

void TMainForm::N20Click() {
    // The entry is enabled for the open rename editor's selection; copy that
    // even if the closing menu has not handed the focus back yet.
    if (titleEditor && titleEditor->isVisible() && titleEditor->hasSelectedText()) {
        titleEditor->copy();
        return;
    }
    QWidget* fw = QApplication::focusWidget();
    if (auto* le = qobject_cast<QLineEdit*>(fw))
        le->copy();
    else if (auto* te = qobject_cast<QTextEdit*>(fw))
        te->copy();
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(fw))
        pe->copy();
}

void TMainForm::moveArticleTo(int position) {
    const qint64 id = selectedArticle(this);
    if (id < 0) {
        noSelectionForModify(this);
        return;
    }
    if (store::workbookTable(position).isEmpty()) return;
    if (const auto r = library_.moveTo(id, position); !r) {
        // Both workbooks are as they were; the list still matches.
        platform::prompt().messageBox(this, r.error(), QStringLiteral("提示:"), Buttons::Ok,
                                      Icon::Error);
        return;
    }
    platform::prompt().showMessage(this, QStringLiteral("文章移动成功！！"));
    showTitles();
    showSelectedAfterChange(this);
}

SearchTarget TMainForm::searchTarget() {
    return {&library_, session_.numberDisplayMode, [this](const QStringList& lines) {
                if (lines.isEmpty()) {
                    // Only a notice: it cannot be selected, so no command acts on it.
                    ListBox1->showNotice(QString::fromUtf8(kNoHitLine));
                    return;
                }
                ListBox1->setTitles(lines);
                ListBox1->setCurrentRow(-1);
                ListBox1->clearSelection();
            }};
}

void TMainForm::BtnSearchClick() {
    TFindForm dlg(searchTarget(), this);
    dlg.exec();
}

void TMainForm::mmMaintainClick() {
    TCompForm dlg(maintenanceHost(), this);
    dlg.exec();
}

void TMainForm::mmAddDBClick() {
    // The sibling lies beside the program's own executable; it works in the
    // working directory, whose database "-s" names.
    platform::openProgramFile(this, QStringLiteral("AddDB"), {QStringLiteral("-s")}, true);
}
