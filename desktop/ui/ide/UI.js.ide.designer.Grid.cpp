// The property and event grid: the selected view's design properties and events, from the view's
// "__designProperties" and "__designEvents", in the record form's attribute mask. A value change
// waits behind the grid's own event and is applied as one job: a property is written into the live
// view, an event into the event registry and the script editor's handler.
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include <QComboBox>
#include <QRegularExpression>

namespace {

// Answers one DesignProperty for each accessor of the object's prototype, with the current value
// read from the object itself. Plain methods have neither get nor set and are left out. Only the
// direct prototype is examined, so accessors defined further up the chain are not listed.
const QString SOwnPropertiesScript =
    QStringLiteral("(obj)=>{   let props = [];  let descs = "
                   "Object.getOwnPropertyDescriptors(Object.getPrototypeOf(obj));  for (let "
                   "[name, desc] of Object.entries(descs))    if ( desc.get || desc.set )      props.push( "
                   "new DesignProperty( name, "
                   "DesignPropertyValueType.Unknown, obj[name] ) );  return props;};");
// Assigning inside the script runs the property's own setter, just as if layout code had set it.
const QString SSetPropertyScript = QStringLiteral("(o, n, v)=> { o[n] = v; }");

// The attribute value types of the script API.
enum : int32_t {
    // RunValueChange compares these numbers as ranges (vtNumeric to vtDouble, vtDate to
    // vtDateTime, vtFixString to vtRichText), so the values matter and not only the names. A type
    // of 6 has no name here, yet it falls between 4 and 7 and is written as a double.
    vtUnknown = 0,
    vtBoolean = 1,
    vtInteger = 2,
    vtLargeint = 3,
    vtNumeric = 4,
    vtDouble = 7,
    vtBcd = 8,
    vtDate = 9,
    vtTime = 10,
    vtDateTime = 11,
    vtFixString = 12,
    vtRichText = 17,
    vtObject = 20
};
// Written to a date property when the grid's value is empty or cannot be read as a number.
constexpr double SNoDate = -700000;

int32_t TypeOf(IUIAttribute* AAttribute) {
    return int32_t(AAttribute->GetType());
}

// Zero and false count as values; only unassigned, null and the empty string are empty.
bool IsEmptyValue(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return true;
    if (AValue.IsString()) return AValue.AsString().isEmpty();
    return false;
}

// Objects and arrays give an empty text, so the event code treats them like a cleared value.
QString TextOf(const TVariant& AValue) {
    if (IsEmptyValue(AValue) || AValue.IsInterface() || AValue.IsArray()) return {};
    return AValue.AsString();
}

TRef<IUIAttribute> AttributeOf(const TVariant& AValue) {
    TRef<IUIAttribute> attribute;
    if (!TYRClient::IsAttributeObjectExplicit(AValue, attribute)) return {};
    return attribute;
}

// Prepares a property tree for the grid before it is shown: object values get the nested
// attributes that the grid can unfold, and booleans get a choice list. It calls itself on each
// nested list, so properties of objects within objects are prepared too.
void ProcessObjectProperties(TPageDesignerControl& ADesigner, IUIAttributes* AAttributes) {
    if (!AAttributes) return;
    for (int32_t i = 0; i < AAttributes->Count(); ++i) {
        auto* attribute = dynamic_cast<IUIAttribute*>(AAttributes->Get(i).get());
        if (!attribute) continue;
        if (TypeOf(attribute) == vtObject) {
            TRef<IUIAttributes> sub = attribute->GetSubAttributes();
            // Sub-attributes the attribute already brings along win; the object behind the value
            // is asked for its own list only when there are none.
            if (sub && sub->Count() > 0) {
                ProcessObjectProperties(ADesigner, sub.get());
                attribute->SetSubAttributes(sub.get());
            } else if (const TVariant value = attribute->GetValue(); UIScript::ObjectOf(value)) {
                // The nested attributes carry the nested object as their data pointer, so a later
                // edit is written into that object and not into the view.
                TRef<IUIAttributes> own = ADesigner.GetObjectDesignProperties(UIScript::ObjectOf(value));
                if (own) {
                    ProcessObjectProperties(ADesigner, own.get());
                    attribute->SetSubAttributes(own.get());
                }
            }
        } else if (TypeOf(attribute) == vtBoolean) {
            TRef<IUIAttributeValues> values = attribute->GetPossibleValues();
            // A choice list supplied by the view is kept. The default list pairs the shown words
            // with real booleans, so picking "No" stores false and not the text.
            if (!values || values->Count() == 0) {
                const auto yesNo = MakeRef<TUIAttributeValues>();
                yesNo->Add(TVariant(true), QStringLiteral("Yes"));
                yesNo->Add(TVariant(false), QStringLiteral("No"));
                yesNo->SetReadOnly(true);
                attribute->SetPossibleValues(yesNo.get());
            }
        }
    }
}

// Reads the current values back from the live objects without rebuilding the attributes. Each
// attribute is read from its own data pointer, so nested ones come from their nested object.
// Object attributes keep their value, but their sub-attributes are still visited.
void UpdateProperties(IUIAttributes* AAttributes) {
    if (!AAttributes) return;
    for (int32_t i = 0; i < AAttributes->Count(); ++i) {
        auto* attribute = dynamic_cast<IUIAttribute*>(AAttributes->Get(i).get());
        if (!attribute) continue;
        auto* data = static_cast<Tv8Object*>(attribute->GetDataPtr());
        if (data && TypeOf(attribute) != vtUnknown && TypeOf(attribute) != vtObject)
            attribute->SetValue(data->Get(attribute->GetName()));
        UpdateProperties(attribute->GetSubAttributes().get());
    }
}

// The array the object's design function of that name answers; Unassigned without the function.
TVariant DesignList(Tv8Object* AObject, const QString& AFunction) {
    // The variant stays in a local for the length of the call, because the function pointer below
    // is only a raw pointer taken from it.
    const TVariant held = AObject->Get(AFunction);
    Tv8Object* function = UIScript::ObjectOf(held);
    return function ? UIScript::CallFunction(function, AObject, {}) : TVariant();
}

// Decides whether the text of an event is a handler name or inline code: "onClick" and "$x1" pass,
// while "this.onClick", "1a" and the empty text do not.
bool IsIdentifier(const QString& AText) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return identifier.match(AText).hasMatch();
}

// Letters, digits and "_" stay; anything else, and a digit in first place, becomes "_".
QString SafeName(const QString& AName) {
    QString name = AName;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // Characters are replaced one for one, so the length never changes: "1 a" becomes "__a",
        // and "$x" becomes "_x" although "$" is legal in a script name.
        if (!letter && !(digit && i > 0)) name[i] = u'_';
    }
    return name;
}

} // namespace

// Keeps the parameter list and body and drops the name in front: "onClick(e) { }" gives "(e) { }".
// Text without "(" gives an empty string. The result is later appended to the chosen handler name
// to form the new handler's text.
QString TPageDesignerControl::TrimHandlerName(const QString& AText) {
    const qsizetype at = AText.indexOf(u'(');
    return at < 0 ? QString() : AText.mid(at);
}

TRef<IUIAttributes> TPageDesignerControl::GetObjectDesignProperties(Tv8Object* AObject) {
    if (!AObject || !_Client) return {};
    TRef<IUIAttributes> result;
    try {
        // An object without this member has no design properties, and the empty reference tells
        // the caller so. The member being present but answering no array is a different case,
        // handled below.
        if (!UIScript::ObjectOf(AObject->Get(QStringLiteral("__designProperties")))) return {};
        TVariant list = DesignList(AObject, QStringLiteral("__designProperties"));
        if (!list.IsArray()) {
            // The object offers no list of its own, so one is built from the accessors of its
            // prototype.
            const TVariant own =
                _Client->JSEval<TVariant>(SOwnPropertiesScript, QStringLiteral("__getOwnPropertyNames"));
            list = UIScript::CallFunction(UIScript::ObjectOf(own), nullptr, {UIScript::VariantOf(AObject)});
        }
        if (!list.IsArray()) return {};
        result = TRef<IUIAttributes>(_Client->NewV8Object<TUIAttributes>().get());
        for (int32_t i = list.ArrayLowBound(); i <= list.ArrayHighBound(); ++i) {
            TRef<IUIAttribute> attribute = AttributeOf(list.GetElement(i));
            // Names that start with "_" and attributes of unknown type stay out of the grid.
            if (!attribute || attribute->GetName().startsWith(u'_') || TypeOf(attribute.get()) == vtUnknown)
                continue;
            // Ties the attribute to its object: UpdateProperties reads through this pointer and
            // RunValueChange writes through it.
            attribute->SetDataPtr(AObject);
            result->Add(attribute.get());
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the list collected so far is the answer
    }
    return result;
}

// Builds the event list in the same way as the property list, but takes the values from the event
// registry, where they are filed under view name and event name. The default value is reduced to a
// handler template.
TRef<IUIAttributes> TPageDesignerControl::GetObjectDesignEvents(TUIView* AView) {
    if (!AView || !_Client) return {};
    TRef<IUIAttributes> result;
    try {
        const TVariant list = DesignList(AView, QStringLiteral("__designEvents"));
        if (!list.IsArray()) return {};
        result = TRef<IUIAttributes>(_Client->NewV8Object<TUIAttributes>().get());
        const QString viewName = AView->GetName();
        for (int32_t i = list.ArrayLowBound(); i <= list.ArrayHighBound(); ++i) {
            TRef<IUIAttribute> attribute = AttributeOf(list.GetElement(i));
            if (!attribute) continue;
            // Stored as Tv8Object*, because the readers cast the pointer back to exactly that type
            // before they ask for the view.
            attribute->SetDataPtr(static_cast<Tv8Object*>(AView));
            // A default such as "onClick(e) {<br>}" ends up as "(e) {", a line break and "}",
            // ready to follow any handler name.
            QString text = TrimHandlerName(TextOf(attribute->GetDefaultValue()));
            text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
            attribute->SetDefaultValue(TVariant(text));
            // An event bound to a function shows the bare function name; otherwise the inline code
            // is shown as it was entered.
            if (TControlEvent* entry = _ControlsEvents->Event(viewName, attribute->GetName()))
                attribute->SetValue(TVariant(!entry->func().isEmpty() ? entry->func() : entry->code));
            result->Add(attribute.get());
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the list collected so far is the answer
    }
    return result;
}

// Rebuilds the whole grid for a newly selected control. Both lists are dropped first, so the early
// return leaves nothing of the previous view behind and IsEvent then answers false.
void TPageDesignerControl::InitControlViewPropertiesMask(QWidget* AControl) {
    _ViewProperties = nullptr;
    _ViewEvents = nullptr;
    TUIView* view = TControlHelper::GetView(AControl);
    if (!AControl || !view || !_Client) {
        ControlsCombo->setCurrentIndex(-1);
        ViewPropertiesMask->SetAttributes(nullptr);
        return;
    }
    // Init lists the page in the combo under the panel's object name "Page", so the label is built
    // from that name and not from the view's. The text must match the entry exactly or findText
    // answers -1 and the combo shows no selection.
    const QString name = AControl == _PagePanel ? AControl->objectName() : view->GetName();
    ControlsCombo->setCurrentIndex(ControlsCombo->findText(GetControlComboLabel(name, view->JsClass())));
    _ViewProperties = GetObjectDesignProperties(view);
    ProcessObjectProperties(*this, _ViewProperties.get());
    _ViewEvents = GetObjectDesignEvents(view);
    TSessionBase* session = _Client->Session();
    const auto properties = MakeRef<TUIAttributePanel>(QStringLiteral("Properties"));
    // A view without design properties still gets an empty list, so the Properties panel is there
    // in either case; the Events panel below works the same way.
    properties->SetAttributes(_ViewProperties ? _ViewProperties.get()
                                              : _Client->NewV8Object<TUIAttributes>().get());
    const auto events = MakeRef<TUIAttributePanel>(QStringLiteral("Events"));
    events->SetAttributes(_ViewEvents ? _ViewEvents.get() : _Client->NewV8Object<TUIAttributes>().get());
    const auto sheet = MakeRef<TUIAttributeSheet>(
        session, std::vector<TRef<IUIAttribute>>{TRef<IUIAttribute>(properties.get()),
                                                 TRef<IUIAttribute>(events.get())});
    ViewPropertiesMask->Options().SetValueAlignment(0);
    ViewPropertiesMask->Options().SetLabelSuffix(QString());
    // The grid can be edited only while the designer is enabled and not read-only.
    ViewPropertiesMask->SetReadOnly(_ReadOnly || !_Enabled);
    const TRef<TUIAttributes> top = _Client->NewV8Object<TUIAttributes>();
    top->Add(static_cast<IUIAttribute*>(sheet.get()));
    ViewPropertiesMask->SetAttributes(top.get());
}

// For changes made to the selected view outside the grid: only property values are read again,
// while the attribute objects and the event values stay as they are.
void TPageDesignerControl::UpdateControlViewPropertiesMask() {
    try {
        UpdateProperties(_ViewProperties.get());
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the grid shows what it read
    }
    ViewPropertiesMask->RefreshData(true);
}

// Compares the objects and not their names, so a property that shares its name with an event is
// not taken for one.
bool TPageDesignerControl::IsEvent(IUIAttribute* AAttribute) const {
    if (!AAttribute || !_ViewEvents) return false;
    for (int32_t i = 0; i < _ViewEvents->Count(); ++i)
        if (dynamic_cast<IUIAttribute*>(_ViewEvents->Get(i).get()) == AAttribute) return true;
    return false;
}

void TPageDesignerControl::ViewPropertiesMask_OnAttributeValueChange(IUIAttribute* AAttribute) {
    if (!AAttribute) return;
    // The queue holds a counted reference, so the attribute outlives a rebuild of the grid that
    // happens before its job runs.
    _PendingValueChanges.emplace_back(AAttribute);
    // Queued, so the grid has finished its own event handling before the change touches the view.
    // Each change posts one job, and a job takes the oldest entry.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Jobs must not nest: the flag stays set while the change runs script and while the
            // message box below is open, when a further job could be delivered.
            if (_RunningValueChange || _PendingValueChanges.empty()) return;
            const TRef<IUIAttribute> attribute = _PendingValueChanges.front();
            // Taken off the queue before it runs, so a change that throws is not tried a second
            // time.
            _PendingValueChanges.erase(_PendingValueChanges.begin());
            _RunningValueChange = true;
            try {
                RunValueChange(attribute.get());
            } catch (const std::exception& e) {
                ShowMessage(QString::fromUtf8(e.what()), {UIResources::Text(UIResources::TUIText::OK)},
                            IDI_WARNING, 0, QString());
                ViewPropertiesMask->RefreshData(true);
            }
            _RunningValueChange = false;
        },
        Qt::QueuedConnection);
}

void TPageDesignerControl::ShowHandler(const QString& AName) {
    // RunValueChange passes an empty name for inline code and for a cleared event; there is no
    // handler to open then.
    if (AName.isEmpty() || !_jsEditor) return;
    if (!_IsOnlyLayoutDesigner) return _jsEditor->EventHandlerShow(AName);
    // The layout-only program edits its code in the external editor.
    try {
        EventHandlerShowInVSCode(AName);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), {UIResources::Text(UIResources::TUIText::OK)}, IDI_WARNING, 0,
                    QString());
    }
}

// Applies one change. An event attribute of a view goes to the registry and the script editor and
// returns early. Everything else is converted to the attribute's type and written into the object
// behind the data pointer, which for a nested property is not a view.
void TPageDesignerControl::RunValueChange(IUIAttribute* AAttribute) {
    auto* data = static_cast<Tv8Object*>(AAttribute->GetDataPtr());
    if (!data) return;
    auto* view = dynamic_cast<TUIView*>(data);
    if (view && _jsEditor && IsEvent(AAttribute)) {
        const QString value = TextOf(AAttribute->GetValue());
        const QString viewName = view->GetName();
        const QString eventName = AAttribute->GetName();
        const QString defaultText = TextOf(AAttribute->GetDefaultValue());
        QString show;
        if (TControlEvent* entry = _ControlsEvents->Event(viewName, eventName)) {
            // Read before the entry's code is replaced, since the editor needs the previous name
            // to find the handler it renames or lets go.
            const QString old = entry->func();
            if (IsIdentifier(value)) {
                // The registry keeps the call form and the grid the bare name: "save" is stored as
                // "this.save".
                entry->code = QStringLiteral("this.") + value;
                show = value;
            } else {
                entry->code = value;
            }
            // Inline code names no function: the handler is created, renamed or let go only for an
            // identifier or an empty value, never renamed to code.
            if ((!old.isEmpty() || !entry->func().isEmpty()) && (value.isEmpty() || IsIdentifier(value)))
                _jsEditor->EventHandlerSet(value, old, value + defaultText);
            ControlModified();
            if (value.isEmpty()) {
                _ControlsEvents->Remove(viewName, eventName);
                _jsEditor->Save();
            }
        } else if (!value.isEmpty()) {
            if (IsIdentifier(value)) {
                // First binding of this event: "save" is registered as "this.save", and with a
                // template of "(e) { }" the editor receives "save(e) { }". There is no old
                // handler, so the old name is empty.
                _ControlsEvents->Add(viewName, eventName, QStringLiteral("this.") + value);
                _jsEditor->EventHandlerSet(value, QString(), value + defaultText);
                show = value;
            } else {
                // Inline code is only registered; the script editor gets no handler, and "show"
                // stays empty.
                _ControlsEvents->Add(viewName, eventName, value);
            }
            ControlModified();
        }
        ShowHandler(show);
        return;
    }
    TVariant value = AAttribute->GetValue();
    const QString property = AAttribute->GetName();
    // The view's name is the key of the combo label and of both registries, so all of them are
    // moved to the new name while the old one can still be read from the view. The write further
    // down then gives the view its new name.
    if (property == u"name" && view) {
        const QString oldName = view->GetName();
        QString name = TextOf(value);
        // A cleared name is replaced by the next generated one for the view's class, so the view
        // does not end up nameless.
        if (name.isEmpty()) name = NextViewName(view->JsClass());
        name = SafeName(name);
        // The cleaned name replaces the typed one, so the view receives the same name as the
        // registries.
        value = TVariant(name);
        const int index = ControlsCombo->findText(GetControlComboLabel(oldName, view->JsClass()));
        if (index >= 0) ControlsCombo->setItemText(index, GetControlComboLabel(name, view->JsClass()));
        _ControlProperties->Rename(oldName, name);
        _ControlsEvents->Rename(oldName, name);
    }
    TVariant written;
    bool write = true;
    const int32_t type = TypeOf(AAttribute);
    if (type == vtBoolean) {
        written = TVariant(UIScript::ToBoolean(value, true));
    } else if (type == vtInteger || type == vtLargeint) {
        // Text goes through toInt, so "12" gives 12 and "abc" gives 0. A number is cut toward
        // zero, 3.7 to 3, and an empty value gives 0.
        int32_t number = 0;
        try {
            if (value.IsString())
                number = value.AsString().toInt();
            else if (!IsEmptyValue(value))
                number = int32_t(value.AsDouble());
        } catch (const std::exception&) {
            number = 0;
        }
        written = TVariant(number);
    } else if (type >= vtNumeric && type <= vtDouble) {
        // An empty value, or one that cannot be converted, is written as 0.
        double number = 0;
        try {
            number = IsEmptyValue(value) ? 0 : value.AsDouble();
        } catch (const std::exception&) {
            number = 0;
        }
        written = TVariant(number);
    } else if (type >= vtDate && type <= vtDateTime) {
        double date = SNoDate;
        try {
            if (!IsEmptyValue(value)) date = value.AsDouble();
        } catch (const std::exception&) {
            date = SNoDate;
        }
        if (type == vtDate || date != SNoDate)
            written = TVariant(date);
        else
            written = TVariant(SNoDate);
    } else if (type >= vtFixString && type <= vtRichText) {
        written = TVariant(TextOf(value));
    } else {
        // Types without a conversion, such as vtObject, are not written; an object is edited
        // through its sub-attributes. The bounds and the modified mark below are still updated.
        write = false;
    }
    if (write) {
        const TVariant setter =
            _Client->JSEval<TVariant>(SSetPropertyScript, QStringLiteral("__setProperty"));
        UIScript::CallFunction(UIScript::ObjectOf(setter), nullptr,
                               {UIScript::VariantOf(data), TVariant(property), written});
    }
    // Any property may move or resize the view, so the order counts: first the view's bounds, then
    // the drag rectangle from the control's new geometry, and last the handles that follow it.
    if (TUIView* selected = GetSelectedView()) selected->UpdateBounds();
    if (_SelectedControl) _DragRect = TDesignRect::Of(_SelectedControl->geometry());
    UpdateDragHandlesPosition();
    InvalidateDragHandles();
    ControlModified();
}

// Double-clicking an event opens its handler and creates it first if needed. Double-clicks on
// properties are ignored.
void TPageDesignerControl::ViewPropertiesMask_OnDblClick() {
    TAttributesMask_BaseView* focused = ViewPropertiesMask->GetFocusedView();
    IUIAttribute* attribute = focused ? focused->Attribute() : nullptr;
    if (!attribute || !_jsEditor || !IsEvent(attribute)) return;
    auto* view = dynamic_cast<TUIView*>(static_cast<Tv8Object*>(attribute->GetDataPtr()));
    if (!view) return;
    const QString viewName = view->GetName();
    const QString eventName = attribute->GetName();
    const QString defaultText = TextOf(attribute->GetDefaultValue());
    QString name;
    if (TControlEvent* entry = _ControlsEvents->Event(viewName, eventName)) {
        // Inline code has no function name, so a path such as "this.button1.click" is used to find
        // the place to show.
        name =
            !entry->func().isEmpty() ? entry->func() : QStringLiteral("this.") + viewName + u'.' + eventName;
        // The registry can name a function that the script does not contain; it is then created
        // again from the template.
        if (!entry->func().isEmpty() && !_jsEditor->EventHandlerExists(name)) {
            _jsEditor->EventHandlerSet(name, QString(), name + defaultText);
            ControlModified();
        }
    } else {
        // An unbound event gets a generated name: view "button1" and event "click" give
        // "button1_onClick". Only the first letter of the event is raised.
        name = viewName + QStringLiteral("_on") + eventName.left(1).toUpper() + eventName.mid(1);
        attribute->SetValue(TVariant(name));
        _ControlsEvents->Add(viewName, eventName, QStringLiteral("this.") + name);
        _jsEditor->EventHandlerSet(name, QString(), name + defaultText);
        ControlModified();
    }
    ShowHandler(name);
}

void TPageDesignerControl::ControlsCombo_OnChange(int AIndex) {
    // Entry 0 is the blank line Init adds, and -1 means no entry; both clear the selection.
    if (AIndex < 1) {
        SetSelectedControl(nullptr);
    } else {
        SetSelectedControl(qobject_cast<QWidget*>(ControlsCombo->itemData(AIndex).value<QObject*>()));
    }
    // Moves the focus from the combo to the page, whose panel passes key presses on to
    // DesignerKeyDown.
    if (_PagePanel) _PagePanel->setFocus();
}
