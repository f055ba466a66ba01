/*
 * Turns a table of command rows into actions and places them in menus and tool bars. The
 * constructor builds one action per ordinary row at once and records every name. Each call to fill
 * then walks the rows in table order and adds those whose place matches, recursing into each
 * Submenu row with its name as the new place; only then does that menu exist. The lookups return
 * what has been built so far. The placed_ and duplicates_ bookkeeping lets problems() report rows
 * that were named twice, lack a handler or were never filled into any place.
 */
#include "widgets/CommandTable.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace commands {

CommandTable::CommandTable(std::vector<Command> rows, QObject* owner, QObject* context)
    : QObject(owner), rows_(std::move(rows)) {
    // Handlers are connected with context as receiver, so they stop running once it is destroyed;
    // with no context they live as long as owner.
    if (!context) context = owner;
    for (const Command& row : rows_) {
        const QString name = QString::fromLatin1(row.name);
        // Submenu rows never enter actions_, so placed_ is what catches a Submenu name reused by a
        // later row. For a repeated ordinary name both actions are made, but the hash keeps only
        // the later one, so action() and fill() see only that one.
        if (actions_.contains(name) || placed_.contains(name)) duplicates_ << name;
        placed_.insert(name, false);
        // A Submenu row gets no action here; its menu, and with it its action, is made only when
        // fill() reaches the row.
        if (row.flags & Submenu) continue;
        auto* a = new QAction(row.text, owner);
        a->setObjectName(name);
        if (!row.picture.icon.isNull()) a->setIcon(row.picture.icon);
        if (!row.keys.sequence.isEmpty()) a->setShortcut(row.keys.sequence);
        if (row.flags & Checkable) a->setCheckable(true);
        if (!row.statusTip.isEmpty()) a->setStatusTip(row.statusTip);
        if (!row.toolTip.isEmpty()) a->setToolTip(row.toolTip);
        if (row.handler)
            connect(a, &QAction::triggered, context,
                    [handler = row.handler](bool checked) { handler(checked); });
        actions_.insert(name, a);
    }
}

void CommandTable::fill(const QString& place, QWidget* container) {
    if (!container) return;
    for (const Command& row : rows_) {
        if (place != QLatin1String(row.place)) continue;
        const QString name = QString::fromLatin1(row.name);
        if (row.flags & SeparatorBefore) {
            auto* separator = new QAction(container);
            separator->setSeparator(true);
            container->addAction(separator);
        }
        // A row counts as placed as soon as a filled place names it, even when no action of that
        // name exists.
        placed_.insert(name, true);
        if (row.flags & Submenu) {
            auto* m = new QMenu(row.text, container);
            m->setObjectName(name);
            m->menuAction()->setObjectName(name);
            if (!row.picture.icon.isNull()) m->menuAction()->setIcon(row.picture.icon);
            menus_.insert(name, m);
            container->addAction(m->menuAction());
            // The submenu's own rows are those whose place is this row's name, so nesting goes as
            // deep as the table does. Filling the same place again makes a new menu, which
            // replaces the old one in menus_.
            fill(name, m);
        } else if (QAction* a = actions_.value(name)) {
            container->addAction(a);
        }
    }
}

QAction* CommandTable::action(const QString& name) const {
    if (QAction* a = actions_.value(name)) return a;
    QMenu* m = menus_.value(name);
    // For a Submenu name this is the menu's own action, which exists only after fill() has made
    // the menu.
    return m ? m->menuAction() : nullptr;
}

QMenu* CommandTable::menu(const QString& name) const {
    return menus_.value(name);
}

QStringList CommandTable::problems() const {
    QStringList out;
    for (const QString& name : duplicates_) out << QStringLiteral("%1: named twice").arg(name);
    for (const Command& row : rows_) {
        const QString name = QString::fromLatin1(row.name);
        // Submenu rows are exempt from the handler check, but like every row they must be taken up
        // by some filled place.
        if (!(row.flags & Submenu) && !row.handler)
            out << QStringLiteral("%1: no handler").arg(name);
        if (!placed_.value(name)) out << QStringLiteral("%1: not in any filled place").arg(name);
    }
    return out;
}

}  // namespace commands
