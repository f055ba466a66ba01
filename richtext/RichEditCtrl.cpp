// The rich-text control: content, selection, undo kinds, protected text,
// find and the clipboard. Formatting is in RichEditCtrlFormat.cpp, the view
// (zoom, links, margins, printing) in RichEditCtrlView.cpp.
//
// Positions are QTextDocument positions: UTF-16 units, as in the rich-edit
// control (a Chinese character is one, a paragraph break is one, a picture
// is one, a character beyond the BMP such as an emoji is two).

#include "richtext/RichEditCtrl.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>

#include "platform/core/TextCodec.h"
#include "richtext/Log.h"
#include "richtext/Metafile.h"
#include "richtext/RichEditCtrlImpl.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"

namespace richtext {

// The undoCommandAdded handler keeps d->kinds parallel to the undo stack: entry n-1 is the kind of
// the newest undoable step. An edit pushed after undos first drops the stale redo entries.
// Example: 5 kinds, two undos (n=3), then typing gives n=4, so kinds is cut to 3 and Typing is
// appended as the 4th.
RichEditCtrl::RichEditCtrl(QWidget* parent) : QTextEdit(parent), d(std::make_unique<Impl>()) {
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    convertMetafilesIn(document());  // metafile pictures drawn in the background
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        const int n = document()->availableUndoSteps();
        if (n <= 0) return;
        // Pads with Unknown when steps were pushed without an entry, so the newest kind still
        // lands at index n-1.
        if (int(d->kinds.size()) > n - 1) d->kinds.resize(std::size_t(n - 1));
        while (int(d->kinds.size()) < n - 1) d->kinds.push_back(UndoKind::Unknown);
        // pendingKind is whatever the PendingUndoKind in scope set while the edit ran.
        d->kinds.push_back(d->pendingKind);
    });
    connect(this, &QTextEdit::textChanged, this, [this] {
        emit contentChanged();
        // Restarting a zero-interval single-shot timer folds every change made in one turn of the
        // event loop into a single detection pass.
        if (d->autoUrl) d->urlTimer.start();
    });
    auto selChanged = [this] {
        const QTextCursor c = textCursor();
        // Both connected signals can fire for one caret move; comparing with the last anchor and
        // position emits selectionChangedEx once per real change.
        if (c.anchor() == d->lastAnchor && c.position() == d->lastPos) return;
        d->lastAnchor = c.anchor();
        d->lastPos = c.position();
        emit selectionChangedEx();
    };
    connect(this, &QTextEdit::cursorPositionChanged, this, selChanged);
    connect(this, &QTextEdit::selectionChanged, this, selChanged);
    d->urlTimer.setSingleShot(true);
    d->urlTimer.setInterval(0);
    // Detection reruns by re-applying the current flag.
    connect(&d->urlTimer, &QTimer::timeout, this, [this] { setAutoUrlDetect(d->autoUrl); });
}

RichEditCtrl::~RichEditCtrl() = default;

// --- content ----------------------------------------------------------------

static QString normaliseLineEnds(QString text) {
    // "\r\n" must go first: replacing lone '\r' first would turn "a\r\nb" into "a\n\nb" instead of
    // "a\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

// An article up to this length is laid out whole as it is loaded. Laid out
// a part at a time, it would be shown first with a guessed scroll bar that
// then grows over the next turns of the event loop, each one a repaint. A
// longer text keeps the view's own way: the part in view first, the rest
// in the background, so that loading it never holds the window.
constexpr int kWholeLayoutCharacters = 20000;

void RichEditCtrl::loadFromBytes(const QByteArray& bytes, bool plainText) {
    // No cursor while the new text goes in: one pushed along to the end
    // would, when replaced, lay out the whole document at once instead of
    // the part in view. Every way out leaves a cursor at the start.
    {
        // Blocks this widget's signals so clearing the cursor emits no cursor or selection
        // signals.
        const QSignalBlocker quiet(this);
        setTextCursor(QTextCursor());
    }
    const auto placeCursor = [this] {
        // -1 never matches a real position, so the next selChanged emits selectionChangedEx even
        // when the caret was already at 0.
        d->lastAnchor = d->lastPos = -1;  // a new text: always a new selection
        setTextCursor(QTextCursor(document()));
    };
    try {
        // Attempt 0 uses the asked form and attempt 1 the other. Example: plainText false with
        // non-RTF bytes skips RTF at 107 and loads the bytes as text on attempt 1.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool plain = attempt == 0 ? plainText : !plainText;
            if (plain) {
                // clearAll also forgets pictures and undo kinds, so no old pictures or kinds carry
                // over into the new text.
                clearAll();
                QTextCursor c(document());
                // A text file in GBK, or in UTF-8/UTF-16 when it says or shows so.
                c.insertText(normaliseLineEnds(platform::decodeTextFile(bytes)),
                             d->haveDefault ? d->defaultFmt : QTextCharFormat());
            } else {
                // continue moves on to the other form instead of handing non-RTF bytes to the
                // reader.
                if (!looksLikeRtf(bytes)) continue;
                readRtf(bytes, document());
                registerPictures(document());
            }
            // A load is not an undoable step. Kinds are cleared together with the stacks so that
            // undoKind indexing stays aligned.
            d->kinds.clear();
            document()->clearUndoRedoStacks();
            placeCursor();
            // Inserting the text set the modified flag; a freshly loaded document starts
            // unmodified.
            document()->setModified(false);
            // characterCount includes the final paragraph mark, so the limit is one unit looser
            // than the visible length.
            if (document()->characterCount() <= kWholeLayoutCharacters) {
                // Laid out now; the view hears of the final size now too, not
                // on a timer after its first paint.
                QAbstractTextDocumentLayout* layout = document()->documentLayout();
                // Emitted by hand so that scroll bars take the full size before the first paint.
                emit layout->documentSizeChanged(layout->documentSize());
            }
            return;
        }
    } catch (...) {
        // An exception from decoding or reading still leaves a cursor at the start, as promised
        // above, before it propagates.
        placeCursor();
        throw;
    }
    placeCursor();
    throw StreamError("Failed to Load Stream");
}

QByteArray RichEditCtrl::saveToBytes(bool plainText) const {
    if (plainText) {
        QString text = plainText ? this->plainText() : QString();
        // Each '\n' becomes "\r\n", the reverse of normaliseLineEnds on load.
        text.replace('\n', QLatin1String("\r\n"));
        // GBK; UTF-8 with a byte-order mark when GBK cannot hold the text.
        return platform::encodeTextFile(text);
    }
    return writeRtf(document());
}

void RichEditCtrl::loadFromStream(QIODevice& in, bool plainText) {
    if (!in.isReadable()) throw StreamError("Failed to Load Stream");
    loadFromBytes(in.readAll(), plainText);
}

void RichEditCtrl::saveToStream(QIODevice& out, bool plainText) const {
    const QByteArray bytes = saveToBytes(plainText);
    // A device that is not writable, or a short write, both raise the same error.
    if (!out.isWritable() || out.write(bytes) != bytes.size())
        throw StreamError("Failed to Save Stream");
}

static bool isTxt(const QString& path) {
    // suffix() is what follows the last dot: "a.TXT" is plain text, while "a.txt.rtf" is RTF.
    return QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

void RichEditCtrl::loadFromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcRichText).noquote() << "cannot read" << path << "--" << f.errorString();
        throw StreamError("Failed to Load Stream");
    }
    loadFromStream(f, isTxt(path));
}

void RichEditCtrl::saveToFile(const QString& path) const {
    // The bytes are built before the file is opened, so an exception from writeRtf leaves the
    // target untouched.
    const QByteArray bytes = saveToBytes(isTxt(path));
    // Written aside and renamed: a failed write leaves the old file whole.
    QSaveFile f(path);
    // Short-circuiting means commit, which replaces the old file, runs only after open and a full
    // write both succeed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        qCWarning(lcRichText).noquote() << "cannot write" << path << "--" << f.errorString();
        throw StreamError("Failed to Save Stream");
    }
}

void RichEditCtrl::clearAll() {
    // clear() resets the current char format, so the default is re-applied afterwards for the next
    // typing.
    clear();
    forgetPictures(document());
    d->kinds.clear();
    if (d->haveDefault) setCurrentCharFormat(d->defaultFmt);
}

void RichEditCtrl::appendLine(const QString& line) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // The whole append is one undo step.
    c.beginEditBlock();
    // A non-empty last paragraph gets a new one first, so the line never joins existing text.
    if (!c.block().text().isEmpty()) c.insertBlock();
    const QTextCharFormat f = d->haveDefault ? d->defaultFmt : currentCharFormat();
    c.insertText(normaliseLineEnds(line), f);
    // Ends with an empty paragraph, which the next appendLine sees as empty and fills. Example:
    // "a" then "b" gives "a", "b" and an empty last paragraph.
    c.insertBlock(c.blockFormat(), f);
    c.endEditBlock();
}

QString RichEditCtrl::plainText() const {
    return plainTextOf(document());
}

// --- selection ----------------------------------------------------------------

static int docLength(const QTextDocument* doc) {
    // The last caret position is characterCount-1, because the final paragraph mark cannot be
    // passed. An empty document gives 0.
    return qMax(0, doc->characterCount() - 1);
}

int RichEditCtrl::selStart() const {
    return textCursor().selectionStart();
}

int RichEditCtrl::selLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

// Clamps to the document. Example with length 10: setSel(8,5) selects 8..10, setSel(-3,2) selects
// 0..2, and a negative length runs to the end.
void RichEditCtrl::setSel(int start, int length) {
    const int len = docLength(document());
    start = qBound(0, start, len);
    const int end = length < 0 ? len : qBound(start, start + length, len);
    QTextCursor c(document());
    c.setPosition(start);
    // The anchor stays at start and the caret at end, so the caret finishes at the selection's
    // end.
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString RichEditCtrl::selText() const {
    QString s = textCursor().selectedText();
    // selectedText marks paragraph breaks with U+2029; callers get '\n' instead.
    s.replace(QChar::ParagraphSeparator, '\n');
    s.replace(QChar::LineSeparator, '\n');
    return s;
}

void RichEditCtrl::replaceSel(const QString& text) {
    QTextCursor c = textCursor();
    c.insertText(normaliseLineEnds(text));
    // Puts the edited cursor back so the view's caret follows the inserted text.
    setTextCursor(c);
}

void RichEditCtrl::selectAllText() {
    selectAll();
}

void RichEditCtrl::deleteSelection() {
    QTextCursor c = textCursor();
    if (!c.hasSelection()) return;
    if (!mayEdit(c.selectionStart(), c.selectionEnd())) return;
    {
        // While this guard lives, the command pushed by the removal is recorded as Delete by the
        // undoCommandAdded handler.
        const PendingUndoKind pending(d.get(), UndoKind::Delete);
        c.removeSelectedText();
    }
    setTextCursor(c);
}

// Counts visual (wrapped) lines: each earlier block adds its line count, or 1 if it has no layout
// yet, and the caret's line inside its own block is added last. Example: a 3-line first block with
// the caret on the second line of the next block gives 4.
int RichEditCtrl::caretLine() const {
    const QTextCursor c = textCursor();
    const QTextBlock cur = c.block();
    int line = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && b != cur; b = b.next())
        line += (b.layout() && b.layout()->lineCount() > 0) ? b.layout()->lineCount() : 1;
    if (cur.layout() && cur.layout()->lineCount() > 0) {
        const QTextLine l = cur.layout()->lineForTextPosition(c.positionInBlock());
        if (l.isValid()) line += l.lineNumber();
    }
    return line;
}

int RichEditCtrl::caretColumn() const {
    const QTextCursor c = textCursor();
    const QTextBlock cur = c.block();
    if (cur.layout() && cur.layout()->lineCount() > 0) {
        const QTextLine l = cur.layout()->lineForTextPosition(c.positionInBlock());
        // Measured from the start of the wrapped line, not from the paragraph.
        if (l.isValid()) return c.positionInBlock() - l.textStart();
    }
    return c.positionInBlock();
}

bool RichEditCtrl::isSingleObjectSelected() const {
    const QTextCursor c = textCursor();
    if (c.selectionEnd() - c.selectionStart() != 1) return false;
    QTextCursor k(document());
    // A cursor's charFormat is that of the character before it, so position start+1 reads the
    // selected character itself.
    k.setPosition(c.selectionStart() + 1);
    return k.charFormat().isImageFormat();
}

// --- flags, undo ----------------------------------------------------------------

bool RichEditCtrl::modified() const {
    return document()->isModified();
}
void RichEditCtrl::setModified(bool m) {
    document()->setModified(m);
}
bool RichEditCtrl::canUndoNow() const {
    return document()->isUndoAvailable();
}
bool RichEditCtrl::canRedoNow() const {
    return document()->isRedoAvailable();
}

UndoKind RichEditCtrl::undoKind() const {
    const int n = document()->availableUndoSteps();
    // Unknown when nothing can be undone or when fewer kinds were recorded than steps.
    if (n <= 0 || n > int(d->kinds.size())) return UndoKind::Unknown;
    return d->kinds[std::size_t(n - 1)];
}

UndoKind RichEditCtrl::redoKind() const {
    const int n = document()->availableUndoSteps();
    // (availableRedoSteps() lags by one after an undo; isRedoAvailable() does not)
    if (!document()->isRedoAvailable() || n < 0 || n >= int(d->kinds.size()))
        return UndoKind::Unknown;
    // After an undo the undone step sits at index n. Example: kinds [Typing, Paste] with n=2; one
    // undo makes n=1, and redoKind gives Paste.
    return d->kinds[std::size_t(n)];
}

bool RichEditCtrl::canPasteNow() const {
    return !isReadOnly() && canPaste();
}

// --- find -------------------------------------------------------------------------

static bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

int RichEditCtrl::findText(const QString& text, int start, int length,
                           const FindOptions& opt) const {
    if (text.isEmpty()) return -1;
    // toRawText keeps each paragraph break as one unit, so indices equal document positions.
    const QString all = document()->toRawText();
    const int len = int(all.size());
    start = qBound(0, start, len);
    const int end = length < 0 ? len : qBound(start, start + length, len);
    const Qt::CaseSensitivity cs = opt.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int n = int(text.size());
    auto wholeWordAt = [&](int at) {
        if (!opt.wholeWord) return true;
        // A boundary is checked only where the pattern's own edge is a word character. Example:
        // "cat" is rejected at 3 in "concat", because 'n' and 'c' are both word characters.
        if (at > 0 && isWordChar(all[at - 1]) && isWordChar(text[0])) return false;
        if (at + n < len && isWordChar(all[at + n]) && isWordChar(text[n - 1])) return false;
        return true;
    };
    if (!opt.backward) {
        for (int at = start; at + n <= end;) {
            at = int(all.indexOf(text, at, cs));
            // A match ending past the range ends the search, because later matches end further
            // still.
            if (at < 0 || at + n > end) return -1;
            if (wholeWordAt(at)) return at;
            // Stepping one past the rejected start also finds overlapping matches.
            ++at;
        }
        return -1;
    }
    // end-n is the last start whose match still fits. A miss (-1) or a match before start ends the
    // loop at 346.
    for (int from = end - n; from >= start;) {
        const int at = int(all.lastIndexOf(text, from, cs));
        if (at < start) return -1;
        if (wholeWordAt(at)) return at;
        from = at - 1;
    }
    return -1;
}

// --- protected text and keys --------------------------------------------------------

void RichEditCtrl::setAllowProtectedEdits(bool allow) {
    d->allowProtected = allow;
}

bool RichEditCtrl::allowProtectedEdits() const {
    return d->allowProtected;
}

// Positions are clamped first, so out-of-range arguments are judged on the nearest valid range.
bool RichEditCtrl::mayEdit(int start, int end) {
    QTextDocument* doc = document();
    const int length = docLength(doc);
    start = qBound(0, start, length);
    end = qBound(start, end, length);
    bool touches = false;
    if (start == end) {
        QTextCursor k(doc);
        k.setPosition(start);
        // k's format is the character before start, and n's format is the character at start.
        // Example: with "PPx" where only the Ps are protected, inserting at 2 has a protected
        // neighbour before it only, so it is allowed.
        const bool before = start > 0 && k.charFormat().boolProperty(PropProtected);
        QTextCursor n(doc);
        n.setPosition(qMin(start + 1, length));
        const bool after = start < length && n.charFormat().boolProperty(PropProtected);
        touches = before && (after || k.atBlockEnd());
    } else {
        touches = rangeHasProtected(doc, start, end);
    }
    if (!touches) return true;
    bool allow = d->allowProtected;
    // Starts from the allow flag; a receiver may overwrite *allow before the emit returns.
    emit protectedChange(start, end, &allow);
    return allow;
}

void RichEditCtrl::keyPressEvent(QKeyEvent* e) {
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(e);
        return;
    }
    // Cut and paste are routed to this class's slots so that protection checks and undo kinds
    // apply.
    if (e == QKeySequence::Cut) {
        cut();
        e->accept();
        return;
    }
    if (e == QKeySequence::Paste) {
        paste();
        e->accept();
        return;
    }
    const QTextCursor c = textCursor();
    int start = c.selectionStart(), end = c.selectionEnd();
    UndoKind kind = UndoKind::Unknown;
    const int key = e->key();
    const QString text = e->text();
    if (key == Qt::Key_Backspace) {
        kind = UndoKind::Delete;
        // With no selection, Backspace affects the unit before the caret and Delete the one after;
        // these are the ranges checked.
        if (start == end && start > 0) start -= 1;
    } else if (key == Qt::Key_Delete) {
        kind = UndoKind::Delete;
        if (start == end && end < docLength(document())) end += 1;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
               (!text.isEmpty() && text[0].isPrint() &&
                !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
        kind = UndoKind::Typing;
    } else {
        // Navigation and other keys go straight to QTextEdit, unchecked and with no recorded kind.
        QTextEdit::keyPressEvent(e);
        return;
    }
    if (!mayEdit(start, end)) {
        // A refused edit is accepted so the key does not reach the parent, and nothing changes.
        e->accept();
        return;
    }
    const PendingUndoKind pending(d.get(), kind);
    QTextEdit::keyPressEvent(e);
}

void RichEditCtrl::inputMethodEvent(QInputMethodEvent* e) {
    UndoKind kind = UndoKind::Unknown;
    // Pre-edit updates without committed text are not checked and record Unknown.
    if (!isReadOnly() && !e->commitString().isEmpty()) {
        const QTextCursor c = textCursor();
        if (!mayEdit(c.selectionStart(), c.selectionEnd())) {
            e->accept();
            return;
        }
        kind = UndoKind::Typing;
    }
    const PendingUndoKind pending(d.get(), kind);
    QTextEdit::inputMethodEvent(e);
}

// --- clipboard --------------------------------------------------------------------------

void RichEditCtrl::cut() {
    QTextCursor c = textCursor();
    if (isReadOnly() || !c.hasSelection()) return;
    if (!mayEdit(c.selectionStart(), c.selectionEnd())) return;
    // Copy runs before removal, so the clipboard holds the text even though it is then deleted.
    copy();
    {
        const PendingUndoKind pending(d.get(), UndoKind::Cut);
        c.removeSelectedText();
    }
    setTextCursor(c);
}

void RichEditCtrl::paste() {
    if (isReadOnly()) return;
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    // Goes through insertFromMimeData, so protection and the Paste kind apply.
    if (m && canInsertFromMimeData(m)) insertFromMimeData(m);
}

QMimeData* RichEditCtrl::createMimeDataFromSelection() const {
    const QTextDocumentFragment frag = textCursor().selection();
    // The fragment is copied into its own document with the same default font, so writeRtf sees a
    // complete document.
    QTextDocument tmp;
    tmp.setDefaultFont(document()->defaultFont());
    QTextCursor(&tmp).insertFragment(frag);
    // Pictures without their original bytes need the image itself.
    for (QTextBlock b = tmp.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QUrl url(f.toImageFormat().name());
            const QVariant v = document()->resource(QTextDocument::ImageResource, url);
            // Image resources are copied because the fragment carries only picture names, not the
            // image resources.
            if (v.isValid()) tmp.addResource(QTextDocument::ImageResource, url, v);
        }
    }
    auto* m = new QMimeData;
    const QByteArray rtf = writeRtf(&tmp);
    m->setData(QStringLiteral("text/rtf"), rtf);
    m->setData(QStringLiteral("application/rtf"), rtf);
    m->setHtml(frag.toHtml());
    QString text = frag.toPlainText();
    // Each picture appears in plain text as U+FFFC; it is removed from the text form.
    text.remove(QChar::ObjectReplacementCharacter);
    m->setText(text);
    if (isSingleObjectSelected()) {
        const QTextImageFormat f = textCursor().charFormat().toImageFormat();
        QVariant v = document()->resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (v.isValid()) m->setImageData(v);
    }
    return m;
}

static QByteArray rtfData(const QMimeData* m) {
    // The first format present wins, in this order.
    for (const char* type : {"text/rtf", "application/rtf", "text/richtext"}) {
        const QString t = QLatin1String(type);
        if (m->hasFormat(t)) return m->data(t);
    }
    return QByteArray();
}

bool RichEditCtrl::canInsertFromMimeData(const QMimeData* source) const {
    if (!source) return false;
    return !rtfData(source).isEmpty() || source->hasHtml() || source->hasImage() ||
           source->hasText();
}

// Inserts the richest form the data carries at c: RTF, HTML, a picture or text.
static void insertMimeData(QTextCursor& c, const QMimeData* source, QTextDocument* doc) {
    const QByteArray rtf = rtfData(source);
    bool done = false;
    if (looksLikeRtf(rtf)) {
        QTextDocument tmp;
        readRtf(rtf, &tmp);
        // A pasted document's final paragraph mark is not pasted.
        QTextCursor all(&tmp);
        // Selecting up to End excludes the final paragraph mark, since End lies before it.
        all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        // Read before inserting, because the insertion makes the document non-empty.
        const bool whole = doc->isEmpty();
        c.insertFragment(all.selection());
        // Pasted into an empty article (an imported document is), the
        // document's headers and footers come along.
        const QVariant kept = tmp.rootFrame()->frameFormat().property(PropDocKept);
        if (whole && kept.isValid()) {
            QTextFrameFormat ff = doc->rootFrame()->frameFormat();
            ff.setProperty(PropDocKept, kept);
            doc->rootFrame()->setFrameFormat(ff);
        }
        done = true;
    }
    if (!done && source->hasHtml()) {
        c.insertFragment(QTextDocumentFragment::fromHtml(source->html(), doc));
        done = true;
    }
    if (!done && source->hasImage()) {
        const QImage img = qvariant_cast<QImage>(source->imageData());
        if (!img.isNull()) {
            // The image is stored as PNG bytes on the format and registered under a new name
            // before insertImage, so the picture has its image when it is drawn.
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            QTextImageFormat f;
            f.setName(newPictureName());
            f.setWidth(img.width());
            f.setHeight(img.height());
            f.setProperty(PropPicBytes, png);
            f.setProperty(PropPicType, QStringLiteral("png"));
            addPicture(doc, f.name(), img);
            c.insertImage(f);
            done = true;
        }
    }
    // Plain text is the last resort, with line ends normalised like every other insert.
    if (!done && source->hasText()) c.insertText(normaliseLineEnds(source->text()));
}

void RichEditCtrl::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source) return;
    QTextCursor c = textCursor();
    if (!mayEdit(c.selectionStart(), c.selectionEnd())) return;
    {
        // Drops also arrive here through QTextEdit; inDrop tells them apart from pastes.
        const PendingUndoKind pending(d.get(), d->inDrop ? UndoKind::DragDrop : UndoKind::Paste);
        // One edit block makes one undo step, so one kind entry covers the whole insertion.
        c.beginEditBlock();
        insertMimeData(c, source, document());
        c.endEditBlock();
    }
    // Registers any pictures that came in with pasted RTF or HTML.
    registerPictures(document());
    setTextCursor(c);
    ensureCursorVisible();
}

void RichEditCtrl::dropEvent(QDropEvent* e) {
    // inDrop is true only while the base drop runs, and is restored even if it throws.
    const QScopedValueRollback inDrop(d->inDrop, true);
    QTextEdit::dropEvent(e);
}

QVariant RichEditCtrl::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("rtfpic")) {
        // a picture that came without its image (undo, a fragment from elsewhere)
        registerPictures(document());
        const QVariant v = document()->resource(type, name);
        if (v.isValid()) return v;
    }
    return QTextEdit::loadResource(type, name);
}

}  // namespace richtext
