// The host view: the native of a script view whose implementation lives in a host-view library
// (desktop/ui/UI.PluginInterface.h). The panel loads the library from the program folder, binds its
// exports, lets the library create its view inside the panel, keeps it sized and forwards calls,
// event subscriptions and reparenting to it; the library's events come back through EventCallback
// and fire on the script view. Left clicks the library's widget ignores travel on to the panel, as
// every ignored mouse event does, so the panel's click and mouse events fire for them.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "desktop/ui/UI.PluginInterface.h"

#include <QPointer>

#include <memory>

namespace CalvenorView {

class THostView : public TNative<TVisualPanel, false, true> {
public:
    // Loads ALibrary (a bare name: as given, then with ".so", ".x64.so" and ".Win64.so") from the
    // program folder and binds its exports; raises, leaving nothing loaded, when it is not there
    // or lacks an export. A theme export hears the desktop's theme at once.
    THostView(const QString& ALibrary, const QString& AName, QWidget* AParent = nullptr);
    ~THostView() override;

    // Creates the library's view inside the panel; once.
    void CreateHandle();
    // The library's answer; unassigned without a view. A refusal raises its text.
    TVariant HostCall(const QString& AMethod, const TVariantArray& AArgs);
    void HostEvent(const QString& AEventName);
    void HostParent(QWidget* AParent);
    // The window id of the library's widget; -1 without a view.
    int64_t HostHandle();
    // The library's widget; none without a view.
    QWidget* HostWidget();
    // The library's "screenshot" answer; without one (empty or null) the widget's pixels as a
    // bitmap file.
    TVariant Screenshot();
    uint64_t Implementation() const { return fImplementation; }
    const QString& ImplementationName() const { return fImplementationName; }
    // What the library calls when its view's event occurs: fires the event on the script view of
    // the host view that AData names and answers the handler's result. Data that is no live host
    // view is refused.
    static bool EventCallback(TVariant& AResult, uint64_t AView, const QString& AEventName, void* AData,
                              const TVariant* AArguments, int32_t ACount, QString& AError) noexcept;
    // A call's argument as the library gets it: arrays element by element with their bounds, script
    // objects as interface values, texts as OLE strings.
    static TVariant CheckArgType(const TVariant& AValue);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    struct TLibraryClose {
        void operator()(void* AHandle) const;
    };
    bool HasView() const { return HostViewExists(fImplementation); }

    std::unique_ptr<void, TLibraryClose> fLib;
    QString fImplementationName;
    uint64_t fImplementation = 0;
    QPointer<QWidget> fWidget;
    THostViewCreate fCreateHostProc = nullptr;
    THostViewDestroy fDestroyProc = nullptr;
    THostViewResize fResizeProc = nullptr;
    THostViewCall fCallProc = nullptr;
    THostViewEvent fEventProc = nullptr;
    THostViewParent fParentProc = nullptr;
    THostViewHWND fHwndProc = nullptr;
    THostViewTheme fThemeProc = nullptr;
};

// The class table's row of host views.
void RegisterHostViewClasses();

} // namespace CalvenorView
