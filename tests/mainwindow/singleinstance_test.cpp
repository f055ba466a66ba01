// A second start of the program restores the running main window and exits.

#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/mainwindow/MainFixture.h"

using namespace mwtest;

namespace {
class SingleInstanceTest : public InstalledDbTest {};
}  // namespace

TEST_F(SingleInstanceTest, SecondStartRestoresTheHiddenWindowAndExits) {
    const QString program = QStringLiteral(YUNJAN_BINARY_DIR "/yunjan");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "the program is built with the tests";

    platform::SingleInstance single(QStringLiteral("砚溪舟-云笺录 V2.8"));
    if (single.notifyRunning()) GTEST_SKIP() << "a copy of the program is running";
    ASSERT_TRUE(single.listen());
    open();
    QObject::connect(&single, &platform::SingleInstance::restoreRequested, w.get(),
                     &TMainForm::restoreWindow);
    w->hide();  // as when minimised to the tray
    ASSERT_FALSE(w->isVisible());

    QProcess second;
    second.setWorkingDirectory(db.dir());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // Serve the request while waiting for the second copy to end.
    QElapsedTimer t;
    t.start();
    while (second.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(20);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([this] { return w->isVisible(); }));
    EXPECT_FALSE(w->isMinimized());
    // The second copy opened no window of its own and wrote no settings.
    EXPECT_FALSE(QFileInfo::exists(db.dir() + "/yunjan.ini"));
}

// The running copy is the one on the user's desktop: a start on another
// display or Wayland session is a copy of its own, on the same display (any
// screen of it) it finds the running one.
TEST(SingleInstanceKey, OneCopyPerUserAndDesktopSession) {
    struct Env {
        const char* display;
        const char* wayland;
    };
    struct Case {
        const char* name;
        Env first, second;
        bool found;
    } cases[] = {
        {"same display", {":7", nullptr}, {":7", nullptr}, true},
        {"another screen of the display", {":7", nullptr}, {":7.1", nullptr}, true},
        {"another display", {":7", nullptr}, {":8", nullptr}, false},
        {"another Wayland session", {":7", "wayland-7"}, {":7", "wayland-8"}, false},
        {"Wayland and X of one session", {":7", "wayland-7"}, {":7", "wayland-7"}, true},
    };
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    auto set = [](const Env& e) {
        qputenv("DISPLAY", e.display);
        if (e.wayland)
            qputenv("WAYLAND_DISPLAY", e.wayland);
        else
            qunsetenv("WAYLAND_DISPLAY");
    };
    const QString key = QStringLiteral("yunjan-test-%1").arg(QCoreApplication::applicationPid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.first);
        platform::SingleInstance running(key);
        ASSERT_TRUE(running.listen());
        int restores = 0;
        QObject::connect(&running, &platform::SingleInstance::restoreRequested,
                         [&] { ++restores; });
        set(c.second);
        platform::SingleInstance second(key);
        EXPECT_EQ(second.notifyRunning(), c.found);
        if (c.found) {
            EXPECT_TRUE(waitFor([&] { return restores == 1; }, 2000));
        } else {
            EXPECT_TRUE(second.listen());
            EXPECT_EQ(restores, 0);
        }
    }
    qputenv("DISPLAY", display);
    if (wayland.isNull())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", wayland);
}

// The socket lies in the user's private runtime folder, or in a private
// folder below the home folder when there is none: never under a name in
// /tmp that another user could take first.
TEST(SingleInstanceKey, TheSocketLiesInAPrivateFolder) {
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(
        runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldHome = qgetenv("HOME"),
                     oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    qunsetenv("XDG_CACHE_HOME");
    const QString key = QStringLiteral("yunjan-test-%1").arg(QCoreApplication::applicationPid());
    const struct {
        const char* name;
        QByteArray runtime;
        QString folder;
    } cases[] = {
        {"runtime folder", QFile::encodeName(runtime), runtime + "/yunjan"},
        {"none", QByteArray(), dir.filePath(QStringLiteral("home/.cache/yunjan"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.runtime);
        platform::SingleInstance running(key);
        EXPECT_EQ(QFileInfo(running.serverName()).path(), c.folder);
        ASSERT_TRUE(running.listen());
        EXPECT_TRUE(QFileInfo::exists(running.serverName()));
        EXPECT_EQ(QFileInfo(c.folder).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
        platform::SingleInstance second(key);
        EXPECT_TRUE(second.notifyRunning());
    }
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_RUNTIME_DIR", oldRuntime);
    restore("HOME", oldHome);
    restore("XDG_CACHE_HOME", oldCache);
}
