// The one object through which a client program holds its session: login and logout, the
// session's lists and server information, the program's modes and the cache switch, record
// factories, the session's script engine, and the hand-over of server messages to the main thread,
// where the notifier's subscribers hear of them. Main thread only, except OnServerMessage.
#pragma once

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"
#include "Client/script/Script.Engine.h"

#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.UserStatistics.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TDataRecord;
class TDataRecords;
class TTransaction;
class Tv8JsObject;
class Tv8PromiseResolver;
class TApplicationArguments;
class TSearch;
class ICommand;

class TYRClient : public TObject {
    Q_GADGET
    QV_OBJECT(TYRClient)
public:
    struct TConfiguration {
        QString CommunicationDriver;
    };

    TYRClient(TSessionCreator ACommunicationSessionCreator, TErrorCallback error_callback);
    // Frees the session, which logs out first.
    ~TYRClient() override;
    TYRClient(const TYRClient&) = delete;
    TYRClient& operator=(const TYRClient&) = delete;

    TSession* Session() const { return _session.get(); }

    // ----- modes and switches -----
    static QString GetVersion() { return QString::fromUtf16(SClientVersion); }
    bool GetIsIDEMode() const { return _session->fIsIDEMode; }
    void SetIsIDEMode(bool AValue) { _session->fIsIDEMode = AValue; }
    bool GetIsCommandMode() const { return _session->fIsCommandMode; }
    void SetIsCommandMode(bool AValue) { _session->fIsCommandMode = AValue; }
    bool GetIsDeveloperMode() const { return _session->fIsDeveloperMode; }
    const QStringList* GetAvailableFonts() const { return _session->fAvailableFonts; }
    void SetAvailableFonts(const QStringList* AValue) { _session->fAvailableFonts = AValue; }
    // The process-wide cache: on starts its cleaner, off stops it.
    static bool GetEnableCache();
    static void SetEnableCache(bool AValue);
    bool GetEnableLocalizationLogging() const { return _session->GetEnableLocalizationLogging(); }
    void SetEnableLocalizationLogging(bool AValue) { _session->SetEnableLocalizationLogging(AValue); }
    // The desktop's tray object: kept, never used here.
    IUnknown* GetTrayGuardian() const { return fTrayGuardian.get(); }
    void SetTrayGuardian(IUnknown* AValue) { fTrayGuardian = AValue; }
    TConfiguration& Configuration() { return _configuration; }
    // Removes the read-only files of the cache folders of the classes the logged user can use
    // (system classes only for SYS$CERT) and every folder left empty; writable files stay, and
    // their folders with them. Nothing before a login.
    void ClearCache();

    // ----- session and server -----
    bool Login(const QString& ASystem, const QString& AUserName, const QString& APassword,
               const QString& AApplicationType, bool ADeveloperMode) {
        return _session->Login(ASystem, AUserName, APassword, AApplicationType, ADeveloperMode);
    }
    void Logout() { _session->Logout(); }
    void ReLogin() { _session->ReLogin(); }
    QString LoginHost() const { return _session->LoginHost(); }
    QString CheckForOpenedSessions() { return _session->CheckForOpenedSessions(); }
    static bool CheckVersion(int32_t AMajor, int32_t AMinor, int32_t ABuild, TDataRecordVersionCheckType AType) {
        return TSession::CheckVersion(AMajor, AMinor, ABuild, AType);
    }
    bool CheckServerVersion(int32_t AMajor, int32_t AMinor, int32_t ABuild, TDataRecordVersionCheckType AType) {
        return _session->CheckServerVersion(AMajor, AMinor, ABuild, AType);
    }
    QString GetApplicationType() { return _session->GetApplicationType(); }
    QString GetLanguage() const { return _session->GetLanguage(); }
    IGrantee* GetLoggedUser() const { return _session->GetLoggedUser(); }
    bool GetIsLoggedUser() const { return _session->GetIsLoggedUser(); }
    IGrantee* GetAdministrationUser() const { return _session->GetAdministrationUser(); }
    bool GetIsLoggedAdministrator() const { return GetAdministrationUser() != nullptr; }
    bool GetIsSecureConnection() { return _session->IsSecureConnection(); }
    QString GetSystem() { return _session->GetSystem(); }
    QString GetSystemId() { return _session->GetSystemId(); }
    QString GetSystemName() { return _session->GetSystemName(); }
    QString GetSystemVersion() { return _session->GetSystemVersion(); }
    TRef<INamedProperties> GetServerInfo() { return _session->GetServerInfo(); }
    QString GetServerInfoVersion() { return _session->GetServerInfoVersion(); }
    QString GetServerHost() { return _session->GetServerHost(); }
    bool GetServerHasCommand() { return _session->GetServerHasCommand(); }
    TDateTime GetServerTime() { return _session->GetServerTime(); }
    ISettingsStorage* GetLocalSettings() { return _session->GetLocalSettings(); }
    ISettingsStorage* GetServerSettings() { return _session->GetServerSettings(); }
    ISettingsStorage* GetSessionSettings() { return _session->GetSessionSettings(); }
    TDataClassStorages* GetStorages() { return _session->GetStorages(); }
    TSystemGenerators* GetSystemGenerators() { return _session->GetSystemGenerators(); }
    TIcons* GetIcons() { return _session->GetIcons(); }
    TCertificates* GetCertificates() { return _session->GetCertificates(); }
    TSigners* GetSigners() { return _session->GetSigners(); }
    TConverters* GetConverters() { return _session->GetConverters(); }
    TFileViewers* GetFileViewers() { return _session->GetFileViewers(); }
    TNewFileTemplates* GetNewFileTemplates() { return _session->GetNewFileTemplates(); }
    TGrantees* GetGrantees() { return _session->GetGrantees(); }
    TGroups* GetGroups() { return _session->GetGroups(); }
    TUsers* GetUsers() { return _session->GetUsers(); }
    TLinkDestinations* GetLinkDestinations() { return _session->GetLinkDestinations(); }
    TLocalizations* GetLocalizations() { return _session->GetLocalizations(); }
    TRef<IRecordLockInfos> GetLockedRecords() { return _session->GetLockedRecords(); }
    TRef<ILoggedUsers> GetLoggedUsers() { return _session->GetLoggedUsers(); }
    TUIManager* GetUIManager() { return _session->GetUIManager(); }
    std::vector<TRef<IApplication>> ApplicationInstances() { return _session->ApplicationInstances(); }
    TRef<ITransaction> AcquireTransaction() { return _session->AcquireTransaction(); }
    TRef<ITransactions> Transactions() { return _session->Transactions(); }
    TRef<ISessionDiagnostics> GetDiagnostics() { return _session->GetDiagnostics(); }
    void SetDiagnostics(ISessionDiagnostics* AValue) { _session->SetDiagnostics(AValue); }
    IApplicationArguments* GetApplicationArguments() const { return _session->GetApplicationArguments(); }
    TYRClientNotifier* GetNotifier() const { return _session->GetNotifier(); }
    TErrorCallback GetErrorCallback() const { return _session->GetErrorCallback(); }
    void SetErrorCallback(TErrorCallback AValue) { _session->SetErrorCallback(std::move(AValue)); }
    void Error(int32_t kind, const QString& e, const TVariant& handler, int32_t call_stack_depth) {
        _session->Error(kind, e, handler, call_stack_depth);
    }

    // ----- factories -----
    // A new record of the class the logged user can use by that name; raises without a logged user
    // (before the name is looked at) and for a class the user cannot see.
    TRef<TDataRecord> NewDataRecord(const QString& AClassName, ITransaction* ATrans);
    TRef<TDataRecord> NewDataRecord(IDataClass* AClass, ITransaction* ATrans);
    TRef<TDataRecords> NewDataRecords(const QString& AClassName, bool ASearchArchive, ITransaction* ATrans);
    TRef<TDataRecords> NewDataRecords(IDataClass* AClass, bool ASearchArchive, ITransaction* ATrans);
    // The record the server holds under that ID; none when it holds none.
    TRef<TDataRecord> GetDataRecord(IDataClass* AClass, const QString& ADataID, bool ASearchArchive,
                                    ITransaction* ATrans);
    TRef<TDataRecord> GetDataRecord(const QString& AClassName, const QString& ADataID, bool ASearchArchive,
                                    ITransaction* ATrans);
    // The record of that ID in the storage, made as a record of the class its row names; none when
    // the server holds none.
    TRef<TDataRecord> GetDataRecord(IStorage* AStorage, const QString& ADataID, ITransaction* ATrans) {
        return Scripts().Get<TDataRecord>(nullptr, AStorage, ADataID, ATrans);
    }
    // A set of the first record's class holding the records in order; none for no records.
    TRef<TDataRecords> FromArray(const std::vector<TDataRecord*>& ARecords) {
        return Scripts().FromArray<TDataRecords>(ARecords);
    }
    // The rows of the SQL text as an opened set of T of the data class; the right "sql" is checked
    // before anything is sent.
    template <class T>
    TRef<T> ExecuteSQL(const TStorageArray& AStorages, IDataClass* ADataClass, const QString& ASQL,
                       IParameters* AParams, ITransaction* ATrans) {
        return Scripts().ExecuteSQL<T>(AStorages, ModelClass(ADataClass), ASQL, AParams, ATrans);
    }
    TRef<IPackage> NewPackage() { return _session->NewPackage(); }
    TRef<TDocumentFile> NewFile() { return _session->NewFile(); }
    // A new script object and promise resolver in the session's script context; the assertions
    // "Cannot create V8jsObject without JSContext!" and "Cannot create V8PromiseResolver without
    // JSContext!" without one.
    TRef<Tv8JsObject> NewV8jsObject();
    TRef<Tv8PromiseResolver> NewV8PromiseResolver();
    TRef<TApplicationArguments> NewApplicationArguments(const QList<QPair<QString, QString>>& AArguments);
    TRef<TApplicationArguments> NewApplicationArguments(const QList<QPair<QString, TVariant>>& AArguments);
    TRef<TApplicationArguments> NewApplicationArguments(const QString& paramsAsJson);
    std::vector<TRef<ICommand>> AsCommandArray(const TVariant& commands);
    // Whether a script value is the named UI attribute object (or describes one), with that object;
    // the interface forms empty the out-argument first.
    bool IsAttributeValuesObject(const TVariant& AValue, TRef<TUIAttributeValues>& AList) {
        return TUIAttributeValues::IsAttributeValuesObject(_session.get(), AValue, AList);
    }
    bool IsAttributeValuesObject(const TVariant& AValue, TRef<IUIAttributeValues>& AList) {
        AList = nullptr;
        return TUIAttributeValues::IsAttributeValuesObject(_session.get(), AValue, AList);
    }
    bool IsAttributesObject(const TVariant& AValue, TRef<TUIAttributes>& AList) {
        return TUIAttributes::IsAttributesObject(_session.get(), AValue, AList);
    }
    bool IsAttributesObject(const TVariant& AValue, TRef<IUIAttributes>& AList) {
        AList = nullptr;
        return TUIAttributes::IsAttributesObject(_session.get(), AValue, AList);
    }
    static bool IsAttributeObjectExplicit(const TVariant& AValue, TRef<IUIAttribute>& AObject) {
        return TUIAttribute::IsAttributeObjectExplicit(AValue, AObject);
    }
    static bool IsAttributesObjectExplicit(const TVariant& AValue, TRef<IUIAttributes>& AList) {
        return TUIAttributes::IsAttributesObjectExplicit(AValue, AList);
    }
    template <class T> bool IsAttributeObject(const TVariant& AValue, TRef<IUIAttribute>& AAttribute) {
        AAttribute = nullptr;
        TRef<T> found;
        if (!TUIAttribute::IsAttributeObject<T>(_session.get(), AValue, found)) return false;
        AAttribute = TRef<IUIAttribute>(found.get());
        return true;
    }
    // A new event object of class T in the session's script context.
    template <class T> TRef<T> NewV8Event() { return _session->NewV8Event<T>(); }
    // A new host object of class T bound to the session's script context; the assertion "Cannot
    // create V8Object without JSContext!" without one.
    template <class T> TRef<T> NewV8Object() { return Scripts().NewV8Object<T>(); }
    // Evaluates the script under the name in the session's script context; the assertion "Cannot
    // evaluate JavaScript without JSContext!" without one.
    template <class T>
    T JSEval(const QString& script, const QString& name, TSuccessCallback<T> success = {},
             TErrorCallback error = {}) {
        return Scripts().JSEval<T>(name, script, std::move(success), std::move(error));
    }
    // A new search of the logged user; none before a login.
    TRef<TSearch> CreateSearch();

    // ----- the session's script engine -----
    // Creates the engine, then registers the script API on it.
    void JSEngineCreate();
    void JSEngineDestroy();
    void JSContextCreate(bool debug);
    void JSContextDestroy();
    void JSContextProcessMessages(bool high_priority);
    // The session's script context; none before JSContextCreate.
    Tv8Context* JSContext() { return Scripts().Context(); }
    void JSDebuggerStart(int32_t wait_timeout);
    void JSDebuggerStop();
    bool JSDebuggerWaitForDebuggerClient();
    void JSDebuggerWaitForDebuggerClientStop();
    bool JSDebuggerWaitingForDebuggerClient();
    void JSCheck();
    int32_t JSObjectCount();
    // Makes in the system root's "node_modules" each module folder of the program's
    // "node_modules" (or the setup's) that is missing there, and copies those modules on a thread of
    // its own, which calls progress with each module's name and done at the end. Folders that exist
    // are never updated. Returns once the thread runs.
    static void JSInitSystemModules(std::function<void(const QString&)> progress, std::function<void()> done);

    // ----- server messages -----
    // Any thread: the message is queued to the main thread, even from the main thread itself; there
    // 100001 and 100002 reach the notifier, other types are dropped.
    void OnServerMessage(IServerMessage* AMsg);

private:
    TSessionScripts& Scripts() { return TSessionScripts::Of(*_session); }
    static TDataClass* ModelClass(IDataClass* AClass);
    void Deliver(IServerMessage* AMsg);
    TDataClass* UsableClass(const QString& AClassName, const char* AMethod, const QString& ANoUserText,
                            const char* AUnknownMethod);

    TRef<IUnknown> fTrayGuardian;
    TConfiguration _configuration;
    std::unique_ptr<TSession> _session;
    // The main thread's queue for server messages: what it still holds goes with the client.
    std::unique_ptr<QObject> fQueue;
};
