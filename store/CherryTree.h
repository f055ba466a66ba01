#pragma once
// Libraries of the note program CherryTree, unencrypted: a .ctb file (an
// SQLite database) or a .ctd file (XML). Every node becomes an article: the
// node's name is the title, the path of its parent nodes ("甲/乙") the
// category ("未分类" for nodes at the top), a rich-text node's text becomes
// an RTF body with its bold, italic, underline, colours, sizes and
// alignment; code and plain-text nodes become plain bodies. Code boxes and
// tables inside rich text are kept as text; pictures are left out.
//
// The file comes from elsewhere and is read as data only: nothing in it
// opens a file or starts a program (links keep their text; only web links
// stay links), a .ctb is opened read-only on its own, never joined to the
// library, and reading is linear in the file's size with bounded nesting.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "base/Result.h"
#include "store/ArticleStore.h"

namespace store {

struct CherryNode {
    QString title;
    QString category;
    bool rich = false;
    QByteArray rtf;  // rich: the RTF body
    QString text;    // otherwise: the plain body
};

struct CherryTreeFile {
    QList<CherryNode> nodes;  // in the tree's order (parents before children)
    int cut = 0;              // nodes whose text was longer than an article may be
};

// Limits on what a file may make the reader hold.
constexpr qint64 kCherryMaxFileBytes = qint64(1) << 30;  // the file itself
constexpr int kCherryMaxDepth = 256;                     // nodes inside nodes
constexpr qsizetype kCherryMaxNodeChars = 32 << 20;      // one node's text

// Reads a CherryTree file (.ctb or .ctd, told apart by its content). The
// reason in Chinese when it is none, is damaged or goes past the limits.
base::Result<CherryTreeFile> readCherryTree(const QString& path);

// Called after every article with the articles done and the total; false
// stops the import, which then keeps nothing.
using CherryProgress = std::function<bool(int done, int total)>;

struct CherryImportResult {
    int imported = 0;
    int cut = 0;
    bool cancelled = false;
};

// Appends every node of the file to table as an article, after the table's
// own articles in custom order (one transaction: all or nothing).
base::Result<CherryImportResult> importCherryTree(ArticleStore& s, const QString& path,
                                                  const QString& table,
                                                  const CherryProgress& progress = {});

}  // namespace store
