// An ACME certificate authority of the tests on a loopback HTTPS port, speaking enough of RFC 8555
// for one client: the directory, nonces (each good once), accounts by their JWK, orders, their
// authorizations with one HTTP-01 challenge each, whose file it fetches from the site's HTTP port,
// the finalization that signs the request with the test CA, and the chain's download. Every
// signed request is checked: its JWS signature (ES256 or RS256), its nonce, its URL and its
// account. Served by the tests' HTTPS server (TestHttpServer.h), one connection at a time.
#pragma once

#include "Communication/tests/TestHttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <rapidjson/document.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace AcmeTest {

namespace http = boost::beast::http;

// Plays the authority's side of certificate issuance in memory, so that a client can be tested
// without a public service. The free functions decode and check what the client signs, apart from
// the client's own code. The server class takes each request under one lock, checks its envelope,
// moves accounts, authorizations and orders through their states, and adds a fresh nonce to the
// answer. An order becomes ready once all its authorizations are valid, and valid once its
// certificate is signed. Tests steer it through the atomic members and read a copy of its record
// with Seen.
inline std::string B64Url(const std::string& ABytes) {
    // Four characters for each started group of three bytes, and one more for the terminating zero
    // that EVP_EncodeBlock writes. One byte takes ((1 + 2) / 3) * 4 + 1 = 5.
    std::string text(((ABytes.size() + 2) / 3) * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(ABytes.data()), int(ABytes.size()));
    // Drops the terminating zero; the padding goes next, so "f" passes from "Zg==" to "Zg".
    text.resize(size_t(n));
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

// Undoes B64Url; text that OpenSSL cannot decode gives an empty string, the same as empty input.
inline std::string FromB64Url(std::string AText) {
    std::replace(AText.begin(), AText.end(), '-', '+');
    std::replace(AText.begin(), AText.end(), '_', '/');
    // Brings the length up to a multiple of four, as EVP_DecodeBlock demands. Two characters need
    // two signs, and the outer modulo turns the 4 of a full group into 0.
    const size_t padding = (4 - AText.size() % 4) % 4;
    AText.append(padding, '=');
    std::string bytes(AText.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(AText.data()), int(AText.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts the padding as zero bytes. "Zg==" yields 3, and taking off the
    // padding of 2 leaves the single byte "f".
    bytes.resize(size_t(n) - padding);
    return bytes;
}

// A member that is missing or no string reads as empty, and so does anything asked of a value that
// is no object. Callers can thus chain lookups on unchecked JSON.
inline std::string Str(const rapidjson::Value& AObject, const char* AName) {
    if (!AObject.IsObject()) return {};
    const auto it = AObject.FindMember(AName);
    return it != AObject.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
}

struct TPKeyFree {
    void operator()(EVP_PKEY* A) const { EVP_PKEY_free(A); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyFree>;

// The public key of a JWK of the two kinds the client may send; null for anything else.
inline TPKey KeyOfJwk(const rapidjson::Value& AJwk) {
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    const std::string kty = Str(AJwk, "kty");
    const char* type = nullptr;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    // Declared out here because the builder keeps only a pointer to the bytes until
    // OSSL_PARAM_BLD_to_param copies them; inside the branch the string would be gone by then.
    std::string point;
    if (kty == "EC" && Str(AJwk, "crv") == "P-256") {
        type = "EC";
        // The byte 04 marks an uncompressed point, followed by x and y: 1 + 32 + 32 = 65 bytes for
        // P-256.
        point = '\x04' + FromB64Url(Str(AJwk, "x")) + FromB64Url(Str(AJwk, "y"));
        OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
        OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    } else if (kty == "RSA") {
        type = "RSA";
        const std::string nb = FromB64Url(Str(AJwk, "n")), eb = FromB64Url(Str(AJwk, "e"));
        n = BN_bin2bn(reinterpret_cast<const unsigned char*>(nb.data()), int(nb.size()), nullptr);
        e = BN_bin2bn(reinterpret_cast<const unsigned char*>(eb.data()), int(eb.size()), nullptr);
        // The builder does not take the numbers over. They have to live until the parameters are
        // made, and are freed at the end.
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    }
    // Stays null when the kind is unknown or OpenSSL rejects the numbers, so a caller has one
    // check for both.
    EVP_PKEY* key = nullptr;
    if (type) {
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
        if (context && EVP_PKEY_fromdata_init(context) == 1)
            EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
        EVP_PKEY_CTX_free(context);
        OSSL_PARAM_free(params);
    }
    // Both are null for an EC key, which BN_free accepts.
    BN_free(n);
    BN_free(e);
    OSSL_PARAM_BLD_free(build);
    return TPKey(key);
}

// The RFC 7638 thumbprint, computed here from the members as the authority reads them.
inline std::string ThumbprintOf(const rapidjson::Value& AJwk) {
    // The RFC hashes only the required members, in alphabetical order and without blanks: crv,
    // kty, x, y for EC and e, kty, n for RSA. Another order or an extra space would give another
    // thumbprint.
    const std::string canonical =
        Str(AJwk, "kty") == "EC"
            ? R"({"crv":")" + Str(AJwk, "crv") + R"(","kty":"EC","x":")" + Str(AJwk, "x") + R"(","y":")" +
                  Str(AJwk, "y") + "\"}"
            : R"({"e":")" + Str(AJwk, "e") + R"(","kty":"RSA","n":")" + Str(AJwk, "n") + "\"}";
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), digest);
    // The 32 bytes become 44 characters with one padding sign, hence 43 without it.
    return B64Url(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Checks a JWS signature over the input. The algorithm named in the header has to fit the key's
// type, so RS256 with an EC key is refused before any computation.
inline bool Verify(EVP_PKEY* AKey, const std::string& AAlg, const std::string& AInput, std::string ASignature) {
    if (AAlg == "ES256") {
        if (ASignature.size() != 64 || !EVP_PKEY_is_a(AKey, "EC")) return false;
        ECDSA_SIG* sig = ECDSA_SIG_new();
        const auto* raw = reinterpret_cast<const unsigned char*>(ASignature.data());
        // The signature object takes over both numbers, and ECDSA_SIG_free releases them with it.
        ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
        unsigned char* der = nullptr;
        // EVP_DigestVerify wants an ECDSA signature as DER, while the JWS carries r and s raw, so
        // the signature is repacked. With a null pointer passed in, OpenSSL allocates the buffer,
        // which has to be freed here.
        const int size = i2d_ECDSA_SIG(sig, &der);
        ASignature.assign(reinterpret_cast<const char*>(der), size_t(std::max(size, 0)));
        OPENSSL_free(der);
        ECDSA_SIG_free(sig);
    } else if (AAlg != "RS256" || !EVP_PKEY_is_a(AKey, "RSA")) {
        return false;
    }
    // Both algorithms use SHA-256 and meet here; the RSA signature needs no repacking.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool good =
        EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, AKey) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(ASignature.data()), ASignature.size(),
                         reinterpret_cast<const unsigned char*>(AInput.data()), AInput.size()) == 1;
    EVP_MD_CTX_free(context);
    return good;
}

// Keeps its whole state in memory for the life of the object. Requests run on the HTTP server's
// side while a test calls from its own thread, so everything not atomic is reached under the lock.
class TAcmeTestServer {
public:
    // TLS with that certificate and key; new certificates are signed with the CA's.
    TAcmeTestServer(const QString& ACertificate, const QString& AKey, const QString& ACACertificate,
                    const QString& ACAKey)
        : fHttp(ACertificate, AKey) {
        // The CA's certificate is needed twice for each issue: for the issuer name and as the
        // second part of the chain.
        if (FILE* f = fopen(ACACertificate.toLocal8Bit().constData(), "r")) {
            fCA.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
            fclose(f);
        }
        if (FILE* f = fopen(ACAKey.toLocal8Bit().constData(), "r")) {
            fCAKey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
            fclose(f);
        }
        // Takes every request that has no handler of its own. The lock is held for the whole
        // request, the fetch from the site included, so a call of Seen waits until that is over.
        fHttp.Fallback([this](const TestHttp::TTestHttpServer::TRequest& ARequest) {
            const std::lock_guard lock(fLock);
            TestHttp::TAnswer answer = Handle(ARequest);
            // Refusals carry a nonce as well, so a client told badNonce can sign again with the
            // one it was just given.
            answer.Headers.emplace_back("Replay-Nonce", NewNonce());
            return answer;
        });
    }
    TAcmeTestServer(const TAcmeTestServer&) = delete;
    TAcmeTestServer& operator=(const TAcmeTestServer&) = delete;

    // The URLs handed out and the check of a signed URL both build on this, so they agree
    // character for character.
    std::string Base() const { return fHttp.Url(QString()).toStdString(); }
    std::string Directory() const { return Base() + "/dir"; }

    // The port the challenge files are fetched from, on "localhost".
    std::atomic<uint16_t> ValidationPort{0};
    // That many good nonces are refused as stale before any is taken.
    std::atomic<int> RejectNonces{0};
    // Answered challenges leave their authorizations pending for good.
    std::atomic<bool> HoldAuthorizations{false};

    // What it saw.
    struct TSeen {
        int AccountsMade = 0;
        int AccountsFound = 0;
        int NoncesRefused = 0;
        int Refusals = 0;
        int Held = 0;      // challenges answered while held
        std::set<std::string> Algorithms;
        std::vector<std::string> Contacts;
        std::vector<std::string> Fetched;  // the challenge answers as fetched
        std::vector<std::string> Issued;   // the chains handed out
        std::vector<std::string> Refused;  // why requests were refused
    };
    // Returns a copy, so a test can look at it at leisure while the authority goes on.
    TSeen Seen() const {
        const std::lock_guard lock(fLock);
        return fSeen;
    }

private:
    // The key checks the later requests that name the account by URL; the thumbprint finds the
    // account again and forms the expected challenge answer.
    struct TAccount {
        TPKey Key;
        std::string Thumbprint;
    };
    // Moves once from pending to valid or invalid and stays there. The order's number leads back
    // to the order whose state depends on it.
    struct TAuthz {
        std::string Name, Token, Status = "pending", Order;
    };
    // Runs from pending to ready to valid, or to invalid as soon as one authorization fails. Names
    // and authorizations are filled in step, so equal positions belong together.
    struct TOrder {
        std::vector<std::string> Names, Authz;
        std::string Status = "pending", Account, Chain;
    };
    using TAnswer = TestHttp::TAnswer;
    struct TX509Free {
        void operator()(X509* A) const { X509_free(A); }
    };

    std::unique_ptr<X509, TX509Free> fCA;
    TPKey fCAKey;
    mutable std::mutex fLock;
    TSeen fSeen;
    std::set<std::string> fNonces;
    std::map<std::string, TAccount> fAccounts;  // by its URL
    std::map<std::string, TOrder> fOrders;      // by its number
    std::map<std::string, TAuthz> fAuthz;       // by its number
    // One counter numbers accounts, orders, authorizations and certificates. On a new authority a
    // request for one name makes account 1, order 2, authorization 3 and serial number 4.
    int fNext = 0;
    // Last: it stops serving before the rest goes.
    TestHttp::TTestHttpServer fHttp;

    // Records the nonce as good before it goes out. It changes the set without locking, so the
    // caller has to hold the lock.
    std::string NewNonce() {
        unsigned char bytes[16];
        RAND_bytes(bytes, sizeof bytes);
        std::string nonce = B64Url(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
        fNonces.insert(nonce);
        return nonce;
    }

    // Each refusal is counted and kept with its reason, so that a test can show why a request
    // failed. The status is 400 whatever the type.
    TAnswer Problem(const std::string& AType, const std::string& ADetail) {
        ++fSeen.Refusals;
        fSeen.Refused.push_back(AType + ": " + ADetail);
        return {400,
                R"({"type":"urn:ietf:params:acme:error:)" + AType + R"(","detail":")" + ADetail + "\"}",
                {{"Content-Type", "application/problem+json"}}};
    }

    // The order has to exist, as at() throws otherwise; callers have looked it up or just stored
    // it.
    std::string OrderJson(const std::string& AId) const {
        const TOrder& order = fOrders.at(AId);
        std::string json = R"({"status":")" + order.Status + R"(","identifiers":[)";
        for (size_t i = 0; i < order.Names.size(); ++i)
            json += (i ? "," : "") + std::string(R"({"type":"dns","value":")") + order.Names[i] + "\"}";
        json += R"(],"authorizations":[)";
        for (size_t i = 0; i < order.Authz.size(); ++i)
            json += (i ? ",\"" : "\"") + Base() + "/authz/" + order.Authz[i] + "\"";
        json += R"(],"finalize":")" + Base() + "/finalize/" + AId + "\"";
        // The certificate's URL appears only once there is a chain to fetch, which tells the
        // client that it can stop asking.
        if (order.Status == "valid") json += R"(,"certificate":")" + Base() + "/cert/" + AId + "\"";
        return json + "}";
    }
    std::string AuthzJson(const std::string& AId) const {
        const TAuthz& authz = fAuthz.at(AId);
        const std::string challengeStatus = authz.Status == "pending" ? "pending" : authz.Status;
        // The dns-01 challenge comes first and its URL has no handler, so a client that takes the
        // first challenge instead of looking for http-01 fails.
        std::string json = R"({"status":")" + authz.Status + R"(","identifier":{"type":"dns","value":")" +
                           authz.Name + R"("},"challenges":[{"type":"dns-01","url":")" + Base() + "/chall-dns/" +
                           AId + R"(","token":"dnsonly","status":"pending"},{"type":"http-01","url":")" + Base() +
                           "/chall/" + AId + R"(","token":")" + authz.Token + R"(","status":")" + challengeStatus +
                           "\"";
        if (authz.Status == "invalid")
            json += R"(,"error":{"type":"urn:ietf:params:acme:error:unauthorized","detail":"wrong answer"})";
        return json + "}]}";
    }

    TAnswer Handle(const TestHttp::TTestHttpServer::TRequest& ARequest) {
        const std::string target(ARequest.target());
        if (ARequest.method() == http::verb::get && target == "/dir")
            return {200,
                    R"({"newNonce":")" + Base() + R"(/nonce","newAccount":")" + Base() + R"(/account","newOrder":")" +
                        Base() + R"(/order","revokeCert":")" + Base() + R"(/revoke","keyChange":")" + Base() +
                        R"(/key","meta":{"termsOfService":"https://localhost/terms"}})",
                    {{"Content-Type", "application/json"}}};
        // The nonce itself is added by the caller, as for all answers; here only the status
        // differs, 200 for HEAD and 204 for the rest.
        if (target == "/nonce") return {ARequest.method() == http::verb::head ? 200u : 204u, {}, {{"Cache-Control", "no-store"}}};
        if (ARequest.method() != http::verb::post) return {405, {}, {}};

        // The JWS.
        rapidjson::Document jws;
        jws.Parse(ARequest.body().data(), ARequest.body().size());
        if (ARequest[http::field::content_type] != "application/jose+json" || !jws.IsObject())
            return Problem("malformed", "not a JWS");
        const std::string protectedText = Str(jws, "protected"), payloadText = Str(jws, "payload");
        rapidjson::Document header;
        const std::string headerJson = FromB64Url(protectedText);
        header.Parse(headerJson.data(), headerJson.size());
        if (!header.IsObject()) return Problem("malformed", "no protected header");
        const std::string nonce = Str(header, "nonce");
        // Erasing is both the check and the use: a nonce that was never given out or was already
        // spent removes nothing and is refused.
        if (!fNonces.erase(nonce)) return Problem("badNonce", "unknown nonce");
        // The nonce has been spent by now, so repeating the same request fails too and the client
        // has to take the new one.
        if (RejectNonces > 0) {
            --RejectNonces;
            ++fSeen.NoncesRefused;
            return Problem("badNonce", "stale nonce");
        }
        // The signed URL has to be the one requested, so a request signed for one resource does
        // not count for another.
        if (Str(header, "url") != Base() + target) return Problem("unauthorized", "wrong url");
        const std::string alg = Str(header, "alg");
        const auto jwk = header.FindMember("jwk");
        const std::string kid = Str(header, "kid");
        TPKey own;
        EVP_PKEY* key = nullptr;
        std::string thumbprint;
        // Only a request for an account brings its key along, as the authority does not know it
        // yet. All others name an account by its URL, and sending a key there is refused.
        if (target == "/account") {
            if (jwk == header.MemberEnd() || !kid.empty()) return Problem("malformed", "a new account needs its jwk");
            own = KeyOfJwk(jwk->value);
            key = own.get();
            thumbprint = ThumbprintOf(jwk->value);
        } else {
            if (jwk != header.MemberEnd()) return Problem("malformed", "jwk where kid belongs");
            const auto account = fAccounts.find(kid);
            if (account == fAccounts.end()) return Problem("accountDoesNotExist", "unknown kid");
            key = account->second.Key.get();
            thumbprint = account->second.Thumbprint;
        }
        // The signature covers the two encoded parts joined by a dot, exactly as received;
        // decoding and encoding them again could change the text.
        if (!key || !Verify(key, alg, protectedText + '.' + payloadText, FromB64Url(Str(jws, "signature"))))
            return Problem("unauthorized", "bad signature");
        fSeen.Algorithms.insert(alg);
        const std::string payloadJson = FromB64Url(payloadText);
        rapidjson::Document payload;
        // An empty payload is a POST-as-GET and leaves the document null, so the handlers below
        // that need an object refuse it.
        if (!payloadJson.empty()) payload.Parse(payloadJson.data(), payloadJson.size());
        // Gives what follows the prefix: "/authz/3" gives "3" for "/authz/". No match and nothing
        // after the prefix both give an empty string, hence the test for emptiness at each use.
        const auto tail = [&](const std::string& APrefix) {
            return target.rfind(APrefix, 0) == 0 ? target.substr(APrefix.size()) : std::string();
        };

        if (target == "/account") {
            if (!payload.IsObject()) return Problem("malformed", "no account object");
            // The same key finds its account again whatever else the payload says, with status 200
            // and the old URL instead of 201 and a new one.
            for (const auto& [url, account] : fAccounts)
                if (account.Thumbprint == thumbprint) {
                    ++fSeen.AccountsFound;
                    return {200, R"({"status":"valid"})", {{"Location", url}}};
                }
            const auto tos = payload.FindMember("termsOfServiceAgreed");
            if (tos == payload.MemberEnd() || !tos->value.IsBool() || !tos->value.GetBool())
                return Problem("malformed", "terms not agreed");
            if (const auto contact = payload.FindMember("contact");
                contact != payload.MemberEnd() && contact->value.IsArray())
                for (const auto& c : contact->value.GetArray())
                    if (c.IsString()) fSeen.Contacts.push_back(c.GetString());
            const std::string url = Base() + "/acct/" + std::to_string(++fNext);
            // The key moves into the account here; until now the local pointer owned it while the
            // signature was checked.
            fAccounts[url] = {std::move(own), thumbprint};
            ++fSeen.AccountsMade;
            return {201, R"({"status":"valid"})", {{"Location", url}}};
        }
        if (target == "/order") {
            const auto list = payload.IsObject() ? payload.FindMember("identifiers") : payload.MemberEnd();
            if (!payload.IsObject() || list == payload.MemberEnd() || !list->value.IsArray() || list->value.Empty())
                return Problem("malformed", "no identifiers");
            const std::string id = std::to_string(++fNext);
            TOrder order;
            order.Account = kid;
            for (const auto& identifier : list->value.GetArray()) {
                if (Str(identifier, "type") != "dns") return Problem("unsupportedIdentifier", "not dns");
                const std::string authz = std::to_string(++fNext);
                unsigned char bytes[24];
                RAND_bytes(bytes, sizeof bytes);
                // The 24 random bytes become a token of 32 characters without padding, as 24 is a
                // multiple of three.
                fAuthz[authz] = {Str(identifier, "value"), B64Url(std::string(reinterpret_cast<char*>(bytes), sizeof bytes)),
                                 "pending", id};
                order.Names.push_back(Str(identifier, "value"));
                order.Authz.push_back(authz);
            }
            fOrders[id] = order;
            return {201, OrderJson(id), {{"Location", Base() + "/order/" + id}, {"Content-Type", "application/json"}}};
        }
        if (const std::string id = tail("/authz/"); !id.empty() && fAuthz.count(id)) {
            if (!payloadText.empty()) return Problem("malformed", "POST-as-GET has a payload");
            return {200, AuthzJson(id), {{"Content-Type", "application/json"}}};
        }
        if (const std::string id = tail("/chall/"); !id.empty() && fAuthz.count(id)) {
            // The client has to send an empty object to say that its answer is in place; an empty
            // payload is refused, unlike for the reads.
            if (!payload.IsObject() || payload.MemberCount() != 0) return Problem("malformed", "a challenge takes {}");
            TAuthz& authz = fAuthz[id];
            if (HoldAuthorizations) {
                // Only counted: the status stays pending, so the client goes on asking.
                ++fSeen.Held;
            } else if (authz.Status == "pending") {
                const std::string answer = Fetch(authz.Name, "/.well-known/acme-challenge/" + authz.Token);
                fSeen.Fetched.push_back(answer);
                // The file has to hold the token, a dot and the thumbprint of the account that
                // signed this request. A trailing line break already makes it invalid.
                authz.Status = answer == authz.Token + '.' + thumbprint ? "valid" : "invalid";
                TOrder& order = fOrders[authz.Order];
                if (authz.Status == "invalid")
                    order.Status = "invalid";
                else if (std::all_of(order.Authz.begin(), order.Authz.end(),
                                     [&](const std::string& A) { return fAuthz[A].Status == "valid"; }))
                    order.Status = "ready";
            }
            return {200, R"({"type":"http-01","status":")" + authz.Status + "\"}", {}};
        }
        if (const std::string id = tail("/order/"); !id.empty() && fOrders.count(id)) {
            if (!payloadText.empty()) return Problem("malformed", "POST-as-GET has a payload");
            return {200, OrderJson(id), {{"Content-Type", "application/json"}}};
        }
        if (const std::string id = tail("/finalize/"); !id.empty() && fOrders.count(id)) {
            TOrder& order = fOrders[id];
            // Also refuses a second finalization, since the order is valid by then and no longer
            // ready.
            if (order.Status != "ready") return Problem("orderNotReady", "not ready");
            std::string chain, why;
            if (!payload.IsObject() || !SignRequest(FromB64Url(Str(payload, "csr")), order.Names, chain, why))
                return Problem("badCSR", why);
            order.Status = "valid";
            order.Chain = chain;
            fSeen.Issued.push_back(chain);
            return {200, OrderJson(id), {{"Content-Type", "application/json"}}};
        }
        if (const std::string id = tail("/cert/"); !id.empty() && fOrders.count(id) && fOrders[id].Status == "valid") {
            if (!payloadText.empty()) return Problem("malformed", "POST-as-GET has a payload");
            // The Accept header has to name the chain's type exactly, with no list or wildcard.
            if (ARequest[http::field::accept] != "application/pem-certificate-chain")
                return Problem("malformed", "no chain asked for");
            return {200, fOrders[id].Chain, {{"Content-Type", "application/pem-certificate-chain"}}};
        }
        return Problem("malformed", "no such resource " + target);
    }

    // The body of a plain GET of the site on the validation port, by that name; empty when it
    // answers anything but 200.
    std::string Fetch(const std::string& AHost, const std::string& APath) {
        try {
            boost::asio::io_context context;
            boost::asio::ip::tcp::socket socket(context);
            // The connection goes to loopback without a name lookup; the name being validated
            // travels only in the Host header.
            socket.connect({boost::asio::ip::make_address("127.0.0.1"), ValidationPort.load()});
            http::request<http::empty_body> request(http::verb::get, APath, 11);
            request.set(http::field::host, AHost);
            http::write(socket, request);
            boost::beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(socket, buffer, response);
            return response.result_int() == 200 ? response.body() : std::string();
        } catch (const std::exception&) {
            // A refused connection or a broken answer counts as an empty file, which fails the
            // comparison and makes the authorization invalid.
            return {};
        }
    }

    // The request checked (its signature, exactly the order's names) and signed with the CA.
    bool SignRequest(const std::string& ADer, const std::vector<std::string>& ANames, std::string& AChain,
                     std::string& AWhy) {
        const auto* der = reinterpret_cast<const unsigned char*>(ADer.data());
        // Null for bytes that are no request; the lines below test for it, and one refusal covers
        // that case and a bad signature.
        X509_REQ* request = d2i_X509_REQ(nullptr, &der, long(ADer.size()));
        EVP_PKEY* key = request ? X509_REQ_get_pubkey(request) : nullptr;
        STACK_OF(X509_EXTENSION)* extensions = request ? X509_REQ_get_extensions(request) : nullptr;
        std::set<std::string> names;
        for (int i = 0; extensions && i < sk_X509_EXTENSION_num(extensions); ++i) {
            X509_EXTENSION* extension = sk_X509_EXTENSION_value(extensions, i);
            if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != NID_subject_alt_name) continue;
            auto* list = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(extension));
            for (int j = 0; list && j < sk_GENERAL_NAME_num(list); ++j)
                if (const GENERAL_NAME* name = sk_GENERAL_NAME_value(list, j); name->type == GEN_DNS)
                    names.insert(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                             size_t(ASN1_STRING_length(name->d.dNSName))));
            GENERAL_NAMES_free(list);
        }
        bool good = false;
        if (!request || !key || X509_REQ_verify(request, key) != 1) {
            AWhy = "the request's signature does not hold";
        } else if (names != std::set<std::string>(ANames.begin(), ANames.end())) {
            AWhy = "the request's names are not the order's";
        } else {
            X509* certificate = X509_new();
            // The field counts from zero, so 2 means version 3, the one that allows extensions.
            X509_set_version(certificate, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++fNext);
            X509_set_issuer_name(certificate, X509_get_subject_name(fCA.get()));
            X509_set_subject_name(certificate, X509_REQ_get_subject_name(request));
            // Starts a minute in the past, so that a small difference between clocks does not make
            // it not yet valid; it ends two days from now.
            X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
            X509_gmtime_adj(X509_getm_notAfter(certificate), 2 * 86400);
            X509_set_pubkey(certificate, key);
            // The extensions are copied from the request, which is how the names get into the
            // certificate.
            for (int i = 0; i < sk_X509_EXTENSION_num(extensions); ++i)
                X509_add_ext(certificate, sk_X509_EXTENSION_value(extensions, i), -1);
            if (X509_sign(certificate, fCAKey.get(), EVP_sha256()) > 0) {
                BIO* out = BIO_new(BIO_s_mem());
                // The leaf comes first and its issuer after it, the order in which a TLS server
                // sends them.
                PEM_write_bio_X509(out, certificate);
                PEM_write_bio_X509(out, fCA.get());
                char* data = nullptr;
                const long size = BIO_get_mem_data(out, &data);
                // The data belongs to the BIO and has to be copied before that is freed.
                AChain.assign(data, size_t(size));
                BIO_free(out);
                good = true;
            } else {
                AWhy = "cannot sign";
            }
            X509_free(certificate);
        }
        // Reached on success and refusal alike; the free functions accept null, so a request that
        // could not be read needs no path of its own.
        sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
        EVP_PKEY_free(key);
        X509_REQ_free(request);
        return good;
    }
};

} // namespace AcmeTest
