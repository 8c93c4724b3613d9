// The apps view: the navigation tree of apps with an optional search box on top. The tree mirrors
// the session's navigation nodes (TUINavigation) through IUINavigationEvents: an item model of our
// own holds one item per shown navigation node and reads its text and icons from the node in
// place. The apps dialog wraps a view as a modal picker of one app. GUI thread only.
#pragma once

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.UINavigation.h"

#include "desktop/ui/framework/UI.SelectForm.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPushButton;
class TApplication;
class TApplications;
class TIconsImageList;
class TVisualPanel;
class TYRClient;
class IApplication;
class TAppsView;

using TAppsViewSourceEvent = std::function<void(TAppsView* ASender, TApplications* AApps)>;
using TAppsViewActivateEvent = std::function<void(TAppsView* ASender, TUINavigationNode* ANode)>;
using TAppsViewSelectEvent = TAppsViewActivateEvent;
using TAppsFilter = std::function<bool(TApplication* AApp)>;

// One shown navigation node; the node is not owned.
struct TAppsViewItem {
    TUINavigationNode* Node = nullptr;
    TAppsViewItem* Parent = nullptr;
    std::vector<std::unique_ptr<TAppsViewItem>> Children;
};

// The items of the tree over their navigation nodes: text, icons and the file rename of the IDE.
class TAppsViewModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum { OverlayIndexRole = Qt::UserRole + 1, StateIndexRole, ImageIndexRole };

    explicit TAppsViewModel(QObject* AOwner = nullptr);
    ~TAppsViewModel() override;

    void SetIcons(TIconsImageList* AIcons) { fIcons = AIcons; }
    TAppsViewItem* Root() { return &fRoot; }
    // A new last child of AParent (the top level for none).
    TAppsViewItem* Add(TAppsViewItem* AParent, TUINavigationNode* ANode);
    void Remove(TAppsViewItem* AItem);
    void Clear();
    void Updated(TAppsViewItem* AItem);
    // The first item in tree order that satisfies APredicate; none when none does.
    TAppsViewItem* Find(const std::function<bool(TAppsViewItem*)>& APredicate);
    QModelIndex IndexOf(TAppsViewItem* AItem) const;
    TAppsViewItem* ItemOf(const QModelIndex& AIndex) const;
    static TUINavigationNode* NodeOf(const QModelIndex& AIndex);

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    // The IDE's rename of a file node: a name equal, in any case, to the app's main file's name
    // leaves the file as it is; a refused rename keeps the old label.
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;

private:
    TAppsViewItem fRoot;
    TIconsImageList* fIcons = nullptr;
};

// Draws the overlay image over the node's image and the state image right of the text, after the
// item itself.
class TAppsViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TAppsViewDelegate(QObject* AOwner = nullptr) : QStyledItemDelegate(AOwner) {}
    void SetIcons(TIconsImageList* AIcons) { fIcons = AIcons; }
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    TIconsImageList* fIcons = nullptr;
};

class TAppsView_TreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TAppsView_TreeView(QWidget* AParent = nullptr);

    TAppsViewModel* Model() const { return fModel; }
    // The first item showing ANode, or the first whose node has AApp; none for none.
    TAppsViewItem* GetNode(TUINavigationNode* ANode) const;
    TAppsViewItem* GetNode(TApplication* AApp) const;
    TAppsViewItem* Selected() const;
    void Select(TAppsViewItem* AItem);

signals:
    // A double click or Enter: the node is activated, expanding nothing.
    void DblClicked();
    // Every key before the tree's own handling; a receiver that sets AKey to 0 swallows it.
    void KeyDown(int& AKey, Qt::KeyboardModifiers AShift);
    // The mouse after the tree's own handling, at positions of the tree's viewport.
    void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos);
    void MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos);
    void MouseMove(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, const QPoint& APos);
    // A left click: pressed and released inside the tree.
    void Clicked();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;

private:
    TAppsViewModel* fModel;
    bool fLeftPressed = false;
};

class TAppsView_SearchComboBox : public QComboBox {
    Q_OBJECT
public:
    using TFilterEvent = std::function<void(TAppsView_SearchComboBox*, const QString& AFilter,
                                            std::vector<TRef<TApplication>>& AApps)>;
    using TActivateEvent = std::function<void(TAppsView_SearchComboBox*, TApplication* AApp)>;

    explicit TAppsView_SearchComboBox(QWidget* AParent = nullptr);

    TFilterEvent OnFilter;
    TActivateEvent OnActivate;
    const QString& Filter() const { return fFilter; }
    const std::vector<TRef<TApplication>>& Filtered() const { return fFiltered; }

    void FilterItems(const QString& AFilter);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    bool SelectItem(const QString& AText);

    QString fFilter;
    std::vector<TRef<TApplication>> fFiltered;
};

class TAppsView : public QWidget, public IUINavigationEvents {
    Q_OBJECT
public:
    explicit TAppsView(QWidget* AParent = nullptr);
    ~TAppsView() override;

    void Initialize(TYRClient* AClient);
    void Filter(TAppsFilter AFilter);
    // The apps without a parent app stand for the navigation's root and have no node of their own
    // there (the system's apps among them): a picker adds them as top-level nodes after the
    // navigation's, those of the shown kinds that pass the filter and are not listed already.
    void AddRootApps();

    void UILock();
    void UIUnlock();
    bool UILocked() const { return fUILockCounter > 0; }
    int UILockCount() const { return fUILockCounter; }

    // The navigation panel of the shell binds activation to its window.
    virtual void ActivateNode(TUINavigationNode* ANode);
    void ShowSearchBox(bool AShow);
    bool ShowSearchBox() const;
    TApplication* FocusedApplication();
    void FindApplication(TApplication* AApp);
    // NAME compared exactly; apps of type "M" are passed over.
    void FindApplication(const QString& AAppName);

    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AIcons);
    bool IsIDE() const { return fIsIDE; }
    void SetIsIDE(bool AValue) { fIsIDE = AValue; }
    bool EnableContextMenu() const { return fEnableContextMenu; }
    void SetEnableContextMenu(bool AValue) { fEnableContextMenu = AValue; }

    TAppsViewSourceEvent OnSource;
    TAppsViewActivateEvent OnActivate;
    TAppsViewSelectEvent OnSelect;

    TAppsView_TreeView* Tree() const { return fTree; }
    TAppsView_SearchComboBox* SearchCombo() const { return fSearchCombo; }
    TVisualPanel* SearchComboPanel() const { return fSearchComboPanel; }
    QMenu* ContextMenu() const { return fContextMenu; }

    // IUINavigationEvents
    void OnNodeAdd(TUINavigationNode* AParent, TUINavigationNode* ANode) override;
    void OnNodeUpdate(TUINavigationNode* ANode) override;
    void OnNodeDelete(TUINavigationNode* AParent, TUINavigationNode* ANode) override;
    void OnNodeExpand(TUINavigationNode* ANode, bool AExpand, bool ARecursive) override;
    bool OnGetNodeExpanded(TUINavigationNode* ANode) override;
    void OnShowSearchBox(TUINavigation* ANavigation, bool AValue) override;
    TUINavigationNode* OnGetFocused() override;
    void OnSetFocused(TUINavigationNode* ANode) override;
    void OnSetSource(TApplications* ASource) override;

signals:
    // The tree's events, raised by the view: the double click after the node's activation, the
    // mouse positions in the view's coordinates.
    void Clicked();
    void DblClicked();
    void KeyDown(int& AKey, Qt::KeyboardModifiers AShift);
    void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos);
    void MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos);
    void MouseMove(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, const QPoint& APos);
    // Raised in place of the built-in menu while it is disabled; APos in tree coordinates.
    void ContextPopup(const QPoint& APos);

protected:
    // Errors of the context-menu handlers; the navigation panel shows them.
    virtual void AddError(const std::exception&) {}

private:
    void Load(TAppsViewItem* AParent, TUINavigationNode* ANode, bool AAdd);
    void TreeExpanded(const QModelIndex& AIndex);
    void TreeContextPopup(const QPoint& APos);
    void TreeContextClick(ICommand* ACommand);
    TCommandArray CollectContextMenuCommands(TUINavigationNode* ANode);
    void AddMenuItem(QMenu* AParent, ICommand* ACommand);
    void SearchComboFilter(const QString& AFilter, std::vector<TRef<TApplication>>& AApps);
    void SearchComboActivate(TApplication* AApp);
    TUINavigationNode* SelectedOrRoot();

    TVisualPanel* fSearchComboPanel;
    TAppsView_SearchComboBox* fSearchCombo;
    TVisualPanel* fTreePanel;
    TAppsView_TreeView* fTree;
    QMenu* fContextMenu;
    TCommandArray fContextMenuCommands;
    bool fEnableContextMenu = true;
    TYRClient* fClient = nullptr;
    TUINavigation* fNavigation = nullptr;
    bool fNavigationNodeExpanding = false;
    int fUILockCounter = 0;
    TIconsImageList* fIcons = nullptr;
    bool fIsIDE = false;
    TAppsFilter fFilter;
    // The nodes AddRootApps made: outside the navigation's tree, held here.
    std::vector<TRef<TUINavigationNode>> fRootAppNodes;
    TRef<TApplications> fRootApps;
};

// "Choose Application...": one app of the client's navigation, its window placement kept in
// "SelectWindow"/"Apps".
class TAppsDialog : public TSelectForm {
    Q_OBJECT
public:
    explicit TAppsDialog(QWidget* AParent = nullptr);

    // The focused app when the dialog closes with Select, else none.
    static TRef<IApplication> Select(TYRClient* AClient, TIconsImageList* AIcons, const QString& ASelectAppName,
                                     TAppsFilter AFilter, TAppsFilter AOnSelect);

    TAppsView* AppsView;
    TAppsFilter OnSelect;

    // With Select, closes only when OnSelect agrees; the placement is kept either way.
    void done(int AResult) override;
};
