// The web family of the connection: browser files, the web root, web apps and script modules
// stored as apps, the ACME challenge files and the tool-protocol endpoint.
#include "server/frontend/Server.SocketConnection.Web.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.MCP.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/frontend/Server.SocketConnection.Support.h"
#include "server/frontend/Server.WebAttackHandler.h"
#include "Communication/Socket.RequestIDs.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <string_view>

#include <rapidjson/document.h>

namespace {

// Answers the HTTP requests of browsers and tools: it picks a handler by request ID and serves
// files, runs apps or passes a JSON-RPC call to the session. Paths built from a request are
// checked against their folder before a file is attached, and a path returned by WebRetrieve is
// checked by IsServableWebFile. For the web root, the browser's own files are tried first, then
// the configured folder, or the app named WEB where no folder is set. File handlers attach a path
// with its extension and add cache headers, while the tool endpoint answers with JSON text or a
// plain status.
constexpr int64_t MaxMCPBody = 4194304;

const QString SNoCache = QStringLiteral("no-cache");
const QString SUTF8 = QStringLiteral("utf-8");

bool IsHTMLName(const QString& AName) {
    return AName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// A path handed back by the web cache counts only inside a version folder of the cache (the folder
// that the path itself names right after "webcache/", and below it), or as an archived file inside
// the folder of the system's built-in archive, from which plain files are served where they lie.
bool IsServableWebFile(const QString& APath, IyrServerConfiguration* AConfig) {
    // The cache prefix is put through ToLongPath and the path gets forward slashes, so that the
    // two can be compared as text.
    const QString cache = TPathHelper::ToLongPath(Environment().fTempDir + QStringLiteral("webcache"));
    QString path = APath;
    path.replace(u'\\', u'/');
    if (path.startsWith(cache + u'/')) {
        // For "webcache/12/js/a.js" the version is "12" and the file has to lie below that folder.
        // For a file directly in the cache, such as "webcache/a.js", the version is "a.js" itself,
        // and the path is refused because it equals the folder instead of lying below it.
        const QString version = path.mid(cache.size() + 1).section(u'/', 0, 0);
        return !version.isEmpty() && version != QLatin1String(".") && version != QLatin1String("..") &&
               WebAnswer::IsInsideFolder(cache + u'/' + version, path, false);
    }
    // Only an absolute path counts as an archive folder here. Without a configuration the text is
    // empty and the answer is false.
    const QString archive = AConfig ? AConfig->FileStorageHost() : QString();
    return !archive.isEmpty() && QFileInfo(archive).isAbsolute() &&
           WebAnswer::IsInsideFolder(archive, path, false);
}

// A JSON-RPC answer: the members around the texts of the id and of the result or error.
void AnswerJSONRPC(THTTPResponse* AResponse, const QByteArray& AID, const char* AMember,
                   const QByteArray& AValue) {
    // The id and the value are inserted as they are, so both have to be finished JSON text: a
    // string id comes with its quotes. The status is 200 for errors too, since the error is told
    // inside the body.
    const QByteArray text = R"({"jsonrpc":"2.0","id":)" + AID + ",\"" + AMember + "\":" + AValue + '}';
    AResponse->SetResponseNo(200);
    AResponse->CharSet = SUTF8;
    WebAnswer::AttachBytes(AResponse, text, QString(), QStringLiteral("application/json"));
}

// The error object is built as a document and then written out, so quotes and control characters
// in the message are escaped and cannot break the surrounding text.
void AnswerJSONRPCError(THTTPResponse* AResponse, const QByteArray& AID, int32_t ACode,
                        const QString& AMessage) {
    rapidjson::Document error(rapidjson::kObjectType);
    error.AddMember("code", ACode, error.GetAllocator());
    error.AddMember("message", mcp_json_string(AMessage, error.GetAllocator()), error.GetAllocator());
    AnswerJSONRPC(AResponse, AID, "error", mcp_json_text(error));
}

// A page or a folder asked for without its trailing slash is sent to the path with it, its query
// kept: the relative links of the page resolve against the folder, not against its parent. The
// location is a path of this server alone, however many slashes the request began with.
void RedirectToFolder(const THTTPRequest* ARequest, THTTPResponse* AResponse) {
    QString path = ARequest->Document();
    while (path.startsWith(u'/')) path.remove(0, 1);
    // A request for "//docs/my page" becomes "/docs/my%20page/". With two slashes left at the
    // start, a browser would take "docs" for the name of a host.
    QString location = u'/' + QString::fromLatin1(QUrl::toPercentEncoding(path + u'/', "/"));
    if (!ARequest->QueryParams.isEmpty()) location += u'?' + ARequest->QueryParams;
    AResponse->Redirect(location);
    // Set after Redirect, so that 301 is the status that stands whatever Redirect itself chose.
    AResponse->SetResponseNo(301);
}

void AnswerText(THTTPResponse* AResponse, int32_t AStatus, const QString& AText) {
    AResponse->SetResponseNo(AStatus);
    AResponse->ContentType = QStringLiteral("text/plain; charset=utf-8");
    AResponse->ContentText = AText;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared with the app family

bool WebAnswer::IsInsideFolder(const QString& AFolder, const QString& APath, bool AFolderItself) {
    const QString folder = TPathHelper::ToLongPath(AFolder);
    const QString path = TPathHelper::ToLongPath(APath);
    if (folder.isEmpty() || path.isEmpty()) return false;
    if (path == folder) return AFolderItself;
    // The slash at the end of the folder matters: without it, "/srv/website/a" would count as
    // inside "/srv/web".
    return path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// Returns the path of an existing file below the folder, or an empty text for every kind of
// failure, so callers need only one test and can go on to another folder.
QString WebAnswer::FileUnderFolder(const QString& AFolder, const QString& ARelative) {
    QString path;
    try {
        path = TPathHelper::ResolveUnderRoot(AFolder, ARelative);
    } catch (const EArgumentException&) {
        return {};
    }
    const QFileInfo file(path);
    if (!file.isFile()) return {};
    // Resolved as the system sees it: a symbolic link inside may still point outside.
    const QString real = file.canonicalFilePath();
    const QString folder = QFileInfo(AFolder).canonicalFilePath();
    // Both sides are compared in resolved form, so a root that is itself reached through a link
    // still matches its files. The path returned is the unresolved one.
    return !real.isEmpty() && !folder.isEmpty() && IsInsideFolder(folder, real, false) ? path : QString();
}

// Only the last suffix counts: "Photo.JPG" gives ".jpg", "a.tar.gz" gives ".gz", and a name
// without a dot gives an empty text.
QString WebAnswer::LowerExtension(const QString& AFileName) {
    const QString suffix = QFileInfo(AFileName).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toLower();
}

// Hands over a path and no stream, where AttachBytes hands over a stream and no path.
void WebAnswer::AttachFile(THTTPResponse* AResponse, const QString& APath, const QString& AExtension) {
    AResponse->GetData()->Add(nullptr, false, false, APath, AExtension, QString(), true);
}

void WebAnswer::AttachBytes(THTTPResponse* AResponse, const QByteArray& ABytes, const QString& AExtension,
                            const QString& AMime) {
    AResponse->GetData()->Add(new TMemoryStream(ABytes), false, true, QString(), AExtension, AMime, true);
}

void WebAnswer::SetCacheControl(THTTPResponse* AResponse, const QString& AValue) {
    AResponse->CustomHeaders.Set(QStringLiteral("Cache-Control"), AValue);
}

// ---------------------------------------------------------------------------------------------
// The family

IyrServerConfiguration* TYRSocketServerConnection::Configuration() const {
    // The pointer is loaded once, so the test and the call see the same server. Callers have to
    // expect null.
    IyrServer* server = fServer.load();
    return server ? server->GetConfiguration() : nullptr;
}

void TYRSocketServerConnection::ProcessWebRequests(IRequest* ARequest, IResponse* AResponse) {
    auto* request = dynamic_cast<THTTPRequest*>(ARequest);
    auto* response = dynamic_cast<THTTPResponse*>(AResponse);
    if (!request || !response) throw Exception(QStringLiteral("Invalid class typecast"));
    switch (request->GetRequestID()) {
    case RequestID::WebRoot:
        // True means that the request has been answered, possibly with 404, so nothing further may
        // write to the response.
        if (_ProcessPossibleStatics(request, response)) return;
        if (IyrServerConfiguration* config = Configuration(); config && !config->WebRoot().isEmpty())
            _ProcessWebRoot(request, response);
        else
            _ProcessModuleOrRequest(request, response);
        return;
    case RequestID::AcmeChallenge:
        _ProcessAcme(request, response);
        return;
    case RequestID::WebApp:
    case RequestID::Module:
        _ProcessModuleOrRequest(request, response);
        return;
    case RequestID::MCP:
        _ProcessMCP(request, response);
        return;
    default:
        return;
    }
}

bool TYRSocketServerConnection::_ProcessPossibleStatics(THTTPRequest* ARequest, THTTPResponse* AResponse) {
    const QString& query = ARequest->RequestQuery();
    static const char* const prefixes[] = {"favicon", "manifest.json", "apple-touch-icon"};
    static const QLatin1String devTools(".well-known/appspecific/com.chrome.devtools.json");
    // The names are matched by their beginning, so "favicon-32x32.png" qualifies too. The
    // developer tools file has folders in its name and is therefore compared whole and exempted
    // from the folder test below.
    if (query != devTools && std::none_of(std::begin(prefixes), std::end(prefixes), [&](const char* APrefix) {
            return query.startsWith(QLatin1String(APrefix));
        }))
        return false;
    // A browser's own files are asked for by name: anything with a folder in it (or a way out of
    // one) is no such file, whatever it starts with.
    if (query != devTools && (query.contains(u'/') || query.contains(u'\\'))) {
        AResponse->SetResponseNo(404);
        return true;
    }
    IyrServerConfiguration* config = Configuration();
    const QString staticFolder = config ? config->WebStatic() : QString();
    QString full;
    // The configured static folder wins over the program folder, which is asked only when the
    // first search found nothing.
    if (!staticFolder.isEmpty()) full = WebAnswer::FileUnderFolder(staticFolder, query);
    if (full.isEmpty()) full = WebAnswer::FileUnderFolder(Environment().fAppDir, query);
    if (!full.isEmpty()) {
        WebAnswer::AttachFile(AResponse, full, WebAnswer::LowerExtension(full));
        // 86400 seconds are one day.
        WebAnswer::SetCacheControl(AResponse, QStringLiteral("max-age=86400"));
        AResponse->CharSet = SUTF8;
    } else {
        AResponse->SetResponseNo(404);
    }
    return true;
}

void TYRSocketServerConnection::_ProcessWebRoot(THTTPRequest* ARequest, THTTPResponse* AResponse) {
    // Used without a null test, because ProcessWebRequests comes here only after it has found a
    // configuration with a web root. A new caller has to make the same test.
    IyrServerConfiguration* config = Configuration();
    const QString webRoot = config->WebRoot();
    const QString& query = ARequest->RequestQuery();
    const QString who = Format("[%s@%s] ", AuthenticatedUserName(), ARequest->RemoteIP);
    QString full;
    try {
        full = TPathHelper::ToLongPath(TPathHelper::SmartCombine(webRoot, query));
    } catch (const EArgumentException&) {
        Log()->LogError(who + QStringLiteral("Detected invalid characters in URL: ") + query);
        TWebAttackHandler::WaitAndSendGarbage(ARequest, AResponse);
        return;
    }
    // Has to come before the first look at the disk below, so that nothing outside the root is
    // even tested for existence.
    if (!WebAnswer::IsInsideFolder(webRoot, full)) {
        Log()->LogError(who + QStringLiteral("URL resolves outside configured WebRoot directory: ") + query);
        TWebAttackHandler::WaitAndSendGarbage(ARequest, AResponse);
        return;
    }
    if (QFileInfo(full).isDir()) {
        // A request for "docs" is redirected to "docs/", and that second request gets the index
        // page. The empty query is the root itself and needs no redirect.
        if (!query.isEmpty() && !query.endsWith(u'/')) {
            RedirectToFolder(ARequest, AResponse);
            return;
        }
        full = TPathHelper::SmartCombine(full, QStringLiteral("index.html"));
    }
    // This also catches a folder without an index page, since full then names the missing
    // "index.html".
    if (!QFileInfo(full).isFile()) {
        TWebAttackHandler::SmartProcess404(fServer.load(), ARequest, AResponse, AuthenticatedUserName(),
                                           IsHTMLName(full));
        return;
    }
    WebAnswer::AttachFile(AResponse, full, WebAnswer::LowerExtension(full));
    const QString staticFolder = config->WebStatic();
    // Files in the static folder may be kept for 604800 seconds, which is seven days.
    const QString cacheControl = !staticFolder.isEmpty() && WebAnswer::IsInsideFolder(staticFolder, full)
                                     ? QStringLiteral("max-age=604800")
                                     : ARequest->RawHeaders.Values("Cache-Control");
    if (!cacheControl.isEmpty()) WebAnswer::SetCacheControl(AResponse, cacheControl);
    AResponse->CharSet = SUTF8;
}

void TYRSocketServerConnection::_ProcessModuleOrRequest(THTTPRequest* ARequest, THTTPResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TRef<IServerSession> session = Session();
    TRef<ITransaction> transaction = session->Transactions()->GetByID(ARequest->GetTransactionID());
    // A request without an open transaction of its own gets one from the session, as WebRetrieve
    // and the rest need one to work in.
    if (!transaction) transaction = session->AcquireTransaction();
    const QString& query = ARequest->RequestQuery();
    const QStringList segments = query.isEmpty() ? QStringList() : query.split(u'/');
    QString name = QStringLiteral("WEB");
    // For a web app, "shop/css/a.css" gives the name "WEB.shop" and the file "css/a.css". For a
    // module the name is plain "shop".
    if (!segments.isEmpty())
        name = id == RequestID::Module ? segments.front() : QStringLiteral("WEB.") + segments.front();
    QString file;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        // Empty segments are skipped only before the first part of the file: "shop//a.js" gives
        // "a.js", while "shop/a//b" keeps its double slash.
        if (file.isEmpty() && segments[i].isEmpty()) continue;
        file += file.isEmpty() ? segments[i] : u'/' + segments[i];
    }
    bool named = false;
    // Asking for "index.mjs" counts as asking for the app itself: the file is cleared and named
    // stays false, so the app can be run below. The default "index.html" also leaves named false,
    // which tells it apart from a file the client asked for.
    if (id != RequestID::Module && file.compare(u"index.mjs", Qt::CaseInsensitive) == 0) {
        file.clear();
    } else if (!file.isEmpty()) {
        named = true;
    } else {
        file = QStringLiteral("index.html");
    }
    QString appID;
    QString path;
    // Every app reached over the web gets the access check on its record, modules and the server
    // root's apps as much as the web apps.
    const int32_t found = session->WebRetrieve(transaction.get(), name, file, true, appID, path);
    // With 2 the answer is a file at path, with 1 an app to run under appID. A single segment
    // means "shop" without its slash; "shop/" splits into two segments and goes on, so the
    // redirect cannot repeat.
    if (found == 2 && id != RequestID::Module && segments.size() == 1 && !named) {
        RedirectToFolder(ARequest, AResponse);
        return;
    }
    if (found == 1 && id != RequestID::Module && !named) {
        RunApp(ARequest, AResponse, appID, QStringLiteral("WEB."));
        return;
    }
    AResponse->CharSet = SUTF8;
    // Modules may be kept for 2592000 seconds, which is 30 days; everything else has to be checked
    // with the server before it is used again.
    WebAnswer::SetCacheControl(AResponse,
                               id == RequestID::Module ? QStringLiteral("max-age=2592000") : SNoCache);
    if (found == 2 && IsServableWebFile(path, Configuration())) {
        // The extension comes from the name that was asked for, not from the path at which the
        // file is kept.
        WebAnswer::AttachFile(AResponse, path, WebAnswer::LowerExtension(file));
        return;
    }
    // Whatever was neither run, redirected nor served ends here, including a module for which
    // WebRetrieve returned 1.
    TWebAttackHandler::SmartProcess404(fServer.load(), ARequest, AResponse, AuthenticatedUserName(),
                                       IsHTMLName(file));
}

void TYRSocketServerConnection::_ProcessAcme(THTTPRequest* ARequest, THTTPResponse* AResponse) {
    const QString folder = Environment().fTempDir + QStringLiteral(".well-known/acme-challenge/");
    QString full;
    try {
        full = TPathHelper::ToLongPath(TPathHelper::SmartCombine(folder, ARequest->RequestQuery()));
    } catch (const EArgumentException&) {
        // Keeps the text of the request, so that the log line at the end can name what was asked
        // for.
        full = ARequest->RequestQuery();
    }
    if (WebAnswer::IsInsideFolder(folder, full, false) && QFileInfo(full).isFile()) {
        // Challenge files are named by their token alone, so an extension is given here in place
        // of a missing one.
        WebAnswer::AttachFile(AResponse, full, QStringLiteral(".txt"));
        WebAnswer::SetCacheControl(AResponse, SNoCache);
        AResponse->CharSet = SUTF8;
        return;
    }
    AResponse->SetResponseNo(404);
    Log()->LogError(QStringLiteral("ACME challenge failed. File not found: ") + full);
}

void TYRSocketServerConnection::_ProcessMCP(THTTPRequest* ARequest, THTTPResponse* AResponse) {
    const TRef<IServerSession> session = Session();
    // A missing session yields a missing grantee and ends in the 401 below, which is why session
    // can be used later without another test.
    const TRef<ISessionGrantee> grantee = session ? session->Grantee() : TRef<ISessionGrantee>();
    if (!grantee || grantee->IsAnonymous()) {
        AnswerText(AResponse, 401,
                   QStringLiteral("Model Context Protocol is not available to 'anonymous' user."));
        return;
    }
    if (ARequest->CommandType != hcPOST) {
        AResponse->SetResponseNo(405);
        // HTTP requires a 405 answer to list the methods that are allowed.
        AResponse->CustomHeaders.Set(QStringLiteral("Allow"), QStringLiteral("POST"));
        return;
    }
    if (!ARequest->PostStream || ARequest->PostStream->Size() == 0) return;
    // The size is tested before parsing, so a body over 4194304 bytes, or 4 MiB, costs no parsing
    // work. A body of exactly that size is accepted.
    if (ARequest->PostStream->Size() > MaxMCPBody) throw Exception(QStringLiteral("Request body too large"));
    const QByteArray& body = ARequest->PostStream->Bytes();
    rapidjson::Document message;
    try {
        ParseJSONDocument(message, body.constData(), size_t(body.size()));
    } catch (const EJSONParseException&) {
        // The parser's offset and reason tell a caller nothing it can act on; the endpoint's answer
        // is the same for every text that is no JSON, too deep a nesting included.
        AnswerText(AResponse, 400, QStringLiteral("Invalid JSON"));
        return;
    }
    const QByteArray null = QByteArrayLiteral("null");
    // An array of several calls is valid JSON but no object, so it is refused here as well. No id
    // can be read from it, hence null.
    if (!message.IsObject()) {
        AnswerJSONRPCError(AResponse, null, -32600, QStringLiteral("Invalid Request"));
        return;
    }
    const auto idMember = message.FindMember("id");
    const bool hasID = idMember != message.MemberEnd();
    // The id is written back as JSON, so the number 7 and the string "7" each return in the form
    // the caller sent. An id given as null counts as present.
    const QByteArray id = hasID ? mcp_json_text(idMember->value) : null;
    const auto version = message.FindMember("jsonrpc");
    // The version has to be the string "2.0"; the number 2.0 is refused. This test comes before
    // the one for the id, so a message without an id but with a wrong version gets an error, not a
    // 202.
    if (version == message.MemberEnd() || !version->value.IsString() ||
        std::string_view(version->value.GetString(), version->value.GetStringLength()) != "2.0") {
        AnswerJSONRPCError(AResponse, id, -32600, QStringLiteral("Invalid JSON-RPC version"));
        return;
    }
    // In JSON-RPC a message without an id is a notification, which expects no result. It is
    // acknowledged and no method is called.
    if (!hasID) {
        AnswerText(AResponse, 202, QStringLiteral("202 Accepted"));
        return;
    }
    const auto method = message.FindMember("method");
    if (method == message.MemberEnd()) {
        AnswerJSONRPCError(AResponse, id, -32600, QStringLiteral("Invalid Request"));
        return;
    }
    const auto params = message.FindMember("params");
    // Parameters given as an array, or not at all, reach the call as an empty text.
    const QString paramsText = params != message.MemberEnd() && params->value.IsObject()
                                   ? QString::fromLatin1(mcp_json_text(params->value))
                                   : QString();
    try {
        const QString result = session->AIMcpCall(mcp_json_value_text(method->value), paramsText);
        AnswerJSONRPC(AResponse, id, "result", result.toUtf8());
    } catch (const ExceptionWithCode& e) {
        AnswerJSONRPCError(AResponse, id, e.Code, e.Message());
    } catch (const std::exception& e) {
        AnswerJSONRPCError(AResponse, id, -32603, CallerErrorText(e));
    }
}
