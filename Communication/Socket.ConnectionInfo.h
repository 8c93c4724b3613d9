// The record of the opening exchange of the socket protocol, which the client sends after the
// magic bytes and the server returns with its ids filled in, and the reading and writing of it.
#pragma once

#include "Common/Common.Classes.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

class TTCPConnection;

namespace SocketTypes {
Q_NAMESPACE
enum TConnectionReason : uint8_t { crConnect, crReconnect };
Q_ENUM_NS(TConnectionReason)
} // namespace SocketTypes

using SocketTypes::TConnectionReason;
using enum SocketTypes::TConnectionReason;

// The 8 bytes that open a connection of the socket protocol, as they stand.
inline constexpr char SocketProtocolMagic[] = "QUORvANe";
inline constexpr int32_t SocketProtocolMagicSize = 8;
// The longest connection info a reader takes; a real one is a few hundred bytes.
inline constexpr int32_t MaxConnectionInfoSize = 65536;

class TConnectionInfo : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TConnectionInfo)
    Q_CLASSINFO("QV:DateTime", "lastConnected")
    Q_PROPERTY(qint64 clientConnectionID MEMBER clientConnectionID)
    Q_PROPERTY(qint64 serverConnectionID MEMBER serverConnectionID)
    Q_PROPERTY(QString app MEMBER app)
    Q_PROPERTY(QString MACAddress MEMBER MACAddress)
    Q_PROPERTY(QString computer MEMBER computer)
    Q_PROPERTY(QString IPAddress MEMBER IPAddress)
    Q_PROPERTY(QString os MEMBER os)
    Q_PROPERTY(SocketTypes::TConnectionReason reason MEMBER reason)
    Q_PROPERTY(double lastConnected MEMBER lastConnected)
    Q_PROPERTY(bool refused MEMBER refused)
    Q_PROPERTY(QString refusedReason MEMBER refusedReason)
public:
    TConnectionInfo() = default;

    // JSON with the wire's write options; read with its read options.
    QString ToString();
    void FromString(const QString& text);
    using TYRPersistent::FromString;
    using TYRPersistent::ToString;

    qint64 clientConnectionID = 0;
    qint64 serverConnectionID = 0;
    QString app;
    QString MACAddress;
    QString computer;
    QString IPAddress;
    QString os;
    TConnectionReason reason = crConnect;
    double lastConnected = 0;
    bool refused = false;
    QString refusedReason;
};

// The client's opening: the magic bytes and the info's JSON in one write.
void WriteConnectionOpening(TTCPConnection& connection, TConnectionInfo& info);
// The server's answer: the info's JSON alone.
void WriteConnectionInfo(TTCPConnection& connection, TConnectionInfo& info);
// A moment by which a whole exchange must have arrived; the default value sets none.
using TDeadline = std::chrono::steady_clock::time_point;

// The milliseconds until the deadline (0 once it has passed).
int64_t MillisecondsLeft(TDeadline deadline);
// FillInput, waiting no longer than the read time-out and the deadline allow; EReadTimeout once the
// deadline has passed. A peer that sends a byte now and then gets no more time for it.
int64_t FillInputBefore(TTCPConnection& connection, TDeadline deadline);

// Reads one connection info (ReadJSONText, then the wire's read options).
void ReadConnectionInfo(TTCPConnection& connection, TConnectionInfo& info,
                        int32_t maxSize = MaxConnectionInfoSize, TDeadline deadline = {});

// The socket protocol sends the opening texts and server messages without length or terminator,
// so one read may hold part of a text, or a text and the start of what follows. This reads up to
// the end of one complete JSON object (strings and escapes taken into account) and leaves the
// bytes after it in the connection's input. A text that does not begin with "{", or that is not
// complete within maxSize bytes, closes the connection and raises ETransferError.
QByteArray ReadJSONText(TTCPConnection& connection, int32_t maxSize, TDeadline deadline = {});
