// Server messages: the small notices that the server pushes to a client between responses, or that
// a client posts to other sessions through the server, each a numeric type, a text and a parameter
// list. A message travels as its serializer JSON text (ToString / FromString); sessions hand received
// messages to their subscribers through an event dispatcher.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Parameters.h"

#include <QString>

#include <cstdint>

class ISession;

// The message types that the system sends.
// The session was ended by another session, or the server refused a request because its connection
// was invalidated (error code 159): the client switches its keep-alive off and reports the
// connection as terminated.
inline constexpr uint32_t ServerMessageSessionEnded = 100001;
// A text posted by a user or a script to a session, a user or a computer, forwarded by the server.
inline constexpr uint32_t ServerMessageText = 100002;
// The server's own word that an app's record or files changed (a committed save, an installed
// update): the text is the app's id, empty when any app may have changed. A client loads the new
// modules of the app at its next start. Only the server's own work and administrators post it.
inline constexpr uint32_t ServerMessageAppsChanged = 100003;

class IServerMessage : public virtual IUnknown {
public:
    virtual uint32_t Type() = 0;
    virtual QString Message() = 0;
    // The message's own list, filled in place.
    virtual TRef<IParameters> Params() = 0;
    // Loads type, text and parameters from the JSON text; members that the text lacks are reset
    // (type 0, empty text, no parameters). A text that is not a JSON object raises the serializer's
    // error and leaves the message as it was.
    virtual void FromString(const QString& s) = 0;
    // {"_type":..., "_message":..., "_params":[...]}, a type of 0, an empty text and an empty list
    // left out.
    virtual QString ToString() = 0;
};

class TServerMessage : public TInterfacedObject, public virtual IServerMessage {
    Q_GADGET
    QV_OBJECT(TServerMessage)
    Q_PROPERTY(quint32 _type MEMBER fType)
    Q_PROPERTY(QString _message MEMBER fMessage)
    Q_PROPERTY(TParameters* _params READ GetParams)
public:
    TServerMessage();
    TServerMessage(uint32_t AType, const QString& AMessage);

    uint32_t Type() override { return fType; }
    QString Message() override { return fMessage; }
    TRef<IParameters> Params() override { return TRef<IParameters>(fParams.get()); }
    void FromString(const QString& s) override;
    QString ToString() override;

    TParameters* GetParams() const { return fParams.get(); }

private:
    uint32_t fType = 0;
    QString fMessage;
    TRef<TParameters> fParams;
};

// Implemented by whoever wants to be told of server messages (the client session object, the
// server-side connection). GUID {DA000000-D0C1-0000-0000-ABABDDD12302}.
class IOnServerMessage : public virtual IUnknown {
public:
    // The session that received the message and the message, both lent for the call.
    virtual void OnServerMessage(ISession* ASession, IServerMessage* AMsg) = 0;
};

class IEventDispatcher : public virtual IBaseInterface {
public:
    // Appends the subscriber unless it is subscribed already.
    virtual void Subscribe(IUnknown* ASync) = 0;
    virtual void Unsubscribe(IUnknown* ASync) = 0;
};

class ISessionEventDispatcher : public virtual IEventDispatcher {
public:
    // Calls OnServerMessage on every subscriber that supports IOnServerMessage, in subscription
    // order; other subscribers are skipped.
    virtual void DoServerMessage(IServerMessage* AMsg) = 0;
};

// The subscriber list of a session, safe to use from several threads. Subscribers are held by
// counted references; the session is not, since it owns the dispatcher.
class TSessionEventDispatcher : public TInterfacedObject, public virtual ISessionEventDispatcher {
    Q_GADGET
    QV_OBJECT(TSessionEventDispatcher)
public:
    explicit TSessionEventDispatcher(ISession* ASession = nullptr) : fSession(ASession) {}

    void Subscribe(IUnknown* ASync) override;
    void Unsubscribe(IUnknown* ASync) override;
    void DoServerMessage(IServerMessage* AMsg) override;

    ISession* Session() const noexcept { return fSession; }
    void SetSession(ISession* value) noexcept { fSession = value; }
    int32_t Count() const { return fEventList.Count(); }

private:
    ISession* fSession;
    TThreadInterfaceList<IUnknown> fEventList;
};
