// The inspector client: one context of an isolate connected to the DevTools protocol through the
// engine's inspector. Front-end messages arrive from any thread and are queued; the isolate's
// thread dispatches them, woken at once by an interrupt, a platform task and a condition variable.
#pragma once

#include "jsbridge/v8dll.Internal.h"

#include <v8-inspector.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace v8_debugger {

using FrontCallback = V8DebuggerFrontCallback;

class InspectorClient;

// One session's way back to its front end.
class InspectorChannel final : public v8_inspector::V8Inspector::Channel {
public:
    InspectorChannel(InspectorClient* client, int32_t session_id, FrontCallback callback, void* user_data)
        : fClient(client), fSessionId(session_id), fCallback(callback), fUserData(user_data) {}

    void sendResponse(int callId, std::unique_ptr<v8_inspector::StringBuffer> message) override;
    void sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) override;
    void flushProtocolNotifications() override {}

    // Hands a text to the front end, on the isolate's thread.
    void Send(v8_inspector::StringView message);

private:
    InspectorClient* fClient;
    int32_t fSessionId;
    FrontCallback fCallback;
    void* fUserData;
};

// A platform task that dispatches its client's queue, unless a newer client was made since.
class MessagesTask final : public v8::Task {
public:
    MessagesTask(InspectorClient* client, int32_t id) : fClient(client), fId(id) {}
    void Run() override;

private:
    InspectorClient* fClient;
    int32_t fId;
};

class InspectorClient final : public v8_inspector::V8InspectorClient {
public:
    enum TState : int32_t { kIdle = 1, kConnected = 2, kClosed = 3 };

    // Under the isolate's locker with the context entered.
    InspectorClient(v8::Isolate* isolate, v8::Local<v8::Context> context, FrontCallback callback,
                    void* user_data);
    // Tells the front ends that the client goes away and releases the inspector; under the
    // isolate's locker with the context entered.
    ~InspectorClient() override;

    void runMessageLoopOnPause(int contextGroupId) override;
    void quitMessageLoopOnPause() override;
    v8::Local<v8::Context> ensureDefaultContextInGroup(int contextGroupId) override;
    double currentTimeMS() override;

    // Any thread.
    void PostDebuggerMessage(int32_t session_id, std::u16string text);
    void CancelWait();
    // The isolate's thread.
    void DispatchMessages() { Dispatch(kOnce); }
    uint8_t WaitForDebugger();
    // Breaks at once in the session with the lowest id; nothing without a session.
    void BreakNow();
    // Pauses at the next statement that runs, for the reason given, in the session with the
    // lowest id.
    void SchedulePause(const char* reason);

    int32_t Id() const { return fId; }
    v8::Isolate* Isolate() const { return fIsolate; }
    TState State() const { return fState; }
    // Whether the generation counter still names this client.
    bool Current() const;

private:
    // kOnce does nothing while a dispatch runs; the wait and the pause loop dispatch inside one
    // (kNested), the pause loop only until the pause ends (kInPause).
    enum TDispatch { kOnce, kNested, kInPause };
    void Dispatch(TDispatch mode);
    void DispatchOne(int32_t session_id, const std::u16string& text);
    void Connect(int32_t session_id);
    void Disconnect(int32_t session_id);
    // Waits until a message is queued, or the time is up.
    void WaitForMessage(std::chrono::milliseconds limit);
    void PauseLoop();
    // The session with the lowest id; the caller holds the session lock.
    v8_inspector::V8InspectorSession* FirstSession();

    std::unique_ptr<v8_inspector::V8Inspector> fInspector;
    std::shared_ptr<v8::TaskRunner> fTaskRunner;
    std::map<int32_t, std::shared_ptr<InspectorChannel>> fChannels;
    std::map<int32_t, std::unique_ptr<v8_inspector::V8InspectorSession>> fSessions;
    // Sessions disconnected while a dispatch runs in them: deleted when the outermost dispatch ends.
    std::vector<std::unique_ptr<v8_inspector::V8InspectorSession>> fRetired;
    std::vector<std::shared_ptr<InspectorChannel>> fRetiredChannels;
    std::mutex fSessionLock;
    v8::Isolate* fIsolate;
    v8::Global<v8::Context> fContext;
    FrontCallback fCallback;
    void* fUserData;
    int32_t fId = 0;
    std::atomic<uint8_t> fWaiting{1};
    std::atomic<uint8_t> fCancelled{0};
    std::deque<std::pair<int32_t, std::u16string>> fQueue;
    bool fDispatching = false;
    int fDispatchDepth = 0;
    std::mutex fQueueLock;
    std::atomic<uint8_t> fPaused{0};
    bool fInLoop = false;
    std::condition_variable fWake;
    std::mutex fWaitLock;
    TState fState = kIdle;
    bool fClosing = false;
};

} // namespace v8_debugger
