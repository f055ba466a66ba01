#include "mainwindow/ViewerWarmUp.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include "platform/core/MemoryTrim.h"
#include "richtext/RichEditCtrl.h"

namespace viewerwarmup {

namespace {

// 宋体, 黑体 and 楷体 in GBK, and the text's first font and size.
QByteArray sampleHeader() {
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl"
           "{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
           "{\\f1\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}"
           "{\\f2\\fnil\\fcharset134 \\'bf\\'ac\\'cc\\'e5;}"
           "{\\f3\\froman\\fcharset0 Times New Roman;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
           "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 ";
}

// GB2312 level 1: rows B0 to D7 (D7 ends at F9).
constexpr int kCommonCharacters = 3755;
constexpr int kPerLine = 40;
// Lines of a piece: one piece is laid out in a few milliseconds.
constexpr int kPieceLines = 8;

// Characters [from, to) of GB2312 level 1, escaped, 40 a line.
QByteArray commonCharacters(int from, int to) {
    QByteArray b;
    auto escape = [&b](int byte) {
        static const char kHex[] = "0123456789abcdef";
        b += "\\'";
        b += kHex[(byte >> 4) & 0xF];
        b += kHex[byte & 0xF];
    };
    int n = 0;
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail, ++n) {
            if (n < from || n >= to) continue;
            escape(lead);
            escape(trail);
            if ((n + 1) % kPerLine == 0) b += "\\par\r\n";
        }
    return b;
}

// "云笺录" and "文章正文，标点。"; digits and Latin text, bold and in other fonts and sizes.
QByteArray sampleTrailer() {
    return "\\'d4\\'c6\\'bc\\'e3\\'c2\\'bc "
           "\\'ce\\'c4\\'d5\\'c2\\'d5\\'fd\\'ce\\'c4\\'a3\\'ac\\'b1\\'ea\\'b5\\'e3\\'a1\\'a3 "
           "0123456789\\par"
           "\\b\\f1\\fs32\\cf1 \\'d4\\'c6\\'bc\\'e3\\'c2\\'bc\\b0\\cf0\\par"
           "\\f2\\fs28\\cf2 \\'ce\\'c4\\'d5\\'c2\\'d5\\'fd\\'ce\\'c4\\cf0\\par"
           "\\f3\\fs20\\i Yunjan\\i0  \\u20113?\\u31546?\\u24405?\\par}";
}

}  // namespace

QByteArray sampleRtf() {
    return sampleHeader() + commonCharacters(0, kCommonCharacters) + "\\par\r\n" + sampleTrailer();
}

QList<QByteArray> samplePieces() {
    QList<QByteArray> pieces;
    for (int from = 0; from < kCommonCharacters; from += kPieceLines * kPerLine)
        pieces << sampleHeader() + commonCharacters(from, from + kPieceLines * kPerLine) + "}";
    pieces << sampleHeader() + sampleTrailer();
    return pieces;
}

namespace {

// The sample's pieces laid out in a hidden editor one at a time, each drawn
// a strip at a time (glyphs outside the device are never drawn). Laying out
// a piece and drawing a strip are short steps, so that a click, a key press
// or a paint of the window waits for one step at most.
class Job : public QObject {
  public:
    explicit Job(const richtext::RichEditCtrl* viewer, QObject* parent = nullptr)
        : QObject(parent), pieces_(samplePieces()) {
        if (viewer) {
            doc_.setFont(viewer->font());
            doc_.resize(viewer->size());
            width_ = viewer->viewport()->width();
        }
    }
    // Lays out the next piece or draws the next strip; false when all are drawn.
    bool step() {
        if (y_ >= size_.height()) {
            if (next_ >= pieces_.size()) return false;
            doc_.loadFromBytes(pieces_.at(next_++));
            QTextDocument* d = doc_.document();
            if (width_ > 0) d->setTextWidth(width_);
            size_ = d->size();  // lays the text out: fonts and shaping
            y_ = 0;
            if (image_.isNull() || image_.width() < int(size_.width()))
                image_ = QImage(qMax(1, int(size_.width())), kStrip,
                                QImage::Format_ARGB32_Premultiplied);
            return true;
        }
        image_.fill(Qt::white);
        QPainter p(&image_);
        p.translate(0, -y_);
        doc_.document()->drawContents(&p, QRectF(0, y_, image_.width(), kStrip));
        y_ += kStrip;
        return true;
    }
    // Runs the steps one per turn of the event loop, then deletes itself.
    void runInTurns() {
        QTimer::singleShot(0, this, [this] {
            if (step()) {
                runInTurns();
                return;
            }
            deleteLater();
            // The rendered glyphs stay in the glyph caches; the font file's
            // pages and the layout's heap go back at once.
            platform::trimMemory();
        });
    }

  private:
    static constexpr int kStrip = 96;
    QList<QByteArray> pieces_;
    qsizetype next_ = 0;
    int width_ = 0;
    richtext::RichEditCtrl doc_;
    QSizeF size_;
    QImage image_;
    int y_ = 0;
};

}  // namespace

void warmUp(const richtext::RichEditCtrl* viewer) {
    Job job(viewer);
    while (job.step()) {
    }
}

namespace {

// Waits for the viewer's first paint, then lets the event loop finish the
// frame before the warm-up runs.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(richtext::RichEditCtrl* viewer) : QObject(viewer), viewer_(viewer) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !scheduled_) {
            scheduled_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                if (viewer_) (new Job(viewer_, viewer_))->runInTurns();
                deleteLater();
            });
        }
        return false;
    }

  private:
    QPointer<richtext::RichEditCtrl> viewer_;
    bool scheduled_ = false;
};

}  // namespace

void warmUpAfterFirstPaint(richtext::RichEditCtrl* viewer) {
    // The caches are the process's: one warm-up serves every window.
    static bool done = false;
    if (!viewer || done) return;
    done = true;
    viewer->viewport()->installEventFilter(new FirstPaint(viewer));
}

}  // namespace viewerwarmup
