// The ACME v2 client (RFC 8555) over the HTTP routines the server hands over: the directory, the
// account (made on the first request, its key kept in the account key file), the order of the
// configured names, their HTTP-01 challenges answered through files in the challenge folder
// (which the server's web front end serves), the finalization with a request for a new key, and
// the download of the certificate chain.
#pragma once

#include "acme/Acme.Crypto.h"
#include "server/object/Server.Acme.Interface.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Acme {

// The server's "LetsEncrypt" value: entries "name=value" apart by ";" — "domains" (the names of
// the certificate, apart by ","; the first one its common name), "email" (the account's contact,
// optional), "directory" (the authority's directory; the public Let's Encrypt one when absent).
// A value without "=" is the list of names alone.
struct TSettings {
    std::vector<std::string> Domains;
    std::string Email;
    std::string Directory;

    static TSettings Parse(const std::string& AValue);
};

extern const char* const SDefaultDirectory;

// The routines of one load of the library.
struct TTransport {
    TAllocCallback Alloc = nullptr;
    TFreeCallback Free = nullptr;
    THttpGetCallback Get = nullptr;
    THttpPostCallback Post = nullptr;
};

struct TResponse {
    int32_t Status = 0;
    std::string Body;
    std::string Headers;
    // The value of the first header line of that name (any case); empty when there is none.
    std::string Header(const std::string& AName) const;
};

class TAcmeClient {
public:
    TAcmeClient(const TTransport& ATransport, std::string AChallengeFolder);

    // Obtains a certificate for the settings' names and writes its chain and its new private key
    // (readable by this user only) to the two files; throws EAcmeError when it cannot, and then
    // leaves neither file behind.
    void Issue(const TSettings& ASettings, const std::string& AAccountKeyFile, const std::string& ACertFile,
               const std::string& AKeyFile);

    // How long an authorization or the order may stay pending, and the first pause between
    // looks (doubled each time up to four seconds; a Retry-After of the authority wins, up to
    // ten seconds).
    std::chrono::milliseconds PendingLimit{std::chrono::seconds(90)};
    std::chrono::milliseconds FirstPause{250};

private:
    TTransport fTransport;
    std::string fChallengeFolder;
    TKey fAccountKey;
    std::string fAlgorithm;
    std::string fJwk;
    std::string fKid;
    std::string fNonce;
    std::string fNewNonceUrl;

    TResponse Get(const std::string& AUrl);
    TResponse Post(const std::string& AUrl, const std::string& ABody, const std::vector<std::string>& AHeaders);
    // A request signed with the account key: with its JWK until the account is known, with its
    // address after. An empty payload is a POST-as-GET. A refused nonce is replaced and the
    // request sent again, a few times.
    TResponse Signed(const std::string& AUrl, const std::string& APayload,
                     const std::vector<std::string>& AHeaders = {});
    std::string Nonce();
    void LoadAccountKey(const std::string& AFile);
    // The object of an authorization or order once its status is no more one of APending.
    std::string Await(const std::string& AUrl, const std::vector<std::string>& APending);
    void Authorize(const std::string& AUrl);
};

} // namespace Acme
