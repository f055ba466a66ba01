// Text files as users have them: GBK from older Windows programs, UTF-8 (the
// usual encoding on Linux) with or without a byte-order mark, UTF-16. Each is
// read in its own encoding; writing stays GBK unless GBK cannot hold the text.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/core/TextCodec.h"

namespace {

using platform::TextFileEncoding;

QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

TEST(TextFile, EachEncodingIsReadAsItself) {
    const QString chinese = QStringLiteral("这是UTF-8编码的文章，第二行。\r\n云笺录");
    const QString emoji = QStringLiteral("表情😀和€");
    const struct Case {
        const char* name;
        QByteArray bytes;
        TextFileEncoding encoding;
        QString text;
    } cases[] = {
        {"GBK", platform::toGbk(chinese), TextFileEncoding::Gbk, chinese},
        {"UTF-8 without a mark", chinese.toUtf8(), TextFileEncoding::Utf8, chinese},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + chinese.toUtf8(), TextFileEncoding::Utf8Bom,
         chinese},
        {"UTF-8 beyond the BMP", emoji.toUtf8(), TextFileEncoding::Utf8, emoji},
        {"UTF-16 LE", utf16(chinese, false), TextFileEncoding::Utf16Le, chinese},
        {"UTF-16 BE", utf16(chinese, true), TextFileEncoding::Utf16Be, chinese},
        {"pure ASCII", "plain text\r\n123", TextFileEncoding::Gbk,
         QStringLiteral("plain text\r\n123")},
        {"empty", QByteArray(), TextFileEncoding::Gbk, QString()},
        // GBK bytes that are also valid UTF-8 ("学习" is D1 A7 CF B0, which
        // UTF-8 would read as Cyrillic and Greek letters).
        {"GBK that is also valid UTF-8", platform::toGbk(QStringLiteral("学习")),
         TextFileEncoding::Gbk, QStringLiteral("学习")},
        {"GBK that is also valid UTF-8, with ASCII",
         platform::toGbk(QStringLiteral("学习 abc 学习")), TextFileEncoding::Gbk,
         QStringLiteral("学习 abc 学习")},
        {"a UTF-8 mark alone", "\xEF\xBB\xBF", TextFileEncoding::Utf8Bom, QString()},
        {"GBK that breaks UTF-8 only at its end", "abc" + platform::toGbk(QStringLiteral("中")),
         TextFileEncoding::Gbk, QStringLiteral("abc中")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::detectTextFileEncoding(c.bytes), c.encoding);
        EXPECT_EQ(platform::decodeTextFile(c.bytes), c.text);
    }
}

TEST(TextFile, WritingIsGbkUnlessGbkCannotHoldTheText) {
    const struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"GBK", QStringLiteral("云笺录 abc"), platform::toGbk(QStringLiteral("云笺录 abc"))},
        {"an emoji", QStringLiteral("表情😀"), "\xEF\xBB\xBF" + QStringLiteral("表情😀").toUtf8()},
        {"Korean", QStringLiteral("한국어"), "\xEF\xBB\xBF" + QStringLiteral("한국어").toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = platform::encodeTextFile(c.text);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_FALSE(bytes.contains('?'));
        EXPECT_EQ(platform::decodeTextFile(bytes), c.text) << "read back as written";
    }
}

}  // namespace
