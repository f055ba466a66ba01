// The main window's side of its dialogs: what each is given to work on and
// how the main window follows what they changed.

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "editor/Addunit.h"
#include "mainwindow/BackupUnit.h"
#include "mainwindow/CompUnit.h"
#include "mainwindow/EndOfRun.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/core/ProgramPaths.h"
#include "richtext/RichEditCtrl.h"
#include "session/Library.h"
#include "session/StoreCall.h"
#include "store/Drafts.h"
#include "store/Fields.h"

backupui::Host TMainForm::backupHost() {
    backupui::Host h;
    h.store = &db();
    h.settingsPath = settingsPath();
    h.workbookNames = workbookNames();
    h.passwordChanged = [this](const QString& password) { session().currentPassword = password; };
    // The main window starts again from the first workbook.
    h.restored = [this] {
        // A library that fails its check still opens; the lists say the rest.
        (void)session::storeCall([this] { db().CheckDatabase(); });
        {
            const QSignalBlocker block(cxTabControl1);
            cxTabControl1->setCurrentIndex(0);
        }
        cxTabControl1Change();
    };
    return h;
}

maintenance::Host TMainForm::maintenanceHost() {
    maintenance::Host h;
    h.store = &db();
    h.libraryFile = platform::programPaths().libraryFile;
    h.workbookNames = workbookNames();
    h.currentWorkbook = library_.workbook();
    h.currentTable = currentTable();
    h.categories = library_.categories();
    h.backupFirst = [this](QWidget* parent) {
        return backupui::backupBeforeDestructiveCommand(backupHost(), parent);
    };
    h.reopenAfterCompaction = [this] {
        if (!OpenDb(QStringLiteral("select * from datum "))) return false;
        Refreshlistbox1();
        return true;
    };
    h.workbookCleared = [this] {
        // The library lists the emptied workbook; the lists show it as empty.
        (void)library_.openWorkbook(library_.workbook());
        ListBox1->clear();
        const QSignalBlocker block(CBXgroup);
        CBXgroup->clear();
        CBXgroup->addItem(QStringLiteral("全部"));
        CBXgroup->setCurrentIndex(0);
    };
    // The workbook afresh: its categories, "全部" in the current order.
    h.refreshAfterTransfer = [this](const std::function<void()>& step) {
        step();
        base::Result<void> r = library_.openWorkbook(library_.workbook());
        step();
        if (r) r = library_.show(session::Library::allCategories(), session_.sortMode);
        step();
        if (r) {
            showCategories();
            showTitles();
            r = session::storeCall([this] { UpdateStatusCounts(); });
        }
        step();
        if (!r) reopenListAfterChange({r.error(), r.detail()}, true);
    };
    return h;
}

namespace {

// Opens the workbook at position with every category; false when that failed.
bool openWorkbookWithAll(TMainForm* main, int position) {
    if (main->selectedTab() != position) {
        main->cxTabControl1->setCurrentIndex(position);  // opens it with "全部"
    } else {
        main->CBXgroup->setCurrentIndex(0);
        main->CBXgroupChange();
    }
    return main->selectedTab() == position;
}

}  // namespace

EditorHost TMainForm::editorHost() {
    EditorHost h;
    h.setMargin = [this](richtext::RichEditCtrl* ctrl) { SetMargin(ctrl); };
    h.viewerContent = [this] { return viewerContent(); };
    h.saved = [this](bool listRead) {
        if (!listRead) {
            connectionFailed();
            return;
        }
        {
            const QSignalBlocker block(CBXgroup);
            CBXgroup->clear();
            CBXgroup->addItems(library_.categories());
            CBXgroup->setCurrentIndex(
                std::max(0, CBXgroup->findText(library_.category(), Qt::MatchFixedString)));
        }
        showTitles();
    };
    return h;
}

endofrun::Host TMainForm::endOfRunHost(TAddForm* editor) {
    endofrun::Host h;
    h.connection = &db().connection();
    h.window = this;
    for (int p = 0; p < cxTabControl1->count(); ++p) {
        QString table;
        GetWorkbook(p, &table, nullptr);
        h.workbookTables << table;
    }
    h.workbookNames = workbookNames();
    h.saveSettings = [this] { FormClose(); };
    h.closeMain = [this] {
        close();
        if (endsApplication) QCoreApplication::exit(0);  // also leaves open dialogs
    };
    h.openWorkbook = [this](int position) { return openWorkbookWithAll(this, position); };
    h.showArticle = [this, tables = h.workbookTables](const QString& table, qint64 id) {
        int position = -1;
        for (int p = 0; p < tables.size() && position < 0; ++p)
            if (tables[p].compare(table, Qt::CaseInsensitive) == 0) position = p;
        return position >= 0 && id > 0 && jumpTo(position, id);
    };
    if (!editor) return h;
    h.editor = editor;
    QPointer<TAddForm> ed(editor);
    h.editorUnsaved = [ed] { return ed && ed->isVisible() && ed->Editor->modified(); };
    h.writeDraft = [ed] { return ed && ed->writeDraft(); };
    h.closeEditor = [ed] {
        if (!ed) return;
        ed->Editor->setModified(false);
        ed->hide();
    };
    h.resumeDraft = [this, ed](const store::Draft& d, bool modify) {
        if (!ed) return;
        if (!modify) {
            session().editorMode = session::EditorMode::Add;
            ed->showDraft(d);
            return;
        }
        // A modify shows the editor modally, which has to wait for the event
        // loop: the program's start offers the draft before it runs.
        session().editorMode = session::EditorMode::Modify;
        QTimer::singleShot(0, ed, [ed, d] {
            if (ed) ed->showDraft(d);
        });
    };
    return h;
}
