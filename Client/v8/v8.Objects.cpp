// The script twins of host objects: made on first use from the class template of their class, weak
// by default, strong while host code asks for it.
#include "Client/v8/v8.Objects.h"

// Candidates are tried from most to least specific: the engine's callback, then the object's own
// class and its ancestors by name, then the default. With B derived from A and only A published,
// the lookup for B fails, the loop moves to A, and B's objects get A's template. The result is
// null when nothing matches and the default is null, so callers must test it.
TClassTemplate* Tv8Context::GetClassTemplate(Tv8Object* obj, TClassTemplate* default_template) {
    // The callback is optional, and a null answer from it is no refusal: the search goes on along
    // the class chain.
    if (_engine->_resolve_java_class_template_callback)
        if (TClassTemplate* templ = _engine->_resolve_java_class_template_callback(this, obj)) return templ;
    for (const QMetaObject* meta = obj->GetMetaObject(); meta; meta = meta->superClass())
        if (TClassTemplate* templ = _engine->GetClassByImpl(QLatin1String(meta->className()))) return templ;
    return default_template;
}

TSessionBase* Tv8ObjectHelper::js_session(const Tv8Object* obj) {
    Tv8Context* context = js_context(obj);
    return context ? context->Session() : nullptr;
}

// Callers read _js_instance straight after this, so it either leaves a twin in place or raises. An
// object that already has a twin returns at once, before its context or template is looked at.
void Tv8ObjectHelper::EnsureV8Object(Tv8Object* obj) {
    if (obj->_js_instance) return;
    Tv8Context* context = js_context(obj);
    if (!context)
        throw EAssertionFailed(obj->ClassName() + QStringLiteral(" instance does not have JS equivalent and no class "
                                                                 "template or js context, therefore js calls are not possible"));
    // The template is kept on the object, so the class chain is walked once. A failed search
    // stores null and is therefore repeated on the next call.
    if (!obj->_js_class_template) obj->_js_class_template = context->GetClassTemplate(obj);
    auto* templ = static_cast<TClassTemplate*>(obj->_js_class_template);
    if (!templ)
        throw EAssertionFailed(obj->ClassName() + QStringLiteral(" class is not published to javascript environment."));
    // Strong requests may come before the twin exists; MakeStrong then only counts them, and the
    // count takes effect here. Without this argument such a twin would start weak although host
    // code holds it.
    templ->NewV8AndWrap(context, obj, obj->_js_strong_counter > 0, true);
}

void v8EnsureV8Object(Tv8Object* obj) {
    Tv8ObjectHelper::EnsureV8Object(obj);
}

// The engine is told only on the step from 0 to 1, and only if there is a twin. After two
// MakeStrong calls and one MakeWeak the count is 1 and the twin is still strong.
void Tv8ObjectHelper::MakeStrong(Tv8Object* obj) {
    if (obj->_js_strong_counter == 0 && obj->_js_instance)
        if (Tv8Context* context = js_context(obj)) v8_object_make_weak(context->Isolate(), context->Handle(), obj->_js_instance, 0);
    ++obj->_js_strong_counter;
}

void Tv8ObjectHelper::MakeWeak(Tv8Object* obj) {
    // A surplus call is ignored, so the count never goes below 0 and a later MakeStrong still sees
    // the step from 0 to 1.
    if (obj->_js_strong_counter < 1) return;
    if (--obj->_js_strong_counter == 0 && obj->_js_instance)
        if (Tv8Context* context = js_context(obj)) v8_object_make_weak(context->Isolate(), context->Handle(), obj->_js_instance, 1);
}

void Tv8ObjectHelper::Seal(Tv8Object* obj) {
    // Nothing is remembered for an object without a twin: unlike a strong request, a call made too
    // early has no effect on the twin created later.
    if (!obj->_js_instance) return;
    if (Tv8Context* context = js_context(obj)) v8_object_seal(context->Isolate(), context->Handle(), obj->_js_instance);
}

bool Tv8ObjectHelper::FunctionExists(Tv8Object* obj, const QString& name) {
    // Asking has a side effect: the twin is made if needed, and this raises when the object has no
    // context or its class is not published.
    EnsureV8Object(obj);
    Tv8Context* context = js_context(obj);
    // A plain function is constructible and reports as a class constructor.
    const int32_t code = v8_object_get_type(context->Isolate(), context->Handle(), obj->_js_instance,
                                            reinterpret_cast<const char16_t*>(name.utf16()));
    return code == 307 || code == 303;
}

namespace {
// The record and application models reach script twins and the session's context through this.
class Tv8ScriptBinding final : public IScriptBinding {
public:
    bool FunctionExists(Tv8Object* AObject, const QString& AName) override {
        // The context is tested first so that a missing object or context gives false instead of
        // the exception from EnsureV8Object. An unpublished class still raises.
        return AObject && AObject->_js_context && Tv8ObjectHelper::FunctionExists(AObject, AName);
    }
    TVariant Get(Tv8Object* AObject, const QString& AName) override {
        // Host code may read from objects that were never tied to a context; they answer Null
        // here, while Tv8ObjectHelper::Get would raise.
        if (!AObject || !AObject->_js_context) return TVariant::Null();
        Tv8ObjectHelper::EnsureV8Object(AObject);
        // A synchronous evaluator takes no reference: one on the stack spares a heap object per read.
        Tv8Eval<TVariant> eval(Tv8ObjectHelper::js_context(AObject));
        return Tv8CustomVariantType::Promote(eval.Get(AObject->_js_instance, AName));
    }
    void Set(Tv8Object* AObject, const QString& AName, const TVariant& AValue) override {
        // A write to an object without a context is dropped silently, matching the Null that Get
        // gives for it.
        if (AObject && AObject->_js_context) Tv8ObjectHelper::Set<TVariant>(AObject, AName, AValue);
    }
    TVariant Call(Tv8Object* AObject, const QString& AName, const TVariantArray& AArguments,
                  TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) override {
        // AObject must not be null here, unlike in Get and Set, because its context is read at
        // once. A missing context raises, since a skipped call could not be told from one that
        // returned nothing.
        Tv8Context* context = Tv8ObjectHelper::js_context(AObject);
        if (!context)
            throw Exception(Format("%s.%s cannot be called: the object has no script context", AObject->ClassName(), AName));
        const TRef<Tv8Function> method = Tv8ObjectHelper::Get<TRef<Tv8Function>>(AObject, AName);
        if (!method) throw Exception(AName + QStringLiteral(" is not a function"));
        // Held by reference, not on the stack as in Get: a call with a success callback can
        // complete after this method has returned.
        const TRef<Tv8Eval<TVariant>> eval(new Tv8Eval<TVariant>(context));
        return Tv8CustomVariantType::Promote(
            eval->FunctionCallList(AObject, method.get(), AArguments, std::move(AOnSuccess), std::move(AOnError)));
    }
    void MakeStrong(Tv8Object* AObject) override { Tv8ObjectHelper::MakeStrong(AObject); }
    void MakeWeak(Tv8Object* AObject) override { Tv8ObjectHelper::MakeWeak(AObject); }
    void Seal(Tv8Object* AObject) override { Tv8ObjectHelper::Seal(AObject); }
    TVariant Eval(TObject* AContext, const QString& AName, const QString& AText, TSuccessCallback<TVariant> AOnSuccess,
                  TErrorCallback AOnError) override {
        // The context arrives as a plain TObject and is cast unchecked below, so anything other
        // than a Tv8Context must never be passed. The same holds for the other methods that take
        // AContext.
        if (!AContext) throw Exception(Format("Cannot evaluate %s without a script context", AName));
        // Promoted as Get and Call promote: code below the engine reads no proxy tags.
        return Tv8CustomVariantType::Promote(static_cast<Tv8Context*>(AContext)->Eval<TVariant>(
            AName, AText, std::move(AOnSuccess), std::move(AOnError)));
    }
    TVariant NewObject(TObject* AContext, const QStringList& ANames, const TVariantArray& AValues) override {
        if (!AContext) throw Exception(QStringLiteral("Cannot create a script object without a script context"));
        return Tv8CustomVariantType::Promote(
            Tv8JsObject::New(static_cast<Tv8Context*>(AContext), ANames, AValues)->AsVariant());
    }
    TVariant NewShapedObject(TObject* AContext, const TScriptObjectShape& AShape,
                             std::span<const TVariant> AValues) override {
        if (!AContext)
            throw Exception(QStringLiteral("Cannot create a script object without a script context"));
        return Tv8CustomVariantType::Promote(
            Tv8JsObject::NewShaped(static_cast<Tv8Context*>(AContext), AShape, AValues)->AsVariant());
    }
    void FillShapedObject(Tv8Object* AObject, const TScriptObjectShape& AShape,
                          std::span<const TVariant> AValues) override {
        // The cast also yields null for a null AObject, so that case goes to the base
        // implementation along with objects of other classes.
        if (auto* object = dynamic_cast<Tv8JsObject*>(AObject))
            object->Fill(AShape, AValues);
        else
            IScriptBinding::FillShapedObject(AObject, AShape, AValues);
    }
    void ReportError(TObject* AContext, TErrorData* AError) override {
        if (AContext) static_cast<Tv8Context*>(AContext)->Error(AError);
    }
    // In one bridge call, for a script function of the event's own context and an event object
    // (when given) of the engine's; anything else goes step by step.
    TVariant FireEvent(TObject* AContext, const TScriptObjectShape& AShape, std::span<const TVariant> AValues,
                       const TVariant& AEvent, Tv8Object* AFunction, Tv8Object* AThis,
                       TSuccessCallback<TVariant> AOnEnd, TErrorCallback AOnError) override {
        // Both casts give null for a missing object as well as for one of another class; the test
        // below tells these cases apart where it matters.
        auto* function = dynamic_cast<Tv8JsObject*>(AFunction);
        auto* event = dynamic_cast<Tv8JsObject*>(TTypeHelper::VariantAsObject<Tv8Object>(AEvent));
        Tv8Context* context = function ? function->js_context() : nullptr;
        // An empty AEvent is fine, but one that holds something other than a Tv8JsObject takes the
        // slow path. The callbacks are moved only inside the return, so they are still intact for
        // the direct path.
        if (!context || context != AContext || AShape.Names.size() < 3 || (!AEvent.IsEmpty() && !event))
            return IScriptBinding::FireEvent(AContext, AShape, AValues, AEvent, AFunction, AThis,
                                             std::move(AOnEnd), std::move(AOnError));
        // Bit i is set when value i holds an object, for the first two values only. Objects in
        // both give 1 | 2 = 3; an object, a number and another object give 1, as the third is not
        // examined.
        uint32_t clear = 0;
        for (size_t i = 0; i < 2 && i < AValues.size(); ++i)
            if (TTypeHelper::VariantAsObject<Tv8Object>(AValues[i])) clear |= 1u << i;
        const TRef<Tv8Eval<TVariant>> eval(new Tv8Eval<TVariant>(context));
        // The flag reaches the caller as Get promotes a value.
        return Tv8CustomVariantType::Promote(eval->FireEvent(
            context->Engine()->Shape(AShape), event ? event->Box() : nullptr, AValues, clear, function, AThis,
            [AOnEnd = std::move(AOnEnd)](const TVariant& AHandled) {
                // The wrapper is passed even when the caller gave no AOnEnd, so the test has to be
                // made here.
                if (AOnEnd) AOnEnd(Tv8CustomVariantType::Promote(AHandled));
            },
            std::move(AOnError)));
    }
    // The function's own "call" member through the member call, which hands a promise back as it is.
    TVariant CallUnawaited(Tv8Object* AFunction, Tv8Object* AThis, const TVariantArray& AArguments) override {
        Tv8Context* context = AFunction ? Tv8ObjectHelper::js_context(AFunction) : nullptr;
        if (!context) throw Exception(QStringLiteral("The function cannot be called: it has no script context"));
        // The first argument of a function's "call" is its this value, so it must be passed even
        // without AThis; otherwise a[0] would be taken as this and the arguments would shift by
        // one.
        const TVariant self = AThis ? AThis->AsVariant() : TVariant();
        const TRef<Tv8Eval<TVariant>> eval(new Tv8Eval<TVariant>(context));
        const QString call = QStringLiteral("call");
        const auto& a = AArguments;
        // FunctionCall takes its arguments one by one, so each count needs its own case. With two
        // arguments, "call" receives three: self, a[0] and a[1].
        switch (a.size()) {
        case 0: return Tv8CustomVariantType::Promote(eval->FunctionCall(AFunction, call, {}, {}, self));
        case 1: return Tv8CustomVariantType::Promote(eval->FunctionCall(AFunction, call, {}, {}, self, a[0]));
        case 2: return Tv8CustomVariantType::Promote(eval->FunctionCall(AFunction, call, {}, {}, self, a[0], a[1]));
        case 3:
            return Tv8CustomVariantType::Promote(eval->FunctionCall(AFunction, call, {}, {}, self, a[0], a[1], a[2]));
        default:
            // Raised before anything has run, so a longer list is never cut short silently.
            throw Exception(QStringLiteral("A function called unawaited takes at most three arguments"));
        }
    }
};
} // namespace

void v8InstallScriptBinding() {
    // Never destroyed: code below the engine reaches it until the process ends, also from objects
    // that static destructors free after a function-local static would be gone (a session's logout
    // making its records' twins weak). It holds no state.
    static Tv8ScriptBinding* const binding = new Tv8ScriptBinding();
    SetScriptBinding(binding);
}

TVariant Tv8Context::InvokeGet(Tv8Object* obj, const QString& name) {
    return Tv8CustomVariantType::Promote(Tv8ObjectHelper::Get<TVariant>(obj, name));
}

TVariant Tv8Context::InvokeCall(Tv8Object* obj, const QString& name, const TVariantArray& arguments) {
    // The method is fetched through obj's own context but called through this one, so the code
    // relies on obj belonging to this context.
    const TRef<Tv8Function> method = Tv8ObjectHelper::Get<TRef<Tv8Function>>(obj, name);
    if (!method) throw Exception(name + QStringLiteral(" is not a function"));
    const TRef<Tv8Eval<TVariant>> eval(new Tv8Eval<TVariant>(this));
    return Tv8CustomVariantType::Promote(eval->FunctionCallList(obj, method.get(), arguments));
}

// Applying this to its own result changes nothing, so a value may be promoted repeatedly. The
// proxy range includes both ends: 512 and 518 become varUnknown, while 519 stays as it is.
TVarType Tv8CustomVariantType::OlePromotion(const TVariant& value) {
    const TVarType type = value.VType();
    if (type == varOleStr || type == varString || type == varUString) return varOleStr;
    if (type >= 512 && type <= 518) return varUnknown;
    return type;
}

TVariant Tv8CustomVariantType::CastTo(const TVariant& source, TVarType type) {
    const TVarType from = source.VType();
    // Empty and null values keep their own type whatever the target is, so the result need not
    // have the requested type.
    if (from == varEmpty || from == varNull || from == type) return source;
    if (type == varDispatch || type == varUnknown) return TVariant(source.RawInterface(), type);
    throw EVariantTypeCastError(Format(QStringLiteral("Could not convert variant of type (%s) into type (%s)"),
                                       TVariant::TypeName(from), TVariant::TypeName(type)));
}

TVariant Tv8CustomVariantType::Promote(const TVariant& value) {
    const TVarType wanted = OlePromotion(value);
    if (wanted == value.VType()) return value;
    // Strings must be handled before CastTo, which knows only interface targets and would raise
    // for varOleStr. A varUString is rebuilt here, a proxy of type 513 goes on to CastTo as
    // varUnknown, and an integer has already been returned unchanged.
    if (wanted == varOleStr) return TVariant::FromOleStr(value.AsString());
    return CastTo(value, wanted);
}

bool Tv8JsObject::FunctionExists(const QString& name) {
    return Tv8ObjectHelper::FunctionExists(this, name);
}

// Uses the same counter as the helper and the strong lists, so each request made here needs its
// own MakeWeak; an extra one would take away another holder's request.
void Tv8JsObject::MakeStrong() {
    Tv8ObjectHelper::MakeStrong(this);
}

void Tv8JsObject::MakeWeak() {
    Tv8ObjectHelper::MakeWeak(this);
}

void Tv8JsObject::Seal() {
    Tv8ObjectHelper::Seal(this);
}

TVariant Tv8Callable::Call(const TVariantArray& arguments) {
    const TRef<Tv8Eval<TVariant>> eval(new Tv8Eval<TVariant>(js_context()));
    // The callable is passed both as the object of the call and as the function, so no member is
    // looked up by name as in InvokeCall.
    return Tv8CustomVariantType::Promote(eval->FunctionCallList(this, this, arguments));
}
