// Opening links and starting programs outside the program: the desktop's URL handler and a
// detached process, or, in tests, functions that record what would have been opened or started.
#pragma once

#include <QByteArray>
#include <QStringList>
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

// The descriptor a started program finds its secret on.
inline constexpr int SSecretDescriptor = 3;
// Starts the program with the argument list, never through a shell (a name without "/" is looked
// up on PATH), in a session of its own, not waited for. A secret, when given, lies in a memory
// file on descriptor 3 of the new process, never in its arguments or environment; every other
// descriptor is closed. False when the program is not found or the process could not be made
// (an exec failure past that is not seen).
bool StartProgram(const QString& AProgram, const QStringList& AArguments, const QByteArray& ASecret = {});
using TProgramHandler =
    std::function<bool(const QString& AProgram, const QStringList& AArguments, const QByteArray& ASecret)>;
TProgramHandler SetProgramHandler(TProgramHandler AHandler);

} // namespace UILauncher
