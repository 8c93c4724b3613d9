// The address schemes of the viewers that embed the web engine: "quorvane-viewer" serves a
// viewer's own page folder and its document, "quorvane-content" the host's app content. The web
// viewers' library registers them when it is loaded, before its first page (the engine reads them
// at its start); the program only links the engine through that library, loaded when a viewer is
// first used. What must precede the application object is set here: the shared OpenGL contexts the
// engine needs and, for root only, Chromium's sandbox turned off.
#pragma once

#include <QString>

inline const QString SViewerScheme = QStringLiteral("quorvane-viewer");
inline const QString SContentScheme = QStringLiteral("quorvane-content");

// Called first by a program's main, before its QApplication.
void RegisterFileViewerSchemes();
