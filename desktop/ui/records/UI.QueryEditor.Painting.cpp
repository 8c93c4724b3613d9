// The query editor's layout, scrolling and painting: rows one below the other in lines of equal
// height, scrolled by whole rows down and by pixels across, painted into an off-screen image of
// the viewport's size that is copied once per paint. Buttons, expand buttons and check boxes come
// from the style.
#include "desktop/ui/records/UI.QueryEditor.h"

#include "desktop/ui/framework/UI.IconSource.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Resources.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

using namespace QueryEditorLayout;

namespace {

QColor Colour(TColor AColor) {
    return TStyleColors::ToQColor(AColor);
}

// One past the last pixel row, unlike QRect::bottom(), which gives y + height - 1. A rectangle at
// y 10 with height 20 gives 30, so the difference of two such values is a height without
// correction.
int32_t BottomOf(const QRect& ARect) {
    return ARect.y() + ARect.height();
}

// The rectangle's right and left edges no further right than the limit.
QRect LimitRight(QRect ARect, int32_t ALimit) {
    // Both edges are limited, so a rectangle lying wholly to the right collapses to width 0
    // instead of getting a negative one: edges 120 and 150 with limit 100 both become 100.
    const int32_t left = std::min(ARect.x(), ALimit);
    const int32_t right = std::min(RightOf(ARect), ALimit);
    return QRect(left, ARect.y(), right - left, ARect.height());
}

} // namespace

// The 8 × 8 checkerboard of dotted lines: set where column and row are both even or both odd.
QBrush CreateHalftoneBrush() {
    QBitmap pattern(8, 8);
    // A new QBitmap has undefined content, so it is cleared before the set points are drawn.
    pattern.fill(Qt::color0);
    QPainter painter(&pattern);
    painter.setPen(Qt::color1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) painter.drawPoint(x, y);
    // The painter is ended before the brush takes the bitmap, so the pattern is not shared while
    // it is still being painted on.
    painter.end();
    return QBrush(pattern);
}

// ---------------------------------------------------------------------------------------------
// TQueryEditor_ViewInfo

TQueryEditor_ViewInfo::TQueryEditor_ViewInfo(TQueryEditor* AControl)
    : fControl(AControl), fPainter(std::make_unique<TQueryEditor_Painter>(AControl)) {}

// Measures a fixed sample with a capital and a descender, so the height depends on the value font
// and the editor's properties and not on what the rows hold.
int32_t TQueryEditor_ViewInfo::GetEditHeight() const {
    return NaturalEditSize(fControl->TextEditProperties(), fControl->GetFont(fcfValue), QStringLiteral("Yy"), fControl)
        .height();
}

void TQueryEditor_ViewInfo::CheckBitmap() {
    const qreal ratio = fControl->viewport()->devicePixelRatioF();
    const QSize size = fControl->viewport()->size() * ratio;
    // The ratio is compared too, because equal pixel sizes do not imply equal scale: 400 logical
    // pixels at ratio 2 and 800 at ratio 1 both need 800.
    if (fBitmap.size() == size && fBitmap.devicePixelRatio() == ratio) return;
    fBitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    fBitmap.setDevicePixelRatio(ratio);
}

// Lays out the whole control from the current scroll position. The order matters: the row height
// comes before the rows, the rows before the add-condition button below them, and the button state
// and focus frame last, since the frame is taken from rectangles calculated here.
void TQueryEditor_ViewInfo::Calc() {
    // Until the widget's window exists nothing is calculated; the scrolling methods therefore test
    // the row height for 0 before dividing by it.
    if (!fControl->testAttribute(Qt::WA_WState_Created)) return;
    CheckBitmap();
    fEnabled = fControl->isEnabled();
    const QFontMetrics control(fControl->font());
    int32_t height = control.height();
    // The tallest of these fonts, the control's own font and the value editor sets the height, so
    // that one line height serves all kinds of row.
    for (TQueryEditor_Font font : {fcfCaption, fcfDataClass, fcfWhereBind, fcfConditionField, fcfCondition})
        height = std::max(height, QFontMetrics(fControl->GetFont(font)).height());
    height = std::max(height, GetEditHeight());
    // One and a half times the content height, with halves rounded up: 16 gives 24 and 15 gives
    // 23.
    fRowHeight = (height * 3 + 1) / 2;
    fCharWidth = control.horizontalAdvance(u'0');
    const QRect inner = fControl->GetInnerClientBounds();
    const int32_t left = inner.x() - fControl->LeftOffset();
    // The first row starts above the client area by the rows scrolled away: with 3 rows of 24
    // scrolled off and the client area at 0 it starts at -72, which puts row 3 at 0. The left edge
    // moves with the pixel offset while the right edge stays at the client area's, so the width
    // grows by the offset.
    QRect row(left, inner.y() - fControl->TopVisibleRow() * fRowHeight, RightOf(inner) - left, fRowHeight);
    fMaxRowWidth = 0;
    TQueryEditor_CustomRowViewInfo* last = nullptr;
    for (int32_t i = 0; i < fControl->GetRowCount(); ++i) {
        last = fControl->GetAllRows(i);
        last->Calc(row);
        fMaxRowWidth = std::max(fMaxRowWidth, last->GetWidth());
        row.translate(0, fRowHeight);
    }
    // After the loop the rectangle stands on the line below the last row, which is where the
    // add-condition button goes. The button takes over the last row's indent; without rows it
    // starts at the line's left edge.
    const int32_t indent = last ? last->Indent() : 0;
    const int32_t buttonLeft = last ? row.x() + fControl->Scaled(4) + indent : row.x();
    // The two zeros are measured but not drawn; they leave a margin around the caption.
    const QSize caption = TextSize(fControl->font(), fAddConditionCaption + QStringLiteral("00"));
    const int32_t buttonHeight = fRowHeight - fControl->Scaled(4);
    fAddConditionRect =
        QRect(buttonLeft, row.y() + (fRowHeight - buttonHeight) / 2, caption.width(), buttonHeight);
    // The button counts towards the scrollable width as well, otherwise a long caption below short
    // rows could not be scrolled into view.
    fMaxRowWidth = std::max(fMaxRowWidth, fAddConditionRect.width() + indent);
    fButtonState = CalcButtonState();
    CalcFocusRect();
}

// Fills in what lies under a point. The defaults, no area and the focused row or else the root,
// remain in force when the point hits nothing, so the caller still gets a row to refer to.
void TQueryEditor_ViewInfo::GetHitTestInfo(Qt::KeyboardModifiers AShift, const QPoint& APoint,
                                           TQueryEditor_HitTestInfo& AHitTest) {
    AHitTest.Hint.clear();
    AHitTest.HitTest = fhtNone;
    AHitTest.Mouse = APoint;
    AHitTest.Shift = AShift;
    AHitTest.Row = fControl->GetFocusedRow() ? fControl->GetFocusedRow() : fControl->Root();
    AHitTest.ValueIndex = -1;
    if (!fControl->viewport()->rect().contains(APoint)) return;
    // The button belongs to no row, so it is tested before them; the row in the result stays the
    // default one.
    if (fAddConditionRect.contains(APoint)) {
        AHitTest.HitTest = fhtAddCondition;
        return;
    }
    // Rows before the top visible one lie above the client area and need no test.
    for (int32_t i = std::max(fControl->TopVisibleRow(), 0); i < fControl->GetRowCount(); ++i) {
        TQueryEditor_CustomRowViewInfo* row = fControl->GetAllRows(i);
        // The same extended rectangle decides what Paint() draws and what InvalidateRow()
        // repaints, so a point is matched to the row shown there.
        if (!row->ExtendedRowRect().contains(APoint)) continue;
        AHitTest.Row = row;
        row->GetHitTestInfo(APoint, AHitTest);
        return;
    }
}

// State of a button inside a row, in order of precedence: a disabled control, then the mouse, then
// the keyboard focus. ANoArea is the answer when the row has the focus but no particular area in
// it does, which lets the caller choose how its button looks then.
TQueryEditor_ButtonState TQueryEditor_ViewInfo::CalcButtonState(TQueryEditor_CustomRowViewInfo* ARow,
                                                               TQueryEditor_HitTest AArea,
                                                               TQueryEditor_ButtonState ANoArea) {
    if (!fControl->isEnabled()) return TQueryEditor_ButtonState::Disabled;
    const TQueryEditor_HitTestInfo& hot = fControl->HotTrack();
    if (fControl->HasHotTrack() && hot.Row == ARow && hot.HitTest == AArea) return TQueryEditor_ButtonState::Hot;
    const TQueryEditor_HitTestInfo& focus = fControl->FocusedInfo();
    if (fControl->hasFocus() && focus.Row == ARow) {
        if (focus.HitTest == AArea) return TQueryEditor_ButtonState::Default;
        if (focus.HitTest == fhtNone) return ANoArea;
    }
    return TQueryEditor_ButtonState::Normal;
}

// State of the add-condition button. The row is not compared, because a hit on this button carries
// whichever row was focused, or the root.
TQueryEditor_ButtonState TQueryEditor_ViewInfo::CalcButtonState() {
    if (!fControl->isEnabled()) return TQueryEditor_ButtonState::Disabled;
    if (fControl->HasHotTrack() && fControl->HotTrack().HitTest == fhtAddCondition) return TQueryEditor_ButtonState::Hot;
    if (fControl->hasFocus() && fControl->FocusedInfo().HitTest == fhtAddCondition)
        return TQueryEditor_ButtonState::Default;
    return TQueryEditor_ButtonState::Normal;
}

// Maps an area of a row to its rectangle. An area that the row's type does not have, or a value
// index out of range, gives an empty rectangle, so callers test for emptiness instead of the row's
// type. For fhtButton the row must not be null.
QRect TQueryEditor_ViewInfo::AreaRect(TQueryEditor_CustomRowViewInfo* ARow, TQueryEditor_HitTest AArea,
                                      int32_t AValueIndex) const {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(ARow);
    auto* prop = dynamic_cast<TQueryEditor_AdditionalPropViewInfo*>(ARow);
    switch (AArea) {
    case fhtButton: return ARow->ButtonRect();
    case fhtDataClass:
        if (auto* root = dynamic_cast<TQueryEditor_RootViewInfo*>(ARow)) return root->DataClassRect();
        return {};
    case fhtConditionField: return item ? item->ConditionFieldRect() : QRect();
    case fhtConditionOperator: return item ? item->ConditionOperatorRect() : QRect();
    // A value and its search button share the value's rectangle, so focus on either one frames the
    // whole value.
    case fhtValue:
    case fhtSearchLookup:
        if (item && AValueIndex >= 0 && AValueIndex < item->Values()->GetCount())
            return item->Values()->GetValue(AValueIndex)->ValueRect();
        return {};
    case fhtAddValue: return item ? item->Values()->AddButtonRect() : QRect();
    case fhtAdditionalProp: return prop ? prop->PropRect() : QRect();
    case fhtAdditionalPropValue: return prop ? prop->ValueRect() : QRect();
    case fhtAddCondition: return fAddConditionRect;
    default: return {};
    }
}

// Works out the focus frame for the focused area; a null rectangle means that Paint() draws none.
// It relies on row rectangles from the latest layout.
void TQueryEditor_ViewInfo::CalcFocusRect() {
    fFocusRect = QRect();
    const TQueryEditor_HitTestInfo& focus = fControl->FocusedInfo();
    TQueryEditor_CustomRowViewInfo* row = focus.Row;
    if (!row) return;
    TQueryEditor_HitTest area = focus.HitTest;
    // A row focused as a whole is framed at the area that it names as its first.
    if (area == fhtNone) area = row->GetMinHitTest();
    bool enlarge = false;
    switch (area) {
    case fhtButton:
        // The same condition by which DrawRow() paints a branch indicator. Other row buttons get
        // no frame; those drawn as push buttons show their state through the style.
        if (row->GetExpandable() || (row->IsRoot() && fControl->Options().ShowDesigner())) fFocusRect = row->ButtonRect();
        break;
    case fhtDataClass:
    case fhtConditionField:
    case fhtConditionOperator:
    case fhtValue:
    // These areas get a frame one pixel larger on each side, so that it does not run over their
    // text. The additional property areas are framed at their exact size.
    case fhtSearchLookup: enlarge = true; [[fallthrough]];
    case fhtAdditionalProp:
    case fhtAdditionalPropValue: fFocusRect = AreaRect(row, area, focus.ValueIndex); break;
    // Areas without a frame, such as the add-condition button, which shows the focus through its
    // Default state.
    default: return;
    }
    if (fFocusRect.isEmpty()) {
        fFocusRect = QRect();
        return;
    }
    if (enlarge) fFocusRect.adjust(-1, -1, 1, 1);
    // The frame must not reach past the row into the space to its right: a frame from 290 to 320
    // in a row ending at 300 is cut to 290 to 300. One that starts beyond the row's end is left
    // with width 0 and dropped below.
    fFocusRect = LimitRight(fFocusRect, RightOf(row->RowRect()));
    if (fFocusRect.width() <= 0) fFocusRect = QRect();
}

// Follows a change of focus or hot tracking without a new layout. The button's area is repainted
// when its state differs from before, so moving the mouse elsewhere causes no needless painting.
void TQueryEditor_ViewInfo::Update() {
    const TQueryEditor_ButtonState before = fButtonState;
    fButtonState = CalcButtonState();
    CalcFocusRect();
    if (before != fButtonState) fControl->viewport()->update(fAddConditionRect);
}

// Lays out one row again in the place it already has and repaints it. This suits changes that
// leave the row height and the number of rows alone; others need a full layout.
void TQueryEditor_ViewInfo::InvalidateRow(TQueryEditor_CustomRowViewInfo* ARow) {
    if (!ARow) return;
    ARow->Calc(ARow->RowRect());
    fControl->viewport()->update(ARow->ExtendedRowRect());
}

// Paints the visible part into the off-screen image and copies it to the target. Positions come
// from the last Calc(); the only things settled here are the image's size and whether the focus
// frame shows.
void TQueryEditor_ViewInfo::Paint(QPainter& ATarget) {
    // Checked again because the viewport may have changed its size or scale since the last layout.
    CheckBitmap();
    QPainter canvas(&fBitmap);
    const QRect client = fControl->viewport()->rect();
    canvas.setFont(fControl->font());
    // The image is kept from one paint to the next, so the previous picture has to be covered
    // first.
    canvas.fillRect(client, fControl->palette().base());
    for (int32_t i = std::max(fControl->TopVisibleRow(), 0); i < fControl->GetRowCount(); ++i) {
        TQueryEditor_CustomRowViewInfo* row = fControl->GetAllRows(i);
        if (row->ExtendedRowRect().intersects(client)) fPainter->DrawRow(canvas, row);
        // Rows run downwards, so once one starts below the client area the rest cannot be visible
        // either.
        if (row->RowRect().y() > BottomOf(client)) break;
    }
    const TQueryEditorOptions& options = fControl->Options();
    if (options.ShowDesigner() && options.ShowCondition())
        fPainter->DrawButton(canvas, fAddConditionRect, fAddConditionCaption, fButtonState);
    const TDataClassesView* popup = fControl->DataClassesPopup();
    const bool popupOpen = popup && popup->isVisible();
    // The drop-down editor and the popup are widgets of their own. While one of them has the
    // keyboard focus the control still counts as focused, and the frame stays; an open popup hides
    // it.
    const bool focused = fControl->HasFocus() || (fControl->ComboBox() && fControl->ComboBox()->hasFocus()) ||
                         (popup && popup->hasFocus());
    if (!fFocusRect.isEmpty() && focused && !popupOpen) {
        QStyleOptionFocusRect frame;
        frame.initFrom(fControl);
        frame.rect = fFocusRect;
        frame.backgroundColor = fControl->palette().base().color();
        fControl->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &canvas, fControl);
    }
    // Painting on the image has to be finished before it is used as the source of the copy.
    canvas.end();
    // Being the last step, the copy does not happen if drawing a row throws: the target then
    // receives nothing from this method.
    ATarget.drawImage(0, 0, fBitmap);
}

// ---------------------------------------------------------------------------------------------
// TQueryEditor_Painter

TQueryEditor_ViewInfo* TQueryEditor_Painter::GetViewInfo() const {
    return FControl->ViewInfo();
}

// AY is the top of the text, whereas QPainter::drawText() expects the baseline, hence the added
// ascent. On a disabled control the text is drawn twice, first in the highlight colour one pixel
// right and down, then in the shadow colour on top, which gives an engraved look.
void TQueryEditor_Painter::TextDraw(QPainter& ACanvas, int32_t AX, int32_t AY, const QString& AText) {
    const int32_t ascent = ACanvas.fontMetrics().ascent();
    if (!FControl->isEnabled()) {
        // The caller's pen is put back afterwards, since not every caller wraps this in save() and
        // restore() for that purpose.
        const QPen pen = ACanvas.pen();
        ACanvas.setPen(Colour(TStyleColors::BtnHighlight));
        ACanvas.drawText(AX + 1, AY + 1 + ascent, AText);
        ACanvas.setPen(Colour(TStyleColors::BtnShadow));
        ACanvas.drawText(AX, AY + ascent, AText);
        ACanvas.setPen(pen);
        return;
    }
    ACanvas.drawText(AX, AY + ascent, AText);
}

void TQueryEditor_Painter::Text(QPainter& ACanvas, TQueryEditor_Font AFont, const QColor& AColor, const QPoint& AAt,
                                const QString& AText) {
    ACanvas.save();
    ACanvas.setFont(FControl->GetFont(AFont));
    ACanvas.setPen(AColor);
    TextDraw(ACanvas, AAt.x(), AAt.y(), AText);
    ACanvas.restore();
}

// Draws a push button through the style, in the state given by the caller and not in that of the
// widget. An empty rectangle draws nothing, so buttons without a place need no test by the caller.
void TQueryEditor_Painter::DrawButton(QPainter& ACanvas, const QRect& ARect, const QString& ACaption,
                                      TQueryEditor_ButtonState AState, const QColor& ATextColor) {
    if (ARect.isEmpty()) return;
    QStyleOptionButton button;
    button.initFrom(FControl);
    button.rect = ARect;
    button.text = ACaption;
    // initFrom() copies the focus and mouse state of the whole control; left in, they would make
    // all the buttons look focused or hot at once.
    button.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    button.state |= QStyle::State_Raised;
    switch (AState) {
    case TQueryEditor_ButtonState::Default: button.features |= QStyleOptionButton::DefaultButton; break;
    case TQueryEditor_ButtonState::Hot: button.state |= QStyle::State_MouseOver; break;
    case TQueryEditor_ButtonState::Pressed: button.state |= QStyle::State_Sunken; break;
    case TQueryEditor_ButtonState::Disabled: button.state &= ~QStyle::State_Enabled; break;
    case TQueryEditor_ButtonState::Normal: break;
    }
    // An invalid colour stands for the style's own text colour.
    if (ATextColor.isValid()) button.palette.setColor(QPalette::ButtonText, ATextColor);
    ACanvas.save();
    ACanvas.setFont(FControl->font());
    FControl->style()->drawControl(QStyle::CE_PushButton, &button, &ACanvas, FControl);
    ACanvas.restore();
}

// Paints a value as its editor would look without creating the editor: background, text and, for
// the two combo box kinds, a drop-down arrow.
void TQueryEditor_Painter::DrawEditorValue(QPainter& ACanvas, const TQueryEditor_EditorViewInfo& AView) {
    if (AView.Bounds.isEmpty()) return;
    ACanvas.save();
    // Text is not shortened to fit, so the clip keeps a long value from running into its
    // neighbours.
    ACanvas.setClipRect(AView.Bounds);
    ACanvas.fillRect(AView.Bounds, AView.Background);
    ACanvas.setFont(FControl->GetFont(fcfValue));
    ACanvas.setPen(AView.TextColor);
    const QFontMetrics metrics(ACanvas.font());
    // Centres the text vertically: bounds 21 high with a font height of 15 leave 3 pixels above.
    const int32_t top = AView.Bounds.y() + (AView.Bounds.height() - metrics.height()) / 2;
    TextDraw(ACanvas, AView.Bounds.x() + FControl->Scaled(3), top, AView.Text);
    const bool list = AView.Properties && (AView.Properties->Kind == TEditorKind::ComboBox ||
                                           AView.Properties->Kind == TEditorKind::ImageComboBox);
    if (AView.ButtonsVisible && list) {
        // The arrow takes a square as wide as the bounds are high, at the right end, and is
        // painted after the text so that it stays on top of a long value.
        const int32_t side = AView.Bounds.height();
        QStyleOption arrow;
        arrow.initFrom(FControl);
        arrow.rect = QRect(RightOf(AView.Bounds) - side, AView.Bounds.y(), side, side);
        FControl->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &ACanvas, FControl);
    }
    ACanvas.restore();
}

// Fills a line, usually one pixel thick, with the dotted pattern. Empty rectangles are skipped, so
// DrawLevelLines() may pass a width or height that works out at 0 or less.
void TQueryEditor_Painter::DrawDotLine(QPainter& ACanvas, const QRect& ARect) {
    if (ARect.isEmpty()) return;
    // The pattern's set pixels in the control's colour, the others in the dark shadow.
    const QBrush& halftone = FControl->HalftoneBrush();
    QImage tile(8, 8, QImage::Format_RGB32);
    const QImage mask = halftone.texture().toImage();
    const QColor foreground = FControl->palette().base().color();
    const QColor background = FControl->palette().color(QPalette::Shadow);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixelColor(x, y, mask.pixelIndex(x, y) == 1 ? foreground : background);
    // The pattern is aligned to the canvas's origin and not to the rectangle, so pieces drawn
    // separately join without a break in the dots. In column 5, for example, odd pixel rows take
    // the base colour and even ones the dark shadow, wherever a piece begins.
    ACanvas.fillRect(ARect, QBrush(tile));
}

// The x position of the line that leads from a parent down to its children: the middle of the
// button for an expandable or parentless row, a third of the way in otherwise. A button at 20 with
// width 18 gives 29 or 26.
int32_t TQueryEditor_Painter::LineColumn(TQueryEditor_CustomRowViewInfo* AParent) const {
    const QRect button = AParent->ButtonRect();
    if (!AParent->Parent() || AParent->GetExpandable()) return button.x() + button.width() / 2;
    return button.x() + button.width() / 3;
}

void TQueryEditor_Painter::DrawLevelLines(QPainter& ACanvas, TQueryEditor_CustomRowViewInfo* ARow) {
    TQueryEditor_CustomRowViewInfo* parent = ARow->Parent();
    // With the root hidden, level 1 is the outermost one shown, so its rows have no visible parent
    // to be joined to.
    const int32_t topLevel = FControl->Options().ShowRoot() ? 0 : 1;
    if (!parent || ARow->Level() <= topLevel) return;
    const QRect row = ARow->RowRect();
    const int32_t middle = row.y() + row.height() / 2;
    const int32_t column = LineColumn(parent);
    // The upper half starts one pixel above the row to meet the line of the row before. A row at
    // 48 with height 24 has its middle at 60, and this piece covers 47 to 59.
    DrawDotLine(ACanvas, QRect(column, row.y() - 1, 1, middle - row.y() + 1));
    // The lower half leads on to the next sibling; the last child has none, so its line ends in a
    // corner at the middle.
    if (!ARow->IsLast()) DrawDotLine(ACanvas, QRect(column, middle, 1, BottomOf(row) - middle));
    DrawDotLine(ACanvas, QRect(column, middle, ARow->ButtonRect().x() - column, 1));
    // An ancestor with further siblings below has its line passing through this row, so a
    // full-height piece is drawn in the column of that ancestor's parent. Leaving it out would
    // interrupt the line wherever a branch is expanded.
    for (TQueryEditor_CustomRowViewInfo* up = parent; up && up->Parent() && up->Level() > topLevel; up = up->Parent())
        if (!up->IsLast()) DrawDotLine(ACanvas, QRect(LineColumn(up->Parent()), row.y(), 1, row.height()));
}

// Draws one row in layers: background, button, content by row type, check boxes and finally the
// level lines. Later layers cover earlier ones, so the order cannot be changed freely.
void TQueryEditor_Painter::DrawRow(QPainter& ACanvas, TQueryEditor_CustomRowViewInfo* ARow) {
    const QColor control = FControl->palette().base().color();
    ACanvas.fillRect(ARow->RowRect(), control);
    const TQueryEditorOptions& options = FControl->Options();
    if (ARow->GetButtonVisible()) {
        const QRect button = ARow->ButtonRect();
        if (ARow->GetExpandable() || (ARow->IsRoot() && options.ShowDesigner())) {
            QStyleOption branch;
            branch.initFrom(FControl);
            branch.rect = button;
            branch.state |= QStyle::State_Children;
            if (ARow->GetExpandable() && ARow->GetExpanded()) branch.state |= QStyle::State_Open;
            FControl->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &ACanvas, FControl);
        } else if (ARow->IsRoot()) {
            // Without the designer the root has nothing to open and shows the search picture
            // instead, scaled to the button's rectangle.
            ACanvas.drawPixmap(button, FControl->RootBitmap());
        } else {
            auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(ARow);
            // The cast gives null for rows that are not conditions, which leaves the colour
            // invalid and thus the style's own.
            const QColor text = item && item->GetIsReference() ? Colour(0x0000FF) : QColor();
            DrawButton(ACanvas, button, ARow->ButtonText(), ARow->ButtonState(), text);
        }
    }
    if (auto* root = dynamic_cast<TQueryEditor_RootViewInfo*>(ARow))
        DrawRoot(ACanvas, root);
    else if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(ARow))
        DrawCondition(ACanvas, item);
    else if (auto* group = dynamic_cast<TQueryEditor_GroupViewInfo*>(ARow))
        DrawGroup(ACanvas, group);
    else if (auto* prop = dynamic_cast<TQueryEditor_AdditionalPropViewInfo*>(ARow))
        DrawAdditionalProp(ACanvas, prop);
    if (options.ShowDesignerExtended()) {
        const QRect row = ARow->RowRect();
        // Row text is not clipped and may run past the row's right edge. This strip is filled
        // again to cover the overrun before the check boxes are drawn there.
        ACanvas.fillRect(QRect(RightOf(row), row.y(), FControl->viewport()->width() - RightOf(row), row.height()),
                         control);
        DrawCheckBoxes(ACanvas, ARow);
    }
    if (options.ShowDesigner() && options.ShowLevelLines()) DrawLevelLines(ACanvas, ARow);
}

void TQueryEditor_Painter::DrawRoot(QPainter& ACanvas, TQueryEditor_RootViewInfo* ARow) {
    const QRect label = ARow->DataClassRect();
    Text(ACanvas, fcfCaption, Colour(FControl->FontColor(fcfCaption)), label.topLeft() + QPoint(1, 1),
         ARow->DataClassLabel());
}

void TQueryEditor_Painter::DrawGroup(QPainter& ACanvas, TQueryEditor_GroupViewInfo* ARow) {
    const QRect caption = ARow->CaptionRect();
    Text(ACanvas, fcfCaption, Colour(FControl->FontColor(fcfCaption)), QPoint(caption.x(), caption.y() + 1),
         ARow->Caption());
}

void TQueryEditor_Painter::DrawCondition(QPainter& ACanvas, TQueryEditor_ConditionItemViewInfo* ARow) {
    const bool designer = FControl->Options().ShowDesigner();
    // A condition that is not enabled is greyed only outside the designer, where it is being used
    // and not edited.
    const bool disabled = !designer && !ARow->Enabled();
    const QColor gray = Colour(TStyleColors::GrayText);
    // An invisible condition greys its field name alone; the operator below follows only the
    // disabled state.
    const QColor field = disabled || !ARow->Visible() ? gray : Colour(FControl->FontColor(fcfConditionField));
    Text(ACanvas, fcfConditionField, field, ARow->ConditionFieldRect().topLeft() + QPoint(1, 1),
         ARow->ConditionFieldFullText());
    const QColor op = disabled ? gray : Colour(FControl->FontColor(fcfCondition));
    Text(ACanvas, fcfCondition, op, ARow->ConditionOperatorRect().topLeft() + QPoint(1, 1),
         ARow->ConditionOperatorText());
    DrawValues(ACanvas, ARow);
}

// Draws the values' editors first, then the separators and brackets in the gaps between them, and
// the search buttons last. The positions come from the value rectangles, so the gaps must have
// been left by the layout.
void TQueryEditor_Painter::DrawValues(QPainter& ACanvas, TQueryEditor_ConditionItemViewInfo* ARow) {
    if (!ARow->HasDisplayValues()) return;
    TQueryEditor_ValueViewInfos* values = ARow->Values();
    const int32_t count = values->GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (TQueryEditor_EditorViewInfo* view = values->GetValue(i)->ValueViewInfo()) DrawEditorValue(ACanvas, *view);
    const bool greyed = (!FControl->Options().ShowDesigner() && !ARow->Enabled()) || !ARow->GetReadOnly();
    const QColor gray = Colour(TStyleColors::GrayText);
    const TConditionOperator op = ARow->ConditionOperator();
    if (op == coBetween) {
        const QColor colour = greyed ? gray : Colour(FControl->FontColor(fcfCondition));
        // Stops one short of the end, so a separator stands between neighbours and none follows
        // the last value; with no values or one the loop does not run.
        for (int32_t i = 0; i + 1 < count; ++i) {
            const QRect value = values->GetValue(i)->ValueRect();
            Text(ACanvas, fcfCondition, colour, QPoint(RightOf(value) + FControl->Scaled(4), value.y() + 1),
                 values->Separator());
        }
    } else if (op == coIn && count > 0) {
        // Separators and brackets change to the must-value font and colour while CheckMustValue()
        // returns false, which marks the list as a whole.
        const TQueryEditor_Font font = ARow->CheckMustValue() ? fcfValue : fcfMustValue;
        const QColor colour = greyed ? gray : Colour(FControl->FontColor(font));
        for (int32_t i = 0; i + 1 < count; ++i) {
            const QRect value = values->GetValue(i)->ValueRect();
            Text(ACanvas, font, colour, QPoint(RightOf(value) + FControl->Scaled(2), value.y() + 1),
                 values->Separator());
        }
        const QRect opRect = ARow->ConditionOperatorRect();
        Text(ACanvas, font, colour, QPoint(RightOf(opRect) + FControl->Scaled(4), opRect.y()), QStringLiteral("("));
        // Reading the last value relies on the count being above 0, as the branch requires. A list
        // without values therefore gets neither brackets nor the + button here.
        const QRect last = values->GetValue(count - 1)->ValueRect();
        Text(ACanvas, font, colour, QPoint(RightOf(last) + FControl->Scaled(3), last.y() + 1), QStringLiteral(")"));
        DrawButton(ACanvas, values->AddButtonRect(), QStringLiteral("+"), values->AddButtonState());
    }
    for (int32_t i = 0; i < count; ++i) {
        TQueryEditor_ValueViewInfo* value = values->GetValue(i);
        if (!value->SearchButtonVisible()) continue;
        const QRect button = value->SearchButtonRect();
        DrawButton(ACanvas, button, QString(), value->SearchButtonState());
        const QPixmap& glyph = FControl->SearchLookupBitmap();
        // The glyph's size is taken in logical pixels, so a high-resolution picture is not counted
        // as too wide. The margin found from the widths is used in both directions: a button 20
        // wide and a glyph 16 wide give 2 across and 2 down.
        const int32_t shift = (button.width() - int32_t(glyph.deviceIndependentSize().width())) / 2;
        ACanvas.drawPixmap(button.topLeft() + QPoint(shift, shift), glyph);
    }
}

void TQueryEditor_Painter::DrawAdditionalProp(QPainter& ACanvas, TQueryEditor_AdditionalPropViewInfo* ARow) {
    Text(ACanvas, fcfConditionField, Colour(FControl->FontColor(fcfConditionField)),
         ARow->PropRect().topLeft() + QPoint(1, 1), ARow->PropText());
    // Without a value view only the property's name is drawn.
    if (TQueryEditor_EditorViewInfo* view = ARow->ValueViewInfo()) DrawEditorValue(ACanvas, *view);
}

// The root row carries the headings of the two columns and condition rows the boxes themselves;
// other rows leave the columns empty.
void TQueryEditor_Painter::DrawCheckBoxes(QPainter& ACanvas, TQueryEditor_CustomRowViewInfo* ARow) {
    if (ARow->IsRoot()) {
        const QFontMetrics metrics(FControl->font());
        const auto header = [&](const QRect& AColumn, const QString& AText) {
            const QRect box(AColumn.x(), 0, metrics.horizontalAdvance(AText) + 4, metrics.height() + 2);
            // The heading is centred in height but starts at the column's left edge: a column 24
            // high and a box 17 high leave 3 pixels above.
            const QRect centred = box.translated(0, AColumn.y() + (AColumn.height() - box.height()) / 2);
            ACanvas.save();
            ACanvas.setPen(Colour(TStyleColors::WindowText));
            TextDraw(ACanvas, centred.x() + 1, centred.y() + 1, AText);
            ACanvas.restore();
        };
        header(ARow->ReadOnlyRect(), rsReadOnly);
        header(ARow->VisibleRect(), rsVisible);
        return;
    }
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(ARow);
    if (!item) return;
    const auto check = [&](const QRect& ARect, bool AChecked, TQueryEditor_ButtonState AState) {
        QStyleOptionButton box;
        box.initFrom(FControl);
        box.rect = ARect;
        // As with the buttons, the control's own focus and mouse state must not show on the boxes;
        // hovering is put back for the box that is actually hot.
        box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        box.state |= AChecked ? QStyle::State_On : QStyle::State_Off;
        if (AState == TQueryEditor_ButtonState::Hot) box.state |= QStyle::State_MouseOver;
        if (AState == TQueryEditor_ButtonState::Disabled) box.state &= ~QStyle::State_Enabled;
        FControl->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &ACanvas, FControl);
    };
    check(item->ReadOnlyCheckBoxRect(), item->GetReadOnly(), item->ReadOnlyState());
    check(item->VisibleRectCheckBoxRect(), item->Visible(), item->VisibleState());
}

// ---------------------------------------------------------------------------------------------
// The control's layout and scrolling

const QPixmap& TQueryEditor::RootBitmap() {
    // The picture is fetched on first use and kept until SetIcons() clears it. A missing icon
    // source is treated like a missing icon and throws, and as nothing is cached then, the next
    // call tries again.
    if (!fBitmapRoot.isNull()) return fBitmapRoot;
    const int index = fIcons ? fIcons->GetIndexByName(QStringLiteral("Search")) : -1;
    if (index < 0) throw Exception(QStringLiteral("\"Search\" icon is missing in the Icons data class"));
    fBitmapRoot = fIcons->Pixmap(index);
    return fBitmapRoot;
}

const QPixmap& TQueryEditor::SearchLookupBitmap() {
    if (!fBitmapSearchLookup.isNull()) return fBitmapSearchLookup;
    // The search buttons use the root's picture, so this call can throw for the same reason as
    // RootBitmap().
    fBitmapSearchLookup = RootBitmap();
    return fBitmapSearchLookup;
}

// Both cached pictures are dropped, otherwise those from the previous source would go on being
// drawn. A null source is accepted here; it shows as an exception once a picture is needed.
void TQueryEditor::SetIcons(IIconSource* AValue) {
    fIcons = AValue;
    fBitmapRoot = QPixmap();
    fBitmapSearchLookup = QPixmap();
    viewport()->update();
}

// Exceptions stop here because Qt does not support letting them pass through its event handling.
void TQueryEditor::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    try {
        fViewInfo->Paint(painter);
    } catch (const std::exception&) {
        // A row that cannot be drawn (the "Search" icon missing) leaves the rest unpainted; the
        // failure is the view info's to raise to a caller that paints it.
    }
}

// Lays out again after a change, pulls back scroll offsets that have become too large, and then
// brings the scroll bars into line. Each correction of an offset needs another Calc(), since the
// offsets are part of the row positions.
void TQueryEditor::DoLayoutChange() {
    if (!testAttribute(Qt::WA_WState_Created)) return;
    // While a drop-down list or the popup is open the layout stays as it is, so the rows do not
    // move away beneath it.
    if (fComboBox && fComboBox->view()->isVisible()) return;
    if (fDataClassesPopup && fDataClassesPopup->isVisible()) return;
    fCheckBoxesCorrection = 0;
    if (fOptions->ShowDesignerExtended()) {
        const QFontMetrics metrics(font());
        // The room for the two check box columns: both headings plus a scaled margin of 30. It is
        // 0 outside the extended designer.
        fCheckBoxesCorrection = metrics.horizontalAdvance(rsVisible) + metrics.horizontalAdvance(rsReadOnly) + Scaled(30);
    }
    fViewInfo->Calc();
    const int32_t height = fViewInfo->RowHeight();
    const QRect client = viewport()->rect();
    if (fOptions->ScrollBars() & Qt::Vertical)
        while (fTopVisibleRow >= 1 &&
               BottomOf(client) - BottomOf(fViewInfo->AddConditionRect()) >= height + Scaled(2)) {
            // Scrolls back while a whole row would fit under the add-condition button, as after
            // rows are removed. With rows of 24, a margin of 2 and 80 pixels free, the gap shrinks
            // to 56, 32 and 8, so three rows come back. Recalculating moves the button down, which
            // is what ends the loop.
            --fTopVisibleRow;
            fViewInfo->Calc();
        }
    if (fOptions->ScrollBars() & Qt::Horizontal) {
        // The unused width to the right of the widest row. With a right edge of 400, an offset of
        // 120, a widest row of 450 and a margin of 2 it is 68, so the offset drops to 52; it does
        // not go below 0.
        const int32_t free = RightOf(GetInnerClientBounds()) + fLeftOffset - fViewInfo->MaxRowWidth() - Scaled(2);
        if (fLeftOffset >= 1 && free >= 1) {
            fLeftOffset = std::max(fLeftOffset - free, 0);
            fViewInfo->Calc();
        }
    }
    // Comes after both corrections, so the bars are given the final offsets.
    InitScrollBarsParameters();
    viewport()->update();
}

void TQueryEditor::InitScrollBarsParameters() {
    const int32_t height = fViewInfo->RowHeight();
    // A height of 0 means that no layout has taken place, and the page size below divides by it.
    if (height == 0) return;
    const QRect inner = GetInnerClientBounds();
    const bool vertical = fOptions->ScrollBars() & Qt::Vertical;
    const bool horizontal = fOptions->ScrollBars() & Qt::Horizontal;
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    {
        // Blocked so that setting the range and value does not emit valueChanged() and scroll the
        // control again from within its own layout.
        const QSignalBlocker blocked(verticalScrollBar());
        const int32_t page = std::max(inner.height() / height, 1);
        // Counts in rows, with one added for the line of the add-condition button: 20 rows and a
        // page of 8 give a maximum of 13, where rows 13 to 19 and the button fill the 8 lines.
        verticalScrollBar()->setRange(0, vertical ? std::max(GetRowCount() - page + 1, 0) : 0);
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setValue(fTopVisibleRow);
    }
    const QSignalBlocker blocked(horizontalScrollBar());
    // Counts in pixels, unlike the vertical bar: a widest row of 450 in a width of 400 gives a
    // range of 0 to 50.
    horizontalScrollBar()->setRange(0, horizontal ? std::max(fViewInfo->MaxRowWidth() - inner.width(), 0) : 0);
    horizontalScrollBar()->setPageStep(std::max(inner.width(), 1));
    horizontalScrollBar()->setSingleStep(8);
    horizontalScrollBar()->setValue(fLeftOffset);
}

void TQueryEditor::SetTopVisibleRow(int32_t AValue) {
    const int32_t height = fViewInfo->RowHeight();
    const int32_t fit = height > 0 ? GetInnerClientBounds().height() / height : 0;
    // Leaves room for the add-condition line below the last row: 20 rows with 8 fitting allow at
    // most 13. The lower limit is applied last, so a list shorter than the view stays at 0.
    const int32_t value = std::max(std::min(AValue, GetRowCount() - fit + 1), 0);
    // An unchanged position returns without a new layout, which matters when a request beyond
    // either end is repeated.
    if (value == fTopVisibleRow) return;
    fTopVisibleRow = value;
    LayoutChanged();
}

void TQueryEditor::SetLeftOffset(int32_t AValue) {
    const QRect inner = GetInnerClientBounds();
    int32_t value = std::min(AValue, fViewInfo->MaxRowWidth() + inner.x() - RightOf(inner) + 1);
    // Rows narrower than the view make the limit negative; that case, and a control without
    // horizontal scrolling, go back to offset 0.
    if (value < 0 || !(fOptions->ScrollBars() & Qt::Horizontal)) value = 0;
    if (value == fLeftOffset) return;
    fLeftOffset = value;
    LayoutChanged();
}

// Scrolls just far enough to show the focused row and the focused area in it. Both offsets are set
// directly instead of through their setters, so one layout at the end covers both directions.
void TQueryEditor::EnsureRowVisible() {
    if (!testAttribute(Qt::WA_WState_Created) || !fFocusedInfo.Row) return;
    const int32_t height = fViewInfo->RowHeight();
    TQueryEditor_CustomRowViewInfo* row = fFocusedInfo.Row;
    const TQueryEditor_HitTest area = fFocusedInfo.HitTest;
    if ((fOptions->ScrollBars() & Qt::Vertical) && height > 0) {
        const int32_t index = std::max(FocusedRowIndex(), 0);
        if (index < fTopVisibleRow) {
            fTopVisibleRow = index;
        } else {
            // The rectangles still belong to the old scroll position, so the loop keeps its own
            // count of how far the bottom edge moves. A bottom at 330 in a view ending at 300 with
            // rows of 24 goes to 306 and 282, two rows further.
            int32_t bottom = BottomOf(area == fhtAddCondition ? fViewInfo->AddConditionRect() : row->RowRect());
            const int32_t clientBottom = BottomOf(viewport()->rect());
            // The row count bounds the loop when the view is too low to hold even one row.
            while (bottom > clientBottom && fTopVisibleRow < GetRowCount()) {
                ++fTopVisibleRow;
                bottom -= height;
            }
        }
    }
    if ((fOptions->ScrollBars() & Qt::Horizontal) && area != fhtChkVisible && area != fhtChkReadOnly) {
        QRect target = fViewInfo->AreaRect(row, area, fFocusedInfo.ValueIndex);
        // Widens the demand by 4 pixels to the left for a row without a parent, so that the margin
        // before its button comes into view too.
        if (area == fhtButton && !row->Parent()) target.translate(-4, 0);
        // An empty target skips the horizontal step, so the view does not shift sideways under the
        // open popup.
        if (area == fhtDataClass && fDataClassesPopup && fDataClassesPopup->isVisible()) target = QRect();
        if (!target.isEmpty()) {
            const QRect inner = GetInnerClientBounds();
            const int32_t left = target.x();
            const int32_t limit = RightOf(inner) - Scaled(2);
            // The right edge is brought in first and the left edge second, so for an area wider
            // than the view its beginning wins.
            if (RightOf(target) >= RightOf(inner)) target.translate(limit - RightOf(target), 0);
            if (target.x() < inner.x()) target.translate(inner.x() - target.x(), 0);
            // The offset changes by as much as the target was moved, in the opposite direction. A
            // target from 420 to 480 with the limit at 398 moves by -82, so an offset of 30
            // becomes 112.
            fLeftOffset = std::max(fLeftOffset - (target.x() - left), 0);
        }
    }
    LayoutChanged();
}
