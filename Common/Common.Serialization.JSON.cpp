// The JSON back-end of the serializer: written straight into UTF-8 text as the driver writes its
// members (our own writer, exact number and escape forms); read from a document of JSON values kept
// in an arena, parsed with RapidJSON.
#include "Common/Common.Serialization.JSON.h"

#include "Common/Common.Stream.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// Document: nodes in an arena, so that handles stay valid until the document is cleared

namespace {

class TArena {
public:
    [[gnu::always_inline]] void* Alloc(size_t size, size_t align = alignof(void*)) {
        size_t offset = (fUsed + align - 1) & ~(align - 1);
        if (offset + size > fChunkSize || !fBase) [[unlikely]] {
            NewChunk(size + align);
            offset = 0;
        }
        void* p = fBase + offset;
        fUsed = offset + size;
        return p;
    }
    // T may itself be a pointer (arrays of node pointers): sizeof(T) is meant.
    template <class T> T* AllocArray(size_t n) {
        return static_cast<T*>(Alloc(n * sizeof(T), alignof(T))); // NOLINT(bugprone-sizeof-expression)
    }
    char* CopyBytes(const void* data, size_t size) {
        char* p = static_cast<char*>(Alloc(size + 1, 1));
        if (size) std::memcpy(p, data, size);
        p[size] = 0;
        return p;
    }
    void Reset() {
        // A context serves many objects in a row: keep the chunks for the next document, up to a
        // bound, so that big documents do not pin their memory for ever.
        size_t kept = 0, total = 0;
        while (kept < fChunks.size() && total + fSizes[kept] <= KeepBytes) total += fSizes[kept++];
        if (kept == 0 && !fChunks.empty()) kept = 1;
        fChunks.resize(kept);
        fSizes.resize(kept);
        fCurrent = 0;
        fUsed = 0;
        fChunkSize = fSizes.empty() ? 0 : fSizes[0];
        fBase = fChunks.empty() ? nullptr : fChunks[0].get();
    }

private:
    static constexpr size_t KeepBytes = 8u << 20;
    [[gnu::noinline]] void NewChunk(size_t atLeast) {
        if (fCurrent + 1 < fChunks.size() && fSizes[fCurrent + 1] >= atLeast) {
            ++fCurrent;
        } else {
            size_t size = std::max<size_t>(atLeast, fChunks.empty() ? 16384 : fSizes.back() * 2);
            size = std::min<size_t>(std::max(size, atLeast), std::max<size_t>(atLeast, 16u << 20));
            fChunks.emplace_back(new char[size]);
            fSizes.push_back(size);
            fCurrent = fChunks.size() - 1;
        }
        fChunkSize = fSizes[fCurrent];
        fBase = fChunks[fCurrent].get();
        fUsed = 0;
    }

    std::vector<std::unique_ptr<char[]>> fChunks;
    std::vector<size_t> fSizes;
    size_t fCurrent = 0; // chunk in use
    size_t fUsed = 0;
    size_t fChunkSize = 0; // 0 while there is no chunk, so that the first Alloc makes one
    char* fBase = nullptr;  // the chunk in use
};

struct TNode;
struct TMember {
    const char* Name;
    uint32_t NameLen;
    TNode* Value;
};

struct TNode {
    enum Kind : uint8_t { kNull, kFalse, kTrue, kNumber, kString, kObject, kArray };
    Kind K = kNull;
    uint32_t Len = 0;    // text length in bytes
    const void* Text = nullptr;
    // A value's number, once converted: readers of the two passes over a document convert once.
    enum Cache : uint8_t { cNone = 0, cInt = 1, cFloat = 2 };
    mutable uint8_t Cached = cNone;
    uint32_t Count = 0;
    uint32_t Cap = 0;
    union {
        void* Children = nullptr; // TMember[] for objects, TNode*[] for arrays
        mutable int64_t CachedInt;  // scalars with cInt
        mutable double CachedFloat; // scalars with cFloat
    };

    TMember* Members() const { return static_cast<TMember*>(Children); }
    TNode** Items() const { return static_cast<TNode**>(Children); }
    bool IsContainer() const { return K == kObject || K == kArray; }
    std::string_view Narrow() const { return {static_cast<const char*>(Text), Len}; }
};

// Nesting deeper than this is refused on parsing: nothing the system writes comes near it, and
// the text renderings of nested values recurse.
constexpr int MaxDepth = 512;

} // namespace

struct TJSONSerializationContext::TDocument {
    TArena Arena;
    TNode* Root = nullptr;
    // The parser's pending members, kept with the document so that every parse reuses them.
    std::vector<TMember> Pending;

    TNode* New(TNode::Kind k) {
        TNode* n = new (Arena.Alloc(sizeof(TNode), alignof(TNode))) TNode();
        n->K = k;
        return n;
    }
    void ResetRoot() {
        Arena.Reset();
        Root = New(TNode::kObject);
    }
    template <class T> void Grow(TNode* n) {
        const uint32_t cap = n->Cap ? n->Cap * 2 : 4;
        T* fresh = Arena.AllocArray<T>(cap);
        if (n->Count)
            std::memcpy(static_cast<void*>(fresh), n->Children, n->Count * sizeof(T)); // NOLINT(bugprone-sizeof-expression)
        n->Children = fresh;
        n->Cap = cap;
    }
    void AddMember(TNode* obj, const char* name, uint32_t len, TNode* value) {
        if (obj->Count == obj->Cap) Grow<TMember>(obj);
        obj->Members()[obj->Count++] = TMember{Arena.CopyBytes(name, len), len, value};
    }
};

using TDocument = TJSONSerializationContext::TDocument;

// ---------------------------------------------------------------------------------------------
// Number and Base64 texts

namespace {
// Whole numbers and amounts of cents are an integer m over 10^k, k <= 2: when the nearest double to
// m / 10^k is the value and m is below 10^15, m's digits are the value's digits rounded to 15
// significant ones, at the cost of a multiplication and a division.
bool FewDecimals(double a, char* digits, size_t& nd, int& exponent) {
    static constexpr double Pow10[] = {1, 10, 100};
    if (!(a >= 0.01 && a < 1e13)) return false;
    for (int k = 0; k < int(std::size(Pow10)); ++k) {
        const double m = std::nearbyint(a * Pow10[k]);
        if (m == 0 || m / Pow10[k] != a) continue;
        const auto r = std::to_chars(digits, digits + 20, uint64_t(m));
        nd = size_t(r.ptr - digits);
        exponent = int(nd) - 1 - k;
        return true;
    }
    return false;
}

// The value's digits rounded to 15 significant ones, in integer arithmetic: for 1E-13 <= a < 1E15
// the value is f * 2^e with an integer f below 2^53, and a * 10^s (the scale that puts the 15th
// digit in the units) is f * 5^s * 2^(e + s) exactly, in 128 bits; its integer part rounded half to
// even on the exact remainder is what a correctly rounded conversion gives. False outside that range.
bool FifteenDigits(double a, char* digits, size_t& nd, int& exponent) {
    static constexpr auto Pow5 = [] {
        std::array<uint64_t, 28> p{1};
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 5;
        return p;
    }();
    constexpr uint64_t Low = 100000000000000ull; // 10^14
    constexpr uint64_t High = 10 * Low;
    if (!(a >= 1e-13 && a < 1e15)) return false;
    const auto bits = std::bit_cast<uint64_t>(a);
    const int biased = int(bits >> 52);
    const uint64_t f = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int e = biased - 1075;
    // floor(log10(2) * binary exponent): the decimal exponent or one below it.
    int s = 14 - (((biased - 1023) * 78913) >> 18);
    for (int pass = 0; pass < 2; ++pass) {
        if (s < 0 || s >= int(Pow5.size())) return false;
        const unsigned __int128 p = static_cast<unsigned __int128>(f) * Pow5[s];
        const int shift = -(e + s);
        if (shift <= 0 || shift >= 127) return false;
        uint64_t m = uint64_t(p >> shift);
        const unsigned __int128 rest = p & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (m & 1))) ++m;
        if (m >= High) {
            --s;
            continue;
        }
        if (m < Low) return false;
        // Amounts and ratios end in many zeros: dropped here, in halving steps (at most 14 of
        // them), the conversion writes only the digits that are kept.
        for (const uint64_t step : {100000000ull, 10000ull, 100ull, 10ull})
            if (m % step == 0) m /= step;
        const auto r = std::to_chars(digits, digits + 20, m);
        nd = size_t(r.ptr - digits);
        exponent = 14 - s;
        return true;
    }
    return false;
}

} // namespace

size_t FloatToJSONChars(double value, char* buf) {
    auto put = [buf](const char* t) {
        const size_t n = std::strlen(t);
        std::memcpy(buf, t, n); // NOLINT(bugprone-not-null-terminated-result): the length is returned
        return n;
    };
    if (!std::isfinite(value)) return put(std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF");
    if (value == 0) return put("0.0");
    char* o = buf;
    if (value < 0) *o++ = '-';
    char digits[20];
    size_t nd = 0;
    int exponent = 0;
    if (!FewDecimals(std::fabs(value), digits, nd, exponent) && !FifteenDigits(std::fabs(value), digits, nd, exponent)) {
        // The digits rounded to 15 significant ones, trailing zeros dropped below. For a normal
        // double these are the shortest digits that read back as the value whenever those have
        // at most 15 digits: its rounding interval is narrower than the step of the 15th digit,
        // so it holds at most one 15-digit decimal. A subnormal one keeps its 15 digits too.
        char sci[40];
        const auto r =
            std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
        // "d.dddddddddddddde+x": the exponent's letter is always the 17th character.
        const char* e = sci + 16;
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, exponent);
        digits[nd++] = sci[0];
        for (const char* d = sci + 2; d < e; ++d) digits[nd++] = *d;
    }
    while (nd > 1 && digits[nd - 1] == '0') --nd;

    if (exponent >= 15 || std::fabs(value) < 0.00001) {
        *o++ = digits[0];
        if (nd > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, nd - 1);
            o += nd - 1;
        }
        *o++ = 'E';
        o = std::to_chars(o, o + 8, exponent).ptr;
        return size_t(o - buf);
    }
    if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int z = 0; z < -exponent - 1; ++z) *o++ = '0';
        std::memcpy(o, digits, nd);
        o += nd;
        return size_t(o - buf);
    }
    const size_t intDigits = size_t(exponent) + 1;
    if (nd <= intDigits) {
        std::memcpy(o, digits, nd);
        o += nd;
        for (size_t z = nd; z < intDigits; ++z) *o++ = '0';
        *o++ = '.';
        *o++ = '0';
    } else {
        std::memcpy(o, digits, intDigits);
        o += intDigits;
        *o++ = '.';
        std::memcpy(o, digits + intDigits, nd - intDigits);
        o += nd - intDigits;
    }
    return size_t(o - buf);
}

QByteArray FloatToJSONText(double value) {
    char buf[40];
    return QByteArray(buf, qsizetype(FloatToJSONChars(value, buf)));
}

QByteArray EncodeBase64Lines(const void* data, qsizetype size) {
    QByteArray raw = QByteArray::fromRawData(static_cast<const char*>(data), size).toBase64();
    if (raw.size() <= 76) return raw;
    QByteArray out;
    out.reserve(raw.size() + raw.size() / 76 * 2);
    for (qsizetype i = 0; i < raw.size(); i += 76) {
        if (i) out += "\r\n";
        out.append(raw.constData() + i, std::min<qsizetype>(76, raw.size() - i));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Text output

namespace {
// A growable output buffer without the per-character bookkeeping of std::string; the small appends
// are inlined into the writer, growing is kept out of line.
class TOutText {
public:
    void clear() { fLen = 0; }
    const char* data() const { return fData.get(); }
    size_t size() const { return fLen; }
    size_t capacity() const { return fCap; }
    [[gnu::always_inline]] char* Reserve(size_t n) {
        if (fLen + n > fCap) [[unlikely]]
            Grow(n);
        return fData.get() + fLen;
    }
    void Commit(size_t n) { fLen += n; }
    // Takes back what was written past `size`.
    void Truncate(size_t ASize) { fLen = ASize; }
    [[gnu::always_inline]] TOutText& operator+=(char c) {
        *Reserve(1) = c;
        ++fLen;
        return *this;
    }
    [[gnu::always_inline]] TOutText& operator+=(const char* t) {
        append(t, std::strlen(t));
        return *this;
    }
    [[gnu::always_inline]] void append(const char* t, size_t n) {
        char* to = Reserve(n);
        // Most pieces are a few bytes: a name, a number, punctuation.
        if (n <= 16) {
            for (size_t i = 0; i < n; ++i)
                to[i] = t[i];
        } else
            std::memcpy(to, t, n);
        fLen += n;
    }
    void append(size_t n, char c) {
        std::memset(Reserve(n), c, n);
        fLen += n;
    }
    QByteArray ToBytes() const { return QByteArray(data(), qsizetype(fLen)); }

private:
    [[gnu::noinline]] void Grow(size_t n) {
        const size_t cap = std::max(fCap * 2, fLen + n + 4096);
        std::unique_ptr<char[]> fresh(new char[cap]);
        if (fLen) std::memcpy(fresh.get(), fData.get(), fLen);
        fData = std::move(fresh);
        fCap = cap;
    }
    std::unique_ptr<char[]> fData;
    size_t fLen = 0;
    size_t fCap = 0;
};

// One character that a JSON string cannot hold as it is, escaped at out; returns the end. Control
// characters, LF and TAB among them, and everything past ASCII go out as \u escapes, so the text
// stays ASCII.
char* EscapeJSONChar(char32_t c, char* out) {
    static const char hex[] = "0123456789abcdef";
    auto unit = [&out](uint32_t u) {
        const char b[6] = {'\\', 'u', hex[(u >> 12) & 15], hex[(u >> 8) & 15], hex[(u >> 4) & 15], hex[u & 15]};
        std::memcpy(out, b, 6);
        out += 6;
    };
    if (c == '"' || c == '\\') {
        *out++ = '\\';
        *out++ = char(c);
    } else if (c >= 0x20 && c < 0x7F) {
        *out++ = char(c);
    } else if (c > 0xFFFF) {
        c -= 0x10000;
        unit(0xD800 + (uint32_t(c) >> 10));
        unit(0xDC00 + (uint32_t(c) & 0x3FF));
    } else {
        unit(uint32_t(c));
    }
    return out;
}

constexpr auto PlainJSONChars = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[size_t(c)] = c != '"' && c != '\\';
    return t;
}();

// The number of plain characters (those PlainJSONChars lets through) that s starts with, looked at
// sixteen bytes at a time; a run that reaches the last sixteen bytes is finished by the caller.
size_t PlainPrefix(const char* s, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Signed: the bytes of multi-byte sequences are below the space too.
        const __m128i odd = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi8(c, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F))),
            _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('"')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\\'))));
        if (const int mask = _mm_movemask_epi8(odd)) return i + size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    while (i < n && PlainJSONChars[uint8_t(s[i])]) ++i;
    return i;
}

} // namespace

size_t EscapeJSONText(const char16_t* s, size_t n, char* out) {
    char* o = out;
    size_t i = 0;
    while (i < n) {
#ifdef __SSE2__
        // Eight plain units narrowed in one store; out has room for six bytes a unit, so the
        // store's bytes past a shorter run stay inside it and are written over next.
        for (; i + 8 <= n;) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Signed: units from 0x8000 on are below the space too.
            const __m128i odd = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi16(u, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(u, _mm_set1_epi16(0x7E))),
                _mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16('"')), _mm_cmpeq_epi16(u, _mm_set1_epi16('\\'))));
            const int mask = _mm_movemask_epi8(odd);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(u, u));
            if (mask == 0) {
                o += 8;
                i += 8;
                continue;
            }
            const size_t run = size_t(__builtin_ctz(unsigned(mask))) / 2;
            o += run;
            i += run;
            break;
        }
        if (i == n) break;
#endif
        const char16_t c = s[i++];
        // Surrogate halves are written one by one, which is what they are.
        if (c < 0x80 && PlainJSONChars[c])
            *o++ = char(c);
        else
            o = EscapeJSONChar(c, o);
    }
    return size_t(o - out);
}

namespace {

class TJsonOut {
public:
    TJsonOut(bool pretty, TOutText& text) : Text(text), fPretty(pretty) {}
    void SetPretty(bool APretty) { fPretty = APretty; }
    TOutText& Text;

    void Value(const TNode* n, int depth) {
        switch (n->K) {
        case TNode::kNull: Text += "null"; return;
        case TNode::kFalse: Text += "false"; return;
        case TNode::kTrue: Text += "true"; return;
        case TNode::kNumber: Text.append(static_cast<const char*>(n->Text), n->Len); return;
        case TNode::kString: StringUtf8(static_cast<const char*>(n->Text), n->Len); return;
        case TNode::kObject:
            Text += '{';
            for (uint32_t i = 0; i < n->Count; ++i) {
                if (i) Text += ',';
                Break(depth + 1);
                const TMember& m = n->Members()[i];
                Name(m.Name, m.NameLen);
                // Most members are numbers: written here, without a call for each.
                if (m.Value->K == TNode::kNumber)
                    Text.append(static_cast<const char*>(m.Value->Text), m.Value->Len);
                else
                    Value(m.Value, depth + 1);
            }
            if (n->Count) Break(depth);
            Text += '}';
            return;
        case TNode::kArray:
            Text += '[';
            for (uint32_t i = 0; i < n->Count; ++i) {
                if (i) Text += ',';
                Break(depth + 1);
                Value(n->Items()[i], depth + 1);
            }
            if (n->Count) Break(depth);
            Text += ']';
            return;
        }
    }

    void Break(int depth) {
        if (!fPretty) return;
        Text += "\r\n";
        Text.append(size_t(depth) * 4, ' ');
    }
    static bool Plain(unsigned char c) { return PlainJSONChars[c]; }
    // A member name and its colon: names are plain ASCII nearly always, written in one piece.
    void Name(const char* s, uint32_t n) {
        char* out = Text.Reserve(size_t(n) + 4);
        *out++ = '"';
        uint32_t i = 0;
        for (; i < n && Plain(uint8_t(s[i])); ++i) *out++ = s[i];
        if (i < n) {
            StringUtf8(s, n);
            Text += fPretty ? ": " : ":";
            return;
        }
        *out++ = '"';
        *out++ = ':';
        if (fPretty) *out++ = ' ';
        Text.Commit(size_t(n) + (fPretty ? 4 : 3));
    }
    void String(const char16_t* s, uint32_t n) {
        Text += '"';
        // In pieces, so that a long text never reserves six bytes for each of its units at once.
        for (uint32_t i = 0; i < n; i += JSONEscapeChunk) {
            const size_t m = std::min<size_t>(JSONEscapeChunk, n - i);
            char* out = Text.Reserve(m * 6);
            Text.Commit(EscapeJSONText(s + i, m, out));
        }
        Text += '"';
    }
    void StringUtf8(const char* s, uint32_t n) {
        Text += '"';
        uint32_t i = 0;
        while (i < n) {
            const auto c = uint8_t(s[i]);
            if (Plain(c)) {
                const auto run = uint32_t(PlainPrefix(s + i, n - i));
                Text.append(s + i, run);
                i += run;
                continue;
            }
            if (c < 0x80) {
                Escaped(c);
                ++i;
                continue;
            }
            // Decode one UTF-8 sequence; a broken one stands for U+FFFD.
            char32_t cp = 0xFFFD;
            uint32_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (len > 1 && i + len <= n) {
                cp = c & (0x3F >> (len - 1));
                for (uint32_t k = 1; k < len; ++k) {
                    const auto cc = uint8_t(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            } else {
                len = 1;
            }
            Escaped(cp);
            i += len;
        }
        Text += '"';
    }

private:
    void Escaped(char32_t AChar) {
        char* out = Text.Reserve(12);
        Text.Commit(size_t(EscapeJSONChar(AChar, out) - out));
    }

    bool fPretty;
};

// ---------------------------------------------------------------------------------------------
// Parsing with RapidJSON's SAX reader into the arena

class TBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TBuilder> {
public:
    explicit TBuilder(TDocument& doc) : fDoc(doc) {
        // A failed parse leaves members behind; a huge one is not kept for ever.
        if (fPending.capacity() > (size_t(1) << 20)) std::vector<TMember>().swap(fPending);
        fPending.clear();
    }
    TNode* Root = nullptr;
    bool TooDeep = false;

    bool Null() { return Add(fDoc.New(TNode::kNull)); }
    bool Bool(bool b) { return Add(fDoc.New(b ? TNode::kTrue : TNode::kFalse)); }
    bool RawNumber(const char* str, rapidjson::SizeType len, bool) {
        TNode* n = fDoc.New(TNode::kNumber);
        n->Text = str;
        n->Len = len;
        return Add(n);
    }
    bool String(const char* str, rapidjson::SizeType len, bool) {
        TNode* n = fDoc.New(TNode::kString);
        n->Text = str;
        n->Len = len;
        return Add(n);
    }
    bool Key(const char* str, rapidjson::SizeType len, bool) {
        fKey = str;
        fKeyLen = len;
        return true;
    }
    bool StartObject() { return Open(TNode::kObject); }
    bool EndObject(rapidjson::SizeType) { return Close<TMember>(); }
    bool StartArray() { return Open(TNode::kArray); }
    bool EndArray(rapidjson::SizeType) { return Close<TNode*>(); }

private:
    struct TFrame {
        TNode* Node;
        size_t Start;
    };
    bool Add(TNode* n) {
        if (fFrames.empty()) {
            Root = n;
            return true;
        }
        fPending.push_back(TMember{fKey, fKeyLen, n});
        return true;
    }
    bool Open(TNode::Kind k) {
        if (fFrames.size() >= size_t(MaxDepth)) {
            TooDeep = true;
            return false;
        }
        TNode* n = fDoc.New(k);
        Add(n);
        fFrames.push_back(TFrame{n, fPending.size()});
        return true;
    }
    template <class T> bool Close() {
        TFrame f = fFrames.back();
        fFrames.pop_back();
        const size_t count = fPending.size() - f.Start;
        f.Node->Count = f.Node->Cap = uint32_t(count);
        T* children = fDoc.Arena.AllocArray<T>(count ? count : 1);
        for (size_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<T, TMember>)
                children[i] = fPending[f.Start + i];
            else
                children[i] = fPending[f.Start + i].Value;
        }
        f.Node->Children = children;
        fPending.resize(f.Start);
        return true;
    }

    TDocument& fDoc;
    std::vector<TFrame> fFrames;
    std::vector<TMember>& fPending = fDoc.Pending;
    const char* fKey = nullptr;
    uint32_t fKeyLen = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading helpers

// Most texts of a document are ASCII (names, codes, numbers): those widen without the UTF-8
// decoder.
// Whether the bytes are all ASCII, looked at eight at a time.
bool IsASCII(const char* AText, uint32_t ALength) {
    uint64_t high = 0;
    uint32_t i = 0;
    for (; i + 8 <= ALength; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, AText + i, 8);
        high |= word;
    }
    for (; i < ALength; ++i) high |= uint8_t(AText[i]);
    return (high & 0x8080808080808080ull) == 0;
}

QString NarrowToString(const char* text, uint32_t length) {
    if (length == 0 || !IsASCII(text, length)) return QString::fromUtf8(text, qsizetype(length));
    QString s(qsizetype(length), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(s.data());
    for (uint32_t i = 0; i < length; ++i)
        to[i] = char16_t(uint8_t(text[i]));
    return s;
}

QString NodeString(const TNode* n) {
    switch (n->K) {
    case TNode::kString: return NarrowToString(static_cast<const char*>(n->Text), n->Len);
    case TNode::kNumber: return QString::fromLatin1(static_cast<const char*>(n->Text), qsizetype(n->Len));
    case TNode::kTrue: return QStringLiteral("true");
    case TNode::kFalse: return QStringLiteral("false");
    default: return QString();
    }
}

// The value text as UTF-8, without a copy.
std::string_view NodeUtf8(const TNode* ANode) {
    switch (ANode->K) {
    case TNode::kNumber:
    case TNode::kString: return ANode->Narrow();
    case TNode::kTrue: return "true";
    case TNode::kFalse: return "false";
    default: return {};
    }
}

const char* KindName(const TNode* n) {
    switch (n->K) {
    case TNode::kNull: return "null";
    case TNode::kFalse:
    case TNode::kTrue: return "a Boolean";
    case TNode::kNumber: return "a number";
    case TNode::kString: return "a text";
    case TNode::kObject: return "an object";
    case TNode::kArray: return "a list";
    }
    return "a value";
}

// A member whose kind cannot hold its property is a damaged text, not an empty value.
[[noreturn]] void WrongKind(const TNode* n, const char* expected) {
    throw EJSONParseException(Format("Invalid JSON text: %s was expected, not %s", expected, KindName(n)));
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

template <class I> bool ParseInt(std::string_view text, I& out) {
    std::string_view s = Trimmed(text);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    uint64_t mag = 0;
    if (s[0] == '$' || (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
        s.remove_prefix(s[0] == '$' ? 1 : 2);
        auto r = std::from_chars(s.data(), s.data() + s.size(), mag, 16);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    } else {
        // Decimal digits, the common case, without the generic parser; 19 digits cannot overflow.
        if (s.size() > 20) return false;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            if (s.size() <= 19) {
                mag = mag * 10 + uint64_t(c - '0');
                continue;
            }
            const uint64_t next = mag * 10 + uint64_t(c - '0');
            if (next / 10 != mag) return false;
            mag = next;
        }
    }
    if constexpr (std::is_signed_v<I>) {
        const uint64_t limit = uint64_t(std::numeric_limits<I>::max()) + (neg ? 1 : 0);
        if (mag > limit) return false;
        out = neg ? I(-int64_t(mag - 1) - 1) : I(mag);
    } else {
        if (neg && mag != 0) return false;
        if (mag > uint64_t(std::numeric_limits<I>::max())) return false;
        out = I(mag);
    }
    return true;
}

// Plain decimals of up to 15 digits ("308.25", "-7", the texts the writer makes for amounts and
// ratios): the digits are an integer below 2^53 and the scale a power of ten that a double holds
// exactly, so their quotient is the correctly rounded value, the one from_chars gives too.
bool ParseShortDecimal(std::string_view s, double& out) {
    static constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = s.data();
    const char* end = p + s.size();
    const bool neg = p < end && *p == '-';
    if (neg) ++p;
    // The digits may wrap the integer while they are read; more than 15 of them are refused below.
    uint64_t mantissa = 0;
    const char* whole = p;
    while (p < end && unsigned(*p - '0') < 10)
        mantissa = mantissa * 10 + uint64_t(*p++ - '0');
    const size_t wholeDigits = size_t(p - whole);
    size_t scale = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && unsigned(*p - '0') < 10)
            mantissa = mantissa * 10 + uint64_t(*p++ - '0');
        scale = size_t(p - fraction);
        // "5." and ".5" are left to the full parser.
        if (scale == 0) return false;
    }
    if (p != end || wholeDigits == 0 || wholeDigits + scale > 15) return false;
    const double v = double(mantissa) / Pow10[scale];
    out = neg ? -v : v;
    return true;
}

bool ParseFloat(std::string_view text, double& out) {
    // The writer's own texts are short plain decimals: read as they stand, before any trimming.
    if (ParseShortDecimal(text, out)) return true;
    std::string_view s = Trimmed(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    if (ParseShortDecimal(s, out)) return true;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[noreturn]] void NotInteger(std::string_view text) {
    throw EConvertError(Format("'%s' is not a valid integer value", QString::fromUtf8(text.data(), qsizetype(text.size()))));
}
[[noreturn]] void NotFloat(std::string_view text) {
    throw EConvertError(
        Format("'%s' is not a valid floating point value", QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

// A JSON number of at most 18 digits and no fraction, the common case, read without the general
// text parser: the JSON parser has checked its form already (a minus, digits without leading zeros).
bool ShortJSONInteger(std::string_view AText, int64_t& AValue) {
    const char* p = AText.data();
    const char* const end = p + AText.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end || end - p > 18) return false;
    int64_t magnitude = 0;
    for (; p < end; ++p) {
        const auto digit = unsigned(*p - '0');
        if (digit > 9) return false;
        magnitude = magnitude * 10 + int64_t(digit);
    }
    AValue = negative ? -magnitude : magnitude;
    return true;
}

template <class I> bool Holds(int64_t AValue) {
    if constexpr (std::is_signed_v<I>)
        return AValue >= int64_t(std::numeric_limits<I>::min()) && AValue <= int64_t(std::numeric_limits<I>::max());
    else
        return AValue >= 0 && uint64_t(AValue) <= uint64_t(std::numeric_limits<I>::max());
}

template <class I> I ToInt(const TNode* n) {
    if (n->IsContainer()) WrongKind(n, "a number");
    if constexpr (std::is_signed_v<I>) {
        if (n->Cached == TNode::cInt && n->CachedInt >= std::numeric_limits<I>::min() &&
            n->CachedInt <= std::numeric_limits<I>::max())
            return I(n->CachedInt);
    }
    const std::string_view t = NodeUtf8(n);
    I v{};
    if (int64_t w = 0; n->K == TNode::kNumber && ShortJSONInteger(t, w) && Holds<I>(w))
        v = I(w);
    else if (!ParseInt(t, v))
        NotInteger(t);
    if constexpr (std::is_signed_v<I>) {
        if (!n->IsContainer()) {
            n->CachedInt = int64_t(v);
            n->Cached = TNode::cInt;
        }
    }
    return v;
}

double ToFloat(const TNode* n) {
    if (n->Cached == TNode::cFloat) return n->CachedFloat;
    if (n->IsContainer()) WrongKind(n, "a number");
    const std::string_view t = NodeUtf8(n);
    double v = 0;
    if (!ParseFloat(t, v)) NotFloat(t);
    if (!n->IsContainer()) {
        n->CachedFloat = v;
        n->Cached = TNode::cFloat;
    }
    return v;
}

bool TextToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) return d != 0;
    throw EConvertError(Format("'%s' is not a valid boolean value", text));
}

const TNode* FindMember(const TNode* obj, std::string_view name) {
    if (!obj || obj->K != TNode::kObject) return nullptr;
    for (uint32_t i = 0; i < obj->Count; ++i) {
        const TMember& m = obj->Members()[i];
        if (m.NameLen == name.size() && std::memcmp(m.Name, name.data(), name.size()) == 0) return m.Value;
    }
    return nullptr;
}

bool NodeIs(const TNode* n, std::string_view text) {
    return n && n->K == TNode::kString && n->Narrow() == text;
}

struct TTypeName {
    const char* Name;
    TVarType Type;
};
// Element type names of typed variant arrays, in the order the writer looks them up.
constexpr TTypeName ArrayTypeNames[] = {
    {"empty", varEmpty},   {"null", varNull},     {"small", varSmallint}, {"int", varInteger},
    {"single", varSingle}, {"double", varDouble}, {"currency", varCurrency}, {"date", varDate},
    {"string", varOleStr}, {"string", varString}, {"string", varUString}, {"bool", varBoolean},
    {"variant", varVariant}, {"short", varShortInt}, {"byte", varByte},   {"word", varWord},
    {"uint32", varUInt32}, {"int64", varInt64},   {"uint64", varUInt64},
};

const char* ArrayTypeName(TVarType t) {
    for (const TTypeName& n : ArrayTypeNames)
        if (n.Type == t) return n.Name;
    throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
}

TVarType ArrayTypeFromName(std::string_view name) {
    if (name == "string" || name == "oleString" || name == "ansiString") return varOleStr;
    for (const TTypeName& n : ArrayTypeNames)
        if (name == n.Name) return n.Type;
    throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
}

bool IsStringType(TVarType t) { return t == varOleStr || t == varString || t == varUString; }

QByteArray NodeText(const TNode* n) {
    TOutText text;
    TJsonOut out(false, text);
    out.Value(n, 0);
    return text.ToBytes();
}

bool ReadVariantNode(const TNode* n, TVariant& value);

// A scalar "value" converted by its "type" name.
bool ReadTypedScalar(const TNode* v, const TNode* type, TVariant& value) {
    if (v->K != TNode::kString) return ReadVariantNode(v, value);
    const QString text = NodeString(v);
    if (!type) {
        value = text;
        return true;
    }
    const std::string_view t = NodeUtf8(type);
    auto int32 = [&] {
        int32_t i = 0;
        const std::string_view s = NodeUtf8(v);
        if (!ParseInt(s, i)) NotInteger(s);
        return i;
    };
    if (t == "empty") value = TVariant();
    else if (t == "null") value = TVariant::Null();
    else if (t == "string" || t == "oleString") value = text;
    else if (t == "ansiString") value = TVariant::FromAnsi(text.toUtf8());
    else if (t == "byte") value = TVariant::FromByte(uint8_t(int32()));
    else if (t == "short") value = TVariant::FromShortInt(int8_t(int32()));
    else if (t == "word") value = TVariant::FromWord(uint16_t(int32()));
    else if (t == "small") value = TVariant::FromSmallint(int16_t(int32()));
    else if (t == "int") value = TVariant(int32());
    else if (t == "single" || t == "double" || t == "currency") value = TVariant(ToFloat(v));
    else if (t == "date") {
        TDateTime d = NoDate;
        TextToDate(text, d);
        value = TVariant::FromDate(d);
    } else if (t == "bool") value = TVariant(TextToBool(text));
    else if (t == "uint32" || t == "int64") value = TVariant(ToInt<int64_t>(v));
    else if (t == "uint64") value = TVariant(ToInt<uint64_t>(v));
    else if (t == "variant") value = TVariant::FromOleStr(text);
    else throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
    return true;
}

TVariant ReadTypedArray(const TNode* v, const TNode* type) {
    const TVarType et = ArrayTypeFromName(NodeUtf8(type));
    if (IsStringType(et) || et == varVariant) {
        const uint32_t n = v->K == TNode::kArray ? v->Count : 0;
        TVariant arr = TVariant::CreateArray(et == varVariant ? varVariant : varOleStr, 0, int32_t(n) - 1);
        for (uint32_t i = 0; i < n; ++i) {
            TVariant e;
            if (et == varVariant)
                ReadVariantNode(v->Items()[i], e);
            else
                e = TVariant::FromOleStr(NodeString(v->Items()[i]));
            arr.PutElement(int32_t(i), e);
        }
        return arr;
    }
    const QByteArray bytes = QByteArray::fromBase64(NodeString(v).toLatin1());
    const int size = VarTypeElementSize(et);
    if (size <= 0) throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
    const int32_t count = int32_t(bytes.size() / size);
    TVariant arr = TVariant::CreateArray(et, 0, count - 1);
    if (count) std::memcpy(arr.ArrayDataForWrite(), bytes.constData(), size_t(count) * size_t(size));
    return arr;
}

} // namespace

void JSONNumberToVariant(std::string_view t, TVariant& value) {
    if (t.find_first_of(".eE") == std::string_view::npos) {
        int64_t i = 0;
        if (ParseInt(t, i)) {
            value = TVariant(i);
            return;
        }
        uint64_t u = 0;
        if (ParseInt(t, u)) {
            value = TVariant(u);
            return;
        }
    }
    double d = 0;
    if (!ParseFloat(t, d)) {
        value = TVariant(int64_t(0));
        return;
    }
    // An integral value becomes an integer only where one can hold it.
    if (d == std::trunc(d) && std::fabs(d) < 9.2e18)
        value = TVariant(int64_t(d));
    else
        value = TVariant(d);
}

QString JSONStringToText(const char* text, size_t size) { return NarrowToString(text, uint32_t(size)); }
bool JSONTextToInt64(std::string_view text, int64_t& value) { return ParseInt(text, value); }
bool JSONTextToInt32(std::string_view text, int32_t& value) { return ParseInt(text, value); }
bool JSONTextToFloat(std::string_view text, double& value) { return ParseFloat(text, value); }

namespace {

// Sets `value` from a JSON value; false when the value is one the reader leaves alone.
bool ReadVariantNode(const TNode* n, TVariant& value) {
    switch (n->K) {
    case TNode::kNull: value = TVariant::Null(); return true;
    case TNode::kTrue: value = TVariant(true); return true;
    case TNode::kFalse: value = TVariant(false); return true;
    case TNode::kString: value = NodeString(n); return true;
    case TNode::kNumber: JSONNumberToVariant(n->Narrow(), value); return true;
    case TNode::kArray: {
        if (n->Count && n->Items()[0]->IsContainer()) {
            value = QString::fromUtf8(NodeText(n));
            return true;
        }
        TVariant arr = TVariant::CreateArray(varVariant, 0, int32_t(n->Count) - 1);
        for (uint32_t i = 0; i < n->Count; ++i) {
            TVariant e;
            ReadVariantNode(n->Items()[i], e);
            arr.PutElement(int32_t(i), e);
        }
        value = std::move(arr);
        return true;
    }
    case TNode::kObject: {
        const TNode* v = FindMember(n, "value");
        if (!v) {
            value = QString::fromUtf8(NodeText(n));
            return true;
        }
        const TNode* type = FindMember(n, "type");
        if (NodeIs(FindMember(n, "kind"), "array")) {
            if (!type) {
                value = QString::fromUtf8(NodeText(n));
                return true;
            }
            value = ReadTypedArray(v, type);
            return true;
        }
        if (v->IsContainer()) return false;
        return ReadTypedScalar(v, type, value);
    }
    }
    return false;
}
} // namespace

const char* VariantArrayTypeName(TVarType elementType) { return ArrayTypeName(elementType); }
TVarType VariantArrayTypeFromName(std::string_view name) { return ArrayTypeFromName(name); }

// ---------------------------------------------------------------------------------------------
// The writer: every member goes into the text as the driver writes it

// The blocks open in the text, innermost last. A block's handle is its serial number, the root's
// nullptr; a write names its block, and blocks opened inside it that were not ended are closed first.
struct TJSONSerializationContext::TOutput {
    struct TFrame {
        uintptr_t Serial = 0;
        uint32_t Count = 0; // members or items written
        bool Array = false;
        size_t Start = 0;         // where the block's own member begins in the text (before its comma)
        uint32_t ParentCount = 0; // the enclosing block's count before that member
    };
    // The block that was closed last: the driver asks whether it stayed empty and may take it back.
    struct TClosed {
        uintptr_t Serial = 0;
        uintptr_t Parent = 0;
        uint32_t Count = 0;
        size_t Start = 0;
        size_t End = 0;
        uint32_t ParentCount = 0;
    };

    TOutText Text;
    TJsonOut Json{false, Text};
    std::vector<TFrame> Frames;
    TClosed Closed;
    uintptr_t NextSerial = 1;

    void Reset(bool APretty) {
        Text.clear();
        Frames.clear();
        Closed = TClosed();
        NextSerial = 1;
        Json.SetPretty(APretty);
    }
    // The root object opens with the first member.
    void Start() {
        Text += '{';
        Frames.push_back(TFrame{});
    }
    [[gnu::always_inline]] TFrame& Into(TElement ABlock) {
        const auto serial = reinterpret_cast<uintptr_t>(ABlock);
        if (!Frames.empty() && Frames.back().Serial == serial) [[likely]]
            return Frames.back();
        return Reopen(serial);
    }
    [[gnu::noinline]] TFrame& Reopen(uintptr_t ASerial) {
        if (Frames.empty()) {
            if (ASerial != 0) RaiseClosed();
            Start();
            return Frames.back();
        }
        size_t i = Frames.size();
        while (i > 0 && Frames[i - 1].Serial != ASerial) --i;
        if (i == 0) RaiseClosed();
        while (Frames.size() > i) Close();
        return Frames.back();
    }
    [[noreturn]] static void RaiseClosed() {
        throw ESerializationError(QStringLiteral("Serialization: the JSON block written into is closed"));
    }
    // The separator, line break and name (objects only) of the next member of the innermost block.
    [[gnu::always_inline]] void Prefix(const char* AName, size_t ALength) {
        TFrame& f = Frames.back();
        if (f.Count++) Text += ',';
        Json.Break(int(Frames.size()));
        if (!f.Array) Json.Name(AName, uint32_t(ALength));
    }
    [[gnu::always_inline]] void Member(TElement ABlock, const QByteArray& AName) {
        Into(ABlock);
        Prefix(AName.constData(), size_t(AName.size()));
    }
    // An object or array as the next value of the innermost block, after its prefix.
    TElement OpenValue(bool AArray, size_t AStart, uint32_t AParentCount) {
        Text += AArray ? '[' : '{';
        Frames.push_back(TFrame{NextSerial, 0, AArray, AStart, AParentCount});
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle is a serial number, never dereferenced
        return reinterpret_cast<TElement>(NextSerial++);
    }
    TElement Open(TElement ABlock, const char* AName, size_t ALength, bool AArray) {
        const TFrame& f = Into(ABlock);
        const size_t start = Text.size();
        const uint32_t parentCount = f.Count;
        Prefix(AName, ALength);
        return OpenValue(AArray, start, parentCount);
    }
    void Close() {
        const TFrame f = Frames.back();
        Frames.pop_back();
        if (f.Count) Json.Break(int(Frames.size()));
        Text += f.Array ? ']' : '}';
        Closed = TClosed{f.Serial, Frames.empty() ? 0 : Frames.back().Serial, f.Count, f.Start, Text.size(), f.ParentCount};
    }
    // Ends a block and the blocks inside it; a block that is closed already stays as it is.
    void End(TElement ABlock) {
        const auto serial = reinterpret_cast<uintptr_t>(ABlock);
        for (size_t i = Frames.size(); i-- > 1;)
            if (Frames[i].Serial == serial) {
                while (Frames.size() > i) Close();
                return;
            }
    }
    bool IsEmpty(TElement ABlock) const {
        const auto serial = reinterpret_cast<uintptr_t>(ABlock);
        for (const TFrame& f : Frames)
            if (f.Serial == serial) return f.Count == 0;
        if (serial != 0 && Closed.Serial == serial) return Closed.Count == 0;
        return true; // a scalar, or the root before anything was written
    }
    // Takes back the block closed last, which must be the last member of `block` and be named `name`.
    void Delete(TElement ABlock, const QByteArray& AName) {
        const auto serial = reinterpret_cast<uintptr_t>(ABlock);
        if (Closed.Serial == 0 || Closed.Parent != serial || Closed.End != Text.size() || Frames.empty() ||
            Frames.back().Serial != serial || Frames.back().Array || !NamedAt(Closed.Start, AName))
            throw ESerializationError(
                Format("Serialization: only the JSON block written last can be deleted, not %s", QString::fromUtf8(AName)));
        Text.Truncate(Closed.Start);
        Frames.back().Count = Closed.ParentCount;
        Closed = TClosed();
    }
    // Whether the member that begins at `start` (its comma and line break included) has that name.
    bool NamedAt(size_t AStart, const QByteArray& AName) const {
        const char* p = Text.data() + AStart;
        const char* end = Text.data() + Text.size();
        while (p < end && (*p == ',' || *p == '\r' || *p == '\n' || *p == ' ')) ++p;
        TOutText written;
        TJsonOut(false, written).Name(AName.constData(), uint32_t(AName.size()));
        return size_t(end - p) >= written.size() && std::memcmp(p, written.data(), written.size()) == 0;
    }
    // Closes every block and the root.
    void Finish() {
        if (Frames.empty()) Start();
        while (!Frames.empty()) Close();
    }

    template <class I> void Integer(I AValue) {
        char* out = Text.Reserve(24);
        Text.Commit(size_t(std::to_chars(out, out + 24, AValue).ptr - out));
    }
    void Narrow(const char* AText, size_t ASize) { Json.StringUtf8(AText, uint32_t(ASize)); }
    void Narrow(const QByteArray& AText) { Narrow(AText.constData(), size_t(AText.size())); }
    void Wide(const char16_t* AText, size_t ASize) { Json.String(AText, uint32_t(ASize)); }
    void Wide(const QString& AText) { Wide(reinterpret_cast<const char16_t*>(AText.constData()), size_t(AText.size())); }
    void Float(double AValue) {
        char buf[40];
        Narrow(buf, FloatToJSONChars(AValue, buf));
    }
    void Variant(const TVariant& AValue, TSerializationOptions AOptions, bool ANested);
};

namespace {
// What the scalar writers return: an element that holds nothing and that nothing is written into.
const TElement ScalarElement = reinterpret_cast<TElement>(~uintptr_t(0)); // NOLINT(performance-no-int-to-ptr)
} // namespace

// A variant's value where the prefix left the text; `nested` for the elements of a variant array.
void TJSONSerializationContext::TOutput::Variant(const TVariant& AValue, TSerializationOptions AOptions, bool ANested) {
    const bool simple = AOptions & soSimpleVariant;
    if (AValue.IsArray()) {
        const TVarType et = AValue.ArrayElementType();
        const char* typeName = ArrayTypeName(et);
        if (!simple) {
            OpenValue(false, 0, 0);
            Prefix("kind", 4);
            Narrow("array", 5);
            Prefix("type", 4);
            Narrow(typeName, std::strlen(typeName));
            Prefix("value", 5);
        }
        const int32_t low = AValue.ArrayLowBound();
        const int32_t count = AValue.ArrayCount();
        if (IsStringType(et) || et == varVariant) {
            OpenValue(true, 0, 0);
            for (int32_t i = 0; i < count; ++i) {
                const TVariant e = AValue.GetElement(low + i);
                Prefix(nullptr, 0);
                if (et == varVariant)
                    Variant(e, AOptions, true);
                else
                    Wide(e.AsString());
            }
            Close();
        } else {
            Narrow(EncodeBase64Lines(AValue.ArrayData(), qsizetype(count) * VarTypeElementSize(et)));
        }
        if (!simple) Close();
        return;
    }
    switch (AValue.VType()) {
    case varEmpty:
    case varNull: Text += "null"; return;
    case varSmallint: return Integer(int32_t(AValue.RawSmallint()));
    case varInteger: return Integer(AValue.RawInt32());
    case varShortInt: return Integer(int32_t(AValue.RawShortInt()));
    case varByte: return Integer(int32_t(AValue.RawByte()));
    case varWord: return Integer(int32_t(AValue.RawWord()));
    case varUInt32: return Integer(int64_t(AValue.RawUInt32()));
    case varInt64: return Integer(AValue.RawInt64());
    case varUInt64: return Integer(AValue.RawUInt64());
    case varSingle:
    case varDouble:
    case varCurrency: return Float(AValue.AsDouble());
    case varDate: {
        const double d = AValue.RawDouble();
        if (IsNoDate(d)) {
            Text += "null";
            return;
        }
        char iso[ISO8601MaxChars];
        const size_t length = DateToISO8601Chars(d, iso);
        if (simple) return Narrow(iso, length);
        OpenValue(false, 0, 0);
        Prefix("type", 4);
        Narrow("date", 4);
        Prefix("value", 5);
        Narrow(iso, length);
        Close();
        return;
    }
    case varOleStr:
    case varUString: return Wide(AValue.RawString());
    case varString: return Narrow(AValue.RawAnsi());
    case varBoolean: Text += AValue.RawBool() ? "true" : "false"; return;
    case varUnknown:
    case varDispatch:
        if (ANested) throw ESerializationError(QString::fromLatin1(SUnsupportedNestedVariant));
        [[fallthrough]];
    default: throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
    }
}

// ---------------------------------------------------------------------------------------------
// The context

namespace {
// Each request writes and reads a few documents: a thread keeps one spare document (with its
// arena) and one spare output text, so that a new context does not start from an empty heap.
thread_local std::unique_ptr<TDocument> tSpareDocument;
thread_local std::unique_ptr<TJSONSerializationContext::TOutput> tSpareOutput;
constexpr size_t KeepOutputBytes = 8u << 20;
} // namespace

TJSONSerializationContext::TJSONSerializationContext(TSerializationOptions AOptions)
    : TSerializationContext(AOptions), fDoc(tSpareDocument ? std::move(tSpareDocument) : std::make_unique<TDocument>()),
      fOut(tSpareOutput ? std::move(tSpareOutput) : std::make_unique<TOutput>()) {
    fDoc->ResetRoot();
    fOut->Reset(AOptions & soPrettyJSON);
}

TJSONSerializationContext::~TJSONSerializationContext() {
    if (!tSpareDocument) {
        fDoc->Arena.Reset();
        fDoc->Root = nullptr;
        tSpareDocument = std::move(fDoc);
    }
    if (!tSpareOutput && fOut->Text.capacity() <= KeepOutputBytes) tSpareOutput = std::move(fOut);
}

std::unique_ptr<TSerializationContext> TJSONSerializationContext::Create(TSerializationOptions AOptions) {
    return std::make_unique<TJSONSerializationContext>(AOptions);
}

namespace {
[[maybe_unused]] const bool gJSONRegistered =
    (RegisterSerializationFormat(TSerializationFormat::JSON, &TJSONSerializationContext::Create), true);
}

TSerializationOptions TJSONSerializationContext::SupportedOptions() const {
    return soPreferText | soIgnoreDefaults | soIgnoreEmptyValues;
}

namespace {
TNode* BlockOf(TDocument& ADoc, TElement ABlock) { return ABlock ? static_cast<TNode*>(ABlock) : ADoc.Root; }

const TMember* MemberAt(TDocument& doc, TElement block, int32_t index) {
    const TNode* b = BlockOf(doc, block);
    if (b->K != TNode::kObject || index < 0 || uint32_t(index) >= b->Count) return nullptr;
    return &b->Members()[index];
}
} // namespace

void TJSONSerializationContext::SetSignature(const TSerializationSignature& signature) {
    if (!(fOptions & soSignature)) return;
    fOut->Open(nullptr, "signature", 9, false);
    fOut->Prefix("version", 7);
    fOut->Narrow(signature.Version);
    fOut->Prefix("className", 9);
    fOut->Narrow(signature.ClassName);
    fOut->Close();
}

void TJSONSerializationContext::GetSignature(TSerializationSignature& signature) {
    const TNode* sig = FindMember(fDoc->Root, "signature");
    if (!sig) return;
    if (const TNode* v = FindMember(sig, "version"); v && v->K == TNode::kString) signature.Version = NodeString(v).toUtf8();
    if (const TNode* c = FindMember(sig, "className"); c && c->K == TNode::kString) signature.ClassName = NodeString(c).toUtf8();
}

TElement TJSONSerializationContext::WriteBoolean(TElement block, const QByteArray& name, bool value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Text += value ? "true" : "false";
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteInteger(TElement block, const QByteArray& name, int32_t value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Integer(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteCardinal(TElement block, const QByteArray& name, uint32_t value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Integer(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteInt64(TElement block, const QByteArray& name, int64_t value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Integer(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteUInt64(TElement block, const QByteArray& name, uint64_t value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Integer(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteDateTime(TElement block, const QByteArray& name, TDateTime value, TSerializationAtributes) {
    char iso[ISO8601MaxChars];
    const size_t length = DateToISO8601Chars(value, iso);
    fOut->Member(block, name);
    fOut->Narrow(iso, length);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteDouble(TElement block, const QByteArray& name, double value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Float(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteAnsiChar(TElement block, const QByteArray& name, char value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Narrow(&value, 1);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteWideChar(TElement block, const QByteArray& name, char16_t value, TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Wide(&value, 1);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteAnsiString(TElement block, const QByteArray& name, const QByteArray& value,
                                                     TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Narrow(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteUnicodeString(TElement block, const QByteArray& name, const QString& value,
                                                        TSerializationAtributes) {
    fOut->Member(block, name);
    fOut->Wide(value);
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteWideString(TElement block, const QByteArray& name, const QString& value,
                                                     TSerializationAtributes attr) {
    return WriteUnicodeString(block, name, value, attr);
}
TElement TJSONSerializationContext::WriteVariant(TElement block, const QByteArray& name, const TVariant& value,
                                                  TSerializationAtributes) {
    if (value.VType() == varUnknown || value.VType() == varDispatch)
        return WritePropertyObject(block, name, dynamic_cast<TObject*>(value.RawInterface()));
    // A variant that cannot be written leaves nothing of itself in the text.
    TOutput& out = *fOut;
    const TOutput::TFrame& f = out.Into(block);
    const size_t start = out.Text.size();
    const size_t depth = out.Frames.size();
    const uint32_t count = f.Count;
    TScopeGuard undo([&out, start, depth, count] {
        out.Text.Truncate(start);
        out.Frames.resize(depth);
        out.Frames.back().Count = count;
    });
    out.Prefix(name.constData(), size_t(name.size()));
    out.Variant(value, fOptions, false);
    undo.Dismiss();
    return ScalarElement;
}
TElement TJSONSerializationContext::WriteBytes(TElement block, const QByteArray& name, const void* value, int32_t size,
                                                TSerializationAtributes) {
    const QByteArray b64 = EncodeBase64Lines(value, size);
    fOut->Member(block, name);
    fOut->Narrow(b64);
    return ScalarElement;
}

TElement TJSONSerializationContext::WriteBlockBegin(TElement element, const QByteArray& name, int32_t, TSerializationAtributes) {
    return fOut->Open(element, name.constData(), size_t(name.size()), false);
}
void TJSONSerializationContext::WriteBlockEnd(TElement AElement, const QByteArray&) { fOut->End(AElement); }

void TJSONSerializationContext::DeleteBlock(TElement AElement, const QByteArray& AName) { fOut->Delete(AElement, AName); }

TElement TJSONSerializationContext::WriteListBegin(TElement element, const QByteArray& name, int32_t, TSerializationAtributes) {
    return fOut->Open(element, name.constData(), size_t(name.size()), true);
}
TElement TJSONSerializationContext::WriteListElementBegin(TElement AElement, const QByteArray& AName, int32_t,
                                                          TSerializationAtributes) {
    return fOut->Open(AElement, AName.constData(), size_t(AName.size()), false);
}
TElement TJSONSerializationContext::WriteListElementEnd(TElement AElement) {
    fOut->End(AElement);
    return AElement;
}
void TJSONSerializationContext::WriteListEnd(TElement AElement) { fOut->End(AElement); }

TElement TJSONSerializationContext::GetElementInfo(TElement block, TSerializationChildElementInfo& info) {
    TNode* b = BlockOf(*fDoc, block);
    info.Count = b->IsContainer() ? int32_t(b->Count) : 0;
    info.Attr = 0;
    return b;
}

TElement TJSONSerializationContext::GetChildElementInfo(TElement ABlock, int32_t AIndex, TSerializationChildElementInfo& AInfo) {
    const TNode* b = ABlock ? static_cast<const TNode*>(ABlock) : fDoc->Root;
    if (b->K != TNode::kObject || uint32_t(AIndex) >= b->Count) return nullptr;
    const TMember& m = b->Members()[AIndex];
    // The name stays in the document. Once the info holds raw data, pointing it at the next name
    // is two stores; setRawData would build and assign a new array for every member.
    const qsizetype length = m.NameLen < 255 ? qsizetype(m.NameLen) : 255;
    auto& name = AInfo.Name.data_ptr();
    if (!name.d_ptr() && name.data() && length > 0) [[likely]] {
        name.setBegin(const_cast<char*>(m.Name));
        name.size = length;
    } else {
        AInfo.Name.setRawData(m.Name, length);
    }
    const TNode* value = m.Value;
    AInfo.Count = value->IsContainer() ? int32_t(value->Count) : 0;
    AInfo.Attr = 0;
    return m.Value;
}

bool TJSONSerializationContext::IsElementEmpty(TElement ABlock) { return fOut->IsEmpty(ABlock); }

namespace {
// Texts take strings; null stands for the empty text.
const TNode* TextNode(const TNode* n) {
    if (n->K != TNode::kString && n->K != TNode::kNull) WrongKind(n, "a text");
    return n;
}

void TakeBoolean(const TNode* n, bool& value) {
    switch (n->K) {
    case TNode::kTrue: value = true; return;
    case TNode::kFalse: value = false; return;
    case TNode::kNull: return;
    case TNode::kNumber:
    case TNode::kString: value = TextToBool(NodeString(n)); return;
    default: WrongKind(n, "a Boolean");
    }
}

void TakeDate(const TNode* n, TDateTime& value) {
    if (n->K == TNode::kNull) {
        value = NoDate;
        return;
    }
    if (n->K != TNode::kString) WrongKind(n, "a date text");
    TextToDate(NodeString(n), value);
}

QChar FirstChar(const TNode* n) {
    const QString t = NodeString(TextNode(n));
    return t.isEmpty() ? QChar() : t[0];
}

std::string_view TextUtf8(const TNode* ANode) { return NodeUtf8(TextNode(ANode)); }

// The one shape of every typed read: the member at that position, converted, or nullptr when the
// block has no member there (and the value stays as it was).
template <class T, class F> TElement ReadMember(TDocument& doc, TElement block, int32_t index, T& value, F&& take) {
    const TMember* m = MemberAt(doc, block, index);
    if (!m) return nullptr;
    take(m->Value, value);
    return m->Value;
}
} // namespace

TElement TJSONSerializationContext::ReadBlockBegin(TElement block) {
    TNode* b = BlockOf(*fDoc, block);
    // null stands for an object without members.
    if (b->K != TNode::kObject && b->K != TNode::kNull) WrongKind(b, "an object");
    return b;
}
TElement TJSONSerializationContext::ReadBlockEnd(TElement block) { return BlockOf(*fDoc, block); }
TElement TJSONSerializationContext::ReadListElementEnd(TElement block) { return BlockOf(*fDoc, block); }
TElement TJSONSerializationContext::ReadListEnd(TElement block) { return BlockOf(*fDoc, block); }

TElement TJSONSerializationContext::ReadListBegin(TElement block, const QByteArray& name, int32_t& count) {
    const TNode* v = FindMember(BlockOf(*fDoc, block), std::string_view(name.constData(), size_t(name.size())));
    // null stands for the empty list.
    if (!v || v->K == TNode::kNull) return nullptr;
    if (v->K != TNode::kArray) WrongKind(v, "a list");
    count = int32_t(v->Count);
    return const_cast<TNode*>(v);
}

TElement TJSONSerializationContext::ReadListElementBegin(TElement block, int32_t index) {
    const TNode* list = BlockOf(*fDoc, block);
    if (list->K != TNode::kArray || index < 0 || uint32_t(index) >= list->Count) return nullptr;
    TNode* item = list->Items()[index];
    if (item->K != TNode::kObject) WrongKind(item, "an object");
    return item;
}

void TJSONSerializationContext::CheckElement(TElement block, int32_t index, TPropKind kind) {
    const TMember* m = MemberAt(*fDoc, block, index);
    if (!m) return;
    switch (kind) {
    case TPropKind::AnsiChar:
    case TPropKind::WideChar:
    case TPropKind::AnsiString:
    case TPropKind::UnicodeString: TextNode(m->Value); return;
    default: return;
    }
}

TElement TJSONSerializationContext::ReadBoolean(TElement block, int32_t index, bool& value) {
    return ReadMember(*fDoc, block, index, value, TakeBoolean);
}
TElement TJSONSerializationContext::ReadInteger(TElement block, int32_t index, int32_t& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, int32_t& v) { v = ToInt<int32_t>(n); });
}
TElement TJSONSerializationContext::ReadCardinal(TElement block, int32_t index, uint32_t& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, uint32_t& v) { v = uint32_t(ToInt<int64_t>(n)); });
}
TElement TJSONSerializationContext::ReadInt64(TElement block, int32_t index, int64_t& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, int64_t& v) { v = ToInt<int64_t>(n); });
}
TElement TJSONSerializationContext::ReadUInt64(TElement block, int32_t index, uint64_t& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, uint64_t& v) { v = ToInt<uint64_t>(n); });
}
TElement TJSONSerializationContext::ReadDateTime(TElement block, int32_t index, TDateTime& value) {
    return ReadMember(*fDoc, block, index, value, TakeDate);
}
TElement TJSONSerializationContext::ReadDouble(TElement block, int32_t index, double& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, double& v) { v = ToFloat(n); });
}
TElement TJSONSerializationContext::ReadAnsiChar(TElement block, int32_t index, char& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, char& v) {
        if (const QChar c = FirstChar(n); !c.isNull()) v = char(c.unicode() & 0xFF);
    });
}
TElement TJSONSerializationContext::ReadWideChar(TElement block, int32_t index, char16_t& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, char16_t& v) {
        if (const QChar c = FirstChar(n); !c.isNull()) v = c.unicode();
    });
}
TElement TJSONSerializationContext::ReadAnsiString(TElement block, int32_t index, QByteArray& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, QByteArray& v) {
        const std::string_view t = TextUtf8(n);
        v = QByteArray(t.data(), qsizetype(t.size()));
    });
}
TElement TJSONSerializationContext::ReadUnicodeString(TElement block, int32_t index, QString& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, QString& v) { v = NodeString(TextNode(n)); });
}
TElement TJSONSerializationContext::ReadWideString(TElement block, int32_t index, QString& value) {
    return ReadUnicodeString(block, index, value);
}
TElement TJSONSerializationContext::ReadVariant(TElement block, int32_t index, TVariant& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, TVariant& v) { ReadVariantNode(n, v); });
}
TElement TJSONSerializationContext::ReadBytes(TElement block, int32_t index, QByteArray& value) {
    return ReadMember(*fDoc, block, index, value, [](const TNode* n, QByteArray& v) {
        const std::string_view t = TextUtf8(n);
        v = QByteArray::fromBase64(QByteArray::fromRawData(t.data(), qsizetype(t.size())));
    });
}

void TJSONSerializationContext::Prepare(TStream&, TObject*) {}

void TJSONSerializationContext::Clear() {
    fDoc->ResetRoot();
    fOut->Reset(fOptions & soPrettyJSON);
}

void TJSONSerializationContext::ParseText(const char* data, size_t size, bool anyValue) {
    fDoc->Arena.Reset();
    fDoc->Root = nullptr;
    char* buffer = fDoc->Arena.CopyBytes(data, size);
    TBuilder builder(*fDoc);
    rapidjson::InsituStringStream in(buffer);
    rapidjson::Reader reader;
    // Recursive parsing: the builder stops it at MaxDepth, and in place with numbers as texts it
    // never needs the reader's own stack, which the iterative parser starts from a null pointer.
    reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag>(in, builder);
    if (reader.HasParseError() || !builder.Root) {
        fDoc->ResetRoot();
        if (builder.TooDeep)
            throw EJSONParseException(Format("Invalid JSON text: nesting deeper than %d levels", MaxDepth));
        throw EJSONParseException(Format("Invalid JSON text at offset %d: %s", qint64(reader.GetErrorOffset()),
                                         rapidjson::GetParseError_En(reader.GetParseErrorCode())));
    }
    if (!anyValue && builder.Root->K != TNode::kObject) {
        fDoc->ResetRoot();
        throw EJSONParseException(QStringLiteral("Invalid JSON text: an object was expected"));
    }
    fDoc->Root = builder.Root;
}

void TJSONSerializationContext::Read(TStream& stream, TObject* instance) {
    const bool simple = IsSimpleArray(instance);
    const int64_t position = stream.Position();
    const int64_t size = stream.Size();
    QByteArray keep;
    const char* data;
    size_t length;
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    const bool atBracket = position < size && (memory ? memory->Memory()[position] == '[' : false);
    if (memory && !(atBracket && simple)) {
        // A memory stream is parsed whole, wherever its position stands.
        data = memory->Memory();
        length = size_t(size);
    } else if (memory) {
        data = memory->Memory() + position;
        length = size_t(size - position);
    } else {
        keep = stream.ReadAll();
        data = keep.constData();
        length = size_t(keep.size());
    }
    // A bare array is the items list of a simple list object.
    size_t skip = 0;
    while (skip < length && uint8_t(data[skip]) <= ' ') ++skip;
    const bool bare = skip < length && data[skip] == '[';
    ParseText(data, length, bare && simple);
    if (fDoc->Root->K == TNode::kObject) return;
    TNode* root = fDoc->New(TNode::kObject);
    const QByteArray items = ItemsName(instance);
    fDoc->AddMember(root, items.constData(), uint32_t(items.size()), fDoc->Root);
    fDoc->Root = root;
}

QByteArray TJSONSerializationContext::DocumentText() {
    TOutText text;
    TJsonOut out(fOptions & soPrettyJSON, text);
    out.Value(fDoc->Root, 0);
    return text.ToBytes();
}

void TJSONSerializationContext::Write(TStream& stream, TObject* instance) {
    TOutput& out = *fOut;
    out.Finish();
    const TOutText& text = out.Text;
    const bool pretty = fOptions & soPrettyJSON;
    if (out.Closed.Count == 1 && IsSimpleArray(instance)) {
        // The root list is written as a bare array, as the indented text shows it between the
        // opening bracket and the closing brace.
        const QByteArray items = ItemsName(instance);
        const QByteArray opening = (pretty ? "{\r\n    \"" : "{\"") + items + (pretty ? "\": [" : "\":[");
        if (text.size() > size_t(opening.size()) &&
            std::memcmp(text.data(), opening.constData(), size_t(opening.size())) == 0) {
            const size_t prefix = size_t(opening.size()) - 1;
            stream.WriteBuffer(text.data() + prefix, int64_t(text.size() - prefix - 1));
            out.Reset(pretty);
            return;
        }
    }
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    out.Reset(pretty);
}

QByteArray TJSONSerializationContext::VariantToJSON(const TVariant& value) {
    // Compact whatever the options say; the context is left empty for the next document.
    TOutput& out = *fOut;
    const TScopeGuard reset([this] { Clear(); });
    if (value.VType() == varUnknown || value.VType() == varDispatch) {
        Clear();
        out.Json.SetPretty(false);
        if (TObject* obj = dynamic_cast<TObject*>(value.RawInterface())) WriteObject(nullptr, obj);
        out.Finish();
    } else {
        out.Reset(false);
        // A bare value: an array frame that writes no brackets of its own.
        out.Frames.push_back(TOutput::TFrame{0, 0, true, 0, 0});
        out.Variant(value, fOptions, false);
    }
    return out.Text.ToBytes();
}

// ---------------------------------------------------------------------------------------------
// Outside JSON as a RapidJSON document

namespace {

// Hands a reader's events to a document and stops the reader past the nesting limit.
class TDepthLimitedBuilder {
public:
    explicit TDepthLimitedBuilder(rapidjson::Document& ADocument) : fDoc(ADocument) {}
    bool Null() { return fDoc.Null(); }
    bool Bool(bool b) { return fDoc.Bool(b); }
    bool Int(int i) { return fDoc.Int(i); }
    bool Uint(unsigned u) { return fDoc.Uint(u); }
    bool Int64(int64_t i) { return fDoc.Int64(i); }
    bool Uint64(uint64_t u) { return fDoc.Uint64(u); }
    bool Double(double d) { return fDoc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return fDoc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return fDoc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return fDoc.Key(s, n, copy); }
    bool StartObject() { return Open() && fDoc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { return --fDepth, fDoc.EndObject(n); }
    bool StartArray() { return Open() && fDoc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return --fDepth, fDoc.EndArray(n); }
    bool TooDeep = false;

private:
    rapidjson::Document& fDoc;
    int fDepth = 0;
    bool Open() {
        if (fDepth >= MaxDepth) {
            TooDeep = true;
            return false;
        }
        ++fDepth;
        return true;
    }
};

} // namespace

int JSONMaxDepth() { return MaxDepth; }

void ParseJSONDocument(rapidjson::Document& ADocument, const char* AData, size_t ASize, bool AStopWhenDone) {
    rapidjson::Reader reader;
    bool tooDeep = false;
    const auto generate = [&](rapidjson::Document& ATarget) {
        TDepthLimitedBuilder builder(ATarget);
        rapidjson::MemoryStream memory(AData, ASize);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
        if (AStopWhenDone)
            reader.Parse<rapidjson::kParseStopWhenDoneFlag>(in, builder);
        else
            reader.Parse<rapidjson::kParseDefaultFlags>(in, builder);
        tooDeep = builder.TooDeep;
        return !reader.HasParseError();
    };
    ADocument.SetNull();
    ADocument.Populate(generate);
    if (!reader.HasParseError()) return;
    ADocument.SetNull();
    if (tooDeep) throw EJSONParseException(Format("Invalid JSON text: nesting deeper than %d levels", MaxDepth));
    throw EJSONParseException(Format("Invalid JSON text at offset %d: %s", qint64(reader.GetErrorOffset()),
                                     rapidjson::GetParseError_En(reader.GetParseErrorCode())));
}
