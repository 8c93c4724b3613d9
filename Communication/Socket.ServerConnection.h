// The server's record of one client connection, which outlives the TCP connection so that a client
// that reconnects with its server connection id finds its login again, and the thread-safe list of
// those records.
#pragma once

#include "Common.Containers.h"
#include "Common.Types.h"
#include "Socket.Request.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

class TSocketServer;
class TSocketServerConnection;
class TSocketServerConnections;
class TTCPConnection;

// What the socket server keeps for one TCP connection: the connection and its link to the record
// that it currently serves. The record clears the link when it goes, so the connection's thread
// never finds a record that is gone.
class TSocketContext {
public:
    explicit TSocketContext(TTCPConnection* connection = nullptr) : fConnection(connection) {}

    TTCPConnection* Connection() const noexcept { return fConnection; }
    TSocketServerConnection* Record() const noexcept { return fRecord.load(std::memory_order_acquire); }
    void SetRecord(TSocketServerConnection* value) noexcept {
        fRecord.store(value, std::memory_order_release);
    }
    // Clears the link only while it still points to that record.
    void ClearRecord(TSocketServerConnection* record) noexcept {
        fRecord.compare_exchange_strong(record, nullptr, std::memory_order_acq_rel);
    }

private:
    TTCPConnection* fConnection;
    std::atomic<TSocketServerConnection*> fRecord{nullptr};
};

// Keeps a record alive while a thread uses it. A record that its list lets go of (a purge by Add,
// a Remove, the list's end) is detached from its connection at once but freed only when its last
// hold goes. A hold is taken while the record is reachable under the list's lock, or from another
// hold.
class TSocketServerConnectionHold {
public:
    TSocketServerConnectionHold() noexcept = default;
    explicit TSocketServerConnectionHold(TSocketServerConnection* record) noexcept;
    TSocketServerConnectionHold(TSocketServerConnectionHold&& other) noexcept
        : fRecord(std::exchange(other.fRecord, nullptr)) {}
    TSocketServerConnectionHold& operator=(TSocketServerConnectionHold&& other) noexcept;
    TSocketServerConnectionHold(const TSocketServerConnectionHold&) = delete;
    TSocketServerConnectionHold& operator=(const TSocketServerConnectionHold&) = delete;
    ~TSocketServerConnectionHold() { Reset(); }

    TSocketServerConnection* get() const noexcept { return fRecord; }
    TSocketServerConnection* operator->() const noexcept { return fRecord; }
    explicit operator bool() const noexcept { return fRecord != nullptr; }
    void Reset() noexcept;

private:
    TSocketServerConnection* fRecord = nullptr;
};

class TSocketServerConnection : public TObjectImplements {
    Q_GADGET
    QV_OBJECT(TSocketServerConnection)
public:
    // A record of the list: a new random server connection id, valid, last request now, binary
    // data format, no connection attached.
    explicit TSocketServerConnection(TSocketServerConnections* AConnections);
    ~TSocketServerConnection() override;

    virtual QString GetComputer() const { return fComputer; }
    virtual TDateTime GetLastRequestAt() const { return fLastRequestAt.load(std::memory_order_relaxed); }
    virtual int64_t GetClientConnectionID() const { return fClientConnectionID; }
    virtual int64_t GetServerConnectionID() const { return fServerConnectionID; }
    virtual bool IsAuthenticated() = 0;
    virtual QString AuthenticatedUserName() = 0;
    // The stored, encrypted form.
    virtual QString AuthenticatedPassword() = 0;
    virtual void IncBytesSent(int64_t ABytes) {}
    virtual void IncBytesReceived(int64_t ABytes) {}
    // Marks the request's arrival; descendants check and dispatch it after calling this.
    virtual void ProcessRequest(IRequest* ARequest, IResponse* AResponse);

    // False once the record has had no request for the idle time-out less 5 seconds, and from
    // SetNotValid on until SetValid.
    bool IsValid();
    // Valid again, and the idle time-out starts anew.
    void SetValid();
    void SetNotValid() noexcept { fValid.store(false, std::memory_order_relaxed); }

    // The record's exclusive lock: everything written to its client happens under it. Not
    // reentrant.
    void SyncLock();
    void SyncUnLock();
    bool SyncLocked() const noexcept { return fLocked.load(std::memory_order_relaxed); }

    bool GetIsHTTP() const noexcept { return fIsHTTP; }
    // HTTP records exchange their data tables as JSON, socket records as binary.
    void SetIsHTTP(bool value) noexcept;
    void SetComputer(const QString& value) { fComputer = value; }
    const QString& IPAddress() const noexcept { return fIPAddress; }
    void SetIPAddress(const QString& value) { fIPAddress = value; }
    const QString& MACAddress() const noexcept { return fMACAddress; }
    void SetMACAddress(const QString& value) { fMACAddress = value; }
    const QString& OS() const noexcept { return fOS; }
    void SetOS(const QString& value) { fOS = value; }
    const QString& ApplicationType() const noexcept { return fApplicationType; }
    void SetApplicationType(const QString& value) { fApplicationType = value; }
    void SetClientConnectionID(int64_t value) noexcept { fClientConnectionID = value; }
    void SetServerConnectionID(int64_t value) noexcept { fServerConnectionID = value; }
    TDataSerializationFormat DataSerializationFormat() const noexcept { return fDataSerializationFormat; }
    void SetLastRequestAt(TDateTime value) noexcept {
        fLastRequestAt.store(value, std::memory_order_relaxed);
    }
    TSocketServerConnections* Connections() const noexcept { return fConnections; }
    TSocketServer* GetSocketServer() const;
    TSocketContext* ScktContext() const noexcept { return fScktContext; }
    // Attaches the record to the context and the context to the record; nullptr detaches.
    void SetScktContext(TSocketContext* value) noexcept;

    // A new server connection id: 63 random bits from the cryptographic source, never 0. The id is
    // the client's only credential for finding its login again, so it must not be guessable.
    static int64_t NewServerConnectionID();

private:
    friend class TSocketServerConnectionHold;
    friend void FreeOwnedObject(TSocketServerConnection* record);

    void Hold() noexcept { fHolds.fetch_add(1, std::memory_order_acq_rel); }
    void Unhold() noexcept;
    // The list lets go: detached now, freed now or with the last hold.
    void ReleaseFromList() noexcept;
    void DetachContext() noexcept;

    std::mutex fLock;
    std::atomic<bool> fLocked{false};
    QString fApplicationType;
    TSocketServerConnections* fConnections;
    std::atomic<TDateTime> fLastRequestAt;
    bool fIsHTTP = false;
    std::atomic<bool> fValid{true};
    QString fOS;
    TSocketContext* fScktContext = nullptr;
    QString fComputer;
    QString fMACAddress;
    QString fIPAddress;
    int64_t fServerConnectionID;
    int64_t fClientConnectionID = 0;
    TDataSerializationFormat fDataSerializationFormat = dsfBinary;
    // Holds in the low bits; the top bit once the list has let go.
    std::atomic<uint32_t> fHolds{0};
};

// How an owning list frees a record: through ReleaseFromList, which waits for the last hold.
void FreeOwnedObject(TSocketServerConnection* record);

// The class of the records a socket server makes: its descendants' constructor.
using TSocketServerConnectionClass = TSocketServerConnection* (*)(TSocketServerConnections* AConnections);
template <class T> TSocketServerConnection* SocketServerConnectionOf(TSocketServerConnections* AConnections) {
    return new T(AConnections);
}

// The records of one socket server in creation order, owned by the list. The lock guards
// membership only; a record's fields are its own.
class TSocketServerConnections : public TThreadObjectList<TSocketServerConnection> {
public:
    using TClock = std::function<TDateTime()>;

    TSocketServerConnections(TSocketServer* ASocketServer, TSocketServerConnectionClass AConnectionClass);
    ~TSocketServerConnections() override;

    // Deletes every record that is no longer valid, then appends a new record of the server's class
    // with the application type.
    TSocketServerConnection* Add(const QString& AApplicationType);
    // The first valid record with that id, its idle time-out started anew; nullptr when there is
    // none. With hold, the record is also held (taken under the list's lock).
    TSocketServerConnection* GetByServerConnectionID(int64_t AID,
                                                     TSocketServerConnectionHold* hold = nullptr);
    // Holds the record linked to the context, taken under the list's lock; empty without one.
    TSocketServerConnectionHold HoldContextRecord(const TSocketContext& context);

    TSocketServer* SocketServer() const noexcept { return fSocketServer; }
    // Minutes without a request after which a record expires (less 5 seconds); the socket server
    // keeps it equal to its own IdleConnectionTimeout.
    int64_t IdleConnectionTimeout() const noexcept {
        return fIdleConnectionTimeout.load(std::memory_order_relaxed);
    }
    void SetIdleConnectionTimeout(int64_t minutes) noexcept {
        fIdleConnectionTimeout.store(minutes, std::memory_order_relaxed);
    }
    // The UTC clock of the records' idle times; NowUTC unless replaced.
    TDateTime Now() const { return fClock ? fClock() : NowUTC(); }
    void SetClock(TClock clock) { fClock = std::move(clock); }

private:
    TSocketServer* fSocketServer;
    TSocketServerConnectionClass fConnectionClass;
    std::atomic<int64_t> fIdleConnectionTimeout{15};
    TClock fClock;
};
