// A connection record for the transport's tests, the benchmarks and the fuzz targets.
#include "Communication/tests/Socket.TestConnection.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Log.h"
#include "Common/Common.Utils.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace {

// State for all records of the process, not for one server: logins and web root outlive a server
// and have to be reset between tests.
struct TTestConnectionState {
    std::mutex Lock;
    QHash<QString, QString> Logins;
    QString WebRoot;
};

TTestConnectionState& State() {
    // Created on first use, so it does not depend on the order in which statics of other sources
    // are initialised.
    static TTestConnectionState state;
    return state;
}

bool Accepted(const QString& name, const QString& password) {
    TTestConnectionState& state = State();
    // Covers the lookup and the comparison, since AcceptLogin() or ClearLogins() on another thread
    // could invalidate the iterator in between.
    std::lock_guard guard(state.Lock);
    const auto login = state.Logins.constFind(name);
    return login != state.Logins.constEnd() && *login == password;
}

} // namespace

std::vector<TRequestMapping> TTestServerConnection::Mappings() {
    return {
        {Login, QStringLiteral("/login"), {rmoDecodeBodyToParams}},
        {Web, QStringLiteral("/*"), {}},
        {Acme, QStringLiteral("/.well-known/acme-challenge/*"), {}},
        {Echo, QStringLiteral("/echo"), {rmoDecodeBodyToParams}},
    };
}

void TTestServerConnection::AcceptLogin(const QString& name, const QString& password) {
    TTestConnectionState& state = State();
    std::lock_guard guard(state.Lock);
    // A second call for the same name overwrites the password, so one name never has two valid
    // ones.
    state.Logins.insert(name.isEmpty() ? QStringLiteral("anonymous") : name, password);
}

void TTestServerConnection::ClearLogins() {
    TTestConnectionState& state = State();
    std::lock_guard guard(state.Lock);
    state.Logins.clear();
}

void TTestServerConnection::SetWebRoot(const QString& folder) {
    TTestConnectionState& state = State();
    std::lock_guard guard(state.Lock);
    state.WebRoot = folder;
}

TTestServerConnection::TTestServerConnection(TSocketServerConnections* AConnections)
    : TSocketServerConnection(AConnections) {}

void TTestServerConnection::AnswerLogin(TParameters& params, TParameters& results) {
    const QString user = V2Str(params.Value(QStringLiteral("username"), TVariant(QString())));
    const QString password = V2Str(params.Value(QStringLiteral("password"), TVariant(QString())));
    // A refused login leaves the record invalid, which is what makes the server close it.
    if (!Accepted(user, password)) {
        fAuthenticated = false;
        SetNotValid();
        results.Add(QStringLiteral("loginSuccess"), TVariant(false));
        return;
    }
    fUserName = user;
    fPassword = CryptPassword(password);
    // Raised after the name and the password are in place, so that code which finds the record
    // authenticated can read both. The password is kept as the result of CryptPassword(), not as
    // the client sent it.
    fAuthenticated = true;
    SetValid();
    results.Add(QStringLiteral("loginSuccess"), TVariant(true));
}

void TTestServerConnection::ServeWebFile(IRequest* ARequest, IResponse* AResponse) {
    QString root;
    {
        TTestConnectionState& state = State();
        // Held only for the copy; the rest of the method works on its own root, even if a test
        // changes the folder meanwhile.
        std::lock_guard guard(state.Lock);
        root = state.WebRoot;
    }
    auto* request = dynamic_cast<THTTPRequest*>(ARequest);
    // An empty web root switches file serving off. The exception ends in ProcessRequest(), which
    // turns it into the error answer.
    if (root.isEmpty() || !request) throw EServerError(QStringLiteral("No web files are served"));
    // Challenge requests get the subfolder as their root, so the check below measures their names
    // against that and not against the whole site.
    if (ARequest->GetRequestID() == Acme)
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
    // Only the path and its suffix are handed over, with no stream; nothing is opened here.
    AResponse->GetData()->Add(nullptr, false, false, path, QFileInfo(path).suffix(), QString(), true);
}

// Sends back parameters and attachments unchanged, so a test can compare what it sent with what it
// got. A "fail" parameter makes it throw that text before anything is copied.
void TTestServerConnection::EchoRequest(IRequest* ARequest, IResponse* AResponse) {
    TParameters& params = *ARequest->GetParams();
    if (params.Exists(QStringLiteral("fail")))
        throw EServerError(V2Str(params.Value(QStringLiteral("fail"))));
    AResponse->GetResults()->Append(&params);
    TLargeDataList* data = ARequest->GetData();
    if (!data || data->Count() == 0) return;
    TLargeDataList* answer = AResponse->GetData();
    for (TLargeData* entry : *data) {
        TStream* stream = entry->GetStream();
        // A fresh stream per entry separates the answer from the request's data; a missing source
        // stream gives an empty attachment and not a gap, so two sent are two returned.
        auto* copy = new TMemoryStream();
        if (stream) {
            // Rewound first, or bytes before the current position would be missing from the copy.
            stream->SetPosition(0);
            copy->CopyFrom(*stream, stream->Size());
        }
        answer->Add(copy, entry->GetEncoded(), true, QString(), QString(), QString(), false,
                    QStringLiteral("memory"));
    }
}

void TTestServerConnection::ProcessRequest(IRequest* ARequest, IResponse* AResponse) {
    TSocketServerConnection::ProcessRequest(ARequest, AResponse);
    TParameters& results = *AResponse->GetResults();
    const bool http = GetIsHTTP();
    // Stands as the answer until the true after the switch is reached; HTTP answers carry no such
    // field.
    if (!http) results.Add(QStringLiteral("success"), TVariant(false));
    try {
        // No login is asked for, so a test can use the echo on a fresh connection. An id without a
        // case of its own is echoed as well.
        switch (ARequest->GetRequestID()) {
        case Login:
            AnswerLogin(*ARequest->GetParams(), results);
            break;
        case Web:
        case Acme:
            ServeWebFile(ARequest, AResponse);
            break;
        default:
            // The hook runs inside the try and before the echo. It is therefore also called for
            // requests with "fail", and a standard exception from it is answered like a failed
            // request.
            if (OnEcho) OnEcho(*this);
            EchoRequest(ARequest, AResponse);
            break;
        }
        if (!http) results.Add(QStringLiteral("success"), TVariant(true));
    } catch (const std::exception& e) {
        // The two protocols part here: HTTP gets a new exception with the error text, while a
        // socket client gets the error in its results and the log gets an entry with the peer's
        // address.
        if (http) throw Exception(RequestErrorText(e));
        SetRequestError(results, e);
        Log()->LogError(Format("[%s] Process Request error", IPAddress()), RequestErrorText(e));
    }
}

#include "moc_Socket.TestConnection.cpp"
