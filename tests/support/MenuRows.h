#pragma once
// The entries of a window's menu bar, tool bars and popup menus as rows that
// a test compares with a table: where the entry sits, its object name, its
// text, its shortcut, its picture and its tips.

#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QToolBar>
#include <QWidget>
#include <QWidgetAction>
#include <vector>

namespace testsupport {

struct MenuRow {
    QString place;  // object name of the menu bar, menu, popup or tool bar
    QString name;   // object name of the entry; "-" for a separator
    QString text;
    QString keys;  // portable text of the shortcut
    QIcon icon;
    QString toolTip;
    QString statusTip;
    bool checkable = false;
    bool enabled = true;
    bool visible = true;
};

// The 16 x 16 image of an icon; a null image for a null icon.
inline QImage iconImage(const QIcon& icon) {
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

inline void appendRows(std::vector<MenuRow>* out, const QString& place,
                       const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        MenuRow r;
        r.place = place;
        if (a->isSeparator()) {
            r.name = QStringLiteral("-");
            out->push_back(r);
            continue;
        }
        r.name = a->objectName();
        if (auto* wa = qobject_cast<QWidgetAction*>(a); wa && wa->defaultWidget())
            r.name = wa->defaultWidget()->objectName();
        // A menu's entry goes by the menu's name when it has none of its own.
        if (r.name.isEmpty() && a->menu()) r.name = a->menu()->objectName();
        r.text = a->text();
        r.keys = a->shortcut().toString(QKeySequence::PortableText);
        r.icon = a->icon();
        r.toolTip = a->toolTip();
        r.statusTip = a->statusTip();
        r.checkable = a->isCheckable();
        r.enabled = a->isEnabled();
        r.visible = a->isVisible();
        out->push_back(r);
        if (QMenu* sub = a->menu()) appendRows(out, r.name, sub->actions());
    }
}

// Rows of a menu bar, popup menu or tool bar, submenus after their entry;
// place names the container when it has no object name.
inline std::vector<MenuRow> menuRows(const QWidget* container, const QString& place = {}) {
    std::vector<MenuRow> out;
    appendRows(&out, place.isEmpty() ? container->objectName() : place, container->actions());
    return out;
}

// One expected row. An empty toolTip stands for the action's own (its text
// without the accelerator); flags: c checkable, x disabled, h hidden.
struct ExpectedRow {
    const char* place;
    const char* name;
    const char* text;
    const char* keys;
    QIcon icon;
    const char* toolTip;
    const char* statusTip;
    const char* flags;
};

inline QString describe(const QString& place, const QString& name, const QString& text,
                        const QString& keys, const QString& toolTip, const QString& statusTip,
                        const QString& flags) {
    return QStringList{place, name, text, keys, toolTip, statusTip, flags}.join(u'|');
}

// Compares the rows with the table, the pictures included.
inline void expectRows(const std::vector<MenuRow>& got, const std::vector<ExpectedRow>& want) {
    QStringList g, w;
    for (const MenuRow& r : got) {
        const QString ownTip = QAction(r.text).toolTip();
        const QString flags = QString::fromLatin1(r.checkable ? "c" : "") +
                              QString::fromLatin1(r.enabled ? "" : "x") +
                              QString::fromLatin1(r.visible ? "" : "h");
        g << describe(r.place, r.name, r.text, r.keys, r.toolTip == ownTip ? QString() : r.toolTip,
                      r.statusTip, flags);
    }
    for (const ExpectedRow& r : want)
        w << describe(QString::fromUtf8(r.place), QString::fromUtf8(r.name),
                      QString::fromUtf8(r.text), QString::fromUtf8(r.keys),
                      QString::fromUtf8(r.toolTip), QString::fromUtf8(r.statusTip),
                      QString::fromUtf8(r.flags));
    EXPECT_EQ(g, w);
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        EXPECT_TRUE(iconImage(got[i].icon) == iconImage(want[i].icon))
            << "picture of " << got[i].name.toStdString();
}

}  // namespace testsupport
