// RTF reader: what is kept rather than shown (bookmarks, headers, objects'
// own data, destinations this reader does not know), and notes, whose text
// is read at the end of the document, under a rule.

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <atomic>

#include "richtext/RtfFormat.h"
#include "richtext/RtfReaderImpl.h"

namespace richtext {

namespace {

// What one document may keep of groups it does not show; beyond it they
// are dropped, as every group not shown once was.
constexpr qint64 kMaxKeptBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxNotes = 100000;
constexpr std::size_t kMaxObjects = 100000;

// Notes are told apart by a number unique in the session, so that notes
// pasted from one article into another stay apart.
int nextNoteId() {
    static std::atomic<int> last{0};
    int id = ++last;
    if (id <= 0) {  // after two thousand million notes: start again
        last = 1;
        id = 1;
    }
    return id;
}

}  // namespace

RtfReaderImpl::RtfReaderImpl(const RtfReaderImpl& outer, const NoteInfo& note,
                             const QTextCursor& at)
    : doc_(outer.doc_), cursor_(at) {
    ansiCodePage_ = outer.ansiCodePage_;
    defaultFont_ = outer.defaultFont_;
    fonts_ = outer.fonts_;
    colors_ = outer.colors_;
    keptBytes_ = outer.keptBytes_;
    inNote_ = true;
    noteId_ = note.id;
    noteNumber_ = note.number;
    cellStart_ = at.position();
    base_.uc = note.uc;
    base_.codePage = fontCodePage(defaultFont_, &base_.symbolFont);
}

bool RtfReaderImpl::bodyStarted() const {
    return doc_->characterCount() > 1 || !run_.isEmpty() || !bytes_.empty() || parEnd_ >= 0 ||
           table_;
}

void RtfReaderImpl::startKeep(KeepKind kind) {
    GroupState& s = st();
    s.dest = Dest::Skip;
    // Inside an object: part of the object's own RTF, kept with it. A
    // destination after other words or text: the group is more than it.
    if (s.inObject >= 0 || !groupFresh_) return;
    s.keep = kind;
}

void RtfReaderImpl::endKeep(const GroupState& closing, const GroupState& parent) {
    const std::size_t end = tz_->offset();
    if (closing.start >= end || end > src_.size()) return;
    const std::string_view bytes = src_.substr(closing.start, end - closing.start);
    if (closing.keep == KeepKind::Note) {
        if (!notes_.empty() && notes_.back().bytes.empty()) {
            notes_.back().bytes.assign(bytes);
            notes_.back().uc = parent.uc;
        }
        return;
    }
    if (keptBytes_ + qint64(bytes.size()) > kMaxKeptBytes) return;
    keptBytes_ += qint64(bytes.size());
    const QByteArray group(bytes.data(), qsizetype(bytes.size()));
    // Headers and footers belong to the document, and so does what comes
    // before its text; the rest goes with its paragraph, at its place.
    if (!inNote_ && (closing.keep == KeepKind::Header || !bodyStarted())) {
        docKept_.append(QVariant(QVariantList{group, parent.uc}));
        return;
    }
    flushRun();
    const int offset = cursor_.position() - cursor_.block().position();
    blockKept_.append(QVariant(QVariantList{offset, group, parent.uc}));
}

void RtfReaderImpl::keepInBlock(QTextBlockFormat& bf) {
    if (blockKept_.isEmpty()) return;
    QVariantList all = bf.property(PropKeptGroups).toList();
    all += blockKept_;
    bf.setProperty(PropKeptGroups, all);
    blockKept_.clear();
}

void RtfReaderImpl::insertNoteMark(int id, int number) {
    flushBytes();
    flushRun();
    prepareInsert();
    QTextCharFormat f = formatFor(st().c);
    f.setProperty(PropNoteMark, id);
    cursor_.insertText(QString::number(number), f);
}

// \chftn: in the text, the mark of the note that follows; in a note, its
// own number.
void RtfReaderImpl::onChftn() {
    if (inNote_) {
        insertNoteMark(noteId_, noteNumber_);
        return;
    }
    if (notes_.size() >= kMaxNotes) return;
    pendingMark_ = nextNoteId();
    insertNoteMark(pendingMark_, int(notes_.size()) + 1);
}

void RtfReaderImpl::startNote() {
    GroupState& s = st();
    if (inNote_ && !noteBegun_) {
        noteBegun_ = true;  // the note's own group: its text is read here
        return;
    }
    if (inNote_ || s.dest != Dest::Normal || s.keep != KeepKind::None || !groupFresh_ ||
        notes_.size() >= kMaxNotes) {
        // a note in a note, or where no text is shown: kept as it is
        if (s.dest == Dest::Normal && s.keep == KeepKind::None)
            startKeep(KeepKind::Group);
        else
            s.dest = Dest::Skip;
        return;
    }
    const int number = int(notes_.size()) + 1;
    int id = pendingMark_;
    pendingMark_ = -1;
    if (id < 0) {
        // a note without a numbered mark (its mark is text of its own):
        // it gets a number all the same, to be found by
        id = nextNoteId();
        insertNoteMark(id, number);
    }
    NoteInfo note;
    note.id = id;
    note.number = number;
    notes_.push_back(std::move(note));
    s.keep = KeepKind::Note;
    s.dest = Dest::Skip;
}

void RtfReaderImpl::startObject() {
    GroupState& s = st();
    if (objects_.size() >= kMaxObjects || s.inObject >= 0 || s.keep != KeepKind::None ||
        !groupFresh_)
        return;
    ObjectInfo o;
    o.start = s.start;
    o.depth = stack_.size();
    o.uc = stack_.size() >= 2 ? stack_[stack_.size() - 2].uc : s.uc;
    objects_.push_back(o);
    s.openObject = s.inObject = int(objects_.size()) - 1;
}

// An object's \result shows as ordinary content; its text and pictures
// carry the object's RTF up to there, so that it is written back around them.
void RtfReaderImpl::startResult() {
    GroupState& s = st();
    if (s.inObject < 0) return;
    ObjectInfo& o = objects_[std::size_t(s.inObject)];
    const int index = s.inObject;
    if (o.result || stack_.size() != o.depth + 1 || s.start <= o.start) return;
    s.inObject = -1;  // what the result holds is the document's own
    o.result = true;
    // An object with text of its own outside its result (no object a word
    // processor writes) shows it as it is, and is not kept: its shell would
    // bring the text back a second time.
    if (o.shown) return;
    const qint64 n = qint64(s.start - o.start);
    if (keptBytes_ + n > kMaxKeptBytes) return;
    keptBytes_ += n;
    o.shell = QByteArray(src_.data() + o.start, n);
    s.c.object = index;
}

void RtfReaderImpl::endObject(const GroupState& closing, const GroupState& parent) {
    const ObjectInfo& o = objects_[std::size_t(closing.openObject)];
    if (o.result || o.shown) return;
    // an object that shows nothing: kept whole, with its paragraph
    GroupState kept = closing;
    kept.keep = KeepKind::Group;
    endKeep(kept, parent);
}

void RtfReaderImpl::finishKept() {
    if (!blockKept_.isEmpty()) {
        QTextBlockFormat bf = cursor_.blockFormat();
        keepInBlock(bf);
        cursor_.setBlockFormat(bf);
    }
    if (inNote_) return;
    if (!docKept_.isEmpty()) {
        QTextFrameFormat ff = doc_->rootFrame()->frameFormat();
        ff.setProperty(PropDocKept, docKept_);
        doc_->rootFrame()->setFrameFormat(ff);
    }
    appendNotes();
}

// The notes stand at the end of the article under a rule, in the order of
// their marks, each starting with its number.
void RtfReaderImpl::appendNotes() {
    if (notes_.empty()) return;
    QTextCursor c(doc_);
    c.movePosition(QTextCursor::End);
    QTextBlockFormat rule;
    rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                     QTextLength(QTextLength::PercentageLength, 100));
    rule.setProperty(PropNotesRule, true);
    rule.setTopMargin(twipsToPx(240));
    c.insertBlock(rule, QTextCharFormat());
    for (const NoteInfo& note : notes_) {
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const int first = c.block().blockNumber();
        if (!note.bytes.empty()) {
            RtfReaderImpl reader(*this, note, c);
            reader.readTokens(note.bytes);
        }
        QTextBlockFormat mark;
        mark.setProperty(PropNote, note.id);
        if (note.endnote) mark.setProperty(PropEndnote, true);
        for (QTextBlock b = doc_->findBlockByNumber(first); b.isValid(); b = b.next()) {
            QTextCursor bc(b);
            if (bc.currentFrame() == doc_->rootFrame()) bc.mergeBlockFormat(mark);
        }
        c.movePosition(QTextCursor::End);
    }
}

}  // namespace richtext
