// Full-text queries: the user's words as an index query, the hits, and the
// snippets cut from the articles around the first hit.
#include "store/ArticleStore.h"
#include "store/EngineDetail.h"
#include "store/FullText.h"
#include "store/FullTextDetail.h"

namespace store {

using detail::Stmt;
using namespace fulltext;

// Folds each UTF-16 unit separately with foldChar, so the result is exactly as long as the input
// and every position in it is also a position in the original text, which findFirstHit and the
// snippet offsets rely on. Surrogate halves are copied unchanged, so characters above U+FFFF are
// never folded here.
QString foldForSearch(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = in[i].unicode();
        if (QChar::isSurrogate(u)) {
            o[i] = in[i];
            continue;
        }
        const char32_t f = foldChar(u);
        // A fold result above U+FFFF would need two units; the original unit is kept so the length
        // stays equal.
        o[i] = f < 0x10000 ? QChar(char16_t(f)) : in[i];
    }
    return out;
}

namespace {

// Joins a valid high/low surrogate pair into one code point with *units set to 2; a lone surrogate
// comes back as it is, with *units set to 1.
char32_t codePointAt(const QString& s, qsizetype i, int* units) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

CharClass classAt(const QString& s, qsizetype i) {
    int units = 1;
    return classOf(codePointAt(s, i, &units));
}

// The class of the character that ends just before position i.
CharClass classBefore(const QString& s, qsizetype i) {
    // At the start of the text, the position counts as following a separator, so a word at
    // position 0 counts as starting a word.
    if (i <= 0) return Separator;
    qsizetype j = i - 1;
    // Steps back over a whole surrogate pair so that the class is the full code point's, not that
    // of its low half.
    if (s.at(j).isLowSurrogate() && j > 0 && s.at(j - 1).isHighSurrogate()) --j;
    return classAt(s, j);
}

}  // namespace

// Splits the folded text at separators into words and drops repeats, keeping the order in which
// words first appear: "Foo, bar FOO" gives ["foo", "bar"]. SingleChar characters stay inside their
// word here; fullTextMatchExpression splits them apart.
FullTextQuery parseFullTextQuery(const QString& text) {
    FullTextQuery q;
    const QString f = foldForSearch(text);
    QString word;
    for (qsizetype i = 0; i < f.size();) {
        int units = 1;
        const char32_t c = codePointAt(f, i, &units);
        if (classOf(c) == Separator) {
            if (!word.isEmpty() && !q.words.contains(word)) q.words << word;
            word.clear();
        } else {
            word += f.mid(i, units);
        }
        i += units;
    }
    if (!word.isEmpty() && !q.words.contains(word)) q.words << word;
    return q;
}

// Each word becomes one quoted phrase. A run of WordChar characters stays one token, and every
// other character becomes a token of its own, as the tokenizer splits them. Phrases are joined by
// spaces, which FTS4 reads as AND, so every word must occur.
QString fullTextMatchExpression(const FullTextQuery& q) {
    QStringList phrases;
    for (const QString& w : q.words) {
        QStringList tokens;
        QString latin;
        for (qsizetype i = 0; i < w.size();) {
            int units = 1;
            const char32_t c = codePointAt(w, i, &units);
            if (classOf(c) == WordChar) {
                latin += w.mid(i, units);
            } else {
                if (!latin.isEmpty()) tokens << latin;
                latin.clear();
                tokens << w.mid(i, units);
            }
            i += units;
        }
        if (!latin.isEmpty()) {
            // The word being typed: a Latin word at the end matches the words it starts.
            tokens << latin + u'*';
        }
        phrases << u'"' + tokens.join(u' ') + u'"';
    }
    return phrases.join(u' ');
}

// Returns the earliest position and length of any query word in the folded body, or {-1, 0}. A
// word that begins with a WordChar must not follow another WordChar, so "art" does not hit inside
// "start". Words that begin with a single character may hit anywhere.
QPair<int, int> findFirstHit(const QString& text, const FullTextQuery& q) {
    if (q.isEmpty() || text.isEmpty()) return {-1, 0};
    const QString f = foldForSearch(text);
    int best = -1;
    int bestLen = 0;
    for (const QString& w : q.words) {
        const bool wordStart = classAt(w, 0) == WordChar;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = f.indexOf(w, from);
            // Once a hit is known, occurrences at or after it cannot win, so the search for this
            // word stops there.
            if (at < 0 || (best >= 0 && at >= best)) break;
            if (!wordStart || classBefore(f, at) != WordChar) {
                best = int(at);
                bestLen = int(w.size());
                break;
            }
            from = at + 1;
        }
    }
    return {best, bestLen};
}

FullTextResult searchFullText(Connection& c, const QString& query, int workbook, int limit) {
    FullTextResult r;
    const FullTextQuery q = parseFullTextQuery(query);
    if (q.isEmpty()) return r;
    sqlite3* db = c.handle();
    if (!indexExists(db)) return r;
    QString sql = QStringLiteral("SELECT docid FROM %1 WHERE %1 MATCH :q").arg(b(indexName()));
    Params params{{QStringLiteral("q"), fullTextMatchExpression(q)}};
    // One workbook is a docid range: with a shift of 40, workbook 1 covers [1<<40, 2<<40).
    if (workbook >= 0) {
        sql += QStringLiteral(" AND docid>=:lo AND docid<:hi");
        params << qMakePair(QStringLiteral("lo"), QVariant(docidOf(workbook, 0)))
               << qMakePair(QStringLiteral("hi"), QVariant(docidOf(workbook + 1, 0)));
    }
    sql += QStringLiteral(" ORDER BY docid");
    QList<qint64> docids;
    {
        Stmt st(db, sql);
        st.bindParams(params);
        // Every match adds to total, but only the first limit docids are kept for hits; a limit of
        // 0 or below keeps none.
        while (st.step()) {
            ++r.total;
            if (docids.size() < limit) docids << st.int64(0);
        }
    }
    // the snippets come from the articles: the index keeps no texts
    Stmt rowOf[kWorkbooks];
    for (qint64 docid : docids) {
        FullTextHit h;
        // Reverses docidOf: the high bits give the workbook and the low 40 bits give the article
        // id.
        h.workbook = int(docid >> kBookShift);
        h.id = docid & ((qint64(1) << kBookShift) - 1);
        if (h.workbook < 0 || h.workbook >= kWorkbooks) continue;
        // One statement per workbook, prepared on first use and reset after each row.
        Stmt& row = rowOf[h.workbook];
        if (!row) {
            const QString table = workbookTable(h.workbook);
            const bool hasBody = detail::hasBody(db, table);
            // With a separate body table, a LEFT JOIN gives NULL content to an article with no
            // body row, and yunjan_plaintext turns that into an empty text.
            row = Stmt(db, QStringLiteral("SELECT x.[group], x.theme, yunjan_plaintext(x.isformat, "
                                          "%1.content) FROM %2 AS x%3 WHERE x.rowid=?")
                               .arg(hasBody ? QStringLiteral("y") : QStringLiteral("x"), b(table),
                                    hasBody ? QStringLiteral(" LEFT JOIN %1 AS y ON y.rid=x.rowid")
                                                  .arg(b(detail::bodyTable(table)))
                                            : QString()));
        }
        row.bind(1, QVariant(h.id));
        QString body;
        if (row.step()) {
            h.group = row.value(0).toString();
            h.title = row.value(1).toString();
            body = row.value(2).toString();
        }
        row.reset();
        const QPair<int, int> hit = findFirstHit(body, q);
        constexpr int kBefore = 20, kLength = 100;
        // Starts the snippet up to 20 characters before the hit. A hit at 50 gives start 30 and
        // hitStart 20, and a hit at 5 gives start 0. Without a hit, the snippet is the first 100
        // characters.
        const int start = hit.first < 0 ? 0 : qMax(0, hit.first - kBefore);
        QString snip = body.mid(start, kLength);
        // Replacing one character with one keeps hitStart valid.
        for (QChar& ch : snip)
            if (ch == u'\r' || ch == u'\n' || ch == u'\t') ch = u' ';
        if (hit.first >= 0) {
            h.hitStart = hit.first - start;
            // Clips the hit at the snippet's end: a 10-character hit at snippet position 95 gets
            // length 5.
            h.hitLength = qMin(hit.second, int(snip.size()) - h.hitStart);
        }
        h.snippet = snip;
        r.hits << h;
    }
    return r;
}

}  // namespace store
