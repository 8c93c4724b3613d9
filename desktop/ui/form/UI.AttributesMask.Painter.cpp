// The painter of the record form: the laid-out tree depth first (each container its background,
// its own decorations, its children, then its border or designer outline), the info pane and the
// designer's drop-site marker. It keeps no state: rectangles come from the views' geometry,
// colours from their effective properties and the style; buttons and expand buttons are drawn by
// the style (Fusion), text through the canvas's flags.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

#include "Common/Common.Types.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

using TRect = TAttributesMaskRect;
using TView = TAttributesMask_BaseView;

// The constants below show the byte order of a TColor: red sits in the lowest byte, so 0x2F2FD3 is
// red 0xD3 (211) with green and blue 0x2F (47).
QColor ColourOf(TColor AColor) {
    return TStyleColors::ToQColor(AColor);
}

// Hot labels and values, the must field's status mark.
constexpr TColor clRed = 0x0000FF;
// The required mark after a label: RGB(211, 47, 47).
constexpr TColor SRequiredMarkRed = 0x2F2FD3;

// The painter's state (a clip a rounded panel intersects, a turn) for the scope, back on every
// way out.
auto PainterScope(QPainter* APainter) {
    // The guard has to be bound to a named variable. A discarded result would be destroyed at once
    // and restore the painter before anything was drawn under the saved state.
    APainter->save();
    return TScopeGuard([APainter] { APainter->restore(); });
}

} // namespace

TAttributesMask_View* TAttributesMaskPainter::View() const {
    return fControl->View();
}

// The canvas belongs to the view, and its Painter and Font are shared by the drawing methods here.
// A font left by one method stays in force for the next, and Painter is used without a check, so
// it must be set before drawing starts.
TAttributesMaskCanvas& TAttributesMaskPainter::Canvas() const {
    return fControl->View()->Canvas();
}

int32_t TAttributesMaskPainter::ExpandButtonSize() const {
    return fControl->S(9);
}

// ---------------------------------------------------------------------------------------------
// Primitives

void TAttributesMaskPainter::DrawTexT(const QString& AText, const TAttributesMaskRect& ARect, int32_t AFlags,
                                      bool AEnabled, const QColor& AColor) {
    // AFlags as read here: 2 is right and 4 centred, otherwise left; 32 is centred vertically and
    // 16 bottom, otherwise top; 1024 wraps; 2048 shortens with an ellipsis. The higher-priority
    // bit is tested first, so 2 wins over 4 and 32 over 16. Shortening belongs to the single-line
    // branch, so 2048 has no effect together with 1024.
    QPainter* painter = Canvas().Painter;
    painter->setFont(Canvas().Font);
    int alignment = (AFlags & 2) ? Qt::AlignRight : (AFlags & 4) ? Qt::AlignHCenter : Qt::AlignLeft;
    alignment |= (AFlags & 32) ? Qt::AlignVCenter : (AFlags & 16) ? Qt::AlignBottom : Qt::AlignTop;
    QString shown = AText;
    if (AFlags & 1024) {
        alignment |= Qt::TextWordWrap;
    } else {
        alignment |= Qt::TextSingleLine;
        // Measured as the layout measures: a text the rectangle was made for is never cut.
        if (const QFontMetrics metrics(Canvas().Font, painter->device());
            (AFlags & 2048) && metrics.horizontalAdvance(AText) > ARect.Width())
            shown = metrics.elidedText(AText, Qt::ElideRight, ARect.Width());
    }
    // For disabled text AColor is ignored, so a caller's hot or status colour does not show on a
    // disabled field.
    painter->setPen(AEnabled ? AColor : fControl->palette().color(QPalette::Disabled, QPalette::Text));
    painter->drawText(ARect.ToQRect(), alignment, shown);
}

// Each side is a filled strip one pixel wide that lies inside the rectangle, as Right and Bottom
// are exclusive. For {0, 0, 10, 5} the right strip is column 9 and the bottom strip is row 4.
// ASides is a bit set, so a caller can leave sides open.
void TAttributesMaskPainter::FrameRect(const TAttributesMaskRect& ARect, TColor AColor, int32_t ASides) {
    QPainter* painter = Canvas().Painter;
    const QColor colour = ColourOf(AColor);
    const TRect r = ARect;
    if (ASides & sdLeft) painter->fillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom).ToQRect(), colour);
    if (ASides & sdTop) painter->fillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1).ToQRect(), colour);
    if (ASides & sdRight) painter->fillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom).ToQRect(), colour);
    if (ASides & sdBottom) painter->fillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom).ToQRect(), colour);
}

// Sets alternate pixels and leaves the end point out: from (0,0) to (5,0) it draws x = 0, 2 and 4.
// Equal points give length 0 and draw nothing. Steps are one pixel per axis, which fits the
// horizontal and vertical lines drawn here.
void TAttributesMaskPainter::DottedLine(const QPoint& AFrom, const QPoint& ATo, const QColor& AColor) {
    QPainter* painter = Canvas().Painter;
    painter->setPen(AColor);
    const int32_t dx = ATo.x() > AFrom.x() ? 1 : ATo.x() < AFrom.x() ? -1 : 0;
    const int32_t dy = ATo.y() > AFrom.y() ? 1 : ATo.y() < AFrom.y() ? -1 : 0;
    const int32_t length = std::max(std::abs(ATo.x() - AFrom.x()), std::abs(ATo.y() - AFrom.y()));
    for (int32_t i = 0; i < length; i += 2)
        painter->drawPoint(AFrom.x() + i * dx, AFrom.y() + i * dy);
}

void TAttributesMaskPainter::DrawFocusRect(const TAttributesMaskRect& ARect) {
    if (ARect.IsEmpty()) return;
    QPainter* painter = Canvas().Painter;
    painter->setPen(ColourOf(fControl->FontColor()));
    // Parity is counted from the rectangle's own corner, so the pattern moves with the rectangle
    // and the four sides form one chequer. In a 5 by 4 rectangle the top row has dots at x = 0, 2,
    // 4 and the bottom row at 1, 3.
    const auto dot = [&](int32_t AX, int32_t AY) {
        if ((AX - ARect.Left + AY - ARect.Top) % 2 == 0) painter->drawPoint(AX, AY);
    };
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
        dot(x, ARect.Top);
        dot(x, ARect.Bottom - 1);
    }
    // The corners were already handled by the horizontal loop, so the columns leave out the first
    // and last row.
    for (int32_t y = ARect.Top + 1; y < ARect.Bottom - 1; ++y) {
        dot(ARect.Left, y);
        dot(ARect.Right - 1, y);
    }
}

void TAttributesMaskPainter::DrawButton(const TAttributesMaskRect& ARect, TcxButtonState AState) {
    QStyleOptionButton option;
    option.initFrom(fControl);
    option.rect = ARect.ToQRect();
    // Assigned rather than added: initFrom filled the state from the whole form control, and its
    // focus or hover must not show on a single button.
    option.state = QStyle::State_Raised;
    if (AState != cxbsDisabled) option.state |= QStyle::State_Enabled;
    if (AState == cxbsHot) option.state |= QStyle::State_MouseOver;
    // Raised is swapped for Sunken while Enabled is kept, so a pressed button still looks active.
    if (AState == cxbsPressed) option.state = (option.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
    if (AState == cxbsDefault) option.features |= QStyleOptionButton::DefaultButton;
    fControl->style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, Canvas().Painter, fControl);
}

// Applies the view's font on top of whatever Canvas().Font holds, then hands it to the painter as
// well. Code that draws with the painter directly, without DrawTexT, needs that second step.
void TAttributesMaskPainter::SetViewFont(TAttributesMask_BaseView* AView) {
    TFontHelper::Init(Canvas().Font, AView->EffectiveFont());
    Canvas().Painter->setFont(Canvas().Font);
}

// ---------------------------------------------------------------------------------------------
// The tree

void TAttributesMaskPainter::DrawView(TAttributesMask_BaseView* AView) {
    // Each view starts from the control's font, because the view painted before may have left its
    // own in the canvas and the font helper changes just what a view's font sets. A parent's font
    // is not put back after its children, so text drawn after them needs its font set again.
    Canvas().Font = fControl->font();
    switch (AView->Kind()) {
    case vkSheet:
        DrawSheet(AView->AsSheetView());
        break;
    case vkPanel:
        DrawPanel(static_cast<TAttributesMask_PanelView*>(AView));
        break;
    case vkField:
        DrawFieldView(AView->AsFieldView());
        break;
    case vkSpace:
        DrawSpace(AView->AsSpaceView());
        break;
    case vkHorizontalSplit:
        DrawHSplit(AView->AsHSplitView());
        break;
    case vkButton:
        DrawButtonView(AView->AsButtonView());
        break;
    case vkImage:
        DrawImage(AView->AsImageView());
        break;
    default:
        break;
    }
}

void TAttributesMaskPainter::DrawChildren(TAttributesMask_BaseView* AView) {
    // A child outside the visible area is skipped together with its whole subtree, which keeps the
    // painting of a long scrolled form short. Sub-views follow the children, so they paint over
    // them where the two overlap.
    const TRect visible = fControl->InnerClientBounds();
    for (int32_t i = 0; i < AView->ViewCount(); ++i)
        if (TView* child = AView->GetView(i); child->GetVisible() && child->ExtBounds().Intersects(visible))
            DrawView(child);
    DrawSubViews(AView);
}

void TAttributesMaskPainter::DrawSubViews(TAttributesMask_BaseView* AView) {
    const TRect visible = fControl->InnerClientBounds();
    if (AView->GetExpanded())
        for (int32_t i = 0; i < AView->SubViewCount(); ++i)
            if (TView* child = AView->GetSubView(i); child->GetVisible() && child->ExtBounds().Intersects(visible))
                DrawView(child);
    // Reached for a collapsed view too: its sub-views are skipped, but its button must stay so
    // that it can be opened again. Drawn last, the button lies above the sub-views.
    if (!AView->Expandable()) return;
    QStyleOption option;
    option.initFrom(fControl);
    option.rect = AView->ExpandButtonBounds().ToQRect();
    // State_Children makes the style draw the branch arrow, and State_Open turns it to the
    // expanded form.
    option.state = QStyle::State_Item | QStyle::State_Children | QStyle::State_Enabled;
    if (AView->GetExpanded()) option.state |= QStyle::State_Open;
    fControl->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, Canvas().Painter, fControl);
}

void TAttributesMaskPainter::DrawBackGround(TAttributesMask_BaseView* AView) {
    Canvas().Painter->fillRect(AView->BorderBounds().ToQRect(), ColourOf(AView->EffectiveBgColor()));
}

// ARadius is halved for Qt, so a border radius of 8 gives corners of radius 4. DrawPanel halves it
// in the same way for its clip and its border; the three must agree or the corners will not match.
void TAttributesMaskPainter::DrawRoundedBackGround(TAttributesMask_BaseView* AView, int32_t ARadius) {
    QPainter* painter = Canvas().Painter;
    painter->setPen(Qt::NoPen);
    painter->setBrush(ColourOf(AView->EffectiveBgColor()));
    painter->drawRoundedRect(AView->BorderBounds().ToQRect(), ARadius / 2.0, ARadius / 2.0);
}

void TAttributesMaskPainter::DrawPanel(TAttributesMask_PanelView* APanel) {
    // A border radius below 1 means square corners. The order is background, header, children,
    // border: the children may cover the background but not the edge.
    const TRect bounds = APanel->BorderBounds();
    const int32_t radius = APanel->BorderRadius();
    if (radius < 1)
        DrawBackGround(APanel);
    else
        DrawRoundedBackGround(APanel, radius);
    // A page's tab is the sheet's to draw.
    if (APanel->ShowHeader() && !APanel->IsSheetPageView())
        DrawPanelName(APanel, APanel->HeaderColor(), APanel->EffectiveFgColor());
    QPainter* painter = Canvas().Painter;
    if (radius > 0) {
        // The clip keeps square children out of the rounded corners. It ends with this block, so
        // the border below is drawn unclipped.
        const auto clip = PainterScope(painter);
        QPainterPath shape;
        shape.addRoundedRect(bounds.ToQRect(), radius / 2.0, radius / 2.0);
        // Intersecting keeps the clip of an enclosing rounded panel in force; replacing it would
        // let a nested panel paint over the outer corners.
        painter->setClipPath(shape, Qt::IntersectClip);
        DrawChildren(APanel);
    } else {
        DrawChildren(APanel);
    }
    if (APanel->HasBorder()) {
        if (radius < 1) {
            FrameRect(bounds, APanel->BorderColor(), sdAll);
            return;
        }
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ColourOf(APanel->BorderColor()), 1));
        // A one-pixel pen outlines a rectangle one pixel beyond its right and bottom edge, so the
        // size is reduced by one to keep the border inside the bounds.
        painter->drawRoundedRect(bounds.ToQRect().adjusted(0, 0, -1, -1), radius / 2.0, radius / 2.0);
        return;
    }
    // Reached by panels without a border, as both border branches return first. The dotted outline
    // makes their extent visible in the designer.
    if (fControl->IsDesigner()) DrawFocusRect(CalcClientRect(bounds, 1, 1, 1, 1));
}

void TAttributesMaskPainter::DrawPanelName(TAttributesMask_PanelView* APanel, TColor AHeaderColor, TColor ATextColor) {
    DrawTab(APanel, AHeaderColor);
    DrawTabCaption(APanel, ATextColor);
    DrawHeaderButtons(APanel);
}

void TAttributesMaskPainter::DrawTab(TAttributesMask_PanelView* APanel, TColor AHeaderColor) {
    // Set before the early return below, because DrawTabCaption relies on this font and does not
    // set one itself.
    SetViewFont(APanel);
    QPainter* painter = Canvas().Painter;
    const TAttributesMask_Polygon& polygon = APanel->CaptionPoligon();
    // No caption, no tab: the outline of five zero points would still leave a dot.
    if (polygon == TAttributesMask_Polygon{}) return;
    // Filled without a pen first, then outlined by a polyline. A polyline joins the points in
    // their order and adds no closing segment of its own.
    painter->setPen(Qt::NoPen);
    painter->setBrush(ColourOf(AHeaderColor));
    painter->drawPolygon(polygon.data(), int(polygon.size()));
    painter->setPen(QPen(ColourOf(APanel->BorderColor()), 1));
    painter->drawPolyline(polygon.data(), int(polygon.size()));
}

void TAttributesMaskPainter::DrawTabCaption(TAttributesMask_PanelView* APanel, TColor ATextColor) {
    // Call it after DrawTab, which sets the panel's font. The flags 0x801 hold 2048, so a caption
    // wider than its tab ends in an ellipsis; with none of the other tested bits set, it is placed
    // left and top.
    const TRect caption = APanel->CaptionBounds();
    DrawTexT(APanel->Caption(), {caption.Left + 2, caption.Top + 1, caption.Right, caption.Bottom}, 0x801, true,
             ColourOf(ATextColor));
}

void TAttributesMaskPainter::DrawHeaderButtons(TAttributesMask_BaseView* AView) {
    DrawButtons(AView, [](const TAttributesMask_ButtonInfo&) { return true; });
}

void TAttributesMaskPainter::DrawButtons(TAttributesMask_BaseView* AView,
                                         const std::function<bool(const TAttributesMask_ButtonInfo&)>& AShown) {
    // Numbers the buttons that are visible and have bounds, including those AShown turns down, so
    // a button keeps its hit-test code whether or not it is drawn. With the second of three
    // buttons invisible, the third has k = 1 and the code htButtonFirst + 256.
    int32_t k = 0;
    for (const auto& button : AView->Buttons()) {
        if (!button->Visible() || button->Bounds().IsEmpty()) continue;
        if (!AShown(*button)) {
            ++k;
            continue;
        }
        const bool enabled = button->Enabled();
        DrawButton(button->Bounds(), enabled ? AView->CalcButtonState(htButtonFirst + 256 * k, cxbsNormal) : cxbsDisabled);
        // Without an image list, or with an index outside it, the button is drawn as an empty
        // face.
        if (TIconsImageList* icons = fControl->Icons(); icons && button->Icon() >= 0 && button->Icon() < icons->Count()) {
            QPixmap pixmap = icons->Pixmap(button->Icon());
            if (!enabled) {
                QStyleOption option;
                option.initFrom(fControl);
                pixmap = fControl->style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
            }
            // The same offset on both axes: icons centred in square buttons.
            const int32_t offset = (button->Bounds().Width() - icons->Size().width()) / 2;
            Canvas().Painter->drawPixmap(button->Bounds().Left + offset, button->Bounds().Top + offset, pixmap);
        }
        ++k;
    }
}

void TAttributesMaskPainter::DrawSheet(TAttributesMask_SheetView* ASheet) {
    // The page area is painted first and the tab strip over it, so page content reaching into the
    // strip is covered by the strip's fill.
    if (!ASheet->GetVisible() || ASheet->PageCount() <= 0) return;
    DrawBackGround(ASheet);
    // The active page is painted here and not through DrawPanel, so its rounded corners, own
    // border and header buttons are not drawn. The other pages show just their tabs.
    if (TAttributesMask_PanelView* page = ASheet->ActivePage()) {
        DrawBackGround(page);
        DrawChildren(page);
    }
    DrawSubViews(ASheet);
    TAttributesMask_PanelView* last = ASheet->Pages(ASheet->GetLastVisiblePage());
    TAttributesMask_PanelView* first = ASheet->Pages(ASheet->GetFirstVisiblePage());
    // Without a visible last page there is no tab to give the strip's position, so the strip, the
    // border and the designer outline are left out.
    if (!last || !first || !last->GetVisible()) return;
    const TRect bounds = ASheet->Bounds();
    // Point 3 of the last tab gives the strip's lower edge (y) and the place where the line to the
    // right of the tabs begins (x).
    const QPoint stripEnd = last->CaptionPoligon()[3];
    // The strip beside the tabs takes the colour behind the sheet, so the tabs seem to stand on
    // the parent; a sheet without a parent uses the control's colour.
    const TColor parentColour = ASheet->Parent() ? ASheet->Parent()->EffectiveBgColor() : fControl->Color();
    QPainter* painter = Canvas().Painter;
    painter->fillRect(TRect(bounds.Left, bounds.Top, bounds.Right, stripEnd.y()).ToQRect(), ColourOf(parentColour));
    const int32_t active = ASheet->ActivePageIndex();
    for (int32_t i = 0; i < ASheet->PageCount(); ++i)
        if (TAttributesMask_PanelView* page = ASheet->Pages(i); page && page->GetVisible())
            DrawPageName(page, i == active, page->HeaderColor(), page->EffectiveFgColor());
    painter->setPen(QPen(ColourOf(ASheet->BorderColor()), 1));
    painter->drawLine(stripEnd, QPoint(bounds.Right, stripEnd.y()));
    const TRect border = ASheet->BorderBounds();
    // The top side is left out: the tab outlines and the line just drawn form it, and a full top
    // edge would close the active tab off from its page.
    FrameRect({bounds.Left, first->CaptionPoligon()[0].y(), border.Right, border.Bottom}, ASheet->BorderColor(),
              sdLeft | sdRight | sdBottom);
    if (fControl->IsDesigner()) DrawFocusRect(CalcClientRect(border, 1, 1, 1, 1));
}

void TAttributesMaskPainter::DrawPageName(TAttributesMask_PanelView* APage, bool AActive, TColor AHeaderColor,
                                          TColor ATextColor) {
    DrawTab(APage, AHeaderColor);
    // The active tab opens into its page.
    if (AActive) {
        const TAttributesMask_Polygon& polygon = APage->CaptionPoligon();
        // Paints over the outline between points 0 and 3 in the header's colour, so it has to come
        // after DrawTab, which draws that outline.
        Canvas().Painter->setPen(QPen(ColourOf(AHeaderColor), 1));
        Canvas().Painter->drawLine(polygon[0], polygon[3]);
    }
    DrawTabCaption(APage, ATextColor);
}

bool TAttributesMaskPainter::IsHot(TAttributesMask_BaseView* AView, int32_t AHitTest) const {
    const TAttributesMaskHitTestInfo& hot = fControl->HotTrack;
    // The tracked place must match both the view and the part of it, so pointing at a field's
    // label does not redden its value.
    return hot.View == AView && hot.HitTest == AHitTest && AView->CanBeHot() && AView->GetIsHotPlace(hot.HitTest);
}

void TAttributesMaskPainter::DrawFieldView(TAttributesMask_FieldView* AView) {
    DrawBackGround(AView);
    QPainter* painter = Canvas().Painter;
    const bool enabled = AView->GetEnabled();
    const TRect label = AView->FieldBounds();
    // The suffix and the required or optional mark are drawn inside this block, so a field without
    // a label shows none of them.
    if (!AView->FieldLabel().isEmpty() && label.Width() > 0) {
        Canvas().Font = fControl->font();
        QColor colour;
        if (AView->Option_StyledLabels()) {
            TFontHelper::Init(Canvas().Font, AView->EffectiveFont());
            colour = ColourOf(AView->EffectiveFgColor());
        } else {
            // Without styled labels the view's default colour gives way to the control's font
            // colour, while a colour that differs from the default is kept.
            colour = ColourOf(AView->GetFgColor() == AView->GetDefaultFgColor() ? fControl->FontColor() : AView->GetFgColor());
        }
        if (IsHot(AView, htFieldLabel)) colour = ColourOf(clRed);
        // Comes after the hot test, so in the designer the grey of a field whose name is not shown
        // wins over the hot red.
        if (fControl->IsDesigner() && !AView->GetShowFieldName()) colour = ColourOf(TStyleColors::GrayText);
        // Label alignment 1 gives flag 2, right; other values give left. The suffix and marks use
        // 36, which is 32 + 4: centred both ways and never shortened, as 2048 is not in it.
        DrawTexT(AView->FieldLabel(), label, (AView->LabelAlignment() == 1 ? 2 : 1) | 32 | 2048, enabled, colour);
        if (AView->FieldTextSuffixBounds().Width() > 0)
            DrawTexT(AView->Option_LabelSuffix(), AView->FieldTextSuffixBounds(), 36, enabled, colour);
        if (AView->FieldRequiredMarkBounds().Width() > 0)
            DrawTexT(AView->Option_LabelRequiredText(), AView->FieldRequiredMarkBounds(), 36, enabled,
                     ColourOf(SRequiredMarkRed));
        else if (AView->FieldOptionalMarkBounds().Width() > 0)
            DrawTexT(AView->Option_LabelOptionalText(), AView->FieldOptionalMarkBounds(), 36, enabled,
                     ColourOf(TStyleColors::GrayText));
    }
    const TRect status = AView->StatusBounds();
    // The mark appears while a must field fails its check, and it goes at the next paint after the
    // check succeeds.
    if (status.Width() > 0 && AView->IsMust() && !AView->CheckMustFieldInternal()) {
        painter->fillRect(status.ToQRect(), ColourOf(clRed));
        FrameRect(status, TStyleColors::WindowText, sdAll);
    }
    const QWidget* editor = AView->ValueEditor();
    // An open editor takes the keyboard focus away from the control, so its focus counts too;
    // otherwise the highlight would vanish while the user types. If neither has the focus, the
    // focused view is drawn unselected.
    const bool selected = fControl->GetFocusedView() == AView &&
                          (fControl->HasFocus() || (editor && editor->isVisible() && editor->hasFocus()));
    const QColor selection = fControl->palette().color(QPalette::Highlight);
    if (selected) painter->fillRect(AView->ValueBounds().ToQRect(), selection);
    // Needed again here, as the label may have been drawn in another font and Paint receives the
    // bare painter.
    SetViewFont(AView);
    if (TAttributesMask_ValueViewInfo* info = AView->ValueViewInfo()) {
        // The colours are written before each Paint, so nothing remains from an earlier selected
        // or hot state. The hot red is set last and so replaces the highlighted text colour as
        // well.
        info->BackgroundColor = selected ? selection : ColourOf(AView->EffectiveBgColor());
        info->TextColor = selected ? fControl->palette().color(QPalette::HighlightedText) : ColourOf(AView->EffectiveFgColor());
        info->DisabledTextColor = fControl->palette().color(QPalette::Disabled, QPalette::Text);
        if (IsHot(AView, htFieldValue)) info->TextColor = ColourOf(clRed);
        info->Paint(*painter, fControl);
    }
    if (AView->Option_EditorUnderlined()) {
        // One pixel under the value, its ends bent up by one.
        const TRect value = AView->ValueBounds();
        const TRect bounds = AView->Bounds();
        const QColor colour = ColourOf(TStyleColors::Highlight);
        painter->fillRect(QRect(value.Left, value.Bottom - 1, 1, 1), colour);
        painter->fillRect(QRect(value.Left + 1, value.Bottom, bounds.Right - 2 - value.Left, 1), colour);
    }
    DrawChildren(AView);
    if (AView->Option_GridLines()) {
        DrawGridLines(AView);
        if (label.Width() > 0)
            DottedLine({label.Right, label.Top}, {label.Right, label.Bottom}, ColourOf(fControl->FontColor()));
    }
    // Command buttons are drawn at all times. The others appear while the field is focused or
    // under the mouse, or when the option keeps them visible.
    const bool always = fControl->GetFocusedView() == AView || fControl->HotTrack.View == AView ||
                        AView->Option_ButtonsAlwaysVisible();
    DrawButtons(AView, [always](const TAttributesMask_ButtonInfo& AButton) { return always || AButton.Command(); });
}

void TAttributesMaskPainter::DrawGridLines(TAttributesMask_BaseView* AView) {
    // Neighbouring cells share lines: each draws its top, and a bottom is added just at the root's
    // lower edge, where no row follows. With root.Right at 400, a cell ending at 397 gets its
    // right line at x = 396, while one ending at 398 gets none. Vertical lines span the outer
    // bounds, horizontal ones the inner.
    const TRect b = AView->Bounds();
    const TRect e = AView->ExtBounds();
    const TRect root = fControl->Root()->Bounds();
    const QColor colour = ColourOf(fControl->FontColor());
    DottedLine({b.Left, b.Top}, {b.Right, b.Top}, colour);
    if (b.Right < root.Right - 2) DottedLine({b.Right - 1, e.Top}, {b.Right - 1, e.Bottom}, colour);
    if (b.Bottom == root.Bottom) DottedLine({b.Left, b.Bottom - 1}, {b.Right, b.Bottom - 1}, colour);
    if (b.Left >= 3) DottedLine({b.Left, e.Top}, {b.Left, e.Bottom}, colour);
}

void TAttributesMaskPainter::DrawSpace(TAttributesMask_SpaceView* ASpace) {
    DrawBackGround(ASpace);
    DrawChildren(ASpace);
    if (const QString text = ASpace->Text(); !text.isEmpty()) {
        SetViewFont(ASpace);
        const int32_t alignment = ASpace->Alignment();
        // Turns the space's alignment into DrawTexT flags: 1 becomes 2 (right), 2 becomes 4
        // (centred), others 1 (left). The call below also passes 1024, so long text wraps and is
        // not shortened.
        const int32_t horizontal = alignment == 1 ? 2 : alignment == 2 ? 4 : 1;
        DrawTexT(text, ASpace->TextBounds(), horizontal | 32 | 1024 | 2048, true, ColourOf(ASpace->EffectiveFgColor()));
    }
    if (ASpace->Option_GridLines()) DrawGridLines(ASpace);
    if (fControl->IsDesigner()) DrawFocusRect(CalcClientRect(ASpace->Bounds(), 0, 1, 0, 1));
}

void TAttributesMaskPainter::DrawHSplit(TAttributesMask_HorizontalSplitView* ASplit) {
    DrawBackGround(ASplit);
    DrawChildren(ASplit);
    // Outside the designer a split has no lines of its own; its background and children are all
    // that is painted.
    if (!fControl->IsDesigner()) return;
    const QColor colour = ColourOf(TStyleColors::Highlight);
    const TRect r = CalcClientRect(ASplit->ExtBounds(), 1, 1, 1, 1);
    DottedLine({r.Left, r.Top}, {r.Right, r.Top}, colour);
    DottedLine({r.Left, r.Bottom - 1}, {r.Right, r.Bottom - 1}, colour);
    DottedLine({r.Left, r.Top}, {r.Left, r.Bottom}, colour);
    DottedLine({r.Right - 1, r.Top}, {r.Right - 1, r.Bottom}, colour);
    // The column borders that can be dragged.
    for (int32_t i = 0; i + 1 < ASplit->ViewCount(); ++i)
        if (TView* child = ASplit->GetView(i); child->GetVisible())
            DottedLine({child->ExtBounds().Right, r.Top}, {child->ExtBounds().Right, r.Bottom}, colour);
}

// ---------------------------------------------------------------------------------------------
// Info pane, border and drop site

void TAttributesMaskPainter::DrawInfoPane() {
    const TRect pane = View()->InfoPanelBounds();
    QPainter* painter = Canvas().Painter;
    painter->fillRect(pane.ToQRect(), ColourOf(TStyleColors::InfoBk));
    // Starts from the control's font but fixes all four style flags, so the caption is plain
    // italic whatever the form's font is. DrawInfoPaneLines goes on with this font from the canvas
    // and switches just the italic off.
    QFont caption = fControl->font();
    caption.setBold(false);
    caption.setItalic(true);
    caption.setUnderline(false);
    caption.setStrikeOut(false);
    Canvas().Font = caption;
    const QString text = QStringLiteral(" Info");
    const QSize extent = Canvas().TextExtent(text);
    {
        // Runs upwards along the pane's left edge.
        const auto turned = PainterScope(painter);
        // Moves the origin to the lower left corner first, then turns. Local x now runs up the
        // screen and local y to the right, so in a pane 60 high the text rectangle's 0 to 60 runs
        // from the bottom edge to the top.
        painter->translate(pane.Left, pane.Bottom);
        painter->rotate(-90);
        DrawTexT(text, {0, 0, pane.Height(), extent.height()}, 0x51, fControl->isEnabled(),
                 ColourOf(TStyleColors::GrayText));
    }
    if (TAttributesMask_BaseView* focused = fControl->GetFocusedView(); focused && focused->IsFieldView())
        DrawInfoPaneLines(focused->AsFieldView(), extent.height());
    // Drawn last so that the texts cannot cover it. The minimum keeps the line inside a pane of no
    // height, where it becomes empty.
    painter->fillRect(TRect(pane.Left, pane.Top, pane.Right, std::min(pane.Top + 1, pane.Bottom)).ToQRect(),
                      ColourOf(TStyleColors::GrayText));
}

QStringList TAttributesMaskPainter::InfoPaneLines(TAttributesMask_FieldView* AView) {
    // The result has at least one line, and a read-only field has just that one, so test the size
    // before using the second. The trailing blanks belong to the measured text and set the title
    // off from it.
    if (AView->ReadOnly()) return {QStringLiteral("ReadOnly field ")};
    const QString first = AView->IsMust() ? QStringLiteral("Must field     ") : QStringLiteral("Optional field ");
    TAttributesMask_Field* field = AView->Field();
    if (!field || !field->IsLookup()) return {first, DataTypeToStr(AView->FieldDataType()) + QStringLiteral("  ")};
    // Tested before the list and search kinds, so a data link lookup is shown without a class
    // label.
    if (field->IsDataLinkLookup()) return {first, QStringLiteral("Data link    ")};
    const QString kind = field->IsListLookup() ? QStringLiteral("List lookup on ") : QStringLiteral("Search lookup on ");
    return {first, kind + field->LookupClassLabel() + QStringLiteral("   ")};
}

void TAttributesMaskPainter::DrawInfoPaneLines(TAttributesMask_FieldView* AView, int32_t ACaptionHeight) {
    const TRect pane = View()->InfoPanelBounds();
    const int32_t indent = View()->LevelIndent();
    const bool enabled = fControl->isEnabled();
    const QString title = AView->GetHint();
    // Relies on the canvas font that DrawInfoPane has set; the lines are measured and drawn with
    // the same font.
    Canvas().Font.setItalic(false);
    const QStringList lines = InfoPaneLines(AView);
    const QSize e1 = Canvas().TextExtent(lines[0]);
    DrawTexT(lines[0], {pane.Left + indent + 1, pane.Top + 3, pane.Left + indent + e1.width() + 1, pane.Top + e1.height() + 3},
             0x809, enabled, ColourOf(TStyleColors::GrayText));
    int32_t secondWidth = 0;
    if (lines.size() > 1) {
        const QSize e2 = Canvas().TextExtent(lines[1]);
        secondWidth = e2.width();
        // The right edge is capped at half the pane. With a pane 300 wide, an indent of 10 and a
        // text 200 wide, it falls at 150 instead of 211, and 2048 in 0x809 shortens the text to
        // fit.
        DrawTexT(lines[1],
                 {pane.Left + indent + 1, pane.Top + e1.height() + 3,
                  pane.Left + std::min(indent + e2.width() + 1, pane.Width() / 2), pane.Top + e1.height() + e2.height() + 3},
                 0x809, enabled, ColourOf(TStyleColors::GrayText));
    }
    // The title starts to the right of the wider line and ends ACaptionHeight before the pane's
    // right edge. 0xC09 contains 1024, so it wraps over the pane's height.
    DrawTexT(title, {pane.Left + indent + std::max(e1.width(), secondWidth), pane.Top + 3, pane.Right - ACaptionHeight, pane.Bottom},
             0xC09, enabled, ColourOf(TStyleColors::InfoText));
}

void TAttributesMaskPainter::DrawFocusBorder() {
    DrawFocusRect(fControl->ClientBounds());
}

void TAttributesMaskPainter::DrawDropSite() {
    TView* view = fControl->HotTrack.View;
    if (!view) return;
    const int32_t d = fControl->V(2);
    const TRect e = view->ExtBounds();
    // Inside a split the left and right markers run over the split's full height, not just the
    // view's; the top and bottom markers keep to the view itself.
    const TView* split = view->ParentSplit();
    const int32_t top = split ? split->ExtBounds().Top : e.Top;
    const int32_t bottom = split ? split->ExtBounds().Bottom : e.Bottom;
    TRect marker;
    // The marker lies inside the view's outer bounds. With the view from x = 100 to 200 and d = 2,
    // the left marker covers 100 to 102 and the right one 198 to 200.
    switch (fControl->DropSiteViewArea()) {
    case vaLeft:
        marker = {e.Left, top, e.Left + d, bottom};
        break;
    case vaTop:
        marker = {e.Left, e.Top, e.Right, e.Top + d};
        break;
    case vaRight:
        marker = {e.Right - d, top, e.Right, bottom};
        break;
    case vaBottom:
        marker = {e.Left, e.Bottom - d, e.Right, e.Bottom};
        break;
    case vaNone:
        return;
    }
    Canvas().Painter->fillRect(marker.ToQRect(), ColourOf(SystemColor(13)));
}
