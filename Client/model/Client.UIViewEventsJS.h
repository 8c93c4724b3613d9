// View events: the argument records the view host fills for key and mouse input, and the event
// objects handed to script handlers. An event object is a plain script object made in the
// session's script context; the host side sets its properties before a firing and reads back the
// flags a handler may set ("handled", "cancel").
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Variant.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

class TSession;

struct TKeyEventArg {
    // The view where the key went down.
    TRef<Tv8Object> origin;
    uint16_t keyCode = 0;
    QString key;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;

    static TKeyEventArg Create(Tv8Object* AOrigin, uint16_t AKeyCode, const QString& AKey, bool AShift,
                               bool AAlt, bool ACtrl) {
        return TKeyEventArg{TRef<Tv8Object>(AOrigin), AKeyCode, AKey, AShift, AAlt, ACtrl};
    }
};

struct TMouseEventArg {
    TRef<Tv8Object> origin;
    // In the coordinates of the view that receives the argument.
    int32_t X = 0;
    int32_t Y = 0;
    bool left = false;
    bool middle = false;
    bool right = false;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;

    static TMouseEventArg Create(Tv8Object* AOrigin, int32_t AX, int32_t AY, bool ALeft, bool AMiddle,
                                 bool ARight, bool AShift, bool AAlt, bool ACtrl) {
        return TMouseEventArg{TRef<Tv8Object>(AOrigin), AX, AY, ALeft, AMiddle, ARight, AShift, AAlt, ACtrl};
    }
};

// The host handle of one event's script object.
class Tv8JsViewEvent : public TInterfacedObject {
public:
    // AObject is the plain script object (a value the binding handed over).
    explicit Tv8JsViewEvent(const TVariant& AObject);
    ~Tv8JsViewEvent() override = default;

    // The script object, as the argument of a handler.
    const TVariant& AsArgument() const { return fValue; }
    Tv8Object* Object() const { return fObject; }
    void Set(const QString& AName, const TVariant& AValue);
    TVariant Get(const QString& AName) const;

    void Target(Tv8Object* AValue);
    void OriginalTarget(Tv8Object* AValue);
    // Puts back null into "target" and "originalTarget" where they were set.
    void Clear();
    // Fills in the shape's properties in order (the first two are "target" and "originalTarget").
    void Fill(const TScriptObjectShape& AShape, std::span<const TVariant> AValues);
    // An object made with such properties: which of the two targets it holds.
    void Made(Tv8Object* ATarget, Tv8Object* AOriginalTarget) {
        _hasTarget = ATarget != nullptr;
        _hasOriginalTarget = AOriginalTarget != nullptr;
        _handledAtEnd.reset();
    }
    // The binding put the targets back at a firing's end ("handled" as it read it, none after a
    // failure).
    void Cleared(std::optional<bool> AHandledAtEnd) {
        _hasTarget = _hasOriginalTarget = false;
        _handledAtEnd = AHandledAtEnd;
    }
    // Clears, then drops the caller's reference.
    void __Release();

    bool _hasTarget = false;
    bool _hasOriginalTarget = false;
    // "handled" as the firing's success callback read it: a firing whose handler ended at once
    // answers with it rather than reading the object again.
    std::optional<bool> _handledAtEnd;

private:
    TVariant fValue;
    Tv8Object* fObject = nullptr; // held by fValue
};

class Tv8JsViewDisposeEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
};

class Tv8JsViewCloseEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    // "result" when the close result has a value, "button" when it is a text, "cancel" false.
    void Init(Tv8Object* ATarget, const TVariant& ACloseResult);
    bool Cancel() const;
};

class Tv8JsViewKeyEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    // The properties of a firing: "target", "originalTarget", "handled" false, the key's fields.
    static const TScriptObjectShape& Shape();
    static std::array<TVariant, 8> Values(Tv8Object* ATarget, const TKeyEventArg& AArg);
    // An object of the session's script context made with them in one step.
    static TRef<Tv8JsViewKeyEvent> New(TSession* ASession, Tv8Object* ATarget, const TKeyEventArg& AArg);
    void Init(Tv8Object* ATarget, const TKeyEventArg& AArg);
    bool Handled() const;
};

class Tv8JsViewMouseEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    // The properties of a firing: "target", "originalTarget", "handled" false, the point and the
    // buttons and keys held.
    static const TScriptObjectShape& Shape();
    static std::array<TVariant, 11> Values(Tv8Object* ATarget, const TMouseEventArg& AArg);
    static TRef<Tv8JsViewMouseEvent> New(TSession* ASession, Tv8Object* ATarget, const TMouseEventArg& AArg);
    // Fills in a reused object for the next firing.
    void Init(Tv8Object* ATarget, const TMouseEventArg& AArg);
    bool Handled() const;
};

class Tv8JsViewDropEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Files(const TVariant& AValue) { Set(QStringLiteral("files"), AValue); }
    void Ctrl(bool AValue) { Set(QStringLiteral("ctrl"), TVariant(AValue)); }
    void Handled(bool AValue) { Set(QStringLiteral("handled"), TVariant(AValue)); }
    bool Handled() const;
};

namespace UIViewEvents {
// The text of a script error handed to an error callback; marks it handled, so that the engine
// does not raise it again after the call.
QString TakeError(TErrorData* AError);
} // namespace UIViewEvents
