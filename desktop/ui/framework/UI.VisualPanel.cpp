// The base panels of the desktop's own controls: borderless, in the style's window colour or the
// parent's, with an optional thin border of a colour of their own and a design mode for designers.
#include "desktop/ui/framework/UI.VisualPanel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// Gives two kinds of widget, a plain panel and a scroll area, the same border, arrow key and
// visibility behaviour through a shared base that is not itself a widget. Each panel's event
// override first offers the event to TakesArrowKey, then lets Qt handle it, and last calls
// AfterEvent, which paints the frame and reports showing and hiding. Scaling rests on one PPI
// value, where 0 means that the screen is asked each time.
bool IsArrowKey(int AKey) {
    return AKey == Qt::Key_Left || AKey == Qt::Key_Right || AKey == Qt::Key_Up || AKey == Qt::Key_Down;
}

} // namespace

int TScaledControl::CurrentPPI() const {
    if (fCurrentPPI > 0) return fCurrentPPI;
    // Widget coordinates are device-independent; the screen's device pixels per inch are what a
    // value in current pixels is counted in.
    return int(std::lround(fWidget->logicalDpiX() * fWidget->devicePixelRatioF()));
}

double TScaledControl::ScaleFactor() const {
    return CurrentPPI() / 96.0;
}

// At 144 PPI the factor is 1.5, so 150 becomes 100 and 5 becomes 3 (3.33 rounded).
int TScaledControl::DescaleValue(int AValue) const {
    return int(std::lround(AValue / ScaleFactor()));
}

double TScaledControl::DescaleValueF(double AValue) const {
    return AValue / ScaleFactor();
}

void PaintPanelBorder(QPainter& APainter, const QRect& ARect, const QColor& AColor, int ABorderWidth) {
    QRect frame = ARect;
    APainter.setPen(AColor);
    APainter.setBrush(Qt::NoBrush);
    for (int i = 0; i < ABorderWidth && frame.width() > 0 && frame.height() > 0; ++i) {
        // A one-pixel pen covers one pixel more than the rectangle's size, so a 10 × 10 frame is
        // drawn as 9 × 9 to stay inside. The next round starts from 8 × 8, and the loop ends early
        // once nothing is left.
        APainter.drawRect(frame.adjusted(0, 0, -1, -1));
        frame.adjust(1, 1, -1, -1);
    }
}

TPanelBase::TPanelBase(QWidget* APanel)
    : TScaledControl(APanel), fPanel(APanel), fBorderColor(TStyleColors::ControlBorderColor) {}

void TPanelBase::SetBorderColor(TColor AValue) {
    if (fBorderColor == AValue) return;
    fBorderColor = AValue;
    fPanel->update();
}

bool TPanelBase::TakesArrowKey(QEvent* AEvent) const {
    if (!fWantArrows || AEvent->type() != QEvent::ShortcutOverride) return false;
    if (!IsArrowKey(static_cast<QKeyEvent*>(AEvent)->key())) return false;
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
    // running a shortcut bound to it.
    AEvent->accept();
    return true;
}

void TPanelBase::AfterEvent(QEvent* AEvent) {
    switch (AEvent->type()) {
    case QEvent::Paint:
        if (fShowBorder || fDesignMode) {
            // Painting is allowed here because the paint event is still being dispatched; coming
            // after the widget's own handling puts the frame on top.
            QPainter painter(fPanel);
            PaintPanelBorder(painter, fPanel->rect(), TStyleColors::ToQColor(fBorderColor), fBorderWidth);
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (OnVisibleChange) OnVisibleChange(fPanel);
        break;
    default:
        break;
    }
}

TVisualPanel::TVisualPanel(QWidget* AParent)
    : QWidget(AParent), TPanelBase(this), fColor(TStyleColors::Window) {
    ApplyBackground();
}

// The early return keeps a width given later through SetBorderWidth when the border is switched on
// a second time.
void TVisualPanel::SetShowBorder(bool AValue) {
    if (fShowBorder == AValue) return;
    fShowBorder = AValue;
    SetBorderWidth(AValue ? 1 : 0);
}

void TVisualPanel::SetBorderWidth(int AValue) {
    fBorderWidth = AValue;
    // The margins keep the layout's children off the frame, and they apply even while the border
    // is not shown.
    setContentsMargins(AValue, AValue, AValue, AValue);
    update();
}

void TVisualPanel::SetParentColor(bool AValue) {
    fParentColor = AValue;
    ApplyBackground();
}

void TVisualPanel::SetColor(TColor AValue) {
    fColor = AValue;
    // Must be cleared before ApplyBackground, which otherwise returns without using the new
    // colour.
    fParentColor = false;
    ApplyBackground();
}

void TVisualPanel::ApplyBackground() {
    setAutoFillBackground(!fParentColor);
    if (fParentColor) return;
    QPalette own = palette();
    own.setColor(QPalette::Window, TStyleColors::ToQColor(fColor));
    setPalette(own);
}

void TVisualPanel::keyPressEvent(QKeyEvent* AEvent) {
    // The base handler normally leaves the key ignored, so it goes on to the parent widget even
    // when OnKeyDown is set.
    QWidget::keyPressEvent(AEvent);
    if (!OnKeyDown) return;
    int key = AEvent->key();
    OnKeyDown(this, key, AEvent->modifiers());
}

bool TVisualPanel::event(QEvent* AEvent) {
    if (TakesArrowKey(AEvent)) return true;
    const bool handled = QWidget::event(AEvent);
    AfterEvent(AEvent);
    return handled;
}

TScrollableVisualPanel::TScrollableVisualPanel(QWidget* AParent) : QScrollArea(AParent), TPanelBase(this) {
    setFrameShape(QFrame::NoFrame);
    // The content keeps its own size, so it scrolls when larger than the viewport instead of being
    // fitted to it.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
}

void TScrollableVisualPanel::SetShowBorder(bool AValue) {
    if (fShowBorder == AValue) return;
    fShowBorder = AValue;
    fBorderWidth = AValue ? 1 : 0;
    // The frame lies outside the viewport, in the margins the border keeps free.
    setViewportMargins(fBorderWidth, fBorderWidth, fBorderWidth, fBorderWidth);
    update();
}

void TScrollableVisualPanel::wheelEvent(QWheelEvent* AEvent) {
    QScrollBar* bar = verticalScrollBar();
    // Turning the wheel away from the user gives a positive delta and must scroll up, hence the
    // minus: from 300 one notch leads to 180. The scroll bar clamps the result to its range.
    bar->setValue(bar->value() - AEvent->angleDelta().y());
    // Accepted even at either end of the range, so an enclosing scroll area does not move instead.
    AEvent->accept();
}

bool TScrollableVisualPanel::event(QEvent* AEvent) {
    if (TakesArrowKey(AEvent)) return true;
    const bool handled = QScrollArea::event(AEvent);
    AfterEvent(AEvent);
    return handled;
}
