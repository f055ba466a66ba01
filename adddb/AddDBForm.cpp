/*
 * Appends the articles of one workbook in a source library to a chosen workbook of a target
 * library. Picking a source runs loadSource: an Access-format file is first copied into a
 * temporary folder by an import tool, then a password is asked for and a connection is kept in
 * source_. The source's workbooks are then listed with their article counts, and only after that
 * is the append button enabled. BtnAppendClick opens the target on a connection of its own, runs
 * the append with a progress callback and reports what was appended and skipped. The target is
 * either fixed by the constructor or chosen with its button, and the target workbook names come
 * from the main program's settings.
 */
#include "adddb/AddDBForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/LoginUnit.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/core/AppSettings.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/ProgramPaths.h"
#include "session/StoreCall.h"
#include "store/Append.h"
#include "store/LegacyImport.h"

namespace {

const char* const kCaption = "数据库记录追加";
const char* const kFilter = "数据库文件 (*.mdb *.MDB);;所有文件 (*)";

// Shows a message box with a fixed title, a single OK button and the given icon.
void tell(QWidget* owner, const QString& text, platform::Icon icon) {
    platform::prompt().messageBox(owner, text, QStringLiteral("提示"), platform::Buttons::Ok, icon);
}

}  // namespace

TAddDBForm::TAddDBForm(const QString& targetPath, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* top = new QVBoxLayout(this);

    auto* srcBox = new QGroupBox(QStringLiteral("源数据库"), this);
    auto* sg = new QGridLayout(srcBox);
    sg->addWidget(new QLabel(QStringLiteral("文件"), srcBox), 0, 0);
    EdtSource = new QLineEdit(srcBox);
    EdtSource->setReadOnly(true);
    EdtSource->setMinimumWidth(300);
    sg->addWidget(EdtSource, 0, 1);
    BtnSource = new QPushButton(QStringLiteral("选择…"), srcBox);
    sg->addWidget(BtnSource, 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("工作簿"), srcBox), 1, 0);
    CBXsource = new QComboBox(srcBox);
    sg->addWidget(CBXsource, 1, 1, 1, 2);
    top->addWidget(srcBox);

    auto* tgtBox = new QGroupBox(QStringLiteral("目标数据库"), this);
    auto* tg = new QGridLayout(tgtBox);
    tg->addWidget(new QLabel(QStringLiteral("文件"), tgtBox), 0, 0);
    EdtTarget = new QLineEdit(tgtBox);
    EdtTarget->setReadOnly(true);
    // An empty targetPath leaves the field blank; otherwise the path is made absolute, and the
    // choose button below is hidden so the target cannot be changed.
    EdtTarget->setText(targetPath.isEmpty() ? QString() : QFileInfo(targetPath).absoluteFilePath());
    tg->addWidget(EdtTarget, 0, 1);
    BtnTarget = new QPushButton(QStringLiteral("选择…"), tgtBox);
    BtnTarget->setVisible(targetPath.isEmpty());
    tg->addWidget(BtnTarget, 0, 2);
    tg->addWidget(new QLabel(QStringLiteral("工作簿"), tgtBox), 1, 0);
    CBXtarget = new QComboBox(tgtBox);
    // Positions 0 to 3 each show the user's name for the workbook and carry the table name as item
    // data, which BtnAppendClick passes to appendArticles.
    for (int p = 0; p < 4; ++p) CBXtarget->addItem(workbookName(p), store::workbookTable(p));
    tg->addWidget(CBXtarget, 1, 1, 1, 2);
    top->addWidget(tgtBox);

    ChkSkip = new QCheckBox(QStringLiteral("跳过目标工作簿中已有的标题"), this);
    // Checked by default, so titles already present in the target workbook are skipped unless the
    // user clears it.
    ChkSkip->setChecked(true);
    top->addWidget(ChkSkip);
    PBar = new QProgressBar(this);
    PBar->setRange(0, 100);
    PBar->setValue(0);
    top->addWidget(PBar);
    LblState = new QLabel(QStringLiteral("请选择源数据库文件。"), this);
    top->addWidget(LblState);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnAppend = new QPushButton(QStringLiteral("开始追加"), this);
    // Stays disabled until loadSource has opened a source and listed at least one workbook.
    BtnAppend->setEnabled(false);
    BtnClose = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(BtnAppend);
    buttons->addWidget(BtnClose);
    top->addLayout(buttons);

    connect(BtnSource, &QPushButton::clicked, this, &TAddDBForm::BtnSourceClick);
    connect(BtnTarget, &QPushButton::clicked, this, &TAddDBForm::BtnTargetClick);
    connect(BtnAppend, &QPushButton::clicked, this, &TAddDBForm::BtnAppendClick);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
}

TAddDBForm::~TAddDBForm() = default;

// Reloads the settings file on every call, so the constructor reads it once per position; a
// position outside AppSettings::kWorkbookCount falls back to store::defaultWorkbookName.
QString TAddDBForm::workbookName(int position) const {
    // The names the user gave the workbooks, from the main program's settings
    // file (the user's own when installed).
    platform::AppSettings settings;
    settings.load(platform::ProfileFile(platform::mainProgramPaths().settingsFile));
    return position >= 0 && position < platform::AppSettings::kWorkbookCount
               ? settings.workbookNames[position]
               : store::defaultWorkbookName(position);
}

bool TAddDBForm::loadSource(const QString& path) {
    // Everything from an earlier source is dropped first, so a failed load leaves no source
    // connection and a disabled append button, even if a previous source had loaded.
    source_.reset();
    converted_.reset();
    CBXsource->clear();
    BtnAppend->setEnabled(false);
    EdtSource->setText(QFileInfo(path).absoluteFilePath());
    // The file actually opened is the chosen path, or, for an Access file, the converted copy
    // inside converted_.
    QString file = path;
    if (store::isJetFile(path)) {
        // libmdb reads the file in a child process, into a temporary copy.
        converted_ = std::make_unique<QTemporaryDir>();
        file = converted_->filePath(QStringLiteral("source.mdb"));
        LblState->setText(QStringLiteral("正在读取 Access 格式的数据库……"));
        PBar->setValue(0);
        const store::ImportRun run = store::runImportTool(
            path, file, store::importTimeLimitMs(QFileInfo(path).size()),
            [this](qint64 done, qint64 total) {
                // The percentage is computed in 64 bits before narrowing, e.g. 3 of 12 gives 25; a
                // total of 0 shows 100. User input is excluded so the bar repaints without clicks
                // starting another action mid-import.
                PBar->setValue(total > 0 ? int(done * 100 / total) : 100);
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
        if (!run.ok) {
            converted_.reset();
            LblState->setText(QStringLiteral("无法读取源数据库。"));
            tell(this, QStringLiteral("无法读取源数据库：%1").arg(run.message),
                 platform::Icon::Error);
            return false;
        }
        // Losses do not fail the import; the user decides whether the partly read copy is used.
        if (!run.losses.isEmpty()) {
            // A damaged file: what could not be read is shown, and only what
            // could be read is offered when the user agrees.
            const QString q =
                QStringLiteral(
                    "源数据库已损坏，以下内容无法读取：\n\n%1\n\n要只使用能读取的内容继续吗？"
                    "源数据库文件不会改动。")
                    .arg(store::describeImportLosses(run.losses));
            if (platform::prompt().messageBox(this, q, QStringLiteral("确认"),
                                              platform::Buttons::YesNo,
                                              platform::Icon::Warning) != platform::Answer::Yes) {
                converted_.reset();
                LblState->setText(QStringLiteral("源数据库已损坏，没有使用。"));
                return false;
            }
        }
    }
    // A library guarded by a start-up password is not read without it.
    QString key;
    // A false return ends the load and discards any converted copy.
    if (!askLibraryKey(this, file, &key)) {
        converted_.reset();
        LblState->setText(QStringLiteral("没有输入源数据库的密码。"));
        return false;
    }
    // source_ is assigned only after open() returns, so a failure inside the call leaves source_
    // null.
    const base::Result<void> opened = session::storeCall([&] {
        auto c = std::make_unique<store::Connection>();
        c->setConnectionString(store::makeConnectionString(file, key));
        c->open();
        source_ = std::move(c);
    });
    if (!opened) {
        // The technical cause goes to the log only; the user sees a general message naming the
        // path.
        platform::logCause(QStringLiteral("无法读取源数据库。"), session::causeOf(opened));
        LblState->setText(QStringLiteral("无法读取源数据库。"));
        tell(this,
             QStringLiteral("无法打开源数据库，它不是本程序或 Access 格式的文章数据库：%1")
                 .arg(path),
             platform::Icon::Error);
        return false;
    }
    fillSourceWorkbooks();
    // A file that opens but holds none of the four workbook tables is not kept as a source.
    if (CBXsource->count() == 0) {
        source_.reset();
        tell(this, QStringLiteral("源数据库中没有文章工作簿。"), platform::Icon::Error);
        return false;
    }
    PBar->setValue(0);
    LblState->setText(QStringLiteral("请选择源工作簿和目标工作簿。"));
    BtnAppend->setEnabled(true);
    return true;
}

void TAddDBForm::fillSourceWorkbooks() {
    // Each table is probed in its own storeCall, so an error on one workbook only leaves that
    // entry out of the list. Each entry shows the default workbook name and its row count, and
    // carries the table name as item data.
    for (int p = 0; p < 4; ++p) {
        const QString table = store::workbookTable(p);
        const base::Result<void> listed = session::storeCall([&] {
            // A workbook table missing from the source is skipped silently rather than treated as
            // an error.
            if (!source_->tableExists(table)) return;
            store::RecordSet rs(*source_);
            rs.setSql(QStringLiteral("select count(*) as n from ") + table);
            rs.open();
            CBXsource->addItem(QStringLiteral("%1（%2 篇）")
                                   .arg(store::defaultWorkbookName(p))
                                   .arg(rs.asInteger(QStringLiteral("n"))),
                               table);
        });
        if (!listed)
            platform::logCause(QStringLiteral("workbook of the source left out of the list"),
                               session::causeOf(listed));
    }
}

void TAddDBForm::BtnSourceClick() {
    platform::FileDialogRequest req;
    req.caption = QStringLiteral("选择源数据库");
    req.filter = QString::fromUtf8(kFilter);
    const platform::FileDialogResult res = platform::prompt().openFile(this, req);
    if (res.accepted && !res.path.isEmpty()) loadSource(res.path);
}

void TAddDBForm::BtnTargetClick() {
    platform::FileDialogRequest req;
    req.caption = QStringLiteral("选择目标数据库");
    req.filter = QString::fromUtf8(kFilter);
    const platform::FileDialogResult res = platform::prompt().openFile(this, req);
    if (res.accepted && !res.path.isEmpty())
        EdtTarget->setText(QFileInfo(res.path).absoluteFilePath());
}

void TAddDBForm::BtnAppendClick() {
    // Does nothing while an append is running, with no source, or with no source workbook
    // selected.
    if (busy_ || !source_ || CBXsource->currentIndex() < 0) return;
    if (EdtTarget->text().isEmpty()) {
        tell(this, QStringLiteral("请先选择目标数据库。"), platform::Icon::Warning);
        return;
    }
    const QString targetPath = EdtTarget->text();
    // An Access-format target is refused here; only a source is converted.
    if (store::isJetFile(targetPath)) {
        tell(this, QStringLiteral("目标数据库是 Access 格式，请先用本程序打开它，转换后再追加。"),
             platform::Icon::Warning);
        return;
    }
    // Nor is one appended to without its password.
    QString targetKey;
    if (!askLibraryKey(this, targetPath, &targetKey)) return;
    // The source and target buttons stay disabled for the whole run and are re-enabled afterwards
    // whatever the outcome.
    busy_ = true;
    BtnAppend->setEnabled(false);
    BtnSource->setEnabled(false);
    BtnTarget->setEnabled(false);
    PBar->setValue(0);
    LblState->setText(QStringLiteral("正在追加……"));
    QString failure;
    store::AppendResult r;
    // The target is opened on a store object local to this call and closed once appendArticles
    // returns.
    const base::Result<void> appended = session::storeCall([&] {
        store::ArticleStore target;
        target.connection().setConnectionString(store::makeConnectionString(targetPath, targetKey));
        target.connection().open();
        r = store::appendArticles(
            *source_, CBXsource->currentData().toString(), target,
            CBXtarget->currentData().toString(), ChkSkip->isChecked(), [this](int done, int total) {
                PBar->setValue(total > 0 ? done * 100 / total : 100);
                // onRow is an optional extra observer, called on every progress step only when it
                // is set.
                if (onRow) onRow(done, total);
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
        target.connection().close();
    });
    if (!appended) {
        platform::logCause(QStringLiteral("追加文章时出错，目标数据库没有改动。"),
                           session::causeOf(appended));
        failure = QStringLiteral("追加文章时出错，目标数据库没有改动。");
    }
    // The busy state is cleared and the buttons are restored before any result or error is shown.
    busy_ = false;
    BtnAppend->setEnabled(true);
    BtnSource->setEnabled(true);
    BtnTarget->setEnabled(true);
    if (!failure.isEmpty()) {
        LblState->setText(failure);
        tell(this, failure, platform::Icon::Error);
        return;
    }
    PBar->setValue(100);
    QString text =
        QStringLiteral("已追加 %1 篇文章到“%2”。").arg(r.appended).arg(CBXtarget->currentText());
    // The skipped count is added only when at least one article was skipped, e.g. 5 appended and 0
    // skipped yields a single line.
    if (r.skipped > 0) text += QStringLiteral("\n跳过了 %1 篇标题已存在的文章。").arg(r.skipped);
    LblState->setText(text);
    tell(this, text, platform::Icon::Information);
}
