// The hidden document that loads the viewer's fonts after the first frame:
// it must read as the Chinese text and fonts it is meant to load (a sample
// that decodes wrongly warms nothing: the common characters from the first,
// 啊, to the last, 座), and warming up leaves the viewer as it was.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include "mainwindow/ViewerWarmUp.h"
#include "richtext/RichEditCtrl.h"

TEST(ViewerWarmUp, TheSampleReadsAsChineseTextInTheUsualFonts) {
    richtext::RichEditCtrl doc;
    doc.loadFromBytes(viewerwarmup::sampleRtf());
    const QString text = doc.plainText();
    for (const char* s :
         {"云笺录", "文章正文，标点。", "0123456789", "Yunjan 云笺录", "啊阿埃", "座"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << " in " << text.toStdString();
    QSet<QString> families;
    QSet<bool> bold;
    for (QTextBlock b = doc.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& family : f.fontFamilies().toStringList()) families.insert(family);
            bold.insert(f.font().bold());
        }
    for (const char* family : {"宋体", "黑体", "楷体"})
        EXPECT_TRUE(families.contains(QString::fromUtf8(family))) << family;
    EXPECT_EQ(bold, QSet<bool>({true, false}));
}

// The pieces laid out one at a time hold the whole sample, no character
// lost or doubled at their seams.
TEST(ViewerWarmUp, ThePiecesHoldTheWholeSample) {
    const auto text = [](const QByteArray& rtf) {
        richtext::RichEditCtrl doc;
        doc.loadFromBytes(rtf);
        QString t = doc.plainText();
        t.remove(QRegularExpression(QStringLiteral("\\s")));
        return t;
    };
    QString joined;
    for (const QByteArray& piece : viewerwarmup::samplePieces()) joined += text(piece);
    EXPECT_EQ(joined, text(viewerwarmup::sampleRtf()));
}

TEST(ViewerWarmUp, LeavesTheViewerAsItWas) {
    richtext::RichEditCtrl viewer;
    viewer.resize(400, 300);
    viewer.appendLine(QStringLiteral("欢迎"));
    viewer.document()->setModified(false);
    const QString before = viewer.plainText();
    viewerwarmup::warmUp(&viewer);
    EXPECT_EQ(viewer.plainText(), before);
    EXPECT_FALSE(viewer.document()->isModified());
}
