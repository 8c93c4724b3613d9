#include "Script.Engine.h"

#include "Common.SysUtils.h"
#include "v8.h"

namespace {
[[noreturn]] void NotYet() {
    throw Exception(QStringLiteral("The session's script engine is not available in this build."));
}
} // namespace

TSessionScripts& TSessionScripts::Of(TSession& ASession) {
    if (!ASession.fScripts) ASession.fScripts = std::make_unique<TSessionScripts>(ASession);
    return static_cast<TSessionScripts&>(*ASession.fScripts);
}

TSessionScripts::TSessionScripts(TSession& ASession) : fSession(ASession) {}

TSessionScripts::~TSessionScripts() = default;

void TSessionScripts::Release() {}

void TSessionScripts::JSEngineCreate() { NotYet(); }
void TSessionScripts::JSEngineDestroy() {}
void TSessionScripts::JSExportClasses() { NotYet(); }
void TSessionScripts::JSContextCreate(bool) { NotYet(); }
void TSessionScripts::JSContextDestroy() {}
bool TSessionScripts::JSContextCreated() const { return false; }
void TSessionScripts::JSContextProcessMessages(bool) {}
void TSessionScripts::JSDebuggerStart(int32_t) { NotYet(); }
void TSessionScripts::JSDebuggerStop() {}
bool TSessionScripts::JSDebuggerWaitForDebuggerClient() { return false; }
void TSessionScripts::JSDebuggerWaitForDebuggerClientStop() {}
bool TSessionScripts::JSDebuggerWaitingForDebuggerClient() { return false; }
int32_t TSessionScripts::JSObjectCount() const { return 0; }
void TSessionScripts::JSCheck() { NotYet(); }
Tv8Context* TSessionScripts::Context() const { return nullptr; }
