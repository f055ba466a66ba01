#pragma once
// Clicking the link targets of LinkCases.h in a rich-text control (the viewer
// and the editor tests). Header only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/RichEditCtrl.h"
#include "tests/support/LinkCases.h"

namespace testsupport {

// An RTF body with one hyperlink field whose shown text is text.
inline QByteArray rtfWithLink(const QString& link, const QString& text) {
    QString inst = link;
    inst.replace('\\', QLatin1String("\\\\\\\\"));  // a field's "\\", written as RTF
    inst.replace('{', QLatin1String("\\{")).replace('}', QLatin1String("\\}"));
    return QStringLiteral(
               "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 "
               "before {\\field{\\*\\fldinst HYPERLINK \"%1\"}{\\fldrslt %2}} after\\par}")
        .arg(inst, text)
        .toUtf8();
}

// The viewport point in the middle of the first occurrence of text.
inline QPoint pointOfText(richtext::RichEditCtrl* ctrl, const QString& text) {
    const int at = int(ctrl->document()->toPlainText().indexOf(text));
    EXPECT_GE(at, 0);
    QTextCursor c(ctrl->document());
    c.setPosition(at + int(text.size()) / 2);
    const QRect r = ctrl->cursorRect(c);
    return QPoint(r.center().x() + 2, r.center().y());
}

// Mouse input as the window system delivers it to the control's viewport.
inline void mouse(richtext::RichEditCtrl* ctrl, QEvent::Type type, Qt::MouseButton button,
                  const QPoint& p) {
    QWidget* vp = ctrl->viewport();
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button)
                                  : type == QEvent::MouseMove      ? Qt::MouseButtons(button)
                                                                   : Qt::MouseButtons();
    QMouseEvent e(type, QPointF(p), QPointF(vp->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// A click on text as the user makes it: press and release at one point.
inline void clickText(richtext::RichEditCtrl* ctrl, const QString& text,
                      Qt::MouseButton button = Qt::LeftButton) {
    const QPoint p = pointOfText(ctrl, text);
    mouse(ctrl, QEvent::MouseButtonPress, button, p);
    mouse(ctrl, QEvent::MouseButtonRelease, button, p);
}

// Lets the event loop run for ms milliseconds (a started program would
// have left its marker by then).
inline void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Loads a link into ctrl, clicks it and checks what was opened and said.
inline void checkLinkClick(richtext::RichEditCtrl* ctrl, ScriptedPrompt& prompt,
                           const LinkCase& c) {
    SCOPED_TRACE(c.what);
    ctrl->loadFromBytes(rtfWithLink(c.link, QStringLiteral("CLICKME")), false);
    prompt.clear();
    ShellLog shell;
    clickText(ctrl, QStringLiteral("CLICKME"));
    if (c.opened.isEmpty()) {
        EXPECT_TRUE(shell.requests.isEmpty()) << shell.requests[0].target.toStdString();
    } else {
        ASSERT_EQ(shell.requests.size(), 1);
        EXPECT_EQ(shell.requests[0].target, c.opened);
        EXPECT_EQ(shell.requests[0].kind, c.kind);
        EXPECT_TRUE(shell.requests[0].args.isEmpty());
    }
    QStringList boxes;
    for (const RecordedMessage& m : prompt.messages) boxes << m.text;
    if (c.asks) {
        ASSERT_EQ(prompt.messages.size(), 1) << boxes.join('|').toStdString();
        EXPECT_EQ(prompt.messages[0].buttons, platform::Buttons::YesNo);
        EXPECT_TRUE(prompt.messages[0].text.contains(c.opened)) << "the full path is shown";
    } else if (!c.warning.isEmpty()) {
        ASSERT_EQ(prompt.messages.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(prompt.messages[0].text.contains(c.warning))
            << prompt.messages[0].text.toStdString();
        EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
    } else {
        EXPECT_TRUE(prompt.messages.isEmpty()) << boxes.join('|').toStdString();
    }
}

}  // namespace testsupport
