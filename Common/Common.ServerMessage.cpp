// Server messages: the small notices that the server pushes to a client between responses, or that
// a client posts to other sessions through the server.
#include "Common/Common.ServerMessage.h"

#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// TServerMessage

TServerMessage::TServerMessage() : fParams(MakeRef<TParameters>()) {}

TServerMessage::TServerMessage(uint32_t AType, const QString& AMessage)
    : fType(AType), fMessage(AMessage), fParams(MakeRef<TParameters>()) {}

void TServerMessage::FromString(const QString& s) {
    // Read into a message of its own first: a damaged text must not cost the values held. The
    // parameter list is then refilled in place, since holders of Params keep seeing this one.
    TServerMessage read;
    StringToObject(s, &read, SerializeReadOptions);
    fType = read.fType;
    fMessage = std::move(read.fMessage);
    fParams->Clear();
    fParams->Append(read.fParams.get());
}

QString TServerMessage::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

// ---------------------------------------------------------------------------------------------
// TSessionEventDispatcher

void TSessionEventDispatcher::Subscribe(IUnknown* ASync) {
    if (!ASync) return;
    const TRef<IUnknown> sync(ASync);
    // The test and the append under one write lock, so that two threads subscribing the same
    // object at once add it once.
    fEventList.Lock(false);
    const TScopeGuard unlock([this] { fEventList.Unlock(false); });
    if (!fEventList.Exists(sync)) fEventList.Add(sync);
}

void TSessionEventDispatcher::Unsubscribe(IUnknown* ASync) {
    if (!ASync) return;
    fEventList.Remove(TRef<IUnknown>(ASync));
}

void TSessionEventDispatcher::DoServerMessage(IServerMessage* AMsg) {
    // A snapshot: a subscriber may unsubscribe (or subscribe another) from its handler, and the
    // list's lock must not be held while foreign code runs.
    const std::vector<TRef<IUnknown>> subscribers = fEventList.ToArray();
    const TRef<IServerMessage> keep(AMsg);
    for (const TRef<IUnknown>& sync : subscribers)
        if (const TRef<IOnServerMessage> handler = Supports<IOnServerMessage>(sync))
            handler->OnServerMessage(fSession, AMsg);
}

#include "moc_Common.ServerMessage.cpp"
