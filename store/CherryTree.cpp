/*
 * Reads a CherryTree library and appends its nodes to a workbook table as articles. readCherryTree
 * opens the file, refuses it past kCherryMaxFileBytes, and picks a reader by the file's first
 * bytes: readSqlite or the XML reader below. Both give a CherryTreeFile whose nodes are already
 * finished articles. importCherryTree writes those nodes through one RecordSet inside one
 * Transaction, renumbers the custom order and commits, so an error or a cancel from the progress
 * callback leaves the table as it was.
 */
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
#include "store/CherryTreeRead.h"
#include "store/Fields.h"

namespace store {

using namespace cherry;

namespace {

// Walks the XML once, keeping a stack of open nodes and the path of their cut names. A node's slot
// in out.nodes is reserved at its start tag, so parents come before children, and it is filled
// when its end tag arrives after all its children. Example: for A holding B, A takes slot 0 and B
// slot 1; B is finished with path ["A"], then A with an empty path.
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
    // When readContent stopped on a child's start tag, the reader already stands on it, so the
    // next pass must not read another token.
    bool pendingNode = false;  // readContent stopped on a child node's start
    while (!xml.atEnd() && !xml.hasError()) {
        if (!pendingNode) xml.readNext();
        pendingNode = false;
        // A document type definition ends reading with an error, the same rule readContent keeps
        // inside nodes.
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
            // Elements outside a node's content that are not nodes are skipped with all their
            // children.
            if (name != QLatin1String("node")) {
                xml.skipCurrentElement();
                continue;
            }
            // Checked before the push, so at most kCherryMaxDepth nodes are open at once.
            if (int(stack.size()) >= kCherryMaxDepth)
                return base::failure(
                    QStringLiteral("文件中的节点层次超过 %1 层，没有导入。").arg(kCherryMaxDepth));
            Frame fr;
            const QXmlStreamAttributes a = xml.attributes();
            fr.name = a.value(QLatin1String("name")).toString();
            const auto lang = a.value(QLatin1String("prog_lang"));
            // No prog_lang, or custom-colors, means rich text; any other language makes a plain
            // code node.
            fr.text.rich = lang.isEmpty() || lang == QLatin1String("custom-colors");
            fr.index = out.nodes.size();
            // A placeholder holds the slot, because the node is only finished after its
            // descendants.
            out.nodes.append(CherryNode{});
            bool atNode = false;
            readContent(xml, fr.text, true, &atNode);
            if (xml.hasError()) break;
            path.append(cutName(fr.name));
            stack.push_back(std::move(fr));
            // atNode false means readContent stopped on this node's own end tag, which the code
            // below handles in this same pass.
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
            // The path loses this node's own name before finish, so its category holds only its
            // parents' names.
            Frame fr = std::move(stack.back());
            stack.pop_back();
            path.removeLast();
            if (fr.text.cut) ++out.cut;
            out.nodes[fr.index] = finish(fr.name, path, fr.text);
        }
    }
    // A missing root or nodes still open mean the file ended early. The reason gives the reader's
    // line number and message, or "文件不完整" when there is no message.
    if (xml.hasError() || !rootSeen || !stack.empty())
        return base::failure(QStringLiteral("文件不是完整的 CherryTree 文库（第 %1 行：%2）。")
                                 .arg(xml.lineNumber())
                                 .arg(xml.errorString().isEmpty() ? QStringLiteral("文件不完整")
                                                                  : xml.errorString()));
    return out;
}

}  // namespace

base::Result<CherryTreeFile> readCherryTree(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return base::failure(QStringLiteral("无法打开文件 %1。").arg(path));
    if (f.size() > kCherryMaxFileBytes)
        return base::failure(QStringLiteral("文件 %1 太大，没有导入。").arg(path));
    // peek leaves the read position at the start, so readXml still sees the whole file.
    const QByteArray head = f.peek(16);
    if (head.startsWith("SQLite format 3")) {
        f.close();
        // This handle is closed first; readSqlite opens the path on its own.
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
        // "where 1=2" opens an empty record set with the table's columns, used only for appending.
        dst.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
        dst.open();
        int done = 0;
        for (const CherryNode& n : nodes) {
            dst.append();
            // categoryOf gives "全部" for a node whose only parent has that name; storedCategory
            // stores it as "未分类".
            dst.setValue(kFieldGroup, storedCategory(n.category));
            dst.setValue(kFieldTheme, n.title);
            dst.setValue(kFieldIsFormat, n.rich);
            if (n.rich)
                dst.writeBlob(kFieldContent, n.rtf);
            else
                dst.setValue(kFieldContent, n.text);
            // Every new row gets kSeqNoLast here; RenumberSeqNo runs once after the loop, inside
            // the same transaction.
            dst.setValue(kFieldSeqNo, kSeqNoLast);
            dst.post();
            ++done;
            // Returning from inside the try leaves tx uncommitted.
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
