#pragma once
// Windows metafiles (WMF, EMF) drawn for display. The program cannot draw
// them itself; Debian's converters do: libwmf's wmf2gd turns a WMF into a
// PNG, emf2svg-conv turns an EMF into SVG, which rsvg-convert draws as a PNG.
//
// Metafile bytes come from articles and documents of other programs and are
// untrusted, so a converter never runs inside this process: each is started
// by its fixed path with an argument list, on copies in a folder of this
// run's own inside the private runtime folder (0700, files 0600, removed
// afterwards), with limits on time, memory and output size, and with input
// and output sizes checked. A failure or a timeout leaves the picture's grey
// box. A picture's bytes never change: the writer puts them back as read.
//
// Conversions run on a background thread, one at a time, so the window never
// waits for them. A document opts in with convertMetafilesIn(); from then on
// registerPictures() queues its metafiles without an image (at most
// kMaxMetafileConversionsPerDocument different ones per filling of the
// document) and puts each image in when it is ready. The picture keeps its
// size, so nothing around it moves. Converted images are kept for the session,
// keyed by a hash of the bytes and bounded in memory, so the same picture is
// converted once.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QTextDocument;

namespace richtext {

// Metafiles larger than this are not converted (their grey box stays).
inline constexpr qint64 kMaxMetafileBytes = 16 * 1024 * 1024;
// Neither a converter's output file nor its drawing may grow past this.
inline constexpr qint64 kMaxMetafileOutputBytes = 32 * 1024 * 1024;
// The longest side of a converted image, in pixels.
inline constexpr int kMaxMetafileSide = 1600;
// Different metafiles of one document that are converted; the rest keep the
// grey box, so a document of hundreds of them costs bounded work.
inline constexpr int kMaxMetafileConversionsPerDocument = 100;
// Memory of the session's converted images, in bytes.
inline constexpr qint64 kMetafileCacheBytes = 64 * 1024 * 1024;

// The converters and the time one may take. Tests point them elsewhere.
struct MetafileTools {
    QString wmfToPng = QStringLiteral("/usr/bin/wmf2gd");
    QString emfToSvg = QStringLiteral("/usr/bin/emf2svg-conv");
    QString svgToPng = QStringLiteral("/usr/bin/rsvg-convert");
    int timeLimitMs = 5000;
};
MetafileTools metafileTools();
void setMetafileTools(const MetafileTools& tools);

// Whether the type ("wmf", "emf") is one the converters handle.
bool isMetafileType(const QString& type);

// Converts the metafile now, in a separate process, to an image of at most
// `size` (bounded by kMaxMetafileSide); blocks up to the time limit per
// converter, so it belongs off the GUI thread. A null image on failure, and
// why in *error (for the log). Uses no cache.
QImage convertMetafile(const QByteArray& bytes, const QString& type, QSize size,
                       QString* error = nullptr);

// The converted image of these bytes when this session has one. A metafile
// whose conversion failed has none.
QImage cachedMetafileImage(const QByteArray& bytes, const QString& type);

// The document's metafiles are converted in the background from now on (see
// above). The rich-text control calls it for its own document.
void convertMetafilesIn(QTextDocument* doc);

// For registerPictures: the converted image of a metafile picture when the
// session has one. Otherwise a null image, and the conversion is queued when
// the document opted in and is under its cap; the image is put in under
// `name` when ready.
QImage metafileImage(QTextDocument* doc, const QString& name, const QByteArray& bytes,
                     const QString& type, QSize displaySize);

// The document was cleared: conversions still queued for it are dropped and
// its cap starts again.
void forgetMetafiles(QTextDocument* doc);

// Conversions of the document's pictures not yet put in.
int pendingMetafiles(const QTextDocument* doc);
// How many times a converter was run this session (tests).
int metafileConversionRuns();

}  // namespace richtext
