// A small WebSocket client for the IDE's debugger session.
#include "desktop/ui/ide/UI.js.v8.web.client.h"

#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

// Callers append " ''" to this text, both for a handshake that never upgraded and for a write
// without an open connection, so the two failures read the same.
const QString kNotConnected = QStringLiteral("Websocket not connected or timeout");
const QString kBadAccept = QStringLiteral("Unexpected return key on Sec-WebSocket-Accept in handshake");

// How long Close waits for the peer's answer to its close frame before it drops the connection.
constexpr std::chrono::milliseconds kCloseWait{1000};
// How long a peer that sent its close frame may keep the connection.
constexpr std::chrono::milliseconds kPeerCloseWait{200};

// A handshake failure as the caller reads it: a refused upgrade by its status and reason, a wrong
// or missing accept key by name, anything else as a connection that never upgraded.
QString HandshakeFailure(const beast::error_code& AError, const websocket::response_type& AResponse) {
    // Beast writes the HTTP version as major * 10 + minor, so 11 is HTTP/1.1. A peer answering
    // "HTTP/1.1 403 Forbidden" yields "403 Forbidden"; a refusal in another HTTP version falls
    // through to the generic text.
    if (AError == websocket::error::upgrade_declined && AResponse.version() == 11 && AResponse.result_int() != 101) {
        return QStringLiteral("%1 %2").arg(AResponse.result_int()).arg(QString::fromStdString(std::string(AResponse.reason())));
    }
    if (AError == websocket::error::bad_sec_accept || AError == websocket::error::no_sec_accept) return kBadAccept;
    return kNotConnected + QStringLiteral(" ''");
}

// The response as the lines the peer sent: the status line, then each header.
QStringList ResponseLines(const websocket::response_type& AResponse) {
    QStringList lines;
    if (AResponse.result_int() == 0) return lines;
    // The version number is split back into its digits: 11 gives 11 / 10 = 1 and 11 % 10 = 1, so
    // an accepted upgrade reads "HTTP/1.1 101 Switching Protocols".
    lines << QStringLiteral("HTTP/%1.%2 %3 %4")
                 .arg(AResponse.version() / 10)
                 .arg(AResponse.version() % 10)
                 .arg(AResponse.result_int())
                 .arg(QString::fromStdString(std::string(AResponse.reason())));
    for (const auto& field : AResponse) {
        lines << QString::fromStdString(std::string(field.name_string())) + QStringLiteral(": ") +
                     QString::fromStdString(std::string(field.value()));
    }
    return lines;
}

} // namespace

// One connection: its I/O context, run by the caller's thread during the handshake and then by a
// thread of its own; everything on the stream happens on that context.
class TWebSocketClient::TConnection : public std::enable_shared_from_this<TConnection> {
public:
    // The client is a plain pointer: it stays valid on the connection's thread through the
    // reference Connect takes before Run, and Open runs inside a call on the client itself.
    explicit TConnection(TWebSocketClient* AClient) : fClient(AClient) {}
    virtual ~TConnection() = default;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // On the caller's thread; raises on failure.
    virtual void Open(const std::string& AHost, uint16_t APort, const std::string& AHostText,
                      const std::string& ATarget, std::chrono::milliseconds ATimeout) = 0;
    // Only queues the first read, so it belongs between Open and Run: nothing is received until
    // Run's thread drives the context.
    virtual void StartReading() = 0;
    virtual void Send(std::string APayload) = 0;
    // Sends the close frame; AClosed is told when the close handshake ended or failed.
    virtual void SendClose(std::function<void()> AClosed) = 0;
    // Posted like Send and SendClose, so it may be called from any thread and returns before the
    // socket is closed.
    virtual void Drop() = 0;

    // The thread's lambda owns the connection, so the object outlives its removal from the client.
    // The context's run() returns when no read, write or timer is left, which is what ends the
    // thread.
    void Run() {
        fThread = std::thread([self = shared_from_this()] {
            self->fIO.run();
            self->open = false;
            self->fClient->Disconnected(self);
            // Last, because this may free the client. Its destructor then runs on this very
            // thread, the case Retire answers with detach.
            self->fClient->_Release();
        });
    }
    // Joins the thread unless this is it.
    void Retire() {
        // Covers a connection whose thread was never started or was already joined or detached;
        // join would raise there.
        if (!fThread.joinable()) return;
        if (fThread.get_id() == std::this_thread::get_id()) {
            // A thread can't join itself. Detaching is enough, since the lambda still holds the
            // connection until the thread is through.
            fThread.detach();
        } else {
            fThread.join();
        }
    }
    bool OnThread() const { return fThread.get_id() == std::this_thread::get_id(); }

    // Set by Open on the caller's thread, cleared by DropNow, Disconnected or the thread's end,
    // and read from the caller's, the heartbeat's and the connection's threads, hence atomic.
    std::atomic<bool> open{false};
    // Lets OnDisconnected be told once per connection, though both Close and the thread's end
    // report it.
    std::atomic<bool> disconnectTold{false};
    // Set on the context when a close begins; messages posted after that are discarded.
    std::atomic<bool> closeSent{false};

protected:
    void Deliver(const QString& AText) { fClient->Deliver(AText); }
    bool Error(const std::exception& AException) { return fClient->Error(AException); }
    bool Closing() const { return fClient->_closing; }

    net::io_context fIO;
    TWebSocketClient* fClient;
    std::thread fThread;
};

namespace {

template <class Next> class TStreamConnection : public TWebSocketClient::TConnection {
public:
    using TConnection::TConnection;

    // Must run before Open, which dereferences the stream. TLS streams also need their context as
    // an argument, so the stream can't be built by the inherited constructor.
    template <class... Args> void Make(Args&&... AArgs) { fStream.emplace(fIO, std::forward<Args>(AArgs)...); }

    // Runs the asynchronous steps (lookup, connect, TLS, upgrade) on the calling thread by driving
    // the context itself. The nested handlers capture the locals by reference, which holds because
    // this function stays in its loop until one of them sets done.
    void Open(const std::string& AHost, uint16_t APort, const std::string& AHostText, const std::string& ATarget,
              std::chrono::milliseconds ATimeout) override {
        tcp::resolver resolver(fIO);
        beast::error_code failure;
        bool handshaken = false;
        bool done = false;
        websocket::response_type response;
        auto& socket = beast::get_lowest_layer(*fStream);
        // One deadline for connecting and the TLS handshake together; it isn't renewed between the
        // two.
        socket.expires_after(ATimeout);
        resolver.async_resolve(AHost, std::to_string(APort), [&](beast::error_code AError, tcp::resolver::results_type AResults) {
            if (AError) {
                failure = AError;
                done = true;
                return;
            }
            socket.async_connect(AResults, [&](beast::error_code AConnectError, const tcp::endpoint&) {
                if (AConnectError) {
                    failure = AConnectError;
                    done = true;
                    return;
                }
                SecureThen(AHost, [&](beast::error_code ASecureError) {
                    if (ASecureError) {
                        failure = ASecureError;
                        done = true;
                        return;
                    }
                    handshaken = true;
                    // The socket's deadline has to go before the WebSocket layer takes over with
                    // its own timers; left in place, it would expire during the session and cut
                    // the connection.
                    socket.expires_never();
                    websocket::stream_base::timeout timeouts{};
                    // The upgrade gets the full time anew: with a timeout of 5000 ms, connecting
                    // and TLS may use 5000 and the upgrade another 5000.
                    timeouts.handshake_timeout = ATimeout;
                    timeouts.idle_timeout = websocket::stream_base::none();
                    timeouts.keep_alive_pings = false;
                    fStream->set_option(timeouts);
                    // The decorator runs after Beast has filled in the request, so these values
                    // replace Beast's own Host, Connection and Upgrade fields. The host text is
                    // captured by copy because the stream keeps the decorator.
                    fStream->set_option(websocket::stream_base::decorator([AHostText](websocket::request_type& ARequest) {
                        ARequest.set(beast::http::field::host, AHostText);
                        ARequest.set(beast::http::field::user_agent, "Quorvane.WebSocket");
                        ARequest.set(beast::http::field::connection, "keep-alive, Upgrade");
                        ARequest.set(beast::http::field::upgrade, "WebSocket");
                    }));
                    // A message goes out as one frame, whatever its length.
                    fStream->auto_fragment(false);
                    fStream->async_handshake(response, AHostText, ATarget, [&](beast::error_code AUpgradeError) {
                        failure = AUpgradeError;
                        done = true;
                    });
                });
            });
        });
        // Until the last step ends: a refused handshake leaves the stream's timer behind.
        while (!done && fIO.run_one() > 0) {
        }
        // A context that ran out of work counts as stopped, and a later run() would return at
        // once. Restarting it lets the connection's thread use the same context.
        fIO.restart();
        // Reported before the outcome is examined, so a listener also sees the headers of a
        // refused upgrade, on the caller's thread and while the client still counts as not
        // connected.
        for (const QString& line : ResponseLines(response)) {
            if (fClient->OnConnectionData) fClient->OnConnectionData(fClient, line);
        }
        if (!failure) {
            open = true;
            return;
        }
        beast::error_code ignored;
        socket.socket().close(ignored);
        // Lookup, connect and TLS errors keep the system's own message; only failures of the
        // upgrade itself are translated by HandshakeFailure.
        if (!handshaken) throw Exception(QString::fromStdString(failure.message()));
        throw Exception(HandshakeFailure(failure, response));
    }

    void StartReading() override {
        // From here on the connection's ends are its own: Close bounds its wait, and a peer that
        // keeps the connection after its close frame is dropped shortly after it.
        fStream->set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                            websocket::stream_base::none(), false});
        // Capturing the bare this avoids a cycle, as the stream that keeps the callback is a
        // member of this object. Beast calls it from within a read, so on the connection's thread.
        fStream->control_callback([this](websocket::frame_type AKind, beast::string_view APayload) {
            if (AKind == websocket::frame_type::ping && fClient->OnPing) {
                fClient->OnPing(fClient, QString::fromUtf8(APayload.data(), qsizetype(APayload.size())));
            } else if (AKind == websocket::frame_type::close) {
                fCloseTimer.expires_after(kPeerCloseWait);
                fCloseTimer.async_wait([self = Self()](beast::error_code AError) {
                    // DropNow cancels the timer, and the wait then ends with an error, so a
                    // connection that was dropped within the 200 ms isn't dropped a second time
                    // from here.
                    if (!AError) self->DropNow();
                });
            }
        });
        Read();
    }

    void Send(std::string APayload) override {
        // The queue and the stream are touched only on the context, which is why no lock guards
        // them. Posting also keeps messages from one thread in their order.
        net::post(fIO, [self = Self(), payload = std::move(APayload)]() mutable {
            if (self->closeSent) return;
            self->fQueue.push_back(std::move(payload));
            // Beast allows one write at a time. A size of 1 means nothing was in flight, so the
            // write starts here; a second message arriving meanwhile makes the size 2 and is
            // picked up by the first one's completion.
            if (self->fQueue.size() == 1) self->WriteNext();
        });
    }

    void SendClose(std::function<void()> AClosed) override {
        net::post(fIO, [self = Self(), closed = std::move(AClosed)] {
            if (!self->open) {
                closed();
                return;
            }
            // Set before the queue is looked at, so no later Send can lengthen it and a pending
            // close is reached once the queue drains.
            self->closeSent = true;
            // The close frame goes after the messages written before it, never beside a write.
            if (self->fQueue.empty())
                self->CloseNow(closed);
            else
                self->fPendingClose = closed;
        });
    }

    void Drop() override {
        net::post(fIO, [self = Self()] { self->DropNow(); });
    }

private:
    std::shared_ptr<TStreamConnection> Self() { return std::static_pointer_cast<TStreamConnection>(shared_from_this()); }

    // Runs on the context and may be repeated, since errors on an already closed socket are
    // ignored. Closing the socket fails the pending read, which leaves the context without work
    // and so ends the thread.
    void DropNow() {
        open = false;
        fCloseTimer.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(*fStream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*fStream).socket().close(ignored);
    }

    void SecureThen(const std::string& AHost, const std::function<void(beast::error_code)>& AThen) {
        // A plain stream has nothing to negotiate, so the continuation runs at once, within this
        // call.
        if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
            AThen({});
        } else {
            auto& tls = fStream->next_layer();
            // The peer's certificate must name the host.
            SSL_set_tlsext_host_name(tls.native_handle(), AHost.c_str());
            // The line before only tells the server which name is wanted; this one makes the
            // verification compare the certificate with it. Together with verify_peer, a wrong
            // name or an untrusted chain fails the handshake.
            SSL_set1_host(tls.native_handle(), AHost.c_str());
            tls.set_verify_mode(net::ssl::verify_peer);
            tls.async_handshake(net::ssl::stream_base::client, AThen);
        }
    }

    void Read() {
        fStream->async_read(fBuffer, [self = Self()](beast::error_code AError, std::size_t) {
            if (AError) {
                self->Ended(AError);
                return;
            }
            const auto data = self->fBuffer.cdata();
            // The text is copied out before the buffer is consumed, as data is only a view into
            // it.
            const QString text = QString::fromUtf8(static_cast<const char*>(data.data()), qsizetype(data.size()));
            const bool empty = data.size() == 0;
            // Without this the next message would be appended to the old one: after "a", a message
            // "b" would be delivered as "ab".
            self->fBuffer.consume(self->fBuffer.size());
            // An empty message carries nothing to deliver.
            if (!empty) self->Deliver(text);
            // The next read starts only after Deliver has returned, so messages are handled one by
            // one and a slow OnData handler holds up the connection's writes too.
            if (self->open) self->Read();
        });
    }

    // The peer's close frame (Beast has answered it), the end of the connection or a fault of the
    // peer's frames.
    void Ended(const beast::error_code& AError) {
        // These four codes are the ordinary ends of a connection: a close handshake, our own
        // closing of the socket, or the peer hanging up. None of them reaches OnError.
        const bool closed = AError == websocket::error::closed || AError == net::error::operation_aborted ||
                            AError == net::error::eof || AError == beast::http::error::end_of_stream;
        // Faults that show up while Close is at work or after a drop are consequences of it and
        // aren't reported.
        if (!closed && open && !Closing()) {
            const std::system_error error(AError);
            if (!Error(error)) return;
        }
        DropNow();
    }

    void WriteNext() {
        fStream->text(true);
        // The buffer only refers to the string, so the message stays at the front of the queue
        // until its write has completed. Appending to a deque leaves that reference valid.
        fStream->async_write(net::buffer(fQueue.front()), [self = Self()](beast::error_code AError, std::size_t) {
            self->fQueue.pop_front();
            // After a failed write the messages behind it are discarded too, which lets a waiting
            // close proceed at once.
            if (AError) self->fQueue.clear();
            if (!self->fQueue.empty()) {
                self->WriteNext();
            } else if (self->fPendingClose) {
                std::function<void()> closed = std::move(self->fPendingClose);
                self->fPendingClose = nullptr;
                // No close frame can follow a failed write, so the connection is dropped and the
                // waiting Close is released without its full wait.
                if (AError) {
                    self->DropNow();
                    closed();
                } else {
                    self->CloseNow(closed);
                }
            }
        });
    }

    void CloseNow(const std::function<void()>& AClosed) {
        fStream->async_close(websocket::close_code::normal, [self = Self(), AClosed](beast::error_code) {
            // Whatever the result of the handshake, the socket goes first and the waiter is told
            // second, so open is already false when Close wakes.
            self->DropNow();
            AClosed();
        });
    }

    // Optional because Make fills it later. The context it runs on lives in the base class, so
    // it's built before the stream and destroyed after it.
    std::optional<websocket::stream<Next>> fStream;
    net::steady_timer fCloseTimer{fIO};
    beast::flat_buffer fBuffer;
    // The front element is the message being written; the others wait behind it.
    std::deque<std::string> fQueue;
    // A close asked for while messages still wait.
    std::function<void()> fPendingClose;
};

} // namespace

TWebSocketClient::TWebSocketClient() = default;

TWebSocketClient::~TWebSocketClient() {
    Close();
    std::shared_ptr<TConnection> connection;
    {
        std::lock_guard lock(fLock);
        connection = std::move(fConnection);
    }
    // Joined after the lock is released: the connection's thread takes fLock in Current, so
    // joining under it could block both.
    if (connection) connection->Retire();
}

std::shared_ptr<net::ssl::context> TWebSocketClient::NewTLSContext() {
    auto context = std::make_shared<net::ssl::context>(net::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->set_default_verify_paths();
    context->set_verify_mode(net::ssl::verify_peer);
    return context;
}

std::shared_ptr<TWebSocketClient::TConnection> TWebSocketClient::Current() const {
    // The returned copy keeps the connection alive for the caller even if Connect or the
    // destructor takes it out of the client meanwhile.
    std::lock_guard lock(fLock);
    return fConnection;
}

void TWebSocketClient::Connect(const QString& url_) {
    const QUrl url(url_);
    _url = url_;
    fHost = url.host();
    QString scheme = url.scheme().toLower();
    // Maps "ws" to "http" and "wss" to "https", so the test for a secure connection below needs
    // just one name.
    if (scheme.startsWith(QLatin1String("ws"))) scheme.replace(0, 2, QStringLiteral("http"));
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty()) target = QStringLiteral("/");
    const bool secure = scheme == QLatin1String("https");
    fPort = uint16_t(url.port(secure ? 443 : 80));
    // The context is made at the first secure connect and reused by later ones.
    if (secure && !fTLS) {
        if (!_autoCreateHandler) throw Exception(QStringLiteral("Please, inform a TIdSSLIOHandlerSocketOpenSSL descendant"));
        fTLS = NewTLSContext();
    }
    if (Connected()) throw Exception(QStringLiteral("Already connected, verify"));
    const QString hostText = url.port() >= 0 ? fHost + QLatin1Char(':') + QString::number(fPort) : fHost;

    std::shared_ptr<TConnection> previous;
    {
        std::lock_guard lock(fLock);
        previous = std::move(fConnection);
    }
    // A connection that has ended stays stored until here, so its finished thread still has to be
    // joined; this happens outside the lock, as in the destructor.
    if (previous) previous->Retire();

    std::shared_ptr<TConnection> connection;
    if (secure) {
        auto made = std::make_shared<TStreamConnection<beast::ssl_stream<beast::tcp_stream>>>(this);
        made->Make(*fTLS);
        connection = made;
    } else {
        auto made = std::make_shared<TStreamConnection<beast::tcp_stream>>(this);
        made->Make();
        connection = made;
    }
    // Raises on failure, before the connection is stored, so a failed attempt leaves the client
    // without a connection and starts no thread.
    connection->Open(fHost.toStdString(), fPort, hostText.toStdString(), target.toStdString(),
                     std::chrono::milliseconds(fReadTimeout));
    {
        std::lock_guard lock(fLock);
        fConnection = connection;
    }
    // Told before reading starts, so no OnData can come ahead of it. Text written from this
    // handler is queued and leaves when the thread runs.
    if (OnConnectionUpgrade) OnConnectionUpgrade(this);
    connection->StartReading();
    // The connection's thread holds a reference until it ends.
    _AddRef();
    // The reference has to be taken before this, as the thread releases it at its end, which may
    // come at once.
    connection->Run();
    StartHeartBeat(connection);
}

void TWebSocketClient::StartHeartBeat(const std::shared_ptr<TConnection>& AConnection) {
    _AddRef();
    QThreadPool::globalInstance()->start([this, connection = AConnection] {
        auto notifTime = std::chrono::steady_clock::now();
        const auto running = [&] {
            // Comparing with Current ends the loop of an earlier connection after a reconnect.
            // With an interval of 0 the loop ends too, and a later value takes effect only with
            // the next Connect.
            return Current() == connection && !_closing && _heartBeatInterval.load() > 0 && connection->open;
        };
        while (running()) {
            // The state is polled twice a second, so an interval is rounded up to the next poll:
            // 1200 ms fires at about 1500 ms. The count restarts when the handler has returned.
            QThread::msleep(500);
            if (running() && std::chrono::steady_clock::now() - notifTime >= std::chrono::milliseconds(_heartBeatInterval.load())) {
                try {
                    if (OnHeartBeatTimer) OnHeartBeatTimer(this);
                } catch (const std::exception& error) {
                    // An exception from the handler ends the heartbeat for this connection,
                    // whether or not Error asks for a disconnect.
                    if (Error(error)) Close();
                    break;
                }
                notifTime = std::chrono::steady_clock::now();
            }
        }
        // Must stay the last statement, since the client may be freed here.
        _Release();
    });
}

void TWebSocketClient::Close() {
    // A second call during a close returns at once without waiting for the first. The flag also
    // stops the heartbeat and keeps Ended from reporting errors.
    if (_closing.exchange(true)) return;
    const std::shared_ptr<TConnection> connection = Current();
    if (connection && connection->open) {
        // Waiting here would block the very thread that has to run the posted work, so a call from
        // a handler doesn't wait.
        if (connection->OnThread()) {
            connection->SendClose([] {});
        } else {
            // Shared with the callback, which may still run after the wait has timed out and this
            // function has returned.
            auto closed = std::make_shared<std::promise<void>>();
            auto done = closed->get_future();
            connection->SendClose([closed] { closed->set_value(); });
            if (done.wait_for(kCloseWait) != std::future_status::ready) connection->Drop();
        }
        Disconnected(connection);
    }
    _closing = false;
}

void TWebSocketClient::Disconnected(const std::shared_ptr<TConnection>& AConnection) {
    AConnection->open = false;
    // The first caller tells the handler, on its own thread: either the one that called Close or
    // the connection's.
    if (AConnection->disconnectTold.exchange(true)) return;
    if (OnDisconnected) OnDisconnected(this);
}

bool TWebSocketClient::Error(const std::exception& AException) {
    // Without an OnError handler the answer is true, so an error leads to a disconnect.
    bool forceDisconnect = true;
    if (OnError) {
        const auto* own = dynamic_cast<const Exception*>(&AException);
        OnError(this, AException, own ? own->Message() : QString::fromLocal8Bit(AException.what()), forceDisconnect);
    }
    return forceDisconnect;
}

bool TWebSocketClient::Connected() {
    const std::shared_ptr<TConnection> connection = Current();
    return connection && connection->open;
}

bool TWebSocketClient::Upgraded() {
    // A connection is stored only after its upgrade succeeded, so being connected implies being
    // upgraded.
    return Connected();
}

void TWebSocketClient::WriteText(const QString& msg) {
    const std::shared_ptr<TConnection> connection = Current();
    if (!connection || !connection->open) throw Exception(kNotConnected + QStringLiteral(" ''"));
    // Returning means the text was queued, not sent; a write that fails later isn't raised here.
    connection->Send(msg.toStdString());
}

void TWebSocketClient::Deliver(const QString& AText) {
    try {
        if (OnData) OnData(this, AText);
    } catch (const std::exception& error) {
        // When the handler's error leads to a drop, the waiting trigger doesn't see this message,
        // and WriteTextSync runs into its timeout unless an earlier message satisfied it.
        if (Error(error)) {
            if (const auto connection = Current()) connection->Drop();
            return;
        }
    }
    std::lock_guard lock(fSyncLock);
    // Called with fSyncLock held, so WriteTextSync can't clear the function while it runs.
    if (_syncFunction && _syncFunction(AText)) {
        fSyncFired = true;
        _syncFunctionEvent.notify_all();
    }
}

// Sends the text and waits until the trigger accepts a received message. Not for use on the
// connection's thread: messages are delivered there, so the wait could only time out. There is one
// trigger slot, so overlapping calls would replace each other's.
bool TWebSocketClient::WriteTextSync(const QString& msg, const std::function<bool(const QString&)>& triggerFunction) {
    std::unique_lock lock(fSyncLock);
    // Installed before the text is sent, so an answer that arrives before the wait begins is still
    // caught, with fSyncFired remembering it.
    _syncFunction = triggerFunction;
    fSyncFired = false;
    lock.unlock();
    {
        // If WriteText raises, the trigger is removed on the way out; it may refer to the caller's
        // locals and mustn't be called after this function has ended.
        TScopeGuard undo([&] {
            lock.lock();
            _syncFunction = nullptr;
        });
        WriteText(msg);
        undo.Dismiss();
    }
    lock.lock();
    // The flag is tested rather than the wake-up itself, as a condition variable may wake without
    // cause. False means the time ran out.
    const bool fired = _syncFunctionEvent.wait_for(lock, std::chrono::milliseconds(fReadTimeout), [&] { return fSyncFired; });
    _syncFunction = nullptr;
    fSyncFired = false;
    return fired;
}

// The caller's pointer is cleared before the release, so code run by the release finds it null
// already. A running connection holds its own reference, so this alone doesn't end it; Close does.
void TWebSocketClient::ReleaseAndNil(IWebSocketClient*& AClient) {
    IWebSocketClient* client = AClient;
    AClient = nullptr;
    if (client) client->_Release();
}
