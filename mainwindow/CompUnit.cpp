// The maintenance dialog: construction, first showing and the page
// "数据库压缩 清空" (compaction and clearing of the current workbook).

#include "mainwindow/CompUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/Maintenance.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// Shown for any compaction store error except a leftover temporary file.
const char* const kBusyText = "数据库正在被其他应用程序打开，请稍后再试！";

}  // namespace

// A tool window with only title and close buttons. All three pages are built before the tab index
// is set, so index 2 exists.
TCompForm::TCompForm(maintenance::Host host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(std::move(host)) {
    setObjectName(QStringLiteral("CompForm"));
    setWindowTitle(QStringLiteral("数据库维护"));
    setSizeGripEnabled(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    buildPageCompact();
    buildPageTransfer();
    buildPageCategories();
    PageControl1->setCurrentIndex(2);  // opens on "更改文档分类"

    resize(440, 300);
    // Centres the dialog over the parent's frame; without a parent the window system places it.
    if (parent) {
        const QRect pr = parent->frameGeometry();
        move(pr.center() - rect().center());
    }
}

TCompForm::~TCompForm() = default;

void TCompForm::buildPageCompact() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    auto* notes = new QGroupBox(QStringLiteral("操作说明"));
    auto* notesLayout = new QVBoxLayout(notes);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setPlainText(QStringList{
        QStringLiteral("        压缩数据库，能够"), QStringLiteral("节约硬盘空间，但也存"),
        QStringLiteral("在一定的风险，导致数"), QStringLiteral("据库出错。"),
        QStringLiteral("        清空工作簿，就是"), QStringLiteral("将当前工作簿中的所有"),
        QStringLiteral("记录清除，清除后数据"), QStringLiteral("无法恢复，请慎重使用"),
        QStringLiteral("        建议压缩数据库、"), QStringLiteral("清空工作簿以前，备份"),
        QStringLiteral("原数据库！")}
                            .join(u'\n'));
    notesLayout->addWidget(Memo1);
    // The notes span both grid rows of column 0; the operations and the current-workbook label
    // stack in column 1.
    grid->addWidget(notes, 0, 0, 2, 1);

    auto* ops = new QGroupBox(QStringLiteral("维护操作"));
    auto* opsLayout = new QVBoxLayout(ops);
    Button1 = new QPushButton(QStringLiteral("压缩数据库"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("清空当前工作簿"));
    Button2->setObjectName(QStringLiteral("Button2"));
    opsLayout->addWidget(Button1);
    opsLayout->addWidget(Button2);
    grid->addWidget(ops, 0, 1);

    auto* current = new QGroupBox(QStringLiteral("当前工作簿"));
    auto* currentLayout = new QVBoxLayout(current);
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    currentLayout->addWidget(Label1);
    grid->addWidget(current, 1, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    PageControl1->addTab(page, QStringLiteral("数据库压缩 清空"));
}

// FormShow runs on the first show only; later shows keep whatever the pages hold.
void TCompForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TCompForm::FormShow() {
    // Setting the flag here too means a direct call before the first show stops showEvent from
    // running FormShow again.
    shownOnce_ = true;
    const QStringList& captions = host_.workbookNames;
    {
        // Signals are blocked while the combos are refilled, so their change handlers do not run
        // on half-filled lists. ComboBox1Change is called once afterwards instead.
        const QSignalBlocker b1(cbxTarget);
        const QSignalBlocker b2(ComboBox1);
        const QSignalBlocker b3(cbxCondition);
        cbxTarget->clear();
        cbxTarget->addItems(captions);
        // The transfer target starts on the second workbook.
        cbxTarget->setCurrentIndex(1);
        ComboBox1->clear();
        ComboBox1->addItems(captions);
        ComboBox1->setCurrentIndex(host_.currentWorkbook);
        cbxCondition->clear();
        cbxCondition->addItems(host_.categories);
        cbxCondition->setCurrentIndex(0);
    }
    // value() gives an empty caption when currentWorkbook is out of range.
    Label1->setText(QStringLiteral("【 ") + captions.value(host_.currentWorkbook) +
                    QStringLiteral(" 】"));
    ComboBox1Change();
}

void TCompForm::reject() {
    // While a transfer runs, Esc and the close button do nothing.
    if (transferRunning_) return;
    QDialog::reject();
}

void TCompForm::Button1Click() {
    if (platform::prompt().messageBox(nullptr, QStringLiteral("确认压缩数据库？"),
                                      QStringLiteral("警告"), Buttons::OkCancel,
                                      Icon::None) != Answer::Ok)
        return;
    // The copy is encrypted under the library's own key.
    CompactDB(host_.libraryFile,
              store::ConnectionInfo::parse(host_.store->connection().connectionString()).password);
}

// Compacts dbFile through the store, then lets the host reopen the library. A refused reopen
// returns false without the size message.
bool TCompForm::CompactDB(const QString& dbFile, const QString& password) {
    const QString leftoverText = QStringLiteral("上次压缩留下的临时文件“") +
                                 QString::fromLatin1(store::kCompactTempFile) +
                                 QStringLiteral("”仍在程序目录中，请将其移走或删除后再试！");
    // Set by the error handler, so the log gets a fixed cause line for a leftover file instead of
    // the text shown to the user.
    bool leftover = false;
    const base::Result<store::CompactReport> report = session::storeCall(
        [&] { return store::CompactDB(*host_.store, dbFile, password); },
        [&](const store::StoreError& e) {
            leftover = dynamic_cast<const store::CompactLeftoverError*>(&e) != nullptr;
            return leftover ? leftoverText : QString::fromUtf8(kBusyText);
        });
    if (!report) {
        platform::logCause(
            leftover ? QStringLiteral("compaction leftover in the way") : report.error(),
            session::causeOf(report));
        platform::prompt().messageBox(this, report.error(), QStringLiteral("提示:"), Buttons::Ok,
                                      Icon::Error);
        return false;
    }
    // Reopening is optional; with no callback the sizes are reported right away.
    if (host_.reopenAfterCompaction && !host_.reopenAfterCompaction()) return false;
    // Sizes are shown as the report gives them in KB, e.g. 2048 before and 1536 after.
    platform::prompt().information(this, QStringLiteral("压缩整理成功！原数据库大小") +
                                             QString::number(report.value().beforeKb) +
                                             QStringLiteral(" KB，压缩后数据库大小") +
                                             QString::number(report.value().afterKb) +
                                             QStringLiteral(" KB。"));
    return true;
}

void TCompForm::Button2Click() {
    if (platform::prompt().messageBox(nullptr, QStringLiteral("数据库清空后不能恢复！确认？"),
                                      QStringLiteral("警告"), Buttons::OkCancel,
                                      Icon::None) != Answer::Ok)
        return;
    // When backupFirst returns false, the clearing is cancelled before anything is deleted.
    if (host_.backupFirst && !host_.backupFirst(this)) return;
    // currentTable names the workbook table to clear; storeCall turns a store exception into a
    // failed result.
    const base::Result<void> r =
        session::storeCall([&] { store::clearWorkbook(*host_.store, host_.currentTable); });
    // Errors go to the general error report with their detail, not to a fixed message.
    if (!r) {
        platform::reportError(this, r.error(), r.detail());
        return;
    }
    platform::prompt().information(this, QStringLiteral("当前『工作簿』清空完成！"));
    // Runs only after a successful clear and after the completion message is closed.
    if (host_.workbookCleared) host_.workbookCleared();
}
