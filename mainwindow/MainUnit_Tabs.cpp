// Workbook tabs, the category filter and the status bar counts.
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>

#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/StoreCall.h"
#include "store/Fields.h"

namespace {
// Shown by OpenDb and connectionFailed, and logged by OpenDb, whenever a store call fails. It is
// kept as UTF-8 bytes and converted with fromUtf8 at each use.
const char* const kConnectFailed = "数据库连接失败，请重新下载安装该软件！";
}  // namespace

// A false return makes cxTabControl1Change stop before touching the list. jumpTo passes a null
// table pointer because it only wants the colour.
bool TMainForm::GetWorkbook(int position, QString* table, platform::ColorCode* color) const {
    return session_.workbook(position, table, color);
}

void TMainForm::setTitleListColor(platform::ColorCode code) {
    ListBox1->setListColor(platform::colorFromCode(code));
}

QStringList TMainForm::tabCaptions() const {
    QStringList r;
    for (int k = 0; k < cxTabControl1->count(); ++k) r << cxTabControl1->tabText(k);
    return r;
}

QStringList TMainForm::workbookNames() const {
    const auto names = library_.workbookNames();
    return QStringList(names.begin(), names.end());
}

int TMainForm::selectedTab() const {
    return cxTabControl1->currentIndex();
}

// storeCall hands the store's failure back as a Result. On failure the cause is logged, the user
// is told, and requestQuit is called. A false return therefore means the program is closing, and
// the caller should do nothing more.
bool TMainForm::OpenDb(const QString& sql, bool useParam, const QString& group) {
    const base::Result<void> opened =
        session::storeCall([&] { session_.store().OpenDb(sql, useParam, group); });
    if (opened) return true;
    platform::logCause(QString::fromUtf8(kConnectFailed), session::causeOf(opened));
    platform::prompt().messageBox(this, QString::fromUtf8(kConnectFailed), QStringLiteral("提示"),
                                  platform::Buttons::Ok, platform::Icon::Error);
    requestQuit();
    return false;
}

// This shows the same message and quits as OpenDb, but logs nothing. It is used after a library
// call has already come back failed.
void TMainForm::connectionFailed() {
    platform::prompt().messageBox(this, QString::fromUtf8(kConnectFailed), QStringLiteral("提示"),
                                  platform::Buttons::Ok, platform::Icon::Error);
    requestQuit();
}

// The list colour is set before the workbook is opened. Categories are filled before the counts,
// because UpdateStatusCounts reads CBXgroup->count() from the freshly filled combo.
void TMainForm::cxTabControl1Change() {
    const int position = selectedTab();
    QString table;
    platform::ColorCode color = 0;
    if (!GetWorkbook(position, &table, &color)) return;
    setTitleListColor(color);
    if (!library_.openWorkbook(position)) {
        connectionFailed();
        return;
    }
    showCategories();
    showTitles();
    UpdateStatusCounts();
}

void TMainForm::showCategories() {
    // Without the blocker, clear, addItems and setCurrentIndex would each fire CBXgroupChange and
    // call library_.show. The caller draws the titles once instead.
    const QSignalBlocker block(CBXgroup);
    CBXgroup->clear();
    CBXgroup->addItems(library_.categories());
    CBXgroup->setCurrentIndex(0);
}

void TMainForm::CBXgroupChange() {
    // Entry 0 is "全部"; every other entry is a category, the empty one too.
    const QString category =
        CBXgroup->currentIndex() <= 0 ? session::Library::allCategories() : CBXgroup->currentText();
    if (!library_.show(category, session_.sortMode)) {
        connectionFailed();
        return;
    }
    showTitles();
}

// withCategories reopens the whole workbook, and otherwise only its rows are refreshed.
// UpdateStatusCounts goes through storeCall, so a failing countRows also ends in the failure
// branch. The caller's error text is reported, not the cause of the reopen failure.
bool TMainForm::reopenListAfterChange(const store::ErrorText& error, bool withCategories) {
    base::Result<void> reopened =
        withCategories ? library_.openWorkbook(library_.workbook()) : library_.refresh();
    if (reopened) {
        (void)library_.select(-1);  // the list shows none selected
        if (withCategories) showCategories();
        showTitles();
        reopened = session::storeCall([this] { UpdateStatusCounts(); });
    }
    if (reopened) return true;
    // The library lists nothing now: no title may stand for an article.
    ListBox1->setTitles({});
    platform::reportError(this, error.text, error.detail);
    return false;
}

void TMainForm::UpdateStatusCounts() {
    const int n = session_.store().countRows(currentTable());
    statusPanels[4]->setText(QString::number(n) + QStringLiteral(" 条记录"));
    // Entry 0 is the "all" entry, so it is left out of the count. For example, the entries "全部", A
    // and B give 3 - 1 = 2 categories.
    statusPanels[3]->setText(QString::number(CBXgroup->count() - 1) + QStringLiteral(" 个分类"));
    statusPanels[2]->setText(QStringLiteral("【") + cxTabControl1->tabText(selectedTab()) +
                             QStringLiteral("】"));
}
