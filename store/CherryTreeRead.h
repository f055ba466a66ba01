#pragma once
// What the CherryTree reader's files share: a node's text as it is read
// (runs of formatted text and the pieces anchored at offsets in it), and the
// steps from a node's XML content to an article (CherryTreeText.cpp); the
// .ctb reader (CherryTreeDb.cpp).

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <vector>

#include "store/CherryTree.h"

namespace store::cherry {

constexpr int kMaxNameChars = 255;

struct Format {
    bool bold = false, italic = false, underline = false, strike = false;
    bool mono = false, sup = false, sub = false;
    int halfPoints = 0;  // 0: the body's size
    QString fg, bg;      // "#rrggbb" or empty
    char align = 'l';    // l, c, r, j
    QString web;         // an http(s) link
};

struct Run {
    QString text;
    Format format;
};

// Something anchored in the text at a character position: a code box or a
// table as text, a picture as nothing.
struct Anchored {
    qint64 offset = 0;
    QString text;
};

struct NodeText {
    bool rich = false;
    QList<Run> runs;
    std::vector<Anchored> pieces;
    qsizetype chars = 0;
    bool cut = false;

    void add(const QString& text, const Format& f) {
        if (chars >= kCherryMaxNodeChars) {
            cut = cut || !text.isEmpty();
            return;
        }
        QString t = text;
        if (chars + t.size() > kCherryMaxNodeChars) {
            t.truncate(kCherryMaxNodeChars - chars);
            cut = true;
        }
        chars += t.size();
        runs.append(Run{t, f});
    }
    void anchor(qint64 offset, const QString& text) {
        if (chars + text.size() > kCherryMaxNodeChars) {
            cut = true;
            return;
        }
        chars += text.size();
        pieces.push_back(Anchored{offset, text});
    }
};

// A node name as a title: one line, at most kMaxNameChars characters.
QString cutName(QString name);
// The category of a node under path: its parents' names joined by "/".
QString categoryOf(const QStringList& path);
// The article of a node read so far.
CherryNode finish(const QString& name, const QStringList& path, NodeText& t);
// A table element as text: cells separated by tabs, rows by line breaks.
// The reader stands on the table's start; afterwards on its end.
QString tableText(QXmlStreamReader& xml);
// Reads the rich_text, codebox and table elements of one node's content up
// to the end of the element the reader stands in (or the first child node
// when stopAtNode); an XML error is left on the reader.
void readContent(QXmlStreamReader& xml, NodeText& t, bool stopAtNode, bool* atNode);
// A .ctb library (SQLite, no key), opened read-only on its own.
base::Result<CherryTreeFile> readSqlite(const QString& path);

}  // namespace store::cherry
