#include "platform/core/MemoryTrim.h"

#include <QFile>

#ifdef __linux__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

bool isFontFilePath(const QString& path) {
    static const char* const suffixes[] = {".ttf", ".ttc", ".otf", ".otc", ".pfb", ".pcf"};
    for (const char* s : suffixes)
        if (path.endsWith(QLatin1String(s), Qt::CaseInsensitive)) return true;
    return false;
}

TrimmedMemory trimMemory() {
    TrimmedMemory out;
#ifdef __linux__
    // /proc/self/maps is a few hundred lines; read it whole (bounded).
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray all = maps.read(4 << 20);
        const long page = sysconf(_SC_PAGESIZE);
        for (const QByteArray& line : all.split('\n')) {
            // "start-end perms offset dev inode path"
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 6) continue;
            const QByteArray& perms = f[1];
            // Only clean, read-only, private mappings: dropping their pages
            // loses nothing, the next access reads them back from the file.
            if (perms.size() < 4 || perms[0] != 'r' || perms[1] != '-' || perms[3] != 'p') continue;
            const QString path = QString::fromLocal8Bit(f.mid(5).join(' '));
            if (!isFontFilePath(path)) continue;
            const QList<QByteArray> range = f[0].split('-');
            if (range.size() != 2) continue;
            bool ok1 = false, ok2 = false;
            const quintptr start = range[0].toULongLong(&ok1, 16);
            const quintptr end = range[1].toULongLong(&ok2, 16);
            if (!ok1 || !ok2 || end <= start || start % page) continue;
            if (madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0) {
                out.fontMappedKiB += long((end - start) / 1024);
                ++out.fontMappings;
            }
        }
    }
    malloc_trim(0);
#endif
    return out;
}

}  // namespace platform
