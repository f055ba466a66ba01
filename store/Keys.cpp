#include "store/Keys.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QFile>
#include <QFileInfo>
#include <array>

#include "store/EngineDetail.h"

namespace store {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

}  // namespace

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
        return e.code() == ErrorCode::WrongKey ? LibraryAccess::NeedsKey : LibraryAccess::Damaged;
    }
}

}  // namespace store
