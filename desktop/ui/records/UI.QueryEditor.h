// The query editor: a control that shows the condition of a search or a lookup, or the parameters of
// a query, as a tree of lines and writes what the user changed back. Each line is a row object that
// keeps what it shows, the rectangles of its last layout and its children; the control builds the
// rows from its source, lays them out, asks them for the area under a point and accepts the edited
// lines into the caller's condition or parameters. Designer mode builds the whole condition tree;
// value form lists the visible conditions flat and only takes their values. The field infos wrap
// the fields a row may use, one list per data class. GUI thread only.
//
// Keys and the mouse move a focused area between the areas of the rows; values are edited in an
// editor of the row placed over the value; the rows are painted into an off-screen image of the
// control's size, copied once per paint; each row's button opens a menu of what the row offers.
#pragma once

#include "desktop/ui/framework/UI.ClassesView.h"
#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Query.h"
#include "Common/Common.Variant.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IIconSource;
class QAction;
class QMenu;
class TClassField;
class TClassFieldLookupDefinition;
class TDataClasses;
class TDataRecord;
class TDataRecordLookupRelation;
class TDataRecords;
class IUIAttributeValues;
class TSearchQuery;
class TUIAttributeValues;
class TUIView;
class TYRClient;

class TQueryEditor;
class TQueryEditor_CustomRowViewInfo;
class TQueryEditor_ConditionViewInfo;
class TQueryEditor_ConditionItemViewInfo;
class TQueryEditor_ConditionGroupViewInfo;
class TQueryEditor_GroupViewInfo;
class TQueryEditor_DataClassInfo;

// The area of a row under the mouse or the keyboard focus; the hundreds digit groups them by row
// kind, so that the focus moving to another row keeps the area number modulo 100.
enum TQueryEditor_HitTest : uint16_t {
    fhtNone = 0,
    fhtButton = 1,
    fhtDataClass = 2,
    fhtConditionField = 102,
    fhtConditionOperator = 103,
    fhtValue = 104,
    fhtAddValue = 105,
    fhtChkVisible = 106,
    fhtChkReadOnly = 107,
    fhtSearchLookup = 204,
    fhtGroupCaption = 602,
    fhtAdditionalProp = 702,
    fhtAdditionalPropValue = 703,
    fhtAddCondition = 1001,
};

enum TQueryEditor_ControlState : uint8_t {
    fcsNormal,
    fcsSelectingDataClass,
    fcsSelectingAction,
    fcsSelectingConditionField,
    fcsSelectingWhereBind,
    fcsSelectingCondition,
    fcsSelectingValue,
    fcsSelectingAdditionalProp,
};

enum TQueryEditor_Font : uint8_t {
    fcfCaption,
    fcfDataClass,
    fcfWhereBind,
    fcfConditionField,
    fcfCondition,
    fcfSummary,
    fcfSort,
    fcfValue,
    fcfMustValue,
};
inline constexpr int QueryEditorFontCount = fcfMustValue + 1;

// The codes the row-button menu items carry.
enum TQueryEditor_ButtonMenuActions : int32_t {
    amaNone = -1,
    amaAddCondition = 0,
    amaAddGroup = 1,
    amaRemoveRow = 2,
    amaClearValue = 21,
    amaClearAll = 22,
    amaWhereBindAnd = 51,
    amaWhereBindOr = 52,
    amaWhereBindAndNot = 53,
    amaWhereBindOrNot = 54,
    amaReferenceField = 61,
    amaFieldDisplayText = 62,
    amaMustField = 63,
    amaVisibleField = 64,
    amaReadonlyField = 65,
    amaGroupExpand = 71,
    amaAdditionalProps = 81,
    amaSelectQueryClass = 101,
};

// How a value editor is started: Enter, Space or F2; a typed character; a click.
enum TQueryEditor_ActivateEditKind : uint8_t { aveEnter, aveKey, aveMouse };

// How a button, check box or value is drawn.
enum class TQueryEditor_ButtonState : uint8_t { Default, Normal, Hot, Pressed, Disabled };

struct TQueryEditor_HitTestInfo {
    TQueryEditor_HitTest HitTest = fhtNone;
    QPoint Mouse;
    Qt::KeyboardModifiers Shift;
    TQueryEditor_CustomRowViewInfo* Row = nullptr;
    int32_t ValueIndex = -1;
    QString Hint;
};

// One entry of the control's field or operator box: the value, the text shown and, for a field,
// its info.
struct TQueryEditor_ComboItem {
    TVariant Value;
    QString Description;
    class TQueryEditor_FieldInfo* Tag = nullptr;
};
using TQueryEditor_ComboItems = std::vector<TQueryEditor_ComboItem>;

// The prepared drawing of one value: the editor definition it is drawn with, its text, bounds and
// colours. The painter draws from it; the value's size is the definition's natural size.
struct TQueryEditor_EditorViewInfo {
    const TEditProperties* Properties = nullptr;
    QString Text;
    QRect Bounds;
    QColor Background;
    QColor TextColor;
    bool ButtonsVisible = false;
};

// ---------------------------------------------------------------------------------------------
// Options

class TQueryEditorOptions {
public:
    TQueryEditorOptions() = default;

    // The defaults; reports a change.
    void Reset();
    // The ten values of another options object, without reporting.
    void Assign(const TQueryEditorOptions& ASource);

    bool ShowDesigner() const { return fShowDesigner; }
    // On also turns the level lines on.
    void SetShowDesigner(bool AValue);
    bool ShowDesignerExtended() const { return fShowDesignerExtended; }
    // On also sets the designer (the level lines stay as they are).
    void SetShowDesignerExtended(bool AValue);
    bool ShowCondition() const { return fShowCondition; }
    void SetShowCondition(bool AValue) { Change(fShowCondition, AValue); }
    bool ShowLevelLines() const { return fShowLevelLines; }
    void SetShowLevelLines(bool AValue) { Change(fShowLevelLines, AValue); }
    bool ShowAdditionalProperties() const { return fShowAdditionalProperties; }
    void SetShowAdditionalProperties(bool AValue) { Change(fShowAdditionalProperties, AValue); }
    TDataClassesViewDisplayOptions ClassDisplayOptions() const { return fClassDisplayOptions; }
    void SetClassDisplayOptions(TDataClassesViewDisplayOptions AValue) { Change(fClassDisplayOptions, AValue); }
    bool ShowRoot() const { return fShowRoot; }
    void SetShowRoot(bool AValue) { Change(fShowRoot, AValue); }
    Qt::Orientations ScrollBars() const { return fScrollBars; }
    void SetScrollBars(Qt::Orientations AValue) { Change(fScrollBars, AValue); }
    bool AllowConditionChange() const { return fAllowConditionChange; }
    void SetAllowConditionChange(bool AValue) { Change(fAllowConditionChange, AValue); }

    std::function<void(TQueryEditorOptions*)> OnChange;

private:
    template <class T> void Change(T& AField, const T& AValue) {
        if (AField == AValue) return;
        AField = AValue;
        Changed();
    }
    void Changed() {
        if (OnChange) OnChange(this);
    }

    bool fShowDesigner = true;
    bool fShowDesignerExtended = false;
    bool fShowCondition = true;
    bool fShowLevelLines = true;
    bool fShowAdditionalProperties = true;
    TDataClassesViewDisplayOptions fClassDisplayOptions = cndoShowDataClasses | cndoShowDocumentClasses;
    bool fShowRoot = true;
    Qt::Orientations fScrollBars = Qt::Horizontal | Qt::Vertical;
    bool fAllowConditionChange = true;
};

// ---------------------------------------------------------------------------------------------
// Field and data-class infos

// The field kinds a condition row can use: data, lookup, static lookup and generated fields.
bool IsFieldKindSupported(TClassField* AField);

class TQueryEditor_FieldInfo;
// A value as the editor shows it: date-times of the field in local time with its display format (the
// no-date value for an empty value or one that does not convert); other values as their text,
// empty for no value and for object references.
QString ValueToStr(TQueryEditor_FieldInfo* AFieldInfo, const TVariant& AValue);
// No value: null, unassigned, an empty text, or a date equal to the no-date value or to 0.
bool IsQueryEditorValueEmpty(const TVariant& AValue);
// The pattern of dotted lines: an 8 × 8 checkerboard whose set pixels have both coordinates even or
// both odd.
QBrush CreateHalftoneBrush();

// One field a condition row may use, shared by its data-class info and the rows that show it.
class TQueryEditor_FieldInfo : public TInterfacedObject {
public:
    TQueryEditor_FieldInfo(TQueryEditor* AControl, TQueryEditor_DataClassInfo* AClassInfo, TClassField* AField,
                           bool AExt);
    ~TQueryEditor_FieldInfo() override;

    TQueryEditor* Control = nullptr;
    TQueryEditor_DataClassInfo* ClassInfo = nullptr;
    TClassField* Field = nullptr;
    QString KeyField;
    bool Ext = false;
    bool IsListData = false;

    QString Name() const;
    QString FullName() const;
    TDataClassField::DataType DataType() const;
    QString FormatDisplay() const;
    QString FormatEdit() const;
    int32_t Size() const;
    // With the control's data class and the field of another class: that class's label, ": ", the
    // field's label.
    QString Label() const;
    Qt::Alignment Alignment() const { return Qt::AlignLeft; }
    TConditionOperators SupportConditionOperators() const;
    TClassFieldLookupDefinition* LookUp() const;
    // The template record's lookup relation of the field; none without one or for another kind.
    TDataRecordLookupRelation* LookupInfo() const;
    // The class the lookup refers to; none for other kinds.
    IDataClass* LookupClass() const;
    TDataRecord* RecordTemplate() const;
    IDataClass* DataClass() const;

    bool IsLookup() const;
    bool IsStaticLookup() const;
    bool IsListLookup() const;
    bool IsSearchLookup() const;
    bool IsMasterLookup() const;
    bool IsListLookupByReference() const;
    bool IsSearchLookupByReference() const;

    // Same name (ignoring case) and the same lookup class, or neither has one.
    bool Equals(const TQueryEditor_FieldInfo* AOther) const;

    // Of a lookup field: the template record's lookup records, or a set of the lookup class under
    // the lookup's condition limited to 1000 records; made once and kept. Not opened here.
    TDataRecords* GetLookupRecords();
    // Takes the set; the one held before goes.
    void SetLookupRecords(TRef<TDataRecords> ARecords);
    TDataRecords* LookupRecords() const { return fLookupRecords.get(); }
    // The values of a static lookup, with label and icon when the lookup is fixed.
    TRef<TUIAttributeValues> PossibleValues() const;

private:
    TRef<TDataRecords> fLookupRecords;
};

// The fields of one data class the editor offers: its normalized fields, loaded once.
class TQueryEditor_DataClassInfo {
public:
    TQueryEditor_DataClassInfo(TQueryEditor* AControl, const QString& AClassName);
    ~TQueryEditor_DataClassInfo();

    void Clear();
    void FillFieldDefList();
    TQueryEditor_FieldInfo* AddField(TClassField* AField, bool AExt);
    // The first whose full name equals the text ignoring case.
    TQueryEditor_FieldInfo* FieldInfoByField(const QString& AFieldFullName) const;
    // A record of the class with its rights checks off, made on first use; none without a class
    // or a client.
    TDataRecord* RecordTemplate();
    IDataClass* DataClass() const { return fDataClass.get(); }
    const QString& DataClassName() const { return fDataClassName; }

    int32_t Count() const { return int32_t(fList.size()); }
    TQueryEditor_FieldInfo* Get(int32_t AIndex) const;
    TQueryEditor_FieldInfo* First() const { return fList.empty() ? nullptr : fList.front().get(); }

private:
    bool fLoaded = false;
    TQueryEditor* fControl;
    TRef<IDataClass> fDataClass;
    QString fDataClassName;
    TRef<TDataRecord> fRecordTemplate;
    std::vector<TRef<TQueryEditor_FieldInfo>> fList;
};

class TQueryEditor_DataClassInfos {
public:
    explicit TQueryEditor_DataClassInfos(TQueryEditor* AControl) : Control(AControl) {}

    TQueryEditor_DataClassInfo* Add(const QString& AClassName);
    // The first whose class name equals the name ignoring case.
    TQueryEditor_DataClassInfo* GetByName(const QString& AClassName) const;
    void Clear() { fList.clear(); }
    int32_t Count() const { return int32_t(fList.size()); }

    TQueryEditor* Control;

private:
    std::vector<std::unique_ptr<TQueryEditor_DataClassInfo>> fList;
};

// ---------------------------------------------------------------------------------------------
// Rows

class TQueryEditor_CustomRowViewInfo {
public:
    TQueryEditor_CustomRowViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent, bool AsGroup);
    // Frees the children, leaves the parent's list and frees the in-place editor.
    virtual ~TQueryEditor_CustomRowViewInfo();
    TQueryEditor_CustomRowViewInfo(const TQueryEditor_CustomRowViewInfo&) = delete;
    TQueryEditor_CustomRowViewInfo& operator=(const TQueryEditor_CustomRowViewInfo&) = delete;

    virtual bool GetButtonVisible();
    virtual int32_t GetWidth();
    virtual TQueryEditor_HitTest GetMaxHitTest();
    virtual TQueryEditor_HitTest GetMinHitTest();
    virtual TQueryEditor_HitTest GetNormalizedHitTest(int32_t AHitTest);
    virtual bool IsRoot() const { return FParent == nullptr; }
    // Level, indent and button text.
    virtual void GetInternal();
    virtual bool GetExpandable() { return false; }
    virtual void OnButtonPopupMenuClick(QAction* ASender);
    virtual void InitButtonPopupMenu() {}
    virtual void FillFieldCombobox(TQueryEditor_ComboItems& AItems) { (void)AItems; }
    virtual void Clear();
    virtual void Calc(const QRect& ARowRect);
    virtual void GetHitTestInfo(const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest);
    virtual bool Ready() { return true; }

    void Add(TQueryEditor_CustomRowViewInfo* ARow);
    void Remove(TQueryEditor_CustomRowViewInfo* ARow);
    // An index at or beyond the count raises EArgumentOutOfRangeException.
    TQueryEditor_CustomRowViewInfo* GetRow(int32_t AIndex) const;
    void SetRow(int32_t AIndex, TQueryEditor_CustomRowViewInfo* AValue);
    int32_t GetRowCount() const { return int32_t(FRows.size()); }
    int32_t IndexOf(const TQueryEditor_CustomRowViewInfo* ARow) const;
    bool IsFirst() const;
    bool IsLast() const;
    bool GetFocused() const;
    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool AValue);
    bool GetReadOnly() const { return fReadOnly || !fEnabled; }
    void SetReadOnly(bool AValue) { fReadOnly = AValue; }
    bool GetValueEditorIsReadOnly() const;
    void SetValueEditorIsReadOnly(bool AValue) { fValueEditorIsReadOnly = AValue; }
    QWidget* ValueEditor() const { return fValueEditor.get(); }
    // The control forgets the editor first when it shows it.
    void SetValueEditor(QWidget* AEditor);

    // Checked casts; another class raises EConvertError "Invalid class typecast".
    TQueryEditor_GroupViewInfo* AsGroup();
    TQueryEditor_ConditionViewInfo* AsConditionViewInfo();
    TQueryEditor_ConditionItemViewInfo* AsConditionItemViewInfo();
    TQueryEditor_ConditionGroupViewInfo* AsConditionGroupViewInfo();

    const QString& ButtonText() const { return FButtonText; }
    QRect ButtonRect() const { return FButtonRect; }
    TQueryEditor_ButtonState ButtonState() const { return FButtonState; }
    TQueryEditor* Control() const { return FControl; }
    int32_t Level() const { return FLevel; }
    int32_t Indent() const { return FIndent; }
    TQueryEditor_CustomRowViewInfo* Parent() const { return FParent; }
    QRect RowRect() const { return FRowRect; }
    QRect FocusRowRect() const { return FFocusRowRect; }
    QRect ExtendedRowRect() const { return FExtendedRowRect; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool AValue) { fEnabled = AValue; }
    QRect ReadOnlyRect() const { return fReadOnlyRect; }
    QRect ReadOnlyCheckBoxRect() const { return fReadOnlyCheckBoxRect; }
    TQueryEditor_ButtonState ReadOnlyState() const { return fReadOnlyState; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool AValue) { fVisible = AValue; }
    QRect VisibleRect() const { return fVisibleRect; }
    QRect VisibleRectCheckBoxRect() const { return fVisibleRectCheckBoxRect; }
    TQueryEditor_ButtonState VisibleState() const { return FVisibleState; }
    // Whether the control displays the row (a hidden item of value form is not).
    bool IsVisible() const { return fIsVisible; }
    void SetIsVisible(bool AValue) { fIsVisible = AValue; }
    bool IsGroup() const { return FIsGroup; }

protected:
    // A length of 96-DPI units in the control's current pixels.
    int32_t Scaled(int32_t ALength) const;
    // ARect with its height and position centred vertically in the row rectangle.
    QRect Centred(QRect ARect) const;
    // A rectangle left of the button's right edge + 8 for the text in the font, centred.
    QRect TextRectAfter(int32_t ALeft, const QString& AText, TQueryEditor_Font AFont) const;
    // An entry of the control's button menu whose click reaches this row.
    QAction* NewButtonPopupMenuItem(TQueryEditor_ButtonMenuActions AAction, const QString& ACaption,
                                    bool ACheckable = false, bool AChecked = false);

    QString FButtonText;
    QRect FButtonRect;
    TQueryEditor_ButtonState FButtonState = TQueryEditor_ButtonState::Normal;
    TQueryEditor* FControl;
    int32_t FLevel = 0;
    int32_t FIndent = 0;
    TQueryEditor_CustomRowViewInfo* FParent;
    QRect FRowRect;
    bool fReadOnly = false;
    QRect fReadOnlyRect, fReadOnlyCheckBoxRect;
    TQueryEditor_ButtonState fReadOnlyState = TQueryEditor_ButtonState::Normal;
    bool fVisible = true;
    QRect fVisibleRect, fVisibleRectCheckBoxRect;
    TQueryEditor_ButtonState FVisibleState = TQueryEditor_ButtonState::Normal;
    QRect FExtendedRowRect;
    std::vector<TQueryEditor_CustomRowViewInfo*> FRows; // owned
    bool FExpanded = true;
    bool FIsGroup;
    QRect FFocusRowRect;
    bool fIsVisible = true;
    bool fValueEditorIsReadOnly = false;
    bool fEnabled = true;
    std::unique_ptr<QWidget> fValueEditor;
};

// The top line: ">>" and the label of the query's data class.
class TQueryEditor_RootViewInfo : public TQueryEditor_CustomRowViewInfo {
public:
    TQueryEditor_RootViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent)
        : TQueryEditor_CustomRowViewInfo(AControl, AParent, true) {}

    TQueryEditor_HitTest GetMaxHitTest() override { return fhtDataClass; }
    TQueryEditor_HitTest GetMinHitTest() override;
    TQueryEditor_HitTest GetNormalizedHitTest(int32_t AHitTest) override;
    void GetInternal() override;
    void Calc(const QRect& ARowRect) override;
    void GetHitTestInfo(const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest) override;
    void InitButtonPopupMenu() override;
    void OnButtonPopupMenuClick(QAction* ASender) override;

    const QString& DataClassLabel() const { return FDataClassLabel; }
    const QString& DataClassName() const { return fDataClassName; }
    void SetDataClass(const QString& AName, const QString& ALabel) {
        fDataClassName = AName;
        FDataClassLabel = ALabel;
    }
    QRect DataClassRect() const { return FDataClassRect; }

protected:
    QString FDataClassLabel;
    QRect FDataClassRect;
    QAction* fButtonMenuSelectQueryClass = nullptr;
    QAction* fButtonMenuAddCondition = nullptr;
    QAction* fButtonMenuAddGroup = nullptr;
    QAction* fButtonMenuRemoveAllCondition = nullptr;
    QAction* fButtonMenuAdditionalProp = nullptr;
    QString fDataClassName;
};

// A captioned group line.
class TQueryEditor_GroupViewInfo : public TQueryEditor_CustomRowViewInfo {
public:
    TQueryEditor_GroupViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent)
        : TQueryEditor_CustomRowViewInfo(AControl, AParent, true) {}

    int32_t GetWidth() override;
    void Calc(const QRect& ARowRect) override;
    void GetHitTestInfo(const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest) override;
    void InitButtonPopupMenu() override;
    void OnButtonPopupMenuClick(QAction* ASender) override;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    QRect CaptionRect() const { return FCaptionRect; }

protected:
    QString FCaption;
    QRect FCaptionRect;
    QAction* fButtonMenuExpand = nullptr;
};

class TQueryEditor_AdditionalPropViewInfo;

// The "Additional Properties" group of a search query.
class TQueryEditor_AdditionalPropsViewInfo : public TQueryEditor_GroupViewInfo {
public:
    TQueryEditor_AdditionalPropsViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent)
        : TQueryEditor_GroupViewInfo(AControl, AParent) {}

    bool GetButtonVisible() override { return true; }
    void GetInternal() override;
    bool GetExpandable() override { return true; }
    TQueryEditor_AdditionalPropViewInfo* GetProp(int32_t AIndex) const;
};

// What the lines of conditions share: the where-bind and the condition item or query parameter.
class TQueryEditor_ConditionViewInfo : public TQueryEditor_CustomRowViewInfo {
public:
    TQueryEditor_ConditionViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent,
                                   IConditionItem* AConditionItem, IQueryParameter* AQueryParameter, bool AsGroup);

    void GetInternal() override;
    void InitButtonPopupMenu() override;
    void OnButtonPopupMenuClick(QAction* ASender) override;

    // The first condition-item child whose field full name is the text (case matters).
    TQueryEditor_ConditionItemViewInfo* RowsByFieldFullName(const QString& AFieldName) const;

    const QString& WhereBind() const { return fWhereBind; }
    void SetWhereBind(const QString& AValue) { fWhereBind = AValue; }
    const QString& WhereBindText() const { return fWhereBindText; }
    QRect WhereBindRect() const { return fWhereBindRect; }
    IConditionItem* ConditionItem() const { return fConditionItem.get(); }
    IQueryParameter* QueryParameter() const { return fQueryParameter.get(); }

protected:
    QString fWhereBind;
    QString fWhereBindText;
    QRect fWhereBindRect;
    TRef<IConditionItem> fConditionItem;
    TRef<IQueryParameter> fQueryParameter;
    QAction* fButtonMenuAddGroup = nullptr;
    QAction* fButtonMenuAddCondition = nullptr;
    QAction* fButtonMenuRemoveCondition = nullptr;
    QAction* fButtonMenuClearValue = nullptr;
    QAction* fButtonMenuWhereBindAnd = nullptr;
    QAction* fButtonMenuWhereBindOr = nullptr;
    QAction* fButtonMenuWhereBindAndNot = nullptr;
    QAction* fButtonMenuWhereBindOrNot = nullptr;
};

// A bracketed group of conditions.
class TQueryEditor_ConditionGroupViewInfo : public TQueryEditor_ConditionViewInfo {
public:
    TQueryEditor_ConditionGroupViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent,
                                        IConditionItem* AConditionItem)
        : TQueryEditor_ConditionViewInfo(AControl, AParent, AConditionItem, nullptr, true) {}

    TQueryEditor_HitTest GetNormalizedHitTest(int32_t AHitTest) override;
    void InitButtonPopupMenu() override;
};

class TQueryEditor_ValueViewInfos;

// One value of a condition: the value, its text and where it is drawn.
class TQueryEditor_ValueViewInfo {
public:
    explicit TQueryEditor_ValueViewInfo(TQueryEditor_ConditionItemViewInfo* ACondition)
        : fConditionItemViewInfo(ACondition) {}

    void Calc(const QRect& ARect, int32_t AValueIndex);

    TQueryEditor* Control() const;
    TQueryEditor_ConditionItemViewInfo* ConditionItemViewInfo() const { return fConditionItemViewInfo; }
    const TVariant& Value() const { return FValue; }
    void SetValue(const TVariant& AValue) { FValue = AValue; }
    const QString& ValueText() const { return FValueText; }
    void SetValueText(const QString& AValue) { FValueText = AValue; }
    QRect ValueRect() const { return FValueRect; }
    void SetValueRect(const QRect& AValue) { FValueRect = AValue; }
    TQueryEditor_EditorViewInfo* ValueViewInfo() const { return FValueViewInfo.get(); }
    void SetValueViewInfo(std::unique_ptr<TQueryEditor_EditorViewInfo> AValue) { FValueViewInfo = std::move(AValue); }
    QRect SearchButtonRect() const { return fSearchButtonRect; }
    TQueryEditor_ButtonState SearchButtonState() const { return fSearchButtonState; }
    bool SearchButtonVisible() const { return fSearchButtonVisible; }

private:
    friend class TQueryEditor_ValueViewInfos;
    TVariant FValue;
    QString FValueText;
    QRect FValueRect;
    std::unique_ptr<TQueryEditor_EditorViewInfo> FValueViewInfo;
    TQueryEditor_ConditionItemViewInfo* fConditionItemViewInfo;
    TQueryEditor_ButtonState fSearchButtonState = TQueryEditor_ButtonState::Normal;
    QRect fSearchButtonRect;
    bool fSearchButtonVisible = false;
};

// The values of a condition row, with the "+" that adds one to an "In" condition.
class TQueryEditor_ValueViewInfos {
public:
    explicit TQueryEditor_ValueViewInfos(TQueryEditor_ConditionItemViewInfo* ACondition)
        : fConditionItemViewInfo(ACondition) {}

    TQueryEditor_ValueViewInfo* AddValue();
    // An index at or beyond the count raises EArgumentOutOfRangeException.
    TQueryEditor_ValueViewInfo* GetValue(int32_t AIndex) const;
    int32_t GetCount() const { return int32_t(fList.size()); }
    TQueryEditor* GetControl() const;
    void Clear() { fList.clear(); }
    // The user's removal and clearing: nothing out of range, or outside the designer on a
    // read-only row.
    void RemoveValue(int32_t AIndex);
    void ClearValue(int32_t AIndex);
    // Drops the values from the index on, without the user's guards.
    void Truncate(int32_t ACount);
    int32_t GetWidth() const;
    void Calc();
    virtual void GetHitTestInfo(const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest);
    virtual ~TQueryEditor_ValueViewInfos() = default;

    QRect AddButtonRect() const { return fAddButtonRect; }
    TQueryEditor_ButtonState AddButtonState() const { return fAddButtonState; }
    TQueryEditor_ConditionItemViewInfo* ConditionItemViewInfo() const { return fConditionItemViewInfo; }
    const QString& Separator() const { return fSeparator; }

private:
    bool Guarded(int32_t AIndex) const;

    QRect fAddButtonRect;
    TQueryEditor_ButtonState fAddButtonState = TQueryEditor_ButtonState::Normal;
    TQueryEditor_ConditionItemViewInfo* fConditionItemViewInfo;
    std::vector<std::unique_ptr<TQueryEditor_ValueViewInfo>> fList;
    QString fSeparator;
};

// One condition: a field, an operator and the values the operator needs, built from a condition
// item or following a query parameter.
class TQueryEditor_ConditionItemViewInfo : public TQueryEditor_ConditionViewInfo {
public:
    TQueryEditor_ConditionItemViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent,
                                       IConditionItem* AConditionItem, IQueryParameter* AQueryParameter);
    ~TQueryEditor_ConditionItemViewInfo() override;

    int32_t GetWidth() override;
    TQueryEditor_HitTest GetMaxHitTest() override;
    TQueryEditor_HitTest GetMinHitTest() override;
    TQueryEditor_HitTest GetNormalizedHitTest(int32_t AHitTest) override;
    void GetInternal() override;
    void FillFieldCombobox(TQueryEditor_ComboItems& AItems) override;
    void Calc(const QRect& ARowRect) override;
    void GetHitTestInfo(const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest) override;
    bool Ready() override;
    virtual QString CalculateValueText(const TVariant& AValue);
    virtual bool HasDisplayValues() const;
    // Rebuilds the editor definition of the field, operator and reference flag; a row whose editor
    // cannot be made is disabled for good.
    virtual void InternalInit();
    void InitButtonPopupMenu() override;
    void OnButtonPopupMenuClick(QAction* ASender) override;

    // The definition for the operator and field; none when no editor can be made.
    std::unique_ptr<TEditProperties> CreateEditorField(TConditionOperator AOperator, TQueryEditor_FieldInfo* AField);
    std::unique_ptr<TEditProperties> CreateEditorFieldInternal(TConditionOperator AOperator);
    // A fixed list of the control's reference fields: each line's value, described "value - name".
    std::unique_ptr<TEditProperties> CreateEditorForReference();
    // Fills a list lookup's editor with the lookup's records, under the hourglass.
    void InitEditorFieldData();
    void OnReferenceFieldChange() {}
    // The values a query parameter offers: its list, or what its getter function gives, or the
    // attribute values of its array; none otherwise.
    TRef<IUIAttributeValues> QueryParameterPossibleValues();
    // What an entered value is checked against: none for a reference, whole numbers under the
    // day-count operators, the field's own type otherwise.
    std::optional<TEditValueType> ValueType() const;
    // Asks for a new label ("Change Label") in designer mode.
    void DoChangeFieldDisplayText();

    void Initialize(IConditionItem* AItem);
    void Initialize(IQueryParameter* AParameter);
    void InitializeValue(IQueryParameter* AParameter);

    void SetField(TQueryEditor_FieldInfo* AFieldInfo);
    TQueryEditor_FieldInfo* FieldInfo() const { return fFieldInfo.get(); }
    TClassField* GetField() const;
    QString FieldName() const;
    QString FieldFullName() const;
    QString DataClassName() const;
    TQueryEditor_DataClassInfo* GetFieldInfos() const;

    void SetConditionFieldText(const QString& AText);
    void SetConditionFieldDisplayText(const QString& AText);
    const QString& ConditionFieldText() const { return fConditionFieldText; }
    const QString& ConditionFieldDisplayText() const { return fConditionFieldDisplayText; }
    const QString& ConditionFieldFullText() const { return fConditionFieldFullText; }
    QRect ConditionFieldRect() const { return fConditionFieldRect; }

    TConditionOperators GetSupportConditionOperators() const;
    void InitConditionOperator();
    void SetConditionOperator(TConditionOperator AOperator);
    void SetConditionOperatorInitial(TConditionOperator AOperator) { fConditionOperatorInitial = AOperator; }
    TConditionOperator ConditionOperator() const { return fConditionOperator; }
    TConditionOperator ConditionOperatorInitial() const { return fConditionOperatorInitial; }
    const QString& ConditionOperatorText() const { return fConditionOperatorText; }
    QRect ConditionOperatorRect() const { return fConditionOperatorRect; }

    bool GetIsReference() const;
    bool IsReferenceFlag() const { return fIsReference; }
    void SetIsReference(bool AValue);
    bool IsMust() const { return fIsMust; }
    void SetIsMust(bool AValue);
    bool UseDisplayValue() const { return fUseDisplayValue; }
    void SetUseDisplayValue(bool AValue) { fUseDisplayValue = AValue; }
    TEditProperties* EditorProperties() const { return fEditorProperties.get(); }
    TQueryEditor_ValueViewInfos* Values() const { return fValues.get(); }

    void OnQueryParameterChange(IQueryParameter* AParameter, int32_t AChange);
    void OnCreateEditorControlError(const QString& AMessage);

    // Values.
    void InitValues(bool AKeep);
    bool GetHasValue() const;
    bool CheckMustValue() const;
    void SaveValues();
    void ClearAllValues(bool AResetConditionOperator);
    // The lookup class's record of the key, cached (also when none is found).
    TDataRecord* LookupRecord(const TVariant& AKey);
    void ClearLookupCache() { fLookupRecord.clear(); }
    void OnLookupCloseCombo();
    void OnLookupChange() {}

protected:
    // The change handler of the parameter ends.
    void Unsubscribe();

    TRef<TQueryEditor_FieldInfo> fFieldInfo;
    QString fDataClassName;
    QRect fConditionFieldRect;
    QString fConditionFieldText, fConditionFieldDisplayText, fConditionFieldFullText;
    bool fIsReference = false;
    bool fIsMust = false;
    std::unique_ptr<TQueryEditor_ValueViewInfos> fValues;
    std::map<QString, TRef<TDataRecord>> fLookupRecord;
    TConditionOperator fConditionOperatorInitial = coEqual;
    TConditionOperator fConditionOperator = coEqual;
    QRect fConditionOperatorRect;
    QString fConditionOperatorText;
    std::unique_ptr<TEditProperties> fEditorProperties;
    QAction* fButtonMenuReferenceField = nullptr;
    QAction* fButtonMenuMustField = nullptr;
    QAction* fButtonMenuVisibleField = nullptr;
    QAction* fButtonMenuReadOnlyField = nullptr;
    QAction* fButtonMenuFieldDisplayText = nullptr;
    bool fUseDisplayValue = false;
    int32_t fInitializing = 0;
    int32_t fSavingValue = 0;
    IQueryParameter* fSubscribed = nullptr;
};

// One additional property of a search query: a name, its label and a typed value.
class TQueryEditor_AdditionalPropViewInfo : public TQueryEditor_CustomRowViewInfo {
public:
    TQueryEditor_AdditionalPropViewInfo(TQueryEditor* AControl, TQueryEditor_CustomRowViewInfo* AParent,
                                        const QString& APropName, const QString& APropLabel, TVarType APropValueType,
                                        const TVariant& APropValue, const TVariant& APropValueLookups = {},
                                        const TVariant& APropValueLookupLabels = {});

    bool GetButtonVisible() override { return false; }
    TQueryEditor_HitTest GetMaxHitTest() override { return fhtAdditionalPropValue; }
    TQueryEditor_HitTest GetMinHitTest() override { return fhtAdditionalProp; }
    TQueryEditor_HitTest GetNormalizedHitTest(int32_t AHitTest) override;
    void Calc(const QRect& ARowRect) override;
    void GetHitTestInfo(const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest) override;
    TEditProperties* EditorProperties() const { return fEditorProperties.get(); }
    TQueryEditor_EditorViewInfo* ValueViewInfo() const { return FValueViewInfo.get(); }
    void SetValueViewInfo(std::unique_ptr<TQueryEditor_EditorViewInfo> AValue) { FValueViewInfo = std::move(AValue); }
    const QString& MaxLengthPropName() const { return FMaxLengthPropName; }

    const QString& PropName() const { return FPropName; }
    const QString& PropText() const { return FPropText; }
    QRect PropRect() const { return FPropRect; }
    const TVariant& Value() const { return FValue; }
    // The text stays the one of creation.
    void SetValue(const TVariant& AValue) { FValue = AValue; }
    const QString& ValueText() const { return FValueText; }
    void SetValueText(const QString& AValue) { FValueText = AValue; }
    QRect ValueRect() const { return FValueRect; }
    TVarType PropType() const { return FPropType; }

protected:
    QString FPropName;
    QString FPropText;
    QRect FPropRect;
    TVariant FValue;
    QString FValueText;
    QRect FValueRect;
    std::unique_ptr<TQueryEditor_EditorViewInfo> FValueViewInfo;
    QString FMaxLengthPropName;
    TVarType FPropType;
    std::unique_ptr<TEditProperties> fEditorProperties;
};

// ---------------------------------------------------------------------------------------------
// What the unit's files share

namespace QueryEditorLayout {
int32_t RightOf(const QRect& ARect);
QSize TextSize(const QFont& AFont, const QString& AText);
bool IsTextOperator(TConditionOperator AOperator);
bool HoldsObject(const TVariant& AValue);
// The value's text; empty for an object reference or a value that does not convert.
QString PlainValueText(const TVariant& AValue);
// The size an edit of the definition needs for the text in the font.
QSize NaturalEditSize(const TEditProperties* AProperties, const QFont& AFont, const QString& AText,
                      const TQueryEditor* AControl);
// An additional property's editor: a fixed list of its lookups, else one for its value type.
std::unique_ptr<TEditProperties> CreateAdditionalPropEditor(TVarType AType, const TVariant& ALookups,
                                                            const TVariant& ALabels);
} // namespace QueryEditorLayout

// ---------------------------------------------------------------------------------------------
// Layout and painting

class TQueryEditor_ViewInfo;

// Draws one row, the values, check boxes and level lines onto the view info's image.
class TQueryEditor_Painter {
public:
    explicit TQueryEditor_Painter(TQueryEditor* AControl) : FControl(AControl) {}

    void DrawRow(QPainter& ACanvas, TQueryEditor_CustomRowViewInfo* ARow);
    void DrawRoot(QPainter& ACanvas, TQueryEditor_RootViewInfo* ARow);
    void DrawGroup(QPainter& ACanvas, TQueryEditor_GroupViewInfo* ARow);
    void DrawCondition(QPainter& ACanvas, TQueryEditor_ConditionItemViewInfo* ARow);
    void DrawValues(QPainter& ACanvas, TQueryEditor_ConditionItemViewInfo* ARow);
    void DrawAdditionalProp(QPainter& ACanvas, TQueryEditor_AdditionalPropViewInfo* ARow);
    void DrawCheckBoxes(QPainter& ACanvas, TQueryEditor_CustomRowViewInfo* ARow);
    void DrawDotLine(QPainter& ACanvas, const QRect& ARect);
    // Embossed on a disabled control: highlight one pixel down-right, then shadow.
    void TextDraw(QPainter& ACanvas, int32_t AX, int32_t AY, const QString& AText);
    // A push button of the style with the caption in the colour.
    void DrawButton(QPainter& ACanvas, const QRect& ARect, const QString& ACaption, TQueryEditor_ButtonState AState,
                    const QColor& ATextColor = QColor());
    // A value as an in-place edit draws it: its background, its text and a drop-down button on a
    // highlighted list.
    void DrawEditorValue(QPainter& ACanvas, const TQueryEditor_EditorViewInfo& AView);
    TQueryEditor_ViewInfo* GetViewInfo() const;

private:
    void DrawLevelLines(QPainter& ACanvas, TQueryEditor_CustomRowViewInfo* ARow);
    int32_t LineColumn(TQueryEditor_CustomRowViewInfo* AParent) const;
    void Text(QPainter& ACanvas, TQueryEditor_Font AFont, const QColor& AColor, const QPoint& AAt, const QString& AText);

    TQueryEditor* FControl;
};

// The line height, the character width, the rectangles of the displayed rows, the add-condition
// button, the focus frame and the off-screen image the rows are painted into.
class TQueryEditor_ViewInfo {
public:
    explicit TQueryEditor_ViewInfo(TQueryEditor* AControl);
    virtual ~TQueryEditor_ViewInfo() = default;

    virtual void Calc();
    // The record cleared, then the add-condition button or the row under the point fills in its area.
    virtual void GetHitTestInfo(Qt::KeyboardModifiers AShift, const QPoint& APoint, TQueryEditor_HitTestInfo& AHitTest);
    // The draw state of an area of a row: disabled, hot under the mouse, default while focused;
    // ANoArea for the focused row without a focused area.
    virtual TQueryEditor_ButtonState CalcButtonState(TQueryEditor_CustomRowViewInfo* ARow, TQueryEditor_HitTest AArea,
                                                     TQueryEditor_ButtonState ANoArea = TQueryEditor_ButtonState::Normal);
    // The add-condition button's state.
    TQueryEditor_ButtonState CalcButtonState();
    void CalcFocusRect();
    // The rectangle of an area of the row (the value's at the index); empty for none.
    QRect AreaRect(TQueryEditor_CustomRowViewInfo* ARow, TQueryEditor_HitTest AArea, int32_t AValueIndex) const;
    // Paints into the image and copies it onto the painter at (0, 0).
    void Paint(QPainter& ATarget);
    // The row in its current rectangle, repainted.
    void InvalidateRow(TQueryEditor_CustomRowViewInfo* ARow);
    // After a mouse move: the button state and the focus frame.
    void Update();
    void CheckBitmap();
    int32_t GetEditHeight() const;

    int32_t RowHeight() const { return fRowHeight; }
    int32_t CharWidth() const { return fCharWidth; }
    int32_t MaxRowWidth() const { return fMaxRowWidth; }
    QRect AddConditionRect() const { return fAddConditionRect; }
    const QString& AddConditionCaption() const { return fAddConditionCaption; }
    void SetAddConditionCaption(const QString& AValue) { fAddConditionCaption = AValue; }
    QRect FocusRect() const { return fFocusRect; }
    TQueryEditor_ButtonState ButtonState() const { return fButtonState; }
    const QImage& Bitmap() const { return fBitmap; }
    TQueryEditor_Painter* Painter() const { return fPainter.get(); }

protected:
    TQueryEditor* fControl;
    QRect fAddConditionRect;
    QString fAddConditionCaption;
    QImage fBitmap;
    TQueryEditor_ButtonState fButtonState = TQueryEditor_ButtonState::Normal;
    QRect fFocusRect;
    int32_t fMaxRowWidth = 0;
    std::unique_ptr<TQueryEditor_Painter> fPainter;
    int32_t fRowHeight = 0;
    int32_t fCharWidth = 0;
    bool fEnabled = true;
};

// ---------------------------------------------------------------------------------------------
// The control

using TQueryEditorValueChangedEvent =
    std::function<void(TQueryEditor* ASender, IQueryParameters* AParameters, IQueryParameter* AParameter)>;

class TQueryEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TQueryEditor(QWidget* AParent = nullptr);
    ~TQueryEditor() override;

    // ----- set-up -----
    TYRClient* Client() const { return fClient; }
    // With a client the offered classes become its logged user's.
    void SetClient(TYRClient* AClient);
    TDataClasses* DataClasses() const { return fDataClasses; }
    void SetDataClasses(TDataClasses* AValue);
    // The icons of static lookups, the root's "Search" image and the search buttons' glyph (the
    // server's icon list through TIconsImageListSource).
    IIconSource* Icons() const { return fIcons; }
    void SetIcons(IIconSource* AValue);
    const QStringList& ReferenceFields() const { return fReferenceFields; }
    void SetReferenceFields(const QStringList& AValue) { fReferenceFields = AValue; }
    bool CanSelectClass() const { return fCanSelectClass; }
    void SetCanSelectClass(bool AValue) { fCanSelectClass = AValue; }
    bool CanCustomizeAdditionalProperties() const { return fCanCustomizeAdditionalProperties; }
    // A search query without sub-queries whose class the user may change.
    bool CanChangeQueryClass() const;
    void SetCanCustomizeAdditionalProperties(bool AValue) { fCanCustomizeAdditionalProperties = AValue; }
    virtual void SetDesignMode(bool AValue) { fDesignMode = AValue; }
    virtual bool IsDesignMode() const { return fDesignMode; }
    bool ShowBorder() const { return fShowBorder; }
    void SetShowBorder(bool AValue);
    bool UseExtendedField() const { return fUseExtendedField; }
    void SetUseExtendedField(bool AValue);
    bool WantTabs() const { return fWantTabs; }
    void SetWantTabs(bool AValue) { fWantTabs = AValue; }
    bool SortItems() const { return fSortItems; }
    void SetSortItems(bool AValue) { fSortItems = AValue; }
    bool HotTrackOnUnfocused() const { return fHotTrackOnUnfocused; }
    void SetHotTrackOnUnfocused(bool AValue) { fHotTrackOnUnfocused = AValue; }
    const QString& EditorCaption() const { return fEditorCaption; }
    // An empty text becomes "No Name".
    void SetEditorCaption(const QString& AValue);
    const QString& LastSelectedClass() const { return fLastSelectedClass; }
    void SetLastSelectedClass(const QString& AValue) { fLastSelectedClass = AValue; }
    const QString& NullString() const { return fNullString; }
    const QString& NullMustString() const { return fNullMustString; }
    TQueryEditorOptions& Options() { return *fOptions; }
    void SetOptions(const TQueryEditorOptions& AValue);
    // The script view the view host keeps with the control; none outside a view.
    TUIView* UIView() const { return fUIView; }
    void SetUIView(TUIView* AValue) { fUIView = AValue; }

    // The scale of lengths: N becomes N × numerator / denominator.
    void SetScaleFactor(int32_t ANumerator, int32_t ADenominator);
    int32_t Scaled(int32_t ALength) const;
    void ScaleForPPI(int32_t APPI) { SetScaleFactor(APPI, 96); }

    // ----- fonts -----
    const QFont& GetFont(TQueryEditor_Font AIndex) const { return fFonts[AIndex]; }
    // Copies the font; relayouts.
    void SetFont(TQueryEditor_Font AIndex, const QFont& AFont);
    // The colour of the font: the light or dark default unless set (BGR).
    TColor FontColor(TQueryEditor_Font AIndex) const { return fFontColors[AIndex]; }
    void SetFontColor(TQueryEditor_Font AIndex, TColor AColor) { fFontColors[AIndex] = AColor; }

    // ----- sources -----
    const TVariant& Source() const { return fSource; }
    void SetSource(const TVariant& AValue);
    TQuery* Query() const { return fQuery.get(); }
    void SetQuery(TQuery* AQuery);
    IQueryParameters* QueryParameters() const { return fQueryParameters.get(); }
    void SetQueryParameters(IQueryParameters* AParameters);
    TSearchQuery* SearchQuery() const { return fSearchQuery; }
    void SetSearchQuery(TSearchQuery* AQuery);
    ICondition* Condition() const { return fCondition.get(); }
    void SetCondition(ICondition* ACondition);
    IDataClass* DataClass() const { return fDataClass.get(); }
    void SetDataClass(IDataClass* ADataClass);
    TClassFields* QueryFields() const;
    ICondition* EditingCondition() const { return fEditingCondition.get(); }
    virtual void Clear();

    // ----- results -----
    void AcceptChanges();
    bool CheckMustConditionNeedsValue();
    virtual bool IsValid();
    bool GetModified() const { return fModified; }
    bool IsModified() const { return fModified; }
    void SetModified(bool AValue);
    virtual void GetDataClassesUsedInCondition(QStringList& AList);

    // ----- what the rows and the interaction use -----
    void BeginUpdate() { ++fLockCount; }
    void EndUpdate();
    void LayoutChanged();
    void RecalcRows();
    void ClearRows();
    // Scrolls the focused row (and area) into view, then relayouts.
    virtual void EnsureRowVisible();
    int32_t TopVisibleRow() const { return fTopVisibleRow; }
    void SetTopVisibleRow(int32_t AValue);
    int32_t LeftOffset() const { return fLeftOffset; }
    void SetLeftOffset(int32_t AValue);
    void InitScrollBarsParameters();
    TQueryEditor_CustomRowViewInfo* GetFocusedRow() const { return fFocusedInfo.Row; }
    int32_t FocusedRowIndex() const;
    TQueryEditor_CustomRowViewInfo* GetAllRows(int32_t AIndex) const;
    int32_t GetRowCount() const { return int32_t(fAllRows.size()); }
    TQueryEditor_HitTestInfo& FocusedInfo() { return fFocusedInfo; }
    TQueryEditor_HitTestInfo& HotTrack() { return fHotTrack; }
    // Focuses the row at the area.
    void SetFocusedRow(TQueryEditor_CustomRowViewInfo* ARow, TQueryEditor_HitTest AArea, int32_t AValueIndex = -1);
    // The row at its area for the code of the current one (kept modulo 100), clamped to its areas.
    void SetFocusedRow(TQueryEditor_CustomRowViewInfo* ARow);
    void RowNavigate(TQueryEditor_HitTest AArea, int32_t AValueIndex = -1);
    void FocusNext();
    void FocusPrev();
    void FocusUp();
    void FocusDown();
    // Clicks on an area, by mouse or by Enter and Space.
    void ProcessHitTest(TQueryEditor_HitTest AArea, bool AByMouse);
    // The control or its value editor has the focus.
    bool HasFocus() const;
    bool HasHotTrack() const;
    TQueryEditor_ControlState State() const { return fState; }
    void SetState(TQueryEditor_ControlState AValue) { fState = AValue; }
    bool IsAdditionalPropertiesCustomized() const { return fIsAdditionalPropertiesCustomized; }
    void ChangeAdditionalPropsCustomized();
    void ClearAllValues();
    TQueryEditor_RootViewInfo* Root() const { return fRoot.get(); }
    TQueryEditor_AdditionalPropsViewInfo* AdditionalPropsRoot() const { return fAdditionalPropsRoot.get(); }
    TQueryEditor_DataClassInfos* DataClassInfos() const { return fDataClassInfos.get(); }
    TQueryEditor_ViewInfo* ViewInfo() const { return fViewInfo.get(); }
    TEditProperties* TextEditProperties() const { return fTextEditProperties.get(); }
    int32_t CheckBoxesCorrection() const { return fCheckBoxesCorrection; }
    // The width of the widest where-bind caption, "And Not".
    static QString WidestWhereBindCaption();
    // The caption of the operator in the unit's table (filled by Localize).
    static QString OperatorCaption(TConditionOperator AOperator);
    virtual QRect GetInnerClientBounds() const;
    virtual void FillConditionCombobox(TQueryEditor_ComboItems& AItems);
    virtual void CorrectOperatorClass() {}
    // The focused row's menu at the mouse, or below the row's button.
    virtual void SelectAction(bool AByMouse);
    virtual void SelectCondition();
    virtual void ChangeMust();
    virtual void ChangeVisible();
    virtual void ChangeReadOnly();
    virtual void SelectDataClass();
    virtual void SelectConditionField();
    // Opens the focused value's editor.
    virtual void SelectValue(TQueryEditor_ActivateEditKind AKind, QChar AChar);
    void DoButtonPopupMenuClick(QAction* ASender);
    // Hides the open value editor without saving, ignoring what goes wrong.
    virtual void FreeValueEditor();
    // The shown editor goes away with its row: forgotten, without saving or relayout.
    void ForgetValueEditor();
    void DoSelectQueryClass();

    // ----- adding and removing -----
    void AddCondition(TQueryEditor_CustomRowViewInfo* ARow);
    void AddConditionGroup();
    void AddValue();
    // Delete: a value of an "In", the value, or (designer, confirmed) the row.
    void Remove();
    void RemoveRow();
    void RemoveValue();
    void ClearValue();
    void ClearFocusedValues();
    void DoSearchLookup();

    // ----- in-place editing -----
    QWidget* ValueEditor() const { return fValueEditor.data(); }
    // Hides the editor, saving its value first when asked; an editor that keeps its input raises
    // EAbort.
    void ValueEditorHide(bool ASave);
    void SaveCurrentEditorValue();
    // "Invalid Value" (EClientError, warning) for a value its type refuses under a non-text operator.
    void ValidateConditionValue(QWidget* AEditor, TVariant& AValue, TConditionOperator AOperator,
                                const std::optional<TEditValueType>& AValueType);
    bool WasError() const { return fWasError; }
    // What an event handler cannot raise: shown to the user (an abort silently, a warning as one).
    static void ReportError(const std::exception& AError);

    // ----- menus, combo and pictures -----
    QMenu* ButtonMenu() const { return fButtonMenu.get(); }
    // Empties the menu but for its hidden first entry and lets the focused row add its own.
    void OnButtonMenuPopup();
    QComboBox* ComboBox() const { return fComboBox.get(); }
    // The "Search" icon, taken once; raises when the icon list has none.
    const QPixmap& RootBitmap();
    const QPixmap& SearchLookupBitmap();
    const QBrush& HalftoneBrush() const { return fHalftoneBrush; }
    void Localize();
    TDataClassesView* DataClassesPopup() const { return fDataClassesPopup.get(); }

    // ----- events -----
    std::function<void(TQueryEditor*)> OnChange;
    std::function<void(TQueryEditor*)> OnDataClassChanged;
    std::function<void(TQueryEditor*)> OnVisibleChange;
    TQueryEditorValueChangedEvent OnValueChanged;
    // The key as it was pressed, after the control's own handling (in the control or in its value
    // editor); clearing it ends the key's handling.
    std::function<void(TQueryEditor*, int& AKey, Qt::KeyboardModifiers AShift)> OnKeyDown;

protected:
    void changeEvent(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    bool focusNextPrevChild(bool ANext) override;
    virtual void DoLayoutChange();
    // The handling of a key before OnKeyDown; false when it took the key.
    void KeyDown(int& AKey, Qt::KeyboardModifiers AShift);
    void KeyPress(QChar AKey);
    virtual void OnViewOptionsChange();

private:
    void RemoveAllRows();
    void BuildCondition();
    void Build(ICondition* ACondition, TQueryEditor_CustomRowViewInfo* AParent);
    void BuildFlat(ICondition* ACondition);
    bool FieldExsistInFlat(IConditionItem* AItem) const;
    TQueryEditor_FieldInfo* GetField(IConditionItem* AItem);
    void BuildFromRows();
    void _Build(ICondition* ACondition, TQueryEditor_CustomRowViewInfo* ARow);
    void SetConditionValue(IConditionItem* AItem, TQueryEditor_ConditionItemViewInfo* ARow);
    void AcceptConditionValuesChanges();
    void FillRows(TQueryEditor_CustomRowViewInfo* ARow);
    void BuildAdditionalProps();
    void LoadAdditionalProperties();
    void ClearAdditionalProperties();
    void BuildAdditionalPropsFromRows();
    void ReplaceSearchQueryClass(IDataClass* AClass);
    void CreateDataClassesPopup();
    void OnDataClassSelect(IDataClass* AClass);
    void OnDataClassClose();
    bool HasNoSubQueries() const;
    void FocusFirstArea(TQueryEditor_CustomRowViewInfo* ARow);
    void CreateComboBox();
    void DoComboDropDown(const QRect& ARect, const TVariant& AValue);
    void OnComboBoxChange(int AIndex);
    void OnComboBoxCloseUp();
    void ComputeHotTrack(const QPoint& APoint, Qt::KeyboardModifiers AShift);
    void RepaintHotChange(const TQueryEditor_HitTestInfo& AOld);
    void ValueEditorInit();
    void ValueEditorKeyDown(QKeyEvent* AEvent, bool& AHandled);
    void ValueEditorExit();
    void SetEditorValue(QWidget* AEditor, const TEditProperties& AProperties, const TVariant& AValue,
                        TDataClassField::DataType AType);
    void GetEditorValue(QWidget* AEditor, const TEditProperties& AProperties, TVariant& AValue, QString& AText,
                        TDataClassField::DataType AType);
    void PlaceValueEditor(QWidget* AEditor, const QRect& ARect);
    // Warns of a must condition without a value that becomes read-only or hidden.
    void MustWarning(const QString& AText) const;
    void DetachValueEditor();

    // Sources.
    TRef<ICondition> fCondition;
    TRef<TCondition> fEditingCondition;
    TRef<TQuery> fQuery;
    TRef<IQueryParameters> fQueryParameters;
    TSearchQuery* fSearchQuery = nullptr;
    TVariant fSource;
    TRef<IDataClass> fDataClass;
    TDataClasses* fDataClasses = nullptr;
    TYRClient* fClient = nullptr;
    IIconSource* fIcons = nullptr;
    QStringList fReferenceFields;
    TUIView* fUIView = nullptr;
    // Rows.
    std::unique_ptr<TQueryEditor_DataClassInfos> fDataClassInfos;
    std::unique_ptr<TQueryEditor_RootViewInfo> fRoot;
    std::unique_ptr<TQueryEditor_AdditionalPropsViewInfo> fAdditionalPropsRoot;
    std::vector<TQueryEditor_CustomRowViewInfo*> fAllRows;
    // Focus and hot state.
    TQueryEditor_HitTestInfo fFocusedInfo;
    TQueryEditor_HitTestInfo fHotTrack;
    TQueryEditor_ControlState fState = fcsNormal;
    int32_t fTopVisibleRow = 0;
    int32_t fLeftOffset = 0;
    int32_t fLockCount = 0;
    bool fWasError = false;
    // Auxiliary controls.
    std::unique_ptr<QComboBox> fComboBox;
    TQueryEditor_ComboItems fComboItems;
    TQueryEditor_ControlState fComboState = fcsNormal;
    std::unique_ptr<TDataClassesView> fDataClassesPopup;
    std::unique_ptr<QMenu> fButtonMenu;
    QAction* fButtonMenuDummy = nullptr;
    QPointer<QWidget> fValueEditor;
    std::unique_ptr<TEditProperties> fTextEditProperties;
    // Painting.
    QPixmap fBitmapRoot;
    QPixmap fBitmapSearchLookup;
    QBrush fHalftoneBrush;
    // Layout.
    std::unique_ptr<TQueryEditor_ViewInfo> fViewInfo;
    std::array<QFont, QueryEditorFontCount> fFonts;
    std::array<TColor, QueryEditorFontCount> fFontColors{};
    int32_t fCheckBoxesCorrection = 0;
    int32_t fScaleNumerator = 1;
    int32_t fScaleDenominator = 1;
    // Flags and texts.
    bool fModified = false;
    bool fLoading = false;
    bool fDesignMode = false;
    bool fCanSelectClass = false;
    bool fShowBorder = true;
    bool fWantTabs = false;
    bool fHotTrackOnUnfocused = true;
    bool fUseExtendedField = false;
    bool fSortItems = false;
    bool fCanCustomizeAdditionalProperties = true;
    bool fIsAdditionalPropertiesCustomized = false;
    bool fDataClassesComboInitialized = false;
    QString fNullString;
    QString fNullMustString;
    QString fEditorCaption;
    QString fLastSelectedClass;
    std::unique_ptr<TQueryEditorOptions> fOptions;
};
