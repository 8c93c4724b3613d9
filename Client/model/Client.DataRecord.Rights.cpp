// The rights checks of data records and data classes, and their access evaluations.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Security.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

namespace {

// The object id that stands for a class itself.
const QString SClassObjectID(32, u'F');

} // namespace

// Deleting needs the complete type, which this unit includes, so the destructor of the evaluation
// is run from here.
void TDataRecord::TSecurityDeleter::operator()(ClientSecurity::TSecurity* ASecurity) const {
    delete ASecurity;
}

bool TDataRecord::DisableSecurity() const {
    if (fDisableSecurity > 0) return true;
    const auto* set = dynamic_cast<const TDataRecords*>(fRecords);
    return set && set->DisableSecurity();
}

TRights TDataRecord::DataDenyRights() const {
    const auto* set = dynamic_cast<const TDataRecords*>(fRecords);
    return set ? set->DataDenyRights() : TRights();
}

ClientSecurity::TSecurity* TDataRecord::BuildSecurity(::TSecurity* AParent, TRightInfos* ARights,
                                                      int32_t AIdx_ID) {
    auto* security =
        new ClientSecurity::TSecurity(fClientSession, fClass, AParent, ARights, AIdx_ID, this,
                                      fClientSession ? fClientSession->GetLoggedUser() : nullptr);
    // Ownership is taken before Load, so that a call to Security() made while loading finds this
    // object and does not build another.
    fSecurity.reset(security);
    security->Load();
    return security;
}

// Returns null for a record with its own field list, without a data class, or of a class without
// security. Otherwise the evaluation is built once over that of the class and kept until
// ResetSecurity or a change of parent drops it.
ClientSecurity::TSecurity* TDataRecord::Security() {
    // An evaluation made over a class evaluation that has since been dropped is made again.
    if (fSecurity && fDataClass && !fOwnDataClass && fSecurity->Parent() != fDataClass->Security())
        fSecurity.reset();
    if (!fSecurity && fDataClass && !fOwnDataClass && fClass->HasSecurity())
        BuildSecurity(fDataClass->Security(), fClass->AvailableRights(), Pos("ID"));
    return fSecurity.get();
}

void TDataRecord::ResetSecurity() {
    fSecurity.reset();
}

// Rights of the class and of the record add up, and the denials of the set come off last, so that
// a denial wins. With "r" from the class, "w" from the record and "w" denied, only "r" is left.
TRights TDataRecord::HeldRights() {
    ClientSecurity::TSecurity* classSecurity = fDataClass ? fDataClass->Security() : nullptr;
    TRights rights = classSecurity ? classSecurity->ObjectRights() : TRights();
    if (ClientSecurity::TSecurity* own = Security()) rights = rights + own->ObjectRights();
    return rights - DataDenyRights();
}

const TRightInfo* TDataRecord::DefinedRight(const QString& ARight) {
    IDataClass* cls = RightsClass();
    TRightInfos* rights = cls ? cls->AvailableRights() : nullptr;
    return rights ? rights->GetByRight(ARight) : nullptr;
}

QString TDataRecord::RightLabel(const QString& ARight) {
    const TRightInfo* info = DefinedRight(ARight);
    return info ? info->GetLabel() : ARight;
}

// The tests run from cheap to costly, and the server is asked only when nothing held locally
// grants the right. Administrators pass before the denials of the set are looked at. With
// AIgnoreUnknownRights a right that the class does not define counts as granted, which is how
// saving and deleting call it.
bool TDataRecord::CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights) {
    if (DisableSecurity()) return true;
    if (IGrantee* user = fClientSession ? fClientSession->GetLoggedUser() : nullptr;
        user && user->IsAdministrator())
        return true;
    if (HeldRights().Check(ARight)) return true;
    if (AIgnoreUnknownRights && !DefinedRight(ARight)) return true;
    return ServerGrantsRight(ARight);
}

// A record without an ID is asked about under the object id of its class.
QString TDataRecord::RightsObjectID() {
    const QString id = GetIDText();
    return id.isEmpty() ? SClassObjectID : id;
}

bool TDataRecord::ServerGrantsRight(const QString& ARight) {
    IDataClass* cls = RightsClass();
    if (!cls || !fClientSession || !fClientSession->GetLoggedUser() || !DefinedRight(ARight)) return false;
    // The denials are taken off the server's answer as well; otherwise a right removed in
    // HeldRights would come back through this path.
    return (TRights(fClientSession->RightsOnObjectRead(cls, RightsObjectID())) - DataDenyRights()).Check(ARight);
}

void TDataRecord::RaiseAccessDenied(const QString& ARights) {
    const int32_t caption = fFields->IndexOfCaptionField();
    const QString text = caption >= 0 ? V2Str(Value(caption)) : QString();
    IDataClass* cls = RightsClass();
    throw EAccessDenied(Format(QStringLiteral("You do not have '%s' right granted on %s%s"), ARights,
                               cls ? cls->GetJSName() : QString(),
                               text.isEmpty() ? QString() : QStringLiteral(": ") + text));
}

// Returns true or throws, never false, so callers may ignore the result. The message tells a right
// that is defined but not granted from one that the class does not know.
bool TDataRecord::CheckRight(const QString& ARight, bool AIgnoreUnknownRights) {
    if (CheckRightSilent(ARight, AIgnoreUnknownRights)) return true;
    if (const TRightInfo* info = DefinedRight(ARight)) RaiseAccessDenied(info->GetLabel());
    IDataClass* cls = RightsClass();
    throw EAccessDenied(Format(QStringLiteral("Right '%s' is not defined for %s"), ARight,
                               cls ? cls->GetJSName() : QString()));
}

// One granted right is enough. When none is, the error names all of them by label, or by the right
// itself where no label is defined. An empty list grants nothing and throws as well. The function
// can end without a return because RaiseAccessDenied always throws.
bool TDataRecord::CheckAnyRight(const QStringList& ARights, bool AIgnoreUnknownRights) {
    for (const QString& right : ARights)
        if (CheckRightSilent(right, AIgnoreUnknownRights)) return true;
    QStringList labels;
    for (const QString& right : ARights)
        labels << RightLabel(right);
    RaiseAccessDenied(labels.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------------------------------------
// TDataClass

bool TDataClass::CheckAnyRight(const TStringDynArray& ARights, bool AIgnoreUnknownRights) {
    QStringList rights;
    for (const QString& right : ARights)
        rights << right;
    return TDataRecord::CheckAnyRight(rights, AIgnoreUnknownRights);
}

QString TDataClass::RightsObjectID() {
    return SClassObjectID;
}

// The evaluation of a class has no parent; it is the one that its records build theirs upon.
ClientSecurity::TSecurity* TDataClass::Security() {
    if (!fSecurity && Meta()->HasSecurity()) BuildSecurity(nullptr, AvailableRights(), Pos("ID"));
    return fSecurity.get();
}

TRights TDataClass::HeldRights() {
    ClientSecurity::TSecurity* own = Security();
    return (own ? own->ObjectRights() : TRights()) - DataDenyRights();
}

TRightInfos* TDataClass::AvailableRights() {
    // The class keeps its own list: evaluations point at it, and a reloaded definition must not
    // take it away from under them.
    if (!fRightInfos) {
        TClassDefinition* definition = GetDefinition();
        fRightInfos = MakeRef<TRightInfos>();
        // Rights listed in the definition replace the initial ones altogether; only an empty list
        // leads to Init with the additional rights.
        if (definition->Rights()->Count() > 0)
            fRightInfos->Assign(definition->Rights());
        else
            fRightInfos->Init(this, definition->RightsAdditional());
    }
    return fRightInfos.get();
}
