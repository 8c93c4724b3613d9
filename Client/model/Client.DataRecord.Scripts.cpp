// The record's and the record set's checks that the generated data-class modules call: the record's
// integrity, its locally changed files, the set's silent right check.
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"

bool TDataRecord::CheckIntegrity() {
    const int32_t hash = IndexOfField(QStringLiteral("RHASH"));
    if (!fClass || hash < 0 || Status() != usUnmodified) return true;
    return V2Str(GetValueByIndex(hash)) == CalcRecordHash();
}

bool TDataRecord::IsFilesChangedLocally() {
    return fClass && fClass->IsDocumentClass() && fFiles && fFiles->IsChangedLocally();
}

bool TDataRecords::CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights) {
    if (DisableSecurity()) return true;
    if (!fDataDenyRights.IsClear() && fDataDenyRights.Have(ARight)) return false;
    return !fDataClass || fDataClass->CheckRightSilent(ARight, AIgnoreUnknownRights);
}
