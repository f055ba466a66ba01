/*
 * Each row is held as one packed record: an 8-byte rowid, then each field as a tag byte followed
 * by its value. Integers and reals take 8 bytes in native order. Text and blobs take a 4-byte
 * length and then the bytes, and a null is the tag alone. `read` builds a record in `scratch_` and
 * copies it into the arena. `rows_` holds only pointers into the arena, so `append`, `replace`,
 * `erase` and sorting move pointers, never bytes. Fields are found by walking from the start of
 * the record.
 */
#include "store/RowStore.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>

#include "store/EngineDetail.h"

namespace store::detail {

namespace {

// The tag byte that opens every field; the byte layout that follows it depends on this value.
enum Tag : char { kNull = 0, kInt = 1, kReal = 2, kText = 3, kBlob = 4 };

// Returns the start of the next field: 9 bytes on for an integer or real, 5 + n for text or a blob
// of n bytes (text "abc" moves 8), and 1 for a null or an unknown tag.
const char* skip(const char* p) {
    switch (*p) {
        case kInt:
        case kReal:
            return p + 9;
        case kText:
        case kBlob: {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            return p + 5 + n;
        }
        default:
            return p + 1;
    }
}

// A tag outside the four value kinds decodes as an invalid QVariant, the same as a null.
QVariant decode(const char* p) {
    switch (*p) {
        case kInt: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(qlonglong(v));
        }
        case kReal: {
            double v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(v);
        }
        case kText:
        case kBlob: {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            if (*p == kText) return QVariant(QString::fromUtf8(p + 5, qsizetype(n)));
            return QVariant(QByteArray(p + 5, qsizetype(n)));
        }
        default:
            return QVariant();
    }
}

}  // namespace

// Records in chunks of a megabyte; a larger record gets its own block.
class RowStore::Arena {
  public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    // reset frees the oversized blocks; the chunks it keeps are freed here.
    ~Arena() {
        reset();
        for (char* c : chunks_) ::operator delete(c);
    }
    // Bump allocation: a request that does not fit in the rest of the current chunk moves to the
    // next chunk. After a reset that next chunk is an existing one, and a new chunk is allocated
    // only past the end. For example, with used_ at 1,048,000 a 1,000-byte record starts the next
    // chunk at offset 0, and the remaining 576 bytes stay unused.
    char* alloc(size_t n) {
        if (n > kChunk) {
            big_.push_back(static_cast<char*>(::operator new(n)));
            return big_.back();
        }
        // current_ can equal chunks_.size() only before the first chunk exists.
        if (current_ >= chunks_.size() || used_ + n > kChunk) {
            if (current_ < chunks_.size()) ++current_;
            if (current_ == chunks_.size())
                chunks_.push_back(static_cast<char*>(::operator new(kChunk)));
            used_ = 0;
        }
        char* p = chunks_[current_] + used_;
        used_ += n;
        return p;
    }
    // Keeps the chunks, so records handed out earlier get overwritten by later allocations; rows_
    // must be emptied first, as clear does.
    void reset() {
        for (char* b : big_) ::operator delete(b);
        big_.clear();
        current_ = 0;
        used_ = 0;
    }

  private:
    static constexpr size_t kChunk = 1 << 20;
    std::vector<char*> chunks_;
    std::vector<char*> big_;
    size_t current_ = 0;
    size_t used_ = 0;
};

RowStore::RowStore() : arena_(std::make_unique<Arena>()) {}

RowStore::~RowStore() = default;

void RowStore::clear() {
    rows_.clear();
    arena_->reset();
}

// The returned record lives until the next clear, whether or not it is ever appended.
const char* RowStore::read(sqlite3_stmt* st, int first, int n, qint64 rowid) {
    scratch_.resize(8);
    std::memcpy(scratch_.data(), &rowid, 8);
    for (int c = first; c < first + n; ++c) appendValue(st, c);
    char* p = arena_->alloc(scratch_.size());
    std::memcpy(p, scratch_.data(), scratch_.size());
    return p;
}

// The text or blob pointer is fetched before sqlite3_column_bytes, the order SQLite requires for
// the length to match that representation. An empty value can give a null pointer, so its bytes
// are copied only when len is nonzero.
void RowStore::appendValue(sqlite3_stmt* st, int col) {
    const int type = sqlite3_column_type(st, col);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        char buf[9];
        buf[0] = type == SQLITE_INTEGER ? kInt : kReal;
        if (type == SQLITE_INTEGER) {
            const qint64 v = sqlite3_column_int64(st, col);
            std::memcpy(buf + 1, &v, 8);
        } else {
            const double v = sqlite3_column_double(st, col);
            std::memcpy(buf + 1, &v, 8);
        }
        scratch_.insert(scratch_.end(), buf, buf + 9);
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const void* data = type == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(st, col))
                               : sqlite3_column_blob(st, col);
        const quint32 len = quint32(sqlite3_column_bytes(st, col));
        char head[5];
        head[0] = type == SQLITE_TEXT ? kText : kBlob;
        std::memcpy(head + 1, &len, 4);
        scratch_.insert(scratch_.end(), head, head + 5);
        const char* bytes = static_cast<const char*>(data);
        if (len) scratch_.insert(scratch_.end(), bytes, bytes + len);
    } else {
        scratch_.push_back(kNull);
    }
}

qint64 RowStore::rowid(int row) const {
    qint64 v;
    std::memcpy(&v, rows_[size_t(row)], 8);
    return v;
}

// Walks `slot` fields from the rowid, so the cost grows with the slot. The slot must be below the
// record's field count; nothing checks it.
const char* RowStore::at(int row, int slot) const {
    const char* p = rows_[size_t(row)] + 8;
    for (int i = 0; i < slot; ++i) p = skip(p);
    return p;
}

QVariant RowStore::field(int row, int slot) const {
    return decode(at(row, slot));
}

// True for an empty store.
bool RowStore::integersOnly(int slot) const {
    for (int r = 0; r < count(); ++r) {
        const char tag = *at(r, slot);
        if (tag != kInt && tag != kNull) return false;
    }
    return true;
}

// Both bounds are inclusive, and reals, text and nulls are left alone. With lo 3, hi 5 and delta
// 1, the values 3, 4, 5 become 4, 5, 6 while 6 stays 6, so afterwards two rows hold 6.
void RowStore::shiftIntegers(int slot, qint64 lo, qint64 hi, qint64 delta, qint64 except) {
    for (int r = 0; r < count(); ++r) {
        // The records are the store's own memory; only this changes them.
        char* p = const_cast<char*>(at(r, slot));
        if (*p != kInt || rowid(r) == except) continue;
        qint64 v;
        std::memcpy(&v, p + 1, 8);
        if (v < lo || v > hi) continue;
        v += delta;
        std::memcpy(p + 1, &v, 8);
    }
}

// A non-null value that is not an integer sorts as 0.
void RowStore::sortByInteger(int slot, int from, int to) {
    struct Key {
        bool notNull;
        qint64 value;
        qint64 rowid;
        const char* rec;
    };
    auto less = [](const Key& a, const Key& b) {
        if (a.notNull != b.notNull) return !a.notNull;
        if (a.value != b.value) return a.value < b.value;
        return a.rowid < b.rowid;
    };
    auto keyOf = [&](int r) {
        const char* p = at(r, slot);
        qint64 v = 0;
        if (*p == kInt) std::memcpy(&v, p + 1, 8);
        return Key{*p != kNull, v, rowid(r), rows_[size_t(r)]};
    };
    const int n = count();
    // The rotation puts row `from` at position `to` and shifts the rows between by one. With from
    // 2 and to 5, rows 3..5 become 2..4 and row 2 becomes 5.
    if (from >= 0 && to >= 0 && from < n && to < n) {
        // One row changed its place: moving it costs the distance, and one
        // pass tells whether the rows are now in order.
        const auto f = rows_.begin() + from, t = rows_.begin() + to;
        if (from < to)
            std::rotate(f, f + 1, t + 1);
        else
            std::rotate(t, f, f + 1);
        bool ordered = true;
        // The order check is one linear pass. If it fails, the rotated rows are simply sorted in
        // full below.
        for (int r = 1; r < n && ordered; ++r) ordered = !less(keyOf(r), keyOf(r - 1));
        if (ordered) return;
    }
    // The rowid tie-break makes every key distinct, so the unstable std::sort gives one fixed
    // order.
    std::vector<Key> keys;
    keys.reserve(rows_.size());
    for (int r = 0; r < n; ++r) keys.push_back(keyOf(r));
    std::sort(keys.begin(), keys.end(), less);
    for (size_t i = 0; i < keys.size(); ++i) rows_[i] = keys[i].rec;
}

}  // namespace store::detail
