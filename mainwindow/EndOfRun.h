#pragma once
// The end of a run that nobody asked for from the menu: SIGTERM, SIGHUP or
// the session manager's quit. The program ends as from "退出(&X)", without
// questions: what the editor has not saved is kept in the library as its draft (encrypted like
// it; no file beside the library), the settings file is written, the windows close and the
// program leaves its event loop (the import server is told to quit and the database closed as
// the main window goes). The next start offers the draft, as it does after a crash.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace store {
class Connection;
struct Draft;
}  // namespace store

namespace endofrun {

// What the end of a session and the offer of a draft take from the windows.
struct Host {
    store::Connection* connection = nullptr;  // the open library
    QWidget* window = nullptr;                // the main window: owner of the questions
    QStringList workbookTables;               // the table of each workbook position
    QStringList workbookNames;                // their captions
    // The editor window; none: there is nothing to keep and no draft is offered.
    QWidget* editor = nullptr;
    std::function<bool()> editorUnsaved;  // shown, with changes not saved
    std::function<bool()> writeDraft;     // keeps its state as the library's draft
    std::function<void()> closeEditor;    // its text is safe: closes without asking
    // As "退出(&X)": writes the settings file and closes the main window (which
    // ends the application when it is the program's).
    std::function<void()> closeMain;
    std::function<void()> saveSettings;  // writes the settings file only
    // Selects the workbook at a position with every category; false when that failed.
    std::function<bool(int position)> openWorkbook;
    // Selects and shows the article id of a workbook table; false when it is not there.
    std::function<bool(const QString& table, qint64 id)> showArticle;
    // Opens the editor on the draft: a modify of the article shown, or an add.
    std::function<void(const store::Draft& draft, bool modify)> resumeDraft;
};

// "recovery.rtf" in the library's folder, where earlier versions kept the
// text unencrypted; the next start moves it into the library.
QString recoveryFilePath(const Host& host);

// Keeps the editor's state as the library's draft when the editor is shown
// with unsaved changes; true when it was written.
bool writeRecovery(const Host& host);

// Saves what would be lost (the editor's draft, settings file) and closes the
// windows without questions; the event loop then ends when the main window
// ends the application.
void endSession(const Host& host);

// At start, with the library open and the main window shown: when a draft
// is in the library (an earlier run crashed, was killed or its session
// ended), asks (caption "确认", naming its title and time) whether to go on
// with it. Yes opens the editor in the draft's mode: a modify on its article
// when that still exists in its workbook (the editor then shows modally once
// the event loop runs), otherwise an add in the draft's workbook; the draft
// stays until the article is saved or its changes are thrown away. No moves
// the draft into the recycle bin. Text kept by earlier versions (a plain
// file beside the library, the old table) becomes a draft first.
void offerRecovery(const Host& host);

// Connects the termination signals and the session manager's quit request
// to endSession for the program's windows.
class Guard : public QObject {
    Q_OBJECT
  public:
    explicit Guard(Host host, QObject* parent = nullptr);

  private:
    Host host_;
};

}  // namespace endofrun
