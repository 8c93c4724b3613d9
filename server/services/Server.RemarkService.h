// Remarks: short texts with author and time that users attach to records, kept in SYS$NOTE of the
// storages of the record's class and shown newest first. Works in the caller's transaction.
#pragma once

#include "server/storage/Server.Service.h"

class TRemarkService : public TBaseService, public virtual IRemarkService {
public:
    using TBaseService::TBaseService;

    // The given storage alone, else the class's working and archive storages, of which the first
    // table read is handed back.
    TRef<IData> RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                            const QString& AID) override;
    // Into the primary storage, as the session's user.
    void RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, TDateTime ADate,
                   const QString& AText) override;
    void RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      TDateTime ADate) override;

    // Whether the remark of that record and time in the primary storage was written by the user.
    static bool IsAuthor(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                         TDateTime ADate, const QString& AUserID);
};
