// Member templates: the methods, static methods and constructors of host classes as scripts call
// them. A member template fills the bridge record of its member once, at registration, and its
// native callback converts the script's arguments, calls the host action and hands the result (or
// a promise) back. Host failures never cross into the bridge: they become plain script Errors.
// Everything runs on the engine's thread except the work of asynchronous members.
#pragma once

#include "Client/v8/v8.Async.h"
#include "Client/v8/v8.Objects.h"

#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

// The script's remaining arguments of a variable-argument member, in script order. As the last
// argument type of a registration it stands for "the rest, each converted as E".
template <class E> class TOpenArray {
public:
    int32_t Count() const { return int32_t(fItems.size()); }
    const E& operator[](int32_t index) const { return fItems[size_t(index)]; }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

    std::vector<E> fItems;
};

namespace v8_members {

template <class A> struct TOpen : std::false_type { using Element = A; };
template <class E> struct TOpen<TOpenArray<E>> : std::true_type { using Element = E; };

// Numbers and booleans cross without a conversion record: the bridge writes them straight into
// the host variable, and nothing is handed back.
template <class A> constexpr bool IsDirect() {
    if constexpr (std::is_arithmetic_v<A> && !std::is_same_v<A, char>) {
        constexpr int32_t code = TTypeHelper::GetV8Type<A>();
        return code >= 1 && code <= 11;
    } else {
        return false;
    }
}

// The record behind a callback's call information (the bridge hands every callback one).
inline const V8CallRecord* CallRecord(const void* info) {
    return static_cast<const V8CallRecord*>(info);
}
inline int32_t ArgumentCount(V8FunctionCallbackInfo info) {
    return info ? CallRecord(info)->_argc : 0;
}

template <class A> struct TDirectArg {
    static_assert(sizeof(A) <= sizeof(uint64_t));
    A _v{};
    void function_argument(Tv8Context* context, V8FunctionCallbackInfo info, int32_t index) {
        // The bridge has read the leading ones already, unless they need its mismatch text.
        if (const V8CallRecord* call = CallRecord(info); call && index < V8_CALL_ARGS && (call->_ready >> index & 1u)) {
            std::memcpy(&_v, reinterpret_cast<const char*>(call) + offsetof(V8CallRecord, _args) + sizeof(uint64_t) * size_t(index),
                        sizeof _v);
            return;
        }
        V8Slot slot{TTypeHelper::GetV8Type<A>(), &_v, -1, nullptr};
        TArgBase::RaiseMismatch(
            v8_function_argument_get(context->Isolate(), context->Handle(), info, index, &slot));
    }
};

template <class A> struct TRecord { using type = std::conditional_t<IsDirect<A>(), TDirectArg<A>, TArg<A>>; };

// The records of the rest: one per script argument after the fixed ones.
template <class E> struct TRestArg {
    std::unique_ptr<typename TRecord<E>::type[]> fRecords;
    int32_t fCount = 0;
    TOpenArray<E> _v;

    void Read(Tv8Context* context, V8FunctionCallbackInfo info, int32_t first, int32_t count) {
        fCount = std::max(count - first, 0);
        if (fCount == 0) return;
        fRecords.reset(new typename TRecord<E>::type[size_t(fCount)]);
        _v.fItems.reserve(size_t(fCount));
        for (int32_t i = 0; i < fCount; ++i) {
            fRecords[size_t(i)].function_argument(context, info, first + i);
            _v.fItems.push_back(fRecords[size_t(i)]._v);
        }
    }
};

template <class E> struct TRecord<TOpenArray<E>> { using type = TRestArg<E>; };

// What the bridge allocated for a converted argument goes back; the host value stays. Raw texts
// (codes 101, 102) point into that allocation and keep it.
template <class A> void ReleaseSlot(TArg<A>& record) noexcept {
    if constexpr (TArg<A>::kCode != 101 && TArg<A>::kCode != 102) record.Release();
}
template <class A> void ReleaseSlot(TDirectArg<A>&) noexcept {}
template <class E> void ReleaseSlot(TRestArg<E>& rest) noexcept {
    for (int32_t i = 0; i < rest.fCount; ++i)
        ReleaseSlot(rest.fRecords[size_t(i)]);
}

template <class... A> constexpr bool LastIsOpen() {
    if constexpr (sizeof...(A) == 0)
        return false;
    else
        return TOpen<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>::value;
}

// The argument records of one call, in declaration order; a trailing TOpenArray<E> takes the rest.
template <class... A> struct TArgs {
    static constexpr int32_t kCount = int32_t(sizeof...(A));
    static constexpr bool kOpen = LastIsOpen<A...>();
    static constexpr int32_t kFixed = kOpen ? kCount - 1 : kCount;
    static_assert(kCount <= 10, "a member declares at most 10 argument positions");
    static_assert(((!TOpen<A>::value) + ... + 0) >= kFixed, "only the last argument can take the rest");

    std::tuple<typename TRecord<A>::type...> fRecords;

    // The bridge's count (-1: the bridge checks none) and type codes: the fixed arguments', then
    // the rest's element type.
    static constexpr int32_t ArgsCount() { return kOpen ? -1 : kCount; }
    static void WriteTypes(uint8_t* types) {
        if constexpr (kCount > 0) {
            const int32_t codes[] = {TTypeHelper::GetV8Type<typename TOpen<A>::Element>()...};
            std::memcpy(types, codes, sizeof codes);
        }
    }

    // A missing fixed argument reads as the empty value of its type. strict: a variable-argument
    // call with at least one but fewer arguments than fixed ones is refused before any is read.
    void Read(Tv8Context* context, V8FunctionCallbackInfo info, bool strict) {
        if constexpr (!kOpen) {
            ReadFixed(context, info, std::make_index_sequence<size_t(kFixed)>{});
        } else {
            const int32_t count = ArgumentCount(info);
            if (count == 0) return;
            if (strict && count < kFixed) throw Exception(QStringLiteral("Range check error"));
            ReadFixed(context, info, std::make_index_sequence<size_t(kFixed)>{});
            std::get<size_t(kFixed)>(fRecords).Read(context, info, kFixed, count);
        }
    }
    void ReleaseSlots() noexcept {
        std::apply([](auto&... records) { (ReleaseSlot(records), ...); }, fRecords);
    }
    // Calls f with the converted values.
    template <class F> decltype(auto) Apply(F&& f) {
        return std::apply([&](auto&... records) -> decltype(auto) { return f(records._v...); }, fRecords);
    }

private:
    template <size_t... I>
    void ReadFixed([[maybe_unused]] Tv8Context* context, [[maybe_unused]] V8FunctionCallbackInfo info,
                   std::index_sequence<I...>) {
        (std::get<I>(fRecords).function_argument(context, info, int32_t(I)), ...);
    }
};

// A result of no value (void) crosses as TVoid: undefined in the script.
template <class R> using TResult = std::conditional_t<std::is_void_v<R>, TVoid, R>;

template <class R, class F> TResult<R> Invoke(F&& f) {
    if constexpr (std::is_void_v<R>) {
        f();
        return TVoid{};
    } else {
        return f();
    }
}

// The class template the engine registered for a host-object result type, or nil.
template <class R> void* ResultClass(Tv8Engine* engine) {
    if constexpr (std::is_pointer_v<R> && TTypeHelper::GetV8Type<TResult<R>>() == 301) {
        using Object = std::remove_cv_t<std::remove_pointer_t<R>>;
        return engine ? engine->GetClassByImpl(QLatin1String(Object::staticMetaObject.className())) : nullptr;
    } else {
        return nullptr;
    }
}

// Converts a result into its record. A host object without a twin gets one from the template the
// context picks for it, else from type_template (the member's declared class), which then holds
// the template used.
template <class R>
void WriteResult(Tv8Context* context, TArg<R>& record, const R& value, void*& type_template) {
    if constexpr (TArg<R>::kCode == 301 && std::is_pointer_v<R>) {
        if (value && !value->_js_instance) {
            auto* templ = static_cast<TClassTemplate*>(value->_js_class_template);
            if (!templ) templ = context->GetClassTemplate(value);
            if (!templ) templ = static_cast<TClassTemplate*>(type_template);
            if (templ) {
                templ->NewV8AndWrap(context, value, value->_js_strong_counter > 0, true);
                type_template = templ;
            }
        }
    }
    record.set(context, value);
}

// A receiver the member must not act on: a plain script value, or (checked in developer mode) a
// host object of another class.
struct TReceiverRefused {};

template <class T> T* Receiver(Tv8Context* context, ExternalObject obj) {
    auto* host = static_cast<TObject*>(obj);
    if (!host) throw TReceiverRefused{};
    if (context->DeveloperMode() && !dynamic_cast<T*>(host)) throw TReceiverRefused{};
    return static_cast<T*>(host);
}

// Runs a callback's body; whatever it raises becomes a plain script Error (a refused receiver a
// TypeError, as the bridge's own receiver check gives), without the context's error callback.
template <class F> void Guard(Tv8Context* context, F&& body) noexcept {
    try {
        body();
    } catch (const TReceiverRefused&) {
        context->ThrowException(4, QStringLiteral("Illegal invocation"), false);
    } catch (...) {
        context->ThrowException(0, v8CaughtText(), false);
    }
}

inline uint8_t Hidden(const QString& name) {
    return name.startsWith(QStringLiteral("__")) ? V8_PROPERTY_HIDDEN : 0;
}

// Fills a method or function record once: everything a call needs is read from it.
template <class R, class... A>
void FillFunctionData(TClassTemplateFunctionData& data, const QString& name, void* func, void* self,
                      Tv8Engine* engine) {
    data._reserved = nullptr;
    data._name = reinterpret_cast<const char16_t*>(name.utf16());
    data._func = func;
    data._data = self;
    data._result_type = TTypeHelper::GetV8Type<TResult<R>>();
    data._result_type_template = ResultClass<R>(engine);
    data._args_count = TArgs<A...>::ArgsCount();
    std::memset(data._args_types, 0, sizeof data._args_types);
    TArgs<A...>::WriteTypes(data._args_types);
}

// The class template a record's result conversions start from (packed fields: by value).
inline void* TypeTemplate(const TClassTemplateFunctionData& data) {
    return data._result_type_template;
}
inline void TypeTemplate(TClassTemplateFunctionData& data, void* templ) {
    data._result_type_template = templ;
}
template <class D> void* TypeTemplate(const D& data) {
    return data._type_template;
}
template <class D> void TypeTemplate(D& data, void* templ) {
    data._type_template = templ;
}

using TResultSet = void (*)(V8Isolate, V8Context, const void*, V8Slot*);

// Converts a call's or a property's value and hands it to the engine with the given export.
template <class R, class D>
void Answer(TResultSet result_set, Tv8Context* context, const void* info, D& data, const R& value) {
    if constexpr (IsDirect<R>()) {
        // A number or a boolean goes back in the call's record; the bridge sets it on return.
        if (info) {
            auto* call = const_cast<V8CallRecord*>(CallRecord(info));
            call->_result_type = TTypeHelper::GetV8Type<R>();
            call->_result = 0;
            std::memcpy(reinterpret_cast<char*>(call) + offsetof(V8CallRecord, _result), &value, sizeof value);
            return;
        }
        R copy = value;
        V8Slot slot{TTypeHelper::GetV8Type<R>(), &copy, -1, nullptr};
        result_set(context->Isolate(), context->Handle(), info, &slot);
    } else {
        TArg<R> result;
        void* templ = TypeTemplate(data);
        WriteResult(context, result, value, templ);
        TypeTemplate(data, templ);
        result_set(context->Isolate(), context->Handle(), info, result.Slot());
    }
}

// The state of one asynchronous call, shared by its work, resolve and reject: the converted
// arguments live until the work has ended. The bridge's allocations for them are handed back on
// the script thread before the work starts, so that the state may end on any thread.
template <class R, class... A> class TCallState : public TInterfacedObject {
public:
    explicit TCallState(Tv8Context* context) : fContext(context) {}
    Tv8Context* fContext;
    TRef<Tv8Object> fReceiver;
    TArgs<A...> fArgs;
    TResult<R> fResult{};
    V8Box fResolver = nullptr;
};

// An asynchronous call: the arguments are converted here (a failure throws at once and makes no
// promise), the call's result is a new promise, the host action runs on the pool, and the promise
// is settled on the script thread.
template <class R, class... A, class Action>
void CallAsync(Tv8Context* context, V8FunctionCallbackInfo info, TClassTemplateFunctionData* data,
               Tv8Object* receiver, Action action) {
    const TRef<TCallState<R, A...>> state(new TCallState<R, A...>(context));
    state->fReceiver = receiver;
    state->fArgs.Read(context, info, true);
    state->fArgs.ReleaseSlots();
    state->fResolver = v8_function_result_promise_resolver(info);
    auto reject = [state](const QString& message) {
        Tv8Context* c = state->fContext;
        v8_promise_reject(c->Isolate(), c->Handle(), std::exchange(state->fResolver, nullptr),
                          reinterpret_cast<const char16_t*>(message.utf16()), 1);
    };
    TAsync::Run(
        context,
        [state, action] {
            state->fResult = Invoke<R>([&]() -> decltype(auto) { return state->fArgs.Apply(action); });
        },
        [state, data, reject] {
            Tv8Context* c = state->fContext;
            try {
                TArg<TResult<R>> result;
                void* templ = data->_result_type_template;
                WriteResult(c, result, state->fResult, templ);
                data->_result_type_template = templ;
                v8_promise_resolve(c->Isolate(), c->Handle(), std::exchange(state->fResolver, nullptr),
                                   result.Slot(), 1);
            } catch (const Exception& e) {
                reject(e.Message());
            }
        },
        reject);
}

} // namespace v8_members

inline uint8_t TClassTemplate::PropertyFlags(const QString& name) const {
    return v8_members::Hidden(name) | (_prototype_accessors ? V8_PROPERTY_PROTOTYPE : 0) |
           (_out_of_json.contains(name) ? V8_PROPERTY_NO_JSON : 0);
}

// ---------------------------------------------------------------------------------------------
// Methods and static methods

template <class T, class R, class... A> class TClassFunctionTemplateT : public TClassFunctionTemplate {
public:
    using TCallback = std::function<R(Tv8Context*, T*, const A&...)>;

    TClassFunctionTemplateT(TClassTemplateT<T>* class_template, const QString& name, TCallback callback,
                            const QString& desc, bool async)
        : TClassFunctionTemplate(name, desc), _classTemplate(class_template), _callback(std::move(callback)) {
        _async = async;
        v8_members::FillFunctionData<R, A...>(_func_data, _name,
                                              reinterpret_cast<void*>(&ObjectFunctionCallback), this,
                                              class_template->_engine);
        // Without an action the member stays declared but scripts do not see it.
        if (_callback)
            v8_class_template_method(class_template->_isolate, class_template->_class_data._template,
                                     &_func_data, v8_members::Hidden(_name));
    }

    static void ObjectFunctionCallback(ExternalObject obj, V8FunctionCallbackInfo info, void* context_data,
                                       void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassFunctionTemplateT*>(data);
        v8_members::Guard(context, [&] {
            T* receiver = v8_members::Receiver<T>(context, obj);
            auto action = [self, context, receiver](const auto&... values) -> decltype(auto) {
                return self->_callback(context, receiver, values...);
            };
            if (self->_async)
                return v8_members::CallAsync<R, A...>(context, info, &self->_func_data, receiver, action);
            v8_members::TArgs<A...> args;
            args.Read(context, info, true);
            v8_members::Answer(&v8_function_result_set, context, info, self->_func_data,
                               v8_members::Invoke<R>([&]() -> decltype(auto) { return args.Apply(action); }));
        });
    }

    TClassTemplateT<T>* _classTemplate;
    TCallback _callback;
};

template <class T, class R, class... A>
class TClassStaticFunctionTemplateT : public TClassStaticFunctionTemplate {
public:
    using TCallback = std::function<R(Tv8Context*, const A&...)>;

    TClassStaticFunctionTemplateT(TClassTemplateT<T>* class_template, const QString& name, TCallback callback,
                                  const QString& desc, bool async)
        : TClassStaticFunctionTemplate(name, desc), _classTemplate(class_template),
          _callback(std::move(callback)) {
        _async = async;
        v8_members::FillFunctionData<R, A...>(_func_data, _name,
                                              reinterpret_cast<void*>(&ObjectStaticFunctionCallback), this,
                                              class_template->_engine);
        v8_class_template_static_method(class_template->_isolate, class_template->_class_data._template,
                                        &_func_data, v8_members::Hidden(_name));
    }

    static void ObjectStaticFunctionCallback(V8FunctionCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassStaticFunctionTemplateT*>(data);
        // A static method registered without action answers undefined.
        if (!self->_callback) return;
        v8_members::Guard(context, [&] {
            auto action = [self, context](const auto&... values) -> decltype(auto) {
                return self->_callback(context, values...);
            };
            if (self->_async)
                return v8_members::CallAsync<R, A...>(context, info, &self->_func_data, nullptr, action);
            v8_members::TArgs<A...> args;
            args.Read(context, info, true);
            v8_members::Answer(&v8_function_result_set, context, info, self->_func_data,
                               v8_members::Invoke<R>([&]() -> decltype(auto) { return args.Apply(action); }));
        });
    }

    TClassTemplateT<T>* _classTemplate;
    TCallback _callback;
};

// The variable-argument families are the same classes with a trailing TOpenArray<E>.
template <class T, class R, class... A>
using TClassFunctionOpenArrayTemplate = TClassFunctionTemplateT<T, R, A...>;
template <class T, class R, class... A>
using TClassStaticFunctionOpenArrayTemplate = TClassStaticFunctionTemplateT<T, R, A...>;

// ---------------------------------------------------------------------------------------------
// Constructors with arguments

template <class T, class... A> class TClassConstructorTemplateN : public TClassConstructorTemplate {
public:
    // The callback gives an object of class T, or one that the construction answers with in its
    // place (Substitute): an object that has its script object, or one of another published class.
    using TCallback = std::function<Tv8Object*(Tv8Context*, const QString&, V8Persistent, const A&...)>;

    TClassConstructorTemplateN(TClassTemplateClassData* class_data, TCallback callback, const QString& desc)
        : TClassConstructorTemplate(class_data, desc), _callback(std::move(callback)) {
        std::memset(class_data->_new_args_types, 0, sizeof class_data->_new_args_types);
        v8_members::TArgs<A...>::WriteTypes(class_data->_new_args_types);
    }

    static ExternalObject ObjectNewCallback(V8Persistent v8obj, V8FunctionCallbackInfo info,
                                            const char16_t* class_name, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassConstructorTemplateN*>(data);
        ExternalObject made = nullptr;
        v8_members::Guard(context, [&] {
            v8_members::TArgs<A...> args;
            args.Read(context, info, true);
            const QString name = QString::fromUtf16(class_name);
            Tv8Object* obj = self->_callback ? args.Apply([&](const auto&... values) {
                return self->_callback(context, name, v8obj, values...);
            })
                                             : nullptr;
            if (Substitute(context, obj, v8obj, obj && obj->GetMetaObject() != &T::staticMetaObject, info,
                           self->_class_data))
                return;
            if (obj && !dynamic_cast<T*>(obj))
                throw EAssertionFailed(obj->ClassName() + QStringLiteral(" class is not published to javascript environment."));
            Init(context, obj, v8obj);
            made = static_cast<TObject*>(obj);
        });
        return made;
    }

    TCallback _callback;
};

template <class T, class E>
using TClassOpenArrayConstructorTemplate = TClassConstructorTemplateN<T, TOpenArray<E>>;

// ---------------------------------------------------------------------------------------------
// Registration

template <class T>
template <class... A, class F>
TClassTemplateT<T>* TClassTemplateT<T>::New(F callback, const QString& desc) requires(sizeof...(A) > 0) {
    using Constructor = TClassConstructorTemplateN<T, A...>;
    CheckSingleConstructor();
    return SetConstructor(std::make_unique<Constructor>(
                              &_class_data, typename Constructor::TCallback(std::move(callback)), desc),
                          &Constructor::ObjectNewCallback, v8_members::TArgs<A...>::ArgsCount());
}

template <class T>
template <class R, class... A, class F>
TClassTemplateT<T>* TClassTemplateT<T>::Function(const QString& name, F callback, const QString& desc,
                                                 bool async) {
    using Member = TClassFunctionTemplateT<T, R, A...>;
    _functions.push_back(
        std::make_unique<Member>(this, name, typename Member::TCallback(std::move(callback)), desc, async));
    return this;
}

template <class T>
template <class R, class... A, class F>
TClassTemplateT<T>* TClassTemplateT<T>::StaticFunction(const QString& name, F callback, const QString& desc,
                                                       bool async) {
    using Member = TClassStaticFunctionTemplateT<T, R, A...>;
    _static_functions.push_back(
        std::make_unique<Member>(this, name, typename Member::TCallback(std::move(callback)), desc, async));
    return this;
}

template <class T>
template <class B>
TClassTemplateT<T>* TClassTemplateT<T>::Inherits(TClassTemplateT<B>* base) {
    v8_class_template_inherit(_isolate, _class_data._template, base->_class_data._template);
    _class_data._base = &base->_class_data;
    // Accessors on the base's prototype reach this class's instances through the chain.
    if (base->_prototype_accessors) {
        _prototype_accessors = true;
        return this;
    }
    std::vector<TClassTemplatePropertyData*> accessors = base->_inherited_properties;
    for (const auto& property : base->_properties)
        if (TClassTemplatePropertyData* data = property->AccessorData()) accessors.push_back(data);
    for (TClassTemplatePropertyData* data : accessors) {
        const QString name = QString::fromUtf16(data->_name);
        if (GetProperty(name)) continue;
        v8_class_template_property(_isolate, _class_data._template, data, v8_members::Hidden(name));
        _inherited_properties.push_back(data);
    }
    return this;
}

template <class T> TClassTemplateT<T>* Tv8Context::GetClass(const QString& name) const {
    return static_cast<TClassTemplateT<T>*>(_engine->GetClass(name));
}
