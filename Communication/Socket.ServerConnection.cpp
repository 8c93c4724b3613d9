// The server's record of one client connection, which outlives the TCP connection so that a
// reconnecting client finds its login again, and the thread-safe list of those records.
#include "Communication/Socket.ServerConnection.h"

#include "Common/Common.Log.h"

#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <shared_mutex>

namespace {

constexpr uint32_t ReleasedBit = 0x80000000u;
constexpr double SecsPerDay = 86400.0;

} // namespace

// ---------------------------------------------------------------------------------------------
// TSocketServerConnectionHold

TSocketServerConnectionHold::TSocketServerConnectionHold(TSocketServerConnection* record) noexcept
    : fRecord(record) {
    if (fRecord) fRecord->Hold();
}

TSocketServerConnectionHold&
TSocketServerConnectionHold::operator=(TSocketServerConnectionHold&& other) noexcept {
    if (this != &other) {
        Reset();
        fRecord = std::exchange(other.fRecord, nullptr);
    }
    return *this;
}

void TSocketServerConnectionHold::Reset() noexcept {
    if (TSocketServerConnection* record = std::exchange(fRecord, nullptr)) record->Unhold();
}

// ---------------------------------------------------------------------------------------------
// TSocketServerConnection

TSocketServerConnection::TSocketServerConnection(TSocketServerConnections* AConnections)
    : fConnections(AConnections), fLastRequestAt(AConnections ? AConnections->Now() : NowUTC()),
      fServerConnectionID(NewServerConnectionID()) {}

TSocketServerConnection::~TSocketServerConnection() {
    DetachContext();
}

int64_t TSocketServerConnection::NewServerConnectionID() {
    for (;;) {
        uint64_t bits = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof bits) != 1)
            throw ETransferError(QStringLiteral("NewServerConnectionID: RAND_bytes failed"));
        // Masking keeps every value equally likely. The id travels as a JSON number (the session
        // id and the cookie of a browser's script), so it stays below 2^53, the largest integer
        // a JavaScript number holds exactly.
        const int64_t id = int64_t(bits & ((uint64_t(1) << 53) - 1));
        // 0 is what a client sends when it has no id yet.
        if (id != 0) return id;
    }
}

void TSocketServerConnection::ProcessRequest(IRequest*, IResponse*) {
    if (!std::exchange(fRequestStamped, false)) SetLastRequestAt(fConnections ? fConnections->Now() : NowUTC());
}

bool TSocketServerConnection::IsValid() {
    if (!fValid.load(std::memory_order_relaxed)) return false;
    if (fInRequest.load(std::memory_order_relaxed)) return IsValidAt(GetLastRequestAt());
    return IsValidAt(fConnections ? fConnections->Now() : NowUTC());
}

bool TSocketServerConnection::IsValidAt(TDateTime now) {
    if (!fValid.load(std::memory_order_relaxed)) return false;
    const int64_t minutes = fConnections ? fConnections->IdleConnectionTimeout() : 15;
    const double lifetime = (double(minutes) * 60.0 - 5.0) / SecsPerDay;
    if (GetLastRequestAt() + lifetime > now) return true;
    fValid.store(false, std::memory_order_relaxed);
    return false;
}

void TSocketServerConnection::SetValid() {
    fValid.store(true, std::memory_order_relaxed);
    SetLastRequestAt(fConnections ? fConnections->Now() : NowUTC());
}

void TSocketServerConnection::SyncLock() {
    fLock.lock();
    fLocked.store(true, std::memory_order_relaxed);
}

void TSocketServerConnection::SyncUnLock() {
    fLocked.store(false, std::memory_order_relaxed);
    fLock.unlock();
}

bool TSocketServerConnection::try_lock() {
    if (!fLock.try_lock()) return false;
    fLocked.store(true, std::memory_order_relaxed);
    return true;
}

void TSocketServerConnection::SetIsHTTP(bool value) noexcept {
    fIsHTTP.store(value, std::memory_order_relaxed);
    fDataSerializationFormat.store(value ? dsfJson : dsfBinary, std::memory_order_relaxed);
}

void TSocketServerConnection::SetServerConnectionID(int64_t value) {
    if (fConnections)
        fConnections->Reindex(this, value);
    else
        fServerConnectionID.store(value, std::memory_order_relaxed);
}

TSocketServer* TSocketServerConnection::GetSocketServer() const {
    return fConnections ? fConnections->SocketServer() : nullptr;
}

void TSocketServerConnection::SetScktContext(TSocketContext* value) noexcept {
    if (fScktContext == value) return;
    DetachContext();
    fScktContext = value;
    if (value) value->SetRecord(this);
}

void TSocketServerConnection::DetachContext() noexcept {
    if (TSocketContext* context = std::exchange(fScktContext, nullptr)) context->ClearRecord(this);
}

void TSocketServerConnection::Unhold() noexcept {
    if (fHolds.fetch_sub(1, std::memory_order_acq_rel) == (ReleasedBit | 1u)) Free();
}

void TSocketServerConnection::ReleaseFromList() noexcept {
    DetachContext();
    if (fHolds.fetch_or(ReleasedBit, std::memory_order_acq_rel) == 0) Free();
}

void FreeOwnedObject(TSocketServerConnection* record) {
    if (record) record->ReleaseFromList();
}

// ---------------------------------------------------------------------------------------------
// TSocketServerConnections

TSocketServerConnections::TSocketServerConnections(TSocketServer* ASocketServer,
                                                   TSocketServerConnectionClass AConnectionClass)
    : TThreadObjectList(true), fSocketServer(ASocketServer), fConnectionClass(AConnectionClass) {
    OnNotify() = [this](TSocketServerConnection* const& record, TListNotification action) {
        Indexed(record, action);
    };
}

TSocketServerConnections::~TSocketServerConnections() {
    Clear();
}

void TSocketServerConnections::Indexed(TSocketServerConnection* record, TListNotification action) {
    if (!record) return;
    const int64_t id = record->GetServerConnectionID();
    if (action == TListNotification::cnAdded) {
        fMembers.insert(record);
        fByID.emplace(id, record);
        if (!record->fPeerKey.isEmpty()) fByPeer[record->fPeerKey].push_back(record);
        return;
    }
    fMembers.erase(record);
    for (auto [it, end] = fByID.equal_range(id); it != end; ++it)
        if (it->second == record) {
            fByID.erase(it);
            break;
        }
    if (record->fPeerKey.isEmpty()) return;
    const auto peer = fByPeer.find(record->fPeerKey);
    if (peer == fByPeer.end()) return;
    std::erase(peer->second, record);
    if (peer->second.empty()) fByPeer.erase(peer);
}

void TSocketServerConnections::Reindex(TSocketServerConnection* record, int64_t id) {
    std::lock_guard lock(*this);
    const bool member = [&] {
        for (auto [it, end] = fByID.equal_range(record->GetServerConnectionID()); it != end; ++it)
            if (it->second == record) {
                fByID.erase(it);
                return true;
            }
        return false;
    }();
    record->fServerConnectionID.store(id, std::memory_order_relaxed);
    if (member) fByID.emplace(id, record);
}

bool TSocketServerConnections::HasServerConnectionID(int64_t AID) const {
    std::shared_lock lock(*this);
    return fByID.count(AID) > 0;
}

bool TSocketServerConnections::Contains(const TSocketServerConnection* record) const {
    std::shared_lock lock(*this);
    return record && fMembers.count(record) > 0;
}

int32_t TSocketServerConnections::CountOfPeer(const QString& APeer) const {
    std::shared_lock lock(*this);
    const auto peer = fByPeer.find(APeer);
    return peer == fByPeer.end() ? 0 : int32_t(peer->second.size());
}

bool TSocketServerConnections::MakeRoomForPeer(const QString& APeer, int32_t cap) {
    const auto peer = fByPeer.find(APeer);
    if (peer == fByPeer.end()) return true;
    std::vector<TSocketServerConnection*>& records = peer->second;
    while (int32_t(records.size()) >= cap) {
        // A record that a thread serves, or whose connection is still open, is in use: one that
        // is mid-login is never let go for a newcomer, or newcomers would push each other out.
        // Of the idle ones, those no longer valid go first, then those not logged in, and only
        // then a logged-in record that its client left; each time the oldest (the peer's
        // records are in creation order).
        const auto idle = [](TSocketServerConnection* record) {
            return !record->Held() && record->ScktContext() == nullptr;
        };
        const auto pick = [&](auto&& rule) {
            return std::find_if(records.begin(), records.end(),
                                [&](TSocketServerConnection* record) { return idle(record) && rule(record); });
        };
        auto victim = pick([](TSocketServerConnection* record) { return !record->IsValid(); });
        if (victim == records.end())
            victim = pick([](TSocketServerConnection* record) { return !record->IsAuthenticated(); });
        if (victim == records.end()) victim = pick([](TSocketServerConnection*) { return true; });
        if (victim == records.end()) return false;
        Log()->LogInfo(Format("[%s] The peer holds %d records, the most allowed: its oldest idle record is let go",
                              APeer, int32_t(records.size())));
        // Removing it drops it from records as well, which may end the peer's entry.
        const bool last = records.size() == 1;
        Remove(*victim);
        if (last) return true;
    }
    return true;
}

TSocketServerConnection* TSocketServerConnections::Add(const QString& AApplicationType, const QString& APeer,
                                                       TSocketServerConnectionHold* hold) {
    std::unique_ptr<TSocketServerConnection> record(fConnectionClass(this));
    record->SetApplicationType(AApplicationType);
    record->fPeerKey = APeer;
    std::lock_guard lock(*this);
    if (const int32_t cap = MaxRecordsPerPeer(); cap > 0 && !APeer.isEmpty() && !MakeRoomForPeer(APeer, cap)) {
        Log()->Log(Format("[%s] connection refused: the peer holds %d records in use, the most allowed", APeer,
                          cap));
        return nullptr;
    }
    // Random ids of 53 bits hardly ever meet, but two live records must never share one.
    while (fByID.count(record->GetServerConnectionID()) > 0)
        record->fServerConnectionID.store(TSocketServerConnection::NewServerConnectionID(),
                                          std::memory_order_relaxed);
    TThreadObjectList::Add(record.get());
    if (hold) *hold = TSocketServerConnectionHold(record.get());
    return record.release();
}

int32_t TSocketServerConnections::Sweep() {
    const TDateTime now = Now();
    std::lock_guard lock(*this);
    int32_t deleted = 0;
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        try {
            TSocketServerConnection* record = Get(i);
            if (record && record->IsValidAt(now)) continue;
            Delete(i);
            ++deleted;
        } catch (...) {
            // One record that cannot be let go of must not keep the others.
        }
    }
    return deleted;
}

TSocketServerConnection*
TSocketServerConnections::GetByServerConnectionID(int64_t AID, TSocketServerConnectionHold* hold) {
    const TDateTime now = Now();
    std::shared_lock lock(*this);
    for (auto [it, end] = fByID.equal_range(AID); it != end; ++it) {
        TSocketServerConnection* found = it->second;
        if (!found->IsValidAt(now)) continue;
        found->SetLastRequestAt(now);
        if (hold) *hold = TSocketServerConnectionHold(found);
        return found;
    }
    return nullptr;
}

TSocketServerConnectionHold TSocketServerConnections::HoldContextRecord(const TSocketContext& context) {
    // A record that its list lets go of clears this link (under the link's lock) before it may be
    // freed, so a record still linked here lives until its hold is taken.
    std::lock_guard lock(context.fLinkLock);
    return TSocketServerConnectionHold(context.Record());
}

#include "moc_Socket.ServerConnection.cpp"
