// The callbacks behind the script classes of the desktop session's user interface (UI, UISession,
// the navigation tree, the main window's bars, View and Attribute): the refusing constructors, the
// members that convert arguments (file-dialog options, toast images, search arguments, fonts),
// make script objects, defer work to the main thread's queue or settle promises. The classes hold
// no state; each callback reaches the session through its calling context. Main thread only.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Common/Common.Classes.h"

#include <QString>
#include <QStringList>

#include <vector>

class IUIAttribute;
class TSession;
class TUIAttribute;
class TUIManager;
class TUINavigationNode;
class TUIView;

namespace UIJS {
// The refusals of the constructors.
inline const QString SUINew = QStringLiteral("Cannot create ui object. ui is a static class.");
inline const QString SUISessionNew = QStringLiteral("Cannot create UISession object. Use ui.sessions instead.");
inline const QString SUINavigationNew =
    QStringLiteral("Cannot create UINavigation object. Use ui.navigation instead.");
inline const QString SUINavigationNodeNew =
    QStringLiteral("Cannot create UINavigationNode object. Use ui.navigation.node instead.");
inline const QString SUINavigationNodesNew =
    QStringLiteral("Cannot create UINavigationNodes object. Use ui.navigation.node.nodes instead.");
inline const QString SUIMainViewNew = QStringLiteral("Cannot create UIMainView object. Use ui.view instead.");
inline const QString SUIToolbarNew = QStringLiteral("Cannot create UIToolbar on its own. Use ui.Toolbar instead.");
inline const QString SUIMainMenuNew =
    QStringLiteral("Cannot create UIMainMenu on its own. Use ui.mainMenu instead.");
inline const QString SUIMessagesNew =
    QStringLiteral("Cannot create UIMessages on its own. Use ui.messages instead.");
inline const QString SUIStatusNew = QStringLiteral("Cannot create UIStatus on its own. Use ui.status instead.");
// The wrong arguments of the navigation's searches.
inline const QString SFindEmptyName = QStringLiteral(
    "ui.navigation.find( appOrClassOrComparer ) called with incorect parameter. \"appNameOrClassOrComparer\" must be "
    "text, application class, application object or comparer function.");
inline const QString SFindBadArgument = QStringLiteral(
    "ui.navigation.find( appOrClassOrComparer ) called with incorect parameter. \"appOrClassOrComparer\" must be "
    "text, application class, application object or comparer function.");

// The script function a value holds (a function or a class constructor), or none.
Tv8Object* FunctionOf(const TVariant& AValue);
// The name of an app class or a script object: its static "__desc" object's "__name" when it has
// "__desc", else its own "name"; empty for a value that is no script object.
QString ScriptClassName(const TVariant& AValue);
// Runs the work on the main thread's next turn (after the calling script has returned).
void Defer(std::function<void()> AWork);
} // namespace UIJS

// The UI class: a static class whose dialogs go through the view host.
class TUIJS {
public:
    [[noreturn]] static TUIManager* _new(Tv8Context* AContext);
    // Shows a desktop notification; the image argument becomes a URL (see ToastImageUrl). A
    // temporary icon file is gone when the call returns, also when the host raises.
    static TVariant _toast_notify(Tv8Context* AContext, const TVariant& ATitle, const TVariant& AText,
                                  const TVariant& ALaunch, const TVariant& AImage);
    // The file dialog's result (an array of paths, or what the host answers), undefined without
    // a host.
    static TVariant _browse(Tv8Context* AContext, const TVariant& AOptions);
    // The dialog's options from a script object (absent fields keep their defaults); all false and
    // empty for anything else.
    static TRef<TBrowseOptions> BrowseOptions(const TVariant& AOptions);
    // A URL for the image argument: a URL as it is, a rooted path's file URL, a session icon's data
    // written to a new temporary file (its path in ATemporaryFile), else a path beside the running
    // script. Empty for anything but a text.
    static QString ToastImageUrl(Tv8Context* AContext, TSession& ASession, const TVariant& AImage,
                                 QString& ATemporaryFile);
};

class TUISessionJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

class TUINavigationJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
    // The root node's matches; empty without a root.
    static std::vector<TUINavigationNode*> _find_all(Tv8Context* AContext, const TVariant& AWhat);
    static TUINavigationNode* _find(Tv8Context* AContext, const TVariant& AWhat);
};

class TUINavigationNodeJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
    // The first match of the node's subtree (the node first, then its children, depth first).
    static TUINavigationNode* _find(Tv8Context* AContext, TUINavigationNode* ANode, const TVariant& AWhat);
    static std::vector<TUINavigationNode*> _find_all(Tv8Context* AContext, TUINavigationNode* ANode,
                                                     const TVariant& AWhat);
};

class TUINavigationNodesJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

class TUIMessagesJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

class TUIStatusBarJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

class TUIToolbarJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

class TUIMainMenuJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

class TUIMainViewJS {
public:
    [[noreturn]] static TObject* _new(Tv8Context* AContext);
};

// View: the generic call, the deferred close and modal show, text measuring.
class TUIViewJS {
public:
    static TVariant _call(Tv8Context* AContext, TUIView* AView, const QString& AMethod, const TVariantArray& AParams);
    // The promise of the generic call, made on the main thread's next turn.
    static TVariant _call_async(Tv8Context* AContext, TUIView* AView, const QString& AMethod,
                                const TVariantArray& AParams);
    // A function becomes the "dispose" handler (the previous one is the result); anything else
    // closes the view on the main thread's next turn with an empty close result.
    static TVariant _dispose(Tv8Context* AContext, TUIView* AView, const TVariant& AHandlerOrResult);
    // A new script object { width, height }; -1 and -1 without a view host.
    static TVariant _measure_text(Tv8Context* AContext, TUIView* AView, const QString& AText, const TVariant& AFont);
    static void _invalidate(Tv8Context* AContext, TUIView* AView);
    static TVariant _show(Tv8Context* AContext, TUIView* AView, const QStringList& AButtons);
    // A promise of the close result; the show itself runs on the main thread's next turn and its
    // failure rejects the promise.
    static TVariant _show_modal(Tv8Context* AContext, TUIView* AView, const QStringList& AButtons);
};

// Attribute: its handlers and commands as scripts see them.
class TUIAttributeJS {
public:
    // The current handler (undefined for none); a function argument is installed in its place,
    // anything else leaves none.
    static TVariant _key_down(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandler);
    static TVariant _change(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandler);
    // With a function: the current handler, the new one installed. Without: the installed handler
    // is fired with a new event object (nothing without a handler); the call does not wait for it.
    static TVariant _click(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandler);
    static TVariant _dbl_click(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandler);
    // With a function the button-click handler's exchange; with a button name its firing.
    static TVariant _button_click(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AHandlerOrButton);
    // The attribute's command objects, in its order.
    static TVariantArray _commands(Tv8Context* AContext, TUIAttribute* AAttribute);
    // The constructor's second argument: an attribute list becomes the sub-attributes and the
    // getter goes; anything else clears both. Null and undefined change nothing.
    static void SetSubAttributes(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AValue);
    // The common lines of the attribute classes' design-time property lists ("obj." receivers, each
    // ending in ",\r\n"); the field lines for attributes of kind Field only, margins when asked.
    static QString CommonDesignProperties(bool AField, bool AMargins);
};
