/*
 * The test Prompt behind ScriptedPrompt. Each message call builds a RecordedMessage, appends it to
 * messages and then calls onMessage. Dialogs pop their answer from a queue, and an empty queue
 * counts as the user cancelling. Message boxes are the exception: with nothing queued, they answer
 * Yes or Ok. File and font requests are logged too, so tests can check what was asked.
 */
#include "tests/support/ScriptedPrompt.h"

namespace testsupport {

// Installation is tied to the object's life. The destructor sets nullptr, not any prompt that was
// installed before, so instances should not overlap.
ScriptedPrompt::ScriptedPrompt() {
    platform::setPrompt(this);
}
ScriptedPrompt::~ScriptedPrompt() {
    platform::setPrompt(nullptr);
}

QStringList ScriptedPrompt::texts() const {
    QStringList out;
    for (const auto& m : messages) out << m.text;
    return out;
}

namespace {

RecordedMessage message(RecordedMessage::Kind kind, const QString& text, const QString& caption,
                        platform::Buttons buttons, platform::Icon icon,
                        const QString& detail = QString()) {
    RecordedMessage m;
    m.kind = kind;
    m.text = text;
    m.caption = caption;
    m.buttons = buttons;
    m.icon = icon;
    m.detail = detail;
    return m;
}

}  // namespace

// onMessage gets the stored copy, so it sees the message already counted in messages.
void ScriptedPrompt::record(RecordedMessage m) {
    messages.append(m);
    if (onMessage) onMessage(messages.back());
}

platform::Answer ScriptedPrompt::messageBox(QWidget*, const QString& text, const QString& caption,
                                            platform::Buttons buttons, platform::Icon icon) {
    record(message(RecordedMessage::Box, text, caption, buttons, icon));
    // A queued answer is returned whatever buttons the box has.
    if (!answers.isEmpty()) return answers.dequeue();
    // The default for YesNo and YesNoCancel is Yes, so code paths that ask for confirmation go
    // ahead. Every other box gets Ok.
    if (buttons == platform::Buttons::YesNo || buttons == platform::Buttons::YesNoCancel)
        return platform::Answer::Yes;
    return platform::Answer::Ok;
}

void ScriptedPrompt::showMessage(QWidget*, const QString& text) {
    record(message(RecordedMessage::Plain, text, QString::fromUtf8(platform::kAppTitle),
                   platform::Buttons::Ok, platform::Icon::None));
}

void ScriptedPrompt::information(QWidget*, const QString& text) {
    record(message(RecordedMessage::Information, text, QString::fromUtf8(platform::kAppTitle),
                   platform::Buttons::Ok, platform::Icon::Information));
}

void ScriptedPrompt::errorReport(QWidget*, const QString& text, const QString& detail) {
    record(message(RecordedMessage::ErrorReport, text, QString::fromUtf8(platform::kAppTitle),
                   platform::Buttons::Ok, platform::Icon::Error, detail));
}

platform::FileDialogResult ScriptedPrompt::openFile(QWidget*,
                                                    const platform::FileDialogRequest& req) {
    fileRequests.append(req);
    // An empty queue yields a default-constructed result.
    return fileAnswers.isEmpty() ? platform::FileDialogResult{} : fileAnswers.dequeue();
}

platform::FileDialogResult ScriptedPrompt::saveFile(QWidget*,
                                                    const platform::FileDialogRequest& req) {
    fileRequests.append(req);
    return fileAnswers.isEmpty() ? platform::FileDialogResult{} : fileAnswers.dequeue();
}

bool ScriptedPrompt::chooseColor(QWidget*, const QColor&, QColor* chosen) {
    // The initial colour is ignored. Only the queue decides, and false means cancelled.
    if (colorAnswers.isEmpty()) return false;
    QColor c = colorAnswers.dequeue();
    if (chosen) *chosen = c;
    return true;
}

// The request is logged even when the dialog ends up cancelled. A queued font wins over
// fontDialog, and fontDialog gets the initial font to change.
bool ScriptedPrompt::chooseFont(QWidget*, const QFont& initial, QFont* chosen) {
    fontRequests << initial;
    QFont f;
    if (!fontAnswers.isEmpty())
        f = fontAnswers.dequeue();
    else if (fontDialog)
        f = fontDialog(initial);
    else
        return false;
    if (chosen) *chosen = f;
    return true;
}

bool ScriptedPrompt::printDialog(QWidget*, QPrinter*) {
    return printAccept;
}
bool ScriptedPrompt::printerSetup(QWidget*, QPrinter*) {
    return printAccept;
}

// Fills both path and paths, so single- and multi-select callers see the same one file.
platform::FileDialogResult pick(const QString& path, int filterIndex, bool readOnly) {
    platform::FileDialogResult r;
    r.accepted = true;
    r.path = path;
    r.paths = {path};
    r.filterIndex = filterIndex;
    r.readOnly = readOnly;
    return r;
}

}  // namespace testsupport
