// The server's record locks and logged-in users, and a small viewer of the log files for browsers.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.UserStatistics.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "server/frontend/Server.SocketConnection.Support.h"
#include "Communication/Socket.RequestIDs.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

using namespace RequestValues;

namespace {

// Locks and logged-in users go back as text in a named result, the log viewer's answer as a page
// or file attached to the response. What the viewer gives depends on the grantee: an anonymous one
// is offered a login page, an administrator gets the list of logs or one named log, and a
// developer gets the log of the session. The links in the list lead back to this same path with a
// file parameter, which is how an administrator's next request names its log.
const QString SLogsPath = QStringLiteral("/stats/logs");

// Hands over the path and no bytes: the stream argument is null and the file's name stands in for
// it.
void AttachLogFile(IResponse* AResponse, const QString& AFile) {
    AResponse->GetData()->Add(nullptr, false, false, AFile, QStringLiteral(".txt"), QString(), true);
}

// The log files of the folder itself, newest first, each linked to its own page; the names are
// written as text, never as markup.
QByteArray LogListPage(const QString& AFolder) {
    // Subfolders are not entered and symbolic links are left out. Sorting is switched off because
    // the order is made in the next step.
    QFileInfoList files =
        QDir(AFolder).entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    std::sort(files.begin(), files.end(), [](const QFileInfo& A, const QFileInfo& B) {
        return A.lastModified().toUTC() > B.lastModified().toUTC();
    });
    QString page = QStringLiteral(
        "<!DOCTYPE html><html><body><a href=\"/logout\" style=\"position:absolute; top:10px; right:10px; "
        "padding:8px 16px; background:#444; color:white; text-decoration:none; border-radius:4px;\">"
        "Logout</a><table><tr><th>Log</th><th>Last Changed (UTC)</th></tr>");
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // The name is percent-encoded for the query here, and the whole link is escaped for the
        // HTML attribute below; each step covers characters that the other does not. A file named
        // "a b.log" gives "?file=a%20b.log".
        const QString link =
            SLogsPath + QStringLiteral("?file=") + QString::fromLatin1(QUrl::toPercentEncoding(name, "@"));
        page += QStringLiteral("<tr><td><a href=\"") + HTMLEscaped(link) + QStringLiteral("\">") +
                HTMLEscaped(name) + QStringLiteral("</a></td><td>") +
                file.lastModified().toUTC().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                QStringLiteral("</td></tr>");
    }
    page += QStringLiteral("</table></body></html>");
    return page.toUtf8();
}

} // namespace

void TYRSocketServerConnection::ProcessStatisticRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    const TRef<IServerSession> session = Session();
    switch (id) {
    case RequestID::StatsLockedRecords: {
        const TRef<IRecordLockInfos> locks = session->GetLockedRecords();
        // Without lock information the result is still added, as an empty text.
        results.Add(QStringLiteral("lockedRecords"), TVariant(locks ? locks->ToString() : QString()));
        break;
    }
    case RequestID::StatsLoggedUsers: {
        const TRef<ILoggedUsers> users = session->GetLoggedUsers();
        results.Add(QStringLiteral("loggedUsers"), TVariant(users ? users->ToString() : QString()));
        break;
    }
    case RequestID::StatsLogs: {
        const TRef<ISessionGrantee> grantee = session->Grantee();
        // If no login page could be attached, an anonymous grantee goes on to the role checks
        // below.
        if (grantee->IsAnonymous() && AttachLoginPage(AResponse, SLogsPath)) break;
        const QString folder = Environment().fLogDir;
        if (grantee->IsAdministrator()) {
            QString file = TextOr(params, QStringLiteral("file"));
            const qsizetype dot = file.lastIndexOf(u'.');
            // Without a file parameter the text is empty, dot is -1 and the list page is sent. The
            // last extension decides: "server.LOG" asks for the file, while "server.log.1" gets
            // the list.
            if (dot >= 0 && file.mid(dot).compare(QLatin1String(".log"), Qt::CaseInsensitive) == 0) {
                // Has to run before the path is resolved: "../server.log" is looked up as
                // "__/server.log".
                file.replace(QStringLiteral(".."), QStringLiteral("__"));
                // Only a file of the log folder is served, whatever the name holds.
                AttachLogFile(AResponse, TPathHelper::ResolveUnderRoot(folder, file));
            } else {
                // The reverse of AttachLogFile: the page is built in memory and sent as a stream,
                // so the file name stays empty.
                AResponse->GetData()->Add(new TMemoryStream(LogListPage(folder)), false, true, QString(),
                                          QStringLiteral(".html"), QString(), true);
            }
        } else if (grantee->IsDeveloper()) {
            // The cast gives null for a log of another kind or for none, and the response then
            // gets no attachment.
            if (const auto* log = dynamic_cast<TLog*>(session->GetLog().get()))
                AttachLogFile(AResponse, log->FileName());
        }
        break;
    }
    default:
        break;
    }
}
