// A session for the tests of the data-class model: it knows its grantee and refuses every other
// operation, since the model asks a session only for the user it runs for.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/tests/TestDataClasses.h"

class TTestSessionGrantee : public TTestGrantee, public virtual ISessionGrantee {
    // Q_GADGET gives the class a static meta-object although it is no QObject. moc has to process
    // this header, since the definition of that meta-object comes from its output.
    Q_GADGET
    QV_OBJECT(TTestSessionGrantee)
public:
    using TTestGrantee::TTestGrantee;
    // The login details answer with empty values where the session would throw: code that looks at
    // its user may read all of them, and a refusal here would stop it for a detail no test set.
    QString GetGranteeComputer() override { return {}; }
    QString GetGranteeComputerUID() override { return {}; }
    QString GetGranteeApplicationType() override { return {}; }
    // A fixed value instead of the current time, so what a test reads here does not depend on when
    // it runs.
    TDateTime GetGranteeLastLoginAt() override { return NoDate; }
};

// The base of the tests' sessions: every operation refuses, naming itself, so a test that reaches
// one its session does not offer says which. A test session overrides what it answers.
class TRefusingSession : public TInterfacedObject, public virtual ISession {
public:
    // __func__ is the bare name of the enclosing method, so this one throws "ID is not offered by
    // the test session". No return statement follows, although a value is declared, because Refuse
    // is [[noreturn]]; the same holds for the other overrides that return something.
    int64_t ID() override { Refuse(__func__); }
    int64_t CreatedAt() override { Refuse(__func__); }
    QString System() override { Refuse(__func__); }
    TRef<INamedProperties> ServerInfo() override { Refuse(__func__); }
    TDateTime ServerTime() override { Refuse(__func__); }
    TRef<ISessionGrantee> Grantee() override { Refuse(__func__); }
    TRef<ITransactions> Transactions() override { Refuse(__func__); }
    // The throw comes before any transaction exists, so the caller has nothing to commit, roll
    // back or release.
    TRef<ITransaction> AcquireTransaction() override { Refuse(__func__); }
    TRef<ISessionDiagnostics> GetDiagnostics() override { Refuse(__func__); }
    void SetDiagnostics(ISessionDiagnostics*) override { Refuse(__func__); }
    // The parameters stay unnamed because none is looked at: a null transaction, an empty storage
    // list and a valid statement all meet the same refusal.
    TRef<IData> ExecuteSQL(ITransaction*, const TStorageArray&, const QString&, IParameters*) override {
        Refuse(__func__);
    }
    TRef<IData> ExecuteSQLProcedure(ITransaction*, const TStorageArray&, const QString&,
                                    IParameters*) override {
        Refuse(__func__);
    }
    TRef<IData> StoragesRead() override { Refuse(__func__); }
    // Both overloads report "StoragesRead", as __func__ carries no parameter types. A derived
    // session that overrides one of them hides the other for calls made through its own type;
    // calls through ISession still reach both.
    TRef<IData> StoragesRead(const QString&) override { Refuse(__func__); }
    // The long parameter list has to follow ISession type by type. With override, a change there
    // stops the compilation here instead of leaving an unrelated method that nobody calls through
    // the interface.
    void StorageAdd(const QString&, TStorageType, const QString&, const QString&, const QString&, bool, bool,
                    const QString&, const QString&, const QString&, const QString&, const QString&,
                    const QString&, bool, const QString&, int32_t, const QString&, const QString&,
                    const QString&, const QString&, const QString&, int32_t) override {
        Refuse(__func__);
    }
    void StorageEdit(const QString&, TStorageType, const QString&, const QString&, const QString&, bool, bool,
                     const QString&, const QString&, const QString&, const QString&, const QString&,
                     const QString&, bool, const QString&, int32_t, const QString&, const QString&,
                     const QString&, const QString&, const QString&, int32_t) override {
        Refuse(__func__);
    }
    void StorageDelete(const QString&) override { Refuse(__func__); }
    // The refusal is an exception and not false, so a test cannot take an operation that is not
    // offered for a connection that failed. The same goes for the other bool operations.
    bool StorageTestFileStorageConnection(const QString&) override { Refuse(__func__); }
    bool StorageTestDataStorageConnection(const QString&) override { Refuse(__func__); }
    bool StorageBackupDataStorage(const QString&, const QString&) override { Refuse(__func__); }
    bool StorageBackupFileStorage(const QString&, const QString&) override { Refuse(__func__); }
    // The array behind the last pointer is not written, and the pointer itself is not followed, so
    // it may be null.
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass*, IStorage*, bool, bool,
                                                 TStringDynArray*) override {
        Refuse(__func__);
    }
    bool DataClassStorageDetach(IDataClass*, IStorage*, bool, TStringDynArray*) override { Refuse(__func__); }
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass*, IStorage*, TSchemaKinds,
                                                 TStringDynArray*) override {
        Refuse(__func__);
    }
    // Throwing keeps a test from comparing against an empty statement text and passing for the
    // wrong reason.
    QString DataClassStorageCreateDDL(IDataClass*, IStorage*, TSchemaKinds) override { Refuse(__func__); }
    QString DataClassStorageAlterDDL(IDataClass*, IStorage*, TSchemaKinds) override { Refuse(__func__); }
    void DataClassStorageUpdate(IDataClass*, IStorage*, bool) override { Refuse(__func__); }
    TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass*, IStorage*, const TStringDynArray&,
                                               const TStringDynArray&, TStringDynArray*) override {
        Refuse(__func__);
    }
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass*, IStorage*, const TStringDynArray&,
                                              const TStringDynArray&, TStringDynArray*) override {
        Refuse(__func__);
    }
    TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass*, IStorage*, const TStringDynArray&,
                                                 const TStringDynArray&, TStringDynArray*) override {
        Refuse(__func__);
    }
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass*, IStorage*) override { Refuse(__func__); }
    void DataClassDocumentSchema(IDataClass*, IStorage*) override { Refuse(__func__); }
    void DataClassAccessSchema(IDataClass*, IStorage*) override { Refuse(__func__); }
    TRef<IData> GeneratorsRead() override { Refuse(__func__); }
    void GeneratorAdd(const QString&, const QString&, const QString&, int32_t, int32_t) override {
        Refuse(__func__);
    }
    void GeneratorEdit(const QString&, const QString&, const QString&, int32_t, int32_t, bool) override {
        Refuse(__func__);
    }
    void GeneratorDelete(const QString&, const QString&) override { Refuse(__func__); }
    // No counter is kept here. A test whose code draws new values needs a session that overrides
    // this with a sequence of its own.
    TVariant GeneratorNextValue(const QString&) override { Refuse(__func__); }
    TRef<IData> SearchesRead(const QString&) override { Refuse(__func__); }
    void SearchAdd(const QString&, IParameters*, TStream*) override { Refuse(__func__); }
    void SearchEdit(const QString&, IParameters*, TStream*) override { Refuse(__func__); }
    void SearchDelete(const QString&) override { Refuse(__func__); }
    // Nothing is written to the stream and its position does not move before the exception leaves.
    void SearchGetDefinition(const QString&, TStream*) override { Refuse(__func__); }
    void SearchSetDefinition(const QString&, TStream*) override { Refuse(__func__); }
    TRef<IData> GranteesRead() override { Refuse(__func__); }
    TRef<IData> GranteesRead(int16_t) override { Refuse(__func__); }
    void GranteeAdd(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                    const QString&, const QString&, const QString&, const QString&, int32_t) override {
        Refuse(__func__);
    }
    void GranteeEdit(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                     const QString&, const QString&, const QString&, const QString&, int32_t) override {
        Refuse(__func__);
    }
    void GranteeDelete(const QString&) override { Refuse(__func__); }
    TRef<IData> GranteeMembersRead(const QString&, const QString&) override { Refuse(__func__); }
    TRef<IData> GranteeMemberOfRead(const QString&, const QString&) override { Refuse(__func__); }
    void GranteeRelationAdd(const QString&, const QString&) override { Refuse(__func__); }
    void GranteeRelationDelete(const QString&, const QString&) override { Refuse(__func__); }
    // Names and passwords passed in do not reach the exception text, which is built from the
    // operation's name alone.
    TDataArray GranteeLogin(const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&) override {
        Refuse(__func__);
    }
    void GranteeLogOut() override { Refuse(__func__); }
    void GranteeChangePassword(const QString&, const QString&, const QString&) override { Refuse(__func__); }
    void GranteeResetPassword(const QString&, const QString&) override { Refuse(__func__); }
    void GranteeChangeLanguage(const QString&, const QString&) override { Refuse(__func__); }
    QString CheckForOpenedSessions() override { Refuse(__func__); }
    void EndSession(int64_t) override { Refuse(__func__); }
    // The server grants nothing beyond the lists the test's records carry.
    QString RightsOnObjectRead(IDataClass*, const QString&) override { return {}; }
    // Reading rights gives an empty answer, but changing them is refused: a grant that was
    // silently dropped would let a test go on as if the right existed.
    void RightsOnObjectGrant(IDataClass*, const QString&, const QString&, const QByteArray&) override {
        Refuse(__func__);
    }
    void RightsOnObjectRevoke(IDataClass*, const QString&, const QString&, const QByteArray&) override {
        Refuse(__func__);
    }
    // The streams, the file transfer and the log attributes are neither read nor released here, so
    // they remain the caller's to clean up while the exception unwinds.
    void DataClassAdd(ITransaction*, const QString&, IParameters*, TStream*, TStream*, TStream*,
                      IFileTransfer*, ILogAttributes*) override {
        Refuse(__func__);
    }
    void DataClassEdit(ITransaction*, const QString&, const QString&, IParameters*, TStream*, TStream*,
                       TStream*, IFileTransfer*, bool, ILogAttributes*) override {
        Refuse(__func__);
    }
    void DataClassDelete(ITransaction*, const QString&, const QString&, ILogAttributes*) override {
        Refuse(__func__);
    }
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction*, IDataClass*, TDateTime) override {
        Refuse(__func__);
    }
    void DataClassSetMetadata(ITransaction*, IDataClass*, const QString&, const QString&,
                              const QString&) override {
        Refuse(__func__);
    }
    void DataClassSaveScript(ITransaction*, IDataClass*, TStream*) override { Refuse(__func__); }
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass*,
                                         TDataClassTypes::DependencyRelation) override {
        Refuse(__func__);
    }
    void DataClassDependencyEdit(ITransaction*, const QString&, const QString&, IDataClass*, const QString&,
                                 IDataClass*, const QString&, TDataClassTypes::DependencyType,
                                 TDataClassTypes::DependencyRelation, int32_t) override {
        Refuse(__func__);
    }
    TRef<IData> RecordRead(ITransaction*, IStorage*, const QString&) override { Refuse(__func__); }
    TRef<IData> RecordRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        Refuse(__func__);
    }
    // This overload differs from the one above in its third parameter alone. A pointer of a type
    // unrelated to IStorage converts to bool and would select this one without an error.
    TRef<IData> RecordRead(ITransaction*, IDataClass*, bool, const QString&) override { Refuse(__func__); }
    // A refusal and not an empty array, so a test that expects no records cannot pass merely
    // because nothing was read.
    TDataArray RecordsRead(ITransaction*, IDataClass*, IStorage*, bool, ICondition*, ISorting*, int32_t,
                           bool) override {
        Refuse(__func__);
    }
    void RecordAdd(ITransaction*, IDataClass*, const QString&, IParameters*, ILogAttributes*) override {
        Refuse(__func__);
    }
    void RecordEdit(ITransaction*, IDataClass*, const QString&, IParameters*, bool,
                    ILogAttributes*) override {
        Refuse(__func__);
    }
    void RecordDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) override {
        Refuse(__func__);
    }
    void RecordReplace(ITransaction*, IDataClass*, const QString&, const QString&, bool) override {
        Refuse(__func__);
    }
    void RecordMarkAsRead(ITransaction*, IDataClass*, const QString&, TDateTime) override {
        Refuse(__func__);
    }
    void RecordFinalize(ITransaction*, IDataClass*, const QString&) override { Refuse(__func__); }
    // The reference parameter keeps what the caller put in it, and no lock is taken, so there is
    // nothing for RecordsUnlock to undo.
    bool RecordsLock(TRef<IRecordLockInfos>&) override { Refuse(__func__); }
    bool RecordsUnlock(bool, TRef<IRecordLockInfos>&) override { Refuse(__func__); }
    void DocumentAdd(ITransaction*, IDataClass*, const QString&, IParameters*, IFileTransfer*, bool,
                     ILogAttributes*) override {
        Refuse(__func__);
    }
    void DocumentEdit(ITransaction*, IDataClass*, const QString&, const QString&, IParameters*,
                      IFileTransfer*, bool, bool, ILogAttributes*) override {
        Refuse(__func__);
    }
    void DocumentDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) override {
        Refuse(__func__);
    }
    void DocumentCheckIn(ITransaction*, IDataClass*, const QString&, const QString&, int32_t, int32_t,
                         const QString&) override {
        Refuse(__func__);
    }
    TRef<IData> DocumentCheckOut(ITransaction*, IDataClass*, const QString&, const QString&, const QString&,
                                 const QString&) override {
        Refuse(__func__);
    }
    void DocumentUndoCheckOut(ITransaction*, IDataClass*, const QString&, const QString&) override {
        Refuse(__func__);
    }
    void DocumentFinalize(ITransaction*, IDataClass*, const QString&, const QStringList&) override {
        Refuse(__func__);
    }
    void DocumentPack(ITransaction*, IDataClass*, const QString&, const QStringList&) override {
        Refuse(__func__);
    }
    TDataArray DocumentVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        Refuse(__func__);
    }
    TRef<IData> FilesRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        Refuse(__func__);
    }
    TRef<IData> FileVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        Refuse(__func__);
    }
    // The two texts and the flags passed by reference keep their earlier values; code that catches
    // the exception must not read them as results.
    void FileRetrieve(ITransaction*, IDataClass*, IStorage*, const QString&, QString&, bool, QString&, bool,
                      TDocumentFileFlags&) override {
        Refuse(__func__);
    }
    QString AIAsk(const QString&) override { Refuse(__func__); }
    bool AIAnswer(const QString&, bool, QString&) override { Refuse(__func__); }
    QString AIMcpCall(const QString&, const QString&) override { Refuse(__func__); }
    // The two output pointers are not followed, so null is accepted and texts already there stay
    // as they were.
    void AppRun(const QString&, const QString&, const QString&, const QString&, bool, QString*,
                QString*) override {
        Refuse(__func__);
    }
    void ResetAppRunners() override { Refuse(__func__); }
    void RemarkAdd(ITransaction*, IDataClass*, const QString&, TDateTime, const QString&) override {
        Refuse(__func__);
    }
    void RemarkDelete(ITransaction*, IDataClass*, const QString&, TDateTime) override { Refuse(__func__); }
    TRef<IData> RemarksRead(ITransaction*, IDataClass*, IStorage*, const QString&) override {
        Refuse(__func__);
    }
    void SettingsUpdate(const QString&, const QString&) override { Refuse(__func__); }
    void SettingsDelete(const QString&) override { Refuse(__func__); }
    TRef<IData> SettingsRead() override { Refuse(__func__); }
    // Getter and setter both refuse, so no request time is stored; a session that offers one of
    // them should override the pair to keep them consistent.
    TDateTime GetLastRequestAt() override { Refuse(__func__); }
    void SetLastRequestAt(TDateTime) override { Refuse(__func__); }
    TRef<IRecordLockInfos> GetLockedRecords() override { Refuse(__func__); }
    TRef<ILoggedUsers> GetLoggedUsers() override { Refuse(__func__); }
    void PostServerMessage(int64_t, const QString&, const QString&, IServerMessage*, bool) override {
        Refuse(__func__);
    }
    void ServerRestart() override { Refuse(__func__); }
    void SchedulerRecheck() override { Refuse(__func__); }
    TRef<ISessionEventDispatcher> GetEventDispatcher() override { Refuse(__func__); }

protected:
    // Protected, so a derived session can refuse part of what it overrides, for example an
    // unexpected argument. Pass __func__ from the method's own body: inside a lambda it would read
    // "operator()". [[noreturn]] must stay true, since the callers that declare a result rely on
    // control not coming back. The name is read as Latin-1, which fits the plain ASCII method
    // names used here.
    [[noreturn]] static void Refuse(const char* AOperation) {
        throw Exception(QLatin1String(AOperation) + QStringLiteral(" is not offered by the test session"));
    }
};

// The smallest usable session: everything but the two overrides below still throws. A test that
// needs one more operation can derive from this class, or from the refusing base, and override
// that operation.
class TTestSession : public TRefusingSession {
    Q_GADGET
    QV_OBJECT(TTestSession)
public:
    // nullptr: a session without grantee.
    explicit TTestSession(TTestSessionGrantee* grantee) : fGrantee(grantee) {}

    // The id is a constant, so two of these sessions cannot be told apart by it.
    int64_t ID() override { return 0; }
    // The result is null when the session was made with nullptr, and that is an answer, not a
    // refusal; code under test has to handle a session without a user.
    TRef<ISessionGrantee> Grantee() override { return fGrantee; }

private:
    // Held as the interface type although the constructor takes the concrete class. That
    // conversion needs the full definition of TTestSessionGrantee, which is why the grantee is
    // declared earlier in the header.
    TRef<ISessionGrantee> fGrantee;
};
