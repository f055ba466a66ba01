#pragma once
// The recycle bin inside the library: deleted articles (and drafts the user
// put aside) are kept in the table "yunjan$bin" until restored, deleted for
// good or expired.
//
// Articles are addressed by their workbook table and their `id` in it; bin
// entries by the bin's own id. Every function that writes runs in one
// savepoint (inside the caller's transaction when one is open): on failure
// (StoreError) nothing has changed.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "store/Engine.h"

namespace store {

// One article in the bin.
struct BinEntry {
    qint64 id = 0;         // the bin's own id (0 before it is put in)
    QString table;         // the workbook table it came from ("datum".."datum3")
    qint64 articleId = 0;  // its id in that table (0: it never had one, e.g. a draft)
    QString group;         // category
    QString title;
    bool isFormat = false;
    QByteArray body;      // RTF bytes when isFormat, else UTF-8 text
    qint64 seqNo = 0;     // its order number when deleted (0 when none)
    QDateTime deletedAt;  // UTC
};

// Puts an entry into the bin (the table is created on first use) and returns
// its bin id. Runs inside the caller's transaction when one is open.
// Throws StoreError.
qint64 putInBin(Connection& c, const BinEntry& e);

// Moves the article `articleId` of `table` into the bin and deletes it there,
// in one step. Returns the bin id. Throws StoreError (also when the table
// has no such article).
qint64 moveToBin(Connection& c, const QString& table, qint64 articleId,
                 const QDateTime& at = QDateTime::currentDateTimeUtc());
// Copies the article into the bin without deleting it, for a caller that
// deletes the row itself inside the same transaction. Returns the bin id.
qint64 copyToBin(Connection& c, const QString& table, qint64 articleId,
                 const QDateTime& at = QDateTime::currentDateTimeUtc());
// Moves every article of `table` into the bin and empties the table, in one
// step (one copy statement, one delete). Returns the number moved.
// Runs `work` with the pages it frees left as they are instead of
// overwritten; the next deletion for good overwrites every free page.
void withoutScrubbing(Connection& c, const std::function<void()>& work);

qint64 moveWorkbookToBin(Connection& c, const QString& table,
                         const QDateTime& at = QDateTime::currentDateTimeUtc());

// A line of the bin's list: everything but the body.
struct BinListing {
    qint64 id = 0;
    QDateTime deletedAt;  // UTC
    QString table;
    QString group;
    QString title;
    bool isFormat = false;
    qint64 size = 0;  // bytes of the body
};

// Entries, newest first. Reads nothing but the bin.
QList<BinListing> binListing(Connection& c);
int binCount(Connection& c);
// One entry with its body; nothing when there is no such entry.
std::optional<BinEntry> binEntry(Connection& c, qint64 binId);

// Where a restored article went.
struct RestoredArticle {
    qint64 binId = 0;
    QString table;
    qint64 articleId = 0;
};

// Puts the entries back into their workbooks (the main workbook for an entry
// without a known one) and takes them out of the bin. Each keeps its
// category, title, format and body, gets its old id when that is free in
// its table, and goes to its old place in custom order when the table's
// numbers still reach it (the articles behind move one down), otherwise
// last. Entries of one workbook go back in their old order, so a whole
// cleared workbook comes back as it was. Ids not in the bin are passed over.
QList<RestoredArticle> restoreFromBin(Connection& c, const QList<qint64>& binIds);
// Deletes the entries for good.
void deleteFromBin(Connection& c, const QList<qint64>& binIds);
// Deletes every entry.
void emptyBin(Connection& c);
// Deletes the entries put in the bin more than `days` days before `now`
// (days <= 0 keeps everything). Returns how many went.
int expireBin(Connection& c, int days, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The bin's part of a full-text search: entries whose title or body text
// holds every word of the query, newest first, at most `limit` of them.
struct BinHit {
    qint64 id = 0;
    QString table;
    QString group;
    QString title;
    QString snippet;    // body text around the first hit, on one line
    int hitStart = -1;  // the hit within snippet (-1: the hit is in the title)
    int hitLength = 0;
};
struct BinSearchResult {
    int total = 0;
    QList<BinHit> hits;
};
BinSearchResult searchBin(Connection& c, const QString& query, int limit = 100);

}  // namespace store
