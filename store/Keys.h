#pragma once
// The library's key.
//
// A library without a start-up password is encrypted under the fixed key
// kDatabasePassword (public, so it protects nothing: it only keeps the file
// from looking like a plain database). A library with a start-up password is
// encrypted under a key derived from that password by the engine's own key
// derivation (PBKDF2-HMAC-SHA512, 256,000 iterations, the random salt kept in
// the file's first 16 bytes). Neither the password nor anything derived from
// it is stored anywhere: a wrong password simply does not open the file.
//
// Keys travel as text wherever a password goes (connection strings,
// compaction, backups): the fixed key as itself, a derived key as the raw key
// "x'<64 hex digits of key><32 hex digits of salt>'", which opens the file
// (and every copy of it) without deriving again.

#include <QByteArray>
#include <QString>

namespace store {

// Iterations of the derivation for a start-up password (the engine's default).
constexpr int kKeyIterations = 256000;

// The fixed key of a library without a start-up password.
QString fixedKey();
// Whether key is a raw key derived from a password.
bool isDerivedKey(const QString& key);

// The salt of an encrypted file (its first 16 bytes); empty when the file
// cannot be read or is shorter.
QByteArray fileSalt(const QString& path);
// The raw key for password with salt (slow: the full derivation).
QString deriveKey(const QString& password, const QByteArray& salt);
// The raw key of the file at path for password (its own salt); empty when
// the file has no salt to read.
QString keyForFile(const QString& path, const QString& password);
// A raw key for password with a new random salt, for a file to be written.
QString newKey(const QString& password);
// The key a library gets for a start-up password: the fixed key for an empty
// one, else newKey(password).
QString keyForPassword(const QString& password);

// What opening a library file with a key would meet.
enum class LibraryAccess {
    Missing,        // no such file, or not readable
    Opens,          // the key opens it
    EarlierFormat,  // written by SQLCipher 3 under the fixed key (opens, to be converted)
    NeedsKey,       // encrypted under another key (or its first page is damaged)
    Damaged,        // not a library at all, or damaged beyond the first page
};
// Looks at the file without changing it.
LibraryAccess probeLibrary(const QString& path, const QString& key);

// Whether any of a few pages after the first (the first ones and some spread
// over the file) passes its authentication under key: the key fits the file
// even where its first page does not. salt: the salt the fixed key is used
// with instead of the file's own (its first 16 bytes, which may be what is
// damaged). Reads about 16 pages.
bool laterPagesFitKey(const QString& path, const QString& key, const QByteArray& salt = {});

}  // namespace store
