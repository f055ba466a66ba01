// The text colour and background colour menus: seventeen radio items, each
// with a swatch of its colour.
#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "editor/EditorCommands.h"
#include "platform/core/ColorCode.h"

namespace {

// The table entries take indices 0 to kStandardColorCount − 1. The last index is the automatic
// entry, for which tableColor returns an invalid colour. With sixteen standard colours, indices 0
// to 15 are colours and 16 is automatic.
static_assert(EditorCommands::kColorCount - 1 == platform::kStandardColorCount,
              "one menu entry for each standard colour, then the automatic one");

// Properties set on each menu action. ColorMenuStyle reads them back to find the swatch colour of
// an item it draws.
const char* const kColorIndex = "colorIndex";
const char* const kBackground = "colorBackground";

constexpr int kSwatchWidth = 20;
// Each item grows by the swatch and a gap on either side: 20 + 2 × 6 = 32 pixels.
constexpr int kSwatchGap = 6;

// Draws the colour menus' items: the normal item with its radio mark, then a
// swatch after the mark and the caption after the swatch.
class ColorMenuStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override {
        QSize s = QProxyStyle::sizeFromContents(type, opt, size, w);
        if (type == CT_MenuItem) s.rwidth() += kSwatchWidth + 2 * kSwatchGap;
        return s;
    }

    // Non-menu-item elements and separators are drawn unchanged. A menu item is first drawn
    // normally with its text removed, so the radio mark and the highlight come from the base
    // style. The swatch and the caption are then painted by hand.
    void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
        if (el != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
            QProxyStyle::drawControl(el, opt, p, w);
            return;
        }
        QStyleOptionMenuItem plain = *item;
        plain.text.clear();
        QProxyStyle::drawControl(el, &plain, p, w);

        // The action is found by matching its geometry to the item rectangle, since the style
        // option does not carry the action.
        const QAction* a = actionAt(w, item->rect);
        QColor fill = a ? colorOf(a) : QColor();
        // The swatch starts after the indicator and a gap. With a 16 pixel indicator and the item
        // at x 0, the swatch spans x 22 to 41, 3 pixels in from the top and bottom. The caption
        // then starts at x 41 + 6 + 1 = 48.
        const int check = proxy()->pixelMetric(PM_IndicatorWidth, opt, w);
        const QRect r = item->rect;
        const QRect swatch(r.left() + check + kSwatchGap, r.top() + 3, kSwatchWidth,
                           r.height() - 6);
        p->save();
        p->setPen(item->palette.color(QPalette::Active, QPalette::Text));
        p->setBrush(Qt::NoBrush);
        // The outline is drawn within the swatch and the fill one pixel inside it, so the fill
        // never covers the frame.
        p->drawRect(swatch.adjusted(0, 0, -1, -1));
        p->fillRect(swatch.adjusted(1, 1, -1, -1), fill);
        const bool selected = item->state & State_Selected;
        // The caption switches to the highlighted-text colour while the item is selected, to stay
        // readable on the highlight.
        p->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(item->font);
        const QRect text(swatch.right() + kSwatchGap + 1, r.top(), r.right() - swatch.right(),
                         r.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, item->text);
        p->restore();
    }

  private:
    // Linear search over the menu's actions. Gives null when the widget is not a QMenu or when no
    // action matches the rectangle.
    static const QAction* actionAt(const QWidget* w, const QRect& rect) {
        const auto* menu = qobject_cast<const QMenu*>(w);
        if (!menu) return nullptr;
        for (QAction* a : menu->actions())
            if (menu->actionGeometry(a) == rect) return a;
        return nullptr;
    }

    // An automatic entry shows the palette's default: the base colour in the background menu, the
    // text colour in the text menu.
    static QColor colorOf(const QAction* a) {
        const int index = a->property(kColorIndex).toInt();
        const bool background = a->property(kBackground).toBool();
        QColor c = EditorCommands::tableColor(index, background);
        if (!c.isValid()) c = QPalette().color(background ? QPalette::Base : QPalette::Text);
        return c;
    }
};

// Blue comes first and red last. For red 255, green 128, blue 0, the result is "$000080FF".
QString hexName(const QColor& c) {
    // The classic notation of a colour without a name: $00BBGGRR.
    return QStringLiteral("$00%1%2%3")
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

}  // namespace

// Any index outside the standard range, including the last menu index and negative ones, gives an
// invalid colour, which means automatic.
QColor EditorCommands::tableColor(int index, bool background) {
    if (index >= 0 && index < platform::kStandardColorCount)
        return platform::colorFromCode(platform::kNamedColors[index].code);
    return QColor();  // automatic
}

// An invalid colour is "Automatic". Otherwise the first named colour with the same code gives its
// standard name, and any other colour is shown in hex notation.
QString EditorCommands::ColorCaption(const QColor& c, bool background) {
    if (!c.isValid()) return QStringLiteral("Automatic");
    const platform::ColorCode code = platform::codeFromRgb(c);
    for (const platform::NamedColor& n : platform::kNamedColors)
        if (n.code == code) return QString::fromLatin1(n.standardName);
    return hexName(c);
}

// Builds the text and background menus the same way. Each menu is parented to the window, and each
// style to its menu so it goes with it. ExclusiveOptional lets the group stay with no item checked
// when the current colour is not in the table.
void EditorCommands::buildColorMenus() {
    auto build = [this](const QString& name, bool background) {
        auto* menu = new QMenu(window_);
        menu->setObjectName(name);
        auto* style = new ColorMenuStyle();
        style->setParent(menu);
        menu->setStyle(style);
        auto* group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        menu->clear();
        for (int i = 0; i < kColorCount; ++i) {
            auto* a = new QAction(ColorCaption(tableColor(i, background), background), menu);
            // Object names run from the menu's name followed by 0 to the name followed by
            // kColorCount − 1, for example ColorMenu0.
            a->setObjectName(QStringLiteral("%1%2").arg(name).arg(i));
            a->setCheckable(true);
            a->setProperty(kColorIndex, i);
            a->setProperty(kBackground, background);
            group->addAction(a);
            menu->addAction(a);
            connect(a, &QAction::triggered, this, [this, i, background] {
                if (background)
                    BackColorClick(i);
                else
                    TextColorClick(i);
            });
        }
        // The marks are recomputed each time the menu opens, so they follow the current
        // selection's colour.
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu, background] { checkColorMenu(menu, background); });
        return menu;
    };
    colorMenu_ = build(QStringLiteral("ColorMenu"), false);
    backMenu_ = build(QStringLiteral("BackgroundMenu"), true);
}

// An item is checked when both colours are automatic, or when both are valid with the same RGB
// value. A colour outside the table leaves every item unchecked.
void EditorCommands::checkColorMenu(QMenu* menu, bool background) {
    if (!pane_) return;
    const richtext::CharAttributes a = currentTextAttributes();
    const QColor c = background ? a.background : a.color;
    for (QAction* act : menu->actions()) {
        const QColor entry = tableColor(act->property(kColorIndex).toInt(), background);
        const bool same =
            entry.isValid() == c.isValid() && (!c.isValid() || entry.rgb() == c.rgb());
        act->setChecked(same);
    }
}

// Does nothing while updating_ is set or when the pane or the menu is missing. value() returns
// null for an index out of range, so no item is checked then.
void EditorCommands::TextColorClick(int index) {
    if (updating_ || !pane_ || !colorMenu_) return;
    if (QAction* a = colorMenu_->actions().value(index)) a->setChecked(true);
    richtext::CharAttributes attr;
    attr.color = tableColor(index, false);
    // Only the colour mask is applied, so the selection's other attributes stay as they are.
    setCurrentTextAttributes(attr, richtext::RichEditCtrl::MaskColor);
}

void EditorCommands::BackColorClick(int index) {
    if (updating_ || !pane_ || !backMenu_) return;
    if (QAction* a = backMenu_->actions().value(index)) a->setChecked(true);
    richtext::CharAttributes attr;
    attr.background = tableColor(index, true);
    // Only the background mask is applied. The automatic entry passes an invalid colour.
    setCurrentTextAttributes(attr, richtext::RichEditCtrl::MaskBackground);
}
