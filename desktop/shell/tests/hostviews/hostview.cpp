// The host-view library of the tests: one view "TestView" (any case) that records what the host
// passes. "raise" (event name, arguments...) fires the event through the callback with the data
// received, "raiseForeign" with other data; both answer the callback's result or fail with its
// text. Built in variants: without the theme export (QUORVANE_HOSTVIEW_NOTHEME), without the event
// export (QUORVANE_HOSTVIEW_NOEVENT), serving no view (QUORVANE_HOSTVIEW_UNKNOWN).
#include "desktop/shell/tests/hostviews/HostViewTest.h"

#include <QMouseEvent>

#include <map>

// Stands in for a real view library so that tests can watch both directions of the interface. The
// exports write what they receive into one record shared by the whole library, and the tests read
// and preset that same record through its own export. Creating a view puts a widget into a handle
// map; the other view exports look the handle up there first and do nothing for an unknown one. An
// event subscription must come before a raising call, because that call uses the callback and data
// the subscription stored.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built on first use and kept until the library's statics are destroyed, so values from one view
// or test stay in it until something overwrites them.
THostViewTestRecord& Record() {
    static THostViewTestRecord record;
    return record;
}

class TTestWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* AEvent) override {
        // Takes the click only when the test has switched this on; otherwise the press is ignored,
        // which lets Qt pass it on to the parent widget.
        if (Record().TakeClicks && AEvent->button() == Qt::LeftButton) {
            ++Record().Clicks;
            AEvent->accept();
            return;
        }
        AEvent->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* AEvent) override {
        // Follows the same rule as the press but does not count, so one full click adds 1 to
        // Clicks.
        if (Record().TakeClicks && AEvent->button() == Qt::LeftButton)
            AEvent->accept();
        else
            AEvent->ignore();
    }
};

struct TTestView {
    TTestWidget* Widget;
};

// The views by their handles, counted from 1.
std::map<uint64_t, TTestView>& Views() {
    static std::map<uint64_t, TTestView> views;
    return views;
}

TTestView* ViewOf(uint64_t AView) {
    // Uses find rather than operator[], which would insert an empty view for an unknown handle.
    // Handles 0 and HostViewNone are not found because the keys count up from 1.
    const auto found = Views().find(AView);
    return found == Views().end() ? nullptr : &found->second;
}

} // namespace

QV_EXPORT THostViewTestRecord* HostViewTestRecord() {
    return &Record();
}

QV_EXPORT uint64_t HostViewCreate(const QString& AName, QWidget* AParent) noexcept {
    // Recorded before the name is checked, so a test also sees the name and parent of a refused
    // creation.
    Record().CreatedName = AName;
    Record().CreateParent = AParent;
#ifdef QUORVANE_HOSTVIEW_UNKNOWN
    return HostViewNone;
#else
    if (AName.compare(QStringLiteral("TestView"), Qt::CaseInsensitive) != 0) return HostViewNone;
    static uint64_t last = 0;
    try {
        // The handle is used up even when creation fails: if handle 3 throws, its entry is erased
        // and the next view gets 4.
        TTestView& view = Views()[++last];
        view.Widget = new TTestWidget(AParent);
        // Qt keeps a child hidden when it is added to an already visible parent, so it needs an
        // explicit show.
        view.Widget->show();
        Record().Widget = view.Widget;
        return last;
    } catch (...) {
        Views().erase(last);
        return HostViewNone;
    }
#endif
}

QV_EXPORT void HostViewDestroy(uint64_t AView) noexcept {
    if (TTestView* view = ViewOf(AView)) {
        ++Record().Destroyed;
        delete view->Widget;
        Views().erase(AView);
    }
}

QV_EXPORT QWidget* HostViewHWND(uint64_t AView) noexcept {
    TTestView* view = ViewOf(AView);
    return view ? view->Widget : nullptr;
}

QV_EXPORT void HostViewParent(uint64_t AView, QWidget* AParent) noexcept {
    if (TTestView* view = ViewOf(AView)) {
        Record().Parent = AParent;
        view->Widget->setParent(AParent);
    }
}

QV_EXPORT void HostViewResize(uint64_t AView, int32_t AWidth, int32_t AHeight) noexcept {
    if (TTestView* view = ViewOf(AView)) {
        Record().Size = QSize(AWidth, AHeight);
        // The record keeps the full size while the widget leaves a one-pixel margin: 200 x 100
        // gives a widget at (1, 1) of 198 x 98.
        view->Widget->setGeometry(1, 1, AWidth - 2, AHeight - 2);
    }
}

QV_EXPORT bool HostViewCall(TVariant& AResult, uint64_t AView, const QString& AMethod,
                            const TVariant* AArguments, int32_t ACount, QString& AError) noexcept {
    if (!ViewOf(AView)) return true;
    THostViewTestRecord& record = Record();
    record.Method = AMethod;
    record.Methods << AMethod;
    record.ArgumentsNull = AArguments == nullptr;
    record.Count = ACount;
    record.Arguments.clear();
    // Copies the values so they can be inspected after the call. With a count of 0 the loop does
    // not touch the pointer, which may then be null.
    for (int32_t i = 0; i < ACount; ++i)
        record.Arguments << AArguments[i];
    if (AMethod == u"raise" || AMethod == u"raiseForeign") {
        if (!record.Callback || ACount < 1) {
            AError = AMethod + QStringLiteral(" called with insufficient number of parameters");
            return false;
        }
        // Its address serves as data the host did not hand out, and it stays valid while the
        // callback runs.
        int foreign = 0;
        void* data = AMethod == u"raise" ? record.Data : &foreign;
        // The event name is dropped from the arguments: three arguments reach the callback as two,
        // a single one as null with count 0.
        return record.Callback(AResult, AView, AArguments[0].AsString(), data,
                               ACount > 1 ? AArguments + 1 : nullptr, ACount - 1, AError);
    }
    if (!record.Refusal.isEmpty()) {
        AError = record.Refusal;
        return false;
    }
    AResult = record.Answer;
    return true;
}

#ifndef QUORVANE_HOSTVIEW_NOEVENT
QV_EXPORT void HostViewEvent(uint64_t AView, const QString& AEventName, THostViewEventCallback ACallback,
                             void* AData) noexcept {
    if (!ViewOf(AView)) return;
    Record().Events << AEventName;
    // Only the latest callback and data are kept, for all views and events together, while the
    // event names accumulate.
    Record().Callback = ACallback;
    Record().Data = AData;
}
#endif

#ifndef QUORVANE_HOSTVIEW_NOTHEME
QV_EXPORT void HostViewTheme(const QString& ATheme) noexcept {
    Record().Themes << ATheme;
}
#endif
