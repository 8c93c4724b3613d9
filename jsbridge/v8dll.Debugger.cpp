// The inspector client and its exports.
#include "jsbridge/v8dll.Debugger.h"

#include <chrono>
#include <cstdlib>

namespace v8_debugger {

namespace {

using v8_inspector::StringView;

// The newest client of the process: the generation counter is its id. Only that client
// dispatches; a task, interrupt or loop that carries an older id leaves its client alone.
std::mutex RegistryLock;
std::atomic<int32_t> Generation{0};
InspectorClient* Newest = nullptr;

InspectorClient* ClientFor(int32_t id) {
    const std::lock_guard lock(RegistryLock);
    return Generation.load() == id ? Newest : nullptr;
}

// The client whose "Break on start" waits for the next entry into a script, 0 for none.
std::atomic<int32_t> BreakOnStart{0};
// The client whose front end asked for a pause that the engine has not made yet, 0 for none.
std::atomic<int32_t> PauseWanted{0};
// Messages are being dispatched from an interrupt of the running script.
thread_local bool InScriptDispatch = false;

StringView Latin1View(const char* text);

// A pause the front end asked for while no script ran: made at the first check of the script
// that the host enters next.
void PauseInterrupt(v8::Isolate* isolate, void* data) {
    InspectorClient* client;
    {
        const std::lock_guard lock(RegistryLock);
        client = Newest == data && Newest->Isolate() == isolate ? Newest : nullptr;
    }
    if (!client || PauseWanted.load() != client->Id()) return;
    PauseWanted.store(0);
    client->BreakNow();
}

// The engine forgets what a dispatch outside a script schedules once the thread's outermost
// locker is released, interrupts of the thread's own included: both are made again on entry.
void BeforeCall(v8::Isolate* isolate) {
    const int32_t wanted = PauseWanted.load(std::memory_order_relaxed);
    if (InspectorClient* client = wanted ? ClientFor(wanted) : nullptr; client && client->Isolate() == isolate)
        isolate->RequestInterrupt(&PauseInterrupt, client);
    const int32_t id = BreakOnStart.load(std::memory_order_relaxed);
    if (!id) return;
    InspectorClient* client = ClientFor(id);
    if (!client || client->Isolate() != isolate) return;
    BreakOnStart.store(0);
    client->SchedulePause("Break on start");
}

// The interrupt carries its client's address, which is only compared with the newest client's:
// a client freed since is never touched (and one made at the same address is the newest anyway).
void Interrupt(v8::Isolate* isolate, void* data) {
    InspectorClient* client;
    {
        const std::lock_guard lock(RegistryLock);
        client = Newest == data && Newest->Isolate() == isolate ? Newest : nullptr;
    }
    if (!client) return;
    // The script runs under this dispatch: the engine makes a pause asked for here itself.
    InScriptDispatch = true;
    client->DispatchMessages();
    InScriptDispatch = false;
}

StringView Latin1View(const char* text) {
    return StringView(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// The engine's longest string: texts beyond it are cut.
constexpr size_t kMaxText = 536870888;

// How long a wait sleeps before it looks at the generation counter again.
constexpr std::chrono::milliseconds kWaitSlice{100};

} // namespace

// ---------------------------------------------------------------------------------------------
// InspectorChannel

void InspectorChannel::sendResponse(int, std::unique_ptr<v8_inspector::StringBuffer> message) {
    Send(message->string());
}

void InspectorChannel::sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) {
    Send(message->string());
}

void InspectorChannel::Send(StringView message) {
    if (!fCallback) return;
    v8::Isolate* isolate = fClient->Isolate();
    const v8::Isolate::AllowJavascriptExecutionScope allow(isolate);
    const v8::Locker locker(isolate);
    const v8::Isolate::Scope scope(isolate);
    const v8::HandleScope handles(isolate);
    const auto length = static_cast<int32_t>(std::min(message.length(), kMaxText));
    if (!message.is8Bit()) {
        fCallback(fSessionId, reinterpret_cast<const char16_t*>(message.characters16()), length, fUserData);
        return;
    }
    // One-byte texts of the engine are Latin-1: each byte is its UTF-16 unit.
    const std::u16string wide(message.characters8(), message.characters8() + length);
    fCallback(fSessionId, wide.c_str(), length, fUserData);
}

// ---------------------------------------------------------------------------------------------
// MessagesTask

void MessagesTask::Run() {
    if (Generation.load() == fId) fClient->DispatchMessages();
}

// ---------------------------------------------------------------------------------------------
// InspectorClient

InspectorClient::InspectorClient(v8::Isolate* isolate, v8::Local<v8::Context> context, FrontCallback callback,
                                 void* user_data)
    : fIsolate(isolate), fCallback(callback), fUserData(user_data) {
    {
        const std::lock_guard lock(RegistryLock);
        fId = Generation.fetch_add(1) + 1;
        Newest = this;
    }
    fContext.Reset(isolate, context);
    fInspector = v8_inspector::V8Inspector::create(isolate, this);
    v8_inspector::V8ContextInfo info(context, fId, Latin1View("Quorvane_Context"));
    fInspector->contextCreated(info);
    fTaskRunner = v8_global::Engine().fPlatform->GetForegroundTaskRunner(isolate);
    // The engine keeps one entry per callback, however often it is added.
    isolate->AddBeforeCallEnteredCallback(&BeforeCall);
}

InspectorClient::~InspectorClient() {
    {
        const std::lock_guard lock(RegistryLock);
        Generation.fetch_add(1);
        if (Newest == this) Newest = nullptr;
    }
    if (fState == kIdle || fState == kConnected) {
        if (fState == kConnected) {
            for (const auto& [id, channel] : fChannels)
                channel->Send(StringView());
            fClosing = true;
            PauseLoop();
        }
        fState = kClosed;
    }
    const v8::Locker locker(fIsolate);
    const v8::Isolate::Scope scope(fIsolate);
    const v8::HandleScope handles(fIsolate);
    if (!fContext.IsEmpty()) {
        v8::Local<v8::Context> context = fContext.Get(fIsolate);
        const v8::Context::Scope contextScope(context);
        fInspector->contextDestroyed(context);
    }
    fSessions.clear();
    fRetired.clear();
    fRetiredChannels.clear();
    fTaskRunner.reset();
    fInspector.reset();
    fChannels.clear();
    fContext.Reset();
}

bool InspectorClient::Current() const {
    return Generation.load() == fId;
}

void InspectorClient::runMessageLoopOnPause(int) {
    PauseWanted.store(0);
    PauseLoop();
}

void InspectorClient::quitMessageLoopOnPause() {
    fPaused.store(0);
}

v8::Local<v8::Context> InspectorClient::ensureDefaultContextInGroup(int) {
    if (fContext.IsEmpty()) return {};
    return fContext.Get(fIsolate);
}

double InspectorClient::currentTimeMS() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) / 1000.0;
}

void InspectorClient::PostDebuggerMessage(int32_t session_id, std::u16string text) {
    {
        const std::lock_guard lock(fQueueLock);
        fQueue.emplace_back(session_id, std::move(text));
    }
    if (fTaskRunner) fTaskRunner->PostTask(std::make_unique<MessagesTask>(this, fId));
    fIsolate->RequestInterrupt(&Interrupt, this);
    // The waiter checks the queue under the same lock, so a message posted just after its check
    // still wakes it.
    const std::lock_guard lock(fWaitLock);
    fWake.notify_all();
}

void InspectorClient::CancelWait() {
    fWaiting.store(0);
    fCancelled.store(1);
    PostDebuggerMessage(-1, u"#Debugger.spin");
}

void InspectorClient::WaitForMessage(std::chrono::milliseconds limit) {
    std::unique_lock lock(fWaitLock);
    fWake.wait_for(lock, limit, [this] {
        const std::lock_guard queueLock(fQueueLock);
        return !fQueue.empty();
    });
}

// A command may make the engine pause while it is being dispatched; the pause loop then
// dispatches inside that dispatch (nested), one message at a time, so that the messages still
// queued behind the one that paused reach the engine and can end the pause. The session lock is
// never held while the engine runs a command.
void InspectorClient::Dispatch(TDispatch mode) {
    if (fDispatching && mode == kOnce) return;
    const bool outermost = !fDispatching;
    fDispatching = true;
    ++fDispatchDepth;
    for (;;) {
        // The pause loop stops at the message that ended the pause; the rest waits for the
        // dispatch around it, or for the next task or interrupt.
        if (mode == kInPause && !fPaused.load()) break;
        std::pair<int32_t, std::u16string> message;
        {
            const std::lock_guard lock(fQueueLock);
            if (fQueue.empty()) break;
            if (!Current()) {
                fQueue.clear();
                break;
            }
            message = std::move(fQueue.front());
            fQueue.pop_front();
        }
        DispatchOne(message.first, message.second);
    }
    --fDispatchDepth;
    if (outermost) fDispatching = false;
    if (fDispatchDepth == 0 && !fRetired.empty()) {
        const v8::Locker locker(fIsolate);
        const v8::Isolate::Scope scope(fIsolate);
        const v8::HandleScope handles(fIsolate);
        fRetired.clear();
        fRetiredChannels.clear();
    }
}

void InspectorClient::DispatchOne(int32_t session_id, const std::u16string& text) {
    if (text == u"#Debugger.connect") return Connect(session_id);
    if (text == u"#Debugger.disconnect") {
        fState = fClosing ? kClosed : kIdle;
        quitMessageLoopOnPause();
        return Disconnect(session_id);
    }
    // At once: exit handlers and static destructors would wait for threads that this call may
    // hold up (the server's connections, the engine's platform), and the process hung.
    if (text == u"#Debugger.terminate") std::_Exit(0);
    if (text == u"#Debugger.spin") {
        fWaiting.store(0);
        return;
    }
    if (fWaiting.load() && text.size() > 30 &&
        text.find(u"Runtime.runIfWaitingForDebugger") != std::u16string::npos)
        fWaiting.store(0);
    v8_inspector::V8InspectorSession* session = nullptr;
    {
        const std::lock_guard lock(fSessionLock);
        const auto found = fSessions.find(session_id);
        if (found != fSessions.end()) session = found->second.get();
    }
    if (!session) return;
    {
        const v8::Locker locker(fIsolate);
        const v8::Isolate::Scope scope(fIsolate);
        const v8::HandleScope handles(fIsolate);
        session->dispatchProtocolMessage(StringView(reinterpret_cast<const uint16_t*>(text.data()), text.size()));
    }
    // A pause asked for while no script runs is not kept by the engine to the script's next run:
    // the isolate's interrupt makes it there, unless the engine paused first
    // (runMessageLoopOnPause) or the front end resumed meanwhile.
    if (!fPaused.load() && !InScriptDispatch && text.find(u"\"Debugger.pause\"") != std::u16string::npos) {
        PauseWanted.store(fId);
    } else if (text.find(u"\"Debugger.resume\"") != std::u16string::npos) {
        PauseWanted.store(0);
    }
}

void InspectorClient::Connect(int32_t session_id) {
    const v8::Locker locker(fIsolate);
    const v8::Isolate::Scope scope(fIsolate);
    const v8::HandleScope handles(fIsolate);
    auto channel = std::make_shared<InspectorChannel>(this, session_id, fCallback, fUserData);
    std::unique_ptr<v8_inspector::V8InspectorSession> session =
        fInspector->connect(fId, channel.get(), StringView());
    // Declared in this order so that an earlier session of the id goes before its channel.
    std::shared_ptr<InspectorChannel> earlierChannel;
    std::unique_ptr<v8_inspector::V8InspectorSession> earlier;
    {
        const std::lock_guard lock(fSessionLock);
        std::swap(fChannels[session_id], channel);
        earlierChannel = std::move(channel);
        std::swap(fSessions[session_id], session);
        earlier = std::move(session);
    }
    fState = kConnected;
    // While a dispatch runs (possibly in the earlier session), both wait for the end of the
    // outermost one.
    if (earlier && fDispatchDepth > 1) {
        fRetired.push_back(std::move(earlier));
        fRetiredChannels.push_back(std::move(earlierChannel));
    }
}

void InspectorClient::Disconnect(int32_t session_id) {
    std::unique_ptr<v8_inspector::V8InspectorSession> session;
    {
        const std::lock_guard lock(fSessionLock);
        const auto found = fSessions.find(session_id);
        if (found == fSessions.end()) return;
        session = std::move(found->second);
        fSessions.erase(found);
    }
    if (fDispatchDepth > 1) {
        fRetired.push_back(std::move(session));
        return;
    }
    const v8::Locker locker(fIsolate);
    const v8::Isolate::Scope scope(fIsolate);
    const v8::HandleScope handles(fIsolate);
    session.reset();
}

void InspectorClient::PauseLoop() {
    fPaused.store(1);
    if (fInLoop) return;
    fInLoop = true;
    while (fPaused.load()) {
        if (!Current()) break;
        WaitForMessage(kWaitSlice);
        Dispatch(kInPause);
    }
    fPaused.store(0);
    fInLoop = false;
}

v8_inspector::V8InspectorSession* InspectorClient::FirstSession() {
    for (const auto& [id, session] : fSessions)
        if (session) return session.get();
    return nullptr;
}

uint8_t InspectorClient::WaitForDebugger() {
    const v8::Locker locker(fIsolate);
    const v8::Isolate::Scope scope(fIsolate);
    const v8::HandleScope handles(fIsolate);
    const v8::Context::Scope contextScope(fContext.Get(fIsolate));
    while (Current()) {
        WaitForMessage(kWaitSlice);
        const std::lock_guard lock(fQueueLock);
        if (!fQueue.empty()) break;
    }
    fState = kIdle;
    // Blocks between the dispatches, not spinning: a message or a cancel wakes it.
    while (fWaiting.load() && Current()) {
        Dispatch(kNested);
        if (fWaiting.load()) WaitForMessage(kWaitSlice);
    }
    if (fCancelled.load()) return 0;
    // The engine forgets a scheduled pause when the outermost locker of the thread is released,
    // as it is when this export returns: the pause is scheduled when the host next enters a
    // script (BeforeCall).
    const std::lock_guard lock(fSessionLock);
    if (FirstSession()) BreakOnStart.store(fId);
    return 1;
}

void InspectorClient::SchedulePause(const char* reason) {
    const std::lock_guard lock(fSessionLock);
    if (v8_inspector::V8InspectorSession* session = FirstSession())
        session->schedulePauseOnNextStatement(Latin1View(reason), Latin1View(reason));
}

void InspectorClient::BreakNow() {
    v8_inspector::V8InspectorSession* session;
    {
        const std::lock_guard lock(fSessionLock);
        session = FirstSession();
    }
    if (session) session->breakProgram(StringView(), StringView());
}

void BreakInContext(v8::Local<v8::Context> context) {
    v8_context::v8_context_data* data = v8_context::ContextData(context);
    if (data && data->inspector) data->inspector->BreakNow();
}

} // namespace v8_debugger

extern "C" {

using v8_debugger::InspectorClient;

V8InspectorClient v8_debugger_new(V8Isolate handle, V8Context box, V8DebuggerFrontCallback callback,
                                  void* user_data) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!isolate) return nullptr;
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = v8_global::BoxValue<v8::Context>(isolate, box);
    if (context.IsEmpty()) return nullptr;
    const v8::Context::Scope contextScope(context);
    auto* client = new InspectorClient(isolate, context, callback, user_data);
    if (v8_context::v8_context_data* data = v8_context::ContextData(context)) data->inspector = client;
    return client;
}

void v8_debugger_free(V8Isolate handle, V8Context box, V8InspectorClient handle_client) {
    auto* client = static_cast<InspectorClient*>(handle_client);
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!client || !isolate) return;
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = v8_global::BoxValue<v8::Context>(isolate, box);
    if (!context.IsEmpty()) {
        const v8::Context::Scope contextScope(context);
        v8_context::v8_context_data* data = v8_context::ContextData(context);
        if (data && data->inspector == client) data->inspector = nullptr;
    }
    delete client;
}

void v8_debugger_session_new(V8InspectorClient client, int32_t session_id) {
    if (client) static_cast<InspectorClient*>(client)->PostDebuggerMessage(session_id, u"#Debugger.connect");
}

void v8_debugger_session_free(V8InspectorClient client, int32_t session_id) {
    if (client)
        static_cast<InspectorClient*>(client)->PostDebuggerMessage(session_id, u"#Debugger.disconnect");
}

void v8_debugger_on_front_message(V8InspectorClient client, int32_t session_id, const char16_t* text,
                                  int32_t count) {
    if (!client) return;
    std::u16string copy;
    if (text && count > 0) copy.assign(text, static_cast<size_t>(count));
    static_cast<InspectorClient*>(client)->PostDebuggerMessage(session_id, std::move(copy));
}

uint8_t v8_debugger_wait_for_debugger_client(V8InspectorClient handle_client, uint8_t wait) {
    auto* client = static_cast<InspectorClient*>(handle_client);
    if (!client) return 0;
    if (wait) return client->WaitForDebugger();
    client->CancelWait();
    return 1;
}

} // extern "C"
