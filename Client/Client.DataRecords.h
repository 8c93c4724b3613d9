// The record set of one data class: its records are TDataRecord objects over the class's
// normalized fields, read from the server through the model's session.
#pragma once

#include "Client.Data.h"
#include "Client.DataRecord.h"

#include "Common.Interfaces.h"

class TDataClass;
class TSession;

class TDataRecords : public TRecords, public IDataRecordsOwner {
    Q_GADGET
    QV_OBJECT(TDataRecords)
public:
    // ACheckSecurity false: reads skip the server's rights filter (the session's list of all
    // classes).
    template <class C>
    TDataRecords(TSession* ASession, C* ADataClass, bool ACheckSecurity = true)
        : TDataRecords(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ACheckSecurity) {}
    TDataRecords(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, bool ACheckSecurity);
    ~TDataRecords() override;

    void Open() override;
    // Each loaded record gets the storage its table came from: the primary one for an empty
    // source or the primary's name, else the archive storage of that name.
    void OnLoadedRecord(const QString& ASource, int32_t AIndex, TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("DATA"); }
    QString KeyField() override { return QStringLiteral("ID"); }

    TDataClass* DataClass() const { return fDataClass; }
    IDataClass* GetDataClass() const { return fClass.get(); }
    TSession* ClientSession() const { return fClientSession; }
    ITransaction* Transaction() const override { return fTransaction.get(); }
    void SetTransaction(ITransaction* ATransaction) { fTransaction = ATransaction; }
    bool CheckSecurity() const { return fCheckSecurity; }
    TDataRecordsOptions* Options() const { return fOptions.get(); }
    TRecordEventDispatcherClass EventDispatcherClass() override;

    // Deletes the kept deleted records on the server, then saves every changed record.
    void ApplyChanges();
    // A transaction of the set's own, started once; commit and rollback end it.
    void StartTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    bool InTransaction() const { return fTransaction && fTransaction->InTransaction(); }
    // The set's own condition and sorting, made on first use; a read brackets the condition.
    ICondition* Condition();
    ISorting* Sorting();

    // ----- rights (Client.DataRecord.Rights.cpp) -----
    // Rights denied on the set's data whatever the access lists grant.
    const TRights& DataDenyRights() const { return fDataDenyRights; }
    void SetDataDenyRights(const TRights& ARights) { fDataDenyRights = ARights; }
    // The rights-check switch of the set's records, a counter like the record's.
    bool DisableSecurity() const { return fDisableSecurity > 0; }
    void SetDisableSecurity(bool V) { fDisableSecurity += V ? 1 : -1; }

protected:
    TDataClass* fDataClass = nullptr; // the same object as fClass
    TRef<IDataClass> fClass;
    TSession* fClientSession = nullptr;
    TRef<ITransaction> fTransaction;
    bool fCheckSecurity = true;
    TRef<TDataRecordsOptions> fOptions;
    TRef<ICondition> fCondition;
    TRef<ISorting> fSorting;
    TRef<IStorage> fLastStorage;
    // ----- rights -----
    TRights fDataDenyRights;
    int32_t fDisableSecurity = 0;
};
