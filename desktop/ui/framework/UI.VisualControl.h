// A panel built from its own layout, like a form but placed inside other windows: the big views
// derive from it. A class's layout is registered under its class name (a compiled Designer form's
// setupUi or a build function); a subclass without one cannot be made. Make controls with New<T>,
// which builds the layout once the object is complete.
#pragma once

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.SysUtils.h"

#include <QWidget>

#include <functional>
#include <memory>

QV_EXCEPTION(EResNotFound, Exception)

class TVisualControl : public QWidget, public TScaledControl {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject*)>;
    using TResource = std::function<void(TVisualControl*)>;

    explicit TVisualControl(QWidget* AParent = nullptr, bool ADesignInstance = false);
    ~TVisualControl() override;

    // The layout of the class of that name (its meta-object's class name).
    static void RegisterResource(const QString& AClassName, const TResource& AResource);
    static void UnregisterResource(const QString& AClassName);

    // A new control of class T with its layout built and OnCreate fired; raises EResNotFound
    // "TVisualControl <class> resource was not found" for a subclass without a layout.
    template <class T, class... A> static std::unique_ptr<T> New(A&&... AArgs) {
        std::unique_ptr<T> control = std::make_unique<T>(std::forward<A>(AArgs)...);
        control->Loaded();
        return control;
    }

    virtual void SetDesignMode(bool AValue) { fDesignMode = AValue; }
    virtual bool IsDesignMode() const { return fDesignMode; }
    bool ShowBorder() const { return fShowBorder; }
    void SetShowBorder(bool AValue);
    // Sends ScaleChanged(multiplier, divisor) first when they differ, then scales the PPI.
    void ChangeScale(int AMultiplier, int ADivisor);

    TNotifyEvent OnCreate, OnDestroy, OnVisibleChange;

signals:
    void ScaleChanged(TVisualControl* AControl, int AMultiplier, int ADivisor);

protected:
    // Builds the class's own layout (a plain TVisualControl or a design instance: 640 × 480 and
    // nothing more), then fires OnCreate; an exception of OnCreate is reported and construction
    // goes on.
    void Loaded();
    void paintEvent(QPaintEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    bool fDesignMode = false;
    bool fShowBorder = false;
    bool fDesignInstance;
};
