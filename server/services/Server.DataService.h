// The records service: reads of a data class's records over its storages through data-class
// queries, with the access filter of the query, and the changes of one record (add, edit, delete,
// finalize, read marks), which fill the system columns the caller left out and give the creator of
// a record of a class with record-level security full rights on it. The document, data-class and
// search services build on it.
#pragma once

#include "Common/Common.Query.h"
#include "server/storage/Server.Service.h"

class TDataService : public TBaseService, public virtual IDataService {
public:
    using TBaseService::TBaseService;

    TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                           bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                           int32_t AMaxRecordCount, bool ACheckSecurity) override;
    TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                           const QString& AID) override;
    TRef<IData> RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID,
                           TRef<IDataClass>& ADataClass) override;
    TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                           const QString& AID) override;
    void RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                   IParameters* AAttributes) override;
    void RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                    IParameters* AAttributes) override;
    void RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) override;
    void RecordReplace(ITransaction*, IDataClass*, const QString&, const QString&, bool) override {}
    void RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          TDateTime AccessDate) override;
    void RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) override;

    // Appends the select entries of the class: its base classes' first, calculated fields never,
    // the shown fields of a lookup that is not a system field right after it.
    static void RecordsRead_ProcessSelect(TQuerySelects& ASelects, IDataClass* ADataClass);
    // Raises naming the first field of the condition or sorting that is no identifier or no field
    // of the class line.
    static void CheckReadFields(IDataClass* ADataClass, ICondition* ACondition, ISorting* ASorting);

private:
    // The class's working storages, or the server error of AMethod with AMessage when it has none.
    static TStorageArray WorkingStorages(IDataClass* ADataClass, const char* AMethod, const char* AMessage);
};

