// The server's data classes.
#include "server/storage/Server.DataClass.h"

#include "Common/Common.ClassUtils.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.h"
#include "Common/Common.Security.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <algorithm>

namespace {

// AData must not be null here. Init and AddFromRows check their data or take it from a loop that
// has already done so.
QString Text(IData* AData, int32_t ARow, const QString& AColumn) {
    return V2Str(AData->GetValueByName(ARow, AColumn), QString());
}

// Marked noreturn so that functions with a return type can consist of this call alone, with no
// dummy return value after it.
[[noreturn]] void RaiseServerSide(const char* AMessage) {
    throw Exception(QLatin1String(AMessage));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dependency lists

TRef<IDataClass> TDataClassDependency::GetRefDataClassObject() {
    RaiseServerSide(
        "DataClassDependency.RefDataClass is available on the clinet side only.Self On the server "
        "side use RefDataClassName.");
}

// The list keeps the class's name, not the class itself; Add passes that name to each dependency
// it creates.
TDataClassDependencies::TDataClassDependencies(IDataClass* ADataClass)
    : fDataClassName(ADataClass->GetName()) {}

TRef<IDataClassDependency> TDataClassDependencies::Get(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= Count()) RaiseListIndexError();
    return TRef<IDataClassDependency>(fList[size_t(AIndex)].get());
}

// Returns the first match in list order, or null when no dependency has that name, whereas Get
// raises an error for an index outside 0 to Count() - 1.
TRef<IDataClassDependency> TDataClassDependencies::GetByName(const QString& AName) {
    for (const TRef<TDataClassDependency>& dependency : fList)
        if (SameTextAZ(dependency->GetName(), AName)) return TRef<IDataClassDependency>(dependency.get());
    return nullptr;
}

TRef<IDataClassDependency> TDataClassDependencies::Add(const QString& ARefClassName,
                                                       const QString& AFieldName,
                                                       const QString& ARefFieldName,
                                                       TDataClassTypes::DependencyType AType) {
    TRef<TDataClassDependency> dependency = MakeRef<TDataClassDependency>(fDataClassName);
    dependency->SetRefDataClass(ARefClassName);
    dependency->SetSrcField(AFieldName);
    dependency->SetRefField(ARefFieldName);
    dependency->SetType(AType);
    fList.push_back(dependency);
    return TRef<IDataClassDependency>(dependency.get());
}

// Walks from the last entry to the first, so an erase shifts only entries that were already
// tested. With A, B, B and a match on B, index 2 goes, then index 1, then A is tested at index 0
// and stays. The test i-- > 0 compares before it decrements, so an empty list ends the loop at
// once although size_t has no negative values.
void TDataClassDependencies::DeleteWhere(const std::function<bool(TDataClassDependency*)>& AMatch) {
    for (size_t i = fList.size(); i-- > 0;)
        if (AMatch(fList[i].get())) fList.erase(fList.begin() + qsizetype(i));
}

void TDataClassDependencies::DeleteByName(const QString& AName) {
    DeleteWhere([&](TDataClassDependency* d) { return SameTextAZ(d->GetName(), AName); });
}

void TDataClassDependencies::DeleteByClassName(const QString& AClassName) {
    DeleteWhere([&](TDataClassDependency* d) { return SameTextAZ(d->GetRefDataClass(), AClassName); });
}

// Replaces the whole content rather than adding to it. A null ds is accepted and leaves the list
// empty, which Dependencies relies on when it passes on the rows it read.
void TDataClassDependencies::Init(IData* ds) {
    fList.clear();
    for (int32_t row = 0; ds && row < ds->GetRecordsCount(); ++row)
        Add(Text(ds, row, QStringLiteral("REF_CLASS_NAME")), Text(ds, row, QStringLiteral("FIELD_NAME")),
            Text(ds, row, QStringLiteral("REF_FIELD_NAME")),
            TDataClassTypes::DependencyType(V2Int(ds->GetValueByName(row, QStringLiteral("REF_TYPE")))));
}

// ---------------------------------------------------------------------------------------------
// Storage lists

TRef<IStorage> TDataClassStorages::GetByID(const QString& AID) {
    return fList.Find([&](const TRef<IStorage>& s) { return s->GetID() == AID; });
}

TRef<IStorage> TDataClassStorages::GetByName(const QString& AName) {
    return fList.Find([&](const TRef<IStorage>& s) { return s->GetName() == AName; });
}

// Builds a separate list that refers to the same storage objects. Appending to or deleting from
// the result therefore leaves this list alone, while a change made to a storage is seen through
// both.
TRef<TDataClassStorages> TDataClassStorages::Subset(const IFuncIs<IStorage>& APredicate) {
    TRef<TDataClassStorages> list = MakeRef<TDataClassStorages>(fServer.get());
    for (const TRef<IStorage>& storage : fList.Filter(APredicate))
        list->Append(storage.get());
    return list;
}

TRef<IStorages> TDataClassStorages::GetByType(TStorageType AType) {
    return TRef<IStorages>(Subset([&](const TRef<IStorage>& s) { return s->GetType() == AType; }).get());
}

TRef<IStorages> TDataClassStorages::Filter(const IFuncIs<IStorage>& APredicate) {
    // GetByType passes its own lambda straight to Subset; here the predicate comes from the
    // caller, so an empty one is caught before it is called.
    Assert(bool(APredicate));
    return TRef<IStorages>(Subset(APredicate).get());
}

// Overrides the creating form of Add with an error, because this list refers to storages that
// exist elsewhere. Append is the way in.
TRef<IStorage> TDataClassStorages::Add() {
    RaiseServerSide(
        "To add a storage to Data Class Working Storages, use function Add(const AStorage: IStorage)");
}

TRef<IStorage> TDataClassStorages::Append(IStorage* AStorage) {
    // An empty entry would fail every reader of the list.
    return AStorage ? fList.AddSelf(TRef<IStorage>(AStorage)) : nullptr;
}

// Matches by object identity, not by ID or name, so the caller has to pass the same instance that
// was appended.
void TDataClassStorages::Delete(IStorage* AStorage) {
    fList.Delete([&](const TRef<IStorage>& s) { return s.get() == AStorage; });
}

// ---------------------------------------------------------------------------------------------
// Links

// Shared by a class and every link to it; the class clears it when it goes.
struct TDataClassLife {
    // Guards DataClass. It lives in the shared record and not in the class, so a link can still
    // lock it after the class has been freed.
    std::mutex Lock;
    TDataClass* DataClass = nullptr;
};

// A null pointer, or a data class that is not a TDataClass, leaves fLife empty, and Get then
// returns null. Add, Edit and LinkBaseClasses depend on this when the base class is not found.
TDataClassLink::TDataClassLink(IDataClass* ADataClass) {
    if (auto* target = dynamic_cast<TDataClass*>(ADataClass)) fLife = target->fLife;
}

// Holds the lock across TryReference. The destructor needs the same lock to clear the pointer, so
// the object cannot finish being destroyed while its count is examined here. The link itself holds
// no reference to the class.
TRef<IDataClass> TDataClassLink::Get() const {
    if (!fLife) return nullptr;
    std::lock_guard guard(fLife->Lock);
    return fLife->DataClass ? fLife->DataClass->TryReference() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The server's data class

TDataClass::TDataClass(IyrServer* AServer)
    : fServer(AServer), fValues(std::make_shared<const TValues>()),
      fWorkingStorages(MakeRef<TDataClassStorages>(AServer)),
      fArchiveStorages(MakeRef<TDataClassStorages>(AServer)), fLife(std::make_shared<TDataClassLife>()) {
    // Set in the body, once fLife exists; from here on a link made from this class can resolve to
    // it.
    fLife->DataClass = this;
}

TDataClass::~TDataClass() {
    {
        // Comes before the rest of the teardown: a link that asks later finds null, and one that
        // is already asking makes the destructor wait.
        std::lock_guard guard(fLife->Lock);
        fLife->DataClass = nullptr;
    }
    TClassFields::ReleaseAndNil(fNormalizedFields);
}

TRef<IDataClass> TDataClass::TryReference() {
    // Only while the count is above 0 and the destruction mark is not set: a link must never bring
    // a class back that its last holder is freeing.
    int32_t count = fRefCount.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the loop tests the fresh value and gives up as soon as
    // it is no longer above 0.
    while (count > 0)
        if (fRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
            // The exchange has already added one reference by hand and the TRef adds its own, so
            // the manual one is given back. Starting from a count of 1 it goes to 2, then 3, then
            // back to 2: the previous holder and the result.
            TRef<IDataClass> result(static_cast<IDataClass*>(this));
            _Release();
            return result;
        }
    return nullptr;
}

// Hands out an unchanging snapshot. A reader sees the record as it was before or after a change,
// not a mixture, and may keep it without the lock. Two calls can return different records, so
// values that must agree should be read from one snapshot.
std::shared_ptr<const TDataClass::TValues> TDataClass::Values() const {
    std::lock_guard guard(fValuesLock);
    return fValues;
}

// Copies the record, changes the copy and swaps it in, so snapshots already handed out stay as
// they were. The lock covers the copy as well, otherwise two simultaneous changes could lose one.
// AChange runs under fValuesLock: look other classes up before the call, as Edit does, since the
// lookups read Values() of the listed classes, this one included.
void TDataClass::ChangeValues(const std::function<void(TValues&)>& AChange) {
    std::shared_ptr<const TValues> old;
    std::lock_guard guard(fValuesLock);
    auto values = std::make_shared<TValues>(*fValues);
    AChange(*values);
    // The old record goes after the lock, with the last reader that holds it.
    old = std::exchange(fValues, std::move(values));
}

void TDataClass::SetName(const QString& Value) {
    ChangeValues([&](TValues& v) { v.Name = Value; });
}

// Returns null when there is no server or it has no class list yet. Callers have to check.
TRef<IDataClasses> TDataClass::Cache() const {
    return fServer ? fServer->GetDataClasses() : nullptr;
}

// Follows the base links upwards; a class without a base is its own root. With C based on B and B
// on A, C gives A. If A and B name each other, a call on A moves to B, finds A already seen and
// returns B.
TRef<IDataClass> TDataClass::GetRootClass() {
    // Base names come from stored rows: a chain that leads back into itself ends at the last class
    // before the repetition instead of running for ever.
    TRef<IDataClass> root(static_cast<IDataClass*>(this));
    std::vector<IDataClass*> seen{root.get()};
    while (TRef<IDataClass> base = root->GetBaseClass()) {
        if (std::find(seen.begin(), seen.end(), base.get()) != seen.end()) break;
        seen.push_back(base.get());
        root = base;
    }
    return root;
}

TRef<IDataClass> TDataClass::GetLogClass() {
    // Still held when GetDefinition locks fSync again, so this mutex has to allow the same thread
    // to lock it twice.
    std::lock_guard guard(fSync);
    if (fLogClassSet) return fLogClass.Get();
    TRef<IDataClasses> cache = Cache();
    TRef<IDataClass> log;
    const QString name = GetDefinition()->GetLogClass();
    if (cache && !name.isEmpty()) log = cache->GetByName(name);
    // Fallback both for a definition that names no log class and for one whose named class is not
    // in the cache.
    if (cache && !log) log = cache->GetByName(QStringLiteral("LOG$DEFAULT"));
    // Only a hit is remembered. When neither name is found the method returns null and the next
    // call searches again, which matters while classes are still being loaded. The link does not
    // keep the log class alive.
    if (log) {
        fLogClass = TDataClassLink(log.get());
        fLogClassSet = true;
    }
    return log;
}

QString TDataClass::GetCategory() {
    RaiseServerSide("DataClass.Category not implemented on the server side");
}
QString TDataClass::GetIconName() {
    RaiseServerSide("TDataClass.IconName cannot be used on the server side.");
}
TRef<IIcon> TDataClass::GetIcon() {
    RaiseServerSide("TDataClass.Icon cannot be used on the server side.");
}
QString TDataClass::GetAttributesLayoutCode() {
    RaiseServerSide("DataClass.AttributesLayoutCode not implemented on the server side");
}
QString TDataClass::GetScript() {
    RaiseServerSide("DataClass.Script not implemented on the server side");
}
bool TDataClass::CheckRightSilent(const QString&, bool) {
    RaiseServerSide("DataClass.CheckRight cannot be used on the server side");
}
bool TDataClass::CheckRight(const QString&, bool) {
    RaiseServerSide("DataClass.CheckRight cannot be used on the server side");
}
bool TDataClass::CheckAnyRight(const TStringDynArray&, bool) {
    RaiseServerSide("DataClass.CheckRight cannot be used on the server side");
}

// Goes by the name prefix alone and is case-sensitive: SYS$CLASS and LOG$DEFAULT count as system
// classes, sys$class does not.
bool TDataClass::IsSystemClass() {
    const QString name = GetName();
    return name.startsWith(QLatin1String("SYS$")) || name.startsWith(QLatin1String("LOG$"));
}

// Gives the built-in select for the two classes needed to read the class list. The left outer join
// keeps classes that have no SYS$ACL row; the inner join requires a SYS$DATA row with the same ID.
QString BootstrapSelect(const QString& AClassName) {
    if (AClassName == QStringView(SDataRootClassName))
        return QStringLiteral("select * from SYS$DATA");
    // The tables keep their own names: a read narrowed by a condition on "SYS$DATA.ID" or
    // "SYS$CLASS.NAME" (a record read back after a check-out, a class looked up by name) appends
    // it to this select as it stands.
    if (AClassName == QStringView(SClassListClassName))
        return QStringLiteral(
            "select * from SYS$DATA inner join SYS$CLASS on (SYS$CLASS.ID = SYS$DATA.ID) "
            "left outer join SYS$ACL on (SYS$ACL.ID = SYS$CLASS.ID)");
    // Other classes have no built-in select. GetDefinition may pass this empty result to
    // SetSelect, which leaves their select empty as it was.
    return {};
}

// Reads the definition on first use and keeps it. The class owns the returned object. The first
// call goes to the metadata service while holding fSync, so other threads that need this class's
// definition wait for that read.
TClassDefinition* TDataClass::GetDefinition() {
    std::lock_guard guard(fSync);
    if (fDefinition) return fDefinition.get();
    // Kept at once, so that a lookup made while it is read finds a definition; a read that fails
    // takes it away again, and the next call reads anew.
    fDefinition = std::make_unique<TClassDefinition>();
    TScopeGuard forget([&] { fDefinition.reset(); });
    {
        TRef<IServerSession> session = fServer->GetSession();
        if (!session) throw Exception(QStringLiteral("The server has no root session"));
        TRef<IDataClasses> cache = Cache();
        if (!cache) throw Exception(QStringLiteral("The server has no data classes"));
        TRef<IClassMetadatas> metadata = session->Service()->New()->DataClassService()->DataClassGetMetadata(
            session->AcquireTransaction().get(), static_cast<IDataClass*>(this), 0);
        // A class without metadata is not an error: it gets an empty definition, which is kept
        // like any other.
        if (metadata && metadata->Count() > 0) fDefinition->FromString(metadata->Get(0)->_definition);
        // The two classes the class list is read through are custom classes whose rows come from
        // their select statement; a stored definition without one (as earlier set-ups wrote them)
        // reads them as the bootstrap does.
        if (IsCustomClass() && fDefinition->GetSQL()->GetSelect().isEmpty())
            fDefinition->GetSQL()->SetSelect(BootstrapSelect(GetName()));
        InitLookupDataClasses(fDefinition->GetFields());
    }
    // Dismissed only after the lookups are linked, so an exception anywhere above, including in
    // the linking, leaves no half-filled definition behind.
    forget.Dismiss();
    return fDefinition.get();
}

bool TDataClass::DefinitionLoaded() {
    std::lock_guard guard(fSync);
    return bool(fDefinition);
}

// With AFirst false, a class whose definition has not been read yet is left alone, because
// GetDefinition will read it when it is needed. An existing definition is reloaded in place, so
// pointers obtained from GetDefinition still refer to the same object.
void TDataClass::LoadDefinition(TStream& AStream, bool AFirst) {
    std::lock_guard guard(fSync);
    if (!fDefinition && !AFirst) return;
    auto definition = fDefinition ? nullptr : std::make_unique<TClassDefinition>();
    // The caller may have written or read the stream before, so its position is not necessarily at
    // the start.
    AStream.SetPosition(0);
    (definition ? definition.get() : fDefinition.get())->LoadFromStream(AStream);
    // A first definition is installed only after it has loaded completely; if loading throws,
    // fDefinition stays empty.
    if (definition) fDefinition = std::move(definition);
    // The kept normalized fields were built before this load, so they are dropped and the next
    // GetNormalizedFields builds them again.
    ResetNormalizedFields();
    InitLookupDataClasses(fDefinition->GetFields());
}

// Resolves the class name in each lookup field to the cached class and descends into the lookup's
// own fields, which may contain further lookups. A name that is not found sets the object to null,
// and this is how links to a removed class are cleared. A null AFields ends the recursion.
void TDataClass::InitLookupDataClasses(TClassFields* AFields) {
    TRef<IDataClasses> cache = Cache();
    for (int32_t i = 0; AFields && i < AFields->Count(); ++i) {
        TClassField* field = AFields->Get(i);
        if (field->GetKind() != TDataClassField::LookUp) continue;
        TClassFieldLookupDefinition* lookup = field->GetLookUp();
        TRef<IDataClass> target = cache ? cache->GetByName(lookup->GetDataClass()) : nullptr;
        lookup->SetDataClassObject(target.get());
        InitLookupDataClasses(lookup->GetFields());
    }
}

// Works on what is already loaded and does not trigger a read. The definition and the normalized
// fields have separate locks, taken one after the other and not nested. fNormalizedFields may be
// null, which InitLookupDataClasses accepts.
void TDataClass::RelinkLookupDataClasses() {
    {
        std::lock_guard guard(fSync);
        if (fDefinition) InitLookupDataClasses(fDefinition->GetFields());
    }
    std::lock_guard guard(fKeptLock);
    InitLookupDataClasses(fNormalizedFields);
}

TClassFields* TDataClass::GetNormalizedFields() {
    {
        std::lock_guard guard(fKeptLock);
        if (fNormalizedFields) return fNormalizedFields;
    }
    // Built without holding fKeptLock, so two threads may both get here. The first to lock again
    // stores its list; the other releases its own and returns the stored one.
    TClassFields* built = CreateNormalizedFields(static_cast<IDataClass*>(this), true);
    // This is the class's own reference, given back by ReleaseAndNil in ResetNormalizedFields or
    // in the destructor.
    built->__AddRef();
    std::lock_guard guard(fKeptLock);
    if (fNormalizedFields) {
        TClassFields::ReleaseAndNil(built);
        return fNormalizedFields;
    }
    fNormalizedFields = built;
    return fNormalizedFields;
}

void TDataClass::ResetNormalizedFields() {
    TClassFields* old;
    {
        std::lock_guard guard(fKeptLock);
        // Only the pointer is swapped under the lock; the release, which may free a whole field
        // tree, happens after it.
        old = std::exchange(fNormalizedFields, nullptr);
    }
    TClassFields::ReleaseAndNil(old);
}

TRightInfos* TDataClass::AvailableRights() {
    TClassDefinition* definition = GetDefinition();
    // Rights listed in the definition take precedence and are returned directly. Otherwise a list
    // is built from the class and the definition's additional rights, then kept until
    // ResetAvailableRights.
    if (definition->Rights()->Count() > 0) return definition->Rights();
    {
        std::lock_guard guard(fKeptLock);
        if (fRightInfos) return fRightInfos.get();
    }
    TRef<TRightInfos> built = MakeRef<TRightInfos>();
    built->Init(static_cast<IDataClass*>(this), definition->RightsAdditional());
    std::lock_guard guard(fKeptLock);
    if (!fRightInfos) fRightInfos = built;
    return fRightInfos.get();
}

void TDataClass::ResetAvailableRights() {
    // Declared before the guard so that it is destroyed after it: the old list is released once
    // the lock is free.
    TRef<TRightInfos> old;
    std::lock_guard guard(fKeptLock);
    old = std::exchange(fRightInfos, nullptr);
}

// Common body of the two dependency getters. AList is the member that keeps the result and
// ARelation selects the direction to read. The rows are read once, and later calls return the same
// list.
TRef<IDataClassDependencies> TDataClass::Dependencies(TRef<TDataClassDependencies>& AList,
                                                      TDataClassTypes::DependencyRelation ARelation) {
    std::lock_guard guard(fSync);
    if (AList) return TRef<IDataClassDependencies>(AList.get());
    TRef<IServerSession> session = fServer->GetSession();
    TRef<IDataClasses> cache = Cache();
    if (!session || !cache) throw Exception(QStringLiteral("The server has no root session or data classes"));
    TRef<TDataClassDependencies> list = MakeRef<TDataClassDependencies>(static_cast<IDataClass*>(this));
    TRef<IData> rows = session->Service()->New()->DataClassService()->DataClassDependencysRead(
        session->AcquireTransaction().get(), static_cast<IDataClass*>(this), ARelation);
    list->Init(rows.get());
    // Assigned only after reading and filling succeeded, so a failed read leaves the member empty
    // and the next call tries again.
    AList = list;
    return TRef<IDataClassDependencies>(AList.get());
}

TRef<IDataClassDependencies> TDataClass::GetClassesDependOnMe() {
    return Dependencies(fClassesDependOnMe, TDataClassTypes::ClassesDependOnMe);
}

TRef<IDataClassDependencies> TDataClass::GetIDependOnClasses() {
    return Dependencies(fIDependOnClasses, TDataClassTypes::IDependOnClasses);
}

TRef<IStorage> TDataClass::GetPrimaryStorage() {
    {
        std::lock_guard guard(fKeptLock);
        if (fPrimaryStorage) return fPrimaryStorage;
    }
    // The primary storage is the first working storage, so the order of appending decides which
    // one it is. With no working storage the result is null and nothing is kept, so a later call
    // looks again.
    TRef<IStorage> first = fWorkingStorages->Count() > 0 ? fWorkingStorages->Get(0) : nullptr;
    std::lock_guard guard(fKeptLock);
    if (!fPrimaryStorage) fPrimaryStorage = first;
    return fPrimaryStorage;
}

// Working storages are searched first, so a working storage wins over an archive storage of the
// same name.
TRef<IStorage> TDataClass::GetStorageByName(const QString& AName) {
    if (TRef<IStorage> working = fWorkingStorages->GetByName(AName)) return working;
    return fArchiveStorages->GetByName(AName);
}

// The result follows the order of ANames. Names that match no storage are skipped without an
// error, so the list can be shorter than the array.
TRef<IStorages> TDataClass::GetStoragesByNames(const TStringDynArray& ANames) {
    TRef<TDataClassStorages> list = MakeRef<TDataClassStorages>(fServer.get());
    for (const QString& name : ANames)
        if (TRef<IStorage> storage = GetStorageByName(name)) list->Append(storage.get());
    return TRef<IStorages>(list.get());
}

// ---------------------------------------------------------------------------------------------
// The cache

TSmartPointer<TDataClass> TDataClasses::Find(const std::function<bool(TDataClass*)>& AMatch) const {
    return fList.Find(AMatch);
}

TRef<IDataClass> TDataClasses::GetByID(const QString& AID) {
    // The smart pointer returned by Find lives until the end of this statement, so the class is
    // still held while the returned reference is made. IDs are compared exactly, whereas both name
    // lookups go through SameTextAZ.
    return Find([&](TDataClass* c) { return c->Values()->ID == AID; }).get();
}

TRef<IDataClass> TDataClasses::GetByName(const QString& AName) {
    return Find([&](TDataClass* c) { return SameTextAZ(c->Values()->Name, AName); }).get();
}

TRef<IDataClass> TDataClasses::GetByJSName(const QString& AJSName) {
    return Find([&](TDataClass* c) { return SameTextAZ(c->Values()->JSName, AJSName); }).get();
}

TRef<IDataClass> TDataClasses::Add(const QString& ADataClassID, const QString& ABaseClassName,
                                   const QString& AClassName, const QString& AClassJSName,
                                   const QString& AClassLabel, const QString& AClassDescription,
                                   int32_t AClassFlags, TStream* AClassDefinition) {
    TRef<TDataClass> dataClass = MakeRef<TDataClass>(fServer.get());
    // The new class goes to the end, so its index equals the current count: with five classes
    // listed, it gets 5.
    dataClass->SetIndex(Count());
    // Null when the base class has not been added yet. The base name is stored anyway, so
    // LinkBaseClasses can resolve it later.
    TRef<IDataClass> base = GetByName(ABaseClassName);
    dataClass->ChangeValues([&](TDataClass::TValues& v) {
        v.BaseClassName = ABaseClassName;
        v.BaseClass = TDataClassLink(base.get());
        v.ID = ADataClassID;
        v.Name = AClassName;
        v.JSName = AClassJSName;
        v.DisplayLabel = AClassLabel;
        v.Description = AClassDescription;
        v.Flags = AClassFlags;
    });
    // Runs before the class enters the list, so an unreadable definition throws without leaving a
    // partly loaded class in the cache.
    if (AClassDefinition) dataClass->LoadDefinition(*AClassDefinition, true);
    fList.Add(dataClass.get());
    return TRef<IDataClass>(static_cast<IDataClass*>(dataClass.get()));
}

TRef<IDataClass> TDataClasses::Edit(const QString& ADataClassID, const QString& ABaseClassName,
                                    const QString& AClassName, const QString& AClassJSName,
                                    const QString& AClassLabel, const QString& AClassDescription,
                                    int32_t AClassFlags, TStream* AClassDefinition) {
    // The values are swapped whole, so the class changes without holding the list.
    TSmartPointer<TDataClass> dataClass =
        Find([&](TDataClass* c) { return c->Values()->ID == ADataClassID; });
    // An unknown ID changes nothing and returns null.
    if (!dataClass) return nullptr;
    TRef<IDataClass> base = GetByName(ABaseClassName);
    dataClass->ChangeValues([&](TDataClass::TValues& v) {
        v.Name = AClassName;
        v.JSName = AClassJSName;
        v.BaseClassName = ABaseClassName;
        v.BaseClass = TDataClassLink(base.get());
        v.DisplayLabel = AClassLabel;
        v.Description = AClassDescription;
        v.Flags = AClassFlags;
    });
    // Rights built from the previous state of the class are dropped; AvailableRights builds them
    // again on demand.
    dataClass->ResetAvailableRights();
    if (AClassDefinition) dataClass->LoadDefinition(*AClassDefinition, false);
    return TRef<IDataClass>(static_cast<IDataClass*>(dataClass.get()));
}

void TDataClasses::Delete(const QString& ADataClassID) {
    Remove(ADataClassID, true);
}

// Runs in three steps: take the class out, renumber the rest, then relink their lookups. ARelink
// is false during Init, where relinking is not needed and would reverse the lock order.
void TDataClasses::Remove(const QString& ADataClassID, bool ARelink) {
    // The removed classes stay alive here until no lookup of the others points at them any more.
    std::vector<TSmartPointer<TDataClass>> removed, kept;
    {
        std::lock_guard guard(fList);
        const auto match = [&](TDataClass* c) { return c->Values()->ID == ADataClassID; };
        // References are collected before the list drops its own, under the same lock, so the
        // classes outlive fList.Delete.
        for (TDataClass* dataClass : fList)
            if (match(dataClass)) removed.emplace_back(dataClass);
        fList.Delete(match);
    }
    {
        std::shared_lock guard(fList);
        int32_t index = 0;
        for (TDataClass* dataClass : fList) {
            // Closes the gap in the numbering: after index 1 of 0 to 3 is removed, the former 2
            // and 3 become 1 and 2. Add relies on this when it uses Count() as the next index.
            dataClass->SetIndex(index++);
            // These references keep the remaining classes alive after the lock is released, even
            // if another thread removes one of them before it is relinked.
            if (ARelink && !removed.empty()) kept.emplace_back(dataClass);
        }
    }
    // Outside the list's lock: a class takes its own lock before the list's.
    for (const TSmartPointer<TDataClass>& dataClass : kept)
        dataClass->RelinkLookupDataClasses();
}

// Rows can list a class before its base, in which case Add could not resolve the link. This pass
// runs when the classes are in the list and sets each link again from the stored base name.
void TDataClasses::LinkBaseClasses() {
    // Only Init calls it, holding the write side: the lookups inside pass.
    std::shared_lock guard(fList);
    for (TDataClass* dataClass : fList) {
        TRef<IDataClass> base = GetByName(dataClass->GetBaseClassName());
        dataClass->ChangeValues([&](TDataClass::TValues& v) { v.BaseClass = TDataClassLink(base.get()); });
    }
}

// Creates a class from a definition file in the application directory instead of from stored
// metadata. Because Add loads the stream at once, the GetDefinition call below returns that
// definition without asking the metadata service, which could not yet answer.
void TDataClasses::AddBootstrapClass(const QString& AFileName, const QString& AID,
                                     const QString& ABaseClassName, const QString& AName, int32_t AFlags,
                                     const QString& ASelect) {
    TBufferedFileStream stream(Environment().fAppDir + AFileName, fmOpenRead | fmShareDenyWrite, 32768);
    TRef<IDataClass> dataClass =
        Add(AID, ABaseClassName, AName, QString(), QString(), QString(), AFlags, &stream);
    dataClass->GetDefinition()->GetSQL()->SetSelect(ASelect);
    if (TRef<IStorage> system = fServer->GetSystemStorage())
        dataClass->GetWorkingStorages()->Append(system.get());
}

// Adds one class from its row and attaches its storages from the shared attachment rows. No
// definition is passed, so GetDefinition reads it on first use.
void TDataClasses::AddFromRows(IData* AClasses, int32_t ARow, IData* AStorages) {
    auto column = [&](const char* AName) { return Text(AClasses, ARow, QLatin1String(AName)); };
    TRef<IDataClass> added =
        Add(column("ID"), column("BASE"), column("NAME"), column("JSNAME"), column("LABEL"),
            column("DESCRIPTION"), V2Int(AClasses->GetValueByName(ARow, QStringLiteral("FLAGS"))), nullptr);
    auto* dataClass = static_cast<TDataClass*>(added->_obj());
    const QString id = dataClass->GetID();
    TRef<IServerStorages> storages = fServer->GetStorages();
    for (int32_t row = 0; AStorages && row < AStorages->GetRecordsCount(); ++row) {
        // AStorages holds the attachments of the various classes, so each call scans it and picks
        // its own rows. TYP W goes to the working storages and A to the archive storages; other
        // types are ignored.
        if (Text(AStorages, row, QStringLiteral("CLS")) != id) continue;
        const QString type = Text(AStorages, row, QStringLiteral("TYP"));
        if (type != u"W" && type != u"A") continue;
        // A switched-off attachment serves no records.
        if (Text(AStorages, row, QStringLiteral("ACTV")) == u"F") continue;
        const QString storageID = Text(AStorages, row, QStringLiteral("ID"));
        TRef<IStorage> storage = storages ? storages->GetByID(storageID) : nullptr;
        if (!storage) {
            // A storage that failed to load at start: the class goes on without it.
            Log()->LogError(Format("Data class %s: storage %s is not loaded and is skipped",
                                   dataClass->GetName(), storageID));
            continue;
        }
        (type == u"W" ? dataClass->WorkingStorages() : dataClass->ArchiveStorages()).Append(storage.get());
    }
    // Puts the archive with the latest period start first: one starting in 2021 comes before one
    // starting in 2020. Equal starts compare as 0.
    dataClass->ArchiveStorages().Sort([](const TRef<IStorage>& a, const TRef<IStorage>& b) {
        const TDateTime x = a->GetArchivalPeriodStart(), y = b->GetArchivalPeriodStart();
        return x > y ? -1 : (x < y ? 1 : 0);
    });
    // The class list needs the system storage even when no attachment row names it. The name check
    // avoids attaching it twice.
    if (dataClass->GetName() == QStringView(SClassListClassName)) {
        TRef<IStorage> system = fServer->GetSystemStorage();
        if (system && !dataClass->WorkingStorages().GetByName(system->GetName()))
            dataClass->WorkingStorages().Append(system.get());
    }
}

void TDataClasses::Init() {
    // Held for the whole load, so other threads that take the list's lock wait until it is
    // finished. The calls below lock the list again on this thread, which the lock has to allow.
    std::lock_guard guard(fList);
    Log()->LogOperation(QStringLiteral("Loading data classes..."));
    // The class list is itself read through data classes, so these two must exist, be linked and
    // have a storage before DataClassesRead is called.
    AddBootstrapClass(QStringLiteral("$data.def"), QString::fromUtf16(SDataRootClassID), QString(),
                      QString::fromUtf16(SDataRootClassName), 8192,
                      BootstrapSelect(QString::fromUtf16(SDataRootClassName)));
    AddBootstrapClass(QStringLiteral("$class.def"), QString::fromUtf16(SClassListClassID),
                      QString::fromUtf16(SDataRootClassName), QString::fromUtf16(SClassListClassName), 534528,
                      BootstrapSelect(QString::fromUtf16(SClassListClassName)));
    LinkBaseClasses();
    TRef<IServerSession> session = fServer->GetSession();
    if (!session) throw Exception(QStringLiteral("The server has no root session"));
    // Classes and attachments are both read before the bootstrap classes are removed, since the
    // reading depends on them.
    const TRef<IData> classes = session->Service()->New()->DataClassService()->DataClassesRead(
        session->AcquireTransaction().get(), true);
    const TRef<IData> storages = session->Service()->New()->StorageService()->DataClassStoragesRead();
    // Nothing but these two is loaded, so no lookup needs linking again (which would take class
    // locks under the list's write lock).
    Remove(QString::fromUtf16(SDataRootClassID), false);
    // The bootstrap pair makes way for the stored rows, which would otherwise be added beside
    // classes with the same IDs.
    Remove(QString::fromUtf16(SClassListClassID), false);
    for (int32_t row = 0; classes && row < classes->GetRecordsCount(); ++row)
        AddFromRows(classes.get(), row, storages.get());
    // Second pass, now over the classes from the rows: links set by the first pass belonged to the
    // bootstrap pair, which has been removed.
    LinkBaseClasses();
}
