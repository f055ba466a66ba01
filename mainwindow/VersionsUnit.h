#pragma once
// The dialog "历史版本": the earlier versions of the selected article, newest
// first, one shown read-only, and the restore of one (itself a Modify, so the
// text it replaces becomes a version too).

#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "store/ErrorText.h"
#include "store/Versions.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace richtext {
class RichEditCtrl;
}

namespace versionsui {

// What the window takes from the window that opens it.
struct Host {
    store::ArticleStore* store = nullptr;  // the open library
    std::optional<QFont> viewerFont;       // for plain-text bodies, when set
    std::function<void(richtext::RichEditCtrl*)> setMargin;
    // After a restore: the article (in category `group`) is shown again.
    std::function<void(const QString& group, qint64 id)> showRestored;
    // A restore was written but the titles could not be read again.
    std::function<void(const store::ErrorText& error)> reopenList;
};

// The size of a body as the list shows it ("820 字节", "12.5 KB", "1.2 MB").
QString sizeText(qint64 bytes);

}  // namespace versionsui

class TVersionsForm : public QDialog {
    Q_OBJECT
  public:
    TVersionsForm(versionsui::Host host, const QString& table, qint64 articleId,
                  const QString& title, QWidget* parent = nullptr);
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

    versionsui::Host host_;
    QString table_;
    qint64 id_;
    QList<store::VersionInfo> versions_;
};
