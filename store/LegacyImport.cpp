/*
 * Converts an old Jet library into the engine's format by running a separate tool as a child
 * process. The tool's stdout lines give progress, per-table row counts and losses.
 * convertJetDatabase runs the tool into a temporary file, checks the result with
 * checkImportedDatabase and lets the caller accept any losses, described by describeImportLosses.
 * It then keeps the original under a second name, by hard link or by copy, and renames the result
 * over the original. Helpers here also decode legacy plain text and turn RTF text into code-page
 * bytes; g_toolPath is the one shared state, set through setImportToolPath.
 */
#include "store/LegacyImport.h"

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "store/ArticleStore.h"
#include "store/Engine.h"
#include "store/Keys.h"

namespace store {

namespace {

// Set by setImportToolPath; while empty, importToolPath falls back to the executable's directory.
QString g_toolPath;

QByteArray convert(const char* to, const char* from, const QByteArray& in, bool* lossless) {
    *lossless = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        *lossless = false;
        return QByteArray();
    }
    QByteArray out;
    // Four output bytes for each input byte plus 16 leave room for UTF-8 from the source encodings
    // used here.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    // iconv stops at an invalid or cut sequence, and the loop writes U+FFFD, skips exactly one
    // input byte and resumes: "A" followed by a cut two-byte character ends as "A" plus one
    // replacement.
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
        if (errno == E2BIG) break;  // cannot happen with the room given
        // A byte that is no character (or a cut one at the end): U+FFFD.
        *lossless = false;
        static const char kReplacement[] = "\xEF\xBF\xBD";
        if (dstLeft < 3) break;
        memcpy(dst, kReplacement, 3);
        dst += 3;
        dstLeft -= 3;
        ++src;
        --srcLeft;
    }
    iconv_close(cd);
    // Shrinks the buffer to the bytes written; a false *lossless tells the caller that
    // replacements were made.
    out.resize(qsizetype(dst - out.data()));
    return out;
}

// A leading FF FE decides alone. Otherwise the length must be even and at least a quarter of the
// odd-position bytes must be zero: 10 bytes give 5 such positions, so 2 zeros suffice.
bool looksLikeUtf16(const QByteArray& b) {
    if (b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xFE) return true;
    if (b.size() < 2 || b.size() % 2 != 0) return false;
    // GBK text has no zero bytes; UTF-16 text of Latin letters and digits
    // has one in every second byte.
    int zeros = 0;
    for (qsizetype i = 1; i < b.size(); i += 2)
        if (b[i] == 0) ++zeros;
    return zeros * 4 >= b.size() / 2;
}

// Flushes a file or a directory to disk, and a path that cannot be opened is skipped; on a
// directory this makes renames and links in it durable.
void syncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The same device and inode mean two names of one file; a name that cannot be stat'ed gives false.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Also removes the engine's -journal file beside path, so a later run under the same name finds
// neither.
void removeWithJournal(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

}  // namespace

// Compares the first 19 bytes with the Jet signature; a shorter or unreadable file is not Jet.
bool isJetFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(19);
    return head == QByteArray("\x00\x01\x00\x00Standard Jet DB", 19);
}

// Decodes as UTF-16LE when looksLikeUtf16 says so, else as GB18030. Trailing zero bytes or
// characters are dropped either way, and undecodable GB18030 bytes become U+FFFD.
QString decodeLegacyPlainText(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (looksLikeUtf16(b)) {
        if (b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xFE) b.remove(0, 2);
        // size()/2 drops an odd last byte, which only a text with the FF FE mark can reach here.
        QString s =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
        while (s.endsWith(QChar(0))) s.chop(1);
        return s;
    }
    while (b.endsWith('\0')) b.chop(1);
    bool lossless = true;
    return QString::fromUtf8(convert("UTF-8", "GB18030", b, &lossless));
}

QByteArray rtfBytesFromText(const QString& rtf) {
    QByteArray out;
    out.reserve(rtf.size() + 16);
    iconv_t cd = iconv_open("GBK", "UTF-8");
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        // One character, a surrogate pair counted as one.
        QString ch(c);
        if (c.isHighSurrogate() && i + 1 < rtf.size() && rtf[i + 1].isLowSurrogate())
            ch += rtf[++i];
        QByteArray in = ch.toUtf8();
        char buf[8];
        char* src = in.data();
        size_t srcLeft = size_t(in.size());
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        // A surrogate pair makes ch two units long and is never sent to iconv, so both halves
        // become escapes.
        if (cd != iconv_t(-1) && ch.size() == 1 &&
            iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) {
            out.append(buf, qsizetype(dst - buf));
        } else {
            // Resets the converter's state after a failed call so the next character starts clean.
            if (cd != iconv_t(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
            for (const QChar u : ch) out += "\\u" + QByteArray::number(qint16(u.unicode())) + '?';
        }
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    return out;
}

// Writes the format parseImportLossLine reads: a damaged article with runs of white space in its
// text collapsed, else the table's missing count.
QByteArray importLossLine(const ImportLoss& loss) {
    if (!loss.article.isEmpty())
        return "damaged " + loss.table.toUtf8() + ' ' + loss.article.simplified().toUtf8();
    return "lost " + loss.table.toUtf8() + ' ' + QByteArray::number(loss.missing);
}

bool parseImportLossLine(const QString& line, ImportLoss* loss) {
    static const QRegularExpression lost(QStringLiteral("^lost (datum\\d?|UsersData) (-1|\\d+)$"));
    static const QRegularExpression damaged(
        QStringLiteral("^damaged (datum\\d?) (-|-?\\d+)( .*)?$"));
    // Only datum tables with at most one digit qualify, plus UsersData for lost lines; any other
    // line returns false and leaves *loss untouched.
    if (const auto m = lost.match(line); m.hasMatch()) {
        *loss = ImportLoss{m.captured(1), m.captured(2).toInt(), QString()};
        return true;
    }
    if (const auto m = damaged.match(line); m.hasMatch()) {
        *loss = ImportLoss{m.captured(1), 0, (m.captured(2) + m.captured(3)).trimmed()};
        return true;
    }
    return false;
}

// Tables come in the fixed order datum to datum3, then UsersData; losses of any other table are
// not described, and an empty list gives an empty string.
QString describeImportLosses(const QList<ImportLoss>& losses) {
    static const char* const kTables[] = {"datum", "datum1", "datum2", "datum3"};
    QStringList lines;
    auto workbook = [](int i) { return QStringLiteral("工作簿“%1”").arg(defaultWorkbookName(i)); };
    for (int i = 0; i < 4; ++i) {
        const QString table = QString::fromLatin1(kTables[i]);
        QStringList titles;
        for (const ImportLoss& l : losses) {
            if (l.table != table) continue;
            // -1 means the whole table could not be read, a positive count means rows with unknown
            // titles, and 0 marks one damaged article whose title is collected.
            if (l.missing < 0)
                lines << QStringLiteral("%1（%2）整个无法读取，篇数不明。").arg(workbook(i), table);
            else if (l.missing > 0)
                lines << QStringLiteral("%1（%2）中有 %3 篇文章无法读取，标题不明。")
                             .arg(workbook(i), table)
                             .arg(l.missing);
            else
                titles << QStringLiteral("“%1”").arg(l.article.section(u' ', 1).isEmpty()
                                                         ? QStringLiteral("（无标题）")
                                                         : l.article.section(u' ', 1));
        }
        if (!titles.isEmpty())
            lines << QStringLiteral("%1（%2）中有 %3 篇文章的正文无法完整读取，将只保留标题：%4")
                         .arg(workbook(i), table)
                         .arg(titles.size())
                         .arg(titles.join(QStringLiteral("、")));
    }
    for (const ImportLoss& l : losses) {
        if (l.table != QLatin1String("UsersData")) continue;
        if (l.missing < 0)
            lines << QStringLiteral(
                "用户表无法读取：原有的用户和登录密码都将丢失，只留下没有密码的用户 Admin。");
        else
            lines
                << QStringLiteral("用户表中有 %1 个用户无法读取，他们将无法登录。").arg(l.missing);
    }
    return lines.join(u'\n');
}

QString importToolPath() {
    if (!g_toolPath.isEmpty()) return g_toolPath;
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("yunjan-import-mdb"));
}

void setImportToolPath(const QString& path) {
    g_toolPath = path;
}

// A 100 MiB file gets 60000 + 100 × 2000 = 260000 ms. Only whole MiB count, so files under 1 MiB
// get 60 s, and from 1770 MiB on the one-hour cap applies.
int importTimeLimitMs(qint64 fileSize) {
    // libmdb reads about 80 MB a second here; leave a wide margin.
    const qint64 ms = 60000 + fileSize / (1024 * 1024) * 2000;
    return int(qMin<qint64>(ms, 3600000));
}

ImportRun runImportTool(const QString& source, const QString& dest, int timeLimitMs,
                        const ImportProgress& progress) {
    ImportRun run;
    const QString tool = importToolPath();
    // Each return before the start leaves dest untouched and run.ok false.
    if (!QFileInfo(tool).isExecutable()) {
        run.message = QStringLiteral("找不到数据库转换程序：") + tool;
        return run;
    }
    if (QFileInfo::exists(dest)) {  // never overwritten, and never removed below
        run.message = QStringLiteral("目标文件已经存在：") + dest;
        return run;
    }
    QProcess p;
    p.setProgram(tool);
    p.setArguments({QStringLiteral("--progress"), source, dest});
    // The child never outlives this process.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start();
    if (!p.waitForStarted(10000)) {
        run.message = QStringLiteral("无法启动数据库转换程序：") + tool;
        return run;
    }
    // The deadline counts from a successful start, not from the call.
    const QDeadlineTimer deadline(timeLimitMs);
    QByteArray out;
    qsizetype scanned = 0;
    static const QRegularExpression progressLine(QStringLiteral("^progress (\\d+) (\\d+)$"));
    // Appends new stdout and parses only complete lines from offset scanned; a partial last line
    // waits for its newline, and lines matching no pattern are ignored.
    auto scan = [&] {
        out += p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = out.indexOf('\n', scanned)) >= 0) {
            const QString line = QString::fromUtf8(out.mid(scanned, nl - scanned)).trimmed();
            scanned = nl + 1;
            const auto m = progressLine.match(line);
            if (m.hasMatch()) {
                if (progress) progress(m.captured(1).toLongLong(), m.captured(2).toLongLong());
                continue;
            }
            static const QRegularExpression countLine(QStringLiteral("^(datum\\d?): (\\d+)$"));
            const auto c = countLine.match(line);
            if (c.hasMatch()) {
                run.counts << qMakePair(c.captured(1), c.captured(2).toInt());
                continue;
            }
            ImportLoss loss;
            if (parseImportLossLine(line, &loss)) run.losses << loss;
        }
    };
    bool timedOut = false;
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            p.kill();
            p.waitForFinished(5000);
            break;
        }
        // Waits at most 50 ms and at least 1 ms, so the deadline is checked often and a nearly
        // spent deadline never gives a zero or negative wait.
        p.waitForReadyRead(int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
        scan();
        // A zero wait lets QProcess notice an exit that came without new output, which ends the
        // loop.
        if (p.state() != QProcess::NotRunning) p.waitForFinished(0);
    }
    // Picks up output written between the last poll and the exit.
    scan();
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // Checked in this order: timeout, crash, nonzero exit, count lines. Success needs a clean exit
    // and exactly four count lines.
    if (timedOut) {
        run.message = QStringLiteral("读取数据库文件超时，文件可能已损坏。");
    } else if (p.exitStatus() == QProcess::CrashExit) {
        run.message = QStringLiteral("读取数据库文件时转换程序意外终止，文件可能已损坏。");
    } else if (p.exitCode() != 0) {
        // The tool's own message is its last line; libmdb may have said more before.
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        run.message = lines.isEmpty() ? QStringLiteral("数据库文件转换失败。") : lines.back();
    } else if (run.counts.size() != 4) {
        run.message = QStringLiteral("数据库转换程序没有给出结果。");
    } else {
        run.ok = true;
    }
    // On any failure dest and its journal are removed; dest did not exist before the start.
    if (!run.ok) removeWithJournal(dest);
    return run;
}

// Table names come only from lines matching datum\d?, so the SQL built below holds no other text.
// Each count(*) must equal the tool's count, and UsersData must exist.
base::Result<void> checkImportedDatabase(const QString& dest,
                                         const QList<QPair<QString, int>>& counts) {
    // A Jet library with a start-up password converts into a library
    // encrypted under it, which the tool checked under that key.
    if (probeLibrary(dest, fixedKey()) == LibraryAccess::NeedsKey) return {};
    try {
        Connection c;
        c.setConnectionString(makeConnectionString(dest, QString::fromLatin1(kDatabasePassword)));
        c.open();
        for (const auto& [table, n] : counts) {
            RecordSet rs(c);
            rs.setSql(QStringLiteral("select count(*) as n from ") + table);
            rs.open();
            if (rs.asInteger(QStringLiteral("n")) != n)
                return base::failure(
                    QStringLiteral("转换后的数据库中 %1 的文章数不对。").arg(table));
        }
        if (!c.tableExists(QStringLiteral("UsersData")))
            return base::failure(QStringLiteral("转换后的数据库中没有用户表。"));
        c.close();
    } catch (const std::exception&) {
        return base::failure(QStringLiteral("转换后的数据库无法打开。"));
    }
    return {};
}

QString keptOriginalPath(const QString& dbPath) {
    const QFileInfo fi(dbPath);
    const QDir dir = fi.absoluteDir();
    const QString base = fi.completeBaseName();
    for (int n = 0;; ++n) {
        const QString name =
            n == 0 ? base + QStringLiteral(".jet.mdb") : base + QStringLiteral(".jet%1.mdb").arg(n);
        const QString p = dir.absoluteFilePath(name);
        // A name already linked to this very file was left by an earlier
        // conversion that ended before its last step: use it again.
        if (!QFileInfo::exists(p) || sameFile(p, dbPath)) return p;
    }
}

// A failure before the final rename leaves db as it was, with the temporary file removed.
JetConversion convertJetDatabase(const QString& dbPath, int timeLimitMs,
                                 const ImportProgress& progress,
                                 const std::function<bool(const QString&)>& acceptLosses) {
    JetConversion r;
    const QString db = QFileInfo(dbPath).absoluteFilePath();
    if (!isJetFile(db)) {
        r.message = QStringLiteral("不是 Access（Jet）格式的数据库文件：") + db;
        return r;
    }
    if (timeLimitMs <= 0) timeLimitMs = importTimeLimitMs(QFileInfo(db).size());
    const QString temp = db + QStringLiteral(".converting");
    removeWithJournal(temp);  // left by a conversion that did not finish

    const ImportRun run = runImportTool(db, temp, timeLimitMs, progress);
    if (!run.ok) {
        r.message = run.message;
        return r;
    }
    if (const auto checked = checkImportedDatabase(temp, run.counts); !checked) {
        removeWithJournal(temp);
        r.message = checked.error();
        return r;
    }
    if (!run.losses.isEmpty()) {
        const QString what = describeImportLosses(run.losses);
        // Without an acceptLosses callback any loss rejects the conversion; the callback gets the
        // same text that the message carries.
        if (!acceptLosses || !acceptLosses(what)) {
            removeWithJournal(temp);
            r.message = QStringLiteral("数据库文件已损坏，有内容无法读取：\n") + what;
            return r;
        }
    }
    // The converted bytes reach the disk before any name points to them.
    syncPath(temp);

    // The original gets its second name first; until the rename below the
    // database name still holds it.
    const QString kept = keptOriginalPath(db);
    const QByteArray keptN = QFile::encodeName(kept), dbN = QFile::encodeName(db);
    // Skipped when kept already links to db from an earlier run; otherwise a hard link keeps the
    // original without copying it.
    if (!sameFile(kept, db) && ::link(dbN.constData(), keptN.constData()) != 0) {
        // No hard links here: a full copy, put in place by a rename.
        const QString part = kept + QStringLiteral(".part");
        QFile::remove(part);
        if (!QFile::copy(db, part)) {
            QFile::remove(part);
            removeWithJournal(temp);
            r.message = QStringLiteral("无法保留原数据库文件：") + kept;
            return r;
        }
        syncPath(part);
        // The copy appears under kept only when complete, so an interrupted run leaves at most the
        // .part file.
        if (::rename(QFile::encodeName(part).constData(), keptN.constData()) != 0) {
            QFile::remove(part);
            removeWithJournal(temp);
            r.message = QStringLiteral("无法保留原数据库文件：") + kept;
            return r;
        }
    }
    // Flushing the directory makes the kept name durable before db is replaced; after the rename
    // it is flushed again for the new entry.
    syncPath(QFileInfo(db).absolutePath());
    // rename swaps db in one step, so db names either the Jet original or the whole conversion; on
    // failure the kept name stays in place.
    if (::rename(QFile::encodeName(temp).constData(), dbN.constData()) != 0) {
        removeWithJournal(temp);
        r.message = QStringLiteral("无法把转换后的数据库放到原位置：") + db;
        return r;
    }
    syncPath(QFileInfo(db).absolutePath());
    r.ok = true;
    r.keptAs = kept;
    return r;
}

}  // namespace store
