// What the web-app tests share: a server of a fresh set-up with configuration lines of the test's
// own, the example web shop installed on it by the repository's install script, a second user with
// the rights the shop needs, and a raw HTTP request that shows every header of its answer.
#pragma once

#include "runner/tests/AppsE2ESupport.h"

#include <QDir>

namespace e2e {

inline const QString SWebShop = QStringLiteral(QUORVANE_SOURCE_DIR "/examples/web-shop");
// The ids of the example's records and of the shop's user.
inline const QString SShopItemsAppID = QStringLiteral("5e0b5a0b0000400080000000000000a1");
inline const QString SShopPageAppID = QStringLiteral("5e0b5a0b0000400080000000000000a2");
inline const QString SClassObject = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
inline const QString SKasseID = QStringLiteral("A00000000000000000000000000000C1");
inline const QString SKassePassword = QStringLiteral("Kasse-Pw-1");

// One answer with its status, its header lines by lower-case name (the last of each) and its body.
struct TWebAnswer {
    long Status = 0;
    QMap<QByteArray, QByteArray> Headers;
    QByteArray Body;
    QByteArray Header(const char* AName) const { return Headers.value(QByteArray(AName).toLower()); }
    bool Has(const char* AName) const { return Headers.contains(QByteArray(AName).toLower()); }
};

inline TWebAnswer WebAnswerOf(const THttpAnswer& AAnswer) {
    TWebAnswer answer;
    answer.Status = AAnswer.Status;
    answer.Body = AAnswer.Body;
    for (const QByteArray& line : AAnswer.Headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            answer.Headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return answer;
}

class TWebShopTest : public TAppsServerTest {
protected:
    // Lines for the [Server] section, written before the server starts.
    QByteArray fConfiguration;

    void Prepare(TServerProcess& AServer) override {
        if (!fConfiguration.isEmpty())
            WriteFile(AServer.ConfigFile(), ReadFile(AServer.ConfigFile()) + fConfiguration);
    }
    void InstallShop() {
        const TToolResult installed = InstallPackage(
            {QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"), SWebShop},
            Server->RootPassword, Path(QStringLiteral("client")));
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    }
    // A grant as the guide shows it; the answer's status.
    long Grant(const QString& AClass, const QString& AID, const QString& AGrantee, const QString& AACL) {
        return fRoot
            ->Post("/right/grant",
                   Form({{"CLASS", AClass}, {"ID", AID}, {"GRANTEE", AGrantee}, {"ACL", AACL}}))
            .Status;
    }
    // The user "kasse" with the rights the shop needs: its page, its app and its class.
    void AddKasse() {
        ASSERT_EQ(AddUserOverHttp(*fRoot, SKasseID, QStringLiteral("kasse"), QStringLiteral("Kasse"),
                                  SKassePassword)
                      .Status,
                  200);
        ASSERT_EQ(Grant(QStringLiteral("SYS$APP"), SShopPageAppID, SKasseID, QStringLiteral("kasse:x")), 200);
        ASSERT_EQ(Grant(QStringLiteral("SYS$APP"), SShopItemsAppID, SKasseID, QStringLiteral("kasse:x")),
                  200);
        ASSERT_EQ(Grant(QStringLiteral("WS_ITEM"), SClassObject, SKasseID, QStringLiteral("kasse:c,w")), 200);
    }
    // The shop's items as the server holds them, read by the administrator: title to creator id.
    QMap<QString, QString> StoredItems() {
        QMap<QString, QString> items;
        for (const auto& record :
             Records(fRoot->Post("/record/read", Form({{"CLS", QStringLiteral("WS_ITEM")}}))))
            items.insert(record.toObject().value(QStringLiteral("TITLE")).toString(),
                         record.toObject().value(QStringLiteral("CUSR")).toString().trimmed());
        return items;
    }
    QByteArray ShopFile(const QString& AName) const {
        return ReadFile(SWebShop + QStringLiteral("/apps/WEB.Shop/") + AName);
    }
};

} // namespace e2e
