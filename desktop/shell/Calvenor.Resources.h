// The shell's own texts with their English values; Init replaces the translated ones, in order,
// by what the text function gives for each English value. GUI thread only.
#pragma once

#include <QString>

#include <functional>

namespace CalvenorResources {

inline QString SCloseSession = QStringLiteral("Close Session?");
inline QString SCloseApplication = QStringLiteral("Close Application?");
inline QString SSessionTime = QStringLiteral("Session Time");
inline QString SChangeToLightTheme =
    QStringLiteral("Change to Light (Default) theme and restart application?");
inline QString SChangeToDarkTheme = QStringLiteral("Change to Dark theme and restart application?");
inline QString SReenterPassword = QStringLiteral("Re-enter Password:");
inline QString SSessionTerminated = QStringLiteral("The session has been terminated by an administrator!");
// Not translated.
inline const QString SDoubleClickToRefreshToolbar = QStringLiteral("double click to refresh toolbar");
inline const QString SDeveloperToolbarHint =
    QStringLiteral("Developer mode: the toolbar refreshes every 30 seconds; double click it to refresh now");

void Init(const std::function<QString(const QString&)>& ATranslate);

} // namespace CalvenorResources
