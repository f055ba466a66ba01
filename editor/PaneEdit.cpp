/*
 * Makes the editor's text changes in the pane: one function checks read-only and mayEdit over the
 * selection before replacing it, the other sends a synthetic key press.
 */
#include "editor/PaneEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "richtext/RichEditCtrl.h"

namespace editorpane {
bool replaceSelection(richtext::RichEditCtrl* pane, const QString& text) {
    const int start = pane->selStart();
    const int end = start + pane->selLength();
    if (pane->isReadOnly() || !pane->mayEdit(start, end)) return false;
    pane->replaceSel(text);
    // The caret's distance past start is the inserted length, so inserting "abc" at 4 selects 4
    // through 7.
    pane->setSel(start, pane->selStart() - start);
    return true;
}

void typeText(richtext::RichEditCtrl* pane, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(pane, &press);
}

}  // namespace editorpane
