// The address schemes of the viewers that embed the web engine: "quorvane-viewer" serves a
// viewer's own page folder and its document, "quorvane-content" the host's app content. The web
// viewers' library registers them when it is loaded, before its first page (the engine reads them
// at its start); the program only links the engine through that library, loaded when a viewer is
// first used. What must precede the application object is set here (for root only, Chromium's
// sandbox turned off); the shared OpenGL context the engine draws with is made just before a
// plug-in library is loaded, as making it at the start loads the whole GL stack for a program that
// may never show a web page.
#pragma once

#include <QString>

inline const QString SViewerScheme = QStringLiteral("quorvane-viewer");
inline const QString SContentScheme = QStringLiteral("quorvane-content");

// Called first by a program's main, before its QApplication.
void RegisterFileViewerSchemes();

// Makes the application's shared OpenGL context when there is none yet; called on the GUI thread
// before a library that may bring the web engine is loaded (the engine takes the context at its
// load and start).
void ShareOpenGLContexts();
