// The record's remarks list: made here, where the remarks' unit is complete, so that the record's
// own unit stays below it.
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Remarks.h"

TRemarks* TDataRecord::GetRemarks() {
    if (!fRemarks && fClass && !fClass->IsMemoryClass())
        fRemarks = TRef<TRecords>(new TRemarks(fClientSession, this));
    return static_cast<TRemarks*>(fRemarks.get());
}

void TDataRecord::AssignRemarks(TDataRecord* ASource) {
    if (ASource->fRemarks) {
        if (!fRemarks) fRemarks = TRef<TRecords>(new TRemarks(fClientSession, this));
        fRemarks->Assign(ASource->fRemarks.get());
    } else if (fRemarks) {
        fRemarks->Clear();
    }
}
