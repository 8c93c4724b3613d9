// The connections over Boost.Asio sockets: plain TCP and TLS. Only what creates connections (the
// server, clients, tests) includes this header; the framing works on TTCPConnection alone.
#pragma once

#include "Communication/Socket.Connection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// A connection over a connected Boost.Asio TCP socket. Nagle's algorithm is switched off: the
// protocol's frames are small and must leave at once.
class TSocketConnection : public TTCPConnection {
public:
    explicit TSocketConnection(boost::asio::ip::tcp::socket socket);
    ~TSocketConnection() override;

    // Opens a connection to the host and port (a name or an address).
    static std::unique_ptr<TSocketConnection> Connect(boost::asio::io_context& context, const QString& host,
                                                      uint16_t port);

    bool Connected() const override;
    void Disconnect(bool notifyPeer) override;
    void Abort() noexcept override;
    QString PeerAddress() const override;
    uint16_t LocalPort() const override;
    // Sent by the kernel straight from the file.
    void WriteFile(QFile& file, int64_t count) override;
    boost::asio::ip::tcp::socket& Socket() noexcept { return fSocket; }

    // As much of the bytes as the socket takes without waiting (0 when its buffer is full); raises
    // ENotConnected or ESocketError. Another thread than the one that reads may call it while the
    // reader waits, as long as the writes themselves are serialized.
    int64_t SendNow(const void* data, int64_t size);

    // With a wake event set, a read that waits for its first byte waits in slices of this many
    // milliseconds in the kernel and looks at the event between them, so that it costs one system
    // call as without one. Whoever signals the event must have done what it can without the
    // reader: the slice bounds how long the rest waits.
    static constexpr int32_t WakeSlice = 1000;

protected:
    int64_t ReceiveSome(void* buffer, int64_t count, int32_t timeout) override;
    void SendAll(const TIOBuffer* buffers, int32_t count) override;

private:
    // Sets the socket's receive time-out (SO_RCVTIMEO) when it differs from the one it has.
    void SetKernelTimeout(int32_t timeout);

    boost::asio::ip::tcp::socket fSocket;
    // Written by the reading thread, read by writers on other threads.
    std::atomic<bool> fPeerClosed{false};
    std::atomic<bool> fClosed{false};
    // The receive time-out the socket has now (SO_RCVTIMEO), -1 before the first blocking read.
    int32_t fKernelTimeout = -1;
    // Whether a read tries the socket before it waits: while bytes keep coming (the last read
    // filled its buffer) they are likely there; after a request and its answer they are not, and
    // the wait comes first.
    bool fReadFirst = true;
};

// ---------------------------------------------------------------------------------------------
// TLS

class TTLSConnection;

// The transport under the TLS engine: the TCP socket, whose reads wait with the connection's
// deadline and its wake event, so that a peer that stops in the middle of a TLS record cannot hold
// a read beyond its time-out.
class TTLSTransport {
public:
    using lowest_layer_type = boost::asio::ip::tcp::socket::lowest_layer_type;
    using executor_type = boost::asio::ip::tcp::socket::executor_type;

    TTLSTransport(boost::asio::ip::tcp::socket socket, TTLSConnection* owner)
        : fSocket(std::move(socket)), fOwner(owner) {}

    executor_type get_executor() noexcept { return fSocket.get_executor(); }
    lowest_layer_type& lowest_layer() noexcept { return fSocket.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const noexcept { return fSocket.lowest_layer(); }
    boost::asio::ip::tcp::socket& Socket() noexcept { return fSocket; }

    template <class MutableBuffers>
    size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec);
    template <class ConstBuffers>
    size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
        return fSocket.write_some(buffers, ec);
    }

private:
    boost::asio::ip::tcp::socket fSocket;
    TTLSConnection* fOwner;
};

// A TLS connection over a TCP socket (TLS 1.2 or later, as the context allows). The handshake is
// made explicitly, with its own time-out.
class TTLSConnection : public TTCPConnection {
public:
    TTLSConnection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context);
    ~TTLSConnection() override;

    // Opens a TCP connection and makes the client's handshake (the peer's certificate is verified
    // as the context says; serverName is sent for name-based hosting and checked when verifying).
    static std::unique_ptr<TTLSConnection> Connect(boost::asio::io_context& io,
                                                   boost::asio::ssl::context& context, const QString& host,
                                                   uint16_t port, int32_t timeout = 60000);
    // Raises ESocketError when the handshake fails or does not end within timeout milliseconds.
    void Handshake(boost::asio::ssl::stream_base::handshake_type type, int32_t timeout);

    bool Connected() const override;
    void Disconnect(bool notifyPeer) override;
    void Abort() noexcept override;
    QString PeerAddress() const override;
    uint16_t LocalPort() const override;
    SSL* NativeHandle() { return fStream.native_handle(); }
    // The TCP socket's descriptor, for a caller that waits for it to become readable.
    int Descriptor() const { return const_cast<TTLSConnection*>(this)->Socket().native_handle(); }

protected:
    int64_t ReceiveSome(void* buffer, int64_t count, int32_t timeout) override;
    void SendAll(const TIOBuffer* buffers, int32_t count) override;

private:
    friend class TTLSTransport;
    boost::asio::ip::tcp::socket& Socket() noexcept { return fStream.next_layer().Socket(); }
    const boost::asio::ip::tcp::socket& Socket() const noexcept {
        return const_cast<TTLSConnection*>(this)->fStream.next_layer().Socket();
    }
    // The transport's read: what is there without waiting, else the wait, then the read.
    size_t TransportRead(void* data, size_t size, boost::system::error_code& ec);
    // The transport's wait: the error that ends its read, or none when bytes are there.
    boost::system::error_code WaitTransport();

    boost::asio::ssl::stream<TTLSTransport> fStream;
    TDeadline fDeadline;
    bool fDeadlineSet = false;
    int32_t fTimeout = 0;
    bool fPeerClosed = false;
    std::atomic<bool> fClosed{false};
    std::vector<char> fCoalesced;
};

template <class MutableBuffers>
size_t TTLSTransport::read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
         ++it) {
        const boost::asio::mutable_buffer buffer(*it);
        if (buffer.size() > 0) return fOwner->TransportRead(buffer.data(), buffer.size(), ec);
    }
    ec = {};
    return 0;
}
