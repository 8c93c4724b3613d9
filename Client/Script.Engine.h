// The session's script engine and its current context: creating and destroying them, the
// registration pass that publishes the script API, pumping, the debugger controls and the lookup
// of the script class of a host object. One per session, made on first use and owned by the
// session (TSession::fScripts), which releases it at logout and when it ends. Main thread only.
#pragma once

#include "Client.Session.h"

#include <QString>

#include <cstdint>

class Tv8Engine;
class Tv8Context;
class Tv8Debugger;

class TSessionScripts : public TSession::TScripts {
public:
    // The session's script side, made on the first call.
    static TSessionScripts& Of(TSession& ASession);

    explicit TSessionScripts(TSession& ASession);
    ~TSessionScripts() override;
    // Destroys the context, then the engine (a clone keeps its origin's engine).
    void Release() override;

    void JSEngineCreate();
    void JSEngineDestroy();
    // The registration pass: every class and global function of the script API on the engine;
    // refused while a context exists.
    void JSExportClasses();
    void JSContextCreate(bool ADebug);
    void JSContextDestroy();
    bool JSContextCreated() const;
    void JSContextProcessMessages(bool AHighPriority);
    void JSDebuggerStart(int32_t AWaitTimeout);
    void JSDebuggerStop();
    bool JSDebuggerWaitForDebuggerClient();
    void JSDebuggerWaitForDebuggerClientStop();
    bool JSDebuggerWaitingForDebuggerClient();
    int32_t JSObjectCount() const;
    void JSCheck();

    Tv8Engine* Engine() const { return fJavaScriptEngine; }
    Tv8Context* Context() const;

private:
    TSession& fSession;
    Tv8Engine* fJavaScriptEngine = nullptr;
    Tv8Debugger* fJavaScriptDebugger = nullptr;
};
