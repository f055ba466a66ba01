// The article editor window: showing it for "add" and "modify",
// writing the article into the current workbook, the save-changes question
// and the status bar.
#include "editor/Addunit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/EditorCommands.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "richtext/RichEditCtrl.h"
#include "session/Library.h"
#include "session/Session.h"
#include "session/StoreCall.h"
#include "store/Articles.h"
#include "store/ErrorText.h"
#include "widgets/Icons.h"
#include "widgets/ViewerFindDialog.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::prompt;

namespace {

const QString kUntitled = QStringLiteral("Untitled");
const QString kAll = QStringLiteral("全部");
// Shown when the database refused an article; the transaction left the
// workbook as it was.
const QString kWriteFailed = QStringLiteral("文章保存失败，数据库没有任何改动，请检查操作！");

}  // namespace

TAddForm::TAddForm(session::Session& session, session::Library& library, EditorHost host,
                   QWidget* parent)
    : QMainWindow(parent), session_(session), library_(library), host_(std::move(host)) {
    setObjectName(QStringLiteral("AddForm"));
    setWindowFlag(Qt::Window);
    resize(895, 857);
    setAcceptDrops(true);
    buildLayout();
    buildFileMenu();
    buildStatusBar();
    commands_ = std::make_unique<EditorCommands>(this, Editor, statusBar());
    commands_->setFields(EdtTheme, CBXgroup);
    commands_->setFormatCheckBox(ChkIsformat);
    commands_->onExportPicture = [this] { OutBmpItmClick(); };
    commands_->onPasteWebFormat = [this] { EditPasteHtmlClick(); };
    commands_->install(menuBar(), ToolBar1, ToolBar2);
    attachFieldMenus();

    connect(Editor, &richtext::RichEditCtrl::contentChanged, this,
            &TAddForm::updateModifiedIndicator);
    // Every change of the user's restarts the wait before the draft is written.
    draftTimer_ = new QTimer(this);
    draftTimer_->setSingleShot(true);
    connect(draftTimer_, &QTimer::timeout, this, [this] {
        // A long operation of the main window (a transfer) lets the window
        // run inside its transaction: the draft waits until it is over.
        if (session_.store().connection().transactionDepth() > 0)
            draftTimer_->start(1000);
        else
            writeDraft();
    });
    connect(Editor, &richtext::RichEditCtrl::contentChanged, this, &TAddForm::scheduleDraft);
    connect(EdtTheme, &QLineEdit::textEdited, this, &TAddForm::scheduleDraft);
    if (CBXgroup->lineEdit())
        connect(CBXgroup->lineEdit(), &QLineEdit::textEdited, this, &TAddForm::scheduleDraft);
    connect(CBXgroup, &QComboBox::activated, this, &TAddForm::scheduleDraft);
    connect(ChkIsformat, &QCheckBox::clicked, this, &TAddForm::scheduleDraft);
    connect(Editor->document(), &QTextDocument::modificationChanged, this,
            [this](bool) { updateModifiedIndicator(); });
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this);
    SetDocumentName(kUntitled);
}

TAddForm::~TAddForm() = default;

bool TAddForm::isAddMode() const {
    return session_.editorMode == session::EditorMode::Add;
}
bool TAddForm::isModifyMode() const {
    return session_.editorMode == session::EditorMode::Modify;
}

QAction* TAddForm::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// ------------------------------------------------------- showing, closing

void TAddForm::showModal(const std::function<void()>& onShown) {
    if (isVisible()) {
        // Open without blocking (import): it closes through the save-changes
        // question before it is shown again modally.
        close();
        if (isVisible()) {
            raise();
            activateWindow();
            return;
        }
    }
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    show();
    if (isVisible() && onShown) onShown();
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
}

void TAddForm::showForImport(const QString& path) {
    showLoaded([&] { Editor->loadFromFile(path); }, fileNamePart(path));
}

void TAddForm::showLoaded(const std::function<void()>& load, const QString& title) {
    if (isVisible()) {
        // Still open from an earlier import: its unsaved text is not dropped
        // without asking.
        if (!QuerySaveChanges()) return;
        FormShow();
    } else {
        show();
    }
    raise();
    activateWindow();
    if (const base::Result<void> loaded = session::storeCall([&] { withProtectedEdits(load); });
        !loaded) {
        platform::reportError(this, loaded.error(), loaded.detail());
        return;
    }
    Editor->setModified(false);
    updateModifiedIndicator();
    commands_->RichEditChange();
    EdtTheme->setText(title);
    Editor->setFocus();
}

void TAddForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TAddForm::hideEvent(QHideEvent* e) {
    QMainWindow::hideEvent(e);
    if (!e->spontaneous()) draftTimer_->stop();
    if (!e->spontaneous() && modalLoop_) modalLoop_->quit();
}

void TAddForm::closeEvent(QCloseEvent* e) {
    // FormCloseQuery: the window stays open when the question is abandoned.
    bool goOn = false;
    closing_ = true;
    try {
        goOn = QuerySaveChanges();
    } catch (...) {
        goOn = false;
    }
    closing_ = false;
    if (goOn)
        e->accept();
    else
        e->ignore();
}

void TAddForm::FormShow() {
    const QString caption = library_.workbookName(library_.workbook());
    statusPanels[4]->setText(QStringLiteral("【") + caption + QStringLiteral("】"));

    commands_->UpdateCaretStatus();
    updateModifiedIndicator();
    commands_->RichEditChange();
    commands_->UpdatePasteCommands();

    SetDocumentName(kUntitled);
    Editor->setModified(false);
    updateModifiedIndicator();
    // A new editing: a draft still in the library is not its own.
    ownsDraft_ = false;
    draftTable_.clear();
    draftArticleId_ = 0;

    if (isAddMode()) {
        BtnModify->setEnabled(false);
        BtnAdd->setEnabled(true);
        FileSaveDb->setEnabled(true);
        SaveDbBtn->setEnabled(true);
        FileNew();
    } else if (isModifyMode()) {
        BtnAdd->setEnabled(false);
        BtnModify->setEnabled(true);
        FileSaveDb->setEnabled(false);
        SaveDbBtn->setEnabled(false);
        // The table the list reads: a title search lists the main workbook
        // whatever workbook is shown.
        draftTable_ = store::mainListTable(session_.store());
        if (draftTable_.isEmpty()) draftTable_ = session_.currentTable();
        draftArticleId_ = currentArticleId();
        ChkIsformat->setChecked(session_.shown.isFormat);
        const base::Result<void> loaded = session::storeCall([&] {
            const QByteArray shown = host_.viewerContent ? host_.viewerContent() : QByteArray();
            withProtectedEdits([&] {
                Editor->clearAll();
                Editor->loadFromBytes(shown, false);
            });
        });
        if (!loaded) platform::reportError(this, loaded.error(), loaded.detail());
        if (!session_.shown.isFormat) dropViewerLineEnd();
        Editor->setReadOnly(false);
        CBXgroup->setEditText(session_.shown.group);
        EdtTheme->setText(session_.shown.title);
        SetDocumentName(session_.shown.title);
        MarkUnmodified();
    }

    // The category items follow the library's list; the text stays.
    const QString text = CBXgroup->currentText();
    {
        QSignalBlocker block(CBXgroup);
        CBXgroup->clear();
        CBXgroup->addItems(library_.categories());
        CBXgroup->setCurrentIndex(-1);
    }
    CBXgroup->setEditText(text);

    if (host_.setMargin) host_.setMargin(Editor);
}

// The viewer shows a plain-text body as a line of its own, which leaves an
// empty last paragraph behind the text. Taken over as it is, every change of
// a plain-text article would add a line break to its body.
void TAddForm::dropViewerLineEnd() {
    QTextDocument* doc = Editor->document();
    if (doc->blockCount() < 2 || !doc->lastBlock().text().isEmpty()) return;
    withProtectedEdits([doc] {
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
    doc->clearUndoRedoStacks();
}

// ---------------------------------------------------------- document state

void TAddForm::SetDocumentName(const QString& name) {
    documentName_ = name;
    const QString part = fileNamePart(name);
    Editor->document()->setMetaInformation(QTextDocument::DocumentTitle, part);
    QString title = QStringLiteral("%1 - %2").arg(part, QString::fromUtf8(platform::kAppTitle));
    // "[*]" is the window system's modified mark; a name may contain it.
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
}

void TAddForm::MarkUnmodified() {
    Editor->setModified(false);
    updateModifiedIndicator();
    commands_->RichEditChange();
}

void TAddForm::updateModifiedIndicator() {
    statusPanels[1]->setText(Editor->modified() ? QStringLiteral("Modified") : QString());
}

void TAddForm::withProtectedEdits(const std::function<void()>& f) {
    const richtext::RichEditCtrl::ProtectedEditScope allow(Editor);
    f();
}

// --------------------------------------------------------------- saving

bool TAddForm::validate(bool adding) {
    if (EdtTheme->text().isEmpty() || Editor->plainText().isEmpty() ||
        CBXgroup->currentText().isEmpty()) {
        prompt().messageBox(this, QStringLiteral("题目或者内容、分类不能为空！"),
                            QStringLiteral("提示"), Buttons::Ok, Icon::Error);
        return false;
    }
    if (CBXgroup->currentText() == kAll) CBXgroup->setEditText(store::storedCategory(kAll));
    const QString question =
        adding ? QStringLiteral("确认添加数据？") : QStringLiteral("确认修改数据库中数据？");
    return prompt().messageBox(this, question, QStringLiteral("提示"), Buttons::OkCancel,
                               Icon::Information) == Answer::Ok;
}

QByteArray TAddForm::bodyForStore() const {
    if (ChkIsformat->isChecked()) return Editor->saveToBytes(false);
    // Plain text keeps no pictures or objects, not even their placeholders;
    // lines end as in the bodies the program has always stored.
    QString text = Editor->plainText();
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toUtf8();
}

TAddForm::SaveResult TAddForm::BtnAddClick() {
    if (!validate(true)) return SaveResult::Refused;
    const base::Result<qint64> added = library_.add(
        {CBXgroup->currentText(), EdtTheme->text(), ChkIsformat->isChecked(), bodyForStore()});
    const SaveResult r =
        afterLibrarySave(added ? base::Result<void>{}
                               : base::Result<void>(base::failure(added.error(), added.detail())));
    if (r != SaveResult::Saved) return r;
    MarkUnmodified();
    FileNew();
    prompt().messageBox(this, QStringLiteral("文章添加完成！"), QStringLiteral("提示"), Buttons::Ok,
                        Icon::Information);
    return SaveResult::Saved;
}

TAddForm::SaveResult TAddForm::BtnModifyClick() {
    if (!validate(false)) return SaveResult::Refused;
    // The article the editor was opened for, whatever the list has done since.
    const base::Result<void> modified = library_.modify(
        draftArticleId_,
        {CBXgroup->currentText(), EdtTheme->text(), ChkIsformat->isChecked(), bodyForStore()});
    if (!modified && modified.error() == kWriteFailed) {
        prompt().errorReport(this, kWriteFailed);
        return SaveResult::Failed;
    }
    settleDraft();
    prompt().messageBox(this, QStringLiteral("文章修改完成！"), QStringLiteral("提示"), Buttons::Ok,
                        Icon::Information);
    UpdateCategoryLists();
    if (host_.saved) host_.saved(bool(modified));
    MarkUnmodified();
    // Closing from inside the close question is that close itself.
    if (!closing_) close();
    return SaveResult::Saved;
}

TAddForm::SaveResult TAddForm::afterLibrarySave(const base::Result<void>& r) {
    // A write the database refused leaves everything as it was; a list that
    // could not be read again after the write is the main window's concern.
    if (!r && r.error() == kWriteFailed) {
        prompt().errorReport(this, kWriteFailed);
        return SaveResult::Failed;
    }
    settleDraft();
    UpdateCategoryLists();
    if (host_.saved) host_.saved(bool(r));
    return SaveResult::Saved;
}

void TAddForm::UpdateCategoryLists() {
    // The library's list after the save, with the typed category in it.
    const QString text = CBXgroup->currentText();
    QSignalBlocker block(CBXgroup);
    CBXgroup->clear();
    CBXgroup->addItems(library_.categories());
    if (CBXgroup->findText(text, Qt::MatchFixedString) < 0) CBXgroup->addItem(text);
    if (CBXgroup->isEditable()) CBXgroup->setEditText(text);
}

bool TAddForm::QuerySaveChanges() {
    if (!Editor->modified()) return true;
    QString question;
    std::function<SaveResult()> save;
    if (isModifyMode() && fileExtension(documentName_) == QLatin1String(".rtf")) {
        question = QStringLiteral("文件 %1 已修改，保存?").arg(documentName_);
        save = [this] { return FileSave(); };
    } else if (isModifyMode()) {
        question = QStringLiteral("数据库中文件 %1 已修改，保存?").arg(documentName_);
        save = [this] { return BtnModifyClick(); };
    } else if (isAddMode() && documentName_ == kUntitled) {
        question = QStringLiteral("将文件 ") + EdtTheme->text() + QStringLiteral(" 添加到数据库?");
        save = [this] { return BtnAddClick(); };
    } else {
        question = QStringLiteral("保存到文件 %1?").arg(documentName_);
        save = [this] { return FileSave(); };
    }
    switch (prompt().messageBox(this, question, QStringLiteral("确认"), Buttons::YesNoCancel,
                                Icon::Question)) {
        case Answer::Yes: {
            // A refused or cancelled save lets the asking operation go on; a
            // failed write keeps the text where it is.
            const SaveResult r = save();
            // The text is about to go although it was not saved: it stays in
            // the library as a draft, offered at the next start.
            if (r == SaveResult::Refused) keepDraftAside();
            return r != SaveResult::Failed;
        }
        case Answer::No:
            MarkUnmodified();
            settleDraft();
            return true;
        default:
            return false;
    }
}

// -------------------------------------------------------------- helpers

QString TAddForm::fileNamePart(const QString& path) {
    const qsizetype sep =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(sep + 1);
}

QString TAddForm::fileExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < sep) return {};
    return path.mid(dot);
}

QString TAddForm::saveAsTarget(const QString& chosen) {
    return fileExtension(chosen) == QLatin1String(".rtf") ? chosen
                                                          : chosen + QStringLiteral(".rtf");
}

QRect TAddForm::printPageRect(int dpiX, int dpiY, int pageWidth, int pageHeight) {
    const int mx = qRound(dpiX / 25.4 * 20);
    const int my = qRound(dpiY / 25.4 * 20);
    return QRect(QPoint(mx, my), QPoint(pageWidth - mx - 1, pageHeight - my - 1));
}

bool TAddForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Editor && e->type() == QEvent::Resize) {
        // Whoever adjusts the text area on a resize, the editor's inset wins.
        QTimer::singleShot(0, this, [this] {
            if (host_.setMargin) host_.setMargin(Editor);
        });
    }
    if (dropFilter(e)) return true;
    return QMainWindow::eventFilter(watched, e);
}
