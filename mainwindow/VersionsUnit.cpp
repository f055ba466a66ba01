// The dialog "历史版本" of the selected article.
#include "mainwindow/VersionsUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "richtext/RichEditCtrl.h"
#include "session/StoreCall.h"
#include "store/Articles.h"

using platform::Buttons;
using platform::Icon;

namespace versionsui {

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

}  // namespace versionsui

namespace {

// A valid save time is shown in local time; otherwise the time the version was replaced is shown,
// with "以前" appended.
QString timeText(const store::VersionInfo& v) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (v.saved.isValid()) return v.saved.toLocalTime().toString(format);
    // Written before the program kept times: only its end is known.
    return QStringLiteral("%1 以前").arg(v.replaced.toLocalTime().toString(format));
}

}  // namespace

TVersionsForm::TVersionsForm(versionsui::Host host, const QString& table, qint64 articleId,
                             const QString& title, QWidget* parent)
    : QDialog(parent), host_(std::move(host)), table_(table), id_(articleId) {
    setObjectName(QStringLiteral("VersionsForm"));
    setWindowTitle(QStringLiteral("历史版本"));
    auto* layout = new QVBoxLayout(this);

    Caption = new QLabel(this);
    Caption->setObjectName(QStringLiteral("Caption"));
    // Plain text, so a title containing markup is shown as written instead of being read as rich
    // text.
    Caption->setTextFormat(Qt::PlainText);
    Caption->setText(QStringLiteral("《%1》的历史版本").arg(title));
    QFont bold = Caption->font();
    bold.setBold(true);
    Caption->setFont(bold);
    layout->addWidget(Caption);
    auto* rule =
        new QLabel(QStringLiteral("每次保存修改时，被替换的内容留作一个版本：一周内的全部保留，"
                                  "一个月内的每天保留一个，更早的每月保留一个。"),
                   this);
    rule->setWordWrap(true);
    layout->addWidget(rule);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    List = new QTreeWidget(left);
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setAlternatingRowColors(true);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setHeaderLabels(
        {QStringLiteral("保存时间"), QStringLiteral("大小"), QStringLiteral("标题")});
    List->header()->setStretchLastSection(true);
    List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    List->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    leftLayout->addWidget(List);
    EmptyNote = new QLabel(QStringLiteral("这篇文章还没有历史版本。修改并保存之后，"
                                          "被替换的内容会出现在这里。"),
                           left);
    EmptyNote->setObjectName(QStringLiteral("EmptyNote"));
    EmptyNote->setWordWrap(true);
    EmptyNote->setAlignment(Qt::AlignCenter);
    leftLayout->addWidget(EmptyNote);
    Viewer = new richtext::RichEditCtrl(split);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setReadOnly(true);
    // The margin hook is optional; without it the viewer keeps its own margins.
    if (host_.setMargin) host_.setMargin(Viewer);
    split->addWidget(left);
    split->addWidget(Viewer);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    auto* hint = new QLabel(QStringLiteral("恢复后，文章的当前内容也会留作一个版本。"), this);
    hint->setEnabled(false);
    buttons->addWidget(hint);
    buttons->addStretch();
    BtnRestore = new QPushButton(QStringLiteral("恢复(&R)"), this);
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    // With auto-default off, pressing Enter while the button has the focus does not click it.
    BtnRestore->setAutoDefault(false);
    buttons->addWidget(BtnRestore);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    // Each change of the current row reloads the viewer and updates the enabled state of the
    // restore button.
    connect(List, &QTreeWidget::currentItemChanged, this, [this] { showSelected(); });
    connect(BtnRestore, &QPushButton::clicked, this, [this] { BtnRestoreClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(860, 520);
    split->setSizes({340, 520});
    // Filled last because fillList and showSelected use every widget created above.
    fillList();
}

TVersionsForm::~TVersionsForm() = default;

void TVersionsForm::fillList() {
    base::Result<QList<store::VersionInfo>> read = session::storeCall(
        [&] { return store::articleVersions(host_.store->connection(), table_, id_); });
    // A failed read is logged and treated as no versions, so the empty note is shown instead of an
    // error.
    if (!read) platform::logCause(QStringLiteral("历史版本读取失败！"), session::causeOf(read));
    versions_ = read ? std::move(read).value() : QList<store::VersionInfo>{};
    // Blocking the list's signals keeps clear() and the refill from calling showSelected for each
    // passing current item; it is called once at the end.
    const QSignalBlocker block(List);
    List->clear();
    for (const store::VersionInfo& v : versions_) {
        auto* item =
            new QTreeWidgetItem(List, {timeText(v), versionsui::sizeText(v.size), v.title});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(2, QStringLiteral("分类：%1").arg(v.group));
    }
    const bool any = !versions_.isEmpty();
    // Exactly one of the list and the empty note is visible.
    List->setVisible(any);
    EmptyNote->setVisible(!any);
    // The first row is made current, so the viewer shows a version as soon as the dialog opens.
    if (any) List->setCurrentItem(List->topLevelItem(0));
    showSelected();
}

void TVersionsForm::showSelected() {
    // The top-level index of the current item is also its index in versions_, because fillList
    // adds items in the same order.
    const int row = List->currentItem() ? List->indexOfTopLevelItem(List->currentItem()) : -1;
    BtnRestore->setEnabled(row >= 0);
    // Cleared before reading, so a failed read or a missing row never leaves the previous version
    // on screen.
    Viewer->clearAll();
    if (row < 0 || row >= versions_.size()) return;
    const base::Result<void> shown = session::storeCall([&] {
        const store::VersionText v =
            store::versionText(host_.store->connection(), versions_[row].id);
        if (v.isFormat) {
            Viewer->loadFromBytes(v.body);
        } else {
            QString text = QString::fromUtf8(v.body);
            // CRLF is replaced before a lone CR; in the opposite order "a\r\nb" would become
            // "a\n\nb" instead of "a\nb".
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // The viewer's default attributes are taken from the host font only when one was
            // given.
            if (host_.viewerFont)
                Viewer->setDefaultAttributes(
                    richtext::RichEditCtrl::attributesFromFont(*host_.viewerFont),
                    richtext::RichEditCtrl::MaskAll);
            Viewer->appendLine(text);
        }
    });
    if (!shown) {
        platform::logCause(QStringLiteral("历史版本读取失败！"), session::causeOf(shown));
        Viewer->clearAll();
        // The placeholder replaces anything partly loaded, and restore is disabled because this
        // version could not be read.
        Viewer->appendLine(QStringLiteral("（这个版本无法读取）"));
        BtnRestore->setEnabled(false);
    }
}

bool TVersionsForm::BtnRestoreClick() {
    const int row = List->currentItem() ? List->indexOfTopLevelItem(List->currentItem()) : -1;
    if (row < 0 || row >= versions_.size()) return false;
    // Nothing is written unless the user answers Ok.
    if (platform::prompt().messageBox(
            this, QStringLiteral("用所选版本替换文章的当前内容吗？\n当前内容会留作一个历史版本。"),
            QStringLiteral("恢复历史版本"), Buttons::OkCancel,
            Icon::Question) != platform::Answer::Ok)
        return false;
    // A copy, so the id and group stay fixed whatever fillList later does to versions_.
    const store::VersionInfo v = versions_[row];
    bool onlyTheList = false;
    const base::Result<void> restored = session::storeCall(
        [&] { store::restoreVersion(*host_.store, table_, id_, v.id); },
        [&](const store::StoreError& e) {
            // The error handler records whether the failure was only the reopening of the list,
            // and returns the user text for the error code.
            onlyTheList = dynamic_cast<const store::ListReopenError*>(&e) != nullptr;
            return store::userText(e.code());
        });
    // In that case the article has already been written, so the method reports success after
    // asking the host to reopen the list and reloading the version list.
    if (!restored && onlyTheList) {
        // The article is restored; only the list has to be read again.
        if (host_.reopenList) host_.reopenList({restored.error(), restored.detail()});
        fillList();
        return true;
    }
    if (!restored) {
        platform::logCause(QStringLiteral("恢复历史版本失败，文章没有改动。"),
                           session::causeOf(restored));
        platform::prompt().errorReport(this, QStringLiteral("恢复历史版本失败，文章没有改动。"));
        return false;
    }
    // On full success the host shows the article again in its category, then the list is reloaded
    // so that the replaced text appears as a new version.
    if (host_.showRestored) host_.showRestored(v.group, id_);
    fillList();
    platform::prompt().messageBox(this, QStringLiteral("文章已恢复为所选版本。"),
                                  QStringLiteral("提示"), Buttons::Ok, Icon::Information);
    return true;
}
