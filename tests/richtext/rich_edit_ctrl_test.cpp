// The rich-text control: the operations the editor and the viewer rely on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include "RtfTestUtil.h"
#include "platform/core/TextCodec.h"
#include "richtext/RichEditCtrl.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Helpers.h"

using namespace richtext;

namespace {

class Ctrl : public ::testing::Test {
  protected:
    void SetUp() override {
        ctrl.resize(400, 300);
        ctrl.setFont(QFont(QStringLiteral("宋体"), 9));
    }
    void load(const QByteArray& rtf) { ctrl.loadFromBytes(rtf); }
    void type(const QString& text) {
        for (QChar ch : text) {
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&ctrl, &e);
        }
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(&ctrl, &e);
    }
    RichEditCtrl ctrl;
};

// Loading without a form flag tries RTF first. The GBK bytes below are not RTF, so they are read
// as GBK text, and each CRLF becomes one paragraph break. saveToBytes(true) writes the text form,
// with CRLF again, so the bytes equal the input. saveToStream with no flag writes RTF, and a
// second control reads that RTF back to the same plain text.
TEST_F(Ctrl, LoadSaveStreamsAndRetryInTheOtherForm) {
    load("{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4\\par x}");
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("中文\nx"));
    EXPECT_FALSE(ctrl.modified());
    // RTF asked, text given: read as text (GBK)
    ctrl.loadFromBytes(platform::toGbk(QStringLiteral("纯文本\r\n第二行")));
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("纯文本\n第二行"));
    EXPECT_EQ(ctrl.saveToBytes(true), platform::toGbk(QStringLiteral("纯文本\r\n第二行")));
    // through streams
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ctrl.saveToStream(out);
    EXPECT_TRUE(looksLikeRtf(out.data()));
    RichEditCtrl other;
    // in wraps the very QByteArray that out wrote into, so the second control reads exactly the
    // bytes just saved.
    QBuffer in(&out.buffer());
    in.open(QIODevice::ReadOnly);
    other.loadFromStream(in);
    EXPECT_EQ(other.plainText(), ctrl.plainText());
    // This buffer is never opened, so every read or write on it fails. Both loading and saving
    // must report that by throwing StreamError.
    QBuffer closed;
    EXPECT_THROW(ctrl.loadFromStream(closed), StreamError);
    EXPECT_THROW(ctrl.saveToStream(closed), StreamError);
    // The try block checks the message text itself. If nothing were thrown, the EXPECT_THROW above
    // has already failed.
    try {
        ctrl.loadFromStream(closed);
    } catch (const StreamError& e) {
        EXPECT_STREQ(e.what(), "Failed to Load Stream");
    }
}

// Another article, as RTF or as text, starts with the cursor at its
// beginning and nothing selected, whatever was selected before; listeners
// hear of the new place.
TEST_F(Ctrl, LoadingPlacesTheCursorAtTheStart) {
    // told counts selectionChangedEx signals. toldAt records the cursor position at the latest
    // one; it starts at -2, which no cursor position takes, so it can only read 0 if a signal
    // reported the start.
    int told = 0, toldAt = -2;
    QObject::connect(&ctrl, &RichEditCtrl::selectionChangedEx, [&] {
        ++told;
        toldAt = ctrl.textCursor().position();
    });
    const struct {
        const char* name;
        QByteArray bytes;
        bool plain;
    } cases[] = {
        {"rtf", "{\\rtf1 first article\\par {\\b second} line}", false},
        {"table", "{\\rtf1\\trowd\\cellx1000\\pard\\intbl cell\\cell\\row\\pard after}", false},
        {"text", "plain text\r\nsecond line", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same earlier article with characters 3 to 9 selected. A load
        // that kept the old cursor or selection would then show position 9 or a selection.
        load("{\\rtf1 an article before this one}");
        QTextCursor sel = ctrl.textCursor();
        sel.setPosition(3);
        sel.setPosition(9, QTextCursor::KeepAnchor);
        ctrl.setTextCursor(sel);
        // Reset after the selection is set, so only the signals raised by the load itself are
        // counted.
        told = 0;
        ctrl.loadFromBytes(c.bytes, c.plain);
        const QTextCursor now = ctrl.textCursor();
        ASSERT_FALSE(now.isNull());
        EXPECT_EQ(now.position(), 0);
        EXPECT_FALSE(now.hasSelection());
        EXPECT_GE(told, 1);
        EXPECT_EQ(toldAt, 0);
        // One typed character must land before all existing text, which shows the caret really is
        // at the start, also when the content begins with a table cell.
        type(QStringLiteral("x"));
        EXPECT_TRUE(ctrl.plainText().startsWith(QLatin1Char('x')))
            << ctrl.plainText().toStdString();
    }
}

// The extension chooses the form, regardless of case: "a.TXT" is written as GBK text with CRLF
// after each appended line, and the braces of "{第二行}" stay literal. A ".rtf" file is written as
// RTF. Both files load back to the same plain text, ending in the newline from the last
// appendLine. A missing file and a missing directory both throw StreamError.
TEST_F(Ctrl, FilesByExtensionTxtIsGbkText) {
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.TXT")), rtf = dir.filePath("a.rtf");
    ctrl.appendLine(QStringLiteral("第一行"));
    ctrl.appendLine(QStringLiteral("{第二行}"));
    ctrl.saveToFile(txt);
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), platform::toGbk(QStringLiteral("第一行\r\n{第二行}\r\n")));
    ctrl.saveToFile(rtf);
    RichEditCtrl a, b;
    a.loadFromFile(txt);
    b.loadFromFile(rtf);
    EXPECT_EQ(a.plainText(), QStringLiteral("第一行\n{第二行}\n"));
    EXPECT_EQ(b.plainText(), a.plainText());
    EXPECT_THROW(a.loadFromFile(dir.filePath("missing.rtf")), StreamError);
    EXPECT_THROW(a.saveToFile(dir.filePath("no/such/dir.rtf")), StreamError);
}

// A text GBK cannot hold is written as UTF-8 with a mark, not with '?', and
// reads back as it was; a failed write leaves the old file whole.
TEST_F(Ctrl, TextFilesKeepEveryCharacterAndFailedWritesKeepTheOldFile) {
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    // Emoji and Korean have no GBK mapping, so this line forces the UTF-8 path.
    ctrl.appendLine(QStringLiteral("表情😀 한국어"));
    ctrl.saveToFile(txt);
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // EF BB BF is the UTF-8 byte-order mark, and it must open the file.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('?'));
    RichEditCtrl back;
    back.loadFromFile(txt);
    EXPECT_EQ(back.plainText(), QStringLiteral("表情😀 한국어\n"));

    // 20000 CJK characters take 60000 bytes in UTF-8 (three bytes each), far beyond the 4096-byte
    // limit set below, so this save cannot complete.
    ctrl.appendLine(QString(20000, QChar(0x4E2D)));
    {
        // Held only for this block, around the one save that must fail.
        testsupport::FileSizeLimit full(4096);
        EXPECT_THROW(ctrl.saveToFile(txt), StreamError);
    }
    // The file must still hold exactly the bytes of the earlier good save, and the directory must
    // hold no other file, so no partial or temporary file is left beside it.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

// Positions count characters as shown: each CJK character counts as one, not as two GBK bytes, and
// the paragraph break counts as one. The text 中文abc, a break, then 第二 has eight positions, 0 to 7,
// and (1,3) covers 文ab.
TEST_F(Ctrl, SelectionCountsCharactersAsTheUserSeesThem) {
    load("{\\rtf1\\ansicpg936 \\'d6\\'d0\\'ce\\'c4abc\\par \\'b5\\'da\\'b6\\'fe}");
    ctrl.setSel(1, 3);
    EXPECT_EQ(ctrl.selText(), QStringLiteral("文ab"));
    EXPECT_EQ(ctrl.selStart(), 1);
    EXPECT_EQ(ctrl.selLength(), 3);
    // A length of -1 runs to the end: from position 4, that is c, the break, 第 and 二.
    ctrl.setSel(4, -1);
    EXPECT_EQ(ctrl.selText(), QStringLiteral("c\n第二"));
    // A start past the end is clamped to 8, the end, and the length to 0.
    ctrl.setSel(100, 5);
    EXPECT_EQ(ctrl.selStart(), 8);
    EXPECT_EQ(ctrl.selLength(), 0);
    ctrl.setSel(7, 0);
    EXPECT_EQ(ctrl.caretLine(), 1);
    EXPECT_EQ(ctrl.caretColumn(), 1);
    ctrl.setSel(0, 2);
    // Two characters replace the two selected ones, so the total stays 8, as selectAllText then
    // reports.
    ctrl.replaceSel(QStringLiteral("汉字"));
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("汉字abc\n第二"));
    ctrl.selectAllText();
    EXPECT_EQ(ctrl.selLength(), 8);
    ctrl.deleteSelection();
    EXPECT_EQ(ctrl.plainText(), QString());
}

// A 4×4 red picture is pasted between "a" and "b" and takes one position. The range (1,1) is the
// picture alone, while (0,2) also holds "a" and (0,1) holds only "a", so neither is a single
// object.
TEST_F(Ctrl, SingleObjectSelection) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    // setMimeData hands the QMimeData to the clipboard, which owns it from then on, so it is not
    // deleted here.
    auto* mime = new QMimeData;
    mime->setImageData(img);
    QApplication::clipboard()->setMimeData(mime);
    ctrl.appendLine(QStringLiteral("ab"));
    ctrl.setSel(1, 0);
    ctrl.paste();
    ctrl.setSel(1, 1);
    EXPECT_TRUE(ctrl.isSingleObjectSelected());
    ctrl.setSel(0, 2);
    EXPECT_FALSE(ctrl.isSingleObjectSelected());
    ctrl.setSel(0, 1);
    EXPECT_FALSE(ctrl.isSingleObjectSelected());
    // the pasted picture is written as PNG and read back as a picture
    RichEditCtrl other;
    other.loadFromBytes(ctrl.saveToBytes());
    other.setSel(1, 1);
    EXPECT_TRUE(other.isSingleObjectSelected());
}

// The font table entry carries charset 134, and \fs24 is in half-points, so the size reads as 12.
// No colour was set, which reads as an invalid QColor, the automatic colour. setSelAttributes
// applies only fields whose mask bit is set: script is changed in the struct but left out of the
// mask, so it stays None.
TEST_F(Ctrl, CharacterAttributesOfSelectionWordAndDefaults) {
    load("{\\rtf1{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0\\fs24 hello world}");
    ctrl.setSel(0, 5);
    CharAttributes a = ctrl.selAttributes();
    EXPECT_EQ(a.face, QStringLiteral("宋体"));
    EXPECT_EQ(a.size, 12);
    EXPECT_FALSE(a.color.isValid());
    EXPECT_EQ(a.charset, 134);
    a.style = StyleBold | StyleUnderline;
    a.color = QColor(255, 0, 0);
    a.size = 20;
    a.script = Script::Superscript;
    ctrl.setSelAttributes(a, RichEditCtrl::MaskBold | RichEditCtrl::MaskUnderline |
                                 RichEditCtrl::MaskColor | RichEditCtrl::MaskSize);
    CharAttributes b = ctrl.selAttributes();
    EXPECT_EQ(b.style, StyleBold | StyleUnderline);
    EXPECT_EQ(b.color, QColor(255, 0, 0));
    EXPECT_EQ(b.size, 20);
    EXPECT_EQ(b.script, Script::None) << "script was not in the mask";
    ctrl.setSel(7, 0);  // caret inside "world": bold applies to the whole word
    CharAttributes w;
    w.style = StyleItalic;
    // With an empty selection, word attributes cover the whole word around the caret. Positions 6
    // to 10 ("world") become italic only, while the space at 5 keeps style 0.
    ctrl.setWordAttributes(w, RichEditCtrl::MaskItalic);
    ctrl.setSel(6, 5);
    EXPECT_EQ(ctrl.selAttributes().style, StyleItalic);
    ctrl.setSel(5, 1);
    EXPECT_EQ(ctrl.selAttributes().style, 0);
    // automatic colour again
    ctrl.setSel(0, 5);
    // An invalid colour under MaskColor is applied, not skipped: it sets the automatic colour
    // back.
    a.color = QColor();
    ctrl.setSelAttributes(a, RichEditCtrl::MaskColor);
    EXPECT_FALSE(ctrl.selAttributes().color.isValid());
    // hidden, disabled and protected round trip through RTF
    a.hidden = true;
    a.disabled = true;
    a.isProtected = true;
    ctrl.setSelAttributes(
        a, RichEditCtrl::MaskHidden | RichEditCtrl::MaskDisabled | RichEditCtrl::MaskProtected);
    RichEditCtrl other;
    // A fresh control loads the saved RTF, so the three flags and the earlier style bits must
    // survive both writing and reading.
    other.loadFromBytes(ctrl.saveToBytes());
    other.setSel(0, 5);
    const CharAttributes o = other.selAttributes();
    EXPECT_TRUE(o.hidden);
    EXPECT_TRUE(o.disabled);
    EXPECT_TRUE(o.isProtected);
    EXPECT_EQ(o.style, StyleBold | StyleUnderline);
    // defaults: from the font, and used by appended plain text
    CharAttributes d = RichEditCtrl::attributesFromFont(QFont(QStringLiteral("Arial"), 15));
    EXPECT_EQ(d.face, QStringLiteral("Arial"));
    EXPECT_EQ(d.size, 15);
    // After clearAll the appended "x" is the only text, and it must carry the defaults just set.
    ctrl.clearAll();
    ctrl.setDefaultAttributes(d, RichEditCtrl::MaskAll);
    ctrl.appendLine(QStringLiteral("x"));
    ctrl.setSel(0, 1);
    EXPECT_EQ(ctrl.selAttributes().face, QStringLiteral("Arial"));
    EXPECT_EQ(ctrl.selAttributes().size, 15);
}

// All paragraph fields except bullets are set and read back unchanged. Turning bullets on raises
// the offset to at least 10, so 4 becomes 10, while an explicit 15 is kept. The start indent never
// moves. Turning bullets off sets the offset to 0 and removes the block's QTextList.
TEST_F(Ctrl, ParagraphAttributesAndTheBulletOffsetRule) {
    ctrl.appendLine(QStringLiteral("one"));
    ctrl.setSel(0, 0);
    ParaAttributes p;
    p.alignment = 2;
    p.startIndent = 10;
    p.offset = 4;
    p.rightIndent = 6;
    p.spaceBefore = 3;
    p.spaceAfter = 5;
    p.lineSpacing = 12;
    p.lineSpacingRule = 3;
    // PMaskAll with the bullet bit cleared, so this first call leaves bullets off.
    ctrl.setParaAttributes(p, RichEditCtrl::PMaskAll & ~RichEditCtrl::PMaskBullets);
    ParaAttributes q = ctrl.paraAttributes();
    EXPECT_EQ(q.alignment, 2);
    EXPECT_EQ(q.startIndent, 10);
    EXPECT_EQ(q.offset, 4);
    EXPECT_EQ(q.rightIndent, 6);
    EXPECT_EQ(q.spaceBefore, 3);
    EXPECT_EQ(q.spaceAfter, 5);
    EXPECT_EQ(q.lineSpacing, 12);
    EXPECT_EQ(q.lineSpacingRule, 3);
    EXPECT_FALSE(q.bullets);
    // bullets on: the offset rises to 10 points; the start indent stays
    p.bullets = true;
    ctrl.setParaAttributes(p, RichEditCtrl::PMaskBullets);
    q = ctrl.paraAttributes();
    EXPECT_TRUE(q.bullets);
    EXPECT_EQ(q.offset, 10);
    EXPECT_EQ(q.startIndent, 10);
    // a larger offset stays
    p.offset = 15;
    // Offset and bullets are in the same mask. With bullets on, an offset of 15 is above the
    // minimum of 10, so it stays as given.
    ctrl.setParaAttributes(p, RichEditCtrl::PMaskOffset | RichEditCtrl::PMaskBullets);
    EXPECT_EQ(ctrl.paraAttributes().offset, 15);
    // the bullet and its offset survive RTF
    RichEditCtrl other;
    other.loadFromBytes(ctrl.saveToBytes());
    EXPECT_TRUE(other.paraAttributes().bullets);
    EXPECT_EQ(other.paraAttributes().offset, 15);
    EXPECT_EQ(other.paraAttributes().startIndent, 10);
    // off: offset 0
    p.bullets = false;
    ctrl.setParaAttributes(p, RichEditCtrl::PMaskBullets);
    q = ctrl.paraAttributes();
    EXPECT_FALSE(q.bullets);
    EXPECT_EQ(q.offset, 0);
    // begin() is the first block, the paragraph "one"; no list may remain attached to it.
    EXPECT_EQ(ctrl.document()->begin().textList(), nullptr);
    // single spacing
    p.lineSpacingRule = 0;
    // Only the line-spacing bit is in the mask, so the other fields of p leave the paragraph as it
    // is.
    ctrl.setParaAttributes(p, RichEditCtrl::PMaskLineSpacing);
    EXPECT_EQ(ctrl.paraAttributes().lineSpacingRule, 0);
}

// One findText call: the text, a start position, a length (-1 runs to the end), the options, and
// the expected match position, or -1 for none.
struct FindCase {
    const char* name;
    QString text;
    int start, length;
    FindOptions opt;
    int expected;
};

TEST_F(Ctrl, FindWithEachOption) {
    ctrl.appendLine(QStringLiteral("Cat concat cat 猫和猫"));
    // The options are in the order whole word, match case, backward. In the text, "Cat" is at 0,
    // "concat" at 4 to 9 with "cat" at 7, "cat" at 11 and 猫 at 15 and 17. Start 1 with length 9
    // covers 1 to 9, so "cat" at 7 fits; length 8 ends at 8 and it does not fit. Searching
    // backward in (0,11) covers 0 to 10, so it finds 7. A whole-word search there rejects 7, which
    // lies inside "concat", and takes "Cat" at 0.
    const std::vector<FindCase> cases = {
        {"first, any case", "cat", 0, -1, {}, 0},
        {"match case", "cat", 0, -1, {false, true, false}, 7},
        {"whole word", "cat", 1, -1, {true, false, false}, 11},
        {"whole word, match case", "Cat", 1, -1, {true, true, false}, -1},
        {"from a start", "cat", 8, -1, {}, 11},
        {"inside the length only", "cat", 1, 9, {}, 7},
        {"not fitting the length", "cat", 1, 8, {}, -1},
        {"backward takes the last", "cat", 0, -1, {false, false, true}, 11},
        {"backward in a range", "cat", 0, 11, {false, false, true}, 7},
        {"backward whole word", "cat", 0, 11, {true, false, true}, 0},
        {"chinese", "猫", 16, -1, {}, 17},
        {"missing", "dog", 0, -1, {}, -1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(ctrl.findText(c.text, c.start, c.length, c.opt), c.expected) << c.name;
}

// Each edit records its kind. "abc" typed as three events is one Typing step; Backspace leaves
// "ab"; cutting "a" leaves "b"; pasting at 1 gives "ba". Undo and redo move these kinds between
// the undo side and the redo side. The typing after them empties the redo side, so redoKind falls
// back to Unknown.
TEST_F(Ctrl, UndoKindsOfEachEdit) {
    ctrl.show();
    // A fresh control has no undo step, which is reported as Unknown.
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Unknown);
    type(QStringLiteral("abc"));
    EXPECT_TRUE(ctrl.canUndoNow());
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Typing);
    key(Qt::Key_Backspace);
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Delete);
    ctrl.setSel(0, 1);
    ctrl.cut();
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Cut);
    ctrl.setSel(1, 0);
    ctrl.paste();
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Paste);
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("ba"));
    ctrl.undo();
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("b"));
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Cut);
    EXPECT_EQ(ctrl.redoKind(), UndoKind::Paste);
    EXPECT_TRUE(ctrl.canRedoNow());
    ctrl.undo();
    EXPECT_EQ(ctrl.redoKind(), UndoKind::Cut);
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Delete);
    ctrl.redo();
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Cut);
    // a new edit drops the redo steps
    ctrl.setSel(0, 0);
    type(QStringLiteral("x"));
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Typing);
    EXPECT_FALSE(ctrl.canRedoNow());
    EXPECT_EQ(ctrl.redoKind(), UndoKind::Unknown);
    ctrl.setSel(0, 1);
    ctrl.deleteSelection();
    EXPECT_EQ(ctrl.undoKind(), UndoKind::Delete);
    EXPECT_TRUE(ctrl.modified());
}

// Each path that would change "PROT" is refused: typing inside it, Delete on a selection inside
// it, cut, deleteSelection, and Backspace just after it. Each raises protectedChange once, five in
// all, and the text stays unchanged. After "z" is typed, 'P' sits at position 3, and a second slot
// that sets the flag lets deleting it go through.
TEST_F(Ctrl, ProtectedTextIsRefusedUnlessAllowed) {
    load("{\\rtf1 ab{\\protect PROT}cd}");
    ctrl.show();
    int asked = 0;
    // The slot receives the range and a pointer to the allow flag. This one leaves the flag
    // untouched, so the edit is refused.
    QObject::connect(&ctrl, &RichEditCtrl::protectedChange, [&asked](int, int, bool*) { ++asked; });
    ctrl.setSel(3, 0);  // inside the protected word
    type(QStringLiteral("x"));
    ctrl.setSel(3, 2);
    key(Qt::Key_Delete);
    ctrl.cut();
    ctrl.deleteSelection();
    ctrl.setSel(6, 0);  // just after it: backspace would delete a protected character
    key(Qt::Key_Backspace);
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("abPROTcd"));
    EXPECT_EQ(asked, 5);
    // unprotected text stays editable
    ctrl.setSel(0, 0);
    type(QStringLiteral("z"));
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("zabPROTcd"));
    // the owner may allow the change
    QObject::connect(&ctrl, &RichEditCtrl::protectedChange,
                     [](int, int, bool* allow) { *allow = true; });
    ctrl.setSel(3, 1);
    key(Qt::Key_Delete);
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("zabROTcd"));
}

// The one rule for protected text that every edit asks, the editor's
// commands as well as the keys: which ranges touch "PROT" in "abPROTcd" and
// in a paragraph that ends with it.
TEST_F(Ctrl, MayEditRefusesOnlyWhatTouchesProtectedText) {
    struct Case {
        const char* rtf;
        int start, end;
        bool allowed;
    } const cases[] = {
        {"{\\rtf1 ab{\\protect PROT}cd}", 1, 1, true},         // insertion in plain text
        {"{\\rtf1 ab{\\protect PROT}cd}", 2, 2, true},         // just before it
        {"{\\rtf1 ab{\\protect PROT}cd}", 3, 3, false},        // inside it
        {"{\\rtf1 ab{\\protect PROT}cd}", 6, 6, true},         // just after it, text follows
        {"{\\rtf1 ab{\\protect PROT}cd}", 0, 2, true},         // a range beside it
        {"{\\rtf1 ab{\\protect PROT}cd}", 1, 3, false},        // a range that reaches into it
        {"{\\rtf1 ab{\\protect PROT}cd}", 5, 8, false},        // and one that starts inside
        {"{\\rtf1 ab{\\protect PROT}\\par cd}", 6, 6, false},  // at the end of its paragraph
        {"{\\rtf1 ab{\\protect PROT}cd}", -5, 1, true},        // out of range: bounded
        {"{\\rtf1 ab{\\protect PROT}cd}", 7, 99, true},
    };
    // Each case gets its own connection and drops it at the end, so asked counts only this case's
    // call to mayEdit. In "abPROTcd", P is at 2 and T at 5. An insertion at 6 is allowed when "cd"
    // follows in the same paragraph, and refused when "PROT" ends the paragraph. Ranges beyond the
    // text are bounded first, so (-5,1) and (7,99) touch nothing protected.
    for (const Case& c : cases) {
        load(c.rtf);
        int asked = 0;
        const auto connection = QObject::connect(&ctrl, &RichEditCtrl::protectedChange,
                                                 [&asked](int, int, bool*) { ++asked; });
        EXPECT_EQ(ctrl.mayEdit(c.start, c.end), c.allowed)
            << c.rtf << " " << c.start << "-" << c.end;
        EXPECT_EQ(asked, c.allowed ? 0 : 1) << "the owner is asked only about protected text";
        {
            // While this scope lives, every range is allowed and the owner is not asked.
            const RichEditCtrl::ProtectedEditScope allow(&ctrl);
            EXPECT_TRUE(ctrl.mayEdit(c.start, c.end)) << "the flag allows every edit";
        }
        QObject::disconnect(connection);
    }
}

// The flag set here stays on, so deleting the protected "P" goes through without any slot
// connected.
TEST_F(Ctrl, ProtectedTextChangesWithTheFlag) {
    load("{\\rtf1 {\\protect P}x}");
    ctrl.setAllowProtectedEdits(true);
    ctrl.setSel(0, 1);
    ctrl.deleteSelection();
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("x"));
}

// Scopes nest: each keeps the setting it found and puts it back when it ends, and a second
// argument of false refuses edits inside it. "P" is deleted under the outer scope. Once that scope
// ends, the flag is false again, so the later delete of "Q" is refused and "Qx" remains.
TEST_F(Ctrl, ProtectedEditScopeRestoresTheSettingBeforeIt) {
    load("{\\rtf1 {\\protect PQ}x}");
    {
        const RichEditCtrl::ProtectedEditScope allow(&ctrl);
        ctrl.setSel(0, 1);
        ctrl.deleteSelection();
        {
            const RichEditCtrl::ProtectedEditScope refuse(&ctrl, false);
            EXPECT_FALSE(ctrl.allowProtectedEdits());
        }
        EXPECT_TRUE(ctrl.allowProtectedEdits());
    }
    EXPECT_FALSE(ctrl.allowProtectedEdits());
    ctrl.setSel(0, 1);
    ctrl.deleteSelection();  // refused again: nobody allows it
    EXPECT_EQ(ctrl.plainText(), QStringLiteral("Qx"));
}

// An article of a usual length is laid out whole as it is loaded, so the
// view shows it with its final scroll bar at once instead of growing it in
// steps over the next turns of the event loop. A very long one is still laid
// out from the top, a part at a time, so that loading it stays quick.
TEST_F(Ctrl, UsualArticlesAreLaidOutWholeWhenLoaded) {
    ctrl.show();
    const struct {
        const char* name;
        int lines;
        bool rtf;
        bool whole;
    } cases[] = {
        {"rtf of 30 KB", 90, true, true},
        {"text of 30 KB", 90, false, true},
        {"rtf of 1 MB", 3000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray body;
        // Each line is 40 two-byte GBK pairs, varied by line and column so that lines differ. The
        // RTF form escapes every byte as \'hh and bolds every fifth line. An escaped line is 320
        // characters plus "\par" and CRLF, 326 in all, so 90 lines are about 29 KB and 3000 lines
        // about 978 KB.
        for (int line = 0; line < c.lines; ++line) {
            QByteArray gbk;
            for (int i = 0; i < 40; ++i) {
                gbk += char(0xB0 + (line + i) % 40);
                gbk += char(0xA1 + (line * 7 + i) % 94);
            }
            if (c.rtf) {
                QByteArray escaped;
                for (unsigned char b : gbk) escaped += "\\'" + QByteArray::number(b, 16);
                body += (line % 5 == 0 ? "\\b " + escaped + "\\b0" : escaped) + "\\par\r\n";
            } else {
                body += gbk + "\r\n";
            }
        }
        if (c.rtf) body = "{\\rtf1\\ansi\\ansicpg936\\deff0 " + body + "}";
        load("{\\rtf1 an article before this one}");
        ctrl.loadFromBytes(body, !c.rtf);
        // The block before the last one is the final line of content, since the last block is the
        // empty one after the trailing break. Having lines means it was laid out; for the long
        // article it must not be laid out yet.
        const QTextBlock last = ctrl.document()->lastBlock().previous();
        ASSERT_TRUE(last.isValid() && last.layout());
        EXPECT_EQ(last.layout()->lineCount() > 0, c.whole);
        if (!c.whole) continue;
        // The scroll bar as the first paint after the load draws it.
        const int shown = ctrl.verticalScrollBar()->maximum();
        EXPECT_GT(shown, 0);
        QElapsedTimer later;
        later.start();
        while (later.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(ctrl.verticalScrollBar()->maximum(), shown);
    }
}

// Zoom changes only how the control paints: the saved RTF, the document's HTML and the modified
// flag must stay the same. setZoom(200,100) gives a factor of 200/100 = 2.0, and (0,0) returns it
// to 1.0.
TEST_F(Ctrl, ZoomLeavesTheDocumentUnchanged) {
    load("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 text {\\b bold}\\par more}");
    ctrl.show();
    const QByteArray before = ctrl.saveToBytes();
    const QString html = ctrl.document()->toHtml();
    ctrl.setZoom(200, 100);
    EXPECT_DOUBLE_EQ(ctrl.zoomFactor(), 2.0);
    QApplication::processEvents();
    ctrl.grab();  // paints at the zoom
    EXPECT_EQ(ctrl.saveToBytes(), before);
    EXPECT_EQ(ctrl.document()->toHtml(), html);
    EXPECT_FALSE(ctrl.modified());
    ctrl.setZoom(0, 0);
    EXPECT_DOUBLE_EQ(ctrl.zoomFactor(), 1.0);
    ctrl.setZoom(50, 100);
    ctrl.grab();
    EXPECT_EQ(ctrl.saveToBytes(), before);
}

// Pictures of the control at 100 % and 150 % for a look (kept when YUNJAN_SCREENSHOT_DIR is set).
TEST_F(Ctrl, Screenshots) {
    // The RTF exercises many features: a CJK font, bold, italic, underline, a colour table entry,
    // hidden and disabled text, superscript, a bare address, a bulleted paragraph with a hanging
    // indent, and a centred PNG picture. png.toHex() gives the hex digits that \pngblip expects.
    const QString dir = testsupport::screenshotDir();
    QImage img(40, 24, QImage::Format_RGB32);
    img.fill(QColor(30, 144, 255));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    load(
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
        "{\\f1\\fcharset2 Symbol;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs24 "
        "\\'d6\\'d0\\'ce\\'c4 {\\b \\'b4\\'d6\\'cc\\'e5} {\\i italic} {\\ul u} "
        "{\\cf1 red} {\\v HIDDEN} {\\disabled grey} x{\\super 2} see www.example.com\\par"
        "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0}\\fi-200\\li400 "
        "\\'cf\\'ee\\'c4\\'bf\\par\\pard\\qc{\\pict\\pngblip " +
        png.toHex() + "}\\par}");
    ctrl.show();
    QApplication::processEvents();
    ctrl.grab().save(dir + QStringLiteral("/richedit-100.png"));
    ctrl.setZoom(150, 100);
    ctrl.grab().save(dir + QStringLiteral("/richedit-150.png"));
}

TEST_F(Ctrl, DetectedUrlsAndLinksAreClickable) {
    load(
        "{\\rtf1 see https://example.com/a, www.test.cn and "
        "{\\field{\\*\\fldinst HYPERLINK \"http://x.org\"}{\\fldrslt here}}, not "
        "file:///tmp/pwn.sh nor smb://server/share.}");
    QApplication::processEvents();
    const QString text = ctrl.plainText();
    EXPECT_EQ(ctrl.urlAt(int(text.indexOf("example"))), QStringLiteral("https://example.com/a"));
    // A bare "www." address is a web address, never a name to run.
    EXPECT_EQ(ctrl.urlAt(int(text.indexOf("test"))), QStringLiteral("http://www.test.cn"));
    EXPECT_EQ(ctrl.urlAt(int(text.indexOf("pwn"))), QString()) << "a file is no detected link";
    EXPECT_EQ(ctrl.urlAt(int(text.indexOf("server"))), QString());
    EXPECT_EQ(ctrl.urlAt(int(text.indexOf("here"))), QStringLiteral("http://x.org"));
    EXPECT_EQ(ctrl.urlAt(0), QString());
    ctrl.setAutoUrlDetect(false);
    EXPECT_EQ(ctrl.urlAt(int(text.indexOf("example"))), QString());
    EXPECT_EQ(ctrl.saveToBytes().count("HYPERLINK"), 1) << "detection does not change the text";
}

// copy puts three forms on the clipboard: text/rtf, HTML and plain text. Pasting into an empty
// control keeps the bold of the first character, which only the RTF form carries. A read-only
// control reports that it cannot paste.
TEST_F(Ctrl, ClipboardCarriesRtfHtmlAndText) {
    load("{\\rtf1\\ansicpg936 {\\b \\'d6\\'d0}\\'ce\\'c4}");
    ctrl.setSel(0, 2);
    ctrl.copy();
    const QMimeData* m = QApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(looksLikeRtf(m->data(QStringLiteral("text/rtf"))));
    EXPECT_TRUE(m->hasHtml());
    EXPECT_EQ(m->text(), QStringLiteral("中文"));
    RichEditCtrl other;
    EXPECT_TRUE(other.canPasteNow());
    other.paste();
    EXPECT_EQ(other.plainText(), QStringLiteral("中文"));
    other.setSel(0, 1);
    EXPECT_EQ(other.selAttributes().style, StyleBold) << "pasted from text/rtf";
    other.setReadOnly(true);
    EXPECT_FALSE(other.canPasteNow());
}

TEST_F(Ctrl, PrintsInsideThePageRectangle) {
    for (int i = 0; i < 200; ++i) ctrl.appendLine(QStringLiteral("第%1行 line").arg(i));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    const QSize page = printer.pageRect(QPrinter::DevicePixel).size().toSize();
    // The margin is 20 mm in device pixels, resolution / 25.4 × 20; at 1200 dpi that is about 945,
    // and the print rectangle is the page inset by that on each side.
    const int m = qRound(printer.resolution() / 25.4 * 20);
    const QByteArray before = ctrl.saveToBytes();
    ctrl.printDocument(&printer, QStringLiteral("文档打印"),
                       QRect(QPoint(m, m), QPoint(page.width() - m, page.height() - m)));
    QFile pdf(dir.filePath(QStringLiteral("out.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Page objects are counted as "/Type /Page" followed by a newline, a CR or a space, so "/Type
    // /Pages" is not counted.
    EXPECT_GE(
        bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
        2)
        << "200 lines need more than one page";
    EXPECT_EQ(printer.docName(), QStringLiteral("文档打印"));
    EXPECT_EQ(ctrl.saveToBytes(), before) << "printing leaves the document alone";
}

TEST_F(Ctrl, MarginsBackgroundAndVersion) {
    ctrl.show();
    // With no argument, SetMargin puts the text 20 pixels inside the frame on the left and on top,
    // as formatRect then reports.
    ctrl.SetMargin();
    const QRect r = ctrl.formatRect();
    EXPECT_EQ(r.left(), ctrl.frameWidth() + 20);
    EXPECT_EQ(r.top(), ctrl.frameWidth() + 20);
    ctrl.setPaneBackground(QColor(1, 2, 3));
    // setPaneBackground sets the palette's Base role, the colour behind the text.
    EXPECT_EQ(ctrl.palette().color(QPalette::Base), QColor(1, 2, 3));
    EXPECT_EQ(RichEditCtrl::kVersion, 2);
}

// An article opened in the editor, edited and saved keeps its notes and
// what the editor does not show; a document pasted whole (as an imported
// one is) brings its notes along.
TEST_F(Ctrl, EditingAndPastingKeepNotesHeadersBookmarksAndObjects) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936{\\header\\pard Head\\par}\\pard Body{\\*\\bkmkstart bm}"
        "{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Note text}} and"
        "{\\object\\objemb{\\*\\objdata 0a0b}{\\result Shown}}\\par}";
    // saved must read as the given plain text and hold each kept group exactly once: the header,
    // the bookmark start, the footnote and the embedded object with its data. In the plain text,
    // the footnote shows as "1" after "Body" and as its note text after a blank line, and the
    // object shows as its result "Shown".
    auto check = [](const QByteArray& saved, const QString& text) {
        SCOPED_TRACE(saved.toStdString());
        EXPECT_EQ(rtfToPlainText(saved), text);
        EXPECT_EQ(saved.count("{\\header\\pard Head\\par}"), 1);
        EXPECT_EQ(saved.count("{\\*\\bkmkstart bm}"), 1);
        EXPECT_EQ(saved.count("\\chftn{\\footnote\\pard\\plain "), 1);
        EXPECT_EQ(saved.count("{\\object\\objemb{\\*\\objdata 0a0b}{\\result "), 1);
    };
    load(rtf);
    // The typed character goes before "Body", so the groups must survive an edit in the body text.
    type(QStringLiteral("新"));
    check(ctrl.saveToBytes(false), QStringLiteral("新Body1 andShown\n\n1 Note text"));

    RichEditCtrl other;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/rtf"), rtf);
    QApplication::clipboard()->setMimeData(mime);
    other.paste();
    // With false the control saves RTF, which is what check and the counts below parse.
    const QByteArray pasted = other.saveToBytes(false);
    EXPECT_EQ(rtfToPlainText(pasted), QStringLiteral("Body1 andShown\n\n1 Note text"));
    EXPECT_EQ(pasted.count("\\chftn{\\footnote\\pard\\plain "), 1) << pasted.toStdString();
    EXPECT_EQ(pasted.count("{\\header\\pard Head\\par}"), 1) << pasted.toStdString();
}

}  // namespace
