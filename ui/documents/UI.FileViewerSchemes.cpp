#include "ui/documents/UI.FileViewerSchemes.h"

#include <QCoreApplication>

#include <unistd.h>

void RegisterFileViewerSchemes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The engine loaded after the application object shares the contexts made for it here.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
