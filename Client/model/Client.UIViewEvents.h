// The view host as views and the UI manager reach it: the interface the desktop's view host
// implements (one native control per view), the interface of controls the page designer can edit,
// and the small value types of their calls.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TUIFont;
class TUIView;

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRectF&, const TRectF&) = default;
};

// Receives the close result of a view.
using TViewCloseCallback = std::function<void(const TVariant&)>;
using TViewDontCloseCallback = std::function<void()>;

// Implemented by the view host's native controls that the page designer can edit.
class IPageDesignerControl {
public:
    virtual ~IPageDesignerControl() = default;
    virtual TUIView* View() = 0;
    virtual bool IsCompoundView() = 0;
    virtual void SetDesignMode(bool AValue) = 0;
    virtual bool IsDesignMode() = 0;
};

// The view host: creates and drives one native control per view. Installed with TUIManager::Sync
// and held without a count. The first argument is always the view (none for the UI manager's own
// calls: cursor and dialogs).
class IUIViewEvents {
public:
    virtual ~IUIViewEvents() = default;
    // Creates the native control into AControl; may change the three flags.
    virtual void OnCreate(TUIView* AView, TObject*& AControl, bool& AVisible, bool& ATopMost,
                          bool& ABorder) = 0;
    virtual void OnDestroying(TUIView* AView, TObject* AControl) = 0;
    virtual void OnDestroy(TUIView* AView, TObject* AControl) = 0;
    virtual void OnSetParent(TUIView* AView, TUIView* AParent) = 0;
    virtual QString OnGetName(TUIView* AView) = 0;
    virtual void OnSetName(TUIView* AView, const QString& AName) = 0;
    virtual void OnSetCaption(TUIView* AView, const QString& ACaption) = 0;
    virtual int32_t OnGetAlign(TUIView* AView) = 0;
    virtual void OnSetAlign(TUIView* AView, int32_t AAlign) = 0;
    virtual int32_t OnGetCursor(TUIView* AView) = 0;
    virtual void OnSetCursor(TUIView* AView, int32_t ACursor) = 0;
    virtual void OnSetTabStop(TUIView* AView, bool AValue) = 0;
    virtual int32_t OnGetTabOrder(TUIView* AView) = 0;
    virtual void OnSetTabOrder(TUIView* AView, int32_t AValue) = 0;
    virtual void OnSetBounds(TUIView* AView, float ALeft, float ATop, float AWidth, float AHeight) = 0;
    virtual TRectF OnGetBounds(TUIView* AView) = 0;
    virtual int32_t OnGetLeft(TUIView* AView) = 0;
    virtual void OnSetLeft(TUIView* AView, int32_t AValue) = 0;
    // Also asked with a view's parent, or with none for a view without one, for the reference
    // width of relative sizes.
    virtual int32_t OnGetWidth(TUIView* AView) = 0;
    virtual void OnSetWidth(TUIView* AView, int32_t AValue) = 0;
    virtual int32_t OnGetHeight(TUIView* AView) = 0;
    virtual void OnSetHeight(TUIView* AView, int32_t AValue) = 0;
    virtual int32_t OnGetTop(TUIView* AView) = 0;
    virtual void OnSetTop(TUIView* AView, int32_t AValue) = 0;
    // A none pointer: that side is not wanted (get) or stays as it is (set).
    virtual void OnGetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight,
                             int32_t* ABottom) = 0;
    virtual void OnSetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight,
                             int32_t* ABottom) = 0;
    // A none pointer: that value is not wanted (get) or stays as it is (set).
    virtual void OnGetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic,
                           bool* AUnderline, bool* AStrikeout) = 0;
    virtual void OnSetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic,
                           bool* AUnderline, bool* AStrikeout) = 0;
    virtual QString OnGetForeground(TUIView* AView) = 0;
    virtual void OnSetForeground(TUIView* AView, const QString& AValue) = 0;
    virtual QString OnGetBackground(TUIView* AView) = 0;
    virtual void OnSetBackground(TUIView* AView, const QString& AValue) = 0;
    virtual void OnSetVisible(TUIView* AView, bool AValue) = 0;
    virtual void OnSetBorder(TUIView* AView, bool AValue) = 0;
    virtual void OnSetEnabled(TUIView* AView, bool AValue) = 0;
    virtual QString OnGetHint(TUIView* AView) = 0;
    virtual void OnSetHint(TUIView* AView, const QString& AValue) = 0;
    virtual int32_t OnGetCharWidth(TUIView* AView) = 0;
    virtual int32_t OnGetCharHeight(TUIView* AView) = 0;
    virtual TSize OnGetTextExtent(TUIView* AView, const QString& AText, TUIFont* AFont) = 0;
    virtual void OnInvalidate(TUIView* AView) = 0;
    virtual void OnUILock(TUIView* AView) = 0;
    virtual void OnUIUnLock(TUIView* AView) = 0;
    // Shows a window with those button captions; the host later calls the callback with the close
    // result.
    virtual TVariant OnShow(TUIView* AView, const QStringList& AButtons, TViewCloseCallback ACallback) = 0;
    virtual void OnHide(TUIView* AView) = 0;
    // A host that cannot close at once clears AMayClose and finishes the close later itself.
    virtual void OnClose(TUIView* AView, const TVariant& AResult, bool& AMayClose,
                         TViewCloseCallback ACallback) = 0;
    virtual void OnFocus(TUIView* AView) = 0;
    // Any method of the native control by name.
    virtual TVariant OnCall(TUIView* AView, const QString& AMethod, const TVariantArray& AParams) = 0;
    // A handler of that event was set (none: removed).
    virtual void OnEvent(TUIView* AView, const QString& AEvent, Tv8Object* AHandler) = 0;
    virtual uint64_t OnGetHWND(TUIView* AView) = 0;
    virtual TPoint OnClientToParent(TUIView* AView, TUIView* AParent, TPoint APoint) = 0;
    virtual TVariant OnScreenshot(TUIView* AView) = 0;
};

// Alignments of a view.
enum TUIAlign : int32_t { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };
