// Metafile pictures (\wmetafile8, \emfblip) are drawn by the converters in the
// background: the drawing replaces the grey box, the bytes are written back
// as read, hostile metafiles leave the grey box, the session converts the same
// bytes once, and the converters see only private copies.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QThread>

#include "platform/core/PrivateFiles.h"
#include "richtext/Metafile.h"
#include "richtext/RichEditCtrl.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"

using namespace richtext;

namespace {

// Reads a sample from the source tree's test data. It returns an empty array when the file cannot
// be opened, which the first test asserts against.
QByteArray sample(const char* name) {
    QFile f(QStringLiteral(YUNJAN_SOURCE_DIR "/tests/data/metafile/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// The WMF as an RTF \wmetafile8 picture holds it: without the placeable header.
QByteArray withoutPlaceableHeader(const QByteArray& wmf) {
    // When the data begins with those four bytes, the first 22 bytes are dropped. Any other input
    // is returned unchanged, so calling this on data without the header does nothing.
    return wmf.startsWith(QByteArray::fromHex("d7cdc69a")) ? wmf.mid(22) : wmf;
}

// An RTF document with the picture shown 4 x 2 cm.
QByteArray rtfWith(const QByteArray& bytes, const QString& type, int copies = 1) {
    // Each copy is its own \pict group with the same hex data. The goal sizes of 2268 × 1134 twips
    // are 4 × 2 cm at 567 twips per cm. At 96 dpi that is about 151 × 76 px, and 151 is the width
    // the first test expects.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936 ";
    for (int i = 0; i < copies; ++i) {
        rtf += "{\\pict";
        rtf += type == QLatin1String("emf") ? "\\emfblip" : "\\wmetafile8";
        rtf += "\\picw4000\\pich2000\\picwgoal2268\\pichgoal1134\n";
        rtf += bytes.toHex();
        rtf += "}";
    }
    rtf += "\\par}";
    return rtf;
}

QList<QTextImageFormat> picturesOf(const QTextDocument* doc) {
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                out.append(it.fragment().charFormat().toImageFormat());
    return out;
}

// Looks up the image resource under the format's name. The result is a null QImage when there is
// none.
QImage shownImage(const QTextDocument* doc, const QTextImageFormat& f) {
    return doc->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
}

// Only the centre pixel is tested against the grey 0xE0E0E0. A null image is not a grey box.
bool isGreyBox(const QImage& img) {
    return !img.isNull() &&
           QColor(img.pixel(img.width() / 2, img.height() / 2)) == QColor(0xE0, 0xE0, 0xE0);
}

// Lets the background conversions of the document finish.
bool settle(const QTextDocument* doc, int ms = 60000) {
    // Polls until no conversion is pending or the deadline passes, 60 s by default. Events are
    // processed in 20 ms slices with 2 ms sleeps between them. The final processEvents delivers
    // results posted by the last conversion, and the return value tells whether everything
    // finished.
    const QDeadlineTimer deadline(ms);
    while (pendingMetafiles(doc) > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return pendingMetafiles(doc) == 0;
}

// Puts the converters back after a test that pointed them elsewhere.
struct ToolsGuard {
    // The tools are saved on construction and restored on destruction, so a changed converter
    // cannot reach later tests, even when an assertion returns early.
    MetafileTools saved = metafileTools();
    ~ToolsGuard() { setMetafileTools(saved); }
};

// A shell script as a converter, in a folder of the test's own.
QString script(const QTemporaryDir& dir, const char* name, const QByteArray& body) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Writes the shebang line before the body and gives only the owner read, write and execute
    // permission. The result of open is not checked.
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

struct Sample {
    const char* name;
    QByteArray bytes;
    QString type;
    const char* keyword;
};

// The first two samples hold the same drawing, with and without its placeable header. Each must be
// written back exactly as given.
QList<Sample> samples() {
    return {
        {"wmf as rich-edit controls store it", withoutPlaceableHeader(sample("halves.wmf")),
         QStringLiteral("wmf"), "\\wmetafile8"},
        {"wmf with its placeable header", sample("halves.wmf"), QStringLiteral("wmf"),
         "\\wmetafile8"},
        {"emf", sample("halves.emf"), QStringLiteral("emf"), "\\emfblip"},
    };
}

}  // namespace

TEST(MetafilePicture, DrawingReplacesTheGreyBoxAndBytesAreWrittenBack) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.bytes.isEmpty());
        RichEditCtrl ctrl;
        ctrl.resize(400, 300);
        ctrl.loadFromBytes(rtfWith(s.bytes, s.type));
        QTextDocument* doc = ctrl.document();
        // The layout size is taken before the conversion finishes, while the grey box is still
        // shown.
        const QSizeF before = doc->documentLayout()->documentSize();
        ASSERT_TRUE(settle(doc));
        const QList<QTextImageFormat> pics = picturesOf(doc);
        ASSERT_EQ(pics.size(), 1);
        const QImage img = shownImage(doc, pics[0]);
        ASSERT_FALSE(img.isNull());
        EXPECT_FALSE(isGreyBox(img));
        const int y = img.height() / 2;
        // The left quarter must be red and the right quarter blue, sampled at mid-height.
        EXPECT_EQ(QColor(img.pixel(img.width() / 4, y)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(img.pixel(img.width() * 3 / 4, y)), QColor(0, 0, 255));
        // the picture keeps its place and size: nothing around it moves
        EXPECT_EQ(doc->documentLayout()->documentSize(), before);
        EXPECT_NEAR(pics[0].width(), 151, 1);

        const QByteArray written = ctrl.saveToBytes();
        EXPECT_TRUE(written.contains(s.keyword)) << written.left(200).constData();
        QTextDocument again;
        readRtf(written, &again);
        const QList<QTextImageFormat> back = picturesOf(&again);
        ASSERT_EQ(back.size(), 1);
        // The saved bytes must equal the bytes read, header included when the sample had one.
        EXPECT_EQ(back[0].property(PropPicBytes).toByteArray(), s.bytes);
        EXPECT_EQ(back[0].stringProperty(PropPicType), s.type);
    }
}

TEST(MetafilePicture, SessionConvertsTheSameBytesOnce) {
    const QByteArray wmf = withoutPlaceableHeader(sample("halves.wmf"));
    {
        // This control converts the picture once and is destroyed at the end of the block. The run
        // count is taken after that.
        RichEditCtrl first;
        first.loadFromBytes(rtfWith(wmf, QStringLiteral("wmf")));
        ASSERT_TRUE(settle(first.document()));
    }
    const int runs = metafileConversionRuns();
    // three copies in one article, then the article again elsewhere
    RichEditCtrl ctrl;
    ctrl.loadFromBytes(rtfWith(wmf, QStringLiteral("wmf"), 3));
    // Nothing is pending straight after loading: all three copies are shown from bytes already
    // converted in this session, and no new conversion run happens.
    EXPECT_EQ(pendingMetafiles(ctrl.document()), 0);
    for (const QTextImageFormat& f : picturesOf(ctrl.document()))
        EXPECT_EQ(QColor(shownImage(ctrl.document(), f).pixel(10, 10)), QColor(255, 0, 0));
    EXPECT_EQ(metafileConversionRuns(), runs);

    // the same picture several times in an article not yet seen: converted once
    QByteArray other = wmf;
    // Appending these bytes makes the picture data differ from everything converted so far.
    other.append(QByteArray::fromHex("030000000000"));  // a second end record
    RichEditCtrl third;
    third.loadFromBytes(rtfWith(other, QStringLiteral("wmf"), 4));
    // Four copies of the new bytes leave only one conversion pending.
    EXPECT_EQ(pendingMetafiles(third.document()), 1);
    ASSERT_TRUE(settle(third.document()));
    EXPECT_EQ(metafileConversionRuns(), runs + 1);
    for (const QTextImageFormat& f : picturesOf(third.document()))
        EXPECT_FALSE(isGreyBox(shownImage(third.document(), f)));
}

TEST(MetafilePicture, DamagedAndHostileMetafiles) {
    const QByteArray wmf = withoutPlaceableHeader(sample("halves.wmf"));
    const QByteArray emf = sample("halves.emf");
    // Writes v little-endian at offset at into a copy of b, because b is taken by value.
    auto le32 = [](QByteArray b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // A size the header claims is no reason to allocate it: the converters
    // read the records that are there, and draw them when they are sound.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString type;
        bool drawn;
    };
    // "drawn" is true where only a size claimed in the header is changed and the records are
    // intact. It is false where a record or the data itself is broken or missing.
    const QList<Case> cases = {
        {"truncated wmf", wmf.left(40), QStringLiteral("wmf"), false},
        {"wmf claiming 8 GB", le32(wmf, 6, 0xFFFFFFFFu), QStringLiteral("wmf"), true},
        {"wmf record claiming 4 GB", le32(le32(wmf, 12, 0xFFFFFFFFu), 18, 0x7FFFFFFFu),
         QStringLiteral("wmf"), false},
        {"not a wmf", QByteArray(5000, '\x5a'), QStringLiteral("wmf"), false},
        {"truncated emf", emf.left(60), QStringLiteral("emf"), false},
        {"emf claiming 4 GB", le32(emf, 48, 0xFFFFFFF0u), QStringLiteral("emf"), true},
        {"emf first record 2 GB", le32(emf, 4, 0x7FFFFFF0u), QStringLiteral("emf"), false},
        {"not an emf", QByteArray(5000, '\x01'), QStringLiteral("emf"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichEditCtrl ctrl;
        ctrl.loadFromBytes(rtfWith(c.bytes, c.type));
        ASSERT_TRUE(settle(ctrl.document()));
        const QList<QTextImageFormat> pics = picturesOf(ctrl.document());
        ASSERT_EQ(pics.size(), 1);
        const QImage img = shownImage(ctrl.document(), pics[0]);
        // A drawn picture shows red in its left quarter; any other case must still show the grey
        // box.
        if (c.drawn)
            EXPECT_EQ(QColor(img.pixel(img.width() / 4, img.height() / 2)), QColor(255, 0, 0));
        else
            EXPECT_TRUE(isGreyBox(img));
        // its bytes are kept all the same
        EXPECT_TRUE(ctrl.saveToBytes().contains(c.bytes.toHex().left(64)));
    }
}

TEST(MetafilePicture, ConverterIsStoppedAtItsTimeLimit) {
    const ToolsGuard guard;
    QTemporaryDir dir;
    MetafileTools tools = metafileTools();
    // The script sleeps for 30 s, far beyond the 300 ms limit. The empty QSize passes no size
    // limit, and convertMetafile returns its result directly.
    tools.wmfToPng = script(dir, "slow", "exec sleep 30\n");
    tools.timeLimitMs = 300;
    setMetafileTools(tools);
    QString why;
    const QImage img = convertMetafile(sample("halves.wmf"), QStringLiteral("wmf"), {}, &why);
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(why.contains(QLatin1String("too long"))) << why.toStdString();
}

TEST(MetafilePicture, ConverterSeesOnlyPrivateCopiesThatAreRemoved) {
    const ToolsGuard guard;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("modes"));
    // the input is the last argument; its folder is the converter's working folder
    QByteArray body =
        "for a; do in=\"$a\"; done\n"
        "stat -c %a \"$PWD\" \"$in\" > LOG\n"
        "echo \"$PWD\" >> LOG\n"
        "/usr/bin/wmf2gd \"$@\" || exit 1\n"
        "stat -c %a \"$PWD\"/*.png >> LOG\n";
    // LOG becomes the log path in single quotes, so spaces in it cannot split the shell word.
    body.replace("LOG", "'" + QFile::encodeName(log) + "'");
    MetafileTools tools = metafileTools();
    tools.wmfToPng = script(dir, "spy", body);
    setMetafileTools(tools);
    QString why;
    const QImage img =
        convertMetafile(sample("halves.wmf"), QStringLiteral("wmf"), QSize(80, 40), &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    // The QSize(80, 40) passed above bounds the picture's size.
    EXPECT_LE(img.width(), 80);
    EXPECT_LE(img.height(), 40);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "700");  // the folder
    EXPECT_EQ(lines[1], "600");  // the metafile's copy
    EXPECT_EQ(lines[3], "600");  // what the converter wrote
    const QString folder = QString::fromLocal8Bit(lines[2]);
    const auto runtime = platform::privateRuntimeFolder();
    ASSERT_TRUE(runtime.ok());
    // The working folder must lie inside the private runtime folder and must be gone after the
    // conversion.
    EXPECT_TRUE(folder.startsWith(runtime.value() + QLatin1Char('/'))) << folder.toStdString();
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(MetafilePicture, ManyMetafilesInOneArticleAreBoundedWork) {
    const ToolsGuard guard;
    MetafileTools tools = metafileTools();
    tools.wmfToPng = QStringLiteral("/bin/false");  // every conversion fails at once
    setMetafileTools(tools);
    QByteArray rtf = "{\\rtf1\\ansi ";
    // Each picture's hex data ends with a different six-digit number. No two pictures share bytes,
    // and the data keeps an even number of hex digits.
    for (int i = 0; i < kMaxMetafileConversionsPerDocument + 50; ++i)
        rtf += "{\\pict\\wmetafile8\\picw100\\pich100 " + QByteArray("0100090000034e0000000000") +
               QByteArray::number(100000 + i) + "}";
    rtf += "}";
    const int runs = metafileConversionRuns();
    RichEditCtrl ctrl;
    ctrl.loadFromBytes(rtf);
    // Only kMaxMetafileConversionsPerDocument conversions are queued. The 50 pictures beyond that
    // are never converted and stay grey boxes.
    EXPECT_EQ(pendingMetafiles(ctrl.document()), kMaxMetafileConversionsPerDocument);
    ASSERT_TRUE(settle(ctrl.document()));
    EXPECT_LE(metafileConversionRuns() - runs, kMaxMetafileConversionsPerDocument);
    for (const QTextImageFormat& f : picturesOf(ctrl.document()))
        EXPECT_TRUE(isGreyBox(shownImage(ctrl.document(), f)));

    // a new article starts afresh; what was queued for the old one is dropped
    ctrl.loadFromBytes(
        rtfWith(QByteArray::fromHex("0100090000034e000000000012"), QStringLiteral("wmf")));
    EXPECT_EQ(pendingMetafiles(ctrl.document()), 1);
    ctrl.clearAll();
    EXPECT_EQ(pendingMetafiles(ctrl.document()), 0);
}
