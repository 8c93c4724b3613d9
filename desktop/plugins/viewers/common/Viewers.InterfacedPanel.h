// The panel every viewer is built on: a widget whose life is its reference count alone. It starts
// at 1 while it is being built; AfterConstruction brings it to 0, so the first reference the host
// takes owns it, and the release that brings it back to 0 marks it (top bit, by compare-and-
// exchange) and frees it on the GUI thread, queued there when released on another thread. Its Qt
// parent is the host's widget, whose owner releases its viewers before the widget goes.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <exception>

class TInterfacedPanel : public QWidget, public virtual IPluginUnknown {
    Q_OBJECT
public:
    explicit TInterfacedPanel(QWidget* AParent);
    // Freed with references left is a programming error: logged as "Invalid pointer operation" and
    // asserted in debug builds (a destructor cannot raise).
    ~TInterfacedPanel() override;

    int32_t _AddRef() noexcept override;
    int32_t _Release() noexcept override;
    // The count without the destruction mark.
    int32_t RefCount() const noexcept { return fRefCount.load(std::memory_order_acquire) & 0x7FFFFFFF; }
    // Ends construction: the count of 1 held while building goes.
    void AfterConstruction() noexcept;

    // What CreateViewer puts into its result: the panel's viewer, its construction ended and one
    // reference taken for the caller; null when AViewer is null.
    template <class T> static IFileViewer* HandOut(T* AViewer) noexcept {
        if (!AViewer) return nullptr;
        AViewer->AfterConstruction();
        IFileViewer* viewer = AViewer;
        viewer->_AddRef();
        return viewer;
    }

private:
    void Free() noexcept;
    std::atomic<int32_t> fRefCount{1};
};

// The body of a library's CreateViewer for the viewer class T (a TInterfacedPanel made in the
// parent): the panel fills the parent, finishes its own set-up and is handed out with one
// reference; nothing is made, and nothing raised, when building it fails.
template <class T> void CreateViewerOf(IFileViewer** AViewer, QWidget* AParent) noexcept {
    if (!AViewer) return;
    *AViewer = nullptr;
    try {
        auto* panel = new T(AParent);
        if (AParent) panel->setGeometry(AParent->rect());
        panel->SetUp();
        *AViewer = TInterfacedPanel::HandOut(panel);
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a viewer that cannot be built is none
    }
}

// Runs on the control the fit its zoom mode names; any other mode runs nothing.
inline void RunZoomModeFit(IFileViewerControl& AControl, uint8_t AMode) noexcept {
    switch (AMode) {
    case fvzmFitToWidth:
        return AControl.FitToWidth();
    case fvzmFitToHeight:
        return AControl.FitToHeight();
    case fvzmFitToWindow:
        return AControl.FitToWindow();
    default:
        return;
    }
}
