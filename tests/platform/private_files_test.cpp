// The program's private folder for short-lived files: the runtime folder when
// the desktop provides one of the user's own, otherwise the cache folder;
// created 0700, and never a folder someone else planted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/PrivateFiles.h"

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

TEST(PrivateRuntimeFolder, TheRuntimeFolderOrElseTheCacheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(runtime) && QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    struct Case {
        const char* name;
        QString runtime, cacheHome;
        QString expected;
    } cases[] = {
        {"the runtime folder", runtime, QString(), runtime + "/yunjan"},
        {"no runtime folder: the cache below home", QString(), QString(), home + "/.cache/yunjan"},
        {"a runtime folder others can enter is not used", open, QString(), home + "/.cache/yunjan"},
        {"a runtime folder that does not exist", dir.filePath("gone"), QString(),
         home + "/.cache/yunjan"},
        {"a relative runtime folder", QStringLiteral("run"), cache, cache + "/yunjan"},
        {"the cache folder named", QString(), cache, cache + "/yunjan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home);
        if (!c.runtime.isEmpty()) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtime);
        if (!c.cacheHome.isEmpty()) env.insert(QStringLiteral("XDG_CACHE_HOME"), c.cacheHome);
        const auto folder = platform::privateRuntimeFolder(env);
        ASSERT_TRUE(folder) << folder.error().toStdString();
        EXPECT_EQ(folder.value(), c.expected);
        EXPECT_EQ(modeOf(folder.value()), 0700u);
    }
    EXPECT_EQ(modeOf(home + "/.cache"), 0700u) << "folders made on the way are private too";
}

TEST(PrivateRuntimeFolder, AFolderPlantedThereIsRefused) {
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QString planted = runtime.filePath(QStringLiteral("yunjan"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"another user's", 65534, 0700},
        {"another user's, open to all", 65534, 0777},
        {"writable by all", ::geteuid(), 0777},
        {"writable by the group", ::geteuid(), 0770},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(planted));
        ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), c.owner, c.owner), 0);
        const auto folder = platform::privateRuntimeFolder(env);
        EXPECT_FALSE(folder);
        EXPECT_EQ(modeOf(planted), c.mode);
        ASSERT_TRUE(QDir(planted).removeRecursively());
    }
    // A link planted under the name.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), planted));
    EXPECT_FALSE(platform::privateRuntimeFolder(env));
}

}  // namespace
