// A running socket server with the test connection record, test certificates made with the openssl
// command line, socket-protocol and HTTP clients over real loopback connections, and the default
// log's text.
#pragma once

#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.Server.h"
#include "Communication/tests/Socket.TestConnection.h"
#include "Communication/tests/TestSockets.h"

#include "Common/Common.Log.h"

#include <boost/asio/ssl/context.hpp>

#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace ServerTestKit {

// A port that was free a moment ago: the ports of the HTTP and HTTPS listeners cannot be 0.
inline uint16_t FreePort() { return TestPorts::FreeLoopbackPort(); }

// A self-signed certificate for "localhost" and its key, the key enciphered with "secret".
struct TTestCertificate {
    // The folder and both files go when this object is destroyed, so Cert and Key, which are paths
    // and not contents, are usable only while it lives.
    QTemporaryDir Dir;
    QString Cert;
    QString Key;
    static constexpr const char* Password = "secret";

    TTestCertificate() {
        Cert = Dir.filePath(QStringLiteral("cert.pem"));
        Key = Dir.filePath(QStringLiteral("key.pem"));
        // The subject name has to stay "localhost", the host Secure() connects to. The certificate
        // is valid for two days and is made anew in each process that asks for it.
        RunTool(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-keyout"), Key, QStringLiteral("-out"), Cert,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=localhost"), QStringLiteral("-passout"),
                 QStringLiteral("pass:") + QLatin1String(Password)});
    }
};

// Built by the first call and shared afterwards, so the slow key generation runs once per process.
// Initialisation of a function's static is thread-safe.
inline const TTestCertificate& Certificate() {
    static TTestCertificate certificate;
    return certificate;
}

// A TLS client context that trusts the test certificate.
inline std::unique_ptr<boost::asio::ssl::context> ClientTLS() {
    auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    // The certificate is self-signed and therefore its own trust anchor: loading it as a verify
    // file is enough, with no separate authority.
    context->load_verify_file(Certificate().Cert.toStdString());
    // Under OpenSSL's default mode a client handshake goes on even when verification fails, so a
    // wrong certificate would not be noticed.
    context->set_verify_mode(boost::asio::ssl::verify_peer);
    return context;
}

// Save() comes first because the text is read from the file on disk. A log that is not a TLog, or
// a file that cannot be opened, also gives an empty string, so an empty result does not prove that
// nothing was logged.
inline QString LogText() {
    Log()->Save();
    auto* log = dynamic_cast<TLog*>(Log());
    QFile file(log ? log->FileName() : QString());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// Polls until the condition holds or the time is up.
template <class F> bool WaitFor(F condition, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the clock, so it is called at least once even with a limit of
    // 0, and one that already holds returns without a sleep. The wait can overrun by one sleep
    // plus the condition's own running time.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The socket protocol's client side, as much as the tests need: the opening, then requests.
class TSocketClient {
public:
    // Constructing the client already runs the opening on the wire, so it blocks and can throw. A
    // serverID other than 0 asks to reconnect to that record; with the defaults the client is a
    // new one named "PC-4711".
    explicit TSocketClient(std::unique_ptr<TTCPConnection> connection, int64_t clientID = 4711,
                           int64_t serverID = 0, int32_t timeout = 10000)
        : Connection(std::move(connection)), Timeout(timeout) {
        Info.clientConnectionID = clientID;
        Info.serverConnectionID = serverID;
        Info.app = QStringLiteral("desktop");
        Info.computer = QStringLiteral("PC-") + QString::number(clientID);
        Info.os = QStringLiteral("Linux");
        Info.reason = serverID != 0 ? crReconnect : crConnect;
        // Set before the opening, so that a server which never answers cannot hold the constructor
        // for ever.
        Connection->SetReadTimeout(Timeout);
        WriteConnectionOpening(*Connection, Info);
        // The answer is read into the same Info that was sent, and Call() takes both connection
        // ids from there.
        ReadConnectionInfo(*Connection, Info);
    }

    // One request and its response; the response's results.
    TRef<TParameters> Call(int32_t id, std::initializer_list<std::pair<const char*, TVariant>> params = {},
                           const QByteArray& attachment = QByteArray()) {
        TSocketRequest request(Connection.get());
        request.SetRid(id);
        request.SetCID(Info.clientConnectionID);
        request.SetSID(Info.serverConnectionID);
        for (const auto& [name, value] : params)
            request.AddParam(QString::fromLatin1(name), value);
        // Null and empty differ here: the default QByteArray() sends no attachment, while
        // QByteArray("") is not null and sends one of zero bytes.
        if (!attachment.isNull())
            request.GetData()->Add(new TMemoryStream(attachment), false, true, QString(), QString(),
                                   QString(), false, QStringLiteral("memory"));
        request.Send();
        TSocketResponse response(Connection.get());
        response.Receive(Timeout);
        // Without this an answer that has no attachment would leave the bytes of the previous call
        // in place.
        LastAttachment.clear();
        if (response.IsDataStored() && response.GetData()->Count() > 0) {
            TStream* stream = response.GetData()->Get(0)->GetStream();
            // Rewound so that the read covers the stream from its start. Further attachments of
            // the response are ignored.
            stream->SetPosition(0);
            LastAttachment = stream->ReadAll();
        }
        return TRef<TParameters>(response.GetResults());
    }
    bool Login(const QString& user = QStringLiteral("alice"),
               const QString& password = QStringLiteral("secret")) {
        const TRef<TParameters> results = Call(
            TTestServerConnection::Login, {{"username", TVariant(user)}, {"password", TVariant(password)}});
        // Both defaults are false, so a response without "loginSuccess" counts as a refused login.
        return V2Bool(results->Value(QStringLiteral("loginSuccess"), TVariant(false)), false);
    }

    std::unique_ptr<TTCPConnection> Connection;
    int32_t Timeout;
    TConnectionInfo Info;
    QByteArray LastAttachment;
};

inline std::unique_ptr<TTCPConnection> Plain(uint16_t port) {
    // Static because a socket refers to its io_context and must not outlive it; the returned
    // connections share this one.
    static boost::asio::io_context io;
    return TSocketConnection::Connect(io, QStringLiteral("127.0.0.1"), port);
}

inline std::unique_ptr<TTCPConnection> Secure(uint16_t port, boost::asio::ssl::context& tls) {
    static boost::asio::io_context io;
    return TTLSConnection::Connect(io, tls, QStringLiteral("localhost"), port, 10000);
}

// One HTTP response as it came.
struct THTTPAnswer {
    int Status = 0;
    QByteArray StatusLine;
    THTTPHeaders Headers;
    QByteArray Body;
    // Set only when the body was read up to the end of the connection. An answer with a length
    // leaves it false, even if the peer closes afterwards.
    bool Closed = false;

    QString Header(const char* name) const { return Headers.Values(QString::fromLatin1(name)); }
};

// Takes one byte at a time so that nothing behind the line end is consumed; the body must still be
// there for the next read. A blank line comes back empty, which ends the headers in ReadAnswer().
inline QByteArray ReadLine(TTCPConnection& connection) {
    QByteArray line;
    char c = 0;
    while (true) {
        connection.ReadBuffer(&c, 1);
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

// Reads one response: the body by its length, or up to the end of the connection without one.
inline THTTPAnswer ReadAnswer(TTCPConnection& connection, bool headOnly = false) {
    THTTPAnswer answer;
    answer.StatusLine = ReadLine(connection);
    // In "HTTP/1.1 200 OK" the version fills positions 0 to 7 and a space position 8, so the code
    // is the three characters from 9. Anything that is not a number gives 0.
    answer.Status = answer.StatusLine.mid(9, 3).toInt();
    for (QByteArray line = ReadLine(connection); !line.isEmpty(); line = ReadLine(connection)) {
        // Split at the first colon only, so a value such as "10:20" stays whole.
        const qsizetype colon = line.indexOf(':');
        answer.Headers.Add(QString::fromLatin1(line.left(colon)),
                           QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    // These answers carry no body even if they announce a length, and reading on would wait for
    // bytes that never come. After a 100 the caller reads the final answer with a second call.
    if (headOnly || answer.Status == 100 || answer.Status == 304) return answer;
    bool ok = false;
    const int64_t length = answer.Header("Content-Length").toLongLong(&ok);
    if (ok) {
        answer.Body.resize(qsizetype(length));
        connection.ReadBuffer(answer.Body.data(), length);
        return answer;
    }
    // Without a length the end of the connection marks the end of the body, so the loop is left
    // only through an exception. Bytes received until then stay in Body.
    try {
        for (;;) {
            char c;
            connection.ReadBuffer(&c, 1);
            answer.Body += c;
        }
    } catch (const EConnectionClosed&) {
        answer.Closed = true;
    } catch (const ESocketError&) {
        answer.Closed = true;
    }
    return answer;
}

// True when the peer closes the connection within the time, without sending anything.
inline bool ClosedWithoutAnswer(TTCPConnection& connection, int milliseconds = 5000) {
    // The new timeout stays on the connection after the return.
    connection.SetReadTimeout(milliseconds);
    try {
        char c;
        connection.ReadBuffer(&c, 1);
        return false;
    } catch (const EConnectionClosed&) {
        return true;
    } catch (const EReadTimeout&) {
        // A timeout means the peer is silent but still connected. This handler stands before the
        // one for ESocketError because the first matching handler wins.
        return false;
    } catch (const ESocketError&) {
        // A connection that breaks with an error counts as closed, just like an orderly end.
        return true;
    }
}

// Reads with headOnly off, so a HEAD request has to be written and read separately, or its
// announced length would be waited for.
inline THTTPAnswer Exchange(TTCPConnection& connection, const QByteArray& request) {
    connection.Write(request.constData(), request.size());
    return ReadAnswer(connection);
}

// A server with the test connection record on free loopback ports; the logins "alice" with "secret"
// and "bob" with "builder".
class ServerTest : public ::testing::Test {
protected:
    // Leaves the server configured but not started, so a test can still set ports, certificate or
    // web root before it calls Start().
    void SetUp() override {
        LogSettings().fLogLevel = {llError, llOperation, llInfo};
        TRequestMappings::InitMappings(TTestServerConnection::Mappings());
        // Mappings and logins are shared by the whole process, so those of an earlier test would
        // otherwise still be in force.
        TTestServerConnection::ClearLogins();
        TTestServerConnection::AcceptLogin(QStringLiteral("alice"), QStringLiteral("secret"));
        TTestServerConnection::AcceptLogin(QStringLiteral("bob"), QStringLiteral("builder"));
        Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TTestServerConnection>);
        // Port 0 lets the system pick a free port, which SocketPort() reports once the server is
        // bound.
        Server->SetPort(0);
    }
    void TearDown() override {
        // The server goes first, because its connections use the web root and the mappings that
        // are reset next.
        Server.reset();
        TTestServerConnection::SetWebRoot(QString());
        TRequestMappings::ClearMappings();
    }
    void WithCertificate() {
        Server->SetCert(Certificate().Cert);
        Server->SetCertKey(Certificate().Key);
        Server->SetCertPassword(QString::fromLatin1(TTestCertificate::Password));
    }
    // Starts with the test certificate, an HTTP port and an HTTPS port; the two ports.
    std::pair<uint16_t, uint16_t> StartWithHTTPS() {
        WithCertificate();
        const uint16_t httpPort = FreePort();
        const uint16_t httpsPort = FreePort();
        Server->SetHttpPort(httpPort);
        Server->SetHttpsPort(httpsPort);
        Server->Start();
        return {httpPort, httpsPort};
    }
    uint16_t SocketPort() const { return Server->BoundSocketPort(); }
    // Returns null when no record has the id. The cast holds because SetUp() gives the server a
    // factory for TTestServerConnection; the pointer is to the server's live record, not to a
    // copy.
    TTestServerConnection* RecordOf(int64_t serverConnectionID) {
        for (TSocketServerConnection* record : Server->Connections().ToArray())
            if (record->GetServerConnectionID() == serverConnectionID)
                return static_cast<TTestServerConnection*>(record);
        return nullptr;
    }

    std::unique_ptr<TSocketServer> Server;
};

} // namespace ServerTestKit
