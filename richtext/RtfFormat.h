#pragma once
// What the RTF reader, the writer and the control share: the user
// properties that keep what QTextDocument cannot show by itself, unit
// conversions, pictures and code pages.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>

class QTextDocument;

namespace richtext {

// Character format properties.
enum CharProperty {
    PropProtected = QTextFormat::UserProperty + 1,  // bool: \protect
    PropHidden = QTextFormat::UserProperty + 2,     // bool: \v (drawn transparent)
    PropDisabled = QTextFormat::UserProperty + 3,   // bool: \disabled (drawn grey)
    // The document's own text colour when the displayed one differs (hidden
    // or disabled text): a QColor, invalid for automatic.
    PropTrueColor = QTextFormat::UserProperty + 4,
    PropFieldInst = QTextFormat::UserProperty + 5,  // QString: field instruction
    PropCharset = QTextFormat::UserProperty + 6,    // int: \fcharset of the font
    PropPitch = QTextFormat::UserProperty + 7,      // int: \fprq of the font
    // int: the note this mark stands for (its number in the text, and the
    // same number at the start of the note itself); see PropNote
    PropNoteMark = QTextFormat::UserProperty + 12,
    // QByteArray: the text is what an embedded object shows (its \result);
    // the object's own RTF up to there, as read, is written back around it
    PropObjectShell = QTextFormat::UserProperty + 13,
    PropObjectUc = QTextFormat::UserProperty + 14,  // int: \uc in force around the object
};

// Picture (QTextImageFormat) properties.
enum PictureProperty {
    PropPicBytes = QTextFormat::UserProperty + 20,    // QByteArray: bytes as read
    PropPicType = QTextFormat::UserProperty + 21,     // QString: png jpeg wmf emf dib
    PropPicPixW = QTextFormat::UserProperty + 22,     // int: \picw as read
    PropPicPixH = QTextFormat::UserProperty + 23,     // int: \pich as read
    PropPicMapMode = QTextFormat::UserProperty + 24,  // int: \wmetafileN mapping mode
};

// Paragraph (QTextBlockFormat) properties.
enum BlockProperty {
    // First-line indent in twips of a bullet paragraph: the bullet hangs in
    // the offset, so the visible text indent is 0.
    PropBulletFirstIndent = QTextFormat::UserProperty + 40,
    PropBullet = QTextFormat::UserProperty + 41,  // bool: the paragraph has a bullet
    // Groups this program does not show (bookmarks, objects without a
    // picture, destinations it does not know): a QVariantList of
    // QVariantList{int offset in the paragraph, QByteArray RTF group, int \uc},
    // written back unchanged at their place.
    PropKeptGroups = QTextFormat::UserProperty + 50,
    // int: the paragraph belongs to the text of a footnote or endnote with
    // this number (unique in the session); the notes stand at the end of the
    // article, under a rule, and are written back at their marks
    PropNote = QTextFormat::UserProperty + 51,
    PropEndnote = QTextFormat::UserProperty + 52,    // bool: the note is an endnote
    PropNotesRule = QTextFormat::UserProperty + 53,  // bool: the rule above the notes
};

// Document properties, on the format of the root frame.
enum DocumentProperty {
    // Groups of the document as a whole that are not shown (headers,
    // footers, destinations this program does not know): a QVariantList of
    // QVariantList{QByteArray RTF group, int \uc}.
    PropDocKept = QTextFormat::UserProperty + 80,
};

// Table (QTextTableFormat) properties.
enum TableProperty {
    // bool: the table goes on with the rows of the table before it; a long
    // table is read as several, which are written as one
    PropTableContinues = QTextFormat::UserProperty + 60,
};

// Table cell (QTextTableCellFormat) properties: a cell merged down across
// the join of two parts of a long table, which each part cannot show.
enum TableCellProperty {
    PropCellMergesDown = QTextFormat::UserProperty + 61,  // bool: on in the next part
    PropCellMergedUp = QTextFormat::UserProperty + 62,    // bool: goes on from the part before
};

// Layout lengths are pixels at 96 dpi; RTF lengths are twips.
inline double twipsToPx(int twips) {
    return twips / 15.0;
}
inline int pxToTwips(double px) {
    return qRound(px * 15.0);
}

// Paragraph indents in twips, as RTF states them (\li \ri \fi).
struct ParaTwips {
    int li = 0, ri = 0, fi = 0;
};
void setParaIndents(QTextBlockFormat& f, const ParaTwips& t, bool bullet);
ParaTwips paraIndents(const QTextBlockFormat& f);

// Sets or clears a character flag drawn in its own way (hidden, disabled),
// keeping the text's own colour in PropTrueColor.
void setDisplayFlag(QTextCharFormat& f, int property, bool on);
// The text colour as the document holds it (invalid = automatic).
QColor trueTextColor(const QTextCharFormat& f);
void setTrueTextColor(QTextCharFormat& f, const QColor& c);

// Pictures ---------------------------------------------------------------
// Pictures are decoded for display within limits: one whose pixel count is
// out of proportion to its bytes (a few hundred bytes claiming a gigapixel)
// is not decoded, and one larger than kMaxPictureSide on a side is shown
// scaled down. Its bytes stay as they are.
inline constexpr int kMaxPictureSide = 4096;
// How many pixels a picture of that many bytes may decode to.
qint64 picturePixelBudget(qint64 bytes);
// Decodes an image file's bytes (PNG, JPEG, GIF, BMP, ...; format may be
// empty to guess) within the limits. On failure error, when given, says why
// in words for the user.
QImage decodeImageData(const QByteArray& bytes, const QByteArray& format, bool autoTransform,
                       QString* error = nullptr);
// Decodes picture bytes of the given type for display; a metafile shows the
// device-independent bitmap it carries. Returns a null image if it cannot.
QImage decodePicture(const QByteArray& bytes, const QString& type);
// A device-independent bitmap (BITMAPINFOHEADER + bits) as an image.
QImage imageFromDib(const QByteArray& dib);
// Makes sure every picture of the document has its image resource, decoding
// PropPicBytes where the resource is missing. readRtf leaves this to the
// caller (decoding is the slow part of reading); the control calls it after
// every load and paste. A metafile shows its converted drawing when the
// session has one, and is queued for conversion in a document that asked
// for it (see richtext/Metafile.h).
void registerPictures(QTextDocument* doc);
// Adds a picture's image to the document under its resource name.
void addPicture(QTextDocument* doc, const QString& name, const QImage& img);
// A fresh resource name for a picture.
QString newPictureName();
// After the document was cleared (its resources with it): its pictures are
// no longer known, so that a document filled again and again does not keep
// the name of every picture it ever held.
void forgetPictures(QTextDocument* doc);
// How many pictures the document knows to hold an image for.
int knownPictureCount(const QTextDocument* doc);

// The document's text, paragraphs (and table cells) joined by '\n', line
// breaks as '\n'; unlike QTextDocument::toPlainText it keeps no-break spaces.
QString plainTextOf(const QTextDocument* doc);

// Symbol fonts -----------------------------------------------------------
// Symbol-font byte to a character (\fcharset2 fonts: Symbol, Wingdings).
char16_t symbolGlyph(unsigned char byte, bool wingdings);

}  // namespace richtext
