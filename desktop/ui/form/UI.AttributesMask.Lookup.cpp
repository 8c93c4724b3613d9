// The record form's lookup commands: the lookup class's search, the typed text of a search lookup
// resolved to one of its records, a new lookup record through its editor, the looked-up record in
// its editor, and reading the possible values or the list lookup's records again. The lookup
// class is reached through the bound record's lookup relation of the field; its script module
// answers "search" and its records "edit". The state says which command is pending and goes back
// to normal on every way out.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/script/Client.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Classes.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QPointer>

using TView = TAttributesMask_BaseView;
using TRect = TAttributesMaskRect;
using TState = TAttributesMaskControlState;

namespace {

// The places stand for the row's label, the typed text and the lookup class's label. They are
// filled by one arg call with three texts, so a "%3" typed by the user is not replaced in turn.
const QString SNotFound = QStringLiteral("%1 '%2' is not found in '%3'!");

IDataClass* LookupClassOf(TAttributesMask_Field* AField) {
    // Null at any link, be it the field, its relation or the class, comes out as null, so callers
    // need just one test.
    TDataRecordLookupRelation* relation = AField ? AField->LookupInfo() : nullptr;
    return relation ? relation->DataClass() : nullptr;
}

// Empty for the editing command: null, unassigned, an empty text, a date-time of 0 or of no date.
bool IsEmptyLookupValue(const TVariant& AValue) {
    if (AValue.IsNull() || AValue.IsEmpty()) return true;
    if (AValue.IsString()) return AValue.AsString().isEmpty();
    return VarIsNullOrZeroDate(AValue);
}

// The record's "edit" of its class module; the flag says whether it was saved.
void ShowRecordEditor(TDataRecord* ARecord, std::function<void(bool)> AOnSuccess, TErrorCallback AOnError) {
    // The success callback means that the script came to an end, not that the record was saved. No
    // value, or one that cannot be read as a boolean, is passed on as false; the error callback is
    // for failures the script reports.
    ScriptBinding()->Call(
        ARecord, QStringLiteral("edit"), {},
        [AOnSuccess = std::move(AOnSuccess)](const TVariant& AResult) {
            bool saved = false;
            try {
                saved = VarHasValue(AResult) && AResult.AsBoolean();
            } catch (const std::exception&) {
                saved = false;
            }
            if (AOnSuccess) AOnSuccess(saved);
        },
        std::move(AOnError));
}

using TFilledParameters = std::vector<std::pair<TRef<TQueryParameter>, TVariant>>;

// The query's open parameters of text fields search for the typed text; their own values come back.
TFilledParameters SearchTypedText(IQuery* AQuery, const QString& AText) {
    // The result pairs each changed parameter with its former value and has to reach Restore, or
    // the query would go on searching for the typed text.
    TFilledParameters filled;
    const TRef<IQueryParameters> parameters = AQuery ? AQuery->Parameters() : TRef<IQueryParameters>();
    for (int32_t i = 0; parameters && i < parameters->Count(); ++i) {
        TRef<TQueryParameter> parameter(dynamic_cast<TQueryParameter*>(parameters->ByIndex(i).get()));
        // A parameter that already has a value is a condition set by the query's owner and stays
        // in force.
        if (!parameter || !IsEmptyLookupValue(parameter->Value())) continue;
        TClassField* searched = parameter->Field();
        // A number or date field cannot be searched with typed text, so its parameter stays open.
        // A parameter without a field is filled.
        if (searched && searched->DataType() != TDataClassField::dtFixString &&
            searched->DataType() != TDataClassField::dtVarString)
            continue;
        // The old value must be stored before the next line overwrites it.
        filled.emplace_back(parameter, parameter->Value());
        parameter->Value(TVariant(AText));
    }
    return filled;
}

void Restore(TFilledParameters& AFilled) {
    for (auto& [parameter, value] : AFilled)
        parameter->Value(value);
    // Emptying the list makes a second call do nothing, so it cannot overwrite values set in the
    // meantime.
    AFilled.clear();
}

// A failure reported by the script: the state is normal again, nothing else changes.
TErrorCallback BackToNormal(const QPointer<TAttributesMask>& AControl) {
    // The script may answer after the form is gone; the guarded pointer is null by then and the
    // answer is ignored.
    return [AControl](TErrorData*) {
        if (AControl) AControl->SetState(TState::fcsNormal);
    };
}

// The state back to normal when the scope ends, unless the command handed it to a callback.
class TStateScope {
public:
    TStateScope(TAttributesMask* AControl, TState AState) : fControl(AControl) { AControl->SetState(AState); }
    // Runs on early returns and on exceptions alike. The guarded pointer covers a form destroyed
    // while the command was running.
    ~TStateScope() {
        if (fControl && !fHandedOver) fControl->SetState(TState::fcsNormal);
    }
    // A copy would set the state back a second time, possibly in the middle of another command.
    TStateScope(const TStateScope&) = delete;
    TStateScope& operator=(const TStateScope&) = delete;
    // Callers do this only after the asynchronous call has been started. If starting it throws,
    // the scope still resets the state; afterwards the callbacks are responsible for it.
    void HandOver() { fHandedOver = true; }

private:
    QPointer<TAttributesMask> fControl;
    bool fHandedOver = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Taking a record

void TAttributesMask::TakeLookupRecord(TAttributesMask_FieldView* AView, TDataRecord* ARecord) {
    TDataRecord* bound = fDataRecord;
    TAttributesMask_Field* field = AView->Field();
    if (!bound || !field) return;
    const QString jsName = field->Field() ? field->Field()->GetJavaScriptName() : QString();
    // A field with a script name is set through that name, with the record as a script value or an
    // empty value for null. Only a field without one is set by its index.
    if (!jsName.isEmpty())
        bound->SetJSValueByName(jsName, ARecord ? UIScript::VariantOf(ARecord) : TVariant());
    else
        bound->SetLookupValue(field->Index(), ARecord);
}

void TAttributesMask::FireLookupChanged(TAttributesMask_FieldView* AView) {
    // The new value is read from the bound record at this point, so the record must have been
    // taken before this is called.
    if (!OnRecordValueChange || !AView->Field() || !fDataRecord) return;
    OnRecordValueChange(this, fDataRecord, AView->Attribute() ? AView->Attribute() : AView->Layout(), AView->FieldName(),
                        fDataRecord->GetValueByName(AView->FieldName()));
}

// ---------------------------------------------------------------------------------------------
// Search

void TAttributesMask::DoSearchLookup() {
    TAttributesMask_FieldView* view = FocusedFieldView();
    if (!view || !view->CanSearchLookupRecord() || view->ReadOnly() || !view->Field() ||
        !(view->Field()->IsSearchLookup() || view->Field()->IsMasterLookup()))
        return;
    // The chooser starts from what was typed into the row, if anything.
    QString typed;
    if (QWidget* editor = view->ValueEditor())
        if (TEditProperties* properties = EditorProperties(editor)) {
            TVariant value;
            GetEditorControlValue(editor, *properties, value, typed, dtVarString);
            typed = V2Str(value).trimmed();
            // Text equal to what the row already shows is no search term. Example: the row shows
            // "Oak" and the editor holds "oak", so the chooser opens without a text filter; "Pine"
            // would be searched for.
            if (typed.compare(view->ValueText(), Qt::CaseInsensitive) == 0) typed.clear();
        }
    TStateScope state(this, TState::fcsSelectingSearchLookup);
    auto* lookupClass = dynamic_cast<TDataClass*>(LookupClassOf(view->Field()));
    TDataRecordLookupRelation* relation = view->Field()->LookupInfo();
    const TRef<IQuery> query = relation ? relation->LookupQuery() : TRef<IQuery>();
    // No query: nothing to search, and the state is normal again.
    if (!query || !lookupClass) return;
    // The list is shared because either callback may be the one to restore it, long after this
    // method has returned.
    auto filled = std::make_shared<TFilledParameters>(SearchTypedText(query.get(), typed));
    const QPointer<TAttributesMask> self(this);
    const TRef<TView> keepView(view);
    lookupClass->ShowSearchMask(
        UIScript::VariantOf(dynamic_cast<Tv8Object*>(query.get())),
        [self, keepView, filled](TDataRecord* AChosen) {
            // The parameters are restored before the test of the form, since the query can outlive
            // it and must not keep the typed text.
            Restore(*filled);
            if (!self) return;
            self->SetState(TState::fcsNormal);
            // The chooser may have been open for a while. The reference keeps the view object
            // alive, but only Exists tells whether it still belongs to the form.
            if (!AChosen || !self->fRoot->Exists(keepView.get())) return;
            auto* row = keepView->AsFieldView();
            try {
                // The record is taken first, as the refresh, the repaint and the change event all
                // read the new value from it.
                self->TakeLookupRecord(row, AChosen);
                row->RefreshData(true);
                self->fView->InvalidateView(row);
                self->FireLookupChanged(row);
                self->ValueEditorHide(false);
                self->SetSmartFocus();
                self->RowNavigate(htFieldValue);
            } catch (const Exception& e) {
                ShowException(e);
            }
        },
        [self, filled](TErrorData*) {
            Restore(*filled);
            if (self) self->SetState(TState::fcsNormal);
        });
    state.HandOver();
}

// Returns how many records match the text. ATaken is overwritten by each match, so it is the
// wanted record only when the count is 1; it stays untouched when the count is 0.
int32_t TAttributesMask::LookupCandidates(TAttributesMask_FieldView* AView, const QString& AText,
                                          TRef<TDataRecord>& ATaken) {
    TDataRecordLookupRelation* relation = AView->Field() ? AView->Field()->LookupInfo() : nullptr;
    const TRef<IQuery> query = relation ? relation->LookupQuery() : TRef<IQuery>();
    auto* selecting = dynamic_cast<Tv8Object*>(query.get());
    if (!selecting) return 0;
    // The query's open parameters get their own values back after the read, as the query may be
    // the owner script's own.
    TFilledParameters filled = SearchTypedText(query.get(), AText);
    // The guard also restores the parameters when the select throws.
    const TScopeGuard restore([&filled] { Restore(filled); });
    const TVariant answer = ScriptBinding()->Call(selecting, QStringLiteral("select"), {}, {}, {});
    TRecords* records = TRecords::FromVariant(answer);
    int32_t count = 0;
    for (int32_t i = 0; records && i < records->Count(); ++i) {
        auto* record = dynamic_cast<TDataRecord*>(records->Get(i));
        if (!record) continue;
        // The row's own text pattern is applied to the candidate. Fields are matched by name
        // because the record has its own field list and indexes; false tells that it lacks the
        // field.
        const QString shown = AView->LookupText([record](TClassField* AShown, TVariant& AValue) {
            TClassField* own = record->__Fields()->ByName(AShown->GetName());
            if (own) AValue = record->GetValueByIndex(own->Index());
            return own != nullptr;
        });
        // The text as the row shows the record, or as its class's caption field names it.
        const TClassField* caption = record->__Fields() ? record->__Fields()->CaptionField() : nullptr;
        const QString named = caption ? V2Str(record->GetValueByIndex(caption->Index())).trimmed() : QString();
        // One agreeing text is enough, ignoring case. The caption is compared without outer
        // blanks, the row text with the text as typed: "oak " finds a record with the caption
        // "Oak", though not through a row text "Oak".
        if (shown.compare(AText, Qt::CaseInsensitive) != 0 && named.compare(AText.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        ++count;
        ATaken = TRef<TDataRecord>(record);
    }
    return count;
}

// Turns typed text into a record. True means that the row is settled or there was nothing to
// resolve. False means that the user was sent elsewhere: to a button of the row, the chooser, a
// new record or back to the value.
bool TAttributesMask::DoSearchLookupAutoQuery(bool AForce) {
    TAttributesMask_FieldView* view = FocusedFieldView();
    TAttributesMask_Field* field = view ? view->Field() : nullptr;
    if (!field || view->ReadOnly() || !(field->IsSearchLookup() || field->IsMasterLookup()) || field->IsDataLinkLookup())
        return true;
    const TStateScope state(this, TState::fcsSelectingSearchLookup);
    QString typed;
    if (QWidget* editor = view->ValueEditor())
        if (TEditProperties* properties = EditorProperties(editor)) {
            TVariant value;
            GetEditorControlValue(editor, *properties, value, typed, dtVarString);
            typed = V2Str(value);
        }
    // Unchanged text needs no query, unless AForce asks for one. Empty text goes on and leads to
    // the chooser below.
    if (!AForce && !typed.isEmpty() && typed.compare(view->ValueText(), Qt::CaseInsensitive) == 0) return true;
    // A press on one of the row's buttons: the user is choosing through that button.
    if (QApplication::mouseButtons().testFlag(Qt::LeftButton)) {
        // The mouse is hit-tested now because the press itself has not been worked off by the
        // form; its position is first brought into viewport coordinates.
        const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
        TAttributesMaskHitTestInfo pressed;
        fView->GetHitTestInfo({}, TRect::At(at.x(), at.y()), true, pressed);
        if (pressed.View == view && IsButtonHitTest(pressed.HitTest)) {
            ValueEditorHide(false);
            return false;
        }
    }
    if (typed.trimmed().isEmpty()) {
        DoSearchLookup();
        return false;
    }
    TRef<TDataRecord> taken;
    const int32_t candidates = LookupCandidates(view, typed, taken);
    if (candidates == 0) {
        IDataClass* lookupClass = LookupClassOf(field);
        const int8_t answer =
            ShowMessage(SNotFound.arg(view->FieldLabel(), typed, lookupClass ? lookupClass->GetLabel() : QString()),
                        {UIResources::Text(UIResources::TUIFixedText::Add), UIResources::Text(UIResources::TUIFixedText::Search),
                         UIResources::Text(UIResources::TUIFixedText::Cancel)},
                        IDI_INFORMATION, 1, QString());
        // The answer is the button's index in the list above: 0 adds a record, 1 opens the search,
        // and any other answer is treated as Cancel.
        if (answer == 0) {
            DoAddLookup();
        } else if (answer == 1) {
            DoSearchLookup();
        } else {
            ValueEditorHide(false);
            SetSmartFocus();
        }
        return false;
    }
    // Several records answer to the text: the user chooses among them.
    if (candidates > 1) {
        DoSearchLookup();
        return false;
    }
    // Exactly one record matched, so it is taken without asking.
    SetModified(true);
    TakeLookupRecord(view, taken.get());
    view->RefreshData(true);
    fView->InvalidateView(view);
    FireLookupChanged(view);
    RowNavigate(htFieldValue);
    ValueEditorHide(false);
    SetSmartFocus();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Add and edit

void TAttributesMask::DoAddLookup() {
    TAttributesMask_FieldView* view = FocusedFieldView();
    TAttributesMask_Field* field = view ? view->Field() : nullptr;
    if (!field || !view->CanAddLookupRecord() || view->ReadOnly() || !field->IsLookup() || !view->CanAddLookup() ||
        field->IsDataLinkLookup())
        return;
    TStateScope state(this, TState::fcsAddingLookup);
    // The right to create is checked before any record exists, so a refusal leaves nothing behind.
    view->InitEditorFieldData();
    IDataClass* lookupClass = LookupClassOf(field);
    if (!lookupClass || !fClient) return;
    // Raises the access error; the state is normal again all the same.
    lookupClass->CheckRight(QStringLiteral("c"), true);
    // The callback captures this reference, which keeps the new record alive while its editor is
    // open.
    const TRef<TDataRecord> added = fClient->NewDataRecord(lookupClass, nullptr);
    const QPointer<TAttributesMask> self(this);
    const TRef<TView> keepView(view);
    ShowRecordEditor(
        added.get(),
        [self, keepView, added](bool ASaved) {
            if (!self) return;
            self->SetState(TState::fcsNormal);
            if (!ASaved || !self->fRoot->Exists(keepView.get())) return;
            auto* row = keepView->AsFieldView();
            try {
                // The editor may report success with the record still in editing; it is saved
                // before the row refers to it.
                if (added->IsEditing()) added->Save();
                self->TakeLookupRecord(row, added.get());
                // An open list lookup has its entries already loaded. The new record is appended
                // and the editor's data built again, otherwise the list would have no entry for
                // the value just taken.
                if (row->Field() && row->Field()->IsListLookup() && row->ValueEditor())
                    if (TDataRecords* records = row->LookupRecords()) {
                        records->Append(added.get(), false, false, false);
                        if (TEditProperties* properties = EditorProperties(row->ValueEditor())) {
                            InitListLookupEditorControlData(*properties, row->Field()->Field(),
                                                            TDataClassField::VisibilityFlag::inAttribute, records);
                            if (auto* combo = qobject_cast<TComboBoxEx*>(row->ValueEditor())) {
                                combo->Apply();
                                // The value is set again after Apply, so that the combo selects
                                // the new record among the rebuilt entries.
                                SetEditorControlValue(row->ValueEditor(), *properties, row->Value(), row->FieldDataType());
                            }
                        }
                    }
                row->RefreshData(true);
                self->RowNavigate(htFieldValue);
                self->ValueEditorHide(false);
                self->SetSmartFocus();
                self->FireLookupChanged(row);
            } catch (const Exception& e) {
                ShowException(e);
            }
        },
        BackToNormal(self));
    state.HandOver();
}

void TAttributesMask::DoEditLookup() {
    TAttributesMask_FieldView* view = FocusedFieldView();
    TAttributesMask_Field* field = view ? view->Field() : nullptr;
    if (!field || !view->CanEditLookupRecord() || !field->IsLookup() || view->ReadOnly() ||
        IsEmptyLookupValue(view->Value()) || !view->CanChangeLookup())
        return;
    TDataRecord* captured = fDataRecord;
    // The lookup is read from the bound record by the field's index; without a bound record or a
    // looked-up one there is nothing to open.
    TDataRecord* looked = captured ? captured->GetLookupValue(field->Index()) : nullptr;
    if (!looked) return;
    const TRef<TDataRecord> lookup(looked);
    // Holding the bound record also makes the later comparison by address reliable: its memory
    // cannot be reused for another record while the editor is open.
    const TRef<TDataRecord> bound(captured);
    TStateScope state(this, TState::fcsEditingLookup);
    const QPointer<TAttributesMask> self(this);
    const TRef<TView> keepView(view);
    ShowRecordEditor(
        lookup.get(),
        [self, keepView, lookup, bound](bool ASaved) {
            if (!self) return;
            self->SetState(TState::fcsNormal);
            if (!ASaved) return;
            try {
                // The looked-up record is saved even when the row has gone or the form shows
                // another record by now; only the steps on the row depend on those tests.
                if (lookup->IsEditing()) lookup->Save();
                if (!self->fRoot->Exists(keepView.get())) return;
                auto* row = keepView->AsFieldView();
                // Only into the record the form still shows.
                if (self->fDataRecord != bound.get()) return;
                // It is the same record as before, but setting it again lets the row be refreshed
                // from its edited contents.
                self->TakeLookupRecord(row, lookup.get());
                self->BeginUpdate();
                // The guard ends the update on an exception too, so a failing refresh or handler
                // cannot leave the form locked.
                const TScopeGuard release([control = self.data()] { control->EndUpdateQuietly(); });
                row->RefreshData(true);
                self->RowNavigate(htFieldValue);
                self->FireLookupChanged(row);
            } catch (const Exception& e) {
                ShowException(e);
            }
        },
        BackToNormal(self));
    state.HandOver();
}

// ---------------------------------------------------------------------------------------------
// Refresh

void TAttributesMask::DoRefreshLookup() {
    TAttributesMask_FieldView* view = FocusedFieldView();
    if (!view) return;
    const TWaitCursor wait;
    const TStateScope state(this, TState::fcsRefreshingLookup);
    if (view->PossibleValuesExist()) {
        if (!view->ReadOnly()) {
            // The editor is closed before the values are read again. If it refuses to close, the
            // refresh is given up and the editor stays as it is.
            if (!ValueEditorHide(true)) return;
            view->InitStaticLookupData(false);
            RowNavigate(htFieldValue);
        }
        return;
    }
    if (!view->Field() || !view->Field()->IsLookup()) return;
    // A read-only row has no edit to finish first, so its records are read again directly, whereas
    // read-only rows with possible values are left alone above.
    if (!view->ReadOnly() && !ValueEditorHide(true)) return;
    if (TDataRecords* records = view->LookupRecords()) records->Refresh(false);
    RowNavigate(htFieldValue);
}
