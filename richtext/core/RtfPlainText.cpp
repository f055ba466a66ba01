#include "richtext/core/RtfPlainText.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "richtext/RtfTokenizer.h"
#include "richtext/core/CodePages.h"

namespace richtext {

namespace {

// Gives the iconv name for code pages not spelled "CP<n>"; for nullptr, get() builds "CP<n>", so
// 1251 opens as "CP1251".
const char* iconvName(int codePage) {
    switch (codePage) {
        case 936:
            return "CP936";
        case 950:
            return "CP950";
        case 932:
            return "CP932";
        case 949:
            return "CP949";
        case 1361:
            return "JOHAB";
        case 874:
            return "CP874";
        case 437:
            return "CP437";
        case 10000:
            return "MACINTOSH";
        case 1250:
        case 1251:
        case 1252:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258:
            return nullptr;  // named below
        default:
            return nullptr;  // "CP<n>"; a code page iconv does not know reads as Latin-1
    }
}

// One converter per code page for the thread's life: opening iconv for every
// run of bytes would cost more than the conversion.
class Decoders {
  public:
    // Failed opens are cached as iconv_t(-1) too, so only real handles are closed.
    ~Decoders() {
        for (auto& [cp, cd] : map_)
            if (cd != iconv_t(-1)) iconv_close(cd);
    }
    // Bytes all below 0x80 are appended as Latin-1 without touching iconv. When no converter
    // opens, each byte also becomes one Latin-1 character.
    void append(int codePage, const std::string& bytes, QString* out) {
        bool ascii = true;
        for (char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (ascii) {
            out->append(QLatin1StringView(bytes.data(), qsizetype(bytes.size())));
            return;
        }
        iconv_t cd = get(codePage);
        if (cd == iconv_t(-1)) {
            out->append(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
            return;
        }
        // Resets the cached converter's shift state, which the previous run of bytes may have left
        // changed.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char16_t> buf(bytes.size() + 4);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        // When the output buffer fills, iconv fails with E2BIG; what was produced is appended and
        // the loop converts the rest into the same buffer from its start.
        while (inLeft > 0) {
            char* o = reinterpret_cast<char*>(buf.data());
            size_t outLeft = buf.size() * sizeof(char16_t);
            const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
            const qsizetype produced = qsizetype((reinterpret_cast<char16_t*>(o) - buf.data()));
            out->append(QStringView(buf.data(), produced));
            // Any other failure, including a multibyte sequence cut off at the end, drops one
            // input byte and goes on, so the loop always drains the input.
            if (r == size_t(-1)) {
                if (errno == E2BIG) continue;
                // a byte that is no character of the code page: skip it
                ++in;
                --inLeft;
            }
        }
    }

  private:
    // The result is cached even when iconv_open fails, so an unknown code page is tried once per
    // thread and then read as Latin-1.
    iconv_t get(int codePage) {
        auto it = map_.find(codePage);
        if (it != map_.end()) return it->second;
        std::string name;
        if (const char* n = iconvName(codePage))
            name = n;
        else
            name = "CP" + std::to_string(codePage);
        iconv_t cd = iconv_open("UTF-16LE", name.c_str());
        map_.emplace(codePage, cd);
        return cd;
    }
    std::unordered_map<int, iconv_t> map_;
};

// iconv descriptors carry conversion state, so each thread keeps its own set, closed when the
// thread ends.
Decoders& decoders() {
    static thread_local Decoders d;
    return d;
}

// State of one RTF group. It is copied on each '{' so inner groups inherit it, and popped on '}'
// so the outer state comes back.
struct Group {
    bool skip = false;       // text of this group is not shown
    bool fontTable = false;  // inside \fonttbl
    bool upr = false;        // inside {\upr ...}: only the \ud branch counts
    bool hidden = false;     // \v
    bool note = false;       // the text of a footnote or endnote
    int font = -1;           // -1: the default font
    int uc = 1;
};

// Destinations whose text is not part of the plain text: marking the group skip hides everything
// inside it, nested groups included.
bool isSkippedDestination(std::string_view w) {
    static const char* const names[] = {"stylesheet",
                                        "info",
                                        "listtable",
                                        "listoverridetable",
                                        "revtbl",
                                        "header",
                                        "footer",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "pntxta",
                                        "pntxtb",
                                        "filetbl",
                                        "rsidtbl",
                                        "author",
                                        "operator",
                                        "title",
                                        "subject",
                                        "keywords",
                                        "comment",
                                        "doccomm",
                                        "objdata",
                                        "objclass",
                                        "themedata",
                                        "colorschememapping",
                                        "datastore",
                                        "latentstyles",
                                        "xmlnstbl",
                                        "generator",
                                        "annotation",
                                        "atnid",
                                        "atnauthor",
                                        "txe",
                                        "xe",
                                        "tc",
                                        "bkmkstart",
                                        "bkmkend",
                                        "nesttableprops",
                                        "fldtype",
                                        "datafield",
                                        "mmathPr",
                                        "pgdsctbl",
                                        "private",
                                        "template",
                                        "colortbl",
                                        "fldinst",
                                        "pict",
                                        "nonshppict",
                                        "pntext",
                                        "listtext",
                                        "pn"};
    for (const char* n : names)
        if (w == n) return true;
    return false;
}

// Destinations read even when marked \*.
bool isReadDestination(std::string_view w) {
    // Checked only after \*, where any other word makes the group skipped.
    return w == "shppict" || w == "ud" || w == "result" || w == "fldrslt" || w == "footnote";
}

class Pass {
  public:
    QString run(const QByteArray& rtf) {
        RtfTokenizer tz(rtf.constData(), std::size_t(rtf.size()));
        stack_.reserve(32);
        stack_.push_back(Group());
        // Set by \* and cleared by the next token, so it applies only to the word right after it.
        bool ignorable = false;
        int skipUnits = 0;
        for (;;) {
            const RtfToken t = tz.next();
            if (t.type == RtfToken::End) break;
            if (skipUnits > 0) {
                if (t.type == RtfToken::Text) {
                    if (t.word.size() <= std::size_t(skipUnits)) {
                        skipUnits -= int(t.word.size());
                        continue;
                    }
                    const std::string_view rest = t.word.substr(std::size_t(skipUnits));
                    skipUnits = 0;
                    text(rest);
                    continue;
                }
                if (t.type == RtfToken::Hex || t.type == RtfToken::Symbol ||
                    t.type == RtfToken::Word) {
                    --skipUnits;
                    if (t.type == RtfToken::Word && t.word == "bin" && t.hasParam)
                        tz.binary(t.param);
                    continue;
                }
                skipUnits = 0;
            }
            switch (t.type) {
                case RtfToken::Open:
                    ignorable = false;
                    // Nesting is capped at 4096 groups; deeper opens are only counted in
                    // overflow_, and their closes just decrement it, so the deepest kept state
                    // stays in force.
                    if (stack_.size() < 4096)
                        stack_.push_back(stack_.back());
                    else
                        ++overflow_;
                    break;
                case RtfToken::Close:
                    ignorable = false;
                    // Pending bytes are decoded before the group goes, so they use the font and
                    // target of the group they were read in.
                    flush();
                    if (overflow_ > 0) {
                        --overflow_;
                    } else if (stack_.size() > 1) {
                        stack_.pop_back();
                        // Back at depth 1, the document's outer group has closed and whatever
                        // follows it is ignored.
                        if (stack_.size() == 1) return finish();
                    }
                    break;
                case RtfToken::Symbol:
                    if (t.symbol == '*') {
                        ignorable = true;
                        break;
                    }
                    ignorable = false;
                    symbol(t.symbol);
                    break;
                case RtfToken::Word:
                    if (ignorable && !isReadDestination(t.word)) {
                        g().skip = true;
                    } else if (t.word == "bin") {
                        flush();
                        if (t.hasParam) tz.binary(t.param);
                    } else if (t.word == "u" && t.hasParam) {
                        if (shows()) {
                            flush();
                            target()->append(
                                QChar(char16_t(t.param < 0 ? t.param + 65536 : t.param)));
                        }
                        skipUnits = g().uc;
                    } else {
                        word(t);
                    }
                    ignorable = false;
                    break;
                case RtfToken::Hex: {
                    ignorable = false;
                    // A \'hh byte joins the current run, so a multibyte character written as
                    // several escapes is decoded as one.
                    const char byte = char(t.hex);
                    text(std::string_view(&byte, 1));
                    break;
                }
                case RtfToken::Text:
                    ignorable = false;
                    text(t.word);
                    break;
                case RtfToken::End:
                    break;
            }
        }
        return finish();
    }

  private:
    Group& g() { return stack_.back(); }
    bool shows() const {
        const Group& s = stack_.back();
        return !s.skip && !s.fontTable && !s.hidden;
    }

    // A font of -1 stands for the \deff font. A font with no entry, or with 0, uses ansiCodePage_,
    // which holds 936 until \ansicpg sets it.
    int codePageOf(int font) const {
        const int f = font < 0 ? deff_ : font;
        auto it = fonts_.find(f);
        if (it != fonts_.end() && it->second > 0) return it->second;
        return ansiCodePage_;
    }

    void flush() {
        if (bytes_.empty()) return;
        decoders().append(codePageOf(bytesFont_), bytes_, target());
        bytes_.clear();
    }

    void text(std::string_view s) {
        if (s.empty()) return;
        Group& c = g();
        if (c.fontTable) return;
        if (!shows()) return;
        // A font change ends the run, so each run is decoded with a single code page.
        if (!bytes_.empty() && bytesFont_ != c.font) flush();
        bytesFont_ = c.font;
        bytes_.append(s.data(), s.size());
    }

    void put(QChar ch) {
        if (!shows()) return;
        flush();
        target()->append(ch);
    }

    void symbol(char c) {
        switch (c) {
            case '\\':
            case '{':
            case '}': {
                // Escaped backslash and braces are literal bytes and join the run like text.
                const char b[1] = {c};
                text(std::string_view(b, 1));
                return;
            }
            case '~':
                put(QChar(0x00A0));
                return;
            case '_':
                put(QChar(u'-'));
                return;
            case '\n':
                put(QChar(u'\n'));
                return;
            case '\t':
                put(QChar(u'\t'));
                return;
            default:
                return;  // \- (optional hyphen) and the rest show nothing
        }
    }

    void word(const RtfToken& t) {
        Group& c = g();
        const std::string_view w = t.word;
        // Inside the font table, only the font number, \fcharset and \cpg are recorded; \f first
        // sets the entry to 0, and the later of \fcharset and \cpg wins.
        if (c.fontTable) {
            if (w == "f" && t.hasParam) {
                tableFont_ = t.param;
                fonts_[tableFont_] = 0;
            } else if (w == "fcharset" && tableFont_ >= 0) {
                fonts_[tableFont_] = codePageForCharset(t.param);
            } else if (w == "cpg" && tableFont_ >= 0 && t.param > 0) {
                fonts_[tableFont_] = t.param;
            }
            return;
        }
        if (w == "ud") {
            if (c.upr) c.skip = false;
            return;
        }
        if (c.skip) return;
        if (w == "par" || w == "sect" || w == "page" || w == "line" || w == "softline" ||
            w == "row" || w == "nestrow") {
            put(QChar(u'\n'));
        } else if (w == "trowd") {
            // a table starts on a line of its own
            flush();
            if (shows() && !target()->isEmpty() && !target()->endsWith(u'\n'))
                target()->append(u'\n');
        } else if (w == "tab" || w == "cell" || w == "nestcell") {
            put(QChar(u'\t'));
        } else if (w == "footnote") {
            // notes are read after the text, as the reader shows them
            flush();
            // Notes are separated by a newline, and setting note on the group sends every later
            // piece of text in it to notes_ through target().
            if (!c.note && !notes_.isEmpty() && !notes_.endsWith(u'\n')) notes_.append(u'\n');
            c.note = true;
        } else if (w == "fonttbl") {
            c.fontTable = true;
        } else if (w == "upr") {
            c.upr = true;
            c.skip = true;
        } else if (isSkippedDestination(w)) {
            c.skip = true;
        } else if (w == "f" && t.hasParam) {
            c.font = t.param;
        } else if (w == "plain") {
            // Resets only the font and \v; the skip and note states of the group stay.
            c.font = -1;
            c.hidden = false;
        } else if (w == "v") {
            // Bare \v hides text, and \v0 shows it again.
            c.hidden = !t.hasParam || t.param != 0;
        } else if (w == "uc" && t.hasParam) {
            c.uc = t.param < 0 ? 0 : t.param;
        } else if (w == "deff" && t.hasParam) {
            deff_ = t.param;
        } else if (w == "ansicpg" && t.hasParam && t.param > 0) {
            ansiCodePage_ = t.param;
        } else if (w == "emdash") {
            put(QChar(0x2014));
        } else if (w == "endash") {
            put(QChar(0x2013));
        } else if (w == "bullet") {
            put(QChar(0x2022));
        } else if (w == "lquote") {
            put(QChar(0x2018));
        } else if (w == "rquote") {
            put(QChar(0x2019));
        } else if (w == "ldblquote") {
            put(QChar(0x201C));
        } else if (w == "rdblquote") {
            put(QChar(0x201D));
        } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
            put(QChar(u' '));
        }
    }

    // The body comes first; the notes follow on a new line.
    QString finish() {
        flush();
        if (!notes_.isEmpty()) {
            if (!out_.isEmpty() && !out_.endsWith(u'\n')) out_.append(u'\n');
            out_ += notes_;
        }
        return out_;
    }

    QString* target() { return g().note ? &notes_ : &out_; }

    std::vector<Group> stack_;
    int overflow_ = 0;
    std::string bytes_;
    int bytesFont_ = -1;
    QString out_;
    QString notes_;                       // the text of the notes, which follows the rest
    std::unordered_map<int, int> fonts_;  // font number -> code page (0: the document's)
    int tableFont_ = -1;
    int deff_ = 0;
    int ansiCodePage_ = 936;
};

}  // namespace

// A new Pass for each call, so no state carries over between documents.
QString rtfPlainText(const QByteArray& rtf) {
    Pass p;
    return p.run(rtf);
}

// Skips a leading three-byte marker and spaces, tabs and line breaks, then compares five bytes:
// "\r\n{\rtf1" passes, and so would "{\rtfx", since nothing after the fifth byte is checked.
bool startsAsRtf(const QByteArray& bytes) {
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) i = 3;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

}  // namespace richtext
