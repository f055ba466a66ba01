/*
 * Builds the find and replace dialogs and drives searching and replacing in a rich edit pane. The
 * dialogs only collect text and options and emit find, replace or replaceAll. EditorFindReplace
 * creates each dialog on first use and connects those signals to its handlers, which search with
 * the pane's findText and select the match with setSel. The last text and options from the find
 * dialog are kept, so find-next can repeat them without the dialog. Replace all walks the matches
 * inside a store call, so if it stops part way the cause is logged and the count reached so far is
 * still reported.
 */
#include "editor/FindReplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <exception>

#include "editor/PaneEdit.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/StoreCall.h"

// ---- dialogs ------------------------------------------------------------------

namespace {

QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // With auto-default off, Enter in a text box triggers only the button marked as default, which
    // is find next.
    b->setAutoDefault(false);
    b->setMinimumWidth(96);
    return b;
}

// Buttons that search stay disabled while there is nothing to search for.
void enableWhileText(QLineEdit* edit, std::initializer_list<QPushButton*> buttons) {
    // The list is copied into a vector because the initializer list's storage ends with this call,
    // while the lambda lives on in the connection.
    auto update = [edit, buttons = std::vector<QPushButton*>(buttons)] {
        for (QPushButton* b : buttons) b->setEnabled(!edit->text().isEmpty());
    };
    // The edit is the connection's context object, so the connection ends when the edit is
    // destroyed.
    QObject::connect(edit, &QLineEdit::textChanged, edit, update);
    // Running the update once now makes the buttons start disabled while the box is empty.
    update();
}

}  // namespace

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("查找"));
    auto* label = new QLabel(QStringLiteral("查找内容(&N):"), this);
    FindText = new QLineEdit(this);
    label->setBuddy(FindText);
    WholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
    MatchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
    Direction = new QGroupBox(QStringLiteral("方向"), this);
    Up = new QRadioButton(QStringLiteral("向上(&U)"), Direction);
    Down = new QRadioButton(QStringLiteral("向下(&D)"), Direction);
    Down->setChecked(true);
    auto* dirLayout = new QHBoxLayout(Direction);
    dirLayout->addWidget(Up);
    dirLayout->addWidget(Down);
    // A first-generation control only searches downward.
    Direction->setVisible(richtext::RichEditCtrl::kVersion >= 2);
    FindNextBtn = button(QStringLiteral("查找下一个(&F)"), this);
    FindNextBtn->setDefault(true);
    CancelBtn = button(QStringLiteral("取消"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(FindText, 0, 1, 1, 2);
    grid->addWidget(FindNextBtn, 0, 3);
    auto* checks = new QVBoxLayout;
    checks->addWidget(WholeWord);
    checks->addWidget(MatchCase);
    grid->addLayout(checks, 1, 0, 1, 2);
    grid->addWidget(Direction, 1, 2);
    grid->addWidget(CancelBtn, 1, 3, Qt::AlignTop);
    enableWhileText(FindText, {FindNextBtn});
    connect(FindNextBtn, &QPushButton::clicked, this, &TFindDialog::find);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

richtext::FindOptions TFindDialog::options() const {
    richtext::FindOptions o;
    o.wholeWord = WholeWord->isChecked();
    o.matchCase = MatchCase->isChecked();
    // Searching backward needs both a control of generation 2 or later and the Up choice, which
    // matches the rule for showing the direction box.
    o.backward = richtext::RichEditCtrl::kVersion >= 2 && Up->isChecked();
    return o;
}

TReplaceDialog::TReplaceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReplaceDialog1"));
    setWindowTitle(QStringLiteral("替换"));
    auto* findLabel = new QLabel(QStringLiteral("查找内容(&N):"), this);
    FindText = new QLineEdit(this);
    findLabel->setBuddy(FindText);
    auto* replaceLabel = new QLabel(QStringLiteral("替换为(&P):"), this);
    ReplaceText = new QLineEdit(this);
    replaceLabel->setBuddy(ReplaceText);
    WholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
    MatchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
    FindNextBtn = button(QStringLiteral("查找下一个(&F)"), this);
    FindNextBtn->setDefault(true);
    ReplaceBtn = button(QStringLiteral("替换(&R)"), this);
    ReplaceAllBtn = button(QStringLiteral("全部替换(&A)"), this);
    CancelBtn = button(QStringLiteral("取消"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(FindText, 0, 1);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(ReplaceText, 1, 1);
    auto* checks = new QVBoxLayout;
    checks->addStretch();
    checks->addWidget(WholeWord);
    checks->addWidget(MatchCase);
    grid->addLayout(checks, 2, 0, 2, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {FindNextBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 4, 1);
    enableWhileText(FindText, {FindNextBtn, ReplaceBtn, ReplaceAllBtn});
    connect(FindNextBtn, &QPushButton::clicked, this, &TReplaceDialog::find);
    connect(ReplaceBtn, &QPushButton::clicked, this, &TReplaceDialog::replace);
    connect(ReplaceAllBtn, &QPushButton::clicked, this, &TReplaceDialog::replaceAll);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Replace options never set backward, and ReplaceDialog1Find searches forward to the end of the
// text regardless.
richtext::FindOptions TReplaceDialog::options() const {
    richtext::FindOptions o;
    o.wholeWord = WholeWord->isChecked();
    o.matchCase = MatchCase->isChecked();
    return o;
}

// ---- commands -------------------------------------------------------------------

EditorFindReplace::EditorFindReplace(QWidget* owner, richtext::RichEditCtrl* pane)
    : owner_(owner), pane_(pane) {
    // beep can be replaced by another callable; EditFindNextItemClick checks it for null before
    // calling it.
    beep = [] { QApplication::beep(); };
}

EditorFindReplace::~EditorFindReplace() {
    // Deleting a null pointer does nothing, so a dialog that was never opened is skipped.
    delete findDlg_.data();
    delete replaceDlg_.data();
}

TFindDialog* EditorFindReplace::findDialog() {
    // The dialog is created once and parented to the owner, so later calls reuse it with the text
    // and options the user left in it.
    if (!findDlg_) {
        findDlg_ = new TFindDialog(owner_);
        connect(findDlg_, &TFindDialog::find, this, [this] { FindDialogFind(); });
    }
    return findDlg_;
}

TReplaceDialog* EditorFindReplace::replaceDialog() {
    if (!replaceDlg_) {
        replaceDlg_ = new TReplaceDialog(owner_);
        connect(replaceDlg_, &TReplaceDialog::find, this, &EditorFindReplace::ReplaceDialog1Find);
        connect(replaceDlg_, &TReplaceDialog::replace, this,
                [this] { ReplaceDialog1Replace(false); });
        connect(replaceDlg_, &TReplaceDialog::replaceAll, this,
                [this] { ReplaceDialog1Replace(true); });
    }
    return replaceDlg_;
}

void EditorFindReplace::EditorTextNotFound(const QString& text) {
    platform::prompt().messageBox(owner_, QStringLiteral("文字 \"%1\" 没有发现！").arg(text),
                                  QStringLiteral("提示"), platform::Buttons::Ok,
                                  platform::Icon::Information);
}

void EditorFindReplace::EditFindClick() {
    TFindDialog* dlg = findDialog();
    // A non-empty selection prefills the search box, so selecting a word and then opening find
    // searches for that word.
    if (pane_ && pane_->selLength() > 0) dlg->FindText->setText(pane_->selText());
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    dlg->FindText->setFocus();
    // Selecting the box's text lets typing replace the previous search string at once.
    dlg->FindText->selectAll();
}

// Searches downward from the end of the selection to the end of the text, or
// upward from the start of the selection back to the beginning. A match is
// selected and scrolled into view; otherwise the not-found message.
bool EditorFindReplace::search(const QString& text, const richtext::FindOptions& opt,
                               bool moveDialog) {
    if (!pane_ || text.isEmpty()) return false;
    const int selStart = pane_->selStart();
    const int selEnd = selStart + pane_->selLength();
    // Each range leaves out the current selection, so a repeated search moves on. With a selection
    // at 10 that is 3 long, a forward search starts at 13 and a backward one ends at 10.
    const int pos = opt.backward ? pane_->findText(text, 0, selStart, opt)
                                 : pane_->findText(text, selEnd, -1, opt);
    if (pos < 0) {
        EditorTextNotFound(text);
        return false;
    }
    // The selection is as long as the search text, which still holds when match case is off.
    pane_->setSel(pos, int(text.size()));
    pane_->scrollCaret();
    if (moveDialog) moveDialogAside();
    return true;
}

bool EditorFindReplace::FindDialogFind() {
    TFindDialog* dlg = findDialog();
    const QString text = dlg->FindText->text();
    if (text.isEmpty()) return false;
    // Text and options are stored before searching, so find next repeats them even after a search
    // that found nothing.
    lastText_ = text;
    lastOptions_ = dlg->options();
    return search(lastText_, lastOptions_, true);
}

void EditorFindReplace::EditFindNextItemClick() {
    // This beeps when nothing was searched for before, or when the repeat found nothing; in the
    // second case search has already shown the not-found message.
    if (lastText_.isEmpty() || !search(lastText_, lastOptions_, false)) {
        if (beep) beep();
    }
}

// Moves the find dialog off the match when it covers it: above the match
// when there is room, otherwise below it.
void EditorFindReplace::moveDialogAside() {
    // Only a visible find dialog is moved. After setSel, cursorRect gives the caret at the match,
    // and it is mapped from viewport to screen coordinates.
    if (!findDlg_ || !findDlg_->isVisible() || !pane_) return;
    QRect match = pane_->cursorRect();
    match.moveTopLeft(pane_->viewport()->mapToGlobal(match.topLeft()));
    const QRect frame = findDlg_->frameGeometry();
    if (!frame.intersects(match)) return;
    // Without a primary screen, a 32768-pixel square from the origin is used as the available
    // area.
    QRect avail = QGuiApplication::primaryScreen()
                      ? QGuiApplication::primaryScreen()->availableGeometry()
                      : QRect(0, 0, 1 << 15, 1 << 15);
    // For example, a match with top 300 and a dialog 200 high put the dialog's top at 92. A match
    // at 150 gives -58, which is above a screen top of 0, so the dialog goes 8 pixels below the
    // match instead. Only the vertical position changes.
    int top = match.top() - frame.height() - 8;
    if (top < avail.top()) top = match.bottom() + 8;
    findDlg_->move(frame.left(), top);
}

void EditorFindReplace::EditReplaceClick() {
    TReplaceDialog* dlg = replaceDialog();
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    dlg->FindText->setFocus();
}

void EditorFindReplace::ReplaceDialog1Find() {
    TReplaceDialog* dlg = replaceDialog();
    const QString text = dlg->FindText->text();
    if (!pane_ || text.isEmpty()) return;
    const int from = pane_->selStart() + pane_->selLength();
    const int pos = pane_->findText(text, from, -1, dlg->options());
    if (pos >= 0) {
        pane_->setFocus();
        pane_->setSel(pos, int(text.size()));
        pane_->scrollCaret();
        return;
    }
    // When nothing is found, the caret moves to the end of the text with nothing selected, and
    // then the message appears.
    pane_->setSel(int(pane_->plainText().size()), 0);
    pane_->scrollCaret();
    EditorTextNotFound(text);
}

void EditorFindReplace::ReplaceDialog1Replace(bool all) {
    TReplaceDialog* dlg = replaceDialog();
    const QString text = dlg->FindText->text();
    const QString with = dlg->ReplaceText->text();
    if (!pane_ || text.isEmpty()) return;
    if (!all) {
        // Only a selection that is exactly the search text is replaced.
        if (pane_->selText() == text) editorpane::replaceSelection(pane_, with);
        return;
    }
    const richtext::FindOptions opt = dlg->options();
    int count = 0;
    // The walk starts after the current selection and runs to the end of the text, leaving the
    // last match or inserted text selected. A failed store call is logged below, and replacements
    // made before it stay in the text.
    const base::Result<void> walked = session::storeCall([&] {
        int from = pane_->selStart() + pane_->selLength();
        for (;;) {
            const int pos = pane_->findText(text, from, -1, opt);
            if (pos < 0) break;
            pane_->setSel(pos, int(text.size()));
            // With match case off a match may differ in case: it is selected
            // but only the exact text is replaced. The walk goes on after
            // the selection, so inserted text is not searched again.
            if (pane_->selText() == text && editorpane::replaceSelection(pane_, with)) {
                ++count;
                // For example, replacing "ab" at 5 with "xyz" selects 3 characters, so the next
                // search starts at 8. With an empty replacement the search restarts at 5, where
                // the removed text was.
                from = pos + pane_->selLength();
            } else {
                // A refused or case-different match is stepped over: "AB" found at 5 while
                // searching for "ab" resumes at 7.
                from = pos + int(text.size());
            }
        }
    });
    // The count so far is reported below.
    if (!walked)
        platform::logCause(QStringLiteral("replace all stopped"), session::causeOf(walked));
    platform::prompt().messageBox(owner_,
                                  QStringLiteral("替换完成 ") + QString::number(count) +
                                      QStringLiteral(" 处“") + text + QStringLiteral("”字符"),
                                  QStringLiteral("提示"), platform::Buttons::Ok,
                                  platform::Icon::Information);
}
