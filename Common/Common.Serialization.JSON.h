// The JSON back-end of the serializer: written straight into UTF-8 text as the driver writes its
// members (our own writer, exact number and escape forms); read from a document of JSON values kept
// in an arena, parsed with RapidJSON.
#pragma once

#include "Common/Common.Serialization.h"

#include <rapidjson/fwd.h>

#include <memory>
#include <string_view>

// A text that is not JSON, is damaged, or is not the object (or bare list) that was expected.
QV_EXCEPTION(EJSONParseException, ESerializationError)

class TJSONSerializationContext : public TSerializationContext {
public:
    explicit TJSONSerializationContext(TSerializationOptions options);
    ~TJSONSerializationContext() override;

    static std::unique_ptr<TSerializationContext> Create(TSerializationOptions options);

    void SetSignature(const TSerializationSignature& signature) override;
    TSerializationOptions SupportedOptions() const override;

    TElement WriteBoolean(TElement block, const QByteArray& name, bool value, TSerializationAtributes attr) override;
    TElement WriteInteger(TElement block, const QByteArray& name, int32_t value, TSerializationAtributes attr) override;
    TElement WriteCardinal(TElement block, const QByteArray& name, uint32_t value, TSerializationAtributes attr) override;
    TElement WriteInt64(TElement block, const QByteArray& name, int64_t value, TSerializationAtributes attr) override;
    TElement WriteUInt64(TElement block, const QByteArray& name, uint64_t value, TSerializationAtributes attr) override;
    TElement WriteDateTime(TElement block, const QByteArray& name, TDateTime value, TSerializationAtributes attr) override;
    TElement WriteDouble(TElement block, const QByteArray& name, double value, TSerializationAtributes attr) override;
    TElement WriteAnsiChar(TElement block, const QByteArray& name, char value, TSerializationAtributes attr) override;
    TElement WriteWideChar(TElement block, const QByteArray& name, char16_t value, TSerializationAtributes attr) override;
    TElement WriteAnsiString(TElement block, const QByteArray& name, const QByteArray& value, TSerializationAtributes attr) override;
    TElement WriteUnicodeString(TElement block, const QByteArray& name, const QString& value, TSerializationAtributes attr) override;
    TElement WriteWideString(TElement block, const QByteArray& name, const QString& value, TSerializationAtributes attr) override;
    TElement WriteVariant(TElement block, const QByteArray& name, const TVariant& value, TSerializationAtributes attr) override;
    TElement WriteBytes(TElement block, const QByteArray& name, const void* value, int32_t size, TSerializationAtributes attr) override;

    TElement WriteBlockBegin(TElement element, const QByteArray& name, int32_t elementCount, TSerializationAtributes attr) override;
    void WriteBlockEnd(TElement element, const QByteArray& name) override;
    void DeleteBlock(TElement element, const QByteArray& name) override;
    TElement WriteListBegin(TElement element, const QByteArray& name, int32_t elementCount, TSerializationAtributes attr) override;
    TElement WriteListElementBegin(TElement element, const QByteArray& name, int32_t index, TSerializationAtributes attr) override;
    TElement WriteListElementEnd(TElement element) override;
    void WriteListEnd(TElement element) override;

    void GetSignature(TSerializationSignature& signature) override;
    TElement GetElementInfo(TElement block, TSerializationChildElementInfo& info) override;
    TElement GetChildElementInfo(TElement block, int32_t index, TSerializationChildElementInfo& info) override;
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

    void CheckElement(TElement block, int32_t index, TPropKind kind) override;
    bool CanReadTwice() const override { return true; }
    void Prepare(TStream& stream, TObject* instance) override;
    void Read(TStream& stream, TObject* instance) override;
    void Write(TStream& stream, TObject* instance) override;
    void Clear() override;

    // A variant as JSON text by the rules of the variant writer (the utilities' variant-to-text).
    QByteArray VariantToJSON(const TVariant& value);
    // Parses a JSON text as the root document (an object, or any value when anyValue is set).
    void ParseText(const char* data, size_t size, bool anyValue = false);
    // The root document as text, compact or indented by the options.
    QByteArray DocumentText();

    struct TDocument;
    struct TOutput;

private:
    std::unique_ptr<TDocument> fDoc;
    std::unique_ptr<TOutput> fOut;
};

// The text of a float as the serializer writes it: up to 15 significant digits, "." as decimal
// separator, integral values with ".0" unless the text has an exponent (1E15 stays "1E15").
QByteArray FloatToJSONText(double value);
// The float text into buf (at least 40 bytes); returns its length.
size_t FloatToJSONChars(double value, char* buf);
// The UTF-16 units as a JSON string's contents (without the quotes), as the writer escapes them:
// '"', '\\', control characters and everything past ASCII as escapes, so the text is ASCII. out has
// room for 6 bytes a unit; returns the length written. Long texts go in pieces of JSONEscapeChunk.
size_t EscapeJSONText(const char16_t* text, size_t size, char* out);
inline constexpr size_t JSONEscapeChunk = 4096;
// What the reader makes of parsed JSON: a string's UTF-8 bytes as a text; a number's text as a
// variant ("value" members); the integer or float of a member's text, false where the reader
// raises. For writers and readers of the wire's fixed shapes that bypass the property driver and
// must agree with it.
QString JSONStringToText(const char* text, size_t size);
void JSONNumberToVariant(std::string_view text, TVariant& value);
bool JSONTextToInt64(std::string_view text, int64_t& value);
bool JSONTextToInt32(std::string_view text, int32_t& value);
bool JSONTextToFloat(std::string_view text, double& value);
// Base64 with CR LF after every 76 characters.
QByteArray EncodeBase64Lines(const void* data, qsizetype size);
// The type names of variant arrays' element types, shared by the text back-ends ("int", "string"
// ...); both raise "Serialization: Unsupported variant type" for a type or name that has none. The
// three string names "string", "oleString" and "ansiString" give varOleStr.
const char* VariantArrayTypeName(TVarType elementType);
TVarType VariantArrayTypeFromName(std::string_view name);

// Outside JSON (request bodies, tool-protocol messages, runner and driver answers) as a RapidJSON
// document, parsed with the serializer's nesting limit: the reader recurses per level, so a text
// of a few kilobytes of brackets would otherwise exhaust a connection thread's stack. A text that
// is not JSON, or nests deeper than the limit, raises EJSONParseException and leaves ADocument
// null. AStopWhenDone lets text follow the first value.
void ParseJSONDocument(rapidjson::Document& ADocument, const char* AData, size_t ASize,
                       bool AStopWhenDone = false);
// The deepest nesting of objects and arrays that a parse accepts.
int JSONMaxDepth();
