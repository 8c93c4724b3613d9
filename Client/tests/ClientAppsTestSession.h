// What the tests of apps and the navigation tree share: a model session over a recording server
// whose class list holds SYS$APP (from the program folder's definition) and SYS$ICON.
#pragma once

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace ClientAppsTests {

inline const QString SAppClassID = QStringLiteral("00000000000000000000000000000012");
inline const QString SIconClassID = QStringLiteral("c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2");
inline const QStringList SAppColumns{"ID", "NAME", "LABEL", "TYP", "ICON", "BASE", "PARENT", "FLAGS"};

inline QString ProgramFile(const QString& AName) {
    QFile file(Environment().fAppDir + AName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The session logged in as an administrator "ann", its class, cache and system folders under
// AHome (apps under "System/Apps/"), its class list read; the server's calls cleared. The session
// is the caller's, made over AServer.
inline void PrepareAppsSession(TSession& ASession, ClientModelTests::TRecordingSession* AServer, const QString& AHome) {
    static const QString SIconDefinition =
        QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>SYS$ICON</name><fields>"
                       "<field0><name>NAME</name><type>VarString</type><size>64</size></field0>"
                       "<field1><name>EXT</name><type>VarString</type><size>8</size></field1>"
                       "</fields></object>");
    AServer->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(QByteArray(32, '\x21').toBase64()),
                       QString());
    TSession* session = &ASession;
    session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
    session->fClassRootDir = AHome + QStringLiteral("/Classes/");
    session->fCacheRootDir = AHome + QStringLiteral("/Cache/");
    session->fSystemRootDir = AHome + QStringLiteral("/System/");
    session->fAppsRootDir = AHome + QStringLiteral("/System/Apps/");
    const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
    AServer->RecordsAnswers.push_back(TDataArray{
        TRef<IData>(ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS", "MDAT"},
                                           {TVariantArray{SAppClassID, QStringLiteral("SYS$APP"),
                                                          QStringLiteral("sysApp"), QStringLiteral("Apps"), 512, mdat},
                                            TVariantArray{SIconClassID, QStringLiteral("SYS$ICON"), QString(),
                                                          QStringLiteral("Icons"), 0, mdat}})
                        .get())});
    TRef<IClassMetadatas> metas(new TClassMetadatas());
    for (const auto& [id, definition] : {std::pair{SAppClassID, ProgramFile(QStringLiteral("$app.def"))},
                                         std::pair{SIconClassID, SIconDefinition}}) {
        TClassMetadata* meta = metas->Add();
        meta->_id = id;
        meta->_definition = definition;
    }
    AServer->MetadataAnswers.push_back(metas);
    EXPECT_NE(session->GetAppDataClass(), nullptr);
    AServer->Calls.clear();
}

// The same on a new session over AServer.
inline std::unique_ptr<TSession> AppsSession(ClientModelTests::TRecordingSession* AServer, const QString& AHome) {
    auto session = std::make_unique<TSession>(AServer);
    PrepareAppsSession(*session, AServer, AHome);
    return session;
}

} // namespace ClientAppsTests
