// The subscriber list of a record or record set: counted references in delivery order, an enable
// flag and a lock counter. What is delivered, and to which interface, is the business of the
// dispatchers built on it (Client.Data.EventDispatcher, Client.DataRecord.EventDispatcher).
//
// Delivery fixes the number of positions when it starts and reads every position from the list as
// it is at that moment, so a subscription or unsubscription during a delivery shifts which
// subscribers that delivery reaches. A subscriber that leaves during a delivery is kept alive until
// the outermost delivery ends, so that a subscriber may unsubscribe itself from inside its handler.
// Everything runs on the script (main) thread; nothing is locked.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The owner of a dispatcher (a record or a record set): tells whether its events are locked.
class IEventDispatcherOwner : public virtual IUnknown {
public:
    static constexpr const char* IID = "{8F742990-5A6A-4070-9475-358D928CC504}";
    virtual bool GetLockEvents() = 0;
};

// The number of event interfaces that a subscriber may implement; each has a slot below it.
inline constexpr int32_t EventInterfaceCount = 34;

class TEventDispatcher {
public:
    explicit TEventDispatcher(IEventDispatcherOwner* AOwner);
    virtual ~TEventDispatcher();
    TEventDispatcher(const TEventDispatcher&) = delete;
    TEventDispatcher& operator=(const TEventDispatcher&) = delete;

    // An interface already in the list stays where it is; otherwise a high-priority subscriber is
    // appended, any other inserted at the front.
    void Subscribe(IUnknown* ASync, bool AHighPriority);
    void Unsubscribe(IUnknown* ASync);

    int32_t GetRegisteredCount() const { return int32_t(fEventList.size()); }
    bool GetLocked() const;
    // 0 while disabled or locked, else the number of subscribers.
    int32_t GetCount() const;
    // The subscriber at that position; none outside the current list.
    IUnknown* GetSyncs(int32_t AIndex) const;
    // Raises "LockEvents is negative" when an unlock takes the counter below 0.
    void SetLocked(bool AValue);
    int32_t LockCount() const { return fLockCount; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool AValue) { fEnabled = AValue; }
    IEventDispatcherOwner* Owner() const { return fOwner; }

    // The properties by their names.
    int32_t Count() const { return GetCount(); }
    int32_t RegisteredCount() const { return GetRegisteredCount(); }
    bool Locked() const { return GetLocked(); }
    IUnknown* Syncs(int32_t AIndex) const { return GetSyncs(AIndex); }

    // Delivers to positions 0 .. ACount - 1 every subscriber that implements I (I::EventSlot names
    // its slot).
    template <class I, class F> void Deliver(int32_t ACount, F&& ACall) {
        const TDeliveryScope scope(*this);
        for (int32_t i = 0; i < ACount; ++i)
            if (I* sync = Cast<I>(i)) ACall(sync);
    }
    // The same from position ACount - 1 down to 0 (destroy notifications).
    template <class I, class F> void DeliverBackwards(int32_t ACount, F&& ACall) {
        const TDeliveryScope scope(*this);
        for (int32_t i = ACount - 1; i >= 0; --i)
            if (I* sync = Cast<I>(i)) ACall(sync);
    }

private:
    // One subscriber and what it was found to implement: an interface is looked for once per
    // subscriber, on its first delivery of an event of that interface.
    // The interface of the last delivery stays beside the reference, so that a run of one event
    // reads nothing but the entry.
    struct TEntry {
        TRef<IUnknown> fSync;
        void* fLastCast = nullptr;
        int32_t fLastSlot = -1;
        uint64_t fKnown = 0;
        std::unique_ptr<void*[]> fCasts;
    };
    class TDeliveryScope {
    public:
        explicit TDeliveryScope(TEventDispatcher& ADispatcher) : fDispatcher(ADispatcher) {
            ++fDispatcher.fDelivering;
        }
        ~TDeliveryScope() {
            if (--fDispatcher.fDelivering == 0) fDispatcher.fLeft.clear();
        }
        TDeliveryScope(const TDeliveryScope&) = delete;
        TDeliveryScope& operator=(const TDeliveryScope&) = delete;

    private:
        TEventDispatcher& fDispatcher;
    };

    template <class I> I* Cast(int32_t AIndex) {
        static_assert(I::EventSlot >= 0 && I::EventSlot < EventInterfaceCount);
        if (size_t(AIndex) >= fEventList.size()) return nullptr;
        TEntry& entry = fEventList[size_t(AIndex)];
        if (entry.fLastSlot == I::EventSlot) return static_cast<I*>(entry.fLastCast);
        constexpr uint64_t bit = uint64_t(1) << I::EventSlot;
        if (!(entry.fKnown & bit)) {
            if (!entry.fCasts) entry.fCasts = std::make_unique<void*[]>(EventInterfaceCount);
            entry.fCasts[I::EventSlot] = static_cast<void*>(dynamic_cast<I*>(entry.fSync.get()));
            entry.fKnown |= bit;
        }
        entry.fLastSlot = I::EventSlot;
        entry.fLastCast = entry.fCasts[I::EventSlot];
        return static_cast<I*>(entry.fLastCast);
    }
    int32_t IndexOf(IUnknown* ASync) const;

    IEventDispatcherOwner* fOwner; // weak: the owner frees the dispatcher
    std::vector<TEntry> fEventList;
    bool fEnabled = true;
    int32_t fLockCount = 0;
    // Deliveries running, and the subscribers that left during them.
    int32_t fDelivering = 0;
    std::vector<TRef<IUnknown>> fLeft;
};
