// The application server's end of every client connection: the socket server that carries the
// server object, and the connection record whose ProcessRequest checks the login and the record's
// validity, hands the request to the family of its id and reports the outcome.
#pragma once

#include "Common/Common.ServerMessage.h"
#include "server/storage/Server.Interfaces.h"
#include "Communication/Socket.Server.h"
#include "Communication/Socket.ServerConnection.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class IQueryReader;

// The socket server of the application server. A restart of the server object runs on a thread of
// its own, which this object joins before it goes.
class TYRSocketServer : public TSocketServer {
public:
    explicit TYRSocketServer(IyrServer* AServer);
    ~TYRSocketServer() override;

    QString ClassName() const override { return QStringLiteral("TYRSocketServer"); }
    IyrServer* Server() const noexcept { return fServer; }

    // Takes the ports, response headers, time-outs and certificate files from the server object's
    // configuration and starts serving.
    void Start() override;

    // Requests pass this gate: a restart waits for the running ones before it stops the server
    // object and holds new ones until the start has returned.
    void EnterRequest();
    void LeaveRequest();
    // Stops and starts the server object on the thread "Restart"; returns at once. A restart asked
    // for while one runs waits for it.
    void RestartServer();
    // Waits for a restart in progress.
    void WaitForRestart();

private:
    IyrServer* fServer;
    // A request passes the gate on the two counters alone; the lock and its condition are for a
    // restart and the requests that meet one.
    std::mutex fGateLock;
    std::condition_variable fGateChanged;
    std::atomic<int32_t> fRunning{0};
    std::atomic<bool> fRestarting{false};
    std::mutex fRestartLock;
    std::thread fRestartThread;
    std::atomic<bool> fRestartDone{true};
};

class TServerMessageSink;

class TYRSocketServerConnection : public TSocketServerConnection {
    Q_GADGET
    QV_OBJECT(TYRSocketServerConnection)
public:
    explicit TYRSocketServerConnection(TSocketServerConnections* AConnections);
    ~TYRSocketServerConnection() override;

    bool IsAuthenticated() override { return fAuthenticated.load(std::memory_order_acquire); }
    QString AuthenticatedUserName() override;
    QString AuthenticatedPassword() override;
    void IncBytesSent(int64_t ABytes) override;
    void IncBytesReceived(int64_t ABytes) override;
    void ProcessRequest(IRequest* ARequest, IResponse* AResponse) override;

    // The session held, for the tests; none before a login and after a logout.
    TRef<IServerSession> Session();

    // A request family: the handler of the ids from First to Last.
    struct TRequestFamily {
        int32_t First;
        int32_t Last;
        void (TYRSocketServerConnection::*Process)(IRequest*, IResponse*);
    };
    // The families in ascending, disjoint id ranges. A request goes to the one whose range holds its
    // id (the records' range begins at the smallest id, so an unknown path's -1 lands there); an id
    // of no range reaches no family.
    static const std::array<TRequestFamily, 19> RequestFamilies;

private:
    // The request families served so far; every other id reaches no handler.
    void ProcessGranteeRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessMessageRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessSystemRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessAppRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessWebRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessServerInfoRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessSchedulerRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessAIRequests(IRequest* ARequest, IResponse* AResponse);

    // Runs the app an HTTP request names (behind the prefix) and answers with what it produced.
    void RunApp(THTTPRequest* ARequest, THTTPResponse* AResponse, const QString& AAppID,
                const QString& APrefix);
    // The steps of the web front end.
    bool _ProcessPossibleStatics(THTTPRequest* ARequest, THTTPResponse* AResponse);
    void _ProcessWebRoot(THTTPRequest* ARequest, THTTPResponse* AResponse);
    void _ProcessModuleOrRequest(THTTPRequest* ARequest, THTTPResponse* AResponse);
    void _ProcessAcme(THTTPRequest* ARequest, THTTPResponse* AResponse);
    void _ProcessMCP(THTTPRequest* ARequest, THTTPResponse* AResponse);
    IyrServerConfiguration* Configuration() const;

    void ProcessDataClassRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessSchemaRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessDocumentRequests(IRequest* ARequest, IResponse* AResponse);
    // One document request and its handlers, one per request id (Server.SocketConnection.Documents.cpp).
    struct TDocumentCall;
    void ProcessStorageRequests(IRequest* ARequest, IResponse* AResponse);
    // Fills the version values given that are unset (an empty id, a number of -1) from the
    // document's record; a value not given (nullptr) counts as set.
    void _EnsureVersionInfo(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                            QString* AVersionID, QString* AWorkingVersionID, int32_t* AVersionMajor,
                            int32_t* AVersionMinor);

    // Records, record queries, client transactions and saved searches
    // (Server.SocketConnection.Records.cpp, .Queries.cpp, .Transactions.cpp).
    void ProcessRecordRequests(IRequest* ARequest, IResponse* AResponse);
    // One record request and its handlers, one per request id.
    struct TRecordCall;
    void ProcessQueryRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessTransactionRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessSearchRequests(IRequest* ARequest, IResponse* AResponse);
    // Rights on objects (Server.SocketConnection.Rights.cpp).
    void ProcessSecuredObjectRequests(IRequest* ARequest, IResponse* AResponse);
    // Generators, settings and statistics (Server.SocketConnection.Settings.cpp, .Statistics.cpp).
    void ProcessSystemGeneratorRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessSettingsRequests(IRequest* ARequest, IResponse* AResponse);
    void ProcessStatisticRequests(IRequest* ARequest, IResponse* AResponse);

    // The data classes the rights checks of a query visit: the most derived class of each
    // inheritance chain the query names, with the classes of its other tables.
    std::vector<TRef<IDataClass>> GetQueryTopmostClasses(IQueryReader* AQuery);
    void CheckQueryAccessRight(ITransaction* ATransaction, IQueryReader* AQuery);
    void CheckQueryRight(ITransaction* ATransaction, IQueryReader* AQuery, const QString& AObjectID,
                         const QString& ARight);
    // The open transaction of the session that the request names, or a new one for it alone.
    TRef<ITransaction> RequestTransaction(IRequest* ARequest);
    // A table attached in the connection's format.
    void AttachResult(IResponse* AResponse, IData* ATable);

    void Login(IRequest* ARequest, IResponse* AResponse);
    // Logged in as a user other than "anonymous".
    bool IsLoggedInUser();
    // The user and password of an HTTP /login: its form fields, else its Basic authorization;
    // raises naming what is missing.
    static void TakeHTTPCredentials(const THTTPRequest& ARequest, const TParameters& AParams, QString& AUser,
                                    QString& APassword);
    void Logout();
    void Dispatch(IRequest* ARequest, IResponse* AResponse);
    // Dispatch, run again when the request lost a deadlock before any of it was answered.
    void DispatchRedoingDeadlocks(IRequest* ARequest, IResponse* AResponse);
    // The request inside the restart gate: everything it holds, its session reference too, is let
    // go before the gate opens for a restart.
    void ProcessGatedRequest(IRequest* ARequest, IResponse* AResponse);
    // Lets go of a session: unsubscribed, then released to the server object.
    void LetGo(const TRef<IServerSession>& ASession);
    void SetSession(const TRef<IServerSession>& ASession);
    TYRSocketServer* YRSocketServer() const;

    // The server object; cleared by a logout.
    std::atomic<IyrServer*> fServer{nullptr};
    // The session and the login's texts, read by other threads (the HTTP front, the byte counts).
    mutable std::mutex fStateLock;
    TRef<IServerSession> fSession;
    QString fUserName;
    QString fPassword;
    std::atomic<bool> fAuthenticated{false};
    // What the sessions call for server messages: a counted object of its own, which the record
    // detaches when it goes, since a record may be freed under the record list's lock and must not
    // wait there for a session's lock.
    TRef<TServerMessageSink> fSink;
};
