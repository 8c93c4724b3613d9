// The request dispatch as a client meets it: the server object of the login tests behind the
// application server's socket server on loopback ports, a socket-protocol client (requests by path,
// raw frames for paths the table lacks, the pushes that arrive between responses) and plain HTTP
// exchanges.
#pragma once

#include "server/tests/GranteeTestSupport.h"
#include "server/tests/ProtocolClient.h"

#include "server/frontend/Server.SocketConnection.h"
#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"
#include "Common/tests/TestPorts.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <thread>

inline const QString SAdminGroupID = QStringLiteral("0000000000000000000000000000000A");

// One HTTP answer: status, header lines and body.
struct THTTPResult {
    int Status = 0;
    QString Headers;
    QByteArray Body;
};

// One HTTP/1.1 exchange on a fresh connection to the port, which the server closes after the
// answer. Further header lines ("Name: value") come after the authorization; one of them may name
// the content type of the body.
inline THTTPResult HttpExchange(uint16_t APort, const QByteArray& AMethod, const QByteArray& ATarget,
                                const QByteArray& ABody = {}, const QByteArray& AUserPassword = {},
                                const QList<QByteArray>& AHeaderLines = {}) {
    static boost::asio::io_context io;
    const std::unique_ptr<TTCPConnection> connection =
        TSocketConnection::Connect(io, QStringLiteral("127.0.0.1"), APort);
    connection->SetReadTimeout(20000);
    QByteArray request = AMethod + ' ' + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!AUserPassword.isEmpty()) request += "Authorization: Basic " + AUserPassword.toBase64() + "\r\n";
    bool typed = false;
    for (const QByteArray& line : AHeaderLines) {
        request += line + "\r\n";
        typed = typed || line.toLower().startsWith("content-type:");
    }
    if (!ABody.isEmpty() && !typed) request += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (!ABody.isEmpty() || AMethod == "POST" || AMethod == "PUT")
        request += "Content-Length: " + QByteArray::number(ABody.size()) + "\r\n";
    request += "\r\n" + ABody;
    connection->Write(request.constData(), request.size());
    QByteArray raw;
    try {
        for (;;) {
            char c;
            connection->ReadBuffer(&c, 1);
            raw += c;
        }
    } catch (const std::exception&) {
    }
    THTTPResult result;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    result.Status = raw.mid(9, 3).toInt();
    result.Headers = QString::fromUtf8(raw.left(end));
    result.Body = end < 0 ? QByteArray() : raw.mid(end + 4);
    return result;
}

class TDispatchServerTest : public TGranteeServerTest {
protected:
    std::unique_ptr<TYRSocketServer> Sockets;
    uint16_t HttpPort = 0;

    void SetUp() override {
        TGranteeServerTest::SetUp();
        if (HasFatalFailure()) return;
        Sockets = std::make_unique<TYRSocketServer>(Server.get());
        Sockets->SetPort(0);
        HttpPort = FreePort();
        Sockets->SetHttpPort(HttpPort);
        // The ports chosen here, not the configuration's.
        Sockets->TSocketServer::Start();
    }
    void TearDown() override {
        Sockets.reset();
        TGranteeServerTest::TearDown();
    }

    static uint16_t FreePort() { return TestPorts::FreeLoopbackPort(); }
    std::unique_ptr<TDispatchClient> Client(const QString& AComputer) {
        return std::make_unique<TDispatchClient>(Sockets->BoundSocketPort(), AComputer);
    }
    // A system user with that password, optionally a member of the group "admin".
    void AddUser(const QString& AID, const QString& AName, const QString& APassword, bool AAdmin = false) {
        const TRef<IServerSession> root = RootSession(AID.right(4).toLongLong(nullptr, 16) + 1000);
        root->GranteeAdd(AID, AName, AName, {}, true, 1, {}, {}, {}, AName + QStringLiteral("@example.org"),
                         0);
        root->GranteeResetPassword(AID, CryptPassword(APassword));
        if (AAdmin) root->GranteeRelationAdd(AID, SAdminGroupID);
        Server->ReleaseSession(root.get());
    }
    // The record that serves the client, held by the caller's hold.
    TYRSocketServerConnection* RecordOf(int64_t AServerConnectionID) {
        for (TSocketServerConnection* record : Sockets->Connections().ToArray())
            if (record->GetServerConnectionID() == AServerConnectionID)
                return static_cast<TYRSocketServerConnection*>(record);
        return nullptr;
    }
    // One HTTP/1.1 exchange on a fresh connection that the server closes after the answer.
    THTTPResult Http(const QByteArray& AMethod, const QByteArray& ATarget, const QByteArray& ABody = {},
                     const QByteArray& AUserPassword = {}, const QList<QByteArray>& AHeaderLines = {}) {
        return HttpExchange(HttpPort, AMethod, ATarget, ABody, AUserPassword, AHeaderLines);
    }
};
