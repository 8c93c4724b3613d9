// Remarks: short texts with author and time that users attach to records, kept in SYS$NOTE of the
// storages of the record's class and shown newest first.
#include "server/services/Server.RemarkService.h"

#include "Common/Common.Data.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

namespace {

const QString SNoteTable = QStringLiteral("SYS$NOTE");
const QString SDat = QStringLiteral("DAT");
const QString SCusr = QStringLiteral("CUSR");

TRef<IQuery> NoteQuery(ITransaction* ATransaction, const TStorageArray& AStorages) {
    return ATransaction->Query(AStorages, SNoteTable, QString(), true);
}

TStorageArray PrimaryOf(IDataClass* ADataClass) {
    return TStorageArray{ADataClass->GetPrimaryStorage()};
}

void Append(TStorageArray& AList, const TRef<IStorages>& AStorages) {
    if (!AStorages) return;
    for (const TRef<IStorage>& storage : AStorages->ToArray())
        AList.push_back(storage);
}

} // namespace

TRef<IData> TRemarkService::RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                        IStorage* AStorage, const QString& AID) {
    TStorageArray storages;
    if (AStorage) {
        storages.push_back(TRef<IStorage>(AStorage));
    } else {
        Append(storages, ADataClass->GetWorkingStorages());
        Append(storages, ADataClass->GetArchiveStorages());
    }
    const TDataArray tables = NoteQuery(ATransaction, storages)
                                  ->Where(SID, coEqual, AID)
                                  ->OrderBy(SDat, QStringLiteral("desc"))
                                  ->Select(TStringDynArray{QStringLiteral("*")});
    return tables.empty() ? TRef<IData>() : tables.front();
}

void TRemarkService::RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                               TDateTime ADate, const QString& AText) {
    NoteQuery(ATransaction, PrimaryOf(ADataClass))
        ->Insert(std::vector<TParameterRec>{{SID, AID},
                                            {SCusr, Session()->Grantee()->GetID()},
                                            {SDat, TVariant::FromDate(ADate)},
                                            {QStringLiteral("NOTE"), AText}});
}

void TRemarkService::RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  TDateTime ADate) {
    NoteQuery(ATransaction, PrimaryOf(ADataClass))
        ->Where(SID, coEqual, AID)
        ->And(SDat, coEqual, TVariant::FromDate(ADate))
        ->Delete();
}

bool TRemarkService::IsAuthor(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              TDateTime ADate, const QString& AUserID) {
    const TDataArray tables = NoteQuery(ATransaction, PrimaryOf(ADataClass))
                                  ->Where(SID, coEqual, AID)
                                  ->And(SDat, coEqual, TVariant::FromDate(ADate))
                                  ->And(SCusr, coEqual, AUserID)
                                  ->Select(TStringDynArray{SID});
    return !tables.empty() && tables.front() && tables.front()->GetRecordsCount() > 0;
}
