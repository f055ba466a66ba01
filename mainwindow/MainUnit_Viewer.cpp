// The article viewer: showing the selected article, zoom, background, links,
// copy through the copy buffer, and the find dialog.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTextCursor>

#include "mainwindow/ColorCombo.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "richtext/RichEditCtrl.h"
#include "session/StoreCall.h"
#include "store/Articles.h"
#include "widgets/ViewerFindDialog.h"

namespace {

// Paints a rich-text control's 20-pixel text inset in the pane's own
// background colour (the inset itself follows the control's size).
class MarginKeeper : public QObject {
  public:
    // Parenting to ctrl makes the keeper go away with the control. The first sync covers a palette
    // that was set before the filter existed.
    explicit MarginKeeper(richtext::RichEditCtrl* ctrl) : QObject(ctrl), ctrl_(ctrl) {
        ctrl->installEventFilter(this);
        syncInset();
    }

    // Returning false lets the palette change still reach the control. Only palette changes on its
    // own control cause a resync.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == ctrl_ && e->type() == QEvent::PaletteChange) syncInset();
        return false;
    }

  private:
    // Window is painted under the inset once autoFillBackground is on, so copying Base into it
    // makes the inset match the text area. setPalette raises another PaletteChange, and the early
    // return on equal colours ends that second pass.
    void syncInset() {
        QPalette pal = ctrl_->palette();
        if (pal.color(QPalette::Window) == pal.color(QPalette::Base)) return;
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        ctrl_->setAutoFillBackground(true);
        ctrl_->setPalette(pal);
    }

    richtext::RichEditCtrl* ctrl_;
};

}  // namespace

// The property flag means a control gets one keeper however often SetMargin is called, while
// ctrl->SetMargin runs every time. A null control is ignored.
void TMainForm::SetMargin(richtext::RichEditCtrl* ctrl) {
    if (!ctrl) return;
    if (!ctrl->property("yunjanMarginKept").toBool()) {
        ctrl->setProperty("yunjanMarginKept", true);
        new MarginKeeper(ctrl);
    }
    ctrl->SetMargin();
}

QByteArray TMainForm::viewerContent() const {
    return RichEdit1->saveToBytes(false);
}

// ShowArticle throws when nothing is selected or the article cannot be read. Here that comes back
// as a failed result, which is logged and then shown in a message box.
void TMainForm::ListBox1Click() {
    const base::Result<void> shown = session::storeCall([this] { ShowArticle(); });
    if (shown) return;
    platform::logCause(QStringLiteral("文章未找到！"), session::causeOf(shown));
    platform::prompt().messageBox(this, QStringLiteral("文章未找到！"), QStringLiteral("提示:"),
                                  platform::Buttons::Ok, platform::Icon::Error);
}

// Returns null when no row is selected or the row lies past the library's rows. Otherwise the
// library's selection is moved to the list's row before the selected row is returned.
const session::TitleRow* TMainForm::selectedTitle() {
    const int i = selectedIndex();
    const auto& rows = library_.rows();
    if (i < 0 || size_t(i) >= rows.size()) return nullptr;
    // The selected article is the selected title's, whichever way it was chosen.
    if (library_.selectedId() != rows[size_t(i)].id) (void)library_.select(rows[size_t(i)].id);
    return library_.selectedRow();
}

void TMainForm::ShowArticle() {
    const session::TitleRow* title = selectedTitle();
    if (!title) throw std::runtime_error("no article selected");
    const std::optional<store::ArticleText> article =
        store::readArticle(db().connection(), library_.articleRef(title->id));
    if (!article) throw std::runtime_error("the article is no longer there");
    // session_.shown keeps the format flag, title and category of the article now in the viewer.
    session_.shown.isFormat = article->isFormat;
    session_.shown.title = article->title;
    session_.shown.group = article->category;
    if (session_.shown.isFormat) {
        RichEdit1->clearAll();
        RichEdit1->loadFromBytes(article->body);
    } else {
        // "\r\n" is replaced before lone "\r", so "a\r\nb\rc" becomes "a\nb\nc". In the other
        // order, every "\r\n" would turn into "\n\n".
        QString text = QString::fromUtf8(article->body);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        RichEdit1->clearAll();
        // A plain body is always shown in the viewer's own font.
        RichEdit1->setDefaultAttributes(richtext::RichEditCtrl::attributesFromFont(*viewerFont),
                                        richtext::RichEditCtrl::MaskAll);
        RichEdit1->appendLine(text);
    }
    // The zoom chosen in CBXscale is applied again to the newly loaded content.
    CBXscaleChange();
}

// The number before '%' is the zoom in percent: "150%" gives setZoom(150, 100). Text with no '%',
// a leading '%', or a number that is not positive leaves the zoom unchanged.
void TMainForm::CBXscaleChange() {
    const QString text = CBXscale->currentText();
    const int pct = text.indexOf(QLatin1Char('%'));
    bool ok = false;
    const int n = pct > 0 ? text.left(pct).trimmed().toInt(&ok) : 0;
    if (!ok || n <= 0) return;
    RichEdit1->setZoom(n, 100);
}

void TMainForm::mmZoomIClick() {
    // Moves one entry down the list, and does nothing at the last entry. mmZoomRClick does the
    // same upward and stops at entry 0.
    if (CBXscale->currentIndex() < CBXscale->count() - 1) {
        CBXscale->setCurrentIndex(CBXscale->currentIndex() + 1);
        CBXscaleChange();
    }
}

void TMainForm::mmZoomRClick() {
    if (CBXscale->currentIndex() > 0) {
        CBXscale->setCurrentIndex(CBXscale->currentIndex() - 1);
        CBXscaleChange();
    }
}

platform::ColorCode TMainForm::viewerBackgroundCode() const {
    return static_cast<ColorComboBox*>(cxColorComboBox1)->colorCode();
}

void TMainForm::setViewerBackgroundCode(platform::ColorCode code) {
    static_cast<ColorComboBox*>(cxColorComboBox1)->setColorCode(code);
    // The chooser announces only changes; apply in any case.
    cxColorComboBox1PropertiesChange();
}

void TMainForm::cxColorComboBox1PropertiesChange() {
    RichEdit1->setPaneBackground(platform::colorFromCode(viewerBackgroundCode()));
}

// Only a left click opens a link.
void TMainForm::RichEdit1URLClick(const QString& url, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    platform::openLink(this, url);
}

// The clipboard is cleared first, so a failed copy cannot leave old content to paste. The
// selection is then copied, pasted into copyBuffer, selected there as a whole and copied again.
// The clipboard ends up holding copyBuffer's version of the text.
void TMainForm::N1Click() {
    QClipboard* cb = QApplication::clipboard();
    cb->clear();
    RichEdit1->copy();
    copyBuffer->clearAll();
    copyBuffer->paste();
    copyBuffer->selectAllText();
    copyBuffer->copy();
}

void TMainForm::BtnFindTextClick() {
    RichEdit1->setFocus();
    // The dialog is created once and then reused. Its signals are connected only at creation, so
    // each find runs FindDialog1Find once.
    if (!findDialog_) {
        findDialog_ = new ViewerFindDialog(this);
        connect(findDialog_, &ViewerFindDialog::findNext, this, &TMainForm::FindDialog1Find);
        connect(findDialog_, &ViewerFindDialog::dialogClosed, this, [this] {
            activateWindow();
            setFocus();
        });
    }
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

void TMainForm::FindDialog1Find() {
    if (!findDialog_) return;
    const QString text = findDialog_->findText();
    if (text.isEmpty()) return;
    richtext::FindOptions opt;
    opt.matchCase = findDialog_->matchCase();
    opt.wholeWord = findDialog_->wholeWord();
    const int selStart = RichEdit1->selStart();
    int found = -1;
    // Searching down starts at the end of the selection and runs to the end of the text. Searching
    // up repeats the search inside [last+1, selStart) until nothing more is found. For example,
    // with matches at 2 and 7 and the selection at 10, it finds 2, then 7, then nothing from 8, so
    // the result is 7.
    if (findDialog_->down()) {
        const int start = selStart + RichEdit1->selLength();
        found = RichEdit1->findText(text, start, -1, opt);
    } else {
        // The last match that begins before the selection.
        int last = -1;
        for (;;) {
            const int from = last + 1;
            if (from >= selStart) break;
            const int m = RichEdit1->findText(text, from, selStart - from, opt);
            if (m < 0) break;
            last = m;
        }
        found = last;
    }
    if (found >= 0) {
        RichEdit1->setFocus();
        RichEdit1->setSel(found, static_cast<int>(text.size()));
        return;
    }
    // When nothing is found, the caret moves to the end of the text and is scrolled into view
    // before the message appears.
    QTextCursor c = RichEdit1->textCursor();
    c.movePosition(QTextCursor::End);
    RichEdit1->setTextCursor(c);
    RichEdit1->scrollCaret();
    platform::prompt().messageBox(
        findDialog_, QStringLiteral("文字 \"") + text + QStringLiteral("\" 没有发现！"),
        QStringLiteral("提示"), platform::Buttons::Ok, platform::Icon::Information);
}

// Null until the find dialog is first opened.
ViewerFindDialog* TMainForm::findDialog() const {
    return findDialog_;
}
