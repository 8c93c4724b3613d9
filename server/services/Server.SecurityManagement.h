// Rights on the server: the access-list evaluator that knows the session user's groups by name, and
// the rights service that stores access lists and access rows on grant and revoke and answers the
// checks from them. The session's check operations call the service; only the administrator test
// and the stored lists and rows decide.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Security.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Service.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The object ID that stands for a data class itself rather than one of its records.
inline constexpr char16_t SClassObjectID[] = u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

namespace ServerSecurity {

// An access list read from SYS$ACL; the user's groups are the names given, compared exactly.
class TSecurity : public ::TSecurity {
    Q_GADGET
    QV_OBJECT(ServerSecurity::TSecurity)
public:
    TSecurity(const QByteArray& AAcl, ::TSecurity* AParent, TRightInfos* AAvailableRights, IGrantee* AGrantee,
              const QStringList& AGranteeMemberOf)
        : ::TSecurity(AParent, AAvailableRights, AGrantee), fAcl(AAcl), fGranteeMemberOf(AGranteeMemberOf) {}

    bool IsMemberOf(IGrantee*, const QString& AGroupName) override {
        return fGranteeMemberOf.contains(AGroupName, Qt::CaseSensitive);
    }
    QByteArray Acl() override { return fAcl; }

private:
    QByteArray fAcl;
    QStringList fGranteeMemberOf;
};

} // namespace ServerSecurity

class TSecurityManagementService : public TBaseService, public virtual ISecurityManagementService {
    Q_GADGET
    QV_OBJECT(TSecurityManagementService)
public:
    using TBaseService::TBaseService;

    void RightsOnObjectGrant(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                             const QString& AGranteeID, const QByteArray& AACL) override;
    void RightsOnObjectRevoke(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                              const QString& AGranteeID, const QByteArray& AACL) override;
    QString RightsOnObjectRead(ITransaction* ATransaction, IGrantee* AGrantee,
                               const QStringList& AGranteeMemberOfNames, IDataClass* ADataClass,
                               const QString& AObjectID) override;
    bool CheckRight(ITransaction* ATransaction, IGrantee* AGrantee, const QStringList& AGranteeMemberOfNames,
                    IDataClass* ADataClass, const QString& AObjectID, const QString& ARight) override;
    bool CheckAccessRight(ITransaction* ATransaction, IGrantee* AGrantee,
                          const QStringList& AGranteeMemberOfIDs, IDataClass* ADataClass,
                          const QString& AObjectID) override;

private:
    // The statements of a grant (with the new access row) or a revoke, between Start and Commit.
    static void WriteRights(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                            const QString& AGranteeID, const QByteArray& AACL, bool AGrant);
};
