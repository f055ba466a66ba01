// The reader's keyword table.

#include "richtext/RtfKeywords.h"

#include <QTextFrameFormat>
#include <array>
#include <cstdint>
#include <cstring>

namespace richtext {

namespace {

// Pairs a control word's spelling with its entry. keywordTable stores pointers to the info members
// in place, so kKeywords must stay in static storage while lookups run.
struct Named {
    const char* name;
    KwInfo info;
};

// A Flag entry takes no number and keeps the full int range. aux carries extra data for the
// handler: a side for Kw::clbrdr (the table gives t 0, l 1, b 2, r 3), or a Blip or border style
// through blip() and border().
constexpr KwInfo flag(Kw k, char16_t aux = 0) {
    return {k, KwKind::Flag, 0, INT_MIN, INT_MAX, aux};
}
// Only kw and kind are set; the rest keep KwInfo's member defaults. onWord passes a toggle only
// whether its number is missing or non-zero, so def and the range are never read.
constexpr KwInfo toggle(Kw k) {
    return {k, KwKind::Toggle};
}
// def stands in when the word has no number, then KwInfo::value clamps to [lo, hi]. For "fs",
// built as value(Kw::fs, 24, 2, 3276): a bare \fs gives 24, \fs1 gives 2, and \fs99999 gives 3276.
constexpr KwInfo value(Kw k, int def = 0, int lo = INT_MIN, int hi = INT_MAX) {
    return {k, KwKind::Value, def, lo, hi};
}
// A symmetric range, so negative indents survive: \li-40000 clamps to -31680, while \li500 stays
// 500.
constexpr KwInfo twips(Kw k) {
    return value(k, 0, -kMaxTwips, kMaxTwips);
}
// Spacing cannot go negative: \sb-100 becomes 0, and \sb40000 becomes 31680.
constexpr KwInfo spacing(Kw k) {
    return value(k, 0, 0, kMaxTwips);
}
// Picture dimensions clamp to [0, 1000000], so a negative \picw reads as 0.
constexpr KwInfo picSize(Kw k) {
    return value(k, 0, 0, 1000000);
}
// The lower bound of 1 keeps a scale from being zero or negative. A bare \picscalex takes def 0,
// which clamps up to 1.
constexpr KwInfo picScale(Kw k) {
    return value(k, 0, 1, 10000);
}
// readStarred decides whether onWord still acts on the word after a \* marker. Without it, a
// starred group starting with this word is skipped rather than read.
constexpr KwInfo dest(Kw k, bool readStarred = false) {
    return {k, KwKind::Destination, 0, INT_MIN, INT_MAX, 0, readStarred};
}
// Every skipped destination shares Kw::skipdest, so the dispatcher treats all of them alike. They
// are not readStarred, so after \* they take onWord's ignorable branch, which sets Dest::Skip
// because the word is known.
constexpr KwInfo skipped() {
    return dest(Kw::skipdest);
}
// For Kw::character, aux holds the character the word stands for; the other symbol words leave it
// 0.
constexpr KwInfo symbol(Kw k, char16_t ch = 0) {
    return {k, KwKind::Symbol, 0, INT_MIN, INT_MAX, ch};
}
constexpr KwInfo character(char16_t ch) {
    return symbol(Kw::character, ch);
}
// The Blip enumerator travels in aux as a char16_t, and the handler must cast it back to Blip.
constexpr KwInfo blip(Blip b) {
    return flag(Kw::blip, char16_t(b));
}
// The QTextFrameFormat::BorderStyle value is stored in aux, narrowed to char16_t.
constexpr KwInfo border(QTextFrameFormat::BorderStyle style) {
    return flag(Kw::brdrstyle, char16_t(style));
}

// clang-format off
const Named kKeywords[] = {
    // header and the tables of the header
    {"ansi", flag(Kw::ansi)}, {"mac", flag(Kw::mac)}, {"pc", flag(Kw::pc)}, {"pca", flag(Kw::pca)},
    {"ansicpg", value(Kw::ansicpg)}, {"deff", value(Kw::deff)},
    {"fonttbl", dest(Kw::fonttbl)}, {"colortbl", dest(Kw::colortbl)},
    {"f", value(Kw::f)}, {"fcharset", value(Kw::fcharset)}, {"fprq", value(Kw::fprq)},
    {"cpg", value(Kw::cpg)},
    {"red", value(Kw::red, 0, 0, 255)}, {"green", value(Kw::green, 0, 0, 255)},
    {"blue", value(Kw::blue, 0, 0, 255)},
    // destinations skipped whole
    {"stylesheet", skipped()}, {"info", skipped()}, {"listtable", skipped()},
    {"listoverridetable", skipped()}, {"revtbl", skipped()}, {"pntxta", skipped()},
    {"pntxtb", skipped()}, {"filetbl", skipped()}, {"rsidtbl", skipped()},
    {"author", skipped()}, {"operator", skipped()}, {"title", skipped()},
    {"subject", skipped()}, {"keywords", skipped()}, {"comment", skipped()},
    {"doccomm", skipped()},
    {"themedata", skipped()}, {"colorschememapping", skipped()},
    {"datastore", skipped()}, {"latentstyles", skipped()}, {"xmlnstbl", skipped()},
    {"generator", skipped()}, {"txe", skipped()}, {"xe", skipped()}, {"tc", skipped()},
    {"nesttableprops", skipped()}, {"fldtype", skipped()}, {"datafield", skipped()},
    {"mmathPr", skipped()}, {"pgdsctbl", skipped()}, {"private", skipped()},
    {"template", skipped()},
    // groups not shown but kept: written back as they were read
    {"header", dest(Kw::header)}, {"footer", dest(Kw::header)},
    {"headerl", dest(Kw::header)}, {"headerr", dest(Kw::header)},
    {"headerf", dest(Kw::header)}, {"footerl", dest(Kw::header)},
    {"footerr", dest(Kw::header)}, {"footerf", dest(Kw::header)},
    {"bkmkstart", dest(Kw::kept, true)}, {"bkmkend", dest(Kw::kept, true)},
    {"objdata", dest(Kw::kept, true)}, {"objclass", dest(Kw::kept, true)},
    {"annotation", dest(Kw::kept, true)}, {"atnid", dest(Kw::kept, true)},
    {"atnauthor", dest(Kw::kept, true)},
    // notes
    {"footnote", dest(Kw::footnote, true)}, {"chftn", symbol(Kw::chftn)},
    {"ftnalt", {Kw::ftnalt, KwKind::Flag, 0, INT_MIN, INT_MAX, 0, false, true}},
    // text
    {"par", symbol(Kw::par)}, {"sect", symbol(Kw::par)}, {"page", symbol(Kw::page)},
    {"line", symbol(Kw::line)}, {"softline", symbol(Kw::line)}, {"tab", symbol(Kw::tab)},
    {"u", value(Kw::u)}, {"uc", value(Kw::uc, 0, 0, 10)}, {"bin", value(Kw::bin)},
    {"cell", symbol(Kw::cell)}, {"row", symbol(Kw::row)}, {"nestcell", symbol(Kw::nestcell)},
    {"nestrow", symbol(Kw::nestrow)},
    {"emdash", character(0x2014)}, {"endash", character(0x2013)}, {"emspace", character(0x2003)},
    {"enspace", character(0x2002)}, {"qmspace", character(0x2005)}, {"bullet", character(0x2022)},
    {"lquote", character(0x2018)}, {"rquote", character(0x2019)}, {"ldblquote", character(0x201C)},
    {"rdblquote", character(0x201D)}, {"zwj", character(0x200D)}, {"zwnj", character(0x200C)},
    {"ltrmark", character(0x200E)}, {"rtlmark", character(0x200F)},
    // character formatting
    {"plain", flag(Kw::plain)}, {"fs", value(Kw::fs, 24, 2, 3276)},
    {"b", toggle(Kw::b)}, {"i", toggle(Kw::i)},
    {"ul", toggle(Kw::ul)}, {"uld", toggle(Kw::ul)}, {"uldb", toggle(Kw::ul)},
    {"uldash", toggle(Kw::ul)}, {"uldashd", toggle(Kw::ul)}, {"uldashdd", toggle(Kw::ul)},
    {"ulhwave", toggle(Kw::ul)}, {"ulth", toggle(Kw::ul)}, {"ulw", toggle(Kw::ul)},
    {"ulwave", toggle(Kw::ul)}, {"ulldash", toggle(Kw::ul)}, {"ulthd", toggle(Kw::ul)},
    {"ulthdash", toggle(Kw::ul)}, {"ulnone", flag(Kw::ulnone)},
    {"strike", toggle(Kw::strike)}, {"striked", toggle(Kw::strike)},
    {"sub", toggle(Kw::sub)}, {"super", toggle(Kw::super)}, {"nosupersub", flag(Kw::nosupersub)},
    {"cf", value(Kw::cf, -1)},
    // background: 0 is none
    {"cb", value(Kw::cb)}, {"highlight", value(Kw::cb)}, {"chcbpat", value(Kw::cb)},
    {"v", toggle(Kw::v)}, {"protect", toggle(Kw::protect)}, {"disabled", toggle(Kw::disabled)},
    // associated character properties
    {"loch", flag(Kw::loch)}, {"hich", flag(Kw::hich)}, {"dbch", flag(Kw::dbch)},
    {"rtlch", flag(Kw::rtlch)}, {"ltrch", flag(Kw::ltrch)}, {"fcs", value(Kw::fcs)},
    {"af", value(Kw::af)}, {"afs", value(Kw::afs, 24, 2, 3276)},
    {"ab", toggle(Kw::ab)}, {"ai", toggle(Kw::ai)},
    // paragraph formatting
    {"pard", flag(Kw::pard)}, {"ql", flag(Kw::ql)}, {"qr", flag(Kw::qr)}, {"qc", flag(Kw::qc)},
    {"qj", flag(Kw::qj)}, {"qd", flag(Kw::qj)},
    {"li", twips(Kw::li)}, {"ri", twips(Kw::ri)}, {"fi", twips(Kw::fi)},
    {"sb", spacing(Kw::sb)}, {"sa", spacing(Kw::sa)}, {"sl", twips(Kw::sl)},
    {"slmult", toggle(Kw::slmult)}, {"intbl", toggle(Kw::intbl)},
    {"ls", value(Kw::ls, 0, 0)},
    {"pntext", dest(Kw::listtext, true)}, {"listtext", dest(Kw::listtext, true)},
    {"pn", dest(Kw::pn, true)},
    {"pnlvlblt", flag(Kw::pnlvlblt)}, {"pnlvlbody", flag(Kw::pnlvlbody)},
    {"pnlvlcont", flag(Kw::pnlvlbody)},
    {"trowd", flag(Kw::trowd)}, {"cellx", twips(Kw::cellx)}, {"trleft", twips(Kw::trleft)},
    {"clmgf", flag(Kw::clmgf)}, {"clmrg", flag(Kw::clmrg)}, {"clvmgf", flag(Kw::clvmgf)},
    {"clvmrg", flag(Kw::clvmrg)}, {"clcbpat", value(Kw::clcbpat, 0, 0)},
    {"clbrdrt", flag(Kw::clbrdr, 0)}, {"clbrdrl", flag(Kw::clbrdr, 1)},
    {"clbrdrb", flag(Kw::clbrdr, 2)}, {"clbrdrr", flag(Kw::clbrdr, 3)},
    {"brdrt", flag(Kw::brdrside)}, {"brdrl", flag(Kw::brdrside)}, {"brdrb", flag(Kw::brdrside)},
    {"brdrr", flag(Kw::brdrside)}, {"box", flag(Kw::brdrside)}, {"brdrbtw", flag(Kw::brdrside)},
    {"brdrbar", flag(Kw::brdrside)}, {"trbrdrt", flag(Kw::brdrside)},
    {"trbrdrl", flag(Kw::brdrside)}, {"trbrdrb", flag(Kw::brdrside)},
    {"trbrdrr", flag(Kw::brdrside)}, {"trbrdrh", flag(Kw::brdrside)},
    {"trbrdrv", flag(Kw::brdrside)},
    {"brdrs", border(QTextFrameFormat::BorderStyle_Solid)},
    {"brdrth", border(QTextFrameFormat::BorderStyle_Solid)},
    {"brdrhair", border(QTextFrameFormat::BorderStyle_Solid)},
    {"brdrsh", border(QTextFrameFormat::BorderStyle_Solid)},
    {"brdrdb", border(QTextFrameFormat::BorderStyle_Double)},
    {"brdrdot", border(QTextFrameFormat::BorderStyle_Dotted)},
    {"brdrdash", border(QTextFrameFormat::BorderStyle_Dashed)},
    {"brdrdashsm", border(QTextFrameFormat::BorderStyle_Dashed)},
    {"brdrdashd", border(QTextFrameFormat::BorderStyle_DotDash)},
    {"brdrdashdd", border(QTextFrameFormat::BorderStyle_DotDotDash)},
    {"brdrinset", border(QTextFrameFormat::BorderStyle_Inset)},
    {"brdroutset", border(QTextFrameFormat::BorderStyle_Outset)},
    {"brdrnone", border(QTextFrameFormat::BorderStyle_None)},
    {"brdrnil", border(QTextFrameFormat::BorderStyle_None)},
    {"brdrw", value(Kw::brdrw, 0, 0, 255)}, {"brdrcf", value(Kw::brdrcf, 0, 0)},
    // pictures, objects, fields
    {"pict", dest(Kw::pict, true)},
    {"pngblip", blip(Blip::Png)}, {"jpegblip", blip(Blip::Jpeg)}, {"dibitmap", blip(Blip::Dib)},
    {"wbitmap", blip(Blip::Wbitmap)}, {"emfblip", blip(Blip::Emf)},
    {"wmetafile", blip(Blip::Wmf)},  // its number is the mapping mode
    {"picw", picSize(Kw::picw)}, {"pich", picSize(Kw::pich)},
    {"picwgoal", picSize(Kw::picwgoal)}, {"pichgoal", picSize(Kw::pichgoal)},
    {"picscalex", picScale(Kw::picscalex)}, {"picscaley", picScale(Kw::picscaley)},
    {"shppict", dest(Kw::shppict, true)}, {"nonshppict", dest(Kw::nonshppict)},
    {"object", dest(Kw::object)}, {"result", dest(Kw::result, true)},
    {"field", dest(Kw::field)}, {"fldinst", dest(Kw::fldinst, true)},
    {"fldrslt", dest(Kw::fldrslt, true)}, {"upr", dest(Kw::upr)},
    // \ud ends the skipped branch of \upr, so it is seen there
    {"ud", {Kw::ud, KwKind::Destination, 0, INT_MIN, INT_MAX, 0, true, true}},
};
// clang-format on

}  // namespace

// Every control word of a document is looked up here: an open-addressing
// table keyed by an FNV-1a hash, four times as many slots as names, so a
// lookup is one hash over the word and nearly always one comparison.
namespace {
// kSlots must be a power of two, because indices are masked with kSlots - 1 rather than taken
// modulo.
constexpr std::size_t kSlots = 1024;
// This keeps the table at most a quarter full. An empty slot must always exist, because a lookup
// of an unknown word stops only on reaching one; a full table would make that loop run forever.
static_assert(kSlots >= 4 * std::size(kKeywords), "keep the table sparse");

// FNV-1a over the word's bytes. Each byte is XORed in as unsigned char, so bytes at or above 0x80
// are not sign-extended. Building and lookup both call this, so they always agree on the starting
// slot.
std::uint32_t hashWord(std::string_view w) {
    std::uint32_t h = 2166136261u;
    for (char c : w) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// A slot with a null info is empty. name views the string literal in kKeywords, which lives as
// long as the program.
struct Slot {
    std::string_view name;
    const KwInfo* info = nullptr;
};

// The table is built once, on the first call; a function-local static is initialised only once
// even when threads race. Collisions use linear probing: if two names both start at slot 5, the
// one placed first takes 5 and the other takes 6, wrapping from 1023 to 0.
const std::array<Slot, kSlots>& keywordTable() {
    static const std::array<Slot, kSlots> table = [] {
        std::array<Slot, kSlots> t{};
        for (const Named& k : kKeywords) {
            const std::string_view name(k.name);
            // The mask keeps the hash's low ten bits as the starting slot.
            std::size_t i = hashWord(name) & (kSlots - 1);
            while (t[i].info && t[i].name != name) i = (i + 1) & (kSlots - 1);
            t[i] = Slot{name, &k.info};  // a name listed twice: the later entry holds
        }
        return t;
    }();
    return table;
}
}  // namespace

// Probes from the same starting slot the builder used and steps forward the same way. It compares
// length before bytes, so most mismatches cost no memcmp. Matching is exact and case-sensitive.
const KwInfo* findKeyword(std::string_view word) {
    const auto& t = keywordTable();
    // The loop ends at the first empty slot, which the static_assert guarantees exists.
    for (std::size_t i = hashWord(word) & (kSlots - 1); t[i].info; i = (i + 1) & (kSlots - 1))
        if (t[i].name.size() == word.size() &&
            std::memcmp(t[i].name.data(), word.data(), word.size()) == 0)
            return t[i].info;
    // nullptr means the reader ignores the word. onWord then returns, unless a \* before it makes
    // the group kept or skipped.
    return nullptr;
}

}  // namespace richtext
