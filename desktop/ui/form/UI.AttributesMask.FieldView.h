// The record form's field view: the row that shows one value with its label, marks, status, value
// editor and buttons.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"

#include "desktop/ui/framework/UI.Editors.h"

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
