// The definition of a data class as client and server share it, stored as XML (the definition text
// of a data class), and the carriers that move definitions and their companions around: the SQL
// texts of a custom class, the package form of a data class, the per-class metadata texts and the
// dependencies that lookup fields create.
#pragma once

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Classes.h"
#include "Common/Common.Security.h"
#include "Common/Common.Types.h"

#include <QString>

#include <memory>
#include <vector>

class TStream;

// A definition text that holds no definition, or one that does not read.
QV_EXCEPTION(EClassDefinitionError, Exception)

// The option sets of definition texts and files, and of the package form.
inline constexpr TSerializationOptions ClassDefinitionWriteOptions =
    soIgnoreDefaults | soIgnoreEmptyValues | soXML;
inline constexpr TSerializationOptions ClassDefinitionReadOptions = soXML;
inline constexpr TSerializationOptions DataClassPersistenceWriteOptions =
    ClassDefinitionWriteOptions | soPreferText;
inline constexpr TSerializationOptions DataClassPersistenceReadOptions = soPreferText | soXML;

// The SELECT text and the INSERT, UPDATE and DELETE statements of a custom data class.
class TClassDefinitionSQLs : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TClassDefinitionSQLs)
    Q_PROPERTY(QString Select READ GetSelect WRITE SetSelect)
    Q_PROPERTY(TStringDynArray Insert READ GetInsert WRITE SetInsert)
    Q_PROPERTY(TStringDynArray Update READ GetUpdate WRITE SetUpdate)
    Q_PROPERTY(TStringDynArray Delete READ GetDelete WRITE SetDelete)
public:
    explicit TClassDefinitionSQLs(TObject* owner = nullptr) : TYRPersistent(owner) {}

    void Assign(TPersistent* source) override;
    void Clear();

    const QString& GetSelect() const { return fSelect; }
    void SetSelect(const QString& value) { fSelect = value; }
    const TStringDynArray& GetInsert() const { return fInsert; }
    void SetInsert(const TStringDynArray& value) { fInsert = value; }
    const TStringDynArray& GetUpdate() const { return fUpdate; }
    void SetUpdate(const TStringDynArray& value) { fUpdate = value; }
    const TStringDynArray& GetDelete() const { return fDelete; }
    void SetDelete(const TStringDynArray& value) { fDelete = value; }

private:
    QString fSelect;
    TStringDynArray fInsert;
    TStringDynArray fUpdate;
    TStringDynArray fDelete;
};

// One dependency of a class on another, made by one of its lookup fields.
struct TDataClassDependence {
    TDataClassTypes::DependencyType Type = TDataClassTypes::LookupDependency;
    QString SrcField;
    QString RefClass;
    QString RefField;
};
using TDataClassDependences = std::vector<TDataClassDependence>;

// The definition of a data class: its own fields (not those of its base classes), indices, the SQL
// texts of a custom class, the rights it offers, and the apps and log class named for it.
class TClassDefinition : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TClassDefinition)
    Q_CLASSINFO("QV:Default:accessMonitoringPeriod", "0")
    Q_PROPERTY(QString category READ GetCategory WRITE SetCategory)
    Q_PROPERTY(QString name READ GetName WRITE SetName)
    Q_PROPERTY(QString jsName READ GetJavaScriptName WRITE SetJavaScriptName)
    Q_PROPERTY(TClassFields* fields READ GetFields)
    Q_PROPERTY(TClassIndices* indices READ GetIndices)
    Q_PROPERTY(TClassDefinitionSQLs* sql READ GetSQL)
    Q_PROPERTY(int accessMonitoringPeriod READ GetAccessMonitoringPeriod WRITE SetAccessMonitoringPeriod)
    Q_PROPERTY(TRightInfos* rights READ Rights)
    Q_PROPERTY(TRightInfos* rightsAdditional READ RightsAdditional)
    Q_PROPERTY(QString editorApp READ GetEditorApp WRITE SetEditorApp)
    Q_PROPERTY(QString searchApp READ GetSearchApp WRITE SetSearchApp)
    Q_PROPERTY(QString logClass READ GetLogClass WRITE SetLogClass)
public:
    TClassDefinition();
    ~TClassDefinition() override;

    void Assign(TPersistent* source) override;
    // Empties the name, the category, the period and the SQL texts; the rest stays.
    void Clear();

    const QString& GetCategory() const { return fCategory; }
    void SetCategory(const QString& value) { fCategory = value; }
    const QString& GetName() const { return fName; }
    // A new name renames the indices named after the old one ("IX_<old>_..."), except while the
    // definition is being read.
    void SetName(const QString& value);
    const QString& GetJavaScriptName() const { return fJavaScriptName; }
    void SetJavaScriptName(const QString& value) { fJavaScriptName = value; }
    TClassFields* GetFields() const { return fFields.get(); }
    TClassIndices* GetIndices() const { return fIndices.get(); }
    TClassDefinitionSQLs* GetSQL() const { return fSQL.get(); }
    int32_t GetAccessMonitoringPeriod() const { return fAccessMonitoringPeriod; }
    void SetAccessMonitoringPeriod(int32_t value) { fAccessMonitoringPeriod = value; }
    // The complete list of rights the class offers, when it is not empty.
    TRightInfos* Rights() const { return fRights.get(); }
    // Rights the class adds to the standard ones.
    TRightInfos* RightsAdditional() const { return fRightsAdditional.get(); }
    const QString& GetEditorApp() const { return fEditorApp; }
    void SetEditorApp(const QString& value) { fEditorApp = value; }
    const QString& GetSearchApp() const { return fSearchApp; }
    void SetSearchApp(const QString& value) { fSearchApp = value; }
    const QString& GetLogClass() const { return fLogClass; }
    void SetLogClass(const QString& value) { fLogClass = value; }
    bool IsModified() const { return fIsModified; }
    void SetIsModified(bool value) { fIsModified = value; }

    // One entry per lookup field, in field order.
    TDataClassDependences Dependences() const;

    // The XML forms. A text or file that holds no definition, or does not read, raises and leaves
    // the definition as it was.
    void LoadFromFile(const QString& path);
    void LoadFromStream(TStream& stream);
    void SaveToFile(const QString& path);
    void SaveToStream(TStream& stream);
    QString ToString();
    void FromString(const QString& text);
    void LoadFromStream(TStream& stream, TSerializationOptions options) override;
    void FromString(const QString& text, TSerializationOptions options) override;
    using TYRPersistent::LoadFromFile;
    using TYRPersistent::SaveToFile;
    using TYRPersistent::SaveToStream;
    using TYRPersistent::ToString;

protected:
    QString fCategory;
    QString fName;
    std::unique_ptr<TClassFields> fFields;
    std::unique_ptr<TClassIndices> fIndices;
    int32_t fAccessMonitoringPeriod = 0;
    QString fJavaScriptName;
    std::unique_ptr<TClassDefinitionSQLs> fSQL;
    TRef<TRightInfos> fRights;
    TRef<TRightInfos> fRightsAdditional;
    QString fSearchApp;
    QString fEditorApp;
    QString fLogClass;
    bool fIsModified = false;
};

// A data class with its definition, descriptive texts and class options, as packages hold it.
class TDataClassPersistence : public TObject {
    Q_GADGET
    QV_OBJECT(TDataClassPersistence)
    Q_CLASSINFO("QV:Default:hasFiles", "false")
    Q_CLASSINFO("QV:Default:hasSecurity", "false")
    Q_CLASSINFO("QV:Default:hasRecordIntegrity", "false")
    Q_CLASSINFO("QV:Default:hasFileIntegrity", "false")
    Q_CLASSINFO("QV:Default:hasDetails", "false")
    Q_CLASSINFO("QV:Default:isMonitorUserAccess", "false")
    Q_CLASSINFO("QV:Default:isCustomClass", "false")
    Q_CLASSINFO("QV:Default:isMemoryClass", "false")
    Q_CLASSINFO("QV:Default:isCompressFiles", "false")
    Q_CLASSINFO("QV:Default:isEncryptFiles", "false")
    Q_CLASSINFO("QV:Default:isLogChanges", "false")
    Q_CLASSINFO("QV:Default:isForDeletition", "false")
    Q_CLASSINFO("QV:Default:isDontCheckSQL", "false")
    Q_CLASSINFO("QV:Default:isUseRecycleBin", "false")
    Q_CLASSINFO("QV:Default:isValid", "true")
    Q_PROPERTY(QString category MEMBER fCategory)
    Q_PROPERTY(QString name MEMBER fName)
    Q_PROPERTY(QString jsName MEMBER fJSName)
    Q_PROPERTY(QString base MEMBER fBase)
    Q_PROPERTY(QString label MEMBER fLabel)
    Q_PROPERTY(QString description MEMBER fDescription)
    Q_PROPERTY(TClassDefinition* definition READ Definition)
    Q_PROPERTY(QString icon MEMBER fIcon)
    Q_PROPERTY(bool hasFiles MEMBER fHasFiles)
    Q_PROPERTY(bool hasSecurity MEMBER fHasSecurity)
    Q_PROPERTY(bool hasRecordIntegrity MEMBER fHasRecordIntegrity)
    Q_PROPERTY(bool hasFileIntegrity MEMBER fHasFileIntegrity)
    Q_PROPERTY(bool hasDetails MEMBER fHasDetails)
    Q_PROPERTY(bool isMonitorUserAccess MEMBER fIsMonitorUserAccess)
    Q_PROPERTY(bool isCustomClass MEMBER fIsCustomClass)
    Q_PROPERTY(bool isMemoryClass MEMBER fIsMemoryClass)
    Q_PROPERTY(bool isCompressFiles MEMBER fIsCompressFiles)
    Q_PROPERTY(bool isEncryptFiles MEMBER fIsEncryptFiles)
    Q_PROPERTY(bool isLogChanges MEMBER fIsLogChanges)
    Q_PROPERTY(bool isForDeletition MEMBER fIsForDeletition)
    Q_PROPERTY(bool isDontCheckSQL MEMBER fIsDontCheckSQL)
    Q_PROPERTY(bool isUseRecycleBin MEMBER fIsUseRecycleBin)
    Q_PROPERTY(bool isValid MEMBER fIsValid)
public:
    // Every option starts false, isValid included; a text that leaves isValid out reads as valid.
    TDataClassPersistence() : fDefinition(std::make_unique<TClassDefinition>()) {}

    QString ToString();
    // A text that does not read raises and leaves the object as it was.
    void FromString(const QString& text);

    TClassDefinition* Definition() const { return fDefinition.get(); }

    std::unique_ptr<TClassDefinition> fDefinition;
    QString fBase;
    QString fName;
    QString fJSName;
    QString fLabel;
    QString fDescription;
    QString fCategory;
    QString fIcon;
    bool fHasFiles = false;
    bool fIsDontCheckSQL = false;
    bool fIsUseRecycleBin = false;
    bool fIsMemoryClass = false;
    bool fIsCustomClass = false;
    bool fHasSecurity = false;
    bool fIsCompressFiles = false;
    bool fIsValid = false;
    bool fIsForDeletition = false;
    bool fIsMonitorUserAccess = false;
    bool fIsLogChanges = false;
    bool fHasDetails = false;
    bool fHasRecordIntegrity = false;
    bool fHasFileIntegrity = false;
    bool fIsEncryptFiles = false;
};

// The metadata texts of one class: its definition, record-form layout and script.
class TClassMetadata : public TObject {
    Q_GADGET
    QV_OBJECT(TClassMetadata)
    Q_PROPERTY(QString id MEMBER _id)
    Q_PROPERTY(QString definition MEMBER _definition)
    Q_PROPERTY(QString layout MEMBER _layout)
    Q_PROPERTY(QString script MEMBER _script)
public:
    QString _id;
    QString _definition;
    QString _layout;
    QString _script;
};

// A list of per-class metadata texts that travels as JSON.
class IClassMetadatas : public virtual IBaseInterface {
public:
    // A new empty entry, appended.
    virtual TClassMetadata* Add() = 0;
    virtual TClassMetadata* Get(int32_t index) = 0;
    virtual void Delete(int32_t index) = 0;
    virtual int32_t Count() = 0;
    virtual void Clear() = 0;
    // Replaces the entries by those of the text; a text that does not read raises and keeps them.
    virtual void FromString(const QString& text) = 0;
    virtual QString ToString() = 0;
};

class TClassMetadatas : public TInterfacedObject,
                        public virtual IListSerialization,
                        public virtual IClassMetadatas {
    Q_GADGET
    QV_OBJECT(TClassMetadatas)
public:
    TClassMetadata* Add() override;
    TClassMetadata* Get(int32_t index) override { return fList.at(size_t(index)).get(); }
    void Delete(int32_t index) override;
    int32_t Count() override { return int32_t(fList.size()); }
    void Clear() override { fList.clear(); }
    void FromString(const QString& text) override;
    QString ToString() override;

    TObject* _Add() override { return Add(); }
    TObject* _Items(int32_t index) override { return Get(index); }
    int32_t _Count() override { return Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

private:
    std::vector<std::unique_ptr<TClassMetadata>> fList;
};
