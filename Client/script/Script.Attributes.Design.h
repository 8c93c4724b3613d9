// What the attribute family's registrations share: the scope in which conversions make their new
// objects, the hand-over of a new host object to its script object, the label show rule, and the
// rows of the layout designer's property grid (script texts evaluated in the calling context).
#pragma once

#include "Client/v8/v8.h"

#include "Common/Common.Classes.h"

#include <QString>

class TUIAttribute;

namespace AttributesScript {

// The new objects of a conversion live in the calling context.
struct TContextScope : TSessionBase {
    explicit TContextScope(Tv8Context* AContext) { _js_context = AContext; }
};

// A host object handed to the construction that made it: the script object's binding takes the
// reference that keeps it; an existing object keeps the references it has.
template <class T> T* Give(TRef<T>&& AObject) {
    T* object = AObject.Detach();
    TInterfacedObject::HandOver(object);
    return object;
}

// The label through the show rule: the text while it is shown, undefined otherwise.
TVariant ShownLabel(TUIAttribute* AAttribute);
// Shown exactly when the value is a string; the text form is stored in any case.
void SetShownLabel(TUIAttribute* AAttribute, const TVariant& AValue);

// One row of a design-property list: "new DesignProperty( "name", DesignPropertyValueType.<type>,
// obj.name[, default[, choices]] )," and CR LF. An empty default with choices is undefined.
QString DesignRow(const char* AName, const char* AType, const QString& ADefault = {}, const QString& AChoices = {});
// Two choices (true, AYes) and (false, ANo), led by (undefined, "   ") when AThreeState.
QString Choices(const char* AYes, const char* ANo, bool AThreeState);
// The rows every attribute class shares, after its own: hint, visible, enabled, readOnly,
// expanded, background, foreground, width, height, the formats for kind 0, margins when asked, font.
QString CommonDesignRows(TUIAttribute* AAttribute, bool AMargins);
// Evaluates "(obj)=>[" + rows + "]" under the script name and calls the function with the object.
TVariant EvalDesignRows(Tv8Context* AContext, const QString& AScriptName, const QString& ARows, Tv8Object* AObject);
// The attribute classes' rule: an empty list outside developer mode.
TVariant AttributeDesignRows(Tv8Context* AContext, const QString& AScriptName, const QString& ARows,
                             TUIAttribute* AAttribute);

} // namespace AttributesScript
