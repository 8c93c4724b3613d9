// The program's subscriber list for the two events of its client object: the server ended the
// connection, and a server message for the user. The session owns it; the main window subscribes.
// Everything runs on the main thread.
#pragma once

#include "Client/model/Client.EventDispatcher.h"

#include "Common/Common.Interfaces.h"

#include <QString>

#include <cstdint>

// The server message types the notifier tells of.
inline constexpr uint32_t ServerMessageConnectionTerminated = 100001;
inline constexpr uint32_t ServerMessageUserNotification = 100002;

// The two event interfaces use the dispatcher's first two slots: a notifier delivers nothing else.
class IOnClientConnectionTerminated : public virtual IUnknown {
public:
    static constexpr int32_t EventSlot = 0;
    static constexpr const char* IID = "{ED000000-D0C1-0000-0000-000000000021}";
    virtual void OnClientConnectionTerminated(TObject* AClient, const QString& ADescription) = 0;
};

class IOnServerMessageNotification : public virtual IUnknown {
public:
    static constexpr int32_t EventSlot = 1;
    static constexpr const char* IID = "{273AEB4A-5736-42FB-9614-8A951DA98086}";
    virtual void OnServerMessageNotification(TObject* AClient, const QString& AMessage, IParameters* AParams) = 0;
};

class TYRClientNotifier : public TEventDispatcher {
public:
    TYRClientNotifier() : TEventDispatcher(nullptr) {}
    // Every subscriber that offers the event's interface, in subscription order; one that raises
    // ends the pass and the exception reaches the caller.
    void DoClientConnectionTerminated(TObject* AClient, const QString& ADescription);
    void DoServerMessageNotification(TObject* AClient, const QString& AMessage, IParameters* AParams);
    // Subscribers are called in the order they subscribed.
    void Subscribe(IUnknown* ASync) { TEventDispatcher::Subscribe(ASync, true); }
    using TEventDispatcher::Unsubscribe;
};
