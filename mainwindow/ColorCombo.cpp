/*
 * A colour combo box whose entry 0 holds a user-chosen custom colour and whose later entries hold
 * the named and system colours. Each entry carries its code as item data and shows a drawn swatch.
 * last_ keeps the code last announced, so colorCodeChanged fires once per real change, whether the
 * index moved or only the custom value did.
 */
#include "mainwindow/ColorCombo.h"

#include <QPainter>
#include <QPixmap>

#include "platform/Prompt.h"

namespace {

QIcon swatch(platform::ColorCode code) {
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(platform::colorFromCode(code));
    // 15 by 11 keeps the outline inside the 16 by 12 pixmap.
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

}  // namespace

ColorComboBox::ColorComboBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(QSize(16, 12));
    addItem(swatch(0), QStringLiteral("自定义..."), QVariant::fromValue<int>(0));
    for (const platform::NamedColor& n : platform::kNamedColors)
        addItem(swatch(n.code), QString::fromUtf8(n.name), QVariant::fromValue<int>(n.code));
    for (int s = 0; s <= platform::COLOR_MENUBAR; ++s) {
        const QString name = QString::fromUtf8(platform::systemColorName(s));
        // System colour indices without a name get no entry.
        if (name.isEmpty()) continue;
        const platform::ColorCode code = platform::sysColorCode(s);
        addItem(swatch(code), name, QVariant::fromValue<int>(code));
    }
    setMaxVisibleItems(16);
    connect(this, &QComboBox::activated, this, &ColorComboBox::onActivated);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        const platform::ColorCode c = colorCode();
        if (hasLast_ && c == last_) return;
        hasLast_ = true;
        last_ = c;
        emit colorCodeChanged(c);
    });
}

platform::ColorCode ColorComboBox::colorCode() const {
    // Index 0, or -1 with nothing current, reads custom_.
    if (currentIndex() <= 0) return custom_;
    return static_cast<platform::ColorCode>(currentData().toInt());
}

void ColorComboBox::setCustom(platform::ColorCode code) {
    custom_ = code;
    setItemIcon(0, swatch(code));
    setItemData(0, QVariant::fromValue<int>(code));
}

void ColorComboBox::setColorCode(platform::ColorCode code) {
    // The search starts at 1, so a code not among the fixed entries always goes through setCustom.
    for (int i = 1; i < count(); ++i) {
        if (static_cast<platform::ColorCode>(itemData(i).toInt()) == code) {
            setCurrentIndex(i);
            return;
        }
    }
    setCustom(code);
    if (currentIndex() == 0) {
        // Same entry, new value: announce it ourselves.
        if (!hasLast_ || last_ != code) {
            hasLast_ = true;
            last_ = code;
            emit colorCodeChanged(code);
        }
    } else {
        setCurrentIndex(0);
    }
}

void ColorComboBox::onActivated(int index) {
    if (index != 0) return;
    QColor chosen;
    // A cancelled or invalid choice re-selects the last announced colour, so the combo does not
    // stay on the custom entry.
    if (platform::prompt().chooseColor(window(), platform::colorFromCode(custom_), &chosen) &&
        chosen.isValid())
        setColorCode(platform::codeFromRgb(chosen));
    else if (hasLast_)
        setColorCode(last_);
}
