// The console runner's command line: the switches it reads, the server it logs in to, the usage
// text and the login secret's sources (a token, a token file of the user's own, standard input).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct TRunnerSwitches {
    QString User;
    QString Password;
    QString LoginToken;     // as given: a token, or "fd:3" for the descriptor the server hands over
    QString LoginTokenFile; // a file with a token, readable by its owner only
    bool PasswordFromStdin = false;
    QString App;
    QString Host;
    uint16_t Port = 8090;
    QString In;
    QString Out;
    QString AppRunner; // the channel id
    // The script engine's heap in MiB, from the engine's own option "--max-old-space-size=<MiB>"
    // (which the engine reads itself); 0 when not given.
    uint32_t HeapLimit = 0;
    bool Debug = false;
    bool Help = false;
    // The command line held exactly one parameter.
    bool Lone = false;
    // The first switch that is none of the runner's, as given; empty when there is none.
    QString Unknown;

    // Reads the arguments of the program (its name excluded). Names are matched without regard to
    // case after "-" or "/"; "user", "password", "logintoken", "logintokenfile", "app" and "host"
    // take the next argument; "in", "out" and "apprunner" the next one or a value appended to the
    // name, optionally after a colon. "langs", "allow-fs-read" and "allow-fs-write", which the
    // session and the engine read, take the next argument too.
    static TRunnerSwitches Parse(const QStringList& AArguments);
    // "host" or "host:port"; a port that is no number keeps 8090, more than two parts keep both.
    void ApplyHost(const QString& AValue);
};

// The text the runner prints for "-help", a lone parameter or an unknown switch.
QString RunnerUsage();

// The token of a token file; raises "'logintokenfile: %s' must be readable by its owner only" when
// the file is not a regular file of this user with no rights for group or others.
QString ReadLoginTokenFile(const QString& APath);
