// Keeping the commands in step with the pane (selection, caret, undo and
// redo, clipboard) and the editing commands (clipboard, undo, delete, keys).
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextImageFormat>

#include "editor/EditorCommands.h"
#include "editor/PaneEdit.h"
#include "platform/Prompt.h"

namespace {

// Restores a boolean when leaving a scope, also by an exception.
class FlagGuard {
  public:
    // Sets the flag to true for the guard's lifetime and then restores its earlier value, so with
    // nested guards on the same flag it stays true until the outermost one ends.
    explicit FlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = old_; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

  private:
    bool& flag_;
    bool old_;
};

}  // namespace

// Gives the words appended to the undo and redo menu items. Unknown, and any value not listed
// here, yields an empty string, so the item keeps only its base text.
QString EditorCommands::undoKindName(richtext::UndoKind k) {
    switch (k) {
        case richtext::UndoKind::Typing:
            return QStringLiteral("typing");
        case richtext::UndoKind::Delete:
            return QStringLiteral("delete");
        case richtext::UndoKind::DragDrop:
            return QStringLiteral("drag and drop");
        case richtext::UndoKind::Cut:
            return QStringLiteral("cut");
        case richtext::UndoKind::Paste:
            return QStringLiteral("paste");
        case richtext::UndoKind::Unknown:
            break;
    }
    return {};
}

// Formatting follows the selection when there is one, otherwise the word at the caret.
// setCurrentTextAttributes changes the same target and passes mask on unchanged.
richtext::CharAttributes EditorCommands::currentTextAttributes() const {
    if (pane_->selLength() > 0) return pane_->selAttributes();
    return pane_->wordAttributes();
}

void EditorCommands::setCurrentTextAttributes(const richtext::CharAttributes& a, int mask) {
    if (pane_->selLength() > 0)
        pane_->setSelAttributes(a, mask);
    else
        pane_->setWordAttributes(a, mask);
}

void EditorCommands::SelectionChange() {
    if (!pane_) return;
    // updating_ reads true while the buttons and boxes below are set to match the text, and it
    // returns to its former value on every way out of this method.
    FlagGuard guard(updating_);
    const richtext::CharAttributes a = currentTextAttributes();
    const richtext::ParaAttributes p = pane_->paraAttributes();
    action("FormatBold")->setChecked(a.style & richtext::StyleBold);
    action("FormatItalic")->setChecked(a.style & richtext::StyleItalic);
    action("FormatUnderline")->setChecked(a.style & richtext::StyleUnderline);
    action("FormatBullets")->setChecked(p.bullets);
    action("FormatSuperscript")->setChecked(a.script == richtext::Script::Superscript);
    action("FormatSubscript")->setChecked(a.script == richtext::Script::Subscript);
    // The size and face boxes may not exist, so each one is set only when it is present.
    if (fontSize_) fontSize_->setValue(a.size);
    if (fontName_) fontName_->setEditText(a.face);
    action("FormatProtected")->setChecked(a.isProtected);
    action("FormatDisabled")->setChecked(a.disabled);
    action("FormatHidden")->setChecked(a.hidden);
    // Justified text leaves the alignment buttons as they are.
    switch (p.alignment) {
        // Alignment values 0, 1 and 2 check the left, right and centre actions respectively.
        case 0:
            action("AlignLeft")->setChecked(true);
            break;
        case 1:
            action("AlignRight")->setChecked(true);
            break;
        case 2:
            action("AlignCenter")->setChecked(true);
            break;
        default:
            break;
    }
    // Ending with the caret status keeps the line, column and selection-dependent commands in step
    // with every selection change.
    UpdateCaretStatus();
}

void EditorCommands::UpdateCaretStatus() {
    if (!pane_) return;
    // Line and column are shown counting from one, so a caret at the very start reads 1 and 1.
    if (QLabel* p0 = panel(0))
        p0->setText(QString::asprintf("行: %3d  列: %3d", pane_->caretLine() + 1,
                                      pane_->caretColumn() + 1));
    const bool selected = pane_->selLength() > 0;
    // Copy, cut and delete, in every place they appear, are enabled only while the selection is
    // non-empty.
    for (const char* n : {"CopyBtn", "EditCopy", "PopupCopy", "CutBtn", "EditCut", "PopupCut",
                          "DeleteBtn", "EditDelete"})
        action(n)->setEnabled(selected);
    // Object properties need exactly one embedded object to be selected, the same test that
    // EditObjPropsClick makes.
    action("EditObjProps")->setEnabled(pane_->isSingleObjectSelected());
}

void EditorCommands::RichEditChange() {
    if (!pane_) return;
    // Status panel 1 shows the modified marker, or is cleared when the text is unmodified.
    if (QLabel* p1 = panel(1))
        p1->setText(pane_->modified() ? QStringLiteral("Modified") : QString());
    const bool canUndo = pane_->canUndoNow();
    const bool canRedo = pane_->canRedoNow();
    action("UndoBtn")->setEnabled(canUndo);
    action("EditUndo")->setEnabled(canUndo);
    // Each menu item names the step it would take, so a paste step appends "paste"; an unknown
    // kind leaves only the base text.
    action("EditUndo")->setText(QStringLiteral("撤销(&U) ") + undoKindName(pane_->undoKind()));
    action("RedoBtn")->setEnabled(canRedo);
    action("EditRedo")->setEnabled(canRedo);
    action("EditRedo")->setText(QStringLiteral("重做(&R)") + undoKindName(pane_->redoKind()));
}

void EditorCommands::UpdatePasteCommands() {
    if (!pane_) return;
    const bool canPaste = pane_->canPasteNow();
    for (const char* n : {"PasteBtn", "EditPaste", "PopupPaste", "EditPasteSpecial"})
        action(n)->setEnabled(canPaste);
    // The HTML paste commands need both a paste the pane accepts and HTML on the clipboard.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const bool html = canPaste && data && data->hasHtml();
    action("PasteHtmlBtn")->setEnabled(html);
    action("EditPasteHtml")->setEnabled(html);
    action("PopupPasteHtml")->setEnabled(true);
}

void EditorCommands::setAllowProtectedChange(bool on) {
    if (pane_) pane_->setAllowProtectedEdits(on);
}

bool EditorCommands::allowProtectedChange() const {
    // Without a pane this reports false.
    return pane_ && pane_->allowProtectedEdits();
}

// ---- editing commands -------------------------------------------------------

QWidget* EditorCommands::focusTarget() const {
    // The title box, or the category combo or its line edit, is the target only while it has
    // focus. Anything else, including no focus at all, falls back to the pane.
    QWidget* f = QApplication::focusWidget();
    if (f && title_ && f == title_.data()) return title_;
    if (f && category_ && (f == category_.data() || f == category_->lineEdit()))
        return category_->lineEdit();
    return pane_;
}

void EditorCommands::EditCutClick() {
    // A line edit target handles the clipboard command itself; otherwise the pane handles it, when
    // there is one. The copy and paste handlers below follow the same rule.
    QWidget* t = focusTarget();
    if (auto* e = qobject_cast<QLineEdit*>(t))
        e->cut();
    else if (pane_)
        pane_->cut();
}

void EditorCommands::EditCopyClick() {
    QWidget* t = focusTarget();
    if (auto* e = qobject_cast<QLineEdit*>(t))
        e->copy();
    else if (pane_)
        pane_->copy();
}

void EditorCommands::EditPasteClick() {
    QWidget* t = focusTarget();
    if (auto* e = qobject_cast<QLineEdit*>(t))
        e->paste();
    else if (pane_)
        pane_->paste();
}

void EditorCommands::EditPasteSpecialClick() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !pane_) return;
    // choices and kinds are parallel lists: the entry at each index names one way to paste, and
    // the number beside it picks the branch below.
    QStringList choices;
    QList<int> kinds;  // 0 as the pane pastes it, 1 plain text, 2 picture
    if (data->hasFormat(QStringLiteral("text/rtf")) ||
        data->hasFormat(QStringLiteral("application/rtf")) || data->hasHtml()) {
        choices << QStringLiteral("带格式文本 (RTF)");
        kinds << 0;
    }
    if (data->hasText()) {
        choices << QStringLiteral("无格式文本");
        kinds << 1;
    }
    if (data->hasImage()) {
        choices << QStringLiteral("图片");
        kinds << 2;
    }
    if (choices.isEmpty()) return;
    // A single offered format is pasted without asking. For example, HTML plus text offers two
    // choices, and picking the second maps index 1 to kind 1, plain text.
    int kind = kinds.front();
    if (choices.size() > 1) {
        bool ok = false;
        const QString chosen =
            QInputDialog::getItem(window_, QStringLiteral("选择性粘贴"), QStringLiteral("粘贴为："),
                                  choices, 0, false, &ok);
        if (!ok) return;
        // A chosen entry that is not in the list maps to kind 0, the pane's own paste.
        kind = kinds.value(choices.indexOf(chosen), 0);
    }
    if (kind == 1) {
        editorpane::replaceSelection(pane_, data->text());
    } else if (kind == 2) {
        // The picture replaces the selection under the same rules as typing.
        const int start = pane_->selStart();
        // The paste is refused silently when the pane is read-only or when the selection range
        // includes text that mayEdit forbids.
        if (pane_->isReadOnly() || !pane_->mayEdit(start, start + pane_->selLength())) return;
        QTextCursor c = pane_->textCursor();
        c.insertImage(qvariant_cast<QImage>(data->imageData()));
    } else {
        pane_->paste();
    }
}

void EditorCommands::EditDeleteClick() {
    if (pane_) pane_->deleteSelection();
}

void EditorCommands::EditSelectAllClick() {
    if (pane_) pane_->selectAllText();
}

void EditorCommands::EditUndoClick() {
    if (!pane_) return;
    // Both refresh methods run afterwards, so the undo and redo items and the formatting buttons
    // match the restored text.
    pane_->undo();
    RichEditChange();
    SelectionChange();
}

void EditorCommands::EditRedoClick() {
    if (!pane_) return;
    pane_->redo();
    RichEditChange();
    SelectionChange();
}

void EditorCommands::EditObjPropsClick() {
    if (!pane_ || !pane_->isSingleObjectSelected()) return;
    QTextCursor c = pane_->textCursor();
    QTextCursor probe(pane_->document());
    // The char format at a position belongs to the character before it, so probing at the
    // selection's far end reads the selected object's image format.
    probe.setPosition(qMax(c.selectionStart(), c.selectionEnd()));
    const QTextImageFormat img = probe.charFormat().toImageFormat();
    QImage image = qvariant_cast<QImage>(
        pane_->document()->resource(QTextDocument::ImageResource, QUrl(img.name())));
    // A size set in the format takes priority; a zero or negative one falls back to the image
    // resource's natural size.
    const int w = img.width() > 0 ? int(img.width()) : image.width();
    const int h = img.height() > 0 ? int(img.height()) : image.height();
    platform::prompt().information(
        window_, QStringLiteral("图片对象：宽 %1 像素，高 %2 像素").arg(w).arg(h));
}

bool EditorCommands::eventFilter(QObject* watched, QEvent* e) {
    if (watched == pane_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Dropping the keypad flag makes keypad keys compare the same as their main-keyboard
        // counterparts.
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        // Tab is consumed even when the pane is read-only, so it never reaches the pane or moves
        // focus.
        if (k->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
            // Tab inserts four spaces in place of the selection.
            if (!pane_->isReadOnly()) editorpane::typeText(pane_, QStringLiteral("    "));
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            pane_->isSingleObjectSelected()) {
            // Enter does not replace a selected embedded object.
            return true;
        }
        // Ctrl alone with Delete runs the delete command; the ShortcutOverride branch below is
        // what lets this key arrive as a key press.
        if (k->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
            EditDeleteClick();
            return true;
        }
    }
    if (watched == pane_ && e->type() == QEvent::ShortcutOverride) {
        // Ctrl+Del deletes the selection (the pane would delete a word).
        auto* k = static_cast<QKeyEvent*>(e);
        // Accepting the override delivers the key to the pane as a KeyPress instead of to a
        // shortcut. Here Ctrl with other modifiers also qualifies, while the key press branch
        // wants Ctrl alone.
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            e->accept();
            return true;
        }
    }
    // A resize of the main window re-runs SelectionChange, and the event still goes on to the base
    // filter.
    if (watched == window_ && e->type() == QEvent::Resize) SelectionChange();
    return QObject::eventFilter(watched, e);
}
