// Links and the program's own files: what a link may open, the question
// before a local document, the refusals, and that nothing is started from
// PATH or by the real shell for a program, a script or a launcher.

#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/LinkCases.h"
#include "tests/support/ScriptedPrompt.h"

using testsupport::LinkFiles;
using testsupport::ScriptedPrompt;
using testsupport::ShellLog;

namespace {

// Gives a started program a moment to leave its marker.
bool ranWithin(const LinkFiles& f, int ms) {
    QElapsedTimer t;
    t.start();
    while (!f.ran() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return f.ran();
}

}  // namespace

TEST(Shell, EachLinkOpensOnlyWhatIsSafe) {
    LinkFiles files;
    for (const testsupport::LinkCase& c : testsupport::linkCases(files)) {
        SCOPED_TRACE(c.what);
        ScriptedPrompt prompt;
        ShellLog shell;
        platform::openLink(nullptr, c.link);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(shell.requests.isEmpty());
        } else {
            ASSERT_EQ(shell.requests.size(), 1);
            EXPECT_EQ(shell.requests[0].target, c.opened);
            EXPECT_EQ(shell.requests[0].kind, c.kind);
        }
        const QString expected = c.asks ? c.opened : c.warning;
        if (expected.isEmpty()) {
            EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();
        } else {
            ASSERT_EQ(prompt.messages.size(), 1);
            EXPECT_TRUE(prompt.messages[0].text.contains(expected))
                << prompt.messages[0].text.toStdString();
        }
    }
    EXPECT_FALSE(files.ran());
}

TEST(Shell, ADocumentOpensOnlyWhenTheUserAgrees) {
    LinkFiles files;
    ScriptedPrompt prompt;
    ShellLog shell;
    prompt.answers << platform::Answer::No;
    platform::openLink(nullptr, files.document);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].caption, "确认");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Question);
    EXPECT_TRUE(shell.requests.isEmpty());
}

// The link is a symbolic link: the question names the file it leads to, and
// a harmless name does not hide a script behind it.
TEST(Shell, ASymbolicLinkIsJudgedByWhatItLeadsTo) {
    LinkFiles files;
    const QString toDoc = files.dir.path() + "/shortcut.txt";
    const QString toScript = files.dir.path() + "/letter.txt";
    ASSERT_TRUE(QFile::link(files.document, toDoc));
    ASSERT_TRUE(QFile::link(files.script, toScript));
    EXPECT_EQ(platform::classifyLink(toDoc).kind, platform::LinkKind::Document);
    EXPECT_EQ(platform::classifyLink(toDoc).target, files.document);
    EXPECT_EQ(platform::classifyLink(toScript).kind, platform::LinkKind::Runnable);
}

TEST(Shell, WhenNothingCanOpenALinkTheUserIsTold) {
    LinkFiles files;
    ScriptedPrompt prompt;
    ShellLog shell(false);
    platform::openLink(nullptr, "https://example.com/");
    platform::openLink(nullptr, files.document);  // asked, agreed, then not opened
    platform::openAddress(nullptr, "mailto:someone@example.com");
    const QStringList texts = prompt.texts();
    ASSERT_EQ(texts.size(), 4) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].contains("没有能打开它的程序"));
    EXPECT_TRUE(texts[0].contains("https://example.com/"));
    EXPECT_TRUE(texts[2].contains("没有能打开它的程序"));
    EXPECT_TRUE(texts[3].contains("mailto:someone@example.com"));
}

// The real shell, without a hook: nothing it is handed from a link or by a
// bare name starts a program, and no name is looked up on PATH.
TEST(Shell, TheRealShellStartsNoProgramFromALinkOrFromPath) {
    LinkFiles files;
    QFile::copy(files.program, files.dir.path() + "/yunjan-test-tool");
    QFile::setPermissions(files.dir.path() + "/yunjan-test-tool",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", files.dir.path().toUtf8() + ':' + oldPath);
    using K = platform::ShellKind;
    const struct {
        const char* what;
        platform::ShellRequest req;
    } cases[] = {
        {"a name on PATH", {"yunjan-test-tool", {}, {}, K::Program}},
        {"a name on PATH as a document", {"yunjan-test-tool", {}, {}, K::Document}},
        {"a script as a document", {files.script, {}, {}, K::Document}},
        {"an executable as a document", {files.program, {}, {}, K::Document}},
        {"a launcher as a document", {files.launcher, {}, {}, K::Document}},
        {"a file URL", {"file://" + files.script, {}, {}, K::Url}},
        {"a path as a URL", {files.program, {}, {}, K::Url}},
        {"another scheme", {"smb://server/share", {}, {}, K::Url}},
        {"a script without execute bit as a program", {files.script, {}, {}, K::Program}},
    };
    for (const auto& c : cases) EXPECT_FALSE(platform::shellOpen(c.req)) << c.what;
    qputenv("PATH", oldPath);
    EXPECT_FALSE(ranWithin(files, 300));
}

TEST(Shell, RunnableFilesAreToldApartFromDocuments) {
    LinkFiles files;
    EXPECT_FALSE(platform::isRunnableFile(files.document));
    for (const QString& p :
         {files.script, files.bareScript, files.program, files.launcher, files.disguised})
        EXPECT_TRUE(platform::isRunnableFile(p)) << p.toStdString();
    // A desktop entry under another name is still one.
    const QString renamed = files.write("entry.txt", "[Desktop Entry]\nExec=x\n");
    EXPECT_TRUE(platform::isRunnableFile(renamed));
}

// The help file and the updater come from the program's own folder, not
// from the working folder; what is missing there is reported.
TEST(Shell, ProgramFilesComeFromTheProgramsFolder) {
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    QFile f(work.path() + "/help.chm");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    {
        ScriptedPrompt prompt;
        ShellLog shell;
        EXPECT_TRUE(platform::openProgramFile(nullptr, "help.chm", {}, false));
        EXPECT_TRUE(platform::openProgramFile(nullptr, "update.exe", {"-s"}, true));
        ASSERT_EQ(shell.requests.size(), 2);
        const QString own = QCoreApplication::applicationDirPath();
        EXPECT_EQ(shell.requests[0].target, own + "/help.chm");
        EXPECT_EQ(shell.requests[0].kind, platform::ShellKind::Document);
        EXPECT_EQ(shell.requests[1].target, own + "/update.exe");
        EXPECT_EQ(shell.requests[1].kind, platform::ShellKind::Program);
        EXPECT_EQ(shell.requests[1].args, QStringList{"-s"});
        EXPECT_TRUE(prompt.messages.isEmpty());
    }
    {
        // The real shell: neither lies beside the test program.
        ScriptedPrompt prompt;
        EXPECT_FALSE(platform::openProgramFile(nullptr, "help.chm", {}, false));
        EXPECT_FALSE(platform::openProgramFile(nullptr, "update.exe", {"-s"}, true));
        const QStringList texts = prompt.texts();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts[0].startsWith("找不到文件"));
        EXPECT_TRUE(texts[0].contains(QCoreApplication::applicationDirPath() + "/help.chm"));
        EXPECT_TRUE(texts[1].contains("update.exe"));
    }
    QDir::setCurrent(before);
}
