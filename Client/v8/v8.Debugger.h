// The script debugger of a context: it owns the context's inspector client in the bridge and
// relays the protocol messages between it and the process's DevTools WebSocket server. One
// debugger of the process is active at a time; starting another stops the first.
#pragma once

#include "Client/v8/v8.h"

#include <condition_variable>
#include <mutex>

template <class T> class Tv8DebuggerWebSocketServer;

class Tv8Debugger : public TObject {
public:
    explicit Tv8Debugger(Tv8Context* context);
    ~Tv8Debugger() override;

    // Makes this the active debugger and listens; with a positive time-out, waits that long for a
    // first front end. Raises when the port is taken.
    void Start(int32_t wait_timeout);
    void Stop();

    void SessionStart(int32_t id);
    void SessionStop(int32_t id);
    void ProcessMessage(int32_t id, const QString& text);
    void ProcessMessages(bool high_priority);
    // Blocks on the script thread until a front end lets the script run; false when cancelled.
    bool WaitForDebuggerClient();
    // Cancels that wait, from another thread.
    void WaitForDebuggerClientStop();
    bool WaitingForDebuggerClient() const { return _waiting_for_debugger_client; }

    // The server's handlers (on the connection's thread).
    Tv8Debugger* OnConnect(int32_t id);
    void OnConnectionUpgraded(Tv8Debugger* debugger, int32_t id);
    void OnDisconnect(Tv8Debugger* debugger, int32_t id);
    void OnMessage(Tv8Debugger* debugger, int32_t id, const QString& text);
    // The front callback handed to the bridge (on the script thread).
    static void DebuggerCallback(int32_t session_id, const char16_t* text, int32_t count, void* user);

    Tv8Context* Context() const { return _context; }
    bool Connected() const { return _connected; }
    int32_t SessionCount() const { return _sessionCount; }
    // The process's server: none before the first Start.
    static Tv8DebuggerWebSocketServer<Tv8Debugger>* Server() { return _server.get(); }
    static Tv8Debugger* Active() { return _debugger_active; }
    // The text the context's error callback gets when the last front end went away.
    static constexpr const char* kDisconnected = "Debugger client diconnected.";

private:
    // A manual-reset event, present only while Start waits for the first front end.
    struct TStartEvent {
        std::mutex fLock;
        std::condition_variable fSignal;
        bool fPresent = false;
        bool fSet = false;
    };

    static std::unique_ptr<Tv8DebuggerWebSocketServer<Tv8Debugger>> _server;
    static std::atomic<Tv8Debugger*> _debugger_active;

    Tv8Context* _context;
    std::atomic<V8InspectorClient> _inspector_client{nullptr};
    std::atomic<bool> _connected{false};
    std::atomic<int32_t> _sessionCount{0};
    TStartEvent _start_event;
    std::atomic<bool> _waiting_for_debugger_client{false};
};
