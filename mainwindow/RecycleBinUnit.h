#pragma once
// The recycle bin from the windows' side: the dialog "回收站" (menu 数据(&D))
// that lists deleted articles, shows one read-only, restores them into their
// workbooks, deletes them for good and empties the bin; and the expiry of
// old entries at start.

#include <QDialog>
#include <QFont>
#include <QList>
#include <QStringList>
#include <functional>

#include "store/RecycleBin.h"

class QLabel;
class QPushButton;
class QTableView;
class BinListModel;

namespace richtext {
class RichEditCtrl;
}

namespace recyclebin {

// Settings file: entries older than KeepDays days leave the bin at start
// (0 keeps them until the user deletes them).
inline const char* const kSection = "RecycleBin";
inline const char* const kDaysKey = "KeepDays";
constexpr int kDefaultDays = 30;

// What the bin's window takes from the window that opens it.
struct Host {
    store::Connection* connection = nullptr;  // the open library
    QString settingsPath;                     // the settings file
    QStringList workbookNames;                // the workbooks' captions
    QFont viewerFont;                         // for plain-text bodies
    std::function<void(richtext::RichEditCtrl*)> setMargin;
    std::function<QString()> currentTable;  // the workbook shown
    // Reads the shown workbook's titles again and selects the article `id`.
    std::function<void(qint64 id)> showRestored;
};

int keepDays(const QString& settingsPath);
// Deletes the entries older than the setting; a failure is only logged.
void expireAtStart(const Host& host);
// Opens the dialog; `select` names an entry to select first (0: the newest).
void showDialog(const Host& host, QWidget* parent, qint64 select = 0);

}  // namespace recyclebin

class TRecycleBinForm : public QDialog {
    Q_OBJECT
  public:
    explicit TRecycleBinForm(recyclebin::Host host, QWidget* parent = nullptr);
    ~TRecycleBinForm() override;

    // Reads the list again and selects `select` (or the first entry).
    void fillList(qint64 select = 0);
    // The bin ids of the selected rows, in list order.
    QList<qint64> selectedIds() const;

    void BtnRestoreClick();
    void BtnDeleteClick();
    void BtnEmptyClick();

    QTableView* List = nullptr;  // newest first
    richtext::RichEditCtrl* Viewer = nullptr;
    QLabel* LblStatus = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnEmpty = nullptr;
    QPushButton* BtnClose = nullptr;

  private:
    void showCurrent();
    void updateButtons();
    void refreshMainWindow(const QList<store::RestoredArticle>& restored);

    recyclebin::Host host_;
    BinListModel* model_ = nullptr;
};
