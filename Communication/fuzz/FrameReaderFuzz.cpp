// The frame reader fed from bytes: one request (its length-prefixed JSON frame, then a frame per
// attachment it announces) read from an in-memory connection, under the limits before or after a
// login and a small frame budget. Every outcome is a request or one of the reader's errors; the
// connection is closed whenever a message was begun and not read whole, and the budget is given
// back in full.
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A connection whose peer sent exactly these bytes, in pieces of a size the input chooses, and
// then closed its side.
class TMemoryConnection : public TTCPConnection {
public:
    TMemoryConnection(const uint8_t* data, size_t size, size_t piece)
        : fData(data), fSize(size), fPiece(piece == 0 ? 1 : piece) {}

    bool Connected() const override { return !fClosed; }
    void Disconnect(bool) override { fClosed = true; }
    void Abort() noexcept override { fClosed = true; }
    QString PeerAddress() const override { return QStringLiteral("fuzz"); }
    uint16_t LocalPort() const override { return 0; }

protected:
    int64_t ReceiveSome(void* buffer, int64_t count, int32_t) override {
        if (fClosed) throw ENotConnected(QString::fromLatin1(SNotConnected));
        if (fAt == fSize) throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
        const size_t n = std::min({size_t(count), fSize - fAt, fPiece});
        std::memcpy(buffer, fData + fAt, n);
        fAt += n;
        return int64_t(n);
    }
    void SendAll(const TIOBuffer*, int32_t) override {}

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPiece;
    size_t fAt = 0;
    bool fClosed = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Protocol errors are logged: the log goes to a folder of the run's own.
    const QString home = QDir::tempPath() + QStringLiteral("/quorvane-fuzz-") + QString::number(getpid());
    QDir().mkpath(home);
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    Environment().fLogDir = home + u'/';
    TRequestMappings::InitMappings({
        {RequestID::Login, QStringLiteral("/login"), {rmoDecodeBodyToParams}},
        {RequestID::KeepAlive, QStringLiteral("/keepalive"), {rmoDecodeBodyToParams}},
        {RequestID::RecordRead, QStringLiteral("/record/read"), {rmoDecodeBodyToParams}},
        {RequestID::WebRoot, QStringLiteral("/*"), {}},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the limits and the size of the pieces the bytes come in.
    const uint8_t control = data[0];
    TFrameBudget budget(1 << 20);
    {
        TMemoryConnection connection(data + 1, size - 1, size_t(1) << (control & 0x0F));
        connection.SetFrameLimits((control & 0x80) ? TFrameLimits::AfterLogin() : TFrameLimits::BeforeLogin());
        connection.SetFrameBudget(&budget);
        TSocketRequest request(&connection);
        try {
            request.Receive(1000);
        } catch (const Exception&) {
            if (connection.BytesRead() > 0 && connection.Connected()) std::abort();
        }
    }
    if (budget.InUse() != 0) std::abort();
    return 0;
}
