// What the tests of the app, UI session and view classes share: the wrapper tests' recording server
// (which also records the server runs of apps), a session whose class list holds SYS$APP and
// SYS$ICON with three icons, an engine with the product object and the three class registrations
// run on it, one context whose error reports are kept, and the recording main window, view host and
// apps view, installed when a test asks.
#pragma once

#include "ClientAppsTestSession.h"
#include "ClientNavigationHost.h"
#include "ClientUITestHosts.h"
#include "WrappersTestSupport.h"
#include "Script.Attributes.h"
#include "Script.Environment.h"
#include "Script.Session.h"

#include "Script.Apps.h"
#include "Script.Export.h"
#include "Script.UI.Views.h"
#include "Script.UI.h"

#include "Client.ApplicationInstances.h"
#include "Client.DataRecord.h"
#include "Client.Icons.h"
#include "Client.UIManager.h"
#include "Client.UINavigation.h"

namespace ScriptUITests {

class TScriptUIServer : public WrappersTests::TWrappersServer {
public:
    // What AppRun answers.
    QString RunAnswer = QStringLiteral("{\"done\":true}");
    void AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs, const QString& ALangs,
                bool AWait, QString* AResult, QString* AMeta) override {
        Calls << QStringLiteral("AppRun %1 %2 %3 langs=%4 wait=%5 meta=%6")
                     .arg(AAppID, AAppName, AArgs, ALangs)
                     .arg(AWait)
                     .arg(AMeta ? QStringLiteral("asked") : QStringLiteral("none"));
        if (AResult) *AResult = RunAnswer;
    }
    void ResetAppRunners() override { Calls << QStringLiteral("ResetAppRunners"); }
};

struct ScriptUIFixture : ::testing::Test {
    QTemporaryDir Home;
    TRef<TScriptUIServer> Server{new TScriptUIServer()};
    std::unique_ptr<TSession> Session;
    std::unique_ptr<Tv8Engine> Engine;
    std::unique_ptr<TScriptExport> Export;
    Tv8Context* Context = nullptr;
    std::vector<WrappersTests::TReport> Reports;
    bool DeveloperMode = false;
    ClientUITests::TRecordingViewHost ViewHost;
    ClientUITests::TRecordingSessionHost SessionHost;
    ClientUITests::TRecordingNavigationHost NavigationHost;

    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        Session = ClientAppsTests::AppsSession(Server.get(), QDir(Home.path()).canonicalPath());
        Session->fIsDeveloperMode = DeveloperMode;
        Server->RecordsAnswers.push_back({ClientDataTests::Table(
            {"ID", "NAME", "EXT", "DATA"},
            {TVariantArray{QStringLiteral("i1"), QStringLiteral("application"), QStringLiteral("png"),
                           QStringLiteral("PNG-A")},
             TVariantArray{QStringLiteral("i2"), QStringLiteral("folder"), QStringLiteral("png"),
                           QStringLiteral("PNG-F")},
             TVariantArray{QStringLiteral("i3"), QStringLiteral("bell"), QStringLiteral("png"),
                           QStringLiteral("PNG-B")}})});
        ASSERT_NE(Session->GetIcons(), nullptr);
        Server->Calls.clear();
        Engine = std::make_unique<Tv8Engine>(nullptr, nullptr, Session.get());
        Export = std::make_unique<TScriptExport>(*Engine, DeveloperMode);
        ExportSessionClasses(*Export);
        // Fonts and margins, which views hand out; the stores apps keep values in.
        ExportAttributeValueClasses(*Export);
        ExportAttributeClass(*Export);
        ExportLayoutAttributeClasses(*Export);
        ExportMarginFontClasses(*Export);
        ExportEnvironmentClasses(*Export);
        ExportAppClasses(*Export);
        ExportUISessionClasses(*Export);
        ExportViewClasses(*Export);
        // The records array that __app.__instances answers, as far as the tests read it.
        Export->Class<TDataRecordsArray>(QStringLiteral("__record_array"))
            ->New([](Tv8Context*, const QString&, V8Persistent) { return new TDataRecordsArray(); })
            ->IndexedProperty<TDataRecord*>(
                [](Tv8Context*, TDataRecordsArray* AArray, int32_t AIndex) { return AArray->Get(AIndex); }, nullptr,
                [](Tv8Context*, TDataRecordsArray* AArray) { return AArray->Count(); }, nullptr);
        Register();
        Engine->ExportClasses();
        QDir().mkpath(Session->fAppsRootDir);
        Context = Engine->NewContext(DeveloperMode, [this](TErrorData* AError) {
            WrappersTests::TReport report;
            report.Kind = AError->_kind;
            const char16_t* text = AError->_error;
            report.Text = text ? QString::fromUtf16(text) : QString();
            const TVarData handler = AError->_action_handler;
            report.Handler = !VarDataToVariant(handler).IsEmpty();
            report.Frames = AError->_call_stack_size;
            Reports.push_back(report);
        });
        Session->_js_context = Context;
        // What the bootstrap gives the generated view and app classes.
        Eval<TVoid>("globalThis.__App = class __App { static __descs = []; };"
                    "globalThis.DesignPropertyValueType = { String: 'String', Boolean: 'Boolean', Integer: "
                    "'Integer', Object: 'Object' };"
                    "globalThis.Align = { None: 0, Top: 1, Bottom: 2, Left: 3, Right: 4, Client: 5 };"
                    "globalThis.DesignProperty = class { constructor(...a) { this.args = a; } };"
                    "globalThis.DesignPropertyValue = class { constructor(...a) { this.args = a; } };");
    }
    void TearDown() override {
        // What the test left in globals goes first: the engine frees host objects only with their
        // collected script objects.
        if (Context)
            Eval<TVoid>("for (const key of Object.keys(globalThis)) { try { delete globalThis[key]; } catch (e) {} }"
                        "if (typeof gc === 'function') { gc(); gc(); }");
        if (TUIManager* ui = Session->GetUI()) {
            ui->Sync(static_cast<IUIViewEvents*>(nullptr));
            ui->Sync(static_cast<IUISessionEvents*>(nullptr));
            ui->Sync(static_cast<IUINavigationEvents*>(nullptr));
        }
        Session->ClearApplicationCache();
        // The UI's objects (the navigation tree's nodes) hold script twins of this context.
        Session->ReleaseUI();
        Session->_js_context = nullptr;
        for (const auto& context : Engine->Contexts()) context->ReleaseContext();
        Engine->Destroy();
        Engine.reset();
        Session.reset();
    }

    // Further registrations of a test, before the classes are published.
    virtual void Register() {}

    void InstallHosts() {
        TUIManager* ui = Session->GetUI();
        ui->Sync(&ViewHost);
        ui->Sync(&SessionHost);
        ui->Sync(&NavigationHost);
    }
    template <class T = QString> T Eval(const QString& ACode) {
        return Context->Eval<T>(Session->fAppsRootDir + QStringLiteral("test.js"), ACode);
    }
    // Hands the value to the script as the global of that name.
    void Global(const QString& AName, const TVariant& AValue) {
        const TVariant setter = Eval<TVariant>(QStringLiteral("(v) => { globalThis.%1 = v; }").arg(AName));
        UIScript::CallFunction(UIScript::ObjectOf(setter), nullptr, {AValue});
    }
    QString Message(const QString& ACode) {
        return Eval(QStringLiteral("(() => { try { %1; return 'no error'; } catch (e) { return e.message; } })()")
                        .arg(ACode));
    }
    // Runs what the main thread has queued and the engine's pending work until the condition holds.
    bool PumpUntil(const std::function<bool()>& ADone) {
        for (int i = 0; i < 500 && !ADone(); ++i) {
            TMainThread::CheckSynchronize(10);
            Context->ProcessMessages(false);
        }
        return ADone();
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            TMainThread::CheckSynchronize(0);
            Context->ProcessMessages(false);
        }
    }
};

} // namespace ScriptUITests
