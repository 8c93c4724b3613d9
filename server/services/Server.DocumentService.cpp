// The document service: documents are records with versions and files.
#include "server/services/Server.DocumentService.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Transaction.h"

#include <QFile>

namespace {

// Keeps a document as one state row in the root class's table, plus version rows ($V) and file
// rows ($F) in tables named after the topmost document class, with file contents in the primary
// storage's archive. Check-out copies the current version's file rows under a working version,
// edits change those rows, and check-in makes the working version current, while undo drops it.
// STATUS in the state row decides which step may run. The public changes run in InTransaction, and
// archived contents are tied to its rollback. Contents can be shared between versions, so they are
// deleted after the rows that named them.
const QString SServiceClass = QStringLiteral("TDocumentService");
const QString SVER = QStringLiteral("VER");
const QString SARCHID = QStringLiteral("ARCHID");
// A class whose root has this name has its check-out, check-in and undo done by stored procedures
// of the storage; other classes take the step by step path in the same methods.
const QString SSysData = QStringLiteral("SYS$DATA");
const char* const SNoFileStorage =
    "Cannot archive files to the storage %s as it does not file storage defined!";

QString MethodOf(const char* AMethod, IDataClass* ADataClass) {
    return QLatin1String(AMethod) + u' ' + ADataClass->GetName();
}

// A class without a root class counts as its own root, so callers can use the result without a
// null test.
TRef<IDataClass> RootOf(IDataClass* ADataClass) {
    const TRef<IDataClass> root = ADataClass->GetRootClass();
    return root ? root : TRef<IDataClass>(ADataClass);
}

// Without a primary storage the list is empty, not a list holding a null reference.
TStorageArray PrimaryOf(IDataClass* ADataClass) {
    const TRef<IStorage> primary = ADataClass->GetPrimaryStorage();
    return primary ? TStorageArray{primary} : TStorageArray{};
}

TStorageArray WorkingOf(IDataClass* ADataClass) {
    const TRef<IStorages> working = ADataClass->GetWorkingStorages();
    return working ? working->ToArray() : TStorageArray{};
}

// Goes into error texts, so it must work for a class without a primary storage too; the name is
// then empty.
QString PrimaryName(IDataClass* ADataClass) {
    const TRef<IStorage> primary = ADataClass->GetPrimaryStorage();
    return primary ? primary->GetName() : QString();
}

// The file storage of the class's primary storage, or the error of AMethod with AMessage.
TRef<IFileStorage> RequiredFileStorage(IDataClass* ADataClass, const char* AMethod, const char* AMessage) {
    const TRef<IStorage> primary = ADataClass->GetPrimaryStorage();
    TRef<IFileStorage> files = primary ? primary->GetFileStorage() : nullptr;
    if (!files)
        RaiseServiceError(SServiceClass, MethodOf(AMethod, ADataClass),
                          Format(QString::fromLatin1(AMessage), PrimaryName(ADataClass)));
    return files;
}

// Queries answer with an array of tables. The callers here ask one storage, so the first table is
// the whole answer, and an empty array becomes a null reference they test for.
TRef<IData> FirstOf(const TDataArray& ATables) {
    return ATables.empty() ? TRef<IData>() : ATables.front();
}

// A fixed-length column's padding is no part of the value, as in the tables' own comparisons.
QString WithoutPadding(QString AText) {
    // Only trailing spaces go: "V1  " becomes "V1", while " V1" keeps its leading space.
    while (AText.endsWith(u' '))
        AText.chop(1);
    return AText;
}

// A column of a state row as text, without its padding.
QString TextOf(IData* ARow, const QString& AColumn) {
    return WithoutPadding(V2Str(ARow->GetValueByName(0, AColumn)));
}

// An integer of any width as it is, a real truncated, a decimal text parsed; anything else 0.
int32_t IntOf(IData* ARow, const QString& AColumn) {
    const TVariant value = ARow->GetValueByName(0, AColumn);
    if (value.IsString()) {
        bool ok = false;
        // The text may carry column padding, so " 8 " gives 8. A text that is no whole number,
        // such as "3.7" or an empty one, fails the parse and gives 0.
        const int32_t number = V2Str(value).trimmed().toInt(&ok);
        return ok ? number : 0;
    }
    return V2Int(value, 0);
}

// The "no date" value is stored as null, so that an unset time does not turn up in the table as a
// real date.
TVariant DateOrNull(TDateTime AValue) {
    return IsNoDate(AValue) ? TVariant::Null() : TVariant::FromDate(AValue);
}

// An empty text is written as null, so a column such as ARCHID or LINKD has one form for "nothing
// here".
TVariant TextOrNull(const QString& AValue) {
    return AValue.isEmpty() ? TVariant::Null() : TVariant(AValue);
}

// The state row of the document in the root class's table of the primary storage; none when the
// document does not exist.
TRef<IData> StateRow(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                     const TStringDynArray& AColumns) {
    // The state lives in the root class's table, while versions and files live in the tables of
    // DocumentTableBase. The two names differ when the root itself is no document class, so one
    // must not be used for the other.
    const QString root = RootOf(ADataClass)->GetName();
    const TRef<IData> row = FirstOf(ATransaction->Query(PrimaryOf(ADataClass), root, QString(), true)
                                        ->Where(SID, coEqual, AID)
                                        ->Select(AColumns));
    // An empty table is turned into a null reference, which lets callers tell a missing document
    // by testing the row alone.
    return row && row->GetRecordsCount() > 0 ? row : TRef<IData>();
}

// Writes to the same table and storage that StateRow reads, so a check made on that row and the
// change that follows concern the same record. No condition on STATUS is added here: callers check
// the state first.
void UpdateState(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                 const std::vector<TParameterRec>& AValues) {
    ATransaction->Query(PrimaryOf(ADataClass), RootOf(ADataClass)->GetName(), QString(), true)
        ->Where(SID, coEqual, AID)
        ->Update(AValues);
}

// The check-out answers of the tables' STATUS: 0 checked in, 1 checked out, 4 trash, 8 final.
enum TStateAnswer : int32_t {
    // The numbers are fixed: the stored procedures report them through STATUS, and ProcedureAnswer
    // hands them on without translation.
    saMissing = -1,
    saProceed = 0,
    saNotCheckedOut = 1, // check-out: already checked out by this user under that working version
    saOtherUser = 2,
    // At check-out the document is free, but the version the caller named is not the current one.
    saNotCurrent = 3,
    // At check-out the same user already holds the document under a different working version. At
    // check-in and undo the given version is not the one checked out.
    saOtherWorkingVersion = 4,
    saFinalized = 5,
    saTrashed = 6,
    // Answers an undo of the version the document was created with, where there is no earlier
    // version to go back to.
    saFirstVersion = 7,
};

// Callers handle 0 and 1 themselves before they come here, as those need the user and version
// columns. What remains closed is 4 and 8; another number gives saProceed.
TStateAnswer ClosedAnswer(int32_t AStatus) {
    if (AStatus == 4) return saTrashed;
    if (AStatus == 8) return saFinalized;
    return saProceed;
}

// The error of a check-out answer; answers without one return.
void RaiseCheckOut(int32_t AAnswer, IDataClass* ADataClass) {
    const QString method = MethodOf("Checkout", ADataClass);
    // The cases have no break because RaiseServiceError leaves by exception. A case that did
    // return would run on into the next one's error.
    switch (AAnswer) {
    case saOtherUser:
        RaiseServiceError(
            SServiceClass, method,
            QStringLiteral(
                "Cannot check-out the document because it has been already checked out by another user."),
            esWarning);
    case saFinalized:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot check-out the document because it has been finalized."),
                          esWarning);
    case saTrashed:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot check-out the document because it has been deleted."),
                          esWarning);
    case saMissing:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot check-out the document because it does not exists!"));
    // The answers 1, 3 and 4 end here as well as 0: they are no errors for a check-out, and
    // DocumentCheckOut deals with each of them after this call.
    default:
        return;
    }
}

// Turns a check-in answer into its error and returns when the check-in may go on. AProcedure
// changes the wording alone; the same answers raise on both paths.
void RaiseCheckIn(int32_t AAnswer, IDataClass* ADataClass, bool AProcedure) {
    const QString method = MethodOf("Checkin", ADataClass);
    const QString be = AProcedure ? QStringLiteral("Cannot be check-in") : QStringLiteral("Cannot check-in");
    switch (AAnswer) {
    case saNotCheckedOut:
        RaiseServiceError(SServiceClass, method, QStringLiteral("Document was already checked-in."));
    case saOtherUser:
        RaiseServiceError(
            SServiceClass, method,
            QStringLiteral("Cannot check-in the document because it has been checked out bu another user!"),
            esWarning);
    // The procedure can answer with either number; the path over the state row produces only the
    // second. Both mean that the given version is not the one to check in.
    case saNotCurrent:
    case saOtherWorkingVersion:
        RaiseServiceError(SServiceClass, method,
                          be + QStringLiteral(" the document because a newer version exists!"), esWarning);
    case saFinalized:
        RaiseServiceError(SServiceClass, method,
                          be + QStringLiteral(" the document because it has been finalized!"), esWarning);
    case saTrashed:
        RaiseServiceError(SServiceClass, method,
                          be + QStringLiteral(" the document because it has been deleted!"), esWarning);
    case saMissing:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot check-in the document because it does not exists."));
    default:
        return;
    }
}

// Turns an undo answer into its error. Here AProcedure changes more than the words: for two of the
// answers it decides which error is raised, or whether one is raised at all.
void RaiseUndo(int32_t AAnswer, IDataClass* ADataClass, bool AProcedure) {
    const QString method = MethodOf("UndoCheckout", ADataClass);
    const QString newer =
        QStringLiteral("Cannot undo-check-out the document because a newer version exists!");
    const QString missing = QStringLiteral("Cannot undo-check-out the document because it does not exists!");
    switch (AAnswer) {
    case saNotCheckedOut:
        RaiseServiceError(
            SServiceClass, AProcedure ? MethodOf("Checkin", ADataClass) : method,
            QStringLiteral("Cannot undo-check-out the document because it has not been checked out!"));
    case saNotCurrent:
        // The path over the state row never produces this answer, so for it the case simply
        // returns.
        if (AProcedure) RaiseServiceError(SServiceClass, method, newer, esWarning);
        return;
    case saOtherWorkingVersion:
        // The same number stands for two things: from the procedure it is reported as a missing
        // document, from the state row as a newer version. The first call throws, so the second
        // line is reached on the state row path only.
        if (AProcedure) RaiseServiceError(SServiceClass, method, missing);
        RaiseServiceError(SServiceClass, method, newer, esWarning);
    case saMissing:
        RaiseServiceError(SServiceClass, method, missing);
    case saFinalized:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot undo-check-out the document because it has been finalized!"),
                          esWarning);
    case saTrashed:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot undo-check-out the document because it has been deleted!"),
                          esWarning);
    case saFirstVersion:
        RaiseServiceError(SServiceClass, method,
                          QStringLiteral("Cannot undo-check-out the document's first version!"), esWarning);
    default:
        return;
    }
}

// Runs a check-out, check-in or undo procedure over the primary storage and answers its STATUS.
int32_t ProcedureAnswer(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AProcedure,
                        std::initializer_list<std::pair<const char*, TVariant>> AParams) {
    const TRef<TParameters> params = MakeRef<TParameters>();
    for (const auto& [name, value] : AParams)
        params->Add(QLatin1String(name), value);
    // STATUS is an out parameter: the procedure sets it, and it is read back from the same object
    // after the call. It is added last and apart from the caller's values, so callers must not
    // pass one of that name.
    params->Add(QStringLiteral("STATUS"), TVariant(int32_t(0)), "out");
    ATransaction->ExecuteProcedure(PrimaryOf(ADataClass), AProcedure, params.get());
    // The fallback 0 equals saProceed, so a STATUS that yields no integer counts as success.
    return V2Int(params->Value(QStringLiteral("STATUS")), 0);
}

// The columns of a file row that an item gives, ARCHID apart.
std::vector<TParameterRec> ItemColumns(const TFileTransferItem& AItem) {
    // Shared by insert and update, so it leaves out what an update must not touch: the row's ID,
    // its version, its link columns and ARCHID. Each of those is added by the caller that needs
    // it.
    return {{QStringLiteral("BUILD"), AItem.build},
            {QStringLiteral("NAME"), TextOrNull(AItem.fileName)},
            {QStringLiteral("FSIZE"), int64_t(AItem.size)},
            {QStringLiteral("FHASH"), TextOrNull(AItem.hash)},
            {QStringLiteral("SHASH"), TextOrNull(AItem.signedHash)},
            {QStringLiteral("SDAT"), DateOrNull(AItem.signTime)},
            {QStringLiteral("FLAG"), int32_t(AItem.flags.toInt())},
            {QStringLiteral("LWT"), DateOrNull(AItem.lastWriteTime)}};
}

// Expects the item's content to be archived already, since archiveID is written as it stands; an
// item without content gets a null ARCHID. The version row must exist first, because file rows
// hang on it through VER.
void InsertFileRow(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AVersionID,
                   const TFileTransferItem& AItem) {
    std::vector<TParameterRec> columns = ItemColumns(AItem);
    columns.push_back({SID, AItem.fileID});
    columns.push_back({SVER, AVersionID});
    columns.push_back({QStringLiteral("LINKC"), TextOrNull(AItem.linkClass)});
    columns.push_back({QStringLiteral("LINKD"), TextOrNull(AItem.linkID)});
    columns.push_back({SARCHID, TextOrNull(AItem.archiveID)});
    ATransaction
        ->Query(PrimaryOf(ADataClass), TDocumentService::DocumentTableBase(ADataClass) + QStringLiteral("$F"),
                QString(), true)
        ->Insert(columns);
}

// Once per class and archive open, before the class's first write: the highest id of the archive
// type that the class's file rows name. An archive made anew at its open while rows name ids of
// its type was lost (its folder removed, its meta file gone), and its counter would hand those ids
// out again; writes are then refused. Otherwise the counter moves past that id.
void CheckArchiveAgainstRows(ITransaction* ATransaction, IDataClass* ADataClass, IFileStorage* AFiles) {
    auto* storage = dynamic_cast<TFileStorage*>(AFiles);
    // Storages and drivers of other kinds have no row check, and neither has a driver without an
    // archive type; for them the function ends without a query.
    if (!storage) return;
    const TRef<IFileDriver> any = storage->FileDriver();
    auto* driver = dynamic_cast<TFileDriver*>(any.get());
    // TakeRowCheck stands last so that the once-only check is taken just when it can be carried
    // out. The conditions before it stop the evaluation otherwise.
    if (!driver || !driver->ArchiveType() || !driver->TakeRowCheck(ADataClass->GetName())) return;
    // File rows can name ids of other archive types as well; the prefix limits the search to ids
    // that this driver's counter could hand out again.
    const QString prefix = driver->ArchiveType()->ID;
    QString highest;
    {
        // A read that fails leaves the check to the class's next write.
        TScopeGuard forget([&] { driver->ForgetRowCheck(ADataClass->GetName()); });
        const TRef<IData> rows =
            FirstOf(ATransaction
                        ->Query(PrimaryOf(ADataClass),
                                TDocumentService::DocumentTableBase(ADataClass) + QStringLiteral("$F"), QString(),
                                true)
                        ->Where(SARCHID, coStartsWith, prefix)
                        ->OrderBy(SARCHID, QStringLiteral("DESC"))
                        ->Limit(1)
                        ->Select(TStringDynArray{SARCHID}));
        if (rows && rows->GetRecordsCount() > 0) highest = V2Str(rows->GetValueByName(0, SARCHID)).trimmed();
        forget.Dismiss();
    }
    // With no matching row the text is empty, and there is nothing to compare the archive with.
    if (!TFileDriver::IsArchiveID(highest)) return;
    if (driver->MadeAtOpen())
        driver->RefuseLostArchive(Format(QStringLiteral("The archive folder %s is missing or has lost its meta file: "
                                                   "the rows of %s name archive ids up to %s"),
                                    driver->ArchiveRoot(), ADataClass->GetName(), highest));
    else
        driver->NoteUsedID(highest);
}

// An archived content is kept only with the row that names it: when the transaction that holds
// the row rolls back (a later file of the same request that fails, a commit that fails, the
// client's own rollback), the content goes again.
void TakeBackOnRollback(ITransaction* ATransaction, IFileStorage* AFiles, const QString& AArchiveID) {
    auto* server = dynamic_cast<TServerTransaction*>(ATransaction);
    // The hook exists only on the server's own transaction class. An empty id means that nothing
    // was archived, so there is nothing to take back.
    if (!server || AArchiveID.isEmpty()) return;
    // The callback may run long after this function has returned, so it captures a counted
    // reference to the storage and a copy of the id, not the raw pointer or the caller's string.
    server->OnRollback([files = TRef<IFileStorage>(AFiles), id = AArchiveID] {
        try {
            // No committed row ever named it: it goes even from an archive that keeps its files.
            if (auto* own = dynamic_cast<IServerFileStorage*>(files.get()))
                own->FileDiscard(id);
            else
                files->FileDelete(id);
        } catch (const Exception& e) {
            Log()->LogError(
                QStringLiteral("Cannot remove the archived file %1 of a rolled back change").arg(id),
                e.Message());
        } catch (...) {
        }
    });
}

// The item's content into the archive. The archive id the item came with names nothing: a row
// holds only what the archive returned for this request's content. The request's own copy of the
// content goes when the archive refuses it, so a failed add leaves no file behind.
void ArchiveFile(ITransaction* ATransaction, IDataClass* ADataClass, IFileStorage* AFiles,
                 TFileTransferItem& AItem) {
    // Cleared before anything can fail, so that after an error the item does not still carry the
    // id it came with.
    AItem.archiveID.clear();
    TScopeGuard removeCopy([&] { QFile::remove(AItem.FilePath); });
    // Stands after the guard, so a refusal by this check removes the temporary copy too, and
    // before FileArchive, so that no id is handed out while the counter could be behind the rows.
    CheckArchiveAgainstRows(ATransaction, ADataClass, AFiles);
    AFiles->FileArchive(AItem.FilePath, AItem.archiveID);
    // From here on the content belongs to the archive, and the copy is no longer this function's
    // to remove.
    removeCopy.Dismiss();
    // Registered after FileArchive because the id is known only then. It must come before the row
    // is inserted: if that insert fails, the rollback already knows which content to remove.
    TakeBackOnRollback(ATransaction, AFiles, AItem.archiveID);
}

void ArchiveItem(ITransaction* ATransaction, IDataClass* ADataClass, IFileStorage* AFiles,
                 TFileTransferItem& AItem) {
    // A link the session checked names the linked file's content and brings none of its own.
    if (AItem.linkChecked && AItem.data.isEmpty() && AItem.FilePath.isEmpty()) return;
    TDocumentService::TakeInlineContent(AItem);
    // Has to follow the return for checked links, which keep their archive id for the file row.
    // For the rest, an item that brings no content ends with an empty id and so a null ARCHID.
    AItem.archiveID.clear();
    if (!AItem.FilePath.isEmpty()) ArchiveFile(ATransaction, ADataClass, AFiles, AItem);
}

// The archive ids the rows name, each once, nulls and empty texts left out.
QStringList ArchiveIDsOf(IData* ARows) {
    QStringList ids;
    // A null table counts as one without rows, so the result of FirstOf can be passed in untested.
    for (int32_t r = 0; ARows && r < ARows->GetRecordsCount(); ++r) {
        // Trimmed because a fixed-length column pads its values; without that, the ids would not
        // match what the archive knows.
        const QString id = V2Str(ARows->GetValueByName(r, SARCHID)).trimmed();
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    }
    return ids;
}

// The file rows of the class's records: a hierarchy's version and file tables hold the files of
// every class below its topmost document class, and a class answers only for its own records.
TRef<IQuery> ClassFilesQuery(ITransaction* ATransaction, const TStorageArray& AStorages, IDataClass* ADataClass,
                             bool AWithVersions) {
    const QString base = TDocumentService::DocumentTableBase(ADataClass);
    const QString files = base + QStringLiteral("$F");
    const QString versions = base + QStringLiteral("$V");
    const QString own = ADataClass->GetName();
    TRef<IQuery> query = ATransaction->Query(AStorages, files, QString(), true);
    // The tables bear the name of the topmost document class. A class of another name shares them
    // with its relatives, and its own records must be picked out by a join. Names are compared
    // without regard to case.
    const bool shared = own.compare(base, Qt::CaseInsensitive) != 0;
    if (AWithVersions || shared)
        query->Join(versions, QString(), QString::fromLatin1(SQueryInnerJoin))
            ->On(files + QStringLiteral(".VER"), versions + QStringLiteral(".VER"));
    if (shared)
        query->Join(own, QString(), QString::fromLatin1(SQueryInnerJoin))
            ->On(own + QStringLiteral(".ID"), versions + QStringLiteral(".ID"));
    // The joined tables have columns of the same names, such as ID and VER, so callers must
    // qualify each column they add with its table.
    return query;
}

} // namespace

// Walks from the class up through its base classes and keeps the last document class it meets. For
// a line Contract, Paper, Base where the first two are document classes, the answer is Paper, and
// the tables are Paper$V and Paper$F. A line without document classes falls back to the root.
QString TDocumentService::DocumentTableBase(IDataClass* ADataClass) {
    TRef<IDataClass> topmost;
    for (TRef<IDataClass> c(ADataClass); c; c = c->GetBaseClass())
        if (c->IsDocumentClass()) topmost = c;
    return (topmost ? topmost : RootOf(ADataClass))->GetName();
}

// Turns content sent as Base64 text into a temporary file and points the item at it, so that later
// steps know one form of content: a file path. An item without inline data is left untouched,
// including a path it already has. Bad Base64 or a failed write raises.
void TDocumentService::TakeInlineContent(TFileTransferItem& AItem) {
    if (AItem.data.isEmpty()) return;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(AItem.data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 turns characters outside it into "?", which the strict decoding refuses as well; the
    // decoding itself lets missing padding pass.
    if (!decoded || AItem.data.size() % 4 != 0)
        RaiseServiceError(
            SServiceClass, QStringLiteral("FileIntake"),
            Format(QStringLiteral("The content of the file %s is not valid Base64"), AItem.fileName));
    const QByteArray& bytes = *decoded;
    const QString path = Environment().TemporaryFile(QString());
    QFile file(path);
    // The flush of the close is checked as well: a full disk fails there as often as in the write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        // The reason is taken before the close and the removal, which could replace the error text
        // of the failed write.
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        RaiseServiceError(SServiceClass, QStringLiteral("FileIntake"),
                          Format(QStringLiteral("Cannot write %s: %s"), path, reason));
    }
    file.close();
    // Set only after the file is completely written, so the item never names a partial file. The
    // caller takes over the file; ArchiveFile removes it if the archive refuses it.
    AItem.FilePath = path;
    // Hash and size are computed from the decoded bytes and replace whatever the item claimed, so
    // the file row describes the content that is really stored.
    AItem.hash = HashDigestAsString(
        GetHashBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int64_t(bytes.size())));
    AItem.size = uint32_t(bytes.size());
}

// Called by add and edit before their transaction starts, so a name that is too long is refused
// before anything is written. A null transfer counts as one without files.
void TDocumentService::CheckFileNames(IFileTransfer* AFileTransfer) {
    for (int32_t i = 0; AFileTransfer && i < AFileTransfer->Count(); ++i) {
        const QString& name = AFileTransfer->Get(i)->fileName;
        // The column counts characters, so a character outside the BMP is one, not two.
        const qsizetype length = name.size() <= FileNameSize ? name.size() : name.toUcs4().size();
        if (length > FileNameSize)
            RaiseServiceError(SServiceClass, QStringLiteral("FileIntake"),
                              Format(QStringLiteral("The file name \"%s...\" is too long: %d characters, at most %d"),
                                     name.left(40), int64_t(length), FileNameSize));
    }
}

// Deletes those of the given contents that no file row names any more. The callers must have
// changed or deleted their own rows first, or these would still count as naming the content.
// Several rows can share one content, as check-out copies file rows with their ARCHID.
void TDocumentService::DeleteUnnamedContents(ITransaction* ATransaction, IDataClass* ADataClass,
                                             const QStringList& AArchiveIDs, const char* AMethod) {
    // Leaves before the file storage is asked for, so a change that releases nothing also works
    // for a storage without an archive.
    if (AArchiveIDs.isEmpty()) return;
    const TRef<IFileStorage> files = RequiredFileStorage(
        ADataClass, AMethod, "Cannot delete files from the storage %s as it does not file storage defined!");
    const QString table = DocumentTableBase(ADataClass) + QStringLiteral("$F");
    for (const QString& id : AArchiveIDs) {
        // One row is enough to keep the content, whichever document or version it belongs to,
        // hence no condition but the archive id and a limit of 1.
        const TRef<IData> named = FirstOf(ATransaction->Query(PrimaryOf(ADataClass), table, QString(), true)
                                              ->Where(SARCHID, coEqual, id)
                                              ->Limit(1)
                                              ->Select(TStringDynArray{SID}));
        if (!named || named->GetRecordsCount() == 0) files->FileDelete(id);
    }
}

// ---------------------------------------------------------------------------------------------
// Add, edit, delete, finalize, pack

void TDocumentService::DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                   IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn) {
    IServerSession* session = Session();
    const TVariant now = TVariant::FromDate(session->ServerTime());
    const QString user = session->Grantee()->GetID();
    const bool withFiles = AFileTransfer && AFileTransfer->Count() > 0;
    // Checked before the transaction, so a refused name leaves no record behind.
    CheckFileNames(AFileTransfer);
    InTransaction(ATransaction, [&] {
        // Adds a value only where the caller gave none, so an import, for instance, can bring its
        // own version id, author or dates. Later steps must therefore read the values back from
        // AAttributes.
        const auto fill = [&](const char* AName, const TVariant& AValue) {
            const QString name = QLatin1String(AName);
            if (!AAttributes->Exists(name)) AAttributes->Add(name, AValue);
        };
        // By default the first version takes the document's own id. DocumentUndoCheckOut relies on
        // this: it knows the first version by WVER being equal to the document id.
        fill("VER", AID);
        fill("VERC", user);
        fill("VERD", now);
        fill("MAJOR", int32_t(1));
        fill("MINOR", int32_t(0));
        // A document not checked in at once starts as checked out by its creator, with its first
        // version as the working version. A later check-in by the same user with that version id
        // then passes the checks of DocumentCheckIn.
        if (!ACheckIn) {
            fill("STATUS", int32_t(1));
            fill("WVER", AID);
            fill("WVERC", user);
            fill("WVERD", now);
        }
        RecordAdd(ATransaction, ADataClass, AID, AAttributes);
        const QString base = DocumentTableBase(ADataClass);
        // Read back, not taken from AID, because the caller may have given its own VER; the
        // version row and all file rows must carry the same one.
        const TVariant version = AAttributes->Value(SVER);
        // A version row is needed for file rows to hang on and for a later check-in to complete. A
        // document that is checked in at once and has no files gets none.
        if (!ACheckIn || withFiles) {
            // The one date serves as both creation date and version date of the first version.
            const TVariant date = AAttributes->Value(QStringLiteral("VERD"));
            ATransaction->Query(WorkingOf(ADataClass), base + QStringLiteral("$V"), QString(), true)
                ->Insert(std::vector<TParameterRec>{
                    {SID, AID},
                    {SVER, version},
                    {QStringLiteral("VERC"), AAttributes->Value(QStringLiteral("VERC"))},
                    {QStringLiteral("MAJOR"), AAttributes->Value(QStringLiteral("MAJOR"))},
                    {QStringLiteral("MINOR"), AAttributes->Value(QStringLiteral("MINOR"))},
                    {QStringLiteral("VERCD"), date},
                    {QStringLiteral("VERD"), date},
                    {QStringLiteral("CMNT"), TVariant::Null()}});
        }
        if (!withFiles) return;
        const TRef<IFileStorage> files = RequiredFileStorage(ADataClass, "DocumentAdd", SNoFileStorage);
        for (int32_t i = 0; i < AFileTransfer->Count(); ++i) {
            TFileTransferItem& item = *AFileTransfer->Get(i);
            // The content is archived before its row is written, as the row has to carry the id
            // that the archive returns.
            ArchiveItem(ATransaction, ADataClass, files.get(), item);
            InsertFileRow(ATransaction, ADataClass, V2Str(version), item);
        }
    });
}

// Writes the record's values, then carries out each file item by its action, and last checks the
// document in if asked. The file changes apply to the version in AVersionID.
void TDocumentService::DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                    const QString& AVersionID, IParameters* AAttributes,
                                    IFileTransfer* AFileTransfer, bool ACheckIn) {
    // The check-in's comment travels with the record's values; unless the class has a field of that
    // name it is no value to write.
    const QString comment = V2Str(AAttributes->Value(QStringLiteral("CMNT"), QString()));
    TClassFields* fields = ADataClass->GetNormalizedFields();
    if (AAttributes->Exists(QStringLiteral("CMNT")) && !(fields && fields->ByName(QStringLiteral("CMNT"))))
        AAttributes->Delete(QStringLiteral("CMNT"));
    CheckFileNames(AFileTransfer);
    InTransaction(ATransaction, [&] {
        RecordEdit(ATransaction, ADataClass, AID, AAttributes);
        if (AFileTransfer && AFileTransfer->Count() > 0) {
            const TRef<IFileStorage> files = RequiredFileStorage(ADataClass, "DocumentEdit", SNoFileStorage);
            const QString table = DocumentTableBase(ADataClass) + QStringLiteral("$F");
            const TStorageArray primary = PrimaryOf(ADataClass);
            // Contents that lost a row here are gathered first and judged after the loop, when the
            // rows are in their final state. An id released by one item may still be named by a
            // row of another item or version.
            QStringList released;
            for (int32_t i = 0; i < AFileTransfer->Count(); ++i) {
                TFileTransferItem& item = *AFileTransfer->Get(i);
                // Insert, update and delete are the known actions, compared exactly; an item with
                // another action changes nothing.
                if (item.action == QLatin1String("insert")) {
                    ArchiveItem(ATransaction, ADataClass, files.get(), item);
                    InsertFileRow(ATransaction, ADataClass, AVersionID, item);
                } else if (item.action == QLatin1String("update")) {
                    // Must run before ItemColumns, since it replaces the item's hash and size with
                    // those of the decoded content.
                    TakeInlineContent(item);
                    std::vector<TParameterRec> columns = ItemColumns(item);
                    // Without new content the rows keep the content they name.
                    if (!item.FilePath.isEmpty()) {
                        ArchiveFile(ATransaction, ADataClass, files.get(), item);
                        columns.push_back({SARCHID, item.archiveID});
                    }
                    // Builds the same condition anew for the select and for the update, so both
                    // meet the same rows.
                    const auto rows = [&] {
                        TRef<IQuery> query = ATransaction->Query(primary, table, QString(), true);
                        // The brackets matter: the file id must match in either case, together
                        // with the version or a link to this document. A row in another document's
                        // version whose LINKD is AID is thus updated along with the document's own
                        // row.
                        query->Where(SID, coEqual, item.fileID)
                            ->And()
                            ->OpenBracket(SVER, coEqual, AVersionID)
                            ->Or(QStringLiteral("LINKD"), coEqual, AID)
                            ->CloseBracket();
                        return query;
                    };
                    // Has to be read before the update, which overwrites ARCHID and with it the
                    // last trace of the old content.
                    const QStringList before =
                        ArchiveIDsOf(FirstOf(rows()->Select(TStringDynArray{SARCHID})).get());
                    rows()->Update(columns);
                    // With no new content the item reports the archive id its row already has,
                    // empty if none. With new content the old ids become candidates for deletion.
                    if (item.FilePath.isEmpty()) {
                        item.archiveID = before.isEmpty() ? QString() : before.front();
                    } else {
                        released += before;
                    }
                } else if (item.action == QLatin1String("delete")) {
                    const auto rows = [&] {
                        TRef<IQuery> query = ATransaction->Query(primary, table, QString(), true);
                        query->Where(SVER, coEqual, AVersionID)->And(SID, coEqual, item.fileID);
                        return query;
                    };
                    // Read before the rows go, as afterwards nothing tells which contents they
                    // named.
                    released += ArchiveIDsOf(FirstOf(rows()->Select(TStringDynArray{SARCHID})).get());
                    rows()->Delete();
                }
            }
            // Several items or rows can release the same content; each id is to be looked up and
            // deleted once.
            released.removeDuplicates();
            DeleteUnnamedContents(ATransaction, ADataClass, released, "DocumentEdit");
        }
        // Comes last, so the version is closed with its final files. The numbers are taken from
        // the attributes, with 1.0 as the fallback when the caller gives none.
        if (ACheckIn)
            DocumentCheckIn(ATransaction, ADataClass, AID, AVersionID,
                            V2Int(AAttributes->Value(QStringLiteral("MAJOR"), int32_t(1)), 1),
                            V2Int(AAttributes->Value(QStringLiteral("MINOR"), int32_t(0)), 0), comment);
    });
}

// Deletes the record first and then its version rows, within one transaction, so a failure in
// either leaves the document whole.
void TDocumentService::DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QString& AID) {
    InTransaction(ATransaction, [&] {
        RecordDelete(ATransaction, ADataClass, AID);
        // Their file rows follow through the key; the archived contents stay.
        ATransaction
            ->Query(PrimaryOf(ADataClass), DocumentTableBase(ADataClass) + QStringLiteral("$V"), QString(),
                    true)
            ->Where(SID, coEqual, AID)
            ->Delete();
    });
}

// Marks the document as final and packs away the older versions listed. With V1, V2 and V3 listed
// and V3 current, V1 and V2 go; with V3 alone listed the remaining list is empty and DocumentPack
// returns at once.
void TDocumentService::DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass,
                                        const QString& AID, const QStringList& AVersionIDs) {
    InTransaction(ATransaction, [&] {
        // The current version is the one being made final: listed or not, it is never packed away
        // (clients list it for a plain finalize). The other listed versions go as in a pack.
        const TRef<IData> state = StateRow(ATransaction, ADataClass, AID, {SVER});
        // Empty when the document has no state row; the list then stays as the caller gave it.
        const QString current = state ? TextOf(state.get(), SVER) : QString();
        QStringList older = AVersionIDs;
        // Both sides are compared without padding. A list entry that came from a fixed-length
        // column would otherwise not match, and the current version would be packed away.
        if (!current.isEmpty())
            older.removeIf([&](const QString& AVersionID) { return WithoutPadding(AVersionID) == current; });
        const QString root = RootOf(ADataClass)->GetName();
        ATransaction->Query(WorkingOf(ADataClass), root, QString(), true)
            ->Where(SID, coEqual, AID)
            ->Update(std::vector<TParameterRec>{
                {QStringLiteral("STATUS"), int32_t(8)},
                {QStringLiteral("MDAT"), TVariant::FromDate(Session()->ServerTime())}});
        // Runs inside the same transaction, so the final status and the removal of old versions
        // stand or fall together.
        DocumentPack(ATransaction, ADataClass, AID, older);
    });
}

// Deletes the listed versions of one document, their file rows and the contents that nothing names
// afterwards. It takes the list as it is and does not look for the current version;
// DocumentFinalize strips that one before it calls.
void TDocumentService::DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                    const QStringList& AVersionIDs) {
    InTransaction(ATransaction, [&] {
        // An empty list would leave the bracket in the query below without a condition.
        if (AVersionIDs.isEmpty()) return;
        const QString base = DocumentTableBase(ADataClass);
        const TStorageArray primary = PrimaryOf(ADataClass);
        // Used for the select and again for the delete. The document id stands outside the
        // bracket, so the condition reads: this document, and one of these versions.
        const auto versions = [&] {
            TRef<IQuery> query = ATransaction->Query(primary, base + QStringLiteral("$V"), QString(), true);
            query->Where(SID, coEqual, AID)->And()->OpenBracket();
            for (qsizetype i = 0; i < AVersionIDs.size(); ++i)
                i == 0 ? query->Where(SVER, coEqual, AVersionIDs[i])
                       : query->Or(SVER, coEqual, AVersionIDs[i]);
            query->CloseBracket();
            return query;
        };
        const TRef<IData> found = FirstOf(versions()->Select(TStringDynArray{SVER}));
        // Without this return the file query below would get no condition at all and would read
        // the rows of every document.
        if (!found || found->GetRecordsCount() == 0) return;
        const TRef<IQuery> fileRows =
            ATransaction->Query(primary, base + QStringLiteral("$F"), QString(), true);
        // Built from the versions found, not from the list given: an id in the list that belongs
        // to another document was filtered out above and does not reach that document's files.
        for (int32_t r = 0; r < found->GetRecordsCount(); ++r) {
            const QString ver = V2Str(found->GetValueByName(r, SVER));
            r == 0 ? fileRows->Where(SVER, coEqual, ver) : fileRows->Or(SVER, coEqual, ver);
        }
        // The ids have to be collected now, because the file rows vanish together with their
        // versions.
        const QStringList archived = ArchiveIDsOf(FirstOf(fileRows->Select(TStringDynArray{SARCHID})).get());
        // Asked before anything changes, so that a storage without archive changes nothing.
        if (!archived.isEmpty())
            RequiredFileStorage(
                ADataClass, "DocumentDelete",
                "Cannot delete files from the storage %s as it does not file storage defined!");
        versions()->Delete();
        // Follows the delete, so only rows that remain count. A file unchanged from V1 to V3 has
        // one content with a row in each version; packing V1 leaves it in place for V3.
        DeleteUnnamedContents(ATransaction, ADataClass, archived, "DocumentDelete");
    });
}

// ---------------------------------------------------------------------------------------------
// Check-out, check-in, undo

TRef<IData> TDocumentService::DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                               const QString& AID, const QString& AVersionID,
                                               const QString& AWorkingVersionID, const QString&) {
    // Time and user are taken once, so the version row and the state row of this check-out agree.
    IServerSession* session = Session();
    const TDateTime now = session->ServerTime();
    const QString user = session->Grantee()->GetID();
    TRef<IData> result;
    InTransaction(ATransaction, [&] {
        // For these classes the procedure does both the check and the change; what is left here is
        // to raise its error or fetch the record.
        if (RootOf(ADataClass)->GetName() == SSysData) {
            const int32_t answer = ProcedureAnswer(ATransaction, ADataClass, QStringLiteral("CHECKOUT"),
                                                   {{"ID", AID},
                                                    {"WVER", AWorkingVersionID},
                                                    {"WVERC", user},
                                                    {"WVERD", TVariant::FromDate(now)},
                                                    {"VER", AVersionID}});
            RaiseCheckOut(answer, ADataClass);
            // In both cases the document's state differs from what the caller assumed, so the
            // current record is returned. A null result means the check-out went as asked, or was
            // already in place.
            if (answer == saNotCurrent || answer == saOtherWorkingVersion)
                result = RecordRead(ATransaction, ADataClass, false, AID);
            return;
        }
        const TRef<IData> row =
            StateRow(ATransaction, ADataClass, AID,
                     {SVER, QStringLiteral("WVER"), QStringLiteral("WVERC"), QStringLiteral("MAJOR"),
                      QStringLiteral("MINOR"), QStringLiteral("STATUS")});
        // Stays as it is when no state row is found, which RaiseCheckOut reports as a missing
        // document.
        int32_t answer = saMissing;
        if (row) {
            const int32_t status = IntOf(row.get(), QStringLiteral("STATUS"));
            // Free document: the caller's version is compared with the current one. If VER is V3
            // and the caller names V2, the answer is saNotCurrent, which is no error here.
            if (status == 0)
                answer = TextOf(row.get(), SVER) == AVersionID ? saProceed : saNotCurrent;
            else if (status == 1)
                answer = TextOf(row.get(), QStringLiteral("WVERC")) != user ? saOtherUser
                         : TextOf(row.get(), QStringLiteral("WVER")) == AWorkingVersionID
                             ? saNotCheckedOut
                             : saOtherWorkingVersion;
            else
                answer = ClosedAnswer(status);
        }
        // Raises for another user and for missing, final or deleted documents, so below this line
        // row is not null.
        RaiseCheckOut(answer, ADataClass);
        // Already checked out: by this caller under its working version (nothing to do) or under
        // another one, which the returned record names.
        if (answer == saNotCheckedOut) return;
        if (answer == saOtherWorkingVersion) {
            result = RecordRead(ATransaction, ADataClass, false, AID);
            return;
        }
        // A caller holding an older version checks out the current one.
        const QString from = answer == saNotCurrent ? TextOf(row.get(), SVER) : AVersionID;
        const QString base = DocumentTableBase(ADataClass);
        const TStorageArray primary = PrimaryOf(ADataClass);
        // The version row is written before the file rows are copied, as those refer to it through
        // VER. It takes the next minor number, 2.3 becoming 2.4, with no VERD yet; check-in sets
        // the final numbers and the date.
        ATransaction->Query(primary, base + QStringLiteral("$V"), QString(), true)
            ->Insert(std::vector<TParameterRec>{
                {SID, AID},
                {SVER, AWorkingVersionID},
                {QStringLiteral("VERC"), user},
                {QStringLiteral("VERCD"), TVariant::FromDate(now)},
                {QStringLiteral("VERD"), TVariant::Null()},
                {QStringLiteral("MAJOR"), IntOf(row.get(), QStringLiteral("MAJOR"))},
                {QStringLiteral("MINOR"), IntOf(row.get(), QStringLiteral("MINOR")) + 1},
                {QStringLiteral("CMNT"), TVariant::Null()}});
        // VER, MAJOR and MINOR are left alone: until check-in the previous version stays the
        // current one, and an undo need not restore them.
        UpdateState(ATransaction, ADataClass, AID,
                    {{QStringLiteral("STATUS"), int32_t(1)},
                     {QStringLiteral("WVER"), AWorkingVersionID},
                     {QStringLiteral("WVERC"), user},
                     {QStringLiteral("WVERD"), TVariant::FromDate(now)}});
        // Copies the file rows in the database itself. Each copy keeps its ID and ARCHID and
        // changes only VER, so a file can be followed through its versions by one id, and both
        // versions share one archived content.
        QString copy = QStringLiteral("insert into {BASE}$F (ID, VER, LINKC, LINKD, NAME, BUILD, ARCHID, "
                                      "FSIZE, FHASH, SHASH, FLAG, SDAT, "
                                      "LWT) select ID, :WVER, LINKC, LINKD, NAME, BUILD, ARCHID, FSIZE, "
                                      "FHASH, SHASH, FLAG, SDAT, LWT from "
                                      "{BASE}$F where VER = :VER ");
        // A table name cannot be a bound parameter, so it is put into the text; the version ids
        // are bound as values. Both places are replaced.
        copy.replace(QStringLiteral("{BASE}"), base);
        ATransaction->ExecuteSQL(
            primary, copy,
            std::vector<TParameterRec>{{QStringLiteral("WVER"), AWorkingVersionID}, {SVER, from}});
        // Read after the changes, so the record returned to a caller with an old version shows the
        // check-out just made.
        if (answer == saNotCurrent) result = RecordRead(ATransaction, ADataClass, false, AID);
    });
    return result;
}

// Makes the working version the current one, with the numbers and comment given. Only the user who
// checked the document out can do so, and only with the version id recorded in WVER.
void TDocumentService::DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                       const QString& AVersionID, int32_t AVersionMajor,
                                       int32_t AVersionMinor, const QString& AVersionComment) {
    IServerSession* session = Session();
    const TVariant now = TVariant::FromDate(session->ServerTime());
    const QString user = session->Grantee()->GetID();
    InTransaction(ATransaction, [&] {
        // The procedure checks and changes in one go, so after a good answer nothing remains to be
        // done here.
        if (RootOf(ADataClass)->GetName() == SSysData) {
            const int32_t answer = ProcedureAnswer(ATransaction, ADataClass, QStringLiteral("CHECKIN"),
                                                   {{"ID", AID},
                                                    {"VER", AVersionID},
                                                    {"VERC", user},
                                                    {"VERD", now},
                                                    {"MAJOR", AVersionMajor},
                                                    {"MINOR", AVersionMinor},
                                                    {"CMNT", AVersionComment}});
            RaiseCheckIn(answer, ADataClass, true);
            return;
        }
        const TRef<IData> row =
            StateRow(ATransaction, ADataClass, AID,
                     {QStringLiteral("WVER"), QStringLiteral("WVERC"), QStringLiteral("STATUS")});
        int32_t answer = saMissing;
        if (row) {
            const int32_t status = IntOf(row.get(), QStringLiteral("STATUS"));
            if (status == 0)
                answer = saNotCheckedOut;
            else if (status == 1)
                answer = TextOf(row.get(), QStringLiteral("WVERC")) != user        ? saOtherUser
                         : TextOf(row.get(), QStringLiteral("WVER")) != AVersionID ? saOtherWorkingVersion
                                                                                   : saProceed;
            else
                answer = ClosedAnswer(status);
        }
        // Returns for saProceed alone, since the other answers produced above have an error; the
        // writes below thus run just for a valid check-in.
        RaiseCheckIn(answer, ADataClass, false);
        // One update swaps the working version in: VER takes its id, the three WVER columns go
        // back to null and STATUS to 0. Clearing them together matters, as the next check-out and
        // undo judge by these columns.
        UpdateState(ATransaction, ADataClass, AID,
                    {{QStringLiteral("STATUS"), int32_t(0)},
                     {SVER, AVersionID},
                     {QStringLiteral("VERC"), user},
                     {QStringLiteral("VERD"), now},
                     {QStringLiteral("WVER"), TVariant::Null()},
                     {QStringLiteral("WVERC"), TVariant::Null()},
                     {QStringLiteral("WVERD"), TVariant::Null()},
                     {QStringLiteral("MAJOR"), AVersionMajor},
                     {QStringLiteral("MINOR"), AVersionMinor}});
        // The version's own row gets the same numbers and date as the state row, replacing the
        // provisional minor number from check-out and the empty VERD.
        ATransaction
            ->Query(PrimaryOf(ADataClass), DocumentTableBase(ADataClass) + QStringLiteral("$V"), QString(),
                    true)
            ->Where(SVER, coEqual, AVersionID)
            ->Update(std::vector<TParameterRec>{{QStringLiteral("MAJOR"), AVersionMajor},
                                                {QStringLiteral("MINOR"), AVersionMinor},
                                                {QStringLiteral("VERD"), now},
                                                {QStringLiteral("CMNT"), AVersionComment}});
    });
}

// Throws the working version away and returns the document to its checked-in state. VER was not
// changed by the check-out, so the earlier version is current again without being restored.
void TDocumentService::DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                            const QString& AID, const QString& AWorkingVersionID) {
    InTransaction(ATransaction, [&] {
        if (RootOf(ADataClass)->GetName() == SSysData) {
            const int32_t answer = ProcedureAnswer(ATransaction, ADataClass, QStringLiteral("UNDOCHECKOUT"),
                                                   {{"ID", AID}, {"WVER", AWorkingVersionID}});
            RaiseUndo(answer, ADataClass, true);
            return;
        }
        const TRef<IData> row =
            StateRow(ATransaction, ADataClass, AID, {QStringLiteral("WVER"), QStringLiteral("STATUS")});
        int32_t answer = saMissing;
        if (row) {
            const int32_t status = IntOf(row.get(), QStringLiteral("STATUS"));
            const QString working = TextOf(row.get(), QStringLiteral("WVER"));
            if (status == 0)
                answer = saNotCheckedOut;
            else if (status == 1)
                answer = working == AID                 ? saFirstVersion
                         : working != AWorkingVersionID ? saOtherWorkingVersion
                                                        : saProceed;
            else
                answer = ClosedAnswer(status);
        }
        RaiseUndo(answer, ADataClass, false);
        const QString base = DocumentTableBase(ADataClass);
        const TStorageArray primary = PrimaryOf(ADataClass);
        // File rows go before the version row they refer to. Only the rows of the working version
        // are touched; the originals they were copied from stay under the earlier version.
        ATransaction->Query(primary, base + QStringLiteral("$F"), QString(), true)
            ->Where(SVER, coEqual, AWorkingVersionID)
            ->Delete();
        ATransaction->Query(primary, base + QStringLiteral("$V"), QString(), true)
            ->Where(SVER, coEqual, AWorkingVersionID)
            ->Delete();
        UpdateState(ATransaction, ADataClass, AID,
                    {{QStringLiteral("STATUS"), int32_t(0)},
                     {QStringLiteral("WVER"), TVariant::Null()},
                     {QStringLiteral("WVERC"), TVariant::Null()},
                     {QStringLiteral("WVERD"), TVariant::Null()}});
    });
}

// ---------------------------------------------------------------------------------------------
// Files and versions

TRef<IStorage> TDocumentService::FileReadStorage(IDataClass* ADataClass, IStorage* AStorage,
                                                 bool AServerOwn) {
    // A storage named by the caller wins over the class's primary one; the result is null if there
    // is neither.
    TRef<IStorage> storage = AStorage ? TRef<IStorage>(AStorage) : ADataClass->GetPrimaryStorage();
    // Callers that only query rows take the storage as it is. Those that pass true get one of the
    // server's own storages.
    if (!AServerOwn || !storage) return storage;
    const TRef<IDataStorage> data = storage->GetDataStorage();
    // A storage whose data storage already is a server one can be used directly.
    if (data && dynamic_cast<IServerDataStorage*>(data.get())) return storage;
    const TRef<IServerStorages> own = Server() ? Server()->GetStorages() : nullptr;
    // Otherwise the server's storage of the same name takes its place. The result can be null,
    // when there is no server or no storage of that name, so callers that ask for this must test
    // it.
    return own ? own->GetByName(storage->GetName()) : nullptr;
}

// Reads the file rows of one version, sorted by name. Without a storage the query runs over an
// empty list and not over a null reference.
TRef<IData> TDocumentService::FilesRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                        IStorage* AStorage, const QString& AVersionID) {
    const TRef<IStorage> storage = FileReadStorage(ADataClass, AStorage, false);
    const QString files = DocumentTableBase(ADataClass) + QStringLiteral("$F");
    return FirstOf(
        ClassFilesQuery(ATransaction, storage ? TStorageArray{storage} : TStorageArray{}, ADataClass, false)
            ->Where(files + QStringLiteral(".VER"), coEqual, AVersionID)
            ->OrderBy(files + QStringLiteral(".NAME"), QStringLiteral("asc"))
            ->Select(TStringDynArray{files + QStringLiteral(".*")}));
}

// Check-out keeps a file's ID in each copied row, so one file id finds a row for each version that
// holds the file. The newest comes first, by major and then minor number: 2.1 before 2.0 before
// 1.9.
TRef<IData> TDocumentService::FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                               IStorage* AStorage, const QString& AFileID) {
    const TRef<IStorage> storage = FileReadStorage(ADataClass, AStorage, false);
    const QString base = DocumentTableBase(ADataClass);
    const QString files = base + QStringLiteral("$F");
    const QString versions = base + QStringLiteral("$V");
    return FirstOf(
        ClassFilesQuery(ATransaction, storage ? TStorageArray{storage} : TStorageArray{}, ADataClass, true)
            ->Where(files + QStringLiteral(".ID"), coEqual, AFileID)
            ->OrderBy(versions + QStringLiteral(".MAJOR"), QStringLiteral("desc"))
            ->OrderBy(versions + QStringLiteral(".MINOR"), QStringLiteral("desc"))
            ->Select(TStringDynArray{files + QStringLiteral(".*"), versions + QStringLiteral(".MAJOR"),
                                     versions + QStringLiteral(".MINOR"), versions + QStringLiteral(".VERC")}));
}

namespace {

// The distinct document ids of the first column.
QStringList DocumentIDs(IData* ARows) {
    QStringList documents;
    for (int32_t r = 0; ARows && r < ARows->GetRecordsCount(); ++r) {
        // Trimmed before the comparison, so the same id is not listed twice because of padding.
        const QString id = V2Str(ARows->GetValue(r, 0)).trimmed();
        if (!documents.contains(id)) documents.append(id);
    }
    return documents;
}

} // namespace

// Finds the documents whose file rows hold the given value in AColumn. The column name becomes
// part of the query, so it has to be a fixed name from the code; the two callers below pass ARCHID
// and ID.
QStringList TDocumentService::FileRowDocuments(ITransaction* ATransaction, IDataClass* ADataClass,
                                               IStorage* AStorage, const QString& AColumn,
                                               const QString& AArchiveID) {
    const TRef<IStorage> storage = FileReadStorage(ADataClass, AStorage, true);
    // An empty id names no file, and without a storage there is nothing to ask; both give an empty
    // list, not an error.
    if (!storage || AArchiveID.isEmpty()) return {};
    const QString base = DocumentTableBase(ADataClass);
    const QString files = base + QStringLiteral("$F");
    const QString versions = base + QStringLiteral("$V");
    // Goes through the version row because a file row knows its version but not its document. A
    // content shared by several versions yields the document once per row, which DocumentIDs
    // reduces to one.
    return DocumentIDs(
        FirstOf(ATransaction->Query({storage}, files, QString(), true)
                    ->Join(versions, QString(), QString::fromLatin1(SQueryInnerJoin))
                    ->On(files + QStringLiteral(".VER"), versions + QStringLiteral(".VER"))
                    ->Where(files + u'.' + AColumn, coEqual, AArchiveID)
                    ->Select(TStringDynArray{versions + QStringLiteral(".ID")}))
            .get());
}

// More than one document can come back, since file rows of different documents may name the same
// archived content.
QStringList TDocumentService::FileDocuments(ITransaction* ATransaction, IDataClass* ADataClass,
                                            IStorage* AStorage, const QString& AArchiveID) {
    return FileRowDocuments(ATransaction, ADataClass, AStorage, QStringLiteral("ARCHID"), AArchiveID);
}

QStringList TDocumentService::FileIDDocuments(ITransaction* ATransaction, IDataClass* ADataClass,
                                              IStorage* AStorage, const QString& AFileID) {
    return FileRowDocuments(ATransaction, ADataClass, AStorage, QStringLiteral("ID"), AFileID);
}

// The version row holds the document id itself, so no join is needed here.
QStringList TDocumentService::VersionDocuments(ITransaction* ATransaction, IDataClass* ADataClass,
                                               IStorage* AStorage, const QString& AVersionID) {
    const TRef<IStorage> storage = FileReadStorage(ADataClass, AStorage, true);
    if (!storage || AVersionID.isEmpty()) return {};
    const QString versions = DocumentTableBase(ADataClass) + QStringLiteral("$V");
    return DocumentIDs(FirstOf(ATransaction->Query({storage}, versions, QString(), true)
                                   ->Where(versions + QStringLiteral(".VER"), coEqual, AVersionID)
                                   ->Select(TStringDynArray{versions + QStringLiteral(".ID")}))
                           .get());
}

void TDocumentService::FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                    const QString& AArchiveID, QString& AFilePath, bool ARetrieveFileExt,
                                    QString& AFileExt, bool ARetrieveFileFlags,
                                    TDocumentFileFlags& AFileFlags) {
    // Needs the server's own storage, as the content is fetched from its archive.
    const TRef<IStorage> storage = FileReadStorage(ADataClass, AStorage, true);
    if (!storage)
        RaiseServiceError(SServiceClass, QStringLiteral("FileRetrieve Arh ID:") + AArchiveID,
                          QStringLiteral("File cannot be retrieved as specified storage does not exists!"));
    const TRef<IFileStorage> archive = storage->GetFileStorage();
    if (!archive)
        RaiseServiceError(
            SServiceClass, MethodOf("FileRetrieve", ADataClass),
            Format(QStringLiteral(
                       "Cannot retrieve files from the storage %s as it does not file storage defined!"),
                   PrimaryName(ADataClass)));
    // Only a content that a file row of the class names is served, whatever else the archive holds.
    const QString files = DocumentTableBase(ADataClass) + QStringLiteral("$F");
    // The join in ClassFilesQuery limits the search to the class's own records, so an id named
    // only by a sibling class's file is not found. One row is enough, as it also supplies the name
    // and flags used below.
    const TRef<IData> row = FirstOf(ClassFilesQuery(ATransaction, {storage}, ADataClass, false)
                                        ->Where(files + QStringLiteral(".ARCHID"), coEqual, AArchiveID)
                                        ->Limit(1)
                                        ->Select(TStringDynArray{files + QStringLiteral(".NAME"),
                                                                 files + QStringLiteral(".FLAG")}));
    // Refused before the archive is touched. An empty id is turned down even if the query found a
    // row for it.
    if (AArchiveID.isEmpty() || !row || row->GetRecordsCount() == 0)
        RaiseServiceError(SServiceClass, MethodOf("FileRetrieve", ADataClass),
                          Format(QStringLiteral("Document with archive id %s does not exist"), AArchiveID));
    archive->FileRetrieve(AArchiveID, AFilePath);
    if (ARetrieveFileExt) {
        const QString name = V2Str(row->GetValueByName(0, QStringLiteral("NAME")));
        // The extension starts at the last dot, keeps it and is lower-cased: "Report.PDF" gives
        // ".pdf" and "a.tar.gz" gives ".gz". A name without a dot gives an empty text.
        const qsizetype dot = name.lastIndexOf(u'.');
        AFileExt = dot < 0 ? QString() : name.mid(dot).toLower();
    }
    // Extension and flags are set only on request; otherwise the caller's variables keep what they
    // held.
    if (ARetrieveFileFlags)
        AFileFlags = TDocumentFileFlags::fromInt(V2Int(row->GetValueByName(0, QStringLiteral("FLAG")), 0));
}

// Lists a document's versions, newest first, by major and then minor number. A working version is
// among them, recognisable by its empty VERD.
TDataArray TDocumentService::DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                  IStorage* AStorage, const QString& AID) {
    const QString versions = DocumentTableBase(ADataClass) + QStringLiteral("$V");
    TQuerySelects selects;
    for (const char* column : {"ID", "VER", "VERC", "VERCD", "VERD", "MAJOR", "MINOR", "CMNT"}) {
        const QString name = QLatin1String(column);
        // Each column is selected under its plain name, so the result has ID and VER as column
        // names without the table in front.
        selects.push_back(Select(nullptr, versions, name, name, QString(), QString()));
    }
    const TRef<IStorage> storage = AStorage ? TRef<IStorage>(AStorage) : ADataClass->GetPrimaryStorage();
    return ATransaction->Query(storage ? TStorageArray{storage} : TStorageArray{}, versions, QString(), true)
        ->Where(versions + QStringLiteral(".ID"), coEqual, AID)
        ->OrderBy(versions + QStringLiteral(".MAJOR"), QStringLiteral("desc"))
        ->OrderBy(versions + QStringLiteral(".MINOR"), QStringLiteral("desc"))
        ->Select(selects);
}
