// HTTP request handling without a socket: the input, after a method the first byte chooses, is
// what a client sends on a fresh connection, served by the socket server with the test
// connection record (logins, the echo, served files). Whatever the input, every answer is an HTTP answer
// and none names the server's web folder.
#include "Communication/fuzz/FuzzConnection.h"
#include "Communication/Socket.Server.h"
#include "Communication/tests/Socket.TestConnection.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

struct TFuzzServer {
    QTemporaryDir Home;
    QString WebRoot;
    std::unique_ptr<TSocketServer> Server;

    TFuzzServer() {
        Environment().fLogDir = Home.filePath(QStringLiteral("logs/"));
        QDir().mkpath(Environment().fLogDir);
        LogSettings().fLogLevel = {llError};
        WebRoot = Home.filePath(QStringLiteral("web"));
        QDir().mkpath(WebRoot + QStringLiteral("/.well-known/acme-challenge"));
        QFile page(WebRoot + QStringLiteral("/index.html"));
        if (page.open(QIODevice::WriteOnly)) page.write("<p>page</p>");
        TRequestMappings::InitMappings(TTestServerConnection::Mappings());
        TTestServerConnection::AcceptLogin(QString(), QString());
        TTestServerConnection::AcceptLogin(QStringLiteral("alice"), QStringLiteral("secret"));
        TTestServerConnection::SetWebRoot(WebRoot);
        Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TTestServerConnection>);
        Server->SetHttpPort(8080);
        Server->SetHTTPHeaderDeadline(2000);
        Server->SetMaxRequestBodySize(1 << 20);
    }
};

TFuzzServer& FuzzServer() {
    static TFuzzServer server;
    return server;
}

constexpr const char* Methods[] = {"GET ", "POST ", "PUT ", "OPTIONS ", "HEAD ", "CONNECT "};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TFuzzServer& fuzz = FuzzServer();
    // Only the HTTP methods lead to the front end; anything else waits out the unknown protocol.
    QByteArray input(Methods[data[0] % std::size(Methods)]);
    input.append(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray written;
    auto connection = std::make_unique<TFuzzConnection>(input.constData(), size_t(input.size()), &written);
    connection->SetPieceSize((data[0] & 0x70) == 0 ? 1 << 20 : (data[0] >> 4) & 7);
    // The plain HTTP port of a server without TLS, or the socket port.
    fuzz.Server->ServeConnection(std::move(connection), data[0] & 0x80 ? 8080 : 8090);
    if (!written.isEmpty() && !written.startsWith("HTTP/1.1 ")) std::abort();
    if (written.contains(fuzz.WebRoot.toUtf8())) std::abort();
    return 0;
}
