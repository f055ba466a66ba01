#pragma once
// The dialog "历史版本": the earlier versions of the selected article, newest
// first, one shown read-only, and the restore of one (itself a Modify, so the
// text it replaces becomes a version too).

#include <QDialog>
#include <QList>
#include <QString>

#include "store/Versions.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TMainForm;

namespace richtext {
class RichEditCtrl;
}

namespace versionsui {

// The command on the selected article: shows the dialog, or says that no
// article is selected.
void showVersions(TMainForm* main);

// The size of a body as the list shows it ("820 字节", "12.5 KB", "1.2 MB").
QString sizeText(qint64 bytes);

}  // namespace versionsui

class TVersionsForm : public QDialog {
    Q_OBJECT
  public:
    TVersionsForm(TMainForm* main, const QString& table, qint64 articleId, const QString& title,
                  QWidget* parent = nullptr);
    ~TVersionsForm() override;

    QTreeWidget* List = nullptr;               // time, size, title
    richtext::RichEditCtrl* Viewer = nullptr;  // the selected version, read-only
    QLabel* Caption = nullptr;
    QLabel* EmptyNote = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;

    // Restores the selected version after a question; true when it was written.
    bool BtnRestoreClick();

  private:
    void fillList();
    void showSelected();
    void refreshMain(const QString& group);

    TMainForm* main_;
    QString table_;
    qint64 id_;
    QList<store::VersionInfo> versions_;
};
