// The script classes View and TopmostView over the application model's views, registered in that
// order.
#include "Client/script/Script.UI.Views.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

QString DesignBoolean(const char* AName, const char* ADefault, const char* ATrue, const char* AFalse) {
    return QStringLiteral("new DesignProperty(\"%1\", DesignPropertyValueType.Boolean, obj.%1, %2, [ "
                          "new DesignPropertyValue(true, \"%3\", undefined), new DesignPropertyValue(false, \"%4\", "
                          "undefined) ]),\r\n")
        .arg(QLatin1String(AName), QLatin1String(ADefault), QLatin1String(ATrue), QLatin1String(AFalse));
}

QString DesignPlain(const char* AName, const char* AType, const char* ADefault = nullptr) {
    return QStringLiteral("new DesignProperty(\"%1\", DesignPropertyValueType.%2, obj.%1%3),\r\n")
        .arg(QLatin1String(AName), QLatin1String(AType),
             ADefault ? QStringLiteral(", ") + QLatin1String(ADefault) : QString());
}

QString DesignAlign() {
    QStringList choices;
    for (const char* name : {"None", "Left", "Top", "Right", "Bottom", "Client"})
        choices << QStringLiteral("new DesignPropertyValue(Align.%1, \"%1\", undefined, \"Align.%1\")")
                       .arg(QLatin1String(name));
    return QStringLiteral("new DesignProperty(\"align\", DesignPropertyValueType.Integer, obj.align, Align.None, [ %1 ]),\r\n")
        .arg(choices.join(QStringLiteral(", ")));
}

} // namespace

const QString ViewScriptTexts::SDesignProperties = QStringLiteral("(obj)=>[\r\n") + DesignPlain("name", "String") +
                                                   DesignBoolean("visible", "true", "Visible", "Collapsed") +
                                                   DesignAlign() + DesignPlain("left", "String") +
                                                   DesignPlain("top", "String") + DesignPlain("width", "String") +
                                                   DesignPlain("height", "String") + DesignPlain("margins", "Object") +
                                                   DesignPlain("font", "Object") + DesignPlain("hint", "String") +
                                                   DesignPlain("tabStop", "Boolean", "true") +
                                                   DesignPlain("tabOrder", "Integer", "0") + QStringLiteral("]");

namespace {

using TView = TUIView;

// The library beside the running script file unless it is empty or rooted.
QString LibraryPath(Tv8Context* AContext, const QString& ALibrary) {
    if (ALibrary.isEmpty() || QDir::isAbsolutePath(ALibrary)) return ALibrary;
    const QString script = SmartUrlToFilePath(AContext->CurrentScriptPath());
    if (!QDir::isAbsolutePath(script)) return ALibrary;
    return TPathHelper::SmartCombine(QFileInfo(script).path(), ALibrary);
}

TView* NewView(Tv8Context* AContext, const QString& AClassName, V8Persistent AObject, const QString& ALibrary,
               const QString& AImplementation, const TVariant& AOwner) {
    Tv8Object* owner = UIScript::ObjectOf(AOwner);
    auto* app = dynamic_cast<TApplication*>(owner);
    auto* parent = dynamic_cast<TView*>(owner);
    if (parent && !app) app = parent->App();
    TUIManager* ui = Wrappers::ContextSession(AContext).GetUI();
    return new TView(AContext, AObject, ui, LibraryPath(AContext, ALibrary), AImplementation, AClassName, app, parent,
                     false, true);
}

TUITopmostView* NewTopmostView(Tv8Context* AContext, const QString& AClassName, V8Persistent AObject,
                      const QString& AImplementation, const TVariant& AApp) {
    auto* app = dynamic_cast<TApplication*>(UIScript::ObjectOf(AApp));
    if (!app) Wrappers::Refuse(ViewScriptTexts::STopmostWithoutApp.arg(AClassName));
    TUIManager* ui = Wrappers::ContextSession(AContext).GetUI();
    return new TUITopmostView(AContext, AObject, ui, QString(), AImplementation, AClassName, app, nullptr, true,
                              false);
}

TVariant Rectangle(Tv8Context* AContext, const TRectF& ARect, bool ARound) {
    const auto value = [ARound](float AValue) {
        // Halves go to the even neighbour (the current rounding mode).
        return ARound ? TVariant(int32_t(std::nearbyint(double(AValue)))) : TVariant(double(AValue));
    };
    const TRef<Tv8JsObject> result = AContext->NewObject();
    result->Set<TVariant>(QStringLiteral("left"), value(ARect.Left));
    result->Set<TVariant>(QStringLiteral("top"), value(ARect.Top));
    result->Set<TVariant>(QStringLiteral("width"), value(ARect.Right - ARect.Left));
    result->Set<TVariant>(QStringLiteral("height"), value(ARect.Bottom - ARect.Top));
    return result->AsVariant();
}

void SetRectangle(TView* AView, const TVariant& AValue, bool ARound) {
    auto* object = dynamic_cast<Tv8JsObject*>(UIScript::PlainObjectOf(AValue));
    if (!object) return;
    const auto side = [object, ARound](const char* AName) {
        const TVariant value = object->Get<TVariant>(QLatin1String(AName));
        if (value.IsEmpty() || value.IsNull()) return 0.0f;
        return ARound ? float(value.AsInteger()) : float(value.AsDouble());
    };
    AView->SetBounds(side("left"), side("top"), side("width"), side("height"));
}

void SetMargins(Tv8Context*, TView* AView, const TVariant& AValue) {
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* margins = dynamic_cast<TUIMargins*>(object)) {
        AView->SetMargins(margins);
        return;
    }
    TUIViewMargins* own = AView->GetMargins();
    if (auto* dictionary = dynamic_cast<Tv8JsObject*>(UIScript::PlainObjectOf(AValue))) {
        const std::pair<const char*, TUISide> sides[] = {
            {"left", TUISide::Left}, {"top", TUISide::Top}, {"right", TUISide::Right}, {"bottom", TUISide::Bottom}};
        for (const auto& [name, side] : sides) {
            const TVariant value = dictionary->Get<TVariant>(QLatin1String(name));
            if (!value.IsEmpty() && !value.IsNull()) own->SetSide(side, value);
        }
        return;
    }
    for (const TUISide side : {TUISide::Left, TUISide::Top, TUISide::Right, TUISide::Bottom})
        own->SetSide(side, AValue);
}

// An event member that stores a function and gives the previous handler; anything else removes it
// (AGiveUndefinedOnRemove: then the result is undefined).
using TRegister = TVariant (TView::*)(Tv8Object*);
auto Handler(TRegister ARegister, bool AGiveUndefinedOnRemove = false) {
    return [ARegister, AGiveUndefinedOnRemove](Tv8Context*, TView* AView, const TVariant& AValue) {
        Tv8Object* handler = UIJS::FunctionOf(AValue);
        const TVariant previous = (AView->*ARegister)(handler);
        return !handler && AGiveUndefinedOnRemove ? TVariant() : previous;
    };
}

TVariantArray Arguments(const TOpenArray<TVariant>& AParams) {
    TVariantArray params;
    params.reserve(AParams.Count());
    for (const TVariant& param : AParams)
        params.push_back(param);
    return params;
}

QStringList Buttons(const TOpenArray<QString>& AButtons) {
    QStringList buttons;
    for (const QString& button : AButtons)
        buttons << button;
    return buttons;
}

template <class C> void Geometry(C* AClass) {
    using TGet = TVariant (TView::*)();
    using TSet = void (TView::*)(const TVariant&);
    const struct {
        const char* Name;
        TGet Get;
        TSet Set;
        const char* Desc;
    } sizes[] = {{"left", &TView::GetLeft, &TView::SetLeft, "left: number | string"},
                 {"top", &TView::GetTop, &TView::SetTop, "top: number | string"},
                 {"width", &TView::GetWidth, &TView::SetWidth, "width: number | string"},
                 {"height", &TView::GetHeight, &TView::SetHeight, "height: number | string"}};
    for (const auto& size : sizes)
        AClass->template Property<TVariant>(
            QLatin1String(size.Name), [get = size.Get](Tv8Context*, auto* AView) { return (AView->*get)(); },
            [set = size.Set](Tv8Context*, auto* AView, const TVariant& AValue) { (AView->*set)(AValue); },
            QString(QLatin1String(size.Desc)));
}

template <class T> auto Getter(T (TView::*AGet)()) {
    return [AGet](Tv8Context*, TView* AView) { return (AView->*AGet)(); };
}
template <class T> auto Getter(T (TView::*AGet)() const) {
    return [AGet](Tv8Context*, TView* AView) { return (AView->*AGet)(); };
}
template <class T> auto Setter(void (TView::*ASet)(T)) {
    return [ASet](Tv8Context*, TView* AView, const std::decay_t<T>& AValue) { (AView->*ASet)(AValue); };
}

// The properties of views; TopmostView gets them from View through Inherits.
template <class T> void ViewProperties(TClassTemplateT<T>* AClass) {
    AClass
        ->template Property<TApplication*>(
            QStringLiteral("app"), [](Tv8Context*, T* AView) { return AView->App(); }, nullptr,
            QStringLiteral("readonly app: App"))
        ->template Property<TApplication*>(
            QStringLiteral("application"), [](Tv8Context*, T* AView) { return AView->App(); }, nullptr,
            QStringLiteral("readonly application: App"))
        ->template Property<TVariant>(
            QStringLiteral("parent"),
            [](Tv8Context*, T* AView) {
                return UIScript::VariantOf(AView->Parent() ? static_cast<Tv8Object*>(AView->Parent())
                                                           : static_cast<Tv8Object*>(AView->App()));
            },
            [](Tv8Context*, T* AView, const TVariant& AValue) {
                auto* parent = dynamic_cast<TView*>(UIScript::ObjectOf(AValue));
                if (!parent) Wrappers::Refuse(ViewScriptTexts::SParent);
                AView->SetParent(parent);
            },
            QStringLiteral("parent: View"))
        // A number, as declared: a 64-bit integer would reach the script as a BigInt.
        ->template Property<double>(
            QStringLiteral("hwnd"), [](Tv8Context*, T* AView) { return double(int64_t(AView->HWND())); }, nullptr,
            QStringLiteral("readonly hwnd: number"))
        ->template Property<std::vector<TView*>>(
            QStringLiteral("children"),
            [](Tv8Context*, T* AView) {
                std::vector<TView*> children;
                children.reserve(size_t(AView->Children().Count()));
                for (int32_t i = 0; i < AView->Children().Count(); ++i)
                    children.push_back(AView->Children().GetObject(i));
                return children;
            },
            nullptr, QStringLiteral("readonly children: View[]"))
        ->template Property<QString>(QStringLiteral("name"), Getter(&TView::GetName), Setter(&TView::SetName),
                            QStringLiteral("name: string"))
        ->template Property<QString>(QStringLiteral("caption"), Getter(&TView::GetCaption), Setter(&TView::SetCaption),
                            QStringLiteral("caption: string"))
        ->template Property<int32_t>(QStringLiteral("align"), Getter(&TView::GetAlign), Setter(&TView::SetAlign),
                            QStringLiteral("align: Align"));
    Geometry(AClass);
    AClass
        ->template Property<TVariant>(
            QStringLiteral("bounds"),
            [](Tv8Context* AContext, T* AView) { return Rectangle(AContext, AView->GetBounds(), true); },
            [](Tv8Context*, T* AView, const TVariant& AValue) { SetRectangle(AView, AValue, true); },
            QStringLiteral("bounds: { left: number, top: number, width: number, height: number }"))
        ->template Property<TVariant>(
            QStringLiteral("boundsF"),
            [](Tv8Context* AContext, T* AView) { return Rectangle(AContext, AView->GetBounds(), false); },
            [](Tv8Context*, T* AView, const TVariant& AValue) { SetRectangle(AView, AValue, false); },
            QStringLiteral("boundsF: { left: float, top: float, width: float, height: float }"))
        ->template Property<bool>(QStringLiteral("visible"), Getter(&TView::GetVisible), Setter(&TView::SetVisible),
                         QStringLiteral("visible: boolean"))
        ->template Property<bool>(QStringLiteral("enabled"), Getter(&TView::GetEnabled), Setter(&TView::SetEnabled),
                         QStringLiteral("enabled: boolean"))
        ->template Property<bool>(QStringLiteral("border"), Getter(&TView::GetBorder), Setter(&TView::SetBorder),
                         QStringLiteral("border: boolean"))
        ->template Property<TVariant>(
            QStringLiteral("margins"),
            [](Tv8Context*, T* AView) { return UIScript::VariantOf(AView->GetMargins()); }, &SetMargins,
            QStringLiteral("get margins(): Margins"))
        ->template Property<QString>(QStringLiteral("background"), Getter(&TView::GetBackground), Setter(&TView::SetBackground),
                            QStringLiteral("background: string"))
        ->template Property<QString>(QStringLiteral("foreground"), Getter(&TView::GetForeground), Setter(&TView::SetForeground),
                            QStringLiteral("foreground: string"))
        ->template Property<QString>(QStringLiteral("hint"), Getter(&TView::GetHint), Setter(&TView::SetHint),
                            QStringLiteral("hint: string"))
        ->template Property<TVariant>(
            QStringLiteral("font"), [](Tv8Context*, T* AView) { return UIScript::VariantOf(AView->GetFont()); },
            [](Tv8Context*, T* AView, const TVariant& AValue) {
                if (auto* font = dynamic_cast<TUIFont*>(UIScript::ObjectOf(AValue))) AView->SetFont(font);
            },
            QStringLiteral("font: Font"))
        ->template Property<int32_t>(QStringLiteral("cursor"), Getter(&TView::GetCursor), Setter(&TView::SetCursor),
                            QStringLiteral("cursor: Cursor"))
        ->template Property<bool>(QStringLiteral("tabStop"), Getter(&TView::GetTabStop), Setter(&TView::SetTabStop),
                         QStringLiteral("tabStop: boolean"))
        ->template Property<int32_t>(QStringLiteral("tabOrder"), Getter(&TView::GetTabOrder), Setter(&TView::SetTabOrder),
                            QStringLiteral("tabOrder: number"))
        ->template Property<bool>(
            QStringLiteral("disposed"), [](Tv8Context*, T* AView) { return AView->Implementation() == nullptr; },
            nullptr, QStringLiteral("readonly disposed: boolean"));
    AClass->TypeDefine(QStringLiteral("set margins(m: Margins | MarginsIntf | number | string): void"));
}

void ExportView(TScriptExport& AExport) {
    auto* view = AExport.Class<TView>(QStringLiteral("View"));
    view->New<QString, QString, TVariant>(
        [](Tv8Context* AContext, const QString& AClassName, V8Persistent AObject, const QString& ALibrary,
           const QString& AImplementation, const TVariant& AOwner) {
            return NewView(AContext, AClassName, AObject, ALibrary, AImplementation, AOwner);
        });
    ViewProperties(view);
    view
        ->Function<TVoid>(
            QStringLiteral("invalidate"),
            [](Tv8Context* AContext, TView* AView) {
                TUIViewJS::_invalidate(AContext, AView);
                return TVoid{};
            },
            QStringLiteral("invalidate(): void"))
        ->Function<TVariant, TOpenArray<QString>>(
            QStringLiteral("show"),
            [](Tv8Context* AContext, TView* AView, const TOpenArray<QString>& AButtons) {
                return TUIViewJS::_show(AContext, AView, Buttons(AButtons));
            },
            QStringLiteral("show( ...buttons: string[] ): any"))
        ->Function<TVariant, TOpenArray<QString>>(
            QStringLiteral("showModal"),
            [](Tv8Context* AContext, TView* AView, const TOpenArray<QString>& AButtons) {
                return TUIViewJS::_show_modal(AContext, AView, Buttons(AButtons));
            },
            QStringLiteral("showModal( ...buttons: string[] ): Promise<any>"))
        ->Function<TVoid>(
            QStringLiteral("hide"),
            [](Tv8Context*, TView* AView) {
                AView->Hide();
                return TVoid{};
            },
            QStringLiteral("hide(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("activate"),
            [](Tv8Context*, TView* AView, const TVariant& AValue) {
                if (Tv8Object* handler = UIJS::FunctionOf(AValue)) return AView->Activate(handler);
                AView->Activate(AView, {}, {});
                return TVariant();
            },
            QStringLiteral("activate( handler: (e: ViewEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("activate(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("close"), Handler(&TView::Close),
                                       QStringLiteral("close( handler: (e: ViewCloseEvent)=> boolean ): any"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("focus"),
            [](Tv8Context*, TView* AView, const TVariant& AValue) {
                if (Tv8Object* handler = UIJS::FunctionOf(AValue)) return AView->Focus(handler);
                AView->Focus();
                return TVariant();
            },
            QStringLiteral("focus(handler: (e: ViewEvent)=> any): any"))
        ->TypeDefine(QStringLiteral("focus(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("focusLost"), Handler(&TView::FocusLost),
                                       QStringLiteral("focusLost(handler: (e: ViewEvent)=> any): any"))
        ->Function<TVoid>(
            QStringLiteral("lock"),
            [](Tv8Context*, TView* AView) {
                AView->LockUI();
                return TVoid{};
            },
            QStringLiteral("lock(): void"))
        ->Function<TVoid>(
            QStringLiteral("unlock"),
            [](Tv8Context*, TView* AView) {
                AView->UnlockUI();
                return TVoid{};
            },
            QStringLiteral("unlock(): void"))
        ->Function<TVariant, QString, TOpenArray<TVariant>>(
            QStringLiteral("call"),
            [](Tv8Context* AContext, TView* AView, const QString& AMethod, const TOpenArray<TVariant>& AParams) {
                return TUIViewJS::_call(AContext, AView, AMethod, Arguments(AParams));
            },
            QStringLiteral("call( method: string, ...params: any[]): any"))
        ->Function<TVariant, QString, TOpenArray<TVariant>>(
            QStringLiteral("callAsync"),
            [](Tv8Context* AContext, TView* AView, const QString& AMethod, const TOpenArray<TVariant>& AParams) {
                return TUIViewJS::_call_async(AContext, AView, AMethod, Arguments(AParams));
            },
            QStringLiteral("callAsync( method: string, ...params: any[]): Promise<any>"))
        ->Function<TVariant, QString, TVariant>(
            QStringLiteral("event"),
            [](Tv8Context*, TView* AView, const QString& AName, const TVariant& AHandler) {
                return AView->Event(AName, UIJS::FunctionOf(AHandler));
            },
            QStringLiteral("event( name: string, handler: (...params: any[])=>any ): any"))
        ->Function<TVariant, TVariant>(QStringLiteral("dispose"), &TUIViewJS::_dispose,
                                       QStringLiteral("dispose( handler: (e: ViewEvent)=>any ): any"))
        ->TypeDefine(QStringLiteral("dispose( result: any ): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("click"), Handler(&TView::Click, true),
                                       QStringLiteral("click( handler: (e: ViewMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("click(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("dblClick"), Handler(&TView::DblClick, true),
                                       QStringLiteral("dblClick( handler: (e: ViewMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("dblClick(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("doubleClick"), Handler(&TView::DblClick, true),
                                       QStringLiteral("doubleClick( handler: (e: ViewMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("doubleClick(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("contextMenu"), Handler(&TView::ContextMenu),
                                       QStringLiteral("contextMenu( handler: (e: ViewMouseEvent)=>any ): any"))
        ->Function<TVariant, TVariant>(QStringLiteral("keyDown"), Handler(&TView::KeyDown),
                                       QStringLiteral("keyDown( handler: (e: ViewKeyEvent)=> any ): any"))
        ->Function<TVariant, TVariant>(QStringLiteral("mouseDown"), Handler(&TView::MouseDown),
                                       QStringLiteral("mouseDown( handler: (e: ViewMouseEvent)=> any ): any"))
        ->Function<TVariant, TVariant>(QStringLiteral("mouseUp"), Handler(&TView::MouseUp),
                                       QStringLiteral("mouseUp( handler: (e: ViewMouseEvent)=> any ): any"))
        ->Function<TVariant, TVariant>(QStringLiteral("mouseMove"), Handler(&TView::MouseMove),
                                       QStringLiteral("mouseMove( handler: (e: ViewMouseEvent)=> any ): any"))
        ->Function<TVariant, TVariant>(QStringLiteral("resize"), Handler(&TView::Resize),
                                       QStringLiteral("resize( handler: (e: ViewEvent)=> any ): any"))
        ->Function<TVariant, QString, TVariant>(
            QStringLiteral("measureText"), &TUIViewJS::_measure_text,
            QStringLiteral("measureText( text: string, font?: Font | FontIntf): { width: number; height: number; }"))
        ->Function<TVariant, int32_t, int32_t, TVariant>(
            QStringLiteral("clientToParent"),
            [](Tv8Context* AContext, TView* AView, const int32_t& AX, const int32_t& AY, const TVariant& AParent) {
                const TPoint point =
                    AView->ClientToParent(TPoint{AX, AY}, dynamic_cast<TView*>(UIScript::ObjectOf(AParent)));
                const TRef<Tv8JsObject> result = AContext->NewObject();
                result->Set<int32_t>(QStringLiteral("x"), point.X);
                result->Set<int32_t>(QStringLiteral("y"), point.Y);
                return result->AsVariant();
            },
            QStringLiteral("clientToParent(x: number, y: number, parent?: View): any"))
        ->Function<TVariant>(
            QStringLiteral("screenshot"), [](Tv8Context*, TView* AView) { return AView->Screenshot(); },
            QStringLiteral("screenshot(): ArrayBuffer"))
        ->Function<TVariant>(QStringLiteral("__designProperties"), [](Tv8Context* AContext, TView* AView) {
            const TVariant function =
                AContext->Eval<TVariant>(QStringLiteral("__view.__DesignProperties.js"),
                                         AContext->DeveloperMode() ? ViewScriptTexts::SDesignProperties
                                                                   : ViewScriptTexts::SNoDesignProperties);
            return UIScript::CallFunction(UIScript::ObjectOf(function), nullptr, {UIScript::VariantOf(AView)});
        });
}

void ExportTopmostView(TScriptExport& AExport) {
    AExport.Class<TUITopmostView>(QStringLiteral("TopmostView"))
        ->New<QString, TVariant>(
            [](Tv8Context* AContext, const QString& AClassName, V8Persistent AObject, const QString& AImplementation,
               const TVariant& AApp) -> TUITopmostView* {
                return NewTopmostView(AContext, AClassName, AObject, AImplementation, AApp);
            })
        ->Inherits(AExport.Class<TView>(QStringLiteral("View")));
}

} // namespace

void ExportViewClasses(TScriptExport& AExport) {
    ExportView(AExport);
    ExportTopmostView(AExport);
}
