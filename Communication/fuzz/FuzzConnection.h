// A connection without a socket for the fuzz targets: what it reads is the fuzzer's input, what it
// writes goes to the target's buffer for checking, and the end of the input is the peer closing.
#pragma once

#include "Communication/Socket.Connection.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

class TFuzzConnection : public TTCPConnection {
public:
    // The written bytes go to written, which outlives the connection; nullptr drops them.
    TFuzzConnection(const char* data, size_t size, QByteArray* written = nullptr)
        : fData(data), fSize(int64_t(size)), fWritten(written) {}

    // Pieces of at most this many bytes per read, so that the readers see a text arrive in parts.
    void SetPieceSize(int64_t value) { fPiece = std::max<int64_t>(value, 1); }

    bool Connected() const override { return fOpen; }
    void Disconnect(bool) override { fOpen = false; }
    void Abort() noexcept override { fOpen = false; }
    QString PeerAddress() const override { return QStringLiteral("127.0.0.1"); }
    uint16_t LocalPort() const override { return 8090; }

protected:
    int64_t ReceiveSome(void* buffer, int64_t count, int32_t) override {
        if (!fOpen) throw ENotConnected(QString::fromLatin1(SNotConnected));
        if (fAt >= fSize) throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
        const int64_t n = std::min({count, fPiece, fSize - fAt});
        std::memcpy(buffer, fData + fAt, size_t(n));
        fAt += n;
        return n;
    }
    void SendAll(const TIOBuffer* buffers, int32_t count) override {
        if (!fOpen) throw ENotConnected(QString::fromLatin1(SNotConnected));
        if (!fWritten) return;
        for (int32_t i = 0; i < count; ++i)
            fWritten->append(static_cast<const char*>(buffers[i].Data), qsizetype(buffers[i].Size));
    }

private:
    const char* fData;
    int64_t fSize;
    int64_t fAt = 0;
    int64_t fPiece = 1 << 20;
    bool fOpen = true;
    QByteArray* fWritten;
};
