// The script twins of host objects: made on first use from the class template of their class,
// weak by default, strong while host code asks for it. Runs on the thread of the object's context.
#pragma once

#include "v8.Classes.h"

#include "Common.Containers.h"

struct Tv8ObjectHelper {
    static Tv8Context* js_context(const Tv8Object* obj) { return static_cast<Tv8Context*>(obj->_js_context); }
    // The context's current session; none without a context.
    static TSessionBase* js_session(const Tv8Object* obj);
    // Creates the script twin when there is none.
    static void EnsureV8Object(Tv8Object* obj);
    // Strong requests are counted; the twin is strong while the count is above 0.
    static void MakeStrong(Tv8Object* obj);
    static void MakeWeak(Tv8Object* obj);
    // Scripts can no longer add or remove the twin's properties.
    static void Seal(Tv8Object* obj);
};

// Holds what becomes an element strongly (one reference and one strong request) until it is
// removed; an extracted element keeps both.
inline void v8StrongElementNotify(Tv8Object* obj, TListNotification action) {
    if (!obj) return;
    if (action == TListNotification::cnAdded) {
        TInterfacedObject::AddRef(obj);
        Tv8ObjectHelper::MakeStrong(obj);
    } else if (action == TListNotification::cnRemoved) {
        Tv8ObjectHelper::MakeWeak(obj);
        ReleaseAndNil(obj);
    }
}

template <class T> class Tv8StrongObjectList : public TList<T*> {
public:
    Tv8StrongObjectList() {
        this->OnNotify = [](T* const& item, TListNotification action) { v8StrongElementNotify(item, action); };
    }
};

template <class K, class V> class Tv8StrongObjectDictionary : public TDictionary<K, V*> {
public:
    ~Tv8StrongObjectDictionary() override { this->Clear(); }

protected:
    void ValueNotify(V* const& value, TListNotification action) override { v8StrongElementNotify(value, action); }
};
