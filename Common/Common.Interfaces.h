// The interfaces through which client and server code meet data classes, storages, transactions,
// number generators and sessions. The client implements them with its record classes, which load
// their values from the server; the server with its data-class cache, storage layer and sessions.
// Shared code (the query, schema and rights models, the script wrappers) uses only these
// declarations, so the types their operations take or return are only named here.
//
// Every interface is reference-counted. Arguments that are interfaces are borrowed raw pointers
// (none is nullptr); results that are interfaces are counted references, empty for none. A lookup
// by id or name that finds nothing gives none; an operation that changes the server raises the
// system's error (Common.Exception) when the server refuses it.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Types.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TStream;

// Types of the data-class model and of the server that the operations name.
class TClassDefinition;
class TClassFields;
class TRightInfos;
class IData;
class IQuery;
class ISchema;
class ISchemaVerifies;
class ICondition;
class ISorting;
class INamedProperties;
class IFileTransfer;
class ILogAttributes;
class IClassMetadatas;
class ILoggedUsers;
class IServerMessage;
class ISessionEventDispatcher;
class IAttribute;
class IAttributes;
// The lock descriptions of the server's lock service. Sessions hand the list through untouched.
class IRecordLockInfos;

class IDataClass;
class IStorage;
class IStorages;

// ---------------------------------------------------------------------------------------------
// Handler types shared by the model

// A handler called with the object that changed.
using TNotifyEvent = std::function<void(TObject* Sender)>;
// Called with the attribute that sends, the change code and a second attribute (or nullptr). The
// attributes are lent for the call.
using TAttributeChange = std::function<void(IAttribute* Sender, int32_t ACode, IAttribute* AAttribute)>;
// Called with the attribute list that changed.
using TAttributesChange = std::function<void(IAttributes* Sender)>;

// ---------------------------------------------------------------------------------------------
// Schema parts and SQL texts

namespace CommonInterfaces {
Q_NAMESPACE

// The parts of a data class's database schema that a create, alter or verify operation covers.
enum TSchemaKind : uint8_t {
    sdkTable,
    sdkPrimaryKeys,
    sdkForeignKeys,
    sdkUniqueKeys,
    sdkConstraints,
    sdkIndices
};
Q_ENUM_NS(TSchemaKind)
enum class TSchemaKindBit {
    sdkTable = 1 << TSchemaKind::sdkTable,
    sdkPrimaryKeys = 1 << TSchemaKind::sdkPrimaryKeys,
    sdkForeignKeys = 1 << TSchemaKind::sdkForeignKeys,
    sdkUniqueKeys = 1 << TSchemaKind::sdkUniqueKeys,
    sdkConstraints = 1 << TSchemaKind::sdkConstraints,
    sdkIndices = 1 << TSchemaKind::sdkIndices,
};
Q_DECLARE_FLAGS(TSchemaKinds, TSchemaKindBit)
Q_FLAG_NS(TSchemaKinds)
} // namespace CommonInterfaces

Q_DECLARE_OPERATORS_FOR_FLAGS(CommonInterfaces::TSchemaKinds)

using CommonInterfaces::TSchemaKind;
using CommonInterfaces::TSchemaKinds;
using enum CommonInterfaces::TSchemaKind;

// One statement of a query with its parameters.
struct TSQL {
    QString SQL;
    TRef<IParameters> Params;
    TRef<IParameters> AdditionalParams;
};

// The statements a query hands to its transaction: one select and any number of inserts, updates
// and deletes, each run in order.
struct TSQLs {
    TSQL Select;
    std::vector<TSQL> Insert;
    std::vector<TSQL> Update;
    std::vector<TSQL> Delete;

    QString SelectSQL() const { return Select.SQL; }
    // Empties both parameter lists of the select (they are made when missing).
    void SelectSQL(const QString& value);
    QStringList InsertSQLs() const { return Texts(Insert); }
    QStringList UpdateSQLs() const { return Texts(Update); }
    QStringList DeleteSQLs() const { return Texts(Delete); }
    // One statement per text, in order, each with empty parameter lists of its own.
    void InsertSQLs(const QStringList& values) { Insert = Statements(values); }
    void UpdateSQLs(const QStringList& values) { Update = Statements(values); }
    void DeleteSQLs(const QStringList& values) { Delete = Statements(values); }

private:
    static QStringList Texts(const std::vector<TSQL>& statements);
    static std::vector<TSQL> Statements(const QStringList& texts);
};

// ---------------------------------------------------------------------------------------------
// Data classes

using TStorageArray = std::vector<TRef<IStorage>>;
using TDataArray = std::vector<TRef<IData>>;

// The icon of a data class.
class IIcon : public virtual IUnknown {
public:
    virtual QString Name() = 0;
    virtual QString Format() = 0;
    // The data of the icon record.
    virtual TVariant IconData() = 0;
    virtual int32_t IconIndex() = 0;
};

// A reference between two data classes: a lookup, a master and its details, a base and its
// derived class.
class IDataClassDependency : public virtual IBaseInterface {
public:
    virtual QString GetJSName() = 0;
    virtual void SetJSName(const QString& Value) = 0;
    virtual QString GetName() = 0;
    virtual QString GetLabel() = 0;
    virtual void SetLabel(const QString& Value) = 0;
    virtual void SetPosition(int32_t Value) = 0;
    virtual int32_t GetPosition() = 0;
    // The dependent class.
    virtual QString GetSrcDataClass() = 0;
    // The field of the dependent class.
    virtual QString GetSrcField() = 0;
    virtual void SetSrcField(const QString& Value) = 0;
    virtual TRef<IDataClass> GetRefDataClassObject() = 0;
    // The name of the referenced class.
    virtual QString GetRefDataClass() = 0;
    virtual void SetRefDataClass(const QString& Value) = 0;
    virtual QString GetRefField() = 0;
    virtual void SetRefField(const QString& Value) = 0;
    virtual TDataClassTypes::DependencyType GetType() = 0;
    virtual void SetType(TDataClassTypes::DependencyType Value) = 0;
    virtual void Save() = 0;
};

class IDataClassDependencies : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IDataClassDependency> Get(int32_t AIndex) = 0;
    virtual TRef<IDataClassDependency> GetByName(const QString& AName) = 0;
};

// A data class as client and server code see it.
// GUID {E3C2C217-BA7D-48F5-A7A8-B757C87C6E6D}
class IDataClass : public virtual IBaseInterface {
public:
    // The position of the class's record in the session's set of data classes.
    virtual int32_t GetIndex() = 0;
    // Empty for none.
    virtual QString GetBaseClassName() = 0;
    virtual TRef<IDataClass> GetBaseClass() = 0;
    // The base-most class of the chain; the class itself when it has no base.
    virtual TRef<IDataClass> GetRootClass() = 0;
    // For a class that logs changes, the class that receives its change log (the log class its
    // definition names, else "LOG$DEFAULT"); none otherwise.
    virtual TRef<IDataClass> GetLogClass() = 0;
    virtual QString GetID() = 0;
    virtual QString GetName() = 0;
    // The name scripts use.
    virtual QString GetJSName() = 0;
    virtual QString GetLabel() = 0;
    virtual QString GetDescription() = 0;
    // The class's option flags.
    virtual int32_t GetFlags() = 0;
    virtual QString GetCategory() = 0;
    virtual QString GetIconName() = 0;
    virtual TRef<IIcon> GetIcon() = 0;
    // Owned by the class.
    virtual TClassDefinition* GetDefinition() = 0;
    // The layout code of the record form.
    virtual QString GetAttributesLayoutCode() = 0;
    virtual QString GetScript() = 0;
    // The class's own fields.
    virtual TClassFields* GetFields() = 0;
    // All fields, the inherited and the system fields included.
    virtual TClassFields* GetNormalizedFields() = 0;
    // Dependencies that point at this class.
    virtual TRef<IDataClassDependencies> GetClassesDependOnMe() = 0;
    // Dependencies of this class on others.
    virtual TRef<IDataClassDependencies> GetIDependOnClasses() = 0;
    // The storage that holds the class's records.
    virtual TRef<IStorage> GetPrimaryStorage() = 0;
    virtual TRef<IStorages> GetWorkingStorages() = 0;
    virtual TRef<IStorages> GetArchiveStorages() = 0;
    virtual TRef<IStorages> GetStoragesByNames(const TStringDynArray& ANames) = 0;
    virtual TRef<IStorage> GetStorageByName(const QString& AName) = 0;
    // The class options.
    virtual bool HasFiles() = 0;
    // Versions, check-in and check-out.
    virtual bool IsDocumentClass() = 0;
    // Per-record access lists.
    virtual bool HasSecurity() = 0;
    virtual bool HasRecordIntegrity() = 0;
    virtual bool HasFileIntegrity() = 0;
    virtual bool IsMemoryClass() = 0;
    virtual bool IsCustomClass() = 0;
    virtual bool IsLoggingChanges() = 0;
    virtual bool IsMonitoredUserAccess() = 0;
    virtual bool DontCheckSQL() = 0;
    virtual bool HasDetails() = 0;
    virtual bool IsFilesCompressed() = 0;
    virtual bool IsFilesEncrypted() = 0;
    virtual bool IsSystemClass() = 0;
    virtual void Save() = 0;
    // Whether the session's user has the right on the class.
    virtual bool CheckRightSilent(const QString& ARight, bool AIgnoreUnknownRights) = 0;
    // The same, raising an error when the right is missing.
    virtual bool CheckRight(const QString& ARight, bool AIgnoreUnknownRights) = 0;
    // Whether the user has at least one of the rights.
    virtual bool CheckAnyRight(const TStringDynArray& ARights, bool AIgnoreUnknownRights) = 0;
    // The rights the class offers; owned by the class.
    virtual TRightInfos* AvailableRights() = 0;
    // The app configured to edit records of the class.
    virtual QString EditorApp() = 0;
    // The editor app in effect, which may come from the base class.
    virtual QString EffectiveEditorApp() = 0;
    virtual QString SearchApp() = 0;
    virtual QString EffectiveSearchApp() = 0;
};

class IDataClasses : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IDataClass> Get(int32_t AIndex) = 0;
    virtual TRef<IDataClass> GetByID(const QString& AID) = 0;
    virtual TRef<IDataClass> GetByName(const QString& AName) = 0;
    virtual TRef<IDataClass> GetByJSName(const QString& AJSName) = 0;
};

// ---------------------------------------------------------------------------------------------
// Storages

// The database of a storage.
// GUID {D3652844-A2D2-4FBA-8BD9-53BCDCF49CB3}
class IDataStorage : public virtual IBaseInterface {
public:
    // The driver library's name.
    virtual QString GetDriver() = 0;
    virtual void SetDriver(const QString& Value) = 0;
    // The database name.
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetName() = 0;
    virtual void SetPassword(const QString& Value) = 0;
    virtual QString GetPassword() = 0;
    virtual void SetUserName(const QString& Value) = 0;
    virtual QString GetUserName() = 0;
    virtual void SetHostName(const QString& Value) = 0;
    virtual QString GetHostName() = 0;
    virtual void SetCharset(const QString& Value) = 0;
    virtual QString GetCharset() = 0;
    // Whether date-times are kept in UTC.
    virtual bool GetUTC() = 0;
    virtual void SetUTC(bool Value) = 0;
    virtual bool TestConnection() = 0;
    virtual bool Backup(const QString& APath) = 0;
};

// The file archive of a storage.
class IFileStorage : public virtual IBaseInterface {
public:
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetDriver() = 0;
    virtual void SetDriver(const QString& Value) = 0;
    virtual QString GetHostName() = 0;
    virtual void SetHostName(const QString& Value) = 0;
    virtual QString GetUserName() = 0;
    virtual void SetUserName(const QString& Value) = 0;
    virtual QString GetPassword() = 0;
    virtual void SetPassword(const QString& Value) = 0;
    // Archives the file; AArchiveID receives the id it is archived under.
    virtual void FileArchive(const QString& AFilePath, QString& AArchiveID) = 0;
    // AFilePath receives the path of a local copy of the archived file.
    virtual void FileRetrieve(const QString& AArchiveID, QString& AFilePath) = 0;
    virtual void FileDelete(const QString& AArchiveID) = 0;
    virtual bool TestConnection() = 0;
    virtual bool Backup(const QString& APath) = 0;
};

// A storage of data classes.
// GUID {5CDC2F59-52E8-47AA-A8B3-CDD25AF2C76B}
class IStorage : public virtual IBaseInterface {
public:
    virtual QString GetID() = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetLabel() = 0;
    virtual void SetLabel(const QString& Value) = 0;
    // The description.
    virtual QString GetDescripiton() = 0;
    virtual void SetDescripiton(const QString& Value) = 0;
    // Working, archive or backup.
    virtual TStorageType GetType() = 0;
    virtual void SetType(TStorageType Value) = 0;
    virtual QString GetOptions() = 0;
    virtual void SetOptions(const QString& Value) = 0;
    // The storage's archival period.
    virtual TDateTime GetArchivalPeriodStart() = 0;
    virtual void SetArchivalPeriodStart(TDateTime Value) = 0;
    virtual TDateTime GetArchivalPeriodEnd() = 0;
    virtual void SetArchivalPeriodEnd(TDateTime Value) = 0;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool Value) = 0;
    virtual bool GetIsValid() = 0;
    virtual bool GetIsOperational() = 0;
    virtual TRef<IDataStorage> GetDataStorage() = 0;
    virtual TRef<IFileStorage> GetFileStorage() = 0;
    virtual bool GetReplicateGrantees() = 0;
    virtual void SetReplicateGrantees(bool Value) = 0;
    virtual bool GetReadonly() = 0;
    virtual void SetReadonly(bool Value) = 0;
    virtual bool GetIsSystem() = 0;
    virtual void Save() = 0;
    virtual void Delete() = 0;
};

class IStorages : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IStorage> Get(int32_t AIndex) = 0;
    virtual TRef<IStorage> GetByID(const QString& AID) = 0;
    virtual TRef<IStorage> GetByName(const QString& AName) = 0;
    // An empty list when no storage has the type.
    virtual TRef<IStorages> GetByType(TStorageType AType) = 0;
    // A new storage, appended.
    virtual TRef<IStorage> Add() = 0;
    virtual TRef<IStorage> Append(IStorage* AStorage) = 0;
    virtual void Delete(IStorage* AStorage) = 0;
    virtual TStorageArray ToArray() = 0;
    // The storages for which the predicate holds, in order.
    virtual TRef<IStorages> Filter(const IFuncIs<IStorage>& APredicate) = 0;
};

// ---------------------------------------------------------------------------------------------
// Transactions and generators

// A transaction of one session across the storages it touches. Query and Schema only build
// objects; nothing reaches a database until those run their operations.
class ITransaction : public virtual IBaseInterface {
public:
    // Requests made without a transaction carry 0.
    virtual int64_t ID() = 0;
    virtual QString Name() = 0;
    virtual bool InTransaction() = 0;
    virtual void Start() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // A query on no table.
    virtual TRef<IQuery> Query() = 0;
    virtual TRef<IQuery> Query(const TStorageArray& AStorages, const QString& ATable, const QString& AAlias,
                               bool ACheckSecurity) = 0;
    virtual TRef<IQuery> Query(const TStorageArray& AStorages, IDataClass* ADataClass, const QString& AAlias,
                               bool ACheckSecurity) = 0;
    // The rows the statement returns.
    virtual TRef<IData> ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                         IParameters* AParams) = 0;
    virtual TRef<IData> ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                         const std::vector<TParameterRec>& AParams) = 0;
    virtual TRef<IData> ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                                   IParameters* AParams) = 0;
    virtual TRef<IData> ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                                   const std::vector<TParameterRec>& AParams) = 0;
    virtual TRef<ISchema> Schema(IStorage* AStorage, IDataClass* ADataClass) = 0;
};

// The running transactions of a session.
class ITransactions : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<ITransaction> Get(int32_t AIndex) = 0;
    virtual TRef<ITransaction> GetByID(int64_t AID) = 0;
    virtual void Append(ITransaction* ATransaction) = 0;
    virtual void Remove(ITransaction* ATransaction) = 0;
};

// A named number generator.
class IGenerator : public virtual IBaseInterface {
public:
    virtual QString GetID() = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetCode() = 0;
    virtual void SetCode(const QString& Value) = 0;
    virtual int32_t GetStart() = 0;
    virtual void SetStart(int32_t Value) = 0;
    virtual int32_t GetIncrement() = 0;
    virtual void SetIncrement(int32_t Value) = 0;
    // The next number.
    virtual TVariant NextValue() = 0;
};

class IGenerators : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IGenerator> Get(int32_t AIndex) = 0;
    virtual TRef<IGenerator> GetByID(const QString& AId) = 0;
    virtual TRef<IGenerator> GetByName(const QString& AName) = 0;
};

// ---------------------------------------------------------------------------------------------
// Sessions

// A user or group.
// GUID {3F137C1E-A6BB-4AD3-AB98-ADC1BCB22ADD}
class IGrantee : public virtual IBaseInterface {
public:
    virtual QString GetID() = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetLabel() = 0;
    virtual void SetLabel(const QString& Value) = 0;
    // The directory name.
    virtual QString GetDistinguishedName() = 0;
    virtual void SetDistinguishedName(const QString& Value) = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool Value) = 0;
    virtual QString GetDescription() = 0;
    virtual void SetDescription(const QString& Value) = 0;
    virtual int16_t GetGranteeType() = 0;
    virtual void SetGranteeType(int16_t Value) = 0;
    virtual QString GetEmail() = 0;
    virtual void SetEmail(const QString& Value) = 0;
    virtual bool IsMemberOf(const QString& AGroupName) = 0;
    virtual bool IsAdministrator() = 0;
    virtual bool IsDeveloper() = 0;
    virtual bool IsAnonymous() = 0;
};

// The logged-in user of a session with the facts of the login.
// GUID {3F137C1E-A6BB-4AD3-AB98-ADC1BCB22ADF}
class ISessionGrantee : public virtual IGrantee {
public:
    virtual QString GetGranteeComputer() = 0;
    virtual QString GetGranteeComputerUID() = 0;
    virtual QString GetGranteeApplicationType() = 0;
    virtual TDateTime GetGranteeLastLoginAt() = 0;
};

// The hook that sees every transfer object of a client connection: OnSend before a request is
// written, OnReceive after a response is read. The stream holds the serialized object, the label
// is the request path or "response", and the text is the transfer's readable JSON.
class ISessionDiagnostics : public virtual IUnknown {
public:
    virtual void OnSend(TStream& AStream, const QString& ALabel, const QString& AText) = 0;
    virtual void OnReceive(TStream& AStream, const QString& ALabel, const QString& AText) = 0;
};

// Everything a logged-in session can do. The client sends one request per operation; the server
// carries it out. A transaction argument may be nullptr: the server then runs the operation in a
// transaction of its own that ends with it. A messages argument receives the operation's messages,
// or is nullptr. Row results hold the server's columns in the server's order.
class ISession : public virtual IBaseInterface {
public:
    // The id the server assigned.
    virtual int64_t ID() = 0;
    // The system tick count (milliseconds) when the session object was created.
    virtual int64_t CreatedAt() = 0;
    // The system (database) the session is logged in to.
    virtual QString System() = 0;
    virtual TRef<INamedProperties> ServerInfo() = 0;
    // The server's time (UTC) as of the last response.
    virtual TDateTime ServerTime() = 0;
    virtual TRef<ISessionGrantee> Grantee() = 0;
    virtual TRef<ITransactions> Transactions() = 0;
    // A new transaction of this session.
    virtual TRef<ITransaction> AcquireTransaction() = 0;
    virtual TRef<ISessionDiagnostics> GetDiagnostics() = 0;
    // nullptr clears the hook.
    virtual void SetDiagnostics(ISessionDiagnostics* Value) = 0;
    virtual TRef<IData> ExecuteSQL(ITransaction* ATransaction, const TStorageArray& AStorages,
                                   const QString& ASQL, IParameters* ASQLParams) = 0;
    virtual TRef<IData> ExecuteSQLProcedure(ITransaction* ATransaction, const TStorageArray& AStorages,
                                            const QString& ASQLProc, IParameters* ASQLParams) = 0;

    // Storages
    virtual TRef<IData> StoragesRead() = 0;
    virtual TRef<IData> StoragesRead(const QString& ADataClassID) = 0;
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
    // Backs the storage's database up to a path on the server.
    virtual bool StorageBackupDataStorage(const QString& AID, const QString& APath) = 0;
    virtual bool StorageBackupFileStorage(const QString& AID, const QString& APath) = 0;

    // The schema of a data class in its storages
    virtual TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                         bool ACreateSchema, bool AActive,
                                                         TStringDynArray* AMessages) = 0;
    virtual bool DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADeleteSchema,
                                        TStringDynArray* AMessages) = 0;
    virtual TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                         TSchemaKinds ACreateKinds,
                                                         TStringDynArray* AMessages) = 0;
    // The DDL text that would create the parts.
    virtual QString DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                              TSchemaKinds ACreateKinds) = 0;
    // The DDL text that would bring the parts up to date.
    virtual QString DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                             TSchemaKinds AAlterKinds) = 0;
    // Switches the attachment on or off.
    virtual void DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) = 0;
    virtual TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                                       const TStringDynArray& AFields,
                                                       const TStringDynArray& AIndices,
                                                       TStringDynArray* AMessages) = 0;
    virtual TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                                      const TStringDynArray& AFields,
                                                      const TStringDynArray& AIndices,
                                                      TStringDynArray* AMessages) = 0;
    virtual TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                         const TStringDynArray& AFields,
                                                         const TStringDynArray& AIndices,
                                                         TStringDynArray* AMessages) = 0;
    // Compares the expected with the actual schema.
    virtual TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) = 0;
    // Creates the version schema of a document class.
    virtual void DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) = 0;
    // Creates the access-monitoring schema.
    virtual void DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) = 0;

    // Generators
    virtual TRef<IData> GeneratorsRead() = 0;
    virtual void GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                              int32_t AIncrement) = 0;
    virtual void GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                               int32_t AIncrement, bool AForceUpdate) = 0;
    virtual void GeneratorDelete(const QString& AID, const QString& AName) = 0;
    virtual TVariant GeneratorNextValue(const QString& AName) = 0;

    // Saved searches
    virtual TRef<IData> SearchesRead(const QString& AGranteeID) = 0;
    virtual void SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) = 0;
    virtual void SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) = 0;
    virtual void SearchDelete(const QString& ASearchID) = 0;
    // Writes the search's queries into the stream.
    virtual void SearchGetDefinition(const QString& ASeacrhID, TStream* AQueries) = 0;
    virtual void SearchSetDefinition(const QString& ASeacrhID, TStream* AQueries) = 0;

    // Users and groups
    virtual TRef<IData> GranteesRead() = 0;
    virtual TRef<IData> GranteesRead(int16_t AType) = 0;
    virtual void GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                            const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                            const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                            const QString& AEmail, int32_t ALockingPeriod) = 0;
    virtual void GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                             const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                             const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                             const QString& AEmail, int32_t ALockingPeriod) = 0;
    virtual void GranteeDelete(const QString& AID) = 0;
    // The members of a group; ADSDN is its directory distinguished name.
    virtual TRef<IData> GranteeMembersRead(const QString& AGranteeID, const QString& ADSDN) = 0;
    virtual TRef<IData> GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) = 0;
    // Makes a grantee a member of a group.
    virtual void GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) = 0;
    virtual void GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) = 0;
    // Logs in; the data sets describe the logged-in user.
    virtual TDataArray GranteeLogin(const QString& ASystem, const QString& AUserName,
                                    const QString& APassword, const QString& AComputer,
                                    const QString& AComputerUID, const QString& AApplicationType) = 0;
    virtual void GranteeLogOut() = 0;
    virtual void GranteeChangePassword(const QString& AID, const QString& APassword,
                                       const QString& AOldPassword) = 0;
    // Sets a password without the old one.
    virtual void GranteeResetPassword(const QString& AID, const QString& APassword) = 0;
    virtual void GranteeChangeLanguage(const QString& AID, const QString& ALanguage) = 0;
    // The server's list of open sessions as text.
    virtual QString CheckForOpenedSessions() = 0;
    // Ends another session; its client is told with a server message.
    virtual void EndSession(int64_t AID) = 0;

    // Rights
    // The access list of a record or class.
    virtual QString RightsOnObjectRead(IDataClass* ADataClass, const QString& AObjectID) = 0;
    virtual void RightsOnObjectGrant(IDataClass* ADataClass, const QString& AObjectID,
                                     const QString& AGranteeID, const QByteArray& AACL) = 0;
    virtual void RightsOnObjectRevoke(IDataClass* ADataClass, const QString& AObjectID,
                                      const QString& AGranteeID, const QByteArray& AACL) = 0;

    // Data classes
    virtual void DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID,
                              IParameters* AAttributes, TStream* ADefinition, TStream* AAttributesLayout,
                              TStream* AScript, IFileTransfer* AFileTransfer, ILogAttributes* AChangeLog) = 0;
    virtual void DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                               const QString& ADataClassVersionID, IParameters* AAttributes,
                               TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                               IFileTransfer* AFileTransfer, bool AUnlockRecord,
                               ILogAttributes* AChangeLog) = 0;
    virtual void DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                                 const QString& ADataClassName, ILogAttributes* AChangeLog) = 0;
    // The class metadata changed after the time.
    virtual TRef<IClassMetadatas> DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                                       TDateTime AModifiedAfter) = 0;
    // Stores the class's definition, layout and script.
    virtual void DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QString& ADefinition, const QString& AAttributesLayout,
                                      const QString& AScript) = 0;
    // Stores only the script.
    virtual void DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass,
                                     TStream* AScript) = 0;
    // The class's dependencies in that direction.
    virtual TRef<IData> DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                 TDataClassTypes::DependencyRelation ARelation) = 0;
    // Creates or changes a dependency.
    virtual void DataClassDependencyEdit(ITransaction* ATransaction, const QString& ALabel,
                                         const QString& AJSName, IDataClass* ADataClass,
                                         const QString& AFieldName, IDataClass* ARefDataClass,
                                         const QString& ARefFieldName, TDataClassTypes::DependencyType AType,
                                         TDataClassTypes::DependencyRelation ARelation,
                                         int32_t APosition) = 0;

    // Records
    // A record by id from a storage.
    virtual TRef<IData> RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID) = 0;
    // A record of a class from a storage.
    virtual TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                   const QString& AID) = 0;
    // A record of a class, searching the archive storages too when asked.
    virtual TRef<IData> RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                                   const QString& AID) = 0;
    // The records that meet the condition, sorted, at most the count.
    virtual TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                   bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                                   int32_t AMaxRecordCount, bool ACheckSecurity) = 0;
    virtual void RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                           IParameters* AAttributes, ILogAttributes* AChangeLog) = 0;
    // Changes a record, releasing its lock when asked.
    virtual void RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                            IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog) = 0;
    virtual void RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              bool AUnlockRecord, ILogAttributes* AChangeLog) = 0;
    // Replaces a record by another, moving its details when asked.
    virtual void RecordReplace(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                               const QString& ANewID, bool ATakeOverDetails) = 0;
    // Records that the user read the record.
    virtual void RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  TDateTime AccessDate) = 0;
    virtual void RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) = 0;
    // The descriptions come back with their lock state.
    virtual bool RecordsLock(TRef<IRecordLockInfos>& ALockInfos) = 0;
    virtual bool RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALockInfos) = 0;

    // Documents and files
    virtual void DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                             IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn,
                             ILogAttributes* AChangeLog) = 0;
    virtual void DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QString& AVersionID, IParameters* AAttributes,
                              IFileTransfer* AFileTransfer, bool ACheckIn, bool AUnlockRecord,
                              ILogAttributes* AChangeLog) = 0;
    virtual void DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                bool AUnlockRecord, ILogAttributes* AChangeLog) = 0;
    // Checks the working version in as a new version.
    virtual void DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 const QString& AWorkingVersionID, int32_t AVersionMajor,
                                 int32_t AVersionMinor, const QString& AVersionComment) = 0;
    // Checks a version out as a working version.
    virtual TRef<IData> DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                         const QString& AID, const QString& AVersionID,
                                         const QString& AWorkingVersionID, const QString& ADisplayLabel) = 0;
    // Discards the working version.
    virtual void DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                      const QString& AWorkingVersionID) = 0;
    virtual void DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  const QStringList& AVersionIDs) = 0;
    virtual void DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QStringList& AVersionIDs) = 0;
    virtual TDataArray DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                            IStorage* AStorage, const QString& AID) = 0;
    // The files of a version.
    virtual TRef<IData> FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                  const QString& AVersionID) = 0;
    // The versions of a file.
    virtual TRef<IData> FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                         IStorage* AStorage, const QString& AFileID) = 0;
    // Fetches an archived file into a local file, with its extension and flags when asked.
    virtual void FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                              const QString& ArchiveID, QString& AFilePath, bool ARetrieveFileExt,
                              QString& AFileExt, bool ARetrieveFileFlags, TDocumentFileFlags& AFileFlags) = 0;

    // AI requests and apps
    // Sends an AI request; the result identifies it.
    virtual QString AIAsk(const QString& AInput) = 0;
    // Whether the answer is ready, with the answer.
    virtual bool AIAnswer(const QString& ARequestID, bool AFullResponse, QString& AOutput) = 0;
    // Calls a method of the server's tool protocol endpoint.
    virtual QString AIMcpCall(const QString& AMethod, const QString& AParams) = 0;
    // Runs an app on the server, waiting for its result when asked.
    virtual void AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                        const QString& ALangs, bool AWait, QString* AResult, QString* AMeta) = 0;
    // Restarts the server's app runners.
    virtual void ResetAppRunners() = 0;

    // Remarks
    virtual void RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                           TDateTime ADate, const QString& ARemarkText) = 0;
    // Deletes the remark of that time.
    virtual void RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                              TDateTime ADate) = 0;
    virtual TRef<IData> RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                    const QString& ARecordID) = 0;

    // Server settings
    virtual void SettingsUpdate(const QString& AName, const QString& AValue) = 0;
    virtual void SettingsDelete(const QString& AName) = 0;
    virtual TRef<IData> SettingsRead() = 0;

    // The session itself
    // The time of the session's last request.
    virtual TDateTime GetLastRequestAt() = 0;
    virtual void SetLastRequestAt(TDateTime Value) = 0;
    // The records locked on the server.
    virtual TRef<IRecordLockInfos> GetLockedRecords() = 0;
    // The open sessions with their statistics.
    virtual TRef<ILoggedUsers> GetLoggedUsers() = 0;
    // Sends a message to a session, a user or a computer; APropagated marks a message already
    // forwarded between servers.
    virtual void PostServerMessage(int64_t ASessionID, const QString& AGranteeName, const QString& AComputer,
                                   IServerMessage* AMessage, bool APropagated) = 0;
    virtual void ServerRestart() = 0;
    // Makes the server's scheduler check its jobs now.
    virtual void SchedulerRecheck() = 0;
    virtual TRef<ISessionEventDispatcher> GetEventDispatcher() = 0;
};

// The client's session.
// GUID {97903F0E-F9AE-4BC3-BCAB-A0D856D16041}
class IClientSession : public virtual ISession {
public:
    // Whether the connection to the server uses TLS.
    virtual bool IsSecureConnection() = 0;
};
