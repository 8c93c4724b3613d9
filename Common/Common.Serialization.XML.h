// The XML back-end of the serializer: the document is an XML tree (pugixml) under a root element
// "object" that carries the signature as the attributes "version" and "className"; each property,
// block or list is a child element named after it, a value is an element whose text is the value's
// text. Written as indented UTF-8 without an XML declaration; a text that is not well-formed XML
// raises EXMLParseException.
#pragma once

#include "Common/Common.Serialization.h"

#include <memory>

namespace pugi {
class xml_document;
struct xml_node_struct;
class xml_node;
} // namespace pugi

// A stream that is not XML, or damaged XML.
QV_EXCEPTION(EXMLParseException, ESerializationError)

class TOmniXMLSerializationContext : public TSerializationContext {
public:
    explicit TOmniXMLSerializationContext(TSerializationOptions options);
    ~TOmniXMLSerializationContext() override;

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
    TElement ReadVariant(TElement block, int32_t index, TVariant& value) override;
    TElement ReadBytes(TElement block, int32_t index, QByteArray& value) override;

    bool CanReadTwice() const override { return true; }
    void Prepare(TStream& stream, TObject* instance) override;
    void Read(TStream& stream, TObject* instance) override;
    void Write(TStream& stream, TObject* instance) override;
    void Clear() override;

private:
    pugi::xml_node Node(TElement block) const;
    pugi::xml_node ChildAt(TElement block, int32_t index);
    // Hands the child element at the index and its text to `take`; the child, nil when there is none.
    template <class F> TElement ReadText(TElement block, int32_t index, F&& take);
    TElement AddText(TElement block, const QByteArray& name, const char* text, size_t size);
    TElement AddText(TElement block, const QByteArray& name, const QByteArray& text) {
        return AddText(block, name, text.constData(), size_t(text.size()));
    }
    void ResetDocument();
    void ForgetPositions();

    std::unique_ptr<pugi::xml_document> fXML;
    pugi::xml_node_struct* fRoot = nullptr;

    // Children are found by position, and the driver walks them in order, child by child and level
    // by level: the last position found under each of a few parents saves walking from the start.
    // The parent used longest ago gives its place up, so that the parents of a deep walk (a long
    // list among them) keep theirs while the items come and go.
    struct TPosition {
        pugi::xml_node_struct* Parent = nullptr;
        pugi::xml_node_struct* Child = nullptr;
        int32_t Index = 0;
        uint64_t Used = 0;
    };
    static constexpr int PositionSlots = 16;
    TPosition fPositions[PositionSlots];
    uint64_t fUseCount = 0;
};
