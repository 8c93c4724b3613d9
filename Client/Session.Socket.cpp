#include "Session.Socket.h"

#include "Common.Data.h"
#include "Common.Exception.h"
#include "Common.NamedProperties.h"
#include "Common.Parameters.h"
#include "Common.Security.h"
#include "Common.Stream.h"
#include "Socket.Request.h"

#include <chrono>

namespace {

const QString SSessionClass = QString::fromLatin1(TClientSession::SClassName);

// The unit's start: the one request table of client and server is registered before the first
// request, and the server's errors come back as their own class, with their code (159 among them).
const bool UnitStarted = (RegisterRequestMappings(), EBaseError::RegisterException<EServerError>(),
                          EBaseError::RegisterException<EClientError>(), true);

int64_t TickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Text(IData* ATable, const char* AField) {
    return V2Str(ATable->GetValueByName(0, QLatin1String(AField)));
}

// The tables attached to a response, one per attachment in order; an empty attachment gives an
// empty table.
TDataArray Tables(TSocketResponse& AResponse) {
    TDataArray tables;
    if (!AResponse.IsDataStored()) return tables;
    TLargeDataList& data = *AResponse.GetData();
    for (int32_t i = 0; i < data.Count(); ++i) {
        const TRef<TData> table = MakeRef<TData>();
        TLargeData* entry = data.Get(i);
        if (entry->GetSize() > 0) {
            TStream* stream = entry->GetStream();
            stream->SetPosition(0);
            table->LoadFromStream(*stream, dsfBinary);
        }
        tables.push_back(TRef<IData>(table.get()));
    }
    return tables;
}

TRef<TParameters> Params(std::initializer_list<std::pair<const char*, TVariant>> AValues) {
    TRef<TParameters> params = MakeRef<TParameters>();
    for (const auto& [name, value] : AValues)
        params->Add(QLatin1String(name), value);
    return params;
}

} // namespace

void ParseServerAddress(const QString& ASystem, QString& AHost, int32_t& APort) {
    const qsizetype colon = ASystem.indexOf(u':');
    AHost = colon >= 0 ? ASystem.left(colon) : ASystem;
    APort = DefaultServerPort;
    if (colon < 0) return;
    const QString text = ASystem.mid(colon + 1);
    bool ok = false;
    APort = text.toInt(&ok);
    if (!ok) throw EConvertError(Format("'%s' is not a valid integer value", text));
}

TVariant GetStorageNames(const TStorageArray& AStorages) {
    TVariant names = TVariant::CreateArray(varOleStr, 0, int32_t(AStorages.size()) - 1);
    for (size_t i = 0; i < AStorages.size(); ++i)
        names.PutElement(int32_t(i), TVariant::FromOleStr(AStorages[i]->GetName()));
    return names;
}

// ---------------------------------------------------------------------------------------------
// The connection

TClientSession::TClientSession()
    : fCreatedAt(TickCount()), fEventDispatcher(MakeRef<TEventDispatcher>(this)) {
    CreateSocketClientConnection();
}

TClientSession::~TClientSession() {
    fSocketConnection.reset();
    fEventDispatcher->SetSession(nullptr);
}

void TClientSession::CreateSocketClientConnection() {
    auto connection = std::make_unique<TSocketClientConnection>();
    connection->SetOnReconnect([this](TSocketClientConnection* ASender) { OnReconnect(ASender); });
    connection->SetOnServerMessage([this](TSocketClientConnection* ASender, IServerMessage* AMessage) {
        OnServerMessage(ASender, AMessage);
    });
    connection->SetAllowUnencrypted(fAllowUnencrypted);
    connection->SetTrustedCertificateFile(fTrustedCertificateFile);
    if (fSocketConnection) {
        connection->SetDiagnostics(fSocketConnection->Diagnostics().get());
        connection->SetEnableServerMessages(fSocketConnection->EnableServerMessages());
        connection->SetKeepAlive(fSocketConnection->KeepAlive());
        connection->SetRequireEncryption(fSocketConnection->RequireEncryption());
    }
    fSocketConnection = std::move(connection);
}

void TClientSession::ConnectSocketClientConnection() {
    QString host;
    int32_t port = DefaultServerPort;
    ParseServerAddress(fSystem, host, port);
    fSocketConnection->SetHost(host);
    fSocketConnection->SetPort(port);
    fSocketConnection->SetApplicationType(fGranteeApplicationType);
    fSocketConnection->Connect();
    fSocketConnection->SetKeepAlive(fGranteeApplicationType == QStringView(SDesktopApplicationType));
}

void TClientSession::SetAllowUnencrypted(bool AValue) {
    fAllowUnencrypted = AValue;
    fSocketConnection->SetAllowUnencrypted(AValue);
}

void TClientSession::SetTrustedCertificateFile(const QString& AFile) {
    fTrustedCertificateFile = AFile;
    fSocketConnection->SetTrustedCertificateFile(AFile);
}

bool TClientSession::IsSecureConnection() {
    return fSocketConnection->UsingSSL();
}

TRef<ISessionDiagnostics> TClientSession::GetDiagnostics() {
    return fSocketConnection->Diagnostics();
}

void TClientSession::SetDiagnostics(ISessionDiagnostics* Value) {
    fSocketConnection->SetDiagnostics(Value);
}

TDateTime TClientSession::ServerTime() {
    return fSocketConnection->GetServerTime();
}

TDateTime TClientSession::GetLastRequestAt() {
    return fSocketConnection->LastRequestAt();
}

// ---------------------------------------------------------------------------------------------
// Login and logout

TDataArray TClientSession::GranteeLogin(const QString& ASystem, const QString& AUserName,
                                        const QString& APassword, const QString& AComputer,
                                        const QString& AComputerUID, const QString& AApplicationType) {
    return Login(ASystem, AUserName, APassword, AComputer, AComputerUID, AApplicationType, 0);
}

TDataArray TClientSession::Login(const QString& ASystem, const QString& AUserName, const QString& APassword,
                                 const QString& AComputer, const QString& AComputerUID,
                                 const QString& AApplicationType, int32_t AHop) {
    if (!fSocketConnection->Connected()) {
        fSystem = ASystem;
        fGranteeApplicationType = AApplicationType;
        // The server a login is sent on to must prove who it is: no plain connection to it.
        fSocketConnection->SetRequireEncryption(AHop > 0);
        try {
            try {
                ConnectSocketClientConnection();
            } catch (const std::exception&) {
                CreateSocketClientConnection();
                try {
                    ConnectSocketClientConnection();
                } catch (const std::exception&) {
                    CreateSocketClientConnection();
                    throw;
                }
            }
        } catch (const ETLSError& e) {
            if (AHop == 0 || e.VerificationFailed) throw;
            throw EClientError(SSessionClass, QStringLiteral("GranteeLogin"), -1, esError,
                               QStringLiteral("Login redirect to '%s' needs an encrypted connection"),
                               ASystem);
        }
    }
    const TRef<ISessionDiagnostics> diagnostics = fSocketConnection->Diagnostics();
    TSocketRequest request(fSocketConnection->TCPSocket(), diagnostics.get());
    TSocketResponse response(fSocketConnection->TCPSocket(), diagnostics.get());
    request.SetRid(RequestID::Login);
    request.SetTID(0);
    request.AddParam(QStringLiteral("serverHost"), TVariant(ASystem));
    request.AddParam(QStringLiteral("username"), TVariant(AUserName));
    request.AddParam(QStringLiteral("password"), TVariant(APassword));
    request.AddParam(QStringLiteral("NAME"), TVariant(AUserName));
    request.AddParam(QStringLiteral("PWD"), TVariant(APassword));
    request.AddParam(QStringLiteral("COMPUTER_NAME"), TVariant(AComputer));
    request.AddParam(QStringLiteral("COMPUTER_UID"), TVariant(AComputerUID));
    request.AddParam(QStringLiteral("APP_TYP"), TVariant(AApplicationType));
    fSocketConnection->PostRequest(request, response, true, false);

    const QString redirect = V2Str(response.Result(QStringLiteral("loginRedirect"), TVariant(QString())));
    if (!redirect.isEmpty()) {
        if (AHop >= MaxLoginRedirects)
            throw EClientError(SSessionClass, QStringLiteral("GranteeLogin"), -1, esError,
                               QStringLiteral("Login redirected more than %d times"), MaxLoginRedirects);
        fSocketConnection->Disconnect();
        return Login(redirect, AUserName, APassword, AComputer, AComputerUID, AApplicationType, AHop + 1);
    }
    if (!V2Bool(response.GetResults()->Value(QStringLiteral("loginSuccess")), false)) return {};

    TDataArray tables = Tables(response);
    fID = V2Int64(response.Result(QStringLiteral("sid"), TVariant(int64_t(0))), 0);
    if (!tables.empty() && tables.front()->GetRecordsCount() > 0) {
        IData* grantee = tables.front().get();
        fGranteeID = Text(grantee, "ID");
        fGranteeName = Text(grantee, "NAME");
        fGranteeDistinguishedName = Text(grantee, "DSDN");
        fGranteeLabel = Text(grantee, "LABEL");
        fGranteeDescription = Text(grantee, "DESCRIPTION");
        fGranteeEmail = Text(grantee, "EMAIL");
    }
    fGranteePassword = APassword;
    fGranteeComputer = AComputer;
    fGranteeComputerUID = AComputerUID;
    fGranteeApplicationType = AApplicationType;
    fGranteeLastLoginAt = NowUTC();
    // The built-in administrator's requests may run as long as they take, in every connection.
    if (fGranteeName.compare(QLatin1String(RootUserName), Qt::CaseInsensitive) == 0)
        SocketResponseTimeout = 0;
    return tables;
}

void TClientSession::OnReconnect(TSocketClientConnection*) {
    const TRef<TParameters> params = Params({{"sid", TVariant(fID)},
                                             {"username", TVariant(fGranteeName)},
                                             {"password", TVariant(fGranteePassword)},
                                             {"NAME", TVariant(fGranteeName)},
                                             {"PWD", TVariant(fGranteePassword)},
                                             {"COMPUTER_NAME", TVariant(fGranteeComputer)},
                                             {"COMPUTER_UID", TVariant(fGranteeComputerUID)},
                                             {"APP_TYP", TVariant(fGranteeApplicationType)},
                                             {"loginReason", TVariant(1)}});
    const TRef<TParameters> results = MakeRef<TParameters>();
    fSocketConnection->PostRequest(RequestID::Login, params.get(), results.get(), nullptr, false, 0, false);
    if (!V2Bool(results->Value(QStringLiteral("loginSuccess")), false))
        throw EClientError(SSessionClass, QStringLiteral("OnReconnect"), -1, esError,
                           QStringLiteral("User '%s' does not egsist in the system or is deactivated"),
                           fGranteeName);
}

void TClientSession::GranteeLogOut() {
    fSocketConnection->PostRequest(RequestID::Logout, nullptr, nullptr, nullptr, false, 0, true);
    fGranteeID.clear();
    fGranteeName.clear();
    fGranteeDistinguishedName.clear();
    fGranteeLabel.clear();
    fGranteeComputer.clear();
    fGranteeComputerUID.clear();
    fGranteeEmail.clear();
    if (fSocketConnection->Connected()) fSocketConnection->Disconnect();
}

// ---------------------------------------------------------------------------------------------
// The session's requests

QString TClientSession::CheckForOpenedSessions() {
    const TRef<TParameters> results = MakeRef<TParameters>();
    fSocketConnection->PostRequest(RequestID::SessionsRead, nullptr, results.get(), nullptr, false, 0, true);
    return V2Str(results->Value(QStringLiteral("openedSessions"), TVariant(QString())));
}

TRef<INamedProperties> TClientSession::ServerInfo() {
    const TRef<TParameters> results = MakeRef<TParameters>();
    fSocketConnection->PostRequest(RequestID::ServerInfo, nullptr, results.get(), nullptr, false, 0, true);
    const TRef<TNamedProperties> info = MakeRef<TNamedProperties>();
    info->FromString(V2Str(results->Value(QStringLiteral("systemInfo"))));
    return TRef<INamedProperties>(info.get());
}

void TClientSession::EndSession(int64_t AID) {
    const TRef<TServerMessage> message = MakeRef<TServerMessage>(ServerMessageSessionEnded, QString());
    PostServerMessage(AID, QString(), QString(), message.get(), false);
}

void TClientSession::PostServerMessage(int64_t ASessionID, const QString& AGranteeName,
                                       const QString& AComputer, IServerMessage* AMessage, bool APropagated) {
    const TRef<TParameters> params =
        Params({{"session", TVariant(ASessionID)},
                {"user", TVariant(AGranteeName)},
                {"host", TVariant(AComputer)},
                {"message", TVariant(AMessage ? AMessage->ToString() : QString())},
                {"propagated", TVariant(APropagated)}});
    fSocketConnection->PostRequest(RequestID::Message, params.get(), nullptr, nullptr, false, 0, true);
}

void TClientSession::ServerRestart() {
    fSocketConnection->PostRequest(RequestID::Restart, nullptr, nullptr, nullptr, false, 0, true);
}

void TClientSession::SchedulerRecheck() {
    fSocketConnection->PostRequest(RequestID::SchedulerCheck, nullptr, nullptr, nullptr, false, 0, true);
}

// ---------------------------------------------------------------------------------------------
// Server messages

TRef<ISessionEventDispatcher> TClientSession::GetEventDispatcher() {
    return TRef<ISessionEventDispatcher>(fEventDispatcher.get());
}

void TClientSession::OnServerMessage(TSocketClientConnection*, IServerMessage* AMessage) {
    fEventDispatcher->DoServerMessage(AMessage);
}

// ---------------------------------------------------------------------------------------------
// The grantee view: memberships are the logged user's object's to answer

bool TClientSession::IsMemberOf(const QString&) {
    throw Exception(QStringLiteral(
        "ISessionGrantee.IsMemberOf() is not available on the client side. Use LoggedUser.IsMemberOf()."));
}

bool TClientSession::IsAdministrator() {
    throw Exception(QStringLiteral("ISessionGrantee.IsAdministrator is not available on the client side. Use "
                                   "LoggedUser.IsAdministrator."));
}

bool TClientSession::IsDeveloper() {
    throw Exception(QStringLiteral(
        "ISessionGrantee.IsDeveloper is not available on the client side. Use LoggedUser.IsDeveloper."));
}

bool TClientSession::IsAnonymous() {
    throw Exception(QStringLiteral(
        "ISessionGrantee.IsAnonymous is not available on the client side. Use LoggedUser.IsAnonymous."));
}

// ---------------------------------------------------------------------------------------------
// Operations of the request families not built yet

void TClientSession::NotBuilt(const char* AOperation) {
    throw EClientError(SSessionClass, QLatin1String(AOperation), -1, esError,
                       QStringLiteral("%s is not available in this client yet"), QLatin1String(AOperation));
}

TRef<ITransactions> TClientSession::Transactions() {
    NotBuilt("Transactions");
}

TRef<ITransaction> TClientSession::AcquireTransaction() {
    NotBuilt("AcquireTransaction");
}

TRef<IData> TClientSession::ExecuteSQL(ITransaction*, const TStorageArray&, const QString&, IParameters*) {
    NotBuilt("ExecuteSQL");
}

TRef<IData> TClientSession::ExecuteSQLProcedure(ITransaction*, const TStorageArray&, const QString&,
                                                IParameters*) {
    NotBuilt("ExecuteSQLProcedure");
}

TRef<IData> TClientSession::StoragesRead() {
    NotBuilt("StoragesRead");
}

TRef<IData> TClientSession::StoragesRead(const QString&) {
    NotBuilt("StoragesRead");
}

void TClientSession::StorageAdd(const QString&, TStorageType, const QString&, const QString&, const QString&,
                                bool, bool, const QString&, const QString&, const QString&, const QString&,
                                const QString&, const QString&, bool, const QString&, int32_t, const QString&,
                                const QString&, const QString&, const QString&, const QString&, int32_t) {
    NotBuilt("StorageAdd");
}

void TClientSession::StorageEdit(const QString&, TStorageType, const QString&, const QString&, const QString&,
                                 bool, bool, const QString&, const QString&, const QString&, const QString&,
                                 const QString&, const QString&, bool, const QString&, int32_t,
                                 const QString&, const QString&, const QString&, const QString&,
                                 const QString&, int32_t) {
    NotBuilt("StorageEdit");
}

void TClientSession::StorageDelete(const QString&) {
    NotBuilt("StorageDelete");
}

bool TClientSession::StorageTestFileStorageConnection(const QString&) {
    NotBuilt("StorageTestFileStorageConnection");
}

bool TClientSession::StorageTestDataStorageConnection(const QString&) {
    NotBuilt("StorageTestDataStorageConnection");
}

bool TClientSession::StorageBackupDataStorage(const QString&, const QString&) {
    NotBuilt("StorageBackupDataStorage");
}

bool TClientSession::StorageBackupFileStorage(const QString&, const QString&) {
    NotBuilt("StorageBackupFileStorage");
}

TRef<ISchemaVerifies> TClientSession::DataClassStorageAttach(IDataClass*, IStorage*, bool, bool,
                                                             TStringDynArray*) {
    NotBuilt("DataClassStorageAttach");
}

bool TClientSession::DataClassStorageDetach(IDataClass*, IStorage*, bool, TStringDynArray*) {
    NotBuilt("DataClassStorageDetach");
}

TRef<ISchemaVerifies> TClientSession::DataClassStorageCreate(IDataClass*, IStorage*, TSchemaKinds,
                                                             TStringDynArray*) {
    NotBuilt("DataClassStorageCreate");
}

QString TClientSession::DataClassStorageCreateDDL(IDataClass*, IStorage*, TSchemaKinds) {
    NotBuilt("DataClassStorageCreateDDL");
}

QString TClientSession::DataClassStorageAlterDDL(IDataClass*, IStorage*, TSchemaKinds) {
    NotBuilt("DataClassStorageAlterDDL");
}

void TClientSession::DataClassStorageUpdate(IDataClass*, IStorage*, bool) {
    NotBuilt("DataClassStorageUpdate");
}

TRef<ISchemaVerifies> TClientSession::DataClassSchemaAlter(IDataClass*, IStorage*, const TStringDynArray&,
                                                           const TStringDynArray&, TStringDynArray*) {
    NotBuilt("DataClassSchemaAlter");
}

TRef<ISchemaVerifies> TClientSession::DataClassSchemaDrop(IDataClass*, IStorage*, const TStringDynArray&,
                                                          const TStringDynArray&, TStringDynArray*) {
    NotBuilt("DataClassSchemaDrop");
}

TRef<ISchemaVerifies> TClientSession::DataClassSchemaRebuild(IDataClass*, IStorage*, const TStringDynArray&,
                                                             const TStringDynArray&, TStringDynArray*) {
    NotBuilt("DataClassSchemaRebuild");
}

TRef<ISchemaVerifies> TClientSession::DataClassStorageVerify(IDataClass*, IStorage*) {
    NotBuilt("DataClassStorageVerify");
}

void TClientSession::DataClassDocumentSchema(IDataClass*, IStorage*) {
    NotBuilt("DataClassDocumentSchema");
}

void TClientSession::DataClassAccessSchema(IDataClass*, IStorage*) {
    NotBuilt("DataClassAccessSchema");
}

TRef<IData> TClientSession::GeneratorsRead() {
    NotBuilt("GeneratorsRead");
}

void TClientSession::GeneratorAdd(const QString&, const QString&, const QString&, int32_t, int32_t) {
    NotBuilt("GeneratorAdd");
}

void TClientSession::GeneratorEdit(const QString&, const QString&, const QString&, int32_t, int32_t, bool) {
    NotBuilt("GeneratorEdit");
}

void TClientSession::GeneratorDelete(const QString&, const QString&) {
    NotBuilt("GeneratorDelete");
}

TVariant TClientSession::GeneratorNextValue(const QString&) {
    NotBuilt("GeneratorNextValue");
}

TRef<IData> TClientSession::SearchesRead(const QString&) {
    NotBuilt("SearchesRead");
}

void TClientSession::SearchAdd(const QString&, IParameters*, TStream*) {
    NotBuilt("SearchAdd");
}

void TClientSession::SearchEdit(const QString&, IParameters*, TStream*) {
    NotBuilt("SearchEdit");
}

void TClientSession::SearchDelete(const QString&) {
    NotBuilt("SearchDelete");
}

void TClientSession::SearchGetDefinition(const QString&, TStream*) {
    NotBuilt("SearchGetDefinition");
}

void TClientSession::SearchSetDefinition(const QString&, TStream*) {
    NotBuilt("SearchSetDefinition");
}

TRef<IData> TClientSession::GranteesRead() {
    NotBuilt("GranteesRead");
}

TRef<IData> TClientSession::GranteesRead(int16_t) {
    NotBuilt("GranteesRead");
}

void TClientSession::GranteeAdd(const QString&, const QString&, const QString&, const QString&, bool, int16_t,
                                const QString&, const QString&, const QString&, const QString&, int32_t) {
    NotBuilt("GranteeAdd");
}

void TClientSession::GranteeEdit(const QString&, const QString&, const QString&, const QString&, bool,
                                 int16_t, const QString&, const QString&, const QString&, const QString&,
                                 int32_t) {
    NotBuilt("GranteeEdit");
}

void TClientSession::GranteeDelete(const QString&) {
    NotBuilt("GranteeDelete");
}

TRef<IData> TClientSession::GranteeMembersRead(const QString&, const QString&) {
    NotBuilt("GranteeMembersRead");
}

TRef<IData> TClientSession::GranteeMemberOfRead(const QString&, const QString&) {
    NotBuilt("GranteeMemberOfRead");
}

void TClientSession::GranteeRelationAdd(const QString&, const QString&) {
    NotBuilt("GranteeRelationAdd");
}

void TClientSession::GranteeRelationDelete(const QString&, const QString&) {
    NotBuilt("GranteeRelationDelete");
}

void TClientSession::GranteeChangePassword(const QString&, const QString&, const QString&) {
    NotBuilt("GranteeChangePassword");
}

void TClientSession::GranteeResetPassword(const QString&, const QString&) {
    NotBuilt("GranteeResetPassword");
}

void TClientSession::GranteeChangeLanguage(const QString&, const QString&) {
    NotBuilt("GranteeChangeLanguage");
}

QString TClientSession::RightsOnObjectRead(IDataClass*, const QString&) {
    NotBuilt("RightsOnObjectRead");
}

void TClientSession::RightsOnObjectGrant(IDataClass*, const QString&, const QString&, const QByteArray&) {
    NotBuilt("RightsOnObjectGrant");
}

void TClientSession::RightsOnObjectRevoke(IDataClass*, const QString&, const QString&, const QByteArray&) {
    NotBuilt("RightsOnObjectRevoke");
}

void TClientSession::DataClassAdd(ITransaction*, const QString&, IParameters*, TStream*, TStream*, TStream*,
                                  IFileTransfer*, ILogAttributes*) {
    NotBuilt("DataClassAdd");
}

void TClientSession::DataClassEdit(ITransaction*, const QString&, const QString&, IParameters*, TStream*,
                                   TStream*, TStream*, IFileTransfer*, bool, ILogAttributes*) {
    NotBuilt("DataClassEdit");
}

void TClientSession::DataClassDelete(ITransaction*, const QString&, const QString&, ILogAttributes*) {
    NotBuilt("DataClassDelete");
}

TRef<IClassMetadatas> TClientSession::DataClassGetMetadata(ITransaction*, IDataClass*, TDateTime) {
    NotBuilt("DataClassGetMetadata");
}

void TClientSession::DataClassSetMetadata(ITransaction*, IDataClass*, const QString&, const QString&,
                                          const QString&) {
    NotBuilt("DataClassSetMetadata");
}

void TClientSession::DataClassSaveScript(ITransaction*, IDataClass*, TStream*) {
    NotBuilt("DataClassSaveScript");
}

TRef<IData> TClientSession::DataClassDependencysRead(ITransaction*, IDataClass*,
                                                     TDataClassTypes::DependencyRelation) {
    NotBuilt("DataClassDependencysRead");
}

void TClientSession::DataClassDependencyEdit(ITransaction*, const QString&, const QString&, IDataClass*,
                                             const QString&, IDataClass*, const QString&,
                                             TDataClassTypes::DependencyType,
                                             TDataClassTypes::DependencyRelation, int32_t) {
    NotBuilt("DataClassDependencyEdit");
}

TRef<IData> TClientSession::RecordRead(ITransaction*, IStorage*, const QString&) {
    NotBuilt("RecordRead");
}

TRef<IData> TClientSession::RecordRead(ITransaction*, IDataClass*, IStorage*, const QString&) {
    NotBuilt("RecordRead");
}

TRef<IData> TClientSession::RecordRead(ITransaction*, IDataClass*, bool, const QString&) {
    NotBuilt("RecordRead");
}

TDataArray TClientSession::RecordsRead(ITransaction*, IDataClass*, IStorage*, bool, ICondition*, ISorting*,
                                       int32_t, bool) {
    NotBuilt("RecordsRead");
}

void TClientSession::RecordAdd(ITransaction*, IDataClass*, const QString&, IParameters*, ILogAttributes*) {
    NotBuilt("RecordAdd");
}

void TClientSession::RecordEdit(ITransaction*, IDataClass*, const QString&, IParameters*, bool,
                                ILogAttributes*) {
    NotBuilt("RecordEdit");
}

void TClientSession::RecordDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) {
    NotBuilt("RecordDelete");
}

void TClientSession::RecordReplace(ITransaction*, IDataClass*, const QString&, const QString&, bool) {
    NotBuilt("RecordReplace");
}

void TClientSession::RecordMarkAsRead(ITransaction*, IDataClass*, const QString&, TDateTime) {
    NotBuilt("RecordMarkAsRead");
}

void TClientSession::RecordFinalize(ITransaction*, IDataClass*, const QString&) {
    NotBuilt("RecordFinalize");
}

bool TClientSession::RecordsLock(TRef<IRecordLockInfos>&) {
    NotBuilt("RecordsLock");
}

bool TClientSession::RecordsUnlock(bool, TRef<IRecordLockInfos>&) {
    NotBuilt("RecordsUnlock");
}

void TClientSession::DocumentAdd(ITransaction*, IDataClass*, const QString&, IParameters*, IFileTransfer*,
                                 bool, ILogAttributes*) {
    NotBuilt("DocumentAdd");
}

void TClientSession::DocumentEdit(ITransaction*, IDataClass*, const QString&, const QString&, IParameters*,
                                  IFileTransfer*, bool, bool, ILogAttributes*) {
    NotBuilt("DocumentEdit");
}

void TClientSession::DocumentDelete(ITransaction*, IDataClass*, const QString&, bool, ILogAttributes*) {
    NotBuilt("DocumentDelete");
}

void TClientSession::DocumentCheckIn(ITransaction*, IDataClass*, const QString&, const QString&, int32_t,
                                     int32_t, const QString&) {
    NotBuilt("DocumentCheckIn");
}

TRef<IData> TClientSession::DocumentCheckOut(ITransaction*, IDataClass*, const QString&, const QString&,
                                             const QString&, const QString&) {
    NotBuilt("DocumentCheckOut");
}

void TClientSession::DocumentUndoCheckOut(ITransaction*, IDataClass*, const QString&, const QString&) {
    NotBuilt("DocumentUndoCheckOut");
}

void TClientSession::DocumentFinalize(ITransaction*, IDataClass*, const QString&, const QStringList&) {
    NotBuilt("DocumentFinalize");
}

void TClientSession::DocumentPack(ITransaction*, IDataClass*, const QString&, const QStringList&) {
    NotBuilt("DocumentPack");
}

TDataArray TClientSession::DocumentVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) {
    NotBuilt("DocumentVersionsRead");
}

TRef<IData> TClientSession::FilesRead(ITransaction*, IDataClass*, IStorage*, const QString&) {
    NotBuilt("FilesRead");
}

TRef<IData> TClientSession::FileVersionsRead(ITransaction*, IDataClass*, IStorage*, const QString&) {
    NotBuilt("FileVersionsRead");
}

void TClientSession::FileRetrieve(ITransaction*, IDataClass*, IStorage*, const QString&, QString&, bool,
                                  QString&, bool, TDocumentFileFlags&) {
    NotBuilt("FileRetrieve");
}

QString TClientSession::AIAsk(const QString&) {
    NotBuilt("AIAsk");
}

bool TClientSession::AIAnswer(const QString&, bool, QString&) {
    NotBuilt("AIAnswer");
}

QString TClientSession::AIMcpCall(const QString&, const QString&) {
    NotBuilt("AIMcpCall");
}

void TClientSession::AppRun(const QString&, const QString&, const QString&, const QString&, bool, QString*,
                            QString*) {
    NotBuilt("AppRun");
}

void TClientSession::ResetAppRunners() {
    NotBuilt("ResetAppRunners");
}

void TClientSession::RemarkAdd(ITransaction*, IDataClass*, const QString&, TDateTime, const QString&) {
    NotBuilt("RemarkAdd");
}

void TClientSession::RemarkDelete(ITransaction*, IDataClass*, const QString&, TDateTime) {
    NotBuilt("RemarkDelete");
}

TRef<IData> TClientSession::RemarksRead(ITransaction*, IDataClass*, IStorage*, const QString&) {
    NotBuilt("RemarksRead");
}

void TClientSession::SettingsUpdate(const QString&, const QString&) {
    NotBuilt("SettingsUpdate");
}

void TClientSession::SettingsDelete(const QString&) {
    NotBuilt("SettingsDelete");
}

TRef<IData> TClientSession::SettingsRead() {
    NotBuilt("SettingsRead");
}

TRef<IRecordLockInfos> TClientSession::GetLockedRecords() {
    NotBuilt("GetLockedRecords");
}

TRef<ILoggedUsers> TClientSession::GetLoggedUsers() {
    NotBuilt("GetLoggedUsers");
}
#include "moc_Session.Socket.cpp"
