// The console runner's run: the checks of its switches, the login, the engine and context with
// the user-interface stub and the result converters, the entry app, the pump loop, the result and
// ".error" files and the channel's commands.
#pragma once

#include <QStringList>

// Runs the program over its arguments (its name excluded); 0 on success, 1 on every failure.
int RunCommand(const QStringList& AArguments);
