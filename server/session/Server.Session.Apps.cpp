// The app runs of a session: through the console runner, logged in back to this server as the
// session's user with a login token of its own.
#include "server/session/Server.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.SystemFolder.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.RunnerTokens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace {

const QString SSessionClass = QStringLiteral("TServerSession");
const QString SAppRun = QStringLiteral("ServerSession.AppRun");
const QString SLoginToken = QStringLiteral("-logintoken");
constexpr int32_t DefaultTokenValidity = 60;
// The limits of runs when there is no configuration: those of an empty one.
constexpr uint32_t DefaultTimeLimit = 300;
constexpr uint32_t DefaultHeapLimit = 1024;
constexpr uint32_t DefaultStopGrace = 10;

// The "App Runner" threads still running, of all sessions.
std::mutex gRunnersLock;
std::condition_variable gRunnersIdle;
int gRunners = 0;

uint32_t Milliseconds(uint32_t ASeconds) {
    return uint32_t(std::min<uint64_t>(uint64_t(ASeconds) * 1000, UINT32_MAX));
}

struct TApp {
    QString ID, Name;
};

// The one SYS$APP row that both the right check and the run use: the id's own row when an id is
// given, else the row of the name.
TApp FindApp(ITransaction* ATransaction, IStorage* ASystem, const QString& AAppID, const QString& AAppName) {
    const bool byID = !AAppID.isEmpty();
    const TRef<IData> rows = IDataArrayHelper::First(
        ATransaction->Query({TRef<IStorage>(ASystem)}, QStringLiteral("SYS$APP"), QString(), false)
            ->Where(byID ? QStringLiteral("ID") : QStringLiteral("NAME"), coEqual, byID ? AAppID : AAppName,
                    {})
            ->Select({QStringLiteral("ID"), QStringLiteral("NAME")}));
    if (!rows || rows->GetRecordsCount() == 0)
        throw ENotFoundError(
            SSessionClass, SAppRun, 0, esCritical,
            Format("Cannot run app %s because it does not exist.", byID ? AAppID : AAppName));
    return {V2Str(rows->GetValueByName(0, QStringLiteral("ID"))).trimmed(),
            V2Str(rows->GetValueByName(0, QStringLiteral("NAME"))).trimmed()};
}

// The entry app runs the app that its arguments name in "app".
const QString SEntryAppID = QStringLiteral("00000000000000000000000000100000");

// The app that arguments name in "app" as the runner reads them: a member of a JSON object, or the
// value of the last element of an array named so; none when they name no app by a text.
QString NamedApp(const QString& AArgs) {
    const QJsonDocument json = QJsonDocument::fromJson(AArgs.toUtf8());
    QJsonValue app;
    if (json.isObject()) app = json.object().value(QLatin1String("app"));
    for (const QJsonValue entry : json.array())
        if (entry.toObject().value(QLatin1String("name")).toString() == QLatin1String("app"))
            app = entry.toObject().value(QLatin1String("value"));
    return app.toString();
}

// Path patterns come with either separator; the runner's file permissions know only "/".
QString Slashed(QString APath) {
    return APath.replace(u'\\', u'/');
}

// The entries of a configured list separated by ";", blanks around them dropped.
QStringList ConfiguredEntries(const QString& AList) {
    QStringList entries;
    for (const QString& entry : AList.split(u';', Qt::SkipEmptyParts))
        if (const QString trimmed = entry.trimmed(); !trimmed.isEmpty()) entries.append(Slashed(trimmed));
    return entries;
}

// What a run may read of the program folder: each entry but the logs, whose lines name other
// users' runs and their run folders. The restriction grants whole folders, so the folder itself is
// not granted; its folders are granted whole.
QStringList ProgramFolderEntries(const QString& AFolder) {
    QStringList entries;
    const QDir folder(AFolder);
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = AFolder + entry.fileName();
        if (entry.isDir())
            entries.append(path + QStringLiteral("/*"));
        else if (!entry.fileName().endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
            entries.append(path);
    }
    return entries;
}

// The switches every run of the user passes, as an argument vector: no value is quoted or split.
// A runner reads and writes its run folder (its temporary folder and the files the server hands
// it) and its user's cache folder, and reads its program's folder but the logs there: never the
// server's folders, another user's cache or the cache folders above the user's.
QStringList RunnerSwitches(IyrServerConfiguration* AConfiguration, const QString& ASystemName,
                           const QString& ASystemId, const QString& AUserName, const QString& ALangs,
                           const QString& AToken, const QString& ARunFolder) {
    const TYREnvironment& environment = Environment();
    const QString runFolder = Slashed(ARunFolder);
    // The runner's cache folders as its login lays them out: below the cache folders of the
    // program family, the system's folder (read), and in it the user's own (written), never one
    // beside them.
    const QString runnerCacheRoot = Slashed(environment.fCacheRootDirDefault) + QStringLiteral("Quorvane");
    const QString name = ASystemName.isEmpty() ? QStringLiteral("Quorvane") : ASystemName;
    // The system's folder told apart from another system's of the same name, as the runner's login
    // does it.
    const QString system = SystemFolderName({runnerCacheRoot}, name, ASystemId);
    const QString cacheRoot = TPathHelper::ResolveUnderRoot(runnerCacheRoot, AdjustForFileSystem(system)) + u'/';
    const QString userCache = TPathHelper::ResolveUnderRoot(cacheRoot, AdjustForFileSystem(AUserName)) + u'/';

    QStringList switches{QStringLiteral("-host"),
                         QStringLiteral("127.0.0.1:") +
                             QString::number(AConfiguration ? AConfiguration->Port() : 0),
                         SLoginToken, AToken};
    if (!ALangs.isEmpty()) switches << QStringLiteral("-langs") << ALangs;
    // The engine grants only folders that exist.
    QDir().mkpath(userCache);
    // The runner reads the definitions beside it.
    const QString programFolder = Slashed(QFileInfo(environment.fCommandPath).absolutePath()) + u'/';
    QStringList read{runFolder + u'*', userCache + u'*'};
    read += ProgramFolderEntries(programFolder);
    QStringList write{runFolder + u'*', userCache + u'*'};
    if (AConfiguration) {
        read += ConfiguredEntries(AConfiguration->CommandReadAccess());
        write += ConfiguredEntries(AConfiguration->CommandWriteAccess());
    }
    for (const QString& entry : read)
        switches << QStringLiteral("-allow-fs-read") << entry;
    for (const QString& entry : write)
        switches << QStringLiteral("-allow-fs-write") << entry;
    // The engine's own option: past it the runner reports the exhausted heap and ends.
    const uint32_t heap = AConfiguration ? AConfiguration->CommandHeapLimit() : DefaultHeapLimit;
    if (heap != 0) switches << QStringLiteral("--max-old-space-size=%1").arg(heap);
    return switches;
}

// The switches as a log line shows them: the login token as "****".
QString Logged(const QStringList& ASwitches) {
    QStringList shown = ASwitches;
    for (qsizetype i = 1; i < shown.size(); ++i)
        if (shown[i - 1] == SLoginToken) shown[i] = QStringLiteral("****");
    return shown.join(u' ');
}

// A new file of the run folder with the text, readable by the owner alone.
QString WritePrivateFile(const QString& AFolder, const QString& AText, const QString& AExtension) {
    QString path = AFolder + NewGuid() + AExtension;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw EFCreateError(Format("Cannot create file \"%s\". %s", path, file.errorString()));
    const QByteArray bytes = AText.toUtf8();
    if (file.write(bytes) != bytes.size())
        throw EWriteError(Format("Cannot write file \"%s\". %s", path, file.errorString()));
    return path;
}

// The live runners and the sessions that keep an idle one, least recently used first.
std::mutex gPlacesLock;
std::condition_variable gPlaceFreed;
int32_t gPlaces = 0;
std::list<TServerSession*> gKeepers;
constexpr auto PlaceWait = std::chrono::seconds(30);
constexpr int32_t DefaultMaxAppRunners = 16;

int32_t MaxAppRunners(IyrServerConfiguration* AConfiguration) {
    const int32_t limit = AConfiguration ? AConfiguration->MaxAppRunners() : 0;
    return limit > 0 ? limit : DefaultMaxAppRunners;
}

// A failed or refused app run in the server's own log, beside the session's: which app, whose run
// and why.
void LogAppFailure(const QString& AApp, const QString& AUser, const QString& AText) {
    Log()->LogError(QStringLiteral("App Runner"), Format("App %s run by %s failed: %s", AApp, AUser, AText));
}

} // namespace

void TServerSession::AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                            const QString& ALangs, bool AWait, QString* AResult, QString* AMeta) {
    try {
        AppRunChecked(AAppID, AAppName, AArgs, ALangs, AWait, AResult, AMeta);
    } catch (const std::exception& e) {
        LogAppFailure(AAppName.isEmpty() ? AAppID : AAppName, GetName(), QString::fromUtf8(e.what()));
        throw;
    }
}

void TServerSession::AppRunChecked(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                                   const QString& ALangs, bool AWait, QString* AResult, QString* AMeta) {
    const TRef<ITransaction> transaction = AcquireTransaction();
    const TRef<IStorage> system = fServer ? fServer->GetSystemStorage() : nullptr;
    if (!system) NotBuilt("AppRun");
    const TApp app = FindApp(transaction.get(), system.get(), AAppID, AAppName);
    CheckRight(transaction.get(), QString::fromUtf16(SAppClassID), app.ID, QStringLiteral("x"), true);
    // The app that the entry app is asked to run is refused here as if it were run itself; the
    // entry app checks it again where it finds it.
    if (app.ID == SEntryAppID)
        if (const QString named = NamedApp(AArgs); !named.isEmpty())
            CheckRight(transaction.get(), QString::fromUtf16(SAppClassID),
                       FindApp(transaction.get(), system.get(), QString(), named).ID, QStringLiteral("x"), true);
    if (AWait) {
        QString error;
        AppRunInternal(app.ID, app.Name, AArgs, ALangs, true, AResult, AMeta, &error);
        if (!error.isEmpty()) throw Exception(error);
        return;
    }
    {
        const std::lock_guard guard(gRunnersLock);
        ++gRunners;
    }
    // The thread keeps the session alive until the run has started; its failure reaches nobody.
    TRef<TServerSession> self(this);
    // A run that never started is not waited for.
    TScopeGuard uncount([] {
        const std::lock_guard guard(gRunnersLock);
        --gRunners;
    });
    std::thread([self, app, AArgs, ALangs]() mutable {
        SetThreadName(QStringLiteral("App Runner"));
        try {
            self->AppRunInternal(app.ID, app.Name, AArgs, ALangs, false, nullptr, nullptr, nullptr);
        } catch (const std::exception& e) {
            self->GetLog()->LogError(QStringLiteral("App Runner"), QString::fromUtf8(e.what()));
        } catch (...) { // NOLINT(bugprone-empty-catch): nobody waits for this run
        }
        self = nullptr;
        const std::lock_guard guard(gRunnersLock);
        if (--gRunners == 0) gRunnersIdle.notify_all();
    }).detach();
    uncount.Dismiss();
}

TAppRunnerPlace::TAppRunnerPlace(TServerSession* ASession, int32_t ALimit) : fSession(ASession) {
    std::unique_lock lock(gPlacesLock);
    const auto deadline = std::chrono::steady_clock::now() + PlaceWait;
    while (gPlaces >= ALimit) {
        // The runner of the session idle longest goes; the session's app-run lock is free only
        // between its runs.
        std::unique_ptr<TProcessCommunicator> idle;
        std::unique_ptr<TAppRunnerPlace> place;
        for (TServerSession* keeper : gKeepers) {
            if (keeper == ASession || !keeper->fAppRunLock.try_lock()) continue;
            const std::lock_guard kept(keeper->fAppRunLock, std::adopt_lock);
            if (!keeper->fRunnerPlace) continue;
            idle = std::move(keeper->fProcessCommunicator);
            place = std::move(keeper->fRunnerPlace);
            break;
        }
        if (place) {
            // Ended outside the lock: the runner is told to quit and given its time.
            lock.unlock();
            idle.reset();
            place.reset();
            lock.lock();
            continue;
        }
        if (gPlaceFreed.wait_until(lock, deadline) == std::cv_status::timeout && gPlaces >= ALimit)
            throw EServerError(
                QStringLiteral("TServerSession"), QStringLiteral("ServerSession.AppRun"), 0, esCritical,
                Format("All %d app runners of the server are busy; run the app again later.", ALimit));
    }
    ++gPlaces;
    if (fSession) gKeepers.push_back(fSession);
}

TAppRunnerPlace::~TAppRunnerPlace() {
    const std::lock_guard lock(gPlacesLock);
    --gPlaces;
    if (fSession) gKeepers.remove(fSession);
    gPlaceFreed.notify_one();
}

void TAppRunnerPlace::Used() {
    const std::lock_guard lock(gPlacesLock);
    gKeepers.remove(fSession);
    gKeepers.push_back(fSession);
}

int32_t TAppRunnerPlace::Count() {
    const std::lock_guard lock(gPlacesLock);
    return gPlaces;
}

void TServerSession::EndAppRunner() {
    std::unique_ptr<TProcessCommunicator> runner;
    std::unique_ptr<TAppRunnerPlace> place;
    {
        const std::lock_guard guard(fAppRunLock);
        runner = std::move(fProcessCommunicator);
        place = std::move(fRunnerPlace);
    }
    // The place is free once the runner has gone.
    runner.reset();
}

void TServerSession::WaitForAppRunners() {
    std::unique_lock guard(gRunnersLock);
    gRunnersIdle.wait(guard, [] { return gRunners == 0; });
}

uint32_t TServerSession::EndRunsAfterGrace(IyrServerConfiguration* AConfiguration) {
    const uint32_t grace = AConfiguration ? AConfiguration->CommandStopGrace() : DefaultStopGrace;
    TProcessCommunicator::EndRunsAfter(
        Milliseconds(grace), Format("The server is stopping: the app's run was ended after the grace period of "
                                    "%d seconds (setting CommandStopGrace).",
                                    int32_t(grace)));
    return Milliseconds(grace);
}

void TServerSession::AppRunInternal(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                                    const QString& ALangs, bool AWait, QString* AResult, QString* AMeta,
                                    QString* AError) {
    IyrServerConfiguration* configuration = fServer ? fServer->GetConfiguration() : nullptr;
    SetUseProcessLauncher(configuration && configuration->CommandUseDllHost());
    std::unique_lock guard(fAppRunLock);
    const QString program = Environment().fCommandPath;
    if (program.isEmpty())
        throw EServerError(SSessionClass, SAppRun, 0, esCritical,
                           QStringLiteral("Server does not have installed Quorvane Command!"));
    const QString user = GetName();
    fRunnerToken = RunnerTokens::Issue(
        user, SessionNowUTC(), configuration ? configuration->AuthTokenTimeout() : DefaultTokenValidity,
        fRunnerToken);
    // The runner gets its user with the secret, as one token it decodes.
    const QString token = EncodeLoginToken(user, fRunnerToken);
    const QString systemName = fServer ? fServer->GetSystemName() : QString();
    const QString systemId = fServer ? fServer->GetSystemId() : QString();
    const uint16_t port = configuration ? configuration->Port() : 0;
    const uint32_t seconds = configuration ? configuration->CommandTimeLimit() : DefaultTimeLimit;
    const TRunLimit limit{Milliseconds(seconds),
                          Format("The app %s was ended: it ran longer than the time limit of %d seconds "
                                 "(setting CommandTimeLimit).",
                                 AAppName, int32_t(seconds))};
    if (AWait) {
        if (fProcessCommunicator) {
            const TDateTime startedAt = fProcessCommunicator->ProcessRunAt();
            if (fClassesChangedAt.load() > startedAt || fAppsChangedAt.load() > startedAt)
                fProcessCommunicator->EndProcess(true);
        }
        if (!fProcessCommunicator) {
            fRunnerPlace = std::make_unique<TAppRunnerPlace>(this, MaxAppRunners(configuration));
            fProcessCommunicator = std::make_unique<TProcessCommunicator>(NewRunnerChannelName());
        }
        fRunnerPlace->Used();
        const QStringList switches =
            RunnerSwitches(configuration, systemName, systemId, user, ALangs, token, fProcessCommunicator->FenceIn(port));
        fLog->LogOperation(QStringLiteral("Run Quorvane.Command Worker as ") + user + u' ' +
                           Logged(switches));
        fProcessCommunicator->SendCommand(program, switches, AAppID, AArgs, true, AResult, AMeta, AError,
                                          limit);
        return;
    }
    // The runner writes its result to "out" and a failure to the ".error" file beside it; all
    // three files are the run's own and go with it.
    // The run's folder (its files and its runner's temporary folder) goes once the runner has ended.
    const TProcessFence fence{port, NewRunFolder()};
    const TScopeGuard remove([&] { RemoveRunFolder(fence.Folder); });
    // The runner takes only JSON from "in": no arguments (the scheduler's run) are the empty object.
    const QString in = WritePrivateFile(
        fence.Folder, AArgs.trimmed().isEmpty() ? QStringLiteral("{}") : AArgs, QStringLiteral(".args"));
    const QString out = WritePrivateFile(fence.Folder, QString(), QStringLiteral(".out"));
    const QString failed = out.left(out.size() - 4) + QStringLiteral(".error");
    QStringList switches = RunnerSwitches(configuration, systemName, systemId, user, ALangs, token, fence.Folder);
    switches << QStringLiteral("-app") << AAppName << QStringLiteral("-in") << in << QStringLiteral("-out")
             << out;
    fLog->LogOperation(QStringLiteral("Run Quorvane.Command as ") + user + u' ' + Logged(switches));
    // Other runs of the session do not wait for this one.
    guard.unlock();
    {
        const TAppRunnerPlace place(nullptr, MaxAppRunners(configuration));
        TProcessCommunicator::RunProcessAndWait(program, switches, limit, &fence);
    }
    if (QFile::exists(failed)) {
        const QString text = TFileHelper::ReadAllTextEx(failed, QStringConverter::Utf8, true).trimmed();
        fLog->LogError(QStringLiteral("App Runner"), Format("App %s failed: %s", AAppName, text));
        LogAppFailure(AAppName, user, text);
    }
}

void TServerSession::TellAppsChanged(IyrServer* AServer, const QString& AAppID) {
    if (!AServer) return;
    try {
        const TRef<TServerMessage> message = MakeRef<TServerMessage>(ServerMessageAppsChanged, AAppID);
        AServer->ProcessServerMessage(nullptr, -1, QString(), QString(), message.get(), false);
    } catch (const std::exception& e) {
        Log()->LogError(RequestErrorText(e), QStringLiteral("Telling the clients of an app's change"));
    }
}

void TServerSession::TellNodesOfChange(IyrServer* AServer, ITransaction* ATransaction) {
    if (!AServer) return;
    const auto tell = [server = TRef<IyrServer>(AServer)] { server->TellNodesOfChange(); };
    if (auto* server = dynamic_cast<TServerTransaction*>(ATransaction))
        server->AfterCommit(tell);
    else
        tell();
}

void TServerSession::ResetAppRunners() {
    fAppsChangedAt.store(SessionNowUTC());
    TellAppsChanged(fServer.get(), QString());
}
