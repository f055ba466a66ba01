// Damaged Jet files: truncated copies of the reference library and copies
// with bytes flipped at random. The import runs in a child process; whatever
// the child does (fail, crash, hang), this process gets a clear answer within
// the time limit, the source is never changed, and a failed import leaves no
// destination file.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <random>

#include "store/Engine.h"
#include "store/LegacyImport.h"
#include "tests/legacy/LegacyFixture.h"

namespace {

constexpr int kLimitMs = 5000;

struct Damage {
    QString name;
    QByteArray bytes;
    bool exact = true;  // what is read must be what the intact file gives
};

QList<Damage> damagedFiles() {
    const QByteArray good =
        legacytest::readAll(legacytest::dataPath(QStringLiteral("YunjanDB.mdb")));
    QList<Damage> list;
    // Cut at page boundaries, inside pages, inside the header.
    for (qsizetype cut : {qsizetype(0), qsizetype(100), qsizetype(2048), qsizetype(4096),
                          qsizetype(4096 * 2 + 7), qsizetype(4096 * 3), qsizetype(4096 * 5 + 1000),
                          qsizetype(4096 * 10), qsizetype(4096 * 18), qsizetype(4096 * 19 + 333),
                          good.size() / 4, good.size() / 3, good.size() / 2, good.size() * 2 / 3,
                          good.size() * 3 / 4, good.size() - 4096, good.size() - 1})
        list << Damage{QStringLiteral("cut at %1").arg(cut), good.left(cut)};
    // Random flips: a few bytes, many bytes, and whole runs, seeded so a
    // failure can be repeated.
    // Only pages in use: most of the file is free space, where damage is harmless.
    QList<qsizetype> used;
    for (qsizetype p = 4096; p + 4096 <= good.size(); p += 4096)
        if (good.mid(p, 4096).count('\0') < 4000) used << p;
    std::mt19937 rng(20261210);
    std::uniform_int_distribution<qsizetype> page(0, used.size() - 1);
    std::uniform_int_distribution<qsizetype> offset(0, 4095);
    auto pos = [&](std::mt19937& r) { return used[page(r)] + offset(r); };
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 40; ++i) {
        QByteArray b = good;
        const int flips = i < 15 ? 1 + i : i < 30 ? 50 * (i - 14) : 0;
        for (int k = 0; k < flips; ++k) b[pos(rng)] = char(byte(rng));
        if (i >= 30) {  // a run of garbage over part of a page
            const qsizetype at = used[page(rng)] + byte(rng) * 8;
            for (qsizetype k = at; k < qMin(b.size(), at + 512); ++k) b[k] = char(byte(rng));
        }
        // Keep the signature, so the reader gets to work on the damage.
        b.replace(0, 19, good.left(19));
        list << Damage{QStringLiteral("flips %1").arg(i), b};
    }
    return list;
}

TEST(DamagedFiles, NeverCrashHangOrTouchTheSource) {
    store::setImportToolPath(legacytest::toolPath());
    const QList<Damage> files = damagedFiles();
    ASSERT_GE(files.size(), 50);
    int failed = 0;
    for (const Damage& d : files) {
        SCOPED_TRACE(d.name.toStdString());
        QTemporaryDir tmp;
        const QString src = tmp.filePath(QStringLiteral("damaged.mdb"));
        const QString dest = tmp.filePath(QStringLiteral("out.mdb"));
        {
            QFile f(src);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.bytes);
        }
        QElapsedTimer t;
        t.start();
        const store::ImportRun run = store::runImportTool(src, dest, kLimitMs);
        EXPECT_LT(t.elapsed(), kLimitMs + 3000);
        EXPECT_EQ(legacytest::readAll(src), d.bytes);
        if (run.ok) {
            const auto checked = store::checkImportedDatabase(dest, run.counts);
            EXPECT_TRUE(checked) << checked.error().toStdString();
        } else {
            ++failed;
            EXPECT_FALSE(run.message.isEmpty());
            EXPECT_FALSE(QFile::exists(dest));
        }
    }
    // The damage is real: most of these files cannot be read.
    EXPECT_GT(failed, 0);
    store::setImportToolPath(QString());
}

// Every row of the workbooks and users of a converted library, by table and key.
using Rows = QMap<QString, QMap<QString, QList<QVariant>>>;

Rows readRows(const QString& path) {
    Rows rows;
    store::Connection c;
    c.setConnectionString(legacytest::convertedConnectionString(path));
    c.open();
    for (const char* t : {"datum", "datum1", "datum2", "datum3"}) {
        const QString table = QString::fromLatin1(t);
        QList<int> ids;
        {
            store::RecordSet rs(c);
            rs.setSql(QStringLiteral("select id from ") + table);
            rs.open();
            for (; !rs.eof(); rs.next()) ids << rs.asInteger(QStringLiteral("id"));
        }
        for (int id : ids) {
            store::RecordSet rs(c);
            rs.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" where id=:id"));
            rs.setParam(QStringLiteral("id"), id);
            rs.open();
            rows[table][QString::number(id)] = {
                rs.value(QStringLiteral("group")), rs.value(QStringLiteral("theme")),
                rs.value(QStringLiteral("isformat")), rs.value(QStringLiteral("content"))};
        }
    }
    store::RecordSet us(c);
    us.setSql(QStringLiteral("select * from UsersData"));
    us.open();
    for (; !us.eof(); us.next())
        rows[QStringLiteral("UsersData")][us.asString(QStringLiteral("userID"))] = {
            us.value(QStringLiteral("Passwords")), us.value(QStringLiteral("Grade"))};
    return rows;
}

// What a converted damaged copy holds against the intact conversion: every
// row is there exactly, or kept without its body and named, or counted among
// the rows its workbook lost. Returns what does not add up.
// A flipped byte inside a title or a body cannot be told from the file (Jet
// keeps no checksums): without EXACT, such a row only has to be there with a
// body where it had one.
QStringList unreported(const Rows& good, const Rows& got, const QList<store::ImportLoss>& losses,
                       bool exact) {
    QStringList wrong;
    for (auto t = good.begin(); t != good.end(); ++t) {
        const QString& table = t.key();
        int lost = 0;
        QSet<QString> damaged;
        for (const store::ImportLoss& l : losses) {
            if (l.table != table) continue;
            if (l.missing < 0) lost = -1;
            if (l.missing > 0 && lost >= 0) lost += l.missing;
            if (!l.article.isEmpty()) damaged << l.article.section(u' ', 0, 0);
        }
        if (table == QLatin1String("UsersData")) {
            if (got.value(table) != t.value() && lost == 0) wrong << QStringLiteral("users");
            continue;
        }
        int missing = 0;
        const QMap<QString, QList<QVariant>> rows = got.value(table);
        for (auto r = t->begin(); r != t->end(); ++r) {
            const auto it = rows.find(r.key());
            if (it == rows.end()) {
                ++missing;
            } else if (damaged.contains(r.key())) {
                // Kept with its fields, without the body that could not be read.
                if (it->mid(0, 3) != r->mid(0, 3) || !it->at(3).isNull())
                    wrong << table + QStringLiteral(" %1 kept wrongly").arg(r.key());
            } else if (exact ? *it != *r : it->at(3).isNull() != r->at(3).isNull()) {
                wrong << table + QStringLiteral(" %1 differs").arg(r.key());
            }
        }
        if (lost >= 0 && missing != lost)
            wrong << table + QStringLiteral(": %1 missing, %2 reported").arg(missing).arg(lost);
    }
    return wrong;
}

QByteArray zeroed(const QByteArray& good, qsizetype page) {
    QByteArray b = good;
    b.replace(page * 4096, 4096, QByteArray(4096, '\0'));
    return b;
}

// Damage where it hurts: each page in use zeroed in turn (table definitions,
// rows, long values of both kinds, the catalogue, the users), the file cut at
// the start of pages in use, and seeded flips of single bytes. Each copy is
// refused, or converts with everything the intact file gives either there
// exactly or named in the losses; the user is never left with a silent loss.
TEST(DamagedFiles, ConvertOnlyWithEveryLossNamed) {
    store::setImportToolPath(legacytest::toolPath());
    QTemporaryDir tmp;
    const QString goodPath = legacytest::dataPath(QStringLiteral("YunjanDB.mdb"));
    const QByteArray good = legacytest::readAll(goodPath);
    const QString goodOut = tmp.filePath(QStringLiteral("good.out"));
    const store::ImportRun intact = store::runImportTool(goodPath, goodOut, kLimitMs);
    ASSERT_TRUE(intact.ok) << intact.message.toStdString();
    ASSERT_TRUE(intact.losses.isEmpty());
    const Rows expected = readRows(goodOut);

    QList<Damage> files;
    QList<qsizetype> used;
    for (qsizetype p = 1; (p + 1) * 4096 <= good.size(); ++p)
        if (good.mid(p * 4096, 4096).count('\0') < 4096) used << p;
    for (qsizetype p : used)
        files << Damage{QStringLiteral("page %1 zeroed").arg(p), zeroed(good, p)};
    for (qsizetype p : used)
        files << Damage{QStringLiteral("cut before page %1").arg(p), good.left(p * 4096)};
    std::mt19937 rng(20261213);
    for (int i = 0; i < 24; ++i) {
        QByteArray b = good;
        const qsizetype p = used[qsizetype(rng() % quint32(used.size()))];
        const qsizetype at = p * 4096 + qsizetype(rng() % 4096);
        b[at] = char(b[at] ^ char(1 << (rng() % 8)));
        files << Damage{QStringLiteral("flip at %1").arg(at), b, false};
    }

    int refused = 0, withLosses = 0;
    for (const Damage& d : files) {
        SCOPED_TRACE(d.name.toStdString());
        const QString src = tmp.filePath(QStringLiteral("damaged.mdb"));
        const QString dest = tmp.filePath(QStringLiteral("out.mdb"));
        QFile::remove(src);
        QFile::remove(dest);
        {
            QFile f(src);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.bytes);
        }
        const store::ImportRun run = store::runImportTool(src, dest, kLimitMs);
        if (!run.ok) {
            ++refused;
            EXPECT_FALSE(QFile::exists(dest));
            continue;
        }
        if (!run.losses.isEmpty()) ++withLosses;
        const QStringList wrong = unreported(expected, readRows(dest), run.losses, d.exact);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
    }
    // Both answers occur: some damage stops the conversion, some is named.
    EXPECT_GT(refused, 0);
    EXPECT_GT(withLosses, 0);
    store::setImportToolPath(QString());
}

// The child's ways of going wrong, played by small scripts in its place: each
// becomes a clear message, in time, with no destination left behind.
TEST(ImportChild, CrashHangAndFailureBecomeMessages) {
    QTemporaryDir tmp;
    struct Case {
        const char* name;
        const char* script;  // $2 = SOURCE, $3 = DEST
        const char* message;
    } cases[] = {
        {"crash", "echo x > \"$3\"; kill -SEGV $$", "意外终止"},
        {"hang", "echo x > \"$3\"; exec sleep 60", "超时"},
        {"failure", "echo x > \"$3\"; echo 'libmdb: noise' >&2; echo '坏了' >&2; exit 1", "坏了"},
        {"no counts", "echo x > \"$3\"; exit 0", "没有给出结果"},
    };
    const QString src = legacytest::dataPath(QStringLiteral("YunjanDB.mdb"));
    const QByteArray before = legacytest::fileHash(src);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString tool = tmp.filePath(QString::fromLatin1(k.name).replace(u' ', u'_'));
        {
            QFile f(tool);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#!/bin/sh\n") + k.script + "\n");
        }
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        store::setImportToolPath(tool);
        const QString dest = tmp.filePath(QStringLiteral("out.mdb"));
        QElapsedTimer t;
        t.start();
        const store::ImportRun run = store::runImportTool(src, dest, 1500);
        EXPECT_LT(t.elapsed(), 1500 + 3000);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.message.contains(QString::fromUtf8(k.message)))
            << run.message.toStdString();
        EXPECT_FALSE(QFile::exists(dest));
    }
    // A destination that exists is refused before anything runs, and kept.
    const QString taken = tmp.filePath(QStringLiteral("taken.mdb"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    store::setImportToolPath(legacytest::toolPath());
    EXPECT_FALSE(store::runImportTool(src, taken, 1500).ok);
    EXPECT_EQ(legacytest::readAll(taken), QByteArray("mine"));
    store::setImportToolPath(QString());
    EXPECT_EQ(legacytest::fileHash(src), before);
}

}  // namespace
