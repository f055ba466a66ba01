/*
 * Draws the program's icons and the editor's command pictures in code, with QPainter on a 16-unit
 * grid. paint() turns an image-list index into a picture made from small shape helpers, and
 * commandPainter() does the same for editor command names, returning an empty painter for names it
 * does not know. render() scales either kind of drawing to the pixel size asked for. pixmap()
 * caches the 16-pixel image of each index. icon(), programIcon() and commandIcon() wrap renderings
 * in one or more sizes into a QIcon.
 */
#include "widgets/Icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <functional>

namespace icons {
namespace {

using Painter = std::function<void(QPainter&)>;

// The shared palette: kInk for outlines and text, kPaper for sheet fills, and the rest for accents
// and badges.
const QColor kInk(40, 48, 64);
const QColor kPaper(255, 255, 250);
const QColor kBlue(38, 110, 200);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 50, 40);
const QColor kGold(230, 170, 40);

// A sheet of paper with a folded corner and a few text lines.
void paper(QPainter& p, const QColor& fill = kPaper) {
    // Points are in the 16-unit design grid. The .5 offsets put one-unit outlines on pixel
    // centres, so they stay sharp at 16 pixels.
    QPolygonF sheet{{2.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {2.5, 14.5}};
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawPolygon(sheet);
    // These two lines draw the crease of the folded corner.
    p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
    p.setPen(QPen(QColor(150, 160, 180), 1));
    // Four faint text lines, at y = 6.5, 8.5, 10.5 and 12.5.
    for (int y = 6; y <= 12; y += 2) p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
}

// A filled disc of radius 4 around c with a white cross. Callers draw it last, usually near the
// bottom-right corner, so it covers the sheet or book beneath.
void plus(QPainter& p, const QPointF& c, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawEllipse(c, 4, 4);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(c + QPointF(-2.2, 0), c + QPointF(2.2, 0));
    p.drawLine(c + QPointF(0, -2.2), c + QPointF(0, 2.2));
}

// The same disc with only the horizontal bar, so it pairs with plus() in the zoom icons.
void minus(QPainter& p, const QPointF& c, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawEllipse(c, 4, 4);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(c + QPointF(-2.2, 0), c + QPointF(2.2, 0));
}

void pencil(QPainter& p) {
    // save()/restore() keep the translation and 45° rotation about (9,9) from leaking into
    // whatever the caller draws afterwards.
    p.save();
    p.translate(9, 9);
    p.rotate(45);
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(kGold);
    p.drawRect(QRectF(-1.8, -7, 3.6, 9));
    p.setBrush(QColor(240, 200, 160));
    p.drawPolygon(QPolygonF{{-1.8, 2}, {1.8, 2}, {0, 5.5}});
    p.setBrush(QColor(230, 120, 130));
    p.drawRect(QRectF(-1.8, -8.5, 3.6, 1.5));
    p.restore();
}

// The handle starts 0.7·r along the diagonal, just about on the lens edge, and runs 4 units
// further. With r = 3.5 it starts at c + (2.45, 2.45). The lens is drawn afterwards and hides the
// handle's inner end.
void magnifier(QPainter& p, const QPointF& c, double r) {
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 0.7 + 4, r * 0.7 + 4));
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(c, r, r);
}

// A sheet in the paper tray above a grey body, an output sheet below, and a green light drawn as a
// single point.
void printer(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(180, 185, 195));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.setPen(QPen(kGreen, 1));
    p.drawPoint(QPointF(12.5, 8.5));
}

// The down arrow is the up arrow mirrored as y → 16 − y: the tip (8,2) becomes (8,14) and the
// shoulders at y = 9 move to y = 7.
void arrow(QPainter& p, bool up, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    if (up)
        p.drawPolygon(
            QPolygonF{{8, 2}, {14, 9}, {10.5, 9}, {10.5, 14}, {5.5, 14}, {5.5, 9}, {2, 9}});
    else
        p.drawPolygon(
            QPolygonF{{8, 14}, {14, 7}, {10.5, 7}, {10.5, 2}, {5.5, 2}, {5.5, 7}, {2, 7}});
}

// The spine line uses the cover colour darkened by 150 %, so any cover colour gets a matching
// spine.
void book(QPainter& p, const QColor& cover) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 3.5, 7, 3));
    p.setPen(QPen(cover.darker(150), 1));
    p.drawLine(QPointF(4.5, 1.5), QPointF(4.5, 14.5));
}

// The open folder adds a lighter front flap over the back; the closed one only draws the line
// across the flap.
void folder(QPainter& p, bool open) {
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(245, 205, 90));
    p.drawPolygon(QPolygonF{{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}});
    if (open) {
        p.setBrush(QColor(255, 228, 130));
        p.drawPolygon(QPolygonF{{1.5, 13.5}, {3.5, 7.5}, {15.5, 7.5}, {14.5, 13.5}});
    } else {
        p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
    }
}

void gear(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 120, 140));
    // Eight teeth, each a square rotated a further 45° about the centre (8,8). The transform is
    // restored for every tooth, so each rotation starts again from the unrotated painter.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45);
        p.drawRect(QRectF(-1.5, -7, 3, 3));
        p.restore();
    }
    // The body disc covers the inner ends of the teeth, and the paper-coloured disc of radius 2
    // makes the hole.
    p.drawEllipse(QPointF(8, 8), 5, 5);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

// A coloured circle with one bold white character centred in the full 16-unit square.
void letter(QPainter& p, const QString& s, const QColor& bg) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, s);
}

void envelope(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF{{1.5, 3.5}, {8, 9}, {14.5, 3.5}});
}

// A sphere with one meridian ellipse and the equator, plus two green patches of land.
void globe(QPainter& p) {
    p.setPen(QPen(QColor(20, 80, 150), 1));
    p.setBrush(QColor(120, 190, 240));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(3, 4, 4, 3));
    p.drawEllipse(QRectF(9, 9, 4, 3));
}

// The selected variant differs in outline, fill and bookmark colour only; the shape is the same.
void title(QPainter& p, bool selected) {
    // A small leaf of paper with a coloured bookmark.
    p.setPen(QPen(selected ? QColor(20, 70, 150) : QColor(90, 100, 120), 1));
    p.setBrush(selected ? QColor(255, 250, 220) : kPaper);
    p.drawRect(QRectF(3.5, 2.5, 9, 11));
    p.setPen(QPen(QColor(150, 160, 180), 1));
    for (int y = 5; y <= 11; y += 2) p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? kRed : kBlue);
    p.drawPolygon(QPolygonF{{9, 2}, {12, 2}, {12, 7}, {10.5, 5.5}, {9, 7}});
}

// Each case draws from back to front, so in Add the sheet comes first and the badge covers it. An
// index with no case draws nothing, which leaves the transparent pixmap empty.
void paint(int index, QPainter& p) {
    switch (index) {
        case Add:
            paper(p);
            plus(p, {11.5, 11.5}, kGreen);
            break;
        case Modify:
            paper(p);
            pencil(p);
            break;
        case Delete:
            paper(p);
            p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
            // The red cross fills the bottom-right quadrant, from (8,8) to (14,14), over the
            // sheet.
            p.drawLine(QPointF(8, 8), QPointF(14, 14));
            p.drawLine(QPointF(14, 8), QPointF(8, 14));
            break;
        case Search:
            book(p, kBlue);
            magnifier(p, {9, 9}, 3.5);
            break;
        case FindText:
            paper(p);
            magnifier(p, {8, 8}, 3.5);
            break;
        case Print:
            printer(p);
            break;
        case Import:
            paper(p);
            arrow(p, false, kGreen);
            break;
        case Export:
            paper(p);
            arrow(p, true, kBlue);
            break;
        case Exit:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(160, 110, 60));
            p.drawRect(QRectF(2.5, 1.5, 8, 13));
            arrow(p, true, kRed);
            break;
        case ZoomIn:
            magnifier(p, {6.5, 6.5}, 5);
            plus(p, {6.5, 6.5}, kGreen);
            break;
        case ZoomOut:
            magnifier(p, {6.5, 6.5}, 5);
            minus(p, {6.5, 6.5}, kRed);
            break;
        case Maintain:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(200, 205, 215));
            p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
            p.drawRect(QRectF(2.5, 3.5, 11, 10));
            p.drawEllipse(QRectF(2.5, 11.5, 11, 3));
            gear(p);
            break;
        case Options:
            gear(p);
            break;
        case About:
            letter(p, QStringLiteral("i"), kBlue);
            break;
        case Help:
            letter(p, QStringLiteral("?"), kGreen);
            break;
        case CustomOrder:
            p.setPen(QPen(kInk, 1));
            for (int i = 0; i < 3; ++i) {
                p.setBrush(i == 1 ? kGold : kPaper);
                p.drawRect(QRectF(1.5, 1.5 + i * 5, 8, 3));
            }
            arrow(p, true, kBlue);
            break;
        case PrintSetup:
            printer(p);
            gear(p);
            break;
        case AppendDb:
            book(p, kGreen);
            plus(p, {11.5, 11.5}, kGold);
            break;
        case Update:
            globe(p);
            arrow(p, false, kGreen);
            break;
        case HomePage:
            globe(p);
            break;
        case Mail:
            envelope(p);
            break;
        case Copy:
            paper(p);
            // The second sheet is shifted 3 units right and drawn over the first. The translation
            // is undone afterwards, so the painter ends in the state it started in.
            p.translate(3, 0);
            paper(p, QColor(235, 245, 255));
            p.translate(-3, 0);
            break;
        case SortAscending:
            arrow(p, true, kBlue);
            break;
        case SortDescending:
            arrow(p, false, kBlue);
            break;
        case Workbook:
            book(p, QColor(180, 60, 60));
            break;
        case LineSpacing:
            p.setPen(QPen(kInk, 1));
            // Three lines, at y = 3.5, 8.5 and 13.5, with a blue bar on the left.
            for (int y = 3; y <= 13; y += 5) p.drawLine(QPointF(6, y + 0.5), QPointF(15, y + 0.5));
            p.setPen(QPen(kBlue, 1));
            p.drawLine(QPointF(2.5, 2), QPointF(2.5, 14));
            break;
        case Move:
            book(p, kGold);
            arrow(p, false, kBlue);
            break;
        case TitleSelected:
            title(p, true);
            break;
        case Title:
            title(p, false);
            break;
        case CategorySelected:
            folder(p, true);
            break;
        case Category:
            folder(p, false);
            break;
        case Program:
            p.setPen(QPen(QColor(30, 60, 120), 1));
            p.setBrush(QColor(70, 130, 210));
            // A rounded blue square filling the grid, with the standard sheet drawn on top.
            p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
            paper(p);
            break;
        default:
            break;
    }
}

// The editor's pictures: glyphs, pages and lines.

QFont glyphFont(int pixel, bool bold = true, bool italic = false, bool underline = false) {
    // Noto Serif by pixel size, so glyph sizes are given in grid units and scale with render().
    QFont f(QStringLiteral("Noto Serif"));
    f.setPixelSize(pixel);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

void glyph(QPainter& p, const QRect& r, const QString& s, const QFont& f, const QColor& c = kInk) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

void page(QPainter& p, const QRect& r) {
    p.setPen(kInk);
    p.setBrush(Qt::white);
    p.drawRect(r);
}

// widths must hold at least count entries. Line i is drawn at top + i·step.
void lines(QPainter& p, int left, int top, const int* widths, int count, int step) {
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(left, top + i * step, left + widths[i], top + i * step);
}

// Mode 0 starts each line at x = 1, mode 1 ends it at 15, mode 2 centres it with integer division.
// A width of 9 gives x = 6 in mode 1 and x = (16 − 9) / 2 = 3 in mode 2.
void alignLines(QPainter& p, int mode) {
    static const int w[] = {13, 9, 13, 7, 11};
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < 5; ++i) {
        int x = 1;
        if (mode == 1) x = 15 - w[i];
        if (mode == 2) x = (16 - w[i]) / 2;
        p.drawLine(x, 2 + i * 3, x + w[i], 2 + i * 3);
    }
}

// The back arrow mirrors the forward one about x = 8: the curve runs 13 → 4 instead of 3 → 12, and
// the head sits on the left instead of the right.
void curvedArrow(QPainter& p, bool back) {
    QPainterPath path;
    if (back) {
        path.moveTo(13, 12);
        path.cubicTo(13, 5, 8, 4, 4, 6);
    } else {
        path.moveTo(3, 12);
        path.cubicTo(3, 5, 8, 4, 12, 6);
    }
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPolygon head;
    if (back)
        head << QPoint(2, 6) << QPoint(7, 2) << QPoint(7, 9);
    else
        head << QPoint(14, 6) << QPoint(9, 2) << QPoint(9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(head);
}

// The editor's commands by their tool-bar names.
Painter commandPainter(const QString& n) {
    if (n == QLatin1String("cut"))
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.drawLine(5, 1, 10, 10);
            p.drawLine(11, 1, 6, 10);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kBlue, 1.5));
            p.drawEllipse(QRect(2, 10, 4, 4));
            p.drawEllipse(QRect(10, 10, 4, 4));
        };
    if (n == QLatin1String("copy"))
        return [](QPainter& p) {
            page(p, QRect(1, 1, 8, 10));
            page(p, QRect(6, 4, 8, 10));
        };
    if (n == QLatin1String("paste") || n == QLatin1String("pasteweb"))
        return [n](QPainter& p) {
            p.setPen(kInk);
            p.setBrush(QColor(190, 140, 70));
            p.drawRect(QRect(1, 2, 10, 12));
            p.setBrush(QColor(160, 160, 160));
            p.drawRect(QRect(4, 1, 4, 2));
            page(p, QRect(6, 6, 8, 9));
            if (n == QLatin1String("pasteweb")) {
                p.setPen(QPen(kBlue, 1));
                p.setBrush(QColor(170, 210, 250));
                p.drawEllipse(QRect(8, 8, 6, 6));
            }
        };
    if (n == QLatin1String("undo")) return [](QPainter& p) { curvedArrow(p, true); };
    if (n == QLatin1String("redo")) return [](QPainter& p) { curvedArrow(p, false); };
    if (n == QLatin1String("selectall"))
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1, Qt::DotLine));
            p.setBrush(QColor(180, 200, 240));
            p.drawRect(QRect(1, 1, 13, 13));
            static const int w[] = {9, 7, 9};
            lines(p, 3, 4, w, 3, 3);
        };
    if (n == QLatin1String("delete"))
        return [](QPainter& p) {
            p.setPen(QPen(QColor(200, 30, 30), 2));
            p.drawLine(3, 3, 12, 12);
            p.drawLine(12, 3, 3, 12);
        };
    if (n == QLatin1String("find")) return [](QPainter& p) { magnifier(p, {5.5, 5.5}, 3.5); };
    if (n == QLatin1String("replace"))
        return [](QPainter& p) {
            glyph(p, QRect(0, 0, 9, 9), QStringLiteral("a"), glyphFont(9, false));
            glyph(p, QRect(7, 7, 9, 9), QStringLiteral("b"), glyphFont(9, false), kBlue);
            p.setPen(kInk);
            p.drawLine(9, 3, 13, 3);
            p.drawLine(13, 3, 13, 6);
        };
    if (n == QLatin1String("picture"))
        return [](QPainter& p) {
            p.setPen(kInk);
            p.setBrush(QColor(170, 215, 250));
            p.drawRect(QRect(1, 2, 13, 11));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(60, 150, 60));
            p.drawPolygon(QPolygon() << QPoint(2, 12) << QPoint(6, 6) << QPoint(10, 12));
            p.setBrush(QColor(240, 200, 40));
            p.drawEllipse(QRect(9, 4, 3, 3));
        };
    if (n == QLatin1String("object"))
        return [](QPainter& p) {
            page(p, QRect(2, 1, 11, 13));
            p.setPen(kBlue);
            p.setBrush(QColor(170, 215, 250));
            p.drawRect(QRect(5, 5, 5, 5));
        };
    if (n == QLatin1String("bold"))
        return
            [](QPainter& p) { glyph(p, QRect(0, 0, 16, 16), QStringLiteral("B"), glyphFont(13)); };
    if (n == QLatin1String("italic"))
        return [](QPainter& p) {
            glyph(p, QRect(0, 0, 16, 16), QStringLiteral("I"), glyphFont(13, true, true));
        };
    if (n == QLatin1String("underline"))
        return [](QPainter& p) {
            glyph(p, QRect(0, -1, 16, 16), QStringLiteral("U"), glyphFont(12, true, false, true));
        };
    if (n == QLatin1String("textcolor"))
        return [](QPainter& p) {
            // The letter sits 2 units high, leaving room for the colour bar below it.
            glyph(p, QRect(0, -2, 16, 14), QStringLiteral("A"), glyphFont(12));
            p.fillRect(QRect(2, 12, 12, 3), QColor(220, 0, 0));
        };
    if (n == QLatin1String("backcolor"))
        return [](QPainter& p) {
            p.fillRect(QRect(1, 1, 14, 10), QColor(255, 240, 0));
            glyph(p, QRect(0, -2, 16, 14), QStringLiteral("ab"), glyphFont(10, false));
            p.fillRect(QRect(2, 12, 12, 3), QColor(255, 240, 0));
        };
    if (n == QLatin1String("left")) return [](QPainter& p) { alignLines(p, 0); };
    if (n == QLatin1String("right")) return [](QPainter& p) { alignLines(p, 1); };
    if (n == QLatin1String("center")) return [](QPainter& p) { alignLines(p, 2); };
    if (n == QLatin1String("bullets"))
        return [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            for (int i = 0; i < 3; ++i) p.drawEllipse(QRect(1, 2 + i * 5, 3, 3));
            static const int w[] = {9, 9, 9};
            lines(p, 6, 3, w, 3, 5);
        };
    if (n == QLatin1String("superscript") || n == QLatin1String("subscript"))
        return [n](QPainter& p) {
            glyph(p, QRect(0, 2, 10, 12), QStringLiteral("x"), glyphFont(12, false));
            const bool sup = n == QLatin1String("superscript");
            // The same "2" is placed at the top for superscript (y = 0) and lower for subscript (y
            // = 8).
            glyph(p, QRect(9, sup ? 0 : 8, 7, 8), QStringLiteral("2"), glyphFont(8, false), kBlue);
        };
    if (n == QLatin1String("font"))
        return [](QPainter& p) {
            glyph(p, QRect(0, 0, 10, 16), QStringLiteral("A"), glyphFont(12), kBlue);
            glyph(p, QRect(7, 4, 9, 12), QStringLiteral("a"), glyphFont(9, false));
        };
    if (n == QLatin1String("paragraph"))
        return [](QPainter& p) {
            // U+00B6, the pilcrow sign, in a regular-weight face.
            glyph(p, QRect(0, 0, 16, 16), QString(QChar(0x00B6)), glyphFont(13, false));
        };
    return {};
}

QPixmap render(const Painter& draw, int size) {
    QPixmap pm(size, size);
    // The pixmap is cleared to transparent first, so everything a drawing leaves untouched is
    // see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Scaling by size/16 lets every drawing use the 16-unit grid at any size: at 32 the scale is
    // 2, so the point (8,8) lands on pixel (16,16).
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pm;
}

QPixmap render(int index, int size) {
    // An index is wrapped into a Painter so that indexed icons and command pictures share one
    // rendering path.
    return render([index](QPainter& p) { paint(index, p); }, size);
}

}  // namespace

const QPixmap& pixmap(int index) {
    // Each index is rendered once, at 16 pixels, on first request. Because both the cache and the
    // null pixmap are static, the returned reference stays valid.
    static std::array<QPixmap, Count> cache;
    static const QPixmap none;
    // An out-of-range index gets a null pixmap rather than an out-of-bounds cache entry.
    if (index < 0 || index >= Count) return none;
    if (cache[index].isNull()) cache[index] = render(index, 16);
    return cache[index];
}

QIcon icon(int index) {
    if (index < 0 || index >= Count) return {};
    QIcon i(pixmap(index));
    // The 16-pixel image comes from the cache, but the 32-pixel one is rendered afresh on every
    // call.
    i.addPixmap(render(index, 32));
    return i;
}

QIcon programIcon() {
    QIcon i;
    // Five sizes, so the window system can choose the closest one without scaling a single image.
    for (int s : {16, 24, 32, 48, 64}) i.addPixmap(render(Program, s));
    return i;
}

QIcon commandIcon(const QString& name) {
    const Painter draw = commandPainter(name);
    if (!draw) return {};
    // Like icon(), a 16- and a 32-pixel rendering; command pictures are not cached.
    QIcon i(render(draw, 16));
    i.addPixmap(render(draw, 32));
    return i;
}

}  // namespace icons
