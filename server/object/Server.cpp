// The server object: the root of the server program.
#include "server/object/Server.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Log.h"
#include "Common/Common.ProcessFence.h"
#include "Common/Common.TopologicalSort.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.ConfigPassword.h"
#include "server/object/Server.Leftovers.h"
#include "server/object/Server.MessagePropagator.h"
#include "server/object/Server.Node.h"
#include "server/services/Server.LockService.h"
#include "server/services/Server.LogService.h"
#include "server/services/Server.Scheduler.h"
#include "server/services/Server.SettingsService.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.DataClass.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace {

const QString SServer = QStringLiteral("Server");
const QString SDefaultDataStoragePassword = QStringLiteral("quillspar");
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The keys whose values never reach a log.
constexpr QStringView SSecretKeys[] = {u"DataStoragePassword", u"FileStoragePassword", u"CertPassword",
                                       u"LicenseServerPassword", u"AIApiKey"};

bool IsSecretKey(QStringView key) {
    return std::any_of(std::begin(SSecretKeys), std::end(SSecretKeys),
                       [&](QStringView secret) { return key.compare(secret, Qt::CaseInsensitive) == 0; });
}

// The file exists and only its owner may read it, before anything secret is written into it; the
// ini file's rewrites keep the mode of the file they replace.
void PrepareOwnerOnlyFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            throw EIniFileException(Format(QStringLiteral("Unable to write to %s"), path));
        file.close();
    }
    if (!file.setPermissions(OwnerOnly))
        throw EIniFileException(Format(QStringLiteral("Unable to write to %s"), path));
}

QString ConfigFileName(const QString& instance) {
    return instance.isEmpty() ? QStringLiteral("server.qvc") : instance + QStringLiteral(".qvc");
}

void WriteIfEmpty(TIniFile& ini, const QString& key, const QString& value) {
    if (ini.ReadString(SServer, key, QString()).isEmpty()) ini.WriteString(SServer, key, value);
}

} // namespace

// The names of the levels without their prefix, joined by commas.
QString LogLevelNames(TLogLevels levels) {
    QStringList names;
    if (levels.Contains(llError)) names << QStringLiteral("Error");
    if (levels.Contains(llOperation)) names << QStringLiteral("Operation");
    if (levels.Contains(llInfo)) names << QStringLiteral("Info");
    return names.join(u',');
}

TYRServer::TYRServer(const QString& AInstanceName, ILog* ALog)
    : fConfiguration(std::make_unique<TConfiguration>()), fInstanceName(AInstanceName),
      fLoadBalancingNodes(std::make_unique<TLoadBalancingNodes>()),
      fIsEmbedded(AInstanceName.compare(QLatin1String("embedded"), Qt::CaseInsensitive) == 0),
      fLog(ALog ? ALog : Log()) {}

TYRServer::~TYRServer() {
    InternalStop();
}

TRef<IServerSessions> TYRServer::GetSessions() {
    const std::lock_guard guard(fServicesLock);
    return fSessions.get();
}

TRef<ILockService> TYRServer::GetLockService() {
    const std::lock_guard guard(fServicesLock);
    return fLockService;
}

TRef<IDataClasses> TYRServer::GetDataClasses() {
    const std::lock_guard guard(fClassesLock);
    return fDataClasses.get();
}

bool TYRServer::IsNode() const {
    return !fConfiguration->LoadBalancing().isEmpty() || !fConfiguration->LicenseServer().isEmpty();
}

void TYRServer::TellNodesOfChange() {
    if (!IsNode() || !fIsStarted) return;
    try {
        if (auto* settings = dynamic_cast<TSettingsService*>(fSettingsService.get())) settings->WriteChangeStamp();
    } catch (const std::exception& e) {
        fLog->LogError(RequestErrorText(e), QStringLiteral("The other server nodes cannot be told of a change."));
    }
}

void TYRServer::CatchUpWithNodes() {
    if (!IsNode() || !fIsStarted) return;
    auto* settings = dynamic_cast<TSettingsService*>(fSettingsService.get());
    if (!settings) return;
    try {
        const QString stamp = settings->ReadChangeStamp();
        const std::lock_guard guard(fCatchUpLock);
        if (fChangeStampRead && stamp == fSeenChangeStamp) return;
        settings->Forget();
        TRef<TDataClasses> classes(new TDataClasses(this));
        classes->Init();
        {
            const std::lock_guard classesGuard(fClassesLock);
            std::swap(fDataClasses, classes);
        }
        TServerSession::fClassesChangedAt.store(SessionNowUTC());
        TServerSession::fAppsChangedAt.store(SessionNowUTC());
        fSeenChangeStamp = stamp;
        fChangeStampRead = true;
    } catch (const std::exception& e) {
        fLog->LogError(RequestErrorText(e), QStringLiteral("Catching up with the changes of the other server nodes"));
    }
}

TRef<IServerStorages> TYRServer::GetStorages() {
    return fStorages.get();
}

TRef<IStorages> TYRServer::GetStoragesByNames(const TStringDynArray& ANames) {
    TRef<TStorages> result(new TStorages(this));
    if (!fStorages) return result.get();
    for (const QString& name : ANames)
        if (const TRef<IStorage> storage = fStorages->GetByName(name)) result->Append(storage.get());
    return result.get();
}

void TYRServer::Start() {
    TLogSettings& settings = LogSettings();
    const TLogLevels configured = settings.fLogLevel.exchange(TLogLevels{llError, llOperation, llInfo});
    TDataDriver::SetStatementLogLevels(configured);
    const TScopeGuard restore([&] {
        settings.fLogLevel = configured;
        TDataDriver::SetStatementLogLevels(std::nullopt);
    });
    fLog->LogOperation(QStringLiteral("Starting..."));
    fLog->LogOperation(QStringLiteral("Log level: ") + LogLevelNames(configured) + QStringLiteral(" (") +
                       Environment().fLogDir + Environment().fApplicationName + QStringLiteral(".log.cfg)"));
    // Uploads and the runners' folders wait in the temporary folder: no other user may look in.
    MakeFolderPrivate(Environment().fTempDir);
    RemoveStaleRunnerChannels();
    InternalStart();
}

void TYRServer::Stop() {
    fLog->LogOperation(QStringLiteral("Stopping..."));
    InternalStop();
}

void TYRServer::InternalStart() {
    InternalStop();
    // A stop's end of the runs is over once the server is started again.
    TProcessCommunicator::ResumeRuns();
    fConfigurationFailure.clear();
    try {
        ReadConfig();
    } catch (const std::exception& e) {
        fConfigurationFailure = RequestErrorText(e);
        throw;
    }
    Init();
    fStartedAt = uint32_t(MonotonicMilliseconds());
    fIsStarted = true;
}

void TYRServer::Init() {
    const timespec started = Leftovers::StartMoment();
    QString cacheRoot = Environment().fCacheRootDirDefault + fConfiguration->Name();
    if (!cacheRoot.endsWith(u'/')) cacheRoot += u'/';
    Environment().SetCacheRootDir(cacheRoot);

    {
        const std::lock_guard guard(fServicesLock);
        fSessions = std::make_shared<TServerSessions>(this);
    }
    fSession = new TServerRootSession(this);
    fDataClasses = new TDataClasses(this);
    fStorages = new TStorages(this);
    fSystemStorage = fStorages->AddSystemStorage();
    try {
        fStorages->Init();
    } catch (const Exception& e) {
        fLog->LogError(QStringLiteral("QuorvaneServer: Storages.Init"), e.Message());
    }
    fDirectoryServicesStorage = fStorages->GetByName(QStringLiteral("DS"));
    fSettingsService = new TSettingsService(this, fSession.get());
    // The stamp before the classes: a change committed meanwhile is caught up at the first request.
    fChangeStampRead = false;
    if (IsNode()) {
        try {
            fSeenChangeStamp = dynamic_cast<TSettingsService*>(fSettingsService.get())->ReadChangeStamp();
            fChangeStampRead = true;
        } catch (const std::exception& e) {
            fLog->LogError(RequestErrorText(e), QStringLiteral("Reading the change stamp of the server nodes"));
        }
    }
    InitSystemIdentity();
    fDataClasses->Init();
    AddMissingBuiltIns();
    {
        // A worker node's locks are kept by the main node, so that a lock holds on every node.
        const QString mainNode = fConfiguration->LicenseServer();
        TRef<ILockService> locks(mainNode.isEmpty()
                                     ? static_cast<ILockService*>(new TLockService(this, fSession.get()))
                                     : static_cast<ILockService*>(new TNodeLockService(this, fSession.get(), mainNode)));
        const std::lock_guard guard(fServicesLock);
        std::swap(fLockService, locks);
    }
    fLoadBalancingNodes->Init(fConfiguration->LoadBalancing());
    // What a server that ended without its stop left behind goes before anything runs or is served.
    Leftovers::RemoveAtStart(fStorages.get(), fDataClasses.get(), fSession.get(), started);
    // The nodes of one system share its schedule: only the main node (the one that names no main
    // node of its own) runs it, so that a job runs once per due time.
    if (fConfiguration->LicenseServer().isEmpty())
        fScheduler = std::thread([this] {
            SetThreadName(QStringLiteral("Scheduler"));
            Scheduler::Check(this);
        });
}

void TYRServer::InitSystemIdentity() {
    // Without an id or a key the server cannot tell itself from others or read its secrets, so a
    // failure here ends the start instead of leaving either empty.
    try {
        const TStorageArray system{fSystemStorage};
        const TRef<ITransaction> read = fSession->AcquireTransaction();
        const TDataArray result = read->Query(system, QStringLiteral("SYS$META"), QString(), false)
                                      ->Select({QStringLiteral("NAME"), QStringLiteral("VAL")});
        const TRef<IData> rows = result.empty() ? nullptr : result.front();
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r) {
            const QString name = V2Str(rows->GetValueByName(r, QStringLiteral("NAME")));
            const QString value = V2Str(rows->GetValueByName(r, QStringLiteral("VAL")));
            if (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                fSystemId = value;
            else if (name == QLatin1String("version"))
                fSystemVersion = value;
            else if (name == QLatin1String("encryption-key"))
                fSystemEncryptionKey = QByteArray::fromBase64(value.toLatin1());
        }
        // The key's row goes through a transaction without a log, so no statement line shows it.
        const auto insert = [&](const QString& name, const QString& value, bool logged) {
            const TRef<ITransaction> write =
                logged ? fSession->AcquireTransaction()
                       : TRef<ITransaction>(new TServerTransaction(this, fSession.get(), nullptr));
            write->Query(system, QStringLiteral("SYS$META"), QString(), false)
                ->Insert(std::vector<TParameterRec>{{QStringLiteral("NAME"), name},
                                                    {QStringLiteral("VAL"), value}});
        };
        if (fSystemId.isEmpty()) {
            const QString id = NewGuid();
            insert(QStringLiteral("id"), id, true);
            fSystemId = id;
        }
        if (fSystemEncryptionKey.isEmpty()) {
            const TBytes key = NewCypherKey();
            const QByteArray bytes(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
            insert(QStringLiteral("encryption-key"), QString::fromLatin1(bytes.toBase64()), false);
            fSystemEncryptionKey = bytes;
        }
    } catch (const Exception& e) {
        fLog->LogError(QStringLiteral("Reading the system identity failed"), e.Message());
        throw;
    }
}

void TYRServer::InternalStop() {
    fIsStarted = false;
    // The scheduler, the message forwarding and the log clean-ups reach this object and its
    // storages; they end before anything goes. The scheduler loop ends within one sleep step.
    if (fScheduler.joinable()) {
        Scheduler::TerminateCheck();
        fScheduler.join();
    }
    TServerMessagePropagator::WaitForForwarding();
    TLogService::WaitForCleaners();
    // One-shot runs reach this object through their sessions: they end first, within the grace.
    TServerSession::EndRunsAfterGrace(fConfiguration.get());
    TServerSession::WaitForAppRunners();
    // Taken out under the lock, let go outside it: a session that goes with the list reaches the
    // lock service through its getter.
    TRef<ILockService> locks;
    std::shared_ptr<TServerSessions> sessions;
    {
        const std::lock_guard guard(fServicesLock);
        std::swap(locks, fLockService);
        std::swap(sessions, fSessions);
    }
    locks = nullptr;
    fDataClasses = nullptr;
    sessions.reset();
    fSession = nullptr;
    fStorages = nullptr;
    fSystemStorage = nullptr;
    fDirectoryServicesStorage = nullptr;
}

TRef<IServerSession> TYRServer::AcquireSession(int64_t ASesssionID, const QString& AGranteeName,
                                               const QString&, const QString& AComputerUID) {
    const std::shared_ptr<TServerSessions> list = SessionList();
    if (!list)
        throw EServerError(QStringLiteral("TYRServer"), QStringLiteral("AcquireSession"), 0, esError,
                           QStringLiteral("The server is not started."));
    IServerSessions& sessions = *list;
    const TServerSessionsLock lock(sessions, TServerSessionsLock::Exclusive);
    sessions.DeleteExpired();
    TRef<IServerSession> result;
    for (int32_t i = 0; i < sessions.Count() && !result; ++i) {
        const TRef<IServerSession> session = sessions.Get(i);
        if (session->ID() != ASesssionID) continue;
        const TRef<ISessionGrantee> grantee = session->Grantee();
        if (grantee->GetName().compare(AGranteeName, Qt::CaseInsensitive) == 0 &&
            grantee->GetGranteeComputerUID().compare(AComputerUID, Qt::CaseInsensitive) == 0)
            result = session;
    }
    if (!result) result = sessions.Add(ASesssionID);
    // The login is the session's first request: until the dispatcher counts the next one, the
    // expiry of another login must not take it.
    result->SetLastRequestAt(SessionNowUTC());
    result->SetGranteesReferenceCount(result->GetGranteesReferenceCount() + 1);
    return result;
}

void TYRServer::ReleaseSession(IServerSession* ASession) {
    // A list that a restart replaced meanwhile lives on in this copy and drops the session itself.
    const std::shared_ptr<TServerSessions> list = SessionList();
    if (!ASession || !list) return;
    TServerSessions& sessions = *list;
    const TServerSessionsLock lock(sessions, TServerSessionsLock::Exclusive);
    const int32_t uses = ASession->GetGranteesReferenceCount() - 1;
    ASession->SetGranteesReferenceCount(uses);
    if (uses <= 0) sessions.Remove(ASession);
}

QString TYRServer::ConfigFileInConfigFolder() const {
    return TPathHelper::ResolveUnderRoot(Environment().fConfigDir, ConfigFileName(fInstanceName));
}

QString TYRServer::ConfigFileInProgramFolder() const {
    return TPathHelper::ResolveUnderRoot(Environment().fAppDir, ConfigFileName(fInstanceName));
}

QString TYRServer::MaskSecrets(const QString& AText) {
    QStringList lines = AText.split(u'\n');
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !IsSecretKey(QStringView(line).left(eq).trimmed())) continue;
        const bool cr = line.endsWith(u'\r');
        line = line.left(eq + 1) + QStringLiteral("***") + (cr ? QStringLiteral("\r") : QString());
    }
    return lines.join(u'\n');
}

void TYRServer::ReadConfig() {
    QString path = ConfigFileInConfigFolder();
    if (!QFileInfo::exists(path)) path = ConfigFileInProgramFolder();
    if (!QFileInfo::exists(path)) {
        fLog->LogError(QStringLiteral("Server configuration file ") + path +
                       QStringLiteral(" does not exist.\r\n"));
        return;
    }
    const TIniFile ini(path);
    ReadValues(ini);
    fConfiguration->SetConfigFolder(QFileInfo(path).absolutePath() + u'/');

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileException(Format(QStringLiteral("Unable to read %s"), path));
    fLog->LogOperation(QStringLiteral("Server configuration:\r\n") +
                       MaskSecrets(QString::fromUtf8(file.readAll())));
}

void TYRServer::ReadValues(const TIniFile& AIni) {
    TConfiguration& c = *fConfiguration;
    const auto text = [&](const char16_t* key, const QString& fallback = QString()) {
        return AIni.ReadString(SServer, QString::fromUtf16(key), fallback);
    };
    const auto integer = [&](const char16_t* key, int32_t fallback) {
        return AIni.ReadInteger(SServer, QString::fromUtf16(key), fallback);
    };
    const auto boolean = [&](const char16_t* key, bool fallback) {
        return AIni.ReadBool(SServer, QString::fromUtf16(key), fallback);
    };
    // A password kept enciphered, or the plain default when the key is missing.
    const auto password = [&](const char16_t* key, const QString& fallback) {
        const QString name = QString::fromUtf16(key);
        if (!AIni.ValueExists(SServer, name)) return fallback;
        try {
            return DecryptPassword(AIni.ReadString(SServer, name, QString()));
        } catch (const Exception&) {
            // The cipher's own message may quote the text; the value itself never reaches it.
            throw EServerError(QStringLiteral("TYRServer"), QStringLiteral("Server.ReadConfig"), 0,
                               esCritical,
                               QStringLiteral("The value of %s in %s is not an enciphered password."), name,
                               AIni.FileName());
        }
    };

    fSystemName = text(u"Name", QStringLiteral("Quorvane"));
    c.SetName(fSystemName);
    c.SetType(text(u"Type", QStringLiteral("P")));
    // Ports keep the low 16 bits of what was written.
    c.SetPort(uint16_t(integer(u"Port", 8090)));
    c.SetHttpPort(uint16_t(integer(u"HttpPort", 0)));
    c.SetHttpsPort(uint16_t(integer(u"HttpsPort", 0)));
    c.SetWebRoot(text(u"WebRoot"));
    c.SetWebStatic(text(u"WebStatic"));
    c.SetWeb404(text(u"Web404"));

    // "\n" written into the value separates two headers, with or without a blank after it.
    QString headers = text(u"WebResponseHeaders");
    headers.replace(QStringLiteral("\\n "), QStringLiteral("\n"));
    headers.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    c.SetWebResponseHeaders(headers.isEmpty() ? QStringList() : headers.split(u'\n'));

    c.SetCert(text(u"Cert"));
    c.SetCertKey(text(u"CertKey"));
    // Kept enciphered since the control panel writes it; a value written in the clear still works.
    c.SetCertPassword(ReadConfigPasswordOrText(text(u"CertPassword")));
    c.SetRootCert(text(u"RootCert"));
    c.SetSessionTimeout(uint32_t(std::max(integer(u"SessionTimeout", 15), 2)));
    c.SetLoginGrace(uint32_t(std::max(integer(u"LoginGrace", 30), 1)));
    c.SetAuthTokenTimeout(integer(u"AuthTokenTimeout", 60));
    c.SetLoadBalancing(text(u"LoadBalancing"));
    c.SetDataStorageDriver(text(u"DataStorageDriver", QStringLiteral("quorvane.firebird")));
    c.SetDataStorageHost(text(u"DataStorageHost", QStringLiteral("localhost")));
    c.SetDataStorageName(text(u"DataStorageName", QStringLiteral("YRSYSTEM")));
    c.SetDataStorageCharset(text(u"DataStorageCharset", QStringLiteral("utf8")));
    c.SetDataStorageUTC(boolean(u"DataStorageUTC", true));
    c.SetDataStorageUserName(text(u"DataStorageUserName", QStringLiteral("SYSDBA")));
    c.SetDataStoragePassword(password(u"DataStoragePassword", SDefaultDataStoragePassword));
    c.SetFileStorageDriver(text(u"FileStorageDriver", QStringLiteral("builtin")));
    c.SetFileStorageHost(text(u"FileStorageHost", QStringLiteral("quorvane.archive")));
    c.SetFileStorageName(text(u"FileStorageName", QStringLiteral("SYSTEM")));
    c.SetFileStorageCharset(text(u"FileStorageCharset", QStringLiteral("utf8")));
    c.SetFileStorageUTC(boolean(u"FileStorageUTC", true));
    c.SetFileStorageUserName(text(u"FileStorageUserName"));
    c.SetFileStoragePassword(password(u"FileStoragePassword", QString()));
    c.SetCommandReadAccess(text(u"CommandReadAccess"));
    c.SetCommandWriteAccess(text(u"CommandWriteAccess"));
    c.SetCommandUseDllHost(boolean(u"CommandUseDllHost", false));
    c.SetCommandTimeLimit(uint32_t(std::max(integer(u"CommandTimeLimit", 300), 0)));
    c.SetCommandHeapLimit(uint32_t(std::max(integer(u"CommandHeapLimit", 1024), 0)));
    c.SetCommandStopGrace(uint32_t(std::max(integer(u"CommandStopGrace", 10), 0)));
    // About 75 MB each: the default keeps a server's runners within about 1.2 GB.
    c.SetMaxAppRunners(std::max(integer(u"MaxAppRunners", 16), 1));
    c.SetMaxLogAgeInDays(integer(u"MaxLogAge", 0));
    c.SetLicenseServer(text(u"LicenseServer"));
    c.SetLicenseServerUser(text(u"LicenseServerUser"));
    c.SetLicenseServerPassword(text(u"LicenseServerPassword"));
    c.SetLetsEncrypt(text(u"LetsEncrypt"));
    c.SetAIDriver(text(u"AIDriver", QStringLiteral("quorvane.openai")));
    c.SetAIApiKey(text(u"AIApiKey"));
    c.SetDefaultLanguage(text(u"DefaultLanguage"));
}

void TYRServer::WriteConfig(const QString& AName, int32_t APort, int32_t AHttpPort, int32_t AHttpsPort,
                            const QString& ADBKind, const QString& ADBHost, const QString& ADBName,
                            const QString& ADBUser, const QString& ADBPassword, const QString& AArchivePath,
                            const QString& ALoadBalancing, const QString& ACommandReadAccess,
                            const QString& ACommandWriteAccess, const QString& ALicenseServer,
                            const QString& ALicenseServerUser, const QString& ALicenseServerPassword) {
    const QString path = ConfigFileInConfigFolder();
    PrepareOwnerOnlyFile(path);
    TIniFile ini(path);
    const auto put = [&](const char16_t* key, const QString& value) {
        ini.WriteString(SServer, QString::fromUtf16(key), value);
    };

    WriteIfEmpty(ini, QStringLiteral("ID"), NewGuid());
    put(u"Name", AName);
    ini.WriteInteger(SServer, QStringLiteral("Port"), APort);
    ini.WriteInteger(SServer, QStringLiteral("HttpPort"), AHttpPort);
    ini.WriteInteger(SServer, QStringLiteral("HttpsPort"), AHttpsPort);
    put(u"Cert", QStringLiteral("cert.pem"));
    put(u"CertKey", QStringLiteral("key.pem"));
    put(u"CertPassword", QString());
    WriteIfEmpty(ini, QStringLiteral("SessionTimeout"), QStringLiteral("15"));
    WriteIfEmpty(ini, QStringLiteral("AuthTokenTimeout"), QStringLiteral("60"));
    put(u"DataStorageDriver", QStringLiteral("quorvane.") + ADBKind.toLower());
    put(u"DataStorageHost", ADBHost);
    put(u"DataStorageName", ADBName);
    put(u"DataStorageUserName", ADBUser);
    put(u"DataStoragePassword", CryptPassword(ADBPassword));
    put(u"FileStorageDriver", QStringLiteral("builtin"));
    put(u"FileStorageHost", AArchivePath);
    put(u"LoadBalancing", ALoadBalancing);
    put(u"CommandReadAccess", ACommandReadAccess);
    put(u"CommandWriteAccess", ACommandWriteAccess);
    put(u"LicenseServer", ALicenseServer);
    put(u"LicenseServerUser", ALicenseServerUser);
    put(u"LicenseServerPassword", ALicenseServerPassword);
    if (ini.ReadString(SServer, QStringLiteral("AIDriver"), QString()).isEmpty()) {
        put(u"AIDriver", QStringLiteral("quorvane.openai"));
        put(u"AIApiKey", QString());
    }
    put(u"DefaultLanguage", QString());
    QFile::setPermissions(path, OwnerOnly);

    // The folders of the database and the archive, when given as absolute paths; a failure here
    // shows later, when the server uses them.
    if (QDir::isAbsolutePath(ADBName)) QDir().mkpath(QFileInfo(ADBName).absolutePath());
    if (QDir::isAbsolutePath(AArchivePath)) QDir().mkpath(AArchivePath);
}

void TYRServer::ProcessServerMessage(IServerSession* ACaller, int64_t ASessionID, const QString& AGranteeName,
                                     const QString& AComputer, IServerMessage* AMessage, bool APropagated) {
    TServerMessagePropagator::ProcessServerMessage(this, ACaller, ASessionID, AGranteeName, AComputer,
                                                   AMessage, APropagated);
}

QString TYRServer::LoadBalancingRedirect() {
    return fLoadBalancingNodes->Redirect();
}

// ---------------------------------------------------------------------------------------------
// The order in which classes are set up, and version numbers

TStringDynArray GetClassDeps(IDataClass* AClass, IData* AClassDependencies) {
    TStringDynArray result;
    const QString base = AClass->GetBaseClassName();
    if (!base.isEmpty()) result.push_back(base);
    const QString name = AClass->GetName();
    for (int32_t row = 0; AClassDependencies && row < AClassDependencies->GetRecordsCount(); ++row) {
        const QString dependent =
            V2Str(AClassDependencies->GetValueByName(row, QStringLiteral("CLASS_NAME")), QString());
        if (dependent.compare(name, Qt::CaseInsensitive) != 0) continue;
        const QString target =
            V2Str(AClassDependencies->GetValueByName(row, QStringLiteral("REF_CLASS_NAME")), QString());
        if (std::find(result.begin(), result.end(), target) == result.end()) result.push_back(target);
    }
    return result;
}

void SortClasses(IDataClasses* AClasses, IData* AClassDependencies, TList<TRef<IDataClass>>& ASortedClasses) {
    TNamedTopologicalSort<TRef<IDataClass>> sort;
    const int32_t count = AClasses->Count();
    for (int32_t i = 0; i < count; ++i) {
        TRef<IDataClass> dataClass = AClasses->Get(i);
        sort.AddNode(dataClass->GetName(), dataClass);
    }
    for (int32_t i = 0; i < count; ++i) {
        TRef<IDataClass> dataClass = AClasses->Get(i);
        for (const QString& target : GetClassDeps(dataClass.get(), AClassDependencies))
            if (!target.isEmpty()) sort.AddDependency(dataClass->GetName(), target);
    }
    sort.Sort(ASortedClasses);
}

namespace {
int32_t VersionPiece(const QString& APiece) {
    bool ok = false;
    const int32_t value = APiece.trimmed().toInt(&ok);
    if (!ok) throw EConvertError(Format("'%s' is not a valid integer value", APiece));
    return value;
}
} // namespace

int32_t _VersionStrToInt(const QString& AVersion) {
    const QStringList pieces = SplitString(AVersion, u'.');
    if (pieces.size() < 2) throw EConvertError(Format("'%s' is not a valid version number", AVersion));
    const QString minor = QString::number(VersionPiece(pieces[1])).rightJustified(2, u'0');
    return VersionPiece(pieces[0] + minor);
}

QString _VersionIntToStr(int32_t AVersion) {
    return QString::number(AVersion / 100) + u'.' + QString::number(AVersion % 100);
}
