#include "platform/OfficeServer.h"

#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/OfficeProcesses.h"
#include "platform/core/PrivateFiles.h"

namespace platform {

namespace {

using office::killServer;
using office::processAlive;

// Talks to the server over its UNO pipe: loads a document hidden, stores it
// with an export filter (pictures embedded), closes it; or asks the server to
// terminate. Exit codes: 3 the document cannot be loaded, 4 no server.
const char kBridge[] = R"PY(
import sys, time
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

def connect(pipe, wait):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.time() + wait
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except NoConnectException:
            if time.time() > deadline:
                sys.exit(4)
            time.sleep(0.2)

mode, pipe, wait = sys.argv[1], sys.argv[2], float(sys.argv[3])
desktop = connect(pipe, wait)
if mode == "quit":
    try:
        desktop.terminate()
    except Exception:
        pass
    sys.exit(0)
src, dst, infilter, outfilter = sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7]
# A document's macros never run (MacroExecutionMode NEVER_EXECUTE), links to
# outside content are not followed (UpdateDocMode NO_UPDATE), and the document
# is only read: no lock file beside the user's file, and another copy of the
# program may read the same document at the same time.
props = [prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
         prop("UpdateDocMode", 0)]
if infilter:
    props.append(prop("FilterName", infilter))
try:
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), "_blank", 0, tuple(props))
except Exception:
    doc = None
if doc is None:
    sys.exit(3)
try:
    if hasattr(doc, "GraphicObjects"):
        for i in range(doc.GraphicObjects.getCount()):
            g = doc.GraphicObjects.getByIndex(i)
            try:
                g.Graphic = g.Graphic
            except Exception:
                pass
    doc.storeToURL(uno.systemPathToFileUrl(dst), (prop("FilterName", outfilter),))
finally:
    doc.close(True)
)PY";

struct State {
    std::mutex mutex;
    qint64 pid = 0;       // the server we started, 0 when none
    QString instanceDir;  // this run's folder: the profile and the owner's pid
    QString profileDir;
    QString pipeName;
    QString lastError;  // why connect() failed, empty when nothing is missing
    std::optional<QString> searchPath;
    std::atomic<int> timeoutMs{120000};
    std::atomic<int> openDocuments{0};
    bool used = false;  // connect() succeeded in this run
    // A call to our server got no answer: it is not working, and shutdown
    // ends it without asking.
    std::atomic<bool> failing{false};
    QHash<QString, bool> bridgeChecked;  // interpreter -> whether it imports uno
};

State& state() {
    static State s;
    return s;
}

QString findOffice(const std::optional<QString>& searchPath) {
    if (!searchPath) return QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (searchPath->isEmpty()) return {};
    return QStandardPaths::findExecutable(QStringLiteral("soffice"),
                                          searchPath->split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

QString findPython(const std::optional<QString>& searchPath) {
    // A search path of its own (set for tests) is looked at first.
    if (searchPath) {
        if (searchPath->isEmpty()) return {};
        const QString found = QStandardPaths::findExecutable(
            QStringLiteral("python3"), searchPath->split(QLatin1Char(':'), Qt::SkipEmptyParts));
        if (!found.isEmpty()) return found;
    }
    // The system interpreter carries LibreOffice's `uno` module.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Whether the interpreter has LibreOffice's Python bridge (Debian's
// python3-uno): without it no call reaches the server. Asked once per run.
bool bridgeImportsUno(State& s, const QString& python) {
    const auto known = s.bridgeChecked.constFind(python);
    if (known != s.bridgeChecked.constEnd()) return *known;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import uno")});
    const bool ok = p.waitForStarted(10000) && p.waitForFinished(30000) &&
                    p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
    }
    s.bridgeChecked.insert(python, ok);
    return ok;
}

QString inputFilterFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("htm") || ext == QLatin1String("html"))
        return QStringLiteral("HTML (StarWriter)");
    return {};
}

// Runs the bridge; its exit code, or -1 when it could not run or timed out.
int runBridge(const QString& python, const QStringList& args, int timeoutMs) {
    if (python.isEmpty()) return -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(kBridge)} + args);
    if (!p.waitForStarted(10000)) return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// How long a call waits for a starting server to answer on its pipe.
constexpr int kStartWaitMs = 150000;

QString waitSeconds() {
    return QString::number(kStartWaitMs / 1000);
}

// 128 random bits as hex: a pipe name another user cannot guess.
QString randomToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words) token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

// A new folder (mode 0700) from a template ending in XXXXXX; empty on failure.
QString makeTempFolder(const QString& pattern) {
    QByteArray tmpl = QFile::encodeName(pattern);
    if (!::mkdtemp(tmpl.data())) return {};
    return QFile::decodeName(tmpl);
}

bool writeSmallFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
    if (!f.commit()) return false;
    return makeFilePrivate(path);
}

// The profile's settings before the first start: macros never run, whatever
// a document asks (security level "very high", macro execution disabled).
bool writeProfileSettings(const QString& profile) {
    const QString user = profile + QStringLiteral("/user");
    if (!makePrivateFolder(user)) return false;
    const QByteArray xcu =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
        "<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop></item>\n"
        "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
        "<prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop>"
        "</item>\n"
        "</oor:items>\n";
    return writeSmallFile(user + QStringLiteral("/registrymodifications.xcu"), xcu);
}

qint64 readPid(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.read(32).trimmed().toLongLong();
}

// Whether the process was started on that folder's profile (a pid written
// there may since belong to another program).
bool runsOnFolder(qint64 pid, const QString& folder) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.readAll().contains(QUrl::fromLocalFile(folder).toEncoded());
}

// Servers of runs that ended without quitting them (a crash, a kill): their
// owner is gone, so the server is ended and its folder removed. Folders of
// other running copies of the program are left alone.
void removeAbandonedServers(const QString& base, const QString& current) {
    const QStringList entries =
        QDir(base).entryList({QStringLiteral("office-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        const QString folder = base + QLatin1Char('/') + e;
        if (folder == current) continue;
        const qint64 owner = readPid(folder + QStringLiteral("/owner"));
        if (owner != ::getpid() && processAlive(owner)) continue;
        // Another copy that is starting right now may not have signed its
        // folder yet.
        if (owner == 0 &&
            QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        const qint64 server = readPid(folder + QStringLiteral("/server"));
        if (processAlive(server) && runsOnFolder(server, folder)) {
            QFile pipe(folder + QStringLiteral("/pipe"));
            killServer(server, pipe.open(QIODevice::ReadOnly)
                                   ? QString::fromLatin1(pipe.read(64).trimmed())
                                   : QString());
        }
        QDir(folder).removeRecursively();
    }
}

void removeInstanceFolder(State& s) {
    if (!s.instanceDir.isEmpty()) QDir(s.instanceDir).removeRecursively();
    s.instanceDir.clear();
    s.profileDir.clear();
}

}  // namespace

OfficeServer::Document::Document(Document&& other) noexcept
    : open_(other.open_), rtf_(std::move(other.rtf_)), workDir_(std::move(other.workDir_)) {
    other.open_ = false;
    other.workDir_.clear();
}

OfficeServer::Document& OfficeServer::Document::operator=(Document&& other) noexcept {
    if (this != &other) {
        closeWithoutSaving();
        open_ = other.open_;
        rtf_ = std::move(other.rtf_);
        workDir_ = std::move(other.workDir_);
        other.open_ = false;
        other.workDir_.clear();
    }
    return *this;
}

OfficeServer::Document::~Document() {
    closeWithoutSaving();
}

void OfficeServer::Document::closeWithoutSaving() {
    if (!workDir_.isEmpty()) QDir(workDir_).removeRecursively();
    workDir_.clear();
    if (open_) {
        open_ = false;
        --state().openDocuments;
    }
}

bool OfficeServer::connect() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (processAlive(s.pid)) return true;
    s.used = false;
    s.failing = false;
    s.lastError.clear();
    // What the import needs: the office program and the bridge to drive it.
    const QString exe = findOffice(s.searchPath);
    if (exe.isEmpty()) return false;
    const QString python = findPython(s.searchPath);
    if (python.isEmpty() || !bridgeImportsUno(s, python)) return false;
    // The launcher stays the parent of the office process and restarts it
    // when a new profile needs that.
    const QString program = exe;

    // Each run has a server of its own: its own profile in the user's
    // private folder (a profile shared between servers makes the second
    // hand its work to the first) and a pipe name no one can guess.
    const auto base = privateRuntimeFolder();
    if (!base) {
        s.lastError = base.error();
        return false;
    }
    removeAbandonedServers(base.value(), s.instanceDir);
    removeInstanceFolder(s);
    const QString instance = makeTempFolder(base.value() + QStringLiteral("/office-XXXXXX"));
    if (instance.isEmpty() ||
        !writeSmallFile(instance + QStringLiteral("/owner"), QByteArray::number(::getpid())) ||
        !makePrivateFolder(instance + QStringLiteral("/tmp"))) {
        s.lastError =
            QStringLiteral("无法在 %1 中创建文字处理程序的配置文件夹。").arg(base.value());
        if (!instance.isEmpty()) QDir(instance).removeRecursively();
        return false;
    }
    s.instanceDir = instance;
    s.profileDir = instance + QStringLiteral("/profile");
    if (!writeProfileSettings(s.profileDir)) {
        s.lastError = QStringLiteral("无法写入文字处理程序的配置文件。");
        removeInstanceFolder(s);
        return false;
    }
    s.pipeName = QStringLiteral("yunjan_office_") + randomToken();
    const QStringList args{
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--nologo"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nodefault"),
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(s.profileDir).toString(),
        QStringLiteral("--accept=pipe,name=%1;urp;").arg(s.pipeName)};
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    // The office program's own temporary files (copies of the document it
    // converts among them) stay in this run's private folder, not in /tmp.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), instance + QStringLiteral("/tmp"));
    if (s.searchPath) env.insert(QStringLiteral("PATH"), *s.searchPath);
    proc.setProcessEnvironment(env);
    qint64 pid = 0;
    if (!proc.startDetached(&pid)) {
        removeInstanceFolder(s);
        return false;
    }
    writeSmallFile(instance + QStringLiteral("/server"), QByteArray::number(pid));
    writeSmallFile(instance + QStringLiteral("/pipe"), s.pipeName.toLatin1());
    s.pid = pid;
    s.used = true;
    return true;
}

QString OfficeServer::lastError() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().lastError;
}

QString OfficeServer::profileFolder() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().profileDir;
}

bool OfficeServer::isRunning() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return processAlive(s.pid);
}

base::Result<QString> OfficeServer::convert(const QString& path, const QString& convertTo,
                                            const QString& outDir) {
    auto fail = [](const QString& why) { return base::failure(why); };
    if (!QFileInfo::exists(path)) return fail(QStringLiteral("找不到文件：") + path);
    if (!connect()) return fail(QStringLiteral("没有安装 LibreOffice。"));
    const int colon = convertTo.indexOf(QLatin1Char(':'));
    const QString ext = colon < 0 ? convertTo : convertTo.left(colon);
    const QString filter =
        colon < 0 ? QStringLiteral("Rich Text Format") : convertTo.mid(colon + 1);
    const QString out =
        QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + ext);
    QFile::remove(out);
    QString pipe, python;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        pipe = state().pipeName;
        python = findPython(state().searchPath);
    }
    // The server takes one document at a time; concurrent loads on a server
    // that is still starting can fail.
    static std::mutex serverCalls;
    std::lock_guard<std::mutex> one(serverCalls);
    int rc = -1;
    // A server that has just started may refuse a first load: once more.
    for (int attempt = 0; attempt < 2 && rc != 0; ++attempt)
        rc = runBridge(
            python,
            {QStringLiteral("convert"), pipe, waitSeconds(), QFileInfo(path).absoluteFilePath(),
             QFileInfo(out).absoluteFilePath(), inputFilterFor(path), filter},
            kStartWaitMs + state().timeoutMs.load());
    // 3: the server answered but could not load the document.
    state().failing = rc != 0 && rc != 3;
    if (rc == 3) return fail(QStringLiteral("文字处理程序无法打开该文档。"));
    if (rc != 0 || !QFileInfo(out).isFile() || QFileInfo(out).size() == 0)
        return fail(QStringLiteral("文字处理程序没有响应。"));
    return out;
}

namespace {
// A folder for one document's temporary files, in the user's private folder:
// the copies of the user's text never lie where others can read them.
QString makeWorkDir() {
    const auto base = privateRuntimeFolder();
    if (!base) return {};
    return makeTempFolder(base.value() + QStringLiteral("/import-XXXXXX"));
}
}  // namespace

base::Result<OfficeServer::Document> OfficeServer::open(const QString& path) {
    // A document the server could not take is closed again when doc goes.
    Document doc;
    // The document counts as open from the moment the server is asked for it.
    doc.open_ = true;
    ++state().openDocuments;
    doc.workDir_ = makeWorkDir();
    if (doc.workDir_.isEmpty()) return base::failure(QStringLiteral("无法创建临时文件夹。"));
    const auto out = convert(path, QStringLiteral("rtf:Rich Text Format"), doc.workDir_);
    if (!out) return base::failure(out.error());
    QFile f(out.value());
    if (!f.open(QIODevice::ReadOnly)) return base::failure(QStringLiteral("无法读取复制的文档。"));
    doc.rtf_ = f.readAll();
    return base::Result<Document>(std::move(doc));
}

base::Result<OfficeServer::Document> OfficeServer::addAndPasteHtml(const QString& html) {
    // A document the server could not take is closed again when doc goes.
    Document doc;
    doc.open_ = true;
    ++state().openDocuments;
    doc.workDir_ = makeWorkDir();
    if (doc.workDir_.isEmpty()) return base::failure(QStringLiteral("无法创建临时文件夹。"));
    const QString src = doc.workDir_ + QStringLiteral("/paste.html");
    QFile f(src);
    if (!f.open(QIODevice::WriteOnly)) return base::failure(QStringLiteral("无法写入临时文件。"));
    QByteArray bytes = html.toUtf8();
    // Mark the encoding unless the fragment already says it.
    if (!html.contains(QLatin1String("charset"), Qt::CaseInsensitive))
        bytes.prepend("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    f.write(bytes);
    f.close();
    const QString outDir = doc.workDir_ + QStringLiteral("/out");
    QDir().mkpath(outDir);
    const auto out = convert(src, QStringLiteral("rtf:Rich Text Format"), outDir);
    if (!out) return base::failure(out.error());
    QFile r(out.value());
    if (!r.open(QIODevice::ReadOnly)) return base::failure(QStringLiteral("无法读取复制的文档。"));
    doc.rtf_ = r.readAll();
    return base::Result<Document>(std::move(doc));
}

int OfficeServer::documentCount() {
    return state().openDocuments.load();
}

void OfficeServer::quit() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (processAlive(s.pid)) {
        // A server that did not answer is ended at once: asking it, and
        // waiting for it, would only keep the program from closing.
        const bool asked =
            !s.failing &&
            runBridge(findPython(s.searchPath),
                      {QStringLiteral("quit"), s.pipeName, QStringLiteral("2")}, 8000) == 0;
        for (int i = 0; asked && i < 50 && processAlive(s.pid); ++i) QThread::msleep(100);
        if (processAlive(s.pid)) killServer(s.pid, s.pipeName);
    } else if (s.used && !s.failing) {
        // Our launcher is gone but the office process it started may still
        // serve our pipe (the pipe is this run's alone): it is told to quit.
        runBridge(findPython(s.searchPath),
                  {QStringLiteral("quit"), s.pipeName, QStringLiteral("1")}, 8000);
    }
    s.pid = 0;
    s.used = false;
    s.failing = false;
    removeInstanceFolder(s);
}

bool OfficeServer::quitIfIdle() {
    if (documentCount() >= 1) return false;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.used) return false;
    }
    quit();
    return true;
}

void OfficeServer::disown() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pid = 0;
    s.used = false;
    // The folder stays, as a crash leaves it; the next start cleans it up.
    s.instanceDir.clear();
    s.profileDir.clear();
}

void OfficeServer::setSearchPath(std::optional<QString> path) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().searchPath = std::move(path);
}

void OfficeServer::setTimeoutMs(int ms) {
    state().timeoutMs = ms;
}

}  // namespace platform
