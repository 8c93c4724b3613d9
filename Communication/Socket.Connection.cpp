#include "Socket.Connection.h"

#include "Common.Log.h"
#include "Common.Stream.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include <QFile>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

// The input buffer's size: a request's length prefix and its JSON usually arrive in one read.
constexpr size_t InputChunk = 65536;

[[noreturn]] void RaiseSocketError(const boost::system::error_code& ec) {
    throw ESocketError(Format("Socket Error # %d\r\n%s", ec.value(), QString::fromStdString(ec.message())),
                       ec.value());
}

// Milliseconds left until the deadline for poll; -1 (no limit) for none.
int PollWait(std::chrono::steady_clock::time_point deadline) {
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return int(std::clamp<int64_t>(left, 0, std::numeric_limits<int>::max()));
}

[[noreturn]] void RaiseErrno() {
    RaiseSocketError(boost::system::error_code(errno, boost::system::system_category()));
}

// What a read without waiting gave: bytes, nothing yet, or the peer's end.
enum class TRecvResult { Bytes, Empty, Closed };

TRecvResult RecvNow(int socket, void* buffer, size_t count, ssize_t& got) {
    for (;;) {
        got = ::recv(socket, buffer, count, MSG_DONTWAIT);
        if (got > 0) return TRecvResult::Bytes;
        if (got == 0) return TRecvResult::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return TRecvResult::Empty;
        RaiseErrno();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TFrameBudget

bool TFrameBudget::TryTake(int64_t bytes) noexcept {
    const int64_t limit = Limit();
    int64_t used = fInUse.load(std::memory_order_relaxed);
    do
        if (used + bytes > limit) return false;
    while (!fInUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

// ---------------------------------------------------------------------------------------------
// TConnectionWake

TConnectionWake::TConnectionWake() : fHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fHandle < 0) RaiseSocketError(boost::system::error_code(errno, boost::system::system_category()));
}

TConnectionWake::~TConnectionWake() {
    ::close(fHandle);
}

void TConnectionWake::Signal() noexcept {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fHandle, &one, sizeof one);
}

bool TConnectionWake::Take() noexcept {
    uint64_t count = 0;
    return ::read(fHandle, &count, sizeof count) == ssize_t(sizeof count) && count > 0;
}

// ---------------------------------------------------------------------------------------------
// TTCPConnection

TTCPConnection::TTCPConnection() = default;

TTCPConnection::~TTCPConnection() {
    ReleaseInFlight();
}

void TTCPConnection::ReleaseInFlight() noexcept {
    if (fBudget && fInFlight > 0) fBudget->Give(fInFlight);
    fInFlight = 0;
}

void TTCPConnection::TakeFromBudget(int64_t bytes) {
    if (!fBudget) return;
    const bool overConnection = fInFlight + bytes > fFrameLimits.MaxInFlight;
    if (!overConnection && fBudget->TryTake(bytes)) {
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
    Disconnect(true);
    throw EFrameRefused(message);
}

void TTCPConnection::ReadFrame(TStream& target, int64_t length) {
    const bool inMemory = dynamic_cast<TMemoryStream*>(&target) != nullptr;
    fFrameWindow = fReadTimeout > 0 ? int64_t(fReadTimeout) + length * 1000 / fMinFrameRate : 0;
    fFrameDeadline = {};
    struct TFrameEnd {
        int64_t& Window;
        ~TFrameEnd() { Window = 0; }
    } frameEnd{fFrameWindow};
    while (length > 0) {
        if (InputSize() == 0) FillInput();
        const int64_t n = std::min(length, InputSize());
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
        if (fFrameDeadline == TDeadline{}) fFrameDeadline = now + std::chrono::milliseconds(fFrameWindow);
        deadline = std::min(deadline, fFrameDeadline);
    }
    return deadline;
}

void TTCPConnection::ConsumeInput(int64_t count) noexcept {
    const size_t n = std::min(size_t(count), fInputEnd - fInputStart);
    fInputStart += n;
    fBytesRead += int64_t(n);
    if (fInputStart == fInputEnd) fInputStart = fInputEnd = 0;
}

int64_t TTCPConnection::FillInput() {
    if (fInputStart > 0 && fInputEnd == fInput.size()) {
        // Move what is left to the front before growing.
        std::memmove(fInput.data(), fInput.data() + fInputStart, fInputEnd - fInputStart);
        fInputEnd -= fInputStart;
        fInputStart = 0;
    }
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
        if (got <= 0) throw EReadError(Format("The file %s ended before its size", file.fileName()));
        Write(chunk.data(), got);
        count -= got;
    }
}

TTCPConnection::TWaitResult TTCPConnection::WaitReadable(int socket, TDeadline deadline) {
    for (;;) {
        const TWaitResult result = WaitReadableFor(socket, PollWait(deadline));
        if (result != TWaitResult::Again) return result;
    }
}

TTCPConnection::TWaitResult TTCPConnection::WaitReadableFor(int socket, int milliseconds) {
    pollfd requests[2] = {{socket, POLLIN, 0}, {fWake ? fWake->Handle() : -1, POLLIN, 0}};
    const int ready = ::poll(requests, fWake ? 2 : 1, milliseconds);
    if (ready < 0 && errno == EINTR) return TWaitResult::Again;
    if (ready < 0) RaiseErrno();
    if (ready == 0) return TWaitResult::Timeout;
    if (fWake && (requests[1].revents & POLLIN) && fWake->Take()) return TWaitResult::Woken;
    if (requests[0].revents) return TWaitResult::Ready;
    return TWaitResult::Again;
}

// ---------------------------------------------------------------------------------------------
// TSocketConnection

TSocketConnection::TSocketConnection(boost::asio::ip::tcp::socket socket) : fSocket(std::move(socket)) {
    boost::system::error_code ignored;
    fSocket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

TSocketConnection::~TSocketConnection() {
    boost::system::error_code ignored;
    fSocket.close(ignored);
}

std::unique_ptr<TSocketConnection> TSocketConnection::Connect(boost::asio::io_context& context,
                                                              const QString& host, uint16_t port) {
    boost::asio::ip::tcp::resolver resolver(context);
    boost::system::error_code ec;
    const auto endpoints = resolver.resolve(host.toStdString(), std::to_string(port), ec);
    boost::asio::ip::tcp::socket socket(context);
    if (!ec) boost::asio::connect(socket, endpoints, ec);
    if (ec) RaiseSocketError(ec);
    return std::make_unique<TSocketConnection>(std::move(socket));
}

bool TSocketConnection::Connected() const {
    return fSocket.is_open() && !fPeerClosed && !fClosed.load(std::memory_order_acquire);
}

void TSocketConnection::Disconnect(bool notifyPeer) {
    if (!fSocket.is_open() || fClosed.exchange(true)) return;
    ::shutdown(fSocket.native_handle(), SHUT_RDWR);
}

void TSocketConnection::Abort() noexcept {
    if (fSocket.is_open()) ::shutdown(fSocket.native_handle(), SHUT_RDWR);
}

uint16_t TSocketConnection::LocalPort() const {
    boost::system::error_code ec;
    const auto endpoint = fSocket.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void TSocketConnection::WriteFile(QFile& file, int64_t count) {
    if (!Connected()) throw ENotConnected(QString::fromLatin1(SNotConnected));
    off_t offset = off_t(file.pos());
    while (count > 0) {
        const ssize_t sent = ::sendfile(fSocket.native_handle(), file.handle(), &offset,
                                        size_t(std::min<int64_t>(count, 1 << 30)));
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) RaiseSocketError(boost::system::error_code(errno, boost::system::system_category()));
        if (sent == 0) throw EReadError(Format("The file %s ended before its size", file.fileName()));
        count -= sent;
    }
    file.seek(offset);
}

QString TSocketConnection::PeerAddress() const {
    boost::system::error_code ec;
    const auto endpoint = fSocket.remote_endpoint(ec);
    return ec ? QString() : QString::fromStdString(endpoint.address().to_string());
}

int64_t TSocketConnection::ReceiveSome(void* buffer, int64_t count, int32_t timeout) {
    if (!fSocket.is_open() || fClosed.load(std::memory_order_acquire))
        throw ENotConnected(QString::fromLatin1(SNotConnected));
    if (fPeerClosed) throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
    const int socket = fSocket.native_handle();
    if (PlainWait()) {
        // One system call: the kernel waits with the time-out itself.
        if (timeout != fKernelTimeout) {
            const timeval limit{timeout > 0 ? timeout / 1000 : 0, timeout > 0 ? (timeout % 1000) * 1000 : 0};
            if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) RaiseErrno();
            fKernelTimeout = timeout;
        }
        for (;;) {
            const ssize_t got = ::recv(socket, buffer, size_t(count), 0);
            if (got > 0) return int64_t(got);
            if (got == 0) {
                fPeerClosed = true;
                throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
            RaiseErrno();
        }
    }
    // Otherwise a poll waits for the socket and the wake event. While bytes keep coming the read is
    // tried first, and neither a poll nor a clock read is needed. The first wait takes the
    // time-out as it stands; the clock is read only for a frame's deadline or after a wake.
    bool tryRead = fReadFirst;
    bool haveDeadline = false;
    TDeadline deadline;
    for (;;) {
        if (tryRead) {
            ssize_t got = 0;
            switch (RecvNow(socket, buffer, size_t(count), got)) {
            case TRecvResult::Bytes:
                fReadFirst = got == count;
                return int64_t(got);
            case TRecvResult::Closed:
                fPeerClosed = true;
                throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
            case TRecvResult::Empty:
                break;
            }
        }
        if (!haveDeadline && !PlainDeadline()) {
            deadline = WaitDeadline(timeout);
            haveDeadline = true;
        }
        const int wait = haveDeadline ? PollWait(deadline) : timeout > 0 ? int(timeout) : -1;
        switch (WaitReadableFor(socket, wait)) {
        case TWaitResult::Timeout:
            throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
        case TWaitResult::Ready:
            tryRead = true;
            continue;
        case TWaitResult::Woken:
            RunWake();
            break;
        case TWaitResult::Again:
            break;
        }
        // The time-out goes on from here.
        if (!haveDeadline) {
            deadline = WaitDeadline(timeout);
            haveDeadline = true;
        }
        tryRead = false;
    }
}

void TSocketConnection::SendAll(const TIOBuffer* buffers, int32_t count) {
    if (!Connected() && !fPeerClosed) throw ENotConnected(QString::fromLatin1(SNotConnected));
    std::vector<boost::asio::const_buffer> parts;
    parts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        if (buffers[i].Size > 0) parts.emplace_back(buffers[i].Data, size_t(buffers[i].Size));
    boost::system::error_code ec;
    boost::asio::write(fSocket, parts, ec);
    if (ec) RaiseSocketError(ec);
}

// ---------------------------------------------------------------------------------------------
// TTLSConnection

namespace {

// Writes up to this size are joined into one TLS record: a frame's 4-byte length would otherwise
// travel as a record of its own.
constexpr int64_t CoalesceLimit = 65536;

bool IsPeerClosedError(const boost::system::error_code& ec) {
    return ec == boost::asio::error::eof || ec == boost::asio::ssl::error::stream_truncated;
}

} // namespace

TTLSConnection::TTLSConnection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context)
    : fStream(TTLSTransport(std::move(socket), this), context) {
    boost::system::error_code ignored;
    Socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

TTLSConnection::~TTLSConnection() {
    boost::system::error_code ignored;
    Socket().close(ignored);
}

std::unique_ptr<TTLSConnection> TTLSConnection::Connect(boost::asio::io_context& io,
                                                        boost::asio::ssl::context& context,
                                                        const QString& host, uint16_t port, int32_t timeout) {
    std::unique_ptr<TSocketConnection> plain = TSocketConnection::Connect(io, host, port);
    auto connection = std::make_unique<TTLSConnection>(std::move(plain->Socket()), context);
    const std::string name = host.toStdString();
    SSL_set_tlsext_host_name(connection->NativeHandle(), name.c_str());
    connection->Handshake(boost::asio::ssl::stream_base::client, timeout);
    return connection;
}

size_t TTLSConnection::TransportRead(void* data, size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        if (fClosed.load(std::memory_order_acquire)) {
            ec = boost::asio::error::not_connected;
            return 0;
        }
        ssize_t got = 0;
        try {
            switch (RecvNow(Socket().native_handle(), data, size, got)) {
            case TRecvResult::Bytes:
                return size_t(got);
            case TRecvResult::Closed:
                ec = boost::asio::error::eof;
                return 0;
            case TRecvResult::Empty:
                break;
            }
        } catch (const ESocketError& e) {
            ec = boost::system::error_code(e.ErrorCode, boost::system::system_category());
            return 0;
        }
        ec = WaitTransport();
        if (ec) return 0;
    }
}

boost::system::error_code TTLSConnection::WaitTransport() {
    if (fClosed.load(std::memory_order_acquire)) return boost::asio::error::not_connected;
    if (!fDeadlineSet) {
        fDeadline = WaitDeadline(fTimeout);
        fDeadlineSet = true;
    }
    switch (WaitReadable(Socket().native_handle(), fDeadline)) {
    case TWaitResult::Ready:
    case TWaitResult::Again: // never returned by the wait with a deadline
        return {};
    case TWaitResult::Timeout:
        return boost::asio::error::timed_out;
    case TWaitResult::Woken:
        // The TLS engine gives up this read; the wake handler runs once the engine call has
        // returned, and the read is made again.
        return boost::asio::error::interrupted;
    }
    return {};
}

void TTLSConnection::Handshake(boost::asio::ssl::stream_base::handshake_type type, int32_t timeout) {
    fTimeout = timeout;
    fDeadlineSet = false;
    for (;;) {
        boost::system::error_code ec;
        fStream.handshake(type, ec);
        if (ec == boost::asio::error::interrupted) continue;
        if (ec == boost::asio::error::timed_out) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
        if (ec) RaiseSocketError(ec);
        return;
    }
}

bool TTLSConnection::Connected() const {
    return Socket().is_open() && !fPeerClosed && !fClosed.load(std::memory_order_acquire);
}

void TTLSConnection::Disconnect(bool notifyPeer) {
    if (!Socket().is_open() || fClosed.exchange(true)) return;
    ::shutdown(Socket().native_handle(), SHUT_RDWR);
}

void TTLSConnection::Abort() noexcept {
    if (Socket().is_open()) ::shutdown(Socket().native_handle(), SHUT_RDWR);
}

QString TTLSConnection::PeerAddress() const {
    boost::system::error_code ec;
    const auto endpoint = Socket().remote_endpoint(ec);
    return ec ? QString() : QString::fromStdString(endpoint.address().to_string());
}

uint16_t TTLSConnection::LocalPort() const {
    boost::system::error_code ec;
    const auto endpoint = Socket().local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

int64_t TTLSConnection::ReceiveSome(void* buffer, int64_t count, int32_t timeout) {
    if (!Socket().is_open() || fClosed.load(std::memory_order_acquire))
        throw ENotConnected(QString::fromLatin1(SNotConnected));
    if (fPeerClosed) throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
    fTimeout = timeout;
    fDeadlineSet = false;
    for (;;) {
        boost::system::error_code ec;
        const size_t got = fStream.read_some(boost::asio::buffer(buffer, size_t(count)), ec);
        if (!ec && got > 0) return int64_t(got);
        if (ec == boost::asio::error::interrupted) RunWake();
        if (!ec || ec == boost::asio::error::interrupted) continue;
        if (ec == boost::asio::error::timed_out) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
        if (ec == boost::asio::error::not_connected) throw ENotConnected(QString::fromLatin1(SNotConnected));
        if (IsPeerClosedError(ec)) {
            fPeerClosed = true;
            throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
        }
        RaiseSocketError(ec);
    }
}

void TTLSConnection::SendAll(const TIOBuffer* buffers, int32_t count) {
    if (!Connected() && !fPeerClosed) throw ENotConnected(QString::fromLatin1(SNotConnected));
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += std::max<int64_t>(buffers[i].Size, 0);
    boost::system::error_code ec;
    if (count > 1 && total <= CoalesceLimit) {
        fCoalesced.resize(size_t(total));
        char* target = fCoalesced.data();
        for (int32_t i = 0; i < count; ++i)
            if (buffers[i].Size > 0) {
                std::memcpy(target, buffers[i].Data, size_t(buffers[i].Size));
                target += buffers[i].Size;
            }
        boost::asio::write(fStream, boost::asio::buffer(fCoalesced.data(), fCoalesced.size()), ec);
    } else {
        for (int32_t i = 0; i < count && !ec; ++i)
            if (buffers[i].Size > 0)
                boost::asio::write(fStream, boost::asio::buffer(buffers[i].Data, size_t(buffers[i].Size)),
                                   ec);
    }
    if (ec) RaiseSocketError(ec);
}
