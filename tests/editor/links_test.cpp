// Links in the editor's pane: a click opens only a web or mail address, or a
// local document after a question; a press that places the caret or starts a
// selection in a link opens nothing.

#include "tests/editor/EditorFixture.h"
#include "tests/support/LinkClicks.h"

namespace {

class EditorLinks : public editortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        showEditor();
        ed->resize(800, 600);
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(EditorLinks, AClickedLinkOpensOnlyWhatIsSafe) {
    testsupport::LinkFiles files;
    for (const testsupport::LinkCase& c : testsupport::linkCases(files))
        testsupport::checkLinkClick(ed->Editor, prompt, c);
    EXPECT_FALSE(files.ran());
}

TEST_F(EditorLinks, PlacingTheCaretOrSelectingInALinkOpensNothing) {
    richtext::RichEditCtrl* pane = ed->Editor;
    pane->loadFromBytes(testsupport::rtfWithLink("https://example.com/", "CLICKME"), false);
    testsupport::ShellLog shell;
    const QPoint p = testsupport::pointOfText(pane, "CLICKME");
    using testsupport::mouse;
    mouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, p);
    EXPECT_TRUE(shell.requests.isEmpty()) << "a press alone opens nothing";
    mouse(pane, QEvent::MouseMove, Qt::LeftButton, p + QPoint(30, 0));
    mouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, p + QPoint(30, 0));
    EXPECT_TRUE(shell.requests.isEmpty()) << "selecting opens nothing";
    EXPECT_TRUE(pane->textCursor().hasSelection());
    // Typing into the link text after a caret placement opens nothing either.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(pane, &right);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(pane, &typed);
    EXPECT_TRUE(shell.requests.isEmpty());
}
