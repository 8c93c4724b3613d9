// A session for the tests of the data-class model: it knows its grantee and refuses every other
// operation, since the model asks a session only for the user it runs for.
#pragma once

#include "Common.Interfaces.h"
#include "TestDataClasses.h"

class TTestSessionGrantee : public TTestGrantee, public virtual ISessionGrantee {
    Q_GADGET
    QV_OBJECT(TTestSessionGrantee)
public:
    using TTestGrantee::TTestGrantee;
    QString GetGranteeComputer() override { return {}; }
    QString GetGranteeComputerUID() override { return {}; }
    QString GetGranteeApplicationType() override { return {}; }
    TDateTime GetGranteeLastLoginAt() override { return NoDate; }
};

class TTestSession : public TInterfacedObject, public virtual ISession {
    Q_GADGET
    QV_OBJECT(TTestSession)
public:
    // nullptr: a session without grantee.
    explicit TTestSession(TTestSessionGrantee* grantee) : fGrantee(grantee) {}

    int64_t ID() override { return 0; }
    int64_t CreatedAt() override { Unused(); }
    QString System() override { Unused(); }
    TRef<INamedProperties> ServerInfo() override { Unused(); }
    TDateTime ServerTime() override { Unused(); }
    TRef<ISessionGrantee> Grantee() override { return fGrantee; }
    TRef<ITransactions> Transactions() override { Unused(); }
    TRef<ITransaction> AcquireTransaction() override { Unused(); }
    TRef<ISessionDiagnostics> GetDiagnostics() override { Unused(); }
    void SetDiagnostics(ISessionDiagnostics*) override { Unused(); }
    TRef<IData> ExecuteSQL(ITransaction*, const TStorageArray&, const QString&, IParameters*) override {
        Unused();
    }
    TRef<IData> ExecuteSQLProcedure(ITransaction*, const TStorageArray&, const QString&,
                                    IParameters*) override {
        Unused();
    }
    TRef<IData> StoragesRead() override { Unused(); }
    TRef<IData> StoragesRead(const QString&) override { Unused(); }
    void StorageAdd(const QString&, TStorageType, const QString&, const QString&, const QString&, bool, bool,
                    const QString&, const QString&, const QString&, const QString&, const QString&,
                    const QString&, bool, const QString&, int32_t, const QString&, const QString&,
                    const QString&, const QString&, const QString&, int32_t) override {
        Unused();
    }
    void StorageEdit(const QString&, TStorageType, const QString&, const QString&, const QString&, bool, bool,
                     const QString&, const QString&, const QString&, const QString&, const QString&,
                     const QString&, bool, const QString&, int32_t, const QString&, const QString&,
                     const QString&, const QString&, const QString&, int32_t) override {
        Unused();
    }
    void StorageDelete(const QString&) override { Unused(); }
    bool StorageTestFileStorageConnection(const QString&) override { Unused(); }
    bool StorageTestDataStorageConnection(const QString&) override { Unused(); }
    bool StorageBackupDataStorage(const QString&, const QString&) override { Unused(); }
    bool StorageBackupFileStorage(const QString&, const QString&) override { Unused(); }
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass*, IStorage*, bool, bool,
                                                 TStringDynArray*) override {
        Unused();
    }
    bool DataClassStorageDetach(IDataClass*, IStorage*, bool, TStringDynArray*) override { Unused(); }
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass*, IStorage*, TSchemaKinds,
                                                 TStringDynArray*) override {
        Unused();
    }
    QString DataClassStorageCreateDDL(IDataClass*, IStorage*, TSchemaKinds) override { Unused(); }
    QString DataClassStorageAlterDDL(IDataClass*, IStorage*, TSchemaKinds) override { Unused(); }
    void DataClassStorageUpdate(IDataClass*, IStorage*, bool) override { Unused(); }
    TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass*, IStorage*, const TStringDynArray&,
                                               const TStringDynArray&, TStringDynArray*) override {
        Unused();
    }
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass*, IStorage*, const TStringDynArray&,
                                              const TStringDynArray&, TStringDynArray*) override {
        Unused();
    }
    TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass*, IStorage*, const TStringDynArray&,
                                                 const TStringDynArray&, TStringDynArray*) override {
        Unused();
    }
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass*, IStorage*) override { Unused(); }
    void DataClassDocumentSchema(IDataClass*, IStorage*) override { Unused(); }
    void DataClassAccessSchema(IDataClass*, IStorage*) override { Unused(); }
    TRef<IData> GeneratorsRead() override { Unused(); }
    void GeneratorAdd(const QString&, const QString&, const QString&, int32_t, int32_t) override { Unused(); }
    void GeneratorEdit(const QString&, const QString&, const QString&, int32_t, int32_t, bool) override {
        Unused();
    }
    void GeneratorDelete(const QString&, const QString&) override { Unused(); }
    TVariant GeneratorNextValue(const QString&) override { Unused(); }
    TRef<IData> SearchesRead(const QString&) override { Unused(); }
    void SearchAdd(const QString&, IParameters*, TStream*) override { Unused(); }
    void SearchEdit(const QString&, IParameters*, TStream*) override { Unused(); }
    void SearchDelete(const QString&) override { Unused(); }
    void SearchGetDefinition(const QString&, TStream*) override { Unused(); }
    void SearchSetDefinition(const QString&, TStream*) override { Unused(); }
    TRef<IData> GranteesRead() override { Unused(); }
    TRef<IData> GranteesRead(int16_t) override { Unused(); }
    void GranteeAdd(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                    const QString&, const QString&, const QString&, const QString&, int32_t) override {
        Unused();
    }
    void GranteeEdit(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                     const QString&, const QString&, const QString&, const QString&, int32_t) override {
        Unused();
    }
    void GranteeDelete(const QString&) override { Unused(); }
    TRef<IData> GranteeMembersRead(const QString&, const QString&) override { Unused(); }
    TRef<IData> GranteeMemberOfRead(const QString&, const QString&) override { Unused(); }
    void GranteeRelationAdd(const QString&, const QString&) override { Unused(); }
    void GranteeRelationDelete(const QString&, const QString&) override { Unused(); }
    TDataArray GranteeLogin(const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&) override {
        Unused();
    }
    void GranteeLogOut() override { Unused(); }
    void GranteeChangePassword(const QString&, const QString&, const QString&) override { Unused(); }
    void GranteeResetPassword(const QString&, const QString&) override { Unused(); }
    void GranteeChangeLanguage(const QString&, const QString&) override { Unused(); }
    QString CheckForOpenedSessions() override { Unused(); }
    void EndSession(int64_t) override { Unused(); }
    QString RightsOnObjectRead(IDataClass*, const QString&) override { Unused(); }
    void RightsOnObjectGrant(IDataClass*, const QString&, const QString&, const QByteArray&) override {
        Unused();
    }
    void RightsOnObjectRevoke(IDataClass*, const QString&, const QString&, const QByteArray&) override {
        Unused();
    }
    void DataClassAdd(ITransaction*, const QString&, IParameters*, TStream*, TStream*, TStream*,
                      IFileTransfer*, ILogAttributes*) override {
        Unused();
    }
    void DataClassEdit(ITransaction*, const QString&, const QString&, IParameters*, TStream*, TStream*,
                       TStream*, IFileTransfer*, bool, ILogAttributes*) override {
        Unused();
    }
    void DataClassDelete(ITransaction*, const QString&, const QString&, ILogAttributes*) override {
        Unused();
    }
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction*, IDataClass*, TDateTime) override { Unused(); }
    void DataClassSetMetadata(ITransaction*, IDataClass*, const QString&, const QString&,
                              const QString&) override {
        Unused();
    }
    void DataClassSaveScript(ITransaction*, IDataClass*, TStream*) override { Unused(); }
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass*,
                                         TDataClassTypes::DependencyRelation) override {
        Unused();
    }
    void DataClassDependencyEdit(ITransaction*, const QString&, const QString&, IDataClass*, const QString&,
                                 IDataClass*, const QString&, TDataClassTypes::DependencyType,
                                 TDataClassTypes::DependencyRelation, int32_t) override {
        Unused();
    }
    TRef<IData> RecordRead(ITransaction*, IStorage*, const QString&) override { Unused(); }
    TRef<IData> RecordRead(ITransaction*, IDataClass*, IStorage*, const QString&) override { Unused(); }
    TRef<IData> RecordRead(ITransaction*, IDataClass*, bool, const QString&) override { Unused(); }
    TDataArray RecordsRead(ITransaction*, IDataClass*, IStorage*, bool, ICondition*, ISorting*, int32_t,
                           bool) override {
        Unused();
    }
    void RecordAdd(ITransaction*, IDataClass*, const QString&, IParameters*, ILogAttributes*) override {
        Unused();
    }
    void RecordEdit(ITransaction*, IDataClass*, const QString&, IParameters*, bool,
                    ILogAttributes*) override {
        Unused();
    }
    void RecordDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) override {
        Unused();
    }
    void RecordReplace(ITransaction*, IDataClass*, const QString&, const QString&, bool) override {
        Unused();
    }
    void RecordMarkAsRead(ITransaction*, IDataClass*, const QString&, TDateTime) override { Unused(); }
    void RecordFinalize(ITransaction*, IDataClass*, const QString&) override { Unused(); }
    bool RecordsLock(TRef<IRecordLockInfos>&) override { Unused(); }
    bool RecordsUnlock(bool, TRef<IRecordLockInfos>&) override { Unused(); }
    void DocumentAdd(ITransaction*, IDataClass*, const QString&, IParameters*, IFileTransfer*, bool,
                     ILogAttributes*) override {
        Unused();
    }
    void DocumentEdit(ITransaction*, IDataClass*, const QString&, const QString&, IParameters*,
                      IFileTransfer*, bool, bool, ILogAttributes*) override {
        Unused();
    }
    void DocumentDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) override {
        Unused();
    }
    void DocumentCheckIn(ITransaction*, IDataClass*, const QString&, const QString&, int32_t, int32_t,
                         const QString&) override {
        Unused();
    }
    TRef<IData> DocumentCheckOut(ITransaction*, IDataClass*, const QString&, const QString&, const QString&,
                                 const QString&) override {
        Unused();
    }
    void DocumentUndoCheckOut(ITransaction*, IDataClass*, const QString&, const QString&) override {
        Unused();
    }
    void DocumentFinalize(ITransaction*, IDataClass*, const QString&, const QStringList&) override {
        Unused();
    }
    void DocumentPack(ITransaction*, IDataClass*, const QString&, const QStringList&) override { Unused(); }
    TDataArray DocumentVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        Unused();
    }
    TRef<IData> FilesRead(ITransaction*, IDataClass*, IStorage*, const QString&) override { Unused(); }
    TRef<IData> FileVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) override { Unused(); }
    void FileRetrieve(ITransaction*, IDataClass*, IStorage*, const QString&, QString&, bool, QString&, bool,
                      TDocumentFileFlags&) override {
        Unused();
    }
    QString AIAsk(const QString&) override { Unused(); }
    bool AIAnswer(const QString&, bool, QString&) override { Unused(); }
    QString AIMcpCall(const QString&, const QString&) override { Unused(); }
    void AppRun(const QString&, const QString&, const QString&, const QString&, bool, QString*,
                QString*) override {
        Unused();
    }
    void ResetAppRunners() override { Unused(); }
    void RemarkAdd(ITransaction*, IDataClass*, const QString&, TDateTime, const QString&) override {
        Unused();
    }
    void RemarkDelete(ITransaction*, IDataClass*, const QString&, TDateTime) override { Unused(); }
    TRef<IData> RemarksRead(ITransaction*, IDataClass*, IStorage*, const QString&) override { Unused(); }
    void SettingsUpdate(const QString&, const QString&) override { Unused(); }
    void SettingsDelete(const QString&) override { Unused(); }
    TRef<IData> SettingsRead() override { Unused(); }
    TDateTime GetLastRequestAt() override { Unused(); }
    void SetLastRequestAt(TDateTime) override { Unused(); }
    TRef<IRecordLockInfos> GetLockedRecords() override { Unused(); }
    TRef<ILoggedUsers> GetLoggedUsers() override { Unused(); }
    void PostServerMessage(int64_t, const QString&, const QString&, IServerMessage*, bool) override {
        Unused();
    }
    void ServerRestart() override { Unused(); }
    void SchedulerRecheck() override { Unused(); }
    TRef<ISessionEventDispatcher> GetEventDispatcher() override { Unused(); }

private:
    [[noreturn]] static void Unused() { throw Exception(QStringLiteral("not offered by the test session")); }

    TRef<ISessionGrantee> fGrantee;
};
