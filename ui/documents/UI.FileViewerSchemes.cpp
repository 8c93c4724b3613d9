#include "ui/documents/UI.FileViewerSchemes.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

#include <unistd.h>

void RegisterFileViewerSchemes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Both are secure and answer cross-origin requests, so that pages on them may load documents,
    // run workers and modules as pages of https do.
    const QWebEngineUrlScheme::Flags flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                                             QWebEngineUrlScheme::ContentSecurityPolicyIgnored;
    QWebEngineUrlScheme viewer(SViewerScheme.toLatin1());
    viewer.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    viewer.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(viewer);
    QWebEngineUrlScheme content(SContentScheme.toLatin1());
    content.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    content.setDefaultPort(443);
    content.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(content);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
