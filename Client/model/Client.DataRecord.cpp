// A record of a data class: a row of the class's normalized fields that knows its data class and
// reaches the server through the model's session.
#include "Client/model/Client.DataRecord.h"

#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Security.h"


#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

// AClass must not be null, as its fields are read before the body runs. The reference taken here
// keeps the class alive for the record and is given back in the destructor.
TDataRecord::TDataRecord(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords)
    : TRecord(ASession, AClass->GetNormalizedFields(), ARecords),
      fDataClass(ADataClass), fClass(AClass), fClientSession(ASession) {
    fClass->_AddRef();
}

// For a record over a bare field list. No class reference is taken, and fOwnDataClass keeps the
// destructor from releasing one; it also leaves the record without a cache folder and a security
// evaluation.
TDataRecord::TDataRecord(TSession* ASession, TClassFields* AFields, TRecords* ARecords)
    : TRecord(ASession, AFields, ARecords), fClientSession(ASession),
      fOwnDataClass(true) {}

TDataRecord::~TDataRecord() {
    // A script may still hold one of the files.
    if (fFiles) fFiles->OwnerGone(this, nullptr);
    if (!fOwnDataClass && fClass) fClass->_Release();
}

TRef<TRecord> TDataRecord::CreateRecord() {
    return TRef<TRecord>(new TDataRecord(fClientSession, fDataClass, fClass, fRecords));
}

namespace {
// Makes a text usable as one folder name: separators become underscores, so it cannot turn into
// several levels. The names "." and ".." mean the current and the parent folder and give an empty
// text, which sends RecordFolderName to its next choice.
QString SafeComponent(const QString& AText) {
    QString name = AdjustForFileSystem(AText);
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    if (name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    return name;
}
} // namespace

// Takes the text if it gives a usable name, then the ID, and throws when neither does, so a caller
// never gets an empty name that would stand for the parent folder.
QString RecordFolderName(const QString& AText, const QString& AID) {
    QString name = SafeComponent(AText);
    if (name.isEmpty()) name = SafeComponent(AID);
    if (name.isEmpty()) throw EPathOutsideRoot(QStringLiteral("\"%1\" cannot name a folder").arg(AID));
    return name;
}

// ---------------------------------------------------------------------------------------------
// Defaults, saving and deleting

TRecordEventDispatcherClass TDataRecord::EventDispatcherClass() {
    return &NewEventDispatcher<TDataRecordEventDispatcher>;
}

// Notify passes dispatchers of the base type, so those that are not data record dispatchers are
// skipped.
void TDataRecord::SendPermanent(void (TDataRecordEventDispatcher::*ASend)(TDataRecord*)) {
    Notify([&](TRecordEventDispatcher& d) {
        if (auto* data = dynamic_cast<TDataRecordEventDispatcher*>(&d)) (data->*ASend)(this);
    });
}

// The record's own transaction comes first, then that of its set, which may pass the question on
// to a master record. Null means that neither has one.
ITransaction* TDataRecord::GetTransaction() const {
    if (fTransaction) return fTransaction.get();
    if (auto* set = dynamic_cast<IDataRecordsOwner*>(fRecords)) return set->Transaction();
    return nullptr;
}

QString TDataRecord::GetIDText() const {
    const int32_t id = Pos("ID");
    return id < 0 ? QString() : V2Str(Value(id));
}

// Gives root/class folder/record folder with a closing slash, each level resolved under the one
// above. The record's folder is named by its caption and by the ID only if the caption gives no
// name. An empty result means that there is no cache, and callers must test for it before they
// touch the disk.
QString TDataRecord::CacheDir() {
    const QString root = fClientSession->fCacheRootDir;
    if (root.isEmpty() || fOwnDataClass) return QString();
    const QString id = GetIDText();
    const QString classFolder =
        TPathHelper::ResolveUnderRoot(root, RecordFolderName(fClass->GetLabel(), fClass->GetID())) + u'/';
    const int32_t caption = fFields->IndexOfCaptionField();
    const QString text = caption >= 0 ? V2Str(Value(caption)) : QString();
    return TPathHelper::ResolveUnderRoot(classFolder, RecordFolderName(text, id)) + u'/';
}

// Asks the server for the ID and counts it up until no record is found. The old ID is kept for the
// comparison below: WVER follows only if it still equals that ID, as InitDefaultValues sets it,
// while VER always takes the new one. Stored records are left alone, as their ID is already in
// use.
void TDataRecord::EnsureUniqueID() {
    if (!IsNew()) return;
    const QString old = GetIDText();
    QString id = old;
    for (;;) {
        TRef<IData> found = fClientSession->RecordRead(GetTransaction(), fClass, false, id);
        if (!found || found->GetRecordsCount() == 0) break;
        id = IncrementHex(id);
    }
    if (const int32_t ver = Pos("VER"); ver >= 0) SetValueQuietly(ver, id);
    if (const int32_t wver = Pos("WVER"); wver >= 0 && V2Str(Value(wver)) == old) SetValueQuietly(wver, id);
    SetValueQuietly(Pos("ID"), id);
}

TDocumentFiles* TDataRecord::Files() {
    if (fFiles) return fFiles.get();
    fFiles = TRef<TDocumentFiles>(new TDocumentFiles(fClientSession, this, nullptr));
    // A document's list is read when it is first asked for, so that whoever reaches it first (a
    // view, a script, a console run) sees the stored files; a failed read leaves no list behind,
    // and the next ask reads again.
    if (IsDocument()) {
        {
            TScopeGuard undo([&] { fFiles = TRef<TDocumentFiles>(); });
            fFiles->Open();
            undo.Dismiss();
        }
    }
    return fFiles.get();
}

TDataRecordsOptions* TDataRecord::GetOptions() {
    if (!fOptions) fOptions = TRef<TDataRecordsOptions>(new TDataRecordsOptions());
    return fOptions.get();
}

// DisableDefaultValueInitilization stops everything, the ID included. DisableLookupInitilization
// skips only the loop over the field defaults. The system values are written after that loop, so
// they replace a default set on the same field.
void TDataRecord::InitDefaultValues() {
    if (fOptions && fOptions->DisableDefaultValueInitilization) return;
    const TDateTime now = NowUTC();
    const bool fieldDefaults = !(fOptions && fOptions->DisableLookupInitilization);
    for (int32_t i = 0; fieldDefaults && i < FieldCount(); ++i) {
        TClassField* field = fFields->Get(i);
        if (field->GetLevel() != 0) continue;
        TVariant value = field->GetDefaultValue();
        // A Yes/No without a default starts as No: the record holds what its unticked box shows, as
        // the text the storages keep ("F"; a Boolean would reach the column as a longer text).
        if (VarIsNullOrEmptyOrClear(value) && field->DataType() == TDataClassField::dtBoolean &&
            field->GetKind() == TDataClassField::Data)
            value = TVariant(QStringLiteral("F"));
        if (VarIsNullOrEmptyOrClear(value)) continue;
        // A default of NOW is resolved by the field's type. Days are the whole part and the time
        // is the fraction: 45000.75 gives 45000 for a date and 0.75, that is 18:00, for a time. A
        // field of another type keeps the text as it is.
        if (value.IsString() && value.AsString().compare(QLatin1String("NOW"), Qt::CaseInsensitive) == 0) {
            switch (field->DataType()) {
            case TDataClassField::dtDate:
                value = TVariant::FromDate(std::floor(now));
                break;
            case TDataClassField::dtTime:
                value = TVariant::FromDate(now - std::floor(now));
                break;
            case TDataClassField::dtDateTime:
                value = TVariant::FromDate(now);
                break;
            default:
                break;
            }
        }
        SetValueQuietly(i, value);
    }
    const QString id = NewGuid();
    const QString user = fClientSession->LoggedUserID();
    SetValueQuietly(Pos("ID"), id);
    SetValueQuietly(Pos("CLS"), fClass->GetName());
    for (const char* name : {"CUSR", "MUSR", "OUSR"})
        SetValueQuietly(Pos(name), user);
    SetValueQuietly(Pos("CDAT"), TVariant::FromDate(now));
    SetValueQuietly(Pos("MDAT"), TVariant::FromDate(now));
    // With 0 the lowest bit is clear, which ServerRecordAdd reads as not checked out.
    SetValueQuietly(Pos("STATUS"), TVariant(int32_t(0)));
    if (fClass->IsDocumentClass()) {
        SetValueQuietly(Pos("VER"), id);
        SetValueQuietly(Pos("VERC"), user);
        SetValueQuietly(Pos("MAJOR"), TVariant(int32_t(1)));
        SetValueQuietly(Pos("MINOR"), TVariant(int32_t(0)));
        SetValueQuietly(Pos("VERD"), TVariant::FromDate(now));
        // The working version of a new document is its first version; the field list requires it.
        SetValueQuietly(Pos("WVER"), id);
        SetValueQuietly(Pos("WVERC"), user);
        SetValueQuietly(Pos("WVERD"), TVariant::FromDate(now));
    }
    // In a class with security the creator gets full rights on the new record. Nothing is written
    // when no user is logged in or the user is the root user.
    if (fClass->HasSecurity())
        if (IGrantee* userObject = fClientSession->GetLoggedUser())
            if (userObject->GetName() != QLatin1String(RootUserName)) SetAcl((userObject->GetName() + QStringLiteral(":Full")).toUtf8());
}

// Hashes each value of level 0, joins the hashes in field order and hashes the result. RHASH is
// left out because it stores the outcome and would otherwise change it. The result depends on the
// order and choice of fields, so altering either makes hashes already stored differ from newly
// calculated ones.
QString TDataRecord::CalcRecordHash() {
    TBytes all;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TClassField* field = fFields->Get(i);
        if (!field->IsValue() || field->GetLevel() != 0 || field->GetName() == QLatin1String("RHASH")) continue;
        const TBytes hash = GetValueHash(i);
        all.insert(all.end(), hash.begin(), hash.end());
    }
    return GetHashString(GetHashBytes(all.data(), int64_t(all.size())));
}

// Adds the fields of level 0 whose kind is listed and whose flags meet AInclude but not AExclude.
// With AOnlyModified, a field set back to its old value is left out too. An empty string is passed
// as an empty variant.
void TDataRecord::AttributesToParams(IParameters* AParams, bool AOnlyModified,
                                     std::initializer_list<TDataClassField::Kind> AKinds, TClassFieldAttributes AInclude,
                                     TClassFieldAttributes AExclude) {
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TClassField* field = fFields->Get(i);
        if (field->GetLevel() != 0) continue;
        if (std::find(AKinds.begin(), AKinds.end(), field->GetKind()) == AKinds.end()) continue;
        const TClassFieldAttributes attributes = field->AttributesFlags();
        if (!(attributes & AInclude) || (attributes & AExclude)) continue;
        if (AOnlyModified && (!GetValueIsChangedByIndex(i) || Value(i).SameValue(GetOldValueByIndex(i)))) continue;
        const TVariant& value = Value(i);
        AParams->Add(field->GetName(), value.IsString() && value.AsString().isEmpty() ? TVariant() : value, false);
    }
}

// Sends the record to the server while the save is still under way, so an exception from the
// rights check or the server ends it before the after-event is sent. A new record is added with
// all its fields, a modified one sends its changes, and one that is neither sends nothing. Records
// of a memory class stop after the base step.
void TDataRecord::BeforeSave(bool& AContinue) {
    if (!AContinue) return;
    if (fOptions && !fOptions->DisableAutoGeneratedFields) GenerateAutoGeneratedValues();
    TRecord::BeforeSave(AContinue);
    if (!AContinue || fClass->IsMemoryClass()) return;
    using K = TDataClassField::Kind;
    const std::initializer_list<K> kinds{TDataClassField::Data, TDataClassField::LookUp, TDataClassField::StaticLookUp,
                                         TDataClassField::AutoGenerated};
    const TDateTime now = NowUTC();
    const auto setHash = [this] {
        if (const int32_t hash = Pos("RHASH"); hash >= 0 && fClass->HasRecordIntegrity())
            InternalSetValueByIndex(hash, CalcRecordHash(), true);
    };
    if (IsNew()) {
        CheckRight(QStringLiteral("c"), true);
        SendPermanent(&TDataRecordEventDispatcher::DoOnBeforePermanentAdd);
        SetValueQuietly(Pos("CDAT"), TVariant::FromDate(now));
        SetValueQuietly(Pos("MDAT"), TVariant::FromDate(now));
        if (fClass->IsDocumentClass()) {
            SetValueQuietly(Pos("VERD"), TVariant::FromDate(now));
            SetValueQuietly(Pos("WVERD"), TVariant::FromDate(now));
        }
        // The hash comes after the before-event and the time stamps, since both may change fields
        // that it covers. A later change would leave the stored hash wrong.
        setHash();
        TRef<IParameters> params(new TParameters());
        AttributesToParams(params.get(), false, kinds,
                           TClassFieldAttributeBit::faSystem | TClassFieldAttributeBit::faValue, {});
        ServerRecordAdd(params.get(), NewChangeLog().get());
        if (IsDocument() && !IsCheckedOut()) StampLocalFiles(true);
        SendPermanent(&TDataRecordEventDispatcher::DoOnAfterPermanentAdd);
    } else if (IsModified()) {
        CheckRight(QStringLiteral("w"), true);
        SendPermanent(&TDataRecordEventDispatcher::DoOnBeforePermanentChange);
        SetValueQuietly(Pos("MUSR"), fClientSession->LoggedUserID());
        SetValueQuietly(Pos("MDAT"), TVariant::FromDate(now));
        setHash();
        TRef<IParameters> params(new TParameters());
        // These system fields are named one by one because the call below collects only value
        // fields, unlike the one for a new record.
        QList<const char*> names{"OUSR", "MUSR", "MDAT", "RHASH"};
        if (fClass->IsDocumentClass()) names << "MAJOR" << "MINOR";
        for (const char* name : names)
            if (const int32_t at = Pos(name); at >= 0) params->Add(QLatin1String(name), Value(at), false);
        const bool all = fOptions && fOptions->ForceAllFieldsUpdate;
        AttributesToParams(params.get(), !all, kinds, TClassFieldAttributeBit::faValue, {});
        const bool checkIn = CheckInOnSave();
        if (checkIn && !fCheckInComment.isEmpty()) params->Add(QStringLiteral("CMNT"), TVariant(fCheckInComment), false);
        const TRef<ILogAttributes> log = NewChangeLog();
        // The log needs the old values, so it is filled before ResetLogChanges is called.
        if (log) GetChangedAttributes(log.get());
        ServerRecordEdit(params.get(), !fExclusivelyLocked, checkIn, log.get());
        // Cleared only after the server call has returned, so that a failed save keeps the comment
        // for the next try.
        if (checkIn) fCheckInComment.clear();
        ResetLogChanges();
        if (checkIn) StampLocalFiles(true);
        SendPermanent(&TDataRecordEventDispatcher::DoOnAfterPermanentChange);
    }
}

void TDataRecord::ServerRecordAdd(IParameters* AAttributes, ILogAttributes* AChangeLog) {
    if (fClass->IsDocumentClass()) {
        TRef<IFileTransfer> transfer = fFiles ? fFiles->BeginFilesUpdate() : TRef<IFileTransfer>();
        const int32_t status = Pos("STATUS");
        // The lowest bit of STATUS means checked out: 3 counts as checked out, 2 does not. The
        // document is checked in with the add unless that bit is set.
        const bool checkedOut = status >= 0 && (ValueAt(status).AsInteger() & 1) != 0;
        fClientSession->DocumentAdd(GetTransaction(), fClass, GetIDText(), AAttributes, transfer.get(), !checkedOut,
                                    AChangeLog);
        if (fFiles) fFiles->EndFilesUpdate(transfer.get());
    } else {
        fClientSession->RecordAdd(GetTransaction(), fClass, GetIDText(), AAttributes, AChangeLog);
    }
}

void TDataRecord::ServerRecordEdit(IParameters* AAttributes, bool AUnlockRecord, bool ACheckIn,
                                   ILogAttributes* AChangeLog) {
    if (fClass->IsDocumentClass()) {
        // Without a loaded file list there is no transfer, and the server gets only the
        // attributes.
        TRef<IFileTransfer> transfer = fFiles ? fFiles->BeginFilesUpdate() : TRef<IFileTransfer>();
        fClientSession->DocumentEdit(GetTransaction(), fClass, GetIDText(), VersionID(), AAttributes,
                                     transfer.get(), ACheckIn, AUnlockRecord, AChangeLog);
        if (fFiles) fFiles->EndFilesUpdate(transfer.get());
    } else {
        fClientSession->RecordEdit(GetTransaction(), fClass, GetIDText(), AAttributes, AUnlockRecord, AChangeLog);
    }
}

void TDataRecord::ServerRecordDelete(ILogAttributes* AChangeLog) {
    if (fClass->IsDocumentClass())
        fClientSession->DocumentDelete(GetTransaction(), fClass, GetIDText(), fExclusivelyLocked, AChangeLog);
    else
        fClientSession->RecordDelete(GetTransaction(), fClass, GetIDText(), fExclusivelyLocked, AChangeLog);
}

void TDataRecord::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    // The checks run even if AContinue is already false, so a missing right raises its error in
    // that case too.
    CheckCheckedOutByAnother();
    CheckRight(QStringLiteral("d"), true);
    CheckFinalized();
    if (!AContinue) return;
    SendPermanent(&TDataRecordEventDispatcher::DoOnBeforePermanentDelete);
    TRecord::BeforeDelete(AContinue, AKeepDeleted);
    DeleteRecord();
}

void TDataRecord::DeleteRecord() {
    // Nothing is stored on the server for these records, so there is nothing to delete there.
    if (IsNew() || IsNewDeleted() || fClass->IsMemoryClass()) return;
    CheckRight(QStringLiteral("d"), true);
    SendPermanent(&TDataRecordEventDispatcher::DoOnBeforePermanentDelete);
    const TRef<ILogAttributes> log = NewChangeLog();
    // The log takes every field, changed or not, and is filled before the server call.
    if (log)
        for (int32_t i = 0; i < FieldCount(); ++i)
            log->Add(NameOfField(i), Value(i));
    ServerRecordDelete(log.get());
    // The local copy goes only after the server has deleted the document; if that call throws, the
    // files stay. Write permission is added first because entries cannot be removed from a folder
    // that its owner may not write to.
    if (fClass->IsDocumentClass()) {
        const QString folder = CacheDir();
        if (!folder.isEmpty() && QDir(folder).exists()) {
            QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOwner);
            QDir(folder).removeRecursively();
        }
    }
    SendPermanent(&TDataRecordEventDispatcher::DoOnAfterPermanentDelete);
}

void TDataRecord::AfterDelete(TRecords* ARecords) {
    TRecord::AfterDelete(ARecords);
    SendPermanent(&TDataRecordEventDispatcher::DoOnAfterPermanentDelete);
}

// ---------------------------------------------------------------------------------------------
// TDataRecordsArray

TDataRecordsArray::TDataRecordsArray(int32_t AReserve) {
    // The reserve is made of real, empty slots and not of spare capacity: with 3, indexes 0 to 2
    // give null until Set fills them, and Append puts its record at 3.
    if (AReserve > 0) fArray.resize(size_t(AReserve));
}

void TDataRecordsArray::Append(TDataRecord* ARecord) {
    fArray.emplace_back(ARecord);
}

TDataRecord* TDataRecordsArray::Get(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) return nullptr;
    return static_cast<TDataRecord*>(fArray[size_t(AIndex)].get());
}

// An index equal to the count appends, and one beyond it is ignored, so no gap arises. With two
// entries, 2 adds a third and 3 does nothing.
void TDataRecordsArray::Set(int32_t AIndex, TDataRecord* ARecord) {
    if (AIndex < 0 || AIndex > Count()) return;
    if (AIndex == Count())
        Append(ARecord);
    else
        fArray[size_t(AIndex)] = ARecord;
}

void TDataRecordsArray::Delete(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= Count()) return;
    fArray.erase(fArray.begin() + AIndex);
}

// Removes every entry that points at this very record, duplicates included, and later entries move
// up. This may drop the last reference, so ARecord should not be used afterwards unless the caller
// holds its own.
void TDataRecordsArray::Remove(TDataRecord* ARecord) {
    std::erase_if(fArray, [ARecord](const TRef<TRecord>& E) { return E.get() == ARecord; });
}
