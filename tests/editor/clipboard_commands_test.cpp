// The editor's clipboard commands: caret status and the commands that follow
// the selection, the paste commands and the clipboard's kinds, the context
// menus of the pane and the header fields.
#include <QClipboard>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include "tests/editor/EditorCommandsFixture.h"

// ---- caret status, selection-dependent commands ------------------------------------------------

TEST_F(EditorCommandsTest, CaretStatusAndSelectionCommands) {
    setText(QStringLiteral("line one\nline two"));
    pane->setSel(12, 0);
    EXPECT_EQ(panel(0), QStringLiteral("行:   2  列:   4"));
    for (const char* n : {"CopyBtn", "EditCopy", "PopupCopy", "CutBtn", "EditCut", "PopupCut",
                          "DeleteBtn", "EditDelete", "EditObjProps"})
        EXPECT_FALSE(act(n)->isEnabled()) << n;
    // Selecting "line" puts the caret at offset 4, which the panel shows as column 5. A plain-text
    // selection enables copy, cut and delete, but not the object properties.
    pane->setSel(0, 4);
    EXPECT_EQ(panel(0), QStringLiteral("行:   1  列:   5"));
    for (const char* n : {"CopyBtn", "EditCopy", "PopupCopy", "CutBtn", "EditCut", "PopupCut",
                          "DeleteBtn", "EditDelete"})
        EXPECT_TRUE(act(n)->isEnabled()) << n;
    EXPECT_FALSE(act("EditObjProps")->isEnabled());
}

TEST_F(EditorCommandsTest, PasteCommandsFollowTheClipboard) {
    // UpdatePasteCommands is run by hand after the clipboard is cleared. The pane popup's web
    // paste stays enabled even with an empty clipboard.
    QApplication::clipboard()->clear();
    commands->UpdatePasteCommands();
    for (const char* n : {"PasteBtn", "EditPaste", "PopupPaste", "EditPasteSpecial", "PasteHtmlBtn",
                          "EditPasteHtml"})
        EXPECT_FALSE(act(n)->isEnabled()) << n;
    EXPECT_TRUE(act("PopupPasteHtml")->isEnabled());

    // No update is called here: the clipboard change alone enables the plain paste commands. The
    // web-format paste commands stay disabled until HTML is on the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("plain"));  // the watcher reports it
    for (const char* n : {"PasteBtn", "EditPaste", "PopupPaste", "EditPasteSpecial"})
        EXPECT_TRUE(act(n)->isEnabled()) << n;
    EXPECT_FALSE(act("PasteHtmlBtn")->isEnabled());
    EXPECT_FALSE(act("EditPasteHtml")->isEnabled());

    auto* html = new QMimeData;
    html->setHtml(QStringLiteral("<b>web</b>"));
    QApplication::clipboard()->setMimeData(html);
    EXPECT_TRUE(act("PasteHtmlBtn")->isEnabled());
    EXPECT_TRUE(act("EditPasteHtml")->isEnabled());

    // A read-only pane cannot paste.
    pane->setReadOnly(true);
    // With the pane read-only, paste and web paste are disabled although HTML is still on the
    // clipboard, while the popup's web paste stays enabled.
    commands->UpdatePasteCommands();
    EXPECT_FALSE(act("EditPaste")->isEnabled());
    EXPECT_FALSE(act("EditPasteHtml")->isEnabled());
    EXPECT_TRUE(act("PopupPasteHtml")->isEnabled());
}

// Paste special: the kinds the clipboard offers, chosen in a list when there
// is more than one; the picture obeys protected text like any other edit.
TEST_F(EditorCommandsTest, PasteSpecialOffersTheClipboardsKinds) {
    enum Clip { RtfAndText, TextOnly, PictureOnly };
    const struct {
        const char* name;
        Clip clip;
        // The choice is the list entry picked when a list appears: nullptr means the case expects
        // no list, and an empty string means the list is cancelled.
        const char* choice;  // nullptr: no list expected; "": the list is cancelled
        bool protectedCaret;
        const char* expected;  // pane text afterwards
        bool bold;             // the first pasted character
    } cases[] = {
        {"formatted", RtfAndText, "带格式文本 (RTF)", false, "粗体ab", true},
        {"unformatted", RtfAndText, "无格式文本", false, "粗体ab", false},
        {"cancelled", RtfAndText, "", false, "ab", false},
        {"text alone", TextOnly, nullptr, false, "粗体ab", false},
        {"picture", PictureOnly, nullptr, false, "\uFFFCab", false},
        {"picture into protected text", PictureOnly, nullptr, true, "ab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, the bold caret format left by the formatted case would make later
        // pastes bold.
        pane->setCurrentCharFormat(QTextCharFormat());  // no bold left from the case before
        setText(QStringLiteral("ab"));
        // In the protected case, both characters are marked protected and the caret is put between
        // them, so the picture paste must leave the text as "ab".
        if (c.protectedCaret) {
            pane->setSel(0, 2);
            act("FormatProtected")->trigger();
            pane->setSel(1, 0);
        } else {
            pane->setSel(0, 0);
        }
        auto* mime = new QMimeData;
        if (c.clip == RtfAndText)
            mime->setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi {\\b \\u31895?\\u20307?}}");
        if (c.clip != PictureOnly) mime->setText(QStringLiteral("粗体"));
        if (c.clip == PictureOnly) {
            QImage pic(8, 8, QImage::Format_RGB32);
            pic.fill(Qt::red);
            mime->setImageData(pic);
        }
        // QClipboard takes ownership of the mime data, which is why a new object is made for each
        // case.
        QApplication::clipboard()->setMimeData(mime);

        bool listShown = false;
        // The timer is queued before the trigger, so it runs inside the list dialog's modal loop
        // when one is shown. When no input dialog is active, it returns without setting listShown.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            listShown = true;
            if (!c.choice || !*c.choice) {
                dlg->reject();
                return;
            }
            EXPECT_TRUE(dlg->comboBoxItems().contains(QString::fromUtf8(c.choice)));
            dlg->setTextValue(QString::fromUtf8(c.choice));
            dlg->accept();
        });
        act("EditPasteSpecial")->trigger();
        // This lets the queued timer run when no dialog was shown; it captures this case by
        // reference, so it must run before the loop moves on.
        QApplication::processEvents();
        EXPECT_EQ(listShown, c.choice != nullptr);
        // A pasted picture appears in the document's plain text as the object replacement
        // character U+FFFC.
        QString expected = QString::fromUtf8(c.expected);
        expected.replace(QStringLiteral("\\uFFFC"), QString(QChar(0xFFFC)));
        EXPECT_EQ(pane->plainText(), expected);
        // Boldness is checked only when something was pasted; otherwise position 0 is still the
        // old "a".
        if (expected != QStringLiteral("ab")) {
            EXPECT_EQ((charAt(0).style & richtext::StyleBold) != 0, c.bold);
        }
    }
}

TEST_F(EditorCommandsTest, PasteWebFormatAndExportPictureGoToTheWindowsHooks) {
    int web = 0, export_ = 0;
    // These hooks stand in for the window's handlers, so the test counts calls. Both web-paste
    // actions go to onPasteWebFormat, which gives 2.
    commands->onPasteWebFormat = [&] { ++web; };
    commands->onExportPicture = [&] { ++export_; };
    act("PopupPasteHtml")->trigger();
    // A disabled QAction ignores trigger(), and the clipboard may hold no HTML here, so the menu
    // entry is enabled by hand.
    act("EditPasteHtml")->setEnabled(true);
    act("EditPasteHtml")->trigger();
    act("OutBmpItm")->trigger();
    EXPECT_EQ(web, 2);
    EXPECT_EQ(export_, 1);
}

TEST_F(EditorCommandsTest, ContextMenusShowTheirEntriesByTheRules) {
    QMenu* paneMenu = commands->paneMenu();
    EXPECT_EQ(menuTexts(paneMenu), (QStringList{"剪切(&C)", "复制(&O)", "粘贴(&P)",
                                                "粘贴网页格式\tCtrl+H", "导出图片\tCtrl+O"}));
    setText(QStringLiteral("xy"));
    // With only text in the pane, the export entry is hidden when the menu is about to show. After
    // a picture is pasted at offset 1 and selected, the entry is shown and object properties are
    // enabled.
    emit paneMenu->aboutToShow();
    EXPECT_FALSE(act("OutBmpItm")->isVisible());
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QApplication::clipboard()->setImage(img);
    pane->setSel(1, 0);
    pane->paste();
    pane->setSel(1, 1);
    emit paneMenu->aboutToShow();
    EXPECT_TRUE(act("OutBmpItm")->isVisible());
    EXPECT_TRUE(act("EditObjProps")->isEnabled());

    QMenu* fields = commands->fieldMenu();
    EXPECT_EQ(menuTexts(fields), (QStringList{"剪切(&C)", "复制(&O)", "粘贴(&P)"}));
    // With nothing selected in either field, cut and copy are disabled and paste is enabled. A
    // selection in the category's line edit alone then enables cut and copy, so the menu looks at
    // both fields.
    title->setText(QStringLiteral("题目"));
    title->deselect();
    category->setEditText(QStringLiteral("分类"));
    category->lineEdit()->deselect();
    emit fields->aboutToShow();
    EXPECT_FALSE(act("FieldCut")->isEnabled());
    EXPECT_FALSE(act("FieldCopy")->isEnabled());
    EXPECT_TRUE(act("FieldPaste")->isEnabled());
    category->lineEdit()->selectAll();
    emit fields->aboutToShow();
    EXPECT_TRUE(act("FieldCut")->isEnabled());
    EXPECT_TRUE(act("FieldCopy")->isEnabled());
}

TEST_F(EditorCommandsTest, ClipboardCommandsGoToTheFocusedField) {
    // The window is shown and activated so that keyboard focus can move. The test is skipped where
    // the platform gives no focus, such as a headless display.
    window->show();
    QApplication::setActiveWindow(window.get());
    setText(QStringLiteral("pane text"));
    pane->setSel(0, 4);
    title->setText(QStringLiteral("标题文字"));
    title->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != title) GTEST_SKIP() << "no keyboard focus on this platform";
    title->setSelection(0, 2);
    // The focused title receives the clipboard commands, not the pane, even though "pane" is
    // selected there. Copying "标题", cutting it, and pasting it at position 2 gives "文字标题", and the
    // pane's text is unchanged.
    act("EditCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("标题"));
    act("FieldCut")->trigger();
    EXPECT_EQ(title->text(), QStringLiteral("文字"));
    title->setCursorPosition(2);
    act("PasteBtn")->trigger();
    EXPECT_EQ(title->text(), QStringLiteral("文字标题"));
    EXPECT_EQ(pane->plainText(), QStringLiteral("pane text"));

    // Once the pane has focus, the same copy command takes the pane's selection instead.
    pane->setFocus();
    QApplication::processEvents();
    act("CopyBtn")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("pane"));
}
