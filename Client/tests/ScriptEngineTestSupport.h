// What the script engine tests share: a model session over the wrappers' recording server (app
// files, logins of "clerk"), its script side with the real engine, the registration pass, and the
// reports the session received.
#pragma once

#include "WrappersTestSupport.h"

#include "Script.Engine.h"
#include "Script.Export.Pass.h"

namespace ScriptEngineTests {

using WrappersTests::TWrappersServer;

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

    // ----- a context made as a session makes it -----
    // The next read of SYS$APP answers this app, whose version holds that main module.
    void StoreApp(const QString& AID, const QString& AName, const QString& AModule) {
        Server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "LABEL", "DESCRIPTION", "TYP", "VER"},
                                   {TVariantArray{AID, AName, AName, QString(), QStringLiteral("A"), AID}})
                .get())});
        Server->Files[AID] = {{QStringLiteral("index.mjs"), AModule, NoDate}};
    }
    // The app class with its usual script name, the folders as the environment lays them out, the
    // engine with every class, and the context with the real bootstrap (which imports the container app).
    void CreateContext() {
        Session->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        Session->fCacheRootDir = Session->fSystemRootDir;
        Session->fClassRootDir = Session->fSystemRootDir + QStringLiteral("Classes/");
        StartEngine();
        StoreApp(QStringLiteral("c0000000000000000000000000000001"), QStringLiteral("System.Internals.Container"),
                 QStringLiteral("export class Container extends App {}\n"));
        Scripts().JSContextCreate(false);
    }
};

} // namespace ScriptEngineTests
