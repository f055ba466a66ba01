// The category dialog "文档类别、题目修改".
#include "mainwindow/editclassUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "store/Articles.h"
#include "widgets/ViewerFindDialog.h"

using platform::Buttons;
using platform::Icon;

// The widgets are children of the dialog and go with it; the input and the save function are kept
// for FormShow and subbtnClick.
Teditclassform::Teditclassform(CategoryEditInput input, Save save, QWidget* parent)
    : QDialog(parent), input_(std::move(input)), save_(std::move(save)) {
    setObjectName(QStringLiteral("editclassform"));
    setWindowTitle(QStringLiteral("文档类别、题目修改"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("文档分类："), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // The user may type a category not in the list; NoInsert keeps Enter from adding it, and
    // subbtnClick reads the typed text through currentText.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(220);
    Label2 = new QLabel(QStringLiteral("文档题目："), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(220);
    subbtn = new QPushButton(QStringLiteral("确认更改"), this);
    subbtn->setObjectName(QStringLiteral("subbtn"));
    closebtn = new QPushButton(QStringLiteral("关    闭"), this);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    // Enter in the fields must not press a button by itself.
    subbtn->setAutoDefault(false);
    closebtn->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(subbtn);
    buttons->addWidget(closebtn);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    connect(subbtn, &QPushButton::clicked, this, &Teditclassform::subbtnClick);
    // Closing rejects the dialog without calling the save function.
    connect(closebtn, &QPushButton::clicked, this, &QDialog::reject);
}

Teditclassform::~Teditclassform() = default;

void Teditclassform::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first showing fills the fields and centres the dialog, so showing it again keeps
    // what the user typed.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
        if (QWidget* opener = parentWidget()) {
            // Centred on the window that opened it.
            const QRect m = opener->window()->frameGeometry();
            move(m.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

void Teditclassform::FormShow() {
    // Cleared first, so a second call does not list the categories twice.
    ComboBox1->clear();
    ComboBox1->addItems(input_.categories);
    // The box is editable, so the article's category shows even when it is missing from the list.
    ComboBox1->setCurrentText(input_.category);
    Edit1->setText(input_.title);
}

void Teditclassform::subbtnClick() {
    const QString title = Edit1->text();
    QString group = ComboBox1->currentText();
    // An empty title or category stops here: nothing is saved and the dialog stays open.
    if (title.isEmpty() || group.isEmpty()) {
        platform::prompt().messageBox(this, QStringLiteral("题目或者分类不能为空！"),
                                      QStringLiteral("提示"), Buttons::Ok, Icon::Error);
        return;
    }
    group = store::storedCategory(group);
    // The field shows the stored form of the category before saving, and keeps it if the save
    // fails.
    ComboBox1->setCurrentText(group);
    if (const base::Result<void> changed = save_(group, title); !changed) {
        // A failed save is reported and the dialog stays open for another try.
        platform::reportError(this, changed.error(), changed.detail());
        return;
    }

    platform::prompt().messageBox(this, QStringLiteral("文章修改完成！"), QStringLiteral("提示"),
                                  Buttons::Ok, Icon::Information);
    // Accepted only after the save succeeded and the message was closed.
    accept();
}
