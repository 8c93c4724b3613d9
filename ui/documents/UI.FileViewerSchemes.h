// The address schemes of the viewers that embed the web engine, registered once before the
// application object exists (the engine reads them at its start): "quorvane-viewer" serves a
// viewer's own page folder and its document, "quorvane-content" the host's app content. Also
// shares the OpenGL contexts the engine needs and, for root only, turns Chromium's sandbox off.
#pragma once

#include <QString>

inline const QString SViewerScheme = QStringLiteral("quorvane-viewer");
inline const QString SContentScheme = QStringLiteral("quorvane-content");

// Called first by a program's main, before its QApplication.
void RegisterFileViewerSchemes();
