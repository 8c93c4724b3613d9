// The storage requests of the client session: the storages themselves, their connection tests and
// backups into a local file, and the binding of data classes to storages with their schema.
#include "Client/session/Session.Socket.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Stream.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"
#include "Client/session/Session.Socket.Requests.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace ClientRequests;

namespace {

// Backup is a free function, so the error it raises takes its class name from here and still reads
// as the session's own.
const QString SSessionClass = QString::fromLatin1(TClientSession::SClassName);

// The storage description that add and edit send, one parameter per value, in this order.
void AddStorageDescription(TExchange& AExchange, const QString& AID, TStorageType AStorageType,
                           const QString& AName, const QString& ADisplayLabel, const QString& ADescription,
                           bool AReplicateGrantees, bool AReadonly, const QString& AOptions,
                           const QString& ADataStorageName, const QString& ADataStorageHostName,
                           const QString& ADataStorageUserName, const QString& ADataStoragePassword,
                           const QString& ADataStorageCharset, bool ADataStorageUTC,
                           const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                           const QString& AFileStorageName, const QString& AFileStorageHostName,
                           const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                           const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) {
    // Add returns the exchange, so the chain order is the order in which the parameters enter the
    // request. StorageAdd and StorageEdit pass their arguments on by position, and long runs of
    // them share the type QString. Two swapped names would still compile and would send, say, a
    // host as a user, so the three signatures must change together. The storage type travels as
    // its text, not as a number.
    AExchange.Add("ID", TVariant(AID))
        .Add("TYP", TVariant(AStorageType.ToString()))
        .Add("NAME", TVariant(AName))
        .Add("LABEL", TVariant(ADisplayLabel))
        .Add("DESCRIPTION", TVariant(ADescription))
        .Add("REPLG", TVariant(AReplicateGrantees))
        .Add("READONLY", TVariant(AReadonly))
        .Add("OPT", TVariant(AOptions))
        .Add("DSNAME", TVariant(ADataStorageName))
        .Add("DSHOST", TVariant(ADataStorageHostName))
        .Add("DSUSER", TVariant(ADataStorageUserName))
        .Add("DSPWD", TVariant(ADataStoragePassword))
        .Add("DSCHARSET", TVariant(ADataStorageCharset))
        .Add("DSUTC", TVariant(ADataStorageUTC))
        .Add("DSDRIVER", TVariant(ADataStorageDriver))
        .Add("DSLICENSE_COUNT", TVariant(ADataStorageLicenseCount))
        .Add("FSNAME", TVariant(AFileStorageName))
        .Add("FSHOST", TVariant(AFileStorageHostName))
        .Add("FSUSER", TVariant(AFileStorageUserName))
        .Add("FSPWD", TVariant(AFileStoragePassword))
        .Add("FSDRIVER", TVariant(AFileStorageDriver))
        .Add("FSLICENSE_COUNT", TVariant(AFileStorageLicenseCount));
}

// For requests that need one id and whose answer holds nothing to read. The response is dropped,
// so a normal return is the only sign of success and a refusal reaches the caller as an exception.
// The null transaction goes out as transaction id 0.
void PostID(TSocketClientConnection& AConnection, int32_t ARequestID, const QString& AID) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    exchange.Add("ID", TVariant(AID));
    exchange.Post();
}

// A backup goes to a file of its own beside the path and replaces the file at the path only once
// the server's bytes are all written, so that a refusal or an empty answer leaves an earlier
// backup as it was.
bool Backup(TSocketClientConnection& AConnection, int32_t ARequestID, const QString& AID,
            const QString& APath) {
    // The partial file stays in the target's directory, so the final rename does not cross file
    // systems, where it would fail. The fresh GUID keeps two backups to the same path from writing
    // into one file. A path of /b/db.bak gives /b/db.bak, a dot, the GUID and then .partial.
    const QString partial = APath + u'.' + NewGuid() + QStringLiteral(".partial");
    // A file that cannot be made fails here, before anything is sent.
    auto file = std::make_unique<TFileStream>(partial, fmCreate);
    // Covers every way out up to Dismiss: the early false returns as well as exceptions from the
    // request, the copy or the rename. The file is closed before it is removed, because some
    // platforms refuse to delete an open file. A second reset after the one below does nothing.
    // The guard is declared after the file, so it runs while that variable still exists.
    TScopeGuard removePartial([&] {
        file.reset();
        QFile::remove(partial);
    });
    TExchange exchange(AConnection, ARequestID, nullptr);
    // The request names the final path, not the partial one. The contents come back as an
    // attachment and are written on this side.
    exchange.Add("ID", TVariant(AID)).Add("PATH", TVariant(APath));
    TSocketResponse& response = exchange.Post();
    // An answer without an attachment is reported as false rather than raised. The guard then
    // removes the partial file, and whatever stood at APath is untouched.
    if (!response.IsDataStored() || response.GetData()->Count() == 0) return false;
    TStream* source = response.GetData()->Get(0)->GetStream();
    if (!source) return false;
    // The copy starts at the stream's current position, so a stream left at its end would
    // otherwise count as an empty backup.
    source->SetPosition(0);
    const TBlockCopy copied = CopyInBlocks(*source, *file);
    // Closes the file before the rename, so that its contents are handed over completely and no
    // open handle stands in the way.
    file.reset();
    // Zero copied bytes count as no backup. Without this test an empty file would replace an
    // earlier good one.
    if (copied.Bytes <= 0) return false;
    // On POSIX systems the rename replaces an existing target in one step, so a reader finds
    // either the old backup or the whole new one. Both names are encoded first because std::rename
    // takes bytes and not a QString. When it fails the guard is still armed and clears the partial
    // file while the exception leaves.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(APath).constData()) != 0)
        throw EClientError(SSessionClass, QStringLiteral("StorageBackup"), -1, esError,
                           QStringLiteral("Cannot write the backup to %s: %s"), APath,
                           QString::fromLocal8Bit(std::strerror(errno)));
    // The partial name no longer exists once the rename has succeeded, so the guard has nothing
    // left to clean up.
    removePartial.Dismiss();
    return true;
}

// Schema kinds travel as one byte, so just the flags in bits 0 to 7 reach the server: a set of
// 0x103 would go out as 0x03. A new kind with a higher bit needs a wider parameter.
uint8_t SchemaByte(TSchemaKinds AKinds) {
    return uint8_t(AKinds.toInt() & 0xFF);
}

// The leading pair of every class-storage request.
void AddClassStorage(TExchange& AExchange, IDataClass* ADataClass, IStorage* AStorage) {
    // Both sides are identified by name and not by id. NameOf turns a null class or storage into
    // an empty string, so the pair is sent even then and the answer is left to the server.
    AExchange.Add("STORAGE", TVariant(NameOf(AStorage))).Add("CLS", TVariant(NameOf(ADataClass)));
}

// The converter takes a QStringList, so the texts are copied into one first, in their given order.
TVariant TextArray(const TStringDynArray& ATexts) {
    return TVarUtils::StringArrayToVariantArray(QStringList(ATexts.begin(), ATexts.end()));
}

// The messages when the caller asked for them ("STATEMSGS" is then required), and the schema
// differences when the response has them (or always, when required).
TRef<ISchemaVerifies> SchemaResults(TSocketResponse& AResponse, TStringDynArray* AMessages,
                                    ISession* ASession, IDataClass* ADataClass, IStorage* AStorage,
                                    bool AVerifyRequired) {
    // A reference into the response, which the caller's TExchange owns. It is valid here because
    // the callers keep their exchange as a local until this function has returned.
    TParameters& results = *AResponse.GetResults();
    if (AMessages) {
        const QStringList messages =
            TVarUtils::VariantToStringArray(results.Value(QStringLiteral("STATEMSGS")));
        // Replaces what the caller's array held instead of appending to it. This happens before
        // the differences are looked at, so the messages arrive even when the result is an empty
        // reference.
        AMessages->assign(messages.begin(), messages.end());
    }
    const QString verify = QStringLiteral("VERIFY");
    // An optional result that is absent gives an empty reference, which callers must test before
    // use. With AVerifyRequired the existence test is skipped and the value is read directly.
    if (!AVerifyRequired && !results.Exists(verify)) return {};
    const QString text = V2Str(results.Value(verify));
    const TRef<TSchemaVerifies> verifies = MakeRef<TSchemaVerifies>(ASession, AStorage, ADataClass);
    verifies->LoadFromString(text);
    return TRef<ISchemaVerifies>(verifies.get());
}

} // namespace

// Copies from the source's current position to its end and reports the totals; rewinding is the
// caller's task. Blocks counts the reads that brought data, not full blocks: 2,500,000 bytes read
// at full length make two blocks of 1,048,576 and one of 402,848, so Bytes is 2,500,000 and Blocks
// is 3.
TBlockCopy CopyInBlocks(TStream& ASource, TStream& ATarget) {
    constexpr int64_t BlockSize = 1048576;
    // The one-mebibyte buffer lives on the heap, as it would take a large share of a thread's
    // stack.
    std::vector<char> block(static_cast<size_t>(BlockSize));
    TBlockCopy copied;
    for (;;) {
        const int64_t n = ASource.Read(block.data(), BlockSize);
        // Only a read of zero or less ends the loop. A short read does not, so a source that
        // delivers in smaller pieces is still copied whole.
        if (n <= 0) return copied;
        // Writes the n bytes just read and not the whole block, whose tail may still hold data
        // from the read before.
        ATarget.WriteBuffer(block.data(), n);
        copied.Bytes += n;
        ++copied.Blocks;
    }
}

// Sends no parameters and no transaction. The size check is on, so an empty attachment gives an
// empty table instead of reaching the loader. fSocketConnection must be set before this or any
// other request here, since it is dereferenced at once.
TRef<IData> TClientSession::StoragesRead() {
    TExchange exchange(*fSocketConnection, RequestID::StorageRead, nullptr);
    return FirstTable(exchange.Post(), true);
}

TRef<IData> TClientSession::StoragesRead(const QString& ADataClassID) {
    TExchange exchange(*fSocketConnection, RequestID::StorageRead, nullptr);
    // This parameter alone sets the request apart from the overload above, as both use the same
    // request id. The class-storage requests put the class's name under this key, whereas here the
    // caller's ADataClassID goes out unchanged.
    exchange.Add("CLS", TVariant(ADataClassID));
    return FirstTable(exchange.Post(), true);
}

void TClientSession::StorageAdd(const QString& AID, TStorageType AStorageType, const QString& AName,
                                const QString& ADisplayLabel, const QString& ADescripiton,
                                bool AReplicateGrantees, bool AReadonly, const QString& AOptions,
                                const QString& ADataStorageName, const QString& ADataStorageHostName,
                                const QString& ADataStorageUserName, const QString& ADataStoragePassword,
                                const QString& ADataStorageCharset, bool ADataStorageUTC,
                                const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                                const QString& AFileStorageName, const QString& AFileStorageHostName,
                                const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                                const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) {
    TExchange exchange(*fSocketConnection, RequestID::StorageAdd, nullptr);
    AddStorageDescription(exchange, AID, AStorageType, AName, ADisplayLabel, ADescripiton, AReplicateGrantees,
                          AReadonly, AOptions, ADataStorageName, ADataStorageHostName, ADataStorageUserName,
                          ADataStoragePassword, ADataStorageCharset, ADataStorageUTC, ADataStorageDriver,
                          ADataStorageLicenseCount, AFileStorageName, AFileStorageHostName,
                          AFileStorageUserName, AFileStoragePassword, AFileStorageDriver,
                          AFileStorageLicenseCount);
    exchange.Post();
}

// Sends the complete description, as StorageAdd does, and not just the changes. The caller must
// therefore supply the unchanged values too, passwords and license counts included.
void TClientSession::StorageEdit(const QString& AID, TStorageType AStorageType, const QString& AName,
                                 const QString& ADisplayLabel, const QString& ADescripiton,
                                 bool AReplicateGrantees, bool AReadonly, const QString& AOptions,
                                 const QString& ADataStorageName, const QString& ADataStorageHostName,
                                 const QString& ADataStorageUserName, const QString& ADataStoragePassword,
                                 const QString& ADataStorageCharset, bool ADataStorageUTC,
                                 const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                                 const QString& AFileStorageName, const QString& AFileStorageHostName,
                                 const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                                 const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) {
    TExchange exchange(*fSocketConnection, RequestID::StorageEdit, nullptr);
    AddStorageDescription(exchange, AID, AStorageType, AName, ADisplayLabel, ADescripiton, AReplicateGrantees,
                          AReadonly, AOptions, ADataStorageName, ADataStorageHostName, ADataStorageUserName,
                          ADataStoragePassword, ADataStorageCharset, ADataStorageUTC, ADataStorageDriver,
                          ADataStorageLicenseCount, AFileStorageName, AFileStorageHostName,
                          AFileStorageUserName, AFileStoragePassword, AFileStorageDriver,
                          AFileStorageLicenseCount);
    exchange.Post();
}

void TClientSession::StorageDelete(const QString& AID) {
    PostID(*fSocketConnection, RequestID::StorageDelete, AID);
}

// A failed test is the server's error, raised: the result is true whenever it returns.
bool TClientSession::StorageTestFileStorageConnection(const QString& AStorageID) {
    PostID(*fSocketConnection, RequestID::StorageTestFile, AStorageID);
    return true;
}

bool TClientSession::StorageTestDataStorageConnection(const QString& AStorageID) {
    PostID(*fSocketConnection, RequestID::StorageTestDB, AStorageID);
    return true;
}

// False means that the server answered without any bytes. A refusal, or a local file that cannot
// be created or renamed, raises instead, so callers have two kinds of failure to handle.
bool TClientSession::StorageBackupDataStorage(const QString& AID, const QString& APath) {
    return Backup(*fSocketConnection, RequestID::StorageBackupDB, AID, APath);
}

bool TClientSession::StorageBackupFileStorage(const QString& AID, const QString& APath) {
    return Backup(*fSocketConnection, RequestID::StorageBackupFile, AID, APath);
}

TRef<ISchemaVerifies> TClientSession::DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                             bool ACreateSchema, bool AActive,
                                                             TStringDynArray* AMessages) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageAttach, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    exchange.Add("CREATESCH", TVariant(ACreateSchema)).Add("ACTV", TVariant(AActive));
    // AMessages may be null when the caller wants no messages. The result is an empty reference
    // when the response brings no differences.
    return SchemaResults(exchange.Post(), AMessages, this, ADataClass, AStorage, false);
}

TRef<ISchemaVerifies> TClientSession::DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                             TSchemaKinds ACreateKinds,
                                                             TStringDynArray* AMessages) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageCreate, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    exchange.Add("SCHEMA", TVariant::FromByte(SchemaByte(ACreateKinds)));
    return SchemaResults(exchange.Post(), AMessages, this, ADataClass, AStorage, false);
}

// Sends the same parameters as DataClassStorageCreate under another request id, and reads back the
// script text instead of messages and differences.
QString TClientSession::DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                                  TSchemaKinds ACreateKinds) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageCreateDDL, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    exchange.Add("SCHEMA", TVariant::FromByte(SchemaByte(ACreateKinds)));
    return V2Str(exchange.Post().GetResults()->Value(QStringLiteral("CREATEDDL")));
}

QString TClientSession::DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                                 TSchemaKinds AAlterKinds) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageAlterDDL, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    exchange.Add("SCHEMA", TVariant::FromByte(SchemaByte(AAlterKinds)));
    TParameters& results = *exchange.Post().GetResults();
    // Both DDL requests answer under "CREATEDDL"; a server that names the alter script "ALTERDDL"
    // is read as well.
    const QString alter = QStringLiteral("ALTERDDL");
    // "CREATEDDL" wins when both names are present, and "ALTERDDL" is used only when it stands
    // alone. With neither, the last line asks for "CREATEDDL" as a required result.
    if (!results.Exists(QStringLiteral("CREATEDDL")) && results.Exists(alter))
        return V2Str(results.Value(alter));
    return V2Str(results.Value(QStringLiteral("CREATEDDL")));
}

void TClientSession::DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageUpdate, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    exchange.Add("ACTV", TVariant(AActive));
    exchange.Post();
}

bool TClientSession::DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADeleteSchema,
                                            TStringDynArray* AMessages) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageDetach, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    exchange.Add("DELETESCH", TVariant(ADeleteSchema));
    // The response is kept by reference because it is read twice: for the messages, then for the
    // state.
    TSocketResponse& response = exchange.Post();
    // Called for its effect on AMessages, which is filled before the state is read, so the caller
    // has the messages even when the detach answers false. Any differences in the response are
    // parsed and then dropped.
    SchemaResults(response, AMessages, this, ADataClass, AStorage, false);
    return V2Bool(response.GetResults()->Value(QStringLiteral("STATE")), false);
}

namespace {

// Alter, drop and rebuild: the named fields and indices of the class's schema on the storage.
TRef<ISchemaVerifies> SchemaParts(TSocketClientConnection& AConnection, int32_t ARequestID,
                                  ISession* ASession, IDataClass* ADataClass, IStorage* AStorage,
                                  const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                  TStringDynArray* AMessages) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    AddClassStorage(exchange, ADataClass, AStorage);
    // Both arrays are sent even when empty, so the server sees an empty list and not a missing
    // parameter.
    exchange.Add("FIELDS", TextArray(AFields)).Add("INDICES", TextArray(AIndices));
    return SchemaResults(exchange.Post(), AMessages, ASession, ADataClass, AStorage, false);
}

// Verify and the document and access schemas: the pair alone.
TSocketResponse& PostClassStorage(TExchange& AExchange, IDataClass* ADataClass, IStorage* AStorage) {
    // The returned response belongs to AExchange, which is why the caller creates the exchange and
    // must keep it alive while reading. An exchange made in here, as PostID does, would leave a
    // dangling reference.
    AddClassStorage(AExchange, ADataClass, AStorage);
    return AExchange.Post();
}

} // namespace

// Alter, drop and rebuild differ in their request id alone, so a change to what they send or read
// belongs in SchemaParts.
TRef<ISchemaVerifies> TClientSession::DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                                           const TStringDynArray& AFields,
                                                           const TStringDynArray& AIndices,
                                                           TStringDynArray* AMessages) {
    return SchemaParts(*fSocketConnection, RequestID::ClassStorageAlter, this, ADataClass, AStorage, AFields,
                       AIndices, AMessages);
}

TRef<ISchemaVerifies> TClientSession::DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                                          const TStringDynArray& AFields,
                                                          const TStringDynArray& AIndices,
                                                          TStringDynArray* AMessages) {
    return SchemaParts(*fSocketConnection, RequestID::ClassStorageDrop, this, ADataClass, AStorage, AFields,
                       AIndices, AMessages);
}

TRef<ISchemaVerifies> TClientSession::DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                             const TStringDynArray& AFields,
                                                             const TStringDynArray& AIndices,
                                                             TStringDynArray* AMessages) {
    return SchemaParts(*fSocketConnection, RequestID::ClassStorageRebuild, this, ADataClass, AStorage,
                       AFields, AIndices, AMessages);
}

TRef<ISchemaVerifies> TClientSession::DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageVerify, nullptr);
    // The null skips the messages, so the response need not carry them. The final true makes the
    // differences mandatory, so unlike the other schema requests this one does not return an empty
    // reference for a missing "VERIFY".
    return SchemaResults(PostClassStorage(exchange, ADataClass, AStorage), nullptr, this, ADataClass,
                         AStorage, true);
}

// The response is not read: returning without an exception is the whole answer, as it is for the
// access schema below.
void TClientSession::DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageDocumentSchema, nullptr);
    PostClassStorage(exchange, ADataClass, AStorage);
}

void TClientSession::DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) {
    TExchange exchange(*fSocketConnection, RequestID::ClassStorageAccessSchema, nullptr);
    PostClassStorage(exchange, ADataClass, AStorage);
}
