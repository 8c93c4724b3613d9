// The event objects of particular views that the host's relays hand script handlers: each writes
// its properties by name into its script twin and remembers which clearable ones it wrote, so that
// Clear leaves no record, attribute, file, parameter or app reachable from the object. Made with
// TYRClient::NewV8Event in the session's script context.
#pragma once

#include "Client/model/Client.UIViewEventsJS.h"

#include <QString>

class IBaseInterface;
class IQueryParameter;
class IUIAttribute;
class TApplication;
class TDocumentFile;
class TRecord;
class TUIView;
class Tv8Object;

// What the classes below share: object and variant properties written with their flags.
class Tv8JsViewEventProperties {
protected:
    // An object as itself, none as null; the flag says whether one was given.
    static void SetObject(Tv8JsViewEvent& AEvent, const QString& AName, Tv8Object* AObject, bool& AWritten);
    static void SetInterface(Tv8JsViewEvent& AEvent, const QString& AName, IBaseInterface* AObject,
                             bool& AWritten);
    // The variant as scripts see it; the flag says whether it is assigned.
    static void SetVariant(Tv8JsViewEvent& AEvent, const QString& AName, const TVariant& AValue,
                           bool& AWritten);
    // Writes the property again as none (objects) or unassigned (variants) when it was written.
    static void ClearObject(Tv8JsViewEvent& AEvent, const QString& AName, bool& AWritten);
    static void ClearVariant(Tv8JsViewEvent& AEvent, const QString& AName, bool& AWritten);
};

class Tv8JsSliderViewChangeEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Position(int32_t AValue) { Set(QStringLiteral("position"), TVariant(AValue)); }
};

class Tv8JsAppsViewSelectEvent : public Tv8JsViewMouseEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewMouseEvent::Tv8JsViewMouseEvent;
    void App(TApplication* AValue);
    // "app" is always cleared.
    void Clear();
    bool _hasApp = false;
};

class Tv8JsAttributesViewSelectEvent : public Tv8JsViewMouseEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewMouseEvent::Tv8JsViewMouseEvent;
    void Attribute(IUIAttribute* AValue);
    void Record(TRecord* AValue);
    void Name(const QString& AValue) { Set(QStringLiteral("name"), TVariant(AValue)); }
    void Clear();
    bool _hasAttribute = false;
    bool _hasRecord = false;
};

class Tv8JsAttributesViewChangeEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Attribute(IUIAttribute* AValue);
    void Record(TRecord* AValue);
    void Name(const QString& AValue) { Set(QStringLiteral("name"), TVariant(AValue)); }
    // A cleared value is null to the handler.
    void Value(const TVariant& AValue);
    void Clear();
    bool _hasAttribute = false;
    bool _hasRecord = false;
    bool _hasValue = false;
};

class Tv8JsAttributesViewButtonClickEvent : public Tv8JsViewMouseEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewMouseEvent::Tv8JsViewMouseEvent;
    void Record(TRecord* AValue);
    void Attribute(IUIAttribute* AValue);
    void Button(const QString& AValue) { Set(QStringLiteral("button"), TVariant(AValue)); }
    void Clear();
    bool _hasAttribute = false;
    bool _hasRecord = false;
};

class Tv8JsAttributesViewLastRowEnterEvent : public Tv8JsViewEvent {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void FocusFirst(bool AValue) { Set(QStringLiteral("focusFirst"), TVariant(AValue)); }
    // As the handler left it.
    bool FocusFirst() const;
};

class Tv8JsRecordsViewViewSelectEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Detail(int32_t AValue) { Set(QStringLiteral("detail"), TVariant(AValue)); }
    void Record(const TVariant& AValue) { SetVariant(*this, QStringLiteral("record"), AValue, _hasRecord); }
    void Records(const TVariant& AValue) {
        SetVariant(*this, QStringLiteral("records"), AValue, _hasRecords);
    }
    void Clear();
    bool _hasRecord = false;
    bool _hasRecords = false;
};

class Tv8JsRecordsViewSubrecordsEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Detail(int32_t AValue) { Set(QStringLiteral("detail"), TVariant(AValue)); }
    void Record(const TVariant& AValue) { SetVariant(*this, QStringLiteral("record"), AValue, _hasRecord); }
    void Clear();
    bool _hasRecord = false;
};

class Tv8JsRecordsViewRecordEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Record(const TVariant& AValue) { SetVariant(*this, QStringLiteral("record"), AValue, _hasRecord); }
    void Clear();
    bool _hasRecord = false;
};

class Tv8JsRecordsViewChangeEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Name(const QString& AValue) { Set(QStringLiteral("name"), TVariant(AValue)); }
    void Record(const TVariant& AValue) { SetVariant(*this, QStringLiteral("record"), AValue, _hasRecord); }
    void Value(const TVariant& AValue) { SetVariant(*this, QStringLiteral("value"), AValue, _hasValue); }
    void Clear();
    bool _hasRecord = false;
    bool _hasValue = false;
};

class Tv8JsRecordsViewDeleteEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Records(const TVariant& AValue) {
        SetVariant(*this, QStringLiteral("records"), AValue, _hasRecords);
    }
    void Handled(bool AValue) { Set(QStringLiteral("handled"), TVariant(AValue)); }
    // As the handler left it.
    bool Handled() const;
    void Clear();
    bool _hasRecords = false;
};

class Tv8JsQueryViewEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Parameter(IQueryParameter* AValue);
    void Parameters(const TVariant& AValue) {
        SetVariant(*this, QStringLiteral("parameters"), AValue, _hasParameters);
    }
    void Clear();
    bool _hasParameter = false;
    bool _hasParameters = false;
};

class Tv8JsFilesViewSelectEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void File(TDocumentFile* AValue);
    void Clear();
    bool _hasFile = false;
};

class Tv8JsTabViewChangeEvent : public Tv8JsViewEvent, Tv8JsViewEventProperties {
public:
    using Tv8JsViewEvent::Tv8JsViewEvent;
    void Next(TUIView* AValue);
    void Clear();
    bool _hasNext = false;
};
