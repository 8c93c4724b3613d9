/*
 * Creates the script twins of host objects and controls their lifetime. EnsureV8Object takes the
 * object's context, gets a class template through GetClassTemplate and has it wrap the object. The
 * strong counter can rise before a twin exists; creation then reads it, so earlier requests still
 * count.
 */
#include "v8.Objects.h"

TClassTemplate* Tv8Context::GetClassTemplate(Tv8Object* obj) {
    if (_engine->_resolve_java_class_template_callback)
        if (TClassTemplate* templ = _engine->_resolve_java_class_template_callback(this, obj)) return templ;
    // Searches from the object's own class up through its bases, so an unregistered subclass gets
    // its nearest registered ancestor's template.
    for (const QMetaObject* meta = obj->GetMetaObject(); meta; meta = meta->superClass())
        if (TClassTemplate* templ = _engine->GetClassByImpl(QLatin1String(meta->className()))) return templ;
    return nullptr;
}

TSessionBase* Tv8ObjectHelper::js_session(const Tv8Object* obj) {
    Tv8Context* context = js_context(obj);
    return context ? context->Session() : nullptr;
}

void Tv8ObjectHelper::EnsureV8Object(Tv8Object* obj) {
    if (obj->_js_instance) return;
    Tv8Context* context = js_context(obj);
    if (!context)
        throw EAssertionFailed(obj->ClassName() + QStringLiteral(" instance does not have JS equivalent and no class "
                                                                 "template or js context, therefore js calls are not possible"));
    // The template found is kept on the object; a failed search leaves null and is repeated on the
    // next call.
    if (!obj->_js_class_template) obj->_js_class_template = context->GetClassTemplate(obj);
    auto* templ = static_cast<TClassTemplate*>(obj->_js_class_template);
    if (!templ)
        throw EAssertionFailed(obj->ClassName() + QStringLiteral(" class is not published to javascript environment."));
    templ->NewV8AndWrap(context, obj, obj->_js_strong_counter > 0, true);
}

void Tv8ObjectHelper::MakeStrong(Tv8Object* obj) {
    if (obj->_js_strong_counter == 0 && obj->_js_instance)
        if (Tv8Context* context = js_context(obj)) v8_object_make_weak(context->Isolate(), context->Handle(), obj->_js_instance, 0);
    ++obj->_js_strong_counter;
}

void Tv8ObjectHelper::MakeWeak(Tv8Object* obj) {
    if (obj->_js_strong_counter < 1) return;
    // With a count of 2, the first call leaves 1 and the twin strong; the second reaches 0 and
    // makes it weak.
    if (--obj->_js_strong_counter == 0 && obj->_js_instance)
        if (Tv8Context* context = js_context(obj)) v8_object_make_weak(context->Isolate(), context->Handle(), obj->_js_instance, 1);
}

void Tv8ObjectHelper::Seal(Tv8Object* obj) {
    if (!obj->_js_instance) return;
    if (Tv8Context* context = js_context(obj)) v8_object_seal(context->Isolate(), context->Handle(), obj->_js_instance);
}
