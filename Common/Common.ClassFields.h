// The fields of a data class: the field definition, the ordered field list (the fields of a class
// definition, the display fields of a lookup, the normalized field list of a data class), the
// lookup definition a lookup field refers to, and the fixed value list of a static lookup field.
// Client and server share them; they travel inside class definitions through the serializer.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class TClassFields;
class TClassFieldLookupDefinition;
class TClassFieldStaticLookupDefinition;

// The attribute flags of a field.
enum TClassFieldAttribute : uint8_t { faSystem, faValue, faAccess };
enum class TClassFieldAttributeBit { faSystem = 1 << 0, faValue = 1 << 1, faAccess = 1 << 2 };
Q_DECLARE_FLAGS(TClassFieldAttributes, TClassFieldAttributeBit)
Q_DECLARE_OPERATORS_FOR_FLAGS(TClassFieldAttributes)

// The condition operators that a condition on a field of that data type may use.
TConditionOperators GetSupportConditionOperatorsByType(TDataClassField::DataType dataType);

// The definition of one field of a data class.
class TClassField : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TClassField)
    Q_CLASSINFO("QV:Default:kind", "Data")
    Q_CLASSINFO("QV:Default:scale", "0")
    Q_CLASSINFO("QV:Default:size", "0")
    Q_CLASSINFO("QV:Default:must", "false")
    Q_CLASSINFO("QV:Default:unique", "false")
    Q_CLASSINFO("QV:Default:captionField", "false")
    Q_CLASSINFO("QV:Default:overridden", "false")
    Q_CLASSINFO("QV:Stored:jsName", "IsJsNameStored")
    Q_CLASSINFO("QV:Stored:must", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:unique", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:defaultValue", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:captionField", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:formatEdit", "GetSupportsFormatting")
    Q_CLASSINFO("QV:Stored:formatDisplay", "GetSupportsFormatting")
    Q_CLASSINFO("QV:Stored:generator", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:attributes", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:description", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:hint", "IsNotLookupChild")
    Q_CLASSINFO("QV:Stored:staticLookUp", "IsStaticLookup")
    Q_CLASSINFO("QV:Stored:lookUp", "IsLookup")
    Q_CLASSINFO("QV:Stored:overridden", "IsNotLookupChild")
    Q_PROPERTY(QString source READ GetSource WRITE SetSource)
    Q_PROPERTY(QString name READ GetName WRITE SetName)
    Q_PROPERTY(QString jsName READ GetJavaScriptName WRITE SetJavaScriptName)
    Q_PROPERTY(QString label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(TDataClassField::Kind kind READ GetKind WRITE SetKind)
    Q_PROPERTY(QString type READ GetTypeName WRITE SetTypeName)
    Q_PROPERTY(int scale READ GetScale WRITE SetScale)
    Q_PROPERTY(int size READ GetSize WRITE SetSize)
    Q_PROPERTY(bool must READ IsMust WRITE SetMust)
    Q_PROPERTY(bool unique READ IsUnique WRITE SetUnique)
    Q_PROPERTY(TVariant defaultValue READ GetDefaultValue WRITE SetDefaultValue)
    Q_PROPERTY(bool captionField READ GetCaptionField WRITE SetCaptionField)
    Q_PROPERTY(QString displayWidth READ GetDisplayWidth WRITE SetDisplayWidth)
    Q_PROPERTY(QString displayHeight READ GetDisplayHeight WRITE SetDisplayHeight)
    Q_PROPERTY(QString formatEdit READ GetFormatEdit WRITE SetFormatEdit)
    Q_PROPERTY(QString formatDisplay READ GetFormatDisplay WRITE SetFormatDisplay)
    Q_PROPERTY(QString generator READ GetGeneratorName WRITE SetGeneratorName)
    Q_PROPERTY(QString visibility READ GetVisibility WRITE SetVisibility)
    Q_PROPERTY(QString attributes READ GetAttributes WRITE SetAttributes)
    Q_PROPERTY(QString description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(QString hint READ GetHint WRITE SetHint)
    Q_PROPERTY(TClassFieldStaticLookupDefinition* staticLookUp READ GetStaticLookUp)
    Q_PROPERTY(TClassFieldLookupDefinition* lookUp READ GetLookUp)
    Q_PROPERTY(bool overridden READ IsOverridden WRITE SetOverridden)
public:
    // A new item of a field list; TYRCollectionItem::CreateOwned<TClassField>(owner) makes one that
    // belongs to no list.
    explicit TClassField(TCollection* collection);
    ~TClassField() override;

    // Copies everything a field is made of from another field; other objects are ignored.
    void Assign(TPersistent* source) override;
    // Clears what a field is defined by; the source, the hint, the display sizes, the formats,
    // the attribute flags, the level, IsReference and the static lookup stay.
    virtual void Empty();
    // A plain Exception naming the first broken rule.
    virtual void Verify();
    // Adds the flags that the field's name and kind imply; never removes one.
    virtual void CalcDefaultFieldAttributes();
    virtual TConditionOperators GetSupportConditionOperators() const;

    // Setters with side effects; while the field is being read they only store.
    virtual void SetKind(TDataClassField::Kind value);
    void SetDataType(TDataClassField::DataType value);
    void SetSize(int32_t value);

    TDataClassField::Kind GetKind() const { return fKind; }
    TDataClassField::DataType DataType() const { return fDataType; }
    int32_t GetSize() const;
    int32_t GetScale() const { return fScale; }
    void SetScale(int32_t value) { fScale = value; }
    bool IsMust() const { return fMust; }
    void SetMust(bool value) { fMust = value; }
    bool IsUnique() const { return fUnique; }
    void SetUnique(bool value) { fUnique = value; }
    bool GetCaptionField() const { return fCaptionField; }
    void SetCaptionField(bool value) { fCaptionField = value; }
    bool IsOverridden() const { return fOverridden; }
    void SetOverridden(bool value) { fOverridden = value; }
    const QString& GetName() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    const QString& GetLabel() const { return fLabel; }
    void SetLabel(const QString& value) { fLabel = value; }
    const QString& GetHint() const { return fHint; }
    void SetHint(const QString& value) { fHint = value; }
    // The stored source; GetSource falls back to the data class of the owning list.
    const QString& Source() const { return fSource; }
    void SetSource(const QString& value) { fSource = value; }
    QString GetSource() const;
    const QString& GetDescription() const { return fDescription; }
    void SetDescription(const QString& value) { fDescription = value; }
    const QString& GetGeneratorName() const { return fGeneratorName; }
    void SetGeneratorName(const QString& value) { fGeneratorName = value; }
    const QString& GetFormatDisplay() const { return fFormatDisplay; }
    void SetFormatDisplay(const QString& value) { fFormatDisplay = value; }
    const QString& GetFormatEdit() const { return fFormatEdit; }
    void SetFormatEdit(const QString& value) { fFormatEdit = value; }
    const QString& GetDisplayWidth() const { return fDisplayWidth; }
    void SetDisplayWidth(const QString& value) { fDisplayWidth = value; }
    const QString& GetDisplayHeight() const { return fDisplayHeight; }
    void SetDisplayHeight(const QString& value) { fDisplayHeight = value; }
    const TVariant& GetDefaultValue() const { return fDefaultValue; }
    void SetDefaultValue(const TVariant& value) { fDefaultValue = value; }
    const QString& GetJavaScriptName() const { return fJavaScriptName; }
    void SetJavaScriptName(const QString& value) { fJavaScriptName = value; }
    // The script path, or the script name when no path is set.
    QString GetJavaScriptPath() const {
        return fJavaScriptPath.isEmpty() ? fJavaScriptName : fJavaScriptPath;
    }
    void SetJavaScriptPath(const QString& value) { fJavaScriptPath = value; }
    TDataClassField::Visibility VisibilityFlags() const { return fVisibility; }
    void SetVisibilityFlags(TDataClassField::Visibility value) { fVisibility = value; }
    TClassFieldAttributes AttributesFlags() const { return fAttributes; }
    void SetAttributesFlags(TClassFieldAttributes value) { fAttributes = value; }
    bool IsReference() const { return fIsReference; }
    void SetIsReference(bool value) { fIsReference = value; }
    // A level set explicitly, else one more than the parent field's, else 0.
    int32_t GetLevel() const;
    void SetLevel(int32_t value) { fLevel = value; }

    // The texts of the type, visibility and attributes properties.
    QString GetTypeName() const;
    void SetTypeName(const QString& value);
    QString GetVisibility() const;
    void SetVisibility(const QString& value);
    QString GetAttributes() const;
    void SetAttributes(const QString& value);

    // The data-class name that the owning list carries; empty without a list.
    QString GetDataClass() const;
    // The stored source, ".", the name.
    QString FullName() const { return fSource + u'.' + fName; }
    // The lookup field whose display fields hold this field, or none.
    TClassField* GetParentField() const;
    bool IsLookupChild() const { return GetParentField() != nullptr; }

    // The lookup objects, created on first use when the kind asks for them; none otherwise.
    TClassFieldLookupDefinition* GetLookUp() const;
    TClassFieldStaticLookupDefinition* GetStaticLookUp() const;

    Q_INVOKABLE bool IsLookup() const { return fKind == TDataClassField::LookUp; }
    Q_INVOKABLE bool IsStaticLookup() const { return fKind == TDataClassField::StaticLookUp; }
    bool IsAutoGenerated() const { return fKind == TDataClassField::AutoGenerated; }
    bool IsCalculated() const { return fKind == TDataClassField::Calculated; }
    bool IsLookupByReference() const;
    bool IsLookupNotByReference() const;
    bool IsListLookup() const;
    bool IsSearchLookup() const;
    bool IsMasterLookup() const;
    // A lookup into any class but the documents' SYS$DATA.
    bool IsDataLink() const;
    bool IsSystem() const { return fAttributes.testFlag(TClassFieldAttributeBit::faSystem); }
    bool IsValue() const { return fAttributes.testFlag(TClassFieldAttributeBit::faValue); }
    bool IsAccess() const { return fAttributes.testFlag(TClassFieldAttributeBit::faAccess); }
    bool IsBlob() const;
    Q_INVOKABLE bool GetSupportsFormatting() const;

    Q_INVOKABLE bool IsJsNameStored() const { return !fJavaScriptName.isEmpty(); }
    Q_INVOKABLE bool IsNotLookupChild() const { return !IsLookupChild(); }

protected:
    friend class TClassFields;
    bool LookupTypeIs(const char* type) const;

    TDataClassField::DataType fDataType = dtSpec;
    TVariant fDefaultValue;
    QString fDescription;
    bool fCaptionField = false;
    QString fFormatDisplay;
    QString fDisplayWidth;
    QString fDisplayHeight;
    QString fFormatEdit;
    TDataClassField::Kind fKind = TDataClassField::Data;
    QString fGeneratorName;
    mutable std::unique_ptr<TClassFieldLookupDefinition> fLookUp;
    bool fMust = false;
    bool fUnique = false;
    QString fName;
    int32_t fScale = 0;
    int32_t fSize = 0;
    TDataClassField::Visibility fVisibility;
    mutable std::unique_ptr<TClassFieldStaticLookupDefinition> fStaticLookUp;
    TClassFieldAttributes fAttributes = TClassFieldAttributeBit::faValue;
    int32_t fLevel = -1;
    QString fHint;
    QString fLabel;
    QString fSource;
    bool fIsReference = false;
    QString fJavaScriptPath;
    QString fJavaScriptName;
    bool fOverridden = false;
};

// The ordered list of field definitions. In a text its items are written under "fields".
//
// A list made with count reference true is shared: the code that shares it calls __AddRef and
// __Release explicitly (the list's interface methods are not counted), and the last __Release
// frees it. Such a list must not be freed directly while references remain.
class TClassFields : public TYRCollection<TClassField>, public ISerialization {
    Q_GADGET
    QV_OBJECT(TClassFields)
public:
    TClassFields() : TYRCollection(nullptr) {}
    TClassFields(const QString& dataClass, bool countReference)
        : TYRCollection(nullptr), fCountReference(countReference), fDataClass(dataClass) {}
    explicit TClassFields(TObject* owner) : TYRCollection(owner) {}

    QByteArray _MapProperty(const QByteArray& name, bool writing) override;

    // Appends a field with every value stored as given (no setter runs, so the size is kept for
    // every data type); a position within the list moves it there.
    TClassField* Add(const QString& name, const QString& jsName, const QString& label,
                     TDataClassField::Kind kind, TDataClassField::DataType dataType,
                     const TVariant& defaultValue, int32_t size, int32_t scale, bool must, bool unique,
                     int32_t position = -1, TDataClassField::Visibility visibility = {},
                     const QString& description = QString(), bool captionField = false,
                     const QString& source = QString(), bool overridden = false);
    // Appends a copy of the field.
    TClassField* Add(TClassField* field);
    TClassField* Add() { return TYRCollection::Add(); }
    void Assign(TPersistent* source) override;
    // Deletes the first field of that name (ignoring case).
    void Delete(const QString& name);
    using TCollection::Delete;

    int32_t IndexOfName(const QString& name) const;
    TClassField* ByName(const QString& name) const;
    int32_t IndexOfJsName(const QString& jsName) const;
    TClassField* ByJsName(const QString& jsName) const;
    // By "source.name", ignoring case.
    int32_t IndexOfFullName(const QString& fullName) const;
    TClassField* ByFullName(const QString& fullName) const;
    int32_t IndexOfCaptionField() const;
    TClassField* CaptionField() const;
    QString CaptionFieldName() const;

    void CalcDefaultFieldAttributes();
    void Verify();

    // XML files of a field list.
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path);
    using TYRCollectionBase::LoadFromFile;
    using TYRCollectionBase::SaveToFile;

    const QString& DataClass() const { return fDataClass; }
    void SetDataClass(const QString& value) { fDataClass = value; }
    bool CountReference() const { return fCountReference; }
    // The count without its destruction mark; -1 for a list that is not counted.
    int32_t RefCount() const;
    int32_t __AddRef();
    int32_t __Release();
    // Takes the list out of the variable, then releases it (counted) or frees it.
    static void ReleaseAndNil(TClassFields*& fields);

    // Refuses to free a counted list that still has references.
    void BeforeDestruction() override;

    // Flattens the fields with the display fields of their lookups into `normalized`: each field,
    // then (unless it is a system field) its lookup's display fields, depth first.
    static void NormalizeFields(const QString& className, TClassFields* fields, TClassFields* normalized);

private:
    bool fCountReference = false;
    QString fDataClass;
    std::atomic<int32_t> fCount{0};
};

// The words that the storages' SQL keeps for itself: the keywords of every dialect a class's
// storages may speak (Firebird, MySQL and MariaDB, Oracle) in one list, as a class may be attached
// to any of them later. The statements name a column as its field is named, unquoted, and each
// dialect reads its keywords in any case, so a name is reserved in any case.
bool IsReservedSQLName(const QString& AName);
// The refusal of a field with a reserved name: "Field <name>: name this is reserved SQL keyword!".
QString ReservedSQLNameMessage(const QString& AName);
// The refusals of the fields of AFields whose names are reserved, in field order. A name that
// AKept holds (any case) passes: a class that has such a field already keeps it through a change.
QStringList ReservedSQLNameMessages(const TClassFields& AFields, const TClassFields* AKept = nullptr);

// What a lookup field refers to: another data class, its key field, the display fields, a
// condition, a sorting and the actions the user interface permits.
class TClassFieldLookupDefinition : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TClassFieldLookupDefinition)
    Q_CLASSINFO("QV:Default:byRef", "true")
    Q_CLASSINFO("QV:Default:canAdd", "true")
    Q_CLASSINFO("QV:Default:canEdit", "true")
    Q_CLASSINFO("QV:Default:canSearch", "true")
    Q_CLASSINFO("QV:Default:canRefresh", "true")
    Q_PROPERTY(QString dataClass READ GetDataClass WRITE SetDataClass)
    Q_PROPERTY(QString type READ GetType WRITE SetType)
    Q_PROPERTY(bool byRef READ GetByReference WRITE SetByReference)
    Q_PROPERTY(QString keyField READ GetKeyField WRITE SetKeyField)
    Q_PROPERTY(TClassFields* fields READ GetFields WRITE SetFields)
    Q_PROPERTY(QString sortField READ GetSortField WRITE SetSortField)
    Q_PROPERTY(QString sortOrder READ GetSortOrder WRITE SetSortOrder)
    Q_PROPERTY(TRef<IUnknown> condition READ ConditionRef WRITE SetConditionRef)
    Q_PROPERTY(TNamedProperties* props READ GetAdditionalProps WRITE SetAdditionalProps)
    Q_PROPERTY(bool canAdd READ GetCanAdd WRITE SetCanAdd)
    Q_PROPERTY(bool canEdit READ GetCanEdit WRITE SetCanEdit)
    Q_PROPERTY(bool canSearch READ GetCanSearch WRITE SetCanSearch)
    Q_PROPERTY(bool canRefresh READ GetCanRefresh WRITE SetCanRefresh)
public:
    explicit TClassFieldLookupDefinition(TObject* ownerField);
    ~TClassFieldLookupDefinition() override;

    void Assign(TPersistent* source) override;
    // Empties the reference and the settings; the condition, the permissions and the attached
    // objects stay.
    void Clear();

    const QString& GetDataClass() const { return fDataClass; }
    // A different class empties the key, the sorting, the condition, the display fields and the
    // settings, except while the definition is being read.
    void SetDataClass(const QString& value);
    const QString& GetType() const { return fType; }
    void SetType(const QString& value) { fType = value; }
    bool GetByReference() const { return fByReference; }
    void SetByReference(bool value) { fByReference = value; }
    const QString& GetKeyField() const { return fKeyField; }
    void SetKeyField(const QString& value) { fKeyField = value; }
    TClassFields* GetFields() const { return fFields.get(); }
    void SetFields(TClassFields* value);
    const QString& GetSortField() const { return fSortField; }
    void SetSortField(const QString& value) { fSortField = value; }
    const QString& GetSortOrder() const { return fSortOrder; }
    void SetSortOrder(const QString& value) { fSortOrder = value; }
    bool GetCanAdd() const { return fCanAdd; }
    void SetCanAdd(bool value) { fCanAdd = value; }
    bool GetCanEdit() const { return fCanEdit; }
    void SetCanEdit(bool value) { fCanEdit = value; }
    bool GetCanSearch() const { return fCanSearch; }
    void SetCanSearch(bool value) { fCanSearch = value; }
    bool GetCanRefresh() const { return fCanRefresh; }
    void SetCanRefresh(bool value) { fCanRefresh = value; }

    TRef<ICondition> GetCondition() const { return TRef<ICondition>(fCondition.get()); }
    // A copy of the condition's items; nullptr clears the condition.
    void SetCondition(ICondition* value);

    TNamedProperties* GetAdditionalProps() const { return fAdditionalProps.get(); }
    // A copy of the given settings.
    void SetAdditionalProps(TNamedProperties* value);

    // What client code attaches; kept and copied, never looked into.
    const TRef<IBaseInterface>& DefaultValueRecord() const { return fDefaultValueRecord; }
    void SetDefaultValueRecord(const TRef<IBaseInterface>& value) { fDefaultValueRecord = value; }
    IBaseInterface* DataClassObject() const { return fDataClassObject; }
    void SetDataClassObject(IBaseInterface* value) { fDataClassObject = value; }

    // The display fields normalized, built on first use and kept until cleared.
    TClassFields* NormalizedFields();
    void ClearNormalizedFields() { fNormalizedFields.reset(); }
    // The owner as a field; raises EInvalidCast when the owner is something else.
    TClassField* OwnerField() const;

protected:
    TRef<IUnknown> ConditionRef() const {
        return TRef<IUnknown>(static_cast<IListSerialization*>(fCondition.get()));
    }
    void SetConditionRef(const TRef<IUnknown>& value) {
        SetCondition(dynamic_cast<ICondition*>(value.get()));
    }

    bool fByReference = true;
    TRef<TCondition> fCondition = MakeRef<TCondition>();
    TRef<TNamedProperties> fAdditionalProps = MakeRef<TNamedProperties>();
    QString fKeyField;
    std::unique_ptr<TClassFields> fFields;
    std::unique_ptr<TClassFields> fNormalizedFields;
    QString fSortField;
    QString fSortOrder;
    QString fType = QStringLiteral("search");
    TRef<IBaseInterface> fDefaultValueRecord;
    QString fDataClass;
    IBaseInterface* fDataClassObject = nullptr; // weak: the client owns the data class
    bool fCanRefresh = true;
    bool fCanSearch = true;
    bool fCanEdit = true;
    bool fCanAdd = true;
};

// One fixed value of a static lookup field.
class TClassFieldStaticLookupItem : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TClassFieldStaticLookupItem)
    Q_PROPERTY(TVariant value READ GetValue WRITE SetValue)
    Q_PROPERTY(QString label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(QString image READ GetImage WRITE SetImage)
public:
    explicit TClassFieldStaticLookupItem(TCollection* collection) : TYRCollectionItem(collection) {}

    void Assign(TPersistent* source) override;
    // The field that owns the static lookup that owns this item's list; none outside one.
    TClassField* GetParent() const;

    const TVariant& GetValue() const { return fValue; }
    void SetValue(const TVariant& value) { fValue = value; }
    const QString& GetLabel() const { return fLabel; }
    void SetLabel(const QString& value) { fLabel = value; }
    const QString& GetImage() const { return fImage; }
    void SetImage(const QString& value) { fImage = value; }

private:
    TVariant fValue;
    QString fLabel;
    QString fImage;
};

class TClassFieldStaticLookupItems : public TYRCollection<TClassFieldStaticLookupItem> {
    Q_GADGET
    QV_OBJECT(TClassFieldStaticLookupItems)
public:
    using TYRCollection::TYRCollection;
};

// The fixed value list of a static lookup field.
class TClassFieldStaticLookupDefinition : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TClassFieldStaticLookupDefinition)
    Q_CLASSINFO("QV:Default:fixed", "true")
    Q_PROPERTY(TClassFieldStaticLookupItems* values READ GetValues)
    Q_PROPERTY(bool fixed READ GetFixed WRITE SetFixed)
public:
    explicit TClassFieldStaticLookupDefinition(TObject* ownerField)
        : TYRPersistent(ownerField), fValues(std::make_unique<TClassFieldStaticLookupItems>(this)) {}

    void Assign(TPersistent* source) override;
    // The label of the first item with the same value; the default when none matches or its label
    // is empty.
    QString ValueLabel(const TVariant& value, const QString& defaultText) const;
    TClassFieldStaticLookupItem* ByValue(const TVariant& value) const;

    TClassFieldStaticLookupItems* GetValues() const { return fValues.get(); }
    bool GetFixed() const { return fFixed; }
    void SetFixed(bool value) { fFixed = value; }

private:
    bool fFixed = true;
    std::unique_ptr<TClassFieldStaticLookupItems> fValues;
};
