// The design surface, the pointer handlers, the focus rectangle of the deferred drag mode and
// snapping to the grid.
#include "desktop/ui/ide/UI.js.ide.designer.h"

#include "desktop/ui/framework/UI.AlignLayout.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

// ---------------------------------------------------------------------------------------------
// TDesignerPanel

TDesignerPanel::TDesignerPanel(QWidget* AParent) : TVisualPanel(AParent) {
    setObjectName(QStringLiteral("DesignerPanel"));
    setContentsMargins(8, 8, 8, 8);
    // The surface fills with its own colour, so the grid and the outline lie on a known ground.
    SetParentColor(false);
    setFocusPolicy(Qt::ClickFocus);
}

TDesignerPanel::~TDesignerPanel() {
    // A widget's destructor deletes its children, and the drag handles are children of this panel
    // while a control is selected. This call unparents them first, so the designer does not lose
    // them with the panel.
    if (_Designer) _Designer->SetDesignerPanel(nullptr);
}

// Paints in three layers: the grid, the base class's painting, then the outline on top. The first
// painter is ended before the base call because Qt allows one active painter on a widget at a
// time.
void TDesignerPanel::paintEvent(QPaintEvent* AEvent) {
    QPainter painter(this);
    if (_Designer && _Designer->Enabled() && _Designer->DrawGrid() && _Designer->GridGap() > 0) {
        const int gap = _Designer->GridGap();
        // The tile is rebuilt when the gap changes and reused otherwise. It holds one black pixel
        // in its corner, so a gap of 8 puts dots at 0, 8, 16 and so on in both directions.
        if (fGridTileGap != gap) {
            QImage tile(gap, gap, QImage::Format_ARGB32_Premultiplied);
            tile.fill(Qt::transparent);
            tile.setPixel(0, 0, qRgb(0, 0, 0));
            fGridTile = QPixmap::fromImage(tile);
            fGridTileGap = gap;
        }
        painter.drawTiledPixmap(rect(), fGridTile);
    }
    painter.end();
    TVisualPanel::paintEvent(AEvent);
    // The dotted outline: every second pixel along (1, 1), (w - 1, 1), (w - 1, h - 1), (1, h - 1).
    QPainter outline(this);
    outline.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    const int w = width();
    const int h = height();
    QVector<QPoint> dots;
    // The counter runs on through all four sides, so the pattern does not restart at a corner.
    int step = 0;
    const auto run = [&](QPoint AFrom, QPoint ATo) {
        // d is a step of one pixel towards ATo. The loop ends on meeting ATo exactly, so a run
        // must be horizontal or vertical; ATo itself belongs to the next run. With w = 10 the top
        // side covers x 1 to 8 and dots 1, 3, 5 and 7, and the right side starts with a dot at x
        // 9.
        const QPoint d((ATo.x() > AFrom.x()) - (ATo.x() < AFrom.x()), (ATo.y() > AFrom.y()) - (ATo.y() < AFrom.y()));
        for (QPoint p = AFrom; p != ATo; p += d, ++step)
            if (step % 2 == 0) dots << p;
    };
    if (w > 2 && h > 2) {
        run({1, 1}, {w - 1, 1});
        run({w - 1, 1}, {w - 1, h - 1});
        run({w - 1, h - 1}, {1, h - 1});
        run({1, h - 1}, {1, 1});
    }
    outline.drawPoints(dots.data(), int(dots.size()));
}

void TDesignerPanel::resizeEvent(QResizeEvent* AEvent) {
    TVisualPanel::resizeEvent(AEvent);
    if (_Designer) _Designer->UpdateDragHandlesPosition();
}

void TDesignerPanel::keyPressEvent(QKeyEvent* AEvent) {
    if (!OnKeyDown) return TVisualPanel::keyPressEvent(AEvent);
    // The handler may change key, and zero says that it has used the key. Any other value ignores
    // the event, which Qt then passes to the parent widget.
    int key = AEvent->key();
    OnKeyDown(this, key, AEvent->modifiers());
    if (key == 0)
        AEvent->accept();
    else
        AEvent->ignore();
}

// ---------------------------------------------------------------------------------------------
// TFocusRectOverlay

TFocusRectOverlay::TFocusRectOverlay(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("FocusRect"));
    // The rectangle can lie under the pointer during a drag, so mouse events must pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void TFocusRectOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(Qt::black, 0, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------
// Pointer

QPoint TPageDesignerControl::ToParent(QPointF AGlobal) const {
    QWidget* parent = _Parent ? _Parent.data() : (_SelectedControl ? _SelectedControl->parentWidget() : nullptr);
    if (!parent) return AGlobal.toPoint();
    QPoint p = parent->mapFromGlobal(AGlobal.toPoint());
    // The pointer stays inside the parent's client rectangle while moving or sizing.
    if (_State != fdsReady && _Parent) {
        // A parent 300 wide allows x from 0 to 299. The inner max keeps the upper bound from
        // falling below 0 for an empty parent, which std::clamp does not permit.
        p.setX(std::clamp(p.x(), 0, std::max(0, _Parent->width() - 1)));
        p.setY(std::clamp(p.y(), 0, std::max(0, _Parent->height() - 1)));
    }
    return p;
}

void TPageDesignerControl::MouseDownHandler(QWidget* AReceiver, QMouseEvent* AEvent) {
    if (!_Enabled || !IsInDesignSurface(AReceiver)) return;
    if (!DesignSurfaceHasFocus()) {
        if (!_SelectedControl) _SelectedControl = _PagePanel;
        if (_PagePanel) _PagePanel->setFocus();
    }
    const QPoint p = AEvent->position().toPoint();
    QWidget* c = GetControlFromHandle(AReceiver);
    if (auto* handle = dynamic_cast<TDragHandle*>(c)) {
        StartSizing(handle, p);
        return;
    }
    QWidget* o = GetOwnedControl(c);
    if (!o) o = _PagePanel;
    if (!o) return;
    QWidget* t = nullptr;
    if (QWidget* under = o->childAt(o->mapFromGlobal(c->mapToGlobal(p)))) t = under;
    if (t && IsOwnedControl(t)) {
        SetSelectedControl(t);
    } else {
        if (!c) return;
        SetSelectedControl(o);
        t = o;
    }
    // The press point in the coordinates of the control's parent.
    QWidget* parent = t->parentWidget();
    const QPoint at = parent ? parent->mapFromGlobal(c->mapToGlobal(p)) : p;
    StartMoving(t, at.x(), at.y());
}

bool TPageDesignerControl::StartSizing(TDragHandle* AHandle, QPoint APoint) {
    if (!AHandle || !CanResizeControl(AHandle->Control())) return false;
    _CurrentDragHandle = AHandle;
    AHandle->SetSizingOrigin(APoint.x(), APoint.y());
    _State = fdsSizing;
    SetDragHandlesVisible(false);
    _DragRect = GetChildRect();
    _OldRect = {};
    HideHint();
    DrawFocusRect(false);
    return true;
}

bool TPageDesignerControl::StartMoving(QWidget* AControl, int AX, int AY) {
    if (!CanMoveControl(AControl)) {
        // A control that may not move, such as the page panel, is still selected by the press.
        SetSelectedControl(AControl);
        return false;
    }
    _ButtonDownOrigin = QPoint(AX, AY);
    HideHint();
    SetDragHandlesVisible(false);
    _DragRect = GetChildRect();
    _OldRect = {};
    // The pressed point inside the control. A press at (57, 40) on a control at (50, 30) gives (7,
    // 10), which UpdateChildPos subtracts from the pointer position so that the control does not
    // jump to the pointer. AControl must already be selected, since the position is read from
    // _SelectedControl.
    _ClickOrigin = QPoint(AX - _SelectedControl->x(), AY - _SelectedControl->y());
    _State = fdsMoving;
    DrawFocusRect(false);
    return true;
}

bool TPageDesignerControl::CanMoveControl(const QWidget* AControl) const {
    if (_ReadOnly || !_Enabled || !AControl || AControl == _PagePanel || AControl == _DesignerPanel) return false;
    auto* designed = dynamic_cast<const IPageDesignerControl*>(AControl);
    return designed && const_cast<IPageDesignerControl*>(designed)->View();
}

bool TPageDesignerControl::CanResizeControl(const QWidget* AControl) const {
    return CanMoveControl(AControl) && !dynamic_cast<const TAlignSplitter*>(AControl);
}

void TPageDesignerControl::MouseMoveHandler(QWidget* AReceiver, QMouseEvent* AEvent) {
    if (_State != fdsReady) {
        if (!_Enabled || !_DesignerPanel || !IsInDesignSurface(AReceiver) || !_SelectedControl) return;
        const QPoint p = ToParent(AEvent->globalPosition());
        if (_State == fdsMoving)
            UpdateChildPos(_SelectedControl->parentWidget(), p.x(), p.y());
        else if (_CurrentDragHandle)
            _CurrentDragHandle->UpdateChildSize(p.x(), p.y());
        return;
    }
    if (!_ShowHints || AReceiver != _DesignerPanel) return;
    QWidget* under = _DesignerPanel->childAt(AEvent->position().toPoint());
    if (!under) {
        HideHint();
        // Forgetting the control lets its hint show again when the pointer returns to it.
        _LastHintedControl = nullptr;
    }
}

void TPageDesignerControl::MouseUpHandler(QWidget* AReceiver, QMouseEvent*, bool AApply) {
    if (!_Enabled || _State == fdsReady || !_DesignerPanel) return;
    // CancelSizeMove passes no receiver and so skips this test.
    if (AReceiver && !IsInDesignSurface(AReceiver)) return;
    // The state goes back to ready before the remaining checks, so the gesture ends even if the
    // selected control has no view.
    _State = fdsReady;
    _CurrentDragHandle = nullptr;
    HideHint();
    if (!GetSelectedView()) return;
    DrawFocusRect(true);
    bool changed = false;
    if (AApply) {
        changed = UpdateCurrentViewBounds();
        UpdateDragHandlesPosition();
    }
    SetDragHandlesVisible(true);
    if (changed) ControlModified();
}

void TPageDesignerControl::CancelSizeMove() {
    MouseUpHandler(nullptr, nullptr, false);
}

void TPageDesignerControl::DrawFocusRect(bool AEraseOnly) {
    if (!_Parent || _DragMode != dmDeferred) return;
    // The overlay stands for the inverting draw: the old rectangle goes, the new one shows.
    _FocusRect->hide();
    if (AEraseOnly) return;
    const TRectModifier& modifier = _RectModifiers.GetForControl(_SelectedControl);
    // The modifier changes the rectangle shown, while _DragRect keeps the values meant for the
    // view. The result is in the parent's coordinates and is mapped through global ones into the
    // designer's.
    const TDesignRect r = modifier.Modify(_DragRect);
    const QPoint topLeft = mapFromGlobal(_Parent->mapToGlobal(QPoint(r.Left, r.Top)));
    _FocusRect->setGeometry(QRect(topLeft, QSize(r.Width(), r.Height())));
    _FocusRect->raise();
    _FocusRect->show();
    _OldRect = _DragRect;
}

int TPageDesignerControl::AlignToGrid(int AValue, int AOffset) const {
    if (!_SnapToGrid || _GridGap < 1) return AValue;
    // With a gap of 8 and no offset, 13 leaves 5, which is more than 4, and becomes 16; 12 leaves
    // 4 and becomes 8. The offset is added to the grid line found, so 13 with an offset of 3 gives
    // 19.
    const int r = AValue % _GridGap;
    int result = AValue + AOffset - r;
    if (r > _GridGap / 2) result += _GridGap;
    return result;
}

void TPageDesignerControl::HideHint() {
    if (_ToolTip && _ToolTip->isVisible()) _ToolTip->hide();
}
