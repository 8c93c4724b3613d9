// A chat service on loopback HTTPS for the AI driver tests: Beast over asio::ssl with a "localhost"
// certificate that a test CA signed (or, when told, one that nobody trusts), both made with the
// openssl command line when first needed. It records every request it reads (method, target,
// headers, body) and answers each with the reply its script gives: a status and a body, or silence
// until the service stops.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace FakeAI {

struct TRecordedRequest {
    std::string Method;
    std::string Target;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // The value of the first header of that name (any case); empty when there is none.
    std::string Header(const std::string& AName) const;
    // How many headers of that name (any case) the request carries.
    int HeaderCount(const std::string& AName) const;
};

struct TScriptedReply {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    // Reads the request and never answers; the connection is held until the service stops.
    bool Silent = false;
};

using TScript = std::function<TScriptedReply(const TRecordedRequest&)>;

// The files of the test certificates, made once per test program.
struct TCertificates {
    // The CA that signed Leaf; what a driver's "ca-file" names.
    std::string CAFile;
    std::string LeafCert, LeafKey;
    // A self-signed "localhost" certificate that no store trusts.
    std::string UntrustedCert, UntrustedKey;
};
const TCertificates& Certificates();

class TFakeAIService {
public:
    // Listens on a free loopback port; with ATrusted false it shows the certificate nobody trusts.
    explicit TFakeAIService(bool ATrusted = true);
    ~TFakeAIService();
    TFakeAIService(const TFakeAIService&) = delete;
    TFakeAIService& operator=(const TFakeAIService&) = delete;

    uint16_t Port() const { return fPort; }
    // "https://localhost:<port>", the driver's "endpoint".
    std::string Endpoint() const;

    void Reply(TScript AScript);
    void Reply(const TScriptedReply& AReply);
    std::vector<TRecordedRequest> Requests() const;
    // Connections accepted so far, with or without a request read on them.
    int Connections() const;

private:
    struct TState;
    void AcceptLoop();
    void Serve(int AFd);

    std::unique_ptr<TState> fState;
    uint16_t fPort = 0;
};

} // namespace FakeAI
