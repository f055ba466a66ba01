// RTF reader: control words that set a state and carry no number.

#include "richtext/RtfKeywords.h"
#include "richtext/RtfReaderImpl.h"

namespace richtext {

namespace {

// Returns the same type names that decodePicture tests for; Blip::Dib, and any value not listed,
// falls out of the switch to the final "dib".
QString blipType(Blip b) {
    switch (b) {
        case Blip::Png:
            return QStringLiteral("png");
        case Blip::Jpeg:
            return QStringLiteral("jpeg");
        case Blip::Emf:
            return QStringLiteral("emf");
        case Blip::Wmf:
            return QStringLiteral("wmf");
        case Blip::Wbitmap:
            return QStringLiteral("wbitmap");
        case Blip::Dib:
            break;
    }
    return QStringLiteral("dib");
}

}  // namespace

// Handles parameterless control words. It writes into the current group's state (s.c for
// characters, s.p for paragraphs) or into reader-wide fields: the code page, the row definition
// being built and the last picture. Keywords not listed are ignored.
void RtfReaderImpl::onFlag(const KwInfo& k, const RtfToken& t) {
    GroupState& s = st();
    switch (k.kw) {
        case Kw::ansi:
            ansiCodePage_ = 1252;
            break;
        case Kw::ftnalt:
            // Only marks a note while the group is kept as a note, and only the most recently
            // collected one; with no note yet it does nothing.
            if (s.keep == KeepKind::Note && !notes_.empty()) notes_.back().endnote = true;
            break;
        case Kw::mac:
            ansiCodePage_ = 10000;
            break;
        case Kw::pc:
            ansiCodePage_ = 437;
            break;
        case Kw::pca:
            ansiCodePage_ = 850;
            break;
        case Kw::plain:
            plain();
            break;
        case Kw::loch:
        case Kw::hich:
        case Kw::dbch:
            // The three words choose the character class for the text that follows;
            // updateCodePage() runs right after so the code page is recomputed for the new class.
            s.c.cls = k.kw == Kw::loch   ? CharClass::Low
                      : k.kw == Kw::hich ? CharClass::High
                                         : CharClass::Double;
            updateCodePage();
            break;
        case Kw::rtlch:
            s.c.complex = true;
            break;
        case Kw::ltrch:
            s.c.complex = false;
            break;
        case Kw::ulnone:
            s.c.underline = false;
            break;
        case Kw::nosupersub:
            s.c.script = 0;
            break;
        case Kw::pard:
            // Resets every paragraph property of the group at once, so an earlier \intbl or bullet
            // does not leak into the next paragraph.
            s.p = ParaProps();
            break;
        case Kw::ql:
            // The alignment codes are 0 left, 1 right, 2 centre and 3 justified, one for each of
            // ql, qr, qc and qj.
            s.p.align = 0;
            break;
        case Kw::qr:
            s.p.align = 1;
            break;
        case Kw::qc:
            s.p.align = 2;
            break;
        case Kw::qj:
            s.p.align = 3;
            break;
        case Kw::pnlvlblt:
            // Bullet and numbered exclude each other: each word sets one and clears the other.
            s.p.bullet = true;
            s.p.numbered = false;
            break;
        case Kw::pnlvlbody:
            s.p.bullet = false;
            s.p.numbered = true;
            break;
        case Kw::trowd:
            // Starts a fresh row definition, so that cell edges, merges and border choices from
            // the previous row do not carry into this one.
            trleft_ = 0;
            cellDefs_.clear();
            cellDef_ = CellDef();
            borderSide_ = -1;
            break;
        case Kw::clmgf:  // the first of cells merged across: the \clmrg ones after it count
            break;
        case Kw::clmrg:
            // Merge flags are OR'd into the pending cell definition; \cellx in onValue pushes that
            // definition and starts a new one.
            cellDef_.merge |= MergeAcross;
            break;
        case Kw::clvmgf:
            cellDef_.merge |= MergeDownFirst;
            break;
        case Kw::clvmrg:
            cellDef_.merge |= MergeDown;
            break;
        case Kw::clbrdr:
            // k.aux picks the side whose border the following border words set; \brdrside sets -1
            // so that those words are then ignored.
            borderSide_ = k.aux;
            break;
        case Kw::brdrside:
            borderSide_ = -1;
            break;
        case Kw::brdrstyle:
            if (borderSide_ >= 0)
                cellDef_.border[borderSide_].style = static_cast<signed char>(k.aux);
            break;
        case Kw::blip:
            // Picture words count only inside a picture destination, and they apply to the last
            // picture started.
            if (s.dest == Dest::Pict && !picts_.empty()) {
                PictInfo& pic = picts_.back();
                const Blip b = Blip(k.aux);
                pic.type = blipType(b);
                if (b == Blip::Wmf) pic.mapMode = t.param;  // \wmetafileN: the mapping mode
            }
            break;
        default:
            break;
    }
}

}  // namespace richtext
