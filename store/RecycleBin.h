#pragma once
// The recycle bin inside the library: deleted articles (and drafts the user
// put aside) are kept in the table "yunjan$bin" until restored, deleted for
// good or expired.

#include <QByteArray>
#include <QDateTime>
#include <QString>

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

}  // namespace store
