// The base of the application model's script-visible objects (commands, fonts, margins, views, the
// UI manager and its bars).
#include "Client/model/Client.UIObject.h"

#include "Client/model/Client.Session.h"
#include "Client/model/Client.UISize.h"

#include "Common/Common.Utils.h"

// Moves values between the script side and the host, and runs small script operations through the
// script binding. ObjectOf is the step the others build on: IsPromise, PlainObjectOf and SetNull
// unwrap a variant with it, and VariantOf wraps an object for the way back. ObjectOf and
// PlainObjectOf answer raw pointers that add no reference, so something else must keep the object
// alive while one is in use.
TUIScriptObject::TUIScriptObject(TSession* ASession) : Tv8Object(ASession), fSession(ASession) {}

namespace UIScript {

Tv8Object* ObjectOf(const TVariant& AValue) {
    if (!AValue.IsInterface() || !AValue.RawInterface()) return nullptr;
    auto* base = dynamic_cast<IBaseInterface*>(AValue.RawInterface());
    return base ? dynamic_cast<Tv8Object*>(base->_obj()) : nullptr;
}

TVariant VariantOf(Tv8Object* AObject) {
    return AObject ? AObject->AsVariant() : TVariant();
}

TVariant CallFunction(Tv8Object* AFunction, Tv8Object* AThis, const TVariantArray& AArguments,
                      TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    // Function.prototype.call of the function itself: the first argument becomes its this.
    TVariantArray arguments;
    arguments.reserve(AArguments.size() + 1);
    // Pushed even when AThis is none: the empty variant holds the first place, or the first real
    // argument would become this. Arguments (1, 2) without AThis go out as (undefined, 1, 2).
    arguments.push_back(VariantOf(AThis));
    arguments.append(AArguments);
    return ScriptBinding()->Call(AFunction, QStringLiteral("call"), arguments, std::move(AOnSuccess),
                                 std::move(AOnError));
}

bool ToBoolean(const TVariant& AValue, bool ADefault) {
    // Numbers are decided before V2Bool and never reach the default: 0.5 gives true, 0 gives
    // false.
    return IsNumberVariant(AValue) ? AValue.AsDouble() != 0 : V2Bool(AValue, ADefault);
}

bool IsPromise(const TVariant& AValue) {
    Tv8Object* object = ObjectOf(AValue);
    return object && ScriptBinding()->FunctionExists(object, QStringLiteral("then"));
}

Tv8Object* PlainObjectOf(const TVariant& AValue) {
    Tv8Object* object = ObjectOf(AValue);
    // An exact match on the class name, so a proxy of a derived class with its own meta object is
    // refused.
    return object && qstrcmp(object->GetMetaObject()->className(), "Tv8JsObject") == 0 ? object : nullptr;
}

void SetNull(Tv8Object* AObject, const QString& AName) {
    // Without an object or its context there is nowhere to evaluate the script, and the call
    // quietly does nothing.
    if (!AObject || !AObject->_js_context) return;
    const TVariant assign = ScriptBinding()->Eval(AObject->_js_context, QStringLiteral("$null.js"),
                                                  QStringLiteral("(object, name) => { object[name] = null; }"), {}, {});
    if (Tv8Object* function = ObjectOf(assign))
        ScriptBinding()->CallUnawaited(function, nullptr, {VariantOf(AObject), TVariant(AName)});
}

} // namespace UIScript
