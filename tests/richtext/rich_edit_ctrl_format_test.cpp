// Character commands on a selection of mixed text: each changes the one
// attribute it names, run by run, and leaves pictures, links and the rest of
// every run alone.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>
#include <functional>
#include <map>

#include "RtfTestUtil.h"
#include "richtext/RichEditCtrl.h"
#include "richtext/RichEditCtrlImpl.h"
#include "richtext/RtfFormat.h"

using namespace richtext;

namespace {

// A heading in Arial, a paragraph of runs that each have something of their
// own (colour, italic, underline, strike, super- and subscript, background,
// a link, another face), an empty paragraph, a picture between words, a
// table with formatted cells and a last line.
QByteArray mixedDocument() {
    const QByteArray png = rtftest::pngOf(4, 4, QColor(200, 30, 30)).toHex();
    // The font table has f0 as a charset-134 face whose name is given as escaped bytes, f1 as
    // Arial and f2 as Courier New. Colour 1 is red, 2 is blue and 3 is yellow, and \cb3 gives EEE
    // its yellow background. The paragraphs are the heading, the runs, an empty \par, the picture
    // between words, a two-cell table row and "tail".
    return QByteArray(
               "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
               "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fmodern\\fcharset0 "
               "Courier New;}}"
               "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
               "\\red255\\green255\\blue0;}\n"
               "\\pard\\f1\\fs32\\b Heading\\b0\\par\n"
               "\\pard\\f0\\fs20 AAA \\cf1\\i BBB\\cf0\\i0  \\ul CCC\\ulnone  \\strike "
               "DDD\\strike0  x\\super 2\\nosupersub  y\\sub i\\nosupersub  \\cb3 EEE\\cb0  "
               "{\\field{\\*\\fldinst HYPERLINK \"http://example.com/\"}{\\fldrslt link}} "
               "{\\f2\\fs28 mono}\\par\n"
               "\\par\n"
               "before {\\pict\\pngblip\\picw4\\pich4\\picwgoal60\\pichgoal60 ") +
           png +
           QByteArray(
               "} after\\par\n"
               "\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\b c1\\b0\\cell\\pard\\intbl\\i\\cf2 "
               "c2\\i0\\cf0\\cell\\row\n"
               "\\pard tail\\par}");
}

struct CharInfo {
    QChar ch;
    CharAttributes a;
    // Kept as a string so that a failing comparison prints every field at once.
    std::string attrs;  // describe(a)
    bool image = false;
    QByteArray picture;
    QString href;
};

// Writes every attribute into one line. Invalid colours print as "auto", so an unset colour and a
// set one never look alike.
std::string describe(const CharAttributes& a) {
    return QStringLiteral(
               "face=%1 size=%2 color=%3 back=%4 style=%5 script=%6 prot=%7 hid=%8 "
               "dis=%9 cs=%10 pitch=%11")
        .arg(a.face)
        .arg(a.size)
        .arg(a.color.isValid() ? a.color.name() : QStringLiteral("auto"))
        .arg(a.background.isValid() ? a.background.name() : QStringLiteral("auto"))
        .arg(a.style)
        .arg(int(a.script))
        .arg(a.isProtected)
        .arg(a.hidden)
        .arg(a.disabled)
        .arg(a.charset)
        .arg(a.pitch)
        .toStdString();
}

// Every character of the document, table cells included, by position.
std::map<int, CharInfo> snapshot(const QTextDocument* doc) {
    // QTextDocument::begin walks the blocks inside table cells too. Positions index toRawText,
    // which keeps the picture's object replacement character. Block separators belong to no
    // fragment, so they never appear in the map.
    std::map<int, CharInfo> out;
    const QString raw = doc->toRawText();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            for (int p = f.position(); p < f.position() + f.length(); ++p) {
                CharInfo c;
                c.ch = raw.at(p);
                // Attributes are resolved against the document's default font, so a run without an
                // explicit face or size still gets them.
                c.a = attributesOf(fmt, doc->defaultFont());
                c.attrs = describe(c.a);
                c.image = fmt.isImageFormat();
                c.picture = fmt.property(PropPicBytes).toByteArray();
                c.href = fmt.anchorHref();
                out[p] = c;
            }
        }
    }
    return out;
}

QList<QByteArray> pictures(const QTextDocument* doc) {
    QList<QByteArray> out;
    for (const auto& [pos, c] : snapshot(doc))
        if (c.image) out << c.picture;
    return out;
}

struct Command {
    const char* name;
    int mask;
    // mask tells the control which attribute to take from the given value; the rest of the value
    // is ignored.
    std::function<void(CharAttributes&)> set;  // the value the command gives
};

// Bold appears both on and off, and script both superscript and none, so clearing is tested as
// well as setting.
const Command kCommands[] = {
    {"bold on", RichEditCtrl::MaskBold, [](CharAttributes& a) { a.style |= StyleBold; }},
    {"bold off", RichEditCtrl::MaskBold, [](CharAttributes& a) { a.style &= ~StyleBold; }},
    {"italic", RichEditCtrl::MaskItalic, [](CharAttributes& a) { a.style |= StyleItalic; }},
    {"underline", RichEditCtrl::MaskUnderline,
     [](CharAttributes& a) { a.style |= StyleUnderline; }},
    {"strike", RichEditCtrl::MaskStrike, [](CharAttributes& a) { a.style |= StyleStrikeOut; }},
    {"colour", RichEditCtrl::MaskColor, [](CharAttributes& a) { a.color = QColor(0, 128, 0); }},
    {"background", RichEditCtrl::MaskBackground,
     [](CharAttributes& a) { a.background = QColor(255, 255, 0); }},
    {"face", RichEditCtrl::MaskFace,
     [](CharAttributes& a) { a.face = QStringLiteral("DejaVu Sans Mono"); }},
    {"size", RichEditCtrl::MaskSize, [](CharAttributes& a) { a.size = 12; }},
    {"superscript", RichEditCtrl::MaskScript,
     [](CharAttributes& a) { a.script = Script::Superscript; }},
    {"no script", RichEditCtrl::MaskScript, [](CharAttributes& a) { a.script = Script::None; }},
};

// What a command gives a character that had `before`.
CharAttributes expectedAfter(CharAttributes before, const Command& cmd) {
    CharAttributes v = before;
    cmd.set(v);
    return v;
}

struct Selection {
    const char* name;
    // anchor and position of the selection in the loaded document
    std::function<std::pair<int, int>(const QTextDocument*)> range;
};

int posOf(const QTextDocument* doc, const QString& text) {
    return rtftest::find(doc, text);
}
int picturePos(const QTextDocument* doc) {
    return int(doc->toRawText().indexOf(QChar::ObjectReplacementCharacter));
}
int endPos(const QTextDocument* doc) {
    // The last position, the document's final paragraph separator, cannot be selected, so the end
    // is one before it.
    return doc->characterCount() - 1;
}

const Selection kSelections[] = {
    {"BBB left to right",
     [](const QTextDocument* d) {
         return std::pair{posOf(d, QStringLiteral("BBB")), posOf(d, QStringLiteral("BBB")) + 3};
     }},
    {"BBB right to left",
     [](const QTextDocument* d) {
         return std::pair{posOf(d, QStringLiteral("BBB")) + 3, posOf(d, QStringLiteral("BBB"))};
     }},
    {"everything",
     [](const QTextDocument* d) {
         return std::pair{0, endPos(d)};
     }},
    {"everything backwards",
     [](const QTextDocument* d) {
         return std::pair{endPos(d), 0};
     }},
    {"heading into the table",
     [](const QTextDocument* d) {
         // Starts inside the heading, after "He", and ends inside the first cell.
         return std::pair{posOf(d, QStringLiteral("ading")), posOf(d, QStringLiteral("c1")) + 1};
     }},
    {"from the table to the end",
     [](const QTextDocument* d) {
         return std::pair{posOf(d, QStringLiteral("c2")) + 1, endPos(d)};
     }},
    {"across two cells",
     [](const QTextDocument* d) {
         // This selection crosses a cell boundary of one table, which the cursor reports as a
         // block of cells rather than a stretch of text.
         return std::pair{posOf(d, QStringLiteral("c1")) + 1, posOf(d, QStringLiteral("c2")) + 1};
     }},
    {"starting at the picture",
     [](const QTextDocument* d) {
         return std::pair{picturePos(d), posOf(d, QStringLiteral("tail"))};
     }},
    {"ending after the picture",
     [](const QTextDocument* d) {
         return std::pair{posOf(d, QStringLiteral("link")), picturePos(d) + 1};
     }},
    {"the picture alone",
     [](const QTextDocument* d) {
         return std::pair{picturePos(d), picturePos(d) + 1};
     }},
    {"nothing, the caret inside BBB",
     [](const QTextDocument* d) {
         // A collapsed selection takes the setWordAttributes path, which must change exactly BBB.
         return std::pair{posOf(d, QStringLiteral("BBB")) + 1, posOf(d, QStringLiteral("BBB")) + 1};
     }},
};

// The positions a selection covers: a block of table cells covers each
// cell, anything else one stretch.
std::function<bool(int)> covers(const QTextCursor& c) {
    // For a block of cells, a position counts when its cell lies within the selected rows and
    // columns. Otherwise the selection is the half-open range [start, end), the same for either
    // direction.
    if (c.hasComplexSelection()) {
        int row0 = 0, rows = 0, col0 = 0, cols = 0;
        c.selectedTableCells(&row0, &rows, &col0, &cols);
        QTextTable* t = c.currentTable();
        return [=](int p) {
            const QTextTableCell cell = t->cellAt(p);
            return cell.isValid() && cell.row() >= row0 && cell.row() < row0 + rows &&
                   cell.column() >= col0 && cell.column() < col0 + cols;
        };
    }
    const int s = c.selectionStart(), e = c.selectionEnd();
    return [=](int p) { return p >= s && p < e; };
}

TEST(CharacterCommands, ChangeOnlyTheirAttributeRunByRunAndUndoInOneStep) {
    RichEditCtrl ctrl;
    ctrl.resize(500, 400);
    for (const Selection& sel : kSelections) {
        for (const Command& cmd : kCommands) {
            SCOPED_TRACE(std::string(cmd.name) + " on " + sel.name);
            // Reloading before each pair gives every case the same text, positions and an empty
            // undo stack.
            ctrl.loadFromBytes(mixedDocument());
            QTextDocument* doc = ctrl.document();
            const QByteArray rtfBefore = ctrl.saveToBytes();
            const std::map<int, CharInfo> before = snapshot(doc);
            // The empty paragraph between the runs and the picture: its mark
            // sets the height of the empty line.
            QTextBlock empty = doc->findBlock(posOf(doc, QStringLiteral("mono"))).next();
            ASSERT_EQ(empty.length(), 1);
            const CharAttributes emptyBefore = attributesOf(empty.charFormat(), doc->defaultFont());
            const QList<QByteArray> picsBefore = pictures(doc);
            ASSERT_EQ(picsBefore.size(), 1);
            ASSERT_FALSE(doc->isUndoAvailable());

            const auto [anchor, position] = sel.range(doc);
            ASSERT_GE(anchor, 0);
            ASSERT_GE(position, 0);
            QTextCursor c(doc);
            c.setPosition(anchor);
            c.setPosition(position, QTextCursor::KeepAnchor);
            ctrl.setTextCursor(c);
            CharAttributes given;
            cmd.set(given);
            std::function<bool(int)> selected;
            if (anchor != position) {
                selected = covers(ctrl.textCursor());
                ctrl.setSelAttributes(given, cmd.mask);
            } else {
                // Nothing selected: the word at the caret.
                const int word = posOf(doc, QStringLiteral("BBB"));
                selected = [word](int p) { return p >= word && p < word + 3; };
                ctrl.setWordAttributes(given, cmd.mask);
            }

            const std::map<int, CharInfo> after = snapshot(doc);
            // Same size: the command must neither add nor remove characters.
            ASSERT_EQ(after.size(), before.size());
            int changed = 0;
            for (const auto& [pos, was] : before) {
                const CharInfo& now = after.at(pos);
                EXPECT_EQ(now.ch, was.ch) << pos;
                EXPECT_EQ(now.image, was.image) << pos;
                EXPECT_EQ(now.picture, was.picture) << pos;
                EXPECT_EQ(now.href, was.href) << pos;
                if (selected(pos)) {
                    ++changed;
                    EXPECT_EQ(now.attrs, describe(expectedAfter(was.a, cmd)))
                        << pos << " " << QString(was.ch).toStdString();
                } else {
                    EXPECT_EQ(now.attrs, was.attrs) << pos << " " << QString(was.ch).toStdString();
                }
            }
            // At least one character must change, so a selection that covered nothing cannot pass.
            EXPECT_GT(changed, 0);
            const CharAttributes emptyAfter = attributesOf(empty.charFormat(), doc->defaultFont());
            // The empty paragraph's mark changes only when its position lies inside the selection.
            EXPECT_EQ(describe(emptyAfter),
                      describe(selected(empty.position()) ? expectedAfter(emptyBefore, cmd)
                                                          : emptyBefore));
            EXPECT_EQ(pictures(doc), picsBefore);
            // What is saved keeps the picture.
            const auto reloaded = rtftest::read(ctrl.saveToBytes());
            EXPECT_EQ(pictures(reloaded.get()), picsBefore);
            // One command, one undo step: undoing it gives back the document
            // and leaves nothing more to undo.
            ctrl.undo();
            EXPECT_FALSE(doc->isUndoAvailable());
            EXPECT_EQ(ctrl.saveToBytes().toStdString(), rtfBefore.toStdString());
        }
    }
}

}  // namespace
