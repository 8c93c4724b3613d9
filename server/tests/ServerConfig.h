// The configuration file of a server that a test starts, in the program's own process or as a child:
// the one text of its [Server] section. A line is written only for what the test sets, so a test
// that needs the program's default for a key leaves it out.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct TServerConfig {
    QString Name;
    std::optional<int> Port;
    std::optional<int> HttpPort;
    // The system database; with it the embedded engine's driver and account unless set otherwise.
    QString Database;
    QString Driver;
    QString Host;
    QString UserName;
    // The archive of the system storage.
    QString Archive;
    // Further lines of the section, each ending with "\n".
    QString Lines;

    // The embedded system database and the archive of a test server named "Test".
    static TServerConfig Embedded(const QString& ADatabase, const QString& AArchive) {
        TServerConfig config;
        config.Name = QStringLiteral("Test");
        config.Database = ADatabase;
        config.Driver = QStringLiteral("quorvane.firebird");
        config.Host = QStringLiteral("localhost");
        config.UserName = QStringLiteral("SYSDBA");
        config.Archive = AArchive;
        return config;
    }

    // The program's own default system database, serving on that port, with that archive.
    static TServerConfig OnPort(int APort, const QString& AArchive) {
        TServerConfig config;
        config.Name = QStringLiteral("Test");
        config.Port = APort;
        config.Archive = AArchive;
        return config;
    }

    QByteArray Text() const {
        QString text = QStringLiteral("[Server]\n");
        const auto line = [&](const char* AKey, const QString& AValue) {
            if (!AValue.isEmpty()) text += QLatin1String(AKey) + u'=' + AValue + u'\n';
        };
        line("Name", Name);
        if (Port) line("Port", QString::number(*Port));
        if (HttpPort) line("HttpPort", QString::number(*HttpPort));
        line("DataStorageDriver", Driver);
        line("DataStorageHost", Host);
        line("DataStorageName", Database);
        line("DataStorageUserName", UserName);
        line("FileStorageHost", Archive);
        return (text + Lines).toUtf8();
    }
};
