// The callbacks behind the script classes of the desktop session's user interface (UI, UISession,
// the navigation tree, the main window's bars, View and Attribute).
#include "Client/wrappers/v8.wrappers.part1.UI.h"

#include "Client/v8/v8.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>

// ---------------------------------------------------------------------------------------------
// Shared helpers

namespace UIJS {

Tv8Object* FunctionOf(const TVariant& AValue) {
    return dynamic_cast<Tv8Callable*>(UIScript::ObjectOf(AValue));
}

QString ScriptClassName(const TVariant& AValue) {
    auto* object = dynamic_cast<Tv8JsObject*>(UIScript::ObjectOf(AValue));
    if (!object) return {};
    const TVariant desc = object->Get<TVariant>(QStringLiteral("__desc"));
    if (auto* descObject = dynamic_cast<Tv8JsObject*>(UIScript::ObjectOf(desc)))
        return V2Str(descObject->Get<TVariant>(QStringLiteral("__name")));
    return V2Str(object->Get<TVariant>(QStringLiteral("name")));
}

void Defer(std::function<void()> AWork) {
    TMainThread::Queue(std::move(AWork));
}

} // namespace UIJS

namespace {

// A promise resolver of the calling context with what settles it later: nothing once the context
// is gone.
struct TDeferredPromise {
    explicit TDeferredPromise(Tv8Context* AContext)
        : Resolver(AContext->NewPromiseResolver()), Live(AContext->LiveFlag()) {}
    TDeferredPromise(const TDeferredPromise&) = delete;
    TDeferredPromise& operator=(const TDeferredPromise&) = delete;
    // A host that keeps the callback past the context's end must not reach the released context:
    // the proxy is then left as it is.
    ~TDeferredPromise() {
        if (!Live->fLive.load()) (void)Resolver.Detach();
    }
    TVariant Promise() const { return Resolver->GetPromise()->AsVariant(); }
    void Resolve(const TVariant& AValue) const {
        if (Live->fLive.load()) Resolver->Resolve<TVariant>(AValue);
    }
    void Reject(const QString& AText) const {
        if (Live->fLive.load()) Resolver->Reject(AText);
    }
    TRef<Tv8PromiseResolver> Resolver;
    TRef<Tv8LiveFlag> Live;
};

bool StartsWithUrlScheme(const QString& AText) {
    for (const char* scheme : {"http://", "https://", "ftp://", "file://"})
        if (AText.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
    return false;
}

// The navigation searches by name, comparer or nothing (AEmpty).
struct TSearch {
    QString Name;
    TNodePredicate Predicate;
    bool Empty = false;
};

TSearch SearchOf(const TVariant& AWhat) {
    TSearch search;
    if (AWhat.IsEmpty() || AWhat.IsNull()) {
        search.Empty = true;
        return search;
    }
    if (AWhat.IsString()) {
        search.Name = AWhat.AsString();
        search.Empty = search.Name.isEmpty();
        return search;
    }
    Tv8Object* object = UIScript::ObjectOf(AWhat);
    if (auto* app = dynamic_cast<TApplication*>(object)) {
        search.Name = app->GetName();
        return search;
    }
    // A plain function compares; a class or another script object names its app.
    if (dynamic_cast<Tv8Function*>(object)) {
        search.Predicate = ScriptNodePredicate(object);
        return search;
    }
    if (dynamic_cast<Tv8JsObject*>(object)) {
        search.Name = UIJS::ScriptClassName(AWhat);
        if (search.Name.isEmpty()) Wrappers::Refuse(UIJS::SFindEmptyName);
        return search;
    }
    Wrappers::Refuse(UIJS::SFindBadArgument);
}

std::vector<TUINavigationNode*> Plain(const TNodeArray& ANodes) {
    std::vector<TUINavigationNode*> nodes;
    nodes.reserve(ANodes.size());
    for (const TRef<TUINavigationNode>& node : ANodes)
        nodes.push_back(node.get());
    return nodes;
}

template <class Source> TUINavigationNode* FindIn(Source* ASource, const TVariant& AWhat) {
    const TSearch search = SearchOf(AWhat);
    if (search.Empty || !ASource) return nullptr;
    return search.Predicate ? ASource->FindApp(search.Predicate) : ASource->FindApp(search.Name);
}

template <class Source> std::vector<TUINavigationNode*> FindAllIn(Source* ASource, const TVariant& AWhat) {
    const TSearch search = SearchOf(AWhat);
    if (search.Empty || !ASource) return {};
    return Plain(search.Predicate ? ASource->FindApps(search.Predicate) : ASource->FindApps(search.Name));
}

TUINavigation* NavigationOf(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext).GetUI()->Navigation();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UI

TUIManager* TUIJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUINew);
}

QString TUIJS::ToastImageUrl(Tv8Context* AContext, TSession& ASession, const TVariant& AImage,
                             QString& ATemporaryFile) {
    if (!AImage.IsString()) return {};
    QString image = AImage.AsString();
    if (image.isEmpty()) return {};
    if (StartsWithUrlScheme(image)) return image;
    if (QDir::isAbsolutePath(image)) return QUrl::fromLocalFile(image).toString();
    if (TIcons* icons = ASession.GetIcons())
        if (TIcon* icon = icons->GetByName(image)) {
            QTemporaryFile file(QDir::tempPath() + QStringLiteral("/toast-XXXXXX.") + icon->Format());
            file.setAutoRemove(false);
            if (!file.open()) throw Exception(QStringLiteral("Cannot write the icon's temporary file."));
            const TVariant data = icon->IconData();
            file.write(data.IsArray() ? TVarUtils::VariantArrayToBytes(data) : V2Str(data).toUtf8());
            file.close();
            ATemporaryFile = file.fileName();
            return QUrl::fromLocalFile(ATemporaryFile).toString();
        }
    return QUrl::fromLocalFile(Wrappers::ScriptRelativePath(AContext, image)).toString();
}

TVariant TUIJS::_toast_notify(Tv8Context* AContext, const TVariant& ATitle, const TVariant& AText,
                              const TVariant& ALaunch, const TVariant& AImage) {
    TSession& session = Wrappers::ContextSession(AContext);
    TUIManager* ui = session.GetUI();
    if (!ui) return {};
    QString temporary;
    const QString url = ToastImageUrl(AContext, session, AImage, temporary);
    // The icon's file goes whatever the host does.
    const std::unique_ptr<void, std::function<void(void*)>> cleanup(
        reinterpret_cast<void*>(1), [&temporary](void*) {
            if (!temporary.isEmpty()) QFile::remove(temporary);
        });
    ui->ToastNotify(ATitle, AText, ALaunch, TVariant(url));
    return {};
}

TRef<TBrowseOptions> TUIJS::BrowseOptions(const TVariant& AOptions) {
    TRef<TBrowseOptions> options(new TBrowseOptions());
    auto* object = dynamic_cast<Tv8JsObject*>(UIScript::PlainObjectOf(AOptions));
    if (!object) return options;
    const auto flag = [object](const char* AName, bool& AField, bool ADefault) {
        AField = UIScript::ToBoolean(object->Get<TVariant>(QLatin1String(AName)), ADefault);
    };
    const auto text = [object](const char* AName, QString& AField) {
        const TVariant value = object->Get<TVariant>(QLatin1String(AName));
        if (!value.IsEmpty() && !value.IsNull()) AField = V2Str(value);
    };
    flag("open", options->IsOpen, true);
    flag("save", options->IsSave, false);
    flag("multiSelect", options->IsMultiselect, true);
    flag("promptOverwrite", options->PromptOverwrite, true);
    flag("pickFolders", options->PickFolders, false);
    flag("disableDirectoryChange", options->NoChangeDir, false);
    flag("pathMustExist", options->PathMustExist, false);
    flag("fileMustExist", options->FileMustExist, false);
    flag("showHidden", options->ShowHidden, false);
    flag("hideReadOnly", options->HideReadOnly, false);
    flag("addToRecent", options->AddToRecent, true);
    text("title", options->Title);
    text("directory", options->Directory);
    text("file", options->FileName);
    text("selectFilter", options->SelectFilter);
    const TVariant filter = object->Get<TVariant>(QStringLiteral("filter"));
    if (filter.IsArray()) {
        for (int32_t i = filter.ArrayLowBound(); i <= filter.ArrayHighBound(); ++i)
            options->Filter.push_back(V2Str(filter.GetElement(i)));
    } else if (filter.IsString()) {
        options->Filter.push_back(filter.AsString());
    }
    return options;
}

TVariant TUIJS::_browse(Tv8Context* AContext, const TVariant& AOptions) {
    TUIManager* ui = Wrappers::ContextSession(AContext).GetUI();
    if (!ui || !ui->ViewHost()) return {};
    const TRef<TBrowseOptions> options = BrowseOptions(AOptions);
    return ui->Browse(options.get());
}

// ---------------------------------------------------------------------------------------------
// Refusing constructors

TObject* TUISessionJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUISessionNew);
}
TObject* TUINavigationJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUINavigationNew);
}
TObject* TUINavigationNodeJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUINavigationNodeNew);
}
TObject* TUINavigationNodesJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUINavigationNodesNew);
}
TObject* TUIMessagesJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUIMessagesNew);
}
TObject* TUIStatusBarJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUIStatusNew);
}
TObject* TUIToolbarJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUIToolbarNew);
}
TObject* TUIMainMenuJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUIMainMenuNew);
}
TObject* TUIMainViewJS::_new(Tv8Context*) {
    Wrappers::Refuse(UIJS::SUIMainViewNew);
}

// ---------------------------------------------------------------------------------------------
// Navigation searches

TUINavigationNode* TUINavigationJS::_find(Tv8Context* AContext, const TVariant& AWhat) {
    return FindIn(NavigationOf(AContext), AWhat);
}

std::vector<TUINavigationNode*> TUINavigationJS::_find_all(Tv8Context* AContext, const TVariant& AWhat) {
    return FindAllIn(NavigationOf(AContext), AWhat);
}

TUINavigationNode* TUINavigationNodeJS::_find(Tv8Context*, TUINavigationNode* ANode, const TVariant& AWhat) {
    return FindIn(ANode, AWhat);
}

std::vector<TUINavigationNode*> TUINavigationNodeJS::_find_all(Tv8Context*, TUINavigationNode* ANode,
                                                               const TVariant& AWhat) {
    return FindAllIn(ANode, AWhat);
}

// ---------------------------------------------------------------------------------------------
// View

TVariant TUIViewJS::_call(Tv8Context*, TUIView* AView, const QString& AMethod, const TVariantArray& AParams) {
    return AView->CallNative(AMethod, AParams);
}

TVariant TUIViewJS::_call_async(Tv8Context* AContext, TUIView* AView, const QString& AMethod,
                                const TVariantArray& AParams) {
    auto promise = std::make_shared<TDeferredPromise>(AContext);
    UIJS::Defer([promise, view = TRef<TUIView>(AView), AMethod, AParams] {
        try {
            promise->Resolve(view->CallNative(AMethod, AParams));
        } catch (const Exception& e) {
            promise->Reject(e.Message());
        }
    });
    return promise->Promise();
}

TVariant TUIViewJS::_dispose(Tv8Context*, TUIView* AView, const TVariant& AHandlerOrResult) {
    if (UIJS::FunctionOf(AHandlerOrResult)) return AView->Dispose(AHandlerOrResult);
    UIJS::Defer([view = TRef<TUIView>(AView)] { view->Close(TVariant(), {}, {}); });
    return {};
}

TVariant TUIViewJS::_measure_text(Tv8Context* AContext, TUIView* AView, const QString& AText,
                                  const TVariant& AFont) {
    TRef<TUIFont> font;
    if (!AFont.IsEmpty() && !AFont.IsNull()) TUIFont::IsFontObject(&Wrappers::ContextSession(AContext), AFont, font);
    const TSize extent = AView->GetTextExtent(AText, font.get());
    const TRef<Tv8JsObject> result = AContext->NewObject();
    result->Set<int32_t>(QStringLiteral("width"), extent.cx);
    result->Set<int32_t>(QStringLiteral("height"), extent.cy);
    return result->AsVariant();
}

void TUIViewJS::_invalidate(Tv8Context*, TUIView* AView) {
    AView->Invalidate();
}

TVariant TUIViewJS::_show(Tv8Context*, TUIView* AView, const QStringList& AButtons) {
    return AView->Show(AButtons, {});
}

TVariant TUIViewJS::_show_modal(Tv8Context* AContext, TUIView* AView, const QStringList& AButtons) {
    auto promise = std::make_shared<TDeferredPromise>(AContext);
    UIJS::Defer([promise, view = TRef<TUIView>(AView), AButtons] {
        try {
            view->Show(AButtons, [promise](const TVariant& AResult) { promise->Resolve(AResult); });
        } catch (const Exception& e) {
            promise->Reject(e.Message());
        }
    });
    return promise->Promise();
}

// ---------------------------------------------------------------------------------------------
// Attribute

namespace {

using TGetHandler = TUIScriptFunction (TUIAttribute::*)();
using TSetHandler = void (TUIAttribute::*)(const TUIScriptFunction&);

TVariant Exchange(TUIAttribute* AAttribute, TGetHandler AGet, TSetHandler ASet, const TVariant& AHandler) {
    const TUIScriptFunction previous = (AAttribute->*AGet)();
    (AAttribute->*ASet)(UIJS::FunctionOf(AHandler) ? TUIScriptFunction(AHandler) : TUIScriptFunction());
    return previous ? previous.AsVariant() : TVariant();
}

// Fires the handler with a new event object of the calling context; the event is let go when the
// call has ended either way.
template <class TEvent>
void Fire(Tv8Context* AContext, TUIAttribute* AAttribute, const TUIScriptFunction& AHandler,
          const std::function<void(TEvent&)>& AInit = {}) {
    if (!AHandler) return;
    auto event = std::make_shared<TEvent>(AContext->NewObject()->AsVariant());
    event->Target(static_cast<IBaseInterface*>(static_cast<IUIAttribute*>(AAttribute)));
    if (AInit) AInit(*event);
    TUIAttribute::CallClick(
        AHandler, AAttribute, event->Object(), [event](const TVariant&) { event->Clear(); },
        [event](TErrorData*) { event->Clear(); });
}

} // namespace

TVariant TUIAttributeJS::_key_down(Tv8Context*, TUIAttribute* AAttribute, const TVariant& AHandler) {
    return Exchange(AAttribute, &TUIAttribute::GetKeyDown, &TUIAttribute::SetKeyDown, AHandler);
}

TVariant TUIAttributeJS::_change(Tv8Context*, TUIAttribute* AAttribute, const TVariant& AHandler) {
    return Exchange(AAttribute, &TUIAttribute::GetChange, &TUIAttribute::SetChange, AHandler);
}

TVariant TUIAttributeJS::_click(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandler) {
    if (!AHandler.IsEmpty()) return Exchange(AAttribute, &TUIAttribute::GetClick, &TUIAttribute::SetClick, AHandler);
    Fire<TUIAttributeMouseEvent>(AContext, AAttribute, AAttribute->GetClick());
    return {};
}

TVariant TUIAttributeJS::_dbl_click(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandler) {
    if (!AHandler.IsEmpty())
        return Exchange(AAttribute, &TUIAttribute::GetDoubleClick, &TUIAttribute::SetDoubleClick, AHandler);
    Fire<TUIAttributeMouseEvent>(AContext, AAttribute, AAttribute->GetDoubleClick());
    return {};
}

TVariant TUIAttributeJS::_button_click(Tv8Context* AContext, TUIAttribute* AAttribute,
                                       const TVariant& AHandlerOrButton) {
    if (!AHandlerOrButton.IsString())
        return Exchange(AAttribute, &TUIAttribute::GetButtonClick, &TUIAttribute::SetButtonClick, AHandlerOrButton);
    const QString button = AHandlerOrButton.AsString();
    Fire<TUIAttributeButtonClickEvent>(AContext, AAttribute, AAttribute->GetButtonClick(),
                                       [&button](TUIAttributeButtonClickEvent& AEvent) { AEvent.Button(button); });
    return {};
}

TVariantArray TUIAttributeJS::_commands(Tv8Context*, TUIAttribute* AAttribute) {
    TVariantArray commands;
    for (const TRef<IUIAttributeCommand>& command : AAttribute->GetCommands())
        commands.push_back(TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(command.get()))));
    return commands;
}

void TUIAttributeJS::SetSubAttributes(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return;
    TRef<TUIAttributes> list;
    AAttribute->SetSubAttributesGetter(TUIScriptFunction());
    if (TUIAttributes::IsAttributesObject(&Wrappers::ContextSession(AContext), AValue, list))
        AAttribute->SetSubAttributes(list.get());
    else
        AAttribute->SetSubAttributes(nullptr);
}

QString TUIAttributeJS::CommonDesignProperties(bool AField, bool AMargins) {
    const auto line = [](const char* AName, const char* AType, const QString& ARest = {}) {
        return QStringLiteral("new DesignProperty(\"%1\", DesignPropertyValueType.%2, obj.%1%3),\r\n")
            .arg(QLatin1String(AName), QLatin1String(AType), ARest);
    };
    const auto choices = [](const char* ADefault, const char* ATrue, const char* AFalse) {
        return QStringLiteral(", %1, [ new DesignPropertyValue(true, \"%2\", undefined, \"true\"), "
                              "new DesignPropertyValue(false, \"%3\", undefined, \"false\") ]")
            .arg(QLatin1String(ADefault), QLatin1String(ATrue), QLatin1String(AFalse));
    };
    QString text;
    text += line("hint", "String");
    text += line("visible", "Boolean", choices("true", "Visible", "Collapsed"));
    text += line("enabled", "Boolean", choices("true", "Yes", "No"));
    text += line("readOnly", "Boolean", choices("true", "Yes", "No"));
    text += line("expanded", "Boolean", choices("false", "Expanded", "Collapsed"));
    text += line("background", "String", QStringLiteral(", \"Transparent\", __colors"));
    text += line("foreground", "String", QStringLiteral(", \"WindowText\", __colors"));
    text += line("width", "String");
    text += line("height", "String");
    if (AField) {
        text += line("formatDisplay", "String");
        text += line("formatEdit", "String");
    }
    if (AMargins) text += line("margins", "Object");
    text += line("font", "Object");
    return text;
}
