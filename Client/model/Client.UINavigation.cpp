// The navigation tree: the apps the user may see, arranged by their PARENT under one root app, as
// the desktop's apps view shows them.
#include "Client/model/Client.UINavigation.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <utility>

const QString TUINavigation::SNoRootApp =
    QStringLiteral("The init (root) application is missing. Client cannot be initializaed!");
const QString TUINavigation::SDashboardApp = QStringLiteral("System.Dashboard");
const QString TUINavigation::SRootAppChange = QStringLiteral("Cannot change the Root Application!");
const QString TUINavigation::SMainFileDelete = QStringLiteral("Cannot delete app's index.(m)js file!");
const QString TUINavigation::SContextMenuPromise = QStringLiteral("Context menu handler cannot return a promise.");

namespace {

TRef<IIcon> SessionIcon(TSession* ASession, const QString& AName) {
    TIcons* icons = ASession ? ASession->GetIcons() : nullptr;
    TIcon* icon = icons ? icons->GetByName(AName) : nullptr;
    return icon ? TRef<IIcon>(icon) : TRef<IIcon>();
}

// Answers an empty string both for an empty value and for a record without that field, so
// BuildTree treats an app lacking PARENT like one that has no parent.
QString AppText(TApplication* AApp, const char* AField) {
    const int32_t at = AApp->IndexOfField(QLatin1String(AField));
    return at < 0 ? QString() : V2Str(AApp->GetValueByIndex(at));
}

} // namespace

// The returned predicate holds its own reference to the function, so it can outlive the caller's
// pointer. A null function matches no node.
TNodePredicate ScriptNodePredicate(Tv8Object* AFunction) {
    TRef<Tv8Object> function(AFunction);
    return [function](TUINavigationNode* ANode) {
        if (!function) return false;
        return UIScript::ToBoolean(UIScript::CallFunction(function.get(), nullptr, {UIScript::VariantOf(ANode)}),
                                   false);
    };
}

// ---------------------------------------------------------------------------------------------
// TUINavigationNodes

TUINavigationNodes::TUINavigationNodes(TUINavigation* ANavigation, TUINavigationNode* AParent)
    : TUIScriptObject(nullptr), fNavigation(ANavigation), fParent(AParent) {
    // Every list and node enters itself in the tree's live sets, so that the tree's destructor can
    // reach those that scripts still hold outside the tree and clear their fNavigation.
    if (fNavigation) fNavigation->fLiveLists.insert(this);
}

TUINavigationNodes::~TUINavigationNodes() {
    if (fNavigation) fNavigation->fLiveLists.erase(this);
    for (const TRef<TUINavigationNode>& node : fNodes) {
        // A node that was since added to another list names that list as its owner and must keep
        // it, hence the comparison here and in Take.
        if (node->fOwner == this) node->fOwner = nullptr;
        // The list's strong hold on the node's script object goes with the list, as when a node is
        // taken out: a script object the list made strong would keep its node forever otherwise.
        node->MakeWeak();
    }
}

TSession* TUINavigationNodes::js_session() const {
    return fNavigation ? fNavigation->js_session() : nullptr;
}

// App goes first because it drops the file and sets the app's label and icon; File then replaces
// these with the file's own. A null file leaves the app's. The host can hear OnNodeUpdate for the
// node before its OnNodeAdd. The returned pointer is borrowed from the list.
TUINavigationNode* TUINavigationNodes::Add(TApplication* AApp, TDocumentFile* AFile) {
    TRef<TUINavigationNode> node(new TUINavigationNode(fNavigation, this));
    node->App(AApp, false);
    node->File(AFile);
    Append(node.get());
    return node.get();
}

// Takes over a node made elsewhere, as BuildTree does. Only fOwner changes: a list that already
// contained the node is not touched.
void TUINavigationNodes::Add(TUINavigationNode* ANode) {
    ANode->fOwner = this;
    Append(ANode);
}

// Both ways of adding end here. The list holds the node twice, by reference and by the strong
// script object, and MakeStrong must be matched by a MakeWeak in Take or in the destructor. The
// host is told last, when the node is already in its place.
void TUINavigationNodes::Append(TUINavigationNode* ANode) {
    fNodes.emplace_back(ANode);
    ANode->MakeStrong();
    if (IUINavigationEvents* host = fNavigation ? fNavigation->Host() : nullptr) host->OnNodeAdd(fParent, ANode);
}

// AIndex must be below the list's size; it is not checked. The local reference keeps the node
// alive after the erase, through the host's call and on to the caller, who may be its last holder.
TRef<TUINavigationNode> TUINavigationNodes::Take(size_t AIndex) {
    TRef<TUINavigationNode> node = fNodes[AIndex];
    fNodes.erase(fNodes.begin() + std::ptrdiff_t(AIndex));
    if (node->fOwner == this) node->fOwner = nullptr;
    node->MakeWeak();
    if (IUINavigationEvents* host = fNavigation ? fNavigation->Host() : nullptr)
        host->OnNodeDelete(fParent, node.get());
    return node;
}

void TUINavigationNodes::Delete(TUINavigationNode* ANode) {
    for (size_t i = 0; i < fNodes.size(); ++i)
        if (fNodes[i].get() == ANode) {
            Take(i);
            return;
        }
}

// Taking from the end spares moving the remaining entries; with A, B and C the host hears of C,
// then B, then A. Deeper nodes are not announced one by one: they go with their parent.
void TUINavigationNodes::Clear() {
    while (!fNodes.empty())
        Take(fNodes.size() - 1);
}

// Leaves the live set first, while fNavigation still leads to it, then passes down through the
// nodes to the whole subtree. The nodes stay in the list; they only lose their tree.
void TUINavigationNodes::DetachFromManager() {
    if (fNavigation) fNavigation->fLiveLists.erase(this);
    fNavigation = nullptr;
    for (const TRef<TUINavigationNode>& node : fNodes)
        node->DetachFromManager();
}

// ---------------------------------------------------------------------------------------------
// TUINavigationNode

TUINavigationNode::TUINavigationNode(TUINavigation* ANavigation, TUINavigationNodes* AOwner)
    : TUIScriptObject(nullptr), fNavigation(ANavigation), fOwner(AOwner) {
    if (fNavigation) fNavigation->fLiveNodes.insert(this);
}

TUINavigationNode::~TUINavigationNode() {
    if (fNavigation) fNavigation->fLiveNodes.erase(this);
    // Scripts may hold the child list longer than this node, and its parent pointer is not
    // counted, so it is cleared here.
    if (fNodes) fNodes->fParent = nullptr;
    // Matches the MakeStrong done in Keep for each handler still set; without it the script
    // functions would stay strong after their node is gone.
    for (TRef<Tv8Object>* handler : {&fClick, &fDblClick, &fContextMenu})
        if (*handler) ScriptBinding()->MakeWeak(handler->get());
}

TSession* TUINavigationNode::js_session() const {
    return fNavigation ? fNavigation->js_session() : nullptr;
}

IUINavigationEvents* TUINavigationNode::Host() const {
    return fNavigation ? fNavigation->Host() : nullptr;
}

void TUINavigationNode::Updated() {
    if (IUINavigationEvents* host = Host()) host->OnNodeUpdate(this);
}

// Turns the node into one for the app itself: file, placeholder mark and all three icons are
// reset. Once the root has an app only AForce may change it, which Source uses; the first
// assignment in Root passes because fApp is still null. Fields are set directly so that the host
// gets one update at the end instead of one per value.
void TUINavigationNode::App(TApplication* AApp, bool AForce) {
    if (!AForce && fApp && IsRoot()) throw Exception(TUINavigation::SRootAppChange);
    fFile = nullptr;
    fPlaceholder = false;
    fApp = AApp;
    fText.clear();
    fIcon = nullptr;
    fStateIcon = nullptr;
    fOverlayIcon = nullptr;
    if (!AApp) return;
    fText = AApp->GetLabel();
    fIcon = AApp->GetIcon();
    if (!fNavigation || !fNavigation->UI()) return;
    TSession* session = fNavigation->Session();
    // The mark appears only when all three hold: developer mode, the app checked out by this user,
    // and changes in it.
    if (session && session->GetIsDeveloperMode() && AApp->IsCheckedOutByMe() && AApp->IsModified())
        fStateIcon = SessionIcon(session, QStringLiteral("isModified"));
    Updated();
}

// A placeholder is kept as a flag and resolved on each call, because the tree drops its dummy file
// in Clear and makes a new one later. The lookups by path read fFile and so pass placeholders
// over.
TDocumentFile* TUINavigationNode::File() const {
    if (fPlaceholder) return fNavigation ? fNavigation->DummyFile() : nullptr;
    return fFile.get();
}

void TUINavigationNode::File(TDocumentFile* AFile) {
    fFile = nullptr;
    fPlaceholder = false;
    // The placeholder is recognised by identity with the tree's one dummy file. It shows as "..."
    // and returns without telling the host of an update.
    if (AFile && fNavigation && AFile == fNavigation->DummyFile()) {
        fPlaceholder = true;
        fText = QStringLiteral("...");
        fIcon = nullptr;
        fStateIcon = nullptr;
        fOverlayIcon = nullptr;
        return;
    }
    fFile = TRef<TDocumentFile>(AFile);
    if (!AFile) return;
    fText = AFile->GetShortName();
    fIcon = TRef<IIcon>(static_cast<IIcon*>(AFile->GetIcon()));
    fStateIcon = nullptr;
    fOverlayIcon = nullptr;
    Updated();
}

void TUINavigationNode::Text(const QString& AValue) {
    if (AValue == fText) return;
    fText = AValue;
    Updated();
}

namespace {
void SetIcon(TRef<IIcon>& AField, IIcon* AValue, const std::function<void()>& AUpdated) {
    // Compared by pointer: setting the same icon object again does not reach the host, even if the
    // object itself has changed.
    if (AField.get() == AValue) return;
    AField = AValue;
    AUpdated();
}
} // namespace

void TUINavigationNode::Icon(IIcon* AValue) {
    SetIcon(fIcon, AValue, [this] { Updated(); });
}

void TUINavigationNode::StateIcon(IIcon* AValue) {
    SetIcon(fStateIcon, AValue, [this] { Updated(); });
}

void TUINavigationNode::OverlayIcon(IIcon* AValue) {
    SetIcon(fOverlayIcon, AValue, [this] { Updated(); });
}

// Made on first use. Code that only reads the tree tests fNodes instead, so that walking it does
// not leave an empty list on each leaf.
TUINavigationNodes* TUINavigationNode::Nodes() {
    if (!fNodes) fNodes = TRef<TUINavigationNodes>(new TUINavigationNodes(fNavigation, this));
    return fNodes.get();
}

TUINavigationNode* TUINavigationNode::Parent() const {
    return fOwner ? fOwner->Parent() : nullptr;
}

void TUINavigationNode::Focus() {
    if (fNavigation) fNavigation->Focused(this);
}

bool TUINavigationNode::Focused() {
    return fNavigation && fNavigation->Focused() == this;
}

// In IDE mode the first expansion reads the files before the host is told, so the host opens a
// node that already has its children. With AFire false the files are still listed but the host is
// not asked to expand.
void TUINavigationNode::Expand(bool ARecursive, bool AFire) {
    if (fNavigation && fNavigation->UI() && fNavigation->Session() && fNavigation->Session()->GetIsIDEMode() &&
        !fListed)
        ListFiles();
    if (AFire)
        if (IUINavigationEvents* host = Host()) host->OnNodeExpand(this, true, ARecursive);
}

void TUINavigationNode::ListFiles() {
    // Set before the work starts, so an Expand that comes back from the host while nodes are being
    // added does not list a second time. Expand has already checked the tree, its UI and the
    // session, which are used below without a test.
    fListed = true;
    TUINavigationNodes* nodes = Nodes();
    for (int32_t i = 0; i < nodes->Count(); ++i)
        if (nodes->Get(i)->ShowsPlaceholder()) {
            nodes->Delete(nodes->Get(i));
            break;
        }
    if (!fApp) return;
    // A folder's contents, or the app's own files.
    TDocumentFiles* files = fFile ? fFile->Files() : fApp->OpenedFiles();
    if (!files) return;
    files->Open();
    TUIManager* ui = fNavigation->UI();
    for (int32_t i = 0; i < files->Count(); ++i) {
        TDocumentFile* file = files->Get(i);
        if (file->GetShortName().isEmpty()) {
            // An entry without name stands for the files of a stored folder: fetched, not shown.
            ui->LockUI();
            // The guard unlocks the UI even when Retrieve throws.
            const TScopeGuard unlock([ui] { ui->UnlockUI(); });
            file->Retrieve();
            continue;
        }
        TUINavigationNode* node = nodes->Add(fApp.get(), file);
        // The placeholder makes a folder expandable without reading it; the folder's own ListFiles
        // swaps it for the real contents when it is expanded.
        if (file->GetIsFolder()) node->Nodes()->Add(fApp.get(), fNavigation->DummyFile());
    }
    // Comes after the loop because it looks among the nodes just added to decide what is already
    // shown.
    AddCachedFiles(files);
}

// What lies in the list's cache folder (one level) and the tree does not show yet: entries made
// for them, named by their path under the app's files cache folder.
void TUINavigationNode::AddCachedFiles(TDocumentFiles* AFiles) {
    const QString folder = AFiles->CacheDir();
    QString root = fApp->FilesCacheDir();
    if (folder.isEmpty() || root.isEmpty() || !QFileInfo(folder).isDir()) return;
    // The closing slash is part of what gets cut off, so that no name starts with one: with the
    // root "/cache/app/" the path "/cache/app/lib/a.js" becomes "lib/a.js". A path outside the
    // root keeps its full form.
    if (!root.endsWith(u'/')) root += u'/';
    const QDir dir(folder);
    // Two passes put folders before files, each group sorted by name.
    for (const bool folders : {true, false}) {
        const QFileInfoList entries =
            dir.entryInfoList((folders ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString path = QDir::cleanPath(entry.absoluteFilePath());
            // The search covers this node and what lies below it, not the whole tree.
            if (folders ? FindPath(path) != nullptr : FindFile(path) != nullptr) continue;
            QString name = path;
            if (name.startsWith(root, Qt::CaseInsensitive)) name = name.mid(root.size());
            name.replace(u'\\', TDocumentFile::PathSeparator());
            // Shown as read, not added: listing changes nothing of the app, finalized or not.
            const TRef<TDocumentFile> file = AFiles->CachedEntry(name, folders);
            TUINavigationNode* node = Nodes()->Add(fApp.get(), file.get());
            if (folders) node->Nodes()->Add(fApp.get(), fNavigation->DummyFile());
        }
    }
}

void TUINavigationNode::Collapse(bool ARecursive, bool AFire) {
    if (AFire)
        if (IUINavigationEvents* host = Host()) host->OnNodeExpand(this, false, ARecursive);
}

// The expanded state lives in the host alone. Without a host, or while notifications are off, the
// answer is false.
bool TUINavigationNode::Expanded() {
    IUINavigationEvents* host = Host();
    return host && host->OnGetNodeExpanded(this);
}

// Visits the node first, then each child with its subtree: a root with A (holding A1) and B gives
// root, A, A1, B. A visit that returns true ends the whole walk, and true is passed up through
// every level.
bool TUINavigationNode::Walk(const std::function<bool(TUINavigationNode*)>& AVisit) {
    // The node stays while the visit runs scripts that may change the tree.
    const TRef<TUINavigationNode> self(this);
    if (AVisit(this)) return true;
    if (!fNodes) return false;
    const TRef<TUINavigationNodes> nodes = fNodes;
    // Goes by index and reads the count anew each time, since a script run by the visit may add or
    // remove nodes, which would invalidate an iterator.
    for (int32_t i = 0; i < nodes->Count(); ++i)
        if (nodes->Get(i)->Walk(AVisit)) return true;
    return false;
}

// Yields the first match in walk order, this node included, or null. The pointer is borrowed from
// the tree, whereas FindApps returns counted references.
TUINavigationNode* TUINavigationNode::FindApp(const TNodePredicate& APredicate) {
    TUINavigationNode* found = nullptr;
    Walk([&](TUINavigationNode* ANode) {
        if (!APredicate(ANode)) return false;
        found = ANode;
        return true;
    });
    return found;
}

TNodeArray TUINavigationNode::FindApps(const TNodePredicate& APredicate) {
    TNodeArray found;
    Walk([&](TUINavigationNode* ANode) {
        if (APredicate(ANode)) found.emplace_back(ANode);
        // Never ends the walk, so the whole subtree is searched.
        return false;
    });
    return found;
}

namespace {
TNodePredicate AppNamed(const QString& AName) {
    // Nodes for files and placeholders carry their app too and match as well. FindApp from above
    // still gives the app's own node, which is visited first; FindApps also returns the file nodes
    // beneath it.
    return [AName](TUINavigationNode* ANode) { return ANode->App() && ANode->App()->GetName() == AName; };
}
} // namespace

TUINavigationNode* TUINavigationNode::FindApp(const QString& AName) {
    return FindApp(AppNamed(AName));
}

TNodeArray TUINavigationNode::FindApps(const QString& AName) {
    return FindApps(AppNamed(AName));
}

// Compares through File(), so a placeholder matches the dummy file, and a null argument matches
// the first node that has no file.
TUINavigationNode* TUINavigationNode::FindFile(TDocumentFile* AFile) {
    return FindApp([AFile](TUINavigationNode* ANode) { return ANode->File() == AFile; });
}

TUINavigationNode* TUINavigationNode::FindFile(const QString& APath) {
    return FindApp([&APath](TUINavigationNode* ANode) {
        return ANode->fNavigation && ANode->fFile && ANode->fFile->Path().compare(APath, Qt::CaseInsensitive) == 0;
    });
}

// Finds the node that stands for a folder, either an app by its files cache folder or a stored
// folder by its path. APath comes without a closing slash: "/cache/app" matches an app whose cache
// folder is "/cache/app/".
TUINavigationNode* TUINavigationNode::FindPath(const QString& APath) {
    const QString folder = APath + u'/';
    return FindApp([&](TUINavigationNode* ANode) {
        if (!ANode->fNavigation) return false;
        if (ANode->fApp) {
            const QString cache = ANode->fApp->FilesCacheDir();
            if (!cache.isEmpty() && cache.compare(folder, Qt::CaseInsensitive) == 0) return true;
        }
        return ANode->fFile && ANode->fFile->Path().compare(APath, Qt::CaseInsensitive) == 0;
    });
}

bool TUINavigationNode::IsChildOf(const QString& AName) const {
    // Starts at the parent, so a node does not count as a child of its own app unless a node above
    // it carries that app.
    for (const TUINavigationNode* node = Parent(); node; node = node->Parent())
        if (node->fApp && node->fApp->GetName() == AName) return true;
    return false;
}

void TUINavigationNode::Remove() {
    if (fOwner) fOwner->Delete(this);
}

// A file node deletes its file, an app node deletes the app, and a placeholder only leaves the
// tree. The check for the main file comes before any change, and Remove comes last, so a deletion
// that throws leaves the node where it was.
void TUINavigationNode::Delete() {
    // Remove may drop the last other reference to this node while its method is still running.
    const TRef<TUINavigationNode> self(this);
    if (fFile && fApp) {
        if (fFile.get() == fApp->Main()) throw Exception(TUINavigation::SMainFileDelete);
        fFile->Delete();
    }
    if (fApp && !fFile && !fPlaceholder) fApp->Delete();
    Remove();
}

// Replaces a handler and returns the former one, read before it is let go. A value without a
// "call" function, such as null or a number, simply clears the handler. MakeStrong and MakeWeak
// stay paired between here and the node's destructor.
TVariant TUINavigationNode::Keep(TRef<Tv8Object>& AHandler, const TVariant& AValue) {
    TVariant previous = AHandler ? UIScript::VariantOf(AHandler.get()) : TVariant();
    if (AHandler) ScriptBinding()->MakeWeak(AHandler.get());
    AHandler = nullptr;
    Tv8Object* function = UIScript::ObjectOf(AValue);
    if (function && ScriptBinding()->FunctionExists(function, QStringLiteral("call"))) {
        AHandler = function;
        ScriptBinding()->MakeStrong(function);
    }
    return previous;
}

TVariant TUINavigationNode::Click() {
    if (!fClick) return TVariant();
    // The handler may assign a new Click while it runs, which would release the function held in
    // the field; the local reference keeps it until the call ends.
    const TRef<Tv8Object> handler = fClick;
    return UIScript::CallFunction(handler.get(), this, {});
}

TCommandArray TUINavigationNode::ContextMenu() {
    if (fContextMenu) {
        const TRef<Tv8Object> handler = fContextMenu;
        // Unawaited: a handler's promise must be seen as one to be refused.
        const TVariant result = ScriptBinding()->CallUnawaited(handler.get(), this, {});
        if (UIScript::IsPromise(result)) throw Exception(TUINavigation::SContextMenuPromise);
        return TCommand::FromArray(js_session(), this, result);
    }
    // Without a handler the menu consists of the app's own commands, and it is empty for a node
    // without an app.
    return fApp ? fApp->Commands() : TCommandArray{};
}

// Cuts the node and everything below it off from the tree. App, file and text remain readable, but
// there is no session and no host any more.
void TUINavigationNode::DetachFromManager() {
    if (fNavigation) fNavigation->fLiveNodes.erase(this);
    fNavigation = nullptr;
    if (fNodes) fNodes->DetachFromManager();
}

// ---------------------------------------------------------------------------------------------
// TUINavigation

TUINavigation::TUINavigation(TUIManager* AUI) : TUIScriptObject(nullptr), fUI(AUI) {}

TUINavigation::~TUINavigation() {
    // Done before the root is released, so that nodes going away no longer reach for the host or
    // the live sets of a tree being destroyed.
    if (fRoot) fRoot->DetachFromManager();
    ReleaseRoot();
    fSource = nullptr;
    fDummyFile = nullptr;
    fOrphansApp = nullptr;
    // Nodes and lists that scripts still hold outside the tree.
    for (TUINavigationNode* node : std::exchange(fLiveNodes, {}))
        node->fNavigation = nullptr;
    for (TUINavigationNodes* list : std::exchange(fLiveLists, {}))
        list->fNavigation = nullptr;
}

TSession* TUINavigation::js_session() const {
    return fUI ? fUI->Session() : nullptr;
}

TSession* TUINavigation::Session() const {
    return js_session();
}

IUINavigationEvents* TUINavigation::Host() const {
    // Answers none while BuildTree has notifications switched off, which silences every node and
    // list at once. FocusHost below ignores that switch, so focus can be read and set at any time.
    return fUI && fUI->Notifications() ? fUI->NavigationHost() : nullptr;
}

IUINavigationEvents* TUINavigation::FocusHost() const {
    return fUI ? fUI->NavigationHost() : nullptr;
}

void TUINavigation::ReleaseRoot() {
    if (!fRoot) return;
    fRoot->MakeWeak();
    fRoot = nullptr;
    fRootApps = nullptr;
}

// Makes the root on first use from the apps whose PARENT is null; needs a session. The searches
// below test fRoot instead, so looking for an app does not create a tree.
TUINavigationNode* TUINavigation::Root() {
    if (fRoot) return fRoot.get();
    TSession* session = Session();
    Assert(session != nullptr, "The navigation tree has no session.");
    TRef<TUINavigationNode> root(new TUINavigationNode(this, nullptr));
    TRef<TApplications> apps(new TApplications(session));
    TDataClass* appClass = session->GetAppDataClass();
    apps->Condition()->Where(appClass->GetName() + QStringLiteral(".PARENT"), coIsNull, TVariant());
    apps->Open();
    if (!apps->First()) throw Exception(SNoRootApp);
    // The system's own apps (the entry app, the container, the scheduler's) have no parent either
    // and come first on a fresh server. The dashboard is the root wherever it has no parent;
    // without it the first installed app, and the system's first only when nothing is installed.
    TApplication* rootApp = nullptr;
    for (int32_t i = 0; i < apps->Count() && !rootApp; ++i)
        if (apps->Get(i)->IsSystem() && apps->Get(i)->GetName() == SDashboardApp) rootApp = apps->Get(i);
    for (int32_t i = 0; i < apps->Count() && !rootApp; ++i)
        if (!apps->Get(i)->IsSystem()) rootApp = apps->Get(i);
    if (!rootApp) rootApp = apps->First();
    // Stored only after everything that may fail above: when no root app is found the tree stays
    // without a root, and the next call tries again.
    fRoot = root;
    fRoot->MakeStrong();
    fRootApps = apps;
    fRoot->App(rootApp, false);
    // Outside IDE mode the host gets no OnNodeAdd for the root; Source announces only what lies
    // beneath it.
    if (session->GetIsIDEMode())
        if (IUINavigationEvents* host = Host()) host->OnNodeAdd(nullptr, fRoot.get());
    return fRoot.get();
}

// Replaces the whole tree content. The old nodes are removed with notifications on, so the host
// hears of them going. A null list leaves a bare root, and the host is told of the empty source.
void TUINavigation::Source(TApplications* AApps) {
    // Held from the start, so that the list survives the clearing of the old nodes and the change
    // of fSource even if nothing else holds it.
    const TRef<TApplications> apps(AApps);
    if (fRoot && fRoot->fNodes) fRoot->fNodes->Clear();
    fSource = apps;
    TUINavigationNode* root = Root();
    if (apps) {
        // A single app in IDE mode becomes the root itself, and Expand replaces the placeholder
        // with its files at once. Its nodes reach the host one by one as they are added, so this
        // path returns before the announcement and OnSetSource.
        if (Session()->GetIsIDEMode() && apps->Count() == 1) {
            root->App(apps->First(), true);
            root->Nodes()->Add(apps->First(), DummyFile());
            root->Expand(true, true);
            root->Focus();
            return;
        }
        BuildTree();
    }
    // The tree as it now stands, each parent before its children.
    if (IUINavigationEvents* host = Host()) {
        std::function<void(TUINavigationNode*)> announce = [&](TUINavigationNode* AParent) {
            if (!AParent->fNodes) return;
            for (int32_t i = 0; i < AParent->fNodes->Count(); ++i) {
                TUINavigationNode* node = AParent->fNodes->Get(i);
                host->OnNodeAdd(AParent, node);
                announce(node);
            }
        };
        announce(root);
    }
    if (IUINavigationEvents* host = Host()) host->OnSetSource(fSource.get());
}

// Works in two passes, first a node for each app by ID, then the links, so the source may list a
// child before its parent. Given C under B, B under A, and A without parent, the first pass maps A
// to the root, and the second puts C under B and B under the root. The root must exist already.
void TUINavigation::BuildTree() {
    TSession* session = Session();
    TUINavigationNode* root = fRoot.get();
    TApplications* apps = fSource.get();
    // The view hears of the tree once it stands, not node by node; nor of the orphans node
    // before it joins the tree.
    if (fUI) fUI->SetNotifications(false);
    // Turns notifications on again on every way out. It was set up before the undo guard and so
    // runs after it, which keeps the clearing of a failed build silent as well.
    const TScopeGuard quiet([ui = fUI] {
        if (ui) ui->SetNotifications(true);
    });
    TRef<TUINavigationNode> orphans(new TUINavigationNode(this, nullptr));
    orphans->App(OrphansApp(), false);
    orphans->Icon(SessionIcon(session, QStringLiteral("folder")).get());

    {
        // If an ID appears twice or a call throws, both partial branches are emptied, so no
        // half-built tree stays behind.
        TScopeGuard undo([&] {
            orphans->Nodes()->Clear();
            if (root->fNodes) root->fNodes->Clear();
        });
        std::map<QString, TRef<TUINavigationNode>> byID;
        for (int32_t i = 0; i < apps->Count(); ++i) {
            TApplication* app = apps->Get(i);
            // Every app without a parent shares the root's node, so the children of any of them
            // end up directly under the root.
            TRef<TUINavigationNode> node(root);
            if (!AppText(app, "PARENT").isEmpty()) {
                node = TRef<TUINavigationNode>(new TUINavigationNode(this, nullptr));
                node->App(app, false);
            }
            if (!byID.emplace(app->GetIDText(), node).second)
                throw Exception(Format("The application ID %s appears twice in the navigation source.",
                                       app->GetIDText()));
        }
        const bool ide = session->GetIsIDEMode();
        for (int32_t i = 0; i < apps->Count(); ++i) {
            TApplication* app = apps->Get(i);
            const QString parentID = AppText(app, "PARENT");
            if (parentID.isEmpty()) continue;
            TUINavigationNode* node = byID.at(app->GetIDText()).get();
            const auto parent = byID.find(parentID);
            // The parent is not in the source, for instance because the user may not see it. Apps
            // below this one still hang on its node and move with it.
            if (parent == byID.end()) {
                orphans->Nodes()->Add(node);
                continue;
            }
            TApplication* parentApp = parent->second->App();
            if (TDataRecordLookupRelation* lookup = app->GetLookupInfos()->Get(QStringLiteral("PARENT")))
                lookup->SetLookupRecord(parentApp);
            parent->second->Nodes()->Add(node);
            const QString kind = app->GetKind();
            // The count is taken at this moment: children that come later in the source join
            // beside the placeholder, which the first expansion removes.
            if (ide && (kind == u"A" || kind == u"M" || kind == u"W") && node->Nodes()->Count() == 0)
                node->Nodes()->Add(app, DummyFile());
        }
        IGrantee* user = session->GetLoggedUser();
        // Only an administrator sees the orphans, and only when there are some; for others these
        // apps have no place in the tree.
        if (user && user->IsAdministrator() && orphans->Nodes()->Count() > 0) {
            root->Nodes()->Add(orphans.get());
        } else {
            orphans->Nodes()->Clear();
        }
        undo.Dismiss();
    }
}

// Tells the main window even when the tree is shown already; Visible(bool) is the way that skips
// an unchanged value. The flag is kept without a host too.
void TUINavigation::Show() {
    fVisible = true;
    if (IUISessionEvents* host = fUI ? fUI->SessionHost() : nullptr) host->OnNavigationShow(true);
}

void TUINavigation::Hide() {
    fVisible = false;
    if (IUISessionEvents* host = fUI ? fUI->SessionHost() : nullptr) host->OnNavigationShow(false);
}

void TUINavigation::Visible(bool AValue) {
    if (AValue == fVisible) return;
    if (AValue)
        Show();
    else
        Hide();
}

void TUINavigation::ShowSearchBox(bool AValue) {
    fShowSearchBox = AValue;
    if (IUINavigationEvents* host = Host()) host->OnShowSearchBox(this, AValue);
}

TUINavigationNode* TUINavigation::FindApp(const QString& AName) {
    return fRoot ? fRoot->FindApp(AName) : nullptr;
}

TUINavigationNode* TUINavigation::FindApp(const TNodePredicate& APredicate) {
    return fRoot ? fRoot->FindApp(APredicate) : nullptr;
}

TNodeArray TUINavigation::FindApps(const TNodePredicate& APredicate) {
    return fRoot ? fRoot->FindApps(APredicate) : TNodeArray();
}

TNodeArray TUINavigation::FindApps(const QString& AName) {
    return fRoot ? fRoot->FindApps(AName) : TNodeArray();
}

TUINavigationNode* TUINavigation::FindFile(const QString& APath) {
    return fRoot ? fRoot->FindFile(APath) : nullptr;
}

TUINavigationNode* TUINavigation::Focused() {
    IUINavigationEvents* host = FocusHost();
    return host ? host->OnGetFocused() : nullptr;
}

void TUINavigation::Focused(TUINavigationNode* ANode) {
    if (IUINavigationEvents* host = FocusHost()) host->OnSetFocused(ANode);
}

void TUINavigation::LockUI() {
    if (IUISessionEvents* host = fUI ? fUI->SessionHost() : nullptr) host->OnNavigationViewLock();
}

void TUINavigation::UnlockUI() {
    if (IUISessionEvents* host = fUI ? fUI->SessionHost() : nullptr) host->OnNavigationViewUnlock();
}

// Drops the root without reporting each node to the host; the next Root call reads the root app
// afresh. The dummy file and the orphans app go too, as both were made with the session of that
// time.
void TUINavigation::Clear() {
    if (fRoot) {
        ReleaseRoot();
        fSource = nullptr;
    }
    fDummyFile = nullptr;
    fOrphansApp = nullptr;
}

// An app record made in memory just to give the orphans node its name and label. It is reused for
// later sources until Clear.
TApplication* TUINavigation::OrphansApp() {
    if (!fOrphansApp) {
        TSession* session = Session();
        Assert(session != nullptr, "The navigation tree has no session.");
        TRef<TApplication> app(new TApplication(session, nullptr, nullptr));
        app->SetValueQuietly(app->IndexOfField(QStringLiteral("NAME")), QStringLiteral("Orphans"));
        app->SetValueQuietly(app->IndexOfField(QStringLiteral("LABEL")), QStringLiteral("Orphans"));
        fOrphansApp = app;
    }
    return fOrphansApp.get();
}

// There is one per tree, and nodes recognise a placeholder by comparing with it, so it must not be
// made anew for each node.
TDocumentFile* TUINavigation::DummyFile() {
    if (!fDummyFile) fDummyFile = TDocumentFile::Detached(Session());
    return fDummyFile.get();
}

// ---------------------------------------------------------------------------------------------
// The UI manager's tree

TUINavigation* TUIManager::Navigation() {
    if (!fNavigation) fNavigation = TRef<Tv8Object>(new TUINavigation(this));
    // The cast holds because the line above is where the field gets its object, always a
    // TUINavigation.
    return static_cast<TUINavigation*>(fNavigation.get());
}

void TUIManager::Clear() {
    if (fNavigation) static_cast<TUINavigation*>(fNavigation.get())->Clear();
}

void TUIManager::DetachNavigation() {
    // The tree is told before the reference is dropped, since scripts may hold it longer than the
    // manager lives.
    if (fNavigation) static_cast<TUINavigation*>(fNavigation.get())->DetachFromManager();
    fNavigation = nullptr;
}
