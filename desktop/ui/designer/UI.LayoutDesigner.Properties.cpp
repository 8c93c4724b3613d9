// The layout designer's element property grid: the design properties that the focused element's
// script object declares, completed with Yes/No choices and the design fields, written back into
// the object's script properties after the grid's own editing has returned.
#include "desktop/ui/designer/UI.LayoutDesigner.h"

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"
#include "Client/v8/v8.Objects.h"

#include "Common/Common.Utils.h"

#include <Qt>

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

// Takes the object's own properties, including non-enumerable ones but not those of its prototype,
// and keeps the ones with a getter or a setter. A property with only a setter gets undefined as
// its value, and plain data properties are dropped.
const QString SOwnPropertyNames = QStringLiteral(
    "(obj) => Object.getOwnPropertyNames(obj).map((n) => [n, Object.getOwnPropertyDescriptor(obj, n)])"
    ".filter(([, d]) => d && (d.get || d.set))"
    ".map(([n, d]) => new DesignProperty(n, DesignPropertyValueType.Unknown, d.get ? d.get.call(obj) : undefined))");

// The attribute a design view shows: its layout element, else its data attribute.
IUIAttribute* ViewAttribute(TAttributesMask_BaseView* AView) {
    if (!AView) return nullptr;
    return AView->Layout() ? AView->Layout() : AView->Attribute();
}

// The script object behind a property's data pointer: the object itself, or a design view's
// attribute.
Tv8Object* PropertyTarget(IUIAttribute* AProperty) {
    // The pointer is untyped, so it must have been stored as a TObject pointer, as
    // GetObjectDesignProperties does. Only then is the cast back valid, and the dynamic casts find
    // the real type from there.
    void* data = AProperty->GetDataPtr();
    if (!data) return nullptr;
    auto* object = static_cast<TObject*>(data);
    if (auto* view = dynamic_cast<TAttributesMask_BaseView*>(object))
        return dynamic_cast<Tv8Object*>(ViewAttribute(view));
    return dynamic_cast<Tv8Object*>(object);
}

// Null, empty, an empty string and a date of NoDate or 0 count as empty. A number 0 or a false
// does not.
bool IsEmptyValue(const TVariant& AValue) {
    return AValue.IsNull() || AValue.IsEmpty() || (AValue.IsString() && V2Str(AValue).isEmpty()) ||
           (VarIsDate(AValue) && (AValue.RawDouble() == NoDate || AValue.RawDouble() == 0.0));
}

// The edited value as the property's value type writes it; false for types that write nothing.
bool ConvertedValue(IUIAttribute* AProperty, const TVariant& AValue, TVariant& AResult) {
    switch (AProperty->GetType()) {
    case TDataClassField::dtBoolean: AResult = TVariant(V2Bool(AValue, true)); return true;
    case TDataClassField::dtInteger:
    case TDataClassField::dtLargeint: {
        int32_t value = 0;
        // Text is trimmed and must be a whole number that fits 32 bits: " 12 " gives 12, while
        // "12.5" and "abc" give 0.
        if (AValue.IsString()) {
            bool ok = false;
            value = V2Str(AValue).trimmed().toInt(&ok);
            if (!ok) value = 0;
        } else if (AValue.VType() == varSingle) {
            // Cuts the fraction off towards zero instead of rounding: 2.9 gives 2 and -2.9 gives
            // -2.
            value = int32_t(std::trunc(V2Float(AValue)));
        } else {
            value = V2Int(AValue, 0);
        }
        AResult = TVariant(value);
        return true;
    }
    case TDataClassField::dtNumeric:
    case TDataClassField::dtCurrency:
    case TDataClassField::dtFloat:
    case TDataClassField::dtDouble: AResult = TVariant(V2Float(AValue, 0)); return true;
    case TDataClassField::dtDate:
    case TDataClassField::dtTime:
    case TDataClassField::dtDateTime:
        // 00:00 counts as no value, like every date-time of 0 in the system.
        AResult = TVariant::FromDate(IsEmptyValue(AValue) ? NoDate : V2DateTime(AValue));
        return true;
    case TDataClassField::dtFixString:
    case TDataClassField::dtVarString:
    case TDataClassField::dtPassword:
    case TDataClassField::dtHyperLink:
    case TDataClassField::dtMemo:
    case TDataClassField::dtRichText:
        // An interface value has no text form here and is written as an empty string, like an
        // empty value.
        AResult = TVariant((IsEmptyValue(AValue) || AValue.IsInterface()) ? QString() : V2Str(AValue));
        return true;
    // Objects and the remaining types end here. The caller then leaves the script property as it
    // is.
    default: return false;
    }
}

} // namespace

// Gives the text shown above the property grid. A panel directly below a sheet is named as a page,
// and anything that is no special element is shown with its name, for example "Attribute(city)". A
// view without an attribute gives an empty string.
QString TLayoutDesigner::ViewKindName(TAttributesMask_BaseView* AView) {
    IUIAttribute* attribute = ViewAttribute(AView);
    if (!attribute) return QString();
    if (dynamic_cast<TUIAttributeSheet*>(attribute)) return QStringLiteral("AttributeSheet");
    if (dynamic_cast<TUIAttributePanel*>(attribute))
        return AView->Parent() && AView->Parent()->IsSheetView() ? QStringLiteral("AttributePage")
                                                                 : QStringLiteral("AttributePanel");
    if (dynamic_cast<TUIAttributeHorizontalSplit*>(attribute)) return QStringLiteral("AttributeHorizontalSplit");
    if (dynamic_cast<TUIAttributeSpace*>(attribute)) return QStringLiteral("AttributeSpace");
    if (dynamic_cast<TUIAttributeButton*>(attribute)) return QStringLiteral("AttributeButton");
    if (dynamic_cast<TUIAttributeImage*>(attribute)) return QStringLiteral("AttributeImage");
    return QStringLiteral("Attribute(") + attribute->GetName() + u')';
}

// Asks the object for its declared properties and returns them in a new list, each tied to the
// object it was read from. The result is null when the object has no __designProperties function
// or neither attempt gives a list, so callers must test it.
TRef<IUIAttributes> TLayoutDesigner::GetObjectDesignProperties(Tv8Object* AObject) {
    if (!AObject || !fClient || !Tv8ObjectHelper::FunctionExists(AObject, QStringLiteral("__designProperties")))
        return {};
    TRef<IUIAttributes> result;
    try {
        TVariant array = Tv8ObjectHelper::Call<TVariant>(AObject, QStringLiteral("__designProperties"), {}, {});
        TRef<IUIAttributes> declared;
        if (!fClient->IsAttributesObject(array, declared) || !declared) {
            // No array: the object's own accessors, each with its getter's current value.
            const TVariant fallback = fClient->JSEval<TVariant>(SOwnPropertyNames, QStringLiteral("__getOwnPropertyNames"));
            Tv8Object* function = UIScript::ObjectOf(fallback);
            if (!function) return {};
            // The fallback text evaluates to a function, which is called here with the object as
            // its one argument. Its result has to pass the same list check as the declared
            // properties.
            array = UIScript::CallFunction(function, nullptr, TVariantArray{UIScript::VariantOf(AObject)});
            if (!fClient->IsAttributesObject(array, declared) || !declared) return {};
        }
        // An exception before this point returns null. One thrown later returns the properties
        // added so far.
        result = TRef<IUIAttributes>(fClient->NewV8Object<TUIAttributes>().get());
        for (int32_t i = 0; i < declared->Count(); ++i) {
            const TRef<IAttribute> element = declared->Get(i);
            auto* property = dynamic_cast<IUIAttribute*>(element.get());
            // Names that start with an underscore and properties of type dtSpec do not reach the
            // grid.
            if (!property || property->GetName().startsWith(u'_') || property->GetType() == TDataClassField::dtSpec)
                continue;
            // PropertyTarget reads this pointer back when a value is refreshed or written. Nested
            // objects get their own pointer in their own call, so a sub-property writes into the
            // nested object and not into the element.
            property->SetDataPtr(static_cast<TObject*>(AObject));
            result->Add(property);
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): what was built stands
    }
    return result;
}

// Builds the grid for the newly focused view: it reads the declared properties, completes them,
// adds the choices that apply to a field view and only then hands the list to the grid. A view
// without an attribute, or one without design properties, leaves the grid empty.
void TLayoutDesigner::ViewPropertiesMask_InitControl(TAttributesMask_BaseView* AView) {
    fViewProperties = nullptr;
    // The property list carries raw pointers to script objects and this vector holds the variants
    // of those objects, so the two are emptied together here, in Init and in the destructor.
    fViewPropertiesObjects.clear();
    if (!ViewAttribute(AView)) {
        FocusedViewName->clear();
        ViewPropertiesMask->Clear();
        return;
    }
    auto* object = dynamic_cast<Tv8Object*>(ViewAttribute(AView));
    FocusedViewName->setText(ViewKindName(AView));
    fViewPropertiesObjects.push_back(UIScript::VariantOf(object));
    fViewProperties = GetObjectDesignProperties(object);
    if (!fViewProperties) {
        ViewPropertiesMask->Clear();
        return;
    }
    // Booleans choose between "Yes" and "No"; an object's own design properties nest below it.
    const std::function<void(IUIAttributes*)> complete = [&](IUIAttributes* AList) {
        for (int32_t i = 0; AList && i < AList->Count(); ++i) {
            const TRef<IAttribute> element = AList->Get(i);
            auto* property = dynamic_cast<IUIAttribute*>(element.get());
            if (!property) continue;
            if (property->GetType() == TDataClassField::dtObject) {
                // Sub-properties that the object declared itself take precedence. Only without
                // them is the property's value asked for its own design properties.
                if (const TRef<IUIAttributes> sub = property->GetSubAttributes(); sub && sub->Count() > 0) {
                    complete(sub.get());
                } else if (Tv8Object* value = UIScript::ObjectOf(property->GetValue())) {
                    if (const TRef<IUIAttributes> nested = GetObjectDesignProperties(value)) {
                        // The nested list points at this object, so its variant is kept as long as
                        // the list. The nested list is completed before it is attached, which
                        // gives its Booleans their choices too.
                        fViewPropertiesObjects.push_back(property->GetValue());
                        complete(nested.get());
                        property->SetSubAttributes(nested.get());
                    }
                }
            } else if (property->GetType() == TDataClassField::dtBoolean) {
                // Choices that the property already brings along are left alone.
                if (const TRef<IUIAttributeValues> values = property->GetPossibleValues(); values && values->Count() > 0)
                    continue;
                const TRef<TUIAttributeValues> values = fClient->NewV8Object<TUIAttributeValues>();
                property->SetPossibleValues(values.get());
                values->Add(TVariant(true), QStringLiteral("Yes"));
                values->Add(TVariant(false), QStringLiteral("No"));
                values->SetReadOnly(true);
            }
        }
    };
    complete(fViewProperties.get());
    // The extra choices apply to the focused field view only. When a sheet tab was clicked, AView
    // is the page and this part is skipped.
    if (auto* field = LayoutViewDesigner->FocusedFieldView(); field && field == AView) {
        for (int32_t i = 0; i < fViewProperties->Count(); ++i) {
            const TRef<IAttribute> element = fViewProperties->Get(i);
            auto* property = dynamic_cast<IUIAttribute*>(element.get());
            if (!property) continue;
            if (property->GetName() == QLatin1String("name")) {
                // Offers the names of the design fields, so another field can be picked in place
                // of the current one.
                const TRef<TUIAttributeValues> values = fClient->NewV8Object<TUIAttributeValues>();
                TInterfacedObjectList<TAttributesMask_Field>& infos = LayoutViewDesigner->DesignFieldInfos();
                for (int32_t f = 0; f < infos.Count(); ++f) values->Add(TVariant(infos.Get(f)->Name()), infos.Get(f)->Name());
                property->SetPossibleValues(values.get());
                const QPointer<TLayoutDesigner> self(this);
                property->OnChange(this, [self](IAttribute* ASource, int32_t ACode, IAttribute*) {
                    if (ACode != acValueChanged || !self || !ASource) return;
                    // The name is copied out now, because the source is a plain pointer and the
                    // work runs later.
                    const QString name = V2Str(ASource->GetValue());
                    // Runs from the event loop, after the grid has finished its own editing.
                    // Exchanging the field at once would change the view while the grid is still
                    // handling the edit.
                    QTimer::singleShot(0, self.data(), [self, name] {
                        if (!self) return;
                        TAttributesMask* surface = self->LayoutViewDesigner;
                        TAttributesMask_Field* info = surface->DesignFieldInfoByName(name);
                        TAttributesMask_FieldView* view = surface->FocusedFieldView();
                        // An unknown name, a focus that has moved to something other than a field,
                        // or a name that the view already shows changes nothing. The last check
                        // also ends the chain when a refresh sets the same name again.
                        if (!info || !view || view->Field() == info) return;
                        view->SetField(info);
                        if (IUIAttribute* attribute = ViewAttribute(view)) {
                            // The label follows the new field and replaces a custom one. Since it
                            // now equals the design field's label, ProcessLayoutCode leaves it out
                            // of the code if the field has a script name.
                            attribute->SetName(info->Name());
                            attribute->SetLabel(info->Label());
                        }
                        surface->UpdateDisplay();
                        surface->SetModified(true);
                    });
                });
            } else if (property->GetName() == QLatin1String("width")) {
                // The width is offered only for a field that stands directly in a horizontal
                // split.
                if (!AView->Parent() || AView->Parent()->Kind() != vkHorizontalSplit) property->SetVisible(false);
            }
        }
    }
    ViewPropertiesMask->SetAttributes(fViewProperties.get());
}

// Reads the values again after a change on the design surface. The property list and its target
// objects stay those that ViewPropertiesMask_InitControl collected, so a change of focus needs
// that method and not this one.
void TLayoutDesigner::ViewPropertiesMask_UpdateControl() {
    if (!fViewProperties) return;
    const std::function<void(IUIAttributes*)> refresh = [&](IUIAttributes* AList) {
        for (int32_t i = 0; AList && i < AList->Count(); ++i) {
            const TRef<IAttribute> element = AList->Get(i);
            auto* property = dynamic_cast<IUIAttribute*>(element.get());
            // A property without a data pointer is skipped together with its sub-properties, since
            // the recursion comes after this line.
            if (!property || !property->GetDataPtr() || property->GetType() == TDataClassField::dtSpec) continue;
            if (property->GetType() != TDataClassField::dtObject)
                if (Tv8Object* target = PropertyTarget(property))
                    property->SetValue(Tv8ObjectHelper::Get<TVariant>(target, property->GetName()));
            refresh(property->GetSubAttributes().get());
        }
    };
    try {
        refresh(fViewProperties.get());
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the grid keeps its values
    }
    ViewPropertiesMask->RefreshData(true);
}

// Writes one edited value into the script object behind the property. Read-only mode is tested
// when the edit happens, and the write itself is queued so that the grid can finish first.
void TLayoutDesigner::ViewPropertiesMaskAttributeValueChange(IUIAttribute* AProperty) {
    if (fReadOnly || !AProperty) return;
    // Holds a reference until the queued call runs, because by then another focus may have
    // replaced the grid's list.
    const TRef<IUIAttribute> property(AProperty);
    const QPointer<TLayoutDesigner> self(this);
    QTimer::singleShot(0, this, [self, property] {
        if (!self) return;
        TAttributesMask* grid = self->ViewPropertiesMask;
        // Must be matched by EndUpdate below. The catch sits between them, so a failing script
        // setter still reaches EndUpdate.
        grid->BeginUpdate();
        try {
            if (Tv8Object* target = PropertyTarget(property.get())) {
                const TVariant value = property->GetValue();
                TVariant written;
                // An empty value is passed on as it is and not converted, so clearing a number
                // writes no 0.
                if (VarIsNullOrEmpty(value))
                    Tv8ObjectHelper::Set<TVariant>(target, property->GetName(), value);
                else if (ConvertedValue(property.get(), value, written))
                    Tv8ObjectHelper::Set<TVariant>(target, property->GetName(), written);
                // A sub-property writes into the element's font or margins object, which tells the
                // element nothing: the layout counts as changed all the same, so that it is saved.
                self->LayoutViewDesigner->SetModified(true);
                self->LayoutViewDesigner->UpdateDisplay();
            }
        } catch (const std::exception& e) {
            ShowMessage(QString::fromUtf8(e.what()), {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
            // Redraws the grid after the message, since the script object did not take the value.
            grid->RefreshData(true);
        }
        grid->EndUpdate();
    });
}
