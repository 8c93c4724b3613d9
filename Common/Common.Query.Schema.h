// The relational schema of one data class in one storage: tables with their columns (fields),
// indices and constraints. A schema carries the actual tables as the database reports them and
// four change lists (create, alter, drop, delete); it builds the tables a data class needs from its
// definition, compares them with the actual ones and turns the differences into changes.
//
// The model never touches a database. A transaction's own schema class derives from TSchema and
// overrides Read, Write and DDL: the client's sends the schema to the server, the server's hands it
// to the storage's driver. Every change names its table, and every field, index and constraint in
// it carries its own name and columns, so whoever executes a change list can tell exactly which
// tables and columns it touches before it runs anything.
//
// Schemas and verification lists travel as JSON. Their published properties carry two leading
// underscores, which the texts leave out ("__dataType" is written "dataType").
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Types.h"

#include <QString>

#include <cstdint>

class TClassField;
class TSchema;
class TSchemaFields;
class TSchemaIndices;
class TSchemaConstraints;
class TSchemaVerifies;

// ---------------------------------------------------------------------------------------------
// Verification kinds

namespace CommonSchema {
Q_NAMESPACE

// The kind of one difference between the expected and the actual schema.
enum TSchemaVerifyError : uint8_t {
    mdvNone,
    mdvMissingTable,
    mdvMissingVersionTable,
    mdvMissingAccessTable,
    mdvMissingField,
    mdvRedundantField,
    mdvCompatibleFieldType,
    mdvMismatchedFieldType,
    mdvMismatchedFieldMust,
    mdvMissingIndex,
    mdvRedundantIndex,
    mdvMismatchedIndex,
    mdvMissingConstraint,
    mdvRedundantConstraint,
    mdvMismatchedConstraint,
};
Q_ENUM_NS(TSchemaVerifyError)
} // namespace CommonSchema

using CommonSchema::TSchemaVerifyError;
using enum CommonSchema::TSchemaVerifyError;

// All six schema kinds: what a verification compares and a delete removes.
inline constexpr TSchemaKinds AllSchemaKinds = SetOf<TSchemaKinds>(
    {sdkTable, sdkPrimaryKeys, sdkForeignKeys, sdkUniqueKeys, sdkConstraints, sdkIndices});

// ---------------------------------------------------------------------------------------------
// Interfaces

class ISchemaField : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
};

class ISchemaFieldReader : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    virtual TDataClassField::DataType DataType() = 0;
    // The length of a text or blob column, the precision of a decimal one.
    virtual int32_t Size() = 0;
    virtual int32_t Scale() = 0;
    // The column refuses empty values.
    virtual bool IsMust() = 0;
    // Unassigned when the column has no default.
    virtual TVariant Default() = 0;
    virtual QString Description() = 0;
};

class ISchemaIndex : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
};

class ISchemaIndexReader : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    // The indexed column names in key order.
    virtual TStringDynArray Fields() = 0;
    virtual bool IsUnique() = 0;
};

class ISchemaConstraint : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
};

class ISchemaConstraintReader : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    // The table that holds the constraint.
    virtual QString TableName() = 0;
    // The constrained column.
    virtual QString FieldName() = 0;
    // The referenced table and column of a foreign key; empty otherwise.
    virtual QString RefTableName() = 0;
    virtual QString RefFieldName() = 0;
    virtual bool IsPrimaryKey() = 0;
    virtual bool IsForeignKey() = 0;
    virtual bool IsUniqueKey() = 0;
    virtual TSchemaConstraintUpdateRule UpdateRule() = 0;
    virtual TSchemaConstraintDeleteRule DeleteRule() = 0;
};

class ISchemaFields : public virtual IBaseInterface {};
class ISchemaIndices : public virtual IBaseInterface {};
class ISchemaConstraints : public virtual IBaseInterface {};

// The item readers of a list, 0 to Count - 1 in insertion order; a position outside raises.
class ISchemaFieldsReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<ISchemaFieldReader> ByIndex(int32_t AIndex) = 0;
};

class ISchemaIndicesReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<ISchemaIndexReader> ByIndex(int32_t AIndex) = 0;
};

class ISchemaConstraintsReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<ISchemaConstraintReader> ByIndex(int32_t AIndex) = 0;
};

class ISchemaTable : public virtual IBaseInterface {
public:
    // The field of that name (ignoring case) when the table has one, unchanged; else a new one.
    virtual TRef<ISchemaField> AddField(const QString& AName, TDataClassField::DataType ADataType,
                                        int32_t ASize, int32_t AScale, bool AIsMust,
                                        const TVariant& ADefaultValue) = 0;
    // Always a new index, also when one of that name exists.
    virtual TRef<ISchemaIndex> AddIndex(const QString& AName, bool AIsUnique,
                                        const TStringDynArray& AFields) = 0;
    // Always a new constraint.
    virtual TRef<ISchemaConstraint> AddConstraint(const QString& AName, const QString& ATableName,
                                                  const QString& AFieldName, bool AIsPrimaryKey,
                                                  bool AIsForeignKey, bool AIsUniqueKey,
                                                  const QString& ARefTableName, const QString& ARefFieldName,
                                                  TSchemaConstraintUpdateRule AUpdateRule,
                                                  TSchemaConstraintDeleteRule ADeleteRule) = 0;
};

class ISchemaTableReader : public virtual IBaseInterface {
public:
    virtual QString TableName() = 0;
    virtual TRef<ISchemaFieldsReader> Fields() = 0;
    virtual TRef<ISchemaIndicesReader> Indices() = 0;
    virtual TRef<ISchemaConstraintsReader> Constraints() = 0;
};

class ISchemaTables : public virtual IBaseInterface {
public:
    // The table of that name (ignoring case), appended when there is none.
    virtual TRef<ISchemaTable> Add(const QString& AName) = 0;
};

class ISchemaTablesReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<ISchemaTableReader> ByIndex(int32_t AIndex) = 0;
};

class ISchemaReader : public virtual IBaseInterface {
public:
    // The actual tables, as Read found them.
    virtual TRef<ISchemaTablesReader> Tables() = 0;
    virtual TRef<ISchemaTablesReader> TablesCreate() = 0;
    virtual TRef<ISchemaTablesReader> TablesAlter() = 0;
    // Columns, indices and constraints to remove, grouped by table.
    virtual TRef<ISchemaTablesReader> TablesDrop() = 0;
    // Whole tables to remove.
    virtual TRef<ISchemaTablesReader> TablesDelete() = 0;
};

class ISchemaVerify : public virtual IBaseInterface {
public:
    // The table, field, index or constraint concerned.
    virtual QString Name() = 0;
    virtual TSchemaVerifyError Kind() = 0;
    virtual QString Description() = 0;
    // The object concerned: the expected one for a missing or mismatched item, the actual one for
    // a redundant item; none for tables and for an entry read from text.
    virtual TRef<ISchemaField> Field() = 0;
    virtual TRef<ISchemaIndex> Index() = 0;
    virtual TRef<ISchemaConstraint> Constraint() = 0;
};

class ISchema : public virtual IBaseInterface {
public:
    // Fills the actual tables from the database.
    virtual void Read() = 0;
    // Applies the change lists to the database.
    virtual void Write() = 0;
    // Replaces the create list by the expected data table built for the kinds.
    virtual void Schema_Create(TSchemaKinds ACreateKinds) = 0;
    // Replaces the alter list by the expected data table built for the kinds.
    virtual void Alter(TSchemaKinds AAlterKinds) = 0;
    // Replaces the alter list by the named fields and indices of the data class.
    virtual void Alter(const TStringDynArray& AFields, const TStringDynArray& AIndices) = 0;
    // Replaces the drop list by the named fields and indices of the data class.
    virtual void Drop(const TStringDynArray& AFields, const TStringDynArray& AIndices) = 0;
    // Appends the whole data table to the delete list.
    virtual void Delete() = 0;
    // The differences between the expected and the actual schema; none when the storage cannot
    // report its schema.
    virtual TRef<ISchemaVerifies> Verify() = 0;
    // Adds the changes that repair the listed differences of the kinds; gives the schema itself.
    virtual TRef<ISchema> Difference(ISchemaVerifies* AVerifies, TSchemaKinds AKindsToVerify,
                                     bool AIgnoreCompatibleMismatch) = 0;
    // The statements of the change lists as one text, without running them.
    virtual QString DDL() = 0;
    virtual TRef<ISchemaTable> AddTable(const QString& AName) = 0;
    virtual TRef<ISchemaTable> AddCreateTable(const QString& AName) = 0;
    virtual TRef<ISchemaTable> AddAlterTable(const QString& AName) = 0;
    virtual TRef<ISchemaTable> AddDeleteTable(const QString& AName) = 0;
    virtual TRef<ISchemaTable> AddDropTable(const QString& AName) = 0;
    virtual TRef<IDataClass> DataClass() = 0;
    virtual TRef<IStorage> Storage() = 0;
    // Whether the storage can report its schema.
    virtual bool IsSupported() = 0;
    virtual void SetSupported(bool AValue) = 0;
    // A text that does not read raises and leaves the schema as it was.
    virtual void LoadFromString(const QString& AValue) = 0;
    virtual QString SaveToString() = 0;
};

class ISchemaVerifies : public virtual IBaseInterface {
public:
    // AObject (may be nullptr) becomes the entry's field, index or constraint by its class.
    virtual TRef<ISchemaVerify> Add(const QString& AName, TSchemaVerifyError AKind,
                                    const QString& ADescription, IBaseInterface* AObject) = 0;
    virtual int32_t Count() = 0;
    virtual TRef<ISchemaVerify> ByIndex(int32_t AIndex) = 0;
    virtual TRef<IStorage> Storage() = 0;
    virtual TRef<IDataClass> DataClass() = 0;
    // No differences at all.
    virtual bool IsValid() = 0;
    // The storage can serve the class: no table, column or column type is missing or wrong.
    virtual bool IsOperational() = 0;
    // Every entry's description, each followed by CR LF.
    virtual QString Description() = 0;
    // Hands the list to the schema's Difference.
    virtual void Difference(ISchema* ADifference, TSchemaKinds AKindsToVerify,
                            bool AIgnoreCompatibleMismatch) = 0;
    // A text that does not read raises and leaves the list as it was.
    virtual void LoadFromString(const QString& AValue) = 0;
    virtual QString SaveToString() = 0;
};

// ---------------------------------------------------------------------------------------------
// Shared by the schema classes: the texts drop the two leading underscores of every property name.

using TSchemaSerialization = TUnderscoredSerialization;

// ---------------------------------------------------------------------------------------------
// Items

class TSchemaField : public TInterfacedObject,
                     public virtual ISchemaFieldReader,
                     public virtual ISchemaField,
                     public TSchemaSerialization {
    Q_GADGET
    QV_OBJECT(TSchemaField)
    Q_PROPERTY(TDataClassField::DataType __dataType READ DataType WRITE SetDataType)
    Q_PROPERTY(QString __name READ Name WRITE SetName)
    Q_PROPERTY(int __scale READ Scale WRITE SetScale)
    Q_PROPERTY(int __size READ Size WRITE SetSize)
    Q_PROPERTY(bool __isMust READ IsMust WRITE SetIsMust)
    Q_PROPERTY(TVariant __default READ Default WRITE SetDefault)
public:
    // An empty field of a list.
    explicit TSchemaField(TSchemaFields* ASchemaFields) : fSchemaFields(ASchemaFields) {}
    // A field of no list, with its description.
    TSchemaField(TDataClassField::DataType ADataType, const QString& AName, int32_t ASize, int32_t AScale,
                 bool AIsMust, const TVariant& ADefault, const QString& ADescription);

    QString Name() override { return fName; }
    TDataClassField::DataType DataType() override { return fDataType; }
    int32_t Size() override { return fSize; }
    int32_t Scale() override { return fScale; }
    bool IsMust() override { return fIsMust; }
    TVariant Default() override { return fDefault; }
    QString Description() override { return fDescription; }

    void SetDataType(TDataClassField::DataType AValue) { fDataType = AValue; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetScale(int32_t AValue) { fScale = AValue; }
    void SetSize(int32_t AValue) { fSize = AValue; }
    void SetIsMust(bool AValue) { fIsMust = AValue; }
    void SetDefault(const TVariant& AValue) { fDefault = AValue; }

    // The list that made the field; nullptr for a free field or once that list is gone.
    TSchemaFields* SchemaFields() const { return fSchemaFields; }

private:
    friend class TSchemaFields;
    TSchemaFields* fSchemaFields = nullptr;
    TDataClassField::DataType fDataType = dtSpec;
    QString fName;
    QString fDescription;
    int32_t fScale = 0;
    int32_t fSize = 0;
    bool fIsMust = false;
    TVariant fDefault;
};

class TSchemaIndex : public TInterfacedObject,
                     public virtual ISchemaIndexReader,
                     public virtual ISchemaIndex,
                     public TSchemaSerialization {
    Q_GADGET
    QV_OBJECT(TSchemaIndex)
    Q_PROPERTY(QString __name READ Name WRITE SetName)
    Q_PROPERTY(TStringDynArray __fields READ Fields WRITE SetFields)
    Q_PROPERTY(bool __isUnique READ IsUnique WRITE SetIsUnique)
public:
    explicit TSchemaIndex(TSchemaIndices* ASchemaIndices) : fSchemaIndices(ASchemaIndices) {}

    QString Name() override { return fName; }
    TStringDynArray Fields() override { return fFields; }
    bool IsUnique() override { return fIsUnique; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetFields(const TStringDynArray& AValue) { fFields = AValue; }
    void SetIsUnique(bool AValue) { fIsUnique = AValue; }

    const TStringDynArray& FieldList() const { return fFields; }
    TSchemaIndices* SchemaIndices() const { return fSchemaIndices; }

private:
    friend class TSchemaIndices;
    TSchemaIndices* fSchemaIndices = nullptr;
    QString fName;
    bool fIsUnique = false;
    TStringDynArray fFields;
};

class TSchemaConstraint : public TInterfacedObject,
                          public virtual ISchemaConstraintReader,
                          public virtual ISchemaConstraint,
                          public TSchemaSerialization {
    Q_GADGET
    QV_OBJECT(TSchemaConstraint)
    Q_PROPERTY(QString __name READ Name WRITE SetName)
    Q_PROPERTY(QString __tableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QString __fieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString __refTableName READ RefTableName WRITE SetRefTableName)
    Q_PROPERTY(QString __refFieldName READ RefFieldName WRITE SetRefFieldName)
    Q_PROPERTY(CommonTypes::TSchemaConstraintUpdateRule __updateRule READ UpdateRule WRITE SetUpdateRule)
    Q_PROPERTY(CommonTypes::TSchemaConstraintDeleteRule __deleteRule READ DeleteRule WRITE SetDeleteRule)
    Q_PROPERTY(bool __isPrimaryKey READ IsPrimaryKey WRITE SetIsPrimaryKey)
    Q_PROPERTY(bool __isForeignKey READ IsForeignKey WRITE SetIsForeignKey)
    Q_PROPERTY(bool __isUniqueKey READ IsUniqueKey WRITE SetIsUniqueKey)
public:
    explicit TSchemaConstraint(TSchemaConstraints* ASchemaConstrains)
        : fSchemaConstrains(ASchemaConstrains) {}

    QString Name() override { return fName; }
    QString TableName() override { return fTableName; }
    QString FieldName() override { return fFieldName; }
    QString RefTableName() override { return fRefTableName; }
    QString RefFieldName() override { return fRefFieldName; }
    bool IsPrimaryKey() override { return fIsPrimaryKey; }
    bool IsForeignKey() override { return fIsForeignKey; }
    bool IsUniqueKey() override { return fIsUniqueKey; }
    TSchemaConstraintUpdateRule UpdateRule() override { return fUpdateRule; }
    TSchemaConstraintDeleteRule DeleteRule() override { return fDeleteRule; }

    void SetName(const QString& AValue) { fName = AValue; }
    void SetTableName(const QString& AValue) { fTableName = AValue; }
    void SetFieldName(const QString& AValue) { fFieldName = AValue; }
    void SetRefTableName(const QString& AValue) { fRefTableName = AValue; }
    void SetRefFieldName(const QString& AValue) { fRefFieldName = AValue; }
    void SetIsPrimaryKey(bool AValue) { fIsPrimaryKey = AValue; }
    void SetIsForeignKey(bool AValue) { fIsForeignKey = AValue; }
    void SetIsUniqueKey(bool AValue) { fIsUniqueKey = AValue; }
    void SetUpdateRule(TSchemaConstraintUpdateRule AValue) { fUpdateRule = AValue; }
    void SetDeleteRule(TSchemaConstraintDeleteRule AValue) { fDeleteRule = AValue; }

    TSchemaConstraints* SchemaConstrains() const { return fSchemaConstrains; }

private:
    friend class TSchemaConstraints;
    TSchemaConstraints* fSchemaConstrains = nullptr;
    QString fName;
    QString fTableName;
    QString fFieldName;
    QString fRefTableName;
    QString fRefFieldName;
    TSchemaConstraintUpdateRule fUpdateRule = scrUpdateNoAction;
    TSchemaConstraintDeleteRule fDeleteRule = scrDeleteNoAction;
    bool fIsPrimaryKey = false;
    bool fIsForeignKey = false;
    bool fIsUniqueKey = false;
};

// ---------------------------------------------------------------------------------------------
// Lists

// What the four item lists share: one counted reference per item, the serializer's list
// interface, appending an item that another list already holds, and forgetting the items' back
// references to a list that goes while the items live on in another list or a verification entry.
// Each list's destructor clears it while the list is still whole.
template <class T, class Self>
class TSchemaItemList : public TInterfacedObject, public virtual IListSerialization {
public:
    explicit TSchemaItemList(TSchema* ASchema) : fSchema(ASchema) {}

    int32_t ItemCount() const { return fList.Count(); }
    // The item at the position; a position outside the list raises EArgumentOutOfRangeException.
    T* Item(int32_t AIndex) const { return fList[AIndex]; }
    // Puts an existing item into this list as well, without copying it.
    T* Append(T* AItem) { return fList.AddSelf(AItem); }
    void Clear() {
        for (T* item : fList)
            Self::ForgetOwner(item, static_cast<Self*>(this));
        fList.Clear();
    }
    auto begin() const { return fList.begin(); }
    auto end() const { return fList.end(); }
    TSchema* Schema() const { return fSchema; }
    void ForgetSchema() { fSchema = nullptr; }

    TObject* _Add() override { return fList.AddSelf(new T(static_cast<Self*>(this))); }
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

protected:
    TSchema* fSchema = nullptr;
    TInterfacedObjectList<T> fList;
};

class TSchemaFields : public TSchemaItemList<TSchemaField, TSchemaFields>,
                      public virtual ISchemaFields,
                      public virtual ISchemaFieldsReader {
    Q_GADGET
    QV_OBJECT(TSchemaFields)
public:
    using TSchemaItemList::TSchemaItemList;
    ~TSchemaFields() override { Clear(); }

    // The first field of that name (ignoring case), unchanged; else a new field with these values.
    TSchemaField* Add(const QString& AName, TDataClassField::DataType ADataType, int32_t ASize,
                      int32_t AScale, bool AIsMust, const TVariant& ADefault);
    // The first field of that name (ignoring case), or nullptr.
    TSchemaField* Find(const QString& AName) const;

    int32_t Count() override { return ItemCount(); }
    TRef<ISchemaFieldReader> ByIndex(int32_t AIndex) override {
        return TRef<ISchemaFieldReader>(Item(AIndex));
    }

    static void ForgetOwner(TSchemaField* item, TSchemaFields* list) {
        if (item->fSchemaFields == list) item->fSchemaFields = nullptr;
    }
};

class TSchemaIndices : public TSchemaItemList<TSchemaIndex, TSchemaIndices>,
                       public virtual ISchemaIndices,
                       public virtual ISchemaIndicesReader {
    Q_GADGET
    QV_OBJECT(TSchemaIndices)
public:
    using TSchemaItemList::TSchemaItemList;
    ~TSchemaIndices() override { Clear(); }

    TSchemaIndex* Add(const QString& AName, bool AIsUnique, const TStringDynArray& AFields);

    int32_t Count() override { return ItemCount(); }
    TRef<ISchemaIndexReader> ByIndex(int32_t AIndex) override {
        return TRef<ISchemaIndexReader>(Item(AIndex));
    }

    static void ForgetOwner(TSchemaIndex* item, TSchemaIndices* list) {
        if (item->fSchemaIndices == list) item->fSchemaIndices = nullptr;
    }
};

class TSchemaConstraints : public TSchemaItemList<TSchemaConstraint, TSchemaConstraints>,
                           public virtual ISchemaConstraints,
                           public virtual ISchemaConstraintsReader {
    Q_GADGET
    QV_OBJECT(TSchemaConstraints)
public:
    using TSchemaItemList::TSchemaItemList;
    ~TSchemaConstraints() override { Clear(); }

    TSchemaConstraint* Add(const QString& AName, const QString& ATableName, const QString& AFieldName,
                           bool AIsPrimaryKey, bool AIsForeignKey, bool AIsUniqueKey,
                           const QString& ARefTableName, const QString& ARefFieldName,
                           TSchemaConstraintUpdateRule AUpdateRule, TSchemaConstraintDeleteRule ADeleteRule);

    int32_t Count() override { return ItemCount(); }
    TRef<ISchemaConstraintReader> ByIndex(int32_t AIndex) override {
        return TRef<ISchemaConstraintReader>(Item(AIndex));
    }

    static void ForgetOwner(TSchemaConstraint* item, TSchemaConstraints* list) {
        if (item->fSchemaConstrains == list) item->fSchemaConstrains = nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// Tables

class TSchemaTable : public Tv8Object,
                     public virtual ISchemaTableReader,
                     public virtual ISchemaTable,
                     public TSchemaSerialization {
    Q_GADGET
    QV_OBJECT(TSchemaTable)
    Q_PROPERTY(QString __table READ TableName WRITE SetTableName)
    Q_PROPERTY(TSchemaFields* __fields READ FieldList)
    Q_PROPERTY(TSchemaIndices* __indices READ IndexList)
    Q_PROPERTY(TSchemaConstraints* __constraints READ ConstraintList)
public:
    // An unnamed table of a schema.
    explicit TSchemaTable(TSchema* ASchema);
    // A table of that name that belongs to no schema.
    explicit TSchemaTable(const QString& ATable);
    ~TSchemaTable() override;

    QString TableName() override { return fTableName; }
    void SetTableName(const QString& AValue) { fTableName = AValue; }
    TRef<ISchemaFieldsReader> Fields() override { return TRef<ISchemaFieldsReader>(fFields.get()); }
    TRef<ISchemaIndicesReader> Indices() override { return TRef<ISchemaIndicesReader>(fIndices.get()); }
    TRef<ISchemaConstraintsReader> Constraints() override {
        return TRef<ISchemaConstraintsReader>(fConstraints.get());
    }

    TRef<ISchemaField> AddField(const QString& AName, TDataClassField::DataType ADataType, int32_t ASize,
                                int32_t AScale, bool AIsMust, const TVariant& ADefaultValue) override;
    TRef<ISchemaIndex> AddIndex(const QString& AName, bool AIsUnique,
                                const TStringDynArray& AFields) override;
    TRef<ISchemaConstraint> AddConstraint(const QString& AName, const QString& ATableName,
                                          const QString& AFieldName, bool AIsPrimaryKey, bool AIsForeignKey,
                                          bool AIsUniqueKey, const QString& ARefTableName,
                                          const QString& ARefFieldName,
                                          TSchemaConstraintUpdateRule AUpdateRule,
                                          TSchemaConstraintDeleteRule ADeleteRule) override;
    void AppendField(TSchemaField* AField) { fFields->Append(AField); }
    void AppendIndex(TSchemaIndex* AIndex) { fIndices->Append(AIndex); }
    void AppendConstraint(TSchemaConstraint* AConstraint) { fConstraints->Append(AConstraint); }

    TSchemaFields* FieldList() const { return fFields.get(); }
    TSchemaIndices* IndexList() const { return fIndices.get(); }
    TSchemaConstraints* ConstraintList() const { return fConstraints.get(); }
    // The owning schema; nullptr for a table made by name or once the schema is gone.
    TSchema* Schema() const { return fSchema; }
    void ForgetSchema(TSchema* ASchema);

private:
    TSchema* fSchema = nullptr;
    QString fTableName;
    TRef<TSchemaFields> fFields;
    TRef<TSchemaIndices> fIndices;
    TRef<TSchemaConstraints> fConstraints;
};

class TSchemaTables : public TInterfacedObject,
                      public virtual IListSerialization,
                      public virtual ISchemaTables,
                      public virtual ISchemaTablesReader {
    Q_GADGET
    QV_OBJECT(TSchemaTables)
public:
    explicit TSchemaTables(TSchema* ASchema) : fSchema(ASchema) {}
    ~TSchemaTables() override;

    TRef<ISchemaTable> Add(const QString& AName) override { return TRef<ISchemaTable>(AddTable(AName)); }
    // The first table of that name (ignoring case), else a new one of this list's schema.
    TSchemaTable* AddTable(const QString& AName);
    // Always a new, unnamed table.
    TSchemaTable* AddTable();
    TSchemaTable* Append(TSchemaTable* ATable) { return fList.AddSelf(ATable); }
    // The first table of that name (ignoring case), or nullptr.
    TSchemaTable* Find(const QString& AName) const;
    TSchemaTable* Item(int32_t AIndex) const { return fList[AIndex]; }
    void Clear();
    auto begin() const { return fList.begin(); }
    auto end() const { return fList.end(); }

    int32_t Count() override { return fList.Count(); }
    TRef<ISchemaTableReader> ByIndex(int32_t AIndex) override {
        return TRef<ISchemaTableReader>(fList[AIndex]);
    }

    TObject* _Add() override { return AddTable(); }
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

    TSchema* Schema() const { return fSchema; }
    // Called by a schema that goes while its lists or tables may live on.
    void ForgetSchema();

private:
    TSchema* fSchema = nullptr;
    TInterfacedObjectList<TSchemaTable> fList;
};

// ---------------------------------------------------------------------------------------------
// The schema

class TSchema : public Tv8Object,
                public virtual ISchemaReader,
                public virtual ISchema,
                public TSchemaSerialization {
    Q_GADGET
    QV_OBJECT(TSchema)
    Q_PROPERTY(bool __supported READ IsSupported WRITE SetSupported)
    Q_PROPERTY(TSchemaTables* __tables READ TablesList)
    Q_PROPERTY(TSchemaTables* __create READ TablesCreateList)
    Q_PROPERTY(TSchemaTables* __alter READ TablesAlterList)
    Q_PROPERTY(TSchemaTables* __drop READ TablesDropList)
    Q_PROPERTY(TSchemaTables* __delete READ TablesDeleteList)
public:
    explicit TSchema(IDataClass* ADataClass);
    TSchema(ISession* ASession, IStorage* AStorage, IDataClass* ADataClass);
    ~TSchema() override;

    // The base class refuses: a transaction's schema class does the work.
    void Read() override;
    void Write() override;
    QString DDL() override;

    void Schema_Create(TSchemaKinds ACreateKinds) override;
    void Alter(TSchemaKinds AAlterKinds) override;
    void Alter(const TStringDynArray& AFields, const TStringDynArray& AIndices) override;
    void Drop(const TStringDynArray& AFields, const TStringDynArray& AIndices) override;
    void Delete() override;
    TRef<ISchemaVerifies> Verify() override;
    TRef<ISchema> Difference(ISchemaVerifies* AVerifies, TSchemaKinds AKindsToVerify,
                             bool AIgnoreCompatibleMismatch) override;

    TRef<ISchemaTable> AddTable(const QString& AName) override { return fTables->Add(AName); }
    TRef<ISchemaTable> AddCreateTable(const QString& AName) override { return fTablesCreate->Add(AName); }
    TRef<ISchemaTable> AddAlterTable(const QString& AName) override { return fTablesAlter->Add(AName); }
    TRef<ISchemaTable> AddDeleteTable(const QString& AName) override { return fTablesDelete->Add(AName); }
    TRef<ISchemaTable> AddDropTable(const QString& AName) override { return fTablesDrop->Add(AName); }
    TRef<IDataClass> DataClass() override { return fDataClass; }
    TRef<IStorage> Storage() override { return fStorage; }
    bool IsSupported() override { return fSupported; }
    void SetSupported(bool AValue) override { fSupported = AValue; }
    void LoadFromString(const QString& AValue) override;
    QString SaveToString() override;

    TRef<ISchemaTablesReader> Tables() override { return TRef<ISchemaTablesReader>(fTables.get()); }
    TRef<ISchemaTablesReader> TablesCreate() override {
        return TRef<ISchemaTablesReader>(fTablesCreate.get());
    }
    TRef<ISchemaTablesReader> TablesAlter() override { return TRef<ISchemaTablesReader>(fTablesAlter.get()); }
    TRef<ISchemaTablesReader> TablesDrop() override { return TRef<ISchemaTablesReader>(fTablesDrop.get()); }
    TRef<ISchemaTablesReader> TablesDelete() override {
        return TRef<ISchemaTablesReader>(fTablesDelete.get());
    }
    TSchemaTables* TablesList() const { return fTables.get(); }
    TSchemaTables* TablesCreateList() const { return fTablesCreate.get(); }
    TSchemaTables* TablesAlterList() const { return fTablesAlter.get(); }
    TSchemaTables* TablesDropList() const { return fTablesDrop.get(); }
    TSchemaTables* TablesDeleteList() const { return fTablesDelete.get(); }

    // The expected data table of the data class for the kinds, built into ATable.
    void SchemaFromDataClass(TSchemaTable* ATable, TSchemaKinds AKinds);
    // The named fields and indices of the data class, built into ATable; an unknown name raises and
    // leaves in the table what was added before it.
    void SchemaFromDataClass(TSchemaTable* ATable, const TStringDynArray& AFields,
                             const TStringDynArray& AIndices);
    // The table that a lookup field's foreign key references.
    QString CalcLookupKeyFieldSource(TClassField* AField);

protected:
    TRef<ISession> fSession;
    TRef<IStorage> fStorage;
    TRef<IDataClass> fDataClass;
    bool fSupported = true;
    TRef<TSchemaTables> fTables;
    TRef<TSchemaTables> fTablesCreate;
    TRef<TSchemaTables> fTablesAlter;
    TRef<TSchemaTables> fTablesDrop;
    TRef<TSchemaTables> fTablesDelete;

private:
    // The data class, or the assertion error of a schema made without one.
    IDataClass* RequireDataClass() const;
};

// Whether the lookup field ties a detail class to its master: a lookup by reference that the
// class's dependencies list as master-detail on the same class and key field.
bool IsDetailsMasterField(IDataClass* ADataClass, TClassField* AField);
// The class of the chain, from ADataClass up through its base classes, whose own fields hold a field
// of that name (ignoring case); none when no class does.
TRef<IDataClass> GetFieldDataClass(IDataClass* ADataClass, const QString& AFieldName);
// A class name as constraint names carry it: every "SYS$" removed, then every "$" made "_".
QString SchemaConstraintStem(const QString& AName);

// ---------------------------------------------------------------------------------------------
// Verification

class TSchemaVerify : public TInterfacedObject, public virtual ISchemaVerify, public TSchemaSerialization {
    Q_GADGET
    QV_OBJECT(TSchemaVerify)
    Q_PROPERTY(QString __name READ Name WRITE SetName)
    Q_PROPERTY(CommonSchema::TSchemaVerifyError __kind READ Kind WRITE SetKind)
    Q_PROPERTY(QString __description READ Description WRITE SetDescription)
public:
    explicit TSchemaVerify(TSchemaVerifies* ASchemaVerifies) : fSchemaVerifies(ASchemaVerifies) {}

    QString Name() override { return fName; }
    TSchemaVerifyError Kind() override { return fKind; }
    QString Description() override { return fDescription; }
    TRef<ISchemaField> Field() override { return fField; }
    TRef<ISchemaIndex> Index() override { return fIndex; }
    TRef<ISchemaConstraint> Constraint() override { return fConstraint; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetKind(TSchemaVerifyError AValue) { fKind = AValue; }
    void SetDescription(const QString& AValue) { fDescription = AValue; }

    TSchemaVerifies* SchemaVerifies() const { return fSchemaVerifies; }

private:
    friend class TSchemaVerifies;
    TSchemaVerifies* fSchemaVerifies = nullptr;
    QString fName;
    TSchemaVerifyError fKind = mdvNone;
    QString fDescription;
    TRef<ISchemaField> fField;
    TRef<ISchemaIndex> fIndex;
    TRef<ISchemaConstraint> fConstraint;
};

class TSchemaVerifies : public TInterfacedObject,
                        public virtual IListSerialization,
                        public virtual ISchemaVerifies {
    Q_GADGET
    QV_OBJECT(TSchemaVerifies)
public:
    TSchemaVerifies(ISession* ASession, IStorage* AStorage, IDataClass* ADataClass);
    ~TSchemaVerifies() override;

    TRef<ISchemaVerify> Add(const QString& AName, TSchemaVerifyError AKind, const QString& ADescription,
                            IBaseInterface* AObject) override;
    int32_t Count() override { return fList.Count(); }
    TRef<ISchemaVerify> ByIndex(int32_t AIndex) override { return TRef<ISchemaVerify>(fList[AIndex]); }
    TRef<IStorage> Storage() override { return fStorage; }
    TRef<IDataClass> DataClass() override { return fDataClass; }
    bool IsValid() override { return fList.Count() == 0; }
    bool IsOperational() override;
    QString Description() override;
    void Difference(ISchema* ADifference, TSchemaKinds AKindsToVerify,
                    bool AIgnoreCompatibleMismatch) override;
    void LoadFromString(const QString& AValue) override;
    QString SaveToString() override;

    void Clear();

    TObject* _Add() override { return fList.AddSelf(new TSchemaVerify(this)); }
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

private:
    TRef<ISession> fSession;
    TRef<IStorage> fStorage;
    TRef<IDataClass> fDataClass;
    TInterfacedObjectList<TSchemaVerify> fList;
};
