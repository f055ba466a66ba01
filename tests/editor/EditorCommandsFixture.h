/*
 * Builds, for each test, a main window holding a title line edit, an editable category box, a
 * format check box, a rich-text pane, six status-bar labels, a file menu and two tool bars, then
 * gives them all to one EditorCommands object, which puts its actions on the menu bar and both
 * bars. Tests reach those actions by object name through act(), read the status panels through
 * panel(), and reset the pane through setText() before each scenario. The find-and-replace beep is
 * replaced by a counter, so tests can count beeps. TearDown destroys the window first and then
 * empties the clipboard, so the next test starts from an empty clipboard.
 */
#pragma once
// A small editor window for the command tests: a main window with a menu
// bar, the two tool bars, the title field, the category box, the rich-text
// flag, the pane and a status bar with the six panels, and the commands
// installed on it. Messages go to a scripted prompt.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

#include "editor/EditorCommands.h"
#include "editor/FindReplace.h"
#include "richtext/RichEditCtrl.h"
#include "tests/support/ScriptedPrompt.h"

class EditorCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QMainWindow>();
        window->resize(800, 600);
        auto* central = new QWidget(window.get());
        auto* layout = new QVBoxLayout(central);
        title = new QLineEdit(central);
        title->setObjectName(QStringLiteral("EdtTheme"));
        category = new QComboBox(central);
        category->setEditable(true);
        category->setObjectName(QStringLiteral("CBXgroup"));
        formatCheck = new QCheckBox(QStringLiteral("是否保存文章格式"), central);
        formatCheck->setObjectName(QStringLiteral("ChkIsformat"));
        pane = new richtext::RichEditCtrl(central);
        pane->setObjectName(QStringLiteral("Editor"));
        for (QWidget* w : std::initializer_list<QWidget*>{title, category, formatCheck, pane})
            layout->addWidget(w);
        window->setCentralWidget(central);
        // Six permanent labels named panel0 to panel5; panel() finds them again by exactly these
        // names.
        for (int i = 0; i < 6; ++i) {
            auto* label = new QLabel(window->statusBar());
            label->setObjectName(QStringLiteral("panel%1").arg(i));
            window->statusBar()->addPermanentWidget(label);
        }
        auto* fileMenu = window->menuBar()->addMenu(QStringLiteral("文件(&F)"));
        fileMenu->setObjectName(QStringLiteral("FileMenu"));
        fileBar = window->addToolBar(QStringLiteral("file"));
        formatBar = window->addToolBar(QStringLiteral("format"));
        // The commands get the pane and status bar when they are built, and the fields and format
        // box before install() puts their actions on the menu bar and the two tool bars.
        commands = new EditorCommands(window.get(), pane, window->statusBar());
        commands->setFields(title, category);
        commands->setFormatCheckBox(formatCheck);
        commands->install(window->menuBar(), fileBar, formatBar);
        // The counter is zeroed before the beep hook is replaced, so each test counts only its own
        // beeps.
        beeps = 0;
        commands->findReplace()->beep = [this] { ++beeps; };
    }

    void TearDown() override {
        window.reset();
        QApplication::clipboard()->clear();
    }

    // A name with no action is reported as a non-fatal failure that carries the name, and null is
    // still returned.
    QAction* act(const char* name) const {
        QAction* a = commands->action(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QString panel(int i) const {
        auto* l = window->statusBar()->findChild<QLabel*>(QStringLiteral("panel%1").arg(i));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Plain text into the pane, unmodified, caret at the start.
    void setText(const QString& text) {
        // Protected changes are allowed only while the old text is cleared and the new text
        // inserted, so text protected by an earlier step cannot block the reset. Undo history and
        // the modified flag are cleared afterwards, so the new text starts unmodified with nothing
        // to undo.
        commands->setAllowProtectedChange(true);
        pane->clearAll();
        pane->replaceSel(text);
        commands->setAllowProtectedChange(false);
        pane->document()->clearUndoRedoStacks();
        pane->setModified(false);
        pane->setSel(0, 0);
        // RichEditChange is run by hand last, after the selection and modified flag are final.
        commands->RichEditChange();
    }
    // Key presses as the keyboard sends them.
    static void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(w, &release);
    }
    static void type(QWidget* w, const QString& text) {
        // Letters and digits send their upper-case character as the key code, and everything else
        // sends key 0, with the character itself always as the text; for example 'a' sends key 'A'
        // with text "a", and ' ' sends key 0 with text " ".
        for (QChar c : text) key(w, c.isLetterOrNumber() ? c.toUpper().unicode() : 0, {}, c);
    }
    // A menu's entries as shown, "-" for a separator.
    static QStringList menuTexts(const QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // Attributes of the character at pos.
    richtext::CharAttributes charAt(int pos) {
        // The current selection is saved, replaced by one character at pos to read its attributes,
        // and then restored, so callers' selection and caret are unchanged.
        const int s = pane->selStart(), l = pane->selLength();
        pane->setSel(pos, 1);
        const richtext::CharAttributes a = pane->selAttributes();
        pane->setSel(s, l);
        return a;
    }

    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<QMainWindow> window;
    QLineEdit* title = nullptr;
    QComboBox* category = nullptr;
    QCheckBox* formatCheck = nullptr;
    richtext::RichEditCtrl* pane = nullptr;
    QToolBar* fileBar = nullptr;
    QToolBar* formatBar = nullptr;
    EditorCommands* commands = nullptr;
    // Counts calls to the find-and-replace beep hook installed in SetUp.
    int beeps = 0;
};
