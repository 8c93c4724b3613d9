// The application server's end of every client connection.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.DeadlockRetry.h"
#include "server/frontend/Server.LoginThrottle.h"
#include "server/frontend/Server.RequestMappings.h"
#include "server/session/Server.Session.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "server/frontend/Server.SocketConnection.Support.h"
#include "server/services/Server.GranteeService.h"
#include "server/services/Server.NodeConnection.h"
#include "server/services/Server.VerifiedLogins.h"

#include <QFile>

#include <algorithm>
#include <limits>

using namespace RequestValues;

namespace {

const QString SConnectionClass = QStringLiteral("TYRSocketServerConnection");
const QString SProcessRequest = QStringLiteral("ProcessRequest");
constexpr uint32_t STextMessageType = 100002;

[[noreturn]] void RaiseFrameError(int32_t ACode, const QString& AText) {
    throw EServerError(SConnectionClass, SProcessRequest, ACode, esCritical, AText);
}

// The browser is sent on only to a path of this server: "//host" and "/\host" name another one.
bool IsSameOriginPath(const QString& AURL) {
    return AURL.startsWith(u'/') && !AURL.startsWith(QLatin1String("//")) &&
           !AURL.startsWith(QLatin1String("/\\"));
}

// A password of a grantee request. A socket client sends the password form; an HTTP caller types
// the password itself, as Basic authorization carries it, so over HTTP a value that is not in the
// password form is taken as the plain password.
QString PasswordFormOf(const TVariant& AValue, bool AHTTP) {
    QString value = AValue.AsString();
    if (!AHTTP || value.isEmpty()) return value;
    try {
        DecryptPassword(value);
        return value;
    } catch (const Exception&) {
        return CryptPassword(value);
    }
}

// A grantee type travels as any integer; its low 16 bits are the type.
int16_t GranteeType(const TVariant& AValue) {
    return int16_t(uint16_t(AValue.AsInteger() & 0xFFFF));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TServerMessageSink

class TServerMessageSink : public TInterfacedObject, public virtual IOnServerMessage {
public:
    TServerMessageSink(TSocketServer* AServer, TSocketServerConnection* ARecord)
        : fServer(AServer), fRecord(ARecord) {}

    void Detach() noexcept { fRecord.store(nullptr, std::memory_order_release); }

    // Queued for the record's own thread, which writes it between responses: a request that posts
    // a message never waits for the lock of the connection it writes to.
    void OnServerMessage(ISession*, IServerMessage* AMsg) override {
        TSocketServerConnection* record = fRecord.load(std::memory_order_acquire);
        if (!record || !fServer || !AMsg || record->GetIsHTTP()) return;
        fServer->QueueServerMessage(record, AMsg->ToString().toUtf8());
    }

private:
    TSocketServer* fServer;
    std::atomic<TSocketServerConnection*> fRecord;
};

// ---------------------------------------------------------------------------------------------
// TYRSocketServer

TYRSocketServer::TYRSocketServer(IyrServer* AServer)
    : TSocketServer(&SocketServerConnectionOf<TYRSocketServerConnection>), fServer(AServer) {
    RegisterServerRequestMappings();
}

TYRSocketServer::~TYRSocketServer() {
    WaitForRestart();
    Stop();
}

void TYRSocketServer::Start() {
    IyrServerConfiguration* config = fServer->GetConfiguration();
    SetPort(config->Port());
    SetWebResponseHeaders(config->WebResponseHeaders());
    // Both 0 keeps the ports as they are, so a caller that chose them keeps its choice.
    if (config->HttpPort() != 0 || config->HttpsPort() != 0) {
        SetHttpPort(config->HttpPort());
        if (HttpPort() != 0) Log()->Log(Format("Starting HTTP interface at %d.", int32_t(HttpPort())));
        SetHttpsPort(config->HttpsPort());
        if (HttpsPort() != 0) Log()->Log(Format("Starting HTTPS interface at %d.", int32_t(HttpsPort())));
    }
    SetIdleConnectionTimeout(config->SessionTimeout());
    SetLoginGrace(int32_t(std::min<uint32_t>(config->LoginGrace(), 86400) * 1000));
    // A relative file name lies beside the configuration, where -configure and the control panel
    // suggest to put it.
    SetCert(config->ConfigFilePath(config->Cert()));
    SetCertKey(config->ConfigFilePath(config->CertKey()));
    SetCertPassword(config->CertPassword());
    SetRootCert(config->ConfigFilePath(config->RootCert()));
    SetAuthTokenTimeout(std::max(config->AuthTokenTimeout(), 1));
    VerifiedLogins::SetLifetime(config->AuthTokenTimeout());
    TSocketServer::Start();
}

// A request counts itself in, then looks for a restart; a restart marks itself, then waits for the
// count to reach nought. Both in one order of all threads (sequentially consistent), so one of
// the two always sees the other: a request that meets a restart steps back out and waits for it.
void TYRSocketServer::EnterRequest() {
    for (;;) {
        fRunning.fetch_add(1);
        if (!fRestarting.load()) return;
        LeaveRequest();
        std::unique_lock lock(fGateLock);
        fGateChanged.wait(lock, [this] { return !fRestarting.load(); });
    }
}

void TYRSocketServer::LeaveRequest() {
    // Only the last request out during a restart has someone to wake; the lock taken and let go
    // first means the restart either checks the count after this or is already waiting.
    if (fRunning.fetch_sub(1) != 1 || !fRestarting.load()) return;
    { const std::lock_guard lock(fGateLock); }
    fGateChanged.notify_all();
}

void TYRSocketServer::WaitForRestart() {
    std::lock_guard lock(fRestartLock);
    if (fRestartThread.joinable()) fRestartThread.join();
}

void TYRSocketServer::RestartServer() {
    std::lock_guard lock(fRestartLock);
    // A restart under way serves this request too; joining it here would wait for the request that
    // asks.
    if (fRestartThread.joinable() && !fRestartDone.load(std::memory_order_acquire)) return;
    if (fRestartThread.joinable()) fRestartThread.join();
    fRestartDone.store(false, std::memory_order_release);
    fRestartThread = std::thread([this] {
        SetThreadName(QStringLiteral("Restart"));
        {
            std::unique_lock gate(fGateLock);
            fGateChanged.wait(gate, [this] { return !fRestarting.load(); });
            fRestarting.store(true);
            // A request whose app never ends would hold the restart, and every request behind it.
            TServerSession::EndRunsAfterGrace(fServer->GetConfiguration());
            fGateChanged.wait(gate, [this] { return fRunning.load() == 0; });
        }
        const TScopeGuard open([this] {
            {
                std::lock_guard gate(fGateLock);
                fRestarting.store(false);
            }
            fGateChanged.notify_all();
            fRestartDone.store(true, std::memory_order_release);
        });
        try {
            fServer->Stop();
            fServer->Start();
        } catch (const std::exception& e) {
            // Nobody waits for the answer any more: the log is the one place left.
            Log()->LogError(QStringLiteral("Server restart failed"), QString::fromUtf8(e.what()));
        }
    });
}

// ---------------------------------------------------------------------------------------------
// TYRSocketServerConnection

TYRSocketServerConnection::TYRSocketServerConnection(TSocketServerConnections* AConnections)
    : TSocketServerConnection(AConnections) {
    if (auto* server = dynamic_cast<TYRSocketServer*>(GetSocketServer())) fServer = server->Server();
    fSink = MakeRef<TServerMessageSink>(GetSocketServer(), this);
}

TYRSocketServerConnection::~TYRSocketServerConnection() {
    // The record may go under the record list's lock, where a session that is pushing a message
    // (under its own lock) could be waiting: the sink is only detached here, never unsubscribed,
    // and goes with the session.
    fSink->Detach();
    TRef<IServerSession> session;
    {
        std::lock_guard lock(fStateLock);
        session = std::move(fSession);
    }
    if (IyrServer* server = fServer.load(); session && server) {
        try {
            server->ReleaseSession(session.get());
        } catch (...) {
            // A record that goes must not raise; the session expires on its own.
        }
    }
}

QString TYRSocketServerConnection::AuthenticatedUserName() {
    std::lock_guard lock(fStateLock);
    return fUserName;
}

bool TYRSocketServerConnection::IsLoggedInUser() {
    std::lock_guard lock(fStateLock);
    return !fUserName.isEmpty() && fUserName.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0;
}

QString TYRSocketServerConnection::AuthenticatedPassword() {
    std::lock_guard lock(fStateLock);
    return fPassword;
}

TRef<IServerSession> TYRSocketServerConnection::Session() {
    std::lock_guard lock(fStateLock);
    return fSession;
}

void TYRSocketServerConnection::SetSession(const TRef<IServerSession>& ASession) {
    {
        std::lock_guard lock(fStateLock);
        fSession = ASession;
        if (!ASession) {
            fUserName.clear();
            fPassword.clear();
        }
    }
    fAuthenticated.store(ASession != nullptr, std::memory_order_release);
}

void TYRSocketServerConnection::IncBytesSent(int64_t ABytes) {
    if (const TRef<IServerSession> session = Session()) session->IncBytesSent(ABytes);
}

void TYRSocketServerConnection::IncBytesReceived(int64_t ABytes) {
    if (const TRef<IServerSession> session = Session()) session->IncBytesReceived(ABytes);
}

TYRSocketServer* TYRSocketServerConnection::YRSocketServer() const {
    return dynamic_cast<TYRSocketServer*>(GetSocketServer());
}

void TYRSocketServerConnection::ProcessRequest(IRequest* ARequest, IResponse* AResponse) {
    // A restart replaces the services that a session reaches when it goes, and the last reference
    // to a session may be this request's own.
    TYRSocketServer* gate = YRSocketServer();
    if (gate) gate->EnterRequest();
    const TScopeGuard leave([gate] {
        if (gate) gate->LeaveRequest();
    });
    ProcessGatedRequest(ARequest, AResponse);
}

namespace {

// Over HTTP a request without credentials runs as "anonymous". It reaches what is served without a
// login (the health check, the web front end's files, pages and modules, apps, which check their
// own rights, the logs' login page, the settings that are not secret, which web pages read);
// anything else is asked for a login before a class or object it names is looked up, so that its
// answer tells nothing of what the server holds.
bool ServedToAnonymous(int32_t AID) {
    // The web family's range.
    constexpr int32_t FirstWeb = 11050;
    constexpr int32_t LastWeb = 12049;
    return AID == RequestID::Login || AID == RequestID::Logout || AID == RequestID::KeepAlive ||
           AID == RequestID::App || AID == RequestID::AppOverHTTP || AID == RequestID::StatsLogs ||
           AID == RequestID::SettingsRead || (AID >= FirstWeb && AID <= LastWeb);
}

} // namespace

void TYRSocketServerConnection::ProcessGatedRequest(IRequest* ARequest, IResponse* AResponse) {
    TSocketServerConnection::ProcessRequest(ARequest, AResponse);
    TParameters& results = *AResponse->GetResults();
    const bool http = GetIsHTTP();
    if (!http) results.Add(QStringLiteral("success"), TVariant(false));
    const TRef<IServerSession> session = Session();
    try {
        const int32_t id = ARequest->GetRequestID();
        const bool loginOrLogout = id == RequestID::Login || id == RequestID::Logout;
        if (!fServer.load())
            RaiseFrameError(101, QStringLiteral("Server session failed to login or has expred!"));
        // A connection that named the record without logging in may not end its login either.
        const bool allowedBeforeLogin = id == RequestID::Login || id == RequestID::KeepAlive ||
                                        (id == RequestID::Logout && !IsAuthenticated());
        if (!LoggedInHere() && !allowedBeforeLogin)
            RaiseFrameError(101, QStringLiteral("In order to execute requests you must log in first!"));
        if (http && !IsLoggedInUser() && !ServedToAnonymous(id))
            throw EHTTPAuthorizationError(QStringLiteral("This request needs a login"));
        if (!loginOrLogout && !IsValid())
            throw EServerError(SConnectionClass, SProcessRequest, 159, esCritical,
                               QStringLiteral("User logged in on a different PC '%s' therefore this session "
                                              "is invalid!"),
                               GetComputer());
        if (session) session->SetLastRequestAt(GetLastRequestAt());
        // What another node of the system changed is in effect from this request on.
        fServer.load()->CatchUpWithNodes();
        DispatchRedoingDeadlocks(ARequest, AResponse);
        if (!http) results.Add(QStringLiteral("success"), TVariant(true));
    } catch (const std::exception& e) {
        const auto* serverError = dynamic_cast<const EServerError*>(&e);
        const QString text =
            serverError && serverError->Data() ? serverError->DataText() : RequestErrorText(e);
        const QString title = Format("[%s] Process Request error", GetComputer());
        if (const TRef<ILog> log = session ? session->GetLog() : TRef<ILog>())
            log->LogError(title, text);
        else
            Log()->LogError(title, text);
        if (http) {
            // A caller without a login that is refused for want of a right is asked to log in.
            if (dynamic_cast<const EHTTPAuthorizationError*>(&e) ||
                ((dynamic_cast<const EAccessDenied*>(&e) || (serverError && serverError->ErrorCode() == QLatin1String("101"))) &&
                 !IsLoggedInUser()))
                throw EHTTPAuthorizationError(CallerErrorText(e));
            throw Exception(CallerErrorText(e));
        }
        results.Add(QStringLiteral("success"), TVariant(false));
        results.Add(QStringLiteral("error"), TVariant(CallerErrorText(e)));
    }
}

constexpr std::array<TYRSocketServerConnection::TRequestFamily, 19>
    TYRSocketServerConnection::RequestFamilies{{
        {std::numeric_limits<int32_t>::min(), 149, &TYRSocketServerConnection::ProcessRecordRequests},
        {150, 199, &TYRSocketServerConnection::ProcessDocumentRequests},
        {200, 249, &TYRSocketServerConnection::ProcessGranteeRequests},
        {250, 339, &TYRSocketServerConnection::ProcessDataClassRequests},
        {340, 379, &TYRSocketServerConnection::ProcessSchemaRequests},
        {380, 749, &TYRSocketServerConnection::ProcessSecuredObjectRequests},
        {750, 1099, &TYRSocketServerConnection::ProcessStorageRequests},
        {1100, 1149, &TYRSocketServerConnection::ProcessSearchRequests},
        {1300, 1349, &TYRSocketServerConnection::ProcessServerInfoRequests},
        {1350, 1749, &TYRSocketServerConnection::ProcessSystemGeneratorRequests},
        {1750, 2049, &TYRSocketServerConnection::ProcessTransactionRequests},
        {2050, 2249, &TYRSocketServerConnection::ProcessStatisticRequests},
        {2250, 10049, &TYRSocketServerConnection::ProcessMessageRequests},
        {10050, 10099, &TYRSocketServerConnection::ProcessAppRequests},
        {10100, 11049, &TYRSocketServerConnection::ProcessSystemRequests},
        {11050, 12049, &TYRSocketServerConnection::ProcessWebRequests},
        {12050, 13009, &TYRSocketServerConnection::ProcessSettingsRequests},
        {13010, 14009, &TYRSocketServerConnection::ProcessSchedulerRequests},
        {14010, 15019, &TYRSocketServerConnection::ProcessAIRequests},
    }};

namespace {

constexpr bool AscendingAndApart(const std::array<TYRSocketServerConnection::TRequestFamily, 19>& AFamilies) {
    for (size_t i = 0; i < AFamilies.size(); ++i)
        if (AFamilies[i].First > AFamilies[i].Last || (i > 0 && AFamilies[i - 1].Last >= AFamilies[i].First))
            return false;
    return true;
}
static_assert(AscendingAndApart(TYRSocketServerConnection::RequestFamilies),
              "Dispatch finds a family by its range: the ranges must ascend without overlapping");

} // namespace

void TYRSocketServerConnection::DispatchRedoingDeadlocks(IRequest* ARequest, IResponse* AResponse) {
    // A request in a client's own transaction is not redone alone: the deadlock took the rest of
    // that transaction with it (known before the request runs, which may end the transaction; only
    // a request that names one looks it up). Nor one of the transaction requests themselves, nor
    // one whose attached data it has read already.
    const int64_t transactionID = ARequest->GetTransactionID();
    const TRef<IServerSession> session = transactionID != 0 ? Session() : TRef<IServerSession>();
    const bool inClientTransaction = session && session->Transactions()->GetByID(transactionID);
    const auto redoable = [ARequest, inClientTransaction] {
        constexpr int32_t FirstTransactionRequest = 1750, LastTransactionRequest = 2049;
        const int32_t id = ARequest->GetRequestID();
        return !inClientTransaction && !(id >= FirstTransactionRequest && id <= LastTransactionRequest) &&
               ARequest->GetData()->Count() == 0;
    };
    auto* http = GetIsHTTP() ? dynamic_cast<THTTPResponse*>(AResponse) : nullptr;
    TParameters& results = *AResponse->GetResults();
    TParameters before;
    before.Append(&results);
    DeadlockRetry::Run(
        [&] { Dispatch(ARequest, AResponse); },
        // An HTTP answer whose first chunks went out is answered already.
        [&] { return !(http && http->ChunksBegun()) && redoable(); },
        [&] {
            results.Clear();
            results.Append(&before);
            AResponse->GetData()->Clear();
        });
}

void TYRSocketServerConnection::Dispatch(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    // The first range that does not end below the id; it holds the id unless the id lies in a gap.
    const auto family =
        std::lower_bound(RequestFamilies.begin(), RequestFamilies.end(), id,
                         [](const TRequestFamily& AFamily, int32_t AID) { return AFamily.Last < AID; });
    if (family != RequestFamilies.end() && family->First <= id) (this->*family->Process)(ARequest, AResponse);
}

// ---------------------------------------------------------------------------------------------
// Login, logout and the grantee requests

namespace {

// AWork on the session's grantee service, which keeps the login tokens.
template <class F> auto WithLoginTokens(IServerSession& ASession, F&& AWork) {
    const TRef<IGranteeService> service = ASession.Service()->New()->GranteeService();
    auto* tokens = dynamic_cast<TGranteeService*>(service.get());
    if (!tokens) throw EServerError(QStringLiteral("The session's grantee service keeps no login tokens"));
    return AWork(*tokens);
}

} // namespace

void TYRSocketServerConnection::LetGo(const TRef<IServerSession>& ASession) {
    if (!ASession) return;
    ASession->Unsubscribe(static_cast<IOnServerMessage*>(fSink.get()));
    if (IyrServer* server = fServer.load()) server->ReleaseSession(ASession.get());
}

void TYRSocketServerConnection::Login(IRequest* ARequest, IResponse* AResponse) {
    IyrServer* server = fServer.load();
    TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    if (!server->IsStarted())
        throw EServerError(SConnectionClass, QStringLiteral("ServerSession.GranteeLogin"), 0, esCritical,
                           QStringLiteral("The Quorvane server has failed to initialize.\nPlease, check the "
                                          "server logs for more details."));
    // Only a socket client follows a redirect; an HTTP client (a browser, a script behind a load
    // balancer) is served by the node it reached.
    if (!GetIsHTTP() && Flag(params, QStringLiteral("loginRedirect"), true)) {
        const QString node = server->LoadBalancingRedirect();
        if (!node.isEmpty()) {
            results.Add(QStringLiteral("loginSuccess"), TVariant(false));
            results.Add(QStringLiteral("loginRedirect"), TVariant(node));
            return;
        }
    }
    const bool http = GetIsHTTP();
    auto* httpRequest = http ? dynamic_cast<THTTPRequest*>(ARequest) : nullptr;
    auto* httpResponse = http ? dynamic_cast<THTTPResponse*>(AResponse) : nullptr;
    const QString redirectURL = TextOr(params, QStringLiteral("redirectURL"), QString());
    if (httpRequest && httpResponse && httpRequest->CommandType == hcGET &&
        AttachLoginPage(AResponse, redirectURL))
        return;

    QString user;
    QString sent;
    if (httpRequest) {
        user = V2Str(params.Value(QStringLiteral("username"), TVariant(QString())));
        sent = V2Str(params.Value(QStringLiteral("password"), TVariant(QString())));
        TakeHTTPCredentials(*httpRequest, params, user, sent);
    } else {
        user = V2Str(params.Value(QStringLiteral("username")));
        sent = V2Str(params.Value(QStringLiteral("password")));
    }
    const QString password = http ? CryptPassword(sent) : sent;
    const QString appType =
        TextOr(params, QStringLiteral("APP_TYP"), http ? QStringLiteral("web") : QString());
    const QString computer = http ? PlainOr(params, QStringLiteral("COMPUTER_NAME"), QStringLiteral("Web"))
                                  : params.Value(QStringLiteral("COMPUTER_NAME")).AsString();
    const QString computerUID = http ? PlainOr(params, QStringLiteral("COMPUTER_UID"),
                                               QStringLiteral("00000000000000000000000000000000"))
                                     : params.Value(QStringLiteral("COMPUTER_UID")).AsString();

    const TRef<IServerSession> session =
        server->AcquireSession(GetServerConnectionID(), user, computer, computerUID);
    // The connection holds one reference to its session, however often it logs in.
    const TRef<IServerSession> previous = Session();
    if (previous.get() == session.get()) {
        server->ReleaseSession(session.get());
    } else {
        SetSession(session);
        LetGo(previous);
    }
    const bool named = user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0;
    const QString address = IPAddress();
    // A login that fails half-way leaves the record not valid.
    TScopeGuard invalidate([this] { SetNotValid(); });
    {
        session->Subscribe(static_cast<IOnServerMessage*>(fSink.get()));
        session->SetEnableSecurity(true);
        session->SetIPAddress(address);
        if (named) LoginThrottle().Wait(user, address);
        const TDataArray tables = session->GranteeLogin(QStringLiteral("localhost"), user, password, computer,
                                                        computerUID, appType);
        results.Add(QStringLiteral("loginSuccess"), TVariant(!tables.empty()));
        if (tables.empty() || !tables.front() || tables.front()->GetRecordsCount() == 0) {
            if (named) LoginThrottle().Failed(user, address);
            SetNotValid();
            // Who tried and from where, for the administrator; what was typed stays out.
            Log()->LogError(QStringLiteral("Login refused"),
                            Format("user '%s' from %s (%s)", user, IPAddress(), http ? QStringLiteral("HTTP")
                                                                                     : QStringLiteral("socket")));
        } else {
            if (named) LoginThrottle().Succeeded(user, address);
            results.Add(QStringLiteral("sid"), TVariant(session->ID()));
            if (!Flag(params, QStringLiteral("loginNoData"), false))
                for (size_t i = 0; i < tables.size() && i < 2; ++i)
                    AttachTable(AResponse, tables[i].get(), DataSerializationFormat(), !http);
            {
                std::lock_guard lock(fStateLock);
                fUserName = user;
                fPassword = password;
            }
            SetLoginPending(false);
            // A named login is worth keeping for the cookie's next connection; another node's is
            // not: what it holds here (its sessions' record locks) goes when its connection does.
            if (named) SetEndsWithConnection(appType == QString::fromUtf16(SNodeApplicationType));
            SetValid();
        }
    }
    invalidate.Dismiss();
    if (httpResponse && !redirectURL.isEmpty() && redirectURL != QLatin1String("{URL}") &&
        IsSameOriginPath(redirectURL)) {
        httpResponse->SetResponseNo(302);
        httpResponse->Location = redirectURL;
    }
}

void TYRSocketServerConnection::TakeHTTPCredentials(const THTTPRequest& ARequest, const TParameters& AParams,
                                                    QString& AUser, QString& APassword) {
    // A /login over HTTP may carry its pair as form fields or as its Basic authorization.
    const bool hasUser = AParams.Exists(QStringLiteral("username"));
    const bool hasPassword = AParams.Exists(QStringLiteral("password"));
    if (!hasUser && !hasPassword && ARequest.AuthExists && !ARequest.AuthUsername.isEmpty()) {
        AUser = ARequest.AuthUsername;
        APassword = ARequest.AuthPassword;
        return;
    }
    QStringList missing;
    if (!hasUser) missing << QStringLiteral("\"username\"");
    if (!hasPassword && AUser != QLatin1String("anonymous")) missing << QStringLiteral("\"password\"");
    if (!missing.isEmpty())
        throw EHTTPAuthorizationError(
            Format("The login needs a user name and a password: %s missing (as form fields or as Basic "
                   "authorization)",
                   missing.join(QStringLiteral(" and ")) + (missing.size() > 1 ? QStringLiteral(" are")
                                                                                  : QStringLiteral(" is"))));
}

void TYRSocketServerConnection::Logout() {
    const TRef<IServerSession> session = Session();
    if (session) session->GranteeLogOut();
    SetNotValid();
    LetGo(session);
    SetSession(nullptr);
    fServer.store(nullptr);
}

void TYRSocketServerConnection::ProcessGranteeRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    switch (id) {
    case RequestID::Login:
        Login(ARequest, AResponse);
        return;
    case RequestID::Logout:
        Logout();
        return;
    case RequestID::SessionsRead:
        AResponse->GetResults()->Add(QStringLiteral("openedSessions"),
                                     TVariant(GetSocketServer()
                                                  ? GetSocketServer()->GetAllOtherGranteeSessionLogins(this)
                                                  : QString()));
        return;
    default:
        break;
    }
    const TParameters& params = *ARequest->GetParams();
    const TRef<IServerSession> session = Session();
    const bool http = GetIsHTTP();
    const auto attach = [&](const TRef<IData>& ATable) {
        AttachTable(AResponse, ATable.get(), DataSerializationFormat(), !http);
    };
    switch (id) {
    case RequestID::GranteeRelationAdd:
    case RequestID::GranteeRelationDelete: {
        const std::vector<TVariant> v = Lookup(params, {"GRANTEE", "GRANTEE_PARENT"});
        if (id == RequestID::GranteeRelationAdd)
            session->GranteeRelationAdd(v[0].AsString(), v[1].AsString());
        else
            session->GranteeRelationDelete(v[0].AsString(), v[1].AsString());
        break;
    }
    case RequestID::GranteeRead:
        attach(params.Exists(QStringLiteral("TYP"))
                   ? session->GranteesRead(GranteeType(params.Value(QStringLiteral("TYP"))))
                   : session->GranteesRead());
        break;
    case RequestID::GranteeAdd:
    case RequestID::GranteeEdit: {
        const std::vector<TVariant> v =
            Lookup(params, {"ID", "NAME", "LABEL", "DSDN", "ENABLED", "TYP", "DESCRIPTION", "OCCUPATION",
                            "TITLE", "EMAIL", "LOCKPER"});
        const bool enabled = V2Bool(v[4], false);
        const QString values[] = {v[0].AsString(), v[1].AsString(), v[2].AsString(), v[3].AsString()};
        const int16_t type = GranteeType(v[5]);
        const QString more[] = {v[6].AsString(), v[7].AsString(), v[8].AsString(), v[9].AsString()};
        const int32_t lockingPeriod = v[10].AsInteger();
        if (id == RequestID::GranteeAdd) {
            session->GranteeAdd(values[0], values[1], values[2], values[3], enabled, type, more[0], more[1],
                                more[2], more[3], lockingPeriod);
            // A new user made with its password can log in at once.
            if (params.Exists(QStringLiteral("PWD")))
                session->GranteeResetPassword(values[0], PasswordFormOf(params.Value(QStringLiteral("PWD")), http));
        } else
            session->GranteeEdit(values[0], values[1], values[2], values[3], enabled, type, more[0], more[1],
                                 more[2], more[3], lockingPeriod);
        break;
    }
    case RequestID::GranteeDelete:
        session->GranteeDelete(params.Value(QStringLiteral("ID")).AsString());
        break;
    case RequestID::GranteeMembers:
    case RequestID::GranteeMemberOf: {
        const std::vector<TVariant> v = Lookup(params, {"ID", "DSDN"});
        attach(id == RequestID::GranteeMembers
                   ? session->GranteeMembersRead(v[0].AsString(), v[1].AsString())
                   : session->GranteeMemberOfRead(v[0].AsString(), v[1].AsString()));
        break;
    }
    case RequestID::GranteePasswordChange: {
        const std::vector<TVariant> v = Lookup(params, {"ID", "PWD", "OLD_PWD"});
        session->GranteeChangePassword(v[0].AsString(), PasswordFormOf(v[1], http), PasswordFormOf(v[2], http));
        break;
    }
    case RequestID::GranteePasswordReset: {
        const std::vector<TVariant> v = Lookup(params, {"ID", "PWD"});
        session->GranteeResetPassword(v[0].AsString(), PasswordFormOf(v[1], http));
        break;
    }
    case RequestID::GranteeLanguageChange: {
        const std::vector<TVariant> v = Lookup(params, {"ID", "LANG"});
        session->GranteeChangeLanguage(v[0].AsString(), v[1].AsString());
        break;
    }
    case RequestID::GranteeLoginTokenIssue: {
        // The token goes to this answer alone; it is no password form and never logged.
        const QString token = WithLoginTokens(*session, [&](TGranteeService& ATokens) {
            return ATokens.LoginTokenIssue(Integer(params, QStringLiteral("validity")),
                                           Plain(params, QStringLiteral("purpose")));
        });
        AResponse->GetResults()->Add(QStringLiteral("logintoken"), TVariant(token));
        break;
    }
    case RequestID::GranteeLoginTokenRevoke:
        AResponse->GetResults()->Add(
            QStringLiteral("revoked"),
            TVariant(WithLoginTokens(*session, [&](TGranteeService& ATokens) {
                return ATokens.LoginTokenRevoke(Plain(params, QStringLiteral("logintoken")));
            })));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Server messages and the restart

void TYRSocketServerConnection::ProcessMessageRequests(IRequest* ARequest, IResponse*) {
    if (ARequest->GetRequestID() != RequestID::Message) return;
    const TParameters& params = *ARequest->GetParams();
    const TVariant sessionID = params.Value(QStringLiteral("session"), TVariant(int64_t(-1)));
    const TVariant user = params.Value(QStringLiteral("user"), TVariant(QString()));
    const TVariant host = params.Value(QStringLiteral("host"), TVariant(QString()));
    const TVariant text = params.Value(QStringLiteral("message"));
    TRef<TServerMessage> message;
    if (GetIsHTTP()) {
        message = MakeRef<TServerMessage>(STextMessageType, V2Str(text));
    } else {
        message = MakeRef<TServerMessage>();
        message->FromString(text.AsString());
    }
    const bool propagated = params.Value(QStringLiteral("propagated"), TVariant(false)).AsBoolean();
    Session()->PostServerMessage(sessionID.AsInt64(), user.AsString(), host.AsString(), message.get(),
                                 propagated);
}

void TYRSocketServerConnection::ProcessServerInfoRequests(IRequest* ARequest, IResponse* AResponse) {
    TParameters& results = *AResponse->GetResults();
    switch (ARequest->GetRequestID()) {
    case RequestID::ServerInfo:
        // The facts a client reads once per login, as the text of a named-property set.
        results.Add(QStringLiteral("systemInfo"), TVariant(Session()->ServerInfo()->ToString()));
        return;
    default:
        return;
    }
}

void TYRSocketServerConnection::ProcessSystemRequests(IRequest* ARequest, IResponse*) {
    if (ARequest->GetRequestID() != RequestID::Restart) return;
    const TRef<IServerSession> session = Session();
    const TRef<ISessionGrantee> grantee = session->Grantee();
    if (!grantee || !grantee->IsAdministrator())
        RaiseFrameError(0, QStringLiteral("Restart request is reserved for administrators!"));
    session->ServerRestart();
    if (TYRSocketServer* server = YRSocketServer()) server->RestartServer();
}

#include "moc_Server.SocketConnection.cpp"
