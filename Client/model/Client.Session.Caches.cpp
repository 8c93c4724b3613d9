// The server information the session keeps for a login, the values read from it and the system
// key decoded from it.
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Variant.h"

namespace {

// The value of a key of the server information; unassigned when absent.
TVariant InfoValue(INamedProperties* AInfo, const QString& AKey) {
    const TRef<INamedProperty> entry = AInfo ? AInfo->Get(AKey) : TRef<INamedProperty>();
    return entry ? entry->GetValue() : TVariant();
}

} // namespace

TRef<INamedProperties> TSession::GetServerInfo() {
    if (!fServerInfo) fServerInfo = fServer->ServerInfo();
    return fServerInfo;
}

TVariant TSession::ServerInformation(const QString& AName) {
    return InfoValue(GetServerInfo().get(), AName);
}

bool TSession::GetServerHasCommand() {
    const TVariant value = ServerInformation(QStringLiteral("serverHasCommand"));
    return value.IsEmpty() ? false : value.AsBoolean();
}

QString TSession::GetServerHost() {
    return ServerInformation(QStringLiteral("serverHost")).AsString();
}

QString TSession::GetServerInfoVersion() {
    return ServerInformation(QStringLiteral("serverVersion")).AsString();
}

QString TSession::GetServerAIDriver() {
    return ServerInformation(QStringLiteral("aiDriver")).AsString();
}

QString TSession::GetSystemVersion() {
    return ServerInformation(QStringLiteral("SystemVersion")).AsString();
}

QString TSession::GetSystemName() {
    const QString name = ServerInformation(QStringLiteral("systemName")).AsString();
    return name.isEmpty() ? QStringLiteral("Quorvane") : name;
}

QByteArray TSession::GetSystemEncryptionKey() {
    if (!fSystemKey.isEmpty() || fSystemKeyRead) return fSystemKey;
    const TVariant value = ServerInformation(QStringLiteral("EncryptionKey"));
    if (value.IsEmpty()) return fSystemKey;
    const auto decoded = QByteArray::fromBase64Encoding(value.AsString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The key itself never goes into the message.
    if (!decoded) throw EConvertError(QStringLiteral("The system key of the server is not valid Base64"));
    fSystemKey = *decoded;
    return fSystemKey;
}
