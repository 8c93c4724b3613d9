// Exclusive locks, finalization and read tracking of a data record. A lock request names every
// record it covers; when the server refuses, the entries it hands back say who holds which record,
// and the first one with a known status becomes the refusal's text. Nothing local changes before
// the server has answered.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Utils.h"

namespace {

constexpr int32_t AccessNeverRead = 0;
constexpr int32_t AccessRead = 1;
constexpr int32_t AccessChanged = 2;

QString CaptionOf(TDataRecord* ARecord) {
    const int32_t caption = ARecord->__Fields() ? ARecord->__Fields()->IndexOfCaptionField() : -1;
    return caption >= 0 ? V2Str(ARecord->Value(caption)) : QString();
}

QString ClassLabelOf(TDataRecord* ARecord) {
    return ARecord->GetDataClass() ? ARecord->GetDataClass()->GetLabel() : QString();
}

// "name (label)" of the session's user of that name; the name itself when there is none.
QString LockHolder(TSession* ASession, const QString& AUserName) {
    TUsers* users = ASession->GetUsers();
    TUser* user = users ? users->GetByName(AUserName) : nullptr;
    return user ? QStringLiteral("%1 (%2)").arg(user->GetName(), user->GetLabel()) : AUserName;
}

QString LockDateText(TDateTime ADate) {
    return DateTimeToQDateTime(ADate).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

TDateTime DateOrNone(const TVariant& AValue) {
    return VarIsNullOrEmptyOrClear(AValue) ? NoDate : AValue.AsDateTime();
}

} // namespace

void TDataRecord::CollectLock(TDataRecord* ARecord, bool ALock, IRecordLockInfos* AEntries,
                              std::vector<TDataRecord*>& ARecords) {
    if (ARecord->IsFinalized())
        throw EClientError(ClassName(), QStringLiteral("InternalProtect"), -1, esWarning,
                           ClientResources::SFinalizedCannotLock, CaptionOf(ARecord), ClassLabelOf(ARecord));
    if (ARecord->IsNew() || ARecord->IsNewDeleted()) return;
    if (ALock ? ARecord->IsExclusivelyLocked() : ARecord->IsModified()) return;
    IDataClass* cls = ARecord->GetDataClass();
    if (!cls || cls->IsMemoryClass()) return;
    IRecordLockInfo* entry = AEntries->Add();
    // Each entry names the class of its own record, so that the server finds a master or detail
    // where it lives.
    entry->SetCls(cls->GetName());
    entry->SetID(ARecord->GetIDText());
    IGrantee* user = fClientSession->GetLoggedUser();
    entry->SetUser(user ? user->GetName() : QString());
    ARecords.push_back(ARecord);
}

void TDataRecord::CollectLockDetails(TDataRecord* ARecord, bool ALock, IRecordLockInfos* AEntries,
                                     std::vector<TDataRecord*>& ARecords) {
    if (!ARecord->GetDetailRelationsCreated()) return;
    TDataRecordDetailRelations* details = ARecord->GetDetailRelations();
    for (int32_t d = 0; d < details->Count(); ++d) {
        TDataRecordDetailRelation* relation = details->Get(d);
        if (!relation->IsMasterDependent() || !relation->RecordsCreated()) continue;
        // The base's accessor: the set as it is, never read for this.
        TDataRecords* set = relation->TDataRecordRelation::Records();
        for (int32_t i = 0; i < set->Count(); ++i) {
            auto* detail = set->Get<TDataRecord>(i);
            CollectLock(detail, ALock, AEntries, ARecords);
            CollectLockDetails(detail, ALock, AEntries, ARecords);
        }
    }
}

bool TDataRecord::LockRecords(bool ALockDetails, bool ALock, bool AForce) {
    TRef<IRecordLockInfos> entries(new TRecordLockInfos());
    std::vector<TDataRecord*> records;
    for (TDataRecord* x = this; x;) {
        CollectLock(x, ALock, entries.get(), records);
        TDataRecordRelation* master = ALock ? x->GetMasterRecordRelation() : nullptr;
        x = master && master->IsMasterDependent() ? x->GetMasterRecord() : nullptr;
    }
    if (ALockDetails) CollectLockDetails(this, ALock, entries.get(), records);

    const bool granted = ALock ? fClientSession->RecordsLock(entries) : fClientSession->RecordsUnlock(AForce, entries);
    if (granted) {
        for (TDataRecord* record : records)
            record->fExclusivelyLocked = ALock;
        return true;
    }
    IGrantee* me = fClientSession->GetLoggedUser();
    const QString myName = me ? me->GetName() : QString();
    for (int32_t i = 0; entries && i < entries->Count(); ++i) {
        IRecordLockInfo* entry = entries->Get(i);
        const QString id = entry->GetID();
        TDataRecord* record = this;
        for (TDataRecord* candidate : records)
            if (candidate->GetIDText() == id) {
                record = candidate;
                break;
            }
        const QString status = entry->GetStatus();
        const QString caption = CaptionOf(record);
        const QString label = ClassLabelOf(record);
        const auto refuse = [this](const QString& AText) {
            throw EExclusivelyLockError(ClassName(), QStringLiteral("ExclusivelyLock"), -1, esWarning, AText);
        };
        if (status == QLatin1String("locked"))
            refuse(Format(entry->GetUser() == myName ? ClientResources::SLockedInAnotherSession
                                                      : ClientResources::SLockedBy,
                          caption, label, LockHolder(fClientSession, entry->GetUser()),
                          LockDateText(entry->GetLockDate())));
        else if (status == QLatin1String("modified"))
            refuse(Format(ClientResources::SChangedBy, caption, label, LockHolder(fClientSession, entry->GetUser())));
        else if (status == QLatin1String("checked-out"))
            refuse(Format(ClientResources::SCheckedOutCannotLock, caption, label,
                          LockHolder(fClientSession, entry->GetUser())));
        else if (status == QLatin1String("finalized"))
            refuse(Format(ClientResources::SFinalizedCannotLock, caption, label));
    }
    return false;
}

bool TDataRecord::ExclusiveLock(bool ALockDetails) {
    return LockRecords(ALockDetails, true, false);
}

void TDataRecord::ExclusiveUnlock() {
    LockRecords(true, false, false);
}

void TDataRecord::Edit() {
    CheckFinalized();
    TRecord::Edit();
}

bool TDataRecord::CanFinalize() {
    if (IsFinalized() || !CheckRightSilent(QStringLiteral("f"), true)) return false;
    if (IsDocument() && (IsCheckedOut() || IsNew() || IsNewDeleted())) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Read tracking

int32_t TDataRecord::AccessStatus() const {
    const int32_t at = FieldAt(&TDataClass::fidx_AccessStatus);
    if (at < 0) return AccessRead;
    const TVariant value = Value(at);
    return !VarIsNullOrEmptyOrClear(value) && VarTypeIsNumeric(value.VType()) ? int32_t(uint16_t(value.AsInteger()))
                                                                              : AccessNeverRead;
}

void TDataRecord::MarkAsRead() {
    if (ReadOnly() || IsNew() || IsNewDeleted() || !fClass || fOwnDataClass || !fClass->IsMonitoredUserAccess() ||
        fClass->IsMemoryClass())
        return;
    if (AccessStatus() == AccessRead) return;
    const TDateTime now = NowUTC();
    fClientSession->RecordMarkAsRead(GetTransaction(), fClass, GetIDText(), now);
    const int32_t previous = AccessStatus();
    if (const int32_t at = FieldAt(&TDataClass::fidx_AccessDate); at >= 0)
        InternalSetValueByIndex(at, TVariant::FromDate(now), true);
    CalcFields();
    if (auto* own = dynamic_cast<TDataRecordEventDispatcher*>(EventDispatcher()))
        own->OnUserAccessChanged(this, uint16_t(previous), uint16_t(AccessStatus()));
}

void TDataRecord::MarkAsUnRead() {
    if (IsNew() || IsNewDeleted() || !fClass || fOwnDataClass || !fClass->IsMonitoredUserAccess() ||
        fClass->IsMemoryClass())
        return;
    if (AccessStatus() != AccessRead) return;
    const TDateTime modified = DateOrNone(ValueAt(FieldAt(&TDataClass::fidx_ModificationDate)));
    const TDateTime before = modified - 1.0;
    fClientSession->RecordMarkAsRead(GetTransaction(), fClass, GetIDText(), before);
    if (const int32_t at = FieldAt(&TDataClass::fidx_AccessDate); at >= 0)
        InternalSetValueByIndex(at, TVariant::FromDate(before), true);
    CalcFields();
}

void TDataRecord::CalcFields() {
    if (!fClass || fOwnDataClass || !fClass->IsMonitoredUserAccess()) return;
    if (fOptions && fOptions->DisableMonitoredUserAccess) return;
    const int32_t at = FieldAt(&TDataClass::fidx_AccessStatus);
    if (at <= 0) return;
    const TDateTime modified = DateOrNone(ValueAt(FieldAt(&TDataClass::fidx_ModificationDate)));
    const TVariant accessed = ValueAt(FieldAt(&TDataClass::fidx_AccessDate));
    TClassDefinition* definition = fClass->GetDefinition();
    const int32_t period = definition ? definition->GetAccessMonitoringPeriod() : 0;
    // New, or changed before the monitoring period: read.
    int32_t status = AccessRead;
    if (IsNew() || IsNewDeleted() || (period > 0 && modified < NowUTC() - period))
        status = AccessRead;
    else if (VarIsNullOrEmptyOrClear(accessed))
        status = AccessNeverRead;
    else
        status = accessed.AsDateTime() >= modified ? AccessRead : AccessChanged;
    InternalSetValueByIndex(at, TVariant(status), true);
}
