// The address schemes of the viewers that embed the web engine: "quorvane-viewer" serves a viewer's
// own page folder and its document, "quorvane-content" the host's app content.
#include "desktop/ui/documents/UI.FileViewerSchemes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <unistd.h>

// Qt's own setter of the context QOpenGLContext::globalShareContext answers, which the application
// object calls itself when the sharing attribute was set before it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* AContext);

void RegisterFileViewerSchemes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void ShareOpenGLContexts() {
    // A program that set the sharing attribute before its application object has one already.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}
