/*
 * Reads the rows of one data class from the server into a record set and sends its changes back.
 * Open asks the session for tables and passes them to Load, and CreateRecord hands new records the
 * set's options. Reads run under the set's transaction when it has one; StartTransaction acquires
 * it on first need.
 */
#include "Client.DataRecords.h"

#include "Client.DataRecord.h"
#include "Client.Session.h"

TDataRecords::TDataRecords(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, bool ACheckSecurity)
    : TRecords(ASession, AClass->GetNormalizedFields()), fDataClass(ADataClass), fClass(AClass),
      fClientSession(ASession), fCheckSecurity(ACheckSecurity), fOptions(new TDataRecordsOptions()) {}

TDataRecords::~TDataRecords() {
    // The records go before the class they were made over.
    Clear();
}

void TDataRecords::Open() {
    // A memory class lives only here: nothing to read, nothing to announce.
    if (fClass->IsMemoryClass()) {
        SetOpened(true);
        return;
    }
    // Events stay locked from the clearing to the last loaded table. Both exits unlock them, and
    // TRecords::Open runs after the unlock, so what it announces is not held back.
    LockEvents_();
    try {
        Clear();
        const TDataArray tables = fClientSession->RecordsRead(fTransaction.get(), fClass.get(), nullptr, false,
                                                              nullptr, nullptr, fOptions->MaxRecordCount, fCheckSecurity);
        for (const TRef<IData>& table : tables)
            Load(table.get());
    } catch (...) {
        UnlockEvents();
        throw;
    }
    UnlockEvents();
    TRecords::Open();
}

TRef<TRecords> TDataRecords::CreateRecords() {
    // The new set shares session, class and security switch, but starts with options of its own
    // and without a transaction.
    return TRef<TRecords>(new TDataRecords(fClientSession, fDataClass, fClass.get(), fCheckSecurity));
}

TRef<TRecord> TDataRecords::CreateRecord() {
    TRef<TDataRecord> record(new TDataRecord(fClientSession, fDataClass, fClass.get(), this));
    record->SetOptions(fOptions.get());
    return record;
}

TRecordEventDispatcherClass TDataRecords::EventDispatcherClass() {
    return &NewEventDispatcher<TDataRecordEventDispatcher>;
}

void TDataRecords::StartTransaction() {
    if (InTransaction()) return;
    // The object is kept after a commit or rollback, so a later start reuses it.
    if (!fTransaction) fTransaction = fClientSession->AcquireTransaction();
    fTransaction->Start();
}

void TDataRecords::CommitTransaction() {
    if (InTransaction()) fTransaction->Commit();
}

void TDataRecords::RollbackTransaction() {
    if (InTransaction()) fTransaction->Rollback();
}

void TDataRecords::ApplyChanges() {
    // Deletions go to the server before saves. An exception from one of them skips both the
    // emptying of the deleted list and the saves.
    for (int32_t i = 0; i < DeletedCount(); ++i)
        GetDeleted<TDataRecord>(i)->DeleteRecord();
    ClearDeleted();
    for (int32_t i = 0; i < Count(); ++i) {
        TRecord* record = TRecords::Get(i);
        if (record->IsChanged()) record->Save();
    }
}
