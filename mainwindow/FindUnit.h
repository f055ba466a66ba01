#pragma once
// The search dialog "搜索主题": title or content search of the main workbook.
// The hits replace the title list's items (the library lists them). Created
// for each use, shown modally.

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace session {
class Library;
}

// Where a search goes: the library that lists the hits, the title list's
// number display mode, and the title list, which shows the hits' lines
// (none: the notice kNoHitLine).
struct SearchTarget {
    session::Library* library = nullptr;
    int numberDisplayMode = 0;
    std::function<void(const QStringList& lines)> showHits;
};

class TFindForm : public QDialog {
    Q_OBJECT
  public:
    explicit TFindForm(SearchTarget target, QWidget* parent = nullptr);
    ~TFindForm() override;

    void FormShow();          // focus to the keyword field
    void Button2Click();      // "搜": runs the search
    void ComboBox3CloseUp();  // focus back to the keyword field

    QLabel* Label1 = nullptr;        // "关键字："
    QLineEdit* Edit2 = nullptr;      // keyword
    QComboBox* ComboBox3 = nullptr;  // "文章题目" / "文章内容"
    QPushButton* Button2 = nullptr;  // "搜"
    QLabel* Label2 = nullptr;        // note

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    SearchTarget target_;
    bool shownOnce_ = false;
};

// The line of the title list that an empty search leaves.
extern const char* const kNoHitLine;
