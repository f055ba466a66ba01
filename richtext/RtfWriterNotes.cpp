// RTF writer: footnotes and endnotes at their marks, embedded objects around
// their results, and the groups kept as read.

#include "richtext/RtfWriterImpl.h"

namespace richtext::writer_detail {

// The notes' own paragraphs are written at their marks, and the rule above
// them not at all, unless someone wrote in it.
bool Writer::skippedInText(const QTextBlock& block) const {
    const QTextBlockFormat bf = block.blockFormat();
    if (bf.intProperty(PropNote) > 0) return true;
    return bf.boolProperty(PropNotesRule) && block.length() <= 1;
}

// A group kept as it was read (item: offset, bytes, \uc for a paragraph's;
// bytes, \uc for the document's), once.
void Writer::writeKept(const QVariantList& item, int bytesAt) {
    const QByteArray bytes = item.value(bytesAt).toByteArray();
    if (bytes.isEmpty() || keptWritten_.contains(bytes.constData())) return;
    keptWritten_.insert(bytes.constData());
    const QVariant uc = item.value(bytesAt + 1);
    setUc(uc.isValid() ? qBound(0, uc.toInt(), 10) : 1);
    out_ += bytes;
}

void Writer::writeKeptUpTo(const QVariantList& kept, qsizetype* next, int offset) {
    while (*next < kept.size()) {
        const QVariantList item = kept[*next].toList();
        if (item.value(0).toInt() > offset) return;
        writeKept(item, 1);
        ++*next;
    }
}

void Writer::closeObject() {
    if (objectOpen_) {
        closeGroup();  // \result
        closeGroup();  // \object
    }
    objectOpen_ = false;
    object_.clear();
}

// What an embedded object shows is written inside the object's own RTF, as
// read, once.
void Writer::switchObject(const QTextCharFormat& f) {
    const QByteArray shell = f.property(PropObjectShell).toByteArray();
    if (shell.isEmpty() && object_.isEmpty()) return;
    if (!shell.isEmpty() && shell.constData() == object_.constData()) return;
    closeObject();
    object_ = shell;
    if (shell.isEmpty() || keptWritten_.contains(shell.constData())) return;
    keptWritten_.insert(shell.constData());
    setUc(f.hasProperty(PropObjectUc) ? qBound(0, f.intProperty(PropObjectUc), 10) : 1);
    groups_.push_back(uc_);  // the object's group, which its shell opens
    out_ += shell;
    openGroup();
    out_ += "\\result ";
    objectOpen_ = true;
}

// A note's mark: in the text, the note itself follows it; in the note, its
// number. The number the mark shows is the word processor's to give.
void Writer::writeNoteMark(const QTextCharFormat& f, const QString& text) {
    const int id = f.intProperty(PropNoteMark);
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit()) ++digits;
    const bool note =
        digits > 0 && (mode_ == Mode::Note ||
                       (mode_ == Mode::Text && notes_.contains(id) && !notesWritten_.contains(id)));
    openGroup();
    out_ += charFormat(f);
    if (note) {
        out_ += "\\chftn";
        if (mode_ == Mode::Text)
            writeNote(id);
        else
            out_ += ' ';
        writeText(text.mid(digits));
    } else {
        writeText(text);
    }
    closeGroup();
}

void Writer::writeNote(int id) {
    notesWritten_.insert(id);
    const std::vector<QTextBlock>& blocks = notes_[id];
    // the paragraph around the mark goes on after the note
    const QString field = std::exchange(field_, QString());
    const QByteArray object = std::exchange(object_, QByteArray());
    const bool objectOpen = std::exchange(objectOpen_, false);
    const bool first = std::exchange(firstBlock_, true);
    const Mode mode = std::exchange(mode_, Mode::Note);
    openGroup();
    out_ += "\\footnote";
    if (!blocks.empty() && blocks.front().blockFormat().boolProperty(PropEndnote))
        out_ += "\\ftnalt";
    out_ += "\\pard\\plain ";
    for (const QTextBlock& b : blocks) writeBlock(b, false);
    closeGroup();
    field_ = field;
    object_ = object;
    objectOpen_ = objectOpen;
    firstBlock_ = first;
    mode_ = mode;
}

}  // namespace richtext::writer_detail
