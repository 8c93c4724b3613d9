// The session's storage and class-storage operations: the audit line first (refused attempts are
// logged too), then the "s" right on the grantee class where the operation changes something, then
// the storage service.
#include "server/session/Server.Session.h"

#include "server/services/Server.GranteeService.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/services/Server.StorageService.h"

#include "Common/Common.Exception.h"

// Schemas are built from the server's own class and storage of the names a request gives, never
// from a description that came with the request.
TServerSession::TOwnClassStorage TServerSession::OwnClassStorage(IDataClass* ADataClass, IStorage* AStorage) {
    // Without a server both lists are null, both lookups are skipped, and the call ends in the
    // error for the class below.
    const TRef<IDataClasses> classes = fServer ? fServer->GetDataClasses() : nullptr;
    const TRef<IServerStorages> storages = fServer ? fServer->GetStorages() : nullptr;
    TOwnClassStorage own;
    if (classes && ADataClass) {
        // The id decides, and the name is tried only when the id finds nothing. If a request
        // carries an id unknown here but the name of a loaded class, that class is used; if both
        // are known but differ, the class of the id wins.
        own.Class = classes->GetByID(ADataClass->GetID());
        if (!own.Class) own.Class = classes->GetByName(ADataClass->GetName());
    }
    if (storages && AStorage) {
        // Same order as for the class: id first, then name.
        own.Storage = storages->GetByID(AStorage->GetID());
        if (!own.Storage) own.Storage = storages->GetByName(AStorage->GetName());
    }
    // Has to leave by an exception. If it returned, a null class or storage would go back to
    // callers that pass it on without a test.
    const auto notLoaded = [](const char* AWhat, const QString& AName) {
        RaiseServiceError(QStringLiteral("TServerSession"), QStringLiteral("ClassStorage"),
                          Format("%s %s is not loaded on this server", QString::fromLatin1(AWhat), AName));
    };
    // Covers a null argument as well as an unknown one; for null the name in the message is empty.
    // When both are missing, only the class is reported.
    if (!own.Class) notLoaded("Data class", ADataClass ? ADataClass->GetName() : QString());
    if (!own.Storage) notLoaded("Storage", AStorage ? AStorage->GetName() : QString());
    // Both references are set at this point, which is what lets the callers use get() without a
    // check.
    return own;
}

// The one place that defines who may manage storages: whoever holds "s" on the grantee class as a
// whole. The check is not tied to a single storage or data class, so a change here affects every
// operation that calls it.
void TServerSession::CheckStorageManage() {
    CheckRight(nullptr, QString::fromUtf16(SGranteeClassID), QString::fromUtf16(SClassObjectID),
               QStringLiteral("s"), true);
}

TRef<IData> TServerSession::StoragesRead() {
    return fServiceCreator->StorageService()->StoragesRead();
}
// Narrows the list to one data class; the id goes to the service as given.
TRef<IData> TServerSession::StoragesRead(const QString& ADataClassID) {
    return fServiceCreator->StorageService()->StoragesRead(ADataClassID);
}
// The audit line must stay above the check, because a refusal leaves the method there and would
// otherwise go unrecorded.
void TServerSession::StorageAdd(const TStorageRow& ARow) {
    fLog->LogOperation(QStringLiteral("Storage Adding: ") + ARow.Name);
    CheckStorageManage();
    fServiceCreator->StorageService()->StorageAdd(ARow);
}
void TServerSession::StorageEdit(const TStorageRow& ARow) {
    fLog->LogOperation(QStringLiteral("Storage Changing: ") + ARow.Name);
    CheckStorageManage();
    fServiceCreator->StorageService()->StorageEdit(ARow);
}
// Only the id is known here, so the audit line names the storage by id, where adding and editing
// write its name.
void TServerSession::StorageDelete(const QString& AID) {
    fLog->LogOperation(QStringLiteral("Storage Delete: ") + AID);
    CheckStorageManage();
    fServiceCreator->StorageService()->StorageDelete(AID);
}
bool TServerSession::StorageTestFileStorageConnection(const QString& AStorageID) {
    return fServiceCreator->StorageService()->StorageTestFileStorageConnection(AStorageID);
}
bool TServerSession::StorageTestDataStorageConnection(const QString& AStorageID) {
    return fServiceCreator->StorageService()->StorageTestDataStorageConnection(AStorageID);
}
// A backup changes no storage settings but still asks for the "s" right, as it writes the data to
// a path the caller chooses.
bool TServerSession::StorageBackupDataStorage(const QString& AID, const QString& APath) {
    CheckStorageManage();
    return fServiceCreator->StorageService()->StorageBackupDataStorage(AID, APath);
}
bool TServerSession::StorageBackupFileStorage(const QString& AID, const QString& APath) {
    CheckStorageManage();
    return fServiceCreator->StorageService()->StorageBackupFileStorage(AID, APath);
}

// Neither ADataClass nor AStorage may be null: the audit line reads both names before
// OwnClassStorage, which could report a null, is reached. The same holds for the detach, update
// and rebuild operations.
TRef<ISchemaVerifies> TServerSession::DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                             bool ACreateSchema, bool AActive,
                                                             TStringDynArray* AMessages) {
    fLog->LogOperation(QStringLiteral("Attach Class ") + ADataClass->GetName() +
                       QStringLiteral(" to storage ") + AStorage->GetName());
    CheckStorageManage();
    // The lookup comes after the rights check, so a refused user does not learn from the error
    // whether a class or storage is loaded. The local also keeps both objects referenced while the
    // service works with the raw pointers.
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassStorageAttach(own.Class.get(), own.Storage.get(),
                                                                     ACreateSchema, AActive, AMessages);
}
// The audit line shows the names as the request gave them, while the service works on the server's
// own objects. The two can differ when the id matched and the name did not.
bool TServerSession::DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADeleteSchema,
                                            TStringDynArray* AMessages) {
    fLog->LogOperation(QStringLiteral("DETACH Class ") + ADataClass->GetName() +
                       QStringLiteral(" from storage ") + AStorage->GetName());
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassStorageDetach(own.Class.get(), own.Storage.get(),
                                                                     ADeleteSchema, AMessages);
}
// Neither argument is read before OwnClassStorage, so a null class or storage ends in its "is not
// loaded" error instead of a crash.
TRef<ISchemaVerifies> TServerSession::DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                             TSchemaKinds ACreateKinds,
                                                             TStringDynArray* AMessages) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassStorageCreate(own.Class.get(), own.Storage.get(),
                                                                     ACreateKinds, AMessages);
}
// Hands back the statements as text. The "s" right and the lookup are the same as for
// DataClassStorageCreate, so the text is built from the server's own class.
QString TServerSession::DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                                  TSchemaKinds ACreateKinds) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassStorageCreateDDL(own.Class.get(), own.Storage.get(),
                                                                        ACreateKinds);
}
// Counterpart of DataClassStorageCreateDDL for altering; AAlterKinds selects the kinds of schema
// parts.
QString TServerSession::DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                                 TSchemaKinds AAlterKinds) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassStorageAlterDDL(own.Class.get(), own.Storage.get(),
                                                                       AAlterKinds);
}
// AActive is the only setting passed on. No schema kinds, fields or indices go to the service.
void TServerSession::DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) {
    fLog->LogOperation(QStringLiteral("Update Class ") + ADataClass->GetName() +
                       QStringLiteral(" on storage ") + AStorage->GetName());
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    fServiceCreator->StorageService()->DataClassStorageUpdate(own.Class.get(), own.Storage.get(), AActive);
}
// The class and storage are replaced by the server's own, but the field and index names go through
// as the request gave them. Only the service can match them against the class.
TRef<ISchemaVerifies> TServerSession::DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                                           const TStringDynArray& AFields,
                                                           const TStringDynArray& AIndices,
                                                           TStringDynArray* AMessages) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassSchemaAlter(own.Class.get(), own.Storage.get(),
                                                                   AFields, AIndices, AMessages);
}
// Takes the same arguments as DataClassSchemaAlter and follows the same steps, but the named
// fields and indices go to the drop call, so mixing up the two calls would not be caught by the
// compiler.
TRef<ISchemaVerifies> TServerSession::DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                                          const TStringDynArray& AFields,
                                                          const TStringDynArray& AIndices,
                                                          TStringDynArray* AMessages) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassSchemaDrop(own.Class.get(), own.Storage.get(), AFields,
                                                                  AIndices, AMessages);
}
TRef<ISchemaVerifies> TServerSession::DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                             const TStringDynArray& AFields,
                                                             const TStringDynArray& AIndices,
                                                             TStringDynArray* AMessages) {
    fLog->LogOperation(QStringLiteral("Schma Rebuild Class ") + ADataClass->GetName() +
                       QStringLiteral(" on storage ") + AStorage->GetName());
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassSchemaRebuild(own.Class.get(), own.Storage.get(),
                                                                     AFields, AIndices, AMessages);
}
// Asks for "s" too, although it is called to verify: the result describes the schema of the
// storage.
TRef<ISchemaVerifies> TServerSession::DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    return fServiceCreator->StorageService()->DataClassStorageVerify(own.Class.get(), own.Storage.get());
}
// Returns nothing, so a failure can reach the caller only as an exception. DataClassAccessSchema
// works the same way.
void TServerSession::DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    fServiceCreator->StorageService()->DataClassDocumentSchema(own.Class.get(), own.Storage.get());
}
void TServerSession::DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) {
    CheckStorageManage();
    const TOwnClassStorage own = OwnClassStorage(ADataClass, AStorage);
    fServiceCreator->StorageService()->DataClassAccessSchema(own.Class.get(), own.Storage.get());
}
