/*
 * Wraps a window-modal progress dialog for a long task. The task calls the function that step()
 * returns with its progress, which moves the bar and reports whether 取消 was pressed.
 */
#include "mainwindow/TaskProgress.h"

#include <QApplication>

TaskProgress::TaskProgress(QWidget* owner, const QString& label, const QString& title,
                           const QString& objectName)
    : dialog_(label, QStringLiteral("取消"), 0, 0, owner) {
    dialog_.setObjectName(objectName);
    dialog_.setWindowTitle(title);
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(300);
    // The dialog neither closes nor resets at the maximum, so it stays until close().
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
}

std::function<bool(int, int)> TaskProgress::step() {
    // The function holds this, so it must not be called once the TaskProgress is gone.
    return [this](int done, int total) {
        if (dialog_.maximum() != total) dialog_.setMaximum(total);
        dialog_.setValue(done);
        // Events are processed here only when done is a multiple of 64.
        if (done % 64 == 0) QApplication::processEvents();
        return !dialog_.wasCanceled();
    };
}
