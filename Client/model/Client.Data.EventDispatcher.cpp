// The events of records and record sets.
#include "Client/model/Client.Data.EventDispatcher.h"

// The sending operations share one pattern: the interface named in the template argument picks the
// event, the count is worked out before the first subscriber is called, and the lambda makes the
// call. The lambdas capture the parameters by reference, so Deliver must have run them before it
// returns.
void TRecordEventDispatcher::DoOnBeforeSave(TRecord* ARecord) {
    Deliver<IOnRecordBeforeSave>(GetCount(), [&](IOnRecordBeforeSave* s) { s->OnRecordBeforeSave(ARecord); });
}

void TRecordEventDispatcher::DoOnAfterSave(TRecord* ARecord) {
    Deliver<IOnRecordAfterSave>(GetCount(), [&](IOnRecordAfterSave* s) { s->OnRecordAfterSave(ARecord); });
}

void TRecordEventDispatcher::DoBeforeDelete(TRecord* ARecord) {
    Deliver<IOnRecordBeforeDelete>(GetCount(),
                                   [&](IOnRecordBeforeDelete* s) { s->OnRecordBeforeDelete(ARecord); });
}

// The record pointer is still handed out after the delete, so the caller has to keep the object
// alive until this returns.
void TRecordEventDispatcher::DoAfterDelete(TRecord* ARecord) {
    Deliver<IOnRecordAfterDelete>(GetCount(),
                                  [&](IOnRecordAfterDelete* s) { s->OnRecordAfterDelete(ARecord); });
}

void TRecordEventDispatcher::DoBeforeEdit(TRecord* ARecord) {
    Deliver<IOnRecordBeforeEdit>(GetCount(), [&](IOnRecordBeforeEdit* s) { s->OnRecordBeforeEdit(ARecord); });
}

void TRecordEventDispatcher::DoAfterEdit(TRecord* ARecord) {
    Deliver<IOnRecordAfterEdit>(GetCount(), [&](IOnRecordAfterEdit* s) { s->OnRecordAfterEdit(ARecord); });
}

void TRecordEventDispatcher::DoBeforeCancel(TRecord* ARecord) {
    Deliver<IOnRecordBeforeCancel>(GetCount(),
                                   [&](IOnRecordBeforeCancel* s) { s->OnRecordBeforeCancel(ARecord); });
}

void TRecordEventDispatcher::DoAfterCancel(TRecord* ARecord) {
    Deliver<IOnRecordAfterCancel>(GetCount(),
                                  [&](IOnRecordAfterCancel* s) { s->OnRecordAfterCancel(ARecord); });
}

// Index and name are passed on as given; nothing here checks that they mean the same field.
void TRecordEventDispatcher::DoBeforeChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) {
    Deliver<IOnRecordBeforeChange>(GetCount(), [&](IOnRecordBeforeChange* s) {
        s->OnRecordBeforeChange(ARecord, AFieldIdx, AFieldName);
    });
}

void TRecordEventDispatcher::DoAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) {
    Deliver<IOnRecordAfterChange>(
        GetCount(), [&](IOnRecordAfterChange* s) { s->OnRecordAfterChange(ARecord, AFieldIdx, AFieldName); });
}

// Uses GetCount like most events, so values that subscribers compute are not refreshed while the
// dispatcher is disabled or locked.
void TRecordEventDispatcher::DoCalcFields(TRecord* ARecord) {
    Deliver<IOnRecordCalcFields>(GetCount(), [&](IOnRecordCalcFields* s) { s->OnRecordCalcFields(ARecord); });
}

// Counts with GetRegisteredCount, so a subscriber must be ready for this call even while the other
// record events are held back.
void TRecordEventDispatcher::DoUpdateStatusChanged(TRecord* ARecord, TRecordStatus APrevStatus,
                                                   TRecordStatus ANewStatus) {
    Deliver<IOnRecordUpdateStatusChanged>(GetRegisteredCount(), [&](IOnRecordUpdateStatusChanged* s) {
        s->OnRecordUpdateStatusChanged(ARecord, APrevStatus, ANewStatus);
    });
}

// With three subscribers, position 2 is called first and position 0 last. Only the two destroy
// events run in this direction.
void TRecordEventDispatcher::DoDestroy(TRecord* ARecord) {
    DeliverBackwards<IOnRecordDestroy>(GetCount(), [&](IOnRecordDestroy* s) { s->OnRecordDestroy(ARecord); });
}

// Chosen over the record form by the pointer type alone, so a bare nullptr argument would be
// ambiguous.
void TRecordEventDispatcher::DoDestroy(TRecords* ARecords) {
    DeliverBackwards<IOnRecordsDestroy>(GetCount(),
                                        [&](IOnRecordsDestroy* s) { s->OnRecordsDestroy(ARecords); });
}

void TRecordEventDispatcher::DoOpen(TRecords* ARecords) {
    Deliver<IOnRecordsOpen>(GetCount(), [&](IOnRecordsOpen* s) { s->OnRecordsOpen(ARecords); });
}

// AForceEvent swaps the count: the registered one reaches subscribers even while the dispatcher is
// disabled or locked. Unforced, GetCount gives 0 then and the event is dropped, not kept for
// later.
void TRecordEventDispatcher::DoClose(TRecords* ARecords, bool AForceEvent) {
    Deliver<IOnRecordsClose>(AForceEvent ? GetRegisteredCount() : GetCount(),
                             [&](IOnRecordsClose* s) { s->OnRecordsClose(ARecords); });
}

// Takes the same choice of count as DoClose, so a forced clear is also seen while events are off.
void TRecordEventDispatcher::DoClear(TRecords* ARecords, bool AForceEvent) {
    Deliver<IOnRecordsClear>(AForceEvent ? GetRegisteredCount() : GetCount(),
                             [&](IOnRecordsClear* s) { s->OnRecordsClear(ARecords); });
}

// Carries the set alone; the record is first passed by DoAfterInsert.
void TRecordEventDispatcher::DoBeforeInsert(TRecords* ARecords) {
    Deliver<IOnRecordsBeforeInsert>(GetCount(),
                                    [&](IOnRecordsBeforeInsert* s) { s->OnRecordsBeforeInsert(ARecords); });
}

void TRecordEventDispatcher::DoAfterInsert(TRecords* ARecords, TRecord* ARecord) {
    Deliver<IOnRecordsAfterInsert>(
        GetCount(), [&](IOnRecordsAfterInsert* s) { s->OnRecordsAfterInsert(ARecords, ARecord); });
}

// Both sort operations deliver through IOnRecordsSort and differ only in the method called, so a
// subscriber to one gets the other too.
void TRecordEventDispatcher::DoBeforeSort(TRecords* ARecords) {
    Deliver<IOnRecordsSort>(GetCount(), [&](IOnRecordsSort* s) { s->OnRecordsBeforeSort(ARecords); });
}

void TRecordEventDispatcher::DoAfterSort(TRecords* ARecords) {
    Deliver<IOnRecordsSort>(GetCount(), [&](IOnRecordsSort* s) { s->OnRecordsAfterSort(ARecords); });
}
