// The record form's base view: the node of the view tree with its layout and data attributes,
// geometry, hit tests, expansion, tree maintenance and property resolution; the buttons of a row;
// the kind template the concrete views derive from; and the field attributes of class fields.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Containers.h"

#include <memory>
#include <vector>

// One small button at the right of a view's row: a built-in lookup button or one per attribute
// command. Owned by its view's button list.
class TAttributesMask_ButtonInfo {
public:
    TAttributesMask_ButtonInfo(TAttributesMask* AControl, TAttributesMask_BaseView* AView, const QString& AName,
                               const QString& ALabel, const TAttributesMaskRect& ABounds, std::function<bool()> AEnabled,
                               int32_t AIcon, TRef<IUIAttributeCommand> ACommand, std::function<void()> AClick,
                               int32_t AShortCut, std::function<bool()> AVisible);

    TAttributesMask* Control() const { return fControl; }
    TAttributesMask_BaseView* View() const { return fView; }
    const QString& Name() const { return fName; }
    const QString& Label() const { return fLabel; }
    const TAttributesMaskRect& Bounds() const { return fBounds; }
    void SetBounds(const TAttributesMaskRect& AValue) { fBounds = AValue; }
    int32_t Icon() const { return fIcon; }
    const std::function<void()>& Click() const { return fClick; }
    IUIAttributeCommand* Command() const { return fCommand.get(); }
    int32_t ShortCut() const { return fShortCut; }

    // The command's IsEnabled asked with the shown record, else the view's data attribute; without
    // a command the enabled function, true without one.
    bool Enabled() const;
    // The view's lookup-buttons option allows it (a script function decides per button) and the
    // visible function, when there is one, answers true.
    bool Visible() const;
    // Nothing while disabled; the script's button-click handler first, whose event may stop the
    // built-in action by setting "handled"; without one the built-in action at once.
    void DoClick();
    // The click procedure, the command with the shown record (else the data attribute), then the
    // form's button event; the record is the one shown when the click began.
    void DoClickInternal();

private:
    TAttributesMask* fControl;
    TAttributesMask_BaseView* fView;
    QString fName;
    QString fLabel;
    TAttributesMaskRect fBounds;
    int32_t fIcon;
    std::function<void()> fClick;
    TRef<IUIAttributeCommand> fCommand;
    int32_t fShortCut;
    std::function<bool()> fEnabled;
    std::function<bool()> fVisible;
};

// ---------------------------------------------------------------------------------------------
// Views

class TAttributesMask_BaseView : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TAttributesMask_BaseView)
public:
    // Appended to the parent's sub-views or views (the parent's list holds the first reference);
    // with both a layout and a parent's layout, the layout joins the parent layout's list when it
    // is not in it yet. A view without parent must be referenced by its creator.
    TAttributesMask_BaseView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                             IUIAttribute* ALayout, IUIAttribute* AAttribute);
    ~TAttributesMask_BaseView() override;
    TAttributesMask_BaseView(const TAttributesMask_BaseView&) = delete;
    TAttributesMask_BaseView& operator=(const TAttributesMask_BaseView&) = delete;

    // ----- kinds -----
    uint16_t Kind() const { return fKind; }
    bool IsSheetView() const { return fKind == vkSheet; }
    bool IsPanelView() const { return fKind == vkPanel; }
    bool IsFieldView() const { return fKind == vkField; }
    bool IsSpaceView() const { return fKind == vkSpace; }
    bool IsHSplitView() const { return fKind == vkHorizontalSplit; }
    bool IsButtonView() const { return fKind == vkButton; }
    bool IsImageView() const { return fKind == vkImage; }
    // Raise EInvalidCast for a view of another class.
    TAttributesMask_SheetView* AsSheetView();
    TAttributesMask_PanelView* AsPanelView();
    TAttributesMask_FieldView* AsFieldView();
    TAttributesMask_SpaceView* AsSpaceView();
    TAttributesMask_HorizontalSplitView* AsHSplitView();
    TAttributesMask_ButtonView* AsButtonView();
    TAttributesMask_ImageView* AsImageView();

    TAttributesMask* Control() const { return fControl; }
    int32_t Level() const { return fLevel; }
    TAttributesMask_BaseView* Parent() const { return fParent; }
    // The content; ExtBounds is the rectangle the parent gave, down to the bottom margin.
    const TAttributesMaskRect& Bounds() const { return fBounds; }
    const TAttributesMaskRect& ExtBounds() const { return fExtBounds; }
    const TAttributesMaskRect& ExpandButtonBounds() const { return fExpandButtonBounds; }
    const TAttributesMaskRect& ExpandButtonExtBounds() const { return fExpandButtonExtBounds; }
    TcxButtonState ExpandButtonState() const { return fExpandButtonState; }
    bool HasCertainlyExpandableChildren() const { return fHasCertainlyExpandableChildren; }
    bool HasButtonExpansion() const { return fHasButtonExpansion; }
    int32_t MarginLeft() const { return fMarginLeft; }
    int32_t MarginTop() const { return fMarginTop; }
    int32_t MarginRight() const { return fMarginRight; }
    int32_t MarginBottom() const { return fMarginBottom; }
    IUIAttribute* Layout() const { return fLayout.get(); }
    IUIAttribute* Attribute() const { return fAttribute.get(); }
    std::vector<std::unique_ptr<TAttributesMask_ButtonInfo>>& Buttons() { return fButtons; }

    // ----- virtual operations -----
    virtual QString GetHint();
    virtual TVariant GetHeight();
    virtual TColor GetDefaultBgColor();
    virtual TColor GetBgColor() { return fBgColor; }
    virtual TColor GetDefaultFgColor();
    virtual bool GetVisible();
    virtual QString GetShortcut();
    virtual bool IsRoot() const { return fParent == nullptr; }
    virtual bool HasBorder() { return false; }
    virtual void DoColorChange();
    virtual void ResetLayout();
    virtual void SetBgColor(TColor AValue);
    virtual void RefreshData(bool AInvalidate);
    virtual bool CanFocus();
    // One button per command of Commands.
    virtual void InitBuiltinButtons();
    // Releases every view and sub-view after resetting the layout.
    virtual void Clear();
    virtual bool CheckMustField();
    virtual bool HasDataItems();
    virtual bool ReadOnly();
    virtual int32_t Alignment();
    virtual TUIMargins* EffectiveMargins();
    virtual bool Option_ShowLabels();
    virtual TVariant Option_LabelMaxWidth();
    virtual bool Option_StyledLabels();
    virtual QString Option_LabelSuffix();
    virtual QString Option_LabelRequiredText();
    virtual QString Option_LabelOptionalText();
    virtual int32_t Option_LabelAlignment();
    virtual int32_t Option_ValueAlignment();
    virtual bool Option_Status();
    virtual bool Option_GridLines();
    virtual bool Option_EditorUnderlined();
    virtual bool Option_Hints();
    virtual bool Option_ChangeOnTyping();
    virtual QString Option_NullString();
    virtual bool Option_ButtonsAlwaysVisible();
    virtual TVariant Option_ShowLookupButtons();

    // ----- geometry -----
    // Before each layout pass: the form view's character size and the expandable-children flag,
    // then every visible view and sub-view.
    virtual void PrepareCalc(const TAttributesMaskRect& ARect);
    // The base step every class runs first: bounds, margins, expand button, expansion indent and
    // height. A raise of the size parser stops the pass.
    virtual void Calc(const TAttributesMaskRect& ARect);
    // The innermost view and part under the rectangle (normally a point).
    virtual void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo);
    virtual bool GetIsHotPlace(int32_t AHitTest);
    // The view shows a hot place under the mouse (a link, a button).
    virtual bool CanBeHot() { return false; }
    // Every view and sub-view hears the key; a view that acts on it sets it to 0. The focused
    // view raises its key-down handler first.
    virtual void ProcessKeyDown(QObject* ASender, int32_t& AKey, Qt::KeyboardModifiers AShift);
    // The click and double-click handlers of the attributes, asynchronously; nothing while
    // disabled or without a handler (the double click then answers false).
    virtual void DoClick();
    virtual bool DoDoubleClick();
    // The design items in the layout designer, then the copy item.
    virtual void InitButtonPopupMenu();
    // With a parent item only the items that add a sub-element, into it.
    void InitButtonPopupMenuElements(QMenu* AParent);
    QAction* NewButtonPopupMenuItem(QMenu* AParent, int32_t AAction, const QString& ACaption, const char* AIcon,
                                    bool AVisible, const QString& AShortCut);
    // What an event's "target" is: the shown record, else the data attribute.
    TVariant EventTarget();
    std::weak_ptr<bool> AliveFlag() const { return fAlive; }
    virtual int32_t HitTestGroup() const { return 0; }
    virtual int32_t MinFocusableHitTest() { return 0; }
    virtual int32_t MaxFocusableHitTest() { return 0; }
    virtual int32_t MaxHitTest() { return MaxFocusableHitTest(); }
    // Stacks the visible sub-views under the rectangle's top while expanded; the result reaches
    // the lowest of them (no height when collapsed).
    TAttributesMaskRect CalcSubViews(const TAttributesMaskRect& ARect);
    void CalcHasCertainlyExpandableChildren();
    TAttributesMaskRect ExtBoundsWithoutMargins() const;
    // Where the painter draws the border and the background.
    TAttributesMaskRect BorderBounds() const;
    int32_t LevelIndent() const;
    TcxButtonState CalcButtonState(int32_t AHitTest, TcxButtonState AFocusedState);
    // The larger of the form's row height and the effective font's line plus S(4); sets the
    // canvas font to the effective font first.
    int32_t RowHeight();
    // The visible ones of the button list, in order.
    std::vector<TAttributesMask_ButtonInfo*> VisibleButtons();

    // ----- tree maintenance (none changes the level) -----
    void AddView(TAttributesMask_BaseView* AView);
    void AddSubView(TAttributesMask_BaseView* AView);
    void InsertView(int32_t AIndex, TAttributesMask_BaseView* AView);
    void InsertSubView(int32_t AIndex, TAttributesMask_BaseView* AView);
    void SwapView(TAttributesMask_BaseView* AView1, TAttributesMask_BaseView* AView2);
    void SwapSubView(TAttributesMask_BaseView* AView1, TAttributesMask_BaseView* AView2);
    // A view that is not in the list is ignored.
    void RemoveView(TAttributesMask_BaseView* AView);
    void RemoveSubView(TAttributesMask_BaseView* AView);
    void RemoveViewAndSubView(TAttributesMask_BaseView* AView);
    // Out of both lists without dropping a reference.
    void Detach(TAttributesMask_BaseView* AView);

    // ----- queries -----
    int32_t ViewCount() const { return fViews->Count(); }
    TAttributesMask_BaseView* GetView(int32_t AIndex) const { return fViews->GetObject(AIndex); }
    int32_t VisibleViewCount();
    int32_t SubViewCount() const { return fSubViews->Count(); }
    TAttributesMask_BaseView* GetSubView(int32_t AIndex) const { return fSubViews->GetObject(AIndex); }
    int32_t VisibleSubViewCount();
    bool IsLastView() const;
    bool IsChildView(TAttributesMask_BaseView* AView, bool ADirectOnly) const;
    bool IsChild(TAttributesMask_BaseView* AView, bool ADirectOnly) const;
    bool Exists(TAttributesMask_BaseView* AView) const;
    bool ExistsView(TAttributesMask_BaseView* AView) const;
    bool ExistsSubView(TAttributesMask_BaseView* AView) const;
    TAttributesMask_BaseView* Find(IUIAttribute* AAttribute) const;
    TAttributesMask_FieldView* Find(TClassField* AField) const;
    // Exact: "Name" does not find "NAME".
    TAttributesMask_BaseView* Find(const QString& AName) const;
    TAttributesMask_FieldView* FindPath(const QString& APath) const;
    void ForEach(const TAttributesMask_ForEachViewProc& AProc, bool ARecursive);
    void ForEachView(const TAttributesMask_ForEachViewProc& AProc, bool ARecursive);
    void ForEachSubView(const TAttributesMask_ForEachViewProc& AProc, bool ARecursive);
    TAttributesMask_BaseView* GetFirstFocusableView();
    TAttributesMask_BaseView* GetLastFocusableView();
    TAttributesMask_BaseView* GetNextSibling() const;
    bool IsSheetPageView() const;
    bool IsFocused() const;
    TAttributesMask_BaseView* ParentContainer() const;
    TAttributesMask_BaseView* ParentForMeasuring();
    TAttributesMask_PanelView* ParentPanel() const;
    TAttributesMask_HorizontalSplitView* ParentSplit() const;
    TAttributesMask_SheetView* ParentSheet() const;
    TAttributesMask_BaseView* ParentExpandable() const;
    TAttributesMask_BaseView* ParentFocusable() const;

    // ----- lookup predicates: the field descriptor's, false without one -----
    bool IsLookup() const;
    bool IsListLookup() const;
    bool IsSearchLookup() const;
    bool IsMasterLookup() const;
    bool IsDataLinkLookup() const;
    bool IsReferenceLookup() const;
    bool CanLookupAdd() const;
    bool CanLookupEdit() const;
    bool CanLookupSearch() const;
    bool CanLookupRefresh() const;

    // ----- binding -----
    // Neither redraws; the listener moves from the old attribute to the new one.
    void SetAttribute(IUIAttribute* AValue);
    void SetLayout(IUIAttribute* AValue);
    void SyncAttributeEvents();
    void UnSyncAttributeEvents();
    void SyncLayoutEvents();
    void UnSyncLayoutEvents();
    void OnAttributeChange(IAttribute* ASource, int32_t ACode);

    // ----- expansion -----
    bool Expandable();
    bool GetExpanded() { return Expandable() && fExpanded; }
    // Errors of a sub-attributes getter reach the caller; the flag is stored by then.
    void SetExpanded(bool AValue);
    void Expand(bool AExpand, bool ARecursive);
    bool ExpandedFlag() const { return fExpanded; }

    // ----- data -----
    void RefreshData(const QString& AName, bool AInvalidate);
    void RefreshData(IUIAttribute* AAttribute, bool AInvalidate);

    // ----- properties and options -----
    TVariant GetWidth();
    void SetWidth(const TVariant& AValue);
    void SetHeight(const TVariant& AValue);
    void SetHint(const QString& AValue);
    TUIMargins* GetMargins() const { return fMargins.get(); }
    void SetMargins(TUIMargins* AValue);
    TUIFont* Font() const { return fFont.get(); }
    // Copies name, size and style flags of the font into the own font (made when missing).
    void SetFont(const QFont& AValue);
    TUIFont* EffectiveFont();
    TUIScriptFunction GetClick();
    TUIScriptFunction GetDoubleClick();
    TUIScriptFunction GetKeyDown();
    TColor GetFgColor() const { return fFgColor; }
    void SetFgColor(TColor AValue);
    TColor EffectiveBgColor();
    TColor EffectiveFgColor();
    bool GetEnabled();
    void SetEnabled(bool AValue);
    bool EffectiveEnabled();
    void SetVisible(bool AValue);
    bool EffectiveVisible();
    // The layout's commands, then the data attribute's, each command object once.
    TUIAttributeCommands Commands();

protected:
    // The base step on the rectangle cut to the row height; answers that height.
    int32_t CalcBaseRow(const TAttributesMaskRect& ARect);
    // The sub-views from the rectangle's top down, then the bottom margin: the bounds reach the
    // lowest of them.
    void CalcSubViewsBelow(const TAttributesMaskRect& ARect);
    // The base row, with the sub-views under it.
    void CalcPlainRow(const TAttributesMaskRect& ARect);

public:
    // What a getter of either attribute is called with: the form's record, else the data attribute.
    TVariant GetterReceiver();

protected:
    // Static flag in the layout designer or without getter, else the getter's answer.
    bool AttributeFlag(IUIAttribute* AAttribute, bool (IUIAttribute::*AStatic)(),
                       TUIScriptFunction (IUIAttribute::*AGetter)(), bool ADesignerStatic);
    QString AttributeColourText(IUIAttribute* AAttribute, bool ABackground);
    // The entry under the key in an attribute's options object; unassigned when there is none.
    static TVariant OptionsEntry(IUIAttribute* AAttribute, const QString& AKey);
    // The option search: own properties (data, then layout), options entries (data, then layout),
    // the parent, the form.
    template <class R>
    R ResolveOption(TVariant (IUIAttribute::*AOwn)(), const QString& AKey, bool (*AUsable)(const TVariant&),
                    R (*AConvert)(const TVariant&), R (TAttributesMask_BaseView::*AParentOption)(),
                    const std::function<R()>& AFormOption);
    void AppendButtons(const TUIAttributeCommands& ACommands);
    bool RaiseMouseEvent(const TUIScriptFunction& AHandler);

    TAttributesMask* fControl;
    uint16_t fKind = vkBase;
    int32_t fLevel = 0;
    TAttributesMask_BaseView* fParent;
    TAttributesMaskRect fBounds;
    TAttributesMaskRect fExtBounds;
    // Behind a pointer: the list's element must be a complete class.
    std::unique_ptr<TInterfacedObjectList<TAttributesMask_BaseView>> fViews;
    std::unique_ptr<TInterfacedObjectList<TAttributesMask_BaseView>> fSubViews;
    bool fVisible = true;
    bool fVisiblePrevious = true;
    bool fEnabled = true;
    bool fEnabledPrevious = true;
    bool fExpanded = false;
    TAttributesMaskRect fExpandButtonBounds;
    TAttributesMaskRect fExpandButtonExtBounds;
    TcxButtonState fExpandButtonState = cxbsNormal;
    bool fHasCertainlyExpandableChildren = false;
    bool fHasButtonExpansion = false;
    TColor fBgColor = clTransparent;
    TColor fFgColor = clTransparent;
    TRef<IUIAttribute> fAttribute;
    TRef<IUIAttribute> fLayout;
    int32_t fCharWidth = 0;
    int32_t fCharHeight = 0;
    TRef<TUIMargins> fMargins;
    int32_t fMarginLeft = 0;
    int32_t fMarginTop = 0;
    int32_t fMarginRight = 0;
    int32_t fMarginBottom = 0;
    TRef<TUIFont> fFont;
    std::vector<std::unique_ptr<TAttributesMask_ButtonInfo>> fButtons;
    // Expires with the view: a handler copy that an attribute or an editor factory still runs
    // after the view went does nothing.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);

private:
    friend class TAttributesMask;
    // Lays its pages out over each other.
    friend class TAttributesMask_SheetView;

    void RegisterListener(IUIAttribute* AAttribute);
    static void UnregisterListener(IUIAttribute* AAttribute, TAttributesMask_BaseView* AView);
    // The parent layout's list (sub-attributes or attributes) gains the new layout.
    void JoinParentLayout(bool AsSubView);
    void RebuildSubViews(bool AExpanding);
    // The nearest ancestor that is the one asked for.
    TAttributesMask_BaseView* Ancestor(const std::function<bool(TAttributesMask_BaseView*)>& AIs) const;
    template <class T> T* CastTo(uint16_t AKind);
};

// The field attributes of class fields: named, labelled, typed, hinted and sized from the field.
IUIAttribute* UpdateFieldAttribute(IUIAttribute* AAttribute, TClassField* AField, const TVariant& AValue);
TRef<IUIAttribute> CreateFieldAttribute(TAttributesMask* AControl, TClassField* AField, const TVariant& AValue);
// Of a script field: a sub-field of a lookup is named "<parent>_<field>" and labelled
// "<Parent>/<Field>".
TRef<IUIAttribute> CreateFieldAttribute(TAttributesMask* AControl, TClassFieldJS* AField, const TVariant& AValue);

// Design mode: a new layout attribute under the view (the root's attribute list, else the layout's
// sub-attribute or attribute list, made when missing); the view's listener hears the addition.
void AddAttributeToContainer(TAttributesMask* AControl, TAttributesMask_BaseView* AView, IUIAttribute* AAttribute,
                             bool AsSubView);

// A view of one kind: the concrete classes set their kind code once the base is made.
template <uint16_t AKind> class TAttributesMask_KindView : public TAttributesMask_BaseView {
public:
    TAttributesMask_KindView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                             IUIAttribute* ALayout, IUIAttribute* AAttribute)
        : TAttributesMask_BaseView(AControl, AParent, AsSubView, ALayout, AAttribute) {
        fKind = AKind;
    }
};
