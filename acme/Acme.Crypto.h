// The key work of the ACME client over OpenSSL: account and certificate keys, their JSON Web Key
// and its thumbprint, JWS signatures (ES256 over P-256, RS256 over RSA), the certificate request,
// and base64url.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Acme {

// What went wrong in one certificate request; the request ends with it.
class EAcmeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TKeyFree {
    void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

std::string Base64Url(const std::string& ABytes);
// Empty and false for a text that is not base64url without padding.
bool FromBase64Url(const std::string& AText, std::string& ABytes);

// A new P-256 key, or an RSA key of that many bits.
TKey NewEcKey();
TKey NewRsaKey(int ABits);
// The key of a PEM text (unciphered private key); throws for anything else.
TKey ReadKey(const std::string& APem);
// The PEM text of a private key (PKCS #8, unciphered).
std::string KeyPem(EVP_PKEY* AKey);

// "ES256" for a P-256 key, "RS256" for an RSA key of 2048 bits or more; throws for others.
std::string Algorithm(EVP_PKEY* AKey);
// The public key as a JSON Web Key with only its required members, in the order of their names
// and without blanks: the form that its thumbprint is taken of.
std::string Jwk(EVP_PKEY* AKey);
// The base64url SHA-256 of that form.
std::string Thumbprint(EVP_PKEY* AKey);
// The JWS signature of the signing input: R and S of 32 bytes each for ES256, PKCS #1 v1.5 for
// RS256.
std::string Sign(EVP_PKEY* AKey, const std::string& AInput);

// Whether the name may stand in a certificate request: a DNS name of letters, digits, "-" and ".",
// an optional leading "*." included.
bool IsDnsName(const std::string& AName);
// A certificate request (DER) for the names, the first one its common name, all of them its
// subject alternative names, signed with the key.
std::string CertificateRequest(EVP_PKEY* AKey, const std::vector<std::string>& ANames);
// Whether the first certificate of a PEM chain is one of the key.
bool CertificateMatchesKey(const std::string& AChain, EVP_PKEY* AKey);

} // namespace Acme
