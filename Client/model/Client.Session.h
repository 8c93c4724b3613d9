// The session as the record model sees it: the server operations that records, record sets and
// data classes call, forwarded to the communication session given at construction, and the
// per-login state they read (the logged-in user, developer and IDE mode, the system key, the cache
// and class folders). Everything runs on the main thread; nothing here is locked.
#pragma once

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Classes.h"
#include "Common/Common.Data.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDataClass;
class TDataClasses;
class TOCRTemplates;

class TGrantees;
class TGroups;
class TIcons;
class TUser;
class TUsers;

class TLocalizations;

class ISettingsStorage;
class TSearchQueries;
class TSystemGenerators;
class TUIManager;

class IApplication;
class IApplicationArguments;
class TApplicationCache;
class TApplicationCacheEntry;
class TApplicationInstances;
class TDataClassStorages;
class IPackage;

class TFileViewers;
class TNewFileTemplates;
class TLinkDestinations;
class TCertificates;
class TSigners;
class TConverters;

class TYRClientNotifier;
class TDocumentFile;
class TClassDefinition;

// Makes a new communication session, not logged in: the program's own (a socket session).
using TSessionCreator = std::function<TRef<ISession>()>;

// How a version compares with the one asked about.
enum TDataRecordVersionCheckType { vctExact, vctSmaller, vctExactAndSmaller, vctGreater, vctExactAndGreater };

// The client's own version: major, minor and build.
inline constexpr char16_t SClientVersion[] = u"1.3.18";

class TSession : public TSessionBase, public virtual IOnServerMessage {
    Q_GADGET
    QV_OBJECT(TSession)
public:
    // AServer is kept with a counted reference for the session's life.
    explicit TSession(ISession* AServer);
    ~TSession() override;

    ISession* Server() const { return fServer.get(); }

    // ----- per-login state -----
    // The logged-in user; none before login.
    TRef<IGrantee> fLoggedUser;
    // The login asked for developer mode and the user is a member of the developers group.
    bool fIsDeveloperMode = false;
    // The desktop's "ide" switch.
    bool fIsIDEMode = false;
    // Logging of missing translations: only when asked for and in developer mode.
    bool fLogLocalizations = false;
    // The cache root and the class folder under it (each ending in "/"); the environment's folders
    // unless the login (or a test) sets them.
    QString fCacheRootDir;
    QString fClassRootDir;

    IGrantee* GetLoggedUser() const { return fLoggedUser.get(); }
    // The logged-in user's ID; empty before login.
    QString LoggedUserID() const;
    bool GetIsDeveloperMode() const { return fIsDeveloperMode; }
    bool GetIsIDEMode() const { return fIsIDEMode; }
    // The bytes of the Base64 text in the server information's "EncryptionKey", decoded on the
    // first call and kept; empty when the server sent none.
    QByteArray GetSystemEncryptionKey();
    void SetSystemEncryptionKey(const QByteArray& AKey) {
        fSystemKey = AKey;
        fSystemKeyRead = true;
    }
    QString GetSystemName();

    // Reports a message of level 0 (information), 1 (warning) or 2 (error) without raising; it goes
    // to OnError when set, else to the error callback as a record of that kind.
    void Error(int32_t ALevel, const QString& AText);
    std::function<void(int32_t ALevel, const QString& AText)> OnError;

    // Evaluates a script in the session's script context under the name (shown in stack traces
    // and the debugger). Without callbacks it waits for a returned promise and raises the script's
    // failure; with them it returns at once and later calls one of the two.
    TVariant JSEval(const QString& AName, const QString& AText, TSuccessCallback<TVariant> AOnSuccess = {},
                    TErrorCallback AOnError = {});

    // The bootstrap SYS$CLASS object, created on the first call and kept.
    TDataClass* GetChickenEggDataClass();
    // The list of all data classes: on the first call created with both switches on, opened and
    // its metadata refreshed; kept for the login.
    TDataClasses* GetDataClasses();
    // The list when it has been created, else none.
    TDataClasses* DataClassesIfCreated() const { return fDataClasses; }
    // Drops the per-login lists (logout).
    void Clear();

    // ----- generators and OCR templates -----
    // What records draw generated values from: the generators set in place of the session's list
    // (SetSystemGenerators), else the session's list.
    IGenerators* GetGenerators();
    void SetSystemGenerators(IGenerators* AGenerators) { fGenerators = AGenerators; }
    // The list of all OCR templates (SYS$OCR), created and opened on the first call, kept.
    TOCRTemplates* GetOCRTemplates();

    // ----- server operations -----
    TRef<ITransaction> AcquireTransaction() { return fServer->AcquireTransaction(); }
    TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                           bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                           int32_t AMaxRecordCount, bool ACheckSecurity) {
        return fServer->RecordsRead(ATransaction, ADataClass, AStorage, ASearchArchive, ACondition, ASorting,
                                    AMaxRecordCount, ACheckSecurity);
    }
    TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                           const QString& AID) {
        return fServer->RecordRead(ATransaction, ADataClass, AStorage, AID);
    }
    TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                           const QString& AID) {
        return fServer->RecordRead(ATransaction, ADataClass, ASearchArchive, AID);
    }
    void RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                   IParameters* AAttributes, ILogAttributes* AChangeLog) {
        fServer->RecordAdd(ATransaction, ADataClass, AID, AAttributes, AChangeLog);
    }
    void RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                    IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog) {
        fServer->RecordEdit(ATransaction, ADataClass, AID, AAttributes, AUnlockRecord, AChangeLog);
    }
    void RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      bool AUnlockRecord, ILogAttributes* AChangeLog) {
        fServer->RecordDelete(ATransaction, ADataClass, AID, AUnlockRecord, AChangeLog);
    }
    void RecordReplace(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                       const QString& ANewID, bool ATakeOverDetails) {
        fServer->RecordReplace(ATransaction, ADataClass, AID, ANewID, ATakeOverDetails);
    }
    void RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) {
        fServer->RecordFinalize(ATransaction, ADataClass, AID);
    }
    void RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          TDateTime AAccessDate) {
        fServer->RecordMarkAsRead(ATransaction, ADataClass, AID, AAccessDate);
    }
    bool RecordsLock(TRef<IRecordLockInfos>& ALockInfos) { return fServer->RecordsLock(ALockInfos); }
    bool RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALockInfos) {
        return fServer->RecordsUnlock(AForce, ALockInfos);
    }
    void DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                     IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn,
                     ILogAttributes* AChangeLog) {
        fServer->DocumentAdd(ATransaction, ADataClass, AID, AAttributes, AFileTransfer, ACheckIn, AChangeLog);
    }
    void DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QString& AVersionID, IParameters* AAttributes, IFileTransfer* AFileTransfer,
                      bool ACheckIn, bool AUnlockRecord, ILogAttributes* AChangeLog) {
        fServer->DocumentEdit(ATransaction, ADataClass, AID, AVersionID, AAttributes, AFileTransfer, ACheckIn,
                              AUnlockRecord, AChangeLog);
    }
    void DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                        bool AUnlockRecord, ILogAttributes* AChangeLog) {
        fServer->DocumentDelete(ATransaction, ADataClass, AID, AUnlockRecord, AChangeLog);
    }
    TDataArray DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                    const QString& AID) {
        return fServer->DocumentVersionsRead(ATransaction, ADataClass, AStorage, AID);
    }
    // Uses the given transaction or acquires one; the time is sent only when it is not 0.
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                               TDateTime AModifiedAfter);
    void DataClassAdd(ITransaction* ATransaction, const QString& AID, IParameters* AAttributes,
                      TStream* ADefinition, TStream* ALayout, TStream* AScript, IFileTransfer* AFileTransfer,
                      ILogAttributes* AChangeLog) {
        fServer->DataClassAdd(ATransaction, AID, AAttributes, ADefinition, ALayout, AScript, AFileTransfer,
                              AChangeLog);
    }
    void DataClassEdit(ITransaction* ATransaction, const QString& AID, const QString& AVersionID,
                       IParameters* AAttributes, TStream* ADefinition, TStream* ALayout, TStream* AScript,
                       IFileTransfer* AFileTransfer, bool AUnlockRecord, ILogAttributes* AChangeLog) {
        fServer->DataClassEdit(ATransaction, AID, AVersionID, AAttributes, ADefinition, ALayout, AScript,
                               AFileTransfer, AUnlockRecord, AChangeLog);
    }
    void DataClassDelete(ITransaction* ATransaction, const QString& AID, const QString& AName,
                         ILogAttributes* AChangeLog) {
        fServer->DataClassDelete(ATransaction, AID, AName, AChangeLog);
    }
    void DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass, TStream* AScript) {
        fServer->DataClassSaveScript(ATransaction, ADataClass, AScript);
    }
    // ----- document check-in and check-out -----
    TRef<IData> DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 const QString& AVersionID, const QString& AWorkingVersionID,
                                 const QString& ADisplayLabel) {
        return fServer->DocumentCheckOut(ATransaction, ADataClass, AID, AVersionID, AWorkingVersionID, ADisplayLabel);
    }
    void DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                         const QString& AWorkingVersionID, int32_t AVersionMajor, int32_t AVersionMinor,
                         const QString& AVersionComment) {
        fServer->DocumentCheckIn(ATransaction, ADataClass, AID, AWorkingVersionID, AVersionMajor, AVersionMinor,
                                 AVersionComment);
    }
    void DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QString& AWorkingVersionID) {
        fServer->DocumentUndoCheckOut(ATransaction, ADataClass, AID, AWorkingVersionID);
    }
    void DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          const QStringList& AVersionIDs) {
        fServer->DocumentFinalize(ATransaction, ADataClass, AID, AVersionIDs);
    }
    void DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QStringList& AVersionIDs) {
        fServer->DocumentPack(ATransaction, ADataClass, AID, AVersionIDs);
    }
    TRef<IData> StoragesRead() { return fServer->StoragesRead(); }
    TRef<IData> StoragesRead(const QString& ADataClassID) { return fServer->StoragesRead(ADataClassID); }

    // ----- users, groups, icons and rights (Client.Grantees.cpp, Client.Icons.cpp) -----
    // The logged-in user made from the login answer: a user record of the bootstrap grantee class
    // loaded from the first table's first row, its member-of list from the second table when the
    // answer has one (never read from the server then). An empty answer leaves no user.
    void SetLoggedUser(const TDataArray& ALoginTables);
    // The logged-in user when it is the model's user record, else none.
    TUser* LoggedUser() const;
    // The sets of all grantees, of the users and of the groups: made and opened on the first call,
    // kept for the login.
    TGrantees* GetGrantees();
    TUsers* GetUsers();
    TGroups* GetGroups();
    // The icons sorted by NAME, made and opened on the first call; none when the class list has no
    // SYS$ICON.
    TIcons* GetIcons();
    TRef<IData> GranteesRead() { return fServer->GranteesRead(); }
    TRef<IData> GranteesRead(int16_t AType) { return fServer->GranteesRead(AType); }
    TRef<IData> GranteeMembersRead(IGrantee* AGrantee) {
        return fServer->GranteeMembersRead(AGrantee->GetID(), AGrantee->GetDistinguishedName());
    }
    TRef<IData> GranteeMemberOfRead(IGrantee* AGrantee) {
        return fServer->GranteeMemberOfRead(AGrantee->GetID(), AGrantee->GetDistinguishedName());
    }
    void GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel, const QString& ADistinguishedName,
                    bool AEnabled, int16_t AGranteeType, const QString& ADescription, const QString& AOccupation,
                    const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) {
        fServer->GranteeAdd(AID, AName, ALabel, ADistinguishedName, AEnabled, AGranteeType, ADescription, AOccupation,
                            ATitle, AEmail, ALockingPeriod);
    }
    void GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel, const QString& ADistinguishedName,
                     bool AEnabled, int16_t AGranteeType, const QString& ADescription, const QString& AOccupation,
                     const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) {
        fServer->GranteeEdit(AID, AName, ALabel, ADistinguishedName, AEnabled, AGranteeType, ADescription,
                             AOccupation, ATitle, AEmail, ALockingPeriod);
    }
    void GranteeDelete(const QString& AID) { fServer->GranteeDelete(AID); }
    void GranteeRelationAdd(const QString& AMemberID, const QString& AGroupID) {
        fServer->GranteeRelationAdd(AMemberID, AGroupID);
    }
    void GranteeRelationDelete(const QString& AMemberID, const QString& AGroupID) {
        fServer->GranteeRelationDelete(AMemberID, AGroupID);
    }
    // Both passwords go encrypted with the system's password encryption.
    void GranteeChangePassword(const QString& AID, const QString& APassword, const QString& AOldPassword);
    // Refused unless the logged-in user is an administrator; the password goes encrypted.
    void GranteeResetPassword(const QString& AID, const QString& APassword);
    void GranteeChangeLanguage(const QString& AID, const QString& ALanguage) {
        fServer->GranteeChangeLanguage(AID, ALanguage);
    }
    void RightsOnObjectGrant(IDataClass* ADataClass, const QString& AObjectID, const QString& AGranteeID,
                             const QByteArray& AAcl) {
        fServer->RightsOnObjectGrant(ADataClass, AObjectID, AGranteeID, AAcl);
    }
    void RightsOnObjectRevoke(IDataClass* ADataClass, const QString& AObjectID, const QString& AGranteeID,
                              const QByteArray& AAcl) {
        fServer->RightsOnObjectRevoke(ADataClass, AObjectID, AGranteeID, AAcl);
    }

    // ----- translations (Client.Localizations.cpp) -----
    // The session's language (set at login), the logged-in user's own language (empty when the
    // user has none) and the languages of the command line's "langs" switch.
    QString fLanguage;
    QString fUserLanguage;
    QStringList fLanguages;
    // The translations of one language, sorted by text object: read on first use and kept for the
    // login; none while there is no language. Without a user language the "langs" languages are
    // tried in turn, and the first with rows becomes the session's language.
    TLocalizations* GetLocalizations();
    TLocalizations* LocalizationsIfCreated() const { return fLocalizations; }

    // ----- server settings, generators and saved searches -----
    // The server settings (Client.ServerSettings), made on the first call and kept for the login.
    ISettingsStorage* GetServerSettings();
    // The generator list (Client.SystemGenerators): made and opened on the first call, its cache
    // folder excluded from the cache cleaner, kept for the login.
    TSystemGenerators* GetSystemGenerators();
    TRef<IData> SettingsRead() { return fServer->SettingsRead(); }
    void SettingsUpdate(const QString& AName, const QString& AValue) { fServer->SettingsUpdate(AName, AValue); }
    void SettingsDelete(const QString& AName) { fServer->SettingsDelete(AName); }
    TRef<IData> GeneratorsRead() { return fServer->GeneratorsRead(); }
    void GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                      int32_t AIncrement) {
        fServer->GeneratorAdd(AID, AName, ACode, AStart, AIncrement);
    }
    void GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                       int32_t AIncrement, bool AForceUpdate) {
        fServer->GeneratorEdit(AID, AName, ACode, AStart, AIncrement, AForceUpdate);
    }
    void GeneratorDelete(const QString& AID, const QString& AName) { fServer->GeneratorDelete(AID, AName); }
    TVariant GeneratorNextValue(const QString& AName) { return fServer->GeneratorNextValue(AName); }
    // The query list travels in its stream form (Client.Searches).
    void SearchAdd(const QString& ASearchID, IParameters* AAttributes, TSearchQueries* AQueries);
    void SearchEdit(const QString& ASearchID, IParameters* AAttributes, TSearchQueries* AQueries);
    void SearchDelete(const QString& ASearchID) { fServer->SearchDelete(ASearchID); }
    // An empty definition empties the list; otherwise the list is loaded from it.
    void SearchGetDefinition(const QString& ASearchID, TSearchQueries* AQueries);

    // ----- data-class dependencies (Client.DataClass.Dependencies.cpp) -----
    // The rows of the class in that direction, each request in a transaction acquired for it.
    TRef<IData> DataClassDependencysRead(IDataClass* ADataClass, TDataClassTypes::DependencyRelation ARelation);
    void DataClassDependencyEdit(const QString& ALabel, const QString& AJSName, IDataClass* ADataClass,
                                 const QString& AFieldName, IDataClass* ARefDataClass, const QString& ARefFieldName,
                                 TDataClassTypes::DependencyType AType, TDataClassTypes::DependencyRelation ARelation,
                                 int32_t APosition);

private:
    TRef<IBaseInterface> fLocalizationsRef;
    TLocalizations* fLocalizations = nullptr;
    TRef<ISession> fServer;
    QByteArray fSystemKey;
    bool fSystemKeyRead = false;
    // Counted references to objects of the record units (Client.DataClass makes and releases them).
    TRef<IBaseInterface> fChickenEggDataClassRef;
    TRef<IBaseInterface> fDataClassesRef;
    TDataClass* fChickenEggDataClass = nullptr;
    TDataClasses* fDataClasses = nullptr;
    TRef<IGenerators> fGenerators;
    TRef<IBaseInterface> fOCRTemplatesRef;
    TOCRTemplates* fOCRTemplates = nullptr;

    // ----- users, groups and icons -----
    // Drops the grantee sets and the icons (before the class list their records hold).
    void ClearGrantees();
    TRef<IBaseInterface> fGranteesRef, fUsersRef, fGroupsRef, fIconsRef;
    TGrantees* fGrantees = nullptr;
    TUsers* fUsers = nullptr;
    TGroups* fGroups = nullptr;
    TIcons* fIcons = nullptr;

    // The server settings and the generator list, made by their own units.
    TRef<IBaseInterface> fServerSettingsRef;
    TRef<IBaseInterface> fSystemGeneratorsRef;
    TSystemGenerators* fSystemGenerators = nullptr;

    // ----- apps and the application cache (Client.Applications.cpp, Client.ApplicationCache.cpp) -----
public:
    // The apps root (where app files are cached) and the system root (whose "node_modules" holds
    // the module apps), each ending in "/": the environment's unless the login (or a test) sets them.
    QString fAppsRootDir = EnvironmentAppsRootDir();
    QString fSystemRootDir = EnvironmentSystemRootDir();
    static QString EnvironmentAppsRootDir();
    static QString EnvironmentSystemRootDir();
    // The data class SYS$APP of the session's class list; an assertion fails without one.
    TDataClass* GetAppDataClass();
    // The cache, made on first use and kept for the session.
    TApplicationCache* GetApplicationCache();
    // The entry of an app name, added when missing; the instance list of that entry.
    TApplicationCacheEntry* ApplicationCache(const QString& AName);
    TApplicationInstances* ApplicationInstances(const QString& AName);
    // Every running instance, each once, earliest created first.
    std::vector<TRef<IApplication>> ApplicationInstances();
    // The server's word that the app of that id changed (any app for an empty id): the cached
    // apps it names load their new modules at their next import.
    void AppsChanged(const QString& AAppID);
    // Empties the cache (when the script context goes).
    void ClearApplicationCache();

private:
    struct TApplicationCacheDeleter {
        void operator()(TApplicationCache* ACache) const;
    };
    std::unique_ptr<TApplicationCache, TApplicationCacheDeleter> fApplicationCache;
    // ----- the UI manager (Client.UIManager.cpp) -----
public:
    // The session's UI object (scripts' UI), made on the first call and kept for the login.
    TUIManager* GetUI();
    TUIManager* UIIfCreated() const { return fUI; }
    // Logout: the view, session and navigation hosts are removed, the manager cleared and released.
    void ReleaseUI();
    // Lets go of the navigation, whose nodes hold script handlers; the UI object stays.
    void ClearUI();

private:
    TRef<IBaseInterface> fUIRef;
    TUIManager* fUI = nullptr;
public:
    // ----- document files (Client.Files.cpp) -----
    TRef<IData> FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                          const QString& AVersionID) {
        return fServer->FilesRead(ATransaction, ADataClass, AStorage, AVersionID);
    }
    TRef<IData> FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                 const QString& AFileID) {
        return fServer->FileVersionsRead(ATransaction, ADataClass, AStorage, AFileID);
    }
    void FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                      const QString& AArchiveID, QString& AFilePath, bool ARetrieveFileExt, QString& AFileExt,
                      bool ARetrieveFileFlags, TDocumentFileFlags& AFileFlags) {
        fServer->FileRetrieve(ATransaction, ADataClass, AStorage, AArchiveID, AFilePath, ARetrieveFileExt, AFileExt,
                              ARetrieveFileFlags, AFileFlags);
    }

    // ----- storages (Client.Storages.cpp) -----
    // The stand-alone storage list and the list of all class storages of all data classes, each
    // made and opened on the first call and kept for the login.
    TDataClassStorages* GetStorages();
    TDataClassStorages* GetDataClassStorages();
    // The passwords are the encrypted texts the records hold.
    void StorageAdd(const QString& AID, TStorageType AType, const QString& AName, const QString& ALabel,
                    const QString& ADescription, bool AReplicateGrantees, bool AReadonly,
                    const QString& AOptions, const QString& ADSName, const QString& ADSHost,
                    const QString& ADSUser, const QString& ADSPassword, const QString& ADSCharset,
                    bool ADSUTC, const QString& ADSDriver, int32_t ADSLicenseCount, const QString& AFSName,
                    const QString& AFSHost, const QString& AFSUser, const QString& AFSPassword,
                    const QString& AFSDriver, int32_t AFSLicenseCount) {
        fServer->StorageAdd(AID, AType, AName, ALabel, ADescription, AReplicateGrantees, AReadonly, AOptions,
                            ADSName, ADSHost, ADSUser, ADSPassword, ADSCharset, ADSUTC, ADSDriver,
                            ADSLicenseCount, AFSName, AFSHost, AFSUser, AFSPassword, AFSDriver,
                            AFSLicenseCount);
    }
    void StorageEdit(const QString& AID, TStorageType AType, const QString& AName, const QString& ALabel,
                     const QString& ADescription, bool AReplicateGrantees, bool AReadonly,
                     const QString& AOptions, const QString& ADSName, const QString& ADSHost,
                     const QString& ADSUser, const QString& ADSPassword, const QString& ADSCharset,
                     bool ADSUTC, const QString& ADSDriver, int32_t ADSLicenseCount, const QString& AFSName,
                     const QString& AFSHost, const QString& AFSUser, const QString& AFSPassword,
                     const QString& AFSDriver, int32_t AFSLicenseCount) {
        fServer->StorageEdit(AID, AType, AName, ALabel, ADescription, AReplicateGrantees, AReadonly, AOptions,
                             ADSName, ADSHost, ADSUser, ADSPassword, ADSCharset, ADSUTC, ADSDriver,
                             ADSLicenseCount, AFSName, AFSHost, AFSUser, AFSPassword, AFSDriver,
                             AFSLicenseCount);
    }
    void StorageDelete(const QString& AID) { fServer->StorageDelete(AID); }
    bool StorageTestDataStorageConnection(const QString& AID) {
        return fServer->StorageTestDataStorageConnection(AID);
    }
    bool StorageTestFileStorageConnection(const QString& AID) {
        return fServer->StorageTestFileStorageConnection(AID);
    }
    bool StorageBackupDataStorage(const QString& AID, const QString& APath) {
        return fServer->StorageBackupDataStorage(AID, APath);
    }
    bool StorageBackupFileStorage(const QString& AID, const QString& APath) {
        return fServer->StorageBackupFileStorage(AID, APath);
    }
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                 bool ACreateSchema, bool AActive,
                                                 TStringDynArray* AMessages);
    void DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) {
        fServer->DataClassStorageUpdate(ADataClass, AStorage, AActive);
    }
    bool DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADeleteSchema,
                                TStringDynArray* AMessages) {
        return fServer->DataClassStorageDetach(ADataClass, AStorage, ADeleteSchema, AMessages);
    }
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage);
    void DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) {
        fServer->DataClassDocumentSchema(ADataClass, AStorage);
    }
    void DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) {
        fServer->DataClassAccessSchema(ADataClass, AStorage);
    }
    QString DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage, TSchemaKinds AKinds) {
        return fServer->DataClassStorageCreateDDL(ADataClass, AStorage, AKinds);
    }
    QString DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage, TSchemaKinds AKinds) {
        return fServer->DataClassStorageAlterDDL(ADataClass, AStorage, AKinds);
    }
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                 TSchemaKinds AKinds, TStringDynArray* AMessages);
    TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                               const TStringDynArray& AFields,
                                               const TStringDynArray& AIndices, TStringDynArray* AMessages);
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                              const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                              TStringDynArray* AMessages);
    TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                 const TStringDynArray& AFields,
                                                 const TStringDynArray& AIndices, TStringDynArray* AMessages);

private:
    TRef<IBaseInterface> fStoragesRef, fDataClassStoragesRef;

    // ----- packages (Client.Package.cpp) -----
public:
    // The ID of the system logged in to: the server information's "systemId", read on the first
    // call and kept.
    QString GetSystemId();
    // A new package object of this session, its mode unset.
    TRef<IPackage> NewPackage();

private:
    QString fSystemId;
    bool fSystemIdRead = false;
    TDataClassStorages* fStorages = nullptr;
    TDataClassStorages* fDataClassStorages = nullptr;
public:
    // ----- remarks, file viewers, new-file templates and link destinations (Client.Remarks.cpp, Client.FileViewers.cpp, Client.FileTemplates.cpp) -----
    TRef<IData> RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                            const QString& ARecordID) {
        return fServer->RemarksRead(ATransaction, ADataClass, AStorage, ARecordID);
    }
    void RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID, TDateTime ADate,
                   const QString& AText) {
        fServer->RemarkAdd(ATransaction, ADataClass, ARecordID, ADate, AText);
    }
    void RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                      TDateTime ADate) {
        fServer->RemarkDelete(ATransaction, ADataClass, ARecordID, ADate);
    }
    // The viewer records: made and opened on the first call, kept for the login; none when the
    // class list has no SYS$VIEWER. SetFileViewers puts a list of the caller's in its place.
    TFileViewers* GetFileViewers();
    void SetFileViewers(TFileViewers* AViewers);
    // The new-file templates (their cache folder excluded from the cache cleaner) and the link
    // destinations of all source classes: each made and opened on the first call and kept for the
    // login; none when the class list lacks SYS$NEWFILE or SYS$LINKDEST.
    TNewFileTemplates* GetNewFileTemplates();
    TLinkDestinations* GetLinkDestinations();
    // Drops the three lists (logout; before the class list their records hold).
    void ClearDocumentLists();

private:
    TRef<IBaseInterface> fFileViewersRef, fNewFileTemplatesRef, fLinkDestinationsRef;
    TFileViewers* fFileViewers = nullptr;
    TNewFileTemplates* fNewFileTemplates = nullptr;
    TLinkDestinations* fLinkDestinations = nullptr;

    // ----- certificates, signers and converters (Client.Certificate.cpp, Client.Converter.cpp) -----
public:
    // Each made and opened on the first call and kept for the login, its cache folder excluded from
    // the cache cleaner: the certificates the logged-in user or one of the user's groups owns (none
    // when the class list lacks SYS$CERT), the signer apps and the converter apps.
    TCertificates* GetCertificates();
    TSigners* GetSigners();
    TConverters* GetConverters();
    // Drops the three lists (logout; before the class list their records hold).
    void ClearSigningLists();

private:
    TRef<IBaseInterface> fCertificatesRef, fSignersRef, fConvertersRef;
    TCertificates* fCertificates = nullptr;
    TSigners* fSigners = nullptr;
    TConverters* fConverters = nullptr;

    // ----- view event objects (Client.UIView.Events.cpp) -----
public:
    // A new plain script object of the session's script context, for an event object; the
    // assertion "Cannot create V8Event without JSContext!" without a context.
    TVariant NewV8EventObject();
    // An event object of class T over a new script object, one reference held by the caller.
    template <class T> TRef<T> NewV8Event() { return TRef<T>(new T(NewV8EventObject())); }
    template <class T> TRef<T> NewV8EventPtr() { return NewV8Event<T>(); }

    // ----- the local settings store (Client.Session.cpp) -----
public:
    // The program's settings (Settings()), shared by every session and never released by one.
    ISettingsStorage* GetLocalSettings();

    // ----- script sessions and work that outlives a login (v8.wrappers.part1) -----
public:
    // Makes the communication session of another login (a script's Session); none: the client's
    // socket session.
    std::function<TRef<ISession>()> fServerSessionCreator;
    // True until the session logs out (Clear) or ends; work that outlives a call (the AI answer's
    // poll) checks it before it touches the session again.
    class TLoginFlag : public TInterfacedObject {
    public:
        bool fLive = true;
    };
    TRef<TLoginFlag> LoginFlag();

private:
    TRef<TLoginFlag> fLoginFlag;

    // ----- the transaction of a script's open transaction scope (Script.DataClasses) -----
public:
    // The queries scripts start run in the open scope's transaction (fScopeTransaction); outside a
    // scope each query takes a new transaction of the session.
    TRef<ITransaction> ScriptTransaction() { return fScopeTransaction ? fScopeTransaction : AcquireTransaction(); }

    // ----- what scripts' storages and environment object read (Client.Session.Scripts.cpp) -----
public:
    // The session of the console runner (no user interface).
    bool fIsCommandMode = false;
    // The store of scripts' session storage, in memory: made on the first call and kept until the
    // logout (Clear) or the session's end.
    ISettingsStorage* GetSessionSettings();
    // The record locks and the open sessions the server knows, asked for only when the logged-in
    // user is an administrator; none for anyone else.
    TRef<IRecordLockInfos> GetLockedRecords();
    TRef<ILoggedUsers> GetLoggedUsers();
    void EndSession(int64_t AID) { fServer->EndSession(AID); }
    // A value of the server information; unassigned when the server gave none.
    TVariant ServerInformation(const QString& AName);
    // The arguments of the app the session was started for; none when it has none.
    IApplicationArguments* GetApplicationArguments() const;
    void SetApplicationArguments(IApplicationArguments* AArguments);

private:
    TRef<IBaseInterface> fSessionSettingsRef, fApplicationArgumentsRef;

    // ----- the session's script engine (the script library, Script.Engine.cpp) -----
public:
    // What the script library keeps for the session (its engine, context, debugger and class
    // templates); the library makes it on first use. Logout (Clear) and the session's end release it
    // before the lists its scripts hold.
    class TScripts {
    public:
        virtual ~TScripts() = default;
        virtual void Release() = 0;
    };
    std::unique_ptr<TScripts> fScripts;

    // ----- the program's session: life cycle, login, versions and errors (Client.Session.Login.cpp) -----
public:
    // The program's session: the creator makes its communication session now and again for each
    // clone. Errors that Error builds go to the callback (when assigned). Both forms subscribe the
    // session to the server messages of its communication session.
    TSession(TSessionCreator ACommunicationSessionCreator, TErrorCallback error_callback);
    TSession(ISession* ASession, TErrorCallback error_callback);
    // A new session of the same program over a new communication session, not logged in; it
    // shares the script engine and developer mode and keeps its own caches. A clone cannot be
    // cloned again ("A cloned session cannot be cloned").
    std::unique_ptr<TSession> Clone();

    // Ends any earlier login, logs the user in (the password leaves only encrypted), checks that
    // the server is supported, decides developer mode, places the session's folders and makes the
    // logged user. False when the server refused the login.
    bool Login(const QString& ASystem, const QString& AUserName, const QString& APassword,
               const QString& AApplicationType, bool ADeveloperMode);
    // Makes the user and the grantee lists weak for scripts, releases the UI, the script side and
    // every per-login list, ends the server session of a login made here and forgets the server
    // information. Never raises.
    void Logout();
    // Logs in again with the last login's address, user, password, application type and developer
    // request.
    void ReLogin();
    QString LoginHost() const { return fLoggedSystem; }
    QString LoginPassword() const { return fLoggedUserPassword; }
    // The logged user when an administrator, else none.
    IGrantee* GetAdministrationUser() const;
    QString GetLanguage() const { return fLanguage; }
    QString GetApplicationType();
    QString GetSystem() { return fServer->System(); }
    ISession* GetOp() const { return fServer.get(); }
    bool GetIsLoggedUser() const { return bool(fLoggedUser); }
    bool GetIsClone() const { return fIsClone; }

    // The client's own version and the server's, compared with the one given; a version part that
    // is no integer raises EConvertError. The server's is false when the server sent none.
    static bool CheckVersion(int32_t AMajor, int32_t AMinor, int32_t ABuild, TDataRecordVersionCheckType ACheckType);
    bool CheckServerVersion(int32_t AMajor, int32_t AMinor, int32_t ABuild, TDataRecordVersionCheckType ACheckType);
    // The server is supported when its major and minor version are the client's.
    bool CheckServerSupportSilent();
    void CheckServerSupport();

    // An error record of that kind, text and action handler, with at most call_stack_depth frames
    // of the current script stack when kind is not 0, handed to the error callback.
    void Error(int32_t kind, const QString& e, const TVariant& handler, int32_t call_stack_depth);
    void Error(TErrorData* AError);
    TErrorCallback GetErrorCallback() const { return fErrorCallback; }
    void SetErrorCallback(TErrorCallback AValue) { fErrorCallback = std::move(AValue); }
    // One frame of the current script stack; the script side installs what reads them.
    struct TScriptFrame {
        int32_t Line = 0;
        int32_t Column = 0;
        QString SourceLine, SourceUrl, Source;
    };
    std::function<std::vector<TScriptFrame>(int32_t ADepth)> JSGetStackFrames;

    // Server messages of the communication session go to the handler (the client object's).
    void OnServerMessage(ISession* ASession, IServerMessage* AMsg) override;
    std::function<void(IServerMessage* AMsg)> fOnServerMessage;
    // The client object that owns the session (copied by Clone), and its subscribers.
    TObject* fClient = nullptr;
    TYRClientNotifier* GetNotifier() const { return fNotifier.get(); }

    // Small accessors and factories of the program.
    bool IsSecureConnection();
    TRef<ISessionDiagnostics> GetDiagnostics() { return fServer->GetDiagnostics(); }
    void SetDiagnostics(ISessionDiagnostics* AValue) { fServer->SetDiagnostics(AValue); }
    TRef<ITransactions> Transactions() { return fServer->Transactions(); }
    TDateTime GetServerTime() { return fServer->ServerTime(); }
    bool GetEnableLocalizationLogging() const { return fLogLocalizations; }
    // Before a login the value is kept; while a user is logged in it holds only in developer mode.
    void SetEnableLocalizationLogging(bool Value);
    TUIManager* GetUIManager() { return GetUI(); }
    TObject* GetJSContext() const { return _js_context; }
    // A new file entry of this session in no list, of no record and no folder.
    TRef<TDocumentFile> NewFile();
    // The names of the fonts available on the machine, in order, as the desktop publishes them
    // (not owned, not copied); none in the console runner.
    const QStringList* fAvailableFonts = nullptr;

    // Forwarded requests that the model's blocks above do not carry.
    QString AIAsk(const QString& AInput) { return fServer->AIAsk(AInput); }
    // The output is emptied before the request.
    bool AIAnswer(const QString& ARequestID, bool AFullResponse, QString& AOutput);
    QString AIMcpCall(const QString& AMethod, const QString& AParams) { return fServer->AIMcpCall(AMethod, AParams); }
    void AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs, const QString& ALangs,
                bool AWait, QString* AResult, QString* AMeta) {
        fServer->AppRun(AAppID, AAppName, AArgs, ALangs, AWait, AResult, AMeta);
    }
    void ResetAppRunners() { fServer->ResetAppRunners(); }
    void ServerRestart() { fServer->ServerRestart(); }
    void SchedulerRecheck() { fServer->SchedulerRecheck(); }
    void PostServerMessage(int64_t ASessionID, const QString& AGranteeName, const QString& AComputer,
                           IServerMessage* AMessage, bool APropagated) {
        fServer->PostServerMessage(ASessionID, AGranteeName, AComputer, AMessage, APropagated);
    }
    QString CheckForOpenedSessions() { return fServer->CheckForOpenedSessions(); }
    QString RightsOnObjectRead(IDataClass* ADataClass, const QString& AObjectID) {
        return fServer->RightsOnObjectRead(ADataClass, AObjectID);
    }
    TRef<IData> SearchesRead(const QString& AGranteeID) { return fServer->SearchesRead(AGranteeID); }
    // Without queries no definition is sent.
    void SearchSetDefinition(const QString& ASearchID, TSearchQueries* AQueries);
    // The storages of the class; of no class: an empty identifier.
    TRef<IData> StoragesRead(IDataClass* ADataClass);
    // The definition goes in its stream form, layout and script as UTF-8 text; without a
    // transaction one is acquired.
    void DataClassAdd(ITransaction* ATransaction, const QString& AID, IParameters* AAttributes,
                      TClassDefinition* ADefinition, const QString& ALayout, const QString& AScript,
                      IFileTransfer* AFileTransfer, ILogAttributes* AChangeLog);
    void DataClassEdit(ITransaction* ATransaction, const QString& AID, const QString& AVersionID,
                       IParameters* AAttributes, TClassDefinition* ADefinition, const QString& ALayout,
                       const QString& AScript, IFileTransfer* AFileTransfer, bool AUnlockRecord,
                       ILogAttributes* AChangeLog);
    // The definition goes as its text.
    void DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass, TClassDefinition* ADefinition,
                              const QString& ALayout, const QString& AScript);

private:
    // Step 12 of the login: the cache root (and below it or beside it the system root) of the
    // system, the user (the console runner's) and the mode; refuses names that are no folder.
    void PlaceFolders(const QString& AUserName, const QString& AApplicationType);
    void Subscribe();
    TSessionCreator fSessionCreator;
    TErrorCallback fErrorCallback;
    bool fSubscribed = false;
    // A login of this object's own (Login): its logout is sent at Logout.
    bool fLoginSent = false;
    QString fLoggedUserName;
    QString fLoggedUserPassword;
    QString fLoggedSystem;
    std::unique_ptr<TYRClientNotifier> fNotifier;

    // ----- the server information and its keys (Client.Session.Caches.cpp) -----
public:
    // The server information, asked for once and kept for the login.
    TRef<INamedProperties> GetServerInfo();
    bool GetServerHasCommand();
    QString GetServerHost();
    QString GetServerInfoVersion();
    QString GetServerAIDriver();
    // The server keeps its AI service key: this is always empty.
    QString GetServerAIApiKey() const { return {}; }
    QString GetSystemVersion();

private:
    TRef<INamedProperties> fServerInfo;

    // ----- what scripts' sessions and transaction scopes keep (Script.Engine.cpp, Script.Session.cpp) -----
public:
    // A clone (Clone, a script's Session): it shares the engine and context of the session it was
    // made from and never frees them.
    bool fIsClone = false;
    // The transaction that the open script transaction scopes share; none while no scope is open.
    TRef<ITransaction> fScopeTransaction;
    // The number of scopes open on fScopeTransaction.
    int32_t fScopeCount = 0;

    // ----- what the record classes of scripts keep for the session (Script.Records) -----
public:
    // Records that scripts make while a scope is open take fScopeTransaction.
    // The built-in grantees scripts see (everyone, developers, administrators), made on first use
    // and dropped at logout.
    TRef<IBaseInterface> fScriptGrantees[3];
};
