// The page designer's root panel TPagePanel.
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>

TPagePanel::TPagePanel(QWidget* AOwner) : TVisualPanel(AOwner) {
    setObjectName(QString());
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    AlignWithMargins = true;
    Margins = QMargins();
}

TPagePanel::~TPagePanel() {
    // The view may name another native by now, so it is cleared only while it still names this
    // panel. The cast picks the TObject base among several bases, which is what makes the pointers
    // comparable.
    if (_Tag && _Tag->Implementation() == static_cast<TObject*>(this)) _Tag->Implementation(nullptr);
}

void TPagePanel::SetCaption(const QString& AValue) {
    if (_Caption == AValue) return;
    _Caption = AValue;
    update();
}

void TPagePanel::focusInEvent(QFocusEvent* AEvent) {
    // The handler runs before the base class sees the event.
    if (OnSetFocus) OnSetFocus(this);
    TVisualPanel::focusInEvent(AEvent);
}

void TPagePanel::paintEvent(QPaintEvent* AEvent) {
    TVisualPanel::paintEvent(AEvent);
    if (_Caption.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, _Caption);
}

void TPagePanel::dragEnterEvent(QDragEnterEvent* AEvent) {
    // An entering drag gets the same answer as a moving one, so both follow OnDragOver alone.
    dragMoveEvent(AEvent);
}

void TPagePanel::dragMoveEvent(QDragMoveEvent* AEvent) {
    if (OnDragOver && OnDragOver(AEvent->mimeData()))
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

void TPagePanel::dropEvent(QDropEvent* AEvent) {
    // The data is asked about again at the drop; without an OnDragOver handler every drop is
    // refused, even when OnDragDrop is set.
    if (!OnDragOver || !OnDragOver(AEvent->mimeData())) return AEvent->ignore();
    AEvent->acceptProposedAction();
    if (OnDragDrop) OnDragDrop(this, AEvent->mimeData(), AEvent->position().toPoint());
}

QWidget* TUIViewHelper::GetControl(TUIView* AView) {
    return AView ? dynamic_cast<QWidget*>(AView->Implementation()) : nullptr;
}

TUIView* TControlHelper::GetView(QWidget* AControl) {
    // A cross cast from the widget to the interface, which also gives null for a null control.
    auto* designed = dynamic_cast<IPageDesignerControl*>(AControl);
    return designed ? designed->View() : nullptr;
}
