// The cryptography of the system.
#include "Common/Common.Crypto.h"

#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// A GCM frame is the IV, then the ciphertext, then the tag, in the in-memory and the stream
// functions alike. GCM does not pad, so 100 bytes of plain text make a frame of 12 + 100 + 16 =
// 128 bytes.
constexpr int GcmIvLength = 12;
constexpr int GcmTagLength = 16;
constexpr int GcmOverhead = GcmIvLength + GcmTagLength;
constexpr int KeyLength = 32;
constexpr int CbcIvLength = 16;
constexpr int CbcBlock = 16;
constexpr int64_t StreamChunk = 262144;

// The values that every installation had before the keys could be configured.
constexpr char DefaultScramblingKey[] = "tamrel?~+=;:[[]<'/!&-_~tiga;.(~,+";
constexpr char DefaultScramblingIV[] = "~~~+qd&&k5274391";
constexpr char DefaultLocalStoragePassPhrase[] = "porune?~&+=~&[[[:'<=!!-_dosa+=]]_";

[[noreturn]] void Fail(const char* message) {
    // Throws in all cases; [[noreturn]] lets the checks below use it as a plain guard, without a
    // return after it.
    throw ECryptoError(QString::fromLatin1(message));
}

struct TCipherCtxFree {
    // The deleter frees the context on each way out of a function, including the exceptions thrown
    // by Fail.
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

TCipherCtx NewContext(const char* failure) {
    TCipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) Fail(failure);
    return ctx;
}

// AES-256 takes exactly 32 bytes, so a longer key is accepted and the bytes after the 32nd are
// ignored. The pointer refers to the caller's memory, which has to outlive its use.
const unsigned char* KeyBytes(QByteArrayView key) {
    if (key.size() < KeyLength) Fail("Invalid key");
    return reinterpret_cast<const unsigned char*>(key.data());
}

// As with the key, a longer IV counts by its first 16 bytes and a shorter one throws.
const unsigned char* IvBytes(QByteArrayView iv) {
    if (iv.size() < CbcIvLength) Fail("Invalid IV");
    return reinterpret_cast<const unsigned char*>(iv.data());
}

// EVP counts in int; a single update never gets more than this.
constexpr int64_t MaxUpdate = 1 << 30;

// Runs before a length is cast to size_t, where a negative number would turn into a huge buffer
// size.
void CheckLength(int64_t length) {
    if (length < 0) Fail("Invalid length");
}

QString Base64Text(const TBytes& bytes) {
    return QString::fromLatin1(EncodeBase64Lines(bytes.data(), qsizetype(bytes.size())));
}

// Line breaks and anything else outside the alphabet are skipped.
TBytes FromBase64Text(const QString& text) {
    const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
    return TBytes(raw.begin(), raw.end());
}

QString Utf8Text(const TBytes& bytes) {
    // Stateless makes a sequence cut off at the end of the data an error instead of something kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy object, and the conversion happens when it is turned into a
    // QString. The error flag therefore means something only after this statement.
    QString text =
        decoder(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // Damaged CBC data can still end in a valid padding; bytes that are not UTF-8 are then
    // reported here with the same message as a failed decryption.
    if (decoder.hasError()) Fail("Decryption failed: invalid key or corrupted data");
    return text;
}

TBytes Utf8Bytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return TBytes(utf8.begin(), utf8.end());
}

// The ciphers fetched from the default provider once for the process: a cipher named by its
// built-in object is looked up again at every initialisation, which costs more than encrypting a
// password. They live as long as the process.
const EVP_CIPHER* FetchedCipher(const char* name, const EVP_CIPHER* (*builtIn)()) {
    const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    // The built-in object is the fallback when the fetch returns null, so callers do not have to
    // handle a missing cipher here.
    return fetched ? fetched : builtIn();
}
const EVP_CIPHER* Aes256Gcm() {
    // A local static is initialised once even when several threads arrive together. The cipher is
    // never freed, so contexts may use it at any time.
    static const EVP_CIPHER* const cipher = FetchedCipher("AES-256-GCM", EVP_aes_256_gcm);
    return cipher;
}
const EVP_CIPHER* Aes256Cbc() {
    static const EVP_CIPHER* const cipher = FetchedCipher("AES-256-CBC", EVP_aes_256_cbc);
    return cipher;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Installation secrets

TInstallationSecrets ReadInstallationSecrets(const QString& fileName) {
    // A missing file reads as an empty one, and the defaults then apply.
    const QSettings settings(fileName, QSettings::IniFormat);
    const auto read = [&](const char* key, const char* defaultValue) {
        // The default replaces an absent entry, separately for each key. An entry that is present
        // but empty stays empty, and an empty key or IV later throws in KeyBytes or IvBytes.
        return settings
            .value(QStringLiteral("Security/") + QLatin1String(key), QString::fromLatin1(defaultValue))
            .toString()
            .toUtf8();
    };
    // The values are matched by position, so their order has to follow that of the struct.
    return TInstallationSecrets{read("ScramblingKey", DefaultScramblingKey),
                                read("ScramblingIV", DefaultScramblingIV),
                                read("LocalStoragePassPhrase", DefaultLocalStoragePassPhrase)};
}

const TInstallationSecrets& InstallationSecrets() {
    // The file is located and read at the first call; later changes to it take effect when the
    // process is restarted.
    static const TInstallationSecrets secrets = [] {
        const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                    QStringLiteral("Quorvane/Installation.ini"));
        return ReadInstallationSecrets(file);
    }();
    return secrets;
}

// ---------------------------------------------------------------------------------------------
// GCM

TBytes EncryptGCM(const uint8_t* data, int64_t length, QByteArrayView key) {
    CheckLength(length);
    if (length > MaxUpdate) Fail("EVP_EncryptUpdate failed");
    const unsigned char* keyBytes = KeyBytes(key);
    // The whole frame is allocated at once, so that the IV, the ciphertext and the tag are written
    // straight into their final places.
    TBytes result(size_t(length) + GcmOverhead);
    // Each call needs a fresh IV: GCM loses both its secrecy and its authentication when a key and
    // IV pair is used twice. The IV is not secret and travels at the head of the frame.
    if (RAND_bytes(result.data(), GcmIvLength) != 1) Fail("RAND_bytes failed to generate IV");
    TCipherCtx ctx = NewContext("Failed to create EVP_CIPHER_CTX");
    // No IV length is set here because 12 bytes is the default for GCM.
    if (EVP_EncryptInit_ex(ctx.get(), Aes256Gcm(), nullptr, keyBytes, result.data()) != 1)
        Fail("EVP_EncryptInit_ex failed");
    int written = 0;
    // Empty input skips the update and gives a frame of 28 bytes, just IV and tag, which
    // DecryptGCM accepts and turns back into empty data.
    if (length > 0 &&
        EVP_EncryptUpdate(ctx.get(), result.data() + GcmIvLength, &written, data, int(length)) != 1)
        Fail("EVP_EncryptUpdate failed");
    int finalLen = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), result.data() + GcmIvLength + written, &finalLen) != 1)
        Fail("EVP_EncryptFinal_ex failed");
    const size_t cipherLen = size_t(written) + size_t(finalLen);
    // The tag exists only after the final step, so this call cannot move up.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, GcmTagLength,
                            result.data() + GcmIvLength + cipherLen) != 1)
        Fail("Failed to retrieve GCM authentication tag");
    result.resize(GcmIvLength + cipherLen + GcmTagLength);
    return result;
}

TBytes DecryptGCM(const uint8_t* data, int64_t length, QByteArrayView key) {
    CheckLength(length);
    // A frame of exactly 28 bytes is valid and stands for empty plain text.
    if (length < GcmOverhead) Fail("Invalid ciphertext: data too short");
    if (length - GcmOverhead > MaxUpdate) Fail("Invalid ciphertext: data too long");
    const unsigned char* keyBytes = KeyBytes(key);
    // For a frame of 128 bytes this gives 100: the ciphertext is at offsets 12 to 111 and the tag
    // at 112 to 127. The check against MaxUpdate above keeps the cast to int from overflowing.
    const int cipherLen = int(length - GcmOverhead);
    TCipherCtx ctx = NewContext("Failed to create EVP_CIPHER_CTX");
    if (EVP_DecryptInit_ex(ctx.get(), Aes256Gcm(), nullptr, keyBytes, data) != 1)
        Fail("EVP_DecryptInit_ex failed");
    TBytes plain(size_t(cipherLen) + CbcBlock);
    int written = 0;
    if (cipherLen > 0 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, data + GcmIvLength, cipherLen) != 1)
        Fail("GCM authentication failed: data corrupted or tampered");
    // The tag is copied because the control call takes a non-const pointer while the input is
    // const.
    TBytes tag(data + GcmIvLength + cipherLen, data + length);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, GcmTagLength, tag.data()) != 1)
        Fail("Failed to set GCM authentication tag");
    int finalLen = 0;
    // The tag is compared in this step, so it has to be set before. Until the step succeeds, the
    // bytes in the buffer are unverified; on failure they are wiped and never returned.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &finalLen) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        Fail("GCM authentication failed: data corrupted or tampered");
    }
    plain.resize(size_t(written) + size_t(finalLen));
    return plain;
}

QString EncryptGCM(const QString& text, QByteArrayView key) {
    // The text form is UTF-8, then the binary frame, then Base64. The random IV makes the result
    // differ between calls with the same text and key.
    const TBytes utf8 = Utf8Bytes(text);
    return Base64Text(EncryptGCM(utf8, key));
}

QString DecryptGCM(const QString& text, QByteArrayView key) {
    // The steps run in reverse order. A wrong key already fails at the tag, before the bytes are
    // read as UTF-8.
    return Utf8Text(DecryptGCM(FromBase64Text(text), key));
}

namespace {

// The context of a stream frame: the cipher first, then the IV length, then key and IV.
TCipherCtx NewStreamContext(bool encrypt, QByteArrayView key, const unsigned char* iv) {
    TCipherCtx ctx = NewContext("EVP_CIPHER_CTX_new failed");
    const int enc = encrypt ? 1 : 0;
    // The first call sets only the cipher and the direction, since the IV length can be set only
    // once the context has a cipher.
    if (EVP_CipherInit_ex(ctx.get(), Aes256Gcm(), nullptr, nullptr, nullptr, enc) != 1)
        Fail(encrypt ? "EncryptInit failed" : "DecryptInit failed");
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, GcmIvLength, nullptr) != 1)
        Fail("Set IV length failed");
    // The null cipher keeps the one chosen above. The IV comes in this second call because its
    // length must be known before it is read.
    if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, KeyBytes(key), iv, enc) != 1)
        Fail("Set key/IV failed");
    return ctx;
}

} // namespace

void EncryptGCM(TStream& source, QByteArrayView key, TStream& target) {
    // Checked before the IV is written, so that a short key leaves the target untouched.
    if (key.size() < KeyLength) Fail("Invalid key");
    unsigned char iv[GcmIvLength];
    if (RAND_bytes(iv, GcmIvLength) != 1) Fail("RAND_bytes failed");
    // The IV goes first because the decrypting side needs it before it can process any ciphertext.
    target.WriteBuffer(iv, GcmIvLength);
    TCipherCtx ctx = NewStreamContext(true, key, iv);
    std::vector<unsigned char> in(StreamChunk), out(StreamChunk + CbcBlock);
    for (;;) {
        const int64_t read = source.Read(in.data(), StreamChunk);
        int written = 0;
        if (read > 0) {
            if (EVP_EncryptUpdate(ctx.get(), out.data(), &written, in.data(), int(read)) != 1)
                Fail("EncryptUpdate failed");
            target.WriteBuffer(out.data(), written);
        }
        // A read shorter than a chunk counts as the end of the source. With 600000 bytes the reads
        // return 262144, 262144 and 75712, and the last one ends the loop; with exactly 524288
        // bytes a third read returning 0 does.
        if (read < StreamChunk) break;
    }
    int finalLen = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data(), &finalLen) != 1) Fail("EncryptFinal failed");
    if (finalLen > 0) target.WriteBuffer(out.data(), finalLen);
    // The tag covers the whole ciphertext and is appended last, so the target is written strictly
    // forwards and need not be seekable.
    unsigned char tag[GcmTagLength];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, GcmTagLength, tag) != 1)
        Fail("Get authentication tag failed");
    target.WriteBuffer(tag, GcmTagLength);
}

namespace {

// One pass over the ciphertext of a stream frame: decrypts it chunk by chunk into `target` (or
// nowhere) and checks the tag at the end. The source is left just after the tag.
bool DecryptGCMPass(TStream& source, int64_t start, int64_t cipherLen, QByteArrayView key, TStream* target,
                    std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
    // Each pass starts again at the IV, which is why the source has to be seekable.
    source.SetPosition(start);
    unsigned char iv[GcmIvLength];
    source.ReadBuffer(iv, GcmIvLength);
    TCipherCtx ctx = NewStreamContext(false, key, iv);
    for (int64_t left = cipherLen; left > 0;) {
        // The length is counted down instead of reading to the end, so that the 16 bytes of the
        // tag are not taken for ciphertext.
        const int64_t chunk = std::min(left, StreamChunk);
        source.ReadBuffer(in.data(), chunk);
        int written = 0;
        if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, in.data(), int(chunk)) != 1)
            Fail("DecryptUpdate failed");
        // With a null target the pass still decrypts everything, because the tag check needs all
        // of the ciphertext to have gone through the context.
        if (target && written > 0) target->WriteBuffer(out.data(), written);
        left -= chunk;
    }
    unsigned char tag[GcmTagLength];
    source.ReadBuffer(tag, GcmTagLength);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, GcmTagLength, tag) != 1)
        Fail("Set authentication tag failed");
    int finalLen = 0;
    // A mismatching tag is returned as false, unlike the other failures, which throw; the caller
    // chooses the message.
    const bool ok = EVP_DecryptFinal_ex(ctx.get(), out.data(), &finalLen) == 1;
    // The buffer still holds decrypted data from the last chunks, so it is wiped whether the tag
    // matched or not.
    OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

} // namespace

void DecryptGCM(TStream& source, QByteArrayView key, TStream& target) {
    if (key.size() < KeyLength) Fail("Invalid key");
    // The frame is taken to run from the current position to the end of the source, so nothing may
    // follow the tag. With 600028 bytes available, 600000 are ciphertext.
    const int64_t start = source.Position();
    const int64_t available = source.Size() - start;
    if (available < GcmOverhead) Fail("Invalid encrypted stream");
    const int64_t cipherLen = available - GcmOverhead;
    std::vector<unsigned char> in(StreamChunk), out(StreamChunk + CbcBlock);
    // The first pass only authenticates, so that no byte of a forged frame reaches the target.
    if (!DecryptGCMPass(source, start, cipherLen, key, nullptr, in, out))
        Fail("Authentication failed: invalid key or corrupted data");
    // The tag is checked again while writing, so a source whose bytes changed between the passes
    // ends in an exception and not in a normal return.
    if (!DecryptGCMPass(source, start, cipherLen, key, &target, in, out))
        Fail("Authentication failed: invalid key or corrupted data");
}

// ---------------------------------------------------------------------------------------------
// CBC

namespace {

// One context, the whole input in one update and one final step. On decryption a wrong key or
// damaged data shows as a bad padding in the last block.
TBytes CbcCipher(bool encrypt, const uint8_t* data, int64_t length, QByteArrayView key, QByteArrayView iv) {
    CheckLength(length);
    if (length > MaxUpdate) Fail("Invalid length");
    const unsigned char* keyBytes = KeyBytes(key);
    const unsigned char* ivBytes = IvBytes(iv);
    TCipherCtx ctx = NewContext("Failed to create EVP_CIPHER_CTX");
    // The extra block is room for the padding, which adds 1 to 16 bytes: 10 bytes become 16, and
    // 16 become 32. Empty input encrypts to one block of 16.
    TBytes result(size_t(length) + CbcBlock);
    int written = 0, finalLen = 0;
    // The conditions run from left to right and stop at the first failure, which gives the
    // required order of init, update and final. Decrypting empty input fails in the final step,
    // because there is no block to take the padding from.
    if (EVP_CipherInit_ex(ctx.get(), Aes256Cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1 ||
        (length > 0 && EVP_CipherUpdate(ctx.get(), result.data(), &written, data, int(length)) != 1) ||
        EVP_CipherFinal_ex(ctx.get(), result.data() + written, &finalLen) != 1) {
        // After a failed decryption the buffer may hold part of the plain text, so it is wiped
        // before the throw.
        OPENSSL_cleanse(result.data(), result.size());
        Fail(encrypt ? "Encryption failed" : "Decryption failed: invalid key or corrupted data");
    }
    result.resize(size_t(written) + size_t(finalLen));
    return result;
}

} // namespace

TBytes Encrypt(const uint8_t* data, int64_t length, QByteArrayView key, QByteArrayView iv) {
    return CbcCipher(true, data, length, key, iv);
}

TBytes Decrypt(const uint8_t* data, int64_t length, QByteArrayView key, QByteArrayView iv) {
    return CbcCipher(false, data, length, key, iv);
}

QString Encrypt(const QString& text, QByteArrayView key, QByteArrayView iv) {
    const TBytes utf8 = Utf8Bytes(text);
    return Base64Text(Encrypt(utf8.data(), int64_t(utf8.size()), key, iv));
}

QString Decrypt(const QString& text, QByteArrayView key, QByteArrayView iv) {
    const TBytes bytes = FromBase64Text(text);
    return Utf8Text(Decrypt(bytes.data(), int64_t(bytes.size()), key, iv));
}

// ---------------------------------------------------------------------------------------------
// Passwords and tokens

QString CryptPassword(const QString& pwd, const QString& cypherKey) {
    // An empty cypherKey selects CBC with the installation's secrets, any other value GCM with
    // that key. The result does not record which was used, so DecryptPassword has to be given the
    // same cypherKey.
    if (cypherKey.isEmpty()) {
        const TInstallationSecrets& secrets = InstallationSecrets();
        return Encrypt(pwd, secrets.ScramblingKey, secrets.ScramblingIV);
    }
    // The key is measured in UTF-8 bytes: fewer than 32 throw, and bytes beyond the 32nd have no
    // effect.
    return EncryptGCM(pwd, cypherKey.toUtf8());
}

QString DecryptPassword(const QString& pwd, const QString& cypherKey) {
    if (cypherKey.isEmpty()) {
        const TInstallationSecrets& secrets = InstallationSecrets();
        return Decrypt(pwd, secrets.ScramblingKey, secrets.ScramblingIV);
    }
    return DecryptGCM(pwd, cypherKey.toUtf8());
}

QString EncodeLoginToken(const QString& user, const QString& password, const QString& cypherKey) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate d = now.date();
    const QTime t = now.time();
    // UTC with fixed widths, for example 2024-03-05T07:08:09.045Z.
    const QString created = Format(QStringLiteral("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ"), d.year(), d.month(),
                                   d.day(), t.hour(), t.minute(), t.second(), t.msec());
    // DecodeLoginToken splits at '#' and relies on this order: identifier, user, password,
    // creation time.
    return CryptPassword(NewGuid() + u'#' + user + u'#' + password + u'#' + created, cypherKey);
}

bool DecodeLoginToken(const QString& loginToken, QString& user, QString& password, int32_t validity,
                      const QString& cypherKey) {
    QString plain;
    try {
        // A token that cannot be decrypted is an ordinary refusal, not an error: the exception
        // becomes false, and user and password keep their values.
        plain = DecryptPassword(loginToken, cypherKey);
    } catch (const Exception&) {
        return false;
    }
    const QStringList parts = plain.split(u'#');
    if (parts.size() != 4) return false;
    TDateTime created = -693593.0; // 1 January of the year 1: earlier than any token
    TryISO8601ToDate(parts[3], created);
    const TDateTime now = NowUTC();
    // TDateTime counts in days, so a minute is 1/1440.
    const TDateTime minute = 1.0 / (24 * 60);
    // The validity is in minutes. With a validity of 30 at 12:00, creation times from 11:30 to
    // 12:01 are accepted; the extra minute allows for an issuing machine whose clock runs slightly
    // ahead.
    if (now - validity * minute <= created && created <= now + minute) {
        user = parts[1];
        password = parts[2];
        return true;
    }
    // Here user carries a message for the caller and not a plain name, so the result must be
    // checked before user is used. The password is left alone.
    user = parts[1] + QStringLiteral(" has a stale token");
    return false;
}

namespace {

// The file is a single encrypted text that holds lines of the form name=value. A missing file
// gives an empty list, while one that exists but cannot be opened throws.
QStringList ReadLauncherLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            Format(QStringLiteral("Cannot open file \"%s\". %s"), fileName, file.errorString()));
    QString content = QString::fromUtf8(file.readAll());
    if (content.startsWith(QChar(0xFEFF))) content.remove(0, 1);
    // A blank file is treated like a missing one; passing it on would make the decryption fail.
    if (content.trimmed().isEmpty()) return {};
    return DecryptPassword(content).split(u'\n');
}

} // namespace

QString ReadLauncherTokenData(const QString& fileName, const QString& name, const QString& defaultValue) {
    // The '=' belongs to the prefix, so that looking for "User" does not match a line
    // "UserName=x".
    const QString prefix = name + u'=';
    for (const QString& line : ReadLauncherLines(fileName))
        if (line.startsWith(prefix)) {
            const QString value = line.mid(prefix.size());
            // The first matching line decides, and an entry with an empty value counts as absent.
            return value.isEmpty() ? defaultValue : value;
        }
    return defaultValue;
}

void WriteLauncherTokenData(const QString& fileName, const QString& name, const QString& value) {
    // The file is encrypted as a whole, so changing one value means reading and rewriting all the
    // lines. With no file yet, the list starts empty and the file is created.
    QStringList lines = ReadLauncherLines(fileName);
    const QString prefix = name + u'=';
    bool found = false;
    for (QString& line : lines)
        if (line.startsWith(prefix)) {
            line = prefix + value;
            found = true;
            // Only the first match is replaced, which is the one ReadLauncherTokenData returns.
            break;
        }
    if (!found) lines += prefix + value;
    const QByteArray bytes = CryptPassword(lines.join(u'\n')).toUtf8();
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure
    // before that leaves the previous contents in place.
    QSaveFile file(fileName);
    // It holds a password: readable by its owner only, whatever the file had before.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), fileName, file.errorString()));
}

// ---------------------------------------------------------------------------------------------
// SHA-256

TBytes GetHashBytes(const uint8_t* data, int64_t length) {
    // Empty input gives an empty digest, not the SHA-256 of zero bytes, so callers must be ready
    // for a result of length 0.
    if (length <= 0) return {};
    struct TMdFree {
        void operator()(EVP_MD* md) const { EVP_MD_free(md); }
    };
    // Fetched once and shared by later calls, which saves the lookup on each hash.
    static const std::unique_ptr<EVP_MD, TMdFree> sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!sha256) Fail("SHA256 is missing.");
    // The buffer has room for the largest digest and is cut down to the 32 bytes of SHA-256
    // afterwards.
    TBytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(data, size_t(length), digest.data(), &size, sha256.get(), nullptr) != 1)
        Fail("EVP_Digest failed");
    digest.resize(size);
    return digest;
}

TBytes GetHashBytes(const TBytes& bytes, int64_t length) {
    const int64_t size = int64_t(bytes.size());
    // A negative length means the whole array, and one that is too large is cut to its size: for
    // 10 bytes, a length of 4 hashes the first 4 and a length of 50 hashes all 10.
    return GetHashBytes(bytes.data(), length < 0 ? size : std::min(length, size));
}

TBytes GetHashBytes(const TVariant& value) {
    // Hashes the value as it lies in memory, so the type's width matters: the number 1 held in two
    // bytes and in four gives different digests.
    const auto hashOf = [](const auto& v) {
        return GetHashBytes(reinterpret_cast<const uint8_t*>(&v), sizeof v);
    };
    switch (value.VType()) {
    case varSmallint:
        return hashOf(value.RawSmallint());
    case varInteger:
    case varError:
        return hashOf(value.RawInt32());
    case varUInt32:
        return hashOf(value.RawUInt32());
    case varInt64:
    case varCurrency:
        return hashOf(value.RawInt64());
    case varUInt64:
        return hashOf(value.RawUInt64());
    case varShortInt:
        return hashOf(value.RawShortInt());
    case varByte:
        return hashOf(value.RawByte());
    case varWord:
        return hashOf(value.RawWord());
    case varSingle:
        return hashOf(value.RawSingle());
    case varDouble:
    // A date is hashed as its underlying double, so a date and a double with the same bits have
    // the same digest.
    case varDate:
        return hashOf(value.RawDouble());
    case varBoolean: {
        // The two-byte form of a Boolean: all bits set for true.
        const int16_t wordBool = value.RawBool() ? -1 : 0;
        return hashOf(wordBool);
    }
    case varString: {
        const QByteArray& ansi = value.RawAnsi();
        return GetHashBytes(reinterpret_cast<const uint8_t*>(ansi.constData()), ansi.size());
    }
    case varOleStr:
    case varUString: {
        const QString& text = value.RawString();
        // The hash covers the UTF-16 code units, two bytes each and without a terminator, so "ab"
        // is hashed as 4 bytes. The same text held as varString is hashed by its single-byte form
        // and gives a different digest.
        return GetHashBytes(reinterpret_cast<const uint8_t*>(text.constData()), int64_t(text.size()) * 2);
    }
    default:
        break;
    }
    // Arrays match no case above and are hashed through their byte form.
    if (value.IsArray()) {
        const QByteArray data = TVarUtils::VariantArrayToBytes(value);
        return GetHashBytes(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
    }
    // What is neither a listed type nor an array has an empty digest, just like empty input.
    return {};
}

QString HashDigestAsString(const TBytes& digest) {
    static const char hex[] = "0123456789ABCDEF";
    // The text can start uninitialised because the loop writes two characters for each byte,
    // filling it exactly; 0xAF becomes "AF".
    QString text(qsizetype(digest.size()) * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (const uint8_t b : digest) {
        *out++ = QLatin1Char(hex[b >> 4]);
        *out++ = QLatin1Char(hex[b & 15]);
    }
    return text;
}

QString GetHashString(const TBytes& bytes) {
    return HashDigestAsString(GetHashBytes(bytes));
}

// ---------------------------------------------------------------------------------------------
// Account passwords

namespace {

// These lengths are part of the stored scheme: VerifyPasswordHash rejects a salt or key of another
// size.
constexpr int PasswordSaltLength = 12;
constexpr int PasswordKeyLength = 32;
// OWASP's figure for PBKDF2-HMAC-SHA256; a new scheme gets a new prefix, so stored forms of this
// one stay readable when the figure grows.
constexpr int PasswordIterations = 600000;
constexpr char PasswordScheme[] = "P1$";

// The same password and salt lead to the same key, which is what verification relies on. The
// iteration count is not stored with the hash, so changing it under the same prefix would make
// existing hashes fail.
QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt) {
    const QByteArray secret = password.toUtf8();
    QByteArray key(PasswordKeyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          PasswordIterations, EVP_sha256(), PasswordKeyLength,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        Fail("PKCS5_PBKDF2_HMAC failed");
    return key;
}

// Without the trailing '=', 12 bytes of salt take 16 characters and 32 bytes of key take 43. '$'
// is not in the Base64 alphabet, so it can separate the two.
constexpr auto PasswordBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

} // namespace

QString HashPassword(const QString& password) {
    // A new salt for each call makes equal passwords produce different stored forms; they can be
    // compared only through VerifyPasswordHash.
    QByteArray salt(PasswordSaltLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), PasswordSaltLength) != 1)
        Fail("RAND_bytes failed");
    // The stored form is the prefix, the salt, '$' and the key: 3 + 16 + 1 + 43 = 63 characters.
    return QLatin1String(PasswordScheme) + QString::fromLatin1(salt.toBase64(PasswordBase64)) + u'$' +
           QString::fromLatin1(DerivePasswordKey(password, salt).toBase64(PasswordBase64));
}

bool VerifyPasswordHash(const QString& password, const QString& stored) {
    // A form with another prefix or a wrong layout gives false and does not throw.
    if (!stored.startsWith(QLatin1String(PasswordScheme))) return false;
    const QStringList parts = stored.mid(int(std::strlen(PasswordScheme))).split(u'$');
    if (parts.size() != 2) return false;
    // Decoding is strict here, unlike FromBase64Text: a foreign character rejects the stored form
    // instead of being skipped.
    const auto salt = QByteArray::fromBase64Encoding(
        parts[0].toLatin1(), PasswordBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                    PasswordBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // The sizes are checked before the costly derivation, and the comparison below depends on
    // them, since it reads 32 bytes from both sides.
    if (!salt || !key || salt.decoded.size() != PasswordSaltLength || key.decoded.size() != PasswordKeyLength)
        return false;
    const QByteArray computed = DerivePasswordKey(password, salt.decoded);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so the duration does
    // not tell how many bytes matched.
    return CRYPTO_memcmp(computed.constData(), key.decoded.constData(), size_t(PasswordKeyLength)) == 0;
}
