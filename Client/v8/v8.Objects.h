// The script twins of host objects: made on first use from the class template of their class,
// weak by default, strong while host code asks for it. Runs on the thread of the object's context.
#pragma once

#include "Client/v8/v8.Classes.h"

#include "Common/Common.Containers.h"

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

    // Members of the twin, made when there is none.
    template <class T> static T Get(Tv8Object* obj, const QString& name) {
        EnsureV8Object(obj);
        const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context(obj)));
        return eval->Get(obj->_js_instance, name);
    }
    template <class T> static void Set(Tv8Object* obj, const QString& name, const T& value) {
        EnsureV8Object(obj);
        const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context(obj)));
        eval->Set(obj->_js_instance, name, value);
    }
    // Calls the twin's method of that name with typed arguments; with a success callback the call
    // completes asynchronously.
    template <class T, class... A>
    static T Call(Tv8Object* obj, const QString& name, TSuccessCallback<T> on_success, TErrorCallback on_error,
                  const A&... args) {
        EnsureV8Object(obj);
        const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context(obj)));
        return eval->FunctionCall(obj, name, std::move(on_success), std::move(on_error), args...);
    }
    // The twin's member of that name is a function (a member of another type is not one).
    static bool FunctionExists(Tv8Object* obj, const QString& name);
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

// The Variant operations of the proxy types (512-518): a proxy in a Variant passes as an interface.
struct Tv8CustomVariantType {
    // The type automation needs: wide strings for the string types, the unknown interface for proxies.
    static TVarType OlePromotion(const TVariant& value);
    // Empty, null and same-type values copy; the interface types take the proxy's interface; any
    // other target raises the standard cast error.
    static TVariant CastTo(const TVariant& source, TVarType type);
    // The Variant in its automation-compatible form.
    static TVariant Promote(const TVariant& value);
};
