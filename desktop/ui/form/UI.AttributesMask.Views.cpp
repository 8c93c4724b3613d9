// The view tree of the record form: creation and destruction, the child lists, the two attribute
// listeners and their change codes, expansion with sub-views built on demand, the tree queries and
// the recursive refresh and checks.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/model/Client.Data.h"

#include "Common/Common.Utils.h"

#include <algorithm>

namespace {

using TView = TAttributesMask_BaseView;

// The attribute's sub-attribute list holds at least one entry; the caller has checked the getter.
bool HasSubAttributes(IUIAttribute* AAttribute) {
    if (!AAttribute) return false;
    const TRef<IUIAttributes> list = AAttribute->GetSubAttributes();
    return list && list->Count() > 0;
}

bool HasSubAttributesGetter(IUIAttribute* AAttribute) {
    return AAttribute && AAttribute->GetSubAttributesGetter();
}

// Depth first over both lists of every view below, views before sub-views.
template <class F> TView* FindBelow(const TView* AView, F&& AMatch) {
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t i = 0, n = pass == 0 ? AView->ViewCount() : AView->SubViewCount(); i < n; ++i) {
            TView* child = pass == 0 ? AView->GetView(i) : AView->GetSubView(i);
            if (AMatch(child)) return child;
            if (TView* found = FindBelow(child, AMatch)) return found;
        }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TAttributesMask_BaseView::TAttributesMask_BaseView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent,
                                                   bool AsSubView, IUIAttribute* ALayout, IUIAttribute* AAttribute)
    : fControl(AControl), fParent(AParent), fViews(std::make_unique<TInterfacedObjectList<TView>>()),
      fSubViews(std::make_unique<TInterfacedObjectList<TView>>()) {
    fAttribute = AAttribute;
    SyncAttributeEvents();
    fLayout = ALayout;
    if (fLayout) fExpanded = fLayout->GetExpanded();
    if (fAttribute) fExpanded = fAttribute->GetExpanded();
    SyncLayoutEvents();
    if (AParent) {
        fLevel = AParent->fLevel + 1;
        // The parent's layout list is made from the client, which may refuse without a script
        // context: then nothing of this view stays registered anywhere.
        {
            TScopeGuard undo([&] {
                UnSyncAttributeEvents();
                UnSyncLayoutEvents();
            });
            JoinParentLayout(AsSubView);
            undo.Dismiss();
        }
        if (AsSubView)
            AParent->AddSubView(this);
        else
            AParent->AddView(this);
    }
    fMargins = MakeRef<TUIMargins>(nullptr);
    fBgColor = GetDefaultBgColor();
    fFgColor = GetDefaultFgColor();
    // A subclass with buttons of its own rebuilds the list at the end of its constructor.
    InitBuiltinButtons();
}

void TAttributesMask_BaseView::JoinParentLayout(bool AsSubView) {
    IUIAttribute* parentLayout = fParent->fLayout.get();
    if (!fLayout || !parentLayout) return;
    fParent->UnSyncLayoutEvents();
    {
        const TScopeGuard restore([&] { fParent->SyncLayoutEvents(); });
        TRef<IUIAttributes> list = AsSubView ? parentLayout->GetSubAttributes() : parentLayout->GetAttributes();
        if (!list) {
            list = fControl->NewAttributes();
            if (AsSubView)
                parentLayout->SetSubAttributes(list.get());
            else
                parentLayout->SetAttributes(list.get());
        }
        if (list->IndexOf(fLayout.get()) == -1) list->Add(fLayout.get());
    }
}

TAttributesMask_BaseView::~TAttributesMask_BaseView() {
    *fAlive = false;
    if (fControl->FocusedInfo.View == this) fControl->FocusedInfo.Clear();
    if (fControl->HotTrack.View == this) fControl->HotTrack.Clear();
    if (fControl->HighlightedView() == this) fControl->SetHighlightedView(nullptr);
    // Clear is virtual; a subclass's own part is gone by now, so the base's runs.
    TAttributesMask_BaseView::Clear();
    UnSyncAttributeEvents();
    fAttribute = nullptr;
    UnSyncLayoutEvents();
    fLayout = nullptr;
    if (fParent) fParent->Detach(this);
}

template <class T> T* TAttributesMask_BaseView::CastTo(uint16_t AKind) {
    auto* view = dynamic_cast<T*>(this);
    if (!view || (AKind != vkBase && fKind != AKind)) throw EInvalidCast(QLatin1String(SInvalidCast));
    return view;
}

TAttributesMask_SheetView* TAttributesMask_BaseView::AsSheetView() { return CastTo<TAttributesMask_SheetView>(vkSheet); }
TAttributesMask_PanelView* TAttributesMask_BaseView::AsPanelView() { return CastTo<TAttributesMask_PanelView>(vkPanel); }
TAttributesMask_FieldView* TAttributesMask_BaseView::AsFieldView() { return CastTo<TAttributesMask_FieldView>(vkField); }
TAttributesMask_SpaceView* TAttributesMask_BaseView::AsSpaceView() { return CastTo<TAttributesMask_SpaceView>(vkSpace); }
TAttributesMask_HorizontalSplitView* TAttributesMask_BaseView::AsHSplitView() {
    return CastTo<TAttributesMask_HorizontalSplitView>(vkHorizontalSplit);
}
TAttributesMask_ButtonView* TAttributesMask_BaseView::AsButtonView() { return CastTo<TAttributesMask_ButtonView>(vkButton); }
TAttributesMask_ImageView* TAttributesMask_BaseView::AsImageView() { return CastTo<TAttributesMask_ImageView>(vkImage); }

// ---------------------------------------------------------------------------------------------
// The root (the other classes' own behaviour comes with the containers, the field rows and the
// button and image views)

TAttributesMask_RootView::TAttributesMask_RootView(TAttributesMask* AControl, IUIAttribute* ALayout)
    : TAttributesMask_PanelView(AControl, nullptr, false, ALayout, nullptr) {
    fExpanded = true;
    // The base constructor could only reach the base's default.
    fBgColor = GetDefaultBgColor();
}

TColor TAttributesMask_RootView::GetDefaultBgColor() {
    return TStyleColors::WindowText;
}

// ---------------------------------------------------------------------------------------------
// Tree maintenance

void TAttributesMask_BaseView::AddView(TAttributesMask_BaseView* AView) {
    fViews->Add(AView);
    AView->fParent = this;
}

void TAttributesMask_BaseView::AddSubView(TAttributesMask_BaseView* AView) {
    fSubViews->Add(AView);
    AView->fParent = this;
}

void TAttributesMask_BaseView::InsertView(int32_t AIndex, TAttributesMask_BaseView* AView) {
    fViews->Insert(AIndex, AView);
    AView->fParent = this;
}

void TAttributesMask_BaseView::InsertSubView(int32_t AIndex, TAttributesMask_BaseView* AView) {
    fSubViews->Insert(AIndex, AView);
    AView->fParent = this;
}

void TAttributesMask_BaseView::SwapView(TAttributesMask_BaseView* AView1, TAttributesMask_BaseView* AView2) {
    fViews->Exchange(fViews->IndexOf(AView1), fViews->IndexOf(AView2));
}

void TAttributesMask_BaseView::SwapSubView(TAttributesMask_BaseView* AView1, TAttributesMask_BaseView* AView2) {
    fSubViews->Exchange(fSubViews->IndexOf(AView1), fSubViews->IndexOf(AView2));
}

void TAttributesMask_BaseView::RemoveView(TAttributesMask_BaseView* AView) {
    fViews->Remove(AView);
}

void TAttributesMask_BaseView::RemoveSubView(TAttributesMask_BaseView* AView) {
    fSubViews->Remove(AView);
}

void TAttributesMask_BaseView::RemoveViewAndSubView(TAttributesMask_BaseView* AView) {
    RemoveView(AView);
    RemoveSubView(AView);
}

void TAttributesMask_BaseView::Detach(TAttributesMask_BaseView* AView) {
    for (auto* list : {fViews.get(), fSubViews.get()})
        if (const int32_t i = list->IndexOf(AView); i >= 0) (void)list->ExtractAt(i).Detach();
}

void TAttributesMask_BaseView::Clear() {
    ResetLayout();
    fViews->Clear();
    fSubViews->Clear();
}

// ---------------------------------------------------------------------------------------------
// Queries

int32_t TAttributesMask_BaseView::VisibleViewCount() {
    int32_t count = 0;
    for (int32_t i = 0; i < fViews->Count(); ++i)
        count += fViews->GetObject(i)->GetVisible() ? 1 : 0;
    return count;
}

int32_t TAttributesMask_BaseView::VisibleSubViewCount() {
    int32_t count = 0;
    for (int32_t i = 0; i < fSubViews->Count(); ++i)
        count += fSubViews->GetObject(i)->GetVisible() ? 1 : 0;
    return count;
}

bool TAttributesMask_BaseView::IsLastView() const {
    return !fParent || (fParent->fViews->Count() > 0 && fParent->fViews->Last() == this);
}

bool TAttributesMask_BaseView::IsChildView(TAttributesMask_BaseView* AView, bool ADirectOnly) const {
    if (fViews->IndexOf(AView) >= 0) return true;
    if (ADirectOnly) return false;
    for (int32_t i = 0; i < fViews->Count(); ++i)
        if (fViews->GetObject(i)->IsChildView(AView, false)) return true;
    return false;
}

bool TAttributesMask_BaseView::IsChild(TAttributesMask_BaseView* AView, bool ADirectOnly) const {
    if (ADirectOnly) return fViews->IndexOf(AView) >= 0 || fSubViews->IndexOf(AView) >= 0;
    return Exists(AView);
}

bool TAttributesMask_BaseView::Exists(TAttributesMask_BaseView* AView) const {
    return FindBelow(this, [AView](TView* AChild) { return AChild == AView; }) != nullptr;
}

bool TAttributesMask_BaseView::ExistsView(TAttributesMask_BaseView* AView) const {
    return IsChildView(AView, false);
}

bool TAttributesMask_BaseView::ExistsSubView(TAttributesMask_BaseView* AView) const {
    if (fSubViews->IndexOf(AView) >= 0) return true;
    for (int32_t i = 0; i < fSubViews->Count(); ++i)
        if (fSubViews->GetObject(i)->ExistsSubView(AView)) return true;
    return false;
}

TAttributesMask_BaseView* TAttributesMask_BaseView::Find(IUIAttribute* AAttribute) const {
    if (!AAttribute) return nullptr;
    return FindBelow(this, [AAttribute](TView* AChild) {
        return AChild->Attribute() == AAttribute || AChild->Layout() == AAttribute;
    });
}

TAttributesMask_FieldView* TAttributesMask_BaseView::Find(TClassField* AField) const {
    return static_cast<TAttributesMask_FieldView*>(FindBelow(this, [AField](TView* AChild) {
        auto* field = AChild->IsFieldView() ? static_cast<TAttributesMask_FieldView*>(AChild)->Field() : nullptr;
        return field && field->Field() == AField;
    }));
}

TAttributesMask_BaseView* TAttributesMask_BaseView::Find(const QString& AName) const {
    return FindBelow(this, [&AName](TView* AChild) {
        if (AChild->IsFieldView() && static_cast<TAttributesMask_FieldView*>(AChild)->FieldName() == AName) return true;
        return (AChild->Attribute() && AChild->Attribute()->GetName() == AName) ||
               (AChild->Layout() && AChild->Layout()->GetName() == AName);
    });
}

TAttributesMask_FieldView* TAttributesMask_BaseView::FindPath(const QString& APath) const {
    if (APath.isEmpty()) return nullptr;
    return static_cast<TAttributesMask_FieldView*>(FindBelow(this, [&APath](TView* AChild) {
        return AChild->IsFieldView() && static_cast<TAttributesMask_FieldView*>(AChild)->Path() == APath;
    }));
}

void TAttributesMask_BaseView::ForEach(const TAttributesMask_ForEachViewProc& AProc, bool ARecursive) {
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i) {
            // The procedure may rebuild the child's own lists.
            const TRef<TView> child(list->GetObject(i));
            AProc(child.get());
            if (ARecursive) child->ForEach(AProc, true);
        }
}

void TAttributesMask_BaseView::ForEachView(const TAttributesMask_ForEachViewProc& AProc, bool ARecursive) {
    for (int32_t i = 0; i < fViews->Count(); ++i) {
        TView* child = fViews->GetObject(i);
        AProc(child);
        if (ARecursive) child->ForEachView(AProc, true);
    }
}

void TAttributesMask_BaseView::ForEachSubView(const TAttributesMask_ForEachViewProc& AProc, bool ARecursive) {
    for (int32_t i = 0; i < fSubViews->Count(); ++i) {
        TView* child = fSubViews->GetObject(i);
        AProc(child);
        if (ARecursive) child->ForEachSubView(AProc, true);
    }
}

TAttributesMask_BaseView* TAttributesMask_BaseView::GetFirstFocusableView() {
    if (!GetVisible() || !GetEnabled()) return nullptr;
    if (CanFocus()) return this;
    for (int32_t i = 0; i < fViews->Count(); ++i)
        if (TView* found = fViews->GetObject(i)->GetFirstFocusableView()) return found;
    return nullptr;
}

TAttributesMask_BaseView* TAttributesMask_BaseView::GetLastFocusableView() {
    if (!GetVisible() || !GetEnabled()) return nullptr;
    for (int32_t i = fViews->Count() - 1; i >= 0; --i)
        if (TView* found = fViews->GetObject(i)->GetLastFocusableView()) return found;
    return CanFocus() ? this : nullptr;
}

TAttributesMask_BaseView* TAttributesMask_BaseView::GetNextSibling() const {
    if (!fParent) return nullptr;
    const int32_t i = fParent->fSubViews->IndexOf(const_cast<TView*>(this));
    if (i < 0 || i + 1 >= fParent->fSubViews->Count()) return nullptr;
    return fParent->fSubViews->GetObject(i + 1);
}

bool TAttributesMask_BaseView::IsSheetPageView() const {
    return fParent && fParent->IsSheetView() && fParent->fViews->IndexOf(const_cast<TView*>(this)) >= 0;
}

bool TAttributesMask_BaseView::IsFocused() const {
    return fControl->GetFocusedView() == this;
}

TAttributesMask_BaseView* TAttributesMask_BaseView::ParentContainer() const {
    for (TView* view = fParent; view; view = view->fParent) {
        if (view->IsSheetView() && view->ViewCount() > 0) {
            const int32_t page = static_cast<TAttributesMask_SheetView*>(view)->ActivePageIndex();
            return view->GetView(std::clamp(page, 0, view->ViewCount() - 1));
        }
        if (view->IsPanelView() || view->IsHSplitView()) return view;
    }
    return nullptr;
}

TAttributesMask_BaseView* TAttributesMask_BaseView::ParentForMeasuring() {
    TView* view = this;
    while (view->fParent && !view->fParent->IsHSplitView())
        view = view->fParent;
    return view;
}

TAttributesMask_BaseView* TAttributesMask_BaseView::Ancestor(const std::function<bool(TView*)>& AIs) const {
    for (TView* view = fParent; view; view = view->fParent)
        if (AIs(view)) return view;
    return nullptr;
}

TAttributesMask_PanelView* TAttributesMask_BaseView::ParentPanel() const {
    return static_cast<TAttributesMask_PanelView*>(Ancestor([](TView* AView) { return AView->IsPanelView(); }));
}

TAttributesMask_HorizontalSplitView* TAttributesMask_BaseView::ParentSplit() const {
    return static_cast<TAttributesMask_HorizontalSplitView*>(Ancestor([](TView* AView) { return AView->IsHSplitView(); }));
}

TAttributesMask_SheetView* TAttributesMask_BaseView::ParentSheet() const {
    return static_cast<TAttributesMask_SheetView*>(Ancestor([](TView* AView) { return AView->IsSheetView(); }));
}

TAttributesMask_BaseView* TAttributesMask_BaseView::ParentExpandable() const {
    return Ancestor([](TView* AView) { return AView->Expandable(); });
}

TAttributesMask_BaseView* TAttributesMask_BaseView::ParentFocusable() const {
    return Ancestor([](TView* AView) { return AView->CanFocus(); });
}

// ---------------------------------------------------------------------------------------------
// Lookup predicates

#define QV_FIELD_PREDICATE(Name)                                                                              \
    bool TAttributesMask_BaseView::Name() const {                                                             \
        auto* field = IsFieldView() ? static_cast<const TAttributesMask_FieldView*>(this)->Field() : nullptr; \
        return field && field->Name();                                                                        \
    }
QV_FIELD_PREDICATE(IsLookup)
QV_FIELD_PREDICATE(IsListLookup)
QV_FIELD_PREDICATE(IsSearchLookup)
QV_FIELD_PREDICATE(IsMasterLookup)
QV_FIELD_PREDICATE(IsDataLinkLookup)
QV_FIELD_PREDICATE(IsReferenceLookup)
QV_FIELD_PREDICATE(CanLookupAdd)
QV_FIELD_PREDICATE(CanLookupEdit)
QV_FIELD_PREDICATE(CanLookupSearch)
QV_FIELD_PREDICATE(CanLookupRefresh)
#undef QV_FIELD_PREDICATE

// ---------------------------------------------------------------------------------------------
// Binding to the attributes

void TAttributesMask_BaseView::RegisterListener(IUIAttribute* AAttribute) {
    const std::weak_ptr<bool> alive = fAlive;
    AAttribute->OnChange(this, [this, alive](IAttribute* ASource, int32_t ACode, IAttribute*) {
        if (!alive.expired()) OnAttributeChange(ASource, ACode);
    });
}

void TAttributesMask_BaseView::UnregisterListener(IUIAttribute* AAttribute, TAttributesMask_BaseView* AView) {
    AAttribute->OnChange(AView, TAttributeChange());
}

void TAttributesMask_BaseView::SyncAttributeEvents() {
    if (fAttribute) RegisterListener(fAttribute.get());
}

void TAttributesMask_BaseView::UnSyncAttributeEvents() {
    if (fAttribute) UnregisterListener(fAttribute.get(), this);
}

void TAttributesMask_BaseView::SyncLayoutEvents() {
    if (fLayout) RegisterListener(fLayout.get());
}

void TAttributesMask_BaseView::UnSyncLayoutEvents() {
    if (fLayout) UnregisterListener(fLayout.get(), this);
}

void TAttributesMask_BaseView::SetAttribute(IUIAttribute* AValue) {
    if (AValue == fAttribute.get()) return;
    UnSyncAttributeEvents();
    fAttribute = AValue;
    SyncAttributeEvents();
}

void TAttributesMask_BaseView::SetLayout(IUIAttribute* AValue) {
    if (AValue == fLayout.get()) return;
    UnSyncLayoutEvents();
    fLayout = AValue;
    SyncLayoutEvents();
}

void TAttributesMask_BaseView::OnAttributeChange(IAttribute* ASource, int32_t ACode) {
    // A reaction may remove this very view from its parent. A view that is still being made (the
    // layout it joins its parent's list with tells it so) has no reference yet.
    const TRef<TView> keep(RefCount() > 0 ? this : nullptr);
    TAttributesMask* control = fControl;
    auto* source = dynamic_cast<IUIAttribute*>(ASource);
    switch (ACode) {
    case acLabelChanged:
    case acAttributesChanged:
    case acAlignmentChanged:
    case acEditorUnderlinedChanged:
        control->EnsureRowVisible();
        break;
    case acValueChanged:
        control->SetModified(true);
        control->RefreshData(source, true);
        break;
    case acAdded:
    case acNestedAdded:
        control->ResetTabOrderList();
        break;
    case acRemoved:
        if (!control->IsDesigner()) control->RemoveView(control->Root()->Find(source));
        control->ResetTabOrderList();
        break;
    case acVisibleChanged:
    case acEnabledChanged:
    case acSizeChanged:
    case acMarginsChanged:
        control->EnsureRowVisible();
        control->ResetTabOrderList();
        break;
    case acReadOnlyChanged:
    case acAppearanceChanged:
    case acForegroundChanged:
    case acButtonIconChanged:
    case acEditorButtonsChanged:
    case acUndefinedTextChanged:
        control->UpdateDisplay();
        break;
    case acPossibleValuesChanged:
        if (IsFieldView()) {
            control->ValueEditorHide(false);
            static_cast<TAttributesMask_FieldView*>(this)->InitStaticLookupData(false);
            control->SetSmartFocus();
        }
        break;
    case acSubAttributesChanged: {
        const bool expanded = GetExpanded();
        SetExpanded(false);
        if (expanded) SetExpanded(true);
        break;
    }
    case acExpandedChanged:
        if (source && Expandable()) {
            control->ValueEditorHide(true);
            control->SetSmartFocus();
            SetExpanded(source->GetExpanded());
        }
        break;
    default:
        break;
    }
    if (control->IsDesigner()) control->SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// Expansion

bool TAttributesMask_BaseView::Expandable() {
    if (VisibleSubViewCount() > 0) return true;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (HasSubAttributesGetter(attribute) || HasSubAttributes(attribute)) return true;
    return false;
}

void TAttributesMask_BaseView::SetExpanded(bool AValue) {
    if (AValue == fExpanded) return;
    const TRef<TView> keep(RefCount() > 0 ? this : nullptr);
    fExpanded = AValue;
    fControl->ResetTabOrderList();
    if (!fControl->IsDesigner()) RebuildSubViews(AValue);
    for (auto [attribute, isLayout] : {std::pair{fLayout.get(), true}, std::pair{fAttribute.get(), false}}) {
        if (!attribute) continue;
        isLayout ? UnSyncLayoutEvents() : UnSyncAttributeEvents();
        attribute->SetExpanded(AValue);
        isLayout ? SyncLayoutEvents() : SyncAttributeEvents();
    }
    if (AValue) {
        if (fParent && fParent->Expandable() && !fParent->fExpanded)
            fParent->SetExpanded(true);
        else
            RefreshData(true);
    }
    fControl->EnsureRowVisible();
}

void TAttributesMask_BaseView::RebuildSubViews(bool AExpanding) {
    TUIScriptFunction getter = fLayout ? fLayout->GetSubAttributesGetter() : TUIScriptFunction();
    if (HasSubAttributesGetter(fAttribute.get())) getter = fAttribute->GetSubAttributesGetter();
    TRef<IUIAttributes> list;
    if (getter) {
        fSubViews->Clear();
        if (AExpanding) list = TRef<IUIAttributes>(TUIAttributes::CallAttributesGetter(getter, GetterReceiver()).get());
    } else if (AExpanding) {
        for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
            if (TRef<IUIAttributes> own = attribute ? attribute->GetSubAttributes() : TRef<IUIAttributes>()) {
                fSubViews->Clear();
                list = own;
            }
    }
    if (!AExpanding || !list) return;
    fControl->ProccessAttributes(this, list.get(), fControl->IsDesigner(), true);
    fControl->SyncViewsFieldsFromRecord(this);
}

void TAttributesMask_BaseView::Expand(bool AExpand, bool ARecursive) {
    SetExpanded(AExpand);
    if (!ARecursive) return;
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i)
            list->GetObject(i)->Expand(AExpand, true);
}

// ---------------------------------------------------------------------------------------------
// Data, checks and states

void TAttributesMask_BaseView::RefreshData(bool AInvalidate) {
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i)
            list->GetObject(i)->RefreshData(AInvalidate);
}

void TAttributesMask_BaseView::RefreshData(const QString& AName, bool AInvalidate) {
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i) {
            TView* child = list->GetObject(i);
            auto* field = child->IsFieldView() ? static_cast<TAttributesMask_FieldView*>(child) : nullptr;
            // A computed value may depend on any field.
            if (field && (field->FieldName().compare(AName, Qt::CaseInsensitive) == 0 ||
                          field->FieldJSName().compare(AName, Qt::CaseInsensitive) == 0 || field->ValueGetter()))
                child->RefreshData(AInvalidate);
            else
                child->RefreshData(AName, AInvalidate);
        }
}

void TAttributesMask_BaseView::RefreshData(IUIAttribute* AAttribute, bool AInvalidate) {
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i) {
            TView* child = list->GetObject(i);
            if (child->Attribute() == AAttribute || child->Layout() == AAttribute)
                child->RefreshData(AInvalidate);
            else
                child->RefreshData(AAttribute, AInvalidate);
        }
}

bool TAttributesMask_BaseView::CheckMustField() {
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i)
            if (!list->GetObject(i)->CheckMustField()) return false;
    return true;
}

bool TAttributesMask_BaseView::HasDataItems() {
    if (IsFieldView()) return GetVisible();
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i) {
            TView* child = list->GetObject(i);
            if (child->IsSpaceView() || !child->GetVisible()) continue;
            if (child->IsFieldView() || child->HasDataItems()) return true;
        }
    return false;
}

bool TAttributesMask_BaseView::ReadOnly() {
    return fControl->GetReadOnly() || !fControl->CanChangeDataRecord() || !GetEnabled();
}

bool TAttributesMask_BaseView::CanFocus() {
    if (fControl->IsDesigner()) return true;
    return GetVisible() && Expandable();
}

void TAttributesMask_BaseView::DoColorChange() {
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i)
            list->GetObject(i)->DoColorChange();
}

void TAttributesMask_BaseView::ResetLayout() {
    fBgColor = GetDefaultBgColor();
    fFgColor = GetDefaultFgColor();
}

// ---------------------------------------------------------------------------------------------
// Buttons

TUIAttributeCommands TAttributesMask_BaseView::Commands() {
    TUIAttributeCommands result;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()}) {
        if (!attribute) continue;
        for (const TRef<IUIAttributeCommand>& command : attribute->GetCommands())
            if (std::find(result.begin(), result.end(), command) == result.end()) result.push_back(command);
    }
    return result;
}

void TAttributesMask_BaseView::AppendButtons(const TUIAttributeCommands& ACommands) {
    for (const TRef<IUIAttributeCommand>& command : ACommands) {
        if (!command) continue;
        fButtons.push_back(std::make_unique<TAttributesMask_ButtonInfo>(
            fControl, this, command->Name(), command->Label(), TAttributesMaskRect(), std::function<bool()>(),
            fControl->IconIndex(command->Icon()), command, std::function<void()>(),
            TAttributesMask::TextToShortCut(command->Shortcut()), std::function<bool()>()));
    }
}

void TAttributesMask_BaseView::InitBuiltinButtons() {
    AppendButtons(Commands());
}
