// The record of the opening exchange of the socket protocol, which the client sends after the magic
// bytes and the server returns with its ids filled in, and the reading and writing of it.
#include "Communication/Socket.ConnectionInfo.h"

#include "Common/Common.Serialization.h"
#include "Common/Common.Utils.h"
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.Request.h"

#include <algorithm>

namespace {

// Where a JSON object ends in a text that arrives piece by piece. The state carries over between
// pieces, so every byte is looked at once however the text is cut.
class TJSONObjectScanner {
public:
    // The position just after the object's last byte, -1 while it is incomplete, -2 when the text
    // is no JSON object.
    int64_t Scan(const char* data, int64_t size) {
        for (; fPos < size; ++fPos) {
            const char c = data[fPos];
            if (fInString) {
                if (fEscape)
                    fEscape = false;
                else if (c == '\\')
                    fEscape = true;
                else if (c == '"')
                    fInString = false;
                continue;
            }
            if (fDepth == 0) {
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
                if (c != '{') return -2;
            }
            switch (c) {
            case '"':
                fInString = true;
                break;
            case '{':
            case '[':
                ++fDepth;
                break;
            case '}':
            case ']':
                if (--fDepth == 0) return ++fPos;
                break;
            default:
                break;
            }
        }
        return -1;
    }

private:
    int64_t fPos = 0;
    int32_t fDepth = 0;
    bool fInString = false;
    bool fEscape = false;
};

[[noreturn]] void RaiseOpeningError(TTCPConnection& connection, const QString& message) {
    CloseOnProtocolError(connection, message);
    throw ETransferError(message);
}

} // namespace

QString TConnectionInfo::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

void TConnectionInfo::FromString(const QString& text) {
    StringToObject(text, this, SerializeReadOptions);
}

int64_t MillisecondsLeft(TDeadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max<int64_t>(left.count(), 0);
}

int64_t FillInputBefore(TTCPConnection& connection, TDeadline deadline) {
    if (deadline == TDeadline()) return connection.FillInput();
    const int64_t left = MillisecondsLeft(deadline);
    if (left <= 0) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
    const int32_t timeout = connection.ReadTimeout();
    TScopeGuard restore([&] { connection.SetReadTimeout(timeout); });
    connection.SetReadTimeout(int32_t(timeout > 0 ? std::min<int64_t>(timeout, left) : left));
    return connection.FillInput();
}

QByteArray ReadJSONText(TTCPConnection& connection, int32_t maxSize, TDeadline deadline) {
    TJSONObjectScanner scanner;
    for (;;) {
        const int64_t end = scanner.Scan(connection.InputData(), connection.InputSize());
        if (end >= 0) {
            QByteArray text(connection.InputData(), qsizetype(end));
            connection.ConsumeInput(end);
            return text;
        }
        if (end == -2) RaiseOpeningError(connection, QStringLiteral("The peer's text is not a JSON object"));
        if (connection.InputSize() >= maxSize)
            RaiseOpeningError(connection, Format("The peer's JSON text is longer than %d bytes", maxSize));
        FillInputBefore(connection, deadline);
    }
}

void WriteConnectionOpening(TTCPConnection& connection, TConnectionInfo& info) {
    const QByteArray text = info.ToString().toUtf8();
    const TIOBuffer buffers[] = {{SocketProtocolMagic, SocketProtocolMagicSize},
                                 {text.constData(), text.size()}};
    connection.WriteBuffers(buffers, 2);
}

void WriteConnectionInfo(TTCPConnection& connection, TConnectionInfo& info) {
    const QByteArray text = info.ToString().toUtf8();
    connection.Write(text.constData(), text.size());
}

void ReadConnectionInfo(TTCPConnection& connection, TConnectionInfo& info, int32_t maxSize,
                        TDeadline deadline) {
    const QByteArray text = ReadJSONText(connection, maxSize, deadline);
    try {
        info.FromString(QString::fromUtf8(text));
    } catch (const std::exception& e) {
        RaiseOpeningError(connection, Format("The peer's connection info does not read: %s", e.what()));
    }
}

#include "moc_Socket.ConnectionInfo.cpp"
