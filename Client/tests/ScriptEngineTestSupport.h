// What the script engine tests share: a model session over the wrappers' recording server (app
// files, logins of "clerk"), its script side with the real engine, the registration pass, and the
// reports the session received.
#pragma once

#include "Client/tests/WrappersTestSupport.h"

#include "Client/script/Script.Engine.h"
#include "Client/script/Script.Export.Pass.h"

#include <functional>

namespace ScriptEngineTests {

using WrappersTests::TWrappersServer;

// ----- a session laid out for real contexts (the client object's and the attribute family's tests) -----
// The folders lie as the environment lays them out, everything below the system root, and the app
// class has its usual script name.
inline void LayOutForContexts(TSession& ASession) {
    ASession.GetAppDataClass()->SetJSName(QStringLiteral("App"));
    ASession.fCacheRootDir = ASession.fSystemRootDir;
    ASession.fClassRootDir = ASession.fSystemRootDir + QStringLiteral("Classes/");
}
// The server's next read of SYS$APP answers this app, whose version holds that main module.
inline void StoreApp(TWrappersServer& AServer, const QString& AID, const QString& AName, const QString& AModule,
                     const QString& ALabel = {}) {
    AServer.RecordsAnswers.push_back(TDataArray{TRef<IData>(
        ClientDataTests::Table({"ID", "NAME", "LABEL", "DESCRIPTION", "TYP", "VER"},
                               {TVariantArray{AID, AName, ALabel.isEmpty() ? AName : ALabel, QString(),
                                              QStringLiteral("A"), AID}})
            .get())});
    AServer.Files[AID] = {{QStringLiteral("index.mjs"), AModule, NoDate}};
}
// The container app that each context's bootstrap imports, for the server's next app read.
inline void StoreContainer(TWrappersServer& AServer) {
    StoreApp(AServer, QStringLiteral("c0000000000000000000000000000001"), QStringLiteral("System.Internals.Container"),
             QStringLiteral("export class Container extends App {}\n"), QStringLiteral("Container"));
}
// ----- end of the laid-out session -----

struct ScriptEngineFixture : ::testing::Test {
    QTemporaryDir Home;
    TRef<TWrappersServer> Server{new TWrappersServer()};
    std::unique_ptr<TSession> Session;
    QStringList Reports;
    bool DeveloperMode = false;

    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        Session = ClientAppsTests::AppsSession(Server.get(), QDir(Home.path()).canonicalPath());
        Session->fIsDeveloperMode = DeveloperMode;
        Session->OnError = [this](int32_t AKind, const QString& AText) {
            Reports << QString::number(AKind) + u' ' + AText;
        };
        QDir().mkpath(Session->fAppsRootDir);
    }
    void TearDown() override {
        if (Session) Session->fScripts.reset();
        Session.reset();
    }

    TSessionScripts& Scripts() { return TSessionScripts::Of(*Session); }
    // An engine with every class registered and published, no context yet.
    void StartEngine() {
        Scripts().JSEngineCreate();
        Scripts().JSExportClasses();
    }
    // A bare context of the engine, made as context creation makes it, without the bootstrap.
    Tv8Context* BareContext() {
        Tv8Context* context = Scripts().Engine()->NewContext(DeveloperMode, [this](TErrorData* AError) {
            const char16_t* text = AError->_error;
            Reports << QString::number(AError->_kind) + u' ' + (text ? QString::fromUtf16(text) : QString());
        });
        Session->_js_context = context;
        return context;
    }
    template <class T = QString> T Eval(const QString& ACode) {
        return Scripts().Context()->Eval<T>(Session->fAppsRootDir + QStringLiteral("test.js"), ACode);
    }
    QString Message(const QString& ACode) {
        return Eval(QStringLiteral("(() => { try { %1; return 'no error'; } catch (e) { return e?.message ?? String(e); } })()")
                        .arg(ACode));
    }
    QString DeclarationFile() const { return Session->fCacheRootDir + QStringLiteral("@types/quorvane/types.d.ts"); }
    QByteArray ReadBytes(const QString& APath) {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    // ----- a real context over the laid-out session -----
    void StoreContainer() { ScriptEngineTests::StoreContainer(*Server); }
    void LayFolders() { LayOutForContexts(*Session); }
    // The engine with every class registered, then a context with the real bootstrap; ABeforePass
    // adds the test's own globals to the engine before the pass.
    void StartContext(const std::function<void(Tv8Engine&)>& ABeforePass = {}, bool ADebug = false) {
        LayFolders();
        Scripts().JSEngineCreate();
        if (ABeforePass) ABeforePass(*Scripts().Engine());
        Scripts().JSExportClasses();
        StoreContainer();
        Scripts().JSContextCreate(ADebug);
    }
    Tv8Context* BootstrapContext() {
        StartContext();
        return Scripts().Context();
    }
    // The generated modules of the classes of these script names imported, each class and its set
    // class made global.
    void ImportClasses(const QStringList& AScriptNames) {
        Eval<TVoid>(QStringLiteral("(async () => { for (const n of ['%1']) { const m = await import('class:' + n); "
                                   "globalThis[n] = m[n]; globalThis[n + 's'] = m[n + 's']; } })()")
                        .arg(AScriptNames.join(QStringLiteral("', '"))));
    }
    void StoreApp(const QString& AID, const QString& AName, const QString& AModule) {
        ScriptEngineTests::StoreApp(*Server, AID, AName, AModule);
    }
    void CreateContext() { StartContext(); }
    // ----- end of the real context -----
};

} // namespace ScriptEngineTests
