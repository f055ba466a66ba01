// RTF reader: tokens to group states. Control words are looked up in the
// keyword table (RtfKeywords.cpp) and handled by kind in RtfDispatch*.cpp;
// the document side is in RtfReaderDoc.cpp.

#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <string_view>
#include <utility>

#include "platform/core/TextCodec.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "richtext/RtfKeywords.h"
#include "richtext/RtfReaderImpl.h"

namespace richtext {

namespace {

// Once stack_ holds this many states, pushGroup only counts overflowDepth_ and popGroup spends
// those counts first. Braces past the limit then nest and unnest without touching stack_, and
// words inside them change the innermost real state.
constexpr int kMaxDepth = 1000;  // deeper groups share the innermost state

}  // namespace

// stack_ stays empty until readTokens pushes base_, so st() must not be called before reading
// starts.
RtfReaderImpl::RtfReaderImpl(QTextDocument* doc) : doc_(doc), cursor_(doc) {}

// Returns the code page in which the bytes of font id are decoded. An unknown font, or one without
// a code page the platform knows, falls back to ansiCodePage_. *symbol is cleared first so every
// return leaves it defined; a charset 2 font sets it to 2 when its name contains the checked
// string and to 1 otherwise.
int RtfReaderImpl::fontCodePage(int id, unsigned char* symbol) const {
    *symbol = 0;
    auto it = fonts_.constFind(id);
    if (it == fonts_.constEnd()) return ansiCodePage_;
    if (it->charset == 2) {
        *symbol = it->name.contains(QLatin1String("Wingdings"), Qt::CaseInsensitive) ? 2 : 1;
        return ansiCodePage_;
    }
    if (it->codePage > 0 && platform::isKnownCodePage(it->codePage)) return it->codePage;
    return ansiCodePage_;
}

// Stores the collected name, trimmed, for the font being defined. Setting fontId_ to -1 afterwards
// means a further ';' before the next font commits nothing.
void RtfReaderImpl::commitFont() {
    if (fontId_ >= 0) fonts_[fontId_].name = fontNameText_.trimmed();
    fontNameText_.clear();
    fontId_ = -1;
}

// The code page must follow every font change; otherwise the buffered bytes would be decoded in
// the previous font's code page. An id of -1 makes updateCodePage use defaultFont_.
void RtfReaderImpl::setFont(int id) {
    st().c.font = id;
    updateCodePage();
}

namespace {

// updateCodePage switches to an associated font's code page only when the result is one of these
// four numbers.
bool isDoubleByteCodePage(int cp) {
    return cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

}  // namespace

// Bytes are read in the code page of the run's font. East Asian text
// (\dbch) whose associated font is a double-byte one is read in that
// font's code page when the run's own font has a single-byte one.
void RtfReaderImpl::updateCodePage() {
    GroupState& s = st();
    // symbolFont comes from the run's own font first.
    s.codePage = fontCodePage(s.c.font < 0 ? defaultFont_ : s.c.font, &s.symbolFont);
    // Only runs of the double-byte class whose own code page is outside the list go further.
    if (s.c.cls != CharClass::Double || isDoubleByteCodePage(s.codePage)) return;
    const int af = s.c.assoc[int(CharClass::Double)].font;
    // kUnset means no associated font was given for the double-byte class, so the run's own code
    // page stands.
    if (af == AssocProps::kUnset) return;
    unsigned char symbol = 0;
    const int cp = fontCodePage(af < 0 ? defaultFont_ : af, &symbol);
    if (!isDoubleByteCodePage(cp)) return;
    // Example: \dbch text whose font has a single-byte code page, with an associated font that
    // gives 936, is decoded in 936. symbolFont is cleared so those bytes are decoded rather than
    // passed through symbolGlyph.
    s.codePage = cp;
    s.symbolFont = 0;
}

// A null return tells the caller to drop the word: complex text, or no class selected. Setting
// hasAssoc makes flushRun insert the run through insertRunByClass.
AssocProps* RtfReaderImpl::classProps() {
    CharProps& c = st().c;
    if (c.complex || c.cls == CharClass::None) return nullptr;
    c.hasAssoc = true;
    return &c.assoc[int(c.cls)];
}

// Unlike classProps, this falls back to assoc[0] when no class is selected instead of returning
// null.
AssocProps* RtfReaderImpl::assocTarget() {
    CharProps& c = st().c;
    if (c.complex) return nullptr;  // complex-script text is not told apart here
    c.hasAssoc = true;
    return &c.assoc[c.cls == CharClass::None ? 0 : int(c.cls)];
}

// Resets character properties, but keeps the field and object indices, so \plain inside a field
// result still ties its text to that field and object. setFont(-1) then recomputes the code page
// for the default font.
void RtfReaderImpl::plain() {
    GroupState& s = st();
    const int field = s.c.field, object = s.c.object;
    s.c = CharProps();
    s.c.field = field;
    s.c.object = object;
    setFont(-1);
}

// The new state copies the parent's, so a group inherits all its formatting. The tokenizer has
// already moved past the '{', hence offset() - 1. openObject is reset because only the group that
// opened an object may call endObject for it.
void RtfReaderImpl::pushGroup() {
    if (int(stack_.size()) >= kMaxDepth) {
        ++overflowDepth_;
        return;
    }
    stack_.push_back(stack_.back());  // push_back copies its argument before growing
    stack_.back().start = tz_->offset() - 1;
    stack_.back().openObject = -1;  // the object's own group only
}

// Hands the closing group's results to its parent by destination, then ends any keep and object,
// and flushes at the end of a field. An unbalanced '}' is ignored, so stack_ always keeps base_.
void RtfReaderImpl::popGroup() {
    if (overflowDepth_ > 0) {
        --overflowDepth_;
        return;
    }
    if (stack_.size() <= 1) return;  // unbalanced closing brace
    // The state is moved out before pop_back destroys it; st() is read after the pop, so it names
    // the parent.
    const GroupState closing = std::move(stack_.back());
    stack_.pop_back();
    GroupState& parent = st();
    switch (closing.dest) {
        case Dest::FontTable:
            if (fontId_ >= 0 && parent.dest == Dest::FontTable) {
                // a font whose group ends without ';'
                if (!fontNameText_.isEmpty()) commitFont();
            }
            // Leaving the outermost font-table group restores the code page of the parent's font,
            // which decodes the text that follows.
            if (parent.dest != Dest::FontTable) setFont(parent.c.font);
            break;
        case Dest::Pict:
            if (!picts_.empty()) {
                PictInfo pic = std::move(picts_.back());
                picts_.pop_back();
                // A picture whose parent is any other destination is discarded, though it was
                // still popped off picts_.
                if (parent.dest == Dest::Normal || parent.dest == Dest::ListText)
                    finishPicture(pic, closing.c);
            }
            break;
        case Dest::Pn:
            if (parent.dest != Dest::Pn) {
                parent.p.bullet = closing.p.bullet;
                parent.p.numbered = closing.p.numbered;
            }
            break;
        case Dest::ListText:
            if (parent.dest != Dest::ListText) {
                flushRun();
                listTextEnd_ = cursor_.position();
            }
            break;
        default:
            break;
    }
    // Only the outermost kept group calls endKeep; nested kept groups see a parent that is already
    // keeping.
    if (closing.keep != KeepKind::None && parent.keep == KeepKind::None) endKeep(closing, parent);
    if (closing.openObject >= 0) endObject(closing, parent);
    // Leaving a field's result inserts the pending run, so the field's text is not merged with
    // text after the group.
    if (parent.dest == Dest::Normal && closing.dest == Dest::Normal &&
        closing.c.field != parent.c.field && closing.c.field >= 0)
        flushRun();
}

// Wraps the bytes without copying. src_ keeps a view of them, so rtf must outlive the read.
void RtfReaderImpl::read(const QByteArray& rtf) {
    readTokens(std::string_view(rtf.constData(), std::size_t(rtf.size())));
}

void RtfReaderImpl::readTokens(std::string_view rtf) {
    src_ = rtf;
    // The tokenizer lives in this frame; tz_ is cleared at the end so no stale pointer remains.
    RtfTokenizer tz(rtf.data(), rtf.size());
    tz_ = &tz;
    stack_.reserve(64);
    // base_ is the state outside the document's group; a stack of one means no group is open.
    stack_.push_back(base_);
    // one edit: the layout hears of the document once, at the end
    QTextCursor(doc_).beginEditBlock();
    bool done = false;
    while (!done) {
        const RtfToken t = tz.next();
        if (t.type == RtfToken::End) break;
        // Example with skipUnits_ 1: text "xab" reads on as "ab", while text "x" is used up whole.
        // A hex escape, symbol or word counts one unit, and \bin's data is consumed through
        // tz.binary so it is never tokenised.
        if (skipUnits_ > 0) {
            // fallback text after \uN: each unit counts one, a brace ends it
            if (t.type == RtfToken::Text) {
                if (t.word.size() <= std::size_t(skipUnits_)) {
                    skipUnits_ -= int(t.word.size());
                    continue;
                }
                std::string_view rest = t.word.substr(std::size_t(skipUnits_));
                skipUnits_ = 0;
                onText(rest);
                continue;
            }
            if (t.type == RtfToken::Hex || t.type == RtfToken::Symbol) {
                --skipUnits_;
                continue;
            }
            if (t.type == RtfToken::Word) {
                --skipUnits_;
                if (t.word == "bin" && t.hasParam) tz.binary(t.param);
                continue;
            }
            // The brace is then handled normally by the switch below.
            skipUnits_ = 0;  // a brace
        }
        switch (t.type) {
            case RtfToken::Open:
                // Buffered bytes are decoded before the state changes, so they use the code page
                // they were read under.
                flushBytes();
                ignorable_ = false;
                pushGroup();
                groupFresh_ = true;
                break;
            case RtfToken::Close:
                flushBytes();
                ignorable_ = false;
                groupFresh_ = false;
                // A stack of two means this brace closes the document's own group. Its paragraph
                // properties are saved for finish(), since popGroup discards them.
                if (stack_.size() == 2 && overflowDepth_ == 0) {
                    endProps_ = st().p;
                    haveEndProps_ = true;
                }
                popGroup();
                // what follows the document's closing brace is not part of it
                if (stack_.size() == 1 && overflowDepth_ == 0) done = true;
                break;
            case RtfToken::Word:
                flushBytes();
                onWord(t);
                ignorable_ = false;
                groupFresh_ = false;
                break;
            case RtfToken::Symbol:
                // \* only marks the next word: nothing is flushed and groupFresh_ is left as it
                // was.
                if (t.symbol == '*') {
                    ignorable_ = true;
                    break;
                }
                flushBytes();
                onSymbol(t.symbol);
                ignorable_ = false;
                groupFresh_ = false;
                break;
            // Hex bytes are not flushed; they join bytes_ with the text around them. A character
            // spread over two escapes is therefore decoded as one.
            case RtfToken::Hex:
                ignorable_ = false;
                groupFresh_ = false;
                onHex(t.hex);
                break;
            case RtfToken::Text:
                ignorable_ = false;
                groupFresh_ = false;
                onText(t.word);
                break;
            case RtfToken::End:
                break;
        }
    }
    // Bytes left when the input ends are decoded before finish() lays out the last paragraph.
    flushBytes();
    finish();
    QTextCursor(doc_).endEditBlock();
    tz_ = nullptr;
}

void RtfReaderImpl::onHex(unsigned char b) {
    GroupState& s = st();
    if (s.dest == Dest::Skip) return;
    if (s.dest == Dest::Pict) return;  // hex escapes carry no picture data
    // A symbol font maps each byte straight through symbolGlyph. Flushing first keeps earlier
    // bytes in order before it.
    if (s.symbolFont && (s.dest == Dest::Normal || s.dest == Dest::ListText)) {
        flushBytes();
        emitChar(symbolGlyph(b, s.symbolFont == 2));
        return;
    }
    bytes_.push_back(char(b));
}

void RtfReaderImpl::onText(std::string_view text) {
    GroupState& s = st();
    switch (s.dest) {
        case Dest::Skip:
        case Dest::ColorTable:
        case Dest::Pn:
            // Each ';' ends one colour, so index n in colors_ is the n-th entry. An entry with no
            // colour words becomes an invalid QColor, which formatFor ignores: "\red255;" gives
            // QColor(255, 0, 0).
            if (s.dest == Dest::ColorTable) {
                for (char ch : text) {
                    if (ch != ';') continue;
                    colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
                    red_ = green_ = blue_ = 0;
                    colorSet_ = false;
                }
            }
            return;
        case Dest::Pict:
            if (!picts_.empty()) appendPictureHex(picts_.back(), text);
            return;
        // The bytes before each ';' are decoded in the font's code page, appended to the name by
        // emitText, then committed. Text after the last ';' waits in bytes_.
        case Dest::FontTable: {
            std::size_t start = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] != ';') continue;
                bytes_.append(text.data() + start, i - start);
                flushBytes();
                commitFont();
                start = i + 1;
            }
            bytes_.append(text.data() + start, text.size() - start);
            return;
        }
        default:
            break;
    }
    if (s.symbolFont && (s.dest == Dest::Normal || s.dest == Dest::ListText)) {
        flushBytes();
        for (char ch : text)
            emitChar(symbolGlyph(static_cast<unsigned char>(ch), s.symbolFont == 2));
        return;
    }
    // Bytes wait in bytes_ until a word, brace or symbol flushes them with the current code page.
    bytes_.append(text.data(), text.size());
}

void RtfReaderImpl::onWord(const RtfToken& t) {
    const KwInfo* k = findKeyword(t.word);
    GroupState& s = st();
    // A readStarred word is handled as if no \* came before it.
    if (ignorable_ && !(k && k->readStarred)) {
        // a destination this reader does not know: kept as it is
        if (!k && s.dest == Dest::Normal && s.keep == KeepKind::None)
            startKeep(KeepKind::Group);
        else
            s.dest = Dest::Skip;
        return;
    }
    // Unknown words are dropped, and so are words inside a skipped group, unless their entry is
    // marked seenInSkipped.
    if (!k || (s.dest == Dest::Skip && !k->seenInSkipped)) return;
    switch (k->kind) {
        case KwKind::Flag:
            onFlag(*k, t);
            break;
        case KwKind::Toggle:
            // \b and \b1 turn bold on, and \b0 turns it off.
            onToggle(k->kw, !t.hasParam || t.param != 0);
            break;
        case KwKind::Value:
            onValue(*k, t);
            break;
        case KwKind::Destination:
            onDestination(k->kw);
            break;
        case KwKind::Symbol:
            onSymbolWord(*k);
            break;
    }
}

// A null doc is ignored, and data not starting as RTF throws RtfError. Undo is off during the load
// so filling the document is no undo step; the old setting is restored and the document is marked
// unmodified.
void readRtf(const QByteArray& rtf, QTextDocument* doc) {
    if (!doc) return;
    if (!looksLikeRtf(rtf)) throw RtfError("not an RTF document");
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    // Emptied and filled in one change: a view lays out the new document
    // in steps, starting with the part in view, rather than all at once.
    QTextCursor whole(doc);
    whole.beginEditBlock();
    {
        // The guard closes the edit block even when reading throws.
        const auto ended = qScopeGuard([&whole] { whole.endEditBlock(); });
        doc->clear();
        forgetPictures(doc);
        RtfReaderImpl reader(doc);
        reader.read(rtf);
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
}

// Throws RtfError, like readRtf, for input that is not RTF.
QString rtfToPlainText(const QByteArray& rtf) {
    QTextDocument doc;
    readRtf(rtf, &doc);
    return plainTextOf(&doc);
}

// Skips a UTF-8 byte order mark and ASCII blanks, then requires the exact bytes "{\rtf". Input
// shorter than that yields fewer bytes from mid() and so false.
bool looksLikeRtf(const QByteArray& bytes) {
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) i = 3;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

}  // namespace richtext
