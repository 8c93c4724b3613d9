#include "v8.wrappers.part2.Attributes.h"

#include "v8.wrappers.classes.h"

#include "Client.Attributes.h"

namespace {

// The new objects of a construction live in the calling context.
struct TContextScope : TSessionBase {
    explicit TContextScope(Tv8Context* AContext) { _js_context = AContext; }
};

// A new object handed to its script object, whose binding takes the reference that keeps it: the
// constructor gives its own up without freeing the object.
template <class T> T* HandOverPlain(TRef<T>&& AObject) {
    T* object = AObject.Detach();
    TInterfacedObject::HandOver(object);
    return object;
}

// An attribute that has its script object already is copied: one host object has one twin.
template <class T> T* HandOver(TRef<T>&& AObject) {
    if (AObject->_js_instance) {
        const TRef<TAttribute> copy = AObject->Create();
        copy->_js_context = AObject->_js_context;
        copy->Assign(static_cast<IAttribute*>(AObject.get()));
        AObject = TRef<T>(static_cast<T*>(copy.get()));
    }
    return HandOverPlain(std::move(AObject));
}

// The children of a container from an array or a list; none for anything else.
TRef<TUIAttributes> Children(Tv8Context* AContext, const TVariant& AValue) {
    TContextScope scope(AContext);
    TRef<TUIAttributes> list;
    if (!AValue.IsArray() && !UIScript::ObjectOf(AValue)) return {};
    TUIAttributes::IsAttributesObject(&scope, AValue, list);
    return list;
}

// A container from its description (an array as first argument is the children), the children
// given second; a description that describes nothing leaves the class's defaults.
template <class T> T* NewContainer(Tv8Context* AContext, const TVariant& ADescription, const TVariant& AChildren) {
    TContextScope scope(AContext);
    TRef<T> made;
    if (ADescription.IsArray()) {
        made = MakeRef<T>();
        made->SetAttributes(Children(AContext, ADescription).get());
    } else if (!TUIAttribute::IsAttributeObject<T>(&scope, ADescription, made)) {
        made = MakeRef<T>();
    }
    if (const TRef<TUIAttributes> children = Children(AContext, AChildren)) made->SetAttributes(children.get());
    return HandOver(std::move(made));
}

template <class T> T* NewPlain(Tv8Context* AContext, const TVariant& ADescription) {
    TContextScope scope(AContext);
    TRef<T> made;
    if (!TUIAttribute::IsAttributeObject<T>(&scope, ADescription, made)) made = MakeRef<T>();
    return HandOver(std::move(made));
}

} // namespace

void RegisterAttributesJS(Tv8Engine& AEngine) {
    auto* attribute = AEngine.AddClass<TUIAttribute>(QStringLiteral("Attribute"));
    attribute
        ->New<TVariant, TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& ADescription,
               const TVariant& ASubAttributes) -> TUIAttribute* {
                TContextScope scope(context);
                TRef<TUIAttribute> made;
                if (!TUIAttribute::IsAttributeObject<TUIAttribute>(&scope, ADescription, made))
                    Wrappers::Refuse(AttributesJS::SCannotConstruct);
                if (!ASubAttributes.IsEmpty() && !ASubAttributes.IsNull()) {
                    TRef<TUIAttributes> sub;
                    if (TUIAttributes::IsAttributesObject(&scope, ASubAttributes, sub)) made->SetSubAttributes(sub.get());
                }
                return HandOver(std::move(made));
            },
            QStringLiteral("constructor(attribute: AttributeOptions, subattributes?: Attribute[])"));

    AEngine.AddClass<TUIAttributePanel>(QStringLiteral("AttributePanel"))
        ->New<TVariant, TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d, const TVariant& c) {
                return NewContainer<TUIAttributePanel>(context, d, c);
            },
            QStringLiteral("constructor(panel?: AttributePanelOptions, attributes?: Attribute[])"))
        ->Inherits(attribute);
    AEngine.AddClass<TUIAttributeSheet>(QStringLiteral("AttributeSheet"))
        ->New<TVariant, TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d, const TVariant& c) {
                return NewContainer<TUIAttributeSheet>(context, d, c);
            },
            QStringLiteral("constructor(sheet?: AttributeSheetOptions, pages?: Attribute[])"))
        ->Inherits(attribute);
    AEngine.AddClass<TUIAttributeHorizontalSplit>(QStringLiteral("AttributeHorizontalSplit"))
        ->New<TVariant, TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d, const TVariant& c) {
                return NewContainer<TUIAttributeHorizontalSplit>(context, d, c);
            },
            QStringLiteral("constructor(split?: AttributeOptions | Attribute[], attributes?: Attribute[])"))
        ->Inherits(attribute);
    AEngine.AddClass<TUIAttributeSpace>(QStringLiteral("AttributeSpace"))
        ->New<TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d) {
                return NewPlain<TUIAttributeSpace>(context, d);
            },
            QStringLiteral("constructor(space?: AttributeOptions)"))
        ->Inherits(attribute);
    AEngine.AddClass<TUIAttributeButton>(QStringLiteral("AttributeButton"))
        ->New<TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d) {
                return NewPlain<TUIAttributeButton>(context, d);
            },
            QStringLiteral("constructor(button?: AttributeButtonOptions)"))
        ->Inherits(attribute);
    AEngine.AddClass<TUIAttributeImage>(QStringLiteral("AttributeImage"))
        ->New<TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d) {
                return NewPlain<TUIAttributeImage>(context, d);
            },
            QStringLiteral("constructor(image?: AttributeImageOptions)"))
        ->Inherits(attribute);

    AEngine.AddClass<TUIAttributeValue>(QStringLiteral("AttributeValue"))
        ->New<TVariant, QString, QString>(
            [](Tv8Context*, const QString&, V8Persistent, const TVariant& v, const QString& l, const QString& i) {
                return HandOverPlain(MakeRef<TUIAttributeValue>(v, l, i));
            },
            QStringLiteral("constructor(value: any, label?: string, icon?: string)"))
        ->Property<TVariant>(
            QStringLiteral("value"), [](Tv8Context*, TUIAttributeValue* a) { return a->GetValue(); },
            [](Tv8Context*, TUIAttributeValue* a, const TVariant& v) { a->SetValue(v); })
        ->Property<QString>(
            QStringLiteral("label"), [](Tv8Context*, TUIAttributeValue* a) { return a->GetLabel(); },
            [](Tv8Context*, TUIAttributeValue* a, const QString& v) { a->SetLabel(v); })
        ->Property<QString>(
            QStringLiteral("icon"), [](Tv8Context*, TUIAttributeValue* a) { return a->GetIcon(); },
            [](Tv8Context*, TUIAttributeValue* a, const QString& v) { a->SetIcon(v); });
    AEngine.AddClass<TUIDesignPropertyValue>(QStringLiteral("DesignPropertyValue"))
        ->New<TVariant, QString, QString, QString>(
            [](Tv8Context*, const QString&, V8Persistent, const TVariant& v, const QString& l, const QString& i,
               const QString& id) { return HandOverPlain(MakeRef<TUIDesignPropertyValue>(v, l, i, id)); },
            QStringLiteral("constructor(value: any, label: string, icon?: string, identifier?: string)"))
        ->Property<QString>(
            QStringLiteral("identifier"), [](Tv8Context*, TUIDesignPropertyValue* a) { return a->GetJSIdentifier(); },
            [](Tv8Context*, TUIDesignPropertyValue* a, const QString& v) { a->SetJSIdentifier(v); });
    AEngine.AddClass<TUIAttributeValues>(QStringLiteral("AttributeValues"))
        ->New([](Tv8Context*, const QString&, V8Persistent) { return new TUIAttributeValues(); })
        ->Property<bool>(
            QStringLiteral("readOnly"), [](Tv8Context*, TUIAttributeValues* a) { return a->GetReadOnly(); },
            [](Tv8Context*, TUIAttributeValues* a, const bool& v) { a->SetReadOnly(v); });
    AEngine.AddClass<TUIAttributeCommand>(QStringLiteral("AttributeCommand"))
        ->New<TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const TVariant& d) {
                TContextScope scope(context);
                return HandOverPlain(MakeRef<TUIAttributeCommand>(&scope, nullptr, d));
            },
            QStringLiteral("constructor(command: { name?: string, label: string, icon?: string, command: Function })"));

    AEngine.AddClass<TUIFontStyle>(QStringLiteral("FontStyle"))
        ->New([](Tv8Context*, const QString&, V8Persistent) { return new TUIFontStyle(nullptr); })
        ->Property<bool>(
            QStringLiteral("bold"), [](Tv8Context*, TUIFontStyle* a) { return a->GetBold(); },
            [](Tv8Context*, TUIFontStyle* a, const bool& v) { a->SetBold(v); })
        ->Property<bool>(
            QStringLiteral("italic"), [](Tv8Context*, TUIFontStyle* a) { return a->GetItalic(); },
            [](Tv8Context*, TUIFontStyle* a, const bool& v) { a->SetItalic(v); })
        ->Property<bool>(
            QStringLiteral("underline"), [](Tv8Context*, TUIFontStyle* a) { return a->GetUnderline(); },
            [](Tv8Context*, TUIFontStyle* a, const bool& v) { a->SetUnderline(v); })
        ->Property<bool>(
            QStringLiteral("strikethrough"), [](Tv8Context*, TUIFontStyle* a) { return a->GetStrikeout(); },
            [](Tv8Context*, TUIFontStyle* a, const bool& v) { a->SetStrikeout(v); });
    AEngine.AddClass<TUIFont>(QStringLiteral("Font"))
        ->New([](Tv8Context*, const QString&, V8Persistent) { return new TUIFont(nullptr); })
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, TUIFont* a) { return a->GetName(); },
            [](Tv8Context*, TUIFont* a, const QString& v) { a->SetName(v); })
        ->Property<int32_t>(
            QStringLiteral("size"), [](Tv8Context*, TUIFont* a) { return a->GetSize(); },
            [](Tv8Context*, TUIFont* a, const int32_t& v) { a->SetSize(v); })
        ->Property<TUIFontStyle*>(
            QStringLiteral("style"), [](Tv8Context*, TUIFont* a) { return a->GetStyle(); },
            [](Tv8Context*, TUIFont* a, TUIFontStyle* const& v) { a->SetStyle(v); });
    AEngine.AddClass<TUIMargins>(QStringLiteral("Margins"))
        ->New([](Tv8Context*, const QString&, V8Persistent) { return new TUIMargins(nullptr); })
        ->Property<TVariant>(
            QStringLiteral("left"), [](Tv8Context*, TUIMargins* a) { return a->GetLeft(); },
            [](Tv8Context*, TUIMargins* a, const TVariant& v) { a->SetLeft(v); })
        ->Property<TVariant>(
            QStringLiteral("top"), [](Tv8Context*, TUIMargins* a) { return a->GetTop(); },
            [](Tv8Context*, TUIMargins* a, const TVariant& v) { a->SetTop(v); })
        ->Property<TVariant>(
            QStringLiteral("right"), [](Tv8Context*, TUIMargins* a) { return a->GetRight(); },
            [](Tv8Context*, TUIMargins* a, const TVariant& v) { a->SetRight(v); })
        ->Property<TVariant>(
            QStringLiteral("bottom"), [](Tv8Context*, TUIMargins* a) { return a->GetBottom(); },
            [](Tv8Context*, TUIMargins* a, const TVariant& v) { a->SetBottom(v); });
}
