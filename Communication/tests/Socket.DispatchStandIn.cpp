/*
 * Answers requests for a socket server's connection records from a small in-memory table of users
 * and a web folder. Both are shared by the whole process behind one mutex, and the static
 * functions of TDispatchStandIn fill them before clients connect. Each request enters through
 * ProcessRequest, which checks login and validity, switches on the request id and hands logins and
 * files to their own methods. Failures travel as exceptions to the end of ProcessRequest, where a
 * socket client gets them as results and an HTTP request has them thrown on.
 */
#include "Socket.DispatchStandIn.h"

#include "Common.Crypto.h"
#include "Common.Log.h"
#include "Common.Utils.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace {

struct TStandInState {
    // Guards both fields below. Setters and request handlers may run on different threads, so each
    // access takes it.
    std::mutex Lock;
    QHash<QString, QString> Users;
    QString WebRoot;
};

TStandInState& State() {
    static TStandInState state;
    return state;
}

bool CheckUser(const QString& name, const QString& password) {
    TStandInState& state = State();
    // Held until the comparison is done, because the iterator points into the hash and an insert
    // or clear would invalidate it.
    std::lock_guard guard(state.Lock);
    const auto user = state.Users.constFind(name);
    return user != state.Users.constEnd() && *user == password;
}

} // namespace

std::vector<TRequestMapping> TDispatchStandIn::Mappings() {
    return {
        {Login, QStringLiteral("/login"), {rmoDecodeBodyToParams}},
        {Logout, QStringLiteral("/logout"), {rmoDecodeBodyToParams}},
        {SessionsRead, QStringLiteral("/sessions/read"), {rmoDecodeBodyToParams}},
        {KeepAlive, QStringLiteral("/keepalive"), {rmoDecodeBodyToParams}},
        {Message, QStringLiteral("/message"), {rmoDecodeBodyToParams}},
        {Web, QStringLiteral("/*"), {}},
        {Acme, QStringLiteral("/.well-known/acme-challenge/*"), {}},
        {Echo, QStringLiteral("/standin/echo"), {rmoDecodeBodyToParams}},
    };
}

void TDispatchStandIn::AddUser(const QString& name, const QString& password) {
    TStandInState& state = State();
    std::lock_guard guard(state.Lock);
    // Adding a name again replaces its password.
    state.Users.insert(name.isEmpty() ? QStringLiteral("anonymous") : name, password);
}

void TDispatchStandIn::ClearUsers() {
    TStandInState& state = State();
    std::lock_guard guard(state.Lock);
    state.Users.clear();
}

void TDispatchStandIn::SetWebRoot(const QString& folder) {
    TStandInState& state = State();
    std::lock_guard guard(state.Lock);
    state.WebRoot = folder;
}

TStandInServerConnection::TStandInServerConnection(TSocketServerConnections* AConnections)
    : TSocketServerConnection(AConnections) {}

void TStandInServerConnection::ServerMessage(const QString& AMessage) {
    // A record that serves HTTP has no socket-protocol stream to carry the message, so the text is
    // dropped.
    if (GetIsHTTP()) return;
    if (TSocketServer* server = GetSocketServer()) server->QueueServerMessage(this, AMessage.toUtf8());
}

void TStandInServerConnection::Login(TParameters& params, TParameters& results) {
    const QString user = V2Str(params.Value(QStringLiteral("username"), TVariant(QString())));
    const QString password = V2Str(params.Value(QStringLiteral("password"), TVariant(QString())));
    // A failed login also ends an earlier successful one on the same record: it loses its
    // authentication and becomes invalid.
    if (!CheckUser(user, password)) {
        fAuthenticated = false;
        SetNotValid();
        results.Add(QStringLiteral("loginSuccess"), TVariant(false));
        return;
    }
    // Name and password are stored before the flag is raised. IsAuthenticated() loads the flag
    // with acquire, so a thread that sees this login's true also sees the two strings written
    // before it.
    fUserName = user;
    fPassword = CryptPassword(password);
    fAuthenticated = true;
    SetValid();
    results.Add(QStringLiteral("loginSuccess"), TVariant(true));
}

void TStandInServerConnection::ServeWebFile(IRequest* ARequest, IResponse* AResponse) {
    QString root;
    {
        // The folder is copied in a scope of its own, so the lock is released before the path is
        // resolved and SetWebRoot() need not wait for that.
        TStandInState& state = State();
        std::lock_guard guard(state.Lock);
        root = state.WebRoot;
    }
    // Only an HTTP request has a path to serve, so for a request from the socket protocol the cast
    // gives null and the request fails.
    auto* request = dynamic_cast<THTTPRequest*>(ARequest);
    if (root.isEmpty() || !request) throw EServerError(QStringLiteral("No web files are served"));
    // Narrows the root for challenge files: a name that climbs out of this subfolder is answered
    // as missing even if it would still lie inside the web folder.
    if (ARequest->GetRequestID() == TDispatchStandIn::Acme)
        root = TPathHelper::ResolveUnderRoot(root, QStringLiteral(".well-known/acme-challenge"));
    QString path;
    try {
        path = TPathHelper::ResolveUnderRoot(root, request->RequestQuery());
    } catch (const EPathOutsideRoot&) {
        // A name outside the web folder is no file of the site: answered as missing, and the
        // folder's place stays unsaid.
        if (auto* response = dynamic_cast<THTTPResponse*>(AResponse)) response->NotFound();
        return;
    }
    // The entry names the file by path and has no stream; whether the file exists is not checked
    // at this point.
    AResponse->GetData()->Add(nullptr, false, false, path, QFileInfo(path).suffix(), QString(), true);
}

void TStandInServerConnection::ProcessRequest(IRequest* ARequest, IResponse* AResponse) {
    TSocketServerConnection::ProcessRequest(ARequest, AResponse);
    TParameters& results = *AResponse->GetResults();
    TParameters& params = *ARequest->GetParams();
    const bool http = GetIsHTTP();
    // Socket results start out as failed. The matching true is added only after the switch has
    // finished, so an exception on the way never reaches it.
    if (!http) results.Add(QStringLiteral("success"), TVariant(false));
    try {
        const int32_t id = ARequest->GetRequestID();
        // Login, logout and keep-alive pass without authentication. Keep-alive is absent from the
        // next check, so on a record that a refused login has made invalid it gets past this one
        // and is refused there.
        if (!IsAuthenticated() && id != TDispatchStandIn::Login && id != TDispatchStandIn::Logout &&
            id != TDispatchStandIn::KeepAlive)
            throw EServerError(QStringLiteral("In order to execute requests you must log in first!"));
        if (!IsValid() && id != TDispatchStandIn::Login && id != TDispatchStandIn::Logout)
            throw EServerError(
                QStringLiteral("TStandInServerConnection"), QStringLiteral("ProcessRequest"), 159, esError,
                QStringLiteral("User logged in on a different PC '%s' therefore this session is "
                               "invalid!"),
                GetComputer());
        switch (id) {
        case TDispatchStandIn::Login:
            Login(params, results);
            break;
        case TDispatchStandIn::Logout:
            fAuthenticated = false;
            SetNotValid();
            break;
        case TDispatchStandIn::KeepAlive:
            break;
        case TDispatchStandIn::SessionsRead:
            results.Add(QStringLiteral("openedSessions"),
                        TVariant(GetSocketServer() ? GetSocketServer()->GetAllOtherGranteeSessionLogins(this)
                                                   : QString()));
            break;
        case TDispatchStandIn::Message: {
            // Goes to the other records of this server; the sender is skipped and gets no copy of
            // its own message.
            const QString message = V2Str(params.Value(QStringLiteral("message")));
            // The server checks each record under the list's lock before it queues anything.
            if (TSocketServer* server = GetSocketServer())
                for (TSocketServerConnection* record : Connections()->ToArray())
                    if (record != this) server->QueueServerMessage(record, message.toUtf8());
            break;
        }
        case TDispatchStandIn::Web:
        case TDispatchStandIn::Acme:
            ServeWebFile(ARequest, AResponse);
            break;
        default: {
            // Lets a caller provoke the error path: a request with fail="x" ends with "x" as the
            // exception's text and echoes nothing.
            if (params.Exists(QStringLiteral("fail")))
                throw EServerError(V2Str(params.Value(QStringLiteral("fail"))));
            results.Append(&params);
            TLargeDataList* data = ARequest->GetData();
            if (data && data->Count() > 0) {
                TLargeDataList* answer = AResponse->GetData();
                for (TLargeData* entry : *data) {
                    TStream* stream = entry->GetStream();
                    // Each attachment gets a stream of its own, so the answer does not depend on
                    // the streams of the request. An entry without a stream still yields an empty
                    // one, which keeps the number of attachments equal.
                    auto* copy = new TMemoryStream();
                    if (stream) {
                        // The position may be anywhere after earlier use, so the copy of Size()
                        // bytes has to begin at 0.
                        stream->SetPosition(0);
                        copy->CopyFrom(*stream, stream->Size());
                    }
                    answer->Add(copy, entry->GetEncoded(), true, QString(), QString(), QString(), false,
                                QStringLiteral("memory"));
                }
            }
            break;
        }
        }
        if (!http) results.Add(QStringLiteral("success"), TVariant(true));
    } catch (const std::exception& e) {
        // HTTP errors are passed on to the caller as an exception and not logged here. For the
        // socket protocol the error becomes part of the results, so the client still receives a
        // normal response.
        if (http) throw Exception(RequestErrorText(e));
        SetRequestError(results, e);
        Log()->LogError(Format("[%s] Process Request error", IPAddress()), RequestErrorText(e));
    }
}

#include "moc_Socket.DispatchStandIn.cpp"
