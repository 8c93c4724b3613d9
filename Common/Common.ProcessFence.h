// The fence a server-started runner lives in: namespaces of its own (user, process ids, network,
// mounts, IPC) with a /proc of its own, the folders it may write mounted without execution, no
// Unix socket of its own, an environment of a fixed list, a private folder for its files, and its
// connections to the server made for it by the server (the broker) since its own network holds
// nothing but a loopback that is down. Also the runner end of that broker, and the names of the
// runner channels' shared objects, whose leftovers a new server removes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// How one runner is fenced in.
struct TProcessFence {
    // The server's socket port: the one port its connections reach.
    uint16_t Port = 0;
    // Its private folder (NewRunFolder): its TMPDIR, and where the server puts the files it hands
    // it; no other runner's grant covers it.
    QString Folder;
};

// A new folder (0700) for one runner below this process's "runs" folder, which lies in its
// temporary folder (0700 as well); its path with the trailing "/".
QString NewRunFolder();
// Removes a run folder with everything in it; paths outside the "runs" folder are left alone.
void RemoveRunFolder(const QString& AFolder);
// The temporary folder that a runner program makes of its run folder as TMPDIR, made when missing.
QString RunTempFolder(const QString& AFolder, const QString& AProgram);
// Makes the folder this user's alone (mode 0700); raises when another user owns it.
void MakeFolderPrivate(const QString& AFolder);

// What the child needs to enter the fence, prepared before the fork: after it only
// async-signal-safe calls are made.
struct TFencePlan {
    QByteArray UidMap;
    QByteArray GidMap;
    QList<QByteArray> Environment; // "NAME=value", in order
    // The folders mounted without execution: the run folder and the folder of every
    // "-allow-fs-write" grant among the arguments.
    QList<QByteArray> NoExec;
};

// The clone flags of a fenced child.
unsigned long FenceCloneFlags();
TFencePlan PlanFence(const TProcessFence& AFence, const QStringList& AArguments);
// In the child after the clone: maps its user, mounts its /proc, binds the folders it may write
// without execution, forbids new privileges and Unix sockets. 0 or the errno of the step that
// failed.
int EnterFence(const TFencePlan& APlan) noexcept;

// The descriptor on which a fenced runner finds the broker.
constexpr int BrokerDescriptor = 4;
// The server end: answers one request waiting on the broker socket with a connection to the
// loopback port when it is the allowed one, or with the error. False when the runner's end is
// closed (the socket is then of no further use).
bool ServeBrokerRequest(int ABroker, uint16_t AAllowedPort);

// Whether this process was started in the fence (its environment said so when it started; a
// later change of the environment changes nothing).
bool IsFencedProcess();
// The runner end: a socket connected to the host's port through the broker, or -1 with the errno
// in AError (ECONNREFUSED for any host but the loopback and any port but the server's).
int BrokeredConnection(const QString& AHost, uint16_t APort, int& AError);

// A new channel name, "<prefix><pid>.<id>": the pid of the server that made it lets a later start
// tell the leftovers of a killed server from the channels of a living one.
QString NewRunnerChannelName();
// Removes the shared objects of channels whose server is no longer running.
void RemoveStaleRunnerChannels();
