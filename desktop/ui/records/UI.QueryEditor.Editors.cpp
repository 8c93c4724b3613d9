// The query editor rows' button menus, the additional-property rows and the value editors of the
// condition rows: which editor a field, operator, reference flag or parameter list gives.
#include "desktop/ui/records/UI.QueryEditor.h"

#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <QInputDialog>
#include <QMenu>

using UIResources::TUIText;
using namespace QueryEditorLayout;

namespace {

// Turns the integer that NewButtonPopupMenuItem stored with setData back into the enum. A null
// action gives amaNone, which no click handler here has a case for, so it falls through to
// default.
TQueryEditor_ButtonMenuActions ActionOf(QAction* AAction) {
    return AAction ? TQueryEditor_ButtonMenuActions(AAction->data().toInt()) : amaNone;
}

bool IsSeparatorCaption(const QString& ACaption) {
    return ACaption == u"-";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Menus

QAction* TQueryEditor_CustomRowViewInfo::NewButtonPopupMenuItem(TQueryEditor_ButtonMenuActions AAction,
                                                               const QString& ACaption, bool ACheckable,
                                                               bool AChecked) {
    // The menu comes from the control, and its items become children of it, so Qt deletes them
    // together with the menu. The lambda below captures this row as a bare pointer and the
    // connection is tied to the menu, not to the row, so the row has to outlive its items.
    QMenu* menu = FControl->ButtonMenu();
    auto* item = new QAction(ACaption, menu);
    item->setData(int(AAction));
    item->setSeparator(IsSeparatorCaption(ACaption));
    item->setCheckable(ACheckable);
    item->setChecked(AChecked);
    // Qt emits triggered on activation and not from setChecked, so giving the initial state above
    // runs no handler. For a checkable item Qt flips the check mark before emitting, so the
    // handler sees the new state in isChecked().
    QObject::connect(item, &QAction::triggered, menu, [this, item] { OnButtonPopupMenuClick(item); });
    menu->addAction(item);
    return item;
}

// Items appear in the order they are created, so the calls below are the menu layout. Without the
// designer option this row adds nothing and its item pointers are not assigned here.
void TQueryEditor_RootViewInfo::InitButtonPopupMenu() {
    if (!FControl->Options().ShowDesigner()) return;
    // Choosing a class needs a non-empty class list and a control that allows the change. The
    // separator sits inside the same test, so the menu does not start with a stray line when the
    // item is left out.
    if (FControl->DataClasses() && FControl->DataClasses()->Count() > 0 && FControl->CanChangeQueryClass()) {
        fButtonMenuSelectQueryClass =
            NewButtonPopupMenuItem(amaSelectQueryClass, UIResources::Text(TUIText::SelectQueryDataClass));
        NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    }
    fButtonMenuAddCondition = NewButtonPopupMenuItem(amaAddCondition, UIResources::Text(TUIText::AddCondition));
    fButtonMenuAddGroup = NewButtonPopupMenuItem(amaAddGroup, UIResources::Text(TUIText::AddConditionGroup));
    NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    fButtonMenuRemoveAllCondition = NewButtonPopupMenuItem(amaClearAll, UIResources::Text(TUIText::ClearAll));
    if (FControl->CanCustomizeAdditionalProperties() && FControl->Options().ShowAdditionalProperties() &&
        FControl->SearchQuery()) {
        NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
        fButtonMenuAdditionalProp =
            NewButtonPopupMenuItem(amaAdditionalProps, UIResources::Text(TUIText::AdditionalProperties), true,
                                   FControl->IsAdditionalPropertiesCustomized());
    }
}

// Actions with a case here are carried out first, then the same action is passed on to
// DoButtonPopupMenuClick, including those that end in default. Code in the control thus sees the
// state after the change.
void TQueryEditor_RootViewInfo::OnButtonPopupMenuClick(QAction* ASender) {
    switch (ActionOf(ASender)) {
    case amaAddCondition: FControl->AddCondition(this); break;
    case amaAddGroup: FControl->AddConditionGroup(); break;
    case amaClearAll:
        FControl->ClearRows();
        FControl->SetModified(true);
        break;
    case amaAdditionalProps: FControl->ChangeAdditionalPropsCustomized(); break;
    case amaSelectQueryClass: FControl->DoSelectQueryClass(); break;
    default: break;
    }
    FControl->DoButtonPopupMenuClick(ASender);
}

void TQueryEditor_GroupViewInfo::InitButtonPopupMenu() {
    if (!FControl->Options().ShowDesigner() || !GetExpandable()) return;
    NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    fButtonMenuExpand = NewButtonPopupMenuItem(amaGroupExpand, UIResources::Text(TUIText::Expand), true, GetExpanded());
}

void TQueryEditor_GroupViewInfo::OnButtonPopupMenuClick(QAction* ASender) {
    // The new state comes from the row's own GetExpanded(), not from the item's check mark, which
    // Qt has already flipped by now.
    if (ActionOf(ASender) == amaGroupExpand) SetExpanded(!GetExpanded());
    FControl->DoButtonPopupMenuClick(ASender);
}

// Shared by condition items and condition groups, whose overrides call this first and then adjust
// or extend the menu. The cast tells the two apart, because clearing a value makes sense for an
// item alone.
void TQueryEditor_ConditionViewInfo::InitButtonPopupMenu() {
    const bool designer = FControl->Options().ShowDesigner();
    const bool item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(this) != nullptr;
    if (designer) {
        NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
        fButtonMenuAddCondition = NewButtonPopupMenuItem(amaAddCondition, UIResources::Text(TUIText::AddCondition));
        // Both add items are created hidden. The group override makes them visible, while the
        // condition item override leaves them as they are.
        fButtonMenuAddCondition->setVisible(false);
        fButtonMenuAddGroup = NewButtonPopupMenuItem(amaAddGroup, UIResources::Text(TUIText::AddConditionGroup));
        fButtonMenuAddGroup->setVisible(false);
    }
    // An editable item can be cleared even without the designer; a read-only item can be cleared
    // in the designer. With neither, the method adds nothing at all.
    if (item && (designer || !GetReadOnly())) {
        NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
        fButtonMenuClearValue = NewButtonPopupMenuItem(amaClearValue, UIResources::Text(TUIText::ClearValueS));
    }
    if (!designer) return;
    // In the designer an item has already received a separator ahead of its clear action, so
    // adding one here for it as well would split clear and remove apart. A group has no clear
    // action and needs its separator now.
    if (!item) NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    // None of the click handlers here has a case for amaRemoveRow, so removal reaches the control
    // through DoButtonPopupMenuClick.
    fButtonMenuRemoveCondition = NewButtonPopupMenuItem(amaRemoveRow, UIResources::Text(TUIText::RemoveCondition));
    // The first row has nothing before it to be joined to, so it gets no and/or choices. This
    // return ends the base part only: the overrides still go on to add or show their own items.
    if (IsFirst()) return;
    NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    // The caption is the translated form of the same text that the click handler stores in
    // fWhereBind. The four strings below and the four in OnButtonPopupMenuClick have to stay in
    // step, or a row would be joined differently from what the menu says.
    const auto bind = [this](TQueryEditor_ButtonMenuActions AAction, const char* ABind) {
        return NewButtonPopupMenuItem(AAction, WhereBindToStr(TVariant(QString::fromLatin1(ABind))));
    };
    fButtonMenuWhereBindAnd = bind(amaWhereBindAnd, "and");
    fButtonMenuWhereBindOr = bind(amaWhereBindOr, "or");
    fButtonMenuWhereBindAndNot = bind(amaWhereBindAndNot, "and not");
    fButtonMenuWhereBindOrNot = bind(amaWhereBindOrNot, "or not");
}

// The four bind cases store the raw text, not the caption, in fWhereBind. The final call also
// hands over actions that were already handled in the item override, which ends by calling this
// method.
void TQueryEditor_ConditionViewInfo::OnButtonPopupMenuClick(QAction* ASender) {
    switch (ActionOf(ASender)) {
    case amaAddCondition: FControl->AddCondition(this); break;
    case amaAddGroup: FControl->AddConditionGroup(); break;
    case amaWhereBindAnd: fWhereBind = QStringLiteral("and"); break;
    case amaWhereBindOr: fWhereBind = QStringLiteral("or"); break;
    case amaWhereBindAndNot: fWhereBind = QStringLiteral("and not"); break;
    case amaWhereBindOrNot: fWhereBind = QStringLiteral("or not"); break;
    default: break;
    }
    FControl->DoButtonPopupMenuClick(ASender);
}

void TQueryEditor_ConditionGroupViewInfo::InitButtonPopupMenu() {
    TQueryEditor_ConditionViewInfo::InitButtonPopupMenu();
    // The base creates the two add items under this same option, so the test also keeps the lines
    // below from using pointers that were not set.
    if (!FControl->Options().ShowDesigner()) return;
    fButtonMenuAddCondition->setVisible(true);
    fButtonMenuAddGroup->setVisible(true);
}

void TQueryEditor_ConditionItemViewInfo::InitButtonPopupMenu() {
    TQueryEditor_ConditionViewInfo::InitButtonPopupMenu();
    if (!FControl->Options().ShowDesigner()) return;
    NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    // With no reference fields there would be nothing to pick from, so the switch to a reference
    // is not offered.
    if (!FControl->ReferenceFields().isEmpty())
        fButtonMenuReferenceField =
            NewButtonPopupMenuItem(amaReferenceField, UIResources::Text(TUIText::Reference), true, GetIsReference());
    NewButtonPopupMenuItem(amaNone, QStringLiteral("-"));
    fButtonMenuFieldDisplayText = NewButtonPopupMenuItem(amaFieldDisplayText, UIResources::Text(TUIText::Label));
    fButtonMenuMustField = NewButtonPopupMenuItem(amaMustField, UIResources::Text(TUIText::Must), true, fIsMust);
    fButtonMenuVisibleField =
        NewButtonPopupMenuItem(amaVisibleField, UIResources::Text(TUIText::Visible2), true, fVisible);
    fButtonMenuReadOnlyField =
        NewButtonPopupMenuItem(amaReadonlyField, UIResources::Text(TUIText::ReadOnly), true, GetReadOnly());
}

// Handles what is specific to an item, then leaves the rest to the base method. The base forwards
// the action to the control, so forwarding it here too would deliver the click twice.
void TQueryEditor_ConditionItemViewInfo::OnButtonPopupMenuClick(QAction* ASender) {
    switch (ActionOf(ASender)) {
    case amaClearValue: FControl->ClearFocusedValues(); break;
    // Takes the wanted state from the check mark, which already holds the new value. The must,
    // visible and read-only cases ignore the mark and leave the change to the control.
    case amaReferenceField: SetIsReference(ASender->isChecked()); break;
    case amaFieldDisplayText: DoChangeFieldDisplayText(); break;
    case amaMustField: FControl->ChangeMust(); break;
    case amaVisibleField: FControl->ChangeVisible(); break;
    case amaReadonlyField: FControl->ChangeReadOnly(); break;
    default: break;
    }
    TQueryEditor_ConditionViewInfo::OnButtonPopupMenuClick(ASender);
}

void TQueryEditor_ConditionItemViewInfo::DoChangeFieldDisplayText() {
    if (!FControl->Options().ShowDesigner()) return;
    bool accepted = false;
    const QString text =
        QInputDialog::getText(FControl, UIResources::Text(TUIText::ChangeLabel), UIResources::Text(TUIText::Label),
                              QLineEdit::Normal, fConditionFieldDisplayText, &accepted);
    // A cancelled dialog returns an empty string, just like a label that was cleared and
    // confirmed. The flag tells them apart: cancel keeps the old label, while a confirmed empty
    // text is passed on.
    if (!accepted) return;
    SetConditionFieldDisplayText(text);
    FControl->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Additional properties

namespace QueryEditorLayout {

// Picks the editor in a fixed order: a non-empty lookup array wins over the type, integers come
// next, and the switch deals with what remains. The caller owns the result, which is never null.
std::unique_ptr<TEditProperties> CreateAdditionalPropEditor(TVarType AType, const TVariant& ALookups,
                                                            const TVariant& ALabels) {
    auto properties = std::make_unique<TEditProperties>();
    TEditProperties& p = *properties;
    p.HorzAlignment = Qt::AlignLeft;
    // An array whose high bound is below its low bound is empty. It falls through to an editor
    // chosen by type, rather than giving a combo box with nothing to select.
    if (ALookups.IsArray() && ALookups.ArrayHighBound() >= ALookups.ArrayLowBound()) {
        p.Kind = TEditorKind::ImageComboBox;
        p.AutoSelect = true;
        p.FixedList = true;
        p.Editable = false;
        p.DropDownRows = 16;
        p.ImmediatePost = true;
        const bool labelled = ALabels.IsArray();
        // Labels are paired with values by position, not by index, since the two arrays may start
        // at different bounds. With lookups 1..3 and labels 0..1, i = 1 gives at = 0 and label 0,
        // while i = 3 gives at = 2, past the last label, so that value is added with an empty
        // caption.
        for (int32_t i = ALookups.ArrayLowBound(); i <= ALookups.ArrayHighBound(); ++i) {
            const int32_t at = i - ALookups.ArrayLowBound();
            const bool hasLabel = labelled && ALabels.ArrayLowBound() + at <= ALabels.ArrayHighBound();
            p.ImageItems.push_back(
                {ALookups.GetElement(i), hasLabel ? V2Str(ALabels.GetElement(ALabels.ArrayLowBound() + at)) : QString(), -1});
        }
        return properties;
    }
    // varUInt64 is kept out of the spin editor and ends in the switch's default as plain text.
    // varInt64 stays here, with LargeIntegers set.
    if (VarTypeIsInteger(AType) && AType != varUInt64) {
        p.Kind = TEditorKind::SpinEdit;
        p.IntegerValues = true;
        p.LargeIntegers = AType == varInt64;
        p.SpinButtonsVisible = false;
        return properties;
    }
    switch (AType) {
    case varSingle:
    case varDouble:
    case varCurrency:
        p.Kind = TEditorKind::SpinEdit;
        p.IntegerValues = false;
        p.SpinButtonsVisible = false;
        break;
    case varDate: p.Kind = TEditorKind::DateEdit; break;
    case varBoolean:
        p.Kind = TEditorKind::CheckBox;
        p.AllowGrayed = false;
        break;
    default: p.Kind = TEditorKind::TextEdit; break;
    }
    return properties;
}

} // namespace QueryEditorLayout

// Lays out one property row and rebuilds its value view from the current value, focus and hot
// tracking, so a change in any of them needs another call before it shows.
void TQueryEditor_AdditionalPropViewInfo::Calc(const QRect& ARowRect) {
    TQueryEditor_CustomRowViewInfo::Calc(ARowRect);
    FMaxLengthPropName = FPropText;
    if (FParent) {
        FMaxLengthPropName.clear();
        // Each sibling measures the same longest name, so the values line up in one column. With
        // names of 4, 9 and 6 characters, all three rows use the 9-character one. Length is
        // counted in characters, not pixels, and of equal lengths the first wins.
        for (int32_t i = 0; i < FParent->GetRowCount(); ++i)
            if (auto* prop = dynamic_cast<TQueryEditor_AdditionalPropViewInfo*>(FParent->GetRow(i)))
                if (prop->FPropText.size() > FMaxLengthPropName.size()) FMaxLengthPropName = prop->FPropText;
    }
    FPropRect = TextRectAfter(RightOf(FButtonRect), FMaxLengthPropName, fcfConditionField);

    auto view = std::make_unique<TQueryEditor_EditorViewInfo>();
    // An empty value is drawn as text showing the null string, whatever editor the property has.
    // The view borrows its properties by pointer, so fEditorProperties must not be replaced while
    // the view is still in use.
    if (IsQueryEditorValueEmpty(FValue)) {
        view->Properties = FControl->TextEditProperties();
        view->Text = FControl->NullString();
    } else {
        view->Properties = fEditorProperties.get();
        view->Text = fEditorProperties->DisplayText(FValue);
    }
    const TQueryEditor_HitTestInfo& focus = FControl->FocusedInfo();
    const TQueryEditor_HitTestInfo& hot = FControl->HotTrack();
    // Focus highlights the value in any control state, but the mouse does so in fcsNormal alone.
    // The flag drives both the background and the visibility of the editor buttons.
    const bool highlighted =
        (FControl->HasFocus() && focus.Row == this && focus.HitTest == fhtAdditionalPropValue) ||
        (FControl->HasHotTrack() && hot.Row == this && hot.HitTest == fhtAdditionalPropValue &&
         FControl->State() == fcsNormal);
    view->Background = highlighted ? TStyleColors::ToQColor(TStyleColors::Window) : FControl->palette().base().color();
    view->TextColor = TStyleColors::ToQColor(FControl->FontColor(fcfValue));
    view->ButtonsVisible = highlighted;
    const QSize natural = NaturalEditSize(view->Properties, FControl->GetFont(fcfValue), view->Text, FControl);
    // Other editors than check boxes are at least 20 character widths wide, so short values still
    // leave a usable target. With a character width of 7, a natural width of 90 becomes 140 and
    // one of 200 stays 200.
    int32_t width = natural.width();
    if (view->Properties->Kind != TEditorKind::CheckBox)
        width = std::max(width, FControl->ViewInfo()->CharWidth() * 20);
    FValueRect = Centred(QRect(RightOf(FPropRect) + Scaled(8), FRowRect.y(), width, natural.height()));
    view->Bounds = FValueRect;
    FValueViewInfo = std::move(view);
}

// ---------------------------------------------------------------------------------------------
// Value editors of condition rows

void TQueryEditor_ConditionItemViewInfo::InternalInit() {
    // The old editor goes first, so a row without field info ends up with none instead of keeping
    // one built for an earlier field. If creation fails for a known field, the row is disabled.
    fEditorProperties.reset();
    if (!fFieldInfo) return;
    fEditorProperties = CreateEditorField(fConditionOperator, fFieldInfo.get());
    if (!fEditorProperties) fEnabled = false;
}

// Chooses the editor by precedence: reference, text operator, the parameter's own values, then the
// field's static, list and search or master lookups, and last the plain data type. Moving a branch
// changes which editor wins when several conditions hold. It also sets flags on the row, so it is
// more than a factory.
std::unique_ptr<TEditProperties> TQueryEditor_ConditionItemViewInfo::CreateEditorField(TConditionOperator AOperator,
                                                                                      TQueryEditor_FieldInfo* AField) {
    // The flags are reset on each call because the branches below only ever turn them on or off
    // from these defaults; otherwise a lookup's settings would survive a change of operator.
    fIsVisible = true;
    fUseDisplayValue = false;
    fValueEditorIsReadOnly = false;
    const TEditorErrorProc onError = [this](const QString& AMessage) { OnCreateEditorControlError(AMessage); };
    std::unique_ptr<TEditProperties> result;
    TRef<IUIAttributeValues> parameterValues;
    if (GetIsReference()) {
        result = CreateEditorForReference();
    } else if (IsTextOperator(AOperator)) { // NOLINT(bugprone-branch-clone): a text operator wins over the lookups below
        result = CreateEditorFieldInternal(AOperator);
    } else if (fQueryParameter && !IsQueryEditorValueEmpty(fQueryParameter->Values())) {
        // May be null when the parameter's value is neither a function, an array nor a value list;
        // the null is then passed on. The reference is held until this method returns, so the list
        // outlives the call that reads it.
        parameterValues = QueryParameterPossibleValues();
        result = CreateStaticLookupEditorControl(AField->DataType(), 0, AField->Alignment(), AField->FormatDisplay(),
                                                 parameterValues.get(), FControl->Icons(), onError);
    } else if (AField->IsStaticLookup()) {
        const TRef<TUIAttributeValues> values = AField->PossibleValues();
        result = CreateStaticLookupEditorControl(AField->DataType(), 0, AField->Alignment(), AField->FormatDisplay(),
                                                 values.get(), FControl->Icons(), onError);
    } else if (AField->IsListLookup()) {
        fUseDisplayValue = true;
        result = CreateListLookupEditorControl(AField->Alignment());
        result->FixedList = true;
    } else if (AField->IsSearchLookup() || AField->IsMasterLookup()) {
        // These lookups get the ordinary editor for the field, but marked read-only and showing
        // the display value instead of the stored one.
        fUseDisplayValue = true;
        fValueEditorIsReadOnly = true;
        result = CreateEditorFieldInternal(AOperator);
    } else {
        result = CreateEditorFieldInternal(AOperator);
    }
    if (result && GetReadOnly()) result->SpinButtonsVisible = false;
    return result;
}

// Works from fFieldInfo, which must be set. InternalInit checks that before it comes here through
// CreateEditorField.
std::unique_ptr<TEditProperties>
TQueryEditor_ConditionItemViewInfo::CreateEditorFieldInternal(TConditionOperator AOperator) {
    const TEditorErrorProc onError = [this](const QString& AMessage) { OnCreateEditorControlError(AMessage); };
    TQueryEditor_FieldInfo* field = fFieldInfo.get();
    // A day count is a whole number whatever the field holds, so a date field under such an
    // operator gets an integer editor and not a date editor.
    if (IsDayCountOperator(AOperator))
        return CreateEditorControl(dtInteger, field->Size(), field->Alignment(), field->FormatEdit(), onError);
    if (!IsTextOperator(AOperator))
        return CreateEditorControl(field->DataType(), field->Size(), field->Alignment(), field->FormatEdit(), onError);
    // The field is treated as a string here, so a numeric or date field also accepts partial text
    // under a text operator.
    std::unique_ptr<TEditProperties> result =
        CreateEditorControl(dtVarString, field->Size(), field->Alignment(), field->FormatEdit(), onError);
    if (!result) return result;
    // Any text may be typed under a text operator: no mask, no display format.
    if (result->Kind == TEditorKind::MaskEdit) {
        result->RegExprMask = false;
        result->EditMask.clear();
    } else if (result->Kind == TEditorKind::TextEdit) {
        result->DisplayFormat.clear();
    }
    return result;
}

std::unique_ptr<TEditProperties> TQueryEditor_ConditionItemViewInfo::CreateEditorForReference() {
    auto properties = std::make_unique<TEditProperties>();
    TEditProperties& p = *properties;
    p.Kind = TEditorKind::ImageComboBox;
    p.HorzAlignment = Qt::AlignLeft;
    p.AutoSelect = true;
    p.FixedList = true;
    p.Editable = false;
    p.DropDownSizeable = false;
    p.DropDownRows = 16;
    p.PopupHeight = 0;
    p.ImmediatePost = true;
    for (const QString& line : FControl->ReferenceFields()) {
        // Each line is split at its first equals sign, so later ones stay in the value: "A=B=C"
        // gives name "A", value "B=C" and the caption "B=C - A". A line without the sign is all
        // name, with an empty value and a caption that starts with " - ".
        const int32_t equals = int32_t(line.indexOf(u'='));
        const QString name = equals < 0 ? line : line.left(equals);
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        p.ImageItems.push_back({TVariant(value), value + QStringLiteral(" - ") + name, -1});
    }
    return properties;
}

// Loads the rows of a list lookup into an editor that CreateEditorField has already made, so it
// has to run after InternalInit. Other fields, or a lookup without records, leave the editor
// untouched.
void TQueryEditor_ConditionItemViewInfo::InitEditorFieldData() {
    if (!fFieldInfo || !fFieldInfo->IsListLookup() || !fEditorProperties) return;
    const TWaitCursor wait;
    TDataRecords* records = fFieldInfo->GetLookupRecords();
    if (!records) return;
    // The records are opened before they are handed over to fill the list.
    records->Open();
    InitListLookupEditorControlData(*fEditorProperties, fFieldInfo->Field, TDataClassField::inSearch, records);
}

// Accepts the parameter's values in three forms: a script function that is called, an array of
// single values, or a ready-made list. The result is null if there is no parameter or the value
// has none of these forms.
TRef<IUIAttributeValues> TQueryEditor_ConditionItemViewInfo::QueryParameterPossibleValues() {
    if (!fQueryParameter) return {};
    const TVariant values = fQueryParameter->Values();
    if (TUIScriptFunction::IsFunction(values)) {
        // A getter is asked at every rebuild, so that its list follows the script's state.
        const TRef<TUIAttributeValues> list = TUIAttributeValues::CallValuesGetter(
            TUIScriptFunction(values), static_cast<IBaseInterface*>(fQueryParameter.get()));
        return TRef<IUIAttributeValues>(list.get());
    }
    if (values.IsArray()) {
        TRef<TUIAttributeValues> list = MakeRef<TUIAttributeValues>();
        for (int32_t i = values.ArrayLowBound(); i <= values.ArrayHighBound(); ++i) {
            IUIAttributeValue* value = nullptr;
            // Elements that are not attribute values are skipped without an error. An array with
            // no usable element therefore gives an empty list, not null.
            if (TUIView::VariantIsInterface(values.GetElement(i), value)) list->Add(value);
        }
        return TRef<IUIAttributeValues>(list.get());
    }
    IUIAttributeValues* list = nullptr;
    if (TUIView::VariantIsInterface(values, list)) return TRef<IUIAttributeValues>(list);
    return {};
}

// Gives no type for a row without a field or for a reference. The day count test mirrors the one
// in CreateEditorFieldInternal, so that the value type agrees with the integer editor; change the
// two together.
std::optional<TEditValueType> TQueryEditor_ConditionItemViewInfo::ValueType() const {
    if (!fFieldInfo || GetIsReference()) return std::nullopt;
    if (IsDayCountOperator(fConditionOperator)) return TEditValueType::Integer;
    return FieldDataTypeToValueTypeClass(fFieldInfo->DataType(), false);
}
