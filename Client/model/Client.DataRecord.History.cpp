// Who made, owns and last changed a data record, found in the session's user and group sets and
// kept once found, and the version list of a document record.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

namespace {
const QString SEmptyID = QStringLiteral("00000000000000000000000000000000");
} // namespace

QString TDataRecord::GetCreatorID() const {
    const int32_t at = FieldAt(&TDataClass::fidx_CreatorID);
    return at < 0 ? SEmptyID : V2Guid(Value(at));
}

QString TDataRecord::GetOwnerID() const {
    const int32_t at = FieldAt(&TDataClass::fidx_OwnerID);
    return at < 0 ? SEmptyID : V2Guid(Value(at));
}

QString TDataRecord::GetModifierID() const {
    const int32_t at = FieldAt(&TDataClass::fidx_ModifierID);
    return at < 0 ? SEmptyID : V2Guid(Value(at));
}

TUser* TDataRecord::GetCreator() {
    return SessionUserByID(fClientSession, fCreator, GetCreatorID());
}

TUser* TDataRecord::GetModifier() {
    return SessionUserByID(fClientSession, fModifier, GetModifierID());
}

IGrantee* TDataRecord::GetOwner() {
    const QString id = GetOwnerID();
    if (fOwner && fOwner->GetID() == id) return fOwner.get();
    if (TUser* user = SessionUserByID(fClientSession, fOwner, id)) return user;
    TGroups* groups = id.isEmpty() || id == SEmptyID ? nullptr : fClientSession->GetGroups();
    if (TGrantee* group = groups ? groups->GetByID(id) : nullptr) fOwner = TRef<IGrantee>(static_cast<IGrantee*>(group));
    return fOwner.get();
}

void TDataRecord::SetOwner(IGrantee* AOwner) {
    if (AOwner)
        if (const int32_t at = FieldAt(&TDataClass::fidx_OwnerID); at >= 0) SetValueByIndex(at, AOwner->GetID());
    fOwner = AOwner;
}

TDataRecordVersions* TDataRecord::Versions() {
    if (!fVersions && IsDocument()) {
        TRef<TDataRecordVersions> versions(new TDataRecordVersions(fClientSession, this));
        fVersions = versions;
        versions->Open();
    }
    return static_cast<TDataRecordVersions*>(fVersions.get());
}

void TDataRecord::RefreshVersions() {
    if (fVersions && fVersions->IsOpened()) fVersions->Refresh(true);
}

void TDataRecord::AssignHistory(TDataRecord* ASource) {
    fCreator = ASource->fCreator;
    fOwner = ASource->fOwner;
    fModifier = ASource->fModifier;
    if (!IsDocument()) return;
    fVersionCreator = ASource->fVersionCreator;
    fCheckOutUser = ASource->fCheckOutUser;
    if (ASource->fVersions) {
        if (!fVersions) fVersions = TRef<TRecords>(new TDataRecordVersions(fClientSession, this));
        fVersions->Assign(ASource->fVersions.get());
    } else if (fVersions) {
        fVersions->Clear();
    }
}
