// The key work of the ACME client over OpenSSL.
#include "acme/Acme.Crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace Acme {

namespace {

// Makes, reads and uses the keys of the client: it writes them as PEM and JSON Web Keys, signs
// with them, builds the certificate request and checks a chain against its key. OpenSSL objects
// are held in owning pointers, so a throw halfway frees them. Failed OpenSSL calls mostly end in
// one helper that turns the error queue into an EAcmeError. Signing and the JSON Web Key both ask
// Algorithm first, so an unsupported key is refused there, and the thumbprint hashes exactly the
// text that Jwk returns.
struct TFree {
    void operator()(BIO* A) const { BIO_free(A); }
    void operator()(BIGNUM* A) const { BN_free(A); }
    void operator()(EVP_MD_CTX* A) const { EVP_MD_CTX_free(A); }
    void operator()(ECDSA_SIG* A) const { ECDSA_SIG_free(A); }
    void operator()(X509* A) const { X509_free(A); }
    void operator()(X509_REQ* A) const { X509_REQ_free(A); }
    void operator()(X509_NAME* A) const { X509_NAME_free(A); }
    // Frees the extensions along with the stack, so a pushed extension must not be freed
    // separately.
    void operator()(STACK_OF(X509_EXTENSION) * A) const { sk_X509_EXTENSION_pop_free(A, X509_EXTENSION_free); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// The reason OpenSSL gives for the last failure, after what failed.
[[noreturn]] void Fail(const std::string& AWhat) {
    char reason[256] = {0};
    // Takes the oldest entry of this thread's error queue; the rest is cleared so that it cannot
    // turn up in the message of a later failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
    throw EAcmeError(code != 0 ? AWhat + ": " + reason : AWhat);
}

// The data pointer leads into the BIO's own buffer, so the text is copied while the BIO still
// lives.
std::string BioText(BIO* ABio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(ABio, &data);
    return size > 0 ? std::string(data, size_t(size)) : std::string();
}

bool IsRsa(EVP_PKEY* AKey) {
    return EVP_PKEY_is_a(AKey, "RSA");
}

bool IsP256(EVP_PKEY* AKey) {
    if (!EVP_PKEY_is_a(AKey, "EC")) return false;
    char group[64] = {0};
    size_t length = 0;
    // OpenSSL reports the curve as "prime256v1" even though NewEcKey asks for it as "P-256".
    return EVP_PKEY_get_utf8_string_param(AKey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) == 1 &&
           strcmp(group, "prime256v1") == 0;
}

// A number of the key as base64url of its big-endian bytes, padded to APad bytes when not 0.
std::string KeyNumber(EVP_PKEY* AKey, const char* AName, int APad) {
    // Must start as null: OpenSSL then allocates the number, and the owning pointer below frees
    // it.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(AKey, AName, &raw) != 1) Fail("Cannot read the public key");
    const TOwned<BIGNUM> number(raw);
    // A BIGNUM has no leading zero bytes, so a P-256 coordinate that happens to fit in 31 bytes
    // needs the padding to 32. Without padding, an RSA exponent of 65537 is the bytes 01 00 01 and
    // becomes "AQAB".
    const int size = APad > 0 ? APad : BN_num_bytes(number.get());
    std::string bytes(size_t(size), '\0');
    if (BN_bn2binpad(number.get(), reinterpret_cast<unsigned char*>(bytes.data()), size) != size)
        Fail("Cannot read the public key");
    return Base64Url(bytes);
}

} // namespace

std::string Base64Url(const std::string& ABytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((ABytes.size() + 2) / 3 * 4);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(ABytes[i]); };
    size_t i = 0;
    for (; i + 2 < ABytes.size(); i += 3) {
        const uint32_t n = (uint32_t(byte(i)) << 16) | (uint32_t(byte(i + 1)) << 8) | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(n >> shift) & 63];
    }
    // One byte left gives two characters and two bytes give three, with no "=" added. The single
    // byte FF makes n = FF0000, whose top two groups are 63 and 48: "_w".
    if (const size_t left = ABytes.size() - i; left > 0) {
        const uint32_t n = (uint32_t(byte(i)) << 16) | (left > 1 ? uint32_t(byte(i + 1)) << 8 : 0);
        text += alphabet[(n >> 18) & 63];
        text += alphabet[(n >> 12) & 63];
        if (left > 1) text += alphabet[(n >> 6) & 63];
    }
    return text;
}

bool FromBase64Url(const std::string& AText, std::string& ABytes) {
    ABytes.clear();
    // A single character over a group of four carries 6 bits, too few for a byte; remainders of 2
    // and 3 stand for one and two bytes.
    if (AText.size() % 4 == 1) return false;
    uint32_t n = 0;
    int bits = 0;
    for (const char c : AText) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '-') value = 62;
        else if (c == '_') value = 63;
        else {
            ABytes.clear();
            return false;
        }
        // Bits already written out move up and fall off the top, which is harmless because only
        // the low bits are read. For "_w", n is 63 * 64 + 48 = 4080 with 12 bits, and shifting by
        // the 4 left over gives 255.
        n = (n << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            ABytes += char((n >> bits) & 0xFF);
        }
    }
    return true;
}

TKey NewEcKey() {
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) Fail("Cannot make a P-256 key");
    return key;
}

TKey NewRsaKey(int ABits) {
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(ABits)));
    if (!key) Fail("Cannot make an RSA key");
    return key;
}

TKey ReadKey(const std::string& APem) {
    // The BIO reads from the caller's string without a copy, so it must not outlive APem.
    const TOwned<BIO> bio(BIO_new_mem_buf(APem.data(), int(APem.size())));
    // No password callback: a ciphered key is refused rather than asked for on the terminal.
    static pem_password_cb* const none = [](char*, int, int, void*) { return 0; };
    TKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, none, nullptr) : nullptr);
    if (!key) Fail("The key is not an unciphered private key in PEM form");
    return key;
}

std::string KeyPem(EVP_PKEY* AKey) {
    const TOwned<BIO> bio(BIO_new(BIO_s_mem()));
    // The null cipher is what leaves the key unciphered in the text.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), AKey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Fail("Cannot write the key");
    return BioText(bio.get());
}

// Sign and Jwk branch on this result, so a new kind of key has to be handled in both. As it
// stands, a P-384 key or an RSA key of 1024 bits throws.
std::string Algorithm(EVP_PKEY* AKey) {
    if (IsP256(AKey)) return "ES256";
    if (IsRsa(AKey) && EVP_PKEY_get_bits(AKey) >= 2048) return "RS256";
    throw EAcmeError("The account key is neither a P-256 key nor an RSA key of 2048 bits or more");
}

std::string Jwk(EVP_PKEY* AKey) {
    // The member order and the lack of blanks matter: any change to this text changes the
    // thumbprint.
    if (Algorithm(AKey) == "ES256")
        return R"({"crv":"P-256","kty":"EC","x":")" + KeyNumber(AKey, OSSL_PKEY_PARAM_EC_PUB_X, 32) +
               R"(","y":")" + KeyNumber(AKey, OSSL_PKEY_PARAM_EC_PUB_Y, 32) + "\"}";
    return R"({"e":")" + KeyNumber(AKey, OSSL_PKEY_PARAM_RSA_E, 0) + R"(","kty":"RSA","n":")" +
           KeyNumber(AKey, OSSL_PKEY_PARAM_RSA_N, 0) + "\"}";
}

std::string Thumbprint(EVP_PKEY* AKey) {
    const std::string jwk = Jwk(AKey);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(jwk.data()), jwk.size(), digest);
    // The 32 bytes of the digest give 43 characters.
    return Base64Url(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string Sign(EVP_PKEY* AKey, const std::string& AInput) {
    const bool ec = Algorithm(AKey) == "ES256";
    const TOwned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    size_t size = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(AInput.data());
    // The first EVP_DigestSign has no buffer and only reports the largest size the signature may
    // take.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, AKey) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, input, AInput.size()) != 1)
        Fail("Cannot sign");
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, input,
                       AInput.size()) != 1)
        Fail("Cannot sign");
    // A DER signature varies in length and may be shorter than the size announced; the second call
    // has stored the real one.
    signature.resize(size);
    if (!ec) return signature;
    // The DER sequence of R and S becomes their two fixed-size numbers.
    const auto* der = reinterpret_cast<const unsigned char*>(signature.data());
    // The d2i call advances the pointer it is given, hence the separate variable der. It points
    // into signature, which has to stay unchanged until here.
    const TOwned<ECDSA_SIG> parts(d2i_ECDSA_SIG(nullptr, &der, long(signature.size())));
    if (!parts) Fail("Cannot sign");
    std::string raw(64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    // R fills bytes 0 to 31 and S bytes 32 to 63, each with leading zeros when the number is
    // shorter.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(parts.get()), out, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(parts.get()), out + 32, 32) != 32)
        Fail("Cannot sign");
    return raw;
}

bool IsDnsName(const std::string& AName) {
    std::string rest = AName;
    // Only one leading "*." is taken off; a "*" anywhere else fails the character check below. The
    // length limit counts what remains.
    if (rest.rfind("*.", 0) == 0) rest.erase(0, 2);
    if (rest.empty() || rest.size() > 253 || rest.front() == '.' || rest.back() == '.' || rest.front() == '-')
        return false;
    char previous = 0;
    for (const char c : rest) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain && c != '.') return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

std::string CertificateRequest(EVP_PKEY* AKey, const std::vector<std::string>& ANames) {
    if (ANames.empty()) throw EAcmeError("No domain names for the certificate");
    std::string alternatives;
    for (const std::string& name : ANames) {
        // The names are joined into one configuration text below: a stray comma or colon would
        // add names nobody asked for.
        if (!IsDnsName(name)) throw EAcmeError("\"" + name + "\" is not a domain name");
        // Two names give, for example, "DNS:a.example,DNS:b.example".
        alternatives += (alternatives.empty() ? "DNS:" : ",DNS:") + name;
    }
    const TOwned<X509_REQ> request(X509_REQ_new());
    // Version 0 is the encoding of a version 1 request.
    if (!request || X509_REQ_set_version(request.get(), 0) != 1) Fail("Cannot make the certificate request");
    // The subject belongs to the request and must not be freed here.
    X509_NAME* subject = X509_REQ_get_subject_name(request.get());
    if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(ANames.front().c_str()), -1, -1,
                                   0) != 1)
        Fail("Cannot make the certificate request");
    const TOwned<STACK_OF(X509_EXTENSION)> extensions(sk_X509_EXTENSION_new_null());
    X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, alternatives.c_str());
    if (!extensions || !names || sk_X509_EXTENSION_push(extensions.get(), names) == 0) {
        // Until the push succeeds the stack does not own the extension, so it is freed by hand;
        // null is allowed. After the push the stack's deleter takes care of it.
        X509_EXTENSION_free(names);
        Fail("Cannot make the certificate request");
    }
    // Signing comes last because the signature covers the subject, the extensions and the public
    // key. It returns the signature's size, hence the test for zero or less.
    if (X509_REQ_add_extensions(request.get(), extensions.get()) != 1 ||
        X509_REQ_set_pubkey(request.get(), AKey) != 1 || X509_REQ_sign(request.get(), AKey, EVP_sha256()) <= 0)
        Fail("Cannot make the certificate request");
    // Being null, it makes i2d allocate the buffer, which is given back with OPENSSL_free after
    // the copy.
    unsigned char* der = nullptr;
    const int size = i2d_X509_REQ(request.get(), &der);
    if (size <= 0) Fail("Cannot make the certificate request");
    std::string bytes(reinterpret_cast<const char*>(der), size_t(size));
    OPENSSL_free(der);
    return bytes;
}

bool CertificateMatchesKey(const std::string& AChain, EVP_PKEY* AKey) {
    const TOwned<BIO> bio(BIO_new_mem_buf(AChain.data(), int(AChain.size())));
    // Reads only the first certificate, so the chain must start with the one issued for the key.
    // Text that cannot be read gives false, not an exception.
    const TOwned<X509> first(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    const bool matches = first && X509_check_private_key(first.get(), AKey) == 1;
    // A mismatch also leaves entries in the error queue, and Fail would report them as the reason
    // for some later failure.
    ERR_clear_error();
    return matches;
}

} // namespace Acme
