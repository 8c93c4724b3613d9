// Property templates and class constants: instance and static accessors, the named and indexed
// handlers through which the host answers arbitrary names and elements, and fixed values on the
// script class. Each access runs one callback on the engine's thread, with the members' failure
// rule: a host failure is a plain script Error.
#pragma once

#include "Client/v8/v8.Members.h"

#include <QStringList>

// The host actions of the property families; each may be absent.
template <class T, class R> using TPropertyGetCallback = std::function<R(Tv8Context*, T*)>;
// An empty function here means the property is read-only: the template constructors then register
// a null setter with the bridge. The value arrives already converted, because Assigned has run
// before the action is called.
template <class T, class R> using TPropertySetCallback = std::function<void(Tv8Context*, T*, const R&)>;
template <class R> using TStaticPropertyGetCallback = std::function<R(Tv8Context*)>;
template <class R> using TStaticPropertySetCallback = std::function<void(Tv8Context*, const R&)>;
template <class T, class R>
using TNamedPropertyGetCallback = std::function<R(Tv8Context*, T*, const QString&)>;
template <class T, class R>
using TNamedPropertySetCallback = std::function<void(Tv8Context*, T*, const QString&, const R&)>;
// Gives the names that the host answers for one object. The list only feeds enumeration: the get
// callback does not consult it, so a name missing from it can still be read.
template <class T> using TNamedPropertyEnumCallback = std::function<QStringList(Tv8Context*, T*)>;
template <class T, class R> using TIndexedPropertyGetCallback = std::function<R(Tv8Context*, T*, int32_t)>;
template <class T, class R>
using TIndexedPropertySetCallback = std::function<void(Tv8Context*, T*, int32_t, const R&)>;
template <class T> using TIndexedPropertyLengthCallback = std::function<int32_t(Tv8Context*, T*)>;
template <class T> using TIndexedPropertyDeleteCallback = std::function<void(Tv8Context*, T*, int32_t)>;

namespace v8_members {

// Converts what the get action gives and hands it to the engine.
template <class R, class D, class Get>
void AnswerProperty(Tv8Context* context, const void* info, D& data, Get&& get) {
    // get() runs first, as an argument, so when the host action throws nothing has been converted
    // or handed over, and the enclosing Guard turns the failure into a script Error. data is the
    // registered record of the property, passed along so that Answer can use its type fields.
    Answer<R>(&v8_property_value_set, context, info, data, get());
}

// The host value of an assigned script value; a value the bridge cannot convert raises its text.
template <class R> R Assigned(Tv8Context* context, const void* info, V8Value value) {
    // The record lives on this stack frame and is asked to take ownership, since the value leaves
    // the function after the record is gone. RaiseMismatch throws before record.get(), so a value
    // that does not convert never reaches the host's set action.
    TArg<R> record;
    record.init(context, true);
    TArgBase::RaiseMismatch(
        v8_property_value_get(context->Isolate(), context->Handle(), info, value, record.Slot()));
    record.get();
    return record._v;
}

// The pointer is untyped, so it must go back through TObject, the type it is taken to have been
// stored as, before the step down to T. Neither cast checks anything at run time: callers test obj
// for null first, and the object must really be a T.
template <class T> T* Holder(ExternalObject obj) {
    return static_cast<T*>(static_cast<TObject*>(obj));
}

// Fills an accessor record once.
template <class R, class D> void FillPropertyData(D& data, void* self) {
    // Each template keeps this record as a member and registers its address. _data carries the
    // template itself, which the bridge hands back as the last argument of every callback; that is
    // how a static function finds its actions.
    data._reserved = nullptr;
    data._type = TTypeHelper::GetV8Type<R>();
    data._type_template = nullptr;
    data._data = self;
}

} // namespace v8_members

// ---------------------------------------------------------------------------------------------
// Instance and static properties

template <class T, class R> class TClassPropertyTemplateT : public TClassPropertyTemplate {
public:
    // The record registered here points at this object and at the buffer of its _name, so the
    // template must neither move nor change its name afterwards. Property keeps it behind a
    // unique_ptr for that reason.
    TClassPropertyTemplateT(TClassTemplateT<T>* class_template, const QString& name,
                            TPropertyGetCallback<T, R> get, TPropertySetCallback<T, R> set,
                            const QString& desc)
        : TClassPropertyTemplate(name, desc), _classTemplate(class_template), _get_callback(std::move(get)),
          _set_callback(std::move(set)) {
        v8_members::FillPropertyData<R>(_prop_data, this);
        _prop_data._name = reinterpret_cast<const char16_t*>(_name.utf16());
        // Has to follow FillPropertyData, which resets this field to null. It names the script
        // class of the result, looked up through the engine from R.
        _prop_data._type_template = v8_members::ResultClass<R>(class_template->_engine);
        // A missing action is registered as null instead of a callback that would call an empty
        // std::function, which throws std::bad_function_call. The callbacks below can therefore
        // call their action without testing it.
        _prop_data._get = _get_callback ? reinterpret_cast<void*>(&PropertyGetCallback) : nullptr;
        _prop_data._set = _set_callback ? reinterpret_cast<void*>(&PropertySetCallback) : nullptr;
        v8_class_template_property(class_template->_isolate, class_template->_class_data._template,
                                   &_prop_data, class_template->PropertyFlags(_name));
    }

    // The bridge takes plain function pointers, so the callback is static and gets its state
    // through two untyped pointers: the context the access runs in, and the template that
    // FillPropertyData stored in _data. The casts must name exactly these types.
    static void PropertyGetCallback(ExternalObject obj, V8PropertyCallbackInfo info, void* context_data,
                                    void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassPropertyTemplateT*>(data);
        v8_members::Guard(context, [&] {
            // The receiver is resolved inside Guard and before the host action, so a failure to
            // find the host object is reported in the same way as a failure of the action itself.
            T* holder = v8_members::Receiver<T>(context, obj);
            v8_members::AnswerProperty<R>(context, info, self->_prop_data,
                                          [&] { return self->_get_callback(context, holder); });
        });
    }
    // The same path as the getter in the other direction: receiver first, then the conversion of
    // the assigned value, then the host action. Whichever step throws ends the assignment, and the
    // action runs only when both earlier steps have succeeded.
    static void PropertySetCallback(ExternalObject obj, V8PropertyCallbackInfo info, V8Value value,
                                    void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassPropertyTemplateT*>(data);
        v8_members::Guard(context, [&] {
            T* holder = v8_members::Receiver<T>(context, obj);
            self->_set_callback(context, holder, v8_members::Assigned<R>(context, info, value));
        });
    }

    // Gives out the address of the live record, not a copy. It stays valid as long as this
    // template does, and a change made through it changes what the callbacks pass to Answer.
    TClassTemplatePropertyData* AccessorData() override { return &_prop_data; }

    TClassTemplatePropertyData _prop_data{};
    TClassTemplateT<T>* _classTemplate;
    TPropertyGetCallback<T, R> _get_callback;
    TPropertySetCallback<T, R> _set_callback;
};

template <class T, class R> class TClassStaticPropertyTemplate : public TClassPropertyTemplate {
public:
    // Follows the instance version, with its own record type and registration call. Only the
    // instance version passes property flags, and the record again points at this object and its
    // _name, so the same ban on moving and renaming holds.
    TClassStaticPropertyTemplate(TClassTemplateT<T>* class_template, const QString& name,
                                 TStaticPropertyGetCallback<R> get, TStaticPropertySetCallback<R> set,
                                 const QString& desc)
        : TClassPropertyTemplate(name, desc), _classTemplate(class_template), _get_callback(std::move(get)),
          _set_callback(std::move(set)) {
        v8_members::FillPropertyData<R>(_prop_data, this);
        _prop_data._name = reinterpret_cast<const char16_t*>(_name.utf16());
        _prop_data._type_template = v8_members::ResultClass<R>(class_template->_engine);
        _prop_data._get = _get_callback ? reinterpret_cast<void*>(&StaticPropertyGetCallback) : nullptr;
        _prop_data._set = _set_callback ? reinterpret_cast<void*>(&StaticPropertySetCallback) : nullptr;
        v8_class_template_static_property(class_template->_isolate, class_template->_class_data._template,
                                          &_prop_data);
    }

    // A static property has no receiver: the callback gets no object, and the host action is given
    // just the context. The template again comes from _data.
    static void StaticPropertyGetCallback(V8PropertyCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassStaticPropertyTemplate*>(data);
        v8_members::Guard(context, [&] {
            v8_members::AnswerProperty<R>(context, info, self->_prop_data,
                                          [&] { return self->_get_callback(context); });
        });
    }
    // Converting the value is an argument of the action's call, so a mismatch throws before the
    // action is entered and the host's static state stays as it was.
    static void StaticPropertySetCallback(V8PropertyCallbackInfo info, V8Value value, void* context_data,
                                          void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassStaticPropertyTemplate*>(data);
        v8_members::Guard(
            context, [&] { self->_set_callback(context, v8_members::Assigned<R>(context, info, value)); });
    }

    TClassTemplateT<T>* _classTemplate;
    TClassTemplateStaticPropertyData _prop_data{};
    TStaticPropertyGetCallback<R> _get_callback;
    TStaticPropertySetCallback<R> _set_callback;
};

// ---------------------------------------------------------------------------------------------
// Named and indexed handlers. An object without a host object (one a constructor made none for)
// answers nothing: reads give undefined, writes are dropped, its length is 0.

template <class T, class R> class TClassNamedPropertyTemplate : public TClassPropertyTemplate {
public:
    // One handler answers for all names, so the base gets an empty name and the record none. The
    // result's class template also stays null here, unlike in the accessor templates, which look
    // it up at registration.
    TClassNamedPropertyTemplate(TClassTemplateT<T>* class_template, TNamedPropertyGetCallback<T, R> get,
                                TNamedPropertySetCallback<T, R> set, TNamedPropertyEnumCallback<T> enumerate,
                                const QString& desc)
        : TClassPropertyTemplate(QString(), desc), _classTemplate(class_template),
          _get_callback(std::move(get)), _set_callback(std::move(set)), _enum_callback(std::move(enumerate)) {
        v8_members::FillPropertyData<R>(_prop_data, this);
        // The record's handler fields are typed function pointers, so no cast is needed and the
        // compiler checks the signatures, which it cannot do for the accessors above. A null entry
        // marks an action the host did not give.
        _prop_data._get = _get_callback ? &NamedPropertyGetCallback : nullptr;
        _prop_data._set = _set_callback ? &NamedPropertySetCallback : nullptr;
        _prop_data._enum = _enum_callback ? &NamedPropertyEnumCallback : nullptr;
        v8_class_template_named_property(class_template->_isolate, class_template->_class_data._template,
                                         &_prop_data);
    }

    // A symbol reaches these with no name: the host answers names only.
    static void NamedPropertyGetCallback(ExternalObject obj, const char16_t* name,
                                         V8PropertyCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassNamedPropertyTemplate*>(data);
        // Returning with nothing set is the answer itself: the read was not handled by the host.
        // The test comes before Guard, since Holder would otherwise pass a null object on to the
        // action.
        if (!obj || !name) return;
        v8_members::Guard(context, [&] {
            T* holder = v8_members::Holder<T>(obj);
            const QString text = QString::fromUtf16(name);
            v8_members::AnswerProperty<R>(context, info, self->_prop_data,
                                          [&] { return self->_get_callback(context, holder, text); });
        });
    }
    static void NamedPropertySetCallback(ExternalObject obj, const char16_t* name,
                                         V8PropertyCallbackInfo info, V8Value value, void* context_data,
                                         void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassNamedPropertyTemplate*>(data);
        // Leaves before the value is converted, so an assignment without a host object or a name
        // cannot raise a conversion error either.
        if (!obj || !name) return;
        v8_members::Guard(context, [&] {
            self->_set_callback(context, v8_members::Holder<T>(obj), QString::fromUtf16(name),
                                v8_members::Assigned<R>(context, info, value));
        });
    }
    static void NamedPropertyEnumCallback(ExternalObject obj, V8PropertyCallbackInfo info, void* context_data,
                                          void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassNamedPropertyTemplate*>(data);
        // Without a host object the list is empty, but it is still handed over, so enumeration
        // gets a definite answer of no names.
        v8_members::Guard(context, [&] {
            const QStringList names =
                obj ? self->_enum_callback(context, v8_members::Holder<T>(obj)) : QStringList();
            // The pointers lead into the strings of names, which therefore has to stay alive and
            // unchanged until the bridge call below has returned. Both locals end together after
            // it.
            std::vector<const char16_t*> texts;
            texts.reserve(size_t(names.size()));
            for (const QString& name : names)
                texts.push_back(reinterpret_cast<const char16_t*>(name.utf16()));
            v8_property_enums_set(context->Isolate(), context->Handle(), info,
                                  texts.empty() ? nullptr : texts.data(), int32_t(texts.size()));
        });
    }

    TClassTemplateT<T>* _classTemplate;
    TClassTemplateNamedPropertyData _prop_data{};
    TNamedPropertyGetCallback<T, R> _get_callback;
    TNamedPropertySetCallback<T, R> _set_callback;
    TNamedPropertyEnumCallback<T> _enum_callback;
};

template <class T, class R> class TClassIndexedPropertyTemplate : public TClassPropertyTemplate {
public:
    // Takes four actions, and any of them may be empty. The get and set callbacks are left out of
    // the record when their action is missing, while length and delete need an answer even then
    // and test for the action at each call.
    TClassIndexedPropertyTemplate(TClassTemplateT<T>* class_template, TIndexedPropertyGetCallback<T, R> get,
                                  TIndexedPropertySetCallback<T, R> set,
                                  TIndexedPropertyLengthCallback<T> length,
                                  TIndexedPropertyDeleteCallback<T> remove, const QString& desc)
        : TClassPropertyTemplate(QString(), desc), _classTemplate(class_template),
          _get_callback(std::move(get)), _set_callback(std::move(set)), _length_callback(std::move(length)),
          _delete_callback(std::move(remove)) {
        v8_members::FillPropertyData<R>(_prop_data, this);
        _prop_data._get = _get_callback ? &IndexedPropertyGetCallback : nullptr;
        _prop_data._set = _set_callback ? &IndexedPropertySetCallback : nullptr;
        // Registered unconditionally, because a missing delete action still has to answer: the
        // callback then refuses the deletion explicitly. The length callback likewise answers 0
        // when there is no action.
        _prop_data._delete = &IndexedPropertyDeleteCallback;
        _prop_data._length = &IndexedPropertyLengthCallback;
        v8_class_template_indexed_property(class_template->_isolate, class_template->_class_data._template,
                                           &_prop_data);
    }

    static void IndexedPropertyGetCallback(ExternalObject obj, int32_t idx, V8PropertyCallbackInfo info,
                                           void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassIndexedPropertyTemplate*>(data);
        if (!obj) return;
        v8_members::Guard(context, [&] {
            v8_members::AnswerProperty<R>(context, info, self->_prop_data, [&] {
                // The index is passed on as the engine gave it, with no comparison against the
                // length action. What an index past the end means is for the host's get action to
                // decide.
                return self->_get_callback(context, v8_members::Holder<T>(obj), idx);
            });
        });
    }
    static void IndexedPropertySetCallback(ExternalObject obj, int32_t idx, V8PropertyCallbackInfo info,
                                           V8Value value, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassIndexedPropertyTemplate*>(data);
        // Drops the write before the value is converted, as the named handler does.
        if (!obj) return;
        v8_members::Guard(context, [&] {
            self->_set_callback(context, v8_members::Holder<T>(obj), idx,
                                v8_members::Assigned<R>(context, info, value));
        });
    }
    static int32_t IndexedPropertyLengthCallback(ExternalObject obj, V8PropertyCallbackInfo,
                                                 void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassIndexedPropertyTemplate*>(data);
        // Declared outside the guarded part so that there is a value to return after a failure:
        // when the action throws, the assignment never happens and the length stays 0.
        int32_t length = 0;
        if (!obj || !self->_length_callback) return 0;
        v8_members::Guard(context,
                          [&] { length = self->_length_callback(context, v8_members::Holder<T>(obj)); });
        return length;
    }
    // Without a delete action the element stays and the deletion answers false.
    static void IndexedPropertyDeleteCallback(ExternalObject obj, int32_t idx, V8PropertyCallbackInfo info,
                                              void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassIndexedPropertyTemplate*>(data);
        // A missing host object and a missing action are treated alike. This branch needs no Guard
        // around a host action, because none runs; it only writes false into the callback's
        // result.
        if (!obj || !self->_delete_callback) {
            TArg<bool> refused;
            // The answer goes through a conversion record like any other value, so the bridge sees
            // a slot with the type code for booleans and not a bare C++ bool.
            refused.set(context, false);
            v8_property_value_set(context->Isolate(), context->Handle(), info, refused.Slot());
            return;
        }
        // With an action present no result is set here. The action returns nothing, so it can
        // report a failed deletion only by throwing, which Guard turns into a script Error.
        v8_members::Guard(context, [&] { self->_delete_callback(context, v8_members::Holder<T>(obj), idx); });
    }

    TClassTemplateT<T>* _classTemplate;
    TClassTemplateIndexedPropertyData _prop_data{};
    TIndexedPropertyGetCallback<T, R> _get_callback;
    TIndexedPropertySetCallback<T, R> _set_callback;
    TIndexedPropertyLengthCallback<T> _length_callback;
    TIndexedPropertyDeleteCallback<T> _delete_callback;
};

// ---------------------------------------------------------------------------------------------
// Registration

template <class T>
template <class R, class G, class S>
TClassTemplateT<T>* TClassTemplateT<T>::Property(const QString& name, G get, S set, const QString& desc) {
    // The list holds pointers, so the templates stay where they are when it grows, and the
    // addresses registered with the bridge remain good. Wrapping get and set in std::function lets
    // a caller pass nullptr for an absent action: the result is an empty function, which the
    // constructor registers as null.
    _properties.push_back(std::make_unique<TClassPropertyTemplateT<T, R>>(
        this, name, TPropertyGetCallback<T, R>(std::move(get)), TPropertySetCallback<T, R>(std::move(set)),
        desc));
    return this;
}

template <class T>
template <class R, class G, class S>
TClassTemplateT<T>* TClassTemplateT<T>::StaticProperty(const QString& name, G get, S set,
                                                       const QString& desc) {
    // Kept in a list of its own, under the same ownership: the class template owns the property
    // and thereby the record that the bridge calls back with. Returning this allows registrations
    // to be chained.
    _static_properties.push_back(std::make_unique<TClassStaticPropertyTemplate<T, R>>(
        this, name, TStaticPropertyGetCallback<R>(std::move(get)),
        TStaticPropertySetCallback<R>(std::move(set)), desc));
    return this;
}

template <class T>
template <class R, class G, class S, class E>
TClassTemplateT<T>* TClassTemplateT<T>::NamedProperty(G get, S set, E enumerate, const QString& desc) {
    // Both handler kinds clear this flag, while Property and StaticProperty leave it alone.
    // Nothing here sets it again, so one handler settles the matter for the whole class.
    _sealable = false;
    _named_properties.push_back(std::make_unique<TClassNamedPropertyTemplate<T, R>>(
        this, TNamedPropertyGetCallback<T, R>(std::move(get)),
        TNamedPropertySetCallback<T, R>(std::move(set)), TNamedPropertyEnumCallback<T>(std::move(enumerate)),
        desc));
    return this;
}

template <class T>
template <class R, class G, class S, class L, class D>
TClassTemplateT<T>* TClassTemplateT<T>::IndexedProperty(G get, S set, L length, D remove,
                                                        const QString& desc) {
    _sealable = false;
    // Each of the four actions is converted to its std::function type separately, so length and
    // remove can be given as nullptr independently of get and set.
    _indexed_properties.push_back(std::make_unique<TClassIndexedPropertyTemplate<T, R>>(
        this, TIndexedPropertyGetCallback<T, R>(std::move(get)),
        TIndexedPropertySetCallback<T, R>(std::move(set)),
        TIndexedPropertyLengthCallback<T>(std::move(length)),
        TIndexedPropertyDeleteCallback<T>(std::move(remove)), desc));
    return this;
}

// The bridge makes a constant without a context: scalars, texts and Variants holding one of them.
template <class T>
template <class V>
TClassTemplateT<T>* TClassTemplateT<T>::Const(const QString& name, const V& value) {
    constexpr int32_t code = TTypeHelper::GetV8Type<V>();
    // Checked at compile time from the type alone. A double has code 11 and passes, whereas a date
    // has code 12 and is refused, as are objects and arrays. For code 501 the compiler sees just a
    // Variant, so the caller must make sure that it holds a scalar or a text.
    static_assert((code >= 1 && code <= 11) || code == 101 || code == 102 || code == 201 || code == 202 ||
                      code == 501,
                  "a class constant is a number, a boolean, a text or a Variant holding one");
    TArg<V> record;
    // The null context is allowed because scalars and texts are written without touching the
    // engine. Host objects and element-wise arrays are written through the context, which is why
    // they cannot become constants.
    record.set(nullptr, value);
    v8_class_template_const(_isolate, _class_data._template, reinterpret_cast<const char16_t*>(name.utf16()),
                            record.Slot());
    return this;
}
