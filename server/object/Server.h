// The server object: the root of the server program. It owns the start-up configuration (the ini
// file "<instance>.qvc" or "server.qvc", section "Server", read at every start and written by the
// console switch "configure"), the live sessions and the root session, the storages with the
// system storage, the data-class cache and the load-balancing nodes, and it carries the system's
// identity. It starts and stops them in a fixed order; every other part of the server reaches it
// through IyrServer.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"
#include "server/storage/Server.Interfaces.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class IData;
class TIniFile;
class TDataClasses;
class TServerSessions;
class TStorages;

// The value macro switches access, which the formatter cannot follow.
// clang-format off
class TYRServer : public TObjectImplements, public virtual IyrServer {
public:
    // The values of the configuration file; one object per server object, which frees it.
    class TConfiguration : public TObjectImplements, public IyrServerConfiguration {
    public:
#define QV_CONFIGURATION_VALUE(T, N)                                                                         \
public:                                                                                                      \
    T N() override { return f##N; }                                                                          \
    void Set##N(const T& value) { f##N = value; }                                                            \
                                                                                                             \
private:                                                                                                     \
    T f##N{};

        QV_CONFIGURATION_VALUE(QString, Name)
        QV_CONFIGURATION_VALUE(QString, Type)
        QV_CONFIGURATION_VALUE(uint16_t, Port)
        QV_CONFIGURATION_VALUE(uint16_t, HttpPort)
        QV_CONFIGURATION_VALUE(uint16_t, HttpsPort)
        QV_CONFIGURATION_VALUE(QString, WebRoot)
        QV_CONFIGURATION_VALUE(QString, WebStatic)
        QV_CONFIGURATION_VALUE(QString, Web404)
        QV_CONFIGURATION_VALUE(QString, Cert)
        QV_CONFIGURATION_VALUE(QString, RootCert)
        QV_CONFIGURATION_VALUE(QString, CertKey)
        QV_CONFIGURATION_VALUE(QString, CertPassword)
        QV_CONFIGURATION_VALUE(uint32_t, SessionTimeout)
        QV_CONFIGURATION_VALUE(uint32_t, LoginGrace)
        QV_CONFIGURATION_VALUE(int32_t, AuthTokenTimeout)
        QV_CONFIGURATION_VALUE(QString, LoadBalancing)
        QV_CONFIGURATION_VALUE(QString, DataStorageDriver)
        QV_CONFIGURATION_VALUE(QString, DataStorageHost)
        QV_CONFIGURATION_VALUE(QString, DataStorageCharset)
        QV_CONFIGURATION_VALUE(bool, DataStorageUTC)
        QV_CONFIGURATION_VALUE(QString, DataStorageName)
        QV_CONFIGURATION_VALUE(QString, DataStorageUserName)
        QV_CONFIGURATION_VALUE(QString, DataStoragePassword)
        QV_CONFIGURATION_VALUE(QString, FileStorageDriver)
        QV_CONFIGURATION_VALUE(QString, FileStorageHost)
        QV_CONFIGURATION_VALUE(QString, FileStorageCharset)
        QV_CONFIGURATION_VALUE(bool, FileStorageUTC)
        QV_CONFIGURATION_VALUE(QString, FileStorageName)
        QV_CONFIGURATION_VALUE(QString, FileStorageUserName)
        QV_CONFIGURATION_VALUE(QString, FileStoragePassword)
        QV_CONFIGURATION_VALUE(QString, CommandReadAccess)
        QV_CONFIGURATION_VALUE(QString, CommandWriteAccess)
        QV_CONFIGURATION_VALUE(bool, CommandUseDllHost)
        QV_CONFIGURATION_VALUE(uint32_t, CommandTimeLimit)
        QV_CONFIGURATION_VALUE(uint32_t, CommandHeapLimit)
        QV_CONFIGURATION_VALUE(uint32_t, CommandStopGrace)
        QV_CONFIGURATION_VALUE(int32_t, MaxAppRunners)
        QV_CONFIGURATION_VALUE(int32_t, MaxLogAgeInDays)
        QV_CONFIGURATION_VALUE(QString, LicenseServer)
        QV_CONFIGURATION_VALUE(QString, LicenseServerUser)
        QV_CONFIGURATION_VALUE(QString, LicenseServerPassword)
        QV_CONFIGURATION_VALUE(QString, LetsEncrypt)
        QV_CONFIGURATION_VALUE(QString, AIDriver)
        QV_CONFIGURATION_VALUE(QString, AIApiKey)
        QV_CONFIGURATION_VALUE(QString, DefaultLanguage)
#undef QV_CONFIGURATION_VALUE

    public:
        QString ConfigFolder() override { return fConfigFolder; }
        void SetConfigFolder(const QString& value) { fConfigFolder = value; }
        const QStringList& WebResponseHeaders() override { return fWebResponseHeaders; }
        // A copy of the list.
        void SetWebResponseHeaders(const QStringList& value) { fWebResponseHeaders = value; }

    private:
        QStringList fWebResponseHeaders;
        QString fConfigFolder;
    };

    // AInstanceName is empty for the default instance; ALog receives the configuration's log lines
    // (the default log when nullptr).
    explicit TYRServer(const QString& AInstanceName, ILog* ALog = nullptr);
    ~TYRServer() override;
    TYRServer(const TYRServer&) = delete;
    TYRServer& operator=(const TYRServer&) = delete;

    IyrServerConfiguration* GetConfiguration() override { return fConfiguration.get(); }
    TConfiguration& Configuration() { return *fConfiguration; }

    // The getters answer none before the first start and after a stop.
    TRef<IServerSession> GetSession() override { return fSession; }
    TRef<IServerSessions> GetSessions() override;
    QString GetSystemId() override { return fSystemId; }
    void SetSystemId(const QString& Value) override { fSystemId = Value; }
    QString GetSystemName() override { return fSystemName; }
    void SetSystemName(const QString& Value) override { fSystemName = Value; }
    QString GetSystemVersion() override { return fSystemVersion; }
    void SetSystemVersion(const QString& Value) override { fSystemVersion = Value; }
    QByteArray GetSystemEncryptionKey() override { return fSystemEncryptionKey; }
    QString GetInstanceName() override { return fInstanceName; }
    void SetInstanceName(const QString& Value) override { fInstanceName = Value; }
    TRef<IDataClasses> GetDataClasses() override;
    TRef<IServerStorages> GetStorages() override;
    // A new list of this server, not initialised, with the storages of those names (A to Z folded)
    // in the order named; names without a storage are passed over.
    TRef<IStorages> GetStoragesByNames(const TStringDynArray& ANames) override;
    TRef<IStorage> GetSystemStorage() override { return fSystemStorage; }
    TRef<IStorage> GetDirectoryServicesStorage() override { return fDirectoryServicesStorage; }
    TRef<ILockService> GetLockService() override;
    TRef<ISettingsService> GetSettingsService() override { return fSettingsService; }

    // Logs "Starting..." and the configured levels with every level on, then stops whatever runs
    // and builds everything anew; a failure leaves the server not started and reaches the caller.
    void Start() override;
    void Stop() override;
    bool IsStarted() override { return fIsStarted; }
    // Why the configuration file of the last start did not load; empty when it did.
    QString ConfigurationFailure() const { return fConfigurationFailure; }
    uint32_t StartedAt() override { return fStartedAt; }
    // The instance "embedded", in any case.
    bool IsEmbedded() override { return fIsEmbedded; }

    // The live session of that connection, user and computer identifier (both A to Z folded), or a
    // new one; expired sessions go first. Every acquire counts one use.
    TRef<IServerSession> AcquireSession(int64_t ASesssionID, const QString& AGranteeName,
                                        const QString& AComputer, const QString& AComputerUID) override;
    // One use less; the session leaves the list at none.
    void ReleaseSession(IServerSession* ASession) override;
    void ProcessServerMessage(IServerSession* ACaller, int64_t ASessionID, const QString& AGranteeName,
                              const QString& AComputer, IServerMessage* AMessage, bool APropagated) override;
    // The host of the first least-loaded worker node, counted; empty without nodes.
    QString LoadBalancingRedirect() override;
    TLoadBalancingNodes* GetLoadBalancingNodes() override { return fLoadBalancingNodes.get(); }
    // A main node (LoadBalancing set) or a worker node (LicenseServer set) shares the change
    // stamp; a change seen there makes this node read its classes and settings again and start
    // its sessions' app runners anew at their next run. A failure is logged and the request goes on.
    void TellNodesOfChange() override;
    void CatchUpWithNodes() override;
    bool IsNode() const;

    // Reads the configuration file into the configuration and the system name, and writes the
    // file's text to the log with its secrets masked. Without a file it logs the error and keeps
    // what the configuration held. An instance name that would lead out of the configuration
    // folder raises EPathOutsideRoot.
    void ReadConfig();
    // Writes the file of the "configure" switch in the configuration folder, keeping every key it
    // does not set; the file is readable by its owner only.
    void WriteConfig(const QString& AName, int32_t APort, int32_t AHttpPort, int32_t AHttpsPort,
                     const QString& ADBKind, const QString& ADBHost, const QString& ADBName,
                     const QString& ADBUser, const QString& ADBPassword, const QString& AArchivePath,
                     const QString& ALoadBalancing,
                     const QString& ACommandReadAccess, const QString& ACommandWriteAccess,
                     const QString& ALicenseServer, const QString& ALicenseServerUser,
                     const QString& ALicenseServerPassword);

    // The file in the configuration folder (the one WriteConfig writes) and in the program folder.
    QString ConfigFileInConfigFolder() const;
    QString ConfigFileInProgramFolder() const;

    // The text with the value of every line whose key holds a secret replaced by "***".
    static QString MaskSecrets(const QString& AText);

    // Sets up the system database of a new installation from the set-up folder, or brings an
    // installed one up to the current version; on a server object that is never started. "dbinit"
    // is the program folder's own set-up folder; a relative folder lies in the program folder.
    // False when the run ended with errors (they are logged). ARootPassword, when given, runs last
    // on a run without errors, before its closing line: it stores the administrator's password and
    // gives the one to log in with (empty: the one the database keeps; none: it failed). The run
    // then logs in as the administrator once, so that a database nobody can log in to is never
    // reported as set up.
    using TRootPassword = std::function<std::optional<QString>()>;
    bool InitDB(const QString& ADir, bool AOverwrite, const TRootPassword& ARootPassword = {});
    // Checks the grantee's current password and stores the new one; the outcome goes to the log
    // and the console only. True when the password changed.
    bool ChangeUserPassword(const QString& AUser, const QString& AOldPassword, const QString& ANewPassword);
    // Stores the password of the grantee (the set-up's administrator) without asking for the old
    // one; with AOnlyWhenUnset a grantee that has a password keeps it. A missing grantee or a
    // failure is logged and shown on the console.
    enum class TPasswordSet { Stored, Kept, Failed };
    TPasswordSet SetUserPassword(const QString& AUser, const QString& APassword, bool AOnlyWhenUnset);
    // Writes the export folder: every system table and data class (AIncludeClasses empty) or the
    // classes named (with the base classes they need), and the archive files their file tables
    // point to. A relative folder lies in the program folder. Failures raise.
    void ExportDB(const QString& ADir, const QStringList& AIncludeClasses);
    // Writes the built-in rows, without passwords or keys, and the system archive files into the
    // program's "dbinit". Failures raise.
    void ExportSystemDBAndArchive();
    // Places the archive files of an export or set-up folder into the archive; failures are logged
    // and reported on the console. False when the run ended with errors.
    bool InitArchive(const QString& ADir);
    // The maintenance runs' progress lines: standard output in a console program, or the writer
    // given here.
    void WriteConsole(const QString& ALine) const;
    void SetConsoleWriter(std::function<void(const QString&)> AWriter) { fConsoleWriter = std::move(AWriter); }

private:
    friend class TSystemDatabaseSetup;
    friend class TServerMaintenance;
    std::unique_ptr<TConfiguration> fConfiguration;
    QString fInstanceName;
    QString fSystemId;
    QString fSystemName;
    QString fSystemVersion;
    QByteArray fSystemEncryptionKey;
    TRef<TStorages> fStorages;
    TRef<IStorage> fSystemStorage;
    TRef<IStorage> fDirectoryServicesStorage;
    TRef<TDataClasses> fDataClasses;
    // A catch-up replaces the class cache while requests read it.
    mutable std::mutex fClassesLock;
    // The change stamp this node's caches were read under; one catch-up at a time.
    std::mutex fCatchUpLock;
    QString fSeenChangeStamp;
    std::atomic<bool> fChangeStampRead{false};
    TRef<IServerSession> fSession;
    // A session that goes on a connection's thread (its record dropped, its last request ended)
    // reaches the session list and the lock service while a restart may be replacing them: both
    // are read as counted copies under this lock and replaced under it.
    mutable std::mutex fServicesLock;
    std::shared_ptr<TServerSessions> fSessions;
    TRef<ILockService> fLockService;
    TRef<ISettingsService> fSettingsService;
    std::unique_ptr<TLoadBalancingNodes> fLoadBalancingNodes;
    std::thread fScheduler;
    std::atomic<uint32_t> fStartedAt{0};
    std::atomic<bool> fIsStarted{false};
    QString fConfigurationFailure;
    bool fIsEmbedded;
    ILog* fLog;
    std::function<void(const QString&)> fConsoleWriter;

    void ReadValues(const TIniFile& AIni);
    void InternalStart();
    void InternalStop();
    std::shared_ptr<TServerSessions> SessionList() const {
        const std::lock_guard guard(fServicesLock);
        return fSessions;
    }
    void Init();
    // The id and the key of SYS$META, written there when missing.
    void InitSystemIdentity();
    // What the program's set-up folder has built in and a database set up before lacks: classes,
    // their tables, apps, icons, viewers, memberships, countries and currencies, each row logged.
    void AddMissingBuiltIns();
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// The order in which classes are set up, and version numbers

// The class's base class name (when it has one), then the REF_CLASS_NAME of every dependency row
// whose CLASS_NAME is the class's name (letter case ignored), each text once. An empty name may
// come back; callers skip it.
TStringDynArray GetClassDeps(IDataClass* AClass, IData* AClassDependencies);
// Appends the classes so that each comes after its base class and the classes it refers to;
// classes already in the list are not appended again. A cycle raises and appends nothing.
void SortClasses(IDataClasses* AClasses, IData* AClassDependencies, TList<TRef<IDataClass>>& ASortedClasses);
// "major.minor" as major * 100 + minor: the minor is padded to two digits and written after the
// major, so "1.3" and "1.03" give 103 and "1.123" gives 1123; pieces after the second are ignored.
// A piece that is not a number, or a text without a minor, raises EConvertError.
int32_t _VersionStrToInt(const QString& AVersion);
QString _VersionIntToStr(int32_t AVersion);
