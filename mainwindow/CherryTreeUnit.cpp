/*
 * Imports a CherryTree file into a chosen workbook. A file dialog picks the file, a small dialog
 * picks the target workbook, and the store import then runs with the step callback of a progress
 * dialog. The result chooses the closing message: an error, a cancellation that left the library
 * unchanged, or the count imported plus how many articles were cut short.
 */
#include "mainwindow/CherryTreeUnit.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QPushButton>

#include "mainwindow/TaskProgress.h"
#include "platform/Prompt.h"
#include "store/CherryTree.h"

namespace cherrytreeui {

namespace {

// The workbook position the user picks, -1 when cancelled.
int chooseWorkbook(QWidget* owner, const QStringList& captions, int current) {
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("CherryTreeWorkbook"));
    dlg.setWindowTitle(QStringLiteral("导入 CherryTree 文库"));
    // Wide enough for the whole title beside the title bar's icon and buttons.
    dlg.setMinimumWidth(dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()) + 200);
    auto* combo = new QComboBox(&dlg);
    combo->setObjectName(QStringLiteral("CBXworkbook"));
    combo->addItems(captions);
    combo->setCurrentIndex(current);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* form = new QFormLayout(&dlg);
    form->addRow(QStringLiteral("导入到工作簿："), combo);
    form->addRow(buttons);
    return dlg.exec() == QDialog::Accepted ? combo->currentIndex() : -1;
}

}  // namespace

void importCherryTree(QWidget* owner, const Host& host, store::ArticleStore& s) {
    platform::FileDialogRequest req;
    req.caption = QStringLiteral("导入 CherryTree 文库");
    req.directory = QDir::homePath();
    req.filter = QStringLiteral("CherryTree 文库 (*.ctb *.ctd);;所有文件 (*)");
    const platform::FileDialogResult chosen = platform::prompt().openFile(owner, req);
    // A cancelled or empty file choice returns before the workbook is asked for.
    if (!chosen.accepted || chosen.path.isEmpty()) return;

    const QStringList& captions = host.workbookNames;
    const int position = chooseWorkbook(owner, captions, host.currentWorkbook);
    const QString table = store::workbookTable(position);
    // An empty table name ends the import silently; this includes a cancelled workbook choice,
    // which arrives as -1.
    if (table.isEmpty()) return;

    TaskProgress progress(owner, QStringLiteral("正在导入 CherryTree 文库……"),
                          QStringLiteral("导入 CherryTree 文库"),
                          QStringLiteral("CherryTreeProgress"));
    const auto result = store::importCherryTree(s, chosen.path, table, progress.step());
    // The progress dialog is closed before any of the messages below is shown.
    progress.close();

    if (!result) {
        platform::prompt().messageBox(owner, QStringLiteral("导入没有完成：%1").arg(result.error()),
                                      QStringLiteral("提示"), platform::Buttons::Ok,
                                      platform::Icon::Warning);
        return;
    }
    const store::CherryImportResult& r = result.value();
    if (r.cancelled) {
        platform::prompt().information(owner, QStringLiteral("导入已取消，文库保持不变。"));
        return;
    }
    // Only an import into the shown workbook makes the main window read it again.
    if (position == host.currentWorkbook && host.shownWorkbookChanged) host.shownWorkbookChanged();
    QString text = QStringLiteral("已导入 %1 篇文章到工作簿“%2”。")
                       .arg(r.imported)
                       .arg(captions.value(position));
    // The second line appears only when at least one article was cut; for example, 12 imported
    // with 2 cut adds a line naming 2.
    if (r.cut > 0) text += QStringLiteral("\n其中 %1 篇文章太长，只导入了前面的部分。").arg(r.cut);
    platform::prompt().information(owner, text);
}

}  // namespace cherrytreeui
