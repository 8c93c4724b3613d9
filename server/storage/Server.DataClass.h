// The server's data classes: one object per class with its identity, options, base class and
// storages, reading its definition and dependency lists from the system database on first use; the
// cache that holds them all, loaded at start with two queries; the dependency and storage lists of
// a class; and the reads of the system tables that the loading needs.
#pragma once

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Containers.h"
#include "Common/Common.Interfaces.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Storage.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class IData;
class TDataClass;
class TDataClasses;

// Identifiers and names of the two classes that let the cache read the class list before any class
// is known.
inline constexpr char16_t SDataRootClassID[] = u"00000000000000000000000000000002";
inline constexpr char16_t SDataRootClassName[] = u"SYS$DATA";
inline constexpr char16_t SClassListClassID[] = u"00000000000000000000000000000000";
inline constexpr char16_t SClassListClassName[] = u"SYS$CLASS";
// The select statement of the bootstrap class of that name (SYS$DATA or SYS$CLASS); empty for any
// other name.
QString BootstrapSelect(const QString& AClassName);

// ---------------------------------------------------------------------------------------------
// Dependency lists

class TDataClassDependencies;

class TDataClassDependency : public TInterfacedObject, public virtual IDataClassDependency {
    Q_GADGET
    QV_OBJECT(TDataClassDependency)
public:
    // The source class's name is kept in the dependency: it outlives its list.
    explicit TDataClassDependency(const QString& ADataClassName) : fDataClassName(ADataClassName) {}

    QString GetJSName() override { return fJSName; }
    void SetJSName(const QString& Value) override { fJSName = Value; }
    // The other class's name, "-" and the other class's field.
    QString GetName() override { return fRefDataClassName + u'-' + fRefFieldName; }
    QString GetLabel() override { return fLabel; }
    void SetLabel(const QString& Value) override { fLabel = Value; }
    void SetPosition(int32_t Value) override { fPosition = Value; }
    int32_t GetPosition() override { return fPosition; }
    QString GetSrcDataClass() override { return fDataClassName; }
    QString GetSrcField() override { return fFieldName; }
    void SetSrcField(const QString& Value) override { fFieldName = Value; }
    TRef<IDataClass> GetRefDataClassObject() override;
    QString GetRefDataClass() override { return fRefDataClassName; }
    void SetRefDataClass(const QString& Value) override { fRefDataClassName = Value; }
    QString GetRefField() override { return fRefFieldName; }
    void SetRefField(const QString& Value) override { fRefFieldName = Value; }
    TDataClassTypes::DependencyType GetType() override { return fType; }
    void SetType(TDataClassTypes::DependencyType Value) override { fType = Value; }
    void Save() override {}

private:
    QString fLabel;
    QString fJSName;
    QString fDataClassName;
    QString fFieldName;
    QString fRefDataClassName;
    QString fRefFieldName;
    TDataClassTypes::DependencyType fType = TDataClassTypes::LookupDependency;
    int32_t fPosition = 0;
};

// Filled once while the owning class holds its lock and only read afterwards, so it has no lock.
class TDataClassDependencies : public TInterfacedObject, public virtual IDataClassDependencies {
    Q_GADGET
    QV_OBJECT(TDataClassDependencies)
public:
    explicit TDataClassDependencies(IDataClass* ADataClass);

    int32_t Count() override { return int32_t(fList.size()); }
    TRef<IDataClassDependency> Get(int32_t AIndex) override;
    // Letters A to Z folded.
    TRef<IDataClassDependency> GetByName(const QString& AName) override;

    TRef<IDataClassDependency> Add(const QString& ARefClassName, const QString& AFieldName,
                                   const QString& ARefFieldName, TDataClassTypes::DependencyType AType);
    // Every match, letters A to Z folded.
    void DeleteByName(const QString& AName);
    // Every dependency on that other class, letters A to Z folded.
    void DeleteByClassName(const QString& AClassName);
    // Replaces the entries by the rows (REF_CLASS_NAME, FIELD_NAME, REF_FIELD_NAME, REF_TYPE).
    void Init(IData* ds);

private:
    QString fDataClassName;
    std::vector<TRef<TDataClassDependency>> fList;

    void DeleteWhere(const std::function<bool(TDataClassDependency*)>& AMatch);
};

// ---------------------------------------------------------------------------------------------
// Storage lists: the working or the archive storages of a class, shared with the server's list.

class TDataClassStorages : public TInterfacedObject, public virtual IStorages {
    Q_GADGET
    QV_OBJECT(TDataClassStorages)
public:
    explicit TDataClassStorages(IyrServer* AServer) : fServer(AServer) {}

    int32_t Count() override { return fList.Count(); }
    TRef<IStorage> Get(int32_t AIndex) override { return fList.Get(AIndex); }
    // Exact comparisons.
    TRef<IStorage> GetByID(const QString& AID) override;
    TRef<IStorage> GetByName(const QString& AName) override;
    // A new list over the same server; empty, never none.
    TRef<IStorages> GetByType(TStorageType AType) override;
    // Refused: storages are appended.
    TRef<IStorage> Add() override;
    // No check for duplicates.
    TRef<IStorage> Append(IStorage* AStorage) override;
    // The first entry that is the same object.
    void Delete(IStorage* AStorage) override;
    TStorageArray ToArray() override { return fList.ToArray(); }
    TRef<IStorages> Filter(const IFuncIs<IStorage>& APredicate) override;

    // Quick sort with the middle entry as pivot, under the write lock; equal entries end in no
    // defined order.
    void Sort(const TComparison<TRef<IStorage>>& ACompare) { fList.Sort(ACompare); }

private:
    TThreadInterfaceList<IStorage> fList;
    TRef<IyrServer> fServer;

    TRef<TDataClassStorages> Subset(const IFuncIs<IStorage>& APredicate);
};

// ---------------------------------------------------------------------------------------------
// A link to a class that does not keep it alive: once the class is being destroyed the link reads
// as none.

struct TDataClassLife;

class TDataClassLink {
public:
    TDataClassLink() = default;
    // A class of another kind than the server's gives no link.
    explicit TDataClassLink(IDataClass* ADataClass);
    TRef<IDataClass> Get() const;
    explicit operator bool() const { return bool(Get()); }

private:
    std::shared_ptr<TDataClassLife> fLife;
};

// ---------------------------------------------------------------------------------------------
// The server's data class

class TDataClass : public TInterfacedObject, public virtual IDataClass {
    Q_GADGET
    QV_OBJECT(TDataClass)
public:
    // The descriptive values as one whole: an edit swaps the record, so readers see the old or the
    // new values, never a mix.
    struct TValues {
        QString BaseClassName;
        QString ID;
        QString Name;
        QString JSName;
        QString DisplayLabel;
        QString Description;
        int32_t Flags = 0;
        TDataClassLink BaseClass;
    };

    explicit TDataClass(IyrServer* AServer);
    ~TDataClass() override;

    int32_t GetIndex() override { return fIndex.load(std::memory_order_relaxed); }
    QString GetBaseClassName() override { return Values()->BaseClassName; }
    TRef<IDataClass> GetBaseClass() override { return Values()->BaseClass.Get(); }
    TRef<IDataClass> GetRootClass() override;
    TRef<IDataClass> GetLogClass() override;
    QString GetID() override { return Values()->ID; }
    QString GetName() override { return Values()->Name; }
    QString GetJSName() override { return Values()->JSName; }
    QString GetLabel() override { return Values()->DisplayLabel; }
    QString GetDescription() override { return Values()->Description; }
    int32_t GetFlags() override { return Values()->Flags; }
    QString GetCategory() override;
    QString GetIconName() override;
    TRef<IIcon> GetIcon() override;
    TClassDefinition* GetDefinition() override;
    QString GetAttributesLayoutCode() override;
    QString GetScript() override;
    TClassFields* GetFields() override { return GetDefinition()->GetFields(); }
    TClassFields* GetNormalizedFields() override;
    TRef<IDataClassDependencies> GetClassesDependOnMe() override;
    TRef<IDataClassDependencies> GetIDependOnClasses() override;
    TRef<IStorage> GetPrimaryStorage() override;
    TRef<IStorages> GetWorkingStorages() override { return TRef<IStorages>(fWorkingStorages.get()); }
    TRef<IStorages> GetArchiveStorages() override { return TRef<IStorages>(fArchiveStorages.get()); }
    TRef<IStorages> GetStoragesByNames(const TStringDynArray& ANames) override;
    TRef<IStorage> GetStorageByName(const QString& AName) override;
    bool HasFiles() override { return Flag(512); }
    bool IsDocumentClass() override { return Flag(512); }
    bool HasSecurity() override { return Flag(1024); }
    bool HasRecordIntegrity() override { return Flag(2048); }
    bool HasFileIntegrity() override { return Flag(262144); }
    bool IsMemoryClass() override { return Flag(16384); }
    bool IsCustomClass() override { return Flag(8192); }
    bool IsLoggingChanges() override { return Flag(524288); }
    bool IsMonitoredUserAccess() override { return Flag(4096); }
    bool DontCheckSQL() override { return Flag(2097152); }
    bool HasDetails() override { return Flag(32768); }
    bool IsFilesCompressed() override { return Flag(65536); }
    bool IsFilesEncrypted() override { return Flag(131072); }
    // The name begins with "SYS$" or "LOG$", letter case counting.
    bool IsSystemClass() override;
    void Save() override {}
    bool CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights) override;
    bool CheckRight(const QString& ARight, bool AIgnoreUnknownRights) override;
    bool CheckAnyRight(const TStringDynArray& ARights, bool AIgnoreUnknownRights) override;
    TRightInfos* AvailableRights() override;
    QString EditorApp() override { return {}; }
    QString EffectiveEditorApp() override { return {}; }
    QString SearchApp() override { return {}; }
    QString EffectiveSearchApp() override { return {}; }

    // What the cache sets.
    void SetIndex(int32_t Value) { fIndex.store(Value, std::memory_order_relaxed); }
    void SetName(const QString& Value);
    // The values changed as a whole: a changed copy replaces the record.
    void ChangeValues(const std::function<void(TValues&)>& AChange);
    std::shared_ptr<const TValues> Values() const;
    TDataClassStorages& WorkingStorages() const { return *fWorkingStorages; }
    TDataClassStorages& ArchiveStorages() const { return *fArchiveStorages; }
    void ResetAvailableRights();
    void ResetNormalizedFields();
    // Links each lookup field, nested lookups included, to the cache's class of its name.
    void InitLookupDataClasses(TClassFields* AFields);
    // The same for the loaded definition and the kept normalized fields, after classes left the
    // cache: no lookup keeps pointing at a class that may be gone.
    void RelinkLookupDataClasses();
    // Loads a definition text from the stream (read from its start): the first time as the class's
    // definition, later into the loaded one; a class whose definition was never loaded keeps it
    // unloaded unless AFirst. The normalized fields are dropped and the lookups linked again.
    void LoadDefinition(TStream& AStream, bool AFirst);
    bool DefinitionLoaded();

    // A counted reference, or none once the class is being destroyed.
    TRef<IDataClass> TryReference();

private:
    TRef<IyrServer> fServer;
    std::atomic<int32_t> fIndex{-1};
    // Taken only to copy or swap the record pointer.
    mutable std::mutex fValuesLock;
    std::shared_ptr<const TValues> fValues;
    std::unique_ptr<TClassDefinition> fDefinition;
    TRef<TDataClassDependencies> fIDependOnClasses;
    TRef<TDataClassDependencies> fClassesDependOnMe;
    TDataClassLink fLogClass;
    bool fLogClassSet = false;
    TRef<TDataClassStorages> fWorkingStorages;
    TRef<TDataClassStorages> fArchiveStorages;
    // Built without the class lock and kept by the first thread that finishes; the small lock only
    // guards the keeping.
    std::mutex fKeptLock;
    TRef<IStorage> fPrimaryStorage;
    TRef<TRightInfos> fRightInfos;
    TClassFields* fNormalizedFields = nullptr;
    std::recursive_mutex fSync;
    std::shared_ptr<TDataClassLife> fLife;

    friend class TDataClassLink;

    bool Flag(int32_t ABit) { return (GetFlags() & ABit) != 0; }
    TRef<IDataClasses> Cache() const;
    // The list loaded once under the class lock; a failed read leaves no list behind.
    TRef<IDataClassDependencies> Dependencies(TRef<TDataClassDependencies>& AList,
                                              TDataClassTypes::DependencyRelation ARelation);
};

// ---------------------------------------------------------------------------------------------
// The cache

class TDataClasses : public TInterfacedObject, public virtual IServerDataClasses {
    Q_GADGET
    QV_OBJECT(TDataClasses)
public:
    explicit TDataClasses(IyrServer* AServer) : fServer(AServer) {}
    ~TDataClasses() override = default;

    int32_t Count() override { return fList.Count(); }
    TRef<IDataClass> Get(int32_t AIndex) override { return fList.Get(AIndex).get(); }
    // Exact comparison.
    TRef<IDataClass> GetByID(const QString& AID) override;
    // Letters A to Z folded.
    TRef<IDataClass> GetByName(const QString& AName) override;
    TRef<IDataClass> GetByJSName(const QString& AJSName) override;

    TRef<IDataClass> Add(const QString& ADataClassID, const QString& ABaseClassName,
                         const QString& AClassName, const QString& AClassJSName, const QString& AClassLabel,
                         const QString& AClassDescription, int32_t AClassFlags,
                         TStream* AClassDefinition) override;
    TRef<IDataClass> Edit(const QString& ADataClassID, const QString& ABaseClassName,
                          const QString& AClassName, const QString& AClassJSName, const QString& AClassLabel,
                          const QString& AClassDescription, int32_t AClassFlags,
                          TStream* AClassDefinition) override;
    void Delete(const QString& ADataClassID) override;
    void Init() override;

private:
    TThreadInterfacedObjectList<TDataClass> fList;
    TRef<IyrServer> fServer;

    TSmartPointer<TDataClass> Find(const std::function<bool(TDataClass*)>& AMatch) const;
    // Delete, with the lookups of the remaining classes linked again when asked.
    void Remove(const QString& ADataClassID, bool ARelink);
    // The base-class link of every class, from its base class name.
    void LinkBaseClasses();
    // A bootstrap class read from its file in the program folder, working in the system storage.
    void AddBootstrapClass(const QString& AFileName, const QString& AID, const QString& ABaseClassName,
                           const QString& AName, int32_t AFlags, const QString& ASelect);
    // The class of one class-list row with its storages from the class-storage rows.
    void AddFromRows(IData* AClasses, int32_t ARow, IData* AStorages);
};
