// Opens the main window and the article editor on <folder>/data/YunjanDB.mdb
// (working directory <folder>), as the program does, and writes an article:
//
//     yunjan_draftchild <folder> add|modify
//
// add: a new article; modify: the first title of the main workbook, changed.
// The text is typed as key presses. Once the editor's draft in the library
// holds what was typed, writes "S", then goes on typing a character now and
// then until it is killed. Exit code 2 on bad arguments, 1 when the library
// does not open.

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "editor/Addunit.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "richtext/RichEditCtrl.h"
#include "richtext/core/RtfPlainText.h"
#include "store/Drafts.h"

namespace {

const QString kTitle = QStringLiteral("杀前标题");
const QString kGroup = QStringLiteral("草稿分类");
const QString kBody = QStringLiteral("杀前正文");

void type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &press);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) return 2;
    const QByteArray mode = argv[2];
    if (mode != "add" && mode != "modify") return 2;

    TMainForm main;
    if (main.quitRequested) return 1;
    main.show();
    TAddForm editor(main.session(), main.library(), main.editorHost());
    main.AddForm = &editor;

    // The editor is shown modally, as from the tool bar; the rest runs inside.
    QTimer::singleShot(0, &main, [&] {
        if (mode == "modify") {
            main.ListBox1->selectQuietly(0);
            main.ListBox1Click();
            main.BtnModifyClick();
        } else {
            main.BtnAddClick();
        }
    });

    enum class Step { Show, Wait, Typing } step = Step::Show;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &editor, [&] {
        if (!editor.isVisible()) return;
        if (step == Step::Show) {
            editor.activateWindow();
            if (mode == "add") type(editor.CBXgroup->lineEdit(), kGroup);
            editor.EdtTheme->setFocus();
            editor.EdtTheme->selectAll();
            type(editor.EdtTheme, kTitle);
            editor.Editor->setFocus();
            key(editor.Editor, Qt::Key_End, Qt::ControlModifier);
            type(editor.Editor, kBody);
            step = Step::Wait;
        } else if (step == Step::Wait) {
            const std::optional<store::Draft> d = store::loadDraft(main.db().connection());
            if (d && d->title == kTitle && richtext::rtfPlainText(d->body).contains(kBody)) {
                (void)!::write(STDOUT_FILENO, "S", 1);
                step = Step::Typing;
                tick.setInterval(150);
            }
        } else {
            // Bursts with pauses: the draft is written again now and then, so
            // that the kill may land in the middle of a write.
            type(editor.Editor, QStringLiteral("续"));
        }
    });
    tick.start(20);
    return app.exec();
}
