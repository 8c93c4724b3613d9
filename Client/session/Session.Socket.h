// The client's session with the server: one operation per server request, over one socket
// connection. It logs a user in and out, logs in again after a reconnect, answers for the logged
// user through ISessionGrantee and hands the messages that the server pushes to its subscribers.
// The request families are added operation by operation; one that is not here yet raises
// EClientError naming itself.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Containers.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.ServerMessage.h"
#include "Communication/Socket.ClientConnection.h"
#include "Communication/Socket.RequestIDs.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The application type of the desktop client: its sessions send the keep-alive.
inline constexpr char16_t SDesktopApplicationType[] = u"quor.vane.cv";
// The port of a server address without one.
inline constexpr int32_t DefaultServerPort = 8090;
// How many login redirects one login follows.
inline constexpr int32_t MaxLoginRedirects = 5;

// The host and port of a server address: a host alone (port 8090) or followed by ":" and the port;
// a port that is no integer raises EConvertError.
void ParseServerAddress(const QString& ASystem, QString& AHost, int32_t& APort);

// The names of the storages, in order, as the variant array of wide strings that requests naming
// storages send; an empty array for none.
TVariant GetStorageNames(const TStorageArray& AStorages);

// TTransaction only stores a pointer to the session, so this declaration is enough for it. The
// session itself has to follow TTransactions, because a member initializer creates that list.
class TClientSession;

// What a copy in blocks moved: its bytes and the number of blocks written.
struct TBlockCopy {
    // 64 bits wide, since a copy may pass 2 GiB. Both counters start at zero. A 2.5 MiB source
    // whose blocks are filled gives Bytes 2621440 and Blocks 3: two full blocks and a half one.
    int64_t Bytes = 0;
    int32_t Blocks = 0;
};
// Copies the source from its position to its end into the target in blocks of at most 1 MiB, so
// that a large download never sits in memory whole.
TBlockCopy CopyInBlocks(TStream& ASource, TStream& ATarget);

// Raises unless every storage is a working storage, naming the first that is not and the operation.
void CheckWorkingStorages(const QString& AOperation, const TStorageArray& AStorages);

// The session's running transactions.
class TTransactions : public TInterfacedObject, public virtual ITransactions {
public:
    // Count and Get are two separate calls on the list, so an index taken from Count holds only
    // while nothing is appended or removed in between.
    int32_t Count() override { return fList.Count(); }
    TRef<ITransaction> Get(int32_t AIndex) override { return fList.Get(AIndex); }
    TRef<ITransaction> GetByID(int64_t AID) override;
    // Wrapping the raw pointer makes the list a holder of its own: a listed transaction stays
    // alive until Remove takes it out, even when the caller drops its reference.
    void Append(ITransaction* ATransaction) override { fList.Add(TRef<ITransaction>(ATransaction)); }
    // The entry is found by the object itself, not by its id. The temporary reference keeps the
    // transaction alive during the removal, but the list's own reference is gone afterwards, so a
    // caller without one of its own must not touch the object again.
    void Remove(ITransaction* ATransaction) override { fList.Remove(TRef<ITransaction>(ATransaction)); }

private:
    TThreadInterfaceList<ITransaction> fList;
};

// A handle to a transaction the server keeps: started, committed and rolled back by request, its id
// sent with every request made in it. Nested starts count; only the outermost end is sent, and a
// nested rollback makes the outermost commit a rollback that raises.
class TTransaction : public TInterfacedObject, public virtual ITransaction {
public:
    static constexpr const char* SClassName = "TTransaction";

    // The query and schema objects the transaction hands out: they carry out their operations by
    // request, each on this transaction, and keep it alive while they live.
    class TQuery;
    // Both are only declared here. Callers see them as IQuery and ISchema, so their definitions
    // can change without touching the users of this header.
    class TSchema;

    // Creating the handle starts nothing: the level is 0 and InTransaction answers false until
    // Start. The session pointer is not counted, so the session has to outlive the handle and
    // whatever still works through it.
    explicit TTransaction(TClientSession* ASession) : fSession(ASession) {}

    int64_t ID() override { return fID; }
    // The name is just the id in decimal, so an id of 42 gives "42", and it changes when the id
    // does.
    QString Name() override { return QString::number(fID); }
    // True at every nesting depth. After two starts and one commit the level is still 1, so the
    // transaction counts as running until the outermost end.
    bool InTransaction() override { return fLevel > 0; }
    // Each Start needs exactly one Commit or Rollback of its own. Start, Start, Commit, Commit
    // takes the level through 1, 2, 1, 0, and the server hears of the last commit only.
    void Start() override;
    // Callers have to expect an exception here even when their own work succeeded, because an
    // inner rollback may already have decided the outcome.
    void Commit() override;
    // Start, Start, Rollback, Commit shows the nested case: the rollback at level 2 only sets
    // fRollbackOnly and lowers the level to 1, and the commit that follows then rolls back and
    // raises. Inner code can therefore give up without knowing whether it is the outermost user.
    void Rollback() override;
    TRef<IQuery> Query() override;
    TRef<IQuery> Query(const TStorageArray& AStorages, const QString& ATable, const QString& AAlias,
                       bool ACheckSecurity) override;
    TRef<IQuery> Query(const TStorageArray& AStorages, IDataClass* ADataClass, const QString& AAlias,
                       bool ACheckSecurity) override;
    TRef<IData> ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                 IParameters* AParams) override;
    // The parameters are a const list here, so a value that a procedure returns through its
    // parameters cannot be written back into the caller's records.
    TRef<IData> ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                 const std::vector<TParameterRec>& AParams) override;
    TRef<IData> ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL, IParameters* AParams) override;
    TRef<IData> ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                           const std::vector<TParameterRec>& AParams) override;
    TRef<ISchema> Schema(IStorage* AStorage, IDataClass* ADataClass) override;

private:
    // The outermost end: the request sent, the transaction out of the session's list.
    void End(int32_t ARequestID);

    TClientSession* fSession;
    // Stays 0 until the handle has been given the server's id, so 0 does not tell two unstarted
    // handles apart.
    int64_t fID = 0;
    // The number of starts not yet ended: 0 outside a transaction, 1 in the outermost one. It must
    // not drop below 0, or the next Start would not be seen as the outermost.
    int32_t fLevel = 0;
    // Carries a nested rollback up to the outermost end. It belongs to that one transaction: left
    // set, it would turn the commit of the next one started on this handle into a rollback too.
    bool fRollbackOnly = false;
};

// One object is both the session and its logged user, so a reference to either interface keeps the
// whole session alive, connection included. Q_GADGET gives it a meta-object without making it a
// QObject, which is why the connection reports through plain methods and not through signals.
class TClientSession : public TInterfacedObject,
                       public virtual IClientSession,
                       public virtual ISessionGrantee {
    Q_GADGET
    QV_OBJECT(TClientSession)
public:
    static constexpr const char* SClassName = "TClientSession";

    // The session's subscribers. The session is not counted: it owns the dispatcher.
    class TEventDispatcher : public TSessionEventDispatcher {
    public:
        using TSessionEventDispatcher::TSessionEventDispatcher;
    };

    TClientSession();
    // Members are destroyed in reverse order of declaration, so whatever the body leaves in place
    // goes in this order: the transaction list, then the dispatcher reference, then the
    // connection. Moving these fields around changes that order.
    ~TClientSession() override;

    // ISession: the session itself
    int64_t ID() override { return fID; }
    int64_t CreatedAt() override { return fCreatedAt; }
    QString System() override { return fSystem; }
    TRef<INamedProperties> ServerInfo() override;
    TDateTime ServerTime() override;
    // The grantee is this same object and no snapshot: a reference kept across another login
    // answers with the fields as they are at the time of the call.
    TRef<ISessionGrantee> Grantee() override { return TRef<ISessionGrantee>(this); }
    TRef<ISessionDiagnostics> GetDiagnostics() override;
    void SetDiagnostics(ISessionDiagnostics* Value) override;
    // Connects when not connected (a fresh connection object and one more try when the first
    // fails) and logs in; a redirect is followed to at most MaxLoginRedirects servers, each over
    // verified TLS. The tables of the login, or an empty array when the server refused it.
    TDataArray GranteeLogin(const QString& ASystem, const QString& AUserName, const QString& APassword,
                            const QString& AComputer, const QString& AComputerUID,
                            const QString& AApplicationType) override;
    void GranteeLogOut() override;
    QString CheckForOpenedSessions() override;
    void EndSession(int64_t AID) override;
    TDateTime GetLastRequestAt() override;
    // The interface asks for a setter, but the value is dropped, so GetLastRequestAt is not
    // affected by what is passed here.
    void SetLastRequestAt(TDateTime) override {}
    void PostServerMessage(int64_t ASessionID, const QString& AGranteeName, const QString& AComputer,
                           IServerMessage* AMessage, bool APropagated) override;
    void ServerRestart() override;
    void SchedulerRecheck() override;
    TRef<ISessionEventDispatcher> GetEventDispatcher() override;
    bool IsSecureConnection() override;

    // ISessionGrantee
    QString GetID() override { return fGranteeID; }
    QString GetName() override { return fGranteeName; }
    // The setters of the grantee interface have empty bodies: after SetName the getter still
    // returns the old name. They describe the logged user and do not administer it; an account is
    // changed through GranteeEdit.
    void SetName(const QString&) override {}
    QString GetLabel() override { return fGranteeLabel; }
    void SetLabel(const QString&) override {}
    QString GetDistinguishedName() override { return fGranteeDistinguishedName; }
    void SetDistinguishedName(const QString&) override {}
    // A constant, not a value asked from the server, so it cannot tell whether the account has
    // been disabled since the login.
    bool GetEnabled() override { return true; }
    void SetEnabled(bool) override {}
    QString GetDescription() override { return fGranteeDescription; }
    void SetDescription(const QString&) override {}
    // The same number whoever is logged in; the session has no field for the type.
    int16_t GetGranteeType() override { return 1; }
    void SetGranteeType(int16_t) override {}
    QString GetEmail() override { return fGranteeEmail; }
    void SetEmail(const QString&) override {}
    bool IsMemberOf(const QString& AGroupName) override;
    bool IsAdministrator() override;
    bool IsDeveloper() override;
    bool IsAnonymous() override;
    QString GetGranteeComputer() override { return fGranteeComputer; }
    QString GetGranteeComputerUID() override { return fGranteeComputerUID; }
    QString GetGranteeApplicationType() override { return fGranteeApplicationType; }
    TDateTime GetGranteeLastLoginAt() override { return fGranteeLastLoginAt; }

    // The four methods here need a connection object, since fSocketConnection is dereferenced
    // directly. The settings live in that object and the session keeps no copy, so code that
    // replaces the connection has to carry them over.
    bool GetKeepAlive() const { return fSocketConnection->KeepAlive(); }
    void SetKeepAlive(bool AValue) { fSocketConnection->SetKeepAlive(AValue); }
    bool GetEnableServerMessages() const { return fSocketConnection->EnableServerMessages(); }
    void SetEnableServerMessages(bool AValue) { fSocketConnection->SetEnableServerMessages(AValue); }
    // What the server's entry says of the connection: a plain one allowed, a trusted certificate
    // file; both go to every connection object the session makes.
    void SetAllowUnencrypted(bool AValue);
    // Kept in the session as well as in the connection, because one login may go through several
    // connection objects: the retry makes a fresh one, and redirects lead to other servers.
    void SetTrustedCertificateFile(const QString& AFile);
    // A borrowed pointer: the session stays the owner and may replace the object during a login,
    // so fetch it again after a login instead of keeping it.
    TSocketClientConnection* SocketConnection() const { return fSocketConnection.get(); }

    // The connection's events.
    void OnReconnect(TSocketClientConnection* Sender);
    void OnServerMessage(TSocketClientConnection* Sender, IServerMessage* AMessage);

    // Operations of the later request families
    TRef<ITransactions> Transactions() override;
    TRef<ITransaction> AcquireTransaction() override;
    // ASQLParams is input and output at once, since RunSQL reloads it from the server's answer. A
    // caller that uses the same object for a second call starts from the returned values, not from
    // the ones it first set.
    TRef<IData> ExecuteSQL(ITransaction* ATransaction, const TStorageArray& AStorages, const QString& ASQL,
                           IParameters* ASQLParams) override;
    TRef<IData> ExecuteSQLProcedure(ITransaction* ATransaction, const TStorageArray& AStorages,
                                    const QString& ASQLProc, IParameters* ASQLParams) override;
    TRef<IData> StoragesRead() override;
    TRef<IData> StoragesRead(const QString& ADataClassID) override;
    // Long runs of neighbouring parameters are of type QString, so two swapped arguments still
    // compile. The data storage's settings come first, then the file storage's, each with host,
    // user and password in that order.
    void StorageAdd(const QString& AID, TStorageType AStorageType, const QString& AName,
                    const QString& ADisplayLabel, const QString& ADescripiton, bool AReplicateGrantees,
                    bool AReadonly, const QString& AOptions, const QString& ADataStorageName,
                    const QString& ADataStorageHostName, const QString& ADataStorageUserName,
                    const QString& ADataStoragePassword, const QString& ADataStorageCharset,
                    bool ADataStorageUTC, const QString& ADataStorageDriver, int32_t ADataStorageLicenseCount,
                    const QString& AFileStorageName, const QString& AFileStorageHostName,
                    const QString& AFileStorageUserName, const QString& AFileStoragePassword,
                    const QString& AFileStorageDriver, int32_t AFileStorageLicenseCount) override;
    // Takes the same parameters in the same order as StorageAdd, so a parameter added to one
    // belongs at the same place in the other.
    void StorageEdit(const QString& AID, TStorageType AStorageType, const QString& AName,
                     const QString& ADisplayLabel, const QString& ADescripiton, bool AReplicateGrantees,
                     bool AReadonly, const QString& AOptions, const QString& ADataStorageName,
                     const QString& ADataStorageHostName, const QString& ADataStorageUserName,
                     const QString& ADataStoragePassword, const QString& ADataStorageCharset,
                     bool ADataStorageUTC, const QString& ADataStorageDriver,
                     int32_t ADataStorageLicenseCount, const QString& AFileStorageName,
                     const QString& AFileStorageHostName, const QString& AFileStorageUserName,
                     const QString& AFileStoragePassword, const QString& AFileStorageDriver,
                     int32_t AFileStorageLicenseCount) override;
    void StorageDelete(const QString& AID) override;
    bool StorageTestFileStorageConnection(const QString& AStorageID) override;
    bool StorageTestDataStorageConnection(const QString& AStorageID) override;
    bool StorageBackupDataStorage(const QString& AID, const QString& APath) override;
    bool StorageBackupFileStorage(const QString& AID, const QString& APath) override;
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                 bool ACreateSchema, bool AActive,
                                                 TStringDynArray* AMessages) override;
    bool DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADeleteSchema,
                                TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                 TSchemaKinds ACreateKinds,
                                                 TStringDynArray* AMessages) override;
    QString DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                      TSchemaKinds ACreateKinds) override;
    QString DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                     TSchemaKinds AAlterKinds) override;
    void DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) override;
    TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                               const TStringDynArray& AFields,
                                               const TStringDynArray& AIndices,
                                               TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                              const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                              TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                 const TStringDynArray& AFields,
                                                 const TStringDynArray& AIndices,
                                                 TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) override;
    void DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) override;
    void DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) override;
    TRef<IData> GeneratorsRead() override;
    void GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                      int32_t AIncrement) override;
    void GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                       int32_t AIncrement, bool AForceUpdate) override;
    void GeneratorDelete(const QString& AID, const QString& AName) override;
    TVariant GeneratorNextValue(const QString& AName) override;
    TRef<IData> SearchesRead(const QString& AGranteeID) override;
    void SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) override;
    void SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) override;
    void SearchDelete(const QString& ASearchID) override;
    // The definition comes back through the stream, as nothing is returned. SearchSetDefinition
    // has the same signature with the opposite direction, so the compiler does not notice when the
    // two are confused.
    void SearchGetDefinition(const QString& ASeacrhID, TStream* AQueries) override;
    void SearchSetDefinition(const QString& ASeacrhID, TStream* AQueries) override;
    TRef<IData> GranteesRead() override;
    TRef<IData> GranteesRead(int16_t AType) override;
    void GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                    const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                    const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                    const QString& AEmail, int32_t ALockingPeriod) override;
    void GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                     const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                     const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                     const QString& AEmail, int32_t ALockingPeriod) override;
    void GranteeDelete(const QString& AID) override;
    TRef<IData> GranteeMembersRead(const QString& AGranteeID, const QString& ADSDN) override;
    TRef<IData> GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) override;
    void GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) override;
    void GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) override;
    // The new password stands before the old one. Both are of type QString, so the compiler
    // accepts them swapped.
    void GranteeChangePassword(const QString& AID, const QString& APassword,
                               const QString& AOldPassword) override;
    void GranteeResetPassword(const QString& AID, const QString& APassword) override;
    void GranteeChangeLanguage(const QString& AID, const QString& ALanguage) override;
    QString RightsOnObjectRead(IDataClass* ADataClass, const QString& AObjectID) override;
    void RightsOnObjectGrant(IDataClass* ADataClass, const QString& AObjectID, const QString& AGranteeID,
                             const QByteArray& AACL) override;
    void RightsOnObjectRevoke(IDataClass* ADataClass, const QString& AObjectID, const QString& AGranteeID,
                              const QByteArray& AACL) override;
    // The request carries ID, fields, definition, layout and SCRIPT in this order; files and data
    // follow only when AFileTransfer is given. Null layout and script streams still send their
    // names. The caller's transfer list is changed: a sent item comes back with its archiveID set
    // and its FilePath emptied, so read the path before the call if it is needed later. With a
    // null ATransaction the request names no transaction.
    void DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID, IParameters* AAttributes,
                      TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                      IFileTransfer* AFileTransfer, ILogAttributes* AChangeLog) override;
    // The order differs from DataClassAdd: ID, unlock, fields, VER, then definition, layout and
    // SCRIPT. VER is sent even for an empty version id, and the layout and script names go out for
    // null streams too.
    void DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                       const QString& ADataClassVersionID, IParameters* AAttributes, TStream* ADefinition,
                       TStream* AAttributesLayout, TStream* AScript, IFileTransfer* AFileTransfer,
                       bool AUnlockRecord, ILogAttributes* AChangeLog) override;
    // Both the id and the name are sent. The change log goes under "fields", and that name is
    // missing from the request when AChangeLog is null.
    void DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                         const QString& ADataClassName, ILogAttributes* AChangeLog) override;
    // Null for the class and 0.0 for the date send no parameters at all and bring the metadata of
    // all classes. A class adds ID and a date such as -1.0 adds MDAT, so 0.0 is the value for no
    // date, not negative numbers.
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                               TDateTime AModifiedAfter) override;
    void DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ADefinition,
                              const QString& AAttributesLayout, const QString& AScript) override;
    // Sends ID and SCRIPT alone, so the definition and layout need not be at hand.
    // DataClassSetMetadata sends all three texts together.
    void DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass, TStream* AScript) override;
    TRef<IData> DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override;
    // The classes travel by name, not by id, and both enumerations as their numbers:
    // DerivedClassDependency goes as 3 and ClassesDependOnMe as 1. Renumbering an enumerator
    // therefore changes what the server reads.
    void DataClassDependencyEdit(ITransaction* ATransaction, const QString& ALabel, const QString& AJSName,
                                 IDataClass* ADataClass, const QString& AFieldName, IDataClass* ARefDataClass,
                                 const QString& ARefFieldName, TDataClassTypes::DependencyType AType,
                                 TDataClassTypes::DependencyRelation ARelation, int32_t APosition) override;
    TRef<IData> RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID) override;
    TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                           const QString& AID) override;
    // Differs from the overload above only in the third parameter. A raw pointer that does not
    // convert to IStorage* converts to bool and silently selects this one, with true as the value.
    TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                           const QString& AID) override;
    TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                           bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                           int32_t AMaxRecordCount, bool ACheckSecurity) override;
    void RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                   IParameters* AAttributes, ILogAttributes* AChangeLog) override;
    void RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                    IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog) override;
    void RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      bool AUnlockRecord, ILogAttributes* AChangeLog) override;
    void RecordReplace(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                       const QString& ANewID, bool ATakeOverDetails) override;
    void RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          TDateTime AccessDate) override;
    void RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) override;
    // ALockInfos is a reference to the caller's own reference, so the call may put another object
    // in its place. Read the lock infos through it after the call, not through a pointer taken
    // before.
    bool RecordsLock(TRef<IRecordLockInfos>& ALockInfos) override;
    bool RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALockInfos) override;
    void DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                     IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn,
                     ILogAttributes* AChangeLog) override;
    void DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QString& AVersionID, IParameters* AAttributes, IFileTransfer* AFileTransfer,
                      bool ACheckIn, bool AUnlockRecord, ILogAttributes* AChangeLog) override;
    void DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                        bool AUnlockRecord, ILogAttributes* AChangeLog) override;
    void DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                         const QString& AWorkingVersionID, int32_t AVersionMajor, int32_t AVersionMinor,
                         const QString& AVersionComment) override;
    TRef<IData> DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 const QString& AVersionID, const QString& AWorkingVersionID,
                                 const QString& ADisplayLabel) override;
    void DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QString& AWorkingVersionID) override;
    void DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          const QStringList& AVersionIDs) override;
    void DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QStringList& AVersionIDs) override;
    TDataArray DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                    const QString& AID) override;
    TRef<IData> FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                          const QString& AVersionID) override;
    TRef<IData> FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                 const QString& AFileID) override;
    // AFilePath, AFileExt and AFileFlags are non-const references, so the caller needs a variable
    // for each of them, even when the two bools say that the extension and the flags are not
    // wanted.
    void FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                      const QString& ArchiveID, QString& AFilePath, bool ARetrieveFileExt, QString& AFileExt,
                      bool ARetrieveFileFlags, TDocumentFileFlags& AFileFlags) override;
    QString AIAsk(const QString& AInput) override;
    bool AIAnswer(const QString& ARequestID, bool AFullResponse, QString& AOutput) override;
    QString AIMcpCall(const QString& AMethod, const QString& AParams) override;
    void AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs, const QString& ALangs,
                bool AWait, QString* AResult, QString* AMeta) override;
    void ResetAppRunners() override;
    void RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                   TDateTime ADate, const QString& ARemarkText) override;
    void RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                      TDateTime ADate) override;
    TRef<IData> RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                            const QString& ARecordID) override;
    void SettingsUpdate(const QString& AName, const QString& AValue) override;
    void SettingsDelete(const QString& AName) override;
    TRef<IData> SettingsRead() override;
    TRef<IRecordLockInfos> GetLockedRecords() override;
    TRef<ILoggedUsers> GetLoggedUsers() override;

private:
    // The statement or procedure request: the table of the first attachment; the caller's
    // parameters reloaded from the ones the server returns.
    TRef<IData> RunSQL(int32_t ARequestID, ITransaction* ATransaction, const TStorageArray& AStorages,
                       const QString& ASQL, IParameters* ASQLParams);
    // The file list or file versions request: the table of its first attachment, loaded when not
    // empty.
    TRef<IData> FileTable(int32_t ARequestID, ITransaction* ATransaction, IDataClass* ADataClass,
                          IStorage* AStorage, const char* AIDName, const QString& AID);
    // A new connection object knows nothing of the session, so the encryption setting, the
    // certificate file and the event handlers have to be in place before
    // ConnectSocketClientConnection uses it.
    void CreateSocketClientConnection();
    void ConnectSocketClientConnection();
    // AHop bounds the redirects, so that servers sending a login round in a circle cannot keep it
    // going forever. With MaxLoginRedirects at 5, one call of GranteeLogin logs in at the first
    // server and at up to five more.
    TDataArray Login(const QString& ASystem, const QString& AUserName, const QString& APassword,
                     const QString& AComputer, const QString& AComputerUID, const QString& AApplicationType,
                     int32_t AHop);

    int64_t fID = 0;
    int64_t fCreatedAt = 0;
    QString fSystem;
    // The single owner: assigning a new connection destroys the old one, and every pointer handed
    // out by SocketConnection ends with it.
    std::unique_ptr<TSocketClientConnection> fSocketConnection;
    // Counted because GetEventDispatcher hands out references, so a subscriber may still hold the
    // dispatcher when the session lets go of it.
    TRef<TEventDispatcher> fEventDispatcher;
    QString fGranteeID;
    QString fGranteeName;
    QString fGranteeDescription;
    QString fGranteeDistinguishedName;
    // Needed again for the login after a reconnect, which happens without the user. No getter
    // returns it.
    QString fGranteePassword;
    QString fGranteeLabel;
    QString fGranteeComputer;
    QString fGranteeComputerUID;
    QString fGranteeApplicationType;
    TDateTime fGranteeLastLoginAt = 0;
    QString fGranteeEmail;
    // False by default, so a plain connection has to be allowed explicitly through
    // SetAllowUnencrypted.
    bool fAllowUnencrypted = false;
    QString fTrustedCertificateFile;
    // Created together with the session, so the list exists, empty, before any login and needs no
    // null check.
    TRef<TTransactions> fTransactions = MakeRef<TTransactions>();
};
