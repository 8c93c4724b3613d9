// The HTTP front end behind a login: the first byte chooses the method, the input's first line is
// the rest of the request line, and every request carries the credentials of an accepted user, so
// that what follows (header lines, form, JSON, multipart and chunked bodies) is read as a logged-in
// client's, with the configured body limit rather than the one before a login. Whatever the input,
// every answer is an HTTP answer and none carries the password.
#include "Communication/fuzz/FuzzConnection.h"
#include "Communication/Socket.Server.h"
#include "Communication/tests/Socket.TestConnection.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* SPassword = "s3cret-Fuzz";

struct TFuzzServer {
    QTemporaryDir Home;
    std::unique_ptr<TSocketServer> Server;

    TFuzzServer() {
        Environment().fLogDir = Home.filePath(QStringLiteral("logs/"));
        QDir().mkpath(Environment().fLogDir);
        LogSettings().fLogLevel = {llError};
        TRequestMappings::InitMappings(TTestServerConnection::Mappings());
        TTestServerConnection::AcceptLogin(QString(), QString());
        TTestServerConnection::AcceptLogin(QStringLiteral("alice"), QString::fromLatin1(SPassword));
        Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TTestServerConnection>);
        Server->SetHttpPort(8080);
        Server->SetHTTPHeaderDeadline(2000);
        Server->SetHTTPBodyTimeout(2000);
        Server->SetMaxRequestBodySize(4 << 20);
    }
};

TFuzzServer& FuzzServer() {
    static TFuzzServer server;
    return server;
}

constexpr const char* Methods[] = {"POST ", "PUT ", "GET "};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TFuzzServer& fuzz = FuzzServer();
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype lineEnd = rest.indexOf('\n');
    const QByteArray credentials = QByteArray("alice:") + SPassword;
    QByteArray input(Methods[data[0] % std::size(Methods)]);
    if (lineEnd < 0) {
        input += rest;
    } else {
        input += rest.left(lineEnd + 1);
        input += "Authorization: Basic " + credentials.toBase64() + "\r\n";
        input += rest.mid(lineEnd + 1);
    }
    QByteArray written;
    auto connection = std::make_unique<TFuzzConnection>(input.constData(), size_t(input.size()), &written);
    connection->SetPieceSize((data[0] & 0x70) == 0 ? 1 << 20 : (data[0] >> 4) & 7);
    fuzz.Server->ServeConnection(std::move(connection), 8080);
    if (!written.isEmpty() && !written.startsWith("HTTP/1.1 ")) std::abort();
    if (written.contains(SPassword) || written.contains(credentials.toBase64())) std::abort();
    return 0;
}
