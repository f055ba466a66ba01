#pragma once
// Helpers of the rich-text tests.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "richtext/Rtf.h"

namespace rtftest {

inline std::unique_ptr<QTextDocument> read(const QByteArray& rtf) {
    auto doc = std::make_unique<QTextDocument>();
    richtext::readRtf(rtf, doc.get());
    return doc;
}

// Format of the character at pos (not of the one before it).
inline QTextCharFormat formatAt(const QTextDocument* doc, int pos) {
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(pos + 1);
    return c.charFormat();
}

// Position of the first occurrence of text in the document, -1 if none.
inline int find(const QTextDocument* doc, const QString& text) {
    return int(doc->toRawText().indexOf(text));
}

// A w x h picture of one colour, as PNG bytes.
inline QByteArray pngOf(int w, int h, const QColor& colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// The samples of other writers kept with the tests.
inline QString samplesDir() {
    QString src = qEnvironmentVariable("YUNJAN_SOURCE_DIR");
    if (src.isEmpty()) src = QStringLiteral(YUNJAN_SOURCE_DIR);
    return QDir(src + QStringLiteral("/tests/data/rtf-samples")).absolutePath();
}

}  // namespace rtftest
