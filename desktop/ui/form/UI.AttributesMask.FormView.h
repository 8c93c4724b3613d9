// The record form's form view: the metrics every view shares, the layout pass, the paint cycle, the
// focus rectangle and the entry of every hit test; with the canvas it measures and draws on.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include <QFont>
#include <QSize>

#include <memory>
#include <optional>

class TUIFont;

// The font the form measures and draws with, and while a paint runs the painter on the viewport.
class TAttributesMaskCanvas {
public:
    explicit TAttributesMaskCanvas(QWidget* ADevice) : fDevice(ADevice) {}
    QFont Font;
    // Set by the paint cycle for its length.
    QPainter* Painter = nullptr;
    // Advance width and line height of the text in the font.
    QSize TextExtent(const QString& AText) const;

private:
    QWidget* fDevice;
};

// What the form measures from its font, given instead of measured (a test's example measures).
struct TAttributesMaskMeasures {
    // Bold "0", bold "Üq", and the one-line editor's height.
    int32_t CharWidth = 0;
    int32_t CharHeight = 0;
    int32_t EditHeight = 0;
};

// The form's metrics that every view shares, its layout pass, paint cycle, focus rectangle and the
// entry of every hit test. Owned by the control.
class TAttributesMask_View {
public:
    explicit TAttributesMask_View(TAttributesMask* AControl);
    ~TAttributesMask_View();
    TAttributesMask_View(const TAttributesMask_View&) = delete;
    TAttributesMask_View& operator=(const TAttributesMask_View&) = delete;

    TAttributesMask* Control() const { return fControl; }
    TAttributesMaskPainter* Painter() const { return fPainter.get(); }
    TAttributesMaskCanvas& Canvas() { return fCanvas; }
    int32_t ViewHeight() const { return fViewHeight; }
    int32_t CharWidth() const { return fCharWidth; }
    int32_t CharHeight() const { return fCharHeight; }
    int32_t MaxViewWidth() const { return fMaxViewWidth; }
    int32_t MinValueWidth() const { return fMinValueWidth; }
    bool Enabled() const { return fEnabled; }
    int32_t LevelIndent() const { return fLevelIndent; }
    int32_t InfoPanelHeight() const { return fInfoPanelHeight; }
    const TAttributesMaskRect& InfoPanelBounds() const { return fInfoPanelBounds; }
    const TAttributesMaskRect& FocusRect() const { return fFocusRect; }
    int32_t MaxLabelWidth() const { return fMaxLabelWidth; }
    void SetMaxLabelWidth(int32_t AValue) { fMaxLabelWidth = AValue; }
    // The root of effective-font resolution: the control font.
    TUIFont* Font() const;
    // (character width, character width) in the layout designer, else (0, 0).
    QPoint DesignMargin() const;
    // The one-line text editor's height for "Üg" in the control font.
    int32_t GetEditHeight();
    void SetMeasures(const std::optional<TAttributesMaskMeasures>& AValue) { fMeasures = AValue; }
    // A layout pass is running.
    bool CanvasLocked() const { return fCanvasLocked; }

    // The layout pass: metrics, info pane, the tree from the inner client top, the focus rectangle.
    void Calc();
    void CalcFocusRect();
    // The paint cycle on the canvas's painter.
    void Paint();
    void PaintBackground();
    // Clears the record, keeps the point and the shift state, and asks the root.
    void GetHitTestInfo(Qt::KeyboardModifiers AShift, const TAttributesMaskRect& ARect, bool AByMouse,
                        TAttributesMaskHitTestInfo& AInfo);
    // In the layout designer Escape climbs one container, never onto the root.
    // A view that acted on the key sets it to 0.
    void ProcessKeyDown(int32_t& AKey, Qt::KeyboardModifiers AShift);
    // Repaints the view alone unless its size changed.
    void InvalidateView(TAttributesMask_BaseView* AView);
    // The focus rectangle is drawn: not empty, two field views or more and, with tab navigation,
    // the form has the focus.
    bool FocusRectVisible();

private:
    TAttributesMask* fControl;
    std::unique_ptr<TAttributesMaskPainter> fPainter;
    TAttributesMaskCanvas fCanvas;
    std::optional<TAttributesMaskMeasures> fMeasures;
    int32_t fViewHeight = 0;
    int32_t fCharWidth = 0;
    int32_t fCharHeight = 0;
    int32_t fMaxViewWidth = 0;
    int32_t fMinValueWidth = 0;
    bool fEnabled = true;
    int32_t fLevelIndent = 0;
    int32_t fInfoPanelHeight = 0;
    TAttributesMaskRect fInfoPanelBounds;
    TAttributesMaskRect fFocusRect;
    int32_t fMaxLabelWidth = 0;
    bool fCanvasLocked = false;
    // The one-line text editor whose size hint gives the edit height; made on first use.
    std::unique_ptr<TTextEditEx> fEditMeasure;
};
