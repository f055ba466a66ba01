#pragma once
// The start-up login: asks for the stored password before the main window
// appears. Wrong passwords may be retried without limit; "取消" or the close
// box ends the dialog with Rejected.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog {
    Q_OBJECT
  public:
    // password: the current password the typed text must equal exactly.
    explicit TLoginForm(const QString& password, QWidget* owner = nullptr);
    // check: whether the typed text is the password (for a library encrypted
    // under it: whether the key derived from it opens the library).
    explicit TLoginForm(std::function<bool(const QString&)> check, QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edtpass = nullptr;
    QPushButton* BtnOk = nullptr;      // "确认"
    QPushButton* BtnCancel = nullptr;  // "取消"

    void BtnOkClick();
    void BtnCancelClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // Enter in the password field.
    void EdtpassKeyPress();

    QString password_;
    std::function<bool(const QString&)> check_;
};

// The key of the library file at path for a program that opens it (AddDB):
// the fixed key, or for a library encrypted under a start-up password the key
// derived from the password typed into the login dialog (captioned with the
// file's name). A library whose password an earlier version kept as text asks
// for that password too. False when the user cancels.
bool askLibraryKey(QWidget* owner, const QString& path, QString* key);
