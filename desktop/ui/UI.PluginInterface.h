// The one header of the desktop's plug-ins: the interfaces between the desktop and the libraries
// it loads with dlopen (file viewers and host views), shared by the hosts and every plug-in.
//
// Plug-ins are libraries of this tree, built by the same compiler against the same Qt and
// quorvane.common, so C++ interfaces cross: counted (IUnknown's intrusive count, TRef on the host),
// asked for by their GUIDs (QUuid) through QueryInterface, texts QString, values TVariant, windows
// QWidget*. No exception crosses: every method is noexcept, and a call that can fail returns false
// with the error text last. Every handle is freed by the library that made it: what a plug-in
// makes it releases through the count, and a stream the host hands over is the host's (a loan for
// the one call).
//
// A viewer library exports `CreateViewer` (extern "C", TCreateViewerFunction of
// Client/model/Client.FileViewers.h): it puts into its first argument a new viewer for the file type
// inside the parent widget, holding one reference that the caller takes over, or null.
#pragma once

#include "desktop/ui/framework/UI.Interfaces.h"

#include "Common/Common.Stream.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>

class QWidget;

// The base of the plug-in interfaces: the third method after the count's two.
class IPluginUnknown : public virtual IUnknown {
public:
    // The object's interface of that GUID with one reference taken for the caller, or null.
    virtual void* QueryInterface(const QUuid& AIID) noexcept = 0;
};

// The interface I of an object, counted; empty when the object does not offer it.
template <class I> TRef<I> PluginSupports(IPluginUnknown* AObject) noexcept {
    if (!AObject) return {};
    return TRef<I>::Adopt(static_cast<I*>(AObject->QueryInterface(I::IID)));
}

// What an implementation's QueryInterface answers: the first of the interfaces Is whose GUID is
// asked for, with a reference taken; null for any other GUID.
template <class... Is, class T> void* PluginQueryInterface(T* AObject, const QUuid& AIID) noexcept {
    void* found = nullptr;
    ((found == nullptr && AIID == Is::IID ? (found = static_cast<Is*>(AObject)) : nullptr), ...);
    if (found) AObject->_AddRef();
    return found;
}

class IFileViewerContentCallback;
class IFileViewerContentCallbackDeferral;

// The viewer a library's CreateViewer makes.
class IFileViewer : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-0000-46C7-BFB7-4F732CEA14D6}");
    virtual QString FilePath() noexcept = 0;
    // An empty path unloads the file.
    virtual void Open(const QString& APath) noexcept = 0;
    virtual void Show() noexcept = 0;
    virtual void Hide() noexcept = 0;
    virtual bool SetFocus() noexcept = 0;
    // In the parent's client coordinates.
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept = 0;
    // A named call with ACount arguments from AArguments (null for none); false with the error text
    // when the viewer refuses it. The host calls "setToolbar" with one boolean before every Open.
    virtual bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
                      QString& AError) noexcept = 0;
};

// A viewer that serves content from the host: the host hands itself over once, right after
// creating the viewer.
class IFileViewerContent : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-0000-46C7-BFB7-4F732CEA1FF7}");
    virtual void SetContentCallback(IFileViewerContentCallback* ACallback) noexcept = 0;
};

// The host's side of content requests (the file view implements it).
class IFileViewerContentCallback : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-3232-46C7-BFB7-4F732CEA14D6}");
    // The address the viewer needs; the host answers later through the deferral, or leaves an
    // address it does not serve unanswered.
    virtual void GetContent(const QString& APath, IFileViewerContentCallbackDeferral* ADeferral) noexcept = 0;
    virtual void OnError(int32_t ACode, const QString& AText) noexcept = 0;
};

// The answer to one content request.
class IFileViewerContentCallbackDeferral : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-3232-46C7-BFB7-4F732CEA1DEF}");
    // The effective path and the content; a null path and a null stream for a failed request. The
    // stream is the host's, readable during the call.
    virtual void Complete(const QString& APath, TStream* AContent) noexcept = 0;
};

// Zoom modes of IFileViewerControl.
enum TFileViewerZoomMode : uint8_t { fvzmFitToWidth = 1, fvzmFitToHeight = 2, fvzmFitToWindow = 4 };

class IFileViewerControl : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-11BC-46C7-BFB7-4F732CEA14D6}");
    virtual uint32_t Operations() noexcept = 0;
    virtual void SetZoom(double AValue) noexcept = 0;
    virtual double Zoom() noexcept = 0;
    virtual void Rotate(double AAngle) noexcept = 0;
    virtual void FitToWindow() noexcept = 0;
    virtual void FitToHeight() noexcept = 0;
    virtual void FitToWidth() noexcept = 0;
    virtual void ZoomIn() noexcept = 0;
    virtual void ZoomOut() noexcept = 0;
    virtual uint8_t ZoomMode() noexcept = 0;
    virtual void SetZoomMode(uint8_t AMode) noexcept = 0;
};

class IFileViewerText : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-0000-46C7-BFB7-4F732CEA14D7}");
    // None when the shown file offers no text search.
    virtual TRef<ITextFinder> TextFinder() noexcept = 0;
};

class IFileViewerTheme : public virtual IPluginUnknown {
public:
    static inline const QUuid IID = QUuid::fromString(u"{ED000000-0000-46C7-BFB7-4F732CEA14D9}");
    // "Light" or "Dark".
    virtual void SetTheme(const QString& AName) noexcept = 0;
};

// ---------------------------------------------------------------------------------------------
// Host views: a library that fills an area of an app's view with a widget of its own. It exports
// the HostView* functions below (extern "C", these names), of which HostViewTheme is optional.
// A view handle is the library's; 0 and all bits set mean no view, for which every export does
// nothing (HostViewHWND answers null, HostViewCall leaves the result empty). Everything runs on the
// GUI thread, events included.

inline constexpr uint64_t HostViewNone = ~uint64_t(0);

// Runs AAction, which may raise, for an export or a callback that must not: false with the
// failure's text (AUnknown for one without a text).
template <class F> bool PluginTry(QString& AError, const QString& AUnknown, F&& AAction) noexcept {
    try {
        AAction();
        return true;
    } catch (const Exception& e) {
        AError = e.Message();
    } catch (const std::exception& e) {
        AError = QString::fromUtf8(e.what());
    } catch (...) {
        AError = AUnknown;
    }
    return false;
}

// True for a handle that names a view.
inline bool HostViewExists(uint64_t AView) noexcept {
    return AView != 0 && AView != HostViewNone;
}

// The host's side of an event: AData is exactly what HostViewEvent received. The handlers' result
// goes into AResult; false with the error text when the host refuses or a handler fails.
using THostViewEventCallback = bool (*)(TVariant& AResult, uint64_t AView, const QString& AEventName, void* AData,
                                        const TVariant* AArguments, int32_t ACount, QString& AError) noexcept;

// The view of that name as a child widget of AParent; a name the library does not serve gives
// HostViewNone (or 0).
using THostViewCreate = uint64_t (*)(const QString& AName, QWidget* AParent) noexcept;
// Frees the view and its widget; called once.
using THostViewDestroy = void (*)(uint64_t AView) noexcept;
// The view's widget, the same for the view's life; null for no view.
using THostViewHWND = QWidget* (*)(uint64_t AView) noexcept;
// Moves the view's widget into another parent.
using THostViewParent = void (*)(uint64_t AView, QWidget* AParent) noexcept;
// The host panel's size in pixels.
using THostViewResize = void (*)(uint64_t AView, int32_t AWidth, int32_t AHeight) noexcept;
// Runs the method of that name with ACount arguments from AArguments (null for none). Texts arrive
// as OLE strings, script objects as interface values, arrays element by element. False with the
// error text when the view refuses. "screenshot" without arguments may answer a picture's bytes;
// an empty or null answer makes the host grab the widget itself.
using THostViewCall = bool (*)(TVariant& AResult, uint64_t AView, const QString& AMethod, const TVariant* AArguments,
                               int32_t ACount, QString& AError) noexcept;
// Subscribes the view's event: when it occurs the library calls ACallback with AData.
using THostViewEvent = void (*)(uint64_t AView, const QString& AEventName, THostViewEventCallback ACallback,
                                void* AData) noexcept;
// Optional: called once after loading, with "Light" or "Dark".
using THostViewTheme = void (*)(const QString& ATheme) noexcept;
