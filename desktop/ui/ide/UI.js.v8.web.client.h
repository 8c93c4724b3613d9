// A small WebSocket client for the IDE's debugger session: the opening handshake, masked text
// frames out, whole messages in, pings answered, an optional heartbeat, a write that waits for a
// matching answer, and wss over TLS. It knows nothing of the messages it carries.
//
// Each connection has a thread of its own running the connection's I/O; messages, pings, errors and
// the end of the connection are told on that thread, the heartbeat on a pool thread. The client
// never moves a notification to the GUI thread: its user does.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.SysUtils.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace boost::asio::ssl {
class context;
}

// The frame kinds with their wire values.
enum class TOpCode : uint8_t {
    TOContinuation = 0x0,
    TOTextFrame = 0x1,
    TOBinaryFrame = 0x2,
    TOConnectionClose = 0x8,
    TOPing = 0x9,
    TOPong = 0xA
};

class TWebSocketClient;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TDataEvent = std::function<void(TObject* Sender, const QString& Text)>;
// forceDisconnect is true on the call; a handler that sets it to false keeps the connection.
using TErrorEvent =
    std::function<void(TObject* Sender, const std::exception& exception, const QString& Text, bool& forceDisconnect)>;

// How the IDE holds the client (counted).
class IWebSocketClient : public virtual IBaseInterface {
public:
    virtual void Connect(const QString& url_) = 0;
    virtual void Close() = 0;
    virtual bool Connected() = 0;
    virtual bool Upgraded() = 0;
    virtual void WriteText(const QString& msg) = 0;
    // True when a message received within the read time-out satisfied the trigger. Not from the
    // connection's own notifications: their thread is the one that reads the answer.
    virtual bool WriteTextSync(const QString& msg, const std::function<bool(const QString&)>& triggerFunction) = 0;
};

class TWebSocketClient : public TInterfacedObject, public IWebSocketClient {
    Q_GADGET
    QV_OBJECT(TWebSocketClient)
public:
    TWebSocketClient();
    ~TWebSocketClient() override;
    TWebSocketClient(const TWebSocketClient&) = delete;
    TWebSocketClient& operator=(const TWebSocketClient&) = delete;

    int32_t _AddRef() noexcept override { return TInterfacedObject::_AddRef(); }
    int32_t _Release() noexcept override { return TInterfacedObject::_Release(); }
    TObject* _obj() override { return this; }

    void Connect(const QString& url_) override;
    void Close() override;
    bool Connected() override;
    bool Upgraded() override;
    void WriteText(const QString& msg) override;
    bool WriteTextSync(const QString& msg, const std::function<bool(const QString&)>& triggerFunction) override;

    // Sets the variable to none first, then releases the client it held.
    static void ReleaseAndNil(IWebSocketClient*& AClient);

    uint32_t HeartBeatInterval() const { return _heartBeatInterval.load(); }
    void SetHeartBeatInterval(uint32_t AValue) { _heartBeatInterval.store(AValue); }
    bool AutoCreateHandler() const { return _autoCreateHandler; }
    void SetAutoCreateHandler(bool AValue) { _autoCreateHandler = AValue; }
    QString URL() const { return _url; }
    // The host and port of the last Connect.
    QString Host() const { return fHost; }
    uint16_t Port() const { return fPort; }
    // Milliseconds: the handshake's limit and a synchronous write's wait.
    int32_t ReadTimeout() const { return fReadTimeout; }
    void SetReadTimeout(int32_t AValue) { fReadTimeout = AValue; }
    // The TLS context of wss connections (the peer's certificate checks are the context's and the
    // host name's); none until given or made by AutoCreateHandler.
    std::shared_ptr<boost::asio::ssl::context> IOHandler() const { return fTLS; }
    void SetIOHandler(std::shared_ptr<boost::asio::ssl::context> AValue) { fTLS = std::move(AValue); }
    // A context of TLS 1.2 at least, verifying the peer against the system's CA store.
    static std::shared_ptr<boost::asio::ssl::context> NewTLSContext();

    TDataEvent OnData;
    TDataEvent OnConnectionData;
    TDataEvent OnPing;
    TErrorEvent OnError;
    TNotifyEvent OnHeartBeatTimer;
    TNotifyEvent OnConnectionUpgrade;
    TNotifyEvent OnDisconnected;

    class TConnection;

private:
    friend class TConnection;
    void StartHeartBeat(const std::shared_ptr<TConnection>& AConnection);
    // The reading side's report of a message: OnData, then the waiting trigger.
    void Deliver(const QString& AText);
    // Once per connection.
    void Disconnected(const std::shared_ptr<TConnection>& AConnection);
    // OnError with forceDisconnect true; answers whether it is still true.
    bool Error(const std::exception& AException);
    std::shared_ptr<TConnection> Current() const;

    std::atomic<uint32_t> _heartBeatInterval{30000};
    bool _autoCreateHandler = false;
    QString _url;
    QString fHost;
    uint16_t fPort = 0;
    int32_t fReadTimeout = 10000;
    std::shared_ptr<boost::asio::ssl::context> fTLS;
    std::atomic<bool> _closing{false};

    mutable std::mutex fLock;
    std::shared_ptr<TConnection> fConnection;
    // A waiting synchronous write: its trigger and whether it fired.
    std::mutex fSyncLock;
    std::condition_variable _syncFunctionEvent;
    std::function<bool(const QString&)> _syncFunction;
    bool fSyncFired = false;
};
