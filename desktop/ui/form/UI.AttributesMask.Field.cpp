// The field descriptor of the record form, and the field view's names, paths and getters: where a
// row takes what it shows from its descriptor, its layout attribute and its data attribute.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Relations.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// Field descriptor

TAttributesMask_Field::TAttributesMask_Field(TAttributesMask* AControl, TClassField* AField)
    : fControl(AControl), fField(AField) {
    // The key field is copied once, so a later change to the lookup definition does not reach it.
    // IsLookup reads the class field, which therefore has to be set by the initializer list and
    // must not be null.
    if (IsLookup())
        if (TClassFieldLookupDefinition* lookup = fField->GetLookUp()) fLookupKeyField = lookup->GetKeyField();
    fControl->DesignFieldInfos().Add(this);
}

bool TAttributesMask_Field::Equals(const TAttributesMask_Field* AOther) const {
    return AOther && AOther->Name() == Name();
}

QString TAttributesMask_Field::Name() const { return fField->GetName(); }
QString TAttributesMask_Field::Label() const { return fField->GetLabel(); }
QString TAttributesMask_Field::Hint() const { return fField->GetHint(); }
QString TAttributesMask_Field::JSName() const { return fField->GetJavaScriptName(); }
int32_t TAttributesMask_Field::Index() const { return fField->Index(); }
TDataClassField::Kind TAttributesMask_Field::Kind() const { return fField->GetKind(); }
TDataClassField::Visibility TAttributesMask_Field::Visibility() const { return fField->VisibilityFlags(); }
int32_t TAttributesMask_Field::Size() const { return fField->GetSize(); }
TVariant TAttributesMask_Field::DisplayHeight() const { return TVariant(fField->GetDisplayHeight()); }
QString TAttributesMask_Field::FormatDisplay() const { return fField->GetFormatDisplay(); }
TClassFieldLookupDefinition* TAttributesMask_Field::LookUp() const { return fField->GetLookUp(); }
TClassFieldStaticLookupDefinition* TAttributesMask_Field::StaticLookUp() const { return fField->GetStaticLookUp(); }

// An edit format set on the class field wins; otherwise only numeric fields get one. Size 10 and
// scale 2 give seven "#", then "0." and "00": "#######0.00". Size 2 and scale 2 would give -1 "#",
// which is raised to 0, so the result is "0.00". With scale 0 the point stays: size 5 gives
// "####0.".
QString TAttributesMask_Field::FormatEdit() const {
    if (!fField->GetFormatEdit().isEmpty()) return fField->GetFormatEdit();
    // Asks the class field's own type, not this descriptor's DataType, which may report a lookup
    // as text.
    if (fField->DataType() != dtNumeric) return QString();
    const int32_t scale = fField->GetScale();
    return QString(std::max(Size() - scale - 1, 0), u'#') + QStringLiteral("0.") + QString(std::max(scale, 0), u'0');
}

// With two or more lookup fields the shown value no longer has the key's type, so it counts as a
// string. A lookup with one field, or with no field list, keeps the type of the class field.
TDataClassField::DataType TAttributesMask_Field::DataType() const {
    if (IsLookup())
        if (TClassFieldLookupDefinition* lookup = LookUp(); lookup && lookup->GetFields() && lookup->GetFields()->Count() > 1)
            return dtVarString;
    return fField->DataType();
}

TDataRecordLookupRelation* TAttributesMask_Field::LookupInfo() const {
    TDataRecord* record = fControl->DataRecord();
    if (!IsLookup() || !record) return nullptr;
    return record->GetLookupInfos()->Get(fField);
}

// Only a label that was found is kept. Asked before a data record is bound, it returns an empty
// string and tries again next time; once found, it stays even if the record changes.
QString TAttributesMask_Field::LookupClassLabel() {
    if (fLookupClassLabel.isEmpty())
        if (TDataRecordLookupRelation* info = LookupInfo(); info && info->DataClass())
            fLookupClassLabel = info->DataClass()->GetLabel();
    return fLookupClassLabel;
}

// A field of a deeper level is never a lookup here, even if its kind says so, and the lookup flags
// below then all answer false.
bool TAttributesMask_Field::IsLookup() const {
    return fField->GetLevel() == 0 && fField->GetKind() == TDataClassField::LookUp && fField->IsValue();
}

// The type is compared exactly, case included. A field that is no lookup matches no type.
bool TAttributesMask_Field::LookupTypeIs(const char* AType) const {
    TClassFieldLookupDefinition* lookup = IsLookup() ? LookUp() : nullptr;
    return lookup && lookup->GetType() == QLatin1String(AType);
}

bool TAttributesMask_Field::IsListLookup() const { return LookupTypeIs("list"); }
bool TAttributesMask_Field::IsSearchLookup() const { return LookupTypeIs("search"); }
bool TAttributesMask_Field::IsMasterLookup() const { return LookupTypeIs("master"); }

// Does not go through IsLookup, so a field of a deeper level can be a data link although IsLookup
// denies it.
bool TAttributesMask_Field::IsDataLinkLookup() const {
    if (fField->GetKind() != TDataClassField::LookUp) return false;
    TClassFieldLookupDefinition* lookup = LookUp();
    return lookup && lookup->GetDataClass() == QLatin1String("SYS$DATA");
}

// Each generated method answers false for a field that is no lookup or has no definition, so
// callers need not test IsLookup first.
#define QV_LOOKUP_FLAG(Name, Getter)                                                                           \
    bool TAttributesMask_Field::Name() const {                                                                  \
        TClassFieldLookupDefinition* lookup = IsLookup() ? LookUp() : nullptr;                                  \
        return lookup && lookup->Getter();                                                                      \
    }
QV_LOOKUP_FLAG(IsReferenceLookup, GetByReference)
QV_LOOKUP_FLAG(CanLookupAdd, GetCanAdd)
QV_LOOKUP_FLAG(CanLookupEdit, GetCanEdit)
QV_LOOKUP_FLAG(CanLookupRefresh, GetCanRefresh)
QV_LOOKUP_FLAG(CanLookupSearch, GetCanSearch)
#undef QV_LOOKUP_FLAG

bool TAttributesMask_Field::IsStaticLookup() const { return fField->GetKind() == TDataClassField::StaticLookUp; }
bool TAttributesMask_Field::IsCalculated() const { return fField->GetKind() == TDataClassField::Calculated; }
bool TAttributesMask_Field::IsOverridden() const { return fField->IsOverridden(); }
// Fields of a deeper level are never required, and the next method makes them read-only as well.
bool TAttributesMask_Field::IsMust() const { return fField->GetLevel() == 0 && fField->IsMust(); }
// Speaks for the field alone; whether the form is read-only is a separate question that callers
// have to ask the form.
bool TAttributesMask_Field::IsReadOnly() const { return fField->GetLevel() >= 1 || IsCalculated(); }

// ---------------------------------------------------------------------------------------------
// Field view

TAttributesMask_FieldView::TAttributesMask_FieldView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent,
                                                     bool AsSubView, TAttributesMask_Field* AField,
                                                     IUIAttribute* ALayout, IUIAttribute* AAttribute)
    : TAttributesMask_KindView(AControl, AParent, AsSubView, ALayout, AAttribute), fField(AField),
      fValueTypeClass(TEditValueType::Text) {
    fControl->CountFieldView();
    fExpandButtonState = cxbsNormal;
    InitBuiltinButtons();
}

TAttributesMask_FieldView::~TAttributesMask_FieldView() {
    // Has to run here, while the field view's own members still exist; in the base destructor they
    // are already gone.
    Uninitialize();
}

void TAttributesMask_FieldView::SetValueViewInfo(std::unique_ptr<TAttributesMask_ValueViewInfo> AValue) {
    // The old info is destroyed while the member is already null. A plain move assignment would
    // run the old destructor with the new info in place.
    fValueViewInfo.reset();
    fValueViewInfo = std::move(AValue);
}

// The last source present wins: descriptor, then layout, then attribute. Field "Price" with layout
// "Cost" and no attribute gives "Cost". Unlike the format getters below, a present source wins
// even with an empty name.
QString TAttributesMask_FieldView::FieldName() const {
    QString name;
    if (fField) name = fField->Name();
    if (fLayout) name = fLayout->GetName();
    if (fAttribute) name = fAttribute->GetName();
    return name;
}

// Same order as FieldName, so an attribute with an empty label leaves the view without one, and
// HasLabel then answers false.
QString TAttributesMask_FieldView::FieldLabel() const {
    QString label;
    if (fField) label = fField->Label();
    if (fLayout) label = fLayout->GetLabel();
    if (fAttribute) label = fAttribute->GetLabel();
    return label;
}

QString TAttributesMask_FieldView::FieldJSName() const {
    return fField ? fField->JSName() : QString();
}

// Built from labels, not names, so it is for reading and not for finding a field. A "City" view
// directly under a "Customer" view gives "Customer.City". The chain ends at the first parent that
// is not a field view, such as a panel.
QString TAttributesMask_FieldView::Path() const {
    if (fParent && fParent->IsFieldView())
        return static_cast<TAttributesMask_FieldView*>(fParent)->Path() + u'.' + FieldLabel();
    return FieldLabel();
}

// The attribute's function wins if it has one, else the layout's, else an empty function that
// callers must test. The setter and the possible values below are chosen in the same way, each on
// its own, so a getter and setter may come from different sources.
TUIScriptFunction TAttributesMask_FieldView::ValueGetter() const {
    if (fAttribute && fAttribute->GetValueGetter()) return fAttribute->GetValueGetter();
    return fLayout ? fLayout->GetValueGetter() : TUIScriptFunction();
}

TUIScriptFunction TAttributesMask_FieldView::ValueSetter() const {
    if (fAttribute && fAttribute->GetValueSetter()) return fAttribute->GetValueSetter();
    return fLayout ? fLayout->GetValueSetter() : TUIScriptFunction();
}

TUIScriptFunction TAttributesMask_FieldView::PossibleValuesGetter() const {
    if (fAttribute && fAttribute->GetPossibleValuesGetter()) return fAttribute->GetPossibleValuesGetter();
    return fLayout ? fLayout->GetPossibleValuesGetter() : TUIScriptFunction();
}

// The order is the reverse of the name's: the descriptor decides first and the attribute last,
// with string as the fallback.
TDataClassField::DataType TAttributesMask_FieldView::FieldDataType() const {
    if (fField) return fField->DataType();
    if (fLayout) return fLayout->GetType();
    if (fAttribute) return fAttribute->GetType();
    return dtVarString;
}

int32_t TAttributesMask_FieldView::FieldSize() const {
    return fField ? fField->Size() : 0;
}

TVariant TAttributesMask_FieldView::FieldDisplayHeight() const {
    return fField ? fField->DisplayHeight() : TVariant();
}

QString TAttributesMask_FieldView::FieldFormatDisplay() const {
    QString format = fField ? fField->FormatDisplay() : QString();
    // The attribute comes last in the list, so its format wins over the layout's, and the layout's
    // over the descriptor's. Empty formats are skipped and never clear an earlier one.
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && !attribute->GetFormatDisplay().isEmpty()) format = attribute->GetFormatDisplay();
    return format;
}

QString TAttributesMask_FieldView::FieldFormatEdit() const {
    QString format = fField ? fField->FormatEdit() : QString();
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && !attribute->GetFormatEdit().isEmpty()) format = attribute->GetFormatEdit();
    return format;
}

// The width found is also stored in the member. If layout and attribute later have none, the last
// known width is returned.
TVariant TAttributesMask_FieldView::GetFieldLabelWidth() {
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute)
            if (const TVariant width = attribute->GetLabelWidth(); !VarIsNullOrEmptyOrClear(width)) fFieldLabelWidth = width;
    return fFieldLabelWidth;
}

void TAttributesMask_FieldView::SetFieldLabelWidth(const TVariant& AValue) {
    fFieldLabelWidth = AValue;
    // Writing to the layout makes the width part of it. An attribute with a width of its own still
    // wins when the value is read back.
    if (fLayout) fLayout->SetLabelWidth(AValue);
}

// -1 stands for not set at every step: the option is the start, then layout and attribute may
// replace it. If all are -1 the result is 0, whereas LabelAlignment passes the -1 on to its
// caller.
int32_t TAttributesMask_FieldView::Alignment() {
    int32_t alignment = Option_ValueAlignment();
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && attribute->GetAlignment() != -1) alignment = attribute->GetAlignment();
    return alignment == -1 ? 0 : alignment;
}

int32_t TAttributesMask_FieldView::LabelAlignment() {
    int32_t alignment = Option_LabelAlignment();
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && attribute->GetLabelAlignment() != -1) alignment = attribute->GetLabelAlignment();
    return alignment;
}

// With a layout its flag alone counts; the view's own flag is used only without one. The setter
// writes both, so they agree after a change made through it.
bool TAttributesMask_FieldView::GetShowFieldName() {
    return fLayout ? fLayout->GetShowLabel() : fShowFieldName;
}

void TAttributesMask_FieldView::SetShowFieldName(bool AValue) {
    fShowFieldName = AValue;
    if (fLayout) fLayout->SetShowLabel(AValue);
}

bool TAttributesMask_FieldView::IsMust() const {
    return fField && fField->IsMust();
}

// A read-only form shows neither mark. In an editable form IsMust picks one of the two: a required
// field gets the required text and an empty optional text, and the other way round. A view without
// a descriptor counts as optional.
QString TAttributesMask_FieldView::Option_LabelRequiredText() {
    if (fControl->GetReadOnly() || !IsMust()) return QString();
    return TAttributesMask_BaseView::Option_LabelRequiredText();
}

QString TAttributesMask_FieldView::Option_LabelOptionalText() {
    if (fControl->GetReadOnly() || IsMust()) return QString();
    return TAttributesMask_BaseView::Option_LabelOptionalText();
}

// All three have to hold: the view's flag, the option for labels, and a label that is not empty.
bool TAttributesMask_FieldView::HasLabel() {
    return GetShowFieldName() && Option_ShowLabels() && !FieldLabel().isEmpty();
}
