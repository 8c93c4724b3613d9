// The session's document operations: the rights check first, then the document service, then the
// unlock and the change log of the operations that have them.
#include "Common/Common.Attributes.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.Transaction.h"

namespace {

// Null and empty transfers count alike as no files. The pointer is tested first, so Count() is not
// called on null.
bool HasItems(IFileTransfer* AFileTransfer) {
    return AFileTransfer && AFileTransfer->Count() > 0;
}

// A runner keeps the modules it imported: once a change of an app's record or files has committed,
// every session's runner is started anew at its next run, so that it loads the app's new files. The
// clients hear of it too, with the app's id, and load the app's new modules at its next start.
void AfterAppChange(ITransaction* ATransaction, IDataClass* ADataClass, IyrServer* AServer, const QString& AID) {
    // Edit, delete and check-in call this for every class, so the filter sits here: a change to a
    // class other than the app class ends at this line.
    if (ADataClass->GetID() != QStringView(SAppClassID)) return;
    // The callback may run after the calling method has returned, so it holds its own counted
    // reference to the server and its own copy of the id. Capturing the raw pointer or the
    // reference parameter could leave it with dangling data.
    const auto changed = [server = TRef<IyrServer>(AServer), AID] {
        // The time is stored before the nodes and clients are told, so whoever reacts to the
        // message already finds the new stamp.
        TServerSession::fAppsChangedAt.store(SessionNowUTC());
        server->TellNodesOfChange();
        TServerSession::TellAppsChanged(server.get(), AID);
    };
    // Only a TServerTransaction offers AfterCommit. With another implementation of ITransaction
    // the cast gives null and the callback runs at once, inside the caller's operation.
    if (auto* server = dynamic_cast<TServerTransaction*>(ATransaction))
        server->AfterCommit(changed);
    else
        changed();
}

} // namespace

// Decides for each item of the transfer whether its link to another document's file may be used,
// and records the answer in linkChecked. The first link that fails throws, which ends the whole
// add or edit, so DocumentAdd and DocumentEdit must call this before they hand the items to the
// document service.
void TServerSession::CheckLinkedFiles(ITransaction* ATransaction, IFileTransfer* AFileTransfer) {
    if (!HasItems(AFileTransfer)) return;
    const TRef<IDocumentService> documents = fServiceCreator->DocumentService();
    // Without a server there is no class list. Each linked item then fails the class lookup below
    // and is refused rather than let through.
    const TRef<IDataClasses> classes = fServer ? fServer->GetDataClasses() : nullptr;
    for (int32_t i = 0; i < AFileTransfer->Count(); ++i) {
        TFileTransferItem& item = *AFileTransfer->Get(i);
        // Cleared for every item before any test, so a value that was already in the item cannot
        // stand. An item skipped below, such as one with action "update", leaves with false.
        item.linkChecked = false;
        // Only a new row takes its link from the request; a link with content of its own is a copy.
        if (item.linkID.isEmpty() || item.action == QLatin1String("update") ||
            item.action == QLatin1String("delete") || !item.data.isEmpty() || item.largeDataIndex >= 0 ||
            !item.FilePath.isEmpty())
            continue;
        // The class is looked up by name among the server's own classes, and the checks that
        // follow use that object. An unknown name gives null and is refused on the next line.
        const TRef<IDataClass> linked = classes ? classes->GetByName(item.linkClass) : nullptr;
        if (!linked || !linked->IsDocumentClass())
            throw EAccessDenied(Format("The file %s links to %s, which is no document class", item.fileName,
                                       item.linkClass));
        // The user must be able to read the linked document and its files.
        CheckAccessRight(ATransaction, linked.get(), item.linkID);
        // Seeing the record does not cover its files, so the "fa" right is asked for as well, on
        // the linked document itself and not on its class as a whole.
        CheckRight(ATransaction, linked.get(), item.linkID, QStringLiteral("fa"), true);
        // Asks which documents hold this archive id. The rights above were checked for linkID
        // alone, so without this step a readable document could be named together with the archive
        // id of a file from some other document.
        const QStringList holders =
            documents->FileDocuments(ATransaction, linked.get(), linked->GetPrimaryStorage().get(), item.archiveID);
        // The comparison is exact and case-sensitive. If the archive id belongs to documents A and
        // B and the item names C, the item is refused even though the user may read C.
        if (item.archiveID.isEmpty() || !holders.contains(item.linkID))
            throw EAccessDenied(Format("The archive id of the linked file %s is not a file of the document %s",
                                       item.fileName, item.linkID));
        // Reached only when the class, both rights and the ownership of the archive id have all
        // held.
        item.linkChecked = true;
    }
}

// Creates the record with its files in one service call. There is no unlock step as in
// DocumentEdit, so the change log is written here directly instead of through AfterRecordChange.
void TServerSession::DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn,
                                 ILogAttributes* AChangeLog) {
    // The local reference keeps the transaction alive to the end of the method, and the checks and
    // the service call share it. The other operations follow the same pattern.
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("c"), true);
    // The "fc" right is asked for only when files come along, so a user without it can still add a
    // document that has none.
    if (HasItems(AFileTransfer))
        CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("fc"), true);
    CheckLinkedFiles(transaction.get(), AFileTransfer);
    fServiceCreator->DocumentService()->DocumentAdd(transaction.get(), ADataClass, AID, AAttributes,
                                                    AFileTransfer, ACheckIn);
    // A null log means that the caller wants no entry. The line is reached only if the service
    // call did not throw. The letter names the operation: "C" here, "M" for an edit, "D" for a
    // delete and "V" for a new version.
    if (AChangeLog)
        fServiceCreator->LogService()->LogChanges(ADataClass, AID, QStringLiteral("C"), AChangeLog);
}

// The order matters: rights, then links, then the write, and only then the app signal, the unlock
// and the log. An exception in an earlier step keeps the later ones from running, so a refused
// edit neither unlocks the record nor leaves a change entry.
void TServerSession::DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  const QString& AVersionID, IParameters* AAttributes,
                                  IFileTransfer* AFileTransfer, bool ACheckIn, bool AUnlockRecord,
                                  ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    // Files in an edit need "fw" on top of the "w" of the record. An edit of attributes alone
    // passes with "w".
    if (HasItems(AFileTransfer))
        CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("fw"), true);
    CheckLinkedFiles(transaction.get(), AFileTransfer);
    fServiceCreator->DocumentService()->DocumentEdit(transaction.get(), ADataClass, AID, AVersionID,
                                                     AAttributes, AFileTransfer, ACheckIn);
    // Runs inside the still open operation. With a TServerTransaction the signal waits for the
    // commit, so sessions do not reload an app whose change is not yet visible.
    AfterAppChange(transaction.get(), ADataClass, fServer.get(), AID);
    AfterRecordChange(ADataClass, AID, AUnlockRecord, AChangeLog, QStringLiteral("M"));
}

// Same sequence as DocumentEdit without the file checks. The "d" right covers the record as a
// whole.
void TServerSession::DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                    bool AUnlockRecord, ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("d"), true);
    fServiceCreator->DocumentService()->DocumentDelete(transaction.get(), ADataClass, AID);
    AfterAppChange(transaction.get(), ADataClass, fServer.get(), AID);
    AfterRecordChange(ADataClass, AID, AUnlockRecord, AChangeLog, QStringLiteral("D"));
}

// Turns the working version into the version with the given numbers. The log entry is built here
// from those numbers, since the caller passes no change log.
void TServerSession::DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                     const QString& AWorkingVersionID, int32_t AVersionMajor,
                                     int32_t AVersionMinor, const QString& AVersionComment) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    fServiceCreator->DocumentService()->DocumentCheckIn(transaction.get(), ADataClass, AID, AWorkingVersionID,
                                                        AVersionMajor, AVersionMinor, AVersionComment);
    AfterAppChange(transaction.get(), ADataClass, fServer.get(), AID);
    // The app signal has to stay above this return, or apps of a class that logs no changes would
    // not be reloaded after a check-in.
    if (!ADataClass->IsLoggingChanges()) return;
    const TRef<TLogAttributes> log = MakeRef<TLogAttributes>();
    log->SetLogID(NewGuid().toUpper());
    log->SetLogLabel(ADataClass->GetLabel());
    // The entry holds the number as text: major 2 and minor 5 give "2.5". The empty variant fills
    // the other value of the pair.
    log->AddOrUpdate(QStringLiteral("New Version"),
                     QString::number(AVersionMajor) + u'.' + QString::number(AVersionMinor), TVariant());
    fServiceCreator->LogService()->LogChanges(ADataClass, AID, QStringLiteral("V"), log.get());
}

// Asks for the same "w" right as DocumentCheckIn and DocumentUndoCheckOut, so whoever may check a
// document out also passes the check of the calls that end the check-out.
TRef<IData> TServerSession::DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                             const QString& AID, const QString& AVersionID,
                                             const QString& AWorkingVersionID, const QString& ADisplayLabel) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    return fServiceCreator->DocumentService()->DocumentCheckOut(transaction.get(), ADataClass, AID,
                                                                AVersionID, AWorkingVersionID, ADisplayLabel);
}

void TServerSession::DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                          const QString& AID, const QString& AWorkingVersionID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    fServiceCreator->DocumentService()->DocumentUndoCheckOut(transaction.get(), ADataClass, AID,
                                                             AWorkingVersionID);
}

void TServerSession::DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                      const QStringList& AVersionIDs) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Finalizing has a right of its own, "f". The "w" that suffices for packing or checking in is
    // not what is tested here.
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("f"), true);
    fServiceCreator->DocumentService()->DocumentFinalize(transaction.get(), ADataClass, AID, AVersionIDs);
}

void TServerSession::DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  const QStringList& AVersionIDs) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    fServiceCreator->DocumentService()->DocumentPack(transaction.get(), ADataClass, AID, AVersionIDs);
}

TDataArray TServerSession::DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                IStorage* AStorage, const QString& AID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Versions are listed on the access right to the record alone. The file operations below ask
    // for "fa" in addition.
    CheckAccessRight(transaction.get(), ADataClass, AID);
    return fServiceCreator->DocumentService()->DocumentVersionsRead(transaction.get(), ADataClass, AStorage,
                                                                    AID);
}

TRef<IData> TServerSession::FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                      const QString& AVersionID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // The caller gives a version id and no document, so the "fa" right is asked for on the class
    // object. The records behind the version are checked one by one afterwards.
    CheckRight(transaction.get(), ADataClass->GetID(), QString::fromUtf16(SClassObjectID),
               QStringLiteral("fa"), true);
    const TRef<IDocumentService> documents = fServiceCreator->DocumentService();
    // The files of a version are its document's: listed only to a user who may see that record.
    for (const QString& document : documents->VersionDocuments(transaction.get(), ADataClass, AStorage, AVersionID))
        CheckAccessRight(transaction.get(), ADataClass, document);
    const TRef<IData> files = documents->FilesRead(transaction.get(), ADataClass, AStorage, AVersionID);
    // The rows go out only through this filter. Returning the list from the service directly would
    // bypass the limit on certificate files.
    return LimitCertificateFiles(transaction.get(), ADataClass, AStorage, files.get());
}

TRef<IData> TServerSession::FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                             IStorage* AStorage, const QString& AFileID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), QString::fromUtf16(SClassObjectID),
               QStringLiteral("fa"), true);
    const TRef<IDocumentService> documents = fServiceCreator->DocumentService();
    // Every document that holds the file must be accessible, because the result can span versions
    // of all of them. One refusal ends the call, whereas FileRetrieve is content with a single
    // visible document.
    for (const QString& document : documents->FileIDDocuments(transaction.get(), ADataClass, AStorage, AFileID))
        CheckAccessRight(transaction.get(), ADataClass, document);
    const TRef<IData> files = documents->FileVersionsRead(transaction.get(), ADataClass, AStorage, AFileID);
    return LimitCertificateFiles(transaction.get(), ADataClass, AStorage, files.get());
}

void TServerSession::FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                  const QString& AArchiveID, QString& AFilePath, bool ARetrieveFileExt,
                                  QString& AFileExt, bool ARetrieveFileFlags,
                                  TDocumentFileFlags& AFileFlags) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), QString::fromUtf16(SClassObjectID),
               QStringLiteral("fa"), true);
    const TRef<IDocumentService> documents = fServiceCreator->DocumentService();
    // The right on the files of the class is not enough: the content is served only to a user who
    // may see a document that names it.
    const QStringList holders = documents->FileDocuments(transaction.get(), ADataClass, AStorage, AArchiveID);
    // Starts as true only when no document names the archive id. So where it is still false after
    // the loop, holders has at least one entry and front() below is valid.
    bool seen = holders.isEmpty();
    // The silent check lets the search go on after a refusal. With holders A, B and C, of which
    // only B is visible, A gives false, B gives true and C is not asked.
    for (const QString& document : holders)
        if (!seen) seen = CheckAccessRightSilent(transaction.get(), ADataClass, document);
    // None of the documents was visible, so the check that is not silent is repeated on the first
    // one to raise the usual refusal.
    if (!seen) CheckAccessRight(transaction.get(), ADataClass, holders.front());
    // A certificate's files go to its owners alone (administrators included).
    if (IsCertificateClass(ADataClass)) {
        // Stays false if no document names the archive id, so for a certificate class an empty
        // list ends in a refusal. Ownership is tested apart from visibility: one document may have
        // passed the check above and another may prove the ownership.
        bool owned = false;
        for (const QString& document : holders)
            if (!owned) owned = CertificateOwned(transaction.get(), ADataClass, AStorage, document);
        if (!owned)
            throw EAccessDenied(QStringLiteral("The files of a certificate are served to its owners only"));
    }
    // The output parameters are handed on only here, so a refused call leaves the caller's path,
    // extension and flags untouched.
    documents->FileRetrieve(transaction.get(), ADataClass, AStorage, AArchiveID, AFilePath, ARetrieveFileExt,
                            AFileExt, ARetrieveFileFlags, AFileFlags);
}
