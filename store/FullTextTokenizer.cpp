// The full-text tokenizer and the SQL functions the index's triggers call,
// registered on every handle the store opens.
#include <QByteArray>
#include <cstring>
#include <string>

#include "richtext/core/RtfPlainText.h"
#include "store/EngineDetail.h"
#include "store/FullText.h"
#include "store/FullTextDetail.h"

namespace store {

using namespace fulltext;

namespace fulltext {

// Moves full-width forms U+FF01..U+FF5E onto U+0021..U+007E by subtracting 0xFEE0, so U+FF21
// becomes 'A' and then 'a'. The ideographic space becomes an ASCII space. ASCII is lowercased
// directly, and everything else goes through Qt's lowercase mapping. The tokenizer, the query
// parser and the hit search all fold through this function, so their words agree.
char32_t foldChar(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;  // full-width ASCII
    else if (c == 0x3000)
        c = u' ';
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toLower(c);
}

// ASCII letters and digits are WordChar, and all other ASCII is Separator. Beyond ASCII, cased
// letters, digits, other numbers and combining marks are WordChar, and punctuation, symbols and
// spaces are Separator.
CharClass classOf(char32_t c) {
    if (c < 0x80) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return WordChar;
        return Separator;
    }
    switch (QChar::category(c)) {
        case QChar::Letter_Other:
            return SingleChar;  // Chinese and other scripts without spaces
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return WordChar;
        default:
            return Separator;
    }
}

}  // namespace fulltext

namespace {

// One code point of UTF-8 at p (< end); *len gets its byte count. A broken
// sequence gives U+FFFD for one byte.
char32_t decodeUtf8(const unsigned char* p, const unsigned char* end, int* len) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    int n = 0;
    char32_t c = 0;
    // The lead byte sets the sequence length (2 to 4 bytes) and gives the payload bits it carries.
    // Each continuation byte then shifts in six more bits.
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
    } else {
        *len = 1;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the input consumes only its lead byte, so reading resumes
    // at the next byte.
    if (end - p < n) {
        *len = 1;
        return 0xFFFD;
    }
    for (int i = 1; i < n; ++i) {
        // A byte without the 10xxxxxx continuation pattern stops the sequence; the caller reads
        // that byte again as a new lead.
        if ((p[i] & 0xC0) != 0x80) {
            *len = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    *len = n;
    return c;
}

// Encodes one code point as 1 to 4 bytes chosen by its range. Folded tokens can differ in length
// from the input: a full-width letter takes three bytes in, one byte out.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// ---------------------------------------------------------------- the tokenizer
// The FTS3 tokenizer interface (fts3_tokenizer.h, which the engine's
// development package does not install; the layout is fixed by the engine).

struct sqlite3_tokenizer_module;
struct sqlite3_tokenizer {
    const sqlite3_tokenizer_module* pModule;
};
struct sqlite3_tokenizer_cursor {
    sqlite3_tokenizer* pTokenizer;
};
struct sqlite3_tokenizer_module {
    int iVersion;
    int (*xCreate)(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer);
    int (*xDestroy)(sqlite3_tokenizer* pTokenizer);
    int (*xOpen)(sqlite3_tokenizer* pTokenizer, const char* pInput, int nBytes,
                 sqlite3_tokenizer_cursor** ppCursor);
    int (*xClose)(sqlite3_tokenizer_cursor* pCursor);
    int (*xNext)(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes,
                 int* piStartOffset, int* piEndOffset, int* piPosition);
};

// A cursor over one input: p walks from begin to end, and position holds the last position given
// out (-1 before the first token). token holds the current folded token; its data pointer goes to
// the engine and stays valid until the next tokNext or tokClose.
struct Cursor : sqlite3_tokenizer_cursor {
    const unsigned char* begin;
    const unsigned char* p;
    const unsigned char* end;
    int position = -1;
    std::string token;
};

// The tokenizer takes no arguments and keeps no settings, so a zeroed struct from sqlite3_malloc
// is enough; tokDestroy frees it with sqlite3_free.
int tokCreate(int, const char* const*, sqlite3_tokenizer** out) {
    auto* t = static_cast<sqlite3_tokenizer*>(sqlite3_malloc(sizeof(sqlite3_tokenizer)));
    if (!t) return SQLITE_NOMEM;
    std::memset(t, 0, sizeof *t);
    *out = t;
    return SQLITE_OK;
}

int tokDestroy(sqlite3_tokenizer* t) {
    sqlite3_free(t);
    return SQLITE_OK;
}

int tokOpen(sqlite3_tokenizer*, const char* input, int n, sqlite3_tokenizer_cursor** out) {
    // Allocated with nothrow new to match the delete in tokClose; a failed allocation is reported
    // as SQLITE_NOMEM instead of throwing through the engine.
    auto* c = new (std::nothrow) Cursor;
    if (!c) return SQLITE_NOMEM;
    if (!input) n = 0;
    // A negative length means the input ends at a NUL byte.
    if (n < 0) n = input ? int(std::strlen(input)) : 0;
    c->begin = c->p = reinterpret_cast<const unsigned char*>(input);
    c->end = c->begin + n;
    *out = c;
    return SQLITE_OK;
}

int tokClose(sqlite3_tokenizer_cursor* base) {
    delete static_cast<Cursor*>(base);
    return SQLITE_OK;
}

int tokNext(sqlite3_tokenizer_cursor* base, const char** token, int* nBytes, int* start,
            int* endOffset, int* position) {
    auto* c = static_cast<Cursor*>(base);
    // In "ab cd" the tokens get positions 0 and 2. Two SingleChar characters in a row get 0 and 1.
    // Separators before the first token add no hole, because position is still -1.
    bool gap = false;
    int len = 0;
    char32_t ch = 0;
    CharClass cls = Separator;
    while (c->p < c->end) {
        ch = foldChar(decodeUtf8(c->p, c->end, &len));
        cls = classOf(ch);
        if (cls != Separator) break;
        gap = true;
        c->p += len;
    }
    // The offsets are byte offsets into the unfolded input, while the token itself is folded
    // UTF-8.
    if (c->p >= c->end) return SQLITE_DONE;
    *start = int(c->p - c->begin);
    c->token.clear();
    appendUtf8(c->token, ch);
    c->p += len;
    // A SingleChar token ends after its one character, so each such character is indexed alone and
    // a phrase of them matches consecutive characters.
    if (cls == WordChar) {
        while (c->p < c->end) {
            const char32_t d = foldChar(decodeUtf8(c->p, c->end, &len));
            if (classOf(d) != WordChar) break;
            appendUtf8(c->token, d);
            c->p += len;
        }
    }
    // A separator leaves a hole, so that a phrase never spans one.
    c->position += (gap && c->position >= 0) ? 2 : 1;
    *endOffset = int(c->p - c->begin);
    *token = c->token.data();
    *nBytes = int(c->token.size());
    *position = c->position;
    return SQLITE_OK;
}

// Version 0, with the callbacks in the order of the struct.
const sqlite3_tokenizer_module kModule = {0, tokCreate, tokDestroy, tokOpen, tokClose, tokNext};

// ---------------------------------------------------------------- the text function

void plainTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL content gives an empty text, so an article without a body is indexed and shown as
    // empty.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    const bool isFormat =
        sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_int(argv[0]) != 0;
    // Read as bytes so that blob and text content are handled alike. Only content flagged as
    // formatted and starting as RTF is converted; any other content is passed through as text.
    const char* data = static_cast<const char*>(sqlite3_value_blob(argv[1]));
    const int n = sqlite3_value_bytes(argv[1]);
    if (!data) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    // fromRawData wraps argv[1]'s buffer without copying; that buffer lasts for this call.
    const QByteArray bytes = QByteArray::fromRawData(data, n);
    if (!isFormat || !richtext::startsAsRtf(bytes)) {
        // SQLITE_TRANSIENT makes the engine copy the result, because data and text are gone after
        // the return.
        sqlite3_result_text(ctx, data, n, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray text = richtext::rtfPlainText(bytes).toUtf8();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Indexes of the earlier kind kept their texts zlib-compressed through these
// two functions; such an index works (its triggers fire on every write) until
// the next build replaces it, so the functions stay registered. Short texts
// stay as they are.
constexpr int kCompressFrom = 64;

// Texts under 64 bytes come back as text, and longer ones as a level-1 qCompress blob. The stored
// type tells unzipFunction whether to inflate.
void zipFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    if (!data || n < kCompressFrom) {
        sqlite3_result_text(ctx, data ? data : "", data ? n : 0, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray z = qCompress(reinterpret_cast<const uchar*>(data), n, 1);
    sqlite3_result_blob(ctx, z.constData(), int(z.size()), SQLITE_TRANSIENT);
}

// Blobs are inflated and every other type passes through unchanged, matching what zipFunction
// stores.
void unzipFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_BLOB: {
            const QByteArray z = qUncompress(static_cast<const uchar*>(sqlite3_value_blob(argv[0])),
                                             sqlite3_value_bytes(argv[0]));
            sqlite3_result_text(ctx, z.constData(), int(z.size()), SQLITE_TRANSIENT);
            return;
        }
        default:
            sqlite3_result_value(ctx, argv[0]);
    }
}

}  // namespace

// Registers the text function, the two compression functions and then the tokenizer; any failure
// goes to detail::fail.
void registerFullText(sqlite3* db) {
    if (sqlite3_create_function_v2(db, "yunjan_plaintext", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &plainTextFunction, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        detail::fail(db, QStringLiteral("registering the text function"));
    if (sqlite3_create_function_v2(db, "yunjan_zip", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &zipFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "yunjan_unzip", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &unzipFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        detail::fail(db, QStringLiteral("registering the compression functions"));
    // Registering a tokenizer takes its address through SQL; the door for
    // that is opened only for this one statement.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr);
    // fts3_tokenizer takes the pointer's own bytes as a blob, so the address of the variable
    // module is bound, sizeof a pointer long. SQLITE_STATIC is enough because module outlives the
    // statement.
    const sqlite3_tokenizer_module* module = &kModule;
    int rc = SQLITE_OK;
    {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT fts3_tokenizer('yunjan', ?)", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_blob(st, 1, &module, sizeof module, SQLITE_STATIC);
            rc = sqlite3_step(st);
            // The call returns one row, and a row means success.
            if (rc == SQLITE_ROW) rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
    }
    // Closed again before the error check, so a failed registration does not leave it open.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    if (rc != SQLITE_OK) detail::fail(db, QStringLiteral("registering the tokenizer"));
}

// Applies the same rule as yunjan_plaintext: RTF is converted only when it is flagged and starts
// as RTF, and anything else is decoded as UTF-8.
QString articlePlainText(bool isFormat, const QByteArray& content) {
    if (isFormat && richtext::startsAsRtf(content)) return richtext::rtfPlainText(content);
    return QString::fromUtf8(content);
}

}  // namespace store
