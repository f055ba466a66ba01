// The rich-text control's view: zoom, automatically detected links,
// margins, background, scrolling and printing.
//
// Zoom scales the painting and the mouse positions only; the document and
// its formats never change. The document is laid out for the unzoomed width
// (viewport width / zoom) and painted through a scaled painter.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "richtext/RichEditCtrl.h"
#include "richtext/RichEditCtrlImpl.h"
#include "richtext/RtfFormat.h"

namespace richtext {

// --- zoom ---------------------------------------------------------------------------

static void adjustZoomedScrollBars(RichEditCtrl* ctrl, RichEditCtrl::Impl* d) {
    // Needed only when zoomed. Calling setRange emits rangeChanged, which is connected back here
    // in setZoom, and the flag stops that recursion. The ranges follow the zoomed size: a document
    // 1000 px tall at zoom 2 in a 600 px viewport scrolls to 1400.
    if (d->zoom == 1.0 || d->adjustingScroll) return;
    d->adjustingScroll = true;
    const QSizeF size = ctrl->document()->documentLayout()->documentSize() * d->zoom;
    const QSize vp = ctrl->viewport()->size();
    ctrl->verticalScrollBar()->setRange(0, qMax(0, qCeil(size.height()) - vp.height()));
    ctrl->verticalScrollBar()->setPageStep(vp.height());
    ctrl->horizontalScrollBar()->setRange(0, qMax(0, qCeil(size.width()) - vp.width()));
    ctrl->horizontalScrollBar()->setPageStep(vp.width());
    d->adjustingScroll = false;
}

static void relayoutForZoom(RichEditCtrl* ctrl, RichEditCtrl::Impl* d) {
    // At zoom 1 the text wraps at the widget's width; otherwise it wraps at the unzoomed width, so
    // an 800 px viewport at zoom 2 wraps at 400 px and the scaled text fills the viewport.
    if (d->zoom == 1.0) {
        ctrl->setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        ctrl->setLineWrapMode(QTextEdit::FixedPixelWidth);
        ctrl->setLineWrapColumnOrWidth(qMax(1, int(ctrl->viewport()->width() / d->zoom)));
    }
    adjustZoomedScrollBars(ctrl, d);
    ctrl->viewport()->update();
}

void RichEditCtrl::setZoom(int numerator, int denominator) {
    double z = 1.0;
    // Non-positive parts give zoom 1, and any other zoom is clamped to 1/64..64, so 1/100 becomes
    // 1/64.
    if (numerator > 0 && denominator > 0)
        z = qBound(1.0 / 64, double(numerator) / denominator, 64.0);
    if (z == d->zoom) return;
    d->zoom = z;
    // These connections are made once only; whenever the text edit resets a range for the unzoomed
    // size, the range is set again for the zoom.
    if (!d->zoomConnected) {
        d->zoomConnected = true;
        auto again = [this] { adjustZoomedScrollBars(this, d.get()); };
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, again);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, again);
    }
    relayoutForZoom(this, d.get());
}

double RichEditCtrl::zoomFactor() const {
    return d->zoom;
}

void RichEditCtrl::resizeEvent(QResizeEvent* e) {
    QTextEdit::resizeEvent(e);
    // A resize changes the unzoomed wrap width, so the layout follows it.
    if (d->zoom != 1.0) relayoutForZoom(this, d.get());
}

static QPoint scrollOffset(const RichEditCtrl* ctrl) {
    return QPoint(ctrl->horizontalScrollBar()->value(), ctrl->verticalScrollBar()->value());
}

void RichEditCtrl::paintEvent(QPaintEvent* e) {
    if (d->zoom == 1.0) {
        QTextEdit::paintEvent(e);
        return;
    }
    // Scroll values are in zoomed pixels, so the painter shifts by them first and scales
    // afterwards; the dirty rectangle is mapped the same way into document coordinates to give the
    // clip.
    QPainter p(viewport());
    const QPoint off = scrollOffset(this);
    p.translate(-off);
    p.scale(d->zoom, d->zoom);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(QRectF(e->rect()).translated(off).topLeft() / d->zoom,
                      QRectF(e->rect()).size() / d->zoom);
    ctx.palette = palette();
    const QTextCursor c = textCursor();
    // The caret is drawn only with focus and when the control is editable. The selection uses the
    // palette's highlight, and extra selections such as detected links are added after it.
    if (hasFocus() && !isReadOnly()) ctx.cursorPosition = c.position();
    if (c.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = c;
        sel.format.setBackground(palette().brush(QPalette::Highlight));
        sel.format.setForeground(palette().brush(QPalette::HighlightedText));
        ctx.selections << sel;
    }
    for (const ExtraSelection& es : extraSelections()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = es.cursor;
        sel.format = es.format;
        ctx.selections << sel;
    }
    p.setClipRect(ctx.clip);
    document()->documentLayout()->draw(&p, ctx);
}

// A mouse event in unzoomed viewport coordinates, as QTextEdit expects.
static QMouseEvent unzoomed(const RichEditCtrl* ctrl, double zoom, QMouseEvent* e) {
    const QPointF off = scrollOffset(ctrl);
    // The offset is subtracted again because the text edit adds its scroll offset itself: at zoom
    // 2 with offset 200, a point at 100 becomes -50, and adding 200 gives 150, the document point.
    const QPointF pos = (e->position() + off) / zoom - off;
    return QMouseEvent(e->type(), pos, e->globalPosition(), e->button(), e->buttons(),
                       e->modifiers(), e->pointingDevice());
}

static int documentPosAt(const RichEditCtrl* ctrl, double zoom, const QPointF& viewportPos) {
    const QPointF off = scrollOffset(ctrl);
    const QPointF docPos = (viewportPos + off) / zoom;
    // ExactHit gives -1 when the point is not on a character, so empty space beside a link does
    // not count as the link.
    return ctrl->document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
}

QString RichEditCtrl::urlAtPoint(const QPointF& viewportPos) const {
    const int pos = documentPosAt(this, d->zoom, viewportPos);
    return pos >= 0 ? urlAt(pos) : QString();
}

// A link acts on a click only: press and release on the same link with no
// drag in between. A press alone (placing the caret, starting a selection or
// a drag) never opens it.
void RichEditCtrl::mousePressEvent(QMouseEvent* e) {
    // The link under the press is stored before the text edit handles the event; an empty string
    // means no link.
    d->pressUrl = urlAtPoint(e->position());
    d->pressPoint = e->position();
    d->pressButton = e->button();
    if (d->zoom == 1.0) {
        QTextEdit::mousePressEvent(e);
        return;
    }
    QMouseEvent m = unzoomed(this, d->zoom, e);
    QTextEdit::mousePressEvent(&m);
    e->setAccepted(m.isAccepted());
}

void RichEditCtrl::mouseMoveEvent(QMouseEvent* e) {
    // Moving the start-drag distance or more away from the press cancels the click.
    if (!d->pressUrl.isEmpty() &&
        (e->position() - d->pressPoint).manhattanLength() >= QApplication::startDragDistance())
        d->pressUrl.clear();
    // The pointer shape is managed only while links can exist.
    if (d->autoUrl || !d->urls.empty()) {
        const int pos = documentPosAt(this, d->zoom, e->position());
        viewport()->setCursor(pos >= 0 && !urlAt(pos).isEmpty() ? Qt::PointingHandCursor
                                                                : Qt::IBeamCursor);
    }
    // a drag started here removes the source text: a drag-and-drop step
    const PendingUndoKind pending(
        d.get(), e->buttons() & Qt::LeftButton ? UndoKind::DragDrop : UndoKind::Unknown);
    if (d->zoom == 1.0) {
        QTextEdit::mouseMoveEvent(e);
    } else {
        QMouseEvent m = unzoomed(this, d->zoom, e);
        QTextEdit::mouseMoveEvent(&m);
        e->setAccepted(m.isAccepted());
    }
}

void RichEditCtrl::mouseReleaseEvent(QMouseEvent* e) {
    QString clicked;
    // A click needs the same button, a release within the drag distance of the press, and the same
    // link under it; the signal is sent after the text edit has handled the release.
    if (!d->pressUrl.isEmpty() && e->button() == d->pressButton &&
        (e->position() - d->pressPoint).manhattanLength() < QApplication::startDragDistance() &&
        urlAtPoint(e->position()) == d->pressUrl)
        clicked = d->pressUrl;
    d->pressUrl.clear();
    if (d->zoom == 1.0) {
        QTextEdit::mouseReleaseEvent(e);
    } else {
        QMouseEvent m = unzoomed(this, d->zoom, e);
        QTextEdit::mouseReleaseEvent(&m);
        e->setAccepted(m.isAccepted());
    }
    if (!clicked.isEmpty()) emit urlClicked(clicked, e->button());
}

void RichEditCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    // Clearing pressUrl means the release that follows a double click never counts as a link
    // click.
    d->pressUrl.clear();
    if (d->zoom == 1.0) {
        QTextEdit::mouseDoubleClickEvent(e);
        return;
    }
    QMouseEvent m = unzoomed(this, d->zoom, e);
    QTextEdit::mouseDoubleClickEvent(&m);
    e->setAccepted(m.isAccepted());
}

void RichEditCtrl::scrollCaret() {
    if (d->zoom == 1.0) {
        ensureCursorVisible();
        return;
    }
    // cursorRect is relative to the scrolled viewport. Adding the offset gives document
    // coordinates, and scaling makes them comparable with the scroll values. Each bar moves only
    // when the caret lies outside the visible part, and only far enough to show it.
    const QPoint off = scrollOffset(this);
    const QRectF docRect = QRectF(cursorRect()).translated(off);
    const QRectF r(docRect.topLeft() * d->zoom, docRect.size() * d->zoom);
    QScrollBar* v = verticalScrollBar();
    const int h = viewport()->height();
    if (r.top() < v->value())
        v->setValue(int(r.top()));
    else if (r.bottom() > v->value() + h)
        v->setValue(int(r.bottom()) - h + 1);
    QScrollBar* hb = horizontalScrollBar();
    const int w = viewport()->width();
    if (r.left() < hb->value())
        hb->setValue(int(r.left()));
    else if (r.right() > hb->value() + w)
        hb->setValue(int(r.right()) - w + 1);
}

// --- look -----------------------------------------------------------------------------

void RichEditCtrl::setPaneBackground(const QColor& c) {
    QPalette pal = palette();
    // An invalid colour restores the default palette's Base colour.
    pal.setColor(QPalette::Base, c.isValid() ? c : QPalette().color(QPalette::Base));
    setPalette(pal);
    viewport()->update();
}

QRect RichEditCtrl::formatRect() const {
    // The area the text is laid out in is the viewport less the document margin on each side.
    const int m = qRound(document()->documentMargin());
    return viewport()->geometry().adjusted(m, m, -m, -m);
}

void RichEditCtrl::setFormatRect(const QRect& r) {
    const int m = qRound(document()->documentMargin());
    const QMargins cur = viewportMargins();
    // the viewport's area without margins
    const QRect base =
        viewport()->geometry().adjusted(-cur.left(), -cur.top(), cur.right(), cur.bottom());
    // Each margin is the distance from the bare area's edge to r, less the document margin, and
    // never negative: with the area's left edge at 0, a document margin of 4 and r.left at 30, the
    // left viewport margin is 26.
    const QMargins next(qMax(0, r.left() - m - base.left()), qMax(0, r.top() - m - base.top()),
                        qMax(0, base.right() - (r.right() + m)),
                        qMax(0, base.bottom() - (r.bottom() + m)));
    setViewportMargins(next);
    viewport()->update();
}

void RichEditCtrl::SetMargin() {
    // Fixed margins around the viewport rather than a rectangle computed from
    // the current size: the text area then follows every later resize by
    // itself (a resize handler would still see the viewport's old geometry).
    const int inset = qMax(0, 20 - qRound(document()->documentMargin()));
    setViewportMargins(inset, inset, inset, inset);
    viewport()->update();
}

// --- links ------------------------------------------------------------------------------

bool RichEditCtrl::autoUrlDetect() const {
    return d->autoUrl;
}

void RichEditCtrl::setAutoUrlDetect(bool on) {
    d->autoUrl = on;
    // Detected links are rebuilt from scratch on each call, and turning detection off drops them
    // all. The extra selections are replaced as a whole, so any others are cleared too.
    d->urls.clear();
    QList<ExtraSelection> sels;
    if (on) {
        static const QRegularExpression re(
            QStringLiteral(
                "(?:https?://|ftp://|www\\.|mailto:)"
                "[^\\s<>\"\\x{2028}\\x{2029}\\x{3000}\\x{FFFC}，。；：！？、“”‘’（）《》【】]+"),
            QRegularExpression::CaseInsensitiveOption);
        // Match offsets in the raw text are used directly as document positions.
        const QString text = document()->toRawText();
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString url = m.captured(0);
            while (!url.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(url.back())) url.chop(1);
            if (url.size() < 5) continue;
            const int start = int(m.capturedStart(0));
            const int end = start + int(url.size());
            // A bare "www." address is a web address, never a name to look up.
            if (url.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
                url.prepend(QLatin1String("http://"));
            d->urls.push_back({start, end, url});
            // Links are shown as blue, underlined extra selections; the document's formats do not
            // change.
            ExtraSelection es;
            es.cursor = QTextCursor(document());
            es.cursor.setPosition(start);
            es.cursor.setPosition(end, QTextCursor::KeepAnchor);
            es.format.setForeground(QColor(0, 0, 255));
            es.format.setFontUnderline(true);
            sels << es;
        }
    }
    setExtraSelections(sels);
}

QString RichEditCtrl::urlAt(int position) const {
    // Detected links are stored in text order, so the scan stops at the first link starting past
    // the position. Outside them, an anchor in the text's own format is used.
    for (const UrlRange& u : d->urls) {
        if (position >= u.start && position < u.end) return u.url;
        if (u.start > position) break;
    }
    QTextCursor k(document());
    // Negative positions and the last position, which is the document's closing paragraph mark,
    // have no link; the format at position + 1 belongs to the character at position.
    if (position < 0 || position >= document()->characterCount() - 1) return QString();
    k.setPosition(position + 1);
    const QTextCharFormat f = k.charFormat();
    return f.isAnchor() ? f.anchorHref() : QString();
}

// --- printing -----------------------------------------------------------------------------

void RichEditCtrl::printDocument(QPrinter* printer, const QString& jobTitle,
                                 const QRect& pageRectPx) const {
    if (!printer) return;
    printer->setDocName(jobTitle);
    // The clone is laid out for the printer so the on-screen layout stays unchanged, and its
    // pictures are registered so the clone can draw them.
    QTextDocument* copy = document()->clone();
    registerPictures(copy);
    copy->documentLayout()->setPaintDevice(printer);
    QRect page = pageRectPx;
    // An empty page rectangle means the printer's whole page in device pixels.
    if (page.width() <= 0 || page.height() <= 0)
        page = QRect(QPoint(0, 0), printer->pageRect(QPrinter::DevicePixel).size().toSize());
    copy->setPageSize(page.size());
    QPainter p;
    if (!p.begin(printer)) {
        // The clone is freed on every path, including when the printer cannot be opened.
        delete copy;
        return;
    }
    const int pages = copy->pageCount();
    // Page i is drawn by shifting the document up by i page heights and clipping to one page: with
    // pages 1000 high, the second page shows document y 1000 to 2000 at the page's top-left
    // corner.
    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer->newPage();
        p.save();
        p.translate(page.topLeft());
        const QRectF clip(0, i * page.height(), page.width(), page.height());
        p.translate(0, -clip.top());
        p.setClipRect(clip);
        copy->drawContents(&p, clip);
        p.restore();
    }
    p.end();
    delete copy;
}

}  // namespace richtext
