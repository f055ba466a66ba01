// The editor's formatting and editing commands on a small editor window.
#include <QActionGroup>
#include <QBuffer>
#include <QClipboard>
#include <QFontComboBox>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "tests/editor/EditorCommandsFixture.h"

using richtext::CharAttributes;
using richtext::RichEditCtrl;

namespace {

// Finds a menu by object name among the menu bar's descendants. Returns nullptr when none matches,
// so callers should check the result.
QMenu* menuNamed(QMainWindow* w, const char* name) {
    return w->menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
}

}  // namespace

// ---- menus and bars -------------------------------------------------------------------------

TEST_F(EditorCommandsTest, MenusFollowTheFileMenuWithTheirEntriesAndShortcuts) {
    // Top-level menu captions in bar order, including their & accelerator markers.
    QStringList titles;
    for (QAction* a : window->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"文件(&F)", "编辑(&E)", "插入(&I)", "格式(&O)"}));

    // The undo caption ends in a space, after which the name of the next undo step is appended
    // (see UndoAndRedoCaptionsNameTheNextStep). The paste-web-format entry carries its key text
    // after a tab inside the caption itself.
    EXPECT_EQ(menuTexts(menuNamed(window.get(), "EditMenu")),
              (QStringList{"撤销(&U) ", "重做(&R)", "-", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                           "选择性粘贴(&S)", "粘贴网页格式(&H)\tCtrl+H", "删除(&D)", "全选(&l)",
                           "-", "查找(&F)...", "下一个(&N)", "替换(&E)...", "-", "对象属性(&O)"}));
    EXPECT_EQ(menuTexts(menuNamed(window.get(), "InsertMenu")),
              (QStringList{"对象(&O)", "图片(&P)"}));
    EXPECT_EQ(
        menuTexts(menuNamed(window.get(), "FormatMenu")),
        (QStringList{"字体(&F)", "段落(&P)", "-", "文本只读(&O)", "颜色减淡(&D)", "隐藏文本(&H)"}));

    // Expected shortcut and status tip for each action. An empty keys string means the action has
    // no shortcut, since an empty key sequence prints as an empty string. An empty hint means no
    // status tip.
    const struct {
        const char* action;
        const char* keys;
        const char* hint;
    } rows[] = {
        {"EditUndo", "Ctrl+Z", "Undo the last action"},
        {"EditRedo", "Ctrl+Y", "Redo the last action"},
        {"EditCut", "Ctrl+X", "Delete selected item"},
        {"EditCopy", "Ctrl+C", "Copy selected item to clipboard"},
        {"EditPaste", "Ctrl+V", "Paste contents of clipboard"},
        {"EditPasteSpecial", "", "Inserts Clipboard contents with options"},
        {"EditDelete", "Ctrl+Del", ""},
        {"EditSelectAll", "Ctrl+A", "Selects the entire document"},
        {"EditFind", "Ctrl+F", "Finds the specified text"},
        {"EditFindNext", "F3", ""},
        {"EditReplace", "Ctrl+H", "Replaces specific text with different text"},
        {"EditObjProps", "Alt+Return", "Change selected object's properties"},
        {"InsertObject", "", "Inserts new embedded object"},
        {"InsertPicture", "", "Inserts picture"},
    };
    for (const auto& r : rows) {
        // Puts the action name into every failure reported inside this iteration.
        SCOPED_TRACE(r.action);
        EXPECT_EQ(act(r.action)->shortcut().toString(), QString::fromLatin1(r.keys));
        EXPECT_EQ(act(r.action)->statusTip(), QString::fromLatin1(r.hint));
    }
}

// The file bar's actions are compared by tool tip, in order. Each widget made for them must be
// exactly 24×22 pixels.
TEST_F(EditorCommandsTest, ToolBarsHoldTheButtonsInOrderWithTheirTips) {
    QStringList tips;
    for (QAction* a : fileBar->actions()) tips << a->toolTip();
    EXPECT_EQ(tips, (QStringList{"查找", "替换", "剪切", "复制", "粘贴", "粘贴网页格式", "撤销",
                                 "重做", "全选", "删除", "插入图片", "插入对象"}));
    for (QAction* a : fileBar->actions()) {
        const QWidget* b = fileBar->widgetForAction(a);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size(), QSize(24, 22)) << a->toolTip().toStdString();
    }
    QStringList format;
    // Separators are skipped. Widgets that are not tool buttons, such as the font name and size
    // boxes, are listed by object name. Every other action is listed by its tool tip.
    for (QAction* a : formatBar->actions()) {
        if (a->isSeparator()) continue;
        if (QWidget* w = formatBar->widgetForAction(a); w && !qobject_cast<QToolButton*>(w))
            format << w->objectName();
        else
            format << a->toolTip();
    }
    EXPECT_EQ(format,
              (QStringList{"FontName", "FontSize", "加粗", "倾斜", "下划线", "字体颜色", "文字背景",
                           "左对齐", "中心对齐", "右对齐", "项目符号", "上标", "下标"}));
    // The size box accepts 1 up to INT_MAX (2147483647). Zero and negative sizes are handled
    // separately, in FontSizeAndNameBoxes.
    EXPECT_EQ(commands->fontSizeBox()->minimum(), 1);
    EXPECT_EQ(commands->fontSizeBox()->maximum(), 2147483647);
}

// ---- character formatting -----------------------------------------------------------------

TEST_F(EditorCommandsTest, BoldItalicUnderlineActOnTheSelectionAndKeepOtherBits) {
    setText(QStringLiteral("hello world"));
    pane->setSel(6, 5);
    // Italic and then bold on "world" (indexes 6–10) give both style bits, while index 0 keeps
    // style 0. Triggering italic again clears only the italic bit: Bold|Italic becomes Bold.
    // Underline then adds its own bit alongside bold.
    act("FormatItalic")->trigger();
    act("FormatBold")->trigger();
    EXPECT_EQ(charAt(6).style, richtext::StyleBold | richtext::StyleItalic);
    EXPECT_EQ(charAt(0).style, 0);
    act("FormatItalic")->trigger();  // up again: only italic goes
    EXPECT_EQ(charAt(10).style, richtext::StyleBold);
    act("FormatUnderline")->trigger();
    EXPECT_EQ(charAt(8).style, richtext::StyleBold | richtext::StyleUnderline);
}

TEST_F(EditorCommandsTest, WithNothingSelectedBoldAppliesToTheWordAtTheCaret) {
    setText(QStringLiteral("alpha beta gamma"));
    // Caret at 8 lies inside "beta", at indexes 6–9 of "alpha beta gamma". Bold must cover exactly
    // those four characters and leave the neighbours 4 and 11 plain. The selection stays empty
    // afterwards.
    pane->setSel(8, 0);  // inside "beta"
    act("FormatBold")->trigger();
    for (int i = 6; i < 10; ++i) EXPECT_EQ(charAt(i).style, richtext::StyleBold) << i;
    EXPECT_EQ(charAt(4).style, 0);
    EXPECT_EQ(charAt(11).style, 0);
    EXPECT_EQ(pane->selLength(), 0);
}

TEST_F(EditorCommandsTest, SelectionChangeShowsTheAttributesWithoutWritingThemBack) {
    setText(QStringLiteral("plain big"));
    pane->setSel(6, 3);
    CharAttributes a;
    a.size = 20;
    a.style = richtext::StyleBold | richtext::StyleUnderline;
    a.face = QStringLiteral("Noto Serif");
    a.script = richtext::Script::Superscript;
    // Attributes are written straight into the pane and the modified flag is cleared. Moving away
    // and back to this word only triggers the pane's selection report, so the bar state must come
    // from reading the attributes.
    pane->setSelAttributes(a, RichEditCtrl::MaskSize | RichEditCtrl::MaskBold |
                                  RichEditCtrl::MaskUnderline | RichEditCtrl::MaskFace |
                                  RichEditCtrl::MaskScript);
    pane->setModified(false);
    pane->setSel(0, 5);
    pane->setSel(6, 3);  // the pane reports the change; the bar follows
    EXPECT_TRUE(act("FormatBold")->isChecked());
    EXPECT_FALSE(act("FormatItalic")->isChecked());
    EXPECT_TRUE(act("FormatUnderline")->isChecked());
    EXPECT_TRUE(act("FormatSuperscript")->isChecked());
    EXPECT_FALSE(act("FormatSubscript")->isChecked());
    EXPECT_EQ(commands->fontSizeBox()->value(), 20);
    EXPECT_EQ(commands->fontNameBox()->currentText(), QStringLiteral("Noto Serif"));
    // Moving to the plain word resets the boxes; neither selection is changed.
    pane->setSel(0, 5);
    // After moving to "plain", modified stays false and index 7 keeps size 20. This shows that
    // refreshing the bar wrote nothing into either selection. updating() must be false again once
    // the refresh has finished.
    EXPECT_FALSE(act("FormatBold")->isChecked());
    EXPECT_NE(commands->fontSizeBox()->value(), 20);
    EXPECT_FALSE(pane->modified());
    EXPECT_EQ(charAt(7).size, 20);
    EXPECT_FALSE(commands->updating());
}

TEST_F(EditorCommandsTest, FontSizeAndNameBoxes) {
    setText(QStringLiteral("some text"));
    pane->setSel(0, 4);
    const int before = charAt(0).size;
    // Sizes 0 and −3 are ignored: the size at index 0 is unchanged and the document stays
    // unmodified.
    for (int bad : {0, -3}) {
        commands->FontSizeChange(bad);
        EXPECT_EQ(charAt(0).size, before) << bad;
    }
    EXPECT_FALSE(pane->modified());
    // Setting the spin box reaches the selection ("some", indexes 0–3). Index 5, the start of
    // "text", keeps its old size.
    commands->fontSizeBox()->setValue(14);
    EXPECT_EQ(charAt(0).size, 14);
    EXPECT_EQ(charAt(5).size, before);
    commands->FontNameChange(QStringLiteral("Noto Sans Mono"));
    EXPECT_EQ(charAt(2).face, QStringLiteral("Noto Sans Mono"));
}

TEST_F(EditorCommandsTest, SuperscriptAndSubscriptAreAPairThatMayBothBeUp) {
    setText(QStringLiteral("x2 y"));
    // Works on the "2" at index 1. Turning subscript on unchecks superscript and replaces the
    // script. Turning subscript off again leaves both unchecked and the script set to None.
    pane->setSel(1, 1);
    act("FormatSuperscript")->trigger();
    EXPECT_EQ(charAt(1).script, richtext::Script::Superscript);
    act("FormatSubscript")->trigger();
    EXPECT_FALSE(act("FormatSuperscript")->isChecked());
    EXPECT_EQ(charAt(1).script, richtext::Script::Subscript);
    act("FormatSubscript")->trigger();  // both up
    EXPECT_FALSE(act("FormatSuperscript")->isChecked());
    EXPECT_FALSE(act("FormatSubscript")->isChecked());
    EXPECT_EQ(charAt(1).script, richtext::Script::None);
}

TEST_F(EditorCommandsTest, FontDialogOpensWithTheSelectionAndAppliesTheChosenFont) {
    setText(QStringLiteral("abc def"));
    pane->setSel(0, 3);
    QFont chosen(QStringLiteral("Noto Sans"));
    chosen.setPointSize(18);
    chosen.setBold(true);
    chosen.setItalic(true);
    // The queued font is the answer the font dialog returns. Face, size and both style bits land
    // on "abc" only. Indexes 5 and 6 of "def" keep a common size other than 18.
    prompt.fontAnswers.enqueue(chosen);
    act("FormatFont")->trigger();
    const CharAttributes a = charAt(1);
    EXPECT_EQ(a.face, QStringLiteral("Noto Sans"));
    EXPECT_EQ(a.size, 18);
    EXPECT_EQ(a.style, richtext::StyleBold | richtext::StyleItalic);
    EXPECT_EQ(charAt(5).size, charAt(6).size);
    EXPECT_NE(charAt(5).size, 18);
    // Cancelled: nothing changes.
    pane->setSel(4, 3);
    pane->setModified(false);
    // No answer is queued this time, so the document must stay unmodified.
    act("FormatFont")->trigger();
    EXPECT_FALSE(pane->modified());
}

TEST_F(EditorCommandsTest, ColourMenusHoldSeventeenEntriesAndSetTheColours) {
    // Both menus list these 17 captions in this order, and every entry is checkable. Indexes used
    // below: 9 Red, 11 Yellow, 16 Automatic.
    const QStringList names{"Black", "Maroon",  "Green",  "Olive", "Navy",     "Purple",
                            "Teal",  "Gray",    "Silver", "Red",   "Lime",     "Yellow",
                            "Blue",  "Fuchsia", "Aqua",   "White", "Automatic"};
    for (QMenu* m : {commands->textColorMenu(), commands->backColorMenu()}) {
        ASSERT_NE(m, nullptr);
        QStringList captions;
        for (QAction* a : m->actions()) {
            captions << a->text();
            EXPECT_TRUE(a->isCheckable());
        }
        EXPECT_EQ(captions, names);
    }
    setText(QStringLiteral("colour me"));
    pane->setSel(0, 6);
    commands->textColorMenu()->actions().at(9)->trigger();   // Red
    commands->backColorMenu()->actions().at(11)->trigger();  // Yellow
    // "colour" spans indexes 0–5, so index 2 gets red on yellow. Index 7, in "me", keeps an
    // invalid QColor, which stands for automatic.
    EXPECT_EQ(charAt(2).color, QColor(255, 0, 0));
    EXPECT_EQ(charAt(2).background, QColor(255, 255, 0));
    EXPECT_FALSE(charAt(7).color.isValid());

    // Opening a menu checks the entry of the current colour.
    auto checkedIndex = [](QMenu* m) {
        // Emits aboutToShow so the menu re-marks its entries. Then returns the index of the last
        // checked entry, or −1 when none is checked.
        emit m->aboutToShow();
        int index = -1;
        for (int i = 0; i < m->actions().size(); ++i)
            if (m->actions().at(i)->isChecked()) index = i;
        return index;
    };
    EXPECT_EQ(checkedIndex(commands->textColorMenu()), 9);
    EXPECT_EQ(checkedIndex(commands->backColorMenu()), 11);
    // "me" has no set colours, so both menus mark entry 16, Automatic.
    pane->setSel(7, 2);
    EXPECT_EQ(checkedIndex(commands->textColorMenu()), 16);  // automatic
    EXPECT_EQ(checkedIndex(commands->backColorMenu()), 16);
    // Back to automatic.
    pane->setSel(0, 6);
    // Choosing Automatic stores an invalid colour again, removing the red.
    commands->textColorMenu()->actions().at(16)->trigger();
    EXPECT_FALSE(charAt(2).color.isValid());
}

TEST_F(EditorCommandsTest, ColorCaptionNamesTableColoursAndAutomatic) {
    // An invalid colour is captioned "Automatic", and a table colour by its name. With the second
    // argument true, the untabled colour (1,2,3) gives "$00030201": two zero digits, then blue,
    // green and red as two hex digits each.
    EXPECT_EQ(EditorCommands::ColorCaption(QColor(), false), QStringLiteral("Automatic"));
    EXPECT_EQ(EditorCommands::ColorCaption(QColor(0, 128, 128), false), QStringLiteral("Teal"));
    EXPECT_EQ(EditorCommands::ColorCaption(QColor(1, 2, 3), true), QStringLiteral("$00030201"));
}

TEST_F(EditorCommandsTest, DisabledAndHiddenToggleWithTheirCheckMarks) {
    setText(QStringLiteral("grey text"));
    pane->setSel(0, 4);
    // Each trigger flips the disabled attribute of "grey", and the action's check mark follows the
    // new state. Hidden is turned on the same way.
    act("FormatDisabled")->trigger();
    EXPECT_TRUE(charAt(1).disabled);
    EXPECT_TRUE(act("FormatDisabled")->isChecked());
    act("FormatDisabled")->trigger();
    EXPECT_FALSE(charAt(1).disabled);
    EXPECT_FALSE(act("FormatDisabled")->isChecked());
    act("FormatHidden")->trigger();
    EXPECT_TRUE(charAt(1).hidden);
    EXPECT_TRUE(act("FormatHidden")->isChecked());
}

TEST_F(EditorCommandsTest, MenuItemsAreNineteenPixelsHighSeparatorsKeepTheirOwn) {
    for (const char* name : {"EditMenu", "FormatMenu", "PanePopup"}) {
        SCOPED_TRACE(name);
        auto* m = window->findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(m, nullptr);
        // Polishing and adjusting the size lay out the menu, so actionGeometry returns real
        // heights without showing it.
        m->ensurePolished();
        m->adjustSize();
        bool sawSeparator = false;
        for (QAction* a : m->actions()) {
            if (!a->isVisible()) continue;
            const int h = m->actionGeometry(a).height();
            if (a->isSeparator()) {
                sawSeparator = true;
                // Separators must be strictly shorter than an item. Every visible non-separator
                // entry must be exactly kMenuItemHeight.
                EXPECT_LT(h, EditorCommands::kMenuItemHeight);
            } else {
                EXPECT_EQ(h, EditorCommands::kMenuItemHeight) << a->text().toStdString();
            }
        }
        // The pane popup is not required to contain a separator. The two menu-bar menus must
        // contain at least one.
        if (QString::fromLatin1(name) != QLatin1String("PanePopup")) {
            EXPECT_TRUE(sawSeparator);
        }
    }
}

// ---- protected text -----------------------------------------------------------------------------

TEST_F(EditorCommandsTest, ProtectedTextRefusesEditsUntilTheWindowAllowsThem) {
    setText(QStringLiteral("keep this safe"));
    pane->setSel(5, 4);
    // Protects "this" (indexes 5–8). Protecting text does not switch on the allow flag.
    act("FormatProtected")->trigger();
    EXPECT_TRUE(charAt(6).isProtected);
    EXPECT_TRUE(act("FormatProtected")->isChecked());
    EXPECT_FALSE(commands->allowProtectedChange());

    // Typing, Tab, delete and replace over the protected word are refused.
    pane->setSel(6, 2);
    type(pane, QStringLiteral("xy"));
    key(pane, Qt::Key_Tab, {}, QStringLiteral("\t"));
    act("EditDelete")->trigger();
    EXPECT_EQ(pane->plainText(), QStringLiteral("keep this safe"));
    // A bare caret at 7, inside the protected word, is refused too, not only a selection
    // overlapping it.
    pane->setSel(7, 0);
    type(pane, QStringLiteral("q"));
    EXPECT_EQ(pane->plainText(), QStringLiteral("keep this safe"));
    // Outside it typing works.
    pane->setSel(0, 0);
    type(pane, QStringLiteral("k"));
    EXPECT_EQ(pane->plainText(), QStringLiteral("kkeep this safe"));

    // Toggling the attribute off needs no allow flag from outside.
    pane->setSel(6, 4);
    act("FormatProtected")->trigger();
    EXPECT_FALSE(charAt(7).isProtected);
    EXPECT_FALSE(commands->allowProtectedChange());
    act("FormatProtected")->trigger();
    EXPECT_TRUE(charAt(7).isProtected);

    // The window clears the document through the allow flag.
    commands->setAllowProtectedChange(true);
    pane->clearAll();
    commands->setAllowProtectedChange(false);
    EXPECT_EQ(pane->plainText(), QString());
}

// The pane's allow flag is the only one: a window that allows changes to
// protected text on the pane itself is not overruled by the commands.
TEST_F(EditorCommandsTest, ProtectedTextFollowsThePanesOneAllowFlag) {
    setText(QStringLiteral("keep this safe"));
    pane->setSel(5, 4);
    act("FormatProtected")->trigger();
    {
        // While this scope object lives, the commands report allowProtectedChange as true, and
        // typing over "this" replaces it. Once the scope ends, the flag reads false again.
        const RichEditCtrl::ProtectedEditScope allow(pane);
        EXPECT_TRUE(commands->allowProtectedChange());
        pane->setSel(5, 4);
        type(pane, QStringLiteral("that"));
        EXPECT_EQ(pane->plainText(), QStringLiteral("keep that safe"));
    }
    EXPECT_FALSE(commands->allowProtectedChange());
    // setAllowProtectedChange writes the pane's own flag, as allowProtectedEdits reads back each
    // value.
    commands->setAllowProtectedChange(true);
    EXPECT_TRUE(pane->allowProtectedEdits());
    commands->setAllowProtectedChange(false);
    EXPECT_FALSE(pane->allowProtectedEdits());
}

// Every tool button shows its drawn picture.
TEST_F(EditorCommandsTest, EveryToolButtonHasAPicture) {
    for (QToolBar* bar : {fileBar, formatBar}) {
        for (QAction* a : bar->actions()) {
            // Only tool buttons are checked. The font name and size boxes carry no icon
            // requirement.
            if (qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
                EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
            }
        }
    }
}

// ---- undo, redo, modified
// -------------------------------------------------------------------------

TEST_F(EditorCommandsTest, UndoAndRedoCaptionsNameTheNextStep) {
    setText(QString());
    // With an empty document both captions hold only their fixed text, both undo entries are
    // disabled and status panel 1 is empty.
    EXPECT_EQ(act("EditUndo")->text(), QStringLiteral("撤销(&U) "));
    EXPECT_EQ(act("EditRedo")->text(), QStringLiteral("重做(&R)"));
    EXPECT_FALSE(act("EditUndo")->isEnabled());
    EXPECT_FALSE(act("UndoBtn")->isEnabled());
    EXPECT_FALSE(act("EditRedo")->isEnabled());
    EXPECT_EQ(panel(1), QString());

    // Typing appends the step name "typing" after the space in the undo caption. The undo toolbar
    // action follows the menu entry, and status panel 1 shows "Modified".
    type(pane, QStringLiteral("abc"));
    EXPECT_EQ(act("EditUndo")->text(), QStringLiteral("撤销(&U) typing"));
    EXPECT_TRUE(act("EditUndo")->isEnabled());
    EXPECT_TRUE(act("UndoBtn")->isEnabled());
    EXPECT_EQ(panel(1), QStringLiteral("Modified"));

    act("EditUndo")->trigger();
    // Redo gets the same step name with no space between, because its fixed text has no trailing
    // space.
    EXPECT_EQ(act("EditRedo")->text(), QStringLiteral("重做(&R)typing"));
    EXPECT_TRUE(act("EditRedo")->isEnabled());
    EXPECT_TRUE(act("RedoBtn")->isEnabled());
    act("EditRedo")->trigger();
    EXPECT_EQ(pane->plainText(), QStringLiteral("abc"));

    // Trace: "abc" minus cut "ab" leaves "c". Pasting at index 0 gives "abc" again. Deleting the
    // selected "a" with the toolbar button leaves "bc". Each step renames the undo caption.
    pane->setSel(0, 2);
    act("EditCut")->trigger();
    EXPECT_EQ(act("EditUndo")->text(), QStringLiteral("撤销(&U) cut"));
    act("EditPaste")->trigger();
    EXPECT_EQ(act("EditUndo")->text(), QStringLiteral("撤销(&U) paste"));
    pane->setSel(0, 1);
    act("DeleteBtn")->trigger();
    EXPECT_EQ(act("EditUndo")->text(), QStringLiteral("撤销(&U) delete"));
    EXPECT_EQ(pane->plainText(), QStringLiteral("bc"));
}

// ---- keys -------------------------------------------------------------------------------

TEST_F(EditorCommandsTest, TabReplacesTheSelectionByFourSpaces) {
    setText(QStringLiteral("abcdef"));
    pane->setSel(1, 3);
    // The three selected characters "bcd" become four spaces, giving "a    ef" with the caret at
    // 1+4=5. A second Tab inserts four more spaces at the caret, and both count as typing for
    // undo.
    key(pane, Qt::Key_Tab, {}, QStringLiteral("\t"));
    EXPECT_EQ(pane->plainText(), QStringLiteral("a    ef"));
    EXPECT_EQ(pane->selStart(), 5);
    EXPECT_EQ(pane->selLength(), 0);
    key(pane, Qt::Key_Tab, {}, QStringLiteral("\t"));
    EXPECT_EQ(pane->plainText(), QStringLiteral("a        ef"));
    EXPECT_EQ(act("EditUndo")->text(), QStringLiteral("撤销(&U) typing"));
}

TEST_F(EditorCommandsTest, EnterDoesNotReplaceASelectedPicture) {
    setText(QStringLiteral("ab"));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    pane->setSel(1, 0);
    // The image goes onto the clipboard and is pasted at index 1, becoming one object character.
    // Selecting that single character (1,1) makes it the selected object.
    QApplication::clipboard()->setImage(img);
    act("EditPaste")->trigger();
    pane->setSel(1, 1);
    ASSERT_TRUE(pane->isSingleObjectSelected());
    const int before = pane->document()->characterCount();
    // Return over the selected object changes no character count and leaves the object selected.
    key(pane, Qt::Key_Return, {}, QStringLiteral("\r"));
    EXPECT_EQ(pane->document()->characterCount(), before);
    EXPECT_TRUE(pane->isSingleObjectSelected());
}

// ---- paragraph formatting from the bar ----------------------------------------------------------

TEST_F(EditorCommandsTest, AlignmentAndBulletsFromTheFormatBar) {
    setText(QStringLiteral("first\nsecond"));
    pane->setSel(1, 0);
    // This pane's alignment codes are 2 for centre and 1 for right. Index 8 is in "second" (the
    // first paragraph covers 0–5), which stays left-aligned.
    act("AlignCenter")->trigger();
    EXPECT_EQ(pane->paraAttributes().alignment, 2);
    act("AlignRight")->trigger();
    EXPECT_EQ(pane->paraAttributes().alignment, 1);
    pane->setSel(8, 0);
    EXPECT_TRUE(act("AlignLeft")->isChecked());

    // A justified paragraph leaves the buttons as they were.
    richtext::ParaAttributes j;
    // Code 3 is set on the paragraph at the caret, "second". Moving between the right-aligned and
    // the justified paragraph leaves the right button checked, because justified changes no
    // alignment button.
    j.alignment = 3;
    pane->setParaAttributes(j, RichEditCtrl::PMaskAlignment);
    pane->setSel(1, 0);
    EXPECT_TRUE(act("AlignRight")->isChecked());
    pane->setSel(9, 0);
    EXPECT_TRUE(act("AlignRight")->isChecked());

    // Bullets go on "second" with an offset of at least 10. The bullet button then tracks the
    // paragraph at the caret: off in "first", on in "second".
    act("FormatBullets")->trigger();
    EXPECT_TRUE(pane->paraAttributes().bullets);
    EXPECT_GE(pane->paraAttributes().offset, 10);
    pane->setSel(1, 0);
    EXPECT_FALSE(act("FormatBullets")->isChecked());
    pane->setSel(9, 0);
    EXPECT_TRUE(act("FormatBullets")->isChecked());
}

// ---- pictures and objects
// ------------------------------------------------------------------------

TEST_F(EditorCommandsTest, InsertPictureTicksTheFormatFlagAndPastesAtTheCaret) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("pic.png"));
    QImage img(10, 6, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(png));
    setText(QStringLiteral("ab"));
    pane->setSel(1, 0);
    formatCheck->setChecked(false);

    // Cancelled: nothing happens.
    act("InsertPictureBtn")->trigger();
    EXPECT_FALSE(formatCheck->isChecked());
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_TRUE(prompt.fileRequests.front().filter.contains(QStringLiteral("*.bmp")));
    EXPECT_TRUE(prompt.fileRequests.front().filter.contains(QStringLiteral("*.jpg")));
    EXPECT_TRUE(prompt.fileRequests.front().filter.contains(QStringLiteral("*.gif")));
    EXPECT_TRUE(prompt.fileRequests.front().filter.contains(QStringLiteral("*.png")));

    // Picking the PNG ticks the format box and puts one object character at index 1, between "a"
    // and "b". The picture is also left on the clipboard.
    prompt.fileAnswers.enqueue(testsupport::pick(png));
    act("InsertPicture")->trigger();
    EXPECT_TRUE(formatCheck->isChecked());
    pane->setSel(1, 1);
    EXPECT_TRUE(pane->isSingleObjectSelected());
    EXPECT_EQ(pane->plainText().remove(QChar::ObjectReplacementCharacter), QStringLiteral("ab"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasImage());

    // Not a picture: the error is shown, nothing inserted.
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    prompt.fileAnswers.enqueue(testsupport::pick(bad));
    const int before = pane->document()->characterCount();
    act("InsertPicture")->trigger();
    EXPECT_EQ(pane->document()->characterCount(), before);
    EXPECT_EQ(prompt.messages.size(), 1);
}

TEST_F(EditorCommandsTest, InsertObjectEmbedsAFileAsItsPicture) {
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    setText(QStringLiteral("ab"));
    // The file is embedded at the end of "ab", at index 2. Saving to RTF bytes and loading them
    // back must still leave one object at that index.
    pane->setSel(2, 0);
    formatCheck->setChecked(false);
    prompt.fileAnswers.enqueue(testsupport::pick(doc));
    act("InsertObjectBtn")->trigger();
    EXPECT_TRUE(formatCheck->isChecked());
    pane->setSel(2, 1);
    EXPECT_TRUE(pane->isSingleObjectSelected());
    // It survives a save and load as RTF.
    const QByteArray rtf = pane->saveToBytes();
    pane->loadFromBytes(rtf);
    pane->setSel(2, 1);
    EXPECT_TRUE(pane->isSingleObjectSelected());
}
