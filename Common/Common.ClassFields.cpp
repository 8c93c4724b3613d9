// The fields of a data class.
#include "Common/Common.ClassFields.h"

#include "Common/Common.Utils.h"

#include <QSet>

#include <array>

namespace {

using TDataClassField::DataType;
using TDataClassField::Kind;

// Links a data type to its text: Written is what GetTypeName returns, Also is a second spelling
// that SetTypeName accepts, or null where there is none.
struct TTypeName {
    DataType Type;
    const char16_t* Written;
    const char16_t* Also;
};

// GetTypeName uses the enum value as the index into this table, so the rows must stand in the
// order of the DataType values. A new type needs its row at the matching place and a larger array
// size.
constexpr std::array<TTypeName, 21> TypeNames{{
    {dtSpec, u"", nullptr},
    {dtBoolean, u"Bool", u"Boolean"},
    {dtInteger, u"Int", u"Integer"},
    {dtLargeint, u"LargeInt", nullptr},
    {dtNumeric, u"Numeric", nullptr},
    {dtCurrency, u"Currency", nullptr},
    {dtFloat, u"Float", nullptr},
    {dtDouble, u"Double", nullptr},
    {dtFMTBcd, u"FMTBcd", nullptr},
    {dtDate, u"Date", nullptr},
    {dtTime, u"Time", nullptr},
    {dtDateTime, u"DateTime", nullptr},
    {dtFixString, u"FixString", nullptr},
    {dtVarString, u"VarString", nullptr},
    {dtPassword, u"Password", nullptr},
    {dtHyperLink, u"HyperLink", nullptr},
    {dtMemo, u"Memo", nullptr},
    {dtRichText, u"RichText", nullptr},
    {dtBlob, u"Blob", nullptr},
    {dtImage, u"Image", nullptr},
    {dtObject, u"Object", nullptr},
}};

// The words of the visibility and attribute texts, in the order they are written.
constexpr std::array<const char16_t*, 3> VisibilityWords{u"search", u"result", u"attribute"};
// A word's place is its bit number: FlagsText and FlagsOfText both map word i to bit i, so the
// order here must agree with the bit values of the attribute flags. The same holds for the
// visibility words.
constexpr std::array<const char16_t*, 3> AttributeWords{u"system", u"value", u"access"};

// The names of the columns that the system itself keeps in every class or version table.
constexpr std::array<const char16_t*, 20> SystemFieldNames{
    u"ID",   u"CLS",  u"OUSR", u"CUSR",  u"MUSR",  u"CDAT",  u"MDAT",  u"STATUS", u"RHASH",  u"VER",
    u"VERC", u"VERD", u"WVER", u"WVERC", u"WVERD", u"MAJOR", u"MINOR", u"ACSUSR", u"ACSDAT", u"ACSSTAT"};

// Writes the words of the set bits between brackets, separated by commas. With the visibility
// words, bits 5 (1 + 4) give "[search,attribute]" and 0 gives "[]"; bits beyond the third are left
// out.
QString FlagsText(uint32_t bits, const std::array<const char16_t*, 3>& words) {
    QString text = QStringLiteral("[");
    bool first = true;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!(bits & (1u << i))) continue;
        if (!first) text += u',';
        text += QStringView(words[i]);
        first = false;
    }
    return text + u']';
}

// The reverse of FlagsText, but by plain search: each word is looked for anywhere in the text, in
// its exact case, and brackets, commas and unknown words are ignored. "[value,access]" gives 2 + 4
// = 6. Because of this, no word of a set may be part of another.
uint32_t FlagsOfText(const QString& text, const std::array<const char16_t*, 3>& words) {
    uint32_t bits = 0;
    for (size_t i = 0; i < words.size(); ++i)
        if (text.contains(QStringView(words[i]))) bits |= 1u << i;
    return bits;
}

// Builds the set of all operators from first to last, both included. It rests on the order of the
// enum: an operator inserted between two bounds joins every range that spans it. Values must stay
// below 64 to fit the mask.
constexpr TConditionOperators Range(TConditionOperator first, TConditionOperator last) {
    uint64_t bits = 0;
    for (int o = first; o <= last; ++o)
        bits |= uint64_t(1) << o;
    return TConditionOperators::fromInt(bits);
}

// Joins two sets at compile time, so that the ranges and single operators below can be combined in
// constant expressions.
constexpr TConditionOperators operator|(TConditionOperators a, TConditionOperators b) {
    return TConditionOperators::fromInt(a.toInt() | b.toInt());
}

} // namespace

// Chooses the search operators by data type alone. Fields that are lookups by reference do not
// come here; GetSupportConditionOperators gives them a set of their own.
TConditionOperators GetSupportConditionOperatorsByType(TDataClassField::DataType dataType) {
    // The set shared by dates and date-times: comparisons, the named periods from coYesterday to
    // coNextYear, and the open or counted periods that lie outside those two ranges.
    constexpr TConditionOperators Dates =
        Range(coEqual, coBetween) | Range(coYesterday, coNextYear) |
        TConditionOperators{coLike, coLastNDays, coNextNDays, coUntilToday, coFromToday};
    switch (dataType) {
    case dtBoolean:
        return {coEqual, coNotEqual, coIsNull, coIsNotNull};
    case dtInteger:
    case dtLargeint:
    case dtNumeric:
    case dtCurrency:
    case dtFloat:
    case dtDouble:
    case dtTime:
        return Range(coEqual, coBetween) | TConditionOperators{coLike};
    case dtDate:
        return Dates;
    case dtDateTime:
        // A date-time has a time of day, so it can also be compared with the present moment; a
        // plain date gets just the set that goes by days.
        return Dates | TConditionOperators{coUntilNow, coFromNow};
    case dtFixString:
    case dtVarString:
        return Range(coEqual, coIn) | TConditionOperators{coContaining, coLike, coStartsWith, coEndsWith};
    default:
        // Types without a case of their own, such as dtMemo, dtBlob or dtPassword, get the whole
        // range from coEqual to coEndsWith.
        return Range(coEqual, coEndsWith);
    }
}

// ---------------------------------------------------------------------------------------------
// TClassField

TClassField::TClassField(TCollection* collection) : TYRCollectionItem(collection) {}

TClassField::~TClassField() = default;

// Copies the values straight into the members instead of going through the setters, whose side
// effects (dropping the default value, resetting the size, clearing the lookup) would undo what
// was copied just before.
void TClassField::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TClassField*>(source);
    if (!other || other == this) return;
    fName = other->fName;
    fJavaScriptName = other->fJavaScriptName;
    fJavaScriptPath = other->fJavaScriptPath;
    // Takes the computed level, not the stored one, so the copy keeps its depth even when it lands
    // in a list where it has no parent field.
    fLevel = other->GetLevel();
    fSource = other->fSource;
    fAttributes = other->fAttributes;
    fLabel = other->fLabel;
    fHint = other->fHint;
    fCaptionField = other->fCaptionField;
    fDisplayWidth = other->fDisplayWidth;
    fDisplayHeight = other->fDisplayHeight;
    fDataType = other->fDataType;
    fKind = other->fKind;
    // Read through the getter, so a stored size that the data type does not use arrives as 0.
    fSize = other->GetSize();
    fScale = other->fScale;
    fMust = other->fMust;
    fUnique = other->fUnique;
    fDefaultValue = other->fDefaultValue;
    fVisibility = other->fVisibility;
    fDescription = other->fDescription;
    fGeneratorName = other->fGeneratorName;
    fFormatEdit = other->fFormatEdit;
    fFormatDisplay = other->fFormatDisplay;
    // Comes after the plain members because GetLookUp creates the missing definition only when
    // this field itself already answers as a lookup. A field that is no lookup drops its
    // definition, and pointers to it become invalid.
    if (other->IsLookup())
        GetLookUp()->Assign(other->GetLookUp());
    else
        fLookUp.reset();
    // Handled like the lookup above: the content is copied into this field's own definition, or
    // the definition is released.
    if (other->IsStaticLookup())
        GetStaticLookUp()->Assign(other->GetStaticLookUp());
    else
        fStaticLookUp.reset();
    fIsReference = other->fIsReference;
    fOverridden = other->fOverridden;
}

// Resets the members directly, so neither SetKind nor SetDataType runs its side effects. An
// existing lookup definition is emptied but kept, and a pointer obtained from GetLookUp stays
// valid.
void TClassField::Empty() {
    fName.clear();
    fLabel.clear();
    fJavaScriptName.clear();
    fJavaScriptPath.clear();
    fDescription.clear();
    fGeneratorName.clear();
    fCaptionField = false;
    fMust = false;
    fUnique = false;
    fOverridden = false;
    fDataType = dtSpec;
    fKind = Kind::Data;
    fSize = 0;
    fScale = 0;
    fDefaultValue = TVariant();
    fVisibility = {};
    // Tests the member itself, as GetLookUp could create a definition just to have it emptied. The
    // nested fields are emptied first, down through their own lookups, and Clear then removes them
    // from the list.
    if (fLookUp) {
        for (TClassField* field : *fLookUp->GetFields())
            field->Empty();
        fLookUp->Clear();
    }
}

void TClassField::SetKind(TDataClassField::Kind value) {
    // Setting the present kind again must have no effect, or it would wipe the lookup definition
    // below.
    if (value == fKind) return;
    fKind = value;
    // A definition being read sets its kind before the lookup and the flags that follow it.
    if (IsLoading()) return;
    // The definition object stays and loses its content, so lookup settings do not carry over from
    // one kind to another.
    if (fLookUp) fLookUp->Clear();
    if (value == Kind::Calculated) {
        // A calculated field cannot be mandatory or unique or have a default, so values left from
        // the former kind are removed.
        fMust = false;
        fUnique = false;
        fDefaultValue = TVariant();
    }
}

// A real change of type outside loading drops the default value, which was given for the old type.
// While a definition is being read, nothing else is touched, since the text brings its own values.
void TClassField::SetDataType(TDataClassField::DataType value) {
    if (value == fDataType) return;
    fDataType = value;
    if (IsLoading()) return;
    fDefaultValue = TVariant();
    if (value == dtNumeric) {
        // The type is already set at this point, and it has to be, since SetSize goes by the
        // current type. The pair 18 and 4 satisfies what Verify asks of a numeric field: both at
        // least 1 and the size larger than the scale.
        SetSize(18);
        SetScale(4);
    }
}

// The type decides whether a size is kept, so it must be set before the size: 50 set on a
// dtVarString is stored, while 50 set on a dtInteger, or before any type is known, becomes 0.
void TClassField::SetSize(int32_t value) {
    if (value == fSize) return;
    switch (fDataType) {
    case dtNumeric:
    case dtFixString:
    case dtVarString:
    case dtPassword:
    case dtHyperLink:
        fSize = value;
        return;
    default:
        fSize = 0;
        return;
    }
}

// Answers 0 for the types listed, whatever is stored. This matters because the long form of
// TClassFields::Add, and a change of type, can leave a size in fSize that the type does not use.
int32_t TClassField::GetSize() const {
    switch (fDataType) {
    case dtSpec:
    case dtInteger:
    case dtLargeint:
    case dtDate:
    case dtMemo:
    case dtRichText:
    case dtImage:
        return 0;
    default:
        return fSize;
    }
}

// A level of 0 or more was set explicitly, as in a normalized list. A negative one means it is to
// be worked out from the parents: a field of the class itself gives 0, a display field of its
// lookup 1, and one nested in that field's lookup 2.
int32_t TClassField::GetLevel() const {
    if (fLevel >= 0) return fLevel;
    if (TClassField* parent = GetParentField()) return parent->GetLevel() + 1;
    return 0;
}

QString TClassField::GetTypeName() const {
    // Guards the table access: a data type added to the enum but not to TypeNames raises here
    // instead of reading past the end.
    if (size_t(fDataType) >= TypeNames.size())
        throw EAssertionFailed(QStringLiteral("Add Field type to TClassField.GetTypeName method"));
    return QString::fromUtf16(TypeNames[size_t(fDataType)].Written);
}

// Sets the type directly and not through SetDataType, so the default value, size and scale stay as
// they are. Either spelling in the table matches: "Int" and "Integer" both give dtInteger. A name
// not in the table raises and leaves the type unchanged.
void TClassField::SetTypeName(const QString& value) {
    for (const TTypeName& t : TypeNames)
        if (SameTextAnyCase(value, t.Written) || (t.Also && SameTextAnyCase(value, t.Also))) {
            fDataType = t.Type;
            return;
        }
    throw EAssertionFailed(
        Format("Add Field type to TClassField.SetTypeName method! Unknown data type \"%s\"", value));
}

QString TClassField::GetVisibility() const {
    return FlagsText(uint32_t(fVisibility.toInt()), VisibilityWords);
}

// Replaces the whole set; a word missing from the text switches its flag off, and a text with none
// of the words leaves no flag set.
void TClassField::SetVisibility(const QString& value) {
    fVisibility = TDataClassField::Visibility::fromInt(int(FlagsOfText(value, VisibilityWords)));
}

// The usual case, faValue alone, is returned as an empty text, and SetAttributes turns an empty
// text back into faValue. The two must change together, or stored definitions would read back with
// other attributes.
QString TClassField::GetAttributes() const {
    if (fAttributes == TClassFieldAttributeBit::faValue) return QString();
    return FlagsText(uint32_t(fAttributes.toInt()), AttributeWords);
}

void TClassField::SetAttributes(const QString& value) {
    fAttributes = value.isEmpty() ? TClassFieldAttributes(TClassFieldAttributeBit::faValue)
                                  : TClassFieldAttributes::fromInt(int(FlagsOfText(value, AttributeWords)));
}

// A field without a source of its own belongs to the class of its list, so it follows when that
// class is renamed.
QString TClassField::GetSource() const {
    return fSource.isEmpty() ? GetDataClass() : fSource;
}

// Gives an empty name for a field that stands in no TClassFields list.
QString TClassField::GetDataClass() const {
    auto* list = dynamic_cast<TClassFields*>(Collection());
    return list ? list->DataClass() : QString();
}

// Climbs from the field to its list, from there to the lookup definition that owns the list, and
// on to the field that owns the definition. The list of a class has a class definition as its
// parent, so the cast fails there and null marks a top-level field.
TClassField* TClassField::GetParentField() const {
    auto* list = dynamic_cast<TClassFields*>(Collection());
    if (!list) return nullptr;
    auto* lookup = dynamic_cast<TClassFieldLookupDefinition*>(list->Parent());
    return lookup ? dynamic_cast<TClassField*>(lookup->Parent()) : nullptr;
}

// Creates the definition on the first call for a lookup field and keeps it. Any other field gets
// null, unless a definition from an earlier kind is still there. The const_cast is needed because
// the definition stores this field as its parent, which GetParentField relies on.
TClassFieldLookupDefinition* TClassField::GetLookUp() const {
    if (!fLookUp && IsLookup())
        fLookUp = std::make_unique<TClassFieldLookupDefinition>(const_cast<TClassField*>(this));
    return fLookUp.get();
}

// Works like GetLookUp, for the list of fixed values; callers must expect null for a field that is
// no static lookup.
TClassFieldStaticLookupDefinition* TClassField::GetStaticLookUp() const {
    if (!fStaticLookUp && IsStaticLookup())
        fStaticLookUp = std::make_unique<TClassFieldStaticLookupDefinition>(const_cast<TClassField*>(this));
    return fStaticLookUp.get();
}

bool TClassField::IsLookupByReference() const {
    return IsLookup() && GetLookUp()->GetByReference();
}
// Not the plain opposite of IsLookupByReference: both are false for a field that is no lookup.
bool TClassField::IsLookupNotByReference() const {
    return IsLookup() && !GetLookUp()->GetByReference();
}
// Compares the type in its exact case, and tests IsLookup first so that GetLookUp cannot return
// null here.
bool TClassField::LookupTypeIs(const char* type) const {
    return IsLookup() && GetLookUp()->GetType() == QLatin1String(type);
}
bool TClassField::IsListLookup() const {
    return LookupTypeIs("list");
}
bool TClassField::IsSearchLookup() const {
    return LookupTypeIs("search");
}
bool TClassField::IsMasterLookup() const {
    return LookupTypeIs("master");
}
bool TClassField::IsDataLink() const {
    return IsLookup() && GetLookUp()->GetDataClass() != QLatin1String("SYS$DATA");
}

bool TClassField::IsBlob() const {
    return fDataType == dtMemo || fDataType == dtRichText || fDataType == dtBlob || fDataType == dtImage;
}

// Relies on the order of the data types: the span from dtInteger to dtVarString takes in numbers,
// dates, times and strings, and leaves out dtBoolean before it and dtPassword after it. A type
// inserted in between would become formattable.
bool TClassField::GetSupportsFormatting() const {
    return fKind == Kind::Data && fDataType >= dtInteger && fDataType <= dtVarString;
}

// The kind is looked at before the type. Calculated fields, and other kinds without a case here,
// get the empty set.
TConditionOperators TClassField::GetSupportConditionOperators() const {
    switch (fKind) {
    case Kind::Data:
    case Kind::StaticLookUp:
    case Kind::AutoGenerated:
        return GetSupportConditionOperatorsByType(fDataType);
    case Kind::LookUp: {
        // A lookup that does not go by reference is compared by its own data type, like an
        // ordinary field.
        if (!IsLookupByReference()) return GetSupportConditionOperatorsByType(fDataType);
        // A reference can be equal or not, missing, or one of a set; order and text comparisons
        // make no sense for it, whatever the data type of the field.
        TConditionOperators result{coEqual, coNotEqual, coIsNull, coIsNotNull, coIn};
        const QString& refClass = GetLookUp()->GetDataClass();
        // References to these two classes can in addition be compared with the logged-in user.
        if (SameTextAnyCase(refClass, u"SYS$GRANTEE") || SameTextAnyCase(refClass, u"SYS$DSGRANTEE"))
            result = IncludeIn(result, coLoggedUser);
        return result;
    }
    default:
        return {};
    }
}

// Derives the flags from the field name and only adds to those present; no flag is taken away.
// "ID" gets faSystem and faValue, "ACSDAT" gets faSystem and faAccess, and a name outside the
// table gets no faSystem here.
void TClassField::CalcDefaultFieldAttributes() {
    for (const char16_t* name : SystemFieldNames)
        if (SameTextAnyCase(fName, name)) {
            fAttributes |= TClassFieldAttributeBit::faSystem;
            break;
        }
    // "ID" and "RHASH" count as values even though the loop above marks them as system fields.
    if (!IsSystem() || SameTextAnyCase(fName, u"ID") || SameTextAnyCase(fName, u"RHASH"))
        fAttributes |= TClassFieldAttributeBit::faValue;
    if (SameTextAnyCase(fName, u"ACSUSR") || SameTextAnyCase(fName, u"ACSDAT") ||
        SameTextAnyCase(fName, u"ACSSTAT"))
        fAttributes |= TClassFieldAttributeBit::faAccess;
    // Goes through the list's method of the same name, so display fields at every depth of nested
    // lookups are marked too.
    if (IsLookup()) GetLookUp()->GetFields()->CalcDefaultFieldAttributes();
}

// Raises at the first rule that is broken. It is not a pure check, because it also completes the
// attributes of the field and of its nested lookup fields.
void TClassField::Verify() {
    if (fName.isEmpty()) throw Exception(QStringLiteral("Field must have name!"));
    // Has to run before the checks, as the last of them depends on whether the field is a system
    // field.
    CalcDefaultFieldAttributes();
    // The three rules together make size 2 with scale 1 the smallest pair accepted; 18 and 4 pass,
    // 4 and 4 do not.
    if (fDataType == dtNumeric) {
        if (GetSize() < 1)
            throw Exception(QStringLiteral("Float fields must have size specified grater than zero!"));
        if (fScale < 1)
            throw Exception(QStringLiteral("Float fields must have scale specified grater than zero!"));
        if (GetSize() <= fScale)
            throw Exception(QStringLiteral("Float fields must have size grater then scale!"));
    }
    if ((fDataType == dtFixString || fDataType == dtVarString) && GetSize() < 1)
        throw Exception(QStringLiteral("Character fields must have size specified between 1 and 256!"));
    // The identifier has a fixed form: a mandatory dtFixString of exactly 32. The name is compared
    // in its exact case here.
    if (fName == QLatin1String("ID")) {
        if (fDataType != dtFixString)
            throw Exception(QStringLiteral("Data type for document unique identifier can not be changed!"));
        if (fSize != 32)
            throw Exception(QStringLiteral("Data size for document unique identifier can not be changed!"));
        if (!fMust) throw Exception(QStringLiteral("Document unique identifier must be a mandatory field!"));
    }
    // A lookup needs a source class and a key field, and, unless it is a system field, at least
    // one field to display.
    if (IsLookup()) {
        TClassFieldLookupDefinition* lookup = GetLookUp();
        if (lookup->GetDataClass().isEmpty())
            throw Exception(Format("Field [%s] is a lookup, please specify the source data class.", fName));
        if (lookup->GetKeyField().isEmpty())
            throw Exception(Format("Field [%s] is a lookup, please specify the lookup key field.", fName));
        if (!IsSystem() && lookup->GetFields()->Count() == 0)
            throw Exception(Format(
                "Field [%s] is a lookup, please specify at leas one display field from lookup data class.",
                fName));
    }
}

// ---------------------------------------------------------------------------------------------
// TClassFields

QByteArray TClassFields::_MapProperty(const QByteArray& name, bool) {
    // The collection calls its entries "items", while the texts of a definition call them
    // "fields"; every other name passes unchanged.
    return name == "items" ? QByteArrayLiteral("fields") : name;
}

TClassField* TClassFields::Add(const QString& name, const QString& jsName, const QString& label,
                               TDataClassField::Kind kind, TDataClassField::DataType dataType,
                               const TVariant& defaultValue, int32_t size, int32_t scale, bool must,
                               bool unique, int32_t position, TDataClassField::Visibility visibility,
                               const QString& description, bool captionField, const QString& source,
                               bool overridden) {
    TClassField* field = Add();
    field->SetName(name);
    field->SetJavaScriptName(jsName);
    field->SetLabel(label);
    // Kind, type and size are written to the members directly. SetKind and SetDataType would start
    // their side effects, with SetDataType putting 18 and 4 in place of a numeric field's size and
    // scale, and SetSize would drop a size the type does not use.
    field->fKind = kind;
    field->fDataType = dataType;
    field->SetDefaultValue(defaultValue);
    field->fSize = size;
    field->SetScale(scale);
    field->SetMust(must);
    field->SetUnique(unique);
    field->SetVisibilityFlags(visibility);
    field->SetDescription(description);
    field->SetCaptionField(captionField);
    field->SetSource(source);
    field->SetOverridden(overridden);
    // The count already includes the new field. In a list that held three, positions 0 to 3 are
    // accepted; -1, or 4 and above, leave the field at the end.
    if (position >= 0 && position < Count()) field->SetIndex(position);
    return field;
}

// Adds a copy that this list owns; the field passed in stays with its own list and is not linked
// to the copy.
TClassField* TClassFields::Add(TClassField* field) {
    TClassField* added = Add();
    added->Assign(field);
    return added;
}

// The class name is taken over as well when the source is a field list, so a caller that wants to
// keep its own name must set it again afterwards, as TClassDefinition::Assign does.
void TClassFields::Assign(TPersistent* source) {
    if (source == this) return;
    TCollection::Assign(source);
    if (auto* other = dynamic_cast<TClassFields*>(source)) fDataClass = other->fDataClass;
}

// A name that is not in the list is ignored without an error.
void TClassFields::Delete(const QString& name) {
    const int32_t index = IndexOfName(name);
    if (index >= 0) TCollection::Delete(index);
}

// Searches from the start, so with duplicate names the first one is found. The result is -1 when
// there is none, which ByName turns into null.
int32_t TClassFields::IndexOfName(const QString& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameTextAnyCase(Get(i)->GetName(), name)) return i;
    return -1;
}

TClassField* TClassFields::ByName(const QString& name) const {
    const int32_t index = IndexOfName(name);
    return index < 0 ? nullptr : Get(index);
}

// Compares exactly, unlike the search by field name, because names in JavaScript are
// case-sensitive.
int32_t TClassFields::IndexOfJsName(const QString& jsName) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->GetJavaScriptName() == jsName) return i;
    return -1;
}

TClassField* TClassFields::ByJsName(const QString& jsName) const {
    const int32_t index = IndexOfJsName(jsName);
    return index < 0 ? nullptr : Get(index);
}

int32_t TClassFields::IndexOfFullName(const QString& fullName) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameTextAnyCase(Get(i)->FullName(), fullName)) return i;
    return -1;
}

TClassField* TClassFields::ByFullName(const QString& fullName) const {
    const int32_t index = IndexOfFullName(fullName);
    return index < 0 ? nullptr : Get(index);
}

// If several fields carry the caption flag, the first in list order counts.
int32_t TClassFields::IndexOfCaptionField() const {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->GetCaptionField()) return i;
    return -1;
}

TClassField* TClassFields::CaptionField() const {
    const int32_t index = IndexOfCaptionField();
    return index < 0 ? nullptr : Get(index);
}

QString TClassFields::CaptionFieldName() const {
    TClassField* field = CaptionField();
    return field ? field->GetName() : QString();
}

void TClassFields::CalcDefaultFieldAttributes() {
    for (TClassField* field : *this)
        field->CalcDefaultFieldAttributes();
}

// Stops with the exception of the first field that fails; the fields after it are then neither
// checked nor given their default attributes.
void TClassFields::Verify() {
    for (TClassField* field : *this)
        field->Verify();
}

void TClassFields::LoadFromFile(const QString& path) {
    TYRCollectionBase::LoadFromFile(path, soXML);
}

void TClassFields::SaveToFile(const QString& path) {
    TYRCollectionBase::SaveToFile(path, soIgnoreDefaults | soIgnoreEmptyValues | soXML);
}

namespace {
// The top bit of the counter, set once the list is being destroyed. RefCount and BeforeDestruction
// mask it out with 0x7FFFFFFF, so it does not count as a reference.
constexpr int32_t DestroyingMark = int32_t(0x80000000);
}

// Returns -1 for a list that is not reference-counted, as __AddRef and __Release do, so such a
// list can be told from one with a count of 0.
int32_t TClassFields::RefCount() const {
    return fCountReference ? (fCount.load(std::memory_order_acquire) & 0x7FFFFFFF) : -1;
}

int32_t TClassFields::__AddRef() {
    if (!fCountReference) return -1;
    return fCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Lowers the count and destroys the list when no holder is left. After a call that returns 0, the
// pointer must not be used again.
int32_t TClassFields::__Release() {
    if (!fCountReference) return -1;
    const int32_t count = fCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // A release without a matching __AddRef leaves no holder either: the list goes too.
    if (count > 0) return count;
    int32_t seen = fCount.load(std::memory_order_acquire);
    // A failed exchange reloads the current value into seen, so the loop repeats until the mark is
    // set on the latest count. From 0 the counter goes to 0x80000000, which the masked check in
    // BeforeDestruction still reads as 0.
    while (!fCount.compare_exchange_weak(seen, seen | DestroyingMark, std::memory_order_acq_rel)) {
    }
    delete this;
    // The result comes from the local copy, because the object and its counter no longer exist
    // here.
    return count;
}

void TClassFields::ReleaseAndNil(TClassFields*& fields) {
    // The caller's variable is set to null before the list is released, so code that runs during
    // the destruction cannot reach the list through it.
    TClassFields* list = fields;
    fields = nullptr;
    if (!list) return;
    // A counted list just loses one reference and may live on with other holders; an uncounted one
    // has a single owner and is destroyed at once.
    if (list->fCountReference)
        list->__Release();
    else
        list->Free();
}

void TClassFields::BeforeDestruction() {
    // Stops a direct Free of a counted list that still has holders, who would be left with invalid
    // pointers. The last __Release passes, since the masked count is 0 by then.
    if (fCountReference && (fCount.load(std::memory_order_acquire) & 0x7FFFFFFF) > 0)
        throw EAssertionFailed(
            QStringLiteral("TClassFields with CountReference = True cannot be destroyed with "
                           "Free/FreeAndNil. Please Call TClassFields.ReleaseAndNil()"));
    TYRCollectionBase::BeforeDestruction();
}

namespace {
// Flattens a field tree into target, depth first, so a lookup field stands directly before its
// display fields. The originals stay unchanged; target receives copies.
void Expand(TClassField* parent, TClassFields* list, int32_t level, TClassFields* target) {
    for (TClassField* field : *list) {
        TClassField* copy = target->Add();
        copy->Assign(field);
        copy->SetLevel(level);
        // The parent is the copy already renamed in target, so names grow with the depth: "City"
        // below "Customer" becomes "Customer_City" with the label parts joined by "/", and "Name"
        // below that becomes "Customer_City_Name". The source passes down the same way from the
        // top field.
        if (parent) {
            copy->SetSource(parent->GetSource());
            copy->SetName(parent->GetName() + u'_' + field->GetName());
            copy->SetLabel(parent->GetLabel() + u'/' + field->GetLabel());
            copy->SetJavaScriptName(parent->GetJavaScriptName() +
                                    UpperCaseFirstChar(field->GetJavaScriptName(), false));
            copy->SetJavaScriptPath(parent->GetJavaScriptPath() + u'.' + field->GetJavaScriptName());
        }
        copy->SetIsReference(field->IsLookupByReference());
        // Lookups that are system fields appear as a single field and are not opened up. The test
        // looks at the original field, while the copy is handed on as the parent.
        if (field->IsLookup() && !field->IsSystem())
            Expand(copy, field->GetLookUp()->GetFields(), level + 1, target);
    }
}
} // namespace

// The class name is only checked for being present. The result is appended to normalized, which is
// not emptied first, so callers pass a new list.
void TClassFields::NormalizeFields(const QString& className, TClassFields* fields, TClassFields* normalized) {
    Assert(!className.isEmpty(),
           "TClassDefinition.NormalizeFields() must be called with specified Data Class Name!");
    Expand(nullptr, fields, 0, normalized);
}

// ---------------------------------------------------------------------------------------------
// TClassFieldLookupDefinition

TClassFieldLookupDefinition::TClassFieldLookupDefinition(TObject* ownerField)
    : TYRPersistent(ownerField), fFields(std::make_unique<TClassFields>(static_cast<TObject*>(this))) {}

TClassFieldLookupDefinition::~TClassFieldLookupDefinition() = default;

void TClassFieldLookupDefinition::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TClassFieldLookupDefinition*>(source);
    if (!other || other == this) return;
    fDataClass = other->fDataClass;
    fDataClassObject = other->fDataClassObject;
    fType = other->fType;
    fByReference = other->fByReference;
    fFields->Assign(other->fFields.get());
    fKeyField = other->fKeyField;
    fSortField = other->fSortField;
    fSortOrder = other->fSortOrder;
    fCanAdd = other->fCanAdd;
    fCanEdit = other->fCanEdit;
    fCanSearch = other->fCanSearch;
    fCanRefresh = other->fCanRefresh;
    fDefaultValueRecord = other->fDefaultValueRecord;
    // Both setters copy the content into the objects this definition owns, so the two definitions
    // share neither their condition nor their properties.
    SetCondition(other->fCondition.get());
    SetAdditionalProps(other->fAdditionalProps.get());
    // The flattened list was built from the old fields, so it is dropped and built anew at the
    // next call of NormalizedFields. Pointers to it end here.
    fNormalizedFields.reset();
}

// Returns to a "list" lookup by reference with ascending order; the field list and the properties
// are emptied in place.
void TClassFieldLookupDefinition::Clear() {
    fDataClass.clear();
    fKeyField.clear();
    fType = QStringLiteral("list");
    fFields->Clear();
    fByReference = true;
    fSortField.clear();
    fSortOrder = QStringLiteral("asc");
    fAdditionalProps->Clear();
}

void TClassFieldLookupDefinition::SetDataClass(const QString& value) {
    if (value == fDataClass) return;
    // Key, sort field, condition and display fields name things of the old class and mean nothing
    // in the new one. During loading they are kept, because the text may have set them before the
    // class name.
    if (!IsLoading()) {
        fKeyField.clear();
        fSortField.clear();
        fSortOrder = QStringLiteral("asc");
        fCondition->Clear();
        fFields->Clear();
        fAdditionalProps->Clear();
    }
    // The display fields belong to the looked-up class, so their list carries its name and not
    // that of the class owning the lookup field.
    fFields->SetDataClass(value);
    fDataClass = value;
}

// The given condition is copied, not kept, so the caller remains its owner. Null empties the
// condition, and passing the definition's own condition changes nothing.
void TClassFieldLookupDefinition::SetCondition(ICondition* value) {
    if (value == fCondition.get()) return;
    if (value)
        fCondition->Assign(value);
    else
        fCondition->Clear();
}

void TClassFieldLookupDefinition::SetAdditionalProps(TNamedProperties* value) {
    if (value == fAdditionalProps.get()) return;
    if (value)
        fAdditionalProps->Assign(value);
    else
        fAdditionalProps->Clear();
}

// Copies the fields and also takes over the class name of the given list.
void TClassFieldLookupDefinition::SetFields(TClassFields* value) {
    fFields->Assign(value);
}

// Builds the flattened list on the first call and returns the same one afterwards; it belongs to
// this definition. The data class must be set by then, as NormalizeFields asserts that it is not
// empty.
TClassFields* TClassFieldLookupDefinition::NormalizedFields() {
    if (!fNormalizedFields) {
        auto list = std::make_unique<TClassFields>(fDataClass, false);
        TClassFields::NormalizeFields(fDataClass, fFields.get(), list.get());
        // Stored only when the expansion is complete, so an exception on the way leaves no
        // half-filled list behind for later calls.
        fNormalizedFields = std::move(list);
    }
    return fNormalizedFields.get();
}

// Raises when the owner is not a field, so callers need no null test, unlike with
// TClassField::GetParentField.
TClassField* TClassFieldLookupDefinition::OwnerField() const {
    auto* field = dynamic_cast<TClassField*>(fParent);
    if (!field) throw EConvertError(QStringLiteral("Invalid class typecast"));
    return field;
}

// ---------------------------------------------------------------------------------------------
// Static lookups

void TClassFieldStaticLookupItem::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TClassFieldStaticLookupItem*>(source);
    if (!other) return;
    fValue = other->fValue;
    fLabel = other->fLabel;
    fImage = other->fImage;
}

// Climbs from the item to its collection, to the definition and to the field; an item outside such
// a chain gives null.
TClassField* TClassFieldStaticLookupItem::GetParent() const {
    auto* list = dynamic_cast<TYRCollectionBase*>(Collection());
    auto* definition = list ? dynamic_cast<TClassFieldStaticLookupDefinition*>(list->Parent()) : nullptr;
    return definition ? dynamic_cast<TClassField*>(definition->Parent()) : nullptr;
}

void TClassFieldStaticLookupDefinition::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TClassFieldStaticLookupDefinition*>(source);
    if (!other || other == this) return;
    fValues->Assign(other->fValues.get());
    fFixed = other->fFixed;
}

// Returns the first item with the same value, or null when the value is not among those listed.
TClassFieldStaticLookupItem* TClassFieldStaticLookupDefinition::ByValue(const TVariant& value) const {
    for (TClassFieldStaticLookupItem* item : *fValues)
        if (item->GetValue().SameValue(value)) return item;
    return nullptr;
}

// The default text stands in both for a value that is not listed and for a listed one without a
// label.
QString TClassFieldStaticLookupDefinition::ValueLabel(const TVariant& value,
                                                      const QString& defaultText) const {
    TClassFieldStaticLookupItem* item = ByValue(value);
    return item && !item->GetLabel().isEmpty() ? item->GetLabel() : defaultText;
}

#include "moc_Common.ClassFields.cpp"
