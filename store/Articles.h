#pragma once
// Commands on single articles, each addressed by its workbook table and id.
// When the main record set lists the article, the change goes through its
// row, so the list stays as it is without a new query. Each command runs in
// one transaction: on failure (StoreError) nothing has changed.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "store/ArticleStore.h"
#include "store/Categories.h"

namespace store {

// A command's change is committed, but the main record set could not be
// reopened afterwards: the change stands, only the title list is out of date.
class ListReopenError : public StoreError {
  public:
    using StoreError::StoreError;
};

// An article by its workbook table and id: what every command below acts
// on. id -1 names no article.
struct ArticleRef {
    QString table;
    qint64 id = -1;
};

// The article behind row `row` of the main record set (item row of the title
// list), or {table, -1} when no article stands there (a stale index, the
// notice line of an empty search). For windows that still hold positions.
ArticleRef mainArticleAt(ArticleStore& s, int row);

// One line of the title list: the article and its order number (none for
// rows other programs added). Title and category stay in the main record
// set's loaded rows, which hold them once and compactly: mainTitleAt reads
// the title for the lines that are drawn.
struct TitleRow {
    qint64 id = -1;
    std::optional<int> seqNo;
};

// The rows of the main record set, in its order: 16 bytes a row.
std::vector<TitleRow> mainTitleRows(ArticleStore& s);

// The distinct categories of the main record set's loaded rows, in order of
// first appearance (compared as they are stored).
QStringList mainCategories(ArticleStore& s);

// The title of article a, found at `row` of the main record set's loaded
// rows; read from a's table when that row holds another article (the set
// was read again meanwhile). Empty when there is no such article.
QString mainTitleAt(ArticleStore& s, int row, const ArticleRef& a);

// The workbook table the main record set reads, empty when none.
QString mainListTable(ArticleStore& s);

// Renumbers the current table (ordered), appends the article with
// seqno = row count + 1 and returns its id. body: RTF bytes when isFormat,
// else UTF-8 text.
qint64 addArticle(ArticleStore& s, const QString& group, const QString& theme, bool isFormat,
                  const QByteArray& body);
// Rewrites group, theme, isformat and content of the article.
void modifyArticle(ArticleStore& s, const ArticleRef& a, const QString& group, const QString& theme,
                   bool isFormat, const QByteArray& body);
// Moves the article into the recycle bin; when the main record set lists it,
// its row is dropped there as well. The other articles keep their order
// numbers: the gap changes no order and closes at the next renumbering.
void deleteArticle(ArticleStore& s, const ArticleRef& a);
// Copies the article to targetTable with SeqNo 999999999, deletes it in its
// own table, renumbers both tables (ordered), reopens the main record set
// (ListReopenError when only that reopening fails).
void moveArticle(ArticleStore& s, const ArticleRef& a, const QString& targetTable);
// Changes category and title of the article.
void changeCategoryAndTitle(ArticleStore& s, const ArticleRef& a, const QString& group,
                            const QString& theme);
// Changes the title of the article.
void renameTitle(ArticleStore& s, const ArticleRef& a, const QString& theme);

// One article as the viewer shows it.
struct ArticleText {
    qint64 id = -1;
    QString title;
    QString category;  // "" for a null category
    bool isFormat = false;
    QByteArray body;  // RTF bytes when isFormat, else UTF-8 text
};

// Reads one article by its id (one statement on the primary key); none when
// the workbook has no such article. StoreError when the table is not a
// workbook's or does not exist.
std::optional<ArticleText> readArticle(Connection& c, const ArticleRef& a);

}  // namespace store
