// The byte-stream back-end of the serializer: elements go straight into the stream as they come and
// are read back in the same order.
#include "Common/Common.Serialization.Binary.h"

#include "Common/Common.Stream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

// Turns the serializer's element calls into a flat run of units and back. A unit is a type byte, a
// length-prefixed name and a payload; the end of a block is a lone type byte. Writing methods
// build one unit in fUnit and Flush hands it to the stream, while reading methods open a
// TReadScope, look at the unit under the cursor and take its bytes from a view. Plain values carry
// no type, so they must be read with the same kinds of call and in the same order as they were
// written. Prepare has to bind a stream before either direction works.
static_assert(std::endian::native == std::endian::little,
              "the byte stream is written as the machine holds it");

namespace {
// Handles carry no place in this back-end; they only tell a block from a value, so that a value
// met where the driver expects a block is refused rather than read as the block's content.
char gBlockMarker;
// Two separate objects are needed because only their addresses matter: they give two handles that
// differ from each other and from nullptr, which reports that the expected unit is not there.
char gValueMarker;
TElement BlockHandle() {
    return &gBlockMarker;
}
TElement ValueHandle() {
    return &gValueMarker;
}

// The smallest element a block or list can hold: a type byte, an empty name and one more byte.
constexpr int64_t MinUnitSize = 6;
// Nothing the system writes nests variant arrays this deep; a damaged stream must not recurse on.
constexpr int MaxVariantDepth = 512;

// True for element types whose array memory can be copied to the stream as it stands. Interface
// elements are pointers, meaningless outside the running process, so they are kept out even though
// they have a size. Both callers test IsUnitArrayType first, so the types listed there never reach
// this check.
bool IsRawArrayType(TVarType t) {
    return VarTypeElementSize(t) > 0 && t != varUnknown && t != varDispatch && !VarTypeIsScript(t);
}

// Elements of these types vary in length, so each one is written as a complete unit with its own
// head instead of as part of one memory block.
bool IsUnitArrayType(TVarType t) {
    return t == varOleStr || t == varVariant || t == varString || t == varUString;
}

[[noreturn]] void Unsupported() {
    throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
}

// Widens every small integer type to the one 32-bit form used in a variant's payload; the type
// word written before it tells the reader how to narrow it again. True becomes -1. An unsigned
// value keeps its bits, so 4294967295 is stored as -1 and TakeVariant casts it back through
// uint32_t.
int32_t Int32Of(const TVariant& v) {
    switch (v.BaseType()) {
    case varSmallint:
        return v.RawSmallint();
    case varInteger:
        return v.RawInt32();
    case varBoolean:
        return v.RawBool() ? -1 : 0;
    case varShortInt:
        return v.RawShortInt();
    case varByte:
        return v.RawByte();
    case varWord:
        return v.RawWord();
    default:
        return int32_t(v.RawUInt32());
    }
}
} // namespace

// Reading works on a view of the stream's bytes taken when the outermost operation starts; the
// stream's position follows the cursor when it ends.
class TBINSerializationContext::TReadScope {
public:
    // Scopes nest, since one reading method may call another; only the outermost opens the view,
    // so inner calls carry on from the same cursor. OpenView runs before the counter is raised: if
    // it throws, no destructor will run to lower the counter again.
    explicit TReadScope(TBINSerializationContext& c) : fC(c) {
        if (fC.fScope == 0) fC.OpenView();
        ++fC.fScope;
    }
    // Runs on exceptions too, so after a failed read the stream stands where the cursor had got
    // to. A destructor must not let an exception out, hence the catch-all.
    ~TReadScope() {
        if (--fC.fScope > 0) return;
        try {
            fC.fData->SetPosition(fC.Offset());
        } catch (...) {
            // The position of a stream that cannot seek stays where reading left it.
        }
    }
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

private:
    TBINSerializationContext& fC;
};

TBINSerializationContext::TBINSerializationContext(TSerializationOptions options)
    : TSerializationContext(options) {}
TBINSerializationContext::~TBINSerializationContext() = default;

std::unique_ptr<TSerializationContext> TBINSerializationContext::Create(TSerializationOptions options) {
    return std::make_unique<TBINSerializationContext>(options);
}

namespace {
// Initialising this constant is what registers the factory for the binary format. The comma
// expression drops the result of the call and yields true, and the attribute silences the warning
// about a constant nobody reads.
[[maybe_unused]] const bool gBinaryRegistered =
    (RegisterSerializationFormat(TSerializationFormat::Binary, &TBINSerializationContext::Create), true);
}

// No option bit is reported as supported by this format.
TSerializationOptions TBINSerializationContext::SupportedOptions() const {
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

void TBINSerializationContext::AppendString(const char* data, qsizetype size) {
    // The length prefix is a signed 32-bit number, so a longer text would wrap to a wrong or
    // negative length that the reader refuses or misreads.
    if (size > std::numeric_limits<int32_t>::max())
        throw ESerializationError(
            QStringLiteral("Serialization: a text of more than 2147483647 bytes cannot be written"));
    AppendRaw<int32_t>(int32_t(size));
    fUnit.append(data, size_t(size));
}

// The prefix counts UTF-16 units, not bytes: "abc" gives a length of 3 followed by 6 bytes.
// Halving the limit keeps the byte size within 32 bits as well.
void TBINSerializationContext::AppendUnicode(const QString& text) {
    if (text.size() > std::numeric_limits<int32_t>::max() / 2)
        throw ESerializationError(
            QStringLiteral("Serialization: a text of more than 1073741823 characters cannot be written"));
    AppendRaw<int32_t>(int32_t(text.size()));
    fUnit.append(reinterpret_cast<const char*>(text.constData()), size_t(text.size()) * 2);
}

// Appends to fUnit without clearing it, so that AppendVariant can put several heads into one
// buffer. Public writers clear the buffer themselves before the first head.
void TBINSerializationContext::AppendValueHead(const QByteArray& name) {
    fUnit.push_back(char(etElement));
    AppendString(name);
}

// Writes name and index as one string without building a temporary: "Item" with index 12 gives the
// length 6 and then "Item12". The longest int32_t, -2147483648, takes 11 characters, so the
// conversion always fits the 16-byte buffer.
void TBINSerializationContext::AppendIndexedName(const QByteArray& name, int32_t index) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    const qsizetype count = qsizetype(end - digits);
    AppendRaw<int32_t>(int32_t(name.size() + count));
    fUnit.append(name.constData(), size_t(name.size()));
    fUnit.append(digits, size_t(count));
}

template <class T> void TBINSerializationContext::AppendRaw(T value) {
    fUnit.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The C++ type of the value alone decides how many bytes follow the head, and that width is not
// recorded. An int32_t named "A" takes 1 + 4 + 1 + 4 = 10 bytes. Changing T in a writer therefore
// means changing it in the matching reader, and streams already written no longer fit.
template <class T> TElement TBINSerializationContext::WriteFixed(const QByteArray& name, T value) {
    fUnit.clear();
    AppendValueHead(name);
    AppendRaw(value);
    return Flush(ValueHandle());
}

// Sends the finished unit with a single WriteBuffer call and passes the handle through, so writers
// can return the result directly. If the write throws, fUnit keeps its bytes; that is why each
// writer starts by clearing it.
TElement TBINSerializationContext::Flush(TElement handle) {
    if (!fData) throw EBINStreamError(QStringLiteral("Serialization: no stream to write to"));
    fData->WriteBuffer(fUnit.data(), int64_t(fUnit.size()));
    fUnit.clear();
    return handle;
}

// Lays out head, type word and payload in fUnit. It calls itself for nested variants, so it must
// neither clear nor flush the buffer; WriteVariant does both, and a whole nested array leaves in
// one write.
void TBINSerializationContext::AppendVariant(const QByteArray& name, const TVariant& value) {
    AppendValueHead(name);
    AppendRaw<uint16_t>(value.VType());
    if (value.IsArray()) {
        const TVarType et = value.ArrayElementType();
        const int32_t low = value.ArrayLowBound();
        const int32_t count = value.ArrayCount();
        // Only the element type and the count are stored, not the lower bound. An array running
        // from 1 to 3 is written with a count of 3 and is read back with the indexes 0 to 2.
        AppendRaw<uint16_t>(et);
        AppendRaw<int32_t>(count);
        if (IsUnitArrayType(et)) {
            const QByteArray itemName = TrimShortRight(name, 's');
            for (int32_t i = 0; i < count; ++i) {
                const TVariant e = value.GetElement(low + i);
                if (et == varVariant) {
                    // The element's real index is part of its name, but TakeVariant skips these
                    // names and relies on order alone.
                    AppendVariant(itemName + QByteArray::number(low + i), e);
                    continue;
                }
                fUnit.push_back(char(etElement));
                AppendIndexedName(itemName, low + i);
                if (et == varString)
                    AppendString(e.AsAnsiString());
                else
                    AppendUnicode(e.AsString());
            }
            return;
        }
        // Refused before any payload is added; the exception leaves the partial unit in fUnit, and
        // nothing of it reaches the stream.
        if (!IsRawArrayType(et)) Unsupported();
        if (count)
            fUnit.append(static_cast<const char*>(value.ArrayData()),
                         size_t(count) * size_t(VarTypeElementSize(et)));
        return;
    }
    switch (value.BaseType()) {
    case varEmpty:
    // The type word says everything about an empty or null variant, so no payload follows, and
    // TakeVariant reads none.
    case varNull:
        return;
    case varSmallint:
    case varInteger:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varUInt32:
        AppendRaw<int32_t>(Int32Of(value));
        return;
    case varSingle:
    case varDouble:
    // Single and currency values are converted and share the 8-byte form of a double.
    case varCurrency:
        AppendRaw<double>(value.AsDouble());
        return;
    case varDate:
        AppendRaw<double>(value.RawDouble());
        return;
    case varOleStr:
    case varUString:
        AppendUnicode(value.RawString());
        return;
    case varString:
        AppendString(value.RawAnsi());
        return;
    case varInt64:
        AppendRaw<int64_t>(value.RawInt64());
        return;
    case varUInt64:
        AppendRaw<uint64_t>(value.RawUInt64());
        return;
    case varUnknown: {
        // The object travels as its own serialized form in a Unicode string unit of the same name.
        TStringStream nested;
        TWriter(fOptions).WriteObject(dynamic_cast<TObject*>(value.RawInterface()), nested);
        // A nested byte stream is no text: each byte becomes one character, so that none is lost.
        const bool bytes = (fOptions & soBinary) && !(fOptions & soXML);
        // This is a second head inside the same variant, after the type word. TakeVariant expects
        // it and calls BeginValue once more before it takes the text.
        AppendValueHead(name);
        AppendUnicode(bytes ? QString::fromLatin1(nested.Bytes()) : QString::fromUtf8(nested.Bytes()));
        return;
    }
    default:
        Unsupported();
    }
}

// The two strings stand in the stream without type byte or name, so they cannot be recognised as a
// unit. GetSignature has to be called exactly where they were written and takes them in the same
// order.
void TBINSerializationContext::SetSignature(const TSerializationSignature& signature) {
    fUnit.clear();
    AppendString(signature.Version);
    AppendString(signature.ClassName);
    Flush(nullptr);
}

TElement TBINSerializationContext::WriteBoolean(TElement, const QByteArray& name, bool value,
                                                TSerializationAtributes) {
    // A fixed one-byte form is used so that the layout does not depend on the size of bool.
    return WriteFixed(name, uint8_t(value ? 1 : 0));
}

TElement TBINSerializationContext::WriteInteger(TElement, const QByteArray& name, int32_t value,
                                                TSerializationAtributes) {
    return WriteFixed(name, value);
}

TElement TBINSerializationContext::WriteCardinal(TElement, const QByteArray& name, uint32_t value,
                                                 TSerializationAtributes) {
    return WriteFixed(name, value);
}

TElement TBINSerializationContext::WriteInt64(TElement, const QByteArray& name, int64_t value,
                                              TSerializationAtributes) {
    return WriteFixed(name, value);
}

TElement TBINSerializationContext::WriteUInt64(TElement, const QByteArray& name, uint64_t value,
                                               TSerializationAtributes) {
    return WriteFixed(name, value);
}

// A date is stored exactly as a double is; nothing in the stream tells the two apart.
TElement TBINSerializationContext::WriteDateTime(TElement block, const QByteArray& name, TDateTime value,
                                                 TSerializationAtributes attr) {
    return WriteDouble(block, name, value, attr);
}

TElement TBINSerializationContext::WriteDouble(TElement, const QByteArray& name, double value,
                                               TSerializationAtributes) {
    return WriteFixed(name, value);
}

TElement TBINSerializationContext::WriteAnsiChar(TElement, const QByteArray& name, char value,
                                                 TSerializationAtributes) {
    return WriteFixed(name, value);
}

TElement TBINSerializationContext::WriteWideChar(TElement, const QByteArray& name, char16_t value,
                                                 TSerializationAtributes) {
    return WriteFixed(name, value);
}

TElement TBINSerializationContext::WriteAnsiString(TElement, const QByteArray& name, const QByteArray& value,
                                                   TSerializationAtributes) {
    fUnit.clear();
    AppendValueHead(name);
    AppendString(value);
    return Flush(ValueHandle());
}

TElement TBINSerializationContext::WriteUnicodeString(TElement, const QByteArray& name, const QString& value,
                                                      TSerializationAtributes) {
    fUnit.clear();
    AppendValueHead(name);
    AppendUnicode(value);
    return Flush(ValueHandle());
}

TElement TBINSerializationContext::WriteWideString(TElement block, const QByteArray& name,
                                                   const QString& value, TSerializationAtributes attr) {
    return WriteUnicodeString(block, name, value, attr);
}

TElement TBINSerializationContext::WriteVariant(TElement, const QByteArray& name, const TVariant& value,
                                                TSerializationAtributes) {
    fUnit.clear();
    AppendVariant(name, value);
    return Flush(ValueHandle());
}

// Raw bytes share the layout of an ANSI string, which is why ReadBytes can hand over to
// ReadAnsiString. A negative size is written as an empty value.
TElement TBINSerializationContext::WriteBytes(TElement, const QByteArray& name, const void* value,
                                              int32_t size, TSerializationAtributes) {
    fUnit.clear();
    AppendValueHead(name);
    AppendString(static_cast<const char*>(value), size > 0 ? size : 0);
    return Flush(ValueHandle());
}

// The count goes out ahead of the content and is not patched later, so the caller must know it
// when the block begins.
TElement TBINSerializationContext::WriteBlockBegin(TElement, const QByteArray& name, int32_t elementCount,
                                                   TSerializationAtributes) {
    fUnit.clear();
    fUnit.push_back(char(etBlockStart));
    AppendString(name);
    AppendRaw(elementCount);
    return Flush(BlockHandle());
}

void TBINSerializationContext::WriteBlockEnd(TElement, const QByteArray&) {
    WriteElementType(etBlockEnd);
}

// Does nothing, because the block's opening unit has already been handed to the stream by Flush.
void TBINSerializationContext::DeleteBlock(TElement, const QByteArray&) {}

TElement TBINSerializationContext::WriteListBegin(TElement element, const QByteArray& name,
                                                  int32_t elementCount, TSerializationAtributes attr) {
    return WriteBlockBegin(element, name, elementCount, attr);
}

// A list item opens like a block but has no count after its name. It must be read with
// ReadListElementBegin; ReadBlockBegin would take the first four bytes of the item's content for a
// count.
TElement TBINSerializationContext::WriteListElementBegin(TElement, const QByteArray& name, int32_t index,
                                                         TSerializationAtributes) {
    fUnit.clear();
    fUnit.push_back(char(etBlockStart));
    AppendIndexedName(name, index);
    return Flush(BlockHandle());
}

TElement TBINSerializationContext::WriteListElementEnd(TElement element) {
    WriteElementType(etBlockEnd);
    return element;
}

void TBINSerializationContext::WriteListEnd(TElement) {
    WriteElementType(etBlockEnd);
}

// Writes a bare type byte, which is the complete form of an end unit. Blocks, list items and lists
// all end with the same byte, so only their nesting tells which one is being closed.
void TBINSerializationContext::WriteElementType(ElementType type) {
    fUnit.clear();
    fUnit.push_back(char(type));
    Flush(nullptr);
}

void TBINSerializationContext::WriteString(const QByteArray& text) {
    fUnit.clear();
    AppendString(text);
    Flush(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reading: the view and its checks

void TBINSerializationContext::OpenView() {
    if (!fData) throw EBINStreamError(QStringLiteral("Serialization: no stream to read from"));
    // A memory stream is read in place, without a copy. Pointer and size are fetched again for
    // every outermost scope, since the stream's buffer may have moved or grown in between. A
    // position past the end is clamped and reads as the end of the data.
    if (fMemory) {
        fBase = fMemory->Memory();
        fSize = fMemory->Size();
        fViewStart = 0;
        fPos = std::clamp<int64_t>(fMemory->Position(), 0, fSize);
        return;
    }
    const int64_t position = fData->Position();
    // Other streams are read once into fOwned, and the copy is reused while the stream's position
    // lies within it, both ends included. With 100 bytes taken from position 20, the positions 20
    // to 120 use the copy, while 19 or 121 cause a new read.
    if (!fOwnedValid || position < fViewStart || position > fViewStart + fOwned.size()) {
        fViewStart = position;
        fOwned = fData->ReadAll();
        fOwnedValid = true;
    }
    fBase = fOwned.constData();
    fSize = fOwned.size();
    fPos = position - fViewStart;
}

// Compares with what is left instead of adding to the cursor, so a huge count from a damaged
// stream cannot overflow the sum.
void TBINSerializationContext::Need(int64_t count, const char* what) const {
    if (count > Remaining())
        throw EBINStreamError(
            Format("Serialization: the byte stream ends inside %s at offset %d", what, Offset()));
}

// Returns the type byte without moving the cursor, or -1 at the end of the data. The byte is made
// unsigned first, otherwise values from 128 up could turn negative and slip past the range check.
int TBINSerializationContext::PeekType() const {
    if (fPos >= fSize) return -1;
    const auto type = uint8_t(fBase[fPos]);
    if (type > etElement)
        throw EBINStreamError(Format("Serialization: unknown unit type %d at offset %d of the byte stream",
                                     int(type), Offset()));
    return type;
}

// Checks and then advances; the cursor stays put if too few bytes are left. The returned pointer
// leads into the view and is good only as long as the view is.
const char* TBINSerializationContext::Take(int64_t count, const char* what) {
    Need(count, what);
    const char* p = fBase + fPos;
    fPos += count;
    return p;
}

// Names have any length, so a number may start at any address; memcpy avoids an unaligned access.
template <class T> T TBINSerializationContext::TakeRaw(const char* what) {
    T value;
    std::memcpy(&value, Take(sizeof value, what), sizeof value);
    return value;
}

// The cursor is already past the four bytes of the length when the error is raised, so 4 is taken
// off to report where the length itself stands.
int32_t TBINSerializationContext::TakeLength(const char* what) {
    const int32_t length = TakeRaw<int32_t>(what);
    if (length < 0)
        throw EBINStreamError(Format("Serialization: invalid length %d in %s at offset %d of the byte stream",
                                     length, what, Offset() - 4));
    return length;
}

QByteArray TBINSerializationContext::TakeString(const char* what) {
    const int32_t length = TakeLength(what);
    return QByteArray(Take(length, what), length);
}

void TBINSerializationContext::TakeName() {
    Take(TakeLength("a name"), "a name");
}

// The product is computed in 64 bits, as twice a valid length can exceed int32_t. Take checks it
// before the string is allocated, so a false length cannot claim memory the stream does not back
// up.
QString TBINSerializationContext::TakeUnicode() {
    const int32_t length = TakeLength("a text");
    const char* p = Take(int64_t(length) * 2, "a text");
    QString text(length, Qt::Uninitialized);
    if (length) std::memcpy(text.data(), p, size_t(length) * 2);
    return text;
}

// Steps over the type byte and name of a value and leaves the cursor at its payload. Anything else
// under the cursor gives false with nothing consumed, so the caller can still try another reading
// method. The name is not compared with an expected one.
bool TBINSerializationContext::BeginValue() {
    if (PeekType() != etElement) return false;
    ++fPos;
    TakeName();
    return true;
}

// The caller must have made sure that a block or value starts at the cursor. On return the cursor
// is back at the type byte, and "after" is the position behind the name, where a block's count
// stands. The name points into the view and is not terminated by a zero.
void TBINSerializationContext::PeekName(const char*& name, int32_t& length, int64_t& after) {
    const int64_t start = fPos;
    ++fPos;
    length = TakeLength("a name");
    name = Take(length, "a name");
    after = fPos;
    fPos = start;
}

int32_t TBINSerializationContext::PeekCount(int64_t at) const {
    // Too few bytes for a count is reported as 0 here; ReadBlockBegin then fails in its own Take.
    if (fSize - at < 4) return 0;
    int32_t count;
    std::memcpy(&count, fBase + at, sizeof count);
    // An object's block counts one element even when it is empty: one more than the rest can hold
    // as elements is still a sound count, anything beyond it a damaged stream.
    if (count < 0 || count > (fSize - at - 4) / MinUnitSize + 1)
        throw EBINStreamError(Format("Serialization: a block of %d elements at offset %d is longer than the byte stream",
                                     count, at + int64_t(fViewStart)));
    return count;
}

// Closes the innermost block. Inside a block, anything but an end unit is an error, because the
// remaining content would otherwise be taken for what follows the block. With no block open,
// another unit or the end of the data gives false and consumes nothing.
bool TBINSerializationContext::ConsumeEnd() {
    const int type = PeekType();
    if (type == etBlockEnd) {
        ++fPos;
        if (fDepth > 0) --fDepth;
        return true;
    }
    if (fDepth == 0) return false;
    if (type < 0)
        throw EBINStreamError(
            Format("Serialization: the byte stream ends inside a block at offset %d", Offset()));
    Unreadable();
}

// Always throws. It looks up the name of the current unit for the message, shortened to 255 bytes
// so that a damaged length cannot produce an enormous text.
void TBINSerializationContext::Unreadable() {
    QByteArray name;
    const int type = PeekType();
    if (type == etBlockStart || type == etElement) {
        const char* p;
        int32_t length;
        int64_t after;
        PeekName(p, length, after);
        name = QByteArray(p, std::min(length, 255));
    }
    throw EBINStreamError(Format(
        "Serialization: the byte stream holds the element \"%s\" at offset %d, which cannot be read here",
        name, Offset()));
}

// ---------------------------------------------------------------------------------------------
// Reading: structure

void TBINSerializationContext::GetSignature(TSerializationSignature& signature) {
    TReadScope scope(*this);
    signature.Version = TakeString("the signature");
    signature.ClassName = TakeString("the signature");
}

// Describes the unit under the cursor without consuming it. The end of the data and the end of an
// open block both give nullptr, which tells the caller that there are no more children.
TElement TBINSerializationContext::PeekElement(TSerializationChildElementInfo& info) {
    const int type = PeekType();
    if (type < 0) return nullptr;
    if (type == etBlockEnd) {
        // Only an opened block ends; an end unit outside of every block is a damaged stream.
        if (fDepth == 0)
            throw EBINStreamError(Format(
                "Serialization: an end unit outside of any block at offset %d of the byte stream", Offset()));
        return nullptr;
    }
    const char* name;
    int32_t length;
    int64_t after;
    PeekName(name, length, after);
    // The name refers to the view's bytes and is not copied, so it must be used or copied before
    // the view is replaced. It is cut at 255 bytes.
    info.Name.setRawData(name, std::min(length, 255));
    info.Count = type == etBlockStart ? PeekCount(after) : 0;
    info.Attr = 0;
    return type == etBlockStart ? BlockHandle() : ValueHandle();
}

TElement TBINSerializationContext::GetElementInfo(TElement, TSerializationChildElementInfo& info) {
    TReadScope scope(*this);
    return PeekElement(info);
}

TElement TBINSerializationContext::GetChildElementInfo(TElement, int32_t index,
                                                       TSerializationChildElementInfo& info) {
    TReadScope scope(*this);
    const int64_t at = Offset();
    TElement element = PeekElement(info);
    if (!element) return nullptr;
    // Children can only be visited in order, so the index cannot seek. If index 1 is asked for
    // while the cursor still stands where index 0 was seen, nobody consumed child 0, and going on
    // would report it again under a new index. Asking again for the same index is allowed.
    if (index > 0 && at == fPeekOffset && index != fPeekIndex) Unreadable();
    fPeekOffset = at;
    fPeekIndex = index;
    return element;
}

// A value, an end unit and the end of the data all count as empty; for a block the stored count
// decides.
bool TBINSerializationContext::IsElementEmpty(TElement) {
    TReadScope scope(*this);
    if (PeekType() != etBlockStart) return true;
    const char* name;
    int32_t length;
    int64_t after;
    PeekName(name, length, after);
    return PeekCount(after) == 0;
}

TElement TBINSerializationContext::ReadBlockBegin(TElement block) {
    TReadScope scope(*this);
    // Being handed a value handle means that the caller expects a block where a value stands,
    // which is an error. A missing block start without that handle is only reported as nullptr.
    if (block == ValueHandle()) Unreadable();
    if (PeekType() != etBlockStart) return nullptr;
    ++fPos;
    TakeName();
    // Called just for its check of the count; the result is dropped and Take then moves past the
    // four bytes.
    PeekCount(fPos);
    Take(4, "a block");
    ++fDepth;
    return BlockHandle();
}

TElement TBINSerializationContext::ReadListBegin(TElement, const QByteArray&, int32_t& count) {
    TReadScope scope(*this);
    if (PeekType() != etBlockStart) return nullptr;
    ++fPos;
    TakeName();
    const int32_t n = TakeLength("a list");
    // Every item needs at least 6 bytes, so 12 remaining bytes allow no more than 2 items. The
    // caller's count is set only after this check and can then be used to size a container.
    if (n > Remaining() / MinUnitSize)
        throw EBINStreamError(
            Format("Serialization: a list of %d items at offset %d is longer than the byte stream", n,
                   Offset() - 4));
    count = n;
    ++fDepth;
    return BlockHandle();
}

TElement TBINSerializationContext::ReadListElementBegin(TElement, int32_t) {
    TReadScope scope(*this);
    if (PeekType() != etBlockStart) return nullptr;
    ++fPos;
    TakeName();
    ++fDepth;
    return BlockHandle();
}

TElement TBINSerializationContext::ReadBlockEnd(TElement) {
    TReadScope scope(*this);
    return ConsumeEnd() ? BlockHandle() : nullptr;
}

TElement TBINSerializationContext::ReadListElementEnd(TElement block) {
    return ReadBlockEnd(block);
}
TElement TBINSerializationContext::ReadListEnd(TElement block) {
    return ReadBlockEnd(block);
}

void TBINSerializationContext::SkipElement(TElement, int32_t, TElement) {
    TReadScope scope(*this);
    const int type = PeekType();
    if (type == etBlockStart) {
        // An empty block (a nil object, an empty list) is the one thing that can be stepped over:
        // values have no length of their own and list items no count.
        const int64_t start = fPos;
        ++fPos;
        TakeName();
        Take(4, "a block");
        if (PeekType() == etBlockEnd) {
            ++fPos;
            return;
        }
        // The block was not empty after all. The cursor goes back to its start so that the error
        // below names this block and its offset. fDepth needs no repair, because the block was
        // never counted as open.
        fPos = start;
    }
    // An end unit or the end of the data is left alone, as there is no element to skip.
    if (type == etBlockStart || type == etElement) Unreadable();
}

ElementType TBINSerializationContext::ReadElementType() {
    TReadScope scope(*this);
    return ElementType(uint8_t(*Take(1, "a unit")));
}

int32_t TBINSerializationContext::ReadInteger() {
    TReadScope scope(*this);
    return TakeRaw<int32_t>("a number");
}

QByteArray TBINSerializationContext::ReadAnsiString() {
    TReadScope scope(*this);
    return TakeString("a string");
}

void TBINSerializationContext::SkipAnsiString() {
    TReadScope scope(*this);
    TakeName();
}

// Steps over the four bytes of an element count; the type byte and name must have been taken
// before.
void TBINSerializationContext::SkipBlock() {
    TReadScope scope(*this);
    Take(4, "a block");
}

// ---------------------------------------------------------------------------------------------
// Reading: values

template <class T> TElement TBINSerializationContext::ReadFixed(T& value) {
    TReadScope scope(*this);
    if (!BeginValue()) return nullptr;
    value = TakeRaw<T>("a value");
    return ValueHandle();
}

TElement TBINSerializationContext::ReadBoolean(TElement, int32_t, bool& value) {
    // Read as a byte and then compared, because copying a byte other than 0 or 1 straight into a
    // bool would be undefined; any non-zero byte counts as true.
    uint8_t b = 0;
    if (!ReadFixed(b)) return nullptr;
    value = b != 0;
    return ValueHandle();
}

TElement TBINSerializationContext::ReadInteger(TElement, int32_t, int32_t& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadCardinal(TElement, int32_t, uint32_t& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadInt64(TElement, int32_t, int64_t& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadUInt64(TElement, int32_t, uint64_t& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadDateTime(TElement, int32_t, TDateTime& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadDouble(TElement, int32_t, double& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadAnsiChar(TElement, int32_t, char& value) {
    return ReadFixed(value);
}
TElement TBINSerializationContext::ReadWideChar(TElement, int32_t, char16_t& value) {
    return ReadFixed(value);
}

TElement TBINSerializationContext::ReadAnsiString(TElement, int32_t, QByteArray& value) {
    TReadScope scope(*this);
    if (!BeginValue()) return nullptr;
    value = TakeString("a value");
    return ValueHandle();
}

TElement TBINSerializationContext::ReadUnicodeString(TElement, int32_t, QString& value) {
    TReadScope scope(*this);
    if (!BeginValue()) return nullptr;
    value = TakeUnicode();
    return ValueHandle();
}

TElement TBINSerializationContext::ReadWideString(TElement block, int32_t index, QString& value) {
    return ReadUnicodeString(block, index, value);
}

TElement TBINSerializationContext::ReadBytes(TElement block, int32_t index, QByteArray& value) {
    return ReadAnsiString(block, index, value);
}

TElement TBINSerializationContext::ReadVariant(TElement, int32_t, TVariant& value) {
    TReadScope scope(*this);
    if (!BeginValue()) return nullptr;
    value = TakeVariant(0);
    return ValueHandle();
}

// Mirrors AppendVariant, starting at the type word because BeginValue has already taken the head.
// The depth starts at 0 and rises by one for each array of variants entered, so level 512 is still
// read and 513 is refused.
TVariant TBINSerializationContext::TakeVariant(int depth) {
    if (depth > MaxVariantDepth)
        throw EBINStreamError(
            Format("Serialization: variant arrays nested deeper than %d levels in the byte stream",
                   MaxVariantDepth));
    const uint16_t type = TakeRaw<uint16_t>("a variant");
    if (type & varArray) {
        const TVarType et = TakeRaw<uint16_t>("a variant array") & varTypeMask;
        const int32_t count = TakeLength("a variant array");
        if (IsUnitArrayType(et)) {
            // The count is checked against the remaining bytes before the array is created, so a
            // false count cannot trigger a huge allocation.
            if (count > Remaining() / MinUnitSize)
                throw EBINStreamError(Format("Serialization: a variant array of %d elements at offset %d is "
                                             "longer than the byte stream",
                                             count, Offset() - 4));
            // Every array of strings comes back as a varOleStr array, whichever string type it was
            // written with. A count of 0 gives the upper bound -1, an empty array.
            TVariant array = TVariant::CreateArray(et == varVariant ? varVariant : varOleStr, 0, count - 1);
            for (int32_t i = 0; i < count; ++i) {
                if (!BeginValue())
                    throw EBINStreamError(Format(
                        "Serialization: element %d of a variant array is missing at offset %d", i, Offset()));
                if (et == varVariant)
                    array.PutElement(i, TakeVariant(depth + 1));
                else if (et == varString)
                    array.PutElement(i, TVariant::FromOleStr(QString::fromUtf8(TakeString("a text"))));
                else
                    array.PutElement(i, TVariant::FromOleStr(TakeUnicode()));
            }
            return array;
        }
        if (!IsRawArrayType(et)) Unsupported();
        // Computed in 64 bits: 2147483647 elements of 8 bytes would overflow int32_t. Take then
        // confirms that the bytes are there before the array is allocated.
        const int64_t bytes = int64_t(count) * VarTypeElementSize(et);
        const char* data = Take(bytes, "a variant array");
        TVariant array = TVariant::CreateArray(et, 0, count - 1);
        if (count) std::memcpy(array.ArrayDataForWrite(), data, size_t(bytes));
        return array;
    }
    switch (type & varTypeMask) {
    case varEmpty:
        return TVariant();
    case varNull:
        return TVariant::Null();
    case varSmallint:
        // The payload is 4 bytes wide for every small type, so the full int32_t must be taken and
        // then narrowed; reading just 2 bytes would leave the cursor inside the value.
        return TVariant::FromSmallint(int16_t(TakeRaw<int32_t>("a variant")));
    case varInteger:
        return TVariant(TakeRaw<int32_t>("a variant"));
    case varShortInt:
        return TVariant::FromShortInt(int8_t(TakeRaw<int32_t>("a variant")));
    case varByte:
        return TVariant::FromByte(uint8_t(TakeRaw<int32_t>("a variant")));
    case varWord:
        return TVariant::FromWord(uint16_t(TakeRaw<int32_t>("a variant")));
    case varUInt32:
        // Goes through uint32_t first so that the sign is not extended: a stored -1 becomes
        // 4294967295.
        return TVariant(int64_t(uint32_t(TakeRaw<int32_t>("a variant"))));
    case varBoolean:
        return TVariant(TakeRaw<int32_t>("a variant") != 0);
    case varSingle:
    case varDouble:
    case varCurrency:
        return TVariant(TakeRaw<double>("a variant"));
    case varDate:
        return TVariant::FromDate(TakeRaw<double>("a variant"));
    case varOleStr:
        return TVariant::FromOleStr(TakeUnicode());
    case varString:
        return TVariant::FromAnsi(TakeString("a variant"));
    case varUString:
        return TVariant(TakeUnicode());
    case varInt64:
        return TVariant(TakeRaw<int64_t>("a variant"));
    case varUInt64:
        return TVariant(TakeRaw<uint64_t>("a variant"));
    case varUnknown:
        if (!BeginValue())
            throw EBINStreamError(
                Format("Serialization: the object of an interface value is missing at offset %d", Offset()));
        // The result is the serialized text of the object as a string variant; the object itself
        // is not rebuilt here.
        return TVariant(TakeUnicode());
    default:
        Unsupported();
    }
}

// ---------------------------------------------------------------------------------------------
// Stream hand-over

void TBINSerializationContext::Prepare(TStream& stream, TObject*) {
    fData = &stream;
    fMemory = dynamic_cast<TMemoryStream*>(&stream);
    fOwned.clear();
    fOwnedValid = false;
    fDepth = 0;
    fPeekOffset = -1;
    fPeekIndex = -1;
}

// Neither has work left to do: writing methods flush their units as they go, and reading methods
// take bytes on demand.
void TBINSerializationContext::Read(TStream&, TObject*) {}
void TBINSerializationContext::Write(TStream&, TObject*) {}

// Drops the buffered bytes and the reading state, so the next scope on a stream that is not in
// memory reads it afresh.
void TBINSerializationContext::Clear() {
    fUnit.clear();
    fOwned.clear();
    fOwnedValid = false;
    fDepth = 0;
    fPeekOffset = -1;
    fPeekIndex = -1;
}
