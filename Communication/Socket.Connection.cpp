// The TCP connection that the socket protocol is spoken over: a byte stream with a read time-out,
// an input buffer of its own and gather writes.
#include "Communication/Socket.Connection.h"

#include "Common/Common.Log.h"
#include "Common/Common.Stream.h"

#include <QFile>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <limits>

namespace {

// The input buffer's size: a request's length prefix and its JSON usually arrive in one read.
constexpr size_t InputChunk = 65536;

// The error number comes as an argument because the calls that build the text could overwrite
// errno.
[[noreturn]] void RaiseErrno(int error) {
    const std::error_code code(error, std::system_category());
    throw ESocketError(Format("Socket Error # %d\r\n%s", error, QString::fromStdString(code.message())), error);
}

} // namespace

void TTCPConnection::RaiseSystemError(int error) {
    RaiseErrno(error);
}

// The remaining time is cut to whole milliseconds and clamped: a deadline already passed gives 0,
// so poll only looks and returns, and a very distant one cannot overflow poll's int.
int TTCPConnection::PollWait(TDeadline deadline) {
    if (deadline == TDeadline::max()) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return int(std::clamp<int64_t>(left, 0, std::numeric_limits<int>::max()));
}

// MSG_DONTWAIT keeps this one call from waiting even on a blocking socket. The count must be above
// 0, since recv of zero bytes returns 0, which would read as Closed.
TTCPConnection::TRecvResult TTCPConnection::RecvNow(int socket, void* buffer, size_t count, int64_t& got) {
    for (;;) {
        got = ::recv(socket, buffer, count, MSG_DONTWAIT);
        if (got > 0) return TRecvResult::Bytes;
        if (got == 0) return TRecvResult::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return TRecvResult::Empty;
        RaiseSystemError(errno);
    }
}

// ---------------------------------------------------------------------------------------------
// TFrameBudget

bool TFrameBudget::TryTake(int64_t ABytes) noexcept {
    const int64_t limit = Limit();
    int64_t used = fTaken.load(std::memory_order_relaxed);
    // A failed exchange reloads the current total into used, so the limit is tested again before
    // each new attempt.
    do
        if (used + ABytes > limit) return false;
    while (!fTaken.compare_exchange_weak(used, used + ABytes, std::memory_order_relaxed));
    return true;
}

int64_t TFrameBudget::InUse() const {
    std::lock_guard lock(fReservesLock);
    int64_t spare = 0;
    for (const TReserve* reserve : fReserves)
        spare += reserve->Spare();
    return Taken() - spare;
}

void TFrameBudget::Join(TReserve& AReserve) {
    std::lock_guard lock(fReservesLock);
    fReserves.push_back(&AReserve);
}

// Removal and the exchange share one lock, so Reclaim cannot reach a reserve that is going away,
// and its spare bytes are given back once. The one-argument Give takes no lock, so calling it here
// cannot deadlock.
void TFrameBudget::Leave(TReserve& AReserve) noexcept {
    std::lock_guard lock(fReservesLock);
    std::erase(fReserves, &AReserve);
    Give(AReserve.fSpare.exchange(0, std::memory_order_relaxed));
}

void TFrameBudget::Reclaim() noexcept {
    std::lock_guard lock(fReservesLock);
    for (TReserve* reserve : fReserves)
        Give(reserve->fSpare.exchange(0, std::memory_order_relaxed));
}

bool TFrameBudget::Take(TReserve& AReserve, int64_t ABytes) {
    // Another thread may take the spare bytes back at any time: they are drawn only as they stand.
    int64_t spare = AReserve.fSpare.load(std::memory_order_relaxed);
    while (spare >= ABytes)
        if (AReserve.fSpare.compare_exchange_weak(spare, spare - ABytes, std::memory_order_relaxed))
            return true;
    // A block is taken along with the bytes: a frame of 1000 takes 66536 from the budget and
    // leaves 65536 in the reserve for later frames. The block is added, not stored, because a
    // spare too small for this frame is still there.
    if (TryTake(ABytes + ReserveBlock)) {
        AReserve.fSpare.fetch_add(ReserveBlock, std::memory_order_relaxed);
        return true;
    }
    // Near the limit the frame may fit where frame and block together do not. Only when this fails
    // too are the lock and every other reserve touched.
    if (TryTake(ABytes)) return true;
    Reclaim();
    return TryTake(ABytes);
}

void TFrameBudget::Give(TReserve& AReserve, int64_t ABytes) noexcept {
    int64_t spare = AReserve.fSpare.load(std::memory_order_relaxed);
    int64_t kept = 0;
    // With 60000 spare and 10000 given back, 65536 is kept and 4464 goes to the budget. After a
    // successful exchange spare still holds the old value, which the subtraction below relies on.
    do
        kept = std::min(spare + ABytes, ReserveBlock);
    while (!AReserve.fSpare.compare_exchange_weak(spare, kept, std::memory_order_relaxed));
    if (const int64_t back = spare + ABytes - kept; back > 0) Give(back);
}

// ---------------------------------------------------------------------------------------------
// TConnectionWake

TConnectionWake::TConnectionWake() : fHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fHandle < 0) RaiseErrno(errno);
}

TConnectionWake::~TConnectionWake() {
    ::close(fHandle);
}

// The write adds one to the event's counter. It can fail for a full counter, but then a signal is
// already pending and the wake is not lost.
void TConnectionWake::Signal() noexcept {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fHandle, &one, sizeof one);
}

// Reading resets the counter, so three signals before one Take count as a single wake. With none
// pending the non-blocking handle fails at once and the result is false.
bool TConnectionWake::Take() noexcept {
    uint64_t count = 0;
    return ::read(fHandle, &count, sizeof count) == ssize_t(sizeof count) && count > 0;
}

// ---------------------------------------------------------------------------------------------
// TTCPConnection

TTCPConnection::TTCPConnection() = default;

// The connection holds a plain pointer to its budget, so the budget must outlive it or be detached
// first.
TTCPConnection::~TTCPConnection() {
    SetFrameBudget(nullptr);
}

void TTCPConnection::SetFrameBudget(TFrameBudget* ABudget) {
    if (ABudget == fBudget) return;
    if (fBudget) {
        // Held bytes go back into the reserve first, and Leave then empties the reserve into the
        // budget. In the other order they would stay in a reserve the old budget no longer knows.
        ReleaseInFlight();
        fBudget->Leave(fReserve);
    }
    fBudget = ABudget;
    if (fBudget) fBudget->Join(fReserve);
}

void TTCPConnection::ReleaseInFlight() noexcept {
    if (fBudget && fInFlight > 0) fBudget->Give(fReserve, fInFlight);
    fInFlight = 0;
}

void TTCPConnection::TakeFromBudget(int64_t bytes) {
    // Without a budget nothing is counted, so MaxInFlight is not applied either.
    if (!fBudget) return;
    const bool overConnection = fInFlight + bytes > fFrameLimits.MaxInFlight;
    if (!overConnection && fBudget->Take(fReserve, bytes)) {
        fInFlight += bytes;
        return;
    }
    const QString message =
        overConnection
            ? Format("A frame is refused: the message would hold more than %d bytes in memory",
                     fFrameLimits.MaxInFlight)
            : Format("A frame is refused: the server's %d bytes for incoming frames are in use",
                     fBudget->Limit());
    Log()->LogError(Format("[%s] %s", PeerAddress(), message), QStringLiteral("the connection is closed"));
    // The refused frame's remaining bytes are still in the stream, so the next message could not
    // be found; the connection ends here.
    Disconnect(true);
    throw EFrameRefused(message);
}

void TTCPConnection::ReadFrame(TStream& target, int64_t length) {
    const bool inMemory = dynamic_cast<TMemoryStream*>(&target) != nullptr;
    // With a time-out of 30000, a length of 6553600 and a rate of 65536 the frame gets 30000 +
    // 100000 = 130000 ms. Without a time-out the window is 0 and no frame deadline runs.
    fFrameWindow = fReadTimeout > 0 ? int64_t(fReadTimeout) + length * 1000 / fMinFrameRate : 0;
    fFrameDeadline = {};
    // Clears the window on exceptions too; otherwise later reads would still be held to this
    // frame's deadline.
    struct TFrameEnd {
        int64_t& Window;
        ~TFrameEnd() { Window = 0; }
    } frameEnd{fFrameWindow};
    while (length > 0) {
        if (InputSize() == 0) FillInput();
        const int64_t n = std::min(length, InputSize());
        // Bytes are charged before they are stored, and stay charged after the frame is read,
        // until ReleaseInFlight.
        if (inMemory) TakeFromBudget(n);
        target.WriteBuffer(InputData(), n);
        ConsumeInput(n);
        length -= n;
    }
}

TTCPConnection::TDeadline TTCPConnection::WaitDeadline(int32_t timeout) {
    const TDeadline now = std::chrono::steady_clock::now();
    TDeadline deadline = timeout > 0 ? now + std::chrono::milliseconds(timeout) : TDeadline::max();
    if (fFrameWindow > 0) {
        // The deadline is fixed at the frame's first wait and not moved by later ones. With a 130
        // s window and a 30 s time-out, a wait starting 110 s later gets only 20 s.
        if (fFrameDeadline == TDeadline{}) fFrameDeadline = now + std::chrono::milliseconds(fFrameWindow);
        deadline = std::min(deadline, fFrameDeadline);
    }
    return deadline;
}

void TTCPConnection::ConsumeInput(int64_t count) noexcept {
    const size_t n = std::min(size_t(count), fInputEnd - fInputStart);
    fInputStart += n;
    fBytesRead += int64_t(n);
    // An emptied buffer starts again at the front, so the next fill has all its room without
    // moving anything.
    if (fInputStart == fInputEnd) fInputStart = fInputEnd = 0;
}

// The buffer may be moved or reallocated here, so pointers from InputData do not survive the call.
int64_t TTCPConnection::FillInput() {
    if (fInputStart > 0 && fInputEnd == fInput.size()) {
        // Move what is left to the front before growing.
        std::memmove(fInput.data(), fInput.data() + fInputStart, fInputEnd - fInputStart);
        fInputEnd -= fInputStart;
        fInputStart = 0;
    }
    // The first call allocates 65536 bytes. Later, with 50000 of them filled, the 15536 free are
    // under 16384 and the buffer doubles to 131072.
    if (fInput.size() - fInputEnd < InputChunk / 4) fInput.resize(std::max(fInput.size() * 2, InputChunk));
    const int64_t got =
        ReceiveSome(fInput.data() + fInputEnd, int64_t(fInput.size() - fInputEnd), fReadTimeout);
    fInputEnd += size_t(got);
    return got;
}

void TTCPConnection::ReadBuffer(void* buffer, int64_t count) {
    auto* target = static_cast<char*>(buffer);
    while (count > 0) {
        if (InputSize() > 0) {
            const int64_t n = std::min(count, InputSize());
            std::memcpy(target, InputData(), size_t(n));
            ConsumeInput(n);
            target += n;
            count -= n;
            continue;
        }
        // Reached only with an empty input buffer, so reading past it keeps the bytes in order.
        // ConsumeInput is bypassed, hence the separate count in fBytesRead.
        if (count >= int64_t(InputChunk / 2)) {
            // Large payloads go straight to their target, without passing through the buffer.
            const int64_t n = ReceiveSome(target, count, fReadTimeout);
            fBytesRead += n;
            target += n;
            count -= n;
            continue;
        }
        FillInput();
    }
}

int32_t TTCPConnection::ReadInt32() {
    unsigned char bytes[4];
    ReadBuffer(bytes, 4);
    // The most significant byte comes first: 0, 0, 1, 2 gives 258. Four bytes of 255 give -1, so a
    // length read this way can be negative.
    return int32_t((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                   uint32_t(bytes[3]));
}

void TTCPConnection::Write(const void* data, int64_t size) {
    const TIOBuffer buffer{data, size};
    SendAll(&buffer, 1);
}

void TTCPConnection::WriteBuffers(const TIOBuffer* buffers, int32_t count) {
    SendAll(buffers, count);
}

void TTCPConnection::WriteFile(QFile& file, int64_t count) {
    std::vector<char> chunk(size_t(std::min<int64_t>(std::max<int64_t>(count, 1), InputChunk)));
    while (count > 0) {
        const qint64 got = file.read(chunk.data(), std::min<int64_t>(count, int64_t(chunk.size())));
        // Earlier chunks have already been passed to Write by now, so the peer may hold part of
        // the count.
        if (got <= 0) throw EReadError(Format("The file %s ended before its size", file.fileName()));
        Write(chunk.data(), got);
        count -= got;
    }
}

TTCPConnection::TWaitResult TTCPConnection::WaitReadable(int socket, TDeadline deadline) {
    for (;;) {
        // The time left is worked out anew for each round, so interrupted waits do not extend the
        // deadline.
        const TWaitResult result = WaitReadableFor(socket, PollWait(deadline));
        if (result != TWaitResult::Again) return result;
    }
}

TTCPConnection::TWaitResult TTCPConnection::WaitReadableFor(int socket, int milliseconds) {
    // poll skips a negative descriptor, and without a wake event the second entry is not passed at
    // all.
    pollfd requests[2] = {{socket, POLLIN, 0}, {fWake ? fWake->Handle() : -1, POLLIN, 0}};
    const int ready = ::poll(requests, fWake ? 2 : 1, milliseconds);
    if (ready < 0 && errno == EINTR) return TWaitResult::Again;
    if (ready < 0) RaiseSystemError(errno);
    if (ready == 0) return TWaitResult::Timeout;
    // The wake is tested before the socket; bytes that arrived together with it remain for the
    // next wait. Taking the signal matters, as a pending one would end every later poll at once.
    if (fWake && (requests[1].revents & POLLIN) && fWake->Take()) return TWaitResult::Woken;
    // Hang-ups and errors count as Ready too, so that the read that follows finds out what
    // happened.
    if (requests[0].revents) return TWaitResult::Ready;
    return TWaitResult::Again;
}
