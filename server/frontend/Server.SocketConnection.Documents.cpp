// The document requests of a connection: documents with their files, the archived files themselves,
// versions, check-out and check-in, finalizing and packing.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"
#include "server/frontend/Server.RecordValues.h"
#include "server/storage/Server.Service.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

#include <memory>

namespace {

using namespace RequestValues;

// Serves the document requests by checking the named data class once, packing everything a handler
// needs into a TDocumentCall on the stack and passing control to the handler for the request id.
// Handlers read their parameters, fill in version details the client left out from the stored
// record, and call the session within the request's transaction. Field values are checked before
// an add or edit reaches the session. A file goes to a socket client as it is stored, while a
// browser gets it decrypted and, where it was packed alone, unpacked. The parameter names below
// are shared with the clients.
const QString SClass = QStringLiteral("CLS");
const QString SConnectionClass = QStringLiteral("TYRSocketServerConnection");
const QString SDocumentRequests = QStringLiteral("ServerSession.ProcessDocumentRequests");
const QString SVersion = QStringLiteral("VER");
const QString SWorkingVersion = QStringLiteral("WVER");
const QString SStorage = QStringLiteral("STORAGE");
const QString SFiles = QStringLiteral("files");
const QString SFields = QStringLiteral("fields");
const QString SCheckIn = QStringLiteral("CHECKIN");
const QString SUnlock = QStringLiteral("unlock");
const QString SChangedFields = QStringLiteral("changedFields");
const QString SArchiveID = QStringLiteral("ARCHID");
const QString SMajor = QStringLiteral("MAJOR");
const QString SMinor = QStringLiteral("MINOR");

bool HasFlag(TDocumentFileFlags AFlags, TDocumentFileFlag AFlag) {
    // The flag's value is a bit position, not a mask. With the flags at 5 (binary 101), position 2
    // gives 5 >> 2 = 1 and is set, while position 1 gives 2, whose lowest bit is 0, and is not.
    return (AFlags.toInt() >> unsigned(AFlag) & 1) != 0;
}

// The class's storage of that name; none for an empty or unknown name.
TRef<IStorage> ClassStorage(IDataClass* ADataClass, const QString& AName) {
    return AName.isEmpty() ? TRef<IStorage>() : ADataClass->GetStorageByName(AName);
}

// The content a browser is sent: the stored file decrypted with the system key when it is kept
// encrypted, and the single entry unpacked when it is kept packed alone. None when the stored file
// can be served as it lies.
std::unique_ptr<TMemoryStream> BrowserContent(const QString& APath, TDocumentFileFlags AFlags,
                                              const QByteArray& AKey) {
    std::unique_ptr<TMemoryStream> content;
    // Decryption comes before unpacking because the archive can only be read once its bytes are
    // plain again. The result is held in memory, so no decrypted copy is written to disk here.
    if (HasFlag(AFlags, ffEncrypted)) {
        TFileStream stored(APath, fmOpenRead | fmShareDenyNone);
        content = std::make_unique<TMemoryStream>();
        DecryptGCM(stored, AKey, *content);
        content->SetPosition(0);
    }
    if (HasFlag(AFlags, ffCompressed)) {
        TZipFile archive;
        // Declared outside the branch below so that the buffer the archive was opened on still
        // exists when its entry is read.
        QByteArray bytes;
        if (content) {
            content->SetPosition(0);
            bytes = content->ReadAll();
            archive.OpenForReading(bytes);
        } else {
            archive.Open(APath, TZipMode::zmRead);
        }
        // An archive with several entries, or none, is sent as an archive. With three entries, an
        // encrypted file yields the decrypted archive, and one that is only compressed yields no
        // content, so the caller serves it from its path.
        if (archive.FileCount() == 1) {
            // The entry is taken out into its own stream before the archive closes, so it does not
            // depend on the archive afterwards.
            auto entry = std::make_unique<TMemoryStream>(archive.Read(0));
            archive.Close();
            return entry;
        }
        archive.Close();
        // Reading the bytes for the archive moved the position to the end; without this the caller
        // would get a stream with nothing left to read.
        if (content) content->SetPosition(0);
    }
    return content;
}

} // namespace

// Fills in only what the caller both wants and lacks. A null pointer means the value is not
// wanted; an empty text or -1 means it is wanted but unknown. Values the client sent are kept.
// When the record is not found nothing changes, so empty texts and -1 go on to the session as they
// are.
void TYRSocketServerConnection::_EnsureVersionInfo(ITransaction* ATransaction, IDataClass* ADataClass,
                                                   const QString& AID, QString* AVersionID,
                                                   QString* AWorkingVersionID, int32_t* AVersionMajor,
                                                   int32_t* AVersionMinor) {
    // The record is read only if something is missing, so a client that sends complete version
    // details saves the extra read.
    const bool unset = (AVersionID && AVersionID->isEmpty()) ||
                       (AWorkingVersionID && AWorkingVersionID->isEmpty()) ||
                       (AVersionMajor && *AVersionMajor == -1) || (AVersionMinor && *AVersionMinor == -1);
    if (!unset) return;
    const TRef<IData> record =
        Session()->RecordRead(ATransaction, ADataClass, ADataClass->GetPrimaryStorage().get(), AID);
    if (!record || record->GetRecordsCount() == 0) return;
    if (AVersionID && AVersionID->isEmpty()) *AVersionID = V2Str(record->GetValueByName(0, SVersion));
    if (AWorkingVersionID && AWorkingVersionID->isEmpty())
        *AWorkingVersionID = V2Str(record->GetValueByName(0, SWorkingVersion));
    if (AVersionMajor && *AVersionMajor == -1) *AVersionMajor = V2Int(record->GetValueByName(0, SMajor), 0);
    // The minor number is the next one, not the stored one: a record at 2.3 checked in without
    // numbers becomes 2.4. A record without a minor number counts as 0 and gives 1.
    if (AVersionMinor && *AVersionMinor == -1)
        *AVersionMinor = V2Int(record->GetValueByName(0, SMinor), 0) + 1;
}

// One document request as its handlers see it: its id, parameters and results, the session, the
// data class it names (which exists) and whether it came over HTTP.
struct TYRSocketServerConnection::TDocumentCall {
    // The members are filled by position in ProcessDocumentRequests, so a change of their order
    // must be made there too. References and plain pointers are borrowed from that method's locals
    // and are valid only while it runs; a call must not be kept beyond it.
    TYRSocketServerConnection& Connection;
    IRequest* Request;
    IResponse* Response;
    const int32_t Id;
    const TParameters& Params;
    TParameters& Results;
    TRef<IServerSession> Session;
    IDataClass* Class;
    const bool Http;

    // Handlers ask for it once and hold the reference until they return, so that each of their
    // session calls works in the same transaction.
    TRef<ITransaction> Transaction() const { return Connection.RequestTransaction(Request); }
    void Attach(const TRef<IData>& ATable) const { Connection.AttachResult(Response, ATable.get()); }

    void Add();
    void Edit();
    void Delete();
    void File();
    void FilesOrVersions();
    void Versions();
    void CheckOut();
    void CheckIn();
    void UndoCheckOut();
    void FinalizeOrPack();
};

// The client may choose the document's id; otherwise one is made here. Either way the id is
// returned, as that is how the client learns a generated one. The fields are checked before the
// session is called, so a value that does not fit its field stops the request with nothing added.
// Unlike an edit, an add checks the document in unless told not to.
void TYRSocketServerConnection::TDocumentCall::Add() {
    QString documentID = Text(Params, SID);
    if (documentID.isEmpty()) documentID = NewID();
    const TRef<IFileTransfer> files = TakeLargeDataOwnership(FileTransferParam(Params, SFiles), Request);
    const TRef<ITransaction> t = Transaction();
    const TSmartPointer<TParameters> fields = RecordValues::Read(Class, Params, SFields);
    RecordValues::Check(Class, *fields);
    const bool checkIn = BooleanOr(Params, SCheckIn, true);
    const TSmartPointer<TLogAttributes> changeLog = Params.Object<TLogAttributes>(SChangedFields);
    Session->DocumentAdd(t.get(), Class, documentID, fields.get(), files.get(), checkIn, changeLog.get());
    Results.Add(SID, TVariant(documentID));
    if (files) Results.Add(SFiles, TVariant(files->ToString()));
}

// Without a version from the client, the edit applies to the one the stored record names. Both
// check-in and unlock are off unless asked for, so a plain edit leaves the lock and the version
// state as the session finds them.
void TYRSocketServerConnection::TDocumentCall::Edit() {
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    QString version = TextOr(Params, SVersion);
    const TRef<IFileTransfer> files = TakeLargeDataOwnership(FileTransferParam(Params, SFiles), Request);
    Connection._EnsureVersionInfo(t.get(), Class, documentID, &version, nullptr, nullptr, nullptr);
    const TSmartPointer<TParameters> fields = RecordValues::Read(Class, Params, SFields);
    RecordValues::Check(Class, *fields);
    const bool checkIn = BooleanOr(Params, SCheckIn, false);
    const bool unlock = BooleanOr(Params, SUnlock, false);
    const TSmartPointer<TLogAttributes> changeLog = Params.Object<TLogAttributes>(SChangedFields);
    Session->DocumentEdit(t.get(), Class, documentID, version, fields.get(), files.get(), checkIn, unlock,
                          changeLog.get());
    if (files) Results.Add(SFiles, TVariant(files->ToString()));
}

void TYRSocketServerConnection::TDocumentCall::Delete() {
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    // Deleting unlocks by default, the opposite of an edit.
    const bool unlock = BooleanOr(Params, SUnlock, true);
    const TSmartPointer<TLogAttributes> changeLog = Params.Object<TLogAttributes>(SChangedFields);
    Session->DocumentDelete(t.get(), Class, documentID, unlock, changeLog.get());
}

void TYRSocketServerConnection::TDocumentCall::File() {
    const TRef<ITransaction> t = Transaction();
    const TRef<IStorage> storage = ClassStorage(Class, PlainOr(Params, SStorage));
    Params.Value(SArchiveID);
    // Over HTTP the extension and flags are always put in the reply, whether or not they were
    // asked for; the extension also goes along with the file's data below.
    const bool getExt = BooleanOr(Params, QStringLiteral("GETEXT"), false) || Http;
    const bool getFlags = BooleanOr(Params, QStringLiteral("GETFLAGS"), false) || Http;
    const QString archiveID = Plain(Params, SArchiveID);
    QString path;
    QString ext;
    // The flags are always fetched: a file that must not leave the archive is refused whatever
    // the client asked to be told.
    TDocumentFileFlags flags;
    Session->FileRetrieve(t.get(), Class, storage.get(), archiveID, path, getExt, ext, true, flags);
    // Tested before anything is added to the response, so a refused file gives away neither its
    // path nor its extension or flags.
    if (HasFlag(flags, ffNonRetrievable))
        throw EServerError(Format("The file %s may not be retrieved", archiveID));
    Results.Add(QStringLiteral("EXT"), TVariant(getExt ? ext : QString()));
    // A client that did not ask for the flags gets 0, which therefore does not mean that the file
    // has none.
    Results.Add(QStringLiteral("FLAG"), TVariant(int32_t(getFlags ? flags.toInt() : 0)));
    std::unique_ptr<TMemoryStream> content;
    // Only a browser needs the content prepared. A socket client receives the stored bytes and can
    // learn from the flags whether they are encrypted or compressed.
    if (Http) content = BrowserContent(path, flags, Connection.fServer.load()->GetSystemEncryptionKey());
    // With prepared content the stream is released to the response and the path stays empty;
    // without it the response is given the path and no stream. The unique pointer must let go
    // here, or it would delete a stream the response still has to send.
    if (content)
        Response->GetData()->Add(content.release(), true, true, QString(), ext, QString(), true);
    else
        Response->GetData()->Add(nullptr, true, false, path, ext, QString(), Http);
}

void TYRSocketServerConnection::TDocumentCall::FilesOrVersions() {
    const TRef<ITransaction> t = Transaction();
    const TRef<IStorage> storage = ClassStorage(Class, PlainOr(Params, SStorage));
    // The two requests differ in what their key names: the files of a version are found by the
    // version's id, the versions of a file by the file's own id.
    const QString key = Text(Params, Id == RequestID::DocumentFiles ? SVersion : SID);
    const TRef<IData> table = Id == RequestID::DocumentFiles
                                  ? Session->FilesRead(t.get(), Class, storage.get(), key)
                                  : Session->FileVersionsRead(t.get(), Class, storage.get(), key);
    // An empty table is a valid answer and is attached; only the lack of a table is an error.
    if (!table)
        throw EServerError(Format(Id == RequestID::DocumentFiles ? "No file table came back for version %s"
                                                                 : "No version table came back for file %s",
                                  key));
    Attach(table);
}

void TYRSocketServerConnection::TDocumentCall::Versions() {
    TRef<IStorage> storage;
    // Without a storage parameter the session gets no storage, and so it does for an empty or
    // unknown name.
    if (Params.Exists(SStorage)) storage = ClassStorage(Class, TextOr(Params, SStorage));
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    // One request may produce several tables, attached in the order the session returned them;
    // missing ones are skipped, so a client cannot count on a fixed number.
    for (const TRef<IData>& table : Session->DocumentVersionsRead(t.get(), Class, storage.get(), documentID))
        if (table) Attach(table);
}

void TYRSocketServerConnection::TDocumentCall::CheckOut() {
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    QString version = TextOr(Params, SVersion);
    QString workingVersion = TextOr(Params, SWorkingVersion);
    // The working version gets its id here rather than from the session, so that the same id can
    // be used for the check-out and returned to the client, which needs it to name that version
    // later.
    if (workingVersion.isEmpty()) workingVersion = NewID();
    Connection._EnsureVersionInfo(t.get(), Class, documentID, &version, nullptr, nullptr, nullptr);
    const QString caption = PlainOr(Params, QStringLiteral("CAPT"));
    const TRef<IData> table =
        Session->DocumentCheckOut(t.get(), Class, documentID, version, workingVersion, caption);
    Results.Add(SWorkingVersion, TVariant(workingVersion));
    if (table) Attach(table);
}

void TYRSocketServerConnection::TDocumentCall::CheckIn() {
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    QString workingVersion = TextOr(Params, SWorkingVersion);
    // The -1 marks a number as not sent, which is the value _EnsureVersionInfo looks for. A client
    // that sends -1 itself is treated the same way, while 0 is a real number and is kept.
    int32_t major = LenientIntegerOr(Params, SMajor, -1);
    int32_t minor = LenientIntegerOr(Params, SMinor, -1);
    Connection._EnsureVersionInfo(t.get(), Class, documentID, nullptr, &workingVersion, &major, &minor);
    const QString comment = PlainOr(Params, QStringLiteral("CMNT"));
    Session->DocumentCheckIn(t.get(), Class, documentID, workingVersion, major, minor, comment);
}

void TYRSocketServerConnection::TDocumentCall::UndoCheckOut() {
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    // Only the working version is looked up; the numbers are not needed because no new version
    // comes of an undo.
    QString workingVersion = TextOr(Params, SWorkingVersion);
    Connection._EnsureVersionInfo(t.get(), Class, documentID, nullptr, &workingVersion, nullptr, nullptr);
    Session->DocumentUndoCheckOut(t.get(), Class, documentID, workingVersion);
}

void TYRSocketServerConnection::TDocumentCall::FinalizeOrPack() {
    // One parameter carries several versions as text, split into a list; both requests read the
    // same parameters and differ only in the session method called.
    const QStringList versions = Lines(Plain(Params, QStringLiteral("VERS")));
    const TRef<ITransaction> t = Transaction();
    const QString documentID = Text(Params, SID);
    if (Id == RequestID::DocumentFinalize)
        Session->DocumentFinalize(t.get(), Class, documentID, versions);
    else
        Session->DocumentPack(t.get(), Class, documentID, versions);
}

void TYRSocketServerConnection::ProcessDocumentRequests(IRequest* ARequest, IResponse* AResponse) {
    const TParameters& params = *ARequest->GetParams();
    // Presence is tested before the lookup so that a forgotten parameter and an unknown class name
    // give different messages. Both tests rely on RaiseServiceError not returning, as the handlers
    // use the class without testing it again.
    if (!params.Exists(SClass))
        RaiseServiceError(SConnectionClass, SDocumentRequests,
                          Format("Mandatory parameter %s is missing!", SClass));
    const TRef<IDataClasses> classes = fServer.load()->GetDataClasses();
    const TRef<IDataClass> dataClass = classes->GetByName(Plain(params, SClass));
    if (!dataClass)
        RaiseServiceError(SConnectionClass, SDocumentRequests,
                          Format("Data class %s does not exist!", V2Str(params.Value(SClass))));

    const int32_t id = ARequest->GetRequestID();
    TParameters& results = *AResponse->GetResults();
    const TRef<IServerSession> session = Session();
    // The call takes a plain pointer to the class, which the reference above keeps alive until the
    // handler has returned.
    TDocumentCall call{*this,   ARequest, AResponse,       id,         params,
                       results, session,  dataClass.get(), GetIsHTTP()};
    switch (id) {
    case RequestID::DocumentAdd:
        return call.Add();
    case RequestID::DocumentEdit:
        return call.Edit();
    case RequestID::DocumentDelete:
        return call.Delete();
    case RequestID::DocumentFile:
        return call.File();
    case RequestID::DocumentFiles:
    case RequestID::DocumentFileVersions:
        return call.FilesOrVersions();
    case RequestID::DocumentVersions:
        return call.Versions();
    case RequestID::DocumentCheckOut:
        return call.CheckOut();
    case RequestID::DocumentCheckIn:
        return call.CheckIn();
    case RequestID::DocumentUndoCheckOut:
        return call.UndoCheckOut();
    case RequestID::DocumentFinalize:
    case RequestID::DocumentPack:
        return call.FinalizeOrPack();
    // An id without a handler ends here with nothing done, though only after the class has been
    // checked.
    default:
        break;
    }
}
