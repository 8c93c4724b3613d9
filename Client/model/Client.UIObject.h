// The base of the application model's script-visible objects (commands, fonts, margins, views,
// the UI manager and its bars): the session they belong to, and the script-object operations every
// one of them offers, forwarded to the script binding.
#pragma once

#include "Common/Common.Classes.h"

#include <QString>

class TSession;

class TUIScriptObject : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TUIScriptObject)
public:
    // Not bound to a script instance of its own; the session's context when one is given.
    explicit TUIScriptObject(TSession* ASession);
    // Bound to that script instance in that context.
    TUIScriptObject(TObject* js_context_, void* js_instance_, TSession* ASession)
        : Tv8Object(js_context_, js_instance_), fSession(ASession) {}

    // The session of the object; none once the session let its UI go (logout).
    virtual TSession* js_session() const { return fSession; }
    using Tv8Object::js_context;
    bool FunctionExists(const QString& AName) { return ScriptBinding()->FunctionExists(this, AName); }
    void MakeStrong() { ScriptBinding()->MakeStrong(this); }
    void MakeWeak() { ScriptBinding()->MakeWeak(this); }
    void Seal() { ScriptBinding()->Seal(this); }

protected:
    TSession* fSession = nullptr;
};

// What the application model does with script values that the binding hands it.
namespace UIScript {
// The host object or script-value proxy a variant holds, or none.
Tv8Object* ObjectOf(const TVariant& AValue);
// A variant of interface kind holding the object; Unassigned (undefined for scripts) for none.
TVariant VariantOf(Tv8Object* AObject);
// Calls a script function with AThis as this (undefined for none), waiting or not as the binding's
// Call does.
TVariant CallFunction(Tv8Object* AFunction, Tv8Object* AThis, const TVariantArray& AArguments,
                      TSuccessCallback<TVariant> AOnSuccess = {}, TErrorCallback AOnError = {});
// A script value as a Boolean: Booleans, numbers (not 0) and the texts "true" and "false" (any
// case, also "T" and "F"); the default for anything else.
bool ToBoolean(const TVariant& AValue, bool ADefault);
// The value is a promise: an object with a "then" function.
bool IsPromise(const TVariant& AValue);
// The proxy of a plain script object a value holds (no function, array, promise or host object).
Tv8Object* PlainObjectOf(const TVariant& AValue);
// Sets the object's property to null as scripts see it: the bridge hands a host's null over as
// undefined, so the assignment is the script's own.
void SetNull(Tv8Object* AObject, const QString& AName);
} // namespace UIScript
