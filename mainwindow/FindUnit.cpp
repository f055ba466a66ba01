// The search dialog.
#include "mainwindow/FindUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "session/Library.h"
#include "store/Search.h"
#include "widgets/ViewerFindDialog.h"

// Defined outside the anonymous namespace, so the header's extern declaration links to this
// definition.
const char* const kNoHitLine = "数据库中没有查找到该主题！";

namespace {

// ComboBox3's drop-down: reports when it closes.
class CloseUpCombo : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> onCloseUp;
    // The callback runs after the base class has hidden the list, so the focus move it makes comes
    // once the popup is gone; an empty callback is skipped, which the destructor relies on.
    void hidePopup() override {
        QComboBox::hidePopup();
        if (onCloseUp) onCloseUp();
    }
};

// Prefix of one hit line by the title list's number display mode: mode 0 gives "3. " for the third
// hit, mode 1 a fixed marker, any other mode nothing.
QString numberPrefix(int mode, int n) {
    switch (mode) {
        case 0:
            return QString::number(n) + QStringLiteral(". ");
        case 1:
            return QStringLiteral(" ◎ ");
        default:
            return {};
    }
}

}  // namespace

TFindForm::TFindForm(SearchTarget target, QWidget* parent)
    : QDialog(parent), target_(std::move(target)) {
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("搜索主题"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("关键字："), this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setToolTip(QStringLiteral("支持模糊查询"));
    Edit2->setMinimumWidth(200);
    // The filter lets eventFilter turn Return or Enter in the keyword field into a search.
    Edit2->installEventFilter(this);
    auto* combo = new CloseUpCombo(this);
    combo->onCloseUp = [this] { ComboBox3CloseUp(); };
    ComboBox3 = combo;
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->setEditable(false);
    ComboBox3->addItem(QStringLiteral("文章题目"));
    ComboBox3->addItem(QStringLiteral("文章内容"));
    ComboBox3->setCurrentIndex(0);
    ComboBox3->setToolTip(QStringLiteral("内容搜索不支持格式文本"));
    Button2 = new QPushButton(QStringLiteral("搜"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // With auto-default off the button does not become the dialog's default, so Enter reaches the
    // search only through eventFilter.
    Button2->setAutoDefault(false);
    Label2 = new QLabel(QStringLiteral("说明：内容搜索，不支持格式存取的文章"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Edit2, 1);
    row->addWidget(ComboBox3);
    row->addWidget(Button2);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->addWidget(Label2);

    connect(Button2, &QPushButton::clicked, this, &TFindForm::Button2Click);
}

TFindForm::~TFindForm() {
    // Hiding the dialog on its way out closes the drop-down too; by then this
    // is no longer a TFindForm to report to.
    static_cast<CloseUpCombo*>(ComboBox3)->onCloseUp = nullptr;
}

void TFindForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first showing centres the dialog over the opener's window frame; later showings
    // keep the position the dialog already has.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (QWidget* opener = parentWidget()) {
            const QRect m = opener->window()->frameGeometry();
            move(m.center() - QPoint(width() / 2, height() / 2));
        }
    }
    FormShow();
}

void TFindForm::FormShow() {
    Edit2->setFocus();
}

void TFindForm::ComboBox3CloseUp() {
    Edit2->setFocus();
}

bool TFindForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Edit2 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button2Click();
            // The key is consumed, so it goes no further than this search.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFindForm::Button2Click() {
    const QString keyword = Edit2->text();
    if (keyword.isEmpty()) {
        platform::prompt().messageBox(this, QStringLiteral("搜索内容不能为空！"),
                                      QStringLiteral("提示:"), platform::Buttons::Ok,
                                      platform::Icon::Error);
        return;
    }
    session::Library& library = *target_.library;
    const base::Result<void> found =
        library.search(static_cast<store::SearchMode>(ComboBox3->currentIndex()), keyword);
    // On failure showHits is not called, so the title list keeps what it showed.
    if (!found) {
        platform::reportError(this, found.error(), found.detail());
        return;
    }
    QStringList lines;
    // After a search the library holds the hits; their rows and titles give the lines, numbered
    // from 1. With no hits an empty list goes to showHits.
    const int count = int(library.rows().size());
    for (int i = 0; i < count; ++i)
        lines << numberPrefix(target_.numberDisplayMode, i + 1) + library.title(i);
    if (target_.showHits) target_.showHits(lines);
}
