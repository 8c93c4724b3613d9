// The socket protocol's message texts written and read without the property driver: the members of
// a request or response, its list of parameters with plain values and its attachment entries, in
// exactly the text the driver writes and with exactly the values it reads. A message that holds
// anything else goes through the driver; see TTransferBase::WriteWireText.
#include "Communication/Socket.Request.h"

#include "Common/Common.Parameters.h"
#include "Common/Common.Serialization.JSON.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The buffer

void TWireText::Clear() noexcept {
    fLen = 0;
    if (fCap > KeepBytes) {
        fData.reset();
        fCap = 0;
    }
}

void TWireText::Grow(size_t n) {
    const size_t cap = std::max(fCap * 2, fLen + n + 1024);
    std::unique_ptr<char[]> fresh(new char[cap]);
    if (fLen) std::memcpy(fresh.get(), fData.get(), fLen);
    fData = std::move(fresh);
    fCap = cap;
}

TWireText& ThreadWireText() {
    thread_local TWireText text;
    text.Clear();
    return text;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Writing: members in the order of the classes' published properties, empty values left out, as
// the driver writes them with the wire's options.

class TWireWriter {
public:
    explicit TWireWriter(TWireText& out) : fOut(out) {}

    void Open(char c) {
        fOut.Append(c);
        fFirst = true;
    }
    void Close(char c) {
        fOut.Append(c);
        fFirst = false;
    }
    // The next element of an array.
    void Item() {
        if (!fFirst) fOut.Append(',');
        fFirst = false;
    }
    // A member's name (plain ASCII) and its colon.
    template <size_t N> void Name(const char (&name)[N]) {
        char* o = fOut.Reserve(N + 3);
        size_t k = 0;
        if (!fFirst) o[k++] = ',';
        o[k++] = '"';
        std::memcpy(o + k, name, N - 1);
        k += N - 1;
        o[k++] = '"';
        o[k++] = ':';
        fOut.Commit(k);
        fFirst = false;
    }
    template <size_t N> void Literal(const char (&text)[N]) { fOut.Append(text, N - 1); }
    template <class I> void Integer(I value) {
        char* o = fOut.Reserve(24);
        fOut.Commit(size_t(std::to_chars(o, o + 24, value).ptr - o));
    }
    // Floats travel as texts; their characters need no escape.
    void Float(double value) {
        char* o = fOut.Reserve(44);
        o[0] = '"';
        const size_t n = FloatToJSONChars(value, o + 1);
        o[n + 1] = '"';
        fOut.Commit(n + 2);
    }
    void Text(const QString& text) {
        fOut.Append('"');
        const auto* units = reinterpret_cast<const char16_t*>(text.constData());
        const size_t n = size_t(text.size());
        for (size_t i = 0; i < n; i += JSONEscapeChunk) {
            const size_t m = std::min(JSONEscapeChunk, n - i);
            fOut.Commit(EscapeJSONText(units + i, m, fOut.Reserve(m * 6)));
        }
        fOut.Append('"');
    }
    // A parameter's value; false for the kinds whose forms the driver's variant writer keeps
    // (arrays, dates, byte texts, objects).
    bool Value(const TVariant& v) {
        if (v.IsArray()) return false;
        switch (v.VType()) {
        case varNull: Literal("null"); return true;
        case varSmallint: Integer(int32_t(v.RawSmallint())); return true;
        case varInteger: Integer(v.RawInt32()); return true;
        case varShortInt: Integer(int32_t(v.RawShortInt())); return true;
        case varByte: Integer(int32_t(v.RawByte())); return true;
        case varWord: Integer(int32_t(v.RawWord())); return true;
        case varUInt32: Integer(int64_t(v.RawUInt32())); return true;
        case varInt64: Integer(v.RawInt64()); return true;
        case varUInt64: Integer(v.RawUInt64()); return true;
        case varSingle:
        case varDouble:
        case varCurrency: Float(v.AsDouble()); return true;
        case varOleStr:
        case varUString: Text(v.RawString()); return true;
        case varBoolean:
            if (v.RawBool())
                Literal("true");
            else
                Literal("false");
            return true;
        default: return false;
        }
    }

private:
    TWireText& fOut;
    bool fFirst = true;
};

// The members every transfer object has: ids, the application and the time.
template <size_t N> void IdMember(TWireWriter& w, const char (&name)[N], int64_t value) {
    if (value == 0) return;
    w.Name(name);
    w.Integer(value);
}

void AppMember(TWireWriter& w, const QString& app) {
    if (app.isEmpty()) return;
    w.Name("app");
    w.Text(app);
}

void TimeMember(TWireWriter& w, double time) {
    if (time == 0) return;
    w.Name("time");
    w.Float(time);
}

template <size_t N> bool ParametersMember(TWireWriter& w, const char (&name)[N], const TParameters& list) {
    const int32_t count = list.Count();
    if (count == 0) return true;
    w.Name(name);
    w.Open('[');
    for (int32_t i = 0; i < count; ++i) {
        const TParameter& param = *list.Parameter(i);
        w.Item();
        w.Open('{');
        if (!param.GetName().isEmpty()) {
            w.Name("name");
            w.Text(param.GetName());
        }
        if (!param.GetValue().IsEmpty()) {
            w.Name("value");
            if (!w.Value(param.GetValue())) return false;
        }
        if (!param.GetKind().isEmpty()) {
            w.Name("kind");
            w.Text(param.GetKind());
        }
        w.Close('}');
    }
    w.Close(']');
    return true;
}

// The attachments of the socket protocol: their type, size and encoding; the contents follow as
// frames.
bool DataMember(TWireWriter& w, TLargeDataList* data) {
    if (!data || data->Count() == 0) return true;
    if (data->StoreStream()) return false;
    w.Name("data");
    w.Open('[');
    for (TLargeData* entry : *data) {
        w.Item();
        w.Open('{');
        if (!entry->GetStreamType().isEmpty()) {
            w.Name("type");
            w.Text(entry->GetStreamType());
        }
        if (const int32_t size = entry->GetSize(); size != 0) {
            w.Name("size");
            w.Integer(size);
        }
        if (entry->GetEncoded()) {
            w.Name("encoded");
            w.Literal("true");
        }
        w.Close('}');
    }
    w.Close(']');
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading: only texts whose every member is one of the object's, by its exact name and once,
// holding the kind of value the driver reads for it without a conversion of its own. Any other
// text, a damaged one among them, is the driver's to read or refuse.

enum TField : uint8_t {
    wNone,
    wTime,
    wTID,
    wCID,
    wSID,
    wApp,
    wRequest,
    wValues,
    wData,
    wParamName,
    wParamValue,
    wParamKind,
    wEntryType,
    wEntrySize,
    wEntryEncoded,
};

struct TReadParameter {
    QString Name;
    TVariant Value;
    QString Kind;
};

struct TReadEntry {
    QString Type;
    int32_t Size = 0;
    bool Encoded = false;
};

struct TWireMessage {
    uint32_t Seen = 0;
    double Time = 0;
    int64_t TID = 0;
    int64_t CID = 0;
    int64_t SID = 0;
    QString App;
    // The id of the request's path, looked up from its text as it stands.
    int32_t RequestID = -1;
    std::vector<TReadParameter> Values;
    std::vector<TReadEntry> Data;

    bool Has(TField field) const noexcept { return (Seen >> field) & 1; }
    void Reset() {
        Seen = 0;
        Time = 0;
        TID = CID = SID = 0;
        App.clear();
        RequestID = -1;
        // The lists keep their room for the next message, unless a long one grew them.
        Values.clear();
        if (Values.capacity() > KeepItems) std::vector<TReadParameter>().swap(Values);
        Data.clear();
        if (Data.capacity() > KeepItems) std::vector<TReadEntry>().swap(Data);
    }

private:
    static constexpr size_t KeepItems = 1024;
};

TField FieldOf(std::string_view name, bool request) {
    switch (name.size()) {
    case 3:
        if (name == "tid") return wTID;
        if (name == "cid") return wCID;
        if (name == "sid") return wSID;
        if (name == "app") return wApp;
        return wNone;
    case 4:
        if (name == "time") return wTime;
        if (name == "data") return wData;
        return wNone;
    case 6: return request && name == "params" ? wValues : wNone;
    case 7:
        if (request && name == "request") return wRequest;
        return !request && name == "results" ? wValues : wNone;
    default: return wNone;
    }
}

TField ItemFieldOf(std::string_view name, TField list) {
    if (list == wValues) {
        if (name == "name") return wParamName;
        if (name == "value") return wParamValue;
        if (name == "kind") return wParamKind;
        return wNone;
    }
    if (name == "type") return wEntryType;
    if (name == "size") return wEntrySize;
    if (name == "encoded") return wEntryEncoded;
    return wNone;
}

class TWireHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TWireHandler> {
public:
    TWireHandler(TWireMessage& message, bool request) : fMessage(message), fIsRequest(request) {}

    // Numbers come as their texts; anything not handled below ends the read.
    bool Default() { return false; }
    bool Null() { return Scalar(kNull, {}); }
    bool Bool(bool b) { return Scalar(b ? kTrue : kFalse, {}); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return Scalar(kNumber, {text, length});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) { return Scalar(kString, {text, length}); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view name(text, length);
        if (fDepth == 1) {
            fField = FieldOf(name, fIsRequest);
            if (fField == wNone || fMessage.Has(fField)) return false;
            fMessage.Seen |= 1u << fField;
            return true;
        }
        if (fDepth != 3) return false;
        fField = ItemFieldOf(name, fList);
        if (fField == wNone || ((fItemSeen >> fField) & 1)) return false;
        fItemSeen |= 1u << fField;
        return true;
    }
    bool StartObject() {
        if (fDepth == 0) {
            fDepth = 1;
            return true;
        }
        if (fDepth != 2) return false;
        if (fList == wValues)
            fMessage.Values.emplace_back();
        else
            fMessage.Data.emplace_back();
        fItemSeen = 0;
        fDepth = 3;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (fDepth != 1 && fDepth != 3) return false;
        --fDepth;
        return true;
    }
    bool StartArray() {
        if (fDepth != 1 || (fField != wValues && fField != wData)) return false;
        fList = fField;
        fDepth = 2;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (fDepth != 2) return false;
        fDepth = 1;
        return true;
    }

private:
    enum TKind : uint8_t { kNull, kTrue, kFalse, kNumber, kString };

    bool Scalar(TKind kind, std::string_view text) {
        if (fDepth == 1) return RootScalar(kind, text);
        if (fDepth == 3) return ItemScalar(kind, text);
        return false;
    }
    bool RootScalar(TKind kind, std::string_view text) {
        TWireMessage& m = fMessage;
        switch (fField) {
        case wTime: return (kind == kNumber || kind == kString) && JSONTextToFloat(text, m.Time);
        case wTID: return kind == kNumber && JSONTextToInt64(text, m.TID);
        case wCID: return kind == kNumber && JSONTextToInt64(text, m.CID);
        case wSID: return kind == kNumber && JSONTextToInt64(text, m.SID);
        case wApp:
            if (kind != kString) return false;
            m.App = JSONStringToText(text.data(), text.size());
            return true;
        case wRequest:
            if (kind != kString) return false;
            // The text is the path's UTF-8 as it stands: the scanner takes no string with an
            // escape, and the general parser has resolved them in place.
            m.RequestID = TRequestMappings::SocketRequestIDOfUTF8(text);
            return true;
        default: return false;
        }
    }
    bool ItemScalar(TKind kind, std::string_view text) {
        switch (fField) {
        case wParamName:
        case wParamKind: {
            if (kind != kString) return false;
            TReadParameter& p = fMessage.Values.back();
            (fField == wParamName ? p.Name : p.Kind) = JSONStringToText(text.data(), text.size());
            return true;
        }
        case wParamValue: {
            TVariant& v = fMessage.Values.back().Value;
            switch (kind) {
            case kNull: v = TVariant::Null(); return true;
            case kTrue: v = TVariant(true); return true;
            case kFalse: v = TVariant(false); return true;
            case kNumber: JSONNumberToVariant(text, v); return true;
            case kString: v = TVariant(JSONStringToText(text.data(), text.size())); return true;
            }
            return false;
        }
        case wEntryType:
            if (kind != kString) return false;
            fMessage.Data.back().Type = JSONStringToText(text.data(), text.size());
            return true;
        case wEntrySize: return kind == kNumber && JSONTextToInt32(text, fMessage.Data.back().Size);
        case wEntryEncoded:
            if (kind != kTrue && kind != kFalse) return false;
            fMessage.Data.back().Encoded = kind == kTrue;
            return true;
        default: return false;
        }
    }

    TWireMessage& fMessage;
    bool fIsRequest;
    int fDepth = 0;
    TField fField = wNone;
    TField fList = wNone;
    uint32_t fItemSeen = 0;
};

// The texts the writers make, read where they lie: JSON without an escape in any string and
// with numbers of at most 20 digits either side of the point and no exponent. The handler hears
// exactly what the general parser would tell it for the same text, so a text taken or refused
// here is taken or refused there; any other text is the general parser's to read (Ask).
class TWireScanner {
public:
    enum TResult { Taken, Refused, Ask };

    TWireScanner(const char* text, const char* end, TWireHandler& handler)
        : fAt(text), fEnd(end), fHandler(handler) {}

    TResult Run() {
        Space();
        if (!Value()) return fResult;
        Space();
        return fAt == fEnd ? Taken : Ask;
    }

private:
    bool Stop(TResult result) {
        fResult = result;
        return false;
    }
    // The handler's answer: false ends the read, as the general parser ends it.
    bool Heard(bool answer) { return answer || Stop(Refused); }
    void Space() {
        while (fAt != fEnd && (*fAt == ' ' || *fAt == '\n' || *fAt == '\r' || *fAt == '\t'))
            ++fAt;
    }
    bool Next(char c) {
        if (fAt == fEnd || *fAt != c) return false;
        ++fAt;
        return true;
    }
    // A string's characters, from after its opening quote to before its closing one.
    bool Chars(std::string_view& text) {
        const char* start = ++fAt;
        while (fAt != fEnd) {
            const auto c = static_cast<unsigned char>(*fAt);
            if (c == '"') {
                text = std::string_view(start, size_t(fAt - start));
                ++fAt;
                return true;
            }
            if (c == '\\' || c < 0x20) return Stop(Ask);
            ++fAt;
        }
        return Stop(Ask);
    }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    bool Number() {
        const char* start = fAt;
        Next('-');
        const char* digits = fAt;
        if (fAt == fEnd || !Digit(*fAt)) return Stop(Ask);
        if (*fAt == '0')
            ++fAt;
        else
            while (fAt != fEnd && Digit(*fAt))
                ++fAt;
        if (fAt - digits > 20) return Stop(Ask);
        if (Next('.')) {
            const char* fraction = fAt;
            while (fAt != fEnd && Digit(*fAt))
                ++fAt;
            if (fAt == fraction || fAt - fraction > 20) return Stop(Ask);
        }
        if (fAt != fEnd && (*fAt == 'e' || *fAt == 'E')) return Stop(Ask);
        return Heard(fHandler.RawNumber(start, rapidjson::SizeType(fAt - start), false));
    }
    bool Word(std::string_view word) {
        if (size_t(fEnd - fAt) < word.size() || std::string_view(fAt, word.size()) != word) return Stop(Ask);
        fAt += word.size();
        return true;
    }
    // The members or elements up to the closing character, each read by item.
    template <class F> bool Items(char close, rapidjson::SizeType& count, F&& item) {
        Space();
        if (Next(close)) return true;
        for (;;) {
            if (!item()) return false;
            ++count;
            Space();
            if (Next(close)) return true;
            if (!Next(',')) return Stop(Ask);
            Space();
        }
    }
    bool Object() {
        ++fAt;
        if (!Heard(fHandler.StartObject())) return false;
        rapidjson::SizeType members = 0;
        const auto member = [this] {
            std::string_view name;
            if (fAt == fEnd || *fAt != '"') return Stop(Ask);
            if (!Chars(name) || !Heard(fHandler.Key(name.data(), rapidjson::SizeType(name.size()), false)))
                return false;
            Space();
            if (!Next(':')) return Stop(Ask);
            Space();
            return Value();
        };
        return Items('}', members, member) && Heard(fHandler.EndObject(members));
    }
    bool Array() {
        ++fAt;
        if (!Heard(fHandler.StartArray())) return false;
        rapidjson::SizeType elements = 0;
        return Items(']', elements, [this] { return Value(); }) && Heard(fHandler.EndArray(elements));
    }
    // The handler refuses every object and array below the depths the messages have, so the
    // descent is bounded by the text's shape as the handler takes it.
    bool Value() {
        if (fAt == fEnd) return Stop(Ask);
        switch (*fAt) {
        case '{': return Object();
        case '[': return Array();
        case '"': {
            std::string_view text;
            return Chars(text) && Heard(fHandler.String(text.data(), rapidjson::SizeType(text.size()), false));
        }
        case 't': return Word("true") && Heard(fHandler.Bool(true));
        case 'f': return Word("false") && Heard(fHandler.Bool(false));
        case 'n': return Word("null") && Heard(fHandler.Null());
        default: return Number();
        }
    }

    const char* fAt;
    const char* fEnd;
    TWireHandler& fHandler;
    TResult fResult = Ask;
};

// The thread's message, empty; its lists keep their room from one message to the next. A text
// the scanner leaves is parsed in place in a copy of its own, ended by a NUL as the driver's copy
// is, so that the driver still has it whole when this read gives up.
struct TParseState {
    TWireMessage Message;
    TWireText Copy;
};

// Out of line, so that the state's address is looked up once per message: with the thread's
// object in sight, the compiler reads the thread-local address anew at every use of a member.
[[gnu::noinline]] TParseState& ThreadParseState() {
    thread_local TParseState state;
    return state;
}

TWireMessage& ParseWire(const char* AData, size_t ASize, bool ARequest, bool& AOk) {
    TParseState& state = ThreadParseState();
    TWireMessage& message = state.Message;
    TWireText& copy = state.Copy;
    message.Reset();
    {
        // A NUL is no character of a token here: a text that holds one goes to the general parser.
        TWireHandler handler(message, ARequest);
        const TWireScanner::TResult scanned = TWireScanner(AData, AData + ASize, handler).Run();
        if (scanned != TWireScanner::Ask) {
            AOk = scanned == TWireScanner::Taken;
            return message;
        }
        message.Reset();
    }
    copy.Clear();
    char* text = copy.Reserve(ASize + 1);
    std::memcpy(text, AData, ASize);
    text[ASize] = 0;
    TWireHandler handler(message, ARequest);
    rapidjson::InsituStringStream in(text);
    // Given an allocator, the reader allocates none of its own (an insitu read needs no stack).
    rapidjson::CrtAllocator allocator;
    rapidjson::Reader reader(&allocator);
    AOk = !reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag>(in, handler).IsError();
    return message;
}

void TakeParameters(TParameters& list, std::vector<TReadParameter>& values) {
    list.Clear();
    for (TReadParameter& p : values)
        list.AddNew(std::move(p.Name), std::move(p.Value), std::move(p.Kind));
}

void TakeEntries(TLargeDataList& data, const std::vector<TReadEntry>& entries) {
    data.Clear();
    for (const TReadEntry& e : entries) {
        TLargeData* entry = data.Add();
        entry->SetStreamType(e.Type);
        entry->SetSize(e.Size);
        entry->SetEncoded(e.Encoded);
    }
}

// What the members the text does not hold are reset to, as the driver resets them.
void TakeEnvelope(TWireMessage& m, int64_t& tid, int64_t& cid, int64_t& sid, double& time, QString& app) {
    tid = m.Has(wTID) ? m.TID : 0;
    cid = m.Has(wCID) ? m.CID : 0;
    sid = m.Has(wSID) ? m.SID : 0;
    time = m.Has(wTime) ? m.Time : 0;
    app = m.Has(wApp) ? std::move(m.App) : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The transfer objects

bool TTransferBase::WriteWireText(TWireText&) { return false; }
bool TTransferBase::ReadWireText(const char*, size_t) { return false; }

bool TSocketRequest::WriteWireText(TWireText& out) {
    // An unknown request is the driver's to refuse.
    const QString* path = TRequestMappings::SocketRequestPath(fRID);
    if (!path) return false;
    TWireWriter w(out);
    w.Open('{');
    TimeMember(w, fTime);
    IdMember(w, "tid", fTID);
    IdMember(w, "cid", fCID);
    IdMember(w, "sid", fSID);
    AppMember(w, fApp);
    if (!path->isEmpty()) {
        w.Name("request");
        w.Text(*path);
    }
    if (!ParametersMember(w, "params", *fParams)) return false;
    if (!DataMember(w, fData.get())) return false;
    w.Close('}');
    return true;
}

bool TSocketRequest::ReadWireText(const char* data, size_t size) {
    bool ok = false;
    TWireMessage& m = ParseWire(data, size, true, ok);
    if (!ok) return false;
    TakeEnvelope(m, fTID, fCID, fSID, fTime, fApp);
    if (m.Has(wRequest))
        SetRid(m.RequestID);
    else
        SetRequest(QString());
    if (m.Has(wValues)) TakeParameters(*fParams, m.Values);
    if (m.Has(wData)) TakeEntries(*GetData(), m.Data);
    return true;
}

bool TSocketResponse::WriteWireText(TWireText& out) {
    TWireWriter w(out);
    w.Open('{');
    IdMember(w, "tid", fTID);
    IdMember(w, "cid", fCID);
    IdMember(w, "sid", fSID);
    AppMember(w, fApp);
    TimeMember(w, fTime);
    if (!ParametersMember(w, "results", *fResults)) return false;
    if (!DataMember(w, fData.get())) return false;
    w.Close('}');
    return true;
}

bool TSocketResponse::ReadWireText(const char* data, size_t size) {
    bool ok = false;
    TWireMessage& m = ParseWire(data, size, false, ok);
    if (!ok) return false;
    TakeEnvelope(m, fTID, fCID, fSID, fTime, fApp);
    if (m.Has(wValues)) TakeParameters(*fResults, m.Values);
    if (m.Has(wData)) TakeEntries(*GetData(), m.Data);
    return true;
}
