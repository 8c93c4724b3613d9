// The subscriber list of a record or record set: counted references in delivery order, an enable
// flag and a lock counter.
#include "Client/model/Client.EventDispatcher.h"

TEventDispatcher::TEventDispatcher(IEventDispatcherOwner* AOwner) : fOwner(AOwner) {}

TEventDispatcher::~TEventDispatcher() {
    // Subscribers are released after this body, when the owner may be half destroyed; with the
    // pointer cleared, GetLocked no longer calls it.
    fOwner = nullptr;
}

int32_t TEventDispatcher::IndexOf(IUnknown* ASync) const {
    for (size_t i = 0; i < fEventList.size(); ++i)
        if (fEventList[i].fSync.get() == ASync) return int32_t(i);
    return -1;
}

void TEventDispatcher::Subscribe(IUnknown* ASync, bool AHighPriority) {
    if (!ASync || IndexOf(ASync) >= 0) return;
    TEntry entry;
    entry.fSync = ASync;
    // Subscribing A, then B, then H with high priority gives B, A, H: Deliver reaches H last,
    // DeliverBackwards first.
    if (AHighPriority)
        fEventList.push_back(std::move(entry));
    else
        fEventList.insert(fEventList.begin(), std::move(entry));
}

void TEventDispatcher::Unsubscribe(IUnknown* ASync) {
    const int32_t i = IndexOf(ASync);
    if (i < 0) return;
    // Taken out before the erase, so that a last release, which may run the subscriber's
    // destructor, happens once the list is whole again.
    TRef<IUnknown> left = std::move(fEventList[size_t(i)].fSync);
    fEventList.erase(fEventList.begin() + i);
    // A subscriber may be leaving from inside its own handler.
    if (fDelivering > 0) fLeft.push_back(std::move(left));
}

bool TEventDispatcher::GetLocked() const {
    return fLockCount >= 1 || (fOwner && fOwner->GetLockEvents());
}

int32_t TEventDispatcher::GetCount() const {
    // Passed as the count of a delivery, 0 means that no subscriber is reached.
    if (!fEnabled || GetLocked()) return 0;
    return GetRegisteredCount();
}

IUnknown* TEventDispatcher::GetSyncs(int32_t AIndex) const {
    if (AIndex < 0 || size_t(AIndex) >= fEventList.size()) return nullptr;
    return fEventList[size_t(AIndex)].fSync.get();
}

void TEventDispatcher::SetLocked(bool AValue) {
    // Checked before it is stored: an unlock at 0 gives -1, raises, and leaves the counter at 0.
    const int32_t count = fLockCount + (AValue ? 1 : -1);
    Assert(count >= 0, "LockEvents is negative");
    fLockCount = count;
}
