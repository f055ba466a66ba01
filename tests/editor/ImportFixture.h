#pragma once
// Word-processor import and paste of web content through LibreOffice: the
// documents the tests import and the fixture they share. The documents are
// written by the test: an HTML page with Chinese text, bold, a colour and a
// picture, and the same page as .docx and .doc made by LibreOffice. Tests
// that need LibreOffice fail when it is missing (see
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

namespace importtest {

using platform::OfficeServer;

inline const QString kHtml = QStringLiteral(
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

inline Documents& documents() {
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
inline QString privateFolder() {
    const auto folder = platform::privateRuntimeFolder();
    return folder ? folder.value() : QString();
}

// Temporary folders of imports, in the system's temporary folder (where none
// may ever be) and in the private folder.
inline QStringList importDirs() {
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

}  // namespace importtest
