// The record set of one data class: its records are TDataRecord objects over the class's normalized
// fields, read from the server through the model's session.
#include "Client/model/Client.DataRecords.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Sorting.h"

TDataRecords::TDataRecords(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, bool ACheckSecurity)
    : TRecords(ASession, AClass->GetNormalizedFields()), fDataClass(ADataClass), fClass(AClass),
      fClientSession(ASession), fCheckSecurity(ACheckSecurity), fOptions(new TDataRecordsOptions()),
      fName(AClass->GetName()), fLabel(AClass->GetLabel()) {}

TDataRecords::~TDataRecords() {
    // The records go before the class they were made over.
    Clear();
}

namespace {
// Every coLoggedUser item at any depth gets the user's ID as its first value.
void FillLoggedUser(ICondition* ACondition, const QString& AUserID) {
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        if (item->GetOperator() == coLoggedUser) {
            item->ClearParams();
            item->AddParam(AUserID);
        }
        if (item->GetOperator() == coOpenBracket)
            if (TRef<ICondition> sub = item->GetSubCondition()) FillLoggedUser(sub.get(), AUserID);
    }
}
} // namespace

ICondition* TDataRecords::Condition() {
    if (!fCondition) fCondition = TRef<ICondition>(new TCondition());
    return fCondition.get();
}

ISorting* TDataRecords::Sorting() {
    if (!fSorting) fSorting = TRef<ISorting>(new TSorting());
    return fSorting.get();
}

void TDataRecords::Open() {
    // A memory class lives only here: nothing to read, nothing to announce.
    if (fClass->IsMemoryClass()) {
        SetOpened(true);
        return;
    }
    // The details of a master that exists only here: nothing to read yet.
    if (TDataRecord* master = GetIsMasterDependent() ? GetMasterRecord() : nullptr)
        if (master->IsNew() || master->IsNewDeleted()) return;
    LockEvents_();
    {
        const TScopeGuard restore([&] { UnlockEvents(); });
        Clear();
        CheckMasterRule();
        // The request's own condition: the set's in a bracket, so that what is added stays apart.
        const TRef<ICondition> condition(new TCondition());
        if (fCondition && fCondition->Count() > 0) condition->OpenBracket()->Assign(fCondition.get());
        const TRef<ISorting> sorting(new TSorting());
        if (fSorting) sorting->Assign(fSorting.get());
        BeforeOpen(condition.get(), sorting.get());
        FillLoggedUser(condition.get(), fClientSession->LoggedUserID());
        TDataRecord* master = GetMasterRecord();
        // A detail set reads where its master was read; only a set of its own searches archives.
        const TDataArray tables = fClientSession->RecordsRead(
            Transaction(), fClass.get(), master ? master->GetStorage() : nullptr, master ? false : fSearchArchive,
            condition.get(), sorting.get(), fOptions->MaxRecordCount, fCheckSecurity);
        for (const TRef<IData>& table : tables)
            Load(table.get());
    }
    if (fCondition) fCondition->IsModified(false);
    InsertDefaultLookupRecord();
    TRecords::Open();
}

TRef<TRecords> TDataRecords::CreateRecords() {
    TRef<TDataRecords> made(new TDataRecords(fClientSession, fDataClass, fClass.get(), fCheckSecurity));
    made->SetMasterRecordRelation(fMasterRecordRelation);
    made->fSearchArchive = fSearchArchive;
    made->fDataDenyRights = fDataDenyRights;
    return made;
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
    if (fTransaction || fClass->IsMemoryClass()) return;
    fTransaction = fClientSession->AcquireTransaction();
    fTransaction->Start();
    fTransactionOwner = true;
}

// Only a transaction the set started itself is ended here; it is let go afterwards.
void TDataRecords::CommitTransaction() {
    if (!fTransaction || !fTransactionOwner || fClass->IsMemoryClass()) return;
    fTransaction->Commit();
    fTransactionOwner = false;
    fTransaction = nullptr;
}

void TDataRecords::RollbackTransaction() {
    if (!fTransaction || !fTransactionOwner || fClass->IsMemoryClass()) return;
    fTransaction->Rollback();
    fTransactionOwner = false;
    fTransaction = nullptr;
}

void TDataRecords::ApplyChanges() {
    for (int32_t i = 0; i < DeletedCount(); ++i)
        GetDeleted<TDataRecord>(i)->DeleteRecord();
    ClearDeleted();
    for (int32_t i = 0; i < Count(); ++i) {
        TRecord* record = TRecords::Get(i);
        if (record->IsChanged()) record->Save();
    }
}

void TDataRecords::OnLoadedRecord(const QString& ASource, int32_t AIndex, TRecord* ARecord) {
    TRecords::OnLoadedRecord(ASource, AIndex, ARecord);
    if (!fLastStorage || fLastStorage->GetName().compare(ASource, Qt::CaseInsensitive) != 0) {
        const auto archive = [&]() -> TRef<IStorage> {
            TRef<IStorages> list = fClass->GetArchiveStorages();
            return list ? list->GetByName(ASource) : TRef<IStorage>();
        };
        TRef<IStorage> primary = fClass->GetPrimaryStorage();
        const bool isPrimary =
            primary && (ASource.isEmpty() || primary->GetName().compare(ASource, Qt::CaseInsensitive) == 0);
        fLastStorage = isPrimary ? primary : archive();
    }
    static_cast<TDataRecord*>(ARecord)->SetStorage(fLastStorage.get());
}
