// The XML back-end of the serializer.
#include "Common/Common.Serialization.XML.h"

#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Stream.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace {
using pugi::xml_node;

// Texts read back exactly as written: no line-end normalisation (a CR of a value is written as it
// stands), and a value that is nothing but white space stays.
constexpr unsigned ParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata_single;
// Nothing the system writes nests variant arrays this deep.
constexpr int MaxVariantDepth = 512;

// Compares names without regard to ASCII case, so "Object" matches "object"; bytes outside A-Z,
// such as parts of a UTF-8 sequence, must be equal. The length test comes first because b need not
// end in a zero byte.
bool SameName(const char* a, std::string_view b) {
    const size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Steps over text and other non-element nodes. Without element children the result is a null node,
// which tests false and ends the loops built on this function and NextElement.
xml_node FirstElement(xml_node parent) {
    xml_node n = parent.first_child();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

xml_node NextElement(xml_node n) {
    n = n.next_sibling();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

// Walks the children and counts the same nodes that ChildAt indexes, so 0 to count - 1 are the
// valid indexes.
int32_t CountElements(xml_node parent) {
    int32_t count = 0;
    for (xml_node n = FirstElement(parent); n; n = NextElement(n))
        ++count;
    return count;
}

// pugixml's own attribute lookup is case-sensitive, hence this walk. The first match in document
// order wins; without a match the null attribute tests false.
pugi::xml_attribute AttributeNoCase(xml_node e, std::string_view name) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        if (SameName(a.name(), name)) return a;
    return {};
}

// Reuses an attribute that is already there, so setting the signature twice replaces the value and
// does not add a second attribute of the same name.
void SetAttribute(xml_node e, const char* name, const QByteArray& value) {
    pugi::xml_attribute a = e.attribute(name);
    if (!a) a = e.append_attribute(name);
    a.set_value(value.constData());
}

// A handle is pugixml's own node pointer: it owns nothing and is valid until the node is removed
// or the document is reset or loaded again. A null node gives nullptr, which is how the read
// methods report a missing element.
TElement Handle(xml_node n) {
    return n.internal_object();
}

// ----- text conversions

std::string_view Trimmed(const char* text) {
    // The cast to uint8_t matters where char is signed: the bytes of a UTF-8 sequence would be
    // negative there, compare below a space and be cut off. The result points into text and lives
    // no longer than it.
    std::string_view s(text);
    while (!s.empty() && uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

template <class I> bool ParseInt(const char* text, I& value) {
    std::string_view s = Trimmed(text);
    if (s.size() > 1 && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Turns a failed parse into an exception that quotes the text as it stood, blanks included. An
// element without text arrives here as "" and raises too.
template <class I> I ToInt(const char* text) {
    I value{};
    if (!ParseInt(text, value)) throw EConvertError(Format("'%s' is not a valid integer value", text));
    return value;
}

// Like ParseInt, for floats. std::from_chars ignores the locale, so the decimal separator is "."
// whatever the system settings, matching what FloatToJSONText writes.
double ToFloat(const char* text) {
    std::string_view s = Trimmed(text);
    if (s.size() > 1 && s[0] == '+') s.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return value;
}

bool ToBool(const char* text) {
    bool value = false;
    if (!TryVarStrToBool(QString::fromUtf8(text), value))
        throw EConvertError(Format("'%s' is not a valid boolean value", text));
    return value;
}

// The longest 64-bit number, "-9223372036854775808", has 20 characters, so 24 bytes suffice and
// the error code needs no test.
template <class I> QByteArray IntText(I value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, qsizetype(r.ptr - buf));
}

// ----- variants

[[noreturn]] void Unsupported() {
    // Being noreturn, it can stand as the last statement of a function that returns a value.
    throw ESerializationError(QString::fromLatin1(SUnsupportedVariantType));
}

// Tells whether an array's elements can be carried as a block of bytes: they need a fixed size,
// and interface references are ruled out because a pointer means nothing in another process.
bool IsRawArrayType(TVarType t) {
    return VarTypeElementSize(t) > 0 && t != varUnknown && t != varDispatch && !VarTypeIsScript(t);
}

// Declared ahead because the two readers call each other for arrays of variants.
TVariant ReadVariantNode(xml_node e, int depth);

// Reads the two array forms that AddVariant writes: one child element per item for strings and
// variants, Base64 text for the rest. The low bound is not stored as such, so the array starts at
// 0: items written with indexes 5 and 6 come back as 0 and 1.
TVariant ReadArrayNode(xml_node e, std::string_view type, int depth) {
    const bool variants = type == "variant";
    if (variants || type == "string" || type == "oleString" || type == "ansiString") {
        TVariant array = TVariant::CreateArray(variants ? varVariant : varOleStr, 0, CountElements(e) - 1);
        int32_t i = 0;
        // Items go by position; their names are not looked at. Nested variants pass depth + 1,
        // which is what makes the limit in ReadVariantNode take effect.
        for (xml_node c = FirstElement(e); c; c = NextElement(c), ++i)
            array.PutElement(i, variants ? ReadVariantNode(c, depth + 1)
                                         : TVariant::FromOleStr(QString::fromUtf8(c.text().get())));
        return array;
    }
    // An unknown name raises in the lookup itself; the test after it rejects types that have a
    // name but no plain bytes.
    const TVarType et = VariantArrayTypeFromName(type);
    if (!IsRawArrayType(et)) Unsupported();
    // Qt's default decoding skips characters outside the Base64 alphabet, so the CR LF that
    // EncodeBase64Lines puts in after every 76 characters does no harm.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray(e.text().get()));
    const int size = VarTypeElementSize(et);
    // Rounds down to whole elements: 10 bytes of a 4-byte type give 2 elements, and the last 2
    // bytes are not copied. No bytes give count 0 and an array with bounds 0 to -1.
    const int32_t count = int32_t(bytes.size() / size);
    TVariant array = TVariant::CreateArray(et, 0, count - 1);
    if (count) std::memcpy(array.ArrayDataForWrite(), bytes.constData(), size_t(count) * size_t(size));
    return array;
}

// Picks the reader from the attributes: kind "array" goes to ReadArrayNode, otherwise the type
// names a scalar. Attribute names match in any case, but their values must be spelled exactly as
// AddVariant writes them.
TVariant ReadVariantNode(xml_node e, int depth) {
    // ReadVariant starts at depth 0, so depth 512 is still read and 513 raises. The limit bounds
    // the recursion between the two readers, and with it the stack that a deeply nested text can
    // take.
    if (depth > MaxVariantDepth)
        throw ESerializationError(
            Format("Serialization: variant arrays nested deeper than %d levels", MaxVariantDepth));
    const pugi::xml_attribute kind = AttributeNoCase(e, "kind");
    const pugi::xml_attribute typeAttr = AttributeNoCase(e, "type");
    // An array without a type attribute is read as an array of strings.
    if (kind && std::strcmp(kind.value(), "array") == 0)
        return ReadArrayNode(e, typeAttr ? typeAttr.value() : "string", depth);
    const char* text = e.text().get();
    // The counterpart of AddVariant, which leaves out the type for strings. It is tested before
    // the view is built from the attribute's value.
    if (!typeAttr) return TVariant(QString::fromUtf8(text));
    const std::string_view t = typeAttr.value();
    if (t == "empty") return TVariant();
    if (t == "null") return TVariant::Null();
    if (t == "small") return TVariant::FromSmallint(int16_t(ToInt<int32_t>(text)));
    if (t == "int") return TVariant(ToInt<int32_t>(text));
    if (t == "short") return TVariant::FromShortInt(int8_t(ToInt<int32_t>(text)));
    if (t == "byte") return TVariant::FromByte(uint8_t(ToInt<int32_t>(text)));
    if (t == "word") return TVariant::FromWord(uint16_t(ToInt<int32_t>(text)));
    // The three float types share the constructor from double; the reader makes no difference
    // between them.
    if (t == "single" || t == "double" || t == "currency") return TVariant(ToFloat(text));
    if (t == "date") {
        // AddVariant writes a date without value as an element without text, so the variable
        // starts as NoDate before the text is looked at.
        TDateTime d = NoDate;
        TextToDate(QString::fromUtf8(text), d);
        return TVariant::FromDate(d);
    }
    if (t == "string") return TVariant(QString::fromUtf8(text));
    if (t == "oleString") return TVariant::FromOleStr(QString::fromUtf8(text));
    if (t == "ansiString") return TVariant::FromAnsi(QByteArray(text));
    if (t == "bool") return TVariant(ToBool(text));
    // Going through int64_t keeps the whole range of "uint32", such as 4294967295, which would not
    // fit an int32_t. "uint64" needs its own unsigned parse for values above 9223372036854775807.
    if (t == "uint32" || t == "int64") return TVariant(ToInt<int64_t>(text));
    if (t == "uint64") return TVariant(ToInt<uint64_t>(text));
    Unsupported();
}

// Appends as the last child, so the order of the write calls becomes the order of the indexes that
// the reader uses.
xml_node AddElement(xml_node parent, const QByteArray& name) {
    return parent.append_child(name.constData());
}

xml_node AddTextElement(xml_node parent, const QByteArray& name, const QByteArray& text) {
    xml_node e = AddElement(parent, name);
    // Without this test an empty value could get a text node, and IsElementEmpty looks for the
    // absence of child nodes.
    if (!text.isEmpty()) e.text().set(text.constData(), size_t(text.size()));
    return e;
}

// The type attribute is what lets ReadVariantNode restore a scalar of the same kind; the names
// used by AddVariant have to match the ones compared there.
xml_node AddTyped(xml_node parent, const QByteArray& name, const QByteArray& text, const char* type) {
    xml_node e = AddTextElement(parent, name, text);
    e.append_attribute("type").set_value(type);
    return e;
}

// The element of a variant; a date without value is an element of type "date" without text.
xml_node AddVariant(xml_node parent, const QByteArray& name, const TVariant& v, bool nested) {
    if (v.IsArray()) {
        const TVarType et = v.ArrayElementType();
        // Asked before a node is added: for an element type without a name this raises, and the
        // parent is left without a half-written element.
        const char* typeName = VariantArrayTypeName(et);
        const int32_t low = v.ArrayLowBound();
        const int32_t count = v.ArrayCount();
        xml_node e;
        if (et == varOleStr || et == varString || et == varUString || et == varVariant) {
            e = AddElement(parent, name);
            const QByteArray itemName = TrimShortRight(name, 's');
            for (int32_t i = 0; i < count; ++i) {
                // The item's name carries its real index, so an array with low bound 1 numbers its
                // items from 1.
                const QByteArray elementName = itemName + QByteArray::number(low + i);
                const TVariant element = v.GetElement(low + i);
                if (et == varVariant)
                    AddVariant(e, elementName, element, true);
                else
                    AddTextElement(e, elementName, element.AsString().toUtf8());
            }
        } else {
            // Also tested before the element is added, for the same reason as the type name.
            if (!IsRawArrayType(et)) Unsupported();
            e = AddTextElement(parent, name,
                               EncodeBase64Lines(v.ArrayData(), qsizetype(count) * VarTypeElementSize(et)));
        }
        // Both branches get these two attributes; without "kind" the reader would take the element
        // for a scalar.
        e.append_attribute("kind").set_value("array");
        e.append_attribute("type").set_value(typeName);
        return e;
    }
    switch (v.BaseType()) {
    case varEmpty:
        return AddTyped(parent, name, QByteArray(), "empty");
    case varNull:
        return AddTyped(parent, name, QByteArray(), "null");
    case varSmallint:
        return AddTyped(parent, name, IntText(int32_t(v.RawSmallint())), "small");
    case varInteger:
        return AddTyped(parent, name, IntText(v.RawInt32()), "int");
    case varShortInt:
        return AddTyped(parent, name, IntText(int32_t(v.RawShortInt())), "short");
    case varByte:
        return AddTyped(parent, name, IntText(int32_t(v.RawByte())), "byte");
    case varWord:
        return AddTyped(parent, name, IntText(int32_t(v.RawWord())), "word");
    case varSingle:
        return AddTyped(parent, name, FloatToJSONText(v.AsDouble()), "single");
    case varDouble:
        return AddTyped(parent, name, FloatToJSONText(v.AsDouble()), "double");
    case varCurrency:
        return AddTyped(parent, name, FloatToJSONText(v.AsDouble()), "currency");
    case varDate: {
        const double d = v.RawDouble();
        // A date without value has no ISO 8601 form, so the missing text stands for it.
        if (IsNoDate(d)) return AddTyped(parent, name, QByteArray(), "date");
        return AddTyped(parent, name, DateToISO8601(d).toLatin1(), "date");
    }
    case varOleStr:
    case varUString:
        // Strings carry no type attribute; its absence means a string to the reader.
        return AddTextElement(parent, name, v.RawString().toUtf8());
    case varString:
        // The round trip through QString replaces bytes that are not valid UTF-8 by U+FFFD, so the
        // document stays valid UTF-8.
        return AddTextElement(parent, name, QString::fromUtf8(v.RawAnsi()).toUtf8());
    case varBoolean:
        return AddTyped(parent, name, v.RawBool() ? "True" : "False", "bool");
    case varUInt32:
        return AddTyped(parent, name, IntText(int64_t(v.RawUInt32())), "uint32");
    case varInt64:
        return AddTyped(parent, name, IntText(v.RawInt64()), "int64");
    case varUInt64:
        return AddTyped(parent, name, IntText(v.RawUInt64()), "uint64");
    default:
        Unsupported();
    }
}

// Hands the text to the stream in the chunks that the XML writer makes: a large document is not
// put together a second time in a buffer of its own.
class TStreamWriter : public pugi::xml_writer {
public:
    // Keeps a reference, so the stream must outlive the writer; Write has both for the length of
    // one save.
    explicit TStreamWriter(TStream& stream) : fStream(stream) {}
    void write(const void* data, size_t size) override { fStream.WriteBuffer(data, int64_t(size)); }

private:
    TStream& fStream;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The context

TOmniXMLSerializationContext::TOmniXMLSerializationContext(TSerializationOptions options)
    : TSerializationContext(options), fXML(std::make_unique<pugi::xml_document>()) {
    // Gives the context its root element at once, because Node(nullptr) relies on fRoot from the
    // first write on.
    ResetDocument();
}

// Defined here, where pugixml.hpp is included, because unique_ptr needs the complete document type
// to delete it.
TOmniXMLSerializationContext::~TOmniXMLSerializationContext() = default;

std::unique_ptr<TSerializationContext> TOmniXMLSerializationContext::Create(TSerializationOptions options) {
    return std::make_unique<TOmniXMLSerializationContext>(options);
}

namespace {
// The comma expression runs the registration while the program's static objects are initialised;
// the constant itself is just the means to that and is not read.
[[maybe_unused]] const bool gXMLRegistered =
    (RegisterSerializationFormat(TSerializationFormat::XML, &TOmniXMLSerializationContext::Create), true);
}

TSerializationOptions TOmniXMLSerializationContext::SupportedOptions() const {
    return soPreferText | soIgnoreDefaults | soIgnoreEmptyValues;
}

// Starts an empty document. The reset frees the nodes that the positions and fRoot point to, so
// the positions are dropped first and fRoot is set anew; handles given out earlier are void
// afterwards.
void TOmniXMLSerializationContext::ResetDocument() {
    ForgetPositions();
    fXML->reset();
    fRoot = fXML->append_child("object").internal_object();
}

// The positions hold raw node pointers, so this must run before nodes are removed or freed;
// otherwise ChildAt could follow a dead pointer, or match a new node at the same address.
// Appending needs no such call, as it leaves the indexes of earlier children unchanged.
void TOmniXMLSerializationContext::ForgetPositions() {
    for (TPosition& p : fPositions)
        p = TPosition();
}

// Null stands for the root element. A read that found nothing also returns null, so a caller must
// test the result before passing it on, or it would go on reading at the root.
xml_node TOmniXMLSerializationContext::Node(TElement block) const {
    return xml_node(static_cast<pugi::xml_node_struct*>(block ? block : fRoot));
}

// Finds the element child with this index by walking siblings, as pugixml has no access by index.
// fPositions remembers the last child found for a few parents, so reading 0, 1, 2 and so on takes
// one step per call, not a new walk from the first child, and a nested block does not lose its
// parent's place while slots last.
xml_node TOmniXMLSerializationContext::ChildAt(TElement block, int32_t index) {
    if (index < 0) return {};
    const xml_node parent = Node(block);
    TPosition* slot = nullptr;
    for (TPosition& p : fPositions)
        if (p.Parent == parent.internal_object()) {
            slot = &p;
            break;
        }
    xml_node n;
    int32_t i = 0;
    // Siblings are followed forwards, so a remembered place helps when it is not past the wanted
    // one: from index 7, index 9 takes two steps, while index 3 starts again at the first child.
    if (slot && slot->Index <= index) {
        n = xml_node(slot->Child);
        i = slot->Index;
    } else {
        n = FirstElement(parent);
    }
    while (n && i < index) {
        n = NextElement(n);
        ++i;
    }
    // Past the end the slot is left alone and its earlier position stays usable.
    if (!n) return {};
    // A parent without a slot takes over the one used longest ago, judged by the lowest Used.
    // Since a known parent keeps its slot, no parent occupies two.
    if (!slot) {
        slot = &fPositions[0];
        for (TPosition& p : fPositions)
            if (p.Used < slot->Used) slot = &p;
    }
    *slot = TPosition{parent.internal_object(), n.internal_object(), i, ++fUseCount};
    return n;
}

TElement TOmniXMLSerializationContext::AddText(TElement block, const QByteArray& name, const char* text,
                                               size_t size) {
    // The common end of the scalar writers. An empty value gives an element without a text node,
    // which IsElementEmpty then reports as empty.
    xml_node e = AddElement(Node(block), name);
    if (size) e.text().set(text, size);
    return Handle(e);
}

// ----- writing

void TOmniXMLSerializationContext::SetSignature(const TSerializationSignature& signature) {
    const xml_node root = Node(nullptr);
    // As for ansi strings in variants, bytes that are not valid UTF-8 are replaced on the way
    // through QString.
    SetAttribute(root, "version", QString::fromUtf8(signature.Version).toUtf8());
    SetAttribute(root, "className", QString::fromUtf8(signature.ClassName).toUtf8());
}

TElement TOmniXMLSerializationContext::WriteBoolean(TElement block, const QByteArray& name, bool value,
                                                    TSerializationAtributes) {
    return value ? AddText(block, name, "True", 4) : AddText(block, name, "False", 5);
}
TElement TOmniXMLSerializationContext::WriteInteger(TElement block, const QByteArray& name, int32_t value,
                                                    TSerializationAtributes) {
    return AddText(block, name, IntText(value));
}
TElement TOmniXMLSerializationContext::WriteCardinal(TElement block, const QByteArray& name, uint32_t value,
                                                     TSerializationAtributes) {
    return AddText(block, name, IntText(value));
}
TElement TOmniXMLSerializationContext::WriteInt64(TElement block, const QByteArray& name, int64_t value,
                                                  TSerializationAtributes) {
    return AddText(block, name, IntText(value));
}
TElement TOmniXMLSerializationContext::WriteUInt64(TElement block, const QByteArray& name, uint64_t value,
                                                   TSerializationAtributes) {
    return AddText(block, name, IntText(value));
}
TElement TOmniXMLSerializationContext::WriteDateTime(TElement block, const QByteArray& name, TDateTime value,
                                                     TSerializationAtributes) {
    // The ISO 8601 text is plain ASCII, so Latin-1 gives the same bytes as UTF-8.
    return AddText(block, name, DateToISO8601(value).toLatin1());
}
TElement TOmniXMLSerializationContext::WriteDouble(TElement block, const QByteArray& name, double value,
                                                   TSerializationAtributes) {
    return AddText(block, name, FloatToJSONText(value));
}
TElement TOmniXMLSerializationContext::WriteAnsiChar(TElement block, const QByteArray& name, char value,
                                                     TSerializationAtributes) {
    // One byte is no UTF-8 sequence beyond ASCII: it stands for the character of that code, which
    // the reader keeps to 8 bits again.
    return AddText(block, name, QString(QChar(uchar(value))).toUtf8());
}
TElement TOmniXMLSerializationContext::WriteWideChar(TElement block, const QByteArray& name, char16_t value,
                                                     TSerializationAtributes) {
    return AddText(block, name, QString(QChar(value)).toUtf8());
}
TElement TOmniXMLSerializationContext::WriteAnsiString(TElement block, const QByteArray& name,
                                                       const QByteArray& value, TSerializationAtributes) {
    return AddText(block, name, QString::fromUtf8(value).toUtf8());
}
TElement TOmniXMLSerializationContext::WriteUnicodeString(TElement block, const QByteArray& name,
                                                          const QString& value, TSerializationAtributes) {
    return AddText(block, name, value.toUtf8());
}
TElement TOmniXMLSerializationContext::WriteWideString(TElement block, const QByteArray& name,
                                                       const QString& value, TSerializationAtributes attr) {
    return WriteUnicodeString(block, name, value, attr);
}
TElement TOmniXMLSerializationContext::WriteVariant(TElement block, const QByteArray& name,
                                                    const TVariant& value, TSerializationAtributes) {
    return Handle(AddVariant(Node(block), name, value, false));
}
TElement TOmniXMLSerializationContext::WriteBytes(TElement block, const QByteArray& name, const void* value,
                                                  int32_t size, TSerializationAtributes) {
    // A negative size counts as zero and gives an empty element.
    return AddText(block, name, EncodeBase64Lines(value, size > 0 ? size : 0));
}

// The returned handle is the parent for the members that follow. The element count is not needed,
// since the reader counts the children itself, and WriteBlockEnd has nothing to close in a tree.
TElement TOmniXMLSerializationContext::WriteBlockBegin(TElement element, const QByteArray& name, int32_t,
                                                       TSerializationAtributes) {
    return Handle(AddElement(Node(element), name));
}
void TOmniXMLSerializationContext::WriteBlockEnd(TElement, const QByteArray&) {}

// Unlike in the other methods, a null element does not stand for the root here: the call does
// nothing.
void TOmniXMLSerializationContext::DeleteBlock(TElement element, const QByteArray& name) {
    if (!element) return;
    // The block to remove is the one just written, the last of that name.
    xml_node parent = Node(element);
    const std::string_view n(name.constData(), size_t(name.size()));
    for (xml_node c = parent.last_child(); c; c = c.previous_sibling()) {
        if (c.type() != pugi::node_element || !SameName(c.name(), n)) continue;
        // Must come before the removal, because a remembered position may point to the node being
        // freed or count past it.
        ForgetPositions();
        parent.remove_child(c);
        return;
    }
}

TElement TOmniXMLSerializationContext::WriteListBegin(TElement element, const QByteArray& name, int32_t,
                                                      TSerializationAtributes) {
    return Handle(AddElement(Node(element), name));
}
TElement TOmniXMLSerializationContext::WriteListElementBegin(TElement element, const QByteArray& name,
                                                             int32_t index, TSerializationAtributes) {
    return Handle(AddElement(Node(element), name + QByteArray::number(index)));
}
TElement TOmniXMLSerializationContext::WriteListElementEnd(TElement element) {
    return element;
}
void TOmniXMLSerializationContext::WriteListEnd(TElement) {}

// ----- reading

void TOmniXMLSerializationContext::GetSignature(TSerializationSignature& signature) {
    const xml_node root = Node(nullptr);
    if (const pugi::xml_attribute v = AttributeNoCase(root, "version"))
        signature.Version = QByteArray(v.value());
    if (const pugi::xml_attribute c = AttributeNoCase(root, "className"))
        signature.ClassName = QByteArray(c.value());
}

TElement TOmniXMLSerializationContext::GetElementInfo(TElement block, TSerializationChildElementInfo& info) {
    const xml_node n = Node(block);
    // The name is not copied: it points into the document and is valid while the node stays there.
    // Names are cut at 255 bytes, so go by the size and not by a closing zero byte.
    info.Name.setRawData(n.name(), qsizetype(std::min<size_t>(std::strlen(n.name()), 255)));
    info.Count = CountElements(n);
    info.Attr = 0;
    return Handle(n);
}

TElement TOmniXMLSerializationContext::GetChildElementInfo(TElement block, int32_t index,
                                                           TSerializationChildElementInfo& info) {
    const xml_node c = ChildAt(block, index);
    // Without this test the null handle would be taken for the root, and info would describe the
    // wrong element.
    if (!c) return nullptr;
    return GetElementInfo(Handle(c), info);
}

// Text counts as content as much as child elements do; attributes do not, so a variant written
// with type "empty" is reported as empty.
bool TOmniXMLSerializationContext::IsElementEmpty(TElement block) {
    return !Node(block).first_child();
}

TElement TOmniXMLSerializationContext::ReadBlockBegin(TElement block) {
    return Handle(Node(block));
}
TElement TOmniXMLSerializationContext::ReadBlockEnd(TElement block) {
    return Handle(Node(block));
}
TElement TOmniXMLSerializationContext::ReadListElementEnd(TElement block) {
    return Handle(Node(block));
}
TElement TOmniXMLSerializationContext::ReadListEnd(TElement block) {
    return Handle(Node(block));
}

// Searches by name, ignoring case, and takes the first match; the count it sets is the range for
// ReadListElementBegin. A missing list gives null and count 0.
TElement TOmniXMLSerializationContext::ReadListBegin(TElement block, const QByteArray& name, int32_t& count) {
    const std::string_view n(name.constData(), size_t(name.size()));
    for (xml_node c = FirstElement(Node(block)); c; c = NextElement(c))
        if (SameName(c.name(), n)) {
            count = CountElements(c);
            return Handle(c);
        }
    count = 0;
    return nullptr;
}

TElement TOmniXMLSerializationContext::ReadListElementBegin(TElement block, int32_t index) {
    return Handle(ChildAt(block, index));
}

// The common path of the scalar readers: finds the child, hands its text to take and returns its
// handle. For a missing child take is not called, so the caller's value stays as it was and the
// result is null. An element without text is handed on as "".
template <class F> TElement TOmniXMLSerializationContext::ReadText(TElement block, int32_t index, F&& take) {
    const xml_node c = ChildAt(block, index);
    if (c) take(c, c.text().get());
    return Handle(c);
}

TElement TOmniXMLSerializationContext::ReadBoolean(TElement block, int32_t index, bool& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = ToBool(text); });
}
TElement TOmniXMLSerializationContext::ReadInteger(TElement block, int32_t index, int32_t& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = ToInt<int32_t>(text); });
}
TElement TOmniXMLSerializationContext::ReadCardinal(TElement block, int32_t index, uint32_t& value) {
    // Parsed as int64_t and then cut to 32 bits, so a text written from a signed number is
    // accepted: "-1" gives 4294967295.
    return ReadText(block, index,
                    [&](xml_node, const char* text) { value = uint32_t(ToInt<int64_t>(text)); });
}
TElement TOmniXMLSerializationContext::ReadInt64(TElement block, int32_t index, int64_t& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = ToInt<int64_t>(text); });
}
TElement TOmniXMLSerializationContext::ReadUInt64(TElement block, int32_t index, uint64_t& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = ToInt<uint64_t>(text); });
}
TElement TOmniXMLSerializationContext::ReadDateTime(TElement block, int32_t index, TDateTime& value) {
    return ReadText(block, index,
                    [&](xml_node, const char* text) { TextToDate(QString::fromUtf8(text), value); });
}
TElement TOmniXMLSerializationContext::ReadDouble(TElement block, int32_t index, double& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = ToFloat(text); });
}
TElement TOmniXMLSerializationContext::ReadAnsiChar(TElement block, int32_t index, char& value) {
    return ReadText(block, index, [&](xml_node, const char* text) {
        const QString t = QString::fromUtf8(text);
        // The reverse of WriteAnsiChar: byte 0xE9 was written as U+00E9, and its low 8 bits are
        // 0xE9 again. An empty text leaves value unchanged.
        if (!t.isEmpty()) value = char(t[0].unicode() & 0xFF);
    });
}
TElement TOmniXMLSerializationContext::ReadWideChar(TElement block, int32_t index, char16_t& value) {
    return ReadText(block, index, [&](xml_node, const char* text) {
        const QString t = QString::fromUtf8(text);
        if (!t.isEmpty()) value = t[0].unicode();
    });
}
TElement TOmniXMLSerializationContext::ReadAnsiString(TElement block, int32_t index, QByteArray& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = QByteArray(text); });
}
TElement TOmniXMLSerializationContext::ReadUnicodeString(TElement block, int32_t index, QString& value) {
    return ReadText(block, index, [&](xml_node, const char* text) { value = QString::fromUtf8(text); });
}
TElement TOmniXMLSerializationContext::ReadWideString(TElement block, int32_t index, QString& value) {
    return ReadUnicodeString(block, index, value);
}
TElement TOmniXMLSerializationContext::ReadVariant(TElement block, int32_t index, TVariant& value) {
    // Needs the node and not just its text, as the type is in the attributes. Nesting is counted
    // from 0 here.
    return ReadText(block, index, [&](xml_node c, const char*) { value = ReadVariantNode(c, 0); });
}
TElement TOmniXMLSerializationContext::ReadBytes(TElement block, int32_t index, QByteArray& value) {
    return ReadText(block, index,
                    [&](xml_node, const char* text) { value = QByteArray::fromBase64(QByteArray(text)); });
}

// ----- stream hand-over

void TOmniXMLSerializationContext::Prepare(TStream&, TObject*) {}

// Empties the root but keeps the node itself, so fRoot stays valid. Its attributes also remain, so
// an earlier signature is there until SetSignature replaces it.
void TOmniXMLSerializationContext::Clear() {
    ForgetPositions();
    xml_node root = Node(nullptr);
    root.remove_children();
    for (xml_node n = fXML->first_child(); n;) {
        // Fetched before the removal, which frees n.
        const xml_node next = n.next_sibling();
        if (n != root) fXML->remove_child(n);
        n = next;
    }
}

// Replaces the document with the stream's contents from its current position on; handles from
// before the call are void.
void TOmniXMLSerializationContext::Read(TStream& stream, TObject*) {
    // Owns the bytes that data points to when the stream is not a memory stream, so it has to live
    // until load_buffer is done.
    QByteArray keep;
    const char* data;
    size_t size;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        // Without the limit, a position past the end would give a negative difference, which as
        // size_t becomes a huge size.
        const int64_t position = std::min(stream.Position(), memory->Size());
        // A memory stream is parsed straight from its buffer, which spares the copy that ReadAll
        // would make; load_buffer takes its own copy, so the tree does not depend on the stream
        // afterwards.
        data = memory->Memory() + position;
        size = size_t(memory->Size() - position);
    } else {
        keep = stream.ReadAll();
        data = keep.constData();
        size = size_t(keep.size());
    }
    // load_buffer destroys the old tree, so the positions have to go first.
    ForgetPositions();
    const pugi::xml_parse_result result = fXML->load_buffer(data, size, ParseFlags, pugi::encoding_auto);
    if (!result) {
        // A failed load has already destroyed the old root and may leave part of a new tree.
        // Resetting before the throw leaves an empty but usable context; result is a separate
        // value and can still be read for the message.
        ResetDocument();
        throw EXMLParseException(
            Format("Invalid XML text at offset %d: %s", qint64(result.offset), result.description()));
    }
    // The first top-level element named "object", in any case, becomes the root.
    for (xml_node n = FirstElement(*fXML); n; n = NextElement(n))
        if (SameName(n.name(), "object")) {
            fRoot = n.internal_object();
            return;
        }
    // A text without such an element is not an error: an empty root is added, so that
    // Node(nullptr) has a node and reads find no members.
    fRoot = fXML->append_child("object").internal_object();
}

void TOmniXMLSerializationContext::Write(TStream& stream, TObject*) {
    TStreamWriter out(stream);
    // Output is UTF-8 without an XML declaration, indented by two spaces; without a byte order
    // mark or declaration, the encoding detection in Read settles on UTF-8.
    fXML->save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
}
