// The login tokens that a server issues to a user: "qlt1." + the user name + "." + 32 random bytes,
// both Base64url without padding.
#include "Common/Common.LoginTokens.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Utils.h"

#include <QByteArray>

namespace {

const QString SPrefix = QStringLiteral("qlt1.");
constexpr auto SBase64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr qsizetype SSecretBytes = 32;
constexpr qsizetype SSecretLength = 43; // 32 bytes in Base64url without padding

bool Decodes(const QString& AText, QByteArray& ABytes) {
    const auto decoded =
        QByteArray::fromBase64Encoding(AText.toLatin1(), SBase64url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    ABytes = decoded.decoded;
    return true;
}

} // namespace

bool IsIssuedLoginToken(const QString& AToken, QString* AUser) {
    if (!AToken.startsWith(SPrefix)) return false;
    const qsizetype dot = AToken.indexOf(u'.', SPrefix.size());
    if (dot <= SPrefix.size() || AToken.size() - dot - 1 != SSecretLength) return false;
    QByteArray name;
    QByteArray secret;
    if (!Decodes(AToken.mid(SPrefix.size(), dot - SPrefix.size()), name) || name.isEmpty() ||
        !Decodes(AToken.mid(dot + 1), secret) || secret.size() != SSecretBytes)
        return false;
    if (AUser) *AUser = QString::fromUtf8(name);
    return true;
}

QString NewIssuedLoginToken(const QString& AUser) {
    const TBytes random = NewCypherKey();
    const QByteArray secret(reinterpret_cast<const char*>(random.data()), qsizetype(random.size()));
    return SPrefix + QString::fromLatin1(AUser.toUtf8().toBase64(SBase64url)) + u'.' +
           QString::fromLatin1(secret.toBase64(SBase64url));
}

bool LoginOfToken(const QString& AToken, QString& AUser, QString& APassword, int32_t AValidity) {
    if (IsIssuedLoginToken(AToken, &AUser)) {
        APassword = AToken;
        return true;
    }
    return DecodeLoginToken(AToken, AUser, APassword, AValidity);
}
