// What every view of the record form contributes to the layout and the hit test: the preparation
// pass, the base step (margins from size texts, the expand button, the expansion indent, the
// height), the stacking of sub-views, the border rectangle, the base hit test, hot places and the
// drawing state of a view's buttons; with the unit's rectangle helpers and the hit record.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UISize.h"

#include "Common/Common.Utils.h"

#include <QPolygon>

#include <algorithm>

namespace {

using TRect = TAttributesMaskRect;
using TView = TAttributesMask_BaseView;

// The umlaut on a capital and the descender of the q make the measured line as tall as real text
// can need; the escape keeps the text independent of the source encoding.
const QString STextHeight = QStringLiteral("\u00DCq");

} // namespace

// ---------------------------------------------------------------------------------------------
// Rectangle helpers

TAttributesMaskRect CalcClientRect(const TAttributesMaskRect& ARect, int32_t ALeft, int32_t ATop, int32_t ARight,
                                   int32_t ABottom) {
    // Right and bottom amounts are subtracted, so positive values shrink the rectangle on every
    // side: 0 to 100 with 4 left and 6 right becomes 4 to 94.
    return {ARect.Left + ALeft, ARect.Top + ATop, ARect.Right - ARight, ARect.Bottom - ABottom};
}

// A rectangle without width never counts as hit, whatever Intersects says of an empty one.
bool IntersectRectWithWidth(const TAttributesMaskRect& ARect, const TAttributesMaskRect& AOther) {
    return ARect.Width() > 0 && ARect.Intersects(AOther);
}

// The side bands are a tenth of the width and are tested first, so a corner belongs to left or
// right. In a rectangle from 0 to 200, x = 15 gives vaLeft, 185 gives vaRight, and 100 goes on to
// the vertical test.
TAttributesMask_ViewArea GetRectArea(const TAttributesMaskRect& ARect, const QPoint& APoint, bool AHorizontal,
                                     bool AVertical) {
    const double w = ARect.Width();
    const double h = ARect.Height();
    const double x = APoint.x();
    const double y = APoint.y();
    if (AHorizontal && ARect.Left < x && x < ARect.Left + w * 0.1) return vaLeft;
    if (AHorizontal && ARect.Right - w * 0.1 < x && x < ARect.Right) return vaRight;
    // The halves are compared strictly: with height 20 a point exactly 10 below the top fits
    // neither half and ends as vaNone.
    if (AVertical && ARect.Top < y && y < ARect.Top + h / 2) return vaTop;
    if (AVertical && ARect.Bottom - h / 2 < y && y < ARect.Bottom) return vaBottom;
    return vaNone;
}

// With the winding rule a part that the outline circles twice in the same direction is still
// inside; the odd-even rule would leave a hole there.
bool PolygonContains(const TAttributesMask_Polygon& APolygon, const QPoint& APoint) {
    const QPolygon outline(QList<QPoint>(APolygon.begin(), APolygon.end()));
    return outline.containsPoint(APoint, Qt::WindingFill);
}

// ---------------------------------------------------------------------------------------------
// The hit record

void TAttributesMaskHitTestInfo::CopyDetails(const TAttributesMaskHitTestInfo& ASource) {
    // View, HitTest and HitArea are left alone, so a caller can carry the circumstances of one hit
    // over to another place.
    Shift = ASource.Shift;
    ActivePageIndex = ASource.ActivePageIndex;
    PageCount = ASource.PageCount;
    ActiveSplitIndex = ASource.ActiveSplitIndex;
    SplitCount = ASource.SplitCount;
    Mouse = ASource.Mouse;
    CanFocus = ASource.CanFocus;
}

// Takes the area again from the view's present bounds for the place already recorded, so a record
// kept across a layout fits the new one. Where no case applies, the old HitArea stays.
void TAttributesMaskHitTestInfo::AdjustHitArea() {
    if (!View) return;
    switch (HitTest) {
    case htExpandButton:
        HitArea = View->ExpandButtonExtBounds();
        return;
    case htSheetTab:
        if (View->IsSheetView())
            if (TAttributesMask_PanelView* page = View->AsSheetView()->ActivePage()) HitArea = page->CaptionBounds();
        return;
    case htPanelCaption:
        if (View->IsPanelView()) HitArea = View->AsPanelView()->CaptionBounds();
        return;
    case htSpace:
    case htButtonView:
    case htImage:
        HitArea = View->Bounds();
        return;
    default:
        break;
    }
    if (View->IsFieldView() && (HitTest == htFieldLabel || HitTest == htFieldValue)) {
        auto* field = View->AsFieldView();
        if (HitTest == htFieldValue) {
            HitArea = field->ValueExtBounds();
            return;
        }
        HitArea = field->ExtFieldBounds();
        // The label's area gives up six pixels on the right, but only if something remains: 0 to
        // 100 becomes 0 to 94, while 0 to 5 stays whole.
        if (HitArea.Left < HitArea.Right - 6) HitArea.Right -= 6;
        return;
    }
    if (!IsButtonHitTest(HitTest)) return;
    const std::vector<TAttributesMask_ButtonInfo*> buttons = View->VisibleButtons();
    // The index counts visible buttons only, so hiding one shifts those after it. The cast turns a
    // negative index into a huge one, and the single comparison refuses both ends.
    if (const size_t index = size_t(ButtonIndexFromHitTest(HitTest)); index < buttons.size())
        HitArea = buttons[index]->Bounds();
}

// ---------------------------------------------------------------------------------------------
// Preparation and the base step

void TAttributesMask_BaseView::PrepareCalc(const TAttributesMaskRect& ARect) {
    const TAttributesMask_View* form = fControl->View();
    fCharWidth = form->CharWidth();
    fCharHeight = form->CharHeight();
    // The flag must be set throughout the tree before the layout reads it: Calc of a child asks
    // its parent and, inside a sheet page, the parent's parent.
    CalcHasCertainlyExpandableChildren();
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i)
            if (TView* child = list->GetObject(i); child->GetVisible()) child->PrepareCalc(ARect);
}

// Tells whether the children need a common column for expand buttons, which also indents siblings
// without a button so that their contents line up. Hidden children do not count, and the scan
// stops at the first match.
void TAttributesMask_BaseView::CalcHasCertainlyExpandableChildren() {
    fHasCertainlyExpandableChildren = false;
    const auto scan = [this](TInterfacedObjectList<TView>* AList) {
        for (int32_t i = AList->Count() - 1; i >= 0 && !fHasCertainlyExpandableChildren; --i)
            if (TView* child = AList->GetObject(i); child->GetVisible() && child->Expandable())
                fHasCertainlyExpandableChildren = true;
    };
    // A split's columns are side by side: their expand buttons take no common column.
    if (!IsHSplitView()) scan(fViews.get());
    if (!fHasCertainlyExpandableChildren) scan(fSubViews.get());
}

// Splits the given strip in two: fExtBounds keeps the margins, fBounds is the content inside them.
// A row 20 high at top 100 with margins 4 above and 6 below gets fBounds from 104 to 124 and
// fExtBounds from 100 to 130.
void TAttributesMask_BaseView::Calc(const TAttributesMaskRect& ARect) {
    fBounds = ARect;
    fExtBounds = ARect;
    TAttributesMask_View* form = fControl->View();
    const TRect inner = fControl->InnerClientBounds();
    fMarginLeft = fMarginTop = fMarginRight = fMarginBottom = 0;
    if (TUIMargins* margins = EffectiveMargins()) {
        // Sizes are read at 100 % and scaled back.
        const auto side = [&](TUISide ASide, int32_t AExtent, int32_t AChar) {
            TUISize size;
            size.Set(margins->GetSide(ASide));
            // At 150 % an inner width of 900 is read as 600; a size that resolves to 12 there
            // comes back as 18.
            const float extent = float(fControl->Unscale(AExtent));
            const float character = float(fControl->Unscale(AChar));
            return int32_t(fControl->Scale(size.GetF(extent, character, 0)));
        };
        fMarginLeft = side(TUISide::Left, inner.Width(), form->CharWidth());
        fMarginTop = side(TUISide::Top, inner.Height(), form->CharHeight());
        fMarginRight = side(TUISide::Right, inner.Width(), form->CharWidth());
        fMarginBottom = side(TUISide::Bottom, inner.Height(), form->CharHeight());
    }
    fBounds.Offset(0, fMarginTop);
    fBounds.Left += fMarginLeft;
    fBounds.Right -= fMarginRight;

    if (Expandable()) {
        const int32_t size = form->Painter()->ExpandButtonSize();
        // The top is 0 only for now; the offset below moves the square to its place.
        fExpandButtonBounds = {fBounds.Left, 0, fBounds.Left + size, size};
        fExpandButtonState = CalcButtonState(htExpandButton, cxbsDefault);
        // The area that reacts is the whole indent column at the row's height, larger than the
        // button drawn in it.
        fExpandButtonExtBounds = {fBounds.Left, fBounds.Top, fBounds.Left + LevelIndent(), fBounds.Bottom};
        // Centres the button in that column: with left 10, indent 20 and size 9 it moves by (20 -
        // 9) / 2 = 5 and starts at 15.
        fExpandButtonBounds.Offset(fExpandButtonExtBounds.Left + (fExpandButtonExtBounds.Width() - size) / 2 -
                                       fExpandButtonBounds.Left,
                                   fExpandButtonExtBounds.Top + (fExpandButtonExtBounds.Height() - size) / 2);
    } else {
        fExpandButtonBounds = TRect();
        fExpandButtonExtBounds = TRect();
    }

    fHasButtonExpansion = false;
    if (fParent) {
        // Three cases indent: the view or a sibling has an expand button, a field lies in a field,
        // or the view lies in a sheet page, where the flag is read from the page's parent.
        const bool indent =
            (!IsSheetPageView() && (Expandable() || fParent->fHasCertainlyExpandableChildren)) ||
            (IsFieldView() && fParent->IsFieldView()) ||
            (fParent->IsSheetPageView() && (Expandable() || fParent->fParent->fHasCertainlyExpandableChildren));
        if (indent) {
            fHasButtonExpansion = true;
            // Comes after the button's bounds were taken, so the button stays in the column to the
            // left of the content.
            fBounds.Left += LevelIndent();
        }
    }

    // A height of the view's own replaces the one given by the row, measured from the top of the
    // content. It is resolved against the inner client height and a line in the canvas's current
    // font.
    if (const TVariant height = GetHeight(); !VarIsNullOrEmptyOrClear(height)) {
        const double extent = fControl->Unscale(inner.Height());
        const double character = fControl->Unscale(form->Canvas().TextExtent(STextHeight).height());
        fBounds.SetHeight(int32_t(fControl->Scale(TUISize::GetF(height, extent, character, 0))));
    }
    fExtBounds.Bottom = fBounds.Bottom + fMarginBottom;
}

// Stacks the visible sub-views from the top of the rectangle and returns it with its bottom at the
// lowest one. A collapsed view gets a rectangle of height 0, so nothing below it moves.
TAttributesMaskRect TAttributesMask_BaseView::CalcSubViews(const TAttributesMaskRect& ARect) {
    TRect result = ARect;
    result.Bottom = result.Top;
    if (!GetExpanded()) return result;
    TRect running = ARect;
    for (int32_t i = 0; i < fSubViews->Count(); ++i) {
        TView* child = fSubViews->GetObject(i);
        if (!child->GetVisible()) continue;
        child->Calc(running);
        result.Bottom = std::max(result.Bottom, child->fExtBounds.Bottom);
        // The next child starts after the full strip of this one, margins and nested sub-views
        // included.
        running.Offset(0, child->fExtBounds.Height());
    }
    return result;
}

int32_t TAttributesMask_BaseView::RowHeight() {
    TAttributesMaskCanvas& canvas = fControl->View()->Canvas();
    // Starting from the control's font drops what the view measured before left behind. The font
    // stays on the canvas, and the base step then measures a relative height with it.
    canvas.Font = fControl->font();
    TFontHelper::Init(canvas.Font, EffectiveFont());
    return std::max(fControl->View()->ViewHeight(), canvas.TextExtent(STextHeight).height() + fControl->S(4));
}

// The call is qualified because the Calc overrides come through here; a virtual call would lead
// back into them. The returned height is the one before a height of the view's own, which lets the
// caller detect such a height.
int32_t TAttributesMask_BaseView::CalcBaseRow(const TAttributesMaskRect& ARect) {
    const int32_t height = RowHeight();
    TRect row = ARect;
    row.SetHeight(height);
    TAttributesMask_BaseView::Calc(row);
    return height;
}

// Bottoms are only raised, never lowered. With a bottom margin of 6 and sub-views ending at 180,
// both bottoms become at least 186.
void TAttributesMask_BaseView::CalcSubViewsBelow(const TAttributesMaskRect& ARect) {
    TRect below = CalcSubViews(ARect);
    below.Bottom += fMarginBottom;
    fBounds.Bottom = std::max(fBounds.Bottom, below.Bottom);
    fExtBounds.Bottom = std::max(fExtBounds.Bottom, below.Bottom);
}

void TAttributesMask_BaseView::CalcPlainRow(const TAttributesMaskRect& ARect) {
    CalcBaseRow(ARect);
    // Taken after the base step, so the sub-views inherit this view's margins and indent and nest
    // one step deeper.
    TRect below = fBounds;
    below.Offset(0, fBounds.Height());
    CalcSubViewsBelow(below);
}

TAttributesMaskRect TAttributesMask_BaseView::ExtBoundsWithoutMargins() const {
    return CalcClientRect(fExtBounds, fMarginLeft, fMarginTop, fMarginRight, fMarginBottom);
}

TAttributesMaskRect TAttributesMask_BaseView::BorderBounds() const {
    TRect bounds = IsSheetPageView() ? fExtBounds : ExtBoundsWithoutMargins();
    // The outer bounds do not include the expansion indent, so it is added here to keep the expand
    // button outside the border.
    if (fHasButtonExpansion) bounds.Left += LevelIndent();
    return bounds;
}

int32_t TAttributesMask_BaseView::LevelIndent() const {
    return fControl->View()->LevelIndent();
}

// ---------------------------------------------------------------------------------------------
// Hit testing and button states

void TAttributesMask_BaseView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                              TAttributesMaskHitTestInfo& AInfo) {
    // A miss leaves the record untouched. On a hit View is set first and a child overwrites it, so
    // with HitTest still 0 it names the last view visited.
    if (!ARect.Intersects(fExtBounds) || !GetVisible()) return;
    AInfo.View = this;
    // The expand button goes before the children, so nothing inside the view can cover it.
    if (Expandable() && ARect.Intersects(fExpandButtonExtBounds)) {
        AInfo.HitTest = htExpandButton;
        AInfo.HitArea = fExpandButtonExtBounds;
        AInfo.CanFocus = true;
        return;
    }
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i) {
            TView* child = list->GetObject(i);
            if (!child->fExtBounds.Intersects(ARect)) continue;
            child->GetHitTestInfo(ARect, AByMouse, AInfo);
            // Only a child that named a place ends the search; one that was merely touched lets
            // its siblings be asked.
            if (AInfo.HitTest != 0) return;
        }
}

bool TAttributesMask_BaseView::GetIsHotPlace(int32_t AHitTest) {
    return AHitTest == htExpandButton || IsButtonHitTest(AHitTest) || AHitTest == htButtonView;
}

// The order is the priority: read-only beats hot, and hot beats focus. AFocusedState is used when
// the view has the focus but no place in it does.
TcxButtonState TAttributesMask_BaseView::CalcButtonState(int32_t AHitTest, TcxButtonState AFocusedState) {
    if (ReadOnly()) return cxbsDisabled;
    if (fControl->HasHotTrack() && fControl->HotTrack.View == this && fControl->HotTrack.HitTest == AHitTest)
        return cxbsHot;
    if (fControl->HasFocus() && fControl->FocusedInfo.View == this) {
        if (fControl->FocusedInfo.HitTest == AHitTest) return cxbsDefault;
        if (fControl->FocusedInfo.HitTest == 0) return AFocusedState;
    }
    return cxbsNormal;
}

// The pointers belong to fButtons and are valid only as long as the buttons there. Positions in
// this list are what button hit tests count.
std::vector<TAttributesMask_ButtonInfo*> TAttributesMask_BaseView::VisibleButtons() {
    std::vector<TAttributesMask_ButtonInfo*> visible;
    visible.reserve(fButtons.size());
    for (const auto& button : fButtons)
        if (button->Visible()) visible.push_back(button.get());
    return visible;
}

// ---------------------------------------------------------------------------------------------
// Focus ranges of the rows

int32_t TAttributesMask_ImageView::MinFocusableHitTest() {
    // With htImage as the upper end too, the designer's range is the image alone; elsewhere it
    // starts at 0.
    return fControl->IsDesigner() ? htImage : 0;
}
