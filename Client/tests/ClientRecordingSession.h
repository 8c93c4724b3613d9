// A communication session that writes every call the record model makes into a journal, one line
// per call ("RecordEdit CONTACT 0a1b… OUSR=… MUSR=… unlock=false"), and answers from canned data.
// Operations the model does not call refuse through TRefusingSession.
#pragma once

#include "Common/tests/TestSession.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Query.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Data.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Parameters.h"

#include <QString>
#include <QStringList>

#include "Common/Common.FileTransfer.h"

#include <deque>
#include <vector>
#include <map>
#include <functional>

namespace ClientModelTests {

// Stands in for a server connection: calls are appended as text to one string list, and answers
// come from queues and tables that a test fills beforehand. A transaction handed out by the
// session writes into that same list, so its start, commit and rollback lines fall between the
// record operations in the order they happened. Adds, edits and deletes run through one private
// helper that journals first and then throws if a refusal text is set. Reads take the front of
// their queue and fall back to an empty result. Because transactions hold a plain pointer to the
// list, the session has to outlive them.
class TRecordingTransaction : public TInterfacedObject, public virtual ITransaction {
public:
    explicit TRecordingTransaction(QStringList* AJournal, int64_t AID) : fJournal(AJournal), fID(AID) {}
    int64_t ID() override { return fID; }
    // The number doubles as the name, so a transaction with ID 2 shows up as "Start 2" and as
    // "tr=2" in the lines of the operations run in it.
    QString Name() override { return QString::number(fID); }
    // A plain flag, not a depth: after two starts a single commit or rollback already ends the
    // transaction.
    bool InTransaction() override { return fStarted; }
    void Start() override {
        fStarted = true;
        *fJournal << QStringLiteral("Start %1").arg(fID);
    }
    // Journalled even if the transaction was not started, so a stray commit is visible in the
    // list.
    void Commit() override {
        fStarted = false;
        *fJournal << QStringLiteral("Commit %1").arg(fID);
    }
    void Rollback() override {
        fStarted = false;
        *fJournal << QStringLiteral("Rollback %1").arg(fID);
    }
    // This and the following query, procedure, SQL and schema calls return null references and
    // leave no journal line.
    TRef<IQuery> Query() override { return {}; }
    TRef<IQuery> Query(const TStorageArray&, const QString&, const QString&, bool) override { return {}; }
    TRef<IQuery> Query(const TStorageArray&, IDataClass*, const QString&, bool) override { return {}; }
    TRef<IData> ExecuteProcedure(const TStorageArray&, const QString&, IParameters*) override { return {}; }
    TRef<IData> ExecuteProcedure(const TStorageArray&, const QString&, const std::vector<TParameterRec>&) override {
        return {};
    }
    TRef<IData> ExecuteSQL(const TStorageArray&, const QString&, IParameters*) override { return {}; }
    TRef<IData> ExecuteSQL(const TStorageArray&, const QString&, const std::vector<TParameterRec>&) override {
        return {};
    }
    TRef<ISchema> Schema(IStorage*, IDataClass*) override { return {}; }

private:
    // Not owned; points at the session's Calls.
    QStringList* fJournal;
    int64_t fID;
    bool fStarted = false;
};

class TRecordingSession : public TRefusingSession {
public:
    // Shared with the transactions through a pointer, so it must stay a member at a fixed address
    // for as long as one of them is in use.
    QStringList Calls;
    // The server information; "EncryptionKey" is what the model reads.
    TRef<INamedProperties> Info = TRef<INamedProperties>(new TNamedProperties());
    // Answers of DataClassGetMetadata, one per call, in order; an empty answer when none is left.
    std::deque<TRef<IClassMetadatas>> MetadataAnswers;
    // Answers of RecordsRead, one per call; none when none is left.
    std::deque<TDataArray> RecordsAnswers;
    // When set, each record request raises this text.
    QString Refusal;

    // The update batches of the document saves the session took, in order.
    std::vector<TRef<IFileTransfer>> Transfers;
    // Answers of FilesRead, one per call; an empty list when none is left. Not recorded in Calls.
    std::deque<TRef<IData>> FilesAnswers;
    // The reference is copied before the pop, which destroys the queue's own. Once the queue is
    // empty the result is a null reference.
    TRef<IData> FilesRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        if (FilesAnswers.empty()) return {};
        TRef<IData> answer = FilesAnswers.front();
        FilesAnswers.pop_front();
        return answer;
    }
    QString System() override { return QStringLiteral("TESTSYS"); }
    // Hands out the same object each time, so a property a test changes later is seen at the next
    // call.
    TRef<INamedProperties> ServerInfo() override {
        Calls << QStringLiteral("ServerInfo");
        return Info;
    }
    // Counts up before use, so the first transaction is number 1. The session keeps no reference
    // to it; the caller's holds it alive.
    TRef<ITransaction> AcquireTransaction() override {
        ++fTransactions;
        Calls << QStringLiteral("AcquireTransaction %1").arg(fTransactions);
        return TRef<ITransaction>(new TRecordingTransaction(&Calls, fTransactions));
    }
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                               TDateTime AModifiedAfter) override {
        // Logs the class by ID, where the record operations log its name. The time is written as a
        // number with six decimals, 0.5 as "0.500000", so that lines compare as text.
        Calls << QStringLiteral("DataClassGetMetadata tr=%1 cls=%2 mdat=%3")
                     .arg(TransactionName(ATransaction), ADataClass ? ADataClass->GetID() : QStringLiteral("-"))
                     .arg(AModifiedAfter, 0, 'f', 6);
        // An empty list object rather than null, so the model can walk it as it would a real
        // answer.
        if (MetadataAnswers.empty()) return TRef<IClassMetadatas>(new TClassMetadatas());
        TRef<IClassMetadatas> answer = MetadataAnswers.front();
        MetadataAnswers.pop_front();
        return answer;
    }
    // The storage tables the model reads (all storages, and class storages by class ID with the
    // empty ID for all of them); empty tables unless a test fills them. The reads are counted, not
    // journalled: any record read may make a class build its storage lists first.
    TRef<IData> Storages;
    // A class without an entry gets an empty table, so a test fills in just the classes it cares
    // about.
    std::map<QString, TRef<IData>> ClassStorages;
    // Raised by both StoragesRead overloads together; it does not tell them apart.
    int32_t StorageReads = 0;
    TRef<IData> StoragesRead() override {
        ++StorageReads;
        return Storages ? Storages : TRef<IData>(new TData());
    }
    TRef<IData> StoragesRead(const QString& ADataClassID) override {
        ++StorageReads;
        // Looked up with find, because the index operator would insert a null entry for a class
        // that has none.
        const auto found = ClassStorages.find(ADataClassID);
        return found != ClassStorages.end() ? found->second : TRef<IData>(new TData());
    }
    // The condition of the last records read, as text.
    QString LastCondition;
    QString LastSorting;
    TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage, bool ASearchArchive,
                           ICondition* ACondition, ISorting* ASorting, int32_t AMaxRecordCount, bool ACheckSecurity) override {
        // Overwritten at each read, and emptied when there is no condition, so the text belongs to
        // the latest call and not to an earlier one. The journal line leaves condition and sorting
        // out.
        LastCondition = ACondition ? ACondition->ToString() : QString();
        LastSorting = ASorting ? ASorting->ToString() : QString();
        Calls << QStringLiteral("RecordsRead tr=%1 cls=%2 storage=%3 archive=%4 max=%5 security=%6")
                     .arg(TransactionName(ATransaction), ClassName(ADataClass),
                          AStorage ? AStorage->GetName() : QStringLiteral("-"), Flag(ASearchArchive))
                     .arg(AMaxRecordCount)
                     .arg(Flag(ACheckSecurity));
        // No queued answer gives an array without tables. That differs from a queued array holding
        // one table without rows, which is how a test says that the server answered but found
        // nothing.
        if (RecordsAnswers.empty()) return {};
        TDataArray answer = std::move(RecordsAnswers.front());
        RecordsAnswers.pop_front();
        return answer;
    }
    // IDs the server holds, for the read of one record by ID.
    QStringList TakenIDs;
    // The answer is a table with an ID column in either case; whether it has a row tells if the ID
    // is taken. With "a1" in TakenIDs, asking for "a1" gives one row and asking for "b2" gives
    // none.
    TRef<IData> RecordRead(ITransaction*, IDataClass* ADataClass, bool ASearchArchive, const QString& AID) override {
        Calls << QStringLiteral("RecordRead %1 archive=%2 %3").arg(ClassName(ADataClass), Flag(ASearchArchive), AID);
        TRef<TData> table(new TData());
        table->GetFields() = QStringList{QStringLiteral("ID")};
        if (TakenIDs.contains(AID)) table->SetValue(0, 0, AID);
        return table;
    }
    // There is no unlock flag on an add, so the log text alone follows the attributes.
    void RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, IParameters* AAttributes,
                   ILogAttributes* AChangeLog) override {
        Record(QStringLiteral("RecordAdd"), ATransaction, ADataClass, AID, AAttributes, Log(AChangeLog));
    }
    void RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, IParameters* AAttributes,
                    bool AUnlockRecord, ILogAttributes* AChangeLog) override {
        Record(QStringLiteral("RecordEdit"), ATransaction, ADataClass, AID, AAttributes,
               QStringLiteral(" unlock=") + Flag(AUnlockRecord) + Log(AChangeLog));
    }
    // Passes null for the attributes, which leaves the parameter part out of the line.
    void RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, bool AUnlockRecord,
                      ILogAttributes* AChangeLog) override {
        Record(QStringLiteral("RecordDelete"), ATransaction, ADataClass, AID, nullptr,
               QStringLiteral(" unlock=") + Flag(AUnlockRecord) + Log(AChangeLog));
    }
    void DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, IParameters* AAttributes,
                     IFileTransfer* ATransfer, bool ACheckIn, ILogAttributes* AChangeLog) override {
        // Has to come before Record, which may throw, and therefore tests the refusal itself: a
        // refused save leaves a journal line but no batch in Transfers.
        if (Refusal.isEmpty() && ATransfer) Transfers.emplace_back(ATransfer);
        Record(QStringLiteral("DocumentAdd"), ATransaction, ADataClass, AID, AAttributes,
               QStringLiteral(" checkin=") + Flag(ACheckIn) + Log(AChangeLog));
    }
    // The version ID goes into the tail, after the attributes, so the front of the line has the
    // same form as for the other operations.
    void DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, const QString& AVersionID,
                      IParameters* AAttributes, IFileTransfer* ATransfer, bool ACheckIn, bool AUnlockRecord,
                      ILogAttributes* AChangeLog) override {
        if (Refusal.isEmpty() && ATransfer) Transfers.emplace_back(ATransfer);
        Record(QStringLiteral("DocumentEdit"), ATransaction, ADataClass, AID, AAttributes,
               QStringLiteral(" ver=%1 checkin=%2 unlock=%3").arg(AVersionID, Flag(ACheckIn), Flag(AUnlockRecord)) +
                   Log(AChangeLog));
    }
    void DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID, bool AUnlockRecord,
                        ILogAttributes* AChangeLog) override {
        Record(QStringLiteral("DocumentDelete"), ATransaction, ADataClass, AID, nullptr,
               QStringLiteral(" unlock=") + Flag(AUnlockRecord) + Log(AChangeLog));
    }

    // "NAME=value" for each parameter, in order, joined by blanks.
    static QString Parameters(IParameters* AParams) {
        QStringList parts;
        // The null test sits in the loop condition, so a missing list gives an empty string. An
        // empty value still leaves its name, as in "CITY=".
        for (int32_t i = 0; AParams && i < AParams->Count(); ++i) {
            TRef<IParameter> p = AParams->Get(i);
            parts << p->GetName() + QLatin1Char('=') + p->GetValue().AsString();
        }
        return parts.join(QLatin1Char(' '));
    }

    // " log=<id> label=<label>" with each attribute as " NAME:<old>><new>"; empty without a log.
    static QString Log(ILogAttributes* ALog) {
        if (!ALog) return QString();
        QString text = QStringLiteral(" log=%1 label=%2").arg(ALog->GetLogID(), ALog->GetLogLabel());
        // Written just for a log that has a master, so lines of independent logs carry no empty
        // "master=".
        if (!ALog->GetMasterLogID().isEmpty()) text += QStringLiteral(" master=") + ALog->GetMasterLogID();
        for (int32_t i = 0; i < ALog->Count(); ++i) {
            TRef<IAttribute> a = ALog->Get(i);
            text += QStringLiteral(" %1:%2>%3").arg(a->GetName(), a->GetOldValue().AsString(), a->GetValue().AsString());
        }
        return text;
    }

private:
    static QString Flag(bool V) { return V ? QStringLiteral("true") : QStringLiteral("false"); }
    // The dash keeps the field in place when there is no transaction, so "tr=-" can be matched as
    // well.
    static QString TransactionName(ITransaction* T) { return T ? T->Name() : QStringLiteral("-"); }
    static QString ClassName(IDataClass* C) { return C ? C->GetName() : QStringLiteral("-"); }
    // Common path of the six add, edit and delete operations. Deleting record x1 of LETTER in
    // transaction 1 without unlocking or log gives "RecordDelete tr=1 LETTER x1 unlock=false".
    void Record(const QString& AOperation, ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                IParameters* AAttributes, const QString& ATail) {
        QString line = QStringLiteral("%1 tr=%2 %3 %4").arg(AOperation, TransactionName(ATransaction),
                                                           ClassName(ADataClass), AID);
        // A list that is present but empty still adds its blank, so two blanks then stand before a
        // tail such as " unlock=true"; a null list adds nothing.
        if (AAttributes) line += QLatin1Char(' ') + Parameters(AAttributes);
        Calls << line + ATail;
        // Thrown after the line is written, so a refused attempt can still be found in Calls. The
        // read methods do not pass through here and answer normally while a refusal is set.
        if (!Refusal.isEmpty()) throw Exception(Refusal);
    }
    int64_t fTransactions = 0;
};

} // namespace ClientModelTests
