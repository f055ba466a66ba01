// A message box leaves room for its whole caption, however short its text:
// the window manager draws the caption beside its icon and three buttons,
// and a box as narrow as "更改完成!" showed only "砚…" of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/Prompt.h"

namespace {

TEST(MessageBox, IsWideEnoughForItsCaption) {
    using platform::Buttons;
    const struct {
        const char* text;
        Buttons buttons;
    } cases[] = {
        {"更改完成!", Buttons::Ok},
        {"确认删除记录?", Buttons::YesNo},
        {"文章移动成功！！", Buttons::OkCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int width = -1, needed = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            width = box->width();
            QFont title = box->font();
            title.setBold(true);
            // The caption in a bold face, the window manager's icon and its
            // three buttons beside it.
            needed = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 100;
            box->reject();
        });
        poll.start();
        platform::prompt().messageBox(nullptr, QString::fromUtf8(c.text),
                                      QString::fromUtf8(platform::kAppTitle), c.buttons,
                                      platform::Icon::None);
        EXPECT_GE(width, needed);
    }
}

}  // namespace
