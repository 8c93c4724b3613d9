// The layout designer's editing commands on the record form: adding sheets, pages, panels, splits,
// fields, spaces, buttons and images next to or under the focused view, and removing views and
// sheet pages after confirmation. Each command writes the layout attributes and adjusts the view
// tree at once, and marks the form modified. Only in the layout designer.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/script/Client.h"

#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"

using TView = TAttributesMask_BaseView;

namespace {

// The placeholder takes the text from Describe, so a space gives "Delete space?".
const QString SDelete = QStringLiteral("Delete %1?");
const QString SDeleteSheetPage = QStringLiteral("Delete sheet page '%1'?");

int32_t ViewIndex(TView* AView) {
    TView* parent = AView->Parent();
    for (int32_t i = 0; parent && i < parent->ViewCount(); ++i)
        if (parent->GetView(i) == AView) return i;
    // Also the result for a view without a parent, since the loop then does not run.
    return -1;
}

// The element a removal takes: a split's or a sheet's only child takes its parent along.
TView* RemovedElement(TView* AView) {
    // Otherwise removing the last column or page would leave an empty split or sheet behind. One
    // call climbs one level at most.
    TView* parent = AView->Parent();
    if (parent && (parent->IsHSplitView() || parent->IsSheetView()) && parent->ViewCount() == 1) return parent;
    return AView;
}

QString Describe(TView* AView) {
    switch (AView->Kind()) {
    case vkSheet:
        return QStringLiteral("sheet");
    case vkPanel:
        return QStringLiteral("panel '") + AView->AsPanelView()->Caption() + u'\'';
    case vkField:
        return QStringLiteral("field '") + AView->AsFieldView()->FieldName() + u'\'';
    case vkSpace:
        return QStringLiteral("space");
    case vkHorizontalSplit:
        return QStringLiteral("split");
    case vkButton:
        return QStringLiteral("button '") + AView->AsButtonView()->Text() + u'\'';
    case vkImage:
        return QStringLiteral("image");
    default:
        return QString();
    }
}

bool ConfirmDelete(const QString& AText) {
    // Only result 0, the place of Yes in the button list, confirms; any other result keeps the
    // view.
    return ShowMessage(AText, {UIResources::Text(UIResources::TUIText::Yes), UIResources::Text(UIResources::TUIText::No)},
                       IDI_WARNING, 1, QString()) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Adding

TView* TAttributesMask::DesignParent(bool AsSubView, bool AsSibling) {
    // A sub view goes under the focused view itself. Otherwise the container is chosen: for a
    // sibling the one around the focused view, else the one FocusedContainerView gives. The root
    // is the last resort, also when nothing is focused.
    if (AsSubView && FocusedInfo.View) return FocusedInfo.View;
    TView* parent = AsSibling ? FocusedParentContainerView() : FocusedContainerView();
    return parent ? parent : fRoot.get();
}

void TAttributesMask::PlaceNextToFocused(TView* AView, TView* AFocused, bool ABefore) {
    TView* parent = AView->Parent();
    // Only views of the same parent can be put in order; if the focused view is the container
    // itself, the new view stays where it was added.
    if (!parent || !AFocused || AFocused->Parent() != parent) return;
    const int32_t focused = ViewIndex(AFocused);
    const int32_t current = ViewIndex(AView);
    if (focused < 0 || current < 0) return;
    // With A, B, C and a new D at index 3, and B focused at 1, "after" gives min(2, 3) = 2 and the
    // order A, B, D, C; "before" gives 1 and A, D, B, C. The limit keeps the index valid once the
    // view has been taken out.
    const int32_t target = ABefore ? focused : std::min(focused + 1, parent->ViewCount() - 1);
    if (target == current) return;
    // Keeps a reference while the view is in no list, between RemoveView and InsertView.
    const TRef<TView> keep(AView);
    parent->RemoveView(AView);
    parent->InsertView(target, AView);
    // The attribute list keeps the order of the views.
    IUIAttributes* list = parent == fRoot.get() ? RootAttributes() : (parent->Layout() ? parent->Layout()->GetAttributes().get() : nullptr);
    if (!list || !AView->Layout()) return;
    const int32_t from = list->IndexOf(static_cast<IAttribute*>(AView->Layout()));
    // The attribute may be missing from the list, or the list may be shorter than the views; its
    // order is then left alone.
    if (from < 0 || from == target || target >= list->Count()) return;
    // Moves the attribute by swapping neighbours, so the others keep their order. From 3 to 1 the
    // swaps 3/2 and 2/1 turn A, B, C, D into A, D, B, C; one swap of 3 and 1 would displace B as
    // well.
    if (from < target)
        for (int32_t i = from; i < target; ++i) list->Swap(i, i + 1);
    else
        for (int32_t i = from; i > target; --i) list->Swap(i, i - 1);
}

// Creates the attribute, puts it into the container's layout and builds the view over it. AField
// is read for vkField and must not be null there. Focusing the view and marking the form are left
// to the callers.
TView* TAttributesMask::DesignAdd(uint16_t AKind, bool AsSubView, bool ABefore, bool AsSibling, TAttributesMask_Field* AField) {
    if (!fIsDesigner) return nullptr;
    // Read at the start, because the new view is later placed relative to the view that was
    // focused before the adding.
    TView* focused = FocusedInfo.View;
    TView* parent = DesignParent(AsSubView, AsSibling);
    const TRef<IUIAttribute> attribute =
        AKind == vkField ? CreateFieldAttribute(this, AField->Field(), TVariant()) : NewKindAttribute(AKind);
    AddAttributeToContainer(this, parent, attribute.get(), AsSubView);
    TView* view = nullptr;
    switch (AKind) {
    case vkSheet:
        view = new TAttributesMask_SheetView(this, parent, AsSubView, attribute.get(), nullptr);
        break;
    case vkPanel:
        view = new TAttributesMask_PanelView(this, parent, AsSubView, attribute.get(), nullptr);
        view->AsPanelView()->SetCaption(QStringLiteral("Panel"));
        break;
    case vkHorizontalSplit:
        view = new TAttributesMask_HorizontalSplitView(this, parent, AsSubView, attribute.get(), nullptr);
        break;
    case vkSpace:
        view = new TAttributesMask_SpaceView(this, parent, AsSubView, attribute.get(), nullptr);
        break;
    case vkButton:
        view = new TAttributesMask_ButtonView(this, parent, AsSubView, attribute.get(), nullptr);
        // A button's text is set on the attribute, while a panel's caption above is set through
        // the view.
        attribute->SetLabel(QStringLiteral("Button"));
        break;
    case vkImage: {
        auto* image = new TAttributesMask_ImageView(this, parent, AsSubView, attribute.get(), nullptr);
        if (auto* own = dynamic_cast<TUIAttributeImage*>(attribute.get())) own->SetImageKind(int32_t(TUIImageKind::Icon));
        image->SetImage(TVariant(QStringLiteral("app")));
        view = image;
        break;
    }
    default:
        view = new TAttributesMask_FieldView(this, parent, AsSubView, AField, attribute.get(), nullptr);
        break;
    }
    // A sub view hangs under the focused view, so there is no place beside it to look for.
    if (!AsSubView) PlaceNextToFocused(view, focused, ABefore);
    ResetTabOrderList();
    return view;
}

void TAttributesMask::DoFieldAdd(bool AsSubView, TClassField* AField, bool ABefore, bool AsSibling) {
    if (!fIsDesigner) return;
    TAttributesMask_Field* chosen = nullptr;
    if (AField) {
        // An entry already in the list is reused for the same class field; a new one is made only
        // if none matches.
        for (int32_t i = 0; i < fDesignFieldInfos.Count() && !chosen; ++i)
            if (fDesignFieldInfos.Get(i)->Field() == AField) chosen = fDesignFieldInfos.Get(i);
        if (!chosen) chosen = new TAttributesMask_Field(this, AField);
    } else {
        // Without a given field, the first entry flagged inAttribute is taken, else the first
        // entry of all. With an empty list nothing is chosen and the method returns below without
        // adding.
        for (int32_t i = 0; i < fDesignFieldInfos.Count() && !chosen; ++i) {
            TClassField* field = fDesignFieldInfos.Get(i)->Field();
            if (field && field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inAttribute))
                chosen = fDesignFieldInfos.Get(i);
        }
        if (!chosen && fDesignFieldInfos.Count() > 0) chosen = fDesignFieldInfos.Get(0);
    }
    if (!chosen || !chosen->Field()) return;
    TView* view = DesignAdd(vkField, AsSubView, ABefore, AsSibling, chosen);
    if (!view) return;
    FocusView(view, 0, true);
    UpdateDisplay();
    EnsureRowVisible();
    SetModified(true);
}

void TAttributesMask::DoDesignAdd(uint16_t AKind, bool AsSubView, bool ABefore, bool AsSibling) {
    TView* view = DesignAdd(AKind, AsSubView, ABefore, AsSibling, nullptr);
    if (!view) return;
    if (AKind == vkHorizontalSplit) {
        // A new split starts with two field columns.
        FocusView(view, 0, true);
        // With the split focused and AsSibling false, the parent comes from FocusedContainerView,
        // so the field goes into the split and not next to it.
        DoFieldAdd(false, nullptr, false, false);
        // DoFieldAdd has moved the focus to the first column, so the split is focused again before
        // the second one is added.
        FocusView(view, 0, true);
        DoFieldAdd(false, nullptr, false, false);
        // DoFieldAdd updates the display and sets the modified mark itself, so the steps below are
        // not repeated.
        return;
    }
    // Must come before DoPageAdd, which finds its sheet through the focus.
    FocusView(view, 0, true);
    if (AKind == vkSheet) {
        // The first page comes with the sheet.
        DoPageAdd();
        EnsureRowVisible();
    }
    UpdateDisplay();
    SetModified(true);
}

void TAttributesMask::DoPageAdd() {
    if (!fIsDesigner) return;
    TView* focused = FocusedInfo.View ? FocusedInfo.View : fRoot.get();
    // The command works from the sheet itself and from a view inside it, such as a field on one of
    // its pages.
    TAttributesMask_SheetView* sheet = focused->IsSheetView() ? focused->AsSheetView() : focused->ParentSheet();
    if (!sheet || !sheet->Layout()) return;
    const TRef<IUIAttribute> attribute = NewKindAttribute(vkPanel);
    AddAttributeToContainer(this, sheet, attribute.get(), false);
    auto* page = new TAttributesMask_PanelView(this, sheet, false, attribute.get(), nullptr);
    // The count is read after the page was built with the sheet as its parent.
    page->SetCaption(QStringLiteral("Page ") + QString::number(sheet->PageCount()));
    sheet->SetActivePage(page);
    ResetTabOrderList();
    FocusView(page, 0, true);
    SetModified(true);
    UpdateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Removing

void TAttributesMask::DoRemoveFocusedView() {
    TView* focused = FocusedInfo.View;
    // The root has no parent and so cannot be removed.
    if (!fIsDesigner || !focused || !focused->Parent()) return;
    // Resolved before the question, so that it names what will go: for the only field of a split
    // it asks "Delete split?".
    TView* element = RemovedElement(focused);
    if (ConfirmDelete(SDelete.arg(Describe(element)))) DesignRemoveView(element);
}

// Removes without asking; confirmation is up to the caller. The parent rule is applied here again
// for callers that pass a plain view.
void TAttributesMask::DesignRemoveView(TView* AView) {
    if (!AView || !AView->Parent()) return;
    TView* element = RemovedElement(AView);
    TView* parent = element->Parent();
    const TRef<TView> keep(element);
    TAttributesMaskHitTestInfo next;
    bool refocus = false;
    // Walks up from the focus to see whether it is the removed element or lies inside it.
    for (TView* walk = FocusedInfo.View; walk; walk = walk->Parent())
        if (walk == element) {
            refocus = true;
            break;
        }
    bool found = false;
    if (refocus) {
        // The search has to run while the focused view is still in the tree, since it starts from
        // there.
        found = GetNextUpFocusable(FocusedInfo, next, false);
        // Both may refer to views about to be removed, so they are emptied before the tree
        // changes.
        HotTrack.Clear();
        FocusedInfo.Clear();
    }
    DetachLayout(element);
    parent->RemoveViewAndSubView(element);
    ResetTabOrderList();
    // The view found may itself lie inside the removed element, so it is used only if the root
    // still contains it; otherwise FocusView gets null.
    FocusView(found && fRoot->Exists(next.View) ? next.View : nullptr, 0, true);
    SetModified(true);
    RefreshData(true);
    UpdateDisplay();
    EnsureRowVisible();
}

// Takes the view's attribute out of the parent's layout and leaves the view tree alone. Must run
// before the view is removed from its parent, which it needs to find the list.
void TAttributesMask::DetachLayout(TView* AView) {
    TView* parent = AView->Parent();
    IUIAttribute* layout = AView->Layout();
    if (!parent || !layout) return;
    // Detached meanwhile, so the deletion does not come back as a removal notice.
    AView->UnSyncLayoutEvents();
    if (parent == fRoot.get()) {
        if (IUIAttributes* list = RootAttributes()) list->Delete(static_cast<IAttribute*>(layout));
    } else if (IUIAttribute* parentLayout = parent->Layout()) {
        // The attribute may have been added as a sub attribute or as a normal child, so both lists
        // of the parent's layout are tried.
        if (const TRef<IUIAttributes> subs = parentLayout->GetSubAttributes()) subs->Delete(static_cast<IAttribute*>(layout));
        if (const TRef<IUIAttributes> list = parentLayout->GetAttributes()) list->Delete(static_cast<IAttribute*>(layout));
    }
    // Connected again because the view can live on: a moved view is detached here and then added
    // to another container with the same attribute.
    AView->SyncLayoutEvents();
}

void TAttributesMask::DoPageRemove() {
    TView* focused = FocusedInfo.View;
    if (!fIsDesigner || !focused) return;
    TAttributesMask_SheetView* sheet = nullptr;
    TAttributesMask_PanelView* page = nullptr;
    // Either the sheet is focused, which means its active page, or the page panel itself. A view
    // deeper inside a page matches neither case, and nothing is removed.
    if (focused->IsSheetView()) {
        sheet = focused->AsSheetView();
        page = sheet->ActivePage();
    } else if (focused->IsPanelView() && focused->Parent() && focused->Parent()->IsSheetView()) {
        sheet = focused->Parent()->AsSheetView();
        page = focused->AsPanelView();
    }
    // A sheet keeps its last page.
    if (!sheet || !page || sheet->PageCount() < 2) return;
    if (!ConfirmDelete(SDeleteSheetPage.arg(page->Caption()))) return;
    const TRef<TView> keep(page);
    // Switches to another page while this one is still in the sheet and its index is valid. At
    // index 0 no switch is made here.
    if (page == sheet->ActivePage() && sheet->ActivePageIndex() > 0)
        sheet->SetActivePageIndex(sheet->GetNextVisiblePage(sheet->ActivePageIndex(), false));
    if (page->Layout() && sheet->Layout())
        if (const TRef<IUIAttributes> list = sheet->Layout()->GetAttributes()) {
            // The same pause of events as in DetachLayout; only the normal list is needed, since
            // DoPageAdd does not add pages as sub attributes.
            page->UnSyncLayoutEvents();
            list->Delete(static_cast<IAttribute*>(page->Layout()));
            page->SyncLayoutEvents();
        }
    // Cleared before the page goes, as the focus or the hot view may be on it or inside it.
    HotTrack.Clear();
    FocusedInfo.Clear();
    sheet->RemoveViewAndSubView(page);
    ResetTabOrderList();
    SetModified(true);
    FocusView(nullptr, 0, true);
    UpdateDisplay();
}
