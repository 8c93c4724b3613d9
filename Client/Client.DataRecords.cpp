#include "Client.DataRecords.h"

#include "Client.DataRecord.h"
#include "Client.Session.h"

TDataRecords::TDataRecords(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, bool ACheckSecurity)
    : TRecords(ASession, AClass->GetNormalizedFields()), fDataClass(ADataClass), fClass(AClass),
      fClientSession(ASession), fCheckSecurity(ACheckSecurity) {}

TDataRecords::~TDataRecords() {
    // The records go before the class they were made over.
    Clear();
}

void TDataRecords::Open() {
    LockEvents_();
    try {
        Clear();
        const TDataArray tables = fClientSession->RecordsRead(fTransaction.get(), fClass.get(), nullptr, false,
                                                              nullptr, nullptr, -1, fCheckSecurity);
        for (const TRef<IData>& table : tables)
            Load(table.get());
        SetOpened(true);
    } catch (...) {
        UnlockEvents();
        throw;
    }
    UnlockEvents();
}

TRef<TRecords> TDataRecords::CreateRecords() {
    return TRef<TRecords>(new TDataRecords(fClientSession, fDataClass, fClass.get(), fCheckSecurity));
}

TRef<TRecord> TDataRecords::CreateRecord() {
    return TRef<TRecord>(new TDataRecord(fClientSession, fDataClass, fClass.get(), this));
}
