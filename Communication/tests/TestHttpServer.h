// A small HTTP or HTTPS server on a loopback port for the tests of clients that fetch by address:
// each path answers as the test routes it, one connection at a time, every answer closing its
// connection. Runs on a thread of its own; routes may be changed while it runs.
#pragma once

#include <QString>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestHttp {

struct TAnswer {
    unsigned Status = 200;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
};

inline TAnswer Redirect(const std::string& ALocation, unsigned AStatus = 302) {
    return TAnswer{AStatus, {}, {{"Location", ALocation}}};
}

class TTestHttpServer {
public:
    // TLS with the certificate and its unciphered key when both are given; plain HTTP otherwise.
    explicit TTestHttpServer(const QString& ACertificate = {}, const QString& AKey = {})
        : fAcceptor(fContext, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        if (!ACertificate.isEmpty()) {
            fTLS.emplace(boost::asio::ssl::context::tls_server);
            fTLS->use_certificate_chain_file(ACertificate.toStdString());
            fTLS->use_private_key_file(AKey.toStdString(), boost::asio::ssl::context::pem);
        }
        Accept();
        fThread = std::thread([this] { fContext.run(); });
    }
    ~TTestHttpServer() {
        boost::asio::post(fContext, [this] {
            boost::system::error_code ignored;
            fAcceptor.close(ignored);
        });
        fContext.stop();
        fThread.join();
    }
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    uint16_t Port() const { return fAcceptor.local_endpoint().port(); }
    // The address of a path on this server, by the host name the certificate names.
    QString Url(const QString& APath, const QString& AHost = QStringLiteral("localhost")) const {
        return QStringLiteral("%1://%2:%3%4")
            .arg(fTLS ? QStringLiteral("https") : QStringLiteral("http"), AHost)
            .arg(Port())
            .arg(APath);
    }
    void Route(const std::string& APath, std::function<TAnswer()> AHandler) {
        const std::lock_guard lock(fMutex);
        fRoutes[APath] = std::move(AHandler);
    }
    void Route(const std::string& APath, TAnswer AAnswer) {
        Route(APath, [AAnswer = std::move(AAnswer)] { return AAnswer; });
    }
    using TRequest = boost::beast::http::request<boost::beast::http::string_body>;
    // Answers the requests that no route names, seeing each whole (method, header lines, body).
    void Fallback(std::function<TAnswer(const TRequest&)> AHandler) {
        const std::lock_guard lock(fMutex);
        fFallback = std::move(AHandler);
    }
    // The requests a path received (whole answers or not).
    int Hits(const std::string& APath) const {
        const std::lock_guard lock(fMutex);
        const auto it = fHits.find(APath);
        return it == fHits.end() ? 0 : it->second;
    }

private:
    void Accept() {
        fAcceptor.async_accept([this](boost::system::error_code AError, boost::asio::ip::tcp::socket ASocket) {
            if (AError) return;
            try {
                if (fTLS) {
                    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream(std::move(ASocket), *fTLS);
                    stream.handshake(boost::asio::ssl::stream_base::server);
                    // The answer carries its length: the connection ends without a TLS close.
                    Serve(stream);
                } else {
                    Serve(ASocket);
                }
            } catch (const std::exception&) {
                // A client that refused the certificate or went away: the next one is served.
            }
            Accept();
        });
    }

    template <class TStreamT> void Serve(TStreamT& AStream) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(AStream, buffer, request);
        const std::string path(request.target());
        std::function<TAnswer()> handler;
        std::function<TAnswer(const TRequest&)> fallback;
        {
            const std::lock_guard lock(fMutex);
            ++fHits[path];
            const auto it = fRoutes.find(path);
            if (it != fRoutes.end()) handler = it->second;
            fallback = fFallback;
        }
        const TAnswer answer = handler    ? handler()
                               : fallback ? fallback(request)
                                          : TAnswer{404, "not found", {}};
        http::response<http::string_body> response(http::status(answer.Status), request.version());
        for (const auto& [name, value] : answer.Headers)
            response.set(name, value);
        response.set(http::field::connection, "close");
        response.body() = answer.Body;
        response.prepare_payload();
        http::write(AStream, response);
    }

    boost::asio::io_context fContext;
    boost::asio::ip::tcp::acceptor fAcceptor;
    std::optional<boost::asio::ssl::context> fTLS;
    std::thread fThread;
    mutable std::mutex fMutex;
    std::map<std::string, std::function<TAnswer()>> fRoutes;
    std::function<TAnswer(const TRequest&)> fFallback;
    std::map<std::string, int> fHits;
};

} // namespace TestHttp
