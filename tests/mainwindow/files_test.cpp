// Import, export and print in the real main window: the export file name
// rule, the overwrite question, plain text exported as rich text, import of
// text files (also into an editor already open from an import), and the
// printed page's margins.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include "mainwindow/PrintMargins.h"
#include "platform/core/TextCodec.h"
#include "tests/mainwindow/CommandsFixture.h"
#include "tests/support/FileSizeLimit.h"

using namespace cmdtest;

namespace {

class FilesTest : public MainWindowTest {
  protected:
    // Paths point into the TempDb folder. read returns an empty array when the file cannot be
    // opened.
    QString path(const QString& name) const { return db.dir() + u'/' + name; }
    static QByteArray read(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

}  // namespace

// ".rtf" is appended unless the chosen name already ends in lower-case ".rtf". An upper-case
// ending, another extension, or ".rtf" in a folder name still gets the suffix.
TEST(ExportName, OnlyAnExactRtfEndingIsKept) {
    struct Case {
        const char* chosen;
        const char* target;
    } cases[] = {
        {"/d/摘要", "/d/摘要.rtf"},         {"/d/摘要.txt", "/d/摘要.txt.rtf"},
        {"/d/摘要.RTF", "/d/摘要.RTF.rtf"}, {"/d/摘要.rtf", "/d/摘要.rtf"},
        {"/d.rtf/摘要", "/d.rtf/摘要.rtf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportTargetPath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.target));
}

// The proposed name, with the ".rtf" the export adds, fits a file name (255
// bytes of UTF-8), cut between characters, its extension kept; a "/" of the
// title would name a folder and is replaced.
TEST(ExportName, ProposalFitsAFileName) {
    // With ".rtf" appended, the stem may use 251 bytes. 83 characters at 3 bytes each make 249 and
    // fit; 84 would make 252. When ".txt" stays, ".rtf" is still appended, so the stem gets 247
    // bytes: 82 characters (246) fit. A name already ending in ".rtf" gets nothing added and keeps
    // 83.
    const QString han(300, QChar(0x6587));  // 文 × 300
    // 83 characters use 249 bytes; the following four-byte sequence would reach 253. The cut
    // therefore falls before the whole pair, and "x" is dropped as well.
    const QString emoji = QString(83, QChar(u'文')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "x";
    struct Case {
        const char* name;
        QString title;
        QString expected;  // empty: checked by the rules below only
    } cases[] = {
        {"short", QStringLiteral("摘要"), QStringLiteral("摘要")},
        {"exactly fitting", QString(251, u'a'), QString(251, u'a')},
        {"ascii", QString(300, u'a'), QString(251, u'a')},
        {"chinese", han, QString(83, QChar(0x6587))},
        {"extension kept", han + QStringLiteral(".txt"), QString(82, QChar(0x6587)) + ".txt"},
        {"rtf ending kept", han + QStringLiteral(".rtf"), QString(83, QChar(0x6587)) + ".rtf"},
        {"surrogate pair at the cut", emoji, QString(83, QChar(u'文'))},
        {"slash", QStringLiteral("甲/乙"), QStringLiteral("甲_乙")},
    };
    for (const Case& c : cases) {
        const QString p = exportFileNameProposal(c.title);
        EXPECT_EQ(p, c.expected) << c.name;
        EXPECT_LE(QFileInfo(exportTargetPath(p)).fileName().toUtf8().size(), 255) << c.name;
        // A round trip through UTF-8 must give back the same string, which fails if half a
        // surrogate pair remains.
        EXPECT_EQ(QString::fromUtf8(p.toUtf8()), p) << c.name;
    }
}

// The margin is 20 mm converted per axis. At 600 dpi, 20/25.4 × 600 = 472.44, which gives 472 on
// every side. At 300 and 360 dpi the values are 236.2 and 283.46, truncated to 236 and 283.
TEST(PrintPage, TwentyMillimetresInsideThePrintableArea) {
    const QRect r = printPageRect(600, 600, QSize(4800, 6600));
    EXPECT_EQ(r.left(), 472);
    EXPECT_EQ(r.top(), 472);
    EXPECT_EQ(r.left() + r.width(), 4800 - 472);
    EXPECT_EQ(r.top() + r.height(), 6600 - 472);
    const QRect s = printPageRect(300, 360, QSize(2400, 3300));
    EXPECT_EQ(s.left(), 236);  // 236.2
    EXPECT_EQ(s.top(), 283);   // 283.46
}

TEST_F(FilesTest, ExportWithoutSelectionOpensNoDialog) {
    db.addArticle("datum", "g", "摘要", 1);
    open();
    w->mmExportClick();
    // With no selected article, one information message appears and no file dialog opens.
    EXPECT_EQ(prompt.texts(), L({"请选择要导出的文章题目!"}));
    EXPECT_EQ(prompt.messages[0].caption, "提示");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Information);
    EXPECT_TRUE(prompt.fileRequests.isEmpty());
}

TEST_F(FilesTest, PlainTextArticleIsExportedAsRichText) {
    db.addArticle("datum", "g", "摘要", 1, false, "第一行\r\n第二行 abc");
    open();
    click(0);
    // The chosen name has no extension. The export writes "摘要.rtf", and the bare name is never
    // created.
    prompt.fileAnswers.enqueue(testsupport::pick(path("摘要")));
    w->mmExportClick();
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_EQ(prompt.fileRequests[0].fileName, "摘要");
    EXPECT_TRUE(prompt.messages.isEmpty());  // no message after a good export
    const QByteArray rtf = read(path("摘要.rtf"));
    ASSERT_TRUE(rtf.startsWith("{\\rtf"));
    // Reading the file back through the rich-text control shows that both plain-text lines
    // survived the conversion.
    richtext::RichEditCtrl back;
    back.loadFromFile(path("摘要.rtf"));
    EXPECT_TRUE(back.plainText().contains("第一行"));
    EXPECT_TRUE(back.plainText().contains("第二行 abc"));
    EXPECT_FALSE(QFile::exists(path("摘要")));
}

TEST_F(FilesTest, VeryLongTitleIsExportedUnderAShortenedName) {
    const QString title = QString(200, QChar(0x6587));
    db.addArticle("datum", "g", title, 1, false, "正文");
    open();
    click(0);
    // 200 characters use 600 bytes, so the proposal is cut to 83 characters (249 bytes).
    const QString proposed = QString(83, QChar(0x6587));
    prompt.fileAnswers.enqueue(testsupport::pick(path(proposed)));
    w->mmExportClick();
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_EQ(prompt.fileRequests[0].fileName, proposed);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.texts().join('\n').toStdString();
    EXPECT_TRUE(read(path(proposed + ".rtf")).startsWith("{\\rtf"));
}

TEST_F(FilesTest, OverwriteOnlyAfterYes) {
    db.addArticle("datum", "g", "摘要", 1, false, "新的正文");
    open();
    click(0);
    struct Case {
        platform::Answer answer;
        bool written;
    } cases[] = {{platform::Answer::No, false},
                 {platform::Answer::Cancel, false},
                 {platform::Answer::Yes, true}};
    for (const Case& c : cases) {
        // The file is reset to "old" before each answer, so only the Yes case can change it.
        write(path("x.rtf"), "old");
        prompt.clear();
        prompt.fileAnswers.enqueue(testsupport::pick(path("x")));
        prompt.answers.enqueue(c.answer);
        w->mmExportClick();
        ASSERT_EQ(prompt.messages.size(), 1);
        // The question names the full target, including the appended ".rtf".
        EXPECT_EQ(prompt.messages[0].text, "文件已经存在，覆盖 " + path("x.rtf") + " ？");
        EXPECT_EQ(prompt.messages[0].caption, "Confirm");
        EXPECT_EQ(prompt.messages[0].buttons, platform::Buttons::YesNoCancel);
        EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Question);
        EXPECT_EQ(read(path("x.rtf")) != "old", c.written);
    }
    EXPECT_FALSE(QFile::exists(path("x")));
}

// A full disk during the export: a message, and the user's old file whole.
TEST_F(FilesTest, AnExportThatRunsOutOfDiskLeavesTheOldFileWhole) {
    // The body is 20000 three-byte characters, about 60000 bytes, far over the 4096-byte limit set
    // during the export.
    db.addArticle("datum", "g", "摘要", 1, false, QString(20000, QChar(0x4E2D)).toUtf8());
    open();
    click(0);
    const QByteArray old = "{\\rtf1 the user's old file\\par}";
    write(path("x.rtf"), old);
    prompt.fileAnswers.enqueue(testsupport::pick(path("x")));
    prompt.answers.enqueue(platform::Answer::Yes);
    {
        testsupport::FileSizeLimit full(4096);
        w->mmExportClick();
    }
    // The first message is the overwrite question, answered Yes; the second is the error report.
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[1].kind, testsupport::RecordedMessage::ErrorReport);
    EXPECT_TRUE(prompt.messages[1].text.startsWith("无法导出文件 " + path("x.rtf")))
        << prompt.messages[1].text.toStdString();
    EXPECT_EQ(read(path("x.rtf")), old);
    // Only x.rtf matches "x*", so the failed export left no other file beside it.
    EXPECT_EQ(QDir(db.dir()).entryList({QStringLiteral("x*")}, QDir::Files),
              QStringList{QStringLiteral("x.rtf")});
}

// 导入文件 reads a UTF-8 text file as UTF-8 (the usual encoding on Linux).
TEST_F(FilesTest, ImportOfAUtf8TextFileShowsItsText) {
    write(path("utf8.txt"), QStringLiteral("这是UTF-8编码的文字").toUtf8());
    open();
    prompt.fileAnswers.enqueue(testsupport::pick(path("utf8.txt")));
    w->mmImportClick();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Editor->plainText(), "这是UTF-8编码的文字");
}

TEST_F(FilesTest, ImportOfATextFileStartsANewArticle) {
    // Both files are written as GBK. The editor starts in Modify mode to show that an import
    // switches it to add.
    write(path("readme.TXT"), platform::toGbk(QStringLiteral("说明文字\r\n第二行")));
    write(path("other.txt"), platform::toGbk(QStringLiteral("另一个文件")));
    open();
    w->session().editorMode = session::EditorMode::Modify;
    prompt.fileAnswers.enqueue(testsupport::pick(path("readme.TXT")));
    w->mmImportClick();
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_TRUE(prompt.fileRequests[0].filter.startsWith("Rich Text Files"));
    EXPECT_EQ(session::editorModeName(w->session().editorMode), "add");
    ASSERT_TRUE(editor->isVisible());
    // The new article's title is the file name, extension and case included.
    EXPECT_EQ(editor->EdtTheme->text(), "readme.TXT");
    EXPECT_TRUE(editor->Editor->plainText().contains("说明文字"));
    EXPECT_EQ(testsupport::titles(db.conn(), "datum"), QStringList());  // nothing stored

    // Again while the editor is still open: it takes the new file, no error.
    prompt.fileAnswers.enqueue(testsupport::pick(path("other.txt")));
    // A second import while the editor is open replaces its title and text without any error
    // report.
    w->mmImportClick();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->EdtTheme->text(), "other.txt");
    EXPECT_TRUE(editor->Editor->plainText().contains("另一个文件"));
    for (const auto& m : prompt.messages)
        EXPECT_NE(m.kind, testsupport::RecordedMessage::ErrorReport);
    editor->hide();

    // A cancelled dialog does nothing.
    w->mmImportClick();
    EXPECT_FALSE(editor->isVisible());
}

// A print dialog that sends the job to a PDF file.
class PdfPrompt : public testsupport::ScriptedPrompt {
  public:
    QString pdf;
    int resolution = 0;
    // Instead of showing a dialog, the job is sent to a PDF file and the printer's resolution is
    // recorded for the test.
    bool printDialog(QWidget*, QPrinter* printer) override {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        resolution = printer->resolution();
        return true;
    }
};

TEST_F(FilesTest, PrintRightAfterStartPrintsTheWelcomeText) {
    open();
    {
        PdfPrompt pdfPrompt;
        pdfPrompt.pdf = path("out.pdf");
        w->mmPrintClick();
        EXPECT_TRUE(pdfPrompt.messages.isEmpty());
        EXPECT_GT(pdfPrompt.resolution, 0);
    }
    // PdfPrompt answered the print dialog while it existed; afterwards the fixture's own prompt is
    // installed again.
    platform::setPrompt(&prompt);
    const QByteArray pdf = read(path("out.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 1000);
}

TEST_F(FilesTest, PrintNeedsTheDialogConfirmed) {
    open();
    // A declined print dialog prints nothing, and neither print nor print setup adds a message.
    prompt.printAccept = false;
    w->mmPrintClick();  // nothing printed, nothing asked beyond the dialog
    EXPECT_TRUE(prompt.messages.isEmpty());
    w->mmPrintSetupClick();
    EXPECT_TRUE(prompt.messages.isEmpty());
}
