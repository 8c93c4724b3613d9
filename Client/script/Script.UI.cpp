// The script classes of the desktop session's user interface.
#include "Client/script/Script.UI.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

// Registers with the script engine the classes through which scripts reach the session's user
// interface, giving every member a TypeScript declaration text beside its C++ binding. UI is the
// entry point: its static members find the UI manager or session from the calling context and hand
// out the navigation, bars, messages and storages. The other classes have constructors that
// refuse, so a script gets their objects from UI or from one another, and their lambdas receive
// the host object as an argument. The bindings keep no state of their own; ExportUISessionClasses
// at the end runs all the registrations.
const QString UIScriptTexts::SBrowseOptions = QStringLiteral(
    "declare interface BrowseOptions {\r\n"
    "  open?: boolean | true;\r\n"
    "  save?: boolean | false;\r\n"
    "  title?: string | '';\r\n"
    "  directory?: string | '';\r\n"
    "  file?: string | '';\r\n"
    "  promptOverwrite?: boolean | true;\r\n"
    "  pickFolders?: boolean | false;\r\n"
    "  disableDirectoryChange?: boolean | false;\r\n"
    "  pathMustExist?: boolean | false;\r\n"
    "  fileMustExist?: boolean | false;\r\n"
    "  showHidden?: boolean | false;\r\n"
    "  hideReadOnly?: boolean | false;\r\n"
    "  multiSelect?: boolean | true;\r\n"
    "  addToRecent?: boolean | true;\r\n"
    "  filter?: string[] | ['Text files (*.txt)|*.TXT', 'All files(*.*)|*.*' ];\r\n"
    "  selectFilter?: string | '';\r\n"
    "}\r\n"
    "\r\n");

namespace {

using TNode = TUINavigationNode;
using TNodes = TUINavigationNodes;

// Looked up anew on each call, so the one set of bindings serves every context and session. The
// lambdas below use the result directly, so the context's session must already have its UI
// manager.
TUIManager* UIOf(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext).GetUI();
}

// A constructor that refuses with the wrapper's text.
template <class T> void Refusing(TClassTemplateT<T>* AClass, TObject* (*ARefuse)(Tv8Context*)) {
    // Only the function pointer is captured, and the result of ARefuse is dropped. Even if it came
    // back without raising, the constructor would yield null and never a host object.
    AClass->New([ARefuse](Tv8Context* AContext, const QString&, V8Persistent) -> T* {
        ARefuse(AContext);
        return nullptr;
    });
}

// A message entry of the messages panel: the context's error callback with the kind, the text, the
// click handler and, for warnings and errors, up to five frames of the calling script.
void AddMessage(Tv8Context* AContext, int32_t AKind, const TVariant& AText, const TVariant& AHandler) {
    // Kind 0, an information, takes no stack at all; kinds 1 and 2 ask for five frames at most. A
    // call made with no script frame beneath it leaves the list empty, which the next steps allow
    // for.
    Tv8StackFrames frames;
    if (AKind > 0) frames = AContext->GetStackFrames(5);
    // The record starts from the innermost frame, so the message points at the script line that
    // asked for it. With no frames it starts as a blank record, since frames[0] must not be read
    // from an empty list.
    Tv8ErrorData record = frames.empty() ? Tv8ErrorData() : Tv8ErrorData(frames[0]);
    if (!frames.empty()) {
        // The record borrows the list's memory and does not copy it. The list must therefore stay
        // unchanged and alive until Error returns, and its elements must have the layout of
        // TStackFrameInfo for the cast to hold.
        record._call_stack = reinterpret_cast<TStackFrameInfo*>(frames.data());
        record._call_stack_size = int32_t(frames.size());
    }
    // Kind and text are set after the record has been built from a frame, so they hold whatever
    // that constructor filled in.
    record._kind = AKind;
    record.SetError(V2Str(AText));
    // Both kept and handler live in this scope so that the raw data made from them is still valid
    // during Error. A value that is not a function is replaced by an empty variant:
    // addInfo('done', 5) still shows its message, only without a click handler.
    QString kept;
    const TVariant handler = UIJS::FunctionOf(AHandler) ? AHandler : TVariant();
    record._action_handler = VariantToVarData(handler, kept);
    // The call has to take what it needs before it returns, because the frames and the handler's
    // raw data behind the record end with this function.
    AContext->Error(&record);
    // handler and kept are declared after record and so are destroyed before it. The reset keeps
    // the record from reaching its own end with raw data of values already gone, and the frame
    // pointer is dropped in the same way.
    record._action_handler = TVarData{};
    record._call_stack = nullptr;
    record._call_stack_size = 0;
}

// Each property takes a getter, a setter and its declaration text; nullptr in the setter's place
// leaves it without one, and cursor is the one static property here that can be assigned. The text
// is not derived from the C++ types, so a change to a lambda's parameters or result needs the same
// change in the text.
void ExportUI(TScriptExport& AExport) {
    auto* ui = AExport.Class<TUIManager>(QStringLiteral("UI"));
    ui->New([](Tv8Context* AContext, const QString&, V8Persistent) -> TUIManager* { TUIJS::_new(AContext); })
        // A number, as declared (a 64-bit integer would reach the script as a BigInt); no window
        // is -1.
        ->StaticProperty<double>(
            QStringLiteral("hwnd"),
            [](Tv8Context* AContext) { return double(static_cast<int64_t>(UIOf(AContext)->HWND())); }, nullptr,
            QStringLiteral("static readonly hwnd: number"))
        ->StaticProperty<TUINavigation*>(
            QStringLiteral("navigation"), [](Tv8Context* AContext) { return UIOf(AContext)->Navigation(); },
            nullptr, QStringLiteral("static readonly navigation: UINavigation"))
        ->StaticProperty<TUIMainMenu*>(
            QStringLiteral("menu"), [](Tv8Context* AContext) { return UIOf(AContext)->MainMenu(); }, nullptr,
            QStringLiteral("static readonly menu: UIMainMenu"))
        ->StaticProperty<TUIMainView*>(
            QStringLiteral("view"), [](Tv8Context* AContext) { return UIOf(AContext)->MainView(); }, nullptr,
            QStringLiteral("static readonly view: UIMainView"))
        ->StaticProperty<TUIToolbar*>(
            QStringLiteral("toolbar"), [](Tv8Context* AContext) { return UIOf(AContext)->Toolbar(); }, nullptr,
            QStringLiteral("static readonly toolbar: UIToolbar"))
        ->StaticProperty<TUIMessages*>(
            QStringLiteral("messages"), [](Tv8Context* AContext) { return UIOf(AContext)->Messages(); }, nullptr,
            QStringLiteral("static readonly messages: UIMessages"))
        ->StaticProperty<TUIStatusBar*>(
            QStringLiteral("status"), [](Tv8Context* AContext) { return UIOf(AContext)->StatusBar(); }, nullptr,
            QStringLiteral("static readonly status: UIStatus"))
        ->StaticFunction<TVoid>(
            QStringLiteral("lock"),
            [](Tv8Context* AContext) {
                // Only forwards the call. Pairing it with unlock is up to the script, as nothing
                // here releases the lock when a script ends early or throws.
                UIOf(AContext)->LockUI();
                // The registration templates need a result type and a value of it even for script
                // functions declared void; TVoid fills that place throughout.
                return TVoid{};
            },
            QStringLiteral("static lock(): void"))
        ->StaticFunction<TVoid>(
            QStringLiteral("unlock"),
            [](Tv8Context* AContext) {
                UIOf(AContext)->UnlockUI();
                return TVoid{};
            },
            QStringLiteral("static unlock(): void"))
        ->StaticProperty<int32_t>(
            QStringLiteral("cursor"), [](Tv8Context* AContext) { return UIOf(AContext)->Cursor(); },
            [](Tv8Context* AContext, const int32_t& AValue) { UIOf(AContext)->Cursor(AValue); },
            QStringLiteral("static cursor: Cursor"))
        ->StaticProperty<TVariant>(
            QStringLiteral("sessions"), [](Tv8Context* AContext) { return UIOf(AContext)->Sessions(); }, nullptr,
            QStringLiteral("static readonly sessions: UISession[]"))
        ->StaticProperty<TIcons*>(
            QStringLiteral("icons"), [](Tv8Context* AContext) { return Wrappers::ContextSession(AContext).GetIcons(); },
            nullptr, QStringLiteral("static readonly icons: Icons"))
        ->StaticProperty<TLocalStorageJS*>(
            QStringLiteral("localStorage"),
            [](Tv8Context* AContext) { return TLocalStorageJS::Create(&Wrappers::ContextSession(AContext)); },
            nullptr, QStringLiteral("static readonly localStorage: LocalStorage"))
        ->StaticProperty<TSessionStorageJS*>(
            QStringLiteral("sessionStorage"),
            [](Tv8Context* AContext) { return TSessionStorageJS::Create(&Wrappers::ContextSession(AContext)); },
            nullptr, QStringLiteral("static readonly sessionStorage: SessionStorage"))
        ->StaticProperty<TServerStorageJS*>(
            QStringLiteral("serverStorage"),
            [](Tv8Context* AContext) { return TServerStorageJS::Create(&Wrappers::ContextSession(AContext)); },
            nullptr, QStringLiteral("static readonly serverStorage: ServerStorage"))
        ->StaticFunction<TVoid, TVariant>(
            QStringLiteral("alert"),
            [](Tv8Context* AContext, const TVariant& AText) {
                // The value is passed on as the variant the script gave, so turning a number or an
                // object into text is left to Alert. confirm differs: its parameter is a QString,
                // so the conversion is over before its lambda runs.
                UIOf(AContext)->Alert(AText);
                return TVoid{};
            },
            QStringLiteral("static alert( txt: string ): void"))
        ->StaticFunction<bool, QString>(
            QStringLiteral("confirm"),
            [](Tv8Context* AContext, const QString& AText) { return UIOf(AContext)->Confirm(AText); },
            QStringLiteral("static confirm( question: string ): boolean"))
        ->StaticFunction<TVariant, QString, TVariant>(
            QStringLiteral("prompt"),
            [](Tv8Context* AContext, const QString& AText, const TVariant& ADefault) {
                // The default stays a variant, so that a missing one is not turned into a text on
                // the way to Prompt.
                return UIOf(AContext)->Prompt(AText, ADefault);
            },
            QStringLiteral("static prompt( text: string, defaultInput?: string ): any"))
        ->StaticFunction<TVoid, QString>(
            QStringLiteral("execute"),
            [](Tv8Context* AContext, const QString& AName) {
                // The two commands named in the declaration guide only the script's type checking.
                // At run time any text is passed to Execute unchanged.
                UIOf(AContext)->Execute(AName);
                return TVoid{};
            },
            QStringLiteral("static execute( command: 'startIDE' | 'serverLogs' ): void"))
        ->StaticFunction<TVariant, TVariant>(QStringLiteral("browse"), &TUIJS::_browse,
                                             QStringLiteral("static browse( options?: BrowseOptions ): string[] | undefiend"))
        ->StaticFunction<TVariant, TVariant, TVariant, TVariant, TVariant>(
            QStringLiteral("toastNotify"), &TUIJS::_toast_notify,
            QStringLiteral("static toastNotify( title: string, text: string, launch?: string, image?: string ): any"));
}

// Scripts get these objects from UI.sessions, which is declared as an array of UISession.
void ExportUISession(TScriptExport& AExport) {
    auto* session = AExport.Class<TUISession>(QStringLiteral("UISession"));
    Refusing(session, &TUISessionJS::_new);
    session->Function<TVoid, QString>(
        QStringLiteral("sendMessage"),
        [](Tv8Context*, TUISession* ASession, const QString& AText) {
            // Acts on the session object the method was called on, which need not be the session
            // running the script; the context parameter is therefore left unnamed.
            ASession->SendMessage(AText);
            return TVoid{};
        },
        QStringLiteral("sendMessage(msg: string): void /*to comunicate with active application sessions on this PC. "
                       "This will trigger StartApp.onMessage(msg) as response.*/"));
}

// A member without arguments or result on the host.
template <class T, class M> auto Action(M AMember) {
    // T has to be written at the call because it cannot be deduced from M. M is deduced from the
    // argument, so the member must not be overloaded: Show or Clear can be passed, while Visible,
    // which both reads and writes, needs lambdas of its own.
    return [AMember](Tv8Context*, T* AObject) {
        (AObject->*AMember)();
        return TVoid{};
    };
}

// Setters that take an object receive the host pointer itself, so source and focused pass on
// whatever the engine converted, null included, without a check here.
void ExportNavigation(TScriptExport& AExport) {
    using TNav = TUINavigation;
    auto* navigation = AExport.Class<TNav>(QStringLiteral("UINavigation"));
    Refusing(navigation, &TUINavigationJS::_new);
    navigation
        ->Property<TApplications*>(
            QStringLiteral("source"), [](Tv8Context*, TNav* ANav) { return ANav->Source(); },
            [](Tv8Context*, TNav* ANav, TApplications* const& AApps) { ANav->Source(AApps); },
            QStringLiteral("source: any"))
        ->Function<TVoid>(QStringLiteral("show"), Action<TNav>(&TNav::Show), QStringLiteral("show(): void"))
        ->Function<TVoid>(QStringLiteral("hide"), Action<TNav>(&TNav::Hide), QStringLiteral("hide(): void"))
        ->Function<TNode*, TVariant>(
            QStringLiteral("find"),
            [](Tv8Context* AContext, TNav*, const TVariant& AWhat) { return TUINavigationJS::_find(AContext, AWhat); },
            QStringLiteral("find( appOrClassOrComparer: string|__app|__class ): UINavigationNode"))
        ->Function<std::vector<TNode*>, TVariant>(
            QStringLiteral("findAll"),
            [](Tv8Context* AContext, TNav*, const TVariant& AWhat) {
                // The navigation object is not handed over, here or in find: the helper gets only
                // the context and the value. What is searched thus follows from the calling
                // context and not from the object the method was called on.
                return TUINavigationJS::_find_all(AContext, AWhat);
            },
            QStringLiteral("findAll( appOrClassOrComparer: string|__app|__class|((n: UINavigationNode)=>Boolean) ): "
                           "UINavigationNode[]"))
        ->Property<TNode*>(
            QStringLiteral("focused"), [](Tv8Context*, TNav* ANav) { return ANav->Focused(); },
            [](Tv8Context*, TNav* ANav, TNode* const& ANode) { ANav->Focused(ANode); },
            QStringLiteral("focused: UINavigationNode"))
        ->Property<TNode*>(
            QStringLiteral("root"), [](Tv8Context*, TNav* ANav) { return ANav->Root(); }, nullptr,
            QStringLiteral("root: UINavigationNode"))
        ->Property<bool>(
            QStringLiteral("searchBox"), [](Tv8Context*, TNav* ANav) { return ANav->ShowSearchBox(); },
            [](Tv8Context*, TNav* ANav, const bool& AValue) { ANav->ShowSearchBox(AValue); },
            QStringLiteral("searchBox: boolean"))
        ->Property<bool>(
            QStringLiteral("visible"), [](Tv8Context*, TNav* ANav) { return ANav->Visible(); },
            [](Tv8Context*, TNav* ANav, const bool& AValue) { ANav->Visible(AValue); },
            QStringLiteral("visible: boolean"))
        ->Function<TVoid>(QStringLiteral("lock"), Action<TNav>(&TNav::LockUI), QStringLiteral("lock(): void"))
        ->Function<TVoid>(QStringLiteral("unlock"), Action<TNav>(&TNav::UnlockUI), QStringLiteral("unlock(): void"));
}

// The name an icon setter or a search gets from an icon value: the session's icon of that name (none
// when unknown) or an icon object; false for anything else.
bool IconOf(Tv8Context* AContext, const TVariant& AValue, TRef<IIcon>& AIcon) {
    // A text counts as valid even when no icon has that name or the session has no icon list:
    // AIcon becomes null and the result is still true. Assigning an unknown name to a node
    // therefore sets a null icon and raises nothing.
    if (AValue.IsString()) {
        TIcons* icons = Wrappers::ContextSession(AContext).GetIcons();
        TIcon* icon = icons ? icons->GetByName(AValue.AsString()) : nullptr;
        AIcon = TRef<IIcon>(icon);
        return true;
    }
    // The cast yields null for an object of another class, so such a value goes on to the false
    // result instead of being taken for an icon.
    if (auto* icon = dynamic_cast<TIcon*>(UIScript::ObjectOf(AValue))) {
        AIcon = TRef<IIcon>(icon);
        return true;
    }
    // AIcon is left as the caller passed it, and the caller decides what a wrong value means; the
    // node's icon setter raises.
    return false;
}

// A node without an icon reads as an empty text, so the script side needs no null test.
QString IconName(const TRef<IIcon>& AIcon) {
    return AIcon ? AIcon->Name() : QString();
}

using TIconGet = TRef<IIcon> (TNode::*)() const;
using TIconSet = void (TNode::*)(IIcon*);

// Builds a property that is a plain name on the script side, for the icons that accept no icon
// object. Getter and setter share one name in TNode, and the two pointer types in the signature
// pick the right overload when the same &TNode name is passed twice.
template <class C> void NamedIcon(C* AClass, const char* AName, TIconGet AGet, TIconSet ASet, const char* ADesc) {
    AClass->template Property<QString>(
        QLatin1String(AName), [AGet](Tv8Context*, TNode* ANode) { return IconName((ANode->*AGet)()); },
        [ASet](Tv8Context* AContext, TNode* ANode, const QString& AValue) {
            TRef<IIcon> icon;
            // The result can be ignored because the value is built from a QString and so takes the
            // text branch, which returns true. An unknown name leaves the reference null, and the
            // setter then receives null.
            IconOf(AContext, TVariant(AValue), icon);
            (ANode->*ASet)(icon.get());
        },
        QLatin1String(ADesc));
}

// The app name an isChildOf argument gives; raises for anything else.
QString ChildOfName(const TVariant& AValue) {
    // A text is returned as it stands, without checking that an app of that name exists.
    if (AValue.IsString()) return AValue.AsString();
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* app = dynamic_cast<TApplication*>(object)) return app->GetName();
    // A class is accepted only when it yields a name; one with an empty name falls through to the
    // refusal below, so the caller never searches for an empty name on account of a class.
    if (dynamic_cast<Tv8ClassConstructor*>(object)) {
        QString name = UIJS::ScriptClassName(AValue);
        if (!name.isEmpty()) return name;
    }
    // No value is returned after this call, so the function depends on Refuse raising and not
    // coming back.
    Wrappers::Refuse(UIScriptTexts::SIsChildOf);
}

void ExportNavigationNode(TScriptExport& AExport) {
    auto* node = AExport.Class<TNode>(QStringLiteral("UINavigationNode"));
    Refusing(node, &TUINavigationNodeJS::_new);
    // Kept in a variable because dblClick and doubleClick are two script names for the same
    // binding. Without an argument it calls the plain DblClick(); with one it passes the handler
    // to the other overload.
    const auto doubleClick = [](Tv8Context*, TNode* ANode, const TVariant& AHandler) {
        return AHandler.IsEmpty() ? ANode->DblClick() : ANode->DblClick(AHandler);
    };
    node->Function<TVoid, TVariant>(
            QStringLiteral("expand"),
            [](Tv8Context*, TNode* ANode, const TVariant& ARecursive) {
                // An omitted argument takes the default given to ToBoolean, so expand() opens this
                // node without recursion.
                ANode->Expand(UIScript::ToBoolean(ARecursive, false), true);
                return TVoid{};
            },
            QStringLiteral("expand( recursive?: boolean | false ): void"))
        ->Function<TVoid, TVariant>(
            QStringLiteral("collapse"),
            [](Tv8Context*, TNode* ANode, const TVariant& ARecursive) {
                ANode->Collapse(UIScript::ToBoolean(ARecursive, false), true);
                return TVoid{};
            },
            QStringLiteral("collapse( recursive?: boolean | false ): void"))
        ->Property<bool>(
            QStringLiteral("expanded"), [](Tv8Context*, TNode* ANode) { return ANode->Expanded(); },
            [](Tv8Context*, TNode* ANode, const bool& AValue) {
                // Assignment has no way to ask for recursion, so it passes false: node.expanded =
                // true ends in Expand(false, true), the same call as node.expand().
                if (AValue)
                    ANode->Expand(false, true);
                else
                    ANode->Collapse(false, true);
            },
            QStringLiteral("expanded: boolean"))
        ->Function<TVoid>(QStringLiteral("focus"), Action<TNode>(&TNode::Focus), QStringLiteral("focus(): void"))
        ->Property<bool>(
            QStringLiteral("focused"), [](Tv8Context*, TNode* ANode) { return ANode->Focused(); }, nullptr,
            QStringLiteral("readonly focused: boolean"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("click"),
            [](Tv8Context*, TNode* ANode, const TVariant& AHandler) {
                // One script function covers both forms: click() calls the overload without
                // arguments, click(f) the one that takes a handler. The TypeDefine that follows
                // adds only the second signature to the declarations and binds nothing more.
                return AHandler.IsEmpty() ? ANode->Click() : ANode->Click(AHandler);
            },
            QStringLiteral("click( handler: (()=> any) ): any"))
        ->TypeDefine(QStringLiteral("click(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("dblClick"), doubleClick,
                                       QStringLiteral("dblClick( handler: (()=> any) ): any"))
        ->TypeDefine(QStringLiteral("dblClick(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("doubleClick"), doubleClick,
                                       QStringLiteral("doubleClick( handler: (()=> any) ): any"))
        ->TypeDefine(QStringLiteral("doubleClick(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("contextMenu"),
            [](Tv8Context*, TNode* ANode, const TVariant& AHandler) { return ANode->ContextMenu(AHandler); },
            QStringLiteral("contextMenu( handler: (()=> any) ): any"))
        ->Property<TNodes*>(
            QStringLiteral("nodes"), [](Tv8Context*, TNode* ANode) { return ANode->Nodes(); }, nullptr,
            QStringLiteral("readonly nodes: UINavigationNodes"))
        ->Property<TApplication*>(
            QStringLiteral("app"), [](Tv8Context*, TNode* ANode) { return ANode->App(); },
            [](Tv8Context*, TNode* ANode, TApplication* const& AApp) { ANode->App(AApp, false); },
            QStringLiteral("app: App"))
        ->Property<TDocumentFile*>(
            QStringLiteral("file"), [](Tv8Context*, TNode* ANode) { return ANode->File(); },
            [](Tv8Context*, TNode* ANode, TDocumentFile* const& AFile) { ANode->File(AFile); },
            QStringLiteral("file: DocumentFile"))
        ->Property<QString>(
            QStringLiteral("text"), [](Tv8Context*, TNode* ANode) { return ANode->Text(); },
            [](Tv8Context*, TNode* ANode, const QString& AValue) { ANode->Text(AValue); },
            QStringLiteral("text: string"))
        ->Property<TVariant>(
            QStringLiteral("icon"), [](Tv8Context*, TNode* ANode) { return TVariant(IconName(ANode->Icon())); },
            [](Tv8Context* AContext, TNode* ANode, const TVariant& AValue) {
                TRef<IIcon> icon;
                // Refused before the node is touched, so a wrong value such as node.icon = 5
                // leaves the old icon in place. A text or an icon object is accepted, yet the
                // getter gives a name in both cases: after assigning an Icon, reading the property
                // returns its text.
                if (!IconOf(AContext, AValue, icon)) Wrappers::Refuse(UIScriptTexts::SNodeIcon);
                ANode->Icon(icon.get());
            },
            QStringLiteral("icon: string | Icon"));
    // These two take names only, in contrast to icon above, and their declarations say string
    // accordingly.
    NamedIcon(node, "stateIcon", &TNode::StateIcon, &TNode::StateIcon, "stateIcon: string");
    NamedIcon(node, "overlayIcon", &TNode::OverlayIcon, &TNode::OverlayIcon, "overlayIcon: string");
    node->Property<TNode*>(
            QStringLiteral("parent"), [](Tv8Context*, TNode* ANode) { return ANode->Parent(); }, nullptr,
            QStringLiteral("readonly parent: UINavigationNode"))
        ->Function<TVoid>(QStringLiteral("delete"), Action<TNode>(&TNode::Delete), QStringLiteral("delete(): void"))
        ->Function<TVoid>(QStringLiteral("remove"), Action<TNode>(&TNode::Remove), QStringLiteral("remove(): void"))
        ->Function<TNode*, TVariant>(
            QStringLiteral("find"), &TUINavigationNodeJS::_find,
            QStringLiteral("find( appOrClassOrComparer: string|__app|__class|((n: UINavigationNode)=>Boolean) ): "
                           "UINavigationNode"))
        ->Function<std::vector<TNode*>, TVariant>(
            QStringLiteral("findAll"), &TUINavigationNodeJS::_find_all,
            QStringLiteral("findAll( appOrClassOrComparer: string|__app|__class|((n: UINavigationNode)=>Boolean) ): "
                           "UINavigationNode[]"))
        ->Function<bool, TVariant>(
            QStringLiteral("isChildOf"),
            [](Tv8Context*, TNode* ANode, const TVariant& AValue) { return ANode->IsChildOf(ChildOfName(AValue)); },
            QStringLiteral("isChildOf( appOrClass: string|__app|__class ): boolean"));
}

// Adds a node for the text or the app at the end of the list. An app that another node shows moves
// here: that node goes (its app cleared first, so that the record stays), and the app's PARENT
// becomes the parent node's app, saved when the record was not being edited.
TNode* AddNode(TNodes* AList, const TVariant& AValue) {
    // A text makes a node with a caption and no app, and no app is looked up by that text. The
    // local reference holds the new node while it is filled and added; once it ends, the returned
    // pointer relies on the list holding the node.
    if (AValue.IsString()) {
        const TRef<TNode> node(new TNode(AList->Navigation(), AList));
        node->Text(AValue.AsString());
        AList->Add(node.get());
        return node.get();
    }
    auto* app = dynamic_cast<TApplication*>(UIScript::ObjectOf(AValue));
    // Everything below uses app without a test, so this refusal must raise.
    if (!app) Wrappers::Refuse(UIScriptTexts::SNodesAdd);
    // A list without a parent node, or whose parent shows no app, skips the whole move: the app is
    // added to the list, its PARENT stays as it was and no other node is removed.
    TNode* parent = AList->Parent();
    TApplication* parentApp = parent ? parent->App() : nullptr;
    if (parentApp) {
        // The old node is searched for only when the app already has a PARENT and the list belongs
        // to a navigation. The search goes by the app's name over the whole navigation, so it also
        // finds a node already in this very list, which is then replaced by a new one.
        if (!app->IsValueEmpty(QStringLiteral("PARENT")) && AList->Navigation())
            if (TNode* old = AList->Navigation()->FindApp(app->GetName())) {
                // Delete takes the node out of its list, which may hold the last other reference;
                // this one keeps the object alive until both calls on it have returned.
                const TRef<TNode> keep(old);
                old->App(nullptr, false);
                old->Delete();
            }
        // Compared as texts, so a difference in variant type alone does not count: a PARENT stored
        // as '12' equals an ID of 12. Adding an app again under the parent it already has
        // therefore neither changes nor saves the record.
        if (V2Str(app->GetValueByName(QStringLiteral("PARENT"))) != V2Str(parentApp->GetID())) {
            // Must be read before SetParentApp, since a change to the record can alter its editing
            // state. When an edit was already open, the new parent becomes part of it and is
            // stored or dropped along with the rest of that edit.
            const bool editing = app->IsEditing();
            app->SetParentApp(parentApp);
            if (!editing) app->Save();
        }
    }
    // Makes a new node even for an app that has just been moved. A script still holding the old
    // node holds one without an app, and has to use the node returned here.
    return AList->Add(app, nullptr);
}

void RemoveNode(TNodes* AList, const TVariant& AValue) {
    // The parent is the starting point for searches by name, so a list without one ignores the
    // call. This comes before the type checks, so such a list does not raise for a wrong argument
    // either.
    TNode* parent = AList->Parent();
    if (!parent) return;
    // A name that matches nothing is passed over silently; only a value of a wrong type raises.
    // The same goes for an app that has no node under this parent.
    if (AValue.IsString()) {
        if (TNode* found = parent->FindApp(AValue.AsString())) AList->Delete(found);
        return;
    }
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* app = dynamic_cast<TApplication*>(object)) {
        if (TNode* found = parent->FindApp(app->GetName())) AList->Delete(found);
        return;
    }
    // A node needs no search and goes to the list's Delete as given.
    if (auto* node = dynamic_cast<TNode*>(object)) {
        AList->Delete(node);
        return;
    }
    Wrappers::Refuse(UIScriptTexts::SNodesRemove);
}

void ExportNavigationNodes(TScriptExport& AExport) {
    auto* nodes = AExport.Class<TNodes>(QStringLiteral("UINavigationNodes"));
    Refusing(nodes, &TUINavigationNodesJS::_new);
    nodes
        ->Function<TNode*, TVariant>(
            QStringLiteral("add"), [](Tv8Context*, TNodes* AList, const TVariant& AValue) { return AddNode(AList, AValue); },
            QStringLiteral("add( nameOrApp: string | App ): UINavigationNode"))
        ->Function<TVoid, TNode*>(
            QStringLiteral("append"),
            [](Tv8Context*, TNodes* AList, TNode* const& ANode) {
                // A missing or null node makes the call do nothing, whereas add raises for a value
                // it cannot use.
                if (ANode) AList->Append(ANode);
                return TVoid{};
            },
            QStringLiteral("append( node: UINavigationNode ): void"))
        ->Function<TVoid, TVariant>(
            QStringLiteral("remove"),
            [](Tv8Context*, TNodes* AList, const TVariant& AValue) {
                RemoveNode(AList, AValue);
                return TVoid{};
            },
            QStringLiteral("remove( nameOrAppOrNode: string | App | UINavigationNode ): void"))
        ->Function<TVoid>(QStringLiteral("clear"), Action<TNodes>(&TNodes::Clear), QStringLiteral("clear(): void"))
        ->IndexedProperty<TNode*>(
            [](Tv8Context*, TNodes* AList, int32_t AIndex) -> TNode* {
                // An index outside the list gives null instead of reaching Get: with three nodes,
                // 0 to 2 give a node while -1 and 3 give null. The count is read at each access,
                // so a loop that removes nodes as it goes stays within the current bounds.
                return AIndex < 0 || AIndex >= AList->Count() ? nullptr : AList->Get(AIndex);
            },
            nullptr, [](Tv8Context*, TNodes* AList) { return AList->Count(); }, nullptr,
            QStringLiteral("[Symbol.iterator](): Iterator<UINavigationNode>"))
        ->TypeDefine(QStringLiteral("readonly length: number"));
}

void ExportMainView(TScriptExport& AExport) {
    auto* view = AExport.Class<TUIMainView>(QStringLiteral("UIMainView"));
    Refusing(view, &TUIMainViewJS::_new);
    // These go to the main view's own LockUI and UnlockUI, while UI.lock and UI.unlock go to the
    // UI manager.
    view->Function<TVoid>(QStringLiteral("lock"), Action<TUIMainView>(&TUIMainView::LockUI),
                          QStringLiteral("lock(): void"))
        ->Function<TVoid>(QStringLiteral("unlock"), Action<TUIMainView>(&TUIMainView::UnlockUI),
                          QStringLiteral("unlock(): void"));
}

// show, hide and visible of a bar.
template <class T> TClassTemplateT<T>* Bar(TClassTemplateT<T>* AClass) {
    // Works for any T with a Visible() getter and a Visible(bool) setter. It returns the class
    // template so that a caller can go on chaining members, as the messages panel does. The word
    // template before each member is required because the type of AClass depends on T.
    return AClass
        ->template Function<TVoid>(
            QStringLiteral("show"),
            [](Tv8Context*, T* ABar) {
                ABar->Visible(true);
                return TVoid{};
            },
            QStringLiteral("show(): void"))
        ->template Function<TVoid>(
            QStringLiteral("hide"),
            [](Tv8Context*, T* ABar) {
                ABar->Visible(false);
                return TVoid{};
            },
            QStringLiteral("hide(): void"))
        ->template Property<bool>(
            QStringLiteral("visible"), [](Tv8Context*, T* ABar) { return ABar->Visible(); },
            [](Tv8Context*, T* ABar, const bool& AValue) { ABar->Visible(AValue); }, QStringLiteral("visible: boolean"));
}

// For bars that offer nothing beyond the three shared members. T appears in no argument type that
// could reveal it, so each call names it.
template <class T> void RefusingBar(TScriptExport& AExport, const char* AName, TObject* (*ARefuse)(Tv8Context*)) {
    auto* bar = AExport.Class<T>(QLatin1String(AName));
    Refusing(bar, ARefuse);
    Bar(bar);
}

void ExportMessages(TScriptExport& AExport) {
    auto* messages = AExport.Class<TUIMessages>(QStringLiteral("UIMessages"));
    Refusing(messages, &TUIMessagesJS::_new);
    // Makes one binding per kind, with the number fixed in the capture: 0 for information, 1 for
    // warning and 2 for error. AddMessage collects a call stack only above 0, so the order of
    // these numbers matters.
    const auto add = [](int32_t AKind) {
        // The panel object is unused, as the message travels through the context's error callback
        // and not through a method of the panel.
        return [AKind](Tv8Context* AContext, TUIMessages*, const TVariant& AText, const TVariant& AHandler) {
            AddMessage(AContext, AKind, AText, AHandler);
            return TVoid{};
        };
    };
    Bar(messages)
        ->Function<TVoid, TVariant, TVariant>(QStringLiteral("addInfo"), add(0),
                                              QStringLiteral("addInfo(text: any, clickHandler?: ()=>any): void"))
        ->Function<TVoid, TVariant, TVariant>(QStringLiteral("addWarning"), add(1),
                                              QStringLiteral("addWarning(text: any, clickHandler?: ()=>any): void"))
        ->Function<TVoid, TVariant, TVariant>(QStringLiteral("addError"), add(2),
                                              QStringLiteral("addError(text: any, clickHandler?: ()=>any): void"));
}

void ExportStatus(TScriptExport& AExport) {
    auto* status = AExport.Class<TUIStatusBar>(QStringLiteral("UIStatus"));
    Refusing(status, &TUIStatusBarJS::_new);
    // Exposed as a function with a parameter and not as a property, so a script can set the status
    // text through this class but cannot read it back.
    status->Function<TVoid, QString>(
        QStringLiteral("text"),
        [](Tv8Context*, TUIStatusBar* AStatus, const QString& AText) {
            AStatus->Status(AText);
            return TVoid{};
        },
        QStringLiteral("text( status: string ): void"));
    Bar(status);
}

} // namespace

void ExportUISessionClasses(TScriptExport& AExport) {
    // UI.browse names BrowseOptions in its signature, and no class registered here supplies that
    // type; without this text the generated declarations would refer to an unknown name.
    AExport.Declare(UIScriptTexts::SBrowseOptions);
    // The properties of UI return types whose classes are registered only further down, so the
    // registrar has to accept a type before its class has been described.
    ExportUI(AExport);
    ExportUISession(AExport);
    ExportNavigation(AExport);
    ExportNavigationNode(AExport);
    ExportNavigationNodes(AExport);
    ExportMainView(AExport);
    RefusingBar<TUIToolbar>(AExport, "UIToolbar", &TUIToolbarJS::_new);
    RefusingBar<TUIMainMenu>(AExport, "UIMainMenu", &TUIMainMenuJS::_new);
    ExportMessages(AExport);
    ExportStatus(AExport);
}
