// Script sessions: "Session" logs a second client session in with a system address, user name and
// password that a script gives, and "SessionContext" makes such a session the current one of the
// engine's session stack until it is closed, so that every host call of the scripts works as that
// user meanwhile. Everything runs on the script thread.
#pragma once

#include "Client/v8/v8.Members.h"

#include <QString>

#include <memory>

class TSession;

class TSessionJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TSessionJS)
public:
    // Logs a clone of the context's current session in; a failed login raises and leaves nothing.
    TSessionJS(Tv8Context* context, const QString& system, const QString& user, const QString& password);
    // Logs the clone out and frees it.
    ~TSessionJS() override;

    bool _valid() const;
    TSession* Session() const { return _session.get(); }

    Tv8Context* _context;
    std::unique_ptr<TSession> _session;
};

class TSessionContextJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TSessionContextJS)
public:
    // Pushes the session of the Session object on the stack; a missing one is refused.
    TSessionContextJS(Tv8Context* context, TSessionJS* session);
    ~TSessionContextJS() override;

    // Pops the session pushed, once; later calls do nothing.
    void _close();
    bool IsOpen() const { return _session != nullptr; }

    Tv8Context* _context;
    TSession* _session = nullptr;
    // The Session object stays alive while its session is on the stack.
    TRef<TSessionJS> _owner;
};
