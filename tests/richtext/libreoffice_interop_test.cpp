// Interoperability with a real word processor: LibreOffice reads what our
// writer writes, and our reader reads what LibreOffice writes.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <cstdio>

#include "RtfTestUtil.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "tests/support/OfficeDocs.h"
#include "tests/support/WordProcessor.h"

using namespace richtext;

namespace {

// Looks for soffice on the PATH first, then at /usr/bin/soffice. It returns an empty string when
// neither is found, and each test turns that into a failed assertion.
QString soffice() {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (exe.isEmpty() && QFile::exists(QStringLiteral("/usr/bin/soffice")))
        exe = QStringLiteral("/usr/bin/soffice");
    return exe;
}

// Converts every file of `files` (in one run) into `format`, into outDir.
bool convert(const QString& exe, const QString& profile, const QString& format,
             const QString& outDir, const QStringList& files, QString* log) {
    // Runs soffice headless with a profile folder given through -env:UserInstallation. Each test
    // passes one under its own temporary folder, so runs never share a profile.
    QProcess p;
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + profile,
                        QStringLiteral("--headless"),
                        QStringLiteral("--norestore"),
                        QStringLiteral("--convert-to"),
                        format,
                        QStringLiteral("--outdir"),
                        outDir};
    // The input files come after all the options, so one soffice start converts them all. Each
    // result keeps its input's base name with the new extension, inside outDir. For example
    // ours.rtf with "html" gives outDir/ours.html, which is the path the tests open.
    args << files;
    p.start(exe, args);
    // The timeout is 180000 ms, three minutes. On timeout the process is killed and waited for
    // before the QProcess goes out of scope, and the log names the timeout instead of holding the
    // process output.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        *log = QStringLiteral("soffice timed out");
        return false;
    }
    *log = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Removes every run of whitespace, no-break space U+00A0 included, so the texts compare equal
// however each side spaces or breaks them. For example "中文正文 plain " folds to "中文正文plain". The
// argument is a copy, so the caller's string is unchanged.
QString fold(QString s) {
    static const QRegularExpression ws(QStringLiteral("[\\s\\x{00A0}]+"));
    return s.remove(ws);
}

// A document with every format the writer knows.
void buildDocument(QTextDocument* doc) {
    doc->setDefaultFont(QFont(QStringLiteral("宋体"), 12));
    QTextCursor c(doc);
    // Each formatted run is followed by a space in a default format. Every format therefore covers
    // just its word, and the HTML tag around it can be matched on that word alone.
    auto put = [&c](const QString& text, const std::function<void(QTextCharFormat&)>& set) {
        QTextCharFormat f;
        set(f);
        c.insertText(text, f);
        c.insertText(QStringLiteral(" "), QTextCharFormat());
    };
    // The opening text uses the cursor's current, unformatted char format.
    c.insertText(QStringLiteral("中文正文 plain "));
    put(QStringLiteral("粗体"), [](auto& f) { f.setFontWeight(QFont::Bold); });
    put(QStringLiteral("斜体"), [](auto& f) { f.setFontItalic(true); });
    put(QStringLiteral("下划线"), [](auto& f) { f.setFontUnderline(true); });
    put(QStringLiteral("删除线"), [](auto& f) { f.setFontStrikeOut(true); });
    put(QStringLiteral("上标"),
        [](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    put(QStringLiteral("下标"),
        [](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    put(QStringLiteral("红色"), [](auto& f) { f.setForeground(QColor(255, 0, 0)); });
    put(QStringLiteral("大字"), [](auto& f) { f.setFontPointSize(24); });
    put(QStringLiteral("链接"), [](auto& f) {
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("https://example.com/page"));
    });
    // The UTF-8 bytes are decoded with fromUtf8 so the characters outside ASCII reach the document
    // as written. This text comes straight after the link with no plain space between them.
    c.insertText(QString::fromUtf8("表情\xF0\x9F\x98\x80 € ก"));
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    // A new paragraph with a centred format. The paragraph before it keeps its own format.
    c.insertBlock(centre);
    c.insertText(QStringLiteral("居中段落"));
    QTextBlockFormat bullet;
    // The values are in twips, and the first one is the field read back as li in the first test's
    // second half.
    setParaIndents(bullet, ParaTwips{400, 0, -200}, true);
    c.insertBlock(bullet);
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    lf.setIndent(0);
    // Makes the current paragraph, the one just given the bullet indents, an item of a disc-bullet
    // list.
    c.createList(lf);
    c.insertText(QStringLiteral("项目一"));
    // The next paragraph gets a default block format, which carries no list, so the picture and
    // the text after it sit outside the list.
    c.insertBlock(QTextBlockFormat());
    // The picture travels as properties on the image format: its PNG bytes and the type "png". Its
    // width and height are in pixels, and newPictureName gives it a name of its own.
    const QByteArray png = rtftest::pngOf(8, 6, Qt::green);
    QTextImageFormat pic;
    pic.setName(newPictureName());
    pic.setWidth(8);
    pic.setHeight(6);
    pic.setProperty(PropPicBytes, png);
    pic.setProperty(PropPicType, QStringLiteral("png"));
    c.insertImage(pic);
    c.insertText(QStringLiteral("图后"));
}

TEST(LibreOffice, ReadsOurRtfAndWritesRtfWeRead) {
    REQUIRE_WORD_PROCESSOR();
    const QString exe = soffice();
    ASSERT_FALSE(exe.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // for a look at the files: YUNJAN_KEEP_LO_FILES=1 keeps the folder
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("YUNJAN_KEEP_LO_FILES"));
    // One profile folder serves every soffice run in this test.
    const QString profile = dir.filePath(QStringLiteral("profile"));

    QTextDocument doc;
    buildDocument(&doc);
    const QString ours = dir.filePath(QStringLiteral("ours.rtf"));
    {
        QFile f(ours);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(writeRtf(&doc));
    }
    // The reference text has the picture's object replacement character removed and is folded. The
    // HTML and RTF that soffice produces may space the text differently and show the picture in
    // other ways.
    const QString expected = fold(plainTextOf(&doc).remove(QChar::ObjectReplacementCharacter));

    // LibreOffice reads our RTF: text and the main formats, through its HTML export.
    QString log;
    const QString htmlDir = dir.filePath(QStringLiteral("html"));
    ASSERT_TRUE(convert(exe, profile, QStringLiteral("html"), htmlDir, {ours}, &log))
        << log.toStdString();
    QFile htmlFile(htmlDir + QStringLiteral("/ours.html"));
    ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly)) << log.toStdString();
    const QString html = QString::fromUtf8(htmlFile.readAll());
    if (!dir.autoRemove()) std::fprintf(stderr, "files kept in %s\n", qPrintable(dir.path()));
    QTextDocument fromHtml;
    // The HTML is imported by Qt, and the text of that import is compared with what our writer was
    // given.
    fromHtml.setHtml(html);
    EXPECT_EQ(fold(fromHtml.toPlainText().remove(QChar::ObjectReplacementCharacter)), expected);
    // The HTML is lowercased so that tag names and the colour value match whatever case soffice
    // writes them in.
    const QString lower = html.toLower();
    // text inside one of the tags, maybe within font tags
    auto tagged = [&lower](const QStringList& tags, const QString& text) {
        // Matches an opening tag from the list with any attributes, then any number of other tags
        // and whitespace, then the text. For example "<b><font face=x>粗体" matches the tags {"b",
        // "strong"}. The text goes into the pattern unescaped, which only works because none of
        // the tested words holds a regex metacharacter.
        const QRegularExpression re(
            QStringLiteral("<(%1)\\b[^>]*>(\\s*<[^>]+>)*\\s*%2").arg(tags.join('|'), text));
        return re.match(lower).hasMatch();
    };
    EXPECT_TRUE(tagged({"b", "strong"}, QStringLiteral("粗体"))) << html.toStdString();
    EXPECT_TRUE(tagged({"i", "em"}, QStringLiteral("斜体")));
    EXPECT_TRUE(tagged({"u"}, QStringLiteral("下划线")));
    EXPECT_TRUE(tagged({"strike", "s", "del"}, QStringLiteral("删除线")));
    EXPECT_TRUE(tagged({"sup"}, QStringLiteral("上标")));
    EXPECT_TRUE(tagged({"sub"}, QStringLiteral("下标")));
    // These are plain substring checks: the red colour as #ff0000, the link's address, an image
    // tag, and "center" from either an attribute or a style.
    EXPECT_TRUE(lower.contains(QStringLiteral("#ff0000")));
    EXPECT_TRUE(lower.contains(QStringLiteral("https://example.com/page")));
    EXPECT_TRUE(lower.contains(QStringLiteral("<img")));
    EXPECT_TRUE(lower.contains(QStringLiteral("center")));

    // LibreOffice writes RTF from the same document; our reader reads it to the same text.
    // A document whose last paragraph is centred, indented and spaced: LibreOffice
    // keeps that format on the last paragraph (and adds none after it).
    QTextDocument lastDoc;
    {
        // The second paragraph is centred, has a left indent of 720 twips and a top margin of 240
        // twips, converted to pixels because Qt keeps margins in pixels.
        QTextCursor c(&lastDoc);
        c.insertText(QStringLiteral("第一段"));
        QTextBlockFormat bf;
        bf.setAlignment(Qt::AlignHCenter);
        setParaIndents(bf, ParaTwips{720, 0, 0}, false);
        bf.setTopMargin(twipsToPx(240));
        c.insertBlock(bf);
        c.insertText(QStringLiteral("最后一段居中"));
    }
    const QString last = dir.filePath(QStringLiteral("last.rtf"));
    {
        QFile f(last);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(writeRtf(&lastDoc));
    }

    const QString rtfDir = dir.filePath(QStringLiteral("rtf"));
    // Both files are converted in one run. The outputs go to rtfDir, so they never overwrite the
    // inputs of the same name.
    ASSERT_TRUE(convert(exe, profile, QStringLiteral("rtf"), rtfDir, {ours, last}, &log))
        << log.toStdString();
    {
        QFile f(rtfDir + QStringLiteral("/last.rtf"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
        QTextDocument lastBack;
        readRtf(f.readAll(), &lastBack);
        EXPECT_EQ(lastBack.toPlainText(), QStringLiteral("第一段\n最后一段居中"));
        const QTextBlockFormat bf = lastBack.lastBlock().blockFormat();
        // Only the horizontal bits are compared, so a vertical alignment flag cannot fail the
        // check.
        EXPECT_EQ(bf.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(paraIndents(bf).li, 720);
        // The margin must come back as exactly 240 twips, so the twips to pixels to twips
        // conversion has to round-trip without drift.
        EXPECT_EQ(pxToTwips(bf.topMargin()), 240);
        // The first paragraph must stay left-aligned, so the last paragraph's format must not
        // spread to the paragraph before it.
        EXPECT_EQ(lastBack.firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  Qt::AlignLeft);
    }
    QFile theirs(rtfDir + QStringLiteral("/ours.rtf"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly)) << log.toStdString();
    QTextDocument back;
    readRtf(theirs.readAll(), &back);
    // The RTF that soffice writes from our RTF must read back to the same folded text as the
    // document we built.
    EXPECT_EQ(fold(plainTextOf(&back).remove(QChar::ObjectReplacementCharacter)), expected);
    const QString backHtml = back.toHtml();
    EXPECT_TRUE(backHtml.contains(QStringLiteral("https://example.com/page")));
    // Counts the image fragments in every block. Exactly one picture must survive the round trip
    // through soffice.
    int pictures = 0;
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++pictures;
    EXPECT_EQ(pictures, 1);
}

// Chinese text in LibreOffice has a font, size, bold and italic of its own
// beside the Latin text's: a heading whose Chinese is 16 pt bold 黑体 and
// Latin 24 pt Arial, a paragraph with Latin text between bold and italic
// Chinese. Read from LibreOffice's RTF, each keeps its own.
TEST(LibreOffice, ChineseTextKeepsItsOwnFontSizeAndStyle) {
    REQUIRE_WORD_PROCESSOR();
    const QString exe = soffice();
    ASSERT_FALSE(exe.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A flat ODF text document written by hand. Its styles give the Asian text a font, size,
    // weight and style separate from the Latin text's.
    const QString src = dir.filePath(QStringLiteral("cjk.fodt"));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="黑体" svg:font-family="黑体"/>
  <style:font-face style:name="宋体" svg:font-family="宋体"/>
  <style:font-face style:name="Arial" svg:font-family="Arial"/>
 </office:font-face-decls>
 <office:automatic-styles>
  <style:style style:name="P1" style:family="paragraph">
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties style:font-name="Arial" fo:font-size="24pt"
    style:font-name-asian="黑体" style:font-size-asian="16pt" style:font-weight-asian="bold"/>
  </style:style>
  <style:style style:name="P2" style:family="paragraph">
   <style:text-properties style:font-name="Arial" fo:font-size="10pt"
    style:font-name-asian="宋体" style:font-size-asian="12pt"/>
  </style:style>
  <style:style style:name="T1" style:family="text">
   <style:text-properties style:font-weight-asian="bold" fo:color="#ff0000"/>
  </style:style>
  <style:style style:name="T2" style:family="text">
   <style:text-properties style:font-style-asian="italic"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p text:style-name="P1">第三章 真实文档测试</text:p>
  <text:p text:style-name="P2">正文Latin<text:span text:style-name="T1">红色粗体</text:span><text:span text:style-name="T2">斜体</text:span></text:p>
 </office:text></office:body></office:document>
)");
    }
    QString log;
    const QString out = dir.filePath(QStringLiteral("rtf"));
    // The filter name after "rtf:" names the RTF export filter explicitly instead of leaving
    // soffice to choose one.
    ASSERT_TRUE(convert(exe, dir.filePath(QStringLiteral("profile")),
                        QStringLiteral("rtf:Rich Text Format"), out, {src}, &log))
        << log.toStdString();
    QFile rtf(out + QStringLiteral("/cjk.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly)) << log.toStdString();
    QTextDocument doc;
    readRtf(rtf.readAll(), &doc);
    const QString text = doc.toPlainText();
    // This is an ASSERT because the loop below indexes the text by position and would be
    // meaningless on other text.
    ASSERT_EQ(text, QStringLiteral("第三章 真实文档测试\n正文Latin红色粗体斜体"));
    // The expected format of each run. "正文" and "Latin" share paragraph P2 but must read as
    // different fonts and sizes. "红色粗体" is bold only through the Asian weight in T1.
    const struct {
        const char* text;
        const char* family;
        double pt;
        bool bold, italic;
    } want[] = {
        {"第三章 真实文档测试", "黑体", 16, true, false},
        {"正文", "宋体", 12, false, false},
        {"Latin", "Arial", 10, false, false},
        {"红色粗体", "宋体", 12, true, false},
        {"斜体", "宋体", 12, false, true},
    };
    for (const auto& w : want) {
        const QString part = QString::fromUtf8(w.text);
        // Each run occurs once in the text, so indexOf finds it. Every character is checked, the
        // space inside the heading included.
        const int at = int(text.indexOf(part));
        for (int i = at; i < at + part.size(); ++i) {
            SCOPED_TRACE(qPrintable(QString(text[i])));
            const QTextCharFormat f = rtftest::formatAt(&doc, i);
            // Only the first family counts. Bold is tested as weight ≥ DemiBold, so any heavier
            // weight passes.
            EXPECT_EQ(f.fontFamilies().toStringList().value(0), QString::fromUtf8(w.family));
            EXPECT_EQ(f.fontPointSize(), w.pt);
            EXPECT_EQ(f.fontWeight() >= QFont::DemiBold, w.bold);
            EXPECT_EQ(f.fontItalic(), w.italic);
        }
    }
}

// A document with a footnote, an endnote, a header and a bookmark, made by
// LibreOffice: the notes show, and what is not shown is kept; LibreOffice
// finds all of them again in what we write.
TEST(LibreOffice, NotesHeadersAndBookmarksSurviveReadAndWrite) {
    REQUIRE_WORD_PROCESSOR();
    const QString exe = soffice();
    ASSERT_FALSE(exe.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profile = dir.filePath(QStringLiteral("profile"));
    const QString src = dir.filePath(QStringLiteral("notes.fodt"));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testsupport::notesDocument(QStringLiteral("书签一")));
    }
    QString log;
    const QString out = dir.filePath(QStringLiteral("rtf"));
    ASSERT_TRUE(convert(exe, profile, QStringLiteral("rtf:Rich Text Format"), out, {src}, &log))
        << log.toStdString();
    QFile theirs(out + QStringLiteral("/notes.rtf"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly)) << log.toStdString();
    QTextDocument doc;
    readRtf(theirs.readAll(), &doc);

    // the notes' text is shown after the article's, each behind its number
    const QString text = plainTextOf(&doc);
    // The note numbers stay in the body text. The note texts follow the article at the end, each
    // written as its number, a tab and its text.
    EXPECT_TRUE(text.startsWith(QStringLiteral("正文前面的句子1结束。\n第二段2。\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("1\t脚注的文字\n2\t尾注的文字"))) << qPrintable(text);
    // which is which, and the header and the bookmark kept
    auto kept = [](const QTextDocument* d) {
        QStringList k;
        for (const QVariant& v : d->rootFrame()->frameFormat().property(PropDocKept).toList())
            k << QString::fromLatin1(v.toList().value(0).toByteArray().left(8));
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
            const QTextBlockFormat bf = b.blockFormat();
            if (bf.hasProperty(PropNote))
                k << (bf.boolProperty(PropEndnote) ? QStringLiteral("endnote ")
                                                   : QStringLiteral("footnote ")) +
                         b.text();
            for (const QVariant& v : bf.property(PropKeptGroups).toList())
                k << QStringLiteral("%1@%2").arg(
                    QString::fromLatin1(v.toList().value(1).toByteArray().left(12)),
                    QString::number(v.toList().value(0).toInt()));
        }
        return k;
    };
    const QStringList first = kept(&doc);
    EXPECT_TRUE(first.contains(QStringLiteral("{\\header"))) << qPrintable(first.join(" | "));
    EXPECT_TRUE(first.contains(QStringLiteral("{\\*\\bkmkstar@2")))
        << qPrintable(first.join(" | "));
    EXPECT_TRUE(first.contains(QStringLiteral("{\\*\\bkmkend @4")))
        << qPrintable(first.join(" | "));
    EXPECT_TRUE(first.contains(QStringLiteral("footnote 1\t脚注的文字")));
    EXPECT_TRUE(first.contains(QStringLiteral("endnote 2\t尾注的文字")));

    // read → write → read keeps all of it
    const QByteArray ours = writeRtf(&doc);
    QTextDocument again;
    readRtf(ours, &again);
    EXPECT_EQ(plainTextOf(&again), text);
    EXPECT_EQ(kept(&again), first);

    // and LibreOffice reads them back from what we wrote
    const QString oursPath = dir.filePath(QStringLiteral("ours.rtf"));
    {
        QFile f(oursPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ours);
    }
    const QString back = dir.filePath(QStringLiteral("back"));
    // Our RTF is converted to flat ODF so its XML shows what soffice found in it.
    ASSERT_TRUE(convert(exe, profile, QStringLiteral("fodt"), back, {oursPath}, &log))
        << log.toStdString();
    QFile xmlFile(back + QStringLiteral("/ours.fodt"));
    ASSERT_TRUE(xmlFile.open(QIODevice::ReadOnly)) << log.toStdString();
    const QString xml = QString::fromUtf8(xmlFile.readAll());
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    auto noteBody = [&xml](const QString& cls) {
        // The lazy match takes the first note of the given class and the first note body after it.
        // DotMatchesEverythingOption lets the match span lines. The captured body has its tags
        // removed and is folded before the comparison.
        const QRegularExpression re(QStringLiteral("<text:note [^>]*text:note-class=\"%1\".*?"
                                                   "<text:note-body>(.*?)</text:note-body>")
                                        .arg(cls),
                                    QRegularExpression::DotMatchesEverythingOption);
        return fold(re.match(xml).captured(1).remove(tags));
    };
    EXPECT_EQ(noteBody(QStringLiteral("footnote")), QStringLiteral("脚注的文字"));
    EXPECT_EQ(noteBody(QStringLiteral("endnote")), QStringLiteral("尾注的文字"));
    const QRegularExpression header(QStringLiteral("<style:header>(.*?)</style:header>"),
                                    QRegularExpression::DotMatchesEverythingOption);
    EXPECT_EQ(fold(header.match(xml).captured(1).remove(tags)), QStringLiteral("页眉文字"));
    // The bookmark must come back as both a start element and an end element with the same name.
    EXPECT_TRUE(xml.contains(QStringLiteral("<text:bookmark-start text:name=\"书签一\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<text:bookmark-end text:name=\"书签一\"/>")));
}

}  // namespace
