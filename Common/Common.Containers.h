// Smart pointer, locks and generic containers of the unit Common.Classes.
#pragma once

#include "Common/Common.Classes.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Frees an object that a container or smart pointer owns: through Free for the system's objects
// (so that BeforeDestruction is heard), else by delete.
template <class T> void FreeOwnedObject(T* obj) {
    if constexpr (std::is_base_of_v<TObject, T>) {
        if (obj) obj->Free();
    } else {
        delete obj;
    }
}

// ---------------------------------------------------------------------------------------------
// Smart pointer

// A pointer that owns what it points at only when told so: the streams that an object frees "when
// its flag says so" keep that flag's meaning, with the ownership held by a unique_ptr.
template <class T> class TMaybeOwned {
public:
    TMaybeOwned() = default;
    TMaybeOwned(const TMaybeOwned&) = delete;
    TMaybeOwned& operator=(const TMaybeOwned&) = delete;

    T* get() const noexcept { return fPtr; }
    T* operator->() const noexcept { return fPtr; }
    explicit operator bool() const noexcept { return fPtr != nullptr; }
    bool owns() const noexcept { return fOwned != nullptr; }
    // Points at p, owning it when `own` says so; what was owned before (and is not p) is freed.
    void reset(T* p = nullptr, bool own = false) {
        if (fOwned.get() == p) {
            if (!own) (void)fOwned.release();
        } else {
            fOwned.reset(own ? p : nullptr);
        }
        fPtr = p;
    }
    // Takes over or gives up the ownership of what it points at.
    void set_owns(bool own) {
        if (own && !fOwned) fOwned.reset(fPtr);
        if (!own) (void)fOwned.release();
    }
    // Hands what it points at to the caller, who owns it from then on.
    T* release() noexcept {
        (void)fOwned.release();
        return std::exchange(fPtr, nullptr);
    }

private:
    T* fPtr = nullptr;
    std::unique_ptr<T> fOwned;
};

// The ownership token of a smart pointer to an object that is not counted itself: freeing the
// destroyer frees the object, unless a Detach took the object back first.
template <class T> class TSmartPointerDestroyer : public TInterfacedObject {
public:
    explicit TSmartPointerDestroyer(T* obj) noexcept : fObj(obj) {}
    ~TSmartPointerDestroyer() override { FreeOwnedObject(std::exchange(fObj, nullptr)); }

    T* fObj;
};

// An owning pointer value whose copies share one counted token. A TInterfacedObject descendant is
// its own token; any other object is owned through a TSmartPointerDestroyer. The object goes with
// the token's last reference.
template <class T> class TSmartPointer {
public:
    TSmartPointer() noexcept = default;
    TSmartPointer(std::nullptr_t) noexcept {}
    TSmartPointer(T* obj) { Attach(obj); }
    TSmartPointer(const TSmartPointer&) = default;
    TSmartPointer(TSmartPointer&& other) noexcept
        : _obj(std::exchange(other._obj, nullptr)), _intf(std::move(other._intf)) {}
    TSmartPointer& operator=(const TSmartPointer&) = default;
    TSmartPointer& operator=(TSmartPointer&& other) noexcept {
        if (this == &other) return *this;
        _intf = std::move(other._intf);
        _obj = std::exchange(other._obj, nullptr);
        return *this;
    }

    static TSmartPointer From(T* obj) { return TSmartPointer(obj); }
    // Creates a T with its default constructor and owns it.
    static TSmartPointer Make() { return TSmartPointer(new T()); }

    TSmartPointer& operator=(T* obj) {
        Attach(obj);
        return *this;
    }
    TSmartPointer& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    // Owns obj in place of the current object; the old token is released first, which may free the
    // old object. Attaching the object already held changes nothing (releasing first would free
    // the very object about to be owned).
    void Attach(T* obj) {
        if (obj && obj == _obj && _intf) return;
        Release();
        if (!obj) return;
        if (TInterfacedObject* counted = AsCounted(obj))
            _intf = counted;
        else
            _intf = new TSmartPointerDestroyer<T>(obj);
        _obj = obj;
    }

    // Drops this value's hold; the object is freed when this was the last holder.
    void Release() noexcept {
        _obj = nullptr;
        _intf.Reset();
    }

    // Gives up ownership without freeing. A counted object comes with the reference this value held,
    // which the caller now owns; a plain object is no longer freed by the other copies either.
    T* Detach() noexcept {
        T* obj = std::exchange(_obj, nullptr);
        if (!_intf) return obj;
        if (_intf.get() == AsCounted(obj)) {
            _intf.Detach();
        } else {
            static_cast<TSmartPointerDestroyer<T>*>(_intf.get())->fObj = nullptr;
            _intf.Reset();
        }
        return obj;
    }

    T* get() const noexcept { return _obj; }
    T* operator->() const noexcept { return _obj; }
    T& operator*() const noexcept { return *_obj; }
    operator T*() const noexcept { return _obj; }
    explicit operator bool() const noexcept { return _obj != nullptr; }
    bool operator!() const noexcept { return _obj == nullptr; }
    bool operator==(T* obj) const noexcept { return _obj == obj; }
    bool operator==(std::nullptr_t) const noexcept { return _obj == nullptr; }
    // True while the value holds a token.
    bool Assigned() const noexcept { return bool(_intf); }

private:
    T* _obj = nullptr;
    TRef<TInterfacedObject> _intf;

    static TInterfacedObject* AsCounted(T* obj) noexcept {
        if constexpr (std::is_base_of_v<TInterfacedObject, T>)
            return obj;
        else if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<TInterfacedObject*>(obj);
        else
            return nullptr;
    }
};

// Wraps an object in a smart pointer typed as T; the object must be a T.
template <class T, class U> TSmartPointer<T> AsSmartPointer(U* obj) {
    return TSmartPointer<T>(obj ? &dynamic_cast<T&>(*obj) : nullptr);
}
template <class T, class U> TSmartPointer<T> AsPtr(U* obj) {
    return AsSmartPointer<T>(obj);
}

// ---------------------------------------------------------------------------------------------
// Reader/writer lock

// A reader/writer lock whose write side the holding thread may take again, and inside which that
// thread may also read. The read side is not reentrant into a write: a thread that only reads must
// not begin writing.
class TRecursiveLightweightMREW {
public:
    TRecursiveLightweightMREW() = default;
    TRecursiveLightweightMREW(const TRecursiveLightweightMREW&) = delete;
    TRecursiveLightweightMREW& operator=(const TRecursiveLightweightMREW&) = delete;

    void BeginRead() {
        if (!IsWriter()) fRWLock.lock_shared();
    }
    void EndRead() {
        if (!IsWriter()) fRWLock.unlock_shared();
    }
    void BeginWrite() {
        if (IsWriter()) {
            ++fWriteCount;
            return;
        }
        fRWLock.lock();
        fWriteThread.store(CurrentThreadId(), std::memory_order_relaxed);
        fWriteCount = 1;
    }
    void EndWrite() {
        if (!IsWriter())
            throw Exception(QStringLiteral("Cannot call LightweightMREWEx.EndWrite() before BeginWrite()"));
        if (--fWriteCount > 0) return;
        fWriteThread.store(0, std::memory_order_relaxed);
        fRWLock.unlock();
    }
    bool TryBeginWrite() {
        if (IsWriter()) {
            ++fWriteCount;
            return true;
        }
        if (!fRWLock.try_lock()) return false;
        fWriteThread.store(CurrentThreadId(), std::memory_order_relaxed);
        fWriteCount = 1;
        return true;
    }

    // The standard lock names, so that std::lock_guard, std::unique_lock and std::shared_lock
    // take this lock.
    void lock() { BeginWrite(); }
    void unlock() { EndWrite(); }
    bool try_lock() { return TryBeginWrite(); }
    void lock_shared() { BeginRead(); }
    void unlock_shared() { EndRead(); }
    bool try_lock_shared() { return IsWriter() || fRWLock.try_lock_shared(); }

private:
    std::shared_mutex fRWLock;
    // Read by every thread without the lock, but only ever equal to a caller's own id while that
    // caller holds the write side, so relaxed order is enough.
    std::atomic<uint32_t> fWriteThread{0};
    int32_t fWriteCount = 0; // touched by the writer only

    bool IsWriter() const noexcept {
        return fWriteThread.load(std::memory_order_relaxed) == CurrentThreadId();
    }

    // A small id per thread, never 0, far cheaper to compare than std::thread::id.
    static uint32_t CurrentThreadId() noexcept {
        static std::atomic<uint32_t> next{0};
        thread_local const uint32_t id = next.fetch_add(1, std::memory_order_relaxed) + 1;
        return id;
    }
};

// ---------------------------------------------------------------------------------------------
// The generic list and dictionary underneath the families below

// What happened to an item of a generic list or a value of a dictionary (the persistent collection
// has its own TCollectionNotification).
enum class TListNotification { cnAdded, cnRemoved, cnExtracted };

template <class E> using TComparison = std::function<int(const E&, const E&)>;

[[noreturn]] inline void RaiseListIndexError() {
    throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

// A list of values that reports every item added, removed or extracted through OnNotify. Positions
// are checked: a bad one raises EArgumentOutOfRangeException.
template <class T> class TList {
public:
    using TNotifyEvent = std::function<void(const T&, TListNotification)>;
    TNotifyEvent OnNotify;

    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() { Clear(); }

    int32_t Count() const noexcept { return int32_t(fItems.size()); }
    const T& operator[](int32_t i) const {
        Check(i, Count());
        return fItems[size_t(i)];
    }
    const T& First() const { return (*this)[0]; }
    const T& Last() const { return (*this)[Count() - 1]; }

    void Set(int32_t i, T value) {
        Check(i, Count());
        T old = std::exchange(fItems[size_t(i)], std::move(value));
        Notify(old, TListNotification::cnRemoved);
        Notify(fItems[size_t(i)], TListNotification::cnAdded);
    }
    int32_t Add(T value) {
        fItems.push_back(std::move(value));
        Notify(fItems.back(), TListNotification::cnAdded);
        return Count() - 1;
    }
    void Insert(int32_t i, T value) {
        Check(i, Count() + 1);
        const auto it = fItems.insert(fItems.begin() + i, std::move(value));
        Notify(*it, TListNotification::cnAdded);
    }
    void Delete(int32_t i) { Notify(Take(i), TListNotification::cnRemoved); }
    // Removes the item at i and hands it to the caller.
    T ExtractAt(int32_t i) {
        T item = Take(i);
        Notify(item, TListNotification::cnExtracted);
        return item;
    }
    int32_t Remove(const T& value) {
        const int32_t i = IndexOf(value);
        if (i >= 0) Delete(i);
        return i;
    }
    void Clear() { TakeItems(); }
    // Empties the list and hands its items to the caller, each reported as removed.
    std::vector<T> TakeItems() {
        std::vector<T> items = std::exchange(fItems, {});
        for (const T& item : items)
            Notify(item, TListNotification::cnRemoved);
        return items;
    }
    // Puts `items` in the list's place and hands the old ones back in `items`; each old item is
    // reported as removed, each new one as added. Nothing is allocated: only a notification
    // handler can raise.
    void SwapItems(std::vector<T>& items) {
        fItems.swap(items);
        for (const T& item : items)
            Notify(item, TListNotification::cnRemoved);
        for (const T& item : fItems)
            Notify(item, TListNotification::cnAdded);
    }

    int32_t IndexOf(const T& value) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i] == value) return int32_t(i);
        return -1;
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }

    void Exchange(int32_t i, int32_t j) {
        Check(i, Count());
        Check(j, Count());
        std::swap(fItems[size_t(i)], fItems[size_t(j)]);
    }
    void Move(int32_t from, int32_t to) {
        Check(from, Count());
        Check(to, Count());
        const auto first = fItems.begin();
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    }
    // Quicksort on the comparison (not stable).
    void Sort(const TComparison<T>& comparison) {
        if (fItems.size() > 1) QuickSort(0, Count() - 1, comparison);
    }

    std::vector<T> ToArray() const { return fItems; }
    const std::vector<T>& List() const noexcept { return fItems; }
    std::vector<T>* PList() noexcept { return &fItems; }
    auto begin() const noexcept { return fItems.begin(); }
    auto end() const noexcept { return fItems.end(); }

private:
    std::vector<T> fItems;

    static void Check(int32_t i, int32_t limit) {
        if (i < 0 || i >= limit) RaiseListIndexError();
    }
    void Notify(const T& item, TListNotification action) {
        if (OnNotify) OnNotify(item, action);
    }
    T Take(int32_t i) {
        Check(i, Count());
        T item = std::move(fItems[size_t(i)]);
        fItems.erase(fItems.begin() + i);
        return item;
    }
    void QuickSort(int32_t lo, int32_t hi, const TComparison<T>& comparison) {
        int32_t i;
        do {
            i = lo;
            int32_t j = hi;
            const T pivot = fItems[size_t(lo) + size_t(hi - lo) / 2];
            do {
                // The bounds only matter for a comparison that contradicts itself; a consistent
                // one stops at the pivot anyway.
                while (i < hi && comparison(fItems[size_t(i)], pivot) < 0)
                    ++i;
                while (j > lo && comparison(fItems[size_t(j)], pivot) > 0)
                    --j;
                if (i <= j) {
                    std::swap(fItems[size_t(i)], fItems[size_t(j)]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (lo < j) QuickSort(lo, j, comparison);
            lo = i;
        } while (i < hi);
    }
};

// A hash dictionary whose descendants hear of every value that comes (cnAdded), goes (cnRemoved:
// removal, replacement, clearing) or is taken out by ExtractPair (cnExtracted). A descendant that
// overrides ValueNotify must Clear in its own destructor, since the base's cannot reach it.
template <class K, class V> class TDictionary {
public:
    TDictionary() = default;
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;
    virtual ~TDictionary() { Clear(); }

    int32_t Count() const noexcept { return int32_t(fItems.size()); }

    // Raises EListError "Duplicates not allowed" when the key is there already.
    void Add(const K& key, V value) {
        const auto [it, added] = fItems.try_emplace(key, std::move(value));
        if (!added) throw EListError(QStringLiteral("Duplicates not allowed"));
        ValueNotify(it->second, TListNotification::cnAdded);
    }
    void AddOrSetValue(const K& key, V value) {
        const auto [it, added] = fItems.try_emplace(key, std::move(value));
        if (added) return ValueNotify(it->second, TListNotification::cnAdded);
        // Storing the value a key already holds changes nothing; reporting it as removed would let
        // an owning dictionary free the value it keeps.
        if constexpr (std::equality_comparable<V>)
            if (it->second == value) return;
        V old = std::exchange(it->second, std::move(value));
        ValueNotify(old, TListNotification::cnRemoved);
        ValueNotify(it->second, TListNotification::cnAdded);
    }
    void Remove(const K& key) {
        const auto it = fItems.find(key);
        if (it == fItems.end()) return;
        V old = std::move(it->second);
        fItems.erase(it);
        ValueNotify(old, TListNotification::cnRemoved);
    }
    // Takes the key's value out without it counting as removed; a missing key gives V().
    std::pair<K, V> ExtractPair(const K& key) {
        const auto it = fItems.find(key);
        if (it == fItems.end()) return {key, V()};
        std::pair<K, V> pair(key, std::move(it->second));
        fItems.erase(it);
        ValueNotify(pair.second, TListNotification::cnExtracted);
        return pair;
    }
    void Clear() {
        auto items = std::exchange(fItems, {});
        for (const auto& item : items)
            ValueNotify(item.second, TListNotification::cnRemoved);
    }

    bool TryGetValue(const K& key, V& value) const {
        const auto it = fItems.find(key);
        if (it == fItems.end()) return false;
        value = it->second;
        return true;
    }
    // Raises EListError "Item not found" for a missing key.
    const V& Items(const K& key) const {
        const auto it = fItems.find(key);
        if (it == fItems.end()) throw EListError(QStringLiteral("Item not found"));
        return it->second;
    }
    bool ContainsKey(const K& key) const { return fItems.find(key) != fItems.end(); }
    bool ContainsValue(const V& value) const {
        for (const auto& item : fItems)
            if (item.second == value) return true;
        return false;
    }
    std::vector<K> Keys() const {
        std::vector<K> keys;
        keys.reserve(fItems.size());
        for (const auto& item : fItems)
            keys.push_back(item.first);
        return keys;
    }
    std::vector<V> Values() const {
        std::vector<V> values;
        values.reserve(fItems.size());
        for (const auto& item : fItems)
            values.push_back(item.second);
        return values;
    }
    auto begin() const noexcept { return fItems.begin(); }
    auto end() const noexcept { return fItems.end(); }

protected:
    virtual void ValueNotify(const V& value, TListNotification action) {}

private:
    std::unordered_map<K, V> fItems;
};

// ---------------------------------------------------------------------------------------------
// List families

template <class T> using TFuncIs = std::function<bool(T*)>;
template <class T> using TFuncFor = std::function<void(T*, int32_t)>;
template <class T> using IFuncIs = std::function<bool(const TRef<T>&)>;
template <class T> using IFuncFor = std::function<void(const TRef<T>&)>;

// What the list families share for one thread at a time: reading, searching, reordering.
template <class E> class TCustomList : public TObject {
public:
    using TNotifyEvent = typename TList<E>::TNotifyEvent;

    int32_t Count() const noexcept { return fList.Count(); }
    const E& Get(int32_t i) const { return fList[i]; }
    const E& operator[](int32_t i) const { return fList[i]; }
    int32_t IndexOf(const E& value) const { return fList.IndexOf(value); }
    bool Exists(const E& value) const { return fList.Contains(value); }
    void Exchange(int32_t i, int32_t j) { fList.Exchange(i, j); }
    void Move(int32_t from, int32_t to) { fList.Move(from, to); }
    void Sort(const TComparison<E>& comparison) { fList.Sort(comparison); }
    std::vector<E> ToArray() const { return fList.ToArray(); }
    const E& First() const { return fList.First(); }
    const E& Last() const { return fList.Last(); }
    const std::vector<E>& List() const noexcept { return fList.List(); }
    auto begin() const noexcept { return fList.begin(); }
    auto end() const noexcept { return fList.end(); }
    TNotifyEvent& OnNotify() noexcept { return fList.OnNotify; }

    template <class Pred> E Find(const Pred& predicate) const {
        for (const E& item : fList)
            if (predicate(item)) return item;
        return E();
    }

protected:
    TList<E> fList;
};

// What the two families of object pointers share. They differ only in what happens to an object
// when it comes into the list (Derived::Acquire) and when it leaves it (Derived::Dispose); Detach
// takes an object out with neither.
template <class T, class Derived> class TCustomObjectList : public TCustomList<T*> {
public:
    void Set(int32_t i, T* value) {
        T* old = this->fList[i];
        if (old == value) return;
        Derived::Acquire(value);
        this->fList.Set(i, value);
        Self().Dispose(old);
    }
    int32_t Add(T* value) {
        Derived::Acquire(value);
        return this->fList.Add(value);
    }
    T* AddSelf(T* value) {
        Add(value);
        return value;
    }
    void Insert(int32_t i, T* value) {
        if (i < 0 || i > this->Count()) RaiseListIndexError();
        Derived::Acquire(value);
        this->fList.Insert(i, value);
    }
    T* InsertSelf(int32_t i, T* value) {
        Insert(i, value);
        return value;
    }
    // From the last to the first.
    void Clear() {
        std::vector<T*> items = this->fList.TakeItems();
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            Self().Dispose(*it);
    }
    void Delete(int32_t i) {
        T* old = this->fList[i];
        this->fList.Delete(i);
        Self().Dispose(old);
    }
    // Every match, from the last to the first.
    void Delete(const TFuncIs<T>& predicate) {
        for (int32_t i = this->Count() - 1; i >= 0; --i)
            if (predicate(this->fList[i])) Delete(i);
    }
    int32_t Remove(T* value) {
        const int32_t i = this->IndexOf(value);
        if (i >= 0) Delete(i);
        return i;
    }
    // An all-or-nothing replacement of every item, in two steps. Reserve takes the room for count
    // items while the list stays as it was: it is the one step that can fail. TakeOver then puts
    // the count objects that item(i) gives in the list's place, each taken in as Add takes it, and
    // lets the old ones go from the last to the first; nothing in it allocates, and only a
    // notification handler can raise.
    using TRoom = std::vector<T*>;
    static TRoom Reserve(int32_t count) {
        TRoom room;
        room.reserve(size_t(std::max<int32_t>(count, 0)));
        return room;
    }
    template <class F> void TakeOver(TRoom& room, int32_t count, F&& item) {
        for (int32_t i = 0; i < count; ++i) {
            T* value = item(i);
            Derived::Acquire(value);
            room.push_back(value);
        }
        this->fList.SwapItems(room);
        for (auto it = room.rbegin(); it != room.rend(); ++it)
            Self().Dispose(*it);
        room.clear();
    }
    // Takes the object out as it stands; its position, or -1.
    int32_t Detach(T* value) {
        const int32_t i = this->IndexOf(value);
        if (i >= 0) this->fList.ExtractAt(i);
        return i;
    }
    void ForEach(const TFuncFor<T>& callback) const {
        for (int32_t i = 0; i < this->Count(); ++i)
            callback(this->fList[i], i);
    }
    T* Find(const TFuncIs<T>& predicate) const { return TCustomList<T*>::Find(predicate); }
    std::vector<T*>* PList() noexcept { return this->fList.PList(); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// Plain objects, owned when the list is created as owner: it then frees what it removes, replaces
// or still holds when cleared or destroyed. Detach takes an object out without freeing it.
template <class T> class TObjectList : public TCustomObjectList<T, TObjectList<T>> {
public:
    explicit TObjectList(bool AObjectOwner) : fObjectOwner(AObjectOwner) {}
    ~TObjectList() override { this->Clear(); }

private:
    friend class TCustomObjectList<T, TObjectList<T>>;
    bool fObjectOwner;

    static void Acquire(T*) noexcept {}
    void Dispose(T* obj) {
        if (fObjectOwner) FreeOwnedObject(obj);
    }
};

// Objects derived from TInterfacedObject, each held with one counted reference of the list's.
// Detach hands that reference to the caller.
template <class T> class TInterfacedObjectList : public TCustomObjectList<T, TInterfacedObjectList<T>> {
    static_assert(std::is_base_of_v<TInterfacedObject, T>);

public:
    TInterfacedObjectList() = default;
    ~TInterfacedObjectList() override { this->Clear(); }

    T* GetObject(int32_t i) const { return this->fList[i]; }
    void SetObject(int32_t i, T* value) { this->Set(i, value); }
    // Takes the object at i out. The list's reference goes with the returned value, so the object
    // lives as long as the caller keeps it (and no longer when nobody else holds it).
    TRef<T> ExtractAt(int32_t i) { return TRef<T>::Adopt(this->fList.ExtractAt(i)); }

private:
    friend class TCustomObjectList<T, TInterfacedObjectList<T>>;

    static void Acquire(T* obj) noexcept { TInterfacedObject::AddRef(obj); }
    static void Dispose(T* obj) noexcept {
        if (obj) static_cast<TInterfacedObject*>(obj)->_Release();
    }
};

// Counted interface references.
template <class T> class TInterfaceList : public TCustomList<TRef<T>> {
public:
    TInterfaceList() = default;

    void Set(int32_t i, TRef<T> value) { this->fList.Set(i, std::move(value)); }
    int32_t Add(TRef<T> value) { return this->fList.Add(std::move(value)); }
    TRef<T> AddSelf(TRef<T> value) {
        Add(value);
        return value;
    }
    void Insert(int32_t i, TRef<T> value) { this->fList.Insert(i, std::move(value)); }
    TRef<T> InsertSelf(int32_t i, TRef<T> value) {
        Insert(i, value);
        return value;
    }
    void Clear() { this->fList.Clear(); }
    void Delete(int32_t i) { this->fList.Delete(i); }
    // Only the first match goes.
    void Delete(const IFuncIs<T>& predicate) {
        const int32_t i = IndexOfMatch(predicate);
        if (i >= 0) Delete(i);
    }
    int32_t Remove(const TRef<T>& value) { return this->fList.Remove(value); }
    void ForEach(const IFuncFor<T>& callback) const {
        for (int32_t i = 0; i < this->Count(); ++i)
            callback(this->fList[i]);
    }
    TRef<T> Find(const IFuncIs<T>& predicate) const { return TCustomList<TRef<T>>::Find(predicate); }
    int32_t IndexOfMatch(const IFuncIs<T>& predicate) const {
        for (int32_t i = 0; i < this->Count(); ++i)
            if (predicate(this->fList[i])) return i;
        return -1;
    }
};

// The lock of the thread-safe lists: a TRecursiveLightweightMREW taken for one call, and released
// however the call ends.
class TThreadListLock {
public:
    // true takes (or gives back) the read side, false the write side.
    void Lock(bool read) const { read ? fLock.BeginRead() : fLock.BeginWrite(); }
    void Unlock(bool read) const { read ? fLock.EndRead() : fLock.EndWrite(); }
    // The standard lock names over the same lock, for std::lock_guard and std::shared_lock.
    void lock() const { fLock.lock(); }
    void unlock() const { fLock.unlock(); }
    bool try_lock() const { return fLock.try_lock(); }
    void lock_shared() const { fLock.lock_shared(); }
    void unlock_shared() const { fLock.unlock_shared(); }
    bool try_lock_shared() const { return fLock.try_lock_shared(); }

protected:
    template <class F> auto Reading(const F& f) const {
        fLock.BeginRead();
        const TScopeGuard guard([this] { fLock.EndRead(); });
        return f();
    }
    template <class F> auto Writing(const F& f) const {
        fLock.BeginWrite();
        const TScopeGuard guard([this] { fLock.EndWrite(); });
        return f();
    }

private:
    mutable TRecursiveLightweightMREW fLock;
};

// Counted interface references behind a TRecursiveLightweightMREW: readers share the list, changes
// take the write side. Callbacks run under the lock and may read the list again; only a thread
// that holds the write side may change it from a callback. List, the iteration and OnNotify take no
// lock.
template <class T> class TThreadInterfaceList : public TObject, public TThreadListLock {
public:
    using TNotifyEvent = typename TInterfaceList<T>::TNotifyEvent;

    TThreadInterfaceList() = default;
    ~TThreadInterfaceList() override { Clear(); }

    int32_t Count() const {
        return Reading([&] { return fList.Count(); });
    }
    TRef<T> Get(int32_t i) const {
        return Reading([&] { return fList.Get(i); });
    }
    TRef<T> operator[](int32_t i) const { return Get(i); }
    void Set(int32_t i, TRef<T> value) {
        Writing([&] { fList.Set(i, std::move(value)); });
    }
    int32_t Add(TRef<T> value) {
        return Writing([&] { return fList.Add(std::move(value)); });
    }
    TRef<T> AddSelf(TRef<T> value) {
        Add(value);
        return value;
    }
    void Insert(int32_t i, TRef<T> value) {
        Writing([&] { fList.Insert(i, std::move(value)); });
    }
    TRef<T> InsertSelf(int32_t i, TRef<T> value) {
        Insert(i, value);
        return value;
    }
    void Clear() {
        Writing([&] { fList.Clear(); });
    }
    // A position outside the list is ignored.
    void Delete(int32_t i) {
        Writing([&] {
            if (i >= 0 && i < fList.Count()) ClearAndDelete(i);
        });
    }
    // Only the first match goes.
    void Delete(const IFuncIs<T>& predicate) {
        Writing([&] {
            const int32_t i = fList.IndexOfMatch(predicate);
            if (i >= 0) ClearAndDelete(i);
        });
    }
    int32_t Remove(const TRef<T>& value) {
        return Writing([&] {
            const int32_t i = fList.IndexOf(value);
            if (i >= 0) ClearAndDelete(i);
            return i;
        });
    }
    int32_t IndexOf(const TRef<T>& value) const {
        return Reading([&] { return fList.IndexOf(value); });
    }
    bool Exists(const TRef<T>& value) const {
        return Reading([&] { return fList.Exists(value); });
    }
    void ForEach(const IFuncFor<T>& callback) const {
        Reading([&] { fList.ForEach(callback); });
    }
    TRef<T> Find(const IFuncIs<T>& predicate) const {
        return Reading([&] { return fList.Find(predicate); });
    }
    // Every match in order; a nil predicate raises EAssertionFailed.
    std::vector<TRef<T>> Filter(const IFuncIs<T>& predicate) const {
        Assert(bool(predicate));
        return Reading([&] {
            std::vector<TRef<T>> matches;
            for (const TRef<T>& item : fList)
                if (predicate(item)) matches.push_back(item);
            return matches;
        });
    }
    void Exchange(int32_t i, int32_t j) {
        Writing([&] { fList.Exchange(i, j); });
    }
    void Move(int32_t from, int32_t to) {
        Writing([&] { fList.Move(from, to); });
    }
    void Sort(const TComparison<TRef<T>>& comparison) {
        Writing([&] { fList.Sort(comparison); });
    }
    std::vector<TRef<T>> ToArray() const {
        return Reading([&] { return fList.ToArray(); });
    }
    TRef<T> First() const {
        return Reading([&] { return fList.First(); });
    }
    TRef<T> Last() const {
        return Reading([&] { return fList.Last(); });
    }

    const std::vector<TRef<T>>& List() const noexcept { return fList.List(); }
    auto begin() const noexcept { return fList.begin(); }
    auto end() const noexcept { return fList.end(); }
    TNotifyEvent& OnNotify() noexcept { return fList.OnNotify(); }

private:
    TInterfaceList<T> fList;

    // The reference goes before the slot does, so the removed interface is released while its
    // position is still accounted for.
    void ClearAndDelete(int32_t i) {
        fList.Set(i, nullptr);
        fList.Delete(i);
    }
};

// Plain objects behind a TRecursiveLightweightMREW, owned when the list is created as owner: it then
// frees every object that leaves it through Set, Delete, Remove or Clear, or with the list. Every
// operation holds the lock for its whole run (Lock/Unlock, List, PList, the iteration and OnNotify
// excepted: their callers hold the lock themselves). The lock is reentrant for the writer, so a
// callback or a comparison may read the list again; an object handed out is not guarded by it.
template <class T> class TThreadObjectList : public TObject, public TThreadListLock {
public:
    using TNotifyEvent = typename TObjectList<T>::TNotifyEvent;

    explicit TThreadObjectList(bool AObjectOwner) : fList(AObjectOwner) {}
    ~TThreadObjectList() override { Clear(); }

    int32_t GetCount() const {
        return Reading([&] { return fList.Count(); });
    }
    int32_t Count() const { return GetCount(); }
    T* Get(int32_t i) const {
        return Reading([&] { return fList.Get(i); });
    }
    T* operator[](int32_t i) const { return Get(i); }
    // Storing the object already at that position changes nothing.
    void Set(int32_t i, T* value) {
        Writing([&] { fList.Set(i, value); });
    }
    int32_t Add(T* obj) {
        return Writing([&] { return fList.Add(obj); });
    }
    T* AddSelf(T* obj) {
        Add(obj);
        return obj;
    }
    void Insert(int32_t i, T* obj) {
        Writing([&] { fList.Insert(i, obj); });
    }
    T* InsertSelf(int32_t i, T* obj) {
        Insert(i, obj);
        return obj;
    }
    // From the last to the first.
    void Clear() {
        Writing([&] { fList.Clear(); });
    }
    void Delete(int32_t i) {
        Writing([&] { fList.Delete(i); });
    }
    // Every match, from the last to the first.
    void Delete(const TFuncIs<T>& predicate) {
        Writing([&] { fList.Delete(predicate); });
    }
    // The object's former position, or -1 (and nothing freed) when it is not in the list.
    int32_t Remove(T* obj) {
        return Writing([&] { return fList.Remove(obj); });
    }
    void Exchange(int32_t i, int32_t j) {
        Writing([&] { fList.Exchange(i, j); });
    }
    void Move(int32_t from, int32_t to) {
        Writing([&] { fList.Move(from, to); });
    }
    // The read side is held for the whole walk.
    void ForEach(const TFuncFor<T>& callback) const {
        Reading([&] { fList.ForEach(callback); });
    }
    // The first match, or nullptr.
    T* Find(const TFuncIs<T>& predicate) const {
        return Reading([&] { return fList.Find(predicate); });
    }
    int32_t IndexOf(T* obj) const {
        return Reading([&] { return fList.IndexOf(obj); });
    }
    bool Exists(T* obj) const { return IndexOf(obj) != -1; }
    T* First() const {
        return Reading([&] { return fList.First(); });
    }
    T* Last() const {
        return Reading([&] { return fList.Last(); });
    }
    std::vector<T*> ToArray() const {
        return Reading([&] { return fList.ToArray(); });
    }
    // Quicksort with the middle element as pivot, under the write side (not stable).
    void Sort(const TComparison<T*>& comparison) {
        Writing([&] { fList.Sort(comparison); });
    }

    const std::vector<T*>& List() const noexcept { return fList.List(); }
    std::vector<T*>* PList() noexcept { return fList.PList(); }
    auto begin() const noexcept { return fList.begin(); }
    auto end() const noexcept { return fList.end(); }
    TNotifyEvent& OnNotify() noexcept { return fList.OnNotify(); }
    TNotifyEvent GetOnNotify() const { return fList.OnNotify(); }
    void SetOnNotify(TNotifyEvent value) { fList.OnNotify() = std::move(value); }

private:
    mutable TObjectList<T> fList;
};

// ---------------------------------------------------------------------------------------------
// Dictionary families

// Values that are plain objects, freed when they leave the dictionary if it owns them. Detach and
// ExtractPair take values out without freeing them.
template <class K, class V> class TObjectDictionary : public TDictionary<K, V*> {
public:
    explicit TObjectDictionary(bool AValueOwner) : fValueOwner(AValueOwner) {}
    ~TObjectDictionary() override { this->Clear(); }

    // Removes every key that holds value, without freeing it.
    void Detach(V* value) {
        fDetaching = true;
        const TScopeGuard restore([this] { fDetaching = false; });
        std::vector<K> keys;
        for (const auto& item : *this)
            if (item.second == value) keys.push_back(item.first);
        for (const K& key : keys)
            this->Remove(key);
    }

protected:
    void ValueNotify(V* const& value, TListNotification action) override {
        if (action == TListNotification::cnRemoved && fValueOwner && !fDetaching && value)
            FreeOwnedObject(value);
    }

private:
    bool fValueOwner;
    bool fDetaching = false;
};

// Values derived from TInterfacedObject, each held with one counted reference of the dictionary's.
// A value taken out with ExtractPair comes with that reference, which the caller then owns.
template <class K, class V> class TInterfacedObjectDictionary : public TDictionary<K, V*> {
    static_assert(std::is_base_of_v<TInterfacedObject, V>);

public:
    TInterfacedObjectDictionary() = default;
    ~TInterfacedObjectDictionary() override { this->Clear(); }

protected:
    void ValueNotify(V* const& value, TListNotification action) override {
        if (!value) return;
        if (action == TListNotification::cnAdded)
            static_cast<TInterfacedObject*>(value)->_AddRef();
        else if (action == TListNotification::cnRemoved)
            static_cast<TInterfacedObject*>(value)->_Release();
    }
};
