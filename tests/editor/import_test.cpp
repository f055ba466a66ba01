// Word-processor import and paste of web content through LibreOffice: each
// document format, pastes, and what happens without the word processor.

#include "tests/editor/ImportFixture.h"
#include "tests/support/OfficeDocs.h"

using namespace importtest;

namespace {

TEST_F(ImportTest, ImportDialogOffersTheSupportedDocuments) {
    ed->FileOopenWordClick();  // cancelled: nothing starts
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    // The filter passed to the file dialog must contain each entry verbatim, including the
    // upper-case patterns of the first entry and the double space in the docx entry.
    const QString filter = prompt.fileRequests.front().filter;
    for (const char* entry :
         {"所有支持文档 (*.DOC *.DOT *.HTM *.HTML *.MHT *.MHTML *.WRI *.DOCX)",
          "Word文档 (*.doc *.dot)", "XML 文件 (*.XML)", "所有网页 (*.htm *.html *.mht *.mhtml)",
          "Windows Write (*.wri)", "Word2007  文档 (*.docx)"})
        EXPECT_TRUE(filter.contains(QString::fromUtf8(entry))) << entry;
    // With the dialog cancelled, no import worker is running.
    EXPECT_EQ(OpenFilesThread::activeCount(), 0);
}

TEST_F(ImportTest, EachDocumentFormatFillsThePaneWithItsTextAndFormats) {
    REQUIRE_WORD_PROCESSOR();
    Documents& docs = documents();
    ASSERT_TRUE(docs.ok) << docs.error.toStdString();
    // The import folders are listed before the imports and compared with the list taken at the
    // end.
    const QStringList before = importDirs();
    for (const QString& path : {docs.html, docs.docx, docs.doc}) {
        SCOPED_TRACE(path.toStdString());
        // Each import must replace the old text, not add to it.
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

// A Word document with a footnote, an endnote, a header and a bookmark:
// the notes show in the pane, and saving writes all four back.
TEST_F(ImportTest, AWordDocumentKeepsItsNotesHeaderAndBookmark) {
    REQUIRE_WORD_PROCESSOR();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("notes.fodt"));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testsupport::notesDocument(QStringLiteral("mark1")));
    }
    const auto docx =
        OfficeServer::convert(src, QStringLiteral("docx:MS Word 2007 XML"), dir.path());
    ASSERT_TRUE(docx) << docx.error().toStdString();
    importFile(docx.value());
    waitForWorkers();
    const QString text = paneText();
    EXPECT_TRUE(text.contains(QStringLiteral("正文前面的句子1结束。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("脚注的文字"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("尾注的文字"))) << text.toStdString();
    const QByteArray saved = ed->Editor->saveToBytes(false);
    // Footnote and endnote are both written as \footnote after \chftn, so there are two, and
    // \ftnalt marks the one that is an endnote.
    EXPECT_EQ(saved.count("\\chftn{\\footnote"), 2) << saved.toStdString();
    EXPECT_EQ(saved.count("\\ftnalt"), 1) << saved.toStdString();
    EXPECT_TRUE(saved.contains("{\\header")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("{\\*\\bkmkstart mark1}")) << saved.toStdString();
}

TEST_F(ImportTest, PasteWebFormatInsertsAtTheCaretAndKeepsTheRest) {
    REQUIRE_WORD_PROCESSOR();
    ed->Editor->setPlainText(QStringLiteral("前面的字后面的字"));
    QTextCursor c = ed->Editor->textCursor();
    // Position 4 is just after the first four characters, so the pasted text must follow them and
    // the rest come after it.
    c.setPosition(4);
    ed->Editor->setTextCursor(c);
    // The clipboard takes ownership of the mime data, so it is not deleted here.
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

    // A plain-text clipboard must disable the web paste. processEvents lets the clipboard's change
    // notice reach the commands first.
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
    // The second paste replaces the clipboard while the first is still running. Both workers must
    // be active at once, and both texts must reach the pane, so each paste keeps the content it
    // found when clicked.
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
    // The file does not exist in the empty temporary folder, so the office program cannot open it.
    importFile(dir.filePath(QStringLiteral("不存在.docx")));
    waitForWorkers();
    // The pane gets its earlier text back, and exactly one message with the import-failure prefix
    // is shown.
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
    // A file import shows the busy text in the pane. When the office program is missing, it leaves
    // that text there along with a warning box.
    EXPECT_EQ(paneText(), TAddForm::busyText());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.front().text,
              QStringLiteral("你的系统中，没有安装WORD组件，不能正常工作。"));
    EXPECT_EQ(prompt.messages.front().caption, QStringLiteral("提示框"));
    EXPECT_EQ(prompt.messages.front().icon, platform::Icon::Warning);

    // Paste web format: the message, the pane untouched.
    prompt.clear();
    ed->Editor->setPlainText(QStringLiteral("原来的文章"));
    // A paste, unlike the file import, leaves the pane's text as it was.
    ed->EditPasteHtmlClick();
    waitForWorkers();
    EXPECT_EQ(paneText(), QStringLiteral("原来的文章"));
    EXPECT_EQ(prompt.messages.size(), 1);
}

TEST_F(ImportTest, WithoutThePythonBridgeTheNotInstalledMessage) {
    OfficeServer::quit();
    FakeOffice fake;
    // soffice is there, the interpreter has no uno module.
    fake.script("soffice", "/usr/bin/touch '" + fake.dir.filePath("started").toUtf8() +
                               "'\nexec /bin/sleep 60\n");
    // soffice writes the started marker and sleeps, while python3 always fails, so the check for
    // the bridge module fails.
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
    // No marker means the server was never launched, so the bridge is checked before soffice is
    // started.
    EXPECT_FALSE(QFile::exists(fake.dir.filePath("started"))) << "no server started for nothing";
}

}  // namespace

namespace {

// The import dialog with real files: each entry shows exactly the files it
// names, in either case.
TEST(ImportFilter, EachEntryShowsTheFilesItNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Fifteen files in mixed case. k.txt, n.rtf and o.mh match no entry, and j.xml matches only
    // the XML entry.
    const QStringList files = {"a.doc",  "b.htm", "c.docx",  "d.DOC", "e.dot",
                               "f.HTML", "g.mht", "h.MHTML", "i.wri", "j.xml",
                               "k.txt",  "l.DOT", "m.Docx",  "n.rtf", "o.mh"};
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // One expected list per filter entry, in the filter's order, already sorted because the shown
    // names are sorted before comparing.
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
    // The non-native dialog keeps a QFileSystemModel child, which the test reads directly.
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
        // The model fills in asynchronously, so the listing is polled for up to ten seconds until
        // it matches. Only enabled rows count, since rows the filter rejects may still be listed,
        // disabled.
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
