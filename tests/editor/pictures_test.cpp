// Inserting pictures as cameras make them: larger than Qt reads by default
// (128 MB), kept in the document with their own bytes and shown scaled down;
// a file that cannot be read is reported with the reason.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include "richtext/RtfFormat.h"
#include "tests/editor/EditorCommandsFixture.h"

namespace {

// A picture of w x h with a gradient, as the format writes it.
QString writePicture(const QTemporaryDir& dir, const char* name, int w, int h, const char* fmt) {
    // RGB888 keeps three bytes per pixel, so column x fills bytes 3x to 3x+2 of its scan line. Red
    // rises across the width, green down the height, and blue wraps every 256 steps of x + y, so
    // neighbouring pixels differ.
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Because x < w, the value stays within 0..254; for example, with w = 6000 and x =
            // 3000, 765000 / 6000 gives 127.
            line[3 * x] = uchar(x * 255 / w);
            line[3 * x + 1] = uchar(y * 255 / h);
            line[3 * x + 2] = uchar((x + y) & 0xFF);
        }
    }
    const QString path = dir.filePath(QString::fromLatin1(name));
    // JPEG is saved at quality 80, and -1 lets Qt choose its default for other formats. A failed
    // save is reported with the file name, but the path is still returned.
    EXPECT_TRUE(img.save(path, fmt, fmt == QByteArray("JPEG") ? 80 : -1)) << name;
    return path;
}

// Collects the image fragments of every block in document order. A document without pictures gives
// an empty list.
QList<QTextImageFormat> pictures(const QTextDocument* doc) {
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                out << it.fragment().charFormat().toImageFormat();
    return out;
}

}  // namespace

// At four bytes per pixel, 6000 x 6000 needs 144 MB and 8000 x 6000 needs 192 MB, so both are
// above the 128 MB that Qt reads by default.
TEST_F(EditorCommandsTest, LargeCameraPicturesAreInsertedWithTheirOwnBytes) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        int w, h;
        const char* fmt;
        const char* type;
    } cases[] = {
        {"camera.png", 6000, 6000, "PNG", "png"},
        {"camera.jpg", 8000, 6000, "JPEG", "jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePicture(dir, c.name, c.w, c.h, c.fmt);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is read before insertion so the stored picture can be compared byte for byte
        // with what is on disk.
        const QByteArray bytes = f.readAll();
        setText(QStringLiteral("ab"));
        pane->setSel(1, 0);
        // Clearing first means the message check sees only this command's output. The queued
        // answer is what the command's file dialog receives.
        prompt.clear();
        prompt.fileAnswers.enqueue(testsupport::pick(path));
        act("InsertPicture")->trigger();
        EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.lastText().toStdString();
        const QList<QTextImageFormat> pics = pictures(pane->document());
        ASSERT_EQ(pics.size(), 1);
        EXPECT_EQ(pics[0].property(richtext::PropPicBytes).toByteArray(), bytes)
            << "the file's own bytes, not a copy decoded and written again";
        EXPECT_EQ(pics[0].stringProperty(richtext::PropPicType), QString::fromLatin1(c.type));
        // Width and height are the picture's own size, not the size of the scaled copy that is
        // shown.
        EXPECT_EQ(qRound(pics[0].width()), c.w);
        EXPECT_EQ(qRound(pics[0].height()), c.h);
        // shown scaled down
        const QImage shown = pane->document()
                                 ->resource(QTextDocument::ImageResource, QUrl(pics[0].name()))
                                 .value<QImage>();
        // The image resource registered under the format's name is the copy that is shown. Only
        // its longer side is checked against kMaxPictureSide.
        EXPECT_EQ(qMax(shown.width(), shown.height()), richtext::kMaxPictureSide);
        // and again after the article is saved and read back
        const QByteArray rtf = pane->saveToBytes();
        richtext::RichEditCtrl again;
        again.loadFromBytes(rtf, false);
        const QList<QTextImageFormat> back = pictures(again.document());
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0].property(richtext::PropPicBytes).toByteArray(), bytes);
        const QImage reread = again.document()
                                  ->resource(QTextDocument::ImageResource, QUrl(back[0].name()))
                                  .value<QImage>();
        EXPECT_EQ(qMax(reread.width(), reread.height()), richtext::kMaxPictureSide);
    }
}

TEST_F(EditorCommandsTest, APictureThatCannotBeReadIsReportedWithTheReason) {
    QTemporaryDir dir;
    const QString png = writePicture(dir, "whole.png", 40, 30, "PNG");
    QFile whole(png);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"text.png", "not a picture"},
        {"cut.png", bytes.left(60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        setText(QStringLiteral("ab"));
        prompt.clear();
        prompt.fileAnswers.enqueue(testsupport::pick(path));
        act("InsertPicture")->trigger();
        // A file that fails leaves the document without any picture.
        EXPECT_TRUE(pictures(pane->document()).isEmpty());
        ASSERT_EQ(prompt.messages.size(), 1);
        const QString text = prompt.messages[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法读取图片文件 ") + path))
            << text.toStdString();
        const qsizetype why = text.indexOf(QStringLiteral("原因："));
        ASSERT_GE(why, 0) << text.toStdString();
        // The label "原因：" is three characters long, so a size greater than why + 3 means at least
        // one character of reason follows it.
        EXPECT_GT(text.size(), why + 3) << "a reason follows";
    }
}
