// The login tokens that the server issues to a logged-in user for a later login without the
// password: a remembered desktop login, or a launcher's login.
#include "server/services/Server.LoginTokens.h"

#include "Common/Common.Crypto.h"

#include <QByteArray>
#include <QStringList>

namespace {

const QString SRowPrefix = QStringLiteral("ltk:");
constexpr auto SBase64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString Digest(const QString& AText) {
    const QByteArray bytes = AText.toUtf8();
    const TBytes digest = GetHashBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toBase64(SBase64url));
}

} // namespace

QString LoginTokens::RowName(const QString& AToken) {
    return SRowPrefix + Digest(AToken);
}

bool LoginTokens::IsRowName(const QString& AName) {
    return AName.trimmed().startsWith(SRowPrefix, Qt::CaseInsensitive);
}

QString LoginTokens::PasswordStamp(const QString& AStoredPassword) {
    return Digest(QStringLiteral("password:") + AStoredPassword);
}

QString LoginTokens::RowValue(const TKept& AKept) {
    return QStringList{AKept.User.toLower(), AKept.Purpose, QString::number(AKept.ValidUntil, 'f', 8), AKept.Stamp}
        .join(u' ');
}

bool LoginTokens::ReadRow(const QString& AValue, TKept& AKept) {
    const QStringList parts = AValue.split(u' ');
    if (parts.size() != 4) return false;
    bool number = false;
    const double validUntil = parts[2].toDouble(&number);
    if (!number || parts[0].isEmpty() || parts[3].isEmpty()) return false;
    AKept = {parts[0], parts[1], validUntil, parts[3]};
    return true;
}

bool LoginTokens::Accepts(const TKept& AKept, const QString& AUserName, const QString& AStamp, TDateTime ANow) {
    return AKept.User == AUserName.toLower() && ANow < AKept.ValidUntil && AKept.Stamp == AStamp;
}
