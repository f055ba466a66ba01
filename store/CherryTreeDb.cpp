// CherryTree libraries in SQLite form (.ctb), read without a key, read-only
// and on a connection of their own.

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
#include "store/CherryTreeRead.h"
#include "store/Fields.h"

namespace store::cherry {

namespace {

// Db owns the connection, so sqlite3_close_v2 runs on every return path, including the one after a
// failed open, which still leaves a handle to close.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// Stmt finalizes a prepared statement when its scope ends, also when eachRow throws.
struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// sqlite3_column_text16 is called before sqlite3_column_bytes16, so the byte count is that of the
// UTF-16 text; halving it gives code units. A null column gives a null QString.
QString columnText(sqlite3_stmt* s, int i) {
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s, i));
    return p ? QString::fromUtf16(p, sqlite3_column_bytes16(s, i) / 2) : QString();
}

// The name is bound as a parameter. A failed prepare counts as no table; otherwise only a row
// found gives true.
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

// Thrown by eachRow and caught once in readSqlite, where it becomes a failure result.
class CtbError {
  public:
    QString message;
};

// Calls row once for each result row. A failed prepare, or a step that ends with anything but
// SQLITE_DONE, throws CtbError with SQLite's message, so a damaged file stops the whole read.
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

}  // namespace

// Works in three steps. All node rows and parent links are read into memory. Code boxes, tables
// and pictures are collected per node as anchored pieces. The tree is then walked from father 0,
// depth first and without recursion, and each node reached is appended, followed by the unreached
// nodes in id order.
base::Result<CherryTreeFile> readSqlite(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    // db already owns the handle, so it is closed on this return too.
    if (rc != SQLITE_OK) return base::failure(QStringLiteral("无法打开文件 %1。").arg(path));
    // The file's schema is not trusted: no triggers, views or unsafe functions.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // All four settings come before the first query, so they are in force for every read below.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);

    CherryTreeFile out;
    try {
        // A missing table is a plain failure here, not a CtbError.
        if (!hasTable(raw, "node") || !hasTable(raw, "children"))
            return base::failure(QStringLiteral("文件不是 CherryTree 文库（没有节点表）。"));
        struct Info {
            QString name, txt, syntax;
            qint64 master = 0;
        };
        QHash<qint64, Info> info;
        // Every node row is held keyed by node_id; with a duplicate id, QHash::insert keeps the
        // row read last.
        eachRow(raw, "select node_id, name, txt, syntax from node", [&](sqlite3_stmt* s) {
            info.insert(sqlite3_column_int64(s, 0),
                        Info{columnText(s, 1), columnText(s, 2), columnText(s, 3), 0});
        });
        // Siblings are kept as (sequence, id) pairs, so sorting the pairs orders them by sequence,
        // and by id on equal sequence.
        std::map<qint64, std::vector<std::pair<qint64, qint64>>> kids;  // father -> (sequence, id)
        // Without a master_id column every master reads 0, meaning each node uses its own text.
        const bool masters = hasColumn(raw, "children", "master_id");
        eachRow(raw,
                masters ? "select node_id, father_id, sequence, master_id from children"
                        : "select node_id, father_id, sequence, 0 from children",
                [&](sqlite3_stmt* s) {
                    const qint64 id = sqlite3_column_int64(s, 0);
                    kids[sqlite3_column_int64(s, 1)].emplace_back(sqlite3_column_int64(s, 2), id);
                    auto it = info.find(id);
                    // A link row for an id absent from node is still listed under its father; the
                    // walk skips it.
                    if (it != info.end()) it->master = sqlite3_column_int64(s, 3);
                });
        QHash<qint64, std::vector<Anchored>> anchored;
        auto addAnchored = [&](qint64 node, qint64 offset, QString text) {
            anchored[node].push_back(Anchored{offset, std::move(text)});
        };
        if (hasTable(raw, "codebox"))
            eachRow(raw, "select node_id, offset, txt from codebox", [&](sqlite3_stmt* s) {
                QString code = columnText(s, 2);
                // A code box always ends in a line break, so the text after it starts on a new
                // line.
                if (!code.endsWith(QLatin1Char('\n'))) code += QLatin1Char('\n');
                addAnchored(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), code);
            });
        if (hasTable(raw, "grid"))
            eachRow(raw, "select node_id, offset, txt from grid", [&](sqlite3_stmt* s) {
                // A grid's txt is XML. If its first element is not a table, the text stays empty,
                // but the piece is still anchored and takes its position.
                QXmlStreamReader xml(columnText(s, 2));
                QString text;
                while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("table"))
                    text = tableText(xml);
                addAnchored(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), text);
            });
        if (hasTable(raw, "image"))
            eachRow(raw, "select node_id, offset from image", [&](sqlite3_stmt* s) {
                // A picture is anchored with empty text: weave writes nothing for it but still
                // counts its one position.
                addAnchored(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), QString());
            });

        // in is a copy, so a node with a known master takes the master's text, syntax and anchored
        // pieces while keeping its own name.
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
                // Moves to the first element; a document type definition stops the search and is
                // handled below.
                while (!xml.atEnd() && !xml.isStartElement()) {
                    xml.readNext();
                    if (xml.tokenType() == QXmlStreamReader::DTD) break;
                }
                if (xml.isStartElement()) readContent(xml, t, false, nullptr);
                // A text that is not the expected XML is kept as it is.
                if (xml.hasError() || xml.tokenType() == QXmlStreamReader::DTD) {
                    // The reset of chars makes the size limit count only the raw text added next,
                    // markup included.
                    t.runs.clear();
                    t.chars = 0;
                    t.add(in.txt, Format{});
                }
            } else {
                t.add(in.txt, Format{});
            }
            // Pieces are looked up under the master when there is one, matching the text taken
            // above.
            for (const Anchored& a : anchored.value(in.master > 0 ? in.master : id))
                t.anchor(a.offset, a.text);
            if (t.cut) ++out.cut;
            // path holds only the ancestors' names, because the walk pushes this node's name after
            // makeNode.
            out.nodes.append(finish(in.name, path, t));
        };

        // The tree from its top (father 0) in sibling order, without recursion;
        // a node is taken once, so cycles end.
        QSet<qint64> seen;
        // One sibling list, sorted, and the index of the next sibling to take.
        struct Level {
            std::vector<std::pair<qint64, qint64>> ids;
            size_t next = 0;
        };
        std::vector<Level> levels;
        QStringList path;
        // A father with no entry gives an empty level, which the walk pops at once.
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
        // 0 marks the top, so a node row whose id is 0 is never made into an article, neither in
        // the walk nor in the rest below.
        seen.insert(0);
        while (!levels.empty()) {
            Level& l = levels.back();
            // One name is pushed for each level after the top, so popping the top level finds the
            // path already empty.
            if (l.next >= l.ids.size()) {
                levels.pop_back();
                if (!path.isEmpty()) path.removeLast();
                continue;
            }
            const qint64 id = l.ids[l.next++].second;
            // seen ends cycles and repeated links, and ids without a node row are passed over.
            if (seen.contains(id) || !info.contains(id)) continue;
            seen.insert(id);
            makeNode(id, path);
            // Checked after the node is made but before its children are read, so a node at this
            // depth fails the whole read even if it has no children.
            if (int(levels.size()) >= kCherryMaxDepth)
                return base::failure(
                    QStringLiteral("文件中的节点层次超过 %1 层，没有导入。").arg(kCherryMaxDepth));
            // The name goes on the path before its children's level, so their category includes
            // it.
            path.append(cutName(info.value(id).name));
            levels.push_back(childrenOf(id));
        }
        // Nodes the tree does not reach (no parent entry, or a loop) are kept at the top.
        std::vector<qint64> rest;
        // Sorting makes the order of these nodes independent of QHash's iteration order.
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            if (!seen.contains(it.key())) rest.push_back(it.key());
        std::sort(rest.begin(), rest.end());
        // An empty path gives the category "未分类".
        for (const qint64 id : rest) makeNode(id, {});
    } catch (const CtbError& e) {
        return base::failure(QStringLiteral("无法读取 CherryTree 文库：%1").arg(e.message));
    }
    return out;
}

}  // namespace store::cherry
