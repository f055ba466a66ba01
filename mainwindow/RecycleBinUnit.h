#pragma once
// The recycle bin from the windows' side: the dialog "回收站" (menu 数据(&D))
// that lists deleted articles, shows one read-only, restores them into their
// workbooks, deletes them for good and empties the bin; and the expiry of
// old entries at start.

#include <QDialog>
#include <QList>

#include "store/RecycleBin.h"

class QLabel;
class QPushButton;
class QTableView;
class TMainForm;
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

int keepDays(TMainForm* main);
// Deletes the entries older than the setting; a failure is only logged.
void expireAtStart(TMainForm* main);
// Opens the dialog; `select` names an entry to select first (0: the newest).
void showDialog(TMainForm* main, qint64 select = 0);

}  // namespace recyclebin

class TRecycleBinForm : public QDialog {
    Q_OBJECT
  public:
    explicit TRecycleBinForm(TMainForm* main, QWidget* parent = nullptr);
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

    TMainForm* main_;
    BinListModel* model_ = nullptr;
};
