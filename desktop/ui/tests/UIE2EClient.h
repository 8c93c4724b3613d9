// A desktop client logged in as root to the real server program that the end-to-end fixture runs.
#pragma once

#include "server/tests/e2e/E2ESupport.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace UITests {

inline std::unique_ptr<TYRClient> LoggedInClient(const e2e::TServerProcess& AServer) {
    auto client = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                              TErrorCallback());
    EXPECT_TRUE(client->Login(QStringLiteral("127.0.0.1:%1").arg(AServer.SocketPort), QStringLiteral("root"),
                              AServer.RootPassword, QStringLiteral("quor.vane.cv"), false));
    return client;
}

// A saved app "<name> app" of three files written under ASources: index.mjs, readme.txt and the
// folder lib with util.mjs. The set keeps it.
inline TApplication* SaveAppOfThreeFiles(TApplications& AApps, const QString& AName,
                                         const QString& ASources) {
    const auto source = [&](const QString& AFile, const QByteArray& AText) {
        QString path = ASources + u'/' + AName + u'/' + AFile;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        return path;
    };
    auto* app = static_cast<TApplication*>(AApps.Add());
    app->SetName(AName);
    app->SetLabel(AName + QStringLiteral(" app"));
    app->SetKind(QStringLiteral("A"));
    app->Files()->Add(QStringLiteral("index.mjs"), source(QStringLiteral("index.mjs"), "export {};\n"));
    app->Files()->Add(QStringLiteral("readme.txt"), source(QStringLiteral("readme.txt"), "read me\n"));
    app->Files()->Add(QStringLiteral("lib"),
                      QFileInfo(source(QStringLiteral("lib/util.mjs"), "export const u = 1;\n")).path());
    app->Save();
    return app;
}

// The server loses the stored content of a document file: its row stays, its retrieval fails.
inline void LoseStoredContent(const e2e::TServerProcess& AServer, const QString& AArchiveID) {
    ASSERT_FALSE(AArchiveID.isEmpty());
    QStringList stored;
    for (QDirIterator it(AServer.Home.path() + QStringLiteral("/archive"), {AArchiveID}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        stored << it.next();
    ASSERT_EQ(stored.size(), 1) << AArchiveID.toStdString();
    ASSERT_TRUE(QFile::remove(stored[0]));
}

} // namespace UITests
