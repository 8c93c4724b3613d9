#include "Server.SocketConnection.Support.h"

#include "Common.Environment.h"
#include "Common.Exception.h"
#include "Common.Stream.h"
#include "Common.Utils.h"

#include <QFile>

void AttachTable(IResponse* AResponse, IData* ATable, TDataSerializationFormat AFormat, bool AEncoded) {
    auto* stream = new TMemoryStream();
    AResponse->GetData()->Add(stream, AEncoded, true);
    if (ATable) ATable->SaveToStream(*stream, AFormat);
    stream->SetPosition(0);
}

QString HTMLEscaped(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'&':
            result += QStringLiteral("&amp;");
            break;
        case u'<':
            result += QStringLiteral("&lt;");
            break;
        case u'>':
            result += QStringLiteral("&gt;");
            break;
        case u'"':
            result += QStringLiteral("&quot;");
            break;
        case u'\'':
            result += QStringLiteral("&#39;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

bool AttachLoginPage(IResponse* AResponse, const QString& AURL) {
    const QString pageFile = Environment().fAppDir + QStringLiteral("login.html");
    QFile file(pageFile);
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EServerError(Format("Cannot open file \"%s\". %s", pageFile, file.errorString()));
    QString page = QString::fromUtf8(file.readAll());
    if (page.startsWith(QChar(0xFEFF))) page.remove(0, 1);
    page.replace(QStringLiteral("{URL}"), HTMLEscaped(AURL));
    AResponse->GetData()->Add(new TMemoryStream(page.toUtf8()), false, true, QString(),
                              QStringLiteral(".html"), QString(), true);
    if (auto* http = dynamic_cast<THTTPResponse*>(AResponse)) {
        http->CustomHeaders.Add(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
        http->CharSet = QStringLiteral("utf-8");
    }
    return true;
}
