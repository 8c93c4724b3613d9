// A panel built from its own layout, like a form but placed inside other windows: the big views
// derive from it.
#include "desktop/ui/framework/UI.VisualControl.h"

#include "Common/Common.Log.h"

#include <QEvent>
#include <QHash>
#include <QPainter>

namespace {

// Builds a panel in two steps, because the layout is chosen by the object's run-time class, which
// is known only after its constructors have finished. Build functions are registered by class name
// in one shared table; Loaded looks up the object's class there, runs the function on it and then
// fires OnCreate. After that the control handles its border, its scale and the notice of being
// shown or hidden.
QHash<QString, TVisualControl::TResource>& Resources() {
    static QHash<QString, TVisualControl::TResource> resources;
    return resources;
}

// The handlers of OnCreate and OnDestroy do not stop construction or destruction.
void Fire(const TVisualControl::TNotifyEvent& AEvent, QObject* ASender) {
    if (!AEvent) return;
    try {
        AEvent(ASender);
    } catch (const std::exception& e) {
        Log()->LogError(QString::fromUtf8(e.what()), QStringLiteral("TVisualControl"));
    }
}

} // namespace

TVisualControl::TVisualControl(QWidget* AParent, bool ADesignInstance)
    : QWidget(AParent), TScaledControl(this), fDesignInstance(ADesignInstance) {
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    setPalette(own);
}

// OnDestroy fires after the derived class's own destructor has run, so a handler may use the
// sender only as a TVisualControl. Child widgets still exist, as QWidget deletes them later.
TVisualControl::~TVisualControl() {
    Fire(OnDestroy, this);
}

void TVisualControl::RegisterResource(const QString& AClassName, const TResource& AResource) {
    Resources().insert(AClassName, AResource);
}

void TVisualControl::UnregisterResource(const QString& AClassName) {
    Resources().remove(AClassName);
}

void TVisualControl::Loaded() {
    const QString className = QString::fromLatin1(metaObject()->className());
    // A design instance leaves here, so its OnCreate never fires and it needs no registered
    // layout.
    if (fDesignInstance || metaObject() == &TVisualControl::staticMetaObject) {
        resize(640, 480);
        return;
    }
    const auto resource = Resources().constFind(className);
    if (resource == Resources().constEnd())
        throw EResNotFound(QStringLiteral("TVisualControl %1 resource was not found").arg(className));
    (*resource)(this);
    Fire(OnCreate, this);
}

void TVisualControl::SetShowBorder(bool AValue) {
    if (fShowBorder == AValue) return;
    fShowBorder = AValue;
    const int margin = AValue ? 1 : 0;
    setContentsMargins(margin, margin, margin, margin);
    update();
}

void TVisualControl::ChangeScale(int AMultiplier, int ADivisor) {
    // Listeners run before the PPI changes, so CurrentPPI still gives them the old value.
    if (AMultiplier != ADivisor) emit ScaleChanged(this, AMultiplier, ADivisor);
    // Multiplying first keeps the precision: 96 with 5 and 4 gives 480 / 4 = 120. Equal arguments
    // still store the present PPI, which from then on no longer follows the screen.
    if (ADivisor != 0) SetCurrentPPI(CurrentPPI() * AMultiplier / ADivisor);
}

void TVisualControl::paintEvent(QPaintEvent* AEvent) {
    QWidget::paintEvent(AEvent);
    if (!fShowBorder) return;
    QPainter painter(this);
    PaintPanelBorder(painter, rect(), TStyleColors::ToQColor(TStyleColors::ControlBorderColor), 1);
}

bool TVisualControl::event(QEvent* AEvent) {
    const bool handled = QWidget::event(AEvent);
    if ((AEvent->type() == QEvent::Show || AEvent->type() == QEvent::Hide) && OnVisibleChange)
        OnVisibleChange(this);
    return handled;
}
