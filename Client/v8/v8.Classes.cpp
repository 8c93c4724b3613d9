// Class templates: how a host class reaches scripts as a script class.
#include "Client/v8/v8.Classes.h"

// Publishes host classes to scripts: the engine's registry owns the templates, each template holds
// the record its script class is made from, and each bound host object is tied to a script twin. A
// template gets its script class either from RenewClassData, when its constructor is set, or from
// AdoptScriptClass, when a script registers a derived class. Binding a host object takes a
// reference that ObjectFreeCallback gives back when the twin goes. The remaining functions turn
// the member descriptions into class and interface declarations. ExportClasses publishes only
// templates whose constructor is already set.
std::atomic<int32_t> Tv8Engine::_class_counter{1};

// ---------------------------------------------------------------------------------------------
// Engine registry

void Tv8Engine::RegisterClass(TClassTemplate* templ) {
    templ->_index = int32_t(_classes.size());
    // The registry's own reference, given back by RemoveClass or ReleaseClasses.
    TInterfacedObject::AddRef(templ);
    _classes.push_back(templ);
    // The first template under a name keeps the entry. Classes that scripts derive share the host
    // class's ImplName, so that name goes on leading to the template registered first.
    if (!_classes_cache_c.contains(templ->ImplName())) _classes_cache_c.insert(templ->ImplName(), templ);
    if (!_classes_cache_n.contains(templ->Name())) _classes_cache_n.insert(templ->Name(), templ);
}

// Null for an unknown name; the derived-class registration then falls back to its own template as
// the parent.
TClassTemplate* Tv8Engine::GetClass(const QString& name) const {
    return _classes_cache_n.value(name);
}

void Tv8Engine::RemoveClass(const QString& name) {
    for (auto it = _classes.begin(); it != _classes.end(); ++it) {
        TClassTemplate* templ = *it;
        if (templ->Name() != name) continue;
        _classes.erase(it);
        // An entry goes only if it is this template's own: removing a script-derived class must
        // not drop the host class's entry under the shared ImplName.
        if (_classes_cache_n.value(name) == templ) _classes_cache_n.remove(name);
        if (_classes_cache_c.value(templ->ImplName()) == templ) _classes_cache_c.remove(templ->ImplName());
        // Last, because the cache checks above still read the template's names. The loop must not
        // go on after this, since the erase invalidated its iterator.
        ReleaseAndNil(templ);
        return;
    }
}

void Tv8Engine::ExportClasses() {
    // Adopted classes are passed over: AdoptScriptClass makes no bridge template, the script
    // having defined the class itself.
    for (TClassTemplate* templ : _classes)
        if (templ->_class_data._template)
            v8_global_add_class(_isolate, _global_template, templ->_class_data._name, templ->_class_data._template);
}

void Tv8Engine::ReleaseClasses() {
    // Emptied first, so that no lookup by name can return a template that the loop below has
    // released.
    _classes_cache_n.clear();
    _classes_cache_c.clear();
    // Later registrations first: a derived class may point at its parent's class data.
    while (!_classes.empty()) {
        TClassTemplate* templ = _classes.back();
        _classes.pop_back();
        ReleaseAndNil(templ);
    }
}

// ---------------------------------------------------------------------------------------------
// Function templates

TFunctionTemplate::TFunctionTemplate(Tv8Engine* engine, const QString& name, const QString& desc)
    : _engine(engine), _name(name), _desc(desc) {
    // The record points into the buffer of _name, so _name must not change while the bridge uses
    // the record.
    _func_data._name = reinterpret_cast<const char16_t*>(_name.utf16());
    // Comes back to the callback as callback_data, which casts it to the concrete template.
    _func_data._data = this;
}

TFunctionTemplate::~TFunctionTemplate() {
    if (_v8_template) v8_class_template_free(_v8_template);
}

// Derived constructors call this after filling in _func and _args_count, because the record is
// handed to the bridge here. Without a _func the template is made but gets no global name.
void TFunctionTemplate::Publish() {
    _v8_template = v8_function_template_new(_engine->Isolate(), &_func_data);
    if (_func_data._func)
        v8_global_add_function(_engine->Isolate(), _engine->GlobalTemplate(), _func_data._name, _v8_template);
}

// ---------------------------------------------------------------------------------------------
// Class templates

TClassTemplate::TClassTemplate(Tv8Engine* engine, const QString& name, const QString& impl_name)
    : _engine(engine), _isolate(engine->Isolate()), _name(name.isEmpty() ? impl_name : name), _impl_name(impl_name) {
    _class_data._context_id = Tv8Engine::NextContextId();
    _class_data._id = Tv8Engine::NewClassId();
    // Points into _name, which must stay unchanged from here on; _name is the implementation name
    // when no script name was given.
    _class_data._name = reinterpret_cast<const char16_t*>(_name.utf16());
    _class_data._free = &TClassTemplate::ObjectFreeCallback;
    _class_data._flags = 1;
    _class_data._isolate = _isolate;
}

TClassTemplate::~TClassTemplate() {
    // Only a borrowed pointer, so it is cleared and not released, unlike the constructor proxy
    // below.
    _js_class_dataClass = nullptr;
    _js_class_constructor = nullptr;
    _constructor.reset();
    if (_class_data._template) v8_class_template_free(_class_data._template);
    _class_data._template = nullptr;
}

// A bridge template exists exactly when RenewClassData has run, so it serves as the mark that a
// constructor was set.
void TClassTemplate::CheckSingleConstructor() const {
    if (_class_data._template) throw EAssertionFailed(QStringLiteral("Exposed object can have only one constructor"));
}

// SetConstructor must fill _new, _new_args_count and _data first, because the bridge template is
// made from the record here. A base set before this call would be lost.
void TClassTemplate::RenewClassData() {
    _class_data._base = nullptr;
    _class_data._id = Tv8Engine::NewClassId();
    _class_data._context_id = Tv8Engine::NextContextId();
    _class_data._template = v8_class_template_new(_isolate, &_class_data);
    _class_data._constructor = nullptr;
}

// The adopted class answers to the registrant's class and context numbers, while its base is the
// parent's record itself, not a copy; the parent template therefore has to outlive this one.
void TClassTemplate::AdoptScriptClass(TClassTemplate* registrant, TClassTemplate* parent,
                                      TRef<Tv8ClassConstructor> constructor, Tv8Object* data_class) {
    _class_data._id = registrant->_class_data._id;
    _class_data._context_id = registrant->_class_data._context_id;
    _class_data._base = &parent->_class_data;
    _js_class_constructor = std::move(constructor);
    _js_class_dataClass = data_class;
    _sealable = registrant->_sealable;
    // Asks the member, since the parameter was moved from above. Without a proxy the record has no
    // constructor.
    _class_data._constructor = _js_class_constructor ? _js_class_constructor->Box() : nullptr;
}

namespace {

// Both closures hold the context as a plain pointer; ObjectFreeCallback drops them when the twin
// goes.
void InstallInvokers(Tv8Context* context, Tv8Object* obj) {
    obj->_js_invoke_call = [context](Tv8Object* self, const QString& name, const TVariantArray& arguments) {
        return context->InvokeCall(self, name, arguments);
    };
    obj->_js_invoke_get = [context](Tv8Object* self, const QString& name) { return context->InvokeGet(self, name); };
}

} // namespace

void TClassConstructorTemplate::Init(Tv8Context* context, Tv8Object* obj, V8Box v8obj) {
    if (!obj) return;
    obj->_js_context = context;
    obj->_js_instance = v8obj;
    InstallInvokers(context, obj);
    // The script object's hold on the host object, released in ObjectFreeCallback.
    TInterfacedObject::AddRef(obj);
    if (obj->_js_track) context->TrackedObjects().Add(obj);
}

bool TClassConstructorTemplate::Substitute(Tv8Context* context, Tv8Object* obj, V8Persistent constructing,
                                           bool derived, V8FunctionCallbackInfo info,
                                           TClassTemplateClassData* class_data) {
    if (!obj || !info) return false;
    // A host object that took the script object under construction as its own is bound to it as
    // usual: it is no other object to answer with.
    if (obj->_js_instance && obj->_js_instance == constructing) return false;
    // An object that already has another twin goes straight to the answer, whatever derived says.
    // One without a twin is replaced only if its own class template has a different record from
    // the one being constructed; otherwise false lets the usual binding go on.
    if (!obj->_js_instance) {
        if (!derived) return false;
        TClassTemplate* own = context->GetClassTemplate(obj);
        if (!own || own->ClassData() == class_data) return false;
    }
    TArg<Tv8Object*> result;
    result.set(context, obj);
    v8_function_result_set(context->Isolate(), context->Handle(), info, result.Slot());
    return true;
}

void TClassTemplate::NewV8AndWrap(Tv8Context* context, Tv8Object* obj, bool obj_strong, bool obj_owner) {
    if (!obj) return;
    obj->_js_context = context;
    obj->_js_class_template = this;
    // The flags add up: owner 2, not owner 6, and 8 more when strong, so a strong object that is
    // not owned gets 14.
    int32_t flags = obj_owner ? 2 : 6;
    if (obj_strong) flags += 8;
    // A class with its own constructor passes a template and a null constructor; an adopted one
    // passes a null template and the script's constructor.
    obj->_js_instance = v8_object_new(_isolate, context->Handle(), _class_data._template, _class_data._constructor,
                                      static_cast<TObject*>(obj), &_class_data, flags);
    InstallInvokers(context, obj);
    TInterfacedObject::AddRef(obj);
    // Only after the twin exists, and only in developer mode; Sealable(false) exempts a class and
    // the script classes derived from it.
    if (_sealable && context->DeveloperMode()) v8_object_seal(_isolate, context->Handle(), obj->_js_instance);
    if (obj->_js_track) context->TrackedObjects().Add(obj);
}

void TClassTemplate::ObjectFreeCallback(ExternalObject external) {
    // The pointer must be read as TObject, the type it was cast to when it was handed to the
    // bridge; going straight to Tv8Object could give a wrong address.
    auto* obj = dynamic_cast<Tv8Object*>(static_cast<TObject*>(external));
    // No twin means the binding is already undone, so a repeated call cannot release the reference
    // twice.
    if (!obj || !obj->_js_instance) return;
    auto* context = dynamic_cast<Tv8Context*>(obj->_js_context);
    if (obj->_js_track && context) context->TrackedObjects().Remove(obj);
    // A twin that goes with its ending context leaves its host without one: a later twin would
    // need a context of its own.
    if (context && !context->Live()) obj->_js_context = nullptr;
    obj->_js_instance = nullptr;
    obj->_js_invoke_call = nullptr;
    obj->_js_invoke_get = nullptr;
    // Must stay last: it gives back the reference taken at binding and may destroy the object.
    ReleaseAndNil(obj);
}

// ---------------------------------------------------------------------------------------------
// Text forms and declarations

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// When both are asked for, declare wins and export is left out.
QString Prefix(bool export_, bool declare_) {
    if (declare_) return QStringLiteral("declare ");
    return export_ ? QStringLiteral("export ") : QString();
}

// Adds the semicolon itself, so descriptions are given without one.
QString Member(const QString& text) {
    return QStringLiteral("  ") + text + QStringLiteral(";") + kCrLf;
}

// Names in single quotes (inner quotes doubled) joined by " | ".
QString JoinQuoted(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    // Each name is a copy because replace edits it in place: a'b and c become 'a''b' | 'c'.
    for (QString name : names) quoted.append(QLatin1Char('\'') + name.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    return quoted.join(QStringLiteral(" | "));
}

// Members without a description do not appear in the declaration at all.
template <class E> void DescribedMembers(QString& out, const TClassTemplate::TList<E>& list) {
    for (const auto& entry : list)
        if (!entry->_desc.isEmpty()) out += Member(entry->_desc);
}

// Applied by ToString only; the generated declarations go by whether a description exists.
bool Hidden(const QString& name) {
    return name.startsWith(QStringLiteral("__"));
}

} // namespace

QString TClassTemplate::ToString() const {
    QStringList lines;
    lines.append(QStringLiteral("class ") + _name + QStringLiteral("{"));
    if (_constructor && !_constructor->_desc.isEmpty()) lines.append(QStringLiteral("  ") + _constructor->_desc + QStringLiteral(";"));
    // A function without a description is shown by its bare name, as in Load();.
    auto callable = [](const auto& entry) {
        return entry->_desc.isEmpty() ? entry->_name + QStringLiteral("();") : entry->_desc + QStringLiteral(";");
    };
    for (const auto& entry : _static_functions)
        if (!Hidden(entry->_name)) lines.append(QStringLiteral("  static ") + callable(entry));
    for (const auto& entry : _functions)
        if (!Hidden(entry->_name)) lines.append(QStringLiteral("  ") + callable(entry));
    // Properties are listed by name, not by description: Count becomes getCount();.
    for (const auto* list : {&_static_properties, &_properties})
        for (const auto& entry : *list)
            if (!entry->_name.isEmpty() && !Hidden(entry->_name))
                lines.append(QStringLiteral("  get") + entry->_name + QStringLiteral("();"));
    lines.append(QStringLiteral("}"));
    return lines.join(kCrLf);
}

QString TClassTemplate::GenerateTypeDeclaration(bool export_, bool declare_) const {
    const QString desc = _constructor ? _constructor->_desc : QString();
    // The constructor's description has two uses. Text starting with "constructor(" becomes a
    // member line under the heading "class Name"; any other text that isn't empty replaces that
    // heading whole.
    const bool constructor_line = desc.startsWith(QStringLiteral("constructor("));
    QString out = Prefix(export_, declare_);
    out += desc.isEmpty() || constructor_line ? QStringLiteral("class ") + _name : desc;
    if (_class_data._base) out += QStringLiteral(" extends ") + QString::fromUtf16(_class_data._base->_name);
    out += QStringLiteral(" {") + kCrLf;
    if (constructor_line) out += Member(desc);
    DescribedMembers(out, _static_properties);
    DescribedMembers(out, _properties);
    DescribedMembers(out, _static_functions);
    DescribedMembers(out, _indexed_properties);
    DescribedMembers(out, _named_properties);
    DescribedMembers(out, _functions);
    for (const QString& line : _additiona_type_defines) out += Member(line);
    return out + QStringLiteral("}") + kCrLf;
}

QString TClassTemplate::GenerateInterfaceDeclaration(const QStringList& exclude, const QStringList& additional,
                                                     const QStringList& omit, bool includeReadonly, bool export_,
                                                     bool declare_) const {
    const QString desc = _constructor ? _constructor->_desc : QString();
    QString out = Prefix(export_, declare_);
    out += desc.isEmpty() || desc.startsWith(QStringLiteral("constructor(")) ? QStringLiteral("interface ") + _name + QStringLiteral("Intf")
                                                                            : desc;
    // The base always gets the Intf suffix. Omitting A and B from TBase gives: extends
    // Omit<TBaseIntf, 'A' | 'B'>.
    if (_class_data._base) {
        const QString parent = QString::fromUtf16(_class_data._base->_name) + QStringLiteral("Intf");
        out += omit.isEmpty() ? QStringLiteral(" extends ") + parent
                              : QStringLiteral(" extends Omit<") + parent + QStringLiteral(", ") + JoinQuoted(omit) + QStringLiteral(">");
    }
    out += QStringLiteral(" {") + kCrLf;
    for (const auto& entry : _properties) {
        QString text = entry->_desc;
        // exclude is compared with the whole description as registered, not with the property's
        // name.
        if (text.isEmpty() || (!includeReadonly && text.contains(QStringLiteral("readonly"))) || exclude.contains(text))
            continue;
        // The order matters: "get Name(): string" becomes "get Name: string", then "get Name?:
        // string", then "Name?: string". The colon step only finds the type once the parentheses
        // are gone.
        text.replace(QStringLiteral("():"), QStringLiteral(":"));
        text.replace(QStringLiteral(": "), QStringLiteral("?: "));
        text.remove(QStringLiteral("get "));
        text.remove(QStringLiteral("readonly "));
        out += Member(text);
    }
    // Taken as they are, without the optional mark or the exclude check.
    for (const QString& line : additional) out += Member(line);
    return out + QStringLiteral("}") + kCrLf;
}
