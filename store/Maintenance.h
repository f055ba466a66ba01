#pragma once
// Compaction of the database file and clearing a workbook.

#include <QString>

#include "store/ArticleStore.h"

namespace store {

// The compaction's temporary file, in the working directory.
extern const char* const kCompactTempFile;  // "tempdb$$.$$$"

// The compaction file exists and is a complete database (left by an earlier
// run): it is not removed, the user has to move it away.
class CompactLeftoverError : public StoreError {
  public:
    using StoreError::StoreError;
};

// Records that the file at path (the compaction's copy) was created by the
// program, in a note "<path>-yunjan" naming the file's device and inode.
// Throws StoreError when the note cannot be written.
void markCompactFile(const QString& path);
// Whether path is the copy the note names (or, path gone, its journal is).
bool isOwnCompactFile(const QString& path);

// Size of a file in bytes (0 when missing or unreadable).
qint64 fileSizeBytes(const QString& path);

struct CompactReport {
    qint64 beforeKb = 0;
    qint64 afterKb = 0;
};

// Closes the session's connection (every record set), writes an encrypted
// compacted copy to "tempdb$$.$$$" in the working directory and, once the copy
// is complete, on disk and opens with the password, replaces dbFile with it by
// one rename; then reopens the connection. A leftover "tempdb$$.$$$" that is
// an incomplete copy of an earlier compaction is removed first. Throws
// StoreError (database file unchanged, temporary file removed, connection
// and main record set reopened when possible) when another process has the database open or
// anything fails; CompactLeftoverError when a complete leftover copy, or a
// file of that name the program did not write, is in the way (left alone).
CompactReport CompactDB(ArticleStore& s, const QString& dbFile, const QString& password);

// Re-encrypts the session's library (dbFile) from the connection's key to
// newKey, as compaction replaces it: an encrypted copy "<dbFile>.rekey" beside
// the library, every table's row count compared, synced, opened with newKey,
// then renamed over the library. The full-text index is kept. The
// connection's key becomes newKey and it is reopened. Throws StoreError with
// the library unchanged (and the connection reopened with its old key).
void rekeyDatabase(ArticleStore& s, const QString& dbFile, const QString& newKey);
// The same for a file no connection has open.
void rekeyFile(const QString& dbPath, const QString& oldKey, const QString& newKey);

// Converts a library written by SQLCipher 3 (not open anywhere) to the
// current format under the fixed key, in the same crash-safe way (the copy
// "<path>.rekey"). Returns false, changing nothing, when the file is not of
// the earlier format. Throws StoreError with the file unchanged.
bool convertEarlierFormat(const QString& dbPath);

// Empties the workbook `table`: its articles go into the recycle bin, all
// or none.
void clearWorkbook(ArticleStore& s, const QString& table);

}  // namespace store
