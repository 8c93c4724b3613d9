// Rights on the server: the access-list evaluator that knows the session user's groups by name, and
// the rights service that stores access lists and rows and answers the checks.
#include "server/services/Server.SecurityManagement.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.GranteeService.h"

#include <memory>

namespace {

const QString SAclTable = QStringLiteral("SYS$ACL");
const QString SRightsTable = QStringLiteral("SYS$GRANTEE_RIGHTS");
const QString SAcl = QStringLiteral("ACL");
const QString SGrantee = QStringLiteral("GRANTEE");

bool IsClassObject(const QString& AObjectID) {
    return AObjectID == QStringView(SClassObjectID);
}

TStorageArray PrimaryStorage(IDataClass* ADataClass) {
    return TStorageArray{ADataClass->GetPrimaryStorage()};
}

TRef<IQuery> TableQuery(ITransaction* ATransaction, const TStorageArray& AStorages, const QString& ATable) {
    return ATransaction->Query(AStorages, ATable, QString(), true);
}

// The access-list text of the object in the rows read from SYS$ACL; empty when no row has it.
QByteArray _getACL(IData* ARows, const QString& AObjectID) {
    for (int32_t r = 0; ARows && r < ARows->GetRecordsCount(); ++r)
        if (V2Str(ARows->GetValueByName(r, SID)) == AObjectID)
            return V2Str(ARows->GetValueByName(r, SAcl)).toUtf8();
    return {};
}

// The evaluators of the class list and, above it, of the record list, built from SYS$ACL in the
// class's primary storage; either is missing when its list is empty or not stored.
struct TEvaluators {
    std::unique_ptr<ServerSecurity::TSecurity> Class;
    std::unique_ptr<ServerSecurity::TSecurity> Record;

    TEvaluators(ITransaction* ATransaction, IGrantee* AGrantee, const QStringList& AMemberOfNames,
                IDataClass* ADataClass, const QString& AObjectID) {
        const QString classID = ADataClass->GetID();
        const QStringList objects =
            IsClassObject(AObjectID) ? QStringList{classID} : QStringList{classID, AObjectID};
        const TDataArray result = TableQuery(ATransaction, PrimaryStorage(ADataClass), SAclTable)
                                      ->Where(SID, coIn, TVarUtils::StringArrayToVariantArray(objects))
                                      ->Select(TStringDynArray{SID, SAcl});
        IData* rows = result.empty() ? nullptr : result.front().get();
        if (!rows || rows->GetRecordsCount() == 0) return;
        TRightInfos* rights = ADataClass->AvailableRights();
        const QByteArray classAcl = _getACL(rows, classID);
        if (!classAcl.isEmpty()) {
            Class = std::make_unique<ServerSecurity::TSecurity>(classAcl, nullptr, rights, AGrantee,
                                                                AMemberOfNames);
            Class->Load();
        }
        const QByteArray recordAcl = _getACL(rows, AObjectID);
        if (!recordAcl.isEmpty()) {
            Record = std::make_unique<ServerSecurity::TSecurity>(recordAcl, Class.get(), rights, AGrantee,
                                                                 AMemberOfNames);
            Record->Load();
        }
    }

    // The record's evaluator when there is one, else the class's.
    ::TSecurity* Deciding() const { return Record ? Record.get() : Class.get(); }
};

// Every code of an access list must be one the class offers: a list naming another would be stored
// and then grant nothing, while the caller was told it had been granted.
void CheckAclCodes(IDataClass* ADataClass, const QByteArray& AACL) {
    const TRightInfos* rights = ADataClass->AvailableRights();
    const QString text = QString::fromUtf8(AACL);
    for (const QString& entry : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(u':');
        if (colon < 0) continue;
        for (const QString& code : TRights(entry.mid(colon + 1)).ToArray()) {
            const QString bare = TrimEx(TrimEx(code, u"-"), u"+");
            if (bare.isEmpty() || (rights && rights->GetByRight(bare))) continue;
            throw EServerError(Format("Right '%s' is not defined for %s", bare, ADataClass->GetLabel()));
        }
    }
}

// The built-in anonymous user is no stored grantee: a right naming it could not be kept, and a
// visitor without a login is asked to log in wherever a right is needed.
void RefuseAnonymous(const QString& AGranteeID, const QByteArray& AACL) {
    bool named = AGranteeID.compare(QStringView(SAnonymousGranteeID), Qt::CaseInsensitive) == 0;
    for (const QString& entry : QString::fromUtf8(AACL).split(u';', Qt::SkipEmptyParts))
        named = named || entry.section(u':', 0, 0).trimmed().compare(u"anonymous", Qt::CaseInsensitive) == 0;
    if (named)
        throw EServerError(QStringLiteral("The built-in user anonymous cannot be granted rights: a visitor "
                                          "without a login is asked to log in wherever a right is needed. "
                                          "Grant the right to a user or a group."));
}

} // namespace

void TSecurityManagementService::WriteRights(ITransaction* ATransaction, IDataClass* ADataClass,
                                             const QString& AObjectID, const QString& AGranteeID,
                                             const QByteArray& AACL, bool AGrant) {
    if (AGrant) RefuseAnonymous(AGranteeID, AACL);
    CheckAclCodes(ADataClass, AACL);
    const TRef<IStorages> working = ADataClass->GetWorkingStorages();
    const TStorageArray storages = working ? working->ToArray() : TStorageArray();
    // The class's own rows are kept under its ID, where the checks read them.
    const QString object = IsClassObject(AObjectID) ? ADataClass->GetID() : AObjectID;
    InTransaction(ATransaction, [&] {
        TableQuery(ATransaction, storages, SRightsTable)
            ->Where(SGrantee, coEqual, AGranteeID)
            ->And(SID, coEqual, object)
            ->Delete();
        if (AGrant)
            TableQuery(ATransaction, storages, SRightsTable)
                ->Insert(std::vector<TParameterRec>{{SGrantee, AGranteeID}, {SID, object}});
        TableQuery(ATransaction, storages, SAclTable)->Where(SID, coEqual, object)->Delete();
        TableQuery(ATransaction, storages, SAclTable)
            ->Insert(std::vector<TParameterRec>{{SID, object}, {SAcl, QString::fromUtf8(AACL)}});
    });
}

void TSecurityManagementService::RightsOnObjectGrant(ITransaction* ATransaction, IDataClass* ADataClass,
                                                     const QString& AObjectID, const QString& AGranteeID,
                                                     const QByteArray& AACL) {
    WriteRights(ATransaction, ADataClass, AObjectID, AGranteeID, AACL, true);
}

void TSecurityManagementService::RightsOnObjectRevoke(ITransaction* ATransaction, IDataClass* ADataClass,
                                                      const QString& AObjectID, const QString& AGranteeID,
                                                      const QByteArray& AACL) {
    WriteRights(ATransaction, ADataClass, AObjectID, AGranteeID, AACL, false);
}

QString TSecurityManagementService::RightsOnObjectRead(ITransaction* ATransaction, IGrantee* AGrantee,
                                                       const QStringList& AGranteeMemberOfNames,
                                                       IDataClass* ADataClass, const QString& AObjectID) {
    const TEvaluators evaluators(ATransaction, AGrantee, AGranteeMemberOfNames, ADataClass, AObjectID);
    ::TSecurity* deciding = evaluators.Deciding();
    return deciding ? deciding->EffectiveRights().ToString() : QString();
}

bool TSecurityManagementService::CheckRight(ITransaction* ATransaction, IGrantee* AGrantee,
                                            const QStringList& AGranteeMemberOfNames, IDataClass* ADataClass,
                                            const QString& AObjectID, const QString& ARight) {
    const TEvaluators evaluators(ATransaction, AGrantee, AGranteeMemberOfNames, ADataClass, AObjectID);
    ::TSecurity* deciding = evaluators.Deciding();
    return deciding && deciding->CheckRight(ARight);
}

bool TSecurityManagementService::CheckAccessRight(ITransaction* ATransaction, IGrantee* AGrantee,
                                                  const QStringList& AGranteeMemberOfIDs,
                                                  IDataClass* ADataClass, const QString& AObjectID) {
    QStringList identities = AGranteeMemberOfIDs;
    identities.append(AGrantee->GetID());
    const QString key = IsClassObject(AObjectID) ? ADataClass->GetID() : AObjectID;
    const TDataArray result = TableQuery(ATransaction, PrimaryStorage(ADataClass), SRightsTable)
                                  ->Where(SID, coEqual, key)
                                  ->And(SGrantee, coIn, TVarUtils::StringArrayToVariantArray(identities))
                                  ->Select(TStringDynArray{SGrantee, SID});
    return !result.empty() && result.front() && result.front()->GetRecordsCount() > 0;
}

#include "moc_Server.SecurityManagement.cpp"
