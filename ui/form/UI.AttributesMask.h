// The record form: one control (TAttributesMask) that shows one record, or one collection of UI
// attributes, as a tree of views under a root panel. Every view holds up to two attributes, its
// layout attribute (structure and appearance) and its data attribute (value and events), follows
// their change codes, and resolves its visual properties and the form options through them, its
// parent and the form's options object. The form binds a record (subscribing to its events and
// keeping its script twin strong while shown), a collection, a layout given by a script or a
// fields list, and builds the tree from what it was given.
//
// Sources by topic: .cpp the control, .Views.cpp the view tree, .Properties.cpp the property and
// option resolution with the options object, .Binding.cpp binding and building, .Field.cpp the
// field descriptor and the field view. Geometry, painting, input and editing extend the classes
// declared here. Views and the control live on the GUI thread; nothing is locked.
#pragma once

#include "ui/framework/UI.Interfaces.h"
#include "ui/framework/UI.Style.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.EventDispatcher.h"

#include "Common/Common.Containers.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAttributesMask;
class TAttributesMask_BaseView;
class TAttributesMask_FieldView;
class TAttributesMask_RootView;
class TClassField;
class TClassFieldJS;
class TIconsImageList;
class TClassFieldLookupDefinition;
class TClassFieldStaticLookupDefinition;
class TDataRecord;
class TDataRecordLookupRelation;
class TRecord;
class TUIView;
class TYRClient;

// Hit codes the binding speaks in (the rest come with the geometry): the value area of a field row.
inline constexpr int32_t htFieldValue = 0x30300;

// The class library's error for a cast to a view of another class.
QV_EXCEPTION(EInvalidCast, Exception)
inline constexpr const char* SInvalidCast = "Invalid class typecast";

// The view kinds (fKind).
inline constexpr uint16_t vkBase = 0;
inline constexpr uint16_t vkSheet = 1;
inline constexpr uint16_t vkPanel = 2;
inline constexpr uint16_t vkField = 3;
inline constexpr uint16_t vkSpace = 4;
inline constexpr uint16_t vkHorizontalSplit = 5;
inline constexpr uint16_t vkButton = 6;
inline constexpr uint16_t vkImage = 7;

// ---------------------------------------------------------------------------------------------
// Options and fonts

class TAttributesMaskOptions {
public:
    explicit TAttributesMaskOptions(TAttributesMask* AAttributesMask) : fAttributesMask(AAttributesMask) {}

    // Copies every option but FocusNextRowOnEnter, by field: nothing is updated and the exclusive
    // pair of grid lines and underlined editors is not enforced.
    void Assign(const TAttributesMaskOptions& ASource);

    bool ShowLabels() const { return fShowLabels; }
    // "Auto" for the stored null.
    TVariant GetLabelMaxWidth() const;
    bool Status() const { return fStatus; }
    bool GridLines() const { return fGridLines; }
    bool EditorUnderlined() const { return fEditorUnderlined; }
    bool InfoPane() const { return fInfoPane; }
    const QString& NullString() const { return fNullString; }
    const QString& LabelSuffix() const { return fLabelSuffix; }
    const QString& LabelRequiredText() const { return fLabelRequiredText; }
    const QString& LabelOptionalText() const { return fLabelOptionalText; }
    bool StyledLabels() const { return fStyledLabels; }
    int32_t LabelAlignment() const { return fLabelAlignment; }
    int32_t ValueAlignment() const { return fValueAlignment; }
    bool ButtonsAlwaysVisible() const { return fButtonsAlwaysVisible; }
    const TVariant& ShowLookupButtons() const { return fShowLookupButtons; }
    bool FocusNextRowOnEnter() const { return fFocusNextRowOnEnter; }
    bool VerticalScroll() const { return fVerticalScroll; }
    bool TabNavigation() const { return fTabNavigation; }

    void SetShowLabels(bool AValue);
    // "auto" in any case stores null; any other value (a blank one too) is stored as it is.
    void SetLabelMaxWidth(const TVariant& AValue);
    void SetStatus(bool AValue);
    // Switching either of the two on switches the other off.
    void SetGridLines(bool AValue);
    void SetEditorUnderlined(bool AValue);
    // Updates the display on every call.
    void SetInfoPane(bool AValue);
    void SetNullString(const QString& AValue);
    void SetLabelSuffix(const QString& AValue);
    void SetLabelRequiredText(const QString& AValue);
    void SetLabelOptionalText(const QString& AValue);
    void SetStyledLabels(bool AValue);
    void SetLabelAlignment(int32_t AValue);
    void SetValueAlignment(int32_t AValue);
    void SetButtonsAlwaysVisible(bool AValue);
    void SetShowLookupButtons(const TVariant& AValue);
    void SetFocusNextRowOnEnter(bool AValue) { fFocusNextRowOnEnter = AValue; }
    void SetVerticalScroll(bool AValue);
    void SetTabNavigation(bool AValue);

    // Read and written directly.
    bool fHints = true;
    bool fChangeOnTyping = false;

private:
    void UpdateDisplay();
    void UpdateDisplayWithData();

    TAttributesMask* fAttributesMask;
    bool fStatus = false;
    TVariant fLabelMaxWidth = TVariant::Null();
    bool fGridLines = false;
    bool fInfoPane = false;
    bool fShowLabels = true;
    QString fNullString;
    bool fStyledLabels = false;
    bool fButtonsAlwaysVisible = false;
    TVariant fShowLookupButtons = TVariant(true);
    bool fFocusNextRowOnEnter = false;
    QString fLabelSuffix = QStringLiteral(":");
    QString fLabelRequiredText = QStringLiteral("*");
    QString fLabelOptionalText;
    int32_t fLabelAlignment = 0;
    int32_t fValueAlignment = -1;
    bool fVerticalScroll = true;
    bool fEditorUnderlined = false;
    bool fTabNavigation = true;
};

// Puts a view's UI font on a painter's font: name and size when set and different, the style
// flags when they differ; nothing for no UI font.
struct TFontHelper {
    static void Init(QFont& AFont, TUIFont* AUIFont);
};
// Fills a UI font from a font: name, size and the four style flags; nothing for no font.
struct TUIFontHelper {
    static void Init(TUIFont* AUIFont, const QFont* AFont);
};

// ---------------------------------------------------------------------------------------------
// Field descriptor

// One class field of the shown class, as the form's views, commands and designer ask about it.
// Owned by the form's design field list; everything but the lookup key and the lookup class label
// is read from the class field at the moment of the call.
class TAttributesMask_Field : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TAttributesMask_Field)
public:
    // Appends itself to the form's design field list.
    TAttributesMask_Field(TAttributesMask* AControl, TClassField* AField);

    TAttributesMask* Control() const { return fControl; }
    TClassField* Field() const { return fField; }
    const QString& LookupKeyField() const { return fLookupKeyField; }

    // The same class field name, case-sensitively; false for anything else.
    bool Equals(const TAttributesMask_Field* AOther) const;

    QString Name() const;
    QString Label() const;
    QString Hint() const;
    QString JSName() const;
    int32_t Index() const;
    TDataClassField::Kind Kind() const;
    TDataClassField::Visibility Visibility() const;
    int32_t Size() const;
    TVariant DisplayHeight() const;
    QString FormatDisplay() const;
    // The edit format, or for a numeric field "#" × (size − scale − 1), "0." and "0" × scale.
    QString FormatEdit() const;
    // Text for a lookup shown through more than one field.
    TDataClassField::DataType DataType() const;
    TClassFieldLookupDefinition* LookUp() const;
    TClassFieldStaticLookupDefinition* StaticLookUp() const;
    // The bound data record's relation for the field; none without one or when no lookup.
    TDataRecordLookupRelation* LookupInfo() const;
    // Kept once found.
    QString LookupClassLabel();

    // Level 0, kind LookUp and faValue: a lookup the form offers as one.
    bool IsLookup() const;
    bool IsListLookup() const;
    bool IsSearchLookup() const;
    bool IsMasterLookup() const;
    // By kind and class name alone.
    bool IsDataLinkLookup() const;
    bool IsReferenceLookup() const;
    bool CanLookupAdd() const;
    bool CanLookupEdit() const;
    bool CanLookupRefresh() const;
    bool CanLookupSearch() const;
    bool IsStaticLookup() const;
    bool IsCalculated() const;
    bool IsOverridden() const;
    bool IsMust() const;
    bool IsReadOnly() const;

private:
    bool LookupTypeIs(const char* AType) const;

    QString fLookupClassLabel;
    TAttributesMask* fControl;
    TClassField* fField;
    QString fLookupKeyField;
};

// ---------------------------------------------------------------------------------------------
// Buttons and hit records

// One small button at the right of a view's row: a built-in lookup button or one per attribute
// command. Owned by its view's button list.
class TAttributesMask_ButtonInfo {
public:
    TAttributesMask_ButtonInfo(TAttributesMask* AControl, TAttributesMask_BaseView* AView, const QString& AName,
                               const QString& ALabel, const QRect& ABounds, std::function<bool()> AEnabled,
                               int32_t AIcon, TRef<IUIAttributeCommand> ACommand, std::function<void()> AClick,
                               int32_t AShortCut, std::function<bool()> AVisible);

    TAttributesMask* Control() const { return fControl; }
    TAttributesMask_BaseView* View() const { return fView; }
    const QString& Name() const { return fName; }
    const QString& Label() const { return fLabel; }
    const QRect& Bounds() const { return fBounds; }
    void SetBounds(const QRect& AValue) { fBounds = AValue; }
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

private:
    TAttributesMask* fControl;
    TAttributesMask_BaseView* fView;
    QString fName;
    QString fLabel;
    QRect fBounds;
    int32_t fIcon;
    std::function<void()> fClick;
    TRef<IUIAttributeCommand> fCommand;
    int32_t fShortCut;
    std::function<bool()> fEnabled;
    std::function<bool()> fVisible;
};

// A place of the form: a view and a hit code. The geometry adds areas and split details.
struct TAttributesMaskHitTestInfo {
    TAttributesMask_BaseView* View = nullptr;
    int32_t HitTest = 0;
    QRect HitArea;
    void Clear() { *this = TAttributesMaskHitTestInfo(); }
};

// ---------------------------------------------------------------------------------------------
// Views

using TAttributesMask_ForEachViewProc = std::function<void(TAttributesMask_BaseView*)>;

class TAttributesMask_SheetView;
class TAttributesMask_PanelView;
class TAttributesMask_SpaceView;
class TAttributesMask_HorizontalSplitView;
class TAttributesMask_ButtonView;
class TAttributesMask_ImageView;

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
    const QRect& Bounds() const { return fBounds; }
    const QRect& ExtBounds() const { return fExtBounds; }
    void SetExtBounds(const QRect& AValue) { fExtBounds = AValue; }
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
    // What a getter of either attribute is called with: the form's record, else the data attribute.
    TVariant GetterReceiver();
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

    TAttributesMask* fControl;
    uint16_t fKind = vkBase;
    int32_t fLevel = 0;
    TAttributesMask_BaseView* fParent;
    QRect fBounds;
    QRect fExtBounds;
    // Behind a pointer: the list's element must be a complete class.
    std::unique_ptr<TInterfacedObjectList<TAttributesMask_BaseView>> fViews;
    std::unique_ptr<TInterfacedObjectList<TAttributesMask_BaseView>> fSubViews;
    bool fVisible = true;
    bool fVisiblePrevious = true;
    bool fEnabled = true;
    bool fEnabledPrevious = true;
    bool fExpanded = false;
    QRect fExpandButtonBounds;
    QRect fExpandButtonExtBounds;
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

private:
    friend class TAttributesMask;

    void RegisterListener(IUIAttribute* AAttribute);
    static void UnregisterListener(IUIAttribute* AAttribute, TAttributesMask_BaseView* AView);
    // The parent layout's list (sub-attributes or attributes) gains the new layout.
    void JoinParentLayout(bool AsSubView);
    void RebuildSubViews(bool AExpanding);
    // The nearest ancestor that is the one asked for.
    TAttributesMask_BaseView* Ancestor(const std::function<bool(TAttributesMask_BaseView*)>& AIs) const;
    template <class T> T* CastTo(uint16_t AKind);

    // Expires with the view: a handler copy that an attribute still runs after the view went
    // does nothing.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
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

class TAttributesMask_PanelView : public TAttributesMask_KindView<vkPanel> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    bool HasBorder() override { return true; }
};

class TAttributesMask_RootView : public TAttributesMask_PanelView {
public:
    // Expanded; no parent.
    TAttributesMask_RootView(TAttributesMask* AControl, IUIAttribute* ALayout);
    // The window-text colour.
    TColor GetDefaultBgColor() override;
};

class TAttributesMask_SheetView : public TAttributesMask_KindView<vkSheet> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    bool HasBorder() override { return true; }
    int32_t ActivePageIndex() const { return fActivePageIndex; }
    void SetActivePageIndex(int32_t AValue) { fActivePageIndex = AValue; }

private:
    int32_t fActivePageIndex = 0;
};

class TAttributesMask_SpaceView : public TAttributesMask_KindView<vkSpace> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    bool HasDataItems() override { return false; }
};

class TAttributesMask_HorizontalSplitView : public TAttributesMask_KindView<vkHorizontalSplit> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
};

class TAttributesMask_ButtonView : public TAttributesMask_KindView<vkButton> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    bool HasDataItems() override { return true; }
};

class TAttributesMask_ImageView : public TAttributesMask_KindView<vkImage> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    bool HasDataItems() override { return true; }
};

// A row that shows one value. What it shows comes from its field descriptor (a class field of the
// shown record), its layout and its data attribute, in that order.
class TAttributesMask_FieldView : public TAttributesMask_KindView<vkField> {
public:
    // Counts itself in the form's field views.
    TAttributesMask_FieldView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                              TAttributesMask_Field* AField, IUIAttribute* ALayout, IUIAttribute* AAttribute);

    TAttributesMask_Field* Field() const { return fField; }
    void SetField(TAttributesMask_Field* AValue) { fField = AValue; }
    bool UseDisplayValue() const { return fUseDisplayValue; }
    void SetUseDisplayValue(bool AValue) { fUseDisplayValue = AValue; }

    // Each present source (descriptor, layout, data) replaces the name, even with an empty one.
    QString FieldName() const;
    QString FieldLabel() const;
    QString FieldJSName() const;
    // The parent field views' paths, ".", then the own label.
    QString Path() const;
    TUIScriptFunction ValueGetter() const;
    TUIScriptFunction ValueSetter() const;
    TUIScriptFunction PossibleValuesGetter() const;
    // Prepares the view for display; the value reading comes with the field rows.
    void Initialize(bool AEditing);
    // Rebuilds the static lookup data of the editor; the editors come with the field rows.
    void InitStaticLookupData(bool AEditing) { (void)AEditing; }

    bool CanFocus() override;

private:
    TAttributesMask_Field* fField;
    bool fUseDisplayValue = true;
};

// ---------------------------------------------------------------------------------------------
// The control

class TAttributesMask : public QAbstractScrollArea,
                        public virtual IOnRecordDestroy,
                        public virtual IOnRecordAfterDelete,
                        public virtual IOnRecordAfterCancel,
                        public virtual IOnRecordAfterChange,
                        public virtual IRecordTarget {
    Q_OBJECT
public:
    explicit TAttributesMask(QWidget* AParent = nullptr);
    ~TAttributesMask() override;

    // The widget belongs to its Qt parent; interface references do not count.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    // ----- binding -----
    const TVariant& Source() const { return fSource; }
    const TVariant& LayoutSource() const { return fLayoutSource; }
    const TVariant& FieldsSource() const { return fFieldsSource; }
    const TVariant& Focused() const { return fFocused; }
    // A script view whose native control is a record source is followed; anything else is bound.
    void SetSource(const TVariant& AValue);
    // IRecordTarget: unassigned, a record, a collection or an array, one attribute, or a list of
    // plain values.
    void SetRecord(const TVariant& AValue) override;
    void Disconnect() override;
    void SetRecord(TRecord* ARecord);
    void SetAttributes(IUIAttributes* AAttributes);
    // Refused while something is bound.
    void SetLayout(const TVariant& AValue);
    // Never raises.
    void SetFields(const TVariant& AValue);
    bool ShowAllFields() const { return fShowAllFields; }
    void SetShowAllFields(bool AValue);
    TAttributesMaskOptions& Options() { return *fOptions; }
    void SetOptions(const TAttributesMaskOptions& AValue) { fOptions->Assign(AValue); }
    TYRClient* Client() const { return fClient; }
    void SetClient(TYRClient* AValue);
    // The script view this control implements (the view host sets it); none for a form no script
    // view owns.
    TUIView* UIView() const { return fUIView; }
    void SetUIView(TUIView* AValue) { fUIView = AValue; }
    virtual void SetDesignMode(bool AValue) { fDesignMode = AValue; }
    virtual bool IsDesignMode() const { return fDesignMode; }
    bool IsDesigner() const { return fIsDesigner; }
    void SetIsDesigner(bool AValue) { fIsDesigner = AValue; }
    bool GetReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue);

    TRecord* Record() const { return fRecord; }
    TDataRecord* DataRecord() const { return fDataRecord; }
    IUIAttributes* Attributes() const { return fAttributes.get(); }
    bool CanChangeDataRecord() const { return fCanChangeDataRecord; }
    bool ShowFieldNameInHint() const { return fShowFieldNameInHint; }
    bool IsDestroying() const { return fIsDestroying; }
    TAttributesMask_RootView* Root() const { return fRoot.get(); }
    TInterfacedObjectList<TAttributesMask_Field>& DesignFieldInfos() { return fDesignFieldInfos; }
    int32_t FieldViewCount() const { return fFieldViewCount; }
    void CountFieldView() { ++fFieldViewCount; }
    bool IsSingleValued() const { return fFieldViewCount < 2; }
    bool GetLoading() const { return fLoading > 0; }
    bool Locked() const { return fLockCount > 0; }
    bool HasItems() const { return fRecord || fAttributes; }

    // ----- building -----
    // New attribute objects of the client's script context (plain ones for a form without client).
    TRef<IUIAttribute> NewAttribute();
    TRef<IUIAttributes> NewAttributes();
    void BuildViewsFromAttributes(IUIAttributes* AAttributes, bool AIsLayout);
    void ProccessAttributes(TAttributesMask_BaseView* AParent, IUIAttributes* AAttributes, bool AIsLayout,
                            bool AsSubViews);
    void InitViewsDataFromAttributes(IUIAttributes* AAttributes);
    void SyncViewsFieldsFromRecord(TAttributesMask_BaseView* AView);
    // The first design field descriptor of that class field name (exact); none when missing.
    TAttributesMask_Field* DesignFieldInfoByName(const QString& AName);

    // ----- data -----
    void RefreshData(const QString& AFieldName, bool AInvalidate);
    void RefreshData(IUIAttribute* AAttribute, bool AInvalidate);
    void RefreshData(bool AInvalidate);
    void SetModified(bool AValue);
    bool GetModified() const { return fModified; }

    // ----- record events -----
    void OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) override;
    void OnRecordAfterCancel(TRecord* ARecord) override;
    void OnRecordAfterDelete(TRecord* ARecord) override;
    void OnRecordDestroy(TRecord* ARecord) override;

    // ----- the control -----
    void Clear();
    void ClearRows();
    void BeginUpdate() { ++fLockCount; }
    void EndUpdate();
    void UpdateDisplay();
    void RemoveView(TAttributesMask_BaseView* AView);
    TAttributesMask_BaseView* GetFocusedView() const { return FocusedInfo.View; }
    // Focuses the view on the hit code; with AClearPrevious the hot and focused places go first.
    void FocusView(TAttributesMask_BaseView* AView, int32_t AHitTest, bool AClearPrevious);
    // The form's own colour and font colour as 32-bit colours.
    TColor Color() const { return fColor; }
    void SetColor(TColor AValue);
    TColor FontColor() const { return fFontColor; }
    // The control font as a UI font: what a view without a font of its own shows.
    TUIFont* DefaultFont() const { return fDefaultFont.get(); }
    // The icon list of the buttons and menus (not owned); none at creation.
    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AValue) { fIcons = AValue; }
    // -1 without an icon list or for a name it lacks.
    int32_t IconIndex(const QString& AName) const;
    // The key and modifiers of a shortcut text ("Ctrl+K"), 0 for none.
    static int32_t TextToShortCut(const QString& AText);
    // Rebuilt by the focus order; kept as a hook until then.
    void ResetTabOrderList() {}
    void EnsureRowVisible() {}
    void SetSmartFocus() {}
    void ValueEditorHide(bool ASave) { (void)ASave; }

    // Expanded field views by path, kept across rebinding.
    void SaveExpanded();
    void RestoreExpanded();
    const QStringList& ExpandedViews() const { return fExpandedViews; }

    TAttributesMaskHitTestInfo FocusedInfo;
    TAttributesMaskHitTestInfo HotTrack;

    std::function<void(TAttributesMask*)> OnChange;
    std::function<void(TAttributesMask*, TAttributesMask_BaseView*)> OnFocusView;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&)> OnRecordFocusView;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const QString&)> OnAttributeFocusView;

protected:
    void changeEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    // With tab navigation on, Tab and Shift+Tab stay with the form.
    bool focusNextPrevChild(bool ANext) override;
    // Tab and Shift+Tab are the form's own while tab navigation is on.
    void keyPressEvent(QKeyEvent* AEvent) override;
    // The recalculation and repaint that UpdateDisplay runs under the lock.
    virtual void DoUpdateDisplay();

private:
    friend class TAttributesMask_BaseView;

    // A script view's native record source, or none.
    static IRecordSource* RecordSourceOf(const TVariant& AValue);
    // The root's layout list replaced with its listener detached.
    void SetRootAttributes(IUIAttributes* AAttributes);
    IUIAttributes* RootAttributes() const;
    bool RootHasViews() const;
    // Algorithms of choosing what to show for a record.
    void BuildForRecord(bool ASameClass);
    // The rows of a fields list; raises at an element that is neither a field nor an attribute.
    TRef<IUIAttributes> FieldsAttributes(const TVariant& AFields);
    // A record that is being destroyed is let go without unsubscribing.
    void SetRecordOf(TRecord* ARecord, bool ADying);
    void UnbindRecord(bool ADying);
    // Binds again what is bound.
    void Rebind();
    QString FocusedPath() const;
    // Restores expansion and focus after a binding.
    void FocusAfterBinding(const QString& APath);
    void CheckHorizontalSplitLabelsWidth(TAttributesMask_BaseView* ASplit);
    void DoFocusView(TAttributesMask_BaseView* APrevious);

    std::unique_ptr<TAttributesMaskOptions> fOptions;
    TColor fColor = TStyleColors::Window;
    TColor fFontColor = TStyleColors::WindowText;
    TRef<TUIFont> fDefaultFont;
    TVariant fSource;
    TRecord* fRecord = nullptr;
    TDataRecord* fDataRecord = nullptr;
    TRef<IUIAttributes> fAttributes;
    TVariant fLayoutSource;
    TVariant fLayoutData;
    TVariant fFieldsSource;
    TVariant fFieldsData;
    bool fShowAllFields = false;
    bool fCanChangeDataRecord = false;
    bool fViewFieldsSyncedWithRecord = false;
    int32_t fFieldViewCount = 0;
    int32_t fLoading = 0;
    int32_t fLockCount = 0;
    bool fModified = false;
    TYRClient* fClient = nullptr;
    TUIView* fUIView = nullptr;
    TIconsImageList* fIcons = nullptr;
    bool fShowFieldNameInHint = false;
    bool fDesignMode = false;
    bool fIsDesigner = false;
    bool fIsDestroying = false;
    bool fReadOnly = false;
    TRef<TAttributesMask_RootView> fRoot;
    TVariant fFocused;
    TInterfacedObjectList<TAttributesMask_Field> fDesignFieldInfos;
    QStringList fExpandedViews;
};
