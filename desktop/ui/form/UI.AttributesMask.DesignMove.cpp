// The layout designer's gestures on the record form: a view moved by Ctrl+drag to the drop site
// under the mouse (beside a view, into a container, into or out of a split), and the columns of a
// split resized by dragging the border between them. Both write the layout attributes with the
// view tree and mark the form modified.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include <QGuiApplication>

#include <cmath>

using TView = TAttributesMask_BaseView;
using TRect = TAttributesMaskRect;

namespace {

// The keyboard's modifiers now, as the hit tests take them.
Qt::KeyboardModifiers KeyShift() {
    return QGuiApplication::queryKeyboardModifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The view after it among its parent's views.
TView* NextView(TView* AView) {
    TView* parent = AView->Parent();
    for (int32_t i = 0; parent && i + 1 < parent->ViewCount(); ++i)
        if (parent->GetView(i) == AView) return parent->GetView(i + 1);
    return nullptr;
}

} // namespace

void TAttributesMask::DesignMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APoint,
                                      const TAttributesMaskHitTestInfo& AHit) {
    if (AButton != Qt::LeftButton) return;
    if (AShift == Qt::NoModifier && AHit.HitTest == htSplitSizing && AHit.View) {
        fSizing = true;
        fSizingOrigin = APoint;
        fSizingOldRect = QRect();
    } else if (AShift == Qt::ControlModifier && AHit.View && !AHit.View->IsRoot() && AHit.HitTest != htSplitSizing) {
        fMoving = true;
        fMovingView = AHit.View;
        fMovingOrigin = APoint - QPoint(AHit.View->ExtBounds().Left, AHit.View->ExtBounds().Top);
        fMovingOldRect = QRect();
    }
}

bool TAttributesMask::DesignMouseMove(const QPoint& APoint) {
    if (fSizing) {
        // The band follows the mouse; the hot view stays the column left of the border.
        TView* hot = HotTrack.View;
        if (hot && !hot->IsLastView()) {
            fSizingOldRect = QRect(QPoint(APoint.x() - V(1), 0), QPoint(APoint.x() + V(1), viewport()->height()));
            viewport()->update();
        }
        return true;
    }
    if (!fMoving) return false;
    if (!fMovingView || !fRoot->Exists(fMovingView)) {
        fMoving = false;
        fMovingView = nullptr;
        return false;
    }
    HotTrack.Clear();
    fView->GetHitTestInfo(KeyShift(), TRect::At(APoint.x(), APoint.y()), true,
                          HotTrack);
    if (TView* hot = HotTrack.View) {
        // Beside a split's column to the left or right; above or below anything but a panel,
        // into which a drop goes.
        const bool inSplit = hot->Parent() && hot->Parent()->IsHSplitView();
        SetDropSite(true, GetRectArea(hot->ExtBounds(), APoint, inSplit, !hot->IsPanelView()));
    }
    const TAttributesMaskRect& moving = fMovingView->ExtBounds();
    fMovingOldRect = QRect(APoint - fMovingOrigin, QSize(moving.Width(), moving.Height()));
    viewport()->update();
    return true;
}

void TAttributesMask::DesignMouseUp(const QPoint& APoint) {
    if (fMoving) {
        fMoving = false;
        const bool drawn = !fMovingOldRect.isEmpty();
        fMovingOldRect = QRect();
        if (drawn && fMovingView && fRoot->Exists(fMovingView)) {
            HotTrack.Clear();
            fView->GetHitTestInfo(KeyShift(),
                                  TRect::At(APoint.x(), APoint.y()), true, HotTrack);
            MoveViewToDropSite();
        }
        fMovingView = nullptr;
        SetDropSite(false, vaNone);
    }
    if (fSizing) {
        fSizing = false;
        const bool drawn = !fSizingOldRect.isEmpty();
        fSizingOldRect = QRect();
        if (drawn && HotTrack.View) ResizeSplitColumns(APoint.x() - fSizingOrigin.x());
        viewport()->update();
    }
}

void TAttributesMask::PaintDesignFrames() {
    for (const QRect& frame : {fSizingOldRect, fMovingOldRect})
        if (!frame.isEmpty())
            fView->Painter()->DrawFocusRect({frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1});
}

void TAttributesMask::MoveViewToDropSite() {
    TView* moving = fMovingView;
    TView* hot = HotTrack.View;
    if (!moving || !hot) return;
    const TAttributesMask_ViewArea area = DropSiteViewArea();
    if (hot->IsSheetView() && area == vaBottom) {
        TAttributesMask_SheetView* sheet = hot->AsSheetView();
        sheet->SetActivePageIndex(HotTrack.ActivePageIndex);
        SetFocusedView(sheet->ActivePage() ? static_cast<TView*>(sheet->ActivePage()) : sheet);
    } else {
        SetFocusedView(hot);
    }
    // A drop above or below a split column lands next to the split.
    if ((area == vaTop || area == vaBottom) && hot->Parent() && (hot->IsHSplitView() || hot->Parent()->IsHSplitView()))
        SetFocusedView(hot->Parent());
    TView* focused = FocusedInfo.View;
    TView* target = area == vaLeft || area == vaTop || area == vaRight ? FocusedParentContainerView() : FocusedContainerView();
    // A view dropped on itself, or into a container inside it, stays where it is.
    if (!target || !focused || focused == moving || target == moving || moving->Exists(target)) return;
    TView* oldParent = moving->Parent();
    TView* emptiedSplit = oldParent && oldParent->IsHSplitView() && oldParent->ViewCount() == 1 ? oldParent : nullptr;
    const TRef<TView> keep(moving);
    DetachLayout(moving);
    if (oldParent) oldParent->RemoveViewAndSubView(moving);
    target->AddView(moving);
    if (IUIAttribute* layout = moving->Layout(); layout && target->Layout()) AddAttributeToContainer(this, target, layout, false);
    if (emptiedSplit && emptiedSplit->Parent()) {
        const TRef<TView> keepSplit(emptiedSplit);
        DetachLayout(emptiedSplit);
        emptiedSplit->Parent()->RemoveViewAndSubView(emptiedSplit);
    }
    if (fRoot->Exists(focused)) PlaceNextToFocused(moving, focused, area == vaLeft || area == vaTop);
    ResetTabOrderList();
    FocusView(moving, 0, true);
    EnsureRowVisible();
    SetModified(true);
    UpdateDisplay();
}

void TAttributesMask::ResizeSplitColumns(int32_t ADelta) {
    TView* left = HotTrack.View;
    TView* right = left ? NextView(left) : nullptr;
    if (!left || !right || ADelta == 0) return;
    // The widths are kept unscaled, as whole pixels.
    const auto store = [this](TView* AColumn, int32_t AWidth) {
        AColumn->SetWidth(TVariant(int32_t(std::lround(Unscale(AWidth)))));
    };
    store(left, left->ExtBounds().Width() + ADelta);
    store(right, right->ExtBounds().Width() - ADelta);
    SetModified(true);
    UpdateDisplay();
}
