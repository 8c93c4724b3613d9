// Storages on the client: every storage of the system as a record of SYS$STORAGE, and the
// attachment of a storage to a data class (class storages).
#include "Client/model/Client.Storages.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"

#include <memory>

namespace {

const QString SStoragesFile = QStringLiteral("storages.fields");
const QString SStorageTable = QStringLiteral("SYS$STORAGE");
const QString SManageStorages = QString::fromLatin1(RightManageStorages);

QString FlagText(bool AValue) {
    return AValue ? QStringLiteral("T") : QStringLiteral("F");
}

// A field list of SYS$STORAGE read from the program folder; counted, so the last list or record
// that holds it frees it.
TClassFields* LoadStorageFields() {
    auto fields = std::make_unique<TClassFields>(SStorageTable, true);
    fields->LoadFromFile(Environment().fAppDir + SStoragesFile);
    return fields.release();
}

// The storage fields with the attachment's own appended: made with the first storage list of the
// process and kept until the program ends.
TClassFields* ClassStorageFields() {
    static TClassFields* shared = nullptr;
    if (shared) return shared;
    TClassFields* fields = LoadStorageFields();
    fields->__AddRef();
    const TDataClassField::Visibility attributes(TDataClassField::VisibilityBit::inAttribute);
    fields->Add(QStringLiteral("CLS"), QString(), QString(), TDataClassField::Data, dtFixString, TVariant(),
                32, 0, true, false);
    TClassField* state = fields->Add(QStringLiteral("STATE"), QString(), QStringLiteral("Status"),
                                     TDataClassField::StaticLookUp, dtFixString,
                                     TVariant(QStringLiteral("-")), 1, 0, true, false, -1, attributes);
    const std::pair<const char*, const char*> states[] = {{"-", "Structure is unverified"},
                                                          {"V", "Structure is valid"},
                                                          {"O", "Structure is mismatched, but operational"},
                                                          {"I", "Structure is invalid"}};
    for (const auto& [value, label] : states) {
        TClassFieldStaticLookupItem* item = state->GetStaticLookUp()->GetValues()->Add();
        item->SetValue(TVariant(QString::fromLatin1(value)));
        item->SetLabel(QString::fromLatin1(label));
    }
    fields->Add(QStringLiteral("VERIFY"), QString(), QStringLiteral("Verify"), TDataClassField::Data,
                dtFixString, TVariant(), 512, 0, false, false, -1, attributes);
    fields->Add(QStringLiteral("ACTV"), QString(), QString(), TDataClassField::Data, dtFixString,
                TVariant(QStringLiteral("T")), 1, 0, true, false);
    shared = fields;
    return shared;
}

TClassFields* StorageListFields(bool AIsClassStorages) {
    TClassFields* shared = ClassStorageFields();
    return AIsClassStorages ? shared : LoadStorageFields();
}

TDataClassStorage* StorageRecord(IStorage* AStorage) {
    return AStorage ? dynamic_cast<TDataClassStorage*>(AStorage->_obj()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The right "s"

namespace ClientStorages {

bool HoldsStorageRight(TSession* ASession) {
    IGrantee* user = ASession ? ASession->GetLoggedUser() : nullptr;
    if (!user) return false;
    if (user->IsAdministrator()) return true;
    TUser* record = ASession->LoggedUser();
    return record && record->CheckRightSilent(SManageStorages, false);
}

void RequireStorageRight(TSession* ASession) {
    if (HoldsStorageRight(ASession)) return;
    // The user record's check words the refusal; without one a grantee of the bootstrap grantee
    // class, which holds no right, stands in for it.
    if (TUser* record = ASession ? ASession->LoggedUser() : nullptr)
        record->CheckRight(SManageStorages, false);
    const TRef<TGrantee> nobody(new TGrantee(ASession));
    nobody->CheckRight(SManageStorages, false);
    throw EAccessDenied(QStringLiteral("You do not have '%1' right granted").arg(SManageStorages));
}

} // namespace ClientStorages

using ClientStorages::RequireStorageRight;

// ---------------------------------------------------------------------------------------------
// TDataClassStorage

TDataClassStorage::TDataClassStorage(TSession* ASession, TClassFields* AFields, TDataClassStorages* ARecords,
                                     TDataClass* ADataClass)
    : TRecord(ASession, AFields, ARecords), fDataClass(ADataClass),
      fIsClassStorage(ARecords && ARecords->IsClassStorages()) {}

TDataClassStorage::~TDataClassStorage() = default;

void TDataClassStorage::InitDefaultValues() {
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TVariant value = fFields->Get(i)->GetDefaultValue();
        if (!VarIsNullOrEmptyOrClear(value)) InternalSetValueByIndex(i, value, false);
    }
}

TSession* TDataClassStorage::ClientSession() const {
    return static_cast<TSession*>(fSession);
}

TRef<TRecord> TDataClassStorage::CreateRecord() {
    return TRef<TRecord>(new TDataClassStorage(ClientSession(), fFields,
                                               dynamic_cast<TDataClassStorages*>(fRecords), fDataClass));
}

QString TDataClassStorage::Text(const char* AName) const {
    const int32_t at = IndexOfField(QLatin1String(AName));
    return at < 0 ? QString() : V2Str(Value(at));
}

void TDataClassStorage::SetText(const char* AName, const QString& AValue) {
    SetValueByName(QLatin1String(AName), TVariant(AValue));
}

bool TDataClassStorage::Flag(const char* AName) const {
    const int32_t at = IndexOfField(QLatin1String(AName));
    return at >= 0 && V2Bool(Value(at), false);
}

void TDataClassStorage::SetFlag(const char* AName, bool AValue) {
    SetText(AName, FlagText(AValue));
}

QString TDataClassStorage::GetID() {
    return V2Guid(GetValueByName(QStringLiteral("ID")));
}
QString TDataClassStorage::GetName() {
    return Text("NAME");
}
void TDataClassStorage::SetName(const QString& Value) {
    SetText("NAME", Value);
}
QString TDataClassStorage::GetLabel() {
    return Text("LABEL");
}
void TDataClassStorage::SetLabel(const QString& Value) {
    SetText("LABEL", Value);
}
QString TDataClassStorage::GetDescripiton() {
    return fIsClassStorage ? QString() : Text("DESCRIPTION");
}
void TDataClassStorage::SetDescripiton(const QString& Value) {
    SetText("DESCRIPTION", Value);
}

TStorageType TDataClassStorage::GetType() {
    return TStorageType(Text("TYP"));
}

void TDataClassStorage::SetType(TStorageType Value) {
    if (!IsNew()) throw Exception(QStringLiteral("It is not allowed to change existing Storage's type!"));
    SetText("TYP", Value.ToString());
}

QString TDataClassStorage::GetOptions() {
    const QString options = Text("OPT");
    return options.isEmpty() || options.endsWith(u',') ? options : options + u',';
}
void TDataClassStorage::SetOptions(const QString& Value) {
    SetText("OPT", Value);
}

TDateTime TDataClassStorage::GetArchivalPeriodStart() {
    return V2DateTime(GetValueByName(QStringLiteral("APS")));
}
TDateTime TDataClassStorage::GetArchivalPeriodEnd() {
    return V2DateTime(GetValueByName(QStringLiteral("APE")));
}

namespace {
void CheckArchive(TDataClassStorage* AStorage) {
    if (AStorage->GetType() != TStorageType(u'A'))
        throw Exception(QStringLiteral("Archive Period is valid only for 'Archive' storage type!"));
}
} // namespace

void TDataClassStorage::SetArchivalPeriodStart(TDateTime Value) {
    CheckArchive(this);
    SetValueByName(QStringLiteral("APS"), TVariant::FromDate(Value));
}
void TDataClassStorage::SetArchivalPeriodEnd(TDateTime Value) {
    CheckArchive(this);
    SetValueByName(QStringLiteral("APE"), TVariant::FromDate(Value));
}

bool TDataClassStorage::GetActive() {
    return !fIsClassStorage || Flag("ACTV");
}
void TDataClassStorage::SetActive(bool Value) {
    if (fIsClassStorage) SetFlag("ACTV", Value);
}

bool TDataClassStorage::GetIsValid() {
    return Text("STATE") == QLatin1String("V");
}
bool TDataClassStorage::GetIsOperational() {
    const QString state = Text("STATE");
    return state == QLatin1String("V") || state == QLatin1String("O");
}

TRef<IDataStorage> TDataClassStorage::GetDataStorage() {
    if (!fDataStorage) fDataStorage = TRef<IDataStorage>(new TDataStorage(this));
    return fDataStorage;
}
TRef<IFileStorage> TDataClassStorage::GetFileStorage() {
    if (!fFileStorage) fFileStorage = TRef<IFileStorage>(new TFileStorage(this));
    return fFileStorage;
}

bool TDataClassStorage::GetReplicateGrantees() {
    if (GetReadonly()) return false;
    return GetIsSystem() || Flag("REPLG");
}

void TDataClassStorage::SetReplicateGrantees(bool Value) {
    if (!Value && GetIsSystem())
        throw Exception(QStringLiteral("It is not allowed to disable grantees replication (record's security "
                                       "support) on the system storage!"));
    if (Value && GetReadonly())
        throw Exception(QStringLiteral("We cannot replicate grantees on a read-only storage!"));
    SetFlag("REPLG", Value);
}

bool TDataClassStorage::GetReadonly() {
    return !GetIsSystem() && Flag("READONLY");
}

void TDataClassStorage::SetReadonly(bool Value) {
    if (Value && GetIsSystem()) throw Exception(QStringLiteral("System storage cannot be read-only!"));
    SetFlag("READONLY", Value);
    if (Value) SetFlag("REPLG", false);
}

bool TDataClassStorage::GetIsSystem() {
    return GetID() == QLatin1String(ClientStorages::SystemStorageID);
}

QString TDataClassStorage::GetDataClassID() {
    return fIsClassStorage ? V2Guid(GetValueByName(QStringLiteral("CLS")))
                           : QString::fromLatin1(ClientStorages::SystemStorageID);
}
QString TDataClassStorage::GetStructureVerifyState() {
    return fIsClassStorage ? Text("STATE") : QString();
}
QString TDataClassStorage::GetStructureVerifyDescription() {
    return fIsClassStorage ? Text("VERIFY") : QString();
}

// ----- structure operations -----

TDataClass* TDataClassStorage::StructureClass(const char* AOperation) const {
    if (!fDataClass)
        throw EAssertionFailed(
            QString::fromLatin1(AOperation) +
            QStringLiteral(" is available only via DataClass.WorkingStorages/ArchiveStorages!"));
    return fDataClass;
}

TRef<ISchemaVerifies> TDataClassStorage::StructureVerify() {
    return ClientSession()->DataClassStorageVerify(StructureClass("StructureVerify()"), this);
}
void TDataClassStorage::StructureDocumentSupport() {
    ClientSession()->DataClassDocumentSchema(StructureClass("StructureDocumentSupport()"), this);
}
void TDataClassStorage::StructureAccessSupport() {
    ClientSession()->DataClassAccessSchema(StructureClass("StructureAccessSupport()"), this);
}

namespace {
const TSchemaKinds SAllSchemaKinds =
    TSchemaKinds(CommonInterfaces::TSchemaKindBit::sdkTable) |
    CommonInterfaces::TSchemaKindBit::sdkPrimaryKeys | CommonInterfaces::TSchemaKindBit::sdkForeignKeys |
    CommonInterfaces::TSchemaKindBit::sdkUniqueKeys | CommonInterfaces::TSchemaKindBit::sdkConstraints |
    CommonInterfaces::TSchemaKindBit::sdkIndices;
} // namespace

QString TDataClassStorage::StructureCreateDDL() {
    return ClientSession()->DataClassStorageCreateDDL(StructureClass("CreateDDL()"), this, SAllSchemaKinds);
}
QString TDataClassStorage::StructureAlterDDL() {
    return ClientSession()->DataClassStorageAlterDDL(StructureClass("AlterDDL()"), this, SAllSchemaKinds);
}

TRef<ISchemaVerifies> TDataClassStorage::StructureCreate(TSchemaKinds AKinds, TStringDynArray* AMessages) {
    TDataClass* cls = StructureClass("StructureCreate()");
    RequireStorageRight(ClientSession());
    return ClientSession()->DataClassStorageCreate(cls, this, AKinds, AMessages);
}

TRef<ISchemaVerifies> TDataClassStorage::StructureAlter(const TStringDynArray& AFields,
                                                        const TStringDynArray& AIndices,
                                                        TStringDynArray* AMessages) {
    TDataClass* cls = StructureClass("StructureAlter()");
    RequireStorageRight(ClientSession());
    return ClientSession()->DataClassSchemaAlter(cls, this, AFields, AIndices, AMessages);
}

TRef<ISchemaVerifies> TDataClassStorage::StructureDrop(const TStringDynArray& AFields,
                                                       const TStringDynArray& AIndices,
                                                       TStringDynArray* AMessages) {
    TDataClass* cls = StructureClass("StructureDrop()");
    RequireStorageRight(ClientSession());
    return ClientSession()->DataClassSchemaDrop(cls, this, AFields, AIndices, AMessages);
}

TRef<ISchemaVerifies> TDataClassStorage::StructureRebuild(const TStringDynArray& AFields,
                                                          const TStringDynArray& AIndices,
                                                          TStringDynArray* AMessages) {
    TDataClass* cls = StructureClass("StructureRebuild()");
    RequireStorageRight(ClientSession());
    return ClientSession()->DataClassSchemaRebuild(cls, this, AFields, AIndices, AMessages);
}

// ----- record operations -----

void TDataClassStorage::Edit() {
    RequireStorageRight(ClientSession());
    TRecord::Edit();
}

void TDataClassStorage::Save() {
    TRecord::Save();
}

void TDataClassStorage::Delete() {
    RequireStorageRight(ClientSession());
    TRecord::Delete();
}

void TDataClassStorage::BeforeSave(bool& AContinue) {
    if (!AContinue) return;
    TSession* session = ClientSession();
    RequireStorageRight(session);
    TRecord::BeforeSave(AContinue);
    // The record's save marks an unchanged record modified before it asks; only changed values
    // make an update or an edit.
    bool changed = false;
    for (int32_t i = 0; i < FieldCount() && !changed; ++i)
        changed = GetValueIsChangedByIndex(i);
    if (!IsNew() && !changed) return;
    if (fDataClass) {
        if (IsNew())
            session->DataClassStorageAttach(fDataClass, this, false, GetActive(), nullptr);
        else
            session->DataClassStorageUpdate(fDataClass, this, GetActive());
        return;
    }
    // The passwords go as they are held: encrypted.
    const auto send = IsNew() ? &TSession::StorageAdd : &TSession::StorageEdit;
    const TRef<IDataStorage> data = GetDataStorage();
    const TRef<IFileStorage> file = GetFileStorage();
    (session->*send)(GetID(), GetType(), GetName(), GetLabel(), GetDescripiton(), GetReplicateGrantees(),
                     GetReadonly(), GetOptions(), data->GetName(), data->GetHostName(), data->GetUserName(),
                     Text("DSPWD"), data->GetCharset(), data->GetUTC(), data->GetDriver(),
                     V2Int(GetValueByName(QStringLiteral("DSLICENSE_COUNT")), 0), file->GetName(),
                     file->GetHostName(), file->GetUserName(), Text("FSPWD"), file->GetDriver(),
                     V2Int(GetValueByName(QStringLiteral("FSLICENSE_COUNT")), 0));
}

void TDataClassStorage::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (!AContinue) return;
    TSession* session = ClientSession();
    RequireStorageRight(session);
    TRecord::BeforeDelete(AContinue, AKeepDeleted);
    if (!AContinue || IsNew()) return;
    if (fDataClass)
        session->DataClassStorageDetach(fDataClass, this, true, nullptr);
    else
        session->StorageDelete(GetID());
}

void TDataClassStorage::Assign(TRecord* ASource) {
    if (ASource && !dynamic_cast<TDataClassStorage*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDataClassStorage"));
    TRecord::Assign(ASource);
}

QString TDataClassStorage::CacheDir() {
    return TPathHelper::ResolveUnderRoot(ClientSession()->fCacheRootDir + QStringLiteral("Storages/"),
                                         RecordFolderName(GetName(), GetID())) +
           u'/';
}

// ---------------------------------------------------------------------------------------------
// The database and file-archive halves

void TStoragePart::WritePassword(const char* AField, const QString& AValue) {
    if (!Attached()) fDataClassStorage->SetText(AField, CryptPassword(AValue));
}

QString TStoragePart::ReadPassword(const char* AField) const {
    if (Attached() || !ClientStorages::HoldsStorageRight(fDataClassStorage->ClientSession()))
        return QString();
    const QString stored = fDataClassStorage->Text(AField);
    return stored.isEmpty() ? QString() : DecryptPassword(stored);
}

bool TDataStorage::GetUTC() {
    return Attached() || fDataClassStorage->Flag("DSUTC");
}
void TDataStorage::SetUTC(bool Value) {
    if (!Attached()) fDataClassStorage->SetValueByName(QStringLiteral("DSUTC"), TVariant(Value));
}
bool TDataStorage::TestConnection() {
    return fDataClassStorage->ClientSession()->StorageTestDataStorageConnection(fDataClassStorage->GetID());
}
bool TDataStorage::Backup(const QString& APath) {
    return fDataClassStorage->ClientSession()->StorageBackupDataStorage(fDataClassStorage->GetID(), APath);
}

void TFileStorage::FileArchive(const QString& AFilePath, QString& AArchiveID) {
    (void)AFilePath;
    (void)AArchiveID;
    throw Exception(QStringLiteral("FileStorage.FileArchive cannot be used on the client side!"));
}
void TFileStorage::FileRetrieve(const QString& AArchiveID, QString& AFilePath) {
    (void)AArchiveID;
    (void)AFilePath;
    throw Exception(QStringLiteral("FileStorage.FileRetrieve cannot be used on the client side!"));
}
void TFileStorage::FileDelete(const QString& AArchiveID) {
    (void)AArchiveID;
    throw Exception(QStringLiteral("FileStorage.FileDelete cannot be used on the client side!"));
}
bool TFileStorage::TestConnection() {
    return fDataClassStorage->ClientSession()->StorageTestFileStorageConnection(fDataClassStorage->GetID());
}
bool TFileStorage::Backup(const QString& APath) {
    return fDataClassStorage->ClientSession()->StorageBackupFileStorage(fDataClassStorage->GetID(), APath);
}

// ---------------------------------------------------------------------------------------------
// TDataClassStorages

TDataClassStorages::TDataClassStorages(TSession* ASession, bool AIsClassStorages, TDataClass* ADataClass,
                                       TStorageType AType)
    : TRecords(ASession, StorageListFields(AIsClassStorages)), fIsClassStorages(AIsClassStorages),
      fDataClass(ADataClass), fDataClassStoragesType(AType) {}

TDataClassStorages::~TDataClassStorages() {
    // The records go before the field list they were made over.
    Clear();
}

TSession* TDataClassStorages::ClientSession() const {
    return static_cast<TSession*>(fSession);
}

void TDataClassStorages::Open() {
    if (IsOpened()) return;
    TSession* session = ClientSession();
    const TRef<IData> table = fIsClassStorages
                                  ? session->StoragesRead(fDataClass ? fDataClass->GetID() : QString())
                                  : session->StoragesRead();
    LockEvents_();
    const TScopeGuard unlock([&] { UnlockEvents(); });
    Clear();
    Load(table.get());
    TRecords::Open();
}

void TDataClassStorages::AfterAdd(TRecord* ARecord) {
    TRecords::AfterAdd(ARecord);
    auto* storage = static_cast<TDataClassStorage*>(ARecord);
    storage->SetText("ID", NewGuid());
    storage->SetName(QStringLiteral("STORAGE"));
    storage->SetLabel(QStringLiteral("Storage"));
    storage->SetText("TYP", fDataClassStoragesType.ToString());
    storage->SetDescripiton(QString());
    storage->SetActive(true);
    const TRef<IDataStorage> data = storage->GetDataStorage();
    data->SetName(QString());
    data->SetHostName(QString());
    data->SetUserName(QString());
    data->SetCharset(QString());
    data->SetDriver(QString());
    data->SetPassword(QString());
    const TRef<IFileStorage> file = storage->GetFileStorage();
    file->SetName(QString());
    file->SetHostName(QString());
    file->SetUserName(QString());
    file->SetDriver(QString());
    file->SetPassword(QString());
}

TRef<TRecords> TDataClassStorages::CreateRecords() {
    return TRef<TRecords>(
        new TDataClassStorages(ClientSession(), fIsClassStorages, fDataClass, fDataClassStoragesType));
}

TRef<TRecord> TDataClassStorages::CreateRecord() {
    return TRef<TRecord>(new TDataClassStorage(ClientSession(), fFields, this, fDataClass));
}

void TDataClassStorages::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TDataClassStorages*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDataClassStorages"));
    TRecords::Assign(ASource);
}

QString TDataClassStorages::CacheDir() {
    return ClientSession()->fCacheRootDir + QStringLiteral("Storages/");
}

TRef<IStorage> TDataClassStorages::Get(int32_t AIndex) {
    return TRef<IStorage>(GetObject(AIndex));
}

TRef<IStorage> TDataClassStorages::GetByID(const QString& AID) {
    return TRef<IStorage>(Cast<TDataClassStorage>(Find(QStringLiteral("ID"), AID, false)));
}

TRef<IStorage> TDataClassStorages::GetByName(const QString& AName) {
    return TRef<IStorage>(Cast<TDataClassStorage>(Find(QStringLiteral("NAME"), AName, false)));
}

TRef<IStorages> TDataClassStorages::GetByType(TStorageType AType) {
    const TRef<TRecords> created = CreateRecords();
    auto* list = static_cast<TDataClassStorages*>(created.get());
    for (TDataClassStorage* storage : TRecords::ToArray<TDataClassStorage>())
        if (storage->GetType() == AType) list->Append(storage);
    return TRef<IStorages>(list);
}

TRef<IStorage> TDataClassStorages::AddStorage() {
    if (fDataClass)
        throw Exception(
            QStringLiteral("Cannot call DataClass.Storages.Add(). Use DataClass.Storages.Append( storage ) "
                           "intead! To add storage use management.Storages.Add(). "));
    RequireStorageRight(ClientSession());
    return TRef<IStorage>(static_cast<TDataClassStorage*>(TRecords::Add()));
}

TRef<IStorage> TDataClassStorages::Append(IStorage* AStorage) {
    if (!fDataClass)
        throw Exception(QStringLiteral("TDataClassStorages.Append(const AStorage: TDataClassStorage) is only "
                                       "available on DataClass.Storages "
                                       "collection"));
    if (!AStorage) return {};
    TDataClassStorage* source = StorageRecord(AStorage);
    if (!source)
        throw Exception(AStorage->_obj()->ClassName() +
                        QStringLiteral(" cannot be assigned to TDataClassStorage"));
    TDataClassStorage* appended = source;
    if (source->IsClassStorage()) {
        TRecords::Append(source, false, true, true);
    } else {
        appended = static_cast<TDataClassStorage*>(TRecords::Append(source, true, false, true));
        appended->SetStatus(usNew);
        if (fIsClassStorages) {
            appended->SetText("CLS", fDataClass->GetID());
            appended->SetText("ACTV", QStringLiteral("T"));
            appended->SetText("STATE", QStringLiteral("-"));
            appended->SetText("VERIFY", QString());
        }
    }
    appended->SetDataClass(fDataClass);
    return TRef<IStorage>(appended);
}

void TDataClassStorages::Delete(IStorage* AStorage) {
    if (!AStorage) return;
    if (TDataClassStorage* record = StorageRecord(AStorage))
        record->Delete();
    else
        AStorage->Delete();
}

TStorageArray TDataClassStorages::ToArray() {
    TStorageArray storages;
    storages.reserve(size_t(Count()));
    for (TDataClassStorage* storage : TRecords::ToArray<TDataClassStorage>())
        storages.emplace_back(storage);
    return storages;
}

TRef<IStorages> TDataClassStorages::Filter(const IFuncIs<IStorage>& APredicate) {
    Assert(bool(APredicate), "Filter() needs a predicate");
    const TRef<TRecords> created = CreateRecords();
    for (TDataClassStorage* storage : TRecords::ToArray<TDataClassStorage>())
        if (APredicate(TRef<IStorage>(storage))) created->Append(storage, false, true, false);
    return TRef<IStorages>(static_cast<TDataClassStorages*>(created.get()));
}

// ---------------------------------------------------------------------------------------------
// The session's lists. The session's unit stays below this one, so the operations that make them
// live here.

namespace {
TDataClassStorages* SessionList(TSession* ASession, bool AIsClassStorages, TDataClassStorages*& AList,
                                TRef<IBaseInterface>& ARef) {
    if (!AList) {
        const TRef<TDataClassStorages> list(
            new TDataClassStorages(ASession, AIsClassStorages, nullptr, u'W'));
        list->Open();
        ARef = TRef<IBaseInterface>(static_cast<IStorages*>(list.get()));
        AList = list.get();
    }
    return AList;
}
} // namespace

TDataClassStorages* TSession::GetStorages() {
    return SessionList(this, false, fStorages, fStoragesRef);
}

TDataClassStorages* TSession::GetDataClassStorages() {
    return SessionList(this, true, fDataClassStorages, fDataClassStoragesRef);
}

// ----- the class-storage requests that answer schema differences -----

TRef<ISchemaVerifies> TSession::DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                       bool ACreateSchema, bool AActive,
                                                       TStringDynArray* AMessages) {
    return fServer->DataClassStorageAttach(ADataClass, AStorage, ACreateSchema, AActive, AMessages);
}

TRef<ISchemaVerifies> TSession::DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) {
    return fServer->DataClassStorageVerify(ADataClass, AStorage);
}

TRef<ISchemaVerifies> TSession::DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                       TSchemaKinds AKinds, TStringDynArray* AMessages) {
    return fServer->DataClassStorageCreate(ADataClass, AStorage, AKinds, AMessages);
}

TRef<ISchemaVerifies> TSession::DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                                     const TStringDynArray& AFields,
                                                     const TStringDynArray& AIndices,
                                                     TStringDynArray* AMessages) {
    return fServer->DataClassSchemaAlter(ADataClass, AStorage, AFields, AIndices, AMessages);
}

TRef<ISchemaVerifies> TSession::DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                                    const TStringDynArray& AFields,
                                                    const TStringDynArray& AIndices,
                                                    TStringDynArray* AMessages) {
    return fServer->DataClassSchemaDrop(ADataClass, AStorage, AFields, AIndices, AMessages);
}

TRef<ISchemaVerifies> TSession::DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                       const TStringDynArray& AFields,
                                                       const TStringDynArray& AIndices,
                                                       TStringDynArray* AMessages) {
    return fServer->DataClassSchemaRebuild(ADataClass, AStorage, AFields, AIndices, AMessages);
}
