/*
 * A three-tab settings dialog: changing the password (which re-encrypts the library), workbook
 * title-background colours and workbook names. TColorBox is a combo box whose item 0 is a custom
 * colour slot, followed by named and then system colours; it emits colorPicked only when the user
 * activates an item. TOptionForm reloads every control from Session and Library each time it is
 * shown, with signals blocked. Colour changes go at once to both and push the current workbook's
 * colour to the host. Names are stored only when Button2 is pressed, and the password button
 * re-keys the database and then always closes the dialog. Every host_ callback is optional and is
 * checked before each call.
 */
#include "dialogs/OptionUnit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "dialogs/SettingsCommon.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/core/AppSettings.h"
#include "platform/core/ProfileFile.h"
#include "session/Library.h"
#include "session/Session.h"
#include "session/StoreCall.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "store/Users.h"

using platform::ColorCode;

namespace {

// System colour indexes run from 0 up to this value inclusive; indexes without a name are skipped.
constexpr int kLastSystemColor = platform::COLOR_MENUBAR;

QIcon swatch(ColorCode code) {
    // 22 x 14 matches setIconSize; a one-pixel black border surrounds a 20 x 12 fill of the
    // colour.
    QPixmap pm(22, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(0, 0, 22, 14), Qt::black);
    p.fillRect(QRect(1, 1, 20, 12), platform::colorFromCode(code));
    p.end();
    return QIcon(pm);
}

const char* const kCaption = "提示";

void errorBox(QWidget* owner, const QString& text) {
    platform::prompt().messageBox(owner, text, QString::fromUtf8(kCaption), platform::Buttons::Ok,
                                  platform::Icon::Error);
}

QLabel* makeLabel(const QString& text, QWidget* parent, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

// Only WindowText is changed, on a copy of the label's palette.
QLabel* makeRedNote(const QString& text, QWidget* parent, const QRect& geometry) {
    QLabel* l = makeLabel(text, parent, geometry);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(pal);
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------
// TColorBox

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(QSize(22, 14));
    setMaxVisibleItems(16);
    // Item 0 is the custom slot; setCustomColor keeps its swatch and its data equal to custom_.
    addItem(swatch(custom_), QStringLiteral("自定义..."), custom_);
    for (const platform::NamedColor& c : platform::kNamedColors)
        addItem(swatch(c.code), QString::fromUtf8(c.name), c.code);
    for (int n = 0; n <= kLastSystemColor; ++n) {
        const QString name = QString::fromUtf8(platform::systemColorName(n));
        if (name.isEmpty()) continue;
        const ColorCode code = platform::sysColorCode(n);
        addItem(swatch(code), name, code);
    }
    // activated fires only on user choice, never on setCurrentIndex, so setSelectedColor never
    // reaches onActivated.
    connect(this, &QComboBox::activated, this, &TColorBox::onActivated);
}

ColorCode TColorBox::selectedColor() const {
    // Index 0, or -1 for an empty box, gives custom_; other items give their stored code.
    return currentIndex() <= 0 ? custom_ : static_cast<ColorCode>(currentData().toInt());
}

int TColorBox::indexOfColor(ColorCode code) const {
    // The search starts at 1 to skip the custom slot, and the first match wins if a code appears
    // twice. A return of 0 means not found.
    for (int i = 1; i < count(); ++i)
        if (static_cast<ColorCode>(itemData(i).toInt()) == code) return i;
    return 0;
}

void TColorBox::setCustomColor(ColorCode code) {
    custom_ = code;
    // The icon and the data change together, so item 0's data always matches custom_.
    setItemIcon(0, swatch(code));
    setItemData(0, code);
}

void TColorBox::setSelectedColor(ColorCode code) {
    const QSignalBlocker block(this);
    const int i = indexOfColor(code);
    // A colour found in no listed item becomes the custom slot's colour and is shown there.
    if (i == 0) setCustomColor(code);
    setCurrentIndex(i);
    // Remembered so that a cancelled colour chooser can go back to this item.
    lastIndex_ = i;
}

void TColorBox::onActivated(int index) {
    if (index == 0) {
        QColor chosen;
        // The chooser opens on the current custom colour.
        if (!platform::prompt().chooseColor(window(), platform::colorFromCode(custom_), &chosen)) {
            // Cancelled: the list keeps the colour it showed.
            const QSignalBlocker block(this);
            setCurrentIndex(lastIndex_);
            return;
        }
        setCustomColor(platform::codeFromRgb(chosen));
    }
    // Emitted even when the item already shown is chosen again.
    lastIndex_ = index;
    emit colorPicked(selectedColor());
}

// ---------------------------------------------------------------------------
// TOptionForm

TOptionForm::TOptionForm(session::Session& session, session::Library& library, OptionsHost host,
                         QWidget* parent)
    : QDialog(parent), session_(session), library_(library), host_(std::move(host)) {
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("    程序设置"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(411, 235);
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(4, 4, 403, 227);
    // The pages are created without a parent; addTab reparents them to the tab widget.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("密码设置"));
    PageControl1->addTab(TabSheet2, QStringLiteral("工作簿标题背景设置"));
    PageControl1->addTab(TabSheet3, QStringLiteral("工作簿名称设置"));
    buildPasswordTab();
    buildColorTab();
    buildNamesTab();
    // The names tab is the one shown first.
    PageControl1->setCurrentWidget(TabSheet3);
}

void TOptionForm::buildPasswordTab() {
    auto* group = new QGroupBox(QStringLiteral("修改密码"), TabSheet1);
    group->setGeometry(8, 4, 212, 190);
    const char* const labels[] = {"旧密码：", "新密码：", "确认密码"};
    // Pointers to the members let the loop store each new field into EdtOldPass, EdtNewPass and
    // EdtRNewPass in turn.
    QLineEdit** fields[] = {&EdtOldPass, &EdtNewPass, &EdtRNewPass};
    const char* const names[] = {"EdtOldPass", "EdtNewPass", "EdtRNewPass"};
    for (int i = 0; i < 3; ++i) {
        // Fields sit at y 24, 55 and 86, above the button at 116.
        const int y = 24 + i * 31;
        makeLabel(QString::fromUtf8(labels[i]), group, QRect(12, y + 2, 64, 20));
        auto* e = new QLineEdit(group);
        e->setObjectName(QString::fromLatin1(names[i]));
        settings::makePasswordField(e);
        e->setGeometry(78, y, 120, 23);
        *fields[i] = e;
    }
    Button1 = new QPushButton(QStringLiteral("确认更改"), group);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(66, 116, 90, 27);
    // With autoDefault off, Enter in a password field does not start a password change.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TOptionForm::Button1Click);
    // The library is encrypted under the password: said where it is set.
    QLabel* forgotten =
        makeRedNote(QStringLiteral("注意：忘记密码，文库就再也打不开，谁也取不回其中的文章。"),
                    group, QRect(12, 148, 190, 36));
    forgotten->setObjectName(QStringLiteral("LblForgotten"));
    forgotten->setWordWrap(true);

    auto* note = new QGroupBox(QStringLiteral("密码更改说明"), TabSheet1);
    note->setGeometry(226, 4, 164, 190);
    Memo1 = new QPlainTextEdit(note);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // No wrapping: the text is already broken into short lines, and a four-space indent starts
    // each paragraph.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setGeometry(6, 18, 154, 168);
    Memo1->document()->setDocumentMargin(2);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(pal);
    Memo1->setPlainText(QStringList{
        QStringLiteral("    当密码为空时，程序"), QStringLiteral("不显示登陆界面。"),
        QStringLiteral("    在你第一次修改密码"), QStringLiteral("时，旧密码为空。"),
        QStringLiteral("    密码不要超过20个字"), QStringLiteral("符。"),
        QStringLiteral("    当你不需要登陆界面"), QStringLiteral("时，请把新密码设置为"),
        QStringLiteral("空。"), QStringLiteral("    文库用密码加密。忘"),
        QStringLiteral("记密码，文库就再也打"), QStringLiteral("不开，任何人都无法取"),
        QStringLiteral("回其中的文章。"), QStringLiteral("    没有密码时，文库只"),
        QStringLiteral("用公开的固定密钥加"), QStringLiteral("密，挡不住他人查看。")}
                            .join(u'\n'));
}

void TOptionForm::buildColorTab() {
    const char* const labels[] = {"主工作簿背景：", "工作簿1 背景：", "工作簿2 背景：",
                                  "工作簿3 背景："};
    for (int k = 0; k < 4; ++k) {
        // Rows at y 14, 48, 82 and 116 keep clear of the note at 160.
        const int y = 14 + k * 34;
        makeLabel(QString::fromUtf8(labels[k]), TabSheet2, QRect(30, y + 3, 110, 20));
        auto* box = new TColorBox(TabSheet2);
        box->setObjectName(QStringLiteral("ColorBox%1").arg(k + 1));
        box->setGeometry(144, y, 190, 26);
        // k is captured by value; ColorBoxChange takes the 1-based workbook number.
        connect(box, &TColorBox::colorPicked, this, [this, k] { ColorBoxChange(k + 1); });
        colorBoxes[k] = box;
    }
    makeRedNote(QStringLiteral("注意：只有在文章题目栏『普通显示』时，背景颜色设置才生效"),
                TabSheet2, QRect(12, 160, 380, 20));
}

void TOptionForm::buildNamesTab() {
    const char* const labels[] = {"主工作簿名称：", "工作簿1 名称：", "工作簿2 名称：",
                                  "工作簿3 名称："};
    for (int k = 0; k < 4; ++k) {
        const int y = 14 + k * 32;
        makeLabel(QString::fromUtf8(labels[k]), TabSheet3, QRect(30, y + 2, 110, 20));
        auto* e = new QLineEdit(TabSheet3);
        e->setObjectName(QStringLiteral("Edit%1").arg(k + 1));
        e->setGeometry(144, y, 130, 23);
        // The validator caps each name at kNameBytes.
        e->setValidator(new settings::GbkLimitValidator(kNameBytes, e));
        nameEdits[k] = e;
    }
    Button2 = new QPushButton(QStringLiteral("提交设置"), TabSheet3);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(292, 108, 84, 27);
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &TOptionForm::Button2Click);
    makeRedNote(QStringLiteral("注意：请将名称设置在4个汉字内"), TabSheet3,
                QRect(30, 160, 340, 20));
}

void TOptionForm::showEvent(QShowEvent* e) {
    // Runs before the base handler, so the controls are filled before the dialog appears;
    // unsubmitted name edits from an earlier showing are discarded.
    FormShow();
    QDialog::showEvent(e);
    settings::centreOn(this, parentWidget());
}

void TOptionForm::FormShow() {
    // Filling the controls runs none of their change handlers.
    for (int k = 0; k < 4; ++k) colorBoxes[k]->setSelectedColor(session_.workbookColors[k]);
    for (int k = 0; k < 4; ++k) {
        const QSignalBlocker block(nameEdits[k]);
        nameEdits[k]->setText(library_.workbookName(k));
    }
}

void TOptionForm::ColorBoxChange(int n) {
    // Out-of-range numbers are ignored.
    if (n < 1 || n > 4) return;
    session_.workbookColors[n - 1] = colorBoxes[n - 1]->selectedColor();
    // The new colour goes to both the session and the library.
    library_.setWorkbookColor(n - 1, session_.workbookColors[n - 1]);
    // The title list shows the colour of the selected workbook only.
    QString table;
    ColorCode color = 0;
    // The session reports the table and colour of the library's selected workbook. When it fails,
    // the title list keeps its colour.
    if (session_.workbook(library_.workbook(), &table, &color)) {
        ownColor_ = color;
        if (host_.setTitleListColor) host_.setTitleListColor(color);
    }
}

void TOptionForm::Button2Click() {
    platform::AppSettings submitted;
    for (int k = 0; k < 4; ++k) submitted.workbookNames[k] = nameEdits[k]->text();
    // Without a settingsPath callback the profile is opened with an empty path.
    platform::ProfileFile ini(host_.settingsPath ? host_.settingsPath() : QString());
    const bool written = submitted.saveWorkbookNames(ini);
    // The library takes the new names even when the file write fails; the failure only brings a
    // warning.
    for (int k = 0; k < 4; ++k) library_.setWorkbookName(k, nameEdits[k]->text());
    if (!written)
        platform::prompt().messageBox(this, QStringLiteral("工作簿名称未能写入设置文件！"),
                                      QString::fromUtf8(kCaption), platform::Buttons::Ok,
                                      platform::Icon::Warning);
}

void TOptionForm::Button1Click() {
    const QString oldPass = EdtOldPass->text();
    const QString newPass = EdtNewPass->text();
    const QString confirm = EdtRNewPass->text();
    // Whatever happens below, the dialog closes after the press.
    struct CloseAfter {
        QDialog* d;
        ~CloseAfter() { d->accept(); }
    } closeAfter{this};

    // With all three fields empty nothing changes; the dialog just closes.
    if (oldPass.isEmpty() && newPass.isEmpty() && confirm.isEmpty()) return;
    const QString newTrimmed = store::trimPassword(newPass);
    const QString oldTrimmed = store::trimPassword(oldPass);
    // A password is set but the old-password field is blank after trimming.
    if (!session_.currentPassword.isEmpty() && oldTrimmed.isEmpty()) {
        errorBox(this, QStringLiteral("请输入原设置的密码！"));
        return;
    }
    if (oldTrimmed != session_.currentPassword) {
        errorBox(this, QStringLiteral("密码不正确！"));
        return;
    }
    if (newTrimmed != store::trimPassword(confirm)) {
        errorBox(this, QStringLiteral("确认密码不一致！"));
        return;
    }
    // toUcs4 counts code points, so a character outside the Basic Multilingual Plane counts as
    // one, not as two UTF-16 units.
    if (newTrimmed.toUcs4().size() > store::kMaxPasswordLength) {
        errorBox(this, QStringLiteral("密码不能超过%1个字符！").arg(store::kMaxPasswordLength));
        return;
    }
    // storeCall turns a failure inside the call into a failed Result instead of letting it leave
    // this method.
    const base::Result<void> rekeyed = session::storeCall([&] {
        // The library is encrypted again, under a key derived from the new
        // password (the fixed key when it is cleared); the users table keeps
        // no password.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on every exit from the lambda.
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restoreCursor;
        store::rekeyDatabase(session_.store(), session_.store().connection().databasePath(),
                             store::keyForPassword(newTrimmed));
    });
    // On failure currentPassword is left unchanged, and the list is still shown again.
    if (!rekeyed) {
        if (host_.showListAgain) host_.showListAgain();
        platform::logCause(QStringLiteral("密码保存失败，密码没有改变。"),
                           session::causeOf(rekeyed));
        platform::prompt().errorReport(this, QStringLiteral("密码保存失败，密码没有改变。"));
        return;
    }
    // Updated only after the re-key has succeeded.
    session_.currentPassword = newTrimmed;
    // The record sets were closed with the library: show its rows again.
    if (host_.showListAgain) host_.showListAgain();
    platform::prompt().messageBox(
        this,
        newTrimmed.isEmpty() ? QStringLiteral("密码已经被取消，下次将直接登陆。")
                             : QStringLiteral("密码修改成功！下次登陆将提示输入密码。"),
        QString::fromUtf8(kCaption), platform::Buttons::Ok, platform::Icon::Information);
    // The fields are cleared; closeAfter then closes the dialog.
    EdtOldPass->clear();
    EdtNewPass->clear();
    EdtRNewPass->clear();
}
