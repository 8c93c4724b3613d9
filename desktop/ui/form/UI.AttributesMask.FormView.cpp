// The form view of the record form: the metrics all views share (character size, row height,
// level indent, info pane), the layout pass over the tree, the paint cycle in its fixed order, the
// focus rectangle, the entry of the hit test, the designer's Escape and the repaint of one view.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.Editors.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

using TRect = TAttributesMaskRect;

// Measures the font, lays out the tree of views and paints it from the results. Calc derives the
// shared sizes, runs the root's PrepareCalc and Calc from a start rectangle shifted by the scroll
// position, and then renews the focus rectangle. Paint and the hit tests read the bounds that pass
// left behind, so they depend on an up-to-date layout. InvalidateView tries the cheap way first,
// one view alone, and falls back to a full pass when its bounds change.
const QString STextHeight = QStringLiteral("\u00DCq");
const QString SEditText = QStringLiteral("\u00DCg");
const QString SDesignCaption = QStringLiteral("Attributes View");

} // namespace

// Only the width depends on the text; the height is that of the font, even for an empty text.
QSize TAttributesMaskCanvas::TextExtent(const QString& AText) const {
    const QFontMetrics metrics(Font, fDevice);
    return {metrics.horizontalAdvance(AText), metrics.height()};
}

TAttributesMask_View::TAttributesMask_View(TAttributesMask* AControl)
    : fControl(AControl), fPainter(std::make_unique<TAttributesMaskPainter>(AControl)), fCanvas(AControl->viewport()) {}

// Destroying the unique_ptr members needs the complete types of the painter and the measuring
// editor, which are included here.
TAttributesMask_View::~TAttributesMask_View() = default;

TUIFont* TAttributesMask_View::Font() const {
    return fControl->DefaultFont();
}

QPoint TAttributesMask_View::DesignMargin() const {
    return fControl->IsDesigner() ? QPoint(fCharWidth, fCharWidth) : QPoint(0, 0);
}

// Fixed measures win over real ones. Otherwise one editor is created and reused, and it gets the
// font anew on each call so that a font change is noticed.
int32_t TAttributesMask_View::GetEditHeight() {
    if (fMeasures) return fMeasures->EditHeight;
    if (!fEditMeasure) fEditMeasure = std::make_unique<TTextEditEx>();
    fEditMeasure->setFont(fControl->font());
    fEditMeasure->setText(SEditText);
    return fEditMeasure->sizeHint().height();
}

// ---------------------------------------------------------------------------------------------
// The layout pass

void TAttributesMask_View::Calc() {
    if (fControl->GetLoading() || !fControl->HandleAllocated()) return;
    {
        // The canvas lock goes on every way out of a layout pass.
        fCanvasLocked = true;
        // While the lock is held InvalidateView returns at once, so a view that changes during the
        // pass cannot start another one.
        const TScopeGuard lock([this] { fCanvasLocked = false; });
        fEnabled = fControl->isEnabled();
        QFont bold = fControl->font();
        bold.setBold(true);
        bold.setItalic(false);
        bold.setUnderline(false);
        bold.setStrikeOut(false);
        fCanvas.Font = bold;
        fCharWidth = fMeasures ? fMeasures->CharWidth : fCanvas.TextExtent(QStringLiteral("0")).width();
        fCharHeight = fMeasures ? fMeasures->CharHeight : fCanvas.TextExtent(STextHeight).height();
        fViewHeight = std::max(fControl->S(16), fCharHeight);
        fLevelIndent = 2 * fCharWidth;
        fMinValueWidth = 20 * fCharWidth;
        // With a character height of 15, a scaled minimum of 16, an editor of 22 and a scaled gap
        // of 4, a row is 26 high.
        fViewHeight = std::max(fViewHeight, GetEditHeight()) + fControl->S(4);
        fMaxViewWidth = 0;

        const TRect client = fControl->ClientBounds();
        const int32_t border = 2 * fControl->BorderSize();
        if (fControl->Options().InfoPane()) {
            fInfoPanelHeight = 2 * fViewHeight;
            fInfoPanelBounds = {0, client.Height() - fInfoPanelHeight, client.Width(), client.Height()};
            // Leaves room for the pane's two rows and one row of content.
            fControl->setMinimumHeight(border + 3 * fViewHeight + fControl->S(1));
        } else {
            fInfoPanelHeight = 0;
            fInfoPanelBounds = TRect();
            fControl->setMinimumHeight(border + fViewHeight + fControl->S(1));
        }

        const TRect inner = fControl->InnerClientBounds();
        const int32_t top = inner.Top - fControl->ScrollPosY();
        // Bounds come out in window coordinates: scrolled by 40, the first row starts 40 above the
        // inner area.
        const TRect start = {inner.Left - fControl->ScrollPosX(), top, inner.Right, top + fViewHeight};
        fMaxLabelWidth = 0;
        TAttributesMask_RootView* root = fControl->Root();
        root->PrepareCalc(start);
        root->Calc(start);
    }
    CalcFocusRect();
}

// Also writes to FocusedInfo: a hit test of 0 becomes the view's first place, and the hit area is
// renewed.
void TAttributesMask_View::CalcFocusRect() {
    fFocusRect = TRect();
    TAttributesMaskHitTestInfo& focused = fControl->FocusedInfo;
    if (!fControl->HandleAllocated() || !fControl->Root()->GetFirstFocusableView() || !focused.View) return;
    if (focused.HitTest == 0) focused.HitTest = focused.View->MinFocusableHitTest();
    focused.AdjustHitArea();
    fFocusRect = focused.HitArea;
    switch (focused.HitTest) {
    case htExpandButton:
        fFocusRect.Inflate(-fControl->V(3), -fControl->V(3));
        break;
    case htSheetTab:
    case htPanelCaption:
        fFocusRect.Inflate(1, 0);
        break;
    case htFieldLabel:
        fFocusRect.Inflate(1, 1);
        break;
    case htFieldValue:
        ++fFocusRect.Right;
        break;
    default:
        break;
    }
    const int32_t right = focused.View->Bounds().Right;
    // Nothing may stick out past the view's right edge. With that edge at 200, an area from 210 to
    // 260 shrinks to 200 to 200 and is dropped.
    fFocusRect.Left = std::min(fFocusRect.Left, right);
    fFocusRect.Right = std::min(fFocusRect.Right, right);
    if (fFocusRect.Left == fFocusRect.Right) fFocusRect = TRect();
}

// ---------------------------------------------------------------------------------------------
// Painting

bool TAttributesMask_View::FocusRectVisible() {
    // With tab navigation the rectangle shows only while the control has the focus; without it, it
    // stays visible.
    if (fFocusRect.IsEmpty() || fControl->IsSingleValued()) return false;
    return !fControl->Options().TabNavigation() || fControl->HasFocus();
}

void TAttributesMask_View::PaintBackground() {
    fCanvas.Painter->fillRect(fControl->ClientBounds().ToQRect(), TStyleColors::ToQColor(fControl->Color()));
}

// Later steps draw over earlier ones, so the focus rectangle comes after the views.
// fCanvas.Painter must be set before the call.
void TAttributesMask_View::Paint() {
    PaintBackground();
    fPainter->DrawView(fControl->Root());
    if (FocusRectVisible()) fPainter->DrawFocusRect(fFocusRect);
    if (fControl->Options().InfoPane()) fPainter->DrawInfoPane();
    // The frame of the scroll area draws the border itself.
    if (!fControl->ShowBorder() && fControl->IsDesignMode()) fPainter->DrawFocusBorder();
    if (fControl->IsDesignMode()) {
        fCanvas.Font = fControl->font();
        fPainter->DrawTexT(SDesignCaption, fControl->Root()->ExtBoundsWithoutMargins(), 36 | 64, true,
                           TStyleColors::ToQColor(fControl->FontColor()));
    }
    fCanvas.Painter->setBrush(Qt::NoBrush);
}

// ---------------------------------------------------------------------------------------------
// Hit tests, keys and the repaint of one view

void TAttributesMask_View::GetHitTestInfo(Qt::KeyboardModifiers AShift, const TAttributesMaskRect& ARect,
                                          bool AByMouse, TAttributesMaskHitTestInfo& AInfo) {
    // A rectangle that misses the root leaves AInfo without a view, which ProbeCandidate takes as
    // a refusal.
    AInfo.Clear();
    AInfo.Mouse = QPoint(ARect.Left, ARect.Top);
    AInfo.Shift = AShift;
    TAttributesMask_RootView* root = fControl->Root();
    if (root->ExtBounds().Intersects(ARect)) root->GetHitTestInfo(ARect, AByMouse, AInfo);
}

// The root sees the key first and can change it through the reference, so Escape moves to the
// parent only if it is still Escape. A view directly below the root keeps the focus.
void TAttributesMask_View::ProcessKeyDown(int32_t& AKey, Qt::KeyboardModifiers AShift) {
    fControl->Root()->ProcessKeyDown(fControl, AKey, AShift);
    if (!fControl->IsDesigner() || AKey != Qt::Key_Escape) return;
    TAttributesMask_BaseView* focused = fControl->GetFocusedView();
    if (!focused || !focused->Parent() || focused->Parent()->IsRoot()) return;
    fControl->SetFocusedView(focused->Parent());
}

void TAttributesMask_View::InvalidateView(TAttributesMask_BaseView* AView) {
    if (fControl->GetLoading() || fControl->Locked() || !fControl->HandleAllocated() || fCanvasLocked || !AView)
        return;
    // The view is laid out again in its old bounds; if they hold, no other view has to move and
    // repainting that area is enough.
    const TRect before = AView->ExtBounds();
    AView->Calc(before);
    if (!(AView->ExtBounds() == before)) {
        Calc();
        fControl->viewport()->update();
        return;
    }
    fControl->viewport()->update(before.ToQRect());
    // The focus rectangle can reach past the view, as a label's is widened by 1 on each side, so
    // that part is repainted separately.
    const bool inside = fFocusRect.Left >= before.Left && fFocusRect.Top >= before.Top &&
                        fFocusRect.Left < before.Right && fFocusRect.Top < before.Bottom &&
                        fFocusRect.Right <= before.Right && fFocusRect.Bottom <= before.Bottom;
    if (!inside) fControl->viewport()->update(fFocusRect.ToQRect());
}
