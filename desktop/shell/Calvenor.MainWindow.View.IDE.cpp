// The class table's row of "IDEView": the IDE window with the session's client, the small icons,
// its three debugger events relayed to the script view, and the script's calls by name.
#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"
#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include "desktop/ui/ide/UI.js.ide.window.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIObject.h"

namespace CalvenorView {

namespace {

class TIDEWindowView : public TNative<::TIDEWindow, false, false>, public IIDEWindowCalls {
public:
    TIDEWindowView() : TNative(nullptr) {}

    void SetSource(const TVariant& AValue) override { ::TIDEWindow::SetSource(UIScript::ObjectOf(AValue)); }

    void Command(TIDECommand ACommand) override {
        using C = TIDECommand;
        switch (ACommand) {
        case C::Modify: Modify(); break;
        case C::Revert: Revert(); break;
        case C::Deploy: Deploy(); break;
        case C::Save: ::TIDEWindow::Save(); break;
        case C::DebugStart: DebugStart(); break;
        case C::DebugStop: DebugStop(true); break;
        case C::DebugDetach: DebugStop(false); break;
        case C::DebugPause: DebugPause(); break;
        case C::DebugResume: DebugResume(); break;
        case C::DebugStepOver: DebugStepOver(); break;
        case C::DebugStepInto: DebugStepInto(); break;
        case C::DebugStepOut: DebugStepOut(); break;
        case C::CloseActiveEditor: CloseActiveEditor(); break;
        case C::ToggleBreakpoint: ToggleBreakpoint(); break;
        }
    }

    bool State(TIDEState AState) override {
        switch (AState) {
        case TIDEState::Active: return IsDebugging();
        case TIDEState::Busy: return IsBusy();
        case TIDEState::Modified: return IsModified();
        case TIDEState::Paused: return IsPaused();
        }
        return false;
    }

    TVariant ActiveApp() override {
        TApplication* app = ActiveApplication();
        return app ? UIScript::VariantOf(app) : TVariant();
    }
};

} // namespace

void RegisterIDEViewClass() {
    TNativeClass row;
    row.Create = [](TNativeBuild&) -> QWidget* { return new TIDEWindowView(); };
    row.SetUp = [](TNativeBuild& ABuild, QWidget* AControl) {
        auto* ide = static_cast<TIDEWindowView*>(AControl);
        ide->SetClient(ABuild.Client);
        ide->SetIcons(ABuild.Host.Owner() ? ABuild.Host.Owner()->IconsSmall() : nullptr);
        TMainViewHost* host = &ABuild.Host;
        ide->OnResumed = [host](QObject* ASender) { host->OnDebugger_Resumed(ASender); };
        ide->OnPaused = [host](QObject* ASender) { host->OnDebugger_Paused(ASender); };
        ide->OnStopped = [host](QObject* ASender) { host->OnDebugger_Stopped(ASender); };
    };
    row.Events = veResize | veFocus;
    TMainViewHost::RegisterNativeClass(QStringLiteral("IDEView"), std::move(row));
}

} // namespace CalvenorView
