// The designer's single selection, the geometry it writes into the selected view, the hover
// hint, and the read-only and enabled looks.
#include "desktop/ui/ide/UI.js.ide.designer.h"

#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.AlignLayout.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>

namespace {

int64_t Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

TUIAlign AlignOf(QWidget* AControl) {
    // A control for which TAlignLayout knows no alignment counts as free and not as docked.
    const TAlignedControl* aligned = TAlignLayout::AlignedOf(AControl);
    return aligned ? aligned->Align() : alNone;
}

} // namespace

QWidget* TPageDesignerControl::GetOwnedControl(QWidget* AControl) const {
    // The walk starts at AControl itself, so a press on an inner widget finds the designed control
    // around it. A control that is not owned, has no name or is not a designed one is skipped in
    // favour of its parent; past the topmost parent the answer is null.
    for (QWidget* control = AControl; control; control = control->parentWidget())
        if (IsOwnedControl(control) && !control->objectName().isEmpty() &&
            dynamic_cast<IPageDesignerControl*>(control))
            return control;
    return nullptr;
}

QWidget* TPageDesignerControl::GetOwnedParent(QWidget* AControl) const {
    // Starting one level up keeps AControl itself from being the answer.
    return AControl ? GetOwnedControl(AControl->parentWidget()) : nullptr;
}

void TPageDesignerControl::SetSelectedControl(QWidget* AControl) {
    // Selecting the same control again does nothing, so OnControlSelected is not called twice for
    // it.
    if (AControl == _SelectedControl) return;
    // A null, a control that is not owned and a missing page panel all lead to the branch that
    // clears the selection.
    if (_PagePanel && AControl && IsOwnedControl(AControl)) {
        _SelectedControl = AControl;
        _Parent = AControl->parentWidget();
        _DragRect = TDesignRect::Of(AControl->geometry());
        for (const auto& handle : _DragHandles) {
            handle->SetControl(AControl);
            handle->SetControlParent(_Parent);
            // Qt hides a widget when it gets a parent, so show has to follow setParent. raise then
            // puts the handle above its sibling widgets.
            handle->setParent(_DesignerPanel);
            handle->UpdatePosition();
            handle->show();
            handle->update();
            handle->raise();
        }
    } else {
        _SelectedControl = nullptr;
        _Parent = nullptr;
        _DragRect = {};
        for (const auto& handle : _DragHandles) {
            handle->hide();
            handle->setParent(nullptr);
            handle->SetControl(nullptr);
            handle->SetControlParent(nullptr);
        }
    }
    _OldRect = {};
    // Called once the fields and handles are set, so the properties mask and the callback meet the
    // finished selection.
    ControlSelected();
}

TUIView* TPageDesignerControl::GetSelectedView() const {
    auto* designed = dynamic_cast<IPageDesignerControl*>(_SelectedControl.data());
    return designed ? designed->View() : nullptr;
}

bool TPageDesignerControl::IsCutControl(const QWidget* AControl) const {
    return AControl && AControl == _clipboardControl && _clipboardOperation == coCut;
}

TDesignRect TPageDesignerControl::GetChildRect() const {
    return _SelectedControl ? TDesignRect::Of(_SelectedControl->geometry()) : TDesignRect();
}

// Writes to the view the values in which _DragRect differs from the widget and tells whether any
// was written. The rectangle is in display pixels, so each value is descaled on its way to the
// setter.
bool TPageDesignerControl::UpdateCurrentViewBounds() {
    QWidget* s = _SelectedControl;
    TUIView* v = GetSelectedView();
    if (!s || !v) return false;
    bool changed = false;
    const auto set = [&](void (TUIView::*ASetter)(const TVariant&), int AValue) {
        (v->*ASetter)(TVariant(int32_t(DescaleValue(AValue))));
        changed = true;
    };
    const auto height = [&] {
        if (_DragRect.Height() != s->height()) set(&TUIView::SetHeight, _DragRect.Height());
    };
    const auto width = [&] {
        if (_DragRect.Width() != s->width()) set(&TUIView::SetWidth, _DragRect.Width());
    };
    switch (AlignOf(s)) {
    case alNone:
        if (_DragRect.Left != s->x()) set(&TUIView::SetLeft, _DragRect.Left);
        if (_DragRect.Top != s->y()) set(&TUIView::SetTop, _DragRect.Top);
        height();
        width();
        break;
    case alTop:
    case alBottom:
        // For a docked control the drag only proposes a place. The widget is moved there, Realign
        // lays out the parent, and the y found afterwards goes to the view. Left and width are not
        // written, even if the drag changed them.
        if (_DragRect.Top != s->y()) {
            s->move(s->x(), _DragRect.Top);
            TAlignLayout::Realign(s->parentWidget());
            set(&TUIView::SetTop, s->y());
        }
        height();
        break;
    case alLeft:
    case alRight:
        if (_DragRect.Left != s->x()) {
            s->move(_DragRect.Left, s->y());
            TAlignLayout::Realign(s->parentWidget());
            set(&TUIView::SetLeft, s->x());
        }
        width();
        break;
    // Any other alignment takes no bounds from a drag.
    default:
        break;
    }
    return changed;
}

void TPageDesignerControl::UpdateChildPos(QWidget*, int AX, int AY) {
    // An event at the press point itself is ignored, so a plain click does not snap a control that
    // lies off the grid.
    if (QPoint(AX, AY) == _ButtonDownOrigin || !_SelectedControl) return;
    _LastMouseMove = Now();
    DrawFocusRect(true);
    QWidget* s = _SelectedControl;
    if (_SnapToGrid && _GridGap > 0) {
        // The offset keeps the control's own distance from the grid lines. At x 13 with a gap of 8
        // the remainder is 5, so the control is dragged through 5, 13, 21 and so on.
        _DragRect.Left = AlignToGrid(AX - _ClickOrigin.x(), s->x() % _GridGap);
        _DragRect.Top = AlignToGrid(AY - _ClickOrigin.y(), s->y() % _GridGap);
    } else {
        _DragRect.Left = AX - _ClickOrigin.x();
        _DragRect.Top = AY - _ClickOrigin.y();
    }
    // Right and bottom are left plus width and top plus height, one more than QRect's right() and
    // bottom() would give. A move therefore keeps the size.
    _DragRect.Right = _DragRect.Left + s->width();
    _DragRect.Bottom = _DragRect.Top + s->height();
    if (_DragMode == dmImmediate)
        UpdateCurrentViewBounds();
    else
        DrawFocusRect(false);
}

void TPageDesignerControl::UpdateDragRect(const TDesignRect& ARect, TDragHandleEdges AEdges) {
    _DragRect = ARect;
    if (_SnapToGrid) {
        // Only the edges the handle drags are snapped. Sizing on the right thus leaves the left
        // edge of an off-grid control where it is.
        if (AEdges & EdgeSet(dheLeft)) _DragRect.Left = AlignToGrid(_DragRect.Left, 0);
        if (AEdges & EdgeSet(dheTop)) _DragRect.Top = AlignToGrid(_DragRect.Top, 0);
        if (AEdges & EdgeSet(dheRight)) _DragRect.Right = AlignToGrid(_DragRect.Right, 0);
        if (AEdges & EdgeSet(dheBottom)) _DragRect.Bottom = AlignToGrid(_DragRect.Bottom, 0);
    }
    if (_DragMode == dmImmediate)
        UpdateCurrentViewBounds();
    else
        DrawFocusRect(false);
}

void TPageDesignerControl::MoveChild(int ADX, int ADY) {
    QWidget* s = _SelectedControl;
    TUIView* v = GetSelectedView();
    if (!CanMoveControl(s) || !v) return;
    // ADX and ADY count in the view's units, so they are added after descaling. The geometry is
    // read back afterwards because the control may end up elsewhere than asked, for instance when
    // it is docked.
    v->SetLeft(TVariant(int32_t(DescaleValue(s->x()) + ADX)));
    v->SetTop(TVariant(int32_t(DescaleValue(s->y()) + ADY)));
    _DragRect = TDesignRect::Of(s->geometry());
    UpdateDragHandlesPosition();
    ControlModified();
}

void TPageDesignerControl::ResizeChild(int ADW, int ADH) {
    QWidget* s = _SelectedControl;
    TUIView* v = GetSelectedView();
    if (!CanResizeControl(s) || !v) return;
    v->SetWidth(TVariant(int32_t(DescaleValue(s->width()) + ADW)));
    v->SetHeight(TVariant(int32_t(DescaleValue(s->height()) + ADH)));
    _DragRect = TDesignRect::Of(s->geometry());
    UpdateDragHandlesPosition();
    ControlModified();
}

bool TPageDesignerControl::FocusNextChild(bool AForward) {
    if (_ControlInfos.empty()) return false;
    const auto count = qsizetype(_ControlInfos.size());
    qsizetype next = AForward ? 0 : count - 1;
    if (_SelectedControl && _SelectedControl != _PagePanel) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < count; ++i)
            if (_ControlInfos[size_t(i)]->Control() == _SelectedControl) index = i;
        // A selected control that is not in the list leaves the selection as it is.
        if (index < 0) return false;
        // With three controls, forward from 2 gives (2 + 1) % 3 = 0 and backward from 0 gives (0 +
        // 3 - 1) % 3 = 2. Adding the count first keeps the backward value from going negative.
        next = AForward ? (index + 1) % count : (index + count - 1) % count;
    }
    SetSelectedControl(_ControlInfos[size_t(next)]->Control());
    return true;
}

void TPageDesignerControl::OnHintTimerShow() {
    if (!_Enabled || _State != fdsReady) return;
    // UpdateChildPos stamps _LastMouseMove, so a hint waits at least 51 ms after the last step of
    // a move.
    if (Now() - _LastMouseMove < 51) return;
    const QPoint cursor = QCursor::pos();
    QWidget* window = QApplication::widgetAt(cursor);
    if (!window) {
        HideHint();
        return;
    }
    QWidget* control = window->childAt(window->mapFromGlobal(cursor));
    // childAt answers null where no child lies under the point, so the widget itself is taken.
    if (!control) control = window;
    control = GetOwnedControl(control);
    // A control is not hinted twice in a row; MouseMoveHandler forgets it when the pointer reaches
    // an empty part of the surface.
    if (!control || control == _LastHintedControl || control == _PagePanel) return;
    auto* designed = dynamic_cast<IPageDesignerControl*>(control);
    TUIView* view = designed ? designed->View() : nullptr;
    if (!view) return;
    _LastHintedControl = control;
    _ToolTip->setText(QStringLiteral("%1: %2%3Origin: %4, %5; Size: %6, %7")
                          .arg(control->objectName(), view->JsClass(), QStringLiteral("\r\n"))
                          .arg(control->x())
                          .arg(control->y())
                          .arg(control->width())
                          .arg(control->height()));
    _ToolTip->adjustSize();
    _ToolTip->move(cursor + QPoint(20, 20));
    _ToolTip->show();
    _HintTimerHide->start();
}

void TPageDesignerControl::OnHintTimerHide() {
    _HintTimerHide->stop();
    HideHint();
}

TColor TPageDesignerControl::ActiveGridColor() {
    return TStyleColors::Window;
}

TColor TPageDesignerControl::ReadOnlyGridColor() {
    return TStyleColors::BtnFace;
}

void TPageDesignerControl::ApplyActiveLook() {
    const bool active = !_ReadOnly && _Enabled;
    if (_DesignerPanel) {
        if (active) {
            _DesignerPanel->setGraphicsEffect(nullptr);
        } else {
            // The panel takes ownership of the effect and deletes the one set before, so repeated
            // calls do not pile effects up.
            auto* effect = new QGraphicsOpacityEffect(_DesignerPanel);
            // The divisor is a floating-point number because an integer division would turn every
            // alpha below 255 into 0.
            effect->setOpacity(SInactiveAlpha / 255.0);
            _DesignerPanel->setGraphicsEffect(effect);
        }
    }
    for (QListWidget* palette : {PaletteStandard, PaletteCompound, PaletteTemplate})
        palette->setEnabled(active);
    ViewPropertiesMask->SetReadOnly(!active);
    ViewPropertiesMask->SetColor(active ? ActiveGridColor() : ReadOnlyGridColor());
}

void TPageDesignerControl::SetReadOnly(bool AValue) {
    if (_ReadOnly == AValue) return;
    _ReadOnly = AValue;
    ApplyActiveLook();
}

void TPageDesignerControl::SetEnabled(bool AValue) {
    if (_Enabled == AValue) return;
    _Enabled = AValue;
    ApplyActiveLook();
    if (AValue) {
        for (const auto& info : _ControlInfos)
            SetCursor(info.get());
    } else {
        // Clearing the selection also detaches the handles and reports a null control to
        // OnControlSelected.
        SetSelectedControl(nullptr);
        SetDragHandlesVisible(false);
        for (const auto& info : _ControlInfos)
            RestoreCursor(info.get());
    }
    UpdateDragHandlesPosition();
}

void TPageDesignerControl::ControlModified() {
    _IsModified = true;
    // The properties mask is refreshed before the callback, so the handler finds the new values in
    // it.
    UpdateControlViewPropertiesMask();
    if (OnControlModified) OnControlModified(_SelectedControl);
}

void TPageDesignerControl::ControlSelected() {
    InitControlViewPropertiesMask(_SelectedControl);
    if (OnControlSelected) OnControlSelected(_SelectedControl);
}

void TPageDesignerControl::ControlAdded() {
    _IsModified = true;
    if (OnControlAdded) OnControlAdded(_SelectedControl);
}

void TPageDesignerControl::ControlDeleted(QWidget* AControl, bool& AHandled) {
    _IsModified = true;
    // AHandled is passed on by reference, so the handler's answer reaches the caller; without a
    // handler it keeps the caller's value.
    if (OnControlDeleted) OnControlDeleted(AControl, AHandled);
}

void TPageDesignerControl::SetDrawGrid(bool AValue) {
    _DrawGrid = AValue;
    if (_DesignerPanel) _DesignerPanel->update();
}

void TPageDesignerControl::SetGridGap(int AValue) {
    _GridGap = AValue;
    if (_DesignerPanel) _DesignerPanel->update();
}

void TPageDesignerControl::SetClient(TYRClient* AValue) {
    _Client = AValue;
    ViewPropertiesMask->SetClient(AValue);
}

void TPageDesignerControl::SetIcons(TIconsImageList* AValue) {
    _Icons = AValue;
    ViewPropertiesMask->SetIcons(AValue);
}

void TPageDesignerControl::SetShowHints(bool AValue) {
    _ShowHints = AValue;
    // A hint that is already showing is not hidden here.
    if (AValue)
        _HintTimerShow->start();
    else
        _HintTimerShow->stop();
}

void TPageDesignerControl::SetDragHandleSize(int AValue) {
    _DragHandleSize = AValue;
    for (const auto& handle : _DragHandles)
        handle->SetSize(AValue);
}

void TPageDesignerControl::SetDragHandlesVisible(bool AValue) {
    _DragHandlesVisible = AValue;
    for (const auto& handle : _DragHandles) {
        // A handle without a parent belongs to no selection, and Qt would show it as a window of
        // its own.
        handle->setVisible(AValue && handle->parentWidget());
        handle->update();
    }
}

void TPageDesignerControl::SetDesignerPanel(TDesignerPanel* AValue) {
    _DesignerPanel = AValue;
    // A new panel needs nothing more here, since SetSelectedControl parents the handles to it at
    // the next selection.
    if (AValue) return;
    for (const auto& handle : _DragHandles) {
        handle->hide();
        handle->setParent(nullptr);
        handle->SetControl(nullptr);
        handle->SetDesigner(nullptr);
    }
    _PageView = nullptr;
}

void TPageDesignerControl::SetPagePanel(QWidget* APanel, TUIView* APageView) {
    _PagePanel = APanel;
    _PageView = APageView;
}

void TPageDesignerControl::SetCursor(TControlInfo* AInfo) {
    AInfo->SetDesignCursor();
}

void TPageDesignerControl::RestoreCursor(TControlInfo* AInfo) {
    AInfo->RestoreCursor();
}

void TPageDesignerControl::InvalidateDragHandles() {
    for (const auto& handle : _DragHandles)
        handle->update();
}

void TPageDesignerControl::UpdateDragHandlesPosition() {
    for (const auto& handle : _DragHandles)
        handle->UpdatePosition();
}
