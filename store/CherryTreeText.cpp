// CherryTree rich text to articles: a node's formatted runs and anchored
// pieces woven into RTF, or its plain text.

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "store/Categories.h"
#include "store/CherryTreeRead.h"
#include "store/Fields.h"

namespace store::cherry {

namespace {

// Only '#' followed by hex digits that parse as a number is accepted. Twelve digits keep the first
// two of each four-digit part: "#FFFF00000000" becomes "#ff0000". Any other length gives an empty
// string, meaning no colour.
QString normalColor(const QString& c) {
    // "#rrggbb" or GTK's "#rrrrggggbbbb".
    if (!c.startsWith(QLatin1Char('#'))) return {};
    const QString hex = c.mid(1);
    bool ok = false;
    hex.toULongLong(&ok, 16);
    if (!ok) return {};
    if (hex.size() == 6) return QLatin1Char('#') + hex.toLower();
    if (hex.size() == 12)
        return QLatin1Char('#') + (hex.mid(0, 2) + hex.mid(4, 2) + hex.mid(8, 2)).toLower();
    return {};
}

// Maps a rich_text element's attributes to a Format. A heading scale sets both a size and bold;
// "small" sets only a size. Example: scale "h2" gives halfPoints 36 and bold. Missing or unknown
// justification gives 'l'.
Format formatOf(const QXmlStreamAttributes& a) {
    Format f;
    f.bold = a.value(QLatin1String("weight")) == QLatin1String("heavy");
    f.italic = a.value(QLatin1String("style")) == QLatin1String("italic");
    f.underline = !a.value(QLatin1String("underline")).isEmpty();
    f.strike = a.value(QLatin1String("strikethrough")) == QLatin1String("true");
    f.mono = a.value(QLatin1String("family")) == QLatin1String("monospace");
    f.fg = normalColor(a.value(QLatin1String("foreground")).toString());
    f.bg = normalColor(a.value(QLatin1String("background")).toString());
    const auto scale = a.value(QLatin1String("scale"));
    static const std::pair<const char*, int> sizes[] = {
        {"h1", 40}, {"h2", 36}, {"h3", 32}, {"h4", 28}, {"h5", 26}, {"h6", 24}, {"small", 20}};
    for (const auto& [name, hp] : sizes)
        if (scale == QLatin1String(name)) {
            f.halfPoints = hp;
            if (name[0] == 'h') f.bold = true;
        }
    f.sup = scale == QLatin1String("sup");
    f.sub = scale == QLatin1String("sub");
    const auto just = a.value(QLatin1String("justification"));
    f.align = just == QLatin1String("center")  ? 'c'
              : just == QLatin1String("right") ? 'r'
              : just == QLatin1String("fill")  ? 'j'
                                               : 'l';
    // "webs URL" is a web link; file, folder and node links keep their text only.
    const QString link = a.value(QLatin1String("link")).toString();
    // "webs " is cut off and the rest trimmed; only an http or https address, in any letter case,
    // becomes a link.
    if (link.startsWith(QLatin1String("webs "))) {
        const QString url = link.mid(5).trimmed();
        if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            f.web = url;
    }
    return f;
}

// Puts the anchored pieces into the runs at their character positions (each
// takes one position, as in CherryTree); pieces past the end go last.
QList<Run> weave(const QList<Run>& runs, std::vector<Anchored> pieces) {
    // pos counts characters, a surrogate pair once. Before each character, every piece whose
    // offset is at or below pos is written as a monospace run and moves pos on by one. Example:
    // run "abc" with a piece "X\n" at offset 1 gives "a", "X\n", "bc". stable_sort keeps pieces
    // with equal offsets in the order they were read.
    if (pieces.empty()) return runs;
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Anchored& x, const Anchored& y) { return x.offset < y.offset; });
    Format mono;
    mono.mono = true;
    QList<Run> out;
    size_t next = 0;
    qint64 pos = 0;
    auto flush = [&] {
        while (next < pieces.size() && pieces[next].offset <= pos) {
            if (!pieces[next].text.isEmpty()) out.append(Run{pieces[next].text, mono});
            ++next;
            ++pos;
        }
    };
    for (const Run& r : runs) {
        Run cur{QString(), r.format};
        for (qsizetype i = 0; i < r.text.size(); ++i) {
            if (next < pieces.size() && pieces[next].offset <= pos) {
                if (!cur.text.isEmpty()) out.append(cur);
                cur.text.clear();
                flush();
            }
            cur.text += r.text.at(i);
            // pos moves only on a character that is not a high surrogate, so a pair advances it
            // once.
            if (!r.text.at(i).isHighSurrogate()) ++pos;
        }
        if (!cur.text.isEmpty()) out.append(cur);
    }
    for (; next < pieces.size(); ++next)
        if (!pieces[next].text.isEmpty()) out.append(Run{pieces[next].text, mono});
    return out;
}

// write builds the body before the header, because piece fills colors_ while the body is written
// and the colour table needs them all. finish uses a new writer for each article.
class RtfWriter {
  public:
    QByteArray write(const QList<Run>& runs) {
        QByteArray body;
        // Each '\n' in a run ends a paragraph with \par. The first non-empty piece on a line opens
        // it with \pard and that run's alignment. Example: run "a\nb" centred gives "\pard\qc
        // {a}\par\n\pard\qc {b}".
        bool lineStart = true;
        for (const Run& r : runs) {
            const QStringList lines = r.text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    body += "\\par\n";
                    lineStart = true;
                }
                // An empty line adds no \pard, so blank lines are bare \par words.
                if (lines[i].isEmpty()) continue;
                if (lineStart) {
                    body += "\\pard";
                    if (r.format.align != 'l') body += QByteArray("\\q") + r.format.align;
                    body += ' ';
                    lineStart = false;
                }
                body += piece(lines[i], r.format);
            }
        }
        // Font 0 is the body font, with charset 134 under code page 936; font 1 is Courier New,
        // used for monospace.
        QByteArray head =
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
            "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fmodern\\fcharset0 Courier New;}}";
        if (!colors_.isEmpty()) {
            // The table starts with an empty entry, so the colours are numbered from 1, matching
            // colorIndex.
            head += "{\\colortbl ;";
            for (const QString& c : colors_)
                head += "\\red" + QByteArray::number(c.mid(1, 2).toInt(nullptr, 16)) + "\\green" +
                        QByteArray::number(c.mid(3, 2).toInt(nullptr, 16)) + "\\blue" +
                        QByteArray::number(c.mid(5, 2).toInt(nullptr, 16)) + ";";
            head += "}";
        }
        head += "\n\\viewkind4\\uc1\\pard\\f0\\fs24 ";
        return head + body + "\\par\n}";
    }

  private:
    // Gives a 1-based index into the colour table, adding a colour on its first use, so foreground
    // and background share an entry for the same colour.
    int colorIndex(const QString& c) {
        qsizetype i = colors_.indexOf(c);
        if (i < 0) {
            colors_.append(c);
            i = colors_.size() - 1;
        }
        return int(i) + 1;
    }

    static QByteArray escaped(const QString& text) {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const ushort u = text.at(i).unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u < 0x20 || u == 0x7F) {
                continue;
            } else if (u < 0x80) {
                out += char(u);
            } else {
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
        return out;
    }

    // Each piece is its own brace group, so its formatting ends with the group and never spills
    // into the next piece.
    QByteArray piece(const QString& text, const Format& f) {
        QByteArray g = "{";
        if (f.bold) g += "\\b";
        if (f.italic) g += "\\i";
        if (f.underline) g += "\\ul";
        if (f.strike) g += "\\strike";
        if (f.mono) g += "\\f1";
        if (f.sup) g += "\\super";
        if (f.sub) g += "\\sub";
        if (f.halfPoints) g += "\\fs" + QByteArray::number(f.halfPoints);
        if (!f.fg.isEmpty()) g += "\\cf" + QByteArray::number(colorIndex(f.fg));
        if (!f.bg.isEmpty()) g += "\\highlight" + QByteArray::number(colorIndex(f.bg));
        // A blank ends a control word; after a bare brace it would be text.
        if (g.size() > 1) g += ' ';
        if (!f.web.isEmpty()) {
            QString url = f.web;
            // Quotes are removed because the address sits in a quoted field instruction; the
            // piece's text becomes the field result.
            url.remove(QLatin1Char('"'));
            g += "{\\field{\\*\\fldinst HYPERLINK \"" + escaped(url) + "\"}{\\fldrslt " +
                 escaped(text) + "}}";
        } else {
            g += escaped(text);
        }
        return g + "}";
    }

    QStringList colors_;
};

}  // namespace

// Line breaks become spaces and the name is trimmed before the cut at kMaxNameChars UTF-16 units.
QString cutName(QString name) {
    name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    name = name.trimmed();
    if (name.size() > kMaxNameChars) name.truncate(kMaxNameChars);
    return name;
}

QString categoryOf(const QStringList& path) {
    if (path.isEmpty()) return QStringLiteral("未分类");
    QString c = path.join(QLatin1Char('/'));
    // A long path keeps its end: a joined path of 300 characters becomes "…" plus its last 254,
    // exactly kMaxNameChars in all.
    if (c.size() > kMaxNameChars) c = QStringLiteral("…") + c.right(kMaxNameChars - 1);
    return c;
}

CherryNode finish(const QString& name, const QStringList& path, NodeText& t) {
    CherryNode n;
    n.title = cutName(name);
    // A name that is empty after cutting gets the title "无标题".
    if (n.title.isEmpty()) n.title = QStringLiteral("无标题");
    n.category = categoryOf(path);
    n.rich = t.rich;
    if (t.rich) {
        // The pieces are moved out of t, so t holds none afterwards.
        n.rtf = RtfWriter().write(weave(t.runs, std::move(t.pieces)));
    } else {
        for (const Run& r : t.runs) n.text += r.text;
        // In a plain body the anchored pieces go after all the text, not at their offsets.
        for (const Anchored& a : t.pieces) n.text += a.text;
    }
    return n;
}

// A table element as text: cells separated by tabs, rows by line breaks.
// The reader stands on the table's start; afterwards on its end.
QString tableText(QXmlStreamReader& xml) {
    QStringList rows;
    QStringList cells;
    // depth counts open elements, starting with the table itself. readElementText reads a cell
    // whole and leaves the reader on the cell's end tag, so cells do not change depth.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("cell")) {
                cells << xml.readElementText(QXmlStreamReader::SkipChildElements);
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == QLatin1String("row")) {
                rows << cells.join(QLatin1Char('\t'));
                cells.clear();
            }
        }
    }
    // CherryTree keeps a table's header row last.
    if (rows.size() > 1) rows.prepend(rows.takeLast());
    // The result always ends in a line break; a table with no rows gives "\n".
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Reads the rich_text, codebox and table elements of one node's content up
// to the end of the element the reader stands in (or the first child node
// when stopAtNode); an XML error is left on the reader.
void readContent(QXmlStreamReader& xml, NodeText& t, bool stopAtNode, bool* atNode) {
    if (atNode) *atNode = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            xml.raiseError(QStringLiteral("文档类型定义"));
            return;
        }
        // The first end tag seen is that of the enclosing element, because every child element is
        // read whole by readElementText, tableText or skipCurrentElement.
        if (xml.isEndElement()) return;
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (stopAtNode && name == QLatin1String("node")) {
            if (atNode) *atNode = true;
            return;
        }
        const QXmlStreamAttributes attrs = xml.attributes();
        // A missing or unreadable char_offset reads as 0.
        const qint64 offset = attrs.value(QLatin1String("char_offset")).toLongLong();
        if (name == QLatin1String("rich_text")) {
            const Format f = formatOf(attrs);
            // Child elements are skipped, and add cuts the text once the node reaches
            // kCherryMaxNodeChars.
            t.add(xml.readElementText(QXmlStreamReader::SkipChildElements), f);
        } else if (name == QLatin1String("codebox")) {
            QString code = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (!code.endsWith(QLatin1Char('\n'))) code += QLatin1Char('\n');
            t.anchor(offset, code);
        } else if (name == QLatin1String("table")) {
            t.anchor(offset, tableText(xml));
        } else {
            // Pictures and whatever else: a position in the text, no content.
            t.anchor(offset, QString());
            // The piece is anchored first; the element and its children are then passed over.
            xml.skipCurrentElement();
        }
    }
}

}  // namespace store::cherry
