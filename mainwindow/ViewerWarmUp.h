#pragma once
// The first RTF article after the start pays for what the viewer uses for the
// first time: the RTF reader, the GBK converter, the fonts an article names
// (looked up, loaded, shaped, their glyphs drawn). A small hidden document
// pays for that instead, once the window has been drawn.

#include <QByteArray>
#include <QList>

namespace richtext {
class RichEditCtrl;
}

namespace viewerwarmup {

// The document: the common Chinese characters (GB2312 level 1, 3,755 of
// them, in GBK) in the font and size Chinese articles usually name, then a
// few lines in other fonts, in bold and in a few sizes.
QByteArray sampleRtf();
// The same text as documents of a few lines each (the trailing lines in
// other fonts the last one), laid out one at a time.
QList<QByteArray> samplePieces();

// Reads the sample's pieces into a hidden editor with the viewer's font and
// width and draws them, a strip at a time, into a small image: every glyph is then
// in the font caches. Nothing the user sees changes.
void warmUp(const richtext::RichEditCtrl* viewer);

// Runs warmUp(viewer) as soon as the viewer has been painted for the first
// time (the first frame is not held up by it), one strip per turn of the
// event loop; once per process.
void warmUpAfterFirstPaint(richtext::RichEditCtrl* viewer);

}  // namespace viewerwarmup
