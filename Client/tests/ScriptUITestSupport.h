// What the tests of the app, UI session and view classes share: the session's script side as a
// session starts it (the registration pass and the real bootstrap) over the wrapper tests' recording
// server, which also records the server runs of apps and serves the test apps' main modules; a
// class list holding SYS$APP and SYS$ICON with three icons; the context's error reports; and the
// recording main window, view host and apps view, installed when a test asks.
#pragma once

#include "Client/tests/ClientNavigationHost.h"
#include "Client/tests/ClientUITestHosts.h"
#include "Client/tests/ScriptEngineTestSupport.h"
#include "Client/script/Script.Apps.h"
#include "Client/script/Script.UI.Views.h"
#include "Client/script/Script.UI.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIManager.h"

namespace ScriptUITests {

class TScriptUIServer : public WrappersTests::TWrappersServer {
public:
    void AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs, const QString& ALangs,
                bool AWait, QString* AResult, QString* AMeta) override {
        Calls << QStringLiteral("AppRun %1 %2 %3 langs=%4 wait=%5 meta=%6")
                     .arg(AAppID, AAppName, AArgs, ALangs)
                     .arg(AWait)
                     .arg(AMeta ? QStringLiteral("asked") : QStringLiteral("none"));
        if (AResult) *AResult = QStringLiteral("{\"done\":true}");
    }
    void ResetAppRunners() override { Calls << QStringLiteral("ResetAppRunners"); }
};

struct ScriptUIFixture : ScriptEngineTests::ScriptEngineFixture {
    // Every report of the context, with its handler and frames.
    std::vector<WrappersTests::TReport> ContextReports;
    ClientUITests::TRecordingViewHost ViewHost;
    ClientUITests::TRecordingSessionHost SessionHost;
    ClientUITests::TRecordingNavigationHost NavigationHost;

    ScriptUIFixture() { Server = TRef<WrappersTests::TWrappersServer>(new TScriptUIServer()); }

    void SetUp() override {
        ScriptEngineFixture::SetUp();
        Server->RecordsAnswers.push_back({ClientDataTests::Table(
            {"ID", "NAME", "EXT", "DATA"},
            {TVariantArray{QStringLiteral("i1"), QStringLiteral("application"), QStringLiteral("png"),
                           QStringLiteral("PNG-A")},
             TVariantArray{QStringLiteral("i2"), QStringLiteral("folder"), QStringLiteral("png"),
                           QStringLiteral("PNG-F")},
             TVariantArray{QStringLiteral("i3"), QStringLiteral("bell"), QStringLiteral("png"),
                           QStringLiteral("PNG-B")}})});
        ASSERT_NE(Session->GetIcons(), nullptr);
        Scripts().OnReport = [this](TErrorData* AError) {
            WrappersTests::TReport report;
            report.Kind = AError->_kind;
            const char16_t* text = AError->_error;
            report.Text = text ? QString::fromUtf16(text) : QString();
            const TVarData handler = AError->_action_handler;
            report.Handler = !VarDataToVariant(handler).IsEmpty();
            report.Frames = AError->_call_stack_size;
            ContextReports.push_back(report);
        };
        CreateContext();
        ASSERT_TRUE(Scripts().JSContextCreated());
        ContextReports.clear();
        Server->Calls.clear();
    }
    void TearDown() override {
        if (Session && Scripts().JSContextCreated())
            Eval<TVoid>("for (const key of Object.keys(globalThis)) { try { delete globalThis[key]; } catch (e) {} }"
                        "if (typeof gc === 'function') { gc(); gc(); }");
        if (TUIManager* ui = Session ? Session->UIIfCreated() : nullptr) {
            ui->Sync(static_cast<IUIViewEvents*>(nullptr));
            ui->Sync(static_cast<IUISessionEvents*>(nullptr));
            ui->Sync(static_cast<IUINavigationEvents*>(nullptr));
        }
        if (Session) {
            // The UI's objects (the navigation tree's nodes) hold script twins of the context: they
            // go while it still exists.
            Session->ClearApplicationCache();
            Session->ReleaseUI();
            Scripts().JSContextDestroy();
        }
        ScriptEngineFixture::TearDown();
    }

    TScriptUIServer& UIServer() { return static_cast<TScriptUIServer&>(*Server); }
    Tv8Context* Context() { return Scripts().Context(); }
    void InstallHosts() {
        TUIManager* ui = Session->GetUI();
        ui->Sync(&ViewHost);
        ui->Sync(&SessionHost);
        ui->Sync(&NavigationHost);
    }
    // Hands the value to the script as the global of that name.
    void Global(const QString& AName, const TVariant& AValue) {
        const TVariant setter = Eval<TVariant>(QStringLiteral("(v) => { globalThis.%1 = v; }").arg(AName));
        UIScript::CallFunction(UIScript::ObjectOf(setter), nullptr, {AValue});
    }
    // Runs what the main thread has queued and the engine's pending work until the condition holds.
    bool PumpUntil(const std::function<bool()>& ADone) {
        for (int i = 0; i < 500 && !ADone(); ++i) {
            TMainThread::CheckSynchronize(10);
            Context()->ProcessMessages(false);
        }
        return ADone();
    }
    // The declarations the pass wrote (developer mode).
    QString Declarations() { return QString::fromUtf8(ReadBytes(DeclarationFile())); }
};

} // namespace ScriptUITests
