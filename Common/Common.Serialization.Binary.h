// The byte-stream back-end of the serializer: elements go straight into the stream as they come and
// are read back in the same order. There is no document: writing appends to the stream, reading
// moves a cursor through it.
//
// Layout (little-endian; a string is a 32-bit signed byte length and the bytes):
//   signature        string Version, string ClassName
//   block, list      00, string name, 32-bit count
//   list item        00, string item name with its index ("item0"); no count
//   any end          01
//   value            02, string name, payload by type
//
// The stream carries no lengths of units or blocks, so the reader cannot step over what it does not
// know. It therefore checks every length and count against what is left of the stream and raises
// EBINStreamError for a unit type it does not know, for a stream that ends inside a unit or inside a
// block, for an element that the target object cannot read (a foreign property, a value where a
// block is expected) and for a block that still holds elements when its end is read. Blocks that
// hold nothing but empty blocks (a nil object) are stepped over.
#pragma once

#include "Common/Common.Serialization.h"

#include <QByteArray>

#include <memory>
#include <string>

class TMemoryStream;

// A byte stream that is damaged, cut short or written for another class.
QV_EXCEPTION(EBINStreamError, ESerializationError)

enum ElementType : uint8_t {
    etBlockStart = 0, // a block, a list or a list item begins
    etBlockEnd = 1,   // it ends
    etElement = 2,    // a value follows
};

class TBINSerializationContext : public TSerializationContext {
public:
    explicit TBINSerializationContext(TSerializationOptions options);
    ~TBINSerializationContext() override;

    static std::unique_ptr<TSerializationContext> Create(TSerializationOptions options);

    void SetSignature(const TSerializationSignature& signature) override;
    TSerializationOptions SupportedOptions() const override;

    TElement WriteBoolean(TElement block, const QByteArray& name, bool value,
                          TSerializationAtributes attr) override;
    TElement WriteInteger(TElement block, const QByteArray& name, int32_t value,
                          TSerializationAtributes attr) override;
    TElement WriteCardinal(TElement block, const QByteArray& name, uint32_t value,
                           TSerializationAtributes attr) override;
    TElement WriteInt64(TElement block, const QByteArray& name, int64_t value,
                        TSerializationAtributes attr) override;
    TElement WriteUInt64(TElement block, const QByteArray& name, uint64_t value,
                         TSerializationAtributes attr) override;
    TElement WriteDateTime(TElement block, const QByteArray& name, TDateTime value,
                           TSerializationAtributes attr) override;
    TElement WriteDouble(TElement block, const QByteArray& name, double value,
                         TSerializationAtributes attr) override;
    TElement WriteAnsiChar(TElement block, const QByteArray& name, char value,
                           TSerializationAtributes attr) override;
    TElement WriteWideChar(TElement block, const QByteArray& name, char16_t value,
                           TSerializationAtributes attr) override;
    TElement WriteAnsiString(TElement block, const QByteArray& name, const QByteArray& value,
                             TSerializationAtributes attr) override;
    TElement WriteUnicodeString(TElement block, const QByteArray& name, const QString& value,
                                TSerializationAtributes attr) override;
    TElement WriteWideString(TElement block, const QByteArray& name, const QString& value,
                             TSerializationAtributes attr) override;
    TElement WriteVariant(TElement block, const QByteArray& name, const TVariant& value,
                          TSerializationAtributes attr) override;
    TElement WriteBytes(TElement block, const QByteArray& name, const void* value, int32_t size,
                        TSerializationAtributes attr) override;

    TElement WriteBlockBegin(TElement element, const QByteArray& name, int32_t elementCount,
                             TSerializationAtributes attr) override;
    void WriteBlockEnd(TElement element, const QByteArray& name) override;
    void DeleteBlock(TElement element, const QByteArray& name) override;
    TElement WriteListBegin(TElement element, const QByteArray& name, int32_t elementCount,
                            TSerializationAtributes attr) override;
    TElement WriteListElementBegin(TElement element, const QByteArray& name, int32_t index,
                                   TSerializationAtributes attr) override;
    TElement WriteListElementEnd(TElement element) override;
    void WriteListEnd(TElement element) override;

    void GetSignature(TSerializationSignature& signature) override;
    TElement GetElementInfo(TElement block, TSerializationChildElementInfo& info) override;
    TElement GetChildElementInfo(TElement block, int32_t index,
                                 TSerializationChildElementInfo& info) override;
    bool IsElementEmpty(TElement block) override;
    TElement ReadBlockBegin(TElement block) override;
    TElement ReadBlockEnd(TElement block) override;
    TElement ReadListBegin(TElement block, const QByteArray& name, int32_t& count) override;
    TElement ReadListElementBegin(TElement block, int32_t index) override;
    TElement ReadListElementEnd(TElement block) override;
    TElement ReadListEnd(TElement block) override;

    // Values are read in stream order; the block and index arguments are not used.
    TElement ReadBoolean(TElement block, int32_t index, bool& value) override;
    TElement ReadInteger(TElement block, int32_t index, int32_t& value) override;
    TElement ReadCardinal(TElement block, int32_t index, uint32_t& value) override;
    TElement ReadInt64(TElement block, int32_t index, int64_t& value) override;
    TElement ReadUInt64(TElement block, int32_t index, uint64_t& value) override;
    TElement ReadDateTime(TElement block, int32_t index, TDateTime& value) override;
    TElement ReadDouble(TElement block, int32_t index, double& value) override;
    TElement ReadAnsiChar(TElement block, int32_t index, char& value) override;
    TElement ReadWideChar(TElement block, int32_t index, char16_t& value) override;
    TElement ReadAnsiString(TElement block, int32_t index, QByteArray& value) override;
    TElement ReadUnicodeString(TElement block, int32_t index, QString& value) override;
    TElement ReadWideString(TElement block, int32_t index, QString& value) override;
    // An interface value (type 13) reads back as the Unicode string of the nested unit that holds
    // the object's serialized form.
    TElement ReadVariant(TElement block, int32_t index, TVariant& value) override;
    TElement ReadBytes(TElement block, int32_t index, QByteArray& value) override;

    void SkipElement(TElement block, int32_t index, TElement element) override;

    void Prepare(TStream& stream, TObject* instance) override;
    void Read(TStream& stream, TObject* instance) override;
    void Write(TStream& stream, TObject* instance) override;
    void Clear() override;

    // The pieces of the units, at the stream's position.
    void WriteElementType(ElementType type);
    void WriteString(const QByteArray& text);
    ElementType ReadElementType();
    int32_t ReadInteger();
    QByteArray ReadAnsiString();
    void SkipAnsiString();
    // Steps over the count of a block begin unit whose type byte and name have been read.
    void SkipBlock();

private:
    class TReadScope;
    friend class TReadScope;

    // Writing: each unit is put together here and handed to the stream in one piece, so that a
    // value that cannot be written leaves nothing behind.
    void AppendString(const char* data, qsizetype size);
    void AppendString(const QByteArray& text) { AppendString(text.constData(), text.size()); }
    void AppendUnicode(const QString& text);
    void AppendValueHead(const QByteArray& name);
    // The text of name followed by the decimal digits of index, as one string, without building it.
    void AppendIndexedName(const QByteArray& name, int32_t index);
    template <class T> void AppendRaw(T value);
    void AppendVariant(const QByteArray& name, const TVariant& value);
    template <class T> TElement WriteFixed(const QByteArray& name, T value);
    TElement Flush(TElement handle);

    // Reading, within a TReadScope.
    void OpenView();
    int64_t Remaining() const { return fSize - fPos; }
    int64_t Offset() const { return fViewStart + fPos; }
    void Need(int64_t count, const char* what) const;
    int PeekType() const; // -1 at the end of the stream
    const char* Take(int64_t count, const char* what);
    template <class T> T TakeRaw(const char* what);
    int32_t TakeLength(const char* what);
    QByteArray TakeString(const char* what);
    void TakeName();
    QString TakeUnicode();
    bool BeginValue();
    void PeekName(const char*& name, int32_t& length, int64_t& after);
    int32_t PeekCount(int64_t at) const;
    TElement PeekElement(TSerializationChildElementInfo& info);
    bool ConsumeEnd();
    template <class T> TElement ReadFixed(T& value);
    TVariant TakeVariant(int depth);
    [[noreturn]] void Unreadable();

    TStream* fData = nullptr;
    TMemoryStream* fMemory = nullptr; // fData when it is a memory stream: read in place
    // The unit being written, sent to the stream whole; its room stays for the next one.
    std::string fUnit;

    // The bytes that reading walks: the memory stream's own buffer, or the rest of another stream
    // taken in once; fViewStart is the stream offset of fBase[0].
    const char* fBase = nullptr;
    int64_t fSize = 0;
    int64_t fPos = 0;
    int64_t fViewStart = 0;
    QByteArray fOwned;
    bool fOwnedValid = false;
    int fScope = 0;
    // Blocks, lists and items opened and not yet ended.
    int fDepth = 0;
    // The last element that GetChildElementInfo showed: an element shown again under the next index
    // at the same place was not read, and asking again would never end.
    int64_t fPeekOffset = -1;
    int32_t fPeekIndex = -1;
};
