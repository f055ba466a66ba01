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

namespace store {
class ArticleStore;
}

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
    // row: the article's position in the main record set (the selected title).
    // changed gets the category the article is stored with once it is
    // written, before the confirmation; the opener shows that category.
    Teditclassform(store::ArticleStore& db, int row, CategoryEditInput input,
                   std::function<void(const QString& category)> changed, QWidget* parent = nullptr);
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
    store::ArticleStore& db_;
    int row_;
    CategoryEditInput input_;
    std::function<void(const QString&)> changed_;
    bool shownOnce_ = false;
};
