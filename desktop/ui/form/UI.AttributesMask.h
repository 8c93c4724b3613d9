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

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.EventDispatcher.h"

#include "Common/Common.Containers.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TAttributesMask;
class QAction;
class QMenu;
class QPainter;
class QTextDocument;
class TTextEditEx;
class TAttributesMask_BaseView;
class TAttributesMask_FieldView;
class QComboBox;
class TAttributesMask_RootView;
class TClassField;
class TClassFieldJS;
class TIconsImageList;
class TUrlFetcher;
class TClassFieldLookupDefinition;
class TClassFieldStaticLookupDefinition;
class TDataRecord;
class TDataRecords;
class TDataRecordLookupRelation;
class TRecord;
class TUIView;
class TYRClient;

// Hit codes: the view class's hit-test group × 0x10000 plus its part × 0x100.
inline constexpr int32_t htExpandButton = 0x100;
inline constexpr int32_t htSheetTab = 0x10300;
inline constexpr int32_t htSheetStrip = 0x10400;
inline constexpr int32_t htPanelCaption = 0x20300;
inline constexpr int32_t htPanelStrip = 0x20400;
inline constexpr int32_t htFieldLabel = 0x30200;
inline constexpr int32_t htFieldValue = 0x30300;
// The i-th visible button of a row or a panel header is htButtonFirst + 256 × i, i from 0 to 9.
inline constexpr int32_t htButtonFirst = 0x30400;
inline constexpr int32_t htButtonLast = 0x30D00;
inline constexpr int32_t htSpace = 0x40100;
inline constexpr int32_t htSplit = 0x50100;
// The sizing grip right of a split's child.
inline constexpr int32_t htSplitSizing = 0xFFFF;
inline constexpr int32_t htButtonView = 0x60100;
inline constexpr int32_t htImage = 0x70100;

constexpr bool IsButtonHitTest(int32_t ACode) {
    return ACode >= htButtonFirst && ACode <= htButtonLast;
}
// The quotient truncated towards zero.
constexpr int32_t ButtonIndexFromHitTest(int32_t ACode) {
    return (ACode - htButtonFirst) / 256;
}

// A rectangle of the form in client pixels, right and bottom exclusive. Two rectangles intersect
// only when they overlap strictly; the form tests a point as a rectangle of no size at it, so a
// point on an edge is outside.
struct TAttributesMaskRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr TAttributesMaskRect() = default;
    constexpr TAttributesMaskRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom)
        : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
    static constexpr TAttributesMaskRect At(int32_t AX, int32_t AY) { return {AX, AY, AX, AY}; }

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool Intersects(const TAttributesMaskRect& AOther) const {
        return Left < AOther.Right && AOther.Left < Right && Top < AOther.Bottom && AOther.Top < Bottom;
    }
    void SetWidth(int32_t AWidth) { Right = Left + AWidth; }
    void SetHeight(int32_t AHeight) { Bottom = Top + AHeight; }
    void Offset(int32_t ADX, int32_t ADY) {
        Left += ADX;
        Right += ADX;
        Top += ADY;
        Bottom += ADY;
    }
    // Grows by the amounts on each side (shrinks for negative ones).
    void Inflate(int32_t ADX, int32_t ADY) {
        Left -= ADX;
        Right += ADX;
        Top -= ADY;
        Bottom += ADY;
    }
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    friend bool operator==(const TAttributesMaskRect&, const TAttributesMaskRect&) = default;
};

// Four corners of a closed outline; the fifth point repeats the first.
using TAttributesMask_Polygon = std::array<QPoint, 5>;

// The sides of a view a dragged view may be dropped on.
enum TAttributesMask_ViewArea { vaNone = 0, vaLeft = 1, vaTop = 2, vaRight = 3, vaBottom = 4 };

// What the form is busy with (scoped: the query editor has states of the same names).
enum class TAttributesMaskControlState {
    fcsNormal,
    fcsSelectingAction,
    fcsSelectingField,
    fcsSelectingValue,
    fcsEditingValue,
    fcsSelectingSearchLookup,
    fcsAddingLookup,
    fcsEditingLookup,
    fcsRefreshingLookup
};

// How a button of a view is drawn.
enum TcxButtonState { cxbsDefault, cxbsNormal, cxbsHot, cxbsPressed, cxbsDisabled };

// The rectangle with its left and top increased and its right and bottom decreased by the amounts.
TAttributesMaskRect CalcClientRect(const TAttributesMaskRect& ARect, int32_t ALeft, int32_t ATop, int32_t ARight,
                                   int32_t ABottom);
// The rectangle is wider than 0 and intersects the other.
bool IntersectRectWithWidth(const TAttributesMaskRect& ARect, const TAttributesMaskRect& AOther);
// The drop-site side of a point: the outer tenths left and right, the upper and lower halves.
TAttributesMask_ViewArea GetRectArea(const TAttributesMaskRect& ARect, const QPoint& APoint, bool AHorizontal,
                                     bool AVertical);
// Inside the outline by the winding rule.
bool PolygonContains(const TAttributesMask_Polygon& APolygon, const QPoint& APoint);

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

// The design menu's actions, kept in each item's data.
enum TAttributesMask_ButtonMenuActions : int32_t {
    amaSheetAdd = 5,
    amaPageAdd = 6,
    amaPanelAdd = 7,
    amaFieldAdd = 8,
    amaSpaceAdd = 9,
    amaSplitAdd = 10,
    amaSplitChangeChildSize = 11,
    amaSpaceInsert = 12,
    amaRemoveView = 13,
    amaPageRemove = 20,
    amaPageChangeName = 21,
    amaPageChangeCaption = 22,
    amaPanelChangeName = 23,
    amaPanelChangeCaption = 24,
    amaPanelTogleHeader = 30,
    amaPanelTogleBorder = 31,
    amaTogleFiledName = 32,
    amaResetFieldLabel = 33,
    amaChangeColor = 34,
    amaChangeHint = 35,
    amaChangeFont = 36,
    amaButtonAdd = 40,
    amaImageAdd = 43,
    amaToggleInfoPanel = 51,
    amaCopyLayoutCode = 52,
    amaSubViewAdd = 70
};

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

// A place of the form: the innermost view under a point and the part of it that was hit (0 for
// none of its parts), with the area of that part.
struct TAttributesMaskHitTestInfo {
    TAttributesMask_BaseView* View = nullptr;
    int32_t HitTest = 0;
    TAttributesMaskRect HitArea;
    Qt::KeyboardModifiers Shift;
    // A sheet: the page whose tab was hit, else the active page; its number of pages.
    int32_t ActivePageIndex = 0;
    int32_t PageCount = 0;
    // A split: the child that answered; its number of children.
    int32_t ActiveSplitIndex = 0;
    int32_t SplitCount = 0;
    QPoint Mouse;
    // A click on this part may take the focus.
    bool CanFocus = false;
    // The press is the second of a double click.
    bool DoubleClick = false;

    void Clear() { *this = TAttributesMaskHitTestInfo(); }
    // All but the view, the code and the area.
    void CopyDetails(const TAttributesMaskHitTestInfo& ASource);
    // The area of the code from the view's current geometry; nothing without a view or for a code
    // without an area.
    void AdjustHitArea();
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

// A row that is one button: the row height, the icon of the form's list at its left (centred
// without text), sub-views below.
class TAttributesMask_ButtonView : public TAttributesMask_KindView<vkButton> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    // The layout's name, replaced by the data attribute's when not empty.
    QString Name();
    // The text shown: the labels whose label switch is on, the data attribute's last.
    QString Text();
    // The view's script click handler, then the form's button event with the view's name.
    void DoClick() override;
    // The view's shortcut text clicks it and swallows the key.
    void ProcessKeyDown(QObject* ASender, int32_t& AKey, Qt::KeyboardModifiers AShift) override;
    // The whole row is the button: focusable while enabled, hot under the mouse.
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    bool CanFocus() override;
    bool CanBeHot() override;
    bool HasDataItems() override { return true; }
    int32_t HitTestGroup() const override { return 6; }
    void Calc(const TAttributesMaskRect& ARect) override;
    int32_t MinFocusableHitTest() override { return htButtonView; }
    int32_t MaxFocusableHitTest() override { return htButtonView; }
    // The layout button's icon name, replaced by the data attribute's when not empty; its index in
    // the form's icon list follows it (-1 when missing).
    QString GetIcon();
    // Written to the layout's button.
    void SetIcon(const QString& AName);
    int32_t IconIndex() const { return fIconIndex; }
    const TAttributesMaskRect& ButtonBounds() const { return fButtonBounds; }
    const TAttributesMaskRect& IconBounds() const { return fIconBounds; }

private:
    void TakeIcon(const QString& AName);
    QString fIcon;
    int32_t fIconIndex = -1;
    TAttributesMaskRect fButtonBounds;
    TAttributesMaskRect fIconBounds;
};

// What the painter draws a field's value from, and the size the value asks for: the value
// measured and drawn by its editor definition (text with an end ellipsis, a memo with word wrap,
// a check mark, local dates and times, currency, the password's echo, a hyperlink, a fitted image,
// rich text). The value handed over is the one to show: dates already in local time.
class TAttributesMask_ValueViewInfo {
public:
    // The drop-down button of a combo or date value: always, or only while the value is hot or
    // focused.
    enum TButtonTransparency { ebtNone, ebtHideInactive };

    // Set before measuring.
    QFont Font;
    bool Enabled = true;
    bool EndEllipsis = true;
    bool AutoHeight = false;
    bool TopAligned = false;
    // Lines at most, 0 for no limit.
    int32_t MaxLineCount = 0;
    TButtonTransparency ButtonTransparency = ebtHideInactive;
    // Set by the painter before each paint.
    QColor BackgroundColor;
    QColor TextColor;
    // The text of a disabled value.
    QColor DisabledTextColor;

    // What EditValueToDrawValue made of the value, and where Calculate placed it.
    const TEditProperties* Properties() const { return fProperties; }
    const QString& Text() const { return fText; }
    bool Checked() const { return fChecked; }
    const TAttributesMaskRect& Bounds() const { return fBounds; }

    // The text, check state, image or document the value shows through the definition (not owned,
    // kept until the next call).
    void EditValueToDrawValue(const TEditProperties& AProperties, const TVariant& AValue);
    // The width and height the value takes at the given width: one line, or the wrapped lines of a
    // memo or rich text up to MaxLineCount; an image its height fitted into the width.
    QSize GetEditSize(QPaintDevice* ADevice, int32_t AWidth) const;
    void Calculate(const TAttributesMaskRect& ABounds) { fBounds = ABounds; }
    void Paint(QPainter& APainter, QWidget* AStyleWidget) const;

    // The text of a value through a definition: the image combo's description, currency and
    // numbers by their places, dates by the display format, the password's echo.
    static QString DisplayText(const TEditProperties& AProperties, const TVariant& AValue);

private:
    bool HasDropDown() const;
    void PaintText(QPainter& APainter, const QRect& ARect) const;

    const TEditProperties* fProperties = nullptr;
    QString fText;
    bool fChecked = false;
    bool fGrayed = false;
    QImage fImage;
    std::shared_ptr<QTextDocument> fDocument;
    int32_t fImageIndex = -1;
    TAttributesMaskRect fBounds;
};

// A row showing an image from bytes, a Base64 text, a file, or a named icon of the client; the
// image's height unless the view has one of its own, then centred in it.
class TAttributesMask_ImageView : public TAttributesMask_KindView<vkImage> {
public:
    TAttributesMask_ImageView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                              IUIAttribute* ALayout, IUIAttribute* AAttribute);
    // Read from the layout, then the data attribute, where each is an image attribute.
    TVariant GetImage();
    // Base64 without an image attribute.
    int32_t GetImageKind();
    bool GetProportional();
    bool GetStretch();
    bool GetTransparent();
    // Written to the layout; the next layout prepares the image again.
    void SetImage(const TVariant& AValue);
    // The image data from the source once per change: a text of kind Binary names an icon; a
    // relative file lies in the app's files cache folder; an address gives the form's kept answer
    // (none until it has come), fetched again when a refresh prepares the image again.
    void PrepareImage();
    // The answer of that address has come: the next layout prepares the image again.
    void UrlArrived(const QString& AUrl);
    // The prepared image data that is drawn.
    const TVariant& ImageData() const { return fImageData; }
    TAttributesMask_ValueViewInfo& ImageViewInfo() { return fImageViewInfo; }

    bool HasDataItems() override { return true; }
    int32_t HitTestGroup() const override { return 7; }
    void Calc(const TAttributesMaskRect& ARect) override;
    void RefreshData(bool AInvalidate) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    bool CanFocus() override;
    bool CanBeHot() override;
    int32_t MinFocusableHitTest() override;
    int32_t MaxFocusableHitTest() override { return htImage; }

private:
    // The flag of the layout, then of the data attribute, where each is an image attribute.
    bool ImageFlag(bool (TUIAttributeImage::*AGet)() const);

    bool fPrepared = false;
    bool fRefetch = false;
    TVariant fPreparedImage;
    TVariant fImage;
    TVariant fImageData;
    TEditProperties fImageProperties;
    TAttributesMask_ValueViewInfo fImageViewInfo;
};

// How the value editor is being opened.
enum class TAttributesMaskActivateEditKind { aveNone, aveEnter, aveKey, aveMouse };

// A row that shows one value: a label with its required or optional mark and suffix, a status
// marker, the value and the row's buttons, with sub-rows under it while expanded. What it shows
// comes from its field descriptor (a class field of the shown record), its layout and its data
// attribute, in that order.
class TAttributesMask_FieldView : public TAttributesMask_KindView<vkField> {
public:
    // Counts itself in the form's field views and builds its buttons.
    TAttributesMask_FieldView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                              TAttributesMask_Field* AField, IUIAttribute* ALayout, IUIAttribute* AAttribute);
    ~TAttributesMask_FieldView() override;

    TAttributesMask_Field* Field() const { return fField; }
    void SetField(TAttributesMask_Field* AValue) { fField = AValue; }
    bool UseDisplayValue() const { return fUseDisplayValue; }
    void SetUseDisplayValue(bool AValue) { fUseDisplayValue = AValue; }
    const TAttributesMaskRect& StatusBounds() const { return fStatusBounds; }
    const TAttributesMaskRect& FieldBounds() const { return fFieldBounds; }
    const TAttributesMaskRect& ExtFieldBounds() const { return fExtFieldBounds; }
    const TAttributesMaskRect& FieldTextBounds() const { return fFieldTextBounds; }
    const TAttributesMaskRect& FieldRequiredMarkBounds() const { return fFieldRequiredMarkBounds; }
    const TAttributesMaskRect& FieldOptionalMarkBounds() const { return fFieldOptionalMarkBounds; }
    const TAttributesMaskRect& FieldTextSuffixBounds() const { return fFieldTextSuffixBounds; }
    const TAttributesMaskRect& ValueBounds() const { return fValueBounds; }
    const TAttributesMaskRect& ValueExtBounds() const { return fValueExtBounds; }
    const TVariant& Value() const { return fValue; }
    const QString& ValueText() const { return fValueText; }
    // The row's value comes from the form's record: through a value getter or a class field.
    bool ShowsRecordValue() const;
    TEditValueType ValueTypeClass() const { return fValueTypeClass; }
    TAttributesMask_ValueViewInfo* ValueViewInfo() const { return fValueViewInfo.get(); }
    void SetValueViewInfo(std::unique_ptr<TAttributesMask_ValueViewInfo> AValue);
    TEditProperties* DisplayingProperties() const { return fDisplayingProperties.get(); }
    TEditProperties* EditingProperties() const { return fEditingProperties.get(); }
    QWidget* ValueEditor() const { return fValueEditor; }
    bool ListLookupDataHasError() const { return fListLookupDataHasError; }

    // ----- where the row's descriptive values come from -----
    // Each present source (descriptor, layout, data) replaces the name, even with an empty one.
    QString FieldName() const;
    QString FieldLabel() const;
    QString FieldJSName() const;
    // Text for a lookup shown through more than one field; without a descriptor the attributes'.
    TDataClassField::DataType FieldDataType() const;
    int32_t FieldSize() const;
    TVariant FieldDisplayHeight() const;
    QString FieldFormatDisplay() const;
    QString FieldFormatEdit() const;
    // The layout's, then the data attribute's label width when not blank, else the last one read.
    TVariant GetFieldLabelWidth();
    void SetFieldLabelWidth(const TVariant& AValue);
    int32_t LabelAlignment();
    bool GetShowFieldName();
    void SetShowFieldName(bool AValue);
    // The parent field views' paths, ".", then the own label.
    QString Path() const;
    TUIScriptFunction ValueGetter() const;
    TUIScriptFunction ValueSetter() const;
    TUIScriptFunction PossibleValuesGetter() const;
    // A level-0 mandatory class field.
    bool IsMust() const;
    // Labels shown, its own switch on and a label to show.
    bool HasLabel();

    // ----- value, text and clearing -----
    // The text of a value: date-times in local time by the display format, else its variant text.
    QString ValueToStr(const TVariant& AValue) const;
    // The text a lookup row shows for a looked-up record: the lookup's attribute fields, each
    // value given by AValueOf (false: the field is left out), joined by spaces.
    QString LookupText(const std::function<bool(TClassField* AShown, TVariant& AValue)>& AValueOf) const;
    virtual void ClearValue();
    bool CheckMustFieldInternal();

    // ----- editor definitions and the in-place editor -----
    // Prepares the display (or, editable, the edit) definition; lookups always show their text.
    void Initialize(bool AEditing);
    void Uninitialize();
    std::unique_ptr<TEditProperties> CreateEditorDisplayField();
    std::unique_ptr<TEditProperties> CreateEditorEditField();
    // Reported to the form's script view as an app error; dropped without one.
    void OnCreateEditorControlError(const QString& AMessage);
    void OnLookupChange(QObject* ASender) { (void)ASender; }
    void OnLookupCloseCombo(QObject* ASender);
    QWidget* CreateValueEditor();
    // Hidden and handed to the form, which frees it no sooner than 100 ms later.
    void DestroyValueEditor();
    void ActivateEditor(TAttributesMaskActivateEditKind AKind, int32_t AKey, Qt::KeyboardModifiers AShift,
                        int32_t AX, int32_t AY);
    virtual bool GetHasEditingEditor();
    bool PossibleValuesExist();
    TRef<IUIAttributeValues> PossibleValues();
    void InitStaticLookupData(bool ADynamicOnly);
    // The list lookup's records opened once, a failure remembered until the next refresh.
    virtual void InitEditorFieldData();
    bool IsLookupRecordsRuleModified();
    TDataRecords* LookupRecords();
    bool CanSearchLookupRecord();
    bool CanAddLookupRecord();
    bool CanEditLookupRecord();
    bool CanAddLookup();
    bool CanChangeLookup();

    // ----- overrides -----
    TVariant GetHeight() override;
    int32_t HitTestGroup() const override { return 3; }
    void RefreshData(bool AInvalidate) override;
    bool CanFocus() override;
    // The five lookup buttons, then one per command.
    void InitBuiltinButtons() override;
    void PrepareCalc(const TAttributesMaskRect& ARect) override;
    void Calc(const TAttributesMaskRect& ARect) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    // The first visible and enabled button whose shortcut the key makes is clicked.
    void ProcessKeyDown(QObject* ASender, int32_t& AKey, Qt::KeyboardModifiers AShift) override;
    bool CheckMustField() override;
    bool ReadOnly() override;
    int32_t MinFocusableHitTest() override;
    // The value, then one code per visible button.
    int32_t MaxFocusableHitTest() override;
    int32_t Alignment() override;
    bool CanBeHot() override;
    bool GetIsHotPlace(int32_t AHitTest) override;
    QString Option_LabelRequiredText() override;
    QString Option_LabelOptionalText() override;

private:
    // The label area and its texts of the row R.
    void CalcLabel(const TAttributesMaskRect& ARow);
    // The value's view info for the row R (step of Calc whose failures are swallowed).
    void CalcValueViewInfo(const TAttributesMaskRect& ARow, const TVariant& ADisplayValue,
                           const TEditProperties& AProperties);
    // An attribute's own read-only rule.
    bool AttributeReadOnly(IUIAttribute* AAttribute);
    bool IsMasterDependentLookup();
    bool IsCircularLookup();
    Qt::Alignment EditorAlignment();
    TEditorErrorProc ErrorProc();

    TAttributesMask_Field* fField;
    TAttributesMaskRect fStatusBounds;
    TAttributesMaskRect fFieldBounds;
    TAttributesMaskRect fFieldTextBounds;
    TAttributesMaskRect fFieldRequiredMarkBounds;
    TAttributesMaskRect fFieldOptionalMarkBounds;
    TAttributesMaskRect fFieldTextSuffixBounds;
    TAttributesMaskRect fExtFieldBounds;
    TVariant fValue = TVariant::Null();
    QString fValueText;
    TAttributesMaskRect fValueBounds;
    TAttributesMaskRect fValueExtBounds;
    TEditValueType fValueTypeClass;
    // Made by CreateValueEditor and owned until DestroyValueEditor hands it to the form.
    QWidget* fValueEditor = nullptr;
    std::unique_ptr<TAttributesMask_ValueViewInfo> fValueViewInfo;
    std::unique_ptr<TEditProperties> fDisplayingProperties;
    std::unique_ptr<TEditProperties> fEditingProperties;
    bool fUseDisplayValue = true;
    bool fShowFieldName = true;
    TVariant fFieldLabelWidth;
    bool fListLookupDataHasError = false;
    // The edit definition's editors take no input (a read-only view, a data link).
    bool fEditingReadOnly = false;
};

// ---------------------------------------------------------------------------------------------
// Metrics, painting and the focus rectangle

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

class TAttributesMaskPainter;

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

// ---------------------------------------------------------------------------------------------
// The control

class TAttributesMask : public QAbstractScrollArea,
                        public virtual IOnRecordDestroy,
                        public virtual IOnRecordAfterDelete,
                        public virtual IOnRecordAfterCancel,
                        public virtual IOnRecordAfterChange,
                        public virtual IRecordTarget,
                        public IUIAttributeValueSource {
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
    // The designed layout's own list (the root's attributes); none before a layout is set.
    IUIAttributes* DesignLayout() const { return RootAttributes(); }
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
    // The attributes of a field row read and write the value of the record the row shows.
    bool ReadAttributeValue(IUIAttribute* AAttribute, TVariant& AValue) override;
    bool WriteAttributeValue(IUIAttribute* AAttribute, const TVariant& AValue) override;
    // The value written to the field of the bound record the view shows; false when the view
    // shows none.
    bool WriteFieldValue(TAttributesMask_FieldView* AView, const TVariant& AValue);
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
    // The same where a raise cannot go (a release on the way out): a failed pass only stops.
    void EndUpdateQuietly();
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
    void SetIcons(TIconsImageList* AValue);
    // -1 without an icon list or for a name it lacks.
    int32_t IconIndex(const QString& AName) const;
    // The kept answer of an image address: null until it has come (the old one while a new fetch
    // runs). Without an answer, or with ARefetch, it is fetched; its arrival lays the form out
    // again. A failed fetch is an answer without image.
    TVariant UrlImage(const QString& AUrl, bool ARefetch);
    // Image addresses being fetched.
    int PendingUrlImages() const;
    // The key and modifiers of a shortcut text ("Ctrl+K"), 0 for none.
    static int32_t TextToShortCut(const QString& AText);
    // ----- the in-place value editor -----
    // Opens the editor of the focused field row (typing gives the character of aveKey).
    virtual void ValueEditorShow(TAttributesMaskActivateEditKind AKind, QChar AKey);
    // Writes the open editor's value when it differs from the row's; raises the value type's
    // refusal with the error flag set.
    void ValueEditorSaveValue(bool AInvalidate);
    // Closes the open editor, saving or not. An editor that keeps what it holds (an incomplete
    // entry) stays open and false is answered: the caller stops there.
    bool ValueEditorHide(bool ASave);
    // The open editor of the focused row; none.
    QWidget* ActiveValueEditor() const;
    // The open editor holds a value other than its row's.
    bool ValueEditorHoldsChange() const;
    // ----- unsaved changes -----
    // A change typed into the open editor, or changes of the shown record (a new one counts once
    // a value of it was set); never in design mode or read-only.
    bool HasUnsavedChanges() const;
    // The open editor's value taken, then the record saved (its refusal raises); false when the
    // editor keeps an incomplete entry.
    bool SaveChanges();
    // The open editor closed without its value, the record's changes cancelled.
    void DiscardChanges();
    // The open editor laid on its row's value again (after a layout pass).
    void PlaceValueEditor();
    // The focused view as a field row; none.
    TAttributesMask_FieldView* FocusedFieldView() const;
    // The editor of the focused row opened for input; a drop-down one drops down.
    void ActivateEditor();
    // The editor of the focused value opened with its whole text selected: typing replaces it.
    void ActivateEditorSelected();
    void ClearFocusedValue();
    // The view a failed mandatory check marked; nothing draws it differently.
    TAttributesMask_BaseView* HighlightedView() const { return fHighlightedView; }
    // Repaints that view, or the whole form for none.
    void SetHighlightedView(TAttributesMask_BaseView* AView);

    // ----- focus order and hit processing -----
    int32_t FocusedHitTest() const { return FocusedInfo.HitTest; }
    int32_t GetFocusedActivePageIndex() const { return FocusedInfo.ActivePageIndex; }
    void SetFocusedActivePageIndex(int32_t AValue) { FocusedInfo.ActivePageIndex = AValue; }
    // The visible field view of that name (without regard to case), depth first.
    void FocusField(const QString& AName);
    void FocusFirstFocusable();
    void FocusLastFocusable();
    // The script property "focused": an attribute, a data-class field or a name focuses its view
    // (none found: the focus stays); an empty value removes the focus; anything else raises. The
    // value is kept in any case.
    void SetFocused(const TVariant& AValue);
    // Where the design operations add: the nearest active page, panel or split upwards.
    TAttributesMask_BaseView* FocusedContainerView() const;
    TAttributesMask_BaseView* FocusedParentContainerView() const;
    // The next focusable place in a direction from the current one, found by probing lines.
    bool GetNextDownFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext, bool APage);
    bool GetNextUpFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext, bool APage);
    bool GetNextLeftFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext);
    bool GetNextRightFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext);
    // Reading order (top, then left) per level, a view before its views, expanded sub-views after
    // them; built on first use.
    const std::vector<TAttributesMask_BaseView*>& TabOrderList();
    // The nearest visible and enabled view after (before) the view; none past either end.
    TAttributesMask_BaseView* GetNextInTabOrderList(TAttributesMask_BaseView* AView, bool ABackwards);
    void ResetTabOrderList() { fTabOrderList.reset(); }
    // Acts on a click or an activation key on the place; answers whether it was consumed.
    bool ProcessHitTest(TAttributesMaskHitTestInfo& AInfo, bool AByMouse);
    // A read-only hyperlink value opens on Ctrl+click and on a double click.
    void ProcessValueClick(Qt::MouseButton AButton, const TAttributesMaskHitTestInfo& AInfo);
    void ProcessValueDblClick(Qt::MouseButton AButton, const TAttributesMaskHitTestInfo& AInfo);
    void HavigateHyperlink(const TAttributesMaskHitTestInfo& AInfo);
    // With the cycle flag an index past either end wraps; else it changes nothing.
    void ActivatePage(TAttributesMask_SheetView* ASheet, int32_t AIndex, bool ACycle);
    void DoActivatePage();
    void DoExpand();
    void SetScrollPosX(int32_t AValue);
    void SetScrollPosY(int32_t AValue);

    // ----- focus commands -----
    // Each answers false while a value failed to save.
    bool FocusUp();
    bool FocusDown();
    bool FocusNext();
    bool FocusPrev();
    void FocusPageUp();
    void FocusPageDown();
    void FocusNextPage(bool ACycle);
    void FocusPrevPage(bool ACycle);
    bool IsFocusedLastFocusable();
    // Stores the code, scrolls its row into view and repaints the view.
    void RowNavigate(int32_t AHitTest);
    void EnsureRowVisible();
    // The input focus without opening the value editor.
    void SetSmartFocus();
    bool WasError() const { return fWasError; }
    void SetWasError(bool AValue) { fWasError = AValue; }
    // The mandatory check over every view in tree order, stopping at the first empty field.
    bool CheckMustField();
    // The same, raising "Must field '<label>' (<name>) is empty" at it.
    void CheckMustFieldWithException();

    // ----- input -----
    // The key map of the form; answers whether the key was consumed.
    bool KeyDownInternal(int32_t AKey, Qt::KeyboardModifiers AShift);
    // The next sheet page on Enter; answers whether the page changed.
    bool FocusNextSheetPageOnEnter(bool AContinue);
    // The displayed text of the focused view (its image for an image view of bytes).
    void CopyToClipboard();
    // The tooltip of a place: the view's hint, with field names for administrators, the echo of a
    // password, the shortcut of a button.
    QString HintText(const TAttributesMaskHitTestInfo& AInfo);
    // The form's button event: the record's with the attribute (the layout without one), else the
    // collection's with the data attribute.
    void DoButtonClick(TRecord* ARecord, IUIAttribute* AAttributeOrLayout, IUIAttribute* AAttribute, const QString& AName);

    // ----- the context menu -----
    // Made on first use, owned by the control; rebuilt each time it opens.
    QMenu* ButtonMenu();
    QMenu* ButtonMenuAddSubView() const { return fButtonMenu_AddSubView; }
    void OnButtonMenuPopup();
    // At the mouse, else under the focused view; the state says the menu is open meanwhile.
    void DoPopupMenu(bool AAtMouse);
    // The command of the item's code; an adding item of the sub-element menu adds under the view.
    void DoButtonPopupMenuClick(int32_t AAction, bool AsSubView = false);
    // ----- the layout designer's commands -----
    // A field row for the class field (the design list's first one for forms, else its first,
    // without one) before or after the focused view, or under it.
    void DoFieldAdd(bool AsSubView, TClassField* AField, bool ABefore, bool AsSibling);
    // A sheet (with its first page), panel, split (with two fields), space, button or image.
    void DoDesignAdd(uint16_t AKind, bool AsSubView, bool ABefore, bool AsSibling = false);
    // A page "Page <n>" on the focused sheet, shown and focused.
    void DoPageAdd();
    // After "Delete <element>?": the focused view, or the split or sheet it alone fills.
    void DoRemoveFocusedView();
    // A sheet's page after "Delete sheet page '<caption>'?"; the last page stays.
    void DoPageRemove();
    // The view out of the layout and the tree; the focus goes to the place above it.
    void DesignRemoveView(TAttributesMask_BaseView* AView);
    // Prompts with the current value; only OK applies (UI.AttributesMask.DesignEdit.cpp).
    void DoPageChangeName();
    void DoPageChangeCaption();
    void DoPanelChangeName();
    void DoPanelChangeCaption();
    void DoSpaceRename();
    // A focused panel's hint into its layout attribute.
    void DoChangeHint();
    // The width of the split column holding the focused view, as text.
    void DoSplitChangeChildSize();
    // The focused panel's (or its enclosing panel's) header or border shown or hidden.
    void DoToglePanelHeader();
    void DoToglePanelBorder();
    void DoTogleFiledName();
    // The label the row shows becomes its layout attribute's own, and is shown.
    void DoResetFieldLabel();
    void DoToggleInfoPanel();
    // The focused element's background and font (a sheet stands for its active page).
    void DoChangeColor();
    void DoChangeFont();
    // ----- the field chooser (UI.AttributesMask.FieldChooser.cpp) -----
    // A descriptor for the field, appended to the design field list (no check for one there).
    TAttributesMask_Field* AddFieldInfo(TClassField* AField);
    // "<label> ${<name>}" per descriptor, in list order.
    void FillFieldItemsList(QComboBox* ACombo);
    QComboBox* CreateComboBox();
    QComboBox* FieldsComboBox() const { return fFieldsComboBox; }
    // The chooser over the focused field row; its choice gives the row that field at once.
    void DoSelectField();
    void DoComboDropDown(const QRect& ARect, TAttributesMask_Field* AField);
    // The row shows another field: the old lookup's sub-rows go, the layout attribute is refilled.
    void UpdateFieldViewField(TAttributesMask_FieldView* AView, TAttributesMask_Field* AInfo);
    void OnFieldsComboBoxCloseUp();
    void OnFieldsComboBoxExit();
    void OnFieldsComboBoxPopup();
    void OnFieldsComboBoxChange();
    // Raised when the chooser opens, with the focused row's field name.
    std::function<void(TAttributesMask*, const QString&)> OnSelectField;
    // ----- the design API: the designers add elements beside the focused view -----
    void AddField(TClassField* AField, bool ABefore, bool AsSibling);
    void AddPanel(bool ABefore, bool AsSibling);
    void AddSheet(bool ABefore, bool AsSibling);
    void AddSpace(bool ABefore, bool AsSibling);
    void AddButton(bool ABefore, bool AsSibling);
    void AddImage(bool ABefore, bool AsSibling);
    void AddSplit(bool ABefore, bool AsSibling);
    // ----- layout code -----
    // The layout's own code, else one derived from the views; empty without views.
    QString GetLayoutCode();
    // The layout code on the clipboard as plain text.
    void DoCopyLayoutCode();
    // The mandatory check raises instead of answering false.
    bool MustFieldRaises() const { return fCheckMustFieldWithException; }
    void SetCheckMustFieldWithException(bool AValue) { fCheckMustFieldWithException = AValue; }
    TAttributesMaskControlState State() const { return fState; }
    void SetState(TAttributesMaskControlState AValue) { fState = AValue; }
    // ----- the lookup commands -----
    // The lookup class's search; the chosen record fills the focused row.
    void DoSearchLookup();
    // The typed text of the focused search lookup resolved to a record of the lookup class; a
    // silent end (false) where the question or the search took over.
    bool DoSearchLookupAutoQuery(bool AForce);
    // A new record of the lookup class in its editor; saved, it fills the focused row.
    void DoAddLookup();
    // The looked-up record in its editor.
    void DoEditLookup();
    // The static values or the list lookup's records read again.
    void DoRefreshLookup();
    // A picture file into the focused image row's editor.
    void DoLoadImage();
    // The value events of the focused field row with its new value: the record's, else the
    // collection's; nothing while the form goes.
    void DoAttributeValueChange(const TVariant& AValue);
    void DoAttributeValueChanging(const TVariant& AValue);
    // The text editor's definition: what a value without one of its own shows through.
    TEditProperties* GetDefaultProperties();
    // The icon list as the editors' icon source; none without an icon list.
    IIconSource* IconSource();
    // Frees the object no sooner than the delay (milliseconds) from now, at the earliest on a
    // later call: what is due goes first.
    void Garbage(std::unique_ptr<QObject> AObject, int32_t ADelay);
    // Frees what is due, or everything.
    void GarbageCollect(bool AAll);
    int32_t GarbageCount() const { return int32_t(fGarbage.size()); }

    // ----- metrics, layout and painting -----
    TAttributesMask_View* View() const { return fView.get(); }
    // A frame in the style's look around the viewport (PE_Frame); its width is the border size.
    bool ShowBorder() const { return fShowBorder; }
    void SetShowBorder(bool AValue);
    int32_t BorderSize() const { return frameWidth(); }
    // The viewport's rectangle: the scroll bar's column is outside it while the bar shows.
    TAttributesMaskRect ClientBounds() const;
    // The client rectangle less the info pane at the bottom.
    TAttributesMaskRect InnerClientBounds() const;
    int32_t ScrollPosX() const { return fScrollPosX; }
    int32_t ScrollPosY() const { return fScrollPosY; }
    // The views' scale, logical DPI over 96 unless set; S(n) and V(n) of the layout multiply by it
    // and divide, rounding halves away from zero.
    void SetScaleFactor(int32_t ANumerator, int32_t ADenominator);
    int32_t ScaleNumerator() const;
    int32_t ScaleDenominator() const;
    int32_t S(int32_t AValue) const;
    int32_t V(int32_t AValue) const;
    double Scale(double AValue) const;
    double Unscale(double AValue) const;
    // Enabled, not read-only, and focused unless hot tracking also runs unfocused.
    bool HasHotTrack() const;
    bool EnableHotTrack() const { return fEnableHotTrack; }
    // The control or its open value editor has the keyboard focus.
    bool HasFocus() const;
    // The view on its lowest focusable code, the previous places cleared.
    void SetFocusedView(TAttributesMask_BaseView* AView);
    // The designer's drop-site marker: shown, and the side of the hot view it marks.
    bool GetDrawDropSite() const { return fDrawDropSite; }
    TAttributesMask_ViewArea DropSiteViewArea() const { return fDropSiteViewArea; }
    void SetDropSite(bool ADraw, TAttributesMask_ViewArea AArea);
    // The window exists: before that no layout pass runs.
    bool HandleAllocated() const { return testAttribute(Qt::WA_WState_Created); }
    // Suppresses the focus events while a sheet changes its page.
    int32_t DisableOnFocusView() const { return fDisableOnFocusView; }

    // Expanded field views by path, kept across rebinding.
    void SaveExpanded();
    void RestoreExpanded();
    const QStringList& ExpandedViews() const { return fExpandedViews; }

    TAttributesMaskHitTestInfo FocusedInfo;
    TAttributesMaskHitTestInfo HotTrack;

    std::function<void(TAttributesMask*)> OnChange;
    // Enter on the last field: a handler that sets the flag sends the focus to the first field.
    std::function<void(TAttributesMask*, bool&)> OnLastRowEnter;
    // The host adds its items to the context menu before the focused view adds its own.
    std::function<void(TAttributesMask*, QMenu*)> OnContextMenu;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&)> OnRecordValueButtonClick;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const QString&)> OnAttributeValueButtonClick;
    std::function<void(TAttributesMask*, TAttributesMask_BaseView*)> OnFocusView;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&)> OnRecordFocusView;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const QString&)> OnAttributeFocusView;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&, const TVariant&)> OnRecordValueChange;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const TVariant&)> OnAttributeValueChange;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&, const TVariant&)> OnRecordValueChanging;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const TVariant&)> OnAttributeValueChanging;
    // A click opened the value editor of the field of that name.
    std::function<void(TAttributesMask*, const QString&)> OnSelectValue;
    // The picture file of the image button and F4; the test answers it. Empty: none chosen.
    std::function<QString(TAttributesMask*)> OnOpenPicture;

protected:
    void changeEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    // With tab navigation on, Tab and Shift+Tab stay with the form.
    bool focusNextPrevChild(bool ANext) override;
    // Tab and Shift+Tab are the form's own while tab navigation is on.
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    // The recalculation and repaint that UpdateDisplay runs under the lock.
    virtual void DoUpdateDisplay();
    // The open value editor's keys, clicks and focus loss.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TAttributesMask_BaseView;
    friend class TAttributesMask_SheetView;

    // The display update of a Qt event: a failure of the layout pass stops that pass only.
    void UpdateDisplayQuietly();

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
    // Moves to a place a focus command found.
    bool MoveToFound(const TAttributesMaskHitTestInfo& AFound);
    bool FocusVertically(bool ADown, bool APage);
    void FocusSheetPage(bool ANext, bool ACycle);
    // One step of a directional search: a candidate on the line, or none.
    bool ProbeCandidate(const TAttributesMaskRect& ALine, const TAttributesMaskHitTestInfo& ACurrent,
                        TAttributesMaskHitTestInfo& ANext, bool ASideways);
    void AppendTabOrder(TAttributesMask_BaseView* AParent, bool ASubViews);
    bool GetNextSidewaysFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext,
                                  bool ARight);
    // The own vertical bar: shown while the content is taller than the inner client area and the
    // option allows it.
    void InitScrollBarsParameters();
    bool VScrollBarVisible() const;
    void DoMoveNextOnLastRowEnter();
    void EnterOnRow(Qt::KeyboardModifiers AShift);
    // Character input: space activates the place, "+" and "-" expand and collapse.
    void KeyPress(QChar AChar);
    // A mouse press or double click on the viewport.
    void MouseDown(QMouseEvent* AEvent, bool ADouble);
    // The value editor's handlers; each answers whether the event is used up.
    bool ValueEditorKeyDown(QWidget* AEditor, QKeyEvent* AEvent);
    void ValueEditorAfterKeyDown(QKeyEvent* AEvent);
    bool ValueEditorKeyPress(QWidget* AEditor, QKeyEvent* AEvent);
    bool ValueEditorMouseDown(QWidget* AEditor, QWidget* AWatched, QMouseEvent* AEvent);
    void ValueEditorExit(QWidget* AEditor);
    void ValueEditorPropertiesChange(QWidget* AEditor);
    // The row's value bounds in the control's coordinates.
    QRect ValueEditorRect(TAttributesMask_FieldView* AView) const;
    // Hooks the handlers to a new editor and every widget inside it.
    void AttachValueEditor(QWidget* AEditor);
    // The check box's mark widened by 2 scaled pixels holds the point (form coordinates).
    bool InCheckBoxMark(QWidget* AEditor, const QPoint& APoint) const;
    // Opens on a field value the focus reached; a check box closes again at once.
    void OpenEditorOnFocus();
    // A picture file loaded into an image editor; false when none was chosen.
    bool LoadPictureIntoEditor(QWidget* AEditor);
    TAttributesMask_BaseView* DesignParent(bool AsSubView, bool AsSibling);
    // The new view and its layout attribute moved next to the focused view among its siblings.
    void PlaceNextToFocused(TAttributesMask_BaseView* AView, TAttributesMask_BaseView* AFocused, bool ABefore);
    // The page a page command edits, the element a colour or font command edits, the panel a
    // panel toggle flips.
    TAttributesMask_PanelView* DesignPage() const;
    TAttributesMask_PanelView* FocusedDesignPanel() const;
    TAttributesMask_BaseView* DesignColorElement() const;
    TAttributesMask_PanelView* DesignPanel() const;
    void DoTogglePanelFlag(bool AHeader);
    // Whether the descriptor is one of the row's lookup sub-fields ("<name>_<sub-field>").
    bool IsLookupSubField(TAttributesMask_FieldView* AView, TAttributesMask_Field* AInfo);
    // The layout attribute out of its parent's lists (UI.AttributesMask.Designer.cpp).
    void DetachLayout(TAttributesMask_BaseView* AView);
    // The gestures' starts, steps and ends (UI.AttributesMask.DesignMove.cpp); a step answers
    // whether it took the move.
    void DesignMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APoint,
                         const TAttributesMaskHitTestInfo& AHit);
    bool DesignMouseMove(const QPoint& APoint);
    void DesignMouseUp(const QPoint& APoint);
    void PaintDesignFrames();
    // The moved view to the drop site under the mouse; the split columns' widths after a border drag.
    void MoveViewToDropSite();
    void ResizeSplitColumns(int32_t ADelta);
    TAttributesMask_BaseView* DesignAdd(uint16_t AKind, bool AsSubView, bool ABefore, bool AsSibling,
                                        TAttributesMask_Field* AField);
    // A new attribute of the class in the client's script context (a plain one without client).
    template <class T> TRef<IUIAttribute> NewLayoutAttribute();
    // A new layout attribute of the class for the view kind (a value attribute for fields).
    TRef<IUIAttribute> NewKindAttribute(uint16_t AKind);
    // The derived attribute of the view and its descendants appended to the list.
    void ProcessLayoutView(IUIAttributes* AList, TAttributesMask_BaseView* AView);
    // The looked-up record written into the bound record for the row.
    void TakeLookupRecord(TAttributesMask_FieldView* AView, TDataRecord* ARecord);
    // How many records of the row's lookup query show the text (letter case aside); the last of
    // them in ATaken.
    int32_t LookupCandidates(TAttributesMask_FieldView* AView, const QString& AText, TRef<TDataRecord>& ATaken);
    void FireLookupChanged(TAttributesMask_FieldView* AView);

    std::unique_ptr<TAttributesMask_View> fView;
    std::unique_ptr<TAttributesMaskOptions> fOptions;
    bool fShowBorder = true;
    bool fEnableHotTrack = true;
    bool fHotTrackOnUnfocused = true;
    int32_t fScrollPosX = 0;
    int32_t fScrollPosY = 0;
    int32_t fScaleNumerator = 0;
    int32_t fScaleDenominator = 0;
    bool fDrawDropSite = false;
    // The layout designer's gestures: a split border dragged (the band drawn last), a view moved
    // by Ctrl+drag (its offset under the mouse, the frame drawn last).
    bool fSizing = false;
    QPoint fSizingOrigin;
    QRect fSizingOldRect;
    bool fMoving = false;
    TAttributesMask_BaseView* fMovingView = nullptr;
    QComboBox* fFieldsComboBox = nullptr; // a child of the form, made on first use
    QPoint fMovingOrigin;
    QRect fMovingOldRect;
    TAttributesMask_ViewArea fDropSiteViewArea = vaNone;
    int32_t fDisableOnFocusView = 0;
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
    struct TUrlImage {
        TVariant Data;
        bool Pending = false;
    };
    QHash<QString, TUrlImage> fUrlImages;
    std::unique_ptr<TUrlFetcher> fUrlFetcher;
    bool fShowFieldNameInHint = false;
    bool fDesignMode = false;
    bool fIsDesigner = false;
    bool fIsDestroying = false;
    TAttributesMask_BaseView* fHighlightedView = nullptr;
    bool fCheckMustFieldWithException = false;
    TAttributesMaskControlState fState = TAttributesMaskControlState::fcsNormal;
    std::unique_ptr<TEditProperties> fTextEditProperties;
    std::unique_ptr<IIconSource> fIconSource;
    // Objects to free with the time they are due (milliseconds of fGarbageClock).
    std::vector<std::pair<std::unique_ptr<QObject>, qint64>> fGarbage;
    QElapsedTimer fGarbageClock;
    bool fReadOnly = false;
    TRef<TAttributesMask_RootView> fRoot;
    TVariant fFocused;
    TInterfacedObjectList<TAttributesMask_Field> fDesignFieldInfos;
    QStringList fExpandedViews;
    std::unique_ptr<std::vector<TAttributesMask_BaseView*>> fTabOrderList;
    bool fWasError = false;
    bool fDisableActivateOnFocus = false;
    // A close of the value editor runs: its focus loss is not a leaving.
    bool fClosingEditor = false;
    // The key the value editor left to its parents after the form had raised it: Qt hands the
    // same event on to the form, which must not raise it again.
    const QKeyEvent* fKeyLeftByEditor = nullptr;
    ulong fKeyLeftByEditorTime = 0;
    QMenu* fButtonMenu = nullptr;
    QMenu* fButtonMenu_AddSubView = nullptr;
};
