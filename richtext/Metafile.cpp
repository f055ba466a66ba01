/*
 * Turns untrusted WMF and EMF bytes into images by running outside converters on copies in a
 * private temporary folder, under resource limits, and feeds the results to documents without
 * blocking the window. convertMetafile does the blocking work: it writes the bytes, runs one
 * converter (WMF) or two (EMF through SVG) with runConverter, then reads and checks the PNG.
 * metafileImage, called on the GUI thread, first asks a session cache keyed by a hash of type and
 * bytes; on a miss it records the picture name in the document's DocumentJobs and queues a job on
 * MetafileService's one-thread pool. The job stores its result, a null image on failure, in the
 * cache and posts it back to the GUI thread, where each registered document waiting for that key
 * puts the picture in.
 */
#include "richtext/Metafile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "platform/core/PrivateFiles.h"
#include "richtext/Log.h"
#include "richtext/RtfFormat.h"

namespace richtext {

namespace {

// g_toolsLock guards g_tools, which pool jobs read through metafileTools() while tests may replace
// it.
QMutex g_toolsLock;
MetafileTools g_tools;
// Counted before start(), so a converter that fails to start still counts.
std::atomic<int> g_runs{0};

// Runs one converter and waits for it until the deadline. Its limits are
// set in the child before it starts: no more processor time than the
// deadline allows, no file larger than the output limit, a bounded address
// space, no core file, and files readable by the user alone.
bool runConverter(const QString& program, const QStringList& args, const QString& dir,
                  const QDeadlineTimer& deadline, QString* why) {
    // One deadline serves every converter of a conversion, so the second EMF step gets only the
    // time the first left.
    const qint64 msLeft = deadline.remainingTime();
    if (msLeft <= 0) {
        *why = QStringLiteral("time limit reached");
        return false;
    }
    // Rounded up and never zero: 4500 ms left gives 4 + 1 = 5 CPU seconds, 300 ms gives 1.
    const rlim_t cpuSeconds = rlim_t(msLeft / 1000 + 1);
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(dir);
    // No pipes, so the child cannot wait for input or fill output buffers nobody reads.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // With umask 077, any file the converter creates is readable by the user alone.
    p.setChildProcessModifier([cpuSeconds] {
        // only async-signal-safe calls here: this runs between fork and exec
        ::umask(077);
        struct rlimit r {};
        // Soft and hard limits are set equal, so the child cannot raise them again.
        r.rlim_cur = r.rlim_max = cpuSeconds;
        ::setrlimit(RLIMIT_CPU, &r);
        r.rlim_cur = r.rlim_max = rlim_t(kMaxMetafileOutputBytes);
        ::setrlimit(RLIMIT_FSIZE, &r);
        // The address space is capped at 1 GiB.
        r.rlim_cur = r.rlim_max = rlim_t(1) << 30;
        ::setrlimit(RLIMIT_AS, &r);
        r.rlim_cur = r.rlim_max = 0;
        ::setrlimit(RLIMIT_CORE, &r);
    });
    ++g_runs;
    p.start();
    // At least 1 ms, so an expired deadline still gives a bounded wait rather than a zero or
    // negative timeout.
    if (!p.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
        *why = QStringLiteral("%1 did not start: %2").arg(program, p.errorString());
        return false;
    }
    if (!p.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
        // The child is killed and reaped for up to two seconds, so no process outlives the
        // conversion.
        p.kill();
        p.waitForFinished(2000);
        *why = QStringLiteral("%1 took too long and was stopped").arg(program);
        return false;
    }
    // A child ended by a signal, such as the one sent when it passes its CPU or file-size limit,
    // is a crash exit and fails here.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("%1 failed (exit %2)").arg(program).arg(p.exitCode());
        return false;
    }
    return true;
}

// The type, then a NUL byte, then the bytes: the same bytes read as "wmf" and as "emf" get
// different keys.
QByteArray cacheKey(const QByteArray& bytes, const QString& type) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(type.toLatin1());
    h.addData(QByteArrayView("\0", 1));
    h.addData(bytes);
    return h.result();
}

// The session's converted images; a failed conversion is kept as a null
// image so that it is not tried again.
QMutex g_cacheLock;
QCache<QByteArray, QImage>& cache() {
    // Costs are counted in KiB: 64 MiB / 1024 gives a total cost of 65536.
    static QCache<QByteArray, QImage> c(int(kMetafileCacheBytes / 1024));
    return c;
}

// Whether the session tried these bytes; the image (null when it failed).
bool lookup(const QByteArray& key, QImage* img) {
    // The image is copied while the lock is held, because the cache may evict and delete its
    // object once the lock is released.
    const QMutexLocker lock(&g_cacheLock);
    const QImage* found = cache().object(key);
    if (!found) return false;
    *img = *found;
    return true;
}

void remember(const QByteArray& key, const QImage& img) {
    const QMutexLocker lock(&g_cacheLock);
    // A null image costs 0 KiB, so its cost is raised to 1.
    cache().insert(key, new QImage(img), int(qMax<qint64>(1, img.sizeInBytes() / 1024)));
}

class DocumentJobs;

// Lives in the GUI thread; runs the conversions on a thread of its own and
// hands each result to the documents waiting for it.
class MetafileService : public QObject {
  public:
    explicit MetafileService(QObject* parent) : QObject(parent) {
        // One thread, so conversions run one at a time; an idle thread ends after 30 s.
        pool_.setMaxThreadCount(1);
        pool_.setExpiryTimeout(30000);
    }
    ~MetafileService() override {
        // Jobs not yet started are dropped, and the one that is running is waited for.
        pool_.clear();
        pool_.waitForDone();
    }
    MetafileService(const MetafileService&) = delete;
    MetafileService& operator=(const MetafileService&) = delete;

    static MetafileService* instance() {
        static QPointer<MetafileService> service;
        QCoreApplication* app = QCoreApplication::instance();
        // Off the GUI thread there is no service, so nothing is queued from other threads.
        if (!app || QThread::currentThread() != app->thread()) return nullptr;
        if (!service) service = new MetafileService(app);
        return service;
    }

    void start(std::function<void()> job) { pool_.start(std::move(job)); }
    void deliver(const QByteArray& key, const QImage& img);

    // DocumentJobs objects add and remove themselves here; deliver() walks this list.
    QList<DocumentJobs*> documents;

  private:
    QThreadPool pool_;
};

// A document's conversions: which pictures wait for which bytes, how many
// it started, and a flag the queued jobs look at before they run.
class DocumentJobs : public QObject {
  public:
    DocumentJobs(QTextDocument* doc, MetafileService* service)
        : QObject(doc), doc_(doc), service_(service) {
        setObjectName(QStringLiteral("rtfpic-metafiles"));
        service->documents.append(this);
    }
    ~DocumentJobs() override {
        *alive = false;
        if (service_) service_->documents.removeOne(this);
    }
    DocumentJobs(const DocumentJobs&) = delete;
    DocumentJobs& operator=(const DocumentJobs&) = delete;

    void reset() {
        *alive = false;
        alive = std::make_shared<std::atomic<bool>>(true);
        waiting.clear();
        started = 0;
    }

    void deliver(const QByteArray& key, const QImage& img) {
        const auto it = waiting.find(key);
        if (it == waiting.end()) return;
        // The names are copied before the entry is erased.
        const QStringList names = it.value();
        waiting.erase(it);
        if (img.isNull()) return;  // the grey box stays
        for (const QString& name : names) addPicture(doc_, name, img);
        // The picture keeps the size of its format: only a repaint is needed.
        emit doc_->documentLayout()->update();
    }

    QHash<QByteArray, QStringList> waiting;
    int started = 0;
    // Shared with every queued job, so the flag outlives this object.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  private:
    QTextDocument* doc_;
    QPointer<MetafileService> service_;
};

void MetafileService::deliver(const QByteArray& key, const QImage& img) {
    // Walks a copy of the list, not the list itself.
    const QList<DocumentJobs*> docs = documents;
    for (DocumentJobs* d : docs) d->deliver(key, img);
}

DocumentJobs* jobsOf(const QTextDocument* doc) {
    // Only a direct child with this name counts, which is the one convertMetafilesIn() makes.
    return doc ? doc->findChild<DocumentJobs*>(QStringLiteral("rtfpic-metafiles"),
                                               Qt::FindDirectChildrenOnly)
               : nullptr;
}

}  // namespace

MetafileTools metafileTools() {
    const QMutexLocker lock(&g_toolsLock);
    return g_tools;
}

void setMetafileTools(const MetafileTools& tools) {
    const QMutexLocker lock(&g_toolsLock);
    g_tools = tools;
}

bool isMetafileType(const QString& type) {
    return type == QLatin1String("wmf") || type == QLatin1String("emf");
}

QImage convertMetafile(const QByteArray& bytes, const QString& type, QSize size, QString* error) {
    QString why;
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return QImage();
    };
    if (!isMetafileType(type)) return fail(QStringLiteral("not a metafile"));
    if (bytes.isEmpty()) return fail(QStringLiteral("no bytes"));
    if (bytes.size() > kMaxMetafileBytes) return fail(QStringLiteral("metafile too large"));
    const MetafileTools tools = metafileTools();
    // The timer starts once, so the file work and all converter runs share timeLimitMs.
    const QDeadlineTimer deadline(tools.timeLimitMs);

    // An invalid or empty size becomes 1600x1600; 4000x1000 scales to 1600x400; expandedTo raises
    // a side that scaling rounded to 0 back to 1.
    if (!size.isValid() || size.isEmpty()) size = QSize(kMaxMetafileSide, kMaxMetafileSide);
    if (size.width() > kMaxMetafileSide || size.height() > kMaxMetafileSide)
        size = size.scaled(kMaxMetafileSide, kMaxMetafileSide, Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    const QString w = QString::number(size.width()), h = QString::number(size.height());

    const auto base = platform::privateRuntimeFolder();
    if (!base.ok()) return fail(base.error());
    // The folder and its copies are removed when dir goes out of scope, on every return path.
    QTemporaryDir dir(base.value() + QStringLiteral("/metafile-XXXXXX"));  // made 0700
    if (!dir.isValid()) return fail(dir.errorString());
    const QString in = dir.filePath(type == QLatin1String("wmf") ? QStringLiteral("in.wmf")
                                                                 : QStringLiteral("in.emf"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    {
        QFile f(in);
        // NewOnly fails if the file already exists; it is created owner read and write only.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            f.write(bytes) != bytes.size() || !f.flush())
            return fail(f.errorString());
    }
    if (type == QLatin1String("wmf")) {
        if (!runConverter(tools.wmfToPng,
                          {QStringLiteral("-t"), QStringLiteral("png"),
                           QStringLiteral("--maxwidth=") + w, QStringLiteral("--maxheight=") + h,
                           QStringLiteral("--maxpect"), QStringLiteral("-o"), out, in},
                          dir.path(), deadline, &why))
            return fail(why);
    } else {
        // The SVG is written in the same private folder, and the PNG is drawn from it.
        const QString svg = dir.filePath(QStringLiteral("out.svg"));
        if (!runConverter(tools.emfToSvg,
                          {QStringLiteral("-i"), in, QStringLiteral("-o"), svg,
                           QStringLiteral("-w"), w, QStringLiteral("-h"), h},
                          dir.path(), deadline, &why))
            return fail(why);
        // The drawing may refer to nothing but the folder it is in, which holds
        // only these files; huge drawings are refused (no --unlimited).
        if (!runConverter(tools.svgToPng,
                          {QStringLiteral("-w"), w, QStringLiteral("-h"), h, QStringLiteral("-a"),
                           QStringLiteral("-o"), out, svg},
                          dir.path(), deadline, &why))
            return fail(why);
    }
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly)) return fail(result.errorString());
    // The size is checked before reading, and the read is capped as well.
    if (result.size() > kMaxMetafileOutputBytes) return fail(QStringLiteral("output too large"));
    const QByteArray png = result.read(kMaxMetafileOutputBytes);
    QImage img = decodeImageData(png, "PNG", false, &why);
    if (img.isNull()) return fail(why);
    // The output is refused if the converter ignored the size it was asked for.
    if (img.width() > kMaxMetafileSide || img.height() > kMaxMetafileSide)
        return fail(QStringLiteral("output larger than asked"));
    return img;
}

QImage cachedMetafileImage(const QByteArray& bytes, const QString& type) {
    // The same guards as metafileImage(), so bytes that are never converted are never hashed.
    if (!isMetafileType(type) || bytes.isEmpty() || bytes.size() > kMaxMetafileBytes)
        return QImage();
    QImage img;
    lookup(cacheKey(bytes, type), &img);
    return img;
}

void convertMetafilesIn(QTextDocument* doc) {
    // Done at most once per document; off the GUI thread no DocumentJobs is made.
    if (!doc || jobsOf(doc)) return;
    if (MetafileService* service = MetafileService::instance()) new DocumentJobs(doc, service);
}

QImage metafileImage(QTextDocument* doc, const QString& name, const QByteArray& bytes,
                     const QString& type, QSize displaySize) {
    if (!isMetafileType(type) || bytes.isEmpty() || bytes.size() > kMaxMetafileBytes)
        return QImage();
    const QByteArray key = cacheKey(bytes, type);
    QImage known;
    // A failed conversion is cached as a null image and returns here, so it is not queued again.
    if (lookup(key, &known)) return known;  // null when it could not be drawn
    DocumentJobs* jobs = jobsOf(doc);
    MetafileService* service = jobs ? MetafileService::instance() : nullptr;
    if (!service) return QImage();
    const auto it = jobs->waiting.find(key);
    // The same bytes under another name join the pending conversion instead of starting a second
    // one.
    if (it != jobs->waiting.end()) {
        it.value().append(name);
        return QImage();
    }
    // The cap counts distinct keys queued since the last reset.
    if (jobs->started >= kMaxMetafileConversionsPerDocument) return QImage();
    ++jobs->started;
    jobs->waiting.insert(key, {name});
    // Twice the shown size, for a sharp picture when zoomed in.
    const QSize size = displaySize.isValid() ? displaySize * 2 : QSize();
    const std::shared_ptr<std::atomic<bool>> alive = jobs->alive;
    service->start([service, alive, key, bytes, type, size] {
        if (!*alive) return;  // its document was cleared or closed
        QImage img;
        // The cache is checked again, because an earlier job for another document may have
        // converted the same bytes since this one was queued.
        if (!lookup(key, &img)) {
            QString why;
            img = convertMetafile(bytes, type, size, &why);
            if (img.isNull()) qCInfo(lcRichText).noquote() << "metafile picture not drawn:" << why;
            remember(key, img);
        }
        // The result is posted back to the service's thread, the GUI thread, so documents are
        // changed only there.
        QMetaObject::invokeMethod(
            service, [service, key, img] { service->deliver(key, img); }, Qt::QueuedConnection);
    });
    return QImage();
}

void forgetMetafiles(QTextDocument* doc) {
    if (DocumentJobs* jobs = jobsOf(doc)) jobs->reset();
}

int pendingMetafiles(const QTextDocument* doc) {
    const DocumentJobs* jobs = jobsOf(doc);
    // This counts distinct keys that are waiting, not picture names.
    return jobs ? int(jobs->waiting.size()) : 0;
}

int metafileConversionRuns() {
    return g_runs.load();
}

}  // namespace richtext
