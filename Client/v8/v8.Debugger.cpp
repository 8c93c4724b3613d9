// The script debugger of a context: it owns the context's inspector client in the bridge and relays
// the protocol messages between it and the process's DevTools WebSocket server.
#include "Client/v8/v8.Debugger.h"
#include "Client/v8/v8.Debugger.Server.h"

#include "Common/Common.MainThread.h"

std::unique_ptr<Tv8DebuggerWebSocketServer<Tv8Debugger>> Tv8Debugger::_server;
std::atomic<Tv8Debugger*> Tv8Debugger::_debugger_active{nullptr};

namespace {

// Sent for a front end that went away, so that a pause it left does not stay.
const QString kSkipAllPauses = QStringLiteral(R"({"id":1000000,"method":"Debugger.setSkipAllPauses"})");

} // namespace

Tv8Debugger::Tv8Debugger(Tv8Context* context) : _context(context) {}

Tv8Debugger::~Tv8Debugger() {
    Stop();
}

void Tv8Debugger::Start(int32_t wait_timeout) {
    if (Tv8Debugger* other = _debugger_active; other && other != this) other->Stop();
    Stop();
    _debugger_active = this;
    if (!_server) {
        _server = std::make_unique<Tv8DebuggerWebSocketServer<Tv8Debugger>>(TWebSocketServer::kDefaultPort);
        _server->_v8Version = Tv8Engine::Version();
    }
    // The client exists before the server accepts, so that no session opens without one.
    _inspector_client = v8_debugger_new(_context->Isolate(), _context->Handle(), &DebuggerCallback, this);
    _server->SetHandlers(
        [this](int32_t id) { return OnConnect(id); },
        [this](Tv8Debugger* debugger, int32_t id) { OnConnectionUpgraded(debugger, id); },
        [this](Tv8Debugger* debugger, int32_t id) { OnDisconnect(debugger, id); },
        [this](Tv8Debugger* debugger, int32_t id, const QString& text) { OnMessage(debugger, id, text); });
    const bool wasListening = _server->Listening();
    {
        TScopeGuard undo([&] { Stop(); });
        _server->Listen();
        undo.Dismiss();
    }
    if (wasListening || wait_timeout <= 0) return;
    {
        std::unique_lock lock(_start_event.fLock);
        _start_event.fPresent = true;
        _start_event.fSet = false;
        _start_event.fSignal.wait_for(lock, std::chrono::milliseconds(wait_timeout),
                                      [this] { return _start_event.fSet; });
        _start_event.fPresent = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!_waiting_for_debugger_client) _context->ProcessMessages(false);
}

// Only the active debugger holds the server: stopping one that another start has stopped already
// leaves the active one alone.
void Tv8Debugger::Stop() {
    Tv8Debugger* self = this;
    const bool active = _debugger_active.compare_exchange_strong(self, nullptr);
    // The handlers use the client: none may run once it goes.
    if (active && _server) _server->ClearHandlers();
    if (V8InspectorClient client = _inspector_client.exchange(nullptr))
        v8_debugger_free(_context->Isolate(), _context->Handle(), client);
    if (active && _server) _server->StopListening();
}

void Tv8Debugger::SessionStart(int32_t id) {
    if (V8InspectorClient client = _inspector_client) v8_debugger_session_new(client, id);
    ++_sessionCount;
}

void Tv8Debugger::SessionStop(int32_t id) {
    --_sessionCount;
    if (V8InspectorClient client = _inspector_client) v8_debugger_session_free(client, id);
}

void Tv8Debugger::ProcessMessage(int32_t id, const QString& text) {
    if (V8InspectorClient client = _inspector_client)
        v8_debugger_on_front_message(client, id, reinterpret_cast<const char16_t*>(text.utf16()),
                                     int32_t(text.size()));
}

void Tv8Debugger::ProcessMessages(bool) {
    if (_waiting_for_debugger_client) return;
    _context->ProcessMessages(false);
}

bool Tv8Debugger::WaitForDebuggerClient() {
    V8InspectorClient client = _inspector_client;
    if (!client) return false;
    _waiting_for_debugger_client = true;
    const bool result = v8_debugger_wait_for_debugger_client(client, 1) != 0;
    _waiting_for_debugger_client = false;
    return result;
}

void Tv8Debugger::WaitForDebuggerClientStop() {
    V8InspectorClient client = _inspector_client;
    if (client && _waiting_for_debugger_client) v8_debugger_wait_for_debugger_client(client, 0);
}

Tv8Debugger* Tv8Debugger::OnConnect(int32_t) {
    Tv8Debugger* active = _debugger_active;
    if (active) active->_connected = true;
    return active;
}

void Tv8Debugger::OnConnectionUpgraded(Tv8Debugger* debugger, int32_t id) {
    if (!debugger) return;
    debugger->SessionStart(id);
    const std::lock_guard lock(debugger->_start_event.fLock);
    if (!debugger->_start_event.fPresent) return;
    debugger->_start_event.fSet = true;
    debugger->_start_event.fSignal.notify_all();
}

void Tv8Debugger::OnDisconnect(Tv8Debugger* debugger, int32_t id) {
    if (!debugger) return;
    debugger->ProcessMessage(id, kSkipAllPauses);
    debugger->SessionStop(id);
    debugger->_connected = false;
    if (debugger->_sessionCount != 0) return;
    // The notice reaches the context's error callback on the script thread, and only while the
    // context lives.
    Tv8Context* context = debugger->_context;
    TMainThread::Queue([context, live = context->LiveFlag()] {
        if (!live->fLive) return;
        Tv8ErrorData record;
        record._kind = 0;
        record.SetError(QString::fromLatin1(kDisconnected));
        context->Error(&record);
    });
}

void Tv8Debugger::OnMessage(Tv8Debugger* debugger, int32_t id, const QString& text) {
    if (debugger) debugger->ProcessMessage(id, text);
}

void Tv8Debugger::DebuggerCallback(int32_t session_id, const char16_t* text, int32_t count, void* user) {
    try {
        if (_server) _server->SendMessage(static_cast<Tv8Debugger*>(user), session_id, QStringView(text, count));
    } catch (...) {
        v8LogCaught("the debugger's message to its client");
    }
}

// ---------------------------------------------------------------------------------------------
// The context's side

Tv8Debugger* Tv8Context::DebuggerStart(int32_t wait_timeout) {
    if (!_debugger) _debugger = std::make_unique<Tv8Debugger>(this);
    _debugger->Start(wait_timeout);
    return _debugger.get();
}

void Tv8Context::DebuggerStop() {
    _debugger.reset();
}
