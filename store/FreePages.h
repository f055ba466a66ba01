#pragma once
// Free pages that may still hold text. The engine overwrites every page it
// frees; moving a whole workbook into the recycle bin (or back) frees pages
// whose text lives on elsewhere, so those are freed as they are, a note says
// so, and the next deletion for good overwrites every free page once.

#include <sqlcipher/sqlite3.h>

#include <QtGlobal>

namespace store::detail {

// The value of a PRAGMA that returns one number.
qint64 pragmaValue(sqlite3* db, const char* pragma);

// Frees pages without overwriting them while it lives; the setting before
// comes back on every path.
class SecureDeleteOff {
  public:
    explicit SecureDeleteOff(sqlite3* db);
    ~SecureDeleteOff();
    SecureDeleteOff(const SecureDeleteOff&) = delete;
    SecureDeleteOff& operator=(const SecureDeleteOff&) = delete;

  private:
    sqlite3* db_;
    qint64 before_;
};

// Notes, in the transaction that freed them, that free pages may hold text.
void noteUnscrubbedPages(sqlite3* db);
bool hasUnscrubbedPages(sqlite3* db);
// Overwrites every free page of the file with zeros when the note says some
// may hold text, and takes the note away.
void scrubFreePages(sqlite3* db);

}  // namespace store::detail
