// What lies around the data: the web files of apps for the web front end, and the facts about
// the server and the system that a client reads once per login.
#include "Server.Session.h"

#include "Common.Environment.h"
#include "Common.NamedProperties.h"

namespace {

const QString SServerVersion = QStringLiteral("1.3.18");

} // namespace

TRef<INamedProperties> TServerSession::ServerInfo() {
    IyrServerConfiguration* configuration = fServer ? fServer->GetConfiguration() : nullptr;
    const TRef<TNamedProperties> info = MakeRef<TNamedProperties>();
    const auto add = [&](const char* AName, const TVariant& AValue) {
        info->Add(QLatin1String(AName), AValue, QString());
    };
    add("systemId", TVariant(fServer ? fServer->GetSystemId() : QString()));
    add("systemName", TVariant(fServer ? fServer->GetSystemName() : QString()));
    add("SystemVersion", TVariant(fServer ? fServer->GetSystemVersion() : QString()));
    // The cipher key of the system's files is for users who logged in by name.
    add("EncryptionKey",
        TVariant(fServer && !IsAnonymous() ? QString::fromLatin1(fServer->GetSystemEncryptionKey().toBase64())
                                           : QString()));
    add("serverVersion", TVariant(SServerVersion));
    add("serverHost", TVariant(Environment().fComputer));
    add("serverTime", TVariant::FromDate(SessionNowUTC()));
    add("serverHasCommand", TVariant(!Environment().fCommandPath.isEmpty()));
    add("aiDriver", TVariant(configuration ? configuration->AIDriver() : QString()));
    // The provider's key stays on the server: the AI requests go through it.
    add("aiApiKey", TVariant(QString()));
    return TRef<INamedProperties>(info.get());
}

int16_t TServerSession::WebRetrieve(ITransaction*, const QString&, const QString&, bool, QString& AAppID,
                                    QString& AFileName) {
    AAppID.clear();
    AFileName.clear();
    NotBuilt("WebRetrieve");
}
