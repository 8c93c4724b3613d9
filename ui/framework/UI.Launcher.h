// Opening links outside the program: the desktop's URL handler, or, in tests, a function that
// records what would have been opened.
#pragma once

#include <QUrl>

#include <functional>

namespace UILauncher {

// Only http, https and mailto links leave the program; a path, a file: URL or any other scheme
// opens nothing and answers false.
bool OpenUrl(const QString& AText);
bool IsOpenableUrl(const QUrl& AUrl);
// Replaces the desktop's handler (empty restores it); answers the previous one.
using THandler = std::function<bool(const QUrl&)>;
THandler SetHandler(THandler AHandler);

} // namespace UILauncher
