// Import, export and print of articles.
#include <QFileInfo>
#include <QPrinter>
#include <QSaveFile>

#include "editor/Addunit.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/PrintMargins.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "richtext/RichEditCtrl.h"
#include "session/StoreCall.h"
#include "store/Engine.h"
#include "store/ErrorText.h"
#include "widgets/ViewerFindDialog.h"

using platform::Buttons;
using platform::Icon;

namespace {

// The printer chosen in the print and printer setup dialogs, kept for the run.
class PrinterHolder : public QObject {
  public:
    explicit PrinterHolder(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("printerHolder"));
    }
    QPrinter printer{QPrinter::HighResolution};
};

QPrinter& sharedPrinter(TMainForm* w) {
    for (QObject* o : w->children())
        if (auto* h = dynamic_cast<PrinterHolder*>(o)) return h->printer;
    return (new PrinterHolder(w))->printer;
}

}  // namespace

QString exportTargetPath(const QString& chosen) {
    // Only an exact ".rtf" ending is kept; anything else gets ".rtf" appended.
    return chosen.endsWith(QStringLiteral(".rtf"), Qt::CaseSensitive)
               ? chosen
               : chosen + QStringLiteral(".rtf");
}

QString exportFileNameProposal(const QString& title) {
    constexpr qsizetype kNameMax = 255;  // bytes of a file name
    QString name = title;
    for (QChar& ch : name)
        if (ch == u'/' || ch.unicode() < 0x20) ch = u'_';
    const QString suffix = QStringLiteral(".rtf");
    const qsizetype budget = kNameMax - (name.endsWith(suffix) ? 0 : suffix.size());
    if (name.toUtf8().size() <= budget) return name;
    // An extension (a dot and up to eight Latin letters or digits) stays.
    QString ext;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && name.size() - dot >= 2 && name.size() - dot <= 9) {
        const QString tail = name.mid(dot + 1);
        bool plain = true;
        for (QChar ch : tail)
            if (ch.unicode() > 0x7F || !ch.isLetterOrNumber()) plain = false;
        if (plain) ext = name.mid(dot);
    }
    QString base = name.left(name.size() - ext.size());
    qsizetype room = budget - ext.toUtf8().size();
    QString kept;
    for (qsizetype i = 0; i < base.size();) {
        // One character: a surrogate pair is never split.
        const qsizetype len = base.at(i).isHighSurrogate() && i + 1 < base.size() ? 2 : 1;
        const qsizetype bytes = base.mid(i, len).toUtf8().size();
        if (bytes > room) break;
        kept += base.mid(i, len);
        room -= bytes;
        i += len;
    }
    return kept + ext;
}

QRect printPageRect(int dpiX, int dpiY, const QSize& printable) {
    const int mx = qRound(dpiX / 25.4 * 20);
    const int my = qRound(dpiY / 25.4 * 20);
    // left, top, right = width - mx, bottom = height - my
    return QRect(QPoint(mx, my), QPoint(printable.width() - mx, printable.height() - my))
        .adjusted(0, 0, -1, -1);
}

void TMainForm::mmImportClick() {
    platform::FileDialogRequest req;
    req.filter = QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)");
    const platform::FileDialogResult res = platform::prompt().openFile(this, req);
    if (!res.accepted || res.path.isEmpty()) return;
    session_.editorMode = session::EditorMode::Add;
    // Also when the editor is already open from an earlier import: it
    // comes forward with the new file.
    const base::Result<void> shown = session::storeCall([&] { AddForm->showForImport(res.path); });
    if (!shown) platform::reportError(this, shown.error(), shown.detail());
}

void TMainForm::mmExportClick() {
    if (!selectedTitle()) {
        platform::prompt().messageBox(this, QStringLiteral("请选择要导出的文章题目!"),
                                      QStringLiteral("提示"), Buttons::Ok, Icon::Information);
        return;
    }
    platform::FileDialogRequest req;
    req.fileName = exportFileNameProposal(session_.shown.title);
    req.filter = QStringLiteral("Rich Text Files (*.RTF *.rtf)");
    const platform::FileDialogResult res = platform::prompt().saveFile(this, req);
    if (!res.accepted || res.path.isEmpty()) return;
    const QString target = exportTargetPath(res.path);
    if (QFileInfo::exists(target)) {
        const platform::Answer a = platform::prompt().messageBox(
            this, QStringLiteral("文件已经存在，覆盖 %1 ？").arg(target), QStringLiteral("Confirm"),
            Buttons::YesNoCancel, Icon::Question);
        if (a != platform::Answer::Yes) return;
    }
    // Written aside and renamed over the target: a full disk or a crash
    // never leaves half a file where the user's old one was.
    const base::Result<QString> written = session::storeCall([&] {
        const QByteArray rtf = RichEdit1->saveToBytes(false);
        QSaveFile f(target);
        if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.commit())
            return f.errorString();
        return QString();
    });
    const QString cause = written ? written.value() : session::causeOf(written);
    if (!cause.isEmpty()) {
        platform::reportError(
            this,
            QStringLiteral("无法导出文件 %1，文件没有写入（原有的文件保持不变）。").arg(target),
            cause);
    }
}

void TMainForm::mmPrintClick() {
    QPrinter& printer = sharedPrinter(this);
    if (!platform::prompt().printDialog(this, &printer)) return;
    const QRect page =
        printPageRect(printer.logicalDpiX(), printer.logicalDpiY(),
                      printer.pageLayout().paintRectPixels(printer.resolution()).size());
    const base::Result<void> printed = session::storeCall(
        [&] { RichEdit1->printDocument(&printer, QStringLiteral("文档打印"), page); });
    if (!printed) platform::reportError(this, printed.error(), printed.detail());
}

void TMainForm::mmPrintSetupClick() {
    platform::prompt().printerSetup(this, &sharedPrinter(this));
}
