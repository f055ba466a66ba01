#pragma once
// The category dialog: changes the category and the title of the selected
// article. Created for each use, shown modally, destroyed when closed.

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

#include "base/Result.h"

// What the dialog shows: the main window's category list, in its order, and
// the selected article's category and title.
struct CategoryEditInput {
    QStringList categories;
    QString category;
    QString title;
};

class Teditclassform : public QDialog {
    Q_OBJECT
  public:
    // Writes the selected article's category (as it is stored) and title;
    // the opener shows that category. Its failure text is reported.
    using Save = std::function<base::Result<void>(const QString& category, const QString& title)>;
    Teditclassform(CategoryEditInput input, Save save, QWidget* parent = nullptr);
    ~Teditclassform() override;

    // Fills the fields from the input (runs on the first showing; tests may
    // call it directly).
    void FormShow();
    // "确认更改": validates, writes, tells the opener, closes.
    void subbtnClick();

    QLabel* Label1 = nullptr;         // "文档分类："
    QComboBox* ComboBox1 = nullptr;   // category, editable
    QLabel* Label2 = nullptr;         // "文档题目："
    QLineEdit* Edit1 = nullptr;       // title
    QPushButton* subbtn = nullptr;    // "确认更改"
    QPushButton* closebtn = nullptr;  // "关    闭"

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    CategoryEditInput input_;
    Save save_;
    bool shownOnce_ = false;
};
