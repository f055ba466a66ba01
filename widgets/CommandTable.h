#pragma once
// Commands declared once, in a table. Each row names an action (its object
// name, text with its & accelerator, picture, shortcut, handler) and the
// menu bar, menu, popup or tool bar it sits in; a row flagged Submenu is a
// menu that later rows name as their place. A CommandTable makes every
// row's action when it is created and fills a container, in the table's
// order, when the window hands it over:
//
//     {"mmFile", "mmOpen", "导入文件(&O)", icons::Import, "Ctrl+Shift+O",
//      commands::call(this, &TMainForm::mmImportClick)},
//
// Adding a command is adding its row.

#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "widgets/Icons.h"

class QAction;
class QMenu;
class QWidget;

namespace commands {

// A row's picture: a position of the program's image list, an editor
// picture by its name, or any icon. None by default.
struct Picture {
    Picture() = default;
    Picture(icons::Index index) : icon(icons::icon(index)) {}
    Picture(const char* commandName) : icon(icons::commandIcon(QString::fromLatin1(commandName))) {}
    Picture(const QIcon& i) : icon(i) {}
    QIcon icon;
};

// A row's shortcut: portable text ("Ctrl+Shift+O") or a standard key. None
// by default.
struct Keys {
    Keys() = default;
    Keys(const char* portable)
        : sequence(QString::fromLatin1(portable), QKeySequence::PortableText) {}
    Keys(QKeySequence::StandardKey key) : sequence(key) {}
    QKeySequence sequence;
};

enum Flag : unsigned {
    NoFlags = 0,
    SeparatorBefore = 1,  // a separator precedes the entry in its place
    Checkable = 2,
    Submenu = 4,  // the row is a menu; its entries name it as their place
};

// What triggering runs; it receives the checked state of a checkable entry.
using Handler = std::function<void(bool checked)>;

// A member function of obj as a handler, with or without the checked state.
template <class T>
Handler call(T* obj, void (T::*f)()) {
    return [obj, f](bool) { (obj->*f)(); };
}
template <class T>
Handler call(T* obj, void (T::*f)(bool)) {
    return [obj, f](bool checked) { (obj->*f)(checked); };
}
// A function that ignores the checked state.
inline Handler call(std::function<void()> f) {
    return [f = std::move(f)](bool) { f(); };
}

struct Command {
    const char* place;  // object name of the menu bar, menu, popup or tool bar
    const char* name;   // object name of the action (and of the menu of a Submenu row)
    QString text;
    Picture picture = {};
    Keys keys = {};
    Handler handler = {};
    unsigned flags = NoFlags;
    QString statusTip = {};
    QString toolTip = {};  // empty: the text without its accelerator
};

class CommandTable : public QObject {
    Q_OBJECT
  public:
    // Makes the action of every row but the Submenu ones, as children of
    // owner, and connects the handlers; they run while context (owner when
    // null) lives.
    CommandTable(std::vector<Command> rows, QObject* owner, QObject* context = nullptr);

    // Appends to container the rows whose place is `place`, in the table's
    // order, with their separators; a Submenu row adds its menu (a child of
    // container), filled from its own rows.
    void fill(const QString& place, QWidget* container);

    // The action or menu of a row; null when there is none of that name.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    const std::vector<Command>& rows() const { return rows_; }

    // Mistakes of the table: a name used twice, a row without a handler,
    // a row that no filled place took up. Empty when all is well.
    QStringList problems() const;

  private:
    std::vector<Command> rows_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    QHash<QString, bool> placed_;
    QStringList duplicates_;
};

}  // namespace commands
