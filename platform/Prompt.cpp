/*
 * Implements the Prompt interface with Qt's message boxes and dialogs, and the switch between that
 * and a replacement installed by setPrompt. RealPrompt builds each message box with its own button
 * labels, widens it to fit the caption, picks the escape button and maps the clicked button back
 * to an Answer. The plain messages go through messageBox, and so does errorReport when there is no
 * detail. chooseFont records what the dialog shows before it runs and lets fontDialogAnswer merge
 * that with initial and the user's pick. prompt() returns the installed prompt when there is one,
 * otherwise a RealPrompt created on its first call.
 */
#include "platform/Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QLayout>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpacerItem>

namespace platform {
namespace {

QMessageBox::Icon toQt(Icon i) {
    switch (i) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            // None leaves the switch and shares the NoIcon fallback with any value outside the
            // listed enumerators.
            break;
    }
    return QMessageBox::NoIcon;
}

// The window manager draws the caption in a bold face beside its icon and
// three buttons: a box as narrow as a short text would show "砚…" of it.
void leaveRoomForCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid layout there is nowhere to add the spacer row, so the box keeps its own
    // width.
    if (!grid) return;
    QFont title = box.font();
    title.setBold(true);
    // For example, a caption 200 px wide in the bold face asks for a row at least 320 px wide.
    const int width = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 120;
    // The spacer goes in a new row below all others and spans every column; it has zero height and
    // a fixed vertical policy, so it widens the box without making it taller.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

class RealPrompt final : public Prompt {
  public:
    Answer messageBox(QWidget* owner, const QString& text, const QString& caption, Buttons buttons,
                      Icon icon) override {
        // The box starts with no buttons so that only the ones added below exist; each pointer
        // stays null for a button this set lacks, which keeps the comparisons after exec() from
        // matching it.
        QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, owner);
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* yes = nullptr;
        QPushButton* no = nullptr;
        switch (buttons) {
            case Buttons::Ok:
                ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
                break;
            case Buttons::OkCancel:
                ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
                cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
                break;
            case Buttons::YesNo:
                yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
                no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
                break;
            case Buttons::YesNoCancel:
                yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
                no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
                cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
                break;
        }
        leaveRoomForCaption(box);
        // Escape and closing the window act as Cancel if the box has it, otherwise No, otherwise
        // OK.
        if (cancel)
            box.setEscapeButton(cancel);
        else if (no)
            box.setEscapeButton(no);
        else if (ok)
            box.setEscapeButton(ok);
        box.exec();
        // No button counts as clicked when the box was closed without one and there is no escape
        // button.
        QAbstractButton* clicked = box.clickedButton();
        if (clicked && clicked == ok) return Answer::Ok;
        if (clicked && clicked == yes) return Answer::Yes;
        if (clicked && clicked == no) return Answer::No;
        // A Yes/No box has no Cancel, so an answer without a click reads as No; every other set
        // reports Cancel.
        if (buttons == Buttons::YesNo) return Answer::No;
        return Answer::Cancel;
    }

    void showMessage(QWidget* owner, const QString& text) override {
        messageBox(owner, text, QString::fromUtf8(kAppTitle), Buttons::Ok, Icon::None);
    }
    void information(QWidget* owner, const QString& text) override {
        messageBox(owner, text, QString::fromUtf8(kAppTitle), Buttons::Ok, Icon::Information);
    }
    void errorReport(QWidget* owner, const QString& text, const QString& detail) override {
        if (detail.isEmpty()) {
            messageBox(owner, text, QString::fromUtf8(kAppTitle), Buttons::Ok, Icon::Error);
            return;
        }
        // A detail needs setDetailedText, which messageBox has no way to pass, so this box is
        // built here with a single OK as its escape button.
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle), text,
                        QMessageBox::NoButton, owner);
        QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
        box.setDetailedText(detail);
        leaveRoomForCaption(box);
        box.exec();
    }

    FileDialogResult openFile(QWidget* owner, const FileDialogRequest& req) override {
        QFileDialog dlg(owner, req.caption, req.directory, req.filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(req.folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
        // Qt's own dialog is used so the read-only box can be added to its layout.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        if (req.folder) dlg.setOption(QFileDialog::ShowDirsOnly, true);
        if (!req.fileName.isEmpty()) dlg.selectFile(req.fileName);
        QCheckBox* ro = nullptr;
        if (req.showReadOnly) {
            // The check box is a child of the dialog and is freed with it.
            ro = new QCheckBox(QStringLiteral("以只读方式打开(&R)"), &dlg);
            if (auto* lay = dlg.layout()) lay->addWidget(ro);
        }
        FileDialogResult r;
        // On cancel, or when nothing is selected, r keeps accepted false and empty paths.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return r;
        r.accepted = true;
        r.paths = dlg.selectedFiles();
        r.path = r.paths.first();
        // The position of the chosen filter in the list; -1, when it is not found, is turned into
        // 0.
        r.filterIndex = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
        if (r.filterIndex < 0) r.filterIndex = 0;
        // Stays false when the read-only box was not offered.
        r.readOnly = ro && ro->isChecked();
        return r;
    }

    FileDialogResult saveFile(QWidget* owner, const FileDialogRequest& req) override {
        QFileDialog dlg(owner, req.caption, req.directory, req.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        // Callers ask about overwriting themselves.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        // Qt appends this suffix when the typed name has none.
        if (!req.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(req.defaultSuffix);
        if (!req.fileName.isEmpty()) dlg.selectFile(req.fileName);
        FileDialogResult r;
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return r;
        r.accepted = true;
        r.paths = dlg.selectedFiles();
        r.path = r.paths.first();
        r.filterIndex = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
        if (r.filterIndex < 0) r.filterIndex = 0;
        return r;
    }

    bool chooseColor(QWidget* owner, const QColor& initial, QColor* chosen) override {
        QColor c = QColorDialog::getColor(initial, owner);
        // An invalid colour means the dialog was cancelled; chosen may be null for callers that
        // only need the yes/no answer.
        if (!c.isValid()) return false;
        if (chosen) *chosen = c;
        return true;
    }
    bool chooseFont(QWidget* owner, const QFont& initial, QFont* chosen) override {
        QFontDialog dlg(owner);
        dlg.setOption(QFontDialog::DontUseNativeDialog, true);
        dlg.setCurrentFont(initial);
        // The dialog shows a style the face lacks (bold italic of a face
        // with only regular and bold) as the nearest one it has.
        const QFont shown = dlg.currentFont();
        if (dlg.exec() != QDialog::Accepted) return false;
        if (chosen) *chosen = fontDialogAnswer(initial, shown, dlg.selectedFont());
        return true;
    }
    bool printDialog(QWidget* owner, QPrinter* printer) override {
        QPrintDialog dlg(printer, owner);
        return dlg.exec() == QDialog::Accepted;
    }
    bool printerSetup(QWidget* owner, QPrinter* printer) override {
        QPageSetupDialog dlg(printer, owner);
        return dlg.exec() == QDialog::Accepted;
    }
};

// Not owned; null selects the real prompt.
Prompt* g_prompt = nullptr;

}  // namespace

// Each property the user left as the dialog showed it is taken back from initial. Example: initial
// is bold italic 12 pt in a face with only regular and bold, so the dialog shows it as bold 12,
// and the user changes only the size to 14. Italic and bold match shown, so they come from
// initial; the size differs, so 14 stays. The result is bold italic 14.
QFont fontDialogAnswer(const QFont& initial, const QFont& shown, const QFont& picked) {
    QFont f = picked;
    // Otherwise a style name from picked could outweigh the weight and slant set below.
    f.setStyleName(QString());  // the style is told by weight and slant below
    // Setting initial's family list keeps its fallback families too.
    if (picked.family() == shown.family()) f.setFamilies(initial.families());
    if (picked.pointSizeF() == shown.pointSizeF()) {
        // The size goes back in the unit initial used; with neither a point nor a pixel size in
        // initial, picked's size stays.
        if (initial.pointSizeF() > 0)
            f.setPointSizeF(initial.pointSizeF());
        else if (initial.pixelSize() > 0)
            f.setPixelSize(initial.pixelSize());
    }
    if (picked.bold() == shown.bold()) f.setWeight(initial.weight());
    if (picked.italic() == shown.italic()) f.setStyle(initial.style());
    if (picked.underline() == shown.underline()) f.setUnderline(initial.underline());
    if (picked.strikeOut() == shown.strikeOut()) f.setStrikeOut(initial.strikeOut());
    return f;
}

Prompt& prompt() {
    // Created on the first call and kept until exit; g_prompt is read on every call, so setPrompt
    // takes effect at once.
    static RealPrompt real;
    return g_prompt ? *g_prompt : real;
}

void setPrompt(Prompt* p) {
    g_prompt = p;
}

}  // namespace platform
