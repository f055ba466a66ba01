// RTF reader: control words that say what the rest of their group is.

#include "richtext/RtfKeywords.h"
#include "richtext/RtfReaderImpl.h"

namespace richtext {

void RtfReaderImpl::onDestination(Kw kw) {
    // Each keyword changes the current group's state s, mostly the destination its remaining text
    // is read as.
    GroupState& s = st();
    switch (kw) {
        case Kw::fonttbl:
            s.dest = Dest::FontTable;
            break;
        case Kw::colortbl:
            s.dest = Dest::ColorTable;
            break;
        case Kw::skipdest:
        case Kw::nonshppict:
            s.dest = Dest::Skip;
            break;
        case Kw::listtext:
            // List text counts only in ordinary text. The pending run is written first, and the
            // start of the list text to be inserted is recorded, with an empty range to begin
            // with; anywhere else the group is skipped.
            if (s.dest == Dest::Normal) {
                flushRun();
                prepareInsert();
                s.dest = Dest::ListText;
                listTextStart_ = cursor_.position();
                listTextEnd_ = listTextStart_;
            } else {
                s.dest = Dest::Skip;
            }
            break;
        case Kw::pn:
            s.dest = Dest::Pn;
            break;
        case Kw::pict:
            s.dest = Dest::Pict;
            // Each picture group gets a new entry to hold its data.
            picts_.emplace_back();
            break;
        case Kw::shppict:
            break;  // read as an ordinary group
        case Kw::field:
            // Fields are counted up to 100000; past that the group has no open field, so its
            // instruction is skipped and its result is not marked as a field result.
            if (fields_.size() < 100000) {
                fields_.emplace_back();
                s.openField = int(fields_.size()) - 1;
            }
            break;
        case Kw::fldinst:
            s.dest = s.openField >= 0 ? Dest::FieldInst : Dest::Skip;
            break;
        case Kw::fldrslt:
            if (s.openField >= 0) fieldResultStarts(s.openField);
            break;
        case Kw::upr:
            // {\upr ansi-branch {\*\ud unicode-branch}}: only the second is read
            s.uprDest = s.dest;
            s.inUpr = true;
            s.dest = Dest::Skip;
            break;
        case Kw::ud:
            if (s.inUpr) {
                s.dest = s.uprDest;
                s.inUpr = false;
            }
            break;
        case Kw::kept:
            // A kept group or a header starts only in ordinary text with no kept part already
            // open; otherwise the group is skipped, so they never nest.
            if (s.dest == Dest::Normal && s.keep == KeepKind::None)
                startKeep(KeepKind::Group);
            else
                s.dest = Dest::Skip;
            break;
        case Kw::header:
            if (s.dest == Dest::Normal && s.keep == KeepKind::None)
                startKeep(KeepKind::Header);
            else
                s.dest = Dest::Skip;
            break;
        case Kw::footnote:
            startNote();
            break;
        case Kw::object:
            if (s.dest == Dest::Normal) startObject();
            break;
        case Kw::result:
            startResult();
            break;
        default:
            break;
    }
}

}  // namespace richtext
