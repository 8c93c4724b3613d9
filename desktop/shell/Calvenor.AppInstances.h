// The running desktop instances of this user and the messages between their main windows.
//
// Every main window listens on a local socket of its own in the user's runtime folder
// ("<runtime>/quorvane", 0700; sockets 0600). A registry file there, read and written under an
// exclusive flock, lists one line per entry: the socket (empty for a process that registered
// before it had a window), the process id, the program's path, the "ide" flag and the window's
// visibility. Entries of processes that have ended are dropped whenever the registry is read.
//
// A message is a frame of a 32-bit id, a 32-bit byte length and the text in UTF-16LE (the
// integers little-endian); the receiver answers every frame with a 64-bit 1 after it has handled
// it. A connection from a process of another user (SO_PEERCRED) is dropped unread. A send waits
// at most 5 seconds in all. GUI thread for the listener; the registry's calls may come from any
// thread.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

struct TAppInstance {
    QString Socket;
    int64_t Pid = 0;
    QString Program;
    bool IDE = false;
    bool Visible = false;
};

// The ids of the messages between main windows.
inline constexpr uint32_t SMessageIDEStart = 1808;
inline constexpr uint32_t SMessageText = 1809;

class TAppInstances {
public:
    // "<runtime folder>/quorvane", made 0700 when missing.
    static QString Folder();
    static QString RegistryFile();
    // The entries of processes that still run, in registration order.
    static QList<TAppInstance> Read();
    // Adds the entry (one of the same socket and process is replaced).
    static void Register(const TAppInstance& AEntry);
    // Removes the entries of the process with that socket (an empty socket: the process's own
    // entry made before its windows).
    static void Unregister(int64_t APid, const QString& ASocket);
    static void SetVisible(const QString& ASocket, bool AVisible);

    // The hand-over check of a process started with "ide", under one lock: true when no other
    // "ide" process of the same program runs, and then this process is registered as one (with no
    // socket yet); false otherwise, with the main windows of those processes in AWindows.
    static bool CheckInstance(const QString& AProgram, QList<TAppInstance>& AWindows);

    // Sends the frame and waits for the answer; false when the peer cannot be reached, refuses or
    // does not answer within 5 seconds.
    static bool SendString(const QString& ASocket, uint32_t AID, const QString& AText);
};

// One main window's end: listens on its socket and hands every frame of a peer of this user to
// the handler, on the GUI thread.
class TAppInstanceListener : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(uint32_t AID, const QString& AText)>;

    // Listens on "<folder>/<session id as 16 hexadecimal digits>"; raises when it cannot.
    TAppInstanceListener(uint64_t ASessionID, THandler AHandler, QObject* AParent = nullptr);
    ~TAppInstanceListener() override;

    QString SocketPath() const { return fPath; }
    uint64_t SessionID() const { return fSessionID; }

    // The session id of a socket path; 0 for one that names none.
    static uint64_t SessionOf(const QString& ASocket);
    static QString SocketOf(uint64_t ASessionID);

private:
    void Accept();
    void ReadFrames(QLocalSocket* ASocket);

    uint64_t fSessionID;
    QString fPath;
    THandler fHandler;
    QLocalServer* fServer;
};
