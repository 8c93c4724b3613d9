// The record form's painter: draws the laid-out view tree, the info pane and the designer's marks.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Attributes.h"

#include <QColor>
#include <QStringList>

// Draws the laid-out tree, the info pane and the designer's marks on the canvas's painter; every
// rectangle from the views' geometry, every colour from their effective properties and the style.
class TAttributesMaskPainter {
public:
    explicit TAttributesMaskPainter(TAttributesMask* AControl) : fControl(AControl) {}
    virtual ~TAttributesMaskPainter() = default;

    TAttributesMask* Control() const { return fControl; }
    TAttributesMask_View* View() const;
    TAttributesMaskCanvas& Canvas() const;
    // The side of an expand button.
    int32_t ExpandButtonSize() const;

    virtual void DrawView(TAttributesMask_BaseView* AView);
    void DrawChildren(TAttributesMask_BaseView* AView);
    void DrawBackGround(TAttributesMask_BaseView* AView);
    void DrawRoundedBackGround(TAttributesMask_BaseView* AView, int32_t ARadius);
    void DrawPanel(TAttributesMask_PanelView* APanel);
    void DrawPanelName(TAttributesMask_PanelView* APanel, TColor AHeaderColor, TColor ATextColor);
    void DrawSheet(TAttributesMask_SheetView* ASheet);
    void DrawPageName(TAttributesMask_PanelView* APage, bool AActive, TColor AHeaderColor, TColor ATextColor);
    void DrawFieldView(TAttributesMask_FieldView* AView);
    void DrawGridLines(TAttributesMask_BaseView* AView);
    void DrawSpace(TAttributesMask_SpaceView* ASpace);
    void DrawHSplit(TAttributesMask_HorizontalSplitView* ASplit);
    // The prepared image in the view's background colour; nothing without image data.
    void DrawImage(TAttributesMask_ImageView* AView);
    // The button's face, its icon and its text.
    void DrawButtonView(TAttributesMask_ButtonView* AView);
    void DrawInfoPane();
    void DrawFocusBorder();
    void DrawDropSite();
    // The info pane's kind lines of a field row: "ReadOnly field " alone, or the must or
    // optional line and the type or lookup line, with their trailing blanks.
    static QStringList InfoPaneLines(TAttributesMask_FieldView* AView);

    // The canvas's text flags: 1 left, 2 right, 4 centred, 8 top, 16 bottom, 32 vertically
    // centred, 64 single line, 1024 word break, 2048 end ellipsis. Disabled text takes the
    // palette's disabled colour.
    void DrawTexT(const QString& AText, const TAttributesMaskRect& ARect, int32_t AFlags, bool AEnabled,
                  const QColor& AColor);
    // One-pixel lines inside the rectangle on the sides asked for.
    enum TSide { sdLeft = 1, sdTop = 2, sdRight = 4, sdBottom = 8, sdAll = 15 };
    void FrameRect(const TAttributesMaskRect& ARect, TColor AColor, int32_t ASides);
    // Every other pixel of the rectangle's outline, starting at its top-left corner.
    void DrawFocusRect(const TAttributesMaskRect& ARect);
    // A dotted horizontal or vertical line: every other pixel from the first, the last included.
    void DottedLine(const QPoint& AFrom, const QPoint& ATo, const QColor& AColor);
    void DrawButton(const TAttributesMaskRect& ARect, TcxButtonState AState);

private:
    // The visible sub-views of an expanded view, then the expand button of an expandable one.
    void DrawSubViews(TAttributesMask_BaseView* AView);
    void DrawHeaderButtons(TAttributesMask_BaseView* AView);
    // The visible buttons with bounds; those the predicate refuses keep their place in the count
    // of button codes.
    void DrawButtons(TAttributesMask_BaseView* AView, const std::function<bool(const TAttributesMask_ButtonInfo&)>& AShown);
    // The focused field's kind lines and hint in the info pane.
    void DrawInfoPaneLines(TAttributesMask_FieldView* AView, int32_t ACaptionHeight);
    // The view can be hot, the hot place is one of it and it is the code asked for.
    bool IsHot(TAttributesMask_BaseView* AView, int32_t AHitTest) const;
    // The caption tab of a panel or a page: filled in the header colour, outlined in the border
    // colour; then its caption.
    void DrawTab(TAttributesMask_PanelView* APanel, TColor AHeaderColor);
    void DrawTabCaption(TAttributesMask_PanelView* APanel, TColor ATextColor);
    void SetViewFont(TAttributesMask_BaseView* AView);

    TAttributesMask* fControl;
};
