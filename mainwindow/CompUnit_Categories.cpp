// The maintenance dialog's page "更改文档分类": renaming a category of one
// workbook, which merges it into another category of the same name.

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "mainwindow/CompUnit.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/StoreCall.h"
#include "store/ArticleStore.h"
#include "store/Categories.h"

// Builds page three and adds it to PageControl1, so PageControl1 must already exist. ComboBox3 is
// editable with NoInsert: a typed name stays as its current text but is never added to the list.
// The lists start empty and are filled only by ComboBox1Change.
void TCompForm::buildPageCategories() {
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("文档分类合并、名称更改"));
    auto* form = new QFormLayout(box);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox3 = new QComboBox;
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->setEditable(true);
    ComboBox3->setInsertPolicy(QComboBox::NoInsert);
    btn1 = new QPushButton(QStringLiteral("更改"));
    btn1->setObjectName(QStringLiteral("btn1"));
    form->addRow(QStringLiteral("所在工作簿"), ComboBox1);
    form->addRow(QStringLiteral("旧分类名称"), ComboBox2);
    form->addRow(QStringLiteral("新分类名称"), ComboBox3);
    form->addRow(btn1);
    pageLayout->addWidget(box);

    auto* notes = new QGroupBox(QStringLiteral("说明"));
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->addWidget(new QLabel(QStringLiteral("分类改名后，其下的文档自动转入新分类。")));
    notesLayout->addWidget(
        new QLabel(QStringLiteral("如新名称与其他分类名相同，自动转入同名分类。")));
    pageLayout->addWidget(notes);
    pageLayout->addStretch();

    // Each change of workbook reloads both category lists from that workbook's table.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    PageControl1->addTab(page, QStringLiteral("更改文档分类"));
}

// Reads the category list of the workbook at ComboBox1's position and puts it into both the
// old-name and new-name lists. If the read fails, the error is reported before anything is
// cleared, so both lists keep their previous entries.
void TCompForm::ComboBox1Change() {
    const base::Result<QStringList> categories = session::storeCall([&] {
        return store::readCategories(host_.store->connection(),
                                     store::workbookTable(ComboBox1->currentIndex()));
    });
    if (!categories) {
        platform::reportError(this, categories.error(), categories.detail());
        return;
    }
    ComboBox2->clear();
    ComboBox2->addItems(categories.value());
    ComboBox3->clear();
    ComboBox3->addItems(categories.value());
    // Both lists start on the same first entry, so the old and new names match until the user
    // changes one of them.
    ComboBox3->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
}

// Validates the two names, asks the workbook whether the rename would merge into an existing
// category, requests a backup only in that case, then renames. Each store failure is reported and
// ends the click with nothing further done.
void TCompForm::btn1Click() {
    const QString newName = ComboBox3->currentText();
    const QString oldName = ComboBox2->currentText();
    // The old name is an entry of the list; the empty entry is the category of
    // the articles that have none.
    if (newName.isEmpty() || ComboBox2->currentIndex() < 0) {
        platform::prompt().showMessage(this, QStringLiteral("分类名称不能为空！"));
        return;
    }
    const QString table = store::workbookTable(ComboBox1->currentIndex());
    store::Connection& conn = host_.store->connection();
    // A merge into an existing category cannot be undone. Whether it is one
    // is asked of the workbook: the lists are not refreshed after a rename.
    const base::Result<bool> merges =
        session::storeCall([&] { return store::renameMerges(conn, table, oldName, newName); });
    if (!merges) {
        platform::reportError(this, merges.error(), merges.detail());
        return;
    }
    // A missing backupFirst lets the merge go ahead. A backupFirst that returns false stops it
    // silently here, since any message is left to that callback.
    if (merges.value() && host_.backupFirst && !host_.backupFirst(this)) return;
    const base::Result<void> renamed =
        session::storeCall([&] { store::renameCategory(conn, table, oldName, newName); });
    if (!renamed) {
        platform::reportError(this, renamed.error(), renamed.detail());
        return;
    }
    platform::prompt().showMessage(this, QStringLiteral("更改完成！"));
}
