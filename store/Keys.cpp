#include "store/Keys.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <array>
#include <cstring>

#include "store/EngineDetail.h"

namespace store {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// The engine's page format: 4096-byte pages ending in a 16-byte IV and a
// 64-byte HMAC-SHA512 over the page's encrypted bytes, its IV and its number
// (4 bytes, little-endian). The HMAC key is derived from the page key with
// the salt masked by 0x3a and two iterations.
constexpr int kPageBytes = 4096;
constexpr int kIvBytes = 16;
constexpr int kHmacBytes = 64;
constexpr int kHmacIterations = 2;
constexpr unsigned char kHmacSaltMask = 0x3a;

// The HMAC key of pages encrypted under key with salt; empty for a key of
// another kind (the earlier format's).
QByteArray pageHmacKey(const QString& key, const QByteArray& fileSaltBytes) {
    QByteArray pageKey;
    QByteArray salt;
    if (key == fixedKey()) {
        if (fileSaltBytes.size() != kSaltBytes) return {};
        salt = fileSaltBytes;
        pageKey.resize(kKeyBytes);
        const QByteArray pass = key.toUtf8();
        if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                              reinterpret_cast<const unsigned char*>(salt.constData()), kSaltBytes,
                              detail::kFixedKeyIterations, EVP_sha512(), kKeyBytes,
                              reinterpret_cast<unsigned char*>(pageKey.data())) != 1)
            return {};
    } else if (detail::isRawKey(key)) {
        pageKey = QByteArray::fromHex(key.mid(2, 2 * kKeyBytes).toLatin1());
        salt = QByteArray::fromHex(key.mid(2 + 2 * kKeyBytes, 2 * kSaltBytes).toLatin1());
    } else {
        return {};
    }
    for (char& c : salt) c = char(quint8(c) ^ kHmacSaltMask);
    QByteArray hmacKey(kKeyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(pageKey.constData(), int(pageKey.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     kSaltBytes, kHmacIterations, EVP_sha512(), kKeyBytes,
                                     reinterpret_cast<unsigned char*>(hmacKey.data()));
    pageKey.fill('\0');
    return ok == 1 ? hmacKey : QByteArray();
}

// Whether page number pgno (from 2 on), read whole, passes its
// authentication under hmacKey.
bool pageAuthenticates(const QByteArray& page, quint32 pgno, const QByteArray& hmacKey) {
    if (page.size() != kPageBytes || pgno < 2) return false;
    const int signedBytes = kPageBytes - kHmacBytes;  // encrypted bytes and the IV
    QByteArray input = page.left(signedBytes);
    for (int i = 0; i < 4; ++i) input.append(char((pgno >> (8 * i)) & 0xff));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (!HMAC(EVP_sha512(), hmacKey.constData(), int(hmacKey.size()),
              reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), mac,
              &macLength) ||
        macLength != unsigned(kHmacBytes))
        return false;
    return std::memcmp(mac, page.constData() + signedBytes, kHmacBytes) == 0;
}

}  // namespace

bool laterPagesFitKey(const QString& path, const QString& key, const QByteArray& salt) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray ownSalt = f.read(kSaltBytes);
    const QByteArray hmacKey = pageHmacKey(key, salt.isEmpty() ? ownSalt : salt);
    if (hmacKey.isEmpty()) return false;
    const qint64 pages = f.size() / kPageBytes;
    // The first pages (the schema, the first tables) and a few spread over the file.
    QList<qint64> sample;
    for (qint64 p = 2; p <= qMin<qint64>(pages, 9); ++p) sample << p;
    for (int k = 1; k <= 8; ++k) sample << qMax<qint64>(2, pages * k / 8);
    for (const qint64 p : sample) {
        if (p < 2 || p > pages || !f.seek((p - 1) * kPageBytes)) continue;
        if (pageAuthenticates(f.read(kPageBytes), quint32(p), hmacKey)) return true;
    }
    return false;
}

QString fixedKey() {
    return QString::fromLatin1(kDatabasePassword);
}

bool isDerivedKey(const QString& key) {
    return detail::isRawKey(key);
}

QByteArray fileSalt(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray salt = f.read(kSaltBytes);
    return salt.size() == kSaltBytes ? salt : QByteArray();
}

QString deriveKey(const QString& password, const QByteArray& salt) {
    const QByteArray pass = password.toUtf8();
    std::array<unsigned char, kKeyBytes> key{};
    if (salt.size() != kSaltBytes ||
        PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), kKeyIterations, EVP_sha512(), kKeyBytes,
                          key.data()) != 1)
        throw StoreError("the key cannot be derived");
    const QByteArray raw(reinterpret_cast<const char*>(key.data()), kKeyBytes);
    const QString text = QStringLiteral("x'%1%2'").arg(QString::fromLatin1(raw.toHex()),
                                                       QString::fromLatin1(salt.toHex()));
    key.fill(0);
    return text;
}

QString keyForFile(const QString& path, const QString& password) {
    const QByteArray salt = fileSalt(path);
    if (salt.isEmpty()) return {};
    return deriveKey(password, salt);
}

QString newKey(const QString& password) {
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw StoreError("no random salt for the key");
    return deriveKey(password, salt);
}

QString keyForPassword(const QString& password) {
    return password.isEmpty() ? fixedKey() : newKey(password);
}

LibraryAccess probeLibrary(const QString& path, const QString& key) {
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) return LibraryAccess::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return LibraryAccess::Missing;
    // Every library is whole pages of 4096 bytes, and its first page looks
    // random: a shorter file, a plain database or a text is no library.
    const QByteArray first = f.read(4096);
    if (first.size() < 4096 || fi.size() % 1024 != 0 || first.startsWith("SQLite format 3"))
        return LibraryAccess::Damaged;
    std::array<bool, 256> seen{};
    int distinct = 0;
    for (const char c : first)
        if (!seen[quint8(c)]) {
            seen[quint8(c)] = true;
            ++distinct;
        }
    if (distinct < 160) return LibraryAccess::Damaged;
    f.close();
    try {
        // Opening reads the schema: a page failing its check after the
        // first is damage, not a wrong key.
        detail::KeyedDb db(path, key, SQLITE_OPEN_READONLY);
        return detail::isEarlierFormat(db.get()) ? LibraryAccess::EarlierFormat
                                                 : LibraryAccess::Opens;
    } catch (const StoreError& e) {
        if (e.code() != ErrorCode::WrongKey) return LibraryAccess::Damaged;
        // The first page fails under key: another key, unless later pages
        // pass under it (then the first page is what is damaged).
        return laterPagesFitKey(path, key) ? LibraryAccess::Damaged : LibraryAccess::NeedsKey;
    }
}

}  // namespace store
