// The interfaces through which the parts of the server reach each other: the server object and its
// start-up configuration, and the server's own side of the storages (the driver pool of a data
// storage, the file drivers of a file storage, the lists of both). The implementations live in the
// units above this one, so that none of them needs another's header to talk to it.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.ServerMessage.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdint>

class IDataDriverTransaction;
class ILog;
class TLoadBalancingNodes;

// The identifier and the name of the storage that the configuration file describes.
inline constexpr char16_t SSystemStorageID[] = u"00000000000000000000000000000000";
inline constexpr char16_t SSystemStorageName[] = u"SYSTEM";
// The identifier column of every record, and the request parameter that names a record or object.
inline const QString SID = QStringLiteral("ID");

// One row of SYS$STORAGE as the storage operations pass it, in the order of the operations'
// arguments: the storage, its database ("DS") and its file archive ("FS").
struct TStorageRow {
    QString ID;
    TStorageType Type;
    QString Name;
    QString Label;
    QString Description;
    bool ReplicateGrantees = false;
    bool Readonly = false;
    QString Options;
    QString DSName;
    QString DSHost;
    QString DSUser;
    QString DSPassword;
    QString DSCharset;
    bool DSUTC = false;
    QString DSDriver;
    int32_t DSLicenseCount = 0;
    QString FSName;
    QString FSHost;
    QString FSUser;
    QString FSPassword;
    QString FSDriver;
    int32_t FSLicenseCount = 0;
};

// Equal texts when the letters A to Z are folded; every other character must match exactly. The
// storage layer compares names and driver choices this way.
bool SameTextAZ(QStringView a, QStringView b);

// ---------------------------------------------------------------------------------------------
// Sessions and services of the server

class IServiceCreator;

// A session as the server's request handlers see it: the client's operations, and what only the
// server side has (rights switch, counters, time-out, subscribers of server messages).
class IServerSession : public virtual ISession {
public:
    virtual TRef<IServiceCreator> Service() = 0;
    // Acquisitions for logins not yet released.
    virtual int32_t GetGranteesReferenceCount() = 0;
    virtual void SetGranteesReferenceCount(int32_t Value) = 0;
    virtual bool GetEnableSecurity() = 0;
    virtual void SetEnableSecurity(bool Value) = 0;
    virtual TRef<ILog> GetLog() = 0;
    virtual int64_t GetBytesReceived() = 0;
    virtual int64_t GetBytesSent() = 0;
    // Minutes.
    virtual int32_t GetTimeout() = 0;
    virtual void SetTimeout(int32_t Value) = 0;
    virtual QString GetIPAddress() = 0;
    virtual void SetIPAddress(const QString& Value) = 0;
    // The time-out has run out since the last request (a session without one has expired).
    virtual bool Expired() = 0;
    virtual void IncBytesSent(int64_t Value) = 0;
    virtual void IncBytesReceived(int64_t Value) = 0;
    // Appends the subscriber unless it is listed already.
    virtual void Subscribe(IUnknown* ASubscriber) = 0;
    virtual void Unsubscribe(IUnknown* ASubscriber) = 0;
    // Hands the message to the subscribers on the calling thread; waits while a login fills the
    // session.
    virtual void DispatchServerMessage(IServerMessage* AMessage) = 0;
    // True when the user logged in with a login token or a runner token instead of the password.
    virtual bool LoggedInByToken() = 0;
    // Rights checks of the session's user on a class or one of its records; a missing transaction
    // means a fresh one of the session. The silent forms answer, the others raise EAccessDenied.
    virtual void CheckAccessRight(ITransaction* ATransaction, IDataClass* ADataClass,
                                  const QString& AObjectID) = 0;
    virtual bool CheckAccessRightSilent(ITransaction* ATransaction, IDataClass* ADataClass,
                                        const QString& AObjectID) = 0;
    virtual void CheckRight(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                            const QString& ARight, bool AIgnoreUnknownRights) = 0;
    virtual bool CheckRightSilent(ITransaction* ATransaction, IDataClass* ADataClass,
                                  const QString& AObjectID, const QString& ARight,
                                  bool AIgnoreUnknownRights) = 0;
    virtual void CheckAnyRight(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                               const QStringList& ARights, bool AIgnoreUnknownRights) = 0;
    // The web file of an app for the web front end: 0 when there is no app of that name, 1 when
    // the app has no such file, 2 when AFileName names the local file to send. A packed bundle of
    // the app's version is unpacked into the web cache first.
    virtual int16_t WebRetrieve(ITransaction* ATransaction, const QString& AAppName, const QString& AFilePath,
                                bool ACheckAccess, QString& AAppID, QString& AFileName) = 0;
    // Ends the session's waiting runner, if it has one; the next waiting run starts another.
    virtual void EndAppRunner() = 0;
    // The storage operations of ISession with the row as the front end read it.
    using ISession::StorageAdd;
    using ISession::StorageEdit;
    virtual void StorageAdd(const TStorageRow& ARow) = 0;
    virtual void StorageEdit(const TStorageRow& ARow) = 0;
};

// The live sessions of logged-in connections. The operations take no lock: callers hold the list's
// lock through TServerSessionsLock (shared for walks, exclusive for changes). The lock is not
// re-entrant.
class IServerSessions : public virtual IBaseInterface {
public:
    // A new session with that id, appended even when one with the id is listed.
    virtual TRef<IServerSession> Add(int64_t ASessionID) = 0;
    // Removes every session with that id.
    virtual void Delete(int64_t ASessionID) = 0;
    // Removes the expired sessions.
    virtual void DeleteExpired() = 0;
    virtual void Lock(bool ARead) = 0;
    virtual void Unlock(bool ARead) = 0;
    virtual int32_t Count() = 0;
    // 0 is the oldest; an index outside the list raises.
    virtual TRef<IServerSession> Get(int32_t AIndex) = 0;
};

// Holds the session list's lock while it lives: shared to walk the list, exclusive to change it.
class TServerSessionsLock {
public:
    enum TMode : bool { Exclusive = false, Shared = true };

    TServerSessionsLock(IServerSessions& ASessions, TMode AMode) : fSessions(ASessions), fMode(AMode) {
        fSessions.Lock(fMode == Shared);
    }
    ~TServerSessionsLock() { fSessions.Unlock(fMode == Shared); }
    TServerSessionsLock(const TServerSessionsLock&) = delete;
    TServerSessionsLock& operator=(const TServerSessionsLock&) = delete;

private:
    IServerSessions& fSessions;
    TMode fMode;
};

// The server's one record-lock service.
class ILockService : public virtual IBaseInterface {
public:
    // True when every entry was granted; the list comes back empty then, otherwise every entry
    // that another holder has describes that holder, marked "locked", and nothing is locked.
    virtual bool RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                             const QString& AIPAddress, IRecordLockInfos* ALocks) = 0;
    // True when the entries were released; otherwise the first entry another holder has describes
    // that holder and nothing is released. Forced, the holders are not looked at.
    virtual bool RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                               IRecordLockInfos* ALocks) = 0;
    // Every entry of the record, whoever holds it; the id is compared ignoring case.
    virtual void RecordUnlock(const QString& ARecordID) = 0;
    // Releases every record lock held under the session's id.
    virtual void SessionUnlock(int64_t ASessionID) = 0;
    // Every entry of the user (ignoring case), on any computer.
    virtual void GranteeUnlock(const QString& AUserName, const QString& AComputer) = 0;
    // An entry of the record (ignoring case) younger than the time-out.
    virtual bool IsLocked(const QString& ARecordID) = 0;
    // Copies, expired entries not yet removed included.
    virtual TRef<IRecordLockInfos> GetLockedRecords() = 0;
    virtual TRef<IRecordLockInfos> GetLockedRecords(const QString& AUserName) = 0;
};
// System-wide name/value settings of SYS$META; the cipher key's row is never among them.
class ISettingsService : public virtual IBaseInterface {
public:
    // The cached table, shared by all callers: read only.
    virtual TRef<IData> SettingsRead() = 0;
    virtual void SettingsUpdate(const QString& AName, const QString& AValue) = 0;
    virtual void SettingsDelete(const QString& AName) = 0;
};
// The domain services; their operations come with each service.
// Records of data classes: reads over a class's storages with the access filter of the query, and
// the changes that fill the system columns, keep read marks and give a creator full rights.
class IDataService : public virtual IBaseInterface {
public:
    // Condition and sorting name only fields of the class line; anything else is refused before a
    // statement exists.
    virtual TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                   bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                                   int32_t AMaxRecordCount, bool ACheckSecurity) = 0;
    virtual TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                   const QString& AID) = 0;
    // The class comes from the record's SYS$DATA row; none and no class for an unknown ID.
    virtual TRef<IData> RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID,
                                   TRef<IDataClass>& ADataClass) = 0;
    virtual TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                                   const QString& AID) = 0;
    // Fills the absent system columns into AAttributes.
    virtual void RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                           IParameters* AAttributes) = 0;
    virtual void RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                            IParameters* AAttributes) = 0;
    virtual void RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) = 0;
    // Changes nothing.
    virtual void RecordReplace(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                               const QString& ANewID, bool ATakeOverDetails) = 0;
    virtual void RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  TDateTime AccessDate) = 0;
    virtual void RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) = 0;
};
// Documents: records with versions and files, the files' contents in the primary storage's
// archive. The version and file tables are those of the hierarchy's topmost document class.
class IDocumentService : public virtual IDataService {
public:
    virtual void DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                             IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn) = 0;
    virtual void DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QString& AVersionID, IParameters* AAttributes,
                              IFileTransfer* AFileTransfer, bool ACheckIn) = 0;
    virtual void DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) = 0;
    // AVersionID: the working version being checked in.
    virtual void DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 const QString& AVersionID, int32_t AVersionMajor, int32_t AVersionMinor,
                                 const QString& AVersionComment) = 0;
    // The document's record when the caller's versions were not the document's; none otherwise.
    virtual TRef<IData> DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                         const QString& AID, const QString& AVersionID,
                                         const QString& AWorkingVersionID, const QString& ADisplayLabel) = 0;
    virtual void DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                      const QString& AWorkingVersionID) = 0;
    virtual void DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  const QStringList& AVersionIDs) = 0;
    virtual void DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QStringList& AVersionIDs) = 0;
    virtual TDataArray DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                            IStorage* AStorage, const QString& AID) = 0;
    virtual TRef<IData> FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                  const QString& AVersionID) = 0;
    virtual TRef<IData> FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                         IStorage* AStorage, const QString& AFileID) = 0;
    // Serves only a content that a file row of the class names.
    virtual void FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                              const QString& AArchiveID, QString& AFilePath, bool ARetrieveFileExt,
                              QString& AFileExt, bool ARetrieveFileFlags, TDocumentFileFlags& AFileFlags) = 0;
    // The documents whose file rows name the content; empty when none does.
    virtual QStringList FileDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                      const QString& AArchiveID) = 0;
    // The documents that have a file row of that file id; empty when none has.
    virtual QStringList FileIDDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                        const QString& AFileID) = 0;
    // The document of that version; empty when there is no such version.
    virtual QStringList VersionDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                         const QString& AVersionID) = 0;
};
// Data classes: documents of SYS$CLASS with their definition, layout and script (SYS$BINARIES kinds
// 0 to 2) and their dependencies (SYS$DEPENDENCY); the server's class list follows each change.
class IDataClassService : public virtual IDocumentService {
public:
    // The records of SYS$CLASS; rights are checked unless AllClasses.
    virtual TRef<IData> DataClassesRead(ITransaction* ATransaction, bool AllClasses) = 0;
    virtual void DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID,
                              IParameters* AAttributes, TStream* ADefinition, TStream* AAttributesLayout,
                              TStream* AScript, IFileTransfer* AFileTransfer) = 0;
    virtual void DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                               const QString& ADataClassVersionID, IParameters* AAttributes,
                               TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                               IFileTransfer* AFileTransfer) = 0;
    virtual void DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                                 const QString& ADataClassName) = 0;
    // One entry per class, ordered by ID; only those changed after the time unless it is 0.
    virtual TRef<IClassMetadatas> DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                                       TDateTime AModifiedAfter) = 0;
    // Replaces all three texts.
    virtual void DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QString& ADefinition, const QString& AAttributesLayout,
                                      const QString& AScript) = 0;
    // Nothing without a stream.
    virtual void DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass,
                                     TStream* AScript) = 0;
    // Ordered by POS; for the classes that depend on it the class stands on the CLASS_NAME side.
    virtual TRef<IData> DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                 TDataClassTypes::DependencyRelation ARelation) = 0;
    virtual void DataClassDependencyEdit(ITransaction* ATransaction, const QString& ALabel,
                                         const QString& AJSName, IDataClass* ADataClass,
                                         const QString& AFieldName, IDataClass* ARefDataClass,
                                         const QString& ARefFieldName, TDataClassTypes::DependencyType AType,
                                         TDataClassTypes::DependencyRelation ARelation,
                                         int32_t APosition) = 0;
};
// Saved searches: records of SYS$SEARCH with their definition text in SYS$BINARIES (kind 10).
class ISearchService : public virtual IDataService {
public:
    // Every saved search the calling user may access, whatever grantee is named.
    virtual TRef<IData> SearchesRead(const QString& AGranteeID) = 0;
    virtual void SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) = 0;
    // The definition is rewritten only where it exists.
    virtual void SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) = 0;
    virtual void SearchDelete(const QString& ASearchID) = 0;
    // The stream is emptied, then filled with the definition when there is one.
    virtual void SearchGetDefinition(const QString& ASearchID, TStream* AQueries) = 0;
    virtual void SearchSetDefinition(const QString& ASearchID, TStream* AQueries) = 0;
};
// The storages of SYS$STORAGE and the attachments of classes to them (SYS$CLASS_STORAGE) with the
// classes' schemas there; and the layouts of the system tables, the grantee tables and the
// document and access tables of a class hierarchy, as schema descriptions bound to the storage.
// The database passwords of the storage rows reach only callers who may manage storages.
class IStorageService : public virtual IBaseInterface {
public:
    virtual TRef<IData> StoragesRead() = 0;
    // The storage rows joined with the attachments of that class (of every class when empty).
    virtual TRef<IData> StoragesRead(const QString& ADataClassID) = 0;
    virtual void StorageAdd(const TStorageRow& ARow) = 0;
    // An unknown ID changes nothing.
    virtual void StorageEdit(const TStorageRow& ARow) = 0;
    // The same with the row's values one by one (TStorageRowArguments turns them into a row).
    virtual void StorageAdd(const QString& AID, TStorageType AStorageType, const QString& AName,
                            const QString& ADisplayLabel, const QString& ADescripiton,
                            bool AReplicateGrantees, bool AReadonly, const QString& AOptions,
                            const QString& ADataStorageName, const QString& ADataStorageHostName,
                            const QString& ADataStorageUserName, const QString& ADataStoragePassword,
                            const QString& ADataStorageCharset, bool ADataStorageUTC,
                            const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                            const QString& AFileStorageName, const QString& AFileStorageHostName,
                            const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                            const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) = 0;
    virtual void StorageEdit(const QString& AID, TStorageType AStorageType, const QString& AName,
                             const QString& ADisplayLabel, const QString& ADescripiton,
                             bool AReplicateGrantees, bool AReadonly, const QString& AOptions,
                             const QString& ADataStorageName, const QString& ADataStorageHostName,
                             const QString& ADataStorageUserName, const QString& ADataStoragePassword,
                             const QString& ADataStorageCharset, bool ADataStorageUTC,
                             const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                             const QString& AFileStorageName, const QString& AFileStorageHostName,
                             const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                             const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) = 0;
    virtual void StorageDelete(const QString& AID) = 0;
    virtual bool StorageTestFileStorageConnection(const QString& AStorageID) = 0;
    virtual bool StorageTestDataStorageConnection(const QString& AStorageID) = 0;
    // Not provided: false.
    virtual bool StorageBackupDataStorage(const QString& AID, const QString& APath) = 0;
    virtual bool StorageBackupFileStorage(const QString& AID, const QString& APath) = 0;
    // Every storage row joined with its attachment rows.
    virtual TRef<IData> DataClassStoragesRead() = 0;
    virtual TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                         bool ACreateSchema, bool AActive,
                                                         TStringDynArray* AMessages) = 0;
    virtual bool DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADleteSchema,
                                        TStringDynArray* AMessages) = 0;
    virtual TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                         TSchemaKinds ACreateKinds,
                                                         TStringDynArray* AMessages) = 0;
    virtual QString DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                              TSchemaKinds ACreateKinds) = 0;
    virtual QString DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                             TSchemaKinds AAlterKinds) = 0;
    virtual void DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) = 0;
    virtual TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                                       const TStringDynArray& AFields,
                                                       const TStringDynArray& AIndices,
                                                       TStringDynArray* AMessages) = 0;
    virtual TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                                      const TStringDynArray& AFields,
                                                      const TStringDynArray& AIndices,
                                                      TStringDynArray* AMessages) = 0;
    // Drops and re-creates the named fields and indices, the fields' values kept through export
    // files.
    virtual TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                         const TStringDynArray& AFields,
                                                         const TStringDynArray& AIndices,
                                                         TStringDynArray* AMessages) = 0;
    // Records the result in the attachment row; none when the storage reports no schemas.
    virtual TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) = 0;
    virtual void DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) = 0;
    virtual void DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) = 0;
    virtual TRef<ISchema> GranteeSchema(IStorage* AStorage) = 0;
    virtual TRef<ISchema> DocumentSchema(IStorage* AStorage, const QString& ABaseClass) = 0;
    virtual TRef<ISchema> AccessSchema(IStorage* AStorage, const QString& ABaseClass) = 0;
    virtual TRef<ISchema> SystemSchema(IStorage* AStorage, TSchemaKinds AKind) = 0;
    // Those of the tables of LaterSystemTables that are named, with every kind: what an upgrade
    // adds to a system database of an earlier set-up.
    virtual TRef<ISchema> LaterSystemSchema(IStorage* AStorage, const QStringList& ATables) = 0;
};

// The storage operations of an interface in their 22-argument form, each turned into a row and
// handed to the row form, which the class that derives from this implements.
template <class I> class TStorageRowArguments : public virtual I {
public:
    using I::StorageAdd;
    using I::StorageEdit;
    void StorageAdd(const QString& AID, TStorageType AStorageType, const QString& AName,
                    const QString& ADisplayLabel, const QString& ADescripiton, bool AReplicateGrantees,
                    bool AReadonly, const QString& AOptions, const QString& ADataStorageName,
                    const QString& ADataStorageHostName, const QString& ADataStorageUserName,
                    const QString& ADataStoragePassword, const QString& ADataStorageCharset,
                    bool ADataStorageUTC, const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                    const QString& AFileStorageName, const QString& AFileStorageHostName,
                    const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                    const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) override {
        StorageAdd(TStorageRow{AID,
                               AStorageType,
                               AName,
                               ADisplayLabel,
                               ADescripiton,
                               AReplicateGrantees,
                               AReadonly,
                               AOptions,
                               ADataStorageName,
                               ADataStorageHostName,
                               ADataStorageUserName,
                               ADataStoragePassword,
                               ADataStorageCharset,
                               ADataStorageUTC,
                               ADataStorageDriver,
                               ADataStorageLicenseCount,
                               AFileStorageName,
                               AFileStorageHostName,
                               AFileStorageUserName,
                               AFileStoragePassword,
                               AFileStorageDriver,
                               AFileStorageLicenseCount});
    }
    void StorageEdit(const QString& AID, TStorageType AStorageType, const QString& AName,
                     const QString& ADisplayLabel, const QString& ADescripiton, bool AReplicateGrantees,
                     bool AReadonly, const QString& AOptions, const QString& ADataStorageName,
                     const QString& ADataStorageHostName, const QString& ADataStorageUserName,
                     const QString& ADataStoragePassword, const QString& ADataStorageCharset,
                     bool ADataStorageUTC, const QString& ADataStorageDriver,
                     int32_t ADataStorageLicenseCount, const QString& AFileStorageName,
                     const QString& AFileStorageHostName, const QString& AFileStorageUserName,
                     const QString& AFileStoragePassword, const QString& AFileStorageDriver,
                     int32_t AFileStorageLicenseCount) override {
        StorageEdit(TStorageRow{AID,
                                AStorageType,
                                AName,
                                ADisplayLabel,
                                ADescripiton,
                                AReplicateGrantees,
                                AReadonly,
                                AOptions,
                                ADataStorageName,
                                ADataStorageHostName,
                                ADataStorageUserName,
                                ADataStoragePassword,
                                ADataStorageCharset,
                                ADataStorageUTC,
                                ADataStorageDriver,
                                ADataStorageLicenseCount,
                                AFileStorageName,
                                AFileStorageHostName,
                                AFileStorageUserName,
                                AFileStoragePassword,
                                AFileStorageDriver,
                                AFileStorageLicenseCount});
    }
};

// The system tables that set-ups of earlier versions did not make, in the order they are made.
QStringList LaterSystemTables();
// Users and groups: SYS$GRANTEE and its memberships. Writes reach every storage that replicates
// grantees; reads, passwords and languages use the system storage.
class IGranteeService : public virtual IBaseInterface {
public:
    // Every grantee with its own access list, by name; PWD reads "******".
    virtual TRef<IData> GranteesRead() = 0;
    virtual TRef<IData> GranteesRead(int16_t AType) = 0;
    virtual void GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                            const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                            const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                            const QString& AEMail, int32_t ALockingPeriod) = 0;
    virtual void GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                             const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                             const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                             const QString& AEMail, int32_t ALockingPeriod) = 0;
    virtual void GranteeDelete(const QString& AID) = 0;
    virtual TRef<IData> GranteeMembersRead(const QString& AGranteeID, const QString& ADSDN) = 0;
    // With a distinguished name the directory's groups of it, else the groups of the id.
    virtual TRef<IData> GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) = 0;
    virtual void GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) = 0;
    virtual void GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) = 0;
    // The user table and the member-of table; empty when the login failed. AByToken, when given,
    // tells whether a token that the server issued took the password's place.
    virtual TDataArray GranteeLogin(const QString& AUserName, const QString& APassword,
                                    bool* AByToken = nullptr) = 0;
    virtual void GranteeChangePassword(const QString& AID, const QString& APassword,
                                       const QString& AOldPassword) = 0;
    virtual void GranteeResetPassword(const QString& AID, const QString& APassword) = 0;
    virtual void GranteeChangeLanguage(const QString& AID, const QString& ALanguage) = 0;
};
// Access lists and access rows of classes and records: their writers and the checks that read them.
class ISecurityManagementService : public virtual IBaseInterface {
public:
    // Both replace the object's list by AACL in every working storage of the class, in one
    // transaction; a grant leaves one access row of the grantee, a revoke none.
    virtual void RightsOnObjectGrant(ITransaction* ATransaction, IDataClass* ADataClass,
                                     const QString& AObjectID, const QString& AGranteeID,
                                     const QByteArray& AACL) = 0;
    virtual void RightsOnObjectRevoke(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QString& AObjectID, const QString& AGranteeID,
                                      const QByteArray& AACL) = 0;
    // The effective rights of the grantee as codes separated by commas; empty without a list.
    virtual QString RightsOnObjectRead(ITransaction* ATransaction, IGrantee* AGrantee,
                                       const QStringList& AGranteeMemberOfNames, IDataClass* ADataClass,
                                       const QString& AObjectID) = 0;
    virtual bool CheckRight(ITransaction* ATransaction, IGrantee* AGrantee,
                            const QStringList& AGranteeMemberOfNames, IDataClass* ADataClass,
                            const QString& AObjectID, const QString& ARight) = 0;
    virtual bool CheckAccessRight(ITransaction* ATransaction, IGrantee* AGrantee,
                                  const QStringList& AGranteeMemberOfIDs, IDataClass* ADataClass,
                                  const QString& AObjectID) = 0;
};
// Named number sequences of the system database with their SYS$GENERATOR rows.
class IGeneratorService : public virtual IBaseInterface {
public:
    virtual TRef<IData> GeneratorsRead() = 0;
    virtual void GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                              int32_t AIncrement) = 0;
    virtual void GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                               int32_t AIncrement, bool AForceUpdate) = 0;
    virtual void GeneratorDelete(const QString& AID, const QString& AName) = 0;
    virtual TVariant GeneratorNextValue(const QString& AName) = 0;
};
// Short texts attached to records, in SYS$NOTE of the class's storages.
class IRemarkService : public virtual IBaseInterface {
public:
    // Newest DAT first.
    virtual TRef<IData> RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                    const QString& AID) = 0;
    virtual void RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                           TDateTime ADate, const QString& AText) = 0;
    virtual void RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              TDateTime ADate) = 0;
};
class ITrackChangeService : public virtual IBaseInterface {};
// The change log of records, documents and data classes.
class ILogService : public virtual IBaseInterface {
public:
    // One entry in the table of the class's log class; nothing without a class or a log class.
    virtual void LogChanges(IDataClass* ADataClass, const QString& ARecordID, const QString& ALogAction,
                            ILogAttributes* AChangedAttributes) = 0;
};
// Who is logged in, from the server's session list.
class ISystemStatisticsService : public virtual IBaseInterface {
public:
    virtual TRef<ILoggedUsers> GetLoggedUsers() = 0;
};
// Prompts handed to the AI driver and their answers collected by request id.
class IAIService : public virtual IBaseInterface {
public:
    // The new request's id; the driver works on a thread of its own.
    virtual QString Ask(const QString& APrompt) = 0;
    // True when the request has ended and its files were consumed; AOutput is then the answer, or
    // the provider's whole response when AFull is set. A failure that the provider reported raises
    // once.
    virtual bool Answer(const QString& ARequestID, bool AFull, QString& AOutput) = 0;
};
// One method of the tool protocol, its parameters and its result as JSON texts.
class IMCPService : public virtual IBaseInterface {
public:
    virtual QString ProcessMethod(const QString& AMethod, const QString& AParams) = 0;
};

class IServiceCreatorNew;

// A session's source of services.
class IServiceCreator : public virtual IBaseInterface {
public:
    // The same creator through its accessors.
    virtual TRef<IServiceCreatorNew> New() = 0;
};

// One accessor per service: a fresh object each call, except the server's single record-lock and
// settings services. TrackChangeService always answers none.
class IServiceCreatorNew : public virtual IBaseInterface {
public:
    virtual TRef<IDocumentService> DocumentService() = 0;
    virtual TRef<IDataService> DataService() = 0;
    virtual TRef<IDataClassService> DataClassService() = 0;
    virtual TRef<IGeneratorService> GeneratorService() = 0;
    virtual TRef<ILockService> LockService() = 0;
    virtual TRef<IStorageService> StorageService() = 0;
    virtual TRef<IRemarkService> RemarkService() = 0;
    virtual TRef<IGranteeService> GranteeService() = 0;
    virtual TRef<ISearchService> SearchService() = 0;
    virtual TRef<ISecurityManagementService> SecurityManagementService() = 0;
    virtual TRef<ITrackChangeService> TrackChangeService() = 0;
    virtual TRef<ISystemStatisticsService> SystemStatisticsService() = 0;
    virtual TRef<ILogService> LogService() = 0;
    virtual TRef<ISettingsService> SettingsService() = 0;
    virtual TRef<IAIService> AIService() = 0;
    virtual TRef<IMCPService> MCPService() = 0;
};

// ---------------------------------------------------------------------------------------------
// Start-up configuration: the values of the configuration file, read-only. They change only at a
// start of the server object, so readers take no lock.

class IyrServerConfiguration : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    virtual QString Type() = 0;
    virtual uint16_t Port() = 0;
    virtual uint16_t HttpPort() = 0;
    virtual uint16_t HttpsPort() = 0;
    virtual QString WebRoot() = 0;
    virtual QString WebStatic() = 0;
    virtual QString Web404() = 0;
    // One entry per header: its name, ":" and its value.
    virtual const QStringList& WebResponseHeaders() = 0;
    virtual QString Cert() = 0;
    virtual QString CertPassword() = 0;
    virtual QString CertKey() = 0;
    virtual QString RootCert() = 0;
    // The folder of the configuration file that was read, with a trailing "/"; empty when none
    // was read. A relative file name of the configuration (Cert, CertKey, RootCert) lies there.
    virtual QString ConfigFolder() { return {}; }
    QString ConfigFilePath(const QString& AName) {
        if (AName.isEmpty() || !QDir::isRelativePath(AName)) return AName;
        const QString folder = ConfigFolder();
        return folder.isEmpty() ? AName : folder + AName;
    }
    // Minutes, at least 2.
    virtual uint32_t SessionTimeout() = 0;
    // Seconds a connection has to log in under a name before it is closed, at least 1.
    virtual uint32_t LoginGrace() = 0;
    virtual int32_t AuthTokenTimeout() = 0;
    virtual QString LoadBalancing() = 0;
    virtual QString DataStorageDriver() = 0;
    virtual QString DataStorageHost() = 0;
    virtual QString DataStorageName() = 0;
    virtual QString DataStorageCharset() = 0;
    virtual QString DataStorageUserName() = 0;
    // Deciphered.
    virtual QString DataStoragePassword() = 0;
    virtual bool DataStorageUTC() = 0;
    virtual QString FileStorageDriver() = 0;
    virtual QString FileStorageHost() = 0;
    virtual QString FileStorageName() = 0;
    virtual QString FileStorageCharset() = 0;
    virtual bool FileStorageUTC() = 0;
    virtual QString FileStorageUserName() = 0;
    // Deciphered.
    virtual QString FileStoragePassword() = 0;
    virtual QString CommandReadAccess() = 0;
    virtual QString CommandWriteAccess() = 0;
    virtual bool CommandUseDllHost() = 0;
    // The wall-clock seconds one app run may take (0: no limit).
    virtual uint32_t CommandTimeLimit() = 0;
    // The script engine's heap of one runner in MiB (0: the engine's own default).
    virtual uint32_t CommandHeapLimit() = 0;
    // The seconds a stop or restart gives running apps before it ends their runners.
    virtual uint32_t CommandStopGrace() = 0;
    // The most app runners (waiting and one-shot) alive at once, at least 1.
    virtual int32_t MaxAppRunners() = 0;
    virtual int32_t MaxLogAgeInDays() = 0;
    virtual QString LicenseServer() = 0;
    virtual QString LicenseServerUser() = 0;
    virtual QString LicenseServerPassword() = 0;
    virtual QString LetsEncrypt() = 0;
    virtual QString AIDriver() = 0;
    virtual QString AIApiKey() = 0;
    virtual QString DefaultLanguage() = 0;
};

// ---------------------------------------------------------------------------------------------
// Storages as the server sees them

class IServerDataStorage : public virtual IDataStorage {
public:
    // The number of pool slots; 0 counts as 1.
    virtual void SetLicenseCount(uint32_t Value) = 0;
    virtual uint32_t GetLicenseCount() = 0;
    // What the driver of the first slot reported at the last LoadDrivers; empty while not loaded.
    virtual QString Kind() = 0;
    // A driver transaction on a pool slot of its own (or on the one driver that pools its
    // connections itself); the slot comes free when the transaction is released.
    virtual TRef<IDataDriverTransaction> AcquireTransaction(ILog* ALog) = 0;
    virtual TVariant NextSequenceValue(const QString& AName) = 0;
    virtual void LoadDrivers() = 0;
    virtual bool Loaded() = 0;
};

class IServerFileStorage : public virtual IFileStorage {
public:
    // Takes back a content whose write was rolled back, whatever its archive type keeps for good.
    virtual void FileDiscard(const QString& AArchiveID) = 0;
    virtual uint32_t GetLicenseCount() = 0;
    virtual void SetLicenseCount(uint32_t Value) = 0;
    virtual void LoadDrivers() = 0;
    virtual bool Loaded() = 0;
};

class IDataStorages : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IServerDataStorage> GetByName(const QString& AName) = 0;
    virtual TRef<IServerDataStorage> Get(int32_t AIndex) = 0;
    virtual TRef<IServerDataStorage> Add() = 0;
    virtual TRef<IServerDataStorage> Append(IServerDataStorage* AStorage) = 0;
    // Removes every entry with the storage's name.
    virtual void Delete(IServerDataStorage* AStorage) = 0;
};

class IFileStorages : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IServerFileStorage> Get(int32_t AIndex) = 0;
    virtual TRef<IServerFileStorage> GetByName(const QString& AName) = 0;
    virtual TRef<IServerFileStorage> Add() = 0;
    virtual TRef<IServerFileStorage> Append(IServerFileStorage* AStorage) = 0;
    // Removes every entry with the storage's name.
    virtual void Delete(IServerFileStorage* AStorage) = 0;
};

class IServerStorages : public virtual IStorages {
public:
    // Reads SYS$STORAGE again and brings the list into line with it.
    virtual void Init() = 0;
    // Some active storage has a data storage whose driver kind is "Oracle".
    virtual bool HasOracleStorage() = 0;
};

// ---------------------------------------------------------------------------------------------
// Data classes as the server keeps them

// The server's cache of data classes: the shared read-only view and what keeps it current.
class IServerDataClasses : public virtual IDataClasses {
public:
    // Appended without looking for a class of the same identifier or name. A definition stream is
    // read from its start; without one the definition is read from the database on first use.
    virtual TRef<IDataClass> Add(const QString& ADataClassID, const QString& ABaseClassName,
                                 const QString& AClassName, const QString& AClassJSName,
                                 const QString& AClassLabel, const QString& AClassDescription,
                                 int32_t AClassFlags, TStream* AClassDefinition) = 0;
    // None, and nothing changed, for an unknown identifier.
    virtual TRef<IDataClass> Edit(const QString& ADataClassID, const QString& ABaseClassName,
                                  const QString& AClassName, const QString& AClassJSName,
                                  const QString& AClassLabel, const QString& AClassDescription,
                                  int32_t AClassFlags, TStream* AClassDefinition) = 0;
    // Every class with that identifier; the rest are numbered again.
    virtual void Delete(const QString& ADataClassID) = 0;
    // Loads the classes and their storages from the system database, once, on an empty cache.
    virtual void Init() = 0;
};

// The single result table of a query.
struct IDataArrayHelper {
    // None for an empty array.
    static TRef<IData> First(const TDataArray& AArray);
};

// ---------------------------------------------------------------------------------------------
// The server object

class IyrServer : public virtual IBaseInterface {
public:
    // The root session.
    virtual TRef<IServerSession> GetSession() = 0;
    virtual TRef<IServerSessions> GetSessions() = 0;
    virtual QString GetSystemId() = 0;
    virtual void SetSystemId(const QString& Value) = 0;
    virtual QString GetSystemName() = 0;
    virtual void SetSystemName(const QString& Value) = 0;
    virtual QString GetSystemVersion() = 0;
    virtual void SetSystemVersion(const QString& Value) = 0;
    virtual QByteArray GetSystemEncryptionKey() = 0;
    virtual QString GetInstanceName() = 0;
    virtual void SetInstanceName(const QString& Value) = 0;
    virtual TRef<IDataClasses> GetDataClasses() = 0;
    virtual TRef<IServerStorages> GetStorages() = 0;
    virtual TRef<IStorages> GetStoragesByNames(const TStringDynArray& ANames) = 0;
    // None when absent.
    virtual TRef<IStorage> GetSystemStorage() = 0;
    virtual TRef<IStorage> GetDirectoryServicesStorage() = 0;
    virtual TRef<ILockService> GetLockService() = 0;
    virtual TRef<ISettingsService> GetSettingsService() = 0;
    virtual IyrServerConfiguration* GetConfiguration() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual TRef<IServerSession> AcquireSession(int64_t ASesssionID, const QString& AGranteeName,
                                                const QString& AComputer, const QString& AComputerUID) = 0;
    virtual void ReleaseSession(IServerSession* ASession) = 0;
    virtual void ProcessServerMessage(IServerSession* ACaller, int64_t ASessionID,
                                      const QString& AGranteeName, const QString& AComputer,
                                      IServerMessage* AMessage, bool APropagated) = 0;
    virtual bool IsStarted() = 0;
    virtual uint32_t StartedAt() = 0;
    virtual bool IsEmbedded() = 0;
    virtual QString LoadBalancingRedirect() = 0;
    // The worker nodes of the LoadBalancing setting; none before a start.
    virtual TLoadBalancingNodes* GetLoadBalancingNodes() = 0;
    // The nodes of one system keep caches of what the system database holds (classes, apps,
    // settings): a node that committed a change to them tells the others through the database,
    // and every node catches up at the start of each request. Both do nothing on a server that is
    // no node of several.
    virtual void TellNodesOfChange() {}
    virtual void CatchUpWithNodes() {}
};
