// The cryptography of the system: AES-256-GCM for data kept confidential (long settings, cached
// class definitions, document files), AES-256-CBC for scrambling passwords on their way to the
// server and in stored records, SHA-256 digests, login tokens that hand a login from one program to
// another, and the scrambled key/value file of the external editor's launcher. Everything goes
// through OpenSSL's EVP interfaces; no function keeps state between calls.
#pragma once

#include "Common/Common.Serialization.Interfaces.h"
#include "Common/Common.Stream.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

QV_EXCEPTION(ECryptoError, Exception)

// ---------------------------------------------------------------------------------------------
// The installation's secrets

// The keys every program of an installation shares: the client scrambles what the server
// unscrambles, and scrambled values live in the system database and in local files. They are read
// once from the installation settings ("Installation.ini" in the user's Quorvane configuration
// folder, else the system one under /etc/xdg, section "Security"); a key that is not configured
// keeps the value every earlier installation used, so existing data stays readable.
struct TInstallationSecrets {
    QByteArray ScramblingKey;          // "ScramblingKey": the CBC key, its first 32 bytes are used
    QByteArray ScramblingIV;           // "ScramblingIV": the CBC IV, its first 16 bytes are used
    QByteArray LocalStoragePassPhrase; // "LocalStoragePassPhrase": the key of the LocalStorage files
};

const TInstallationSecrets& InstallationSecrets();
// The secrets as the given settings file holds them, the defaults for what it lacks.
TInstallationSecrets ReadInstallationSecrets(const QString& fileName);

// ---------------------------------------------------------------------------------------------
// AES-256-GCM

// A frame is the 12-byte IV, the ciphertext (as long as the plaintext) and the 16-byte tag. Keys
// are 32 raw bytes; a longer key is cut to its first 32 bytes and a shorter one raises "Invalid key".
// Decryption checks the tag before it gives out any plaintext: a wrong key or a changed byte raises
// and leaves no result.
TBytes EncryptGCM(const uint8_t* data, int64_t length, QByteArrayView key);
TBytes DecryptGCM(const uint8_t* data, int64_t length, QByteArrayView key);
inline TBytes EncryptGCM(const TBytes& data, QByteArrayView key) {
    return EncryptGCM(data.data(), int64_t(data.size()), key);
}
inline TBytes DecryptGCM(const TBytes& data, QByteArrayView key) {
    return DecryptGCM(data.data(), int64_t(data.size()), key);
}
// The UTF-8 bytes of the text, the frame as Base64 with CR LF after every 76 characters.
QString EncryptGCM(const QString& text, QByteArrayView key);
QString DecryptGCM(const QString& text, QByteArrayView key);
// From the source's position to its end, in chunks of 262,144 bytes. Decryption reads the source
// twice: once to check the tag, once to write the plaintext, so that the target receives nothing
// from a frame that does not authenticate.
void EncryptGCM(TStream& source, QByteArrayView key, TStream& target);
void DecryptGCM(TStream& source, QByteArrayView key, TStream& target);

// ---------------------------------------------------------------------------------------------
// AES-256-CBC scrambling

// PKCS#7 padding: n bytes give 16 * (n / 16 + 1). The key's first 32 and the IV's first 16 bytes
// are used; shorter ones raise "Invalid key" or "Invalid IV". A wrong padding on decryption raises
// (a wrong key is caught that way in all but about one case in 256).
TBytes Encrypt(const uint8_t* data, int64_t length, QByteArrayView key, QByteArrayView iv);
TBytes Decrypt(const uint8_t* data, int64_t length, QByteArrayView key, QByteArrayView iv);
// The UTF-8 bytes of the text, the result as Base64 lines; decryption also raises for a plaintext
// that is not UTF-8.
QString Encrypt(const QString& text, QByteArrayView key, QByteArrayView iv);
QString Decrypt(const QString& text, QByteArrayView key, QByteArrayView iv);

// ---------------------------------------------------------------------------------------------
// Passwords, login tokens and the launcher file

// Without a key: CBC with the installation's scrambling key and IV (the same text every time).
// With a key: GCM with the key's UTF-8 bytes (a new text every time).
QString CryptPassword(const QString& pwd, const QString& cypherKey = QString());
QString DecryptPassword(const QString& pwd, const QString& cypherKey = QString());

// The stored form of an account password: PBKDF2-HMAC-SHA256 with a new random salt, written
// as "P1$" + the salt + "$" + the derived key (both Base64 without padding), 63 characters. The
// password cannot be read back from it; VerifyPasswordHash recomputes the key from the salt.
QString HashPassword(const QString& password);
// True when the password gives the stored form; a text in any other form (empty, a scrambled
// password of an older installation) never matches.
bool VerifyPasswordHash(const QString& password, const QString& stored);

// A new GUID, the user, the password and the UTC time of now joined by "#", scrambled with
// CryptPassword.
QString EncodeLoginToken(const QString& user, const QString& password, const QString& cypherKey = QString());
// True for a token made no earlier than `validity` minutes ago and no later than one minute from
// now; user and password are then set. A stale token sets user to the name followed by " has a
// stale token" and leaves password alone; a text that is no token changes neither. Never raises.
bool DecodeLoginToken(const QString& loginToken, QString& user, QString& password, int32_t validity,
                      const QString& cypherKey = QString());

// The value of the name in the launcher token file, or the default when the file does not exist
// or the value is empty. A file that does not unscramble raises.
QString ReadLauncherTokenData(const QString& fileName, const QString& name, const QString& defaultValue);
// Sets the name's value, keeping the other lines; creates the file when missing. The file is left
// readable and writable by its owner only.
void WriteLauncherTokenData(const QString& fileName, const QString& name, const QString& value);

// ---------------------------------------------------------------------------------------------
// SHA-256

// The digest of the first `length` bytes (-1: all of them); an empty result for no bytes.
TBytes GetHashBytes(const TBytes& bytes, int64_t length = -1);
TBytes GetHashBytes(const uint8_t* data, int64_t length);
// The digest of a variant's value bytes: numbers, dates, currency, error codes and Booleans (as
// their two-byte form) as stored, 8-bit texts one byte and UTF-16 texts two bytes a character,
// arrays of fixed-size elements their data; empty for everything else.
TBytes GetHashBytes(const TVariant& value);
// Two upper-case hexadecimal digits per byte.
QString HashDigestAsString(const TBytes& digest);
// The digest as 64 upper-case hexadecimal digits; empty for no bytes.
QString GetHashString(const TBytes& bytes);
