/*
 * Exports every workbook table into a tree of folders and files under a chosen directory, then
 * writes an index.html linking to them. exportLibrary visits the workbooks in order and opens each
 * workbook and category folder through subFolder, which returns a Folder holding a directory
 * descriptor. Every later name is resolved relative to that descriptor with the *at calls, so a
 * link put in place of a folder's name later is not followed. Each Folder remembers the
 * case-folded names it has handed out, so duplicate titles get numbers within one export. File
 * bytes go through writeFile, and helper failures are thrown as ExportError and turned into a
 * failure result at the top.
 */
#include "store/Export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Library.h"
#include "store/ArticleStore.h"
#include "store/Fields.h"

namespace store {

namespace {

// Room left in a 255-byte name for " (12345).rtf" and the like.
constexpr int kMaxStemBytes = 200;

// strerror gives text in the locale's encoding, hence fromLocal8Bit.
QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Refuses C0 controls, DEL, C1 controls and the characters Windows refuses in names. It sees
// single UTF-16 units; exportFileStem deals with surrogates before calling it.
bool refusedChar(char32_t u) {
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return true;
    switch (u) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// Only the part before the first dot counts, trimmed and uppercased: "nul.backup" gives "NUL" and
// "aux " gives "AUX", both reserved.
bool reservedDeviceName(const QString& stem) {
    // Built once, on the first call.
    static const QSet<QString> names = [] {
        QSet<QString> s{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                        QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            s.insert(QStringLiteral("COM%1").arg(i));
            s.insert(QStringLiteral("LPT%1").arg(i));
        }
        return s;
    }();
    const QString base = stem.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    return names.contains(base);
}

// Cuts text to at most maxBytes of UTF-8, never inside a character.
QString cutToBytes(const QString& text, int maxBytes) {
    // Counts the UTF-8 length of each code point. Example: "a中" with maxBytes 3 gives 'a' (1
    // byte), then '中' would make 4 > 3, so "a" is returned. An unpaired high surrogate counts as 3
    // bytes.
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const char32_t u = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const int len = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        if (bytes + len > maxBytes) break;
        bytes += len;
        // Two units are skipped only when a surrogate pair was combined.
        i += u >= 0x10000 ? 2 : 1;
    }
    return text.left(i);
}

// Escapes the five markup characters so a title can go both into element text and into the quoted
// href. Control characters other than tab become spaces.
QString htmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\'':
                out += QLatin1String("&#39;");
                break;
            default:
                if (ch.unicode() < 0x20 && ch != QLatin1Char('\t'))
                    out += QLatin1Char(' ');
                else
                    out += ch;
        }
    }
    return out;
}

QString hrefOf(const QStringList& segments) {
    QStringList parts;
    // Each segment is percent-encoded on its own and joined with '/', giving a path relative to
    // index.html; "A B" becomes "A%20B".
    for (const QString& s : segments) parts << QString::fromLatin1(QUrl::toPercentEncoding(s));
    return parts.join(QLatin1Char('/'));
}

// One open folder, reached without following links.
class Folder {
  public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left at -1, so only one destructor closes the descriptor.
    Folder(Folder&& o) noexcept : fd_(o.fd_), used_(std::move(o.used_)) { o.fd_ = -1; }
    // The moved-from object takes the old descriptor and closes it when it dies.
    Folder& operator=(Folder&& o) noexcept {
        std::swap(fd_, o.fd_);
        std::swap(used_, o.used_);
        return *this;
    }
    int fd() const { return fd_; }
    // Marks a name as taken so uniqueName passes over it.
    void reserve(const QString& name) { used_.insert(name.toCaseFolded()); }

    // A name not yet given out in this folder by this export (letter case
    // ignored, as other file systems do) for which accept() holds.
    template <typename Accept>
    QString uniqueName(const QString& stem, const QString& ext, Accept accept) {
        // n == 1 gives "stem.ext", then "stem (2).ext", "stem (3).ext". A name that accept()
        // refuses is recorded too, so it is not tried again.
        for (int n = 1;; ++n) {
            const QString name =
                n == 1 ? stem + ext : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
            const QString key = name.toCaseFolded();
            if (used_.contains(key)) continue;
            if (!accept(name)) {
                used_.insert(key);
                continue;
            }
            used_.insert(key);
            return name;
        }
    }

  private:
    int fd_ = -1;
    QSet<QString> used_;
};

// Thrown from helpers, including from inside uniqueName's lambdas, and caught only in
// exportLibrary.
class ExportError {
  public:
    QString message;
};

// Opens (making it when missing) the folder `name` in parent; a name that is
// a link, a file or another user's folder is passed over for a numbered one.
Folder subFolder(Folder& parent, const QString& stem, QString* chosen) {
    Folder result;
    *chosen = parent.uniqueName(stem, QString(), [&](const QString& name) {
        const QByteArray n = QFile::encodeName(name);
        if (::mkdirat(parent.fd(), n.constData(), 0700) != 0 && errno != EEXIST)
            throw ExportError{QStringLiteral("无法创建文件夹 %1：%2").arg(name, reason(errno))};
        const int fd =
            ::openat(parent.fd(), n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        // The owner is checked on the opened descriptor rather than on the name, so the folder
        // checked is the one kept.
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
            ::close(fd);
            return false;
        }
        result = Folder(fd);
        return true;
    });
    return result;
}

// Writes bytes as `name` in the folder: a new 0600 file under a temporary
// name, then renamed over whatever file or link had the name.
void writeFile(const Folder& folder, const QString& name, const QByteArray& bytes,
               const QString& shownPath) {
    QByteArray tmp;
    int fd = -1;
    // Up to 16 random base-36 names. O_EXCL guarantees a new file; any error other than EEXIST
    // stops at once, and errno at the throw is that of the last openat.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = ".yunjan-export-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
              ".tmp";
        fd = ::openat(folder.fd(), tmp.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw ExportError{QStringLiteral("无法写入 %1：%2").arg(shownPath, reason(errno))};
    qsizetype done = 0;
    int err = 0;
    // Loops over short writes and retries on EINTR.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += n;
    }
    // A close error counts too, since it can report a delayed write failure. Only the first error
    // is kept.
    if (::close(fd) != 0 && err == 0) err = errno;
    // renameat replaces an existing file, or a link itself, without following it. On any failure
    // the temporary file is removed.
    if (err == 0 && ::renameat(folder.fd(), tmp.constData(), folder.fd(),
                               QFile::encodeName(name).constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlinkat(folder.fd(), tmp.constData(), 0);
        throw ExportError{QStringLiteral("无法写入 %1：%2").arg(shownPath, reason(err))};
    }
}

// A name for a file: free, or held by a file or a link (which the rename
// replaces), never by a folder.
bool fileNameUsable(const Folder& folder, const QString& name) {
    // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, which the rename replaces. A
    // failed stat, usually a missing name, counts as usable.
    struct stat st {};
    if (::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    return !S_ISDIR(st.st_mode);
}

// The index tree is collected during the export and rendered by indexHtml at the end.
struct IndexEntry {
    QString title;
    QString file;
};
struct IndexCategory {
    QString name;    // as stored
    QString folder;  // its folder's name
    QList<IndexEntry> entries;
};
struct IndexWorkbook {
    QString name;
    QList<IndexCategory> categories;
};

// Links use the folder and file names actually written (IndexWorkbook::name is the folder name),
// while headings show the stored names. An empty category shows the placeholder name.
QByteArray indexHtml(const QList<IndexWorkbook>& books) {
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>云笺录 文章目录</title>\n</head>\n<body>\n<h1>云笺录 文章目录</h1>\n");
    for (const IndexWorkbook& b : books) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(htmlEscaped(b.name));
        for (const IndexCategory& c : b.categories) {
            html += QStringLiteral("<h3>%1</h3>\n<ul>\n")
                        .arg(htmlEscaped(c.name.isEmpty() ? QStringLiteral("未分类") : c.name));
            for (const IndexEntry& e : c.entries) {
                html += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                            .arg(hrefOf({b.name, c.folder, e.file}), htmlEscaped(e.title));
            }
            html += QStringLiteral("</ul>\n");
        }
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

QByteArray utf8WithMark(const QString& text) {
    // The UTF-8 byte-order mark, followed by the text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace

// Surrogate pairs are kept, while lone surrogates and refused characters become '_'. Example:
// "../etc" becomes "_etc" once the leading dot is stripped; "  CON. " becomes "CON", then "_CON".
QString exportFileStem(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += ch;
            out += text.at(++i);
        } else if (ch.isSurrogate() || refusedChar(ch.unicode())) {
            out += QLatin1Char('_');
        } else {
            out += ch;
        }
    }
    // No hidden names, no "." or "..", nothing other systems trim away.
    qsizetype start = 0;
    while (start < out.size() && (out.at(start) == QLatin1Char('.') || out.at(start).isSpace()))
        ++start;
    out = out.mid(start);
    out = cutToBytes(out, kMaxStemBytes);
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace())) out.chop(1);
    if (out.isEmpty()) return QStringLiteral("无标题");
    // The prefix adds one byte, still within a 255-byte name.
    if (reservedDeviceName(out)) out.prepend(QLatin1Char('_'));
    return out;
}

base::Result<ExportResult> exportLibrary(Connection& c, const QString& dir,
                                         const ExportOptions& options,
                                         const ExportProgress& progress,
                                         const ExportWorkbookDone& workbookDone) {
    ExportResult result;
    try {
        // Folders made here are the user's alone; existing ones stay as they are.
        QString sofar;
        // Each component of the absolute path is made in turn with 0700, and existing ones are
        // left alone. "/home/u/out" tries "/home", "/home/u", then "/home/u/out".
        for (const QString& part : QDir::cleanPath(QDir(dir).absolutePath())
                                       .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            sofar += QLatin1Char('/') + part;
            if (::mkdir(QFile::encodeName(sofar).constData(), 0700) != 0 && errno != EEXIST)
                return base::failure(
                    QStringLiteral("无法创建文件夹 %1：%2").arg(sofar, reason(errno)));
        }
        const int rootFd =
            ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0)
            return base::failure(QStringLiteral("无法打开文件夹 %1：%2").arg(dir, reason(errno)));
        Folder root(rootFd);
        // Keeps any workbook folder from being named index.html.
        root.reserve(QStringLiteral("index.html"));

        QList<int> positions;
        int total = 0;
        // The first pass sums the row counts for the progress total and records which tables
        // exist, so the second pass visits the same ones.
        for (int p = 0; p < base::kWorkbookCount; ++p) {
            const QString table = workbookTable(p);
            if (!c.tableExists(table)) continue;
            positions << p;
            RecordSet count(c);
            count.setSql(QStringLiteral("select count(*) as n from ") + table);
            count.open();
            total += count.asInteger(QStringLiteral("n"));
        }

        QList<IndexWorkbook> index;
        int done = 0;
        for (const int p : positions) {
            // Names are taken by position; a missing or blank one falls back to the default.
            QString bookName = options.workbookNames.value(p).trimmed();
            if (bookName.isEmpty()) bookName = base::defaultWorkbookName(p);
            QString bookFolderName;
            Folder book = subFolder(root, exportFileStem(bookName), &bookFolderName);
            IndexWorkbook ib{bookFolderName, {}};
            ExportedWorkbook eb{bookFolderName, 0, 0};

            // Categories by the engine's idea of sameness (letter case ignored).
            QHash<QString, int> categoryOf;
            // A vector of move-only Folders. The reference at the next use is taken after this
            // iteration's push_back, so growth never leaves it dangling.
            std::vector<Folder> folders;

            RecordSet rs(c);
            // Ordered by seqno, so duplicate titles are numbered in that order.
            rs.setSql(QStringLiteral("select * from ") + workbookTable(p) +
                      QStringLiteral(" ORDER  By [seqno]"));
            rs.open();
            for (; !rs.eof(); rs.next()) {
                const QString group = rs.asString(kFieldGroup);
                const QString key = group.toCaseFolded();
                auto it = categoryOf.find(key);
                if (it == categoryOf.end()) {
                    QString folderName;
                    folders.push_back(subFolder(
                        book, exportFileStem(group.isEmpty() ? QStringLiteral("未分类") : group),
                        &folderName));
                    ib.categories.append(IndexCategory{group, folderName, {}});
                    it = categoryOf.insert(key, int(folders.size()) - 1);
                }
                Folder& folder = folders[size_t(*it)];
                IndexCategory& cat = ib.categories[*it];

                const QString title = rs.asString(kFieldTheme);
                const bool rtf = rs.asBoolean(kFieldIsFormat);
                QByteArray bytes;
                // A null body writes an empty file. Rich text is written as stored; plain text
                // goes through encodeText or UTF-8 with a mark.
                if (!rs.isNull(kFieldContent)) {
                    if (rtf) {
                        bytes = rs.readBlob(kFieldContent);
                    } else {
                        const QString text = rs.asString(kFieldContent);
                        bytes = options.encodeText ? options.encodeText(text) : utf8WithMark(text);
                    }
                }
                const QString ext = rtf ? QStringLiteral(".rtf") : QStringLiteral(".txt");
                const QString fileName = folder.uniqueName(
                    exportFileStem(title), ext,
                    [&](const QString& name) { return fileNameUsable(folder, name); });
                // The full path is built only for error messages; writing goes through the
                // descriptor.
                writeFile(folder, fileName, bytes,
                          QDir(dir).filePath(bookFolderName + QLatin1Char('/') + cat.folder +
                                             QLatin1Char('/') + fileName));
                cat.entries.append(IndexEntry{title, fileName});
                ++eb.articles;
                ++result.articles;
                ++done;
                // A false return ends this workbook's loop; the workbook is still counted and
                // reported, then the export returns before the index is written.
                if (progress && !progress(done, total)) {
                    result.cancelled = true;
                    break;
                }
            }
            rs.close();
            eb.categories = int(ib.categories.size());
            result.categories += eb.categories;
            result.workbooks.append(eb);
            index.append(std::move(ib));
            if (workbookDone) workbookDone(eb);
            if (result.cancelled) return result;
        }
        // Reached only when no callback cancelled, so the index lists every article written.
        writeFile(root, QStringLiteral("index.html"), indexHtml(index),
                  QDir(dir).filePath(QStringLiteral("index.html")));
    } catch (const ExportError& e) {
        return base::failure(e.message);
    } catch (const StoreError& e) {
        return base::failure(QStringLiteral("读取文库失败：%1").arg(e.message()));
    }
    return result;
}

}  // namespace store
