// The record form control: creation and destruction, the display update lock, emptying, focusing a
// view and its events, its client areas and scale, and what the control takes from Qt (size,
// enabled state, font, locale, keys, painting).
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.UrlFetch.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

#include "Client/script/Client.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.UIObject.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

// Most state changes here store a value and end in UpdateDisplay, which drops the request while
// fLockCount is above zero. Otherwise one pass runs: fView computes the geometry, the scroll bar
// is set from it, the open editor is placed and a repaint is queued. paintEvent then draws through
// a canvas that borrows the painter for that one call. Code that changes several things brackets
// them with BeginUpdate and EndUpdate, so that only the outermost release starts a pass. Emptying
// also raises fLoading, and destruction sets fIsDestroying; either one stops the pass. The
// constructor must start the garbage clock, since the due times of Garbage are readings of it.
TAttributesMask::TAttributesMask(QWidget* AParent) : QAbstractScrollArea(AParent) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    // The content does not scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Hot tracking and tooltips follow the mouse without a button down.
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) { SetScrollPosY(AValue); });
    fDefaultFont = MakeRef<TUIFont>(nullptr);
    const QFont controlFont = font();
    TUIFontHelper::Init(fDefaultFont.get(), &controlFont);
    fView = std::make_unique<TAttributesMask_View>(this);
    fRoot = TRef<TAttributesMask_RootView>(new TAttributesMask_RootView(this, MakeRef<TUIAttributePanel>().get()));
    fOptions = std::make_unique<TAttributesMaskOptions>(this);
    fGarbageClock.start();
}

TAttributesMask::~TAttributesMask() {
    // Set before anything is released: Clear below ends in a display update, and with this flag
    // DoUpdateDisplay returns at once instead of laying out a form that is going. Value change
    // events are silenced too.
    fIsDestroying = true;
    // No image address answers while the views go.
    fUrlFetcher.reset();
    Clear();
    // The views reach the control while they go.
    fRoot = nullptr;
    // Takes objects whose delay has not run out as well, while the members of the control still
    // exist.
    GarbageCollect(true);
}

TEditProperties* TAttributesMask::GetDefaultProperties() {
    if (!fTextEditProperties) fTextEditProperties = std::make_unique<TEditProperties>();
    return fTextEditProperties.get();
}

void TAttributesMask::SetIcons(TIconsImageList* AValue) {
    fIcons = AValue;
    // The cached source was built on the previous list; IconSource makes a new one at the next
    // request. A pointer it returned earlier ends here.
    fIconSource.reset();
}

IIconSource* TAttributesMask::IconSource() {
    if (!fIcons) return nullptr;
    if (!fIconSource) fIconSource = std::make_unique<TIconsImageListSource>(fIcons);
    return fIconSource.get();
}

void TAttributesMask::Garbage(std::unique_ptr<QObject> AObject, int32_t ADelay) {
    // Collecting before adding lets even an object with delay 0 outlive this call.
    GarbageCollect(false);
    fGarbage.emplace_back(std::move(AObject), fGarbageClock.elapsed() + ADelay);
}

void TAttributesMask::GarbageCollect(bool AAll) {
    const qint64 now = fGarbageClock.elapsed();
    // Runs from the end, so an erase shifts only entries already visited. Going upwards, erasing
    // entry 1 would move entry 2 into its place and the loop would step over it.
    for (size_t i = fGarbage.size(); i-- > 0;)
        if (AAll || fGarbage[i].second <= now) fGarbage.erase(fGarbage.begin() + std::ptrdiff_t(i));
}

void TAttributesMask::SetClient(TYRClient* AValue) {
    fClient = AValue;
    if (!fClient) return;
    IGrantee* user = fClient->GetLoggedUser();
    fShowFieldNameInHint = user && user->IsAdministrator();
}

void TAttributesMask::SetReadOnly(bool AValue) {
    if (fReadOnly == AValue) return;
    // The open editor is asked to save before the flag changes, while the form still counts as
    // writable.
    if (AValue) ValueEditorHide(true);
    fReadOnly = AValue;
    UpdateDisplay();
}

void TAttributesMask::SetColor(TColor AValue) {
    fColor = AValue;
    UpdateDisplay();
}

int32_t TAttributesMask::IconIndex(const QString& AName) const {
    return fIcons && !AName.isEmpty() ? fIcons->GetIndexByName(AName) : -1;
}

int32_t TAttributesMask::TextToShortCut(const QString& AText) {
    const QKeySequence sequence(AText);
    // Only the first key combination counts: "Ctrl+K, Ctrl+C" gives the same number as "Ctrl+K",
    // 0x0400004B, which is the Ctrl modifier bit joined with the key code 0x4B.
    return sequence.isEmpty() ? 0 : sequence[0].toCombined();
}

// ---------------------------------------------------------------------------------------------
// Display update lock

void TAttributesMask::EndUpdate() {
    // After two BeginUpdate calls the first release takes the count from 2 to 1 and does nothing;
    // the second reaches 0 and runs the pass that stands for all requests dropped meanwhile.
    if (--fLockCount == 0) UpdateDisplay();
}

void TAttributesMask::EndUpdateQuietly() {
    if (--fLockCount == 0) UpdateDisplayQuietly();
}

void TAttributesMask::UpdateDisplay() {
    if (fLockCount > 0) return;
    // Nested updates during this one do nothing.
    ++fLockCount;
    {
        // A guard, because the pass can throw. A count left at 1 would make every later update and
        // paint return early.
        const TScopeGuard restore([&] { --fLockCount; });
        DoUpdateDisplay();
    }
}

void TAttributesMask::DoUpdateDisplay() {
    // A pass skipped for want of a window is made up by showEvent.
    if (fIsDestroying || GetLoading() || !HandleAllocated()) return;
    // The bar depends on the content height, which this first calculation supplies. If the bar
    // then appears or goes, the viewport width changes and the geometry is computed once more;
    // there is no third round, so the two cannot chase each other.
    fView->Calc();
    const bool barShown = VScrollBarVisible();
    InitScrollBarsParameters();
    // The bar took or gave back its column.
    if (VScrollBarVisible() != barShown) fView->Calc();
    PlaceValueEditor();
    viewport()->update();
}

void TAttributesMask::UpdateDisplayQuietly() {
    try {
        UpdateDisplay();
    } catch (const Exception&) {
        // The pass stopped at a size that is not one; the next change lays the form out again.
    }
}

void TAttributesMask::paintEvent(QPaintEvent* AEvent) {
    (void)AEvent;
    // Under the lock the view tree may be half changed. The pass after the last release queues a
    // new repaint.
    if (Locked()) return;
    QPainter painter(viewport());
    TAttributesMaskCanvas& canvas = fView->Canvas();
    // Declared after the painter, so it runs first on the way out: the canvas, which outlives this
    // call, never keeps a pointer to a dead painter, even after an exception.
    const TScopeGuard release([&canvas] { canvas.Painter = nullptr; });
    canvas.Painter = &painter;
    try {
        fView->Paint();
        // The designer draws its marker over the painted views.
        if (GetDrawDropSite()) fView->Painter()->DrawDropSite();
        PaintDesignFrames();
    } catch (const Exception&) {
        // A script getter that fails leaves the rest of this paint undrawn.
    }
}

void TAttributesMask::resizeEvent(QResizeEvent* AEvent) {
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateDisplayQuietly();
}

void TAttributesMask::showEvent(QShowEvent* AEvent) {
    QAbstractScrollArea::showEvent(AEvent);
    UpdateDisplayQuietly();
}

// ---------------------------------------------------------------------------------------------
// Client areas, scale and hot tracking

void TAttributesMask::SetShowBorder(bool AValue) {
    fShowBorder = AValue;
    setFrameShape(AValue ? QFrame::StyledPanel : QFrame::NoFrame);
    UpdateDisplay();
}

TAttributesMaskRect TAttributesMask::ClientBounds() const {
    return {0, 0, viewport()->width(), viewport()->height()};
}

TAttributesMaskRect TAttributesMask::InnerClientBounds() const {
    TAttributesMaskRect inner = ClientBounds();
    inner.Bottom -= fView->InfoPanelHeight();
    return inner;
}

void TAttributesMask::SetScaleFactor(int32_t ANumerator, int32_t ADenominator) {
    fScaleNumerator = ANumerator;
    fScaleDenominator = ADenominator;
    UpdateDisplay();
}

int32_t TAttributesMask::ScaleNumerator() const {
    // Both parts must be positive, or both getters fall back together, so a set numerator never
    // meets the default denominator. SetScaleFactor(0, 0) therefore returns to the screen's own
    // scale.
    return fScaleNumerator > 0 && fScaleDenominator > 0 ? fScaleNumerator : logicalDpiY();
}

int32_t TAttributesMask::ScaleDenominator() const {
    return fScaleNumerator > 0 && fScaleDenominator > 0 ? fScaleDenominator : 96;
}

namespace {

// a × b / c rounded to the nearest integer, halves away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    // The product is formed in double because it could overflow 32 bits. For example, 5 × 144 / 96
    // = 7.5 gives 8, and -5 gives -8.
    return int32_t(std::lround(double(a) * double(b) / double(c)));
}

} // namespace

int32_t TAttributesMask::S(int32_t AValue) const {
    return MulDiv(AValue, ScaleNumerator(), ScaleDenominator());
}

int32_t TAttributesMask::V(int32_t AValue) const {
    // Unlike S, this rounds the scale to a whole percentage first, so the two can differ by a
    // pixel or more. At 128/96 the percentage is 133: V(200) is 266, while S(200) is 267.
    const int32_t percent = int32_t(std::lround(100.0 * ScaleNumerator() / ScaleDenominator()));
    return MulDiv(AValue, percent, 100);
}

double TAttributesMask::Scale(double AValue) const {
    return AValue * ScaleNumerator() / ScaleDenominator();
}

double TAttributesMask::Unscale(double AValue) const {
    return AValue * ScaleDenominator() / ScaleNumerator();
}

bool TAttributesMask::HasHotTrack() const {
    return isEnabled() && !fReadOnly && (hasFocus() || fHotTrackOnUnfocused);
}

void TAttributesMask::SetDropSite(bool ADraw, TAttributesMask_ViewArea AArea) {
    fDrawDropSite = ADraw;
    fDropSiteViewArea = AArea;
    // The marker takes no room in the layout, so a repaint is enough.
    viewport()->update();
}

void TAttributesMask::changeEvent(QEvent* AEvent) {
    QAbstractScrollArea::changeEvent(AEvent);
    switch (AEvent->type()) {
    case QEvent::FontChange: {
        const QFont controlFont = font();
        // The copy is refreshed before the pass, since views without a font of their own show this
        // one and would otherwise be laid out with the old font.
        TUIFontHelper::Init(fDefaultFont.get(), &controlFont);
        UpdateDisplay();
        break;
    }
    // The number and date formats follow the locale.
    case QEvent::LocaleChange:
    case QEvent::EnabledChange:
        UpdateDisplay();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Emptying

void TAttributesMask::Clear() {
    ++fLoading;
    BeginUpdate();
    const TScopeGuard release([this] {
        // fLoading goes down before the lock is released; in the other order the closing pass
        // would find the form still loading and do nothing.
        --fLoading;
        EndUpdateQuietly();
    });
    FocusedInfo.Clear();
    HotTrack.Clear();
    fHighlightedView = nullptr;
    // Closed without saving, as the record or collection is about to be let go.
    ValueEditorHide(false);
    ClearRows();
    SetSource(TVariant());
    fRecord = nullptr;
    fDataRecord = nullptr;
    fAttributes = nullptr;
    fFocused = TVariant();
    fLayoutData = TVariant();
    fLayoutSource = TVariant();
    SetRootAttributes(nullptr);
    fFieldsData = TVariant();
    fFieldsSource = TVariant();
    fDesignFieldInfos.Clear();
    SetModified(false);
}

void TAttributesMask::ClearRows() {
    BeginUpdate();
    // Called from Clear, this release only lowers the count; called alone, it runs the pass.
    const TScopeGuard release([this] { EndUpdateQuietly(); });
    FocusedInfo.Clear();
    HotTrack.Clear();
    // A plain pointer, which keeps no view alive, so it is dropped before the root lets its views
    // go.
    fHighlightedView = nullptr;
    fRoot->Clear();
    horizontalScrollBar()->setValue(0);
    // If the bar was not at 0, its valueChanged signal also carries the new position to
    // SetScrollPosY.
    verticalScrollBar()->setValue(0);
    ValueEditorHide(false);
    // The list holds plain view pointers, now stale; TabOrderList builds it again when next asked.
    ResetTabOrderList();
}

void TAttributesMask::RemoveView(TAttributesMask_BaseView* AView) {
    if (!AView || !AView->Parent()) return;
    // The parent may hold the last other reference, so this one keeps the view alive until the
    // removal and the update are done.
    const TRef<TAttributesMask_BaseView> keep(AView);
    AView->Parent()->RemoveViewAndSubView(AView);
    UpdateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Value events

void TAttributesMask::DoAttributeValueChange(const TVariant& AValue) {
    if (fIsDestroying) return;
    // The event names the row by the focus, so the edited row must still be focused when this is
    // called.
    auto* field = GetFocusedView() && GetFocusedView()->IsFieldView() ? GetFocusedView()->AsFieldView() : nullptr;
    if (fRecord && OnRecordValueChange) {
        if (field && field->Field())
            OnRecordValueChange(this, fRecord, field->Attribute() ? field->Attribute() : field->Layout(),
                                field->FieldName(), AValue);
        // With a record and its handler present the collection event is never tried, even if the
        // focused view gave nothing to report. A record without a handler falls through to the
        // test below.
        return;
    }
    if (fAttributes && OnAttributeValueChange && field && field->Attribute())
        OnAttributeValueChange(this, fAttributes.get(), field->Attribute(), AValue);
}
