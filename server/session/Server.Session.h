// The server session: the object behind each logged-in connection, and the root session that the
// server's own work runs under. Every dispatched request reaches the domain through one of its
// operations. Also the list of live sessions with its expiry sweep, and the service creator that
// hands a session its domain services.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Log.h"
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.SysUtils.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Service.h"
#include "server/storage/Server.Transaction.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

// The class of the apps (SYS$APP), on which the right to run an app is held.
inline constexpr char16_t SAppClassID[] = u"00000000000000000000000000000012";

class TServerSession;

// Hands a session its domain services: most are made fresh for each call, the record-lock and the
// settings service are the server's single ones.
class TServerServiceCreator : public TInterfacedObject,
                              public virtual IServiceCreator,
                              public virtual IServiceCreatorNew {
    Q_GADGET
    QV_OBJECT(TServerServiceCreator)
public:
    // Not counted: the session owns the creator.
    explicit TServerServiceCreator(TServerSession* ASession) : fSession(ASession) {}

    TRef<IServiceCreatorNew> New() override { return TRef<IServiceCreatorNew>(this); }

    TRef<IDocumentService> DocumentService() override;
    TRef<IDataService> DataService() override;
    TRef<IDataClassService> DataClassService() override;
    TRef<IGeneratorService> GeneratorService() override;
    TRef<ILockService> LockService() override;
    TRef<IStorageService> StorageService() override;
    TRef<IRemarkService> RemarkService() override;
    TRef<IGranteeService> GranteeService() override;
    TRef<ISearchService> SearchService() override;
    TRef<ISecurityManagementService> SecurityManagementService() override;
    // This system has no track-change service.
    TRef<ITrackChangeService> TrackChangeService() override { return nullptr; }
    TRef<ISystemStatisticsService> SystemStatisticsService() override;
    TRef<ILogService> LogService() override;
    TRef<ISettingsService> SettingsService() override;
    TRef<IAIService> AIService() override;
    TRef<IMCPService> MCPService() override;

private:
    template <class TService> TRef<TService> Make();

    TServerSession* fSession;
};

class TAppRunnerPlace;

class TServerSession : public TInterfacedObject,
                       public virtual ISessionGrantee,
                       public TStorageRowArguments<IServerSession> {
    Q_GADGET
    QV_OBJECT(TServerSession)
public:
    // The subscriber list; the session is a plain back reference.
    class TEventDispatcher : public TSessionEventDispatcher {
    public:
        explicit TEventDispatcher(TServerSession* ASession);
    };

    TServerSession(IyrServer* AServer, int64_t ASessionID);
    ~TServerSession() override;

    // Process-wide change stamps (UTC), read and written without a lock.
    static std::atomic<TDateTime> fGranteesChangedAt;
    static std::atomic<TDateTime> fClassesChangedAt;
    static std::atomic<TDateTime> fAppsChangedAt;
    // Tells every session's client that the app of that id changed (every app for an empty id),
    // as the server's own message; a delivery that fails is logged.
    static void TellAppsChanged(IyrServer* AServer, const QString& AAppID);
    // Tells the other nodes of the system of a change to what they cache, once the transaction
    // has committed (at once outside one).
    static void TellNodesOfChange(IyrServer* AServer, ITransaction* ATransaction);

    // The session lock: exclusive while a login fills the grantee fields, shared while a message is
    // delivered. Not re-entrant.
    void Lock(bool ARead);
    void Unlock(bool ARead);
    IyrServer* GetServer() const { return fServer.get(); }
    // The list of started transactions itself.
    TServerTransactions& TransactionList() { return *fTransactions; }

    // What a login fills, under the exclusive session lock.
    struct TGranteeFacts {
        QString ID, Name, Password, DistinguishedName, Label, Computer, ComputerUID, Email, ApplicationType,
            Language;
        TDateTime LastLoginAt = 0;
        QStringList MemberOfIDs, MemberOfNames;
        bool ByToken = false;
    };
    void SetGrantee(const TGranteeFacts& AFacts);

    // ISessionGrantee
    QString GetID() override { return Facts()->ID; }
    QString GetName() override { return Facts()->Name; }
    void SetName(const QString&) override {}
    QString GetLabel() override { return Facts()->Label; }
    void SetLabel(const QString&) override {}
    QString GetDistinguishedName() override { return Facts()->DistinguishedName; }
    void SetDistinguishedName(const QString&) override {}
    bool GetEnabled() override { return true; }
    void SetEnabled(bool) override {}
    QString GetDescription() override { return {}; }
    void SetDescription(const QString&) override {}
    int16_t GetGranteeType() override { return 1; }
    void SetGranteeType(int16_t) override {}
    QString GetEmail() override { return Facts()->Email; }
    void SetEmail(const QString&) override {}
    bool IsMemberOf(const QString& AGroupName) override;
    bool IsAdministrator() override;
    bool IsDeveloper() override;
    bool IsAnonymous() override;
    QString GetGranteeComputer() override { return Facts()->Computer; }
    QString GetGranteeComputerUID() override { return Facts()->ComputerUID; }
    QString GetGranteeApplicationType() override { return Facts()->ApplicationType; }
    TDateTime GetGranteeLastLoginAt() override { return Facts()->LastLoginAt; }
    bool LoggedInByToken() override { return Facts()->ByToken; }

    // ISession: what the session answers itself
    int64_t ID() override { return fSessionID; }
    int64_t CreatedAt() override { return fCreatedAt; }
    QString System() override { return QStringLiteral("localhost"); }
    TDateTime ServerTime() override { return SessionNowUTC(); }
    TRef<ISessionGrantee> Grantee() override { return TRef<ISessionGrantee>(this); }
    TRef<ITransactions> Transactions() override { return TRef<ITransactions>(fTransactions.get()); }
    TRef<ITransaction> AcquireTransaction() override;
    TRef<ISessionDiagnostics> GetDiagnostics() override { return nullptr; }
    void SetDiagnostics(ISessionDiagnostics*) override {}
    QString CheckForOpenedSessions() override { return {}; }
    void EndSession(int64_t) override {}
    void ServerRestart() override {}
    void SchedulerRecheck() override {}
    TRef<ISessionEventDispatcher> GetEventDispatcher() override;
    TDateTime GetLastRequestAt() override { return fLastRequestAt.load(); }
    // Each request of a logged-in user also brings the user's groups up to date (RefreshMemberships).
    void SetLastRequestAt(TDateTime Value) override;
    // The user's groups read again when the system database's membership stamp moved since they
    // were read: a user added to a group (or taken out of one) after the login, by this server or
    // beside it, has the group's rights from the next request on.
    void RefreshMemberships();

    // ISession: the operations of the domain services; each raises a server error naming itself
    // until its service exists.
    TRef<INamedProperties> ServerInfo() override;
    TRef<IData> ExecuteSQL(ITransaction*, const TStorageArray&, const QString&, IParameters*) override;
    TRef<IData> ExecuteSQLProcedure(ITransaction*, const TStorageArray&, const QString&,
                                    IParameters*) override;
    TRef<IData> StoragesRead() override;
    TRef<IData> StoragesRead(const QString&) override;
    using TStorageRowArguments<IServerSession>::StorageAdd;
    using TStorageRowArguments<IServerSession>::StorageEdit;
    void StorageAdd(const TStorageRow& ARow) override;
    void StorageEdit(const TStorageRow& ARow) override;
    void StorageDelete(const QString&) override;
    bool StorageTestFileStorageConnection(const QString&) override;
    bool StorageTestDataStorageConnection(const QString&) override;
    bool StorageBackupDataStorage(const QString&, const QString&) override;
    bool StorageBackupFileStorage(const QString&, const QString&) override;
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass*, IStorage*, bool, bool,
                                                 TStringDynArray*) override;
    bool DataClassStorageDetach(IDataClass*, IStorage*, bool, TStringDynArray*) override;
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass*, IStorage*, TSchemaKinds,
                                                 TStringDynArray*) override;
    QString DataClassStorageCreateDDL(IDataClass*, IStorage*, TSchemaKinds) override;
    QString DataClassStorageAlterDDL(IDataClass*, IStorage*, TSchemaKinds) override;
    void DataClassStorageUpdate(IDataClass*, IStorage*, bool) override;
    TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass*, IStorage*, const TStringDynArray&,
                                               const TStringDynArray&, TStringDynArray*) override;
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass*, IStorage*, const TStringDynArray&,
                                              const TStringDynArray&, TStringDynArray*) override;
    TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass*, IStorage*, const TStringDynArray&,
                                                 const TStringDynArray&, TStringDynArray*) override;
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass*, IStorage*) override;
    void DataClassDocumentSchema(IDataClass*, IStorage*) override;
    void DataClassAccessSchema(IDataClass*, IStorage*) override;
    TRef<IData> GeneratorsRead() override;
    void GeneratorAdd(const QString&, const QString&, const QString&, int32_t, int32_t) override;
    void GeneratorEdit(const QString&, const QString&, const QString&, int32_t, int32_t, bool) override;
    void GeneratorDelete(const QString&, const QString&) override;
    TVariant GeneratorNextValue(const QString&) override;
    TRef<IData> SearchesRead(const QString&) override;
    void SearchAdd(const QString&, IParameters*, TStream*) override;
    void SearchEdit(const QString&, IParameters*, TStream*) override;
    void SearchDelete(const QString&) override;
    void SearchGetDefinition(const QString&, TStream*) override;
    void SearchSetDefinition(const QString&, TStream*) override;
    TRef<IData> GranteesRead() override;
    TRef<IData> GranteesRead(int16_t) override;
    void GranteeAdd(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                    const QString&, const QString&, const QString&, const QString&, int32_t) override;
    void GranteeEdit(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                     const QString&, const QString&, const QString&, const QString&, int32_t) override;
    void GranteeDelete(const QString&) override;
    TRef<IData> GranteeMembersRead(const QString&, const QString&) override;
    TRef<IData> GranteeMemberOfRead(const QString&, const QString&) override;
    void GranteeRelationAdd(const QString&, const QString&) override;
    void GranteeRelationDelete(const QString&, const QString&) override;
    TDataArray GranteeLogin(const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&) override;
    void GranteeLogOut() override;
    void GranteeChangePassword(const QString&, const QString&, const QString&) override;
    void GranteeResetPassword(const QString&, const QString&) override;
    void GranteeChangeLanguage(const QString&, const QString&) override;
    QString RightsOnObjectRead(IDataClass*, const QString&) override;
    void RightsOnObjectGrant(IDataClass*, const QString&, const QString&, const QByteArray&) override;
    void RightsOnObjectRevoke(IDataClass*, const QString&, const QString&, const QByteArray&) override;
    void DataClassAdd(ITransaction*, const QString&, IParameters*, TStream*, TStream*, TStream*,
                      IFileTransfer*, ILogAttributes*) override;
    void DataClassEdit(ITransaction*, const QString&, const QString&, IParameters*, TStream*, TStream*,
                       TStream*, IFileTransfer*, bool, ILogAttributes*) override;
    void DataClassDelete(ITransaction*, const QString&, const QString&, ILogAttributes*) override;
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction*, IDataClass*, TDateTime) override;
    void DataClassSetMetadata(ITransaction*, IDataClass*, const QString&, const QString&,
                              const QString&) override;
    void DataClassSaveScript(ITransaction*, IDataClass*, TStream*) override;
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass*,
                                         TDataClassTypes::DependencyRelation) override;
    void DataClassDependencyEdit(ITransaction*, const QString&, const QString&, IDataClass*, const QString&,
                                 IDataClass*, const QString&, TDataClassTypes::DependencyType,
                                 TDataClassTypes::DependencyRelation, int32_t) override;
    TRef<IData> RecordRead(ITransaction*, IStorage*, const QString&) override;
    TRef<IData> RecordRead(ITransaction*, IDataClass*, IStorage*, const QString&) override;
    TRef<IData> RecordRead(ITransaction*, IDataClass*, bool, const QString&) override;
    TDataArray RecordsRead(ITransaction*, IDataClass*, IStorage*, bool, ICondition*, ISorting*, int32_t,
                           bool) override;
    void RecordAdd(ITransaction*, IDataClass*, const QString&, IParameters*, ILogAttributes*) override;
    void RecordEdit(ITransaction*, IDataClass*, const QString&, IParameters*, bool, ILogAttributes*) override;
    void RecordDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) override;
    void RecordReplace(ITransaction*, IDataClass*, const QString&, const QString&, bool) override;
    void RecordMarkAsRead(ITransaction*, IDataClass*, const QString&, TDateTime) override;
    void RecordFinalize(ITransaction*, IDataClass*, const QString&) override;
    bool RecordsLock(TRef<IRecordLockInfos>&) override;
    bool RecordsUnlock(bool, TRef<IRecordLockInfos>&) override;
    void DocumentAdd(ITransaction*, IDataClass*, const QString&, IParameters*, IFileTransfer*, bool,
                     ILogAttributes*) override;
    void DocumentEdit(ITransaction*, IDataClass*, const QString&, const QString&, IParameters*,
                      IFileTransfer*, bool, bool, ILogAttributes*) override;
    void DocumentDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) override;
    void DocumentCheckIn(ITransaction*, IDataClass*, const QString&, const QString&, int32_t, int32_t,
                         const QString&) override;
    TRef<IData> DocumentCheckOut(ITransaction*, IDataClass*, const QString&, const QString&, const QString&,
                                 const QString&) override;
    void DocumentUndoCheckOut(ITransaction*, IDataClass*, const QString&, const QString&) override;
    void DocumentFinalize(ITransaction*, IDataClass*, const QString&, const QStringList&) override;
    void DocumentPack(ITransaction*, IDataClass*, const QString&, const QStringList&) override;
    TDataArray DocumentVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) override;
    TRef<IData> FilesRead(ITransaction*, IDataClass*, IStorage*, const QString&) override;
    TRef<IData> FileVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) override;
    void FileRetrieve(ITransaction*, IDataClass*, IStorage*, const QString&, QString&, bool, QString&, bool,
                      TDocumentFileFlags&) override;
    QString AIAsk(const QString&) override;
    bool AIAnswer(const QString&, bool, QString&) override;
    QString AIMcpCall(const QString&, const QString&) override;
    void AppRun(const QString&, const QString&, const QString&, const QString&, bool, QString*,
                QString*) override;
    void ResetAppRunners() override;
    void RemarkAdd(ITransaction*, IDataClass*, const QString&, TDateTime, const QString&) override;
    void RemarkDelete(ITransaction*, IDataClass*, const QString&, TDateTime) override;
    TRef<IData> RemarksRead(ITransaction*, IDataClass*, IStorage*, const QString&) override;
    void SettingsUpdate(const QString&, const QString&) override;
    void SettingsDelete(const QString&) override;
    TRef<IData> SettingsRead() override;
    TRef<IRecordLockInfos> GetLockedRecords() override;
    TRef<ILoggedUsers> GetLoggedUsers() override;
    void PostServerMessage(int64_t, const QString&, const QString&, IServerMessage*, bool) override;

    // IServerSession
    TRef<IServiceCreator> Service() override;
    int32_t GetGranteesReferenceCount() override { return fGranteesReferenceCount.load(); }
    void SetGranteesReferenceCount(int32_t Value) override { fGranteesReferenceCount.store(Value); }
    bool GetEnableSecurity() override { return fEnableSecurity.load(); }
    void SetEnableSecurity(bool Value) override { fEnableSecurity.store(Value); }
    TRef<ILog> GetLog() override { return fLog; }
    int64_t GetBytesReceived() override { return fBytesReceived.load(); }
    int64_t GetBytesSent() override { return fBytesSent.load(); }
    int32_t GetTimeout() override { return fTimeout.load(); }
    void SetTimeout(int32_t Value) override { fTimeout.store(Value); }
    QString GetIPAddress() override { return *std::atomic_load(&fIPAddress); }
    void SetIPAddress(const QString& Value) override;
    bool Expired() override;
    void IncBytesSent(int64_t Value) override { fBytesSent.fetch_add(Value); }
    void IncBytesReceived(int64_t Value) override { fBytesReceived.fetch_add(Value); }
    void Subscribe(IUnknown* ASubscriber) override;
    void Unsubscribe(IUnknown* ASubscriber) override;
    void DispatchServerMessage(IServerMessage* AMessage) override;
    int16_t WebRetrieve(ITransaction* ATransaction, const QString& AAppName, const QString& AFilePath,
                        bool ACheckAccess, QString& AAppID, QString& AFileName) override;
    void EndAppRunner() override;

    // AppRun with its failure logged: the app found, the right checked, the run.
    void AppRunChecked(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                       const QString& ALangs, bool AWait, QString* AResult, QString* AMeta);
    // One app run through the console runner, after the app was found and the right checked:
    // waiting, over the session's runner channel with the runner's answer in the outputs given;
    // otherwise in a runner process of its own that the server does not wait for. Runs of one
    // session never overlap.
    void AppRunInternal(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                        const QString& ALangs, bool AWait, QString* AResult, QString* AMeta, QString* AError);
    // Waits until no "App Runner" thread of any session is left.
    static void WaitForAppRunners();
    // The runs still waiting for their runners when the configured grace period has passed end
    // them and answer that the server stops (every session's, until the next start of a server).
    // The grace period in milliseconds.
    static uint32_t EndRunsAfterGrace(IyrServerConfiguration* AConfiguration);

    // The links among a document save's new files: each must name a document class, a document
    // the user may read with its files, and an archive id that is one of that document's files;
    // a checked link keeps its archive id, anything else is refused with EAccessDenied.
    void CheckLinkedFiles(ITransaction* ATransaction, IFileTransfer* AFileTransfer);

    // Rights checks of the session's user. With the security switch off, for an administrator and
    // without a class every check passes before any query.
    void CheckAccessRight(ITransaction* ATransaction, IDataClass* ADataClass,
                          const QString& AObjectID) override;
    bool CheckAccessRightSilent(ITransaction* ATransaction, IDataClass* ADataClass,
                                const QString& AObjectID) override;
    void CheckRight(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                    const QString& ARight, bool AIgnoreUnknownRights) override;
    bool CheckRightSilent(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                          const QString& ARight, bool AIgnoreUnknownRights) override;
    void CheckAnyRight(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                       const QStringList& ARights, bool AIgnoreUnknownRights) override;
    // False for an empty list.
    bool CheckAnyRightSilent(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                             const QStringList& ARights, bool AIgnoreUnknownRights);
    // The class looked up among the server's data classes; an ID that no loaded class has is
    // refused, naming the ID.
    void CheckRight(ITransaction* ATransaction, const QString& ADataClassID, const QString& AObjectID,
                    const QString& ARight, bool AIgnoreUnknownRights);
    void CheckAnyRight(ITransaction* ATransaction, const QString& ADataClassID, const QString& AObjectID,
                       const QStringList& ARights, bool AIgnoreUnknownRights);
    void CheckAccessRight(ITransaction* ATransaction, const QString& ADataClassID, const QString& AObjectID);

    // The client transactions still open roll back when their session ends (a logout, the expiry
    // sweep, the last release); failures are logged.
    void RollbackOpenTransactions() noexcept;

    // True when a last request at that time, with that time-out in minutes, is too old at that
    // time; whole milliseconds are compared.
    static bool IsExpired(TDateTime ALastRequestAt, int32_t ATimeoutMinutes, TDateTime ANow);

    // ----- certificates kept by owner (Server.Session.Certificates.cpp) -----
    // SYS$CERT rows are read only by their owner (OUSR: the user or one of the user's groups);
    // administrators also read other owners' rows, with PKEY and PWD empty.
    static bool IsCertificateClass(IDataClass* ADataClass);
    // The user's ID, then the IDs of the user's groups.
    QStringList CertificateOwnerIDs() const;
    bool OwnsCertificate(const QString& AOwnerID) const;
    // For a SYS$CERT read: the rows of other owners dropped, or for an administrator their secrets
    // emptied; any other class's rows unchanged. Rows without OUSR count as another owner's.
    TRef<IData> LimitCertificates(IDataClass* ADataClass, IData* AData);
    // The certificate of that ID is the user's or one of the user's groups'.
    bool CertificateOwned(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                          const QString& AID);
    // For a SYS$CERT file list of a non-administrator: only the rows of versions of the user's
    // certificates; administrators' lists and any other class's rows unchanged.
    TRef<IData> LimitCertificateFiles(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                      IData* AData);

protected:
    // Read without the session lock: a login swaps the whole record.
    std::shared_ptr<const TGranteeFacts> Facts() const { return std::atomic_load(&fFacts); }

private:
    [[noreturn]] static void NotBuilt(const char* AOperation);

    // The server's single services; a server without them cannot serve the operation.
    TRef<ILockService> RequiredLockService();
    TRef<ISettingsService> RequiredSettingsService();
    // After an edit or delete: the record's locks when asked, then its change-log entry.
    void AfterRecordChange(IDataClass* ADataClass, const QString& AID, bool AUnlockRecord,
                           ILogAttributes* AChangeLog, const QString& AAction);
    // SYS$CLASS among the server's classes; the operation is not available without it.
    TRef<IDataClass> ClassListClass();
    // "s" on the grantee class: storages and the classes' schemas in them.
    void CheckStorageManage();
    // The server's class and storage for those of a request; raises for one it does not have.
    struct TOwnClassStorage {
        TRef<IDataClass> Class;
        TRef<IStorage> Storage;
    };
    TOwnClassStorage OwnClassStorage(IDataClass* ADataClass, IStorage* AStorage);
    // Adding, changing and deleting generators is for administrators and developers.
    void CheckGeneratorChange();
    // The given transaction, or a fresh one of the session.
    TRef<ITransaction> TransactionOrNew(ITransaction* ATransaction);
    // None when the checks are off for this session (switch off, or an administrator).
    TRef<IDataClass> CheckedClassByID(const QString& ADataClassID);
    // The change-log entry of a grant ("G") or revoke ("R").
    void LogRightsChange(IDataClass* ADataClass, const QString& AObjectID, const QByteArray& AACL,
                         const QString& AAction);
    static bool HasName(const QStringList& ANames, const QString& AName);

    std::shared_mutex fLock;
    int64_t fSessionID;
    std::shared_ptr<const QString> fIPAddress = std::make_shared<const QString>();
    int64_t fCreatedAt;
    TRef<IyrServer> fServer;
    TRef<TServerServiceCreator> fServiceCreator;
    std::atomic<int32_t> fGranteesReferenceCount{0};
    std::atomic<bool> fEnableSecurity{false};
    TRef<ILog> fLog;
    std::atomic<int64_t> fBytesReceived{0};
    std::atomic<int64_t> fBytesSent{0};
    std::atomic<int32_t> fTimeout;
    TRef<TServerTransactions> fTransactions;
    std::atomic<TDateTime> fLastRequestAt{0};
    TRef<TEventDispatcher> fEventDispatcher;
    std::shared_ptr<const TGranteeFacts> fFacts = std::make_shared<const TGranteeFacts>();
    // The last successful login's result, handed to a repeated login of the same user; written
    // under the exclusive session lock.
    TDataArray fGranteeData;
    // The system database's membership stamp when the groups of fFacts were read; empty before a
    // login, or where the database carries no stamp.
    std::mutex fMembersStampLock;
    QString fMembersStamp;
    // Role caches: 0 not yet computed, 1 no, 2 yes.
    std::atomic<int> fGranteeIsAdministratorGroup{0};
    std::atomic<int> fGranteeIsDeveloperGroup{0};
    // The app-run lock, and what it guards: the runner channel (made by the first waiting run) and
    // the login token of the runners started for this session.
    std::mutex fAppRunLock;
    std::unique_ptr<TProcessCommunicator> fProcessCommunicator;
    QString fRunnerToken;
    // The place of the session's waiting runner among the server's live runners, held while
    // fProcessCommunicator is; it goes first, so the runner can be taken from a session that ends.
    std::unique_ptr<TAppRunnerPlace> fRunnerPlace;

    friend class TAppRunnerPlace;
};

// A place among the server's live app runners, of which the configuration's MaxAppRunners may be
// alive at once: a waiting runner holds one while its session keeps it, a one-shot run while its
// runner lives. When none is free, a new run ends the waiting runner that the longest idle session
// keeps; when every runner is busy it waits up to 30 seconds and is then refused.
class TAppRunnerPlace {
public:
    // Takes a place for the session's waiting runner (a one-shot run without a session); the
    // caller holds the session's app-run lock.
    TAppRunnerPlace(TServerSession* ASession, int32_t ALimit);
    ~TAppRunnerPlace();
    TAppRunnerPlace(const TAppRunnerPlace&) = delete;
    TAppRunnerPlace& operator=(const TAppRunnerPlace&) = delete;
    // The session's runner was used: it is the last to be ended for a place.
    void Used();
    // The live runners of the server.
    static int32_t Count();

private:
    TServerSession* fSession;
};

// The session of the server's own work: id 0, in no list, never logged in. Its grantee is the
// user "server", as whom its app runs (the scheduler's) log in with a runner token.
class TServerRootSession : public TServerSession {
public:
    explicit TServerRootSession(IyrServer* AServer);
};

// The live sessions, in the order they were added.
class TServerSessions : public TObjectImplements, public virtual IServerSessions {
public:
    explicit TServerSessions(IyrServer* AServer) : fYRServer(AServer) {}
    ~TServerSessions() override;

    TRef<IServerSession> Add(int64_t ASessionID) override;
    void Delete(int64_t ASessionID) override;
    // That session alone: another login's session may share its id.
    void Remove(IServerSession* ASession);
    void DeleteExpired() override;
    void Lock(bool ARead) override;
    void Unlock(bool ARead) override;
    int32_t Count() override { return fList.Count(); }
    TRef<IServerSession> Get(int32_t AIndex) override;

private:
    // The changes run only on the thread that holds the list's lock exclusively.
    void AssertWriter() const;

    std::shared_mutex fLock;
    // The thread holding the lock exclusively; none while it is free or shared.
    std::atomic<std::thread::id> fWriter{};
    TInterfacedObjectList<TServerSession> fList;
    TRef<IyrServer> fYRServer;
};
