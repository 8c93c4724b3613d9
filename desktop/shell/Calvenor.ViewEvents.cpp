// The event objects of particular views that the host's relays hand script handlers.
#include "desktop/shell/Calvenor.ViewEvents.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Query.h"

namespace {
const QString SApp = QStringLiteral("app");
const QString SAttribute = QStringLiteral("attribute");
const QString SRecord = QStringLiteral("record");
const QString SRecords = QStringLiteral("records");
const QString SValue = QStringLiteral("value");
const QString SParameter = QStringLiteral("parameter");
const QString SParameters = QStringLiteral("parameters");
const QString SFile = QStringLiteral("file");
const QString SNext = QStringLiteral("next");
const QString SHandled = QStringLiteral("handled");
} // namespace

void Tv8JsViewEventProperties::SetObject(Tv8JsViewEvent& AEvent, const QString& AName, Tv8Object* AObject,
                                         bool& AWritten) {
    AEvent.Set(AName, AObject ? UIScript::VariantOf(AObject) : TVariant::Null());
    AWritten = AObject != nullptr;
}

void Tv8JsViewEventProperties::SetInterface(Tv8JsViewEvent& AEvent, const QString& AName,
                                            IBaseInterface* AObject, bool& AWritten) {
    if (auto* object = AObject ? dynamic_cast<Tv8Object*>(AObject->_obj()) : nullptr) {
        SetObject(AEvent, AName, object, AWritten);
        return;
    }
    AEvent.Set(AName, AObject ? TVariant(static_cast<IUnknown*>(AObject)) : TVariant::Null());
    AWritten = AObject != nullptr;
}

void Tv8JsViewEventProperties::SetVariant(Tv8JsViewEvent& AEvent, const QString& AName,
                                          const TVariant& AValue, bool& AWritten) {
    AEvent.Set(AName, AValue);
    AWritten = !AValue.IsEmpty();
}

void Tv8JsAttributesViewChangeEvent::Value(const TVariant& AValue) {
    SetVariant(*this, QStringLiteral("value"), AValue, _hasValue);
    if (AValue.IsNull()) UIScript::SetNull(Object(), QStringLiteral("value"));
}

void Tv8JsViewEventProperties::ClearObject(Tv8JsViewEvent& AEvent, const QString& AName, bool& AWritten) {
    if (!AEvent.Object() || !std::exchange(AWritten, false)) return;
    AEvent.Set(AName, TVariant::Null());
}

void Tv8JsViewEventProperties::ClearVariant(Tv8JsViewEvent& AEvent, const QString& AName, bool& AWritten) {
    if (!AEvent.Object() || !std::exchange(AWritten, false)) return;
    AEvent.Set(AName, TVariant());
}

void Tv8JsAppsViewSelectEvent::App(TApplication* AValue) {
    SetObject(*this, SApp, AValue, _hasApp);
}

void Tv8JsAppsViewSelectEvent::Clear() {
    if (Object()) {
        Set(SApp, TVariant::Null());
        _hasApp = false;
    }
    Tv8JsViewMouseEvent::Clear();
}

void Tv8JsAttributesViewSelectEvent::Attribute(IUIAttribute* AValue) {
    SetInterface(*this, SAttribute, AValue, _hasAttribute);
}

void Tv8JsAttributesViewSelectEvent::Record(TRecord* AValue) {
    SetObject(*this, SRecord, AValue, _hasRecord);
}

void Tv8JsAttributesViewSelectEvent::Clear() {
    ClearObject(*this, SAttribute, _hasAttribute);
    ClearObject(*this, SRecord, _hasRecord);
    Tv8JsViewMouseEvent::Clear();
}

void Tv8JsAttributesViewChangeEvent::Attribute(IUIAttribute* AValue) {
    SetInterface(*this, SAttribute, AValue, _hasAttribute);
}

void Tv8JsAttributesViewChangeEvent::Record(TRecord* AValue) {
    SetObject(*this, SRecord, AValue, _hasRecord);
}

void Tv8JsAttributesViewChangeEvent::Clear() {
    ClearObject(*this, SAttribute, _hasAttribute);
    ClearObject(*this, SRecord, _hasRecord);
    ClearVariant(*this, SValue, _hasValue);
    Tv8JsViewEvent::Clear();
}

void Tv8JsAttributesViewButtonClickEvent::Record(TRecord* AValue) {
    SetObject(*this, SRecord, AValue, _hasRecord);
}

void Tv8JsAttributesViewButtonClickEvent::Attribute(IUIAttribute* AValue) {
    SetInterface(*this, SAttribute, AValue, _hasAttribute);
}

void Tv8JsAttributesViewButtonClickEvent::Clear() {
    ClearObject(*this, SAttribute, _hasAttribute);
    ClearObject(*this, SRecord, _hasRecord);
    Tv8JsViewMouseEvent::Clear();
}

bool Tv8JsAttributesViewLastRowEnterEvent::FocusFirst() const {
    return UIScript::ToBoolean(Get(QStringLiteral("focusFirst")), false);
}

void Tv8JsRecordsViewViewSelectEvent::Clear() {
    ClearVariant(*this, SRecord, _hasRecord);
    ClearVariant(*this, SRecords, _hasRecords);
    Tv8JsViewEvent::Clear();
}

void Tv8JsRecordsViewSubrecordsEvent::Clear() {
    ClearVariant(*this, SRecord, _hasRecord);
    Tv8JsViewEvent::Clear();
}

void Tv8JsRecordsViewRecordEvent::Clear() {
    ClearVariant(*this, SRecord, _hasRecord);
    Tv8JsViewEvent::Clear();
}

void Tv8JsRecordsViewChangeEvent::Clear() {
    ClearVariant(*this, SRecord, _hasRecord);
    ClearVariant(*this, SValue, _hasValue);
    Tv8JsViewEvent::Clear();
}

bool Tv8JsRecordsViewDeleteEvent::Handled() const {
    return UIScript::ToBoolean(Get(SHandled), false);
}

void Tv8JsRecordsViewDeleteEvent::Clear() {
    ClearVariant(*this, SRecords, _hasRecords);
    Tv8JsViewEvent::Clear();
}

void Tv8JsQueryViewEvent::Parameter(IQueryParameter* AValue) {
    SetInterface(*this, SParameter, AValue, _hasParameter);
}

void Tv8JsQueryViewEvent::Clear() {
    ClearObject(*this, SParameter, _hasParameter);
    ClearVariant(*this, SParameters, _hasParameters);
    Tv8JsViewEvent::Clear();
}

void Tv8JsFilesViewSelectEvent::File(TDocumentFile* AValue) {
    SetObject(*this, SFile, AValue, _hasFile);
}

void Tv8JsFilesViewSelectEvent::Clear() {
    ClearObject(*this, SFile, _hasFile);
    Tv8JsViewEvent::Clear();
}

void Tv8JsTabViewChangeEvent::Next(TUIView* AValue) {
    SetObject(*this, SNext, AValue, _hasNext);
}

void Tv8JsTabViewChangeEvent::Clear() {
    ClearObject(*this, SNext, _hasNext);
    Tv8JsViewEvent::Clear();
}
