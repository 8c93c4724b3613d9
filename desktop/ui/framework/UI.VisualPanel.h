// The base panels of the desktop's own controls: borderless, in the style's window colour or the
// parent's, with an optional thin border of a colour of their own and a design mode for designers.
#pragma once

#include "desktop/ui/framework/UI.Style.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>

class QPainter;

// The control's pixels per inch: its screen's, until a scale change sets another.
class TScaledControl {
public:
    // A value in current pixels in 96-DPI units (rounded).
    int DescaleValue(int AValue) const;
    double DescaleValueF(double AValue) const;
    double ScaleFactor() const;
    int CurrentPPI() const;
    void SetCurrentPPI(int APPI) { fCurrentPPI = APPI; }

protected:
    explicit TScaledControl(const QWidget* AWidget) : fWidget(AWidget) {}

private:
    const QWidget* fWidget;
    int fCurrentPPI = 0;
};

// Frames the rectangle once per unit of the border width, one pixel further in each time.
void PaintPanelBorder(QPainter& APainter, const QRect& ARect, const QColor& AColor, int ABorderWidth);

// What both panels share: design mode, the border and its colour, the arrow keys, and the events
// of creation, destruction and visibility (the panels do not fire the first two).
class TPanelBase : public TScaledControl {
public:
    using TNotifyEvent = std::function<void(QObject*)>;

    virtual ~TPanelBase() = default;
    virtual void SetDesignMode(bool AValue) { fDesignMode = AValue; }
    virtual bool IsDesignMode() const { return fDesignMode; }
    bool CanFocus() const { return fDesignMode || fPanel->focusPolicy() != Qt::NoFocus; }

    bool ShowBorder() const { return fShowBorder; }
    TColor BorderColor() const { return fBorderColor; }
    void SetBorderColor(TColor AValue);
    int BorderWidth() const { return fBorderWidth; }
    bool WantArrows() const { return fWantArrows; }
    void SetWantArrows(bool AValue) { fWantArrows = AValue; }

    TNotifyEvent OnCreate, OnDestroy, OnVisibleChange;

protected:
    explicit TPanelBase(QWidget* APanel);
    // True when the panel keeps an arrow key from the shortcuts and the focus chain.
    bool TakesArrowKey(QEvent* AEvent) const;
    // After the widget's own handling: the visibility event, and the frame over a painted panel.
    void AfterEvent(QEvent* AEvent);

    QWidget* fPanel;
    bool fDesignMode = false;
    bool fShowBorder = false;
    bool fWantArrows = false;
    int fBorderWidth = 0;
    TColor fBorderColor;
};

class TVisualPanel : public QWidget, public TPanelBase {
    Q_OBJECT
public:
    using TKeyEvent = std::function<void(QObject*, int&, Qt::KeyboardModifiers)>;

    explicit TVisualPanel(QWidget* AParent = nullptr);

    void SetShowBorder(bool AValue);
    void SetBorderWidth(int AValue);
    // On: the parent's colour shows through; off: the panel fills with Color.
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool AValue);
    TColor Color() const { return fColor; }
    void SetColor(TColor AValue);
    bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool AValue) { SetParentColor(AValue); }

    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    void ApplyBackground();

    bool fParentColor = true;
    TColor fColor;
};

class TScrollableVisualPanel : public QScrollArea, public TPanelBase {
    Q_OBJECT
public:
    explicit TScrollableVisualPanel(QWidget* AParent = nullptr);

    void SetShowBorder(bool AValue);

protected:
    // The vertical position moves by the wheel's delta as delivered: 120 pixels a notch.
    void wheelEvent(QWheelEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
};
