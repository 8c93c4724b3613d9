// The client's session with the server: one operation per server request, over one socket
// connection.
#include "Client/session/Session.Socket.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Query.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Security.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "Client/session/Session.Socket.Requests.h"
#include "Communication/Socket.Request.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace ClientRequests;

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
            // A server that answered in TLS gets its own error; the refusal below is for one that
            // does not speak TLS at all.
            if (AHop == 0 || e.PeerSpeaksTLS) throw;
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
// Transactions

namespace {

const QString STransactionClass = QString::fromLatin1(TTransaction::SClassName);

QString Quoted(const QString& AText) {
    QString text = AText;
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

TRef<TParameters> ParametersOf(const std::vector<TParameterRec>& AParams) {
    TRef<TParameters> params = MakeRef<TParameters>();
    for (const TParameterRec& param : AParams)
        params->Add(param.Name, param.Value);
    return params;
}

} // namespace

void CheckWorkingStorages(const QString& AOperation, const TStorageArray& AStorages) {
    for (const TRef<IStorage>& storage : AStorages) {
        const TStorageType type = storage->GetType();
        if (type == TStorageType(u'W')) continue;
        throw Exception(Format("%s is %s storage. %s operation can be performed only on working storage.",
                               Quoted(storage->GetName()), StorageTypeToStr(type), Quoted(AOperation)));
    }
}

TRef<ITransaction> TTransactions::GetByID(int64_t AID) {
    for (int32_t i = 0; i < fList.Count(); ++i) {
        TRef<ITransaction> transaction = fList.Get(i);
        if (transaction && transaction->ID() == AID) return transaction;
    }
    return {};
}

void TTransaction::Start() {
    if (fLevel == 0) {
        const TRef<TParameters> params = Params({{"transactionId", TVariant(fID)}});
        const TRef<TParameters> results = MakeRef<TParameters>();
        fSession->SocketConnection()->PostRequest(RequestID::TransactionStart, params.get(), results.get(),
                                                  nullptr, false, fID, true);
        fID = V2Int64(results->Value(QStringLiteral("transactionId")), 0);
        fRollbackOnly = false;
        fSession->Transactions()->Append(this);
    }
    ++fLevel;
}

void TTransaction::End(int32_t ARequestID) {
    fSession->SocketConnection()->PostRequest(ARequestID, nullptr, nullptr, nullptr, false, fID, true);
    fSession->Transactions()->Remove(this);
}

void TTransaction::Commit() {
    if (fLevel <= 0)
        throw EClientError(STransactionClass, QStringLiteral("Commit"), -1, esError,
                           QStringLiteral("Commit called without a matching Start"));
    if (--fLevel > 0) return;
    if (!fRollbackOnly) return End(RequestID::TransactionCommit);
    fRollbackOnly = false;
    End(RequestID::TransactionRollback);
    throw EClientError(STransactionClass, QStringLiteral("Commit"), -1, esError,
                       QStringLiteral("The transaction was rolled back by a nested Rollback"));
}

void TTransaction::Rollback() {
    if (fLevel <= 0)
        throw EClientError(STransactionClass, QStringLiteral("Rollback"), -1, esError,
                           QStringLiteral("Rollback called without a matching Start"));
    if (--fLevel > 0) {
        fRollbackOnly = true;
        return;
    }
    fRollbackOnly = false;
    End(RequestID::TransactionRollback);
}

// ---------------------------------------------------------------------------------------------
// The transaction's query and schema objects

class TTransaction::TQuery : public ::TQuery {
public:
    explicit TQuery(TTransaction* ATransaction) : fTransaction(ATransaction) {
        // A query without a table still belongs to the session, for the grantee of its rights joins.
        BindDataClasses(ATransaction->fSession, {});
    }
    TQuery(TTransaction* ATransaction, const TStorageArray& AStorages, const QString& ATable,
           const QString& AAlias, bool ACheckSecurity)
        : ::TQuery(ATransaction->fSession, AStorages, ATable, AAlias, ACheckSecurity),
          fTransaction(ATransaction) {}
    TQuery(TTransaction* ATransaction, const TStorageArray& AStorages, IDataClass* ADataClass,
           const QString& AAlias, bool ACheckSecurity)
        : ::TQuery(ATransaction->fSession, AStorages, ADataClass, AAlias, ACheckSecurity),
          fTransaction(ATransaction) {}

    TSQLs ReadSQLs() override {
        TExchange exchange(Connection(), RequestID::QuerySQLs, fTransaction.get());
        exchange.Add("sqls", TVariant(ToString()))
            .Add("storage", GetStorageNames(Storages()))
            .Add("shortSqls", TVariant(true));
        TParameters& results = *exchange.Post().GetResults();
        TSQLs sqls;
        sqls.SelectSQL(V2Str(results.Value(QStringLiteral("sqls_select"))));
        sqls.InsertSQLs(TVarUtils::VariantToStringArray(results.Value(QStringLiteral("sqls_inserts"))));
        sqls.UpdateSQLs(TVarUtils::VariantToStringArray(results.Value(QStringLiteral("sqls_updates"))));
        sqls.DeleteSQLs(TVarUtils::VariantToStringArray(results.Value(QStringLiteral("sqls_deletes"))));
        return sqls;
    }
    TRef<IData> ReadData() override {
        TExchange exchange(Connection(), RequestID::QuerySelect, fTransaction.get());
        return FirstTable(Select(exchange, false).Post(), false);
    }
    TDataArray ReadDataMany() override {
        TExchange exchange(Connection(), RequestID::QuerySelect, fTransaction.get());
        return ClientRequests::Tables(Select(exchange, true).Post());
    }
    void UpdateData() override { Write(RequestID::QueryUpdate, "update", "w", "Update"); }
    void InsertData() override { Write(RequestID::QueryInsert, "insert", "c", "Insert"); }
    void DeleteData() override { Write(RequestID::QueryDelete, "delete", "d", "Delete"); }
    bool Exists() override {
        TExchange exchange(Connection(), RequestID::QueryExists, fTransaction.get());
        return V2Bool(Select(exchange, false).Post().Result(QStringLiteral("exists"), TVariant(false)),
                      false);
    }

private:
    TSocketClientConnection& Connection() const { return *fTransaction->fSession->SocketConnection(); }
    // The query itself goes as an object, which the server reads back from its text.
    TExchange& Select(TExchange& AExchange, bool AMany) {
        return AExchange.Add("select", TVariant(static_cast<IUnknown*>(static_cast<IQuery*>(this))))
            .Add("storage", GetStorageNames(Storages()))
            .Add("selectMany", TVariant(AMany));
    }
    // A write is checked before anything is sent: the right on the query's root class first, then
    // that every storage is a working one.
    void Write(int32_t ARequestID, const char* AName, const char* ARight, const char* AOperation) {
        if (const TRef<IDataClass> root = RootDataClass()) root->CheckRight(QLatin1String(ARight), true);
        const TStorageArray storages = Storages();
        CheckWorkingStorages(QLatin1String(AOperation), storages);
        TExchange exchange(Connection(), ARequestID, fTransaction.get());
        exchange.Add(AName, TVariant(ToString())).Add("storage", GetStorageNames(storages));
        exchange.Post();
    }

    TRef<TTransaction> fTransaction;
};

class TTransaction::TSchema : public ::TSchema {
public:
    TSchema(TTransaction* ATransaction, IStorage* AStorage, IDataClass* ADataClass)
        : ::TSchema(ATransaction->fSession, AStorage, ADataClass), fTransaction(ATransaction) {}

    void Read() override {
        TExchange exchange(Connection(), RequestID::DataClassSchemaRead, fTransaction.get());
        Names(exchange);
        LoadFromString(V2Str(exchange.Post().Result(QStringLiteral("SCHDATA"), TVariant(QString()))));
    }
    void Write() override {
        TExchange exchange(Connection(), RequestID::DataClassSchemaWrite, fTransaction.get());
        Names(exchange).Add("SCHDATA", TVariant(SaveToString())).Post();
    }
    QString DDL() override {
        TExchange exchange(Connection(), RequestID::DataClassSchemaDDL, fTransaction.get());
        Names(exchange).Add("SCHDATA", TVariant(SaveToString()));
        return V2Str(exchange.Post().Result(QStringLiteral("SCHDATA"), TVariant(QString())));
    }

private:
    TSocketClientConnection& Connection() const { return *fTransaction->fSession->SocketConnection(); }
    TExchange& Names(TExchange& AExchange) {
        return AExchange.Add("SCHSTORAGE", TVariant(NameOf(Storage().get())))
            .Add("SCHCLS", TVariant(NameOf(DataClass().get())));
    }

    TRef<TTransaction> fTransaction;
};

TRef<IQuery> TTransaction::Query() {
    return TRef<IQuery>(MakeRef<TQuery>(this).get());
}

TRef<IQuery> TTransaction::Query(const TStorageArray& AStorages, const QString& ATable, const QString& AAlias,
                                 bool ACheckSecurity) {
    return TRef<IQuery>(MakeRef<TQuery>(this, AStorages, ATable, AAlias, ACheckSecurity).get());
}

TRef<IQuery> TTransaction::Query(const TStorageArray& AStorages, IDataClass* ADataClass,
                                 const QString& AAlias, bool ACheckSecurity) {
    return TRef<IQuery>(MakeRef<TQuery>(this, AStorages, ADataClass, AAlias, ACheckSecurity).get());
}

TRef<ISchema> TTransaction::Schema(IStorage* AStorage, IDataClass* ADataClass) {
    return TRef<ISchema>(MakeRef<TSchema>(this, AStorage, ADataClass).get());
}

TRef<IData> TTransaction::ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                           IParameters* AParams) {
    return fSession->ExecuteSQLProcedure(this, AStorages, AProcedure, AParams);
}

TRef<IData> TTransaction::ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                           const std::vector<TParameterRec>& AParams) {
    return fSession->ExecuteSQLProcedure(this, AStorages, AProcedure, ParametersOf(AParams).get());
}

TRef<IData> TTransaction::ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL, IParameters* AParams) {
    return fSession->ExecuteSQL(this, AStorages, ASQL, AParams);
}

TRef<IData> TTransaction::ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                                     const std::vector<TParameterRec>& AParams) {
    return fSession->ExecuteSQL(this, AStorages, ASQL, ParametersOf(AParams).get());
}

// ---------------------------------------------------------------------------------------------
// Records

TRef<IData> TClientSession::RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID) {
    TExchange exchange(*fSocketConnection, RequestID::RecordGet, ATransaction);
    exchange.Add("storage", TVariant(NameOf(AStorage))).Add("ID", TVariant(AID));
    return FirstTable(exchange.Post(), false);
}

TRef<IData> TClientSession::RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                       const QString& AID) {
    TExchange exchange(*fSocketConnection, RequestID::RecordGet, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("storage", TVariant(NameOf(AStorage)))
        .Add("ID", TVariant(AID));
    return FirstTable(exchange.Post(), false);
}

TRef<IData> TClientSession::RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                                       const QString& AID) {
    TExchange exchange(*fSocketConnection, RequestID::RecordGet, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("includeArchive", TVariant(ASearchArchive))
        .Add("ID", TVariant(AID));
    return FirstTable(exchange.Post(), false);
}

TDataArray TClientSession::RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                       bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                                       int32_t AMaxRecordCount, bool ACheckSecurity) {
    TExchange exchange(*fSocketConnection, RequestID::RecordRead, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)));
    if (AStorage) exchange.Add("storage", TVariant(AStorage->GetName()));
    exchange.Add("includeArchive", TVariant(ASearchArchive));
    if (AMaxRecordCount > 0) exchange.Add("maxRecordsCount", TVariant(AMaxRecordCount));
    if (ACondition) exchange.Add("condition", TVariant(static_cast<IUnknown*>(ACondition)));
    if (ASorting) exchange.Add("sort", TVariant(static_cast<IUnknown*>(ASorting)));
    exchange.Add("security", TVariant(ACheckSecurity));
    return Tables(exchange.Post());
}

void TClientSession::RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                               IParameters* AAttributes, ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::RecordAdd, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("ID", TVariant(AID))
        .Add("fields", TVariant(static_cast<IUnknown*>(AAttributes)));
    if (AChangeLog) exchange.Add("changedFields", TVariant(static_cast<IUnknown*>(AChangeLog)));
    exchange.Post();
}

void TClientSession::RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::RecordEdit, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("ID", TVariant(AID))
        .Add("unlock", TVariant(AUnlockRecord))
        .Add("fields", TVariant(static_cast<IUnknown*>(AAttributes)));
    if (AChangeLog) exchange.Add("changedFields", TVariant(static_cast<IUnknown*>(AChangeLog)));
    exchange.Post();
}

void TClientSession::RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  bool AUnlockRecord, ILogAttributes* AChangeLog) {
    const TRef<TParameters> params =
        Params({{"CLS", TVariant(NameOf(ADataClass))}, {"ID", TVariant(AID)}, {"unlock", TVariant(AUnlockRecord)}});
    if (AChangeLog) params->Add(QStringLiteral("changedFields"), TVariant(static_cast<IUnknown*>(AChangeLog)));
    fSocketConnection->PostRequest(RequestID::RecordDelete, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::RecordReplace(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                   const QString& ANewID, bool ATakeOverDetails) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))},
                                             {"ID", TVariant(AID)},
                                             {"NEW_ID", TVariant(ANewID)},
                                             {"takeoverDetails", TVariant(ATakeOverDetails)}});
    fSocketConnection->PostRequest(RequestID::RecordReplace, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                      TDateTime AccessDate) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))}, {"ID", TVariant(AID)}});
    if (!IsNoAccessDate(AccessDate)) params->Add(QStringLiteral("ACSDAT"), TVariant::FromDate(AccessDate));
    fSocketConnection->PostRequest(RequestID::RecordMarkRead, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))}, {"ID", TVariant(AID)}});
    fSocketConnection->PostRequest(RequestID::RecordFinalize, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

// ---------------------------------------------------------------------------------------------
// Remarks

void TClientSession::RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                               TDateTime ADate, const QString& ARemarkText) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))},
                                             {"ID", TVariant(ARecordID)},
                                             {"DAT", TVariant::FromDate(ADate)},
                                             {"NOTE", TVariant(ARemarkText)}});
    fSocketConnection->PostRequest(RequestID::RemarkAdd, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ARecordID,
                                  TDateTime ADate) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))},
                                             {"ID", TVariant(ARecordID)},
                                             {"DAT", TVariant::FromDate(ADate)}});
    fSocketConnection->PostRequest(RequestID::RemarkDelete, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

TRef<IData> TClientSession::RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                        const QString& ARecordID) {
    TExchange exchange(*fSocketConnection, RequestID::RemarksRead, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)));
    if (AStorage) exchange.Add("storage", TVariant(AStorage->GetName()));
    exchange.Add("ID", TVariant(ARecordID));
    return FirstTable(exchange.Post(), true);
}

// ---------------------------------------------------------------------------------------------
// Locks

bool TClientSession::RecordsLock(TRef<IRecordLockInfos>& ALockInfos) {
    TExchange exchange(*fSocketConnection, RequestID::RecordLock, nullptr);
    exchange.Add("locks", TVariant(static_cast<IUnknown*>(ALockInfos.get())));
    return LockResult(exchange.Post(), "locked", ALockInfos.get());
}

bool TClientSession::RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALockInfos) {
    TExchange exchange(*fSocketConnection, RequestID::RecordUnlock, nullptr);
    if (AForce) exchange.Add("force", TVariant(true));
    exchange.Add("locks", TVariant(static_cast<IUnknown*>(ALockInfos.get())));
    return LockResult(exchange.Post(), "unlocked", ALockInfos.get());
}

// ---------------------------------------------------------------------------------------------
// SQL

TRef<IData> TClientSession::RunSQL(int32_t ARequestID, ITransaction* ATransaction, const TStorageArray& AStorages,
                                   const QString& ASQL, IParameters* ASQLParams) {
    TExchange exchange(*fSocketConnection, ARequestID, ATransaction);
    exchange.Add("storage", GetStorageNames(AStorages)).Add("sql", TVariant(ASQL));
    if (ASQLParams) exchange.Add("params", TVariant(static_cast<IUnknown*>(ASQLParams)));
    TSocketResponse& response = exchange.Post();
    const QString params = QStringLiteral("params");
    if (ASQLParams && response.GetResults()->Exists(params)) ASQLParams->FromString(V2Str(response.Result(params)));
    return FirstTable(response, false);
}

TRef<IData> TClientSession::ExecuteSQL(ITransaction* ATransaction, const TStorageArray& AStorages,
                                       const QString& ASQL, IParameters* ASQLParams) {
    return RunSQL(RequestID::QueryRunSQL, ATransaction, AStorages, ASQL, ASQLParams);
}

TRef<IData> TClientSession::ExecuteSQLProcedure(ITransaction* ATransaction, const TStorageArray& AStorages,
                                                const QString& ASQLProc, IParameters* ASQLParams) {
    return RunSQL(RequestID::QueryRunProcedure, ATransaction, AStorages, ASQLProc, ASQLParams);
}

// ---------------------------------------------------------------------------------------------
// Documents

namespace {

// The version ids as one text, each followed by a line break.
QString VersionsText(const QStringList& AVersionIDs) {
    QString text;
    for (const QString& id : AVersionIDs)
        text += id + QStringLiteral("\r\n");
    return text;
}

} // namespace

void TClientSession::DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                    bool AUnlockRecord, ILogAttributes* AChangeLog) {
    const TRef<TParameters> params =
        Params({{"CLS", TVariant(NameOf(ADataClass))}, {"ID", TVariant(AID)}, {"unlock", TVariant(AUnlockRecord)}});
    if (AChangeLog) params->Add(QStringLiteral("changedFields"), TVariant(static_cast<IUnknown*>(AChangeLog)));
    fSocketConnection->PostRequest(RequestID::DocumentDelete, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                     const QString& AWorkingVersionID, int32_t AVersionMajor,
                                     int32_t AVersionMinor, const QString& AVersionComment) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))},
                                             {"ID", TVariant(AID)},
                                             {"WVER", TVariant(AWorkingVersionID)},
                                             {"MAJOR", TVariant(AVersionMajor)},
                                             {"MINOR", TVariant(AVersionMinor)},
                                             {"CMNT", TVariant(AVersionComment)}});
    fSocketConnection->PostRequest(RequestID::DocumentCheckIn, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

TRef<IData> TClientSession::DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass,
                                             const QString& AID, const QString& AVersionID,
                                             const QString& AWorkingVersionID, const QString& ADisplayLabel) {
    TExchange exchange(*fSocketConnection, RequestID::DocumentCheckOut, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("ID", TVariant(AID))
        .Add("VER", TVariant(AVersionID))
        .Add("WVER", TVariant(AWorkingVersionID))
        .Add("CAPT", TVariant(ADisplayLabel));
    TSocketResponse& response = exchange.Post();
    if (!response.IsDataStored() || response.GetData()->Count() == 0) return {};
    return FirstTable(response, true);
}

void TClientSession::DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                          const QString& AWorkingVersionID) {
    const TRef<TParameters> params = Params(
        {{"CLS", TVariant(NameOf(ADataClass))}, {"ID", TVariant(AID)}, {"WVER", TVariant(AWorkingVersionID)}});
    fSocketConnection->PostRequest(RequestID::DocumentUndoCheckOut, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                      const QStringList& AVersionIDs) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))},
                                             {"ID", TVariant(AID)},
                                             {"VERS", TVariant(VersionsText(AVersionIDs))}});
    fSocketConnection->PostRequest(RequestID::DocumentFinalize, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

void TClientSession::DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  const QStringList& AVersionIDs) {
    const TRef<TParameters> params = Params({{"CLS", TVariant(NameOf(ADataClass))},
                                             {"ID", TVariant(AID)},
                                             {"VERS", TVariant(VersionsText(AVersionIDs))}});
    fSocketConnection->PostRequest(RequestID::DocumentPack, params.get(), nullptr, nullptr, false,
                                   TransactionID(ATransaction), true);
}

TDataArray TClientSession::DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                IStorage* AStorage, const QString& AID) {
    TExchange exchange(*fSocketConnection, RequestID::DocumentVersions, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)));
    if (AStorage) exchange.Add("storage", TVariant(AStorage->GetName()));
    exchange.Add("ID", TVariant(AID));
    return Tables(exchange.Post());
}

TRef<IData> TClientSession::FileTable(int32_t ARequestID, ITransaction* ATransaction, IDataClass* ADataClass,
                                      IStorage* AStorage, const char* AIDName, const QString& AID) {
    TExchange exchange(*fSocketConnection, ARequestID, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)));
    if (AStorage) exchange.Add("STORAGE", TVariant(AStorage->GetName()));
    exchange.Add(AIDName, TVariant(AID));
    return FirstTable(exchange.Post(), true);
}

void TClientSession::DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn,
                                 ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::DocumentAdd, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("ID", TVariant(AID))
        .Add("CHECKIN", TVariant(ACheckIn))
        .Add("fields", TVariant(static_cast<IUnknown*>(AAttributes)));
    if (AChangeLog) exchange.Add("changedFields", TVariant(static_cast<IUnknown*>(AChangeLog)));
    if (AFileTransfer) AttachFileList(exchange, AFileTransfer, false);
    TSocketResponse& response = exchange.Post();
    if (AFileTransfer) ReloadFileList(response, AFileTransfer);
}

void TClientSession::DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  const QString& AVersionID, IParameters* AAttributes,
                                  IFileTransfer* AFileTransfer, bool ACheckIn, bool AUnlockRecord,
                                  ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::DocumentEdit, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)))
        .Add("ID", TVariant(AID))
        .Add("fields", TVariant(static_cast<IUnknown*>(AAttributes)))
        .Add("VER", TVariant(AVersionID));
    if (AFileTransfer) AttachFileList(exchange, AFileTransfer, false);
    exchange.Add("CHECKIN", TVariant(ACheckIn)).Add("unlock", TVariant(AUnlockRecord));
    if (AChangeLog) exchange.Add("changedFields", TVariant(static_cast<IUnknown*>(AChangeLog)));
    TSocketResponse& response = exchange.Post();
    if (AFileTransfer) ReloadFileList(response, AFileTransfer);
}

TRef<IData> TClientSession::FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                      const QString& AVersionID) {
    return FileTable(RequestID::DocumentFiles, ATransaction, ADataClass, AStorage, "VER", AVersionID);
}

TRef<IData> TClientSession::FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                             IStorage* AStorage, const QString& AFileID) {
    return FileTable(RequestID::DocumentFileVersions, ATransaction, ADataClass, AStorage, "ID", AFileID);
}

namespace {

// The stream written to the path whole or not at all: a temporary file beside it takes the bytes and
// replaces it only once the last block is in, so a failed copy leaves what was there before.
void WriteWholeFile(TStream& AStream, const QString& APath) {
    const QString folder = QFileInfo(APath).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFCreateError(Format(QStringLiteral("Cannot create folder \"%s\""), folder));
    QSaveFile file(APath);
    const auto failed = [&] {
        return EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), APath, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly)) throw failed();
    constexpr int64_t BlockSize = 1048576;
    std::vector<char> block(size_t(std::min(BlockSize, std::max<int64_t>(AStream.Size(), 1))));
    AStream.SetPosition(0);
    for (;;) {
        const int64_t read = AStream.Read(block.data(), int64_t(block.size()));
        if (read <= 0) break;
        if (file.write(block.data(), read) != read) throw failed();
    }
    if (!file.commit()) throw failed();
}

} // namespace

void TClientSession::FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                  const QString& ArchiveID, QString& AFilePath, bool ARetrieveFileExt,
                                  QString& AFileExt, bool ARetrieveFileFlags,
                                  TDocumentFileFlags& AFileFlags) {
    TExchange exchange(*fSocketConnection, RequestID::DocumentFile, ATransaction);
    exchange.Add("CLS", TVariant(NameOf(ADataClass)));
    if (AStorage) exchange.Add("STORAGE", TVariant(AStorage->GetName()));
    exchange.Add("ARCHID", TVariant(ArchiveID))
        .Add("GETEXT", TVariant(ARetrieveFileExt))
        .Add("GETFLAGS", TVariant(ARetrieveFileFlags));
    TSocketResponse& response = exchange.Post();
    // Without an attachment there is nothing to write: the target keeps what it holds.
    if (!response.IsDataStored() || response.GetData()->Count() == 0)
        throw EClientError(SSessionClass, QStringLiteral("FileRetrieve"), -1, esError,
                           QStringLiteral("The server sent no file for archive id %s"), ArchiveID);
    TMemoryStream none;
    TStream* stream = response.GetData()->Get(0)->GetStream();
    WriteWholeFile(stream ? *stream : none, AFilePath);
    AFileExt = V2Str(response.Result(QStringLiteral("EXT"), TVariant(QString())));
    AFileFlags =
        TDocumentFileFlags::fromInt(V2Int(response.Result(QStringLiteral("FLAG"), TVariant(0)), 0) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Apps

void TClientSession::AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs,
                            const QString&, bool AWait, QString* AResult, QString* AMeta) {
    const TRef<TParameters> params = Params({{"ID", TVariant(AAppID)},
                                             {"NAME", TVariant(AAppName)},
                                             {"args", TVariant(AArgs)},
                                             {"wait", TVariant(AWait)},
                                             {"result", TVariant(AResult != nullptr)},
                                             {"meta", TVariant(AMeta != nullptr)}});
    const TRef<TParameters> results = MakeRef<TParameters>();
    fSocketConnection->PostRequest(RequestID::App, params.get(), results.get(), nullptr, false, 0, true);
    if (AResult) *AResult = V2Str(results->Value(QStringLiteral("result"), TVariant(QString())));
    if (AMeta) *AMeta = V2Str(results->Value(QStringLiteral("meta"), TVariant(QString())));
}

void TClientSession::ResetAppRunners() {
    fSocketConnection->PostRequest(RequestID::ResetAppRunner, nullptr, nullptr, nullptr, false, 0, true);
}

TRef<ITransactions> TClientSession::Transactions() {
    return TRef<ITransactions>(fTransactions.get());
}

TRef<ITransaction> TClientSession::AcquireTransaction() {
    return TRef<ITransaction>(MakeRef<TTransaction>(this).get());
}
































#include "moc_Session.Socket.cpp"
