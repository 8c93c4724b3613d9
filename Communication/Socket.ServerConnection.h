// The server's record of one client connection, which outlives the TCP connection so that a client
// that reconnects with its server connection id finds its login again, and the thread-safe list of
// those records.
//
// Lock order: a record's lock, then the record list's lock, then the server's list of connections
// (contexts), then a connection's push queue. A thread that holds one of them takes only locks that
// come later; a thread under the list's lock that needs a record's fields holds the record, lets
// the list go and then locks the record. Below them all, each record's text fields have a lock of
// their own that is held only to copy a value, and each connection's link to its record one that
// is held only to change the link or to take a hold of the record.
#pragma once

#include "Common/Common.Containers.h"
#include "Common/Common.Types.h"
#include "Communication/Socket.Request.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TSocketServer;
class TSocketServerConnection;
class TSocketServerConnections;
class TTCPConnection;

// What the socket server keeps for one TCP connection: the connection and its link to the record
// that it currently serves. The record clears the link when it goes, so the connection's thread
// never finds a record that is gone. The link has a lock of its own, the last of all: it is held
// only to change the link or to take a hold of the linked record, so that the connection's thread
// holds its record for a request without the record list's lock, which every connection shares.
class TSocketContext {
public:
    explicit TSocketContext(TTCPConnection* connection = nullptr) : fConnection(connection) {}

    TTCPConnection* Connection() const noexcept { return fConnection; }
    // The link as it stands, not held: only to compare, or under the record list's lock.
    TSocketServerConnection* Record() const noexcept { return fRecord.load(std::memory_order_acquire); }
    void SetRecord(TSocketServerConnection* value) noexcept {
        std::lock_guard lock(fLinkLock);
        fRecord.store(value, std::memory_order_release);
    }
    // Clears the link only while it still points to that record.
    void ClearRecord(TSocketServerConnection* record) noexcept {
        std::lock_guard lock(fLinkLock);
        fRecord.compare_exchange_strong(record, nullptr, std::memory_order_acq_rel);
    }

private:
    friend class TSocketServerConnections;

    TTCPConnection* fConnection;
    std::atomic<TSocketServerConnection*> fRecord{nullptr};
    mutable std::mutex fLinkLock;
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

    virtual QString GetComputer() const { return Field(fComputer); }
    virtual TDateTime GetLastRequestAt() const { return fLastRequestAt.load(std::memory_order_relaxed); }
    virtual int64_t GetClientConnectionID() const {
        return fClientConnectionID.load(std::memory_order_relaxed);
    }
    virtual int64_t GetServerConnectionID() const {
        return fServerConnectionID.load(std::memory_order_relaxed);
    }
    // Asked under the record list's lock (the per-peer cap), so it must not take the record's lock.
    virtual bool IsAuthenticated() = 0;
    virtual QString AuthenticatedUserName() = 0;
    // The stored, encrypted form.
    virtual QString AuthenticatedPassword() = 0;
    // A connection that found the record again by its id alone: its id is no credential, so the
    // record serves it as not logged in until a login on that connection succeeds.
    bool LoginPending() const noexcept { return fLoginPending.load(std::memory_order_acquire); }
    void SetLoginPending(bool value) noexcept { fLoginPending.store(value, std::memory_order_release); }
    // Logged in, and by the connection that serves the record now.
    bool LoggedInHere() { return !LoginPending() && IsAuthenticated(); }
    // A record made for a request that named nobody: it goes with its connection, so that callers
    // without credentials or cookie do not pile up a record and a session each.
    bool EndsWithConnection() const noexcept { return fEndsWithConnection.load(std::memory_order_relaxed); }
    void SetEndsWithConnection(bool value) noexcept {
        fEndsWithConnection.store(value, std::memory_order_relaxed);
    }
    virtual void IncBytesSent(int64_t ABytes) {}
    virtual void IncBytesReceived(int64_t ABytes) {}
    // Marks the request's arrival (at the time BeginRequest gave, else now); descendants check and
    // dispatch it after calling this.
    virtual void ProcessRequest(IRequest* ARequest, IResponse* AResponse);
    // The server's one clock reading for the request that follows, under the record's lock: until
    // EndRequest, the request's arrival stands for now, so that the checks of the dispatch read no
    // clock of their own.
    void BeginRequest(TDateTime now) noexcept {
        SetLastRequestAt(now);
        fRequestStamped = true;
        fInRequest.store(true, std::memory_order_relaxed);
    }
    void EndRequest() noexcept { fInRequest.store(false, std::memory_order_relaxed); }

    // False once the record has had no request for the idle time-out less 5 seconds, and from
    // SetNotValid on until SetValid.
    bool IsValid();
    // The same at a time the caller read.
    bool IsValidAt(TDateTime now);
    // Valid again, and the idle time-out starts anew.
    void SetValid();
    void SetNotValid() noexcept { fValid.store(false, std::memory_order_relaxed); }

    // The record's exclusive lock: everything written to its client happens under it. Not
    // reentrant. lock/unlock/try_lock are the same, for
    // std::lock_guard and std::unique_lock.
    void SyncLock();
    void SyncUnLock();
    bool SyncLocked() const noexcept { return fLocked.load(std::memory_order_relaxed); }
    void lock() { SyncLock(); }
    void unlock() { SyncUnLock(); }
    bool try_lock();

    bool GetIsHTTP() const noexcept { return fIsHTTP.load(std::memory_order_relaxed); }
    // HTTP records exchange their data tables as JSON, socket records as binary.
    void SetIsHTTP(bool value) noexcept;
    // The text fields, each read and written under the fields' lock.
    void SetComputer(const QString& value) { SetField(fComputer, value); }
    QString IPAddress() const { return Field(fIPAddress); }
    void SetIPAddress(const QString& value) { SetField(fIPAddress, value); }
    QString MACAddress() const { return Field(fMACAddress); }
    void SetMACAddress(const QString& value) { SetField(fMACAddress, value); }
    QString OS() const { return Field(fOS); }
    void SetOS(const QString& value) { SetField(fOS, value); }
    QString ApplicationType() const { return Field(fApplicationType); }
    void SetApplicationType(const QString& value) { SetField(fApplicationType, value); }
    void SetClientConnectionID(int64_t value) noexcept {
        fClientConnectionID.store(value, std::memory_order_relaxed);
    }
    // Keeps the list's index by id up to date (under the list's lock).
    void SetServerConnectionID(int64_t value);
    TDataSerializationFormat DataSerializationFormat() const noexcept {
        return fDataSerializationFormat.load(std::memory_order_relaxed);
    }
    // The peer address the record was made for: the key of the per-peer cap.
    const QString& PeerKey() const noexcept { return fPeerKey; }
    void SetLastRequestAt(TDateTime value) noexcept {
        fLastRequestAt.store(value, std::memory_order_relaxed);
    }
    TSocketServerConnections* Connections() const noexcept { return fConnections; }
    TSocketServer* GetSocketServer() const;
    // Read and changed under the list's lock.
    TSocketContext* ScktContext() const noexcept { return fScktContext; }
    // Attaches the record to the context and the context to the record; nullptr detaches.
    void SetScktContext(TSocketContext* value) noexcept;

    // A new server connection id: 53 random bits from the cryptographic source, never 0. The id is
    // the client's only credential for finding its login again, so it must not be guessable.
    static int64_t NewServerConnectionID();

private:
    friend class TSocketServerConnectionHold;
    friend class TSocketServerConnections;
    friend void FreeOwnedObject(TSocketServerConnection* record);

    QString Field(const QString& field) const {
        std::lock_guard lock(fFieldsLock);
        return field;
    }
    void SetField(QString& field, const QString& value) {
        std::lock_guard lock(fFieldsLock);
        field = value;
    }
    void Hold() noexcept { fHolds.fetch_add(1, std::memory_order_acq_rel); }
    bool Held() const noexcept { return (fHolds.load(std::memory_order_acquire) & 0x7FFFFFFFu) != 0; }
    void Unhold() noexcept;
    // The list lets go: detached now, freed now or with the last hold.
    void ReleaseFromList() noexcept;
    void DetachContext() noexcept;

    std::mutex fLock;
    std::atomic<bool> fLocked{false};
    mutable std::mutex fFieldsLock;
    QString fApplicationType;
    TSocketServerConnections* fConnections;
    std::atomic<TDateTime> fLastRequestAt;
    bool fRequestStamped = false; // under the record's lock
    std::atomic<bool> fInRequest{false};
    std::atomic<bool> fIsHTTP{false};
    std::atomic<bool> fValid{true};
    std::atomic<bool> fLoginPending{false};
    std::atomic<bool> fEndsWithConnection{false};
    QString fOS;
    TSocketContext* fScktContext = nullptr;
    QString fComputer;
    QString fMACAddress;
    QString fIPAddress;
    QString fPeerKey; // set before the record joins the list, then constant
    std::atomic<int64_t> fServerConnectionID;
    std::atomic<int64_t> fClientConnectionID{0};
    std::atomic<TDataSerializationFormat> fDataSerializationFormat{dsfBinary};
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

// The records of one socket server in creation order, owned by the list, with an index by server
// connection id and the records of each peer address. The lock guards membership, the indexes and
// the records' connection links; a record's other fields are its own.
class TSocketServerConnections : public TThreadObjectList<TSocketServerConnection> {
public:
    using TClock = std::function<TDateTime()>;

    TSocketServerConnections(TSocketServer* ASocketServer, TSocketServerConnectionClass AConnectionClass);
    ~TSocketServerConnections() override;

    // Appends a new record of the server's class with the application type; with hold, the record
    // is also held (taken under the list's lock). With a peer address and a cap set, a peer that
    // already holds MaxRecordsPerPeer records first loses its oldest idle record (not held, no
    // open connection: one no longer valid first, then one not logged in, then one its client
    // left), with a log line; when all of them are in use, nothing is added, the refusal is
    // logged and the result is nullptr.
    TSocketServerConnection* Add(const QString& AApplicationType, const QString& APeer = QString(),
                                 TSocketServerConnectionHold* hold = nullptr);
    // Deletes every record that is no longer valid, at one reading of the clock; the count
    // deleted. The socket server calls it on a timer.
    int32_t Sweep();
    // The first valid record with that id, its idle time-out started anew; nullptr when there is
    // none. With hold, the record is also held (taken under the list's lock).
    TSocketServerConnection* GetByServerConnectionID(int64_t AID,
                                                     TSocketServerConnectionHold* hold = nullptr);
    // Holds the record linked to the context, taken under the context's link lock (a record goes
    // from its list only once its link is cleared under that lock); empty without one.
    TSocketServerConnectionHold HoldContextRecord(const TSocketContext& context);
    // Whether a record has that id (under the list's lock).
    bool HasServerConnectionID(int64_t AID) const;
    // Whether the record is in the list; the pointer may be stale, it is only compared.
    bool Contains(const TSocketServerConnection* record) const;

    TSocketServer* SocketServer() const noexcept { return fSocketServer; }
    // Minutes without a request after which a record expires (less 5 seconds); the socket server
    // keeps it equal to its own IdleConnectionTimeout.
    int64_t IdleConnectionTimeout() const noexcept {
        return fIdleConnectionTimeout.load(std::memory_order_relaxed);
    }
    void SetIdleConnectionTimeout(int64_t minutes) noexcept {
        fIdleConnectionTimeout.store(minutes, std::memory_order_relaxed);
    }
    // The most records one peer address may hold (256 unless set); 0 for no cap.
    int32_t MaxRecordsPerPeer() const noexcept { return fMaxRecordsPerPeer.load(std::memory_order_relaxed); }
    void SetMaxRecordsPerPeer(int32_t value) noexcept {
        fMaxRecordsPerPeer.store(std::max(value, 0), std::memory_order_relaxed);
    }
    // The records the peer holds now.
    int32_t CountOfPeer(const QString& APeer) const;
    // The UTC clock of the records' idle times; NowUTC unless replaced.
    TDateTime Now() const { return fClock ? fClock() : NowUTC(); }
    void SetClock(TClock clock) { fClock = std::move(clock); }

private:
    friend class TSocketServerConnection;

    void Indexed(TSocketServerConnection* record, TListNotification action);
    void Reindex(TSocketServerConnection* record, int64_t id);
    // False when every record of the peer is in use and none could go.
    bool MakeRoomForPeer(const QString& APeer, int32_t cap);

    TSocketServer* fSocketServer;
    TSocketServerConnectionClass fConnectionClass;
    std::atomic<int64_t> fIdleConnectionTimeout{15};
    std::atomic<int32_t> fMaxRecordsPerPeer{256};
    TClock fClock;
    std::unordered_set<const TSocketServerConnection*> fMembers;
    std::unordered_multimap<int64_t, TSocketServerConnection*> fByID;
    std::unordered_map<QString, std::vector<TSocketServerConnection*>> fByPeer;
};
