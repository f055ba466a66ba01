#pragma once
// The progress window of a long task over the whole library (the export, the
// CherryTree import): window-modal, shown after 300 ms, with 取消, and kept
// until the task is over.

#include <QProgressDialog>
#include <functional>

class TaskProgress {
  public:
    TaskProgress(QWidget* owner, const QString& label, const QString& title,
                 const QString& objectName);
    // What the task calls with (done, total): moves the bar, keeps the
    // window answering, and returns false once 取消 was pressed.
    std::function<bool(int, int)> step();
    void close() { dialog_.close(); }

  private:
    QProgressDialog dialog_;
};
