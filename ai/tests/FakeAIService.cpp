// A chat service on loopback HTTPS for the AI driver tests.
#include "ai/tests/FakeAIService.h"

#include "Common/tests/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <strings.h>
#include <sys/socket.h>

namespace FakeAI {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Runs one openssl command and turns a failure into a non-fatal gtest failure showing the
// arguments and the tool's errors. It returns either way, so the caller goes on to its next
// command.
void OpenSSL(const QStringList& AArguments) {
    const TToolResult run = RunTool(QStringLiteral("openssl"), AArguments, {});
    if (!run.Succeeded())
        ADD_FAILURE() << "openssl " << AArguments.join(u' ').toStdString() << ": "
                      << run.Errors.toStdString();
}

// Builds the certificate files in its constructor. The temporary directory is a member because
// QTemporaryDir deletes its contents when destroyed, so the paths in Files are good only while
// this object lives.
struct TCertificateFolder {
    QTemporaryDir Dir;
    TCertificates Files;

    TCertificateFolder() {
        const auto path = [&](const char* AName) { return Dir.filePath(QLatin1String(AName)); };
        // Each use of these arguments makes a fresh P-256 key. -nodes leaves it unencrypted, so
        // neither openssl nor the TLS context that loads it later needs a passphrase.
        const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        OpenSSL(QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                << ecKey
                << QStringList{QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"),
                               path("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Quorvane Test CA"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        // Makes only a key and a signing request. The leaf's extensions come from the file written
        // next, and the CA signs with it further down.
        OpenSSL(QStringList{QStringLiteral("req")}
                << ecKey
                << QStringList{QStringLiteral("-keyout"), path("leaf.key"), QStringLiteral("-out"),
                               path("leaf.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
        QFile extensions(path("leaf.ext"));
        if (extensions.open(QIODevice::WriteOnly))
            extensions.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                             "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
        // Flushes the extensions to disk before the separate openssl process reads them.
        extensions.close();
        OpenSSL({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("leaf.csr"),
                 QStringLiteral("-CA"), path("ca.pem"), QStringLiteral("-CAkey"), path("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), path("leaf.pem"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), path("leaf.ext")});
        // Carries the same localhost name as the leaf but signs itself, so a client that rejects
        // it does so over trust and not over a host name mismatch.
        OpenSSL(QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                << ecKey
                << QStringList{QStringLiteral("-keyout"), path("untrusted.key"), QStringLiteral("-out"),
                               path("untrusted.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                               QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost")});
        Files = {path("ca.pem").toStdString(), path("leaf.pem").toStdString(), path("leaf.key").toStdString(),
                 path("untrusted.pem").toStdString(), path("untrusted.key").toStdString()};
    }
};

// Compares lengths first, so "Accept" never matches "Accept-Encoding" although strncasecmp would
// find the first 6 characters equal.
bool SameName(const std::string& A, const std::string& B) {
    return A.size() == B.size() && strncasecmp(A.c_str(), B.c_str(), A.size()) == 0;
}

} // namespace

// The function-local static makes the files on the first call, even if several threads arrive
// together, and keeps them until the program exits. Later services reuse them without running
// openssl again.
const TCertificates& Certificates() {
    static const TCertificateFolder folder;
    return folder.Files;
}

std::string TRecordedRequest::Header(const std::string& AName) const {
    for (const auto& [name, value] : Headers)
        if (SameName(name, AName)) return value;
    return {};
}

// Repeated headers stay separate entries in Headers, so a request sending "X-Key" and "x-key"
// counts 2 here while Header gives only the first value.
int TRecordedRequest::HeaderCount(const std::string& AName) const {
    int count = 0;
    for (const auto& header : Headers)
        count += SameName(header.first, AName) ? 1 : 0;
    return count;
}

// State shared by the test's thread, the accepting thread and one serving thread per connection.
// Lock guards Stopping, Script, Requests, Connections, Open and Servers. Io is never run, since
// all socket calls here are blocking; it comes before Acceptor so that it is destroyed after it.
struct TFakeAIService::TState {
    asio::io_context Io;
    asio::ssl::context Tls{asio::ssl::context::tls_server};
    tcp::acceptor Acceptor{Io};
    std::thread Acceptance;

    mutable std::mutex Lock;
    std::condition_variable Stopped;
    bool Stopping = false;
    TScript Script = [](const TRecordedRequest&) { return TScriptedReply{200, "{}"}; };
    std::vector<TRecordedRequest> Requests;
    int Connections = 0;
    // The sockets being served, shut down when the service stops so that no thread stays in a read.
    std::set<int> Open;
    std::vector<std::thread> Servers;
};

TFakeAIService::TFakeAIService(bool ATrusted) : fState(std::make_unique<TState>()) {
    const TCertificates& files = Certificates();
    fState->Tls.use_certificate_chain_file(ATrusted ? files.LeafCert : files.UntrustedCert);
    fState->Tls.use_private_key_file(ATrusted ? files.LeafKey : files.UntrustedKey, asio::ssl::context::pem);
    // Port 0 lets the system choose a free port, so services can run side by side; the real number
    // is read back after the bind.
    const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
    fState->Acceptor.open(local.protocol());
    fState->Acceptor.bind(local);
    fState->Acceptor.listen();
    fPort = fState->Acceptor.local_endpoint().port();
    // Started last, because the new thread uses the acceptor and the TLS context at once.
    fState->Acceptance = std::thread([this] { AcceptLoop(); });
}

// Stops in a fixed order: flag and sockets, silent waiters, the accepting thread, then the serving
// threads. All must be joined before fState goes, as they work on it until they return.
TFakeAIService::~TFakeAIService() {
    {
        const std::lock_guard guard(fState->Lock);
        fState->Stopping = true;
        // Only shuts the socket down, which ends a blocked read or write. Closing the descriptor
        // stays with the Serve thread that owns it.
        for (const int fd : fState->Open)
            ::shutdown(fd, SHUT_RDWR);
    }
    fState->Stopped.notify_all();
    // Wakes the accept that waits for the next connection.
    ::shutdown(fState->Acceptor.native_handle(), SHUT_RDWR);
    // Once this thread has ended, nothing can add to Servers, so the swap below catches every
    // serving thread.
    fState->Acceptance.join();
    std::vector<std::thread> servers;
    {
        const std::lock_guard guard(fState->Lock);
        servers.swap(fState->Servers);
    }
    // Joined without the lock, because each Serve takes it to remove its descriptor before
    // returning; joining under the lock would deadlock.
    for (std::thread& server : servers)
        server.join();
}

std::string TFakeAIService::Endpoint() const {
    return "https://localhost:" + std::to_string(fPort);
}

void TFakeAIService::Reply(TScript AScript) {
    const std::lock_guard guard(fState->Lock);
    fState->Script = std::move(AScript);
}

// Captures a copy of the reply, so the caller's object may go away, and gives that same answer to
// each request until the script is replaced.
void TFakeAIService::Reply(const TScriptedReply& AReply) {
    Reply([AReply](const TRecordedRequest&) { return AReply; });
}

std::vector<TRecordedRequest> TFakeAIService::Requests() const {
    const std::lock_guard guard(fState->Lock);
    return fState->Requests;
}

int TFakeAIService::Connections() const {
    const std::lock_guard guard(fState->Lock);
    return fState->Connections;
}

void TFakeAIService::AcceptLoop() {
    for (;;) {
        boost::system::error_code error;
        tcp::socket socket(fState->Io);
        fState->Acceptor.accept(socket, error);
        // Taken after the blocking accept and held until the descriptor is in Open. The destructor
        // therefore either finds it there and shuts it down, or has already set Stopping and the
        // loop returns.
        const std::lock_guard guard(fState->Lock);
        // Checked before the error, because the shutdown that wakes the accept may itself be
        // reported as one, and continuing would keep the thread from ending.
        if (fState->Stopping) return;
        if (error) continue;
        ++fState->Connections;
        // Gives up ownership, so this local socket does not close the descriptor at the end of the
        // round; Serve wraps it again.
        const int fd = socket.release();
        fState->Open.insert(fd);
        fState->Servers.emplace_back([this, fd] { Serve(fd); });
    }
}

// Serves one connection on its own thread: handshake, then requests in turn until an error, a
// silent reply or a request without keep-alive. A failed handshake skips the loop but still
// reaches the clean-up, and the connection stays counted.
void TFakeAIService::Serve(int AFd) {
    tcp::socket socket(fState->Io, tcp::v4(), AFd);
    asio::ssl::stream<tcp::socket&> stream(socket, fState->Tls);
    boost::system::error_code error;
    stream.handshake(asio::ssl::stream_base::server, error);
    // Kept across rounds, since a read may take in bytes of the following request that the next
    // read needs.
    boost::beast::flat_buffer buffer;
    while (!error) {
        http::request<http::string_body> request;
        http::read(stream, buffer, request, error);
        if (error) break;
        TRecordedRequest recorded;
        recorded.Method = std::string(request.method_string());
        recorded.Target = std::string(request.target());
        for (const auto& field : request)
            recorded.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        recorded.Body = request.body();
        TScript script;
        {
            const std::lock_guard guard(fState->Lock);
            // Recorded before the script runs, so a script that asks for Requests() finds the
            // current request already in the list.
            fState->Requests.push_back(recorded);
            script = fState->Script;
        }
        // Runs a copy of the script outside the lock, so it may call Reply() or Requests() on this
        // service without deadlock, and a slow script does not hold up other connections.
        const TScriptedReply reply = script(recorded);
        if (reply.Silent) {
            std::unique_lock guard(fState->Lock);
            // The wait releases the lock while it sleeps. Its condition also covers a service that
            // began stopping before the wait started.
            fState->Stopped.wait(guard, [&] { return fState->Stopping; });
            break;
        }
        http::response<http::string_body> response{static_cast<http::status>(reply.Status),
                                                   request.version()};
        response.set(http::field::content_type, reply.ContentType);
        response.body() = reply.Body;
        response.keep_alive(request.keep_alive());
        // Sets Content-Length from the body, so it must follow the body's assignment; the client
        // needs it to find the end of the answer on a connection kept open.
        response.prepare_payload();
        http::write(stream, response, error);
        if (!request.keep_alive()) break;
    }
    {
        const std::lock_guard guard(fState->Lock);
        // Removed before the close: once closed, the number may be reused by another socket, which
        // the destructor would then shut down by mistake.
        fState->Open.erase(AFd);
    }
    socket.close(error);
}

} // namespace FakeAI
