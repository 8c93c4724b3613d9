// The page designer's drag handles and rectangle modifiers.
#include "desktop/ui/ide/UI.js.ide.designer.handles.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEvents.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

// Drag handles that size the designer's selected control, and the table of rectangle adjustments
// by widget class. A press stores the offset from the pointer to the handle's centre in
// _ClickOrigin; each later UpdateChildSize call adds it to the pointer, rebuilds the rectangle
// around the fixed side or corner, and passes it to the designer with the edges that moved. The
// handles change no control themselves: geometry comes from and returns to IDragHandleDesigner. A
// new handle starts hidden, 8 pixels in size when it has no designer.
TDragHandle::TDragHandle(IDragHandleDesigner* ADesigner, TDragHandleEdge AHorizontalFix,
                         TDragHandleEdge AVerticalFix, Qt::CursorShape ACursor)
    : _HorizontalFix(AHorizontalFix), _VerticalFix(AVerticalFix), _Designer(ADesigner),
      _Size(ADesigner ? ADesigner->DragHandleSize() : 8) {
    hide();
    setCursor(ACursor);
    resize(_Size, _Size);
}

// Resizing keeps the top left corner, so the handle is no longer centred on its anchor until it is
// positioned again.
void TDragHandle::SetSize(int AValue) {
    _Size = AValue;
    resize(AValue, AValue);
}

// AX and AY are in the handle's own coordinates. With a size of 8 the half is 4: a press at 1
// stores 3 and a press at 6 stores -2, so pointer plus offset is the handle's centre and the
// dragged edge doesn't jump to the pointer.
void TDragHandle::SetSizingOrigin(int AX, int AY) {
    const int half = width() / 2;
    // A handle too narrow for a centre keeps the origin.
    if (half == 0) return;
    const auto part = [half](int AValue, int& AOrigin) {
        if (AValue < half)
            AOrigin = half - AValue;
        else if (AValue > half)
            AOrigin = -(AValue % half);
    };
    part(AX, _ClickOrigin.rx());
    part(AY, _ClickOrigin.ry());
}

int TDragHandle::GetRectSide(const TDesignRect& ARect, TDragHandleEdge AEdge) {
    switch (AEdge) {
    case dheLeft:
        return ARect.Left;
    case dheTop:
        return ARect.Top;
    case dheRight:
        return ARect.Right;
    case dheBottom:
        return ARect.Bottom;
    }
    // An edge value that names none of the four sides yields 0.
    return 0;
}

void TDragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TUIView* view = nullptr;
    if (auto* designed = dynamic_cast<IPageDesignerControl*>(_Control.data())) view = designed->View();
    // Without a control, or with one that has no view, the handle takes the normal colour; only a
    // view that reports itself invisible switches it.
    const bool shown = !_Control || !view || view->GetVisible();
    const QColor brush = TStyleColors::ToQColor(shown ? SBrushColor : SHiddenBrushColor);
    const bool cut = _Control && _Designer && _Designer->IsCutControl(_Control);
    const QRect all = rect();
    if (cut) {
        // The hatch over the handle's own background.
        painter.fillRect(all, palette().window());
        painter.fillRect(all, QBrush(brush, Qt::DiagCrossPattern));
    } else {
        painter.fillRect(all, brush);
    }
    painter.setPen(QPen(TStyleColors::ToQColor(SPenColor), 0));
    painter.setBrush(Qt::NoBrush);
    // Qt draws a one pixel outline one pixel beyond the rectangle's width and height, so without
    // the reduction the right and bottom lines would be clipped.
    painter.drawRect(all.adjusted(0, 0, -1, -1));
}

bool TDragHandle::CanPlace() const {
    return parentWidget() && _Control && _ControlParent;
}

// Dereferences the parent, the control and its parent unchecked, so CanPlace must hold first. The
// detour over global coordinates is needed because the control may sit in a different parent than
// the handle.
TDesignRect TDragHandle::ChildRectInParent() const {
    const QPoint global = _ControlParent->mapToGlobal(_Control->geometry().topLeft());
    const QPoint local = parentWidget()->mapFromGlobal(global);
    return TDesignRect::Of(QRect(local, _Control->size()));
}

void TVerticalDragHandle::UpdateChildSize(int, int AY) {
    const TDesignRect drag = _Designer->GetDragRect();
    // The side that stays put is read from the control's rectangle, not the dragged one, whose
    // sides swap roles when the pointer crosses over.
    const int a = GetRectSide(_Designer->GetChildRect(), _VerticalFix);
    if (AY == drag.Top || AY == drag.Bottom) return;
    TDesignRect rect = drag;
    // With a fixed bottom of 60 and no offset, a pointer at 30 gives 30 to 60 with the top moving;
    // pulled on to 75 it gives 60 to 75 with the bottom moving, so Top stays above Bottom.
    if (AY < a) {
        rect.Top = AY + _ClickOrigin.y();
        rect.Bottom = a;
        _Designer->UpdateDragRect(rect, EdgeSet(dheTop));
    } else {
        rect.Top = a;
        rect.Bottom = AY + _ClickOrigin.y();
        _Designer->UpdateDragRect(rect, EdgeSet(dheBottom));
    }
}

void THorizontalDragHandle::UpdateChildSize(int AX, int) {
    const TDesignRect drag = _Designer->GetDragRect();
    const int a = GetRectSide(_Designer->GetChildRect(), _HorizontalFix);
    if (AX == drag.Right || AX == drag.Left) return;
    TDesignRect rect = drag;
    // The same crossing rule sideways: right of the fixed side the right edge follows the pointer,
    // otherwise the left one does.
    if (AX > a) {
        rect.Left = a;
        rect.Right = AX + _ClickOrigin.x();
        _Designer->UpdateDragRect(rect, EdgeSet(dheRight));
    } else {
        rect.Left = AX + _ClickOrigin.x();
        rect.Right = a;
        _Designer->UpdateDragRect(rect, EdgeSet(dheLeft));
    }
}

void TMultiDirectionalDragHandle::UpdateChildSize(int AX, int AY) {
    const TDesignRect child = _Designer->GetChildRect();
    const int a = GetRectSide(child, _HorizontalFix);
    const int b = GetRectSide(child, _VerticalFix);
    const int x = AX + _ClickOrigin.x();
    const int y = AY + _ClickOrigin.y();
    // The quadrant around the fixed corner decides which two edges follow. A pointer level with
    // that corner on either axis matches no branch, and the last rectangle stays.
    if (AX > a && AY > b)
        _Designer->UpdateDragRect({a, b, x, y}, EdgeSet(dheRight) | EdgeSet(dheBottom));
    else if (AX < a && AY > b)
        _Designer->UpdateDragRect({x, b, a, y}, EdgeSet(dheLeft) | EdgeSet(dheBottom));
    else if (AX > a && AY < b)
        _Designer->UpdateDragRect({a, y, x, b}, EdgeSet(dheTop) | EdgeSet(dheRight));
    else if (AX < a && AY < b)
        _Designer->UpdateDragRect({x, y, a, b}, EdgeSet(dheLeft) | EdgeSet(dheTop));
}

// Near and Far centre the handle on the edge, Middle between both edges. For edges 10 and 110 and
// size 8 the results are 6, 106 and 56.
QPoint DragHandlePosition(const TDragHandleRow& ARow, const TDesignRect& R, int W, int H) {
    const auto at = [](TDragHandleAt AAt, int ANear, int AFar, int ASize) {
        switch (AAt) {
        case TDragHandleAt::Near:
            return ANear - ASize / 2;
        case TDragHandleAt::Middle:
            return ANear + (AFar - ANear - ASize) / 2;
        case TDragHandleAt::Far:
            return AFar - ASize / 2;
        }
        return ANear;
    };
    return {at(ARow.X, R.Left, R.Right, W), at(ARow.Y, R.Top, R.Bottom, H)};
}

// The table is searched in order and the first match wins. None of these classes derives from
// another, so their order is free now; a subclass with its own modifier would have to precede its
// base.
TRectModifiers::TRectModifiers() {
    for (const QMetaObject* edit : {&QLineEdit::staticMetaObject, &QTextEdit::staticMetaObject,
                                    &QPlainTextEdit::staticMetaObject})
        _Dict.emplace_back(edit, std::make_unique<TInflatingRectModifier>(1));
    for (const QMetaObject* list : {&QAbstractItemView::staticMetaObject, &QComboBox::staticMetaObject})
        _Dict.emplace_back(list, std::make_unique<TInflatingRectModifier>(1));
}

// Subclasses match through their base, so a QListWidget gets the QAbstractItemView entry; null and
// unlisted classes get the default. The reference belongs to this table and must not outlive it.
const TRectModifier& TRectModifiers::GetForControl(const QWidget* AControl) const {
    if (AControl)
        for (const auto& [metaObject, modifier] : _Dict)
            if (AControl->metaObject()->inherits(metaObject)) return *modifier;
    return _DefaultRectModifier;
}
