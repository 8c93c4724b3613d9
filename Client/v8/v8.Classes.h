// Class templates: how a host class reaches scripts as a script class. A template holds the class
// data record the bridge builds the script class from, the member lists, and the declaration texts
// from which editor declarations are generated. Everything here runs on the engine's thread; only
// the class counter is process-wide.
#pragma once

#include "Client/v8/v8.h"

#include <QStringList>

// Common root of the member templates.
class Tv8Base {
public:
    virtual ~Tv8Base() = default;
};

class TClassConstructorTemplate : public Tv8Base {
public:
    TClassConstructorTemplate(TClassTemplateClassData* class_data, const QString& desc)
        : _class_data(class_data), _desc(desc) {}
    // Binds a host object to a script object that the bridge created; nothing for a nil object.
    static void Init(Tv8Context* context, Tv8Object* obj, V8Box v8obj);
    // A construction whose host object has its script object already, or is of a class that is
    // published under another script class than the one constructed (derived: true), answers with
    // that object's script object: the call's result is set to it and true returned.
    static bool Substitute(Tv8Context* context, Tv8Object* obj, V8Persistent constructing, bool derived,
                           V8FunctionCallbackInfo info, TClassTemplateClassData* class_data);

    TClassTemplateClassData* _class_data;
    QString _desc;
};

// Members carry their script name and declaration text here; the member families (v8.Members.h)
// fill the bridge record and supply its callback.
class TClassFunctionTemplate : public Tv8Base {
public:
    TClassFunctionTemplate(const QString& name, const QString& desc) : _name(name), _desc(desc) {}
    QString _name, _desc;
    bool _async = false;
    TClassTemplateFunctionData _func_data{};
};
class TClassStaticFunctionTemplate : public TClassFunctionTemplate {
public:
    using TClassFunctionTemplate::TClassFunctionTemplate;
};
class TClassPropertyTemplate : public Tv8Base {
public:
    TClassPropertyTemplate(const QString& name, const QString& desc) : _name(name), _desc(desc) {}
    // The bridge record of an instance accessor (none for the other property families).
    virtual TClassTemplatePropertyData* AccessorData() { return nullptr; }
    QString _name, _desc;
};

// The base of global functions: a bridge function template named in every context.
class TFunctionTemplate : public Tv8Base {
public:
    TFunctionTemplate(Tv8Engine* engine, const QString& name, const QString& desc);
    ~TFunctionTemplate() override;
    TFunctionTemplate(const TFunctionTemplate&) = delete;
    TFunctionTemplate& operator=(const TFunctionTemplate&) = delete;

    Tv8Engine* _engine;
    QString _name, _desc;
    TFunctionData _func_data{};
    V8Box _v8_template = nullptr;

protected:
    // Makes the bridge template from _func_data and adds it to the engine's global template.
    void Publish();
};

class TClassTemplate : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TClassTemplate)
public:
    TClassTemplate(Tv8Engine* engine, const QString& name, const QString& impl_name);
    ~TClassTemplate() override;
    TClassTemplate(const TClassTemplate&) = delete;
    TClassTemplate& operator=(const TClassTemplate&) = delete;

    // Creates the script twin of a host object and binds them; nothing for a nil object.
    void NewV8AndWrap(Tv8Context* context, Tv8Object* obj, bool obj_strong, bool obj_owner);
    // Releases a host object whose twin was collected (the bridge's _free).
    static void ObjectFreeCallback(ExternalObject obj);

    QString GenerateTypeDeclaration(bool export_, bool declare_) const;
    QString GenerateInterfaceDeclaration(const QStringList& exclude, const QStringList& additional,
                                         const QStringList& omit, bool includeReadonly, bool export_,
                                         bool declare_) const;
    virtual QString ToString() const;

    TClassFunctionTemplate* GetFunction(const QString& name) const { return Find(_functions, name); }
    TClassStaticFunctionTemplate* GetStaticFunction(const QString& name) const {
        return Find(_static_functions, name);
    }
    TClassPropertyTemplate* GetProperty(const QString& name) const { return Find(_properties, name); }
    TClassPropertyTemplate* GetStaticProperty(const QString& name) const { return Find(_static_properties, name); }

    const QString& Name() const { return _name; }
    const QString& ImplName() const { return _impl_name; }
    int32_t Index() const { return _index; }
    TClassTemplateClassData* ClassData() { return &_class_data; }
    TClassConstructorTemplate* Constructor() const { return _constructor.get(); }
    bool IsSealable() const { return _sealable; }
    const QStringList& TypeDefineLines() const { return _additiona_type_defines; }
    Tv8ClassConstructor* JsClassConstructor() const { return _js_class_constructor.get(); }
    Tv8Object* JsClassDataClass() const { return _js_class_dataClass; }

    template <class E> using TList = std::vector<std::unique_ptr<E>>;

    Tv8Engine* _engine;
    V8Isolate _isolate;
    TClassTemplateClassData _class_data{};
    TRef<Tv8ClassConstructor> _js_class_constructor;
    Tv8Object* _js_class_dataClass = nullptr;
    QString _name;
    QString _impl_name;
    int32_t _index = 0;
    bool _sealable = true;
    std::unique_ptr<TClassConstructorTemplate> _constructor;
    TList<TClassFunctionTemplate> _functions;
    TList<TClassStaticFunctionTemplate> _static_functions;
    TList<TClassPropertyTemplate> _properties;
    TList<TClassPropertyTemplate> _static_properties;
    TList<TClassPropertyTemplate> _named_properties;
    TList<TClassPropertyTemplate> _indexed_properties;
    QStringList _additiona_type_defines;
    // The instance accessors of the base classes, installed on this class's instances too (the
    // engine gives derived instances the base's methods through the prototype, not its accessors).
    std::vector<TClassTemplatePropertyData*> _inherited_properties;
    // The instance accessors live on the prototype, made once for the class rather than on each
    // new instance (a class whose instances scripts make by the thousand); its subclasses inherit
    // them and this placement.
    bool _prototype_accessors = false;
    // The prototype accessors an instance's JSON leaves out: relations that lead on to further
    // host objects, each step made anew (a grantee's groups, their members, their groups ...).
    QStringList _out_of_json;

    // The bridge's flags of an instance accessor of this class.
    uint8_t PropertyFlags(const QString& name) const;

protected:
    template <class E> static E* Find(const TList<E>& list, const QString& name) {
        for (const auto& entry : list)
            if (entry->_name == name) return entry.get();
        return nullptr;
    }
    template <class E> static void Describe(TList<E>& list, const QString& name, const QString& desc) {
        if (E* entry = Find(list, name)) entry->_desc = desc;
        else list.push_back(std::make_unique<E>(name, desc));
    }
    // Fails when the class already has its script class; otherwise a fresh class number and
    // context number for the constructor about to be set.
    void CheckSingleConstructor() const;
    void RenewClassData();
    // Takes over the script class of a class registered from a script (the derived-class
    // registration): its parent, constructor proxy and data class.
    void AdoptScriptClass(TClassTemplate* registrant, TClassTemplate* parent, TRef<Tv8ClassConstructor> constructor,
                          Tv8Object* data_class);
};

// The host action that creates the host object of a script construction.
template <class T> using TClassNewCallback = std::function<T*(Tv8Context*, const QString&, V8Persistent)>;

template <class T> class TClassConstructorTemplateT : public TClassConstructorTemplate {
public:
    TClassConstructorTemplateT(TClassTemplateClassData* class_data, TClassNewCallback<T> callback, const QString& desc)
        : TClassConstructorTemplate(class_data, desc), _callback(std::move(callback)) {}

    static ExternalObject ObjectNewCallback(V8Persistent v8obj, V8FunctionCallbackInfo, const char16_t* class_name,
                                            void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TClassConstructorTemplateT*>(data);
        try {
            T* obj = self->_callback ? self->_callback(context, QString::fromUtf16(class_name), v8obj) : nullptr;
            Init(context, obj, v8obj);
            return static_cast<TObject*>(obj);
        } catch (...) {
            context->ThrowException(0, v8CaughtText(), false);
            return nullptr;
        }
    }

    TClassNewCallback<T> _callback;
};

// The registration callback of the script classes derived from a host class.
using TDerivedClassRegistration = std::function<void(Tv8Context*, const QString&, const QString&,
                                                     TRef<Tv8ClassConstructor>, Tv8Object*)>;

// The global function "__register_class_derived_from_<class>" of one class template.
template <class T> class TDerivedClassRegistrationFunctionTemplate : public TFunctionTemplate {
public:
    TDerivedClassRegistrationFunctionTemplate(Tv8Engine* engine, const QString& name,
                                              TDerivedClassRegistration callback)
        : TFunctionTemplate(engine, name, QString()), _callback(std::move(callback)) {
        _func_data._func = reinterpret_cast<void*>(&FunctionCallback);
        _func_data._args_count = 4;
        Publish();
    }

    static void FunctionCallback(V8FunctionCallbackInfo info, void* context_data, void* callback_data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TDerivedClassRegistrationFunctionTemplate*>(callback_data);
        try {
            TArg<QString> parent, name;
            TArg<TRef<Tv8ClassConstructor>> constructor;
            TArg<Tv8Object*> data_class;
            parent.function_argument(context, info, 0);
            name.function_argument(context, info, 1);
            constructor.function_argument(context, info, 2);
            if (v8_function_argument_count(info) > 3) data_class.function_argument(context, info, 3);
            self->_callback(context, parent._v, name._v, constructor._v, data_class._v);
        } catch (...) {
            context->ThrowException(0, v8CaughtText(), false);
        }
    }

    TDerivedClassRegistration _callback;
};

template <class T> class TClassTemplateT : public TClassTemplate {
public:
    TClassTemplateT(Tv8Engine* engine, const QString& name)
        : TClassTemplate(engine, name, QLatin1String(T::staticMetaObject.className())) {}
    ~TClassTemplateT() override { _derived_class_registration_function.reset(); }

    // Sets the argument-less constructor.
    TClassTemplateT* New(TClassNewCallback<T> callback, const QString& desc = QString()) {
        CheckSingleConstructor();
        return SetConstructor(std::make_unique<TClassConstructorTemplateT<T>>(&_class_data, std::move(callback), desc),
                              &TClassConstructorTemplateT<T>::ObjectNewCallback, 0);
    }

    // The member registrations (v8.Members.h, v8.Properties.h): each adds one member template and
    // returns the class template, so that registrations chain. A trailing TOpenArray<E> argument
    // takes the rest of the script's arguments.
    template <class... A, class F>
    TClassTemplateT* New(F callback, const QString& desc = QString())
        requires(sizeof...(A) > 0);
    template <class R, class... A, class F>
    TClassTemplateT* Function(const QString& name, F callback, const QString& desc = QString(), bool async = false);
    template <class R, class... A, class F>
    TClassTemplateT* StaticFunction(const QString& name, F callback, const QString& desc = QString(), bool async = false);
    template <class B> TClassTemplateT* Inherits(TClassTemplateT<B>* base);
    template <class R, class G, class S>
    TClassTemplateT* Property(const QString& name, G get, S set, const QString& desc = QString());
    template <class R, class G, class S>
    TClassTemplateT* StaticProperty(const QString& name, G get, S set, const QString& desc = QString());
    template <class R, class G, class S, class E>
    TClassTemplateT* NamedProperty(G get, S set, E enumerate, const QString& desc = QString());
    template <class R, class G, class S, class L, class D>
    TClassTemplateT* IndexedProperty(G get, S set, L length, D remove, const QString& desc = QString());
    template <class V> TClassTemplateT* Const(const QString& name, const V& value);

    // Instances iterate in scripts as arrays do, over the indexed property (for ... of, spreading);
    // after the constructor, which makes the script class.
    TClassTemplateT* Iterable() {
        v8_class_template_iterable(_isolate, _class_data._template);
        return this;
    }
    // Before the class's first property.
    TClassTemplateT* AccessorsOnPrototype() {
        _prototype_accessors = true;
        return this;
    }
    // Before the properties of these names: their values stay out of an instance's JSON.
    TClassTemplateT* OutOfJson(const QStringList& names) {
        _out_of_json += names;
        return this;
    }
    TClassTemplateT* Sealable(bool seal) {
        _sealable = seal;
        return this;
    }
    TClassTemplateT* TypeDefine(const QString& define) {
        _additiona_type_defines.append(define);
        return this;
    }
    TClassTemplateT* TypeDefines(const QStringList& defines) {
        _additiona_type_defines.append(defines);
        return this;
    }
    TClassTemplateT* FunctionDescription(const QString& name, const QString& desc) {
        Describe(_functions, name, desc);
        return this;
    }
    TClassTemplateT* StaticFunctionDescription(const QString& name, const QString& desc) {
        Describe(_static_functions, name, desc);
        return this;
    }
    TClassTemplateT* PropertyDescription(const QString& name, const QString& desc) {
        Describe(_properties, name, desc);
        return this;
    }
    // Creates the script-side registration function of the class.
    void InitDerivedClassRegistrationFunction() {
        _derived_class_registration_function = std::make_unique<TDerivedClassRegistrationFunctionTemplate<T>>(
            _engine, QStringLiteral("__register_class_derived_from_") + _name,
            [this](Tv8Context* context, const QString& parent_name, const QString& name, TRef<Tv8ClassConstructor> constructor,
                   Tv8Object* data_class) {
                TClassTemplate* parent = parent_name.isEmpty() ? nullptr : _engine->GetClass(parent_name);
                if (!parent) parent = this;
                TClassTemplateT<T>* added = _engine->AddClass<T>(name);
                added->AdoptScriptClass(this, parent, std::move(constructor), data_class);
                _engine->ClassRegistered(context, name, added);
            });
    }

    std::unique_ptr<TDerivedClassRegistrationFunctionTemplate<T>> _derived_class_registration_function;

protected:
    // Installs the class's one constructor and creates its script class.
    TClassTemplateT* SetConstructor(std::unique_ptr<TClassConstructorTemplate> constructor, ObjectNewCallback callback,
                                    int32_t args_count) {
        _class_data._new = callback;
        _class_data._new_args_count = args_count;
        _class_data._data = constructor.get();
        RenewClassData();
        InitDerivedClassRegistrationFunction();
        _constructor = std::move(constructor);
        return this;
    }
};

template <class T> TClassTemplateT<T>* Tv8Engine::AddClass(const QString& name) {
    auto* templ = new TClassTemplateT<T>(this, name);
    RegisterClass(templ);
    return templ;
}
