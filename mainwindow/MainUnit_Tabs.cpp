// Workbook tabs, the category filter and the status bar counts.
#include <QComboBox>
#include <QLabel>
#include <QSet>
#include <QSignalBlocker>
#include <QTabBar>

#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/StoreCall.h"
#include "store/Fields.h"

namespace {
const char* const kConnectFailed = "数据库连接失败，请重新下载安装该软件！";

// The engine's text comparison ignores the case of Latin letters only.
QString latinFolded(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return r;
}
}  // namespace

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

void TMainForm::connectionFailed() {
    platform::prompt().messageBox(this, QString::fromUtf8(kConnectFailed), QStringLiteral("提示"),
                                  platform::Buttons::Ok, platform::Icon::Error);
    requestQuit();
}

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
    const QSignalBlocker block(CBXgroup);
    CBXgroup->clear();
    CBXgroup->addItems(library_.categories());
    CBXgroup->setCurrentIndex(0);
}

void TMainForm::RefreshComboBox() {
    CBXgroup->clear();
    QStringList entries{QStringLiteral("全部")};
    store::RecordSet& q = session_.store().ADOQuery1();
    q.first();
    if (q.recordCount() < 1) {
        CBXgroup->addItems(entries);
        return;
    }
    // Categories in order of first appearance; Latin letters compare without
    // case. Most rows repeat a category met before: those are recognised as
    // they are, without folding them.
    QSet<QString> seen{latinFolded(entries.front())};
    QSet<QString> met;
    q.forEachRow({store::kFieldGroup}, [&](const QVariant* v) {
        const QString g = v->isNull() ? QString()
                          : v->typeId() == QMetaType::QByteArray
                              ? QString::fromUtf8(v->toByteArray())
                              : v->toString();
        if (met.contains(g)) return;
        met.insert(g);
        const QString key = latinFolded(g);
        if (seen.contains(key)) return;
        seen.insert(key);
        entries << g;
    });
    CBXgroup->addItems(entries);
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

bool TMainForm::reopenListAfterChange(const store::ErrorText& error, bool withCategories) {
    const base::Result<void> reopened = session::storeCall([&] {
        if (withCategories) {
            session_.store().OpenDb(store::workbookOpenSql(currentTable()));
            RefreshComboBox();
            CBXgroup->setCurrentIndex(0);
        } else if (CBXgroup->currentIndex() <= 0) {
            session_.store().OpenDb(store::CBXAllItem(session_.sortMode, currentTable()));
        } else {
            session_.store().OpenDb(store::CBXNoAllItem(session_.sortMode, currentTable()), true,
                                    CBXgroup->currentText());
        }
        Refreshlistbox1();
        UpdateStatusCounts();
    });
    if (reopened) return true;
    // No title may stand for a row the record set does not have.
    (void)session::storeCall([this] { session_.store().ADOQuery1().close(); });
    ListBox1->setTitles({});
    platform::reportError(this, error.text, error.detail);
    return false;
}

void TMainForm::UpdateStatusCounts() {
    const int n = session_.store().countRows(currentTable());
    statusPanels[4]->setText(QString::number(n) + QStringLiteral(" 条记录"));
    statusPanels[3]->setText(QString::number(CBXgroup->count() - 1) + QStringLiteral(" 个分类"));
    statusPanels[2]->setText(QStringLiteral("【") + cxTabControl1->tabText(selectedTab()) +
                             QStringLiteral("】"));
}
