// The navigation tree: the apps the user may see, arranged by their PARENT under one root app, as
// the desktop's apps view shows them. Nothing here draws: the view is told of every change through
// IUINavigationEvents, installed with TUIManager::Sync; without it the tree still builds, and the
// view's questions answer false and none. In IDE mode the tree also lists the files of apps.
// Main thread only; nothing locks.
#pragma once

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Variant.h"

#include <QString>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class TApplication;
class TApplications;
class TDocumentFile;
class TDocumentFiles;
class TUIManager;
class TUINavigation;
class TUINavigationNode;
class TUINavigationNodes;

// The apps view as the tree reaches it. Installed with TUIManager::Sync and held without a count.
class IUINavigationEvents {
public:
    virtual ~IUINavigationEvents() = default;
    // A node joined a child list (none as parent: the root, created in IDE mode).
    virtual void OnNodeAdd(TUINavigationNode* AParent, TUINavigationNode* ANode) = 0;
    // Its text, an icon, its app or its file changed.
    virtual void OnNodeUpdate(TUINavigationNode* ANode) = 0;
    virtual void OnNodeDelete(TUINavigationNode* AParent, TUINavigationNode* ANode) = 0;
    virtual void OnNodeExpand(TUINavigationNode* ANode, bool AExpand, bool ARecursive) = 0;
    virtual bool OnGetNodeExpanded(TUINavigationNode* ANode) = 0;
    virtual void OnShowSearchBox(TUINavigation* ANavigation, bool AValue) = 0;
    virtual TUINavigationNode* OnGetFocused() = 0;
    virtual void OnSetFocused(TUINavigationNode* ANode) = 0;
    // The tree was rebuilt from that set (none: from no set).
    virtual void OnSetSource(TApplications* ASource) = 0;
};

// What the searches of the tree ask of a node.
using TNodePredicate = std::function<bool(TUINavigationNode*)>;
using TNodeArray = std::vector<TRef<TUINavigationNode>>;

// A script function (from node to Boolean) as a predicate; none matches nothing.
TNodePredicate ScriptNodePredicate(Tv8Object* AFunction);

// One child list. Holds its nodes; a node added or removed is made strong or weak for scripts and
// told to the view.
class TUINavigationNodes : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUINavigationNodes)
public:
    TUINavigationNodes(TUINavigation* ANavigation, TUINavigationNode* AParent);
    ~TUINavigationNodes() override;

    TSession* js_session() const override;
    TUINavigation* Navigation() const { return fNavigation; }
    TUINavigationNode* Parent() const { return fParent; }
    int32_t Count() const { return int32_t(fNodes.size()); }
    TUINavigationNode* Get(int32_t AIndex) const { return fNodes.at(size_t(AIndex)).get(); }

    // A new node of the list's navigation for the app (set without force) and the file, appended.
    TUINavigationNode* Add(TApplication* AApp, TDocumentFile* AFile);
    // The node now belongs to this list and is appended.
    void Add(TUINavigationNode* ANode);
    // Appended; its owner list stays what it was.
    void Append(TUINavigationNode* ANode);
    // Nothing for a node that is not in the list.
    void Delete(TUINavigationNode* ANode);
    void Clear();

    void DetachFromManager();

private:
    friend class TUINavigationNode;
    friend class TUINavigation;
    // Taken out of the list, made weak and told to the view; the node is handed back.
    TRef<TUINavigationNode> Take(size_t AIndex);

    TUINavigation* fNavigation;
    TUINavigationNode* fParent; // not owned: the parent node holds this list
    std::vector<TRef<TUINavigationNode>> fNodes;
};

class TUINavigationNode : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUINavigationNode)
public:
    TUINavigationNode(TUINavigation* ANavigation, TUINavigationNodes* AOwner);
    ~TUINavigationNode() override;

    TSession* js_session() const override;
    TUINavigation* Navigation() const { return fNavigation; }

    TApplication* App() const { return fApp.get(); }
    // Raises "Cannot change the Root Application!" for the root's app unless forced. The file goes,
    // text and icons are cleared, then taken from the app (its LABEL and icon; in developer mode the
    // "isModified" state icon for an app checked out here with changes) and told to the view.
    void App(TApplication* AApp, bool AForce);
    // The file the node shows; none when it shows its app. The file belongs to its app's file list
    // (the placeholder to the navigation), which the node's app keeps.
    TDocumentFile* File() const;
    // The placeholder shows "..." and tells nothing; any other file its short name, told to the view.
    void File(TDocumentFile* AFile);
    // True while the node shows the navigation's placeholder for files not listed yet.
    bool ShowsPlaceholder() const { return fPlaceholder; }

    // Each setter stores a different value and tells the view; the same value does nothing.
    QString Text() const { return fText; }
    void Text(const QString& AValue);
    TRef<IIcon> Icon() const { return fIcon; }
    void Icon(IIcon* AValue);
    TRef<IIcon> StateIcon() const { return fStateIcon; }
    void StateIcon(IIcon* AValue);
    TRef<IIcon> OverlayIcon() const { return fOverlayIcon; }
    void OverlayIcon(IIcon* AValue);

    // The child list, made on the first call.
    TUINavigationNodes* Nodes();
    TUINavigationNodes* Owner() const { return fOwner; }
    TUINavigationNode* Parent() const;
    bool IsRoot() const { return fOwner == nullptr; }

    void Focus();
    bool Focused();
    // In IDE mode the first expansion lists the node's files in place of its placeholder; with
    // AFire the view is told.
    void Expand(bool ARecursive, bool AFire);
    void Collapse(bool ARecursive, bool AFire);
    // The view's answer; false without it.
    bool Expanded();

    // Depth first, this node before its children; the first match, or none.
    TUINavigationNode* FindApp(const QString& AName);
    TUINavigationNode* FindApp(const TNodePredicate& APredicate);
    TNodeArray FindApps(const TNodePredicate& APredicate);
    TNodeArray FindApps(const QString& AName);
    TUINavigationNode* FindFile(TDocumentFile* AFile);
    // Letter case ignored; only nodes of a navigation match.
    TUINavigationNode* FindFile(const QString& APath);
    TUINavigationNode* FindPath(const QString& APath);
    // An ancestor shows an app of that NAME.
    bool IsChildOf(const QString& AName) const;

    // Out of the owner list.
    void Remove();
    // Deletes what the node shows (the app record, or a file other than the app's main file), then
    // removes the node.
    void Delete();

    // Each stores a script function as the handler (anything else clears it) and returns the previous
    // one, empty when there was none.
    TVariant Click(const TVariant& AHandler) { return Keep(fClick, AHandler); }
    TVariant DblClick(const TVariant& AHandler) { return Keep(fDblClick, AHandler); }
    TVariant ContextMenu(const TVariant& AHandler) { return Keep(fContextMenu, AHandler); }
    // The click handler's result (called with the node as this); empty without one.
    TVariant Click();
    // The context-menu handler's commands (a promise raises "Context menu handler cannot return a
    // promise."); without a handler the app's commands.
    TCommandArray ContextMenu();
    // The double-click handler as kept, for the run that a double click starts.
    Tv8Object* DblClickHandler() const { return fDblClick.get(); }
    // A run started from this node has not finished yet.
    bool Running() const { return fRunning; }
    void SetRunning(bool AValue) { fRunning = AValue; }

    // ----- the run of a double click (Client.ApplicationRuns.cpp) -----
    // With a double-click handler: its result, called with the node as this. Otherwise the app's
    // run script is evaluated without waiting and the answer is empty; a node whose run has not
    // finished starts nothing. Kind "A" without index file raises "Application is missing index
    // file and cannot be run!"; a NAME that is not dotted script identifiers raises before any text
    // is built.
    TVariant DblClick();

    // Forgets the navigation here and in every node below.
    void DetachFromManager();

private:
    friend class TUINavigationNodes;
    friend class TUINavigation;
    IUINavigationEvents* Host() const;
    void Updated();
    TVariant Keep(TRef<Tv8Object>& AHandler, const TVariant& AValue);
    // Depth first over this node and all below it; stops when AVisit answers true.
    bool Walk(const std::function<bool(TUINavigationNode*)>& AVisit);
    // IDE mode: the node's files in place of its placeholder.
    void ListFiles();
    void AddCachedFiles(TDocumentFiles* AFiles);

    TUINavigation* fNavigation;
    TUINavigationNodes* fOwner; // not owned: the list holds this node
    TRef<TUINavigationNodes> fNodes;
    bool fListed = false;
    TRef<TApplication> fApp;
    TRef<TDocumentFile> fFile;
    bool fPlaceholder = false;
    QString fText;
    TRef<IIcon> fIcon;
    TRef<IIcon> fStateIcon;
    TRef<IIcon> fOverlayIcon;
    TRef<Tv8Object> fClick;
    TRef<Tv8Object> fDblClick;
    TRef<Tv8Object> fContextMenu;
    bool fRunning = false;
};

class TUINavigation : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUINavigation)
public:
    explicit TUINavigation(TUIManager* AUI);
    ~TUINavigation() override;

    TSession* js_session() const override;
    TUIManager* UI() const { return fUI; }
    void DetachFromManager() { fUI = nullptr; }

    // Made on the first call: the first app without PARENT that is not a system app (the first
    // system one when nothing else is installed). Raises when there is none.
    TUINavigationNode* Root();
    TUINavigationNode* RootIfCreated() const { return fRoot.get(); }
    TApplications* Source() const { return fSource.get(); }
    // Rebuilds the tree from the set (taken over; the previous one is freed).
    void Source(TApplications* AApps);

    void Show();
    void Hide();
    bool Visible() const { return fVisible; }
    void Visible(bool AValue);
    bool ShowSearchBox() const { return fShowSearchBox; }
    void ShowSearchBox(bool AValue);

    // The root's searches; none or empty without a root.
    TUINavigationNode* FindApp(const QString& AName);
    TUINavigationNode* FindApp(const TNodePredicate& APredicate);
    TNodeArray FindApps(const TNodePredicate& APredicate);
    TNodeArray FindApps(const QString& AName);
    TUINavigationNode* FindFile(const QString& APath);

    // The view's focused node; none without it.
    TUINavigationNode* Focused();
    void Focused(TUINavigationNode* ANode);
    void LockUI();
    void UnlockUI();

    // Lets the root and the source go; the placeholder and the orphans app too.
    void Clear();
    // Made on first use: the generic app "Orphans" that apps whose parent is not in the source go
    // under, and the empty file a placeholder child shows.
    TApplication* OrphansApp();
    TDocumentFile* DummyFile();

    static const QString SNoRootApp;
    // The root app of a system that has it without a parent.
    static const QString SDashboardApp;
    static const QString SRootAppChange;
    static const QString SMainFileDelete;
    static const QString SContextMenuPromise;

private:
    friend class TUINavigationNode;
    friend class TUINavigationNodes;
    // The view while it may be told of changes: the manager exists, its notifications flag is set
    // and the view is installed.
    IUINavigationEvents* Host() const;
    // The view for its questions and focus: the manager and the view exist.
    IUINavigationEvents* FocusHost() const;
    TSession* Session() const;
    void ReleaseRoot();
    // Every app of the source under its parent's node; the root's children from scratch.
    void BuildTree();

    TUIManager* fUI; // not owned: the manager holds the navigation
    TRef<TUINavigationNode> fRoot;
    // The set the root app was read from.
    TRef<TApplications> fRootApps;
    TRef<TApplications> fSource;
    bool fShowSearchBox = true;
    bool fVisible = true;
    TRef<TDocumentFile> fDummyFile;
    TRef<TApplication> fOrphansApp;
    // Every node and child list made for this navigation and still alive, so that those that
    // scripts still hold when the navigation goes stop reaching it, wherever they are.
    std::unordered_set<TUINavigationNode*> fLiveNodes;
    std::unordered_set<TUINavigationNodes*> fLiveLists;
};
