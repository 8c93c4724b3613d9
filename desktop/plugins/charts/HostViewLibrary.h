// The library side of the host-view contract (desktop/ui/UI.PluginInterface.h), shared by the host-view
// libraries: the views alive by their handles (each view's address; 0 and all bits set are none),
// the widget placed one pixel inside the host's panel on every side, and calls whose failures leave
// as the error text. A library's exports hand their arguments to THostViews<its view class>.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"

#include <QObject>
#include <QWidget>

#include <map>

template <class TView> class THostViews {
public:
    // A new view of the class when AName is AViewName in any case, as a child of AParent; none for
    // another name.
    static uint64_t Create(const QString& AName, const QString& AViewName, QWidget* AParent) noexcept {
        if (AName.compare(AViewName, Qt::CaseInsensitive) != 0) return HostViewNone;
        try {
            auto* view = new TView(AParent);
            const auto handle = uint64_t(reinterpret_cast<uintptr_t>(view));
            Views()[handle] = view;
            // A view freed with its parent widget is no view any more.
            QObject::connect(view, &QObject::destroyed, [handle] { Views().erase(handle); });
            view->show();
            return handle;
        } catch (...) {
            return HostViewNone;
        }
    }
    // The live view of the handle; null for none.
    static TView* Find(uint64_t AView) noexcept {
        if (!HostViewExists(AView)) return nullptr;
        const auto found = Views().find(AView);
        return found == Views().end() ? nullptr : found->second;
    }
    static void Destroy(uint64_t AView) noexcept {
        if (TView* view = Find(AView)) {
            Views().erase(AView);
            delete view;
        }
    }
    static void Parent(uint64_t AView, QWidget* AParent) noexcept {
        if (TView* view = Find(AView)) {
            view->setParent(AParent);
            view->show();
        }
    }
    static void Resize(uint64_t AView, int32_t AWidth, int32_t AHeight) noexcept {
        if (TView* view = Find(AView)) view->setGeometry(1, 1, qMax(AWidth - 2, 0), qMax(AHeight - 2, 0));
    }
    // ACall(view) runs the method; no view leaves the result empty; a raised failure's text goes
    // into AError.
    template <class F> static bool Call(TVariant& AResult, uint64_t AView, QString& AError, F&& ACall) noexcept {
        AResult.Clear();
        TView* view = Find(AView);
        if (!view) return true;
        return PluginTry(AError, QStringLiteral("The view's call failed"), [&] { AResult = ACall(*view); });
    }

private:
    static std::map<uint64_t, TView*>& Views() {
        static std::map<uint64_t, TView*> views;
        return views;
    }
};

// The contract's exports of a library with one view class TViewClass named AViewName whose views
// raise no events and follow the application's palette: every one hands over to THostViews, and
// HostViewCall to the view's Call with its arguments as TArgsClass(method, arguments, count).
#define QV_HOST_VIEW_EXPORTS(TViewClass, TArgsClass, AViewName)                                                   \
    extern "C" __attribute__((visibility("default"))) uint64_t HostViewCreate(const QString& AName,                \
                                                                               QWidget* AParent) noexcept {        \
        return THostViews<TViewClass>::Create(AName, QStringLiteral(AViewName), AParent);                         \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) void HostViewDestroy(uint64_t AView) noexcept {             \
        THostViews<TViewClass>::Destroy(AView);                                                                   \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) QWidget* HostViewHWND(uint64_t AView) noexcept {            \
        return THostViews<TViewClass>::Find(AView);                                                               \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) void HostViewParent(uint64_t AView,                         \
                                                                          QWidget* AParent) noexcept {            \
        THostViews<TViewClass>::Parent(AView, AParent);                                                           \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) void HostViewResize(uint64_t AView, int32_t AWidth,         \
                                                                          int32_t AHeight) noexcept {             \
        THostViews<TViewClass>::Resize(AView, AWidth, AHeight);                                                   \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) bool HostViewCall(                                          \
        TVariant& AResult, uint64_t AView, const QString& AMethod, const TVariant* AArguments, int32_t ACount,    \
        QString& AError) noexcept {                                                                               \
        return THostViews<TViewClass>::Call(AResult, AView, AError, [&](TViewClass& AViewObject) {                \
            return AViewObject.Call(AMethod, TArgsClass(AMethod, AArguments, ACount));                            \
        });                                                                                                       \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) void HostViewEvent(uint64_t, const QString&,                \
                                                                         THostViewEventCallback, void*) noexcept {\
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) void HostViewTheme(const QString&) noexcept {}
