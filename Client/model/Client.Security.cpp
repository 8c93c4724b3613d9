// The client's access evaluation of one record (a data record or a data class) for the logged-in
// user.
#include "Client/model/Client.Security.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

namespace ClientSecurity {

TSecurity::TSecurity(TSession* ASession, IDataClass* ADataClass, ::TSecurity* AParent,
                     TRightInfos* AAvailableRights, int32_t AIdx_ID, TRecord* AObject, IGrantee* AGrantee)
    : ::TSecurity(AParent, AAvailableRights, AGrantee), fSession(ASession), fObject(AObject),
      fIdx_ID(AIdx_ID), fDataClass(ADataClass) {}

bool TSecurity::IsMemberOf(IGrantee* AGrantee, const QString& AGroupName) {
    return AGrantee && AGrantee->IsMemberOf(AGroupName);
}

QByteArray TSecurity::Acl() {
    return fObject->Acl();
}

TRights TSecurity::EffectiveRights(IGrantee* AGrantee) {
    if (fObject->IsNew()) return MaximumRights();
    // The qualified name calls the shared evaluator; without the qualifier this override would
    // call itself without end.
    return ::TSecurity::EffectiveRights(AGrantee);
}

TRights TSecurity::ObjectRights() {
    // Not kept while new: the record's own list decides once it is stored.
    if (fObject->IsNew()) return MaximumRights();
    return EffectiveRights();
}

bool TSecurity::HasRight(const QString& ACode) {
    // Administrators are settled before ObjectRights is asked, so their answer never depends on
    // the access list. Without a grantee the list alone decides.
    return (fGrantee && fGrantee->IsAdministrator()) || ObjectRights().Have(ACode);
}

QString TSecurity::ObjectID() const {
    return fIdx_ID >= 0 ? V2Str(fObject->Value(fIdx_ID)) : QString();
}

// Rebuilds the whole text from fAcl: an entry for "ann" allowing w and c and denying d becomes
// "ann:w,c,-d", and entries are parted by ";".
void TSecurity::Save() {
    if (!HasRight(QString::fromLatin1(RightManageRights))) return;
    QString text;
    for (const TAce& entry : fAcl) {
        // An entry without a name is left out of the text; that is how an entry cleared by
        // RevokeRights disappears from the record.
        if (entry.Grantee.isEmpty()) continue;
        QStringList codes = entry.Allow.ToArray();
        for (const QString& denied : entry.Deny.ToArray())
            codes << u'-' + denied;
        text += entry.Grantee + u':' + TrimEx(codes.join(u','), u",") + u';';
    }
    fObject->SetAcl(TrimEx(text, u";").toUtf8());
}

template <class F> void TSecurity::Transact(F&& AChange) {
    const QByteArray text = fObject->Acl();
    const TAcl entries = fAcl;
    {
        // Runs only when AChange throws, since Dismiss follows it directly. The cached rights are
        // emptied as well, because they may have been worked out from the entries now being
        // withdrawn.
        TScopeGuard undo([&] {
            fObject->SetAcl(text);
            fAcl = entries;
            fEffectiveRights = TRights();
        });
        AChange();
        undo.Dismiss();
    }
}

void TSecurity::EnsureGranteeKnown(IGrantee* AGrantee) {
    TGrantees* list = nullptr;
    if (AGrantee->GetGranteeType() == GranteeTypeUser)
        list = fSession->GetUsers();
    else if (AGrantee->GetGranteeType() == GranteeTypeGroup)
        list = fSession->GetGroups();
    // A grantee of any other type leaves the list null and passes through without being added
    // anywhere.
    if (list && !list->GetByName(AGrantee->GetName())) list->Add(AGrantee);
}

void TSecurity::GrantRights(IGrantee* AGrantee, const TRights& AAllowed, const TRights& ADenied) {
    if (!AGrantee) throw Exception(QStringLiteral("Cannot grantRights() to undefined grantee!"));
    if (!HasRight(QString::fromLatin1(RightManageRights))) return;
    // Done outside Transact, so a grantee added here stays in the session's list even if the grant
    // itself is then refused.
    EnsureGranteeKnown(AGrantee);
    Transact([&] {
        const QString name = AGrantee->GetName();
        TAce* entry = TAclUtils::AceFind(fAcl, name);
        if (!entry) entry = TAclUtils::AceAdd(fAcl, name);
        entry->Allow = CondenseRights(AAllowed);
        entry->Deny = CondenseRights(ADenied);
        // Must come before the request, which sends the text that Save has just put into the
        // record.
        Save();
        if (!fObject->IsNew())
            fSession->RightsOnObjectGrant(fDataClass, ObjectID(), AGrantee->GetID(), fObject->Acl());
    });
    // Outside Transact on purpose of order: a failure while reading the entries back must not undo
    // a grant the server has already taken.
    Load();
}

void TSecurity::RevokeRights(IGrantee* AGrantee) {
    if (!AGrantee) throw Exception(QStringLiteral("Cannot revokeRights() to undefined grantee!"));
    if (!HasRight(QString::fromLatin1(RightManageRights))) return;
    Transact([&] {
        // The entry is emptied in place, not removed from fAcl; Save then skips it for want of a
        // name. A grantee with no entry still causes the save and the request.
        if (TAce* entry = TAclUtils::AceFind(fAcl, AGrantee->GetName())) *entry = TAce{};
        Save();
        fSession->RightsOnObjectRevoke(fDataClass, ObjectID(), AGrantee->GetID(), fObject->Acl());
    });
}

} // namespace ClientSecurity
