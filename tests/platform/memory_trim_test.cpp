// Giving back font pages and free heap: only clean read-only mappings of font
// files lose their resident pages, and what they hold reads back unchanged.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/core/MemoryTrim.h"

namespace {

// Resident KiB of the mapping that starts at addr (from /proc/self/smaps).
long residentKiBOf(const void* addr) {
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray start = QByteArray::number(quintptr(addr), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        // A mapping's first line starts with its address in lower-case hex;
        // its fields ("Rss:", ...) with a capital letter.
        const char c = line[0];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            inside = line.startsWith(start);
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ')[0].toLong();
    }
    return -1;
}

struct Mapping {
    void* addr = MAP_FAILED;
    size_t size = 0;
    ~Mapping() {
        if (addr != MAP_FAILED) munmap(addr, size);
    }
};

QString writeFile(const QTemporaryDir& dir, const char* name, size_t size) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(4096, '\0');
    for (size_t i = 0; i < size / 4096; ++i) {
        block.fill(char('a' + i % 26));
        f.write(block);
    }
    return path;
}

void mapAndTouch(const QString& path, size_t size, int prot, Mapping& m) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    m.size = size;
    m.addr = mmap(nullptr, size, prot, MAP_PRIVATE, f.handle(), 0);
    ASSERT_NE(m.addr, MAP_FAILED);
    char sum = 0;
    for (size_t i = 0; i < size; i += 4096) sum = char(sum + static_cast<const char*>(m.addr)[i]);
    volatile char sink = sum;
    (void)sink;
}

TEST(MemoryTrim, FontFilesAreKnownByTheirSuffix) {
    const struct {
        const char* path;
        bool font;
    } cases[] = {
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.TTF", true},
        {"/x/y.otf", true},
        {"/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6", false},
        {"/data/YunjanDB.mdb", false},
        {"/x/ttf", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isFontFilePath(QString::fromLatin1(c.path)), c.font) << c.path;
}

TEST(MemoryTrim, AReadOnlyFontMappingLosesItsPagesAndReadsBackTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const size_t size = 64 * 4096;
    const QString font = writeFile(dir, "glyphs.ttc", size);
    const QString other = writeFile(dir, "other.dat", size);
    Mapping fontMap, otherMap;
    mapAndTouch(font, size, PROT_READ, fontMap);
    mapAndTouch(other, size, PROT_READ, otherMap);
    ASSERT_GE(residentKiBOf(fontMap.addr), long(size / 1024));

    const platform::TrimmedMemory t = platform::trimMemory();
    EXPECT_GE(t.fontMappings, 1);
    EXPECT_EQ(residentKiBOf(fontMap.addr), 0);
    // Not a font: left alone.
    EXPECT_GE(residentKiBOf(otherMap.addr), long(size / 1024));
    // The pages come back from the file as they were.
    for (size_t i = 0; i < size; i += 4096)
        ASSERT_EQ(static_cast<const char*>(fontMap.addr)[i], char('a' + (i / 4096) % 26));
}

TEST(MemoryTrim, AWritableMappingKeepsWhatWasWrittenToIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const size_t size = 8 * 4096;
    const QString font = writeFile(dir, "edited.ttf", size);
    Mapping m;
    mapAndTouch(font, size, PROT_READ | PROT_WRITE, m);
    static_cast<char*>(m.addr)[4096] = 'Z';
    platform::trimMemory();
    EXPECT_EQ(static_cast<const char*>(m.addr)[4096], 'Z');
}

}  // namespace
