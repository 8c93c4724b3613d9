// The record form control: creation and destruction, the display update lock, emptying, focusing a
// view and its events, and what the control takes from Qt (enabled state, font, locale, Tab).
#include "ui/form/UI.AttributesMask.h"

#include "ui/framework/UI.IconsImageList.h"

#include "Client/script/Client.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.UIObject.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScrollBar>

// The default font is filled before the root view is made, so a view can fall back on it from the
// start. The root has no parent list to hold it, so fRoot keeps the reference that its creator
// owes it.
TAttributesMask::TAttributesMask(QWidget* AParent) : QAbstractScrollArea(AParent) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    fDefaultFont = MakeRef<TUIFont>(nullptr);
    const QFont controlFont = font();
    TUIFontHelper::Init(fDefaultFont.get(), &controlFont);
    fRoot = TRef<TAttributesMask_RootView>(new TAttributesMask_RootView(this, MakeRef<TUIAttributePanel>().get()));
    fOptions = std::make_unique<TAttributesMaskOptions>(this);
}

// The flag goes up first so that DoFocusView calls no handler on a form that is going. Clear then
// runs while all members still exist.
TAttributesMask::~TAttributesMask() {
    fIsDestroying = true;
    Clear();
    // The views reach the control while they go.
    fRoot = nullptr;
}

// The administrator check is made once, at this call; a user who logs in later is not noticed
// until the client is set again.
void TAttributesMask::SetClient(TYRClient* AValue) {
    fClient = AValue;
    if (!fClient) return;
    IGrantee* user = fClient->GetLoggedUser();
    fShowFieldNameInHint = user && user->IsAdministrator();
}

void TAttributesMask::SetReadOnly(bool AValue) {
    if (fReadOnly == AValue) return;
    // The editor is told to save before the flag changes, while the form still counts as writable.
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

// Only the first key combination counts: "Ctrl+K, Ctrl+C" gives the code of Ctrl+K.
int32_t TAttributesMask::TextToShortCut(const QString& AText) {
    const QKeySequence sequence(AText);
    return sequence.isEmpty() ? 0 : sequence[0].toCombined();
}

// ---------------------------------------------------------------------------------------------
// Display update lock

void TAttributesMask::EndUpdate() {
    // Each call must pair with one BeginUpdate. After two of those, the first EndUpdate goes from
    // 2 to 1 and does nothing, the second reaches 0 and redraws once.
    if (--fLockCount == 0) UpdateDisplay();
}

// A request made under the lock is dropped, not queued; the redraw comes from the EndUpdate that
// brings the count to 0.
void TAttributesMask::UpdateDisplay() {
    if (fLockCount > 0) return;
    // Nested updates during this one do nothing.
    ++fLockCount;
    // The count must drop on an exception too, or the control would stay locked and never paint
    // again.
    try {
        DoUpdateDisplay();
    } catch (...) {
        --fLockCount;
        throw;
    }
    --fLockCount;
}

void TAttributesMask::DoUpdateDisplay() {
    // Only schedules a repaint, so paintEvent runs later, when UpdateDisplay has released its
    // lock.
    viewport()->update();
}

void TAttributesMask::paintEvent(QPaintEvent* AEvent) {
    (void)AEvent;
    if (Locked()) return;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(fColor)));
}

void TAttributesMask::changeEvent(QEvent* AEvent) {
    QAbstractScrollArea::changeEvent(AEvent);
    switch (AEvent->type()) {
    case QEvent::FontChange: {
        const QFont controlFont = font();
        // Refills the same font object, so whoever holds DefaultFont() sees the new values.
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

void TAttributesMask::keyPressEvent(QKeyEvent* AEvent) {
    // Qt reports Shift+Tab as Key_Backtab, so both keys are tested.
    const bool tab = AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab;
    if (tab && fOptions->TabNavigation()) {
        AEvent->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(AEvent);
}

bool TAttributesMask::focusNextPrevChild(bool ANext) {
    // False tells Qt that the focus did not move, and the key then reaches keyPressEvent, which
    // accepts it.
    if (fOptions->TabNavigation()) return false;
    return QAbstractScrollArea::focusNextPrevChild(ANext);
}

// ---------------------------------------------------------------------------------------------
// Emptying

void TAttributesMask::Clear() {
    ++fLoading;
    BeginUpdate();
    // Releases on every way out, exceptions included. Loading ends before EndUpdate, so the redraw
    // it may start no longer sees the form as loading.
    struct TRelease {
        TAttributesMask* Control;
        ~TRelease() {
            --Control->fLoading;
            Control->EndUpdate();
        }
    } release{this};
    FocusedInfo.Clear();
    HotTrack.Clear();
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

// Drops the views but keeps the root and whatever is bound. Called from Clear, its lock nests
// inside the outer one and causes no redraw of its own.
void TAttributesMask::ClearRows() {
    BeginUpdate();
    struct TRelease {
        TAttributesMask* Control;
        ~TRelease() { Control->EndUpdate(); }
    } release{this};
    // Both places hold plain view pointers, so they are emptied before the views are released.
    FocusedInfo.Clear();
    HotTrack.Clear();
    fRoot->Clear();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    ValueEditorHide(false);
    ResetTabOrderList();
}

void TAttributesMask::RemoveView(TAttributesMask_BaseView* AView) {
    if (!AView || !AView->Parent()) return;
    // The parent's list may hold the last reference; this one keeps the view alive until the
    // method returns.
    const TRef<TAttributesMask_BaseView> keep(AView);
    AView->Parent()->RemoveViewAndSubView(AView);
    UpdateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Focus

void TAttributesMask::FocusView(TAttributesMask_BaseView* AView, int32_t AHitTest, bool AClearPrevious) {
    // Read first, because clearing FocusedInfo below would lose it and every call would look like
    // a change of view.
    TAttributesMask_BaseView* previous = FocusedInfo.View;
    if (AClearPrevious) {
        HotTrack.Clear();
        FocusedInfo.Clear();
    }
    FocusedInfo.View = AView;
    if (AView) FocusedInfo.HitTest = AHitTest;
    viewport()->update();
    fFocused = TVariant();
    if (AView) {
        // The data attribute goes before the layout. A view with neither is told to scripts by its
        // field name if it is a field view, else fFocused stays unassigned.
        IUIAttribute* attribute = AView->Attribute() ? AView->Attribute() : AView->Layout();
        if (attribute)
            fFocused = UIScript::VariantOf(dynamic_cast<Tv8Object*>(attribute));
        else if (AView->IsFieldView())
            fFocused = TVariant(static_cast<TAttributesMask_FieldView*>(AView)->FieldJSName());
    }
    // Handlers run last, when FocusedInfo and fFocused already describe the new place. A new hit
    // code on the same view raises no event.
    if (AView != previous) DoFocusView(AView);
}

void TAttributesMask::DoFocusView(TAttributesMask_BaseView* AView) {
    if (fIsDestroying) return;
    // The root is reported as no view, since it stands for the form itself.
    if (OnFocusView) OnFocusView(this, AView == fRoot.get() ? nullptr : AView);
    IUIAttribute* attribute = AView ? (AView->Attribute() ? AView->Attribute() : AView->Layout()) : nullptr;
    auto* field = AView && AView->IsFieldView() ? static_cast<TAttributesMask_FieldView*>(AView) : nullptr;
    // The name stays empty unless the view is a field view with a descriptor. A bound record takes
    // precedence over a collection, so at most one of the two handlers below runs.
    const QString name = field && field->Field() ? field->FieldName() : QString();
    if (fRecord) {
        if (OnRecordFocusView) OnRecordFocusView(this, fRecord, attribute, name);
    } else if (fAttributes) {
        if (OnAttributeFocusView) OnAttributeFocusView(this, fAttributes.get(), attribute, name);
    }
}
