// The package window: its panes, the content tree over the change list with its check boxes,
// keys and icons, the messages list, the enabling rules and the small helpers.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.ProgressBar.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.DataRecords.h"
#include "Client/script/Client.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Presents one shared list, fChanges, whose first element is the package node. The tree model
// stores no rows of its own: it works them out from that list and puts raw entry pointers into its
// indexes, so replacing the list calls for a model reset. A tick travels from setData or the Space
// key to SelChanged, which spreads it to related entries and has ChecksChanged announce it.
// Buttons and panes follow the mode through UpdateUI, run whenever the event loop goes idle.
// BuildPanes has to come first, because the other methods use its widgets without checking them.
const QString SSame = QStringLiteral(" is the same as the one in your system.");

// Paints the icon named by a cell centred on the window colour, when the icon list has it.
class TIconCellDelegate : public QStyledItemDelegate {
public:
    // Takes a function rather than a pointer because the delegates are built in BuildPanes, before
    // SetIcons supplies the list; the function is asked again at each paint, so a later list is
    // picked up by itself.
    TIconCellDelegate(QObject* AParent, std::function<TIconsImageList*()> AIcons)
        : QStyledItemDelegate(AParent), fIcons(std::move(AIcons)) {}

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
        TIconsImageList* icons = fIcons();
        const QString name = AIndex.data(Qt::UserRole).toString();
        // No list, an empty name and a name the list lacks all end as -1 and fall back to the
        // standard painting.
        const int index = icons && !name.isEmpty() ? icons->GetIndexByName(name) : -1;
        if (index < 0) {
            QStyledItemDelegate::paint(APainter, AOption, AIndex);
            return;
        }
        const QRect cell = AOption.rect;
        // The fill covers the whole cell, so a cell with an icon shows no selection colour.
        APainter->fillRect(cell, TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(TStyleColors::Window)));
        const QPixmap pixmap = icons->Pixmap(index);
        const QSize size = icons->Size();
        // Half of the spare space goes to the left and top: a 16-pixel icon in a 20-pixel column
        // starts 2 pixels in.
        APainter->drawPixmap(cell.left() + (cell.width() - size.width()) / 2,
                             cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height(), pixmap);
    }

private:
    std::function<TIconsImageList*()> fIcons;
};

// The messages grid: its empty text when it has no rows.
class TMessagesView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void paintEvent(QPaintEvent* AEvent) override {
        QTreeWidget::paintEvent(AEvent);
        if (topLevelItemCount() > 0) return;
        // An item view draws its content on the viewport, so the painter has to be opened there
        // and not on the widget itself. The base class has painted by now, which keeps the text on
        // top of the background.
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("no warnings/errors"));
    }
};

// Visits an entry before its children, an order ExpandNodes depends on. AEntry must not be null,
// and the visitor must not add or remove children while the loop runs over them.
void Walk(TPackageChangeInfo* AEntry, const std::function<void(TPackageChangeInfo*)>& AVisit) {
    AVisit(AEntry);
    for (const auto& child : AEntry->Children)
        Walk(child.get(), AVisit);
}

// Looks at every level below the entry but not at the entry itself; a ticked grandchild counts
// even when the child between them is not ticked.
bool AnyChecked(TPackageChangeInfo* AEntry) {
    for (const auto& child : AEntry->Children)
        if (child->Selected || AnyChecked(child.get())) return true;
    return false;
}

} // namespace

// ----- helpers -----

bool isClassOrClassPartSelected(const TPackageChangeInfo* AEntry) {
    // Goes one level down only, which suits a class whose parts are its direct children; deeper
    // entries are not looked at.
    if (AEntry->Selected) return true;
    for (const auto& child : AEntry->Children)
        if (child->Selected) return true;
    return false;
}

// For example 2.9 gives 2 and -2.9 gives -2, while the text " 3 " gives 3. The texts "3.5" and a
// number too large for an int both fail toInt and give 0.
int32_t PackageModeOf(const TVariant& AValue) {
    const TVarType type = AValue.BaseType();
    if (VarTypeIsInteger(type)) return V2Int(AValue);
    if (type == varSingle || type == varDouble || type == varCurrency) return int32_t(std::trunc(V2Float(AValue)));
    if (AValue.IsString()) {
        bool ok = false;
        const int32_t mode = V2Str(AValue).trimmed().toInt(&ok);
        return ok ? mode : 0;
    }
    return 0;
}

bool IsSystemApp(IApplication* AApp) {
    if (!AApp) return false;
    static const QStringList names{
        QStringLiteral("App"), QStringLiteral("StartApp"), QStringLiteral("node_modules"), QStringLiteral("Container"),
        QStringLiteral("System.Internals.Container"), QStringLiteral("System"), QStringLiteral("System.Internals"),
        QStringLiteral("System.Management"), QStringLiteral("System.Management.Signers"),
        QStringLiteral("System.Management.Converters"), QStringLiteral("System.UI"), QStringLiteral("System.UI.Controls"),
        QStringLiteral("System.UI.Dialogs"), QStringLiteral("System.UI.Templates")};
    // Compares whole names without regard to case: "system.ui" matches, but a name that merely
    // starts with "System." does not unless it is in the list.
    return names.contains(AApp->GetName(), Qt::CaseInsensitive);
}

// With rows 0 to 39 showing (40 of them) the limits are 0 and 29: row 20 needs no scrolling, while
// row 35 returns 35 - 20 = 15, which puts it mid-screen. Rows near the start would give a negative
// result, so it is held at 0.
std::optional<int> RowVisibleTop(int ARow, int ATop, int ALast, int ACount) {
    // The thresholds scale the row numbers themselves.
    if (ARow < int(std::trunc(ATop * 1.25)) || ARow > int(std::trunc(ALast * 0.75)))
        return std::max(0, ARow - ACount / 2);
    return std::nullopt;
}

void MakeRowVisibleEx(QsciScintilla* AEditor, int ARow) {
    if (!AEditor) return;
    // Scintilla reports the first line and the number of lines on screen, so the last row is top +
    // count - 1. The editor is scrolled only when RowVisibleTop returns a row; otherwise the view
    // stays still.
    const int top = AEditor->firstVisibleLine();
    const int count = int(AEditor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    if (const std::optional<int> first = RowVisibleTop(ARow, top, top + count - 1, count))
        AEditor->setFirstVisibleLine(*first);
}

// ----- the tree model -----

TPackageChangeModel::TPackageChangeModel(TPackageManager* AManager) : QAbstractItemModel(AManager), fManager(AManager) {}

// A full reset makes the views drop every index they hold, and with them the expanded nodes and
// the selection. That is why FillAndExpandNodes expands the nodes again afterwards.
void TPackageChangeModel::Reload() {
    beginResetModel();
    endResetModel();
}

// A null entry stands for Qt's invisible root, which has one row, the package, or none while the
// list is empty. Below the package come the other elements of the list: four entries in fChanges
// give it three rows.
int TPackageChangeModel::ChildCount(TPackageChangeInfo* AEntry) const {
    TPackageChangeInfo* root = fManager->Root();
    if (!AEntry) return root ? 1 : 0;
    if (AEntry == root) return int(fManager->fChanges.size()) - 1;
    return int(AEntry->Children.size());
}

TPackageChangeInfo* TPackageChangeModel::ChildAt(TPackageChangeInfo* AEntry, int ARow) const {
    TPackageChangeInfo* root = fManager->Root();
    if (ARow < 0 || ARow >= ChildCount(AEntry)) return nullptr;
    if (!AEntry) return root;
    // The package itself takes element 0, so its row 0 is fChanges[1]. ChildCount leaves out the
    // same element; the two have to change together.
    if (AEntry == root) return fManager->fChanges[size_t(ARow) + 1].get();
    return AEntry->Children[size_t(ARow)].get();
}

TPackageChangeInfo* TPackageChangeModel::ParentOf(TPackageChangeInfo* AEntry) const {
    TPackageChangeInfo* root = fManager->Root();
    if (!AEntry || AEntry == root) return nullptr;
    // Top-level entries carry no Parent of their own, and the model hangs them below the package
    // here. Code that climbs Parent directly therefore stops before the package and has to handle
    // it separately, as SelChanged does.
    return AEntry->Parent ? AEntry->Parent : root;
}

// Searches the siblings one by one, so its cost grows with their number. The package, which has no
// parent, is row 0, and so is an entry that is not found.
int TPackageChangeModel::RowOf(TPackageChangeInfo* AEntry) const {
    TPackageChangeInfo* parent = ParentOf(AEntry);
    if (!parent) return 0;
    for (int i = 0; i < ChildCount(parent); ++i)
        if (ChildAt(parent, i) == AEntry) return i;
    return 0;
}

TPackageChangeInfo* TPackageChangeModel::Entry(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TPackageChangeInfo*>(AIndex.internalPointer()) : nullptr;
}

QModelIndex TPackageChangeModel::IndexOf(TPackageChangeInfo* AEntry, int AColumn) const {
    // The entry pointer stored in the index is what Entry casts back, so an index is usable only
    // as long as its entry lives.
    return AEntry ? createIndex(RowOf(AEntry), AColumn, AEntry) : QModelIndex();
}

void TPackageChangeModel::ChecksChanged() {
    if (TPackageChangeInfo* root = fManager->Root()) {
        // Every row's check box: the views repaint what they show.
        std::function<void(TPackageChangeInfo*)> changed = [&](TPackageChangeInfo* AEntry) {
            // Sends one signal per entry, for its check box cell alone, so expansion and selection
            // survive, which a Reload would lose. The function is a named std::function because it
            // calls itself for the children.
            const QModelIndex index = IndexOf(AEntry, ColSel);
            emit dataChanged(index, index, {Qt::CheckStateRole});
            for (int i = 0; i < ChildCount(AEntry); ++i)
                changed(ChildAt(AEntry, i));
        };
        changed(root);
    }
}

QModelIndex TPackageChangeModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
    if (AColumn < 0 || AColumn >= ColCount) return {};
    // An invalid parent gives a null entry, which ChildAt reads as the invisible root; a row out
    // of range comes back as null and becomes an invalid index.
    TPackageChangeInfo* child = ChildAt(Entry(AParent), ARow);
    return child ? createIndex(ARow, AColumn, child) : QModelIndex();
}

QModelIndex TPackageChangeModel::parent(const QModelIndex& AIndex) const {
    TPackageChangeInfo* parent = ParentOf(Entry(AIndex));
    // By Qt's convention a parent index is in column 0; an index in another column would not match
    // the one the view keeps for the same node.
    return parent ? createIndex(RowOf(parent), 0, parent) : QModelIndex();
}

int TPackageChangeModel::rowCount(const QModelIndex& AParent) const {
    // Only the first column has children, so the view does not find the same subtree again under
    // each of the other columns.
    if (AParent.isValid() && AParent.column() != 0) return 0;
    return ChildCount(Entry(AParent));
}

int TPackageChangeModel::columnCount(const QModelIndex&) const {
    return ColCount;
}

QVariant TPackageChangeModel::data(const QModelIndex& AIndex, int ARole) const {
    TPackageChangeInfo* entry = Entry(AIndex);
    if (!entry) return {};
    const bool install = fManager->GetMode() == PackageModes::Install;
    switch (AIndex.column()) {
    case ColName:
        if (ARole == Qt::DisplayRole) return entry->Name;
        // ImageIndex starts as -1 and is checked against the current list's count, so an entry
        // without an image, or with one beyond the list, simply shows no icon.
        if (ARole == Qt::DecorationRole && fManager->Icons() && entry->ImageIndex >= 0 &&
            entry->ImageIndex < fManager->Icons()->Count())
            return fManager->Icons()->Pixmap(entry->ImageIndex);
        break;
    case ColDataIcon:
        // The type is tested first because Data() on a part returns the records of the class above
        // it; without the test every part of a class with records would show the icon too.
        if (ARole == Qt::UserRole && entry->Type == ContentType::Class && entry->Data() && entry->Data()->Count() > 0)
            return QStringLiteral("records");
        break;
    case ColChangeIcon:
        // The icon name is built from the kind, so "new" asks for "isnew" and "modified" for
        // "ismodified". A changed kind text needs icons of the matching name.
        if (ARole == Qt::UserRole && install && !entry->Kind.isEmpty()) return QStringLiteral("is") + entry->Kind;
        break;
    case ColSel:
        if (ARole == Qt::CheckStateRole && entry->Type != ContentType::Package)
            return entry->Selected ? Qt::Checked : Qt::Unchecked;
        break;
    default:
        break;
    }
    return {};
}

bool TPackageChangeModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    TPackageChangeInfo* entry = Entry(AIndex);
    if (!entry || ARole != Qt::CheckStateRole || AIndex.column() != ColSel) return false;
    // SelChanged decides what the tick really does and sends the change signals through
    // ChecksChanged, so none is emitted here.
    fManager->SelChanged(entry, AValue.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TPackageChangeModel::flags(const QModelIndex& AIndex) const {
    TPackageChangeInfo* entry = Entry(AIndex);
    if (!entry) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // In other modes the box is not checkable, matching SelChanged, which ignores ticks outside
    // install mode.
    if (AIndex.column() == ColSel && entry->Type != ContentType::Package &&
        fManager->GetMode() == PackageModes::Install)
        flags |= Qt::ItemIsUserCheckable;
    if (AIndex.column() == ColDataIcon) flags &= ~Qt::ItemIsSelectable;
    return flags;
}

// ----- the window -----

TPackageManager::TPackageManager(QWidget* AParent) : TVisualPanel(AParent) {
    // Has to come before the connections below: the idle handler runs UpdateUI, which uses the
    // tool bar, the tree and the messages panel without null checks.
    BuildPanes();
    // Only states: the idle pass sets what the toolbar and the panes show.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { UpdateUI(); });
    // The focus may sit in a child of an editor, so the search climbs the parents. When the focus
    // goes to something else, such as a button, the last editor is kept; as a QPointer it turns
    // null once that editor is deleted.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) {
        for (QWidget* widget = ANow; widget; widget = widget->parentWidget())
            if (auto* editor = qobject_cast<QsciScintilla*>(widget)) {
                fLastFocusedEditor = editor;
                return;
            }
    });
}

TPackageManager::~TPackageManager() {
    fDestroying = true;
    // A read still running stops at its next step; its entries are freed on the main thread.
    fGeneration->fetch_add(1);
    fModel->Reload();
    fChanges.clear();
    fSource = TVariant();
    fPackage = nullptr;
}

TSettings* TPackageManager::Settings() {
    // The leading :: selects the global function; without it the name would mean this method.
    return ::Settings()->GetSettings(QStringLiteral("PackageManager"));
}

void TPackageManager::BuildPanes() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fToolBar = new QToolBar(this);
    fToolBar->setObjectName(QStringLiteral("ToolBar"));
    fToolBar->setIconSize(QSize(24, 24));
    // The object names given here are the keys that Action() searches for. UpdateUI and the
    // connections at the end use the same texts, so a name must be changed, odd spelling included,
    // in all these places at once.
    const auto action = [this](const char* AName, const QString& ACaption, const QString& AHint) {
        QAction* item = fToolBar->addAction(ACaption);
        item->setObjectName(QString::fromLatin1(AName));
        if (!AHint.isEmpty()) item->setToolTip(AHint);
        return item;
    };
    const auto separator = [this](const char* AName) { fToolBar->addSeparator()->setObjectName(QString::fromLatin1(AName)); };
    QAction* open = action("ToolButton_OpenFolder", QStringLiteral("&Open Folder..."),
                           QStringLiteral("Open a package folder (Ctrl+O)"));
    action("ToolButton_Save", QStringLiteral("Save"), QStringLiteral("Save"));
    QAction* install = action("ToolButton_Install", QStringLiteral("Install"), QStringLiteral("Install package (Ctrl+I)"));
    // Their keys work wherever the focus is in the manager, not only on the tool bar.
    open->setShortcut(QKeySequence::Open);
    install->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    for (QAction* keyed : {open, install}) {
        keyed->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut of this context works inside the widgets its action was added to. Adding the
        // action to the window as well extends it from the tool bar to everything in the window.
        addAction(keyed);
    }
    separator("ToolButton_Sep1");
    action("ToolButton_AddClass", QStringLiteral("Add &Class..."), QStringLiteral("Add Class"));
    action("ToolButton_AddData", QStringLiteral("Add Data..."), QStringLiteral("Add Data"));
    action("ToolButton_AddApp", QStringLiteral("Add &App..."), QStringLiteral("Add App"));
    action("ToolButton_DeleteAppClass", QStringLiteral("Delete Data Class/App"), QStringLiteral("Delete Data Class/App"));
    separator("ToolButton2");
    action("ToolButton_ValidateStrucure", QStringLiteral("Re-validate Strucure"), QStringLiteral("Re-validate Strucure"));
    action("ToolButton_ChagenID", QStringLiteral("Change ID"), QString());
    action("ToolButton_NextDiff", QStringLiteral("Next Diff"), QStringLiteral("Alt+Down"));
    action("ToolButton_PrevDiff", QStringLiteral("Prev Diff"), QStringLiteral("Alt+Up"));
    layout->addWidget(fToolBar);

    fSplitterBottom = new QSplitter(Qt::Vertical, this);
    fSplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    fSplitterLeft = new QSplitter(Qt::Horizontal, fSplitterBottom);
    fSplitterLeft->setObjectName(QStringLiteral("SplitterLeft"));

    fLeftPanel = new QWidget(fSplitterLeft);
    fLeftPanel->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(fLeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    fTree = new QTreeView(fLeftPanel);
    fTree->setObjectName(QStringLiteral("tlPackage"));
    fModel = new TPackageChangeModel(this);
    fTree->setModel(fModel);
    fTree->setHeaderHidden(true);
    fTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fTree->setSortingEnabled(false);
    fTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With the last section fixed, the name column alone takes up the width left over, and the
    // three narrow columns stay at 20 pixels.
    fTree->header()->setStretchLastSection(false);
    fTree->header()->setSectionResizeMode(TPackageChangeModel::ColName, QHeaderView::Stretch);
    for (int column : {TPackageChangeModel::ColDataIcon, TPackageChangeModel::ColChangeIcon, TPackageChangeModel::ColSel}) {
        fTree->header()->setSectionResizeMode(column, QHeaderView::Fixed);
        fTree->header()->resizeSection(column, 20);
    }
    auto* icons = new TIconCellDelegate(fTree, [this] { return fIcons; });
    fTree->setItemDelegateForColumn(TPackageChangeModel::ColDataIcon, icons);
    fTree->setItemDelegateForColumn(TPackageChangeModel::ColChangeIcon, icons);
    fTree->installEventFilter(this);
    // The records icon of a class node in create mode drops the class's records.
    connect(fTree, &QTreeView::clicked, this, [this](const QModelIndex& AIndex) {
        if (AIndex.column() == TPackageChangeModel::ColDataIcon && fMode == PackageModes::Create)
            if (TPackageChangeInfo* entry = fModel->Entry(AIndex); entry && entry->Data() && entry->Data()->Count() > 0)
                DeleteClassData(entry);
    });
    // The package node cannot be collapsed.
    connect(fTree, &QTreeView::collapsed, this, [this](const QModelIndex& AIndex) {
        // The signal arrives after the node has closed, so the node is opened again straight away.
        if (Root() && fModel->Entry(AIndex) == Root()) fTree->expand(AIndex);
    });
    left->addWidget(fTree);
    fLeftPanel->resize(337, fLeftPanel->height());

    auto* right = new QWidget(fSplitterLeft);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    fStoragesPanel = new QWidget(right);
    fStoragesPanel->setObjectName(QStringLiteral("pnlStorages"));
    auto* storages = new QVBoxLayout(fStoragesPanel);
    storages->addWidget(new QLabel(QStringLiteral("Storages:"), fStoragesPanel));
    fStoragesPanel->hide();
    rightLayout->addWidget(fStoragesPanel);
    fEditors = new TPageControlEx(right);
    fEditors->setObjectName(QStringLiteral("pcEditors"));
    TTabSheetEx* general = nullptr;
    for (const auto& [name, caption] :
         {std::pair{"tsGeneral", "Package"}, std::pair{"tsFields", "Definition"}, std::pair{"tsDDL", "DDL"},
          std::pair{"tsScript", "Script"}, std::pair{"tsLayout", "Layout"}, std::pair{"tsCode", "Code"},
          std::pair{"tsData", "Data"}}) {
        auto* page = new TTabSheetEx(fEditors);
        page->setObjectName(QString::fromLatin1(name));
        page->SetCaption(QString::fromLatin1(caption));
        // Every page starts hidden; which ones appear depends on what is selected in the tree, and
        // ShowContentDataTabs sets that.
        page->SetTabVisible(false);
        if (!general) general = page;
    }
    fEditors->SetActivePage(general);
    rightLayout->addWidget(fEditors, 1);
    // Extra width goes to the editors when the window grows, so the tree keeps the width the user
    // gave it. The messages panel is treated likewise for height.
    fSplitterLeft->setStretchFactor(1, 1);

    fMessagesPanel = new QWidget(fSplitterBottom);
    fMessagesPanel->setObjectName(QStringLiteral("pnlMessages"));
    auto* messages = new QVBoxLayout(fMessagesPanel);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->addWidget(new QLabel(QStringLiteral("Messages"), fMessagesPanel));
    fMessages = new TMessagesView(fMessagesPanel);
    fMessages->setObjectName(QStringLiteral("gMessagesView"));
    fMessages->setColumnCount(2);
    fMessages->setHeaderHidden(true);
    fMessages->setRootIsDecorated(false);
    fMessages->header()->setStretchLastSection(true);
    fMessages->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    fMessages->header()->resizeSection(0, 20);
    fMessages->setItemDelegateForColumn(0, new TIconCellDelegate(fMessages, [this] { return fIcons; }));
    messages->addWidget(fMessages);
    fMessagesPanel->resize(fMessagesPanel->width(), 123);
    fSplitterBottom->setStretchFactor(0, 1);
    layout->addWidget(fSplitterBottom, 1);

    connect(fSplitterBottom, &QSplitter::splitterMoved, this, [this] {
        // A drag is stored at once. fLoadingSizes blocks this while RestoreSizes applies the
        // stored values, so restoring cannot overwrite them.
        if (!fLoadingSizes) Settings()->SetValue(QStringLiteral("Errors.Height"), TVariant(fMessagesPanel->height()));
    });
    connect(fSplitterLeft, &QSplitter::splitterMoved, this, [this] {
        if (!fLoadingSizes) Settings()->SetValue(QStringLiteral("Packages.Width"), TVariant(fLeftPanel->width()));
    });

    fProgressBar = new TProgressBarWithText(this);
    fProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    fProgressBar->hide();
    layout->addWidget(fProgressBar);

    BuildEditors();
    connect(Action(QStringLiteral("ToolButton_OpenFolder")), &QAction::triggered, this, [this] {
        // LoadFolder raises when the folder does not exist, and an exception must not leave a slot
        // into Qt's event loop, so it is turned into a message here.
        try {
            OpenFolder();
        } catch (const std::exception& e) {
            ShowMessage(QString::fromUtf8(e.what()), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        }
    });
    connect(Action(QStringLiteral("ToolButton_Install")), &QAction::triggered, this, [this] { Install(); });
    connect(Action(QStringLiteral("ToolButton_Save")), &QAction::triggered, this, [this] { Save(); });
    connect(Action(QStringLiteral("ToolButton_AddClass")), &QAction::triggered, this, [this] { AddClassClick(); });
    connect(Action(QStringLiteral("ToolButton_AddApp")), &QAction::triggered, this, [this] { AddAppClick(); });
    connect(Action(QStringLiteral("ToolButton_AddData")), &QAction::triggered, this, [this] { AddDataClick(); });
    connect(Action(QStringLiteral("ToolButton_ChagenID")), &QAction::triggered, this, [this] { ChangeIDClick(); });
    connect(Action(QStringLiteral("ToolButton_DeleteAppClass")), &QAction::triggered, this, [this] { DeleteAppClassClick(); });
    connect(Action(QStringLiteral("ToolButton_ValidateStrucure")), &QAction::triggered, this, [this] { ValidateStructure(); });
    connect(Action(QStringLiteral("ToolButton_NextDiff")), &QAction::triggered, this, [this] { FocusNextDifference(); });
    connect(Action(QStringLiteral("ToolButton_PrevDiff")), &QAction::triggered, this, [this] { FocusPrevDifference(); });
}

QAction* TPackageManager::Action(const QString& AName) const {
    for (QAction* action : fToolBar->actions())
        if (action->objectName() == AName) return action;
    // An unknown name gives null. The visibility loops in UpdateUI test for that, but its
    // setEnabled calls and the connections use the result directly.
    return nullptr;
}

void TPackageManager::SetClient(TYRClient* AClient) {
    fClient = AClient;
}

void TPackageManager::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
    // The delegates fetch the list at paint time, so a repaint is enough to show the new icons.
    // The list is not owned and must outlive its use here.
    fTree->viewport()->update();
}

void TPackageManager::Clear() {
    // Raising the number first makes a running read stale before the list goes. The model must be
    // reset right after the list is emptied, because until then the views' indexes point at freed
    // entries.
    fGeneration->fetch_add(1);
    fChanges.clear();
    fModel->Reload();
    fSource = TVariant();
    if (fDestroying) return;
    // Without a mode there is nothing to reload: the window is empty already.
    if (fMode == PackageModes::Unset)
        fPackage = nullptr;
    else
        SetPackage(nullptr);
}

void TPackageManager::RestoreSizes() {
    fLoadingSizes = true;
    const int width = V2Int(Settings()->ValueDefault(QStringLiteral("Packages.Width"), TVariant(fLeftPanel->width())));
    const int height =
        V2Int(Settings()->ValueDefault(QStringLiteral("Errors.Height"), TVariant(fMessagesPanel->height())));
    QList<int> across = fSplitterLeft->sizes();
    if (across.size() == 2 && width > 0) {
        const int total = across[0] + across[1];
        // The pane takes its stored size and its neighbour the rest: 300 and 700 with a stored 337
        // become 337 and 663. If the stored width exceeds the total, the neighbour gets 0 rather
        // than a negative size.
        fSplitterLeft->setSizes({width, std::max(0, total - width)});
    }
    QList<int> down = fSplitterBottom->sizes();
    if (down.size() == 2 && height > 0) {
        const int total = down[0] + down[1];
        fSplitterBottom->setSizes({std::max(0, total - height), height});
    }
    fLoadingSizes = false;
}

// Runs each time the event loop is about to wait, so it may only set states that settle. A step
// that caused new events on every call would keep the loop from ever resting. Buttons in neither
// list, such as "ToolButton_ChagenID", keep their visibility in every mode.
void TPackageManager::UpdateUI() {
    const bool create = fMode == PackageModes::Create;
    const bool install = fMode == PackageModes::Install;
    for (const char* name : {"ToolButton_Sep1", "ToolButton_AddClass", "ToolButton_AddData", "ToolButton_AddApp",
                             "ToolButton_DeleteAppClass", "ToolButton_Save"})
        if (QAction* item = Action(QString::fromLatin1(name))) item->setVisible(create);
    for (const char* name : {"ToolButton_Install", "ToolButton_ValidateStrucure", "ToolButton_NextDiff", "ToolButton_PrevDiff"})
        if (QAction* item = Action(QString::fromLatin1(name))) item->setVisible(install);
    fTree->setColumnHidden(TPackageChangeModel::ColSel, !install);
    fMessagesPanel->setVisible(install);
    if (create) {
        const TPackageChangeInfo* focused = fModel->Entry(fTree->currentIndex());
        // The range relies on the numbering in ContentType: 10 to 14 are a class and its parts,
        // while apps start at 20. A new type with a number in between would enable the button too.
        const bool onClass = focused && focused->Type >= ContentType::Class && focused->Type <= ContentType::ClassData;
        Action(QStringLiteral("ToolButton_AddData"))->setEnabled(onClass);
    }
    if (install)
        Action(QStringLiteral("ToolButton_Install"))
            ->setEnabled(fPackage && (fPackage->ClassCount() > 0 || fPackage->AppCount() > 0));
}

void TPackageManager::AddMessage(const QString& AIcon, const QString& AText) {
    // An empty text adds no row, so callers can pass on a result that may be empty without testing
    // it.
    if (AText.isEmpty()) return;
    auto* row = new QTreeWidgetItem(fMessages);
    // The icon's name goes under the role that TIconCellDelegate reads, and Messages() reads it
    // back from the same place. Creating the item with the list as its parent has already appended
    // it.
    row->setData(0, Qt::UserRole, AIcon);
    row->setText(1, AText);
}

void TPackageManager::ClearMessages() {
    fMessages->clear();
}

QList<std::pair<QString, QString>> TPackageManager::Messages() const {
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < fMessages->topLevelItemCount(); ++i)
        rows.append({fMessages->topLevelItem(i)->data(0, Qt::UserRole).toString(), fMessages->topLevelItem(i)->text(1)});
    return rows;
}

void TPackageManager::FillAndExpandNodes() {
    // The guard hides the bar on every way out, an exception included.
    const TScopeGuard hide([bar = fProgressBar] { bar->hide(); });
    fProgressBar->setValue(fProgressBar->value() + 1);
    // Painting is held back so that the many expand and collapse calls show as one repaint.
    fTree->setUpdatesEnabled(false);
    fModel->Reload();
    ExpandNodes();
    fTree->setUpdatesEnabled(true);
}

void TPackageManager::ExpandNodes() {
    TPackageChangeInfo* root = Root();
    if (!root) return;
    fTree->expand(fModel->IndexOf(root));
    // Create mode stops here: only the package node is opened, and the Selected flags stay as they
    // are.
    if (fMode != PackageModes::Install) return;
    // Unchanged entries are collapsed and unticked; changed ones are ticked and opened with
    // everything above them. This works because parents are visited first: an unchanged folder is
    // collapsed, then a modified file inside it opens the folder again. Visiting children first
    // would leave that file hidden.
    const auto visit = [this](TPackageChangeInfo* AEntry) {
        AEntry->Selected = !AEntry->Kind.isEmpty();
        const QModelIndex index = fModel->IndexOf(AEntry);
        if (AEntry->Selected) {
            for (QModelIndex up = index; up.isValid(); up = up.parent())
                fTree->expand(up);
        } else if (AEntry != Root()) {
            fTree->collapse(index);
        }
    };
    // Tree order: the package node, then each top-level entry with everything below it.
    for (const auto& entry : fChanges)
        Walk(entry.get(), visit);
    // The visitor writes Selected directly, without a signal, so the boxes are announced once at
    // the end.
    fModel->ChecksChanged();
}

void TPackageManager::SetChecked(TPackageChangeInfo* AEntry, bool AChecked) {
    AEntry->Selected = AChecked;
}

void TPackageManager::SelChanged(TPackageChangeInfo* AEntry, bool AChecked) {
    // Ticks also come from the keyboard, past the model's flags, so the type and the mode are
    // checked again here.
    if (!AEntry || AEntry->Type == ContentType::Package || fMode != PackageModes::Install) return;
    if (AChecked && AEntry->Kind.isEmpty()) {
        // The item equals the system's: the box springs back.
        AEntry->Selected = false;
        // The box is redrawn before the message opens, so it does not stand ticked behind it.
        fModel->ChecksChanged();
        ShowMessage(AEntry->Name + SSame, {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
        return;
    }
    AEntry->Selected = AChecked;
    switch (AEntry->Type) {
    case ContentType::Class:
        // Only parts that differ follow the class; an unchanged part has nothing to install and
        // keeps its state.
        for (const auto& child : AEntry->Children)
            if (!child->Kind.isEmpty()) SetChecked(child.get(), AChecked);
        break;
    case ContentType::ClassDefinition:
    case ContentType::ClassLayout:
    case ContentType::ClassScript:
    case ContentType::ClassData:
        if (TPackageChangeInfo* cls = AEntry->Parent) {
            // A class stays ticked while any of its parts is. With definition and script ticked,
            // clearing the script leaves the class ticked; clearing the definition too unticks it.
            // The clicked part already has its new value when the loop reads it.
            bool any = AChecked;
            for (const auto& child : cls->Children)
                any = any || child->Selected;
            SetChecked(cls, any);
        }
        break;
    case ContentType::App:
        for (const auto& child : AEntry->Children)
            Walk(child.get(), [&](TPackageChangeInfo* AFile) {
                if (!AFile->Kind.isEmpty()) SetChecked(AFile, AChecked);
            });
        break;
    case ContentType::AppFile: {
        bool flag = AChecked;
        if (!flag) {
            TPackageChangeInfo* app = AEntry->Parent;
            // A file can lie several folders deep, so this climbs to the app itself and the check
            // covers the whole app, not just the file's own folder.
            while (app && app->Type != ContentType::App)
                app = app->Parent;
            flag = app && AnyChecked(app);
        }
        // Ticking a file ticks every folder above it and the app. The climb ends at the app, whose
        // Parent is null, so the package node is set on its own below.
        for (TPackageChangeInfo* up = AEntry->Parent; up; up = up->Parent)
            SetChecked(up, flag);
        if (TPackageChangeInfo* root = Root()) SetChecked(root, flag);
        break;
    }
    default:
        break;
    }
    fModel->ChecksChanged();
}

// Returns true for a key that is used up, which keeps it from the tree. Alt+Up and Alt+Down are
// tested before the switch and count as used even when no further difference is found.
bool TPackageManager::TreeKey(QKeyEvent* AKey) {
    const QModelIndex current = fTree->currentIndex();
    TPackageChangeInfo* entry = fModel->Entry(current);
    if ((AKey->key() == Qt::Key_Up || AKey->key() == Qt::Key_Down) && (AKey->modifiers() & Qt::AltModifier)) {
        if (AKey->key() == Qt::Key_Down)
            FocusNextDifference();
        else
            FocusPrevDifference();
        return true;
    }
    switch (AKey->key()) {
    case Qt::Key_Space:
        // Space is used up in every mode, so the tree's own handling of it never runs; the tick
        // changes only in install mode and not on the package node.
        if (fMode == PackageModes::Install && entry && entry->Type != ContentType::Package)
            SelChanged(entry, !entry->Selected);
        return true;
    case Qt::Key_Right:
        // The current cell may be in an icon or check box column, but only column 0 has children,
        // so the node is opened through its first cell.
        if (current.isValid()) fTree->expand(current.siblingAtColumn(0));
        return true;
    default:
        return false;
    }
}

bool TPackageManager::eventFilter(QObject* AObject, QEvent* AEvent) {
    // TreeKey's answer is the filter's result: keys it does not know return false and reach the
    // tree as usual.
    if (AObject == fTree && AEvent->type() == QEvent::KeyPress) return TreeKey(static_cast<QKeyEvent*>(AEvent));
    // Alt+Up and Alt+Down in the "Definition" grid are the difference navigation's.
    if (AObject == fFieldsView && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && (key->modifiers() & Qt::AltModifier)) return true;
    }
    return TVisualPanel::eventFilter(AObject, AEvent);
}
