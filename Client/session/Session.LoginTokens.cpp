// The login tokens of a client session: a token the server issues to the logged-in user for a later
// login without the password (sent in its place), and its revocation.
#include "Client/session/Session.LoginTokens.h"

#include "Client/session/Session.Socket.Requests.h"
#include "Client/session/Session.Socket.h"
#include "Common/Common.Exception.h"

using namespace ClientRequests;

namespace {

TSocketClientConnection& ConnectionOf(ISession* ASession) {
    auto* session = dynamic_cast<TClientSession*>(ASession);
    TSocketClientConnection* connection = session ? session->SocketConnection() : nullptr;
    if (!connection) throw Exception(QStringLiteral("The session talks to no server: it has no login tokens"));
    return *connection;
}

} // namespace

QString IssueLoginToken(ISession* ASession, int32_t AValidityMinutes, const QString& APurpose) {
    TExchange exchange(ConnectionOf(ASession), RequestID::GranteeLoginTokenIssue, nullptr);
    exchange.Add("validity", TVariant(AValidityMinutes)).Add("purpose", TVariant(APurpose));
    return V2Str(exchange.Post().GetResults()->Value(QStringLiteral("logintoken")));
}

bool RevokeLoginToken(ISession* ASession, const QString& AToken) {
    TExchange exchange(ConnectionOf(ASession), RequestID::GranteeLoginTokenRevoke, nullptr);
    exchange.Add("logintoken", TVariant(AToken));
    return V2Bool(exchange.Post().GetResults()->Value(QStringLiteral("revoked")), false);
}
