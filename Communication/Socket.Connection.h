// The TCP connection that the socket protocol is spoken over: a byte stream with a read time-out,
// an input buffer of its own and gather writes. The implementations over Boost.Asio sockets (plain
// and TLS) are in Socket.AsioConnection.h, so that the framing above and its users never include
// Asio; the framing never knows which connection it has.
#pragma once

#include "Common/Common.SysUtils.h"

class TStream;

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QFile;

// ---------------------------------------------------------------------------------------------
// Errors of the connection

// A failure of the socket itself; ErrorCode is the system's error number (0 when there is none).
class ESocketError : public Exception {
public:
    ESocketError(const QString& message, int32_t errorCode = 0) : Exception(message), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "ESocketError"; }
    int32_t ErrorCode;
};

// No byte came within the read time-out.
QV_EXCEPTION(EReadTimeout, ESocketError)
// The peer closed its side; nothing more will come.
QV_EXCEPTION(EConnectionClosed, ESocketError)
// The connection was closed on this side, or never open.
QV_EXCEPTION(ENotConnected, ESocketError)
// A frame would take the connection or the server past the memory it may hold for frames that
// are still arriving; the connection has been closed.
QV_EXCEPTION(EFrameRefused, ESocketError)

inline constexpr const char* SReadTimedOut = "Read timed out.";
inline constexpr const char* SConnectionClosedGracefully = "Connection Closed Gracefully.";
inline constexpr const char* SNotConnected = "Not Connected";

// ---------------------------------------------------------------------------------------------
// Frame limits

// The largest frames a receiver accepts. A peer that announces more is cut off before anything is
// allocated for it: the length prefix is outside input, and without a bound one four-byte header
// could make the receiver reserve two gigabytes. Frames that are held in memory (the object's JSON
// and attachments kept in memory streams) have a bound of their own; attachments that spill to a
// temporary file may be larger.
struct TFrameLimits {
    int32_t MaxMemoryFrame;
    int32_t MaxFrame;
    // What one message (its object and the attachments kept in memory) may hold in memory, counted
    // where the connection has a frame budget.
    int64_t MaxInFlight = 536870912;

    // Before a login succeeds a client may send only a login, a logout or a keep-alive: small texts.
    static constexpr TFrameLimits BeforeLogin() { return {1048576, 1048576, 4194304}; }
    // A logged-in peer moves documents; only what is kept in memory stays bounded.
    static constexpr TFrameLimits AfterLogin() { return {268435456, 2147483647, 536870912}; }
};

// The memory that the frames of all a server's connections may hold while they arrive. A frame
// is never allocated at its announced length: its buffer grows with the bytes that came, and each
// byte kept in memory is taken from the budget until the connection gives its message back.
//
// A connection takes its bytes through a reserve of its own: a block taken from the budget ahead
// (counted as in use), which its messages draw on and give back to, so that a connection that
// sends one small message after another touches nothing that other connections share. The bytes
// held and reserved never pass the limit together; a frame that does not fit while reserves are
// out makes every connection's reserve come back first, so that reserves never refuse a frame that
// the bytes really held leave room for. A connection's reserve comes back when it leaves.
class TFrameBudget {
public:
    // A connection's part of the budget: the bytes taken ahead and not held by a message. The
    // owning connection draws and gives on its own thread; a frame that does not fit takes it
    // back from any thread.
    class TReserve {
    public:
        TReserve() = default;
        TReserve(const TReserve&) = delete;
        TReserve& operator=(const TReserve&) = delete;
        int64_t Spare() const noexcept { return fSpare.load(std::memory_order_relaxed); }

    private:
        friend class TFrameBudget;
        std::atomic<int64_t> fSpare{0};
    };

    // What a reserve takes ahead, and the most it keeps of what its messages give back.
    static constexpr int64_t ReserveBlock = 65536;

    explicit TFrameBudget(int64_t limit) noexcept : fLimit(limit) {}
    TFrameBudget(const TFrameBudget&) = delete;
    TFrameBudget& operator=(const TFrameBudget&) = delete;

    int64_t Limit() const noexcept { return fLimit.load(std::memory_order_relaxed); }
    void SetLimit(int64_t value) noexcept { fLimit.store(value, std::memory_order_relaxed); }
    // The bytes that messages hold now, without the reserves.
    int64_t InUse() const;
    // The bytes taken from the limit: those held and those reserved.
    int64_t Taken() const noexcept { return fTaken.load(std::memory_order_relaxed); }
    // False, taking nothing, when the bytes would pass the limit.
    bool TryTake(int64_t ABytes) noexcept;
    void Give(int64_t ABytes) noexcept { fTaken.fetch_sub(ABytes, std::memory_order_relaxed); }

    // A connection's reserve joins the budget empty and leaves it giving back its spare bytes.
    void Join(TReserve& AReserve);
    void Leave(TReserve& AReserve) noexcept;
    // The bytes from the reserve, else from the budget; false, taking nothing, when they do not
    // fit even with every reserve given back.
    bool Take(TReserve& AReserve, int64_t ABytes);
    // The bytes a message held go back to the reserve, past ReserveBlock to the budget.
    void Give(TReserve& AReserve, int64_t ABytes) noexcept;

private:
    // Takes every reserve's spare bytes back.
    void Reclaim() noexcept;

    std::atomic<int64_t> fLimit;
    std::atomic<int64_t> fTaken{0};
    // The reserves that have joined; their spare bytes are read and taken back under the lock.
    mutable std::mutex fReservesLock;
    std::vector<TReserve*> fReserves;
};

// ---------------------------------------------------------------------------------------------
// Waking a connection's reads

// An event that another thread signals to make a connection's waiting read call the connection's
// wake handler on the connection's own thread (the server writes queued messages so), after which
// the read goes on waiting. Signals that come while nobody waits are kept for the next wait.
class TConnectionWake {
public:
    TConnectionWake();
    ~TConnectionWake();
    TConnectionWake(const TConnectionWake&) = delete;
    TConnectionWake& operator=(const TConnectionWake&) = delete;

    void Signal() noexcept;
    // Takes the pending signals; true when there were any.
    bool Take() noexcept;
    int Handle() const noexcept { return fHandle; }

private:
    int fHandle;
};

// ---------------------------------------------------------------------------------------------
// The connection

struct TIOBuffer {
    const void* Data;
    int64_t Size;
};

class TTCPConnection {
public:
    TTCPConnection();
    virtual ~TTCPConnection();
    TTCPConnection(const TTCPConnection&) = delete;
    TTCPConnection& operator=(const TTCPConnection&) = delete;

    // Milliseconds that a read waits for the next bytes; 0 or less waits without limit. The setting
    // stays until it is changed.
    int32_t ReadTimeout() const noexcept { return fReadTimeout; }
    void SetReadTimeout(int32_t value) noexcept { fReadTimeout = value; }

    const TFrameLimits& FrameLimits() const noexcept { return fFrameLimits; }
    void SetFrameLimits(const TFrameLimits& value) noexcept { fFrameLimits = value; }

    // Exactly count bytes, from the input buffer first; raises EReadTimeout, EConnectionClosed,
    // ENotConnected or ESocketError when they do not all come.
    void ReadBuffer(void* buffer, int64_t count);
    // A 4-byte signed integer in network byte order.
    int32_t ReadInt32();
    // Appends the next length bytes to the stream as they arrive. The whole frame must come within
    // the read time-out plus the time its length takes at MinFrameRate, counted from the first
    // wait, so that a peer trickling bytes cannot hold the connection for ever. Bytes kept in a
    // memory stream are taken from the frame budget; past it, or past FrameLimits().MaxInFlight,
    // the frame is refused with a log line, the connection closed and EFrameRefused raised.
    void ReadFrame(TStream& target, int64_t length);

    // Takes a frame of length bytes that stands whole in the input buffer, for a reader that reads
    // it where it stands: its bytes come from the budget as ReadFrame's into a memory stream do.
    // False (and nothing taken) when the input holds less; the reader consumes the bytes itself.
    bool TakeWholeFrame(int64_t length) {
        if (InputSize() < length) return false;
        TakeFromBudget(length);
        return true;
    }
    // The server-wide budget that the frames kept in memory are taken from (through the
    // connection's reserve, which goes back when the connection goes or takes another budget);
    // nullptr (the default) counts nothing.
    void SetFrameBudget(TFrameBudget* ABudget);
    // Bytes of received messages this connection holds from its budget.
    int64_t InFlight() const noexcept { return fInFlight; }
    // Gives the held bytes back: the messages they were read for are gone.
    void ReleaseInFlight() noexcept;
    // The slowest rate, in bytes per second, at which a frame's bytes may come.
    int64_t MinFrameRate() const noexcept { return fMinFrameRate; }
    void SetMinFrameRate(int64_t value) noexcept { fMinFrameRate = std::max<int64_t>(value, 1); }

    // The bytes received but not read yet.
    const char* InputData() const noexcept { return fInput.data() + fInputStart; }
    int64_t InputSize() const noexcept { return int64_t(fInputEnd - fInputStart); }
    // Drops bytes from the front of the input buffer.
    void ConsumeInput(int64_t count) noexcept;
    // Waits (up to the read time-out) for at least one more byte and appends what arrives to the
    // input buffer; returns how many bytes came.
    int64_t FillInput();
    // Counts every byte taken out of the input: a reader tells from it whether a message had begun.
    int64_t BytesRead() const noexcept { return fBytesRead; }

    void Write(const void* data, int64_t size);
    // All buffers, in order, in as few system calls as the socket allows.
    void WriteBuffers(const TIOBuffer* buffers, int32_t count);
    // count bytes of the open file from its current position.
    virtual void WriteFile(QFile& file, int64_t count);

    // The wake event that the reads also wait for, and what they do when it comes; nullptr for
    // none. Set before the connection is in use.
    void SetWake(TConnectionWake* wake, std::function<void()> onWake) {
        fWake = wake;
        fOnWake = std::move(onWake);
    }

    virtual bool Connected() const = 0;
    // Closes the connection; with notifyPeer the peer is told first (an orderly shutdown). The
    // socket itself is released with the object, so another thread's Abort never meets a reused
    // descriptor.
    virtual void Disconnect(bool notifyPeer) = 0;
    // Shuts the socket down from any thread: a read or write that waits on it returns at once.
    virtual void Abort() noexcept = 0;
    // The peer's address as text, empty when unknown.
    virtual QString PeerAddress() const = 0;
    // The port this side of the connection is bound to.
    virtual uint16_t LocalPort() const = 0;

protected:
    // Waits up to timeout milliseconds (0 or less: without limit) for bytes and reads at most count
    // of them; returns how many (at least one) or raises.
    virtual int64_t ReceiveSome(void* buffer, int64_t count, int32_t timeout) = 0;
    virtual void SendAll(const TIOBuffer* buffers, int32_t count) = 0;

    using TDeadline = std::chrono::steady_clock::time_point;
    // What a read's wait for the socket ended with.
    enum class TWaitResult { Ready, Timeout, Woken, Again };
    // When a read that must wait now gives up: after timeout milliseconds (none when 0 or less),
    // or earlier at the deadline of the frame being read. Reads the clock; only a read that found
    // no bytes asks, so a request whose bytes are there costs no clock read.
    TDeadline WaitDeadline(int32_t timeout);
    // Waits until the socket has bytes, the deadline passes (TDeadline::max() waits without limit)
    // or the wake event comes. After Woken the caller runs RunWake once it may write.
    TWaitResult WaitReadable(int socket, TDeadline deadline);
    // One wait of at most milliseconds (-1: without limit); Again when it ended for nothing.
    TWaitResult WaitReadableFor(int socket, int milliseconds);
    void RunWake() {
        if (fOnWake) fOnWake();
    }
    bool HasWake() const noexcept { return fWake != nullptr; }
    // Takes the wake event's pending signals without waiting; true when there were any.
    bool TakeWake() noexcept { return fWake && fWake->Take(); }
    // Whether a read may simply block in the kernel with its time-out: nothing but bytes can end
    // its wait (no wake event) and no frame deadline runs.
    bool PlainWait() const noexcept { return fWake == nullptr && fFrameWindow == 0; }
    // Whether no frame deadline runs, so that a first wait may take the time-out as it stands.
    bool PlainDeadline() const noexcept { return fFrameWindow == 0; }

    // Milliseconds left until the deadline, for poll; -1 (no limit) for TDeadline::max().
    static int PollWait(TDeadline deadline);
    // What a read without waiting gave: bytes (their count in got), nothing yet, or the peer's end.
    enum class TRecvResult { Bytes, Empty, Closed };
    static TRecvResult RecvNow(int socket, void* buffer, size_t count, int64_t& got);
    // ESocketError with the system's text of the error number.
    [[noreturn]] static void RaiseSystemError(int error);

private:
    void TakeFromBudget(int64_t bytes);

    TConnectionWake* fWake = nullptr;
    std::function<void()> fOnWake;
    TFrameBudget* fBudget = nullptr;
    TFrameBudget::TReserve fReserve;
    int64_t fInFlight = 0;
    int64_t fMinFrameRate = 65536;
    // While a frame is read: its allowance in milliseconds, and its deadline once a read waited.
    int64_t fFrameWindow = 0;
    TDeadline fFrameDeadline{};
    std::vector<char> fInput;
    size_t fInputStart = 0;
    size_t fInputEnd = 0;
    int64_t fBytesRead = 0;
    int32_t fReadTimeout = 0;
    TFrameLimits fFrameLimits = TFrameLimits::AfterLogin();
};

// A plain TCP connection to the host and port (a name or an address) for blocking use: reads and
// writes wait on the calling thread. It lives on one I/O context that all such connections share,
// so that its callers need not include the socket library.
std::unique_ptr<TTCPConnection> ConnectBlocking(const QString& host, uint16_t port);
