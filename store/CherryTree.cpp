#include "store/CherryTree.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "store/Categories.h"
#include "store/Fields.h"

namespace store {

namespace {

constexpr int kMaxNameChars = 255;

// ---- rich text --------------------------------------------------------------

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
            if (!r.text.at(i).isHighSurrogate()) ++pos;
        }
        if (!cur.text.isEmpty()) out.append(cur);
    }
    for (; next < pieces.size(); ++next)
        if (!pieces[next].text.isEmpty()) out.append(Run{pieces[next].text, mono});
    return out;
}

class RtfWriter {
  public:
    QByteArray write(const QList<Run>& runs) {
        QByteArray body;
        bool lineStart = true;
        for (const Run& r : runs) {
            const QStringList lines = r.text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    body += "\\par\n";
                    lineStart = true;
                }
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
        QByteArray head =
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
            "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fmodern\\fcharset0 Courier New;}}";
        if (!colors_.isEmpty()) {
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

// ---- a node being read ------------------------------------------------------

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

QString cutName(QString name) {
    name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    name = name.trimmed();
    if (name.size() > kMaxNameChars) name.truncate(kMaxNameChars);
    return name;
}

QString categoryOf(const QStringList& path) {
    if (path.isEmpty()) return QStringLiteral("未分类");
    QString c = path.join(QLatin1Char('/'));
    if (c.size() > kMaxNameChars) c = QStringLiteral("…") + c.right(kMaxNameChars - 1);
    return c;
}

CherryNode finish(const QString& name, const QStringList& path, NodeText& t) {
    CherryNode n;
    n.title = cutName(name);
    if (n.title.isEmpty()) n.title = QStringLiteral("无标题");
    n.category = categoryOf(path);
    n.rich = t.rich;
    if (t.rich) {
        n.rtf = RtfWriter().write(weave(t.runs, std::move(t.pieces)));
    } else {
        for (const Run& r : t.runs) n.text += r.text;
        for (const Anchored& a : t.pieces) n.text += a.text;
    }
    return n;
}

// A table element as text: cells separated by tabs, rows by line breaks.
// The reader stands on the table's start; afterwards on its end.
QString tableText(QXmlStreamReader& xml) {
    QStringList rows;
    QStringList cells;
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
        if (xml.isEndElement()) return;
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (stopAtNode && name == QLatin1String("node")) {
            if (atNode) *atNode = true;
            return;
        }
        const QXmlStreamAttributes attrs = xml.attributes();
        const qint64 offset = attrs.value(QLatin1String("char_offset")).toLongLong();
        if (name == QLatin1String("rich_text")) {
            const Format f = formatOf(attrs);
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
            xml.skipCurrentElement();
        }
    }
}

// ---- .ctd -------------------------------------------------------------------

base::Result<CherryTreeFile> readXml(QFile& f) {
    CherryTreeFile out;
    QXmlStreamReader xml(&f);
    struct Frame {
        QString name;
        qsizetype index;  // its place in out.nodes
        NodeText text;
    };
    std::vector<Frame> stack;
    QStringList path;
    bool rootSeen = false;
    bool pendingNode = false;  // readContent stopped on a child node's start
    while (!xml.atEnd() && !xml.hasError()) {
        if (!pendingNode) xml.readNext();
        pendingNode = false;
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            xml.raiseError(QStringLiteral("文档类型定义"));
            break;
        }
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (!rootSeen) {
                if (name != QLatin1String("cherrytree"))
                    return base::failure(QStringLiteral("文件不是 CherryTree 文库。"));
                rootSeen = true;
                continue;
            }
            if (name != QLatin1String("node")) {
                xml.skipCurrentElement();
                continue;
            }
            if (int(stack.size()) >= kCherryMaxDepth)
                return base::failure(
                    QStringLiteral("文件中的节点层次超过 %1 层，没有导入。").arg(kCherryMaxDepth));
            Frame fr;
            const QXmlStreamAttributes a = xml.attributes();
            fr.name = a.value(QLatin1String("name")).toString();
            const auto lang = a.value(QLatin1String("prog_lang"));
            fr.text.rich = lang.isEmpty() || lang == QLatin1String("custom-colors");
            fr.index = out.nodes.size();
            out.nodes.append(CherryNode{});
            bool atNode = false;
            readContent(xml, fr.text, true, &atNode);
            if (xml.hasError()) break;
            path.append(cutName(fr.name));
            stack.push_back(std::move(fr));
            if (atNode) {
                pendingNode = true;
                continue;
            }
            // readContent stopped on this node's end.
        } else if (!xml.isEndElement() || xml.name() != QLatin1String("node")) {
            continue;
        }
        if (stack.empty()) continue;
        // The node on top ends here: also after its children.
        if (xml.isEndElement() && xml.name() == QLatin1String("node")) {
            Frame fr = std::move(stack.back());
            stack.pop_back();
            path.removeLast();
            if (fr.text.cut) ++out.cut;
            out.nodes[fr.index] = finish(fr.name, path, fr.text);
        }
    }
    if (xml.hasError() || !rootSeen || !stack.empty())
        return base::failure(QStringLiteral("文件不是完整的 CherryTree 文库（第 %1 行：%2）。")
                                 .arg(xml.lineNumber())
                                 .arg(xml.errorString().isEmpty() ? QStringLiteral("文件不完整")
                                                                  : xml.errorString()));
    return out;
}

// ---- .ctb -------------------------------------------------------------------

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

QString columnText(sqlite3_stmt* s, int i) {
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s, i));
    return p ? QString::fromUtf16(p, sqlite3_column_bytes16(s, i) / 2) : QString();
}

bool hasTable(sqlite3* db, const char* name) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "select 1 from sqlite_master where type='table' and name=?", -1,
                           &raw, nullptr) != SQLITE_OK)
        return false;
    Stmt s(raw);
    sqlite3_bind_text(raw, 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(raw) == SQLITE_ROW;
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = QByteArray("pragma table_info(") + table + ")";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK) return false;
    Stmt s(raw);
    while (sqlite3_step(raw) == SQLITE_ROW)
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)), column) == 0)
            return true;
    return false;
}

class CtbError {
  public:
    QString message;
};

template <typename Row>
void eachRow(sqlite3* db, const char* sql, Row row) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw CtbError{QString::fromUtf8(sqlite3_errmsg(db))};
    Stmt s(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) row(raw);
    if (rc != SQLITE_DONE) throw CtbError{QString::fromUtf8(sqlite3_errmsg(db))};
}

base::Result<CherryTreeFile> readSqlite(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return base::failure(QStringLiteral("无法打开文件 %1。").arg(path));
    // The file's schema is not trusted: no triggers, views or unsafe functions.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);

    CherryTreeFile out;
    try {
        if (!hasTable(raw, "node") || !hasTable(raw, "children"))
            return base::failure(QStringLiteral("文件不是 CherryTree 文库（没有节点表）。"));
        struct Info {
            QString name, txt, syntax;
            qint64 master = 0;
        };
        QHash<qint64, Info> info;
        eachRow(raw, "select node_id, name, txt, syntax from node", [&](sqlite3_stmt* s) {
            info.insert(sqlite3_column_int64(s, 0),
                        Info{columnText(s, 1), columnText(s, 2), columnText(s, 3), 0});
        });
        std::map<qint64, std::vector<std::pair<qint64, qint64>>> kids;  // father -> (sequence, id)
        const bool masters = hasColumn(raw, "children", "master_id");
        eachRow(raw,
                masters ? "select node_id, father_id, sequence, master_id from children"
                        : "select node_id, father_id, sequence, 0 from children",
                [&](sqlite3_stmt* s) {
                    const qint64 id = sqlite3_column_int64(s, 0);
                    kids[sqlite3_column_int64(s, 1)].emplace_back(sqlite3_column_int64(s, 2), id);
                    auto it = info.find(id);
                    if (it != info.end()) it->master = sqlite3_column_int64(s, 3);
                });
        QHash<qint64, std::vector<Anchored>> anchored;
        auto addAnchored = [&](qint64 node, qint64 offset, QString text) {
            anchored[node].push_back(Anchored{offset, std::move(text)});
        };
        if (hasTable(raw, "codebox"))
            eachRow(raw, "select node_id, offset, txt from codebox", [&](sqlite3_stmt* s) {
                QString code = columnText(s, 2);
                if (!code.endsWith(QLatin1Char('\n'))) code += QLatin1Char('\n');
                addAnchored(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), code);
            });
        if (hasTable(raw, "grid"))
            eachRow(raw, "select node_id, offset, txt from grid", [&](sqlite3_stmt* s) {
                QXmlStreamReader xml(columnText(s, 2));
                QString text;
                while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("table"))
                    text = tableText(xml);
                addAnchored(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), text);
            });
        if (hasTable(raw, "image"))
            eachRow(raw, "select node_id, offset from image", [&](sqlite3_stmt* s) {
                addAnchored(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), QString());
            });

        auto makeNode = [&](qint64 id, const QStringList& path) {
            Info in = info.value(id);
            if (in.master > 0 && info.contains(in.master)) {
                const Info& m = info[in.master];
                in.txt = m.txt;
                in.syntax = m.syntax;
            }
            NodeText t;
            t.rich = in.syntax.isEmpty() || in.syntax == QLatin1String("custom-colors");
            if (t.rich) {
                QXmlStreamReader xml(in.txt);
                while (!xml.atEnd() && !xml.isStartElement()) {
                    xml.readNext();
                    if (xml.tokenType() == QXmlStreamReader::DTD) break;
                }
                if (xml.isStartElement()) readContent(xml, t, false, nullptr);
                // A text that is not the expected XML is kept as it is.
                if (xml.hasError() || xml.tokenType() == QXmlStreamReader::DTD) {
                    t.runs.clear();
                    t.chars = 0;
                    t.add(in.txt, Format{});
                }
            } else {
                t.add(in.txt, Format{});
            }
            for (const Anchored& a : anchored.value(in.master > 0 ? in.master : id))
                t.anchor(a.offset, a.text);
            if (t.cut) ++out.cut;
            out.nodes.append(finish(in.name, path, t));
        };

        // The tree from its top (father 0) in sibling order, without recursion;
        // a node is taken once, so cycles end.
        QSet<qint64> seen;
        struct Level {
            std::vector<std::pair<qint64, qint64>> ids;
            size_t next = 0;
        };
        std::vector<Level> levels;
        QStringList path;
        auto childrenOf = [&](qint64 father) {
            Level l;
            auto it = kids.find(father);
            if (it != kids.end()) {
                l.ids = it->second;
                std::stable_sort(l.ids.begin(), l.ids.end());
            }
            return l;
        };
        levels.push_back(childrenOf(0));
        seen.insert(0);
        while (!levels.empty()) {
            Level& l = levels.back();
            if (l.next >= l.ids.size()) {
                levels.pop_back();
                if (!path.isEmpty()) path.removeLast();
                continue;
            }
            const qint64 id = l.ids[l.next++].second;
            if (seen.contains(id) || !info.contains(id)) continue;
            seen.insert(id);
            makeNode(id, path);
            if (int(levels.size()) >= kCherryMaxDepth)
                return base::failure(
                    QStringLiteral("文件中的节点层次超过 %1 层，没有导入。").arg(kCherryMaxDepth));
            path.append(cutName(info.value(id).name));
            levels.push_back(childrenOf(id));
        }
        // Nodes the tree does not reach (no parent entry, or a loop) are kept at the top.
        std::vector<qint64> rest;
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            if (!seen.contains(it.key())) rest.push_back(it.key());
        std::sort(rest.begin(), rest.end());
        for (const qint64 id : rest) makeNode(id, {});
    } catch (const CtbError& e) {
        return base::failure(QStringLiteral("无法读取 CherryTree 文库：%1").arg(e.message));
    }
    return out;
}

}  // namespace

base::Result<CherryTreeFile> readCherryTree(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return base::failure(QStringLiteral("无法打开文件 %1。").arg(path));
    if (f.size() > kCherryMaxFileBytes)
        return base::failure(QStringLiteral("文件 %1 太大，没有导入。").arg(path));
    const QByteArray head = f.peek(16);
    if (head.startsWith("SQLite format 3")) {
        f.close();
        return readSqlite(path);
    }
    return readXml(f);
}

base::Result<CherryImportResult> importCherryTree(ArticleStore& s, const QString& path,
                                                  const QString& table,
                                                  const CherryProgress& progress) {
    if (workbookPosition(table) < 0) return base::failure(QStringLiteral("没有这个工作簿。"));
    auto file = readCherryTree(path);
    if (!file) return base::failure(file.error());
    CherryImportResult r;
    r.cut = file.value().cut;
    const QList<CherryNode>& nodes = file.value().nodes;
    Connection& c = s.connection();
    try {
        Transaction tx(c);
        RecordSet dst(c);
        dst.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
        dst.open();
        int done = 0;
        for (const CherryNode& n : nodes) {
            dst.append();
            dst.setValue(kFieldGroup, storedCategory(n.category));
            dst.setValue(kFieldTheme, n.title);
            dst.setValue(kFieldIsFormat, n.rich);
            if (n.rich)
                dst.writeBlob(kFieldContent, n.rtf);
            else
                dst.setValue(kFieldContent, n.text);
            dst.setValue(kFieldSeqNo, kSeqNoLast);
            dst.post();
            ++done;
            if (progress && !progress(done, int(nodes.size()))) {
                r.cancelled = true;
                return r;  // the transaction rolls back
            }
        }
        dst.close();
        s.RenumberSeqNo(table, true);
        tx.commit();
        r.imported = done;
    } catch (const StoreError& e) {
        return base::failure(QStringLiteral("导入没有完成，文库保持不变：%1").arg(e.message()));
    }
    return r;
}

}  // namespace store
