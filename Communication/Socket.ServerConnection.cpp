#include "Socket.ServerConnection.h"

#include <openssl/rand.h>

#include <limits>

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
        // Masking keeps every non-negative value equally likely, where the absolute value would
        // fold two draws onto one and leave INT64_MIN negative.
        const int64_t id = int64_t(bits & uint64_t(std::numeric_limits<int64_t>::max()));
        // 0 is what a client sends when it has no id yet.
        if (id != 0) return id;
    }
}

void TSocketServerConnection::ProcessRequest(IRequest*, IResponse*) {
    SetLastRequestAt(fConnections ? fConnections->Now() : NowUTC());
}

bool TSocketServerConnection::IsValid() {
    if (!fValid.load(std::memory_order_relaxed)) return false;
    const int64_t minutes = fConnections ? fConnections->IdleConnectionTimeout() : 15;
    const TDateTime now = fConnections ? fConnections->Now() : NowUTC();
    const double lifetime = (double(minutes) * 60.0 - 5.0) / SecsPerDay;
    const bool valid = GetLastRequestAt() + lifetime > now;
    fValid.store(valid, std::memory_order_relaxed);
    return valid;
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

void TSocketServerConnection::SetIsHTTP(bool value) noexcept {
    fIsHTTP = value;
    fDataSerializationFormat = value ? dsfJson : dsfBinary;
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
    : TThreadObjectList(true), fSocketServer(ASocketServer), fConnectionClass(AConnectionClass) {}

TSocketServerConnections::~TSocketServerConnections() {
    Clear();
}

TSocketServerConnection* TSocketServerConnections::Add(const QString& AApplicationType) {
    return Writing([&] {
        for (int32_t i = GetCount() - 1; i >= 0; --i) {
            try {
                TSocketServerConnection* record = Get(i);
                if (!record || !record->IsValid()) Delete(i);
            } catch (...) {
                // One record that cannot be let go of must not keep a new client out.
            }
        }
        std::unique_ptr<TSocketServerConnection> record(fConnectionClass(this));
        record->SetApplicationType(AApplicationType);
        // Random ids of 63 bits hardly ever meet, but two live records must never share one.
        while (Find([&](TSocketServerConnection* other) {
            return other && other->GetServerConnectionID() == record->GetServerConnectionID();
        }))
            record->SetServerConnectionID(TSocketServerConnection::NewServerConnectionID());
        TThreadObjectList::Add(record.get());
        return record.release();
    });
}

TSocketServerConnection*
TSocketServerConnections::GetByServerConnectionID(int64_t AID, TSocketServerConnectionHold* hold) {
    return Reading([&] {
        TSocketServerConnection* found = Find([AID](TSocketServerConnection* record) {
            return record && record->GetServerConnectionID() == AID && record->IsValid();
        });
        if (!found) return found;
        found->SetLastRequestAt(Now());
        if (hold) *hold = TSocketServerConnectionHold(found);
        return found;
    });
}

TSocketServerConnectionHold TSocketServerConnections::HoldContextRecord(const TSocketContext& context) {
    return Reading([&] { return TSocketServerConnectionHold(context.Record()); });
}

#include "moc_Socket.ServerConnection.cpp"
