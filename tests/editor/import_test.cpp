// Word-processor import and paste of web content through LibreOffice.
// The documents are written by the test: an HTML page with Chinese text, bold,
// a colour and a picture, and the same page as .docx and .doc made by
// LibreOffice. Tests that need LibreOffice fail when it is missing (see
// tests/support/WordProcessor.h).

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QThread>
#include <QUrl>

#include "editor/EditorCommands.h"
#include "editor/ThreadUnit.h"
#include "platform/OfficeServer.h"
#include "platform/core/PrivateFiles.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/WordProcessor.h"

namespace {

using platform::OfficeServer;

const QString kHtml = QStringLiteral(
    "<html><head><meta charset=\"utf-8\"></head><body>"
    "<p>云笺导入测试<b>粗体文字</b><span style=\"color:#ff0000\">红色文字</span>"
    "<img src=\"pic.png\" width=\"16\" height=\"16\"></p></body></html>");

// The documents every import test uses, made once.
struct Documents {
    QTemporaryDir dir;
    QString html, docx, doc;
    QString error;
    bool ok = false;
};

Documents& documents() {
    static Documents d = [] {
        Documents x;
        QImage pic(16, 16, QImage::Format_RGB32);
        pic.fill(Qt::blue);
        pic.save(x.dir.filePath(QStringLiteral("pic.png")), "PNG");
        x.html = x.dir.filePath(QStringLiteral("文章.html"));
        QFile f(x.html);
        if (f.open(QIODevice::WriteOnly)) f.write(kHtml.toUtf8());
        f.close();
        const auto docx =
            OfficeServer::convert(x.html, QStringLiteral("docx:MS Word 2007 XML"), x.dir.path());
        const auto doc =
            OfficeServer::convert(x.html, QStringLiteral("doc:MS Word 97"), x.dir.path());
        x.ok = docx && doc;
        x.error = !docx ? docx.error() : doc.error();
        if (x.ok) {
            x.docx = docx.value();
            x.doc = doc.value();
        }
        return x;
    }();
    return d;
}

// The user's private folder for the server and the imports' temporary files.
QString privateFolder() {
    const auto folder = platform::privateRuntimeFolder();
    return folder ? folder.value() : QString();
}

// Temporary folders of imports, in the system's temporary folder (where none
// may ever be) and in the private folder.
QStringList importDirs() {
    return QDir(QDir::tempPath())
               .entryList({QStringLiteral("yunjan-import-*")}, QDir::Dirs | QDir::NoDotAndDotDot) +
           QDir(privateFolder())
               .entryList({QStringLiteral("import-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

class ImportTest : public editortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        OfficeServer::setTimeoutMs(60000);
        showEditor();
    }
    void TearDown() override {
        waitForWorkers();
        OfficeServer::setSearchPath(std::nullopt);
        EditorFixture::TearDown();
    }
    static void TearDownTestSuite() { OfficeServer::quit(); }

    // Lets the workers finish and their pane changes arrive (bounded).
    void waitForWorkers() {
        QDeadlineTimer deadline(150000);
        while (OpenFilesThread::activeCount() > 0 && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(OpenFilesThread::activeCount(), 0) << "an import did not finish in time";
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    void importFile(const QString& path) {
        prompt.fileAnswers.enqueue(testsupport::pick(path));
        ed->FileOopenWordClick();
    }

    QString paneText() const { return ed->Editor->document()->toPlainText(); }

    // The character format of the first fragment holding text.
    QTextCharFormat formatOf(const QString& text) const {
        QTextDocument* d = ed->Editor->document();
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(text)) return it.fragment().charFormat();
        return {};
    }

    bool hasPicture() const {
        QTextDocument* d = ed->Editor->document();
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) return true;
        return false;
    }

    void expectImportedPage() {
        const QString text = paneText();
        EXPECT_TRUE(text.contains(QStringLiteral("云笺导入测试"))) << text.toStdString();
        EXPECT_FALSE(text.contains(TAddForm::busyText()));
        EXPECT_EQ(formatOf(QStringLiteral("粗体文字")).fontWeight(), QFont::Bold);
        EXPECT_EQ(formatOf(QStringLiteral("红色文字")).foreground().color(), QColor(255, 0, 0));
        EXPECT_TRUE(hasPicture());
    }
};

TEST_F(ImportTest, ImportDialogOffersTheSupportedDocuments) {
    ed->FileOopenWordClick();  // cancelled: nothing starts
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    const QString filter = prompt.fileRequests.front().filter;
    for (const char* entry :
         {"所有支持文档 (*.DOC *.DOT *.HTM *.HTML *.MHT *.MHTML *.WRI *.DOCX)",
          "Word文档 (*.doc *.dot)", "XML 文件 (*.XML)", "所有网页 (*.htm *.html *.mht *.mhtml)",
          "Windows Write (*.wri)", "Word2007  文档 (*.docx)"})
        EXPECT_TRUE(filter.contains(QString::fromUtf8(entry))) << entry;
    EXPECT_EQ(OpenFilesThread::activeCount(), 0);
}

TEST_F(ImportTest, EachDocumentFormatFillsThePaneWithItsTextAndFormats) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    const QStringList before = importDirs();
    for (const QString& path : {docs.html, docs.docx, docs.doc}) {
        SCOPED_TRACE(path.toStdString());
        ed->Editor->setPlainText(QStringLiteral("旧的内容"));
        importFile(path);
        waitForWorkers();
        EXPECT_FALSE(paneText().contains(QStringLiteral("旧的内容")));
        expectImportedPage();
        EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();
    }
    // Nothing of the imports stays in the temporary folder.
    EXPECT_EQ(importDirs(), before);
}

TEST_F(ImportTest, PasteWebFormatInsertsAtTheCaretAndKeepsTheRest) {
    REQUIRE_WORD_PROCESSOR();
    ed->Editor->setPlainText(QStringLiteral("前面的字后面的字"));
    QTextCursor c = ed->Editor->textCursor();
    c.setPosition(4);
    ed->Editor->setTextCursor(c);
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>网页粗体</b>"));
    QGuiApplication::clipboard()->setMimeData(mime);
    // The web-format commands follow the clipboard.
    EXPECT_TRUE(ed->commands()->action(QStringLiteral("EditPasteHtml"))->isEnabled());
    ed->EditPasteHtmlClick();
    waitForWorkers();
    const QString text = paneText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("前面的字网页粗体"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("后面的字"))) << text.toStdString();
    EXPECT_EQ(formatOf(QStringLiteral("网页粗体")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();

    QGuiApplication::clipboard()->setText(QStringLiteral("纯文本"));
    QApplication::processEvents();
    EXPECT_FALSE(ed->commands()->action(QStringLiteral("EditPasteHtml"))->isEnabled());
}

TEST_F(ImportTest, TwoPastesAtOnceBothFinish) {
    REQUIRE_WORD_PROCESSOR();
    ed->Editor->setPlainText(QStringLiteral("正文"));
    ed->Editor->moveCursor(QTextCursor::End);
    auto* a = new QMimeData;
    a->setHtml(QStringLiteral("<p>第一段网页</p>"));
    QGuiApplication::clipboard()->setMimeData(a);
    ed->EditPasteHtmlClick();
    auto* b = new QMimeData;
    b->setHtml(QStringLiteral("<p>第二段网页</p>"));
    QGuiApplication::clipboard()->setMimeData(b);
    ed->EditPasteHtmlClick();
    EXPECT_EQ(OpenFilesThread::activeCount(), 2);
    waitForWorkers();
    const QString text = paneText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("正文"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第一段网页"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第二段网页"))) << text.toStdString();
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();
}

TEST_F(ImportTest, ADocumentTheWordProcessorCannotOpenGivesThePaneBack) {
    REQUIRE_WORD_PROCESSOR();
    ed->Editor->setPlainText(QStringLiteral("原来的文章"));
    QTemporaryDir dir;
    importFile(dir.filePath(QStringLiteral("不存在.docx")));
    waitForWorkers();
    EXPECT_EQ(paneText(), QStringLiteral("原来的文章"));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.front().text.startsWith(QStringLiteral("无法导入文档：")));
}

TEST_F(ImportTest, WithoutLibreOfficeTheNotInstalledMessageAndTheBusyText) {
    OfficeServer::quit();
    OfficeServer::setSearchPath(QString());  // soffice is nowhere on the path
    ed->Editor->setPlainText(QStringLiteral("原来的文章"));
    importFile(QStringLiteral("/nonexistent/a.docx"));
    waitForWorkers();
    EXPECT_EQ(paneText(), TAddForm::busyText());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.front().text,
              QStringLiteral("你的系统中，没有安装WORD组件，不能正常工作。"));
    EXPECT_EQ(prompt.messages.front().caption, QStringLiteral("提示框"));
    EXPECT_EQ(prompt.messages.front().icon, platform::Icon::Warning);

    // Paste web format: the message, the pane untouched.
    prompt.clear();
    ed->Editor->setPlainText(QStringLiteral("原来的文章"));
    ed->EditPasteHtmlClick();
    waitForWorkers();
    EXPECT_EQ(paneText(), QStringLiteral("原来的文章"));
    EXPECT_EQ(prompt.messages.size(), 1);
}

// A folder standing in for the search path, with scripts named soffice and
// python3.
struct FakeOffice {
    QTemporaryDir dir;
    void script(const QString& name, const QByteArray& body) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QByteArray file(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ImportTest, WithoutThePythonBridgeTheNotInstalledMessage) {
    OfficeServer::quit();
    FakeOffice fake;
    // soffice is there, the interpreter has no uno module.
    fake.script("soffice", "/usr/bin/touch '" + fake.dir.filePath("started").toUtf8() +
                               "'\nexec /bin/sleep 60\n");
    fake.script("python3", "exit 1\n");
    OfficeServer::setSearchPath(fake.dir.path());
    ed->Editor->setPlainText(QStringLiteral("原来的文章"));
    importFile(fake.dir.filePath(QStringLiteral("a.htm")));
    waitForWorkers();
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.front().text,
              QStringLiteral("你的系统中，没有安装WORD组件，不能正常工作。"));
    EXPECT_EQ(paneText(), TAddForm::busyText());
    EXPECT_FALSE(OfficeServer::isRunning());
    EXPECT_FALSE(QFile::exists(fake.dir.filePath("started"))) << "no server started for nothing";
}

TEST_F(ImportTest, ShutdownEndsAServerThatDidNotAnswerWithoutAskingIt) {
    OfficeServer::quit();
    FakeOffice fake;
    // A server that never answers on its pipe; the bridge finds no server.
    fake.script("soffice", "exec /bin/sleep 60\n");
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
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.front().text.startsWith(QStringLiteral("无法导入文档：")));
    EXPECT_EQ(paneText(), QStringLiteral("原来的文章"));
    ASSERT_TRUE(OfficeServer::isRunning());
    TAddForm::shutdownImportServer();
    EXPECT_FALSE(OfficeServer::isRunning());
    EXPECT_FALSE(fake.file("calls").contains("quit")) << fake.file("calls").constData();
}

TEST_F(ImportTest, ShutdownQuitsAnIdleServerAndLeavesABusyOne) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    ASSERT_TRUE(OfficeServer::connect());
    ASSERT_TRUE(OfficeServer::isRunning());
    {
        auto opened = OfficeServer::open(docs.html);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        OfficeServer::Document& doc = opened.value();
        ASSERT_TRUE(doc.isOpen());
        EXPECT_EQ(OfficeServer::documentCount(), 1);
        TAddForm::shutdownImportServer();
        EXPECT_TRUE(OfficeServer::isRunning());
    }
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

void waitForNoServer(const QString& folder) {
    QDeadlineTimer deadline(15000);
    while (serverProcesses(folder) > 0 && !deadline.hasExpired()) QThread::msleep(100);
}

TEST_F(ImportTest, TheNextStartEndsTheServerOfARunThatCrashed) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    ASSERT_TRUE(OfficeServer::connect());
    const QString crashed = QFileInfo(OfficeServer::profileFolder()).absolutePath();
    QFile pipeName(crashed + QStringLiteral("/pipe"));
    ASSERT_TRUE(pipeName.open(QIODevice::ReadOnly));
    const QString crashedPipe = QDir::tempPath() + QStringLiteral("/OSL_PIPE_%1_").arg(::getuid()) +
                                QString::fromLatin1(pipeName.readAll());
    pipeName.close();
    OfficeServer::disown();  // an earlier run ended without quitting its server
    ASSERT_GT(serverProcesses(crashed), 0);

    // This run starts a server of its own and ends the abandoned one.
    ASSERT_TRUE(OfficeServer::connect());
    {
        const auto opened = OfficeServer::open(docs.html);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        EXPECT_TRUE(opened.value().isOpen());
    }
    waitForNoServer(crashed);
    EXPECT_EQ(serverProcesses(crashed), 0);
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_FALSE(QFileInfo::exists(crashedPipe)) << "the killed server's socket is removed";
    const QString ours = QFileInfo(OfficeServer::profileFolder()).absolutePath();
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
    EXPECT_TRUE(profile.startsWith(privateFolder() + QLatin1Char('/'))) << profile.toStdString();
    EXPECT_FALSE(profile.startsWith(QDir::tempPath() + QLatin1Char('/')));
    for (const QString& folder :
         {privateFolder(), QFileInfo(profile).absolutePath(), profile + QStringLiteral("/user")}) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder.toStdString();
    }
    QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
    ASSERT_TRUE(xcu.open(QIODevice::ReadOnly));
    const QByteArray settings = xcu.readAll();
    EXPECT_TRUE(settings.contains(
        "<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop>"));
    EXPECT_TRUE(settings.contains(
        "<prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop>"));
    // The pipe's name cannot be worked out from the user.
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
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
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the document's macro ran";
}

// A folder planted where the program keeps the server's profile: another
// user's, or one others can write, is never used.
TEST_F(ImportTest, APlantedProfileFolderIsRefused) {
    REQUIRE_WORD_PROCESSOR();
    OfficeServer::quit();
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString planted = runtime.filePath(QStringLiteral("yunjan"));
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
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
    other.start(
        QStringLiteral(YUNJAN_BINARY_DIR) + QStringLiteral("/tests/officechild/yunjan_officechild"),
        {docs.docx});
    ASSERT_TRUE(other.waitForStarted(10000));
    auto line = [&other]() -> QString {
        QDeadlineTimer deadline(150000);
        while (!other.canReadLine() && !deadline.hasExpired()) other.waitForReadyRead(200);
        return QString::fromUtf8(other.readLine()).trimmed();
    };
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
    EXPECT_NE(ours, otherProfile);
    // The document was only read: no lock file left beside it.
    EXPECT_EQ(
        QDir(docs.dir.path()).entryList({QStringLiteral(".~lock*")}, QDir::Hidden | QDir::Files),
        QStringList());

    // This copy quits: the other's server goes on working.
    OfficeServer::quit();
    waitForNoServer(ours);
    EXPECT_EQ(serverProcesses(ours), 0);
    EXPECT_GT(serverProcesses(otherProfile), 0);
    other.write("open\n");
    const QString again = line();
    EXPECT_TRUE(again.startsWith(QStringLiteral("O "))) << again.toStdString();

    // The other copy quits: this copy's new server goes on working.
    ed->Editor->setPlainText(QString());
    importFile(docs.html);
    waitForWorkers();
    expectImportedPage();
    const QString ours2 = OfficeServer::profileFolder();
    other.write("quit\n");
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

namespace {

// The import dialog with real files: each entry shows exactly the files it
// names, in either case.
TEST(ImportFilter, EachEntryShowsTheFilesItNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList files = {"a.doc",  "b.htm", "c.docx",  "d.DOC", "e.dot",
                               "f.HTML", "g.mht", "h.MHTML", "i.wri", "j.xml",
                               "k.txt",  "l.DOT", "m.Docx",  "n.rtf", "o.mh"};
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList expected[] = {
        {"a.doc", "b.htm", "c.docx", "d.DOC", "e.dot", "f.HTML", "g.mht", "h.MHTML", "i.wri",
         "l.DOT", "m.Docx"},
        {"a.doc", "d.DOC", "e.dot", "l.DOT"},
        {"j.xml"},
        {"b.htm", "f.HTML", "g.mht", "h.MHTML"},
        {"i.wri"},
        {"c.docx", "m.Docx"},
    };
    QFileDialog dlg(nullptr, QString(), dir.path(), TAddForm::importFilter());
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList entries = dlg.nameFilters();
    ASSERT_EQ(entries.size(), qsizetype(std::size(expected)));
    auto* model = dlg.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].toStdString());
        dlg.selectNameFilter(entries[i]);
        QStringList shown;
        QDeadlineTimer deadline(10000);
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            const QModelIndex root = model->index(dir.path());
            shown.clear();
            for (int r = 0; r < model->rowCount(root); ++r) {
                const QModelIndex ix = model->index(r, 0, root);
                if (model->flags(ix) & Qt::ItemIsEnabled) shown << model->fileName(ix);
            }
            shown.sort();
        } while (shown != expected[i] && !deadline.hasExpired());
        EXPECT_EQ(shown.join(' ').toStdString(), expected[i].join(' ').toStdString());
    }
}

}  // namespace
