// The one object through which a client program holds its session.
#include "Client/script/Client.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Events.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Searches.h"
#include "Client/script/Script.Engine.h"
#include "Client/v8/v8.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <thread>
#include <utility>
#include <vector>

namespace {

// The three no-user texts are handed to UsableClass by the factories that take a class name, so
// each raises with its own wording. SUnknownClass is a pattern: Format puts the requested class
// name in place of %s.
const QString SNoUserForNew = QStringLiteral("Cannot create a record with no user is logger in!");
const QString SNoUserForNewSet = QStringLiteral("Cannot create a record with no logged in user!");
const QString SNoUserForGet = QStringLiteral("Cannot retrieve a record with no user is logger in!");
const QString SUnknownClass = QStringLiteral("Data Class %s either does not exist, or you have insufficient rights");

// Copies the folder's files and folders into the target, which exists.
void CopyFolder(const QString& ASource, const QString& ATarget) {
    const QDir source(ASource);
    // Hidden entries are copied too. Links to folders are not descended into, because
    // FollowSymlinks is not among the flags.
    QDirIterator it(ASource, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // The path relative to the source keeps the tree's shape: with source "/a" and target
        // "/t", the entry "/a/b/c.js" becomes "/t/b/c.js".
        const QString target = ATarget + u'/' + source.relativeFilePath(entry.filePath());
        // Folders get their own step so that empty ones are copied as well.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir().mkpath(target);
        } else {
            // QFile::copy creates no folders, so the parent is made first; the result then does
            // not depend on the order in which the iterator returns entries.
            QDir().mkpath(QFileInfo(target).path());
            // QFile::copy never overwrites: it returns false when the target file exists, which
            // ends the whole copy with the exception, just as a read or write failure does.
            if (!QFile::copy(entry.filePath(), target))
                throw EInOutError(Format(QStringLiteral("Cannot copy \"%s\""), entry.filePath()));
        }
    }
}

// A new record of the class for the session, in the transaction, with the class's defaults.
TRef<TDataRecord> NewRecordOf(TSession* ASession, TDataClass* AClass, ITransaction* ATrans) {
    TRef<TDataRecord> record(new TDataRecord(ASession, AClass, nullptr));
    // The transaction is set first so that it is already in place when InitDefaultValues runs.
    record->SetTransaction(ATrans);
    record->InitDefaultValues();
    return record;
}

} // namespace

TDataClass* TYRClient::ModelClass(IDataClass* AClass) {
    // Goes from the interface to the object behind it. The result is null for a null class and for
    // an object that is no TDataClass; unlike UsableClass, this raises nothing itself.
    return AClass ? dynamic_cast<TDataClass*>(AClass->_obj()) : nullptr;
}

TYRClient::TYRClient(TSessionCreator ACommunicationSessionCreator, TErrorCallback error_callback)
    : _session(std::make_unique<TSession>(std::move(ACommunicationSessionCreator), std::move(error_callback))),
      fQueue(std::make_unique<QObject>()) {
    // A queued call runs in the thread its receiver object belongs to, and a new QObject belongs
    // to the thread that made it. Moving it to the application's thread makes Deliver run there
    // even if the client is built elsewhere. Without an application object the queue stays with
    // the creating thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        if (fQueue->thread() != application->thread()) fQueue->moveToThread(application->thread());
    _session->fClient = this;
    // The lambda holds a plain pointer to this client, so the destructor has to take the callback
    // away before the client goes.
    _session->fOnServerMessage = [this](IServerMessage* AMsg) { OnServerMessage(AMsg); };
}

TYRClient::~TYRClient() {
    // Messages still queued are dropped with the queue, before the session goes; none is queued
    // while it ends.
    _session->fOnServerMessage = nullptr;
    // Destroying the receiver removes the calls posted to it. Each of them holds this client's
    // pointer and a reference to its message, so none runs late and the references are released.
    fQueue.reset();
    _session.reset();
}

// ----- modes and switches -----

bool TYRClient::GetEnableCache() {
    return Cache().Enabled();
}

void TYRClient::SetEnableCache(bool AValue) {
    Cache().SetEnabled(AValue);
}

void TYRClient::ClearCache() {
    TUser* user = _session->LoggedUser();
    if (!user) return;
    TDataClasses* classes = user->GetDataClasses();
    const QString root = _session->fCacheRootDir;
    // True when the owner lacks write permission, which selects the file for removal; a file with
    // that permission gives false and stays.
    const auto readOnly = [](const QString&, const QFileInfo& AEntry) {
        return !(AEntry.permissions() & QFileDevice::WriteOwner);
    };
    for (int32_t i = 0; i < classes->Count(); ++i) {
        TDataClass* cls = classes->ClassAt(i);
        if (!cls || (cls->IsSystemClass() && cls->GetName() != u"SYS$CERT")) continue;
        const QString label = AdjustForFileSystem(cls->GetLabel());
        // A label that names no folder of its own under the root is skipped.
        if (label.isEmpty() || label == u"." || label == u"..") continue;
        QString folder;
        try {
            // A label that leads out of the cache root raises here, and only that class is
            // skipped. The removal stands outside the try, so its own errors are not swallowed by
            // this handler.
            folder = TPathHelper::ResolveUnderRoot(root, label);
        } catch (const EPathOutsideRoot&) {
            continue;
        }
        ForceRemDirectories(folder, readOnly);
    }
}

// ----- factories -----

TDataClass* TYRClient::UsableClass(const QString& AClassName, const char* AMethod, const QString& ANoUserText,
                                   const char* AUnknownMethod) {
    // The user is checked before the class name, so without a login the error is about the user
    // even when the name is wrong too.
    TUser* user = _session->LoggedUser();
    if (!user) throw EClientError(ClassName(), QLatin1String(AMethod), -1, esError, ANoUserText);
    // The lookup goes through the logged user's own class list, so a class that does not exist and
    // one the user has no rights to end in the same error. That error names AUnknownMethod, which
    // can differ from AMethod: NewDataRecords passes "CreateRecords" and "Client.New".
    TDataClass* cls = user->GetDataClasses()->ClassByName(AClassName);
    if (!cls)
        throw EClientError(ClassName(), QLatin1String(AUnknownMethod), -1, esError, Format(SUnknownClass, AClassName));
    return cls;
}

TRef<TDataRecord> TYRClient::NewDataRecord(const QString& AClassName, ITransaction* ATrans) {
    // UsableClass is evaluated before NewRecordOf is entered, so when it raises no record has been
    // made.
    return NewRecordOf(_session.get(), UsableClass(AClassName, "Client.New", SNoUserForNew, "Client.New"), ATrans);
}

TRef<TDataRecord> TYRClient::NewDataRecord(IDataClass* AClass, ITransaction* ATrans) {
    return NewRecordOf(_session.get(), ModelClass(AClass), ATrans);
}

TRef<TDataRecords> TYRClient::NewDataRecords(const QString& AClassName, bool ASearchArchive, ITransaction* ATrans) {
    TDataClass* cls = UsableClass(AClassName, "Client.New", SNoUserForNewSet, "CreateRecords");
    // The checked class goes on as an interface to the other overload, where ModelClass turns it
    // back into the model object; sets are thus built in one place.
    return NewDataRecords(static_cast<IDataClass*>(cls), ASearchArchive, ATrans);
}

TRef<TDataRecords> TYRClient::NewDataRecords(IDataClass* AClass, bool ASearchArchive, ITransaction* ATrans) {
    TRef<TDataRecords> records(new TDataRecords(_session.get(), ModelClass(AClass)));
    records->SetSearchArchive(ASearchArchive);
    records->SetTransaction(ATrans);
    return records;
}

TRef<TDataRecord> TYRClient::GetDataRecord(IDataClass* AClass, const QString& ADataID, bool ASearchArchive,
                                           ITransaction* ATrans) {
    TDataClass* cls = ModelClass(AClass);
    const TRef<IData> data = _session->RecordRead(ATrans, cls, ASearchArchive, ADataID);
    // No answer and an answer without rows both give an empty reference, and the record object is
    // made only after this test.
    if (!data || data->GetRecordsCount() == 0) return {};
    TRef<TDataRecord> record(new TDataRecord(_session.get(), cls, nullptr));
    record->SetTransaction(ATrans);
    // Row 0 is the one loaded; further rows in the answer would be ignored.
    record->Load(data.get(), 0);
    return record;
}

TRef<TDataRecord> TYRClient::GetDataRecord(const QString& AClassName, const QString& ADataID, bool ASearchArchive,
                                           ITransaction* ATrans) {
    TDataClass* cls = UsableClass(AClassName, "Client.Get", SNoUserForGet, "Client.Get");
    return GetDataRecord(static_cast<IDataClass*>(cls), ADataID, ASearchArchive, ATrans);
}

TRef<Tv8JsObject> TYRClient::NewV8jsObject() {
    Tv8Context* context = Scripts().Context();
    Assert(context != nullptr, "Cannot create V8jsObject without JSContext!");
    return context->NewObject();
}

TRef<Tv8PromiseResolver> TYRClient::NewV8PromiseResolver() {
    Tv8Context* context = Scripts().Context();
    Assert(context != nullptr, "Cannot create V8PromiseResolver without JSContext!");
    return context->NewPromiseResolver();
}

TRef<TApplicationArguments> TYRClient::NewApplicationArguments(const QList<QPair<QString, QString>>& AArguments) {
    return TRef<TApplicationArguments>(new TApplicationArguments(_session.get(), AArguments));
}

TRef<TApplicationArguments> TYRClient::NewApplicationArguments(const QList<QPair<QString, TVariant>>& AArguments) {
    return TRef<TApplicationArguments>(new TApplicationArguments(_session.get(), AArguments));
}

TRef<TApplicationArguments> TYRClient::NewApplicationArguments(const QString& paramsAsJson) {
    return TRef<TApplicationArguments>(new TApplicationArguments(_session.get(), paramsAsJson));
}

std::vector<TRef<ICommand>> TYRClient::AsCommandArray(const TVariant& commands) {
    return TCommand::FromArray(_session.get(), nullptr, commands);
}

TRef<TSearch> TYRClient::CreateSearch() {
    TUser* user = _session->LoggedUser();
    return user ? user->CreateSearch() : TRef<TSearch>();
}

// ----- the session's script engine -----

void TYRClient::JSEngineCreate() {
    TSessionScripts& scripts = Scripts();
    scripts.JSEngineCreate();
    // The classes are registered on the engine made one line above, so the two calls cannot change
    // places.
    scripts.JSExportClasses();
}

void TYRClient::JSEngineDestroy() {
    Scripts().JSEngineDestroy();
}

void TYRClient::JSContextCreate(bool debug) {
    Scripts().JSContextCreate(debug);
}

void TYRClient::JSContextDestroy() {
    Scripts().JSContextDestroy();
}

void TYRClient::JSContextProcessMessages(bool high_priority) {
    Scripts().JSContextProcessMessages(high_priority);
}

void TYRClient::JSDebuggerStart(int32_t wait_timeout) {
    Scripts().JSDebuggerStart(wait_timeout);
}

void TYRClient::JSDebuggerStop() {
    Scripts().JSDebuggerStop();
}

bool TYRClient::JSDebuggerWaitForDebuggerClient() {
    return Scripts().JSDebuggerWaitForDebuggerClient();
}

void TYRClient::JSDebuggerWaitForDebuggerClientStop() {
    Scripts().JSDebuggerWaitForDebuggerClientStop();
}

bool TYRClient::JSDebuggerWaitingForDebuggerClient() {
    return Scripts().JSDebuggerWaitingForDebuggerClient();
}

void TYRClient::JSCheck() {
    Scripts().JSCheck();
}

int32_t TYRClient::JSObjectCount() {
    return Scripts().JSObjectCount();
}

void TYRClient::JSInitSystemModules(std::function<void(const QString&)> progress, std::function<void()> done) {
    const TYREnvironment& environment = Environment();
    // The folder name is appended without a separator, so both environment paths must end with a
    // slash.
    const QString target = environment.fSystemRootDir + QStringLiteral("node_modules");
    QString source = environment.fAppDir + QStringLiteral("node_modules");
    // The fallback climbs three folders: from "/w/bin/x64/Debug/" it gives
    // "/w/Setup/node_modules", with cleanPath removing the ".." parts.
    if (!QFileInfo(source).isDir()) source = QDir::cleanPath(environment.fAppDir + QStringLiteral("../../../Setup/node_modules"));
    std::vector<std::pair<QString, QString>> copies;
    // If the source folder is missing the list is empty; the thread still starts, copies nothing
    // and calls done.
    const QStringList modules = QDir(source).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : modules) {
        const QString folder = QDir(target).filePath(name);
        if (QFileInfo::exists(folder)) continue;
        // The folders are made on the caller's thread, before the copying starts. A later call
        // therefore finds them and does not queue the same modules again, and a failure here
        // reaches the caller, unlike one during the copy.
        if (!QDir().mkpath(folder))
            throw EInOutError(Format(QStringLiteral("Cannot create the folder \"%s\""), folder));
        copies.emplace_back(QDir(source).filePath(name), folder);
    }
    // The thread is detached and outlives this call, so it takes the list and both callbacks by
    // move and refers to no local. Both callbacks run on that thread, not on the caller's.
    std::thread([copies = std::move(copies), progress = std::move(progress), done = std::move(done)] {
        // An exception leaving a thread's function would terminate the process. The first failure,
        // including one raised by a callback, also skips the modules not yet copied.
        try {
            for (const auto& [from, to] : copies) {
                if (from.isEmpty() || to.isEmpty()) continue;
                // Reported before the module is copied, so a name given to progress means started,
                // not finished.
                if (progress) progress(QFileInfo(to).fileName());
                CopyFolder(from, to);
            }
            if (done) done();
        } catch (...) { // NOLINT(bugprone-empty-catch): a failed copy ends the thread; done is not called
        }
    }).detach();
}

// ----- server messages -----

void TYRClient::OnServerMessage(IServerMessage* AMsg) {
    // The queue is gone once the destructor has reset it; a message arriving after that is
    // dropped.
    if (!AMsg || !fQueue) return;
    // Takes a reference on the calling thread, since the caller may release its own before the
    // main thread gets to the message. The lambda then owns it until it has run or is discarded.
    TRef<IServerMessage> message(AMsg);
    // Always later, from the main thread's loop: never inside the request that read the message.
    QMetaObject::invokeMethod(
        fQueue.get(), [this, message = std::move(message)] { Deliver(message.get()); }, Qt::QueuedConnection);
}

void TYRClient::Deliver(IServerMessage* AMsg) {
    switch (AMsg->Type()) {
    case ServerMessageConnectionTerminated:
        GetNotifier()->DoClientConnectionTerminated(this, AMsg->Message());
        break;
    case ServerMessageUserNotification:
        // The pointer comes from a holder that may last only for this statement, so a subscriber
        // should count on it just for the length of the call.
        GetNotifier()->DoServerMessageNotification(this, AMsg->Message(), AMsg->Params().get());
        break;
    case ServerMessageAppsChanged:
        // This type goes to the session rather than to the notifier's subscribers.
        if (_session) _session->AppsChanged(AMsg->Message());
        break;
    default:
        break;
    }
}
