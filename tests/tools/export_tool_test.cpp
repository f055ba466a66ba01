// yunjan-export: the whole library into a folder from the command line; a
// guarded library's password comes from standard input or a file, and a
// wrong one exports nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/core/TextCodec.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "tests/support/Helpers.h"
#include "tests/support/TempDb.h"

namespace {

// code stays -1 when the tool does not finish within the time limit or does not exit normally, so
// such a run fails every exit-status check.
struct ToolRun {
    int code = -1;
    QString out, err;
};

// Closing the write channel after the input lets a tool that reads a password line see end of
// input rather than wait for more. With no input, standard input is simply empty.
ToolRun runExport(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(YUNJAN_BINARY_DIR "/tools/yunjan-export"), args);
    p.write(input);
    p.closeWriteChannel();
    ToolRun r;
    if (!p.waitForFinished(60000)) return r;
    // A crash is reported as -1, not as whatever exit code the process left behind.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class ExportToolTest : public ::testing::Test {
  protected:
    // Two article tables: the export is expected to give the first two articles, in two
    // categories, to 主工作簿, and the third to 工作簿1. The second article's RTF body is expected back
    // unchanged as 第二篇.rtf.
    void SetUp() override {
        db.conn().createArticleTable(QStringLiteral("datum1"));
        db.addArticle("datum", "读书", "第一篇", 1, false, QByteArray("正文"));
        db.addArticle("datum", "随笔", "第二篇", 2, true, QByteArray("{\\rtf1 x}"));
        db.addArticle("datum1", "杂", "第三篇", 1);
    }
    QString out() const { return target.filePath(QStringLiteral("导出")); }
    // The connection is closed before the file is rekeyed. Afterwards the fixed key no longer
    // opens the file; only the password's key does.
    void guard(const QString& password) {
        db.closeConnection();
        store::rekeyFile(db.dbPath(), store::fixedKey(), store::keyForPassword(password));
    }
    // Both an article file and the index are needed, so a half-written export does not count as
    // exported.
    bool exported() const {
        return QFileInfo(out() + QStringLiteral("/主工作簿/读书/第一篇.txt")).isFile() &&
               QFileInfo(out() + QStringLiteral("/index.html")).isFile();
    }

    testsupport::TempDb db;
    QTemporaryDir target;
};

TEST_F(ExportToolTest, WritesTheLibraryAndOneLinePerWorkbook) {
    const ToolRun r = runExport({db.dbPath(), out()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One line per workbook, in table order, each with its article and category counts.
    EXPECT_EQ(r.out, QStringLiteral("主工作簿: 2 篇文章，2 个分类\n工作簿1: 1 篇文章，1 个分类\n"));
    EXPECT_TRUE(exported());
    EXPECT_EQ(testsupport::readAll(out() + QStringLiteral("/主工作簿/读书/第一篇.txt")),
              platform::toGbk(QStringLiteral("正文")));
    EXPECT_EQ(testsupport::readAll(out() + QStringLiteral("/主工作簿/随笔/第二篇.rtf")),
              QByteArray("{\\rtf1 x}"));
}

TEST_F(ExportToolTest, AGuardedLibraryTakesItsPasswordFromStdinOrAFile) {
    guard(QStringLiteral("芝麻开门"));
    QFile pw(target.filePath(QStringLiteral("pw")));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("芝麻开门\n");
    pw.close();
    struct Case {
        const char* name;
        QStringList options;
        QByteArray input;
        bool opens;
    } cases[] = {
        {"stdin", {}, "芝麻开门\n", true},
        {"stdin without line end", {}, "芝麻开门", true},
        {"file", {QStringLiteral("--password-file"), pw.fileName()}, {}, true},
        {"file, = form", {QStringLiteral("--password-file=") + pw.fileName()}, {}, true},
        {"wrong", {}, "芝麻关门\n", false},
        {"none", {}, {}, false},
        {"missing file",
         {QStringLiteral("--password-file"), target.filePath(QStringLiteral("no"))},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the output before each case keeps a failing case from passing on the folder
        // left behind by an earlier one.
        QDir(out()).removeRecursively();
        const ToolRun r = runExport(c.options + QStringList{db.dbPath(), out()}, c.input);
        EXPECT_EQ(r.code, c.opens ? 0 : 1) << r.err.toStdString();
        EXPECT_EQ(exported(), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(r.err.isEmpty());
            // A failed run must not even create the target folder.
            EXPECT_FALSE(QFileInfo::exists(out()));
        }
    }
}

TEST_F(ExportToolTest, ALibraryThatCannotBeReadIsReported) {
    QFile junk(target.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' stand for a file that exists but is not a library; none.mdb stands for a
    // missing one. Both must name the path in the error message.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    for (const QString& library : {junk.fileName(), target.filePath(QStringLiteral("none.mdb"))}) {
        SCOPED_TRACE(library.toStdString());
        // "x\n" is supplied so that a tool which wrongly asked for a password would read a line
        // instead of hanging.
        const ToolRun r = runExport({library, out()}, "x\n");
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(library)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out()));
    }
}

}  // namespace
