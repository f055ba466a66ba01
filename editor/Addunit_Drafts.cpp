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
#include "session/Session.h"
#include "store/Drafts.h"
#include "store/ErrorText.h"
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
    try {
        store::RecordSet& q = session_.store().ADOQuery1();
        if (!q.isActive() || q.recNo() < 0 || q.eof()) return 0;
        return q.value(store::kFieldId).toLongLong();
    } catch (const std::exception&) {
        return 0;
    }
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
    try {
        d.body = Editor->saveToBytes(false);
        store::Connection& c = session_.store().connection();
        store::Transaction t(c);
        // A draft an earlier editing left is not overwritten.
        if (!ownsDraft_) store::moveDraftToBin(c);
        store::saveDraft(c, d);
        t.commit();
    } catch (const std::exception& e) {
        const QString shown = QStringLiteral("未能自动保存草稿：") + store::errorText(e).text;
        platform::logCause(shown, store::errorCause(e));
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
    try {
        store::dropDraft(session_.store().connection());
    } catch (const std::exception& e) {
        // It stays and is offered at the next start: nothing is lost.
        platform::logCause(QStringLiteral("草稿未能删除"), store::errorCause(e));
    }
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
    try {
        withProtectedEdits([&] {
            Editor->clearAll();
            Editor->loadFromBytes(draft.body, false);
        });
    } catch (const std::exception& e) {
        // The draft stays in the library; this editing's first write puts it
        // into the recycle bin rather than over it.
        const auto [text, detail] = store::errorText(e);
        platform::reportError(this, text, detail);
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
