// RTF reader: control words that carry a number. The keyword table gives
// each one's default and range; value() applies them.

#include "platform/core/TextCodec.h"
#include "richtext/RtfFormat.h"
#include "richtext/RtfKeywords.h"
#include "richtext/RtfReaderImpl.h"
#include "richtext/core/CodePages.h"

namespace richtext {

// v is the parameter after the keyword table's default and range are applied. t.hasParam is still
// tested where a missing number must leave the state as it is.
void RtfReaderImpl::onValue(const KwInfo& k, const RtfToken& t) {
    GroupState& s = st();
    const int v = k.value(t.hasParam, t.param);
    switch (k.kw) {
        // header and the tables of the header
        case Kw::ansicpg:
            // The code page changes only for a given, known number, but setFont runs either way so
            // the current font is re-applied.
            if (t.hasParam && platform::isKnownCodePage(v)) ansiCodePage_ = v;
            setFont(s.c.font);
            break;
        case Kw::deff:
            if (t.hasParam) defaultFont_ = v;
            // With no font chosen in this group yet, setFont(-1) makes the newly given default
            // font take effect.
            if (s.c.font < 0) setFont(-1);
            break;
        case Kw::f:
            // Inside the font table, \fN opens the entry that the later \fcharset, \fprq and \cpg
            // words fill through fontId_; a repeated number starts that entry over. Outside the
            // table it switches font, and only with a number.
            if (s.dest == Dest::FontTable) {
                fontId_ = v;
                fonts_[v] = FontInfo();
                fontNameText_.clear();
            } else if (t.hasParam) {
                if (AssocProps* a = classProps()) a->font = v;
                setFont(v);
            }
            break;
        case Kw::af:
            if (s.dest != Dest::FontTable && t.hasParam) {
                if (AssocProps* a = assocTarget()) a->font = v;
                updateCodePage();
            }
            break;
        case Kw::afs:
            if (AssocProps* a = assocTarget()) a->fs = v;
            break;
        case Kw::fcs:
            s.c.complex = v == 1;
            break;
        case Kw::fcharset:
            if (s.dest == Dest::FontTable && fontId_ >= 0) {
                fonts_[fontId_].charset = v;
                // The charset gives a code page first; a later \cpg with a known code page
                // overrides it.
                fonts_[fontId_].codePage = codePageForCharset(v);
            }
            break;
        case Kw::fprq:
            if (s.dest == Dest::FontTable && fontId_ >= 0) fonts_[fontId_].pitch = v;
            break;
        case Kw::cpg:
            if (s.dest == Dest::FontTable && fontId_ >= 0 && platform::isKnownCodePage(v))
                fonts_[fontId_].codePage = v;
            break;
        case Kw::red:
            // Each colour component is kept until the entry ends; colorSet_ records that at least
            // one component was given.
            red_ = v;
            colorSet_ = true;
            break;
        case Kw::green:
            green_ = v;
            colorSet_ = true;
            break;
        case Kw::blue:
            blue_ = v;
            colorSet_ = true;
            break;
        // text
        case Kw::u: {
            const int c = v < 0 ? v + 65536 : v;
            if (c >= 0 && c <= 0xFFFF) emitChar(char16_t(c));
            skipUnits_ = s.uc;
            break;
        }
        case Kw::uc:
            s.uc = v;
            break;
        case Kw::bin: {
            // The v raw bytes are taken from the tokenizer in every destination, so they never get
            // read as RTF; they are kept only for a picture.
            const std::string_view data = tz_->binary(v);
            if (s.dest == Dest::Pict && !picts_.empty())
                picts_.back().bytes.append(data.data(), qsizetype(data.size()));
            break;
        }
        // character formatting
        case Kw::fs:
            s.c.fs = v;
            if (AssocProps* a = classProps()) a->fs = v;
            break;
        case Kw::cf:
            s.c.fg = v;
            break;
        case Kw::cb:
            // 0 means no background and is stored as -1; a negative v also becomes -1.
            s.c.bg = v > 0 ? v : -1;  // 0: none
            break;
        // paragraph formatting
        case Kw::li:
            s.p.li = v;
            break;
        case Kw::ri:
            s.p.ri = v;
            break;
        case Kw::fi:
            s.p.fi = v;
            break;
        case Kw::sb:
            s.p.sb = v;
            break;
        case Kw::sa:
            s.p.sa = v;
            break;
        case Kw::sl:
            s.p.sl = v;
            break;
        case Kw::ls:
            s.p.ls = v;
            break;
        case Kw::trleft:
            trleft_ = v;
            break;
        case Kw::cellx:
            cellDef_.right = v;
            // The right edge closes the pending cell: it is kept only while the row has fewer than
            // kMaxRowDefCells cells. The next cell starts from a blank definition with no border
            // side chosen.
            if (cellDefs_.size() < kMaxRowDefCells) cellDefs_.push_back(cellDef_);
            cellDef_ = CellDef();
            borderSide_ = -1;
            break;
        case Kw::clcbpat:
            cellDef_.shade = v;
            break;
        case Kw::brdrw:
            if (borderSide_ >= 0) cellDef_.border[borderSide_].width = v;
            break;
        case Kw::brdrcf:
            if (borderSide_ >= 0) cellDef_.border[borderSide_].color = v;
            break;
        // pictures
        case Kw::picw:
        case Kw::pich:
        case Kw::picwgoal:
        case Kw::pichgoal:
        case Kw::picscalex:
        case Kw::picscaley: {
            // The size words are ignored outside a picture destination; the reference picks the
            // one field that this keyword sets.
            if (s.dest != Dest::Pict || picts_.empty()) break;
            PictInfo& pic = picts_.back();
            int& field = k.kw == Kw::picw        ? pic.picw
                         : k.kw == Kw::pich      ? pic.pich
                         : k.kw == Kw::picwgoal  ? pic.goalw
                         : k.kw == Kw::pichgoal  ? pic.goalh
                         : k.kw == Kw::picscalex ? pic.scalex
                                                 : pic.scaley;
            field = v;
            break;
        }
        default:
            break;
    }
}

}  // namespace richtext
