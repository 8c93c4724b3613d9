// Tests of the encryption: known answers, frames and fresh IVs, authentication failures, the text
// form, streaming, and the openssl command line.
#include "Common/Common.Crypto.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestErrorText.h"
#include "Common/tests/TestHome.h"
#include "Common/tests/TestProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

TBytes Hex(const char* hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    return TBytes(bytes.begin(), bytes.end());
}

TBytes Bytes(const QByteArray& bytes) {
    return TBytes(bytes.begin(), bytes.end());
}

QByteArray AsQByteArray(const TBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Runs the openssl command line on the input and returns what it prints.
QByteArray OpenSsl(const QStringList& arguments, const QByteArray& input) {
    // A failed run is recorded as a test failure, but the output is returned all the same, so the
    // caller's comparison still runs.
    TToolOptions options;
    options.Input = input;
    const TToolResult run = RunTool(QStringLiteral("openssl"), arguments, options);
    EXPECT_TRUE(run.Succeeded()) << run.Errors.toStdString();
    return run.Output;
}

// Used as 32 raw bytes, the 256 bits of an AES-256 key. The characters look like hex digits but
// are not decoded.
const QByteArray Key32 = QByteArray("0123456789abcdef0123456789abcdef");
// One AES block of 16 bytes, the length CBC needs for its IV.
const QByteArray Iv16 = QByteArray("fedcba9876543210");

} // namespace

TEST(CryptoGCM, KnownAnswerVectors) {
    // AES-256-GCM test cases 13 and 14 of the published GCM test vectors: zero key, zero IV, no AAD.
    const QByteArray zeroKey(32, '\0');
    // A frame is 12 bytes of IV, then the ciphertext, then a 16-byte tag. Without text that makes
    // 28 bytes, all IV and tag.
    const TBytes emptyFrame = Hex("000000000000000000000000"
                                  "530f8afbc74536b9a963b4f1c4cb738b");
    EXPECT_TRUE(DecryptGCM(emptyFrame, zeroKey).empty());
    // One block of text: 12 + 16 + 16 = 44 bytes. Swapping ciphertext and tag in the layout would
    // break this vector.
    const TBytes blockFrame = Hex("000000000000000000000000"
                                  "cea7403d4d606b6e074ec5d3baf39d18"
                                  "d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(DecryptGCM(blockFrame, zeroKey), TBytes(16, 0));
}

TEST(CryptoGCM, FrameSizesFreshIvsAndShortInput) {
    const TBytes empty = EncryptGCM(TBytes{}, Key32);
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_TRUE(DecryptGCM(empty, Key32).empty());
    // One byte below the smallest frame, so it is refused by its length before any decryption.
    EXPECT_EQ(ErrorOf([&] { DecryptGCM(TBytes(27, 0), Key32); }), u"Invalid ciphertext: data too short");

    const TBytes plain = Bytes("the same text");
    const TBytes a = EncryptGCM(plain, Key32), b = EncryptGCM(plain, Key32);
    EXPECT_EQ(a.size(), plain.size() + 28);
    // The same text under the same key differs because the IV is new each time. Reusing an IV with
    // one key breaks GCM.
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptGCM(a, Key32), plain);
    EXPECT_EQ(DecryptGCM(b, Key32), plain);
    EXPECT_EQ(ErrorOf([] { EncryptGCM(TBytes{1}, QByteArray("short")); }), u"Invalid key");
}

TEST(CryptoGCM, AnyChangedByteOrOtherKeyFailsAuthentication) {
    const TBytes frame = EncryptGCM(Bytes("confidential"), Key32);
    // IV, ciphertext and tag.
    for (const size_t at : {size_t(0), size_t(12), frame.size() - 1}) {
        TBytes damaged = frame;
        // Flipping one bit is sure to change the byte, whatever its random value.
        damaged[at] ^= 0x01;
        EXPECT_EQ(ErrorOf([&] { DecryptGCM(damaged, Key32); }),
                  u"GCM authentication failed: data corrupted or tampered")
            << at;
    }
    const QByteArray otherKey = QByteArray(32, 'x');
    EXPECT_EQ(ErrorOf([&] { DecryptGCM(frame, otherKey); }),
              u"GCM authentication failed: data corrupted or tampered");
}

TEST(CryptoGCM, TextFormIsBase64LinesOfUtf8) {
    // Characters outside ASCII show that the text goes through UTF-8 and back; the repetition
    // makes it long enough for several lines.
    const QString text = QStringLiteral("Grüße, \u4e16\u754c! ").repeated(10);
    const QString encrypted = EncryptGCM(text, Key32);
    EXPECT_TRUE(encrypted.contains(QStringLiteral("\r\n")));
    for (const QString& line : encrypted.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(DecryptGCM(encrypted, Key32), text);
    // Valid Base64, but 16 characters hold at most 12 bytes, below the 28 of an empty frame.
    EXPECT_EQ(ErrorOf([&] { DecryptGCM(QStringLiteral("bm90IGEgZnJhbWU="), Key32); }),
              u"Invalid ciphertext: data too short");
}

TEST(CryptoGCM, StreamsInChunksAndNothingLeaksFromAForgedFrame) {
    QByteArray plain(600000, '\0');
    // i * 7 alone would repeat every 256 bytes. The second term shifts the pattern, so byte 0 is 0
    // and byte 256 is 1, and chunks that are swapped or repeated show up.
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7 + i / 251);
    TMemoryStream source(plain), frame;
    EncryptGCM(source, Key32, frame);
    EXPECT_EQ(frame.Size(), plain.size() + 28);
    // The stream frame is the byte frame: either side reads the other's.
    EXPECT_EQ(AsQByteArray(DecryptGCM(Bytes(frame.Bytes()), Key32)), plain);

    TMemoryStream target;
    // Writing left the position at the end of the frame; without going back there would be nothing
    // to read.
    frame.SetPosition(0);
    DecryptGCM(frame, Key32, target);
    EXPECT_EQ(target.Bytes(), plain);

    QByteArray damaged = frame.Bytes();
    // The tag takes the last 16 bytes, so this is the fourth byte from the end of the ciphertext.
    // Nearly all of the text comes before the damage.
    damaged[damaged.size() - 20] ^= 0x40;
    TMemoryStream forged(damaged), nothing;
    EXPECT_EQ(ErrorOf([&] { DecryptGCM(forged, Key32, nothing); }),
              u"Authentication failed: invalid key or corrupted data");
    // The tag stands at the end, so the text must not reach the target before it has been checked.
    EXPECT_EQ(nothing.Size(), 0);

    TMemoryStream shortFrame(QByteArray(27, 'a'));
    EXPECT_EQ(ErrorOf([&] { DecryptGCM(shortFrame, Key32, nothing); }), u"Invalid encrypted stream");
}

TEST(CryptoCBC, MatchesTheOpensslCommandLine) {
    // Passes key and IV directly as hex, so openssl derives nothing from a password and adds no
    // salt header.
    const QStringList args{QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"),
                           QStringLiteral("-K"),  QString::fromLatin1(Key32.toHex()),
                           QStringLiteral("-iv"), QString::fromLatin1(Iv16.toHex())};
    // Nothing, one byte short of a block, a full block, and two blocks plus one byte.
    for (const int size : {0, 15, 16, 33}) {
        const QByteArray plain(size, 'p');
        const TBytes ours = Encrypt(reinterpret_cast<const uint8_t*>(plain.constData()), size, Key32, Iv16);
        // The padding adds 1 to 16 bytes, so a full block grows by another one: 0 and 15 give 16,
        // 16 gives 32, 33 gives 48.
        EXPECT_EQ(ours.size(), size_t(16 * (size / 16 + 1)));
        EXPECT_EQ(AsQByteArray(ours), OpenSsl(args, plain)) << size;
        EXPECT_EQ(AsQByteArray(Decrypt(ours.data(), int64_t(ours.size()), Key32, Iv16)), plain);
    }
}

TEST(CryptoCBC, PasswordScramblingUsesTheInstallationKey) {
    // The key and IV every installation has used: the first 32 bytes of the pass phrase.
    const QByteArray key = QByteArray("tamrel?~+=;:[[]<'/!&-_~tiga;.(~,+").left(32);
    const QByteArray iv("~~~+qd&&k5274391");
    // Base64 on one line, as the scrambled form has no line breaks. The input is the UTF-8 text,
    // so this also fixes the encoding of the password.
    const QByteArray expected =
        OpenSsl({QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-base64"),
                 QStringLiteral("-A"), QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                 QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                "s3cret pässword");
    EXPECT_EQ(CryptPassword(QStringLiteral("s3cret pässword")), QString::fromLatin1(expected).trimmed());
    // With the installation key the IV is fixed, so equal passwords give equal texts. Stored
    // values depend on this key and IV staying as they are.
    EXPECT_EQ(CryptPassword(QStringLiteral("x")), CryptPassword(QStringLiteral("x")));
    EXPECT_EQ(DecryptPassword(CryptPassword(QStringLiteral("s3cret pässword"))), u"s3cret pässword");

    const QString keyed =
        CryptPassword(QStringLiteral("x"), QStringLiteral("a pass phrase of 33 characters!!!"));
    // With a pass phrase of its own two calls give different texts, so such results can be
    // compared just after decryption.
    EXPECT_NE(keyed, CryptPassword(QStringLiteral("x"), QStringLiteral("a pass phrase of 33 characters!!!")));
    EXPECT_EQ(DecryptPassword(keyed, QStringLiteral("a pass phrase of 33 characters!!!")), u"x");
}

TEST(CryptoCBC, WrongKeyOrDamagedTextRaisesInsteadOfGarbage) {
    const QString scrambled = Encrypt(QStringLiteral("a password"), Key32, Iv16);
    const QByteArray otherKey(32, 'k');
    // A wrong key passes the padding check about once in 256 keys; this one does not.
    EXPECT_EQ(ErrorOf([&] { Decrypt(scrambled, otherKey, Iv16); }),
              u"Decryption failed: invalid key or corrupted data");
    // Decodes to three bytes, which is no whole number of 16-byte blocks.
    EXPECT_EQ(ErrorOf([&] { Decrypt(QStringLiteral("AAAA"), Key32, Iv16); }),
              u"Decryption failed: invalid key or corrupted data");
    EXPECT_EQ(ErrorOf([&] { Encrypt(QStringLiteral("x"), Key32, QByteArray("short")); }), u"Invalid IV");
}

TEST(CryptoInstallation, ConfiguredSecretsReplaceTheDefaults) {
    const QString file = TestHome().Path(QStringLiteral("installation.ini"));
    {
        // The block matters: QSettings writes the file at the latest when it is destroyed, so it
        // has to end before the file is read.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Security/ScramblingKey"),
                          QStringLiteral("an installation's own key of 32+"));
    }
    const TInstallationSecrets secrets = ReadInstallationSecrets(file);
    EXPECT_EQ(secrets.ScramblingKey, "an installation's own key of 32+");
    // What the file does not name keeps its default, one setting at a time.
    EXPECT_EQ(secrets.ScramblingIV, "~~~+qd&&k5274391");
    EXPECT_EQ(secrets.LocalStoragePassPhrase, "porune?~&+=~&[[[:'<=!!-_dosa+=]]_");
}

TEST(CryptoHash, Sha256MatchesTheOpensslCommandLine) {
    // Empty input gives an empty result here, not the digest SHA-256 defines for zero bytes.
    EXPECT_TRUE(GetHashBytes(TBytes{}).empty());
    EXPECT_TRUE(GetHashString(TBytes{}).isEmpty());
    const TBytes abc = Bytes("abc");
    const QString digest = GetHashString(abc);
    EXPECT_EQ(digest, u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    const QByteArray printed =
        OpenSsl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r")}, "abc");
    // With -r openssl prints the digest first, 64 lower-case hex digits, followed by the source
    // name. Ours is upper case.
    EXPECT_EQ(digest, QString::fromLatin1(printed.left(64)).toUpper());
    // A length counts from the start and never beyond the end.
    EXPECT_EQ(GetHashBytes(Bytes("abcdef"), 3), GetHashBytes(abc));
    EXPECT_EQ(GetHashBytes(abc, 99), GetHashBytes(abc));
    // A length of zero counts as empty input, so the result is empty as well.
    EXPECT_TRUE(GetHashBytes(abc, 0).empty());
    // Each byte takes two digits. Dropping the leading zero of 0F would make different digests
    // look alike.
    EXPECT_EQ(HashDigestAsString(TBytes{0x0F, 0xA0}), u"0FA0");
}

TEST(CryptoHash, VariantsHashTheirValueBytes) {
    const QString text = QStringLiteral("ab");
    // A string is hashed as UTF-16 with the low byte first, two bytes for each of these letters,
    // while the ANSI form below gives one.
    EXPECT_EQ(GetHashBytes(TVariant(text)), GetHashBytes(Hex("61006200")));
    EXPECT_EQ(GetHashBytes(TVariant::FromAnsi("ab")), GetHashBytes(Bytes("ab")));
    EXPECT_EQ(GetHashBytes(TVariant(int32_t(42))), GetHashBytes(Hex("2a000000")));
    // True counts as two bytes with all bits set, not as a single 1.
    EXPECT_EQ(GetHashBytes(TVariant(true)), GetHashBytes(Hex("ffff")));
    EXPECT_EQ(GetHashBytes(TVariant::FromByte(7)), GetHashBytes(Hex("07")));
    EXPECT_EQ(GetHashBytes(TVarUtils::BytesToVariantArray("xyz")), GetHashBytes(Bytes("xyz")));
    EXPECT_TRUE(GetHashBytes(TVariant()).empty());
    EXPECT_TRUE(GetHashBytes(TVariant::Null()).empty());
}

namespace {

// Builds a token with a creation time of the test's choice. The parts and their order must follow
// what EncodeLoginToken writes. The Z is plain text and converts nothing, so the time has to be in
// UTC already.
QString TokenAt(const QDateTime& created, const QString& user, const QString& password) {
    return CryptPassword(NewGuid() + u'#' + user + u'#' + password + u'#' +
                         created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
}

} // namespace

TEST(CryptoLoginToken, ValidityWindowAndTexts) {
    QString user, password;
    const QString token = EncodeLoginToken(QStringLiteral("anna"), QStringLiteral("pw"));
    const QString plain = DecryptPassword(token);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{32}#anna#pw#\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
            .match(plain)
            .hasMatch())
        << plain.toStdString();
    // The last argument is the window in minutes, as the ages below show.
    EXPECT_TRUE(DecodeLoginToken(token, user, password, 2));
    EXPECT_EQ(user, u"anna");
    EXPECT_EQ(password, u"pw");

    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct {
        qint64 ageSeconds;
        bool valid;
    } const cases[] = {{3 * 60, false}, {90, true}, {-30, true}, {-2 * 60, false}};
    // The age is subtracted, so a negative one lies in the future. With a window of 2 minutes, 90
    // seconds pass and 180 fail; 30 seconds ahead pass, as clocks differ a little, but 120 do not.
    for (const auto& c : cases) {
        user = QStringLiteral("unchanged");
        password = QStringLiteral("unchanged");
        const bool valid =
            DecodeLoginToken(TokenAt(now.addSecs(-c.ageSeconds), QStringLiteral("bob"), QStringLiteral("pw")),
                             user, password, 2);
        EXPECT_EQ(valid, c.valid) << c.ageSeconds;
        // A token outside the window still changes the user, to a message, and leaves the password
        // alone. Callers must look at the result before they use the name.
        EXPECT_EQ(user, c.valid ? u"bob" : u"bob has a stale token");
        EXPECT_EQ(password, c.valid ? u"pw" : u"unchanged");
    }
}

TEST(CryptoLoginToken, WhatIsNoTokenChangesNothingAndNeverRaises) {
    QString user = QStringLiteral("u"), password = QStringLiteral("p");
    // The # in the password adds a fifth part to the token, so it no longer splits into the
    // expected four and is refused.
    EXPECT_FALSE(
        DecodeLoginToken(EncodeLoginToken(QStringLiteral("eve"), QStringLiteral("p#ss")), user, password, 2));
    EXPECT_FALSE(DecodeLoginToken(QStringLiteral("not a token at all"), user, password, 2));
    EXPECT_FALSE(DecodeLoginToken(QString(), user, password, 2));
    EXPECT_EQ(user, u"u");
    EXPECT_EQ(password, u"p");

    // A token made with its own pass phrase has to be read with the same one.
    const QString key = QStringLiteral("porune?~&+=~&[[[:'<=!!-_dosa+=]]_");
    EXPECT_TRUE(DecodeLoginToken(EncodeLoginToken(QStringLiteral("k"), QStringLiteral("q"), key), user,
                                 password, 2, key));
    EXPECT_EQ(user, u"k");
}

TEST(CryptoLauncherToken, KeepsOtherLinesAndReadsDefaults) {
    const QString file = TestHome().Path(QStringLiteral("launcher.token"));
    // A file left by an earlier run would spoil the check of the default.
    QFile::remove(file);
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Host"), QStringLiteral("none")), u"none");
    WriteLauncherTokenData(file, QStringLiteral("Host"), QStringLiteral("srv"));
    WriteLauncherTokenData(file, QStringLiteral("Port"), QStringLiteral("211"));
    // Replaces the line in place: Host stays before Port in the text checked at the end.
    WriteLauncherTokenData(file, QStringLiteral("Host"), QStringLiteral("other"));
    WriteLauncherTokenData(file, QStringLiteral("User"), QString());
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Host"), QString()), u"other");
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Port"), QString()), u"211");
    // An empty value is kept in the file as "User=", yet it reads as the default, just like a
    // missing name.
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("User"), QStringLiteral("dflt")), u"dflt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The lines are encrypted together as one text, so changing one of them means reading and
    // writing the whole file.
    EXPECT_EQ(DecryptPassword(QString::fromUtf8(f.readAll())), u"Host=other\nPort=211\nUser=");
}

TEST(CryptoPasswordHash, StoredFormIsPbkdf2OfTheSaltAsOpensslComputesIt) {
    const QString password = QStringLiteral("Grüße, Welt");
    const QString stored = HashPassword(password);
    // A scheme mark, 16 characters for a salt of 12 bytes, and 43 for a key of 32 bytes without
    // the padding sign. Together 3 + 16 + 1 + 43 = 63 characters.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^P1\\$[A-Za-z0-9+/]{16}\\$[A-Za-z0-9+/]{43}$"))
                    .match(stored)
                    .hasMatch())
        << stored.toStdString();
    EXPECT_LE(stored.size(), 65); // the width of the grantee's password column
    const QStringList parts = stored.split(u'$');
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    // An independent computation with SHA-256 and 600000 rounds. If HashPassword changed either
    // under the same mark P1, hashes stored before would no longer match.
    const QByteArray printed = OpenSsl(
        {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
         QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:") + password,
         QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(salt.toHex()),
         QStringLiteral("-kdfopt"), QStringLiteral("iter:600000"), QStringLiteral("PBKDF2")},
        {});
    // openssl prints the key as hex pairs joined by colons, which have to go before decoding.
    const QByteArray derived = QByteArray::fromHex(printed.trimmed().replace(':', ""));
    EXPECT_EQ(parts[2].toLatin1(),
              derived.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
    // A new salt every time: the same password never gives the same text twice.
    EXPECT_NE(HashPassword(password), stored);
}

TEST(CryptoPasswordHash, OnlyTheRightPasswordAndAWellFormedTextMatch) {
    const QString stored = HashPassword(QStringLiteral("secret"));
    EXPECT_TRUE(VerifyPasswordHash(QStringLiteral("secret"), stored));
    // Each row must give false and not raise an error. "bad Base64" replaces the second character
    // of the salt at index 4, after "P1$" and the first one; "cut key" leaves 42 of the 43 key
    // characters.
    const struct {
        const char* name;
        QString password, stored;
    } rows[] = {
        {"wrong password", QStringLiteral("Secret"), stored},
        {"empty password", QString(), stored},
        {"empty stored text", QString(), QString()},
        {"scrambled form", QStringLiteral("secret"), CryptPassword(QStringLiteral("secret"))},
        {"plain text", QStringLiteral("secret"), QStringLiteral("secret")},
        {"other scheme", QStringLiteral("secret"), QStringLiteral("P2") + stored.mid(2)},
        {"cut key", QStringLiteral("secret"), stored.left(stored.size() - 1)},
        {"extra part", QStringLiteral("secret"), stored + QStringLiteral("$x")},
        {"bad Base64", QStringLiteral("secret"), stored.left(4) + u'*' + stored.mid(5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(VerifyPasswordHash(row.password, row.stored));
    }
}
