/*
 * Builds the modal about dialog and the clickable address labels it shows. The about namespace
 * supplies the mail target and the icon and banner images from the settings resources, and each
 * image function loads those resources before reading a ":/settings/" path. TAboutForm places
 * fixed-geometry children on a sunken panel: icon, banner, read-only description, contact line and
 * three TLinkLabel rows built from a table, whose pointers it stores in the form's public fields.
 * Each TLinkLabel switches between underlined blue and plain black as the pointer enters and
 * leaves it, and opens its target through platform::openAddress on a left-button release inside
 * it.
 */
#include "dialogs/AboutUnit.h"

#include <QEnterEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/Version.h"
#include "dialogs/SettingsCommon.h"
#include "platform/Shell.h"

namespace about {

// The mail row shows the bare address but uses this mailto: form as its target, so the shell opens
// a mail client rather than a browser.
QString mailLink() {
    return QStringLiteral("mailto:") + QString::fromUtf8(kMailAddress);
}

QIcon programIcon() {
    // Both image functions make this call first, so either can be called before the other.
    settings::ensureResources();
    QIcon icon;
    // With two sizes QIcon picks the 32-pixel file for small requests such as the form's 32x32
    // pixmap, and scales from the 256-pixel file for larger ones.
    icon.addFile(QStringLiteral(":/settings/yunjan_32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/settings/yunjan.png"), QSize(256, 256));
    return icon;
}

QPixmap bannerPicture() {
    settings::ensureResources();
    return QPixmap(QStringLiteral(":/settings/banner.png"));
}

}  // namespace about

// ---------------------------------------------------------------------------

TLinkLabel::TLinkLabel(const QString& text, const QString& target, QWidget* parent)
    : QLabel(text, parent), target_(target) {
    setCursor(Qt::PointingHandCursor);
    // Starts in the not-hovered look: no underline, black text.
    setHovered(false);
}

void TLinkLabel::setHovered(bool on) {
    hovered_ = on;
    // font() and palette() return copies, so each is changed and set back; only the underline and
    // the WindowText colour change.
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, on ? QColor(0, 0, 255) : QColor(Qt::black));
    setPalette(pal);
}

void TLinkLabel::LinkMouseEnter() {
    setHovered(true);
}
void TLinkLabel::LinkMouseLeave() {
    setHovered(false);
}

void TLinkLabel::LinkClick() {
    // An address that nothing can open is reported; the about box goes on.
    platform::openAddress(window(), target_);
}

void TLinkLabel::enterEvent(QEnterEvent* e) {
    LinkMouseEnter();
    // The base handler still runs after the look changes.
    QLabel::enterEvent(e);
}

void TLinkLabel::leaveEvent(QEvent* e) {
    LinkMouseLeave();
    QLabel::leaveEvent(e);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    // A press that is dragged off the label before release fails the rect() check in local
    // coordinates, so it opens nothing and goes to QLabel.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        LinkClick();
        // Accepted and returned without calling the base handler once the click is handled.
        e->accept();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------

TAboutForm::TAboutForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    // CustomizeWindowHint with only the title and close hints leaves no minimise or maximise
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // 434 x 336 holds the 418 x 282 panel at (8, 8) plus the OK button row at y 300.
    setFixedSize(434, 336);
    setWindowIcon(about::programIcon());

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(8, 8, 418, 282);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(16, 14, 40, 40);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(about::programIcon().pixmap(QSize(32, 32)));

    Banner = new QLabel(panel);
    Banner->setObjectName(QStringLiteral("Banner"));
    Banner->setGeometry(72, 18, 288, 33);
    Banner->setPixmap(about::bannerPicture());

    Memo1 = new QPlainTextEdit(panel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setGeometry(16, 64, 386, 112);
    QPalette pal = Memo1->palette();
    // The description takes the window colour as its background, so the read-only text looks like
    // part of the panel.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(pal);
    Memo1->setPlainText(QStringList{
        QStringLiteral("云笺录 V" YUNJAN_VERSION " 是一个个人文章资料库。"),
        QStringLiteral("文章分四个工作簿、按分类整理，正文可以是带格式的文本或纯文本，"
                       "全部保存在一个数据库文件中。"),
        QStringLiteral("可以浏览、编写、检索、排序和在工作簿之间转移文章。"),
        QStringLiteral("设置启动密码后，数据库用由密码生成的密钥加密，没有密码谁也打不开；"
                       "未设密码时只用公开的固定密钥，挡不住他人查看。"),
    }
                            .join(u'\n'));

    ContactLine = new QLabel(QStringLiteral("意见和建议请写信给作者，或访问主页留言。"), panel);
    ContactLine->setObjectName(QStringLiteral("ContactLine"));
    ContactLine->setGeometry(16, 184, 386, 20);

    // Each row gives caption, shown text, target, the member to receive the label and its object
    // name; only the mail row's target differs from its text.
    const struct {
        const char* caption;
        QString address;
        QString target;
        TLinkLabel** link;
        const char* name;
    } rows[] = {
        {"博客：", QString::fromUtf8(about::kBlog), QString::fromUtf8(about::kBlog), &BlogLink,
         "BlogLink"},
        {"邮箱：", QString::fromUtf8(about::kMailAddress), about::mailLink(), &MailLink,
         "MailLink"},
        {"主页：", QString::fromUtf8(about::kHomePage), QString::fromUtf8(about::kHomePage),
         &HomeLink, "HomeLink"},
    };
    // Rows sit at y 210, 232 and 254, all inside the 282-pixel-high panel.
    int y = 210;
    for (const auto& row : rows) {
        auto* caption = new QLabel(QString::fromUtf8(row.caption), panel);
        caption->setGeometry(16, y, 48, 20);
        auto* link = new TLinkLabel(row.address, row.target, panel);
        link->setObjectName(QString::fromLatin1(row.name));
        // The width comes from sizeHint, so hovering and clicking work only over the text, not the
        // whole row.
        link->setGeometry(64, y, link->sizeHint().width(), 20);
        *row.link = link;
        y += 22;
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(180, 300, 75, 27);
    // As the default button it takes Enter, which accepts the dialog like a click.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    settings::centreOn(this, nullptr);  // centred on the screen
}
