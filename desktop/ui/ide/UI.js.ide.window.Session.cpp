// The IDE window's debugger session: the connection loop and the start-up sequence on one pool
// task, the run-control commands, the end of a session and the dispatch of received messages.
#include "desktop/ui/ide/UI.js.ide.window.h"

#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSplitter>
#include <QThread>
#include <QThreadPool>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <vector>

using namespace DebuggerMessages;

namespace {

// The debugger's connection: its notifications reach the window only while hooked.
class TDebuggerWebClient : public TWebSocketClient {
public:
    // Atomic because the connection's callbacks read it on their own thread while another thread
    // clears it.
    std::atomic<bool> Hooked{true};
};

void Unhook(const TRef<IWebSocketClient>& AClient) {
    // The cast gives null for an empty reference or another client class, and then nothing is
    // done.
    if (auto* client = dynamic_cast<TDebuggerWebClient*>(AClient.get())) client->Hooked = false;
}

// Each try, the first included, is preceded by this sleep, and one discovery request is bounded by
// the limit below it. The overall limit is tested after a try, so a try begun shortly before 10 s
// may still end after it.
constexpr int kConnectTryMs = 200;
constexpr std::chrono::milliseconds kDiscoveryLimit{2000};
constexpr qint64 kConnectLimitMs = 10000;
constexpr int kRunWaitMs = 500;
constexpr int kTerminateWaitMs = 500;

// Sleeps in small steps; false when the session was stopped meanwhile.
bool Wait(const TIDEDebuggerLink& ALink, int AMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < AMs) {
        // A stop is noticed within about 10 ms rather than at the end of the whole wait.
        if (ALink._stopped.load()) return false;
        QThread::msleep(10);
    }
    // Catches a stop that came during the last sleep.
    return !ALink._stopped.load();
}

// The hourglass, whatever becomes of the window.
void Hourglass(bool AOn) {
    // Cursor changes belong to the application's thread, while the callers run on a pool thread.
    // Each true adds one wait cursor and each false removes one, so when two start-ups overlap the
    // hourglass lasts until both have ended.
    QMetaObject::invokeMethod(
        qApp,
        [AOn] {
            // Never freed: a cursor left at exit is not put back on an application that is gone.
            static auto* waits = new std::vector<std::unique_ptr<TWaitCursor>>;
            if (AOn)
                waits->push_back(std::make_unique<TWaitCursor>());
            else if (!waits->empty())
                waits->pop_back();
        },
        Qt::QueuedConnection);
}

void Write(const TRef<IWebSocketClient>& AClient, const QString& AText) {
    // Nothing is caught here: an exception from the write reaches the start-up task, which reports
    // it as its failure.
    AClient->WriteText(AText);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Commands

void TIDEWindow::DebugStart() {
    // The stop drops any connection and sets the stopped flag, so the resume that follows finds
    // nothing to continue and starts a new session.
    DebugStop(false);
    DebugResume();
}

void TIDEWindow::DebugResume() {
    if (IsDebugging()) {
        RunControl(kResume, false);
        return;
    }
    // A session under way keeps connecting.
    if (fLink->_busy.load() && !fLink->_stopped.load()) return;
    StartSession();
}

void TIDEWindow::RunControl(const char* ATemplate, bool AWhilePaused) {
    const TRef<IWebSocketClient> client = fLink->WebClient();
    // The step commands need a paused application; resume and pause pass false and need just the
    // connection.
    if ((AWhilePaused && !_paused) || !TIDEDebuggerLink::IsConnected(client)) return;
    fLink->_busy = true;
    // Clears the busy flag on leaving, even if sending throws.
    const TScopeGuard done([this] { fLink->_busy = false; });
    TIDEDebuggerLink::Send(client, Message(ATemplate, fLink->NextId()));
}

void TIDEWindow::DebugPause() {
    RunControl(kPause, false);
}

void TIDEWindow::DebugStepInto() {
    RunControl(kStepInto, true);
}

void TIDEWindow::DebugStepOut() {
    RunControl(kStepOut, true);
}

void TIDEWindow::DebugStepOver() {
    RunControl(kStepOver, true);
}

// ---------------------------------------------------------------------------------------------
// The start of a session

QString TIDEWindow::DebuggerUrl(const QString& AHost, uint16_t APort) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = boost::asio::ip::tcp;
    // A private context run on this thread: the handlers execute inside run() below, so their
    // references to these locals stay valid.
    boost::asio::io_context io;
    tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    // The 11 means HTTP 1.1, which requires the Host header set next.
    http::request<http::empty_body> request(http::verb::get, "/json/list", 11);
    request.set(http::field::host, QStringLiteral("%1:%2").arg(AHost).arg(APort).toStdString());
    http::response<http::string_body> response;
    // Preset to a failure, because the earlier steps just return on an error. The read handler
    // alone overwrites it, so a refused connection or a failed write leaves timed_out here and the
    // result is an empty URL.
    beast::error_code failure = boost::asio::error::timed_out;
    // Set once, so connecting, writing and reading share these 2 s, counted from here, instead of
    // having 2 s each.
    stream.expires_after(kDiscoveryLimit);
    resolver.async_resolve(
        AHost.toStdString(), std::to_string(APort),
        [&](beast::error_code AError, const tcp::resolver::results_type& AResults) {
            if (AError) return;
            stream.async_connect(AResults, [&](beast::error_code AConnectError, const tcp::endpoint&) {
                if (AConnectError) return;
                http::async_write(stream, request, [&](beast::error_code AWriteError, size_t) {
                    if (AWriteError) return;
                    http::async_read(stream, buffer, response,
                                     [&](beast::error_code AReadError, size_t) { failure = AReadError; });
                });
            });
        });
    io.run();
    // A failed request, another status, a body that is no JSON array and a list without the target
    // all end in an empty string. The connection loop takes that as not ready yet and tries again.
    if (failure || response.result() != http::status::ok) return {};
    const QJsonArray targets = QJsonDocument::fromJson(QByteArray::fromStdString(response.body())).array();
    for (const QJsonValue target : targets)
        if (target[QLatin1String("id")].toString() == kTargetId)
            return target[QLatin1String("webSocketDebuggerUrl")].toString();
    return {};
}

TRef<IWebSocketClient> TIDEWindow::CreateWebClient(const std::shared_ptr<TIDEDebuggerLink>& ALink, const QString& AUrl,
                                                   QPointer<TIDEWindow> AWindow) {
    // The link stores the client, so a strong reference in the client's callbacks would keep both
    // alive in a circle.
    const std::weak_ptr<TIDEDebuggerLink> weak = ALink;
    TRef<TDebuggerWebClient> client(new TDebuggerWebClient());
    // A plain pointer for the same reason: a client counted inside its own callbacks would never
    // be freed.
    TDebuggerWebClient* self = client.get();
    // Once the session stops, nothing more is handed over: the stop may be waiting for this
    // connection's thread.
    client->OnConnectionUpgrade = [weak, AWindow, self](TObject*) {
        if (!self->Hooked.load()) return;
        if (const auto link = weak.lock(); link && !link->_stopped.load())
            link->Sync([&] {
                // Window and stop flag are tested again inside the hand-over, since either may
                // have changed while it waited for the window's thread.
                if (AWindow && AWindow->OnResumed && !link->_stopped.load()) AWindow->OnResumed(AWindow);
            });
    };
    client->OnData = [weak, AWindow, self](TObject*, const QString& AText) {
        if (!self->Hooked.load()) return;
        const auto link = weak.lock();
        if (!link || link->_stopped.load()) return;
        // Null until the start-up task has stored the client, and again once the client was taken
        // at the end. Text arriving then is dropped; the messages that enable the debugger go out
        // after the storing.
        const TRef<IWebSocketClient> current = link->WebClient();
        if (!current) return;
        link->Sync([&] {
            if (AWindow && !link->_stopped.load()) AWindow->Dispatch(current, AText);
        });
    };
    client->OnDisconnected = [weak, AWindow, self](TObject*) {
        if (!self->Hooked.load()) return;
        if (const auto link = weak.lock(); link && !link->_stopped.load())
            link->Sync([&] {
                // A client unhooked while this hand-over waited is already given up; without the
                // second test its late disconnect could stop the session that followed.
                if (AWindow && self->Hooked.load() && !link->_stopped.load()) AWindow->DebugStop(false);
            });
    };
    // OnError stays unset: the client then drops the connection, which ends the session.
    try {
        client->Connect(AUrl);
    } catch (const std::exception&) {
        // Unhooked so that a late disconnect notice of the failed client cannot stop the session;
        // the empty result makes the caller try again.
        client->Hooked = false;
        return {};
    }
    return TRef<IWebSocketClient>(client.get());
}

namespace {

// A breakpoint asked for on the connection: by URL while its script id is not known, else by id.
void SendSetBreakpoint(TIDEDebuggerLink& ALink, const TRef<IWebSocketClient>& AClient, TBreakPoint* ABreakpoint,
                       bool ARaise) {
    if (!TIDEDebuggerLink::IsConnected(AClient)) return;
    const int32_t id = ALink.NextId();
    // Registered before sending, as the answer is matched to its breakpoint by this id.
    ALink._requests->setBreakpointAdd(id, ABreakpoint);
    QString text;
    // Asked for by URL, the engine also sets the breakpoint in a matching script that is loaded
    // later, so it can be requested before the script exists.
    if (ABreakpoint->scriptId < 0) {
        if (ABreakpoint->scriptUrl.isEmpty()) return;
        text = Message(kSetBreakpointByUrl, id,
                     {{"url", JsonEscape(ABreakpoint->scriptUrl)},
                      {"lineNumber", QString::number(ABreakpoint->lineNumber)},
                      {"columnNumber", QString::number(ABreakpoint->columnNumber)}});
    } else {
        text = Message(kSetBreakpoint, id,
                     {{"scriptId", JsonEscape(QString::number(ABreakpoint->scriptId))},
                      {"lineNumber", QString::number(ABreakpoint->lineNumber)},
                      {"columnNumber", QString::number(ABreakpoint->columnNumber)}});
    }
    // During start-up a failed write has to break off the whole sequence, hence the variant that
    // lets exceptions through.
    if (ARaise)
        Write(AClient, text);
    else
        TIDEDebuggerLink::Send(AClient, text);
}

} // namespace

void TIDEWindow::Process_SetBreakpoint(TBreakPoint* ABreakpoint) {
    SendSetBreakpoint(*fLink, fLink->WebClient(), ABreakpoint, false);
}

void TIDEWindow::StartSession() {
    // Set on the caller's thread before the task is queued, so a second DebugResume finds a
    // session under way and does not start another.
    fLink->_busy = true;
    fLink->_stopped = false;
    fLink->SetWebClient(nullptr);
    fLink->SetWebClientWorker(nullptr);
    // The task walks its own counted copy, because the window may add or remove breakpoints
    // meanwhile.
    std::vector<TRef<TBreakPoint>> breakpoints;
    for (TBreakPoint* breakpoint : *_breakpoints)
        breakpoints.emplace_back(breakpoint);
    const std::shared_ptr<TIDEDebuggerLink> link = fLink;
    // The task can outlive the window: this pointer becomes null then, and it is tested in the
    // code handed to the window's thread.
    const QPointer<TIDEWindow> window(this);
    const QString host = fDebuggerHost;
    const uint16_t port = fDebuggerPort;
    QThreadPool::globalInstance()->start([link, window, host, port, breakpoints = std::move(breakpoints)] {
        TRef<IWebSocketClient> client;
        QString failure;
        bool hourglass = false;
        try {
            QElapsedTimer timer;
            timer.start();
            while (true) {
                QThread::msleep(kConnectTryMs);
                // The target's URL holds a secret of the endpoint's current listen.
                const QString url = DebuggerUrl(host, port);
                client = url.isEmpty() ? TRef<IWebSocketClient>() : CreateWebClient(link, url, window);
                if (client && !link->_stopped.load()) link->SetWebClient(client);
                // The tests follow the try, so at least one connection is attempted however short
                // the limit is.
                if (client || timer.elapsed() > kConnectLimitMs || link->_stopped.load()) break;
            }
            if (link->_stopped.load()) {
                if (client) {
                    link->ClearWebClient(client);
                    // Unhooked before the close, so that the disconnect it causes does not call
                    // DebugStop.
                    Unhook(client);
                    client->Close();
                }
                client = nullptr;
            } else if (!client) {
                failure = QStringLiteral("Debugger failed to connect to application");
            } else {
                // One connection serves both roles: the watches evaluate through the worker
                // client, the run control goes through the other.
                link->SetWebClientWorker(client);
                Hourglass(true);
                hourglass = true;
                const auto send = [&](const char* ATemplate, TPlaceholders AValues = {}) {
                    // Once stopped, this returns false and the chain of && below ends at that
                    // message. A broken connection leaves by exception instead.
                    if (link->_stopped.load()) return false;
                    Write(client, Message(ATemplate, link->NextId(), AValues));
                    return true;
                };
                // These go out in this order without waiting for answers. Dispatch later finds no
                // request registered under their ids and drops the answers.
                bool going = send(kDebuggerEnable) && send(kRuntimeEnable) &&
                             send(kRuntimeEvaluateBuiltins, {{"expression", JsonEscape(kBuiltinsExpression)}}) &&
                             send(kRuntimeEnable) && send(kDebuggerEnable) && send(kSetAsyncCallStackDepth) &&
                             send(kSetPauseOnExceptions);
                // Sent ahead of the run message, so that they are in place before a waiting
                // application executes its first script.
                for (const TRef<TBreakPoint>& breakpoint : breakpoints) {
                    if (!going || link->_stopped.load()) break;
                    SendSetBreakpoint(*link, client, breakpoint.get(), true);
                }
                // A stop during the half second of waiting makes this false, and the run message
                // is not sent.
                going = going && Wait(*link, kRunWaitMs) && send(kRunIfWaitingForDebugger);
                if (going)
                    link->Post([window, client] {
                        if (window) window->StartUpDone();
                    });
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // A stop while connecting leaves the text empty, so ending a start on purpose is not
        // reported as an error.
        if (!failure.isEmpty())
            link->Post([window, failure, link] {
                if (window) window->ReportError(failure);
                link->_busy = false;
            });
        // Reached after an exception as well; the flag keeps the calls paired when the hourglass
        // was not yet shown.
        if (hourglass) Hourglass(false);
        link->_busy = false;
    });
}

void TIDEWindow::StartUpDone() {
    // This call was posted, so the session may have ended before it runs.
    if (fLink->_stopped.load() || !IsDebugging()) return;
    PanelBottom_->show();
    SplitterBottom_->handle(1)->show();
    TSettings* settings = Settings();
    const int height = settings->ValueDefault(QStringLiteral("watch-callstack.height"), TVariant(DefaultBottomHeight()))
                           .AsInteger();
    const int width =
        settings->ValueDefault(QStringLiteral("callstack.width"), TVariant(DefaultCallStackWidth())).AsInteger();
    // At least one pixel more than the saved height, so the upper pane's share stays positive.
    // With a splitter 300 high and a saved height of 400, the total is 401 and the shares are 1
    // and 400. The width below is treated likewise.
    const int total = std::max(SplitterBottom_->height(), height + 1);
    SplitterBottom_->setSizes({total - height, height});
    PanelBottom_->resize(PanelBottom_->width(), height);
    const int across = std::max(Splitter2->width(), width + 1);
    Splitter2->setSizes({width, across - width});
    CallStackTreeView_->resize(width, CallStackTreeView_->height());
    UpdateEditorsDebuggerMode();
    // Loaded before the pause is asked for, because the paused message evaluates the entries it
    // finds in the list.
    LoadWatches();
    DebugPause();
    TIDEDebuggerLink::Send(fLink->WebClient(), Message(kRunIfWaitingForDebugger, fLink->NextId()));
}

// ---------------------------------------------------------------------------------------------
// The end of a session

void TIDEWindow::DestroyWebClient() {
    // Taken out of the link first, so another call finds nothing and returns.
    const TRef<IWebSocketClient> client = fLink->TakeWebClient();
    if (!client) return;
    if (client->Connected()) {
        // Pausing is switched off before the debugger itself, so no breakpoint halts the
        // application between the two messages.
        TIDEDebuggerLink::Send(client, Message(kSetSkipAllPauses, fLink->NextId()));
        TIDEDebuggerLink::Send(client, Message(kDebuggerDisable, fLink->NextId()));
    }
    // Comes before the close, whose disconnect notice would otherwise run DebugStop again.
    Unhook(client);
    // The connection is given up whether or not it closes properly, and the rest of DebugStop
    // still has to run.
    try {
        client->Close();
    } catch (const std::exception&) {
    }
}

void TIDEWindow::DestroyWorkerWebClient() {
    const TRef<IWebSocketClient> client = fLink->TakeWebClientWorker();
    if (!client) return;
    // StartSession stores one client in both places, so by now DestroyWebClient has usually closed
    // it; the test keeps text from being written to a closed connection.
    if (client->Connected()) TIDEDebuggerLink::Send(client, Message(kDebuggerDisable, fLink->NextId()));
    Unhook(client);
    try {
        client->Close();
    } catch (const std::exception&) {
    }
}

void TIDEWindow::DebugStop(bool ATerminate) {
    fLink->_busy = true;
    // Set before anything else is taken down: the start-up task and the connection's callbacks
    // test it and hand over nothing new.
    fLink->_stopped = true;
    // Sizes are saved while the panel is still shown; a stop with no panel open leaves the stored
    // values alone. StartUpDone reads the same two keys.
    if (!PanelBottom_->isHidden()) {
        TSettings* settings = Settings();
        settings->SetValue(QStringLiteral("watch-callstack.height"), TVariant(int32_t(PanelBottom_->height())));
        settings->SetValue(QStringLiteral("callstack.width"), TVariant(int32_t(CallStackTreeView_->width())));
    }
    PanelBottom_->hide();
    SplitterBottom_->handle(1)->hide();
    const TRef<IWebSocketClient> client = fLink->WebClient();
    // With no client, as when DebugStart runs from rest, the watches file is not rewritten and
    // OnStopped is not called.
    if (client) {
        SaveWatches();
        // The connection's thread delivers what it reads through a blocking hand-over to this
        // thread, and writes only once that returns: the waiting hand-overs run (they do nothing
        // now that the session stops) while the runner takes the terminate text, and before the
        // close, which would otherwise wait for that thread and drop the connection.
        if (ATerminate && TIDEDebuggerLink::Send(client, kTerminate)) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < kTerminateWaitMs) {
                fLink->RunWaiting();
                QThread::msleep(10);
            }
        }
        fLink->RunWaiting();
        DestroyWebClient();
        DestroyWorkerWebClient();
        CloseTemporaryEditors();
        if (OnStopped) OnStopped(this);
    }
    // After this, an answer to an earlier request finds no entry waiting for it.
    fLink->_requests->Clear();
    _script_Id2Url.clear();
    _paused = false;
    _paused_url.clear();
    _paused_lineNumber = -1;
    _paused_columnNumber = -1;
    _paused_stack->Clear();
    CallStackTreeView_->clear();
    UpdateEditorsDebuggerMode();
    fLink->_busy = false;
}

// ---------------------------------------------------------------------------------------------
// Received messages

void TIDEWindow::Dispatch(const TRef<IWebSocketClient>& AConnection, const QString& AText) {
    // The connection may have dropped while this text waited to be handed over.
    if (!TIDEDebuggerLink::IsConnected(AConnection)) return;
    DebuggerJson::TDocument message;
    if (!DebuggerJson::Parse(AText, message)) return;
    // A notification carries a method name, an answer just the id of its request.
    if (DebuggerJson::HasText(message, "method")) {
        const QString method = DebuggerJson::Text(message, "method");
        const auto is = [&](const char* AName) { return method.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0; };
        if (is("Debugger.scriptParsed"))
            Process_Debugger_ScriptParsed(AText);
        else if (is("Debugger.paused"))
            Process_Debugger_Paused(AText);
        else if (is("Debugger.resumed"))
            Process_Debugger_Resumed();
        else if (is("Debugger.disconnect"))
            // The connection's thread waits for this hand-over to return: the stop runs once it
            // is free again to write the disabling messages and the close frame.
            fLink->Post([this] {
                if (!fLink->_stopped.load()) DebugStop(false);
            });
        return;
    }
    if (!DebuggerJson::HasInt(message, "id")) return;
    const int32_t id = DebuggerJson::Int(message, "id", -1);
    // Each handler looks the id up among its own kind of request and returns true if it was found.
    // The ids come from one counter, so no two handlers claim the same answer.
    if (Process_Debugger_BreakpointSet(id, AText)) return;
    if (Process_Debugger_ScriptSourceGot(id, AText)) return;
    if (Process_Watch_Eval(id, AText)) return;
    if (Process_Watch_EvalObjectProperties(id, AText)) return;
    Process_Watch_EvalObjectProperty(id, AText);
}

void TIDEWindow::SendLater(const TRef<IWebSocketClient>& AConnection, const QString& AText) {
    // Callers may be running inside a hand-over the connection's thread waits for, so a write from
    // the window's thread could block. Separate tasks may send in another order than queued, which
    // does no harm as answers are matched by id.
    QThreadPool::globalInstance()->start([AConnection, AText] { TIDEDebuggerLink::Send(AConnection, AText); });
}
