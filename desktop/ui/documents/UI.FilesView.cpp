// The files view: the file tree of one document record, or in version mode its versions, over a
// model of its own that reads the lists in place and fills a node when it first expands.
#include "desktop/ui/documents/UI.FilesView.h"

#include "desktop/ui/framework/UI.DragAndDrop.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTreeView>

#include <algorithm>

using UIResources::TUIText;

namespace {

const QString SFilesViewSource = QStringLiteral("FilesView.Source accepts only Record or RecordsView objects!");

// This runs during static initialisation, before main, so TVisualControl::RegisterResource has to
// work without anything that main sets up. The registered callback does nothing.
const bool SRegistered = [] {
    TVisualControl::RegisterResource(QStringLiteral("TFilesView"), [](TVisualControl*) {});
    return true;
}();

// The day number of 1 January 1001, 00:00: a working version's date before it is committed.
const TDateTime SWorkingVersionDate = double(QDate(1001, 1, 1).toJulianDay() - QDate(1899, 12, 30).toJulianDay());

// The comparison is exact: only midnight of that one day counts as the working version's
// placeholder. A date one second later is shown like a real one.
bool IsEmptyVersionDate(TDateTime ADate) {
    return IsNoDate(ADate) || ADate == SWorkingVersionDate;
}

// Takes a UTC moment and shows it in the local time zone, so the printed day can differ from the
// UTC day. The format follows the default QLocale.
QString LocalDateText(TDateTime AUTC) {
    const QDateTime local = DateTimeToQDateTime(AUTC, Qt::UTC).toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::LongFormat);
}

// Major and minor of a file node: of the document or version that owns it, of the file whose
// history it is, else 0.
std::pair<int32_t, int32_t> OwnerVersion(TDocumentFile* AFile) {
    // A version is a TDataRecord too, so the first cast covers documents and versions alike. With
    // an owner at 2.15 the pair is {2, 15}. An absent owner fails both casts and gives {0, 0}.
    TRecord* owner = AFile->Owner();
    if (auto* record = dynamic_cast<TDataRecord*>(owner)) return {record->VersionMajor(), record->VersionMinor()};
    if (auto* file = dynamic_cast<TDocumentFile*>(owner)) return {file->VersionMajor(), file->VersionMinor()};
    return {0, 0};
}

// HasFiles is asked first, so Files() is not touched for an entry that has no list.
bool HasEntries(TDocumentFile* AFile) {
    return AFile->HasFiles() && AFile->Files()->Count() > 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TFilesModel

int TFilesNode::Row() const {
    // The row is searched among the siblings on each call instead of being stored, because
    // inserting, deleting and sorting all shift it. The cost grows with the number of siblings.
    // The root answers 0, and -1 means the parent does not hold this node.
    if (!Parent) return 0;
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this) return int(i);
    return -1;
}

TFilesModel::TFilesModel(TFilesView* AView)
    : QAbstractItemModel(AView), fView(AView), fRoot(std::make_unique<TFilesNode>()) {}

// An invalid index stands for the root, which is how Qt names the top level. The raw pointer in an
// index stays good while its node lives: the children are held by unique_ptr, so growing or
// sorting the vector moves the pointers and not the nodes.
TFilesNode* TFilesModel::NodeOf(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TFilesNode*>(AIndex.internalPointer()) : fRoot.get();
}

// The inverse of NodeOf: the root and null both become the invalid index. The result carries the
// row of this moment, so it should not be kept across an insert, a delete or a sort.
QModelIndex TFilesModel::IndexOf(TFilesNode* ANode, int AColumn) const {
    if (!ANode || ANode == fRoot.get()) return {};
    return createIndex(ANode->Row(), AColumn, ANode);
}

QModelIndex TFilesModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
    TFilesNode* parent = NodeOf(AParent);
    if (ARow < 0 || size_t(ARow) >= parent->Children.size() || AColumn < 0 || AColumn >= FilesColumnCount)
        return {};
    return createIndex(ARow, AColumn, parent->Children[size_t(ARow)].get());
}

// A top-level node has the root as its Parent, and IndexOf turns that into the invalid index Qt
// expects for the top level.
QModelIndex TFilesModel::parent(const QModelIndex& AChild) const {
    TFilesNode* node = NodeOf(AChild);
    return node == fRoot.get() ? QModelIndex() : IndexOf(node->Parent);
}

int TFilesModel::rowCount(const QModelIndex& AParent) const {
    // By Qt's convention only column 0 carries children; answering for other columns would make
    // the tree appear once per column.
    if (AParent.column() > 0) return 0;
    return int(NodeOf(AParent)->Children.size());
}

int TFilesModel::columnCount(const QModelIndex&) const {
    return FilesColumnCount;
}

// HasChildren is a promise made before the children exist: it gives an unfilled node its expander.
// The root has no expander, so for it only real children count.
bool TFilesModel::hasChildren(const QModelIndex& AParent) const {
    const TFilesNode* node = NodeOf(AParent);
    return !node->Children.empty() || (AParent.isValid() && node->HasChildren);
}

// True just for a node that promises children and has none yet. The root is left out, because
// FillExpandedNode answers for the root in version mode by loading the whole document again.
bool TFilesModel::canFetchMore(const QModelIndex& AParent) const {
    const TFilesNode* node = NodeOf(AParent);
    return AParent.isValid() && node->Children.empty() && node->HasChildren;
}

void TFilesModel::fetchMore(const QModelIndex& AParent) {
    fView->FillExpandedNode(NodeOf(AParent));
}

QVariant TFilesModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid()) return {};
    TFilesNode* node = NodeOf(AIndex);
    const int column = AIndex.column();
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The state column shows its value as an icon in the decoration role, so the number itself
        // must not appear as text.
        if (column == Tree_FileState) return {};
        return V2Str(node->Cells[column]);
    case Qt::DecorationRole:
        if (column == Tree_Name && fView->fIcons && node->StateImage >= 0) {
            // The pixmap is a local copy. QPixmap shares its data until written to, so painting
            // the overlay detaches this copy and leaves the picture in the image list unchanged.
            QPixmap picture = fView->fIcons->Pixmap(node->StateImage);
            // A link's overlay is drawn over its file's image.
            if (const QPixmap overlay = node->Overlay >= 0 ? fView->fIcons->Pixmap(node->Overlay) : QPixmap();
                !picture.isNull() && !overlay.isNull()) {
                QPainter painter(&picture);
                painter.drawPixmap(QPoint(0, 0), overlay);
            }
            return picture;
        }
        if (column == Tree_FileState && V2Int(node->Cells[Tree_FileState], 0) == 1)
            return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
        return {};
    case Qt::ToolTipRole:
        // Hints exist only in version mode, where the comment cell holds the version's comment.
        // The column is not looked at, so the hint shows over the whole row. File nodes carry an
        // empty comment and get no hint.
        if (!fView->fShowVersions) return {};
        if (const QString hint = V2Str(node->Cells[Tree_Comment]); !hint.isEmpty()) return hint;
        return {};
    case Qt::ForegroundRole: {
        // Changed files in green, the rest in the window text colour.
        const TVariant& changed = node->Cells[Tree_IsChanged];
        // An empty or null cell, as on a version node whose changed flag is not set, counts as
        // unchanged.
        const bool green = !changed.IsEmpty() && !changed.IsNull() && V2Bool(changed, false);
        return TStyleColors::ToQColor(
            TStyleColors::EffectiveStyleColor(green ? TColor(0x008000) : SystemColor(8)));
    }
    default:
        return {};
    }
}

QVariant TFilesModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    switch (ASection) {
    case Tree_Name:
        return fCaption;
    case Tree_DocVersion:
        return QStringLiteral("Version for sortting");
    case Tree_Comment:
        return QStringLiteral("Comment");
    case Tree_Version:
        return QStringLiteral("Version");
    default:
        return {};
    }
}

// The flags depend on the view's state and not just on the node: editability follows the armed
// rename and the current focus, so the same index can answer differently from one call to the
// next.
Qt::ItemFlags TFilesModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (AIndex.column() != Tree_FileState && AIndex.column() != Tree_Version) flags |= Qt::ItemIsSelectable;
    // Only an armed rename opens an editor, and only on the focused node.
    if (fView->OnTree_Editing(AIndex.column()) && NodeOf(AIndex) == fView->FocusedNode()) flags |= Qt::ItemIsEditable;
    if (fView->GetDocumentFile(NodeOf(AIndex))) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList TFilesModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* TFilesModel::mimeData(const QModelIndexList&) const {
    // The drag takes the selection, as the clipboard does.
    return fView->NewFilesDataObject();
}

// The flags are checked again, so a caller that goes round the editor cannot write either unless a
// rename is armed on the focused node. Only the node's name cell changes here; the document file
// is not touched.
bool TFilesModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    if (ARole != Qt::EditRole || AIndex.column() != Tree_Name || !(flags(AIndex) & Qt::ItemIsEditable)) return false;
    NodeOf(AIndex)->Cells[Tree_Name] = TVariant(AValue.toString());
    emit dataChanged(AIndex, AIndex);
    return true;
}

// Adds at the end, whatever the sort order, and returns a pointer that stays valid through later
// appends. The push must stay between beginInsertRows and endInsertRows, since the attached tree
// view keeps its own row bookkeeping from these two signals. For a new row after three children,
// row is 3.
TFilesNode* TFilesModel::Append(TFilesNode* AParent) {
    const int row = int(AParent->Children.size());
    beginInsertRows(IndexOf(AParent), row, row);
    auto node = std::make_unique<TFilesNode>();
    node->Parent = AParent;
    TFilesNode* added = node.get();
    AParent->Children.push_back(std::move(node));
    endInsertRows();
    return added;
}

void TFilesModel::Delete(TFilesNode* ANode) {
    if (!ANode || ANode == fRoot.get()) return;
    TFilesNode* parent = ANode->Parent;
    // The row is taken while the node is still in its parent's list; after the erase it could not
    // be found.
    const int row = ANode->Row();
    // The view remembers the last announced node by raw pointer, so it is forgotten before the
    // node is freed. beginRemoveRows can also move the current index, which runs the view's
    // SelectionChanged in the middle of this method, while the node still exists.
    if (fView->fLastFocusedNode && (fView->fLastFocusedNode == ANode)) fView->fLastFocusedNode = nullptr;
    beginRemoveRows(IndexOf(parent), row, row);
    parent->Children.erase(parent->Children.begin() + row);
    endRemoveRows();
}

void TFilesModel::DeleteChildren(TFilesNode* ANode) {
    // Without this return an empty node would announce the removal of rows 0 to -1, which Qt does
    // not accept.
    if (ANode->Children.empty()) return;
    beginRemoveRows(IndexOf(ANode), 0, int(ANode->Children.size()) - 1);
    ANode->Children.clear();
    endRemoveRows();
}

void TFilesModel::Changed(TFilesNode* ANode) {
    if (!ANode || ANode == fRoot.get()) return;
    emit dataChanged(IndexOf(ANode, 0), IndexOf(ANode, FilesColumnCount - 1));
}

void TFilesModel::Reset() {
    // Replacing the root frees every node at once, so node pointers kept elsewhere are dead
    // afterwards. InternalClear therefore drops fLastFocusedNode right after calling this.
    beginResetModel();
    fRoot = std::make_unique<TFilesNode>();
    endResetModel();
}

void TFilesModel::SetCaption(const QString& ACaption) {
    fCaption = ACaption;
    emit headerDataChanged(Qt::Horizontal, Tree_Name, Tree_Name);
}

bool TFilesModel::Less(const TFilesNode* A, const TFilesNode* B) const {
    // The version comes first and runs from high to low whatever the name order is, so a click on
    // the header never turns the versions round. Names decide only between equal versions:
    // 2.000003 stands before 2.000001, and two files of the same owner tie and go on to their
    // names.
    const double va = V2Float(A->Cells[Tree_DocVersion], 0), vb = V2Float(B->Cells[Tree_DocVersion], 0);
    if (va != vb) return va > vb;
    const TVariant &na = A->Cells[Tree_Name], &nb = B->Cells[Tree_Name];
    int order = 0;
    // Text is compared in upper case by the locale's rules, so "a.txt" and "A.txt" tie and the
    // stable sort keeps them in their earlier order.
    if (na.IsString() && nb.IsString()) {
        const QLocale locale;
        order = locale.toUpper(V2Str(na)).compare(locale.toUpper(V2Str(nb)));
    } else {
        order = V2Str(na).compare(V2Str(nb));
    }
    // Order 2 is descending; other values sort ascending. Ties must answer false in both
    // directions, which the strict comparisons ensure, because std::stable_sort needs a strict
    // ordering.
    return fNameSort == 2 ? order > 0 : order < 0;
}

// Sorts each level on its own and then goes down, so nodes change their row but never their
// parent. It emits no signals: the caller has to wrap it in layoutAboutToBeChanged and
// layoutChanged.
void TFilesModel::SortChildren(TFilesNode* ANode) {
    std::stable_sort(ANode->Children.begin(), ANode->Children.end(),
                     [this](const auto& A, const auto& B) { return Less(A.get(), B.get()); });
    for (const auto& child : ANode->Children)
        SortChildren(child.get());
}

void TFilesModel::sort(int AColumn, Qt::SortOrder AOrder) {
    // The header can ask for a sort by another column; such a request is ignored and the rows stay
    // as they are.
    if (AColumn != Tree_Name) return;
    SetNameSort(AOrder == Qt::AscendingOrder ? 1 : 2);
}

void TFilesModel::SetNameSort(int AOrder) {
    fNameSort = AOrder;
    // Order 0 means unsorted: it is remembered, but rows already placed are not moved back.
    if (AOrder == 0) return;
    emit layoutAboutToBeChanged();
    // Qt keeps the current index, the selection and the expanded state as persistent indexes,
    // which hold row numbers. Their nodes are noted before the sort and looked up again after it,
    // so an index on the node that moves from row 0 to row 2 follows it. Without this, focus and
    // expansion would stay on the old rows and land on other files.
    const QModelIndexList before = persistentIndexList();
    std::vector<TFilesNode*> nodes;
    nodes.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        nodes.push_back(NodeOf(index));
    SortChildren(fRoot.get());
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after << IndexOf(nodes[size_t(i)], before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// ---------------------------------------------------------------------------------------------
// TFilesView: creation and options

TFilesView::TFilesView(QWidget* AParent)
    : TVisualControl(AParent), Tree(new QTreeView(this)), Model(new TFilesModel(this)), TimerDelay(new QTimer(this)) {
    (void)SRegistered;
    setFocusPolicy(Qt::NoFocus);
    QPalette own = palette();
    own.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(SystemColor(5))));
    setPalette(own);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setModel(Model);
    Tree->setFrameShape(QFrame::NoFrame);
    Tree->setMinimumSize(50, 50);
    Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Files are dragged out of the tree; drops are the drop target's.
    Tree->setDragEnabled(true);
    Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setUniformRowHeights(true);
    Tree->setSortingEnabled(true);
    // With sorting enabled, setting the indicator reaches TFilesModel::sort, so the model starts
    // in ascending name order even before a setting is read.
    Tree->header()->setSortIndicator(Tree_Name, Qt::AscendingOrder);
    Tree->header()->setSectionsMovable(false);
    Tree->header()->setStretchLastSection(false);
    Tree->setColumnWidth(Tree_Name, 248);
    Tree->setColumnWidth(Tree_FileState, 22);
    Tree->header()->setSectionResizeMode(Tree_FileState, QHeaderView::Fixed);
    Tree->setColumnWidth(Tree_Version, 50);
    Tree->header()->setSectionResizeMode(Tree_Version, QHeaderView::Fixed);
    for (int hidden : {int(Tree_DocVersion), int(Tree_Comment), int(Tree_IsChanged), int(Tree_Version), int(Tree_UID),
                       int(Tree_LatestVersion), int(Tree_ReadOnly)})
        Tree->setColumnHidden(hidden, true);
    Tree->setRootIsDecorated(false);
    Tree->viewport()->installEventFilter(this);
    CreateContextMenu();
    Model->SetCaption(UIResources::Text(TUIText::Files));

    // Each selection change restarts this timer, so moving quickly through rows by keyboard gives
    // one delivery. Three key presses 100 ms apart are answered once, 300 ms after the last.
    TimerDelay->setSingleShot(true);
    TimerDelay->setInterval(300);
    connect(TimerDelay, &QTimer::timeout, this, &TFilesView::OnTimerDelayTimer);
    // This has to come after setModel, which is what creates the selection model being connected
    // to.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
    connect(Tree->header(), &QHeaderView::sectionResized, this, [this](int AColumn) { ColumnResized(AColumn); });
    // Qt flips the sort indicator, and with it sorts the model, before it emits sectionClicked, so
    // NameSort() already holds the new order when it is stored.
    connect(Tree->header(), &QHeaderView::sectionClicked, this, [this](int AColumn) {
        if (AColumn != Tree_Name || !fDocument) return;
        try {
            SetSettingValue(QStringLiteral("nameSort"), TVariant(int32_t(Model->NameSort())));
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the order is kept for this view only
        }
    });
    connect(Tree, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        // In version mode the root loads the document when it has nothing yet.
        FillExpandedNode(Model->NodeOf(AIndex));
    });
}

TFilesView::~TFilesView() {
    // Set first, because Clear below can run the select path: with the flag up, OnSelect, the file
    // targets and OnLayoutChanged are no longer called. Clearing the source then unregisters this
    // view, so a record source does not keep a pointer to it.
    fDestroying = true;
    Clear();
    SetSource(TVariant());
    fFileTargets.clear();
}

void TFilesView::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
}

bool TFilesView::ShowHeader() const {
    return !Tree->isHeaderHidden();
}

void TFilesView::SetShowHeader(bool AValue) {
    Tree->setHeaderHidden(!AValue);
}

void TFilesView::SetShowVersions(bool AValue) {
    // The same document is laid out anew in the other mode. Its subscription and reference stay as
    // they are, so only LoadDocument is needed and not SetRecord.
    if (AValue == fShowVersions) return;
    fShowVersions = AValue;
    if (fDocument) LoadDocument();
    DoLayoutChange();
}

void TFilesView::SetShowComment(bool AValue) {
    fShowComment = AValue;
    // Showing a column is no resize of it.
    const QSignalBlocker quiet(Tree->header());
    Tree->setColumnHidden(Tree_Comment, !AValue);
}

void TFilesView::BeginUpdate() {
    Tree->setUpdatesEnabled(false);
}

void TFilesView::EndUpdate() {
    Tree->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Binding

void TFilesView::SetSource(const TVariant& AValue) {
    TUIView* view = nullptr;
    // The old source is left before fSource is overwritten, as afterwards there would be no way to
    // reach it. Otherwise it would go on addressing this view.
    if (TUIView::VariantIsObject(fSource, view))
        if (auto* source = dynamic_cast<IRecordSource*>(view->Implementation())) source->UnregisterTarget(this);
    fSource = AValue;
    if (TUIView::VariantIsObject(fSource, view))
        if (auto* source = dynamic_cast<IRecordSource*>(view->Implementation())) {
            // A record source is only registered with here; the view's record is not changed by
            // this call. A value that is no record source is taken as the record itself.
            source->RegisterTarget(this);
            return;
        }
    SetRecord(fSource);
}

void TFilesView::SetRecord(const TVariant& AValue) {
    // Empty and null both mean no record. An object of another kind raises the error naming the
    // two accepted kinds.
    if (AValue.IsEmpty() || AValue.IsNull()) return SetRecord(static_cast<TDataRecord*>(nullptr));
    if (auto* record = TUIView::VariantAsObject<TDataRecord>(AValue)) return SetRecord(record);
    throw Exception(SFilesViewSource);
}

void TFilesView::SetRecord(TDataRecord* ARecord) {
    // Setting the record already shown does nothing, so it is no way to refresh; Reload is,
    // because it clears first.
    if (ARecord == fDocument) return;
    SetShowComment(fShowComment);
    if (fShowComment)
        Tree->setColumnWidth(Tree_Comment,
                             V2Int(GetSettingValue(QStringLiteral("commentWidth"), TVariant(Tree->columnWidth(Tree_Comment))),
                                   Tree->columnWidth(Tree_Comment)));
    {
        const QSignalBlocker quiet(Tree->header());
        Tree->setColumnHidden(Tree_Version,
                              !V2Bool(GetSettingValue(QStringLiteral("versionVisible"), TVariant(false)), false));
    }
    // The old document is fully released before the new one is taken, so the view holds at most
    // one reference and one subscription.
    Clear();
    if (!ARecord) {
        // Without a record nothing is denied any more, so a view that was disabled for the last
        // document becomes usable again.
        fAccessDenied = false;
        setEnabled(true);
        Tree->setEnabled(true);
        Tree->viewport()->update();
        return;
    }
    fDocument = ARecord;
    // The reference comes first, so the record cannot vanish while the view subscribes. Clear
    // undoes all three steps and gives the reference back last; a step added here needs its
    // counterpart there.
    ARecord->_AddRef();
    ARecord->Subscribe(static_cast<IRecordTarget*>(this), false);
    ARecord->JSMakeStrong();
    LoadDocument();
}

void TFilesView::Disconnect() {
    Clear();
    SetSource(TVariant());
}

void TFilesView::RegisterTarget(IFileTarget* ATarget) {
    // Null and repeated registrations are ignored, so a target hears each selection once. The list
    // holds plain pointers, so a target must unregister before it is destroyed.
    if (ATarget && std::find(fFileTargets.begin(), fFileTargets.end(), ATarget) == fFileTargets.end())
        fFileTargets.push_back(ATarget);
}

void TFilesView::UnregisterTarget(IFileTarget* ATarget) {
    std::erase(fFileTargets, ATarget);
}

// ---------------------------------------------------------------------------------------------
// Building the tree

void TFilesView::LoadDocument() {
    fAccessDenied = false;
    // Opening the file list below can raise events that lead back here. The counter stops a nested
    // load, and the event handlers test it as well to stay quiet while the tree is half built.
    if (fLoading > 0) return;
    ++fLoading;
    {
        // Runs on each way out, exceptions included. The counter has to drop before the first row
        // is made current, because SelectionChanged ignores changes while loading. The sort at the
        // end of the block has already run by then, so row 0 is the first row in the sorted order.
        const TScopeGuard done([this] {
            --fLoading;
            if (Model->rowCount() > 0) Tree->setCurrentIndex(Model->index(0, 0));
            setEnabled(!fAccessDenied);
            Tree->setEnabled(!fAccessDenied);
            Tree->viewport()->update();
        });
        try {
            BeginUpdate();
            const TScopeGuard updated([this] { EndUpdate(); });
            // The tree empties without telling listeners here, since DoOnSelect returns at once
            // while fLoading is above zero.
            InternalClear();
            if (fDocument) {
                // This right is tested only for the plain file list. In version mode a refusal can
                // still arrive as EAccessDenied, which is handled below.
                if (!fShowVersions && !fDocument->CheckRightSilent(QStringLiteral("fa"), false)) {
                    fAccessDenied = true;
                } else if (fDocument->GetDataClass() && fDocument->GetDataClass()->IsDocumentClass()) {
                    TEventDispatcher* dispatcher = fDocument->EventDispatcher();
                    // The former state is noted and put back, instead of simply enabling the
                    // dispatcher, so a dispatcher that a caller had already silenced stays silent
                    // after the load.
                    const bool enabled = dispatcher && dispatcher->Enabled();
                    if (dispatcher) dispatcher->SetEnabled(false);
                    const TScopeGuard dispatching([dispatcher, enabled] {
                        if (dispatcher) dispatcher->SetEnabled(enabled);
                    });
                    Model->SetCaption(UIResources::Text(fShowVersions ? TUIText::Versions : TUIText::Files));
                    Tree->setColumnHidden(Tree_DocVersion, true);
                    Tree->setRootIsDecorated(fShowVersions);
                    TFilesNode* root = Model->Root();
                    // The root carries the document in file mode, so with no row focused the focus
                    // queries still resolve to it. In version mode it carries none, as the
                    // documents belong to the version nodes.
                    root->Data = std::make_unique<TFilesNodeData>();
                    root->Data->Document = fShowVersions ? nullptr : fDocument;
                    if (fShowVersions) {
                        if (TDataRecordVersions* versions = fDocument->Versions())
                            for (int32_t i = 0; i < versions->Count(); ++i)
                                FillVersionNodeData(Model->Append(root), fDocument, versions->Get(i));
                    } else if (TDocumentFiles* files = fDocument->Files()) {
                        // The list is opened before Count is read. OnFilesOpen does not reload in
                        // response, because fLoading is above zero.
                        files->Open();
                        for (int32_t i = 0; i < files->Count(); ++i) {
                            TDocumentFile* file = files->Get(i);
                            FillFileNodeData(Model->Append(root), file, file->ReadOnly() || file->IsLink());
                        }
                    }
                }
            }
            ValidateNodeAperiance();
        } catch (const EAccessDenied&) {
            // A refusal halfway through leaves no partial tree: the rows added so far are dropped
            // and the view shows the denied text. Other exceptions pass on to the caller, with the
            // guards still restoring the state.
            fAccessDenied = true;
            Model->Reset();
        }
        if (fDocument && !fAccessDenied) ApplyNameSort();
    }
}

void TFilesView::ApplyNameSort() {
    try {
        // 1 is ascending and the default, 2 descending. The header gets the order as well, so that
        // its arrow agrees with the rows; a value other than 2 shows the ascending arrow.
        const int order = V2Int(GetSettingValue(QStringLiteral("nameSort"), TVariant(int32_t(1))), 1);
        Tree->header()->setSortIndicator(Tree_Name, order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        Model->SetNameSort(order);
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a stored order that fails is left out
    }
}

void TFilesView::LoadFiles(TFilesNode* ANode, TDocumentFiles* AFiles) {
    BeginUpdate();
    const TScopeGuard updated([this] { EndUpdate(); });
    // Old children go first, so calling this twice does not double the entries. A null list
    // therefore just leaves the node empty.
    Model->DeleteChildren(ANode);
    if (!AFiles) return;
    // A version's own list is read when its node first opens; a folder's comes with its list.
    if (!AFiles->Parent()) AFiles->Open();
    // Read-only is inherited: version nodes are marked read-only before they are filled, so their
    // files are too, and a folder hands the mark on to its own entries.
    const bool readOnly = IsReadOnly(ANode);
    for (int32_t i = 0; i < AFiles->Count(); ++i) {
        TDocumentFile* file = AFiles->Get(i);
        FillFileNodeData(Model->Append(ANode), file, file->ReadOnly() || file->IsLink() || readOnly);
    }
    // The new rows were appended in list order, so the current order is applied again. This sorts
    // the whole tree, but siblings already in order keep their places because the sort is stable.
    if (fDocument && Model->NameSort() != 0) Model->SetNameSort(Model->NameSort());
}

QString TFilesView::FileName(TDocumentFile* AFile) const {
    return fShowExtension ? AFile->GetShortName() : AFile->GetShortNameWithoutExtension();
}

bool TFilesView::FillFileNodeData(TFilesNode* ANode, TDocumentFile* AFile, bool AReadOnly) {
    const auto [major, minor] = OwnerVersion(AFile);
    SetCell(ANode, Tree_UID, TVariant(AFile->GetID()));
    SetCell(ANode, Tree_Name, TVariant(FileName(AFile)));
    SetCell(ANode, Tree_Comment, TVariant(QString()));
    SetCell(ANode, Tree_LatestVersion, TVariant(IsLatestVersion(AFile)));
    SetCell(ANode, Tree_ReadOnly, TVariant(AReadOnly));
    // Major and minor are packed into one number for sorting: 2.15 becomes 2.000015 and 2.9
    // becomes 2.000009, so 2.15 ranks higher, as it should. This holds while minor stays below
    // 1000000.
    SetCell(ANode, Tree_DocVersion, TVariant(double(major) + double(minor) / 1000000.0));
    ANode->StateImage = GetFileIconIndex(AFile);
    ANode->Overlay = GetFileIconOverlayIndex(AFile);
    if (!ANode->Data) ANode->Data = std::make_unique<TFilesNodeData>();
    // The document is null when the owner is not a record. A file node can thus have a file and no
    // document, so code that wants to know whether it is a file has to test File.
    ANode->Data->Document = dynamic_cast<TDataRecord*>(AFile->Owner());
    ANode->Data->File = AFile;
    // A negative build means there is none: 2.15 with build 3 reads "2.15.3", with build -1 just
    // "2.15".
    const int32_t build = AFile->VersionBuild();
    SetCell(ANode, Tree_Version,
            TVariant(build >= 0 ? QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build)
                                : QStringLiteral("%1.%2").arg(major).arg(minor)));
    SetCell(ANode, Tree_IsChanged, TVariant(AFile->IsChanged()));
    SetCell(ANode, Tree_FileState, TVariant(int32_t(AFile->IsSigned() ? 1 : 0)));
    ANode->HasChildren = HasEntries(AFile);
    Model->Changed(ANode);
    return true;
}

void TFilesView::FillVersionNodeData(TFilesNode* ANode, TDataRecord* ADocument, TDataRecordVersion* AVersion) {
    const int32_t major = AVersion->VersionMajor(), minor = AVersion->VersionMinor();
    SetCell(ANode, Tree_UID, TVariant(AVersion->VersionID()));
    TUser* creator = AVersion->VersionCreator();
    const TDateTime date = AVersion->VersionDate();
    // A version by a known creator with no real date yet is called "Working Version"; the others
    // show number, creator if known, and local date. Creator and date go into a single arg call,
    // which fills both places in one pass, so a creator name that itself contains "%4" is not
    // replaced by the date.
    QString name;
    if (creator && IsEmptyVersionDate(date))
        name = QStringLiteral("Working Version");
    else if (creator)
        name = QStringLiteral("%1.%2 \u00B7 %3 \u00B7 %4").arg(major).arg(minor).arg(creator->GetName(), LocalDateText(date));
    else
        name = QStringLiteral("%1.%2 \u00B7 %3").arg(major).arg(minor).arg(LocalDateText(date));
    SetCell(ANode, Tree_Name, TVariant(name));
    SetCell(ANode, Tree_Comment, TVariant(AVersion->GetVersionComment()));
    SetCell(ANode, Tree_DocVersion, TVariant(double(major) + double(minor) / 1000000.0));
    SetCell(ANode, Tree_ReadOnly, TVariant(true));
    const bool current = ADocument->VersionID() == AVersion->VersionID();
    SetCell(ANode, Tree_LatestVersion, TVariant(current));
    SetCell(ANode, Tree_Version, TVariant(QStringLiteral("%1.%2").arg(major).arg(minor)));
    ANode->StateImage = -1;
    if (!ANode->Data) ANode->Data = std::make_unique<TFilesNodeData>();
    // A version can be opened from the start without its list having been read. The list is loaded
    // when the node first expands, so showing many versions does not read the files of each.
    ANode->HasChildren = true;
    Model->Changed(ANode);
    if (current || ADocument->Status() == usNew) {
        // The current version lists the document's live files.
        ANode->Data->Document = ADocument;
        // The node is filled before it expands, so the expanded signal finds the children in place
        // and FillExpandedNode returns at once.
        if (!Tree->isExpanded(Model->IndexOf(ANode))) {
            FillExpandedNode(ANode);
            Tree->expand(Model->IndexOf(ANode));
        }
    } else {
        // An older version is its own record here, so expanding the node reads that version's
        // files and not the live ones.
        ANode->Data->Document = AVersion;
    }
}

// Several callers can ask for the same node: fetchMore, the expanded signal and FindNodeByPath. A
// node that has children is left alone, so only the first request loads.
void TFilesView::FillExpandedNode(TFilesNode* ANode) {
    if (!ANode) return;
    if (fShowVersions && ANode == Model->Root()) {
        if (ANode->Children.empty()) LoadDocument();
        return;
    }
    if (!ANode->Children.empty() || !ANode->HasChildren) return;
    // The file is tested before the document, because a file node usually has both set. The other
    // way round, opening a folder would list all the files of its document inside it.
    if (ANode->Data && ANode->Data->File && ANode->Data->File->HasFiles())
        LoadFiles(ANode, ANode->Data->File->Files());
    else if (ANode->Data && ANode->Data->File)
        LoadFiles(ANode, ANode->Data->File->GetIsFolder() ? ANode->Data->File->Files() : nullptr);
    else if (ANode->Data && ANode->Data->Document)
        LoadFiles(ANode, ANode->Data->Document->Files());
}

// Brings the changed, signed and expander state of the loaded nodes up to date without rebuilding,
// so focus and expansion survive. The expander margin appears in version mode or as soon as one
// top-level folder has entries; a flat list of files goes without it.
void TFilesView::ValidateNodeAperiance() {
    bool rootLines = fShowVersions;
    if (!rootLines && fDocument && fDocument->GetDataClass() && fDocument->GetDataClass()->IsDocumentClass() &&
        !fAccessDenied)
        if (TDocumentFiles* files = fDocument->Files())
            for (int32_t i = 0; i < files->Count() && !rootLines; ++i) {
                TDocumentFile* file = files->Get(i);
                rootLines = file->GetIsFolder() && file->Files()->Count() > 0;
            }
    Tree->setRootIsDecorated(rootLines);
    BeginUpdate();
    const TScopeGuard updated([this] { EndUpdate(); });
    std::function<void(TFilesNode*)> visit = [&](TFilesNode* ANode) {
        for (const auto& child : ANode->Children) {
            TFilesNode* node = child.get();
            if (node->Data && node->Data->File) {
                TDocumentFile* file = node->Data->File;
                SetCell(node, Tree_IsChanged, TVariant(file->IsChanged()));
                SetCell(node, Tree_FileState, TVariant(int32_t(file->IsSigned() ? 1 : 0)));
                // Only folders that have entries offer expansion after this pass. A folder that
                // has lost its last entry loses its expander here.
                node->HasChildren = file->GetIsFolder() && HasEntries(file);
                Model->Changed(node);
            } else if (node->Data && node->Data->Document) {
                node->HasChildren = true;
            }
            visit(node);
        }
    };
    visit(Model->Root());
}

// ---------------------------------------------------------------------------------------------
// Node queries

TDataRecord* TFilesView::GetDocument(TFilesNode* ANode) const {
    return ANode && ANode->Data ? ANode->Data->Document : nullptr;
}

TDocumentFile* TFilesView::GetDocumentFile(TFilesNode* ANode) const {
    return ANode && ANode->Data ? ANode->Data->File : nullptr;
}

bool TFilesView::IsLatestVersion(TFilesNode* ANode) const {
    return ANode && V2Bool(ANode->Cells[Tree_LatestVersion], false);
}

bool TFilesView::IsLatestVersion(TDocumentFile* AFile) {
    if (!AFile) return false;
    TDataRecord* document = AFile->Document();
    // Compares the version of the file with that of the document it belongs to. A file without a
    // document is not the latest.
    return document && AFile->GetVersionID() == document->VersionID();
}

bool TFilesView::IsReadOnly(TFilesNode* ANode) const {
    return ANode && V2Bool(ANode->Cells[Tree_ReadOnly], false);
}

QString TFilesView::GetNodeUID(TFilesNode* ANode) const {
    if (!ANode) return QString();
    try {
        const TVariant& uid = ANode->Cells[Tree_UID];
        // Kinds that have no sensible text give an empty string, as does a failed conversion, so a
        // search over many nodes is not broken off by one odd cell.
        if (uid.IsEmpty() || uid.IsNull() || uid.IsArray() || uid.IsInterface()) return QString();
        return V2Str(uid);
    } catch (const std::exception&) {
        return QString();
    }
}

// Searches depth first and returns the first match; a null start means the root, and the start
// itself is not tested. It sees only nodes already loaded and opens none, so null can also mean
// that the entry lies in a node not yet expanded.
template <class F> TFilesNode* TFilesView::FirstBelow(TFilesNode* AStart, F&& ATest) const {
    for (const auto& child : (AStart ? AStart : Model->Root())->Children) {
        if (ATest(child.get())) return child.get();
        if (TFilesNode* found = FirstBelow(child.get(), ATest)) return found;
    }
    return nullptr;
}

TFilesNode* TFilesView::GetNode(TDataRecord* ARecord, TFilesNode* AStart) const {
    // In file mode the tree belongs to one document, so the root is returned without a look at the
    // record. In version mode file nodes must be excluded, as they carry the same document as the
    // version node above them.
    if (!fShowVersions) return Model->Root();
    return FirstBelow(AStart, [&](TFilesNode* ANode) { return GetDocument(ANode) == ARecord && !GetDocumentFile(ANode); });
}

TFilesNode* TFilesView::GetNode(TDocumentFile* AFile, TFilesNode* AStart) const {
    return FirstBelow(AStart, [&](TFilesNode* ANode) { return GetDocumentFile(ANode) == AFile; });
}

TFilesNode* TFilesView::FindNode(TFilesNode* AStart, const QString& AUID) const {
    return FirstBelow(AStart, [&](TFilesNode* ANode) { return GetNodeUID(ANode) == AUID; });
}

bool TFilesView::IsExpanded(TFilesNode* ANode) const {
    return ANode == Model->Root() || Tree->isExpanded(Model->IndexOf(ANode));
}

// Unlike FirstBelow this loads and expands nodes on its way, so it also finds files in folders not
// opened yet, at the cost of reading their lists. On success the branch down to the match stays
// open.
TFilesNode* TFilesView::FindNodeByPath(TFilesNode* AStart, const QString& APath) {
    TFilesNode* start = AStart ? AStart : Model->Root();
    const bool wasExpanded = IsExpanded(start);
    if (start != Model->Root()) {
        FillExpandedNode(start);
        Tree->expand(Model->IndexOf(start));
    }
    // Filling a child sorts the whole tree again, this vector included, while the loop runs. Going
    // by index avoids holding iterators across that.
    for (size_t i = 0; i < start->Children.size(); ++i) {
        TFilesNode* child = start->Children[i].get();
        if (TDocumentFile* file = GetDocumentFile(child); file && file->Path().compare(APath, Qt::CaseInsensitive) == 0)
            return child;
        if (child->HasChildren || !child->Children.empty())
            if (TFilesNode* found = FindNodeByPath(child, APath)) return found;
    }
    // No match below: a branch that was closed on entry is closed again, with everything under it.
    // The loaded nodes remain, so a later search need not read them again.
    if (!wasExpanded) {
        Tree->collapse(Model->IndexOf(start));
        std::function<void(TFilesNode*)> collapse = [&](TFilesNode* ANode) {
            for (const auto& child : ANode->Children) {
                Tree->collapse(Model->IndexOf(child.get()));
                collapse(child.get());
            }
        };
        collapse(start);
    }
    return nullptr;
}

int TFilesView::GetFileIconIndex(TDocumentFile* AFile) const {
    // -1 means no picture; the model draws an icon only for values from 0 up.
    if (!fIcons || !AFile) return -1;
    return fIcons->GetIndexByName(AFile->GetIsFolder() ? QStringLiteral("folder") : QStringLiteral("file") + AFile->GetExt());
}

int TFilesView::GetFileIconOverlayIndex(TDocumentFile* AFile) const {
    if (!fIcons || !AFile || !AFile->IsLink()) return -1;
    return fIcons->GetIndexByName(QStringLiteral("link-overlay"));
}

// ---------------------------------------------------------------------------------------------
// Focus and selection

TFilesNode* TFilesView::FocusedNode() const {
    // Answers the root when nothing is focused, so the result is not null and can go straight into
    // the node queries. Code that must tell no focus from a focused node has to test the current
    // index itself, as DoOnSelect does.
    const QModelIndex current = Tree->currentIndex();
    return current.isValid() ? Model->NodeOf(current) : Model->Root();
}

TDataRecord* TFilesView::GetFocusedDocument() const {
    return GetDocument(FocusedNode());
}

TDataRecord* TFilesView::GetFocusedDocumentSafe() const {
    TDataRecord* focused = GetFocusedDocument();
    return focused ? focused : fDocument;
}

TDocumentFile* TFilesView::GetFocusedFile() const {
    return GetDocumentFile(FocusedNode());
}

TFilesNode* TFilesView::GetFocusedFileNode() const {
    TFilesNode* node = FocusedNode();
    return GetDocument(node) ? node : nullptr;
}

TDocumentFiles* TFilesView::GetFocusedFiles() const {
    TFilesNode* node = FocusedNode();
    if (TDocumentFile* file = GetDocumentFile(node)) {
        // A focused folder answers with its own list and a file inside a folder with that folder's
        // list. A top-level file or a version node falls through to the document's list, and no
        // focus ends at the shown document.
        if (file->GetIsFolder()) return file->Files();
        if (file->Parent()) return file->Parent()->Files();
    }
    TDataRecord* document = GetDocument(node);
    if (!document) document = fDocument;
    return document ? document->Files() : nullptr;
}

TFilesNode* TFilesView::GetFocusedFilesNode() const {
    TFilesNode* node = FocusedNode();
    TDocumentFile* file = GetDocumentFile(node);
    // The node counterpart of GetFocusedFiles: for a plain file it is the parent, which is a
    // folder, a version or the root.
    if (file && !file->GetIsFolder()) return node->Parent;
    if (!file && !GetDocument(node)) return Model->Root();
    return node;
}

TDataRecordVersion* TFilesView::GetFocusedVersion() const {
    const QModelIndex current = Tree->currentIndex();
    if (!current.isValid() || !fDocument) return nullptr;
    TFilesNode* top = Model->NodeOf(current);
    // Climbs from a file or folder to the top-level node, which in version mode is the version
    // node. Its UID is the version's ID, and that is looked up among the document's versions.
    while (top->Parent && top->Parent != Model->Root())
        top = top->Parent;
    TDataRecordVersions* versions = fDocument->Versions();
    const QString uid = GetNodeUID(top);
    for (int32_t i = 0; versions && i < versions->Count(); ++i)
        if (versions->Get(i)->VersionID() == uid) return versions->Get(i);
    return nullptr;
}

std::vector<TDocumentFile*> TFilesView::GetSelectedDocumentFileList(bool AOnlyFromLastVersion, bool ARecursiveEvaluation,
                                                                   bool AIncludeFolders, bool ASortByName) const {
    std::vector<TDocumentFile*> list;
    std::function<void(TDocumentFile*)> consider = [&](TDocumentFile* AFile) {
        if (!AFile || (AFile->GetIsFolder() && !AIncludeFolders) || (AOnlyFromLastVersion && !IsLatestVersion(AFile)))
            return;
        // Selecting a folder together with a file inside it reaches the file twice in a recursive
        // run; the search keeps it in the list once.
        if (std::find(list.begin(), list.end(), AFile) == list.end()) list.push_back(AFile);
        if (ARecursiveEvaluation && AFile->HasFiles())
            for (int32_t i = 0; i < AFile->Files()->Count(); ++i)
                consider(AFile->Files()->Get(i));
    };
    const QModelIndexList rows = Tree->selectionModel()->selectedRows();
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        consider(GetDocumentFile(Model->NodeOf(*row)));
    // The sort ignores case and is stable, so entries with equal names keep the order in which
    // they were collected.
    if (ASortByName)
        std::stable_sort(list.begin(), list.end(), [](TDocumentFile* A, TDocumentFile* B) {
            return A->GetName().compare(B->GetName(), Qt::CaseInsensitive) < 0;
        });
    return list;
}

void TFilesView::FocusNode(TFilesNode* ANode) {
    // A search that found nothing passes null, so the focus stays where it was.
    if (!ANode || ANode == Model->Root()) return;
    const QModelIndex index = Model->IndexOf(ANode);
    Tree->setCurrentIndex(index);
    Tree->scrollTo(index);
}

void TFilesView::Focus(const QString& ADefinitionItemID, bool AFromRoot, bool ASilent) {
    // While a selection is being delivered, a listener's request to move the focus is ignored, so
    // it cannot change the selection that is being reported.
    if (fSelecting) return;
    // The former flags are restored, not just cleared, so a call nested in a silent one does not
    // end the silence early. While fFocusingSilent is set, SelectionChanged reports nothing.
    const bool focusing = fFocusing, silent = fFocusingSilent;
    fFocusing = true;
    fFocusingSilent = ASilent;
    const TScopeGuard restore([&] {
        fFocusing = focusing;
        fFocusingSilent = silent;
    });
    // Only nodes below the start are searched. Starting at the focused node thus finds entries
    // inside it but neither itself nor its siblings; with no focus the search starts at the root.
    TFilesNode* start = AFromRoot || !Tree->currentIndex().isValid() ? Model->Root() : FocusedNode();
    FocusNode(FindNode(start, ADefinitionItemID));
}

void TFilesView::Focus(const QString& APath) {
    if (fSelecting) return;
    FocusNode(FindNodeByPath(nullptr, APath));
}

// ---------------------------------------------------------------------------------------------
// Clearing, reloading and select events

void TFilesView::Clear() {
    // The tree goes first, while the document is still held, because its nodes point into the
    // document's files.
    InternalClear();
    ReleaseClipboard();
    if (fDocument) {
        TDataRecord* document = fDocument;
        // The member is cleared before the subscription and the reference are given up, so an
        // event raised in between no longer matches fDocument. The local pointer carries the
        // record through to _Release, after which it must not be used.
        fDocument = nullptr;
        document->Unsubscribe(static_cast<IRecordTarget*>(this));
        document->JSMakeWeak();
        document->_Release();
    }
}

void TFilesView::InternalClear() {
    TimerDelay->stop();
    Model->Reset();
    // The reset has freed the node this points to. fHadLastFocusedNode is kept separately, because
    // a null pointer alone cannot tell whether listeners still believe something is selected.
    fLastFocusedNode = nullptr;
    if (fHadLastFocusedNode) {
        // Listeners learn that nothing is selected any more.
        fHadLastFocusedNode = false;
        DoOnSelect(false, true);
    }
}

void TFilesView::Reload(bool ARefreshFIles) {
    // Clear gives back the view's reference, which may be the last one, so this one keeps the
    // record alive until SetRecord takes it again.
    TRef<TRecord> keep(fDocument);
    TDataRecord* record = fDocument;
    // The path is taken before Clear, as the nodes are rebuilt and their pointers do not survive.
    // Focus(path) then finds the file again, even in a folder that has to be loaded first.
    const QString path = GetFocusedFile() ? GetFocusedFile()->Path() : QString();
    Clear();
    if (record) {
        // The refresh falls between Clear and SetRecord, when the view is not subscribed, so it
        // does not react to the events of its own refresh.
        if (ARefreshFIles)
            if (TDocumentFiles* files = record->Files()) files->Refresh(false);
        SetRecord(record);
    }
    if (!path.isEmpty()) Focus(path);
}

void TFilesView::ResetLayout() {
    DoLayoutChange();
}

void TFilesView::ClearSelection() {
    // This moves the current index to nothing, which runs SelectionChanged, so listeners are told
    // that no node is focused.
    Tree->setCurrentIndex(QModelIndex());
    Tree->clearSelection();
}

void TFilesView::DoLayoutChange() {
    if (fLoading > 0 || fLoadingLayout || fDestroying) return;
    if (OnLayoutChanged) OnLayoutChanged(this);
}

void TFilesView::ColumnResized(int AColumn) {
    if (AColumn == Tree_Comment && fShowComment && fDocument && fLoading == 0)
        SetSettingValue(QStringLiteral("commentWidth"), TVariant(int32_t(Tree->columnWidth(Tree_Comment))));
    if (fLoading > 0 || fLoadingLayout || fDestroying) return;
    // The flag flips on each pass, so only every second resize is reported through
    // OnLayoutChanged.
    fLayoutChangesPassOne = !fLayoutChangesPassOne;
    if (fLayoutChangesPassOne) DoLayoutChange();
}

void TFilesView::SelectionChanged() {
    // Moves of the current row during a drag, a silent focus or a load are not user selections and
    // go unreported.
    if (fDragging > 0 || fFocusingSilent || fLoading > 0) return;
    DoOnSelect(true, false);
}

void TFilesView::DoOnBeforeSelectEvent() {
    if (fLoading > 0) return;
    if (OnBeforeSelect) OnBeforeSelect(this, GetFocusedDocument(), GetFocusedFile());
}

void TFilesView::DoOnSelect(bool AWithDelay, bool AForce) {
    if (fLoading > 0) return;
    TFilesNode* focused = Tree->currentIndex().isValid() ? FocusedNode() : nullptr;
    // The same node is not announced twice in a row. The forced call from InternalClear needs the
    // exception, because it reports the change to nothing.
    if (!AForce && fHadLastFocusedNode && focused == fLastFocusedNode) return;
    if (fSelecting) {
        // Delivered again once the running delivery has returned, never nested.
        RepeatSelect(AWithDelay);
        return;
    }
    TimerDelay->stop();
    DoOnBeforeSelectEvent();
    if (AWithDelay && fEnableSelectionDelay && fEnableSelectionDelayInternal) {
        // A mouse click is delivered at once, since it picks its target directly. Keyboard moves
        // and focus set by code wait for the timer, so rows passed on the way are not loaded by
        // listeners.
        if (Tree->hasFocus() && (QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))) {
            OnTimerDelayTimer();
            return;
        }
        TimerDelay->start();
        return;
    }
    OnTimerDelayTimer();
}

void TFilesView::RepeatSelect(bool AWithDelay) {
    // The repeat looks every 10 ms; the timer goes with the view, so it never reaches a destroyed one.
    if (fSelecting) {
        QTimer::singleShot(10, this, [this, AWithDelay] { RepeatSelect(AWithDelay); });
        return;
    }
    // Not forced: if the focus is back on the node last delivered by now, nothing more is sent.
    DoOnSelect(AWithDelay, false);
}

void TFilesView::OnTimerDelayTimer() {
    // This is also called directly, so a pending timer is stopped to avoid a second delivery of
    // the same selection.
    TimerDelay->stop();
    if (fLoading > 0 || fDestroying) return;
    fSelecting = true;
    const TScopeGuard done([this] { fSelecting = false; });
    TFilesNode* focused = Tree->currentIndex().isValid() ? FocusedNode() : nullptr;
    // Recorded before the listeners run, so a selection change they cause is compared with the
    // node being delivered now. While fSelecting is set, such a change is put off through
    // RepeatSelect.
    fLastFocusedNode = focused;
    fHadLastFocusedNode = focused != nullptr;
    TDataRecord* document = focused ? GetDocument(focused) : nullptr;
    TDocumentFile* file = focused ? GetDocumentFile(focused) : nullptr;
    if (OnSelect) OnSelect(this, document, file);
    // Goes over a copy, because a target may register or unregister targets from within SetFile,
    // which would invalidate iterators of the live list. The file is null for a version node or no
    // focus, so targets must accept null.
    for (IFileTarget* target : std::vector<IFileTarget*>(fFileTargets))
        target->SetFile(file);
}

// ---------------------------------------------------------------------------------------------
// Settings

QString TFilesView::GetSettingPreffix() const {
    return fOwnerApp.isEmpty() ? QStringLiteral("FilesView") : fOwnerApp + QStringLiteral(".FilesView.");
}

TVariant TFilesView::GetSettingValue(const QString& AName, const TVariant& ADefault) const {
    return Settings()->ValueDefault(GetSettingPreffix() + AName, ADefault);
}

void TFilesView::SetSettingValue(const QString& AName, const TVariant& AValue) const {
    Settings()->SetValue(GetSettingPreffix() + AName, AValue);
}

// ---------------------------------------------------------------------------------------------
// Record and file events

void TFilesView::OnFilesAdd(TDataRecord*, TDocumentFiles* AFiles, TDocumentFile* AFile) {
    if (fLoading > 0 || !AFiles || !AFile) return;
    // The list tells where the entry belongs: under its folder, else under the version or document
    // that owns the list. In file mode the record lookup answers with the root. Null means that
    // the place is not loaded, and then nothing is added.
    TFilesNode* parent = nullptr;
    if (TDocumentFile* folder = AFiles->Parent())
        parent = GetNode(folder);
    else if (auto* version = dynamic_cast<TDataRecordVersion*>(AFiles->Owner()))
        parent = GetNode(static_cast<TDataRecord*>(version));
    else
        parent = GetNode(dynamic_cast<TDataRecord*>(AFiles->Owner()));
    if (!parent) return;
    // A folder not filled yet shows the new entry when it opens.
    if (parent != Model->Root() && parent->Children.empty() && parent->HasChildren && !IsExpanded(parent)) {
        ValidateNodeAperiance();
        return;
    }
    BeginUpdate();
    {
        const TScopeGuard updated([this] { EndUpdate(); });
        FillFileNodeData(Model->Append(parent), AFile, AFile->ReadOnly() || AFile->IsLink());
        ValidateNodeAperiance();
    }
    if (TFilesNode* added = GetNode(AFile)) Tree->scrollTo(Model->IndexOf(added));
}

void TFilesView::OnFilesDelete(TDataRecord*, TDocumentFiles*, TDocumentFile* AFile) {
    // Files of other documents are ignored. A file in a node that has not been loaded has no node,
    // and then there is nothing to remove.
    if (!AFile || AFile->Document() != fDocument) return;
    if (TFilesNode* node = GetNode(AFile)) Model->Delete(node);
}

void TFilesView::OnFilesChange(TDataRecord*, TDocumentFiles*, TDocumentFile* AFile) {
    if (!AFile || AFile->Document() != fDocument) return;
    if (TFilesNode* node = GetNode(AFile)) {
        // Only the name is renewed here; the changed and signed marks are brought up to date by
        // ValidateNodeAperiance.
        SetCell(node, Tree_Name, TVariant(FileName(AFile)));
        Model->Changed(node);
    }
}

void TFilesView::OnFilesOpen(TDataRecord*, TDocumentFiles*) {
    // The test keeps LoadDocument, which opens the list itself, from starting a reload from within
    // its own load.
    if (fLoading == 0) Reload(false);
}

void TFilesView::OnFilesClear(TDataRecord*, TDocumentFiles*) {
    // Only the rows go. The document stays held and subscribed, so opening its list later fills
    // the view again.
    if (fLoading == 0) InternalClear();
}

void TFilesView::OnRecordDestroy(TRecord* ARecord) {
    if (ARecord != fDocument) return;
    // A record that is going has let go of its subscribers and twin already.
    InternalClear();
    // Only the pointer is dropped, with no Unsubscribe or _Release as in Clear.
    fDocument = nullptr;
}

void TFilesView::OnRecordAfterSave(TRecord* ARecord) {
    // Saving can change the marks of the files but not the rows, so a pass over the loaded nodes
    // is enough.
    if (ARecord == fDocument) ValidateNodeAperiance();
}

void TFilesView::OnRecordAfterDelete(TRecord* ARecord) {
    if (ARecord == fDocument) SetRecord(static_cast<TDataRecord*>(nullptr));
}

void TFilesView::OnRecordAfterCancel(TRecord* ARecord) {
    if (ARecord == fDocument) Reload(true);
}

// ---------------------------------------------------------------------------------------------
// Painting and the mouse

QString TFilesView::BackgroundText() const {
    // The order matters: a record that is no document loads no rows, so without this test first it
    // would get the text for a document without files.
    if (fDocument && fDocument->GetDataClass() && !fDocument->GetDataClass()->IsDocumentClass())
        return UIResources::Text(TUIText::SelectedRecordIsNotADocument);
    if (fAccessDenied) return UIResources::Text(TUIText::AccessDenied);
    // A document without files says how files get in: nothing else on the view tells.
    if (fDocument && fDocument->GetDataClass() && Model->rowCount() == 0)
        return UIResources::Text(TUIText::NoFilesYetDropPasteOrNew);
    return QString();
}

bool TFilesView::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == Tree && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        try {
            // Qt does not support exceptions leaving an event handler, so an error from a key
            // command ends here as a message and the key counts as handled.
            return OnTree_KeyDown(key->key(), key->modifiers());
        } catch (const Exception& e) {
            ShowMessage(e.Message(), {UIResources::Text(TUIText::OK)}, IDI_ERROR, 0, QString());
            return true;
        }
    }
    if (AWatched != Tree->viewport()) return TVisualControl::eventFilter(AWatched, AEvent);
    if (AEvent->type() == QEvent::MouseButtonPress) {
        // A press on no node clears the focus and the selection.
        const auto* press = static_cast<QMouseEvent*>(AEvent);
        if (!Tree->indexAt(press->position().toPoint()).isValid()) ClearSelection();
        // False lets the tree handle the press as usual; this filter only adds the clearing.
        return false;
    }
    const QString text = AEvent->type() == QEvent::Paint ? BackgroundText() : QString();
    // With no text the tree paints itself. Otherwise the filter draws the whole viewport and
    // returns true, which keeps the tree's own painting from covering the message.
    if (text.isEmpty()) return false;
    QPainter painter(Tree->viewport());
    const QRect area = Tree->viewport()->rect();
    painter.fillRect(area, palette().color(QPalette::Window));
    painter.setPen(TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(SystemColor(17))));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    return true;
}

void TFilesView::paintEvent(QPaintEvent* AEvent) {
    TVisualControl::paintEvent(AEvent);
    if (!IsDesignMode()) return;
    QPainter painter(this);
    DrawCenteredText(painter, rect(), QStringLiteral("Files View"));
}

void TFilesView::resizeEvent(QResizeEvent* AEvent) {
    TVisualControl::resizeEvent(AEvent);
    // No layout manages the tree, so it has to be fitted by hand after each resize.
    Tree->setGeometry(contentsRect());
}

#include "moc_UI.FilesView.cpp"
