#include "platform/core/ProfileFile.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <vector>

#include "platform/core/TextCodec.h"

namespace platform {
namespace {

// One line of the file as stored: its bytes and its line end ("\r\n", "\n",
// "\r", or nothing for a last line without one). Lines are decoded only to be
// parsed; a write puts every line it does not change back byte for byte.
struct RawLine {
    QByteArray text;
    QByteArray end;
};

std::vector<RawLine> readRawLines(const QString& path) {
    std::vector<RawLine> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lines;
    const QByteArray all = f.readAll();
    qsizetype from = 0;
    const qsizetype n = all.size();
    while (from < n) {
        qsizetype i = from;
        while (i < n && all[i] != '\n' && all[i] != '\r') ++i;
        RawLine line{all.mid(from, i - from), {}};
        if (i < n) {
            const qsizetype endLength = all[i] == '\r' && i + 1 < n && all[i + 1] == '\n' ? 2 : 1;
            line.end = all.mid(i, endLength);
            i += endLength;
        }
        lines.push_back(std::move(line));
        from = i;
    }
    return lines;
}

// "[name]" -> name, otherwise a null string.
QString sectionName(const QString& line) {
    QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']')))
        return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return {};
}

bool isComment(const QString& t) {
    return t.startsWith(QLatin1Char(';'));
}

// The key of an entry line, or a null string for any other line.
QString entryKey(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t)) return {};
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) return {};
    return t.left(eq).trimmed();
}

// The value of an entry line as read: trimmed, matching quotes removed.
QString entryValue(const QString& line) {
    const QString t = line.trimmed();
    QString v = t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
    // A value wrapped in matching quotes loses them, as the Windows rules do.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Where an entry is or would go: the section's header line and the key's line
// (-1 when missing), and the line after the section's last entry.
struct Place {
    int section = -1;
    int entry = -1;
    int insertAt = -1;
};

Place find(const std::vector<RawLine>& lines, const QString& section, const QString& key) {
    Place p;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QString line = fromGbk(lines[size_t(i)].text);
        const QString s = sectionName(line);
        if (!s.isNull()) {
            if (p.section >= 0) break;
            if (s.compare(section, Qt::CaseInsensitive) == 0) p.section = p.insertAt = i;
            continue;
        }
        if (p.section < 0) continue;
        const QString k = entryKey(line);
        if (k.isNull()) continue;
        p.insertAt = i;
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            p.entry = i;
            break;
        }
    }
    if (p.insertAt >= 0) ++p.insertAt;
    return p;
}

const QByteArray kNewLine("\r\n");

// Puts one entry into lines; false when nothing had to change.
bool put(std::vector<RawLine>& lines, const QString& section, const QString& key,
         const QString& value) {
    const Place p = find(lines, section, key);
    if (p.entry >= 0) {
        RawLine& line = lines[size_t(p.entry)];
        if (entryValue(fromGbk(line.text)) == value) return false;
        // The key keeps its spelling and spacing; only the value changes.
        const qsizetype eq = line.text.indexOf('=');
        line.text = line.text.left(eq + 1) + toGbk(value);
        return true;
    }
    const QByteArray entry = toGbk(key + QLatin1Char('=') + value);
    if (p.section >= 0) {
        RawLine& before = lines[size_t(p.insertAt - 1)];
        if (before.end.isEmpty()) before.end = kNewLine;
        lines.insert(lines.begin() + p.insertAt, RawLine{entry, before.end});
        return true;
    }
    if (!lines.empty()) {
        if (lines.back().end.isEmpty()) lines.back().end = kNewLine;
        if (!lines.back().text.trimmed().isEmpty()) lines.push_back({{}, kNewLine});
    }
    lines.push_back({toGbk(QLatin1Char('[') + section + QLatin1Char(']')), kNewLine});
    lines.push_back({entry, kNewLine});
    return true;
}

bool writable(const QString& value) {
    bool encOk = true;
    toGbk(value, &encOk);
    return encOk && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
}

}  // namespace

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& def) const {
    const std::vector<RawLine> lines = readRawLines(path_);
    const Place p = find(lines, section, key);
    return p.entry >= 0 ? entryValue(fromGbk(lines[size_t(p.entry)].text)) : def;
}

int ProfileFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString v = readString(section, key, QString());
    if (v.isNull()) return def;
    bool ok = false;
    qint64 n = 0;
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = static_cast<qint64>(v.mid(2).toULongLong(&ok, 16));
    else
        n = v.toLongLong(&ok, 10);
    if (!ok) return def;
    // Values are 32-bit: 0xFF000005 and -16777211 are the same colour code.
    return static_cast<int>(static_cast<quint32>(n & 0xFFFFFFFF));
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    return write({{section, key, value}});
}

bool ProfileFile::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::write(const QList<Entry>& entries) {
    std::vector<RawLine> lines = readRawLines(path_);
    bool ok = true;
    bool changed = false;
    for (const Entry& e : entries) {
        if (!writable(e.value)) {
            ok = false;
            continue;
        }
        changed |= put(lines, e.section, e.key, e.value);
    }
    if (!changed) return ok;

    QByteArray bytes;
    for (const RawLine& l : lines) bytes += l.text + l.end;
    // A temporary file beside it, renamed over it when complete: a failed
    // write leaves the old file whole. Settings are the user's own: 0600.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0 || f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit() && ok;
}

QString ProfileFile::pathForProgram(const QString& programPath) {
    QFileInfo fi(programPath);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return fi.absoluteDir().filePath(base + QLatin1String(".ini"));
}

}  // namespace platform
