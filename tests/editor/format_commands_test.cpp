// Character commands of the editor window on mixed text: the size box and
// the bold button change only their own attribute, keep pictures, and undo
// in one step; the font dialog opens with the face the text is shown in and
// changes only what the user changed in it.
#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolBar>
#include <QToolButton>

#include "EditorFixture.h"
#include "editor/EditorCommands.h"
#include "richtext/RichEditCtrlImpl.h"
#include "richtext/RtfFormat.h"
#include "tests/editor/EditorCommandsFixture.h"

using richtext::CharAttributes;
using richtext::RichEditCtrl;

namespace {

// Builds a six-by-six PNG in memory. Its bytes go hex-encoded into the article's picture, so the
// picture bytes before and after a command can be compared.
QByteArray pngBytes() {
    QImage img(6, 6, QImage::Format_RGB32);
    img.fill(QColor(20, 160, 60));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// A heading in Arial, runs with attributes of their own, a picture and a table.
QByteArray mixedArticle() {
    // Font 0 is the default (\deff0), and its name is given as escaped code-page bytes. The
    // heading is font 1 at \fs32, which RTF counts in half points, so 16 points, and bold. The
    // rest mixes colour, italic, underline, strike, superscript, subscript, one picture and a
    // two-cell table, so a command on everything meets every kind of run.
    return QByteArray(
               "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
               "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}"
               "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n"
               "\\pard\\f1\\fs32\\b Heading\\b0\\par\n"
               "\\pard\\f0\\fs20 AAA \\cf1\\i BBB\\cf0\\i0  \\ul CCC\\ulnone  \\strike "
               "DDD\\strike0  x\\super 2\\nosupersub  y\\sub i\\nosupersub  "
               "{\\pict\\pngblip\\picw6\\pich6 ") +
           pngBytes().toHex() +
           QByteArray(
               "} after\\par\n"
               "\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\b c1\\b0\\cell\\pard\\intbl\\i\\cf2 "
               "c2\\i0\\cf0\\cell\\row\n"
               "\\pard tail\\par}");
}

// One entry per character: its position, its attributes as the pane reads them, whether it is an
// inline image, and the picture bytes kept on the format (empty for text).
struct CharRun {
    int pos;
    CharAttributes a;
    bool image;
    QByteArray picture;
};

// Walks every block in document order, table cells included, and each fragment in it. A fragment
// of length n becomes n entries at consecutive positions. Block separators belong to no fragment,
// so they get no entry, and two snapshots of the same text line up index by index.
std::vector<CharRun> runsOf(const QTextDocument* doc) {
    std::vector<CharRun> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (int p = it.fragment().position();
                 p < it.fragment().position() + it.fragment().length(); ++p)
                out.push_back({p, richtext::attributesOf(f, doc->defaultFont()), f.isImageFormat(),
                               f.property(richtext::PropPicBytes).toByteArray()});
        }
    return out;
}

// The attributes of a character but its size, as text.
std::string allButSize(CharAttributes a) {
    a.size = 0;
    // The first arg call fills %1 and %2, and each later one fills the lowest placeholder left.
    // Invalid colours, which mean automatic, are written as "auto" so they never equal a named
    // colour.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(a.face, a.color.isValid() ? a.color.name() : QStringLiteral("auto"))
        .arg(a.style)
        .arg(int(a.script))
        .arg(a.background.isValid() ? a.background.name() : QStringLiteral("auto"))
        .arg(a.charset)
        .toStdString();
}

// The press and release are sent straight to the widget, synchronously, so the command has run
// when the call returns. The text argument carries the character for keys that type one.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}

class FormatWindowTest : public editortest::EditorFixture {
  protected:
    // Emptying the undo stacks after loading keeps the load itself from being undoable, so
    // canUndoNow later counts only the test's own commands.
    void load(const QByteArray& rtf) {
        showEditor();
        ed->Editor->loadFromBytes(rtf);
        ed->Editor->document()->clearUndoRedoStacks();
        ed->Editor->setFocus();
    }
};

TEST_F(FormatWindowTest, CtrlAAndASizeTypedInTheSizeBoxChangeOnlyTheSizeAndKeepThePicture) {
    // 16 is what the box already shows for the selection (its first
    // character, in the heading): typed and confirmed, it still applies.
    for (const char* typed : {"12", "16"}) {
        // Each typed size runs on a freshly loaded article.
        SCOPED_TRACE(typed);
        load(mixedArticle());
        RichEditCtrl* pane = ed->Editor;
        const QByteArray rtfBefore = pane->saveToBytes();
        const std::vector<CharRun> before = runsOf(pane->document());
        // The article holds exactly one picture character, and the comparisons below check that it
        // survives.
        ASSERT_EQ(
            std::count_if(before.begin(), before.end(), [](const CharRun& r) { return r.image; }),
            1);

        key(pane, Qt::Key_A, Qt::ControlModifier);
        // characterCount includes the final paragraph separator, so one less than it means the
        // whole text is selected.
        ASSERT_EQ(pane->selLength(), pane->document()->characterCount() - 1);
        QSpinBox* size = ed->commands()->fontSizeBox();
        // The heading's \fs32 is 16 points, and the box shows the size of the selection's first
        // character.
        ASSERT_EQ(size->value(), 16);
        size->setFocus();
        size->selectAll();
        // Qt's digit keys are consecutive, so Key_0 plus the digit's value gives the key, for '1'
        // Key_1. The typed character goes with it, so the box receives text.
        for (const char* d = typed; *d; ++d)
            key(size, Qt::Key_0 + (*d - '0'), Qt::NoModifier, QString(QChar::fromLatin1(*d)));
        key(size, Qt::Key_Return);

        const int want = QByteArray(typed).toInt();
        const std::vector<CharRun> after = runsOf(pane->document());
        // Equal counts mean no character was added or removed. Position by position, only the size
        // may differ, and it must be the typed value everywhere, the heading and the table cells
        // included.
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].a.size, want) << before[i].pos;
            EXPECT_EQ(allButSize(after[i].a), allButSize(before[i].a)) << before[i].pos;
            EXPECT_EQ(after[i].image, before[i].image) << before[i].pos;
            EXPECT_EQ(after[i].picture, before[i].picture) << before[i].pos;
        }
        EXPECT_TRUE(pane->saveToBytes().contains("\\pict")) << "the picture is saved";
        // One Ctrl+Z gives back the article as it was, and nothing more is left to undo.
        pane->setFocus();
        // The whole size change must come back in a single undo, byte for byte in the saved RTF,
        // with no step left.
        key(pane, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(pane->saveToBytes().toStdString(), rtfBefore.toStdString());
        EXPECT_FALSE(pane->canUndoNow());
    }
}

TEST_F(FormatWindowTest, BoldButtonOnARightToLeftSelectionKeepsColourAndItalic) {
    load(
        QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
                   "\\f0\\fs24 AAA \\cf1\\i BBB\\cf0\\i0  CCC\\par}"));
    RichEditCtrl* pane = ed->Editor;
    const QByteArray rtfBefore = pane->saveToBytes();
    // Position 7 is just after "BBB" in "AAA BBB". Three Shift+Left presses move the caret back to
    // 4, giving a selection made from right to left.
    pane->setSel(7, 0);  // after BBB
    for (int i = 0; i < 3; ++i) key(pane, Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(pane->selText(), QStringLiteral("BBB"));
    // The bold command is pressed through its toolbar button.
    auto* bold =
        qobject_cast<QToolButton*>(ed->ToolBar2->widgetForAction(ed->action("FormatBold")));
    ASSERT_NE(bold, nullptr);
    bold->click();

    const std::vector<CharRun> runs = runsOf(pane->document());
    for (const CharRun& r : runs) {
        // Positions 4 to 6 are "BBB". They gain bold while keeping italic and the red of colour
        // entry 1. Every other character stays plain with an invalid, that is automatic, colour,
        // and all keep Arial.
        const bool inB = r.pos >= 4 && r.pos < 7;
        EXPECT_EQ(r.a.style, inB ? richtext::StyleBold | richtext::StyleItalic : 0) << r.pos;
        EXPECT_EQ(r.a.color, inB ? QColor(255, 0, 0) : QColor()) << r.pos;
        EXPECT_EQ(r.a.face, QStringLiteral("Arial")) << r.pos;
    }
    key(pane, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane->saveToBytes().toStdString(), rtfBefore.toStdString());
    EXPECT_FALSE(pane->canUndoNow());
}

// ---- the font dialog ------------------------------------------------------------------------

// Text of two runs, "粗体" bold and "plain" not, both in the given face at 11 points.
void twoRuns(RichEditCtrl* pane, const QString& face) {
    // Selects everything and sets the face and 11 points. Because style is still 0 under those
    // mask bits, bold and strike are cleared. It then bolds the first two characters only.
    // Clearing the undo stacks and the modified flag leaves the font command as the only step to
    // undo.
    CharAttributes a;
    a.face = face;
    a.size = 11;
    pane->setSel(0, -1);
    pane->setSelAttributes(a, RichEditCtrl::MaskFace | RichEditCtrl::MaskSize |
                                  RichEditCtrl::MaskBold | RichEditCtrl::MaskStrike);
    a.style = richtext::StyleBold;
    pane->setSel(0, 2);
    pane->setSelAttributes(a, RichEditCtrl::MaskBold);
    pane->document()->clearUndoRedoStacks();
    pane->setModified(false);
}

class FontDialogTest : public EditorCommandsTest {};

TEST_F(FontDialogTest, OpensWithTheFaceTheTextIsShownInAndChangesOnlyWhatTheUserChanged) {
    const QStringList installed = QFontDatabase::families();
    struct Case {
        const char* stored;
        const char* shownAs;  // "" where it depends on the machine's fonts
    } cases[] = {
        {"Arial", ""},                             // not installed: what it maps to
        {"宋体", "Noto Serif CJK SC"},             // the substitution the program sets up
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},  // installed: itself
    };
    for (const Case& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        SCOPED_TRACE(c.stored);
        setText(QStringLiteral("粗体plain"));
        twoRuns(pane, stored);
        pane->setSel(0, 7);

        prompt.fontRequests.clear();
        // The dialog's answer is the initial font with strike-out added and nothing else changed.
        prompt.fontDialog = [](const QFont& initial) {
            QFont f = initial;  // the user ticks 删除线 and presses OK
            f.setStrikeOut(true);
            return f;
        };
        act("FormatFont")->trigger();
        // The dialog must be opened exactly once, and the font it was given is recorded for the
        // checks below.
        ASSERT_EQ(prompt.fontRequests.size(), 1);
        const QFont opened = prompt.fontRequests.front();
        // Whatever name is stored, the family the dialog opens with must be an installed one.
        EXPECT_TRUE(installed.contains(opened.family())) << opened.family().toStdString();
        QTextCursor k(pane->document());
        // The format at position 1 is that of the character before it, the first, bold one.
        // QFontInfo resolves it to the family actually used for drawing, which the dialog must
        // match. Its bold and 11 points explain the checks that follow.
        k.setPosition(1);
        EXPECT_EQ(opened.family(), QFontInfo(k.charFormat().font()).family())
            << "the face the text is drawn in";
        if (*c.shownAs) {
            EXPECT_EQ(opened.family(), QString::fromUtf8(c.shownAs));
        }
        EXPECT_EQ(opened.pointSize(), 11);
        EXPECT_TRUE(opened.bold());

        // Although the dialog showed a resolved family, the unchanged face keeps the stored name
        // on every character. Only strike-out is added, and the first two characters stay bold.
        for (int p = 0; p < 7; ++p) {
            const CharAttributes a = charAt(p);
            EXPECT_EQ(a.face, stored) << p;
            EXPECT_EQ(a.size, 11) << p;
            EXPECT_EQ(a.style, (p < 2 ? richtext::StyleBold : 0) | richtext::StyleStrikeOut) << p;
        }
        // A single undo removes the strike from all seven characters and leaves nothing more to
        // undo.
        pane->undo();
        EXPECT_FALSE(pane->canUndoNow()) << "one step";
        EXPECT_EQ(charAt(0).style, richtext::StyleBold);
    }
}

TEST_F(FontDialogTest, ASizeOrAFaceChosenInTheDialogChangesOnlyThat) {
    setText(QStringLiteral("粗体plain"));
    twoRuns(pane, QStringLiteral("Arial"));
    pane->setSel(0, 7);
    // First, an answer that changes only the size, to 20. Face and bold must stay as they were.
    prompt.fontDialog = [](const QFont& initial) {
        QFont f = initial;
        f.setPointSize(20);
        return f;
    };
    act("FormatFont")->trigger();
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(charAt(p).face, QStringLiteral("Arial")) << p;
        EXPECT_EQ(charAt(p).size, 20) << p;
        EXPECT_EQ(charAt(p).style, p < 2 ? richtext::StyleBold : 0) << p;
    }
    // Then an answer that changes only the family. The size of 20 set by the first call reaches
    // this dialog through the initial font, and bold still covers only the first two characters.
    prompt.fontDialog = [](const QFont& initial) {
        QFont f = initial;
        f.setFamily(QStringLiteral("DejaVu Serif"));
        return f;
    };
    act("FormatFont")->trigger();
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(charAt(p).face, QStringLiteral("DejaVu Serif")) << p;
        EXPECT_EQ(charAt(p).size, 20) << p;
        EXPECT_EQ(charAt(p).style, p < 2 ? richtext::StyleBold : 0) << p;
    }
}

}  // namespace
