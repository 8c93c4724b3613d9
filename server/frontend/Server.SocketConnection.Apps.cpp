// The app family of the connection: apps run for socket clients, apps called by their path over
// HTTP with the answer built from what they produced, and the notice that apps have changed.
#include "server/frontend/Server.SocketConnection.Web.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MCP.h"
#include "Common/Common.Serialization.Interfaces.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/frontend/Server.WebAttackHandler.h"
#include "Communication/Socket.RequestIDs.h"
#include "Communication/Socket.Server.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>

#include <rapidjson/document.h>

using namespace RequestValues;

namespace {

// Runs apps in two ways that both end in the session's AppRun: a socket request names the app in
// its parameters and gets back only the parts it asked for, while an HTTP request names it in the
// path and gets a whole web answer. ProcessAppRequests tells the two apart and refuses a request
// that came over the wrong one. RunApp builds the arguments from query and body, runs the app,
// then treats the result either as the path of a file to send or as the body itself. Headers the
// app supplied as JSON metadata apply only to a body, not to a file.
const QString SForbiddenText = QStringLiteral(
    "Requested URL (URL is omitted to prevent Cross Site Scripting vulnerability) resolves outside "
    "configured "
    "WebRoot directory. We suggest using env.tmpfile(\".<required extension>\") to generate your result file "
    "path.");

// An absolute path of a file that exists; a result that is anything else is the answer itself.
bool IsResultFile(const QString& AResult) {
    // The cheap tests come first, so a long answer never reaches the file system. For example,
    // "/tmp/a.pdf" is a file result if that file exists, while "/tmp" (a folder) and "a.pdf" (no
    // leading slash) are sent as text.
    if (AResult.isEmpty() || AResult.size() > 255 || !AResult.startsWith(u'/') || AResult.contains(QChar(0)))
        return false;
    return QFileInfo(AResult).isFile();
}

QString MediaType(const QString& AContentType) {
    return AContentType.section(u';', 0, 0).trimmed();
}

} // namespace

void TYRSocketServerConnection::ProcessAppRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    switch (id) {
    case RequestID::App: {
        if (GetIsHTTP())
            throw Exception(QStringLiteral("For REST API use request like /app/AppName?param1=val1"));
        const TParameters& params = *ARequest->GetParams();
        const QString appID = V2Str(params.Value(QStringLiteral("ID")));
        const QString name = V2Str(params.Value(QStringLiteral("NAME")));
        const QString args = V2Str(params.Value(QStringLiteral("args")));
        const bool wait = Flag(params, QStringLiteral("wait"), true);
        const bool wantResult = Flag(params, QStringLiteral("result"), false);
        const bool wantMeta = Flag(params, QStringLiteral("meta"), false);
        QString result;
        QString meta;
        // Null is passed for a part the client did not ask for, and the same flags decide below
        // what joins the reply, so an unrequested part is absent rather than empty.
        Session()->AppRun(appID, name, args, QString(), wait, wantResult ? &result : nullptr,
                          wantMeta ? &meta : nullptr);
        TParameters& results = *AResponse->GetResults();
        if (wantResult) results.Add(QStringLiteral("result"), TVariant(result));
        if (wantMeta) results.Add(QStringLiteral("meta"), TVariant(meta));
        return;
    }
    case RequestID::AppOverHTTP: {
        auto* request = dynamic_cast<THTTPRequest*>(ARequest);
        auto* response = dynamic_cast<THTTPResponse*>(AResponse);
        if (!request || !response)
            throw Exception(QStringLiteral("Request /app/AppName?param1=val1 is for REST API only"));
        RunApp(request, response, QString(), QString());
        return;
    }
    case RequestID::ResetAppRunner:
        Session()->ResetAppRunners();
        return;
    default:
        return;
    }
}

void TYRSocketServerConnection::RunApp(THTTPRequest* ARequest, THTTPResponse* AResponse,
                                       const QString& AAppID, const QString& APrefix) {
    // A path of "reports/daily" becomes the name "reports.daily". The prefix is put in front after
    // the slashes are replaced, so it is used exactly as the caller gave it.
    QString name = ARequest->RequestQuery();
    name.replace(u'/', u'.');
    name.prepend(APrefix);
    // PUT starts the app without waiting unless a "wait" parameter says otherwise; GET always
    // waits, as that parameter is looked at only for POST and PUT.
    bool wait = ARequest->CommandType != hcPUT;
    TParameters& params = *ARequest->GetParams();
    QString args;
    if (ARequest->CommandType == hcPOST || ARequest->CommandType == hcPUT) {
        args = ARequest->PostStream ? QString::fromUtf8(ARequest->PostStream->Bytes()) : QString();
        // A content type with parameters ("application/json; charset=utf-8") is still JSON.
        if (!ARequest->QueryParams.isEmpty() ||
            MediaType(ARequest->ContentType).compare(u"application/json", Qt::CaseInsensitive) != 0)
            params.Add(QStringLiteral("data"), TVariant(args));
        // With no parameters the JSON body itself is the argument text. With a query, as in "?x=1"
        // and the body {"y":2}, the body goes in as the text of "data" and the arguments become
        // one object holding both x and data.
        if (params.Count() > 0) args = params.ToString(SerializeWriteOptions);
        if (params.Exists(QStringLiteral("wait"))) {
            const QString value = Text(params, QStringLiteral("wait"));
            wait = value.isEmpty() || value.compare(u"true", Qt::CaseInsensitive) == 0;
        }
    } else {
        args = params.ToString(SerializeWriteOptions);
    }
    QString result;
    QString meta;
    // Basic authorization without the session's cookie makes a session that no request comes back
    // to: its runner ends with the request rather than live for the session's time-out.
    bool kept = false;
    ARequest->ForEachCookie([&](std::string_view AName, std::string_view) {
        // The search has to stop at the session's cookie: going on to a later cookie would set the
        // flag back to false.
        kept = AName == SSessionCookieName;
        return !kept;
    });
    // Set up before the run so that the runner also ends when AppRun throws. A run that is not
    // waited for keeps its runner, since the app may still be using it.
    const TScopeGuard endRunner([&] {
        if (wait && ARequest->AuthExists && !kept)
            if (const TRef<IServerSession> session = Session()) session->EndAppRunner();
    });
    try {
        Session()->AppRun(AAppID, name, args, ARequest->GetAcceptLanguages(), wait, &result, &meta);
    } catch (const ENotFoundError&) {
        TWebAttackHandler::SmartProcess404(fServer.load(), ARequest, AResponse, AuthenticatedUserName(),
                                           false);
        return;
    }
    // Without waiting there is no result to send, so the answer gets no body or cache header here.
    if (!wait) return;
    if (IsResultFile(result)) {
        IyrServerConfiguration* config = Configuration();
        const QString webRoot = config ? config->WebRoot() : QString();
        // A result file is sent only from the temporary folder or the web root. The web root
        // counts only when one is configured, so an empty setting is never used as a folder to
        // compare with.
        const bool allowed = WebAnswer::IsInsideFolder(Environment().fTempDir, result, false) ||
                             (!webRoot.isEmpty() && WebAnswer::IsInsideFolder(webRoot, result, false));
        WebAnswer::SetCacheControl(AResponse, QStringLiteral("no-cache"));
        if (allowed) {
            WebAnswer::AttachFile(AResponse, TPathHelper::ToLongPath(result),
                                  WebAnswer::LowerExtension(result));
            return;
        }
        // The file name is joined on without a separator, so fAppDir has to end with one.
        const QString pageFile = Environment().fAppDir + QStringLiteral("error.html");
        QFile file(pageFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(Format("Cannot open file \"%s\". %s", pageFile, file.errorString()));
        QString page = QString::fromUtf8(file.readAll());
        page.replace(QStringLiteral("{ERROR}"), SForbiddenText);
        WebAnswer::AttachBytes(AResponse, page.toUtf8(), QStringLiteral(".html"), QString());
        AResponse->CharSet = QStringLiteral("utf-8");
        AResponse->SetResponseNo(403);
        return;
    }
    QString contentType;
    rapidjson::Document metaData;
    const QByteArray metaText = meta.toUtf8();
    try {
        ParseJSONDocument(metaData, metaText.constData(), size_t(metaText.size()));
    } catch (const EJSONParseException&) {
        // A runner's headers that are not JSON add none.
    }
    // Text that failed to parse, or JSON that is not an object, such as a list or a bare number,
    // leaves the answer without extra headers.
    if (metaData.IsObject()) {
        for (const auto& pair : metaData.GetObject()) {
            const QString header =
                QString::fromUtf8(pair.name.GetString(), qsizetype(pair.name.GetStringLength()));
            const QString value =
                pair.value.IsString()
                    ? QString::fromUtf8(pair.value.GetString(), qsizetype(pair.value.GetStringLength()))
                    : QString::fromLatin1(mcp_json_text(pair.value));
            // The content type is held back from the custom headers because AttachBytes receives
            // it separately; if the object names it twice, in whatever case, the last one counts.
            if (header.compare(u"Content-Type", Qt::CaseInsensitive) == 0)
                contentType = value;
            else
                AResponse->CustomHeaders.Add(header, value);
        }
    }
    // With no type from the app, the first characters decide, and the match is exact: "[1,2]" is
    // sent as JSON, while a page that begins with a blank line or a lower-case doctype goes on
    // with an empty type.
    if (contentType.isEmpty()) {
        if (result.startsWith(QLatin1String("<!DOCTYPE html")))
            contentType = QStringLiteral("text/html; charset=utf-8");
        else if (result.startsWith(u'{') || result.startsWith(u'['))
            contentType = QStringLiteral("application/json; charset=utf-8");
    }
    WebAnswer::AttachBytes(AResponse, result.toUtf8(), QString(), contentType);
    WebAnswer::SetCacheControl(AResponse, QStringLiteral("no-cache"));
}
