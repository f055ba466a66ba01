// RTF writer: QTextDocument to plain, predictable RTF with a rich-edit style
// header (code page 936, Chinese font names in GBK).

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <atomic>
#include <charconv>
#include <climits>
#include <utility>
#include <vector>

#include "platform/core/TextCodec.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"
#include "richtext/RtfWriterImpl.h"

namespace richtext {

namespace writer_detail {
namespace {

// GBK form of each BMP character, looked up once per character: bits 24-25
// hold the length (1 or 2; 3 = not encodable), bits 0-15 the bytes. Only a
// form that reads back as the same character counts: the bytes alone stand
// for the character in what is written.

std::atomic<quint32> g_gbk[65536];

// Looks up a character's GBK form once and keeps it in g_gbk. A stored entry is never zero,
// because its length bits are 1, 2 or 3, so zero means the character has not been looked up yet.
// The relaxed atomics let each slot be read and written whole without a lock. A form that does not
// decode back to the same character is stored as 3, not encodable. For example, bytes 0xB0 0xA1
// are stored as (2 << 24) | 0xB0A1.
quint32 gbkEntry(char16_t ch) {
    quint32 e = g_gbk[ch].load(std::memory_order_relaxed);
    if (e) return e;
    bool ok = true;
    const QByteArray b = platform::encodeCodePage(QString(QChar(ch)), 936, &ok);
    if (ok && platform::decodeCodePage(b, 936) != QString(QChar(ch))) ok = false;
    // One byte: only the low 8 bits hold the form.
    if (ok && b.size() == 1)
        e = (1u << 24) | static_cast<unsigned char>(b[0]);
    else if (ok && b.size() == 2)
        e = (2u << 24) | (quint32(static_cast<unsigned char>(b[0])) << 8) |
            static_cast<unsigned char>(b[1]);
    else
        e = 3u << 24;
    g_gbk[ch].store(e, std::memory_order_relaxed);
    return e;
}

// Lowercase hex digits, indexed by a 4-bit value, for \'hh escapes and picture data.
const char kHex[] = "0123456789abcdef";

// The face of a document that names none: Qt's generic families ("Sans
// Serif" and the like, or the application's own font) are no font a word
// processor knows.
bool isGenericFamily(const QString& family) {
    // Matched without regard to case. An empty family counts as generic as well.
    static const char* const kGeneric[] = {"Sans Serif", "Sans",  "Serif",    "Monospace",
                                           "sans-serif", "serif", "monospace"};
    if (family.isEmpty()) return true;
    for (const char* g : kGeneric)
        if (family.compare(QLatin1String(g), Qt::CaseInsensitive) == 0) return true;
    // The application's default font is also treated as naming no face.
    return family == QFont().family();
}

// The first family a format lists, or empty when it lists none; fontIndex maps empty to font 0.
QString familyOf(const QTextCharFormat& f) {
    const QStringList fam = f.fontFamilies().toStringList();
    return fam.isEmpty() ? QString() : fam.first();
}

}  // namespace

// Colours are keyed by RGB with alpha dropped, so colours differing only in alpha share one entry.
// Indices start at 1 because the colour table begins with an empty entry meaning automatic colour.
// The first colour added gets index 1.
void Writer::addColor(const QColor& c) {
    if (!c.isValid()) return;
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    if (colorIdx_.contains(rgb)) return;
    colors_ << c;
    colorIdx_.insert(rgb, int(colors_.size()));
}

// 0 for an invalid or unlisted colour, which charFormat takes as "write no colour word".
int Writer::colorIndex(const QColor& c) const {
    if (!c.isValid()) return 0;
    return colorIdx_.value(c.rgb() & 0xFFFFFF, 0);
}

// A family not found in the table falls back to font 0, the document default written as \deff0.
int Writer::fontIndex(const QTextCharFormat& f) const {
    const QString fam = familyOf(f);
    return fam.isEmpty() ? 0 : fontIdx_.value(fam, 0);
}

// Must run before any text is written, because charFormat and writeParaFormat read the indices it
// fills. The default face takes index 0, replaced by kEditorFaceName when it is generic. Note
// blocks are grouped by note id, and noteOrder_ records ids in the order first met, so loose notes
// come out in document order.
void Writer::collect() {
    QString def = doc_->defaultFont().family();
    if (isGenericFamily(def)) def = QString::fromLatin1(kEditorFaceName);
    fonts_ << def;
    fontIdx_.insert(def, 0);
    bool bullets = false;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        if (b.textList() || b.blockFormat().boolProperty(PropBullet)) bullets = true;
        if (const int note = b.blockFormat().intProperty(PropNote); note > 0) {
            auto it = notes_.find(note);
            if (it == notes_.end()) {
                it = notes_.insert(note, {});
                noteOrder_.push_back(note);
            }
            it->push_back(b);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString fam = familyOf(f);
            if (!fam.isEmpty() && !fontIdx_.contains(fam)) {
                fontIdx_.insert(fam, int(fonts_.size()));
                fonts_ << fam;
            }
            addColor(trueTextColor(f));
            if (f.hasProperty(QTextFormat::BackgroundBrush) &&
                f.background().style() != Qt::NoBrush)
                addColor(f.background().color());
        }
    }
    // Cell backgrounds and borders need colour-table entries too.
    collectCellColors(doc_->rootFrame());
    // The Symbol font is added last, and only when some paragraph shows a bullet. writeParaFormat
    // writes bullet words only when symbolFont_ is set.
    if (bullets) {
        symbolFont_ = int(fonts_.size());
        fonts_ << QStringLiteral("Symbol");
    }
}

// Writes size as half-points. The fallback order is the format's size, then the document font's
// size, then 9 pt. For example, 10.5 pt gives \fs21, clamped to 1..3276.
QByteArray Writer::charFormat(const QTextCharFormat& f) const {
    QByteArray s = "\\f";
    s += QByteArray::number(fontIndex(f));
    double pt = f.fontPointSize();
    if (pt <= 0) pt = doc_->defaultFont().pointSizeF();
    if (pt <= 0) pt = 9;
    s += "\\fs";
    s += QByteArray::number(qBound(1, qRound(pt * 2), 3276));
    if (f.fontWeight() >= QFont::DemiBold) s += "\\b";
    if (f.fontItalic()) s += "\\i";
    if (f.fontUnderline()) s += "\\ul";
    if (f.fontStrikeOut()) s += "\\strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) s += "\\sub";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) s += "\\super";
    const int cf = colorIndex(trueTextColor(f));
    if (cf) s += "\\cf" + QByteArray::number(cf);
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush) {
        const int cb = colorIndex(f.background().color());
        if (cb) s += "\\highlight" + QByteArray::number(cb);
    }
    if (f.boolProperty(PropHidden)) s += "\\v";
    if (f.boolProperty(PropProtected)) s += "\\protect";
    if (f.boolProperty(PropDisabled)) s += "\\disabled";
    // The trailing space ends the last control word, so text that follows is not read as part of
    // it.
    s += ' ';
    return s;
}

void Writer::setUc(int n) {
    if (uc_ == n) return;
    uc_ = n;
    num("\\uc", n);
    out_ += ' ';
}

void Writer::openGroup() {
    groups_.push_back(uc_);
    out_ += '{';
}

void Writer::closeGroup() {
    out_ += '}';
    if (groups_.empty()) return;
    uc_ = groups_.back();
    groups_.pop_back();
}

// ASCII control characters other than tab are dropped. Braces and backslashes are escaped.
void Writer::writeText(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = p[i];
        if (ch < 0x80) {
            if (ch == '\\' || ch == '{' || ch == '}') {
                out_ += '\\';
                out_ += char(ch);
            } else if (ch == '\t') {
                out_ += "\\tab ";
            } else if (ch >= 0x20) {
                out_ += char(ch);
            }
            continue;
        }
        switch (ch) {
            case 0x2028:
                out_ += "\\line ";
                continue;
            case 0x00A0:
                out_ += "\\~";
                continue;
            case 0x00AD:
                out_ += "\\-";
                continue;
            case 0x2011:
                out_ += "\\_";
                continue;
            // The object replacement character stands for an image, which writeImage writes.
            // Paragraph separators become \par in writeBlock, so both write nothing here.
            case 0xFFFC:
            case 0x2029:
                continue;
            default:
                break;
        }
        if (QChar::isHighSurrogate(ch) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            setUc(1);
            num("\\u", qint16(ch));
            out_ += '?';
            num("\\u", qint16(p[i + 1]));
            out_ += '?';
            ++i;
            continue;
        }
        // Characters of the document's code page are written as its bytes
        // only, as a rich-edit control does; others as \uN with one '?'
        // for readers without Unicode.
        const quint32 e = QChar::isSurrogate(ch) ? (3u << 24) : gbkEntry(ch);
        const int len = int(e >> 24);
        if (len == 3) {
            setUc(1);
            num("\\u", qint16(ch));
            out_ += '?';
            continue;
        }
        // Two-byte forms write the high byte first; the low byte follows for both lengths.
        if (len == 2) {
            out_ += "\\'";
            out_ += kHex[(e >> 12) & 0xF];
            out_ += kHex[(e >> 8) & 0xF];
        }
        out_ += "\\'";
        out_ += kHex[(e >> 4) & 0xF];
        out_ += kHex[e & 0xF];
    }
}

// PNG, JPEG, WMF and EMF bytes are written as stored. For PNG and JPEG, the pixel size is read
// again from the data. Any other picture is taken from the document's resource, or decoded from
// its bytes, and re-encoded as PNG. A picture that yields no image is left out.
void Writer::writeImage(const QTextImageFormat& f) {
    QByteArray bytes = f.property(PropPicBytes).toByteArray();
    QString type = f.stringProperty(PropPicType);
    int picw = f.intProperty(PropPicPixW), pich = f.intProperty(PropPicPixH);
    const bool keep =
        !bytes.isEmpty() && (type == QLatin1String("png") || type == QLatin1String("jpeg") ||
                             type == QLatin1String("wmf") || type == QLatin1String("emf"));
    QSize natural;
    if (keep && (type == QLatin1String("png") || type == QLatin1String("jpeg"))) {
        QBuffer buf(&bytes);
        QImageReader reader(&buf);
        natural = reader.size();
        picw = natural.width();
        pich = natural.height();
    }
    if (!keep) {
        const QVariant v = doc_->resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage img;
        if (v.typeId() == QMetaType::QImage)
            img = v.value<QImage>();
        else if (v.typeId() == QMetaType::QPixmap)
            img = v.value<QPixmap>().toImage();
        if (img.isNull() && !bytes.isEmpty()) img = decodePicture(bytes, type);
        if (img.isNull()) return;
        bytes.clear();
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        type = QStringLiteral("png");
        natural = img.size();
        picw = img.width();
        pich = img.height();
    }
    // Display size is the format's size in pixels, else the picture's natural size, else 32.
    double w = f.width(), h = f.height();
    if (w <= 0) w = natural.isValid() ? natural.width() : 32;
    if (h <= 0) h = natural.isValid() ? natural.height() : 32;
    out_ += "{\\pict";
    if (type == QLatin1String("png"))
        out_ += "\\pngblip";
    else if (type == QLatin1String("jpeg"))
        out_ += "\\jpegblip";
    else if (type == QLatin1String("emf"))
        out_ += "\\emfblip";
    else
        num("\\wmetafile", f.hasProperty(PropPicMapMode) ? f.intProperty(PropPicMapMode) : 8);
    num("\\picw", picw);
    num("\\pich", pich);
    num("\\picwgoal", pxToTwips(w));
    num("\\pichgoal", pxToTwips(h));
    out_ += '\n';
    const qsizetype start = out_.size();
    // Reserves two hex digits per byte, plus a newline per 64 bytes, plus one. For example, 130
    // bytes reserve 263 characters and use 262, with newlines after bytes 63 and 127. The buffer
    // is then trimmed to what was written.
    out_.resize(start + bytes.size() * 2 + bytes.size() / 64 + 1);
    char* o = out_.data() + start;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        *o++ = kHex[b[i] >> 4];
        *o++ = kHex[b[i] & 0xF];
        if ((i & 63) == 63) *o++ = '\n';
    }
    out_.resize(o - out_.constData());
    out_ += '}';
}

// \pard resets all paragraph properties, so each paragraph states every property it has. Indents
// come from paraIndents; margins are converted from pixels to twips.
void Writer::writeParaFormat(const QTextBlock& block, bool intbl) {
    const QTextBlockFormat bf = block.blockFormat();
    out_ += "\\pard";
    if (intbl) out_ += "\\intbl";
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignJustify)
        out_ += "\\qj";
    else if (a & Qt::AlignHCenter)
        out_ += "\\qc";
    else if (a & Qt::AlignRight)
        out_ += "\\qr";
    const ParaTwips t = paraIndents(bf);
    if (t.li) num("\\li", t.li);
    if (t.ri) num("\\ri", t.ri);
    if (t.fi) num("\\fi", t.fi);
    if (const int sb = pxToTwips(bf.topMargin())) num("\\sb", sb);
    if (const int sa = pxToTwips(bf.bottomMargin())) num("\\sa", sa);
    // Minimum line height is written as positive twips, fixed height as negative twips.
    // Proportional height is written in 240ths of a line: 150% gives \sl360\slmult1.
    switch (bf.lineHeightType()) {
        case QTextBlockFormat::MinimumHeight:
            num("\\sl", pxToTwips(bf.lineHeight()));
            out_ += "\\slmult0";
            break;
        case QTextBlockFormat::FixedHeight:
            num("\\sl", -pxToTwips(bf.lineHeight()));
            out_ += "\\slmult0";
            break;
        case QTextBlockFormat::ProportionalHeight:
            num("\\sl", qRound(bf.lineHeight() * 240.0 / 100.0));
            out_ += "\\slmult1";
            break;
        default:
            break;
    }
    // The bullet is byte B7 in the Symbol font. It is written both as visible \pntext and as a \pn
    // definition.
    if ((block.textList() || bf.boolProperty(PropBullet)) && symbolFont_ >= 0) {
        num("{\\pntext\\f", symbolFont_);
        out_ += "\\'b7\\tab}{\\*\\pn\\pnlvlblt";
        num("\\pnf", symbolFont_);
        out_ += "\\pnindent0{\\pntxtb\\'b7}}";
    } else {
        out_ += ' ';  // a space after a closing brace would be text
    }
}

// Every block but the first starts with \par or \page, which ends the paragraph before it. run
// writes the final paragraph mark.
void Writer::writeBlock(const QTextBlock& block, bool intbl) {
    if (mode_ == Mode::Text && skippedInText(block)) return;
    if (!firstBlock_) {
        out_ += block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore
                    ? "\\page\n"
                    : "\\par\n";
    }
    firstBlock_ = false;
    writeParaFormat(block, intbl);
    // Each kept entry is a list whose first item is its offset in the block. Entries are consumed
    // in order through nextKept.
    const QVariantList kept = block.blockFormat().property(PropKeptGroups).toList();
    qsizetype nextKept = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        const QTextCharFormat f = frag.charFormat();
        const int at = frag.position() - block.position();
        QString inst = f.stringProperty(PropFieldInst);
        // A link with no field instruction becomes a HYPERLINK field, with backslashes and quotes
        // in its target escaped.
        if (inst.isEmpty() && f.isAnchor() && !f.anchorHref().isEmpty()) {
            QString href = f.anchorHref();
            href.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
            inst = QStringLiteral("HYPERLINK \"%1\"").arg(href);
        }
        // Consecutive fragments with the same instruction share one field group. A change closes
        // the \fldrslt and \field groups that are open, and opens new ones for a non-empty
        // instruction.
        if (inst != field_) {
            closeObject();
            if (!field_.isEmpty()) {
                closeGroup();  // \fldrslt
                closeGroup();  // \field
            }
            field_ = inst;
            if (!inst.isEmpty()) {
                openGroup();
                out_ += "\\field";
                openGroup();
                out_ += "\\*\\fldinst ";
                writeText(inst);
                closeGroup();
                openGroup();
                out_ += "\\fldrslt ";
            }
        }
        // kept groups before the fragment go outside an object it starts
        const QByteArray shell = f.property(PropObjectShell).toByteArray();
        // Shells are compared by data pointer, not by content. Two empty shells count as the same.
        if (shell.constData() != object_.constData() && !(shell.isEmpty() && object_.isEmpty()))
            closeObject();
        writeKeptUpTo(kept, &nextKept, at);
        switchObject(f);
        if (!f.isImageFormat() && f.hasProperty(PropNoteMark)) {
            writeNoteMark(f, frag.text());
            continue;
        }
        // Each run is a group of its own: what it sets ends with it. (A
        // \plain after \super makes LibreOffice drop the rest of the paragraph.)
        openGroup();
        out_ += charFormat(f);
        if (f.isImageFormat()) {
            const QString text = frag.text();
            // One \pict per character, because a fragment may hold several images of one format.
            for (qsizetype i = 0; i < text.size(); ++i) writeImage(f.toImageFormat());
        } else {
            // kept groups inside the run go at their place in its text
            const QString text = frag.text();
            qsizetype done = 0;
            // A kept entry whose offset lies inside this run's text is written at that point. One
            // at or past the run's end waits for a later fragment or the block end.
            while (nextKept < kept.size()) {
                const int off = kept[nextKept].toList().value(0).toInt() - at;
                if (off >= text.size()) break;
                if (off > done) {
                    writeText(text.mid(done, off - done));
                    done = off;
                }
                writeKept(kept[nextKept].toList(), 1);
                ++nextKept;
            }
            writeText(done ? text.mid(done) : text);
        }
        closeGroup();
    }
    // Objects and fields never stay open across paragraphs. Kept groups left at the block's end
    // are written after its last run.
    closeObject();
    if (!field_.isEmpty()) {
        closeGroup();
        closeGroup();
        field_.clear();
    }
    writeKeptUpTo(kept, &nextKept, INT_MAX);
}

// Tables inside a table's cell are written as their blocks, with \intbl, and are not treated as
// nested tables.
void Writer::writeFrame(QTextFrame* frame, bool intbl) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                if (intbl) {
                    writeFrame(table, true);
                    continue;
                }
                // The parts of a long table follow each other with only the
                // empty paragraph the document keeps between two tables:
                // their rows are written as one table's.
                auto gap = it;
                ++gap;
                auto next = gap;
                if (!next.atEnd()) ++next;
                const bool goesOn = !gap.atEnd() && gap.currentBlock().isValid() &&
                                    gap.currentBlock().length() == 1 && !next.atEnd() &&
                                    qobject_cast<QTextTable*>(next.currentFrame()) &&
                                    next.currentFrame()->format().boolProperty(PropTableContinues);
                writeTable(table, goesOn);
                // The gap paragraph is not written. The loop's step then reaches the next part,
                // whose rows continue this table.
                if (goesOn) it = gap;
            } else {
                writeFrame(child, intbl);
            }
        } else {
            writeBlock(it.currentBlock(), intbl);
        }
    }
}

// collect must run first, because the font and colour tables are written from its results.
QByteArray Writer::run() {
    collect();
    out_.reserve(4096);
    out_ += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i) {
        num("{\\f", i);
        // The Symbol font uses charset 2; every other font uses charset 134.
        out_ += i == symbolFont_ ? "\\ftech\\fcharset2 " : "\\fnil\\fcharset134 ";
        bool ok = true;
        const QByteArray name = platform::encodeCodePage(fonts_[i], 936, &ok);
        if (ok) {
            for (char c : name) {
                const auto u = static_cast<unsigned char>(c);
                // Name bytes at or above 0x80 are hex-escaped. Backslash, braces and semicolons
                // are dropped, because they would end or break the font entry.
                if (u >= 0x80) {
                    out_ += "\\'";
                    out_ += kHex[u >> 4];
                    out_ += kHex[u & 0xF];
                } else if (c == '\\' || c == '{' || c == '}' || c == ';') {
                    // not in font names
                } else {
                    out_ += c;
                }
            }
        } else {
            // A name that does not encode in GBK is written as Unicode text.
            writeText(fonts_[i]);
        }
        out_ += ";}";
    }
    out_ += "}\n";
    if (!colors_.isEmpty()) {
        // The leading ";" is colour 0, automatic colour, matching addColor's 1-based indices.
        out_ += "{\\colortbl ;";
        for (const QColor& c : colors_) {
            num("\\red", c.red());
            num("\\green", c.green());
            num("\\blue", c.blue());
            out_ += ';';
        }
        out_ += "}\n";
    }
    setUc(1);
    out_ += "\\viewkind4\\uc1 ";
    // headers, footers and the like, as they were read
    const QVariantList docKept = doc_->rootFrame()->frameFormat().property(PropDocKept).toList();
    for (const QVariant& item : docKept) writeKept(item.toList(), 0);
    setUc(1);
    writeFrame(doc_->rootFrame(), false);
    // notes whose mark is gone keep their text, as paragraphs at the end
    mode_ = Mode::Loose;
    for (int id : noteOrder_)
        if (!notesWritten_.contains(id))
            for (const QTextBlock& b : notes_[id]) writeBlock(b, false);
    mode_ = Mode::Text;
    // The final paragraph mark: the last paragraph's format is in force at
    // its end, like every other paragraph's.
    out_ += "\\par\n}\n";
    return out_;
}

}  // namespace writer_detail

// A null document gives empty bytes.
QByteArray writeRtf(const QTextDocument* doc) {
    if (!doc) return QByteArray();
    writer_detail::Writer w(doc);
    return w.run();
}

}  // namespace richtext
