// Data classes on the client: each is a record of SYS$CLASS that also answers as IDataClass, and the
// session keeps one list of all of them. A class's metadata (definition, layout code, script) is
// fetched once and kept in the class cache: one folder per class under the session's class folder
// with "class.xml", "layout.js" and "script.js", each stamped with the class record's MDAT and
// read-only, encrypted with the system key behind a marker unless the session is in developer mode.
// The root of the cache holds "$cache" with the time of the last refresh of the whole list.
//
// Three bootstrap classes come from definition files in the program folder: SYS$CLASS (its own data
// class), the grantee class and the localization class.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Interfaces.h"

#include <QString>

#include <functional>
#include <memory>

class TDataClassDependencys;
class TObjectLocalization;
class TOCRTemplates;
class TUIAttributes;
class TSession;

// The text before the encrypted content of a cache file.
inline constexpr const char* ClassCacheMarker = "#encrypted.quor.vane.class#";

namespace DataClassFlags {
inline constexpr int32_t HasFiles = 0x200;
inline constexpr int32_t HasSecurity = 0x400;
inline constexpr int32_t HasRecordIntegrity = 0x800;
inline constexpr int32_t MonitoredUserAccess = 0x1000;
inline constexpr int32_t CustomClass = 0x2000;
inline constexpr int32_t MemoryClass = 0x4000;
inline constexpr int32_t HasDetails = 0x8000;
inline constexpr int32_t FilesCompressed = 0x10000;
inline constexpr int32_t FilesEncrypted = 0x20000;
inline constexpr int32_t FileIntegrity = 0x40000;
inline constexpr int32_t LoggingChanges = 0x80000;
inline constexpr int32_t ForDeletion = 0x100000;
inline constexpr int32_t DontCheckSQL = 0x200000;
inline constexpr int32_t UseRecycleBin = 0x400000;
inline constexpr int32_t NotValid = 0x800000;
// What a class record made by the class-record constructor gets added to its FLAGS.
inline constexpr int32_t NewClassRecord = HasSecurity | HasRecordIntegrity | LoggingChanges;
inline constexpr int32_t ChickenEggClass = HasFiles | HasSecurity | LoggingChanges;
} // namespace DataClassFlags

class TDataClass : public TDataRecord, public virtual IDataClass {
    Q_GADGET
    QV_OBJECT(TDataClass)
public:
    // A class record of the class of classes (SYS$CLASS); FLAGS gets bits 10, 11 and 19 added
    // without change events.
    TDataClass(TSession* ASession, TDataClass* AClassOfClasses, TRecords* ARecords);
    // A bootstrap class from the definition file in the program folder: its own data class.
    TDataClass(TSession* ASession, const QString& ADefinitionFile, const QString& AClassName, const QString& AName,
               const QString& ALabel, const QString& AID);
    ~TDataClass() override;

    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("CLASS"); }
    // The class folder.
    QString CacheDir() override;

    // ----- metadata -----
    TClassDefinition* GetDefinition() override;
    bool GetIsDefinitionCreated() const { return fDefinition != nullptr; }
    void SetDefinition(TClassDefinition* ADefinition);
    void RetrieveClassMeta();
    void LoadClassMeta(TClassMetadata* AMeta);
    void SaveClassMeta();
    QString GetScript() override;
    void SetScript(const QString& AText);
    QString GetAttributesLayoutCode() override;
    void SetAttributesLayoutCode(const QString& AText);
    void ReloadDefinition();
    void ReloadNormalizedFields();
    TClassFields* GetNormalizedFields() override;
    void InitFieldsAccessors();
    bool IsChickenEggClass() const { return fChickenEggClass; }
    // The definition of a bootstrap class record, taken over as it is.
    void SetBootstrapDefinition(std::unique_ptr<TClassDefinition> ADefinition) {
        fDefinition = std::move(ADefinition);
    }
    // The record's MDAT (no-date when it has none).
    TDateTime ModificationDate() const;

    // ----- IDataClass -----
    int32_t GetIndex() override;
    QString GetBaseClassName() override;
    TRef<IDataClass> GetBaseClass() override;
    TRef<IDataClass> GetRootClass() override;
    TRef<IDataClass> GetLogClass() override;
    QString GetID() override;
    QString GetName() override;
    QString GetJSName() override;
    QString GetLabel() override;
    QString GetDescription() override;
    int32_t GetFlags() override;
    QString GetCategory() override;
    QString GetIconName() override;
    // The session's icon of ICON, else its icon "class" (Client.DataClass.Operations.cpp).
    TRef<IIcon> GetIcon() override;
    TClassFields* GetFields() override { return GetDefinition()->GetFields(); }
    // Made, read and kept on first use (Client.DataClass.Dependencies.cpp).
    TRef<IDataClassDependencies> GetClassesDependOnMe() override;
    TRef<IDataClassDependencies> GetIDependOnClasses() override;
    bool HasFiles() override { return Flag(DataClassFlags::HasFiles); }
    bool IsDocumentClass() override { return HasFiles(); }
    bool IsDataClass() { return !HasFiles(); }
    bool HasSecurity() override { return Flag(DataClassFlags::HasSecurity); }
    bool HasRecordIntegrity() override { return Flag(DataClassFlags::HasRecordIntegrity); }
    bool HasFileIntegrity() override { return Flag(DataClassFlags::FileIntegrity); }
    bool IsMemoryClass() override { return Flag(DataClassFlags::MemoryClass); }
    bool IsCustomClass() override { return Flag(DataClassFlags::CustomClass); }
    bool IsLoggingChanges() override { return Flag(DataClassFlags::LoggingChanges); }
    bool IsMonitoredUserAccess() override { return Flag(DataClassFlags::MonitoredUserAccess); }
    bool DontCheckSQL() override { return Flag(DataClassFlags::DontCheckSQL); }
    bool HasDetails() override { return Flag(DataClassFlags::HasDetails); }
    bool IsFilesCompressed() override { return Flag(DataClassFlags::FilesCompressed); }
    bool IsFilesEncrypted() override { return Flag(DataClassFlags::FilesEncrypted); }
    bool UseRecycleBin() { return Flag(DataClassFlags::UseRecycleBin); }
    bool IsSystemClass() override;
    // Puts the class into edit state when it is not editing, then saves it; a stored class first
    // reads what it has not read of its metadata (Client.DataClass.Operations.cpp).
    void Save() override;
    // ----- rights (Client.DataRecord.Rights.cpp) -----
    // The rights on the class's records: the class's own access list for the logged-in user.
    bool CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights) override {
        return TDataRecord::CheckRightSilent(ARight, AIgnoreUnknownRights);
    }
    bool CheckRight(const QString& ARight, bool AIgnoreUnknownRights) override {
        return TDataRecord::CheckRight(ARight, AIgnoreUnknownRights);
    }
    bool CheckAnyRight(const TStringDynArray& ARights, bool AIgnoreUnknownRights) override;
    using TDataRecord::CheckAnyRight;
    // The class's own evaluation, without parent, over the rights the class offers.
    ClientSecurity::TSecurity* Security() override;
    // A copy of the definition's rights when it lists any, else the standard rights of the class's
    // name and kind with the definition's additional ones; built once and kept with the class.
    TRightInfos* AvailableRights() override;
    QString EditorApp() override;
    QString EffectiveEditorApp() override;
    QString SearchApp() override;
    QString EffectiveSearchApp() override;
    TObject* _obj() override { return this; }

    // ----- storages (Client.DataClass.Storages.cpp) -----
    // The first working storage unless one was handed in; empty when there is none.
    TRef<IStorage> GetPrimaryStorage() override;
    // Built on first use from the session's class storages: this class's active ones of the type.
    TRef<IStorages> GetWorkingStorages() override;
    TRef<IStorages> GetArchiveStorages() override;
    // A new list with the working (else the archive) storage of each name that has one.
    TRef<IStorages> GetStoragesByNames(const TStringDynArray& ANames) override;
    TRef<IStorage> GetStorageByName(const QString& AName) override;
    // Lists handed in take the place of the built ones (the class builds none then).
    void SetStorages(IStorage* APrimary, IStorages* AWorking, IStorages* AArchive) {
        fPrimaryStorage = APrimary;
        fWorkingStorages = AWorking;
        fArchiveStorages = AArchive;
    }
    // The class's storage records stop naming it (the class is going).
    void ReleaseStorages();

    // ----- translations (Client.Localizations) -----
    // The localization of the object named by NAME, taken once the session has translations and
    // kept; none before.
    TObjectLocalization* Localization();
    // LABEL := its translation, without change events; nothing without a localization.
    void LocalizeLabel();

    // ----- class operations, dependencies and unloading (Client.DataClass.Operations.cpp,
    // Client.DataClass.Dependencies.cpp) -----
    QString GetBase() { return GetBaseClassName(); }
    void SetFlags(int32_t AValue);
    // A stored system class (by ID) keeps its name; the definition follows, and an empty JSNAME
    // becomes the name with a lower-case first letter.
    void SetName(const QString& AName);
    void SetJSName(const QString& AName);
    // Moves the class folder to the new label's folder (both resolved under the class root); a
    // change of letter case only renames, another label's existing folder is deleted first.
    void SetLabel(const QString& ALabel);
    void SetDescription(const QString& AText);
    void SetCategory(const QString& AText);
    void SetIconName(const QString& AName);
    void SetBase(const QString& AName);
    // BASE := the class's name, Null for none.
    void SetBaseClass(IDataClass* AClass);
    // Definition, metadata fields and one flag per FLAGS bit 9 to 22; valid unless bit 23.
    std::unique_ptr<TDataClassPersistence> ExportMetadata();
    void ImportMetadata(TDataClassPersistence* APersistence);
    // Sends the script with the save-script request; nothing for a new record.
    void SaveScript();
    // Opens the class's search through its script module: evaluates "_showSearchMask.js" and calls
    // the function it gives with the query; the success callback gets the record the search
    // resolves to. A JSNAME that is no script identifier raises EClientError.
    void ShowSearchMask(const TVariant& AQuery, std::function<void(TDataRecord*)> AOnSuccess,
                        TErrorCallback AOnError);
    // Unloads the class's module and, with dependants, the modules of every class its rows of
    // dependants have resolved (depth first, each once), last found first; never raises.
    void UnloadClass(bool AWithDependants);
    TDataClassDependencys* DependantsList();
    TDataClassDependencys* DependenciesList();
    // The OCR templates of this class, made and opened on first use, kept.
    TOCRTemplates* GetOCRTemplates();
    bool IsModified() override;
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    void ServerRecordAdd(IParameters* AAttributes, ILogAttributes* AChangeLog) override;
    void ServerRecordEdit(IParameters* AAttributes, bool AUnlockRecord, bool ACheckIn,
                          ILogAttributes* AChangeLog) override;
    void ServerRecordDelete(ILogAttributes* AChangeLog) override;
    void Assign(TRecord* ASource) override;
    void Copy(TRecord* ASource) override;

    // Positions of the well-known fields of this class's records; -1 where the class has none.
    int32_t fidx_Caption = -1, fidx_ID = -1, fidx_ClassName = -1, fidx_Flags = -1, fidx_Status = -1,
            fidx_CreatorID = -1, fidx_OwnerID = -1, fidx_ModifierID = -1, fidx_CreationDate = -1,
            fidx_ModificationDate = -1, fidx_Hash = -1, fidx_AccessStatus = -1, fidx_AccessDate = -1;
    int32_t fidx_VersionID = -1, fidx_VersionCreatorID = -1, fidx_VersionDate = -1, fidx_WorkingVersionID = -1,
            fidx_WorkingVersionCreatorID = -1, fidx_WorkingVersionDate = -1, fidx_VersionMajor = -1,
            fidx_VersionMinor = -1, fidx_Name = -1, fidx_JSName = -1, fidx_Base = -1, fidx_Label = -1,
            fidx_Description = -1, fidx_Category = -1, fidx_Icon = -1;

private:
    // The class of classes: SYS$CLASS, whose positions lay out this record's values.
    TDataClass* Meta() const { return fDataClass ? fDataClass : const_cast<TDataClass*>(this); }
    QString Text(int32_t TDataClass::* AIndex) const;
    bool Flag(int32_t ABit) { return (GetFlags() & ABit) != 0; }
    QString CacheFile(const char* AName);
    // The text of a cache file: decrypted when it begins with the marker, plain otherwise.
    QString ReadCacheFile(const QString& APath);
    // Raises "The layout of the class ... is too large" for a layout of more than SClassLayoutLimit
    // UTF-8 bytes, so that no oversized layout is held or compiled.
    void RefuseLargeLayout(int64_t ASize);
    void WriteCacheFile(const char* AName, const QString& AText);
    // Translates the labels of the fields (and static lookup items) with the localization when one
    // is given, links each lookup to its class and goes down the lookups' fields.
    void InitLookupClassAndLocalize(TClassFields* AFields, TObjectLocalization* ALocalization, int32_t ADepth);
    TDataClass(TSession* ASession, std::unique_ptr<TClassDefinition> ADefinition, const QString& AClassName,
               const QString& AName, const QString& ALabel, const QString& AID);

    std::unique_ptr<TClassDefinition> fDefinition;
    QString fAttributesLayoutCode;
    QString fScript;
    TClassFields* fNormalizedFields = nullptr;
    bool fChickenEggClass = false;
    TRef<IStorage> fPrimaryStorage;
    TRef<IStorages> fWorkingStorages;
    TRef<IStorages> fArchiveStorages;
    // ----- rights -----
    TRights HeldRights() override;
    IDataClass* RightsClass() override { return this; }
    QString RightsObjectID() override;
    TRef<TRightInfos> fRightInfos;

    // ----- class operations, dependencies and unloading -----
    // The ID is a system object's: the class is neither renamed nor deleted.
    bool HasSystemID();
    // Reads the definition, layout and script that are not in memory yet, keeping the texts that are.
    void LoadMetadataKeepingTexts();
    // The class's own request streams and its removal from the session's and the user's lists.
    void SendClass(bool AAdd, IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog);
    void ReopenIDependOnClasses();
    // TDataClassDependencys, held as their base.
    TRef<TRecords> fClassesDependOnMe;
    TRef<TRecords> fIDependOnClasses;
    TRef<TRecords> fOCRTemplates; // TOCRTemplates

    // The cached localization and its reference (the class unit sees it only declared).
    TObjectLocalization* fLocalization = nullptr;
    TRef<TInterfacedObject> fLocalizationRef;

public:
    // ----- the script description of the class (v8.wrappers.part1.DataClass) -----
    // The description a script made of the class itself (no parent); not counted: the description
    // clears it when it goes.
    Tv8Object* _js_class_instance = nullptr;

    // ----- the end of the class's script side (the session's context destruction) -----
    // When the class's script object exists: its "__localization" becomes an empty reference, and
    // so does its "__attributesLayout" when the class has layout code.
    void UninitClass() {
        if (!_js_class_instance) return;
        ScriptBinding()->Set(_js_class_instance, QStringLiteral("__localization"), TVariant());
        if (!fAttributesLayoutCode.isEmpty())
            ScriptBinding()->Set(_js_class_instance, QStringLiteral("__attributesLayout"), TVariant());
    }

    // ----- script values as data classes and class fields, the script layout (Client.ItemConversions.cpp) -----
    // A script value that holds a data class: the class record itself (by its interface or the
    // object behind the value) or a script description of a class.
    static bool IsDataClassObject(const TVariant& AValue, TRef<IDataClass>& AClass);
    static bool IsDataClassObject(const TVariant& AValue, TDataClass*& AClass);
    // A script value that holds the script object of a class field, with its definition.
    static bool IsDataClassFieldObject(const TVariant& AValue, TClassField*& AField);
    // The "attributesLayout" of the class's script description as UI attributes; none while the
    // class has no script description or the value is no attribute list.
    TRef<TUIAttributes> AttributesLayout();
};

class TDataClasses : public TDataRecords, public virtual IDataClasses {
    Q_GADGET
    QV_OBJECT(TDataClasses)
public:
    // Over the session's bootstrap SYS$CLASS object; AAllClasses switches security checks off.
    TDataClasses(TSession* ASession, bool AAllClasses, bool ATopologicalSort);
    ~TDataClasses() override;

    int32_t Count() override { return TRecords::Count(); }
    TRef<IDataClass> Get(int32_t AIndex) override { return TRef<IDataClass>(ClassAt(AIndex)); }
    TRef<IDataClass> GetByID(const QString& AID) override { return TRef<IDataClass>(ClassByID(AID)); }
    TRef<IDataClass> GetByName(const QString& AName) override { return TRef<IDataClass>(ClassByName(AName)); }
    TRef<IDataClass> GetByJSName(const QString& AJSName) override {
        return TRef<IDataClass>(ClassByJSName(AJSName));
    }
    TDataClass* ClassAt(int32_t AIndex) const { return TRecords::Get<TDataClass>(AIndex); }
    TDataClass* ClassByID(const QString& AID) const { return FindClass("ID", AID); }
    TDataClass* ClassByName(const QString& AName) const { return FindClass("NAME", AName); }
    TDataClass* ClassByJSName(const QString& AJSName) const { return FindClass("JSNAME", AJSName); }
    TObject* _obj() override { return this; }

    TRecord* Add() override;
    void AfterAdd(TRecord* ARecord) override;
    void Load(IData* AData) override;
    void Refresh(bool AClearCache) override;
    void Assign(TRecords* ASource) override;
    TRef<TRecord> CreateRecord() override;
    TRef<TRecords> CreateRecords() override;
    QString ObjectType() override { return QStringLiteral("CLASS"); }
    // The class cache root.
    QString CacheDir() override;
    // Fetches the metadata of every class changed since the last refresh and rewrites their caches.
    void RetrieveClassMetas();
    bool AllClasses() const { return fAllClasses; }

private:
    bool IsSessionList() const;
    TDataClass* FindClass(const char* AField, const QString& AValue) const {
        return Cast<TDataClass>(Find(QLatin1String(AField), AValue, false));
    }

    bool fAllClasses = false;
    bool fTopologicalSort = false;
};

TRef<TDataClass> CreateChickenEggDataClass(TSession* ASession);
TRef<TDataClass> CreateChickenEggGrantee(TSession* ASession);
TRef<TDataClass> CreateChickenEggLocalization(TSession* ASession);
