// The record set of one data class: its records are TDataRecord objects over the class's
// normalized fields, read from the server through the model's session.
#pragma once

#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataRecord.h"

#include "Common/Common.Interfaces.h"

#include <optional>
#include <functional>

class TDataClass;
class TSession;
class TDataRecordRelation;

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
    // The master record's for a master-dependent set, else the set's own.
    ITransaction* Transaction() const override;
    // Takes a transaction that stays the caller's, only while the set has none.
    void SetTransaction(ITransaction* ATransaction) {
        if (fTransaction) return;
        fTransaction = ATransaction;
        fTransactionOwner = false;
    }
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

    // ----- master relation (Client.Relations) -----
    // The set's own event lock, or the master record's.
    bool GetLockEvents() override;
    void Close() override;
    void BeforeAdd() override;
    void AfterAdd(TRecord* ARecord) override;
    TDataRecordRelation* MasterRecordRelation() const { return fMasterRecordRelation; }
    void SetMasterRecordRelation(TDataRecordRelation* ARelation) { fMasterRecordRelation = ARelation; }
    bool GetIsMasterDependent() const;
    TDataRecord* GetMasterRecord() const;
    // Computes the master relation's rule when it is not yet (before a read).
    void CheckMasterRule();
    // A lookup set shows its relation's default record first (after a read).
    void InsertDefaultLookupRecord();
    // A detail record's change log names its master's entry.
    TDataRecord* MasterRecord() const override { return GetMasterRecord(); }
    // Puts the master record into edit when the set is master-dependent.
    void DoEditMaster();
    // Opens every record's detail sets, and theirs in turn.
    void Expand();
    bool ConditionCreated() const { return bool(fCondition); }
    bool SortingCreated() const { return bool(fSorting); }

    // ----- archive search, copying and import -----
    // Reads also search the class's archive storages.
    bool SearchArchive() const { return fSearchArchive; }
    void SetSearchArchive(bool V) { fSearchArchive = V; }
    const QString& Name() const { return fName; }
    void SetName(const QString& V) { fName = V; }
    const QString& Label() const { return fLabel; }
    void SetLabel(const QString& V) { fLabel = V; }
    // Called before each server read with the request's own condition and sorting.
    virtual void BeforeOpen(ICondition* ACondition, ISorting* ASorting) {
        (void)ACondition;
        (void)ASorting;
    }
    // Takes name, label, options, transaction (not owned), records, condition and sorting of a set
    // of the same data class.
    void Assign(TRecords* ASource) override;
    // Merges the source's records by ID, then takes its name and label.
    void Copy(TRecords* ASource) override;
    // Imports each record folder under ADirectory as a new record, saved in a transaction of its
    // own. With AIgnoreAllExceptions a failed folder is rolled back and named in one error raised
    // after the last folder; its record stays in the set.
    using TImportCallback = std::function<void(TDataRecords* ASet, TDataRecord* ARecord)>;
    void ImportData(const QString& ADirectory, bool AIgnoreAllExceptions, bool AOverwriteSystemFields,
                    const TImportCallback& AOnImport = {});
    // ----- export (Client.DataRecord.Exchange.cpp) -----
    // With the File Export right: the folder made, each record exported into the folder named by
    // its ID, then AOnExport (set, record, position, count).
    using TExportCallback = std::function<void(TDataRecords* ASet, TDataRecord* ARecord, int32_t AIndex, int32_t ACount)>;
    void ExportData(const QString& ADirectory, TDataRecordExportOptions AOptions, const TExportCallback& AOnExport = {});

    // ----- rights (Client.DataRecord.Rights.cpp) -----
    // Rights denied on the set's data whatever the access lists grant.
    const TRights& DataDenyRights() const { return fDataDenyRights; }
    void SetDataDenyRights(const TRights& ARights) { fDataDenyRights = ARights; }
    // The rights-check switch of the set's records, a counter like the record's.
    bool DisableSecurity() const { return fDisableSecurity > 0; }
    void SetDisableSecurity(bool V) { fDisableSecurity += V ? 1 : -1; }

    // ----- what record-set scripts read (Client.DataRecord.Scripts.cpp) -----
    // The right on the set's data: refused when the set denies it, else the data class's check.
    bool CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights);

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
    // Master relation (Client.Relations).
    TDataRecordRelation* fMasterRecordRelation = nullptr; // not owned
    // ----- archive search, copying and import -----
    QString fName;
    QString fLabel;
    bool fSearchArchive = false;
    // The set started fTransaction itself and ends it.
    bool fTransactionOwner = false;

    // ----- rights -----
    TRights fDataDenyRights;
    int32_t fDisableSecurity = 0;
};
