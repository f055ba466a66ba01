// Footnotes and endnotes are shown and written back as notes; what the
// reader does not show (headers, footers, bookmarks, objects' own data,
// destinations it does not know) survives read → write → read.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include "RtfTestUtil.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "richtext/core/RtfPlainText.h"

using namespace richtext;

namespace {

// What a document keeps beyond its text, in a form two reads of the same
// content give alike (note numbers differ from read to read).
struct Kept {
    QStringList doc;      // the document's kept groups
    QStringList blocks;   // "paragraph#offset:group" of the text's paragraphs
    QStringList notes;    // "foot:text" or "end:text", in the order of the marks
    QStringList marks;    // per mark in the text: the number it shows
    QStringList objects;  // per object shown: "shell|what it shows"
    // The defaulted comparison checks all five lists element by element, so the same entries in
    // another order make two Kept unequal.
    bool operator==(const Kept&) const = default;
};

// Lets gtest print a Kept when EXPECT_EQ fails, one labelled line per list with entries joined by
// " ; ".
std::ostream& operator<<(std::ostream& os, const Kept& k) {
    return os << "doc: " << k.doc.join(" ; ").toStdString()
              << "\nblocks: " << k.blocks.join(" ; ").toStdString()
              << "\nnotes: " << k.notes.join(" ; ").toStdString()
              << "\nmarks: " << k.marks.join(" ; ").toStdString()
              << "\nobjects: " << k.objects.join(" ; ").toStdString();
}

// Walks the blocks once: note paragraphs are gathered into text per note id, every other paragraph
// adds its kept groups, marks and objects, and note texts are listed afterwards in the order their
// marks were met, so the ids themselves never show and two reads compare alike.
Kept keptOf(const QTextDocument* doc) {
    Kept k;
    // Each entry of the document's kept list is itself a list whose first element holds the
    // group's bytes.
    for (const QVariant& v : doc->rootFrame()->frameFormat().property(PropDocKept).toList())
        k.doc << QString::fromLatin1(v.toList().value(0).toByteArray());
    QList<int> order;
    QHash<int, QString> noteText;
    QHash<int, bool> endnote;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // A positive PropNote marks a paragraph of a note's text; zero or no property means a body
        // paragraph.
        const int note = bf.intProperty(PropNote);
        if (note > 0) {
            QString& t = noteText[note];
            // The paragraphs of one note are joined by '\n', so "1\tFoot text" and "Second line"
            // give "1\tFoot text\nSecond line".
            if (!t.isEmpty()) t += '\n';
            t += b.text();
            // Each paragraph of the note sets the flag again, so the last paragraph read decides
            // whether the note counts as an endnote.
            endnote[note] = bf.boolProperty(PropEndnote);
            // Note paragraphs contribute no kept groups, marks or objects.
            continue;
        }
        // Each item holds the group's offset in the paragraph first and its bytes second.
        for (const QVariant& v : bf.property(PropKeptGroups).toList()) {
            const QVariantList item = v.toList();
            k.blocks << QStringLiteral("%1#%2:%3")
                            .arg(b.blockNumber())
                            .arg(qMin(item.value(0).toInt(), b.length() - 1))
                            .arg(QString::fromLatin1(item.value(1).toByteArray()));
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // The mark's visible text, such as "1", goes to marks, and its note id is remembered
            // to order the notes.
            if (f.hasProperty(PropNoteMark)) {
                k.marks << it.fragment().text();
                order << f.intProperty(PropNoteMark);
            }
            // An object with a shell is listed as "shell|picture" when it shows as an image,
            // otherwise as "shell|" followed by the fragment's text.
            if (f.hasProperty(PropObjectShell))
                k.objects << QString::fromLatin1(f.property(PropObjectShell).toByteArray()) + '|' +
                                 (f.isImageFormat() ? QStringLiteral("picture")
                                                    : it.fragment().text());
        }
    }
    // Ids without gathered note text are skipped, and note text whose id no mark carries is never
    // listed, so a note that lost its mark leaves notes empty.
    for (int id : order)
        if (noteText.contains(id))
            k.notes << (endnote.value(id) ? QStringLiteral("end:") : QStringLiteral("foot:")) +
                           noteText.value(id);
    return k;
}

// Hex text of a PNG, spliced as-is after \pict in the objects case.
const char kPng[] =
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8"
    "cfc0000003010100c9fe92ef0000000049454e44ae426082";

struct Case {
    const char* name;
    QByteArray rtf;
    QString text;  // what the viewer shows (notes under the rule at the end)
    // The expected Kept after the first read and after every later read.
    Kept kept;
};

std::vector<Case> cases() {
    // Declares code page 936 and a font with character set 134, so the cases' \'hh pairs decode
    // through that code page.
    const QByteArray head =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}";
    const QByteArray png(kPng);
    std::vector<Case> c;
    // The note's own {\super\chftn} gives the "1" that starts its text, and the blank line in the
    // expected text separates the body from the notes.
    c.push_back({"word-style footnote",
                 head + "\\pard \\'d5\\'fd\\'ce\\'c4{\\super\\chftn{\\footnote\\pard\\plain{\\super"
                        "\\chftn} \\'d7\\'a2\\'ca\\'cd\\'b5\\'c4\\'ce\\'c4\\'d7\\'d6}}\\'bd\\'e1"
                        "\\'ca\\'f8\\par}",
                 QStringLiteral("正文1结束\n\n1 注释的文字"),
                 {{}, {}, {QStringLiteral("foot:1 注释的文字")}, {QStringLiteral("1")}, {}}});
    // \* before \footnote is accepted, \ftnalt makes the second note an endnote, numbering runs
    // across both kinds (marks "1" and "2"), and the \par inside the footnote gives it a second
    // paragraph.
    c.push_back(
        {"starred footnote and endnote, two paragraphs each",
         head + "\\pard One{{\\super \\chftn{\\*\\footnote \\chftn\\pard\\plain \\tab Foot "
                "text\\par Second line}}} two{{\\super \\chftn{\\*\\footnote\\ftnalt \\chftn"
                "\\pard\\plain \\tab End text}}}.\\par}",
         QStringLiteral("One1 two2.\n\n1\tFoot text\nSecond line\n2\tEnd text"),
         {{},
          {},
          {QStringLiteral("foot:1\tFoot text\nSecond line"), QStringLiteral("end:2\tEnd text")},
          {QStringLiteral("1"), QStringLiteral("2")},
          {}}});
    // The mark here is the text "*"; the reader still adds a numbered mark, giving "X*1Y", while
    // the note text has no number since it holds no \chftn.
    c.push_back({"a note whose mark is text of its own gets a number",
                 head + "\\pard X{\\super *}{\\footnote\\pard\\plain Star note}Y\\par}",
                 QStringLiteral("X*1Y\n\nStar note"),
                 {{}, {}, {QStringLiteral("foot:Star note")}, {QStringLiteral("1")}, {}}});
    // Header, footer and the \ftnsep destination are kept verbatim at document level and show no
    // text.
    c.push_back({"headers, footers and the document's unknown destinations",
                 head + "{\\header\\pard\\plain Head\\par}{\\footerl\\pard\\plain Foot\\par}"
                        "{\\*\\ftnsep\\chftnsep}\\pard Body\\par}",
                 QStringLiteral("Body"),
                 {{QStringLiteral("{\\header\\pard\\plain Head\\par}"),
                   QStringLiteral("{\\footerl\\pard\\plain Foot\\par}"),
                   QStringLiteral("{\\*\\ftnsep\\chftnsep}")},
                  {},
                  {},
                  {},
                  {}}});
    // Offsets count characters before the group: in "ABC" the start comes after "A" (1) and the
    // end after "B" (2); in "DE" the unknown group, with its nested braces and hex bytes kept as
    // bytes, sits at 1 and the last bookmark at 2.
    c.push_back(
        {"bookmarks and unknown destinations stay at their place",
         head + "\\pard A{\\*\\bkmkstart bm}B{\\*\\bkmkend bm}C\\par D{\\*\\myown {x} "
                "\\'d6\\'d0}E{\\*\\bkmkstart end}\\par}",
         QStringLiteral("ABC\nDE"),
         {{},
          {QStringLiteral("0#1:{\\*\\bkmkstart bm}"), QStringLiteral("0#2:{\\*\\bkmkend bm}"),
           QStringLiteral("1#1:{\\*\\myown {x} \\'d6\\'d0}"),
           QStringLiteral("1#2:{\\*\\bkmkstart end}")},
          {},
          {},
          {}}});
    c.push_back(
        {"objects show their result and keep their data",
         head +
             "\\pard P{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw300\\objh300"
             "{\\*\\objdata 01050000020000000b000000}{\\result{\\pict\\pngblip\\picw1\\pich1 " +
             png +
             "}}}Q{\\object\\objemb{\\*\\objdata 0a0b}{\\result Shown}}R{\\object\\objemb"
             "{\\*\\objdata 00ff}}S\\par}",
         QStringLiteral("P\uFFFCQShownRS"),
         {{},
          {QStringLiteral("0#9:{\\object\\objemb{\\*\\objdata 00ff}}")},
          {},
          {},
          {QStringLiteral("{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw300\\objh300"
                          "{\\*\\objdata 01050000020000000b000000}|picture"),
           QStringLiteral("{\\object\\objemb{\\*\\objdata 0a0b}|Shown")}}});
    // The expected Kept is empty: this object appears neither among the objects nor among the kept
    // groups, and its text outside \result shows once before the result.
    c.push_back({"an object with text outside its result shows it once",
                 head + "\\pard {\\object\\objemb{\\*\\objdata 0a}Own{\\result R}}\\par}",
                 QStringLiteral("OwnR"),
                 {}});
    return c;
}

// Each case is read, written and read again, both reads are checked against the same text and
// Kept, and the second document must write the same bytes as the first.
TEST(RtfNotes, ReadWriteReadKeepsNotesAndWhatIsNotShown) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto first = rtftest::read(c.rtf);
        EXPECT_EQ(plainTextOf(first.get()), c.text);
        EXPECT_EQ(keptOf(first.get()), c.kept);
        const QByteArray written = writeRtf(first.get());
        const auto second = rtftest::read(written);
        // On failure, the written RTF is printed alongside.
        EXPECT_EQ(plainTextOf(second.get()), c.text) << written.toStdString();
        EXPECT_EQ(keptOf(second.get()), c.kept) << written.toStdString();
        // and again: nothing grows or moves from one write to the next
        EXPECT_EQ(writeRtf(second.get()), written);
    }
}

// A footnote and an endnote must be written as groups right after their marks, in mark order.
TEST(RtfNotes, NotesAreWrittenAsNotesAtTheirMarks) {
    const auto doc = rtftest::read(
        "{\\rtf1\\ansi A{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Fn}}B"
        "{\\super\\chftn{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} En}}C\\par}");
    const QByteArray rtf = writeRtf(doc.get());
    const qsizetype foot = rtf.indexOf("\\chftn{\\footnote\\pard\\plain ");
    // The endnote's pattern carries \ftnalt after \footnote, so the footnote's search string
    // cannot match it.
    const qsizetype end = rtf.indexOf("\\chftn{\\footnote\\ftnalt\\pard\\plain ");
    ASSERT_GE(foot, 0) << rtf.toStdString();
    ASSERT_GT(end, foot) << rtf.toStdString();
    // each note's text inside its own group, between the text around its mark
    EXPECT_LT(rtf.indexOf("A"), foot);
    // Each note's text must fall after its own mark and before the body text that follows the
    // mark.
    EXPECT_GT(rtf.indexOf("Fn"), foot);
    EXPECT_LT(rtf.indexOf("Fn"), rtf.indexOf("B"));
    EXPECT_GT(rtf.indexOf("En"), end);
    EXPECT_LT(rtf.indexOf("En"), rtf.indexOf("C"));
    // the rule above the notes is no paragraph of the article's
    EXPECT_EQ(rtftest::read(rtf)->blockCount(), doc->blockCount());
}

// A note whose mark was deleted, or a mark whose note was, loses no text;
// a paragraph split in two writes its kept groups once.
TEST(RtfNotes, EditedNotesAndSplitParagraphsLoseAndRepeatNothing) {
    // A bookmark sits after "A" and a note mark after "ABC"; each block below reads this anew and
    // edits it differently.
    const QByteArray rtf =
        "{\\rtf1\\ansi A{\\*\\bkmkstart bm}BC{\\super\\chftn{\\footnote"
        "\\pard\\plain Gone mark}}D\\par}";
    {
        const auto doc = rtftest::read(rtf);
        QTextCursor c(doc.get());
        c.setPosition(3);  // the mark "1" after "ABC"
        // Removes the mark only; the note's text must still come back, as plain text, since no
        // mark lists it as a note.
        c.deleteChar();
        const auto back = rtftest::read(writeRtf(doc.get()));
        EXPECT_TRUE(plainTextOf(back.get()).contains(QStringLiteral("Gone mark")));
        EXPECT_TRUE(keptOf(back.get()).notes.isEmpty());
    }
    {
        const auto doc = rtftest::read(rtf);
        QTextCursor c(doc.get());
        // Selects from the start of the last block to the end, the note's paragraph in this
        // document.
        c.setPosition(doc->lastBlock().position());
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();  // the note's text
        const auto back = rtftest::read(writeRtf(doc.get()));
        // The mark keeps its number even though its note text is gone.
        EXPECT_TRUE(plainTextOf(back.get()).startsWith(QStringLiteral("ABC1D")));
    }
    {
        const auto doc = rtftest::read(rtf);
        QTextCursor c(doc.get());
        // Splitting between "B" and "C" leaves both new paragraphs with the block format that
        // holds the bookmark.
        c.setPosition(2);
        c.insertBlock();  // "AB" | "C1D": both paragraphs carry the bookmark
        const QByteArray out = writeRtf(doc.get());
        EXPECT_EQ(out.count("\\bkmkstart bm"), 1) << out.toStdString();
    }
}

// A document read into one that held another keeps nothing of the first.
TEST(RtfNotes, ReadingAgainForgetsWhatTheLastDocumentKept) {
    QTextDocument doc;
    // Fills the document with a header, a bookmark and a note, so that the second read has
    // something to forget.
    readRtf(
        "{\\rtf1\\ansi{\\header\\pard Head\\par}{\\*\\bkmkstart a}A{\\super\\chftn"
        "{\\footnote\\pard\\plain Note}}\\par}",
        &doc);
    readRtf("{\\rtf1\\ansi B\\par}", &doc);
    // A default Kept has all five lists empty.
    EXPECT_EQ(keptOf(&doc), Kept());
    EXPECT_EQ(plainTextOf(&doc), QStringLiteral("B"));
    const QByteArray rtf = writeRtf(&doc);
    // The writer must not bring back the first document's header or bookmark.
    EXPECT_FALSE(rtf.contains("header")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("bkmkstart")) << rtf.toStdString();
}

TEST(RtfNotes, TheIndexedTextHoldsTheNotesAtTheEnd) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936 \\'d5\\'fd\\'ce\\'c4{\\super\\chftn{\\*\\footnote\\chftn\\pard"
        "\\plain \\'d7\\'a2\\'ca\\'cd}}\\'bd\\'e1\\'ca\\'f8{\\header Head}\\par}";
    // rtfPlainText works on the bytes and never builds a document.
    const QString text = rtfPlainText(rtf);
    // Neither the mark nor the note's \chftn gives a number here, the header's text is dropped,
    // and the note follows the body after one line break.
    EXPECT_EQ(text, QStringLiteral("正文结束\n注释"));
}

}  // namespace
