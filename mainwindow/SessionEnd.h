#pragma once
// The end of a run that nobody asked for from the menu: SIGTERM, SIGHUP or
// the session manager's quit. The program ends as from "退出(&X)", without
// questions: what the editor has not saved is kept in the library as its draft (encrypted like
// it; no file beside the library), the settings file is written, the windows close and the
// program leaves its event loop (the import server is told to quit and the database closed as
// the main window goes). The next start offers the draft, as it does after a crash.

#include <QObject>
#include <QString>

class TAddForm;
class TMainForm;

namespace sessionend {

// "recovery.rtf" in the library's folder, where earlier versions kept the
// text unencrypted; the next start moves it into the library.
QString recoveryFilePath(TMainForm* main);

// Keeps the editor's state as the library's draft when the editor is shown
// with unsaved changes; true when it was written.
bool writeRecovery(TMainForm* main, TAddForm* editor);

// Saves what would be lost (the editor's draft, settings file) and closes the
// windows without questions; the event loop then ends when the main window
// ends the application.
void endSession(TMainForm* main, TAddForm* editor);

// At start, with the library open and the main window shown: when a draft
// is in the library (an earlier run crashed, was killed or its session
// ended), asks (caption "确认", naming its title and time) whether to go on
// with it. Yes opens the editor in the draft's mode: a modify on its article
// when that still exists in its workbook (the editor then shows modally once
// the event loop runs), otherwise an add in the draft's workbook; the draft
// stays until the article is saved or its changes are thrown away. No moves
// the draft into the recycle bin. Text kept by earlier versions (a plain
// file beside the library, the old table) becomes a draft first.
void offerRecovery(TMainForm* main, TAddForm* editor);

// Selects the article id of a workbook table in the main window (its tab,
// every category) and shows it; false when it is not there.
bool showArticle(TMainForm* main, const QString& table, qint64 id);

// Connects the termination signals and the session manager's quit request
// to endSession for the program's windows.
class Guard : public QObject {
    Q_OBJECT
  public:
    Guard(TMainForm* main, TAddForm* editor, QObject* parent = nullptr);

  private:
    TMainForm* main_;
    TAddForm* editor_;
};

}  // namespace sessionend
