// The layout designer's field chooser on the record form: a drop-down list of the design field
// list's descriptors opened over a field row, whose choice gives the row another field (its
// layout attribute refilled, the old lookup's sub-rows removed).
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Common/Common.ClassFields.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>

using TView = TAttributesMask_BaseView;

// The chooser: its drop-down's opening and closing, leaving it and its keys reach the form.
class TAttributesMaskFieldsComboBox : public QComboBox {
public:
    explicit TAttributesMaskFieldsComboBox(TAttributesMask* AForm) : QComboBox(AForm), fForm(AForm) {}

    void showPopup() override {
        QComboBox::showPopup();
        // The list is shown first: OnFieldsComboBoxPopup then restyles the view that has just
        // opened.
        fForm->OnFieldsComboBoxPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        // Runs however the list closes, by a choice or by giving up, so the form leaves its
        // selecting state in both cases.
        fForm->OnFieldsComboBoxCloseUp();
    }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override {
        // The space bar acts as Enter and types nothing.
        if (AEvent->key() == Qt::Key_Space) {
            // The replacement key goes straight to QComboBox with the same modifiers, and the
            // space itself is dropped, so it can neither reopen the list nor start a text search.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, AEvent->modifiers());
            QComboBox::keyPressEvent(&enter);
            return;
        }
        QComboBox::keyPressEvent(AEvent);
    }
    void focusOutEvent(QFocusEvent* AEvent) override {
        QComboBox::focusOutEvent(AEvent);
        // The drop-down taking the focus is not leaving the chooser.
        if (!view()->isVisible()) fForm->OnFieldsComboBoxExit();
    }

private:
    TAttributesMask* fForm;
};

TAttributesMask_Field* TAttributesMask::AddFieldInfo(TClassField* AField) {
    return new TAttributesMask_Field(this, AField);
}

void TAttributesMask::FillFieldItemsList(QComboBox* ACombo) {
    // Clearing and adding move the current index. DoSelectField has already set fcsSelectingField,
    // so without the blocker the first added item would count as a choice and rewrite the focused
    // row.
    const QSignalBlocker quiet(ACombo);
    ACombo->clear();
    for (int32_t i = 0; i < fDesignFieldInfos.Count(); ++i) {
        TAttributesMask_Field* info = fDesignFieldInfos.GetObject(i);
        // A field labelled Title and named Name reads "Title ${Name}". The item data is the bare
        // descriptor pointer, which DoComboDropDown and OnFieldsComboBoxChange use to identify the
        // item; the combo does not own it.
        ACombo->addItem(info->Label() + QStringLiteral(" ${") + info->Name() + u'}',
                        QVariant::fromValue(static_cast<void*>(info)));
    }
}

QComboBox* TAttributesMask::CreateComboBox() {
    // One chooser serves the form: it is made hidden on first use, then refilled and moved for
    // each selection.
    if (fFieldsComboBox) return fFieldsComboBox;
    auto* combo = new TAttributesMaskFieldsComboBox(this);
    combo->setObjectName(QStringLiteral("fieldsComboBox"));
    combo->setEditable(false);
    combo->hide();
    QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this](int) { OnFieldsComboBoxChange(); });
    fFieldsComboBox = combo;
    return combo;
}

void TAttributesMask::DoSelectField() {
    TView* focused = FocusedInfo.View;
    // Only the designer, with a field row focused and Ctrl not held, opens the chooser; otherwise
    // the state stays as it was.
    if (!fIsDesigner || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier) || !focused ||
        !focused->IsFieldView())
        return;
    TAttributesMask_FieldView* view = focused->AsFieldView();
    QComboBox* combo = CreateComboBox();
    // OnFieldsComboBoxChange accepts a choice only in this state; closing or leaving the chooser
    // sets it back to fcsNormal.
    fState = TAttributesMaskControlState::fcsSelectingField;
    combo->setFont(font());
    FillFieldItemsList(combo);
    // The chooser covers the part of the row that has the focus: the value when that is focused,
    // else the label.
    const TAttributesMaskRect& bounds = FocusedInfo.HitTest == htFieldValue ? view->ValueBounds() : view->FieldBounds();
    DoComboDropDown(bounds.ToQRect(), view->Field());
    if (OnSelectField) OnSelectField(this, view->FieldName());
}

void TAttributesMask::DoComboDropDown(const QRect& ARect, TAttributesMask_Field* AField) {
    QComboBox* combo = CreateComboBox();
    SetSmartFocus();
    {
        // Preselecting the row's present field must not pass for a choice, or UpdateFieldViewField
        // would rebuild the row with the field it already has.
        const QSignalBlocker quiet(combo);
        // The items are sorted by their texts while the list drops down.
        combo->model()->sort(0);
        // Positions are looked up after the sort because sorting moves the items. The match is by
        // pointer; if AField is not in the list, the current item stays as filling left it.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).value<void*>() == AField) combo->setCurrentIndex(i);
        // The row's rectangle is in viewport coordinates while the combo is a child of the form,
        // hence the mapping.
        combo->setGeometry(QRect(viewport()->mapTo(this, ARect.topLeft()), ARect.size()));
        // 7 fields give a list of 7 rows; 45 fields give 20 rows and scrolling.
        combo->setMaxVisibleItems(std::min(20, combo->count()));
        combo->show();
        combo->raise();
    }
    // The signal blocker's scope has ended by now, so a choice made in the list gets through.
    combo->setFocus(Qt::OtherFocusReason);
    combo->showPopup();
}

void TAttributesMask::OnFieldsComboBoxCloseUp() {
    if (!fFieldsComboBox) return;
    fFieldsComboBox->hide();
    fState = TAttributesMaskControlState::fcsNormal;
    EnsureRowVisible();
    SetSmartFocus();
}

// Ends the selection as closing does, but without EnsureRowVisible and SetSmartFocus, since the
// focus is already going elsewhere. Hiding a focused chooser can lead here after a close-up too;
// repeating these two steps changes nothing.
void TAttributesMask::OnFieldsComboBoxExit() {
    if (!fFieldsComboBox) return;
    fFieldsComboBox->hide();
    fState = TAttributesMaskControlState::fcsNormal;
}

void TAttributesMask::OnFieldsComboBoxPopup() {
    if (!fFieldsComboBox || !fFieldsComboBox->isVisible()) return;
    // DoSelectField gives the chooser the form's font; the list keeps its family and size but
    // drops the bold, italic, underline and strike-out styles.
    QFont regular = fFieldsComboBox->view()->font();
    regular.setBold(false);
    regular.setItalic(false);
    regular.setUnderline(false);
    regular.setStrikeOut(false);
    fFieldsComboBox->view()->setFont(regular);
}

void TAttributesMask::OnFieldsComboBoxChange() {
    // Index changes outside a selection are ignored.
    if (fState != TAttributesMaskControlState::fcsSelectingField || !fFieldsComboBox) return;
    TView* focused = FocusedInfo.View;
    const int index = fFieldsComboBox->currentIndex();
    if (!focused || !focused->IsFieldView() || index < 0) return;
    auto* info = static_cast<TAttributesMask_Field*>(fFieldsComboBox->itemData(index).value<void*>());
    // Only a descriptor the design list still holds.
    bool known = false;
    // The pointer is only compared here, not followed, so an item whose descriptor has left the
    // list does no harm.
    for (int32_t i = 0; i < fDesignFieldInfos.Count() && !known; ++i)
        known = fDesignFieldInfos.GetObject(i) == info;
    if (known) UpdateFieldViewField(focused->AsFieldView(), info);
}

// Sub-fields are recognised by name: for a row Customer whose lookup class has Id and Name, the
// descriptors of Customer_Id and Customer_Name match. It reads the row's present field, so it has
// to run before SetField replaces that field.
bool TAttributesMask::IsLookupSubField(TAttributesMask_FieldView* AView, TAttributesMask_Field* AInfo) {
    TAttributesMask_Field* current = AView->Field();
    if (!current || !current->LookUp() || !AView->IsLookup()) return false;
    TClassFields* fields = current->LookUp()->NormalizedFields();
    for (int32_t i = 0; fields && i < fields->Count(); ++i)
        if (DesignFieldInfoByName(AView->FieldName() + u'_' + fields->Get(i)->GetName()) == AInfo) return true;
    return false;
}

void TAttributesMask::UpdateFieldViewField(TAttributesMask_FieldView* AView, TAttributesMask_Field* AInfo) {
    BeginUpdate();
    // The guard pairs BeginUpdate with EndUpdate on each way out, exceptions included.
    const TScopeGuard unlock([this] { EndUpdate(); });
    TView* previous = FocusedInfo.View;
    const TRef<TView> keep(AView);
    {
        // The row stops following its layout while the layout is edited below. The inner block
        // ends before RefreshData, so the row is listening again by then.
        AView->UnSyncLayoutEvents();
        const TScopeGuard resync([AView] { AView->SyncLayoutEvents(); });
        // The sub-rows of the old lookup's fields go with their layout sub-attributes.
        for (int32_t i = AView->SubViewCount() - 1; i >= 0; --i) {
            TView* sub = AView->GetSubView(i);
            if (!sub->IsFieldView() || !IsLookupSubField(AView, sub->AsFieldView()->Field())) continue;
            const TRef<TView> gone(sub);
            // A sub-row made from the lookup's fields may stand for its layout sub-attribute
            // without holding it: then the sub-attribute of its name goes.
            if (IUIAttribute* layout = AView->Layout())
                if (const TRef<IUIAttributes> subs = layout->GetSubAttributes()) {
                    // The count tells whether the deletion by object hit: 4 falling to 3 is
                    // enough, while 4 staying 4 leads to the deletion by name. This way one
                    // sub-row does not cost two sub-attributes.
                    const int32_t before = subs->Count();
                    if (sub->Layout()) subs->Delete(static_cast<IAttribute*>(sub->Layout()));
                    if (subs->Count() == before) subs->Delete(sub->AsFieldView()->FieldName());
                }
            AView->RemoveSubView(sub);
        }
        if (IUIAttribute* layout = AView->Layout()) {
            // A layout that had no label of its own still has none after the refill.
            const bool unlabelled = layout->GetLabel().isEmpty();
            UpdateFieldAttribute(layout, AInfo->Field(), TVariant());
            if (unlabelled) layout->SetLabel(QString());
        }
        // SetField only stores the pointer, so the buttons and the shown data have to be brought
        // up to date separately.
        AView->SetField(AInfo);
        AView->InitBuiltinButtons();
        // Both places may still point at a removed sub-row or at a button that has just been
        // rebuilt, so they are moved to this row's value.
        for (TAttributesMaskHitTestInfo* place : {&HotTrack, &FocusedInfo}) {
            place->View = AView;
            place->HitTest = htFieldValue;
            place->HitArea = AView->ValueExtBounds();
        }
    }
    AView->RefreshData(true);
    AView->DoColorChange();
    UpdateDisplay();
    EnsureRowVisible();
    SetModified(true);
    // When the chooser calls, AView is the focused row and nothing happens here; for another row,
    // the focus taken above goes back to its former holder.
    if (previous != AView) DoFocusView(previous);
}
