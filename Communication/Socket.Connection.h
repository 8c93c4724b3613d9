// The TCP connection that the socket protocol is spoken over: a byte stream with a read time-out,
// an input buffer of its own and gather writes, and the one implementation over a Boost.Asio TCP
// socket. A TLS connection is another descendant; the framing above never knows which it has.
#pragma once

#include "Common.SysUtils.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <vector>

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

    // Before a login succeeds a client may send only a login, a logout or a keep-alive: small texts.
    static constexpr TFrameLimits BeforeLogin() { return {1048576, 1048576}; }
    // A logged-in peer moves documents; only what is kept in memory stays bounded.
    static constexpr TFrameLimits AfterLogin() { return {268435456, 2147483647}; }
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

    virtual bool Connected() const = 0;
    // Closes the connection; with notifyPeer the peer is told first (an orderly shutdown).
    virtual void Disconnect(bool notifyPeer) = 0;
    // The peer's address as text, empty when unknown.
    virtual QString PeerAddress() const = 0;

protected:
    // Waits up to timeout milliseconds (0 or less: without limit) for bytes and reads at most count
    // of them; returns how many (at least one) or raises.
    virtual int64_t ReceiveSome(void* buffer, int64_t count, int32_t timeout) = 0;
    virtual void SendAll(const TIOBuffer* buffers, int32_t count) = 0;

private:
    std::vector<char> fInput;
    size_t fInputStart = 0;
    size_t fInputEnd = 0;
    int64_t fBytesRead = 0;
    int32_t fReadTimeout = 0;
    TFrameLimits fFrameLimits = TFrameLimits::AfterLogin();
};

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
    QString PeerAddress() const override;
    boost::asio::ip::tcp::socket& Socket() noexcept { return fSocket; }

protected:
    int64_t ReceiveSome(void* buffer, int64_t count, int32_t timeout) override;
    void SendAll(const TIOBuffer* buffers, int32_t count) override;

private:
    boost::asio::ip::tcp::socket fSocket;
    bool fPeerClosed = false;
};
