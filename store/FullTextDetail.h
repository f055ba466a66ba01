#pragma once
// What the full-text files share: the names of the index's tables, document
// ids and the character classes of the tokenizer, which the query side
// applies to the user's words in the same way.

#include <QString>
#include <QtGlobal>

struct sqlite3;

namespace store::fulltext {

inline constexpr const char* kIndex = "fulltext$index";
inline constexpr const char* kBuild = "fulltext$build";
// The index's content table: empty but while an article is taken out.
inline constexpr const char* kRemoved = "fulltext$removed";
// Indexes made before the texts moved out kept them in this shadow table.
inline constexpr const char* kOldContent = "fulltext$index_content";
inline constexpr int kWorkbooks = 4;
inline constexpr int kBookShift = 40;  // docid = workbook << 40 | article id

inline qint64 docidOf(int book, qint64 id) {
    return (qint64(book) << kBookShift) | id;
}

inline QString indexName() {
    return QString::fromLatin1(kIndex);
}

enum CharClass { Separator, WordChar, SingleChar };

// Lower case, full-width forms as their half-width ones.
char32_t foldChar(char32_t c);
CharClass classOf(char32_t c);

// An index of the current kind (one that keeps no texts of its own).
bool indexExists(sqlite3* db);

// A table or column name in brackets.
QString b(const QString& name);

}  // namespace store::fulltext
