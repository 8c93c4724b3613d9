// The container views of the record form: the panel with its header strip (caption tab, header
// buttons, border and header colours), the root that spans the visible area, the tab sheet with its
// pages, tabs and active page kept in the attributes, the horizontal split sharing out its row, and
// the space; their properties over the attributes, their layout and their hit tests.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UISize.h"

#include "Common/Common.Utils.h"

#include <algorithm>

namespace {

using TRect = TAttributesMaskRect;
using TView = TAttributesMask_BaseView;

// Null is accepted and gives null, as does an attribute of another class, so callers can test the
// result alone.
TUIAttributePanel* PanelOf(IUIAttribute* AAttribute) {
    return AAttribute ? dynamic_cast<TUIAttributePanel*>(AAttribute) : nullptr;
}

TUIAttributeSheet* SheetOf(IUIAttribute* AAttribute) {
    return AAttribute ? dynamic_cast<TUIAttributeSheet*>(AAttribute) : nullptr;
}

// The label of the layout, then of the data attribute, each where its ShowLabel is on.
QString ShownLabel(IUIAttribute* ALayout, IUIAttribute* AAttribute) {
    // The later attribute overwrites the earlier one, so a data attribute with ShowLabel on wins
    // even when its label is empty. With ShowLabel off in both, the result is an empty string.
    QString label;
    for (IUIAttribute* attribute : {ALayout, AAttribute})
        if (attribute && attribute->GetShowLabel()) label = attribute->GetLabel();
    return label;
}

// A colour text of the layout, then of the data attribute, over the stored colour.
TColor StoredColour(TColor& AStored, const QString& ALayoutText, const QString& AAttributeText) {
    // AStored is updated in place, so the result outlives the call: when both texts are empty on a
    // later read, the colour found last time is returned again.
    for (const QString* text : {&ALayoutText, &AAttributeText})
        if (!text->isEmpty()) AStored = StringToColor(*text, AStored);
    return AStored;
}

// c × 70 / 100, halves to even.
int32_t Darkened(int32_t AComponent) {
    // Expects a colour channel from 0 to 255. 5 gives 350, so 3 with rest 50, and the odd 3 goes
    // up to 4; 255 gives 17850, so 178 with rest 50, and the even 178 stays.
    const int32_t scaled = AComponent * 70;
    int32_t result = scaled / 100;
    const int32_t rest = scaled % 100;
    if (rest > 50 || (rest == 50 && result % 2 != 0)) ++result;
    return result;
}

// Caption rectangle and outline have to move together, since the outline decides a tab hit and the
// rectangle is what the hit reports. The closing fifth point moves with the others, which keeps
// the outline closed.
void MoveTab(int32_t ADX, TRect& ACaption, TAttributesMask_Polygon& APolygon) {
    ACaption.Offset(ADX, 0);
    for (QPoint& point : APolygon)
        point.rx() += ADX;
}

// Outlines are tested with one point, the left edge at half height, whereas rectangles are tested
// with the whole of ARect.
QPoint TestPoint(const TRect& ARect) {
    return {ARect.Left, ARect.Top + ARect.Height() / 2};
}

// Relies on the point order of StripEnd: point 1 is the upper left corner and point 3 the lower
// right. The slanted side is squared off, so the area is the reported rectangle and not the exact
// shape.
TRect PolygonArea(const TAttributesMask_Polygon& APolygon) {
    return {APolygon[1].x(), APolygon[1].y(), APolygon[3].x(), APolygon[3].y()};
}

// Starts with the slanted right side of the caption outline (points 3 and 2), so tab and strip
// share that edge without a gap. The first point is repeated at the end to close the shape.
TAttributesMask_Polygon StripEnd(const TAttributesMask_Polygon& ACaption, int32_t ARight, int32_t ATop,
                                 int32_t ABottom) {
    return {ACaption[3], ACaption[2], QPoint(ARight, ATop), QPoint(ARight, ABottom), ACaption[3]};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Panel: properties

TAttributesMask_PanelView::TAttributesMask_PanelView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent,
                                                     bool AsSubView, IUIAttribute* ALayout, IUIAttribute* AAttribute)
    : TAttributesMask_KindView(AControl, AParent, AsSubView, ALayout, AAttribute), fHeaderColor(TStyleColors::BtnFace),
      fBorderColor(TStyleColors::ControlBorderColor) {}

QString TAttributesMask_PanelView::Caption() {
    return ShownLabel(fLayout.get(), fAttribute.get());
}

void TAttributesMask_PanelView::SetCaption(const QString& AValue) {
    if (fLayout) fLayout->SetLabel(AValue);
}

// An empty name does not override, unlike an empty shown label in Caption: the layout's name stays
// when the data attribute has none.
QString TAttributesMask_PanelView::PanelName() {
    QString name;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && !attribute->GetName().isEmpty()) name = attribute->GetName();
    return name;
}

void TAttributesMask_PanelView::SetPanelName(const QString& AValue) {
    if (fLayout) fLayout->SetName(AValue);
}

// Stays true when neither attribute is a panel attribute, for instance when the panel was built
// over attributes of another kind. ShowBorder follows the same rule.
bool TAttributesMask_PanelView::ShowHeader() {
    bool show = true;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributePanel* panel = PanelOf(attribute)) show = panel->GetHeader();
    return show;
}

// Without a panel attribute as layout nothing is stored, and ShowHeader goes on answering from the
// data attribute or its default.
void TAttributesMask_PanelView::SetShowHeader(bool AValue) {
    if (TUIAttributePanel* panel = PanelOf(fLayout.get())) panel->SetHeader(AValue);
}

bool TAttributesMask_PanelView::ShowBorder() {
    bool show = true;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributePanel* panel = PanelOf(attribute)) show = panel->GetBorder();
    return show;
}

void TAttributesMask_PanelView::SetShowBorder(bool AValue) {
    if (TUIAttributePanel* panel = PanelOf(fLayout.get())) panel->SetBorder(AValue);
}

TColor TAttributesMask_PanelView::HeaderColor() {
    return AttributeColour(fHeaderColor, &TUIAttributePanel::GetHeaderBackground);
}

void TAttributesMask_PanelView::SetHeaderColor(TColor AValue) {
    SetAttributeColour(fHeaderColor, AValue, &TUIAttributePanel::SetHeaderBackground);
}

TColor TAttributesMask_PanelView::BorderColor() {
    return AttributeColour(fBorderColor, &TUIAttributePanel::GetBorderColor);
}

void TAttributesMask_PanelView::SetBorderColor(TColor AValue) {
    SetAttributeColour(fBorderColor, AValue, &TUIAttributePanel::SetBorderColor);
}

// The getter comes in as a member pointer so that header and border colour share one lookup. A
// missing or differently typed attribute counts as an empty text, which leaves AStored as it is.
TColor TAttributesMask_PanelView::AttributeColour(TColor& AStored, QString (TUIAttributePanel::*AGet)() const) {
    TUIAttributePanel* layout = PanelOf(fLayout.get());
    TUIAttributePanel* data = PanelOf(fAttribute.get());
    return StoredColour(AStored, layout ? (layout->*AGet)() : QString(), data ? (data->*AGet)() : QString());
}

void TAttributesMask_PanelView::SetAttributeColour(TColor& AStored, TColor AValue,
                                                   void (TUIAttributePanel::*ASet)(const QString&)) {
    // The field is set even without a panel layout, so the colour holds for this view. A colour
    // text in the data attribute still takes precedence at the next read.
    AStored = AValue;
    if (TUIAttributePanel* panel = PanelOf(fLayout.get())) (panel->*ASet)(ColorToString(AValue));
}

int32_t TAttributesMask_PanelView::BorderRadius() {
    // Any panel attribute replaces the field, a radius of 0 included; the field's own value counts
    // only where neither attribute is a panel attribute.
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributePanel* panel = PanelOf(attribute)) fBorderRadius = panel->GetBorderRadius();
    return fBorderRadius;
}

void TAttributesMask_PanelView::SetBorderRadius(int32_t AValue) {
    fBorderRadius = AValue;
    if (TUIAttributePanel* panel = PanelOf(fLayout.get())) panel->SetBorderRadius(AValue);
}

QString TAttributesMask_PanelView::GetHint() {
    // A hint of the base view comes first. Otherwise the caption serves, followed by the name in
    // the designer or when field names are wanted: caption "Address" and name "pnlAddr" give
    // "Address (pnlAddr)".
    if (QString hint = TAttributesMask_BaseView::GetHint(); !hint.isEmpty()) return hint;
    const QString name = PanelName();
    if (!name.isEmpty() && (fControl->ShowFieldNameInHint() || fControl->IsDesigner()))
        return Caption() + QStringLiteral(" (") + name + u')';
    return Caption();
}

bool TAttributesMask_PanelView::HasBorder() {
    return fLevel > 0 && ShowBorder();
}

TUIMargins* TAttributesMask_PanelView::EffectiveMargins() {
    if (fParent && fParent->IsSheetView()) return TUIMargins::Empty();
    return TAttributesMask_BaseView::EffectiveMargins();
}

void TAttributesMask_PanelView::SetBgColor(TColor AValue) {
    // The base setter runs first because the colour is read back from fBgColor below. Only the
    // fHeaderColor field is derived here, so a header colour text in the attributes replaces it at
    // the next HeaderColor call.
    TAttributesMask_BaseView::SetBgColor(AValue);
    TColor colour = fBgColor;
    if (colour == TStyleColors::Transparent && fParent) colour = fParent->EffectiveBgColor();
    // The style colour is resolved to plain channels before the arithmetic, as each byte is
    // darkened by itself. 0xF0F0F0 has 240 per channel, 240 × 70 / 100 is 168, so the header
    // becomes 0xA8A8A8.
    const TColor rgb = TStyleColors::EffectiveStyleColor(colour);
    fHeaderColor = TColor(Darkened(int32_t(rgb & 0xFF))) | TColor(Darkened(int32_t((rgb >> 8) & 0xFF)) << 8) |
                   TColor(Darkened(int32_t((rgb >> 16) & 0xFF)) << 16);
}

void TAttributesMask_PanelView::ResetLayout() {
    TAttributesMask_BaseView::ResetLayout();
    SetShowHeader(true);
    SetShowBorder(true);
}

bool TAttributesMask_PanelView::CanFocus() {
    // Tested before visibility, so in the designer a panel with a shown caption can take the focus
    // even while it is hidden. At run time it must be visible and either expandable or the page of
    // a sheet.
    if (fControl->IsDesigner() && ShowHeader() && !Caption().isEmpty()) return true;
    if (!GetVisible()) return false;
    return Expandable() || (fParent && fParent->IsSheetView());
}

int32_t TAttributesMask_PanelView::MinFocusableHitTest() {
    return fControl->IsDesigner() ? htPanelCaption : 0;
}

// ---------------------------------------------------------------------------------------------
// Panel: layout and hit test

void TAttributesMask_PanelView::Calc(const TAttributesMaskRect& ARect) {
    // CalcBaseRow has to come first: fBounds, read in the next step, and the row height both come
    // from it. From here on, row is the cursor that moves down as header and children take their
    // space.
    const int32_t height = CalcBaseRow(ARect);
    TRect row = fBounds;
    row.SetHeight(height);
    const QString caption = Caption();
    if (IsSheetPageView()) {
        // The sheet's tab strip takes the row.
        row.Offset(0, height);
    } else if (ShowHeader() && !caption.isEmpty()) {
        const TRect header = row;
        const QSize extent = fControl->View()->Canvas().TextExtent(caption);
        // The rectangle is built at top 0 and then centred in the header. If S(n) is n, a header
        // from 10 to 300, 20 high, with a text of 60 × 14 gives 12 to 74 across and 2 to 18 down.
        fCaptionBounds = {header.Left + fControl->S(2), 0, header.Left + fControl->S(2) + extent.width() + fControl->S(2),
                          extent.height() + fControl->S(2)};
        fCaptionBounds.Offset(0, header.Top + (header.Height() - fCaptionBounds.Height()) / 2);
        // The upper right corner lies further right than the lower one, so the tab's end slants.
        // For the header above the outline runs (10,19), (10,0), (93,0), (74,19) and back to the
        // start.
        const QPoint p0(header.Left, header.Bottom - fControl->S(1));
        const QPoint p2(fCaptionBounds.Right + height - fControl->S(1), header.Top);
        const QPoint p3(fCaptionBounds.Right, header.Bottom - fControl->S(1));
        fCaptionPoligon = {p0, QPoint(header.Left, header.Top), p2, p3, p0};
        fRemainingPoligon = StripEnd(fCaptionPoligon, header.Right, header.Top, header.Bottom);
        row.Offset(0, height);
        // Right-aligned and touching, in list order; the caption is not shortened for them.
        int32_t x = header.Right;
        // Runs from the last button to the first, so that the last one ends up at the right edge
        // and the reading order is the list order.
        for (auto it = fButtons.rbegin(); it != fButtons.rend(); ++it) {
            TAttributesMask_ButtonInfo* button = it->get();
            // Cleared before the check, so a button that is hidden or has neither Click nor
            // Command does not keep the area of an earlier layout.
            button->SetBounds(TRect());
            if (!button->Visible() || !(button->Click() || button->Command())) continue;
            // With a height of 20, S(2) of 2 and a right edge of 300, side is 18: the last button
            // spans 280 to 298 and the next one 262 to 280. x goes down by side alone, so the gap
            // of S(2) occurs once, at the right edge.
            const int32_t side = height - fControl->S(2);
            const int32_t left = x - side - fControl->S(2);
            const int32_t top = header.Top + (header.Height() - side) / 2;
            button->SetBounds({left, top, left + side, top + side});
            x -= side;
        }
    } else {
        // Without a header the old shapes must go, or the hit test would still find a caption and
        // buttons there. The row is not moved either, so the first child starts in the place of
        // the header.
        fCaptionBounds = TRect();
        fCaptionPoligon = {};
        fRemainingPoligon = {};
        for (const auto& button : fButtons)
            button->SetBounds(TRect());
    }

    // A caption wider than the panel: the tab is pulled back, the strip keeps its corner.
    if (fCaptionPoligon[2].x() > fExtBounds.Right && GetVisible()) {
        // With row.Right at 80 and the upper corner at 93, d is 14: the upper corner goes to 79
        // and the lower one from 74 to 60. The text rectangle loses the same width and is then
        // clipped to the outer bounds.
        const int32_t d = fCaptionPoligon[2].x() - row.Right + fControl->S(1);
        fCaptionBounds.Right -= d;
        fCaptionBounds = {std::max(fCaptionBounds.Left, fExtBounds.Left), std::max(fCaptionBounds.Top, fExtBounds.Top),
                          std::min(fCaptionBounds.Right, fExtBounds.Right),
                          std::min(fCaptionBounds.Bottom, fExtBounds.Bottom)};
        fCaptionPoligon[3].rx() -= d;
        fCaptionPoligon[2].rx() -= d;
    }

    // Each visible child is laid out at the cursor, which then moves down by the height the child
    // really took; a child 60 high in a row at 20 puts the next one at 80. Hidden children take no
    // space. The sub views follow below the last child.
    for (int32_t i = 0; i < fViews->Count(); ++i) {
        TView* child = fViews->GetObject(i);
        if (!child->GetVisible()) continue;
        child->Calc(row);
        row.Offset(0, child->ExtBounds().Height());
    }
    CalcSubViewsBelow(row);
}

void TAttributesMask_PanelView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                               TAttributesMaskHitTestInfo& AInfo) {
    if (!GetVisible()) return;
    // The order of the tests matters: the buttons lie on top of the remaining strip, so they are
    // asked before it, and the base view gets what the header leaves over.
    int32_t k = 0;
    for (const auto& button : fButtons) {
        if (!button->Visible()) continue;
        if (IntersectRectWithWidth(button->Bounds(), ARect)) {
            AInfo.View = this;
            // The button number is packed above the hit code in steps of 256: the third visible
            // button gives htButtonFirst + 512. Hidden buttons are not counted, so whoever decodes
            // the number must count the visible ones in the same way.
            AInfo.HitTest = htButtonFirst + 256 * k;
            AInfo.HitArea = button->Bounds();
            AInfo.CanFocus = true;
            return;
        }
        // A visible button that Calc gave no area still uses up a number.
        ++k;
    }
    if (IntersectRectWithWidth(fCaptionBounds, ARect)) {
        AInfo.View = this;
        AInfo.HitTest = htPanelCaption;
        AInfo.HitArea = fCaptionBounds;
        AInfo.CanFocus = fControl->IsDesigner();
        return;
    }
    if (PolygonContains(fRemainingPoligon, TestPoint(ARect))) {
        AInfo.View = this;
        AInfo.HitTest = htPanelStrip;
        AInfo.HitArea = PolygonArea(fRemainingPoligon);
        AInfo.CanFocus = false;
        return;
    }
    TAttributesMask_BaseView::GetHitTestInfo(ARect, AByMouse, AInfo);
}

// ---------------------------------------------------------------------------------------------
// Root

void TAttributesMask_RootView::ResetLayout() {
    // The panel's reset switches the header on, so switching it off has to follow.
    TAttributesMask_PanelView::ResetLayout();
    SetShowHeader(false);
}

void TAttributesMask_RootView::Calc(const TAttributesMaskRect& ARect) {
    // The panel lays out its rows first, and the outer bounds are widened afterwards. The bottom
    // can only grow: content down to 500 in an area down to 800 gives 800, while content down to
    // 1200 stays at 1200.
    TAttributesMask_PanelView::Calc(ARect);
    const TRect inner = fControl->InnerClientBounds();
    fExtBounds.Left = inner.Left;
    fExtBounds.Right = inner.Right;
    fExtBounds.Bottom = std::max(fExtBounds.Bottom, inner.Bottom);
}

// ---------------------------------------------------------------------------------------------
// Sheet: pages and the active page

TAttributesMask_SheetView::TAttributesMask_SheetView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent,
                                                     bool AsSubView, IUIAttribute* ALayout, IUIAttribute* AAttribute)
    : TAttributesMask_KindView(AControl, AParent, AsSubView, ALayout, AAttribute),
      fBorderColor(TStyleColors::ControlBorderColor) {}

TAttributesMask_PanelView* TAttributesMask_SheetView::Pages(int32_t AIndex) const {
    // The index is passed on unchecked, so callers keep it from 0 to PageCount() - 1. A child that
    // is not a panel gives null, which is why the loops over pages test the result.
    TView* view = GetView(AIndex);
    return view->IsPanelView() ? static_cast<TAttributesMask_PanelView*>(view) : nullptr;
}

int32_t TAttributesMask_SheetView::ActivePageIndex() {
    // Reading also refreshes fActivePageIndex. The data attribute wins over the layout, and the
    // field's own value counts only when neither is a sheet attribute.
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributeSheet* sheet = SheetOf(attribute)) fActivePageIndex = sheet->GetActivePage();
    return fActivePageIndex;
}

TAttributesMask_PanelView* TAttributesMask_SheetView::ActivePage() {
    const int32_t index = ActivePageIndex();
    // The index comes from stored attributes and may no longer fit the pages, so null is a normal
    // result here and callers have to expect it.
    if (index < 0 || PageCount() < 1 || index >= PageCount()) return nullptr;
    return Pages(index);
}

void TAttributesMask_SheetView::SetActivePage(TAttributesMask_BaseView* APage) {
    // A view that is not among the pages is ignored.
    if (const int32_t index = fViews->IndexOf(APage); index >= 0) SetActivePageIndex(index);
}

void TAttributesMask_SheetView::WriteActivePage(int32_t AIndex) {
    // Both attributes are written, unlike in the other setters: ActivePageIndex lets the data
    // attribute win, so writing the layout alone would bring the old page back at the next read.
    fActivePageIndex = AIndex;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributeSheet* sheet = SheetOf(attribute)) sheet->SetActivePage(AIndex);
}

void TAttributesMask_SheetView::SetActivePageIndex(int32_t AValue) {
    if (AValue == fActivePageIndex || AValue < 0 || AValue >= PageCount()) return;
    // Holds a reference to the sheet for the whole call, since the refresh and the focus change
    // run code outside this class and the sheet is still used after them.
    const TRef<TView> keep(this);
    {
        // The counter is raised for this block and lowered at its end, before DoFocusView at the
        // bottom, so the final call runs without the suppression.
        const TCounterScope suppress(fControl->fDisableOnFocusView);
        TView* focused = fControl->GetFocusedView();
        // The old page and the focus have to be looked up before WriteActivePage, as ActivePage
        // answers with the new page afterwards.
        TView* old = ActivePage();
        const bool inside = focused && old && (old == focused || old->Exists(focused));
        WriteActivePage(AValue);
        fControl->ResetTabOrderList();
        RefreshData(true);
        // The focus moves only if it was on the old page or inside it; a focus elsewhere in the
        // form stays where it is.
        if (inside) fControl->FocusView(GetFirstFocusableView(), 0, true);
        fControl->EnsureRowVisible();
    }
    fControl->DoFocusView(this);
}

TColor TAttributesMask_SheetView::BorderColor() {
    TUIAttributeSheet* layout = SheetOf(fLayout.get());
    TUIAttributeSheet* data = SheetOf(fAttribute.get());
    return StoredColour(fBorderColor, layout ? layout->GetBorderColor() : QString(),
                        data ? data->GetBorderColor() : QString());
}

void TAttributesMask_SheetView::SetBorderColor(TColor AValue) {
    fBorderColor = AValue;
    if (TUIAttributeSheet* sheet = SheetOf(fLayout.get())) sheet->SetBorderColor(ColorToString(AValue));
}

int32_t TAttributesMask_SheetView::GetNextVisiblePage(int32_t AIndex, bool ANext) {
    // With four pages and page 1 hidden, 0 forward gives 2 and 2 backward gives 0. Going forward
    // from 3 finds nothing and gives 3 again.
    int32_t result = AIndex;
    const auto visible = [this](int32_t AAt) {
        TAttributesMask_PanelView* page = Pages(AAt);
        return page && page->GetVisible();
    };
    if (ANext) {
        for (int32_t i = AIndex + 1; i < PageCount(); ++i)
            if (visible(i)) {
                result = i;
                break;
            }
    } else {
        // An index beyond the end is brought back first, so PageCount() as start makes the last
        // page the first candidate; GetLastVisiblePage relies on that.
        for (int32_t i = std::min(AIndex, PageCount()) - 1; i >= 0; --i)
            if (visible(i)) {
                result = i;
                break;
            }
    }
    // The lower bound is applied last, so the result is never negative. With no pages at all it is
    // 0, which is then not a valid index.
    return std::max(0, std::min(result, PageCount() - 1));
}

void TAttributesMask_SheetView::CheckActivePageVisible() {
    TAttributesMask_PanelView* active = ActivePage();
    if (!active || active->GetVisible()) return;
    // The field is up to date here because ActivePage has just read it from the attributes.
    const int32_t index = fActivePageIndex;
    int32_t found = -1;
    const auto visible = [this](int32_t AAt) {
        TAttributesMask_PanelView* page = Pages(AAt);
        return page && page->GetVisible();
    };
    // Earlier pages come before later ones whatever the distance: with page 2 active and hidden,
    // page 1 hidden, and pages 0 and 3 visible, page 0 is chosen. If no page is visible, found
    // stays -1 and the hidden page remains active.
    for (int32_t i = std::min(index, PageCount()) - 1; i >= 0 && found < 0; --i)
        if (visible(i)) found = i;
    for (int32_t i = index + 1; i < PageCount() && found < 0; ++i)
        if (visible(i)) found = i;
    if (found < 0 || found == fActivePageIndex || found >= PageCount()) return;
    // Written directly and not through SetActivePageIndex, because Calc calls this method: the
    // layout then neither moves the focus nor starts the focus handling.
    WriteActivePage(found);
    Pages(found)->RefreshData(true);
}

bool TAttributesMask_SheetView::CanFocus() {
    // In the designer even an empty or hidden sheet can take the focus. At run time a visible
    // sheet needs either an expand button or at least one visible page.
    if (fControl->IsDesigner()) return true;
    if (!GetVisible()) return false;
    if (Expandable()) return true;
    for (int32_t i = 0; i < PageCount(); ++i)
        if (TAttributesMask_PanelView* page = Pages(i); page && page->GetVisible()) return true;
    return false;
}

int32_t TAttributesMask_SheetView::MaxFocusableHitTest() {
    return fControl->IsDesigner() ? htSheetStrip : htSheetTab;
}

// ---------------------------------------------------------------------------------------------
// Sheet: layout and hit test

void TAttributesMask_SheetView::Calc(const TAttributesMaskRect& ARect) {
    // Has to precede the tabs, since CalcTabs draws the active tab taller than the others and must
    // know which one it is.
    CheckActivePageVisible();
    const int32_t height = CalcBaseRow(ARect);
    TRect strip = fBounds;
    strip.SetHeight(height);
    // All pages lie at the same place, as tall as the tallest.
    for (int32_t i = 0; i < fViews->Count(); ++i) {
        TView* page = fViews->GetObject(i);
        if (!page->GetVisible()) continue;
        // Every page gets the same strip row and moves its own content one row down, so the pages
        // overlie each other beneath the tabs.
        page->Calc(strip);
        fBounds.Bottom = std::max(fBounds.Bottom, page->fExtBounds.Bottom);
        fExtBounds.Bottom = std::max(fExtBounds.Bottom, page->fExtBounds.Bottom);
    }
    // A second pass is needed because the largest height is known only after all pages are laid
    // out: pages ending at 120 and 200 both end at 200 afterwards.
    for (int32_t i = 0; i < fViews->Count(); ++i) {
        TView* page = fViews->GetObject(i);
        if (!page->GetVisible()) continue;
        page->fBounds.Bottom = fBounds.Bottom;
        page->fExtBounds.Bottom = fExtBounds.Bottom;
    }
    // The order is fixed: CalcTabs places the tabs from the left, ScrollActiveTab may shift them,
    // and only then can the rest of the strip be attached to the last visible tab. Built earlier,
    // it would start where that tab no longer is.
    CalcTabs(strip);
    ScrollActiveTab(strip);
    for (int32_t i = PageCount() - 1; i >= 0; --i)
        if (TAttributesMask_PanelView* last = Pages(i); last && last->GetVisible()) {
            last->fRemainingPoligon = StripEnd(last->fCaptionPoligon, strip.Right, strip.Top, strip.Bottom);
            break;
        }
    // The sub views start at the bottom of the sheet's own bounds, that is, below the tallest
    // page.
    TRect below = fBounds;
    below.Offset(0, fBounds.Height());
    CalcSubViewsBelow(below);
}

void TAttributesMask_SheetView::CalcTabs(const TAttributesMaskRect& AStrip) {
    const int32_t lower = fControl->S(2);
    // One less than the strip height, and the outline is that high too, so the tabs' sides slant
    // at 45 degrees.
    const int32_t slantWidth = AStrip.Height() - 1;
    const int32_t active = ActivePageIndex();
    TAttributesMaskCanvas& canvas = fControl->View()->Canvas();
    int32_t x = 0;
    bool first = true;
    for (int32_t i = 0; i < PageCount(); ++i) {
        TAttributesMask_PanelView* page = Pages(i);
        if (!page) continue;
        // A hidden page takes no width, and its shapes are cleared so that no old tab remains to
        // be hit. It still counts in the page index.
        if (!page->GetVisible()) {
            page->fCaptionBounds = TRect();
            page->fCaptionPoligon = {};
            page->fRemainingPoligon = {};
            continue;
        }
        // The canvas font is set anew from the control and then from the sheet's effective font,
        // so the measured width does not depend on what the canvas was used for before.
        canvas.Font = fControl->font();
        TFontHelper::Init(canvas.Font, EffectiveFont());
        const QSize extent = canvas.TextExtent(page->Caption());
        // The first tab has a straight left side and needs no room for a slant; the later ones
        // move their text right by the slant of the tab before.
        const int32_t slant = first ? 0 : slantWidth;
        TRect caption = {AStrip.Left + fControl->S(3) + slant, 0,
                         AStrip.Left + fControl->S(3) + slant + extent.width() + fControl->S(3),
                         extent.height() + fControl->S(3)};
        caption.Offset(0, AStrip.Top + (AStrip.Height() - caption.Height()) / 2);
        const int32_t right = caption.Right;
        // Each tab is built as if it stood at the strip's left and moved by x afterwards. With a
        // strip of height 20 at 0, S(3) of 3 and texts 50 and 30 wide, the first tab has its right
        // corners at 56 and 75, and the second, moved by 56, has its left corners at the same two
        // places.
        TAttributesMask_Polygon polygon = {QPoint(AStrip.Left + slant, AStrip.Bottom - 1), QPoint(AStrip.Left, AStrip.Top),
                                           QPoint(right, AStrip.Top), QPoint(right + slantWidth, AStrip.Bottom - 1),
                                           QPoint()};
        // An inactive tab has its top edge lowered. On a 45 degree side the corner must also go
        // right by the same amount to stay on the slant; the straight left side of the first tab
        // keeps its x.
        if (i != active) {
            polygon[1].ry() += lower;
            polygon[2].ry() += lower;
            polygon[2].rx() += lower;
            if (!first) polygon[1].rx() += lower;
        }
        polygon[4] = polygon[0];
        MoveTab(x, caption, polygon);
        page->fCaptionBounds = caption;
        page->fCaptionPoligon = polygon;
        page->fRemainingPoligon = {};
        // Advances to the upper right corner and not to the lower one, so that neighbouring tabs
        // share their slanted side.
        x += right - AStrip.Left;
        first = false;
    }
}

void TAttributesMask_SheetView::ScrollActiveTab(const TAttributesMaskRect& AStrip) {
    const int32_t index = ActivePageIndex();
    // The first page needs no scrolling, as its tab already starts at the left.
    if (index <= 0 || index >= PageCount()) return;
    TAttributesMask_PanelView* active = Pages(index);
    if (!active || active->fCaptionPoligon[3].x() <= AStrip.Right - fControl->S(2)) return;
    // With the strip from 0 to 100, S(n) equal to n and an active tab whose corners 1 and 3 are at
    // 56 and 130, shift is 32, so the tab ends at 98 and starts at 24.
    int32_t shift = active->fCaptionPoligon[3].x() - (AStrip.Right - fControl->S(2));
    const int32_t limit = AStrip.Height() + fControl->S(1);
    bool trimmed = false;
    // Some room is kept at the left for the tabs before. In the same example with a right edge of
    // 90, shift would be 42 and the tab would start at 14, below the limit of 21; shift is cut to
    // 35 and the tab has to be shortened instead.
    if (active->fCaptionPoligon[1].x() - shift < limit) {
        shift = active->fCaptionPoligon[1].x() - limit;
        trimmed = true;
    }
    // All visible tabs move by the same amount, or the shared slanted sides would come apart.
    for (int32_t i = 0; i < PageCount(); ++i)
        if (TAttributesMask_PanelView* page = Pages(i); page && page->GetVisible())
            MoveTab(-shift, page->fCaptionBounds, page->fCaptionPoligon);
    if (!trimmed) return;
    // Uses the corner as already shifted: 130 - 35 is 95, so trim is 95 - 90 + 3 = 8 and the tab
    // ends at 87. The tabs after it follow by the same 8 to stay attached.
    const int32_t trim = active->fCaptionPoligon[3].x() - AStrip.Right + fControl->S(3);
    active->fCaptionBounds.Right -= trim;
    active->fCaptionPoligon[2].rx() -= trim;
    active->fCaptionPoligon[3].rx() -= trim;
    for (int32_t i = index + 1; i < PageCount(); ++i)
        if (TAttributesMask_PanelView* page = Pages(i); page && page->GetVisible())
            MoveTab(-trim, page->fCaptionBounds, page->fCaptionPoligon);
}

void TAttributesMask_SheetView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                               TAttributesMaskHitTestInfo& AInfo) {
    if (!IntersectRectWithWidth(fExtBounds, ARect) || !GetVisible()) return;
    if (Expandable() && ARect.Intersects(fExpandButtonExtBounds)) {
        AInfo.View = this;
        AInfo.HitTest = htExpandButton;
        AInfo.HitArea = fExpandButtonExtBounds;
        AInfo.CanFocus = true;
        return;
    }
    // Filled in before a hit is known, so a test that finds nothing still leaves this sheet and
    // its page data in AInfo.
    AInfo.View = this;
    AInfo.PageCount = PageCount();
    AInfo.ActivePageIndex = ActivePageIndex();
    const QPoint point = TestPoint(ARect);
    for (int32_t i = 0; i < PageCount(); ++i) {
        TAttributesMask_PanelView* page = Pages(i);
        if (!page || !PolygonContains(page->fCaptionPoligon, point)) continue;
        // Replaces the active index by that of the tab under the point, which need not be the
        // active page. On a side shared by two tabs the lower index is found first.
        AInfo.ActivePageIndex = i;
        AInfo.HitTest = htSheetTab;
        AInfo.HitArea = page->fCaptionBounds;
        AInfo.CanFocus = true;
        return;
    }
    // Calc gives the rest of the strip to the last visible page alone, so the search ends at the
    // first visible page from the end, hit or not.
    for (int32_t i = PageCount() - 1; i >= 0; --i) {
        TAttributesMask_PanelView* page = Pages(i);
        if (!page || !page->GetVisible()) continue;
        if (PolygonContains(page->fRemainingPoligon, point)) {
            AInfo.HitTest = htSheetStrip;
            AInfo.HitArea = PolygonArea(page->fRemainingPoligon);
            AInfo.CanFocus = false;
            return;
        }
        break;
    }
    // Only the active page is asked, because all pages lie at the same place and a hidden one
    // would answer for content that is not shown.
    if (const int32_t active = ActivePageIndex(); active >= 0 && active < PageCount())
        GetView(active)->GetHitTestInfo(ARect, AByMouse, AInfo);
    // A HitTest of 0 stands for no hit, so AInfo has to come in with 0; otherwise the sub views
    // would be passed over.
    if (AInfo.HitTest != 0 || !GetExpanded()) return;
    for (int32_t i = 0; i < fSubViews->Count(); ++i) {
        TView* child = fSubViews->GetObject(i);
        if (!child->fExtBounds.Intersects(ARect)) continue;
        child->GetHitTestInfo(ARect, AByMouse, AInfo);
        if (AInfo.HitTest != 0) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Horizontal split

bool TAttributesMask_HorizontalSplitView::CanFocus() {
    return GetVisible() && Expandable();
}

void TAttributesMask_HorizontalSplitView::Calc(const TAttributesMaskRect& ARect) {
    const int32_t height = CalcBaseRow(ARect);
    TRect row = fBounds;
    row.SetHeight(height);
    // The margin is added above the columns here and once more below everything at the end of the
    // method.
    const int32_t designMargin = fControl->View()->DesignMargin().y();
    row.Offset(0, designMargin);

    // Hidden children are left out altogether, so the visible columns share the full row width.
    std::vector<TView*> columns;
    columns.reserve(size_t(fViews->Count()));
    for (int32_t i = 0; i < fViews->Count(); ++i)
        if (TView* child = fViews->GetObject(i); child->GetVisible()) columns.push_back(child);
    // Widths are read at 100 % against the row and the character width, and scaled back.
    std::vector<int32_t> widths(columns.size(), -1);
    // A row of 600 with one width of 200 and two unset gives sum 200 and unset 2, so the unset
    // ones get 200 each. The division drops a remainder: in a row of 601 one pixel stays free.
    int32_t sum = 0;
    int32_t unset = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (const TVariant width = columns[i]->GetWidth(); !VarIsNullOrEmptyOrClear(width))
            widths[i] = int32_t(fControl->Scale(TUISize::GetF(width, fControl->Unscale(row.Width()),
                                                              fControl->Unscale(fControl->View()->CharWidth()), 0)));
        if (widths[i] >= 1)
            sum += widths[i];
        else
            ++unset;
    }
    if (!columns.empty()) {
        // With all widths set, the last column takes up the difference to the row: 200, 200 and
        // 100 in a row of 600 make the last one 200.
        if (unset == 0)
            widths.back() = row.Width() + widths.back() - sum;
        else
            for (int32_t& width : widths)
                if (width == -1) width = (row.Width() - sum) / unset;
    }
    int32_t x = row.Left;
    int32_t bottom = row.Bottom;
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i]->Calc({x, row.Top, x + widths[i], row.Bottom});
        bottom = std::max(bottom, columns[i]->ExtBounds().Bottom);
        // Moves on by the width the column really took and not by the planned one, so a column
        // that came out wider pushes its neighbours along and is not overlapped.
        x += columns[i]->ExtBounds().Width();
    }
    TRect below = fBounds;
    // The sub views start below the lowest column, not below the first row.
    below.Offset(0, bottom - fBounds.Top);
    CalcSubViewsBelow(below);
    fExtBounds.Bottom += designMargin;
}

void TAttributesMask_HorizontalSplitView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                                         TAttributesMaskHitTestInfo& AInfo) {
    if (!IntersectRectWithWidth(fExtBounds, ARect) || !GetVisible()) return;
    AInfo.View = this;
    // Sizing grips exist for the mouse in the designer alone, and not while GetDrawDropSite is on.
    const bool sizing = AByMouse && fControl->IsDesigner() && !fControl->GetDrawDropSite();
    const int32_t count = fViews->Count();
    for (int32_t i = 0; i < count; ++i) {
        TView* child = fViews->GetObject(i);
        child->GetHitTestInfo(ARect, AByMouse, AInfo);
        // The grip is tested after the child and overrides its hit, since it lies inside the
        // child's right edge: for an edge at 200 and V(5) of 5 it covers 195 to 200. The last
        // child has no grip.
        if (sizing && i != count - 1) {
            const TRect grip = {child->ExtBounds().Right - fControl->V(5), fExtBounds.Top, child->ExtBounds().Right,
                                fExtBounds.Bottom};
            if (IntersectRectWithWidth(grip, ARect)) {
                AInfo.View = child;
                AInfo.HitTest = htSplitSizing;
                AInfo.HitArea = grip;
            }
        }
        if (AInfo.HitTest != 0) {
            // Added to a hit from any depth below the child. The count and the index run over all
            // children, hidden ones included, unlike the columns in Calc.
            AInfo.SplitCount = count;
            AInfo.ActiveSplitIndex = i;
            return;
        }
    }
    TAttributesMask_BaseView::GetHitTestInfo(ARect, AByMouse, AInfo);
    if (AInfo.HitTest == 0 && AByMouse && fControl->IsDesigner()) {
        // View is set again because a child such as a sheet enters itself in AInfo before it knows
        // whether it is hit. This makes the otherwise empty parts of the split reachable in the
        // designer.
        AInfo.View = this;
        AInfo.HitTest = htSplit;
    }
}

// ---------------------------------------------------------------------------------------------
// Space

QString TAttributesMask_SpaceView::Text() {
    return ShownLabel(fLayout.get(), fAttribute.get());
}

void TAttributesMask_SpaceView::SetText(const QString& AValue) {
    if (fLayout) fLayout->SetLabel(AValue);
}

bool TAttributesMask_SpaceView::CanFocus() {
    // The designer comes first, so that a hidden space can be focused there too; at run time a
    // space takes the focus only as a visible, expandable view.
    return fControl->IsDesigner() || (GetVisible() && Expandable());
}

int32_t TAttributesMask_SpaceView::MinFocusableHitTest() {
    return fControl->IsDesigner() ? htSpace : 0;
}

void TAttributesMask_SpaceView::Calc(const TAttributesMaskRect& ARect) {
    CalcBaseRow(ARect);
    // The text area is the row itself, indented at the left. The sub views start one row height
    // further down.
    fTextBounds = fBounds;
    fTextBounds.Left += fControl->S(2);
    TRect below = fBounds;
    below.Offset(0, fBounds.Height());
    CalcSubViewsBelow(below);
}

void TAttributesMask_SpaceView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                               TAttributesMaskHitTestInfo& AInfo) {
    if (!GetVisible()) return;
    // The whole row counts as one area and is answered before the base view is asked. The hit is
    // reported at run time as well, but it accepts the focus only in the designer.
    if (IntersectRectWithWidth(fBounds, ARect)) {
        AInfo.View = this;
        AInfo.HitTest = htSpace;
        AInfo.HitArea = fBounds;
        AInfo.CanFocus = fControl->IsDesigner();
        return;
    }
    TAttributesMask_BaseView::GetHitTestInfo(ARect, AByMouse, AInfo);
}
