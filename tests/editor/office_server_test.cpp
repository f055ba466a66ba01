// The word processor's server under the imports: shutdown, a crashed run's
// server, its private profile without macros, and two program copies.

#include <sys/stat.h>
#include <unistd.h>

#include <QSet>

#include "tests/editor/ImportFixture.h"

using namespace importtest;

namespace {

TEST_F(ImportTest, ShutdownEndsAServerThatDidNotAnswerWithoutAskingIt) {
    OfficeServer::quit();
    FakeOffice fake;
    // A server that never answers on its pipe; the bridge finds no server.
    fake.script("soffice", "exec /bin/sleep 60\n");
    // The fake python3 appends its third argument to calls. It succeeds only when its second
    // argument is 'import uno', so the module check passes but every other bridge call fails with
    // exit 4.
    fake.script("python3", "echo \"$3\" >> '" + fake.dir.filePath("calls").toUtf8() +
                               "'\n[ \"$2\" = 'import uno' ] && exit 0\nexit 4\n");
    OfficeServer::setSearchPath(fake.dir.path());
    QFile doc(fake.dir.filePath(QStringLiteral("a.htm")));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("<p>x</p>");
    doc.close();
    ed->Editor->setPlainText(QStringLiteral("原来的文章"));
    importFile(doc.fileName());
    waitForWorkers();
    // The import fails with one message and the pane keeps its text, yet the server process stays
    // up.
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.front().text.startsWith(QStringLiteral("无法导入文档：")));
    EXPECT_EQ(paneText(), QStringLiteral("原来的文章"));
    ASSERT_TRUE(OfficeServer::isRunning());
    TAddForm::shutdownImportServer();
    EXPECT_FALSE(OfficeServer::isRunning());
    // Ending the server must not go through the bridge: no quit appears in the call log.
    EXPECT_FALSE(fake.file("calls").contains("quit")) << fake.file("calls").constData();
}

TEST_F(ImportTest, ShutdownQuitsAnIdleServerAndLeavesABusyOne) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    ASSERT_TRUE(OfficeServer::connect());
    ASSERT_TRUE(OfficeServer::isRunning());
    {
        // While the opened document is held, the server is busy, so the shutdown here must leave
        // it running.
        auto opened = OfficeServer::open(docs.html);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        OfficeServer::Document& doc = opened.value();
        ASSERT_TRUE(doc.isOpen());
        EXPECT_EQ(OfficeServer::documentCount(), 1);
        TAddForm::shutdownImportServer();
        EXPECT_TRUE(OfficeServer::isRunning());
    }
    // Leaving the scope closes the document, after which the shutdown ends the now idle server.
    EXPECT_EQ(OfficeServer::documentCount(), 0);
    TAddForm::shutdownImportServer();
    EXPECT_FALSE(OfficeServer::isRunning());
}

// Office processes running on a profile below `folder` (by default any
// server of this user's program).
int serverProcesses(const QString& folder = QString()) {
    const QByteArray mark =
        QUrl::fromLocalFile(folder.isEmpty() ? privateFolder() + "/office-" : folder).toEncoded();
    int n = 0;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray cmd = f.readAll();
        if (cmd.contains("soffice") && cmd.contains(mark)) ++n;
    }
    return n;
}

// The processes of the servers on a profile below `folder`.
QStringList serverPids(const QString& folder) {
    // Unlike serverProcesses, this does not require soffice in the command line, so any process
    // started with the profile counts.
    const QByteArray mark = QUrl::fromLocalFile(folder).toEncoded();
    QStringList pids;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(mark)) pids << e;
    }
    return pids;
}

// The named Unix sockets those processes hold: the office program's pipes.
QStringList serverSockets(const QString& folder) {
    QSet<QByteArray> inodes;
    for (const QString& pid : serverPids(folder)) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd :
             fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // Each fd is a symlink, and a socket reads as "socket:[12345]". mid(8, size - 9) cuts
            // out the inode between the brackets: size 14, so 5 characters from 8, giving "12345".
            // The buffer keeps a byte for the terminator, and a failed readlink gives an empty
            // target.
            char link[128] = {};
            const ssize_t n =
                ::readlink(QFile::encodeName(fd.filePath()).constData(), link, sizeof link - 1);
            const QByteArray target(link, n > 0 ? int(n) : 0);
            if (target.startsWith("socket:[")) inodes.insert(target.mid(8, target.size() - 9));
        }
    }
    QStringList paths;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) return paths;
    // Once spaces are collapsed, a line of /proc/net/unix carries the inode in field 6 and the
    // bound path in field 7. Only paths starting with "/" are socket files that can later be
    // checked for removal.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && inodes.contains(f.at(6)) && f.at(7).startsWith('/'))
            paths << QFile::decodeName(f.at(7));
    }
    return paths;
}

void waitForNoServer(const QString& folder) {
    // Polls every 100 ms, for at most 15 seconds, until no server process runs on the profile.
    QDeadlineTimer deadline(15000);
    while (serverProcesses(folder) > 0 && !deadline.hasExpired()) QThread::msleep(100);
}

TEST_F(ImportTest, TheNextStartEndsTheServerOfARunThatCrashed) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    ASSERT_TRUE(OfficeServer::connect());
    // The folder that holds the profile also holds the file with the pipe's name.
    const QString crashed = QFileInfo(OfficeServer::profileFolder()).absolutePath();
    QFile pipeName(crashed + QStringLiteral("/pipe"));
    ASSERT_TRUE(pipeName.open(QIODevice::ReadOnly));
    // The socket path joins the temporary folder, the user id and the name read from that file.
    // For uid 1000 and name "abc", it is tempPath/OSL_PIPE_1000_abc.
    const QString crashedPipe = QDir::tempPath() + QStringLiteral("/OSL_PIPE_%1_").arg(::getuid()) +
                                QString::fromLatin1(pipeName.readAll());
    pipeName.close();
    OfficeServer::disown();  // an earlier run ended without quitting its server
    // The abandoned server is still running on its folder.
    ASSERT_GT(serverProcesses(crashed), 0);
    QStringList crashedSockets;
    // The sockets appear only once the server is listening, so they are polled for up to a minute.
    for (QDeadlineTimer up(60000); crashedSockets.size() < 2 && !up.hasExpired();
         QThread::msleep(100))
        crashedSockets = serverSockets(crashed);
    EXPECT_GE(crashedSockets.size(), 2) << "its own pipe and the office program's";

    // This run starts a server of its own and ends the abandoned one.
    ASSERT_TRUE(OfficeServer::connect());
    {
        // The new connection starts a server of this run's own, and that server must open a
        // document.
        const auto opened = OfficeServer::open(docs.html);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        EXPECT_TRUE(opened.value().isOpen());
    }
    // Ending the abandoned server must remove its processes, its folder and every socket file it
    // had bound.
    waitForNoServer(crashed);
    EXPECT_EQ(serverProcesses(crashed), 0);
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_FALSE(QFileInfo::exists(crashedPipe)) << "the killed server's socket is removed";
    for (const QString& socket : crashedSockets)
        EXPECT_FALSE(QFileInfo::exists(socket)) << socket.toStdString();
    const QString ours = QFileInfo(OfficeServer::profileFolder()).absolutePath();
    // Shutting down this run's own server removes its folder as well.
    TAddForm::shutdownImportServer();
    waitForNoServer(ours);
    EXPECT_EQ(serverProcesses(ours), 0);
    EXPECT_FALSE(QFileInfo::exists(ours)) << "the profile goes with its server";
}

// The server's folders belong to the user alone, and its profile forbids
// macros before the server first starts.
TEST_F(ImportTest, TheServerProfileIsPrivateAndForbidsMacros) {
    REQUIRE_WORD_PROCESSOR();
    ASSERT_TRUE(OfficeServer::connect());
    const QString profile = OfficeServer::profileFolder();
    ASSERT_FALSE(profile.isEmpty());
    // The profile must lie under the private folder and not under the shared temporary folder.
    EXPECT_TRUE(profile.startsWith(privateFolder() + QLatin1Char('/'))) << profile.toStdString();
    EXPECT_FALSE(profile.startsWith(QDir::tempPath() + QLatin1Char('/')));
    for (const QString& folder :
         {privateFolder(), QFileInfo(profile).absolutePath(), profile + QStringLiteral("/user")}) {
        struct stat st {};
        // lstat does not follow symlinks, so a symlink put in place of a folder fails S_ISDIR.
        // Each folder must also have mode 0700 exactly and belong to the effective user.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder.toStdString();
    }
    QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
    ASSERT_TRUE(xcu.open(QIODevice::ReadOnly));
    const QByteArray settings = xcu.readAll();
    // The profile's settings file must already hold both macro entries exactly as written here.
    EXPECT_TRUE(settings.contains(
        "<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop>"));
    EXPECT_TRUE(settings.contains(
        "<prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop>"));
    // The office program's own temporary files stay in the server's folder.
    const QString serverFolder = QFileInfo(profile).absolutePath();
    int checked = 0;
    // /proc/pid/environ holds NUL-separated VAR=value entries. Each server process still running
    // must have TMPDIR set to tmp inside the server's folder, and checked proves at least one was
    // seen.
    for (const QString& pid : serverPids(profile)) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly)) continue;  // gone since
        ++checked;
        const QList<QByteArray> vars = environ.readAll().split('\0');
        EXPECT_TRUE(vars.contains("TMPDIR=" + QFile::encodeName(serverFolder) + "/tmp"))
            << pid.toStdString();
    }
    EXPECT_GT(checked, 0);
    // The pipe's name cannot be worked out from the user.
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // No process on this profile may carry, on its command line, a pipe name built from the
        // user id alone.
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray cmd = f.readAll();
        if (cmd.contains(QUrl::fromLocalFile(profile).toEncoded())) {
            EXPECT_FALSE(
                cmd.contains(QStringLiteral("yunjan_office_%1;").arg(::getuid()).toUtf8()));
        }
    }
}

// An OpenDocument text whose Basic macro, bound to the document's load
// event, writes `marker`.
QString macroDocument(const QString& dir, const QString& marker) {
    // The marker path goes to Python as an argument and into the macro's Open statement. The
    // script zips mimetype first and uncompressed, as OpenDocument packages require. It then adds
    // the manifest, the content with a load-event listener calling Standard.Module1.Main, and the
    // Basic library files.
    const QString path = dir + QStringLiteral("/宏文档.odt");
    const QString script = QStringLiteral(R"PY(
import sys, zipfile
out, marker = sys.argv[1], sys.argv[2]
content = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
  'xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" '
  'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2">'
  '<office:scripts><office:event-listeners><script:event-listener script:language="ooo:script" '
  'script:event-name="dom:load" xlink:type="simple" '
  'xlink:href="vnd.sun.star.script:Standard.Module1.Main?language=Basic&amp;location=document"/>'
  '</office:event-listeners></office:scripts>'
  '<office:body><office:text><text:p>宏文档正文</text:p></office:text></office:body>'
  '</office:document-content>')
module = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" '
  'script:language="StarBasic">Sub Main\n  Dim n As Integer\n  n = FreeFile\n'
  '  Open &quot;' + marker + '&quot; For Output As #n\n  Print #n, &quot;ran&quot;\n'
  '  Close #n\nEnd Sub\n</script:module>')
lb = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" '
  'library:readonly="false" library:passwordprotected="false">'
  '<library:element library:name="Module1"/></library:library>')
lc = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<library:libraries xmlns:library="http://openoffice.org/2000/library" '
  'xmlns:xlink="http://www.w3.org/1999/xlink"><library:library library:name="Standard" '
  'xlink:href="$(user)/basic/Standard/script.xlb/" xlink:type="simple" library:link="false"/>'
  '</library:libraries>')
manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
  'manifest:version="1.2">'
  '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
  '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
  '<manifest:file-entry manifest:full-path="Basic/" manifest:media-type=""/>'
  '<manifest:file-entry manifest:full-path="Basic/Standard/" manifest:media-type=""/>'
  '<manifest:file-entry manifest:full-path="Basic/Standard/Module1.xml" manifest:media-type="text/xml"/>'
  '<manifest:file-entry manifest:full-path="Basic/Standard/script-lb.xml" manifest:media-type="text/xml"/>'
  '<manifest:file-entry manifest:full-path="Basic/script-lc.xml" manifest:media-type="text/xml"/>'
  '</manifest:manifest>')
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
    z.writestr("META-INF/manifest.xml", manifest)
    z.writestr("content.xml", content)
    z.writestr("Basic/script-lc.xml", lc)
    z.writestr("Basic/Standard/script-lb.xml", lb)
    z.writestr("Basic/Standard/Module1.xml", module)
)PY");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, marker});
    // A timeout after 30 seconds or a failing script yields an empty path, which the caller
    // asserts against.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return path;
}

TEST_F(ImportTest, ADocumentWithAMacroOnLoadImportsWithoutRunningIt) {
    REQUIRE_WORD_PROCESSOR();
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("macro-ran"));
    const QString doc = macroDocument(dir.path(), marker);
    ASSERT_FALSE(doc.isEmpty());
    importFile(doc);
    waitForWorkers();
    EXPECT_TRUE(paneText().contains(QStringLiteral("宏文档正文"))) << paneText().toStdString();
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();
    // The text shows and no message appears, while the file the macro would write is absent.
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the document's macro ran";
}

// A folder planted where the program keeps the server's profile: another
// user's, or one others can write, is never used.
TEST_F(ImportTest, APlantedProfileFolderIsRefused) {
    REQUIRE_WORD_PROCESSOR();
    OfficeServer::quit();
    QTemporaryDir runtime;
    // Owner-only permissions on the runtime folder, so in each case only the planted folder inside
    // it is wrong.
    ASSERT_TRUE(QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString planted = runtime.filePath(QStringLiteral("yunjan"));
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The program is pointed at this runtime folder. The old value is restored at the end, and
    // unset if it was empty.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // uid 65534 with mode 0700 gives another user's folder, and the user's own uid with 0777 gives
    // one anyone can write. The chown must succeed, so the test needs the right to give files to
    // another user.
    const struct {
        const char* name;
        uid_t owner;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"another user's", 65534, 0700, "属于其他用户"},
        {"writable by all", ::geteuid(), 0777, "可被其他用户写入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        ASSERT_TRUE(QDir().mkpath(planted));
        ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), c.owner, c.owner), 0);
        ed->Editor->setPlainText(QStringLiteral("原来的文章"));
        importFile(QStringLiteral("/nonexistent/a.docx"));
        waitForWorkers();
        // Each case must end in one message naming its reason, with no server running and nothing
        // written into the folder. The folder is removed before the next case.
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages.front().text.contains(QString::fromUtf8(c.reason)))
            << prompt.lastText().toStdString();
        EXPECT_FALSE(OfficeServer::isRunning());
        EXPECT_TRUE(QDir(planted).isEmpty()) << "nothing written into the planted folder";
        ASSERT_TRUE(QDir(planted).removeRecursively());
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (oldRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
}

// A second copy of the program (a child process) imports while this one does;
// each quits its own server only.
TEST_F(ImportTest, TwoCopiesImportAtOnceAndQuitIndependently) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    OfficeServer::quit();
    QProcess other;
    // The child copy gets the docx and reports one line per event on its output: "P " and its
    // profile, then "O " after an import. "open" and "quit" on its input ask it to import again or
    // to quit, answered by "O " or "Q".
    other.start(
        QStringLiteral(YUNJAN_BINARY_DIR) + QStringLiteral("/tests/officechild/yunjan_officechild"),
        {docs.docx});
    ASSERT_TRUE(other.waitForStarted(10000));
    // Waits up to 150 seconds for a whole line, reading in 200 ms slices, and returns it trimmed.
    // An empty string means no line came.
    auto line = [&other]() -> QString {
        QDeadlineTimer deadline(150000);
        while (!other.canReadLine() && !deadline.hasExpired()) other.waitForReadyRead(200);
        return QString::fromUtf8(other.readLine()).trimmed();
    };
    // This import runs while the child copy is working, so both servers run at once.
    importFile(docs.docx);  // at the same time as the other copy
    waitForWorkers();
    expectImportedPage();
    const QString started = line();
    ASSERT_TRUE(started.startsWith(QStringLiteral("P "))) << started.toStdString();
    const QString otherProfile = started.mid(2);
    const QString imported = line();
    EXPECT_TRUE(imported.startsWith(QStringLiteral("O "))) << imported.toStdString();
    const QString ours = OfficeServer::profileFolder();
    ASSERT_FALSE(ours.isEmpty());
    // Each copy has a profile, and so a server, of its own.
    EXPECT_NE(ours, otherProfile);
    // The document was only read: no lock file left beside it.
    EXPECT_EQ(
        QDir(docs.dir.path()).entryList({QStringLiteral(".~lock*")}, QDir::Hidden | QDir::Files),
        QStringList());

    // This copy quits: the other's server goes on working.
    OfficeServer::quit();
    // After this copy quits, its own processes end, while the child's server keeps running and
    // still opens documents.
    waitForNoServer(ours);
    EXPECT_EQ(serverProcesses(ours), 0);
    EXPECT_GT(serverProcesses(otherProfile), 0);
    other.write("open\n");
    const QString again = line();
    EXPECT_TRUE(again.startsWith(QStringLiteral("O "))) << again.toStdString();

    // The other copy quits: this copy's new server goes on working.
    ed->Editor->setPlainText(QString());
    // A new import starts a fresh server for this copy, under a profile read again afterwards.
    importFile(docs.html);
    waitForWorkers();
    expectImportedPage();
    const QString ours2 = OfficeServer::profileFolder();
    other.write("quit\n");
    // The child confirms with "Q" and exits with 0, and its server ends while this copy's server
    // stays up and imports once more.
    EXPECT_EQ(line(), QStringLiteral("Q"));
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    waitForNoServer(otherProfile);
    EXPECT_EQ(serverProcesses(otherProfile), 0);
    EXPECT_TRUE(OfficeServer::isRunning());
    EXPECT_GT(serverProcesses(ours2), 0);
    ed->Editor->setPlainText(QString());
    importFile(docs.doc);
    waitForWorkers();
    expectImportedPage();
}

}  // namespace
