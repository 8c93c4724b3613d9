// Binding of the record form: what a source, a layout and a fields list combine into, how the
// attribute collection to show is obtained (the source itself, the record's data-class layout, the
// record's class fields, a fields list, a script's layout), how it becomes the view tree, how field
// views are tied to the record's fields, and the record's events.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/script/Client.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <QPointer>

#include <exception>

namespace {

const QString SLayoutAfterSource = QStringLiteral(
    "AttributeView.layout property cannot be set after AttributeView.source property is set. Please, set "
    "AttributeView.source to undefined first.!");
const QString SFieldsElement =
    QStringLiteral("AttributeView.Fields contains element that is not a data class field at position %1!");

bool IsUnset(const TVariant& AValue) {
    return AValue.IsEmpty() || AValue.IsNull();
}

// Loading and the display lock for the length of one binding, released on every exit. The layout
// pass of the release may raise (a size that is not one): that reaches the binding's caller, unless
// the binding is already failing.
class TBindingScope {
public:
    TBindingScope(TAttributesMask& AControl, int32_t& ALoading)
        : fControl(AControl), fLoading(ALoading), fFailing(std::uncaught_exceptions()) {
        ++fLoading;
        fControl.BeginUpdate();
    }
    ~TBindingScope() noexcept(false) {
        --fLoading;
        if (std::uncaught_exceptions() > fFailing) {
            fControl.EndUpdateQuietly();
            return;
        }
        fControl.EndUpdate();
    }
    TBindingScope(const TBindingScope&) = delete;
    TBindingScope& operator=(const TBindingScope&) = delete;

private:
    TAttributesMask& fControl;
    int32_t& fLoading;
    int fFailing;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Field attributes

namespace {

// The attribute the form makes for the row of a field: while the form shows a record it reads
// and writes the record's value, as every attribute of a field row does.
TRef<IUIAttribute> NewFieldAttribute(TAttributesMask* AControl) {
    TRef<IUIAttribute> attribute = AControl->NewAttribute();
    dynamic_cast<TUIAttribute*>(attribute.get())->SetValueSource(AControl, AControl);
    return attribute;
}

} // namespace

TRef<IUIAttribute> TAttributesMask::NewAttribute() {
    if (fClient) return TRef<IUIAttribute>(fClient->NewV8Object<TUIAttribute>().get());
    return TRef<IUIAttribute>(MakeRef<TUIAttribute>().get());
}

TRef<IUIAttributes> TAttributesMask::NewAttributes() {
    if (fClient) return TRef<IUIAttributes>(fClient->NewV8Object<TUIAttributes>().get());
    return TRef<IUIAttributes>(MakeRef<TUIAttributes>().get());
}

IUIAttribute* UpdateFieldAttribute(IUIAttribute* AAttribute, TClassField* AField, const TVariant& AValue) {
    AAttribute->SetName(AField->GetName());
    AAttribute->SetLabel(AField->GetLabel());
    AAttribute->SetType(AField->DataType());
    AAttribute->SetHint(AField->GetHint());
    AAttribute->SetHeight(TVariant(AField->GetDisplayHeight()));
    AAttribute->SetValue(AValue);
    return AAttribute;
}

TRef<IUIAttribute> CreateFieldAttribute(TAttributesMask* AControl, TClassField* AField, const TVariant& AValue) {
    TRef<IUIAttribute> attribute = NewFieldAttribute(AControl);
    UpdateFieldAttribute(attribute.get(), AField, AValue);
    return attribute;
}

TRef<IUIAttribute> CreateFieldAttribute(TAttributesMask* AControl, TClassFieldJS* AField, const TVariant& AValue) {
    TRef<IUIAttribute> attribute = NewFieldAttribute(AControl);
    const QString own = AField->Alias().isEmpty() ? AField->Name() : AField->Alias();
    TClassFieldJS* parent = AField->ParentFieldJS();
    attribute->SetName(parent ? parent->FullName() + u'_' + own : own);
    attribute->SetLabel(parent ? parent->FullLabel() + u'/' + AField->Label() : AField->Label());
    TClassField* field = AField->Field();
    attribute->SetType(field ? field->DataType() : dtVarString);
    attribute->SetHint(field ? field->GetHint() : QString());
    attribute->SetHeight(TVariant(field ? field->GetDisplayHeight() : QString()));
    attribute->SetValue(AValue);
    return attribute;
}

void AddAttributeToContainer(TAttributesMask* AControl, TAttributesMask_BaseView* AView, IUIAttribute* AAttribute,
                             bool AsSubView) {
    IUIAttribute* layout = AView->Layout();
    const bool sub = AsSubView && !AView->IsRoot();
    TRef<IUIAttributes> list = sub ? layout->GetSubAttributes() : layout->GetAttributes();
    if (!list) {
        list = AControl->NewAttributes();
        if (sub)
            layout->SetSubAttributes(list.get());
        else
            layout->SetAttributes(list.get());
    }
    list->Add(AAttribute);
}

// ---------------------------------------------------------------------------------------------
// Source and values

IRecordSource* TAttributesMask::RecordSourceOf(const TVariant& AValue) {
    auto* view = dynamic_cast<TUIView*>(UIScript::ObjectOf(AValue));
    return view ? dynamic_cast<IRecordSource*>(view->Implementation()) : nullptr;
}

void TAttributesMask::SetSource(const TVariant& AValue) {
    if (IRecordSource* previous = RecordSourceOf(fSource)) previous->UnregisterTarget(this);
    fSource = AValue;
    // A record source hands its focused record over later.
    if (IRecordSource* source = RecordSourceOf(fSource)) {
        source->RegisterTarget(this);
        return;
    }
    SetRecord(fSource);
}

void TAttributesMask::SetRecord(const TVariant& AValue) {
    if (AValue.IsEmpty()) {
        SetRecord(static_cast<TRecord*>(nullptr));
        return;
    }
    if (TRecord* record = TRecord::FromVariant(AValue)) {
        SetRecord(record);
        return;
    }
    TSessionBase* session = fClient ? fClient->Session() : nullptr;
    TRef<IUIAttributes> collection;
    if (TUIAttributes::IsAttributesObject(session, AValue, collection)) {
        SetAttributes(collection.get());
        return;
    }
    collection = NewAttributes();
    TRef<IUIAttribute> attribute;
    if (TUIAttribute::IsAttributeObjectExplicit(AValue, attribute)) {
        collection->Add(attribute.get());
        SetAttributes(collection.get());
        return;
    }
    // A plain value pairs with the field object at its position in the fields list (the first).
    TVariant paired;
    if (fFieldsData.IsArray() && fFieldsData.ArrayHighBound() >= fFieldsData.ArrayLowBound())
        paired = fFieldsData.GetElement(fFieldsData.ArrayLowBound());
    if (auto* field = dynamic_cast<TClassFieldJS*>(UIScript::ObjectOf(paired))) {
        attribute = CreateFieldAttribute(this, field, TVariant());
    } else {
        attribute = NewAttribute();
        attribute->SetType(TypeFromVariant(AValue));
        attribute->SetValue(AValue);
    }
    collection->Add(attribute.get());
    SetAttributes(collection.get());
}

void TAttributesMask::Disconnect() {
    Clear();
    SetSource(TVariant());
}

// ---------------------------------------------------------------------------------------------
// Binding a record

void TAttributesMask::UnbindRecord(bool ADying) {
    if (!fRecord) return;
    // A record that is going has already let go of its subscribers and its twin.
    if (!ADying) {
        fRecord->Unsubscribe(static_cast<IOnRecordDestroy*>(this));
        fRecord->JSMakeWeak();
    }
}

QString TAttributesMask::FocusedPath() const {
    TAttributesMask_BaseView* focused = FocusedInfo.View;
    return focused && focused->IsFieldView() ? static_cast<TAttributesMask_FieldView*>(focused)->Path() : QString();
}

void TAttributesMask::SetRecord(TRecord* ARecord) {
    SetRecordOf(ARecord, false);
}

void TAttributesMask::SetRecordOf(TRecord* ARecord, bool ADying) {
    QString path;
    {
        const TBindingScope scope(*this, fLoading);
        UnbindRecord(ADying);
        ValueEditorHide(false);
        if ((fRecord || fAttributes) && !fIsDestroying) SaveExpanded();
        if (!ARecord) {
            if (IsUnset(fLayoutSource) && IsUnset(fFieldsSource)) ClearRows();
            fAttributes = nullptr;
            fRecord = nullptr;
            fDataRecord = nullptr;
            fFocused = TVariant();
        } else {
            fFocused = TVariant();
            // Another record keeps the focused row; a new one starts at the first, where its
            // input begins.
            if (!ARecord->IsNew()) path = FocusedPath();
            const bool sameClass = fRecord && fRecord->__Fields() == ARecord->__Fields();
            fAttributes = nullptr;
            fDataRecord = nullptr;
            fRecord = ARecord;
            // The twin lives while the record is shown.
            fRecord->JSMakeStrong();
            fRecord->Subscribe(static_cast<IOnRecordDestroy*>(this), false);
            fDataRecord = dynamic_cast<TDataRecord*>(ARecord);
            // Writing needs the right "w" unless the record is new.
            fCanChangeDataRecord = ARecord->IsNew() || ARecord->CheckRightSilent(QStringLiteral("w"), false);
            BuildForRecord(sameClass);
            if (!fViewFieldsSyncedWithRecord && RootAttributes()) {
                fViewFieldsSyncedWithRecord = true;
                SyncViewsFieldsFromRecord(fRoot.get());
            }
        }
        if (!fIsDestroying) RestoreExpanded();
        TAttributesMask_BaseView* view = path.isEmpty() ? nullptr : fRoot->FindPath(path);
        if (!view) view = fRoot->GetFirstFocusableView();
        const int32_t hit = view && view->IsFieldView() ? htFieldValue : 0;
        RefreshData(true);
        SetModified(false);
        FocusView(view, hit, true);
    }
    EnsureRowVisible();
}

void TAttributesMask::BuildForRecord(bool ASameClass) {
    const bool layoutUnset = IsUnset(fLayoutSource);
    if (layoutUnset && IsUnset(fFieldsSource)) {
        TRef<IUIAttributes> layout;
        if (fDataRecord && fDataRecord->DataClass())
            layout = TRef<IUIAttributes>(fDataRecord->DataClass()->AttributesLayout().get());
        if (layout) {
            if (layout.get() == RootAttributes() && RootHasViews()) return;
            SetRootAttributes(layout.get());
            BuildViewsFromAttributes(layout.get(), true);
            return;
        }
        IUIAttributes* current = RootAttributes();
        if (ASameClass && current && current->Count() > 0 && RootHasViews()) return;
        const TRef<IUIAttributes> list = NewAttributes();
        TClassFields* fields = fRecord->__Fields();
        for (int32_t i = 0; i < fields->Count(); ++i) {
            TClassField* field = fields->Get(i);
            if (field->GetLevel() != 0) continue;
            const TRef<IUIAttribute> attribute = CreateFieldAttribute(this, field, TVariant());
            attribute->SetVisible(fShowAllFields || field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inAttribute));
            list->Add(attribute.get());
        }
        SetRootAttributes(list.get());
        BuildViewsFromAttributes(list.get(), true);
        return;
    }
    if (!layoutUnset || !fFieldsSource.IsArray()) return;
    IUIAttributes* current = RootAttributes();
    if (current && current->Count() > 0 && RootHasViews()) return;
    // Made whole before anything is replaced: a bad element leaves the form as it was.
    const TRef<IUIAttributes> list = FieldsAttributes(fFieldsSource);
    SetRootAttributes(list.get());
    BuildViewsFromAttributes(list.get(), true);
}

TRef<IUIAttributes> TAttributesMask::FieldsAttributes(const TVariant& AFields) {
    TRef<IUIAttributes> list = NewAttributes();
    TRef<IUIAttribute> current;
    for (int32_t i = AFields.ArrayLowBound(); i <= AFields.ArrayHighBound(); ++i) {
        const TVariant element = AFields.GetElement(i);
        if (auto* field = dynamic_cast<TClassFieldJS*>(UIScript::ObjectOf(element))) {
            if (field->ParentFieldJS() && current) {
                // A sub-field of a lookup becomes a sub-row of the row before it.
                TRef<IUIAttributes> sub = current->GetSubAttributes();
                if (!sub) {
                    sub = NewAttributes();
                    current->SetSubAttributes(sub.get());
                }
                sub->Add(CreateFieldAttribute(this, field, TVariant()).get());
                continue;
            }
            current = CreateFieldAttribute(this, field, TVariant());
            list->Add(current.get());
            continue;
        }
        TRef<IUIAttribute> attribute;
        if (!TUIAttribute::IsAttributeObjectExplicit(element, attribute))
            throw Exception(SFieldsElement.arg(i - AFields.ArrayLowBound()));
        current = attribute;
        list->Add(current.get());
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Binding a collection, a layout, a fields list

void TAttributesMask::SetAttributes(IUIAttributes* AAttributes) {
    const TRef<IUIAttributes> keep(AAttributes);
    {
        const TBindingScope scope(*this, fLoading);
        UnbindRecord(false);
        if (fRecord || fAttributes) SaveExpanded();
        ValueEditorHide(false);
        fFocused = TVariant();
        fRecord = nullptr;
        fDataRecord = nullptr;
        fAttributes = nullptr;
        const QString path = FocusedPath();
        fAttributes = AAttributes;
        fCanChangeDataRecord = true;
        if (IsUnset(fLayoutData))
            BuildViewsFromAttributes(AAttributes, false);
        else
            InitViewsDataFromAttributes(AAttributes);
        RestoreExpanded();
        TAttributesMask_BaseView* view = fRoot->FindPath(path);
        if (!view) view = fRoot->GetFirstFocusableView();
        FocusView(view, view && view->IsFieldView() ? htFieldValue : 0, true);
        EnsureRowVisible();
        RefreshData(true);
        SetModified(false);
    }
}

void TAttributesMask::SetLayout(const TVariant& AValue) {
    if (fRecord || fAttributes) throw Exception(SLayoutAfterSource);
    fFieldsData = TVariant();
    fFieldsSource = TVariant();
    fLayoutData = AValue;
    fLayoutSource = AValue;
    fShowAllFields = true;
    TRef<IUIAttributes> list;
    if (!TUIAttributes::IsAttributesObject(fClient ? fClient->Session() : nullptr, AValue, list)) list = nullptr;
    SetRootAttributes(list.get());
    BuildViewsFromAttributes(list.get(), true);
    SetModified(false);
}

void TAttributesMask::SetFields(const TVariant& AValue) {
    fLayoutData = TVariant();
    fLayoutSource = TVariant();
    fFieldsData = AValue;
    fFieldsSource = AValue;
    SetRootAttributes(nullptr);
    Rebind();
}

void TAttributesMask::Rebind() {
    if (fRecord)
        SetRecord(fRecord);
    else if (fAttributes)
        SetAttributes(fAttributes.get());
}

void TAttributesMask::SetShowAllFields(bool AValue) {
    // The default rows of a class are made with their visibility: a changed flag makes them anew.
    if (AValue != fShowAllFields && IsUnset(fLayoutSource) && IsUnset(fFieldsSource)) SetRootAttributes(nullptr);
    fShowAllFields = AValue;
    Rebind();
}

// ---------------------------------------------------------------------------------------------
// Building the tree

IUIAttributes* TAttributesMask::RootAttributes() const {
    return fRoot->Layout()->GetAttributes().get();
}

bool TAttributesMask::RootHasViews() const {
    return fRoot->ViewCount() > 0 || fRoot->SubViewCount() > 0;
}

void TAttributesMask::SetRootAttributes(IUIAttributes* AAttributes) {
    fRoot->UnSyncLayoutEvents();
    fRoot->Layout()->SetAttributes(AAttributes);
    fRoot->SyncLayoutEvents();
}

void TAttributesMask::BuildViewsFromAttributes(IUIAttributes* AAttributes, bool AIsLayout) {
    const TBindingScope scope(*this, fLoading);
    ClearRows();
    fFieldViewCount = 0;
    fViewFieldsSyncedWithRecord = false;
    ProccessAttributes(fRoot.get(), AAttributes, AIsLayout, false);
}

void TAttributesMask::ProccessAttributes(TAttributesMask_BaseView* AParent, IUIAttributes* AAttributes, bool AIsLayout,
                                         bool AsSubViews) {
    if (!AAttributes) return;
    for (int32_t i = 0; i < AAttributes->Count(); ++i) {
        const TRef<IAttribute> element = AAttributes->Get(i);
        auto* attribute = dynamic_cast<IUIAttribute*>(element.get());
        if (!attribute) continue;
        IUIAttribute* layout = AIsLayout ? attribute : nullptr;
        IUIAttribute* data = AIsLayout ? nullptr : attribute;
        // Each view joins its parent's list, which holds it from then on.
        TAttributesMask_BaseView* view = nullptr;
        bool container = true;
        if (dynamic_cast<TUIAttributePanel*>(attribute)) {
            view = new TAttributesMask_PanelView(this, AParent, AsSubViews, layout, data);
        } else if (dynamic_cast<TUIAttributeSheet*>(attribute)) {
            // The sheet reads its active page from the attributes.
            view = new TAttributesMask_SheetView(this, AParent, AsSubViews, layout, data);
        } else if (dynamic_cast<TUIAttributeHorizontalSplit*>(attribute)) {
            view = new TAttributesMask_HorizontalSplitView(this, AParent, AsSubViews, layout, data);
            CheckHorizontalSplitLabelsWidth(view);
        } else {
            container = false;
            if (dynamic_cast<TUIAttributeSpace*>(attribute))
                view = new TAttributesMask_SpaceView(this, AParent, AsSubViews, layout, data);
            else if (dynamic_cast<TUIAttributeButton*>(attribute))
                view = new TAttributesMask_ButtonView(this, AParent, AsSubViews, layout, data);
            else if (dynamic_cast<TUIAttributeImage*>(attribute))
                view = new TAttributesMask_ImageView(this, AParent, AsSubViews, layout, data);
            else
                view = new TAttributesMask_FieldView(this, AParent, AsSubViews, nullptr, layout, data);
        }
        if (container) ProccessAttributes(view, attribute->GetAttributes().get(), AIsLayout, false);
        if (fIsDesigner) {
            ProccessAttributes(view, attribute->GetSubAttributes().get(), AIsLayout, true);
            if (view->IsFieldView())
                if (TAttributesMask_Field* field = DesignFieldInfoByName(static_cast<TAttributesMask_FieldView*>(view)->FieldName()))
                    static_cast<TAttributesMask_FieldView*>(view)->SetField(field);
        }
        if (view->IsFieldView()) {
            auto* fieldView = static_cast<TAttributesMask_FieldView*>(view);
            fieldView->SetUseDisplayValue(attribute->GetType() == dtObject);
            if (!AIsLayout) fieldView->Initialize(false);
        }
        if (!fIsDesigner && attribute->GetExpanded() &&
            (attribute->GetSubAttributesGetter() || (attribute->GetSubAttributes() && attribute->GetSubAttributes()->Count() > 0))) {
            const TRef<IUIAttributes> sub = attribute->GetSubAttributes();
            view->fExpanded = sub && sub->Count() > 0;
            ProccessAttributes(view, sub.get(), AIsLayout, true);
        }
    }
}

void TAttributesMask::CheckHorizontalSplitLabelsWidth(TAttributesMask_BaseView* ASplit) {
    const TVariant width = ASplit->Option_LabelMaxWidth();
    if (IsUnset(width) || V2Str(width).compare(QLatin1String("Auto"), Qt::CaseInsensitive) == 0) return;
    if (fUIView)
        fUIView->Warning(QStringLiteral("AttributesView.options.labelsWidth = ") + V2Str(width) +
                             QStringLiteral(" will be ignored with a complex layout containing HorizontalSplitView!"),
                         5);
    fOptions->SetLabelMaxWidth(TVariant::Null());
}

void TAttributesMask::InitViewsDataFromAttributes(IUIAttributes* AAttributes) {
    if (!AAttributes) return;
    fRoot->ForEach(
        [AAttributes](TAttributesMask_BaseView* AView) {
            IUIAttribute* data = AView->Attribute();
            if (!data) return;
            const TRef<IAttribute> element = AAttributes->Get(QStringView(data->GetName()));
            if (auto* attribute = dynamic_cast<IUIAttribute*>(element.get())) AView->SetAttribute(attribute);
        },
        true);
}

void TAttributesMask::SyncViewsFieldsFromRecord(TAttributesMask_BaseView* AView) {
    if (!fRecord) return;
    TClassFields* fields = fRecord->__Fields();
    const auto tie = [this, fields](TAttributesMask_BaseView* AChild) {
        if (!AChild->IsFieldView()) return;
        auto* view = static_cast<TAttributesMask_FieldView*>(AChild);
        if (TClassField* field = fields->ByName(view->FieldName())) view->SetField(new TAttributesMask_Field(this, field));
        // A script's own layout attribute too: a script that holds it reads and writes the record.
        for (IUIAttribute* attribute : {view->Layout(), view->Attribute()})
            if (auto* own = dynamic_cast<TUIAttribute*>(attribute)) own->SetValueSource(this, this);
        view->Initialize(false);
    };
    tie(AView);
    AView->ForEach(tie, true);
}

namespace {

// The field row the attribute stands for while it shows the bound record's value; none else.
TAttributesMask_FieldView* RecordRowOf(TAttributesMask* AControl, IUIAttribute* AAttribute) {
    TAttributesMask_BaseView* view = AControl->Root() ? AControl->Root()->Find(AAttribute) : nullptr;
    if (!view || !view->IsFieldView() || !view->AsFieldView()->ShowsRecordValue()) return nullptr;
    return view->AsFieldView();
}

} // namespace

bool TAttributesMask::ReadAttributeValue(IUIAttribute* AAttribute, TVariant& AValue) {
    TAttributesMask_FieldView* view = RecordRowOf(this, AAttribute);
    if (!view) return false;
    AValue = view->Value();
    return true;
}

bool TAttributesMask::WriteAttributeValue(IUIAttribute* AAttribute, const TVariant& AValue) {
    TAttributesMask_FieldView* view = RecordRowOf(this, AAttribute);
    return view && !view->ValueSetter() && !view->ValueGetter() && WriteFieldValue(view, AValue);
}

TAttributesMask_Field* TAttributesMask::DesignFieldInfoByName(const QString& AName) {
    for (int32_t i = 0; i < fDesignFieldInfos.Count(); ++i)
        if (fDesignFieldInfos.GetObject(i)->Name().compare(AName, Qt::CaseInsensitive) == 0) return fDesignFieldInfos.GetObject(i);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Record events

void TAttributesMask::OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) {
    (void)AFieldIdx;
    if (!Locked() && ARecord == fRecord) RefreshData(AFieldName, true);
}

void TAttributesMask::OnRecordAfterCancel(TRecord* ARecord) {
    if (Locked() || ARecord != fRecord) return;
    ValueEditorHide(false);
    SetSmartFocus();
    RefreshData(true);
    EnsureRowVisible();
}

void TAttributesMask::OnRecordAfterDelete(TRecord* ARecord) {
    if (ARecord == fRecord) SetRecord(static_cast<TRecord*>(nullptr));
}

void TAttributesMask::OnRecordDestroy(TRecord* ARecord) {
    if (ARecord == fRecord) SetRecordOf(nullptr, true);
}

// ---------------------------------------------------------------------------------------------
// Refresh and the modified flag

void TAttributesMask::RefreshData(const QString& AFieldName, bool AInvalidate) {
    fRoot->RefreshData(AFieldName, AInvalidate);
}

void TAttributesMask::RefreshData(IUIAttribute* AAttribute, bool AInvalidate) {
    fRoot->RefreshData(AAttribute, AInvalidate);
}

void TAttributesMask::RefreshData(bool AInvalidate) {
    fRoot->RefreshData(AInvalidate);
}

void TAttributesMask::SetModified(bool AValue) {
    fModified = fLoading == 0 && AValue;
    if (fModified && OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// Expanded states

void TAttributesMask::SaveExpanded() {
    fExpandedViews.clear();
    fRoot->ForEach(
        [this](TAttributesMask_BaseView* AView) {
            if (!AView->IsFieldView() || !AView->GetExpanded()) return;
            const QString path = static_cast<TAttributesMask_FieldView*>(AView)->Path();
            if (!path.isEmpty() && !fExpandedViews.contains(path)) fExpandedViews << path;
        },
        true);
}

void TAttributesMask::RestoreExpanded() {
    if (fExpandedViews.isEmpty()) return;
    fRoot->ForEach(
        [this](TAttributesMask_BaseView* AView) {
            if (!AView->IsFieldView()) return;
            const QString path = static_cast<TAttributesMask_FieldView*>(AView)->Path();
            if (!path.isEmpty()) AView->SetExpanded(fExpandedViews.contains(path));
        },
        true);
    fExpandedViews.clear();
}
