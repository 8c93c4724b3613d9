// The client's in-memory records and record sets.
#include "Client/model/Client.Data.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.TopologicalSort.h"
#include "Common/Common.Utils.h"

#include <memory>

namespace {

const QString SFieldDoesNotExist = QStringLiteral("Field %s Does not exist in records.");

// The comma list of a find: a comma or a blank separates names, a name in double quotes may
// hold either ("" inside stands for one quote).
QStringList SplitDelimited(const QString& AText) {
    // Text that is empty or blank gives an empty list. Traced: `A, "B ""x"", y" C` gives three
    // names, A, then B "x", y, then C, since a blank after a closing quote ends a name just as a
    // comma does. Two commas in a row give an empty name between them.
    QStringList result;
    const qsizetype n = AText.size();
    qsizetype i = 0;
    // Tabs, line breaks and other control characters count as blanks too, because their codes lie
    // below that of the space.
    const auto blank = [](QChar c) { return c.unicode() <= ' '; };
    while (i < n && blank(AText[i]))
        ++i;
    while (i < n) {
        QString item;
        if (AText[i] == u'"') {
            ++i;
            while (i < n) {
                if (AText[i] == u'"') {
                    if (i + 1 < n && AText[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText[i++];
            }
            // Text that follows a closing quote without a gap still belongs to the same name:
            // `"A"B` gives AB.
            while (i < n && !blank(AText[i]) && AText[i] != u',')
                item += AText[i++];
        } else {
            while (i < n && !blank(AText[i]) && AText[i] != u',')
                item += AText[i++];
        }
        result << item;
        while (i < n && blank(AText[i]))
            ++i;
        if (i < n && AText[i] == u',') {
            ++i;
            while (i < n && blank(AText[i]))
                ++i;
            // A comma at the very end stands for one more, empty name, so `A,` gives two entries.
            // The outer loop would stop here without adding it.
            if (i == n) result << QString();
        }
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TRecord

TRecord::TRecord(TSessionBase* ASession, TClassFields* AFields, TRecords* ARecords)
    : Tv8Object(ASession), fSession(ASession), fRecords(ARecords), fFields(AFields) {
    // The record keeps its own counted reference to the field list; the destructor gives it back.
    if (fFields) fFields->__AddRef();
    if (ARecords) {
        fReadOnly = ARecords->ReadOnly();
        fAutoEdit = ARecords->AutoEdit();
    }
    const size_t count = fFields ? size_t(fFields->Count()) : 0;
    // One block holds all the values, then all the old values, then one change byte per field:
    // with 3 fields, 6 variants followed by 3 bytes. The memory comes raw, so the variants are
    // constructed here explicitly and destroyed by hand in the destructor.
    fBlock = std::make_unique_for_overwrite<std::byte[]>(2 * count * sizeof(TVariant) + count);
    auto* values = reinterpret_cast<TVariant*>(fBlock.get());
    std::uninitialized_value_construct_n(values, 2 * count);
    fValues = std::span<TVariant>(values, count);
    fOldValues = std::span<TVariant>(values + count, count);
    // The flags come last because bytes can start at any address, while the variants need the
    // alignment that the start of the block gives them.
    fValueChanged = std::span<uint8_t>(reinterpret_cast<uint8_t*>(values + 2 * count), count);
    std::fill(fValueChanged.begin(), fValueChanged.end(), uint8_t(0));
}

TRecord::~TRecord() {
    // Subscribers are told first, while the values and the field list can still be read.
    if (fEventDispatcher) {
        try {
            fEventDispatcher->DoDestroy(this);
        } catch (...) { // NOLINT(bugprone-empty-catch): a destructor cannot report a subscriber's error
        }
        fEventDispatcher.reset();
    }
    // The old values lie directly behind the values, so one call over twice the count destroys
    // both halves. Freeing fBlock afterwards runs no variant destructor.
    std::destroy_n(fValues.data(), 2 * fValues.size());
    TClassFields::ReleaseAndNil(fFields);
}

// Writes straight to the storage: the read-only flag is not consulted, the status stays as it is,
// and no event goes out.
void TRecord::Clear() {
    for (size_t i = 0; i < fValues.size(); ++i) {
        fValues[i] = TVariant::Null();
        fOldValues[i] = TVariant::Null();
        fValueChanged[i] = 0;
    }
}

// Makes the current values the new baseline: they stay, and what Cancel could have put back is
// forgotten.
void TRecord::ResetChanges() {
    for (size_t i = 0; i < fValues.size(); ++i) {
        fOldValues[i] = TVariant::Null();
        fValueChanged[i] = 0;
    }
}

void TRecord::BeforeDataChange(int32_t AFieldIdx, const QString& AFieldName) {
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeChange(this, AFieldIdx, AFieldName); });
}

void TRecord::AfterDataChange(int32_t AFieldIdx, const QString& AFieldName) {
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterChange(this, AFieldIdx, AFieldName); });
}

// Gives null when the variant holds no interface, when the interface is not an IBaseInterface, or
// when the object behind it is of another class. The result is a plain pointer; no reference is
// taken for the caller.
TRecord* TRecord::FromVariant(const TVariant& V) {
    if (!V.IsInterface() || !V.RawInterface()) return nullptr;
    auto* base = dynamic_cast<IBaseInterface*>(V.RawInterface());
    return base ? dynamic_cast<TRecord*>(base->_obj()) : nullptr;
}

// A record without a set answers -1. Otherwise the set's active list is searched from the start,
// so the cost grows with the position.
int32_t TRecord::GetRecordIndex() const {
    return fRecords ? fRecords->IndexOf(const_cast<TRecord*>(this)) : -1;
}

TVariant TRecord::GetID() {
    return GetValueByName(KeyField());
}

// Takes the full route of SetValueByIndex, with change tracking, calculated fields and events. On
// a read-only record it does nothing.
void TRecord::SetID(const TVariant& V) {
    SetValueByName(KeyField(), V);
}

int32_t TRecord::IndexOfField(const QString& AName) const {
    return fFields ? fFields->IndexOfName(AName) : -1;
}

QString TRecord::NameOfField(int32_t AIndex) const {
    return fFields->Get(AIndex)->GetName();
}

// The result is never negative, which is why callers may cast it to size_t and index with it
// directly. AMethod puts the name of the calling method into the error.
int32_t TRecord::FieldIndexOrRaise(const QString& AName, const char* AMethod) const {
    const int32_t i = IndexOfField(AName);
    if (i < 0)
        throw EClientError(ClassName(), QString::fromLatin1(AMethod), -1, esError, SFieldDoesNotExist, AName);
    return i;
}

TVariant TRecord::GetValueByName(const QString& AName) const {
    return fValues[size_t(FieldIndexOrRaise(AName, "GetValueByName"))];
}

TVariant TRecord::GetOldValueByName(const QString& AName) const {
    return fOldValues[size_t(FieldIndexOrRaise(AName, "GetOldValueByName"))];
}

bool TRecord::GetValueIsChangedByName(const QString& AName) const {
    return fValueChanged[size_t(FieldIndexOrRaise(AName, "GetValueIsChangedByName"))] != 0;
}

// The index is used as given; the overload that takes a name checks it first and raises for an
// unknown field.
bool TRecord::IsValueEmpty(int32_t AFieldIdx) const {
    return !VarHasValue(fValues[size_t(AFieldIdx)]);
}

bool TRecord::IsValueEmpty(const QString& AFieldName) const {
    return IsValueEmpty(FieldIndexOrRaise(AFieldName, "IsValueEmpty"));
}

TBytes TRecord::GetValueHash(int32_t AIndex) const {
    return GetHashBytes(fValues[size_t(AIndex)]);
}

// Returns true when the value was replaced. False covers both a read-only record and a value that
// is the same already; in both cases no event is raised and no edit is begun.
bool TRecord::SetValueByIndex(int32_t AIndex, const TVariant& Value, bool ATrack, bool ACalc, bool ABefore,
                              bool AAfter) {
    if (fReadOnly) return false;
    const size_t i = size_t(AIndex);
    if (TVarUtils::IsSame(Value, fValues[i])) return false;
    // The name is wanted by the events alone, so a silent call skips the lookup.
    const QString name = (ABefore || AAfter) ? NameOfField(AIndex) : QString();
    if (ABefore) BeforeDataChange(AIndex, name);
    // The edit has to begin before the next test, or the first change of an automatic edit would
    // leave no old value behind.
    if (fAutoEdit && !IsEditing()) Edit();
    // The old value is kept at the first change only. Going from 5 to 7 to 9 leaves 5 as the old
    // value, so Cancel returns to 5 and not to 7.
    if (ATrack && IsEditing() && !fValueChanged[i]) {
        fOldValues[i] = fValues[i];
        fValueChanged[i] = 1;
    }
    fValues[i] = Value;
    // The status moves from usUnmodified alone, so a new record stays new however often it is
    // changed. The value is already in place when the status event goes out.
    if (ATrack && fStatus == usUnmodified && IsEditing()) SetStatus(usModified);
    // Calculated fields are brought up to date before the after-change event, so a subscriber
    // reads results that match the new value.
    if (ACalc) CalcFieldsSafe();
    if (AAfter) AfterDataChange(AIndex, name);
    return true;
}

bool TRecord::SetValueByName(const QString& AName, const TVariant& Value) {
    return SetValueByIndex(FieldIndexOrRaise(AName, "SetValueByName"), Value, true, true, true, true);
}

// A bare write: no read-only test, no comparison, no old value, no status change and no
// recalculation. With ANotify the event goes out even if the value is equal, and it bypasses
// AfterDataChange.
void TRecord::InternalSetValueByIndex(int32_t AFieldIdx, const TVariant& Value, bool ANotify) {
    fValues[size_t(AFieldIdx)] = Value;
    if (!ANotify) return;
    const QString name = NameOfField(AFieldIdx);
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterChange(this, AFieldIdx, name); });
}

// Setting true leaves a new record new, while setting false turns whatever status there is into
// usUnmodified.
void TRecord::SetModified(bool V) {
    if (!V)
        SetStatus(usUnmodified);
    else if (fStatus != usNew)
        SetStatus(usModified);
}

void TRecord::SetStatus(TRecordStatus AStatus) {
    if (fStatus == AStatus) return;
    const TRecordStatus previous = fStatus;
    // The status is stored before the event, so a subscriber that asks the record sees the new
    // one; the previous one travels as an argument.
    fStatus = AStatus;
    Notify([&](TRecordEventDispatcher& d) { d.DoUpdateStatusChanged(this, previous, AStatus); });
}

void TRecord::CalcFieldsSafe() {
    // CalcFields may set fields through SetValueByIndex, which asks for a recalculation again. The
    // flag ends that recursion at the first level, and the guard lowers it even when CalcFields
    // throws.
    if (CalculatingFields()) return;
    SetCalculatingFields(true);
    const TScopeGuard done([this] { SetCalculatingFields(false); });
    CalcFields();
    Notify([&](TRecordEventDispatcher& d) { d.DoCalcFields(this); });
}

void TRecord::CheckMustFields() {
    // The names are gathered first and raised together, so two empty mandatory fields give one
    // error with two lines instead of stopping at the first.
    QString text;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TClassField* field = fFields->Get(i);
        // System fields are the model's and the server's to fill: a committed document has no
        // working version, however mandatory the field is while it is checked out.
        if (field->GetLevel() != 0 || field->IsCalculated() || field->IsSystem() || !field->IsMust() ||
            !IsValueEmpty(i))
            continue;
        text +=
            Format(QStringLiteral("Field %s is missing a value"), field->GetName()) + QStringLiteral("\r\n");
    }
    if (!text.isEmpty())
        throw EClientError(ClassName(), QStringLiteral("CheckMustFields"), -1, esError, text);
}

void TRecord::Edit() {
    BeforeEdit();
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeEdit(this); });
    // A count and not a flag: each Edit adds one, and each completed Save or Cancel takes one back
    // while it is above zero. A BeforeEdit that throws leaves it untouched.
    ++fEditLock;
    AfterEdit();
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterEdit(this); });
}

void TRecord::Save() {
    if (fReadOnly) return;
    // Runs before anything is altered, so a missing value raises with status, changes and edit
    // count as they were.
    CheckMustFields();
    // Kept for AfterSave, which runs when the status is already usUnmodified and could no longer
    // tell a new record from a changed one.
    const TRecordStatus entry = fStatus;
    const bool changed = IsChanged();
    // A record without changes counts as modified while it is being saved, so BeforeSave and the
    // subscribers meet it in that state. A refusal by BeforeSave takes the mark back.
    if (!changed) SetModified(true);
    bool proceed = true;
    BeforeSave(proceed);
    if (!proceed) {
        if (!changed) SetModified(false);
        return;
    }
    Notify([&](TRecordEventDispatcher& d) { d.DoOnBeforeSave(this); });
    if (fEditLock > 0) --fEditLock;
    // From here on the saved values are the baseline, and a later Cancel returns to them. This
    // comes before the status event and AfterSave, which therefore see no pending changes.
    ResetChanges();
    SetModified(false);
    AfterSave(entry);
    Notify([&](TRecordEventDispatcher& d) { d.DoOnAfterSave(this); });
}

void TRecord::Delete() {
    if (IsDeleted()) return;
    // The set may hold the last reference, and Remove drops it; without this one the record could
    // be gone before the lines below have run.
    const TRef<TRecord> self(this);
    bool proceed = true;
    bool keep = false;
    BeforeDelete(proceed, keep);
    if (!proceed) return;
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeDelete(this); });
    const bool wasNew = IsNew();
    // Removal from the set's own list clears fRecords through the list's notification, so the
    // pointer is saved for the steps that follow.
    TRecords* set = fRecords;
    if (set) set->Remove(this);
    // Written directly, so no status event is raised; subscribers hear of the deletion through
    // DoAfterDelete.
    fStatus = usDeleted;
    AfterDelete(set);
    // The record may no longer point to its set, so both dispatchers are called by hand, the set's
    // through the saved pointer.
    if (fEventDispatcher) fEventDispatcher->DoAfterDelete(this);
    if (set && set->fEventDispatcher) set->fEventDispatcher->DoAfterDelete(this);
    // BeforeDelete decides through keep whether the set remembers the record. One that was still
    // new is left out even then.
    if (keep && set && !wasNew) set->fDeletedList->Add(TRef<IzevRecord>(this));
}

void TRecord::Cancel() {
    // With nothing to take back, one edit level is returned and no cancel event is raised.
    if (fStatus != usNew && fStatus != usModified) {
        if (fEditLock > 0) --fEditLock;
        return;
    }
    // A new record leaves its set further down, which may drop the last other reference to it.
    const TRef<TRecord> self(this);
    BeforeCancel();
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeCancel(this); });
    if (fEditLock > 0) --fEditLock;
    for (size_t i = 0; i < fValues.size(); ++i) {
        // Fields without the flag were not changed and have no old value stored; restoring them
        // would wipe good values.
        if (!fValueChanged[i]) continue;
        fValues[i] = fOldValues[i];
        fOldValues[i] = TVariant::Null();
        fValueChanged[i] = 0;
    }
    const bool wasNew = fStatus == usNew;
    // Written directly, so the status event stays out; a new record ends as usNewDeleted and goes
    // on to leave its set.
    fStatus = wasNew ? usNewDeleted : usUnmodified;
    AfterCancel();
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterCancel(this); });
    if (!wasNew || !fRecords) return;
    // Saved because Remove can clear fRecords. The before-delete event still finds the record in
    // the set; the after-delete events are sent by hand, as in Delete.
    TRecords* set = fRecords;
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeDelete(this); });
    set->Remove(this);
    if (fEventDispatcher) fEventDispatcher->DoAfterDelete(this);
    if (set->fEventDispatcher) set->fEventDispatcher->DoAfterDelete(this);
}

void TRecord::AfterMassChange() {
    // While the set copies many records at once, the single records keep quiet. Otherwise index -1
    // with an empty name reports a change that is not tied to one field.
    if (fRecords && fRecords->fAssignCopyingData) return;
    AfterDataChange(-1, QString());
}

void TRecord::Assign(TRecord* ASource) {
    if (!ASource || ASource == this) return;
    fSession = ASource->fSession;
    fStatus = ASource->fStatus;
    // Fields are matched by position, not by name as in Copy. With 5 fields here and 3 in the
    // source, the last 2 keep what they hold.
    const size_t count = std::min(fValues.size(), ASource->fValues.size());
    for (size_t i = 0; i < count; ++i) {
        fValues[i] = ASource->fValues[i];
        // Flags and old values come along with the status, so the pending changes of the source
        // can be cancelled here too. The set this record belongs to and its edit count stay its
        // own.
        fValueChanged[i] = ASource->fValueChanged[i];
        fOldValues[i] = ASource->fOldValues[i];
    }
    AfterMassChange();
}

void TRecord::Copy(TRecord* ASource) {
    if (!ASource || ASource == this) return;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const int32_t j = ASource->IndexOfField(NameOfField(i));
        // Fields are matched by name; one that the source lacks keeps its value, old value and
        // flag.
        if (j < 0) continue;
        const TVariant& source = ASource->fValues[size_t(j)];
        const bool differs = !TVarUtils::IsSame(fValues[size_t(i)], source);
        // The flag tells whether this copy changed the field. From "A" to "B" leaves "A" as the
        // old value with the flag set, while an equal value clears the flag.
        fValueChanged[size_t(i)] = differs;
        if (!differs) continue;
        fOldValues[size_t(i)] = fValues[size_t(i)];
        fValues[size_t(i)] = source;
        if (fStatus == usUnmodified && IsEditing()) SetStatus(usModified);
    }
    AfterMassChange();
}

void TRecord::Load(IData* AData, int32_t AIndex) {
    if (!AData) throw Exception(QStringLiteral("TRecord.Load called with invalid IData"));
    if (AIndex < 0 || AIndex >= AData->GetRecordsCount())
        throw Exception(QStringLiteral("TRecord.Load called with invalid IData record index"));
    // Values are written directly and looked up by field name, without tracking or change events.
    for (int32_t i = 0; i < FieldCount(); ++i)
        fValues[size_t(i)] = AData->GetValueByName(AIndex, NameOfField(i));
    const QStringList& columns = AData->GetFields();
    const bool hasAcl = columns.contains(QStringLiteral("ACL"), Qt::CaseInsensitive);
    // Data without an ACL column leaves the record with an empty fAcl, whatever it held before.
    fAcl = hasAcl ? TVarUtils::VariantToAnsiString(AData->GetValueByName(AIndex, QStringLiteral("ACL")))
                  : QByteArray();
    fStatus = usUnmodified;
    CalcFieldsSafe();
}

QString TRecord::CacheDir() {
    if (!fRecords) return QString();
    const QString base = fRecords->CacheDir();
    // Without a folder of the set there is nothing to be relative to; the key comes from the
    // server and must not lead out of the set's folder.
    if (base.isEmpty()) return QString();
    // Each record has a folder of its own below the set's: ID 42 gives ID42/ there.
    return TPathHelper::ResolveUnderRoot(base, QStringLiteral("ID") + V2Str(GetID())) + u'/';
}

void TRecord::ClearCache(bool AForce) {
    const QString folder = CacheDir();
    // An empty name means there is no folder for this record, and then nothing is deleted.
    if (!folder.isEmpty()) Cache().DeleteData(folder, AForce);
}

TRef<TRecord> TRecord::Detach() {
    // Taken before Remove, which may drop the set's reference. The returned reference passes the
    // record on to the caller.
    TRef<TRecord> self(this);
    if (TRecords* set = fRecords) {
        set->Remove(this);
        // Cleared here as well, because the removal notification sits on a set's own list and does
        // not do it for a record taken from a shared one.
        fRecords = nullptr;
    }
    return self;
}

void TRecord::Subscribe(IUnknown* ASync, bool AHighPriority) {
    // The dispatcher is created with the first subscription, so a record nobody listens to carries
    // none.
    if (!fEventDispatcher) fEventDispatcher = EventDispatcherClass()(this);
    fEventDispatcher->Subscribe(ASync, AHighPriority);
}

void TRecord::Unsubscribe(IUnknown* ASync) {
    if (fEventDispatcher) fEventDispatcher->Unsubscribe(ASync);
}

bool TRecord::GetLockEvents() {
    // The event lock belongs to the set. A record without one reports no lock, and the three
    // methods below do nothing for it.
    return fRecords && fRecords->GetLockEvents();
}

void TRecord::SetLockEvents(bool V) {
    if (fRecords) fRecords->SetLockEvents(V);
}

void TRecord::LockEvents_() {
    if (fRecords) fRecords->LockEvents_();
}

void TRecord::UnlockEvents() {
    if (fRecords) fRecords->UnlockEvents();
}

// ---------------------------------------------------------------------------------------------
// TRecords

TRecords::TRecords(TSessionBase* ASession, TClassFields* AFields)
    : Tv8Object(ASession), fList(std::make_shared<TRecordList>()), fActiveList(fList),
      fDeletedList(std::make_shared<TRecordList>()), fSession(ASession), fFields(AFields) {
    // Both list pointers start at the same list; Assign may later point the active one at another
    // set's. The notification belongs to the own list, and the deleted list has none.
    InstallRemovalNotification(*fList);
    if (fFields) fFields->__AddRef();
}

TRecords::~TRecords() {
    if (fEventDispatcher) {
        try {
            fEventDispatcher->DoDestroy(this);
        } catch (...) { // NOLINT(bugprone-empty-catch): a destructor cannot report a subscriber's error
        }
        fEventDispatcher.reset();
    }
    fDeletingRecords = true;
    // A set that shares another set's lists only lets go of them: the records stay the source's.
    fActiveList.reset();
    fDeletedList.reset();
    // A list that a sharing set still holds outlives this set: its records stop naming it.
    if (fList.use_count() > 1) {
        // The callback has captured this set, so it must go before the set does.
        fList->OnNotify() = nullptr;
        for (const TRef<IzevRecord>& item : fList->List())
            if (AsRecord(item.get())->fRecords == this) AsRecord(item.get())->fRecords = nullptr;
    }
    fList.reset();
    TClassFields::ReleaseAndNil(fFields);
}

void TRecords::InstallRemovalNotification(TRecordList& AList) {
    AList.OnNotify() = [this](const TRef<IzevRecord>& AItem, TListNotification AAction) {
        // Additions are ignored, and a record that names a different set keeps that pointer: a
        // list can hold records attached elsewhere.
        if (AAction == TListNotification::cnAdded || !AItem) return;
        TRecord* record = AsRecord(AItem.get());
        if (record->fRecords == this) record->fRecords = nullptr;
    };
}

void TRecords::Open() {
    Notify([&](TRecordEventDispatcher& d) { d.DoOpen(this); });
    // Raised after the event, so the set does not yet count as fetched while the subscribers
    // handle DoOpen.
    fDataFetched = true;
}

void TRecords::Refresh(bool AClearCache) {
    if (AClearCache) {
        const QString folder = CacheDir();
        if (!folder.isEmpty()) Cache().DeleteData(folder, false);
    }
    fDataFetched = false;
    // Load appends to what is there, so without this step a reopened set would hold old and new
    // records side by side.
    Clear();
    Open();
}

void TRecords::Close() {
    // Closing a set that was not opened, or closing it twice, raises no event.
    if (!fDataFetched) return;
    fDataFetched = false;
    Clear();
    Notify([&](TRecordEventDispatcher& d) { d.DoClose(this, false); });
}

void TRecords::ClearCache(bool AForce) {
    const QString folder = CacheDir();
    if (!folder.isEmpty()) Cache().DeleteData(folder, AForce);
}

TRecord* TRecords::AppendLoaded(TRef<TRecord>&& ARecord) {
    TRecord* record = ARecord.get();
    // The main list's notification speaks only of records leaving it.
    fList->Items().push_back(TRef<IzevRecord>(std::move(ARecord)));
    return record;
}

void TRecords::MarkAdded(TRecord* ARecord) {
    // One open edit, which a single Save or Cancel ends. Both fields are written directly, without
    // edit or status events.
    ARecord->fEditLock = 1;
    ARecord->fStatus = usNew;
}

TRecord* TRecords::Add() {
    BeforeAdd();
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeInsert(this); });
    fDataFetched = true;
    const TRef<TRecord> record = CreateRecord();
    // With the flags up, SetValueByIndex stores no old values: a new record has no earlier state
    // worth keeping.
    std::fill(record->fValueChanged.begin(), record->fValueChanged.end(), uint8_t(1));
    record->InitDefaultValues();
    // Follows the defaults, so whatever status or edit count setting them has left is overwritten.
    MarkAdded(record.get());
    fActiveList->Add(TRef<IzevRecord>(record.get()));
    AfterAdd(record.get());
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterInsert(this, record.get()); });
    // The list keeps the record alive from here on; the local reference ends with this method.
    return record.get();
}

TRecord* TRecords::Insert(int32_t AtIndex, TRecord* ARecord, bool AMakeCopy, bool ALockEvents) {
    if (ALockEvents) LockEvents_();
    // The events are unlocked on every way out, an exception included.
    const TScopeGuard unlock([&] {
        if (ALockEvents) UnlockEvents();
    });
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeInsert(this); });
    if (!AMakeCopy) {
        fActiveList->Insert(AtIndex, TRef<IzevRecord>(ARecord));
        // Without a copy the very same record goes into the list and names this set from now on;
        // it is not taken out of a set it was in before.
        ARecord->fRecords = this;
        Notify([&](TRecordEventDispatcher& d) { d.DoAfterInsert(this, ARecord); });
        return ARecord;
    }
    fDataFetched = true;
    const TRef<TRecord> copy = CreateRecord();
    copy->Assign(ARecord);
    // Assign has just copied the source's status, so the mark as new has to come after it.
    MarkAdded(copy.get());
    fActiveList->Insert(AtIndex, TRef<IzevRecord>(copy.get()));
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterInsert(this, copy.get()); });
    return copy.get();
}

TRecord* TRecords::Append(TRecord* ARecord, bool AMakeCopy, bool ALockEvents, bool Attach) {
    if (ALockEvents) LockEvents_();
    const TScopeGuard unlock([&] {
        if (ALockEvents) UnlockEvents();
    });
    if (AMakeCopy) {
        TRecord* record = Add();
        // Assign runs after Add, so the copy ends with the source's status and change flags, while
        // the edit count that Add has set remains.
        record->Assign(ARecord);
        return record;
    }
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeInsert(this); });
    fActiveList->Add(TRef<IzevRecord>(ARecord));
    // Without Attach the record goes on naming the set it had, and its own Delete or Cancel then
    // acts on that one.
    if (Attach) ARecord->fRecords = this;
    Notify([&](TRecordEventDispatcher& d) { d.DoAfterInsert(this, ARecord); });
    return ARecord;
}

void TRecords::Append(TRecords* ARecords, bool AMakeCopy, bool ALockEvents) {
    if (!ARecords || ARecords == this) return;
    if (ALockEvents) LockEvents_();
    const TScopeGuard unlock([&] {
        if (ALockEvents) UnlockEvents();
    });
    // The source's records as they stand now: appending without a copy may share a list.
    const std::vector<TRef<IzevRecord>> records = ARecords->fActiveList->Items();
    for (const TRef<IzevRecord>& record : records)
        Append(AsRecord(record.get()), AMakeCopy, true, true);
}

void TRecords::Delete(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= Count()) return;
    const TRef<TRecord> record(Get(AIndex));
    // TRecord::Delete takes the record out of the set it names. In a shared list that may be
    // another set, so it names this one for the duration, and gets its former set back if the
    // deletion was refused.
    TRecords* previous = record->fRecords;
    record->fRecords = this;
    record->Delete();
    // A record that left the set keeps no pointer to it: the set may go before the record does.
    if (fActiveList->IndexOf(TRef<IzevRecord>(record.get())) >= 0)
        record->fRecords = previous;
    else if (record->fRecords == this)
        record->fRecords = nullptr;
}

void TRecords::DeleteAll() {
    // Backwards, because a deletion moves the later records down by one. A record whose deletion
    // is refused stays, and the loop passes on to the one before it.
    for (int32_t i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TRecords::Clear() {
    // Works on the own list alone: a list shared from another set is left as it is. An empty list
    // raises no clear event.
    if (fList->Count() == 0) return;
    fDeletingRecords = true;
    const TScopeGuard done([this] { fDeletingRecords = false; });
    fList->Clear();
    Notify([&](TRecordEventDispatcher& d) { d.DoClear(this, false); });
}

int32_t TRecords::IndexOf(TRecord* ARecord) const {
    if (!ARecord) return -1;
    // Records are compared by identity, so another record with the same values is not found.
    const std::vector<TRef<IzevRecord>>& items = fActiveList->List();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == static_cast<IzevRecord*>(ARecord)) return int32_t(i);
    return -1;
}

void TRecords::Remove(TRecord* ARecord) {
    const int32_t i = IndexOf(ARecord);
    if (i >= 0) Remove(i);
}

void TRecords::Remove(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= Count()) return;
    // Keeps the record alive between the two removals, and the second one needs it to search by.
    const TRef<IzevRecord> held = (*fActiveList)[AIndex];
    fActiveList->Delete(AIndex);
    // When the active list is another set's, the own list may hold the record as well.
    if (fList != fActiveList) fList->Remove(held);
}

void TRecords::ReplaceOrder(std::vector<TRef<IzevRecord>>&& AOrder) {
    // The same records in another order: no record comes or goes, so nobody is told.
    fList->Items().swap(AOrder);
}

void TRecords::Reverse() {
    // The before and after events frame the change, and the guard sends the second when the method
    // is left.
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeSort(this); });
    const TScopeGuard after([this] { Notify([&](TRecordEventDispatcher& d) { d.DoAfterSort(this); }); });
    // A set that shares another set's data reverses the shared list in place, so that both sets
    // keep a list that is there.
    std::vector<TRef<IzevRecord>>& items = fActiveList->Items();
    std::reverse(items.begin(), items.end());
}

void TRecords::Sort(const TRecordComparison& AComparer, bool AFireSortEvent) {
    // Without AFireSortEvent the sort is silent; with it the guard sends the after event even if
    // the comparer throws.
    if (AFireSortEvent) Notify([&](TRecordEventDispatcher& d) { d.DoBeforeSort(this); });
    const TScopeGuard after([&] {
        if (AFireSortEvent) Notify([&](TRecordEventDispatcher& d) { d.DoAfterSort(this); });
    });
    fActiveList->Sort([&](const TRef<IzevRecord>& A, const TRef<IzevRecord>& B) {
        return AComparer(AsRecord(A.get()), AsRecord(B.get()));
    });
}

void TRecords::TopologicalSort(const TRecordDependencies& AGetElementDependencies) {
    // ReplaceOrder writes to the own list, so a shared active list would not receive the new
    // order.
    Assert(fActiveList == fList, "Cannot Topologically Sort shared records!");
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeSort(this); });
    const TScopeGuard after([this] { Notify([&](TRecordEventDispatcher& d) { d.DoAfterSort(this); }); });
    TTopologicalSort<TRecord*> sorter([](TRecord* const& A, TRecord* const& B) { return A == B; });
    const int32_t count = fList->Count();
    sorter.ReserveNodes(count);
    // All records are nodes before the first dependency is added, so a record may depend on one
    // that stands later in the list.
    for (int32_t i = 0; i < count; ++i)
        sorter.AddNode(fList->Record(i));
    for (int32_t i = 0; i < count; ++i) {
        TRecord* record = fList->Record(i);
        for (TRecord* dependency : AGetElementDependencies(record))
            if (dependency) sorter.AddDependency(record, dependency);
    }
    TList<TRecord*> sorted;
    sorter.Sort(sorted);
    std::vector<TRef<IzevRecord>> order;
    order.reserve(size_t(sorted.Count()));
    for (TRecord* record : sorted)
        order.emplace_back(record);
    ReplaceOrder(std::move(order));
}

void TRecords::NamedTopologicalSort(const TRecordName& AGetElementName,
                                    const TRecordDependencyNames& AGetElementDependencyNames) {
    Assert(fActiveList == fList, "Cannot Topologically Sort shared records!");
    // With one record or none there is no order to find, and the sort events are left out too.
    if (fList->Count() <= 1) return;
    Notify([&](TRecordEventDispatcher& d) { d.DoBeforeSort(this); });
    const TScopeGuard after([this] { Notify([&](TRecordEventDispatcher& d) { d.DoAfterSort(this); }); });
    TNamedTopologicalSort<TRecord*> sorter;
    const int32_t count = fList->Count();
    sorter.ReserveNodes(count);
    for (int32_t i = 0; i < count; ++i)
        sorter.AddNode(AGetElementName(fList->Record(i)), fList->Record(i));
    for (int32_t i = 0; i < count; ++i) {
        TRecord* record = fList->Record(i);
        const QString name = AGetElementName(record);
        // An empty name means no dependency and is skipped.
        for (const QString& dependency : AGetElementDependencyNames(record))
            if (!dependency.isEmpty()) sorter.AddDependency(name, dependency);
    }
    TList<TRecord*> sorted;
    sorter.Sort(sorted);
    std::vector<TRef<IzevRecord>> order;
    order.reserve(size_t(sorted.Count()));
    for (TRecord* record : sorted)
        order.emplace_back(record);
    // A record whose name another record took is not lost: it stays in the set, at the end.
    for (int32_t i = 0; i < count; ++i)
        if (!sorted.Contains(fList->Record(i))) order.emplace_back(fList->Record(i));
    ReplaceOrder(std::move(order));
}

bool TRecords::FindValuesEqual(const TVariant& A, const TVariant& B, bool ACaseInsensitive) {
    const TVarType a = A.VType();
    const TVarType b = B.VType();
    const TVarType both = a & b;
    const bool text = both == varOleStr || both == varString || both == varUString;
    constexpr TVarType textBits = 0x002 | 0x008 | 0x100;
    // Equal types that are not text, and different types without any of these bits, go to
    // SameValue. Text against a number is compared as text, so "42" finds 42. ACaseInsensitive
    // matters only on that path.
    if (!text && (a == b || (!(a & textBits) && !(b & textBits)))) return A.SameValue(B);
    return V2Str(A).compare(V2Str(B), ACaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

TRecord* TRecords::InternalFind(const TRecordList& AList, const QString& AFields, const TVariant& AValues,
                                bool ACaseInsensitive) {
    // An empty list answers before the field names are looked at, so a wrong or empty name raises
    // only when there are records.
    if (AList.Count() == 0) return nullptr;
    if (AFields.isEmpty()) throw Exception(QStringLiteral("Fields value cannot be empty in Locate"));
    // The first record's field list serves for the whole search, so the records must share one
    // layout.
    TClassFields* fields = AList.Record(0)->fFields;
    // With an array, AFields is split and value n belongs to name n. Otherwise AFields is taken
    // whole as a single name, commas and blanks included.
    if (AValues.IsArray()) {
        const QStringList names = SplitDelimited(AFields);
        std::vector<int32_t> positions;
        for (const QString& name : names) {
            const int32_t i = fields->IndexOfName(name);
            if (i < 0) throw Exception(Format(QStringLiteral("Field %s Does not exits."), name));
            positions.push_back(i);
        }
        const TVariantArray values = TVarUtils::VariantToVariantArray(AValues);
        for (int32_t r = 0; r < AList.Count(); ++r) {
            TRecord* record = AList.Record(r);
            bool all = true;
            // A name without a value matches nothing: fields `A,B` with one value find no record.
            // With three values the third is ignored.
            for (size_t n = 0; n < positions.size() && all; ++n)
                all = n < size_t(values.size()) && FindValuesEqual(record->fValues[size_t(positions[n])],
                                                                   values[qsizetype(n)], ACaseInsensitive);
            if (all) return record;
        }
        return nullptr;
    }
    const int32_t i = fields->IndexOfName(AFields);
    if (i < 0) throw Exception(Format(QStringLiteral("Field %s Does not exist."), AFields));
    for (int32_t r = 0; r < AList.Count(); ++r)
        if (FindValuesEqual(AList.Record(r)->fValues[size_t(i)], AValues, ACaseInsensitive))
            return AList.Record(r);
    return nullptr;
}

TRecords* TRecords::FromVariant(const TVariant& V) {
    if (!V.IsInterface() || !V.RawInterface()) return nullptr;
    auto* base = dynamic_cast<IBaseInterface*>(V.RawInterface());
    return base ? dynamic_cast<TRecords*>(base->_obj()) : nullptr;
}

void TRecords::Subscribe(IUnknown* ASync, bool AHighPriority) {
    if (!fEventDispatcher) fEventDispatcher = EventDispatcherClass()(this);
    fEventDispatcher->Subscribe(ASync, AHighPriority);
}

void TRecords::Unsubscribe(IUnknown* ASync) {
    if (fEventDispatcher) fEventDispatcher->Unsubscribe(ASync);
}

void TRecords::Load(IData* AData) {
    // Set even when there is no data, so the set then counts as fetched and empty.
    fDataFetched = true;
    if (!AData) return;
    const QStringList& columns = AData->GetFields();
    const auto column = [&](const QString& name) {
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (columns[c].compare(name, Qt::CaseInsensitive) == 0) return int32_t(c);
        return -1;
    };
    const int32_t fieldCount = fFields ? fFields->Count() : 0;
    // Columns are looked up once, before the rows. With fields ID and Name and columns name, acl
    // and id, the map is 2, 0 and acl is 1; -1 marks a field without a column.
    std::vector<int32_t> map(static_cast<size_t>(fieldCount));
    for (int32_t f = 0; f < fieldCount; ++f)
        map[size_t(f)] = column(fFields->Get(f)->GetName());
    const int32_t acl = column(QStringLiteral("ACL"));
    const QString source = AData->GetSource();
    const int32_t rows = AData->GetRecordsCount();
    for (int32_t r = 0; r < rows; ++r) {
        bool accept = true;
        OnLoadingRecord(source, r, accept);
        // A refused row costs no record, and OnLoadedRecord is not called for it.
        if (!accept) continue;
        TRef<TRecord> record = CreateRecord();
        // A field without a column keeps what CreateRecord gave it.
        for (int32_t f = 0; f < fieldCount; ++f)
            if (map[size_t(f)] >= 0) record->fValues[size_t(f)] = AData->GetValue(r, map[size_t(f)]);
        if (acl >= 0) record->fAcl = TVarUtils::VariantToAnsiString(AData->GetValue(r, acl));
        record->fStatus = usUnmodified;
        // The record is in the list before its fields are calculated, so the calculation and
        // OnLoadedRecord can find it there. No insert events are raised.
        TRecord* loaded = AppendLoaded(std::move(record));
        loaded->CalcFieldsSafe();
        OnLoadedRecord(source, r, loaded);
    }
}

void TRecords::Assign(TRecords* Source) {
    if (!Source || Source == this) return;
    fSession = Source->fSession;
    // Comes before the events are locked, so subscribers can still hear that the old records went.
    Clear();
    fDataFetched = Source->fDataFetched;
    LockEvents_();
    fAssignCopyingData = true;
    {
        const TScopeGuard done([this] {
            fAssignCopyingData = false;
            UnlockEvents();
        });
        if (fAssignCopyData) {
            // Sharing repoints the active and deleted lists to the source's, so later changes show
            // in both sets; the own list stays empty. Otherwise each record is copied, with its
            // status and pending changes.
            if (fShareData) {
                fActiveList = Source->fActiveList;
                fDeletedList = Source->fDeletedList;
            } else {
                for (const TRef<IzevRecord>& item : Source->fActiveList->List()) {
                    const TRef<TRecord> record = CreateRecord();
                    record->Assign(AsRecord(item.get()));
                    fActiveList->Add(TRef<IzevRecord>(record.get()));
                }
                for (const TRef<IzevRecord>& item : Source->fDeletedList->List()) {
                    const TRef<TRecord> record = CreateRecord();
                    record->Assign(AsRecord(item.get()));
                    // A deleted record belongs to no set, so its copy must not name this one.
                    record->fRecords = nullptr;
                    fDeletedList->Add(TRef<IzevRecord>(record.get()));
                }
            }
        }
    }
    // The guard has ended with the block above, so this single event goes out after the lock is
    // released and stands for the whole assignment.
    if (fDataFetched) Notify([&](TRecordEventDispatcher& d) { d.DoOpen(this); });
}

void TRecords::Copy(TRecords* Source) {
    if (!Source || Source == this) return;
    LockEvents_();
    fAssignCopyingData = true;
    const TScopeGuard done([this] {
        fAssignCopyingData = false;
        UnlockEvents();
    });
    // With copying switched off nothing is merged; the guard still lifts the lock.
    if (!fAssignCopyData) return;
    // A snapshot, because Add can grow the very list being walked when both sets share it.
    const std::vector<TRef<IzevRecord>> records = Source->fActiveList->Items();
    for (const TRef<IzevRecord>& item : records) {
        TRecord* source = AsRecord(item.get());
        // Records are merged by ID and none is removed: with 1 and 2 here and 2 and 3 in the
        // source, 2 is updated, 3 is added and 1 stays. Edit comes first so that the copy can mark
        // an unmodified record as modified.
        TRecord* target = GetByID(source->GetID());
        if (target)
            target->Edit();
        else
            target = Add();
        target->Copy(source);
    }
}

#include "moc_Client.Data.cpp"
