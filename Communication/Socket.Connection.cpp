#include "Socket.Connection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The input buffer's size: a request's length prefix and its JSON usually arrive in one read.
constexpr size_t InputChunk = 65536;

[[noreturn]] void RaiseSocketError(const boost::system::error_code& ec) {
    throw ESocketError(Format("Socket Error # %d\r\n%s", ec.value(), QString::fromStdString(ec.message())),
                       ec.value());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TTCPConnection

TTCPConnection::TTCPConnection() = default;
TTCPConnection::~TTCPConnection() = default;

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
    return fSocket.is_open() && !fPeerClosed;
}

void TSocketConnection::Disconnect(bool notifyPeer) {
    if (!fSocket.is_open()) return;
    boost::system::error_code ignored;
    if (notifyPeer) fSocket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    fSocket.close(ignored);
}

QString TSocketConnection::PeerAddress() const {
    boost::system::error_code ec;
    const auto endpoint = fSocket.remote_endpoint(ec);
    return ec ? QString() : QString::fromStdString(endpoint.address().to_string());
}

int64_t TSocketConnection::ReceiveSome(void* buffer, int64_t count, int32_t timeout) {
    if (!fSocket.is_open()) throw ENotConnected(QString::fromLatin1(SNotConnected));
    if (fPeerClosed) throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        pollfd request{fSocket.native_handle(), POLLIN, 0};
        int wait = -1;
        if (timeout > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
            wait = int(std::max<int64_t>(left, 0));
        }
        const int ready = ::poll(&request, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) RaiseSocketError(boost::system::error_code(errno, boost::system::system_category()));
        if (ready == 0) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
        boost::system::error_code ec;
        const size_t got = fSocket.read_some(boost::asio::buffer(buffer, size_t(count)), ec);
        if (ec == boost::asio::error::would_block || ec == boost::asio::error::interrupted) continue;
        if (ec == boost::asio::error::eof) {
            fPeerClosed = true;
            throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
        }
        if (ec) RaiseSocketError(ec);
        return int64_t(got);
    }
}

void TSocketConnection::SendAll(const TIOBuffer* buffers, int32_t count) {
    if (!fSocket.is_open()) throw ENotConnected(QString::fromLatin1(SNotConnected));
    std::vector<boost::asio::const_buffer> parts;
    parts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        if (buffers[i].Size > 0) parts.emplace_back(buffers[i].Data, size_t(buffers[i].Size));
    boost::system::error_code ec;
    boost::asio::write(fSocket, parts, ec);
    if (ec) RaiseSocketError(ec);
}
