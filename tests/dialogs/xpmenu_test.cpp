// The owner-drawn menu items: pixels at the stated positions for normal,
// highlighted, disabled, separator, checked and image items, and the style
// that hands QMenu's requests to the routines.

#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "mainwindow/DrawXpMenu.h"
#include "tests/dialogs/SettingsFixture.h"

using namespace xpmenu;

namespace {

// Every item is drawn on a 180×24 canvas unless a test passes its own height.
constexpr int W = 180;
constexpr int H = 24;
// Magenta fills the canvas first, so any pixel still magenta was never painted.
const QColor kUnpainted(255, 0, 255);

QImage render(const XpMenuItem& item, bool highlighted, bool disabled, int h = H,
              QPoint origin = {0, 0}) {
    // The image is enlarged by the origin, so an item drawn at an offset leaves a margin whose
    // pixels show whether painting stayed inside the item's rectangle.
    QImage img(W + origin.x(), h + origin.y(), QImage::Format_RGB32);
    img.fill(kUnpainted);
    QPainter p(&img);
    XpDrawItem(item, p, QRect(origin, QSize(W, h)), highlighted, disabled);
    // The painter is ended before the image is returned.
    p.end();
    return img;
}

QColor at(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

bool isDark(const QColor& c) {
    // A pixel counts as dark when all three channels are below 90, which marks text and mark ink
    // against the light backgrounds.
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

// Columns [x0, x1) of rows [y0, y1) that hold a pixel passing test.
template <class Test>
QList<int> columnsWith(const QImage& img, int x0, int x1, int y0, int y1, Test test) {
    QList<int> cols;
    // Each column is added at most once, at its first passing row, so the list is ascending and
    // its ends give the ink's horizontal extent.
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (test(img.pixelColor(x, y))) {
                cols << x;
                break;
            }
    return cols;
}

XpMenuItem textItem() {
    XpMenuItem it;
    // The caption carries an access key and the item has a shortcut, so both text positions can be
    // checked.
    it.caption = QStringLiteral("导入文件(&O)");
    it.shortcut = QStringLiteral("Ctrl+Shift+O");
    return it;
}

QIcon redIcon() {
    // A solid red image, so any red pixel must come from the icon.
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    return QIcon(pm);
}

}  // namespace

TEST(XpMeasureItem, AddsTenToTheWidthAndSixToTheHeight) {
    int w = 100, h = 20;
    // Worked example: 100 × 20 becomes 110 × 26.
    XpMeasureItem(w, h);
    EXPECT_EQ(w, 110);
    EXPECT_EQ(h, 26);
}

TEST(XpDrawItem, BackgroundFrameAndStripe) {
    const struct {
        const char* name;
        bool highlighted, disabled;
        QColor frame, background;
        bool stripe;
    } cases[] = {
        {"normal", false, false, kItemBackground, kItemBackground, true},
        {"highlighted", true, false, kHighlightFrame, kHighlightBackground, false},
        {"disabled", false, true, kDisabledBackground, kDisabledBackground, true},
        {"disabled highlighted", true, true, kDisabledBackground, kDisabledBackground, true},
    };
    for (const auto& c : cases) {
        const QImage img = render(textItem(), c.highlighted, c.disabled);
        SCOPED_TRACE(c.name);
        // The one-pixel frame on all four edges (the stripe covers the left one).
        EXPECT_EQ(at(img, 100, 0), c.frame);
        EXPECT_EQ(at(img, 100, H - 1), c.frame);
        EXPECT_EQ(at(img, W - 1, 12), c.frame);
        EXPECT_EQ(at(img, 100, 1), c.background);
        EXPECT_EQ(at(img, W - 2, 12), c.background);
        EXPECT_EQ(at(img, 20, 12), c.background);
        // The stripe: 20 pixels wide, full height.
        const QColor stripeOrNot = c.stripe ? kStripe : c.frame;
        // Without a stripe, the top-left pixel is part of the frame, so a highlighted item shows
        // its frame colour there.
        EXPECT_EQ(at(img, 0, 0), stripeOrNot);
        EXPECT_EQ(at(img, 19, H - 1), stripeOrNot);
        EXPECT_EQ(at(img, 5, 12), c.stripe ? kStripe : c.background);
    }
}

TEST(XpDrawItem, CaptionAndShortcutPositions) {
    const QImage img = render(textItem(), false, false);
    const QList<int> ink = columnsWith(img, 0, W, 0, H, isDark);
    ASSERT_FALSE(ink.isEmpty());
    // The first ink column falls within 2 pixels of kCaptionLeft. The last ink column falls within
    // the 4 pixels before the shortcut gap on the right.
    EXPECT_GE(ink.first(), kCaptionLeft);
    EXPECT_LE(ink.first(), kCaptionLeft + 2);
    EXPECT_LE(ink.last(), W - kShortcutRightGap - 1);
    EXPECT_GE(ink.last(), W - kShortcutRightGap - 4);
    // Text starts 3 from the top: nothing dark above.
    EXPECT_TRUE(columnsWith(img, 0, W, 0, kCaptionTop, isDark).isEmpty());
    // The access key is underlined, not shown as "&".
    XpMenuItem plain = textItem();
    plain.caption = QStringLiteral("导入文件(O)");
    plain.shortcut.clear();
    XpMenuItem amp = textItem();
    amp.shortcut.clear();
    // "(&O)" must draw differently from "(O)", so the ampersand is treated as an access-key marker
    // and not drawn as a character.
    EXPECT_NE(render(plain, false, false), render(amp, false, false));
}

TEST(XpDrawItem, DisabledTextUsesTheButtonShadowColour) {
    const QImage img = render(textItem(), true, true);
    const QColor shadow = disabledTextColor();
    EXPECT_FALSE(
        columnsWith(img, 0, W, 0, H, [&](const QColor& c) { return c == shadow; }).isEmpty());
    // Even with highlighting, a disabled item draws no dark pixels at all.
    EXPECT_TRUE(columnsWith(img, 0, W, 0, H, isDark).isEmpty());
}

TEST(XpDrawItem, SeparatorLine) {
    XpMenuItem sep;
    sep.separator = true;
    for (int h : {9, 10}) {
        SCOPED_TRACE(h);
        // With origin (7, 5), m = 5 + h / 2: h = 9 gives m = 9 and h = 10 gives m = 10. The line
        // lies on row m − 1, from left + 23 to right − 3.
        const QImage img = render(sep, false, false, h, QPoint(7, 5));
        const int m = 5 + h / 2;
        const int left = 7, right = 7 + W;
        EXPECT_EQ(at(img, left + 23, m - 1), kSeparator);
        EXPECT_EQ(at(img, right - 3, m - 1), kSeparator);
        EXPECT_EQ(at(img, left + 22, m - 1), kItemBackground);
        EXPECT_EQ(at(img, right - 2, m - 1), kItemBackground);
        EXPECT_EQ(at(img, left + 60, m), kItemBackground);
        EXPECT_EQ(at(img, left + 60, m - 2), kItemBackground);
        EXPECT_EQ(at(img, left + 3, m - 1), kStripe);
        EXPECT_EQ(at(img, left - 1, m - 1), kUnpainted);  // stays inside R
    }
    // A disabled separator keeps the normal colours and its line.
    const QImage img = render(sep, false, true, 9);
    // Drawn at origin 0 with h = 9, m is 4, so the line is on row 3, and x = 30 lies past the
    // 23-pixel inset.
    EXPECT_EQ(at(img, 30, 3), kSeparator);
}

TEST(XpDrawItem, CheckAndRadioMarks) {
    XpMenuItem item = textItem();
    item.caption = QStringLiteral("x");
    item.shortcut.clear();
    const auto marks = [](const QImage& img) {
        return columnsWith(img, 0, kStripeWidth, 0, H, isDark);
    };
    EXPECT_TRUE(marks(render(item, false, false)).isEmpty());
    item.checked = true;
    // The check mark's ink stays within columns 2 to 17 of the stripe.
    QList<int> cols = marks(render(item, false, false));
    ASSERT_FALSE(cols.isEmpty());
    EXPECT_GE(cols.first(), 2);
    EXPECT_LT(cols.last(), 2 + 16);
    // With both flags set, the narrower range of the radio mark, columns 4 to 15, is expected.
    item.radio = true;
    cols = marks(render(item, false, false));
    ASSERT_FALSE(cols.isEmpty());
    EXPECT_GE(cols.first(), 4);
    EXPECT_LT(cols.last(), 4 + 12);
}

TEST(XpDrawItem, ImagePositions) {
    XpMenuItem item = textItem();
    item.image = redIcon();
    const QColor red(Qt::red);

    QImage img = render(item, false, false);
    // The 16-pixel icon sits at 3 to 18 at rest and moves to 2 to 17 when highlighted.
    EXPECT_EQ(at(img, 3, 3), red);
    EXPECT_EQ(at(img, 18, 18), red);
    EXPECT_EQ(at(img, 2, 2), kStripe);

    img = render(item, true, false);  // lifted one pixel up and left
    EXPECT_EQ(at(img, 2, 2), red);
    EXPECT_EQ(at(img, 17, 17), red);
    EXPECT_EQ(at(img, 18, 18), kHighlightBackground);

    // A disabled highlighted item stays in the resting position, so (2, 2) is still stripe.
    img = render(item, true, true);  // greyed, at rest
    EXPECT_NE(at(img, 5, 5), red);
    EXPECT_NE(at(img, 5, 5), kStripe);
    EXPECT_EQ(at(img, 2, 2), kStripe);

    // With hasImageList false, the image is not drawn even though one is set.
    item.hasImageList = false;
    img = render(item, false, false);
    EXPECT_EQ(at(img, 5, 5), kStripe);
}

TEST(XpMenuStyle, MenuItemsAreEnlargedAndDrawnByTheRoutine) {
    QMenu plain;
    QMenu drawn;
    XpMenuStyle style;
    drawn.setStyle(&style);
    for (QMenu* m : {&plain, &drawn}) {
        m->addAction(redIcon(), QStringLiteral("导入文件(&O)"))
            ->setShortcut(QKeySequence("Ctrl+O"));
        m->addSeparator();
        m->addAction(QStringLiteral("退出(&X)"));
        m->ensurePolished();
        m->adjustSize();
    }
    // Each row is taller by kExtraHeight, including the separator at index 1.
    for (int i : {0, 1, 2})
        EXPECT_EQ(drawn.actionGeometry(drawn.actions()[i]).height(),
                  plain.actionGeometry(plain.actions()[i]).height() + kExtraHeight)
            << i;
    // The width must grow by kExtraWidth, with 2 pixels of slack.
    EXPECT_GE(drawn.sizeHint().width(), plain.sizeHint().width() + kExtraWidth - 2);

    QAction* first = drawn.actions()[0];
    drawn.setActiveAction(first);
    const QRect r = drawn.actionGeometry(first);
    const QImage img = drawn.grab().toImage();
    // The active item's top row shows the highlight frame, and its interior shows the highlight
    // background.
    EXPECT_EQ(img.pixelColor(r.left() + r.width() / 2, r.top()), kHighlightFrame);
    EXPECT_EQ(img.pixelColor(r.right() - 2, r.center().y()), kHighlightBackground);
    const QRect exit = drawn.actionGeometry(drawn.actions()[2]);
    // The unhighlighted exit item still has the stripe at its left.
    EXPECT_EQ(img.pixelColor(exit.left() + 5, exit.center().y()), kStripe);
}
