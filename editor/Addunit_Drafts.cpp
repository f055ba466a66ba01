// The editor's draft: while the text has unsaved changes, the whole state of
// the editor (mode, the article a modify is for, category, title, format
// flag, text) is kept in the library a while after the last change, so that
// a crash or a power loss costs at most that while of typing. The draft goes
// once the article is saved or the user throws the changes away.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "editor/Addunit.h"
#include "editor/EditorCommands.h"
#include "platform/ErrorReport.h"
#include "richtext/RichEditCtrl.h"
#include "session/Library.h"
#include "session/Session.h"
#include "session/StoreCall.h"
#include "store/Drafts.h"
#include "store/Fields.h"

namespace {

int intervalFromEnvironment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("YUNJAN_AUTOSAVE_MS", &ok);
    return ok && ms > 0 ? ms : 30000;
}

}  // namespace

int TAddForm::autosaveIntervalMs = intervalFromEnvironment();

qint64 TAddForm::currentArticleId() const {
    const qint64 id = library_.selectedId();
    return id > 0 ? id : 0;
}

void TAddForm::scheduleDraft() {
    if (!isVisible()) return;
    draftTimer_->start(autosaveIntervalMs);
}

bool TAddForm::writeDraft() {
    draftTimer_->stop();
    if (!isVisible() || !Editor->modified()) return false;
    // A word-processor import is under way: the pane holds only the busy
    // text, and the draft on record is the latest text of the user's.
    if (Editor->document()->characterCount() <= busyText().size() + 1 &&
        Editor->plainText() == busyText())
        return true;
    store::Draft d;
    const bool modify = isModifyMode() && draftArticleId_ > 0;
    d.mode = modify ? store::Draft::Mode::Modify : store::Draft::Mode::Add;
    d.table = modify ? draftTable_ : session_.currentTable();
    d.articleId = modify ? draftArticleId_ : 0;
    d.group = CBXgroup->currentText();
    d.title = EdtTheme->text();
    d.isFormat = ChkIsformat->isChecked();
    const base::Result<void> written = session::storeCall([&] {
        d.body = Editor->saveToBytes(false);
        store::Connection& c = session_.store().connection();
        store::Transaction t(c);
        // A draft an earlier editing left is not overwritten.
        if (!ownsDraft_) store::moveDraftToBin(c);
        store::saveDraft(c, d);
        t.commit();
    });
    if (!written) {
        const QString shown = QStringLiteral("未能自动保存草稿：") + written.error();
        platform::logCause(shown, session::causeOf(written));
        statusBar()->showMessage(shown, 10000);
        return false;
    }
    ownsDraft_ = true;
    return true;
}

void TAddForm::settleDraft() {
    draftTimer_->stop();
    if (!ownsDraft_) return;
    ownsDraft_ = false;
    const base::Result<void> dropped =
        session::storeCall([&] { store::dropDraft(session_.store().connection()); });
    // It stays and is offered at the next start: nothing is lost.
    if (!dropped) platform::logCause(QStringLiteral("草稿未能删除"), session::causeOf(dropped));
}

void TAddForm::keepDraftAside() {
    if (Editor->modified()) writeDraft();
    // Whatever this editor does next, that draft stays for the next start.
    ownsDraft_ = false;
}

void TAddForm::showDraft(const store::Draft& draft) {
    if (isModifyMode()) {
        showModal([this, &draft] { applyDraft(draft); });
        return;
    }
    if (isVisible()) {
        // Open from an import: its unsaved text is not dropped without asking.
        if (!QuerySaveChanges()) return;
        FormShow();
    } else {
        show();
    }
    raise();
    activateWindow();
    applyDraft(draft);
}

void TAddForm::applyDraft(const store::Draft& draft) {
    const base::Result<void> loaded = session::storeCall([&] {
        withProtectedEdits([&] {
            Editor->clearAll();
            Editor->loadFromBytes(draft.body, false);
        });
    });
    if (!loaded) {
        // The draft stays in the library; this editing's first write puts it
        // into the recycle bin rather than over it.
        platform::reportError(this, loaded.error(), loaded.detail());
        return;
    }
    ChkIsformat->setChecked(draft.isFormat);
    CBXgroup->setEditText(draft.group);
    EdtTheme->setText(draft.title);
    // The text still has to be saved; the draft is this editing's own now.
    Editor->setModified(true);
    updateModifiedIndicator();
    commands_->RichEditChange();
    ownsDraft_ = true;
    Editor->moveCursor(QTextCursor::End);  // where the writing goes on
    Editor->setFocus();
}
