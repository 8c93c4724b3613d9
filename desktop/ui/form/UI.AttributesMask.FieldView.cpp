// The field row's geometry: the automatic label column, the row's label with its marks and suffix,
// the status marker, the value and the buttons at the right, the value's size through its view
// info, the sub-rows under it; its hit test, focus range and hot places.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UISize.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <algorithm>
#include <cmath>

namespace {

using TRect = TAttributesMaskRect;
using TView = TAttributesMask_BaseView;

// Measured for its height only: an accented capital and a letter with a descender.
const QString STextHeight = QStringLiteral("\u00DCq");

// Blank, or "Auto" in any case: the label column follows the widest label.
bool IsAutoWidth(const TVariant& AWidth) {
    return VarIsNullOrEmptyOrClear(AWidth) || V2Str(AWidth).compare(QLatin1String("Auto"), Qt::CaseInsensitive) == 0;
}

// The rectangle moved so that it stands vertically centred in the other.
void CenterRectVert(TRect& ARect, const TRect& AIn) {
    // The height is read before Top moves. A rectangle 20 high in a row at 100 that is 30 high
    // lands at 105 to 125; one 40 high starts at 95 and sticks out equally on both sides.
    const int32_t height = ARect.Height();
    ARect.Top = AIn.Top + (AIn.Height() - height) / 2;
    ARect.Bottom = ARect.Top + height;
}

} // namespace

TVariant TAttributesMask_FieldView::GetHeight() {
    const TVariant height = TAttributesMask_BaseView::GetHeight();
    // If this is blank as well, CalcValueViewInfo lets the value decide its own height.
    return VarIsNullOrEmptyOrClear(height) ? FieldDisplayHeight() : height;
}

// ---------------------------------------------------------------------------------------------
// Preparation: the automatic label column

void TAttributesMask_FieldView::PrepareCalc(const TAttributesMaskRect& ARect) {
    // Each labelled row raises the form's shared maximum here and CalcLabel reads it, so the rows
    // must be prepared before they are laid out; otherwise the columns would not line up.
    TAttributesMask_BaseView::PrepareCalc(ARect);
    if (!HasLabel() || !IsAutoWidth(Option_LabelMaxWidth())) return;
    TAttributesMask_View* form = fControl->View();
    int32_t depth = 0;
    // Ancestors are counted only up to the nearest horizontally split view.
    for (TView* ancestor = fParent; ancestor && !ancestor->IsHSplitView(); ancestor = ancestor->Parent())
        if (ancestor->HasCertainlyExpandableChildren() || ancestor->IsFieldView()) ++depth;
    const QString text = FieldLabel() + Option_LabelRequiredText() + Option_LabelOptionalText() + Option_LabelSuffix();
    // A text 80 wide at depth 2 with an indent of 16 asks for 112, so an indented label still fits
    // a column measured from the common left edge.
    const int32_t width = form->Canvas().TextExtent(text).width() + depth * form->LevelIndent();
    form->SetMaxLabelWidth(std::max(form->MaxLabelWidth(), width));
}

// ---------------------------------------------------------------------------------------------
// Layout

void TAttributesMask_FieldView::CalcLabel(const TAttributesMaskRect& ARow) {
    TAttributesMaskCanvas& canvas = fControl->View()->Canvas();
    if (!HasLabel()) {
        // The zero width is a signal to Calc, which then chooses the gap before the value by the
        // status marker instead of the label.
        fFieldBounds = {ARow.Left, ARow.Top, ARow.Left, ARow.Bottom};
        fFieldTextBounds = fFieldRequiredMarkBounds = fFieldOptionalMarkBounds = fFieldTextSuffixBounds = TRect();
        return;
    }
    // The canvas is shared by the form's rows, so the font left by an earlier measurement has to
    // be replaced first.
    canvas.Font = fControl->font();
    if (Option_StyledLabels()) TFontHelper::Init(canvas.Font, EffectiveFont());
    const QString required = Option_LabelRequiredText();
    const int32_t l = canvas.TextExtent(FieldLabel()).width();
    // A mark that is not shown takes no room, so the optional mark can stand where it would.
    const int32_t q = required.isEmpty() ? 0 : canvas.TextExtent(required).width() + 2;
    const int32_t o = canvas.TextExtent(Option_LabelOptionalText()).width();
    const int32_t x = canvas.TextExtent(Option_LabelSuffix()).width();
    // Only Left and the height last: CenterRectVert replaces Top and Bottom, and one of the three
    // width rules below replaces Right.
    fFieldBounds = {ARow.Left + fControl->S(1), fControl->S(1), ARow.Left + l + q + o + x, ARow.Height() - 2};
    CenterRectVert(fFieldBounds, ARow);

    TView* measuring = ParentForMeasuring();
    const TRect parent = measuring ? measuring->Bounds() : fControl->Root()->Bounds();
    const auto read = [&](const TVariant& ASize) {
        // Sizes are resolved in unscaled units and scaled once at the end. At a factor of 2, a
        // parent 800 wide is passed as 400, and a result of 100 becomes 200 pixels.
        const double extent = fControl->Unscale(parent.Width());
        const double character = fControl->Unscale(fControl->View()->CharWidth());
        return int32_t(fControl->Scale(TUISize::GetF(ASize, extent, character, 0)));
    };
    const TVariant own = GetFieldLabelWidth();
    const TVariant option = Option_LabelMaxWidth();
    // The row's own width counts from the label's left edge, the other two from the parent's,
    // which lines up rows of different indent. With the parent at 0 and the label at 33, an own
    // width of 150 ends at 183, an option of 150 at 150.
    if (!VarIsNullOrEmptyOrClear(own))
        fFieldBounds.Right = fFieldBounds.Left + read(own);
    else if (!IsAutoWidth(option))
        fFieldBounds.Right = parent.Left + read(option);
    else
        fFieldBounds.Right = parent.Left + fControl->View()->MaxLabelWidth() + fControl->S(2);

    const TRect& f = fFieldBounds;
    // The parts follow the measured text and are not cut at the column's edge. With a text of 60,
    // no required mark, an optional mark of 20 and a suffix of 4, the mark takes 60 to 80 and the
    // suffix 80 to 84.
    fFieldTextBounds = {f.Left, f.Top, f.Left + l, f.Bottom};
    fFieldRequiredMarkBounds = {fFieldTextBounds.Right, f.Top, fFieldTextBounds.Right + q, f.Bottom};
    fFieldOptionalMarkBounds = {fFieldTextBounds.Right, f.Top, fFieldTextBounds.Right + o, f.Bottom};
    fFieldTextSuffixBounds = {fFieldTextBounds.Right + q + o, f.Top, fFieldTextBounds.Right + q + o + x, f.Bottom};
}

// The order matters: the label's right edge places the value, the value's left edge places the
// status marker, the buttons then cut the value from the right, and only then is the value
// measured, which may make the row taller.
void TAttributesMask_FieldView::Calc(const TAttributesMaskRect& ARect) {
    const int32_t height = CalcBaseRow(ARect);
    TRect row = fBounds;
    row.SetHeight(height);

    CalcLabel(row);
    fExtFieldBounds = fFieldBounds;

    fStatusBounds = TRect();
    if (!fControl->GetReadOnly() && Option_Status()) {
        fStatusBounds = {0, 0, fControl->S(3), fControl->View()->CharHeight()};
        CenterRectVert(fStatusBounds, row);
    }
    const int32_t status = fStatusBounds.Width();

    fValueBounds = {0, 0, 0, row.Height() - 2};
    CenterRectVert(fValueBounds, row);
    // At scale 1 the marker is 3 wide. A label ending at 150 puts the value at 156 and the marker
    // at 152 to 155; without a label the gap is 2 plus twice the marker.
    fValueBounds.Left = fFieldBounds.Right + 2 + (fFieldBounds.Width() == 0 ? 2 * status : fControl->S(4));
    fValueBounds.Right = fExtBounds.Right - fMarginRight - 2;
    fValueExtBounds = fValueBounds;
    if (status > 0) fStatusBounds.Offset(fValueBounds.Left - int32_t(1.5 * status) - fStatusBounds.Left, 0);

    // From the right: the rightmost button ends S(2) before the row's edge, the value S(1) before
    // the leftmost.
    int32_t edge = row.Right;
    const int32_t side = row.Height() - fControl->S(2);
    const bool readOnly = ReadOnly();
    for (auto button = fButtons.rbegin(); button != fButtons.rend(); ++button) {
        (*button)->SetBounds(TRect());
        // A click button needs an editable row, while a command button also stands on a read-only
        // one. A button left out keeps the empty rectangle just set, not its place from an earlier
        // layout.
        if (!(*button)->Visible() || !(((*button)->Click() && !readOnly) || (*button)->Command())) continue;
        // At scale 1, with the row ending at 500 and 24 high, the first square takes 476 to 498
        // and the value ends at 475; the next takes 451 to 473 and the value ends at 450.
        TRect square = {edge - side - fControl->S(2), 0, edge - fControl->S(2), side};
        CenterRectVert(square, fBounds);
        (*button)->SetBounds(square);
        fValueBounds.Right = fValueExtBounds.Right = square.Left - fControl->S(1);
        edge = fValueBounds.Right;
    }

    const TEditProperties* properties = nullptr;
    TVariant shown;
    if (fValue.IsNull() || fValue.IsEmpty()) {
        properties = fControl->GetDefaultProperties();
        // In the designer an empty value shows its field's name in braces, elsewhere the null
        // text.
        shown = fControl->IsDesigner() ? TVariant(u'{' + FieldName() + u'}') : TVariant(Option_NullString());
    } else {
        properties = fDisplayingProperties ? fDisplayingProperties.get() : fControl->GetDefaultProperties();
        if (fUseDisplayValue) {
            shown = fValueText;
        } else if (FieldDataType() == dtDateTime) {
            // Stored times are UTC and are shown in local time. A missing date or a failed
            // conversion leaves NoDate, so one bad value does not stop the layout.
            TDateTime local = NoDate;
            try {
                if (VarHasValue(fValue) && !IsNoDate(fValue.AsDateTime())) local = UniversalTimeToLocal(fValue.AsDateTime());
            } catch (const Exception&) {
                local = NoDate;
            }
            shown = TVariant::FromDate(local);
        } else {
            shown = fValue;
        }
    }
    try {
        CalcValueViewInfo(row, shown, *properties);
    } catch (const Exception&) {
        // The row keeps the rectangles made so far; the value shows what its view info holds.
    } catch (const std::exception&) {
    }

    TRect below = fBounds;
    // fBounds may have grown with the value, so the sub-rows start under its final bottom edge.
    below.Offset(0, fBounds.Height());
    CalcSubViewsBelow(below);
}

void TAttributesMask_FieldView::CalcValueViewInfo(const TAttributesMaskRect& ARow, const TVariant& ADisplayValue,
                                                  const TEditProperties& AProperties) {
    TAttributesMask_View* form = fControl->View();
    TAttributesMaskCanvas& canvas = form->Canvas();
    // CalcLabel may have left the label's font on the canvas; the value is measured in the row's
    // own effective font.
    canvas.Font = fControl->font();
    TFontHelper::Init(canvas.Font, EffectiveFont());
    if (!fValueViewInfo) fValueViewInfo = std::make_unique<TAttributesMask_ValueViewInfo>();
    TAttributesMask_ValueViewInfo& info = *fValueViewInfo;
    info.Font = canvas.Font;
    const TAttributesMaskHitTestInfo& hot = fControl->HotTrack;
    const TAttributesMaskHitTestInfo& focused = fControl->FocusedInfo;
    // Hot tracking counts only in the normal state, so not while the field chooser is open;
    // keyboard focus on the value counts in any state.
    const bool highlighted =
        fControl->HasHotTrack() &&
        ((hot.View == this && hot.HitTest == htFieldValue && fControl->State() == TAttributesMaskControlState::fcsNormal) ||
         (fControl->HasFocus() && focused.View == this && focused.HitTest == htFieldValue));
    info.ButtonTransparency = highlighted ? TAttributesMask_ValueViewInfo::ebtNone
                                          : TAttributesMask_ValueViewInfo::ebtHideInactive;

    fCharWidth = canvas.TextExtent(QStringLiteral("0")).width();
    fCharHeight = canvas.TextExtent(STextHeight).height();

    // Despite its name this is a height in pixels: the row's without a set height, else the set
    // one less S(2).
    double lines = ARow.Height() - fControl->S(2);
    const TVariant height = GetHeight();
    const bool fixed = !VarIsNullOrEmptyOrClear(height);
    info.MaxLineCount = 0;
    if (fixed) {
        // The client area less the info pane; the scroll bar's column lies outside the viewport.
        const TRect client = fControl->InnerClientBounds();
        const double size = fControl->Scale(TUISize::GetF(height, fControl->Unscale(client.Height()),
                                                          fControl->Unscale(fCharHeight), 0));
        lines = size - fControl->S(2);
        // Rounded up: 48 pixels at 16 a line make 3 lines, 49 make 4. Zero stands for no set
        // height or a font without height.
        info.MaxLineCount = fCharHeight > 0 ? int32_t(std::ceil(lines / fCharHeight)) : 0;
    }
    info.TopAligned = info.MaxLineCount > 1;
    info.Enabled = GetEnabled();
    info.EndEllipsis = true;
    info.AutoHeight = !fixed;

    fExtFieldBounds.Bottom = std::max(fExtFieldBounds.Bottom, fValueExtBounds.Bottom);
    // The draw value must be set before the size is asked for, and Calculate comes last because it
    // needs the final rectangle.
    info.EditValueToDrawValue(AProperties, ADisplayValue);
    const QSize size = info.GetEditSize(fControl->viewport(), fValueBounds.Width());
    const int32_t space = int32_t(lines);
    // A rich edit with a set height gets exactly that space. Other values get at least what they
    // need: with 48 set and 60 needed, the value becomes 60 high.
    const int32_t value =
        AProperties.Kind == TEditorKind::RichEdit && fixed ? space : std::max(size.height(), space);
    // The bottoms only move down here, so a short value does not shrink the row.
    fValueBounds.Bottom = std::max(fValueBounds.Bottom, fValueBounds.Top + value);
    fValueExtBounds.Bottom = std::max(fValueExtBounds.Bottom, fValueBounds.Bottom);
    fBounds.Bottom = std::max(fBounds.Bottom, fValueExtBounds.Bottom);
    fExtBounds.Bottom = std::max(fExtBounds.Bottom, fValueExtBounds.Bottom + fMarginBottom);
    const TRect inner = ExtBoundsWithoutMargins();
    // Growing moved only the bottoms, so both rectangles are centred again in the enlarged row.
    CenterRectVert(fValueBounds, inner);
    CenterRectVert(fValueExtBounds, inner);
    // The bottom margin goes under the sub-rows.
    if (GetExpanded() && SubViewCount() > 0) fExtBounds.Bottom -= fMarginBottom;
    info.Calculate(fValueBounds);
}

// ---------------------------------------------------------------------------------------------
// Hit test, focus and hot places

void TAttributesMask_FieldView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                               TAttributesMaskHitTestInfo& AInfo) {
    // A hidden row leaves AInfo as the caller passed it.
    if (!GetVisible()) return;
    const auto answer = [&](int32_t ACode, const TRect& AArea, bool ACanFocus) {
        AInfo.View = this;
        AInfo.HitTest = ACode;
        AInfo.HitArea = AArea;
        AInfo.CanFocus = ACanFocus;
    };
    // The first match wins, so the order decides. The label can take the focus only in the
    // designer, in step with MinFocusableHitTest.
    if (IntersectRectWithWidth(fFieldBounds, ARect)) return answer(htFieldLabel, fFieldBounds, fControl->IsDesigner());
    if (IntersectRectWithWidth(fValueBounds, ARect)) return answer(htFieldValue, fValueBounds, true);
    // Only visible buttons are numbered: with the first one hidden, the second answers
    // htButtonFirst itself. MaxFocusableHitTest counts the same way, and the two must stay in
    // step.
    int32_t index = 0;
    for (const auto& button : fButtons) {
        if (!button->Visible()) continue;
        if (IntersectRectWithWidth(button->Bounds(), ARect))
            return answer(htButtonFirst + 256 * index, button->Bounds(), true);
        ++index;
    }
    // Tested after the buttons, so what lies outside the value's own rectangle but inside the
    // extended one still counts as the value.
    if (IntersectRectWithWidth(fValueExtBounds, ARect)) return answer(htFieldValue, fValueExtBounds, true);
    TAttributesMask_BaseView::GetHitTestInfo(ARect, AByMouse, AInfo);
}

bool TAttributesMask_FieldView::CanFocus() {
    // A disabled row can still be focused as long as it can be expanded.
    return GetVisible() && (GetEnabled() || Expandable());
}

int32_t TAttributesMask_FieldView::MinFocusableHitTest() {
    return fControl->IsDesigner() ? htFieldLabel : htFieldValue;
}

int32_t TAttributesMask_FieldView::MaxFocusableHitTest() {
    // Two visible buttons give htFieldValue + 512; without buttons the value is the last place.
    return htFieldValue + 256 * int32_t(VisibleButtons().size());
}

bool TAttributesMask_FieldView::CanBeHot() {
    // This looks at which part is under the hot track, not at which row it belongs to.
    return GetEnabled() && fControl->EnableHotTrack() && FieldDataType() == dtHyperLink &&
           fControl->HotTrack.HitTest == htFieldValue;
}

bool TAttributesMask_FieldView::GetIsHotPlace(int32_t AHitTest) {
    if (TAttributesMask_BaseView::GetIsHotPlace(AHitTest)) return true;
    // Beyond what the base accepts, only a hyperlink's value with something in it is hot; an empty
    // string is not, while a non-blank value of another type is.
    if (AHitTest != htFieldValue || FieldDataType() != dtHyperLink || VarIsNullOrEmptyOrClear(fValue)) return false;
    return !fValue.IsString() || !fValue.AsString().isEmpty();
}
