// The recycle bin's part of a full-text search. The bin is not indexed: it
// is small and short-lived, so its entries are read one by one.
#include "store/EngineDetail.h"
#include "store/FullText.h"
#include "store/RecycleBin.h"

namespace store {

using detail::Stmt;

namespace {

QByteArray bodyBytes(const QVariant& v) {
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

// The text around a hit, on one line: a few characters before it, more after.
QString snippetAround(const QString& text, int start, int length, int* hitStart) {
    constexpr int kBefore = 20;
    constexpr int kAfter = 60;
    const int from = qMax(0, start - kBefore);
    QString s = text.mid(from, start - from + length + kAfter);
    for (QChar& ch : s)
        if (ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == QChar::ParagraphSeparator ||
            ch == QChar::LineSeparator)
            ch = u' ';
    *hitStart = start - from;
    return s;
}

bool holdsEveryWord(const QString& folded, const FullTextQuery& q) {
    for (const QString& w : q.words)
        if (!folded.contains(w)) return false;
    return true;
}

}  // namespace

BinSearchResult searchBin(Connection& c, const QString& query, int limit) {
    BinSearchResult out;
    sqlite3* db = c.handle();
    const FullTextQuery q = parseFullTextQuery(query);
    if (q.isEmpty() || !detail::tableExists(db, QStringLiteral("yunjan$bin"))) return out;
    // The bin is small and short-lived: its entries are read one by one, so
    // memory holds one body at a time.
    Stmt st(db, QStringLiteral("SELECT id, book, grp, theme, isformat, content FROM \"yunjan$bin\" "
                               "ORDER BY deleted DESC, id DESC"));
    while (st.step()) {
        const QString title = st.value(3).toString();
        const QString text = articlePlainText(st.int64(4) != 0, bodyBytes(st.value(5)));
        const QString foldedTitle = foldForSearch(title);
        const QString foldedText = foldForSearch(text);
        if (!holdsEveryWord(foldedTitle + u'\n' + foldedText, q)) continue;
        ++out.total;
        if (out.hits.size() >= limit) continue;
        BinHit h;
        h.id = st.int64(0);
        h.table = st.value(1).toString();
        h.group = st.value(2).toString();
        h.title = title;
        const auto [start, length] = findFirstHit(text, q);
        if (start >= 0) {
            h.snippet = snippetAround(text, start, length, &h.hitStart);
            h.hitLength = length;
        } else {
            h.snippet = snippetAround(text, 0, 0, &h.hitStart);
            h.hitStart = -1;
        }
        out.hits << h;
    }
    return out;
}

}  // namespace store
