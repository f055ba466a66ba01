// The editor's document files: new, open (with the read-only box), dropped
// files, save, save as, print, closing and export of a selected picture.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPrinter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include "editor/Addunit.h"
#include "editor/EditorCommands.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/core/ProgramPaths.h"
#include "richtext/RichEditCtrl.h"
#include "session/Session.h"
#include "session/StoreCall.h"
#include "widgets/ViewerFindDialog.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::prompt;

namespace {

// The name a document without a file carries. FileNew sets it, and FileSave sends a document with
// this name to Save As instead of writing it.
const QString kUntitled = QStringLiteral("Untitled");
// Filters of the document dialogs (open offers text files too).
const QString kOpenFilter = QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)");
// Saving offers only RTF because writeRtfFile always writes the pane as RTF bytes, even when the
// document was opened from a text file.
const QString kSaveFilter = QStringLiteral("Rich Text Files (*.RTF)");
const QString kBitmapFilter = QStringLiteral("Bitmaps 图片 (*.bmp)");

// Collects the local paths among the dropped URLs and skips any non-local URL. Null mime data, or
// data without URLs, gives an empty list. The drag handlers below treat an empty list as a drop
// they don't take.
QStringList localFiles(const QMimeData* m) {
    QStringList files;
    if (!m || !m->hasUrls()) return files;
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    return files;
}

}  // namespace

// ------------------------------------------------------------------ New

bool TAddForm::FileNew() {
    // If QuerySaveChanges returns false, nothing is touched and FileNew returns false.
    if (!QuerySaveChanges()) return false;
    SetDocumentName(kUntitled);
    withProtectedEdits([this] {
        if (host_.setMargin) host_.setMargin(Editor);
        Editor->clearAll();
        // Only add mode clears the title and the category. In modify mode they still belong to the
        // article being changed.
        if (isAddMode()) {
            EdtTheme->clear();
            CBXgroup->setEditText(QString());
        }
        Editor->setModified(false);
        Editor->setReadOnly(false);
        updateModifiedIndicator();
        // New text starts in the pane's own font.
        richtext::CharAttributes a = richtext::RichEditCtrl::attributesFromFont(Editor->font());
        a.charset = 134;
        Editor->setDefaultAttributes(a, richtext::RichEditCtrl::MaskAll);
        Editor->setSelAttributes(a, richtext::RichEditCtrl::MaskAll);
        // Cleared once more after the attribute calls, so the new document ends unmodified
        // whatever those calls did to the flag.
        Editor->setModified(false);
        commands_->SelectionChange();
    });
    commands_->RichEditChange();
    return true;
}

// ----------------------------------------------------------------- Open

void TAddForm::FileOpen() {
    if (!QuerySaveChanges()) return;
    platform::FileDialogRequest req;
    req.directory = platform::programPaths().documentsDir;
    req.filter = kOpenFilter;
    // The dialog offers a read-only box. Its state is applied only when the file actually loaded.
    req.showReadOnly = true;
    const platform::FileDialogResult r = prompt().openFile(this, req);
    if (!r.accepted || r.path.isEmpty()) return;
    if (OpenDocumentFile(r.path)) Editor->setReadOnly(r.readOnly);
}

// Shared by File Open and dropped files. A load failure is reported and returns false, and the
// document name stays as it was. On success the document is named after the file, marked
// unmodified, and the title field takes the file name part, in add and modify mode alike.
bool TAddForm::OpenDocumentFile(const QString& name) {
    const base::Result<void> loaded =
        session::storeCall([&] { withProtectedEdits([&] { Editor->loadFromFile(name); }); });
    if (!loaded) {
        platform::reportError(this, loaded.error(), loaded.detail());
        return false;
    }
    SetDocumentName(name);
    Editor->setFocus();
    Editor->setModified(false);
    updateModifiedIndicator();
    commands_->RichEditChange();
    EdtTheme->setText(fileNamePart(name));
    return true;
}

// ------------------------------------------------------------ drop files

void TAddForm::openDroppedFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // Only the first file of a drop counts.
    QApplication::setActiveWindow(this);
    raise();
    activateWindow();
    if (!QuerySaveChanges()) return;
    OpenDocumentFile(paths.first());
}

// Accepts the drag only when it carries at least one local file. Anything else gets the default
// handling.
void TAddForm::dragEnterEvent(QDragEnterEvent* e) {
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(e);
}

void TAddForm::dropEvent(QDropEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) return QMainWindow::dropEvent(e);
    e->acceptProposedAction();
    openDroppedFiles(files);
}

// Event-filter form of the drop handling. It returns true only when it consumed the event.
// DragEnter can be cast to QDragMoveEvent because QDragEnterEvent derives from it. Accepting
// DragMove as well keeps the drop allowed while the pointer moves.
bool TAddForm::dropFilter(QEvent* e) {
    switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (localFiles(d->mimeData()).isEmpty()) return false;
            d->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            const QStringList files = localFiles(d->mimeData());
            // Returns false when the drop carries no local file, so the watched widget handles it
            // as usual.
            if (files.isEmpty()) return false;
            d->acceptProposedAction();
            openDroppedFiles(files);
            return true;
        }
        default:
            return false;
    }
}

// ----------------------------------------------------------------- Save

bool TAddForm::writeRtfFile(const QString& path) {
    // Any failure, from serialising or from the file, comes back as a Result and is reported here.
    // The caller gets false and the document stays modified.
    const base::Result<void> written = session::storeCall([&]() -> base::Result<void> {
        const QByteArray rtf = Editor->saveToBytes(false);
        // Written aside and renamed: a failed save leaves the old file whole.
        QSaveFile f(path);
        // A failed open, a short write or a failed commit all give the same failure, carrying
        // QSaveFile's error text. Without commit, QSaveFile discards its temporary file.
        if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.commit())
            return base::failure(QStringLiteral("无法写入文件 %1").arg(path), f.errorString());
        return {};
    });
    if (written) return true;
    platform::reportError(this, written.error(), written.detail());
    return false;
}

// Save goes through Save As when the document has no file or its extension is not .rtf. For
// example, a document opened from notes.txt is never overwritten with RTF.
TAddForm::SaveResult TAddForm::FileSave() {
    if (documentName_ == kUntitled || fileExtension(documentName_) != QLatin1String(".rtf"))
        return FileSaveAs();
    if (!writeRtfFile(documentName_)) return SaveResult::Failed;
    // Only after the file is written are the flag cleared and the draft dropped. A failed write
    // keeps both.
    MarkUnmodified();
    settleDraft();
    return SaveResult::Saved;
}

// The title field is proposed as the file name. The overwrite check uses the adjusted target, not
// the path the dialog returned.
TAddForm::SaveResult TAddForm::FileSaveAs() {
    platform::FileDialogRequest req;
    req.directory = platform::programPaths().documentsDir;
    req.fileName = EdtTheme->text();
    req.filter = kSaveFilter;
    const platform::FileDialogResult r = prompt().saveFile(this, req);
    if (!r.accepted || r.path.isEmpty()) return SaveResult::Refused;
    const QString target = saveAsTarget(r.path);
    if (QFileInfo::exists(target) &&
        prompt().messageBox(this, QStringLiteral("文件已经存在，覆盖 %1 ？").arg(target),
                            QStringLiteral("Confirm"), Buttons::YesNoCancel,
                            Icon::Question) != Answer::Yes)
        return SaveResult::Refused;
    if (!writeRtfFile(target)) return SaveResult::Failed;
    // The document takes the new name only after the write succeeded.
    SetDocumentName(target);
    MarkUnmodified();
    settleDraft();
    return SaveResult::Saved;
}

// ---------------------------------------------------------------- Print

void TAddForm::FilePrint() {
    // A cancelled print dialog prints nothing.
    QPrinter printer(QPrinter::HighResolution);
    if (!prompt().printDialog(this, &printer)) return;
    printTo(&printer);
}

void TAddForm::printTo(QPrinter* printer) {
    // The page rectangle is worked out from the printer's resolution and size. The document name,
    // even "Untitled", goes to the print job.
    const QRect page = printPageRect(printer->logicalDpiX(), printer->logicalDpiY(),
                                     printer->width(), printer->height());
    Editor->printDocument(printer, documentName_, page);
}

void TAddForm::FileExit() {
    // Closing goes through the window's normal close handling.
    close();
}

// ------------------------------------------------------- export picture

QImage TAddForm::selectedPicture() const {
    const QTextCursor sel = Editor->textCursor();
    QTextCursor c(Editor->document());
    c.setPosition(sel.selectionEnd());  // the format of the character before
    const QTextCharFormat f = c.charFormat();
    if (!f.isImageFormat()) return {};
    const QVariant v =
        Editor->document()->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
    if (v.canConvert<QImage>()) return v.value<QImage>();
    if (v.canConvert<QPixmap>()) return v.value<QPixmap>().toImage();
    return {};
}

void TAddForm::OutBmpItmClick() {
    // Acts only when a single object is selected. The copy also puts the selection on the
    // clipboard, which serves as the second source when the document resource gives no picture.
    if (!Editor->isSingleObjectSelected()) return;
    Editor->copy();
    QImage picture = selectedPicture();
    if (picture.isNull()) {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        if (m && m->hasImage()) picture = qvariant_cast<QImage>(m->imageData());
    }
    platform::FileDialogRequest req;
    req.filter = kBitmapFilter;
    req.defaultSuffix = QStringLiteral("bmp");
    const platform::FileDialogResult r = prompt().saveFile(this, req);
    if (!r.accepted || r.path.isEmpty()) return;
    if (QFileInfo::exists(r.path) &&
        prompt().messageBox(this, QStringLiteral("是否覆盖文件 \"%1\"？").arg(r.path),
                            QStringLiteral("Warning"), Buttons::YesNo,
                            Icon::Warning) != Answer::Yes)
        return;
    // Both a picture that could not be found and a failed write end in the same error message,
    // shown only after the dialog and the overwrite question.
    if (picture.isNull() || !picture.save(r.path, "BMP"))
        prompt().errorReport(this, QStringLiteral("无法写入文件 %1").arg(r.path));
}
