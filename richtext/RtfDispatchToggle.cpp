// RTF reader: control words that switch a property on, or off with 0.

#include "richtext/RtfKeywords.h"
#include "richtext/RtfReaderImpl.h"

namespace richtext {

// on is false when the word carries 0. b and i set both the group's character format and, when
// classProps() gives one, the associated properties; ab and ai touch only assocTarget() and leave
// s.c alone.
void RtfReaderImpl::onToggle(Kw kw, bool on) {
    GroupState& s = st();
    switch (kw) {
        case Kw::b:
            s.c.bold = on;
            if (AssocProps* a = classProps()) a->bold = on;
            break;
        case Kw::i:
            s.c.italic = on;
            if (AssocProps* a = classProps()) a->italic = on;
            break;
        case Kw::ab:
            if (AssocProps* a = assocTarget()) a->bold = on;
            break;
        case Kw::ai:
            if (AssocProps* a = assocTarget()) a->italic = on;
            break;
        case Kw::ul:
            s.c.underline = on;
            break;
        case Kw::strike:
            s.c.strike = on;
            break;
        case Kw::sub:
            // sub and super share one field (-1, 1, 0 for none), so turning either off clears
            // both: \super then \sub0 leaves script at 0.
            s.c.script = on ? -1 : 0;
            break;
        case Kw::super:
            s.c.script = on ? 1 : 0;
            break;
        case Kw::v:
            s.c.hidden = on;
            break;
        case Kw::protect:
            s.c.prot = on;
            break;
        case Kw::disabled:
            s.c.disabled = on;
            break;
        case Kw::slmult:
            s.p.slmult = on;
            break;
        case Kw::intbl:
            s.p.intbl = on;
            break;
        default:
            break;
    }
}

}  // namespace richtext
