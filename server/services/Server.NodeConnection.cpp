// How the nodes of one system reach each other.
#include "server/services/Server.NodeConnection.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Communication/Socket.ClientConnection.h"
#include "Communication/Socket.RequestIDs.h"

namespace NodeConnection {

int32_t SplitHost(const QString& AHost, QString& AName, bool& AIsNumber) {
    const qsizetype colon = AHost.indexOf(u':');
    AName = colon >= 0 ? AHost.left(colon) : AHost;
    AIsNumber = true;
    return colon >= 0 ? AHost.mid(colon + 1).toInt(&AIsNumber) : DefaultNodePort;
}

std::unique_ptr<TSocketClientConnection> Open(IyrServer* AServer, const QString& AHost) {
    auto connection = std::make_unique<TSocketClientConnection>();
    QString name;
    bool isNumber = false;
    const int32_t port = SplitHost(AHost, name, isNumber);
    if (!isNumber)
        throw EConvertError(Format("'%s' is not a valid integer value", AHost.mid(AHost.indexOf(u':') + 1)));
    connection->SetHost(name);
    connection->SetPort(port);
    connection->SetApplicationType(QString::fromUtf16(SNodeApplicationType));
    // Nodes of one installation talk over their own network; a node without a certificate serves
    // its socket port in the clear.
    connection->SetAllowUnencrypted(true);
    connection->Connect();

    IyrServerConfiguration* configuration = AServer->GetConfiguration();
    const TRef<TParameters> params(new TParameters());
    params->Add(QStringLiteral("serverHost"), TVariant(AHost), false);
    params->Add(QStringLiteral("username"),
                TVariant(configuration ? configuration->LicenseServerUser() : QString()), false);
    // The configuration holds the password as typed; a socket login carries it scrambled, as every
    // client sends it.
    params->Add(QStringLiteral("password"),
                TVariant(CryptPassword(configuration ? configuration->LicenseServerPassword() : QString())), false);
    params->Add(QStringLiteral("COMPUTER_NAME"), TVariant(Environment().fComputer), false);
    params->Add(QStringLiteral("COMPUTER_UID"), TVariant(Environment().GetComputerUID()), false);
    params->Add(QStringLiteral("APP_TYP"), TVariant(QString::fromUtf16(SNodeApplicationType)), false);
    // A node must reach the node it asked for, never one it is sent on to.
    params->Add(QStringLiteral("loginRedirect"), TVariant(false), false);
    connection->PostRequest(RequestID::Login, params.get(), nullptr, nullptr, false, 0, true);
    return connection;
}

bool MayActForNodes(IyrServer* AServer, IServerSession* ACaller) {
    if (!ACaller) return true;
    if (const TRef<IServerSession> root = AServer->GetSession(); root && root.get() == ACaller) return true;
    const TRef<ISessionGrantee> grantee = ACaller->Grantee();
    if (!grantee) return false;
    if (grantee->IsAdministrator()) return true;
    IyrServerConfiguration* configuration = AServer->GetConfiguration();
    const QString nodeUser = configuration ? configuration->LicenseServerUser() : QString();
    return !nodeUser.isEmpty() && grantee->GetName().compare(nodeUser, Qt::CaseInsensitive) == 0;
}

} // namespace NodeConnection
