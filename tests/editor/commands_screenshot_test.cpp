// Pictures of the colour menus, the paragraph dialog and the replace dialog
// for looking at them (kept when YUNJAN_SCREENSHOT_DIR names a folder).
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include "editor/ParaFmt.h"
#include "tests/editor/EditorCommandsFixture.h"
#include "tests/support/Helpers.h"

namespace {

// Fixture that saves pictures of editor widgets. SetUp reads the target folder from
// testsupport::screenshotDir() into dir before the base fixture builds the window, pane and
// commands.
class EditorScreenshots : public EditorCommandsTest {
  protected:
    void SetUp() override {
        dir = testsupport::screenshotDir();
        EditorCommandsTest::SetUp();
    }
    // Pending events are processed first so the widget is laid out and painted before grab(). A
    // failed save is reported as a test failure with the full path attached.
    void save(QWidget* w, const char* name) {
        QApplication::processEvents();
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    QString dir;
};

}  // namespace

TEST_F(EditorScreenshots, EditorBarsColourMenusAndDialogs) {
    window->show();
    setText(QStringLiteral("云笺录：红色的字，黄色的底。\nBold text and a second paragraph."));
    // Colours the three characters from index 4 on. The numbers index the colour table in menu
    // order: 9 is Red and 11 is Yellow, as the colour menu test in commands_test checks.
    pane->setSel(4, 3);
    commands->TextColorClick(9);
    commands->BackColorClick(11);
    pane->setSel(16, 4);
    act("FormatBold")->trigger();
    // Collapses the selection to a caret at index 5, so the window picture shows formatted text
    // rather than a selection highlight.
    pane->setSel(5, 0);
    save(window.get(), "editor_window.png");

    // Each colour menu is popped up and events are processed so its actions have geometry. Entry 3
    // (Olive in the table order) is then made active, so the picture shows a highlighted row. The
    // menu is hidden before the next one opens.
    for (auto [menu, name] : {std::pair{commands->textColorMenu(), "text_colour_menu.png"},
                              std::pair{commands->backColorMenu(), "background_menu.png"}}) {
        menu->popup(window->mapToGlobal(QPoint(300, 60)));
        QApplication::processEvents();
        menu->setActiveAction(menu->actions().at(3));
        save(menu, name);
        menu->hide();
    }

    for (auto [name, file] :
         {std::pair{"EditMenu", "edit_menu.png"}, std::pair{"FormatMenu", "format_menu.png"}}) {
        // The menu is looked up by object name under the menu bar. ASSERT_NE ends the test at once
        // if it is absent, rather than dereferencing null.
        QMenu* m = window->menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(m, nullptr);
        m->popup(window->mapToGlobal(QPoint(60, 20)));
        save(m, file);
        m->hide();
    }
    // aboutToShow is emitted by hand so the slots connected to it update the entries before the
    // picture, as a real opening would.
    emit commands->paneMenu()->aboutToShow();
    commands->paneMenu()->popup(window->mapToGlobal(QPoint(200, 200)));
    save(commands->paneMenu(), "pane_menu.png");
    commands->paneMenu()->hide();

    // The paragraph dialog is filled from the attributes of the paragraph at the caret, so its
    // fields show real values.
    TParaFormatDlg para(pane, window.get());
    para.loadFrom(pane->paraAttributes());
    para.show();
    save(&para, "paragraph_dialog.png");
    para.hide();

    // Both search dialogs come from the commands' find/replace object. Their fields are filled
    // first so the pictures show text in them.
    TReplaceDialog* rep = commands->findReplace()->replaceDialog();
    rep->FindText->setText(QStringLiteral("云笺"));
    rep->ReplaceText->setText(QStringLiteral("书签"));
    rep->show();
    save(rep, "replace_dialog.png");
    TFindDialog* find = commands->findReplace()->findDialog();
    find->FindText->setText(QStringLiteral("云笺"));
    find->show();
    save(find, "find_dialog.png");
}
