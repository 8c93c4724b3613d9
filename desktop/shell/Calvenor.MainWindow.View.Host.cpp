// The host view: the native of a script view whose implementation lives in a host-view library
// (desktop/ui/UI.PluginInterface.h).
#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include "desktop/ui/documents/UI.FileViewerSchemes.h"
#include "desktop/ui/framework/UI.Style.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QResizeEvent>

#include <set>

#include <dlfcn.h>

namespace CalvenorView {

namespace {

// The host views alive, by address: the only callback data an event is taken with.
std::set<const void*>& LiveHostViews() {
    static std::set<const void*> views;
    return views;
}

// The library of that file name in the program folder, under the first of its four names that
// loads. An app's script names its library beside its own file; only the program folder is ever
// searched, so the folder part of a name is dropped.
void* OpenLibrary(const QString& APath) {
    const QString name = APath.section(u'/', -1);
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0))) return nullptr;
    const QString folder = QCoreApplication::applicationDirPath() + u'/';
    for (const char* suffix : {"", ".so", ".x64.so", ".Win64.so"}) {
        const QString path = folder + name + QLatin1String(suffix);
        if (!QFile::exists(path)) continue;
        // A host view may draw with the web engine, which takes the shared context at its load.
        ShareOpenGLContexts();
        if (void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return nullptr;
}

template <class F> F Bind(void* ALibrary, const char* AName) {
    return reinterpret_cast<F>(::dlsym(ALibrary, AName));
}

} // namespace

void THostView::TLibraryClose::operator()(void* AHandle) const {
    if (AHandle) ::dlclose(AHandle);
}

THostView::THostView(const QString& ALibrary, const QString& AName, QWidget* AParent)
    : TNative(AParent), fLib(OpenLibrary(ALibrary)) {
    SetShowBorder(false);
    // The texts name the library as the app's script named it: the folder the script's own path
    // put in front is not searched, so it would point the developer at the wrong place.
    const QString name = ALibrary.section(u'/', -1);
    if (!fLib) throw EHostViewLibrary(QStringLiteral("Library %1.so or %1.x64.so) does not exists!").arg(name));
    const auto require = [this, &name](auto& AProc, const char* AExport, const char* AText) {
        using F = std::remove_reference_t<decltype(AProc)>;
        AProc = Bind<F>(fLib.get(), AExport);
        if (!AProc)
            throw EHostViewLibrary(QStringLiteral("Library %1 does not have %2 method!").arg(name, QLatin1String(AText)));
    };
    require(fCreateHostProc, "HostViewCreate", "HostViewCreate(name)");
    require(fDestroyProc, "HostViewDestroy", "HostViewDestroy(handle)");
    require(fHwndProc, "HostViewHWND", "HostViewHWND(handle)");
    require(fParentProc, "HostViewParent", "HostViewParent(parent)");
    require(fResizeProc, "HostViewResize", "HostViewResize(handle)");
    require(fCallProc, "HostViewCall", "HostViewCall(handle, method, ...args)");
    require(fEventProc, "HostViewEvent", "HostViewEvent(handle, method, ...args)");
    fThemeProc = Bind<THostViewTheme>(fLib.get(), "HostViewTheme");
    if (fThemeProc) fThemeProc(TStyleUtils::IsThemeLight ? QStringLiteral("Light") : QStringLiteral("Dark"));
    fImplementationName = AName;
    LiveHostViews().insert(this);
}

THostView::~THostView() {
    LiveHostViews().erase(this);
    if (fView && fView->Implementation() == static_cast<TObject*>(this)) fView->Implementation(nullptr);
    if (HasView()) fDestroyProc(fImplementation);
    fImplementation = 0;
    // A widget the library left behind goes while its code is still loaded.
    delete fWidget.data();
}

void THostView::CreateHandle() {
    if (fImplementation != 0 || !fCreateHostProc) return;
    fImplementation = fCreateHostProc(fImplementationName, this);
    if (!HasView()) return;
    fWidget = fHwndProc(fImplementation);
    fResizeProc(fImplementation, width(), height());
}

void THostView::resizeEvent(QResizeEvent* AEvent) {
    TNative::resizeEvent(AEvent);
    if (HasView()) fResizeProc(fImplementation, width(), height());
}

void THostView::HostParent(QWidget* AParent) {
    if (HasView()) fParentProc(fImplementation, AParent);
}

QWidget* THostView::HostWidget() {
    return HasView() ? fHwndProc(fImplementation) : nullptr;
}

int64_t THostView::HostHandle() {
    QWidget* widget = HostWidget();
    return widget ? int64_t(widget->winId()) : -1;
}

TVariant THostView::CheckArgType(const TVariant& AValue) {
    if (AValue.IsArray()) {
        const int32_t low = AValue.ArrayLowBound(), high = AValue.ArrayHighBound();
        TVariant array = TVariant::CreateArray(varVariant, low, high);
        for (int32_t i = low; i <= high; ++i)
            array.PutElement(i, CheckArgType(AValue.GetElement(i)));
        return array;
    }
    if (VarTypeIsScript(AValue.VType())) return TVariant(AValue.RawInterface());
    if (AValue.VType() == varUString || AValue.VType() == varString)
        return TVariant::FromOleStr(AValue.AsString());
    return AValue;
}

TVariant THostView::HostCall(const QString& AMethod, const TVariantArray& AArgs) {
    TVariant result;
    if (!HasView()) return result;
    QList<TVariant> args;
    args.reserve(AArgs.size());
    for (const TVariant& arg : AArgs)
        args << CheckArgType(arg);
    QString error;
    if (!fCallProc(result, fImplementation, AMethod, args.isEmpty() ? nullptr : args.constData(),
                   int32_t(args.size()), error))
        throw Exception(error);
    return result;
}

void THostView::HostEvent(const QString& AEventName) {
    if (HasView()) fEventProc(fImplementation, AEventName, &THostView::EventCallback, this);
}

bool THostView::EventCallback(TVariant& AResult, uint64_t, const QString& AEventName, void* AData,
                              const TVariant* AArguments, int32_t ACount, QString& AError) noexcept {
    if (!LiveHostViews().contains(AData)) {
        AError =
            QStringLiteral("When fireing event callback from your library, please pass `event_callback_data` "
                           "parameter value you received in HostViewEvent() method.");
        return false;
    }
    return PluginTry(AError, QStringLiteral("The event handler failed"), [&] {
        auto* host = static_cast<THostView*>(AData);
        TVariantArray args;
        for (int32_t i = 0; AArguments && i < ACount; ++i)
            args << AArguments[i];
        AResult = host->fView ? host->fView->FireEvent(AEventName, args) : TVariant();
    });
}

TVariant THostView::Screenshot() {
    if (HasView()) {
        TVariant shot = HostCall(QStringLiteral("screenshot"), {});
        if (!shot.IsEmpty() && !shot.IsNull()) return shot;
    }
    QWidget* widget = HostWidget();
    return TMainViewHost::_CaptureWindow(widget ? widget : this);
}

} // namespace CalvenorView

// Only host views subscribe their library to events; every other event is fired by the relays.
void TMainViewHost::OnEvent(TUIView* AView, const QString& AEvent, Tv8Object*) {
    using CalvenorView::THostView;
    if (auto* host = dynamic_cast<THostView*>(AView ? AView->Implementation() : nullptr))
        host->HostEvent(AEvent);
}

namespace CalvenorView {

void RegisterHostViewClasses() {
    TNativeClass row;
    row.Create = [](TNativeBuild& ABuild) -> QWidget* {
        return new THostView(ABuild.View->ImplementationLibrary(), ABuild.View->ImplementationClass());
    };
    // The library's view is made at once, with the script view.
    row.SetUp = [](TNativeBuild&, QWidget* AControl) { static_cast<THostView*>(AControl)->CreateHandle(); };
    row.Events = veResize | veClick | veVisibleChange | veFocus | veContextPopup;
    TMainViewHost::RegisterNativeClass(TMainViewHost::SHostViewRow, std::move(row));
}

} // namespace CalvenorView
