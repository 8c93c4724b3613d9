// The record form's container views: the panel (and the root panel at the top of the tree), the tab
// sheet whose pages are panels, the one-row space and the horizontal split.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"

// A vertical stack of rows under an optional header strip: the caption in a slanted tab and the
// header buttons right-aligned; with an optional border, rounded corners and a header colour.
// The page of a sheet is a panel whose tab the sheet lays out and draws.
class TAttributesMask_PanelView : public TAttributesMask_KindView<vkPanel> {
public:
    // Header colour the style's button face, border colour the style's border colour.
    TAttributesMask_PanelView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                              IUIAttribute* ALayout, IUIAttribute* AAttribute);

    // Read from the layout, then the data attribute, whose value wins; written to the layout.
    QString Caption();
    void SetCaption(const QString& AValue);
    QString PanelName();
    void SetPanelName(const QString& AValue);
    bool ShowHeader();
    void SetShowHeader(bool AValue);
    bool ShowBorder();
    void SetShowBorder(bool AValue);
    // Each read keeps the last colour an attribute gave.
    TColor HeaderColor();
    void SetHeaderColor(TColor AValue);
    TColor BorderColor();
    void SetBorderColor(TColor AValue);
    int32_t BorderRadius();
    void SetBorderRadius(int32_t AValue);
    const TAttributesMaskRect& CaptionBounds() const { return fCaptionBounds; }
    const TAttributesMask_Polygon& CaptionPoligon() const { return fCaptionPoligon; }
    const TAttributesMask_Polygon& RemainingPoligon() const { return fRemainingPoligon; }

    QString GetHint() override;
    int32_t HitTestGroup() const override { return 2; }
    // Level above 0 and ShowBorder: the root never has one.
    bool HasBorder() override;
    void ResetLayout() override;
    // Derives the header colour: 70 % of the background (the parent's effective one for a
    // transparent background), halves to even.
    void SetBgColor(TColor AValue) override;
    bool CanFocus() override;
    // A page of a sheet has none.
    TUIMargins* EffectiveMargins() override;
    void Calc(const TAttributesMaskRect& ARect) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    int32_t MinFocusableHitTest() override;
    int32_t MaxFocusableHitTest() override { return htPanelCaption; }

protected:
    friend class TAttributesMask_SheetView;

    // A colour text of the layout, then of the data attribute, over the stored colour.
    TColor AttributeColour(TColor& AStored, QString (TUIAttributePanel::*AGet)() const);
    void SetAttributeColour(TColor& AStored, TColor AValue, void (TUIAttributePanel::*ASet)(const QString&));

    TAttributesMaskRect fCaptionBounds;
    // Declared for the designer; nothing sets it yet.
    TAttributesMaskRect fCaptionExtBounds;
    TAttributesMask_Polygon fCaptionPoligon{};
    TAttributesMask_Polygon fRemainingPoligon{};
    TColor fHeaderColor;
    TColor fBorderColor;
    int32_t fBorderRadius = 0;
};

// The panel at the top of the tree: it spans the inner client width and reaches at least the
// inner client bottom.
class TAttributesMask_RootView : public TAttributesMask_PanelView {
public:
    // Expanded; no parent.
    TAttributesMask_RootView(TAttributesMask* AControl, IUIAttribute* ALayout);
    // The window-text colour.
    TColor GetDefaultBgColor() override;
    bool HasBorder() override { return false; }
    void ResetLayout() override;
    void Calc(const TAttributesMaskRect& ARect) override;
};

// A tab sheet whose content children are its pages: one strip of slanted tabs over the tallest
// page; only the active page is shown and hit-tested. The active page lives in the attributes.
class TAttributesMask_SheetView : public TAttributesMask_KindView<vkSheet> {
public:
    TAttributesMask_SheetView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                              IUIAttribute* ALayout, IUIAttribute* AAttribute);

    int32_t PageCount() const { return ViewCount(); }
    TAttributesMask_PanelView* Pages(int32_t AIndex) const;
    // Read from the layout, then the data attribute.
    int32_t ActivePageIndex();
    // Nothing for the current index or one out of range; else written to both attributes, the
    // focus follows into the new page when it was inside the old one.
    void SetActivePageIndex(int32_t AValue);
    TAttributesMask_PanelView* ActivePage();
    void SetActivePage(TAttributesMask_BaseView* APage);
    TColor BorderColor();
    void SetBorderColor(TColor AValue);
    // The next visible page after (or the last before) the index; the index itself for none;
    // clamped into the pages.
    int32_t GetNextVisiblePage(int32_t AIndex, bool ANext);
    int32_t GetFirstVisiblePage() { return GetNextVisiblePage(-1, true); }
    int32_t GetLastVisiblePage() { return GetNextVisiblePage(PageCount(), false); }
    // A hidden active page hands the active state to the nearest visible page before it, else
    // after it.
    void CheckActivePageVisible();

    int32_t HitTestGroup() const override { return 1; }
    bool HasBorder() override { return true; }
    bool CanFocus() override;
    void Calc(const TAttributesMaskRect& ARect) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    int32_t MinFocusableHitTest() override { return htSheetTab; }
    int32_t MaxFocusableHitTest() override;
    int32_t MaxHitTest() override { return htSheetStrip; }

private:
    void WriteActivePage(int32_t AIndex);
    void CalcTabs(const TAttributesMaskRect& AStrip);
    void ScrollActiveTab(const TAttributesMaskRect& AStrip);

    int32_t fActivePageIndex = 0;
    TColor fBorderColor;
};

// A one-row spacer that may show a text.
class TAttributesMask_SpaceView : public TAttributesMask_KindView<vkSpace> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    // As the panel's caption; written as the layout's label.
    QString Text();
    void SetText(const QString& AValue);
    const TAttributesMaskRect& TextBounds() const { return fTextBounds; }

    int32_t HitTestGroup() const override { return 4; }
    bool HasDataItems() override { return true; }
    bool CanFocus() override;
    void Calc(const TAttributesMaskRect& ARect) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    int32_t MinFocusableHitTest() override;
    int32_t MaxFocusableHitTest() override { return htSpace; }

private:
    TAttributesMaskRect fTextBounds;
};

// Children side by side in one row, their widths from their width settings or shared out equally.
class TAttributesMask_HorizontalSplitView : public TAttributesMask_KindView<vkHorizontalSplit> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    int32_t HitTestGroup() const override { return 5; }
    bool CanFocus() override;
    void Calc(const TAttributesMaskRect& ARect) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    int32_t MaxHitTest() override { return 0; }
};
