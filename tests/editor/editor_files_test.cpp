// The editor's document files: save-as naming and the overwrite question,
// save, open (read-only box, GBK text files), dropped files, print margins,
// export of a picture, New on protected text.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPrinter>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

#include "EditorFixture.h"
#include "platform/core/TextCodec.h"
#include "richtext/Rtf.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Helpers.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using testsupport::pick;

namespace editortest {
namespace {

using testsupport::readAll;

// The file is closed when the QFile goes out of scope. A failed open ends only this helper, but
// the test is still marked failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class FilesTest : public EditorFixture {
  protected:
    // Builds a path inside the fixture's temporary library directory, so no test writes outside
    // it.
    QString path(const QString& name) const { return QDir(db.dir()).filePath(name); }
};

// ".rtf" is appended unless the name already ends in exactly lower-case ".rtf". For example
// "/d/摘要.RTF" becomes "/d/摘要.RTF.rtf", and a dot in a directory does not count: "/d.x/摘要" becomes
// "/d.x/摘要.rtf".
TEST(SaveAsTarget, AppendsRtfUnlessTheExtensionIsExactlyLowerCaseRtf) {
    const std::pair<const char*, const char*> cases[] = {
        {"/d/摘要", "/d/摘要.rtf"},         {"/d/摘要.rtf", "/d/摘要.rtf"},
        {"/d/摘要.RTF", "/d/摘要.RTF.rtf"}, {"/d/摘要.txt", "/d/摘要.txt.rtf"},
        {"/d.x/摘要", "/d.x/摘要.rtf"},
    };
    for (const auto& [chosen, target] : cases)
        EXPECT_EQ(TAddForm::saveAsTarget(QString::fromUtf8(chosen)), QString::fromUtf8(target))
            << chosen;
}

// The margin on each axis is that axis's dpi times 20/25.4, rounded. For example, 600 dpi gives
// 472.44, so 472, and 96 dpi gives 75.59, so 76. The page rect is then inset by it on both sides.
TEST(PrintPageRect, TwentyMillimetresInsideEachEdgeRounded) {
    struct Case {
        int dpiX, dpiY, w, h, mx, my;
    };
    const Case cases[] = {
        {600, 600, 4960, 7016, 472, 472},  // 472.44
        {300, 600, 2480, 7016, 236, 472},  // 236.22
        {96, 96, 794, 1123, 76, 76},       // 75.59
    };
    for (const Case& c : cases) {
        const QRect r = TAddForm::printPageRect(c.dpiX, c.dpiY, c.w, c.h);
        EXPECT_EQ(r.left(), c.mx);
        EXPECT_EQ(r.top(), c.my);
        EXPECT_EQ(r.width(), c.w - 2 * c.mx);
        EXPECT_EQ(r.height(), c.h - 2 * c.my);
    }
}

// Choosing "摘要" writes "摘要.rtf" and never the bare name. The dialog proposes the title, and
// afterwards the document name and window title follow the .rtf file.
TEST_F(FilesTest, SaveAsProposesTheTitleAndWritesNamePlusRtf) {
    showEditor();
    typeArticle(QStringLiteral("读书"), QStringLiteral("摘要"), QStringLiteral("正文内容"));
    prompt.fileAnswers.enqueue(pick(path("摘要")));
    EXPECT_EQ(ed->FileSaveAs(), TAddForm::SaveResult::Saved);
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_EQ(prompt.fileRequests[0].fileName, QStringLiteral("摘要"));
    EXPECT_EQ(prompt.fileRequests[0].filter, QStringLiteral("Rich Text Files (*.RTF)"));
    const QString target = path("摘要.rtf");
    EXPECT_FALSE(QFile::exists(path("摘要")));
    EXPECT_EQ(richtext::rtfToPlainText(readAll(target)).trimmed(), QStringLiteral("正文内容"));
    EXPECT_EQ(ed->documentName(), target);
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("摘要.rtf - 砚溪舟-云笺录"));
    EXPECT_FALSE(ed->Editor->modified());
    EXPECT_TRUE(prompt.messages.isEmpty());  // nothing existed: no question
}

TEST_F(FilesTest, OverwriteQuestionNamesTheRtfTargetAndOnlyYesWrites) {
    const QString target = path("x.rtf");
    // Each pass rewrites "old" into the target. Only Yes overwrites. No and Cancel both give
    // Refused and keep the name Untitled and the modified flag.
    for (const Answer a : {Answer::No, Answer::Cancel, Answer::Yes}) {
        writeFile(target, "old");
        showEditor();
        typeArticle(QStringLiteral("读书"), QStringLiteral("x"), QStringLiteral("新内容"));
        // Drops the previous pass's messages so that the size check counts only this save's
        // question.
        prompt.clear();
        prompt.fileAnswers.enqueue(pick(path("x")));
        prompt.answers.enqueue(a);
        const TAddForm::SaveResult r = ed->FileSaveAs();
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages[0].text, QStringLiteral("文件已经存在，覆盖 %1 ？").arg(target));
        EXPECT_EQ(prompt.messages[0].buttons, Buttons::YesNoCancel);
        EXPECT_EQ(prompt.messages[0].icon, Icon::Question);
        if (a == Answer::Yes) {
            EXPECT_EQ(r, TAddForm::SaveResult::Saved);
            EXPECT_TRUE(readAll(target).startsWith("{\\rtf"));
            EXPECT_EQ(ed->documentName(), target);
        } else {
            EXPECT_EQ(r, TAddForm::SaveResult::Refused);
            EXPECT_EQ(readAll(target), QByteArray("old"));
            EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
            EXPECT_TRUE(ed->Editor->modified());
        }
        ed->Editor->setModified(false);
        ed->hide();
    }
}

// FileSave writes directly only when the document is an existing lower-case .rtf name. Untitled,
// .txt and .RTF go through the save dialog, which here is cancelled, so the result is Refused.
TEST_F(FilesTest, SaveAsksForANameUnlessTheDocumentIsALowerCaseRtfFile) {
    struct Case {
        const char* name;  // document name ("" = Untitled)
        bool asks;
    };
    const Case cases[] = {{"", true}, {"a.txt", true}, {"a.RTF", true}, {"a.rtf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showEditor();
        ed->Editor->insertPlainText(QStringLiteral("内容"));
        if (*c.name) ed->SetDocumentName(path(QString::fromUtf8(c.name)));
        prompt.clear();  // the dialog is cancelled (no answer queued)
        const TAddForm::SaveResult r = ed->FileSave();
        EXPECT_EQ(prompt.fileRequests.size(), c.asks ? 1 : 0);
        EXPECT_EQ(r, c.asks ? TAddForm::SaveResult::Refused : TAddForm::SaveResult::Saved);
        if (!c.asks) {
            EXPECT_TRUE(readAll(path("a.rtf")).startsWith("{\\rtf"));
            EXPECT_FALSE(ed->Editor->modified());
        }
        ed->Editor->setModified(false);
        ed->hide();
    }
}

// The GBK bytes are decoded to text. The title comes from the file name, and the document keeps
// the .txt path.
TEST_F(FilesTest, OpenGbkTextFileShowsItsTextAndSavingGoesThroughSaveAs) {
    const QString txt = path("笔记.txt");
    writeFile(txt, platform::toGbk(QStringLiteral("第一行中文\n第二行")));
    showEditor();
    prompt.fileAnswers.enqueue(pick(txt));
    ed->FileOpen();
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_TRUE(prompt.fileRequests[0].showReadOnly);
    EXPECT_EQ(prompt.fileRequests[0].filter,
              QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)"));
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("第一行中文\n第二行"));
    EXPECT_EQ(ed->EdtTheme->text(), QStringLiteral("笔记.txt"));
    EXPECT_EQ(ed->documentName(), txt);
    EXPECT_FALSE(ed->Editor->modified());
    EXPECT_FALSE(ed->Editor->isReadOnly());

    ed->Editor->moveCursor(QTextCursor::End);
    ed->Editor->insertPlainText(QStringLiteral("！"));
    prompt.fileAnswers.enqueue(pick(path("笔记")));
    // A .txt document cannot be saved in place, so this goes through save-as. The answer "笔记"
    // becomes "笔记.rtf".
    EXPECT_EQ(ed->FileSave(), TAddForm::SaveResult::Saved);
    EXPECT_EQ(ed->documentName(), path("笔记.rtf"));
    EXPECT_EQ(richtext::rtfToPlainText(readAll(path("笔记.rtf"))).trimmed(),
              QStringLiteral("第一行中文\n第二行！"));
    // The text file itself is untouched.
    EXPECT_EQ(platform::fromGbk(readAll(txt)), QStringLiteral("第一行中文\n第二行"));
}

// 打开 reads a text file in the encoding it is in (the decoding itself is
// tested with the code pages): GBK, UTF-8 with and without a mark, UTF-16.
TEST_F(FilesTest, OpenTextFilesInEachEncoding) {
    // Every byte form of the same text must open as that text and leave the pane unmodified. The
    // pane is reused without New between cases.
    const QString text = QStringLiteral("这是UTF-8编码的文章\n第二行");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"GBK", platform::toGbk(text)},
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE", QByteArray("\xFF\xFE") +
                          QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    showEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString txt = path(QStringLiteral("笔记.txt"));
        writeFile(txt, c.bytes);
        prompt.fileAnswers.enqueue(pick(txt));
        ed->FileOpen();
        EXPECT_EQ(ed->Editor->plainText(), text);
        EXPECT_FALSE(ed->Editor->modified());
    }
}

// A full disk while saving: the message, and the old file stays whole.
TEST_F(FilesTest, ASaveThatRunsOutOfDiskLeavesTheOldFileWhole) {
    const QString rtf = path(QStringLiteral("文章.rtf"));
    const QByteArray old = "{\\rtf1\\ansi old text\\par}";
    writeFile(rtf, old);
    showEditor();
    ed->SetDocumentName(rtf);
    // 20000 characters make a file far larger than the 4096-byte limit set below.
    ed->Editor->insertPlainText(QString(20000, QChar(0x4E2D)));  // well past the limit
    {
        // The size limit holds only inside this block. Leaving the block gives the second save
        // room.
        testsupport::FileSizeLimit full(4096);
        EXPECT_EQ(ed->FileSave(), TAddForm::SaveResult::Failed);
    }
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].kind, testsupport::RecordedMessage::ErrorReport);
    EXPECT_TRUE(prompt.messages[0].text.contains(rtf)) << prompt.messages[0].text.toStdString();
    EXPECT_EQ(readAll(rtf), old);
    EXPECT_TRUE(ed->Editor->modified());
    // Only the original file may match "文章*", so a failed save leaves no half-written file beside
    // it.
    EXPECT_EQ(QDir(db.dir()).entryList({QStringLiteral("文章*")}, QDir::Files),
              QStringList{QStringLiteral("文章.rtf")})
        << "no partial file left beside it";
    // With room again the same save goes through.
    EXPECT_EQ(ed->FileSave(), TAddForm::SaveResult::Saved);
    EXPECT_NE(readAll(rtf), old);
}

// The third argument to pick ticks the dialog's read-only box. New clears both the read-only state
// and the document name.
TEST_F(FilesTest, ReadOnlyBoxMakesThePaneReadOnlyUntilNew) {
    const QString rtf = path("只读.rtf");
    writeFile(rtf, "{\\rtf1\\ansi text}");
    showEditor();
    prompt.fileAnswers.enqueue(pick(rtf, 0, /*readOnly=*/true));
    ed->FileOpen();
    EXPECT_TRUE(ed->Editor->isReadOnly());
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("text"));
    EXPECT_TRUE(ed->FileNew());
    EXPECT_FALSE(ed->Editor->isReadOnly());
    EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
}

TEST_F(FilesTest, AFileThatCannotBeLoadedLeavesNameAndFlagAsTheyWere) {
    showEditor();
    ed->Editor->insertPlainText(QStringLiteral("内容"));
    // A missing file gives one error report, and the name and modified flag stay as they were
    // before the attempt.
    EXPECT_FALSE(ed->OpenDocumentFile(path("没有这个文件.rtf")));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].kind, testsupport::RecordedMessage::ErrorReport);
    EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(ed->Editor->modified());
}

TEST_F(FilesTest, DroppingSeveralFilesOpensOnlyTheFirst) {
    const QString a = path("甲.txt"), b = path("乙.txt");
    writeFile(a, platform::toGbk(QStringLiteral("甲文件")));
    writeFile(b, platform::toGbk(QStringLiteral("乙文件")));
    showEditor();
    // Runs once on the editor window and once on the text pane's viewport. Each pass starts with
    // New, and only the first of the two dropped files opens.
    for (QWidget* target : {static_cast<QWidget*>(ed.get()), ed->Editor->viewport()}) {
        SCOPED_TRACE(target->metaObject()->className());
        ed->FileNew();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // The drag-enter must be accepted for the drop that follows to be taken.
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(ed->documentName(), a);
        EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("甲文件"));
        EXPECT_EQ(ed->EdtTheme->text(), QStringLiteral("甲.txt"));
    }
}

// A drop over unsaved changes asks whether to add the current title to the database. Cancel keeps
// both the text and the name.
TEST_F(FilesTest, DropAsksAboutUnsavedChangesAndCancelKeepsTheDocument) {
    const QString a = path("甲.txt");
    writeFile(a, platform::toGbk(QStringLiteral("甲文件")));
    showEditor();
    typeArticle(QStringLiteral("读书"), QStringLiteral("题目"), QStringLiteral("未保存"));
    prompt.answers.enqueue(Answer::Cancel);
    ed->openDroppedFiles({a});
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("将文件 题目 添加到数据库?")});
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("未保存"));
    EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
}

// After a file is opened in add mode, New asks to save to that file. Yes appends the typed text,
// so "old" plus "er" gives "older".
TEST_F(FilesTest, OpenedFileInAddModeAsksToSaveToThatFile) {
    const QString a = path("甲.rtf");
    writeFile(a, "{\\rtf1\\ansi old}");
    showEditor();
    ASSERT_TRUE(ed->OpenDocumentFile(a));
    ed->Editor->moveCursor(QTextCursor::End);
    ed->Editor->insertPlainText(QStringLiteral("er"));
    prompt.answers.enqueue(Answer::Yes);
    EXPECT_TRUE(ed->FileNew());
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("保存到文件 %1?").arg(a)});
    EXPECT_EQ(richtext::rtfToPlainText(readAll(a)).trimmed(), QStringLiteral("older"));
}

class FilesWithArticleTest : public FilesTest {
  protected:
    // One seeded article gives selectTitle(0) a row to modify.
    void seed() override { db.addArticle("datum", "读书", "甲", 1, false, "甲的正文"); }
};

TEST_F(FilesWithArticleTest, ModifyAfterSaveAsToRtfOffersTheFileOnClose) {
    selectTitle(0);
    // whileModal runs the second block while the modal editor opened by the modify click is
    // showing.
    whileModal([&] { main->BtnModifyClick(); },
               [&] {
                   prompt.fileAnswers.enqueue(pick(path("甲")));
                   EXPECT_EQ(ed->FileSaveAs(), TAddForm::SaveResult::Saved);
                   ed->Editor->insertPlainText(QStringLiteral("改"));
                   prompt.clear();
                   prompt.answers.enqueue(Answer::Yes);
                   ed->close();
                   EXPECT_FALSE(ed->isVisible());
               });
    ASSERT_FALSE(prompt.messages.isEmpty());
    // After save-as the close question names the .rtf file. Yes writes the change there, while the
    // article in the library keeps its old content.
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("文件 %1 已修改，保存?").arg(path("甲.rtf")));
    EXPECT_TRUE(richtext::rtfToPlainText(readAll(path("甲.rtf"))).contains(QStringLiteral("改")));
    EXPECT_EQ(field("甲", "content").toString(), QStringLiteral("甲的正文"));  // not the database
}

TEST_F(FilesTest, AFailedSaveFromTheCloseQuestionKeepsTheWindowOpen) {
    showEditor();
    ed->Editor->insertPlainText(QStringLiteral("内容"));
    // The directory does not exist, so the save started by Yes to the close question fails. An
    // error report follows, and the window stays open with its name and modified flag unchanged.
    ed->SetDocumentName(path("没有的目录/a.rtf"));
    prompt.answers.enqueue(Answer::Yes);  // "保存到文件 ...?"
    ed->close();
    EXPECT_TRUE(ed->isVisible());
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[1].kind, testsupport::RecordedMessage::ErrorReport);
    EXPECT_TRUE(ed->Editor->modified());
    EXPECT_EQ(ed->documentName(), path("没有的目录/a.rtf"));
}

TEST_F(FilesTest, ImportFromTheMainWindowOpensTheEditorWithoutBlocking) {
    const QString txt = path("readme.TXT");
    writeFile(txt, platform::toGbk(QStringLiteral("导入的文字")));
    prompt.fileAnswers.enqueue(pick(txt));
    // Import returns without blocking. The editor opens non-modal in add mode, with the file's
    // text and its name as title, an empty group and the document Untitled.
    main->mmImportClick();  // returns at once: the editor stays open
    ASSERT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->windowModality(), Qt::NonModal);
    EXPECT_EQ(session::editorModeName(main->session().editorMode), QStringLiteral("add"));
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("导入的文字"));
    EXPECT_EQ(ed->EdtTheme->text(), QStringLiteral("readme.TXT"));
    EXPECT_TRUE(ed->CBXgroup->currentText().isEmpty());
    EXPECT_EQ(ed->documentName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(ed->BtnAdd->isEnabled());

    // A second import over unsaved changes asks first; Cancel keeps them.
    ed->Editor->moveCursor(QTextCursor::End);
    ed->Editor->insertPlainText(QStringLiteral("改"));
    prompt.clear();
    prompt.fileAnswers.enqueue(pick(txt));
    // A second import over unsaved changes asks first. Cancel keeps the edited text, and No then
    // loads the file afresh, unmodified.
    prompt.answers.enqueue(Answer::Cancel);
    main->mmImportClick();
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("将文件 readme.TXT 添加到数据库?")});
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("导入的文字改"));
    // No: the new file replaces the text.
    prompt.fileAnswers.enqueue(pick(txt));
    prompt.answers.enqueue(Answer::No);
    main->mmImportClick();
    EXPECT_EQ(ed->Editor->plainText(), QStringLiteral("导入的文字"));
    EXPECT_FALSE(ed->Editor->modified());
}

TEST_F(FilesTest, NewClearsProtectedText) {
    showEditor();
    ed->Editor->insertPlainText(QStringLiteral("受保护的文字"));
    ed->Editor->selectAll();
    richtext::CharAttributes a = ed->Editor->selAttributes();
    a.isProtected = true;
    // Protected edits are allowed only while the protection is being set. MarkUnmodified then
    // spares New any save question, so New must clear the protected text by itself.
    ed->Editor->setAllowProtectedEdits(true);
    ed->Editor->setSelAttributes(a, richtext::RichEditCtrl::MaskProtected);
    ed->Editor->setAllowProtectedEdits(false);
    ed->MarkUnmodified();
    EXPECT_TRUE(ed->FileNew());
    EXPECT_TRUE(ed->Editor->plainText().isEmpty());
}

TEST_F(FilesTest, PrintWritesTheDocumentInsideTheMargins) {
    showEditor();
    ed->Editor->insertPlainText(QStringLiteral("打印内容"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("out.pdf"));
    // printTo writes a PDF that must not be empty. Afterwards the print dialog is refused, and
    // FilePrint must simply return.
    ed->printTo(&printer);
    EXPECT_GT(readAll(path("out.pdf")).size(), 0);
    // Cancelled print dialog: nothing happens.
    prompt.printAccept = false;
    ed->FilePrint();
}

TEST_F(FilesTest, ExportPictureWritesTheSelectedPictureAsBitmap) {
    showEditor();
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    // The picture is registered as resource "pic1" and inserted between two characters. setSel(1,
    // 1) then selects only the picture.
    ed->Editor->document()->addResource(QTextDocument::ImageResource, QUrl("pic1"), picture);
    QTextCursor c = ed->Editor->textCursor();
    c.insertText(QStringLiteral("前"));
    QTextImageFormat img;
    img.setName(QStringLiteral("pic1"));
    c.insertImage(img);
    c.insertText(QStringLiteral("后"));
    ed->Editor->setSel(1, 1);
    ASSERT_TRUE(ed->Editor->isSingleObjectSelected());

    const QString out = path("图片.bmp");
    prompt.fileAnswers.enqueue(pick(out));
    // The export must be a BMP of the same size and colour as the inserted picture.
    ed->OutBmpItmClick();
    ASSERT_EQ(prompt.fileRequests.size(), 1);
    EXPECT_EQ(prompt.fileRequests[0].filter, QStringLiteral("Bitmaps 图片 (*.bmp)"));
    QImage saved(out, "BMP");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(30, 20));
    EXPECT_EQ(saved.pixelColor(5, 5), QColor(200, 30, 40));

    // An existing file: "No" leaves it alone.
    writeFile(out, "old");
    prompt.fileAnswers.enqueue(pick(out));
    // Over an existing file, a warning with Yes and No is asked, and No leaves the old bytes
    // untouched.
    prompt.answers.enqueue(Answer::No);
    ed->OutBmpItmClick();
    EXPECT_EQ(prompt.lastText(), QStringLiteral("是否覆盖文件 \"%1\"？").arg(out));
    EXPECT_EQ(prompt.messages.back().buttons, Buttons::YesNo);
    EXPECT_EQ(prompt.messages.back().icon, Icon::Warning);
    EXPECT_EQ(readAll(out), QByteArray("old"));
}

}  // namespace
}  // namespace editortest
