#pragma once
// The full-text search window: a non-modal window of the main window that
// searches titles and bodies of every workbook (or the current one) as the
// user types, lists workbook, category, title and a snippet with the hit
// marked, and jumps to an article on double-click or Enter. On request the
// recycle bin is searched as well; its entries open in the bin's window. A missing index
// is built first, in steps with a progress bar; closing the window or
// "暂停" stops the build, which goes on where it stopped next time.

#include <QStringList>
#include <QWidget>
#include <functional>

#include "store/FullText.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace store {
class Connection;
}

// What the full-text window works on, given by the window that opens it.
struct FullTextSource {
    store::Connection* connection = nullptr;     // the open library
    std::function<int()> currentWorkbook;        // the scope "current workbook"
    std::function<QStringList()> workbookNames;  // the workbooks' captions
    // Shows an article with the query's first hit selected; false when the
    // article is no longer there.
    std::function<bool(int workbook, qint64 id, const store::FullTextQuery& q)> showArticle;
    // Shows an entry of the recycle bin (by its id in the bin).
    std::function<void(qint64 binId)> showBinEntry;
};

class TFullTextForm : public QWidget {
    Q_OBJECT
  public:
    TFullTextForm(FullTextSource source, QWidget* owner);

    // The owner's full-text window (created on first use, over source),
    // shown and raised with the focus in its field.
    static TFullTextForm* showFor(QWidget* owner, const FullTextSource& source);

    QLineEdit* EdtQuery = nullptr;
    QComboBox* CBXscope = nullptr;  // 0 all workbooks, 1 the current one
    QCheckBox* CHKbin = nullptr;    // also search the recycle bin (off by default)
    QTreeWidget* ResultList = nullptr;
    QLabel* LblStatus = nullptr;
    QProgressBar* BuildBar = nullptr;
    QPushButton* BtnBuild = nullptr;  // "暂停" / "继续"

    // Runs the search of the field now (the typing pause ends it too).
    void runSearch();
    // Jumps to the result in row `row` of the list.
    void openResult(int row);
    bool building() const { return building_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildStep();
    void startBuild();
    void pauseBuild();
    void updateBuildUi(const store::FullTextProgress& p);

    FullTextSource source_;
    QTimer* typing_ = nullptr;
    QTimer* stepper_ = nullptr;
    bool building_ = false;
    QList<store::FullTextHit> hits_;
    QList<qint64> binHits_;  // the recycle bin's entries listed after hits_
    store::FullTextQuery query_;
};
