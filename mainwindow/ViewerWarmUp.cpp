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

QByteArray sampleRtf() {
    // 宋体, 黑体 and 楷体 in GBK; "云笺录" and "文章正文，标点。"; digits and Latin text.
    QByteArray b =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl"
        "{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
        "{\\f1\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}"
        "{\\f2\\fnil\\fcharset134 \\'bf\\'ac\\'cc\\'e5;}"
        "{\\f3\\froman\\fcharset0 Times New Roman;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 ";
    // GB2312 level 1: rows B0 to D7 (D7 ends at F9), 40 characters a line.
    auto escape = [&b](int byte) {
        static const char kHex[] = "0123456789abcdef";
        b += "\\'";
        b += kHex[(byte >> 4) & 0xF];
        b += kHex[byte & 0xF];
    };
    {
        int n = 0;
        for (int lead = 0xB0; lead <= 0xD7; ++lead)
            for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
                escape(lead);
                escape(trail);
                if (++n % 40 == 0) b += "\\par\r\n";
            }
        b += "\\par\r\n";
    }
    b += "\\'d4\\'c6\\'bc\\'e3\\'c2\\'bc "
         "\\'ce\\'c4\\'d5\\'c2\\'d5\\'fd\\'ce\\'c4\\'a3\\'ac\\'b1\\'ea\\'b5\\'e3\\'a1\\'a3 "
         "0123456789\\par"
         "\\b\\f1\\fs32\\cf1 \\'d4\\'c6\\'bc\\'e3\\'c2\\'bc\\b0\\cf0\\par"
         "\\f2\\fs28\\cf2 \\'ce\\'c4\\'d5\\'c2\\'d5\\'fd\\'ce\\'c4\\cf0\\par"
         "\\f3\\fs20\\i Yunjan\\i0  \\u20113?\\u31546?\\u24405?\\par}";
    return b;
}

namespace {

// The sample laid out in a hidden editor, drawn a strip at a time (glyphs
// outside the device are never drawn). Each strip is one short step, so
// that a click or a key press waits for one step at most.
class Job : public QObject {
  public:
    explicit Job(const richtext::RichEditCtrl* viewer, QObject* parent = nullptr)
        : QObject(parent) {
        if (viewer) {
            doc_.setFont(viewer->font());
            doc_.resize(viewer->size());
        }
        doc_.loadFromBytes(sampleRtf());
        QTextDocument* d = doc_.document();
        if (viewer) d->setTextWidth(viewer->viewport()->width());
        size_ = d->size();  // lays the text out: fonts and shaping
        image_ = QImage(qMax(1, int(size_.width())), kStrip, QImage::Format_ARGB32_Premultiplied);
    }
    // Draws the next strip; false when all are drawn.
    bool step() {
        if (y_ >= size_.height()) return false;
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
