// The connections over Boost.Asio sockets: plain TCP and TLS.
#include "Communication/Socket.AsioConnection.h"

#include "Common/Common.ProcessFence.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include <QFile>

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace {

// Puts the code into the text and also passes it as a number, so that a handler can read it
// without parsing: on Linux a refused connection gives "Socket Error # 111" and the error code
// 111. TTLSConnection::TransportRead relies on that number.
[[noreturn]] void RaiseSocketError(const boost::system::error_code& ec) {
    throw ESocketError(Format("Socket Error # %d\r\n%s", ec.value(), QString::fromStdString(ec.message())),
                       ec.value());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSocketConnection

TSocketConnection::TSocketConnection(boost::asio::ip::tcp::socket socket) : fSocket(std::move(socket)) {
    // An error from the option is dropped: without it the connection still works, only small
    // writes may leave later.
    boost::system::error_code ignored;
    fSocket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

// The descriptor is released here, not in Disconnect or Abort, which only shut the socket down.
// The overload with an error code keeps the destructor from throwing.
TSocketConnection::~TSocketConnection() {
    boost::system::error_code ignored;
    fSocket.close(ignored);
}

std::unique_ptr<TSocketConnection> TSocketConnection::Connect(boost::asio::io_context& context,
                                                              const QString& host, uint16_t port) {
    boost::system::error_code ec;
    // A fenced runner reaches nothing by itself: the server makes its connections.
    if (IsFencedProcess()) {
        int error = 0;
        // On success the descriptor belongs to this function until a socket object takes it over.
        const int fd = BrokeredConnection(host, port, error);
        if (fd < 0) RaiseSocketError(boost::system::error_code(error, boost::system::system_category()));
        boost::asio::ip::tcp::socket socket(context);
        socket.assign(boost::asio::ip::tcp::v4(), fd, ec);
        // A failed assign leaves the descriptor without an owner, so it is closed by hand; after a
        // successful one the socket closes it.
        if (ec) {
            ::close(fd);
            RaiseSocketError(ec);
        }
        return std::make_unique<TSocketConnection>(std::move(socket));
    }
    boost::asio::ip::tcp::resolver resolver(context);
    const auto endpoints = resolver.resolve(host.toStdString(), std::to_string(port), ec);
    boost::asio::ip::tcp::socket socket(context);
    // A name may resolve to several endpoints; they are tried in turn until one accepts. The
    // resolver and the connect share the error code, so the check below covers both.
    if (!ec) boost::asio::connect(socket, endpoints, ec);
    if (ec) RaiseSocketError(ec);
    return std::make_unique<TSocketConnection>(std::move(socket));
}

// The context is static because the returned connection's socket goes on referring to it after
// this call.
std::unique_ptr<TTCPConnection> ConnectBlocking(const QString& host, uint16_t port) {
    // Blocking operations run on the calling thread; the context only owns the sockets.
    static boost::asio::io_context io;
    return TSocketConnection::Connect(io, host, port);
}

// Tells what this side has noticed so far, without asking the network: a peer's close shows only
// after a read has met the end of the stream.
bool TSocketConnection::Connected() const {
    return fSocket.is_open() && !fPeerClosed && !fClosed.load(std::memory_order_acquire);
}

// Ends the traffic but keeps the descriptor open until the destructor. A reader on another thread
// that is blocked in the kernel is woken by the shutdown, and the descriptor's number cannot be
// reused under it. The exchange lets only the first call through.
void TSocketConnection::Disconnect(bool notifyPeer) {
    if (!fSocket.is_open() || fClosed.exchange(true)) return;
    ::shutdown(fSocket.native_handle(), SHUT_RDWR);
}

// Unlike Disconnect it leaves fClosed alone, so a waiting read ends as if the peer had closed: it
// meets the end of the stream and raises EConnectionClosed.
void TSocketConnection::Abort() noexcept {
    if (fSocket.is_open()) ::shutdown(fSocket.native_handle(), SHUT_RDWR);
}

uint16_t TSocketConnection::LocalPort() const {
    boost::system::error_code ec;
    const auto endpoint = fSocket.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

// Sends from the file's current position and moves that position past the sent bytes only on
// success; after an exception it stays where it was, though part of the bytes may have gone out.
void TSocketConnection::WriteFile(QFile& file, int64_t count) {
    if (!Connected()) throw ENotConnected(QString::fromLatin1(SNotConnected));
    off_t offset = off_t(file.pos());
    while (count > 0) {
        // The kernel advances offset itself and leaves the descriptor's own position alone, hence
        // the seek at the end. One call asks for at most 1 GiB and may send less, so 2.5 GiB takes
        // at least three rounds.
        const ssize_t sent = ::sendfile(fSocket.native_handle(), file.handle(), &offset,
                                        size_t(std::min<int64_t>(count, 1 << 30)));
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) RaiseSystemError(errno);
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

// A time-out of 0 or less becomes a zero timeval, which for SO_RCVTIMEO means waiting without
// limit; 1500 becomes 1 second and 500000 microseconds. The value is remembered only after the
// call succeeds, so that repeated reads with the same time-out cost no system call.
void TSocketConnection::SetKernelTimeout(int32_t timeout) {
    if (timeout == fKernelTimeout) return;
    const timeval limit{timeout > 0 ? timeout / 1000 : 0, timeout > 0 ? (timeout % 1000) * 1000 : 0};
    if (::setsockopt(fSocket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        RaiseSystemError(errno);
    fKernelTimeout = timeout;
}

// May take only a part: of 100 bytes it can return 60, and the caller keeps the other 40. A peer
// that has closed its sending side does not stop it, as fPeerClosed is not looked at.
int64_t TSocketConnection::SendNow(const void* data, int64_t size) {
    if (!fSocket.is_open() || fClosed.load(std::memory_order_acquire))
        throw ENotConnected(QString::fromLatin1(SNotConnected));
    for (;;) {
        // MSG_DONTWAIT applies to this call alone, so the reader's blocking mode is untouched.
        // MSG_NOSIGNAL turns a write to a broken connection into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t sent = ::send(fSocket.native_handle(), data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return int64_t(sent);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        RaiseSystemError(errno);
    }
}

// Returns as soon as there are bytes, often fewer than count. The count must be above 0, since a
// recv of 0 bytes returns 0, which is taken here for the peer's close.
int64_t TSocketConnection::ReceiveSome(void* buffer, int64_t count, int32_t timeout) {
    if (!fSocket.is_open() || fClosed.load(std::memory_order_acquire))
        throw ENotConnected(QString::fromLatin1(SNotConnected));
    if (fPeerClosed) throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
    const int socket = fSocket.native_handle();
    if (PlainDeadline()) {
        // One system call: the kernel waits with the time-out itself. With a wake event the wait
        // goes in slices, and the event is looked at only when a slice passes without bytes; the
        // clock is read then too, for the time-out.
        const bool sliced = HasWake();
        // With a wake event, a time-out of 2500 starts with a slice of 1000, one of 300 is a
        // single slice of 300, and a read without a time-out repeats slices of 1000.
        const int32_t slice = !sliced ? timeout : timeout > 0 ? std::min(timeout, WakeSlice) : WakeSlice;
        bool haveDeadline = false;
        TDeadline deadline;
        SetKernelTimeout(slice);
        for (;;) {
            const ssize_t got = ::recv(socket, buffer, size_t(count), 0);
            if (got > 0) return int64_t(got);
            if (got == 0) {
                fPeerClosed = true;
                throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) RaiseSystemError(errno);
            // Without slices the kernel has waited the whole time-out, so an empty result is
            // final.
            if (!sliced) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
            if (TakeWake()) RunWake();
            // Without a time-out there is no deadline to keep, and the next slice begins with the
            // same kernel time-out.
            if (timeout <= 0) continue;
            if (!haveDeadline) {
                // The first slice has passed already.
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout - slice);
                haveDeadline = true;
            }
            const int left = PollWait(deadline);
            if (left <= 0) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
            // The last slice shrinks to what is left: with 2500 the waits are about 1000, 1000 and
            // 500. The socket keeps that shorter value, and the next read sets its own at the
            // start.
            SetKernelTimeout(std::min(left, int(WakeSlice)));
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
            int64_t got = 0;
            switch (RecvNow(socket, buffer, size_t(count), got)) {
            case TRecvResult::Bytes:
                // A filled buffer hints at more: 4096 of 4096 bytes makes the next read try the
                // socket at once, 100 of 4096 makes it wait first.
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
        // The value -1 stands for a wait without limit, used when the time-out is 0 or less.
        const int wait = haveDeadline ? PollWait(deadline) : timeout > 0 ? int(timeout) : -1;
        switch (WaitReadableFor(socket, wait)) {
        case TWaitResult::Timeout:
            throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
        case TWaitResult::Ready:
            tryRead = true;
            continue;
        case TWaitResult::Woken:
            // The break leaves only the switch, so the code below fixes the deadline and the loop
            // waits again without trying a read, as the wake brought no bytes.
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

// Returns once all bytes are handed to the kernel, waiting if needed. The parts point into the
// caller's buffers, which must stay unchanged until then. After the peer has ended its stream a
// send is still tried, since it may go on reading.
void TSocketConnection::SendAll(const TIOBuffer* buffers, int32_t count) {
    if (!Connected() && !fPeerClosed) throw ENotConnected(QString::fromLatin1(SNotConnected));
    // A message's frames fit on the stack; only a longer list of pieces takes the heap.
    constexpr int32_t OnStack = 20;
    std::array<boost::asio::const_buffer, OnStack> near;
    std::vector<boost::asio::const_buffer> far;
    if (count > OnStack) far.resize(size_t(count));
    boost::asio::const_buffer* parts = count > OnStack ? far.data() : near.data();
    size_t used = 0;
    // Empty pieces are left out, so used can be smaller than count, and a list with one filled
    // piece takes the plain send.
    for (int32_t i = 0; i < count; ++i)
        if (buffers[i].Size > 0) parts[used++] = boost::asio::const_buffer(buffers[i].Data, size_t(buffers[i].Size));
    boost::system::error_code ec;
    // One piece goes by the plain send, a list of them by the scatter-gather one.
    if (used == 1)
        boost::asio::write(fSocket, parts[0], ec);
    else
        boost::asio::write(fSocket, std::span<const boost::asio::const_buffer>(parts, used), ec);
    if (ec) RaiseSocketError(ec);
}

// ---------------------------------------------------------------------------------------------
// TTLSConnection

namespace {

// Writes up to this size are joined into one TLS record: a frame's 4-byte length would otherwise
// travel as a record of its own.
constexpr int64_t CoalesceLimit = 65536;

// A peer that drops the TCP connection without TLS's closing message gives stream_truncated; it is
// treated like an orderly end.
bool IsPeerClosedError(const boost::system::error_code& ec) {
    return ec == boost::asio::error::eof || ec == boost::asio::ssl::error::stream_truncated;
}

} // namespace

// The transport keeps a pointer to this object, which must therefore stay at its address. It only
// stores the pointer here, as the members after fStream are not built yet.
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
    // The socket moves into the TLS connection, and the emptied plain one is dropped on return.
    // The time-out given to this method limits the handshake, not the resolving and connecting
    // before it.
    auto connection = std::make_unique<TTLSConnection>(std::move(plain->Socket()), context);
    const std::string name = host.toStdString();
    // The name travels in the client's first handshake message, so it must be set before the
    // handshake starts.
    SSL_set_tlsext_host_name(connection->NativeHandle(), name.c_str());
    connection->Handshake(boost::asio::ssl::stream_base::client, timeout);
    return connection;
}

// Called by the TLS engine through TTLSTransport::read_some when it needs more encrypted bytes.
// The outcome goes back by ec, which ReceiveSome and Handshake turn into exceptions; a socket
// error raised below is converted to a code for the same reason.
size_t TTLSConnection::TransportRead(void* data, size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        // Looked at in each round, so that a wait ended by Disconnect gives not_connected and not
        // the end of the stream.
        if (fClosed.load(std::memory_order_acquire)) {
            ec = boost::asio::error::not_connected;
            return 0;
        }
        int64_t got = 0;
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
    // One deadline serves all waits of one read or handshake, as a TLS record may come in pieces.
    // With 5000 milliseconds, a piece that arrives after 3000 leaves 2000 for the rest. It is
    // fixed at the first wait, so a read whose bytes are already there needs no clock.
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
        // The engine keeps its state, so the repeated call goes on where the handshake stopped,
        // under the same deadline.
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

// Resets the deadline once, before the loop: reads repeated after a wake use up the same time-out.
// Decrypted bytes the engine still holds are returned without touching the socket.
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
        // No error and no bytes is not the end of the stream here, so the read is simply made
        // again.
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
    // A 4-byte length and a 100-byte body go out as one write of 104 bytes. A single piece needs
    // no joining, and above the limit the copy is avoided by writing piece after piece.
    if (count > 1 && total <= CoalesceLimit) {
        // The buffer is a member so that its memory is reused from send to send; two sends at once
        // would overwrite each other's bytes.
        fCoalesced.resize(size_t(total));
        char* target = fCoalesced.data();
        for (int32_t i = 0; i < count; ++i)
            if (buffers[i].Size > 0) {
                std::memcpy(target, buffers[i].Data, size_t(buffers[i].Size));
                target += buffers[i].Size;
            }
        boost::asio::write(fStream, boost::asio::buffer(fCoalesced.data(), fCoalesced.size()), ec);
    } else {
        // Stops at the first failed piece, so ec still holds that error for the check below.
        for (int32_t i = 0; i < count && !ec; ++i)
            if (buffers[i].Size > 0)
                boost::asio::write(fStream, boost::asio::buffer(buffers[i].Data, size_t(buffers[i].Size)),
                                   ec);
    }
    if (ec) RaiseSocketError(ec);
}
